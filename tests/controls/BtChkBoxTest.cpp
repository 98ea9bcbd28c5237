/*
 * Tests two check boxes on the shared controls fixture: a bitmap box on its own, and a data-aware
 * box bound to a client data set. The bitmap box is checked for its defaults, for how clicks,
 * space and the accelerator change its state and fire OnClick, for how glyphs are set and split
 * into images, and for what it paints on a recording canvas. The data-aware box is bound through a
 * data source to four records. It is checked for how field values map to the three states, what
 * clicks write back, and what happens with read-only data, a refused value, escape and a freed
 * source.
 */
#include "controls/BtChkBox.h"

#include "controls/CheckBitmaps.h"
#include "controls/FDbChkBox.h"
#include "platform/datasets/DBClient.h"
#include "platform/graphics/RecordingCanvas.h"

#include <gtest/gtest.h>

#include "ControlsFixture.h"

namespace {

using BitCheckBoxTest = ControlsTest;

TEST_F(BitCheckBoxTest, CreatedWithTheModulesThreeGlyphs) {
    auto* box = NewObject<TBitCheckBox>(screen.get());
    EXPECT_EQ(box->Width(), 97);
    EXPECT_EQ(box->Height(), 17);
    EXPECT_TRUE(box->TabStop());
    EXPECT_EQ(box->State(), cbUnchecked);
    EXPECT_EQ(box->Alignment(), taRightJustify);
    for (TBitmap* glyph : {box->CheckedGlyph(), box->UncheckedGlyph(), box->GrayedGlyph()}) {
        EXPECT_EQ(glyph->Width(), 19);
        EXPECT_EQ(glyph->Height(), 14);
    }
    EXPECT_EQ(box->CheckedNumGlyphs(), 1) << "19 x 14 is no strip of square images";
}

// Without AllowGrayed a click flips between checked and unchecked. With it, the cycle from
// unchecked is grayed, checked, unchecked and round again. Every click fires OnClick once.
TEST_F(BitCheckBoxTest, ClicksCycleThroughTheStates) {
    struct Case {
        bool AllowGrayed;
        std::vector<TCheckBoxState> States;
    };
    for (const Case& c : {Case{false, {cbChecked, cbUnchecked, cbChecked}},
                          Case{true, {cbGrayed, cbChecked, cbUnchecked, cbGrayed}}}) {
        auto* box = Make<TBitCheckBox>();
        box->SetAllowGrayed(c.AllowGrayed);
        // clicks is declared inside the loop, so each box's lambda counts into a fresh counter.
        int clicks = 0;
        box->OnClick = [&](TObject*) { ++clicks; };
        for (TCheckBoxState expected : c.States) {
            box->UserClick();
            EXPECT_EQ(box->State(), expected);
        }
        EXPECT_EQ(clicks, static_cast<int>(c.States.size()));
        EXPECT_TRUE(box->Focused()) << "a click takes the focus";
    }
}

// Space on the focused box acts as a click and fires OnClick. The accelerator key changes the
// state without firing it, so the count stays at one.
TEST_F(BitCheckBoxTest, SpaceClicksAndTheAcceleratorTogglesQuietly) {
    auto* box = Make<TBitCheckBox>();
    int clicks = 0;
    box->OnClick = [&](TObject*) { ++clicks; };
    // Focus is set first so that the space key reaches this box.
    box->SetFocus();
    Application->PressKey(VK_SPACE);
    EXPECT_TRUE(box->Checked());
    EXPECT_EQ(clicks, 1);
    box->AcceleratorKey();
    EXPECT_FALSE(box->Checked());
    EXPECT_EQ(clicks, 1);
    box->SetChecked(true);
    EXPECT_EQ(clicks, 1) << "setting the state in code is no click";
}

TEST_F(BitCheckBoxTest, GlyphsAreCopiedAndNothingLoadsTheResourceAgain) {
    auto* box = Make<TBitCheckBox>();
    TBitmap strip(32, 16);
    box->SetCheckedGlyph(&strip);
    EXPECT_EQ(box->CheckedGlyph()->Width(), 32);
    // The image count is width divided by height, so 32 / 16 gives 2. The 64 by 16 glyph below
    // would give 4 but is held at two.
    EXPECT_EQ(box->CheckedNumGlyphs(), 2);
    TBitmap wide(64, 16);
    box->SetCheckedGlyph(&wide);
    EXPECT_EQ(box->CheckedNumGlyphs(), 2) << "clamped to two images";
    // Passing null restores the default 19-pixel glyph rather than leaving an empty bitmap.
    box->SetCheckedGlyph(nullptr);
    EXPECT_EQ(box->CheckedGlyph()->Width(), 19);
    // A count of zero is raised to one, the bottom of the one-to-two range.
    box->SetUncheckedNumGlyphs(0);
    EXPECT_EQ(box->UncheckedNumGlyphs(), 1);
}

TEST_F(BitCheckBoxTest, PaintsGlyphAndCaptionThroughTheCanvas) {
    // The box is placed at 10,10, yet the fill starts at 0,0 because painting uses the box's own
    // coordinates.
    auto* box = Make<TBitCheckBox>(10, 10, 97, 17);
    box->SetCaption("区分大小写(&C)");
    TRecordingCanvas canvas;
    box->PaintTo(canvas);
    EXPECT_TRUE(canvas.Contains("FillRect(0,0,97,17)"));
    EXPECT_TRUE(canvas.Contains("Draw(0,1")) << "box at the left, centred: (17 - 14) / 2";
    // The caption starts at 23, which is the 19-pixel glyph plus a gap of 4.
    EXPECT_TRUE(canvas.Contains("TextRect(23,")) << "caption right of the 19-pixel glyph";
    // The caption is drawn with the ampersand removed, because & marks the accelerator letter and
    // is not shown.
    bool stripped = false;
    for (const std::string& op : canvas.Operations())
        stripped |= op.find("\"区分大小写(C)\"") != std::string::npos;
    EXPECT_TRUE(stripped);

    // Left alignment puts the caption at the left and the glyph at the right edge, 97 - 19 = 78.
    box->SetAlignment(taLeftJustify);
    // Focus is set so that this paint also draws the focus rectangle checked below.
    box->SetFocus();
    canvas.Clear();
    box->PaintTo(canvas);
    EXPECT_TRUE(canvas.Contains("Draw(78,1")) << "box at the right edge";
    EXPECT_TRUE(canvas.Contains("TextRect(1,"));
    EXPECT_TRUE(canvas.Contains("DrawFocusRect("));

    box->SetEnabled(false);
    canvas.Clear();
    box->PaintTo(canvas);
    int captions = 0;
    for (const std::string& op : canvas.Operations())
        captions += op.rfind("TextRect(", 0) == 0;
    EXPECT_EQ(captions, 2) << "a disabled caption is engraved: highlight, then grey";
}

TEST_F(BitCheckBoxTest, ADisabledBoxShowsTheSecondImageOfAStrip) {
    // At a height of 16 the centring offset is (16 - 16) / 2 = 0, hence Draw(0,0.
    auto* box = Make<TBitCheckBox>(0, 0, 97, 16);
    TBitmap strip(32, 16);
    // Only the right half of the strip, x 16 to 31, is red, so the two images differ. The expected
    // 16 by 16 draw shows that only one half is drawn.
    for (int y = 0; y < 16; ++y)
        for (int x = 16; x < 32; ++x)
            strip.SetPixel(x, y, clRed);
    box->SetUncheckedGlyph(&strip);
    box->SetEnabled(false);
    TRecordingCanvas canvas;
    box->PaintTo(canvas);
    EXPECT_TRUE(canvas.Contains("Draw(0,0,16x16")) << canvas.Operations().back();
}

/// A record set with a text flag, a Boolean and a read-only copy.
class DbCheckBoxTest : public ControlsTest {
protected:
    // The client data set and data source are shared by every bound box in a test.
    TClientDataSet* items = nullptr;
    TDataSource* source = nullptr;

