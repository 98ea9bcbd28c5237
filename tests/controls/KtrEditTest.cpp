/*
 * Checks the labelled edit controls: each one creates and owns a TLabel that sits beside it on the
 * side named by LabelPosition, LabelSpacing pixels away, and follows its parent, bounds,
 * visibility and enabled state. The button variants add a square flat speed button whose click
 * either sends a lookup message to the screen or calls OnDialog. Controls come from the
 * ControlsTest fixture's Make and are moved or reconfigured before their label and button are
 * measured. The data-bound tests attach a client dataset through a data source and type text,
 * showing that input is refused once its database bytes would exceed the field's size.
 */
#include "controls/KtrEdit.h"

#include "platform/datasets/DBClient.h"

#include <gtest/gtest.h>

#include "ControlsFixture.h"

namespace {

using KtrEditTest = ControlsTest;

/// Gives the label a fixed size, as a caption of that size would.
void SizeLabel(TLabel* label, int width, int height) {
    // With AutoSize off a later caption cannot resize the label, so the expected rectangles depend
    // only on the width and height given here.
    label->SetAutoSize(false);
    label->SetBounds(label->Left(), label->Top(), width, height);
}

TEST_F(KtrEditTest, TheLabelIsAPlainLabelOwnedByTheControl) {
    auto* edit = Make<TKtDBEdit>();
    TLabel* label = edit->EditLabel();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->Owner(), edit);
    EXPECT_EQ(label->Name(), "EditLabel");
    EXPECT_EQ(label->Caption(), "");
    EXPECT_EQ(label->FocusControl(), edit);
    EXPECT_EQ(label->Parent(), screen.get());
    EXPECT_EQ(edit->LabelPosition(), lpLeft);
    EXPECT_EQ(edit->LabelSpacing(), 4);
}

TEST_F(KtrEditTest, TheLabelStandsOnTheSideItsPositionNames) {
    struct Case {
        TLabelPosition Position;
        TRect Expected;
    };
    // A control at Left 100, Top 50, 120 x 21 and a 40 x 13 label, spacing 4.
    for (const Case& c :
         {Case{lpAbove, Bounds(100, 33, 40, 13)}, Case{lpBelow, Bounds(100, 75, 40, 13)},
          Case{lpLeft, Bounds(56, 54, 40, 13)}, Case{lpRight, Bounds(224, 54, 40, 13)}}) {
        // Naming the position in the trace tells which of the four cases failed.
        SCOPED_TRACE(TypeInfoOf(c.Position).NameOf(c.Position));
        auto* edit = Make<TKtDBEdit>();
        SizeLabel(edit->EditLabel(), 40, 13);
        // Worked positions for 120 x 21 at 100,50: above puts the top at 50 - 13 - 4 = 33 and
        // below at 50 + 21 + 4 = 75. Left puts the left edge at 100 - 40 - 4 = 56 and right at 100
        // + 120 + 4 = 224, both centred vertically at 50 + (21 - 13) / 2 = 54.
        edit->SetLabelPosition(c.Position);
        EXPECT_EQ(edit->EditLabel()->BoundsRect(), c.Expected);
    }
}

TEST_F(KtrEditTest, TheLabelMovesWithBoundsCaptionAndSpacing) {
    auto* edit = Make<TKtEdit>();
    SizeLabel(edit->EditLabel(), 40, 13);
    edit->SetLabelPosition(lpLeft);
    edit->SetBounds(200, 10, 80, 31);
    // The new bounds move the label too: 200 - 40 - 4 = 156 across and 10 + (31 - 13) / 2 = 19
    // down.
    EXPECT_EQ(edit->EditLabel()->BoundsRect(), Bounds(156, 19, 40, 13));
    edit->SetLabelSpacing(10);
    // Wider spacing pushes the label further left: 200 - 40 - 10 = 150.
    EXPECT_EQ(edit->EditLabel()->Left(), 150);
    edit->SetLabelSpacing(-1);
    EXPECT_EQ(edit->LabelSpacing(), 10) << "a negative spacing is refused";
    EXPECT_EQ(edit->EditLabel()->Left(), 150);

    // With AutoSize back on the caption sets the width, which depends on the font, so the expected
    // left is computed from the measured width rather than a fixed number.
    edit->EditLabel()->SetAutoSize(true);
    edit->SetLabelCaption("单据日期");
    EXPECT_EQ(edit->LabelCaption(), "单据日期");
    int width = edit->EditLabel()->Width();
    EXPECT_GT(width, 0);
    EXPECT_EQ(edit->EditLabel()->Left(), 200 - width - 10) << "a longer caption moves it";
}

