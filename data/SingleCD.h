#pragma once
// TdmSingle, the data module of a document program whose documents are one header record
// each; the master-detail module and every concrete program build on it. On top of TdmBase it
// keeps the automatic numbering of the last key field, the header fields whose values carry
// over from one new document to the next, default values handed in by the screen, the
// header key as an SQL condition, sorting by a clicked column, the "selected" marker column
// of the browse grid, the header's data rights, the save step that refreshes kept values and
// row colours, and the report of rows the server refused.
//
// What only the screen knows (its state, its grids, its colour components, its message box,
// the next document number) it answers through the hooks below; a module without a screen
// leaves them unset and gets the plain behaviour.
#include "data/BaseCD.h"
#include "platform/datasets/DBClient.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Variant.h"

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TDataSource;
class TField;
class TFont;
class TOLEExcel;
class TXLSExport;

/// The screen states the data modules ask about.
inline constexpr int ScreenBrowsing = 0;
inline constexpr int ScreenModifying = 1;
inline constexpr int ScreenAdding = 2;

/// The header key snapshot holds at most this many key values.
inline constexpr int MaxKeyValues = 10;

class TdmSingle : public TdmBase {
    DECLARE_CLASS(TdmSingle, TdmBase)
    explicit TdmSingle(TComponent* owner);
    ~TdmSingle() override;

    // ---- designed components ----

    /// The spreadsheet application of the Excel exports (AutoCloseExcel, ExceptRaise, hidden,
    /// thousands sign ",", code page "950").
    TOLEExcel* OLEExcel1 = nullptr;

    // ---- state ----

    /// The numbering field is filled by the server when the document is saved.
    bool AutoNumber = false;
    /// Number of parts of KeyFields.
    int KeyFieldCount = 0;
    /// name=value: the header fields whose values carry over to the next new document, each
    /// value followed by one space, so an empty value still keeps its entry.
    TStringList KeptValues;
    /// The texts of the key fields at the last RememberKeyValues, in key order.
    std::array<std::string, MaxKeyValues> KeyValues;
    /// Two rows, field names and their values (a two-dimensional array, or an array of two
    /// arrays); handed in by the screen before an add.
    Variant DefaultValues;
    /// The header column currently sorted by; none at first.
    TField* SortField = nullptr;
    /// The header's index field names as the screen opened it.
    std::string DesignIndexFields;
    /// The marker field of the browse grid's multi-selection, once created.
    TField* MultiSelected = nullptr;
    bool ShowMultiSelect = false;

    // ---- the screen's part ----

    /// The screen state: ScreenBrowsing, ScreenModifying or ScreenAdding. Unset: read from
    /// the header's dataset state.
    std::function<int()> ScreenState;
    /// Whether the screen lets the user sort by clicking a column title.
    std::function<bool()> AllowTitleSort;
    /// The number the screen received for the new document it is adding.
    std::function<std::string()> NewDocumentNumber;
    /// The next document number for the header's current record (the screen asks the
    /// server through its broker); "unknown" when there is none.
    std::function<std::string()> GetNextDocNo;
    /// Whether the browse grid has the current record selected.
    std::function<bool()> IsRecordSelected;
    /// Tells the browse grid that the header's layout changed.
    std::function<void()> BrowseGridChanged;
    /// Whether colour management is on, and the screen's colour chores.
    std::function<bool()> ColorManageOn;
    std::function<bool()> SuppressRowColor;
    /// Refreshes the colour data: for the new document when adding, else by re-running the
    /// last condition and order.
    std::function<void(bool adding)> RefreshColorData;
    std::function<void()> ResetColorComponents;
    /// Applies the colours of the record the colour dataset stands on.
    std::function<void(TDataSet* colorDataSet)> ApplyColors;
    /// Applies the default texts the user set for the screen's combo boxes of the dataset.
    std::function<void(TDataSet* dataSet)> ApplyComboDefaults;
    /// Fills the user-defined fields of the dataset's current record by the rules of that
    /// table kind ("Z01" header, "Z01D" lines) and filter ("N", "Y", "ALL").
    std::function<void(TDataSet* dataSet, const std::string& kind, const std::string& filter)>
        FillUDFFields;
    /// The screen's message box; unset: the application's.
    std::function<int(const std::string& text, const std::string& caption, unsigned flags)>
        ScreenMessageBox;
    /// The combo items a field is shown through on the screen ("2.合格" ...); empty when the
    /// field shows its display text.
    std::function<std::vector<std::string>(const std::string& fieldName)> ComboItems;
    /// The client folder the screen keeps; unset: the site's client folder.
    std::function<std::string()> ClientFolder;

    /// Records a single-table export writes at most: a sheet of the workbook less its label
    /// row. A dataset with more is refused with a message rather than written short.
    int MaxExportRecords;

    // ---- virtual slots ----

