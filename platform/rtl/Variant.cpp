/*
 * Implements a tagged value that converts between its stored kinds, forwards late-bound calls to a
 * dispatch object, and holds bounded arrays of variants with one or two dimensions. Each As*
 * method switches on type_ and either converts or throws EVariantError through CannotConvert,
 * whose message names the source type via TypeName. An array is held through a shared pointer and
 * may be shared by several values; the non-const Array() detaches it before any write.
 * VariantArray stores elements in one flat vector, row by row, and maps indices through Offset,
 * which checks the dimension count and the bounds.
 */
#include "platform/rtl/Variant.h"

#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Dispatch.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"

#include <cmath>
#include <limits>

namespace {

// DateTime is named "Date", the same name AsDateTime passes as a target, so messages read
// consistently.
const char* TypeName(VarType type) {
    switch (type) {
    case VarType::Empty:
        return "Empty";
    case VarType::Null:
        return "Null";
    case VarType::Boolean:
        return "Boolean";
    case VarType::Integer:
        return "Integer";
    case VarType::Int64:
        return "Int64";
    case VarType::Double:
        return "Double";
    case VarType::DateTime:
        return "Date";
    case VarType::String:
        return "String";
    case VarType::Dispatch:
        return "Dispatch";
    case VarType::Array:
        return "Array";
    }
    return "Unknown";
}

// Declared noreturn, so switch branches that call it need no return statement afterwards.
[[noreturn]] void CannotConvert(VarType from, const char* to) {
    throw EVariantError(std::string("Could not convert variant of type (") + TypeName(from) +
                        ") into type (" + to + ")");
}

std::int64_t RoundToInt64(double value, VarType from) {
    double rounded = std::nearbyint(value); // ties to even, as the classic conversion
    // The limits are -2^63 and 2^63 as doubles. -2^63 itself fits, but 2^63 does not, hence < on
    // one side and >= on the other. NaN and infinities fail isfinite.
    if (!std::isfinite(rounded) || rounded < -9.2233720368547758e18 ||
        rounded >= 9.2233720368547758e18)
        CannotConvert(from, "Int64");
    return static_cast<std::int64_t>(rounded);
}

} // namespace

Variant::Variant(DispatchPtr object) : type_(VarType::Dispatch), dispatch_(std::move(object)) {}

Variant::Variant(VariantArray array)
    : type_(VarType::Array), array_(std::make_shared<VariantArray>(std::move(array))) {}

// Only retags a default-constructed value, so every payload field keeps its default.
Variant Variant::Null() {
    Variant value;
    value.type_ = VarType::Null;
    return value;
}

// Goes through the double constructor and then retags it. DateTime therefore shares double_ with
// Double and differs only in type_.
Variant Variant::FromDateTime(double dateTime) {
    Variant value(dateTime);
    value.type_ = VarType::DateTime;
    return value;
}

// Boolean counts as numeric here, while DateTime does not, even though AsFloat reads it.
bool Variant::IsNumeric() const {
    return type_ == VarType::Integer || type_ == VarType::Int64 || type_ == VarType::Double ||
           type_ == VarType::Boolean;
}

bool Variant::IsOrdinal() const {
    return type_ == VarType::Integer || type_ == VarType::Int64 || type_ == VarType::Boolean;
}

std::string Variant::AsString() const {
    switch (type_) {
    case VarType::Empty:
    case VarType::Null:
        return "";
    case VarType::Boolean:
        // A Boolean lives in int_, and any non-zero value shows as "True".
        return int_ ? "True" : "False";
    case VarType::Integer:
    case VarType::Int64:
        return IntToStr(int_);
    case VarType::Double:
        return FloatToStr(double_);
    case VarType::DateTime:
        return DateTimeToStr(double_);
    case VarType::String:
        return string_;
    case VarType::Dispatch:
    case VarType::Array:
        CannotConvert(type_, "String");
    }
    // Reached only when type_ holds a value outside the enumerators.
    return "";
}

