/*
 * Runtime type information for published properties: class records chained to their parents, a
 * registry of classes by name, enumeration and set conversions, and functions that read or write a
 * property by name. Most by-name accessors resolve the property through RequireProp, which
 * searches the object's class and then its ancestors. They then check the property's kind and that
 * the needed getter or setter exists before calling it. Lookups of classes, properties, methods
 * and enumeration names all ignore letter case.
 */
#include "platform/components/TypInfo.h"

#include "platform/rtl/SysUtils.h"

#include <map>

namespace {

// Orders registry keys with CompareText, so "TPanel" and "tpanel" are one key and registering a
// name that differs only in case replaces the earlier entry.
struct CaseInsensitiveLess {
    bool operator()(const std::string& a, const std::string& b) const {
        return CompareText(a, b) < 0;
    }
};

// A function-local static is built on first use, so a registration made during static
// initialisation finds it constructed whatever the file order.
std::map<std::string, const TClassInfo*, CaseInsensitiveLess>& ClassRegistry() {
    static std::map<std::string, const TClassInfo*, CaseInsensitiveLess> registry;
    return registry;
}

// Throwing front of the by-name accessors: a null object or a name no class in the chain publishes
// raises EPropertyError, where GetPropInfo returns null.
const TPropInfo& RequireProp(const TObject* object, std::string_view name) {
    if (!object)
        throw EPropertyError("Cannot read property " + std::string(name) + " of nil");
    const TPropInfo* prop = object->ClassType().FindProperty(name);
    if (!prop)
        throw EPropertyError("Property " + std::string(name) + " does not exist in " +
                             object->ClassName());
    return *prop;
}

[[noreturn]] void WrongKind(const TPropInfo& prop, const char* wanted) {
    throw EPropertyError("Property " + prop.Name + " is not " + wanted);
}

[[noreturn]] void ReadOnly(const TPropInfo& prop) {
    throw EPropertyError("Property " + prop.Name + " is read-only");
}

// A property counts as a value property exactly when it has a variant getter; GetPropValue and
// SetPropValue handle only these, apart from reading class properties.
bool IsScalar(const TPropInfo& prop) {
    return static_cast<bool>(prop.GetValue);
}

} // namespace

// ---- objects -------------------------------------------------------------------------

const TClassInfo& TObject::StaticClass() {
    // The root of every chain: its parent is null, so InheritsFrom, FindProperty and FindMethod
    // stop here.
    static const TClassInfo info("TObject", nullptr);
    return info;
}

std::string TObject::ClassName() const {
    return ClassType().Name();
}

bool TObject::InheritsFrom(const TClassInfo& ancestor) const {
    return ClassType().InheritsFrom(ancestor);
}

// BeforeDestruction runs while the object is still whole, before delete starts the destructors;
// the object must come from new and is gone afterwards.
void TObject::Free() {
    BeforeDestruction();
    delete this;
}

// ---- enumerations, sets, identifier maps ---------------------------------------------

int TEnumInfo::ValueOf(std::string_view name) const {
    // The index of the name is the ordinal; for example, with Names {"False","True"}, "true" gives
    // 1 and an unknown name gives -1.
    for (std::size_t i = 0; i < Names.size(); ++i)
        if (SameText(Names[i], name))
            return static_cast<int>(i);
    return -1;
}

std::string TEnumInfo::NameOf(int value) const {
    // Out-of-range ordinals give an empty string instead of throwing.
    if (value < 0 || value >= static_cast<int>(Names.size()))
        return "";
    return Names[value];
}

const TEnumInfo& TypeInfoOf(bool) {
    // False is ordinal 0 and True ordinal 1, so text such as "TRUE" maps to 1 through ValueOf.
    static const TEnumInfo info{"Boolean", {"False", "True"}};
    return info;
}

