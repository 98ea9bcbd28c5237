#include "screens/DoubleCF.h"

#include "query/libColormanage.h"

#include "screens/QBEForm.h"

#include "controls/ExtPage.h"
#include "controls/FDBGrid.h"
#include "data/DoubleCD.h"
#include "data/KnlBase.h"
#include "platform/controls/Menus.h"
#include "platform/controls/Messages.h"
#include "platform/datasets/DBClient.h"
#include "platform/datasets/Fields.h"
#include "platform/widgets/ComCtrls.h"
#include "platform/widgets/Dialogs.h"
#include "platform/widgets/ExtCtrls.h"
#include "query/libColormanage.h"
#include "runtime/AlertLog.h"
#include "runtime/LibStrs.h"
#include "runtime/PropHelpers.h"

namespace {

bool IsEditingState(const TDataSet* dataSet) {
    return dataSet && (dataSet->State() == dsEdit || dataSet->State() == dsInsert);
}

std::vector<std::string> KeyNames(const std::string& list) {
    std::vector<std::string> names;
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t at = list.find(',', start);
        std::string name = Trim(list.substr(start, at - start));
        if (!name.empty())
            names.push_back(name);
        if (at == std::string::npos)
            break;
        start = at + 1;
    }
    return names;
}

bool IsNumericField(const TField* field) {
    switch (field->DataType()) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftFloat:
    case ftBytes:
        return true;
    default:
        return false;
    }
}

/// Parks the events of a data source while its dataset is walked; restores them on leaving.
class TParkedSource {
public:
    explicit TParkedSource(TDataSource* source) : source_(source) {
        if (source_) {
            dataChange_ = source_->OnDataChange;
            stateChange_ = source_->OnStateChange;
            source_->OnDataChange = nullptr;
            source_->OnStateChange = nullptr;
        }
    }
    ~TParkedSource() {
        if (source_) {
            source_->OnDataChange = dataChange_;
            source_->OnStateChange = stateChange_;
        }
    }
    TParkedSource(const TParkedSource&) = delete;
    TParkedSource& operator=(const TParkedSource&) = delete;

private:
    TDataSource* source_;
    TDataChangeEvent dataChange_;
    TNotifyEvent stateChange_;
};

} // namespace

const TClassInfo& TfrmDouble::StaticClass() {
    return DescribeClass<TfrmDouble>([](TClassBuilder<TfrmDouble>& c) {
        c.FormFile("screens/DoubleCF.form");
        c.Field("sprBody", &TfrmDouble::sprBody);
        c.Field("pnlFoot", &TfrmDouble::pnlFoot);
        c.Field("pgBody", &TfrmDouble::pgBody);
        c.Field("tbsBody1", &TfrmDouble::tbsBody1);
        c.Field("gdBody1", &TfrmDouble::gdBody1);
        c.Field("btnFlow", &TfrmDouble::btnFlow);
        c.Field("btnAttach", &TfrmDouble::btnAttach);
        c.Field("DropDownPopupMenu", &TfrmDouble::DropDownPopupMenu);
        c.Field("KTPager", &TfrmDouble::KTPager);
        c.Field("mnuCopy", &TfrmDouble::mnuCopy);
        c.Method("KTPagerClick", &TfrmDouble::KTPagerClick);
        c.Method("gdBody1CalcCellColors", &TfrmDouble::gdBody1CalcCellColors);
        c.Method("btnAttachClick", &TfrmDouble::btnAttachClick);
        c.Method("btnReFreshClick", &TfrmDouble::btnReFreshClick);
    });
}
REGISTER_CLASS(TfrmDouble)

TfrmDouble::TfrmDouble(TComponent* owner) : TfrmSingle(owner) {}

TfrmDouble::~TfrmDouble() = default;

// ---- set-up ---------------------------------------------------------------------------------

