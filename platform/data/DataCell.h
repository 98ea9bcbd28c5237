#pragma once
// The value of one data field of a record: a cell. A cell of its own is 16 bytes and holds
// null, a whole number, a float or a byte string (texts of up to 14 bytes inline, longer ones
// on the heap); a record keeps its cells packed (DataRow.h) and hands them out as views. The
// field type decides which kind a field's cells hold:
//
//   whole numbers, Boolean (0/1), BCD (value x 10000)   -> integer cell
//   Float, Currency, Date, Time, DateTime (day count)    -> float cell
//   String, Memo, Blob, Bytes, VarBytes                  -> byte cell
//   DataSet (nested rows live beside the record)         -> always null
#include "platform/data/DBCommon.h"
#include "platform/rtl/Variant.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TDataCell {
public:
    enum Kind : std::uint8_t { ckNull, ckInteger, ckFloat, ckBytes };

    TDataCell() noexcept;
    static TDataCell Integer(std::int64_t value);
    static TDataCell Float(double value);
    static TDataCell Bytes(std::string_view bytes);

    TDataCell(const TDataCell& other);
    TDataCell(TDataCell&& other) noexcept;
    TDataCell& operator=(const TDataCell& other);
    TDataCell& operator=(TDataCell&& other) noexcept;
    ~TDataCell();

    Kind CellKind() const { return kind_; }
    bool IsNull() const { return kind_ == ckNull; }
    std::int64_t AsInteger() const;
    double AsFloat() const;
    std::string_view AsBytes() const;

    /// Same kind and same value (floats compared exactly).
    friend bool operator==(const TDataCell& a, const TDataCell& b);

private:
    friend class TCellView;
    static constexpr std::uint8_t onHeap = 0xFF;
    static constexpr std::size_t inlineCapacity = 14;
    alignas(8) unsigned char raw_[inlineCapacity];
    std::uint8_t inlineSize_ = 0; ///< bytes kept inline, or onHeap
    Kind kind_ = ckNull;

    void Release() noexcept;
    void CopyFrom(const TDataCell& other);
    void StealFrom(TDataCell& other) noexcept;
    char* HeapPointer() const;
    std::uint32_t HeapSize() const;
};
static_assert(sizeof(TDataCell) == 16, "cells are meant to stay small");

/// A cell read in place: the kind and value of a cell, its bytes borrowed from where the cell
/// is kept (valid while that is not changed or freed).
class TCellView {
public:
    TCellView() noexcept = default;
    TCellView(const TDataCell& cell) noexcept; // NOLINT: every cell reads as a view
    static TCellView Integer(std::int64_t value) noexcept;
    static TCellView Float(double value) noexcept;
    static TCellView Bytes(std::string_view bytes) noexcept;

    TDataCell::Kind CellKind() const { return kind_; }
    bool IsNull() const { return kind_ == TDataCell::ckNull; }
    std::int64_t AsInteger() const;
    double AsFloat() const;
    std::string_view AsBytes() const { return kind_ == TDataCell::ckBytes ? bytes_ : ""; }
    /// A cell of its own with the same value.
    TDataCell Cell() const;

    /// Same kind and same value (floats compared exactly).
    friend bool operator==(const TCellView& a, const TCellView& b);

private:
    TDataCell::Kind kind_ = TDataCell::ckNull;
    std::int64_t integer_ = 0;
    double float_ = 0;
    std::string_view bytes_;
};

/// The cell of a value for a field of the type. Empty and Null give the null cell; a value
/// that does not convert raises EVariantError (callers name the field).
TDataCell CellFromVariant(const Variant& value, TFieldType type);
/// The cell of a whole number or of a float for a field of the type, as CellFromVariant gives
/// for an Int64 or Double variant, without building one: a database cursor's values.
TDataCell CellFromInteger(std::int64_t value, TFieldType type);
TDataCell CellFromDouble(double value, TFieldType type);
/// The value of a cell for a field of the type: Null for the null cell; Integer for
/// whole numbers up to 32 bits, Int64 for large integers, Boolean, Double (BCD too),
/// DateTime for date types, String for texts and bytes.
Variant VariantFromCell(TCellView cell, TFieldType type);
/// Orders two cells of one field: null first, numbers by value, bytes by byte value (or
/// ignoring ASCII case). Negative, zero or positive.
int CompareCells(TCellView a, TCellView b, bool caseInsensitive = false);
/// The cell kind the values of a field type are kept in.
TDataCell::Kind CellKindOf(TFieldType type);