std::string SetToString(const TEnumInfo& info, std::uint32_t bits) {
    std::string text = "[";
    // Bit i stands for Names[i], and only the first 32 names fit the mask; for example, Names
    // {fsBold, fsItalic, fsUnderline} with bits 5 (binary 101) give "[fsBold,fsUnderline]".
    for (std::size_t i = 0; i < info.Names.size() && i < 32; ++i) {
        if (!(bits & (std::uint32_t{1} << i)))
            continue;
        // A comma goes before every element but the first, which is known by the text being longer
        // than the opening bracket.
        if (text.size() > 1)
            text += ",";
        text += info.Names[i];
    }
    return text + "]";
}

std::uint32_t StringToSet(const TEnumInfo& info, std::string_view text) {
    // Brackets are optional: "[fsBold, fsItalic]" and "fsBold,fsItalic" give the same bits, and
    // empty text or "[]" gives 0.
    std::string body = Trim(text);
    if (!body.empty() && body.front() == '[')
        body.erase(0, 1);
    if (!body.empty() && body.back() == ']')
        body.pop_back();
    std::uint32_t bits = 0;
    std::size_t start = 0;
    // Splits on commas; each piece is trimmed, and empty pieces, such as those from "a,,b" or a
    // trailing comma, are skipped. The loop ends after the last piece.
    while (start <= body.size()) {
        std::size_t comma = body.find(',', start);
        std::string name = Trim(
            body.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (!name.empty()) {
            int value = info.ValueOf(name);
            if (value < 0)
                throw EPropertyConvertError("Invalid property element: " + name);
            bits |= std::uint32_t{1} << value;
        }
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return bits;
}

// Each lambda holds its own copy of the entries, so the returned type outlives the caller's
// vector. Both lookups are linear and take the first match, so with duplicate values IntToIdent
// gives the earlier name.
TIntegerType MakeIntegerType(std::string name, std::vector<TIdentMapEntry> entries) {
    TIntegerType type;
    type.Name = std::move(name);
    type.IdentToInt = [entries](std::string_view ident, int& value) {
        for (const auto& entry : entries)
            if (SameText(entry.Name, ident)) {
                value = entry.Value;
                return true;
            }
        return false;
    };
    type.IntToIdent = [entries](int value, std::string& ident) {
        for (const auto& entry : entries)
            if (entry.Value == value) {
                ident = entry.Name;
                return true;
            }
        return false;
    };
    return type;
}

namespace typinfo_detail {

// Takes either a name, matched ignoring case, or an ordinal; both are range-checked. For Boolean,
// "True" and 1 both give 1, while 2 or "Yes" throws EPropertyConvertError.
std::int64_t EnumValue(const TEnumInfo& info, const Variant& value) {
    if (value.IsString()) {
        int found = info.ValueOf(value.AsString());
        if (found < 0)
            throw EPropertyConvertError("Invalid property value " + value.AsString() + " for " +
                                        info.Name);
        return found;
    }
    std::int64_t number = value.AsInt64();
    if (number < 0 || number >= static_cast<std::int64_t>(info.Names.size()))
        throw EPropertyConvertError("Value " + std::to_string(number) + " is out of range for " +
                                    info.Name);
    return number;
}

// Text goes through the Boolean enumeration, so only "False" and "True" in any case are accepted;
// other variants use their own boolean conversion.
bool BoolValue(const Variant& value) {
    if (value.IsString())
        return EnumValue(TypeInfoOf(false), value) != 0;
    return value.AsBoolean();
}

// Identifiers are tried first, on trimmed text; text that matches none, and every non-text value,
// falls to AsInt64. With no type, strings go straight to AsInt64.
std::int64_t IntegerValue(const TIntegerType* type, const Variant& value) {
    int mapped = 0;
    if (type && value.IsString() && type->IdentToInt(Trim(value.AsString()), mapped))
        return mapped;
    return value.AsInt64();
}

} // namespace typinfo_detail

// ---- classes -------------------------------------------------------------------------

TClassInfo::TClassInfo(std::string name, const TClassInfo* parent)
    : name_(std::move(name)), parent_(parent) {}

bool TClassInfo::InheritsFrom(const TClassInfo& ancestor) const {
    // Compares class records by address, so every class inherits from itself.
    for (const TClassInfo* info = this; info; info = info->parent_)
        if (info == &ancestor)
            return true;
    return false;
}

const TPropInfo* TClassInfo::FindProperty(std::string_view name) const {
    // The first match from the class towards its ancestors wins, so a descendant's property hides
    // an ancestor's property of the same name.
    for (const TClassInfo* info = this; info; info = info->parent_)
        for (const auto& prop : info->properties_)
            if (SameText(prop->Name, name))
                return prop.get();
    return nullptr;
}

// Lists each effective property once, ancestors first. The chain is reversed to start at the base,
// and each name is resolved through FindProperty. So if a base class declares Tag and a subclass
// redeclares it, Tag appears at the base's position but with the subclass's record.
std::vector<const TPropInfo*> TClassInfo::Properties() const {
    std::vector<const TClassInfo*> chain;
    for (const TClassInfo* info = this; info; info = info->parent_)
        chain.insert(chain.begin(), info);
    std::vector<const TPropInfo*> result;
    for (const TClassInfo* info : chain)
        for (const auto& prop : info->properties_) {
            const TPropInfo* effective = FindProperty(prop->Name);
            bool listed = false;
            for (const TPropInfo* seen : result)
                listed = listed || seen == effective;
            if (!listed)
                result.push_back(effective);
        }
    return result;
}

// Same nearest-first search as FindProperty; the returned code pointer is what method pairs
// compare by.
const TMethodCode* TClassInfo::FindMethod(std::string_view name) const {
    for (const TClassInfo* info = this; info; info = info->parent_)
        for (const auto& method : info->methods_)
            if (SameText(method->Name(), name))
                return method.get();
    return nullptr;
}

TComponent* TClassInfo::Create(TComponent* owner) const {
    // A class without a factory is abstract and cannot be created by name.
    if (!factory_)
        throw EClassNotFound("Cannot create an instance of the abstract class " + name_);
    return factory_(owner);
}

void RegisterClass(const TClassInfo& info) {
    ClassRegistry()[info.Name()] = &info;
}

const TClassInfo& FindClass(std::string_view name) {
    const TClassInfo* info = GetClass(name);
    if (!info)
        throw EClassNotFound("Class " + std::string(name) + " not found");
    return *info;
}

const TClassInfo* GetClass(std::string_view name) {
    auto& registry = ClassRegistry();
    auto found = registry.find(std::string(name));
    return found == registry.end() ? nullptr : found->second;
}

// ---- property access by name ---------------------------------------------------------

const TPropInfo* GetPropInfo(const TObject* object, std::string_view name) {
    // Non-throwing lookup: a null object or an empty name gives null.
    if (!object || name.empty())
        return nullptr;
    return object->ClassType().FindProperty(name);
}

bool IsPublishedProp(const TObject* object, std::string_view name) {
    return GetPropInfo(object, name) != nullptr;
}

TTypeKind PropType(const TObject* object, std::string_view name) {
    const TPropInfo* prop = GetPropInfo(object, name);
    return prop ? prop->Kind : tkUnknown;
}

// A class property comes back as its object's address in an integer variant, the same value
// GetOrdProp gives; events and other kinds throw.
Variant GetPropValue(const TObject* object, std::string_view name) {
    const TPropInfo& prop = RequireProp(object, name);
    if (IsScalar(prop))
        return prop.GetValue(*object);
    if (prop.Kind == tkClass)
        return Variant(static_cast<long long>(GetOrdProp(object, name)));
    WrongKind(prop, "a value property");
}

void SetPropValue(TObject* object, std::string_view name, const Variant& value) {
    const TPropInfo& prop = RequireProp(object, name);
    if (!IsScalar(prop))
        WrongKind(prop, "a value property");
    if (!prop.SetValue)
        ReadOnly(prop);
    // Only variant conversion errors are translated, so the message names the property that
    // rejected the value; other exceptions from the setter pass through.
    try {
        prop.SetValue(*object, value);
    } catch (const EVariantError& error) {
        throw EPropertyConvertError("Invalid value for property " + prop.Name + ": " +
                                    error.Message());
    }
}

std::int64_t GetOrdProp(const TObject* object, std::string_view name) {
    const TPropInfo& prop = RequireProp(object, name);
    if (prop.Kind == tkClass)
        return reinterpret_cast<std::intptr_t>(prop.GetObject(*object));
    if (!prop.GetOrd)
        WrongKind(prop, "ordinal");
    return prop.GetOrd(*object);
}

void SetOrdProp(TObject* object, std::string_view name, std::int64_t value) {
    const TPropInfo& prop = RequireProp(object, name);
    // The getter is checked first, so a property without ordinal access is reported as the wrong
    // kind rather than as read-only.
    if (!prop.GetOrd)
        WrongKind(prop, "ordinal");
    if (!prop.SetOrd)
        ReadOnly(prop);
    prop.SetOrd(*object, value);
}

std::string GetStrProp(const TObject* object, std::string_view name) {
    // Any value property can be read as text through the variant's string conversion, not only
    // string properties.
    return GetPropValue(object, name).AsString();
}

void SetStrProp(TObject* object, std::string_view name, const std::string& value) {
    SetPropValue(object, name, Variant(value));
}

std::string GetEnumProp(const TObject* object, std::string_view name) {
    const TPropInfo& prop = RequireProp(object, name);
    if (prop.Kind != tkEnumeration)
        WrongKind(prop, "an enumeration");
    // Reading gives the name, not the ordinal; an ordinal outside the names comes back as an empty
    // string through NameOf.
    return prop.EnumType->NameOf(static_cast<int>(prop.GetOrd(*object)));
}

void SetEnumProp(TObject* object, std::string_view name, const std::string& value) {
    const TPropInfo& prop = RequireProp(object, name);
    if (prop.Kind != tkEnumeration)
        WrongKind(prop, "an enumeration");
    SetPropValue(object, name, Variant(value));
}

double GetFloatProp(const TObject* object, std::string_view name) {
    return GetPropValue(object, name).AsFloat();
}

void SetFloatProp(TObject* object, std::string_view name, double value) {
    SetPropValue(object, name, Variant(value));
}

TObject* GetObjectProp(const TObject* object, std::string_view name) {
    const TPropInfo& prop = RequireProp(object, name);
    if (prop.Kind != tkClass)
        WrongKind(prop, "a class property");
    return prop.GetObject(*object);
}

void SetObjectProp(TObject* object, std::string_view name, TObject* value) {
    const TPropInfo& prop = RequireProp(object, name);
    if (prop.Kind != tkClass)
        WrongKind(prop, "a class property");
    if (!prop.SetObject)
        ReadOnly(prop);
    prop.SetObject(*object, value);
}

TMethod GetMethodProp(const TObject* object, std::string_view name) {
    const TPropInfo& prop = RequireProp(object, name);
    if (prop.Kind != tkMethod)
        WrongKind(prop, "an event");
    return prop.GetMethod(*object);
}

void SetMethodProp(TObject* object, std::string_view name, const TMethod& value) {
    const TPropInfo& prop = RequireProp(object, name);
    if (prop.Kind != tkMethod)
        WrongKind(prop, "an event");
    prop.SetMethod(*object, value);
}

// Pairs a published method of the object's class or its ancestors with the object; a null object
// or an unknown name gives the empty pair instead of throwing. Two lookups of one name on one
// object compare equal because FindMethod returns the same code record.
TMethod MethodOf(TObject* object, std::string_view methodName) {
    if (!object)
        return {};
    const TMethodCode* code = object->ClassType().FindMethod(methodName);
    if (!code)
        return {};
    return TMethod{code, object, nullptr};
}
