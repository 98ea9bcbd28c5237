/*
 * Names the field types through an enum-info table, sorts them into groups (integer, numeric,
 * blob, date-time), holds the process-wide database code page, and raises the data layer's errors.
 * Type names are read and written through the same table with an "ft" prefix.
 */
#include "platform/data/DBCommon.h"

#include "platform/rtl/CodePage.h"
#include "platform/rtl/SysUtils.h"

#include <atomic>

// The parameter only selects this overload. A type's name is found by its value, so the names must
// stay in the enum's order.
const TEnumInfo& TypeInfoOf(TFieldType) {
    static const TEnumInfo info{
        "TFieldType", {"ftUnknown",  "ftString",      "ftSmallint", "ftInteger",   "ftWord",
                       "ftBoolean",  "ftFloat",       "ftCurrency", "ftBCD",       "ftDate",
                       "ftTime",     "ftDateTime",    "ftBytes",    "ftVarBytes",  "ftAutoInc",
                       "ftBlob",     "ftMemo",        "ftGraphic",  "ftFmtMemo",   "ftParadoxOle",
                       "ftDBaseOle", "ftTypedBinary", "ftCursor",   "ftFixedChar", "ftWideString",
                       "ftLargeint", "ftADT",         "ftArray",    "ftReference", "ftDataSet"}};
    return info;
}

std::string FieldTypeName(TFieldType type) {
    // substr(2) drops the "ft" prefix, e.g. ftDataSet becomes "DataSet".
    return TypeInfoOf(type).NameOf(type).substr(2);
}

TFieldType FieldTypeFromName(std::string_view name) {
    const TEnumInfo& info = TypeInfoOf(ftUnknown);
    // The name gets the prefix back before lookup. A negative value means no such name, and the
    // call throws.
    int value = info.ValueOf("ft" + std::string(name));
    if (value < 0)
        DatabaseError("Unknown field type \"" + std::string(name) + "\"");
    return static_cast<TFieldType>(value);
}

bool IsIntegerFieldType(TFieldType type) {
    switch (type) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftLargeint:
        return true;
    default:
        return false;
    }
}

bool IsNumericFieldType(TFieldType type) {
    // ftCurrency and ftBCD count as numeric but not as integer types.
    return IsIntegerFieldType(type) || type == ftFloat || type == ftCurrency || type == ftBCD;
}

// ftString, ftBytes and ftVarBytes have a bounded size, so they are not blob types.
bool IsBlobFieldType(TFieldType type) {
    switch (type) {
    case ftBlob:
    case ftMemo:
    case ftGraphic:
    case ftFmtMemo:
    case ftTypedBinary:
        return true;
    default:
        return false;
    }
}

bool IsDateTimeFieldType(TFieldType type) {
    return type == ftDate || type == ftTime || type == ftDateTime;
}

namespace {
// An atomic lets threads that read the code page see a whole value while it is being set.
std::atomic<int> databaseCodePage{936};
}

int DatabaseCodePage() {
    return databaseCodePage.load();
}

void SetDatabaseCodePage(int codePage) {
    // The check runs before the store, so an unsupported code page throws and leaves the old value
    // in place.
    if (!IsCodePageSupported(codePage))
        DatabaseError("Code page " + IntToStr(codePage) + " is not supported");
    databaseCodePage.store(codePage);
}

void DatabaseError(const std::string& message) {
    throw EDatabaseError(message);
}
