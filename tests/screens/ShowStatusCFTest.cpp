/*
 * Tests the progress window that long work shows while it runs. StartProgress shows the window
 * without making it modal, sets its caption and the gauge's range, and paints it at once.
 * StepProgress moves the gauge on by one but not past the maximum, and FinishProgress hides the
 * window. TProgressScope wraps that same sequence and closes the window when the work throws. The
 * fixture's driver counts the paint requests, so a test can check the painting without a message
 * loop running.
 */
#include "screens/ShowStatusCF.h"

#include "platform/testing/ScriptedDriver.h"
#include "platform/widgets/ComCtrls.h"
#include "platform/widgets/StdCtrls.h"

#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>

namespace {

/// Counts the paints long work asks for.
class TPaintCountingDriver : public TScriptedDriver {
public:
    // Each paint the window asks for is counted here instead of being drawn.
    void PaintNow(TCustomForm&) override { ++Paints; }
    int Paints = 0;
};

class ShowStatusTest : public ::testing::Test {
protected:
    TPaintCountingDriver driver;
    // The window has no owner; TFreeObject frees it when the fixture ends.
    std::unique_ptr<TfrmShowStatus, TFreeObject> window{NewObject<TfrmShowStatus>(nullptr)};
};

TEST_F(ShowStatusTest, TheGaugeAdvancesToItsMaximumAndTheWindowCloses) {
    window->StartProgress("查询结果转 Excel 文件进度", 0, 3);
    EXPECT_TRUE(window->Visible());
    EXPECT_FALSE(window->IsModal()) << "the work goes on while it shows";
    EXPECT_EQ(window->Caption(), "查询结果转 Excel 文件进度");
    EXPECT_EQ(window->Label1->Caption(), "查询结果转 Excel 文件进度");
    EXPECT_TRUE(window->StatusBar->Visible());
    EXPECT_EQ(window->StatusBar->MinValue(), 0);
    EXPECT_EQ(window->StatusBar->MaxValue(), 3);
    EXPECT_EQ(window->StatusBar->Progress(), 0);
    // This count is taken after the start, so the step loop below is measured from it.
    int paints = driver.Paints;
    EXPECT_GT(paints, 0) << "shown at once, though no message loop runs";

    std::vector<int> seen;
    // On the range 0..3, five steps give 1, 2 and 3, then stay at 3 twice. Each step still paints,
    // so the count rises by 5.
    for (int i = 0; i < 5; ++i) {
        window->StepProgress();
        seen.push_back(window->StatusBar->Progress());
    }
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 3, 3})) << "never past the maximum";
    EXPECT_EQ(driver.Paints, paints + 5) << "every step is painted";
    window->FinishProgress();
    EXPECT_FALSE(window->Visible());
}

TEST_F(ShowStatusTest, ARangeFromAStartOtherThanZeroStartsThere) {
    // With a range of 10..12 the gauge begins at the lower bound, not at 0.
    window->StartProgress("x", 10, 12);
    EXPECT_EQ(window->StatusBar->Progress(), 10);
    window->StepProgress();
    EXPECT_EQ(window->StatusBar->Progress(), 11);
    window->FinishProgress();
}

TEST_F(ShowStatusTest, WithoutARangeTheGaugeIsHiddenAndTheDefaultCaptionShows) {
    // An empty caption with equal bounds of 0..0 hides the gauge and shows the default label text.
    // A step in this state keeps the window open.
    window->StartProgress("", 0, 0);
    EXPECT_FALSE(window->StatusBar->Visible());
    EXPECT_EQ(window->Label1->Caption(), "处理进度");
    window->StepProgress();
    EXPECT_TRUE(window->Visible());
    window->FinishProgress();
    EXPECT_FALSE(window->Visible());
}

TEST_F(ShowStatusTest, TheScopeClosesTheWindowAlsoWhenTheWorkRaises) {
    // The scope starts a range of 0..2 and steps once. It throws before the second step when asked
    // to. Its destructor runs during unwinding.
    auto work = [&](bool fail) {
        TProgressScope progress(*window, "导出", 0, 2);
        progress.Step();
        if (fail)
            throw Exception("the disk is full");
        progress.Step();
    };
    work(false);
    EXPECT_FALSE(window->Visible());
    EXPECT_EQ(window->StatusBar->Progress(), 2);
    EXPECT_THROW(work(true), Exception);
    EXPECT_FALSE(window->Visible()) << "closed on the way out of the failed work";
    // A value of 1 shows that only the first step ran, and that closing leaves the gauge where it
    // stopped.
    EXPECT_EQ(window->StatusBar->Progress(), 1);
    EXPECT_EQ(driver.Problems(), "");
}

} // namespace
