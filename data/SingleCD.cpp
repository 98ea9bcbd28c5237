/*
 * Works the single-header document screen's data on top of TdmBase: the constructor hooks
 * cdsMain's open, scroll and reconcile events and creates the spreadsheet automation object. New
 * records are prepared from kept values, default values and the screen's callbacks. The header key
 * serves as an SQL condition, as remembered values and as the lookup key for row colours. Grid
 * sorting, the multi-selection marker column, data rights over nested datasets and saving all work
 * on cdsMain. Spreadsheet export writes a dataset's visible fields either through automation or
 * straight into a file. Each screen callback is optional and is tested before it is called.
 */
#include "data/SingleCD.h"

#include "broker/Brokers.h"
#include "export/DataSetExport.h"
#include "export/OleExcel.h"
#include "export/XLSExport.h"
#include "localisation/CodeConverter.h"
#include "localisation/LanguageController.h"
#include "platform/controls/AppDriver.h"
#include "platform/controls/Forms.h"
#include "platform/datasets/DB.h"
#include "platform/datasets/DBClient.h"
#include "platform/datasets/Fields.h"
#include "platform/graphics/Graphics.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FileUtils.h"
#include "platform/rtl/SysUtils.h"
#include "runtime/AlertLog.h"
#include "runtime/MarvestINI.h"
#include "runtime/PropHelpers.h"

#include <utility>

// Publishes the three cdsMain handlers under their own names in the class registry, so a form file
// can bind them by name.
const TClassInfo& TdmSingle::StaticClass() {
    return DescribeClass<TdmSingle>([](TClassBuilder<TdmSingle>& c) {
        c.Method("cdsMainBeforeOpen", &TdmSingle::cdsMainBeforeOpen);
        c.Method("cdsMainAfterScroll", &TdmSingle::cdsMainAfterScroll);
        c.Method("cdsMainReconcileError", &TdmSingle::cdsMainReconcileError);
    });
}
REGISTER_CLASS(TdmSingle)

namespace {

/// Kept values end in one space, so an entry with an empty value stays in the list.
constexpr const char* KeptBlank = " ";

// Gives the last trimmed name of a comma list, so "DOC_TYPE, DOC_NO" gives "DOC_NO"; it gives the
// empty text when the split yields no names.
std::string LastName(const std::string& list) {
    std::vector<std::string> names = SplitTrimmed(list, ',');
    return names.empty() ? std::string() : names.back();
}

/// Swaps the data source's change events out for the scope.
class TDetachedSource {
public:
    // The source's two handlers are swapped into the members, which start empty, so the source
    // fires no change events until the destructor puts them back; a null source leaves everything
    // alone.
    explicit TDetachedSource(TDataSource* source) : source_(source) {
        if (!source_)
            return;
        std::swap(dataChange_, source_->OnDataChange);
        std::swap(stateChange_, source_->OnStateChange);
    }
    ~TDetachedSource() {
        if (!source_)
            return;
        source_->OnDataChange = dataChange_;
        source_->OnStateChange = stateChange_;
    }
    TDetachedSource(const TDetachedSource&) = delete;
    TDetachedSource& operator=(const TDetachedSource&) = delete;

private:
    TDataSource* source_;
    TDataChangeEvent dataChange_;
    TNotifyEvent stateChange_;
};

/// Item `index` of row `row` of the default values.
Variant DefaultValueAt(const Variant& values, int row, int index) {
    // Takes either a two-dimensional array (dimension 1 is the row, dimension 2 the item) or an
    // array of row arrays; offsets from the lower bounds make any array base work.
    const VariantArray& rows = values.Array();
    if (rows.DimCount() == 2)
        return rows.At(rows.LowBound(1) + row, rows.LowBound(2) + index);
    const Variant& items = rows.At(rows.LowBound() + row);
    return items.Array().At(items.Array().LowBound() + index);
}

// Counts the name/value pairs: the width of dimension 2 for a 2-D array, or the shorter of the
// first two row arrays, so three names with two values give 2. A non-array, or fewer than two row
// arrays, gives 0.
int DefaultValueCount(const Variant& values) {
    if (!VarIsArray(values))
        return 0;
    const VariantArray& rows = values.Array();
    if (rows.DimCount() == 2)
        return rows.HighBound(2) - rows.LowBound(2) + 1;
    if (rows.Count() < 2 || !VarIsArray(rows.At(rows.LowBound())) ||
        !VarIsArray(rows.At(rows.LowBound() + 1)))
        return 0;
    return std::min(rows.At(rows.LowBound()).Array().Count(),
                    rows.At(rows.LowBound() + 1).Array().Count());
}

// These are the types GetKeyCondition quotes; every other type is written bare.
bool IsStringField(const TField* field) {
    TFieldType type = field->DataType();
    return type == ftString || type == ftFixedChar || type == ftWideString || type == ftMemo;
}

/// An order counts as ascending when set by field names, or by an index without the
/// descending option.
bool OrderIsAscending(const TClientDataSet* dataSet) {
    if (!dataSet->IndexFieldNames().empty() || dataSet->IndexName().empty())
        return true;
    // An index name that IndexDefs does not know also counts as ascending.
    const TIndexDef* index = dataSet->IndexDefs()->Find(dataSet->IndexName());
    return !index || !index->Options().Contains(ixDescending);
}

// Reuses the index named after the field, or creates one, making it descending on that field alone
// before selecting it. Rewriting a reused index's fields and options means it always ends up
// descending on this field.
void SortDescending(TClientDataSet* dataSet, const std::string& fieldName) {
    TIndexDef* index = dataSet->IndexDefs()->Find(fieldName);
    if (!index) {
        dataSet->AddIndex(fieldName, fieldName, TIndexOptions{ixDescending}, fieldName);
    } else {
        index->SetFields(fieldName);
        index->SetDescFields(fieldName);
        index->SetOptions(TIndexOptions{ixDescending});
    }
    dataSet->SetIndexName(fieldName);
}

} // namespace

