#pragma once
// TKTConfirmDateForm, the approval-date dialog: the user types (or picks from the calendar)
// the date an approval, unapproval or void is dated. The date edit is an overwrite mask over
// the blank pattern of the company's date order; "$" types today.
#include "screens/KTDialogCF.h"

class TBitBtn;
class TF2Button;
class TLabel;
class TPanel;
class TEdit;

class TKTConfirmDateForm : public TfrmKTDialog {
    DECLARE_CLASS(TKTConfirmDateForm, TfrmKTDialog)
    explicit TKTConfirmDateForm(TComponent* owner) : TfrmKTDialog(owner) {}

    TPanel* Panel1 = nullptr;
    TLabel* lbl01 = nullptr;
    TEdit* edDate01 = nullptr;
    TF2Button* btn01 = nullptr;
    TPanel* Panel2 = nullptr;
    TBitBtn* btnOK = nullptr;
    TBitBtn* btnCancel = nullptr;

    /// The chosen date "YYYYMMDD"; "0" when the typed date is no date.
    std::string ConfirmDate;

    /// Mode "1" shows today, any other the date text (YYYYMMDD); the label names the action
    /// of the title.
    void SetupConfirmDate(const std::string& mode, const std::string& dateText,
                          const std::string& title);

    void LookupF2(Word& key, TWinControl* control) override;

    // Handlers bound by the form file.
    void FormCloseQuery(TObject* sender, bool& canClose);
    void FormKeyDown(TObject* sender, Word& key, TShiftState shift);
    void edDate01Exit(TObject* sender);
    void edDate01KeyPress(TObject* sender, char32_t& key);
    void btnOKClick(TObject* sender);

private:
    bool checkingDate_ = false;

    /// The typed date as "YYYYMMDD", "0" when it is none.
    std::string TypedDate() const;
    bool IsTypedDateValid() const;
};

/// Shows the dialog for the screen; true with the date when the user confirmed one.
bool AskConfirmDate(TComponent* screen, const std::string& mode, const std::string& dateText,
                    const std::string& title, std::string& confirmDate);
