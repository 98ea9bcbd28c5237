// The broker's session: host objects, program definition, system parameters, server data,
// named server functions, table-code calls and document numbers.
#include "BrokerFixture.h"

#include "platform/datasets/DBClient.h"

namespace {

/// A ten-item program definition as the validator answers "ADMMB" "06".
Variant Definition(const std::string& item7 = "Y", const std::string& item8 = "E") {
    // Items are indexed from 0. Item 0 is the name and item 1 the print program. Items 2 and 3 are
    // the texts joined with ";", items 7 and 8 set the flag and mode, and item 9 is the English
    // name.
    return VarArrayOf({"检验记录", "CLNR07", "text2", "text3", "item4", "item5", "item6", item7,
                       item8, "Inspection record"});
}

// The validator writes the current definition into its output slot. It reports success unless the
// definition is empty, so a test sets definition to empty to simulate a program that has none.
class BrokerSessionTest : public BrokerTest {
protected:
    BrokerSessionTest() {
        validator->On("CheckValue", [this](DispatchArgs& args) {
            args[4] = definition;
            return Variant(!definition.IsEmpty());
        });
        // Only the manager is set here; the host objects are obtained when a test calls
        // ConnectComponents or Connect.
        broker->Manager = Variant(DispatchPtr(manager));
    }

    Variant definition = Definition();
};

} // namespace

// ---- ConnectComponents and LoadProgramInfo -------------------------------------------------

TEST_F(BrokerSessionTest, WithoutAHostManagerNothingIsObtained) {
    // An empty variant, a null and a plain string all count as no manager, because none of them
    // holds a dispatch object; none reaches the host or beeps.
    for (const Variant& noManager : {Variant(), Null(), Variant("CorvaneWorkCenter.Manager")}) {
        broker->Manager = noManager;
        EXPECT_FALSE(broker->ConnectComponents()) << Show(noManager);
    }
    EXPECT_TRUE(manager->Calls.empty());
    EXPECT_EQ(driver.Beeps(), 0);
}

TEST_F(BrokerSessionTest, ConnectingObtainsTheHostObjectsAndLoadsTheProgramDefinition) {
    // Connecting obtains the three host objects. It then loads the definition through
    // CheckValue("ADMMB", "06", company, [program, company]). Item 7 "Y" sets the flag and item 8
    // "E" gives mode 2.
    ASSERT_TRUE(broker->ConnectComponents());
    EXPECT_EQ(broker->Validator.AsDispatch(), validator);
    EXPECT_EQ(broker->LookupWindow.AsDispatch(), lookupWindow);
    EXPECT_EQ(broker->Counter.AsDispatch(), counter);
    EXPECT_EQ(Show(validator->ArgsOf("CheckValue")),
              R"(["ADMMB", "06", "DEMO", ["CLNI07", "DEMO"], ~])");
    EXPECT_EQ(broker->GetProgramName(), "检验记录");
    EXPECT_EQ(broker->GetPrintProgramID(), "CLNR07");
    EXPECT_EQ(broker->GetProgramTexts(), "text2;text3");
    EXPECT_EQ(broker->ProgramDef[6], "item6");
    EXPECT_TRUE(broker->ProgramFlag);
    EXPECT_EQ(broker->ProgramMode, 2);
}

TEST_F(BrokerSessionTest, ConnectingObtainsOnlyTheObjectsItLacksAndTheFlagsAskFor) {
    // A validator obtained before is kept.
    auto earlier = std::make_shared<TFakeObject>();
    // This validator rejects the definition lookup, yet connecting still succeeds, so a failed
    // definition load does not fail the connect.
    earlier->Returns("CheckValue", false);
    broker->Validator = Variant(DispatchPtr(earlier));
    ASSERT_TRUE(broker->ConnectComponents());
    EXPECT_EQ(manager->CountOf("Com_Validator"), 0);
    EXPECT_EQ(manager->CountOf("Com_F2Window"), 1);
    EXPECT_EQ(manager->CountOf("Com_Counter"), 1);
    EXPECT_EQ(broker->Validator.AsDispatch(), earlier);

    // A second connect obtains nothing more.
    ASSERT_TRUE(broker->ConnectComponents());
    EXPECT_EQ(manager->CountOf("Com_F2Window"), 1);
    EXPECT_EQ(manager->CountOf("Com_Counter"), 1);

    // Flags without the look-up window.
    TBrokers other(nullptr);
    other.Manager = Variant(DispatchPtr(manager));
    other.ComponentFlags = BrokerValidatorFlag | BrokerCounterFlag;
    ASSERT_TRUE(other.ConnectComponents());
    EXPECT_TRUE(other.LookupWindow.IsEmpty());
    EXPECT_TRUE(other.Validator.IsDispatch());
    EXPECT_TRUE(other.Counter.IsDispatch());
}

