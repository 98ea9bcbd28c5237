#include "screens/SingleCF.h"

#include "controls/ExtPage.h"
#include "controls/FDBGrid.h"
#include "data/KnlBase.h"
#include "data/SingleCD.h"
#include "export/ExportProgress.h"
#include "personal/UserDefINI.h"
#include "platform/controls/Keys.h"
#include "platform/controls/Menus.h"
#include "platform/dataaware/DBCtrls.h"
#include "platform/datasets/DBClient.h"
#include "platform/datasets/Fields.h"
#include "platform/rtl/DateUtils.h"
#include "platform/widgets/ComCtrls.h"
#include "platform/widgets/Dialogs.h"
#include "platform/widgets/ExtCtrls.h"
#include "platform/widgets/StdCtrls.h"
#include "query/libColormanage.h"
#include "runtime/AlertLog.h"
#include "runtime/LibStrs.h"
#include "runtime/PropHelpers.h"
#include "screens/KtColorQBE.h"
#include "screens/OptionsCF.h"
#include "screens/QBEForm.h"
#include "screens/ShowStatusCF.h"

#include <algorithm>
#include <set>

namespace {

/// The highest page index the rights set governs (bits 0..14 enable, 15..29 lock pages).
constexpr int MaxRightsPage = 14;

bool IsEditingState(const TDataSet* dataSet) {
    return dataSet && (dataSet->State() == dsEdit || dataSet->State() == dsInsert);
}

std::vector<std::string> SplitText(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        std::size_t at = text.find(separator, start);
        parts.push_back(Trim(text.substr(start, at - start)));
        if (at == std::string::npos)
            return parts;
        start = at + 1;
    }
}

/// The progress window the spreadsheet exports show on a screen.
class TScreenExportProgress : public TExportProgress {
public:
    explicit TScreenExportProgress(TComponent* screen)
        : window_(NewObject<TfrmShowStatus>(screen)) {}
    ~TScreenExportProgress() override { window_->Free(); }
    void StartProgress(const std::string& caption, int min, int max) override {
        window_->StartProgress(caption, min, max);
    }
    void StepProgress() override { window_->StepProgress(); }
    void FinishProgress() override { window_->FinishProgress(); }

private:
    TfrmShowStatus* window_;
};

/// Whether a control is a data-aware input (a button edit or a combo included).
bool IsDataInput(TComponent* component) {
    return PropType(component, "DataSource") == tkClass && HasProperty(component, "DataField");
}

} // namespace

const TClassInfo& TfrmSingle::StaticClass() {
    return DescribeClass<TfrmSingle>([](TClassBuilder<TfrmSingle>& c) {
        c.FormFile("screens/SingleCF.form");
        c.Field("pnlHead", &TfrmSingle::pnlHead);
        c.Field("pgHead", &TfrmSingle::pgHead);
        c.Field("tbsHead1", &TfrmSingle::tbsHead1);
        c.Field("tbsBrowse", &TfrmSingle::tbsBrowse);
        c.Field("gdHead", &TfrmSingle::gdHead);
        c.Field("btnOK", &TfrmSingle::btnOK);
        c.Field("btnCancel", &TfrmSingle::btnCancel);
        c.Field("MenuItem1", &TfrmSingle::MenuItem1);
        c.Field("miPreview", &TfrmSingle::miPreview);
        c.Field("miPrint", &TfrmSingle::miPrint);
        c.Field("miOK", &TfrmSingle::miOK);
        c.Field("miCancel", &TfrmSingle::miCancel);
        c.Field("miExport", &TfrmSingle::miExport);
        c.Field("miTable2Excel", &TfrmSingle::miTable2Excel);
        c.Field("miTable2Excel2", &TfrmSingle::miTable2Excel2);
        c.Field("mnCondition", &TfrmSingle::mnCondition);
        c.Field("popPrint", &TfrmSingle::popPrint);
        c.Field("miDirectPrint", &TfrmSingle::miDirectPrint);
        c.Field("miPriewPrint", &TfrmSingle::miPriewPrint);
        c.Method("SingleFormKeyDown", &TfrmSingle::SingleFormKeyDown);
        c.Method("SingleFormKeyPress", &TfrmSingle::SingleFormKeyPress);
        c.Method("SingleFormClose", &TfrmSingle::SingleFormClose);
        c.Method("SingleFormCloseQuery", &TfrmSingle::SingleFormCloseQuery);
        c.Method("pgHeadChanging", &TfrmSingle::pgHeadChanging);
        c.Method("pgHeadChangeEvent", &TfrmSingle::pgHeadChangeEvent);
        c.Method("btnOKClick", &TfrmSingle::btnOKClick);
        c.Method("btnCancelClick", &TfrmSingle::btnCancelClick);
        c.Method("miPrintRecordsClick", &TfrmSingle::miPrintRecordsClick);
        c.Method("miPreviewClick", &TfrmSingle::miPreviewClick);
        c.Method("miTable2ExcelClick", &TfrmSingle::miTable2ExcelClick);
        c.Method("miTable2Excel2Click", &TfrmSingle::miTable2Excel2Click);
        c.Method("SavedConditionClick", &TfrmSingle::SavedConditionClick);
        c.Method("gdHeadDblClick", &TfrmSingle::gdHeadDblClick);
        c.Field("btnColorQuery", &TfrmSingle::btnColorQuery);
        c.Field("pmColorCondition", &TfrmSingle::pmColorCondition);
        c.Field("miTools", &TfrmSingle::miTools);
        c.Field("miOptions", &TfrmSingle::miOptions);
        c.Method("btnColorQueryClick", &TfrmSingle::btnColorQueryClick);
        c.Method("gdHeadCalcCellColors", &TfrmSingle::gdHeadCalcCellColors);
        c.Method("gdHeadMouseMove", &TfrmSingle::gdHeadMouseMove);
        c.Method("miOptionsClick", &TfrmSingle::miOptionsClick);
    });
}
REGISTER_CLASS(TfrmSingle)