// A null or calculated field is never sortable, nor are nested, blob, memo, graphic, byte and
// unknown types; every other type sorts.
bool IsSortableField(const TField* field) {
    if (!field || field->IsCalculated())
        return false;
    switch (field->DataType()) {
    case ftDataSet:
    case ftBlob:
    case ftMemo:
    case ftGraphic:
    case ftBytes:
    case ftVarBytes:
    case ftUnknown:
        return false;
    default:
        return true;
    }
}

TdmSingle::TdmSingle(TComponent* owner) : TdmBase(owner) {
    // Keeps the AfterScroll the base assigned, so cdsMainAfterScroll can chain to it after
    // colouring the row.
    inheritedAfterScroll_ = cdsMain->AfterScroll;
    cdsMain->AfterScroll = TDataSetNotifyEvent(this, &TdmSingle::cdsMainAfterScroll);
    cdsMain->BeforeOpen = TDataSetNotifyEvent(this, &TdmSingle::cdsMainBeforeOpen);
    cdsMain->OnReconcileError = TReconcileErrorEvent(this, &TdmSingle::cdsMainReconcileError);
    OLEExcel1 = new TOLEExcel(this);
    OLEExcel1->SetName("OLEExcel1");
    OLEExcel1->SetAutoCloseExcel(true);
    OLEExcel1->SetExceptRaise(true);
    OLEExcel1->SetVisible(false);
    OLEExcel1->SetThousandSign(",");
    OLEExcel1->SetUICodePage("950");
    // One sheet row is taken by the label row, so a full sheet holds one record fewer than it has
    // rows.
    MaxExportRecords = XLSSheetRows - 1;
}

TdmSingle::~TdmSingle() = default;

// ---- the screen's part ---------------------------------------------------------------------

int TdmSingle::CurrentScreenState() const {
    // The screen's callback decides when one is set; otherwise cdsMain's state does, with insert
    // as adding, edit as modifying and anything else, an inactive dataset included, as browsing.
    if (ScreenState)
        return ScreenState();
    switch (cdsMain->State()) {
    case dsInsert:
        return ScreenAdding;
    case dsEdit:
        return ScreenModifying;
    default:
        return ScreenBrowsing;
    }
}

std::string TdmSingle::ToScreen(const std::string& text) const {
    TCodeConverter* converter = Converter;
    // Uses the module's converter, else the first code converter among the owner's components;
    // with neither, the text passes unchanged.
    for (int i = 0; !converter && Owner() && i < Owner()->ComponentCount(); ++i)
        converter = dynamic_cast<TCodeConverter*>(Owner()->Components(i));
    return converter ? VarToStr(converter->ToScreen(text)) : text;
}

int TdmSingle::ScreenMessage(const std::string& text, const std::string& caption,
                             unsigned flags) const {
    // Returns the button the user chose, from the screen's message box when one is given,
    // otherwise from the application's.
    if (ScreenMessageBox)
        return ScreenMessageBox(text, caption, flags);
    return Application->MessageBox(text, caption, flags);
}

// ---- numbering -----------------------------------------------------------------------------

void TdmSingle::SetAutoNumber(bool enabled) {
    // Setting the same value changes nothing; any change forgets the numbering field. Turning
    // numbering on names the last key field, which is made not required so a new record can be
    // posted while its number is still empty.
    if (enabled == AutoNumber)
        return;
    AutoNumber = enabled;
    NumberingField.clear();
    if (!enabled || KeyFields.empty())
        return;
    NumberingField = LastName(KeyFields);
    if (TField* field = cdsMain->FindField(NumberingField))
        field->SetRequired(false);
}

void TdmSingle::SetKeyFields(const std::string& text) {
    inherited::SetKeyFields(text);
    // KeyFieldCount limits how many key values RememberKeyValues takes.
    KeyFieldCount = static_cast<int>(SplitTrimmed(text, ',').size());
    // Names a numbering field only when numbering is on and none is named yet, so a name already
    // chosen stays.
    if (!AutoNumber || !NumberingField.empty() || text.empty())
        return;
    NumberingField = LastName(text);
    if (TField* field = cdsMain->FindField(NumberingField))
        field->SetRequired(false);
}

