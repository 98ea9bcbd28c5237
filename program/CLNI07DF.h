#pragma once
// TfrmCLNI07DF, the dialog that names the inspection a new one is copied from: document type,
// number and count. Only the latest inspection of a number can be copied; OK hands the three
// texts to the owner screen's CopySource.
#include "screens/KTDialogCF.h"

class TButton;
class TKtBtnEdit;
class TKtEdit;

class TfrmCLNI07DF : public TfrmKTDialog {
    DECLARE_CLASS(TfrmCLNI07DF, TfrmKTDialog)
    explicit TfrmCLNI07DF(TComponent* owner) : TfrmKTDialog(owner) {}

    TKtBtnEdit* ed001 = nullptr;
    TKtEdit* ed002 = nullptr;
    TKtEdit* ed003 = nullptr;
    TButton* btnOK = nullptr;
    TButton* btnCancel = nullptr;

    void LookupF2(Word& key, TWinControl* control) override;
    /// Whether type, number and count name the latest inspection of that number; else error
    /// 200207 (an empty count passes: there is nothing to check yet).
    bool CheckLatestInspection();

    // Handlers bound by the form file.
    void DFFormCreate(TObject* sender);
    void DFFormShow(TObject* sender);
    void DFFormCloseQuery(TObject* sender, bool& canClose);
    void ed001Change(TObject* sender);
    void ed003Exit(TObject* sender);
};
