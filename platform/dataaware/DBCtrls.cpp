/*
 * Binds edit, memo, label, check box, radio group and combo box controls each to one dataset field
 * through TDataFieldBinding, which routes the data link's events to the control's DataChange,
 * EditingChange and UpdateData. A record change calls DataChange to show the field. Typing or
 * clicking first calls BeginFieldEdit to put the dataset into edit, and then the control marks the
 * link modified. On the link's update UpdateData writes the control's value into the field. Text
 * for string fields is measured in the database code page and refused, while typing or when
 * written, once it exceeds the field's Size.
 */
#include "platform/dataaware/DBCtrls.h"

#include "platform/controls/AppDriver.h"
#include "platform/controls/Forms.h"
#include "platform/controls/Keys.h"
#include "platform/data/DBCommon.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <cctype>

namespace {

/// Characters a person types into a text (the control codes other than Backspace are keys).
bool IsTypedChar(char32_t key) {
    // Backspace and every code from 0x20 up count. Escape, Enter and Tab lie below 0x20 and are
    // treated as keys, which is why the memo adds Enter and Tab itself.
    return key == '\b' || key >= 0x20;
}

// The control drops a zeroed key, and the beep tells the user.
void RefuseKey(char32_t& key) {
    key = 0;
    Application->Driver().Beep();
}

/// Whether a masked edit's text holds no input: only blanks and the mask's separators.
bool HoldsNoInput(const std::string& text) {
    // Any letter, digit or byte of 0x80 and above counts as input, and an empty text holds none.
    // Example: a date mask showing "  /  /    " holds no input.
    return std::all_of(text.begin(), text.end(), [](char c) {
        auto byte = static_cast<unsigned char>(c);
        return byte < 0x80 && !std::isalnum(byte);
    });
}

// Counts bytes as the database code page stores them, which can differ from text.size() when the
// code page is not UTF-8.
std::size_t StoredBytes(const std::string& text) {
    return CodePageByteLength(text, DatabaseCodePage());
}

// A function-local static holds the hook set by SetFieldTooLongText; while it is empty the
// built-in message is used.
TFieldTooLongText& TooLongText() {
    static TFieldTooLongText text;
    return text;
}

} // namespace

bool FieldCanHold(const TField* field, const std::string& text) {
    // Only string fields are checked. A null field pointer fails the cast, so a control without a
    // field accepts any text.
    if (!dynamic_cast<const TStringField*>(field))
        return true;
    // A negative Size counts as 0. Example: Size 10 accepts a text of 10 stored bytes and refuses
    // one of 11.
    return StoredBytes(text) <= static_cast<std::size_t>(std::max(field->Size(), 0));
}

void SetFieldTooLongText(TFieldTooLongText text) {
    TooLongText() = std::move(text);
}

std::string FieldTooLongMessage(const TField* field, const std::string& text) {
    // The hook receives the display name, the field's Size and the stored byte count of the text.
    const int bytes = static_cast<int>(StoredBytes(text));
    if (TooLongText())
        return TooLongText()(field->DisplayName(), field->Size(), bytes);
    return "\"" + field->DisplayName() + "\" holds at most " + IntToStr(field->Size()) +
           " bytes, the text entered has " + IntToStr(bytes) + ": it was not written; shorten it";
}

void CheckFieldCanHold(const TField* field, const std::string& text) {
    if (!FieldCanHold(field, text))
        throw EDatabaseError(FieldTooLongMessage(field, text));
}

// Values is a ';'-separated list; each item and the text are trimmed and compared with SameText.
// Example: values "Yes;Y" and text " y" match the second item. The item after the last ';' is
// checked before giving up, and an empty list is one empty item, which matches an empty text.
bool IsListedValue(const std::string& values, const std::string& text) {
    std::string rest = values;
    for (;;) {
        std::size_t end = rest.find(';');
        if (SameText(Trim(rest.substr(0, end)), Trim(text)))
            return true;
        if (end == std::string::npos)
            return false;
        rest.erase(0, end + 1);
    }
}

// The item the check box writes: "Yes;Y" gives "Yes", and a list without ';' gives the whole
// trimmed list.
std::string FirstListedValue(const std::string& values) {
    return Trim(values.substr(0, values.find(';')));
}

// ---- binding --------------------------------------------------------------------------

