/*
 * TfrmDouble turns TfrmSingle into a screen for a header with lines. InitDataModule hooks the
 * TdmDouble module's callbacks for record counts, line defaults, line user-defined values and the
 * recomputation after a header post. The screen state drives the line grid's read-only flag and
 * its append keys, and SaveRecord posts every line and then the header before applying the header
 * dataset to the server. Approve, unapprove and void each build a request array that a transaction
 * object runs, either for one document or as a batch over the browse grid's selected rows. The
 * header's approval code picks the stamp and the enabled commands. Copying, printing, a notice
 * sent to the host window and the sign-off workflow share the ConfirmField and FlowStatusField
 * found by name in the header, and PendingDocNo, the number the server gave the document just
 * added.
 */
#include "screens/DoubleCF.h"

#include "query/libColormanage.h"
#include "screens/ConfirmStamps.h"
#include "screens/KTConfirmDate.h"

#include "screens/QBEForm.h"

#include "controls/ExtPage.h"
#include "controls/FDBGrid.h"
#include "controls/KtrEdit.h"
#include "data/DoubleCD.h"
#include "data/KnlBase.h"
#include "personal/libUDF.h"
#include "platform/controls/Keys.h"
#include "platform/controls/Menus.h"
#include "platform/controls/Messages.h"
#include "platform/dataaware/DataCombo.h"
#include "platform/datasets/DBClient.h"
#include "platform/datasets/Fields.h"
#include "platform/graphics/Bitmaps.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Dispatch.h"
#include "platform/widgets/ComCtrls.h"
#include "platform/widgets/Dialogs.h"
#include "platform/widgets/ExtCtrls.h"
#include "screens/FAXInfo.h"
#include "screens/SetAXINFO.h"

#include "personal/MT_Doc.h"
#include "personal/UserDefINI.h"
#include "platform/controls/AppDriver.h"
#include "platform/controls/Forms.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Dispatch.h"
#include "platform/rtl/FileUtils.h"
#include "platform/rtl/SysUtils.h"
#include "runtime/AlertLog.h"
#include "runtime/LibStrs.h"
#include "runtime/PropHelpers.h"

#include <algorithm>
#include <filesystem>
#include <map>

namespace {

// Null-safe. True only in edit or insert, the states in which Post may be called; browsing
// datasets are skipped, or Edit is called first.
bool IsEditingState(const TDataSet* dataSet) {
    return dataSet && (dataSet->State() == dsEdit || dataSet->State() == dsInsert);
}

// Splits a comma list, trims each name and drops blanks: "TA001, TA002,," gives TA001 and TA002.
// Running while start <= size lets a trailing comma end on an empty, dropped name.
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

// These types are written into SQL conditions unquoted; every other type goes through QuotedStr.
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
    // The data and state change handlers are taken off while a dataset is walked, so moving and
    // posting lines fires none of the screen's handlers. The destructor puts them back on every
    // exit, an exception included. Copying is deleted so that the handlers are restored exactly
    // once.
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

// The form file refers to components and handlers by these names; each entry binds one name to its
// member or method.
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
        c.Field("miBodyToExcel", &TfrmDouble::miBodyToExcel);
        c.Field("miBodyToExcel2", &TfrmDouble::miBodyToExcel2);
        c.Method("KTPagerClick", &TfrmDouble::KTPagerClick);
        c.Method("gdBody1CalcCellColors", &TfrmDouble::gdBody1CalcCellColors);
        c.Method("gdBody1Enter", &TfrmDouble::gdBody1Enter);
        c.Method("gdBody1Exit", &TfrmDouble::gdBody1Exit);
        c.Method("btnAttachClick", &TfrmDouble::btnAttachClick);
        c.Method("btnReFreshClick", &TfrmDouble::btnReFreshClick);
        c.Field("ImgConfirm", &TfrmDouble::ImgConfirm);
        c.Field("btnConfirm", &TfrmDouble::btnConfirm);
        c.Field("btnUnConfirm", &TfrmDouble::btnUnConfirm);
        c.Field("btnInvalid", &TfrmDouble::btnInvalid);
        c.Field("miConfirm", &TfrmDouble::miConfirm);
        c.Field("miUnConfirm", &TfrmDouble::miUnConfirm);
        c.Field("miInvalid", &TfrmDouble::miInvalid);
        c.Field("miBBConfirm", &TfrmDouble::miBBConfirm);
        c.Field("miBBCancelConfirm", &TfrmDouble::miBBCancelConfirm);
        c.Method("miConfirmClick", &TfrmDouble::miConfirmClick);
        c.Method("miUnConfirmClick", &TfrmDouble::miUnConfirmClick);
        c.Method("miInvalidClick", &TfrmDouble::miInvalidClick);
        c.Method("miBBConfirmClick", &TfrmDouble::miBBConfirmClick);
        c.Method("miBBCancelConfirmClick", &TfrmDouble::miBBCancelConfirmClick);
        c.Method("mnuCopyClick", &TfrmDouble::mnuCopyClick);
        c.Method("miBodyToExcelClick", &TfrmDouble::miBodyToExcelClick);
        c.Method("miBodyToExcel2Click", &TfrmDouble::miBodyToExcel2Click);
        c.Method("P1Click", &TfrmDouble::P1Click);
        c.Field("btnSepApprovex", &TfrmDouble::btnSepApprovex);
        c.Field("btnApprovex", &TfrmDouble::btnApprovex);
        c.Field("popApprovex", &TfrmDouble::popApprovex);
        c.Field("miGoConfirm", &TfrmDouble::miGoConfirm);
        c.Field("miGoUnConfirm", &TfrmDouble::miGoUnConfirm);
        c.Field("miGoInvalid", &TfrmDouble::miGoInvalid);
        c.Field("miViewApprovex", &TfrmDouble::miViewApprovex);
        c.Field("mConfirmErp", &TfrmDouble::mConfirmErp);
        c.Field("mUpdateConfirm", &TfrmDouble::mUpdateConfirm);
        c.Method("btnApprovexClick", &TfrmDouble::btnApprovexClick);
        c.Method("miGoConfirmClick", &TfrmDouble::miGoConfirmClick);
        c.Method("miGoUnConfirmClick", &TfrmDouble::miGoUnConfirmClick);
        c.Method("miGoInvalidClick", &TfrmDouble::miGoInvalidClick);
        c.Method("miViewApprovexClick", &TfrmDouble::miViewApprovexClick);
        c.Method("mConfirmErpClick", &TfrmDouble::mConfirmErpClick);
        c.Method("mUpdateConfirmClick", &TfrmDouble::mUpdateConfirmClick);
        c.Method("AprovexClick", &TfrmDouble::AprovexClick);
    });
}
REGISTER_CLASS(TfrmDouble)

TfrmDouble::TfrmDouble(TComponent* owner) : TfrmSingle(owner) {}

TfrmDouble::~TfrmDouble() = default;

// ---- set-up ---------------------------------------------------------------------------------

void TfrmDouble::InitDataModule() {
    // The inherited set-up runs first. A module that is not a TdmDouble leaves all of the line
    // wiring undone.
    TfrmSingle::InitDataModule();
    auto* module = dynamic_cast<TdmDouble*>(BaseModule());
    if (!module)
        return;
    if (gdBody1)
        gdBody1->SetDataSource(module->dsBody1);
    // The line count goes to status panels 2 and 3, and only when the bar has at least four
    // panels.
    module->ShowRecordCount = [this](const std::string& caption, const std::string& count) {
        if (Status && Status->Panels()->Count() > 3) {
            Status->Panels()->Items(2)->SetText(caption);
            Status->Panels()->Items(3)->SetText(count);
        }
    };
    module->BrowsePageShowing = [this] { return pgHead && pgHead->ActivePage() == tbsBrowse; };
    module->DetailAreaVisible = [this] { return pgBody && pgBody->Visible(); };
    // A line is checked with the screen's own CheckRequired, so the required-field rules of the
    // lines apply to the module's line posts too.
    module->CheckDetailRecord = [this, module] { return CheckRequired(module->cdsBody1); };
    // A new line takes the default texts the layout gives the line grid's combo columns.
    module->ApplyComboDefaults = [this, module,
                                  header = module->ApplyComboDefaults](TDataSet* dataSet) {
        // The callback that was set before is captured by value, so datasets other than the lines
        // still get it. StartMode 10 skips the layout's defaults for lines.
        if (dataSet != module->cdsBody1) {
            if (header)
                header(dataSet);
        } else if (gdBody1 && StartMode != 10) {
            DefaultsLayout()->ApplyGridComboDefaults(gdBody1);
        }
    };
    // A new line's user-defined values: every line rule, a value too long refused, not cut.
    module->FillUDFFields =
        [this, module, header = module->FillUDFFields](TDataSet* dataSet, const std::string& kind,
                                                       const std::string& filter) {
            // Same chaining: lines take the screen's UDF rules, and any other dataset goes to the
            // earlier callback.
            if (dataSet == module->cdsBody1)
                FillNewLineUDFs(kind, filter);
            else if (header)
                header(dataSet, kind, filter);
        };
    // Each header post may recompute the lines whose rules follow header fields; see
    // RecomputeBodyUDFs.
    module->AfterHeaderPost = [this] { RecomputeBodyUDFs(); };
    HookBodyUDFRules();
    // The height is kept for AddRecord to restore. While it is 0, pgHeadChange does nothing beyond
    // the inherited handling.
    if (pgHead)
        HeadPageHeight = pgHead->Height();
}

void TfrmDouble::InitFieldDisplay() {
    TfrmSingle::InitFieldDisplay();
    RefreshWithQuery = true;
    AttachmentsOn = true;
    LoadAttachmentKeys();
    // ProgramMode picks the rule for a document without lines: 2 refuses the save, 1 asks, 3
    // stores 3 and any other value stores 0. SaveRecord acts only on refuse and ask.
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
    // The sign-off button shows only when FlowInUse says so, and its separator follows it.
    if (btnApprovex) {
        btnApprovex->SetVisible(FlowInUse());
        if (btnSepApprovex)
            btnSepApprovex->SetVisible(btnApprovex->Visible());
    }
    // Fills FlowDocTypes and FlowSettings, which NeedsFlowSignOff searches on every sign-off
    // decision.
    LoadFlowSettings();
}

void TfrmDouble::InitQueryDialog() {
    TfrmSingle::InitQueryDialog();
    auto* module = dynamic_cast<TdmDouble*>(BaseModule());
    // Without detail key fields the query dialog searches the header alone.
    if (!module || !QueryDialog || module->DetailKeyFields.empty())
        return;
    QueryDialog->SetupBody(module->cdsBody1, Broker->ServerData.Values("D11_TABLE"),
                           module->DetailQueryJoin, module->DetailQuerySelect,
                           module->DetailKeyFields);
}

// The field is looked up again unless the same name is already bound. Without a header, or when
// the header lacks the field, ConfirmField is nullptr; then IsConfirmedOrVoid is false and
// ShowConfirmState leaves every approval command off.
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

// Y, U and V lock the document. A blank code, N, a null field or a closed header give false.
bool TfrmDouble::IsConfirmedOrVoid() const {
    if (!ConfirmField || ConfirmField->IsNull() || !ConfirmField->DataSet()->Active())
        return false;
    const std::string code = Trim(ConfirmField->AsString());
    return code == "Y" || code == "U" || code == "V";
}

// ---- state and pages ------------------------------------------------------------------------

void TfrmDouble::pgHeadChange(TObject* sender) {
    TfrmSingle::pgHeadChange(sender);
    // Off the browse page the splitter shows only when the line area is enabled. Going back to
    // browse refreshes the count panels.
    if (HeadPageHeight == 0 || !pgHead)
        return;
    const bool browsing = pgHead->ActivePage() == tbsBrowse;
    if (sprBody)
        sprBody->SetVisible(!browsing && pgBody && pgBody->Enabled());
    if (browsing)
        ShowCounts();
}

// Shows "3/120" when the third of 120 records is current, and "120" alone when the header is
// closed or empty.
void TfrmDouble::ShowCounts() {
    TdmBase* module = BaseModule();
    if (!module || !Status || Status->Panels()->Count() < 4)
        return;
    std::string caption;
    GetLangText("TfrmDouble", "sHeadRecCount", caption, false, "单头笔数");
    TClientDataSet* header = module->cdsMain;
    // RecNo is read only from an open, non-empty header; 0 stands for no current record.
    int recNo = header->Active() && !header->IsEmpty() ? header->RecNo() : 0;
    Status->Panels()->Items(2)->SetText(caption);
    Status->Panels()->Items(3)->SetText(recNo > 0 ? std::to_string(recNo) + "/" +
                                                        std::to_string(module->RecordTotal)
                                                  : std::to_string(module->RecordTotal));
}

// State 1 is browse: the line grid turns read-only and the foot panel is disabled. Editing states
// reverse both.
void TfrmDouble::ShowState(int state) {
    TfrmSingle::ShowState(state);
    if (gdBody1)
        gdBody1->SetReadOnly(state == 1);
    if (pnlFoot)
        pnlFoot->SetEnabled(state != 1);
}

// The order matters. ApplyExPower runs after the inherited enabling and the approval commands, so
// its switches override them. The lock of approved or void documents then overrides the switches,
// and UpdateFlowButtons may disable further commands from the sign-off status.
void TfrmDouble::UpdateButtons() {
    TfrmSingle::UpdateButtons();
    if (!BaseModule())
        return;
    // A copy starts a new document: it needs the add right in browse state.
    if (mnuCopy)
        mnuCopy->SetEnabled(ScreenState == StateBrowse && CanAdd && (FunctionMask & 1U) != 0);
    // The lines export when the header exports.
    for (TMenuItem* item : {miBodyToExcel, miBodyToExcel2})
        if (item && miTable2Excel)
            item->SetEnabled(miTable2Excel->Enabled());
    ShowConfirmState();
    UpdateConfirmBatchItems(false);
    ApplyExPower();
    // An approved or void document stays as it is, whatever the switches say.
    if (IsConfirmedOrVoid()) {
        for (TComponent* c :
             std::initializer_list<TComponent*>{btnEdit, miEdit, btnDelete, miDelete}) {
            if (auto* control = dynamic_cast<TControl*>(c))
                control->SetEnabled(false);
            else if (auto* item = dynamic_cast<TMenuItem*>(c))
                item->SetEnabled(false);
        }
    }
    // Sending a notice needs a current record in browse.
    if (KTPager)
        KTPager->SetEnabled(ScreenState == StateBrowse && Header()->Active() &&
                            !Header()->IsEmpty());
    UpdateFlowButtons();
    ShowAttachmentState();
}

void TfrmDouble::ShowAttachmentState() {
    if (!btnAttach)
        return;
    // Enabled while editing, or in browse while miLast is enabled. Image 17 marks a current record
    // that has attachments, 16 any other case.
    btnAttach->SetEnabled(AttachmentsOn &&
                          ((miLast && miLast->Enabled()) || ScreenState != StateBrowse));
    btnAttach->SetImageIndex(
        Header() && Header()->Active() && !Header()->IsEmpty() && HasAttachment() ? 17 : 16);
}

