#pragma once
// TdmRadical, the root of the data-module ladder. It carries the storage conventions every
// document program's fields follow, as published handlers a program binds to its fields by
// name (in its form file or in code):
//
//   date "YYYYMMDD" (8)   year-month "YYYYMM" (6)   month-day "MMDD" (4)   year "YYYY" (4)
//   clock time "HHMM" (4) day "DD" (2)   month "MM" (2)   duration: whole seconds
//   percentage: the fraction (12.5 % is 0.125)
//
// Display handlers (OnGetText) never raise; input handlers (OnSetText) store the empty text,
// 0 or null for an entry they cannot read, and leave the complaint to the validators
// (OnValidate), which show a message through the broker and then raise the silent abort, so
// the entry is refused and the record stays in edit.
//
// It also carries the routines with which field validations check a code against a server
// table through the broker (CheckReference and its kin), and the session with the
// application server: the connection and login, the server's date, and the audit fields
// every table carries (COMPANY, CREATOR, USR_GROUP, CREATE_DATE, MODIFIER, MODI_DATE and
// FLAG, the save counter that is negative while a change is pending), stamped on every
// change and committed when the dataset is saved.
#include "platform/controls/Forms.h"
#include "platform/rtl/Variant.h"

#include <string>

class TBrokers;
class TClientDataSet;
class TCodeConverter;
class TDataSet;
class TField;
class TSocketConnection;

/// The address at which the servers are created in process.
inline constexpr const char* LoopbackAddress = "127.0.0.1";
/// The class name of the look-up server.
inline constexpr const char* LookUpServerName = "PickboxS.Class1";

class TdmRadical : public TDataModule {
    DECLARE_CLASS(TdmRadical, TDataModule)
    explicit TdmRadical(TComponent* owner);

    // ---- settings, given by the screen ----

    /// Date order kind 1..5 (system parameter SYS001).
    int DateOrder = 1;
    /// Between date parts (system parameter SYS002); displays use its first character.
    std::string DateSeparator = "/";
    /// Today as the server reports it, "YYYYMMDD".
    std::string ServerDate;
    /// The screen's broker: system parameters, messages, reference checks and look-ups.
    TBrokers* Broker = nullptr;
    /// Converts between the database and the screen code pages; when unset, the owner's
    /// code converter serves, and without one texts pass unchanged.
    TCodeConverter* Converter = nullptr;
    /// Optional: when its text is "2", BarCodeFieldSetText first looks the entry up as a
    /// bar code of table INVMH.
    TField* BarCodeKindField = nullptr;

    // ---- dates ----

    void DateFieldGetText(TField* sender, std::string& text, bool displayText);
    void DateFieldSetText(TField* sender, const std::string& text);
    /// Error 000005 for a date outside 17530101..99991231 or no calendar date.
    void DateFieldValidate(TField* sender);
    std::string DateFieldEditMask() const;
    /// A 17-character time stamp (or a date-time field) by the date order, then hh:nn:ss:zzz.
    void DateTimeFieldGetText(TField* sender, std::string& text, bool displayText);

    // ---- year-months ----

    void YMFieldGetText(TField* sender, std::string& text, bool displayText);
    void YMFieldSetText(TField* sender, const std::string& text);
    /// Error 200820 for a short text or a year outside 1753..9999, 100002 for a bad month.
    void YMFieldValidate(TField* sender);
    std::string YMFieldEditMask() const;
    /// The stored "YYYYMM" form of a year-month as the user types it; empty when it is none.
    std::string EncodeYearMonth(const std::string& text) const;

    // ---- month-days, years, clock times, days, months ----

    void MDFieldGetText(TField* sender, std::string& text, bool displayText);
    void MDFieldSetText(TField* sender, const std::string& text);
    /// Error 000005 unless the month-day exists in the current year (02/29 in leap years).
    void MDFieldValidate(TField* sender);
    std::string MDFieldEditMask() const;

    void YearFieldGetText(TField* sender, std::string& text, bool displayText);
    void YearFieldSetText(TField* sender, const std::string& text);
    std::string YearFieldEditMask() const;

    void TimeFieldGetText(TField* sender, std::string& text, bool displayText);
    void TimeFieldSetText(TField* sender, const std::string& text);
    /// Error 100187 unless the text is four digits of 00..23 hours and 00..59 minutes.
    void TimeFieldValidate(TField* sender);
    std::string TimeFieldEditMask() const;

    /// A non-numeric entry raises the platform's conversion error.
    void DayFieldSetText(TField* sender, const std::string& text);
    /// Error 000005 outside 1..31.
    void DayFieldValidate(TField* sender);
    std::string DayFieldEditMask() const;