// ---- new records, kept and default values --------------------------------------------------

void TdmSingle::InitNewRecord() {
    inherited::InitNewRecord();
    // Numbered by hand until the document type says otherwise; the numbering field the
    // screen named stays named.
    AutoNumber = false;
    // Kept values go in first and defaults after them, so a field in both lists ends with its
    // default; combo defaults and the UDF fill come last.
    RestoreKeptFields();
    ApplyDefaultValues();
    if (ApplyComboDefaults)
        ApplyComboDefaults(cdsMain);
    if (FillUDFFields)
        FillUDFFields(cdsMain, "Z01", "N");
}

void TdmSingle::ApplyDefaultValues() {
    // Row 0 of DefaultValues holds the field names and row 1 the values; a name with no field in
    // cdsMain is skipped.
    int count = DefaultValueCount(DefaultValues);
    for (int i = 0; i < count; ++i) {
        // A value the field refuses leaves it as it was; the others still apply.
        try {
            TField* field = cdsMain->FindField(VarToStr(DefaultValueAt(DefaultValues, 0, i)));
            if (field)
                field->SetValue(DefaultValueAt(DefaultValues, 1, i));
        } catch (const std::exception&) {
        }
    }
}

// Clears the list first, so only the latest set of names is kept; empty names from a trailing
// comma are dropped.
void TdmSingle::SetKeptFields(const std::string& list) {
    KeptValues.Clear();
    for (const std::string& name : SplitTrimmed(list, ','))
        if (!name.empty())
            KeptValues.Add(name + "=" + KeptBlank);
}

// Called after an added record is saved: each kept field's text replaces its value, and a null or
// unreadable field stores the empty text. A DEPT field showing "A01" becomes the entry "DEPT=A01
// ". Names with no field in cdsMain keep their old value.
void TdmSingle::KeepFieldValues() {
    for (int i = 0; i < KeptValues.Count(); ++i) {
        std::string name = KeptValues.Names(i);
        TField* field = cdsMain->FindField(name);
        if (!field)
            continue;
        std::string text;
        try {
            text = field->IsNull() ? std::string() : field->Text();
        } catch (const std::exception&) {
            text.clear();
        }
        KeptValues.SetStrings(i, name + "=" + text + KeptBlank);
    }
}

void TdmSingle::RestoreKeptFields() {
    for (int i = 0; i < KeptValues.Count(); ++i) {
        TField* field = cdsMain->FindField(KeptValues.Names(i));
        if (!field)
            continue;
        // A kept value the field no longer takes (a closed month, say) is left out.
        try {
            // Trim drops the KeptBlank ending, and going through SetText runs the field's input
            // handler as typing would.
            field->SetText(Trim(KeptValues.ValueFromIndex(i)));
        } catch (const std::exception&) {
        }
    }
}

// Keeps every name but blanks its value, so a following new record starts with empty kept fields.
void TdmSingle::ClearKeptValues() {
    for (int i = 0; i < KeptValues.Count(); ++i)
        KeptValues.SetStrings(i, KeptValues.Names(i) + "=" + KeptBlank);
}

// ---- the header key ------------------------------------------------------------------------

void TdmSingle::RememberKeyValues() {
    // Every slot is blanked first so nothing of an earlier record lingers. At most KeyFieldCount,
    // MaxKeyValues or the number of listed names is filled, whichever is least, in key order; a
    // key name with no field leaves its slot empty.
    KeyValues.fill(std::string());
    std::vector<std::string> names = SplitTrimmed(KeyFields, ',');
    for (int i = 0; i < KeyFieldCount && i < MaxKeyValues && i < static_cast<int>(names.size());
         ++i)
        if (TField* field = cdsMain->FindField(names[i]))
            KeyValues[i] = field->AsString();
}

// Only a browsing cdsMain gives a condition; in any other state, or when no key field exists, the
// result is false with an empty condition.
bool TdmSingle::GetKeyCondition(std::string& condition) const {
    condition.clear();
    if (cdsMain->State() != dsBrowse)
        return false;
    // While the screen adds a numbered document, the numbering field takes the number
    // NewDocumentNumber gives rather than the field's own value.
    bool numbered = ScreenIsAdding() && AutoNumber && NewDocumentNumber;
    for (const std::string& name : SplitTrimmed(KeyFields, ',')) {
        TField* field = cdsMain->FindField(name);
        if (!field)
            continue;
        std::string value;
        if (numbered && SameText(name, NumberingField))
            value = QuotedStr(NewDocumentNumber());
        else if (IsStringField(field))
            value = QuotedStr(field->AsString());
        else
            value = field->AsString();
        // With HeaderTable "H" and keys DOC_TYPE (string) and LINE (integer), the condition reads
        // "H.DOC_TYPE = 'A1' and H.LINE = 3".
        std::string column =
            HeaderTable.empty() ? field->FieldName() : HeaderTable + "." + field->FieldName();
        condition += (condition.empty() ? "" : " and ") + column + " = " + value;
    }
    return !condition.empty();
}

