#pragma once
// A host object of a test: its methods answer with the test's functions and record their
// arguments.
#include "platform/rtl/Dispatch.h"

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

/// A host object whose methods answer with the test's functions and record their arguments.
class THostObject : public DispatchTable {
public:
    using Answer = std::function<Variant(DispatchArgs&)>;

    void On(const std::string& name, Answer answer) {
        AddMethod(name, [this, name, answer](DispatchArgs& args) {
            Calls.push_back(name);
            LastArgs[name] = args;
            return answer(args);
        });
    }
    int CountOf(const std::string& name) const {
        return static_cast<int>(std::count(Calls.begin(), Calls.end(), name));
    }

    std::vector<std::string> Calls;
    std::map<std::string, DispatchArgs> LastArgs;
};
