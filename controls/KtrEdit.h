#pragma once
// The screens' input controls with their own caption label, and the button edits whose
// small square button asks the screen for the F2 look-up of the edit.
//
// The label is a plain label owned by the control (named "EditLabel"), standing on the side
// LabelPosition names, LabelSpacing pixels away; it is placed again after every change of
// the control's bounds, the caption, the side or the spacing, and it follows the control's
// parent, enabled state and visibility. A button edit's button (named "F2Button") does the
// same, as a square as tall as the edit, ButtonSpacing pixels to its right. Both go with the
// control; when either is freed first the control works on without it.
//
// The data-aware edits accept only what their field can hold: a string field's size counts
// bytes in the database code page, and a character that would not fit is refused whole.
#include "controls/F2Button.h"
#include "controls/GSpdBtn.h"
#include "platform/dataaware/DBCtrls.h"
#include "platform/dataaware/DataCombo.h"
#include "platform/widgets/StdCtrls.h"

#include <string>

class TField;

enum TLabelPosition { lpAbove, lpBelow, lpLeft, lpRight };
const TEnumInfo& TypeInfoOf(TLabelPosition);

/// A control of class `Base` with a caption label and, for button edits, a look-up button.
template <class Base> class TLabelledControl : public Base {
public:
    explicit TLabelledControl(TComponent* owner);

    /// The label; nullptr once it was freed.
    TLabel* EditLabel() const { return label_; }
    /// The label's text; empty without a label.
    std::string LabelCaption() const;
    void SetLabelCaption(const std::string& caption);
    TLabelPosition LabelPosition() const { return labelPosition_; }
    void SetLabelPosition(TLabelPosition position);
    int LabelSpacing() const { return labelSpacing_; }
    /// Negative values are refused (the spacing stays).
    void SetLabelSpacing(int spacing);

    /// The look-up button of a button edit; nullptr for the others or once it was freed.
    TGSpeedButton* Button() const { return button_; }
    int ButtonSpacing() const { return buttonSpacing_; }
    void SetButtonSpacing(int spacing);
    /// The button's glyph number; 0 without a button.
    int GlyphIndex() const;
    void SetGlyphIndex(int index);
    std::string ButtonHint() const;
    void SetButtonHint(const std::string& hint);
    /// The button's click: OnDialog when assigned, else the screen's F2 look-up of the edit.
    void ButtonClick();
    /// Replaces the standard look-up of a button edit (Sender is the edit).
    TNotifyEvent OnDialog;

    void SetBounds(int left, int top, int width, int height) override;
    void SetParent(TWinControl* parent) override;
    void Notification(TComponent* component, TOperation operation) override;

protected:
    /// Button edits make their button in their constructor.
    void CreateButton();
    void EnabledChanged() override;
    void VisibleChanged() override;

private:
    TLabel* label_ = nullptr;
    TLabelPosition labelPosition_ = lpLeft;
    int labelSpacing_ = 4;
    TGSpeedButton* button_ = nullptr;
    int buttonSpacing_ = 2;

    void PlaceLabel();
    void PlaceButton();
};

class TKtEdit : public TLabelledControl<TEdit> {
    DECLARE_CLASS(TKtEdit, TEdit)
    explicit TKtEdit(TComponent* owner) : TLabelledControl<TEdit>(owner) {}
};

class TKtDBEdit : public TLabelledControl<TDBEdit> {
    DECLARE_CLASS(TKtDBEdit, TDBEdit)
    explicit TKtDBEdit(TComponent* owner) : TLabelledControl<TDBEdit>(owner) {}
};

class TKtComboBox : public TLabelledControl<TComboBox> {
    DECLARE_CLASS(TKtComboBox, TComboBox)
    explicit TKtComboBox(TComponent* owner) : TLabelledControl<TComboBox>(owner) {}
};

class TKtDBComboBox : public TLabelledControl<TDataComboBox> {
    DECLARE_CLASS(TKtDBComboBox, TDataComboBox)
    explicit TKtDBComboBox(TComponent* owner) : TLabelledControl<TDataComboBox>(owner) {}

    /// A character that would make the text too long for the field is refused.
    void KeyPress(char32_t& key) override;
};

class TKtBtnEdit : public TKtEdit {
    DECLARE_CLASS(TKtBtnEdit, TKtEdit)
    explicit TKtBtnEdit(TComponent* owner);
};

class TKtBtnDBEdit : public TKtDBEdit {
    DECLARE_CLASS(TKtBtnDBEdit, TKtDBEdit)
    explicit TKtBtnDBEdit(TComponent* owner);
};
