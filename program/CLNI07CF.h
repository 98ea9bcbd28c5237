#pragma once
// TfrmCLNI07, the screen of the cleanroom inspection record program: the inspection header
// on the head panel and its first page, look-ups for its edits, the sign-off and transfer
// fields shown by the company's settings, the judgement when a count is left, Enter in the
// judgement note saving, and the copy of the latest inspection of a number into a new one.
// The program shows no detail lines.
#include "screens/DoubleCF.h"

class TdmCLNI07;
class TfrmCLNI07DF;
class TKtBtnDBEdit;
class TKtDBComboBox;
class TKtDBEdit;

class TfrmCLNI07 : public TfrmDouble {
    DECLARE_CLASS(TfrmCLNI07, TfrmDouble)
    explicit TfrmCLNI07(TComponent* owner);

    // ---- designed components ----
    TToolButton* BtnCopy = nullptr;
    TKtBtnDBEdit* edTA001 = nullptr;
    TKtDBEdit* edTA002 = nullptr;
    TKtDBEdit* edTA027 = nullptr;
    TKtBtnDBEdit* edTA003 = nullptr;
    TKtBtnDBEdit* edTA004 = nullptr;
    TKtBtnDBEdit* edTA014 = nullptr;
    TKtDBEdit* edTA026 = nullptr;
    TKtDBComboBox* cboTA025 = nullptr;
    TKtDBComboBox* cboTA007 = nullptr;
    TKtDBEdit* edTA015 = nullptr;
    TKtDBEdit* edTA016 = nullptr;
    TKtDBEdit* edTA017 = nullptr;
    TKtDBEdit* edTA018 = nullptr;
    TKtDBEdit* edTA019 = nullptr;
    TKtDBEdit* edTA020 = nullptr;
    TKtDBEdit* edTA021 = nullptr;
    TKtDBComboBox* cboTA022 = nullptr;
    TKtBtnDBEdit* edTA032 = nullptr;

    /// Document type, number and count of the inspection to copy from.
    Variant CopySource;
    /// The copy dialog, made when the screen starts.
    TfrmCLNI07DF* CopyDialog = nullptr;

    TdmCLNI07* Module() const;

    // ---- overrides ----
    const TClassInfo* DataModuleClass() const override;
    bool StartProgram(const Variant& params) override;
    void LookupF2(Word& key, TWinControl* control) override;
    void InitFieldDisplay() override;
    void SetupScreen() override;
    void UpdateButtons() override;
    /// Takes the document type's approve-after-save and print-after-save settings first.
    bool SaveRecord() override;
    void GetCopyHeadValue(TField* field, Variant& value) override;

    /// Fills the current record from the latest inspection named by CopySource.
    virtual void CopyFromInspection();

    // Handlers bound by the form file.
    void BtnCopyClick(TObject* sender);
    void edTA018Exit(TObject* sender);
    void edTA032KeyDown(TObject* sender, Word& key, TShiftState shift);
};
