// The look-up window's forms, answered through the scripted driver, on the demo site.
#include "HostSite.h"

#include "outside/host/CalculatorForm.h"
#include "outside/host/CalendarForm.h"
#include "outside/host/CharacterForm.h"
#include "outside/host/HostObjects.h"
#include "outside/host/PhraseForm.h"
#include "outside/host/PickListForm.h"
#include "platform/rtl/Exceptions.h"
#include "platform/testing/ScriptedDriver.h"

#include <gtest/gtest.h>

namespace {

// Handlers registered on driver_ with OnForm or CloseForm answer the look-up's modal forms in the
// order they were added; Problems() collects the failures seen inside the handlers.
class LookupWindow : public HostSiteTest {
protected:
    TScriptedDriver driver_;

    // Each call creates a new look-up object with new site connections for the site's database.
    Variant Object() {
        return Variant(
            CreateHostLookupWindow(std::make_shared<TSiteConnections>(), Site().DBName()));
    }
    /// The module's look-up request for a table code and function code.
    Variant Request(const std::string& table, const std::string& function, Variant params,
                    const std::string& typed) {
        // The request has 19 elements (indexes 0 to 18), and only the first seven are filled:
        // table, function, parameters, false, typed text, company and database name.
        Variant request = VarArrayCreate(0, 18);
        request[0] = table;
        request[1] = function;
        request[2] = params;
        request[3] = false;
        request[4] = typed;
        request[5] = "DEMO";
        request[6] = Site().DBName();
        return request;
    }
    Variant F2GetData(Variant request) { return Object().Call("F2GetData", ByRef{request}); }
};

TEST_P(LookupWindow, PickListStartsFilteredByTheTypedTextAndAnswersTheChosenRow) {
    std::string shownSecond;
    int shown = 0;
    driver_.OnForm<TfrmPickList>([&](TfrmPickList& form) {
        // "s10" is typed in lower case, yet the count to match is that of codes starting with
        // upper-case S10.
        shown = form.VisibleCount();
        EXPECT_EQ(form.gdRows->Cells(0, 0), "ME001");
        EXPECT_EQ(form.gdRows->Cells(1, 0), "ME002");
        // Row 0 holds the column headers, so row 2 is the second data row.
        form.gdRows->FocusCell(0, 2);
        shownSecond = form.gdRows->Cells(0, 2);
        form.btnOK->Click();
    });
    Variant chosen = F2GetData(Request("GMPME", "01", Variant(), "s10"));
    EXPECT_EQ(driver_.Problems(), "");
    EXPECT_EQ(shown, Site().Count("GMPME WHERE ME001 LIKE 'S10%'"));
    ASSERT_TRUE(VarIsArray(chosen));
    // Exactly one row is chosen, and it comes back with all 15 columns (high bound 14).
    ASSERT_EQ(VarArrayHighBound(chosen, 1), 0);
    EXPECT_EQ(VarToStr(chosen[0][0]), shownSecond);
    EXPECT_EQ(VarArrayHighBound(chosen[0], 1), 14); // every column of the look-up
}

TEST_P(LookupWindow, TypingInTheFilterNarrowsTheRowsAndCancelAnswersEmpty) {
    driver_.OnForm<TfrmPickList>([](TfrmPickList& form) {
        // The parameters narrow the look-up to three types of one category; row 1 is the first
        // data row.
        EXPECT_EQ(form.VisibleCount(), 3); // the category's types only
        form.edFilter->SetText("定期");
        EXPECT_EQ(form.VisibleCount(), 1);
        EXPECT_EQ(form.gdRows->Cells(0, 1), "QC12");
        form.edFilter->SetText("nothing like it");
        EXPECT_EQ(form.VisibleCount(), 0);
        // When no row is visible, nothing can be chosen.
        EXPECT_TRUE(form.ChosenRows().IsEmpty());
        // The filter is cleared before Cancel, so the empty answer comes from Cancel and not from
        // an empty list.
        form.edFilter->SetText("");
        form.btnCancel->Click();
    });
    EXPECT_TRUE(F2GetData(Request("CMSMQ", "46", VarArrayOf({"Y4", "4", "QC01"}), "")).IsEmpty());
    EXPECT_EQ(driver_.Problems(), "");
}

TEST_P(LookupWindow, AnUnknownLookupRaisesWithoutAWindow) {
    EXPECT_THROW(F2GetData(Request("NOSUCH", "01", Variant(), "")), EOleException);
    // An unknown table code raises an error before any form is shown.
    EXPECT_TRUE(driver_.ModalForms().empty());
}

TEST_P(LookupWindow, CalendarAnswersTheChosenDayAsYYYYMMDD) {
    driver_
        .OnForm<TfrmCalendar>([](TfrmCalendar& form) {
            EXPECT_EQ(form.DateText(), "20240131");
            // Because the first element of the call is true, the caption counts years as 2024 −
            // 1911 = 113; the second call passes false and shows 2024.
            EXPECT_EQ(form.lblMonth->Caption(), "113年01月");
            form.btnNextMonth->Click();
            // Moving to the next month keeps the day within the month: the 31st becomes 29
            // February, since 2024 is a leap year.
            EXPECT_EQ(form.DateText(), "20240229");
            // 1 February 2024 is a Thursday: the 15th is in column 4 of the third week.
            EXPECT_EQ(form.gdDays->Cells(4, 3), "15");
            form.gdDays->UserClickCell(4, 3);
            form.btnOK->Click();
        })
        .OnForm<TfrmCalendar>([](TfrmCalendar& form) {
            EXPECT_EQ(form.lblMonth->Caption(), "2024年03月");
            form.btnCancel->Click();
        });
    Variant lookup = Object();
    EXPECT_EQ(lookup.Call("ShowInputDay", VarArrayOf({true, "20240131", "DEMO"})).AsString(),
              "20240215");
    EXPECT_EQ(lookup.Call("ShowInputDay", VarArrayOf({false, "20240301", "DEMO"})).AsString(), "");
    EXPECT_EQ(driver_.Problems(), "");
}

TEST_P(LookupWindow, PhrasesFillTheTextAndCancelAnswersNegative) {
    driver_
        .OnForm<TfrmPhrases>([](TfrmPhrases& form) {
            EXPECT_EQ(form.edText->Text(), "原来的");
            ASSERT_GE(form.lstPhrases->Items()->Count(), 2);
            EXPECT_EQ(form.lstPhrases->Items()->Strings(1), "超标，需复检");
            // Choosing the phrase replaces the text, and the edit then appends to it; OK answers 1
            // and returns the text through the reference.
            form.lstPhrases->UserSelect(1);
            form.edText->SetText(form.edText->Text() + "(第二次)");
            form.btnOK->Click();
        })
        .CloseForm("TfrmPhrases", mrCancel);
    Variant lookup = Object();
    Variant text = "原来的";
    EXPECT_EQ(lookup.Call("GetPhrase2", "QC01", "DEMO", 0, ByRef{text}).AsInteger(), 1);
    EXPECT_EQ(text.AsString(), "超标，需复检(第二次)");
    // A cancel answers a negative number and leaves the referenced text as it was.
    EXPECT_LT(lookup.Call("GetPhrase2", "QC01", "DEMO", 0, ByRef{text}).AsInteger(), 0);
    EXPECT_EQ(text.AsString(), "超标，需复检(第二次)");
    EXPECT_EQ(driver_.Problems(), "");
}

TEST_P(LookupWindow, CharacterPickerAnswersThePickedCharacters) {
    driver_
        .OnForm<TfrmCharacters>([](TfrmCharacters& form) {
            EXPECT_EQ(form.gdCharacters->Cells(0, 0), "℃");
            // Clicking (0,0) and then (3,0) appends ℃ and then ±, and the first element of the
            // answer holds them joined together.
            form.gdCharacters->UserClickCell(0, 0);
            form.gdCharacters->UserClickCell(3, 0);
            form.btnOK->Click();
        })
        .OnForm<TfrmCharacters>([](TfrmCharacters& form) { form.btnOK->Click(); })
        .CloseForm("TfrmCharacters", mrCancel);
    Variant lookup = Object();
    Variant user = "QC01", company = "DEMO", mode = 0, window = "0";
    auto pick = [&] {
        return lookup.Call("ShowCharaters", ByRef{user}, ByRef{company}, ByRef{mode}, false,
                           ByRef{window});
    };
    Variant picked = pick();
    ASSERT_TRUE(VarIsArray(picked));
    EXPECT_EQ(VarToStr(picked[0]), "℃±");
    // The second handler presses OK with nothing picked, and the third call is closed with Cancel;
    // both answer empty.
    EXPECT_TRUE(pick().IsEmpty()); // OK without a character
    EXPECT_TRUE(pick().IsEmpty());
    EXPECT_EQ(driver_.Problems(), "");
}

TEST_P(LookupWindow, CalculatorAnswersTheValueAndKeepsABadExpressionOpen) {
    driver_
        .OnForm<TfrmCalculator>([](TfrmCalculator& form) {
            // The thousands separator is accepted: 1200 × 3 + 3 / 2 = 3600 + 1.5 = 3601.5.
            EXPECT_EQ(form.edExpression->Text(), "1,200*3 + (4-1)/2");
            form.btnEquals->Click();
            EXPECT_EQ(form.lblResult->Caption(), "= 3601.5");
            form.btnOK->Click();
        })
        .OnForm<TfrmCalculator>([](TfrmCalculator& form) {
            form.edExpression->SetText("2*(3");
            form.btnOK->Click(); // refused: the form stays open for the next step
        })
        .OnForm<TfrmCalculator>([](TfrmCalculator& form) {
            // After the refusal, the result label shows a message instead of staying empty.
            EXPECT_NE(form.lblResult->Caption(), "");
            form.edExpression->SetText("2*(3+0.5)");
            form.btnOK->Click();
        })
        .CloseForm("TfrmCalculator", mrCancel);
    Variant lookup = Object();
    Variant text = "1,200*3 + (4-1)/2";
    EXPECT_EQ(lookup.Call("GetCalcValue", ByRef{text}, 0).AsString(), "3601.5");
    // The second call starts from an empty text, and the expression typed in the third handler, 2
    // × 3.5, answers "7".
    text = "";
    EXPECT_EQ(lookup.Call("GetCalcValue", ByRef{text}, 0).AsString(), "7");
    // The third call is closed with Cancel and answers an empty string.
    EXPECT_EQ(lookup.Call("GetCalcValue", ByRef{text}, 0).AsString(), "");
    EXPECT_EQ(driver_.Problems(), "");
}

INSTANTIATE_TEST_SUITE_P(Engines, LookupWindow, testing::ValuesIn(HostEngines), HostEngineName);

} // namespace
