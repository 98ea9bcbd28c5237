/*
 * Converts between the Variant arrays of the packet format and the structures a client or provider
 * works with: field layouts, delta rows (from Variants or straight from a client's cells) and
 * error rows. Reading goes through PacketItems and ItemsOf, and every format fault ends in
 * Malformed, so a caller sees one EDatabaseError kind. Writing builds arrays with VarArrayOf and
 * nests by recursion: children, nested delta rows and nested errors each call the same function
 * for the inner level.
 */
#include "platform/data/DataPacket.h"

#include "platform/rtl/SysUtils.h"

namespace {

// Marked noreturn because IntOf and the readers fall out of their catch blocks without returning a
// value.
[[noreturn]] void Malformed(const std::string& what) {
    DatabaseError("Malformed data packet: " + what);
}

// More elements than the minimum are accepted, so a field description may carry a sixth; an Empty
// value has no elements and fails any minimum above zero.
const std::vector<Variant>& ItemsOf(const Variant& value, const char* what, std::size_t minimum) {
    const std::vector<Variant>& items = PacketItems(value, what);
    if (items.size() < minimum)
        Malformed(std::string(what) + " has " + IntToStr(items.size()) + " elements, expected " +
                  IntToStr(minimum));
    return items;
}

// A blank value reads as 0; a value that does not convert becomes a format error naming `what`
// instead of an EVariantError.
int IntOf(const Variant& value, const char* what) {
    try {
        return value.IsBlank() ? 0 : value.AsInteger();
    } catch (const EVariantError&) {
        Malformed(std::string(what) + " is not a number");
    }
}

} // namespace

const std::vector<Variant>& PacketItems(const Variant& array, const char* what) {
    // Static, because the result is a reference and Empty must still yield a vector that outlives
    // the call.
    static const std::vector<Variant> none;
    if (array.IsEmpty())
        return none;
    if (!array.IsArray() || array.Array().DimCount() != 1)
        Malformed(std::string(what) + " is not a one-dimensional array");
    return array.Array().Items();
}

Variant LayoutToVariant(const TPacketLayout& layout) {
    std::vector<Variant> fields;
    fields.reserve(layout.size());
    for (const TPacketField& field : layout) {
        // Only DataSet fields have children. Example: a String field "Name" of 20 bytes without
        // attributes gives ["Name", "String", 20, 0, 0, Empty].
        Variant children = field.Children.empty() ? Variant() : LayoutToVariant(field.Children);
        fields.push_back(VarArrayOf({Variant(field.Name), Variant(FieldTypeName(field.DataType)),
                                     Variant(field.Size), Variant(field.Precision),
                                     Variant(field.Attributes), children}));
    }
    return VarArrayOf(std::move(fields));
}

TPacketLayout LayoutFromVariant(const Variant& metadata) {
    TPacketLayout layout;
    for (const Variant& desc : PacketItems(metadata, "metadata")) {
        const std::vector<Variant>& parts = ItemsOf(desc, "field description", 5);
        TPacketField field;
        field.Name = parts[0].AsString();
        if (field.Name.empty())
            Malformed("a field has no name");
        field.DataType = FieldTypeFromName(parts[1].AsString());
        field.Size = IntOf(parts[2], "field size");
        field.Precision = IntOf(parts[3], "field precision");
        field.Attributes = IntOf(parts[4], "field attributes");
        // A missing or blank sixth element means no nested fields; otherwise the children are
        // parsed by these same rules.
        if (parts.size() > 5 && !parts[5].IsBlank())
            field.Children = LayoutFromVariant(parts[5]);
        layout.push_back(std::move(field));
    }
    return layout;
}

int FindPacketField(const TPacketLayout& layout, std::string_view name) {
    for (std::size_t i = 0; i < layout.size(); ++i)
        if (SameText(layout[i].Name, name))
            return static_cast<int>(i);
    return -1;
}

Variant MakeDataPacket(Variant metadata, Variant rows) {
    return VarArrayOf({std::move(metadata), std::move(rows)});
}

// Both accessors return references into the packet, which must outlive them.
const Variant& PacketMetadata(const Variant& packet) {
    return ItemsOf(packet, "packet", 2)[0];
}

const Variant& PacketRows(const Variant& packet) {
    return ItemsOf(packet, "packet", 2)[1];
}

Variant DeltaRowToVariant(const TDeltaRow& row) {
    return VarArrayOf({Variant(static_cast<long long>(row.RecordId)),
                       Variant(static_cast<int>(row.Status)), row.OldValues, row.NewValues});
}

