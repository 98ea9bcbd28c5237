/*
 * Builds a query condition and sort order with one of two editors. The grid page (TabSheet1) holds
 * rows of field, operator, value and joining word. The advanced pages add built condition lines to
 * Memo1 for the head and Memo2 for the body, next to a sort list. SetModule, SetupMain and
 * SetupBody fill the shared context_, the field lists and the plan list before showing. An OK
 * close runs DoCondition and, when set, ConditionCheck; Execute then returns condition_ and the
 * order. Plans save and restore either editor through store_.
 */
#include "screens/QBEForm.h"

#include "broker/Brokers.h"
#include "controls/ExtPage.h"
#include "controls/FDbChkBox.h"
#include "data/RadicalCD.h"
#include "localisation/CodeConverter.h"
#include "platform/controls/Keys.h"
#include "platform/controls/Menus.h"
#include "platform/dataaware/DBCtrls.h"
#include "platform/dataaware/DataCombo.h"
#include "platform/datasets/DB.h"
#include "platform/datasets/Fields.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/SysUtils.h"
#include "platform/widgets/AlignedGrid.h"
#include "platform/widgets/Buttons.h"
#include "platform/widgets/ComCtrls.h"
#include "platform/widgets/Dialogs.h"
#include "platform/widgets/ExtCtrls.h"
#include "platform/widgets/StdCtrls.h"
#include "query/QBEPlanStore.h"
#include "runtime/LibStrs.h"
#include "screens/DocuConditionCF.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

// Links the form file's component and handler names to this class's fields and methods.
const TClassInfo& TQBEForm::StaticClass() {
    return DescribeClass<TQBEForm>([](TClassBuilder<TQBEForm>& c) {
        c.FormFile("screens/QBEForm.form");
        c.Field("Panel2", &TQBEForm::Panel2);
        c.Field("cbTopRow", &TQBEForm::cbTopRow);
        c.Field("pnlCondition", &TQBEForm::pnlCondition);
        c.Field("btnInsert", &TQBEForm::btnInsert);
        c.Field("btnOpen", &TQBEForm::btnOpen);
        c.Field("btnDelete", &TQBEForm::btnDelete);
        c.Field("lstCondition", &TQBEForm::lstCondition);
        c.Field("ExtPageControl1", &TQBEForm::ExtPageControl1);
        c.Field("TabSheet1", &TQBEForm::TabSheet1);
        c.Field("sg1", &TQBEForm::sg1);
        c.Field("TabSheet2", &TQBEForm::TabSheet2);
        c.Field("cboField", &TQBEForm::cboField);
        c.Field("CbOperator", &TQBEForm::CbOperator);
        c.Field("cboValue", &TQBEForm::cboValue);
        c.Field("ckbValue", &TQBEForm::ckbValue);
        c.Field("BbAssign", &TQBEForm::BbAssign);
        c.Field("BBClear", &TQBEForm::BBClear);
        c.Field("rgLogic", &TQBEForm::rgLogic);
        c.Field("Memo1", &TQBEForm::Memo1);
        c.Field("chkBody", &TQBEForm::chkBody);
        c.Field("Label1", &TQBEForm::Label1);
        c.Field("ListBox1", &TQBEForm::ListBox1);
        c.Field("SpeedButton1", &TQBEForm::SpeedButton1);
        c.Field("SpeedButton2", &TQBEForm::SpeedButton2);
        c.Field("ListBox2", &TQBEForm::ListBox2);
        c.Field("TabSheet3", &TQBEForm::TabSheet3);
        c.Field("cboField2", &TQBEForm::cboField2);
        c.Field("CbOperator2", &TQBEForm::CbOperator2);
        c.Field("cboValue2", &TQBEForm::cboValue2);
        c.Field("ckbValue2", &TQBEForm::ckbValue2);
        c.Field("BbAssign2", &TQBEForm::BbAssign2);
        c.Field("BBClear2", &TQBEForm::BBClear2);
        c.Field("rgLogic2", &TQBEForm::rgLogic2);
        c.Field("Memo2", &TQBEForm::Memo2);
        c.Field("Panel1", &TQBEForm::Panel1);
        c.Field("BBOK", &TQBEForm::BBOK);
        c.Field("BBCancel", &TQBEForm::BBCancel);
        c.Method("FormCloseQuery", &TQBEForm::FormCloseQuery);
        c.Method("QBEFormShow", &TQBEForm::QBEFormShow);
        c.Method("btnInsertClick", &TQBEForm::btnInsertClick);
        c.Method("btnOpenClick", &TQBEForm::btnOpenClick);
        c.Method("btnDeleteClick", &TQBEForm::btnDeleteClick);
        c.Method("lstConditionKeyDown", &TQBEForm::lstConditionKeyDown);
        c.Method("ExtPageControl1Change", &TQBEForm::ExtPageControl1Change);
        c.Method("sg1KeyDown", &TQBEForm::sg1KeyDown);
        c.Method("sg1KeyPress", &TQBEForm::sg1KeyPress);
        c.Method("cbTopRowKeyPress", &TQBEForm::cbTopRowKeyPress);
        c.Method("sg1MouseWheel", &TQBEForm::sg1MouseWheel);
        c.Method("sg1Click", &TQBEForm::sg1Click);
        c.Method("sg1SelectCell", &TQBEForm::sg1SelectCell);
        c.Method("cboFieldChange", &TQBEForm::cboFieldChange);
        c.Method("cboValueKeyPress", &TQBEForm::cboValueKeyPress);
        c.Method("BbAssignClick", &TQBEForm::BbAssignClick);
        c.Method("BBClearClick", &TQBEForm::BBClearClick);
        c.Method("Memo1Change", &TQBEForm::Memo1Change);
        c.Method("chkBodyClick", &TQBEForm::chkBodyClick);
        c.Method("SpeedButton1Click", &TQBEForm::SpeedButton1Click);
        c.Method("SpeedButton2Click", &TQBEForm::SpeedButton2Click);
    });
}
REGISTER_CLASS(TQBEForm)

TQBEForm::TQBEForm(TComponent* owner) : TKTForm(owner) {}

// store_ belongs to the form and is deleted with it.
TQBEForm::~TQBEForm() {
    delete store_;
}

// index is zero-based, so MessageLine(0) is the list's first line. CRLF breaks in the language
// text become plain line feeds before the split.
std::string TQBEForm::MessageLine(int index) {
    // Without a language package the messages still say what went wrong.
    static const char* const defaults =
        "请输入条件值!\n保存方案失败!\n方案名\n日期\n开启方案失败!\n"
        "是否删除方案: \n日期不正确!\n月份不正确!\n方案名不可空白!\n"
        "方案名不可超过20个字!\n方案名已存在!\n方案改名失败!";
    std::string lines;
    GetLangText("TQBEForm", "moMsgLngLines", lines, true, defaults);
    return GetDelimitedItem(StringReplace(lines, "\r\n", "\n", rfReplaceAll), "\n", index + 1);
}

