/*
 * Tests the host manager automation class: each test registers it with a THostServices set of
 * callbacks, creates it by HostManagerClassName, and TearDown unregisters it. The manager answers
 * fixed numbers, hands out three sub-objects cached per manager, and forwards GetMessage, ExecWork
 * and CallHelp to the matching callback. Malformed arguments or a missing callback raise an
 * automation error whose text the tests match.
 */
#include "outside/host/HostManager.h"

#include "platform/rtl/Exceptions.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::HasSubstr;

/// The automation error a call raises; empty when it raised none.
template <class Call> std::string ErrorOf(Call&& call) {
    // Only EOleException is caught, so any other exception type fails the test outright.
    try {
        call();
    } catch (const EOleException& error) {
        return error.Message();
    }
    return "";
}

class HostManagerTest : public ::testing::Test {
protected:
    void TearDown() override { UnregisterOleClass(HostManagerClassName); }

    // The default, an empty THostServices, gives a manager with no callbacks, which the refusal
    // cases rely on.
    Variant Manager(THostServices services = {}) {
        RegisterHostManagerClass(std::move(services));
        return CreateOleObject(HostManagerClassName);
    }
};

TEST_F(HostManagerTest, AnswersItsVersionProductAndConnect) {
    Variant manager = Manager();
    EXPECT_EQ(manager.Call("DependencyVersion").AsInteger(), 8000);
    // The lower-case property read returns the same value as the method call, so names match in
    // either case.
    EXPECT_EQ(manager.GetProperty("dependencyversion").AsInteger(), 8000);
    EXPECT_EQ(manager.Call("ProductID").AsInteger(), 3);

    // The dispatch is cast back to THostManager to read Connected(), which starts false and turns
    // true once Connect answers 0.
    auto* host = dynamic_cast<THostManager*>(manager.AsDispatch().get());
    ASSERT_NE(host, nullptr);
    EXPECT_FALSE(host->Connected());
    EXPECT_EQ(manager.Call("Connect").AsInteger(), 0);
    EXPECT_TRUE(host->Connected());
}

TEST_F(HostManagerTest, HandsOutItsThreeObjectsOncePerManager) {
    Variant manager = Manager();
    for (const char* name : {"Com_Validator", "Com_F2Window", "Com_Counter"}) {
        Variant object = manager.Call(name);
        ASSERT_TRUE(object.IsDispatch()) << name;
        // Asking twice for an object gives the same one, while a second manager gives a different
        // one.
        EXPECT_TRUE(object.SameAs(manager.Call(name))) << name;
    }
    EXPECT_FALSE(manager.Call("Com_Validator").SameAs(Manager().Call("Com_Validator")));
}

TEST_F(HostManagerTest, TheObjectsAnswerOnlyTheirOwnMethods) {
    Variant manager = Manager();
    for (const char* getter : {"Com_Validator", "Com_F2Window", "Com_Counter"})
        EXPECT_THAT(ErrorOf([&] { manager.Call(getter).Call("NoSuchMethod"); }),
                    HasSubstr("Unknown name"))
            << getter;
}

TEST_F(HostManagerTest, GetMessageChecksKindAndCodeAndAsksTheHostForTheText) {
    Variant bare = Manager();
    // Without a MessageText callback a well-formed request still fails; the kind "X" and the code
    // "38", not six digits, are refused with their own error.
    EXPECT_THAT(ErrorOf([&] { bare.Call("GetMessage", "E", "000038"); }),
                HasSubstr("no message texts"));
    EXPECT_THAT(ErrorOf([&] { bare.Call("GetMessage", "X", "000038"); }), HasSubstr("six-digit"));
    EXPECT_THAT(ErrorOf([&] { bare.Call("GetMessage", "E", "38"); }), HasSubstr("six-digit"));

    THostServices services;
    services.MessageText = [](const std::string& kind, const std::string& code) {
        return kind + "/" + code;
    };
    EXPECT_EQ(Manager(services).Call("GetMessage", "W", "200129").AsString(), "W/200129");
}

