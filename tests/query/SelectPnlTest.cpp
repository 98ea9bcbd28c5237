/*
 * Tests TSelectPanel, which takes either a range of two values or a list of values, and the
 * ReadRangeDate helper. Leaving the panel through DoExit puts an entered range in order according
 * to ValueType and DateType, unless a discard value or a switched-off date exchange stops it.
 * BuildSelectCondition turns the range or list into SQL text with quoted values, which one test
 * runs against an in-memory SQLite table. Other tests cover the switch between range and list
 * styles, duplicate checking, sorting and delete buttons in the list, lookups sent to the owner
 * form, edit masks and, when the build provides the language and conversion files, conversion of
 * the panel's own texts.
 */
#include "query/SelectPnl.h"

#include "controls/F2Button.h"
#include "controls/GSpdBtn.h"
#include "localisation/CodeConverter.h"
#include "localisation/TranslatorU.h"
#include "platform/controls/Forms.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FileUtils.h"
#include "platform/rtl/SysUtils.h"
#include "platform/sql/SqliteConnection.h"
#include "platform/testing/ScriptedDriver.h"
#include "platform/widgets/ExtCtrls.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

/// A form holding one selection panel; the form records the look-up requests it receives.
class LookupForm : public TForm {
public:
    explicit LookupForm(TComponent* owner) : TForm(owner) {}
    std::vector<TWinControl*> Asked;
    // Records the control carried in LParam of each WM_KEYF2, then passes every message on to the
    // form.
    void WndProc(TMessage& message) override {
        if (message.Msg == WM_KEYF2)
            Asked.push_back(reinterpret_cast<TWinControl*>(message.LParam));
        TForm::WndProc(message);
    }
};

class SelectPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        form.reset(new LookupForm(nullptr));
        // The panel has the form as owner and parent, so it is freed with the form.
        panel = NewObject<TSelectPanel>(form.get());
        panel->SetParent(form.get());
    }
    void TearDown() override { EXPECT_EQ(driver.Problems(), ""); }

    /// The range after leaving the panel.
    std::pair<std::string, std::string> Left(const std::string& first, const std::string& second) {
        // SetRange fills the two edits, and DoExit runs the panel's leave handling, which may
        // exchange them.
        panel->SetRange(first, second);
        panel->DoExit();
        return {panel->BeginText(), panel->EndText()};
    }

    TScriptedDriver driver;
    std::unique_ptr<LookupForm> form;
    TSelectPanel* panel = nullptr;
};

TEST_F(SelectPanelTest, LeavingPutsARangeInOrderByItsValueType) {
    using Range = std::pair<std::string, std::string>;
    // Each case gives the texts typed as start and end and the pair expected after leaving. Time
    // and other masked values stay as typed. Numbers compare by value: 100 and 20 are swapped,
    // while 9 and 10 stay although as text 10 sorts first; 1e12 is larger than 999999999999.5 and
    // so moves to the end.
    const struct {
        TValueType type;
        TDateType dateType;
        const char* first;
        const char* second;
        Range expected;
    } cases[] = {
        {vt_String, dt_NoneCare, "20240301", "20240105", {"20240105", "20240301"}},
        {vt_String, dt_NoneCare, " B ", "A", {"A", "B"}}, // trimmed, then ordered
        {vt_String, dt_NoneCare, "A", "", {"A", ""}},     // one side only: as typed
        {vt_Time, dt_NoneCare, "18:00", "08:00", {"18:00", "08:00"}},
        {vt_OtherMask, dt_NoneCare, "Z", "A", {"Z", "A"}},
        {vt_Number, dt_NoneCare, "100", "20", {"20", "100"}}, // as numbers, not texts
        {vt_Number, dt_NoneCare, "9", "10", {"9", "10"}},
        {vt_Float, dt_NoneCare, "2.5", "10.25", {"2.5", "10.25"}},
        {vt_Float, dt_NoneCare, "1e12", "999999999999.5", {"999999999999.5", "1e12"}},
        {vt_Date, dt_NoneCare, "2024/03/01", "2024/01/05", {"2024/01/05", "2024/03/01"}},
        {vt_Date, dt_DDMMYYYY, "05/03/2024", "01/04/2024", {"05/03/2024", "01/04/2024"}},
        {vt_Date, dt_DDMMYYYY, "01/04/2024", "05/03/2024", {"05/03/2024", "01/04/2024"}},
        {vt_Date, dt_MMDDYYYY, "12/31/9999", "01/01/1753", {"01/01/1753", "12/31/9999"}},
        {vt_Date, dt_YYYMMDD, "113/01/05", "93/05", {"93/05", "113/01/05"}},
    };
    // Dates are compared by the DateType layout: in the first DDMMYYYY case the first value, read
    // day first, is the earlier one although as text it sorts later; for YYYMMDD, 93/05 comes
    // before 113/01/05 because those years read as 2004 and 2024, as the ReadRangeDate cases show.
    for (const auto& c : cases) {
        panel->ValueType = c.type;
        panel->DateType = c.dateType;
        EXPECT_EQ(Left(c.first, c.second), c.expected) << c.first << " .. " << c.second;
    }
}

