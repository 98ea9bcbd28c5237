#pragma once
// TfrmOptions, the user's personal settings of a document screen: keep adding after a save,
// page one when editing, colour management and fuzzy input (from the next start), and how
// quantities and amounts show (thousands separator, trailing zeros) with an example of each.
// On OK only the settings whose boxes changed are written to the server.
#include "screens/KTDialogCF.h"

#include <map>
#include <string>

class TBitBtn;
class TCheckBox;
class TGroupBox;
class TLabel;
class TListBox;
class TMemo;
class TPageControl;
class TPanel;
class TTabSheet;

class TfrmOptions : public TfrmKTDialog {
    DECLARE_CLASS(TfrmOptions, TfrmKTDialog)
    explicit TfrmOptions(TComponent* owner) : TfrmKTDialog(owner) {}

    // ---- designed components ----
    TMemo* mmoMsg = nullptr;
    TPageControl* pgOptions = nullptr;
    TTabSheet* tsGeneral = nullptr;
    TCheckBox* chkKeepOnAdd = nullptr;
    TCheckBox* chkFocusPageOne = nullptr;
    TCheckBox* chkColorManage = nullptr;
    TLabel* lblStart = nullptr;
    TCheckBox* chkFastInput = nullptr;
    TLabel* lbl02 = nullptr;
    TTabSheet* tsDisplay = nullptr;
    TLabel* lblType = nullptr;
    TListBox* lstType = nullptr;
    TLabel* lblNumberHint = nullptr;
    TPanel* pnlNumber = nullptr;
    TCheckBox* chkNumberThousand = nullptr;
    TCheckBox* chkNumberAutoZero = nullptr;
    TGroupBox* grpNumberExample = nullptr;
    TLabel* lblNumberExample = nullptr;
    TPanel* pnlMoney = nullptr;
    TCheckBox* chkMoneyThousand = nullptr;
    TCheckBox* chkMoneyAutoZero = nullptr;
    TGroupBox* grpMoneyExample = nullptr;
    TLabel* lblMoneyExample = nullptr;
    TBitBtn* btnOK = nullptr;
    TBitBtn* btnCancel = nullptr;

    /// The digits amounts of the local currency show (2 without a document screen).
    int MoneyDigits() const;
    /// The example formats: "#,##0.000" for thousands and trailing zeros with 3 digits.
    std::string MoneyFormat() const;
    std::string NumberFormat() const;

    // Handlers bound by the form file.
    void OptionsFormCreate(TObject* sender);
    void OptionsFormShow(TObject* sender);
    void lstTypeClick(TObject* sender);
    void MoneyBoxClick(TObject* sender);
    void NumberBoxClick(TObject* sender);
    void btnOKClick(TObject* sender);

private:
    /// Each box's state when the settings were loaded, by its name.
    std::map<std::string, bool> noted_;

    void LoadNumberSettings();
    void LoadGeneralSettings();
    void ShowTypePanel();
    void DrawExamples();
    bool Changed(const TCheckBox* box) const;
};