// The keys are read again after the dialog, so the button's image reflects attachments just added
// or removed.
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
    // pgHeadChange runs whether or not the add went ahead, so the splitter follows the page shown.
    bool added = TfrmSingle::AddRecord(reset);
    pgHeadChange(pgHead);
    if (!module->cdsBody1->Active() && module->cdsMain->Active())
        module->cdsBody1->Open();
    // Only a real add opens the grid to new lines and restores the head page's height taken at
    // set-up or layout.
    if (added) {
        AllowLineAppend(true);
        ApplyRights();
        if (pgHead && HeadPageHeight > 0)
            pgHead->SetHeight(HeadPageHeight);
    }
    // The lines are cloned whenever they are open, added or not; a failed clone raises an
    // Exception after the add.
    if (module->cdsBody1->Active() && !module->CloneDetail())
        throw Exception("Copy Body Clone Error!!");
    return added;
}

bool TfrmDouble::EditRecord() {
    auto* module = dynamic_cast<TdmDouble*>(BaseModule());
    // An approved, unapproved-with-U or void document is refused before the inherited edit starts.
    if (!module || IsConfirmedOrVoid())
        return false;
    bool edited = TfrmSingle::EditRecord();
    pgHeadChange(pgHead);
    if (edited) {
        AllowLineAppend(true);
        ApplyRights();
        if (module->cdsBody1->Active() && !module->CloneDetail())
            throw Exception("Copy Body Clone Error!!");
    }
    return edited;
}

// Turning on adds insert only; turning off removes both insert and delete, so this method never
// grants delete.
void TfrmDouble::AllowLineAppend(bool on) {
    if (!gdBody1)
        return;
    const TDataGridKeyOptions options = gdBody1->KeyOptions();
    gdBody1->SetKeyOptions(on ? options + TDataGridKeyOptions{dgAllowInsert}
                              : options - TDataGridKeyOptions{dgAllowInsert, dgAllowDelete});
}

// Any Exception from the inherited delete becomes message 000007 and a false result. ApplyRights
// runs in every case.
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
    // The lines lose their append key, and pending line recomputations are dropped with the header
    // edit.
    if (cancelled) {
        AllowLineAppend(false);
        // The header changes the lines were to follow are gone with the edit.
        BodyUDFPending = false;
        BodyUDFPendingNames.clear();
    }
    // A screen opened for the host closes on cancel and returns nothing.
    if (cancelled && OpenedByHost) {
        ReturnData = Unassigned();
        Close();
    }
    ApplyRights();
    return cancelled;
}

// For a line being edited, the line's own keys are checked first. These are the detail keys beyond
// as many names as the header has keys. With KeyFields "TA001,TA002" and DetailKeyFields
// "TB001,TB002,TB003", the own key is TB003, checked as "cdsBody1:TB003" (by the dataset's
// component name). The inherited check follows.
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
    // A field of the line table (D11_TABLE), compared ignoring case, is looked up in the lines
    // when the header lacks it.
    if (module && SameText(tableName, Broker->ServerData.Values("D11_TABLE")))
        return module->cdsBody1->FindField(fieldName);
    return nullptr;
}

// Walks every line with its data source parked and its controls disabled. Each line takes the
// mapped header fields, and a line left in edit or insert is posted. The bookmark brings the
// cursor back, on an exception before it is rethrown.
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

// Builds "TABLE.K1='A01' and TABLE.K2=5" from the current header keys, dropping the last " and".
// Keys missing from the header are skipped, and an empty M11_TABLE leaves the names unqualified. A
// non-empty numberOverride replaces the numbering field's value, so that a document saved under a
// server-given number can be found again.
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

// Builds the condition a refresh uses: the current document and those after it. A numeric key
// anywhere gives the per-key form: "=" for each key but the last, and ">=" for the last. When
// every key is text, the keys are compared as one padded text instead.
std::string TfrmDouble::FromCurrentCondition() const {
    TdmBase* module = BaseModule();
    if (!module)
        return {};
    const std::string table = Trim(Broker->ServerData.Values("M11_TABLE"));
    const bool oracle = SQLType == 1;
    std::vector<TField*> keys;
    for (const std::string& name : KeyNames(module->KeyFields))
        if (TField* field = module->cdsMain->FindField(name))
            keys.push_back(field);
    std::string byKey, joinedValue, joinedKeys;
    bool allText = true;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        TField* field = keys[i];
        const std::string name = (table.empty() ? "" : table + ".") + field->FieldName();
        const std::string value = field->AsString();
        const bool last = i + 1 == keys.size();
        byKey += name + (last ? ">=" : "=") + (IsNumericField(field) ? value : QuotedStr(value)) +
                 " and ";
        if (IsNumericField(field)) {
            allText = false;
            continue;
        }
        // Every key padded to its size, so that the joined texts sort as the keys do.
        const int size = field->Size();
        // Padding counts UTF-8 characters, to match a size measured in characters; a value already
        // as long as the size gets no blanks.
        joinedValue += value + std::string(std::max(0, size - Utf8CharCount(value)), ' ');
        const std::string width = std::to_string(size);
        joinedKeys +=
            oracle ? "RPAD(" + name + "," + width + ",' ')"
                   : "SUBSTRING(" + name + "+'" + std::string(size, ' ') + "',1," + width + ")";
        if (!last)
            joinedKeys += oracle ? "||" : "+";
    }
    // Text keys compare as one padded text: a key "=" each but the last would keep only the
    // document's own number, not the documents after it.
    std::string condition =
        allText && !keys.empty() ? joinedKeys + ">=" + QuotedStr(joinedValue) + " and " : byKey;
    // The query dialog's condition is kept by joining it in parentheses; without one, the trailing
    // " and" is removed instead.
    const std::string queried = QueryDialog ? QueryDialog->GetCondition() : std::string();
    if (!Trim(queried).empty())
        condition += "(" + queried + ")";
    else if (condition.size() >= 4)
        condition.resize(condition.size() - 4);
    return condition;
}

