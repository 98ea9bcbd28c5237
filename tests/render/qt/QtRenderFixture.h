#pragma once
// The renderer's test bench: one Qt driver for the whole test program, on Qt's offscreen
// platform; every warning Qt reports fails the test that caused it, and no window may be
// left behind by a test.
#include "platform/components/FormFile.h"
#include "platform/controls/Forms.h"
#include "render/qt/QtControlView.h"
#include "render/qt/QtDriver.h"
#include "render/qt/QtFormWindow.h"

#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

class QtRenderTest : public ::testing::Test {
public:
    /// What Qt warned about since the test began.
    static std::vector<std::string>& Warnings();

protected:
    static TQtDriver& Driver();

    void SetUp() override;
    void TearDown() override;

    /// Runs `step` once the event loop (a modal form's, say) next turns.
    static void Later(std::function<void()> step);
    /// Lets Qt handle what is waiting (posted messages, repaints, deferred deletes).
    static void Settle();
    TQtFormWindow* WindowOf(TCustomForm* form) { return Driver().WindowOf(form); }
    TQtControlView* ViewOf(TControl* control) { return Driver().ViewOf(control); }
    /// Clicks the middle of a control's view with the left button.
    void Click(TControl* control);
    /// Writes the form's window as <build>/screenshots/<name>.png; false when it cannot.
    bool Screenshot(TCustomForm* form, const std::string& name);
    /// The top-level Qt widgets still visible.
    static int VisibleWindowCount();
};