// Replaces the plan store and deletes the old one. A null module leaves no store and keeps the
// earlier context values.
void TQBEForm::SetModule(TdmRadical* module) {
    module_ = module;
    delete store_;
    store_ = module ? new TQBEPlanStore(*module) : nullptr;
    if (!module)
        return;
    context_.DateOrder = module->DateOrder;
    context_.DateSeparator = module->DateSeparator;
    context_.DateMask = module->DateFieldEditMask();
    context_.YearMonthMask = module->YMFieldEditMask();
    // The lambda keeps the module pointer, so the module must outlive the use of context_.
    context_.EncodeYearMonth = [module](const std::string& text) {
        return module->EncodeYearMonth(text);
    };
    if (module->Broker)
        context_.DBName = module->Broker->DBName;
}

// Collects the grid's searchable fields, titles the columns, seeds one row for each head key field
// and lists the saved plans. context_'s head values are set first because HeadFieldExpression and
// the advanced field list read them.
void TQBEForm::SetupMain(TDataSet* dataSet, const std::string& headTable, bool hideTopRows,
                         const std::string& headExpressions, const std::string& headKeyFields) {
    context_.HeadTable = headTable;
    context_.HeadExpressions = headExpressions;
    context_.HeadKeyFields = headKeyFields;
    std::string operatorLines;
    GetLangText("TQBEForm", "C_Operators", operatorLines, true, "");
    // Operators come only from the language package; seeded rows and PresetRow take the first one.
    operators_ = ParseQBEOperators(operatorLines);
    Panel2->SetVisible(!hideTopRows);
    fields_.Clear();
    // Only visible data fields of a kind QBEFieldKind knows, and with a head expression, reach the
    // grid's list.
    for (int i = 0; dataSet && i < dataSet->FieldCount(); ++i) {
        TField* field = dataSet->Fields().Fields(i);
        std::string expression;
        if (field->FieldKind() != fkData || !field->Visible() ||
            QBEFieldKind(field->DataType()) == TQBEFieldKind::None ||
            !HeadFieldExpression(field->FieldName(), context_, expression))
            continue;
        TRecordInfo info{Trim(field->DisplayLabel()), expression, field->DataType(),
                         field->EditMask(),           {},         false};
        // The owner screen's control for the field decides whether the value is a Y/N check or a
        // pick list.
        ScreenLook(field->FieldName(), info.ValueList, info.IsCheckBox);
        fields_.Add(field->FieldName(), info);
    }
    // Runs after the context is set, and EditorsOf(cboField) picks the head side, so the head
    // table and expressions are the ones just stored.
    FillAdvancedFields(dataSet, EditorsOf(cboField), false);
    // Column titles from the language package; the widths fit field, operator, value, word.
    const struct {
        const char* Key;
        const char* Default;
        int Width;
    } columns[] = {{"Cells00", "查询字段", 131},
                   {"Cells10", "操作符", 88},
                   {"Cells20", "条件", 187},
                   {nullptr, "", 32}};
    // The fourth column has no language key and keeps an empty title.
    for (int col = 0; col < 4; ++col) {
        std::string title = columns[col].Default;
        if (columns[col].Key)
            GetLangText("TQBEForm", columns[col].Key, title, true, columns[col].Default);
        sg1->SetCells(col, 0, title);
        sg1->SetColWidths(col, columns[col].Width);
    }
    std::vector<TQBERow> rows;
    // Key fields missing from fields_ get no row. An empty key list leaves the single blank row
    // that SetGridRows makes.
    for (int i = 1; i <= CountItems(headKeyFields, ","); ++i)
        if (const TRecordInfo* key =
                fields_.FindByName(Trim(GetDelimitedItem(headKeyFields, ",", i))))
            rows.push_back({key->Label, operators_.front().Display, "", "AND"});
    SetGridRows(rows);
    ShowPage(TabSheet1);
    // Without a module there is no store, so no plans are listed.
    if (store_)
        LoadPlanList();
}

// Marks the body as bound, which lets DoCondition use Memo2. The body check box shows only when
// the top panel does.
void TQBEForm::SetupBody(TDataSet* dataSet, const std::string& bodyTable,
                         const std::string& bodyJoin, const std::string& bodyExpressions,
                         const std::string& bodyKeyFields) {
    context_.BodyTable = bodyTable;
    context_.BodyJoin = bodyJoin;
    context_.BodyExpressions = bodyExpressions;
    context_.BodyKeyFields = bodyKeyFields;
    bodyBound_ = true;
    chkBody->SetVisible(Panel2->Visible());
    FillAdvancedFields(dataSet, EditorsOf(cboField2), true);
}

// ListBox2 and sort_ stay parallel: item i of the list is entry i of sort_.
void TQBEForm::AddSortField(const std::string& text, const std::string& expression,
                            bool descending) {
    ListBox2->Items()->Add(text);
    sort_.push_back({expression, descending});
}

// Reads every data row below the title row, blank ones included.
std::vector<TQBERow> TQBEForm::GridRows() const {
    std::vector<TQBERow> rows;
    for (int row = 1; row < sg1->RowCount(); ++row)
        rows.push_back(
            {sg1->Cells(0, row), sg1->Cells(1, row), sg1->Cells(2, row), sg1->Cells(3, row)});
    return rows;
}

void TQBEForm::SetGridRows(const std::vector<TQBERow>& rows) {
    // At least one data row is kept. No rows give a RowCount of 2 with row 1 blank except for AND;
    // three rows give a RowCount of 4.
    sg1->SetRowCount(std::max<int>(2, static_cast<int>(rows.size()) + 1));
    for (int col = 0; col < 4; ++col)
        sg1->SetCells(col, 1, "");
    sg1->SetCells(3, 1, "AND");
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const int row = static_cast<int>(i) + 1;
        sg1->SetCells(0, row, rows[i].Label);
        sg1->SetCells(1, row, rows[i].Operator);
        sg1->SetCells(2, row, rows[i].Value);
        sg1->SetCells(3, row, rows[i].Join);
    }
    // rowFields_ records each row's field label, so SetupRowField can tell a new field from the
    // one already set.
    rowFields_.assign(sg1->RowCount(), "");
    for (int row = 1; row < sg1->RowCount(); ++row)
        rowFields_[row] = sg1->Cells(0, row);
}

// The limit is a count of records: digits and backspace only.
void TQBEForm::cbTopRowKeyPress(TObject*, char32_t& key) {
    if (key != '\b' && !(key >= '0' && key <= '9'))
        key = 0;
}

int TQBEForm::GetTopRows() const {
    return ParseTopRows(cbTopRow->Text());
}

// A count not in the list is inserted at the top: SetTopRows(300) with no "300" item adds it as
// item 0 and selects it.
void TQBEForm::SetTopRows(int rows) {
    const std::string text = IntToStr(rows);
    int index = cbTopRow->Items()->IndexOf(text);
    if (index < 0) {
        cbTopRow->Items()->Insert(0, text);
        index = 0;
    }
    cbTopRow->SetItemIndex(index);
    cbTopRow->SetText(text);
}

