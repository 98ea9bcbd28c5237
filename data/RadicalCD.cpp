/*
 * Connects a data module to the application server and gives the fields of its client datasets
 * their text, validation and lookup handlers. Stored forms (yyyymmdd dates, yyyymm year-months,
 * mmdd month-days, hhmm times, seconds, fractions, database code-page texts) are turned into
 * screen text by the get-text handlers and back by the set-text handlers. Validators reject a bad
 * stored value with a broker message and Abort. Code fields are checked through the broker, and
 * how depends on a system parameter. ConnectServer reads the configured address, opens MIDAS, logs
 * in, then opens the lookup connection and the datasets. The audit fields and the server's per-key
 * record rights are handled by the last sections.
 */
#include "data/RadicalCD.h"

#include "broker/Brokers.h"
#include "data/KnlRadical.h"
#include "data/SocketConnection.h"
#include "localisation/CodeConverter.h"
#include "localisation/LanguageController.h"
#include "platform/datasets/DB.h"
#include "platform/datasets/DBClient.h"
#include "platform/datasets/Fields.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Dispatch.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "platform/widgets/Dialogs.h"
#include "runtime/AlertLog.h"
#include "runtime/LibStrs.h"
#include "runtime/MarvestINI.h"
#include "runtime/PropHelpers.h"

#include <algorithm>
#include <initializer_list>
#include <utility>
#include <vector>

// Registers each handler and mask in the class description under its own name. The loops are split
// by member-function signature (get-text, set-text, validate, mask), because one initializer_list
// holds pairs of a single pointer type.
const TClassInfo& TdmRadical::StaticClass() {
    return DescribeClass<TdmRadical>([](TClassBuilder<TdmRadical>& c) {
        using GetText = void (TdmRadical::*)(TField*, std::string&, bool);
        using SetText = void (TdmRadical::*)(TField*, const std::string&);
        for (auto [name, handler] : std::initializer_list<std::pair<const char*, GetText>>{
                 {"DateFieldGetText", &TdmRadical::DateFieldGetText},
                 {"DateTimeFieldGetText", &TdmRadical::DateTimeFieldGetText},
                 {"YMFieldGetText", &TdmRadical::YMFieldGetText},
                 {"MDFieldGetText", &TdmRadical::MDFieldGetText},
                 {"YearFieldGetText", &TdmRadical::YearFieldGetText},
                 {"TimeFieldGetText", &TdmRadical::TimeFieldGetText},
                 {"SecondFldGetText", &TdmRadical::SecondFldGetText},
                 {"PercentFieldGetText", &TdmRadical::PercentFieldGetText},
                 {"DOGetText", &TdmRadical::DOGetText}})
            c.Method(name, handler);
        for (auto [name, handler] : std::initializer_list<std::pair<const char*, SetText>>{
                 {"DateFieldSetText", &TdmRadical::DateFieldSetText},
                 {"YMFieldSetText", &TdmRadical::YMFieldSetText},
                 {"MDFieldSetText", &TdmRadical::MDFieldSetText},
                 {"YearFieldSetText", &TdmRadical::YearFieldSetText},
                 {"TimeFieldSetText", &TdmRadical::TimeFieldSetText},
                 {"DayFieldSetText", &TdmRadical::DayFieldSetText},
                 {"MonthFieldSetText", &TdmRadical::MonthFieldSetText},
                 {"SecondFldSetText", &TdmRadical::SecondFldSetText},
                 {"PercentFieldSetText", &TdmRadical::PercentFieldSetText},
                 {"DOSetText", &TdmRadical::DOSetText},
                 {"BarCodeFieldSetText", &TdmRadical::BarCodeFieldSetText},
                 {"CostFieldSetText", &TdmRadical::CostFieldSetText},
                 {"CustomerFieldSetText", &TdmRadical::CustomerFieldSetText}})
            c.Method(name, handler);
        // Registered alone because its signature carries a third string, the function code, so its
        // pointer type fits none of the lists.
        c.Method("ProviderFieldSetText", &TdmRadical::ProviderFieldSetText);
        for (auto [name, handler] :
             std::initializer_list<std::pair<const char*, void (TdmRadical::*)(TField*)>>{
                 {"DateFieldValidate", &TdmRadical::DateFieldValidate},
                 {"YMFieldValidate", &TdmRadical::YMFieldValidate},
                 {"MDFieldValidate", &TdmRadical::MDFieldValidate},
                 {"TimeFieldValidate", &TdmRadical::TimeFieldValidate},
                 {"DayFieldValidate", &TdmRadical::DayFieldValidate},
                 {"MonthFieldValidate", &TdmRadical::MonthFieldValidate}})
            c.Method(name, handler);
        // Takes a whole dataset rather than a field, so it has a signature of its own.
        c.Method("FillNullFields", &TdmRadical::FillNullFields);
        // The masks as read-only texts, so generic code reads them by name.
        for (auto [name, mask] :
             std::initializer_list<std::pair<const char*, std::string (TdmRadical::*)() const>>{
                 {"DateFieldEditMask", &TdmRadical::DateFieldEditMask},
                 {"YMFieldEditMask", &TdmRadical::YMFieldEditMask},
                 {"MDFieldEditMask", &TdmRadical::MDFieldEditMask},
                 {"YearFieldEditMask", &TdmRadical::YearFieldEditMask},
                 {"TimeFieldEditMask", &TdmRadical::TimeFieldEditMask},
                 {"DayFieldEditMask", &TdmRadical::DayFieldEditMask},
                 {"MonthFieldEditMask", &TdmRadical::MonthFieldEditMask},
                 {"SecondFieldEditMask", &TdmRadical::SecondFieldEditMask},
                 {"PercentFieldEditMask", &TdmRadical::PercentFieldEditMask},
                 {"NumberFieldEditFormat", &TdmRadical::NumberFieldEditFormat}})
            c.Prop(name, mask);
    });
}
REGISTER_CLASS(TdmRadical)

TdmRadical::TdmRadical(TComponent* owner) : TDataModule(owner) {
    // Both socket connections start at the loopback address with callbacks off; ConnectServer
    // later gives MIDAS the configured address, and ConnectLookUpServer copies that to
    // scLookUpData. cdsSaveCondition reads through MIDAS from provider pvdConSave and is kept
    // ordered by NCONDITION, CREATOR, PROGRAMME through Index1.
    MIDAS = new TSocketConnection(this);
    MIDAS->SetName("MIDAS");
    MIDAS->SetSupportCallbacks(false);
    MIDAS->SetAddress(LoopbackAddress);
    cdsSaveCondition = new TClientDataSet(this);
    cdsSaveCondition->SetName("cdsSaveCondition");
    cdsSaveCondition->SetRemoteServer(MIDAS);
    cdsSaveCondition->SetProviderName("pvdConSave");
    cdsSaveCondition->AddIndex("Index1", "NCONDITION;CREATOR;PROGRAMME");
    cdsSaveCondition->SetIndexName("Index1");
    // The lookup connection gets its server name here; its address and port are overwritten in
    // ConnectLookUpServer.
    scLookUpData = new TSocketConnection(this);
    scLookUpData->SetName("scLookUpData");
    scLookUpData->SetServerName(LookUpServerName);
    scLookUpData->SetAddress(LoopbackAddress);
    scLookUpData->SetSupportCallbacks(false);
}