TEST_F(SelectPanelTest, ADiscardedValueIsNeverExchanged) {
    // With UseDiscard on, a range where either side equals Discard is left as typed even when out
    // of order, for dates as for texts.
    panel->UseDiscard = true;
    panel->Discard = "ZZZ";
    EXPECT_EQ(Left("ZZZ", "A"), std::make_pair(std::string("ZZZ"), std::string("A")));
    panel->ValueType = vt_Date;
    panel->DateType = dt_YYYYMMDD;
    EXPECT_EQ(Left("2024/05/01", "ZZZ"),
              std::make_pair(std::string("2024/05/01"), std::string("ZZZ")));
    // With the discard off, AutoChangeDateSite false still keeps out-of-order dates as typed, so
    // date exchange depends on that switch.
    panel->UseDiscard = false;
    panel->AutoChangeDateSite = false;
    EXPECT_EQ(Left("2024/05/01", "2024/01/01"),
              std::make_pair(std::string("2024/05/01"), std::string("2024/01/01")));
}

TEST_F(SelectPanelTest, RangeDatesAreReadByLayoutAndSeparator) {
    // A text with only year and month reads as the first of that month, for day-first and
    // month-first layouts alike; an impossible day, letters, an extra part, a missing separator or
    // an empty text all give 0.
    const struct {
        const char* text;
        TDateType type;
        const char* sign;
        int year, month, day; // 0: no date
    } cases[] = {
        {"93/05", dt_YYYMMDD, "/", 2004, 5, 1},
        {"113/02/29", dt_YYYMMDD, "/", 2024, 2, 29},
        {"2024-02", dt_YYYYMMDD, "-", 2024, 2, 1},
        {"02/2024", dt_MMDDYYYY, "/", 2024, 2, 1},
        {"02/2024", dt_DDMMYYYY, "/", 2024, 2, 1},
        {"31/12/9999", dt_DDMMYYYY, "/", 9999, 12, 31},
        {"1753/01/01", dt_YYYYMMDD, "/", 1753, 1, 1},
        {"2023/02/29", dt_YYYYMMDD, "/", 0, 0, 0},
        {"2024/ab/01", dt_YYYYMMDD, "/", 0, 0, 0},
        {"2024/01/01/01", dt_YYYYMMDD, "/", 0, 0, 0},
        {"20240101", dt_YYYYMMDD, "/", 0, 0, 0},
        {"", dt_YYYYMMDD, "/", 0, 0, 0},
    };
    for (const auto& c : cases) {
        const double expected =
            c.year ? static_cast<double>(EncodeDate(c.year, c.month, c.day)) : 0;
        EXPECT_EQ(ReadRangeDate(c.text, c.type, c.sign), expected) << c.text;
    }
    // The fourth argument is the empty mask text; a text equal to it reads as 0, like an empty
    // one.
    EXPECT_EQ(ReadRangeDate("    /  /  ", dt_YYYYMMDD, "/", "    /  /  "), 0) << "the empty mask";
}

