/*
 * Keeps a record's cells in one malloc'd block rather than as separate TDataCell objects, and
 * reads them back as TCellViews that borrow their bytes from it. Pack builds a new block from
 * views and only then frees the old one; the constructors and Set go through it, the copy
 * constructor copies bytes. A view from operator[] dies with the block it came from, which
 * assignment or Set replaces.
 */
#include "platform/data/DataRow.h"

#include "platform/data/DBCommon.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

// The block: a header of the cell count (the top bit set for wide entries) and the values'
// byte count, then one entry per cell, then the values. An entry holds the cell's kind in its
// top two bits and the offset of its value in the others: 2 bytes while the values take less
// than 16 KB, else 4. A value ends where the next one starts.
namespace {

struct THeader {
    std::uint32_t count; ///< cells; wideFlag when entries take 4 bytes
    std::uint32_t data;  ///< bytes of the values
};

constexpr std::uint32_t wideFlag = 0x80000000u;
// A narrow entry leaves 14 bits for the offset beside the 2-bit kind, a wide one 30; these limits
// are the first offsets that no longer fit.
constexpr std::size_t narrowLimit = 1u << 14;
constexpr std::size_t wideLimit = 1u << 30;

THeader HeaderOf(const unsigned char* block) {
    THeader header{};
    std::memcpy(&header, block, sizeof header);
    return header;
}

std::size_t EntrySize(const THeader& header) {
    return (header.count & wideFlag) ? 4 : 2;
}

std::size_t CellCount(const THeader& header) {
    return header.count & ~wideFlag;
}

/// The kind and offset of cell `index`.
void ReadEntry(const unsigned char* block, const THeader& header, std::size_t index,
               TDataCell::Kind& kind, std::size_t& offset) {
    const unsigned char* entries = block + sizeof(THeader);
    if (header.count & wideFlag) {
        std::uint32_t entry = 0;
        std::memcpy(&entry, entries + index * 4, 4);
        kind = static_cast<TDataCell::Kind>(entry >> 30);
        offset = entry & (wideLimit - 1);
    } else {
        std::uint16_t entry = 0;
        std::memcpy(&entry, entries + index * 2, 2);
        // Example: a narrow entry 0xC008 gives kind 3 (ckBytes) and offset 8.
        kind = static_cast<TDataCell::Kind>(entry >> 14);
        offset = entry & (narrowLimit - 1);
    }
}

// Null cells take no value bytes, yet their entries still carry an offset, which ends the
// preceding bytes value.
std::size_t ValueSize(TCellView cell) {
    switch (cell.CellKind()) {
    case TDataCell::ckInteger:
    case TDataCell::ckFloat:
        return 8;
    case TDataCell::ckBytes:
        return cell.AsBytes().size();
    case TDataCell::ckNull:
        break;
    }
    return 0;
}

} // namespace

TDataRow::TDataRow(std::size_t count) {
    // Default views are null, so this gives `count` null cells and no value bytes.
    std::vector<TCellView> cells(count);
    Pack(cells.data(), cells.size());
}

TDataRow::TDataRow(const std::vector<TDataCell>& cells) {
    std::vector<TCellView> views(cells.begin(), cells.end());
    Pack(views.data(), views.size());
}

TDataRow::TDataRow(const std::vector<TCellView>& cells) {
    Pack(cells.data(), cells.size());
}

TDataRow::TDataRow(std::initializer_list<TCellView> cells) {
    Pack(cells.begin(), cells.size());
}

TDataRow::TDataRow(const TDataRow& other) {
    // A row without a block copies as one without a block; BlockSize needs a block to read.
    if (!other.block_)
        return;
    std::size_t bytes = other.BlockSize();
    block_ = static_cast<unsigned char*>(std::malloc(bytes));
    if (!block_)
        throw std::bad_alloc();
    std::memcpy(block_, other.block_, bytes);
}

TDataRow::TDataRow(TDataRow&& other) noexcept : block_(other.block_) {
    other.block_ = nullptr;
}

TDataRow& TDataRow::operator=(const TDataRow& other) {
    // Copies into a temporary first, so a failing allocation leaves this row as it was.
    if (this != &other)
        *this = TDataRow(other);
    return *this;
}

TDataRow& TDataRow::operator=(TDataRow&& other) noexcept {
    if (this != &other) {
        std::free(block_);
        block_ = other.block_;
        other.block_ = nullptr;
    }
    return *this;
}

TDataRow::~TDataRow() {
    std::free(block_);
}

std::size_t TDataRow::size() const {
    return block_ ? CellCount(HeaderOf(block_)) : 0;
}

std::size_t TDataRow::BlockSize() const {
    THeader header = HeaderOf(block_);
    return sizeof(THeader) + CellCount(header) * EntrySize(header) + header.data;
}

