// The host objects' calls fail as automation errors, whatever fails inside them.
#include "outside/host/HostDispatch.h"

#include "platform/data/DBCommon.h"
#include "platform/rtl/Exceptions.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

/// The automation error text of a call that fails with `failure`; "" when none is raised.
std::string ErrorOf(const std::function<void()>& failure) {
    auto object = std::make_shared<THostDispatch>("The test object");
    object->AddMethod("Work", [&failure](DispatchArgs&) {
        failure();
        return Variant();
    });
    try {
        Variant(DispatchPtr(object)).Call("Work");
    } catch (const EOleException& error) {
        return error.Message();
    }
    return "";
}

TEST(HostDispatchTest, EveryFailureOfACallIsAnAutomationErrorNamingTheCall) {
    const std::pair<std::function<void()>, std::string> cases[] = {
        {[] { throw std::out_of_range("stoul"); }, "The test object's Work failed: stoul"},
        {[] { DatabaseError("no such table"); }, "The test object's Work failed: no such table"},
        {[] { throw EOleException("refused as it is"); }, "refused as it is"},
        {[] {}, ""},
    };
    for (const auto& [failure, text] : cases)
        EXPECT_EQ(ErrorOf(failure), text);
}

} // namespace
