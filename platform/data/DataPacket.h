#pragma once
// The data packets between client datasets and providers, and the calls that carry them.
// Everything is a Variant, so the same packets go through an in-process dispatch object or
// across a socket. Arrays are one-dimensional and zero-based (VarArrayOf).
//
// Calls an application server answers (TProviderServer implements them):
//
//   AS_GetRecords(ProviderName, Count, ByRef RecsOut, Options, CommandText, ByRef Params,
//                 ByRef OwnerData) -> data packet
//       Count: rows wanted (-1 all that remain, 0 none: metadata only). Options: grMetaData
//       (include the metadata) | grReset (start again at the first row). RecsOut receives the
//       rows delivered; fewer than Count (or Count -1) means no rows remain. The SQL provider
//       ignores CommandText (a client never sends it SQL to run) and leaves Params and
//       OwnerData as they came.
//   AS_ApplyUpdates(ProviderName, Delta, MaxErrors, ByRef ErrorCount, ByRef OwnerData)
//       -> errors. The changes are written in one transaction, one document (a row with its
//       nested rows) at a time; a document with an error is not written. When MaxErrors >= 0
//       and ErrorCount > MaxErrors the whole transaction is rolled back and nothing is written
//       (ApplyWasCommitted); otherwise every document without error is committed.
//   AS_DataRequest(ProviderName, Data) -> Variant
//       The SQL provider takes [Condition, Order]: a WHERE expression and an ORDER BY list
//       for its select, used from the next AS_GetRecords with grReset on. Empty texts mean
//       none. The answer is Empty.
//
// Data packet:
//   [Metadata, Rows]
//   Metadata  = [FieldDesc, ...], or Empty when grMetaData was not asked for
//   FieldDesc = [Name, TypeName, Size, Precision, Attributes, ChildMetadata]
//       TypeName: FieldTypeName ("String", "Integer", "BCD", "DataSet" ...). Size: bytes of
//       a String (in the database code page) or Bytes field, decimals of a BCD field.
//       Precision: digits of a BCD field. Attributes: TPacketFieldAttribute bits.
//       ChildMetadata: the Metadata of a DataSet field's nested rows, Empty otherwise.
//   Rows = [Row, ...], Row = [Value, ...] one value per FieldDesc
//       Values: Null, Boolean, Integer/Int64, Double (also BCD and Currency), DateTime,
//       String (also memo and bytes: a byte string). A DataSet field holds the Rows of its
//       nested rows. Doubles must cross a socket exactly (17 significant digits), because
//       original values locate rows when they are written back.
//
// Delta (the change log):
//   [Metadata, DeltaRows]   Metadata as above, always present
//   DeltaRow = [RecordId, Status, OldValues, NewValues]
//       RecordId: the client's identity of the row (Int64), echoed in errors.
//       Status: TDeltaStatus. dlUnmodified means only nested rows changed.
//       OldValues: the row as it was read (Empty for dlInserted).
//       NewValues: dlInserted: every value; dlModified: the changed values, Empty for the
//       others (Null sets a value to null); dlDeleted and dlUnmodified: Empty but for DataSet
//       fields. A DataSet field holds its nested DeltaRows (Empty when none changed) in
//       NewValues and Empty in OldValues.
//
// Errors (the answer of AS_ApplyUpdates):
//   [ErrorRow, ...]   empty when everything went through
//   ErrorRow = [RecordId, ErrorCode, Message, Context, CurrentValues, NestedErrors]
//       ErrorCode: TReconcileErrorCode; recNone for a row that itself went through but whose
//       nested rows failed. CurrentValues: the row as the database holds it now (found by its
//       key), Null when it is not there. NestedErrors: Empty or [[FieldIndex, [ErrorRow...]]...]
//       with the position of the DataSet field in Metadata.
#include "platform/data/DBCommon.h"
#include "platform/data/DataCell.h"
#include "platform/data/DataRow.h"
#include "platform/rtl/Variant.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

/// Options of AS_GetRecords.
inline constexpr int grMetaData = 1;
inline constexpr int grReset = 2;

enum TPacketFieldAttribute {
    pfaRequired = 1,     ///< the column takes no null
    pfaReadOnly = 2,     ///< the client must not change it
    pfaKey = 4,          ///< part of the key rows are located by
    pfaNotUpdatable = 8, ///< not written back (a column of a joined table, an expression)
};

