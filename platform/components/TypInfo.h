#pragma once
// Run-time type information of the component library. Every class describes itself once
// with a TClassInfo: its name, its ancestor, how to create it, and what it publishes -
// properties (with their type kind), event properties, published methods (the handlers a
// form file binds by name) and published fields (the form's pointers to its designed
// components). Generic code reads and writes published properties by name through
// variants; an absent property is reported as such, so generic code can skip it.
//
// Adding a class: put DECLARE_CLASS(TMyClass, TBase) first in its body, and describe it in
// its .cpp:
//
//     const TClassInfo& TMyClass::StaticClass() {
//         return DescribeClass<TMyClass>([](TClassBuilder<TMyClass>& c) {
//             c.Prop("Caption", &TMyClass::Caption, &TMyClass::SetCaption);
//             c.Prop("Color", &TMyClass::Color, &TMyClass::SetColor, ColorType());
//             c.Object("Font", &TMyClass::Font, &TMyClass::SetFont);
//             c.Event("OnClick", &TMyClass::OnClick);
//         });
//     }
//     REGISTER_CLASS(TMyClass)   // so form files and FindClass know it by name
#include "platform/components/Methods.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Variant.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

class TClassInfo;
class TComponent;

/// Kinds of published properties; the numbers are the classic ones, 0 meaning "none".
enum TTypeKind {
    tkUnknown = 0,
    tkInteger = 1,
    tkEnumeration = 3,
    tkFloat = 4,
    tkString = 5,
    tkSet = 6,
    tkClass = 7,
    tkMethod = 8,
    tkVariant = 12,
    tkInt64 = 16,
};

/// Raised for an absent property, a read-only property or a value the property cannot take.
class EPropertyError : public Exception {
    using Exception::Exception;
};
class EPropertyConvertError : public EPropertyError {
    using EPropertyError::EPropertyError;
};

// ---- objects -------------------------------------------------------------------------

/// Declares the class information of a class; put it first in the class body. Members after
/// it are public. `inherited` names the base class, as in `inherited::Loaded()`.
#define DECLARE_CLASS(Class, Base)                                                                 \
public:                                                                                            \
    using inherited = Base;                                                                        \
    static constexpr const char* ClassNameText = #Class;                                           \
    static const TClassInfo& StaticClass();                                                        \
    const TClassInfo& ClassType() const override {                                                 \
        return Class::StaticClass();                                                               \
    }

/// The root of every class with type information.
class TObject {
public:
    TObject() = default;
    TObject(const TObject&) = delete;
    TObject& operator=(const TObject&) = delete;
    virtual ~TObject() = default;

    static const TClassInfo& StaticClass();
    virtual const TClassInfo& ClassType() const { return StaticClass(); }
    std::string ClassName() const;
    bool InheritsFrom(const TClassInfo& ancestor) const;

    /// Runs after construction through NewObject (forms read their form files here).
    virtual void AfterConstruction() {}
    /// Runs before the object is deleted by Free, while it is still whole.
    virtual void BeforeDestruction() {}
    /// The classic destruction: BeforeDestruction, then delete. Prefer it to `delete`, which
    /// skips BeforeDestruction (a form would not run its OnDestroy).
    void Free();
};

/// A deleter that frees with Free, for std::unique_ptr<TMyForm, TFreeObject>.
struct TFreeObject {
    void operator()(TObject* object) const {
        if (object)
            object->Free();
    }
};

/// Frees the object (when there is one) and clears the pointer.
template <class T> void FreeAndNil(T*& object) {
    T* doomed = object;
    object = nullptr;
    if (doomed)
        doomed->Free();
}

/// Creates an object and runs its AfterConstruction; frees it again when that raises.
template <class T, class... Args> T* NewObject(Args&&... args) {
    T* object = new T(std::forward<Args>(args)...);
    try {
        object->AfterConstruction();
    } catch (...) {
        object->Free();
        throw;
    }
    return object;
}

// ---- enumerations, sets, identifier maps ---------------------------------------------

