#pragma once
// TFDbCheckBox: the glyph check box on a dataset field. A field text listed in ValueChecked
// shows checked, one in ValueUnchecked unchecked, any other text grayed; a null field (or
// none) unchecked, a Boolean field by its value. Lists are separated by ";" and compared
// ignoring case; the first entry of a list is the one written. Grayed writes null.
#include "controls/BtChkBox.h"
#include "platform/dataaware/DBCtrls.h"

#include <string>

class TFDbCheckBox : public TBitCheckBox, public TDataFieldBinding {
    DECLARE_CLASS(TFDbCheckBox, TBitCheckBox)
    explicit TFDbCheckBox(TComponent* owner);

    bool ReadOnly() const { return DataLink().ReadOnly(); }
    void SetReadOnly(bool readOnly) { DataLink().SetReadOnly(readOnly); }
    const std::string& ValueChecked() const { return valueChecked_; }
    void SetValueChecked(const std::string& values);
    const std::string& ValueUnchecked() const { return valueUnchecked_; }
    void SetValueUnchecked(const std::string& values);
    bool AutoCaption() const { return autoCaption_; }
    /// True while a field is bound takes the field's display label as caption.
    void SetAutoCaption(bool autoCaption);

    /// Only when the dataset can be put into edit; the change is then pending in the link.
    void Toggle() override;
    void KeyPress(char32_t& key) override;
    /// Writes the state into the field; when the field refuses, the box keeps the focus.
    void DoExit() override;
    void Notification(TComponent* component, TOperation operation) override;

protected:
    void DataChange() override;
    void UpdateData() override;

private:
    std::string valueChecked_ = "Y";
    std::string valueUnchecked_ = "N";
    bool autoCaption_ = true;

    TCheckBoxState FieldState() const;
};
