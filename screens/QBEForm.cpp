#include "screens/QBEForm.h"

#include "broker/Brokers.h"
#include "controls/ExtPage.h"
#include "data/RadicalCD.h"
#include "localisation/CodeConverter.h"
#include "platform/datasets/DB.h"
#include "platform/datasets/Fields.h"
#include "platform/widgets/AlignedGrid.h"
#include "platform/widgets/Buttons.h"
#include "platform/widgets/ComCtrls.h"
#include "platform/widgets/Dialogs.h"
#include "platform/widgets/ExtCtrls.h"
#include "platform/widgets/StdCtrls.h"
#include "query/QBEPlanStore.h"
#include "runtime/LibStrs.h"
#include "screens/DocuConditionCF.h"

#include <memory>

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
        c.Field("Memo1", &TQBEForm::Memo1);
        c.Field("chkBody", &TQBEForm::chkBody);
        c.Field("ListBox2", &TQBEForm::ListBox2);
        c.Field("TabSheet3", &TQBEForm::TabSheet3);
        c.Field("Memo2", &TQBEForm::Memo2);
        c.Field("Panel1", &TQBEForm::Panel1);
        c.Field("BBOK", &TQBEForm::BBOK);
        c.Field("BBCancel", &TQBEForm::BBCancel);
        c.Method("FormCloseQuery", &TQBEForm::FormCloseQuery);
        c.Method("QBEFormShow", &TQBEForm::QBEFormShow);
        c.Method("btnInsertClick", &TQBEForm::btnInsertClick);
        c.Method("btnOpenClick", &TQBEForm::btnOpenClick);
        c.Method("btnDeleteClick", &TQBEForm::btnDeleteClick);
    });
}
REGISTER_CLASS(TQBEForm)

TQBEForm::TQBEForm(TComponent* owner) : TKTForm(owner) {}

TQBEForm::~TQBEForm() {
    delete store_;
}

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
    context_.EncodeYearMonth = [module](const std::string& text) {
        return module->EncodeYearMonth(text);
    };
    if (module->Broker)
        context_.DBName = module->Broker->DBName;
}

void TQBEForm::SetupMain(TDataSet* dataSet, const std::string& headTable, bool hideTopRows,
                         const std::string& headExpressions, const std::string& headKeyFields) {
    context_.HeadTable = headTable;
    context_.HeadExpressions = headExpressions;
    context_.HeadKeyFields = headKeyFields;
    std::string operatorLines;
    GetLangText("TQBEForm", "C_Operators", operatorLines, true, "");
    operators_ = ParseQBEOperators(operatorLines);
    Panel2->SetVisible(!hideTopRows);
    fields_.Clear();
    for (int i = 0; dataSet && i < dataSet->FieldCount(); ++i) {
        TField* field = dataSet->Fields().Fields(i);
        std::string expression;
        if (field->FieldKind() != fkData || !field->Visible() ||
            QBEFieldKind(field->DataType()) == TQBEFieldKind::None ||
            !HeadFieldExpression(field->FieldName(), context_, expression))
            continue;
        fields_.Add(field->FieldName(), {Trim(field->DisplayLabel()),
                                         expression,
                                         field->DataType(),
                                         field->EditMask(),
                                         {},
                                         false});
    }
    std::vector<TQBERow> rows;
    for (int i = 1; i <= CountItems(headKeyFields, ","); ++i)
        if (const TRecordInfo* key =
                fields_.FindByName(Trim(GetDelimitedItem(headKeyFields, ",", i))))
            rows.push_back({key->Label, operators_.front().Display, "", "AND"});
    SetGridRows(rows);
    ExtPageControl1->SetActivePage(TabSheet1);
    if (store_)
        LoadPlanList();
}

void TQBEForm::SetupBody(const std::string& bodyTable, const std::string& bodyJoin,
                         const std::string& bodyExpressions, const std::string& bodyKeyFields) {
    context_.BodyTable = bodyTable;
    context_.BodyJoin = bodyJoin;
    context_.BodyExpressions = bodyExpressions;
    context_.BodyKeyFields = bodyKeyFields;
    bodyBound_ = true;
    chkBody->SetVisible(Panel2->Visible());
}

void TQBEForm::AddSortField(const std::string& text, const std::string& expression,
                            bool descending) {
    ListBox2->Items()->Add(text);
    sort_.push_back({expression, descending});
}

