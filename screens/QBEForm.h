#pragma once
// TQBEForm, the query-by-example dialog of the document screens: a condition grid (field,
// operator, value, joining word), an advanced page with free condition text, a record limit
// and the user's saved plans. OK turns the input into a condition and an order text; a value
// the condition cannot take is named in a message and the dialog stays open with its rows.
#include "query/KtQBE.h"
#include "query/QBEPlan.h"
#include "query/QBEPlanStore.h"
#include "screens/KTForm.h"

#include <functional>
#include <string>
#include <vector>

class TAlignedStringGrid;
class TBitBtn;
class TButton;
class TCheckBox;
class TComboBox;
class TDataSet;
class TdmRadical;
class TExtPageControl;
class TListBox;
class TMemo;
class TPanel;
class TLabel;
class TQBEPlanStore;
class TRadioGroup;
class TSpeedButton;
class TTabSheet;
class TEdit;
class TPopupMenu;

/// A field offered on an advanced page: the entry shown (label, tab, column or expression)
/// and what its value editor and condition line need.
struct TQBEAdvancedEntry {
    std::string Text;
    TQBEAdvancedField Field;
    std::string EditMask;
    std::vector<TQBEValueItem> ValueList;
    bool IsCheckBox = false;
};

/// The editors of an advanced page, head or body: a field, an operator and a value become a
/// condition line of the page's memo, joined to the lines before by the chosen word.
struct TQBEConditionEditors {
    TComboBox* Field = nullptr;
    TComboBox* Operator = nullptr;
    TComboBox* Value = nullptr;
    TCheckBox* CheckValue = nullptr;
    TRadioGroup* Logic = nullptr;
    TMemo* Lines = nullptr;
    /// The table and select list the page's lines are written for.
    std::string Table;
    std::string Expressions;
    /// The page's fields, in the order of its field list.
    std::vector<TQBEAdvancedEntry> Entries;
};

class TQBEForm : public TKTForm {
    DECLARE_CLASS(TQBEForm, TKTForm)
    explicit TQBEForm(TComponent* owner);
    ~TQBEForm() override;

    TPanel* Panel2 = nullptr;
    TComboBox* cbTopRow = nullptr;
    TPanel* pnlCondition = nullptr;
    TButton* btnInsert = nullptr;
    TButton* btnOpen = nullptr;
    TButton* btnDelete = nullptr;
    TListBox* lstCondition = nullptr;
    TExtPageControl* ExtPageControl1 = nullptr;
    TTabSheet* TabSheet1 = nullptr;
    TAlignedStringGrid* sg1 = nullptr;
    TTabSheet* TabSheet2 = nullptr;
    TComboBox* cboField = nullptr;
    TComboBox* CbOperator = nullptr;
    TComboBox* cboValue = nullptr;
    TCheckBox* ckbValue = nullptr;
    TBitBtn* BbAssign = nullptr;
    TBitBtn* BBClear = nullptr;
    TRadioGroup* rgLogic = nullptr;
    TMemo* Memo1 = nullptr;
    TCheckBox* chkBody = nullptr;
    TLabel* Label1 = nullptr;
    TListBox* ListBox1 = nullptr;
    TSpeedButton* SpeedButton1 = nullptr;
    TSpeedButton* SpeedButton2 = nullptr;
    TListBox* ListBox2 = nullptr;
    TTabSheet* TabSheet3 = nullptr;
    TComboBox* cboField2 = nullptr;
    TComboBox* CbOperator2 = nullptr;
    TComboBox* cboValue2 = nullptr;
    TCheckBox* ckbValue2 = nullptr;
    TBitBtn* BbAssign2 = nullptr;
    TBitBtn* BBClear2 = nullptr;
    TRadioGroup* rgLogic2 = nullptr;
    TMemo* Memo2 = nullptr;
    TPanel* Panel1 = nullptr;
    TBitBtn* BBOK = nullptr;
    TBitBtn* BBCancel = nullptr;

    /// Binds the head: offered fields, one grid row per visible key field, the plan list.
    void SetupMain(TDataSet* dataSet, const std::string& headTable, bool hideTopRows,
                   const std::string& headExpressions, const std::string& headKeyFields);
    /// Binds the body of a master-detail screen: body conditions may then be switched on and
    /// the body page offers the body's fields.
    void SetupBody(TDataSet* dataSet, const std::string& bodyTable, const std::string& bodyJoin,
                   const std::string& bodyExpressions, const std::string& bodyKeyFields);
    /// Appends a field (its expression) to the advanced page's sort list.
    void AddSortField(const std::string& text, const std::string& expression, bool descending);
    /// The data module whose server keeps the plans and whose date settings values follow.
    void SetModule(TdmRadical* module);

    /// Asks the server whether it takes a condition and order (as the screen will send them);
    /// answers the server's reason when it does not. Installed by the screen.
    std::function<std::string(const std::string& condition, const std::string& order)>
        ConditionCheck;

    /// Shows the dialog; on OK true with the condition (for the database) and the order.
    bool Execute(std::string& condition, std::string& order);
    /// The last built condition, unconverted.
    std::string GetCondition() const { return condition_; }
    /// The order of the last built condition: the sort chosen, else the head's key fields.
    std::string GetOrder() const;
    int GetTopRows() const;
    void SetTopRows(int rows);
    /// The condition and order of the dialog's current input without showing it (a saved plan
    /// just loaded); false (the user told why) when a value cannot be taken.
    bool BuildCondition(std::string& condition, std::string& order);
    /// Restores a saved plan; false when the text is not a plan of that page.
    bool LoadPlan(int page, const std::string& text);
    /// The grid's rows from row 1.
    std::vector<TQBERow> GridRows() const;

