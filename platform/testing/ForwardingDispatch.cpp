/*
 * Passes each late-bound call unchanged to the target and returns its result, letting exceptions
 * through.
 */
#include "platform/testing/ForwardingDispatch.h"

#include <utility>

TForwardingDispatch::TForwardingDispatch(DispatchPtr target) : target_(std::move(target)) {}

Variant TForwardingDispatch::Invoke(const std::string& name, DispatchKind kind,
                                    DispatchArgs& args) {
    return target_->Invoke(name, kind, args);
}
