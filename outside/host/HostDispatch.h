#pragma once
// What the host's automation objects share: whatever fails inside one of their calls - a
// database error, a refused value, a number out of range - reaches the caller as an automation
// error (EOleException) naming the object and the call, as a real automation server's errors
// do; an automation error of the call itself passes as it is.
#include "platform/rtl/Dispatch.h"

#include <string>

class THostDispatch : public DispatchTable {
public:
    /// `objectName` starts the texts of the errors ("The counter").
    explicit THostDispatch(std::string objectName) : objectName_(std::move(objectName)) {}

    Variant Invoke(const std::string& name, DispatchKind kind, DispatchArgs& args) override;

private:
    std::string objectName_;
};
