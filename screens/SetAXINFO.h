#pragma once
// TfrmSetAXINFO, the sign-off send dialog: how urgent the document is and who is its related
// person (a user code, looked up with F2 by the owner screen's look-up).
#include "screens/KTDialogCF.h"

class TBitBtn;
class TComboBox;
class TEdit;
class TF2Button;
class TLabel;
class TPanel;

class TfrmSetAXINFO : public TfrmKTDialog {
    DECLARE_CLASS(TfrmSetAXINFO, TfrmKTDialog)
    explicit TfrmSetAXINFO(TComponent* owner) : TfrmKTDialog(owner) {}

    TPanel* Panel1 = nullptr;
    TLabel* lbl01 = nullptr;
    TComboBox* cbo01 = nullptr;
    TLabel* lbl02 = nullptr;
    TEdit* ed02 = nullptr;
    TF2Button* F2Button1 = nullptr;
    TPanel* Panel2 = nullptr;
    TBitBtn* btnOK = nullptr;
    TBitBtn* btnCancel = nullptr;

    /// [urgency = the selected item's index + 1, the related person's code].
    Variant SendInfo() const;

    /// F2 on the related person: the host's user look-up.
    void LookupF2(Word& key, TWinControl* control) override;

    void FormCreate(TObject* sender);
    // Handlers bound by the form file: leaving the related person checks nothing.
    void ed02Exit(TObject* sender) {}
};

/// Shows the send dialog for the screen; true with its SendInfo when closed with OK.
bool AskFlowSendInfo(TComponent* screen, Variant& sendInfo);
