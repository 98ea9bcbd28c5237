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
#include "personal/libUDF.h"
#include "platform/widgets/Grids.h"
#include "screens/BaseCF.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class TColorComponents;
class TColorQBEForm;
class TCanvas;
class TExtPageControl;
class TField;
class TKtBtnDBEdit;
struct TImportDocument;
class TDataComboBox;
class TDataGrid;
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
    TTabSheet* tbsUDF = nullptr;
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
    TToolButton* btnCalc = nullptr;
    TMenuItem* miCacl = nullptr;
    TMenuItem* miVoucherFormats = nullptr;
    TMenuItem* miVoucherFormatsPrint = nullptr;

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
    /// Whether the attachment window can be opened (an heir switches it on).
    bool AttachmentsOn = false;
    /// The header fields (upper-cased) that link to another program (ADMMR MR004, MR005).
    std::vector<std::string> LinkFields;
    /// A left click in gdHead now follows the link of its cell.
    bool LinkArmed = false;
    /// The grid's hint is the link hint (a colour hint may show otherwise).
    bool LinkHintShown = false;
    /// The header field whose value keys the user's default voucher format; empty: the first
    /// key field.
    std::string VoucherKeyField;
    /// Set by the import of start mode 11: the screen closes at the end of its first show.
    bool CloseAfterImport = false;
    /// The key texts (values joined by "||") of this program's documents with attachments,
    /// sorted.
    std::vector<std::string> AttachmentKeys;
    /// The header rules ("Z01") with related fields, hooked to the fields they follow.
    TUDFFields UDFRules;

    // ---- virtual operations, in slot order ----
    virtual void pgHeadChange(TObject* sender);
    virtual TField* FindMainField(const std::string& tableName, const std::string& fieldName);
    /// The attachment window "AnnexaC.Class1" for the current document.
    virtual void OpenAttachments();
    /// Whether the current document's key text is among AttachmentKeys.
    virtual bool HasAttachment();
    /// Reads AttachmentKeys again from the server's ATTACH table.
    virtual void LoadAttachmentKeys();
    /// The rule's formula computed on the server with the texts of its related fields (a
    /// related field of another table takes the value named like it in `values`, when
    /// given). Raises when the server refuses the formula; empty when it answers nothing.
    virtual void FetchUDFData(const TUDFField& rule,
                              const std::vector<std::pair<std::string, std::string>>* values,
                              std::string& result);
    /// A related header field changed: every rule that follows it is computed again into its
    /// target field. The first failure of a pass is told, later ones stay silent.
    virtual void AssignUDFFields(TField* sender);
    /// Start mode 11: adds and saves the documents of the import text (see DataImport.h),
    /// each value entered as typed input is. A text that is refused, or a value a check
    /// refuses, is told with its reason; a refused text saves nothing, a refused value stops
    /// the import at its document (those before it are saved). Answers how many were saved.
    virtual int ImportDocument(const std::string& xmlText);
    /// Opens the program the link of the grid's selected cell names, on the record its value
    /// and the link row give (ADMMR). Nothing without a link row or a value.
    virtual void FollowLink(TDataGrid* grid, TDataSet* dataSet);
    /// The value that keys the current document's default voucher format.
    virtual void GetVoucherKey(std::string& value);
    /// Lists the print program's voucher formats (WARRANT) as radio items of the menu, the
    /// user's default ticked; a menu that has items stays as it is unless `reload`.
    virtual void FillVoucherFormats(TMenuItem* menu, bool reload);
    /// Outside the Simplified Chinese set-up (system and interface code page both 936) the
    /// header's editable combo boxes must be filled: they join RequiredFields.
    virtual void RequireComboFields();
    /// Whether combo boxes are required: anywhere but the Simplified Chinese set-up.
    bool ComboBoxesRequired() const;
    /// The comma list of the fields of `dataSet` bound to enabled, visible, writable combo
    /// boxes of the screen that `take` accepts, whose field exists, can be changed and is not
    /// yet required (`dataSetName` in RequiredFields).
    std::string RequirableComboFields(TDataSet* dataSet, const std::string& dataSetName,
                                      const std::function<bool(TDataComboBox*)>& take);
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
    void SetupUDF() override;
    void LookupF2(Word& key, TWinControl* control) override;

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

    // ---- links ----
    /// Reads LinkFields (at the first show).
    void LoadLinkFields();
    /// The condition a link row gives for the current record of the dataset; empty for none.
    /// Values go in as quoted texts; a field name that is no plain name gives none.
    std::string LinkCondition(const std::vector<std::string>& row, TDataSet* dataSet);
    /// The grid's hint and cursor for a link cell (on) or none (off).
    void ShowLinkHint(bool on);
    void gdHeadMouseMove(TObject* sender, TShiftState shift, int x, int y);
    void gdHeadMouseDown(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);
    void gdHeadKeyDown(TObject* sender, Word& key, TShiftState shift);
    void gdHeadKeyUp(TObject* sender, Word& key, TShiftState shift);

    // ---- voucher formats ----
    /// The user's default format for the key; "<New>" when there is none.
    void GetDefaultVoucherFormat(const std::string& key, std::string& format);
    /// Ticks the item of the current document's default format.
    void MarkDefaultVoucherFormat(TMenuItem* menu);
    /// The format the next print uses: the current document's default; empty for none.
    std::string ChosenVoucherFormat();
    /// Asks, then makes the item's format the default for the current document's key, or
    /// (when it was ticked) removes the default.
    void MenuItemVoucherFormatClick(TObject* sender);
    void MenuItem1Click(TObject* sender);
    void popPrintPopup(TObject* sender);

    // ---- user-defined fields ----
    /// The program's rules of a kind ("Z01", "Z01D") and filter ("N", "Y", other: all), their
    /// related fields resolved to header fields.
    void LoadUDFRules(const std::string& program, const std::string& kind,
                      const std::string& filter, TUDFFields& rules);
    /// Loads the rules with related fields into UDFRules and makes every related header field
    /// recompute them when it changes (its own OnChange still runs first).
    void HookUDFRules(const std::string& program, const std::string& kind);
    /// A copied document's user-defined fields: the source's values (in the order the program's
    /// ADMTJ rows of the kind list them) stand for the related fields named
    /// "other." + table + field, and every rule of the kind whose target the dataset has is
    /// computed into it. The first failure is told, later ones stay silent.
    void FillUDFFromOther(const std::string& program, const std::string& kind, TDataSet* dataSet,
                          const std::vector<std::string>& values);
    /// The hints of the user-defined fields' look-up buttons, by the layout document.
    void SetUDFButtonHints();
    /// F2 on a user-defined field: the look-up the layout document names for the control,
    /// or the common phrases. A chosen value longer than the field is refused with a message
    /// and the field keeps its value.
    void LookupUDF(TDataSet* dataSet, TWinControl* control);
    /// The same for a field shown in a grid: the layout settings of the grid's column.
    void LookupUDF(TDataSet* dataSet, TField* field, const std::string& gridName);
    /// True when the value fits the user-defined field; otherwise the user is told that the
    /// value is too long for it (nothing is written) and the answer is false.
    bool CheckUDFValueFits(TField* field, const std::string& value);
    /// The layout document whose combo default texts are written into new records: a default
    /// too long for its field is left out, and the user is told so once.
    TMT_Doc* DefaultsLayout();

    /// Opens the host's calculator with the control's text and writes a non-empty answer
    /// back: a data edit into its field (when the field and the edit take it), or into its
    /// text without a field; a plain edit into its text; a data grid into its selected field.
    /// Combo boxes and other controls only show the calculator. Errors are ignored.
    virtual void CalcIntoControl(TWinControl* control);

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
    /// The message of the colour rule the row under the mouse meets, as the grid's hint.
    void ShowColorHint(int x, int y);
    void miOptionsClick(TObject* sender);
    void btnCalcClick(TObject* sender);