// The grid page builds the condition from its rows and clears the order. The advanced pages use
// both memos and the sort list. A value error from a builder is shown and gives false.
bool TQBEForm::DoCondition() {
    try {
        if (ExtPageControl1->ActivePage() == TabSheet1) {
            condition_ = BuildGridCondition(GridRows(), fields_, context_, operators_);
            order_.clear();
        } else {
            // Body lines count only when SetupBody ran and the body box is ticked.
            const bool body = bodyBound_ && chkBody->Checked();
            condition_ = BuildAdvancedCondition(Memo1->Lines()->Text(), Memo2->Lines()->Text(),
                                                body, context_);
            order_ = BuildOrderText(sort_, context_);
        }
        return true;
    } catch (const EQueryValue& e) {
        MessageDlg(e.what(), mtError, {mbOK});
        return false;
    }
}

// A condition that fails to build keeps the dialog open. So does a non-empty refusal from
// ConditionCheck, which gets the condition in stored characters and the order, or the head key
// fields when no order was chosen.
void TQBEForm::FormCloseQuery(TObject*, bool& canClose) {
    if (ModalResult() != mrOk)
        return;
    if (!DoCondition()) {
        canClose = false;
        return;
    }
    if (!ConditionCheck)
        return;
    // The server's answer while the user can still mend the rows or the text.
    const std::string converted =
        KtConverter ? VarToStr(KtConverter->FromScreen(condition_)) : condition_;
    const std::string order = Trim(order_).empty() ? context_.HeadKeyFields : order_;
    if (std::string refused = ConditionCheck(converted, order); !refused.empty()) {
        MessageDlg(refused, mtError, {mbOK});
        canClose = false;
    }
}

// Body conditions are a choice for one query: every showing starts with them off.
void TQBEForm::QBEFormShow(TObject* sender) {
    TKTForm::FormShow(sender);
    // chkBody is hidden when there is no body or the top panel is hidden; the pages then stay as
    // they are.
    if (!chkBody->Visible())
        return;
    if (ExtPageControl1->ActivePage() == TabSheet3)
        ShowPage(TabSheet2);
    TabSheet3->SetTabVisible(false);
    chkBody->SetChecked(false);
}

// condition_ was built by FormCloseQuery during the OK close, so this only converts and returns
// it.
bool TQBEForm::Execute(std::string& condition, std::string& order) {
    if (ShowModal() != mrOk)
        return false;
    condition = KtConverter ? VarToStr(KtConverter->FromScreen(condition_)) : condition_;
    order = GetOrder();
    return true;
}

// An empty order falls back to the head key fields.
std::string TQBEForm::GetOrder() const {
    return Trim(order_).empty() ? context_.HeadKeyFields : order_;
}

// Builds without showing the dialog, with the same conversion and fallback as Execute.
bool TQBEForm::BuildCondition(std::string& condition, std::string& order) {
    if (!DoCondition())
        return false;
    condition = KtConverter ? VarToStr(KtConverter->FromScreen(condition_)) : condition_;
    order = Trim(order_).empty() ? context_.HeadKeyFields : order_;
    return true;
}

// ---- plans

TQBEPlan TQBEForm::CurrentPlan() const {
    // Page 0 stores the grid rows. Page 1 stores the head text, the sort list, the body switch and
    // the body text. Each sort item is saved as its label, a tab, then its expression.
    TQBEPlan plan;
    plan.Page = ExtPageControl1->ActivePage() == TabSheet1 ? 0 : 1;
    plan.TopRows = cbTopRow->Text();
    if (plan.Page == 0)
        plan.Rows = GridRows();
    else {
        plan.HeadText = Memo1->Lines()->Text();
        for (int i = 0; i < ListBox2->Items()->Count(); ++i)
            plan.Sort.push_back(
                {ListBox2->Items()->Strings(i) + "\t" + sort_[i].Expression, sort_[i].Descending});
        plan.BodyConditions = chkBody->Checked();
        plan.BodyText = Memo2->Lines()->Text();
    }
    return plan;
}

// Text that ParseQBEPlanText rejects changes nothing and gives false.
bool TQBEForm::LoadPlan(int page, const std::string& text) {
    TQBEPlan plan;
    if (!ParseQBEPlanText(page, text, plan))
        return false;
    cbTopRow->SetText(plan.TopRows);
    if (page == 0) {
        ShowPage(TabSheet1);
        SetGridRows(plan.Rows);
    } else {
        ShowPage(TabSheet2);
        Memo1->Lines()->SetText(plan.HeadText);
        ListBox2->Items()->Clear();
        sort_.clear();
        for (const TQBEPlanSortItem& item : plan.Sort) {
            // Each sort item is split at its last tab; an item without a tab uses its whole text
            // as both label and expression.
            const auto tab = item.Text.rfind('\t');
            AddSortField(item.Text.substr(0, tab),
                         tab == std::string::npos ? item.Text : item.Text.substr(tab + 1),
                         item.Descending);
        }
        chkBody->SetChecked(plan.BodyConditions);
        TabSheet3->SetTabVisible(plan.BodyConditions);
        Memo2->Lines()->SetText(plan.BodyText);
    }
    return true;
}

// plans_ and the list keep the store's order; SelectedPlan matches a plan by its caption.
void TQBEForm::LoadPlanList() {
    lstCondition->Items()->Clear();
    plans_ = store_->Load();
    for (const TQBEStoredPlan& plan : plans_)
        lstCondition->Items()->Add(plan.Name);
}

// The dialog asks for the name and whether to replace. A refusal from the store shows
// MessageLine(1) with the store's reason and leaves the list as it was.
void TQBEForm::SavePlan() {
    std::string name;
    bool replace = false;
    if (!store_ || !AskPlanName(this, module_ ? module_->Broker : nullptr, name, replace))
        return;
    const std::string refused =
        store_->Save(name, QBEPlanText(CurrentPlan()), CurrentPlan().Page, replace);
    if (!refused.empty()) {
        MessageDlg(MessageLine(1) + "\n" + refused, mtError, {mbOK});
        return;
    }
    LoadPlanList();
}

// Null when nothing is selected, or when no loaded plan has the selected caption. With two plans
// of one name, the first one wins.
const TQBEStoredPlan* TQBEForm::SelectedPlan() const {
    const int index = lstCondition->ItemIndex();
    if (index < 0 || index >= lstCondition->Items()->Count())
        return nullptr;
    const std::string name = lstCondition->Items()->Strings(index);
    for (const TQBEStoredPlan& plan : plans_)
        if (plan.Name == name)
            return &plan;
    return nullptr;
}

// With no selection nothing happens; a plan text that fails to load shows MessageLine(4).
void TQBEForm::OpenPlan() {
    const TQBEStoredPlan* plan = SelectedPlan();
    if (plan && !LoadPlan(plan->Page, plan->Text))
        MessageDlg(MessageLine(4), mtError, {mbOK});
}