    /// Switches the automatic numbering of the last key field; enabling makes that field
    /// the numbering field and no longer required.
    virtual void SetAutoNumber(bool enabled);
    /// Sets every field named in row 0 of DefaultValues to the value in row 1.
    virtual void ApplyDefaultValues();
    /// The automatically numbered fields: NumberingField here.
    virtual std::string GetNumberingFields() const { return NumberingField; }
    /// Spreadsheet exports of a dataset's visible fields, a label row and a row per record, into
    /// a file of the user's export folder which the user may open at once. The file writer
    /// writes numbers and texts; the Excel exports typed and, with formats, formatted cells; the
    /// text export display texts. A closed or empty dataset exports nothing; each answers true
    /// unless the export failed, and tells the user why.
    virtual bool ExportToXLSFile(TDataSet* dataSet, TComponent* screen, bool withFormats);
    /// Copies the header key into the lines before a new document is saved; nothing here.
    virtual void SyncDetailKeys() {}
    virtual bool ExportToExcel(TDataSet* dataSet, TComponent* screen, bool withFormats);
    virtual bool ExportToExcelText(TDataSet* dataSet, TComponent* screen);
    /// Fetches every packet of the dataset, then goes to the first record.
    virtual void FetchAll(TDataSet* dataSet);
    /// The decimals of a number field by the number types; `defaultDigits` when none names it.
    virtual int GetFieldNumberDigits(const std::string& name, int defaultDigits);
    /// The text a field exports: its display text, or the code part of the combo item that
    /// contains it when the screen shows the field through a combo box.
    virtual void GetExportText(TDataSet* dataSet, TComponent* screen, std::string& text,
                               const std::string& displayText, const std::string& fieldName);
    /// Gives the fields listed under the local currency (key "SYS003") its digits.
    virtual void ApplyLocalCurrencyFormats();

    void InitNewRecord() override;
    void SetKeyFields(const std::string& text) override;
    bool CheckDataRights() override;
    bool ApplyDataSet(TClientDataSet* dataSet) override;

    // ---- used by the screens ----

    void SetKeptFields(const std::string& list);
    void KeepFieldValues();
    void RestoreKeptFields();
    void ClearKeptValues();
    void RememberKeyValues();
    /// The SQL condition of the current header's key; false unless the header browses.
    bool GetKeyCondition(std::string& condition) const;
    /// Sorts the header by a column: a new column ascending, the same one again the other
    /// way; no name returns to the designed order.
    void SortByField(const std::string& fieldName);
    void SetMultiSelectVisible(bool visible);
    /// Shows the colours of the current header record from the colour dataset.
    void ApplyRowColor();

    // ---- published handlers ----

    void cdsMainBeforeOpen(TDataSet* dataSet);
    void cdsMainAfterScroll(TDataSet* dataSet);
    void cdsMainReconcileError(TCustomClientDataSet* dataSet, EReconcileError& error,
                               TUpdateKind updateKind, TReconcileAction& action);

protected:
    /// The screen state, from the hook or from the header's dataset state.
    int CurrentScreenState() const;
    bool ScreenIsAdding() const { return CurrentScreenState() == ScreenAdding; }
    /// A text as the screen shows it (database to screen characters).
    std::string ToScreen(const std::string& text) const;
    /// Shows a text in the screen's message box.
    int ScreenMessage(const std::string& text, const std::string& caption, unsigned flags) const;
    /// Sorts a dataset by a column the way SortByField does; errors are logged under `tag`.
    void SortDataSet(TClientDataSet* dataSet, TDataSource* source, TField*& sortField,
                     const std::string& fieldName, const std::string& designIndexFields,
                     const std::string& tag);
    // The steps the Excel exports share. `composed` picks the texts of the text export,
    // composed in the code, over those of the language package.

    /// Starts the application with a workbook whose sheet is named after the program; false
    /// after telling the user it could not.
    bool StartExcelWorkbook(bool composed);
    /// Creates the export folder, saves the workbook there and offers to open it; false after
    /// telling the user what failed.
    bool SaveExcelWorkbook(bool composed);
    /// Writes a field of the current record into a cell of the workbook by the field's type;
    /// a cell that fails shows "Error!".
    void WriteExcelField(int row, int col, TField* field, TDataSet* dataSet, TComponent* screen,
                         bool withFormats, const TFont* font);
    /// Writes a field's display text (strings through GetExportText, truth values "Y"/"N").
    void WriteExcelText(int row, int col, TField* field, TDataSet* dataSet, TComponent* screen);
    /// The text a field exports through GetExportText.
    std::string FieldExportText(TField* field, TDataSet* dataSet, TComponent* screen);
    /// Writes a field of the current record through the file writer: numbers as numbers,
    /// truth values "Y"/"N", everything else as its export text.
    void WriteFileField(TXLSExport& writer, int row, int col, TField* field, TDataSet* dataSet,
                        TComponent* screen);
    /// The font formatted cells take: the screen's, else the module's.
    const TFont* ExportFont(TComponent* screen) const;
    /// The folder and the full path of a new export file.
    std::string ExportFolderPath() const;
    std::string NewExportPath() const;
    /// Creates the export folder when missing; false after the warning.
    bool ForceExportFolder(const std::string& folder, bool composed);
    /// Asks whether to open the exported file; true for Yes.
    bool AskOpenExport(const std::string& path, bool composed);
    /// Shows a warning of the export.
    void ExportWarning(const std::string& text) const;
    /// Whether the records fit a sheet; else the user is told and the answer is false.
    bool ExportRecordsFit(int records);
    /// The language text of the exports (section "TdmSingle").
    std::string ExportText(const std::string& name, const std::string& defaultText) const;

private:
    TDataSetNotifyEvent inheritedAfterScroll_;
    /// The font of formatted cells when the screen has none; made when first needed.
    mutable std::unique_ptr<TFont> exportFont_;

    void AddMultiSelectedField();
    void MultiSelectedGetText(TField* sender, std::string& text, bool displayText);
    std::string HeaderKeyText() const;
};

/// Whether a field can order a dataset: data fields that are no dataset, object, blob,
/// variant or binary fields.
bool IsSortableField(const TField* field);