// ---- sorting -------------------------------------------------------------------------------

void TdmSingle::SortByField(const std::string& fieldName) {
    // Sorts only when the screen allows title sorting and cdsMain is open.
    if (!AllowTitleSort || !AllowTitleSort() || !cdsMain->Active())
        return;
    SortDataSet(cdsMain, dsMain, SortField, fieldName, DesignIndexFields, "Single-763:");
}

// An empty name undoes a user sort and restores the design-time index fields, doing nothing when
// no sort is set. A named field must be sortable and the screen must be browsing. A first click on
// AMT sorts it ascending by field names and a second click switches to the descending index. A
// third click, with that descending index selected, goes back to ascending by field names.
void TdmSingle::SortDataSet(TClientDataSet* dataSet, TDataSource* source, TField*& sortField,
                            const std::string& fieldName, const std::string& designIndexFields,
                            const std::string& tag) {
    try {
        int before = dataSet->RecordCount();
        if (fieldName.empty()) {
            if (!sortField)
                return;
            sortField = nullptr;
            dataSet->SetIndexName("");
            dataSet->SetIndexFieldNames(designIndexFields);
        } else {
            TField* field = dataSet->FindField(fieldName);
            if (!IsSortableField(field) || CurrentScreenState() != ScreenBrowsing)
                return;
            if (field == sortField && OrderIsAscending(dataSet))
                SortDescending(dataSet, field->FieldName());
            else
                dataSet->SetIndexFieldNames(field->FieldName());
            sortField = field;
        }
        // A change of order or record count leaves the grid on a stale position. The move forward
        // and back, or back and forward at the last record, redraws it while the source's change
        // events are held off.
        if (dataSet->RecordCount() != before) {
            // The grid shows the current record again after a move there and back.
            TDetachedSource detached(source);
            if (dataSet->MoveBy(1) != 0)
                dataSet->MoveBy(-1);
            else if (dataSet->MoveBy(-1) != 0)
                dataSet->MoveBy(1);
        }
    } catch (const std::exception& error) {
        // A failed sort is logged under the program ID with the caller's tag and goes no further,
        // so the grid stays usable.
        WriteAlertLog(Broker ? Broker->ProgramID : std::string(), tag + error.what(), "D");
    }
}

// ---- the multi-selection marker ------------------------------------------------------------

void TdmSingle::cdsMainBeforeOpen(TDataSet*) {
    // Design index fields are read only while no user sort is set, so resetting a sort returns to
    // the designed order rather than to the user's.
    if (!SortField)
        DesignIndexFields = cdsMain->IndexFieldNames();
    // The marker field is created once; later opens reuse it.
    if (MultiSelected)
        return;
    AddMultiSelectedField();
    if (BrowseGridChanged)
        BrowseGridChanged();
}

void TdmSingle::AddMultiSelectedField() {
    // A header without designed fields gets its fields from the provider at open; one field
    // of our own would stand in for all of them, so the marker needs designed fields.
    if (cdsMain->FieldCount() == 0)
        return;
    // An internal calculated one-character field at index 0, so it is the first, read-only column.
    // The module owns it, and its text comes from MultiSelectedGetText.
    auto* field = new TStringField(this);
    field->SetFieldName("MultiSelected");
    field->SetSize(1);
    field->SetFieldKind(fkInternalCalc);
    field->SetDataSet(cdsMain);
    field->SetIndex(0);
    field->SetReadOnly(true);
    field->SetVisible(ShowMultiSelect);
    // The label follows the screen's code page, and "936" is assumed when the broker's owner is no
    // broker screen.
    auto* screen = dynamic_cast<IBrokerScreen*>(Broker ? Broker->Owner() : nullptr);
    std::string codePage = screen ? screen->ScreenUICodePage() : "936";
    field->SetDisplayLabel(codePage == "950" || codePage == "936" ? "选定" : "Selected");
    field->OnGetText = TFieldGetTextEvent(this, &TdmSingle::MultiSelectedGetText);
    MultiSelected = field;
}

void TdmSingle::MultiSelectedGetText(TField*, std::string& text, bool) {
    // Shows "Y" only when the screen's callback reports the current record as selected; without a
    // callback every record shows "N".
    text = IsRecordSelected && IsRecordSelected() ? "Y" : "N";
}

void TdmSingle::SetMultiSelectVisible(bool visible) {
    ShowMultiSelect = visible;
    if (MultiSelected)
        MultiSelected->SetVisible(visible);
}

// ---- data rights ---------------------------------------------------------------------------