namespace {

// True only while the field's dataset is in edit or insert; a field with no dataset counts as not
// editing. The validators return early when this is false, so browsing never triggers a refusal.
bool IsEditing(const TField* field) {
    TDataSet* dataSet = field->DataSet();
    return dataSet && (dataSet->State() == dsEdit || dataSet->State() == dsInsert);
}

bool IsDateTyped(const TField* field) {
    return IsDateTimeFieldType(field->DataType());
}

/// Stores a text the handler built, cut to the field as a typed entry would be.
void StoreText(TField* field, const std::string& text) {
    // Unlike StoreEntry, a text longer than the field is cut silently instead of refused.
    field->SetAsString(field->FitToField(text));
}

/// A trimmed text as a whole number; `fallback` when it is none.
int NumberOr(const std::string& text, int fallback) {
    // " 07 " gives 7; "ab" or "" gives the fallback. The validators pass -1 or 0 as fallback so
    // that a non-number fails their range checks.
    return StrToIntDef(Trim(text), fallback);
}

/// The part of the text before the first occurrence of `separator`, and the rest after it.
std::pair<std::string, std::string> SplitAt(const std::string& text, const std::string& separator) {
    // An empty separator finds nothing, so the whole text is the first part. For example "12/25"
    // split at "/" gives "12" and "25", and "1225" gives "1225" and "".
    std::size_t at = separator.empty() ? std::string::npos : text.find(separator);
    if (at == std::string::npos)
        return {text, ""};
    return {text.substr(0, at), text.substr(at + separator.size())};
}

/// Function code + 1, keeping the width of the code ("63" gives "64", "01" gives "02").
std::string NextFunctionCode(const std::string& functionCode) {
    // The padding width is the code's length. A non-numeric code counts as 0, so it becomes 1
    // padded to that width.
    return ZeroPadInt(static_cast<int>(functionCode.size()), NumberOr(functionCode, 0) + 1);
}

std::string MaskOf(const std::string& pattern) {
    // Builds the edit-mask form pattern;1;blank, which keeps literals such as the separator in the
    // edited text and shows unfilled places as spaces. MDFieldSetText and TimeFieldSetText test
    // for that untouched text.
    return pattern + ";1; ";
}

/// Params of a reference check: the field's text unless the caller gave an array.
Variant ReferenceParams(const TField* field, const Variant& params) {
    // A blank or whitespace-only params means the field's own text is checked. A single value is
    // wrapped in a one-element array, so CheckValue always receives an array.
    if (params.IsBlank() || (params.IsString() && Trim(params.AsString()).empty()))
        return VarArrayOf({field->AsString()});
    if (!VarIsArray(params))
        return VarArrayOf({params});
    return params;
}

// GetDelimitedItem counts from 1, and each item is trimmed, so "A, B" gives "A" and "B".
std::vector<std::string> SplitNames(const std::string& list) {
    std::vector<std::string> names;
    for (int i = 1, count = CountItems(list, ","); i <= count; ++i)
        names.push_back(Trim(GetDelimitedItem(list, ",", i)));
    return names;
}

} // namespace

// ---- settings ----------------------------------------------------------------------------

TBrokers& TdmRadical::RequireBroker() const {
    // Every handler that needs the broker goes through this. A module without one fails with an
    // exception naming the module instead of dereferencing null.
    if (!Broker)
        throw Exception(Name() + " has no broker");
    return *Broker;
}

// An assigned Converter wins. Otherwise the owner's components are searched on each call and the
// first TCodeConverter found is used. The result is null when there is neither a converter nor an
// owner.
TCodeConverter* TdmRadical::ActiveConverter() const {
    if (Converter || !Owner())
        return Converter;
    for (int i = 0; i < Owner()->ComponentCount(); ++i)
        if (auto* converter = dynamic_cast<TCodeConverter*>(Owner()->Components(i)))
            return converter;
    return nullptr;
}

std::string TdmRadical::ToDatabaseText(const std::string& text) const {
    TCodeConverter* converter = ActiveConverter();
    // Without a converter the text passes through unchanged.
    return converter ? VarToStr(converter->ScreenToDB(text)) : text;
}

std::string TdmRadical::MaskYear() const {
    // DateOrder 4 shows years as two mask digits and 5 as three; every other order shows four. The
    // date, year-month and year masks all take their year part from here.
    switch (DateOrder) {
    case 4:
        return "99";
    case 5:
        return "999";
    default:
        return "9999";
    }
}

std::string TdmRadical::DisplaySeparator() const {
    // Only the first character of DateSeparator is displayed, while the set-text handlers split
    // and parse with the whole DateSeparator.
    return DateSeparator.substr(0, 1);
}

void TdmRadical::RefuseWith(const std::string& code) {
    // Abort raises, so nothing after a RefuseWith call runs in the calling handler and the value
    // being set or validated is not stored.
    RequireBroker().ShowMsg("E", code);
    Abort();
}

void TdmRadical::StoreEntry(TField* field, const std::string& text, const std::string& code) {
    // FitToField cuts to the field size. For a six-character field, "2024123" would become
    // "202412", a value the user did not type, so it is refused with the caller's code instead.
    if (field->FitToField(text) != text)
        RefuseWith(code); // cut, it would be another value than the one typed
    field->SetAsString(text);
}

// ---- dates -------------------------------------------------------------------------------

void TdmRadical::DateFieldGetText(TField* sender, std::string& text, bool) {
    // A null value shows as empty. A date-typed field is read as a date; a string field holds
    // yyyymmdd text, which YMDToDate parses.
    text.clear();
    if (sender->IsNull())
        return;
    double date = IsDateTyped(sender) ? sender->AsDateTime() : YMDToDate(sender->AsString());
    text = FormatDateByStyle(DateOrder, DisplaySeparator(), date);
}

void TdmRadical::DateFieldSetText(TField* sender, const std::string& text) {
    // In the date-typed branch a parse result of zero or less means no date. The field is then
    // cleared rather than refused, so an emptied mask removes the date.
    if (IsDateTyped(sender)) {
        double date = ParseDateByStyle(text, DateOrder, DateSeparator);
        if (date <= 0) {
            sender->Clear();
            return;
        }
        // The parse rolls a day past the month's end into the next month: that is another day
        // than the one typed, so such an entry is no date.
        if (FormatDateTime("yyyymmdd", date) != DateTextToYMD(text, DateOrder, DateSeparator))
            RefuseWith("000005");
        sender->SetAsDateTime(date);
        return;
    }
    // String fields store the yyyymmdd text. A result of "0" is stored as an empty text, and a
    // result too long for the field is refused.
    std::string stored = DateTextToYMD(text, DateOrder, DateSeparator);
    StoreEntry(sender, stored == "0" ? "" : stored, "000005");
}

void TdmRadical::DateFieldValidate(TField* sender) {
    if (!IsEditing(sender) || sender->IsNull())
        return;
    // A date-typed value is first written as yyyymmdd, so both field kinds go through the same
    // IsValidYMD check.
    std::string stored =
        IsDateTyped(sender) ? FormatDateTime("yyyymmdd", sender->AsDateTime()) : sender->AsString();
    if (!IsValidYMD(stored))
        RefuseWith("000005");
}