bool TfrmDouble::SaveRecord() {
    auto* module = dynamic_cast<TdmDouble*>(BaseModule());
    if (!module)
        return false;
    TClientDataSet* header = module->cdsMain;
    TClientDataSet* body = module->cdsBody1;
    // Both are taken before anything below can change ScreenState; an AddRecord after the save
    // would otherwise make them wrong.
    const bool adding = ScreenState == StateInsert;
    const std::uint8_t stateBefore = ScreenState;
    bool result = false;
    // The lines are posted before the header, so a refused line stops the save before the header
    // is touched.
    if (IsEditingState(body))
        body->Post();
    if (IsEditingState(header))
        header->Post();
    // The number before the apply, used to tell whether the server gave the document a different
    // one.
    const std::string numberBefore = module->AutoNumber && !module->NumberingField.empty()
                                         ? header->FieldByName(module->NumberingField)->AsString()
                                         : std::string();

    // A document without lines, when the lines show and the program asks for them.
    if (pgBody && gdBody1 && pgBody->Visible() && gdBody1->Visible() && pgBody->Height() > 5 &&
        body->Active() && body->IsEmpty() &&
        (BodyRequiredMode == BodyRequiredRefuse || BodyRequiredMode == BodyRequiredAsk)) {
        std::string text;
        GetLangText("TfrmDouble", "sNoBodyRec", text, false, "单身没有资料");
        // A warning asks with OK and Cancel: OK saves the document without lines.
        bool goOn = BodyRequiredMode == BodyRequiredAsk &&
                    Broker->ShowMsg("W", "100079", {text}, false) == mrOk;
        if (BodyRequiredMode == BodyRequiredRefuse)
            ShowMsg("E", "000032", {text});
        // A stopped save re-enables OK, puts the header back in edit and marks SaveFailed, so the
        // user can add lines and save again.
        if (!goOn) {
            for (TComponent* c : std::initializer_list<TComponent*>{btnOK, miOK})
                SetPropValue(c, "Enabled", Variant(true));
            if (!IsEditingState(header))
                header->Edit();
            SaveFailed = true;
            return false;
        }
    }

    // Keeps the key values for FlowKeyValues and NeedsFlowSignOff, which run after the apply.
    module->RememberKeyValues();
    try {
        {
            // With the header's source parked, the header goes into edit, every line takes the
            // header fields, new documents get the header keys in their lines, and the header post
            // comes last.
            TParkedSource parked(module->dsMain);
            if (!IsEditingState(header))
                header->Edit();
            PostBodyRows();
            if (adding)
                module->SyncDetailKeys();
            header->Post();
        }
        // Tells the server whether the document number is generated.
        if (module->AppServer.IsDispatch())
            module->AppServer.Call("SetIsSeq", module->AutoNumber);
        // OK is disabled during the apply so that a second click cannot start another save.
        if (btnOK)
            btnOK->SetEnabled(false);
        result = module->ApplyDataSet(header);
        if (result) {
            AllowLineAppend(false);
            AfterSaveSucceeded();
            std::string newNumber;
            // The server's number for a new document is kept in PendingDocNo, where approval,
            // printing and sign-off read it. Message 000006 shows the field's label and the new
            // number only when the number changed.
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
            // A new document whose approval goes through sign-off is sent at once when the
            // send mode says so ("y" leaves it to the user); otherwise it may be approved.
            if (adding && NeedsFlowSignOff(3) && (FlowSendMode == "Y" || FlowSendMode == "C"))
                SendToFlow(false, 3, false);
            else if (adding && AutoConfirmOnSave == 1 && MayConfirm(ConfirmActionConfirm) &&
                     !WaitsForSignOff())
                ConfirmAfterSave();
            // Printing after an add goes straight to the printer, without a preview.
            if (adding && PrintAfterSave == 1) {
                PrintPreview = false;
                PrintRecords();
            }
            // After the save: a host-opened screen closes, KeepOnAdd starts the next new document,
            // and otherwise the screen returns to browse. An auto-numbered new document is then
            // queried again under its new number.
            if (OpenedByHost) {
                SetState(StateBrowse);
                Close();
            } else if (KeepOnAdd && adding) {
                RefreshWithQuery = true;
                AddRecord(false);
            } else {
                // The next refresh reads only this document (see RefreshQuery).
                RefreshWithQuery = false;
                SetState(StateBrowse);
                if (adding && module->AutoNumber && !newNumber.empty() &&
                    newNumber != numberBefore && stateBefore != StateEdit)
                    ApplyCondition(header, KeyCondition(newNumber), "");
                ApplyRights();
            }
        } else if (KeepFailedEdit()) {
            // A failed apply keeps the header in edit. OK stays usable when the heir keeps failed
            // edits; otherwise message 000008 is shown and OK is disabled.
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
        // The failure is logged and SaveFailed is set before the exception goes on to the caller.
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
    // After an ordinary save the refresh reads only the current document by its keys, and the flag
    // is set back so that the next refresh repeats the query.
    if (!RefreshWithQuery) {
        ApplyCondition(header, KeyCondition(), "");
        RefreshWithQuery = true;
        return;
    }
    Variant condition;
    // The condition from the current document onward is converted back from the screen's text
    // before it is sent, with the query dialog's order.
    RevertUIText(FromCurrentCondition(), condition);
    ApplyCondition(header, VarToStr(condition), QueryDialog ? QueryDialog->GetOrder() : "");
}

void TfrmDouble::btnReFreshClick(TObject*) {
    RefreshQuery();
}

// ---- approval -------------------------------------------------------------------------------

void TfrmDouble::SetupScreen() {
    TfrmSingle::SetupScreen();
    // Batch mode is off until BatchConfirm turns it on; the copy source kind is F01.
    BatchMode = false;
    CopySourceKind = "F01";
    LoadStamps();
    // The batch approval works on the rows selected in the browse grid.
    if (gdHead) {
        TDataGridOptions options = gdHead->Options();
        options.Include(dgMultiSelect);
        gdHead->SetOptions(options);
    }
}

// ---- user-defined fields of the lines --------------------------------------------------------

namespace {

// True when the first three characters are UDF in any case; a name shorter than three characters
// gives false.
bool IsUDFName(const std::string& name) {
    return SameText(name.substr(0, 3), "UDF");
}

/// A layout setting; the "not set" value counts as empty.
std::string LayoutSetting(TMT_Doc* layout, const std::string& field, const std::string& name) {
    // The layout's "not set" marker reads as an empty setting.
    const std::string value = layout ? layout->GetFieldValue("gdBody1", field, name) : "";
    return value == NotSetValue ? std::string() : value;
}

} // namespace

void TfrmDouble::SetupUDF() {
    TfrmSingle::SetupUDF();
    auto* module = dynamic_cast<TdmDouble*>(BaseModule());
    if (!module)
        return;
    // The labels of the table's fields come in one answer (field, label, label for other
    // code pages) rather than one question per field: the screen starts faster.
    std::map<std::string, std::string> labels;
    Variant rows;
    // The rows are [field, label, ...]. The label is keyed by the upper-case trimmed field name; a
    // row with fewer than two columns, or a failed query, adds nothing.
    if (Broker->QueryData("ADMMD", "03", VarArrayOf({Broker->ServerData.Values("D11_TABLE")}),
                          rows) &&
        VarIsArray(rows))
        for (int r = VarArrayLowBound(rows, 1); r <= VarArrayHighBound(rows, 1); ++r) {
            const Variant& row = rows[r];
            if (VarIsArray(row) && VarArrayHighBound(row, 1) - VarArrayLowBound(row, 1) >= 1)
                labels.emplace(UpperCase(Trim(VarToStr(row[VarArrayLowBound(row, 1)]))),
                               VarToStr(row[VarArrayLowBound(row, 1) + 1]));
        }
    int found = 0;
    // Looks up UDF01 to UDF100, since Format "%.2d" pads to two digits.
    for (int i = 1; i <= 100; ++i) {
        TField* field = module->cdsBody1->FindField(Format("UDF%.2d", i));
        if (!field)
            continue;
        ++found;
        const auto known = labels.find(UpperCase(field->FieldName()));
        std::string label = known != labels.end() ? known->second : std::string();
        // A field without a label gets a numbered default counted over the fields found: with
        // UDF01 and UDF05 present, they are numbered 1 and 2.
        if (label.empty()) {
            std::string pattern;
            GetLangText("TfrmDouble", "sDefItem", pattern, true, "自定义项%d");
            label = Format(pattern, found);
        }
        field->SetDisplayLabel(label);
        // Every user-defined line field starts hidden.
        field->SetVisible(false);
    }
}

void TfrmDouble::RequireComboFields() {
    TfrmSingle::RequireComboFields();
    auto* module = dynamic_cast<TdmDouble*>(BaseModule());
    if (!module || !gdBody1 || !ComboBoxesRequired())
        return;
    // Only combo boxes placed inside the line grid count. Their fields are added under the line
    // dataset's name.
    const std::string list =
        RequirableComboFields(module->cdsBody1, "cdsBody1",
                              [this](TDataComboBox* combo) { return combo->Parent() == gdBody1; });
    if (!list.empty())
        AddRequiredFields("cdsBody1:" + list);
}

void TfrmDouble::LoadLayout() {
    TfrmSingle::LoadLayout();
    ApplyGridLayout(gdBody1);
    // Layout entries of the line grid marked Required -1 join the required list as a cdsBody1
    // group.
    const std::string required = GetLayoutDoc()->ListRequiredIDs("gdBody1/*[Required='-1']");
    if (!required.empty())
        SetRequiredFields(RequiredFields + ";cdsBody1:" + required);
    // The head page's height is taken again after the layout is applied, for AddRecord to restore.
    if (pgHead)
        HeadPageHeight = pgHead->Height();
}

void TfrmDouble::AfterFormShow() {
    TfrmSingle::AfterFormShow();
    // StartMode 10 gets no editors for user-defined line fields.
    if (StartMode != 10)
        CreateBodyUDFEditors();
    // After the editors are made, so a user-defined line field the layout gives the date mask
    // is hooked as a designed date column is.
    HookBodyDateEditors();
}

void TfrmDouble::HookBodyDateEditors() {
    auto* module = dynamic_cast<TdmDouble*>(BaseModule());
    if (!module || !gdBody1)
        return;
    // Every date-combo editor in the line grid whose field carries the module's date edit mask
    // gets the screen's exit handler. This replaces any exit handler it had.
    const std::string dateMask = module->DateFieldEditMask();
    for (int i = 0; i < ComponentCount(); ++i) {
        auto* editor = dynamic_cast<TDataComboDlg*>(Components(i));
        if (!editor || editor->Parent() != gdBody1)
            continue;
        TField* field = module->cdsBody1->FindField(editor->DataField());
        if (field && field->EditMask() == dateMask)
            editor->OnExit = [this](TObject* sender) { DateFieldDBComboDlgExit(sender); };
    }
}

// Gives each visible user-defined line field one hidden editor named cbo<field>G_UDF inside the
// grid. The grid shows that editor as the column's custom edit. An editor already made under that
// name is skipped, so a second call adds nothing.
void TfrmDouble::CreateBodyUDFEditors() {
    auto* module = dynamic_cast<TdmDouble*>(BaseModule());
    if (!module || !gdBody1)
        return;
    TMT_Doc* layout = GetLayoutDoc();
    TClientDataSet* body = module->cdsBody1;
    for (int i = 0; i < body->FieldCount(); ++i) {
        TField* field = body->Fields()[i];
        const std::string name = field->FieldName();
        const std::string editorName = "cbo" + name + "G_UDF";
        if (!IsUDFName(name) || !field->Visible() || FindComponent(editorName))
            continue;
        TDataFieldBinding* binding = nullptr;
        TWinControl* editor = nullptr;
        // ControlType Combo gives a drop-down list filled from the layout's Items setting. Any
        // other type gives an F2 dialog editor.
        if (SameText(Trim(LayoutSetting(layout, name, "ControlType")), "Combo")) {
            auto* combo = new TDataComboBox(this);
            combo->SetStyle(csDropDownList);
            // A line of the list is an item; a tab in it parts the text shown from the value
            // stored.
            combo->SetMapList(true);
            // The CR LF pairs of the Items setting become tabs before the text is set.
            combo->Items()->SetText(
                StringReplace(LayoutSetting(layout, name, "Items"), "\r\n", "\t", rfReplaceAll));
            combo->OnChange = [this](TObject* sender) { BodyUDFComboChange(sender); };
            binding = combo;
            editor = combo;
        } else {
            auto* dialog = new TDataComboDlg(this);
            const std::string source = LayoutSetting(layout, name, "DataSource");
            std::string hint;
            // A data source other than Custom gets a hint naming the field's label; no source, or
            // Custom, gets the common-phrase hint.
            if (!source.empty() && source != "Custom") {
                std::string pattern;
                GetLangText("TfrmDouble", "sF2Query", pattern, false, "[F2]%s查询");
                hint = Format(pattern, field->DisplayLabel());
            } else {
                GetLangText("TfrmSingle", "sHINT_PHRASE", hint, false, "常用语查询");
                hint = "[F2]" + hint;
            }
            Variant converted;
            ConvertUIText(Variant(hint), converted);
            dialog->SetHint(VarToStr(converted));
            dialog->OnCustomDlg = [this](TObject* sender) { BodyCustomDlg(sender); };
            binding = dialog;
            editor = dialog;
        }
        editor->SetName(editorName);
        editor->SetVisible(false);
        editor->SetParent(gdBody1);
        binding->SetDataSource(module->dsBody1);
        binding->SetDataField(name);
        gdBody1->SetControlType(name, "CustomEdit", editorName);
    }
}

// The editor's custom button runs the F2 lookup as if F2 were pressed, and only while the header
// is being edited.
void TfrmDouble::BodyCustomDlg(TObject* sender) {
    LookupMode = 0;
    auto* editor = dynamic_cast<TWinControl*>(sender);
    if (!editor || !IsEditingState(Header()))
        return;
    Word key = VK_F2;
    LookupF2(key, editor);
}

void TfrmDouble::BodyUDFComboChange(TObject* sender) {
    auto* combo = dynamic_cast<TDataComboBox*>(sender);
    // A value the field cannot hold is refused by CheckUDFValueFits. Resetting the data link then
    // shows the field's stored value again.
    if (!combo || !combo->Field() || CheckUDFValueFits(combo->Field(), combo->Value()))
        return;
    combo->DataLink().Reset();
}

// ---- user-defined line fields that follow other fields ---------------------------------------

void TfrmDouble::HookBodyUDFRules() {
    // Chains an OnChange onto each field that a line rule follows, so that changing it runs
    // AssignUDFFields after its own handler. A field hooked already is not wrapped a second time:
    // by a header rule, by an earlier line rule, or earlier in the same rule. Such an item only
    // copies the earlier item's SavedOnChange, so each item records the field's original handler.
    BodyUDFRules = TUDFFields();
    LoadUDFRules(Broker->ProgramID, UDFDetailRules, UDFRulesWithRelated, BodyUDFRules);
    // A field that a header rule follows already reports to AssignUDFFields.
    auto hookedBefore = [this](TField* field, int rulesBefore) -> const TUDFRelatedField* {
        for (int r = 0; r < UDFRules.Count(); ++r)
            if (const TUDFRelatedField* item = UDFRules.Items(r).RelatedFields.FindByField(field))
                return item;
        for (int r = 0; r < rulesBefore; ++r)
            if (const TUDFRelatedField* item =
                    BodyUDFRules.Items(r).RelatedFields.FindByField(field))
                return item;
        return nullptr;
    };
    for (int r = 0; r < BodyUDFRules.Count(); ++r) {
        TUDFRelatedFields& related = BodyUDFRules.Items(r).RelatedFields;
        for (int i = 0; i < related.Count(); ++i) {
            TUDFRelatedField& item = related.Items(i);
            TField* field = item.Field;
            if (!field)
                continue;
            const TUDFRelatedField* earlier = hookedBefore(field, r);
            if (!earlier)
                for (int j = 0; j < i && !earlier; ++j)
                    if (related.Items(j).Field == field)
                        earlier = &related.Items(j);
            if (earlier) {
                item.SavedOnChange = earlier->SavedOnChange;
                continue;
            }
            item.SavedOnChange = field->OnChange;
            TFieldNotifyEvent saved = field->OnChange;
            // The wrapper calls the saved handler first, so the field's own reaction runs before
            // the rules read the field.
            field->OnChange = [this, saved](TField* sender) {
                saved(sender);
                AssignUDFFields(sender);
            };
        }
    }
}

void TfrmDouble::AssignUDFFields(TField* sender) {
    // The header's own rules run first in the inherited call.
    TfrmSingle::AssignUDFFields(sender);
    auto* module = dynamic_cast<TdmDouble*>(BaseModule());
    if (!module || !sender || BodyUDFRules.Empty())
        return;
    // A header change does not touch the lines yet. It adds each line rule that follows the field
    // to BodyUDFPendingNames, once per name; the lines are computed when the header is posted.
    if (sender->DataSet() == module->cdsMain) {
        // The lines follow when the header is posted (and the user agrees).
        for (int r = 0; r < BodyUDFRules.Count(); ++r) {
            const TUDFField& rule = BodyUDFRules.Items(r);
            if (!rule.RelatedFields.FindByField(sender))
                continue;
            BodyUDFPending = true;
            const std::vector<std::string> names = SplitTrimmed(BodyUDFPendingNames, ';');
            if (std::none_of(names.begin(), names.end(), [&rule](const std::string& name) {
                    return SameText(name, rule.FieldName);
                }))
                BodyUDFPendingNames += (BodyUDFPendingNames.empty() ? "" : ";") + rule.FieldName;
        }
        return;
    }
    if (sender->DataSet() != module->cdsBody1)
        return;
    // A change in a line applies each rule that follows the field to that line. `reported` limits
    // this change to one error message.
    bool reported = false;
    for (int r = 0; r < BodyUDFRules.Count(); ++r)
        if (BodyUDFRules.Items(r).RelatedFields.FindByField(sender))
            ApplyBodyUDFRule(BodyUDFRules.Items(r), reported);
}

void TfrmDouble::RecomputeBodyUDFs() {
    // The pending flag and names are taken and cleared first, so a later header post does not
    // repeat this pass.
    const bool pending = BodyUDFPending;
    const std::vector<std::string> names = SplitTrimmed(BodyUDFPendingNames, ';');
    BodyUDFPending = false;
    BodyUDFPendingNames.clear();
    auto* module = dynamic_cast<TdmDouble*>(BaseModule());
    if (!pending || BodyUDFRules.Empty() || !module)
        return;
    TClientDataSet* body = module->cdsBody1;
    if (!body->Active() || body->IsEmpty())
        return;
    // Only the rules named as pending are applied, each once, in BodyUDFRules order.
    std::vector<const TUDFField*> rules;
    for (int r = 0; r < BodyUDFRules.Count(); ++r)
        for (const std::string& name : names)
            if (SameText(name, BodyUDFRules.Items(r).FieldName)) {
                rules.push_back(&BodyUDFRules.Items(r));
                break;
            }
    // OK computes the lines again; Cancel leaves them (and the save goes on).
    if (rules.empty() || Broker->ShowMsg("W", "200399", {}, false) != mrOk)
        return;
    // Every line is computed and posted with controls disabled. The bookmark restores the cursor
    // if it still exists, on an exception as well.
    TBookmark mark = body->GetBookmark();
    body->DisableControls();
    auto restore = [&] {
        if (body->BookmarkValid(mark))
            body->GotoBookmark(mark);
        body->FreeBookmark(mark);
        body->EnableControls();
    };
    bool reported = false;
    try {
        for (body->First(); !body->Eof(); body->Next()) {
            for (const TUDFField* rule : rules)
                ApplyBodyUDFRule(*rule, reported);
            if (!IsEditingState(body))
                continue;
            try {
                body->Post();
            } catch (const EAbort&) {
                // The line's own check refused it and said why; it keeps what it had.
                body->Cancel();
            }
        }
    } catch (...) {
        restore();
        throw;
    }
    restore();
}

// Computes one rule for the current line and writes its value into the rule's target field.
// Returns true when the value was written or already equal. A rule already on computingRules_
// returns false at once, because writing a target fires its OnChange, which would apply the same
// rule again. TDone pops the rule on every exit.
bool TfrmDouble::ApplyBodyUDFRule(const TUDFField& rule, bool& reported, bool newLine) {
    auto* module = dynamic_cast<TdmDouble*>(BaseModule());
    TField* target = module ? module->cdsBody1->FindField(rule.FieldName) : nullptr;
    if (!target ||
        std::find(computingRules_.begin(), computingRules_.end(), &rule) != computingRules_.end())
        return false;
    computingRules_.push_back(&rule);
    struct TDone {
        std::vector<const TUDFField*>& rules;
        ~TDone() { rules.pop_back(); }
    } done{computingRules_};

    std::string value;
    bool computed = true;
    try {
        // EAbort passes through untouched; any other Exception marks the rule as not computed.
        FetchUDFData(rule, nullptr, value);
    } catch (const EAbort&) {
        throw;
    } catch (const Exception&) {
        computed = false;
    }
    // A new line keeps what it has (a default text) where a rule answers nothing.
    if (newLine && (!computed || value.empty()))
        return false;
    // An equal value is not written again, so the line does not go into edit for nothing.
    if (computed && target->AsString() == value)
        return true;
    bool written = false;
    // The line goes into edit only when the value fits the field. An Exception while writing
    // counts as not written, while EAbort still stops the pass.
    if (computed && FieldCanHold(target, value)) {
        try {
            TDataSet* body = target->DataSet();
            if (!IsEditingState(body))
                body->Edit();
            AssignFieldText(target, value, false);
            written = true;
        } catch (const EAbort&) {
            throw;
        } catch (const Exception&) {
        }
    }
    // One message per pass: a rule that fails usually fails on every line.
    if (written || reported)
        return written;
    // Only the first failure of a pass is reported: a value too long through CheckUDFValueFits,
    // and any other failure as error 000032 naming the field.
    reported = true;
    if (computed && !FieldCanHold(target, value)) {
        CheckUDFValueFits(target, value);
    } else {
        std::string pattern;
        GetLangText("TfrmSingle", "sUDFError", pattern, true,
                    "自定义栏位(%s)赋值错误，可能是类型不匹配！！");
        ShowMsg("E", "000032", {Format(pattern, target->DisplayLabel())});
    }
    return false;
}

// A new line's rules come from the kind and filter the module passes. With newLine set, a rule
// that yields nothing leaves the line's default text.
void TfrmDouble::FillNewLineUDFs(const std::string& kind, const std::string& filter) {
    TUDFFields rules;
    LoadUDFRules(Broker->ProgramID, kind, filter, rules);
    bool reported = false;
    for (int r = 0; r < rules.Count(); ++r)
        ApplyBodyUDFRule(rules.Items(r), reported, true);
}

void TfrmDouble::gdBody1Enter(TObject*) {
    auto* module = dynamic_cast<TdmDouble*>(BaseModule());
    // Acts only in an editing state, on an editable grid, with both datasets open and the lines
    // not already in edit.
    if (!module || !gdBody1 || ScreenState == StateBrowse || gdBody1->ReadOnly())
        return;
    TClientDataSet* header = module->cdsMain;
    TClientDataSet* body = module->cdsBody1;
    if (!header->Active() || !body->Active() || IsEditingState(body))
        return;
    // The header is posted before its lines are edited: its checks run, and the lines'
    // rules that follow header fields are computed (RecomputeBodyUDFs).
    const int line = body->RecNo();
    // Posting the header runs its checks and, through AfterHeaderPost, RecomputeBodyUDFs; the
    // header then goes back into edit. The line number is kept so the grid returns to the same
    // line, and an empty grid gets its first line appended.
    if (IsEditingState(header))
        header->Post();
    if (!IsEditingState(header))
        header->Edit();
    if (line > 0 && line <= body->RecordCount())
        body->SetRecNo(line);
    if (body->IsEmpty())
        body->Append();
}

void TfrmDouble::gdBody1Exit(TObject*) {
    auto* module = dynamic_cast<TdmDouble*>(BaseModule());
    if (!module || !gdBody1 || !IsEditingState(module->cdsBody1))
        return;
    // The grid's cell editors (its children) edit the same line: going into one is no leaving.
    TWinControl* next = ActiveControl();
    // Focus moving into a cell editor the grid contains counts as staying in the grid, so the line
    // is not posted.
    if (next && next != gdBody1 && gdBody1->ContainsControl(next))
        return;
    // A line its check refuses raises EAbort after saying why: the focus stays in the grid and
    // the line keeps its values.
    module->cdsBody1->Post();
}

void TfrmDouble::LookupF2(Word& key, TWinControl* control) {
    TfrmSingle::LookupF2(key, control);
    auto* module = dynamic_cast<TdmDouble*>(BaseModule());
    // Only the line grid or one of its editors is served. The line is put into edit, and a
    // user-defined field opens its lookup.
    if (!module || !gdBody1 || !control || (control != gdBody1 && control->Parent() != gdBody1))
        return;
    TField* field = gdBody1->SelectedField();
    if (!field)
        return;
    TClientDataSet* body = module->cdsBody1;
    if (!IsEditingState(body))
        body->Edit();
    if (IsUDFName(field->FieldName()))
        LookupUDF(body, field, "gdBody1");
}

void TfrmDouble::LoadStamps() {
    // Code page 437 picks the _ENG stamps. An unknown name leaves its bitmap empty, and SetStamp
    // then shows nothing.
    const std::string suffix = GetUICodePage() == "437" ? "_ENG" : "";
    auto load = [&suffix](const char* name) {
        auto bitmap = std::make_unique<TBitmap>();
        LoadStampBitmap(name + suffix, *bitmap);
        return bitmap;
    };
    confirmStamp_ = load("CONFIRM");
    invalidStamp_ = load("INVALID");
    noGoodStamp_ = load("NOGOOD");
}

void TfrmDouble::PlaceStamp() {
    // With the header on its panel the stamp sits at the panel's top right corner.
    if (!ImgConfirm || !pnlHead || !pnlHead->Visible())
        return;
    if (ImgConfirm->Parent() != pnlHead)
        ImgConfirm->SetParent(pnlHead);
    // The stamp's top right corner sits 5 pixels in from the panel's top right. A 600-pixel panel
    // and a 49-pixel stamp give left 546.
    ImgConfirm->SetBounds(pnlHead->Width() - ImgConfirm->Width() - 5, 5, ImgConfirm->Width(),
                          ImgConfirm->Height());
}

void TfrmDouble::SetStamp(const TBitmap* stamp) {
    stampShown_ = stamp;
    if (!ImgConfirm)
        return;
    PlaceStamp();
    // A nullptr clears the picture by sizing it to 0 x 0; stampShown_ remembers which stamp is
    // shown.
    if (stamp)
        ImgConfirm->Picture()->Bitmap()->Assign(stamp);
    else
        ImgConfirm->Picture()->Bitmap()->SetSize(0, 0);
    ImgConfirm->Invalidate();
}

const TBitmap* TfrmDouble::StampShown() const {
    return stampShown_;
}

bool TfrmDouble::MayConfirm(int action) const {
    // Each action needs its right and its FunctionMask bit: bit 5 (32) for approve, 6 (64) for
    // unapprove, and 7 (128) for void. Any other action, cancel void included, takes the void
    // rule.
    auto masked = [this](int bit) { return (FunctionMask & (1U << bit)) != 0; };
    switch (action) {
    case ConfirmActionConfirm:
        return CanConfirm && masked(5);
    case ConfirmActionUnconfirm:
        return CanUnconfirm && masked(6);
    default:
        return CanVoid && masked(7);
    }
}

void TfrmDouble::EnableConfirmCommand(int action, bool enabled) {
    // Approve and unapprove have their own button and item; every other action uses the void
    // command.
    TToolButton* button = action == ConfirmActionConfirm     ? btnConfirm
                          : action == ConfirmActionUnconfirm ? btnUnConfirm
                                                             : btnInvalid;
    TMenuItem* item = action == ConfirmActionConfirm     ? miConfirm
                      : action == ConfirmActionUnconfirm ? miUnConfirm
                                                         : miInvalid;
    if (button)
        button->SetEnabled(enabled);
    if (item)
        item->SetEnabled(enabled);
}

void TfrmDouble::ShowConfirmState() {
    // Every approval command, the void check mark and the stamp are reset first. Only a browsing
    // screen with a current record and a ConfirmField goes on to enable anything.
    for (int action : {ConfirmActionConfirm, ConfirmActionUnconfirm, ConfirmActionVoid})
        EnableConfirmCommand(action, false);
    if (btnInvalid)
        btnInvalid->SetDown(false);
    if (miInvalid)
        miInvalid->SetChecked(false);
    // The sign-off commands, when the screen has them.
    auto* goInvalid = dynamic_cast<TMenuItem*>(FindComponent("miGoInvalid"));
    if (goInvalid) {
        goInvalid->SetChecked(false);
        goInvalid->SetEnabled(false);
    }
    SetStamp(nullptr);
    TClientDataSet* header = Header();
    if (!header || !header->Active() || header->IsEmpty() || ScreenState != StateBrowse ||
        !ConfirmField)
        return;
    auto* confirmErp = dynamic_cast<TMenuItem*>(FindComponent("mConfirmErp"));
    auto* updateConfirm = dynamic_cast<TMenuItem*>(FindComponent("mUpdateConfirm"));
    const std::string code = Trim(ConfirmField->AsString());
    const bool withStatus = FlowStatusField != nullptr;
    const std::string status = withStatus ? Trim(FlowStatusField->AsString()) : "";
    // When the header has a sign-off status field and the screen has the mConfirmErp item, the
    // item's caption follows the code: one text when the code is not Y, another when it is Y.
    if (withStatus && confirmErp) {
        confirmErp->SetEnabled(false);
        if (updateConfirm)
            updateConfirm->SetEnabled(false);
        Variant caption;
        ConvertUIText(std::string(code != "Y" ? "审核'已核准'单据" : "取消审核'未处理'单据"),
                      caption);
        confirmErp->SetCaption(VarToStr(caption));
    }
    // A blank or N code allows approve and void. The sign-off item is enabled only with status 3
    // and the approve right, and the status update item only with status 3.
    if (code.empty() || code == "N") {
        EnableConfirmCommand(ConfirmActionConfirm, MayConfirm(ConfirmActionConfirm));
        EnableConfirmCommand(ConfirmActionVoid, MayConfirm(ConfirmActionVoid));
        if (withStatus && confirmErp) {
            bool approvedBySignOff = status == "3";
            confirmErp->SetEnabled(approvedBySignOff && MayConfirm(ConfirmActionConfirm));
            if (updateConfirm)
                updateConfirm->SetEnabled(approvedBySignOff);
        }
    } else if (code == "Y") {
        SetStamp(confirmStamp_.get());
        EnableConfirmCommand(ConfirmActionUnconfirm, MayConfirm(ConfirmActionUnconfirm));
        if (withStatus && confirmErp)
            confirmErp->SetEnabled(status == "0");
    } else if (code == "U") {
        SetStamp(noGoodStamp_.get());
        EnableConfirmCommand(ConfirmActionConfirm, MayConfirm(ConfirmActionConfirm));
        EnableConfirmCommand(ConfirmActionUnconfirm, MayConfirm(ConfirmActionUnconfirm));
        if (withStatus && confirmErp) {
            if (updateConfirm && status != "0")
                updateConfirm->SetEnabled(true);
            confirmErp->SetEnabled(btnConfirm && btnConfirm->Enabled());
        }
    } else if (code == "V") {
        SetStamp(invalidStamp_.get());
    }
}

void TfrmDouble::miConfirmClick(TObject*) {
    DoConfirmAction(ConfirmActionConfirm, true);
}

void TfrmDouble::miUnConfirmClick(TObject*) {
    DoConfirmAction(ConfirmActionUnconfirm, false);
}

void TfrmDouble::miInvalidClick(TObject*) {
    // Confirmation 200002 must be answered OK or Yes before either void action runs.
    const int answer = ShowMsg("C", "200002");
    if (answer != mrOk && answer != mrYes)
        return;
    // Nothing checks the item, so the command voids; a checked item cancels the void.
    DoConfirmAction(miInvalid && miInvalid->Checked() ? ConfirmActionCancelVoid : ConfirmActionVoid,
                    false);
}

void TfrmDouble::UpdateConfirmBatchItems(bool needSelection) {
    // From UpdateButtons no selection is needed. The popup asks for selected rows, so an empty
    // selection leaves both batch items off.
    const bool browsing = ScreenState == StateBrowse && !ConfirmFieldName.empty();
    const bool selected = !needSelection || (gdHead && gdHead->SelectedCount() > 0);
    if (miBBConfirm)
        miBBConfirm->SetEnabled(browsing && selected && MayConfirm(ConfirmActionConfirm));
    if (miBBCancelConfirm)
        miBBCancelConfirm->SetEnabled(browsing && selected && MayConfirm(ConfirmActionUnconfirm));
}

void TfrmDouble::P1Click(TObject*) {
    // ApplyExPower runs after, so its switches still win on the popup.
    UpdateConfirmBatchItems(true);
    ApplyExPower();
}

void TfrmDouble::miBBConfirmClick(TObject*) {
    BatchConfirm(ConfirmActionConfirm);
}

void TfrmDouble::miBBCancelConfirmClick(TObject*) {
    BatchConfirm(ConfirmActionUnconfirm);
}

// The current header's key values as text, in KeyFields order; keys missing from the header are
// skipped.
std::vector<std::string> TfrmDouble::CurrentKeyValues() const {
    std::vector<std::string> values;
    TdmBase* module = BaseModule();
    if (!module)
        return values;
    for (const std::string& name : KeyNames(module->KeyFields))
        if (TField* field = module->cdsMain->FindField(name))
            values.push_back(field->AsString());
    return values;
}

void TfrmDouble::RefreshOnDocument() {
    TdmBase* module = BaseModule();
    if (!module)
        return;
    // The keys are taken before the refresh moves the cursor. The refreshed list is then searched
    // for them by Locate on the ";"-joined names, passing the single value itself for a one-key
    // document.
    std::vector<std::string> keys = CurrentKeyValues();
    // The list read again from the document onward (or only the document, after a save); the
    // document is found in it below, whatever the order.
    RefreshQuery();
    TClientDataSet* header = module->cdsMain;
    if (!header->Active() || keys.empty())
        return;
    std::vector<Variant> values(keys.begin(), keys.end());
    std::string names;
    for (const std::string& name : KeyNames(module->KeyFields))
        names += (names.empty() ? "" : ";") + name;
    header->Locate(names, values.size() == 1 ? values[0] : VarArrayOf(values), {});
}

bool TfrmDouble::DoConfirmAction(int action, bool askDate) {
    // CurrentAction is set first, because BuildConfirmRequest reads it. When the module, its data
    // rights or CanConfirmAction refuse, the method returns true without running anything.
    CurrentAction = action;
    auto* module = dynamic_cast<TdmSingle*>(BaseModule());
    if (!module || !module->CheckDataRights() || !CanConfirmAction(action))
        return true;
    const bool afterAdding = ScreenState == StateInsert;
    Variant request, result;
    bool done = RunConfirmTransaction(request, result, askDate);
    if (done) {
        ConfirmSucceeded(action, request, result);
        // Right after an add the list is not refreshed here; ConfirmAfterSave queries the document
        // itself. Only approve shows the server's success text.
        if (!afterAdding)
            RefreshOnDocument();
        if (action == ConfirmActionConfirm)
            ShowConfirmResult(result, true);
    } else {
        // A failure shows the server's message. Kind E aborts, so the refresh and rights run
        // before the EAbort is passed on, and run again on the normal path.
        ConfirmFailed(action, request, result);
        try {
            ShowConfirmResult(result, false);
        } catch (const EAbort&) {
            RefreshOnDocument();
            ApplyRights();
            throw;
        }
        RefreshOnDocument();
    }
    ApplyRights();
    return done;
}

bool TfrmDouble::RunConfirmTransaction(Variant& request, Variant& result, bool askDate) {
    // Both arrays start Unassigned, so a request that cannot be built leaves nothing from an
    // earlier run.
    request = Unassigned();
    result = Unassigned();
    return ExecuteConfirmTransaction(request, result, askDate);
}

bool TfrmDouble::ExecuteConfirmTransaction(Variant& request, Variant& result, bool askDate) {
    Variant serverInfo;
    // The build refuses, for example, when the date dialog is cancelled; nothing is sent then.
    if (!BuildConfirmRequest(CurrentAction, askDate, serverInfo, request))
        return false;
    Variant manager = CreateOleObject(TxnManagerProgID);
    bool done = false;
    Screen->SetCursor(crHourGlass);
    try {
        Variant info = VarArrayOf({VarToStr(serverInfo[0]), VarToStr(serverInfo[1])});
        // DoIt2 takes the request by reference together with [prog id, program code]. The cursor
        // is put back before any exception passes on.
        done = manager.Call("DoIt2", ByRef{request}, info).AsBoolean();
    } catch (...) {
        Screen->SetCursor(crDefault);
        throw;
    }
    Screen->SetCursor(crDefault);
    // result is [code, description, text]. Success fills only slot 2 with ReturnSeq; a failure
    // fills all three. ShowConfirmResult reads slot 1 as the structured message and slot 2 as
    // plain text.
    result = VarArrayCreate(0, 2);
    if (done) {
        result[2] = manager.GetProperty("ReturnSeq");
    } else {
        result[0] = manager.GetProperty("ErrorCode");
        result[1] = manager.GetProperty("ResultDesc");
        result[2] = manager.GetProperty("ErrorDescript");
    }
    manager.Call("CloseCOM");
    return done;
}

void TfrmDouble::GetTxnServerProgID(std::string& progID) {
    // The default, which the program texts in GetTxnServerInfo can replace.
    progID = "Txnova.TxnManager";
}

void TfrmDouble::GetTxnProgramCode(std::string& code) {
    GetProgramID(code);
}

void TfrmDouble::GetTxnServerInfo(Variant& info) {
    std::string progID, code;
    GetTxnServerProgID(progID);
    GetTxnProgramCode(code);
    // The program definition's texts replace the defaults one by one.
    const std::string joined = Broker->GetProgramTexts();
    const std::size_t semicolon = joined.find(';');
    const std::vector<std::string> texts = {
        joined.substr(0, semicolon),
        semicolon == std::string::npos ? std::string() : joined.substr(semicolon + 1)};
    if (!texts.empty() && !Trim(texts[0]).empty())
        progID = Trim(texts[0]);
    if (texts.size() > 1 && !Trim(texts[1]).empty())
        code = Trim(texts[1]);
    info = VarArrayOf({progID, code});
}

bool TfrmDouble::BuildConfirmRequest(int action, bool askDate, Variant& serverInfo,
                                     Variant& request) {
    auto* module = dynamic_cast<TdmSingle*>(BaseModule());
    if (!module)
        return false;
    // The detail array is "", "N", then "DO" for approve, "UNDO" for unapprove or "" for the void
    // actions. The key values follow, then FLAG as an integer, "", the approval date and the
    // program ID.
    std::vector<Variant> detail = {"", "N",
                                   action == ConfirmActionConfirm     ? "DO"
                                   : action == ConfirmActionUnconfirm ? "UNDO"
                                                                      : ""};
    // Right after a new document was saved, its number is the one the server gave.
    const bool newNumber =
        ScreenState == StateInsert && module->AutoNumber && !PendingDocNo.empty();
    for (const std::string& name : KeyNames(module->KeyFields)) {
        TField* field = module->cdsMain->FindField(name);
        detail.emplace_back(newNumber && SameText(name, module->NumberingField) ? PendingDocNo
                            : field                                             ? field->AsString()
                                                                                : std::string());
    }
    TField* flag = module->cdsMain->FindField("FLAG");
    // A missing or null FLAG is sent as 0.
    detail.emplace_back(flag && !flag->IsNull() ? flag->AsInteger() : 0);
    detail.emplace_back("");
    GetTxnServerInfo(serverInfo);

    std::string date;
    TField* dateField =
        ConfirmDateFieldName.empty() ? nullptr : module->cdsMain->FindField(ConfirmDateFieldName);
    // Without the dialog, an approval is dated today as yyyymmdd when SYS025 is "1", and otherwise
    // takes the document's date field. Unapprove and the void actions send an empty date.
    if (!askDate && action == ConfirmActionConfirm) {
        if (Trim(Broker->GetSysParam("SYS025")) == "1")
            date = FormatDateTime("yyyymmdd", Now());
        else if (dateField)
            date = Trim(dateField->AsString());
    }
    // With the dialog, a date field is required, and a cancelled or invalid date stops the
    // request.
    if (askDate) {
        if (!dateField) {
            MessageDlg("There is no ConfirmDate !", mtError, {mbOK});
            return false;
        }
        std::string chosen;
        if (!AskConfirmDate(this, Trim(Broker->GetSysParam("SYS025")), dateField->AsString(),
                            dateField->DisplayLabel(), chosen))
            return false;
        if (!ValidateConfirmDate(chosen))
            return false;
        date = chosen;
    }
    detail.emplace_back(date);
    std::string program;
    GetProgramID(program);
    detail.emplace_back(program);

    // Void and cancel void name their action in the last element; approve and unapprove say
    // it by "DO" and "UNDO".
    Variant actionCode = action == ConfirmActionVoid || action == ConfirmActionCancelVoid
                             ? Variant(action)
                             : Variant();
    // The request is ["TXN" + program code, company, "S", user, "", detail, UI code page, system
    // code page, program flag, action code]; a code of PUR01 gives "TXNPUR01".
    request = VarArrayOf({"TXN" + VarToStr(serverInfo[1]), Broker->CompanyID, "S", Broker->UserID,
                          "", VarArrayOf(detail), GetUICodePage(), GetSystemCodePage(),
                          Broker->ProgramFlag, actionCode});
    return true;
}

namespace {

/// The server message of a failure: [kind, code, [arguments]]; false when it has no such shape.
bool ServerMessageOf(const Variant& result, std::string& kind, std::string& code,
                     std::vector<std::string>& args) {
    // A server message has the shape result[1] = [kind, code, [arguments...]]. Anything else
    // returns false. Kind is cut to its first character and at most 10 arguments are taken.
    if (!result.IsArray() || VarArrayHighBound(result, 1) < 2)
        return false;
    const Variant& desc = result[1];
    if (!desc.IsArray() || VarArrayHighBound(desc, 1) < 2 || !desc[2].IsArray())
        return false;
    kind = VarToStr(desc[0]).substr(0, 1);
    code = VarToStr(desc[1]);
    const Variant& values = desc[2];
    for (int i = VarArrayLowBound(values, 1); i <= VarArrayHighBound(values, 1) && args.size() < 10;
         ++i)
        args.push_back(VarToStr(values[i]));
    return true;
}

/// The arguments as ShowMsg takes them; they refer to the texts, which must outlive them.
std::vector<FormatArg> MessageArgs(const std::vector<std::string>& texts) {
    // FormatArg refers to the strings, so the texts must live until ShowMsg returns.
    return std::vector<FormatArg>(texts.begin(), texts.end());
}

std::string ResultText(const Variant& result) {
    // Slot 2 counts only when it holds a string, so a success with a non-text ReturnSeq shows
    // nothing.
    return result.IsArray() && VarArrayHighBound(result, 1) >= 2 && result[2].IsString()
               ? VarToStr(result[2])
               : std::string();
}

} // namespace

void TfrmDouble::ShowConfirmResult(const Variant& result, bool succeeded) {
    if (succeeded) {
        if (std::string text = ResultText(result); !text.empty())
            MessageDlg(text, mtInformation, {mbOK});
        return;
    }
    std::string kind, code;
    std::vector<std::string> args;
    // A structured message is shown by the broker. Kind E then raises EAbort, which stops a
    // calling send or save step; other kinds only inform.
    if (ServerMessageOf(result, kind, code, args)) {
        Broker->ShowMsg(kind, code, MessageArgs(args), false);
        if (kind == "E")
            Abort();
        return;
    }
    if (std::string text = ResultText(result); !text.empty())
        MessageDlg(text, mtError, {mbOK});
}

// Returns the user's answer to a batch failure. In batch mode a kind-E message is shown with kind
// T, and its answer steers BatchConfirm. Other kinds, or a structured message outside batch mode,
// are not shown and give 0.
int TfrmDouble::ShowBatchConfirmResult(const Variant& result, bool succeeded) {
    if (succeeded) {
        if (std::string text = ResultText(result); !text.empty())
            MessageDlg(text, mtInformation, {mbOK});
        return 0;
    }
    std::string kind, code;
    std::vector<std::string> args;
    if (ServerMessageOf(result, kind, code, args)) {
        if (BatchMode && kind == "E")
            return Broker->ShowMsg("T", code, MessageArgs(args), false);
        return 0;
    }
    if (std::string text = ResultText(result); !text.empty())
        MessageDlg(text, mtError, {mbOK});
    return 0;
}

bool TfrmDouble::ConfirmOne(int action, int& answer, bool askOnError, bool askDate) {
    CurrentAction = action;
    Variant request, result;
    if (RunConfirmTransaction(request, result, askDate)) {
        ConfirmSucceeded(action, request, result);
        // answer is written only when askOnError is set, and otherwise stays at the caller's 0.
        if (action == ConfirmActionConfirm && askOnError)
            answer = ShowBatchConfirmResult(result, true);
        return true;
    }
    ConfirmFailed(action, request, result);
    if (askOnError)
        answer = ShowBatchConfirmResult(result, false);
    return false;
}

void TfrmDouble::BatchConfirm(int action) {
    TClientDataSet* header = Header();
    if (!header || !gdHead || gdHead->SelectedCount() == 0)
        return;
    BatchMode = true;
    header->DisableControls();
    int total = 0, succeeded = 0, errors = 0, failed = 0;
    bool askOnError = true;
    std::string failures;
    std::vector<TBookmark> marks;
    // The selected rows are taken as bookmarks before the walk, and each is visited in turn.
    for (int i = 0; i < gdHead->SelectedCount(); ++i)
        marks.push_back(gdHead->SelectedBookmark(i));
    for (const TBookmark& mark : marks) {
        try {
            header->GotoBookmark(mark);
            const std::string code = ConfirmField ? Trim(ConfirmField->AsString()) : "";
            // Without a status field the status reads N. A document already in sign-off is
            // skipped. Approve takes blank or N codes, and unapprove takes Y.
            const std::string status = FlowStatusField ? Trim(FlowStatusField->AsString()) : "N";
            bool eligible = (FlowStatusFieldName.empty() || status == "N") &&
                            ((action == ConfirmActionConfirm && (code == "N" || code.empty())) ||
                             (action == ConfirmActionUnconfirm && code == "Y"));
            if (!eligible)
                continue;
            ++total;
            int answer = 0;
            // A row counts as a success only when the user's answer is 0. A failure appends the
            // row's keys joined by "-" to the failure list, with a line break after every fifth.
            if (ConfirmOne(action, answer, askOnError, false) && answer == 0) {
                ++succeeded;
                continue;
            }
            ++failed;
            std::string key;
            for (const std::string& value : CurrentKeyValues())
                key += (key.empty() ? "" : "-") + value;
            failures += key + ",";
            if (failed % 5 == 0)
                failures += "\r\n";
            // Answer 10 turns asking off for the rest of the batch. Any answer other than 0, Yes
            // and 10 ends the batch.
            if (answer == 10)
                askOnError = false;
            if (answer != 0 && answer != mrYes && answer != 10)
                break;
        } catch (const Exception&) {
            // An Exception while a row is approved is counted as an error, and the batch goes on.
            ++errors;
        }
    }
    gdHead->UnselectAll();
    if (!failures.empty() && failures.back() == ',')
        failures.pop_back();
    std::string text;
    // Example: 5 eligible rows, 3 approved, 1 refused and 1 raising give total 5, succeeded 3,
    // errors 1 and failed 1, and the summary lists the refused row's keys.
    if (failed > 0) {
        GetLangText("TfrmDouble", "sConfirmInfo", text, false,
                    "共有%d笔资料,成功%d笔.异常%d笔.失败%d笔.失败的单据有:%s");
        text = Format(text, total, succeeded, errors, failed, failures);
    } else {
        GetLangText("TfrmDouble", "sConfirmInfo2", text, false,
                    "共有%d笔资料,成功%d笔.异常%d笔.失败%d笔.");
        text = Format(text, total, succeeded, errors, failed);
    }
    Variant shown;
    ConvertUIText(text, shown);
    header->EnableControls();
    const std::string summary = VarToStr(shown);
    Broker->ShowMsg("I", "200010", {summary}, false);
    // The list is read again so the approval codes show, and batch mode ends.
    RefreshQuery();
    BatchMode = false;
}

bool TfrmDouble::WaitsForSignOff() const {
    if (!FlowStatusField)
        return false;
    const std::string status = Trim(FlowStatusField->AsString());
    // Any non-blank status other than N means the document is in, or has been through, sign-off.
    return !status.empty() && status != "N";
}

void TfrmDouble::ConfirmAfterSave() {
    auto* module = dynamic_cast<TdmSingle*>(BaseModule());
    // The number is taken before approving, because the header is queried by it afterwards.
    const std::string number = module && module->AutoNumber ? PendingDocNo : std::string();
    try {
        // A refusal of kind E ends in EAbort after its message; it is swallowed so the save still
        // completes.
        DoConfirmAction(ConfirmActionConfirm, false);
    } catch (const EAbort&) {
        // The refusal was shown; the document stays saved, unapproved.
    }
    // The head shows the document as it is stored now.
    ApplyCondition(Header(), KeyCondition(number), "");
}

// ---- exporting the lines ---------------------------------------------------------------------

void TfrmDouble::miBodyToExcelClick(TObject*) {
    if (auto* module = dynamic_cast<TdmDouble*>(BaseModule()))
        module->ExportDetailToExcel(module->cdsMain, module->cdsBody1, true, this);
}

void TfrmDouble::miBodyToExcel2Click(TObject*) {
    if (auto* module = dynamic_cast<TdmDouble*>(BaseModule()))
        module->ExportDetailToXLSFile(module->cdsMain, module->cdsBody1, this);
}

// ---- copying a document ---------------------------------------------------------------------

void TfrmDouble::mnuCopyClick(TObject*) {
    CopyDocument();
}

bool TfrmDouble::IsCopyLeftOut(TField* field, const std::string& keyList) const {
    const std::string name = UpperCase(field->FieldName());
    // The key list is upper-cased, cleared of spaces and given a trailing comma, so a name matches
    // only a whole item. "TA001, TA002" becomes "TA001,TA002,", where TA002 matches and TA00 does
    // not. Audit fields are left out as well.
    const std::string keys = UpperCase(keyList) + ",";
    std::string compact;
    for (char c : keys)
        if (c != ' ')
            compact += c;
    return compact.find(name + ",") == 0 || compact.find("," + name + ",") != std::string::npos ||
           TdmRadical::IsAuditField(field->FieldName());
}

void TfrmDouble::GetCopyHeadValue(TField* field, Variant& value) {
    TdmBase* module = BaseModule();
    // A copy is a new document: it is not born approved, nor sent for sign-off.
    const bool approval = SameText(field->FieldName(), ConfirmFieldName) ||
                          SameText(field->FieldName(), ConfirmDateFieldName) ||
                          SameText(field->FieldName(), FlowStatusFieldName);
    value = module && !approval && !IsCopyLeftOut(field, module->KeyFields) ? field->Value()
                                                                            : Unassigned();
}

void TfrmDouble::GetCopyBodyValue(TField* field, Variant& value) {
    auto* module = dynamic_cast<TdmDouble*>(BaseModule());
    value =
        module && !IsCopyLeftOut(field, module->DetailKeyFields) ? field->Value() : Unassigned();
}

bool TfrmDouble::LoadCopySource(const Variant& keys, Variant& headValues, Variant& extras,
                                Variant& bodyRows) {
    auto* module = dynamic_cast<TdmDouble*>(BaseModule());
    if (!module || !keys.IsArray() || VarArrayHighBound(keys, 1) < VarArrayLowBound(keys, 1))
        return false;
    // The given keys pair with KeyFields by position. A missing value is "", and every value is
    // quoted: keys ["A01","0001"] give "TABLE.TA001='A01' and TABLE.TA002='0001'".
    const std::string table = Trim(Broker->ServerData.Values("M11_TABLE"));
    const std::vector<std::string> keyNames = KeyNames(module->KeyFields);
    std::string condition;
    for (std::size_t i = 0; i < keyNames.size(); ++i) {
        int index = VarArrayLowBound(keys, 1) + static_cast<int>(i);
        std::string value = index <= VarArrayHighBound(keys, 1) ? VarToStr(keys[index]) : "";
        condition += std::string(condition.empty() ? "" : " and ") +
                     (table.empty() ? "" : table + ".") + keyNames[i] + "=" + QuotedStr(value);
    }
    TClientDataSet* header = module->cdsMain;
    // Querying the source replaces the header's current list; the last order is kept.
    ApplyCondition(header, condition, LastOrder);
    if (!header->Active() || header->IsEmpty()) {
        std::string text;
        GetLangText("TfrmDouble", "sNoOriginInfo", text, false, "来源信息不存在!!");
        MessageDlg(text, mtError, {mbOK});
        return false;
    }
    TClientDataSet* body = module->cdsBody1;
    if (!body->Active())
        body->Open();

    std::vector<Variant> head;
    for (int i = 0; i < header->FieldCount(); ++i) {
        Variant value;
        GetCopyHeadValue(header->Fields().Fields(i), value);
        head.push_back(value);
    }
    // The source's header keys, and below each line's detail keys, are kept for the heir's hooks.
    CopySourceHeadKeys.clear();
    for (const std::string& name : keyNames)
        if (TField* field = header->FindField(name))
            CopySourceHeadKeys.push_back(field->AsString());
    CopySourceLoaded();

    std::vector<Variant> rows, lineExtras;
    CopySourceBodyKeys.clear();
    const std::vector<std::string> detailKeys = KeyNames(module->DetailKeyFields);
    body->DisableControls();
    try {
        for (body->First(); !body->Eof(); body->Next()) {
            std::vector<Variant> row;
            for (int i = 0; i < body->FieldCount(); ++i) {
                Variant value;
                GetCopyBodyValue(body->Fields().Fields(i), value);
                row.push_back(value);
            }
            rows.push_back(VarArrayOf(row));
            Variant extra;
            GetCopyLineExtra(extra);
            lineExtras.push_back(extra);
            std::vector<std::string> lineKeys;
            for (const std::string& name : detailKeys)
                if (TField* field = body->FindField(name))
                    lineKeys.push_back(field->AsString());
            CopySourceBodyKeys.push_back(lineKeys);
        }
    } catch (...) {
        body->EnableControls();
        throw;
    }
    body->EnableControls();
    headValues = VarArrayOf(head);
    // No lines leaves bodyRows and extras Unassigned, which CopyDocument reads as nothing to copy.
    bodyRows = rows.empty() ? Unassigned() : VarArrayOf(rows);
    extras = lineExtras.empty() ? Unassigned() : VarArrayOf(lineExtras);
    // A new, empty document takes the source's place; while adding already the dialog stays.
    if (ScreenState == StateInsert)
        return false;
    return AddRecord(true);
}

bool TfrmDouble::RunCopyDialog(TComponent* owner, TDataSet* dataSet, bool allowEmpty,
                               Variant& extras, Variant& bodyRows, Variant& headValues,
                               const std::string& fieldList, TDataSource* dataSource) {
    return ShowCopyDialog(owner, dataSet, dataSource, allowEmpty, extras, bodyRows, headValues,
                          fieldList);
}

namespace {

/// Puts a copied value into a field, read-only or not.
void AssignCopied(TField* field, const Variant& value) {
    // Blank values are skipped, so fields the copy left out keep their new-record defaults. A
    // read-only field is opened just for the write and closed again, on an exception too.
    if (value.IsBlank())
        return;
    const bool readOnly = field->ReadOnly();
    field->SetReadOnly(false);
    try {
        field->SetValue(value);
    } catch (...) {
        field->SetReadOnly(readOnly);
        throw;
    }
    field->SetReadOnly(readOnly);
}

} // namespace

// Rules are loaded for the program in upper case and the given kind.
void TfrmDouble::RecomputeCopiedUDFs(TDataSet* dataSet, const char* kind) {
    // The user-defined fields are computed anew from the copied values; a rule that cannot be
    // computed leaves the copied value.
    try {
        std::string program;
        GetProgramID(program);
        TUDFFields rules;
        // A rule's related field "TABLE.FIELD" is the field of that name of the copy.
        ::LoadUDFRules(*Broker, UpperCase(program), kind, UDFAllRules, rules,
                       [dataSet](const std::string& qualifiedName) {
                           // A related name "TABLE.FIELD" resolves to the field FIELD of the copy,
                           // and a name without a dot resolves as it stands.
                           std::size_t dot = qualifiedName.rfind('.');
                           return dataSet->FindField(dot == std::string::npos
                                                         ? qualifiedName
                                                         : qualifiedName.substr(dot + 1));
                       });
        // Any Exception is logged, and the copied values stay as they were.
        if (!rules.Empty())
            LoadUDFValues(*Broker, dataSet, rules);
    } catch (const Exception& error) {
        WriteAlertLog("Radical", "DoubleCF copy UDF :" + error.Message(), "D");
    }
}

void TfrmDouble::CopyDocument() {
    auto* module = dynamic_cast<TdmDouble*>(BaseModule());
    if (!module)
        return;
    Variant extras, bodyRows, headValues;
    // The dialog, through LoadCopySource, should leave the header inserting. Any other state
    // cancels the copy with a warning.
    if (!RunCopyDialog(this, module->cdsMain, false, extras, bodyRows, headValues,
                       module->KeyFields, module->dsMain))
        return;
    TClientDataSet* header = module->cdsMain;
    if (header->State() != dsInsert) {
        std::string text;
        GetLangText("TfrmDouble", "sCancelCopy", text, false,
                    "cdsMain.State 不正常, 复制行动因此取消!! ");
        MessageDlg(text, mtWarning, {mbOK});
        return;
    }
    // Values go to the fields by position, up to the shorter of the field count and the array.
    if (headValues.IsArray())
        for (int i = 0; i < header->FieldCount() && i <= VarArrayHighBound(headValues, 1); ++i)
            AssignCopied(header->Fields().Fields(i), headValues[i]);
    RecomputeCopiedUDFs(header, UDFHeaderRules);
    AfterCopyHead();

    if (!bodyRows.IsArray())
        return;
    TClientDataSet* body = module->cdsBody1;
    // MarkHeaderOnDetailChange is off while the copied lines are appended, and its old value
    // returns on every exit.
    const bool marking = module->MarkHeaderOnDetailChange;
    module->MarkHeaderOnDetailChange = false;
    try {
        for (int k = 0; k <= VarArrayHighBound(bodyRows, 1); ++k) {
            const Variant& row = bodyRows[k];
            if (!row.IsArray())
                continue;
            if (body->State() != dsInsert)
                body->Append();
            // Each copied line is appended and filled by position, its hook and UDF rules run, and
            // then it is posted. Its extra is applied after the post.
            for (int i = 0; i < body->FieldCount() && i <= VarArrayHighBound(row, 1); ++i)
                AssignCopied(body->Fields().Fields(i), row[i]);
            AfterCopyBodyRow();
            RecomputeCopiedUDFs(body, UDFDetailRules);
            body->Post();
            if (extras.IsArray() && k <= VarArrayHighBound(extras, 1) && extras[k].IsArray())
                ApplyCopyLineExtra(extras[k]);
        }
    } catch (...) {
        module->MarkHeaderOnDetailChange = marking;
        throw;
    }
    module->MarkHeaderOnDetailChange = marking;
}

// ---- printing -------------------------------------------------------------------------------

void TfrmDouble::BuildPrintRequest(Variant& context, Variant& keys) {
    TdmBase* module = BaseModule();
    // The context is [user, company, print program, window handle], with the user's voucher format
    // added as a fifth element when one is set.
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
        // Right after an add the numbering key takes the server's number, as in
        // BuildConfirmRequest.
        if (ScreenState == StateInsert && single && single->AutoNumber &&
            SameText(name, module->NumberingField) && !PendingDocNo.empty())
            value = PendingDocNo;
        values.emplace_back(value);
    }
    // keys is [preview flag, [key values]].
    keys = VarArrayOf({PrintPreview, VarArrayOf(values)});
}

bool TfrmDouble::PrintRecords() {
    TClientDataSet* header = Header();
    // Nothing prints without a current record or a print program. A blank print result counts as
    // not printed.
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
    // No key condition means no notice and an empty text, which KTPagerClick takes as nothing to
    // send.
    if (!module || !module->GetKeyCondition(condition))
        return {};
    std::string lines;
    for (const std::string& name : KeyNames(module->KeyFields))
        if (TField* field = module->cdsMain->FindField(name))
            lines = "<p>" + lines + field->DisplayLabel() + " : " + field->AsString() + "</p>";
    // The text is "VDLK:" + the program title + "$$" + HTML holding a link that carries the
    // company, the program and the key condition, and the key fields' labels and values.
    return "VDLK:" + Broker->GetProgramTitle(Broker->ProgramID) + "$$" +
           "<font size=\"2\"><p>&nbsp</p> " + "<A href=\"vdlk://Velmora/" + Broker->CompanyID +
           "/" + Broker->ProgramID + "/query/" + condition + "\">" + lines + "</font>" + "</A>";
}

void TfrmDouble::KTPagerClick(TObject*) {
    const std::string text = BuildNoticeText();
    if (text.empty())
        return;
    // The host's main window is found by its class name; without it a warning is shown and nothing
    // is sent.
    HWND target = FindWindow(HostMainWindowClass);
    if (target == 0) {
        Variant shown;
        ConvertUIText(std::string("目标窗口没找到！"), shown);
        MessageDlg(VarToStr(shown), mtWarning, {mbOK});
        return;
    }
    COPYDATASTRUCT data;
    data.dwData = 0;
    // cbData counts the terminating null. SendMessage returns only after the window has handled
    // the data, so c_str() stays valid for the whole call. The screen then minimizes.
    data.cbData = static_cast<std::uint32_t>(text.size() + 1);
    data.lpData = text.c_str();
    SendMessage(target, WM_COPYDATA, static_cast<WPARAM>(Handle()),
                reinterpret_cast<LPARAM>(&data));
    SetWindowState(wsMinimized);
}

// ---- sign-off workflow ----------------------------------------------------------------------

namespace {

// Separates the nine setting columns joined into one FlowSettings entry, which SplitOn takes
// apart.
constexpr char FlowSettingSeparator = '\x03';
/// The document types of the settings entry that stands for every type.
const char* const AnyDocType = "****";
/// The address this client gives the workflow as its own.
const char* const FlowSenderAddress = "127.0.0.1";

const char* const FlowFieldList = "MQ002,MQ003,MQ004,MR003,MR004,MR005,MR007,MQ006,MQ007,MQ008";

// True for a one-character status found in the list: "2" fits "02N", while "" and "NN" do not.
bool Fits(const std::string& status, const char* list) {
    return status.size() == 1 && std::string(list).find(status) != std::string::npos;
}

// An index outside the array, or a value that is not an array, gives "".
std::string ArrayText(const Variant& array, int index) {
    if (!VarIsArray(array) || index < VarArrayLowBound(array, 1) ||
        index > VarArrayHighBound(array, 1))
        return {};
    return VarToStr(array[index]);
}

/// "0" approve, "1" unapprove, "2" void, "3" cancel void; "-1" otherwise.
std::string RequestedActionText(int action) {
    switch (action) {
    case 3:
        return "0";
    case 2:
        return "1";
    case 1:
        return "2";
    case 0:
        return "3";
    default:
        return "-1";
    }
}

// Empty parts are kept: "a" SEP SEP "b" gives "a", "" and "b", and an empty text gives one empty
// part.
std::vector<std::string> SplitOn(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t at; (at = text.find(separator, start)) != std::string::npos; start = at + 1)
        parts.push_back(text.substr(start, at - start));
    parts.push_back(text.substr(start));
    return parts;
}

/// The files of a folder whose names begin with `prefix` and end with `suffix` (the pattern
/// prefix*suffix, suffix compared ignoring case), in the order the listing gives.
std::vector<std::string> FilesLike(const std::string& folder, const std::string& prefix,
                                   const std::string& suffix) {
    // The error_code overload is used, so a missing folder gives an empty list rather than an
    // exception. The prefix is compared exactly.
    std::vector<std::string> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && name.size() >= prefix.size() + suffix.size() &&
            name.compare(0, prefix.size(), prefix) == 0 &&
            SameText(name.substr(name.size() - suffix.size()), suffix))
            files.push_back(entry.path().string());
    }
    return files;
}