bool TdmSingle::CheckDataRights() {
    // The base check must pass first. With no broker, or no "H11_KEY" in the server data, there is
    // nothing more to check.
    if (!inherited::CheckDataRights())
        return false;
    if (!Broker || Broker->ServerData.Values("H11_KEY").empty())
        return true;
    for (TField* field : cdsMain->Fields()) {
        auto* nestedField = dynamic_cast<TDataSetField*>(field);
        if (!nestedField)
            continue;
        for (TDataSet* nested : nestedField->BoundDataSets()) {
            // Only the first client dataset bound to a nested field, other than cdsBody1, is
            // checked; the method returns as soon as that one is done.
            if (SameText(nested->Name(), "cdsBody1") || !dynamic_cast<TClientDataSet*>(nested))
                continue;
            std::string denied;
            if (CheckRecordRights(nested, "H11", denied))
                return true;
            // "ALL" gives message 200570. Otherwise 200571 lists the refused keys one per line, so
            // "A-1;B-2" shows as "A-1" and "B-2" on lines of their own.
            if (denied == "ALL")
                Broker->ShowMsg("E", "200570");
            else
                Broker->ShowMsg("E", "200571",
                                {"\r\n\r\n" + StringReplace(denied, ";", "\r\n", rfReplaceAll)});
            return false;
        }
    }
    return true;
}

// ---- saving --------------------------------------------------------------------------------

bool TdmSingle::ApplyDataSet(TClientDataSet* dataSet) {
    // Read before the save, so values are kept only after a record that was being added has been
    // saved.
    bool adding = ScreenIsAdding();
    bool saved = inherited::ApplyDataSet(dataSet);
    if (saved && adding)
        KeepFieldValues();
    // Row colours are refreshed only when colour management is on and the colour dataset is open;
    // the refresh callback learns whether a record was added.
    if (ColorManageOn && ColorManageOn() && cdsMainColor->Active()) {
        if (RefreshColorData)
            RefreshColorData(adding);
        ApplyRowColor();
    }
    return saved;
}

void TdmSingle::cdsMainReconcileError(TCustomClientDataSet*, EReconcileError& error, TUpdateKind,
                                      TReconcileAction&) {
    // Shows the server's message converted for the screen, then logs the context and the previous
    // error code. The reconcile action is left as the dataset set it.
    ScreenMessage(ToScreen(error.Message()), Broker ? Broker->ProgramID : "", MB_OK | MB_ICONERROR);
    std::string failed = GetLangMessage(dtClient, "TdmSingle", "sFailedSave", "保存失败");
    std::string source = Broker ? Broker->ProgramID : std::string();
    WriteAlertLog(source, "Single" + failed + "Context :" + error.Context(), "D");
    WriteAlertLog(source, "Single" + failed + "PreviousError :" + IntToStr(error.PreviousError()),
                  "D");
}

// ---- row colours ---------------------------------------------------------------------------

std::string TdmSingle::HeaderKeyText() const {
    // Joins the key values with ";", so keys "A1" and 3 give "A1;3"; key names with no field are
    // skipped.
    std::string key;
    for (const std::string& name : SplitTrimmed(KeyFields, ','))
        if (TField* field = cdsMain->FindField(name))
            key += (key.empty() ? "" : ";") + field->AsString();
    return key;
}

void TdmSingle::ApplyRowColor() {
    if (!ColorManageOn || !ColorManageOn())
        return;
    // Colours are a help to the eye: nothing about them may stop the user.
    try {
        // Fetches at most one more packet per call while the colour dataset holds fewer records
        // than cdsMain, so a row beyond what it has fetched may go uncoloured.
        if (cdsMainColor->Active() && cdsMainColor->RecordCount() < cdsMain->RecordCount())
            cdsMainColor->GetNextPacket();
        if (ResetColorComponents)
            ResetColorComponents();
        // FieldByName raises for a key name cdsMain lacks; the catch below swallows that like
        // every other colouring error.
        std::vector<std::string> names = SplitTrimmed(KeyFields, ',');
        std::vector<Variant> values;
        for (const std::string& name : names)
            values.push_back(cdsMain->FieldByName(name)->AsString());
        std::string keyFields;
        for (const std::string& name : names)
            keyFields += (keyFields.empty() ? "" : ";") + name;
        // Locate takes a single value for a one-field key and a variant array otherwise, matched
        // against the names joined by ";".
        bool found =
            cdsMainColor->Active() &&
            cdsMainColor->Locate(keyFields, values.size() == 1 ? values[0] : VarArrayOf(values));
        if (found && ApplyColors)
            ApplyColors(cdsMainColor);
    } catch (const std::exception&) {
    }
}

void TdmSingle::cdsMainAfterScroll(TDataSet* dataSet) {
    // Colours the row unless the screen suppresses it, then always hands on to the AfterScroll the
    // base had assigned.
    if (!SuppressRowColor || !SuppressRowColor())
        ApplyRowColor();
    inheritedAfterScroll_(dataSet);
}

// ---- spreadsheet export --------------------------------------------------------------------

std::string TdmSingle::ExportText(const std::string& name, const std::string& defaultText) const {
    return GetLangMessage(dtClient, "TdmSingle", name, defaultText);
}

void TdmSingle::ExportWarning(const std::string& text) const {
    ScreenMessage(text, Broker ? Broker->ProgramID : "", MB_OK | MB_ICONWARNING);
}

std::string TdmSingle::ExportFolderPath() const {
    // Uses the screen's client folder when it supplies one, otherwise the client path from the ini
    // file; ExportFolder then adds the user's part.
    std::string clientFolder = ClientFolder ? ClientFolder() : TMarvestIniC().ClientPath;
    return ExportFolder(clientFolder, Broker ? Broker->UserID : "");
}