std::string TdmRadical::DateFieldEditMask() const {
    // Orders 2 and 3 put the two-digit parts first and the year last; the other orders put the
    // year first. For example, order 3 with "/" gives "99/99/9999;1; " and order 4 gives
    // "99/99/99;1; ".
    std::string s = DateSeparator;
    if (DateOrder == 2 || DateOrder == 3)
        return MaskOf("99" + s + "99" + s + MaskYear());
    return MaskOf(MaskYear() + s + "99" + s + "99");
}

void TdmRadical::DateTimeFieldGetText(TField* sender, std::string& text, bool) {
    text.clear();
    if (sender->IsNull())
        return;
    // Branches as DateFieldGetText does, with the string form parsed as a date and time.
    double stamp =
        IsDateTyped(sender) ? sender->AsDateTime() : YMDHMSToDateTime(sender->AsString());
    text = FormatDateTimeByStyle(DateOrder, DisplaySeparator(), stamp);
}

// ---- year-months -------------------------------------------------------------------------

void TdmRadical::YMFieldGetText(TField* sender, std::string& text, bool) {
    text.clear();
    std::string stored = sender->AsString();
    if (Trim(stored).empty())
        return;
    std::string yearText = Copy(stored, 1, 4);
    std::string month = Copy(stored, 5, 2);
    int year = 0;
    // Each string comparison rejects a part that is empty or starts with a character below '0',
    // such as a blank or '-'. The month is shown as stored, without a numeric check.
    if (!(yearText > "0" && month > "0") || !TryStrToInt(yearText, year))
        return;
    std::string s = DisplaySeparator();
    // Stored "202403" shows as "03/2024" for orders 2 and 3, "113/03" for 4 and 5, and "2024/03"
    // otherwise. A stored 1999 shows "88" under order 4 and "088" under order 5.
    switch (DateOrder) {
    case 2:
    case 3:
        text = month + s + Format("%.4d", year);
        break;
    case 4:
        text = IntToStr(year - 1911) + s + month;
        break;
    case 5:
        text = Format("%.3d", year - 1911) + s + month;
        break;
    default:
        text = Format("%.4d", year) + s + month;
    }
}

std::string TdmRadical::EncodeYearMonth(const std::string& text) const {
    // Returns "" when either part is missing or the year is no integer. Orders 4 and 5 add 1911,
    // so "113/3" under order 4 becomes "202403". The month is only padded to two digits, never
    // range-checked here.
    auto [first, rest] = SplitAt(Trim(text), DateSeparator);
    std::string second = Trim(rest);
    if (!(first > "0" && second > "0"))
        return "";
    bool monthFirst = DateOrder == 2 || DateOrder == 3;
    std::string yearToken = monthFirst ? second : first;
    std::string month = monthFirst ? first : second;
    int year = 0;
    if (!TryStrToInt(yearToken, year))
        return "";
    if (DateOrder == 4 || DateOrder == 5)
        year += 1911;
    return Format("%.4d", year) + PadLeft(month, 2, "0");
}

void TdmRadical::YMFieldSetText(TField* sender, const std::string& text) {
    std::string stored = EncodeYearMonth(text);
    // Too long for the field: a month of three digits, else a year of five.
    bool monthFirst = DateOrder == 2 || DateOrder == 3;
    auto [first, second] = SplitAt(Trim(text), DateSeparator);
    std::string month = Trim(monthFirst ? first : second);
    // An empty encoding stores an empty value. Under order 1, "2024/123" encodes as "2024123" and
    // is refused with the month code, while any other overflow is refused with the year code.
    StoreEntry(sender, stored, month.size() > 2 ? "100002" : "200820");
}

void TdmRadical::YMFieldValidate(TField* sender) {
    std::string stored = sender->AsString();
    if (!IsEditing(sender) || stored.empty())
        return;
    // The year must be 1753 to 9999 and the text at least six characters long. The month check
    // runs only once the year has passed, because RefuseWith aborts.
    int year = NumberOr(Copy(stored, 1, 4), 0);
    if (stored.size() < 6 || year < 1753 || year > 9999)
        RefuseWith("200820");
    int month = NumberOr(Copy(stored, 5, 2), 0);
    if (month < 1 || month > 12)
        RefuseWith("100002");
}

std::string TdmRadical::YMFieldEditMask() const {
    // For example, order 5 with "/" gives "99/999;1; ".
    if (DateOrder == 2 || DateOrder == 3)
        return MaskOf("99" + DateSeparator + MaskYear());
    return MaskOf(MaskYear() + DateSeparator + "99");
}

// ---- month-days --------------------------------------------------------------------------

void TdmRadical::MDFieldGetText(TField* sender, std::string& text, bool) {
    text.clear();
    std::string stored = sender->AsString();
    if (stored.empty())
        return;
    // Stored "1225" shows "25/12" under order 3 and "12/25" under every other order.
    std::string month = Copy(stored, 1, 2);
    std::string day = Copy(stored, 3, 2);
    std::string s = DisplaySeparator();
    text = DateOrder == 3 ? day + s + month : month + s + day;
}

void TdmRadical::MDFieldSetText(TField* sender, const std::string& text) {
    // The untouched mask (blanks around the separator) means no entry.
    if (text == "  " + DateSeparator + "  " || Trim(text).empty()) {
        StoreText(sender, "");
        return;
    }
    // A missing or non-numeric part becomes 0, so "12/" stores "1200", which MDFieldValidate later
    // refuses. Under order 3 the day is typed first, so the two parts are swapped back before
    // storing as mmdd.
    auto [first, second] = SplitAt(text, DateSeparator);
    int month = NumberOr(first, 0);
    int day = NumberOr(second, 0);
    if (DateOrder == 3)
        std::swap(month, day);
    StoreEntry(sender, Format("%.2d%.2d", month, day), "000005");
}

void TdmRadical::MDFieldValidate(TField* sender) {
    std::string stored = sender->AsString();
    if (!IsEditing(sender) || stored.empty())
        return;
    // The current year is put in front so the month-day can take the full-date check. February 29
    // is therefore judged against this year.
    unsigned short year = 0, month = 0, day = 0;
    DecodeDate(Date(), year, month, day);
    if (!IsValidYMD(Format("%.4d", static_cast<int>(year)) + stored))
        RefuseWith("000005");
}

std::string TdmRadical::MDFieldEditMask() const {
    return MaskOf("99" + DateSeparator + "99");
}

// ---- years -------------------------------------------------------------------------------

void TdmRadical::YearFieldGetText(TField* sender, std::string& text, bool) {
    text.clear();
    std::string stored = sender->AsString();
    if (Trim(stored).empty())
        return;
    // Stored 2024 shows "113" under order 4, "113" under order 5 and "2024" otherwise; 1920 shows
    // "9" under order 4 but "009" under order 5.
    std::string yearText = Copy(stored, 1, 4);
    int year = 0;
    if (!(yearText > "0") || !TryStrToInt(yearText, year))
        return;
    if (DateOrder == 4)
        text = IntToStr(year - 1911);
    else if (DateOrder == 5)
        text = Format("%.3d", year - 1911);
    else
        text = Format("%.4d", year);
}