// Asks first with MessageLine(5) and the plan name. A refusal from the store is thrown as an
// Exception and the list is not reloaded.
void TQBEForm::DeletePlan() {
    const TQBEStoredPlan* plan = SelectedPlan();
    if (!store_ || !plan)
        return;
    // The name is copied because plan points into plans_, which LoadPlanList replaces.
    const std::string name = plan->Name;
    if (MessageDlg(MessageLine(5) + name, mtConfirmation, {mbYes, mbNo}) != mrYes)
        return;
    if (std::string refused = store_->Delete(name); !refused.empty())
        throw Exception(refused);
    LoadPlanList();
}

// Checks in order: blank, more than DocuConditionNameMax UTF-8 characters, unchanged, already
// listed. Each refusal shows its message line. An unchanged name succeeds with no store call.
bool TQBEForm::RenamePlan(const std::string& oldName, const std::string& newName) {
    const std::string name = Trim(newName);
    int refusal = -1;
    if (name.empty())
        refusal = 8;
    else if (Utf8CharCount(name) > DocuConditionNameMax)
        refusal = 9;
    else if (name == oldName)
        return true;
    else if (lstCondition->Items()->IndexOf(name) >= 0)
        refusal = 10;
    if (refusal >= 0) {
        MessageDlg(MessageLine(refusal), mtError, {mbOK});
        return false;
    }
    // Without a store a valid name still fails, and no message is shown.
    if (!store_)
        return false;
    if (std::string refused = store_->Rename(oldName, name); !refused.empty()) {
        MessageDlg(MessageLine(11) + "\n" + refused, mtError, {mbOK});
        return false;
    }
    LoadPlanList();
    return true;
}

// ---- pages

// Enter is the grid's own key on the condition page; on the advanced pages it is OK.
void TQBEForm::ShowPage(TTabSheet* page) {
    ExtPageControl1->SetActivePage(page);
    ExtPageControl1Change(ExtPageControl1);
}

void TQBEForm::ExtPageControl1Change(TObject*) {
    BBOK->SetDefault(ExtPageControl1->ActivePage() != TabSheet1);
}

// ---- renaming a plan by editing its caption

namespace {

/// The edit laid over a plan's caption: Enter and Esc end the editing instead of being the
/// dialog's OK and Cancel.
class TCaptionEditor : public TEdit {
    DECLARE_CLASS(TCaptionEditor, TEdit)
    explicit TCaptionEditor(TComponent* owner) : TEdit(owner) {}
    // Taking Enter and Esc keeps them in the edit, where OnKeyDown ends the rename.
    bool WantsKey(Word key, TShiftState shift) const override {
        return key == VK_RETURN || key == VK_ESCAPE || TEdit::WantsKey(key, shift);
    }
};

} // namespace

const TClassInfo& TCaptionEditor::StaticClass() {
    return DescribeClass<TCaptionEditor>([](TClassBuilder<TCaptionEditor>&) {});
}

void TQBEForm::lstConditionKeyDown(TObject*, Word& key, TShiftState) {
    if (key != VK_F2)
        return;
    BeginRename();
    key = 0;
}

// Does nothing while a rename is running or with no plan selected. The editor is made once and
// reused. It is placed over the item by adding the list's position to the item rectangle, as wide
// as the list and at least 21 pixels high.
void TQBEForm::BeginRename() {
    const int index = lstCondition->ItemIndex();
    if (renaming_ || index < 0 || index >= lstCondition->Items()->Count())
        return;
    if (!captionEditor_) {
        captionEditor_ = new TCaptionEditor(this);
        captionEditor_->SetParent(lstCondition->Parent());
        captionEditor_->OnKeyDown = [this](TObject*, Word& key, TShiftState) {
            if (key == VK_RETURN || key == VK_ESCAPE) {
                EndRename(key == VK_RETURN);
                key = 0;
            }
        };
        // Leaving the editor keeps the typed name but does not pull focus back, because focus is
        // already moving elsewhere.
        captionEditor_->OnExit = [this](TObject*) { EndRename(true, false); };
    }
    // renamedFrom_ holds the old caption, both for RenamePlan and for restoring the selection.
    renamedFrom_ = lstCondition->Items()->Strings(index);
    const TRect item = lstCondition->ItemRect(index);
    captionEditor_->SetBounds(lstCondition->Left() + item.Left, lstCondition->Top() + item.Top,
                              lstCondition->Width(), std::max(item.Height() + 4, 21));
    captionEditor_->SetText(renamedFrom_);
    captionEditor_->SetVisible(true);
    captionEditor_->BringToFront();
    renaming_ = true;
    FocusControl(captionEditor_);
    captionEditor_->SelectAll();
}

void TQBEForm::EndRename(bool commit, bool refocus) {
    if (!renaming_)
        return;
    // Cleared before focus moves: focusing the list makes the editor lose focus, and the OnExit
    // call this causes then returns at once instead of renaming a second time.
    renaming_ = false;
    const std::string newName = captionEditor_->Text();
    if (refocus && lstCondition->CanFocus())
        FocusControl(lstCondition);
    captionEditor_->SetVisible(false);
    // Only a committed edit that differs after trimming is sent on; Esc, or the same text, keeps
    // the old name.
    const bool renamed =
        commit && Trim(newName) != renamedFrom_ && RenamePlan(renamedFrom_, newName);
    // A refused name leaves the old caption.
    const std::string shown = renamed ? Trim(newName) : renamedFrom_;
    // After a rename LoadPlanList has rebuilt the items, so the selection is found again by
    // caption.
    lstCondition->SetItemIndex(lstCondition->Items()->IndexOf(shown));
}

void TQBEForm::btnInsertClick(TObject*) {
    SavePlan();
}
void TQBEForm::btnOpenClick(TObject*) {
    OpenPlan();
}
void TQBEForm::btnDeleteClick(TObject*) {
    DeletePlan();
}

// ---- the advanced page

