/*
 * Implements two data-aware controls. TDataComboBox extends the field combo box with a map list:
 * with MapList on, an item may be "display<tab>value", the list and edit part show the display
 * part, and the field receives the value part. Lookups in either direction try an exact match
 * before one that ignores case. TDataComboDlg is a field edit with an optional button area at its
 * right edge. A left click there or Alt+Down raises OnCustomDlg, and the pressed state is cleared
 * on mouse up, when the button is hidden, and when the control is disabled or hidden.
 */
#include "platform/dataaware/DataCombo.h"

#include "platform/controls/AppDriver.h"
#include "platform/controls/Forms.h"
#include "platform/rtl/SysUtils.h"

namespace {

// Separates the shown part of a map-list item from the value stored in the field, as in Red<tab>R.
constexpr char MapSeparator = '\t';

/// The first index whose text equals `wanted`, exactly or else ignoring case; -1 for none.
template <class TextOf> int FindText(int count, const std::string& wanted, TextOf textOf) {
    // The whole list is searched for an exact match before any case-insensitive one: with items
    // abc and ABC, a search for ABC returns 1, not 0.
    for (int i = 0; i < count; ++i)
        if (textOf(i) == wanted)
            return i;
    for (int i = 0; i < count; ++i)
        if (SameText(textOf(i), wanted))
            return i;
    return -1;
}

} // namespace

// ---- combo box ------------------------------------------------------------------------

const TClassInfo& TDataComboBox::StaticClass() {
    return DescribeClass<TDataComboBox>([](TClassBuilder<TDataComboBox>& c) {
        c.Prop("ItemIndex", &TCustomComboBox::ItemIndex, &TCustomComboBox::SetItemIndex);
        c.Prop("MapList", &TDataComboBox::MapList, &TDataComboBox::SetMapList);
    });
}
REGISTER_CLASS(TDataComboBox)

TDataComboBox::TDataComboBox(TComponent* owner) : TDBComboBox(owner) {}

void TDataComboBox::SetMapList(bool mapList) {
    mapList_ = mapList;
    // Reshows the field, so switching MapList reinterprets the current value at once.
    if (Field())
        DataChange();
}

std::string TDataComboBox::ItemDisplayText(int index) const {
    const std::string& item = Items()->Strings(index);
    // Without a tab, find returns npos and substr keeps the whole item; Red<tab>R shows as Red.
    return mapList_ ? item.substr(0, item.find(MapSeparator)) : item;
}

std::string TDataComboBox::ItemValue(int index) const {
    const std::string& item = Items()->Strings(index);
    std::size_t separator = item.find(MapSeparator);
    // An item without a tab stands for itself even in map mode; Red<tab>R stores R.
    return mapList_ && separator != std::string::npos ? item.substr(separator + 1) : item;
}

int TDataComboBox::IndexOfValue(const std::string& value) const {
    return FindText(Items()->Count(), value, [this](int i) { return ItemValue(i); });
}

int TDataComboBox::IndexOfDisplayText(const std::string& text) const {
    return FindText(Items()->Count(), text, [this](int i) { return ItemDisplayText(i); });
}

std::string TDataComboBox::DisplayTextOf(const std::string& value) const {
    int index = IndexOfValue(value);
    return index >= 0 ? ItemDisplayText(index) : value;
}

// Turns shown or typed text back into a field value: the value part of the item whose display text
// matches, or else the text unchanged.
std::string TDataComboBox::StoredValueOf(const std::string& text) const {
    if (!mapList_)
        return text;
    int index = IndexOfDisplayText(text);
    return index >= 0 ? ItemValue(index) : text;
}

void TDataComboBox::SetText(const std::string& text) {
    // Lets code assign a whole map item, of which only the display part reaches the edit.
    bool wholeItem = mapList_ && text.find(MapSeparator) != std::string::npos;
    TCustomComboBox::SetText(wholeItem ? text.substr(0, text.find(MapSeparator)) : text);
}

void TDataComboBox::DrawItem(int index, const TRect& rect, TOwnerDrawState state, TCanvas& canvas) {
    bool ownerDrawn = Style() == csOwnerDrawFixed || Style() == csOwnerDrawVariable;
    // The base class draws the item when there is no map, or when an owner-draw style has its own
    // OnDrawItem handler; otherwise only the display part is painted, highlighted when selected.
    if (!mapList_ || (ownerDrawn && OnDrawItem)) {
        TCustomComboBox::DrawItem(index, rect, state, canvas);
        return;
    }
    canvas.Brush()->SetColor(state.Contains(odSelected) ? clHighlight : clWindow);
    canvas.FillRect(rect);
    canvas.TextOut(rect.Left + 2, rect.Top, ItemDisplayText(index));
}

