/*
 * Holds one field value in a fixed-size cell: a 64-bit integer, a double, a run of bytes, or null.
 * Short byte runs are stored inline in raw_. Longer ones go into a heap buffer the cell owns, with
 * its pointer and a 32-bit length packed into raw_ and inlineSize_ set to onHeap. TCellView reads
 * a cell or a bare value without owning any bytes, and equality and ordering work on views. The
 * conversions map each TFieldType to a cell kind and translate to and from Variant; BCD is kept as
 * an integer scaled by 10000.
 */
#include "platform/data/DataCell.h"

#include "platform/rtl/Exceptions.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

TDataCell::TDataCell() noexcept {
    std::memset(raw_, 0, sizeof raw_);
}

TDataCell TDataCell::Integer(std::int64_t value) {
    TDataCell cell;
    std::memcpy(cell.raw_, &value, sizeof value);
    cell.kind_ = ckInteger;
    return cell;
}

TDataCell TDataCell::Float(double value) {
    TDataCell cell;
    std::memcpy(cell.raw_, &value, sizeof value);
    cell.kind_ = ckFloat;
    return cell;
}

TDataCell TDataCell::Bytes(std::string_view bytes) {
    TDataCell cell;
    cell.kind_ = ckBytes;
    // Up to inlineCapacity bytes are stored in raw_ itself, and inlineSize_ holds their count.
    if (bytes.size() <= inlineCapacity) {
        std::memcpy(cell.raw_, bytes.data(), bytes.size());
        cell.inlineSize_ = static_cast<std::uint8_t>(bytes.size());
        return cell;
    }
    // The heap length is stored as std::uint32_t, so anything longer cannot be stored and throws.
    if (bytes.size() > std::numeric_limits<std::uint32_t>::max())
        throw EDatabaseError("A value of more than 4 GB cannot be stored");
    char* heap = new char[bytes.size()];
    std::memcpy(heap, bytes.data(), bytes.size());
    auto size = static_cast<std::uint32_t>(bytes.size());
    // The heap layout is the pointer first, then the 32-bit length right after it. HeapPointer and
    // HeapSize read the same offsets.
    std::memcpy(cell.raw_, &heap, sizeof heap);
    std::memcpy(cell.raw_ + sizeof heap, &size, sizeof size);
    cell.inlineSize_ = onHeap;
    return cell;
}

TDataCell::TDataCell(const TDataCell& other) {
    CopyFrom(other);
}

TDataCell::TDataCell(TDataCell&& other) noexcept {
    StealFrom(other);
}

TDataCell& TDataCell::operator=(const TDataCell& other) {
    if (this != &other) {
        // The copy is made before Release, so if allocating the copy throws, this cell is left
        // unchanged.
        TDataCell copy(other);
        Release();
        StealFrom(copy);
    }
    return *this;
}

TDataCell& TDataCell::operator=(TDataCell&& other) noexcept {
    if (this != &other) {
        Release();
        StealFrom(other);
    }
    return *this;
}

TDataCell::~TDataCell() {
    Release();
}

void TDataCell::Release() noexcept {
    // Only heap bytes own memory. Every kind ends as an empty null cell, so releasing twice is
    // harmless.
    if (kind_ == ckBytes && inlineSize_ == onHeap)
        delete[] HeapPointer();
    kind_ = ckNull;
    inlineSize_ = 0;
}

void TDataCell::CopyFrom(const TDataCell& other) {
    // A heap cell gets its own buffer through Bytes, so two cells never share a buffer. Every
    // other kind is copied bit for bit.
    if (other.kind_ == ckBytes && other.inlineSize_ == onHeap) {
        *this = Bytes(other.AsBytes());
        return;
    }
    std::memcpy(raw_, other.raw_, sizeof raw_);
    inlineSize_ = other.inlineSize_;
    kind_ = other.kind_;
}

void TDataCell::StealFrom(TDataCell& other) noexcept {
    std::memcpy(raw_, other.raw_, sizeof raw_);
    inlineSize_ = other.inlineSize_;
    kind_ = other.kind_;
    // The source is marked null so that its destructor does not free the buffer this cell now
    // holds.
    other.kind_ = ckNull;
    other.inlineSize_ = 0;
}

char* TDataCell::HeapPointer() const {
    char* pointer = nullptr;
    std::memcpy(&pointer, raw_, sizeof pointer);
    return pointer;
}

std::uint32_t TDataCell::HeapSize() const {
    std::uint32_t size = 0;
    std::memcpy(&size, raw_ + sizeof(char*), sizeof size);
    return size;
}

std::int64_t TDataCell::AsInteger() const {
    std::int64_t value = 0;
    if (kind_ == ckInteger)
        std::memcpy(&value, raw_, sizeof value);
    else if (kind_ == ckFloat)
        value = static_cast<std::int64_t>(AsFloat());
    return value;
}