void TdmRadical::YearFieldSetText(TField* sender, const std::string& text) {
    // Orders 1 to 3 store the typed year as four digits, and orders 4 and 5 add 1911, so "113"
    // stores "2024". A non-number stores "0000" or "1911". Any other DateOrder clears the field
    // and drops the entry.
    int year = NumberOr(text, 0);
    if (DateOrder >= 1 && DateOrder <= 3)
        StoreEntry(sender, Format("%.4d", year), "200820");
    else if (DateOrder == 4 || DateOrder == 5)
        StoreEntry(sender, Format("%.4d", year + 1911), "200820");
    else
        StoreText(sender, "");
}

std::string TdmRadical::YearFieldEditMask() const {
    return MaskOf(MaskYear());
}

// ---- clock times -------------------------------------------------------------------------

void TdmRadical::TimeFieldGetText(TField* sender, std::string& text, bool) {
    text.clear();
    std::string stored = sender->AsString();
    if (stored.empty())
        return;
    // Stored "0930" shows "09:30". The min keeps substr in range for a text shorter than two
    // characters: "9" shows "9:".
    text = Copy(stored, 1, 2) + ":" + stored.substr(std::min<std::size_t>(2, stored.size()));
}

void TdmRadical::TimeFieldSetText(TField* sender, const std::string& text) {
    // The untouched mask "  :  " trims to ":", so it clears the field like an empty entry.
    if (Trim(text).empty() || Trim(text) == ":") {
        StoreText(sender, "");
        return;
    }
    auto [hours, minutes] = SplitAt(text, ":");
    // "9:5" stores "0905". An hour or minute above 99 makes the text longer than four characters,
    // which is refused when the field is that short.
    StoreEntry(sender, Format("%.2d%.2d", NumberOr(hours, 0), NumberOr(minutes, 0)), "100187");
}

void TdmRadical::TimeFieldValidate(TField* sender) {
    std::string stored = sender->AsString();
    if (!IsEditing(sender) || stored.empty())
        return;
    // The text must be exactly four digits: hours 00 to 23, minutes 00 to 59; a non-numeric part
    // reads as -1 and fails.
    int hours = NumberOr(Copy(stored, 1, 2), -1);
    int minutes = NumberOr(Copy(stored, 3, 2), -1);
    if (stored.size() != 4 || hours < 0 || hours > 23 || minutes < 0 || minutes > 59)
        RefuseWith("100187");
}

std::string TdmRadical::TimeFieldEditMask() const {
    return MaskOf("99:99");
}

// ---- days and months ---------------------------------------------------------------------

void TdmRadical::DayFieldSetText(TField* sender, const std::string& text) {
    // Unlike NumberOr, StrToInt raises on a non-number instead of storing 0. "7" stores "07".
    StoreEntry(sender, Trim(text).empty() ? "" : Format("%.2d", StrToInt(Trim(text))), "000005");
}

void TdmRadical::DayFieldValidate(TField* sender) {
    std::string stored = sender->AsString();
    if (!IsEditing(sender) || stored.empty())
        return;
    // Any day from 1 to 31 passes, whatever the month.
    int day = NumberOr(stored, 0);
    if (day < 1 || day > 31)
        RefuseWith("000005");
}

std::string TdmRadical::DayFieldEditMask() const {
    return MaskOf("99");
}

void TdmRadical::MonthFieldSetText(TField* sender, const std::string& text) {
    // Same as DayFieldSetText, with the month message code on overflow.
    StoreEntry(sender, Trim(text).empty() ? "" : Format("%.2d", StrToInt(Trim(text))), "100002");
}

void TdmRadical::MonthFieldValidate(TField* sender) {
    std::string stored = sender->AsString();
    if (!IsEditing(sender) || stored.empty())
        return;
    int month = NumberOr(stored, 0);
    if (month < 1 || month > 12)
        RefuseWith("100002");
}

std::string TdmRadical::MonthFieldEditMask() const {
    return MaskOf("99");
}

// ---- durations ---------------------------------------------------------------------------

void TdmRadical::SecondFldGetText(TField* sender, std::string& text, bool) {
    text = sender->IsNull() ? "" : SecondsToDurationText(sender->AsLargeInt());
}

void TdmRadical::SecondFldSetText(TField* sender, const std::string& text) {
    // An exact "0" is stored without the duration check. Other entries are split at ':' with
    // missing parts as 0, so "12:30" is 12 hours 30 minutes.
    if (text == "0") {
        sender->SetAsLargeInt(0);
        return;
    }
    int hours = NumberOr(GetDelimitedItem(text, ":", 1), 0);
    int minutes = NumberOr(GetDelimitedItem(text, ":", 2), 0);
    int seconds = NumberOr(GetDelimitedItem(text, ":", 3), 0);
    // Re-formatting to hhhh:mm:ss lets IsValidDuration check the parts; an hour beyond four digits
    // makes the text longer than ten characters and is refused.
    if (!IsValidDuration(Format("%.4d:%.2d:%.2d", hours, minutes, seconds)))
        RefuseWith("100187");
    // Stored as total seconds: 12:30:00 gives 12*3600 + 30*60 = 45000.
    sender->SetAsLargeInt(static_cast<std::int64_t>(hours) * 3600 + minutes * 60 + seconds);
}

std::string TdmRadical::SecondFieldEditMask() const {
    return MaskOf("9999:99:99");
}

// An empty text is valid. Otherwise the layout must be exactly hhhh:mm:ss, with minutes and
// seconds from 0 to 59 and hours limited only by their four digits; "0012:60:00" fails.
bool TdmRadical::IsValidDuration(const std::string& text) const {
    if (text.empty())
        return true;
    if (text.size() != 10 || text[4] != ':' || text[7] != ':')
        return false;
    int hours = NumberOr(text.substr(0, 4), -1);
    int minutes = NumberOr(text.substr(5, 2), -1);
    int seconds = NumberOr(text.substr(8, 2), -1);
    return hours >= 0 && minutes >= 0 && minutes <= 59 && seconds >= 0 && seconds <= 59;
}

// ---- percentages and numbers -------------------------------------------------------------

void TdmRadical::PercentFieldGetText(TField* sender, std::string& text, bool) {
    // The field holds a fraction, so 0.125 shows "12.50%".
    text = sender->IsNull() ? "" : Format("%3.2f%%", sender->AsFloat() * 100);
}

void TdmRadical::PercentFieldSetText(TField* sender, const std::string& text) {
    // Everything from the first '%' on is dropped. The two halves around the first '.' are trimmed
    // apart, because mask blanks can sit inside them: " 12. 5%" becomes "12.5", stored as 0.125.
    // Text that still does not parse stores 0 rather than being refused.
    std::string entry = text.substr(0, text.find('%'));
    auto [whole, fraction] = SplitAt(entry, ".");
    std::string number = Trim(whole);
    if (!Trim(fraction).empty())
        number += "." + Trim(fraction);
    double value = 0;
    sender->SetAsFloat(TryStrToFloat(number, value) ? value / 100 : 0);
}

