// The host's small dialogs through the broker: look-up window (and its recording and replay
// for the look-up combo box), calendar, phrases, characters and calculator.
#include "BrokerFixture.h"

namespace {

// Connects the broker to the fixture's fake host objects, so every test here starts with a look-up
// window already in place.
class BrokerLookupTest : public BrokerTest {
protected:
    BrokerLookupTest() {
        Connect();
        // One canned row, so a test that gets exactly this value back knows the window was asked
        // and its answer passed through unchanged.
        lookupWindow->Returns("F2GetData", VarArrayOf({VarArrayOf({"A01", "Grade A room"})}));
    }

    // Calls OpenF2Window and returns its out value. It starts as "stale", so a test can tell
    // whether the broker replaced or cleared it. With window 0 the request carries the screen's
    // handle (4242). text11 is the first of the three field texts.
    Variant Lookup(HWND window = 0, const std::string& text11 = "F2Field") {
        Variant result = "stale";
        broker->OpenF2Window("GMPME", "01", VarArrayOf({"K1"}), "A0", true, false, window, text11,
                             "F2FieldID", "RefFieldID", result);
        return result;
    }
};

} // namespace

// The request goes to F2GetData as one 19-element array. Element 17 is the host manager itself,
// element 7 the window handle, element 10 the product number and elements 15 and 16 the two rights
// flags.
TEST_F(BrokerLookupTest, TheRequestCarriesEverythingTheLookupWindowNeeds) {
    // Bits 2 and 4 of the rights set both flags, per the table in the next test.
    screen->LookupRights = (1u << 2) | (1u << 4);
    EXPECT_EQ(Show(Lookup()), R"([["A01", "Grade A room"]])");
    DispatchArgs args = lookupWindow->ArgsOf("F2GetData");
    ASSERT_EQ(args.size(), 1u);
    Variant request = args[0];
    ASSERT_EQ(request.Array().Count(), 19);
    EXPECT_TRUE(request[17].IsDispatch());
    EXPECT_EQ(request[17].AsDispatch(), manager);
    // Put text in place of the object so the whole request can be compared as one string.
    request[17] = "manager";
    EXPECT_EQ(Show(request), R"(["GMPME", "01", ["K1"], true, "A0", "VAZevi65", "DEMO", 4242, 1, )"
                             R"(false, 7, "F2Field", "F2FieldID", "RefFieldID", "", true, true, )"
                             R"("manager", "KT"])");

    // A non-zero window replaces the screen handle in element 7.
    Lookup(77);
    EXPECT_EQ(lookupWindow->ArgsOf("F2GetData")[0][7].AsInteger(), 77);
}

// Bit 2 or bit 8 sets element 15, and bit 1 or bit 4 sets element 16. Bits 0, 3, 5, 6, 7 and 9 set
// neither. Bits 1 and 8 together set both.
TEST_F(BrokerLookupTest, TwoFlagsTellWhichLookupRightsTheScreenHas) {
    struct Case {
        std::vector<int> Elements;
        bool Flag15;
        bool Flag16;
    };
    const Case cases[] = {
        {{}, false, false},   {{2}, true, false}, {{8}, true, false},
        {{1}, false, true},   {{4}, false, true}, {{0, 3, 5, 6, 7, 9}, false, false},
        {{1, 8}, true, true},
    };
    for (const Case& c : cases) {
        // The screen is shared across cases, so its rights are reset before each case's bits are
        // added.
        screen->LookupRights = 0;
        for (int element : c.Elements)
            screen->LookupRights |= std::uint64_t(1) << element;
        Lookup();
        // ArgsOf reads the last call, so each case checks its own request.
        Variant request = lookupWindow->ArgsOf("F2GetData")[0];
        EXPECT_EQ(request[15].AsBoolean(), c.Flag15) << screen->LookupRights;
        EXPECT_EQ(request[16].AsBoolean(), c.Flag16) << screen->LookupRights;
    }
}

// The broker swallows a failing ProductID call and puts 3 in element 10 instead of letting the
// exception through.
TEST_F(BrokerLookupTest, AHostWithoutProductNumberCountsAsProductThree) {
    manager->Fails("ProductID");
    Lookup();
    EXPECT_EQ(lookupWindow->ArgsOf("F2GetData")[0][10].AsInteger(), 3);
}

// In record mode the broker never calls the window and leaves the result Empty. It hands the
// screen a shorter, 14-element request of its own layout.
TEST_F(BrokerLookupTest, RecordingHandsTheRequestToTheScreenInsteadOfOpeningTheWindow) {
    screen->LookupMode = LookupModeRecord;
    EXPECT_TRUE(Lookup().IsEmpty());
    EXPECT_EQ(lookupWindow->CountOf("F2GetData"), 0);
    EXPECT_EQ(Show(screen->LookupRequest),
              R"(["GMPME", "01", ["K1"], 1, "A0", "DEMO", 7, "F2Field", "F2FieldID", )"
              R"("RefFieldID", "", ~, ~, "9"])");

    // Without the first text the three texts are left out.
    Lookup(0, "");
    // An empty first text leaves elements 7 to 9 Empty.
    EXPECT_EQ(Show(screen->LookupRequest),
              R"(["GMPME", "01", ["K1"], 1, "A0", "DEMO", 7, ~, ~, ~, "", ~, ~, "9"])");

    // Recording needs no look-up window.
    broker->LookupWindow.Clear();
    screen->LookupRequest.Clear();
    Lookup();
    EXPECT_TRUE(screen->LookupRequest.IsArray());
}