double TDataCell::AsFloat() const {
    double value = 0;
    if (kind_ == ckFloat)
        std::memcpy(&value, raw_, sizeof value);
    else if (kind_ == ckInteger)
        value = static_cast<double>(AsInteger());
    return value;
}

std::string_view TDataCell::AsBytes() const {
    if (kind_ != ckBytes)
        return {};
    if (inlineSize_ == onHeap)
        return {HeapPointer(), HeapSize()};
    // The view points into this cell's own storage, so it is valid only while the cell lives
    // unchanged.
    return {reinterpret_cast<const char*>(raw_), inlineSize_};
}

bool operator==(const TDataCell& a, const TDataCell& b) {
    // The kinds must match, so Integer(1) is not equal to Float(1.0).
    return TCellView(a) == TCellView(b);
}

// ---- views -------------------------------------------------------------------------------

TCellView::TCellView(const TDataCell& cell) noexcept : kind_(cell.kind_) {
    // Bytes are viewed, not copied, so the view depends on the cell it was made from.
    if (kind_ == TDataCell::ckInteger)
        std::memcpy(&integer_, cell.raw_, sizeof integer_);
    else if (kind_ == TDataCell::ckFloat)
        std::memcpy(&float_, cell.raw_, sizeof float_);
    else if (kind_ == TDataCell::ckBytes)
        bytes_ = cell.AsBytes();
}

TCellView TCellView::Integer(std::int64_t value) noexcept {
    TCellView view;
    view.kind_ = TDataCell::ckInteger;
    view.integer_ = value;
    return view;
}

TCellView TCellView::Float(double value) noexcept {
    TCellView view;
    view.kind_ = TDataCell::ckFloat;
    view.float_ = value;
    return view;
}

TCellView TCellView::Bytes(std::string_view bytes) noexcept {
    TCellView view;
    view.kind_ = TDataCell::ckBytes;
    view.bytes_ = bytes;
    return view;
}

std::int64_t TCellView::AsInteger() const {
    if (kind_ == TDataCell::ckInteger)
        return integer_;
    return kind_ == TDataCell::ckFloat ? static_cast<std::int64_t>(float_) : 0;
}

double TCellView::AsFloat() const {
    if (kind_ == TDataCell::ckFloat)
        return float_;
    return kind_ == TDataCell::ckInteger ? static_cast<double>(integer_) : 0;
}

TDataCell TCellView::Cell() const {
    // Converts back to an owning cell, copying any viewed bytes into a new TDataCell.
    switch (kind_) {
    case TDataCell::ckInteger:
        return TDataCell::Integer(integer_);
    case TDataCell::ckFloat:
        return TDataCell::Float(float_);
    case TDataCell::ckBytes:
        return TDataCell::Bytes(bytes_);
    case TDataCell::ckNull:
        break;
    }
    return {};
}

bool operator==(const TCellView& a, const TCellView& b) {
    if (a.kind_ != b.kind_)
        return false;
    switch (a.kind_) {
    case TDataCell::ckNull:
        return true;
    case TDataCell::ckInteger:
        return a.integer_ == b.integer_;
    case TDataCell::ckFloat:
        return a.float_ == b.float_;
    case TDataCell::ckBytes:
        return a.bytes_ == b.bytes_;
    }
    return false;
}

// ---- conversions -------------------------------------------------------------------------

TDataCell::Kind CellKindOf(TFieldType type) {
    // DataSet and Unknown fields hold no value in a cell. Boolean and BCD are stored as integers,
    // Currency and the date-time types as doubles, and every other type as bytes.
    if (type == ftDataSet || type == ftUnknown)
        return TDataCell::ckNull;
    if (IsIntegerFieldType(type) || type == ftBoolean || type == ftBCD)
        return TDataCell::ckInteger;
    if (type == ftFloat || type == ftCurrency || IsDateTimeFieldType(type))
        return TDataCell::ckFloat;
    return TDataCell::ckBytes;
}

namespace {

constexpr double bcdScale = 10000.0;

std::int64_t ScaledBcd(double value) {
    double scaled = value * bcdScale;
    // The limit keeps |scaled| below the int64 maximum of about 9.22e18, so llround cannot
    // overflow. Infinity and NaN are rejected as well.
    if (!std::isfinite(scaled) || std::fabs(scaled) >= 9.2e18)
        throw EVariantError("The value is out of the range of a BCD field");
    // Rounds to the nearest whole number, halves away from zero. For example, 12.34567 becomes
    // 123457, which reads back as 12.3457.
    return std::llround(scaled);
}

} // namespace

