#pragma once
// TfrmBase, the document screen without a layout of its own: tool bar, main menu, status bar,
// the screen state machine (browse, edit, insert), the record operations, the permission
// flags that follow from the rights set and the host's function mask, required fields, field
// access by rights and system parameters, the user layout document and grid views, the
// document viewer and the user settings read from the server.
//
// Hooks for the heirs (TfrmSingle, TfrmDouble and the concrete screens), each calling the
// inherited operation first unless it replaces it on purpose:
//   SaveRecord        abstract: post and apply the header (and lines), then SetState(0)
//   QueryRecords, PrintRecords   the query dialog and the print program
//   AddRecord/EditRecord/DeleteRecord/CancelRecord   extend the record operations
//   ApplyRights, UpdateButtons   add the heir's own commands; call the inherited first
//   KeepFailedEdit    true keeps an edit after a failed save when the user cancels
//   MarkRequiredFields, LoadLayout, AfterColorDataOpen, AdjustCondition
// An heir fills FieldGroupA..D, DocumentFields and RequiredFields in its creation or in
// SetupScreen, before InitFieldDisplay runs.
#include "screens/RadicalCF.h"

#include <memory>
#include <string>

class TClientDataSet;
class TDataSet;
class TDataGrid;
class TfrmSearchDlg;
class TKtUserIntl;
class TktSearchDialog;
class TdmBase;
class TMainMenu;
class TMenuItem;
class TMT_Doc;
class TStatusBar;
class TImageList;
class TToolBar;
class TToolButton;

/// The screen states.
inline constexpr std::uint8_t StateBrowse = 0;
inline constexpr std::uint8_t StateEdit = 1;
inline constexpr std::uint8_t StateInsert = 2;

/// Field lists: "cdsMain:TA001,TA003;cdsBody1:TZ004". The comma list reduced to its unique,
/// non-empty, trimmed names, first occurrence kept (names compared exactly).
std::string MergeFieldList(const std::string& list);

class TfrmBase : public TfrmRadical {
    DECLARE_CLASS(TfrmBase, TfrmRadical)
    explicit TfrmBase(TComponent* owner);
    ~TfrmBase() override;
    /// Fills the tool bar's image list once the form file is read.
    void Loaded() override;

    // ---- designed components ----
    TStatusBar* Status = nullptr;
    TToolBar* ToolBar1 = nullptr;
    TImageList* ImageList1 = nullptr;
    TToolButton* btnAdd = nullptr;
    TToolButton* btnQuery = nullptr;
    TToolButton* btnEdit = nullptr;
    TToolButton* btnDelete = nullptr;
    TToolButton* btnPrint = nullptr;
    TToolButton* btnFirst = nullptr;
    TToolButton* btnPrior = nullptr;
    TToolButton* btnNext = nullptr;
    TToolButton* btnLast = nullptr;
    TToolButton* btnReFresh = nullptr;
    TMainMenu* MainMenu = nullptr;
    TMenuItem* MenuItem11 = nullptr;
    TMenuItem* miAdd = nullptr;
    TMenuItem* miQuery = nullptr;
    TMenuItem* miEdit = nullptr;
    TMenuItem* miDelete = nullptr;
    TMenuItem* miViewItem = nullptr;
    TMenuItem* miFirst = nullptr;
    TMenuItem* miPrior = nullptr;
    TMenuItem* miNext = nullptr;
    TMenuItem* miLast = nullptr;
    TMenuItem* NG = nullptr;
    TMenuItem* miToolBar = nullptr;
    TMenuItem* miManager = nullptr;
    TMenuItem* miExit = nullptr;
    TMenuItem* mnSearch = nullptr;
    /// The quick search of the grid that has the focus, with its Chinese texts.
    TktSearchDialog* ktSearchDialog1 = nullptr;
    TKtUserIntl* KtUserIntl1 = nullptr;

    // ---- state ----
    std::uint8_t ScreenState = StateBrowse;
    /// The record was opened for the host (add or edit from the host).
    bool OpenedByHost = false;
    std::string RequiredFields;
    /// Field lists governed by rights positions 7 and 8, and by system parameter SYS024.
    std::string FieldGroupA;
    std::string FieldGroupB;
    std::string FieldGroupC;
    std::string FieldGroupD;
    /// The fields that link documents (F10 viewer, F11 character window).
    std::string DocumentFields;
    /// Documents are looked up by item (INVMB 12) rather than by document (CMSMV 07).
    bool DocByItem = false;
    /// The last save failed; cleared by UpdateButtons.
    bool SaveFailed = false;
    /// The user settings read by InitFieldDisplay.
    bool FocusPageOne = true;
    bool KeepOnAdd = true;
    /// Condition and order of the last header query.
    std::string LastCondition;
    std::string LastOrder;
    bool PrintPreview = false;

    // ---- permission flags (ApplyRights, ApplyRecordRights) ----
    bool CanAdd = false;
    bool CanQuery = false;
    bool CanEdit = false;
    bool CanDelete = false;
    bool CanConfirm = false;
    bool CanUnconfirm = false;
    bool CanPrint = false;
    bool CanSignOff = false;
    bool CanVoid = false;
    bool FieldGroupAFull = false;
    bool FieldGroupARead = false;
    bool FieldGroupBFull = false;
    bool FieldGroupBRead = false;
    bool CanPos11 = false;