TEST_F(SelectPanelTest, TheRangeAndTheListBecomeAConditionOfQuotedValues) {
    // An in-memory SQLite table lets each built condition run against real rows: three plain
    // numbers and one holding quotes, all with TA018 equal to 1.
    TSqliteConnection db(":memory:");
    db.Execute("CREATE TABLE GMPTA (TA002 TEXT, TA018 REAL)");
    for (const char* number : {"0001", "0002", "0003", "x' or '1'='1"})
        db.Execute("INSERT INTO GMPTA VALUES (?, 1)", {Variant(number)});
    auto count = [&db](const std::string& condition) {
        return VarToStr(db.Query("SELECT COUNT(*) FROM GMPTA WHERE " + condition).Rows[0][0]);
    };

    panel->SetRange("0002", "0003");
    // Both bounds give a closed range joined by and; only an end gives a single <= bound; neither
    // gives an empty condition.
    EXPECT_EQ(panel->BuildSelectCondition("GMPTA.TA002"),
              "(GMPTA.TA002 >= '0002' and GMPTA.TA002 <= '0003')");
    // Of the four rows, 0002 and 0003 lie in the range.
    EXPECT_EQ(count(panel->BuildSelectCondition("GMPTA.TA002")), "2");
    panel->SetRange("", "0001");
    EXPECT_EQ(panel->BuildSelectCondition("GMPTA.TA002"), "(GMPTA.TA002 <= '0001')");
    panel->SetRange("", "");
    EXPECT_EQ(panel->BuildSelectCondition("GMPTA.TA002"), "");

    panel->SetStyle(sp_Discrete);
    panel->AddValue("0001");
    panel->AddValue("x' or '1'='1");
    // In the list each value is quoted with inner quotes doubled, so the quoted row is matched as
    // plain text: the count is 2, 0001 and that row, not all four.
    EXPECT_EQ(panel->BuildSelectCondition("GMPTA.TA002"),
              "GMPTA.TA002 in ('0001','x'' or ''1''=''1')");
    EXPECT_EQ(count(panel->BuildSelectCondition("GMPTA.TA002")), "2")
        << "a hostile text finds only itself";

    panel->ValueType = vt_Float;
    // Clearing the items first keeps the earlier texts out of the number list; with 1 in it every
    // row's TA018 matches, so the count is 4.
    panel->Items()->Clear();
    panel->AddValue("1");
    panel->AddValue("999999999999.5");
    EXPECT_EQ(count(panel->BuildSelectCondition("GMPTA.TA018")), "4");
    panel->AddValue("1) or (1=1");
    // A list entry that is not a number makes BuildSelectCondition throw EConvertError instead of
    // returning text.
    EXPECT_THROW(panel->BuildSelectCondition("GMPTA.TA018"), EConvertError);
}

TEST_F(SelectPanelTest, TheUsersChoiceDecidesBetweenRangeAndList) {
    panel->SetStyle(sp_UserChoice);
    // sp_UserChoice shows the choice box and starts on the range page.
    EXPECT_TRUE(panel->ChoiceBox->Visible());
    EXPECT_TRUE(panel->RangePage->Visible());
    panel->SetRange("A", "B");
    int clicks = 0;
    panel->OnTypeClick = [&clicks](TObject*) { ++clicks; };
    // A user click fires OnTypeClick once, turns UserChoice off and swaps to the list page; the
    // condition then comes from the list, ignoring the range still set.
    panel->ChoiceBox->UserClick();
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(panel->UserChoice());
    EXPECT_TRUE(panel->ListPage->Visible());
    EXPECT_FALSE(panel->RangePage->Visible());
    panel->AddValue("C");
    EXPECT_EQ(panel->BuildSelectCondition("T.F"), "T.F in ('C')") << "the list page counts";
}