TDataFieldBinding::TDataFieldBinding(TComponent* control) {
    link_.SetControl(control);
    // DataChange is skipped while BeginFieldEdit runs link_.Edit(), so showing the field during
    // that step does not replace what the user is entering.
    link_.OnDataChange = [this](TObject*) {
        if (!enteringEdit_)
            DataChange();
    };
    link_.OnActiveChange = [this](TObject*) { EditingChange(); };
    link_.OnEditingChange = [this](TObject*) { EditingChange(); };
    link_.OnUpdateData = [this](TObject*) { UpdateData(); };
    // Focus moves only to a windowed control that can take it and sits on a form.
    link_.OnFocusControl = [control](TObject*) {
        auto* windowed = dynamic_cast<TWinControl*>(control);
        if (windowed && windowed->CanFocus() && GetParentForm(windowed))
            windowed->SetFocus();
    };
}

// Returns false when the field cannot be modified, and true at once when the dataset is already in
// edit. Otherwise the result is whether Edit reached edit mode. The flag is cleared on the
// exception path too, or data changes would stay ignored.
bool TDataFieldBinding::BeginFieldEdit() {
    if (!link_.CanModify())
        return false;
    if (link_.Editing())
        return true;
    enteringEdit_ = true;
    try {
        link_.Edit();
    } catch (...) {
        enteringEdit_ = false;
        throw;
    }
    enteringEdit_ = false;
    return link_.Editing();
}

// ---- edit -----------------------------------------------------------------------------

const TClassInfo& TDBEdit::StaticClass() {
    return DescribeClass<TDBEdit>([](TClassBuilder<TDBEdit>& c) {
        PublishVisual(c);
        PublishFont(c);
        PublishColor(c);
        PublishFocus(c);
        PublishDataBinding(c);
        c.Prop("AutoSelect", &TCustomEdit::AutoSelect, &TCustomEdit::SetAutoSelect);
        c.Prop("BorderStyle", &TCustomEdit::BorderStyle, &TCustomEdit::SetBorderStyle);
        c.Prop("CharCase", &TCustomEdit::CharCase, &TCustomEdit::SetCharCase);
        c.Prop("ImeName", &TCustomEdit::ImeName, &TCustomEdit::SetImeName);
        c.Prop("MaxLength", &TCustomEdit::MaxLength, &TCustomEdit::SetMaxLength);
        // ReadOnly is published through TDBEdit, which keeps it on the data link rather than on
        // the edit.
        c.Prop("ReadOnly", &TDBEdit::ReadOnly, &TDBEdit::SetReadOnly);
        c.Event("OnChange", &TCustomEdit::OnChange);
    });
}
REGISTER_CLASS(TDBEdit)

TDBEdit::TDBEdit(TComponent* owner) : TMaskEdit(owner), TDataFieldBinding(this) {
    // The edit starts read-only until its link is in edit mode.
    UpdateEditState();
}

void TDBEdit::SetReadOnly(bool readOnly) {
    DataLink().SetReadOnly(readOnly);
    UpdateEditState();
}

void TDBEdit::UpdateEditState() {
    // The edit is writable only while the dataset is in edit and the field can be modified; this
    // is rerun after each DataChange and ReadOnly change.
    TCustomEdit::SetReadOnly(!(DataLink().Editing() && DataLink().CanModify()));
}

void TDBEdit::DataChange() {
    TField* field = Field();
    // showing_ tells Change that this text comes from the field, not the user; it is cleared on an
    // exception as well.
    showing_ = true;
    try {
        if (!field) {
            SetText("");
        } else {
            if (EditMask() != field->EditMask())
                SetEditMask(field->EditMask());
            bool editing = focused_ && DataLink().CanModify();
            // A focused, modifiable edit and any masked edit show the field's edit text, and all
            // others its display text. The mask is copied from the field first so that the text
            // fits it.
            SetText(editing || IsMasked() ? field->Text() : field->DisplayText());
        }
    } catch (...) {
        showing_ = false;
        throw;
    }
    showing_ = false;
    // The shown text now matches the field, so nothing is pending.
    SetModified(false);
    UpdateEditState();
}

void TDBEdit::Change() {
    // A text set while the dataset is not in edit cannot be written; the field shows again
    // with the next change of the record.
    if (!showing_ && DataLink().Editing())
        DataLink().Modified();
    TMaskEdit::Change();
}

