#include "outside/host/HostObjects.h"

#include "platform/Exceptions.h"

#include <initializer_list>
#include <memory>
#include <string>

namespace {

/// An object whose methods are all known by name and all report that they cannot work yet.
DispatchPtr CreateUnavailableObject(const std::string& objectName,
                                    std::initializer_list<const char*> methods) {
    auto object = std::make_shared<DispatchTable>();
    for (const char* method : methods) {
        std::string name = method;
        object->AddMethod(name, [objectName, name](DispatchArgs&) -> Variant {
            throw EOleException("CorvaneWorkCenter.Manager: the " + objectName + "'s " + name +
                                " is not available yet (it needs the application server)");
        });
    }
    return object;
}

} // namespace

DispatchPtr CreateHostValidator() {
    return CreateUnavailableObject("validator", {"CheckValue", "QueryData", "QueryMaxSeq"});
}

DispatchPtr CreateHostLookupWindow() {
    return CreateUnavailableObject("look-up window", {"F2GetData", "ShowInputDay", "GetPhrase2",
                                                      "ShowCharaters", "GetCalcValue"});
}

DispatchPtr CreateHostCounter() {
    return CreateUnavailableObject("counter", {"GETCOUNTER", "GetSysInfo"});
}
