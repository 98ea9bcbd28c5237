/*
 * Exercises TKtRadioButton and TKTCheckBox, which paint their own captions. A radio button groups
 * only with siblings of its own class under the same parent, and its TabStop follows its Checked
 * state. CaptionOffsetForFontSize maps the font's point size to the caption's left edge. Both
 * controls cover the old caption with a rectangle in the control colour before drawing the text;
 * the check box's caption rectangle also depends on its alignment.
 */
#include "controls/KtRadioButton.h"

#include "controls/KTCheckBox.h"
#include "platform/graphics/RecordingCanvas.h"
#include "platform/widgets/ExtCtrls.h"

#include <gtest/gtest.h>

#include "ControlsFixture.h"

namespace {

using CaptionedButtonTest = ControlsTest;

TEST_F(CaptionedButtonTest, CheckingARadioButtonUnchecksItsSiblingsOfTheSameClassOnly) {
    auto* panel = Make<TPanel>(0, 0, 300, 200);
    auto* up = Make<TKtRadioButton>();
    auto* down = Make<TKtRadioButton>();
    auto* elsewhere = Make<TKtRadioButton>();
    auto* plain = Make<TRadioButton>();
    // up and down share the panel, elsewhere stays on the screen, and plain is an ordinary
    // TRadioButton on the panel.
    up->SetParent(panel);
    down->SetParent(panel);
    plain->SetParent(panel);
    auto* fresh = NewObject<TKtRadioButton>(screen.get());
    // A new radio button is 113 x 17, right-justified, and out of the tab order until it is
    // checked.
    EXPECT_EQ(fresh->Width(), 113);
    EXPECT_EQ(fresh->Height(), 17);
    EXPECT_FALSE(fresh->TabStop());
    EXPECT_EQ(fresh->Alignment(), taRightJustify);

    int clicks = 0;
    down->OnClick = [&](TObject*) { ++clicks; };
    plain->SetChecked(true);
    elsewhere->SetChecked(true);
    up->SetChecked(true);
    EXPECT_TRUE(up->TabStop());
    // A user click checks down and fires OnClick once. It also unchecks up, which drops out of the
    // tab order.
    down->UserClick();
    EXPECT_TRUE(down->Checked());
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(up->Checked());
    EXPECT_FALSE(up->TabStop());
    EXPECT_TRUE(plain->Checked()) << "a radio button of another class is no sibling";
    EXPECT_TRUE(elsewhere->Checked()) << "another parent is another group";

    down->SetChecked(false);
    EXPECT_EQ(clicks, 1) << "unchecking fires nothing";
}

// A plain test without the fixture, since only the mapping function is called.
TEST(CaptionOffsetTest, TheCaptionMovesRightAsTheFontGrows) {
    struct Case {
        int Points;
        int Offset;
    };
    // The offset steps with the size: 17 up to 8 points, 19 for 9 to 15, 20 for 16 and 17, 21 for
    // 18 to 23. Then 23, 25 and 27 at 24, 30 and 36; 29 at 42 and 43; 31 from 44 to 60; 39 from 61
    // to 80. Above 80, and at 0, it is 44.
    for (const Case& c : {Case{1, 17}, Case{8, 17}, Case{9, 19}, Case{15, 19}, Case{16, 20},
                          Case{17, 20}, Case{18, 21}, Case{23, 21}, Case{24, 23}, Case{30, 25},
                          Case{36, 27}, Case{42, 29}, Case{43, 29}, Case{44, 31}, Case{60, 31},
                          Case{61, 39}, Case{80, 39}, Case{81, 44}, Case{0, 44}}) {
        EXPECT_EQ(CaptionOffsetForFontSize(c.Points), c.Offset) << c.Points;
    }
}

TEST_F(CaptionedButtonTest, TheRadioButtonCoversAndRepaintsItsCaption) {
    auto* radio = Make<TKtRadioButton>(0, 0, 113, 17);
    radio->SetCaption("向上(&U)");
    radio->SetColor(clYellow);
    radio->Font()->SetSize(9);
    radio->Font()->SetColor(clBlue);
    TRecordingCanvas canvas;
    radio->PaintTo(canvas);
    ASSERT_GE(canvas.Operations().size(), 2u);
    // The covering rectangle starts at 15, four pixels left of the caption at 19. It reaches 4
    // past the right and bottom edges (113 + 4 = 117, 17 + 4 = 21) and 4 above the top.
    EXPECT_EQ(canvas.Operations()[0].rfind("Rectangle(15,-4,117,21)", 0), 0u)
        << canvas.Operations()[0];
    EXPECT_NE(canvas.Operations()[0].find("brush=clYellow"), std::string::npos);
    // At size 9 the caption starts at 19, the offset CaptionOffsetForFontSize gives for 9 points.
    EXPECT_EQ(canvas.Operations()[1].rfind("TextRect(19,", 0), 0u) << canvas.Operations()[1];
    // The & accelerator marker is removed from the painted text.
    EXPECT_NE(canvas.Operations()[1].find("\"向上(U)\""), std::string::npos);
    EXPECT_NE(canvas.Operations()[1].find("clBlue"), std::string::npos);
}

TEST_F(CaptionedButtonTest, TheCheckBoxCaptionStandsByFontSizeAndAlignment) {
    auto* box = Make<TKTCheckBox>(0, 0, 120, 17);
    box->SetCaption("全字匹配");
    box->Font()->SetSize(9);
    // At size 9, right-justified, the caption runs from offset 19 to the control's right edge.
    EXPECT_EQ(box->CaptionRect(), Rect(19, 0, 120, 17));
    TRecordingCanvas canvas;
    box->PaintTo(canvas);
    EXPECT_TRUE(canvas.Contains("Rectangle(15,-4,124,21)"));
    EXPECT_TRUE(canvas.Contains("TextRect(19,0,120,17,19,2,")) << "size 9 starts at top 2";

    // Left of the box: W = 120 - 6 x 4 characters = 96, d = 0.
    box->SetAlignment(taLeftJustify);
    // Left-justified at size 9, the caption ends at 24 and starts at top 2, the same top the
    // painted size-9 text used. The cases that follow pin how the top and right edge move with the
    // font size.
    EXPECT_EQ(box->CaptionRect(), Rect(0, 2, 24, 17));
    box->Font()->SetSize(12);
    EXPECT_EQ(box->CaptionRect(), Rect(0, 0, 38, 17));
    box->Font()->SetSize(30);
    EXPECT_EQ(box->CaptionRect(), Rect(0, -4, 18, 17));
    box->Font()->SetSize(8);
    EXPECT_EQ(box->CaptionRect(), Rect(0, -49, 71, 17));
}

} // namespace