void EnableItem(TComponent* component, bool enabled) {
    if (component)
        SetPropValue(component, "Enabled", Variant(enabled));
}

// Reads Enabled through the property system; a missing component or a blank property counts as
// disabled.
bool IsItemEnabled(TComponent* component) {
    if (!component)
        return false;
    Variant enabled = GetPropValue(component, "Enabled");
    return !enabled.IsBlank() && enabled.AsBoolean();
}

} // namespace

// Takes the text between the first <name> and the first </name>. It then removes the first
// occurrence of that whole element from source, so repeated calls walk sibling elements. From
// "<a>1</a><a>2</a>" the calls give "1", then "2", then "". An empty element also yields "", which
// ends the loops in ParseFlowApproveInfo.
void ExtractXmlTag(const std::string& name, std::string& source, std::string& text) {
    const std::string open = "<" + name + ">", close = "</" + name + ">";
    text.clear();
    std::size_t start = source.find(open);
    std::size_t end = source.find(close);
    if (start == std::string::npos || end == std::string::npos || end < start + open.size())
        return;
    text = source.substr(start + open.size(), end - start - open.size());
    std::size_t whole = source.find(open + text + close);
    if (whole != std::string::npos)
        source.erase(whole, open.size() + text.size() + close.size());
}

std::string TfrmDouble::ProgramCode() {
    std::string code;
    GetProgramID(code);
    return code;
}