void TDataRow::Pack(const TCellView* cells, std::size_t count) {
    // The first pass sums value bytes, because the entry width depends on the total before any
    // entry is written.
    std::size_t data = 0;
    for (std::size_t i = 0; i < count; ++i)
        data += ValueSize(cells[i]);
    if (data >= wideLimit || count >= wideFlag)
        throw EDatabaseError("A record of more than 1 GB cannot be kept");
    // Every offset is at most `data`, so data below 16 KB keeps all offsets within 14 bits.
    // Example: {Integer 7, Bytes "abc", Null} gives data 11, narrow offsets 0, 8, 11, values
    // starting at 8 + 3 × 2 = 14, a 25-byte block.
    bool wide = data >= narrowLimit;
    std::size_t entrySize = wide ? 4 : 2;
    std::size_t valuesStart = sizeof(THeader) + count * entrySize;
    auto* block = static_cast<unsigned char*>(std::malloc(valuesStart + data));
    if (!block)
        throw std::bad_alloc();
    THeader header{static_cast<std::uint32_t>(count) | (wide ? wideFlag : 0),
                   static_cast<std::uint32_t>(data)};
    std::memcpy(block, &header, sizeof header);
    std::size_t offset = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const TCellView& cell = cells[i];
        unsigned char* entry = block + sizeof(THeader) + i * entrySize;
        auto kind = static_cast<std::uint32_t>(cell.CellKind());
        if (wide) {
            auto value = static_cast<std::uint32_t>((kind << 30) | offset);
            std::memcpy(entry, &value, 4);
        } else {
            auto value = static_cast<std::uint16_t>((kind << 14) | offset);
            std::memcpy(entry, &value, 2);
        }
        unsigned char* target = block + valuesStart + offset;
        switch (cell.CellKind()) {
        case TDataCell::ckInteger: {
            std::int64_t value = cell.AsInteger();
            std::memcpy(target, &value, 8);
            break;
        }
        case TDataCell::ckFloat: {
            double value = cell.AsFloat();
            std::memcpy(target, &value, 8);
            break;
        }
        case TDataCell::ckBytes:
            // Skipped when empty, because the data pointer may then be null, which memcpy does not
            // accept even for zero bytes.
            if (!cell.AsBytes().empty())
                std::memcpy(target, cell.AsBytes().data(), cell.AsBytes().size());
            break;
        case TDataCell::ckNull:
            break;
        }
        offset += ValueSize(cell);
    }
    // The old block is freed only once the new one is complete: cells may point into it (Set), and
    // a failed allocation keeps the row intact.
    std::free(block_);
    block_ = block;
}

// Expects a block and an index below size(); the view's bytes borrow from block_ and go stale when
// the row is repacked or freed.
TCellView TDataRow::operator[](std::size_t index) const {
    THeader header = HeaderOf(block_);
    TDataCell::Kind kind = TDataCell::ckNull;
    std::size_t offset = 0;
    ReadEntry(block_, header, index, kind, offset);
    std::size_t count = CellCount(header);
    const unsigned char* values = block_ + sizeof(THeader) + count * EntrySize(header);
    const unsigned char* value = values + offset;
    switch (kind) {
    case TDataCell::ckInteger: {
        std::int64_t number = 0;
        std::memcpy(&number, value, 8);
        return TCellView::Integer(number);
    }
    case TDataCell::ckFloat: {
        double number = 0;
        std::memcpy(&number, value, 8);
        return TCellView::Float(number);
    }
    case TDataCell::ckBytes: {
        // A bytes value runs to the next entry's offset, or to the end of the values for the last
        // cell; in Pack's example, offset 8 to 11 is "abc".
        std::size_t end = header.data;
        if (index + 1 < count) {
            TDataCell::Kind nextKind = TDataCell::ckNull;
            ReadEntry(block_, header, index + 1, nextKind, end);
        }
        return TCellView::Bytes({reinterpret_cast<const char*>(value), end - offset});
    }
    case TDataCell::ckNull:
        break;
    }
    return {};
}

void TDataRow::Set(std::size_t index, TCellView cell) {
    // The cell may point into this row: the new block is built before the old one goes.
    std::size_t count = size();
    std::vector<TCellView> cells(count);
    for (std::size_t i = 0; i < count; ++i)
        cells[i] = i == index ? cell : (*this)[i];
    Pack(cells.data(), cells.size());
}

bool operator==(const TDataRow& a, const TDataRow& b) {
    // Rows of different length differ; cells compare by kind and value.
    std::size_t count = a.size();
    if (count != b.size())
        return false;
    for (std::size_t i = 0; i < count; ++i)
        if (!(a[i] == b[i]))
            return false;
    return true;
}