    void LoadPlanList();
    void SavePlan();
    void OpenPlan();
    void DeletePlan();
    /// Gives a plan a new name; false (the user told why) when the name cannot be taken.
    bool RenamePlan(const std::string& oldName, const std::string& newName);

    // Handlers bound by the form file; the advanced pages' editors share theirs, the sender
    // telling the page.
    void FormCloseQuery(TObject* sender, bool& canClose);
    void QBEFormShow(TObject* sender);
    void btnInsertClick(TObject* sender);
    void btnOpenClick(TObject* sender);
    void btnDeleteClick(TObject* sender);
    void lstConditionKeyDown(TObject* sender, Word& key, TShiftState shift);
    void ExtPageControl1Change(TObject* sender);
    /// Opens the selected plan's caption for editing; Enter or leaving renames, Esc keeps it.
    void BeginRename();
    /// The caption editor while a plan's caption is being edited; nullptr otherwise.
    TEdit* CaptionEditor() const { return renaming_ ? captionEditor_ : nullptr; }
    /// Drops down the choices of the grid's current cell (fields, operators, the field's
    /// values, joining words) as a menu under it; the chosen one fills the cell.
    void DropDownCell();
    /// The choices of a grid cell; empty when the cell is typed freely.
    std::vector<std::string> CellChoices(int col, int row) const;
    void sg1KeyDown(TObject* sender, Word& key, TShiftState shift);
    void sg1KeyPress(TObject* sender, char32_t& key);
    void cbTopRowKeyPress(TObject* sender, char32_t& key);
    void sg1MouseWheel(TObject* sender, TShiftState shift, TPoint at, bool& handled);
    void sg1Click(TObject* sender);
    void sg1SelectCell(TObject* sender, int col, int row, bool& canSelect);
    void cboFieldChange(TObject* sender);
    void cboValueKeyPress(TObject* sender, char32_t& key);
    void BbAssignClick(TObject* sender);
    void BBClearClick(TObject* sender);
    void Memo1Change(TObject* sender);
    void chkBodyClick(TObject* sender);
    void SpeedButton1Click(TObject* sender);
    void SpeedButton2Click(TObject* sender);

    /// The advanced page's fields, in the order of cboField and ListBox1.
    const std::vector<TQBEAdvancedEntry>& AdvancedEntries() const { return head_.Entries; }
    /// The body page's fields, in the order of cboField2.
    const std::vector<TQBEAdvancedEntry>& BodyEntries() const { return body_.Entries; }

private:
    TQueryContext context_;
    TRecordInfoList fields_;
    std::vector<TQBEOperator> operators_;
    TdmRadical* module_ = nullptr;
    TQBEPlanStore* store_ = nullptr;
    std::vector<TQBEStoredPlan> plans_;
    std::string condition_;
    std::string order_;
    bool bodyBound_ = false;
    /// The sort list beside ListBox2's lines: expression and direction.
    std::vector<TQBESortEntry> sort_;
    TQBEConditionEditors head_;
    TQBEConditionEditors body_;
    TEdit* captionEditor_ = nullptr;
    TPopupMenu* cellChoices_ = nullptr;
    bool renaming_ = false;
    std::string renamedFrom_;

    /// Ends the caption editing, renaming the plan when `commit`; the list takes the focus
    /// back unless the user is leaving for another control.
    void EndRename(bool commit, bool refocus = true);
    void ShowPage(TTabSheet* page);

    /// The field chosen in each grid row when its cells were last set up.
    std::vector<std::string> rowFields_;

    const TRecordInfo* RowField(int row) const;
    /// A new last row with the first operator and "AND", and the cell moved into it.
    void AppendGridRow();
    bool CanAppendGridRow() const;
    /// Removes rows without a field (a single first row stays); true when any went.
    bool RemoveEmptyGridRows();
    /// Row `row` takes its field: a new field empties the value (a check box gets "N").
    void SetupRowField(int row);
    /// Presets an empty operator and joining word of the row.
    void PresetRow(int row);
    /// Whether the row's value can stay; false (the user told why) for a wrong date or month.
    bool CheckGridValue(int row);
    /// A year-month as the screen shows it, as stored ("YYYYMM"); empty when not one.
    std::string StoredYearMonth(const std::string& text) const;

    /// The editors of the page `sender` belongs to.
    TQBEConditionEditors& EditorsOf(TObject* sender);
    /// Fills the page's field list from the dataset's fields.
    void FillAdvancedFields(TDataSet* dataSet, TQBEConditionEditors& editors, bool body);
    /// The value list and check-box look the owner screen gives the field.
    void ScreenLook(const std::string& fieldName, std::vector<TQBEValueItem>& valueList,
                    bool& isCheckBox) const;
    static const TQBEAdvancedEntry* ChosenAdvancedEntry(const TQBEConditionEditors& editors);
    /// The value of the page's editor as the condition takes it; empty when none.
    static std::string AdvancedValue(const TQBEConditionEditors& editors,
                                     const TQBEAdvancedEntry& entry);

    /// Line `index` of the dialog's messages.
    std::string MessageLine(int index);
    /// Builds the condition and order of the active page; false (the user told why) when a
    /// value cannot be taken.
    bool DoCondition();
    void SetGridRows(const std::vector<TQBERow>& rows);
    TQBEPlan CurrentPlan() const;
    const TQBEStoredPlan* SelectedPlan() const;
};