std::string TfrmDouble::FlowVoucherFormat() {
    std::vector<std::string> keys = FlowKeyValues();
    // The user's default voucher format for the print program and the document's first key value.
    return TUserDefIni().GetDefaultVoucherFormat(PrintProgram, keys.empty() ? "" : keys[0]);
}

bool TfrmDouble::FlowInUse() const {
    // SYS060 must be Y. With SYS174 Y the status field alone is enough; otherwise program
    // definition entries 5 and 6 must both be set as well.
    const bool flow = Broker->GetSysParam("SYS060") == "Y";
    if (flow && Broker->GetSysParam("SYS174") == "Y")
        return FlowStatusField != nullptr;
    return !Broker->ProgramDef[5].empty() && !Broker->ProgramDef[6].empty() && FlowStatusField &&
           flow;
}

void TfrmDouble::LoadFlowSettings() {
    if (Broker->GetSysParam("SYS174") == "Y") {
        LoadFlowServiceSettings();
        return;
    }
    FlowDocTypes.Clear();
    FlowSettings.Clear();
    Variant rows;
    // Ten columns per row ordered by MQ002: the document type and nine settings.
    Broker->CallCounter("SimpleSql",
                        VarArrayOf({std::string(" SELECT ") + FlowFieldList +
                                        "  FROM $$ADMMQ AS ADMMQ  LEFT JOIN $$ADMMR AS ADMMR ON "
                                        "(MQ001=MR001 AND MQ002=MR002)  WHERE MQ001= " +
                                        QuotedStr(Broker->ProgramID) + " order by MQ002",
                                    FlowFieldList, Broker->DBName, "N"}),
                        rows);
    KeepFlowSettings(rows);
}