std::string TDBEdit::InputText() const {
    // A masked entry left blank yields an empty text, so the field never gets the mask's
    // separators alone.
    std::string text = Text();
    return IsMasked() && HoldsNoInput(text) ? std::string() : text;
}

void TDBEdit::UpdateData() {
    if (TField* field = Field()) {
        // A mask fixes the entry's length; its literals may not be stored (a date's
        // separators), so the field checks what it stores.
        std::string text = InputText();
        // Throws EDatabaseError before the field is touched when the text is too long.
        if (!IsMasked())
            CheckFieldCanHold(field, text);
        field->SetText(text);
    }
}

bool TDBEdit::CanType(const std::string& text) const {
    // Masked edits leave the length to the mask. Other edits build the text as it would be after
    // typing, with the selection replaced and the edit's case applied, and test that. Example:
    // Size 5, text "abcd", caret at the end and nothing selected: typing "ef" makes "abcdef", 6
    // bytes, so it is refused.
    if (!TMaskEdit::CanType(text))
        return false;
    if (IsMasked())
        return true;
    return FieldCanHold(Field(), TextAfterTyping(Text(), SelStart(), SelLength(), Cased(text)));
}

void TDBEdit::KeyDown(Word& key, TShiftState shift) {
    TMaskEdit::KeyDown(key, shift);
    // Delete changes the text without a character key press, so it needs edit mode too and is
    // dropped without it.
    if (key == VK_DELETE && !BeginFieldEdit())
        key = 0;
}

void TDBEdit::KeyPress(char32_t& key) {
    TMaskEdit::KeyPress(key);
    // Escape resets the link, selects the whole text and is consumed. Other typed characters first
    // put the dataset into edit, or are refused with a beep.
    if (key == 0x1B) {
        DataLink().Reset();
        SelectAll();
        key = 0;
    } else if (IsTypedChar(key) && !BeginFieldEdit()) {
        RefuseKey(key);
    }
}

void TDBEdit::DoEnter() {
    // focused_ is set before Reset, so any DataChange that Reset causes shows the edit text rather
    // than the display text.
    focused_ = true;
    if (Field())
        DataLink().Reset();
    TMaskEdit::DoEnter();
}

void TDBEdit::DoExit() {
    // When writing fails, the text is selected for correction and the exception passes on.
    // focused_ stays set and DataChange does not run, so the entry remains as typed.
    try {
        CommitInput();
    } catch (...) {
        SelectAll();
        throw;
    }
    focused_ = false;
    // After leaving, the field is shown again in its display format.
    if (Field())
        DataChange();
    TMaskEdit::DoExit();
}

// ---- memo -----------------------------------------------------------------------------

const TClassInfo& TDBMemo::StaticClass() {
    return DescribeClass<TDBMemo>([](TClassBuilder<TDBMemo>& c) {
        PublishVisual(c);
        PublishFont(c);
        PublishColor(c);
        PublishFocus(c);
        PublishDataBinding(c);
        c.Prop("Alignment", &TMemo::Alignment, &TMemo::SetAlignment);
        c.Prop("BorderStyle", &TCustomEdit::BorderStyle, &TCustomEdit::SetBorderStyle);
        c.Prop("ImeName", &TCustomEdit::ImeName, &TCustomEdit::SetImeName);
        c.Prop("MaxLength", &TCustomEdit::MaxLength, &TCustomEdit::SetMaxLength);
        c.Prop("ReadOnly", &TDBMemo::ReadOnly, &TDBMemo::SetReadOnly);
        c.Prop("ScrollBars", &TMemo::ScrollBars, &TMemo::SetScrollBars);
        c.Prop("WantReturns", &TMemo::WantReturns, &TMemo::SetWantReturns);
        c.Prop("WantTabs", &TMemo::WantTabs, &TMemo::SetWantTabs);
        c.Prop("WordWrap", &TMemo::WordWrap, &TMemo::SetWordWrap);
        c.Event("OnChange", &TCustomEdit::OnChange);
    });
}
REGISTER_CLASS(TDBMemo)

TDBMemo::TDBMemo(TComponent* owner) : TMemo(owner), TDataFieldBinding(this) {
    UpdateEditState();
}

void TDBMemo::SetReadOnly(bool readOnly) {
    DataLink().SetReadOnly(readOnly);
    UpdateEditState();
}

void TDBMemo::UpdateEditState() {
    TCustomEdit::SetReadOnly(!(DataLink().Editing() && DataLink().CanModify()));
}