private:
    /// Whether the active page is one of the input pages (not the browse page).
    bool OnInputPage() const;
    /// The index of the last input page whose tab shows.
    int LastInputPageIndex() const;
    /// The next page (step 1) or the one before (step -1) whose tab shows, wrapping.
    int ShownPageIndex(int from, int step) const;
    void ListPageLastControls();
    /// Runs a condition with the hourglass, as the query dialog's OK does.
    bool RunQuery(const std::string& condition, const std::string& order, bool adjust);
    void FocusIfPossible(TWinControl* control);
    /// Refuses (EDataImport) a value its field could never take: a field the dataset lacks or
    /// that is not entered, a number field given no number, a text longer than the field.
    void CheckImportValues(TDataSet* dataSet,
                           const std::vector<std::pair<std::string, std::string>>& values,
                           const std::string& where);
    /// Enters one document of an import; false (after saying why) when a check refuses it.
    bool ImportOne(const TImportDocument& document, int number);
    /// The look-up of a user-defined field, its layout settings read through `attribute`.
    void RunUDFLookup(TDataSet* dataSet, TField* field,
                      const std::function<std::string(const std::string&)>& attribute);
    /// Writes a computed value into a user-defined field; false when the field refuses it or
    /// cannot hold it whole (nothing is cut to fit).
    bool WriteUDFValue(TField* target, const std::string& value);
    /// Computes one rule (related values from their fields, else from values) and writes it
    /// into target; the first failure of a pass (reported still false) is told to the user.
    void ApplyUDFRule(const TUDFField& rule, TField* target, bool& reported,
                      const std::vector<std::pair<std::string, std::string>>* values = nullptr);
    /// Removes the attachment rows of a deleted document (failures are only logged).
    void DeleteAttachmentRows(const std::string& keyText);
    void ShowBrowsePage();
    /// The colour set-up of the first show; an unreadable definition colours nothing.
    void PrepareColors();
    void InstallColorHooks();
};