/// Names of the values of an enumeration type, value 0 first.
struct TEnumInfo {
    std::string Name;
    std::vector<std::string> Names;

    /// The value of a name (ignoring case); -1 when there is none.
    int ValueOf(std::string_view name) const;
    /// The name of a value; empty when out of range.
    std::string NameOf(int value) const;
};

/// The enumeration info of bool ("False", "True").
const TEnumInfo& TypeInfoOf(bool);

/// A set of up to 32 values of an enumeration, as the classic `set of`.
template <class E> class TSet {
public:
    TSet() = default;
    TSet(std::initializer_list<E> values) {
        for (E value : values)
            Include(value);
    }
    static TSet FromBits(std::uint32_t bits) {
        TSet set;
        set.bits_ = bits;
        return set;
    }
    std::uint32_t Bits() const { return bits_; }
    bool Contains(E value) const { return (bits_ & Bit(value)) != 0; }
    bool Empty() const { return bits_ == 0; }
    TSet& Include(E value) {
        bits_ |= Bit(value);
        return *this;
    }
    TSet& Exclude(E value) {
        bits_ &= ~Bit(value);
        return *this;
    }
    friend TSet operator+(TSet a, TSet b) { return FromBits(a.bits_ | b.bits_); }
    friend TSet operator-(TSet a, TSet b) { return FromBits(a.bits_ & ~b.bits_); }
    friend TSet operator*(TSet a, TSet b) { return FromBits(a.bits_ & b.bits_); }
    friend bool operator==(TSet a, TSet b) { return a.bits_ == b.bits_; }

private:
    std::uint32_t bits_ = 0;
    static std::uint32_t Bit(E value) { return std::uint32_t{1} << static_cast<int>(value); }
};

/// The text of a set: "[fsBold,fsItalic]".
std::string SetToString(const TEnumInfo& info, std::uint32_t bits);
/// Reads "[a, b]" (brackets optional, names ignoring case); raises EPropertyConvertError.
std::uint32_t StringToSet(const TEnumInfo& info, std::string_view text);

/// An integer type with identifiers for some of its values (colours, cursors, short-cuts).
struct TIntegerType {
    std::string Name;
    std::function<bool(std::string_view ident, int& value)> IdentToInt;
    std::function<bool(int value, std::string& ident)> IntToIdent;
};

struct TIdentMapEntry {
    int Value;
    const char* Name;
};
/// An identifier map from a table (names compared ignoring case).
TIntegerType MakeIntegerType(std::string name, std::vector<TIdentMapEntry> entries);

// ---- published properties ------------------------------------------------------------

/// One published property. The accessors that fit its kind are set: scalar kinds have
/// GetValue/SetValue (and ordinal kinds GetOrd/SetOrd), class properties GetObject/SetObject,
/// event properties GetMethod/SetMethod. A read-only property has no setter.
struct TPropInfo {
    std::string Name;
    TTypeKind Kind = tkUnknown;
    std::string TypeName;
    const TEnumInfo* EnumType = nullptr;   ///< enumerations and sets
    const TIntegerType* Integer = nullptr; ///< integer types with identifiers
    /// Class properties: the declared class (a function, as a class may name itself).
    const TClassInfo& (*ClassType)() = nullptr;
    std::function<Variant(const TObject&)> GetValue;
    std::function<void(TObject&, const Variant&)> SetValue;
    std::function<std::int64_t(const TObject&)> GetOrd;
    std::function<void(TObject&, std::int64_t)> SetOrd;
    std::function<TObject*(const TObject&)> GetObject;
    std::function<void(TObject&, TObject*)> SetObject;
    std::function<TMethod(const TObject&)> GetMethod;
    std::function<void(TObject&, const TMethod&)> SetMethod;
};

/// A published field: a form's pointer to one of its designed components, set by name.
struct TFieldInfo {
    std::string Name;
    /// Points the field at the component; false when the component's class does not fit.
    std::function<bool(TObject&, TComponent*)> Bind;
};

// ---- classes -------------------------------------------------------------------------

class TClassInfo {
public:
    using Factory = std::function<TComponent*(TComponent* owner)>;