TEST_F(HostManagerTest, ExecWorkStartsAProgramThroughTheHost) {
    Variant seenContext, seenTask;
    int seenMode = -1;
    THostServices services;
    // Whatever the callback writes to result and returns reaches the caller as the ByRef result
    // and the call's status, -5 here.
    services.StartProgram = [&](const Variant& context, const Variant& task, const Variant&,
                                int mode, Variant& result) {
        seenContext = context;
        seenTask = task;
        seenMode = mode;
        result = "started";
        return -5;
    };
    Variant manager = Manager(services);
    Variant context = VarArrayOf({"U01", "C01", "NTFY05", 12});
    Variant options = VarArrayOf({0, 4, Variant()});
    Variant result;
    Variant status =
        manager.Call("ExecWork", ByRef{context}, Variant("task"), ByRef{options}, 2, ByRef{result});
    EXPECT_EQ(status.AsInteger(), -5);
    EXPECT_EQ(result.AsString(), "started");
    // SameAs shows the callback got the caller's context array as passed.
    EXPECT_TRUE(seenContext.SameAs(context));
    EXPECT_EQ(seenTask.AsString(), "task");
    EXPECT_EQ(seenMode, 2);
}

TEST_F(HostManagerTest, ExecWorkRefusesWhatItCannotDo) {
    Variant context = VarArrayOf({"U01", "C01", "CLNP07", 12});
    Variant result;
    auto execWork = [&](Variant manager, Variant ctx, Variant options) {
        return ErrorOf([&] {
            manager.Call("ExecWork", ByRef{ctx}, Variant(), ByRef{options}, 0, ByRef{result});
        });
    };
    THostServices services;
    services.StartProgram = [](const Variant&, const Variant&, const Variant&, int, Variant&) {
        return 0;
    };
    Variant manager = Manager(services);
    // Options starting with 6 or 11 fail with these errors although the callback would answer 0; a
    // short context, non-array options or a manager without StartProgram are refused, and empty
    // options succeed.
    EXPECT_THAT(execWork(manager, context, VarArrayOf({6, 0, VarArrayOf({"K1"})})),
                HasSubstr("there is no print program \"CLNP07\""));
    EXPECT_THAT(execWork(manager, VarArrayOf({"U01", "C01", "CLNP44", 12}),
                         VarArrayOf({6, 0, VarArrayOf({false, VarArrayOf({"A", "B", "C"})})})),
                HasSubstr("logged into no database"));
    EXPECT_THAT(execWork(manager, context, VarArrayOf({11, 0, Variant()})),
                HasSubstr("there is no print program \"CLNP07\""));
    EXPECT_THAT(execWork(manager, VarArrayOf({"U01"}), Variant()), HasSubstr("context"));
    EXPECT_THAT(execWork(manager, context, Variant("0")), HasSubstr("options"));
    EXPECT_THAT(execWork(Manager(), context, Variant()), HasSubstr("cannot start other programs"));
    EXPECT_EQ(execWork(manager, context, Variant()), "");
}

TEST_F(HostManagerTest, CallHelpHandsThePrefixAndTopicToTheHost) {
    std::string shown;
    THostServices services;
    services.ShowHelp = [&](const std::string& prefix, const std::string& topic) {
        shown = prefix + " " + topic;
    };
    Variant manager = Manager(services);
    // CallHelp takes a two-element array of prefix and topic and hands both to ShowHelp; a bare
    // string fails naming CallHelp, and a manager without ShowHelp reports no help.
    EXPECT_TRUE(manager.Call("CallHelp", VarArrayOf({"CLN", "1107"})).IsEmpty());
    EXPECT_EQ(shown, "CLN 1107");
    EXPECT_THAT(ErrorOf([&] { manager.Call("CallHelp", Variant("CLN")); }), HasSubstr("CallHelp"));
    EXPECT_THAT(ErrorOf([&] {
                    Manager().Call("CallHelp", VarArrayOf({"CLN", "1107"}));
                }),
                HasSubstr("no help"));
}

} // namespace
