/*
 * Data module base for a screen's header data. It owns cdsMain and cdsMainColor on the MIDAS
 * connection and binds cdsMain's events to the Header handlers. OpenDataSets reads the server's
 * table, key and select settings, then opens both datasets. Number fields get display and input
 * handlers by name from the published methods, and their digits come from three sources in turn:
 * quantity lists, numbered number types, and currency lists keyed by a currency field and digit
 * type. Currency digits are queried once per code and cached. Column capacities loaded from the
 * server bound what a user may type.
 */
#include "data/BaseCD.h"

#include "broker/Brokers.h"
#include "data/KnlBase.h"
#include "data/SocketConnection.h"
#include "personal/MT_Doc.h"
#include "platform/datasets/DB.h"
#include "platform/datasets/DBClient.h"
#include "platform/datasets/Fields.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "runtime/LibStrs.h"
#include "runtime/PropHelpers.h"

#include <algorithm>
#include <cctype>
#include <cmath>

const TClassInfo& TdmBase::StaticClass() {
    return DescribeClass<TdmBase>([](TClassBuilder<TdmBase>& c) {
        // Published by name so that MethodOf can find these handlers when fields are formatted or
        // hooked.
        c.Method("CurrencyFieldGetText", &TdmBase::CurrencyFieldGetText);
        c.Method("NumberTypeFieldGetText", &TdmBase::NumberTypeFieldGetText);
        c.Method("NumberFieldSetText", &TdmBase::NumberFieldSetText);
        c.Method("CurrencyFieldChange", &TdmBase::CurrencyFieldChange);
    });
}
REGISTER_CLASS(TdmBase)

namespace {

/// Upper case of the ASCII letters only, so positions in it are positions in the original.
std::string AsciiUpper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

/// A select list without its first column, trimmed, aliases written with a space only.
std::string ColumnsAfterFirst(const std::string& columns) {
    size_t comma = columns.find(',');
    std::string rest = comma == std::string::npos ? columns : columns.substr(comma + 1);
    // For example, "K, B AS X, C" becomes "B X, C". A list without a comma is kept whole.
    return StringReplace(Trim(rest), " AS ", " ", rfReplaceAll);
}

/// The first "FROM" outside parentheses; the first anywhere when every one is inside.
size_t OuterFrom(const std::string& upper) {
    // For example, in "SELECT (SELECT X FROM T) Y FROM U" the depth is 1 at the first FROM, so the
    // position of the second one is returned.
    int depth = 0;
    for (size_t i = 0; i < upper.size(); ++i) {
        if (upper[i] == '(')
            ++depth;
        else if (upper[i] == ')')
            --depth;
        else if (depth == 0 && upper.compare(i, 4, "FROM") == 0)
            return i;
    }
    return upper.find("FROM");
}

} // namespace

TdmBase::TdmBase(TComponent* owner) : TdmRadical(owner) {
    // Both datasets use the MIDAS connection with packets of 20 and fetch-on-demand turned off.
    // Only cdsMain also validates input against masks.
    cdsMain = new TClientDataSet(this);
    cdsMain->SetName("cdsMain");
    cdsMain->SetRemoteServer(MIDAS);
    cdsMain->SetFetchOnDemand(false);
    cdsMain->SetPacketRecords(20);
    cdsMain->SetValidateWithMask(true);
    dsMain = new TDataSource(this);
    dsMain->SetName("dsMain");
    dsMain->SetDataSet(cdsMain);

    cdsMainColor = new TClientDataSet(this);
    cdsMainColor->SetName("cdsMainColor");
    cdsMainColor->SetRemoteServer(MIDAS);
    cdsMainColor->SetFetchOnDemand(false);
    cdsMainColor->SetPacketRecords(20);
    dsMainColor = new TDataSource(this);
    dsMainColor->SetName("dsMainColor");
    dsMainColor->SetDataSet(cdsMainColor);
    BindHeaderEvents();
}