    TClassInfo(std::string name, const TClassInfo* parent);
    TClassInfo(const TClassInfo&) = delete;
    TClassInfo& operator=(const TClassInfo&) = delete;

    const std::string& Name() const { return name_; }
    const TClassInfo* Parent() const { return parent_; }
    bool InheritsFrom(const TClassInfo& ancestor) const;

    /// The property of that name (ignoring case) of this class or an ancestor; nullptr when
    /// absent. A class may publish an inherited property again; its own entry wins.
    const TPropInfo* FindProperty(std::string_view name) const;
    /// All properties, ancestors' first, each name once.
    std::vector<const TPropInfo*> Properties() const;
    /// A published method of this class or an ancestor; nullptr when absent.
    const TMethodCode* FindMethod(std::string_view name) const;
    const std::vector<std::unique_ptr<TFieldInfo>>& OwnFields() const { return fields_; }

    bool CanCreate() const { return static_cast<bool>(factory_); }
    /// Creates a component of this class (NewObject semantics); raises when the class is abstract.
    TComponent* Create(TComponent* owner) const;

    /// The form file of this class, relative to the form-file root; empty when it has none.
    const std::string& FormFile() const { return formFile_; }

private:
    template <class C> friend class TClassBuilder;
    std::string name_;
    const TClassInfo* parent_;
    std::vector<std::unique_ptr<TPropInfo>> properties_;
    std::vector<std::unique_ptr<TMethodCode>> methods_;
    std::vector<std::unique_ptr<TFieldInfo>> fields_;
    Factory factory_;
    std::string formFile_;
};

/// Registers a class so that form files and FindClass know it by name.
void RegisterClass(const TClassInfo& info);
/// The registered class of that name (ignoring case); raises EClassNotFound.
const TClassInfo& FindClass(std::string_view name);
/// The registered class of that name; nullptr when unknown.
const TClassInfo* GetClass(std::string_view name);

class EClassNotFound : public Exception {
    using Exception::Exception;
};

struct TClassRegistration {
    explicit TClassRegistration(const TClassInfo& info) { RegisterClass(info); }
};
#define REGISTER_CLASS(Class)                                                                      \
    [[maybe_unused]] static const TClassRegistration Class##Registration(Class::StaticClass());

// ---- property access by name ---------------------------------------------------------

/// The property of an object; nullptr when the object is nullptr or has no such property.
const TPropInfo* GetPropInfo(const TObject* object, std::string_view name);
bool IsPublishedProp(const TObject* object, std::string_view name);
/// The kind of the property; tkUnknown when absent.
TTypeKind PropType(const TObject* object, std::string_view name);

// These raise EPropertyError when the property is absent or of the wrong kind.
/// Integers as numbers, Booleans as booleans, enumerations by name, sets as "[a,b]".
Variant GetPropValue(const TObject* object, std::string_view name);
/// Converts texts: enumeration names, set texts, identifiers of integer types, numbers.
void SetPropValue(TObject* object, std::string_view name, const Variant& value);
/// Ordinal kinds; for a class property the object's address as a number.
std::int64_t GetOrdProp(const TObject* object, std::string_view name);
void SetOrdProp(TObject* object, std::string_view name, std::int64_t value);
std::string GetStrProp(const TObject* object, std::string_view name);
void SetStrProp(TObject* object, std::string_view name, const std::string& value);
std::string GetEnumProp(const TObject* object, std::string_view name);
void SetEnumProp(TObject* object, std::string_view name, const std::string& value);
double GetFloatProp(const TObject* object, std::string_view name);
void SetFloatProp(TObject* object, std::string_view name, double value);
TObject* GetObjectProp(const TObject* object, std::string_view name);
void SetObjectProp(TObject* object, std::string_view name, TObject* value);
TMethod GetMethodProp(const TObject* object, std::string_view name);
/// The empty pair removes the handler.
void SetMethodProp(TObject* object, std::string_view name, const TMethod& value);

/// The pair of a published method of the object's class; the empty pair when it has none.
TMethod MethodOf(TObject* object, std::string_view methodName);