std::string TdmRadical::PercentFieldEditMask() const {
    return MaskOf("###.##%");
}

// A negative digit count keeps the current format. Zero allows up to seven optional decimals, and
// a positive count fixes that many decimals, capped at 11: 2 gives "#,##0.00".
std::string TdmRadical::NumberFieldDisplayFormat(int digits, const std::string& current) const {
    if (digits < 0)
        return current;
    if (digits == 0)
        return "#,##0.#######";
    return "#,##0." + std::string(std::min(digits, 11), '0');
}

std::string TdmRadical::NumberFieldEditFormat() const {
    return "##0.#######";
}

// ---- texts in the database code page -----------------------------------------------------

void TdmRadical::DOGetText(TField* sender, std::string& text, bool) {
    // Shows the stored text converted from the database code page to the screen one; with no
    // converter it is shown as stored. DOSetText does the reverse.
    text = sender->AsString();
    if (TCodeConverter* converter = ActiveConverter())
        text = VarToStr(converter->DBToScreen(text));
}

void TdmRadical::DOSetText(TField* sender, const std::string& text) {
    // The converted text is cut to the field size without refusal.
    StoreText(sender, ToDatabaseText(text));
}

// ---- codes looked up on input ------------------------------------------------------------

void TdmRadical::LookupCode(TField* field, const std::string& entry, const std::string& tableCode,
                            const std::string& functionCode, const Variant& keys) {
    // Blank keys make the entry itself the only key. Given keys are converted to the database code
    // page here, while the entry has been converted by the caller, and a single key is wrapped in
    // an array.
    Variant keyArray;
    if (keys.IsBlank() || (keys.IsString() && Trim(keys.AsString()).empty())) {
        keyArray = VarArrayOf({entry});
    } else {
        TCodeConverter* converter = ActiveConverter();
        keyArray = converter ? converter->ScreenToDB(keys) : keys;
        if (!VarIsArray(keyArray))
            keyArray = VarArrayOf({keyArray});
    }
    Variant rows;
    // The broker fills rows. The first cell of the first row replaces the entry; when no such cell
    // comes back, the entry is stored as typed. Focus then returns to the field's control.
    RequireBroker().OpenF2Window(tableCode, functionCode, keyArray, entry, false, false, 0, "", "",
                                 "", rows);
    bool found = VarIsArray(rows) && rows.Array().Count() > 0 && VarIsArray(rows[0]) &&
                 rows[0].Array().Count() > 0;
    StoreText(field, found ? VarToStr(rows[0][0]) : entry);
    field->FocusControl();
}

void TdmRadical::BarCodeFieldSetText(TField* sender, const std::string& text) {
    // Entry point with the registered set-text signature: blank keys, and the function and table
    // codes take their defaults.
    BarCodeFieldSetText(sender, text, Variant());
}

void TdmRadical::BarCodeFieldSetText(TField* sender, const std::string& text, const Variant& keys,
                                     const std::string& functionCode,
                                     const std::string& tableCode) {
    if (Trim(text).empty()) {
        StoreText(sender, "");
        return;
    }
    std::string entry = ToDatabaseText(text);
    // When a bar-code kind field is set and holds "2", the entry is first looked up in INVMH with
    // function 01. A hit is stored and ends the handler; a miss falls through to the SYS053
    // handling.
    if (BarCodeKindField && BarCodeKindField->AsString() == "2") {
        Variant rows;
        RequireBroker().OpenF2Window("INVMH", "01", VarArrayOf({entry}), entry, false, false, 0, "",
                                     "", "", rows);
        if (VarIsArray(rows) && rows.Array().Count() > 0 && VarIsArray(rows[0]) &&
            rows[0].Array().Count() > 0) {
            StoreText(sender, VarToStr(rows[0][0]));
            sender->FocusControl();
            return;
        }
    }
    // "1" stores the converted entry as typed, "2" looks it up with the function code plus one,
    // and "3" looks it up with the function code itself.
    std::string mode = RequireBroker().GetSysParam("SYS053");
    if (mode == "1")
        StoreText(sender, entry);
    else if (mode == "2")
        LookupCode(sender, entry, tableCode, NextFunctionCode(functionCode), keys);
    else if (mode == "3")
        LookupCode(sender, entry, tableCode, functionCode, keys);
    // Any other setting is not defined for bar codes: the entry is dropped.
}

void TdmRadical::CostFieldSetText(TField* sender, const std::string& text) {
    CostFieldSetText(sender, text, Variant());
}

void TdmRadical::CostFieldSetText(TField* sender, const std::string& text, const Variant& keys,
                                  const std::string& functionCode, const std::string& tableCode) {
    if (Trim(text).empty()) {
        StoreText(sender, "");
        return;
    }
    std::string entry = ToDatabaseText(text);
    // Unlike SYS053 for bar codes, every value other than "1" here leads to a lookup: "2" uses the
    // next function code and any other value the given one.
    std::string mode = RequireBroker().GetSysParam("SYS056");
    if (mode == "1")
        StoreText(sender, entry);
    else
        LookupCode(sender, entry, tableCode,
                   mode == "2" ? NextFunctionCode(functionCode) : functionCode, keys);
}

void TdmRadical::CustomerFieldSetText(TField* sender, const std::string& text) {
    if (Trim(text).empty()) {
        StoreText(sender, "");
        return;
    }
    std::string entry = ToDatabaseText(text);
    // Customers always look up in COPMA: function 62 for "2", 61 for any other value except "1",
    // which stores the entry as typed.
    std::string mode = RequireBroker().GetSysParam("SYS054");
    if (mode == "1")
        StoreText(sender, entry);
    else
        LookupCode(sender, entry, "COPMA", mode == "2" ? "62" : "61", Variant());
}

void TdmRadical::ProviderFieldSetText(TField* sender, const std::string& text,
                                      const std::string& functionCode) {
    if (Trim(text).empty()) {
        StoreText(sender, "");
        return;
    }
    std::string entry = ToDatabaseText(text);
    // Providers look up in PURMA, with the caller's function code or the one after it when SYS055
    // is "2".
    std::string mode = RequireBroker().GetSysParam("SYS055");
    if (mode == "1")
        StoreText(sender, entry);
    else
        LookupCode(sender, entry, "PURMA",
                   mode == "2" ? NextFunctionCode(functionCode) : functionCode, Variant());
}

// ---- reference checks --------------------------------------------------------------------

bool TdmRadical::CheckReference(TField* field, const std::string& tableCode,
                                const std::string& mode, Variant& row, const Variant& params,
                                const std::string& functionCode) {
    // The row is reset first, so a caller never sees an earlier row. An empty field counts as
    // valid without asking the server.
    row = Unassigned();
    if (field->AsString().empty())
        return true;
    TBrokers& broker = RequireBroker();
    if (broker.CheckValue(tableCode, functionCode, ReferenceParams(field, params), row))
        return true;
    // Mode "E" shows an error naming the field and aborts; "W" warns and returns false; any other
    // mode, such as LookupReference's "N", just returns false.
    if (mode == "E") {
        broker.ShowMsg("E", "000001", {field->DisplayLabel()});
        Abort();
    }
    if (mode == "W")
        broker.ShowMsg("W", "000004", {field->DisplayLabel()});
    return false;
}