void TDBMemo::DataChange() {
    TField* field = Field();
    showing_ = true;
    try {
        // The memo always shows the field's plain text; it has no mask or display format here.
        SetText(field ? field->Text() : std::string());
    } catch (...) {
        showing_ = false;
        throw;
    }
    showing_ = false;
    SetModified(false);
    UpdateEditState();
}

void TDBMemo::Change() {
    if (!showing_ && DataLink().Editing())
        DataLink().Modified();
    TMemo::Change();
}

void TDBMemo::UpdateData() {
    if (TField* field = Field()) {
        std::string text = Text();
        // The memo has no mask, so every text is checked before it is written.
        CheckFieldCanHold(field, text);
        field->SetText(text);
    }
}

bool TDBMemo::CanType(const std::string& text) const {
    // Checks the text as it would be after typing, with the selection replaced, but without the
    // edit's case handling.
    return TMemo::CanType(text) &&
           FieldCanHold(Field(), TextAfterTyping(Text(), SelStart(), SelLength(), text));
}

void TDBMemo::KeyDown(Word& key, TShiftState shift) {
    TMemo::KeyDown(key, shift);
    if (key == VK_DELETE && !BeginFieldEdit())
        key = 0;
}

void TDBMemo::KeyPress(char32_t& key) {
    TMemo::KeyPress(key);
    if (key == 0x1B) {
        DataLink().Reset();
        key = 0;
    } else if ((IsTypedChar(key) || key == '\r' || key == '\t') && !BeginFieldEdit()) {
        RefuseKey(key);
    }
}

void TDBMemo::DoExit() {
    CommitInput();
    TMemo::DoExit();
}

// ---- text -----------------------------------------------------------------------------

const TClassInfo& TDBText::StaticClass() {
    return DescribeClass<TDBText>([](TClassBuilder<TDBText>& c) {
        PublishVisual(c);
        PublishFont(c);
        PublishColor(c);
        PublishDataBinding(c);
        c.Prop("Alignment", &TLabel::Alignment, &TLabel::SetAlignment);
        c.Prop("AutoSize", &TLabel::AutoSize, &TLabel::SetAutoSize);
        c.Prop("Layout", &TLabel::Layout, &TLabel::SetLayout);
        c.Prop("Transparent", &TLabel::Transparent, &TLabel::SetTransparent);
        c.Prop("WordWrap", &TLabel::WordWrap, &TLabel::SetWordWrap);
    });
}
REGISTER_CLASS(TDBText)

TDBText::TDBText(TComponent* owner) : TLabel(owner), TDataFieldBinding(this) {
    // The label keeps its set size, and an '&' in the field's text is shown as it is rather than
    // marking an accelerator.
    SetAutoSize(false);
    SetShowAccelChar(false);
}

void TDBText::DataChange() {
    TField* field = Field();
    // Shows the display text, or nothing without a field; the label never edits.
    SetCaption(field ? field->DisplayText() : std::string());
}

// ---- check box ------------------------------------------------------------------------

const TClassInfo& TDBCheckBox::StaticClass() {
    return DescribeClass<TDBCheckBox>([](TClassBuilder<TDBCheckBox>& c) {
        PublishVisual(c);
        PublishFont(c);
        PublishColor(c);
        PublishFocus(c);
        PublishDataBinding(c);
        c.Prop("Alignment", &TCheckBox::Alignment, &TCheckBox::SetAlignment);
        c.Prop("AllowGrayed", &TCheckBox::AllowGrayed, &TCheckBox::SetAllowGrayed);
        c.Prop("Caption", &TControl::Caption, &TControl::SetCaption);
        c.Prop("ReadOnly", &TDBCheckBox::ReadOnly, &TDBCheckBox::SetReadOnly);
        c.Prop("ValueChecked", &TDBCheckBox::ValueChecked, &TDBCheckBox::SetValueChecked);
        c.Prop("ValueUnchecked", &TDBCheckBox::ValueUnchecked, &TDBCheckBox::SetValueUnchecked);
    });
}
REGISTER_CLASS(TDBCheckBox)

TDBCheckBox::TDBCheckBox(TComponent* owner) : TCheckBox(owner), TDataFieldBinding(this) {}

void TDBCheckBox::SetValueChecked(const std::string& values) {
    // Each setter reruns DataChange, so the box reflects the new list at once.
    valueChecked_ = values;
    DataChange();
}