TfrmSingle::TfrmSingle(TComponent* owner) : TfrmBase(owner) {
    // The exports of every screen show this screen's progress window.
    SetExportProgressFactory(
        [](TComponent* screen) { return std::make_unique<TScreenExportProgress>(screen); });
}

TfrmSingle::~TfrmSingle() = default;

// ---- set-up ---------------------------------------------------------------------------------

void TfrmSingle::InitDataModule() {
    TfrmBase::InitDataModule();
    if (pgHead && pgHead->PageCount() > 0)
        pgHead->SetActivePageIndex(0);
    ListPageLastControls();
    TdmBase* module = BaseModule();
    if (!module)
        return;
    // The header's input controls and the browse grid show the module's header.
    for (int i = 0; i < ComponentCount(); ++i) {
        TComponent* component = Components(i);
        if (IsDataInput(component) && !GetObjectPropByName(component, "DataSource"))
            SetObjectProp(component, "DataSource", module->dsMain);
    }
    if (gdHead)
        gdHead->SetDataSource(module->dsMain);
    if (auto* single = dynamic_cast<TdmSingle*>(module)) {
        single->ScreenState = [this] { return static_cast<int>(ScreenState); };
        single->GetNextDocNo = [this] {
            std::string number;
            GetNextDocNo(number);
            return number;
        };
        single->NewDocumentNumber = [this] { return PendingDocNo; };
    }
    module->CheckRecord = [this] { return CheckRequired(Header()); };
    InstallColorHooks();
    SetupUDF();
}

// The last input control of each input page, in tab order: Enter there moves on.
void TfrmSingle::ListPageLastControls() {
    PageLastControls.clear();
    LastInputControl.clear();
    if (!pgHead)
        return;
    for (int p = 0; p < pgHead->PageCount(); ++p) {
        TTabSheet* page = pgHead->Pages(p);
        if (page == tbsBrowse)
            continue;
        TWinControl* last = nullptr;
        for (TWinControl* control : page->TabOrderList())
            if (control->TabStop() && control->Visible() && IsDataInput(control))
                last = control;
        if (!last)
            continue;
        PageLastControls.push_back(last->Name());
        if (page->TabVisible())
            LastInputControl = last->Name();
    }
}

void TfrmSingle::InitFieldDisplay() {
    TfrmBase::InitFieldDisplay();
    TdmBase* module = BaseModule();
    if (!module)
        return;
    if (!QueryDialog) {
        QueryDialog = NewObject<TQBEForm>(this);
        QueryDialog->ConditionCheck = [this](const std::string& condition,
                                             const std::string& order) -> std::string {
            // The server is asked with the dialog's text before the dialog closes, so a
            // condition it refuses is named while the user can still correct it.
            TClientDataSet* probe = BaseModule()->cdsMainColor;
            try {
                probe->Close();
                probe->DataRequest(VarArrayOf({"(" + condition + ") and 1=2", order}));
                probe->Open();
                probe->Close();
                return {};
            } catch (const std::exception& error) {
                probe->Close();
                return error.what();
            }
        };
    }
    InitQueryDialog();
    if (auto* single = dynamic_cast<TdmSingle*>(module))
        single->ApplyLocalCurrencyFormats();
    ColorManage = GetUserSetting(ColorManageSetting.Section, ColorManageSetting.Key,
                                 ColorManageSetting.Default);
}

void TfrmSingle::InitQueryDialog() {
    TdmBase* module = BaseModule();
    if (!module || !QueryDialog)
        return;
    QueryDialog->SetModule(module);
    QueryDialog->SetupMain(module->cdsMain, module->HeaderTable, SQLType != 0, module->QuerySelect,
                           module->KeyFields);
}

void TfrmSingle::LoadLayout() {
    TfrmBase::LoadLayout();
    ApplyGridLayout(gdHead);
}

void TfrmSingle::MarkRequiredFields() {
    TfrmBase::MarkRequiredFields();
    if (TdmBase* module = BaseModule())
        SetFieldsColor(this, module->KeyFields, ",", RGB(0, 200, 200));
}