TdmBase::~TdmBase() {
    // Freed with Free, the clean-up ran before the components went; deleted, they are here.
    if (!IsDestroying())
        CloseDataAndConnection();
}

void TdmBase::BeforeDestruction() {
    CloseDataAndConnection();
    inherited::BeforeDestruction();
}

// Closes every dataset the module owns before the connection they share.
void TdmBase::CloseDataAndConnection() {
    for (int i = 0; i < ComponentCount(); ++i)
        if (auto* dataSet = dynamic_cast<TDataSet*>(Components(i)))
            dataSet->Close();
    if (MIDAS->Connected())
        MIDAS->Close();
}

void TdmBase::BindHeaderEvents() {
    cdsMain->OnNewRecord = [this](TDataSet* dataSet) { HeaderNewRecord(dataSet); };
    cdsMain->AfterEdit = [this](TDataSet* dataSet) { HeaderAfterEdit(dataSet); };
    cdsMain->BeforePost = [this](TDataSet* dataSet) { HeaderBeforePost(dataSet); };
    cdsMain->BeforeScroll = [this](TDataSet* dataSet) { HeaderBeforeScroll(dataSet); };
    cdsMain->AfterScroll = [this](TDataSet* dataSet) { HeaderAfterScroll(dataSet); };
    cdsMain->AfterOpen = [this](TDataSet* dataSet) { HeaderAfterOpen(dataSet); };
}

std::string TdmBase::ServerValue(const std::string& name) const {
    return Broker ? Broker->ServerData.Values(name) : std::string();
}

void TdmBase::SetQuerySelect(const std::string& text) {
    std::string upper = AsciiUpper(text);
    size_t from = upper.find("FROM");
    // Without a FROM the whole text is taken as the column list. The result is kept in upper case.
    QuerySelect = ColumnsAfterFirst(from == std::string::npos ? upper : upper.substr(0, from));
}

void TdmBase::SetQueryJoin(const std::string& text) {
    std::string upper = AsciiUpper(text);
    size_t from = OuterFrom(upper);
    DetailQuerySelect = ColumnsAfterFirst(upper.substr(0, from));
    DetailQueryJoin.clear();
    if (from == std::string::npos)
        return;
    // The tail is cut from the original text, so the join keeps its case. Upper-casing changes no
    // lengths, so positions found in upperTail are valid in tail.
    std::string tail = Trim(std::string_view(text).substr(from + 4));
    std::string upperTail = AsciiUpper(tail);
    size_t join = std::string::npos;
    // The earliest LEFT, RIGHT or INNER starts the join.
    for (const char* keyword : {"LEFT", "RIGHT", "INNER"})
        join = std::min(join, upperTail.find(keyword));
    if (join == std::string::npos)
        return;
    size_t where = upperTail.find("WHERE", join);
    // For example, the tail "A left join B on A.K=B.K where Z" gives " left join B on A.K=B.K ",
    // which runs up to WHERE, or to the end when there is no WHERE.
    DetailQueryJoin =
        " " + tail.substr(join, where == std::string::npos ? std::string::npos : where - join);
}

bool TdmBase::OpenDataSets() {
    // A missing or non-numeric MAX_RECORD counts as 0, and the value is capped at
    // MaxPacketRecords.
    int packetRecords = std::min(StrToIntDef(Trim(ServerValue("MAX_RECORD")), 0), MaxPacketRecords);
    cdsMain->SetPacketRecords(packetRecords);
    HeaderTable = ServerValue("M11_TABLE");
    SetKeyFields(ServerValue("M11_KEY"));
    // The custom select and join settings are read only when system parameter SYS150 starts with
    // "Y".
    if (Broker && Broker->GetSysParam("SYS150").starts_with("Y")) {
        SetQuerySelect(ServerValue("M11_SELECT"));
        SetQueryJoin(ServerValue("D11_SELECT"));
    }
    cdsMain->Open();
    LabelAuditFields(cdsMain);
    OpenColourDataSet(packetRecords);
    // The result depends only on cdsMain, because a failure in the colour dataset is swallowed.
    return cdsMain->Active();
}