TDeltaRow DeltaRowFromVariant(const Variant& value) {
    const std::vector<Variant>& parts = ItemsOf(value, "delta row", 4);
    TDeltaRow row;
    try {
        row.RecordId = parts[0].AsInt64();
    } catch (const EVariantError&) {
        Malformed("a delta row has no record id");
    }
    // Statuses outside 0..3 are refused, so the cast below only sees declared enumerators; a blank
    // status reads as dlUnmodified.
    int status = IntOf(parts[1], "delta status");
    if (status < dlUnmodified || status > dlDeleted)
        Malformed("unknown delta status " + IntToStr(status));
    row.Status = static_cast<TDeltaStatus>(status);
    row.OldValues = parts[2];
    row.NewValues = parts[3];
    return row;
}

TDeltaRow DeltaRowOfCells(const TPacketLayout& layout, const TCellDeltaRow& row) {
    TDeltaRow delta;
    delta.RecordId = row.RecordId;
    delta.Status = row.Status;
    // DataSet fields always give Empty here: their cells are null and their nested rows travel
    // through Nested.
    auto valueOf = [&](const TDataRow& cells, std::size_t field) {
        return layout[field].DataType == ftDataSet
                   ? Variant()
                   : VariantFromCell(cells[field], layout[field].DataType);
    };
    if (row.Status != dlInserted) {
        std::vector<Variant> oldValues;
        oldValues.reserve(layout.size());
        for (std::size_t field = 0; field < layout.size(); ++field)
            oldValues.push_back(valueOf(*row.OldValues, field));
        delta.OldValues = VarArrayOf(std::move(oldValues));
    }
    // Each slot starts Empty and Changes picks the filled ones: all for dlInserted, the differing
    // cells for dlModified, none otherwise. Example: a modified row [5, "a"→"b"] gives NewValues
    // [Empty, "b"].
    std::vector<Variant> newValues(layout.size());
    for (std::size_t field = 0; field < layout.size(); ++field)
        if (layout[field].DataType != ftDataSet && row.Changes(field))
            newValues[field] = valueOf(*row.Values, field);
    // Nested changes overwrite the DataSet field's slot with delta rows built against that field's
    // child layout.
    for (const auto& [field, nested] : row.Nested)
        newValues[static_cast<std::size_t>(field)] =
            DeltaRowsToVariant(layout[static_cast<std::size_t>(field)].Children, nested);
    delta.NewValues = VarArrayOf(std::move(newValues));
    return delta;
}

Variant DeltaRowsToVariant(const TPacketLayout& layout, const std::vector<TCellDeltaRow>& rows) {
    std::vector<Variant> items;
    items.reserve(rows.size());
    for (const TCellDeltaRow& row : rows)
        items.push_back(DeltaRowToVariant(DeltaRowOfCells(layout, row)));
    return VarArrayOf(std::move(items));
}

int TPacketError::Count() const {
    // A recNone row counts 0 itself but its nested failures count: recNone with two failed nested
    // rows gives 2, recChanged with one gives 2.
    int count = ErrorCode != recNone ? 1 : 0;
    for (const auto& [field, errors] : Nested)
        for (const TPacketError& error : errors)
            count += error.Count();
    return count;
}

Variant ErrorsToVariant(const std::vector<TPacketError>& errors) {
    std::vector<Variant> rows;
    rows.reserve(errors.size());
    for (const TPacketError& error : errors) {
        Variant nested;
        // Without nested errors the sixth element stays Empty; otherwise it lists [field index,
        // error rows] pairs.
        if (!error.Nested.empty()) {
            std::vector<Variant> groups;
            for (const auto& [field, nestedErrors] : error.Nested)
                groups.push_back(VarArrayOf({Variant(field), ErrorsToVariant(nestedErrors)}));
            nested = VarArrayOf(std::move(groups));
        }
        rows.push_back(VarArrayOf({Variant(static_cast<long long>(error.RecordId)),
                                   Variant(error.ErrorCode), Variant(error.Message),
                                   Variant(error.Context), error.CurrentValues, nested}));
    }
    return VarArrayOf(std::move(rows));
}

std::vector<TPacketError> ErrorsFromVariant(const Variant& errors) {
    std::vector<TPacketError> result;
    for (const Variant& row : PacketItems(errors, "errors")) {
        const std::vector<Variant>& parts = ItemsOf(row, "error row", 6);
        TPacketError error;
        try {
            error.RecordId = parts[0].AsInt64();
        } catch (const EVariantError&) {
            Malformed("an error row has no record id");
        }
        error.ErrorCode = IntOf(parts[1], "error code");
        error.Message = parts[2].AsString();
        error.Context = parts[3].AsString();
        error.CurrentValues = parts[4];
        // An Empty sixth element yields no groups; each group's error rows are parsed recursively.
        for (const Variant& group : PacketItems(parts[5], "nested errors")) {
            const std::vector<Variant>& pair = ItemsOf(group, "nested error group", 2);
            error.Nested.emplace_back(IntOf(pair[0], "nested field index"),
                                      ErrorsFromVariant(pair[1]));
        }
        result.push_back(std::move(error));
    }
    return result;
}