void TfrmSingle::AfterFormShow() {
    StartQueryRan = false;
    PrepareColors();
    TfrmBase::AfterFormShow();
    // The controls' own colours, required-field marks included, before any record colours them.
    if (ColorComponents)
        ColorComponents->SaveOriginalColors();
    TdmBase* module = BaseModule();
    if (!module)
        return;
    if (!StartCondition.empty() && StartMode != 11) {
        StartQueryRan = true;
        try {
            ApplyCondition(module->cdsMain, StartCondition, "");
        } catch (const Exception& error) {
            WriteAlertLog("Class BaseCF-476", error.Message(), "D");
            throw;
        }
    }
    InitQueryDialog();
    StartCondition.clear();
    switch (StartMode) {
    case 1:
        AddRecord(true);
        break;
    case 3:
        EditRecord();
        break;
    case 5:
        PrintPreview = false;
        PrintRecords();
        break;
    case 7:
        AddFromHost(ModeParam);
        break;
    case 8:
        EditFromHost(ModeParam);
        break;
    default:
        break;
    }
    LoadConditionMenu();
    if (auto* single = dynamic_cast<TdmSingle*>(module); single && StartQueryRan)
        single->ApplyRowColor();
}

void TfrmSingle::LoadConditionMenu() {
    TdmBase* module = BaseModule();
    if (!module || !mnCondition || !btnQuery)
        return;
    while (mnCondition->Items()->Count() > 0)
        mnCondition->Items()->Items(0)->Free();
    int plans = 0;
    try {
        if (module->AppServer.IsDispatch())
            module->AppServer.Call("LoadTable", VarArrayOf({Broker->UserID, Broker->ProgramID}));
        TClientDataSet* saved = module->cdsSaveCondition;
        if (saved) {
            saved->Close();
            saved->Open();
            for (saved->First(); !saved->Eof(); saved->Next()) {
                auto* item = NewObject<TMenuItem>(this);
                item->SetName("mnu" + std::to_string(plans++));
                Variant caption;
                ConvertDBText(saved->FieldByName("NCONDITION")->AsString(), caption);
                item->SetCaption(VarToStr(caption));
                item->OnClick = [this](TObject* sender) { SavedConditionClick(sender); };
                mnCondition->Items()->Add(item);
            }
        }
    } catch (const Exception& error) {
        WriteAlertLog("SingleCF-LoadConditionMenu", error.Message(), "D");
    }
    btnQuery->SetStyle(plans > 0 ? tbsDropDown : tbsButton);
    btnQuery->SetDropdownMenu(plans > 0 ? mnCondition : nullptr);
}

// ---- pages ----------------------------------------------------------------------------------

bool TfrmSingle::OnInputPage() const {
    return pgHead && pgHead->ActivePage() && pgHead->ActivePage() != tbsBrowse;
}

int TfrmSingle::LastInputPageIndex() const {
    int last = 0;
    for (int i = 0; i < pgHead->PageCount(); ++i)
        if (pgHead->Pages(i) != tbsBrowse && pgHead->Pages(i)->TabVisible())
            last = i;
    return last;
}

void TfrmSingle::SelectPage(TTabSheet* page) {
    if (!pgHead || !page)
        return;
    PreviousPage = pgHead->ActivePage();
    pgHead->SetActivePage(page);
    pgHeadChange(pgHead);
}

void TfrmSingle::ShowBrowsePage() {
    SelectPage(tbsBrowse);
    FocusIfPossible(gdHead);
}

void TfrmSingle::pgHeadChanging(TObject*, bool&) {
    PreviousPage = pgHead->ActivePage();
}

void TfrmSingle::pgHeadChangeEvent(TObject* sender) {
    pgHeadChange(sender);
}

void TfrmSingle::pgHeadChange(TObject*) {
    if (!BaseModule() || !pgHead)
        return;
    TTabSheet* page = pgHead->ActivePage();
    if (ScreenState != StateBrowse && page == tbsBrowse && FocusPageOne) {
        pgHead->SetActivePage(PreviousPage ? PreviousPage : pgHead->Pages(0));
        return;
    }
    int index = page ? page->PageIndex() : -1;
    if (index >= 1 && index <= MaxRightsPage && HasRight(15 + index) && PreviousPage)
        pgHead->SetActivePage(PreviousPage);
}

void TfrmSingle::EnablePages(bool editing) {
    if (!pgHead)
        return;
    for (int i = 0; i < pgHead->PageCount() && i <= MaxRightsPage; ++i) {
        TTabSheet* page = pgHead->Pages(i);
        if (page != tbsBrowse)
            page->SetEnabled(HasRight(i) && editing);
    }
    if (tbsBrowse)
        tbsBrowse->SetEnabled(!editing);
    if (pnlHead)
        pnlHead->SetEnabled(HasRight(0) && editing);
}

// ---- state and commands ---------------------------------------------------------------------

void TfrmSingle::ShowState(int state) {
    const bool editing = state != 1;
    TdmBase* module = BaseModule();
    const std::string keys = module ? "," + module->KeyFields + "," : ",";
    for (int i = 0; i < ComponentCount(); ++i) {
        auto* control = dynamic_cast<TControl*>(Components(i));
        if (!control || !HasProperty(control, "DataField"))
            continue;
        const std::string field = GetStrPropValue(control, "DataField");
        if (!field.empty() && keys.find("," + field + ",") != std::string::npos)
            control->SetEnabled(state != 2);
    }
    EnablePages(editing);
    TfrmBase::ShowState(state);
}

