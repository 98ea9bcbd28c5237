/*
 * Keeps a document's lines in cdsBody1, nested in the header's first dataset field, beside the
 * header cdsMain from TdmSingle, plus cdsBodyColor for the line colours. The constructor builds
 * the line datasets and wires their events, and wraps the header's AfterScroll and AfterOpen so
 * the inherited handlers run first. A new line is allowed only while the header is being added or
 * changed. It takes the header keys, or placeholders while the header is new, then the next
 * sequence number, mapped header fields and values carried from the last line. Posting or deleting
 * a line puts the header into edit, and SyncDetailKeys writes the final header keys into every
 * line. The module also sorts lines, shows record counts, checks data rights line by line and
 * exports header keys beside line fields to a spreadsheet.
 */
#include "data/DoubleCD.h"

#include "broker/Brokers.h"
#include "export/DataSetExport.h"
#include "export/OleExcel.h"
#include "export/XLSExport.h"
#include "localisation/LanguageController.h"
#include "platform/controls/AppDriver.h"
#include "platform/controls/Forms.h"
#include "platform/datasets/DB.h"
#include "platform/datasets/DBClient.h"
#include "platform/datasets/Fields.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "runtime/AlertLog.h"
#include "runtime/LibStrs.h"
#include "runtime/PropHelpers.h"

#include <algorithm>
#include <vector>

// The class description lists each event handler under its own name; the loop adds the eight that
// share the TDataSet* notify signature, and the two other signatures are added one by one after
// it.
const TClassInfo& TdmDouble::StaticClass() {
    return DescribeClass<TdmDouble>([](TClassBuilder<TdmDouble>& c) {
        using Notify = void (TdmDouble::*)(TDataSet*);
        for (auto [name, handler] : std::initializer_list<std::pair<const char*, Notify>>{
                 {"cdsBody1AfterOpen", &TdmDouble::cdsBody1AfterOpen},
                 {"cdsBody1NewRecord", &TdmDouble::cdsBody1NewRecord},
                 {"cdsBody1AfterEdit", &TdmDouble::cdsBody1AfterEdit},
                 {"cdsBody1BeforePost", &TdmDouble::cdsBody1BeforePost},
                 {"cdsBody1AfterPost", &TdmDouble::cdsBody1AfterPost},
                 {"cdsBody1AfterDelete", &TdmDouble::cdsBody1AfterDelete},
                 {"cdsBody1AfterScroll", &TdmDouble::cdsBody1AfterScroll},
                 {"cdsMainAfterPost", &TdmDouble::cdsMainAfterPost}})
            c.Method(name, handler);
        c.Method("cdsBody1ReconcileError", &TdmDouble::cdsBody1ReconcileError);
        c.Method("dsBody1DataChange", &TdmDouble::dsBody1DataChange);
    });
}
REGISTER_CLASS(TdmDouble)

namespace {

/// The name of a key list entry: trimmed and cut at its first space.
std::string KeyName(const std::string& entry) {
    // Cutting at the first space drops any qualifier after the name: " TB003 DESC" gives "TB003",
    // and an entry without a space comes back whole because find returns npos.
    std::string name = Trim(entry);
    return name.substr(0, name.find(' '));
}

// Order is kept, which matters because header and detail keys are paired by position: "TA001,
// TA002 DESC" gives {"TA001", "TA002"}.
std::vector<std::string> KeyNames(const std::string& list) {
    std::vector<std::string> names;
    for (const std::string& entry : SplitTrimmed(list, ','))
        names.push_back(KeyName(entry));
    return names;
}

bool IsEditing(const TDataSet* dataSet) {
    return dataSet->State() == dsEdit || dataSet->State() == dsInsert;
}

/// The first dataset field of the header: the one its lines are nested in.
TDataSetField* FirstDataSetField(TDataSet* dataSet, const std::string& name = "") {
    // With an empty name the first dataset field wins; otherwise only a field whose name matches
    // ignoring case counts. Null when there is none.
    for (TField* field : dataSet->Fields())
        if (auto* nested = dynamic_cast<TDataSetField*>(field))
            if (name.empty() || SameText(field->FieldName(), name))
                return nested;
    return nullptr;
}

/// "n/total", or "0/0" when either is 0.
std::string CountText(int current, int total) {
    // For example, (3, 40) gives "3/40" and (0, 12) gives "0/0".
    if (current <= 0 || total <= 0)
        return "0/0";
    return IntToStr(current) + "/" + IntToStr(total);
}

/// Swaps a data source's change events out for the scope.
class TQuietSource {
public:
    // The members start empty, so swapping leaves the source with no handlers for the scope; the
    // destructor puts the saved ones back. Copying is deleted so that no two objects restore the
    // same handlers.
    explicit TQuietSource(TDataSource* source) : source_(source) {
        std::swap(dataChange_, source_->OnDataChange);
        std::swap(stateChange_, source_->OnStateChange);
    }
    ~TQuietSource() {
        source_->OnDataChange = dataChange_;
        source_->OnStateChange = stateChange_;
    }
    TQuietSource(const TQuietSource&) = delete;
    TQuietSource& operator=(const TQuietSource&) = delete;

private:
    TDataSource* source_;
    TDataChangeEvent dataChange_;
    TNotifyEvent stateChange_;
};

} // namespace

