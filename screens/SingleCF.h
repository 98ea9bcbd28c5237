#pragma once
// TfrmSingle, the screen of one header table: input pages in a page control whose last page
// is the browse grid of the queried records, save and cancel commands, the query dialog with
// the user's saved plans, printing, the Excel exports of the header, the start modes the
// host asks for, and the keyboard navigation made for fast input (Enter moves from page to
// page and saves on the last input control, Ctrl+Tab walks the pages).
//
// Hooks for the heirs, each calling the inherited operation first:
//   pgHeadChange      runs after every page change and after most commands
//   InitQueryDialog   binds the query dialog again (TfrmDouble adds the lines)
//   AddFromHost/EditFromHost   start modes 7 and 8
//   RunSavedCondition, UpdateBatchMenu, FindMainField, FindQualifiedField
// The concrete screen sets AddFocusEdit and EditFocusEdit, and adds its input pages after
// tbsHead1, before tbsBrowse.
#include "platform/widgets/Grids.h"
#include "screens/BaseCF.h"

#include <memory>
#include <string>
#include <vector>

class TColorComponents;
class TColorQBEForm;
class TCanvas;
class TExtPageControl;
class TField;
class TFDBGrid;
class TPanel;
class TPopupMenu;
class TQBEForm;
class TTabSheet;

class TfrmSingle : public TfrmBase {
    DECLARE_CLASS(TfrmSingle, TfrmBase)
    explicit TfrmSingle(TComponent* owner);
    ~TfrmSingle() override;

    // ---- designed components ----
    TPanel* pnlHead = nullptr;
    TExtPageControl* pgHead = nullptr;
    TTabSheet* tbsHead1 = nullptr;
    TTabSheet* tbsBrowse = nullptr;
    TFDBGrid* gdHead = nullptr;
    TToolButton* btnOK = nullptr;
    TToolButton* btnCancel = nullptr;
    TMenuItem* MenuItem1 = nullptr;
    TMenuItem* miPreview = nullptr;
    TMenuItem* miPrint = nullptr;
    TMenuItem* miOK = nullptr;
    TMenuItem* miCancel = nullptr;
    TMenuItem* miExport = nullptr;
    TMenuItem* miTable2Excel = nullptr;
    TMenuItem* miTable2Excel2 = nullptr;
    TPopupMenu* mnCondition = nullptr;
    TPopupMenu* popPrint = nullptr;
    TMenuItem* miDirectPrint = nullptr;
    TMenuItem* miPriewPrint = nullptr;
    TToolButton* btnColorQuery = nullptr;
    TPopupMenu* pmColorCondition = nullptr;
    TMenuItem* miTools = nullptr;
    TMenuItem* miOptions = nullptr;

    // ---- state ----
    /// The last input control of each header page, and of the last input page.
    std::vector<std::string> PageLastControls;
    std::string LastInputControl;
    TTabSheet* PreviousPage = nullptr;
    /// The edits focused after an add and after an edit; set by the concrete screen.
    TWinControl* AddFocusEdit = nullptr;
    TWinControl* EditFocusEdit = nullptr;
    /// The number the server gave the document being added, shown in its key text.
    std::string PendingDocNo;
    bool StartQueryRan = false;
    /// The query dialog, made once the data module is known.
    TQBEForm* QueryDialog = nullptr;
    /// The user's colour management (read when the screen starts), the colour rules of the
    /// header and the colour filter dialog (made when the browse grid has conditions).
    bool ColorManage = false;
    std::unique_ptr<TColorComponents> ColorComponents;
    TColorQBEForm* ColorQBEForm = nullptr;