TEST_F(BrokerSessionTest, AFailingHostCallBeepsThreeTimesAndGivesFalse) {
    // The validator is kept when the look-up window fails, and no definition is loaded. This shows
    // the validator is obtained before the look-up window and the definition only after all
    // objects.
    manager->Fails("Com_F2Window");
    EXPECT_FALSE(broker->ConnectComponents());
    EXPECT_EQ(driver.Beeps(), 3);
    EXPECT_TRUE(broker->Validator.IsDispatch());
    EXPECT_EQ(validator->CountOf("CheckValue"), 0);
}

TEST_F(BrokerSessionTest, ProgramModeAndFlagFollowItemsSevenAndEight) {
    struct Case {
        const char* Item7;
        const char* Item8;
        bool Flag;
        int Mode;
    };
    // Item 7 makes the flag true only when it is exactly "Y", so "y" is false. Item 8 maps "W" to
    // 1, "E" to 2 and "Z" to 3, and anything else, including lowercase "w" or empty, to 0.
    const Case cases[] = {
        {"Y", "W", true, 1}, {"N", "E", false, 2}, {"y", "Z", false, 3},
        {"", "w", false, 0}, {"Y", "", true, 0},
    };
    Connect();
    for (const Case& c : cases) {
        definition = Definition(c.Item7, c.Item8);
        broker->LoadProgramInfo();
        EXPECT_EQ(broker->ProgramFlag, c.Flag) << c.Item7;
        EXPECT_EQ(broker->ProgramMode, c.Mode) << c.Item8;
    }
}

TEST_F(BrokerSessionTest, AnEnglishInterfaceTakesTheNameFromItemNine) {
    Connect();
    // Code page 437 takes the name from item 9; with nine items (high bound 8) there is no item 9
    // and item 0 is used.
    screen->UICodePage = "437";
    broker->LoadProgramInfo();
    EXPECT_EQ(broker->GetProgramName(), "Inspection record");

    definition.Array().Redim(8); // nine items: no English name
    broker->LoadProgramInfo();
    EXPECT_EQ(broker->GetProgramName(), "检验记录");

    screen->UICodePage = "936";
    definition = Definition();
    broker->LoadProgramInfo();
    EXPECT_EQ(broker->GetProgramName(), "检验记录");
}

TEST_F(BrokerSessionTest, AProgramWithoutDefinitionLosesOnlyItsName) {
    Connect();
    broker->LoadProgramInfo();
    // An empty definition makes CheckValue report failure. Only the name is cleared, while the
    // print program ID from the earlier load stays.
    definition = Variant();
    broker->LoadProgramInfo();
    EXPECT_EQ(broker->GetProgramName(), "");
    EXPECT_EQ(broker->GetPrintProgramID(), "CLNR07");

    // A throwing CheckValue is swallowed: no exception reaches the test and the name is cleared,
    // even though ProgramDef[0] was set.
    validator->Fails("CheckValue");
    broker->ProgramDef[0] = "old";
    broker->LoadProgramInfo();
    EXPECT_EQ(broker->GetProgramName(), "");
}

// ---- system parameters and server data ----------------------------------------------------