void TfrmDouble::InitDataModule() {
    TfrmSingle::InitDataModule();
    auto* module = dynamic_cast<TdmDouble*>(BaseModule());
    if (!module)
        return;
    if (gdBody1)
        gdBody1->SetDataSource(module->dsBody1);
    module->ShowRecordCount = [this](const std::string& caption, const std::string& count) {
        if (Status && Status->Panels()->Count() > 3) {
            Status->Panels()->Items(2)->SetText(caption);
            Status->Panels()->Items(3)->SetText(count);
        }
    };
    module->BrowsePageShowing = [this] { return pgHead && pgHead->ActivePage() == tbsBrowse; };
    module->DetailAreaVisible = [this] { return pgBody && pgBody->Visible(); };
    module->CheckDetailRecord = [this, module] { return CheckRequired(module->cdsBody1); };
    if (pgHead)
        HeadPageHeight = pgHead->Height();
}

void TfrmDouble::InitFieldDisplay() {
    TfrmSingle::InitFieldDisplay();
    RefreshWithQuery = true;
    AttachmentsOn = true;
    LoadAttachmentKeys();
    switch (Broker->ProgramMode) {
    case 2:
        BodyRequiredMode = BodyRequiredRefuse;
        break;
    case 1:
        BodyRequiredMode = BodyRequiredAsk;
        break;
    case 3:
        BodyRequiredMode = 3;
        break;
    default:
        BodyRequiredMode = 0;
    }
}

void TfrmDouble::InitQueryDialog() {
    TfrmSingle::InitQueryDialog();
    auto* module = dynamic_cast<TdmDouble*>(BaseModule());
    if (!module || !QueryDialog || module->DetailKeyFields.empty())
        return;
    QueryDialog->SetupBody(Broker->ServerData.Values("D11_TABLE"), module->DetailQueryJoin,
                           module->DetailQuerySelect, module->DetailKeyFields);
}

void TfrmDouble::SetConfirmField(const std::string& name) {
    if (name == ConfirmFieldName && ConfirmField)
        return;
    ConfirmFieldName = name;
    TClientDataSet* header = Header();
    ConfirmField = header ? header->FindField(name) : nullptr;
}

void TfrmDouble::SetFlowStatusField(const std::string& name) {
    if (name == FlowStatusFieldName && FlowStatusField)
        return;
    FlowStatusFieldName = name;
    TClientDataSet* header = Header();
    FlowStatusField = header ? header->FindField(name) : nullptr;
}

bool TfrmDouble::IsConfirmedOrVoid() const {
    if (!ConfirmField || ConfirmField->IsNull() || !ConfirmField->DataSet()->Active())
        return false;
    const std::string code = Trim(ConfirmField->AsString());
    return code == "Y" || code == "U" || code == "V";
}

// ---- state and pages ------------------------------------------------------------------------

void TfrmDouble::pgHeadChange(TObject* sender) {
    TfrmSingle::pgHeadChange(sender);
    if (HeadPageHeight == 0 || !pgHead)
        return;
    const bool browsing = pgHead->ActivePage() == tbsBrowse;
    if (sprBody)
        sprBody->SetVisible(!browsing && pgBody && pgBody->Enabled());
    if (browsing)
        ShowCounts();
}

void TfrmDouble::ShowCounts() {
    TdmBase* module = BaseModule();
    if (!module || !Status || Status->Panels()->Count() < 4)
        return;
    std::string caption;
    GetLangText("TfrmDouble", "sHeadRecCount", caption, false, "单头笔数");
    TClientDataSet* header = module->cdsMain;
    int recNo = header->Active() && !header->IsEmpty() ? header->RecNo() : 0;
    Status->Panels()->Items(2)->SetText(caption);
    Status->Panels()->Items(3)->SetText(recNo > 0 ? std::to_string(recNo) + "/" +
                                                        std::to_string(module->RecordTotal)
                                                  : std::to_string(module->RecordTotal));
}