void TfrmDouble::LoadFlowServiceSettings() {
    FlowDocTypes.Clear();
    FlowSettings.Clear();
    Variant rows;
    // Placeholder columns give the same ten-column shape, so KeepFlowSettings reads both sources
    // alike.
    Broker->CallCounter(
        "SimpleSql",
        VarArrayOf({" SELECT MC002, MC006, '' AAA, '' MD003, '' MD005, '' MD004,'' BBB, MC007, "
                    "MC008, 'N' CCC  FROM $$AXSMC  WHERE MC001 = " +
                        QuotedStr(Broker->ProgramID) + " ORDER BY MC002 ",
                    "MC002,MC006,AAA,MD003,MD005,MD004,BBB,MC007,MC008,CCC", Broker->DBName, "N"}),
        rows);
    KeepFlowSettings(rows);
}

void TfrmDouble::KeepFlowSettings(const Variant& rows) {
    if (!VarIsArray(rows))
        return;
    // FlowDocTypes[i] and FlowSettings[i] stay parallel: column 0 becomes the type, and columns 1
    // to 9 become one entry joined by the separator.
    for (int i = VarArrayLowBound(rows, 1); i <= VarArrayHighBound(rows, 1); ++i) {
        FlowDocTypes.Add(ArrayText(rows[i], 0));
        std::string setting;
        for (int column = 1; column <= 9; ++column)
            setting += (column > 1 ? std::string(1, FlowSettingSeparator) : "") +
                       ArrayText(rows[i], column);
        FlowSettings.Add(setting);
    }
}

std::vector<std::string> TfrmDouble::FlowKeyValues() const {
    std::vector<std::string> values;
    auto* module = dynamic_cast<TdmSingle*>(BaseModule());
    if (!module)
        return values;
    // The module's remembered key values, cut to the number of key fields.
    std::size_t count = KeyNames(module->KeyFields).size();
    for (std::size_t i = 0; i < count && i < module->KeyValues.size(); ++i)
        values.push_back(module->KeyValues[i]);
    return values;
}