void TdmBase::OpenColourDataSet(int packetRecords) {
    // The colour rules are an extra: a program without them works all the same.
    try {
        cdsMainColor->SetPacketRecords(packetRecords);
        cdsMainColor->SetRemoteServer(MIDAS);
        cdsMainColor->SetProviderName("pvdColor");
        cdsMainColor->Open();
    } catch (const std::exception&) {
    }
}

bool TdmBase::CheckRecordRights(TDataSet* dataSet, const std::string& prefix, std::string& denied) {
    std::string fullPrefix = prefix;
    // Normalises the prefix to end in "_". For example, "M11" becomes "M11_" and its table comes
    // from "M11_TABLE".
    if (fullPrefix.empty() || fullPrefix.back() != '_')
        fullPrefix += "_";
    // Prefixes starting with "F" use the detail key and table from D11 instead of the header's
    // KeyFields.
    if (fullPrefix.starts_with("F"))
        return CheckKeyRights(dataSet, fullPrefix, ServerValue("D11_KEY"), ServerValue("D11_TABLE"),
                              denied);
    return CheckKeyRights(dataSet, fullPrefix, KeyFields, ServerValue(fullPrefix + "TABLE"),
                          denied);
}

void TdmBase::ShowAuditFields(bool visible) {
    SetAuditFieldsVisible(cdsMain, visible);
}

// The audit fields are stamped first, then the InitNewRecord callback runs, and then
// FillNullFields works on the result.
void TdmBase::HeaderNewRecord(TDataSet* dataSet) {
    StampAuditFields(dataSet);
    InitNewRecord();
    FillNullFields(dataSet);
}

void TdmBase::HeaderAfterEdit(TDataSet* dataSet) {
    // Stamps only when an IsModifying callback is assigned and returns true.
    if (IsModifying && IsModifying())
        StampAuditFields(dataSet);
}

void TdmBase::HeaderBeforePost(TDataSet*) {
    // Abort cancels the post. A module without CheckRecord posts unchecked.
    if (CheckRecord && !CheckRecord())
        Abort();
}

void TdmBase::HeaderBeforeScroll(TDataSet*) {
    if (FetchOnScroll)
        FetchMoreAtEnd(cdsMain, dsMain);
}

void TdmBase::HeaderAfterScroll(TDataSet*) {
    if (!AfterScrollAction)
        return;
    try {
        AfterScrollAction();
    } catch (const std::exception&) {
        // A failing reaction to a move must not stop the user browsing.
    }
}

void TdmBase::HeaderAfterOpen(TDataSet*) {
    // Formats are applied again after each open, because a currency field's digits follow the code
    // in the freshly fetched row.
    ApplyAllCurrencyFormats();
    // RecordTotal is asked from the server only when AppServer holds a dispatch interface.
    if (AppServer.IsDispatch())
        RecordTotal = AppServer.Call("GetRecCount").AsInteger();
}

// ---- number field settings ---------------------------------------------------------------