// Walks every record and keeps the largest numeric value of the field; text that is not a number
// counts as 0. Returns that value plus one, left-padded with zeros to the field size: with size 4
// and values "0001", "0003" and "x" the result is "0004". An inactive dataset gives "0001", and a
// missing dataset or field leaves the result empty. The position is restored when its bookmark is
// still valid.
void NextSequenceNo(TDataSet* dataSet, const std::string& fieldName, std::string& number) {
    number.clear();
    TField* field = dataSet ? dataSet->FindField(fieldName) : nullptr;
    if (!field)
        return;
    int64_t highest = 0;
    if (dataSet->Active()) {
        TControlsDisabled disabled(dataSet);
        TBookmark start = dataSet->GetBookmark();
        for (dataSet->First(); !dataSet->Eof(); dataSet->Next())
            highest = std::max(highest, StrToInt64Def(Trim(field->AsString()), 0));
        if (dataSet->BookmarkValid(start))
            dataSet->GotoBookmark(start);
    }
    number = PadLeft(IntToStr(highest + 1), field->Size(), "0");
}

// Any std::exception from CloneCursor turns into false, so callers can carry on without the clone.
bool CloneCursorSafe(TClientDataSet* source, TClientDataSet* target) {
    try {
        target->CloneCursor(source, false, false);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// cdsMain comes from the base, so its AfterPost is replaced here while its AfterScroll and
// AfterOpen are kept. The wrappers call the saved handlers before adding the line behaviour.
TdmDouble::TdmDouble(TComponent* owner) : TdmSingle(owner) {
    DetailClone = new TClientDataSet(this);
    MarkHeaderOnDetailChange = true;
    SetDetailAutoNumber(true);

    cdsBody1 = new TClientDataSet(this);
    cdsBody1->SetName("cdsBody1");
    cdsBody1->SetValidateWithMask(true);
    dsBody1 = new TDataSource(this);
    dsBody1->SetName("dsBody1");
    dsBody1->SetDataSet(cdsBody1);
    cdsBodyColor = new TClientDataSet(this);
    cdsBodyColor->SetName("cdsBodyColor");
    dsBodyColor = new TDataSource(this);
    dsBodyColor->SetName("dsBodyColor");
    dsBodyColor->SetDataSet(cdsBodyColor);

    cdsBody1->AfterOpen = TDataSetNotifyEvent(this, &TdmDouble::cdsBody1AfterOpen);
    cdsBody1->OnNewRecord = TDataSetNotifyEvent(this, &TdmDouble::cdsBody1NewRecord);
    cdsBody1->AfterEdit = TDataSetNotifyEvent(this, &TdmDouble::cdsBody1AfterEdit);
    cdsBody1->BeforePost = TDataSetNotifyEvent(this, &TdmDouble::cdsBody1BeforePost);
    cdsBody1->AfterPost = TDataSetNotifyEvent(this, &TdmDouble::cdsBody1AfterPost);
    cdsBody1->AfterDelete = TDataSetNotifyEvent(this, &TdmDouble::cdsBody1AfterDelete);
    cdsBody1->AfterScroll = TDataSetNotifyEvent(this, &TdmDouble::cdsBody1AfterScroll);
    cdsBody1->OnReconcileError = TReconcileErrorEvent(this, &TdmDouble::cdsBody1ReconcileError);
    dsBody1->OnDataChange = TDataChangeEvent(this, &TdmDouble::dsBody1DataChange);
    cdsMain->AfterPost = TDataSetNotifyEvent(this, &TdmDouble::cdsMainAfterPost);
    headerAfterScroll_ = cdsMain->AfterScroll;
    cdsMain->AfterScroll = [this](TDataSet* dataSet) { HeaderAfterScroll(dataSet); };
    headerAfterOpen_ = cdsMain->AfterOpen;
    cdsMain->AfterOpen = [this](TDataSet* dataSet) { HeaderAfterOpen(dataSet); };
}

// Reads the designed order before inherited DoCreate, so ResetDetailOrder can restore it later.
// The text takes the form "IndexName=<name>" or "IndexFieldNames=<list>", split at "=" there.
void TdmDouble::DoCreate() {
    // The designed order of the lines, as the form file left it.
    if (!cdsBody1->IndexName().empty())
        DetailDesignIndex = "IndexName=" + cdsBody1->IndexName();
    else if (!cdsBody1->IndexFieldNames().empty())
        DetailDesignIndex = "IndexFieldNames=" + cdsBody1->IndexFieldNames();
    inherited::DoCreate();
}

// ---- keys ----------------------------------------------------------------------------------

void TdmDouble::SetDetailKeyFields(const std::string& text) {
    // Returns early on the same text, so a SequenceField chosen in between is not replaced. With
    // auto-numbering and no sequence field yet, the last key becomes the sequence:
    // "TB001,TB002,TB003" gives "TB003".
    if (text == DetailKeyFields)
        return;
    DetailKeyFields = text;
    std::vector<std::string> keys = KeyNames(text);
    if (DetailAutoNumber && SequenceField.empty() && !keys.empty())
        SequenceField = keys.back();
}

// Any change clears SequenceField: turning auto-numbering off drops the sequence field, and
// turning it on picks the last detail key again.
void TdmDouble::SetDetailAutoNumber(bool enabled) {
    if (enabled == DetailAutoNumber)
        return;
    DetailAutoNumber = enabled;
    SequenceField.clear();
    std::vector<std::string> keys = KeyNames(DetailKeyFields);
    if (enabled && !keys.empty())
        SequenceField = keys.back();
}

// Finds NumberingField among the header keys and pairs it with the detail key at the same
// position. With KeyFields "TA001,TA002", DetailKeyFields "TB001,TB002,TB003" and NumberingField
// "TA002", the result is "TA002,TB002". Without a match it is "TA002,".
std::string TdmDouble::GetNumberingFields() const {
    std::vector<std::string> headerKeys = KeyNames(KeyFields);
    std::vector<std::string> detailKeys = KeyNames(DetailKeyFields);
    std::string detail;
    for (std::size_t i = 0; i < headerKeys.size(); ++i)
        if (SameText(headerKeys[i], NumberingField) && i < detailKeys.size())
            detail = detailKeys[i];
    return NumberingField + "," + detail;
}

// Copies each header key into the detail key at the same position, up to the shorter list, and
// skips pairs with a missing field. A browsing line is put into edit first, so this also works
// outside a new record.
void TdmDouble::CopyHeaderKeys() {
    std::vector<std::string> headerKeys = KeyNames(KeyFields);
    std::vector<std::string> detailKeys = KeyNames(DetailKeyFields);
    for (std::size_t i = 0; i < headerKeys.size() && i < detailKeys.size(); ++i) {
        TField* source = cdsMain->FindField(headerKeys[i]);
        TField* target = cdsBody1->FindField(detailKeys[i]);
        if (!source || !target)
            continue;
        if (cdsBody1->State() == dsBrowse)
            cdsBody1->Edit();
        AssignFieldText(target, source->AsString(), false);
    }
}

// Every detail key except the last gets the placeholder, and only on string fields. The last key
// is the one SetDetailKeyFields and SetDetailAutoNumber take as the sequence field by default.
void TdmDouble::MarkNewDetailKeys() {
    std::vector<std::string> detailKeys = KeyNames(DetailKeyFields);
    for (std::size_t i = 0; i + 1 < detailKeys.size(); ++i) {
        TField* field = cdsBody1->FindField(detailKeys[i]);
        if (field && field->DataType() == ftString)
            AssignFieldText(field, NewDetailKeyPlaceholder, false);
    }
}

void TdmDouble::GetNextSequenceNo(TDataSet* dataSet, const std::string& fieldName,
                                  std::string& number) {
    NextSequenceNo(dataSet, fieldName, number);
}

// ---- new lines -----------------------------------------------------------------------------

bool TdmDouble::HeaderIsChanging() const {
    return IsEditing(cdsMain);
}

void TdmDouble::cdsBody1NewRecord(TDataSet* dataSet) {
    if (!HeaderIsChanging())
        Abort(); // a line belongs to a document being added or changed
    // Order: the audit stamp first, then keys and defaults, then nulls filled, and only then the
    // focus moves to the first column.
    StampAuditFields(dataSet);
    InitDetailRecord();
    FillNullFields(dataSet);
    if (FocusFirstDetailColumn)
        FocusFirstDetailColumn();
}

void TdmDouble::InitDetailRecord() {
    // A header still being inserted has no final keys yet, so the lines get placeholders that
    // SyncDetailKeys replaces at save time; an existing header lends its keys at once.
    if (cdsMain->State() == dsInsert)
        MarkNewDetailKeys();
    else
        CopyHeaderKeys();
    if (!SequenceField.empty())
        if (TField* field = cdsBody1->FindField(SequenceField)) {
            std::string number;
            // The number is counted on the cloned cursor when it is open, because walking cdsBody1
            // itself would move it off the record being inserted. The unposted new line is
            // therefore not counted.
            GetNextSequenceNo(DetailClone->Active() ? DetailClone : cdsBody1, SequenceField,
                              number);
            AssignFieldText(field, number, false);
        }
    CopyMappedHeaderFields();
    CarryOverDetailFields();
    if (ApplyComboDefaults)
        ApplyComboDefaults(cdsBody1);
    if (FillUDFFields)
        FillUDFFields(cdsBody1, "Z01D", "ALL");
}

// HeaderDetailMap holds pairs such as "TA003->TB010, TA004->TB011", and entries without "->" are
// skipped. A target is set only when its text differs from the source.
void TdmDouble::CopyMappedHeaderFields() {
    for (const std::string& pair : SplitTrimmed(HeaderDetailMap, ',')) {
        std::size_t arrow = pair.find("->");
        if (arrow == std::string::npos)
            continue;
        std::string headerName = Trim(pair.substr(0, arrow));
        std::string detailName = Trim(pair.substr(arrow + 2));
        TField* source = cdsMain->FindField(headerName);
        TField* target = cdsBody1->FindField(detailName);
        if (source && target && target->Text() != source->Text())
            target->SetText(source->Text());
    }
}

// Values come from the last record of DetailClone, so cdsBody1 keeps its new record. Only fields
// still null on the new line are filled, and nothing happens without a list or with an inactive or
// empty clone.
void TdmDouble::CarryOverDetailFields() {
    std::string list = DetailCarryOverFields ? DetailCarryOverFields() : std::string();
    if (list.empty() || !DetailClone->Active() || DetailClone->IsEmpty())
        return;
    DetailClone->Last();
    for (const std::string& name : SplitTrimmed(list, ',')) {
        TField* target = cdsBody1->FindField(name);
        TField* source = DetailClone->FindField(name);
        if (target && source && target->IsNull())
            target->SetValue(source->Value());
    }
}

// ---- line events ---------------------------------------------------------------------------

void TdmDouble::cdsBody1AfterOpen(TDataSet*) {
    // Cloning again at every open keeps DetailClone on the current lines. A failed clone leaves it
    // closed, and InitDetailRecord then counts on cdsBody1.
    CloneCursorSafe(cdsBody1, DetailClone);
}

bool TdmDouble::CloneDetail() {
    return CloneCursorSafe(cdsBody1, DetailClone);
}

void TdmDouble::cdsBody1AfterEdit(TDataSet* dataSet) {
    StampAuditFields(dataSet);
}

void TdmDouble::cdsBody1BeforePost(TDataSet*) {
    // The screen's check runs first, then the BeforeDetailPost hook, then DetailPostRejected. Any
    // Abort keeps the line in edit.
    if (CheckDetailRecord && !CheckDetailRecord())
        Abort();
    BeforeDetailPost();
    if (DetailPostRejected())
        Abort();
}

void TdmDouble::cdsBody1AfterPost(TDataSet*) {
    // With MarkHeaderOnDetailChange set, a changed line puts the header into edit, so the document
    // counts as modified.
    if (MarkHeaderOnDetailChange)
        MarkHeaderModified();
}

void TdmDouble::cdsBody1AfterDelete(TDataSet*) {
    if (MarkHeaderOnDetailChange)
        MarkHeaderModified();
}

void TdmDouble::MarkHeaderModified() {
    // Only an open, browsing, non-empty header is touched; a header already in edit or insert is
    // left alone.
    if (cdsMain->Active() && cdsMain->State() == dsBrowse && !cdsMain->IsEmpty())
        cdsMain->Edit();
}

void TdmDouble::cdsMainAfterPost(TDataSet*) {
    if (AfterHeaderPost)
        AfterHeaderPost();
}

void TdmDouble::dsBody1DataChange(TObject*, TField*) {
    if (DetailChanged)
        DetailChanged();
}

// ---- saving a new document -----------------------------------------------------------------

void TdmDouble::SyncDetailKeys() {
    // Copies the final header keys into every line before a new document is saved. Events are
    // silenced and controls disabled for the walk, and the designed order is restored afterwards:
    // the index name if there was one, else the field list, even an empty one.
    if (!cdsBody1->Active() || cdsBody1->IsEmpty())
        return;
    TControlsDisabled disabled(cdsBody1);
    TQuietSource quiet(dsBody1);
    std::string indexName = cdsBody1->IndexName();
    std::string indexFields = cdsBody1->IndexFieldNames();
    // Ordered by FLAG, changing the keys does not move a line under the walk.
    cdsBody1->SetIndexFieldNames("FLAG");
    for (cdsBody1->First(); !cdsBody1->Eof(); cdsBody1->Next()) {
        try {
            cdsBody1->Edit();
            CopyHeaderKeys();
            cdsBody1->Post();
        } catch (const std::exception&) {
            // The line keeps what it had; the save reports it when it fails there.
            if (IsEditing(cdsBody1))
                cdsBody1->Cancel();
        }
    }
    if (!indexName.empty())
        cdsBody1->SetIndexName(indexName);
    else
        cdsBody1->SetIndexFieldNames(indexFields);
}

// ---- opening -------------------------------------------------------------------------------

bool TdmDouble::OpenDataSets() {
    // The header opens through the inherited code first. The detail keys come from the server's
    // "D11_KEY" (empty without a broker) before the lines open, and the result is true only when
    // header and lines are both open.
    if (!inherited::OpenDataSets())
        return false;
    SetDetailKeyFields(Broker ? Broker->ServerData.Values("D11_KEY") : std::string());
    OpenDetail();
    OpenDetailColors();
    LabelAuditFields(cdsBody1);
    return cdsMain->Active() && cdsBody1->Active();
}

void TdmDouble::OpenDetail() {
    // Does nothing while the lines are open or the header is closed.
    if (cdsBody1->Active() || !cdsMain->Active())
        return;
    // A header opened without designed fields makes its dataset field anew at every open.
    TDataSetField* field = FirstDataSetField(cdsMain);
    if (field && cdsBody1->DataSetField() != field)
        cdsBody1->SetDataSetField(field);
    cdsBody1->Open();
}

void TdmDouble::OpenDetailColors() {
    // Line colours are an extra: a program without them works all the same.
    try {
        // Only an open colour dataset with a field named "qryBodyColor" gives line colours.
        if (!cdsMainColor->Active())
            return;
        TDataSetField* field = FirstDataSetField(cdsMainColor, "qryBodyColor");
        if (!field)
            return;
        cdsBodyColor->SetDataSetField(field);
        cdsBodyColor->Open();
    } catch (const std::exception&) {
    }
}

void TdmDouble::HeaderAfterOpen(TDataSet* dataSet) {
    // On the first open, inside inherited::OpenDataSets, the detail keys are not read yet, so
    // OpenDataSets opens the lines itself afterwards.
    headerAfterOpen_(dataSet);
    // A header opened again under a new condition brings its lines back with it.
    if (!DetailKeyFields.empty())
        OpenDetail();
}

void TdmDouble::ShowAuditFields(bool visible) {
    // The line audit fields follow the header's visibility.
    inherited::ShowAuditFields(visible);
    SetAuditFieldsVisible(cdsBody1, visible);
}

// ---- sorting -------------------------------------------------------------------------------

void TdmDouble::SortDetailByField(const std::string& fieldName) {
    // The screen must allow title sorting and the lines must be open. When sorting changes the
    // line count, the header steps to a neighbour and back while both sources are quiet. MoveBy
    // returns the steps taken, so at the last record it goes back first and then forward. A
    // failure is only logged, and DetailChanged runs either way.
    if (!AllowDetailTitleSort || !AllowDetailTitleSort() || !cdsBody1->Active())
        return;
    int before = cdsBody1->RecordCount();
    SortDataSet(cdsBody1, dsBody1, DetailSortField, fieldName, DetailDesignIndexFields,
                "DoubleCD-1025:");
    if (cdsBody1->RecordCount() == before)
        return;
    try {
        TQuietSource quietHeader(dsMain);
        TQuietSource quietLines(dsBody1);
        if (cdsMain->MoveBy(1) != 0)
            cdsMain->MoveBy(-1);
        else if (cdsMain->MoveBy(-1) != 0)
            cdsMain->MoveBy(1);
    } catch (const std::exception& error) {
        WriteAlertLog(Broker ? Broker->ProgramID : std::string(),
                      std::string("DoubleCD-1025:") + error.what(), "D");
    }
    if (DetailChanged)
        DetailChanged();
}

bool TdmDouble::ResetDetailOrder() {
    // Restores the order read in DoCreate. Without one, the first detail key after the header keys
    // is used: header "TA001,TA002" and detail "TB001,TB002,TB003" give "TB003". SequenceField is
    // used when the detail has no further key. Always true.
    if (DetailDesignIndex.starts_with("IndexName")) {
        // The text after "=" is the name: "IndexName=ix1" gives "ix1".
        cdsBody1->SetIndexName(DetailDesignIndex.substr(DetailDesignIndex.find('=') + 1));
    } else if (DetailDesignIndex.starts_with("IndexFieldNames")) {
        cdsBody1->SetIndexFieldNames(DetailDesignIndex.substr(DetailDesignIndex.find('=') + 1));
    } else {
        std::vector<std::string> keys = KeyNames(DetailKeyFields);
        std::size_t headerKeys = KeyNames(KeyFields).size();
        cdsBody1->SetIndexFieldNames(headerKeys < keys.size() ? keys[headerKeys] : SequenceField);
    }
    DetailSortField = nullptr;
    return true;
}

// ---- record counts in the status bar -------------------------------------------------------

void TdmDouble::ShowHeaderCount() {
    // The header count is set against RecordTotal, the server's total for the query, not against
    // the records loaded so far.
    ShowRecordCount(ToScreen(GetLangMessage(dtClient, "TdmDouble", "sHeadRecCount", "单头笔数")),
                    ToScreen(CountText(cdsMain->RecNo(), RecordTotal)));
}

void TdmDouble::ShowDetailCount() {
    // The line count is set against the lines loaded in cdsBody1.
    ShowRecordCount(ToScreen(GetLangMessage(dtClient, "TdmDouble", "sBodyRecCount", "单身笔数")),
                    ToScreen(CountText(cdsBody1->RecNo(), cdsBody1->RecordCount())));
}

void TdmDouble::HeaderAfterScroll(TDataSet* dataSet) {
    // The inherited handler runs first. The browse page shows the header count; otherwise a
    // visible, open line area shows the line count.
    headerAfterScroll_(dataSet);
    if (!ShowRecordCount)
        return;
    if (BrowsePageShowing && BrowsePageShowing())
        ShowHeaderCount();
    else if (DetailAreaVisible && DetailAreaVisible() && cdsBody1->Active())
        ShowDetailCount();
}

void TdmDouble::cdsBody1AfterScroll(TDataSet*) {
    // A line move changes the count only when the browse page is hidden and the line area is
    // visible.
    if (!ShowRecordCount || (BrowsePageShowing && BrowsePageShowing()))
        return;
    if (DetailAreaVisible && DetailAreaVisible())
        ShowDetailCount();
}

// ---- data rights ---------------------------------------------------------------------------

bool TdmDouble::CheckLineRights(const std::string& prefix, TDataSet* dataSet, const char* allCode,
                                const char* keysCode) {
    // Broker must be set. "ALL" shows allCode alone; otherwise keysCode shows the refused keys
    // after a blank line, one per line, with ";" turned into line breaks.
    std::string denied;
    if (CheckRecordRights(dataSet, prefix, denied))
        return true;
    if (denied == "ALL")
        Broker->ShowMsg("E", allCode);
    else
        Broker->ShowMsg("E", keysCode,
                        {"\r\n\r\n" + StringReplace(denied, ";", "\r\n", rfReplaceAll)});
    return false;
}

bool TdmDouble::CheckDataRights() {
    // The header check comes first, then every line ("D11"). The nested records ("F11") are
    // checked only when the server has "F11_KEY" and the first dataset field holds a client
    // dataset. The walk stops at the first refused line and restores the line position.
    if (!inherited::CheckDataRights())
        return false;
    if (!Broker || !cdsBody1->Active())
        return true;
    if (!CheckLineRights("D11", cdsBody1, "200572", "200573"))
        return false;
    if (Broker->ServerData.Values("F11_KEY").empty())
        return true;
    TDataSetField* field = FirstDataSetField(cdsBody1);
    TDataSet* nested = field ? field->NestedDataSet() : nullptr;
    if (!nested || !dynamic_cast<TClientDataSet*>(nested) || cdsBody1->IsEmpty())
        return true;
    TControlsDisabled disabled(cdsBody1);
    TBookmark start = cdsBody1->GetBookmark();
    bool allowed = true;
    for (cdsBody1->First(); allowed && !cdsBody1->Eof(); cdsBody1->Next())
        allowed = CheckLineRights("F11", nested, "200574", "200575");
    if (cdsBody1->BookmarkValid(start))
        cdsBody1->GotoBookmark(start);
    return allowed;
}

// ---- reconcile errors ----------------------------------------------------------------------

void TdmDouble::cdsBody1ReconcileError(TCustomClientDataSet*, EReconcileError& error, TUpdateKind,
                                       TReconcileAction&) {
    // Shows the server's message and logs its context and previous error code. The reconcile
    // action is left as the dataset set it.
    ScreenMessage(ToScreen(error.Message()),
                  ToScreen(GetLangMessage(dtClient, "TdmDouble", "sSaveError", "保存错误")),
                  MB_OK | MB_ICONERROR);
    WriteAlertLog("保存失败", "Context :" + error.Context(), "D");
    WriteAlertLog("保存失败", "PreviousError :" + IntToStr(error.PreviousError()), "D");
}

// ---- spreadsheet export --------------------------------------------------------------------

std::vector<TField*> TdmDouble::HeaderKeyFieldsOf(TDataSet* header) const {
    // The fields come in the header's field order, not in the order of KeyFields.
    std::vector<std::string> keys = SplitTrimmed(KeyFields, ',');
    std::vector<TField*> fields;
    for (TField* field : header->Fields())
        if (std::any_of(keys.begin(), keys.end(), [field](const std::string& key) {
                return SameText(key, field->FieldName());
            }))
            fields.push_back(field);
    return fields;
}

int TdmDouble::CountExportLines(TDataSet* header, TDataSet* detail) {
    // Sums the line count the detail reports at each header record: headers with 10, 20 and 5
    // lines give 35. Above MaxDetailExportLines the user is warned and the limit is returned.
    long long total = 0;
    for (header->First(); !header->Eof(); header->Next())
        total += detail->RecordCount();
    if (total <= MaxDetailExportLines)
        return static_cast<int>(total);
    ExportWarning(ToScreen(DetailLimitWarning(total)));
    return MaxDetailExportLines;
}

bool TdmDouble::ExportDetailToExcel(TDataSet* header, TDataSet* detail, bool withFormats,
                                    TComponent* screen) {
    // Nothing to export counts as success. Row 1 holds the titles, header keys first and then
    // visible line fields, and the lines start at row 2 with 1-based columns. Each line repeats
    // its header's keys, and writing stops at the counted limit. The inner block ends the export
    // scope and the disabled controls before the workbook is saved.
    if (!HasExportRecords(header) || !detail || !detail->Active())
        return true;
    if (!StartExcelWorkbook(false))
        return false;
    {
        TExportScope scope(header, screen, ExportText("sConvertStat", "查询结果转 Excel 文件进度"));
        TControlsDisabled lines(detail);
        FetchAll(header);
        int lineCount = CountExportLines(header, detail);
        scope.SetTotal(lineCount);
        std::vector<TField*> keys = HeaderKeyFieldsOf(header);
        std::vector<TField*> fields = VisibleFields(detail);
        const TFont* font = withFormats ? ExportFont(screen) : nullptr;
        int col = 1;
        for (TField* field : keys)
            OLEExcel1->WriteText(1, col++, nullptr, true, field->DisplayLabel());
        for (TField* field : fields)
            OLEExcel1->WriteText(1, col++, nullptr, true, field->DisplayLabel());
        int written = 0;
        for (header->First(); !header->Eof() && written < lineCount; header->Next())
            for (detail->First(); !detail->Eof() && written < lineCount; detail->Next()) {
                int row = 2 + written++;
                col = 1;
                for (TField* field : keys)
                    WriteExcelField(row, col++, field, header, screen, withFormats, font);
                for (TField* field : fields)
                    WriteExcelField(row, col++, field, detail, screen, withFormats, font);
                scope.Step();
            }
    }
    return SaveExcelWorkbook(false);
}

bool TdmDouble::ExportDetailToXLSFile(TDataSet* header, TDataSet* detail, TComponent* screen) {
    // Rows and columns are 0-based here: titles in row 0 and lines from row 1, so the loop writes
    // at most lineCount lines. Header keys go in as display text. Any failure while writing warns
    // with the path and returns false. On success the user may open the file.
    if (!HasExportRecords(header) || !detail || !detail->Active())
        return true;
    const std::string path = NewExportPath();
    std::unique_ptr<TXLSExport> file =
        OpenExportFile(ExportFolderPath(), path, Broker ? Broker->ProgramID : "",
                       [this](const std::string& reason) { ExportWarning(ToScreen(reason)); });
    if (!file)
        return false;
    TXLSExport& writer = *file;
    try {
        TExportScope scope(header, screen, "查询结果转 Excel 文件进度");
        TControlsDisabled lines(detail);
        FetchAll(header);
        int lineCount = CountExportLines(header, detail);
        scope.SetTotal(lineCount);
        std::vector<TField*> keys = HeaderKeyFieldsOf(header);
        std::vector<TField*> fields = VisibleFields(detail);
        int row = 0;
        int col = 0;
        for (TField* field : keys)
            WriteXLSCell(writer, XLSTextCell, false, col++, row, field->DisplayLabel());
        for (TField* field : fields)
            WriteXLSCell(writer, XLSTextCell, false, col++, row, field->DisplayLabel());
        for (header->First(); !header->Eof() && row < lineCount; header->Next())
            for (detail->First(); !detail->Eof() && row < lineCount; detail->Next()) {
                ++row;
                col = 0;
                for (TField* field : keys)
                    WriteXLSCell(writer, XLSTextCell, false, col++, row, field->DisplayText());
                for (TField* field : fields)
                    WriteFileField(writer, row, col++, field, detail, screen);
                scope.Step();
            }
        writer.Finish();
    } catch (const std::exception&) {
        ExportWarning(ToScreen("保存为---->  " + path + " 失败!"));
        return false;
    }
    if (AskOpenExport(path, true))
        ShellExecute(0, "OPEN", path, "", "", SW_SHOWNORMAL);
    return true;
}