TEST_F(BrokerSessionTest, SystemParametersComeFromTheCounterByName) {
    EXPECT_FALSE(broker->LoadSysParams()); // no counter yet

    // A two-by-three array: row 0 holds the names and row 1 the values, one column per parameter.
    Variant pairs = VarArrayCreate(0, 1, 0, 2);
    const char* values[][2] = {{"SYS001", "3"}, {"sys002", "/"}, {"KTR002", ""}};
    for (int i = 0; i < 3; ++i) {
        pairs.Array().At(0, i) = values[i][0];
        pairs.Array().At(1, i) = values[i][1];
    }
    counter->Returns("GetSysInfo", pairs);
    Connect();
    ASSERT_TRUE(broker->LoadSysParams());
    // Parameters are fetched with the user ID alone. Names match without regard to case, and an
    // unknown name gives "".
    EXPECT_EQ(Show(counter->ArgsOf("GetSysInfo")), R"(["VAZevi65"])");
    EXPECT_EQ(broker->GetSysParam("sys001"), "3");
    EXPECT_EQ(broker->GetSysParam("SYS002"), "/");
    EXPECT_EQ(broker->SysParams.IndexOfName("KTR002"), -1); // empty values are not kept
    EXPECT_EQ(broker->GetSysParam("SYS999"), "");

    // Setting an empty value removes the parameter instead of storing it.
    broker->SetSysParam("Sys001", "");
    EXPECT_EQ(broker->SysParams.IndexOfName("SYS001"), -1);
    broker->SetSysParam("SYS150", "Y");
    EXPECT_EQ(broker->GetSysParam("sys150"), "Y");

    // An answer that is not an array makes the load fail.
    counter->Returns("GetSysInfo", Variant());
    EXPECT_FALSE(broker->LoadSysParams());
}

TEST_F(BrokerSessionTest, PacketRecordsAreAtMostForty) {
    const std::pair<const char*, int> cases[] = {
        {"100", 40}, {"40", 40}, {"25", 25}, {"x", 0}, {"", 0},
    };
    for (const auto& [maxRecord, expected] : cases) {
        // max_record is read as a name=value line of ServerData. Values above 40 are cut to 40,
        // and a non-numeric or empty value gives 0.
        broker->ServerData.SetText(std::string("USER_GROUP=QC\r\nmax_record=") + maxRecord);
        EXPECT_EQ(broker->GetPacketRecords(), expected) << maxRecord;
    }
}

TEST_F(BrokerSessionTest, TheProductNumberRaisesWhenTheHostCannotTell) {
    // The product number comes from the host. A failing call and a missing manager both raise, and
    // neither is replaced by a default.
    EXPECT_EQ(broker->GetProductID(), 7);
    manager->Fails("ProductID");
    EXPECT_THROW(broker->GetProductID(), EOleException);
    broker->Manager.Clear();
    EXPECT_THROW(broker->GetProductID(), EOleException);
}

// ---- named server functions --------------------------------------------------------------

TEST_F(BrokerSessionTest, CounterCallsCarryCompanyAndDatabase) {
    // With no counter the result is emptied and nothing throws.
    Variant result = "stale";
    broker->CallCounter("SimpleSql", VarArrayOf({"SELECT 1", "A"}), result);
    EXPECT_TRUE(result.IsEmpty()) << "no counter";

    counter->On("GETCOUNTER", [](DispatchArgs&) { return VarArrayOf({VarArrayOf({"1"})}); });
    Connect();
    broker->CallCounter("SimpleSql", VarArrayOf({"SELECT 1", "A"}), result);
    EXPECT_EQ(Show(result), R"([["1"]])");
    // The counter gets the function name, the parameters unchanged and a user and company pair.
    EXPECT_EQ(Show(counter->ArgsOf("GETCOUNTER")),
              R"(["SimpleSql", ["SELECT 1", "A"], ["VAZevi65", "DEMO"]])");

    counter->Fails("GETCOUNTER");
    // Unlike validator calls, a failing counter call propagates.
    EXPECT_THROW(broker->CallCounter("SimpleSql", Variant(), result), EOleException);
}

// ---- table code + function code ----------------------------------------------------------