void TfrmDouble::ShowState(int state) {
    TfrmSingle::ShowState(state);
    if (gdBody1)
        gdBody1->SetReadOnly(state == 1);
    if (pnlFoot)
        pnlFoot->SetEnabled(state != 1);
}

void TfrmDouble::UpdateButtons() {
    TfrmSingle::UpdateButtons();
    if (!BaseModule())
        return;
    if (IsConfirmedOrVoid())
        for (TComponent* c :
             std::initializer_list<TComponent*>{btnEdit, miEdit, btnDelete, miDelete})
            if (auto* control = dynamic_cast<TControl*>(c))
                control->SetEnabled(false);
            else if (auto* item = dynamic_cast<TMenuItem*>(c))
                item->SetEnabled(false);
    if (mnuCopy) {
        mnuCopy->SetVisible(false);
        mnuCopy->SetEnabled(btnFirst && btnFirst->Enabled());
    }
    if (KTPager)
        KTPager->SetEnabled(ScreenState == StateBrowse && Header()->Active() &&
                            !Header()->IsEmpty());
    ShowAttachmentState();
}

void TfrmDouble::ShowAttachmentState() {
    if (!btnAttach)
        return;
    btnAttach->SetEnabled(AttachmentsOn &&
                          ((miLast && miLast->Enabled()) || ScreenState != StateBrowse));
    btnAttach->SetImageIndex(
        Header() && Header()->Active() && !Header()->IsEmpty() && HasAttachment() ? 17 : 16);
}

void TfrmDouble::btnAttachClick(TObject*) {
    if (!AttachmentsOn)
        return;
    OpenAttachments();
    LoadAttachmentKeys();
    ShowAttachmentState();
}

// ---- record operations ----------------------------------------------------------------------

bool TfrmDouble::AddRecord(bool reset) {
    auto* module = dynamic_cast<TdmDouble*>(BaseModule());
    if (!module)
        return false;
    bool added = TfrmSingle::AddRecord(reset);
    pgHeadChange(pgHead);
    if (!module->cdsBody1->Active() && module->cdsMain->Active())
        module->cdsBody1->Open();
    if (added) {
        ApplyRights();
        if (pgHead && HeadPageHeight > 0)
            pgHead->SetHeight(HeadPageHeight);
    }
    if (module->cdsBody1->Active() && !module->CloneDetail())
        throw Exception("Copy Body Clone Error!!");
    return added;
}

bool TfrmDouble::EditRecord() {
    auto* module = dynamic_cast<TdmDouble*>(BaseModule());
    if (!module || IsConfirmedOrVoid())
        return false;
    bool edited = TfrmSingle::EditRecord();
    pgHeadChange(pgHead);
    if (edited) {
        ApplyRights();
        if (module->cdsBody1->Active() && !module->CloneDetail())
            throw Exception("Copy Body Clone Error!!");
    }
    return edited;
}

bool TfrmDouble::DeleteRecord(bool ask) {
    bool deleted = false;
    try {
        deleted = TfrmSingle::DeleteRecord(ask);
        if (deleted)
            SetState(StateBrowse);
    } catch (const Exception&) {
        ShowMsg("E", "000007");
        deleted = false;
    }
    ApplyRights();
    return deleted;
}

bool TfrmDouble::CancelRecord(bool ask) {
    bool cancelled = TfrmSingle::CancelRecord(ask);
    if (cancelled && OpenedByHost) {
        ReturnData = Unassigned();
        Close();
    }
    ApplyRights();
    return cancelled;
}

bool TfrmDouble::CheckRequired(TDataSet* dataSet) {
    auto* module = dynamic_cast<TdmDouble*>(BaseModule());
    if (module && dataSet == module->cdsBody1 && IsEditingState(dataSet)) {
        // The line's own keys: the detail keys after the header's.
        std::vector<std::string> detailKeys = KeyNames(module->DetailKeyFields);
        const std::size_t headKeys = KeyNames(module->KeyFields).size();
        std::string own;
        for (std::size_t i = headKeys; i < detailKeys.size(); ++i)
            own += (own.empty() ? "" : ",") + detailKeys[i];
        if (!own.empty() && !CheckRequiredFields(dataSet, dataSet->Name() + ":" + own))
            return false;
    }
    return TfrmSingle::CheckRequired(dataSet);
}

