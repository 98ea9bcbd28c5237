/*
 * Tests late-bound calls on objects built from a DispatchTable, whose methods and properties are
 * registered as lambdas under a name. A Variant holding such an object routes Call, GetProperty
 * and SetProperty to them by name, ignoring case. The object itself also accepts numeric ids from
 * GetDispId. Arguments wrapped in ByRef are written back to the caller's Variant, and plain ones
 * are not. An unknown name, a throwing method, a Variant with no object and a read-only property
 * are each expected to raise EOleException. Variant copies share one object, which is destroyed
 * when the last copy lets go.
 */
#include "platform/rtl/Dispatch.h"

#include "platform/rtl/Exceptions.h"

#include <gtest/gtest.h>

namespace {

// A small counter object: a method with a by-reference argument, a read-write
// property and a read-only one.
class CounterObject : public DispatchTable {
public:
    CounterObject() {
        // Writes into argument 0 and returns the new count. The written text reaches the caller
        // only when the argument was passed in ByRef.
        AddMethod("Next", [this](DispatchArgs& args) {
            args.at(0) = DispatchArg(args, 0).AsString() + "-" + std::to_string(++count_);
            return Variant(count_);
        });
        // Throws EOleException itself, so the test can see a method's own exception reach the
        // caller.
        AddMethod("Fail", [](DispatchArgs&) -> Variant { throw EOleException("server gone"); });
        AddProperty(
            "Step", [this] { return Variant(step_); },
            [this](const Variant& v) { step_ = v.AsInteger(); });
        // Registered with a getter only, so setting Count is expected to throw.
        AddProperty("Count", [this] { return Variant(count_); });
    }
    ~CounterObject() override { ++Destroyed; }
    // Counts destructor calls over all instances; the release test resets it before use.
    static inline int Destroyed = 0;

private:
    int count_ = 0;
    int step_ = 1;
};

} // namespace

TEST(DispatchTest, CallsByNameIgnoringCaseAndWritesBackByRefArguments) {
    Variant counter(std::make_shared<CounterObject>());
    Variant prefix = "GMP";
    Variant result = counter.Call("NEXT", ByRef{prefix});
    EXPECT_EQ(result.AsInteger(), 1);
    EXPECT_EQ(prefix.AsString(), "GMP-1");

    Variant byValue = "QA";
    counter.Call("next", byValue);
    EXPECT_EQ(byValue.AsString(), "QA"); // untouched when passed by value
    EXPECT_EQ(counter.GetProperty("count").AsInteger(), 2);
}

TEST(DispatchTest, PropertiesReadAndWrite) {
    Variant counter(std::make_shared<CounterObject>());
    counter.SetProperty("Step", 5);
    EXPECT_EQ(counter.GetProperty("Step").AsInteger(), 5);
    EXPECT_THROW(counter.SetProperty("Count", 3), EOleException);
}

TEST(DispatchTest, FailuresRaiseAutomationErrors) {
    Variant counter(std::make_shared<CounterObject>());
    EXPECT_THROW(counter.Call("NoSuchMethod"), EOleException);
    EXPECT_THROW(counter.Call("Fail"), EOleException);
    EXPECT_THROW(Variant().Call("Next"), EOleException);
    EXPECT_THROW(Variant("text").GetProperty("Count"), EOleException);
    EXPECT_THROW(Null().SetProperty("Step", 1), EOleException);
}

TEST(DispatchTest, NamesResolveToOneIdPerSpelling) {
    EXPECT_EQ(GetDispId("Step"), GetDispId("Step"));
    // Ids follow the exact spelling: STEP and Step get different ids, yet calls by either id reach
    // the same member, as the by-id test shows.
    EXPECT_NE(GetDispId("Step"), GetDispId("STEP"));
    EXPECT_NE(GetDispId("Step"), GetDispId("Count"));
    // DispIdName gives back the spelling an id was made from. Ids this test did not get from
    // GetDispId are expected to throw.
    EXPECT_EQ(DispIdName(GetDispId("STEP")), "STEP");
    EXPECT_THROW(DispIdName(static_cast<DispId>(-1)), EOleException);
    EXPECT_THROW(DispIdName(static_cast<DispId>(1 << 30)), EOleException);
}

// An object that answers only by name answers calls by id the same way, by-reference arguments
// included.
TEST(DispatchTest, CallsByIdReachObjectsThatAnswerByName) {
    auto counter = std::make_shared<CounterObject>();
    Variant prefix = "GMP";
    EXPECT_EQ(counter->Call(GetDispId("Next"), ByRef{prefix}).AsInteger(), 1);
    EXPECT_EQ(prefix.AsString(), "GMP-1");
    Variant byValue = "QA";
    EXPECT_EQ(counter->Call(GetDispId("NEXT"), byValue).AsInteger(), 2);
    EXPECT_EQ(byValue.AsString(), "QA");

    counter->SetProperty(GetDispId("step"), 7);
    EXPECT_EQ(counter->GetProperty(GetDispId("Step")).AsInteger(), 7);
    EXPECT_EQ(counter->GetProperty(GetDispId("Count")).AsInteger(), 2);

    EXPECT_THROW(counter->SetProperty(GetDispId("Count"), 3), EOleException);
    EXPECT_THROW(counter->Call(GetDispId("NoSuchMethod")), EOleException);
    EXPECT_THROW(counter->Call(GetDispId("Fail")), EOleException);
}

TEST(DispatchTest, ObjectsAreReleasedWhenTheLastVariantIsCleared) {
    CounterObject::Destroyed = 0;
    Variant first(std::make_shared<CounterObject>());
    Variant second = first;
    // Clearing one copy must not destroy the shared object while the other copy still holds it.
    first.Clear();
    EXPECT_EQ(CounterObject::Destroyed, 0);
    second = Unassigned();
    EXPECT_EQ(CounterObject::Destroyed, 1);
}

TEST(DispatchTest, CreatesRegisteredClassesByName) {
    // The class lookup ignores case, and each CreateOleObject call runs the factory again, giving
    // a distinct object.
    RegisterOleClass("TestCounter.Class1", [] { return std::make_shared<CounterObject>(); });
    Variant a = CreateOleObject("testcounter.class1");
    Variant b = CreateOleObject("TestCounter.Class1");
    ASSERT_TRUE(a.IsDispatch());
    EXPECT_NE(a.AsDispatch(), b.AsDispatch()); // each creation is a new object
    UnregisterOleClass("TestCounter.Class1");
    EXPECT_THROW(CreateOleObject("TestCounter.Class1"), EOleException);
    EXPECT_THROW(CreateOleObject("Nobody.Class1"), EOleException);
}
