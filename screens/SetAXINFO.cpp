/*
 * Shows the sign-off send dialog and hands back what it asks for: the urgency and the related
 * person's user code. FormCreate fills the urgency combo in the user's language. LookupF2 lets F2
 * on the person's edit open the user look-up. AskFlowSendInfo runs the dialog modally and reads
 * SendInfo only after OK.
 */
#include "screens/SetAXINFO.h"

#include "controls/F2Button.h"
#include "platform/widgets/Buttons.h"
#include "platform/widgets/ExtCtrls.h"
#include "platform/widgets/StdCtrls.h"

#include <memory>

const TClassInfo& TfrmSetAXINFO::StaticClass() {
    return DescribeClass<TfrmSetAXINFO>([](TClassBuilder<TfrmSetAXINFO>& c) {
        c.FormFile("screens/SetAXINFO.form");
        c.Field("Panel1", &TfrmSetAXINFO::Panel1);
        c.Field("lbl01", &TfrmSetAXINFO::lbl01);
        c.Field("cbo01", &TfrmSetAXINFO::cbo01);
        c.Field("lbl02", &TfrmSetAXINFO::lbl02);
        c.Field("ed02", &TfrmSetAXINFO::ed02);
        c.Field("F2Button1", &TfrmSetAXINFO::F2Button1);
        c.Field("Panel2", &TfrmSetAXINFO::Panel2);
        c.Field("btnOK", &TfrmSetAXINFO::btnOK);
        c.Field("btnCancel", &TfrmSetAXINFO::btnCancel);
        c.Method("FormCreate", &TfrmSetAXINFO::FormCreate);
        c.Method("ed02Exit", &TfrmSetAXINFO::ed02Exit);
    });
}
REGISTER_CLASS(TfrmSetAXINFO)

void TfrmSetAXINFO::FormCreate(TObject* sender) {
    // The inherited create handler runs first.
    TfrmKTDialog::FormCreate(sender);
    // The urgencies in the user's language; the blank third item stays.
    std::string normal;
    std::string urgent;
    GetLangText("TfrmSetAXINFO", "sNormal", normal, true, "1.一般");
    GetLangText("TfrmSetAXINFO", "sUrgent", urgent, true, "2.急件");
    cbo01->Items()->Clear();
    cbo01->Items()->Add(normal);
    cbo01->Items()->Add(urgent);
    cbo01->Items()->Add("");
}

Variant TfrmSetAXINFO::SendInfo() const {
    // Item 0 gives urgency 1, item 1 gives 2 and the blank item gives 3; with no item selected
    // (index -1) the urgency is 0.
    return VarArrayOf({cbo01->ItemIndex() + 1, ed02->Text()});
}

// The related person is a user of the company: the host's user look-up (code, name, group,
// department) fills the edit with the code.
void TfrmSetAXINFO::LookupF2(Word& key, TWinControl* control) {
    TfrmKTDialog::LookupF2(key, control);
    if (control == ed02)
        OpenLookupForEdit(ed02, "01", Variant(), "KTRMA");
}

bool AskFlowSendInfo(TComponent* screen, Variant& sendInfo) {
    // The unique_ptr frees the dialog on every path, including when ShowModal raises.
    std::unique_ptr<TfrmSetAXINFO, TFreeObject> dialog(NewObject<TfrmSetAXINFO>(screen));
    if (dialog->ShowModal() != mrOk)
        return false;
    sendInfo = dialog->SendInfo();
    return true;
}