bool TfrmDouble::NeedsFlowSignOff(int action) {
    auto* module = dynamic_cast<TdmSingle*>(BaseModule());
    if (!module)
        return false;
    // The key values are remembered first, so that KeyValues[0] is the current document's type.
    module->RememberKeyValues();
    if (!btnApprovex || !btnApprovex->Visible() || FlowDocTypes.Count() == 0)
        return false;
    const std::string docType = module->KeyValues[0];
    int entry = -1;
    // With both SYS060 and SYS174 Y, the entry for every type wins over the document's own type;
    // otherwise the document's type is tried first.
    if (Broker->GetSysParam("SYS060") == "Y" && Broker->GetSysParam("SYS174") == "Y") {
        entry = FlowDocTypes.IndexOf(AnyDocType);
        if (entry < 0)
            entry = FlowDocTypes.IndexOf(docType);
    } else {
        // The settings query orders the types, so the list is searched by halves.
        auto find = [this](const std::string& type) {
            int low = 0, high = FlowDocTypes.Count() - 1;
            while (low <= high) {
                int middle = (low + high) / 2;
                int order = FlowDocTypes.Strings(middle).compare(type);
                if (order == 0)
                    return middle;
                if (order < 0)
                    low = middle + 1;
                else
                    high = middle - 1;
            }
            return -1;
        };
        entry = find(docType);
        if (entry < 0)
            entry = find(AnyDocType);
    }
    if (entry < 0)
        return false;
    // The entry is split and padded to nine texts, so that a short setting reads as blanks.
    std::vector<std::string> texts = SplitOn(FlowSettings.Strings(entry), FlowSettingSeparator);
    texts.resize(9);
    std::string code, status;
    try {
        code = ConfirmField ? Trim(ConfirmField->AsString()) : "";
        status = FlowStatusField ? Trim(FlowStatusField->AsString()) : "";
    } catch (const Exception&) {
        code.clear();
        status.clear();
    }
    // FlowSendMode is cleared on each call and set only by a matching approve, for SaveRecord and
    // NeedFlowSendInfo to read.
    FlowSendMode.clear();
    switch (action) {
    // Approve needs setting 0 set to Y, C or y, a status of 0, 2 or N, and code N. Unapprove needs
    // setting 6 Y, a status of 0, 3 or N, and code Y. Void needs setting 7 Y, a status of 0, 2 or
    // N, and code N. Cancel void needs setting 8 Y, a status of 0 or N, and code V.
    case 3:
        if ((texts[0] == "Y" || texts[0] == "C" || texts[0] == "y") && Fits(status, "02N") &&
            code == "N") {
            FlowSendMode = texts[0];
            return true;
        }
        return false;
    case 2:
        return texts[6] == "Y" && Fits(status, "03N") && code == "Y";
    case 1:
        return texts[7] == "Y" && Fits(status, "02N") && code == "N";
    case 0:
        return texts[8] == "Y" && Fits(status, "0N") && code == "V";
    default:
        return false;
    }
}

void TfrmDouble::UpdateFlowButtons() {
    if (!BaseModule() || !btnApprovex)
        return;
    // The button needs btnFirst enabled as well as being visible.
    btnApprovex->SetEnabled(btnApprovex->Visible() && btnFirst && btnFirst->Enabled());
    if (!btnApprovex->Visible() || !FlowStatusField)
        return;
    EnableItem(miViewApprovex, true);
    std::string status;
    try {
        if (FlowStatusField->DataSet()->Active())
            status = Trim(FlowStatusField->AsString());
    } catch (const Exception&) {
        status.clear();
    }
    // Statuses 1, 4, 5, 6 and S disable editing, deleting and every approval and sign-off command.
    // The view item stays enabled.
    if (Fits(status, "1456S")) {
        for (TComponent* c : std::initializer_list<TComponent*>{
                 btnEdit, miEdit, btnDelete, miDelete, btnConfirm, miConfirm, btnUnConfirm,
                 miUnConfirm, btnInvalid, miInvalid, miGoConfirm, miGoUnConfirm, miGoInvalid})
            EnableItem(c, false);
        return;
    }
    // With statuses 0, 2 and 3, each action's send item is enabled when the send is allowed and
    // needed. The direct button and item then stay enabled only if the button was enabled and no
    // send applies, so an action that needs sign-off can only be sent.
    if (Fits(status, "023")) {
        struct TFlowCommand {
            int Action;
            TMenuItem* Send;
            TToolButton* Button;
            TMenuItem* Item;
        };
        const TFlowCommand commands[] = {{3, miGoConfirm, btnConfirm, miConfirm},
                                         {2, miGoUnConfirm, btnUnConfirm, miUnConfirm},
                                         {1, miGoInvalid, btnInvalid, miInvalid}};
        for (const TFlowCommand& command : commands) {
            bool send = FlowSendAllowed(command.Action) && NeedsFlowSignOff(command.Action);
            EnableItem(command.Send, send);
            bool button = IsItemEnabled(command.Button) && !send;
            EnableItem(command.Button, button);
            EnableItem(command.Item, button);
        }
        return;
    }
    // Any other status, blank and N included, turns every sign-off item off, viewing too.
    for (TMenuItem* item : {miGoConfirm, miGoUnConfirm, miGoInvalid, miViewApprovex})
        EnableItem(item, false);
}

bool TfrmDouble::FlowSendAllowed(int action) const {
    TClientDataSet* header = Header();
    // The send needs browse, a current record, an approval field and the sign-off right.
    if (!header || !header->Active() || header->IsEmpty() || ScreenState != StateBrowse ||
        !ConfirmField || !CanSignOff)
        return false;
    // The approval code decides as for the direct commands, the right is the sign-off one.
    const std::string code = Trim(ConfirmField->AsString());
    // Each action needs its code and its FunctionMask bit: approve needs blank, N or U with 32;
    // unapprove needs Y or U with 64; void needs blank or N with 128.
    switch (action) {
    case 3:
        return (code.empty() || code == "N" || code == "U") && (FunctionMask & 32);
    case 2:
        return (code == "Y" || code == "U") && (FunctionMask & 64);
    case 1:
        return (code.empty() || code == "N") && (FunctionMask & 128);
    default:
        return false;
    }
}

bool TfrmDouble::IsInFlowQueue() {
    Variant answer;
    // The document is found in the queue by its keys joined with "||".
    return Broker->CheckValue("AXJOBQUE", "02",
                              VarArrayOf({Broker->CompanyID, Broker->ProgramID, GetKeyText("||")}),
                              answer);
}

bool TfrmDouble::NeedFlowSendInfo() {
    // The sender's details are asked for except when send mode Y sends a document right after it
    // was added.
    return !(FlowSendMode == "Y" && ScreenState == StateInsert);
}

// Builds the field text and mapping sent with a sign-off job from the settings rows. Each row's
// column 3 names the field, column 4 its table and column 5 its name in the flow. A field of the
// header table gives an "M;" entry and one of the line table a "D;" entry, using the current line.
// The walk stops at the first blank or non-array row.
void TfrmDouble::WalkFlowFields(const Variant& rows, std::string& fieldValues,
                                std::string& mapping) {
    auto* module = dynamic_cast<TdmDouble*>(BaseModule());
    const std::string headTable = Broker->ServerData.Values("M11_TABLE");
    const std::string bodyTable = Broker->ServerData.Values("D11_TABLE");
    fieldValues.clear();
    mapping.clear();
    const int count = VarArrayHighBound(rows, 1) - VarArrayLowBound(rows, 1) + 1;
    Variant kept = VarArrayCreate(0, 1, 0, std::max(count, 1) - 1);
    for (int i = 0; i < count; ++i) {
        const Variant& row = rows[VarArrayLowBound(rows, 1) + i];
        if (row.IsBlank() || !VarIsArray(row))
            break;
        const std::string fieldName = ArrayText(row, 3), table = ArrayText(row, 4);
        const std::string flowName = ArrayText(row, 5);
        TField* field = nullptr;
        std::string entry;
        if (!table.empty() && SameText(table, headTable)) {
            field = module ? module->cdsMain->FindField(fieldName) : nullptr;
            entry = "M;" + fieldName;
        } else if (!table.empty() && SameText(table, bodyTable)) {
            field = module ? module->cdsBody1->FindField(fieldName) : nullptr;
            entry = "D;" + fieldName;
        }
        // A found text field TA002 holding "0001" and named SheetNo in the flow adds
        // "SheetNo,C,0001;" to fieldValues and "M;TA002,C,SheetNo" to mapping. A table that
        // matches but lacks the field adds the entry without type or flow name.
        if (field) {
            const std::string type = IsNumericField(field) ? "N" : "C";
            auto* single = dynamic_cast<TdmSingle*>(module);
            const bool numbered = ScreenState == StateInsert && single && single->AutoNumber &&
                                  SameText(fieldName, module->NumberingField) &&
                                  !PendingDocNo.empty();
            const std::string value = numbered ? PendingDocNo : field->AsString();
            fieldValues += flowName + "," + type + "," + value + ";";
            entry += "," + type + "," + flowName;
            // kept is a 2 x N array of field names and values, handed back through ReturnData; a
            // row with no field leaves its column empty.
            kept.Array().At(0, i) = Variant(fieldName);
            kept.Array().At(1, i) = numbered ? Variant(value) : field->Value();
        }
        if (!entry.empty())
            mapping += entry + "||";
    }
    // The trailing "||" is removed from the mapping.
    if (mapping.size() >= 2)
        mapping.erase(mapping.size() - 2);
    ReturnData = kept;
}

bool TfrmDouble::SendToFlow(bool manual, std::uint8_t action, bool showErrors) {
    auto* module = dynamic_cast<TdmSingle*>(BaseModule());
    if (!module)
        return false;
    CurrentAction = action;
    // With SYS060 Y, a document already queued is refused with 200130. So is one without flow
    // configuration, without a need for sign-off, or without data rights.
    if (Broker->GetSysParam("SYS060") == "Y") {
        if (IsInFlowQueue()) {
            ShowMsg("E", "200130");
            return false;
        }
        const bool configured = Broker->GetSysParam("SYS174") == "Y" ||
                                (!Broker->ProgramDef[5].empty() && !Broker->ProgramDef[6].empty());
        if (!configured || !NeedsFlowSignOff(action) || !module->CheckDataRights())
            return false;
    }
    if (!CanConfirmAction(action))
        return false;
    module->RememberKeyValues();
    std::vector<std::string> keys = FlowKeyValues();

    // The settings of this program for the document's type; a blank answer is refused, with 200132
    // when errors are to be shown.
    Variant rows;
    if (!Broker->QueryData("ADMMQ", "02", VarArrayOf({ProgramCode(), keys.empty() ? "" : keys[0]}),
                           rows))
        return false;
    if (rows.IsBlank() || !VarIsArray(rows)) {
        if (showErrors)
            ShowMsg("E", "200132");
        return false;
    }
    std::string fieldValues, mapping;
    WalkFlowFields(rows, fieldValues, mapping);
    const Variant& firstRow = rows[VarArrayLowBound(rows, 1)];
    // An automatic send goes ahead only when the first settings row says Y and the document was
    // just added.
    if (!manual && !(ArrayText(firstRow, 0) == "Y" && ScreenState == StateInsert))
        return false;

    std::string condition;
    if (!module->GetKeyCondition(condition))
        return false;
    const std::string requested = RequestedActionText(action);

    // The approval as the server would check it, with the approval date asked for.
    Variant serverInfo, request;
    // The server checks the approval first, with the approval date asked for. A refusal of kind E
    // ends the send in ShowConfirmResult; other kinds are shown and the send goes on.
    if (!BuildConfirmRequest(action, true, serverInfo, request))
        return false;
    Variant result = VarArrayCreate(0, 2);
    bool allowed = false;
    {
        Variant manager = CreateOleObject(TxnManagerProgID);
        Screen->SetCursor(crHourGlass);
        // The cursor is put back when the block ends, on an exception too.
        struct TRestoreCursor {
            ~TRestoreCursor() { Screen->SetCursor(crDefault); }
        } restore;
        allowed = manager
                      .Call("DoCheck", ByRef{request},
                            VarArrayOf({VarToStr(serverInfo[0]), VarToStr(serverInfo[1])}))
                      .AsBoolean();
        if (allowed) {
            result[2] = manager.Call("ReturnSeq");
        } else {
            result[0] = manager.Call("ErrorCode");
            result[1] = manager.Call("ResultDesc");
            result[2] = manager.Call("ErrorDescript");
        }
        manager.Call("CloseCOM");
    }
    ShowConfirmResult(result, allowed); // a refusal of kind "E" aborts the send here

    // The send information defaults to [1, user].
    Variant sendInfo = VarArrayOf({1, Broker->UserID});
    if (NeedFlowSendInfo() && !AskFlowSendInfo(this, sendInfo))
        return false;

    const std::string voucherFormat = FlowVoucherFormat();
    const std::string tableText =
        Broker->ServerData.Values("M11_TABLE") + ";" + Broker->ServerData.Values("M11_KEY") + "||" +
        Broker->ServerData.Values("D11_TABLE") + ";" + Broker->ServerData.Values("D11_KEY");
    // Images are made unless CreateGifBeforeSend is N or SYS174 is Y.
    const bool images = CreateGifBeforeSend != "N" && Broker->GetSysParam("SYS174") != "Y";
    // The job array is: settings column 1, key condition, field values, requested action, print
    // program, current status, key text, server prog id and code, and the two send information
    // values. The voucher format follows, then the image bytes and sizes when made, then the table
    // text and the mapping.
    std::vector<Variant> job = {ArrayText(firstRow, 1),
                                condition,
                                fieldValues,
                                requested,
                                PrintProgram,
                                FlowStatusField ? FlowStatusField->AsString() : std::string(),
                                GetKeyText("||"),
                                serverInfo[0],
                                serverInfo[1],
                                sendInfo[0],
                                sendInfo[1],
                                voucherFormat};
    if (images) {
        Variant bytes;
        std::string sizes;
        MakeFlowImages(bytes, sizes);
        job.push_back(bytes);
        job.push_back(sizes);
    }
    job.push_back(tableText);
    job.push_back(mapping);
    if (!Broker->SendNotice(1, VarArrayOf(job)))
        return false;

    // When the job is found in the queue, the document's status becomes S, which UpdateFlowButtons
    // reads as in sign-off.
    Variant queued;
    Broker->CallCounter("SimpleSql",
                        VarArrayOf({"select TOP 1 1 AS REC from AXJOBQUE(nolock) where AX001=" +
                                        QuotedStr(Broker->CompanyID) +
                                        " and AX002=" + QuotedStr(Broker->ProgramID) +
                                        " and AX003=" + QuotedStr(GetKeyText("||")) + " ",
                                    "REC", "", "N"}),
                        queued);
    if (VarIsArray(queued))
        WriteFlowStatus("S");
    return true;
}

void TfrmDouble::WriteFlowStatus(const std::string& status) {
    TdmBase* module = BaseModule();
    if (!module || !FlowStatusField)
        return;
    // The status is posted, the buttons follow it, and then the header is applied to the server.
    TDataSet* dataSet = FlowStatusField->DataSet();
    dataSet->Edit();
    AssignFieldText(FlowStatusField, status, false);
    dataSet->Post();
    UpdateButtons();
    module->ApplyDataSet(module->cdsMain);
}

void TfrmDouble::MakeFlowImages(Variant& bytes, std::string& sizes) {
    std::string error;
    // Two attempts are made. After the second failure the last error is logged with the time, a
    // message is shown, and EAbort stops the caller's send.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            Variant imageSet;
            std::string stream;
            RenderFlowImages(Broker->CompanyID, GetKeyText("||"), FlowVoucherFormat(), PrintProgram,
                             imageSet);
            CollectFlowImages(imageSet, sizes, true, stream);
            StreamToByteArray(stream, bytes);
            return;
        } catch (const Exception& failure) {
            error = failure.Message();
        }
    }
    WriteAlertLog(ProgramCode(), FormatDateTime("yyyy-mm-dd hh:nn:ss", Now()) + " " + error, "D");
    Variant shown;
    ConvertUIText(
        std::string("送签生成图片失败，请检查相关设置，\r并把log文件发给研发相关人员进行分析！"),
        shown);
    MessageDlg(VarToStr(shown), mtInformation, {mbOK});
    Abort();
}

