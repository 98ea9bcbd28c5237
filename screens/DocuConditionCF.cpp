/*
 * Asks for the name a query plan is saved under. FormCloseQuery checks the name only when the
 * dialog closes with OK: it converts the typed text from the screen, trims it, and refuses it when
 * empty or longer than DocuConditionNameMax characters. When the broker finds the name among this
 * user's plans for this program, the name is kept only if the user agrees to replace that plan. A
 * refusal keeps the dialog open with the focus back in the edit. AskPlanName shows the dialog and
 * copies PlanName and Replace out.
 */
#include "screens/DocuConditionCF.h"

#include "broker/Brokers.h"
#include "localisation/CodeConverter.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/SysUtils.h"
#include "platform/widgets/Buttons.h"
#include "platform/widgets/Dialogs.h"
#include "platform/widgets/StdCtrls.h"

#include <memory>

const TClassInfo& TfrmDocuCondition::StaticClass() {
    return DescribeClass<TfrmDocuCondition>([](TClassBuilder<TfrmDocuCondition>& c) {
        c.FormFile("screens/DocuConditionCF.form");
        c.Field("lblConName", &TfrmDocuCondition::lblConName);
        c.Field("edConName", &TfrmDocuCondition::edConName);
        c.Field("btnOk", &TfrmDocuCondition::btnOk);
        c.Field("btnCancel", &TfrmDocuCondition::btnCancel);
        c.Method("FormCloseQuery", &TfrmDocuCondition::FormCloseQuery);
    });
}
REGISTER_CLASS(TfrmDocuCondition)

void TfrmDocuCondition::BackToName() {
    if (edConName->CanFocus() && Visible())
        FocusControl(edConName);
}

std::string TfrmDocuCondition::RefusedName(const std::string& name) {
    std::string message;
    // The length counts UTF-8 characters rather than bytes, so a name of 20 Chinese characters
    // passes.
    if (name.empty())
        GetLangText("TfrmDocuCondition", "sProjNameEmpty", message, true, "方案名不可空白!");
    else if (Utf8CharCount(name) > DocuConditionNameMax)
        GetLangText("TfrmDocuCondition", "sProjNameLong", message, true, "方案名不可超过20个字!");
    return message;
}

bool TfrmDocuCondition::PlanExists(const std::string& name) {
    // Without a broker no plan can be found, so every name counts as new.
    if (!Broker)
        return false;
    Variant found;
    return Broker->CheckValue("DOCUS", "01", VarArrayOf({name, Broker->UserID, Broker->ProgramID}),
                              found);
}

void TfrmDocuCondition::FormCloseQuery(TObject*, bool& canClose) {
    if (ModalResult() != mrOk)
        return;
    std::string name = edConName->Text();
    if (KtConverter)
        name = VarToStr(KtConverter->FromScreen(name));
    name = Trim(name);
    if (std::string refused = RefusedName(name); !refused.empty()) {
        MessageDlg(refused, mtError, {mbOK});
        canClose = false;
        BackToName();
        return;
    }
    Replace = false;
    if (PlanExists(name)) {
        std::string ask;
        GetLangText("TfrmDocuCondition", "sReplaceProj", ask, true,
                    "此方案名已存在！是否将原来的方案替换为此方案?");
        if (MessageDlg(ask, mtConfirmation, {mbOK, mbCancel}) != mrOk) {
            canClose = false;
            BackToName();
            return;
        }
        Replace = true;
    }
    PlanName = name;
}

bool AskPlanName(TComponent* owner, TBrokers* broker, std::string& name, bool& replace) {
    // TFreeObject frees the dialog on every return.
    std::unique_ptr<TfrmDocuCondition, TFreeObject> dialog(NewObject<TfrmDocuCondition>(owner));
    if (broker)
        dialog->Broker = broker;
    // The outputs are cleared first, so a cancel leaves an empty name and false.
    name.clear();
    replace = false;
    if (dialog->ShowModal() != mrOk)
        return false;
    name = dialog->PlanName;
    replace = dialog->Replace;
    return true;
}