namespace {

/// Fields every table carries for its audit trail: offered after the others.
bool IsAuditField(const std::string& name) {
    // Matched without regard to letter case.
    for (const char* audit :
         {"COMPANY", "CREATOR", "USR_GROUP", "CREATE_DATE", "MODIFIER", "MODI_DATE", "FLAG"})
        if (SameText(name, audit))
            return true;
    return false;
}

/// A table column such as TA001: the name ends in a number of at least 1.
bool EndsInColumnNumber(const std::string& name) {
    // Only the last two characters count. "TA001" ends in "01" and passes, "TA000" ends in "00"
    // and fails, and "X1" fails because "X" is not a digit.
    if (name.size() < 2)
        return false;
    const std::string tail = name.substr(name.size() - 2);
    if (!std::isdigit(static_cast<unsigned char>(tail[0])) ||
        !std::isdigit(static_cast<unsigned char>(tail[1])))
        return false;
    return std::stoi(tail) >= 1;
}

/// A body column such as TB100: the name ends in three digits.
bool EndsInThreeDigits(const std::string& name) {
    // "TB100" passes; "100" alone is too short, and "TB10A" fails.
    return name.size() > 3 &&
           name.find_first_not_of("0123456789", name.size() - 3) == std::string::npos;
}

/// The select list's entries, "alias=expression" written as "expression alias".
std::vector<std::string> ExpressionEntries(const std::string& expressions) {
    // "QTY=SUM(TB007)" becomes "SUM(TB007) QTY". An alias holding a space, or an entry without
    // '=', is kept as written.
    std::vector<std::string> entries;
    for (int i = 1; i <= CountItems(expressions, ","); ++i) {
        std::string entry = Trim(GetDelimitedItem(expressions, ",", i));
        const auto equals = entry.find('=');
        if (equals != std::string::npos) {
            const std::string alias = Trim(entry.substr(0, equals));
            if (!alias.empty() && alias.find(' ') == std::string::npos)
                entry = Trim(entry.substr(equals + 1)) + " " + alias;
        }
        if (!entry.empty())
            entries.push_back(entry);
    }
    return entries;
}

/// The expression part of "expression alias".
std::string WithoutAlias(const std::string& entry) {
    // Cuts at the last blank: "SUM(TB007) QTY" gives "SUM(TB007)". An entry without a blank is
    // returned whole.
    const auto blank = entry.rfind(' ');
    return blank == std::string::npos ? entry : Trim(entry.substr(0, blank));
}

/// The width a text takes in a fixed-pitch list: a Chinese character counts two.
int DisplayWidth(const std::string& text) {
    // Counts UTF-8 characters and skips continuation bytes. An ASCII character counts 1 and any
    // other character 2, so "Qty" is 3 wide and a two-character Chinese label is 4.
    int width = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if ((c & 0xC0) == 0x80)
            continue;
        width += c < 0x80 ? 1 : 2;
    }
    return width;
}

} // namespace

// Searches the owner screen for a control bound to the same field, ignoring letter case. The first
// check box, data combo or combo found decides. A check box sets isCheckBox, a data combo adds its
// display texts with their stored values, and a plain combo adds each item as both. Other bound
// controls are passed over and the search goes on.
void TQBEForm::ScreenLook(const std::string& fieldName, std::vector<TQBEValueItem>& valueList,
                          bool& isCheckBox) const {
    TComponent* screen = Owner();
    for (int i = 0; screen && i < screen->ComponentCount(); ++i) {
        TComponent* component = screen->Components(i);
        auto* binding = dynamic_cast<TDataFieldBinding*>(component);
        if (!binding || !SameText(binding->DataField(), fieldName))
            continue;
        if (dynamic_cast<TDBCheckBox*>(component) || dynamic_cast<TFDbCheckBox*>(component)) {
            isCheckBox = true;
            return;
        }
        if (auto* mapped = dynamic_cast<TDataComboBox*>(component)) {
            for (int item = 0; item < mapped->Items()->Count(); ++item)
                valueList.push_back({mapped->ItemDisplayText(item), mapped->ItemValue(item)});
            return;
        }
        if (auto* combo = dynamic_cast<TDBComboBox*>(component)) {
            for (int item = 0; item < combo->Items()->Count(); ++item)
                valueList.push_back({combo->Items()->Strings(item), combo->Items()->Strings(item)});
            return;
        }
    }
}

// A sender among the body controls picks body_; any other sender, null included, picks head_. The
// chosen set's controls, table and expressions are refreshed on every call, so one handler serves
// both pages.
TQBEConditionEditors& TQBEForm::EditorsOf(TObject* sender) {
    const bool body =
        sender && (sender == cboField2 || sender == CbOperator2 || sender == cboValue2 ||
                   sender == ckbValue2 || sender == BbAssign2 || sender == BBClear2 ||
                   sender == rgLogic2 || sender == Memo2);
    TQBEConditionEditors& editors = body ? body_ : head_;
    editors.Field = body ? cboField2 : cboField;
    editors.Operator = body ? CbOperator2 : CbOperator;
    editors.Value = body ? cboValue2 : cboValue;
    editors.CheckValue = body ? ckbValue2 : ckbValue;
    editors.Logic = body ? rgLogic2 : rgLogic;
    editors.Lines = body ? Memo2 : Memo1;
    editors.Table = body ? context_.BodyTable : context_.HeadTable;
    editors.Expressions = body ? context_.BodyExpressions : context_.HeadExpressions;
    return editors;
}

// Fills one side's field list. Each entry's text is the padded label, a tab and the column, with a
// value list and check-box flag from ScreenLook. Audit fields go last, and the head's list also
// fills ListBox1 for sorting.
void TQBEForm::FillAdvancedFields(TDataSet* dataSet, TQBEConditionEditors& editors, bool body) {
    std::vector<TQBEAdvancedEntry>& offered = editors.Entries;
    offered.clear();
    // Chinese labels are short; without a code page set the system's own (936) holds.
    const std::string codePage = GetUICodePage();
    // Any other code page, such as "1252", pads labels to 22.
    const int labelWidth = codePage.empty() || codePage == "936" || codePage == "950" ? 14 : 22;
    // On the ATTACH table every supported data field is offered under its own name, whether shown
    // or not.
    const bool attach = SameText(editors.Table, "ATTACH");
    std::vector<std::string> entries = ExpressionEntries(editors.Expressions);
    // A body's sub-selects name its columns without being their expression.
    if (body)
        entries.erase(std::remove_if(entries.begin(), entries.end(),
                                     [](const std::string& entry) {
                                         return UpperCase(entry).find("SELECT") !=
                                                std::string::npos;
                                     }),
                      entries.end());
    std::vector<TQBEAdvancedEntry> audit;
    for (int i = 0; dataSet && i < dataSet->FieldCount(); ++i) {
        TField* field = dataSet->Fields().Fields(i);
        if (field->FieldKind() != fkData || QBEFieldKind(field->DataType()) == TQBEFieldKind::None)
            continue;
        const std::string name = field->FieldName();
        const bool isAudit = IsAuditField(name);
        // A column number of two digits counts on both sides; three trailing digits count only for
        // the body.
        const bool isColumn = EndsInColumnNumber(name) || (body && EndsInThreeDigits(name));
        std::string column;
        // Audit fields, ATTACH fields and visible column fields use their own name. Another
        // visible field uses the expression of the first select-list entry that contains its name,
        // or its own name if none does. Other hidden fields are left out.
        if (isAudit || attach || (isColumn && field->Visible())) {
            column = name;
        } else if (field->Visible()) {
            column = name;
            for (const std::string& entry : entries)
                if (entry.find(name) != std::string::npos) {
                    column = WithoutAlias(entry);
                    break;
                }
        } else {
            continue;
        }
        std::string label = Trim(field->DisplayLabel());
        // Pads with blanks up to labelWidth: a label 4 wide gets 10 blanks under a width of 14,
        // and a wider label gets none.
        label += std::string(std::max(0, labelWidth - DisplayWidth(label)), ' ');
        TQBEAdvancedEntry entry{
            label + "\t" + column, {name, column, field->DataType()}, field->EditMask(), {}, false};
        ScreenLook(name, entry.ValueList, entry.IsCheckBox);
        (isAudit ? audit : offered).push_back(entry);
    }
    offered.insert(offered.end(), audit.begin(), audit.end());
    editors.Field->Items()->Clear();
    for (const TQBEAdvancedEntry& entry : offered)
        editors.Field->Items()->Add(entry.Text);
    if (editors.Operator->ItemIndex() < 0)
        editors.Operator->SetItemIndex(0);
    if (!offered.empty())
        editors.Field->SetItemIndex(0);
    if (!body) {
        // The sort list offers the head's fields.
        ListBox1->Items()->Clear();
        for (const TQBEAdvancedEntry& entry : offered)
            ListBox1->Items()->Add(entry.Text);
        if (!offered.empty())
            ListBox1->SetItemIndex(0);
    }
    // Passing editors.Field lets EditorsOf pick the same side again, and sets up the value editor
    // for the first field.
    cboFieldChange(editors.Field);
}

