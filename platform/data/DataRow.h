#pragma once
// The values of one record, one cell per data field in field-definition order, packed in one
// block: a header, one entry per cell (its kind and where its bytes start) and the values
// (8 bytes per number, the bytes of a text, nothing for null). A record then costs one
// allocation of about its values' own size, and freeing it one call. Cells are read in place
// as views; setting one cell packs the row anew, which suits the edits of a user, not the
// building of rows: rows are built from their cells at once.
#include "platform/data/DataCell.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

class TDataRow {
public:
    TDataRow() noexcept = default;
    /// A row of `count` null cells.
    explicit TDataRow(std::size_t count);
    explicit TDataRow(const std::vector<TDataCell>& cells);
    explicit TDataRow(const std::vector<TCellView>& cells);
    TDataRow(std::initializer_list<TCellView> cells);
    TDataRow(const TDataRow& other);
    TDataRow(TDataRow&& other) noexcept;
    TDataRow& operator=(const TDataRow& other);
    TDataRow& operator=(TDataRow&& other) noexcept;
    ~TDataRow();

    std::size_t size() const;
    bool empty() const { return size() == 0; }
    /// No cells at all.
    void clear() noexcept { *this = TDataRow(); }

    /// Assigning to it sets the cell.
    class TCellRef {
    public:
        TCellRef& operator=(TCellView cell) {
            row_.Set(index_, cell);
            return *this;
        }
        TCellRef& operator=(const TCellRef& other) { return *this = TCellView(other); }
        operator TCellView() const { return static_cast<const TDataRow&>(row_)[index_]; }
        TDataCell::Kind CellKind() const { return TCellView(*this).CellKind(); }
        bool IsNull() const { return TCellView(*this).IsNull(); }
        std::int64_t AsInteger() const { return TCellView(*this).AsInteger(); }
        double AsFloat() const { return TCellView(*this).AsFloat(); }
        std::string_view AsBytes() const { return TCellView(*this).AsBytes(); }
        TDataCell Cell() const { return TCellView(*this).Cell(); }
        friend bool operator==(const TCellRef& a, TCellView b) { return TCellView(a) == b; }
        friend bool operator==(TCellView a, const TCellRef& b) { return a == TCellView(b); }
        friend bool operator==(const TCellRef& a, const TCellRef& b) {
            return TCellView(a) == TCellView(b);
        }

    private:
        friend class TDataRow;
        TCellRef(TDataRow& row, std::size_t index) : row_(row), index_(index) {}
        TDataRow& row_;
        std::size_t index_;
    };

    TCellView operator[](std::size_t index) const;
    TCellRef operator[](std::size_t index) { return {*this, index}; }
    /// Sets one cell (the others keep their values); the views of the row become invalid.
    void Set(std::size_t index, TCellView cell);

    /// Same cells.
    friend bool operator==(const TDataRow& a, const TDataRow& b);
    friend bool operator!=(const TDataRow& a, const TDataRow& b) { return !(a == b); }

private:
    unsigned char* block_ = nullptr;

    void Pack(const TCellView* cells, std::size_t count);
    std::size_t BlockSize() const;
};