namespace {

/// The local currency's key: its first part names system parameter SYS003, not a field.
constexpr const char* LocalCurrencyKey = "SYS003";

bool IsWordBoundary(char c) {
    // The separators of a field list: line breaks, space, comma, colon and semicolon.
    return c == '\r' || c == '\n' || c == ' ' || c == ',' || c == ':' || c == ';';
}

/// The groups of a field list: dataset name and its field names.
std::vector<std::pair<std::string, std::vector<std::string>>>
FieldListGroups(const std::string& fieldList) {
    std::vector<std::pair<std::string, std::vector<std::string>>> groups;
    // For example, "cdsMain: A, B; cdsLine: C" gives {cdsMain, [A, B]} and {cdsLine, [C]}. A group
    // without a colon is skipped.
    for (const std::string& group : SplitTrimmed(fieldList, ';')) {
        size_t colon = group.find(':');
        if (colon == std::string::npos)
            continue;
        groups.emplace_back(Trim(group.substr(0, colon)),
                            SplitTrimmed(std::string_view(group).substr(colon + 1), ','));
    }
    return groups;
}

bool IsNumericField(const TField* field) {
    return dynamic_cast<const TNumericField*>(field) != nullptr;
}

/// The first part of a currency list key: the currency field's component name or SYS003.
std::string KeyOwner(const std::string& key) {
    // For example, "cdsMainCUR||cdtMoney" gives "cdsMainCUR". A key without "||" is returned
    // whole.
    return key.substr(0, key.find("||"));
}

} // namespace

// Display handlers ask this for every cell they show, so it compares in place.
bool FindWholeWord(const std::string& name, const std::string& list) {
    if (name.empty() || name.size() > list.size())
        return false;
    auto sameLetter = [](char a, char b) {
        return std::toupper(static_cast<unsigned char>(a)) ==
               std::toupper(static_cast<unsigned char>(b));
    };
    // Matches ignore case, and a match must be bounded by separators or the ends of the list. For
    // example, "QTY" is found in "cdsMain: QTY, QTY2", but "QT" is not. The colon boundary means a
    // dataset name also counts as a word.
    for (size_t at = 0; at + name.size() <= list.size(); ++at) {
        size_t end = at + name.size();
        bool startsWord = at == 0 || IsWordBoundary(list[at - 1]);
        bool endsWord = end == list.size() || IsWordBoundary(list[end]);
        if (startsWord && endsWord &&
            std::equal(name.begin(), name.end(), list.begin() + at, sameLetter))
            return true;
    }
    return false;
}

std::string CurrencyDigitTypeName(TCurrencyDigitType type) {
    static const char* const names[] = {"cdtPrice", "cdtMoney", "cdtUnitCost", "cdtCostsAmount"};
    return names[type];
}

TDataSet* TdmBase::FindDataSet(const std::string& name) const {
    for (int i = 0; i < ComponentCount(); ++i)
        if (SameText(Components(i)->Name(), name))
            return dynamic_cast<TDataSet*>(Components(i));
    return nullptr;
}

void TdmBase::SetNumberTypeFields(int n, const std::string& fieldList) {
    // An out-of-range index or an unchanged list is ignored. An empty list is stored but formats
    // nothing, and handlers set earlier stay on their fields.
    if (n < 0 || n >= NumberTypeCount || NumberTypes[n].FieldList == fieldList)
        return;
    NumberTypes[n].FieldList = fieldList;
    if (!fieldList.empty())
        ApplyNumberFormat(fieldList, GetNumberTypeDigits(n), false);
}

std::string TdmBase::GetNumberTypeFields(int n) const {
    return n < 0 || n >= NumberTypeCount ? std::string() : NumberTypes[n].FieldList;
}

int TdmBase::GetNumberTypeDigits(int n) const {
    if (n < 0 || n >= NumberTypeCount)
        return -1;
    // A number type without its own Digits uses its index. For example, type 2 gives 2 digits.
    return NumberTypes[n].Digits.value_or(n);
}

