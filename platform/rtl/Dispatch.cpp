/*
 * Keeps a process-wide table of member names numbered in the order GetDispId first sees them, and
 * builds calls by id and name-registered objects on it. A call by id turns the id back into a name
 * through DispIdName and goes through the virtual Invoke, so objects answering only by name still
 * accept ids. DispatchTable looks names up ignoring case, methods before properties, and a map
 * from class name to factory lets CreateOleObject build objects by name.
 */
#include "platform/rtl/Dispatch.h"

#include "platform/rtl/Exceptions.h"

#include <algorithm>
#include <deque>
#include <mutex>
#include <strings.h>
#include <unordered_map>

namespace {

/// Every name handed an id, in the order of their ids.
struct DispNames {
    std::mutex Lock;
    std::unordered_map<std::string, DispId> Ids;
    std::deque<std::string> Names; // a deque keeps the names in place as it grows
};

DispNames& KnownNames() {
    static DispNames names;
    return names;
}

} // namespace

DispId GetDispId(const std::string& name) {
    DispNames& known = KnownNames();
    std::lock_guard lock(known.Lock);
    // try_emplace offers the next free id and keeps the stored one for a known name, so ids stay
    // dense from 0 and index Names.
    auto [found, added] = known.Ids.try_emplace(name, static_cast<DispId>(known.Names.size()));
    if (added)
        known.Names.push_back(name);
    return found->second;
}

const std::string& DispIdName(DispId id) {
    DispNames& known = KnownNames();
    std::lock_guard lock(known.Lock);
    auto index = static_cast<std::size_t>(id);
    // A negative id converts to a huge index and raises too. The returned reference stays valid
    // after unlocking because names are only appended and deque push_back never moves existing
    // elements.
    if (index >= known.Names.size())
        throw EOleException("Unknown member id " + std::to_string(index));
    return known.Names[index];
}

Variant DispatchObject::InvokeId(DispId id, DispatchKind kind, DispatchParams args) {
    // The callee may resize the copy; only positions both lists share are moved back into the
    // caller's variants.
    DispatchArgs copy(args.begin(), args.end());
    Variant result = Invoke(DispIdName(id), kind, copy);
    std::move(copy.begin(), copy.begin() + std::min(copy.size(), args.size()), args.begin());
    return result;
}

void DispatchObject::SetProperty(DispId id, Variant value) {
    InvokeId(id, DispatchKind::PropertyPut, DispatchParams(&value, 1));
}

bool DispatchTable::CaseInsensitiveLess::operator()(const std::string& a,
                                                    const std::string& b) const {
    return strcasecmp(a.c_str(), b.c_str()) < 0;
}

void DispatchTable::AddMethod(const std::string& name, Method method) {
    methods_[name] = std::move(method);
}

void DispatchTable::AddProperty(const std::string& name, Getter getter, Setter setter) {
    properties_[name] = {std::move(getter), std::move(setter)};
}

Variant DispatchTable::Invoke(const std::string& name, DispatchKind kind, DispatchArgs& args) {
    // Except for a put, a method wins over a property of the same name.
    if (kind != DispatchKind::PropertyPut) {
        if (auto method = methods_.find(name); method != methods_.end())
            return method->second(args);
    }
    auto property = properties_.find(name);
    if (property == properties_.end())
        throw EOleException("Unknown name: " + name);
    auto& [getter, setter] = property->second;
    if (kind == DispatchKind::PropertyPut) {
        // The value of a put is the last argument.
        if (!setter || args.empty())
            throw EOleException("Property is read-only: " + name);
        setter(args.back());
        return Variant();
    }
    if (!getter)
        throw EOleException("Property is write-only: " + name);
    return getter();
}

const Variant& DispatchArg(const DispatchArgs& args, std::size_t index) {
    // A function-local static, so the reference returned for a missing argument outlives the call.
    static const Variant empty;
    return index < args.size() ? args[index] : empty;
}

namespace {

struct ProgIdLess {
    bool operator()(const std::string& a, const std::string& b) const {
        return strcasecmp(a.c_str(), b.c_str()) < 0;
    }
};

std::map<std::string, OleClassFactory, ProgIdLess>& OleClasses() {
    static std::map<std::string, OleClassFactory, ProgIdLess> classes;
    return classes;
}

} // namespace

void RegisterOleClass(const std::string& progId, OleClassFactory factory) {
    OleClasses()[progId] = std::move(factory);
}

void UnregisterOleClass(const std::string& progId) {
    OleClasses().erase(progId);
}

Variant CreateOleObject(const std::string& progId) {
    auto found = OleClasses().find(progId);
    if (found == OleClasses().end())
        throw EOleException("Invalid class string: " + progId);
    DispatchPtr object = found->second();
    // A registered factory returning null is reported as not registered.
    if (!object)
        throw EOleException("Class not registered: " + progId);
    return Variant(std::move(object));
}