TEST_F(BrokerSessionTest, ChecksAndQueriesGoThroughTheValidatorAndSwallowItsErrors) {
    struct Case {
        const char* Method;
        std::function<bool(TBrokers&, const Variant&, Variant&)> Run;
    };
    // CheckValue and QueryData share the same contract, so both run through the same steps.
    const Case cases[] = {
        {"CheckValue",
         [](TBrokers& broker, const Variant& params, Variant& result) {
             return broker.CheckValue("GMPTA", "02", params, result);
         }},
        {"QueryData",
         [](TBrokers& broker, const Variant& params, Variant& result) {
             return broker.QueryData("GMPTA", "02", params, result);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Method);
        Variant result = "stale";
        EXPECT_FALSE(c.Run(*broker, VarArrayOf({"A01"}), result)); // no validator
        EXPECT_TRUE(result.IsEmpty());

        Connect();
        validator->On(c.Method, [](DispatchArgs& args) {
            args[4] = VarArrayOf({"A01", "Grade A"});
            // The fake succeeds only for "A01" and always fills the output slot; the broker
            // returns the slot as result.
            return Variant(args[3][0].AsString() == "A01");
        });
        EXPECT_TRUE(c.Run(*broker, VarArrayOf({"A01"}), result));
        EXPECT_EQ(Show(result), R"(["A01", "Grade A"])");
        EXPECT_EQ(Show(validator->ArgsOf(c.Method)), R"(["GMPTA", "02", "DEMO", ["A01"], ~])");
        EXPECT_FALSE(c.Run(*broker, VarArrayOf({"B09"}), result));

        validator->Fails(c.Method);
        EXPECT_FALSE(c.Run(*broker, VarArrayOf({"A01"}), result));
        // Dropping the validator lets the next case start again with none.
        broker->Validator.Clear();
    }
}

// ---- document numbers --------------------------------------------------------------------

class BrokerMaxSeqTest : public BrokerTest {
protected:
    // One posted record with TA001 and TA002 set; TA003 is left without a value.
    BrokerMaxSeqTest() {
        Connect();
        for (const char* name : {"TA001", "TA002", "TA003"})
            document.FieldDefs()->Add(name, ftString, 20);
        document.CreateDataSet();
        document.Append();
        document.FieldByName("TA001")->SetAsString("CL01");
        document.FieldByName("TA002")->SetAsString("20240105");
        document.Post();
    }

    std::string NextNumber(const std::string& fieldList = "TA001, TA002,TA003") {
        // The number starts as "before", so each test can see that QueryMaxSeq overwrote it.
        std::string number = "before";
        broker->QueryMaxSeq(&document, "CLNTA", fieldList, "20240105", number);
        return number;
    }

    TClientDataSet document{nullptr};
};

TEST_F(BrokerMaxSeqTest, SendsTheKeyValuesWithAnEmptyPlaceForTheNumber) {
    validator->On("QueryMaxSeq", [](DispatchArgs& args) {
        args[6] = "0003";
        return Variant(true);
    });
    EXPECT_EQ(NextNumber(), "0003");
    // The field list goes through as given, spaces included. The values array follows its order,
    // with unset TA003 shown as ~, and the empty seventh argument is the slot the validator fills.
    EXPECT_EQ(Show(validator->ArgsOf("QueryMaxSeq")),
              R"(["CLNTA", "TA001, TA002,TA003", ["CL01", "20240105", ~], "20240105", )"
              R"("CLNI07", "DEMO", ""])");
    EXPECT_EQ(NextNumber("TA003"), "0003");
    EXPECT_EQ(Show(validator->ArgsOf("QueryMaxSeq")[2]), "[~]");
}

TEST_F(BrokerMaxSeqTest, AnyFailureGivesUnknown) {
    validator->On("QueryMaxSeq", [](DispatchArgs& args) {
        args[6] = "0003";
        return Variant(false);
    });
    // A false answer gives "unKnow" even though the slot was filled.
    EXPECT_EQ(NextNumber(), "unKnow");

    validator->Returns("QueryMaxSeq", true);
    // A field list naming a field the dataset lacks also gives "unKnow".
    EXPECT_EQ(NextNumber("TA001,NOFIELD,TA003"), "unKnow");

    validator->Fails("QueryMaxSeq");
    // A throwing validator and a missing validator both end in "unKnow" instead of an exception.
    EXPECT_EQ(NextNumber(), "unKnow");

    broker->Validator.Clear();
    EXPECT_EQ(NextNumber(), "unKnow");
}