TEST_F(SelectPanelTest, SwitchingBetweenRangeAndListExchangesThePanelsSize) {
    // Switching to sp_Discrete gives the 200 by 105 list size, and returning to sp_Range restores
    // the 353 by 45 bounds set here.
    panel->SetBounds(0, 0, 353, 45);
    std::vector<std::string> changes;
    // The handler receives old and new style; as numbers sp_Range is 0 and sp_Discrete 1, giving
    // "0>1" then "1>0".
    panel->OnStyleChange = [&changes](TObject*, TSelectStyle old, TSelectStyle now) {
        changes.push_back(std::to_string(old) + ">" + std::to_string(now));
    };
    panel->SetStyle(sp_Discrete);
    EXPECT_EQ(panel->Width(), 200);
    EXPECT_EQ(panel->Height(), 105);
    panel->SetStyle(sp_Range);
    EXPECT_EQ(panel->Width(), 353);
    EXPECT_EQ(panel->Height(), 45);
    EXPECT_EQ(changes, (std::vector<std::string>{"0>1", "1>0"}));

    // OnStyleChanging can refuse a change by clearing accept.
    panel->OnStyleChanging = [](TObject*, TSelectStyle, TSelectStyle&, bool& accept) {
        accept = false;
    };
    panel->SetStyle(sp_Discrete);
    EXPECT_EQ(panel->Style(), sp_Range) << "a refused change keeps the style";
}

TEST_F(SelectPanelTest, DuplicatesGoAndTheListSortsByTheClickedColumn) {
    panel->SetStyle(sp_Discrete);
    for (const char* value : {"beta", "Alpha", "BETA", "alpha", "gamma"})
        panel->AddValue(value);
    // SetCheckDuplicate applies at once to values already listed: case-sensitive checking keeps
    // all five, while case-insensitive checking leaves one each of alpha, beta and gamma, in
    // whichever case was kept, hence SameText.
    panel->SetCheckDuplicate(cd_CheckCase);
    // With SortListBox true the values come back in ascending order.
    EXPECT_TRUE(panel->SortListBox());
    EXPECT_EQ(panel->ListValues().size(), 5u) << "different case, different values";
    panel->SetCheckDuplicate(cd_CaseInsensitive);
    std::vector<std::string> values = panel->ListValues();
    ASSERT_EQ(values.size(), 3u);
    EXPECT_TRUE(SameText(values[0], "alpha"));
    EXPECT_TRUE(SameText(values[1], "beta"));
    EXPECT_EQ(values[2], "gamma");

    // Clicking the column already sorted on turns the order descending, so gamma comes first.
    panel->ListColumnClick(panel->ValueList, panel->ValueList->Columns()->Items(0));
    EXPECT_EQ(panel->ListValues().front(), "gamma") << "the same column again: descending";
}

TEST_F(SelectPanelTest, ListButtonsDeleteTheSelectedOrAllValues) {
    panel->SetStyle(sp_Discrete);
    for (const char* value : {"A", "B", "C"})
        panel->AddValue(value);
    // Item 1, the B entry, is selected for deletion.
    panel->Items()->Item(1)->SetSelected(true);
    bool accept = false;
    // OnDeleteClick decides through ok whether the selected entry is removed.
    panel->OnDeleteClick = [&accept](TObject*, bool& ok) { ok = accept; };
    panel->DeleteButton->Click();
    EXPECT_EQ(panel->ListValues().size(), 3u) << "refused by the owner";
    accept = true;
    panel->DeleteButton->Click();
    EXPECT_EQ(panel->ListValues(), (std::vector<std::string>{"A", "C"}));
    // ClearButton removes every value.
    panel->ClearButton->Click();
    EXPECT_TRUE(panel->ListValues().empty());
}