bool TdmRadical::CheckReferenceFill(TField* field, const std::string& tableCode,
                                    const std::string& mode, const Variant& params,
                                    const std::string& fieldList, const std::string& functionCode) {
    Variant row;
    if (!CheckReference(field, tableCode, mode, row, params, functionCode))
        return false;
    // Fill happens only while editing. When the field is empty, CheckReference returned true with
    // no row, so every target field is emptied instead.
    if (!IsEditing(field))
        return true;
    bool clear = field->AsString().empty();
    int columns = VarIsArray(row) ? row.Array().Count() : 0;
    std::vector<std::string> names = SplitNames(fieldList);
    // Target fields take the row's cells by position: the i-th name gets cell i. A name missing
    // from the dataset is skipped but still uses its position, so "A, B" with a row of two cells
    // gives A the first and B the second.
    for (int i = 0; i < static_cast<int>(names.size()); ++i) {
        TField* target = names[i].empty() ? nullptr : field->DataSet()->FindField(names[i]);
        if (!target)
            continue;
        if (clear)
            AssignFieldText(target, "", false);
        else if (i < columns)
            AssignFieldText(target, VarToStr(row[i]), false);
    }
    return true;
}

bool TdmRadical::LookupReference(TField* field, const std::string& tableCode, Variant& row,
                                 const Variant& params, const std::string& functionCode) {
    return CheckReference(field, tableCode, "N", row, params, functionCode);
}

bool TdmRadical::GetReferenceValues(TField* field, const std::string& tableCode, Variant& values,
                                    const Variant& params, const std::string& functionCode) {
    Variant row;
    bool found = LookupReference(field, tableCode, row, params, functionCode);
    // Values come out count-first: a row of three cells becomes [3, c0, c1, c2], and no row
    // becomes [0]. The return value tells only whether the reference was found.
    std::vector<Variant> items{Variant(0)};
    if (VarIsArray(row)) {
        items = row.Array().Items();
        items.insert(items.begin(), Variant(static_cast<int>(items.size())));
    }
    values = VarArrayOf(items);
    return found;
}

// Mirrors CheckReference: finding a row is the failure. An empty key list means the field's own
// name, and key names go through FieldByName, which raises for a name the dataset lacks.
bool TdmRadical::CheckDuplicateKey(TField* field, const std::string& tableCode,
                                   const std::string& mode, const std::string& keyFields,
                                   const std::string& functionCode) {
    if (!IsEditing(field) || field->AsString().empty())
        return true;
    std::vector<Variant> keys;
    for (const std::string& name : SplitNames(keyFields.empty() ? field->FieldName() : keyFields))
        keys.push_back(field->DataSet()->FieldByName(name)->AsString());
    TBrokers& broker = RequireBroker();
    Variant row;
    if (!broker.CheckValue(tableCode, functionCode, VarArrayOf(keys), row))
        return true;
    if (mode == "E") {
        broker.ShowMsg("E", "000002", {field->DisplayLabel()});
        Abort();
    }
    if (mode == "W")
        broker.ShowMsg("W", "000005", {field->DisplayLabel()});
    return false;
}

// Only while editing or inserting, and only null data fields of string, fixed-char, wide-string,
// smallint, integer or float type. Other types, such as large integers, currency and dates, stay
// null.
void TdmRadical::FillNullFields(TDataSet* dataSet) {
    if (!dataSet || (dataSet->State() != dsEdit && dataSet->State() != dsInsert))
        return;
    for (int i = 0; i < dataSet->FieldCount(); ++i) {
        TField* field = dataSet->Fields()[i];
        if (field->FieldKind() != fkData || !field->IsNull())
            continue;
        TFieldType type = field->DataType();
        bool isText = type == ftString || type == ftFixedChar || type == ftWideString;
        bool isNumber = type == ftSmallint || type == ftInteger || type == ftFloat;
        if (!isText && !isNumber)
            continue;
        // The field's own validator would judge an empty value that nobody entered; a field
        // the user may not change (one derived from another) gets its empty value all the same.
        TFieldNotifyEvent validator = field->OnValidate;
        bool readOnly = field->ReadOnly();
        field->OnValidate = nullptr;
        field->SetReadOnly(false);
        // Text fields get "" directly. Numbers get "0" through SetText, so the field's own
        // set-text conversion applies. A failure restores the validator and read-only flag before
        // rethrowing, so the field never stays unguarded.
        try {
            if (isText)
                field->SetAsString("");
            else
                field->SetText("0");
        } catch (...) {
            field->OnValidate = validator;
            field->SetReadOnly(readOnly);
            throw;
        }
        field->OnValidate = validator;
        field->SetReadOnly(readOnly);
    }
}

// ---- the application server session -------------------------------------------------------

namespace {

/// Field sizes count bytes of the site's database code page: the client settings name it.
void UseDatabaseCodePage(const TMarvestIni& settings) {
    // A code page that is not a number reads as 0. Only a supported code page replaces the current
    // one.
    int codePage = StrToIntDef(settings.DBCodePage, 0);
    if (IsCodePageSupported(codePage))
        SetDatabaseCodePage(codePage);
}

/// The first configured server's address and port; no address when the site configuration
/// reports an error. The settings' database code page becomes the one of field sizes.
void ReadServerAddress(std::string& address, int& port) {
    address.clear();
    // Port 211 is the default and is kept when the port cell is no number. The code page is
    // applied even when the configuration reports an error.
    port = 211;
    TMarvestIniC settings;
    UseDatabaseCodePage(settings);
    if (!settings.ErrorCode.empty() || VarArrayDimCount(settings.ServerAddresses) != 2)
        return;
    const VariantArray& addresses = settings.ServerAddresses.Array();
    // ServerAddresses is two-dimensional: first index 0 is the address and 1 the port, and the
    // second index runs over servers, of which the lowest is taken.
    int first = addresses.LowBound(2);
    address = VarToStr(addresses.At(0, first));
    port = StrToIntDef(VarToStr(addresses.At(1, first)), 211);
}

/// Opens a connection: a loopback one gets its server object in process.
void OpenConnection(TSocketConnection& connection, bool local) {
    // An open connection is left alone. A local one gets its server object created in process from
    // the server name instead of opening a socket.
    if (connection.Connected())
        return;
    if (local)
        connection.SetAppServer(CreateOleObject(connection.ServerName()));
    else
        connection.Open();
}

/// The audit field names, with the language keys and default texts of their labels.
struct TAuditField {
    // Matched against dataset field names without regard to case.
    const char* Name;
    const char* LabelKey;
    const char* LabelText;
};
// IsAuditField, SetAuditFieldsVisible and LabelAuditFields all read this table, so a row added
// here takes part in all three.
constexpr TAuditField AuditFields[] = {
    {"COMPANY", "sCompany", "公司编号"}, {"CREATOR", "sCreator", "录入者"},
    {"USR_GROUP", "sGroup", "组编号"},   {"CREATE_DATE", "sCreateDate", "录入日期"},
    {"MODIFIER", "sModifier", "更改者"}, {"MODI_DATE", "sModiDate", "更改日期"},
    {"FLAG", "sFlag", "标识"},
};

} // namespace