std::int64_t Variant::AsInt64() const {
    switch (type_) {
    case VarType::Empty:
        return 0;
    case VarType::Boolean:
        return int_ ? -1 : 0; // the classic true is all bits set
    case VarType::Integer:
    case VarType::Int64:
        return int_;
    case VarType::Double:
    case VarType::DateTime:
        return RoundToInt64(double_, type_);
    // An integer is tried first on the trimmed text, so " 42 " gives exactly 42 and "$FF" gives
    // 255. Otherwise float text such as "2.5" is rounded, to 2. The error names String because
    // type_ is passed along.
    case VarType::String: {
        std::int64_t whole = 0;
        if (TryStrToInt64(Trim(string_), whole))
            return whole;
        double number = 0;
        if (TryStrToFloat(string_, number))
            return RoundToInt64(number, type_);
        CannotConvert(type_, "Int64");
    }
    // Null, Dispatch and Array land here, so Null is an error while Empty reads as 0.
    default:
        CannotConvert(type_, "Int64");
    }
}

int Variant::AsInteger() const {
    // The range check follows the 64-bit conversion: "3000000000" converts as an Int64 but fails
    // here with the target Integer. A true Boolean gives -1, which fits.
    std::int64_t value = AsInt64();
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        CannotConvert(type_, "Integer");
    return static_cast<int>(value);
}

double Variant::AsFloat() const {
    switch (type_) {
    case VarType::Empty:
        return 0;
    case VarType::Boolean:
    case VarType::Integer:
    case VarType::Int64:
        // Routed through AsInt64, so a true Boolean becomes -1.0.
        return static_cast<double>(AsInt64());
    case VarType::Double:
    case VarType::DateTime:
        return double_;
    case VarType::String: {
        // Only the float grammar is tried, so hexadecimal text that AsInt64 accepts is rejected
        // here.
        double number = 0;
        if (TryStrToFloat(string_, number))
            return number;
        CannotConvert(type_, "Double");
    }
    default:
        CannotConvert(type_, "Double");
    }
}

bool Variant::AsBoolean() const {
    switch (type_) {
    case VarType::Empty:
        return false;
    case VarType::Boolean:
    case VarType::Integer:
    case VarType::Int64:
        return int_ != 0;
    case VarType::Double:
    case VarType::DateTime:
        return double_ != 0;
    case VarType::String: {
        // SameText ignores ASCII case, so " true " and "FALSE" are accepted. Numeric text comes
        // next: "0" is false and "0.5" is true.
        std::string text = Trim(string_);
        if (SameText(text, "True"))
            return true;
        if (SameText(text, "False"))
            return false;
        double number = 0;
        if (TryStrToFloat(text, number))
            return number != 0;
        CannotConvert(type_, "Boolean");
    }
    default:
        CannotConvert(type_, "Boolean");
    }
}

double Variant::AsDateTime() const {
    // A string is read only as a number, not as date text. Every other type goes through AsFloat,
    // so Empty gives 0 and Null throws with the target named Double.
    if (type_ == VarType::String) {
        double number = 0;
        if (TryStrToFloat(string_, number))
            return number;
        CannotConvert(type_, "Date");
    }
    return AsFloat();
}

DispatchPtr Variant::AsDispatch() const {
    if (type_ != VarType::Dispatch)
        CannotConvert(type_, "Dispatch");
    return dispatch_;
}

const VariantArray& Variant::Array() const {
    if (!IsArray())
        throw EVariantError(std::string("Variant is not an array (") + TypeName(type_) + ")");
    return *array_;
}

// Detaches before handing out a writable reference, so a write through it never shows in another
// Variant that shared the array. The detach copies every element.
VariantArray& Variant::Array() {
    if (!IsArray())
        throw EVariantError(std::string("Variant is not an array (") + TypeName(type_) + ")");
    if (array_.use_count() > 1) // copy on write keeps variants values
        array_ = std::make_shared<VariantArray>(*array_);
    return *array_;
}

const Variant& Variant::operator[](int index) const {
    return Array().At(index);
}
// Uses the non-const Array(), so indexing a non-const variant detaches a shared array even when
// the element is only read.
Variant& Variant::operator[](int index) {
    return Array().At(index);
}

Variant Variant::Invoke(const std::string& name, std::vector<Variant>& args) const {
    if (!IsDispatch())
        throw EOleException("Method '" + name + "' called on a variant that holds no object (" +
                            TypeName(type_) + ")");
    // args is passed on by reference, so whatever the dispatch object does to it is visible to the
    // caller.
    return dispatch_->Invoke(name, DispatchKind::Method, args);
}

