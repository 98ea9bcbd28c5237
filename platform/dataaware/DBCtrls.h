#pragma once
// The data-aware controls: each shows one field of the current record, bound through its
// published DataSource and DataField.
//
//   showing   the control shows the field's display text, and its edit text while it has
//             the focus; it shows the field again whenever the record or the field changes
//   typing    a change by a person first puts the dataset into edit (through the data
//             source, when AutoEdit allows it); a field or dataset that cannot be modified,
//             or a ReadOnly control, refuses the change and keeps showing the field
//   writing   the control's input goes into the field through the field's text setter
//             (Field->SetText, so OnSetText and OnValidate apply) when the control is left
//             or the dataset writes pending input (Post, UpdateRecord); when the field
//             refuses it the control keeps its text and the focus, and the record stays in
//             edit
//   Escape    drops the control's input and shows the field again
//   size      a string field holds Size bytes of the database code page (a Chinese
//             character counts its stored bytes): a typed character that would not fit is
//             refused whole, and input that still comes too long (set by code, a picked
//             item) is refused when written, with a message naming the field; nothing is
//             cut. A masked edit is held by its mask (its literals may not be stored).
#include "platform/datasets/DB.h"
#include "platform/widgets/ExtCtrls.h"
#include "platform/widgets/Mask.h"
#include "platform/widgets/StdCtrls.h"

#include <functional>
#include <memory>
#include <string>

/// Makes the text refusing an entry too long for its field from the field's label, its size
/// and the stored bytes of the entry.
using TFieldTooLongText = std::function<std::string(const std::string& label, int size, int bytes)>;
/// Installs the refusal text in the user's language (an empty one: the platform's English).
void SetFieldTooLongText(TFieldTooLongText text);

/// Whether the field can hold the text: a string field its Size in database code-page bytes;
/// any other field (or none) takes every text.
bool FieldCanHold(const TField* field, const std::string& text);
/// The refusal of a text too long for the field, naming it: the installed text, else English.
std::string FieldTooLongMessage(const TField* field, const std::string& text);
/// Raises EDatabaseError with FieldTooLongMessage when the field cannot hold the text
/// (nothing is written).
void CheckFieldCanHold(const TField* field, const std::string& text);

/// The link of a data-aware control to one field. Controls derive from it beside their
/// control class and publish its DataSource and DataField.
class TDataFieldBinding {
public:
    TDataFieldBinding(const TDataFieldBinding&) = delete;
    TDataFieldBinding& operator=(const TDataFieldBinding&) = delete;

    TDataSource* DataSource() const { return link_.DataSource(); }
    void SetDataSource(TDataSource* source) { link_.SetDataSource(source); }
    const std::string& DataField() const { return link_.FieldName(); }
    void SetDataField(const std::string& name) { link_.SetFieldName(name); }
    /// The bound field; nullptr while the dataset is closed or has no such field.
    TField* Field() const { return link_.Field(); }
    TFieldDataLink& DataLink() { return link_; }
    const TFieldDataLink& DataLink() const { return link_; }

protected:
    explicit TDataFieldBinding(TComponent* control);
    virtual ~TDataFieldBinding() = default;

    /// Shows the field (or nothing without one).
    virtual void DataChange() = 0;
    /// Writes the control's input into the field.
    virtual void UpdateData() = 0;
    /// The dataset entered or left edit.
    virtual void EditingChange() {}
    /// Puts the dataset into edit for a change by a person; false when the field cannot
    /// change now. The record shown while the dataset enters edit is not shown again, so
    /// the person's change stays in the control.
    bool BeginFieldEdit();
    /// Writes pending input (leaving the control); raises what the field raises.
    void CommitInput() { link_.UpdateRecord(); }

private:
    TFieldDataLink link_;
    bool enteringEdit_ = false;
};

/// Publishes DataField and DataSource of a data-aware control class.
template <class C> void PublishDataBinding(TClassBuilder<C>& c) {
    c.Prop("DataField", &TDataFieldBinding::DataField, &TDataFieldBinding::SetDataField);
    c.Object("DataSource", &TDataFieldBinding::DataSource, &TDataFieldBinding::SetDataSource);
}

/// An edit showing a field; the field's EditMask becomes the edit's mask.
class TDBEdit : public TMaskEdit, public TDataFieldBinding {
    DECLARE_CLASS(TDBEdit, TMaskEdit)
    explicit TDBEdit(TComponent* owner);

    /// The control refuses changes (the field's own read-only flag counts as well).
    bool ReadOnly() const { return DataLink().ReadOnly(); }
    void SetReadOnly(bool readOnly);

