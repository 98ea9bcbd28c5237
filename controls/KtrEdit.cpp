/*
 * Implements the labelled controls declared in KtrEdit.h and registers their classes.
 * TLabelledControl creates its label at construction and, for button edits, creates its look-up
 * button through CreateButton. Every SetBounds places both again beside the control. SetParent,
 * EnabledChanged and VisibleChanged pass the same state on to them, and Notification forgets
 * whichever one is freed. PublishLabel and PublishButton add the shared properties to each class
 * description, and TKtDBComboBox filters typed characters against its field.
 */
#include "controls/KtrEdit.h"

#include "platform/controls/Keys.h"
#include "platform/datasets/Fields.h"

const TEnumInfo& TypeInfoOf(TLabelPosition) {
    // The names must follow the order of the enum's values.
    static const TEnumInfo info{"TLabelPosition", {"lpAbove", "lpBelow", "lpLeft", "lpRight"}};
    return info;
}

// ---- the label and the button -------------------------------------------------------------

template <class Base> TLabelledControl<Base>::TLabelledControl(TComponent* owner) : Base(owner) {
    label_ = new TLabel(this);
    label_->SetName("EditLabel");
    label_->SetCaption("");
    // Clicking the label, or using its accelerator, moves the focus to this control.
    label_->SetFocusControl(this);
    // Asks to be told when the label is freed, so Notification can clear label_.
    label_->FreeNotification(this);
}

template <class Base> void TLabelledControl<Base>::CreateButton() {
    button_ = new TGSpeedButton(this);
    button_->SetName("F2Button");
    button_->SetFlat(true);
    button_->SetGlyphIndex(8);
    button_->FreeNotification(this);
    button_->OnClick = [this](TObject*) { ButtonClick(); };
    // The button takes whatever parent the edit has now. Later SetParent calls move it along with
    // the edit.
    button_->SetParent(this->Parent());
    PlaceButton();
}

template <class Base> std::string TLabelledControl<Base>::LabelCaption() const {
    return label_ ? label_->Caption() : std::string();
}

template <class Base> void TLabelledControl<Base>::SetLabelCaption(const std::string& caption) {
    if (!label_)
        return;
    label_->SetCaption(caption);
    PlaceLabel();
}

template <class Base> void TLabelledControl<Base>::SetLabelPosition(TLabelPosition position) {
    labelPosition_ = position;
    PlaceLabel();
}

template <class Base> void TLabelledControl<Base>::SetLabelSpacing(int spacing) {
    if (spacing < 0)
        return;
    labelSpacing_ = spacing;
    PlaceLabel();
}

template <class Base> void TLabelledControl<Base>::SetButtonSpacing(int spacing) {
    buttonSpacing_ = spacing;
    PlaceButton();
}

template <class Base> int TLabelledControl<Base>::GlyphIndex() const {
    return button_ ? button_->GlyphIndex() : 0;
}

template <class Base> void TLabelledControl<Base>::SetGlyphIndex(int index) {
    if (button_)
        button_->SetGlyphIndex(index);
}

template <class Base> std::string TLabelledControl<Base>::ButtonHint() const {
    return button_ ? button_->Hint() : std::string();
}

template <class Base> void TLabelledControl<Base>::SetButtonHint(const std::string& hint) {
    if (button_)
        button_->SetHint(hint);
}

template <class Base> void TLabelledControl<Base>::ButtonClick() {
    // An assigned OnDialog replaces the look-up entirely, so SendLookupMessage is not called.
    if (OnDialog) {
        OnDialog(this);
        return;
    }
    SendLookupMessage(this);
}

template <class Base> void TLabelledControl<Base>::PlaceLabel() {
    if (!label_)
        return;
    int left = this->Left();
    int top = this->Top();
    int spacing = labelSpacing_;
    // Used for the left and right sides. For example, with Top 100, Height 21 and a label 13 high,
    // middle is 100 + (21 - 13) / 2 = 104. With lpAbove and spacing 4, the label's top is 100 - 13
    // - 4 = 83.
    int middle = top + (this->Height() - label_->Height()) / 2;
    switch (labelPosition_) {
    case lpAbove:
        top = top - label_->Height() - spacing;
        break;
    case lpBelow:
        top = top + this->Height() + spacing;
        break;
    case lpLeft:
        left = left - label_->Width() - spacing;
        top = middle;
        break;
    case lpRight:
        left = left + this->Width() + spacing;
        top = middle;
        break;
    }
    // Only the label's position changes; it keeps its own width and height.
    label_->SetBounds(left, top, label_->Width(), label_->Height());
}

template <class Base> void TLabelledControl<Base>::PlaceButton() {
    if (!button_)
        return;
    int side = this->Height();
    // For example, with Left 10, Width 121 and spacing 2, the button stands at x 133 as a square
    // of 21 by 21 for an edit 21 high.
    button_->SetBounds(this->Left() + this->Width() + buttonSpacing_, this->Top(), side, side);
}

