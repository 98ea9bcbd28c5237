#pragma once
// TdmBase, the data module of a document program with one header dataset: cdsMain on the
// application server, opened at connection time with the program's packet size, its records
// stamped when added or changed, and a colour dataset beside it (provider "pvdColor") that
// the colour rules read. It keeps the header's table, key and select list from the server
// data, and answers the data-rights questions of the screens.
//
// It also keeps the number settings of the module's fields: a quantity shows the company's
// quantity decimals, a field of number type N shows N decimals, an amount or price follows
// the digits of its currency (asked of the server once per currency). Display handlers show
// the value with or without trailing zeros and thousand separators as the user prefers; the
// input handler rounds the entry half away from zero to the field's decimals and refuses a
// value its database column cannot hold.
#include "data/RadicalCD.h"
#include "platform/rtl/StringList.h"

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class TClientDataSet;
class TDataSet;
class TDataSource;
class TField;

/// The largest packet of header records fetched at once.
inline constexpr int MaxPacketRecords = 40;

/// The digit counts a currency keeps (columns MF003..MF006 of table CMSMF).
enum TCurrencyDigitType { cdtPrice, cdtMoney, cdtUnitCost, cdtCostsAmount };
inline constexpr std::array<TCurrencyDigitType, 4> CurrencyDigitTypes = {
    cdtPrice, cdtMoney, cdtUnitCost, cdtCostsAmount};
/// "cdtPrice", "cdtMoney", "cdtUnitCost", "cdtCostsAmount": the names used in list keys.
std::string CurrencyDigitTypeName(TCurrencyDigitType type);

/// One currency's code and its digits for each TCurrencyDigitType.
struct TCurrencySetting {
    std::string Code;
    std::array<int, 4> Digits{};
};

/// The number types "0".."10": entry N lists the fields that show N decimals.
inline constexpr int NumberTypeCount = 11;
/// A field list of a number type; Digits, when set, overrides the type's own count.
struct TNumberTypeEntry {
    std::string FieldList;
    std::optional<int> Digits;
};