void TdmBase::ApplyNumberFormat(const std::string& fieldList, int digits, bool isCurrency) {
    // For example, 2 digits give "##0.##". Unknown digits (negative) allow up to seven decimals.
    std::string editFormat = digits < 0 ? "##0.#######" : "##0." + std::string(digits, '#');
    TMethod displayHandler =
        MethodOf(this, isCurrency ? "CurrencyFieldGetText" : "NumberTypeFieldGetText");
    TMethod inputHandler = MethodOf(this, "NumberFieldSetText");
    for (const auto& [dataSetName, fieldNames] : FieldListGroups(fieldList)) {
        TDataSet* dataSet = FindDataSet(dataSetName);
        if (!dataSet)
            continue;
        // The dataset's events are restored both after the fields are changed and before an
        // exception is passed on.
        TSavedDataSetEvents saved = SaveDataSetEvents(dataSet);
        try {
            for (const std::string& fieldName : fieldNames)
                FormatNumberField(dataSet->FindField(fieldName), editFormat, displayHandler,
                                  inputHandler);
        } catch (...) {
            RestoreDataSetEvents(dataSet, saved);
            throw;
        }
        RestoreDataSetEvents(dataSet, saved);
    }
}

void TdmBase::FormatNumberField(TField* field, const std::string& editFormat,
                                const TMethod& displayHandler, const TMethod& inputHandler) {
    // Only numeric fields that belong to a dataset are changed.
    if (!field || !IsNumericField(field) || !field->DataSet())
        return;
    // Handlers a field already has are kept; only the edit format is always replaced.
    if (!field->OnGetText)
        field->OnGetText.SetMethod(displayHandler);
    field->SetEditFormat(editFormat);
    if (!field->OnSetText)
        field->OnSetText.SetMethod(inputHandler);
}

std::string TdmBase::CurrencyListKey(const std::string& field, TCurrencyDigitType type) {
    return field + "||" + CurrencyDigitTypeName(type);
}

void TdmBase::SetCurrencyFieldList(const std::string& field, TCurrencyDigitType type,
                                   const std::string& fieldList) {
    std::string key = CurrencyListKey(field, type);
    // Keys compare without case. An existing entry is overwritten, otherwise one is added. Formats
    // are not applied here.
    for (auto& [listKey, listFields] : CurrencyFieldLists)
        if (SameText(listKey, key)) {
            listFields = fieldList;
            return;
        }
    CurrencyFieldLists.emplace_back(key, fieldList);
}

std::string TdmBase::GetCurrencyFieldList(const std::string& field, TCurrencyDigitType type) const {
    std::string key = CurrencyListKey(field, type);
    for (const auto& [listKey, fieldList] : CurrencyFieldLists)
        if (SameText(listKey, key))
            return fieldList;
    return "";
}

std::vector<TField*> TdmBase::CurrencyFields() const {
    std::vector<TField*> fields;
    for (const auto& entry : CurrencyFieldLists) {
        std::string owner = KeyOwner(entry.first);
        // Entries for the local currency name no field, so they are skipped.
        if (SameText(owner, LocalCurrencyKey))
            continue;
        auto* field = dynamic_cast<TField*>(FindComponent(owner));
        // A currency field appears once for each digit type, so it is added only once.
        if (field && std::find(fields.begin(), fields.end(), field) == fields.end())
            fields.push_back(field);
    }
    return fields;
}

void TdmBase::ApplyCurrencyFormats(TDataSet* dataSet, TField* field, const std::string& code) {
    std::vector<TField*> currencyFields;
    // Without a field, every currency field is used, or only those of dataSet when one is given.
    if (!field) {
        for (TField* candidate : CurrencyFields())
            if (!dataSet || candidate->DataSet() == dataSet)
                currencyFields.push_back(candidate);
    } else if (!dataSet || field->DataSet() == dataSet) {
        currencyFields.push_back(field);
    }
    for (TField* currencyField : currencyFields) {
        // An empty code means each field's own current value is its currency.
        std::string currency = code.empty() ? currencyField->AsString() : code;
        for (TCurrencyDigitType type : CurrencyDigitTypes) {
            std::string list = GetCurrencyFieldList(currencyField->Name(), type);
            if (!list.empty())
                ApplyNumberFormat(list, GetCurrencyDigits(currency, type), true);
        }
    }
}