// ---- describing a class --------------------------------------------------------------

namespace typinfo_detail {
template <class T> struct IsSet : std::false_type {};
template <class E> struct IsSet<TSet<E>> : std::true_type { using Element = E; };
template <class T> struct IsEvent : std::false_type {};
template <class... A> struct IsEvent<TEvent<A...>> : std::true_type {};

std::int64_t EnumValue(const TEnumInfo& info, const Variant& value);
bool BoolValue(const Variant& value);
std::int64_t IntegerValue(const TIntegerType* type, const Variant& value);
std::string CopyName(const TEnumInfo& info);

/// Kind, enumeration info and conversions of a property value type.
template <class V> struct ValueTraits {
    static TTypeKind Kind() {
        if constexpr (std::is_same_v<V, bool> || std::is_enum_v<V>)
            return tkEnumeration;
        else if constexpr (std::is_same_v<V, std::int64_t>)
            return tkInt64;
        else if constexpr (std::is_integral_v<V>)
            return tkInteger;
        else if constexpr (std::is_floating_point_v<V>)
            return tkFloat;
        else if constexpr (std::is_same_v<V, std::string>)
            return tkString;
        else if constexpr (IsSet<V>::value)
            return tkSet;
        else {
            static_assert(std::is_same_v<V, Variant>, "unsupported property type");
            return tkVariant;
        }
    }
    static const TEnumInfo* Enum() {
        if constexpr (std::is_same_v<V, bool> || std::is_enum_v<V>)
            return &TypeInfoOf(V{});
        else if constexpr (IsSet<V>::value)
            return &TypeInfoOf(typename IsSet<V>::Element{});
        else
            return nullptr;
    }
    static std::string TypeName() {
        if constexpr (std::is_same_v<V, bool> || std::is_enum_v<V>)
            return TypeInfoOf(V{}).Name;
        else if constexpr (IsSet<V>::value)
            return "set of " + TypeInfoOf(typename IsSet<V>::Element{}).Name;
        else if constexpr (std::is_integral_v<V>)
            return "Integer";
        else if constexpr (std::is_floating_point_v<V>)
            return "Double";
        else if constexpr (std::is_same_v<V, std::string>)
            return "string";
        else
            return "Variant";
    }
    static Variant ToVariant(const V& value) {
        if constexpr (std::is_enum_v<V>)
            return Variant(TypeInfoOf(V{}).NameOf(static_cast<int>(value)));
        else if constexpr (IsSet<V>::value)
            return Variant(SetToString(*Enum(), value.Bits()));
        else if constexpr (std::is_integral_v<V> && !std::is_same_v<V, bool> &&
                           sizeof(V) <= sizeof(int) && !std::is_same_v<V, unsigned>)
            return Variant(static_cast<int>(value));
        else if constexpr (std::is_integral_v<V> && !std::is_same_v<V, bool>)
            return Variant(static_cast<long long>(value));
        else
            return Variant(value);
    }
    static V FromVariant(const Variant& value, const TIntegerType* integer) {
        if constexpr (std::is_same_v<V, bool>)
            return BoolValue(value);
        else if constexpr (std::is_enum_v<V>)
            return static_cast<V>(EnumValue(*Enum(), value));
        else if constexpr (IsSet<V>::value)
            return V::FromBits(value.IsString() ? StringToSet(*Enum(), value.AsString())
                                                : static_cast<std::uint32_t>(value.AsInt64()));
        else if constexpr (std::is_integral_v<V>)
            return static_cast<V>(IntegerValue(integer, value));
        else if constexpr (std::is_floating_point_v<V>)
            return static_cast<V>(value.AsFloat());
        else if constexpr (std::is_same_v<V, std::string>)
            return value.AsString();
        else
            return value;
    }
    static constexpr bool IsOrdinal() {
        return std::is_integral_v<V> || std::is_enum_v<V> || IsSet<V>::value;
    }
    static std::int64_t ToOrd(const V& value) {
        if constexpr (IsSet<V>::value)
            return value.Bits();
        else
            return static_cast<std::int64_t>(value);
    }
    static V FromOrd(std::int64_t value) {
        if constexpr (IsSet<V>::value)
            return V::FromBits(static_cast<std::uint32_t>(value));
        else if constexpr (std::is_enum_v<V>) {
            if (value < 0 || value >= static_cast<std::int64_t>(Enum()->Names.size()))
                throw EPropertyConvertError("Value " + std::to_string(value) +
                                            " is out of range for " + Enum()->Name);
            return static_cast<V>(value);
        } else
            return static_cast<V>(value);
    }
};
} // namespace typinfo_detail

