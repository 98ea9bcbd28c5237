/*
 * Keeps the glyph check box and its bound field in step. DataChange asks FieldState for the
 * field's state and shows it. UpdateData writes the box back: null, a Boolean, or a text taken
 * from the list that matches the state. Toggle flips the box only after the dataset has entered
 * edit, and then marks the link modified. DoExit commits the pending input before the base exit
 * runs.
 */
#include "controls/FDbChkBox.h"

#include "platform/controls/Forms.h"
#include "platform/controls/Keys.h"
#include "platform/datasets/Fields.h"

const TClassInfo& TFDbCheckBox::StaticClass() {
    return DescribeClass<TFDbCheckBox>([](TClassBuilder<TFDbCheckBox>& c) {
        PublishDataBinding(c);
        c.Prop("ReadOnly", &TFDbCheckBox::ReadOnly, &TFDbCheckBox::SetReadOnly);
        c.Prop("ValueChecked", &TFDbCheckBox::ValueChecked, &TFDbCheckBox::SetValueChecked);
        c.Prop("ValueUnchecked", &TFDbCheckBox::ValueUnchecked, &TFDbCheckBox::SetValueUnchecked);
        c.Prop("AutoCaption", &TFDbCheckBox::AutoCaption, &TFDbCheckBox::SetAutoCaption);
    });
}
REGISTER_CLASS(TFDbCheckBox)

TFDbCheckBox::TFDbCheckBox(TComponent* owner) : TBitCheckBox(owner), TDataFieldBinding(this) {}

// Reading the field again makes the shown state follow the new list at once.
void TFDbCheckBox::SetValueChecked(const std::string& values) {
    valueChecked_ = values;
    DataChange();
}

void TFDbCheckBox::SetValueUnchecked(const std::string& values) {
    valueUnchecked_ = values;
    DataChange();
}

void TFDbCheckBox::SetAutoCaption(bool autoCaption) {
    autoCaption_ = autoCaption;
    if (autoCaption_ && Field())
        SetCaption(Field()->DisplayLabel());
}

// The order of checks matters. Null comes before the type test. The checked list is tested before
// the unchecked list, so a text found in both lists shows checked.
TCheckBoxState TFDbCheckBox::FieldState() const {
    TField* field = Field();
    if (!field || field->IsNull())
        return cbUnchecked;
    if (field->DataType() == ftBoolean)
        return field->AsBoolean() ? cbChecked : cbUnchecked;
    std::string text = field->Text();
    if (IsListedValue(valueChecked_, text))
        return cbChecked;
    if (IsListedValue(valueUnchecked_, text))
        return cbUnchecked;
    return cbGrayed;
}

void TFDbCheckBox::DataChange() {
    SetState(FieldState());
}

void TFDbCheckBox::UpdateData() {
    TField* field = Field();
    if (!field)
        return;
    // Grayed is tested before the field type, so a grayed Boolean field is also cleared.
    if (State() == cbGrayed)
        field->Clear();
    else if (field->DataType() == ftBoolean)
        field->SetAsBoolean(Checked());
    else
        field->SetText(FirstListedValue(Checked() ? valueChecked_ : valueUnchecked_));
}

void TFDbCheckBox::Toggle() {
    // When edit cannot begin, the state is left as it is, so the box never shows a change the
    // field cannot take.
    if (!BeginFieldEdit())
        return;
    TBitCheckBox::Toggle();
    DataLink().Modified();
}

void TFDbCheckBox::KeyPress(char32_t& key) {
    TBitCheckBox::KeyPress(key);
    // Backspace and space start an edit. Escape (0x1B) goes to DataLink().Reset().
    if (key == '\b' || key == ' ')
        BeginFieldEdit();
    else if (key == 0x1B)
        DataLink().Reset();
}

void TFDbCheckBox::DoExit() {
    try {
        CommitInput();
    } catch (...) {
        // Focus comes back only when the box can take it and sits on a form. The rethrow then
        // skips the base DoExit.
        if (CanFocus() && GetParentForm(this))
            SetFocus();
        throw;
    }
    TBitCheckBox::DoExit();
}

void TFDbCheckBox::Notification(TComponent* component, TOperation operation) {
    TBitCheckBox::Notification(component, operation);
    // Clearing the source keeps the box from holding a pointer to a component that is being
    // removed.
    if (operation == opRemove && component == DataSource())
        SetDataSource(nullptr);
}