TEST_F(KtrEditTest, TheLabelFollowsParentVisibilityAndEnabledState) {
    auto* panel = Make<TPanel>(0, 0, 400, 300);
    auto* edit = Make<TKtComboBox>();
    // The label was parented to the screen, not to the control, so reparenting the control must
    // carry the label to the same panel.
    edit->SetParent(panel);
    EXPECT_EQ(edit->EditLabel()->Parent(), panel);
    edit->SetEnabled(false);
    EXPECT_FALSE(edit->EditLabel()->Enabled());
    edit->SetVisible(false);
    EXPECT_FALSE(edit->EditLabel()->Visible());
    edit->SetEnabled(true);
    edit->SetVisible(true);
    EXPECT_TRUE(edit->EditLabel()->Enabled());
    EXPECT_TRUE(edit->EditLabel()->Visible());
}

TEST_F(KtrEditTest, TheLabelGoesWithItsControlAndAControlOutlivesItsLabel) {
    auto* edit = Make<TKtEdit>();
    edit->SetLabelCaption("备注");
    // Counted after the caption is set, so both the edit and its label are on the screen when the
    // edit is freed.
    int controls = screen->ControlCount();
    edit->Free();
    EXPECT_EQ(screen->ControlCount(), controls - 2) << "the label left the screen with it";

    auto* survivor = Make<TKtBtnEdit>();
    // Freeing the label and button directly must clear the control's references to them. Every
    // call after this must cope with both missing: the caption reads empty, the glyph index falls
    // back to 0 and the hint is empty.
    survivor->EditLabel()->Free();
    survivor->Button()->Free();
    EXPECT_EQ(survivor->EditLabel(), nullptr);
    EXPECT_EQ(survivor->Button(), nullptr);
    EXPECT_EQ(survivor->LabelCaption(), "");
    survivor->SetLabelCaption("x");
    survivor->SetBounds(10, 10, 50, 21);
    survivor->SetEnabled(false);
    survivor->SetGlyphIndex(9);
    EXPECT_EQ(survivor->GlyphIndex(), 0);
    EXPECT_EQ(survivor->ButtonHint(), "");
}

TEST_F(KtrEditTest, AButtonEditHasASquareButtonBesideIt) {
    // Loads the glyphs so that the default index 8 gives the button a non-empty bitmap.
    WithGlyphLibrary();
    auto* edit = Make<TKtBtnDBEdit>(100, 50, 120, 21);
    TGSpeedButton* button = edit->Button();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->Name(), "F2Button");
    EXPECT_EQ(button->Owner(), edit);
    EXPECT_TRUE(button->Flat());
    EXPECT_EQ(edit->GlyphIndex(), 8);
    EXPECT_FALSE(button->Glyph()->Empty());
    // The button is as wide as the control is high, 21 x 21, and starts at 100 + 120 + 2 = 222.
    // With spacing -3 it starts at 100 + 120 - 3 = 217, overlapping the edit.
    EXPECT_EQ(button->BoundsRect(), Bounds(222, 50, 21, 21));
    edit->SetButtonSpacing(-3);
    EXPECT_EQ(button->Left(), 217) << "any spacing is taken";
    edit->SetButtonHint("日期快手");
    EXPECT_EQ(button->Hint(), "日期快手");
    edit->SetGlyphIndex(9);
    EXPECT_EQ(button->GlyphIndex(), 9);

    edit->SetVisible(false);
    EXPECT_FALSE(button->Visible());
    EXPECT_FALSE(edit->EditLabel()->Visible());
    edit->SetVisible(true);
    edit->SetEnabled(false);
    EXPECT_FALSE(button->Enabled());
    EXPECT_FALSE(edit->EditLabel()->Enabled());
}

TEST_F(KtrEditTest, TheButtonSendsTheLookupOfItsEdit) {
    auto* edit = Make<TKtBtnEdit>();
    auto* other = Make<TEdit>(100, 200);
    // Focus is moved away first to show that the click returns focus to the button edit. The
    // screen must then hold exactly one message, with the edit's address as LParam.
    other->SetFocus();
    edit->Button()->UserClick();
    EXPECT_TRUE(edit->Focused());
    ASSERT_EQ(screen->Received.size(), 1u);
    EXPECT_EQ(screen->Received[0].Msg, static_cast<UINT>(WM_USER + 10));
    EXPECT_EQ(screen->Received[0].LParam, reinterpret_cast<LPARAM>(edit));
}

TEST_F(KtrEditTest, OnDialogReplacesTheLookup) {
    auto* edit = Make<TKtBtnDBEdit>();
    TObject* sender = nullptr;
    // With OnDialog set, the click calls it with the edit as sender instead: no message reaches
    // the screen and focus is not moved.
    edit->OnDialog = [&](TObject* s) { sender = s; };
    edit->Button()->UserClick();
    EXPECT_EQ(sender, edit);
    EXPECT_TRUE(screen->Received.empty());
    EXPECT_FALSE(edit->Focused());
}

TEST_F(KtrEditTest, ADisabledButtonEditSendsNothing) {
    auto* edit = Make<TKtBtnEdit>();
    edit->SetEnabled(false);
    edit->Button()->UserClick();
    // Neither the button's click nor a direct ButtonClick call may send anything while the control
    // is disabled.
    edit->ButtonClick();
    EXPECT_TRUE(screen->Received.empty());
}