void TDataComboBox::DataChange() {
    TField* field = Field();
    std::string value = field && !field->IsNull() ? field->Text() : std::string();
    // An empty or null field is never looked up, so it selects nothing even when some item's value
    // is empty.
    int index = value.empty() ? -1 : IndexOfValue(value);
    SetItemIndex(index);
    // A value that matches no item still shows as text in the editable styles; a drop-down list is
    // left with no item selected.
    if (index < 0 && Style() != csDropDownList)
        SetText(value);
}

void TDataComboBox::UpdateData() {
    if (TField* field = Field()) {
        std::string value = Value();
        // Checked before SetText, so an over-long value raises EDatabaseError and the field is
        // left as it was.
        CheckFieldCanHold(field, value);
        field->SetText(value);
    }
}

bool TDataComboBox::MayHoldTyped(const std::string& text) const {
    // Typed text is accepted when its own stored value fits, or when it begins the display text of
    // an item whose value fits. With a field of Size 1 and the item Red<tab>R, typing Re passes
    // because R fits, though Re does not. The prefix test is case-sensitive.
    if (FieldCanHold(Field(), StoredValueOf(text)))
        return true;
    for (int i = 0; i < Items()->Count(); ++i) {
        std::string shown = ItemDisplayText(i);
        if (shown.compare(0, text.size(), text) == 0 && FieldCanHold(Field(), ItemValue(i)))
            return true;
    }
    return false;
}

// ---- dialog combo ---------------------------------------------------------------------

const TClassInfo& TDataComboDlg::StaticClass() {
    return DescribeClass<TDataComboDlg>([](TClassBuilder<TDataComboDlg>& c) {
        c.Prop("ShowButton", &TDataComboDlg::ShowButton, &TDataComboDlg::SetShowButton);
        c.Event("OnCustomDlg", &TDataComboDlg::OnCustomDlg);
    });
}
REGISTER_CLASS(TDataComboDlg)

TDataComboDlg::TDataComboDlg(TComponent* owner) : TDBEdit(owner) {}

void TDataComboDlg::SetShowButton(bool show) {
    // Hiding the button also releases it, so a press in progress is not left shown as down.
    showButton_ = show;
    if (!show)
        buttonDown_ = false;
    Invalidate();
}

void TDataComboDlg::SetButtonDown(bool down) {
    // Repaints only when the state actually changes.
    if (buttonDown_ == down)
        return;
    buttonDown_ = down;
    Invalidate();
}

TRect TDataComboDlg::ButtonRect() const {
    if (!showButton_)
        return {};
    // The button takes the right 17 pixels at full height; without the button a default rect is
    // returned.
    return Rect(Width() - 17, 0, Width(), Height());
}

void TDataComboDlg::ButtonClick() {
    // Only a shown button on an enabled control raises OnCustomDlg, for clicks and Alt+Down alike.
    if (showButton_ && Enabled())
        OnCustomDlg(this);
}

void TDataComboDlg::KeyDown(Word& key, TShiftState shift) {
    TDBEdit::KeyDown(key, shift);
    // The base handling runs first; the key is then zeroed so Alt+Down goes no further once it has
    // opened the dialog.
    if (key == VK_DOWN && shift.Contains(ssAlt)) {
        key = 0;
        ButtonClick();
    }
}

void TDataComboDlg::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    if (button == mbLeft && ButtonRect().Contains(TPoint{x, y}) && Enabled()) {
        SetButtonDown(true);
        // Focuses the edit first, when it can take focus and sits on a form, so the dialog opens
        // with this control active; the base MouseDown is skipped for a press on the button.
        if (CanFocus() && GetParentForm(this) && !Focused())
            SetFocus();
        ButtonClick();
        return;
    }
    TDBEdit::MouseDown(button, shift, x, y);
}

void TDataComboDlg::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    // Any left release clears the pressed state, wherever the pointer is.
    if (button == mbLeft)
        SetButtonDown(false);
    TDBEdit::MouseUp(button, shift, x, y);
}

// A control that is disabled or hidden while the button is held gets no release.
void TDataComboDlg::EnabledChanged() {
    TDBEdit::EnabledChanged();
    if (!Enabled())
        SetButtonDown(false);
}

void TDataComboDlg::VisibleChanged() {
    TDBEdit::VisibleChanged();
    if (!Visible())
        SetButtonDown(false);
}
