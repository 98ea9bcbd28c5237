/*
 * Paints TExtPageControl tabs into a recording canvas and checks the operations it records. Owner
 * drawing is always on. Active and inactive tabs differ in fill area, colours, font weight and
 * text position. Tab indexes count only the visible sheets, and an OnDrawTab handler replaces the
 * built-in drawing. The fixture puts three captioned sheets on one control.
 */
#include "controls/ExtPage.h"

#include "platform/graphics/RecordingCanvas.h"

#include <gtest/gtest.h>

#include "ControlsFixture.h"

namespace {

class ExtPageTest : public ControlsTest {
protected:
    TExtPageControl* pages = nullptr;
    TTabSheet* sheets[3] = {};

    void SetUp() override {
        ControlsTest::SetUp();
        pages = Make<TExtPageControl>(0, 0, 400, 300);
        const char* captions[] = {"基本资料", "隐藏", "检验结果"};
        for (int i = 0; i < 3; ++i) {
            sheets[i] = NewObject<TTabSheet>(screen.get());
            sheets[i]->SetPageControl(pages);
            sheets[i]->SetCaption(captions[i]);
        }
    }

    // Draws a single tab into an 80 x 20 rectangle at the origin and returns the operations the
    // canvas recorded.
    std::vector<std::string> Draw(int tabIndex, bool active) {
        TRecordingCanvas canvas;
        pages->DrawTab(tabIndex, Rect(0, 0, 80, 20), active, canvas);
        return canvas.Operations();
    }
};

TEST_F(ExtPageTest, TabsAreAlwaysOwnerDrawn) {
    EXPECT_TRUE(pages->OwnerDraw());
}

TEST_F(ExtPageTest, TheActiveTabIsBoldInTheActiveCaptionColours) {
    std::vector<std::string> ops = Draw(0, true);
    ASSERT_EQ(ops.size(), 2u);
    // The active tab fills a rectangle inset by 2 on every side.
    EXPECT_EQ(ops[0], "FillRect(2,2,78,18) brush=clActiveCaption");
    EXPECT_EQ(ops[1].rfind("TextRect(2,2,78,18,", 0), 0u) << ops[1];
    EXPECT_NE(ops[1].find("\"基本资料\") font=clCaptionText[fsBold]"), std::string::npos) << ops[1];
}

TEST_F(ExtPageTest, InactiveTabsAreNormalWeightAndLowered) {
    // An active tab is drawn first, so the inactive draw is seen not to carry over its bold font
    // or caption colours.
    Draw(0, true);
    std::vector<std::string> ops = Draw(0, false);
    ASSERT_EQ(ops.size(), 2u);
    EXPECT_EQ(ops[0], "FillRect(0,0,80,20) brush=clInactiveCaption");
    // An inactive tab fills the whole rectangle, and its text rectangle starts 2 pixels lower.
    EXPECT_EQ(ops[1].rfind("TextRect(0,2,80,20,", 0), 0u) << ops[1];
    EXPECT_NE(ops[1].find("font=clInactiveCaptionText brush"), std::string::npos) << ops[1];
}

TEST_F(ExtPageTest, TabIndexCountsOnlyVisibleTabs) {
    sheets[1]->SetTabVisible(false);
    // With the second sheet hidden, index 1 names the third sheet.
    std::vector<std::string> ops = Draw(1, false);
    ASSERT_EQ(ops.size(), 2u);
    EXPECT_NE(ops[1].find("\"检验结果\""), std::string::npos) << ops[1];
}

TEST_F(ExtPageTest, AnOnDrawTabHandlerDrawsInstead) {
    std::vector<int> drawn;
    pages->OnDrawTab = [&](TPageControl*, int index, TRect, bool) { drawn.push_back(index); };
    // The handler receives the index, and the canvas records nothing of its own.
    EXPECT_TRUE(Draw(2, false).empty());
    EXPECT_EQ(drawn, std::vector<int>{2});
}

} // namespace