void TDBCheckBox::SetValueUnchecked(const std::string& values) {
    valueUnchecked_ = values;
    DataChange();
}

TCheckBoxState TDBCheckBox::FieldState() const {
    TField* field = Field();
    // Without a field the box is unchecked, a null value is grayed, and a Boolean field shows its
    // value. Other fields match their text first against the checked list, then against the
    // unchecked one. Example: ValueChecked "Y;Yes" and text "yes" check the box; a text in neither
    // list grays it.
    if (!field)
        return cbUnchecked;
    if (field->IsNull())
        return cbGrayed;
    if (field->DataType() == ftBoolean)
        return field->AsBoolean() ? cbChecked : cbUnchecked;
    std::string text = field->Text();
    if (IsListedValue(valueChecked_, text))
        return cbChecked;
    if (IsListedValue(valueUnchecked_, text))
        return cbUnchecked;
    return cbGrayed;
}

void TDBCheckBox::DataChange() {
    SetState(FieldState());
}

void TDBCheckBox::Toggle() {
    // Without edit mode the click does nothing and the box keeps its state; the link is marked
    // modified only after the state has changed.
    if (!BeginFieldEdit())
        return;
    TCheckBox::Toggle();
    DataLink().Modified();
}

void TDBCheckBox::UpdateData() {
    TField* field = Field();
    if (!field)
        return;
    // Grayed writes null. Non-Boolean fields get the first item of the matching list, so
    // ValueUnchecked "N;No" writes "N".
    if (State() == cbGrayed)
        field->Clear();
    else if (field->DataType() == ftBoolean)
        field->SetAsBoolean(Checked());
    else
        field->SetText(FirstListedValue(Checked() ? valueChecked_ : valueUnchecked_));
}

void TDBCheckBox::KeyPress(char32_t& key) {
    TCheckBox::KeyPress(key);
    // Escape resets the link and is consumed.
    if (key == 0x1B) {
        DataLink().Reset();
        key = 0;
    }
}

void TDBCheckBox::DoExit() {
    CommitInput();
    TCheckBox::DoExit();
}

// ---- radio group ----------------------------------------------------------------------

const TClassInfo& TDBRadioGroup::StaticClass() {
    return DescribeClass<TDBRadioGroup>([](TClassBuilder<TDBRadioGroup>& c) {
        PublishVisual(c);
        PublishFont(c);
        PublishColor(c);
        PublishFocus(c);
        PublishDataBinding(c);
        c.Prop("Caption", &TControl::Caption, &TControl::SetCaption);
        c.Prop("Columns", &TRadioGroup::Columns, &TRadioGroup::SetColumns);
        c.Object("Items", &TRadioGroup::Items, &TRadioGroup::SetItems);
        c.Prop("ReadOnly", &TDBRadioGroup::ReadOnly, &TDBRadioGroup::SetReadOnly);
        c.Object("Values", &TDBRadioGroup::Values, &TDBRadioGroup::SetValues);
    });
}
REGISTER_CLASS(TDBRadioGroup)

TDBRadioGroup::TDBRadioGroup(TComponent* owner) : TRadioGroup(owner), TDataFieldBinding(this) {
    // Changing Values shows the field again. The Items change handler present at construction is
    // kept and runs first, and then DataChange picks the item again.
    values_->OnChange = [this](TObject*) { DataChange(); };
    Items()->OnChange = [this, rebuild = Items()->OnChange](TObject* sender) {
        rebuild(sender);
        DataChange();
    };
}

std::string TDBRadioGroup::Value() const {
    // Returns the Values entry at the selected index, or the item's caption when Values is
    // shorter. Example: Items {Red, Green, Blue} and Values {R, G}: index 1 gives "G" and index 2
    // gives "Blue". No selection gives an empty text.
    int index = ItemIndex();
    if (index < 0)
        return {};
    const TStrings* source = index < values_->Count() ? values_.get() : Items();
    return index < source->Count() ? source->Strings(index) : std::string();
}

void TDBRadioGroup::DataChange() {
    TField* field = Field();
    int index = -1;
    // A missing or null field selects nothing. The text is looked up in Values when any are set,
    // else in Items.
    if (field && !field->IsNull()) {
        std::string value = field->Text();
        index = values_->Count() > 0 ? values_->IndexOf(value) : Items()->IndexOf(value);
    }
    // While showing_ is set, Click skips the edit checks for the selection made here.
    showing_ = true;
    SetItemIndex(index);
    showing_ = false;
}