void TfrmSingle::UpdateButtons() {
    TfrmBase::UpdateButtons();
    TClientDataSet* header = Header();
    if (!header)
        return;
    const bool editing = ScreenState != StateBrowse;
    const bool hasData = header->Active() && !header->IsEmpty();
    const bool print = btnPrint && btnPrint->Enabled() && !PrintProgram.empty() && !editing &&
                       hasData && CanPrint && (FunctionMask & 16U) != 0;
    if (btnPrint)
        btnPrint->SetEnabled(print);
    for (TMenuItem* item : {miPrint, miPreview, miDirectPrint, miPriewPrint})
        if (item)
            item->SetEnabled(print);
    for (TControl* button : std::initializer_list<TControl*>{btnOK, btnCancel})
        if (button)
            button->SetEnabled(editing);
    for (TMenuItem* item : {miOK, miCancel})
        if (item)
            item->SetEnabled(editing);
    const bool exports = hasData && !editing && CanPrint;
    for (TMenuItem* item : {miTable2Excel, miTable2Excel2})
        if (item)
            item->SetEnabled(exports);
    if (tbsBrowse)
        tbsBrowse->SetTabVisible(!editing);
    UpdateBatchMenu();
}

bool TfrmSingle::AddRecord(bool reset) {
    auto* module = dynamic_cast<TdmSingle*>(BaseModule());
    if (!module)
        return false;
    if (reset)
        module->ClearKeptValues();
    PendingDocNo.clear();
    if (pgHead && pgHead->PageCount() > 0)
        pgHead->SetActivePageIndex(0);
    bool added = TfrmBase::AddRecord(reset);
    FocusIfPossible(AddFocusEdit);
    return added;
}

bool TfrmSingle::EditRecord() {
    if (!BaseModule())
        return false;
    if (pgHead && (FocusPageOne || pgHead->ActivePage() == tbsBrowse))
        pgHead->SetActivePageIndex(0);
    // A document being changed shows its controls' own colours.
    if (ColorManage && ColorComponents)
        ColorComponents->RestoreOriginalColors();
    bool edited = TfrmBase::EditRecord();
    if (edited)
        FocusIfPossible(EditFocusEdit);
    return edited;
}

bool TfrmSingle::DeleteRecord(bool ask) {
    bool deleted = TfrmBase::DeleteRecord(ask);
    ApplyRecordRights(Header());
    return deleted;
}

bool TfrmSingle::SaveRecord() {
    auto* module = dynamic_cast<TdmSingle*>(BaseModule());
    if (!module)
        return false;
    TClientDataSet* header = module->cdsMain;
    const bool adding = ScreenState == StateInsert;
    bool saved = false;
    try {
        if (IsEditingState(header))
            header->Post();
    } catch (...) {
        SaveFailed = true;
        throw;
    }
    if (adding)
        module->SyncDetailKeys();
    saved = module->ApplyDataSet(header);
    if (saved) {
        if (OpenedByHost) {
            SetState(StateBrowse);
            Close();
        } else if (KeepOnAdd && adding) {
            AddRecord(false);
        } else {
            SetState(StateBrowse);
        }
    } else {
        ShowMsg("E", "000008");
        if (!IsEditingState(header))
            header->Edit();
    }
    SaveFailed = !saved;
    return saved;
}

bool TfrmSingle::CancelRecord(bool ask) {
    bool cancelled = TfrmBase::CancelRecord(ask);
    if (cancelled)
        LastCondition = "1=1";
    if (auto* module = dynamic_cast<TdmSingle*>(BaseModule()))
        module->ApplyRowColor();
    return cancelled;
}

bool TfrmSingle::CheckRequired(TDataSet* dataSet) {
    TdmBase* module = BaseModule();
    if (module && dataSet == module->cdsMain && IsEditingState(dataSet) &&
        !CheckRequiredFields(dataSet, dataSet->Name() + ":" + module->KeyFields))
        return false;
    return TfrmBase::CheckRequired(dataSet);
}

void TfrmSingle::AddFromHost(const Variant& params) {
    OpenedByHost = true;
    if (auto* module = dynamic_cast<TdmSingle*>(BaseModule()))
        module->DefaultValues = params;
    AddRecord(true);
}

void TfrmSingle::EditFromHost(const Variant& params) {
    OpenedByHost = true;
    if (auto* module = dynamic_cast<TdmSingle*>(BaseModule()))
        module->DefaultValues = params;
    EditRecord();
}

std::string TfrmSingle::GetKeyText(const std::string& separator) {
    TdmBase* module = BaseModule();
    if (!module)
        return {};
    auto* single = dynamic_cast<TdmSingle*>(module);
    std::string text;
    bool first = true;
    for (const std::string& name : SplitText(module->KeyFields, ',')) {
        TField* field = module->cdsMain->FindField(name);
        if (!field)
            continue;
        std::string value = field->AsString();
        if (ScreenState == StateInsert && single && single->AutoNumber &&
            SameText(name, module->NumberingField) && !PendingDocNo.empty())
            value = PendingDocNo;
        text += (first ? "" : separator) + value;
        first = false;
    }
    return text;
}

