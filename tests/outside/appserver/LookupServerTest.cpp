// The look-up server a data module connects to beside the application server.
#include "outside/appserver/LookupServer.h"

#include "platform/rtl/Exceptions.h"

#include <gtest/gtest.h>

namespace {

TEST(LookupServer, ARegisteredClassConnectsAndAnswersNoCall) {
    RegisterLookupServerClass();
    Variant server = CreateOleObject(LookupServerClassName);
    EXPECT_TRUE(server.IsDispatch());
    EXPECT_THROW(server.Call("F2GetData"), EOleException);
    UnregisterOleClass(LookupServerClassName);
    EXPECT_THROW(CreateOleObject(LookupServerClassName), EOleException);
}

} // namespace
