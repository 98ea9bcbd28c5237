/*
 * Tests the check list box on a 200 by 120 list of three items, where the fixture records each
 * OnCheck index in checked. The tests cover the defaults, the limit on the mark box's size, which
 * clicks and keys toggle an item, and the exact draw calls for each check style and for a selected
 * item.
 */
#include "controls/ChkList.h"

#include "platform/graphics/RecordingCanvas.h"

#include <gtest/gtest.h>

#include "ControlsFixture.h"

namespace {

class CheckListTest : public ControlsTest {
protected:
    TFCheckListBox* list = nullptr;
    std::vector<int> checked;

    void SetUp() override {
        ControlsTest::SetUp();
        list = Make<TFCheckListBox>(0, 0, 200, 120);
        list->Items()->SetCommaText("TA001,TA002,TA003");
        list->OnCheck = [this](TObject*, int index) { checked.push_back(index); };
    }
};

TEST_F(CheckListTest, CreatedWithItsFontHeightsAndStyle) {
    EXPECT_EQ(list->Font()->Name(), "宋体");
    EXPECT_EQ(list->Font()->Size(), 11);
    EXPECT_EQ(list->ItemHeight(), 24);
    EXPECT_EQ(list->BoxSize(), 18);
    EXPECT_EQ(list->CheckStyle(), 1);
    EXPECT_EQ(list->BarColor(), clActiveCaption);
    EXPECT_EQ(list->Style(), lbOwnerDrawFixed);
    EXPECT_FALSE(list->Checked(0));
}

// SetBoxSize is held to ItemHeight: with items 18 high a box of 20 becomes 18, while 12 fits and
// is kept.
TEST_F(CheckListTest, TheBoxIsNeverLargerThanAnItem) {
    list->SetItemHeight(18);
    list->SetBoxSize(20);
    EXPECT_EQ(list->BoxSize(), 18);
    list->SetBoxSize(12);
    EXPECT_EQ(list->BoxSize(), 12);
}

TEST_F(CheckListTest, AClickInTheMarkBoxTogglesAClickOnTheTextOnlySelects) {
    // Item 1 runs from y 24 to 48; its 18-pixel box from x 4 and y 27.
    list->MouseDown(mbLeft, {}, 100, 30);
    EXPECT_EQ(list->ItemIndex(), 1);
    EXPECT_FALSE(list->Checked(1));
    // x 10 and y 30 lie inside the box, which spans x 4 to 22 and y 27 to 45, so the click toggles
    // item 1.
    list->MouseDown(mbLeft, {}, 10, 30);
    EXPECT_TRUE(list->Checked(1));
    list->MouseDown(mbLeft, {}, 21, 46);
    EXPECT_TRUE(list->Checked(1)) << "just below the box";
    // x 5 and y 28 are again inside the box, so item 1 is unchecked.
    list->MouseDown(mbLeft, {}, 5, 28);
    EXPECT_FALSE(list->Checked(1));
    // OnCheck fired only for the two clicks in the box, not for the click on the text or the one
    // below the box.
    EXPECT_EQ(checked, (std::vector<int>{1, 1}));
}

TEST_F(CheckListTest, SpaceTogglesTheCurrentItem) {
    list->SetFocus();
    Application->PressKey(VK_SPACE);
    EXPECT_TRUE(checked.empty()) << "no current item";
    // UserSelect makes item 2 current, so space now has an item to toggle.
    list->UserSelect(2);
    Application->PressKey(VK_SPACE);
    EXPECT_TRUE(list->Checked(2));
    EXPECT_EQ(checked, std::vector<int>{2});
}

TEST_F(CheckListTest, TheMarksFollowTheCheckStyle) {
    struct Case {
        int Style;
        bool Checked;
        std::string Mark; ///< the WingDings character in the symbol range
        std::string Color;
    };
    const std::string box = "\xEF\x82\xA8";   // U+F0A8
    const std::string cross = "\xEF\x83\xBE"; // U+F0FE
    const std::string up = "\xEF\x83\xA9";    // U+F0E9
    const std::string down = "\xEF\x83\xAA";  // U+F0EA
    // Styles 1 and 2 swap the same two marks between checked and unchecked, as do styles 3 and 4.
    // In every case red goes with the cross and up marks.
    for (const Case& c : {Case{1, true, cross, "clRed"}, Case{1, false, box, "clBlack"},
                          Case{2, true, box, "clBlack"}, Case{2, false, cross, "clRed"},
                          Case{3, true, up, "clRed"}, Case{3, false, down, "clBlack"},
                          Case{4, true, down, "clBlack"}, Case{4, false, up, "clRed"}}) {
        // Failures are labelled with the style times ten plus checked; for example, 31 is style 3
        // checked.
        SCOPED_TRACE(c.Style * 10 + c.Checked);
        list->SetCheckStyle(c.Style);
        list->SetChecked(0, c.Checked);
        TRecordingCanvas canvas;
        list->DrawItem(0, list->ItemRect(0), {}, canvas);
        // Each draw makes three calls: the mark is the second and the caption the third.
        ASSERT_EQ(canvas.Operations().size(), 3u);
        // The mark's rectangle is the 18-pixel box at x 4 and y (24 - 18) / 2 = 3, so it ends at
        // 22,21.
        EXPECT_EQ(canvas.Operations()[1].rfind("TextRect(4,3,22,21,4,3,\"" + c.Mark + "\")", 0), 0u)
            << canvas.Operations()[1];
        EXPECT_NE(canvas.Operations()[1].find(c.Color), std::string::npos);
        // The caption starts at x 26, which is the box's right edge at 22 plus 4.
        EXPECT_EQ(canvas.Operations()[2].rfind("TextRect(0,0,200,24,26,", 0), 0u)
            << canvas.Operations()[2];
    }
}

TEST_F(CheckListTest, ASelectedItemHasTheBarAndHighlightedBlackMarks) {
    list->SetBarColor(clNavy);
    TRecordingCanvas canvas;
    list->DrawItem(1, list->ItemRect(1), {odSelected}, canvas);
    // Selected item 1 is filled over its rows 24 to 48 with the bar colour.
    EXPECT_TRUE(canvas.Contains("FillRect(0,24,200,48) brush=clNavy"));
    EXPECT_NE(canvas.Operations()[1].find("clHighlightText"), std::string::npos);

    // Style 0 draws no mark, and the caption starts at x 8 instead of 26.
    list->SetCheckStyle(0);
    canvas.Clear();
    list->DrawItem(1, list->ItemRect(1), {}, canvas);
    ASSERT_EQ(canvas.Operations().size(), 2u) << "no mark";
    EXPECT_EQ(canvas.Operations()[1].rfind("TextRect(0,24,200,48,8,", 0), 0u);
}

} // namespace
