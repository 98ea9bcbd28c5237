#pragma once
// A host object whose methods answer with the test's functions and record their arguments.
#include "platform/rtl/Dispatch.h"

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

class TTestHostObject : public DispatchTable {
public:
    using Answer = std::function<Variant(DispatchArgs&)>;

    void On(const std::string& name, Answer answer) {
        AddMethod(name, [this, name, answer](DispatchArgs& args) {
            Calls.push_back(name);
            LastArgs[name] = args;
            return answer(args);
        });
    }

    std::vector<std::string> Calls;
    std::map<std::string, DispatchArgs> LastArgs;
};