Variant Variant::GetProperty(const std::string& name) const {
    return GetProperty(name, {});
}

// index is taken by value because Invoke needs a mutable vector.
Variant Variant::GetProperty(const std::string& name, std::vector<Variant> index) const {
    if (!IsDispatch())
        throw EOleException("Property '" + name + "' read from a variant that holds no object");
    return dispatch_->Invoke(name, DispatchKind::PropertyGet, index);
}

void Variant::SetProperty(const std::string& name, const Variant& value) const {
    if (!IsDispatch())
        throw EOleException("Property '" + name + "' set on a variant that holds no object");
    // The value becomes the one-element argument list of the property put.
    std::vector<Variant> args{value};
    dispatch_->Invoke(name, DispatchKind::PropertyPut, args);
}

bool Variant::SameAs(const Variant& other) const {
    // Strict identity: Integer 1 and Int64 1 differ, as do Double 1.0 and Integer 1. A Double NaN
    // never equals itself, and dispatch objects compare by pointer.
    if (type_ != other.type_)
        return false;
    switch (type_) {
    case VarType::Empty:
    case VarType::Null:
        return true;
    case VarType::Boolean:
    case VarType::Integer:
    case VarType::Int64:
        return int_ == other.int_;
    case VarType::Double:
    case VarType::DateTime:
        return double_ == other.double_;
    case VarType::String:
        return string_ == other.string_;
    case VarType::Dispatch:
        return dispatch_ == other.dispatch_;
    case VarType::Array: {
        const auto& mine = array_->Items();
        const auto& theirs = other.array_->Items();
        // Compares the dimension count, the element count and each low bound, then the elements in
        // flat order, recursing through SameAs.
        if (array_->DimCount() != other.array_->DimCount() || mine.size() != theirs.size())
            return false;
        for (int dim = 1; dim <= array_->DimCount(); ++dim)
            if (array_->LowBound(dim) != other.array_->LowBound(dim))
                return false;
        for (std::size_t i = 0; i < mine.size(); ++i)
            if (!mine[i].SameAs(theirs[i]))
                return false;
        return true;
    }
    }
    return false;
}

// ---- VariantArray ----------------------------------------------------------------

VariantArray::VariantArray(int low, int high) : bounds_{{low, high}} {
    // high equal to low - 1 gives an empty array, while anything lower is rejected.
    if (high < low - 1)
        throw EVariantError("Invalid array bounds");
    items_.resize(bounds_[0].Count());
}

VariantArray::VariantArray(Bound first, Bound second) : bounds_{first, second} {
    if (first.Count() < 0 || second.Count() < 0)
        throw EVariantError("Invalid array bounds");
    // The product is computed in size_t rather than int.
    items_.resize(static_cast<std::size_t>(first.Count()) * second.Count());
}

VariantArray::VariantArray(std::vector<Variant> items)
    : bounds_{{0, static_cast<int>(items.size()) - 1}}, items_(std::move(items)) {}

void VariantArray::CheckDims(int dims) const {
    if (DimCount() != dims)
        throw EVariantError("Variant array has " + std::to_string(DimCount()) +
                            " dimension(s), accessed with " + std::to_string(dims));
}

int VariantArray::LowBound(int dim) const {
    if (dim < 1 || dim > DimCount())
        throw EVariantError("Variant array has no dimension " + std::to_string(dim));
    return bounds_[dim - 1].Low;
}

int VariantArray::HighBound(int dim) const {
    if (dim < 1 || dim > DimCount())
        throw EVariantError("Variant array has no dimension " + std::to_string(dim));
    return bounds_[dim - 1].High;
}

std::size_t VariantArray::Offset(int index) const {
    CheckDims(1);
    if (index < bounds_[0].Low || index > bounds_[0].High)
        throw EVariantError("Variant array index out of bounds: " + std::to_string(index));
    // With bounds 5..9, index 7 maps to offset 2.
    return static_cast<std::size_t>(index - bounds_[0].Low);
}