// Entries and the field combo's items are filled in the same order, so the combo's index is the
// entry's index. Null when no valid item is chosen.
const TQBEAdvancedEntry* TQBEForm::ChosenAdvancedEntry(const TQBEConditionEditors& editors) {
    const int index = editors.Field->ItemIndex();
    return index >= 0 && index < static_cast<int>(editors.Entries.size()) ? &editors.Entries[index]
                                                                          : nullptr;
}

// The value editor follows the chosen field: a check box for a field the screen shows as
// one, the screen's list for a field it shows as a combo, a free text otherwise.
void TQBEForm::cboFieldChange(TObject* sender) {
    const TQBEConditionEditors& editors = EditorsOf(sender);
    const TQBEAdvancedEntry* entry = ChosenAdvancedEntry(editors);
    const bool checkBox = entry && entry->IsCheckBox;
    // Value and check are reset on every change, so a value typed for one field does not carry
    // over to the next.
    editors.Value->SetText("");
    editors.Value->Items()->Clear();
    editors.CheckValue->SetChecked(false);
    if (entry)
        for (const TQBEValueItem& item : entry->ValueList)
            editors.Value->Items()->Add(item.Display);
    // A value list makes the combo drop-down-only, so only listed texts can be picked.
    editors.Value->SetStyle(entry && !entry->ValueList.empty() ? csDropDownList : csDropDown);
    editors.Value->SetVisible(!checkBox);
    editors.CheckValue->SetVisible(checkBox);
}

// Numbers take digits, one point, a leading minus and backspace only.
void TQBEForm::cboValueKeyPress(TObject* sender, char32_t& key) {
    const TQBEConditionEditors& editors = EditorsOf(sender);
    const TQBEAdvancedEntry* entry = ChosenAdvancedEntry(editors);
    // Only numeric fields are filtered, and backspace always passes.
    if (!entry || QBEFieldKind(entry->Field.DataType) != TQBEFieldKind::Numeric || key == '\b')
        return;
    const std::string text = editors.Value->Text();
    const bool digit = key >= '0' && key <= '9';
    // A point or a minus is taken only while the text has none yet.
    const bool point = key == '.' && text.find('.') == std::string::npos;
    const bool minus = key == '-' && text.find('-') == std::string::npos;
    if (!digit && !point && !minus)
        key = 0;
}

// A check-box field gives "Y" or "N". Text equal to a list item's display gives that item's code;
// otherwise the trimmed text is returned.
std::string TQBEForm::AdvancedValue(const TQBEConditionEditors& editors,
                                    const TQBEAdvancedEntry& entry) {
    if (entry.IsCheckBox)
        return editors.CheckValue->Checked() ? "Y" : "N";
    const std::string text = Trim(editors.Value->Text());
    for (const TQBEValueItem& item : entry.ValueList)
        if (item.Display == editors.Value->Text())
            return item.Code;
    return text;
}

// Appends one condition line for the chosen field. A blank value shows MessageLine(0) and returns
// focus to the value editor. A bad date shows MessageLine(6), and a year-month that
// StoredYearMonth rejects shows MessageLine(7).
void TQBEForm::BbAssignClick(TObject* sender) {
    const TQBEConditionEditors& editors = EditorsOf(sender);
    const TQBEAdvancedEntry* entry = ChosenAdvancedEntry(editors);
    if (!entry)
        return;
    std::string value = AdvancedValue(editors, *entry);
    if (value.empty()) {
        MessageDlg(MessageLine(0), mtError, {mbOK});
        if (editors.Value->CanFocus())
            FocusControl(editors.Value);
        return;
    }
    // Dates and year-months are typed as the screen shows them and compared as stored.
    if (!entry->EditMask.empty() && entry->EditMask == context_.DateMask) {
        value = DisplayDateToYMD(value, context_.DateOrder, context_.DateSeparator);
        if (value.empty() || !IsValidYMD(value)) {
            MessageDlg(MessageLine(6), mtError, {mbOK});
            return;
        }
    } else if (!entry->EditMask.empty() && entry->EditMask == context_.YearMonthMask) {
        value = StoredYearMonth(value);
        if (value.empty()) {
            MessageDlg(MessageLine(7), mtError, {mbOK});
            return;
        }
    }
    // first tells BuildAdvancedLine whether the memo was empty. The joining word is OR when
    // rgLogic's second item is chosen, and AND otherwise.
    const bool first = Trim(editors.Lines->Lines()->Text()).empty();
    const std::string join = editors.Logic->ItemIndex() == 1 ? "OR" : "AND";
    try {
        editors.Lines->Lines()->Add(BuildAdvancedLine(entry->Field, editors.Operator->ItemIndex(),
                                                      value, join, first, editors.Table,
                                                      editors.Expressions, context_.SQLType));
    } catch (const EQueryValue& e) {
        MessageDlg(e.what(), mtError, {mbOK});
        return;
    }
    // With a line in place, the joining word can be chosen.
    editors.Logic->SetEnabled(true);
}

// Clears the memo of the sender's side and disables its joining word.
void TQBEForm::BBClearClick(TObject* sender) {
    const TQBEConditionEditors& editors = EditorsOf(sender);
    editors.Lines->Lines()->Clear();
    editors.Logic->SetEnabled(false);
}

// The joining word only means something once there is a line to join to.
void TQBEForm::Memo1Change(TObject* sender) {
    // EditorsOf resolves the side from the sender, so this handler fits either memo.
    const TQBEConditionEditors& editors = EditorsOf(sender);
    editors.Logic->SetEnabled(!Trim(editors.Lines->Lines()->Text()).empty());
}