TField* TfrmDouble::FindMainField(const std::string& tableName, const std::string& fieldName) {
    if (TField* field = TfrmSingle::FindMainField(tableName, fieldName))
        return field;
    auto* module = dynamic_cast<TdmDouble*>(BaseModule());
    if (module && SameText(tableName, Broker->ServerData.Values("D11_TABLE")))
        return module->cdsBody1->FindField(fieldName);
    return nullptr;
}

void TfrmDouble::PostBodyRows() {
    auto* module = dynamic_cast<TdmDouble*>(BaseModule());
    if (!module || !module->cdsBody1->Active() || module->cdsBody1->IsEmpty())
        return;
    TClientDataSet* body = module->cdsBody1;
    TParkedSource parked(module->dsBody1);
    TBookmark mark = body->GetBookmark();
    body->DisableControls();
    try {
        for (body->First(); !body->Eof(); body->Next()) {
            module->CopyMappedHeaderFields();
            if (IsEditingState(body))
                body->Post();
        }
    } catch (...) {
        body->GotoBookmark(mark);
        body->FreeBookmark(mark);
        body->EnableControls();
        throw;
    }
    body->GotoBookmark(mark);
    body->FreeBookmark(mark);
    body->EnableControls();
}

std::string TfrmDouble::KeyCondition(const std::string& numberOverride) const {
    TdmBase* module = BaseModule();
    if (!module)
        return {};
    const std::string table = Trim(Broker->ServerData.Values("M11_TABLE"));
    std::string condition;
    for (const std::string& name : KeyNames(module->KeyFields)) {
        TField* field = module->cdsMain->FindField(name);
        if (!field)
            continue;
        std::string value = field->AsString();
        if (!numberOverride.empty() && SameText(name, module->NumberingField))
            value = numberOverride;
        condition += (table.empty() ? "" : table + ".") + name + "=" +
                     (IsNumericField(field) ? value : QuotedStr(value)) + " and ";
    }
    return condition.size() >= 4 ? condition.substr(0, condition.size() - 4) : condition;
}

