#pragma once
// TColorQBEForm, the colour filter dialog: one check box per colour condition of the browse
// grid, ticked for the conditions whose records the screen shows, and the switch of the
// user's colour management. Turning the switch off unticks every condition; a changed
// switch is stored as the user's setting when the dialog closes with OK.
#include "query/libColormanage.h"
#include "screens/KTForm.h"

class TBitBtn;
class TCheckBox;
class TPanel;
class TScrollBox;

class TColorQBEForm : public TKTForm {
    DECLARE_CLASS(TColorQBEForm, TKTForm)
    explicit TColorQBEForm(TComponent* owner) : TKTForm(owner) {}

    // ---- designed components ----
    TPanel* pnlHead = nullptr;
    TCheckBox* chkColorManage = nullptr;
    TPanel* pnlMain = nullptr;
    TScrollBox* boxMain = nullptr;
    TPanel* pnlFoot = nullptr;
    TBitBtn* BBOK = nullptr;
    TBitBtn* BBCancel = nullptr;

    /// The dialog's copy of the conditions, one check box "chkColor<i>" each.
    TColorConditions Conditions;

    /// Copies the conditions and makes their check boxes.
    void SetConditions(const TColorConditions& conditions);
    /// Runs the dialog with the switch set to `enabled`; on OK the caller's conditions take
    /// the ticks. True on OK.
    bool ExecuteColorFilter(bool enabled, TColorConditions& conditions);
    /// The check box of condition i; nullptr when there is none.
    TCheckBox* ConditionBox(int index) const;

    // Handlers bound by the form file.
    void ColorFormCreate(TObject* sender);
    void ColorFormShow(TObject* sender);
    void ColorFormCloseQuery(TObject* sender, bool& canClose);
    void chkColorManageClick(TObject* sender);

private:
    bool rememberedSwitch_ = false;
    std::vector<TCheckBox*> boxes_;
};

/// The dialog for a screen's conditions, owned by the screen.
TColorQBEForm* CreateColorFilterDialog(TComponent* screen, const TColorConditions& conditions);