// ---- numbering ------------------------------------------------------------------------------

void TfrmSingle::GetNextDocNo(std::string& docNo) {
    TdmBase* module = BaseModule();
    docNo = "unknown";
    if (!module)
        return;
    try {
        std::string date;
        TField* dateField = module->DocDateField.empty()
                                ? nullptr
                                : module->cdsMain->FindField(module->DocDateField);
        double when = static_cast<double>(Date());
        if (dateField && dateField->DataType() == ftString) {
            const std::string text = Trim(dateField->AsString());
            if (IsValidYMD(text))
                when = YMDToDate(text);
        } else if (dateField && !dateField->IsNull()) {
            when = dateField->AsDateTime();
        }
        date = FormatDateByStyle(DateOrder, "", when);
        Broker->QueryMaxSeq(module->cdsMain, module->HeaderTable, module->KeyFields, date, docNo);
    } catch (const Exception&) {
        docNo = "unknown";
        ShowMsg("E", "000033");
    }
}

// ---- queries --------------------------------------------------------------------------------

void TfrmSingle::ApplyCondition(TClientDataSet* dataSet, const std::string& condition,
                                const std::string& order) {
    TfrmBase::ApplyCondition(dataSet, condition, order);
    auto* module = dynamic_cast<TdmSingle*>(BaseModule());
    if (module && dataSet == module->cdsMain && !dataSet->IndexFieldNames().empty())
        module->DesignIndexFields = dataSet->IndexFieldNames();
}

bool TfrmSingle::RunQuery(const std::string& condition, const std::string& order, bool adjust) {
    TdmBase* module = BaseModule();
    Screen->SetCursor(crHourGlass);
    try {
        if (SQLType == 0 && module->AppServer.IsDispatch())
            module->AppServer.Call("SetTopRow", QueryDialog->GetTopRows());
        std::string adjusted = condition;
        if (adjust)
            AdjustCondition(condition, adjusted);
        ApplyCondition(module->cdsMain, adjusted, order);
        SetState(StateBrowse);
        ApplyRecordRights(module->cdsMain);
    } catch (const Exception& error) {
        Screen->SetCursor(crDefault);
        Variant text;
        ConvertUIText(error.Message(), text);
        MessageDlg(VarToStr(text), mtError, {mbOK});
        Broker->ShowMsg("W", "000001", {}, false);
        return false;
    }
    Screen->SetCursor(crDefault);
    return true;
}

bool TfrmSingle::QueryRecords() {
    if (!BaseModule() || !QueryDialog)
        return false;
    QueryDialog->SetTopRows(StrToIntDef(Broker->GetSysParam("SYS151"), 0));
    std::string condition, order;
    if (QueryDialog->Execute(condition, order))
        RunQuery(condition, order, true);
    ShowBrowsePage();
    return true;
}

bool TfrmSingle::RunSavedCondition(TMenuItem* item) {
    TdmBase* module = BaseModule();
    if (!module || !QueryDialog || !item || !module->cdsSaveCondition)
        return false;
    TClientDataSet* saved = module->cdsSaveCondition;
    Variant reverted;
    RevertUIText(item->Caption(), reverted);
    const std::string name = VarToStr(reverted);
    for (saved->First(); !saved->Eof(); saved->Next()) {
        if (saved->FieldByName("NCONDITION")->AsString() != name)
            continue;
        if (TField* user = saved->FindField("CREATOR"); user && user->AsString() != Broker->UserID)
            continue;
        std::string condition, order;
        if (!QueryDialog->LoadPlan(saved->FieldByName("ActivePage")->AsInteger(),
                                   saved->FieldByName("VCONDITION")->AsString()) ||
            !QueryDialog->BuildCondition(condition, order))
            return false;
        RunQuery(condition, order, false);
        ShowBrowsePage();
        return true;
    }
    return false;
}

void TfrmSingle::SavedConditionClick(TObject* sender) {
    RunSavedCondition(dynamic_cast<TMenuItem*>(sender));
}

// ---- fields by table name -------------------------------------------------------------------

TField* TfrmSingle::FindMainField(const std::string& tableName, const std::string& fieldName) {
    TClientDataSet* header = Header();
    if (!header || !SameText(tableName, Broker->ServerData.Values("M11_TABLE")))
        return nullptr;
    return header->FindField(fieldName);
}

TField* TfrmSingle::FindQualifiedField(const std::string& name) {
    std::size_t dot = name.find('.');
    if (dot == std::string::npos || name.size() < dot + 2)
        return nullptr;
    std::string field = name.substr(dot + 1);
    field.pop_back();
    return FindMainField(name.substr(0, dot), field);
}

// ---- keys -----------------------------------------------------------------------------------

