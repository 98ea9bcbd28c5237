#pragma once
// TdmBase, the data module of a document program with one header dataset: cdsMain on the
// application server, opened at connection time with the program's packet size, its records
// stamped when added or changed, and a colour dataset beside it (provider "pvdColor") that
// the colour rules read. It keeps the header's table, key and select list from the server
// data, and answers the data-rights questions of the screens.
#include "data/RadicalCD.h"

#include <functional>
#include <string>

class TClientDataSet;
class TDataSet;
class TDataSource;

/// The largest packet of header records fetched at once.
inline constexpr int MaxPacketRecords = 40;

class TdmBase : public TdmRadical {
    DECLARE_CLASS(TdmBase, TdmRadical)
    explicit TdmBase(TComponent* owner);
    ~TdmBase() override;
    /// Closes every dataset of the module and disconnects MIDAS before the components go.
    void BeforeDestruction() override;

    // ---- designed components ----

    /// The header dataset; a concrete program names its provider.
    TClientDataSet* cdsMain = nullptr;
    TDataSource* dsMain = nullptr;
    /// The colour rule values of the header records (provider "pvdColor").
    TClientDataSet* cdsMainColor = nullptr;
    TDataSource* dsMainColor = nullptr;

    // ---- state read from the server data ----

    /// Header table ("M11_TABLE").
    std::string HeaderTable;
    /// Comma-separated header key fields ("M11_KEY").
    std::string KeyFields;
    /// Upper-cased header select list without its first column.
    std::string QuerySelect;
    /// Upper-cased detail select list without its first column.
    std::string DetailQuerySelect;
    /// The join clauses of the detail select, with a leading space; empty without joins.
    std::string DetailQueryJoin;
    /// Records the server reports for the last header query.
    int RecordTotal = 0;
    /// Scrolling past the loaded header records fetches the next packet.
    bool FetchOnScroll = true;
    /// Header field numbered automatically and the document date field; set by the screen.
    std::string NumberingField;
    std::string DocDateField;

    // ---- the screen's part in the header events ----

    /// Whether the screen is modifying a document: an edit then stamps the audit fields.
    std::function<bool()> IsModifying;
    /// The screen's record check before a post; false keeps the record in edit.
    std::function<bool()> CheckRecord;
    /// The screen's reaction to a move; its errors are swallowed.
    std::function<void()> AfterScrollAction;

    // ---- virtual slots ----

    virtual void SetKeyFields(const std::string& text) { KeyFields = text; }
    /// Keeps the header select list: upper-cased, the first column and everything from
    /// "FROM" on dropped, " AS " turned into a space.
    virtual void SetQuerySelect(const std::string& text);
    /// Splits the detail select into its column list (as SetQuerySelect) and its join
    /// clauses, the stretch from the first LEFT, RIGHT or INNER up to WHERE.
    virtual void SetQueryJoin(const std::string& text);
    /// Called by the screen once it has bound the module's data sources.
    virtual void AfterFormInit() {}
    /// Asks the server which records of `dataSet` the user's data rights allow. A prefix
    /// beginning with "F" checks detail records by "D11_KEY" of table "D11_TABLE"; any other
    /// checks header records by KeyFields of the server data's prefix + "TABLE". False with
    /// `denied` "ALL" or the refused keys when some are refused.
    virtual bool CheckRecordRights(TDataSet* dataSet, const std::string& prefix,
                                   std::string& denied);
    /// Whether the user may use the current document; every document here.
    virtual bool CheckDataRights() { return true; }
    /// Shows or hides (and unlocks or locks) the header's audit fields.
    virtual void ShowAuditFields(bool visible);

    /// Opens the header (packet size "MAX_RECORD", at most 40) and the colour dataset,
    /// after reading the header's table, key and select lists. True when the header is open.
    bool OpenDataSets() override;

private:
    void CloseDataAndConnection();
    void BindHeaderEvents();
    void HeaderNewRecord(TDataSet* dataSet);
    void HeaderAfterEdit(TDataSet* dataSet);
    void HeaderBeforePost(TDataSet* dataSet);
    void HeaderBeforeScroll(TDataSet* dataSet);
    void HeaderAfterScroll(TDataSet* dataSet);
    void HeaderAfterOpen(TDataSet* dataSet);
    void OpenColourDataSet(int packetRecords);
    std::string ServerValue(const std::string& name) const;
};
