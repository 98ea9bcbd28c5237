#pragma once
// What every part of the data layer shares: the database error, the field types with the
// names data packets use for them, and the database code page text sizes are counted in.
#include "platform/components/TypInfo.h"
#include "platform/rtl/Exceptions.h"

#include <string>
#include <string_view>

/// Any error of the data layer: a field value the field cannot take, an operation the
/// dataset's state forbids, a failed database statement.
class EDatabaseError : public Exception {
    using Exception::Exception;
};

/// The types of fields, in the classic order (their numbers appear in stored layouts).
enum TFieldType {
    ftUnknown,
    ftString,
    ftSmallint,
    ftInteger,
    ftWord,
    ftBoolean,
    ftFloat,
    ftCurrency,
    ftBCD,
    ftDate,
    ftTime,
    ftDateTime,
    ftBytes,
    ftVarBytes,
    ftAutoInc,
    ftBlob,
    ftMemo,
    ftGraphic,
    ftFmtMemo,
    ftParadoxOle,
    ftDBaseOle,
    ftTypedBinary,
    ftCursor,
    ftFixedChar,
    ftWideString,
    ftLargeint,
    ftADT,
    ftArray,
    ftReference,
    ftDataSet,
};
const TEnumInfo& TypeInfoOf(TFieldType);

/// The name of a field type in data packets: "String", "Integer", "DataSet" ...
std::string FieldTypeName(TFieldType type);
/// The type of a packet type name (ignoring case); raises EDatabaseError for an unknown name.
TFieldType FieldTypeFromName(std::string_view name);

/// Types whose values are whole numbers.
bool IsIntegerFieldType(TFieldType type);
/// Types whose values are numbers (whole or not).
bool IsNumericFieldType(TFieldType type);
/// Types whose values are texts or bytes of unbounded length.
bool IsBlobFieldType(TFieldType type);
/// Types whose values are date, time or both.
bool IsDateTimeFieldType(TFieldType type);

/// The code page in which the Size of a string field counts bytes: 936 unless set.
int DatabaseCodePage();
/// Sets the database code page for the whole process (once, at start-up).
void SetDatabaseCodePage(int codePage);

/// Raises EDatabaseError with the message.
[[noreturn]] void DatabaseError(const std::string& message);