TDataCell CellFromVariant(const Variant& value, TFieldType type) {
    // A blank variant gives a null cell for every field type.
    if (value.IsBlank())
        return {};
    switch (CellKindOf(type)) {
    case TDataCell::ckNull:
        return {};
    case TDataCell::ckInteger:
        if (type == ftBoolean)
            return TDataCell::Integer(value.AsBoolean() ? 1 : 0);
        if (type == ftBCD)
            return TDataCell::Integer(ScaledBcd(value.AsFloat()));
        return TDataCell::Integer(value.AsInt64());
    case TDataCell::ckFloat:
        return TDataCell::Float(IsDateTimeFieldType(type) ? value.AsDateTime() : value.AsFloat());
    case TDataCell::ckBytes:
        return TDataCell::Bytes(value.AsString());
    }
    return {};
}

TDataCell CellFromInteger(std::int64_t value, TFieldType type) {
    switch (CellKindOf(type)) {
    case TDataCell::ckNull:
        return {};
    case TDataCell::ckInteger:
        if (type == ftBoolean)
            return TDataCell::Integer(value != 0 ? 1 : 0);
        if (type == ftBCD)
            return TDataCell::Integer(ScaledBcd(static_cast<double>(value)));
        return TDataCell::Integer(value);
    case TDataCell::ckFloat:
        return TDataCell::Float(static_cast<double>(value));
    // A text or bytes field gets the number as a Variant's string, so the text is written the way
    // a variant writes it.
    case TDataCell::ckBytes:
        break;
    }
    return CellFromVariant(Variant(static_cast<long long>(value)), type);
}

TDataCell CellFromDouble(double value, TFieldType type) {
    switch (CellKindOf(type)) {
    case TDataCell::ckNull:
        return {};
    case TDataCell::ckFloat:
        return TDataCell::Float(value);
    case TDataCell::ckInteger:
        if (type == ftBoolean)
            return TDataCell::Integer(value != 0 ? 1 : 0);
        if (type == ftBCD)
            return TDataCell::Integer(ScaledBcd(value));
        break; // rounding and its range as a variant does them
    case TDataCell::ckBytes:
        break;
    }
    return CellFromVariant(Variant(value), type);
}

Variant VariantFromCell(TCellView cell, TFieldType type) {
    if (cell.IsNull())
        return Variant::Null();
    switch (type) {
    // Field types that need a particular Variant are handled first. Otherwise the cell kind
    // decides.
    case ftBoolean:
        return Variant(cell.AsInteger() != 0);
    case ftLargeint:
        // Largeint always gives a long long, even for small values.
        return Variant(static_cast<long long>(cell.AsInteger()));
    case ftBCD:
        return Variant(static_cast<double>(cell.AsInteger()) / bcdScale);
    case ftDate:
    case ftTime:
    case ftDateTime:
        return Variant::FromDateTime(cell.AsFloat());
    default:
        break;
    }
    switch (cell.CellKind()) {
    case TDataCell::ckInteger: {
        std::int64_t whole = cell.AsInteger();
        // Whole numbers that fit in int give an int Variant; larger ones, e.g. 3000000000, give a
        // long long.
        if (whole >= std::numeric_limits<int>::min() && whole <= std::numeric_limits<int>::max())
            return Variant(static_cast<int>(whole));
        return Variant(static_cast<long long>(whole));
    }
    case TDataCell::ckFloat:
        return Variant(cell.AsFloat());
    case TDataCell::ckBytes:
        return Variant(std::string(cell.AsBytes()));
    case TDataCell::ckNull:
        break;
    }
    return Variant::Null();
}

namespace {

int CompareBytes(std::string_view a, std::string_view b, bool caseInsensitive) {
    if (!caseInsensitive)
        return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
    // Folding covers only ASCII a-z. Any other byte is compared by its unsigned value.
    auto fold = [](unsigned char c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; };
    std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        int difference =
            fold(static_cast<unsigned char>(a[i])) - fold(static_cast<unsigned char>(b[i]));
        if (difference != 0)
            return difference < 0 ? -1 : 1;
    }
    // When one value is a prefix of the other, the shorter sorts first, e.g. "ab" comes before
    // "abc".
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

template <class T> int Compare(T a, T b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

} // namespace

int CompareCells(TCellView a, TCellView b, bool caseInsensitive) {
    if (a.IsNull() || b.IsNull())
        return Compare(!a.IsNull(), !b.IsNull());
    if (a.CellKind() == TDataCell::ckBytes && b.CellKind() == TDataCell::ckBytes)
        return CompareBytes(a.AsBytes(), b.AsBytes(), caseInsensitive);
    if (a.CellKind() == TDataCell::ckInteger && b.CellKind() == TDataCell::ckInteger)
        return Compare(a.AsInteger(), b.AsInteger());
    if (a.CellKind() != TDataCell::ckBytes && b.CellKind() != TDataCell::ckBytes)
        return Compare(a.AsFloat(), b.AsFloat());
    // Bytes compared with a number are ordered only by their kinds' order in TDataCell::Kind.
    return Compare(a.CellKind(), b.CellKind());
}