/// A shown screen with a record whose NOTE field holds 10 bytes (GBK: two per Chinese
/// character).
class KtrDataEditTest : public ControlsTest {
protected:
    TClientDataSet* notes = nullptr;
    TDataSource* source = nullptr;

    // Both objects are owned by the screen and freed with it. One record with an empty NOTE is
    // appended and posted, so a bound edit has a current record to change.
    void SetUp() override {
        ControlsTest::SetUp();
        notes = new TClientDataSet(screen.get());
        notes->FieldDefs()->Add("NOTE", ftString, 10);
        notes->FieldDefs()->Add("QTY", ftInteger);
        notes->CreateDataSet();
        notes->Append();
        notes->FieldByName("NOTE")->SetAsString("");
        notes->Post();
        source = new TDataSource(screen.get());
        source->SetDataSet(notes);
    }
};

TEST_F(KtrDataEditTest, AnEditTakesOnlyWhatItsFieldHoldsInDatabaseBytes) {
    // The byte counts below assume code page 936, so the test stops on any other database code
    // page.
    ASSERT_EQ(DatabaseCodePage(), 936);
    auto* edit = Make<TKtDBEdit>();
    edit->SetDataSource(source);
    edit->SetDataField("NOTE");
    edit->SetFocus();
    Application->TypeText("中文字符a");
    EXPECT_EQ(edit->Text(), "中文字符a");
    // NOTE holds 10 bytes. Four Chinese characters and a take 4 x 2 + 1 = 9, so 测 would make 11
    // and is refused; b then makes exactly 10, and c would make 11.
    Application->TypeText("测");
    EXPECT_EQ(edit->Text(), "中文字符a") << "a character that does not fit whole is refused";
    Application->TypeText("b");
    EXPECT_EQ(edit->Text(), "中文字符ab");
    Application->TypeText("c");
    EXPECT_EQ(edit->Text(), "中文字符ab");

    edit->SetSelStart(0);
    edit->SetSelLength(1);
    // Replacing the two-byte 测 with another two-byte character keeps the text at 10 bytes, so it
    // fits.
    Application->TypeText("测");
    EXPECT_EQ(edit->Text(), "测文字符ab") << "replacing a selection counts what goes out";
    edit->SetSelStart(8);
    edit->SetSelLength(1);
    // Whatever this selection covers, it frees at most one byte, so a two-byte character would
    // push the text past 10 bytes and is refused.
    Application->TypeText("测");
    EXPECT_EQ(edit->Text(), "测文字符ab");
    // The stored value matches the edit's text, so no refused character reached the field.
    notes->Post();
    EXPECT_EQ(notes->FieldByName("NOTE")->AsString(), "测文字符ab");
}

TEST_F(KtrDataEditTest, AMaskedEditIsLimitedByItsMask) {
    auto* date = new TClientDataSet(screen.get());
    date->FieldDefs()->Add("TA003", ftString, 8);
    date->CreateDataSet();
    date->Append();
    // The ;0 part of the mask keeps the slashes out of the stored value. Eight digits are stored
    // while ten characters are shown, so the limit comes from the mask, not from the 8-byte size.
    date->FieldByName("TA003")->SetEditMask("9999/99/99;0;_");
    auto* dates = new TDataSource(screen.get());
    dates->SetDataSet(date);
    auto* edit = Make<TKtDBEdit>();
    edit->SetDataSource(dates);
    edit->SetDataField("TA003");
    edit->SetFocus();
    Application->TypeText("20261213");
    EXPECT_EQ(edit->EditText(), "2026/12/13") << "ten characters shown, eight stored";
    date->Post();
    EXPECT_EQ(date->FieldByName("TA003")->AsString(), "20261213");
}

TEST_F(KtrDataEditTest, NumberFieldsAndUnboundEditsAreNotLimitedByBytes) {
    auto* qty = Make<TKtDBEdit>();
    qty->SetDataSource(source);
    qty->SetDataField("QTY");
    qty->SetFocus();
    // An integer field has no byte size to enforce, so all twelve digits are kept.
    Application->TypeText("123456789012");
    EXPECT_EQ(qty->Text(), "123456789012");
    // With no field, FieldCanHold accepts any text, here 100 bytes.
    EXPECT_TRUE(FieldCanHold(nullptr, std::string(100, 'x')));
}

TEST_F(KtrDataEditTest, AComboBoxTakesOnlyWhatItsFieldHolds) {
    auto* combo = Make<TKtDBComboBox>();
    combo->SetDataSource(source);
    combo->SetDataField("NOTE");
    combo->SetFocus();
    // 一二三四a fills 9 of the 10 bytes, so 五 is refused and b fills the last byte. Backspace frees
    // that byte and c takes it.
    Application->TypeText("一二三四a");
    Application->TypeText("五");
    EXPECT_EQ(combo->Text(), "一二三四a");
    Application->TypeText("b");
    EXPECT_EQ(combo->Text(), "一二三四ab");
    Application->PressKey(VK_BACK);
    Application->TypeText("c");
    EXPECT_EQ(combo->Text(), "一二三四ac");
}

} // namespace