bool TdmRadical::IsLocalServer() const {
    // Local only while MIDAS's address equals the loopback address. An empty configured address is
    // therefore not local.
    return MIDAS->Address() == LoopbackAddress;
}

// No server object yields false without a message; a refused login yields false after showing the
// reason. On acceptance, ServerData is loaded from "SvrData" before the lookup connection and
// datasets open. Nested datasets come last because they open only under an active master.
bool TdmRadical::ConnectServer() {
    TBrokers& broker = RequireBroker();
    std::string address;
    int port = 211;
    ReadServerAddress(address, port);
    MIDAS->Close();
    MIDAS->SetAddress(address);
    MIDAS->SetObjectBroker(nullptr);
    MIDAS->SetPort(port);
    OpenConnection(*MIDAS, IsLocalServer());
    AppServer = MIDAS->GetServer();
    if (!AppServer.IsDispatch())
        return false;

    // The server reads the login array in this order: program, user, company, database, login
    // flag, program flag. Answer 0 accepts.
    Variant login = VarArrayOf({broker.ProgramID, broker.UserID, broker.CompanyID, broker.DBName,
                                LoginFlag, broker.ProgramFlag});
    int answer = AppServer.Call("Connect", ByRef{login}).AsInteger();
    if (answer != 0) {
        // The server serves nothing after a refused login: the reason is all there is. The
        // server object is dropped, so no later call asks it and fails with another text.
        AppServer = Variant();
        MIDAS->Close();
        MessageDlg(LoginRefusal(answer), mtError, {mbOK});
        return false;
    }
    broker.ServerData.SetText(VarToStr(AppServer.Call("SvrData")));
    ConnectLookUpServer();
    OpenDataSets();
    OpenNestedDataSets();
    return true;
}

// Answers 1 to 4 name the user, company or database in a language-table text with a built-in
// default. Any other answer shows its number.
std::string TdmRadical::LoginRefusal(int answer) const {
    const TBrokers& broker = RequireBroker();
    auto text = [](const char* key, const char* defaultText) {
        return GetLangMessage(dtClient, "TdmRadical", key, defaultText);
    };
    switch (answer) {
    case 1:
        return Format(text("sLoginUnknownUser", "服务器拒绝登录：用户 %s 不存在。"), broker.UserID);
    case 2:
        return Format(text("sLoginDisabledUser", "服务器拒绝登录：用户 %s 已停用。"),
                      broker.UserID);
    case 3:
        return Format(text("sLoginWrongCompany", "服务器拒绝登录：公司 %s 不在数据库 %s 中。"),
                      broker.CompanyID, broker.DBName);
    case 4:
        return Format(text("sLoginNoDatabase", "服务器拒绝登录：数据库 %s 不存在。"),
                      broker.DBName);
    default:
        return Format(text("sLoginRefused", "服务器拒绝登录（回答 %d）。"), answer);
    }
}

// Follows MIDAS's address and port, so it must run after MIDAS is set up. It always returns true.
bool TdmRadical::ConnectLookUpServer() {
    scLookUpData->Close();
    scLookUpData->SetAddress(MIDAS->Address());
    scLookUpData->SetPort(MIDAS->Port());
    scLookUpData->SetObjectBroker(nullptr);
    OpenConnection(*scLookUpData, scLookUpData->Address() == LoopbackAddress);
    return true;
}

// A dataset whose master is closed is passed over here and is not retried later in this method.
void TdmRadical::OpenNestedDataSets() {
    for (int i = 0; i < ComponentCount(); ++i) {
        auto* dataSet = dynamic_cast<TClientDataSet*>(Components(i));
        // A nested dataset opens with its master; one whose master is closed waits for it.
        if (dataSet && dataSet->DataSetField() && !dataSet->Active() &&
            dataSet->DataSetField()->DataSet() && dataSet->DataSetField()->DataSet()->Active())
            dataSet->Open();
    }
}

bool TdmRadical::ApplyDataSet(TClientDataSet* dataSet) {
    return ApplyDataSetUpdates(Broker, dataSet);
}

// A negative FLAG marks a change already stamped and not yet saved, so editing a record twice
// stamps it once. ServerDate is the value from the last RefreshServerDate.
void TdmRadical::StampAuditFields(TDataSet* dataSet) {
    TField* flag = dataSet->FindField("FLAG");
    int count = flag ? StrToIntDef(Trim(flag->AsString()), 0) : 0;
    if (count < 0)
        return; // stamped already; the change is still pending
    auto assign = [dataSet](const char* name, const std::string& text) {
        AssignFieldText(dataSet->FindField(name), text, false);
    };
    if (dataSet->State() == dsInsert) {
        TBrokers& broker = RequireBroker();
        assign("COMPANY", broker.CompanyID);
        assign("CREATOR", broker.UserID);
        assign("CREATE_DATE", ServerDate);
        assign("USR_GROUP", broker.UserGroup);
        assign("FLAG", "-1");
    } else if (dataSet->State() == dsEdit) {
        assign("MODIFIER", RequireBroker().UserID);
        assign("MODI_DATE", ServerDate);
        // The counter goes up by one and is negated until saved: a saved 5 becomes -6, which
        // CommitFlags turns into 6. A saved 999 wraps to 0.
        assign("FLAG", IntToStr(-((count + 1) % 1000)));
    }
}

bool TdmRadical::IsAuditField(const std::string& name) {
    return std::any_of(std::begin(AuditFields), std::end(AuditFields),
                       [&name](const TAuditField& audit) { return SameText(name, audit.Name); });
}

void TdmRadical::SetAuditFieldsVisible(TDataSet* dataSet, bool visible) {
    // Shown audit fields become read-only and hidden ones writable. Controls are disabled for the
    // scope of the loop.
    TControlsDisabled disabled(dataSet);
    for (const TAuditField& audit : AuditFields)
        if (TField* field = dataSet->FindField(audit.Name)) {
            field->SetVisible(visible);
            field->SetReadOnly(visible);
        }
}

void TdmRadical::LabelAuditFields(TDataSet* dataSet) {
    TControlsDisabled disabled(dataSet);
    for (const TAuditField& audit : AuditFields) {
        TField* field = dataSet->FindField(audit.Name);
        if (!field)
            continue;
        // Labels come from the language table, with the built-in text as fallback; the two date
        // fields also get date-and-time display.
        field->SetDisplayLabel(
            GetLangMessage(dtClient, "TdmRadical", audit.LabelKey, audit.LabelText));
        if (SameText(audit.Name, "CREATE_DATE") || SameText(audit.Name, "MODI_DATE"))
            field->OnGetText = TFieldGetTextEvent(this, &TdmRadical::DateTimeFieldGetText);
    }
}

// Without a server object, ServerDate keeps its value. When the call raises an Exception, the
// client's date as yyyymmdd is used instead.
void TdmRadical::RefreshServerDate() {
    if (!AppServer.IsDispatch())
        return;
    try {
        ServerDate = VarToStr(AppServer.Call("WhatIs", "TODAY"));
    } catch (const Exception&) {
        ServerDate = FormatDateTime("yyyymmdd", Date());
    }
}