bool TfrmDouble::SaveRecord() {
    auto* module = dynamic_cast<TdmDouble*>(BaseModule());
    if (!module)
        return false;
    TClientDataSet* header = module->cdsMain;
    TClientDataSet* body = module->cdsBody1;
    const bool adding = ScreenState == StateInsert;
    const std::uint8_t stateBefore = ScreenState;
    bool result = false;
    if (IsEditingState(body))
        body->Post();
    if (IsEditingState(header))
        header->Post();
    const std::string numberBefore = module->AutoNumber && !module->NumberingField.empty()
                                         ? header->FieldByName(module->NumberingField)->AsString()
                                         : std::string();

    // A document without lines, when the lines show and the program asks for them.
    if (pgBody && gdBody1 && pgBody->Visible() && gdBody1->Visible() && pgBody->Height() > 5 &&
        body->Active() && body->IsEmpty() &&
        (BodyRequiredMode == BodyRequiredRefuse || BodyRequiredMode == BodyRequiredAsk)) {
        std::string text;
        GetLangText("TfrmDouble", "sNoBodyRec", text, false, "单身没有资料");
        bool goOn = BodyRequiredMode == BodyRequiredAsk &&
                    Broker->ShowMsg("W", "100079", {text}, false, mbYes) == mrYes;
        if (BodyRequiredMode == BodyRequiredRefuse)
            ShowMsg("E", "000032", {text});
        if (!goOn) {
            for (TComponent* c : std::initializer_list<TComponent*>{btnOK, miOK})
                SetPropValue(c, "Enabled", Variant(true));
            if (!IsEditingState(header))
                header->Edit();
            SaveFailed = true;
            return false;
        }
    }

    module->RememberKeyValues();
    try {
        {
            TParkedSource parked(module->dsMain);
            if (!IsEditingState(header))
                header->Edit();
            PostBodyRows();
            if (adding)
                module->SyncDetailKeys();
            header->Post();
        }
        if (module->AppServer.IsDispatch())
            module->AppServer.Call("SetIsSeq", module->AutoNumber);
        if (btnOK)
            btnOK->SetEnabled(false);
        result = module->ApplyDataSet(header);
        if (result) {
            AfterSaveSucceeded();
            std::string newNumber;
            if (adding && module->AppServer.IsDispatch()) {
                newNumber = VarToStr(module->AppServer.Call("WhatIs", "SEQNO"));
                PendingDocNo = newNumber;
                if (module->AutoNumber && !newNumber.empty() && newNumber != numberBefore) {
                    TField* numbered = header->FindField(module->NumberingField);
                    ShowMsg(
                        "I", "000006",
                        {numbered ? numbered->DisplayLabel() : module->NumberingField, newNumber});
                }
            }
            if (adding && PrintAfterSave == 1) {
                PrintPreview = false;
                PrintRecords();
            }
            if (OpenedByHost) {
                SetState(StateBrowse);
                Close();
            } else if (KeepOnAdd && adding) {
                RefreshWithQuery = true;
                AddRecord(false);
            } else {
                RefreshWithQuery = false;
                SetState(StateBrowse);
                if (adding && module->AutoNumber && !newNumber.empty() &&
                    newNumber != numberBefore && stateBefore != StateEdit)
                    ApplyCondition(header, KeyCondition(newNumber), "");
                ApplyRights();
            }
        } else if (KeepFailedEdit()) {
            if (btnOK)
                btnOK->SetEnabled(true);
            if (!IsEditingState(header))
                header->Edit();
        } else {
            ShowMsg("E", "000008");
            if (btnOK)
                btnOK->SetEnabled(false);
            if (!IsEditingState(header))
                header->Edit();
        }
    } catch (const Exception& error) {
        WriteAlertLog("Radical", "DoubleCF-876 :" + error.Message(), "D");
        SaveFailed = true;
        throw;
    }
    SaveFailed = !result;
    return result;
}

void TfrmDouble::RefreshQuery() {
    TClientDataSet* header = Header();
    if (!header)
        return;
    if (!RefreshWithQuery) {
        ApplyCondition(header, KeyCondition(), "");
        RefreshWithQuery = true;
        return;
    }
    TfrmSingle::RefreshQuery();
}

void TfrmDouble::btnReFreshClick(TObject*) {
    RefreshQuery();
}

// ---- printing -------------------------------------------------------------------------------

void TfrmDouble::BuildPrintRequest(Variant& context, Variant& keys) {
    TdmBase* module = BaseModule();
    context = VarArrayOf(
        {Broker->UserID, Broker->CompanyID, PrintProgram, static_cast<std::int64_t>(Handle())});
    // The user's voucher format for the document, when there is one, follows the window.
    const std::string format = ChosenVoucherFormat();
    if (!format.empty())
        context = VarArrayOf({Broker->UserID, Broker->CompanyID, PrintProgram,
                              static_cast<std::int64_t>(Handle()), format});
    std::vector<Variant> values;
    auto* single = dynamic_cast<TdmSingle*>(module);
    for (const std::string& name : KeyNames(module->KeyFields)) {
        TField* field = module->cdsMain->FindField(name);
        std::string value = field ? field->AsString() : "";
        if (ScreenState == StateInsert && single && single->AutoNumber &&
            SameText(name, module->NumberingField) && !PendingDocNo.empty())
            value = PendingDocNo;
        values.emplace_back(value);
    }
    keys = VarArrayOf({PrintPreview, VarArrayOf(values)});
}