    // ---- virtual operations, in slot order ----
    virtual bool AddRecord(bool reset);
    virtual bool EditRecord();
    virtual bool DeleteRecord(bool ask);
    virtual bool QueryRecords() { return true; }
    virtual bool PrintRecords() { return true; }
    /// Posts and applies the document; true when saved (the heir returns to browse).
    virtual bool SaveRecord() = 0;
    virtual bool CancelRecord(bool ask);
    virtual bool ExitScreen();
    virtual bool ViewDocument();
    virtual void ApplyRights();
    virtual void RefreshQuery();
    virtual bool KeepFailedEdit() { return false; }
    virtual bool CheckRequired(TDataSet* dataSet);
    /// 1 browse, 2 edit, 3 insert: the status text, then UpdateButtons.
    virtual void ShowState(int state);
    virtual void ApplyRecordRights(TDataSet* dataSet);
    virtual void SaveGridViews();
    virtual void LoadGridViews();
    /// Colours the controls of the required fields.
    virtual void MarkRequiredFields();
    virtual void AdjustCondition(const std::string& condition, std::string& result) {
        result = condition;
    }
    virtual bool OpenColorData(const std::string& condition, const std::string& order);
    virtual bool OpenColorDataForRecord();
    virtual void AfterColorDataOpen() {}
    /// Opens the dataset under the condition (for the header the colour data too, and the
    /// condition becomes the one a refresh repeats). When the server refuses it the dataset is
    /// left closed and an Exception carries the server's reason.
    virtual void ApplyCondition(TClientDataSet* dataSet, const std::string& condition,
                                const std::string& order);

    // ---- overrides ----
    void LookupF2(Word& key, TWinControl* control) override;
    void LookupF3(Word& key, TWinControl* control) override;
    void LookupF4(Word& key, TWinControl* control) override;
    void LookupF11(Word& key, TWinControl* control) override;
    void AfterFormShow() override;
    void InitFieldDisplay() override;
    void InitDataModule() override;
    void SetupScreen() override;
    void LoadLayout() override;
    void UpdateButtons() override;
    void GetHelpTopic(const std::string& prefix, std::string& topic) override;

    // ---- other operations ----
    void SetState(std::uint8_t state);
    /// EX_POWER's switches over the commands' enabling; run after every change of it.
    void ApplyExPower();
    bool CheckRequiredFields(TDataSet* dataSet, const std::string& list);
    /// "ReadOnly" or "Disabled" for every field of the list and the controls bound to it.
    void SetFieldsAccess(const std::string& list, const std::string& mode);
    void AddRequiredFields(const std::string& list);
    /// Whether the field of the dataset (by component name) is in RequiredFields.
    bool IsRequiredField(const std::string& dataSetName, const std::string& fieldName) const;
    void SetRequiredFields(const std::string& list);
    TMT_Doc* GetLayoutDoc();
    void ApplyGridLayout(TControl* grid);
    void PickCharacters(TWinControl* control, const std::string& fieldList, bool allowReadOnly);
    bool GetUserSetting(const std::string& section, const std::string& key, bool defaultValue);
    /// The header data module; nullptr without one.
    TdmBase* BaseModule() const;
    TClientDataSet* Header() const;

    // Handlers bound by the form file.
    void FormKeyDown(TObject* sender, Word& key, TShiftState shift);
    /// Leaving a date dialog combo whose text holds nothing but separators and blanks clears
    /// its date field (one with the module's date mask that can be changed and is not empty).
    void DateFieldDBComboDlgExit(TObject* sender);
    void FormCloseQuery(TObject* sender, bool& canClose);
    void miAddClick(TObject* sender);
    void miQueryClick(TObject* sender);
    void miEditClick(TObject* sender);
    void miDeleteClick(TObject* sender);
    void miPrintClick(TObject* sender);
    void miViewItemClick(TObject* sender);
    void miFirstClick(TObject* sender);
    void miPriorClick(TObject* sender);
    void miNextClick(TObject* sender);
    void miLastClick(TObject* sender);
    void NGClick(TObject* sender);
    void miToolBarClick(TObject* sender);
    void miManagerClick(TObject* sender);
    void miExitClick(TObject* sender);
    void mnSearchClick(TObject* sender);

private:
    std::unique_ptr<TMT_Doc> layoutDoc_;

    /// The data grid the active control is or lies in; nullptr when none.
    TDataGrid* FocusedGrid() const;
    void MakeSearchDialog();
    void SearchInitDialog(TfrmSearchDlg* dialog);
    void SearchBeforeSearch(TfrmSearchDlg* dialog);
    void SearchAfterSearch(TfrmSearchDlg* dialog, bool& found);

    void EnableCommand(TComponent* command, bool enabled);
    void BringFieldIntoView(TDataSet* dataSet, TField* field);
    void AfterMove();
};