    // ---- virtual operations, in slot order ----
    virtual void pgHeadChange(TObject* sender);
    virtual TField* FindMainField(const std::string& tableName, const std::string& fieldName);
    virtual void UpdateBatchMenu() {}
    virtual TField* FindQualifiedField(const std::string& name);
    /// Queries the last condition narrowed to the records of the ticked colour conditions.
    virtual void ApplyColorFilter();
    /// Ticks exactly the condition of the item and filters by it.
    virtual void SelectColorCondition(TMenuItem* item);
    virtual void InitQueryDialog();
    virtual void AddFromHost(const Variant& params);
    virtual void EditFromHost(const Variant& params);
    virtual bool RunSavedCondition(TMenuItem* item);
    /// The next document number of the header's current record; "unknown" when there is none.
    virtual void GetNextDocNo(std::string& docNo);
    /// Makes the colour components of the header from the definition text.
    virtual void SetupColorComponents(const std::string& colorXml);

    // ---- overrides ----
    void ApplyCondition(TClientDataSet* dataSet, const std::string& condition,
                        const std::string& order) override;
    void AfterFormShow() override;
    void InitFieldDisplay() override;
    void InitDataModule() override;
    void LoadLayout() override;
    void UpdateButtons() override;
    bool AddRecord(bool reset) override;
    bool EditRecord() override;
    bool DeleteRecord(bool ask) override;
    bool QueryRecords() override;
    bool SaveRecord() override;
    bool CancelRecord(bool ask) override;
    bool CheckRequired(TDataSet* dataSet) override;
    void ShowState(int state) override;
    void MarkRequiredFields() override;

    // ---- other operations ----
    /// Page i (0..14) is enabled when rights bit i is set and the screen edits; the browse
    /// page only while browsing.
    void EnablePages(bool editing);
    /// The key values joined by the separator (the pending number stands in for the numbered
    /// key while adding).
    std::string GetKeyText(const std::string& separator);
    /// The saved plans as items of mnCondition; btnQuery drops the menu down when there are any.
    void LoadConditionMenu();
    /// The program's colour definition from the server; empty when it has none.
    std::string LoadColorXml();
    /// The conditions of the browse grid as items of pmColorCondition, and the colour filter
    /// dialog for them.
    void BuildColorMenu();
    void DrawColorMenuItem(TObject* sender, TCanvas* canvas, TRect rect, bool selected);
    /// The header's key values of the record being painted or standing, and their fields.
    Variant HeaderKeyValues(std::string& keyFields) const;
    /// Clears the colour marks and turns colour management off on this screen.
    void SwitchColorsOff();
    /// Makes the page active and tells pgHeadChange.
    void SelectPage(TTabSheet* page);

    // Handlers bound by the form file.
    void SingleFormKeyDown(TObject* sender, Word& key, TShiftState shift);
    void SingleFormKeyPress(TObject* sender, char32_t& key);
    void SingleFormClose(TObject* sender, TCloseAction& action);
    void SingleFormCloseQuery(TObject* sender, bool& canClose);
    void pgHeadChanging(TObject* sender, bool& allowChange);
    void pgHeadChangeEvent(TObject* sender);
    void btnOKClick(TObject* sender);
    void btnCancelClick(TObject* sender);
    void miPrintRecordsClick(TObject* sender);
    void miPreviewClick(TObject* sender);
    void miTable2ExcelClick(TObject* sender);
    void miTable2Excel2Click(TObject* sender);
    void SavedConditionClick(TObject* sender);
    void gdHeadDblClick(TObject* sender);
    void btnColorQueryClick(TObject* sender);
    void ColorMenuItemClick(TObject* sender);
    void gdHeadCalcCellColors(TObject* sender, TField* field, TGridDrawState state, bool highlight,
                              TFont* font, TBrush* brush);
    void gdHeadMouseMove(TObject* sender, TShiftState shift, int x, int y);
    void miOptionsClick(TObject* sender);

private:
    /// Whether the active page is one of the input pages (not the browse page).
    bool OnInputPage() const;
    /// The index of the last input page whose tab shows.
    int LastInputPageIndex() const;
    void ListPageLastControls();
    /// Runs a condition with the hourglass, as the query dialog's OK does.
    bool RunQuery(const std::string& condition, const std::string& order, bool adjust);
    void FocusIfPossible(TWinControl* control);
    void ShowBrowsePage();
    /// The colour set-up of the first show; an unreadable definition colours nothing.
    void PrepareColors();
    void InstallColorHooks();
};