void TdmBase::CurrencyFieldChange(TField* field) {
    if (field)
        ApplyCurrencyFormats(field->DataSet(), field, field->AsString());
}

void TdmBase::HookCurrencyField(TField* field) {
    if (field && !field->OnChange)
        field->OnChange.SetMethod(MethodOf(this, "CurrencyFieldChange"));
}

void TdmBase::ApplyAllCurrencyFormats() {
    for (TField* field : CurrencyFields())
        CurrencyFieldChange(field);
}

int TdmBase::GetCurrencyDigits(const std::string& code, TCurrencyDigitType type) {
    if (code.empty() || !Broker)
        return -1;
    // Every row the query returns is cached under its own MF001, while the emplace below adds the
    // asked code with zero digits only when no row stored it.
    auto cached = CurrencyCache.find(code);
    if (cached == CurrencyCache.end()) {
        Variant rows;
        try {
            Broker->CallCounter(
                "SimpleSql",
                VarArrayOf({"select top 1 MF001,MF003,MF004,MF005,MF006 from $$CMSMF CMSMF where "
                            "MF001=" +
                                QuotedStr(code),
                            "MF001,MF003,MF004,MF005,MF006", Broker->DBName, "N"}),
                rows);
            if (VarIsArray(rows))
                for (int i = VarArrayLowBound(rows, 1); i <= VarArrayHighBound(rows, 1); ++i) {
                    const Variant& row = rows[i];
                    TCurrencySetting setting{VarToStr(row[0]), {}};
                    for (int digit = 0; digit < 4; ++digit)
                        setting.Digits[digit] = StrToIntDef(Trim(VarToStr(row[digit + 1])), 0);
                    CurrencyCache[setting.Code] = setting;
                }
        } catch (const std::exception&) {
            // Unknown digits count as none, and the server is not asked again for this code.
        }
        cached = CurrencyCache.emplace(code, TCurrencySetting{code, {}}).first;
    }
    // Indexed by the digit type's value.
    return cached->second.Digits[type];
}

int TdmBase::GetQuantityDigits(const std::string& name) {
    bool listed = false;
    // Only names listed in QuantityFields get quantity digits.
    for (int i = 0; i < QuantityFields.Count() && !listed; ++i)
        listed = FindWholeWord(name, QuantityFields.Strings(i));
    if (!listed)
        return -1;
    if (!quantityDigits_)
        quantityDigits_ = Broker ? StrToIntDef(Trim(Broker->GetSysParam("sys068")), 3) : 3;
    return *quantityDigits_;
}

int TdmBase::GetNumberTypeFieldDigits(const std::string& name) const {
    // The first number type whose list holds the name decides.
    for (int n = 0; n < NumberTypeCount; ++n)
        if (FindWholeWord(name, NumberTypes[n].FieldList))
            return GetNumberTypeDigits(n);
    return -1;
}

int TdmBase::GetCurrencyFieldDigits(const std::string& name) {
    for (const auto& [key, fieldList] : CurrencyFieldLists) {
        if (!FindWholeWord(name, fieldList))
            continue;
        std::string owner = KeyOwner(key);
        // The type name is what follows "||". For example, "cdsMainCUR||cdtPrice" gives
        // "cdtPrice", and a key without "||" gives "".
        std::string typeName = key.size() > owner.size() + 2 ? key.substr(owner.size() + 2) : "";
        auto type = std::find_if(CurrencyDigitTypes.begin(), CurrencyDigitTypes.end(), [&](auto t) {
            return SameText(CurrencyDigitTypeName(t), typeName);
        });
        // An unknown type name ends the search with -1, without looking at later lists.
        if (type == CurrencyDigitTypes.end())
            return -1;
        if (SameText(owner, LocalCurrencyKey))
            return GetCurrencyDigits(Broker ? Broker->GetSysParam(LocalCurrencyKey) : "", *type);
        if (auto* currencyField = dynamic_cast<TField*>(FindComponent(owner)))
            return GetCurrencyDigits(currencyField->AsString(), *type);
        return -1;
    }
    return -1;
}