// Ticking shows the body page and switches to it; unticking only hides its tab.
void TQBEForm::chkBodyClick(TObject*) {
    TabSheet3->SetTabVisible(chkBody->Checked());
    if (chkBody->Checked())
        ShowPage(TabSheet3);
}

// ListBox1 was filled from head_.Entries in order, so its index picks the entry. A field already
// sorted by its expression is not added again; a new one is added ascending and selected.
void TQBEForm::SpeedButton1Click(TObject*) {
    const int index = ListBox1->ItemIndex();
    if (index < 0 || index >= static_cast<int>(head_.Entries.size()))
        return;
    const TQBEAdvancedEntry& entry = head_.Entries[index];
    for (const TQBESortEntry& sorted : sort_)
        if (sorted.Expression == entry.Field.Expression)
            return;
    AddSortField(Trim(GetDelimitedItem(entry.Text, "\t", 1)), entry.Field.Expression, false);
    ListBox2->SetItemIndex(ListBox2->Items()->Count() - 1);
}

// Removes the item from both ListBox2 and sort_, then selects the item now in that place, or the
// last one. An emptied list is left with no selection.
void TQBEForm::SpeedButton2Click(TObject*) {
    const int index = ListBox2->ItemIndex();
    if (index < 0 || index >= static_cast<int>(sort_.size()))
        return;
    ListBox2->Items()->Delete(index);
    sort_.erase(sort_.begin() + index);
    ListBox2->SetItemIndex(std::min(index, ListBox2->Items()->Count() - 1));
}

// ---- the grid page's rows

namespace {

// Grid column indexes; row 0 holds the titles.
constexpr int FieldCol = 0;
constexpr int OperatorCol = 1;
constexpr int ValueCol = 2;
constexpr int JoinCol = 3;

// Accepts only text that strtod reads to its end and that is made of digits, points and minus
// signs. "-1.5" passes, "1e5" fails on the letter, and "1-2" fails because strtod stops at the
// second sign.
bool IsNumberText(const std::string& text) {
    if (text.empty())
        return false;
    char* end = nullptr;
    std::strtod(text.c_str(), &end);
    return end && *end == '\0' && text.find_first_not_of("0123456789.-") == std::string::npos;
}

} // namespace

// Finds a row's field by the label in its field cell; a blank cell gives null.
const TRecordInfo* TQBEForm::RowField(int row) const {
    const std::string label = Trim(sg1->Cells(FieldCol, row));
    return label.empty() ? nullptr : fields_.FindByLabel(label);
}

// Fills a blank operator with the first operator and a blank joining word with AND. Rows outside
// the data rows are ignored.
void TQBEForm::PresetRow(int row) {
    if (row < 1 || row >= sg1->RowCount())
        return;
    if (Trim(sg1->Cells(OperatorCol, row)).empty() && !operators_.empty())
        sg1->SetCells(OperatorCol, row, operators_.front().Display);
    if (Trim(sg1->Cells(JoinCol, row)).empty())
        sg1->SetCells(JoinCol, row, "AND");
}

// A new row may follow only when every row has a field. With a single data row, its operator and
// joining word must be filled too.
bool TQBEForm::CanAppendGridRow() const {
    for (int row = 1; row < sg1->RowCount(); ++row)
        if (Trim(sg1->Cells(FieldCol, row)).empty())
            return false;
    if (sg1->RowCount() == 2)
        return !Trim(sg1->Cells(OperatorCol, 1)).empty() && !Trim(sg1->Cells(JoinCol, 1)).empty();
    return true;
}

// Adds a blank row at the end with an empty field record, the preset operator and AND, and focuses
// its field cell.
void TQBEForm::AppendGridRow() {
    const int row = sg1->RowCount();
    sg1->SetRowCount(row + 1);
    for (int col = 0; col < sg1->ColCount(); ++col)
        sg1->SetCells(col, row, "");
    rowFields_.resize(sg1->RowCount());
    rowFields_[row].clear();
    PresetRow(row);
    sg1->FocusCell(FieldCol, row);
}

// Walks upward from the last row so deletions do not shift rows still to be checked. Rows with a
// blank field cell are deleted, but the last data row is never deleted, so rows "A", blank, blank
// come down to just "A". rowFields_ loses the same rows.
bool TQBEForm::RemoveEmptyGridRows() {
    bool removed = false;
    for (int row = sg1->RowCount() - 1; row >= 1; --row) {
        if (!Trim(sg1->Cells(FieldCol, row)).empty() || sg1->RowCount() <= 2)
            continue;
        sg1->DeleteRow(row);
        if (row < static_cast<int>(rowFields_.size()))
            rowFields_.erase(rowFields_.begin() + row);
        removed = true;
    }
    return removed;
}

// A changed field label empties the row's value cell, and a check-box field starts at "N". An
// unchanged label leaves the value alone.
void TQBEForm::SetupRowField(int row) {
    if (row < 1 || row >= sg1->RowCount())
        return;
    rowFields_.resize(std::max<std::size_t>(rowFields_.size(), sg1->RowCount()));
    const std::string label = Trim(sg1->Cells(FieldCol, row));
    if (label == rowFields_[row])
        return;
    rowFields_[row] = label;
    sg1->SetCells(ValueCol, row, "");
    const TRecordInfo* field = RowField(row);
    if (field && field->IsCheckBox)
        sg1->SetCells(ValueCol, row, "N");
}

// A row without a known field, or without a value, passes. A non-number in a numeric cell without
// a value list is cleared and passes. A bad date or year-month shows its message and returns
// false.
bool TQBEForm::CheckGridValue(int row) {
    const TRecordInfo* field = RowField(row);
    const std::string value = Trim(sg1->Cells(ValueCol, row));
    if (!field || value.empty())
        return true;
    const bool numeric =
        QBEFieldKind(field->DataType) == TQBEFieldKind::Numeric && field->ValueList.empty();
    if (numeric && !IsNumberText(value)) {
        // A number cell holds a number or nothing.
        sg1->SetCells(ValueCol, row, "");
        return true;
    }
    if (!field->EditMask.empty() && field->EditMask == context_.DateMask) {
        const std::string ymd = DisplayDateToYMD(value, context_.DateOrder, context_.DateSeparator);
        if (ymd.empty() || !IsValidYMD(ymd)) {
            MessageDlg(MessageLine(6), mtError, {mbOK});
            return false;
        }
    } else if (!field->EditMask.empty() && field->EditMask == context_.YearMonthMask &&
               StoredYearMonth(value).empty()) {
        MessageDlg(MessageLine(7), mtError, {mbOK});
        return false;
    }
    return true;
}

// EncodeYearMonth's result must be six digits with a month from 1 to 12: "202401" is kept, while
// "202413" and "2024-1" give an empty string.
std::string TQBEForm::StoredYearMonth(const std::string& text) const {
    const std::string stored = context_.EncodeYearMonth ? context_.EncodeYearMonth(text) : "";
    if (stored.size() != 6 || stored.find_first_not_of("0123456789") != std::string::npos)
        return "";
    const int month = std::stoi(stored.substr(4));
    return month >= 1 && month <= 12 ? stored : "";
}