TEST_F(SelectPanelTest, ALookupButtonAsksTheOwnerFormForItsControl) {
    std::vector<TWinControl*> opened;
    panel->OnOpenWinClick = [&opened](TSelectPanel*, TWinControl* control) {
        opened.push_back(control);
    };
    // Pressing the end lookup button sends WM_KEYF2 to the owner form with EndEdit in LParam and
    // fires OnOpenWinClick with the same control.
    panel->EndButton->Click();
    ASSERT_EQ(form->Asked.size(), 1u);
    EXPECT_EQ(form->Asked[0], panel->EndEdit);
    EXPECT_EQ(opened, std::vector<TWinControl*>{panel->EndEdit});
}

TEST_F(SelectPanelTest, AnEditMaskKeepsTheTypedStartAndNotesTheEmptyText) {
    // The text is typed before any mask exists.
    panel->BeginEdit->SetText("2024");
    int changes = 0;
    panel->BeginEdit->OnChange = [&changes](TObject*) { ++changes; };
    // Setting the mask fires no OnChange on BeginEdit, copies the mask to EndEdit, and fits the
    // typed start into the mask's layout.
    panel->SetEditMask("9999/99/99;1;_");
    EXPECT_EQ(changes, 0) << "replacing the mask is silent";
    // EmptyMaskText is what an edit shows with nothing typed in the mask: its literals with
    // blanks.
    EXPECT_EQ(panel->EmptyMaskText(), "    /  /  ");
    EXPECT_EQ(panel->BeginText(), "2024/  /  ") << "the typed start is kept";
    EXPECT_EQ(panel->EndEdit->EditMask(), "9999/99/99;1;_");
    // An empty-mask end is no value: nothing is exchanged and no bound is written.
    panel->SetRange("2024/01/02", "");
    panel->DoExit();
    EXPECT_EQ(panel->BeginText(), "2024/01/02");
    EXPECT_EQ(panel->EndText(), "    /  /  ");
    EXPECT_EQ(panel->BuildSelectCondition("T.D"), "(T.D >= '2024/01/02')");
}

#if defined(CLN_LANGUAGE_FILE) && defined(CLN_CONVERSION_LIBRARY)
TEST_F(SelectPanelTest, ItsOwnTextsAreConvertedForATraditionalScreen) {
    // A temporary site folder holds the client settings, language file and conversion library read
    // by the converter; the registry variable points ClientPath at it.
    TempFolder site;
    site.Write("client/MarvestC.ini", "[CodePage]\nUICodePage=950\nDBCodePage=936\n");
    site.Write("client/Language", ReadFileText(CLN_LANGUAGE_FILE));
    site.Write(std::string("client/") + ConversionLibraryName,
               ReadFileText(CLN_CONVERSION_LIBRARY));
    ScopedEnv systemCodePage("CLN_SYSTEM_CODEPAGE", "936");
    ScopedEnv registry("MARVEST_REGISTRY",
                       site.Write("registry.ini", "[Software\\KTR\\Marvest]\nClientPath=" +
                                                      site.Path() + "client\n"));
    panel->SetStyle(sp_UserChoice);
    panel->AddValue("洁净室");
    TCodeConverter converter(form.get());
    // ConvertForm converts the panel's own texts: its hint word, the choice box caption, the child
    // hints built from the hint word, and the values in the list.
    converter.ConvertForm(form.get(), false, false);
    EXPECT_EQ(panel->HintWord(), "區間選擇");
    EXPECT_EQ(panel->ChoiceBox->Caption(), "區間選擇");
    EXPECT_EQ(panel->ChildHints()[1], "區間選擇-起始信息");
    EXPECT_EQ(panel->BeginEdit->Hint(), "區間選擇-起始信息");
    EXPECT_EQ(panel->ListValues(), std::vector<std::string>{"潔淨室"});
}
#endif

} // namespace