// In replay mode the screen's stored result becomes the answer, and nothing is asked of the window
// or handed to the screen.
TEST_F(BrokerLookupTest, ReplayAnswersWithTheValueTheScreenGotBack) {
    screen->LookupMode = LookupModeReplay;
    screen->LookupResult = VarArrayOf({VarArrayOf({"B02", "Grade B room"})});
    EXPECT_EQ(Show(Lookup()), R"([["B02", "Grade B room"]])");
    EXPECT_EQ(lookupWindow->CountOf("F2GetData"), 0);
    EXPECT_TRUE(screen->LookupRequest.IsEmpty());
}

// Each dialog sends its own mix of session data. ShowInputDay gets one array of flag, date and
// DBName. GetPhrase2 gets UserID, CompanyID, handle and text. ShowCharaters gets the handle as
// text. GetCalcValue gets the expression and the handle.
TEST_F(BrokerLookupTest, CalendarPhrasesCharactersAndCalculatorGetTheSessionAndWindow) {
    lookupWindow->Returns("ShowInputDay", "20240131");
    EXPECT_EQ(broker->InputDay(true, "20240105"), "20240131");
    EXPECT_EQ(Show(lookupWindow->ArgsOf("ShowInputDay")), R"([[true, "20240105", "DEMO"]])");

    // The phrase comes back through argument 3, which the host rewrites; a return of 0 means the
    // broker reads that argument.
    lookupWindow->On("GetPhrase2", [](DispatchArgs& args) {
        args[3] = args[3].AsString() + "，复检合格";
        return Variant(0);
    });
    EXPECT_EQ(broker->GetPhrase("外观"), "外观，复检合格");
    EXPECT_EQ(Show(lookupWindow->ArgsOf("GetPhrase2")), R"(["KT", "VAZevi65", 4242, "外观"])");

    lookupWindow->Returns("ShowCharaters", "℃");
    Variant chosen;
    broker->ShowCharacters(2, true, chosen);
    EXPECT_EQ(chosen.AsString(), "℃");
    EXPECT_EQ(Show(lookupWindow->ArgsOf("ShowCharaters")),
              R"(["KT", "VAZevi65", 2, true, "4242"])");
    // Explicit handle, company and user take the place of the screen handle, CompanyID and UserID.
    broker->ShowCharacters(1, false, chosen, 99, "OTHERCO", "LI");
    EXPECT_EQ(Show(lookupWindow->ArgsOf("ShowCharaters")), R"(["LI", "OTHERCO", 1, false, "99"])");

    lookupWindow->Returns("GetCalcValue", "12.5");
    EXPECT_EQ(broker->GetCalcValue("10+2.5"), "12.5");
    EXPECT_EQ(Show(lookupWindow->ArgsOf("GetCalcValue")), R"(["10+2.5", 4242])");
    // Successful calls show no dialog.
    EXPECT_TRUE(driver.Dialogs().empty());
}

// A return of -1 throws away whatever the host left in argument 3.
TEST_F(BrokerLookupTest, ACancelledPhraseGivesNothing) {
    lookupWindow->On("GetPhrase2", [](DispatchArgs& args) {
        args[3] = "half typed";
        return Variant(-1);
    });
    EXPECT_EQ(broker->GetPhrase("外观"), "");
}

// The calculator alone turns a host failure into an empty result and a dialog. The dialog text
// carries the same trailing blanks as ShowMsg: one, or seven after a conversion (kind 2).
TEST_F(BrokerLookupTest, AFailingCalculatorAsksForANewerLookupLibrary) {
    lookupWindow->Fails("GetCalcValue");
    // The dialog is modal, so its answer is queued before the call.
    driver.AnswerDialog(mrOk);
    EXPECT_EQ(broker->GetCalcValue("1+1"), "");
    EXPECT_EQ(DialogTexts(), std::vector<std::string>{"请更新PickboxC.dll "});

    screen->UIConvertKind = 2;
    driver.AnswerDialog(mrOk);
    broker->GetCalcValue("1+1");
    EXPECT_EQ(DialogTexts().at(1), "請更新PickboxC.dll       ");
    EXPECT_EQ(driver.Problems(), "");
}

// Each of these four failures reaches the caller as EOleException, unlike the calculator's.
TEST_F(BrokerLookupTest, OtherHostErrorsReachTheCaller) {
    for (const char* method : {"F2GetData", "ShowInputDay", "GetPhrase2", "ShowCharaters"})
        lookupWindow->Fails(method);
    Variant result;
    EXPECT_THROW(Lookup(), EOleException);
    EXPECT_THROW(broker->InputDay(false, "20240105"), EOleException);
    EXPECT_THROW(broker->GetPhrase("x"), EOleException);
    EXPECT_THROW(broker->ShowCharacters(0, false, result), EOleException);
}

// With no look-up window every dialog method returns empty, and ShowCharacters clears its out
// value. No host call is made and no dialog is shown.
TEST_F(BrokerLookupTest, WithoutALookupWindowTheDialogsDoNothing) {
    broker->LookupWindow.Clear();
    EXPECT_TRUE(Lookup().IsEmpty());
    EXPECT_EQ(broker->InputDay(false, "20240105"), "");
    EXPECT_EQ(broker->GetPhrase("外观"), "");
    Variant chosen = "stale";
    broker->ShowCharacters(0, false, chosen);
    EXPECT_TRUE(chosen.IsEmpty());
    EXPECT_EQ(broker->GetCalcValue("1+1"), "");
    EXPECT_TRUE(lookupWindow->Calls.empty());
    EXPECT_TRUE(driver.Dialogs().empty());
}