std::string TdmSingle::NewExportPath() const {
    return ExportFolderPath() + PathDelim + ExportFileName(Broker ? Broker->ProgramID : "", Now());
}

const TFont* TdmSingle::ExportFont(TComponent* screen) const {
    // Uses the screen's font when the screen is a control. Otherwise a 9-point font is made on
    // first use and kept for the module's lifetime.
    if (auto* control = dynamic_cast<TControl*>(screen))
        return control->Font();
    if (!exportFont_) {
        exportFont_ = std::make_unique<TFont>();
        exportFont_->SetName("宋体");
        exportFont_->SetSize(9);
    }
    return exportFont_.get();
}

// With composed true, the fixed texts passed through ToScreen serve; with false, the language
// texts with the same default serve. The same pattern holds in the export helpers below.
bool TdmSingle::ForceExportFolder(const std::string& folder, bool composed) {
    if (DirectoryExists(folder) || ForceDirectories(folder))
        return true;
    ExportWarning(composed ? ToScreen("创建目录：" + folder + " 失败!")
                           : Format(ExportText("sCreateDirError", "创建目录%s失败!"), folder));
    return false;
}

bool TdmSingle::AskOpenExport(const std::string& path, bool composed) {
    std::string question =
        composed ? ToScreen("转出文档: \n" + path + "\n\n" + "是否打开文档?")
                 : Format(ExportText("sOpenDoc", "转出文档: \n%s\n\n是否打开文档?"), path);
    return ScreenMessage(question, Broker ? Broker->ProgramID : "", MB_YESNO | MB_ICONQUESTION) ==
           IDYES;
}

// With MaxExportRecords at N, N records fit and N+1 are refused with a message giving both counts.
bool TdmSingle::ExportRecordsFit(int records) {
    if (records <= MaxExportRecords)
        return true;
    ExportWarning(Format(
        ExportText("sTooManyRecords", "记录数超出%d条(共：%d条),一个工作表放不下，没有转出！"),
        MaxExportRecords, records));
    return false;
}

// The sheet is named after the program ID, or "Sheet1" without one. Any failure warns the user and
// disconnects, ignoring an error from the disconnect itself.
bool TdmSingle::StartExcelWorkbook(bool composed) {
    try {
        // A fresh application each time: one still running from an earlier export was shown
        // to the user, and showing the next workbook must not show that one again.
        OLEExcel1->SetConnected(false);
        OLEExcel1->SetConnected(true);
        OLEExcel1->SetVisible(false);
        OLEExcel1->NewWorkbook();
        OLEExcel1->SetSheetName(Broker && !Broker->ProgramID.empty() ? Broker->ProgramID
                                                                     : "Sheet1");
        return true;
    } catch (const std::exception&) {
        ExportWarning(composed ? ToScreen("创建新的 EXCEL 文件")
                               : ExportText("sFailedCreateExcell", "创建新的 EXCEL 文件"));
        try {
            OLEExcel1->SetConnected(false);
        } catch (const std::exception&) {
        }
        return false;
    }
}

// The folder is made first, then the workbook is saved under a fresh path. Declining to open it
// still returns true when the save succeeded, but the application is disconnected either way
// unless it is shown.
bool TdmSingle::SaveExcelWorkbook(bool composed) {
    std::string folder = ExportFolderPath();
    std::string path = NewExportPath();
    bool saved = ForceExportFolder(folder, composed);
    if (saved) {
        try {
            OLEExcel1->SaveAs(path);
        } catch (const std::exception&) {
            saved = false;
            ExportWarning(composed
                              ? ToScreen("保存为---->  " + path + " 失败!")
                              : Format(ExportText("sSaveAsError", "保存为----> %s 失败!"), path));
        }
    }
    if (saved && AskOpenExport(path, composed)) {
        OLEExcel1->SetVisible(true);
        return true;
    }
    // Not shown: the application goes, and with it an unsaved workbook.
    try {
        OLEExcel1->SetConnected(false);
    } catch (const std::exception&) {
    }
    return saved;
}

// Starts from the field's display text, which GetExportText may replace by a combo item's code.
std::string TdmSingle::FieldExportText(TField* field, TDataSet* dataSet, TComponent* screen) {
    std::string text;
    GetExportText(dataSet, screen, text, field->DisplayText(), field->FieldName());
    return text;
}

namespace {

bool IsWholeNumberField(const TField* field) {
    TFieldType type = field->DataType();
    return type == ftSmallint || type == ftInteger;
}

bool IsFractionField(const TField* field) {
    TFieldType type = field->DataType();
    return type == ftFloat || type == ftCurrency || type == ftBCD;
}

std::string YesNo(const TField* field) {
    return field->AsBoolean() ? "Y" : "N";
}

} // namespace