    void KeyDown(Word& key, TShiftState shift) override;
    void KeyPress(char32_t& key) override;
    void DoEnter() override;
    void DoExit() override;

protected:
    void DataChange() override;
    void UpdateData() override;
    void EditingChange() override { UpdateEditState(); }
    void Change() override;
    /// A character the field could not hold is refused (a mask fixes the length itself).
    bool CanType(const std::string& text) const override;
    /// The text written into the field: an edit whose mask holds no input writes "".
    virtual std::string InputText() const;

private:
    bool focused_ = false;
    bool showing_ = false; ///< the text being set is the field's, not a person's

    void UpdateEditState();
};

/// A memo showing a text or memo field.
class TDBMemo : public TMemo, public TDataFieldBinding {
    DECLARE_CLASS(TDBMemo, TMemo)
    explicit TDBMemo(TComponent* owner);

    bool ReadOnly() const { return DataLink().ReadOnly(); }
    void SetReadOnly(bool readOnly);

    void KeyDown(Word& key, TShiftState shift) override;
    void KeyPress(char32_t& key) override;
    void DoExit() override;

protected:
    void DataChange() override;
    void UpdateData() override;
    void EditingChange() override { UpdateEditState(); }
    void Change() override;
    bool CanType(const std::string& text) const override;

private:
    bool showing_ = false;

    void UpdateEditState();
};

/// A label showing a field's display text.
class TDBText : public TLabel, public TDataFieldBinding {
    DECLARE_CLASS(TDBText, TLabel)
    explicit TDBText(TComponent* owner);

protected:
    void DataChange() override;
    void UpdateData() override {}
};

/// A check box on a field: checked when the field's text is one of ValueChecked, unchecked
/// for one of ValueUnchecked, grayed for null or any other text (a Boolean field maps
/// directly). Value lists are separated by ";" and compared ignoring case; the first entry
/// of a list is the one written.
class TDBCheckBox : public TCheckBox, public TDataFieldBinding {
    DECLARE_CLASS(TDBCheckBox, TCheckBox)
    explicit TDBCheckBox(TComponent* owner);

    bool ReadOnly() const { return DataLink().ReadOnly(); }
    void SetReadOnly(bool readOnly) { DataLink().SetReadOnly(readOnly); }
    const std::string& ValueChecked() const { return valueChecked_; }
    void SetValueChecked(const std::string& values);
    const std::string& ValueUnchecked() const { return valueUnchecked_; }
    void SetValueUnchecked(const std::string& values);

    void Toggle() override;
    void KeyPress(char32_t& key) override;
    void DoExit() override;

protected:
    void DataChange() override;
    void UpdateData() override;

private:
    std::string valueChecked_ = "True";
    std::string valueUnchecked_ = "False";

    TCheckBoxState FieldState() const;
};

/// A radio group on a field: item i stands for Values[i] (or, without Values, for its own
/// text); a field holding neither checks no button.
class TDBRadioGroup : public TRadioGroup, public TDataFieldBinding {
    DECLARE_CLASS(TDBRadioGroup, TRadioGroup)
    explicit TDBRadioGroup(TComponent* owner);

    bool ReadOnly() const { return DataLink().ReadOnly(); }
    void SetReadOnly(bool readOnly) { DataLink().SetReadOnly(readOnly); }
    TStrings* Values() const { return values_.get(); }
    void SetValues(TStrings* values) { values_->Assign(values); }
    /// The value the checked button stands for; empty when none is checked.
    std::string Value() const;

    void Click() override;
    void DoExit() override;

protected:
    void DataChange() override;
    void UpdateData() override;

private:
    std::unique_ptr<TStrings> values_ = std::make_unique<TStrings>();
    bool showing_ = false;
};

/// A combo box on a field: its text is the field's text; a drop-down list shows only
/// texts of its items.
class TDBComboBox : public TCustomComboBox, public TDataFieldBinding {
    DECLARE_CLASS(TDBComboBox, TCustomComboBox)
    explicit TDBComboBox(TComponent* owner);

    bool ReadOnly() const { return DataLink().ReadOnly(); }
    void SetReadOnly(bool readOnly) { DataLink().SetReadOnly(readOnly); }

    void KeyPress(char32_t& key) override;
    void DoExit() override;

protected:
    void DataChange() override;
    void UpdateData() override;
    void Change() override;
    /// Whether the edit part may come to hold `text` as typing goes on: the value it
    /// stores fits the field.
    virtual bool MayHoldTyped(const std::string& text) const;
};

/// Whether a text is in a ";"-separated list of values (ignoring case).
bool IsListedValue(const std::string& values, const std::string& text);
/// The first value of a ";"-separated list.
std::string FirstListedValue(const std::string& values);
