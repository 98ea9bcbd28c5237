#pragma once
// TfrmDocuCondition, the small dialog that asks for the name a query plan is saved under. A
// name already used by this user for this program is replaced only when the user agrees.
#include "screens/KTDialogCF.h"

#include <string>

class TBitBtn;
class TEdit;
class TLabel;

/// Characters a plan name may have.
inline constexpr int DocuConditionNameMax = 20;

class TfrmDocuCondition : public TfrmKTDialog {
    DECLARE_CLASS(TfrmDocuCondition, TfrmKTDialog)
    explicit TfrmDocuCondition(TComponent* owner) : TfrmKTDialog(owner) {}

    TLabel* lblConName = nullptr;
    TEdit* edConName = nullptr;
    TBitBtn* btnOk = nullptr;
    TBitBtn* btnCancel = nullptr;

    /// The accepted name and whether it replaces the user's plan of that name.
    std::string PlanName;
    bool Replace = false;

    // Handlers bound by the form file.
    void FormCloseQuery(TObject* sender, bool& canClose);

private:
    /// Why the typed name cannot be taken (the message shown), empty when it can.
    std::string RefusedName(const std::string& name);
    bool PlanExists(const std::string& name);
    void BackToName();
};

/// Asks for a plan name; the broker tells whose plans and which program (the owner screen's
/// broker when nullptr). False when the user cancelled.
bool AskPlanName(TComponent* owner, TBrokers* broker, std::string& name, bool& replace);