/// Fills the class information of `C` (see the example at the top of this file). The
/// accessors may belong to an ancestor of `C`: a class publishes what its ancestors implement.
template <class C> class TClassBuilder {
public:
    explicit TClassBuilder(TClassInfo& info) : info_(info) {}

    /// A read-only value property (integer, Boolean, enumeration, set, float, text or variant).
    template <class B, class G> TClassBuilder& Prop(std::string name, G (B::*get)() const) {
        return AddValue<std::remove_cvref_t<G>>(std::move(name), get, nullptr, nullptr);
    }
    template <class B, class G, class BS, class S>
    TClassBuilder& Prop(std::string name, G (B::*get)() const, void (BS::*set)(S)) {
        return AddValue<std::remove_cvref_t<G>>(std::move(name), get,
                                                Setter<std::remove_cvref_t<G>>(set), nullptr);
    }
    /// An integer property of a named integer type with identifiers (TColor, TCursor ...).
    template <class B, class G, class BS, class S>
    TClassBuilder& Prop(std::string name, G (B::*get)() const, void (BS::*set)(S),
                        const TIntegerType& type) {
        return AddValue<std::remove_cvref_t<G>>(std::move(name), get,
                                                Setter<std::remove_cvref_t<G>>(set), &type);
    }

    /// A class-typed property; the setter usually copies into an owned object (Font) or
    /// refers to another component (PopupMenu).
    template <class B, class T> TClassBuilder& Object(std::string name, T* (B::*get)() const) {
        return AddObject<T>(std::move(name), get, std::function<void(C&, T*)>());
    }
    template <class B, class T, class BS>
    TClassBuilder& Object(std::string name, T* (B::*get)() const, void (BS::*set)(T*)) {
        static_assert(std::is_base_of_v<BS, C>);
        return AddObject<T>(
            std::move(name), get,
            std::function<void(C&, T*)>([set](C& object, T* value) { (object.*set)(value); }));
    }

    /// An event property held in a public TEvent member.
    template <class B, class... A> TClassBuilder& Event(std::string name, TEvent<A...> B::*member) {
        static_assert(std::is_base_of_v<B, C>);
        auto& prop = Add(std::move(name), tkMethod, "TEvent");
        prop.GetMethod = [member](const TObject& object) {
            return (static_cast<const C&>(object).*member).Method();
        };
        prop.SetMethod = [member](TObject& object, const TMethod& method) {
            (static_cast<C&>(object).*member).SetMethod(method);
        };
        return *this;
    }

    /// A published method: a handler that form files and MethodOf find by name.
    template <class B, class... A>
    TClassBuilder& Method(std::string name, void (B::*member)(A...)) {
        static_assert(std::is_base_of_v<B, C>);
        info_.methods_.push_back(std::make_unique<TMethodCodeOf<A...>>(
            std::move(name), [member](TObject* data, A... args) {
                (static_cast<C*>(data)->*member)(std::forward<A>(args)...);
            }));
        return *this;
    }

    /// A published field pointing at a designed component of the same name.
    template <class B, class T> TClassBuilder& Field(std::string name, T* B::*member) {
        static_assert(std::is_base_of_v<B, C>);
        auto field = std::make_unique<TFieldInfo>();
        field->Name = std::move(name);
        field->Bind = [member](TObject& object, TComponent* component) {
            T* typed = dynamic_cast<T*>(component);
            if (component && !typed)
                return false;
            static_cast<C&>(object).*member = typed;
            return true;
        };
        info_.fields_.push_back(std::move(field));
        return *this;
    }

    /// How to create a component of the class by name (DescribeClass sets it).
    TClassBuilder& Factory(TClassInfo::Factory factory) {
        info_.factory_ = std::move(factory);
        return *this;
    }

    /// The form file of the class, relative to the form-file root (see FormFile.h).
    TClassBuilder& FormFile(std::string path) {
        info_.formFile_ = std::move(path);
        return *this;
    }

private:
    TClassInfo& info_;

    template <class V, class BS, class S>
    static std::function<void(C&, V)> Setter(void (BS::*set)(S)) {
        static_assert(std::is_base_of_v<BS, C>);
        return [set](C& object, V value) { (object.*set)(value); };
    }

    TPropInfo& Add(std::string name, TTypeKind kind, std::string typeName) {
        auto prop = std::make_unique<TPropInfo>();
        prop->Name = std::move(name);
        prop->Kind = kind;
        prop->TypeName = std::move(typeName);
        info_.properties_.push_back(std::move(prop));
        return *info_.properties_.back();
    }

    template <class V, class B, class G>
    TClassBuilder& AddValue(std::string name, G (B::*get)() const, std::function<void(C&, V)> set,
                            const TIntegerType* integer) {
        static_assert(std::is_base_of_v<B, C>);
        using Traits = typinfo_detail::ValueTraits<V>;
        auto& prop =
            Add(std::move(name), Traits::Kind(), integer ? integer->Name : Traits::TypeName());
        prop.EnumType = Traits::Enum();
        prop.Integer = integer;
        prop.GetValue = [get](const TObject& object) {
            return Traits::ToVariant((static_cast<const C&>(object).*get)());
        };
        if (set)
            prop.SetValue = [set, integer](TObject& object, const Variant& value) {
                set(static_cast<C&>(object), Traits::FromVariant(value, integer));
            };
        if constexpr (Traits::IsOrdinal()) {
            prop.GetOrd = [get](const TObject& object) {
                return Traits::ToOrd((static_cast<const C&>(object).*get)());
            };
            if (set)
                prop.SetOrd = [set](TObject& object, std::int64_t value) {
                    set(static_cast<C&>(object), Traits::FromOrd(value));
                };
        }
        return *this;
    }

    template <class T, class B>
    TClassBuilder& AddObject(std::string name, T* (B::*get)() const,
                             std::function<void(C&, T*)> set) {
        static_assert(std::is_base_of_v<B, C>);
        auto& prop = Add(std::move(name), tkClass, T::ClassNameText);
        prop.ClassType = &T::StaticClass;
        prop.GetObject = [get](const TObject& object) -> TObject* {
            return (static_cast<const C&>(object).*get)();
        };
        if (set)
            prop.SetObject = [set](TObject& object, TObject* value) {
                T* typed = dynamic_cast<T*>(value);
                if (value && !typed)
                    throw EPropertyConvertError("A " + value->ClassName() + " is not a " +
                                                T::StaticClass().Name());
                set(static_cast<C&>(object), typed);
            };
        return *this;
    }
};

namespace typinfo_detail {
template <class C> TClassInfo::Factory FactoryOf() {
    if constexpr (std::is_base_of_v<TComponent, C> && !std::is_abstract_v<C> &&
                  std::is_constructible_v<C, TComponent*>)
        return [](TComponent* owner) -> TComponent* { return NewObject<C>(owner); };
    else
        return nullptr;
}
} // namespace typinfo_detail

/// Builds the class information of `C` once; call it from C::StaticClass(). Components with
/// a constructor taking the owner can be created by name.
template <class C, class Describe> const TClassInfo& DescribeClass(Describe&& describe) {
    static const std::unique_ptr<TClassInfo> info = [&] {
        auto made = std::make_unique<TClassInfo>(C::ClassNameText, &C::inherited::StaticClass());
        TClassBuilder<C> builder(*made);
        builder.Factory(typinfo_detail::FactoryOf<C>());
        describe(builder);
        return made;
    }();
    return *info;
}