    // The fixture builds four records with FLAG "y", "X", null and "1". The empty entry skips
    // SetAsString, so its field stays null, and DONE is left null in every record. First() makes
    // the "y" record current before any box binds.
    void SetUp() override {
        ControlsTest::SetUp();
        items = new TClientDataSet(screen.get());
        items->FieldDefs()->Add("FLAG", ftString, 1);
        items->FieldDefs()->Add("DONE", ftBoolean);
        items->CreateDataSet();
        for (const char* flag : {"y", "X", "", "1"}) {
            items->Append();
            if (*flag)
                items->FieldByName("FLAG")->SetAsString(flag);
            items->Post();
        }
        items->First();
        source = new TDataSource(screen.get());
        source->SetDataSet(items);
    }

    // Bind creates a box and sets its source before its field, so the field is looked up in the
    // data set.
    TFDbCheckBox* Bind(const std::string& field) {
        auto* box = Make<TFDbCheckBox>();
        box->SetDataSource(source);
        box->SetDataField(field);
        return box;
    }
};

TEST_F(DbCheckBoxTest, FieldValuesMapToTheThreeStates) {
    auto* box = Bind("FLAG");
    EXPECT_EQ(box->ValueChecked(), "Y");
    EXPECT_EQ(box->ValueUnchecked(), "N");
    EXPECT_EQ(box->State(), cbChecked) << "\"y\" is Y ignoring case";
    items->Next();
    EXPECT_EQ(box->State(), cbGrayed) << "\"X\" is in neither list";
    items->Next();
    EXPECT_EQ(box->State(), cbUnchecked) << "null";
    items->Next();
    // "1" shows as grayed until the checked list below takes "Y;1".
    EXPECT_EQ(box->State(), cbGrayed);
    box->SetValueChecked("Y;1");
    EXPECT_EQ(box->State(), cbChecked) << "the lists take several values";
}

TEST_F(DbCheckBoxTest, ClicksWriteTheFirstValueOfTheListOrNull) {
    auto* box = Bind("FLAG");
    box->SetValueChecked("Y;1");
    box->SetAllowGrayed(true);
    items->Next(); // "X": grayed
    // Going from grayed to checked writes the first value of the checked list, "Y", not "1".
    box->UserClick();
    EXPECT_EQ(box->State(), cbChecked);
    // Post commits the edit that the click started, so the field can be read back.
    items->Post();
    EXPECT_EQ(items->FieldByName("FLAG")->AsString(), "Y");

    items->Last(); // "1": checked
    EXPECT_TRUE(box->Checked());
    box->UserClick();
    box->UserClick(); // unchecked, then grayed
    EXPECT_EQ(box->State(), cbGrayed);
    items->Post();
    // The grayed state writes null.
    EXPECT_TRUE(items->FieldByName("FLAG")->IsNull());
    EXPECT_EQ(box->State(), cbUnchecked) << "a null field shows unchecked";
    box->UserClick(); // unchecked -> grayed
    box->UserClick(); // grayed -> checked
    items->Post();
    EXPECT_EQ(items->FieldByName("FLAG")->AsString(), "Y");
}

// A Boolean field maps true to checked directly, without the value lists. The first record's null
// DONE shows as unchecked.
TEST_F(DbCheckBoxTest, ABooleanFieldTakesTheCheckedState) {
    auto* box = Bind("DONE");
    EXPECT_EQ(box->State(), cbUnchecked);
    box->UserClick();
    items->Post();
    EXPECT_TRUE(items->FieldByName("DONE")->AsBoolean());
    EXPECT_TRUE(box->Checked());
}

// The click is refused two ways, through the box's own ReadOnly and through a read-only data set.
// Either way the state stays checked, and in the first case the data set never leaves browse.
TEST_F(DbCheckBoxTest, ABoxWhoseDatasetCannotChangeKeepsItsState) {
    auto* box = Bind("FLAG");
    box->SetReadOnly(true);
    box->UserClick();
    EXPECT_EQ(box->State(), cbChecked);
    EXPECT_EQ(items->State(), dsBrowse);
    box->SetReadOnly(false);
    items->SetReadOnly(true);
    box->UserClick();
    EXPECT_EQ(box->State(), cbChecked);
}

TEST_F(DbCheckBoxTest, EscapeShowsTheFieldAgainAndLeavingWritesIt) {
    auto* box = Bind("FLAG");
    auto* other = Make<TEdit>(0, 200);
    box->SetFocus();
    // Space unchecks the box on screen only; the field keeps "y" until focus leaves.
    Application->PressKey(VK_SPACE);
    EXPECT_FALSE(box->Checked());
    // 0x1B is the escape character, given straight to KeyPress.
    char32_t escape = 0x1B;
    box->KeyPress(escape);
    EXPECT_TRUE(box->Checked()) << "the field's value again";
    // Space unchecks the box again, and moving focus to the other edit writes "N".
    Application->PressKey(VK_SPACE);
    other->SetFocus();
    EXPECT_EQ(items->FieldByName("FLAG")->AsString(), "N") << "leaving writes the state";
}

TEST_F(DbCheckBoxTest, ARefusedValueKeepsTheFocusAndTheEdit) {
    // The validator throws for "N", which is what unchecking writes.
    items->FieldByName("FLAG")->OnValidate = [](TField* field) {
        if (field->AsString() == "N")
            throw EDatabaseError("A passed inspection cannot be failed here");
    };
    auto* box = Bind("FLAG");
    auto* other = Make<TEdit>(0, 200);
    box->SetFocus();
    Application->PressKey(VK_SPACE);
    // Leaving the box writes the field, the validator's exception comes out of SetFocus, and focus
    // stays on the box.
    EXPECT_THROW(other->SetFocus(), EDatabaseError);
    EXPECT_EQ(screen->ActiveControl(), box);
    EXPECT_FALSE(box->Checked()) << "the box keeps what the person chose";
    EXPECT_EQ(items->State(), dsEdit);
    EXPECT_EQ(items->FieldByName("FLAG")->AsString(), "y");

    // Space now checks the box, so leaving writes "Y", which the validator lets through.
    Application->PressKey(VK_SPACE);
    other->SetFocus();
    EXPECT_EQ(items->FieldByName("FLAG")->AsString(), "Y");
}

TEST_F(DbCheckBoxTest, AutoCaptionTakesTheDisplayLabelAndAFreedSourceIsForgotten) {
    items->FieldByName("FLAG")->SetDisplayLabel("合格");
    auto* box = Bind("FLAG");
    box->SetCaption("x");
    // With AutoCaption off the caption set by hand stays. With it on, the caption becomes the
    // field's DisplayLabel.
    box->SetAutoCaption(false);
    EXPECT_EQ(box->Caption(), "x");
    box->SetAutoCaption(true);
    EXPECT_EQ(box->Caption(), "合格");
    // Freeing the source clears the box's reference to it, and its state falls back to unchecked.
    source->Free();
    EXPECT_EQ(box->DataSource(), nullptr);
    EXPECT_EQ(box->State(), cbUnchecked);
}

} // namespace