void TfrmDouble::RenderFlowImages(const std::string& companyID, const std::string& keyText,
                                  const std::string& voucherFormat, const std::string& printProgram,
                                  Variant& imageSet) {
    // A "§" in program definition entry 5 chooses JPG; otherwise GIF is used.
    const bool jpg = Broker->ProgramDef[5].find("§") != std::string::npos;
    const std::string extension = jpg ? ".JPG" : ".GIF";
    // Key text "A01||0001" gives the base name "A01-0001", and any "*" becomes a blank.
    std::string baseName = StringReplace(keyText, "||", "-", rfReplaceAll);
    baseName = StringReplace(baseName, "*", " ", rfReplaceAll);
    std::string folder = ProfilePath;
    if (folder.empty() || folder.back() != '/')
        folder += "/";
    folder += "c_temp";
    const std::string companyFolder = folder + "/" + companyID;
    // Images go under ProfilePath/c_temp/<company>, and the folder is created when missing.
    ForceDirectories(companyFolder);

    auto* module = dynamic_cast<TdmSingle*>(BaseModule());
    std::size_t keyCount = module ? KeyNames(module->KeyFields).size() : 0;
    std::vector<Variant> keys;
    // The key text is split on "||" and cut to the number of key fields.
    for (const std::string& value :
         SplitOn(StringReplace(keyText, "||", "\x01", rfReplaceAll), '\x01'))
        if (keys.size() < keyCount)
            keys.emplace_back(value);
    // Old images of the same base name are deleted first, so the collection below finds only what
    // this run makes.
    for (const std::string& stale : FilesLike(companyFolder, baseName, extension))
        DeleteFile(stale);

    Variant request = VarArrayOf(
        {VarArrayOf(keys), jpg ? 1 : 2, companyFolder + "/" + baseName, 96, voucherFormat});
    Variant context = VarArrayOf({Broker->UserID, Broker->CompanyID, printProgram});
    Variant task;
    Variant options = VarArrayOf({11, 0, request});
    Variant mode = 0;
    Variant result;
    // The printing manager is asked to render the document under the given format. A returned
    // object is told to quit.
    Broker->Manager.Call("ExecWork", ByRef{context}, task, ByRef{options}, mode, ByRef{result});
    if (result.IsDispatch())
        result.Call("Quit");
    // imageSet is [base name, folder with a trailing slash], which CollectFlowImages reads.
    imageSet = VarArrayOf({baseName, companyFolder + "/"});
}

void TfrmDouble::CollectFlowImages(const Variant& imageSet, std::string& sizes, bool deleteAfter,
                                   std::string& stream) {
    const bool jpg = Broker->ProgramDef[5].find("§") != std::string::npos;
    // The base name has its "*" replaced again, so it matches the names RenderFlowImages wrote.
    std::vector<std::string> files = FilesLike(
        VarToStr(imageSet[1]), StringReplace(VarToStr(imageSet[0]), "*", " ", rfReplaceAll),
        jpg ? ".JPG" : ".GIF");
    stream.clear();
    AppendFilesToStream(files, stream, sizes);
    if (deleteAfter)
        for (const std::string& file : files)
            DeleteFile(file);
}

void TfrmDouble::AppendFilesToStream(const std::vector<std::string>& files, std::string& stream,
                                     std::string& sizes) {
    sizes.clear();
    // The files are joined in listing order, and sizes lists their byte counts like "1234;5678" so
    // the receiver can cut the stream apart.
    for (const std::string& file : files) {
        std::string bytes = ReadFileText(file);
        stream += bytes;
        sizes += (sizes.empty() ? "" : ";") + std::to_string(bytes.size());
    }
}

void TfrmDouble::StreamToByteArray(const std::string& stream, Variant& bytes) {
    bytes = VarArrayCreate(0, static_cast<int>(stream.size()) - 1);
    // Each byte is stored as an int from 0 to 255.
    for (std::size_t i = 0; i < stream.size(); ++i)
        bytes[static_cast<int>(i)] = static_cast<int>(static_cast<std::uint8_t>(stream[i]));
}

bool TfrmDouble::ParseFlowApproveInfo(const std::string& text, Variant& rows) {
    rows = Unassigned();
    std::string source = text, retVal, approveInfo, retInfo, errNum, errDis;
    // The reply is taken apart tag by tag. An ErrNum other than "0", a missing one included, is
    // shown with its ErrDis and gives false.
    ExtractXmlTag("RetVal", source, retVal);
    ExtractXmlTag("ApproveInfo", retVal, approveInfo);
    ExtractXmlTag("RetInfo", retVal, retInfo);
    ExtractXmlTag("ErrNum", retInfo, errNum);
    ExtractXmlTag("ErrDis", retInfo, errDis);
    if (errNum != "0") {
        std::string format;
        GetLangText("TfrmDouble", "sApvxErrorInfo", format, false,
                    "取签核信息失败 !\n\r错误代号: %s\n\r错误消息: %s");
        Variant shown;
        ConvertUIText(Format(format, errNum, errDis), shown);
        CodeMessageDlg(VarToStr(shown), mtError, {mbOK});
        return false;
    }
    std::vector<Variant> found;
    std::string passList, pass;
    ExtractXmlTag("PassNoInfoList", approveInfo, passList);
    // Each PassNoInfo holds a BranchInfo list. Each recipient of a branch gives one row: [pass no,
    // branch no, role, receive time, approve time, result, receiver id, receiver name, approver
    // id, approver name].
    for (ExtractXmlTag("PassNoInfo", passList, pass); !pass.empty();
         ExtractXmlTag("PassNoInfo", passList, pass)) {
        std::string passNo, branchList, branch;
        ExtractXmlTag("PassNo", pass, passNo);
        ExtractXmlTag("BranchInfoList", pass, branchList);
        for (ExtractXmlTag("BranchInfo", branchList, branch); !branch.empty();
             ExtractXmlTag("BranchInfo", branchList, branch)) {
            std::string branchNo, role;
            ExtractXmlTag("BranchNo", branch, branchNo);
            ExtractXmlTag("FlowRole", branch, role);
            // Each pass takes the recipient's tags out of branch, so the loop moves on to the next
            // RecPersonId.
            while (branch.find("<RecPersonId>") != std::string::npos) {
                std::vector<Variant> row = {passNo, branchNo, role};
                for (const char* tag : {"RecTime", "ApproveTime", "ApproveRet", "RecPersonId",
                                        "RecPersonName", "ApprovePersonId", "ApprovePersonName"}) {
                    std::string value;
                    ExtractXmlTag(tag, branch, value);
                    row.emplace_back(value);
                }
                found.push_back(VarArrayOf(row));
            }
        }
    }
    found.emplace_back(); // the reply's rows end with one empty element
    rows = VarArrayOf(found);
    return true;
}

// ---- sign-off commands ----------------------------------------------------------------------

void TfrmDouble::btnApprovexClick(TObject* sender) {
    // The button sends for approval when that is possible. Otherwise it opens the sign-off menu
    // below itself.
    if (miGoConfirm && miGoConfirm->Enabled()) {
        miGoConfirmClick(sender);
        return;
    }
    if (popApprovex && btnApprovex) {
        TPoint at = btnApprovex->ClientToScreen({0, btnApprovex->Height()});
        popApprovex->Popup(at.X, at.Y);
    }
}

void TfrmDouble::miGoConfirmClick(TObject*) {
    // Manual sends with errors shown; action 3 approves, 2 unapproves and 1 voids.
    SendToFlow(true, 3, true);
}

void TfrmDouble::miGoUnConfirmClick(TObject*) {
    SendToFlow(true, 2, true);
}

void TfrmDouble::miGoInvalidClick(TObject*) {
    SendToFlow(true, 1, true);
}

void TfrmDouble::miViewApprovexClick(TObject*) {
    const std::string status = FlowStatusField ? Trim(FlowStatusField->AsString()) : "";
    // Statuses 0, S and N have no sign-off information yet.
    if (status == "0" || status == "S" || status == "N") {
        std::string text;
        GetLangText("TfrmDouble", "sNoApvxInfo", text, false, "表单未送签或在传送中，无签核信息 !");
        Variant shown;
        ConvertUIText(text, shown);
        CodeMessageDlg(VarToStr(shown), mtError, {mbOK});
        return;
    }
    if (Broker->GetSysParam("SYS174") == "Y") {
        ViewFlowOpinion();
        return;
    }
    auto* module = dynamic_cast<TdmSingle*>(BaseModule());
    if (!module)
        return;
    std::vector<std::string> keys = KeyNames(module->KeyFields);
    TField* typeField = keys.empty() ? nullptr : module->cdsMain->FindField(keys[0]);
    Variant settings;
    std::string condition;
    // The settings row's column 1 and the key condition ask the counter for the sign-off record.
    if (!Broker->CheckValue("ADMMQ", "02",
                            VarArrayOf({ProgramCode(), typeField ? typeField->AsString() : ""}),
                            settings) ||
        !module->GetKeyCondition(condition))
        return;
    Variant reply;
    Broker->CallCounter("GetAXApprove",
                        VarArrayOf({Broker->UserID, ArrayText(settings, 1), condition, "936"}),
                        reply);
    Variant rows;
    if (ParseFlowApproveInfo(VarToStr(reply), rows) && !rows.IsBlank())
        ShowFlowStatus(this, rows);
}

void TfrmDouble::ViewFlowOpinion() {
    auto* module = dynamic_cast<TdmSingle*>(BaseModule());
    if (!module)
        return;
    // The key names are split untrimmed. The first five values go to ME002 to ME006, blank when
    // fewer; values past the fifth are joined to the fifth with "||".
    std::vector<std::string> names = SplitOn(module->KeyFields, ',');
    std::vector<std::string> values(5);
    for (std::size_t i = 0; i < names.size(); ++i) {
        TField* field =
            Trim(names[i]).empty() ? nullptr : module->cdsMain->FindField(Trim(names[i]));
        std::string value = field ? field->AsString() : "";
        if (i < 5)
            values[i] = value;
        else
            values[4] += "||" + value;
    }
    Variant answer;
    Broker->CallCounter(
        "SimpleSql",
        VarArrayOf(
            {" SELECT ME007 FROM $$AXSME WHERE ME001 = " + QuotedStr(Broker->ProgramID) +
                 " AND ME002 = " + QuotedStr(values[0]) + " AND ME003 = " + QuotedStr(values[1]) +
                 " AND ME004 = " + QuotedStr(values[2]) + " AND ME005 = " + QuotedStr(values[3]) +
                 " AND ME006 = " + QuotedStr(values[4]),
             "ME007", Broker->DBName, "N"}),
        answer);
    const std::string kept = VarIsArray(answer) ? ArrayText(answer[0], 0) : "";
    // The stored reply ME007 gives the target form and sheet number.
    const std::string formID =
        ReadXMLValue(kept, "//Response/ResponseContent/ContentText/Form/TargetFormID", "", "");
    const std::string sheetNo =
        ReadXMLValue(kept, "//Response/ResponseContent/ContentText/Form/TargetSheetNo", "", "");
    Variant connection;
    Broker->CallCounter("SimpleSql",
                        VarArrayOf({" SELECT MB008, MB009, MB010, MB011 FROM KTRMB WHERE MB001 = " +
                                        QuotedStr(Broker->CompanyID),
                                    "MB008,MB009,MB010,MB011", Broker->DBName, "N"}),
                        connection);
    // The company's connection row supplies the service address in columns 0 and 1, the site name
    // in column 2 and the receiver in column 3.
    const Variant site = VarIsArray(connection) ? connection[0] : Variant();
    const std::string request =
        "<Request><RequestMethod>GetApproveOpinion</RequestMethod><LogOnInfo><SenderIP>" +
        std::string(FlowSenderAddress) + "</SenderIP><ReceiverIP>" + ArrayText(site, 3) +
        "</ReceiverIP>" + "<AXSiteName>" + ArrayText(site, 2) + "</AXSiteName>" + "<AXLogonID>" +
        Broker->UserID + "</AXLogonID>" + "<SystemID>Velmora</SystemID >" + "</LogOnInfo>" +
        "<RequestContent>" + "<ContentText>" + "<Form>" + "<TargetFormID>" + formID +
        "</TargetFormID>" + "<TargetSheetNo>" + sheetNo + "</TargetSheetNo>" + "</Form>" +
        "</ContentText>" + "</RequestContent>" + "</Request>";
    Variant reply;
    Broker->CallCounter("CallWebService",
                        VarArrayOf({ArrayText(site, 0), ArrayText(site, 1), request, "N"}), reply);
    // The opinion page's URL from the reply is opened with the shell.
    const std::string url =
        ReadXMLValue("<?xml version=\"1.0\" encoding=\"GB2312\"?>" + VarToStr(reply),
                     "//Response/ResponseContent/ContentText/URL", "", "");
    ShellExecute(Handle(), "open", "IExplore.EXE", url, "", SW_SHOWNORMAL);
}

void TfrmDouble::mConfirmErpClick(TObject*) {
    if (!ConfirmField)
        return;
    // Sends 3 when the code is not Y and 2 when it is, the same choice that sets the item's
    // caption in ShowConfirmState.
    DoConfirmAction(Trim(ConfirmField->AsString()) != "Y" ? 3 : 2, false);
}

void TfrmDouble::mUpdateConfirmClick(TObject*) {
    // Sets the sign-off status back to 0 and applies the header.
    if (FlowStatusField)
        WriteFlowStatus("0");
}
// ---- line colours ---------------------------------------------------------------------------

void TfrmDouble::SetupColorComponents(const std::string& colorXml) {
    TfrmSingle::SetupColorComponents(colorXml);
    // The line rules are read from the same colour XML, under "body".
    BodyColorRules = std::make_unique<TColorComponents>(this, "body", colorXml);
}

void TfrmDouble::AfterColorDataOpen() {
    TfrmSingle::AfterColorDataOpen();
    auto* module = dynamic_cast<TdmDouble*>(BaseModule());
    if (!module || !ColorManage)
        return;
    // A failure to open the line colours leaves the lines without colours.
    try {
        module->cdsBodyColor->Close();
        module->OpenDetailColors();
    } catch (const Exception&) {
        // lines without colours
    }
}

void TfrmDouble::gdBody1CalcCellColors(TObject* sender, TField* field, TGridDrawState, bool,
                                       TFont* font, TBrush* brush) {
    // Each cell starts black and plain, so no colour carries over from an earlier cell. Colours
    // apply only in browse with the colour data open.
    font->SetColor(clBlack);
    font->SetStyle(TFontStyles());
    auto* module = dynamic_cast<TdmDouble*>(BaseModule());
    if (!module || !BodyColorRules || !ColorManage || ScreenState != StateBrowse ||
        !module->cdsBodyColor->Active())
        return;
    try {
        // The header's colour record brings its lines' colours with it.
        std::string headKeys;
        // The header's colour record must be found by its keys; the line's colour is then looked
        // up by the detail keys joined with ";".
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