// Strings go as text, integers with no decimals, and booleans as "Y" or "N". Fractions with the
// percentage edit mask go as their display text ("12.50%"); otherwise they go as numbers with the
// digits of their number type (default 7) when formatted, or as plain text. Fixed-length strings
// go as display text; other types, dates included, leave the cell empty.
void TdmSingle::WriteExcelField(int row, int col, TField* field, TDataSet* dataSet,
                                TComponent* screen, bool withFormats, const TFont* font) {
    TOLEExcel& excel = *OLEExcel1;
    try {
        TFieldType type = field->DataType();
        if (type == ftString || type == ftWideString) {
            excel.WriteText(row, col, font, true, FieldExportText(field, dataSet, screen));
        } else if (IsWholeNumberField(field)) {
            excel.SetDecimals(0);
            if (!field->IsNull())
                excel.WriteInteger(row, col, withFormats, field->AsInteger());
        } else if (type == ftBoolean) {
            if (!field->IsNull())
                excel.WriteText(row, col, font, true, YesNo(field));
        } else if (IsFractionField(field)) {
            if (field->EditMask() == PercentFieldEditMask())
                excel.WriteText(row, col, font, true, field->DisplayText());
            else if (field->IsNull())
                return;
            else if (withFormats) {
                excel.SetDecimals(GetFieldNumberDigits(field->FieldName(), 7));
                excel.WriteFloat(row, col, font, true, field->AsFloat());
            } else
                excel.WriteText(row, col, nullptr, false, field->AsString());
        } else if (type == ftFixedChar) {
            excel.WriteText(row, col, font, true, field->DisplayText());
        }
    } catch (const std::exception&) {
        try {
            excel.WriteError(row, col);
        } catch (const std::exception&) {
        }
    }
}

// Every field goes as text without font or format: strings through the combo lookup, booleans as
// "Y", "N" or empty, the rest as display text.
void TdmSingle::WriteExcelText(int row, int col, TField* field, TDataSet* dataSet,
                               TComponent* screen) {
    try {
        TFieldType type = field->DataType();
        std::string text = type == ftString || type == ftWideString
                               ? FieldExportText(field, dataSet, screen)
                           : type == ftBoolean ? (field->IsNull() ? "" : YesNo(field))
                                               : field->DisplayText();
        OLEExcel1->WriteText(row, col, nullptr, false, text);
    } catch (const std::exception&) {
        try {
            OLEExcel1->WriteError(row, col);
        } catch (const std::exception&) {
        }
    }
}

// Rows and columns count from 0 here. Only integer and float fields become number cells; currency,
// BCD and others are written as text.
void TdmSingle::WriteFileField(TXLSExport& writer, int row, int col, TField* field,
                               TDataSet* dataSet, TComponent* screen) {
    if (IsWholeNumberField(field) || field->DataType() == ftFloat) {
        // An empty number stays an empty cell rather than a made-up 0.
        if (field->IsNull())
            WriteXLSCell(writer, XLSTextCell, false, col, row, "");
        else
            WriteXLSCell(writer, XLSNumberCell, false, col, row, field->AsFloat());
    } else if (field->DataType() == ftBoolean) {
        WriteXLSCell(writer, XLSTextCell, false, col, row, field->IsNull() ? "" : YesNo(field));
    } else {
        WriteXLSCell(writer, XLSTextCell, false, col, row, FieldExportText(field, dataSet, screen));
    }
}

bool TdmSingle::ExportToExcel(TDataSet* dataSet, TComponent* screen, bool withFormats) {
    // Having no records counts as success and nothing is started.
    if (!HasExportRecords(dataSet))
        return true;
    if (!StartExcelWorkbook(false))
        return false;
    {
        // The scope lives while the records are fetched and written and ends before the workbook
        // is saved.
        TExportScope scope(dataSet, screen,
                           ExportText("sConvertStat", "查询结果转 Excel 文件进度"));
        FetchAll(dataSet);
        // Every packet is fetched first so the count is the whole result; too many records
        // disconnect the workbook and nothing is saved.
        if (!ExportRecordsFit(dataSet->RecordCount())) {
            OLEExcel1->SetConnected(false);
            return false;
        }
        scope.SetTotal(dataSet->RecordCount());
        std::vector<TField*> fields = VisibleFields(dataSet);
        const TFont* font = withFormats ? ExportFont(screen) : nullptr;
        for (std::size_t i = 0; i < fields.size(); ++i)
            OLEExcel1->WriteText(1, static_cast<int>(i) + 1, nullptr, true,
                                 fields[i]->DisplayLabel());
        // Row 1 holds the display labels, so records start at row 2 and columns at 1.
        int row = 2;
        for (dataSet->First(); !dataSet->Eof(); dataSet->Next(), ++row) {
            for (std::size_t i = 0; i < fields.size(); ++i)
                WriteExcelField(row, static_cast<int>(i) + 1, fields[i], dataSet, screen,
                                withFormats, font);
            scope.Step();
        }
    }
    return SaveExcelWorkbook(false);
}