// Works on the cell being left. Leaving a field cell resets the row's value when the field
// changed. Leaving a value cell with a bad date or year-month refuses the move. Entering another
// row presets its operator and AND.
void TQBEForm::sg1SelectCell(TObject*, int col, int row, bool& canSelect) {
    const int fromCol = sg1->Col();
    const int fromRow = sg1->Row();
    if (fromCol == FieldCol)
        SetupRowField(fromRow);
    if (fromCol == ValueCol && !CheckGridValue(fromRow)) {
        canSelect = false;
        return;
    }
    if (row != fromRow)
        PresetRow(row);
}

// Field cells offer the labels in fields_'s name order, operator cells the operators, and joining
// cells AND and OR. A value cell offers Y and N for a check-box field, then any value-list texts.
std::vector<std::string> TQBEForm::CellChoices(int col, int row) const {
    std::vector<std::string> choices;
    if (col == FieldCol) {
        for (const std::string& name : fields_.Names())
            if (const TRecordInfo* field = fields_.FindByName(name))
                choices.push_back(field->Label);
    } else if (col == OperatorCol) {
        for (const TQBEOperator& op : operators_)
            choices.push_back(op.Display);
    } else if (col == JoinCol) {
        choices = {"AND", "OR"};
    } else if (const TRecordInfo* field = RowField(row)) {
        if (field->IsCheckBox)
            choices = {"Y", "N"};
        for (const TQBEValueItem& item : field->ValueList)
            choices.push_back(item.Display);
    }
    return choices;
}

// The popup is made once and reused. Its items are rebuilt on each drop-down, with the cell's
// current text checked, and it opens under the cell's left edge.
void TQBEForm::DropDownCell() {
    const int col = sg1->Col();
    const int row = sg1->Row();
    const std::vector<std::string> choices = CellChoices(col, row);
    if (choices.empty())
        return;
    if (!cellChoices_) {
        cellChoices_ = new TPopupMenu(this);
        cellChoices_->SetName("pmCellChoices");
    }
    cellChoices_->Items()->Clear();
    for (std::size_t i = 0; i < choices.size(); ++i) {
        auto* item = new TMenuItem(cellChoices_);
        item->SetName("Choice" + std::to_string(i + 1));
        item->SetCaption(choices[i]);
        item->SetRadioItem(true);
        item->SetChecked(choices[i] == sg1->Cells(col, row));
        // Column, row and text are captured by value, so the click writes into the cell the menu
        // was opened for. A new field also resets that row's value.
        item->OnClick = [this, col, row, text = choices[i]](TObject*) {
            sg1->SetCells(col, row, text);
            if (col == FieldCol)
                SetupRowField(row);
        };
        cellChoices_->Items()->Add(item);
    }
    const TRect cell = sg1->CellRect(col, row);
    const TPoint at = sg1->ClientToScreen({cell.Left, cell.Bottom});
    cellChoices_->Popup(at.X, at.Y);
}

void TQBEForm::sg1KeyDown(TObject*, Word& key, TShiftState shift) {
    const int row = sg1->Row();
    // F4 or Alt+Down opens the cell's choices.
    if (key == VK_F4 || (key == VK_DOWN && shift.Contains(ssAlt))) {
        DropDownCell();
        key = 0;
        return;
    }
    const bool lastRow = row == sg1->RowCount() - 1;
    // Ctrl+Del deletes the row when there are two or more data rows. The last data row is blanked
    // instead, and rowFields_ is cleared to match.
    if (key == VK_DELETE && shift.Contains(ssCtrl)) {
        if (sg1->RowCount() > 2) {
            sg1->DeleteRow(row);
            if (row < static_cast<int>(rowFields_.size()))
                rowFields_.erase(rowFields_.begin() + row);
        } else {
            for (int col = 0; col < sg1->ColCount(); ++col)
                sg1->SetCells(col, row, "");
            rowFields_.assign(sg1->RowCount(), "");
        }
        key = 0;
        return;
    }
    // Enter moves right through the first three columns. On the last row's joining cell it appends
    // a row when CanAppendGridRow and CheckGridValue allow. Otherwise it goes to the next row's
    // field cell, or to this row's field cell on the last row.
    if (key == VK_RETURN) {
        if (sg1->Col() < JoinCol) {
            sg1->FocusCell(sg1->Col() + 1, row);
        } else if (lastRow && sg1->Col() == JoinCol && CanAppendGridRow()) {
            SetupRowField(row);
            if (CheckGridValue(row))
                AppendGridRow();
        } else {
            sg1->FocusCell(FieldCol, lastRow ? row : row + 1);
        }
        key = 0;
        return;
    }
    if (key != VK_UP && key != VK_DOWN)
        return;
    // The row's field is taken in first, so a field entered by typing counts before rows are
    // tidied.
    SetupRowField(row);
    // Rows left without a field go first; the key then only tidied up.
    if (RemoveEmptyGridRows()) {
        sg1->FocusCell(sg1->Col(), std::min(row, sg1->RowCount() - 1));
        key = 0;
        return;
    }
    // When CanAppendGridRow allows, Down on the last row is consumed, whether or not
    // CheckGridValue lets the new row be added in the same column.
    if (key == VK_DOWN && lastRow && CanAppendGridRow()) {
        if (CheckGridValue(row)) {
            const int col = sg1->Col();
            AppendGridRow();
            sg1->FocusCell(col, sg1->RowCount() - 1);
        }
        key = 0;
    }
}

// The wheel and a click on a row with a field tidy rows left without one, as the arrows do.
void TQBEForm::sg1MouseWheel(TObject*, TShiftState, TPoint, bool& handled) {
    // handled is true only when rows were removed, so the wheel scrolls only when nothing was
    // tidied.
    handled = RemoveEmptyGridRows();
    if (handled)
        sg1->FocusCell(sg1->Col(), std::min(sg1->Row(), sg1->RowCount() - 1));
}

// Only a click on a row with a known field tidies; focus is then kept within the shorter grid.
void TQBEForm::sg1Click(TObject*) {
    if (RowField(sg1->Row()) && RemoveEmptyGridRows())
        sg1->FocusCell(sg1->Col(), std::min(sg1->Row(), sg1->RowCount() - 1));
}

// A number cell takes digits, a point and backspace only.
void TQBEForm::sg1KeyPress(TObject*, char32_t& key) {
    // Only value cells of numeric fields without a value list are filtered; backspace, Enter and
    // Esc always pass.
    if (sg1->Col() != ValueCol || key == '\b' || key == '\r' || key == 0x1B)
        return;
    const TRecordInfo* field = RowField(sg1->Row());
    if (!field || QBEFieldKind(field->DataType) != TQBEFieldKind::Numeric ||
        !field->ValueList.empty())
        return;
    if (!(key >= '0' && key <= '9') && key != '.')
        key = 0;
}