    /// A non-numeric entry raises the platform's conversion error.
    void MonthFieldSetText(TField* sender, const std::string& text);
    /// Error 100002 outside 1..12.
    void MonthFieldValidate(TField* sender);
    std::string MonthFieldEditMask() const;

    // ---- durations, percentages, numbers ----

    /// Seconds as hhhh:mm:ss ("-0001:00:00" for -3600).
    void SecondFldGetText(TField* sender, std::string& text, bool displayText);
    /// Reads hh:mm:ss into seconds; error 100187 and the silent abort for a bad duration.
    void SecondFldSetText(TField* sender, const std::string& text);
    std::string SecondFieldEditMask() const;
    /// The empty text, or exactly hhhh:mm:ss with minutes and seconds 00..59.
    bool IsValidDuration(const std::string& text) const;

    /// The fraction as a percentage: 0.125 shows 12.50%.
    void PercentFieldGetText(TField* sender, std::string& text, bool displayText);
    /// "12.5 %" stores 0.125; an entry that is no number stores 0.
    void PercentFieldSetText(TField* sender, const std::string& text);
    std::string PercentFieldEditMask() const;

    /// The display format of a number with that many decimals ("#,##0.###" style); 0 gives
    /// as many as the value has (up to 7); a negative count keeps `current`.
    std::string NumberFieldDisplayFormat(int digits, const std::string& current = "") const;
    std::string NumberFieldEditFormat() const;

    // ---- texts in the database code page ----

    void DOGetText(TField* sender, std::string& text, bool displayText);
    void DOSetText(TField* sender, const std::string& text);

    // ---- codes looked up on input ----
    // Each accepts a code or another key (bar code, short name) and stores the code the
    // look-up window finds, or the entry itself when it finds nothing; a system parameter
    // decides whether to look up at all. The key array defaults to the entry alone.

    void BarCodeFieldSetText(TField* sender, const std::string& text);
    /// SYS053: "1" stores the entry, "2" looks up with function + 1, "3" with the function;
    /// any other value drops the entry.
    void BarCodeFieldSetText(TField* sender, const std::string& text, const Variant& keys,
                             const std::string& functionCode = "63",
                             const std::string& tableCode = "INVMB");
    void CostFieldSetText(TField* sender, const std::string& text);
    /// SYS056: "1" stores the entry, "2" looks up with function + 1, else with the function.
    void CostFieldSetText(TField* sender, const std::string& text, const Variant& keys,
                          const std::string& functionCode = "66",
                          const std::string& tableCode = "ACTMA");
    /// SYS054: "1" stores the entry, "2" looks up COPMA 62, else COPMA 61.
    void CustomerFieldSetText(TField* sender, const std::string& text);
    /// SYS055: "1" stores the entry, "2" looks up PURMA with function + 1, else with the
    /// function. Takes a function code, so code calls it rather than an event.
    void ProviderFieldSetText(TField* sender, const std::string& text,
                              const std::string& functionCode);

    // ---- reference checks, for the validators of concrete programs ----

    /// The field's value must exist in the server table. An empty value passes. Params
    /// default to the field's text. Not found: mode "E" error 000001 and the silent abort,
    /// "W" warning 000004 that aborts unless confirmed, "N" (and a confirmed warning) false.
    bool CheckReference(TField* field, const std::string& tableCode, const std::string& mode,
                        Variant& row, const Variant& params = Variant(),
                        const std::string& functionCode = "01");
    /// CheckReference, then, while editing, copies the found row into the fields of the
    /// comma-separated list (an empty name skips a column), or clears them for an empty field.
    bool CheckReferenceFill(TField* field, const std::string& tableCode, const std::string& mode,
                            const Variant& params, const std::string& fieldList,
                            const std::string& functionCode = "01");
    /// CheckReference in mode "N".
    bool LookupReference(TField* field, const std::string& tableCode, Variant& row,
                         const Variant& params = Variant(), const std::string& functionCode = "01");
    /// The silent look-up; values becomes [column count, column 1, ..., column n], [0] when
    /// nothing came back.
    bool GetReferenceValues(TField* field, const std::string& tableCode, Variant& values,
                            const Variant& params = Variant(),
                            const std::string& functionCode = "01");
    /// While editing, the key of the listed fields (default the field itself) must not exist
    /// yet: mode "E" error 000002 and the silent abort, "W" warning 000005 that aborts unless
    /// confirmed; false when the key exists.
    bool CheckDuplicateKey(TField* field, const std::string& tableCode, const std::string& mode,
                           const std::string& keyFields = "",
                           const std::string& functionCode = "01");
    /// Gives every null field of the current record its empty value: the empty text for
    /// string fields, "0" (through the input handler) for small integer, integer and float
    /// fields; validators do not run meanwhile.
    void FillNullFields(TDataSet* dataSet);

