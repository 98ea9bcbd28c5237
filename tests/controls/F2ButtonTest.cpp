/*
 * Exercises TF2Button, a flat glyph button bound to one control. The tests cover its defaults, its
 * placement to the control's right, what a click does, and its bindings. A click runs the button's
 * OnClick first. Then, only if the control is present, enabled and visible, it focuses that
 * control and sends the screen a message carrying it, which TRecordingScreen records. Binding a
 * second button to an already bound control is refused with a dialog, and freeing the control
 * clears the binding.
 */
#include "controls/F2Button.h"

#include "platform/widgets/StdCtrls.h"

#include <gtest/gtest.h>

#include "ControlsFixture.h"

namespace {

using F2ButtonTest = ControlsTest;

TEST_F(F2ButtonTest, CreatedWithTheLookupGlyphFlatAndAligned) {
    WithGlyphLibrary();
    auto* button = Make<TF2Button>();
    EXPECT_EQ(button->GlyphIndex(), 8);
    EXPECT_TRUE(button->Flat());
    EXPECT_TRUE(button->AutoAlign());
    EXPECT_EQ(button->Gap(), 2);
    EXPECT_EQ(button->NumGlyphs(), 2);
}

TEST_F(F2ButtonTest, BindingPlacesASquareBesideTheControl) {
    auto* edit = Make<TEdit>(100, 50, 120, 21);
    auto* button = Make<TF2Button>(0, 0, 10, 10);
    button->SetF2Control(edit);
    // Left is 100 + 120 + 2 (the default gap) = 222 and the top matches the edit. The button
    // becomes a square as high as the control, 21 x 21.
    EXPECT_EQ(button->BoundsRect(), Bounds(222, 50, 21, 21));
    button->SetGap(5);
    // A new gap re-places the button at once: 100 + 120 + 5 = 225.
    EXPECT_EQ(button->Left(), 225);

    button->SetAutoAlign(false);
    button->SetGap(9);
    EXPECT_EQ(button->Left(), 225) << "without AutoAlign the button stays";
}

TEST_F(F2ButtonTest, ClickFocusesTheControlAndSendsItsLookupToTheScreen) {
    auto* edit = Make<TEdit>();
    auto* other = Make<TEdit>(100, 100);
    auto* button = Make<TF2Button>();
    button->SetF2Control(edit);
    int ownClicks = 0;
    button->OnClick = [&](TObject*) {
        EXPECT_TRUE(screen->Received.empty()) << "the button's own OnClick runs first";
        ++ownClicks;
    };
    // Focus starts on another edit, so the click can be seen moving it to the bound one.
    other->SetFocus();
    button->UserClick();
    EXPECT_EQ(ownClicks, 1);
    EXPECT_TRUE(edit->Focused());
    ASSERT_EQ(screen->Received.size(), 1u);
    EXPECT_EQ(screen->Received[0].Msg, 0x040Au);
    EXPECT_EQ(screen->Received[0].WParam, 0u);
    // LParam carries the bound control's address and WParam is 0.
    EXPECT_EQ(screen->Received[0].LParam, reinterpret_cast<LPARAM>(edit));
}

TEST_F(F2ButtonTest, ADisabledHiddenOrMissingControlGetsNoLookup) {
    auto* edit = Make<TEdit>();
    auto* button = Make<TF2Button>();
    int ownClicks = 0;
    button->OnClick = [&](TObject*) { ++ownClicks; };
    button->UserClick();
    button->SetF2Control(edit);
    edit->SetEnabled(false);
    button->UserClick();
    edit->SetEnabled(true);
    edit->SetVisible(false);
    button->UserClick();
    // OnClick ran for all three clicks (unbound, disabled and hidden), yet no message reached the
    // screen.
    EXPECT_EQ(ownClicks, 3);
    EXPECT_TRUE(screen->Received.empty());
}

TEST_F(F2ButtonTest, ASecondButtonForTheSameControlIsRefusedWithAMessage) {
    auto* edit = Make<TEdit>();
    auto* before = Make<TEdit>(100, 100);
    auto* first = Make<TF2Button>();
    auto* second = Make<TF2Button>();
    first->SetF2Control(edit);
    second->SetF2Control(before);
    driver.AnswerDialog(mrOk);
    second->SetF2Control(edit);
    EXPECT_EQ(second->F2Control(), before) << "the refused binding leaves the old one";
    ASSERT_EQ(driver.Dialogs().size(), 1u);
    EXPECT_EQ(driver.Dialogs()[0].Text, "不能同时有两个 F2Button 指到同一个 Edit.");

    // Binding a button again to the control it already holds does not count as a second binding.
    first->SetF2Control(edit);
    EXPECT_EQ(driver.Dialogs().size(), 1u) << "binding a button to its own control again is quiet";
    second->SetF2Control(nullptr);
    EXPECT_EQ(second->F2Control(), nullptr);
    EXPECT_EQ(driver.Problems(), "");
}

TEST_F(F2ButtonTest, AFreedControlIsForgotten) {
    auto* edit = Make<TEdit>();
    auto* button = Make<TF2Button>();
    button->SetF2Control(edit);
    edit->Free();
    EXPECT_EQ(button->F2Control(), nullptr);
    // After the control is freed a click has nothing to focus or send.
    button->UserClick();
    EXPECT_TRUE(screen->Received.empty());
}

} // namespace
