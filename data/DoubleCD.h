#pragma once
// TdmDouble, the data module of a document program with a header and detail lines. The
// lines are a dataset nested in the header record (the provider delivers them as a dataset
// field of the header), so header and lines load, edit and save as one packet. It adds the
// detail dataset and its events, the keys and sequence numbers of new lines, the header key
// copied into the lines before a new document is saved, values carried from the previous
// line, detail sorting, the record counts of the screen's status bar, the detail data rights
// and the report of lines the server refused.
#include "data/SingleCD.h"

#include <functional>
#include <string>
#include <vector>

class TClientDataSet;
class TDataSource;
class TField;

/// The placeholder of a detail key field while the header's number is not known yet.
inline constexpr const char* NewDetailKeyPlaceholder = "~~~~~~~~~~~~~~~~~~~~";

/// The next sequence number of the field over every record of the dataset: the largest
/// value read as a whole number (texts that are none count 0) plus one, left-padded with "0"
/// to the field's size. Empty when the dataset has no such field.
void NextSequenceNo(TDataSet* dataSet, const std::string& fieldName, std::string& number);
/// Makes `target` a cloned cursor of `source`; false when that fails.
bool CloneCursorSafe(TClientDataSet* source, TClientDataSet* target);

class TdmDouble : public TdmSingle {
    DECLARE_CLASS(TdmDouble, TdmSingle)
    explicit TdmDouble(TComponent* owner);

    // ---- designed components ----

    /// The detail lines, bound to the header's dataset field.
    TClientDataSet* cdsBody1 = nullptr;
    TDataSource* dsBody1 = nullptr;
    /// The colour rule values of the lines.
    TClientDataSet* cdsBodyColor = nullptr;
    TDataSource* dsBodyColor = nullptr;

    // ---- state ----

    /// Comma-separated detail key fields ("D11_KEY"): the header's keys first, the sequence
    /// number last.
    std::string DetailKeyFields;
    /// The last detail key is numbered by the module.
    bool DetailAutoNumber = false;
    /// The last detail key while DetailAutoNumber is on.
    std::string SequenceField;
    /// "header->detail" pairs, comma-separated, copied into a new line.
    std::string HeaderDetailMap;
    /// A cursor of its own on the lines, so they can be walked without moving the grid.
    TClientDataSet* DetailClone = nullptr;
    TField* DetailSortField = nullptr;
    /// A line posted or deleted puts a browsing header into edit.
    bool MarkHeaderOnDetailChange = true;
    /// "IndexName=..." or "IndexFieldNames=..." of the lines as designed, or empty.
    std::string DetailDesignIndex;
    /// The detail index field names the screen recorded when it ordered the lines.
    std::string DetailDesignIndexFields;

    // ---- the screen's part ----

    /// The screen's record check of a line; false keeps the line in edit.
    std::function<bool()> CheckDetailRecord;
    /// The comma-separated detail fields a new line takes from the line before it.
    std::function<std::string()> DetailCarryOverFields;
    /// Whether the screen lets the user sort the lines by clicking a column title.
    std::function<bool()> AllowDetailTitleSort;
    /// The screen's reaction to a posted header and to changed lines.
    std::function<void()> AfterHeaderPost;
    std::function<void()> DetailChanged;
    /// Moves the detail grid's active column to the first one after the fixed columns.
    std::function<void()> FocusFirstDetailColumn;
    /// What the status bar shows: whether the browse page and the detail area are showing,
    /// and the panels 2 and 3 texts to show.
    std::function<bool()> BrowsePageShowing;
    std::function<bool()> DetailAreaVisible;
    std::function<void(const std::string& caption, const std::string& count)> ShowRecordCount;

    // ---- virtual slots ----

    /// Defaults of a new line: keys, sequence number, mapped and carried values, combo
    /// defaults and user-defined fields.
    virtual void InitDetailRecord();
    /// Puts a browsing header into edit, so the document counts as changed.
    virtual void MarkHeaderModified();
    /// Orders the lines as designed again.
    virtual bool ResetDetailOrder();
    /// Hooks of a line's post: the post aborts when DetailPostRejected answers true.
    virtual void BeforeDetailPost() {}
    virtual bool DetailPostRejected() { return false; }
    virtual void GetNextSequenceNo(TDataSet* dataSet, const std::string& fieldName,
                                   std::string& number);

    bool OpenDataSets() override;
    void ShowAuditFields(bool visible) override;
    bool CheckDataRights() override;
    /// NumberingField and the detail key at its place in the key list.
    std::string GetNumberingFields() const override;
    /// Gives every line the header's key values before a new document is saved; a line that
    /// cannot take them is left as it was and the walk moves on.
    void SyncDetailKeys() override;

    // ---- used by the screens ----

    void SetDetailKeyFields(const std::string& text);
    void SetDetailAutoNumber(bool enabled);
    void CopyHeaderKeys();
    void MarkNewDetailKeys();
    void CopyMappedHeaderFields();
    void CarryOverDetailFields();
    bool CloneDetail();
    void SortDetailByField(const std::string& fieldName);
    /// Binds the line colours to the header colour record's nested lines and opens them;
    /// nothing when the program colours no lines.
    void OpenDetailColors();

    /// Header-and-lines spreadsheet exports: a row per line of every header, the header's key
    /// fields first, then the visible line fields; at most MaxDetailExportLines lines, with a
    /// warning when there are more. Through the spreadsheet application (typed cells, formatted
    /// with formats) or the file writer (numbers and texts). A closed or empty header exports
    /// nothing; each answers true unless the export failed.
    bool ExportDetailToExcel(TDataSet* header, TDataSet* detail, bool withFormats,
                             TComponent* screen);
    bool ExportDetailToXLSFile(TDataSet* header, TDataSet* detail, TComponent* screen);

    // ---- published handlers ----

    void cdsBody1AfterOpen(TDataSet* dataSet);
    void cdsBody1NewRecord(TDataSet* dataSet);
    void cdsBody1AfterEdit(TDataSet* dataSet);
    void cdsBody1BeforePost(TDataSet* dataSet);
    void cdsBody1AfterPost(TDataSet* dataSet);
    void cdsBody1AfterDelete(TDataSet* dataSet);
    void cdsBody1AfterScroll(TDataSet* dataSet);
    void cdsBody1ReconcileError(TCustomClientDataSet* dataSet, EReconcileError& error,
                                TUpdateKind updateKind, TReconcileAction& action);
    void cdsMainAfterPost(TDataSet* dataSet);
    void dsBody1DataChange(TObject* sender, TField* field);

protected:
    void DoCreate() override;

private:
    TDataSetNotifyEvent headerAfterScroll_;
    TDataSetNotifyEvent headerAfterOpen_;

    void HeaderAfterScroll(TDataSet* dataSet);
    void HeaderAfterOpen(TDataSet* dataSet);
    /// Binds the lines to the header's dataset field and opens them.
    void OpenDetail();
    bool HeaderIsChanging() const;
    void ShowHeaderCount();
    void ShowDetailCount();
    /// The header fields the exports repeat on every line: those of the key list.
    std::vector<TField*> HeaderKeyFieldsOf(TDataSet* header) const;
    /// The lines of every header record, warning when they exceed the export's limit; the
    /// number of lines to write.
    int CountExportLines(TDataSet* header, TDataSet* detail);
    bool CheckLineRights(const std::string& prefix, TDataSet* dataSet, const char* allCode,
                         const char* keysCode);
};
