#pragma once
// A dispatch object that passes every call on by name to another one, as a server in another
// process is reached: the caller sees only the late-bound interface, none of the target's
// in-process interfaces (so a client dataset sends its changes as a Variant delta).

#include "platform/rtl/Dispatch.h"

class TForwardingDispatch : public DispatchObject {
public:
    explicit TForwardingDispatch(DispatchPtr target);
    Variant Invoke(const std::string& name, DispatchKind kind, DispatchArgs& args) override;

private:
    DispatchPtr target_;
};
