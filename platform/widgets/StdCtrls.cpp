/*
 * Implements the standard controls declared in StdCtrls.h: the names of their enums, the
 * properties each class publishes through DescribeClass, and how each reacts to code, clicks and
 * keys. The edits keep the caret and selection as character positions counted in ShownText, and
 * ByteOffset turns them into UTF-8 byte offsets. Typing runs DefaultKeyPress, then Type, CanType,
 * SetSelText and SetText, and TextChanged pulls the selection back inside the new text before
 * firing OnChange. The combo box and list box keep their items in a TStrings whose OnChange,
 * hooked in their constructors, calls ItemsChanged; the list box also keeps one selection flag per
 * item. Check boxes and radio buttons fire Click when their state changes, except while IsLoading.
 */
#include "platform/widgets/StdCtrls.h"

#include "platform/controls/AppDriver.h"
#include "platform/controls/Forms.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>

namespace {

/// Byte offset of character `index` in a UTF-8 text (the length for an index past the end).
std::size_t ByteOffset(const std::string& text, int index) {
    // Each step moves past one lead byte and then past its continuation bytes (10xxxxxx). For
    // "añb" (bytes a, C3, B1, b), index 2 gives 3. A negative index gives 0.
    std::size_t offset = 0;
    for (int i = 0; i < index && offset < text.size(); ++i) {
        ++offset;
        while (offset < text.size() && (static_cast<unsigned char>(text[offset]) & 0xC0) == 0x80)
            ++offset;
    }
    return offset;
}

// Counts only the bytes that are not continuation bytes, so "añb" (4 bytes) counts 3.
int CharCount(const std::string& text) {
    int count = 0;
    for (char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++count;
    return count;
}

/// The standard look of a list item: its background and text.
void DrawPlainItem(const std::string& text, const TRect& rect, TOwnerDrawState state,
                   TCanvas& canvas) {
    // The selected item gets the highlight colour and the others the window colour; the text
    // starts 2 pixels in from the left edge.
    canvas.Brush()->SetColor(state.Contains(odSelected) ? clHighlight : clWindow);
    canvas.FillRect(rect);
    canvas.TextOut(rect.Left + 2, rect.Top, text);
}

} // namespace

// Each TypeInfoOf returns a function-local static whose names follow the enum's declaration order
// in StdCtrls.h; when an enumerator is added, add its name here in the same place.
const TEnumInfo& TypeInfoOf(TTextLayout) {
    static const TEnumInfo info{"TTextLayout", {"tlTop", "tlCenter", "tlBottom"}};
    return info;
}

const TEnumInfo& TypeInfoOf(TEditCharCase) {
    static const TEnumInfo info{"TEditCharCase", {"ecNormal", "ecUpperCase", "ecLowerCase"}};
    return info;
}

const TEnumInfo& TypeInfoOf(TScrollStyle) {
    static const TEnumInfo info{"TScrollStyle", {"ssNone", "ssHorizontal", "ssVertical", "ssBoth"}};
    return info;
}

const TEnumInfo& TypeInfoOf(TComboBoxStyle) {
    static const TEnumInfo info{
        "TComboBoxStyle",
        {"csDropDown", "csSimple", "csDropDownList", "csOwnerDrawFixed", "csOwnerDrawVariable"}};
    return info;
}

const TEnumInfo& TypeInfoOf(TListBoxStyle) {
    static const TEnumInfo info{"TListBoxStyle",
                                {"lbStandard", "lbOwnerDrawFixed", "lbOwnerDrawVariable"}};
    return info;
}

const TEnumInfo& TypeInfoOf(TCheckBoxState) {
    static const TEnumInfo info{"TCheckBoxState", {"cbUnchecked", "cbChecked", "cbGrayed"}};
    return info;
}

const TEnumInfo& TypeInfoOf(TOwnerDrawStateFlag) {
    static const TEnumInfo info{"TOwnerDrawStateFlag",
                                {"odSelected", "odGrayed", "odDisabled", "odChecked", "odFocused",
                                 "odDefault", "odComboBoxEdit"}};
    return info;
}

// ---- label ---------------------------------------------------------------------------

const TClassInfo& TLabel::StaticClass() {
    // Caption is bound to TControl's accessors; FocusControl is registered with c.Object rather
    // than c.Prop.
    return DescribeClass<TLabel>([](TClassBuilder<TLabel>& c) {
        PublishVisual(c);
        PublishFont(c);
        PublishColor(c);
        c.Prop("Alignment", &TLabel::Alignment, &TLabel::SetAlignment);
        c.Prop("AutoSize", &TLabel::AutoSize, &TLabel::SetAutoSize);
        c.Prop("Caption", &TControl::Caption, &TControl::SetCaption);
        c.Object("FocusControl", &TLabel::FocusControl, &TLabel::SetFocusControl);
        c.Prop("Layout", &TLabel::Layout, &TLabel::SetLayout);
        c.Prop("ShowAccelChar", &TLabel::ShowAccelChar, &TLabel::SetShowAccelChar);
        c.Prop("Transparent", &TLabel::Transparent, &TLabel::SetTransparent);
        c.Prop("WordWrap", &TLabel::WordWrap, &TLabel::SetWordWrap);
    });
}
REGISTER_CLASS(TLabel)

TLabel::TLabel(TComponent* owner) : TGraphicControl(owner) {
    SetBounds(0, 0, 65, 13);
    SetParentColor(true);
}

void TLabel::SetAutoSize(bool autoSize) {
    autoSize_ = autoSize;
    AdjustBounds();
}

void TLabel::SetFocusControl(TWinControl* control) {
    // Registering for free notification lets Notification below clear focusControl_ when that
    // control is removed.
    focusControl_ = control;
    if (control)
        control->FreeNotification(this);
}

void TLabel::SetShowAccelChar(bool show) {
    showAccelChar_ = show;
    AdjustBounds();
}

void TLabel::SetWordWrap(bool wordWrap) {
    wordWrap_ = wordWrap;
    AdjustBounds();
}

std::string TLabel::DisplayText() const {
    // With ShowAccelChar off the caption is shown as it is. Otherwise an '&' followed by another
    // character is dropped, so "&File && Exit&" shows "File & Exit&"; a lone trailing '&' stays.
    if (!showAccelChar_)
        return Caption();
    std::string text;
    const std::string& caption = Caption();
    for (std::size_t i = 0; i < caption.size(); ++i) {
        if (caption[i] == '&' && i + 1 < caption.size())
            ++i; // "&x" shows x, "&&" shows one '&'
        text += caption[i];
    }
    return text;
}

void TLabel::AdjustBounds() {
    // No resizing without AutoSize, with WordWrap, or while loading; Loaded calls this again once
    // loading ends. An empty caption measures 0 high, so the height of "0" keeps the label one
    // line tall.
    if (!autoSize_ || wordWrap_ || IsLoading())
        return;
    TSize size = MeasureText(*Font(), DisplayText());
    int height = size.cy > 0 ? size.cy : MeasureText(*Font(), "0").cy;
    SetBounds(Left(), Top(), size.cx, height);
}

void TLabel::FontChanged() {
    // A new font changes the text's measured size, so the bounds follow it.
    TGraphicControl::FontChanged();
    AdjustBounds();
}

void TLabel::Loaded() {
    TGraphicControl::Loaded();
    AdjustBounds();
}

void TLabel::Notification(TComponent* component, TOperation operation) {
    TGraphicControl::Notification(component, operation);
    if (operation == opRemove && component == focusControl_)
        focusControl_ = nullptr;
}

void TLabel::Paint() {
    TCanvas* canvas = Canvas();
    // A transparent label skips the background. The brush is cleared so TextOut leaves the
    // background behind the letters, then set back to solid for later painting on this canvas.
    if (!transparent_) {
        canvas->Brush()->SetColor(Color());
        canvas->FillRect(ClientRect());
    }
    canvas->Brush()->SetStyle(bsClear);
    canvas->TextOut(0, 0, DisplayText());
    canvas->Brush()->SetStyle(bsSolid);
}

// ---- edits ---------------------------------------------------------------------------

const TClassInfo& TCustomEdit::StaticClass() {
    // The abstract bases publish nothing; TEdit and TMemo publish the edit properties.
    return DescribeClass<TCustomEdit>([](TClassBuilder<TCustomEdit>&) {});
}

TCustomEdit::TCustomEdit(TComponent* owner) : TWinControl(owner) {
    SetBounds(0, 0, 121, 21);
    SetColor(clWindow);
    SetTabStop(true);
}

void TCustomEdit::SetCharCase(TEditCharCase charCase) {
    // Choosing a case rewrites the current text at once; going back to ecNormal leaves the text as
    // it is.
    charCase_ = charCase;
    if (charCase_ != ecNormal)
        SetText(Cased(Text()));
}

std::string TCustomEdit::Cased(const std::string& text) const {
    switch (charCase_) {
    case ecUpperCase:
        return UpperCase(text);
    case ecLowerCase:
        return LowerCase(text);
    default:
        return text;
    }
}

void TCustomEdit::TextChanged() {
    // For example, if the text shrinks to 4 characters while selStart_ is 6 and selLength_ is 3,
    // the selection becomes 4 and 0 before OnChange fires.
    int length = CharCount(ShownText());
    selStart_ = std::min(selStart_, length);
    selLength_ = std::min(selLength_, length - selStart_);
    Change();
}

void TCustomEdit::SetSelStart(int start) {
    // Moving the caret always drops the selection; the start is clamped to 0 through the text
    // length.
    selStart_ = std::clamp(start, 0, CharCount(ShownText()));
    selLength_ = 0;
}

void TCustomEdit::SetSelLength(int length) {
    // The length is clamped so the selection ends at the text's end at the latest; the start does
    // not move.
    selLength_ = std::clamp(length, 0, CharCount(ShownText()) - selStart_);
}

std::string TCustomEdit::SelText() const {
    std::string text = ShownText();
    std::size_t from = ByteOffset(text, selStart_);
    std::size_t to = ByteOffset(text, selStart_ + selLength_);
    return text.substr(from, to - from);
}

void TCustomEdit::SetSelText(const std::string& inserted) {
    // The caret is worked out from selStart_ before SetText, so it does not depend on what SetText
    // does to the selection. For "abcdef" with selStart_ 2, selLength_ 2 and "XYZ" inserted, the
    // text becomes "abXYZef" and the caret 5.
    std::string text = Text();
    std::size_t from = ByteOffset(text, selStart_);
    std::size_t to = ByteOffset(text, selStart_ + selLength_);
    int caret = selStart_ + CharCount(inserted);
    text.replace(from, to - from, inserted);
    SetText(text);
    selStart_ = std::min(caret, CharCount(ShownText()));
    selLength_ = 0;
}

void TCustomEdit::SelectAll() {
    selStart_ = 0;
    selLength_ = CharCount(ShownText());
}

void TCustomEdit::DoEnter() {
    // The selection is in place before TWinControl::DoEnter runs.
    if (autoSelect_)
        SelectAll();
    TWinControl::DoEnter();
}

bool TCustomEdit::CanType(const std::string& text) const {
    // Counts the length after the selection is replaced. With MaxLength 5, text "abcd" and one
    // character selected, typing "xy" gives 4 - 1 + 2 = 5 and is allowed. A MaxLength of 0 or less
    // means no limit.
    if (readOnly_)
        return false;
    int length = CharCount(ShownText()) - selLength_ + CharCount(text);
    return maxLength_ <= 0 || length <= maxLength_;
}

void TCustomEdit::Type(const std::string& text) {
    // A read-only edit refuses silently; only a refusal for the length beeps.
    if (!CanType(text)) {
        // A character refused for the length tells the person with a beep.
        if (!readOnly_)
            Application->Driver().Beep();
        return;
    }
    SetSelText(Cased(text));
    modified_ = true;
}

void TCustomEdit::DefaultKeyPress(char32_t key) {
    if (readOnly_)
        return;
    // Backspace with no selection first selects the character before the caret and then deletes
    // it; at position 0 nothing happens. It does not go through CanType, since deleting never
    // lengthens the text.
    if (key == '\b') {
        if (selLength_ == 0 && selStart_ > 0) {
            --selStart_;
            selLength_ = 1;
        }
        if (selLength_ > 0) {
            SetSelText("");
            modified_ = true;
        }
        return;
    }
    // Other control characters are dropped here; TMemo handles Enter and Tab before calling this.
    if (key < 0x20)
        return;
    Type(CharToUtf8(key));
}

void TCustomEdit::DefaultKeyDown(Word key, TShiftState shift) {
    // Shift is not consulted, so arrow keys never extend a selection. With a selection from 2 to
    // 5, Right moves the caret to 5 and Left to 1. Without one, each moves by a character.
    int length = CharCount(ShownText());
    switch (key) {
    case VK_LEFT:
        SetSelStart(selStart_ - 1);
        break;
    case VK_RIGHT:
        SetSelStart(selStart_ + selLength_ + (selLength_ ? 0 : 1));
        break;
    case VK_HOME:
        SetSelStart(0);
        break;
    case VK_END:
        SetSelStart(length);
        break;
    case VK_DELETE:
        if (readOnly_)
            break;
        // Delete with no selection takes the next character; at the end of the text min(1, 0)
        // leaves nothing to delete.
        if (selLength_ == 0)
            selLength_ = std::min(1, length - selStart_);
        if (selLength_ > 0) {
            SetSelText("");
            modified_ = true;
        }
        break;
    default:
        break;
    }
}

const TClassInfo& TEdit::StaticClass() {
    // Text is published through TControl's virtual accessors, so a subclass's Text and SetText
    // overrides are used.
    return DescribeClass<TEdit>([](TClassBuilder<TEdit>& c) {
        PublishVisual(c);
        PublishFont(c);
        PublishColor(c);
        PublishFocus(c);
        c.Prop("AutoSelect", &TCustomEdit::AutoSelect, &TCustomEdit::SetAutoSelect);
        c.Prop("BorderStyle", &TCustomEdit::BorderStyle, &TCustomEdit::SetBorderStyle);
        c.Prop("CharCase", &TCustomEdit::CharCase, &TCustomEdit::SetCharCase);
        c.Prop("ImeName", &TCustomEdit::ImeName, &TCustomEdit::SetImeName);
        c.Prop("MaxLength", &TCustomEdit::MaxLength, &TCustomEdit::SetMaxLength);
        c.Prop("ReadOnly", &TCustomEdit::ReadOnly, &TCustomEdit::SetReadOnly);
        c.Prop("Text", &TControl::Text, &TControl::SetText);
        c.Event("OnChange", &TCustomEdit::OnChange);
    });
}
REGISTER_CLASS(TEdit)

const TClassInfo& TMemo::StaticClass() {
    // A memo publishes Lines instead of Text; it has no AutoSelect or CharCase property.
    return DescribeClass<TMemo>([](TClassBuilder<TMemo>& c) {
        PublishVisual(c);
        PublishFont(c);
        PublishColor(c);
        PublishFocus(c);
        c.Prop("Alignment", &TMemo::Alignment, &TMemo::SetAlignment);
        c.Prop("BorderStyle", &TCustomEdit::BorderStyle, &TCustomEdit::SetBorderStyle);
        c.Prop("ImeName", &TCustomEdit::ImeName, &TCustomEdit::SetImeName);
        c.Object("Lines", &TMemo::Lines, &TMemo::SetLines);
        c.Prop("MaxLength", &TCustomEdit::MaxLength, &TCustomEdit::SetMaxLength);
        c.Prop("ReadOnly", &TCustomEdit::ReadOnly, &TCustomEdit::SetReadOnly);
        c.Prop("ScrollBars", &TMemo::ScrollBars, &TMemo::SetScrollBars);
        c.Prop("WantReturns", &TMemo::WantReturns, &TMemo::SetWantReturns);
        c.Prop("WantTabs", &TMemo::WantTabs, &TMemo::SetWantTabs);
        c.Prop("WordWrap", &TMemo::WordWrap, &TMemo::SetWordWrap);
        c.Event("OnChange", &TCustomEdit::OnChange);
    });
}
REGISTER_CLASS(TMemo)

TMemo::TMemo(TComponent* owner) : TCustomEdit(owner) {
    // Entering a memo does not select everything. The lines notify TextChanged, so edits made
    // through Lines also clamp the selection and fire OnChange.
    SetBounds(0, 0, 185, 89);
    SetAutoSelect(false);
    lines_->OnChange = [this](TObject*) { TextChanged(); };
}

std::string TMemo::Text() const {
    // The lines are joined with CR LF and no break after the last one: lines "a" and "b" give
    // "a\r\nb"; lines "a" and "" give "a\r\n".
    std::string text;
    for (int i = 0; i < lines_->Count(); ++i)
        text += (i ? "\r\n" : "") + lines_->Strings(i);
    return text;
}

void TMemo::SetText(const std::string& text) {
    // Setting the text a memo already has returns before Lines is touched.
    if (text == Text())
        return;
    // A text ending in a line break has an empty last line: the caret's line after Enter.
    bool endsWithBreak = !text.empty() && (text.back() == '\n' || text.back() == '\r');
    lines_->BeginUpdate();
    lines_->SetText(text);
    if (endsWithBreak)
        lines_->Add("");
    lines_->EndUpdate();
}

bool TMemo::WantsKey(Word key, TShiftState) const {
    // Enter is claimed only with WantReturns and Tab only with WantTabs; any other key gives
    // false.
    return (key == VK_RETURN && wantReturns_) || (key == VK_TAB && wantTabs_);
}

void TMemo::DefaultKeyPress(char32_t key) {
    // Enter puts in CR LF, which counts as two characters against MaxLength in CanType. A refused
    // or unwanted Enter or Tab is dropped without a beep.
    if (key == '\r') {
        if (wantReturns_ && CanType("\r\n"))
            SetSelText("\r\n");
        return;
    }
    if (key == '\t') {
        if (wantTabs_ && CanType("\t"))
            SetSelText("\t");
        return;
    }
    TCustomEdit::DefaultKeyPress(key);
}

// ---- combo box -----------------------------------------------------------------------

const TClassInfo& TCustomComboBox::StaticClass() {
    return DescribeClass<TCustomComboBox>([](TClassBuilder<TCustomComboBox>&) {});
}

TCustomComboBox::TCustomComboBox(TComponent* owner) : TWinControl(owner) {
    // The items notify ItemsChanged whenever the list changes.
    SetBounds(0, 0, 145, 21);
    SetColor(clWindow);
    SetTabStop(true);
    items_->OnChange = [this](TObject*) { ItemsChanged(); };
}

void TCustomComboBox::ItemsChanged() {
    // An index past the new end becomes -1; the shown text stays as it was.
    if (itemIndex_ >= items_->Count())
        itemIndex_ = -1;
    Invalidate();
}

void TCustomComboBox::SetItemIndex(int index) {
    // Any index outside -1 through Count - 1 is treated as -1. A valid index copies its item's
    // text. With -1, only a combo box without an edit part clears its text; an editable one keeps
    // what was typed.
    if (index < -1 || index >= items_->Count())
        index = -1;
    itemIndex_ = index;
    if (index >= 0)
        SetText(items_->Strings(index));
    else if (!Editable())
        SetText("");
}

void TCustomComboBox::SetStyle(TComboBoxStyle style) {
    // Switching to a style without an edit part selects the item equal to the current text; a
    // result of -1 clears the text.
    style_ = style;
    if (!Editable())
        SetItemIndex(items_->IndexOf(Text()));
}

void TCustomComboBox::UserSelect(int index) {
    // The text and index are set first, so OnClick and then OnChange see the new item.
    SetItemIndex(index);
    Click();
    Change();
}

void TCustomComboBox::DrawItem(int index, const TRect& rect, TOwnerDrawState state,
                               TCanvas& canvas) {
    // OnDrawItem receives no canvas, so its handler draws through Canvas(), the canvas_ that
    // PaintWith sets up around the caller's canvas. Styles that are not owner-drawn, or an
    // owner-drawn style with no handler, get the plain look.
    canvas_.PaintWith(canvas, [&] {
        if (OnDrawItem && (style_ == csOwnerDrawFixed || style_ == csOwnerDrawVariable))
            OnDrawItem(this, index, rect, state);
        else
            DrawPlainItem(items_->Strings(index), rect, state, canvas);
    });
}

void TCustomComboBox::DefaultKeyPress(char32_t key) {
    if (!Editable()) {
        SelectItemStartingWith(key);
        return;
    }
    // In the edit part typed characters are appended at the end and backspace removes the last
    // character; the caret is not used. With MaxLength 3 and "abc", a fourth character is dropped.
    std::string text = Text();
    if (key == '\b') {
        text = WithoutLastChar(text);
    } else if (key >= 0x20) {
        if (maxLength_ > 0 && CharCount(text) >= maxLength_)
            return;
        text += CharToUtf8(key);
    } else {
        return;
    }
    // itemIndex_ is set directly because SetItemIndex would rewrite the text; typed text no longer
    // matches an item.
    itemIndex_ = -1;
    SetText(text);
    Change();
}

// A list without an edit part takes no text: a typed character picks the next item that
// starts with it, after the selected one and round again, as a person expects of a list.
void TCustomComboBox::SelectItemStartingWith(char32_t key) {
    // The search starts after the selected item and wraps round, with the selected item itself
    // checked last, so repeated presses cycle through the matches. With "Apple", "Avocado",
    // "Banana" and item 0 selected, 'a' picks 1, then 0 again. With no selection it starts at item
    // 0. When only the selected item matches, nothing fires.
    const int count = items_->Count();
    if (key < 0x20 || count == 0)
        return;
    const std::string typed = UpperCase(CharToUtf8(key));
    for (int step = 1; step <= count; ++step) {
        const int index = (itemIndex_ + step) % count;
        if (UpperCase(items_->Strings(index)).compare(0, typed.size(), typed) == 0) {
            if (index != itemIndex_)
                UserSelect(index);
            return;
        }
    }
}

void TCustomComboBox::DefaultKeyDown(Word key, TShiftState shift) {
    // The arrow keys never wrap: with no selection Down picks item 0, and Up does nothing at item
    // 0 or with no selection.
    if (key == VK_DOWN && itemIndex_ + 1 < items_->Count())
        UserSelect(itemIndex_ + 1);
    else if (key == VK_UP && itemIndex_ > 0)
        UserSelect(itemIndex_ - 1);
}

const TClassInfo& TComboBox::StaticClass() {
    return DescribeClass<TComboBox>([](TClassBuilder<TComboBox>& c) {
        PublishVisual(c);
        PublishFont(c);
        PublishColor(c);
        PublishFocus(c);
        c.Prop("DropDownCount", &TCustomComboBox::DropDownCount,
               &TCustomComboBox::SetDropDownCount);
        c.Prop("ImeName", &TCustomComboBox::ImeName, &TCustomComboBox::SetImeName);
        c.Prop("ItemHeight", &TCustomComboBox::ItemHeight, &TCustomComboBox::SetItemHeight);
        c.Prop("ItemIndex", &TCustomComboBox::ItemIndex, &TCustomComboBox::SetItemIndex);
        c.Object("Items", &TCustomComboBox::Items, &TCustomComboBox::SetItems);
        c.Prop("MaxLength", &TCustomComboBox::MaxLength, &TCustomComboBox::SetMaxLength);
        c.Prop("Sorted", &TCustomComboBox::Sorted, &TCustomComboBox::SetSorted);
        c.Prop("Style", &TCustomComboBox::Style, &TCustomComboBox::SetStyle);
        c.Prop("Text", &TControl::Text, &TControl::SetText);
        c.Event("OnChange", &TCustomComboBox::OnChange);
        c.Event("OnDrawItem", &TCustomComboBox::OnDrawItem);
        c.Event("OnDropDown", &TCustomComboBox::OnDropDown);
        c.Event("OnMeasureItem", &TCustomComboBox::OnMeasureItem);
    });
}
REGISTER_CLASS(TComboBox)

// ---- list box ------------------------------------------------------------------------

const TClassInfo& TCustomListBox::StaticClass() {
    return DescribeClass<TCustomListBox>([](TClassBuilder<TCustomListBox>&) {});
}

TCustomListBox::TCustomListBox(TComponent* owner) : TWinControl(owner) {
    SetBounds(0, 0, 121, 97);
    SetColor(clWindow);
    SetTabStop(true);
    items_->OnChange = [this](TObject*) { ItemsChanged(); };
}

void TCustomListBox::ItemsChanged() {
    // New flags start false. The flags stay with positions, not with items, so an item inserted in
    // the middle shifts which item a flag belongs to.
    selected_.resize(items_->Count(), false);
    if (itemIndex_ >= items_->Count())
        itemIndex_ = -1;
    Invalidate();
}

void TCustomListBox::SetItemIndex(int index) {
    // In single-select mode the flags always mirror the index: all cleared, then the index's flag
    // set. With MultiSelect only the focus moves. selected_ has one flag per item because
    // ItemsChanged resizes it.
    if (index < -1 || index >= items_->Count())
        index = -1;
    itemIndex_ = index;
    if (!multiSelect_) {
        std::fill(selected_.begin(), selected_.end(), false);
        if (index >= 0)
            selected_[index] = true;
    }
    Invalidate();
}

bool TCustomListBox::Selected(int index) const {
    if (index < 0 || index >= items_->Count())
        throw EStringListError("List index out of bounds (" + std::to_string(index) + ")");
    return selected_[index];
}

void TCustomListBox::SetSelected(int index, bool selected) {
    // In single-select mode this goes through SetItemIndex: selecting makes the item current;
    // unselecting the current item leaves none; unselecting any other item changes nothing.
    if (index < 0 || index >= items_->Count())
        throw EStringListError("List index out of bounds (" + std::to_string(index) + ")");
    if (!multiSelect_) {
        SetItemIndex(selected ? index : (itemIndex_ == index ? -1 : itemIndex_));
        return;
    }
    selected_[index] = selected;
    Invalidate();
}

int TCustomListBox::SelCount() const {
    // -1 means single-select mode, not an empty selection.
    if (!multiSelect_)
        return -1;
    return static_cast<int>(std::count(selected_.begin(), selected_.end(), true));
}

int TCustomListBox::ItemAtPos(TPoint point) const {
    // The row under the point is added to TopIndex: with TopIndex 3, ItemHeight 16 and Y 40, the
    // item is 3 + 2 = 5. X is not checked.
    if (point.Y < 0 || itemHeight_ <= 0)
        return -1;
    int index = topIndex_ + point.Y / itemHeight_;
    return index < items_->Count() ? index : -1;
}

TRect TCustomListBox::ItemRect(int index) const {
    // The rectangle's top is relative to TopIndex: index 5 with TopIndex 3 and height 16 starts at
    // Y 32. Items above TopIndex get a negative top.
    return Bounds(0, (index - topIndex_) * itemHeight_, Width(), itemHeight_);
}

void TCustomListBox::UserSelect(int index, TShiftState shift) {
    if (index < 0 || index >= items_->Count())
        return;
    // Ctrl in multi-select mode toggles only this item's flag and moves the focus. Otherwise every
    // flag is cleared and only this item is selected; its flag is set after SetItemIndex because
    // in multi-select mode SetItemIndex leaves the flags alone.
    if (multiSelect_ && shift.Contains(ssCtrl)) {
        itemIndex_ = index;
        selected_[index] = !selected_[index];
    } else {
        std::fill(selected_.begin(), selected_.end(), false);
        SetItemIndex(index);
        selected_[index] = true;
    }
    Click();
}

void TCustomListBox::DrawItem(int index, const TRect& rect, TOwnerDrawState state,
                              TCanvas& canvas) {
    // Every style except lbStandard counts as owner-drawn, provided OnDrawItem has a handler.
    canvas_.PaintWith(canvas, [&] {
        if (OnDrawItem && style_ != lbStandard)
            OnDrawItem(this, index, rect, state);
        else
            DrawPlainItem(items_->Strings(index), rect, state, canvas);
    });
}

void TCustomListBox::DefaultKeyDown(Word key, TShiftState shift) {
    // The default shift is passed, so in multi-select mode an arrow key collapses the selection to
    // one item.
    if (key == VK_DOWN && itemIndex_ + 1 < items_->Count())
        UserSelect(itemIndex_ + 1);
    else if (key == VK_UP && itemIndex_ > 0)
        UserSelect(itemIndex_ - 1);
}

const TClassInfo& TListBox::StaticClass() {
    return DescribeClass<TListBox>([](TClassBuilder<TListBox>& c) {
        PublishVisual(c);
        PublishFont(c);
        PublishColor(c);
        PublishFocus(c);
        c.Prop("ExtendedSelect", &TCustomListBox::ExtendedSelect,
               &TCustomListBox::SetExtendedSelect);
        c.Prop("ImeName", &TCustomListBox::ImeName, &TCustomListBox::SetImeName);
        c.Prop("ItemHeight", &TCustomListBox::ItemHeight, &TCustomListBox::SetItemHeight);
        c.Object("Items", &TCustomListBox::Items, &TCustomListBox::SetItems);
        c.Prop("MultiSelect", &TCustomListBox::MultiSelect, &TCustomListBox::SetMultiSelect);
        c.Prop("Sorted", &TCustomListBox::Sorted, &TCustomListBox::SetSorted);
        c.Prop("Style", &TCustomListBox::Style, &TCustomListBox::SetStyle);
        c.Event("OnDrawItem", &TCustomListBox::OnDrawItem);
        c.Event("OnMeasureItem", &TCustomListBox::OnMeasureItem);
    });
}
REGISTER_CLASS(TListBox)

// ---- buttons -------------------------------------------------------------------------

const TClassInfo& TButtonControl::StaticClass() {
    return DescribeClass<TButtonControl>([](TClassBuilder<TButtonControl>&) {});
}

TButtonControl::TButtonControl(TComponent* owner) : TWinControl(owner) {
    // Every button control takes the focus by Tab; TRadioButton turns this off again until it is
    // checked.
    SetTabStop(true);
}

const TClassInfo& TButton::StaticClass() {
    return DescribeClass<TButton>([](TClassBuilder<TButton>& c) {
        PublishVisual(c);
        PublishFont(c);
        PublishFocus(c);
        c.Prop("Cancel", &TButton::Cancel, &TButton::SetCancel);
        c.Prop("Caption", &TControl::Caption, &TControl::SetCaption);
        c.Prop("Default", &TButton::Default, &TButton::SetDefault);
        c.Prop("ModalResult", &TButton::ModalResult, &TButton::SetModalResult, ModalResultType());
    });
}
REGISTER_CLASS(TButton)

TButton::TButton(TComponent* owner) : TButtonControl(owner) {
    SetBounds(0, 0, 75, 25);
}

void TButton::Click() {
    // The form's ModalResult is set before the base Click, so an OnClick handler sees it and can
    // still change it. A button without a parent form only clicks.
    if (TCustomForm* form = GetParentForm(this))
        form->SetModalResult(modalResult_);
    TButtonControl::Click();
}

bool TButton::HandleDialogKey(Word key) {
    // When the focused control is a button, Enter belongs to that button alone; otherwise it goes
    // to the Default button. For example, with OK as the default button and the focus on Cancel,
    // Enter clicks Cancel. Esc always goes to a Cancel button. A button that cannot take the focus
    // refuses both keys.
    TCustomForm* form = GetParentForm(this);
    auto* focusedButton = form ? dynamic_cast<TButton*>(form->ActiveControl()) : nullptr;
    bool active = focusedButton ? focusedButton == this : default_;
    bool takes = (key == VK_RETURN && active) || (key == VK_ESCAPE && cancel_);
    if (!takes || !CanFocus())
        return false;
    Click();
    return true;
}

void TButton::DefaultKeyPress(char32_t key) {
    if (key == ' ')
        Click();
}

const TClassInfo& TCheckBox::StaticClass() {
    return DescribeClass<TCheckBox>([](TClassBuilder<TCheckBox>& c) {
        PublishVisual(c);
        PublishFont(c);
        PublishColor(c);
        PublishFocus(c);
        c.Prop("Alignment", &TCheckBox::Alignment, &TCheckBox::SetAlignment);
        c.Prop("AllowGrayed", &TCheckBox::AllowGrayed, &TCheckBox::SetAllowGrayed);
        c.Prop("Caption", &TControl::Caption, &TControl::SetCaption);
        c.Prop("Checked", &TCheckBox::Checked, &TCheckBox::SetChecked);
        c.Prop("State", &TCheckBox::State, &TCheckBox::SetState);
    });
}
REGISTER_CLASS(TCheckBox)

TCheckBox::TCheckBox(TComponent* owner) : TButtonControl(owner) {
    SetBounds(0, 0, 97, 17);
}

void TCheckBox::SetState(TCheckBoxState state) {
    // Setting the same state does nothing. Any change, from code or from a person, repaints and
    // fires OnClick, except while loading.
    if (state == state_)
        return;
    state_ = state;
    Invalidate();
    if (!IsLoading())
        Click();
}

void TCheckBox::Toggle() {
    // With AllowGrayed the cycle runs unchecked, grayed, checked, unchecked; without it, only
    // unchecked and checked alternate.
    switch (state_) {
    case cbUnchecked:
        SetState(allowGrayed_ ? cbGrayed : cbChecked);
        break;
    case cbChecked:
        SetState(cbUnchecked);
        break;
    case cbGrayed:
        SetState(cbChecked);
        break;
    }
}

void TCheckBox::DefaultKeyPress(char32_t key) {
    if (key == ' ')
        Toggle();
}

const TClassInfo& TRadioButton::StaticClass() {
    return DescribeClass<TRadioButton>([](TClassBuilder<TRadioButton>& c) {
        PublishVisual(c);
        PublishFont(c);
        PublishColor(c);
        PublishFocus(c);
        c.Prop("Alignment", &TRadioButton::Alignment, &TRadioButton::SetAlignment);
        c.Prop("Caption", &TControl::Caption, &TControl::SetCaption);
        c.Prop("Checked", &TRadioButton::Checked, &TRadioButton::SetChecked);
    });
}
REGISTER_CLASS(TRadioButton)

TRadioButton::TRadioButton(TComponent* owner) : TButtonControl(owner) {
    // A radio button takes the focus by Tab only while checked; SetChecked keeps TabStop equal to
    // Checked.
    SetBounds(0, 0, 113, 17);
    SetTabStop(false);
}

void TRadioButton::SetChecked(bool checked) {
    if (checked == checked_)
        return;
    checked_ = checked;
    SetTabStop(checked);
    Invalidate();
    // Unchecking stops here, so it neither touches the siblings nor fires OnClick.
    if (!checked)
        return;
    // Every other radio button with the same parent is unchecked; those calls stop at the early
    // return above, so they do not loop. A button without a parent has no siblings to clear.
    if (TWinControl* parent = Parent())
        for (int i = 0; i < parent->ControlCount(); ++i) {
            auto* sibling = dynamic_cast<TRadioButton*>(parent->Controls(i));
            if (sibling && sibling != this)
                sibling->SetChecked(false);
        }
    // OnClick fires after the siblings are cleared, so its handler sees a group with only this
    // button checked.
    if (!IsLoading())
        Click();
}

const TClassInfo& TGroupBox::StaticClass() {
    return DescribeClass<TGroupBox>([](TClassBuilder<TGroupBox>& c) {
        PublishVisual(c);
        PublishFont(c);
        PublishColor(c);
        PublishFocus(c);
        c.Prop("Caption", &TControl::Caption, &TControl::SetCaption);
    });
}
REGISTER_CLASS(TGroupBox)

TGroupBox::TGroupBox(TComponent* owner) : TCustomControl(owner) {
    SetBounds(0, 0, 185, 105);
}