void TfrmSingle::SingleFormKeyDown(TObject* sender, Word& key, TShiftState shift) {
    if (BaseModule() && pgHead && pgHead->PageCount() > 0) {
        const bool ctrl = shift.Contains(ssCtrl);
        const bool back =
            (key == VK_TAB && ctrl && shift.Contains(ssShift)) || (key == VK_PRIOR && ctrl);
        const bool forward = !back && ((key == VK_TAB && ctrl) || (key == VK_NEXT && ctrl));
        const int count = pgHead->PageCount();
        const int index = std::max(0, pgHead->ActivePageIndex());
        if (back) {
            if (ScreenState == StateBrowse || index != 0)
                SelectPage(pgHead->Pages((index + count - 1) % count));
            else
                SelectPage(pgHead->Pages(LastInputPageIndex()));
            key = 0;
            return;
        }
        if (forward) {
            TTabSheet* next = pgHead->Pages((index + 1) % count);
            if (ScreenState != StateBrowse && next == tbsBrowse)
                next = pgHead->Pages(0);
            SelectPage(next);
            key = 0;
            return;
        }
        if (key == VK_RETURN && dynamic_cast<TDataGrid*>(ActiveControl()) &&
            pgHead->ActivePage() == tbsBrowse) {
            SelectPage(pgHead->Pages(0));
            key = 0;
            return;
        }
    }
    TfrmBase::FormKeyDown(sender, key, shift);
}

void TfrmSingle::SingleFormKeyPress(TObject* sender, char32_t& key) {
    TWinControl* active = ActiveControl();
    TClientDataSet* header = Header();
    if (key == U'\r' && active && header && IsEditingState(header) &&
        !dynamic_cast<TMemo*>(active)) {
        const std::string name = active->Name();
        if (name == LastInputControl) {
            key = 0;
            SaveRecord();
            return;
        }
        if (std::find(PageLastControls.begin(), PageLastControls.end(), name) !=
                PageLastControls.end() &&
            pgHead) {
            key = 0;
            int next = pgHead->ActivePageIndex() + 1;
            if (next < pgHead->PageCount() && pgHead->Pages(next) != tbsBrowse)
                SelectPage(pgHead->Pages(next));
            return;
        }
    }
    TfrmRadical::FormKeyPress(sender, key);
}

// ---- tool bar and menus ---------------------------------------------------------------------

void TfrmSingle::btnOKClick(TObject*) {
    if (ScreenState != StateBrowse)
        SaveRecord();
}

void TfrmSingle::btnCancelClick(TObject*) {
    if (ScreenState != StateBrowse)
        CancelRecord(true);
}

void TfrmSingle::miPrintRecordsClick(TObject*) {
    PrintPreview = false;
    PrintRecords();
}

void TfrmSingle::miPreviewClick(TObject*) {
    PrintPreview = true;
    PrintRecords();
    PrintPreview = false;
}

void TfrmSingle::miTable2ExcelClick(TObject*) {
    if (auto* module = dynamic_cast<TdmSingle*>(BaseModule()))
        module->ExportToExcel(module->cdsMain, this, true);
}

void TfrmSingle::miTable2Excel2Click(TObject*) {
    if (auto* module = dynamic_cast<TdmSingle*>(BaseModule()))
        module->ExportToXLSFile(module->cdsMain, this, false);
}

void TfrmSingle::gdHeadDblClick(TObject*) {
    if (pgHead && pgHead->PageCount() > 0)
        SelectPage(pgHead->Pages(0));
}

void TfrmSingle::SingleFormClose(TObject* sender, TCloseAction& action) {
    FormClose(sender, action);
    ResultCode = StartMode == 7 || StartMode == 8 ? 1 : 2;
}

// A save refused while closing (a check told the user why and aborted) keeps the screen
// open with the document, rather than the silent abort reaching the host.
void TfrmSingle::SingleFormCloseQuery(TObject* sender, bool& canClose) {
    try {
        FormCloseQuery(sender, canClose);
    } catch (const EAbort&) {
        canClose = false;
    }
}

void TfrmSingle::FocusIfPossible(TWinControl* control) {
    if (control && Visible() && control->CanFocus())
        FocusControl(control);
}

// ---- colour rules ---------------------------------------------------------------------------

void TfrmSingle::InstallColorHooks() {
    auto* single = dynamic_cast<TdmSingle*>(BaseModule());
    if (!single)
        return;
    single->ColorManageOn = [this] { return ColorManage && ColorComponents != nullptr; };
    single->RefreshColorData = [this](bool adding) {
        if (adding)
            OpenColorDataForRecord();
        else
            OpenColorData(LastCondition, LastOrder);
    };
    single->ResetColorComponents = [this] {
        if (ColorComponents)
            ColorComponents->RestoreOriginalColors();
    };
    single->ApplyColors = [this](TDataSet* colours) {
        if (ColorComponents)
            ColorComponents->ApplyControlColors(colours);
    };
}

std::string TfrmSingle::LoadColorXml() {
    Variant rows;
    try {
        Broker->CallCounter("SimpleSql",
                            VarArrayOf({"SELECT NH003 FROM $$ADMNH WHERE NH001 = " +
                                            QuotedStr(UpperCase(Broker->ProgramID)),
                                        "NH003", Broker->DBName, "N"}),
                            rows);
    } catch (const Exception& error) {
        WriteAlertLog("SingleCF-LoadColorXml", error.Message(), "D");
        return {};
    }
    if (!VarIsArray(rows) || VarArrayHighBound(rows, 1) < VarArrayLowBound(rows, 1))
        return {};
    const Variant& row = rows[VarArrayLowBound(rows, 1)];
    return VarIsArray(row) ? VarToStr(row[VarArrayLowBound(row, 1)]) : VarToStr(row);
}