void TDBRadioGroup::Click() {
    // A user's click needs edit mode. Without it the field's item is selected again, a beep
    // sounds, and the group's Click is not raised.
    if (!showing_) {
        if (!BeginFieldEdit()) {
            DataChange();
            Application->Driver().Beep();
            return;
        }
        DataLink().Modified();
    }
    TRadioGroup::Click();
}

void TDBRadioGroup::UpdateData() {
    // No selection writes an empty text.
    if (TField* field = Field())
        field->SetText(Value());
}

void TDBRadioGroup::DoExit() {
    CommitInput();
    TRadioGroup::DoExit();
}

// ---- combo box ------------------------------------------------------------------------

const TClassInfo& TDBComboBox::StaticClass() {
    return DescribeClass<TDBComboBox>([](TClassBuilder<TDBComboBox>& c) {
        PublishVisual(c);
        PublishFont(c);
        PublishColor(c);
        PublishFocus(c);
        PublishDataBinding(c);
        c.Prop("DropDownCount", &TCustomComboBox::DropDownCount,
               &TCustomComboBox::SetDropDownCount);
        c.Prop("ImeName", &TCustomComboBox::ImeName, &TCustomComboBox::SetImeName);
        c.Prop("ItemHeight", &TCustomComboBox::ItemHeight, &TCustomComboBox::SetItemHeight);
        c.Object("Items", &TCustomComboBox::Items, &TCustomComboBox::SetItems);
        c.Prop("MaxLength", &TCustomComboBox::MaxLength, &TCustomComboBox::SetMaxLength);
        c.Prop("ReadOnly", &TDBComboBox::ReadOnly, &TDBComboBox::SetReadOnly);
        c.Prop("Sorted", &TCustomComboBox::Sorted, &TCustomComboBox::SetSorted);
        c.Prop("Style", &TCustomComboBox::Style, &TCustomComboBox::SetStyle);
        c.Event("OnChange", &TCustomComboBox::OnChange);
        c.Event("OnDrawItem", &TCustomComboBox::OnDrawItem);
        c.Event("OnDropDown", &TCustomComboBox::OnDropDown);
        c.Event("OnMeasureItem", &TCustomComboBox::OnMeasureItem);
    });
}
REGISTER_CLASS(TDBComboBox)

TDBComboBox::TDBComboBox(TComponent* owner) : TCustomComboBox(owner), TDataFieldBinding(this) {}

void TDBComboBox::DataChange() {
    TField* field = Field();
    std::string text = field ? field->Text() : std::string();
    int index = Items()->IndexOf(text);
    // exact requires the item's string to equal the field text. A drop-down list can only show
    // items, so it selects whatever IndexOf found, and -1 shows none. Editable styles select an
    // item only on an exact match and always show the field's text.
    bool exact = index >= 0 && Items()->Strings(index) == text;
    if (Style() == csDropDownList) {
        SetItemIndex(index);
        return;
    }
    SetItemIndex(exact ? index : -1);
    SetText(text);
}

void TDBComboBox::Change() {
    // Without edit mode the field's value is shown again and the change is refused with a beep,
    // without raising OnChange.
    if (!BeginFieldEdit()) {
        DataChange();
        Application->Driver().Beep();
        return;
    }
    DataLink().Modified();
    TCustomComboBox::Change();
}

void TDBComboBox::UpdateData() {
    if (TField* field = Field()) {
        // Throws EDatabaseError before writing when the text is too long.
        CheckFieldCanHold(field, Text());
        field->SetText(Text());
    }
}

bool TDBComboBox::MayHoldTyped(const std::string& text) const {
    return FieldCanHold(Field(), text);
}

void TDBComboBox::KeyPress(char32_t& key) {
    TCustomComboBox::KeyPress(key);
    // Escape resets the link and becomes 0, so the length test below skips it. That test measures
    // only characters from 0x20 up, since Backspace and control keys do not grow the text.
    if (key == 0x1B) {
        DataLink().Reset();
        key = 0;
    }
    // The edit part types at its end (see TCustomComboBox).
    if (Editable() && key >= 0x20 && !MayHoldTyped(Text() + CharToUtf8(key)))
        RefuseKey(key);
}

void TDBComboBox::DoExit() {
    CommitInput();
    TCustomComboBox::DoExit();
}