int TdmBase::GetFieldDigits(const std::string& name) {
    if (name.empty())
        return -1;
    // Quantity lists come first, then number types, then currency lists. -1 means no digits are
    // known.
    int digits = GetQuantityDigits(name);
    if (digits < 0)
        digits = GetNumberTypeFieldDigits(name);
    if (digits < 0)
        digits = GetCurrencyFieldDigits(name);
    return digits;
}

std::string TdmBase::NumberFormat(int digits, bool thousand, bool autoZero) {
    // For example, 2 digits give "#,##0.00" with thousands and auto zero, and "#,##0.##" without
    // them. Zero or negative digits give no decimal part.
    std::string format = thousand ? "#,##0" : "###0";
    if (digits > 0)
        format += "." + std::string(digits, autoZero ? '0' : '#');
    return format;
}

void TdmBase::NumberTypeFieldGetText(TField* sender, std::string& text, bool) {
    // Only a number that is not null is formatted; the others show their plain text.
    int digits = -1;
    if (IsNumericField(sender) && !sender->IsNull()) {
        // Currency lists are not consulted here; they have their own display handler.
        digits = GetQuantityDigits(sender->FieldName());
        if (digits < 0)
            digits = GetNumberTypeFieldDigits(sender->FieldName());
    }
    text = digits >= 0
               ? FormatFloat(NumberFormat(digits, QuantityFieldThousand, QuantityFieldAutoZero),
                             sender->AsFloat())
               : sender->AsString();
}

void TdmBase::CurrencyFieldGetText(TField* sender, std::string& text, bool) {
    text = sender->AsString();
    // A null currency value shows as empty and is left that way.
    if (!IsNumericField(sender) || text.empty())
        return;
    int digits = GetCurrencyFieldDigits(sender->FieldName());
    if (digits >= 0)
        text = FormatFloat(NumberFormat(digits, MoneyFieldThousand, MoneyFieldAutoZero),
                           RoundFloat(digits, sender->AsFloat()));
}

std::optional<double> TdmBase::CapacityLimit(const std::string& fieldName, int digits) const {
    std::string entry = ColumnCapacity.Values(fieldName);
    // Entries are "precision.scale". For example, "10.2" with 2 digits gives 99999999.99, and with
    // -1 digits gives 99999999.
    size_t dot = entry.find('.');
    if (dot == std::string::npos)
        return std::nullopt;
    int precision = StrToIntDef(entry.substr(0, dot), 0);
    int scale = StrToIntDef(entry.substr(dot + 1), 0);
    int whole = precision - scale;
    // A missing entry, an entry without a dot, or a scale at or above the precision means no
    // limit.
    if (whole <= 0)
        return std::nullopt;
    // The whole part is capped at 30 nines.
    std::string limit(std::min(whole, 30), '9');
    int decimals = std::min(digits, scale);
    if (decimals > 0)
        limit += "." + std::string(decimals, '9');
    return StrToFloat(limit);
}

double TdmBase::CheckColumnCapacity(const std::string& fieldName, int digits, bool report,
                                    double value) {
    std::optional<double> limit = CapacityLimit(fieldName, digits);
    if (!limit)
        return value;
    bool tooLarge = CompareFloat(value, *limit) > 0;
    bool tooSmall = CompareFloat(value, -*limit) < 0;
    // Values inside plus or minus the limit come back unchanged. Anything else returns 0 after the
    // optional message.
    if (!tooLarge && !tooSmall)
        return value;
    if (report && Broker) {
        TField* field = nullptr;
        // The message names the field by the display label of the first owned dataset that has it,
        // or by its name.
        for (int i = 0; i < ComponentCount() && !field; ++i)
            if (auto* dataSet = dynamic_cast<TDataSet*>(Components(i)))
                field = dataSet->FindField(fieldName);
        std::string label = field ? field->DisplayLabel() : fieldName;
        std::string shownLimit = FloatToStr(tooLarge ? *limit : -*limit);
        // One message number is used for values that are too large and another for values that are
        // too small. The shown limit carries the matching sign.
        Broker->ShowMsg("E", tooLarge ? "100280" : "100288", {label, shownLimit}, false);
    }
    return 0;
}

