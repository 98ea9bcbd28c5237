#pragma once
// A data packet handed over within one process: the rows are already the cells a record
// store keeps, so neither side builds a variant per value. Between processes the packet
// stays the variant of DataPacket.h.
#include "platform/data/DataPacket.h"
#include "platform/data/DataRow.h"

#include <optional>
#include <string>
#include <vector>

struct TCellPacket {
    /// The fields (when the metadata was asked for): the rows' cells follow them, a DataSet
    /// field's cell is null.
    std::optional<TPacketLayout> Layout;
    std::vector<TDataRow> Rows;
    /// For each DataSet field in field order, the nested Rows (format of DataPacket.h) of
    /// each row; empty when the fields hold no DataSet field.
    std::vector<std::vector<Variant>> Nested;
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