std::size_t VariantArray::Offset(int first, int second) const {
    CheckDims(2);
    const Bound& a = bounds_[0];
    const Bound& b = bounds_[1];
    if (first < a.Low || first > a.High || second < b.Low || second > b.High)
        throw EVariantError("Variant array index out of bounds: [" + std::to_string(first) + "," +
                            std::to_string(second) + "]");
    // Row-major layout. With bounds [1..2]x[0..2] the width is 3, and At(2,1) maps to (2-1)*3 +
    // (1-0) = 4.
    return static_cast<std::size_t>(first - a.Low) * b.Count() + (second - b.Low);
}

const Variant& VariantArray::At(int index) const {
    return items_[Offset(index)];
}
Variant& VariantArray::At(int index) {
    return items_[Offset(index)];
}
const Variant& VariantArray::At(int first, int second) const {
    return items_[Offset(first, second)];
}
Variant& VariantArray::At(int first, int second) {
    return items_[Offset(first, second)];
}

// Only the last dimension's high bound changes, and its low bound stays fixed. Surviving elements
// keep their indices, and new cells are default Variants.
void VariantArray::Redim(int high) {
    if (bounds_.empty())
        throw EVariantError("Variant array has no dimensions");
    Bound& last = bounds_.back();
    if (high < last.Low - 1)
        throw EVariantError("Invalid array bounds");
    if (DimCount() == 1) {
        last.High = high;
        // Truncates or extends at the end, keeping the leading elements.
        items_.resize(last.Count());
        return;
    }
    // The second dimension varies fastest, so each row is re-laid at its new width.
    const Bound rows = bounds_[0];
    const int oldWidth = last.Count();
    // The bounds check above guarantees newWidth >= 0. With 2 rows narrowed from width 3 to 2,
    // element (row 1, column 1) moves from slot 4 to slot 3.
    const int newWidth = high - last.Low + 1;
    std::vector<Variant> resized(static_cast<std::size_t>(rows.Count()) * newWidth);
    for (int row = 0; row < rows.Count(); ++row)
        for (int column = 0; column < std::min(oldWidth, newWidth); ++column)
            resized[static_cast<std::size_t>(row) * newWidth + column] =
                std::move(items_[static_cast<std::size_t>(row) * oldWidth + column]);
    items_ = std::move(resized);
    last.High = high;
}

// Only valid for one dimension; the low bound is unchanged and the high bound grows by one.
void VariantArray::Append(Variant value) {
    CheckDims(1);
    items_.push_back(std::move(value));
    ++bounds_[0].High;
}

// ---- free functions --------------------------------------------------------------

Variant VarArrayOf(std::vector<Variant> values) {
    // The result is zero-based: VarArrayOf({a, b}) has the bounds 0..1.
    return Variant(VariantArray(std::move(values)));
}

Variant VarArrayOf(std::initializer_list<Variant> values) {
    return VarArrayOf(std::vector<Variant>(values));
}

Variant VarArrayCreate(int low, int high) {
    return Variant(VariantArray(low, high));
}

Variant VarArrayCreate(int low1, int high1, int low2, int high2) {
    // The first pair gives the rows, the outer dimension of the flat layout.
    return Variant(VariantArray({low1, high1}, {low2, high2}));
}

bool VarIsBlank(const Variant& value) {
    return value.IsBlank();
}
bool VarIsEmpty(const Variant& value) {
    return value.IsEmpty();
}
bool VarIsNull(const Variant& value) {
    return value.IsNull();
}
bool VarIsArray(const Variant& value) {
    return value.IsArray();
}

int VarArrayDimCount(const Variant& value) {
    // Returns 0 for a non-array instead of throwing, unlike the bound queries below.
    return value.IsArray() ? value.Array().DimCount() : 0;
}

int VarArrayLowBound(const Variant& value, int dim) {
    // Throws for a non-array value or a dimension outside 1..DimCount.
    return value.Array().LowBound(dim);
}
int VarArrayHighBound(const Variant& value, int dim) {
    return value.Array().HighBound(dim);
}

std::string VarToStr(const Variant& value) {
    return value.AsString();
}

std::string VarToStrDef(const Variant& value, const std::string& nullText) {
    // AsString is used only when IsBlank is false, and it still throws for Dispatch and Array
    // values.
    return value.IsBlank() ? nullText : value.AsString();
}