    // ---- the application server session ----

    /// The application server connection; a concrete program names the server class.
    TSocketConnection* MIDAS = nullptr;
    /// The look-up server connection ("PickboxS.Class1").
    TSocketConnection* scLookUpData = nullptr;
    /// Saved query plans, provider "pvdConSave" on MIDAS.
    TClientDataSet* cdsSaveCondition = nullptr;
    /// The application server object, valid after ConnectServer.
    Variant AppServer;
    /// Sent as the fifth login value.
    bool LoginFlag = true;

    /// Connects MIDAS to the configured server (a loopback address creates the server in
    /// process), logs in and reads the program's server data into the broker, then connects
    /// the look-up server and opens the datasets. True when the server accepted the login;
    /// false without a server object, or when it refused the login: the user is then shown
    /// the reason and nothing more is asked of the server. Errors propagate.
    virtual bool ConnectServer();
    /// Connects scLookUpData to MIDAS's address and port. Errors propagate.
    virtual bool ConnectLookUpServer();
    /// Opens the module's datasets; nothing to open here.
    virtual bool OpenDataSets() { return false; }
    /// Opens every closed client dataset of the module bound to a dataset field.
    virtual void OpenNestedDataSets();
    /// Saves one dataset to the server (ApplyDataSetUpdates).
    virtual bool ApplyDataSet(TClientDataSet* dataSet);
    /// Hook for the defaults of a new header record.
    virtual void InitNewRecord() {}
    /// Stamps the audit fields of the current record: who and when for a new record, who
    /// and when changed for an edited one; FLAG turns negative, so a record is stamped once
    /// until it is saved.
    virtual void StampAuditFields(TDataSet* dataSet);
    /// Whether MIDAS's address is the loopback address "127.0.0.1" written exactly so.
    virtual bool IsLocalServer() const;

    /// One of the seven audit field names, in any case.
    static bool IsAuditField(const std::string& name);
    void SetAuditFieldsVisible(TDataSet* dataSet, bool visible);
    /// Display labels from the language texts; the two dates show as time stamps.
    void LabelAuditFields(TDataSet* dataSet);
    /// ServerDate from the server's "TODAY"; the local date when that call fails; unchanged
    /// without a server object.
    void RefreshServerDate();
    /// Converts every field label of the module's client datasets for display, and gives
    /// string and memo fields without handlers DOGetText and DOSetText.
    void LocalizeFields();
    /// The SQL key condition of the current record: for each name of `fieldList` (a "table."
    /// prefix dropped) whose field exists, column "=" value, joined by " and ". The column is
    /// the next name of `nameList` (default the field name), qualified by its own "table."
    /// or by `tableName`; numbers, dates, times and bytes are written bare, the rest quoted.
    static void BuildKeyCondition(TDataSet* dataSet, const std::string& fieldList,
                                  std::string& condition, const std::string& tableName = "",
                                  const std::string& nameList = "");
    /// Asks the server which records of the dataset the user's data rights allow
    /// ("GetBaseLimitedRecs" with the prefix, the current record's key condition over
    /// `keyFields` qualified by `tableName`, and the record count). The key names come from
    /// the server data prefix + "_KEY". None allowed: false, `denied` "ALL". Some: false,
    /// `denied` the first four refused keys (values padded to their field sizes, joined by
    /// "-"), ";..." after the fourth, and the dataset on the first refused record. A failing
    /// call is logged under the program code and lets the action proceed.
    bool CheckKeyRights(TDataSet* dataSet, std::string prefix, const std::string& keyFields,
                        const std::string& tableName, std::string& denied);

private:
    TBrokers& RequireBroker() const;
    TCodeConverter* ActiveConverter() const;
    std::string ToDatabaseText(const std::string& text) const;
    /// The year part of the edit masks for the date order.
    std::string MaskYear() const;
    /// The separator a display shows: the first character of DateSeparator.
    std::string DisplaySeparator() const;
    /// The message telling the user why the server refused the login (Connect's answer).
    std::string LoginRefusal(int answer) const;
    /// Shows `code` as an error and raises the silent abort.
    [[noreturn]] void RefuseWith(const std::string& code);
    /// Stores the text an input handler built from an entry; one too long for the field is
    /// refused with `code`, never cut.
    void StoreEntry(TField* field, const std::string& text, const std::string& code);
    void LookupCode(TField* field, const std::string& entry, const std::string& tableCode,
                    const std::string& functionCode, const Variant& keys);
};