/// Whether `name` occurs in `list` as a whole word: bounded on both sides by the list's ends
/// or by CR, LF, blank, ",", ":" or ";". Names are compared ignoring case.
bool FindWholeWord(const std::string& name, const std::string& list);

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

    // ---- number field settings ----
    // A field list holds groups separated by ";": a dataset component of the module (found
    // ignoring case), ":" and comma-separated field names ("cdsMain:TA015,TA016").

    /// Entry N ("0".."10"): the fields that show N decimals.
    std::array<TNumberTypeEntry, NumberTypeCount> NumberTypes;
    /// Key: a currency field's component name (or "SYS003" for the local currency), "||" and
    /// a digit type name; value: the list of the fields that follow that currency. In order.
    std::vector<std::pair<std::string, std::string>> CurrencyFieldLists;
    /// Currency code -> its digits, filled on first use.
    std::map<std::string, TCurrencySetting> CurrencyCache;
    /// Field name = precision "." scale of its database column, from LoadNumberFieldTable.
    TStringList ColumnCapacity;
    /// The quantity fields: they show the quantity digits (system parameter "sys068").
    TStringList QuantityFields;
    /// The user's display preferences (LoadNumberDisplaySettings).
    bool MoneyFieldAutoZero = true;
    bool MoneyFieldThousand = true;
    bool QuantityFieldAutoZero = true;
    bool QuantityFieldThousand = true;

    /// Reads the column capacities of a table ("NUMFD" "01"); names already known are kept.
    virtual void LoadNumberFieldTable(const std::string& text);
    /// Formats the fields that follow the currency of `field` (every currency field of the
    /// dataset, any dataset when none, without a field) with the digits of `code` (the
    /// currency field's text when empty).
    virtual void ApplyCurrencyFormats(TDataSet* dataSet, TField* field, const std::string& code);
    /// Installs CurrencyFieldChange on a field without its own OnChange handler.
    virtual void HookCurrencyField(TField* field);

    /// Entry N becomes `fieldList`, and a non-empty list gets the type's formats.
    void SetNumberTypeFields(int n, const std::string& fieldList);
    std::string GetNumberTypeFields(int n) const;
    /// -1 for no such entry, else the entry's own count, else N.
    int GetNumberTypeDigits(int n) const;
    /// Gives the list's numeric fields the edit format of `digits` (-1: up to seven) and,
    /// where they have none, the display handler (currency or number type) and the input
    /// handler NumberFieldSetText. The datasets' events are parked meanwhile.
    void ApplyNumberFormat(const std::string& fieldList, int digits, bool isCurrency);
    /// Adds or replaces the list of fields that follow a currency field's digits of a type.
    void SetCurrencyFieldList(const std::string& field, TCurrencyDigitType type,
                              const std::string& fieldList);
    std::string GetCurrencyFieldList(const std::string& field, TCurrencyDigitType type) const;
    static std::string CurrencyListKey(const std::string& field, TCurrencyDigitType type);
    /// The OnChange handler of a currency field: its fields take its currency's formats.
    void CurrencyFieldChange(TField* field);
    /// The currency's digits of a type, asked of the server once per code ("SimpleSql" on
    /// CMSMF); a code the server does not know, or a failed query, counts all zero. -1 for an
    /// empty code or without a broker.
    int GetCurrencyDigits(const std::string& code, TCurrencyDigitType type);
    /// The decimals of a field: quantity, else number type, else currency digits; -1 unknown.
    int GetFieldDigits(const std::string& name);
    int GetCurrencyFieldDigits(const std::string& name);
    int GetNumberTypeFieldDigits(const std::string& name) const;
    /// The quantity digits for a field of QuantityFields, else -1.
    int GetQuantityDigits(const std::string& name);
    /// CurrencyFieldChange once for every currency field named in CurrencyFieldLists.
    void ApplyAllCurrencyFormats();
    /// Reads the user's "NumberFieldsSetting" into the four display flags; a failure leaves
    /// them as they are.
    void LoadNumberDisplaySettings();

    /// Display handler of currency-bound fields: the value rounded to its currency's digits,
    /// with or without trailing zeros and thousand separators as the user prefers.
    void CurrencyFieldGetText(TField* sender, std::string& text, bool displayText);
    /// Display handler of quantity and number-type fields.
    void NumberTypeFieldGetText(TField* sender, std::string& text, bool displayText);
    /// Input handler of numeric fields: "," ignored, empty is 0, the value rounded to the
    /// field's digits. A value the database column cannot hold is refused with message
    /// 100280 (too large) or 100288 (too small) and the silent abort; an entry that is no
    /// number stores 0.
    void NumberFieldSetText(TField* sender, const std::string& text);
    /// The value when it fits the field's column (ColumnCapacity with `digits` decimals);
    /// otherwise 0 after reporting 100280 or 100288 when `report` is set.
    double CheckColumnCapacity(const std::string& fieldName, int digits, bool report, double value);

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

    /// The quantity digits, read once; unset until then.
    std::optional<int> quantityDigits_;
    /// The currency fields named in CurrencyFieldLists, each once, in order.
    std::vector<TField*> CurrencyFields() const;
    TDataSet* FindDataSet(const std::string& name) const;
    /// A numeric field of a dataset takes the edit format and, where it has none, the
    /// handlers.
    static void FormatNumberField(TField* field, const std::string& editFormat,
                                  const TMethod& displayHandler, const TMethod& inputHandler);
    /// The number text: "#", "," with thousands, "##0", then the decimals as "0" with auto
    /// zero or "#".
    static std::string NumberFormat(int digits, bool thousand, bool autoZero);
    /// The largest magnitude the field's column holds with `digits` decimals; none without
    /// a capacity entry or whole digits.
    std::optional<double> CapacityLimit(const std::string& fieldName, int digits) const;
};