bool TdmSingle::ExportToExcelText(TDataSet* dataSet, TComponent* screen) {
    if (!HasExportRecords(dataSet))
        return true;
    if (!StartExcelWorkbook(true))
        return false;
    {
        TExportScope scope(dataSet, screen, "查询结果转 Excel 文件进度");
        FetchAll(dataSet);
        if (!ExportRecordsFit(dataSet->RecordCount())) {
            OLEExcel1->SetConnected(false);
            return false;
        }
        scope.SetTotal(dataSet->RecordCount());
        std::vector<TField*> fields = VisibleFields(dataSet);
        for (std::size_t i = 0; i < fields.size(); ++i)
            OLEExcel1->WriteText(1, static_cast<int>(i) + 1, nullptr, true,
                                 fields[i]->DisplayLabel());
        int row = 2;
        for (dataSet->First(); !dataSet->Eof(); dataSet->Next(), ++row) {
            for (std::size_t i = 0; i < fields.size(); ++i)
                WriteExcelText(row, static_cast<int>(i) + 1, fields[i], dataSet, screen);
            scope.Step();
        }
    }
    return SaveExcelWorkbook(true);
}

// The file writer is opened before fetching; OpenExportFile reports its own failures through
// ExportWarning, and a null writer returns false.
bool TdmSingle::ExportToXLSFile(TDataSet* dataSet, TComponent* screen, bool) {
    if (!HasExportRecords(dataSet))
        return true;
    const std::string path = NewExportPath();
    std::unique_ptr<TXLSExport> file =
        OpenExportFile(ExportFolderPath(), path, Broker ? Broker->ProgramID : "",
                       [this](const std::string& reason) { ExportWarning(ToScreen(reason)); });
    if (!file)
        return false;
    TXLSExport& writer = *file;
    try {
        TExportScope scope(dataSet, screen, "查询结果转 Excel 文件进度");
        FetchAll(dataSet);
        if (!ExportRecordsFit(dataSet->RecordCount()))
            return false;
        scope.SetTotal(dataSet->RecordCount());
        std::vector<TField*> fields = VisibleFields(dataSet);
        // Row 0 holds the labels, and each record moves the row on before writing.
        int row = 0;
        for (std::size_t i = 0; i < fields.size(); ++i)
            WriteXLSCell(writer, XLSTextCell, false, static_cast<int>(i), row,
                         fields[i]->DisplayLabel());
        for (dataSet->First(); !dataSet->Eof(); dataSet->Next()) {
            ++row;
            for (std::size_t i = 0; i < fields.size(); ++i)
                WriteFileField(writer, row, static_cast<int>(i), fields[i], dataSet, screen);
            scope.Step();
        }
    } catch (const std::exception& error) {
        ExportWarning(ToScreen("保存为---->  " + path + " 失败!"));
        return false;
    }
    try {
        writer.Finish();
    } catch (const std::exception&) {
        ExportWarning(ToScreen("保存为---->  " + path + " 失败!"));
        return false;
    }
    // Opens the finished file with its associated program when the user agrees; the result is true
    // either way.
    if (AskOpenExport(path, true))
        ShellExecute(0, "OPEN", path, "", "", SW_SHOWNORMAL);
    return true;
}

// Client datasets fetch packets until one comes back empty, so RecordCount then counts the whole
// result; any dataset ends on its first record.
void TdmSingle::FetchAll(TDataSet* dataSet) {
    if (auto* clientDataSet = dynamic_cast<TClientDataSet*>(dataSet))
        while (clientDataSet->GetNextPacket() > 0) {
        }
    dataSet->First();
}

// Because the name is matched anywhere in the list, "AMT" also matches a list naming only
// "TAX_AMT"; the first number type that matches wins. An empty name always gets the default.
int TdmSingle::GetFieldNumberDigits(const std::string& name, int defaultDigits) {
    // A number type lists its fields as one text; a name is looked for anywhere in it.
    for (int n = 0; n < NumberTypeCount; ++n)
        if (!name.empty() && GetNumberTypeFields(n).find(name) != std::string::npos)
            return GetNumberTypeDigits(n);
    return defaultDigits;
}

void TdmSingle::ApplyLocalCurrencyFormats() {
    // Takes the local currency from SYS003 and gives each currency digit type's field list that
    // currency's digits; a type with an empty list is skipped.
    std::string localCurrency = Broker ? Broker->GetSysParam("SYS003") : "";
    for (TCurrencyDigitType type : CurrencyDigitTypes) {
        std::string fieldList = GetCurrencyFieldList("SYS003", type);
        if (!fieldList.empty())
            ApplyNumberFormat(fieldList, GetCurrencyDigits(localCurrency, type), true);
    }
}

void TdmSingle::GetExportText(TDataSet*, TComponent*, std::string& text,
                              const std::string& displayText, const std::string& fieldName) {
    // Without combo items or with empty display text, the display text is exported as is.
    text = displayText;
    if (!ComboItems || displayText.empty())
        return;
    // The first item containing the display text supplies the part before its tab, so with the
    // item "1\tOpen" a display text "Open" exports "1"; an item without a tab is exported whole.
    for (const std::string& item : ComboItems(fieldName))
        if (item.find(displayText) != std::string::npos) {
            text = item.substr(0, item.find('\t'));
            return;
        }
}