void TfrmSingle::SetupColorComponents(const std::string& colorXml) {
    ColorComponents = std::make_unique<TColorComponents>(this, "head", colorXml);
}

void TfrmSingle::PrepareColors() {
    if (ColorManage && BaseModule() && !ColorComponents) {
        const std::string xml = LoadColorXml();
        try {
            SetupColorComponents(xml);
            BuildColorMenu();
        } catch (const Exception& error) {
            // An unreadable definition colours nothing; the user works on without colours,
            // and whoever keeps the rules learns of it from the log (once per site and text).
            ColorComponents.reset();
            static std::set<std::string> reported;
            if (reported.insert(GetMarvestPath() + "\n" + Broker->ProgramID + "\n" + xml).second)
                WriteAlertLog("SingleCF-ColorRules",
                              error.Message() + " (" + Broker->ProgramID + "): " + xml, "D");
        }
    }
    if (btnColorQuery)
        btnColorQuery->SetVisible(ColorManage && ColorComponents && btnQuery &&
                                  btnQuery->Visible() && ColorQBEForm);
    ArrangeToolBar(ToolBar1);
}

void TfrmSingle::BuildColorMenu() {
    TColorComponent* rows =
        ColorComponents ? ColorComponents->FindColorComponent("gdHead") : nullptr;
    if (!rows || rows->Conditions.empty() || !pmColorCondition)
        return;
    while (pmColorCondition->Items()->Count() > 0)
        pmColorCondition->Items()->Items(0)->Free();
    pmColorCondition->SetOwnerDraw(true);
    for (std::size_t i = 0; i < rows->Conditions.size(); ++i) {
        auto* item = NewObject<TMenuItem>(this);
        item->SetName("mnuColor" + std::to_string(i));
        Variant caption;
        ConvertUIText(rows->Conditions[i].ConditionMsg, caption);
        item->SetCaption(VarToStr(caption));
        item->SetTag(static_cast<int>(i));
        item->OnClick = [this](TObject* sender) { ColorMenuItemClick(sender); };
        item->OnDrawItem = [this](TObject* sender, TCanvas* canvas, TRect rect, bool selected) {
            DrawColorMenuItem(sender, canvas, rect, selected);
        };
        pmColorCondition->Items()->Add(item);
    }
    if (!ColorQBEForm)
        ColorQBEForm = CreateColorFilterDialog(this, rows->Conditions);
}

void TfrmSingle::DrawColorMenuItem(TObject* sender, TCanvas* canvas, TRect rect, bool selected) {
    auto* item = dynamic_cast<TMenuItem*>(sender);
    TColorComponent* rows =
        ColorComponents ? ColorComponents->FindColorComponent("gdHead") : nullptr;
    if (!item || !canvas || !rows || item->Tag() < 0 ||
        item->Tag() >= static_cast<int>(rows->Conditions.size()))
        return;
    const TColorCondition& condition = rows->Conditions[static_cast<std::size_t>(item->Tag())];
    TColor background = clMenu, font = clBlack;
    if (!ReadColorNumber(condition.ConditionBkColor, background))
        background = clMenu;
    if (!ReadColorNumber(condition.ConditionColorX, font))
        font = clBlack;
    canvas->Brush()->SetColor(selected ? clHighlight : background);
    canvas->FillRect(rect);
    canvas->Font()->SetColor(font);
    const std::string text = item->Caption();
    canvas->TextOut(rect.Left + (rect.Width() - canvas->TextWidth(text)) / 2,
                    rect.Top + (rect.Height() - canvas->TextHeight(text)) / 2, text);
}

void TfrmSingle::ColorMenuItemClick(TObject* sender) {
    SelectColorCondition(dynamic_cast<TMenuItem*>(sender));
}

void TfrmSingle::SelectColorCondition(TMenuItem* item) {
    TColorComponent* rows =
        ColorComponents ? ColorComponents->FindColorComponent("gdHead") : nullptr;
    if (!item || !rows)
        return;
    for (std::size_t i = 0; i < rows->Conditions.size(); ++i)
        rows->Conditions[i].ConditionSelected = static_cast<int>(i) == item->Tag();
    ApplyColorFilter();
}

void TfrmSingle::btnColorQueryClick(TObject*) {
    TColorComponent* rows =
        ColorComponents ? ColorComponents->FindColorComponent("gdHead") : nullptr;
    if (!ColorQBEForm || !rows || !ColorQBEForm->ExecuteColorFilter(ColorManage, rows->Conditions))
        return;
    if (!ColorQBEForm->chkColorManage->Checked())
        SwitchColorsOff();
    ApplyColorFilter();
}

void TfrmSingle::SwitchColorsOff() {
    if (ColorComponents)
        ColorComponents->RestoreOriginalColors();
    ColorManage = false;
    if (btnColorQuery)
        btnColorQuery->SetVisible(false);
    ArrangeToolBar(ToolBar1);
    if (gdHead)
        gdHead->Invalidate();
}

