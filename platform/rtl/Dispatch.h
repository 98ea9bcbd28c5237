#pragma once
// Late binding: objects that answer method calls and property reads and writes by
// name with variant arguments. Names are compared ignoring case, as automation does.
// `CreateOleObject` makes an in-process object from its registered class name.
//
// A caller that makes the same call many times resolves the name to its DispId once
// (`GetDispId`, as GetIDsOfNames does) and calls the object by id with its arguments in
// place, building no argument list on the heap.
#include "platform/rtl/Variant.h"

#include <array>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

enum class DispatchKind { Method, PropertyGet, PropertyPut };

/// A member name resolved once (GetDispId).
enum class DispId : int {};

/// Arguments of one call; the callee may change them, and the caller reads back
/// those it passed by reference.
using DispatchArgs = std::vector<Variant>;
/// Arguments of a call by id: the caller's own variants, which the callee may change.
using DispatchParams = std::span<Variant>;

class DispatchObject : public std::enable_shared_from_this<DispatchObject> {
public:
    virtual ~DispatchObject() = default;
    /// Answers one call. Raise EOleException for an unknown name or a failure.
    virtual Variant Invoke(const std::string& name, DispatchKind kind, DispatchArgs& args) = 0;
    /// Answers a call by id. Objects called once per cell or record answer it directly; the others
    /// answer it by name through a copy of the arguments, written back after.
    virtual Variant InvokeId(DispId id, DispatchKind kind, DispatchParams args);

    /// Calls by id, as Variant's calls by name; arguments wrapped in `ByRef` receive what the
    /// callee left in them.
    template <class... Args> Variant Call(DispId id, Args&&... args);
    template <class... Index> Variant GetProperty(DispId id, Index&&... index);
    void SetProperty(DispId id, Variant value);

private:
    template <class Arg> static Variant ArgValue(Arg&& arg);
    template <class Arg> static void WriteBack(Arg&& arg, Variant& value);
};

/// The id of a member name. The spelling is kept as given, so ids of names that differ only in case
/// differ, while objects still match names ignoring case.
DispId GetDispId(const std::string& name);
/// The name an id was made from; EOleException for an id never handed out.
const std::string& DispIdName(DispId id);

template <class Arg> Variant DispatchObject::ArgValue(Arg&& arg) {
    if constexpr (std::is_same_v<std::decay_t<Arg>, ByRef>)
        return arg.Target;
    else
        return Variant(std::forward<Arg>(arg));
}

template <class Arg> void DispatchObject::WriteBack(Arg&& arg, Variant& value) {
    if constexpr (std::is_same_v<std::decay_t<Arg>, ByRef>)
        arg.Target = std::move(value);
}

template <class... Args> Variant DispatchObject::Call(DispId id, Args&&... args) {
    std::array<Variant, sizeof...(Args)> values{ArgValue(std::forward<Args>(args))...};
    Variant result = InvokeId(id, DispatchKind::Method, values);
    std::size_t i = 0;
    (WriteBack(args, values[i++]), ...);
    return result;
}

template <class... Index> Variant DispatchObject::GetProperty(DispId id, Index&&... index) {
    std::array<Variant, sizeof...(Index)> values{Variant(std::forward<Index>(index))...};
    return InvokeId(id, DispatchKind::PropertyGet, values);
}

/// A dispatch object whose methods and properties are registered as functions:
/// the form most of our own automation objects take.
class DispatchTable : public DispatchObject {
public:
    using Method = std::function<Variant(DispatchArgs&)>;
    using Getter = std::function<Variant()>;
    using Setter = std::function<void(const Variant&)>;

    void AddMethod(const std::string& name, Method method);
    void AddProperty(const std::string& name, Getter getter, Setter setter = nullptr);

    Variant Invoke(const std::string& name, DispatchKind kind, DispatchArgs& args) override;

private:
    struct CaseInsensitiveLess {
        bool operator()(const std::string& a, const std::string& b) const;
    };
    std::map<std::string, Method, CaseInsensitiveLess> methods_;
    std::map<std::string, std::pair<Getter, Setter>, CaseInsensitiveLess> properties_;
};

/// Argument `index` of a call, or Empty when the caller passed fewer.
const Variant& DispatchArg(const DispatchArgs& args, std::size_t index);

using OleClassFactory = std::function<DispatchPtr()>;

/// Registers the class name an in-process object is created by; a later registration
/// of the same name replaces the earlier one.
void RegisterOleClass(const std::string& progId, OleClassFactory factory);
void UnregisterOleClass(const std::string& progId);
/// Creates an object by class name; EOleException "Invalid class string" when unknown.
Variant CreateOleObject(const std::string& progId);