/// One field of a packet's metadata.
struct TPacketField {
    std::string Name;
    TFieldType DataType = ftUnknown;
    int Size = 0;
    int Precision = 0;
    int Attributes = 0;
    std::vector<TPacketField> Children; ///< the nested rows' fields of a DataSet field

    bool Has(TPacketFieldAttribute attribute) const { return (Attributes & attribute) != 0; }
};
using TPacketLayout = std::vector<TPacketField>;

Variant LayoutToVariant(const TPacketLayout& layout);
/// Raises EDatabaseError for metadata that is not in the format above.
TPacketLayout LayoutFromVariant(const Variant& metadata);
/// Position of the field of that name (ignoring case); -1 when absent.
int FindPacketField(const TPacketLayout& layout, std::string_view name);

Variant MakeDataPacket(Variant metadata, Variant rows);
/// The two parts of a data packet or delta; EDatabaseError when it is malformed.
const Variant& PacketMetadata(const Variant& packet);
const Variant& PacketRows(const Variant& packet);
/// The elements of an array (Empty counts as no elements); EDatabaseError for anything else.
const std::vector<Variant>& PacketItems(const Variant& array, const char* what);

enum TDeltaStatus { dlUnmodified = 0, dlModified = 1, dlInserted = 2, dlDeleted = 3 };

struct TDeltaRow {
    std::int64_t RecordId = 0;
    TDeltaStatus Status = dlUnmodified;
    Variant OldValues;
    Variant NewValues;
};

Variant DeltaRowToVariant(const TDeltaRow& row);
TDeltaRow DeltaRowFromVariant(const Variant& row);

/// A changed row as a client in the same process hands it over: its values stay the client's
/// cells, so no Variant is built per value. What it means is the DeltaRow's: OldValues the row
/// as read (nullptr for dlInserted); Values the current row, of which a dlInserted row gives
/// every value and a dlModified row the values that differ from those as read.
struct TCellDeltaRow {
    std::int64_t RecordId = 0;
    TDeltaStatus Status = dlUnmodified;
    const TDataRow* OldValues = nullptr;
    const TDataRow* Values = nullptr;
    /// The changed nested rows by the position of their DataSet field (only fields with changes).
    std::vector<std::pair<int, std::vector<TCellDeltaRow>>> Nested;

    /// Whether the row gives a new value for the field.
    bool Changes(std::size_t field) const {
        return Status == dlInserted ||
               (Status == dlModified && !((*Values)[field] == (*OldValues)[field]));
    }
};

/// The DeltaRow of a changed row (nested rows included) for the fields of `layout`.
TDeltaRow DeltaRowOfCells(const TPacketLayout& layout, const TCellDeltaRow& row);
/// The DeltaRows of changed rows as a Variant array.
Variant DeltaRowsToVariant(const TPacketLayout& layout, const std::vector<TCellDeltaRow>& rows);

enum TReconcileErrorCode {
    recNone = 0,
    recChanged = 1,  ///< someone else changed the row since it was read
    recNotFound = 2, ///< the row is gone (someone else deleted it)
    recRefused = 3,  ///< the database refused the statement (constraint, type ...)
};

struct TPacketError {
    std::int64_t RecordId = 0;
    int ErrorCode = recNone;
    std::string Message;
    std::string Context;
    Variant CurrentValues;
    /// Errors of nested rows by the position of their DataSet field.
    std::vector<std::pair<int, std::vector<TPacketError>>> Nested;

    /// The number of failed rows in this error and its nested errors.
    int Count() const;
};

Variant ErrorsToVariant(const std::vector<TPacketError>& errors);
std::vector<TPacketError> ErrorsFromVariant(const Variant& errors);

/// Whether an apply with that limit and that many errors was committed.
inline bool ApplyWasCommitted(int maxErrors, int errorCount) {
    return maxErrors < 0 || errorCount <= maxErrors;
}

/// An application server in this process that takes the changes as cells and answers the
/// errors as they are: the same apply as AS_ApplyUpdates without its Variants. A client uses
/// it when its server's dispatch object offers it.
class TCellApplyTarget {
public:
    virtual std::vector<TPacketError> ApplyCells(const std::string& provider,
                                                 const TPacketLayout& layout,
                                                 const std::vector<TCellDeltaRow>& rows,
                                                 int maxErrors, int& errorCount) = 0;

protected:
    ~TCellApplyTarget() = default;
};