void TfrmSingle::ApplyColorFilter() {
    TdmBase* module = BaseModule();
    if (!module)
        return;
    TColorComponent* rows =
        ColorComponents ? ColorComponents->FindColorComponent("gdHead") : nullptr;
    const std::string baseCondition = LastCondition;
    const std::string order = LastOrder;
    const std::string filter = ColorFilterCondition(rows ? rows->Conditions : TColorConditions{},
                                                    baseCondition, Broker->DBName);
    Screen->SetCursor(crHourGlass);
    try {
        bool filtered = false;
        try {
            if (SQLType == 0 && module->AppServer.IsDispatch() && QueryDialog)
                module->AppServer.Call("SetTopRow", QueryDialog->GetTopRows());
            ApplyCondition(module->cdsMain, filter, order);
            filtered = module->cdsMain->Active();
        } catch (const Exception&) {
        }
        // The filter narrows the query; it never becomes the query the screen refreshes.
        LastCondition = baseCondition;
        if (!filtered) {
            std::string text;
            GetLangText("TfrmSingle", "sColorFilterFailed", text, true, "颜色筛选出错！！");
            ShowMsg("E", "000032", {text});
            ApplyCondition(module->cdsMain, baseCondition, order);
            LastCondition = baseCondition;
        }
        SetState(StateBrowse);
    } catch (const Exception& error) {
        Screen->SetCursor(crDefault);
        Variant text;
        ConvertUIText(error.Message(), text);
        MessageDlg(VarToStr(text), mtError, {mbOK});
        Broker->ShowMsg("W", "000001", {}, false);
    }
    Screen->SetCursor(crDefault);
    ShowBrowsePage();
}

Variant TfrmSingle::HeaderKeyValues(std::string& keyFields) const {
    keyFields.clear();
    std::vector<Variant> values;
    TdmBase* module = BaseModule();
    if (!module)
        return Variant();
    for (const std::string& name : SplitText(module->KeyFields, ',')) {
        if (name.empty())
            continue;
        keyFields += (keyFields.empty() ? "" : ";") + name;
        values.emplace_back(module->cdsMain->FieldByName(name)->AsString());
    }
    return values.size() == 1 ? values[0] : VarArrayOf(values);
}

void TfrmSingle::gdHeadCalcCellColors(TObject* sender, TField* field, TGridDrawState, bool,
                                      TFont* font, TBrush* brush) {
    TdmBase* module = BaseModule();
    if (!ColorManage || !ColorComponents || !module || ScreenState != StateBrowse)
        return;
    TClientDataSet* colours = module->cdsMainColor;
    try {
        if (!colours->Active())
            return;
        if (colours->RecordCount() < module->cdsMain->RecordCount())
            colours->GetNextPacket();
        std::string keyFields;
        Variant keys = HeaderKeyValues(keyFields);
        ColorComponents->PaintGridCell(dynamic_cast<TControl*>(sender), field, brush, font, colours,
                                       keys, keyFields);
    } catch (const Exception&) {
    }
}

void TfrmSingle::gdHeadMouseMove(TObject*, TShiftState, int, int) {
    TdmBase* module = BaseModule();
    if (!gdHead || !ColorManage || !ColorComponents || !module || ScreenState != StateBrowse)
        return;
    TClientDataSet* colours = module->cdsMainColor;
    try {
        if (!colours->Active() || !colours->FindField("gdHead") || !module->cdsMain->Active())
            return;
        std::string keyFields;
        Variant keys = HeaderKeyValues(keyFields);
        Variant text = colours->Lookup(keyFields, keys, "gdHead");
        std::string message;
        if (!VarIsNull(text) && GetColorAttribute(VarToStr(text), "msg", message)) {
            Variant shown;
            ConvertUIText(message, shown);
            gdHead->SetHint(VarToStr(shown));
        } else {
            gdHead->SetHint("");
        }
    } catch (const Exception&) {
    }
}

// ---- options --------------------------------------------------------------------------------

void TfrmSingle::miOptionsClick(TObject*) {
    std::unique_ptr<TfrmOptions, TFreeObject> dialog(NewObject<TfrmOptions>(this));
    if (dialog->ShowModal() != mrOk)
        return;
    KeepOnAdd = dialog->chkKeepOnAdd->Checked();
    FocusPageOne = dialog->chkFocusPageOne->Checked();
    // Colours switched off go at once; switched on they come with the next start.
    if (ColorManage && !dialog->chkColorManage->Checked())
        SwitchColorsOff();
    TdmBase* module = BaseModule();
    if (!module)
        return;
    module->MoneyFieldThousand = dialog->chkMoneyThousand->Checked();
    module->MoneyFieldAutoZero = dialog->chkMoneyAutoZero->Checked();
    module->QuantityFieldThousand = dialog->chkNumberThousand->Checked();
    module->QuantityFieldAutoZero = dialog->chkNumberAutoZero->Checked();
    // Detached and attached again, every grid and edit shows the numbers in the new form.
    for (int i = 0; i < module->ComponentCount(); ++i) {
        auto* source = dynamic_cast<TDataSource*>(module->Components(i));
        if (!source)
            continue;
        TDataSet* dataSet = source->DataSet();
        source->SetDataSet(nullptr);
        source->SetDataSet(dataSet);
    }
}