template <class Base>
void TLabelledControl<Base>::SetBounds(int left, int top, int width, int height) {
    // The control moves first, because PlaceLabel and PlaceButton read its new Left, Top, Width
    // and Height.
    Base::SetBounds(left, top, width, height);
    PlaceLabel();
    PlaceButton();
}

template <class Base> void TLabelledControl<Base>::SetParent(TWinControl* parent) {
    Base::SetParent(parent);
    if (label_)
        label_->SetParent(parent);
    if (button_)
        button_->SetParent(parent);
}

template <class Base> void TLabelledControl<Base>::EnabledChanged() {
    Base::EnabledChanged();
    if (label_)
        label_->SetEnabled(this->Enabled());
    if (button_)
        button_->SetEnabled(this->Enabled());
}

template <class Base> void TLabelledControl<Base>::VisibleChanged() {
    Base::VisibleChanged();
    if (label_)
        label_->SetVisible(this->Visible());
    if (button_)
        button_->SetVisible(this->Visible());
}

template <class Base>
void TLabelledControl<Base>::Notification(TComponent* component, TOperation operation) {
    Base::Notification(component, operation);
    // Clearing the pointers makes every accessor and placement step skip a label or button that
    // has already been freed.
    if (operation != opRemove)
        return;
    if (component == label_)
        label_ = nullptr;
    if (component == button_)
        button_ = nullptr;
}

// Explicit instantiations for the four bases that the classes below use.
template class TLabelledControl<TEdit>;
template class TLabelledControl<TDBEdit>;
template class TLabelledControl<TComboBox>;
template class TLabelledControl<TDataComboBox>;

// ---- the classes ----------------------------------------------------------------------------

namespace {

template <class C> void PublishLabel(TClassBuilder<C>& c) {
    c.Prop("Caption", &C::LabelCaption, &C::SetLabelCaption);
    c.Prop("LabelPosition", &C::LabelPosition, &C::SetLabelPosition);
    c.Prop("LabelSpacing", &C::LabelSpacing, &C::SetLabelSpacing);
}

template <class C> void PublishButton(TClassBuilder<C>& c) {
    c.Prop("ButtonSpacing", &C::ButtonSpacing, &C::SetButtonSpacing);
    c.Prop("GlyphIndex", &C::GlyphIndex, &C::SetGlyphIndex);
    c.Prop("ButtonHint", &C::ButtonHint, &C::SetButtonHint);
    c.Event("OnDialog", &C::OnDialog);
}

} // namespace

const TClassInfo& TKtEdit::StaticClass() {
    return DescribeClass<TKtEdit>([](TClassBuilder<TKtEdit>& c) { PublishLabel(c); });
}
REGISTER_CLASS(TKtEdit)

const TClassInfo& TKtDBEdit::StaticClass() {
    return DescribeClass<TKtDBEdit>([](TClassBuilder<TKtDBEdit>& c) {
        PublishLabel(c);
        c.Prop("DataField", &TDataFieldBinding::DataField, &TDataFieldBinding::SetDataField);
    });
}
REGISTER_CLASS(TKtDBEdit)

const TClassInfo& TKtComboBox::StaticClass() {
    return DescribeClass<TKtComboBox>([](TClassBuilder<TKtComboBox>& c) { PublishLabel(c); });
}
REGISTER_CLASS(TKtComboBox)

const TClassInfo& TKtDBComboBox::StaticClass() {
    return DescribeClass<TKtDBComboBox>([](TClassBuilder<TKtDBComboBox>& c) {
        PublishLabel(c);
        c.Prop("DataField", &TDataFieldBinding::DataField, &TDataFieldBinding::SetDataField);
    });
}
REGISTER_CLASS(TKtDBComboBox)

void TKtDBComboBox::KeyPress(char32_t& key) {
    // The edit part types at its end (see TCustomComboBox).
    bool editable = Style() == csDropDown || Style() == csSimple;
    // Only printable characters are checked, so backspace and other control keys always pass. A
    // key set to 0 is dropped before the base class handles it.
    if (editable && key >= 0x20 && !FieldCanHold(Field(), Text() + CharToUtf8(key)))
        key = 0;
    TLabelledControl<TDataComboBox>::KeyPress(key);
}

const TClassInfo& TKtBtnEdit::StaticClass() {
    return DescribeClass<TKtBtnEdit>([](TClassBuilder<TKtBtnEdit>& c) { PublishButton(c); });
}
REGISTER_CLASS(TKtBtnEdit)

TKtBtnEdit::TKtBtnEdit(TComponent* owner) : TKtEdit(owner) {
    // Only the button edits have a button; the plain edits keep button_ null.
    CreateButton();
}

const TClassInfo& TKtBtnDBEdit::StaticClass() {
    return DescribeClass<TKtBtnDBEdit>([](TClassBuilder<TKtBtnDBEdit>& c) { PublishButton(c); });
}
REGISTER_CLASS(TKtBtnDBEdit)

TKtBtnDBEdit::TKtBtnDBEdit(TComponent* owner) : TKtDBEdit(owner) {
    CreateButton();
}