void TdmBase::NumberFieldSetText(TField* sender, const std::string& text) {
    double value = 0;
    // Commas are removed as thousands separators, so "1,234.5" reads as 1234.5. Empty, non-numeric
    // or infinite entries become 0.
    std::string entry = StringReplace(Trim(text), ",", "", rfReplaceAll);
    if (!entry.empty() && (!TryStrToFloat(entry, value) || !std::isfinite(value)))
        value = 0;
    int digits = GetFieldDigits(sender->FieldName());
    if (digits >= 0)
        value = RoundFloat(digits, value);
    // A value the column cannot hold is refused: storing 0 instead would put a wrong value
    // in the user's document.
    if (CapacityLimit(sender->FieldName(), digits) &&
        CheckColumnCapacity(sender->FieldName(), digits, true, value) != value)
        Abort();
    // Reached only after rounding and the capacity check. When the check fails, Abort leaves the
    // field's value unchanged.
    sender->SetAsFloat(value);
}

void TdmBase::LoadNumberFieldTable(const std::string& text) {
    if (!Broker)
        return;
    Variant rows;
    if (!Broker->QueryData("NUMFD", "01", VarArrayOf({text}), rows) || !VarIsArray(rows))
        return;
    for (int i = VarArrayLowBound(rows, 1); i <= VarArrayHighBound(rows, 1); ++i) {
        const Variant& row = rows[i];
        // Rows with fewer than three columns are skipped.
        if (!VarIsArray(row) || VarArrayHighBound(row, 1) < 2)
            continue;
        std::string name = Trim(VarToStr(row[0]));
        // The first entry for a name wins. Entries are stored in the "name=precision.scale" form
        // that CapacityLimit reads.
        if (!name.empty() && ColumnCapacity.IndexOfName(name) < 0)
            ColumnCapacity.Add(name + "=" + Trim(VarToStr(row[1])) + "." + Trim(VarToStr(row[2])));
    }
}

void TdmBase::LoadNumberDisplaySettings() {
    if (!Broker)
        return;
    try {
        Variant answer;
        Broker->CallCounter("GetUserDefine",
                            VarArrayOf({Broker->CompanyID, Broker->UserID, Broker->ProgramID,
                                        "NumberFieldsSetting"}),
                            answer);
        if (VarIsBlank(answer))
            return;
        TXMLDocument document = LoadXMLDocument(VarToStr(answer));
        xmlNodePtr root = document ? xmlDocGetRootElement(document.get()) : nullptr;
        if (!root)
            return;
        std::pair<const char*, bool*> flags[] = {{"QuantityFieldAutoZero", &QuantityFieldAutoZero},
                                                 {"QuantityFieldThousand", &QuantityFieldThousand},
                                                 {"MoneyFieldAutoZero", &MoneyFieldAutoZero},
                                                 {"MoneyFieldThousand", &MoneyFieldThousand}};
        // The first child element with exactly the flag's name sets it: true only for the text
        // "True", ignoring case. Flags that are absent keep their values.
        for (auto [name, flag] : flags)
            for (xmlNodePtr child = root->children; child; child = child->next)
                if (child->type == XML_ELEMENT_NODE &&
                    std::string(reinterpret_cast<const char*>(child->name)) == name) {
                    *flag = SameText(XMLNodeText(child), "True");
                    break;
                }
    } catch (const std::exception&) {
        // The user's preferences are an extra: without them the defaults stay.
    }
}