bool TfrmDouble::PrintRecords() {
    TClientDataSet* header = Header();
    if (!header || !header->Active() || header->IsEmpty() || PrintProgram.empty())
        return false;
    Variant context, keys, result;
    BuildPrintRequest(context, keys);
    Broker->RunPrintJob(context, keys, result);
    return !result.IsBlank() && result.AsBoolean();
}

// ---- the message centre ---------------------------------------------------------------------

std::string TfrmDouble::BuildNoticeText() {
    auto* module = dynamic_cast<TdmSingle*>(BaseModule());
    std::string condition;
    if (!module || !module->GetKeyCondition(condition))
        return {};
    std::string lines;
    for (const std::string& name : KeyNames(module->KeyFields))
        if (TField* field = module->cdsMain->FindField(name))
            lines = "<p>" + lines + field->DisplayLabel() + " : " + field->AsString() + "</p>";
    return "VDLK:" + Broker->GetProgramTitle(Broker->ProgramID) + "$$" +
           "<font size=\"2\"><p>&nbsp</p> " + "<A href=\"vdlk://Velmora/" + Broker->CompanyID +
           "/" + Broker->ProgramID + "/query/" + condition + "\">" + lines + "</font>" + "</A>";
}

void TfrmDouble::KTPagerClick(TObject*) {
    const std::string text = BuildNoticeText();
    if (text.empty())
        return;
    HWND target = FindWindow(HostMainWindowClass);
    if (target == 0) {
        Variant shown;
        ConvertUIText(std::string("目标窗口没找到！"), shown);
        MessageDlg(VarToStr(shown), mtWarning, {mbOK});
        return;
    }
    COPYDATASTRUCT data;
    data.dwData = 0;
    data.cbData = static_cast<std::uint32_t>(text.size() + 1);
    data.lpData = text.c_str();
    SendMessage(target, WM_COPYDATA, static_cast<WPARAM>(Handle()),
                reinterpret_cast<LPARAM>(&data));
    SetWindowState(wsMinimized);
}

// ---- line colours ---------------------------------------------------------------------------

void TfrmDouble::SetupColorComponents(const std::string& colorXml) {
    TfrmSingle::SetupColorComponents(colorXml);
    BodyColorRules = std::make_unique<TColorComponents>(this, "body", colorXml);
}

void TfrmDouble::AfterColorDataOpen() {
    TfrmSingle::AfterColorDataOpen();
    auto* module = dynamic_cast<TdmDouble*>(BaseModule());
    if (!module || !ColorManage)
        return;
    try {
        module->cdsBodyColor->Close();
        module->OpenDetailColors();
    } catch (const Exception&) {
        // lines without colours
    }
}

void TfrmDouble::gdBody1CalcCellColors(TObject* sender, TField* field, TGridDrawState, bool,
                                       TFont* font, TBrush* brush) {
    font->SetColor(clBlack);
    font->SetStyle(TFontStyles());
    auto* module = dynamic_cast<TdmDouble*>(BaseModule());
    if (!module || !BodyColorRules || !ColorManage || ScreenState != StateBrowse ||
        !module->cdsBodyColor->Active())
        return;
    try {
        // The header's colour record brings its lines' colours with it.
        std::string headKeys;
        Variant headValues = HeaderKeyValues(headKeys);
        if (!module->cdsMainColor->Locate(headKeys, headValues))
            return;
        std::vector<Variant> values;
        std::string lineKeys;
        for (const std::string& name : SplitTrimmed(module->DetailKeyFields, ',')) {
            if (name.empty())
                continue;
            lineKeys += (lineKeys.empty() ? "" : ";") + name;
            values.emplace_back(module->cdsBody1->FieldByName(name)->AsString());
        }
        BodyColorRules->PaintGridCell(
            dynamic_cast<TControl*>(sender), field, brush, font, module->cdsBodyColor,
            values.size() == 1 ? values[0] : VarArrayOf(values), lineKeys);
    } catch (const Exception&) {
    }
}