// Labels go to the screen code page when a converter exists. String and memo fields get the
// code-page handlers only where no handler is set, so specific handlers assigned before this call
// are kept.
void TdmRadical::LocalizeFields() {
    TCodeConverter* converter = ActiveConverter();
    for (int i = 0; i < ComponentCount(); ++i) {
        auto* dataSet = dynamic_cast<TClientDataSet*>(Components(i));
        if (!dataSet)
            continue;
        TControlsDisabled disabled(dataSet);
        for (TField* field : dataSet->Fields()) {
            if (converter)
                field->SetDisplayLabel(VarToStr(converter->ToScreen(field->DisplayLabel())));
            if (field->DataType() != ftString && field->DataType() != ftMemo)
                continue;
            if (!field->OnGetText)
                field->OnGetText = TFieldGetTextEvent(this, &TdmRadical::DOGetText);
            if (!field->OnSetText)
                field->OnSetText = TFieldSetTextEvent(this, &TdmRadical::DOSetText);
        }
    }
}

namespace {

// These types go into a condition unquoted; any other type is quoted. Note that ftDate and ftTime
// are unquoted while ftDateTime is not in the list.
bool IsWrittenBare(TFieldType type) {
    switch (type) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftLargeint:
    case ftDate:
    case ftTime:
    case ftBytes:
    case ftVarBytes:
    case ftAutoInc:
        return true;
    default:
        return false;
    }
}

/// The name without its "table." qualifier.
std::string Unqualified(const std::string& name) {
    // "T.COL" gives "COL"; a name without a dot is returned as is.
    std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(dot + 1);
}

} // namespace

// Builds the condition from the current record's values. Each found field is paired with the next
// name from nameList, or with its own name when that runs out, and is qualified by tableName when
// not qualified already. Fields "A,B", names "X", table "T", A = "1" (string) and B = 2 (integer)
// give "T.X='1' and T.B=2". A field not found takes no name from the list, so later names pair
// with later fields.
void TdmRadical::BuildKeyCondition(TDataSet* dataSet, const std::string& fieldList,
                                   std::string& condition, const std::string& tableName,
                                   const std::string& nameList) {
    condition.clear();
    std::string fields = fieldList;
    std::string names = nameList;
    while (!fields.empty()) {
        std::string name = Trim(Unqualified(CutFirstItem(fields, ",")));
        TField* field = dataSet->FindField(name);
        if (name.empty() || !field)
            continue;
        std::string column = Trim(CutFirstItem(names, ","));
        if (column.empty())
            column = field->FieldName();
        if (column.find('.') == std::string::npos && !tableName.empty())
            column = tableName + "." + column;
        std::string value =
            IsWrittenBare(field->DataType()) ? field->AsString() : QuotedStr(field->AsString());
        condition += (condition.empty() ? "" : " and ") + column + "=" + value;
    }
}

namespace {

/// The record's key: the values of the named fields padded to their sizes, joined by "-".
std::string RecordKey(const TDataSet* dataSet, const std::string& keyList) {
    // Each value is padded to its field size, so a size-4 field holding "A1" gives "A1  ". Names
    // the dataset lacks are skipped.
    std::string names = keyList;
    std::string key;
    bool first = true;
    while (!names.empty()) {
        std::string name = Trim(Unqualified(CutFirstItem(names, ",")));
        TField* field = dataSet->FindField(name);
        if (!field)
            continue;
        key += (first ? "" : "-") + PadRight(field->AsString(), field->Size());
        first = false;
    }
    return key;
}

/// Walks the records and collects the keys missing from `allowed`, up to four; the dataset
/// stays on the first one found.
std::string DeniedKeys(TDataSet* dataSet, const std::string& keyList, const Variant& allowed) {
    // Allowed keys are compared as exact strings, padding included. The walk stops after four
    // denied keys and appends ";...". The dataset ends on the first denied record, or back where
    // it started when none is denied.
    std::vector<std::string> allowedKeys;
    if (VarIsArray(allowed))
        for (const Variant& key : allowed.Array().Items())
            allowedKeys.push_back(VarToStr(key));
    TControlsDisabled disabled(dataSet);
    TBookmark start = dataSet->GetBookmark();
    TBookmark firstDenied;
    std::string denied;
    int count = 0;
    for (dataSet->First(); !dataSet->Eof(); dataSet->Next()) {
        std::string key = RecordKey(dataSet, keyList);
        if (std::find(allowedKeys.begin(), allowedKeys.end(), key) != allowedKeys.end())
            continue;
        if (count == 0)
            firstDenied = dataSet->GetBookmark();
        denied += (count == 0 ? "" : ";") + key;
        if (++count == 4) {
            denied += ";...";
            break;
        }
    }
    dataSet->GotoBookmark(count > 0 ? firstDenied : start);
    return denied;
}

} // namespace

// An empty dataset is allowed without asking the server. The prefix gets a trailing "_" ("INV"
// becomes "INV_"), and ServerData's "INV_KEY" value names the columns.
bool TdmRadical::CheckKeyRights(TDataSet* dataSet, std::string prefix, const std::string& keyFields,
                                const std::string& tableName, std::string& denied) {
    denied.clear();
    if (dataSet->IsEmpty())
        return true;
    TBrokers& broker = RequireBroker();
    if (prefix.empty() || prefix.back() != '_')
        prefix += "_";
    std::string keyList = broker.ServerData.Values(prefix + "KEY");
    std::string condition;
    BuildKeyCondition(dataSet, keyFields, condition, tableName, keyList);

    int records = dataSet->RecordCount();
    Variant answer;
    try {
        Variant prefixArg = prefix;
        Variant conditionArg = condition;
        // The server receives the prefix, the condition and the record count. A failing call is
        // written to the alert log and treated as allowed.
        answer =
            AppServer.Call("GetBaseLimitedRecs", ByRef{prefixArg}, ByRef{conditionArg}, records);
    } catch (const std::exception& error) {
        WriteAlertLog(broker.ProgramID,
                      std::string("BaseCD-876(对单身或子单身加基础数据权限时出错):") + error.what(),
                      "D");
        return true;
    }
    try {
        if (!VarIsArray(answer))
            return true;
        // The first cell is the allowed count: 0 denies all and sets "ALL"; a negative count or
        // one equal to the record count allows all. Otherwise the second cell lists the allowed
        // keys, and DeniedKeys collects the rest. A non-array answer, or one that fails to read,
        // is treated as allowed.
        int allowed = answer.Array().At(answer.Array().LowBound()).AsInteger();
        if (allowed == 0) {
            denied = "ALL";
            return false;
        }
        if (allowed < 0 || allowed == records)
            return true;
        denied = DeniedKeys(dataSet, keyList, answer.Array().At(answer.Array().LowBound() + 1));
        return false;
    } catch (const std::exception& error) {
        WriteAlertLog(broker.ProgramID,
                      std::string("BaseCD-876(解读对单身或子单身加基础数据权限的结果时出错):") +
                          error.what(),
                      "D");
        return true;
    }
}
