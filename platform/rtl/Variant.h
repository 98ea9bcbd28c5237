#pragma once
// A value of any of the types that cross late-bound calls: empty, null, boolean,
// integers, floats, date-times, texts, dispatch objects and arrays with bounds.
// Variants are values: copying one copies its array (arrays are shared until one
// copy is changed), while a dispatch object is shared by reference count.
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class DispatchObject;
class VariantArray;
using DispatchPtr = std::shared_ptr<DispatchObject>;

enum class VarType {
    Empty,
    Null,
    Boolean,
    Integer,
    Int64,
    Double,
    DateTime,
    String,
    Dispatch,
    Array
};

class Variant {
public:
    Variant() = default;
    Variant(bool value) : type_(VarType::Boolean), int_(value ? 1 : 0) {}
    Variant(int value) : type_(VarType::Integer), int_(value) {}
    Variant(unsigned value) : type_(VarType::Int64), int_(value) {}
    Variant(long value) : type_(VarType::Int64), int_(value) {}
    Variant(unsigned long value) : type_(VarType::Int64), int_(static_cast<std::int64_t>(value)) {}
    Variant(long long value) : type_(VarType::Int64), int_(value) {}
    Variant(double value) : type_(VarType::Double), double_(value) {}
    Variant(const char* value) : type_(VarType::String), string_(value ? value : "") {}
    Variant(std::string value) : type_(VarType::String), string_(std::move(value)) {}
    Variant(DispatchPtr object);
    Variant(VariantArray array);

    static Variant Null();
    static Variant FromDateTime(double dateTime);

    VarType Type() const { return type_; }
    bool IsEmpty() const { return type_ == VarType::Empty; }
    bool IsNull() const { return type_ == VarType::Null; }
    bool IsBlank() const { return IsEmpty() || IsNull(); }
    bool IsArray() const { return type_ == VarType::Array; }
    bool IsDispatch() const { return type_ == VarType::Dispatch && dispatch_ != nullptr; }
    bool IsString() const { return type_ == VarType::String; }
    bool IsNumeric() const;
    bool IsOrdinal() const;

    /// The classic text of the value: "" for Empty and Null, "True"/"False", the shortest
    /// decimal form of numbers, the date-time in the default date format.
    std::string AsString() const;
    /// The text a String variant holds, without a copy; empty for any other type.
    std::string_view TextView() const {
        return type_ == VarType::String ? std::string_view(string_) : std::string_view();
    }
    /// Empty reads as 0; Null, a dispatch object, an array or a non-numeric text raise
    /// EVariantError.
    std::int64_t AsInt64() const;
    int AsInteger() const;
    double AsFloat() const;
    /// Numbers are true when non-zero; texts "True"/"False" (any case) or numbers.
    bool AsBoolean() const;
    double AsDateTime() const;
    DispatchPtr AsDispatch() const;

    /// The array held; raises EVariantError when the variant is no array.
    const VariantArray& Array() const;
    VariantArray& Array();

    /// Element access of a one-dimensional array.
    const Variant& operator[](int index) const;
    Variant& operator[](int index);

    /// Late-bound call of a method of the dispatch object held; arguments wrapped in
    /// `ByRef` are passed by reference and receive what the callee left in them.
    template <class... Args> Variant Call(const std::string& name, Args&&... args) const;
    Variant GetProperty(const std::string& name) const;
    Variant GetProperty(const std::string& name, std::vector<Variant> index) const;
    void SetProperty(const std::string& name, const Variant& value) const;

    /// Empties the variant; a dispatch object held is released.
    void Clear() { *this = Variant(); }

    /// Strict equality of type and value (arrays element by element, objects by identity).
    bool SameAs(const Variant& other) const;

private:
    VarType type_ = VarType::Empty;
    std::int64_t int_ = 0;
    double double_ = 0;
    std::string string_;
    DispatchPtr dispatch_;
    std::shared_ptr<VariantArray> array_;

    Variant Invoke(const std::string& name, std::vector<Variant>& args) const;
    template <class Arg> static Variant ArgValue(Arg&& arg);
    template <class Arg> static void WriteBack(Arg&& arg, const Variant& value);
};

/// An argument passed by reference to a late-bound call.
struct ByRef {
    Variant& Target;
};

/// A dense array of variants with one or two dimensions, each with its own bounds.
class VariantArray {
public:
    struct Bound {
        int Low = 0;
        int High = -1;
        int Count() const { return High - Low + 1; }
    };

    VariantArray() = default;
    /// A one-dimensional array with bounds low..high.
    VariantArray(int low, int high);
    /// A two-dimensional array.
    VariantArray(Bound first, Bound second);
    /// A one-dimensional array with bounds 0..n-1 taking over the values.
    explicit VariantArray(std::vector<Variant> items);

    int DimCount() const { return static_cast<int>(bounds_.size()); }
    /// Bounds of dimension 1 or 2; EVariantError for another dimension.
    int LowBound(int dim = 1) const;
    int HighBound(int dim = 1) const;
    int Count() const { return static_cast<int>(items_.size()); }

    const Variant& At(int index) const;
    Variant& At(int index);
    const Variant& At(int first, int second) const;
    Variant& At(int first, int second);

    /// Changes the high bound of the last dimension, keeping the elements that remain.
    void Redim(int high);
    /// Appends one element to a one-dimensional array.
    void Append(Variant value);

    const std::vector<Variant>& Items() const { return items_; }

private:
    std::vector<Bound> bounds_;
    std::vector<Variant> items_; // row-major: the second dimension varies fastest

    std::size_t Offset(int index) const;
    std::size_t Offset(int first, int second) const;
    void CheckDims(int dims) const;
};

/// A zero-based one-dimensional array of the given values.
Variant VarArrayOf(std::initializer_list<Variant> values);
Variant VarArrayOf(std::vector<Variant> values);
/// A one-dimensional array low..high of Empty variants.
Variant VarArrayCreate(int low, int high);
/// A two-dimensional array of Empty variants.
Variant VarArrayCreate(int low1, int high1, int low2, int high2);

inline Variant Unassigned() {
    return Variant();
}
inline Variant Null() {
    return Variant::Null();
}
bool VarIsBlank(const Variant& value);
bool VarIsEmpty(const Variant& value);
bool VarIsNull(const Variant& value);
bool VarIsArray(const Variant& value);
/// Dimension count of an array; 0 for any other variant.
int VarArrayDimCount(const Variant& value);
/// Bounds of an array dimension; raise EVariantError when the variant is no array.
int VarArrayLowBound(const Variant& value, int dim);
int VarArrayHighBound(const Variant& value, int dim);
/// The text of a variant, "" for Empty and Null.
std::string VarToStr(const Variant& value);
/// Like VarToStr but with a text of its own for Null.
std::string VarToStrDef(const Variant& value, const std::string& nullText);

// ---- templates -------------------------------------------------------------------

template <class Arg> Variant Variant::ArgValue(Arg&& arg) {
    if constexpr (std::is_same_v<std::decay_t<Arg>, ByRef>)
        return arg.Target;
    else
        return Variant(std::forward<Arg>(arg));
}

template <class Arg> void Variant::WriteBack(Arg&& arg, const Variant& value) {
    if constexpr (std::is_same_v<std::decay_t<Arg>, ByRef>)
        arg.Target = value;
}

template <class... Args> Variant Variant::Call(const std::string& name, Args&&... args) const {
    std::vector<Variant> values{ArgValue(args)...};
    Variant result = Invoke(name, values);
    std::size_t i = 0;
    (WriteBack(args, values[i++]), ...);
    return result;
}
