#pragma once
// Late binding: objects that answer method calls and property reads and writes by
// name with variant arguments. Names are compared ignoring case, as automation does.
// `CreateOleObject` makes an in-process object from its registered class name.
#include "platform/rtl/Variant.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

enum class DispatchKind { Method, PropertyGet, PropertyPut };

/// Arguments of one call; the callee may change them, and the caller reads back
/// those it passed by reference.
using DispatchArgs = std::vector<Variant>;

class DispatchObject : public std::enable_shared_from_this<DispatchObject> {
public:
    virtual ~DispatchObject() = default;
    /// Answers one call. Raise EOleException for an unknown name or a failure.
    virtual Variant Invoke(const std::string& name, DispatchKind kind, DispatchArgs& args) = 0;
};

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
