#pragma once
// A data packet handed over within one process: the rows are already the cells a record
// store keeps, so neither side builds a variant per value - nested rows included. Between
// processes the packet stays the variant of DataPacket.h.
#include "platform/data/DataPacket.h"
#include "platform/data/DataRow.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

/// The nested rows of one DataSet field for every row of a packet, in one list: the first
/// Counts[0] rows belong to the packet's first row, the next Counts[1] to its second, and so
/// on. A nested row's cell of a DataSet field is null; its own nested rows follow in Nested.
struct TNestedCells {
    std::vector<std::uint32_t> Counts; ///< nested rows of each row of the level above
    std::vector<TDataRow> Rows;
    std::vector<TNestedCells> Nested; ///< for each DataSet field of the nested rows
};

struct TCellPacket {
    /// The fields (when the metadata was asked for): the rows' cells follow them, a DataSet
    /// field's cell is null.
    std::optional<TPacketLayout> Layout;
    std::vector<TDataRow> Rows;
    /// For each DataSet field in field order, the nested rows of every row; empty when the
    /// fields hold no DataSet field.
    std::vector<TNestedCells> Nested;
};

/// An application server in this process that hands packets over as cells. A client dataset
/// asks its server's dispatch object for this and otherwise calls AS_GetRecords.
class TCellPacketSource {
public:
    virtual ~TCellPacketSource() = default;
    /// AS_GetRecords of DataPacket.h, answered as cells.
    virtual TCellPacket GetCellRecords(const std::string& provider, int count, int& recsOut,
                                       int options) = 0;
};