std::vector<TQBERow> TQBEForm::GridRows() const {
    std::vector<TQBERow> rows;
    for (int row = 1; row < sg1->RowCount(); ++row)
        rows.push_back(
            {sg1->Cells(0, row), sg1->Cells(1, row), sg1->Cells(2, row), sg1->Cells(3, row)});
    return rows;
}

void TQBEForm::SetGridRows(const std::vector<TQBERow>& rows) {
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
}

int TQBEForm::GetTopRows() const {
    return ParseTopRows(cbTopRow->Text());
}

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

bool TQBEForm::DoCondition() {
    try {
        if (ExtPageControl1->ActivePage() == TabSheet1) {
            condition_ = BuildGridCondition(GridRows(), fields_, context_, operators_);
            order_.clear();
        } else {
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
    if (!chkBody->Visible())
        return;
    if (ExtPageControl1->ActivePage() == TabSheet3)
        ExtPageControl1->SetActivePage(TabSheet2);
    TabSheet3->SetTabVisible(false);
    chkBody->SetChecked(false);
}

bool TQBEForm::Execute(std::string& condition, std::string& order) {
    if (ShowModal() != mrOk)
        return false;
    condition = KtConverter ? VarToStr(KtConverter->FromScreen(condition_)) : condition_;
    order = Trim(order_).empty() ? context_.HeadKeyFields : order_;
    return true;
}

bool TQBEForm::BuildCondition(std::string& condition, std::string& order) {
    if (!DoCondition())
        return false;
    condition = KtConverter ? VarToStr(KtConverter->FromScreen(condition_)) : condition_;
    order = Trim(order_).empty() ? context_.HeadKeyFields : order_;
    return true;
}

// ---- plans

TQBEPlan TQBEForm::CurrentPlan() const {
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

bool TQBEForm::LoadPlan(int page, const std::string& text) {
    TQBEPlan plan;
    if (!ParseQBEPlanText(page, text, plan))
        return false;
    cbTopRow->SetText(plan.TopRows);
    if (page == 0) {
        ExtPageControl1->SetActivePage(TabSheet1);
        SetGridRows(plan.Rows);
    } else {
        ExtPageControl1->SetActivePage(TabSheet2);
        Memo1->Lines()->SetText(plan.HeadText);
        ListBox2->Items()->Clear();
        sort_.clear();
        for (const TQBEPlanSortItem& item : plan.Sort) {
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

void TQBEForm::LoadPlanList() {
    lstCondition->Items()->Clear();
    plans_ = store_->Load();
    for (const TQBEStoredPlan& plan : plans_)
        lstCondition->Items()->Add(plan.Name);
}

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

void TQBEForm::OpenPlan() {
    const TQBEStoredPlan* plan = SelectedPlan();
    if (plan && !LoadPlan(plan->Page, plan->Text))
        MessageDlg(MessageLine(4), mtError, {mbOK});
}

void TQBEForm::DeletePlan() {
    const TQBEStoredPlan* plan = SelectedPlan();
    if (!store_ || !plan)
        return;
    const std::string name = plan->Name;
    if (MessageDlg(MessageLine(5) + name, mtConfirmation, {mbYes, mbNo}) != mrYes)
        return;
    if (std::string refused = store_->Delete(name); !refused.empty())
        throw Exception(refused);
    LoadPlanList();
}

namespace {

int CharacterCount(const std::string& text) {
    int count = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80)
            ++count;
    return count;
}

} // namespace

bool TQBEForm::RenamePlan(const std::string& oldName, const std::string& newName) {
    const std::string name = Trim(newName);
    int refusal = -1;
    if (name.empty())
        refusal = 8;
    else if (CharacterCount(name) > DocuConditionNameMax)
        refusal = 9;
    else if (name == oldName)
        return true;
    else if (lstCondition->Items()->IndexOf(name) >= 0)
        refusal = 10;
    if (refusal >= 0) {
        MessageDlg(MessageLine(refusal), mtError, {mbOK});
        return false;
    }
    if (!store_)
        return false;
    if (std::string refused = store_->Rename(oldName, name); !refused.empty()) {
        MessageDlg(MessageLine(11) + "\n" + refused, mtError, {mbOK});
        return false;
    }
    LoadPlanList();
    return true;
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
