// The inspection screen on the demo site, started the way the work center starts it: the host
// manager with its validator, look-up window and counter (and its print program), the
// in-process application server for the data module, the user's rights from the server data.
// This test program's name contains "Corvane", so its screens run hosted.
#include "data/ModuleSession.h"

#include "data/ClientCodePage.h"
#include "program/InspectionScreenStart.h"

#include "controls/ExtPage.h"
#include "controls/FDBGrid.h"
#include "controls/KtrEdit.h"
#include "data/KnlBase.h"
#include "localisation/TranslatorU.h"
#include "outside/attach/AttachmentForm.h"
#include "outside/attach/AttachmentWindow.h"
#include "outside/excel/ExcelApplication.h"
#include "outside/host/CalculatorForm.h"
#include "outside/host/HostManager.h"
#include "outside/host/PhraseForm.h"
#include "outside/host/UserSettings.h"
#include "personal/UserDefINI.h"
#include "platform/controls/Keys.h"
#include "platform/controls/Menus.h"
#include "platform/datasets/DBClient.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/FileUtils.h"
#include "platform/sql/SqliteConnection.h"
#include "platform/widgets/AlignedGrid.h"
#include "platform/widgets/ComCtrls.h"
#include "platform/widgets/StdCtrls.h"
#include "program/CLNI07CD.h"
#include "program/CLNI07CF.h"
#include "program/CLNI07DF.h"
#include "query/KtSearch.h"
#include "query/libColormanage.h"
#include "runtime/PropHelpers.h"
#include "screens/DocuConditionCF.h"
#include "screens/KtColorQBE.h"
#include "screens/OptionsCF.h"
#include "screens/QBEForm.h"
#include "support/SourceFolder.h"
#include "support/Workbook.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

namespace {

// Fixture for the hosted screen, run once per engine in HostEngines. Tests start screens through
// Started, which keeps each one in `screens` until TearDown, and the host's program starts are
// caught in startedPrograms instead of being run. CLN_SYSTEM_CODEPAGE stays 936 for the fixture's
// whole life. Tests that need another code page change the client settings and the UI code page
// they pass to Started, not this variable.
class InspectionScreen : public TModuleSessionTest<TdmCLNI07> {
protected:
    // The screens are dropped before the base class's own tear-down runs, so none of them is still
    // alive while it runs.
    void TearDown() override {
        screens.clear();
        TModuleSessionTest<TdmCLNI07>::TearDown();
    }

    // Starts one more screen for `user` on the current site with stubbed host services.
    // MessageText answers kind and code run together, so kind "E" and code "100012" give
    // "E100012", the first word Messages() reads back. StartProgram records the third element of
    // its context and the task, and answers 0 without starting anything. StartMode and ModeParam
    // are set before the test calls Show, which is where the tests see the start modes take
    // effect.
    TfrmCLNI07& Started(const std::string& user, int startMode = 0,
                        const Variant& modeParam = Variant(),
                        const std::string& uiCodePage = "936") {
        THostServices services;
        services.UICodePage = uiCodePage;
        services.MessageText = [](const std::string& kind, const std::string& code) {
            return kind + code;
        };
        services.StartProgram = [this](const Variant& context, const Variant& task, const Variant&,
                                       int, Variant&) {
            startedPrograms.push_back({VarToStr(context[2]), VarToStr(task)});
            return 0;
        };
        // The screen is held through a pointer in `screens`, so the reference returned stays valid
        // when later starts grow the vector.
        screens.push_back(StartInspectionScreen(Site().DBName(), user, services));
        TfrmCLNI07& screen = *screens.back();
        // StartMode is a byte; the modes these tests use are 0, 1, 3, 7 and 11.
        screen.StartMode = static_cast<std::uint8_t>(startMode);
        screen.ModeParam = modeParam;
        return screen;
    }

    /// Answers the next calculator: checks the expression it opens with (unless `expected` is
    /// empty), types `answer` and confirms it. `opened`, when given, records that it opened.
    void AnswerCalculator(const std::string& expected, const std::string& answer,
                          bool* opened = nullptr) {
        // The handler captures by value because it runs later, when a click opens the calculator,
        // after this function has returned. `opened` is a pointer that the caller must keep alive
        // until then.
        driver.OnForm<TfrmCalculator>([=](TfrmCalculator& form) {
            if (opened)
                *opened = true;
            // An empty `expected` skips the check, for calls where the expression the calculator
            // opens with does not matter.
            if (!expected.empty()) {
                EXPECT_EQ(form.edExpression->Text(), expected);
            }
            // The typed expression replaces whatever the calculator opened with, and OK confirms
            // it. The screen then writes the result back, so "12*3+4" becomes 40 in TA018.
            form.edExpression->SetText(answer);
            form.btnOK->Click();
        });
    }

    static std::string Value(TfrmCLNI07& screen, const std::string& name) {
        // Reads the header's current record, whichever page or grid is showing.
        return screen.Header()->FieldByName(name)->AsString();
    }

    /// Types into a header field as its edit does, then leaves the edit.
    static void Enter(TfrmCLNI07& screen, const std::string& name, const std::string& text) {
        // Setting the field's text runs its checks, so a refused entry raises out of here.
        // EveryRefusedEntryAbortsAndKeepsTheDocument expects EAbort from this call.
        screen.Header()->FieldByName(name)->SetText(text);
    }

    /// The kind and code of every message shown ("E100012"), in order.
    std::vector<std::string> Messages() const {
        // Each dialog text is cut at its first space; since MessageText answers kind plus code,
        // that first word is the code. A text without a space is kept whole, because find answers
        // npos and substr then runs to the end.
        std::vector<std::string> codes;
        for (const TDialogRecord& dialog : driver.Dialogs())
            codes.push_back(dialog.Text.substr(0, dialog.Text.find(' ')));
        return codes;
    }

    std::string Cleanroom() {
        // The first cleanroom by ME001 whose level row in GMPMD (joined by MD001 = ME003) has all
        // of MD002 to MD005 set. Entering it fills the limits that AddInspection checks in TA028.
        return Text("SELECT ME001 FROM GMPME JOIN GMPMD ON MD001 = ME003 WHERE MD002 IS NOT NULL "
                    "AND MD003 IS NOT NULL AND MD004 IS NOT NULL AND MD005 IS NOT NULL ORDER BY "
                    "ME001");
    }

    std::string Stored(const std::string& column, const std::string& type,
                       const std::string& number, const std::string& count) {
        // Reads one stored header column by the document key: type (TA001), number (TA002) and
        // count (TA027). The parts are pasted into the SQL as quoted text, so a part that holds a
        // quote must arrive with the quote already doubled.
        return Text("SELECT " + column + " FROM GMPTA WHERE TA001 = '" + type + "' AND TA002 = '" +
                    number + "' AND TA027 = '" + count + "'");
    }

    /// Adds and saves an inspection of QC11 through the screen: type, cleanroom, counts
    /// within the limits, the note, Enter in the note. Answers its number.
    std::string AddInspection(TfrmCLNI07& screen) {
        // The steps use EXPECT rather than ASSERT because gtest's fatal asserts only work in a
        // void function, and this one answers the number.
        EXPECT_TRUE(screen.AddRecord(true));
        EXPECT_EQ(screen.ScreenState, StateInsert);
        // Typing the type is what numbers the document: TA002 is filled in and the count TA027
        // starts at "0001".
        Enter(screen, "TA001", "QC11");
        std::string number = Value(screen, "TA002");
        EXPECT_FALSE(number.empty()) << "the type numbers the document";
        EXPECT_EQ(Value(screen, "TA027"), "0001");
        Enter(screen, "TA004", Cleanroom());
        EXPECT_FALSE(Value(screen, "TA028").empty()) << "the cleanroom's level gives limits";
        // Zero counts stay within the cleanroom's limits. edTA018Exit is called directly because
        // the judgement is made when the count is left, and here it gives the pass.
        for (const char* count : {"TA018", "TA019", "TA020", "TA021"})
            Enter(screen, count, "0");
        screen.edTA018Exit(screen.edTA018);
        EXPECT_EQ(Value(screen, "TA022"), JudgementPass);
        Enter(screen, "TA032", "合格");
        // The screen is shown before the focus is set, so the Enter key press reaches edTA032.
        screen.Show();
        screen.FocusControl(screen.edTA032);
        Application->PressKey(VK_RETURN);
        EXPECT_EQ(Stored("TA032", "QC11", number, "0001"), "合格") << "Enter in the note saves";
        // Keep-adding is on: the next new inspection starts at once, with the kept date.
        EXPECT_TRUE(screen.KeepOnAdd);
        // Saving started the next record at once. It already holds the saved date in TA003, but no
        // number, because no type has been typed into it yet.
        EXPECT_EQ(screen.ScreenState, StateInsert);
        EXPECT_EQ(Value(screen, "TA003"), Stored("TA003", "QC11", number, "0001"));
        EXPECT_EQ(Value(screen, "TA002"), "");
        // The new record is cancelled, so the caller gets the screen back with no document being
        // added.
        screen.CancelRecord(false);
        return number;
    }

    static std::string PdfText(const std::string& file) {
        // Runs pdftotext with -layout, writing to stdout, and gathers everything it prints. If the
        // pipe cannot be opened, the text is empty, and the callers' find checks then report it.
        std::string text;
        FILE* pipe = popen(("pdftotext -layout '" + file + "' -").c_str(), "r");
        char buffer[4096];
        // Reads 4096-byte chunks until fread answers 0. The `pipe &&` test ends the loop at once
        // when popen failed.
        for (size_t n; pipe && (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            text.append(buffer, n);
        if (pipe)
            pclose(pipe);
        return text;
    }

    // Owns every screen a test starts. Tests keep references into it, so it is cleared only in
    // TearDown.
    std::vector<InspectionScreenPtr> screens;
    /// The programs the screens asked the host to start, with their start condition.
    std::vector<std::pair<std::string, std::string>> startedPrograms;
    // Holds CLN_SYSTEM_CODEPAGE at 936 while the fixture lives, under every test, including those
    // that switch the client to 437 or 950.
    ScopedEnv systemCodePage{"CLN_SYSTEM_CODEPAGE", "936"};
};

// Checks the state at start-up: the module class, the print program, the required fields and the
// labels under 936. Copy and save are enabled only while a document is being added.
TEST_P(InspectionScreen, StartsWithItsLayoutCommandsAndPrintProgram) {
    TfrmCLNI07& screen = Started("QC01");
    EXPECT_EQ(screen.Module()->ClassName(), "TdmCLNI07");
    EXPECT_EQ(screen.PrintProgram, "CLNP44");
    EXPECT_EQ(screen.RequiredFields, "CdsMain:TA003,TA004");
    EXPECT_EQ(screen.edTA001->LabelCaption(), "单别");
    EXPECT_EQ(screen.edTA032->LabelCaption(), "判定说明");
    EXPECT_FALSE(screen.BtnCopy->Enabled()) << "copy only while adding or editing";
    EXPECT_TRUE(screen.tbsBrowse->TabVisible());
    ASSERT_TRUE(screen.AddRecord(true));
    EXPECT_TRUE(screen.BtnCopy->Enabled());
    EXPECT_TRUE(screen.btnOK->Enabled());
    EXPECT_TRUE(screen.miOK->Enabled());
    EXPECT_FALSE(screen.tbsBrowse->TabVisible()) << "no browse tab while a document is edited";
    EXPECT_TRUE(screen.CancelRecord(false));
    EXPECT_FALSE(screen.btnOK->Enabled());
    EXPECT_EQ(driver.Problems(), "");
}

TEST_P(InspectionScreen, AnInspectionIsAddedQueriedChangedCopiedAndDeleted) {
    // A fresh site, because this test adds, changes and deletes documents of its own.
    StartOnFreshSite();
    TfrmCLNI07& screen = Started("QC01");
    const std::string number = AddInspection(screen);
    // The pass judgement is stored as "2"; the failed one below is stored as "3", and the saved
    // copy's "1".
    EXPECT_EQ(Stored("TA022", "QC11", number, "0001"), "2");
    EXPECT_EQ(Stored("TA032", "QC11", number, "0001"), "合格");
    const std::string date = Stored("TA003", "QC11", number, "0001");

    // Queried back by a condition.
    screen.ApplyCondition(screen.Header(),
                          "GMPTA.TA001 = 'QC11' AND GMPTA.TA002 = '" + number + "'", "");
    ASSERT_EQ(screen.Header()->RecordCount(), 1);

    // A count above its limit: leaving it judges "3", the save stores it.
    ASSERT_TRUE(screen.EditRecord());
    // The limit comes from the record's own TA028, so one more than it is over the limit,
    // whichever cleanroom Cleanroom picked.
    const double limit = screen.Header()->FieldByName("TA028")->AsFloat();
    Enter(screen, "TA018", FloatToStr(limit + 1));
    screen.edTA018Exit(screen.edTA018);
    EXPECT_EQ(Value(screen, "TA022"), JudgementFail);
    ASSERT_TRUE(screen.SaveRecord());
    EXPECT_EQ(Stored("TA022", "QC11", number, "0001"), "3");

    // Copy: the dialog names the latest inspection; the new one counts on with zero counts.
    ASSERT_TRUE(screen.AddRecord(true));
    // Keep-adding carries the saved date into the new record before the copy replaces the rest.
    EXPECT_EQ(Value(screen, "TA003"), date) << "the date of the last saved one is kept";
    // The copy dialog's handler is queued before the click that opens it. It names count "0001",
    // which is the only count of the number and so also the latest.
    driver.OnForm<TfrmCLNI07DF>([&](TfrmCLNI07DF& dialog) {
        dialog.ed001->SetText("QC11");
        dialog.ed002->SetText(number);
        dialog.ed003->SetText("0001");
        dialog.btnOK->Click();
    });
    screen.BtnCopy->Click();
    // The copy keeps the type and number and takes the next count, "0002". Its counts start again
    // from zero, its judgement goes back to awaiting, and its cleanroom and limits come from the
    // source.
    EXPECT_EQ(Value(screen, "TA027"), "0002");
    EXPECT_EQ(Value(screen, "TA002"), number);
    EXPECT_EQ(Value(screen, "TA018"), "0");
    EXPECT_EQ(Value(screen, "TA022"), JudgementAwaiting);
    EXPECT_EQ(Value(screen, "TA004"), Stored("TA004", "QC11", number, "0001"));
    EXPECT_EQ(Value(screen, "TA028"), Stored("TA028", "QC11", number, "0001"));
    ASSERT_TRUE(screen.SaveRecord());
    EXPECT_EQ(Stored("TA022", "QC11", number, "0002"), "1");

    // Delete the copy.
    screen.ApplyCondition(
        screen.Header(),
        "GMPTA.TA001 = 'QC11' AND GMPTA.TA002 = '" + number + "' AND GMPTA.TA027 = '0002'", "");
    driver.AnswerDialog(mrOk);
    ASSERT_TRUE(screen.DeleteRecord(true));
    EXPECT_EQ(Stored("TA027", "QC11", number, "0002"), "<none>");
    EXPECT_EQ(Stored("TA027", "QC11", number, "0001"), "0001");
    EXPECT_EQ(driver.Problems(), "");
}

// The queued handlers and answers run in order through a single copy click. First, count "0007" is
// refused with E200207 and the dialog opens again with the count kept. Next, the emptied count is
// refused with E000003 and its edit takes the focus. The third showing of the dialog is cancelled.
TEST_P(InspectionScreen, TheCopyDialogTakesOnlyTheLatestInspectionOfANumber) {
    StartOnFreshSite();
    TfrmCLNI07& screen = Started("QC01");
    const std::string number = AddInspection(screen);
    ASSERT_TRUE(screen.AddRecord(true));
    driver
        .OnForm<TfrmCLNI07DF>([&](TfrmCLNI07DF& dialog) {
            dialog.ed001->SetText("QC11");
            dialog.ed002->SetText(number);
            dialog.ed003->SetText("0007");
            dialog.btnOK->Click();
        })
        .AnswerDialog(mrOk)
        .OnForm<TfrmCLNI07DF>([&](TfrmCLNI07DF& dialog) {
            EXPECT_EQ(dialog.ed003->Text(), "0007") << "a count not the latest keeps the dialog";
            dialog.ed003->SetText("");
            dialog.btnOK->Click();
        })
        .AnswerDialog(mrOk)
        .OnForm<TfrmCLNI07DF>([&](TfrmCLNI07DF& dialog) {
            EXPECT_EQ(dialog.ActiveControl(), dialog.ed003) << "the empty edit is focused";
            dialog.btnCancel->Click();
        });
    screen.BtnCopy->Click();
    EXPECT_EQ(Messages(), (std::vector<std::string>{"E200207", "E000003"}));
    EXPECT_EQ(Value(screen, "TA002"), "") << "nothing copied";

    // A source that is gone by the time it is read leaves the record and says so.
    screen.CopySource = VarArrayOf({"QC11", number, "0009"});
    driver.AnswerDialog(mrOk);
    screen.CopyFromInspection();
    // The two dialogs above each gave a message, so the third message is the copy's own.
    ASSERT_EQ(driver.Dialogs().size(), 3u);
    EXPECT_EQ(driver.Dialogs().back().Text.find("没有可复制的检验记录"), 0u);
    EXPECT_EQ(Value(screen, "TA001"), "");
    screen.CancelRecord(false);
}

TEST_P(InspectionScreen, PrintingRunsTheInspectionPrintProgramAndCountsThePrint) {
    StartOnFreshSite();
    // HOME points at the test folder, so the print program's output folder lands inside it and can
    // be counted below.
    ScopedEnv home("HOME", folder.Path());
    TfrmCLNI07& screen = Started("QC01");
    const std::string number = AddInspection(screen);
    screen.ApplyCondition(screen.Header(),
                          "GMPTA.TA001 = 'QC11' AND GMPTA.TA002 = '" + number + "'", "");
    screen.UpdateButtons();
    ASSERT_TRUE(screen.miPrint->Enabled());
    // One real print adds one to the print count in TA024.
    screen.miPrint->Click();
    EXPECT_EQ(Stored("TA024", "QC11", number, "0001"), "1") << "one real print";
    namespace fs = std::filesystem;
    int pdfs = 0;
    // The folder is checked first, so a missing folder gives a count of 0 and the ASSERT's
    // message, not an exception from directory_iterator.
    if (fs::exists(folder.Path() + "Marvest/Print"))
        for (const auto& entry : fs::directory_iterator(folder.Path() + "Marvest/Print"))
            pdfs += entry.path().extension() == ".pdf";
    ASSERT_EQ(pdfs, 1);
    // The folder holds exactly the one PDF counted above. Its text must show the document's
    // number.
    for (const auto& entry : fs::directory_iterator(folder.Path() + "Marvest/Print")) {
        std::string text = PdfText(entry.path().string());
        EXPECT_NE(text.find(number), std::string::npos) << text;
        EXPECT_NE(text.find("合格"), std::string::npos) << "the judgement: " << text;
    }

    // Without the print right nothing prints.
    screen.ParseRights("CLNI07,N,N,YYYYNNNNNNNN,NNNNNNN,NNNNNNN", "'QC'", "");
    screen.ApplyRecordRights(screen.Header());
    EXPECT_FALSE(screen.miPrint->Enabled());
    EXPECT_FALSE(screen.btnPrint->Enabled());
    EXPECT_EQ(driver.Problems(), "");
}

TEST_P(InspectionScreen, EveryRefusedEntryAbortsAndKeepsTheDocument) {
    TfrmCLNI07& screen = Started("QC01");
    ASSERT_TRUE(screen.AddRecord(true));
    Enter(screen, "TA001", "QC11");
    struct TCase {
        const char* Field;
        const char* Text;
        const char* Message;
    };
    // Each case names a field, a text it refuses and the message code expected. TA001 comes last,
    // so the count cases run while the type QC11 is in place, and its own refusal then leaves QC11
    // as the value to keep.
    const TCase cases[] = {
        {"TA018", "-1", "E100012"},
        {"TA017", "-3", "E100012"},
        {"TA001", "ZZZZ", "E100007"},
    };
    for (const TCase& c : cases) {
        // The value before the entry is what the field must still hold after the refusal.
        const std::string before = Value(screen, c.Field);
        // One answer per case, for the refusal's message.
        driver.AnswerDialog(mrOk);
        EXPECT_THROW(Enter(screen, c.Field, c.Text), EAbort) << c.Field;
        ASSERT_FALSE(Messages().empty());
        EXPECT_EQ(Messages().back(), c.Message) << c.Field;
        EXPECT_EQ(Value(screen, c.Field), before) << c.Field;
        EXPECT_EQ(screen.ScreenState, StateInsert);
    }
    screen.CancelRecord(false);
}

TEST_P(InspectionScreen, TheSecondOfTwoUsersChangingOneInspectionIsRefusedAndKeepsItsEdit) {
    // A fresh site: the first user's new inspection is the only document with this number.
    StartOnFreshSite();
    TfrmCLNI07& first = Started("QC01");
    const std::string number = AddInspection(first);
    const std::string condition =
        "GMPTA.TA001 = 'QC11' AND GMPTA.TA002 = '" + number + "' AND GMPTA.TA027 = '0001'";
    TfrmCLNI07& second = Started("QC02");
    // Both screens query the same document and enter edit before either of them saves.
    for (TfrmCLNI07* screen : {&first, &second}) {
        screen->ApplyCondition(screen->Header(), condition, "");
        ASSERT_TRUE(screen->EditRecord());
    }
    Enter(first, "TA015", "21");
    ASSERT_TRUE(first.SaveRecord());
    Enter(second, "TA015", "25");
    // Three answers are queued for the refused save; only the last message, E000008, is checked.
    driver.AnswerDialog(mrOk).AnswerDialog(mrOk).AnswerDialog(mrOk);
    EXPECT_FALSE(second.SaveRecord());
    EXPECT_EQ(Stored("TA015", "QC11", number, "0001"), "21") << "the first save stands";
    EXPECT_EQ(second.ScreenState, StateEdit) << "the second keeps its edit";
    EXPECT_EQ(Value(second, "TA015"), "25");
    ASSERT_FALSE(Messages().empty());
    EXPECT_EQ(Messages().back(), "E000008");
    second.CancelRecord(false);
}

TEST_P(InspectionScreen, QueryOnlyRightsDisableEveryChangeAndItsKeys) {
    TfrmCLNI07& screen = Started("QC01");
    screen.ApplyCondition(screen.Header(), "GMPTA.TA001 = 'QC11'", "");
    screen.ParseRights("CLNI07,N,N,NNYNNNNNNNNN,NNNNNNN,NNNNNNN", "'QC'", "");
    screen.ApplyRecordRights(screen.Header());
    // Buttons and menu items are both read through GetPropValue, so one loop covers both kinds of
    // component.
    for (TComponent* c : std::initializer_list<TComponent*>{
             screen.btnAdd, screen.miAdd, screen.btnEdit, screen.miEdit, screen.btnDelete,
             screen.miDelete, screen.BtnCopy})
        EXPECT_FALSE(GetPropValue(c, "Enabled").AsBoolean()) << c->Name();
    EXPECT_TRUE(screen.btnQuery->Enabled());
    // The screen is shown so the key presses below reach it.
    screen.Show();
    for (Word key : {VK_F5, VK_F7, VK_F8})
        Application->PressKey(key);
    EXPECT_EQ(screen.ScreenState, StateBrowse) << "the keys of refused commands do nothing";
    EXPECT_EQ(driver.Dialogs().size(), 0u) << "F8 asked nothing";
}

TEST_P(InspectionScreen, StartModesAddEditAndAddFromHostValues) {
    // Mode 1 adds as soon as the screen is shown.
    TfrmCLNI07& adding = Started("QC01", 1);
    adding.Show();
    EXPECT_EQ(adding.ScreenState, StateInsert) << "mode 1 adds";
    adding.CancelRecord(false);

    // Mode 7's parameter is a pair of arrays, the field names and then their values, matched index
    // for index: TA014 takes "来自主程序".
    TfrmCLNI07& host =
        Started("QC01", 7, VarArrayOf({VarArrayOf({"TA014"}), VarArrayOf({"来自主程序"})}));
    host.Show();
    EXPECT_EQ(host.ScreenState, StateInsert) << "mode 7 adds with the host's values";
    EXPECT_TRUE(host.OpenedByHost);
    EXPECT_EQ(Value(host, "TA014"), "来自主程序");
    host.CancelRecord(false);

    TfrmCLNI07& editing = Started("QC01", 3);
    // StartCondition is set after Started and before Show. Mode 3 then edits the document it
    // finds, here an unapproved QC11 one (TA012 'N').
    editing.StartCondition = "GMPTA.TA001 = 'QC11' AND GMPTA.TA012 = 'N'";
    editing.Show();
    EXPECT_EQ(editing.ScreenState, StateEdit) << "mode 3 edits the start condition's document";
    editing.CancelRecord(false);
}

TEST_P(InspectionScreen, TheQueryDialogsConditionOpensTheBrowsePageAndARefusedOneIsTold) {
    StartOnFreshSite();
    TfrmCLNI07& screen = Started("QC01");
    const std::string number = AddInspection(screen);
    screen.Show();
    // The handler types the condition into the memo on TabSheet2 and confirms it with BBOK.
    driver.OnForm<TQBEForm>([&](TQBEForm& dialog) {
        dialog.ExtPageControl1->SetActivePage(dialog.TabSheet2);
        dialog.Memo1->Lines()->SetText("GMPTA.TA002 = '" + number + "'");
        dialog.BBOK->Click();
    });
    ASSERT_TRUE(screen.QueryRecords());
    EXPECT_EQ(screen.Header()->RecordCount(), 1);
    EXPECT_EQ(Value(screen, "TA002"), number);
    EXPECT_EQ(screen.pgHead->ActivePage(), screen.tbsBrowse);
    EXPECT_TRUE(screen.btnEdit->Enabled());

    // A condition the server cannot run is named while the dialog is still open.
    driver
        .OnForm<TQBEForm>([&](TQBEForm& dialog) {
            dialog.ExtPageControl1->SetActivePage(dialog.TabSheet2);
            dialog.Memo1->Lines()->SetText("GMPTA.NOSUCH = 1");
            dialog.BBOK->Click();
        })
        .AnswerDialog(mrOk)
        .OnForm<TQBEForm>([](TQBEForm& dialog) { dialog.BBCancel->Click(); });
    ASSERT_TRUE(screen.QueryRecords());
    ASSERT_EQ(driver.Dialogs().size(), 1u) << driver.Problems();
    EXPECT_NE(driver.Dialogs()[0].Text.find("not a valid expression"), std::string::npos)
        << driver.Dialogs()[0].Text;
    // The message must not mention "1=2", the condition that matches nothing. It carries the
    // server's words about the condition as it was typed.
    EXPECT_EQ(driver.Dialogs()[0].Text.find("1=2"), std::string::npos)
        << "the server's reason for the condition as typed";
    // A refused condition leaves the previous result in the header.
    EXPECT_EQ(screen.Header()->RecordCount(), 1) << "the last result stays";
    EXPECT_EQ(driver.Problems(), "");
}

// Changing or adding right after a query has shown the browse page (the focus on its grid):
// the first page comes up with the focus on the field the command starts at.
TEST_P(InspectionScreen, ChangingOrAddingRightAfterAQueryFocusesTheFirstPagesField) {
    StartOnFreshSite();
    TfrmCLNI07& screen = Started("QC01");
    const std::string number = AddInspection(screen);
    screen.Show();
    // Each case names the command, runs it and gives the edit that should take the focus: changing
    // starts at the date, TA003, and adding starts at the type, TA001.
    struct TCase {
        const char* Command;
        std::function<bool()> Run;
        TWinControl* Focused;
    };
    for (const TCase& test :
         {TCase{"change", [&] { return screen.EditRecord(); }, screen.edTA003},
          TCase{"add", [&] { return screen.AddRecord(true); }, screen.edTA001}}) {
        SCOPED_TRACE(test.Command);
        // The query runs again in each pass, so each command starts from the browse page with its
        // grid focused.
        driver.OnForm<TQBEForm>([&](TQBEForm& dialog) {
            dialog.ExtPageControl1->SetActivePage(dialog.TabSheet2);
            dialog.Memo1->Lines()->SetText("GMPTA.TA002 = '" + number + "'");
            dialog.BBOK->Click();
        });
        ASSERT_TRUE(screen.QueryRecords());
        ASSERT_EQ(screen.pgHead->ActivePage(), screen.tbsBrowse);
        ASSERT_EQ(screen.ActiveControl(), screen.gdHead);
        ASSERT_TRUE(test.Run());
        EXPECT_EQ(screen.pgHead->ActivePageIndex(), 0);
        EXPECT_EQ(screen.ActiveControl(), test.Focused);
        screen.CancelRecord(false);
    }
    EXPECT_EQ(driver.Problems(), "");
}

TEST_P(InspectionScreen, ASavedPlanBecomesAQueryMenuItemThatRunsIt) {
    StartOnFreshSite();
    TfrmCLNI07& screen = Started("QC01");
    const std::string number = AddInspection(screen);
    screen.Show();
    // A fresh site has no saved plan, so the query button is a plain button.
    EXPECT_EQ(screen.mnCondition->Items()->Count(), 0);
    EXPECT_EQ(screen.btnQuery->Style(), tbsButton) << "no plans: a plain button";
    // The first handler saves the typed condition as a plan, where btnInsert opens the naming form
    // handled next, and then cancels the query itself.
    driver
        .OnForm<TQBEForm>([&](TQBEForm& dialog) {
            dialog.ExtPageControl1->SetActivePage(dialog.TabSheet2);
            dialog.Memo1->Lines()->SetText("GMPTA.TA002 = '" + number + "'");
            dialog.btnInsert->Click();
            dialog.BBCancel->Click();
        })
        .OnForm<TfrmDocuCondition>([](TfrmDocuCondition& form) {
            form.edConName->SetText("本次检验");
            form.btnOk->Click();
        });
    // QueryRecords' answer is not checked here, because the dialog was cancelled.
    screen.QueryRecords();
    // The menu is loaded again here so the new plan shows in it.
    screen.LoadConditionMenu();
    ASSERT_EQ(screen.mnCondition->Items()->Count(), 1);
    EXPECT_EQ(screen.btnQuery->Style(), tbsDropDown);
    TMenuItem* plan = screen.mnCondition->Items()->Items(0);
    EXPECT_EQ(plan->Caption(), "本次检验");
    // "1=2" empties the header first, so only the plan's click can bring the document back.
    screen.ApplyCondition(screen.Header(), "1=2", "");
    plan->Click();
    ASSERT_EQ(screen.Header()->RecordCount(), 1);
    EXPECT_EQ(Value(screen, "TA002"), number);
    EXPECT_EQ(driver.Problems(), "");
}

TEST_P(InspectionScreen, TheExportMenuWritesTheQueriedInspectionsToAFile) {
    TfrmCLNI07& screen = Started("QC01");
    screen.ApplyCondition(screen.Header(), "GMPTA.TA001 = 'QC11'", "");
    screen.UpdateButtons();
    ASSERT_TRUE(screen.miTable2Excel2->Enabled());
    // The export's question is answered No. Its text carries the written file's path, from the
    // first '/' to the end of that line.
    driver.AnswerDialog(mrNo);
    screen.miTable2Excel2->Click();
    ASSERT_EQ(driver.Dialogs().size(), 1u) << driver.Problems();
    const std::string asked = driver.Dialogs()[0].Text;
    const std::size_t at = asked.find('/');
    ASSERT_NE(at, std::string::npos) << asked;
    // If no newline follows, find answers npos and substr takes the rest of the text.
    const std::string path = asked.substr(at, asked.find('\n', at) - at);
    EXPECT_TRUE(std::filesystem::exists(path)) << path;
    EXPECT_GT(std::filesystem::file_size(path), 0u);

    // While a document is being added, both header exports are disabled.
    ASSERT_TRUE(screen.AddRecord(true));
    EXPECT_FALSE(screen.miTable2Excel->Enabled()) << "no export while a document is edited";
    EXPECT_FALSE(screen.miTable2Excel2->Enabled());
    screen.CancelRecord(false);
}

// The lines' exports are hidden on the inspection screen, so their keys do nothing there; on a
// screen that shows them, Ctrl+F3 (through the spreadsheet application) and Ctrl+F4 (the file
// writer) each write every line of the queried documents after its document's key.
TEST_P(InspectionScreen, TheLinesExportKeysWriteEveryLineWithItsDocumentsKey) {
    // Registers the spreadsheet application class, so the formatted export on Ctrl+F3 has an
    // application to drive.
    RegisterExcelApplicationClass();
    TfrmCLNI07& screen = Started("QC01");
    screen.Show();
    // Sorted by number and count. The line count is taken across every QC11 document, since the
    // exports must cover all of them.
    screen.ApplyCondition(screen.Header(), "GMPTA.TA001 = 'QC11'", "GMPTA.TA002, GMPTA.TA027");
    screen.UpdateButtons();
    const int lines = std::stoi(Text("SELECT COUNT(*) FROM GMPTZ JOIN GMPTA ON TA001 = TZ001 AND "
                                     "TA002 = TZ002 AND TA027 = TZ003 WHERE TA001 = 'QC11'"));
    ASSERT_GT(lines, 0);
    EXPECT_EQ(screen.miBodyToExcel->Caption(), "单身资料转Excel（含格式）");
    EXPECT_EQ(screen.miBodyToExcel2->Caption(), "单身资料转Excel（不含格式）");
    for (TMenuItem* item : {screen.miBodyToExcel, screen.miBodyToExcel2}) {
        EXPECT_FALSE(item->Visible());
        EXPECT_TRUE(item->Enabled());
    }
    // Ctrl+F4 while its item is hidden shows no dialog.
    Application->PressKey(VK_F4, TShiftState{ssCtrl});
    EXPECT_TRUE(driver.Dialogs().empty()) << "a hidden item takes no key";

    struct TCase {
        TMenuItem* Item;
        Word Key;
    };
    for (const TCase& c :
         {TCase{screen.miBodyToExcel, VK_F3}, TCase{screen.miBodyToExcel2, VK_F4}}) {
        SCOPED_TRACE(c.Item->Name());
        // Making the item visible is the only change between the hidden check above and this key
        // press.
        c.Item->SetVisible(true);
        const std::size_t asked = driver.Dialogs().size();
        // Each export's question is answered No, as in the header export.
        driver.AnswerDialog(mrNo);
        Application->PressKey(c.Key, TShiftState{ssCtrl});
        ASSERT_EQ(driver.Dialogs().size(), asked + 1) << driver.Problems();
        const std::string text = driver.Dialogs().back().Text;
        const std::size_t at = text.find('/');
        ASSERT_NE(at, std::string::npos) << text;
        const std::string path = text.substr(at, text.find('\n', at) - at);
        // The first sheet has one title row plus one row per line. Its first column carries the
        // document type, headed with the TA001 field's display label.
        TWorkbookSheet sheet = ReadWorkbook(path).at(0);
        EXPECT_EQ(sheet.Rows, lines + 1);
        EXPECT_EQ(sheet.Text(1, 1), screen.Header()->FieldByName("TA001")->DisplayLabel());
        for (int row = 2; row <= lines + 1; ++row)
            EXPECT_EQ(sheet.Text(row, 1), "QC11") << row;
    }

    ASSERT_TRUE(screen.AddRecord(true));
    EXPECT_FALSE(screen.miBodyToExcel->Enabled()) << "no export while a document is edited";
    EXPECT_FALSE(screen.miBodyToExcel2->Enabled());
    screen.CancelRecord(false);
}

TEST_P(InspectionScreen, TheNoticeGoesToTheHostsMainWindowWithTheDocumentsLink) {
    TfrmCLNI07& screen = Started("QC01");
    screen.ApplyCondition(screen.Header(), "GMPTA.TA001 = 'QC11'", "");
    screen.UpdateButtons();
    ASSERT_TRUE(screen.KTPager->Enabled());

    // Without the host's main window the user is told.
    driver.AnswerDialog(mrOk);
    screen.KTPager->Click();
    ASSERT_EQ(driver.Dialogs().size(), 1u);
    EXPECT_EQ(driver.Dialogs()[0].Text.find("目标窗口没找到"), 0u) << driver.Dialogs()[0].Text;

    std::string received;
    // A window of the host's main window class that stores the text of any WM_COPYDATA it
    // receives. The last byte of the data is left out as the sender's terminating zero.
    HWND host = AllocateHWnd(
        [&received](TMessage& message) {
            if (message.Msg != WM_COPYDATA)
                return;
            auto* data = reinterpret_cast<const COPYDATASTRUCT*>(message.LParam);
            received.assign(static_cast<const char*>(data->lpData), data->cbData - 1);
        },
        HostMainWindowClass);
    // The second click finds the window and sends to it; the window is freed right after that
    // click.
    screen.KTPager->Click();
    DeallocateHWnd(host);
    // The message starts with "VDLK:" and holds a link naming DEMO and CLNI07. The current
    // document's number must appear in it.
    EXPECT_EQ(received.rfind("VDLK:", 0), 0u) << received;
    EXPECT_NE(received.find("<A href=\"vdlk://Velmora/DEMO/CLNI07/query/"), std::string::npos)
        << received;
    EXPECT_NE(received.find(Value(screen, "TA002")), std::string::npos) << received;
    // No new message once the window exists.
    EXPECT_EQ(driver.Dialogs().size(), 1u);
}

TEST_P(InspectionScreen, UnderCodePage437TheScreenSpeaksEnglish) {
    // The client settings for code page 437 and the matching UI code page passed to Started
    // together switch the screen's texts to English.
    UseClientSettings(ClientCodePage(folder, "437"));
    TfrmCLNI07& screen = Started("QC01", 0, Variant(), "437");
    EXPECT_EQ(screen.edTA001->LabelCaption(), "Doc. type");
    EXPECT_EQ(screen.edTA032->LabelCaption(), "Judgement note");
    EXPECT_EQ(screen.btnOK->Hint(), "Save");
    EXPECT_EQ(screen.miTable2Excel2->Caption(), "Data to Excel (without formats)");
    EXPECT_EQ(screen.miBodyToExcel2->Caption(), "Lines to Excel (without formats)");
    EXPECT_EQ(screen.tbsBrowse->Caption(), "Browse");
}

TEST_P(InspectionScreen, CtrlTabWalksTheInputPagesButNeverToTheBrowsePageWhileEditing) {
    TfrmCLNI07& screen = Started("QC01");
    screen.Show();
    ASSERT_TRUE(screen.AddRecord(true));
    EXPECT_EQ(screen.pgHead->ActivePage(), screen.tbsHead1);
    Application->PressKey(VK_TAB, TShiftState{ssCtrl});
    EXPECT_EQ(screen.pgHead->ActivePage(), screen.tbsHead1)
        << "the only input page: the browse page is skipped";
    screen.CancelRecord(false);
    // After the cancel, the screen is browsing. Ctrl+Tab reaches the browse page and
    // Ctrl+Shift+Tab goes back to the input page.
    Application->PressKey(VK_TAB, TShiftState{ssCtrl});
    EXPECT_EQ(screen.pgHead->ActivePage(), screen.tbsBrowse) << "browsing it is reached";
    Application->PressKey(VK_TAB, TShiftState{ssCtrl, ssShift});
    EXPECT_EQ(screen.pgHead->ActivePage(), screen.tbsHead1);
}

// ---- colour rules and the options ----------------------------------------------------------

/// Colour management on for the user in this program, as the options dialog stores it.
void ColoursOn(TSqlConnection& site, const std::string& user) {
    // Stored under the user's and program's keys as "InputSettings003/IsColorManage". A screen
    // reads it when it starts, so the tests call this before Started.
    WriteUserSetting(site, "DEMO", user, "CLNI07", "InputSettings003/IsColorManage", "True");
}

/// The colours the browse grid gives a cell of the header's current record, through the
/// grid's own handler, starting from a white cell with a grey font.
struct PaintedCell {
    TColor background;
    TColor font;
};
// Calls the grid's handler directly, without painting. With colours managed, a cell meeting no
// rule comes back with a black font; with them off, the grey start survives. The grey therefore
// shows that the handler left the cell alone.
PaintedCell PaintCurrent(TfrmCLNI07& screen, const std::string& field) {
    TBrush brush;
    brush.SetColor(clWhite);
    TFont font;
    font.SetColor(clGray);
    screen.gdHead->OnCalcCellColors(screen.gdHead, screen.Header()->FieldByName(field),
                                    TGridDrawState(), false, &font, &brush);
    return {brush.Color(), font.Color()};
}

int CountOf(TSqlConnection& site, const std::string& condition) {
    // Counts on the site's own connection, not through the screen, so the count does not depend on
    // the screen's query.
    return StrToInt(
        VarToStr(site.Query("SELECT COUNT(*) FROM GMPTA WHERE " + condition).Rows[0][0]));
}

TEST_P(InspectionScreen, FailedInspectionsShowInTheirRulesColourWithItsHint) {
    // Colours are switched on before the screen starts.
    ColoursOn(Site().Connection(), "QC01");
    TfrmCLNI07& screen = Started("QC01");
    screen.Show();
    ASSERT_TRUE(screen.ColorManage);
    ASSERT_NE(screen.ColorComponents, nullptr);
    EXPECT_TRUE(screen.btnColorQuery->Visible());
    // The site's colour definition gives two conditions, in this order.
    ASSERT_EQ(screen.pmColorCondition->Items()->Count(), 2);
    EXPECT_EQ(screen.pmColorCondition->Items()->Items(0)->Caption(), "判定不合格");
    EXPECT_EQ(screen.pmColorCondition->Items()->Items(1)->Caption(), "未审核");

    screen.ApplyCondition(screen.Header(), "GMPTA.TA022 = '3'", "");
    ASSERT_GT(screen.Header()->RecordCount(), 0) << "the demo site has failed inspections";
    // Every failed record must come out in the rule's background with a red font.
    for (screen.Header()->First(); !screen.Header()->Eof(); screen.Header()->Next()) {
        PaintedCell cell = PaintCurrent(screen, "TA002");
        EXPECT_EQ(cell.background, 13421823) << Value(screen, "TA002");
        EXPECT_EQ(cell.font, clRed) << Value(screen, "TA002");
    }
    // A mouse move over the grid sets its hint to the caption of the rule that the row meets.
    screen.gdHeadMouseMove(screen.gdHead, TShiftState(), 5, 30);
    EXPECT_EQ(screen.gdHead->Hint(), "判定不合格");

    // A passed and approved inspection meets neither rule.
    screen.ApplyCondition(screen.Header(), "GMPTA.TA022 <> '3' AND GMPTA.TA012 <> 'N'", "");
    ASSERT_GT(screen.Header()->RecordCount(), 0);
    PaintedCell plain = PaintCurrent(screen, "TA002");
    EXPECT_EQ(plain.background, clWhite);
    EXPECT_EQ(plain.font, clBlack);
    EXPECT_EQ(driver.Problems(), "");
}

// The demo site scripts/demo-site lays out shows the colours to QC01, the user scripts/start
// logs in: its setting row, put into this site, colours a failed inspection.
TEST_P(InspectionScreen, TheDemoSitesQC01SeesFailedInspectionsColoured) {
    namespace fs = std::filesystem;
    StartOnFreshSite();
    // The build folder is three levels above the demo database tool's path, and the script gets it
    // through CLN_BUILD_DIR.
    const fs::path build =
        fs::path(CLN_DEMO_DATABASE_TOOL).parent_path().parent_path().parent_path();
    TempFolder demo;
    const std::string command = "CLN_BUILD_DIR='" + build.string() + "' '" +
                                TestSourceDir().string() + "/scripts/demo-site' '" + demo.Path() +
                                "site' > /dev/null";
    // The script lays out a whole site under the temp folder. Only its USRDEF row holding QC01's
    // colour setting is read from it.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    TSqlResult rows = TSqliteConnection(demo.Path() + "site/server/DEMO.db")
                          .Query("SELECT UD001, UD003, UD004, UD005 FROM USRDEF WHERE UD002 = "
                                 "'QC01' AND UD004 = 'InputSettings003'");
    ASSERT_EQ(rows.Rows.size(), 1u) << "the demo site keeps QC01's colour setting";
    // QC01's rows on this site are replaced by that one row, so the colours come from it alone.
    Site().Connection().Execute("DELETE FROM USRDEF WHERE UD002 = 'QC01'");
    Site().Connection().Execute(
        "INSERT INTO USRDEF (UD001, UD002, UD003, UD004, UD005) VALUES (?, 'QC01', ?, ?, ?)",
        {rows.Rows[0][0], rows.Rows[0][1], rows.Rows[0][2], rows.Rows[0][3]});

    TfrmCLNI07& screen = Started("QC01");
    screen.Show();
    EXPECT_TRUE(screen.ColorManage);
    screen.ApplyCondition(screen.Header(), "GMPTA.TA022 = '3'", "");
    ASSERT_GT(screen.Header()->RecordCount(), 0);
    // TA022 is painted like any other field of a failed row.
    PaintedCell cell = PaintCurrent(screen, "TA022");
    EXPECT_EQ(cell.background, 13421823);
    EXPECT_EQ(cell.font, clRed);
    EXPECT_EQ(driver.Problems(), "");
}

TEST_P(InspectionScreen, TheColourHintFollowsTheRowUnderTheMouseAndGivesWayToTheLinkHint) {
    StartOnFreshSite();
    ColoursOn(Site().Connection(), "QC01");
    TfrmCLNI07& screen = Started("QC01");
    screen.Show();
    TFDBGrid* grid = screen.gdHead;
    // Room for every row of the query.
    grid->SetAlign(alNone);
    grid->SetBounds(0, 0, 2000, 600);
    const std::string failed =
        Text("SELECT MIN(TA002) FROM GMPTA WHERE TA001 = 'QC11' AND TA022 = '3'");
    const std::string plain = Text("SELECT MIN(TA002) FROM GMPTA WHERE TA001 = 'QC11' AND "
                                   "TA022 <> '3' AND TA012 <> 'N'");
    ASSERT_NE(failed, "<none>");
    ASSERT_NE(plain, "<none>");
    // The plain inspections first: the current record meets no rule, the rows after it do.
    const std::string plainRows = "GMPTA.TA001 = 'QC11' AND GMPTA.TA002 = '" + plain +
                                  "' AND GMPTA.TA022 <> '3' AND GMPTA.TA012 <> 'N'";
    const std::string failedRows =
        "GMPTA.TA001 = 'QC11' AND GMPTA.TA002 = '" + failed + "' AND GMPTA.TA022 = '3'";
    // Sorted by TA022, the plain rows come first as long as their judgements sort below "3". The
    // ASSERT on the current number checks this.
    screen.ApplyCondition(screen.Header(), "(" + plainRows + ") OR (" + failedRows + ")",
                          "GMPTA.TA022");
    const int plainCount = StrToInt(Text("SELECT COUNT(*) FROM GMPTA WHERE " + plainRows));
    const int failedCount = StrToInt(Text("SELECT COUNT(*) FROM GMPTA WHERE " + failedRows));
    ASSERT_EQ(screen.Header()->RecordCount(), plainCount + failedCount);
    ASSERT_EQ(Value(screen, "TA002"), plain);
    // Row 0 is the title row, so the data rows run from 1 to plainCount + failedCount, and all of
    // them must be shown.
    ASSERT_GE(grid->RowCount(), 1 + plainCount + failedCount)
        << grid->ClientHeight() << " " << grid->VisibleRowCount();
    auto pointOf = [&](const std::string& fieldName, int row) {
        const TRect cell =
            grid->CellRect(grid->ColumnOf(screen.Header()->FieldByName(fieldName)), row);
        // The middle of the cell, so the point cannot fall on a grid line.
        return TPoint{(cell.Left + cell.Right) / 2, (cell.Top + cell.Bottom) / 2};
    };
    auto hintOver = [&](const std::string& fieldName, int row) {
        const TPoint at = pointOf(fieldName, row);
        int col = -1, shownRow = -1;
        // Checks that the point really lands on the row asked for before the hint is read.
        EXPECT_TRUE(grid->MouseToCell(at.X, at.Y, col, shownRow) && shownRow == row) << row;
        screen.gdHeadMouseMove(grid, TShiftState(), at.X, at.Y);
        return grid->Hint();
    };
    // The plain rows fill rows 1 to plainCount, so the first failed row comes just after them.
    const int firstFailedRow = 1 + plainCount;
    EXPECT_EQ(hintOver("TA002", firstFailedRow), "判定不合格") << "a failed row under the mouse";
    EXPECT_TRUE(grid->ShowHint());
    EXPECT_EQ(Value(screen, "TA002"), plain) << "the mouse moves no record";
    // The row of the current record meets no rule. Its empty hint also turns ShowHint off.
    EXPECT_EQ(hintOver("TA002", 1), "") << "the current row meets no rule";
    EXPECT_FALSE(grid->ShowHint());
    EXPECT_EQ(hintOver("TA002", firstFailedRow + failedCount - 1), "判定不合格");

    // Ctrl over a coloured row is no link: no hand cursor.
    hintOver("TA002", firstFailedRow);
    // The key is passed by reference, since a key handler may change it.
    Word key = VK_CONTROL;
    // Ctrl is pressed while the mouse is over TA002 of a failed row, a field without a link.
    screen.gdHeadKeyDown(grid, key, TShiftState{ssCtrl});
    EXPECT_EQ(grid->Cursor(), crDefault);
    // Over a link cell of a coloured row the link hint wins.
    ASSERT_NE(std::find(screen.LinkFields.begin(), screen.LinkFields.end(), "TA004"),
              screen.LinkFields.end());
    EXPECT_EQ(hintOver("TA004", firstFailedRow), "按住CTRL并单击鼠标以跟踪链接");
    screen.gdHeadKeyDown(grid, key, TShiftState{ssCtrl});
    EXPECT_EQ(grid->Cursor(), crHandPoint);
    EXPECT_EQ(driver.Problems(), "");
}

TEST_P(InspectionScreen, TheColourFilterNarrowsTheLastQueryWithoutReplacingIt) {
    ColoursOn(Site().Connection(), "QC01");
    TfrmCLNI07& screen = Started("QC01");
    screen.Show();
    const std::string query = "GMPTA.TA001 = 'QC11'";
    screen.ApplyCondition(screen.Header(), query, "");
    ASSERT_GT(screen.Header()->RecordCount(), 0);

    // The menu's first item filters to its condition, the failed inspections.
    screen.pmColorCondition->Items()->Items(0)->Click();
    EXPECT_EQ(screen.Header()->RecordCount(),
              CountOf(Site().Connection(), "TA001 = 'QC11' AND TA022 = '3'"));
    EXPECT_EQ(screen.LastCondition, query) << "the filter never becomes the query";
    EXPECT_EQ(screen.pgHead->ActivePage(), screen.tbsBrowse);

    // The dialog: the second condition ticked alone.
    driver.OnForm<TColorQBEForm>([](TColorQBEForm& dialog) {
        ASSERT_NE(dialog.ConditionBox(1), nullptr);
        EXPECT_TRUE(dialog.ConditionBox(0)->Checked()) << "the menu's choice shows";
        EXPECT_EQ(dialog.ConditionBox(1)->Caption(), "未审核");
        dialog.ConditionBox(0)->SetChecked(false);
        dialog.ConditionBox(1)->SetChecked(true);
        dialog.BBOK->Click();
    });
    screen.btnColorQuery->Click();
    const int unapproved = CountOf(Site().Connection(), "TA001 = 'QC11' AND TA012 = 'N'");
    EXPECT_EQ(screen.Header()->RecordCount(), unapproved);
    EXPECT_EQ(screen.LastCondition, query);
    // RefreshQuery runs LastCondition again without the colour filter, so more than the unapproved
    // documents come back.
    screen.RefreshQuery();
    EXPECT_GT(screen.Header()->RecordCount(), unapproved) << "a refresh runs the query again";
    EXPECT_EQ(driver.Problems(), "");
}

TEST_P(InspectionScreen, SwitchingColoursOffInTheOptionsRemovesThemFromTheOpenScreen) {
    StartOnFreshSite();
    ColoursOn(Site().Connection(), "QC01");
    TfrmCLNI07& screen = Started("QC01");
    screen.Show();
    screen.ApplyCondition(screen.Header(), "GMPTA.TA022 = '3'", "");
    ASSERT_GT(screen.Header()->RecordCount(), 0);
    // Checks the colour is present before the options turn it off.
    ASSERT_EQ(PaintCurrent(screen, "TA002").background, 13421823);

    // The dialog reads the stored settings: colours on, and keep-on-add on by default.
    driver.OnForm<TfrmOptions>([](TfrmOptions& dialog) {
        EXPECT_EQ(dialog.Caption(), "选项");
        EXPECT_TRUE(dialog.chkColorManage->Checked()) << "the stored setting shows";
        EXPECT_TRUE(dialog.chkKeepOnAdd->Checked());
        dialog.chkColorManage->SetChecked(false);
        dialog.btnOK->Click();
    });
    screen.miOptions->Click();
    EXPECT_FALSE(screen.ColorManage);
    EXPECT_FALSE(screen.btnColorQuery->Visible());
    PaintedCell cell = PaintCurrent(screen, "TA002");
    EXPECT_EQ(cell.background, clWhite) << "no colour on the open screen";
    EXPECT_EQ(cell.font, clGray);
    // Only the changed group is written, as its own XML.
    EXPECT_EQ(Text("SELECT UD005 FROM USRDEF WHERE UD002 = 'QC01' AND UD003 = 'CLNI07' AND "
                   "UD004 = 'InputSettings003'"),
              "<InputSettings003><IsColorManage>False</IsColorManage></InputSettings003>");
    EXPECT_EQ(Text("SELECT COUNT(*) FROM USRDEF WHERE UD002 = 'QC01' AND UD004 <> "
                   "'InputSettings003'"),
              "0")
        << "settings left as they were are not written";

    // The next start reads it: no colours at all.
    TfrmCLNI07& next = Started("QC01");
    next.Show();
    EXPECT_FALSE(next.ColorManage);
    EXPECT_EQ(next.ColorComponents, nullptr);
    EXPECT_FALSE(next.btnColorQuery->Visible());
    EXPECT_EQ(driver.Problems(), "");
}

TEST_P(InspectionScreen, TheOptionsApplyKeepOnAddPageOneAndNumberDisplayAtOnce) {
    StartOnFreshSite();
    TfrmCLNI07& screen = Started("QC01");
    screen.Show();
    ASSERT_TRUE(screen.KeepOnAdd);
    // Two boxes are unticked: keep-on-add and the thousands separator of money fields.
    driver.OnForm<TfrmOptions>([](TfrmOptions& dialog) {
        EXPECT_FALSE(dialog.chkColorManage->Checked());
        dialog.chkKeepOnAdd->SetChecked(false);
        dialog.chkMoneyThousand->SetChecked(false);
        dialog.btnOK->Click();
    });
    screen.miOptions->Click();
    EXPECT_FALSE(screen.KeepOnAdd);
    // After OK, FocusPageOne is on, and quantity fields keep their separator while money fields
    // lose theirs.
    EXPECT_TRUE(screen.FocusPageOne);
    EXPECT_FALSE(screen.Module()->MoneyFieldThousand);
    EXPECT_TRUE(screen.Module()->QuantityFieldThousand);
    // Keep-on-add is stored under AllProgramsCode, not under this program's code.
    EXPECT_EQ(Text("SELECT UD003 FROM USRDEF WHERE UD002 = 'QC01' AND UD004 = "
                   "'InputSettings002'"),
              AllProgramsCode);
    EXPECT_EQ(Text("SELECT UD005 FROM USRDEF WHERE UD002 = 'QC01' AND UD004 = "
                   "'NumberFieldsSetting'"),
              NumberFieldsSettingText(true, true, true, false))
        << "one number box changed writes all four";

    // A cancelled dialog changes nothing.
    driver.OnForm<TfrmOptions>([](TfrmOptions& dialog) {
        // The ticks are read back from the server. Ticking keep-on-add and then cancelling leaves
        // the screen's value unchanged.
        EXPECT_FALSE(dialog.chkKeepOnAdd->Checked()) << "read back from the server";
        EXPECT_FALSE(dialog.chkMoneyThousand->Checked());
        dialog.chkKeepOnAdd->SetChecked(true);
        dialog.btnCancel->Click();
    });
    screen.miOptions->Click();
    EXPECT_FALSE(screen.KeepOnAdd);
    EXPECT_EQ(driver.Problems(), "");
}

TEST_P(InspectionScreen, AnUnreadableColourDefinitionIsLoggedOnceAndColoursNothing) {
    StartOnFreshSite();
    // A colour definition that is cut off inside its XML.
    Site().Connection().Execute("UPDATE ADMNH SET NH003 = ? WHERE NH001 = ?",
                                {Variant("<colormanager><head><component"), Variant("CLNI07")});
    ColoursOn(Site().Connection(), "QC01");
    // The screen starts twice, so the log can be checked for a repeated report.
    for (int start = 0; start < 2; ++start) {
        TfrmCLNI07& screen = Started("QC01");
        screen.Show();
        EXPECT_EQ(screen.ColorComponents, nullptr);
        EXPECT_FALSE(screen.btnColorQuery->Visible());
        screen.ApplyCondition(screen.Header(), "GMPTA.TA022 = '3'", "");
        ASSERT_GT(screen.Header()->RecordCount(), 0) << "the screen works on";
        EXPECT_EQ(PaintCurrent(screen, "TA002").background, clWhite);
    }
    int lines = 0;
    namespace fs = std::filesystem;
    // Only log files whose name holds "ColorRules" are read. Every line in them must carry
    // ColorXmlError, and the lines are counted.
    for (const auto& entry : fs::directory_iterator(folder.Path() + "client/Log")) {
        if (entry.path().filename().string().find("ColorRules") == std::string::npos)
            continue;
        std::ifstream in(entry.path());
        for (std::string line; std::getline(in, line);) {
            EXPECT_NE(line.find(ColorXmlError), std::string::npos) << line;
            ++lines;
        }
    }
    EXPECT_EQ(lines, 1) << "reported once, not at every start";
    EXPECT_EQ(driver.Problems(), "");
}

TEST_P(InspectionScreen, TheQuickSearchMovesTheBrowseGridToTheNextMatchingInspection) {
    TfrmCLNI07& screen = Started("QC01");
    screen.Show();
    screen.ApplyCondition(screen.Header(), "GMPTA.TA001 = 'QC11'", "GMPTA.TA002");
    ASSERT_GT(screen.Header()->RecordCount(), 3);
    // The number of the fourth record, so the search has to move past the first three.
    screen.Header()->MoveBy(3);
    const std::string wanted = Value(screen, "TA002");
    screen.Header()->First();
    // The browse page is active and its grid focused with TA002 selected, so the dialog offers
    // that field first.
    screen.pgHead->SetActivePage(screen.tbsBrowse);
    screen.FocusControl(screen.gdHead);
    screen.gdHead->SetSelectedField(screen.Header()->FieldByName("TA002"));
    // One search window runs three searches. The not-found search and the empty text each give a
    // message, answered by the two queued answers.
    driver
        .OnForm<TfrmSearchDlg>([&](TfrmSearchDlg& dialog) {
            EXPECT_EQ(dialog.Caption(), "快速定位");
            EXPECT_EQ(dialog.btnNext->Caption(), "下一个(&N)");
            EXPECT_EQ(dialog.GetSelectedFieldName(), "TA002") << "the grid's field first";
            dialog.cbbText->SetText(wanted);
            dialog.btnNext->Click();
            EXPECT_EQ(Value(screen, "TA002"), wanted);
            dialog.cbbText->SetText("NO SUCH NUMBER");
            dialog.btnNext->Click();
            EXPECT_EQ(Value(screen, "TA002"), wanted) << "not found: the record stays";
            dialog.cbbText->SetText("");
            dialog.btnNext->Click();
            dialog.btnClose->Click();
        })
        .AnswerDialog(mrOk)
        .AnswerDialog(mrOk);
    screen.mnSearch->Click();
    EXPECT_EQ(Messages(), (std::vector<std::string>{"E000032", "E000032"}))
        << "not found, then the empty text";
    // The search changes FetchOnScroll and must set it back when it ends.
    EXPECT_TRUE(screen.Module()->FetchOnScroll) << "restored after the search";
    EXPECT_EQ(driver.Problems(), "");
}

TEST_P(InspectionScreen, ASingleControlTakesTheCurrentRecordsColourUntilItIsChanged) {
    StartOnFreshSite();
    // One rule on edTA032 for a record whose TA022 is "3": colorx 255, bkcolor 65535 and bold. The
    // checks below read these as clRed and clYellow.
    Site().Connection().Execute(
        "UPDATE ADMNH SET NH003 = ? WHERE NH001 = ?",
        {Variant("<colormanager><head><component name=\"edTA032\" enable=\"Y\">"
                 "<condition value=\"GMPTA.TA022 = '3'\" colorx=\"255\" bkcolor=\"65535\" "
                 "bold=\"Y\"/></component></head></colormanager>"),
         Variant("CLNI07")});
    ColoursOn(Site().Connection(), "QC01");
    TfrmCLNI07& screen = Started("QC01");
    screen.Show();
    // The edit's own colour, taken before any record is shown, for comparison later.
    const TColor own = screen.edTA032->Color();
    // Sorted with "3" first and "2" last, so First gives a record meeting the rule and Last one
    // that does not.
    screen.ApplyCondition(screen.Header(), "GMPTA.TA022 IN ('2', '3')", "GMPTA.TA022 DESC");
    ASSERT_GT(screen.Header()->RecordCount(), 1);
    screen.Header()->First();
    ASSERT_EQ(Value(screen, "TA022"), "3");
    EXPECT_EQ(screen.edTA032->Color(), clYellow);
    EXPECT_EQ(screen.edTA032->Font()->Color(), clRed);

    screen.Header()->Last();
    ASSERT_EQ(Value(screen, "TA022"), "2");
    EXPECT_EQ(screen.edTA032->Color(), own) << "a record meeting no rule: the own colour";

    // The user's own inspection, failed by a change: marked once saved, not while changed.
    const std::string number = AddInspection(screen);
    screen.ApplyCondition(screen.Header(),
                          "GMPTA.TA001 = 'QC11' AND GMPTA.TA002 = '" + number + "'", "");
    EXPECT_EQ(screen.edTA032->Color(), own);
    ASSERT_TRUE(screen.EditRecord());
    // One over the limit fails the count, and leaving the count sets the judgement the rule tests.
    Enter(screen, "TA018", FloatToStr(screen.Header()->FieldByName("TA028")->AsFloat() + 1));
    screen.edTA018Exit(screen.edTA018);
    ASSERT_TRUE(screen.SaveRecord());
    EXPECT_EQ(screen.edTA032->Color(), clYellow) << "the saved judgement \"3\" is marked";
    ASSERT_TRUE(screen.EditRecord());
    EXPECT_EQ(screen.edTA032->Color(), own) << "a document being changed is not marked";
    screen.CancelRecord(false);
    EXPECT_EQ(driver.Problems(), "");
}

TEST_P(InspectionScreen, AFileIsAttachedToAnInspectionListedOpenedAndGoesWithItsDeletion) {
    StartOnFreshSite();
    // The attachment class is registered for this company, user and database.
    RegisterAttachmentClass({"DEMO", "QC01", Site().DBName(), ""});
    TfrmCLNI07& screen = Started("QC01");
    const std::string number = AddInspection(screen);
    // A key holding a quote: the attachment rows are still found and removed by it.
    const std::string quoted = "O'" + number.substr(0, 8);
    Site().Connection().Execute("UPDATE GMPTA SET TA002 = ? WHERE TA001 = 'QC11' AND TA002 = ?",
                                {quoted, number});
    // A row of another document, which must survive the deletion.
    Site().Connection().Execute(
        "INSERT INTO ATTACH (Parent, CompanyID, KeyValues, SeqNo, FileName) VALUES ('CLNI07', "
        "'DEMO', 'QC11||OTHER||0001', 1, 'other.txt')");
    // The quote is doubled inside the condition.
    screen.ApplyCondition(screen.Header(),
                          "GMPTA.TA001 = 'QC11' AND GMPTA.TA002 = 'O''" + number.substr(0, 8) + "'",
                          "");
    ASSERT_EQ(screen.Header()->RecordCount(), 1);
    screen.UpdateButtons();
    ASSERT_TRUE(screen.btnAttach->Enabled());
    // Image 16 means no attachment yet; 17, checked below, means there is one.
    EXPECT_EQ(screen.btnAttach->ImageIndex(), 16) << "no attachment yet";

    const std::string file = folder.Write("incoming/尘埃粒子计数.csv", "0.5um,3500");
    // A file whose name holds backslashes and ".." parts.
    const std::string hostile = folder.Write("incoming/..\\..\\escape.csv", "x");
    driver.OnForm<TfrmAttachments>([&](TfrmAttachments& form) {
        // ChooseFile answers the next file dialog. The second add is refused with a message, which
        // is answered OK.
        driver.ChooseFile(file);
        form.btnAdd->Click();
        driver.ChooseFile(hostile).AnswerDialog(mrOk);
        form.btnAdd->Click();
        ASSERT_EQ(form.Attachments().size(), 1u) << "the path-like name is refused";
        EXPECT_EQ(form.Attachments()[0].UserID, "QC01");
        // Open hands the stored file to the shell, and that file's content must be the CSV's.
        form.btnOpen->Click();
        form.btnClose->Click();
    });
    screen.btnAttach->Click();
    ASSERT_EQ(driver.Dialogs().size(), 1u);
    EXPECT_NE(driver.Dialogs()[0].Text.find("路径字符"), std::string::npos);
    ASSERT_EQ(driver.ShellCalls().size(), 1u);
    EXPECT_EQ(ReadFileText(driver.ShellCalls()[0].File), "0.5um,3500");
    // KeyValues joins type, number and count with "||".
    EXPECT_EQ(Text("SELECT KeyValues FROM ATTACH WHERE FileName = '尘埃粒子计数.csv'"),
              "QC11||" + quoted + "||0001");
    EXPECT_TRUE(screen.HasAttachment());
    EXPECT_EQ(screen.btnAttach->ImageIndex(), 17);

    // Deleting the inspection deletes its attachment rows, and only those.
    driver.AnswerDialog(mrOk);
    ASSERT_TRUE(screen.DeleteRecord(true));
    // The condition doubles the quote to match the stored key.
    EXPECT_EQ(Text("SELECT COUNT(*) FROM ATTACH WHERE KeyValues = 'QC11||" +
                   StringReplace(quoted, "'", "''", rfReplaceAll) + "||0001'"),
              "0");
    EXPECT_EQ(Text("SELECT COUNT(*) FROM ATTACH WHERE KeyValues = 'QC11||OTHER||0001'"), "1");
    // AttachmentKeys lists the keys the screen knows attachments for: the deleted key is gone and
    // the other key is kept.
    const std::vector<std::string>& keys = screen.AttachmentKeys;
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "QC11||" + quoted + "||0001"), 0);
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "QC11||OTHER||0001"), 1);
    // The class is unregistered before the test ends.
    UnregisterOleClass(AttachmentClassName);
    EXPECT_EQ(driver.Problems(), "");
}

TEST_P(InspectionScreen, UserDefinedFieldsAreLabelledAndFollowTheCleanroomByTheirRules) {
    StartOnFreshSite();
    TSqlConnection& db = Site().Connection();
    // Group G1, which the rules below belong to.
    db.Execute("INSERT INTO ADMTK (TK001, TK002, TK003) VALUES ('G1', 'g', 'Y')");
    // Looks up the room's name by its code, with :1 taking the rule's first related value.
    const char* roomName = "SELECT ME002 FROM GMPME WHERE ME001 = :1";
    struct TRule {
        const char* Target;
        const char* Related;
        const char* Formula;
    } rules[] = {
        {"UDF01", "GMPTA.TA004", roomName},
        // A name into a number field fails, twice: one message for the pass.
        {"UDF51", "GMPTA.TA004", roomName},
        {"UDF52", "GMPTA.TA004", roomName},
        // Follows nothing: computed when a new inspection starts.
        {"UDF02", "", "SELECT COUNT(*) FROM GMPME"},
        // Follows a field of another table: never hooked.
        {"UDF03", "GMPTZ.TZ004", roomName},
    };
    // TL002 takes the rule's number in four digits ("0001", "0002", …) and TL011 its order; both
    // follow the table's order.
    int order = 0;
    for (const TRule& rule : rules) {
        ++order;
        db.Execute("INSERT INTO ADMTL (TL001, TL002, TL003, TL005, TL006, TL010, TL011, TL012, "
                   "TL013) VALUES ('G1', ?, 'CLNI07', 'Z01', ?, 'Y', ?, ?, ?)",
                   {Format("%.4d", order), rule.Target, order, rule.Related, rule.Formula});
    }
    TfrmCLNI07& screen = Started("QC01");
    // UDF01 has a label on the server; the others are numbered in order of their edits.
    auto edit = [&](const char* name) {
        // Edits are named "ed" plus the field name, and dynamic_cast answers null for a component
        // of another type.
        return dynamic_cast<TKtDBEdit*>(screen.FindComponent(std::string("ed") + name));
    };
    EXPECT_EQ(screen.Header()->FieldByName("UDF01")->DisplayLabel(), "所在建筑");
    ASSERT_NE(edit("UDF01"), nullptr);
    EXPECT_EQ(edit("UDF01")->LabelCaption(), "所在建筑");
    EXPECT_EQ(edit("UDF02")->LabelCaption(), "自定义项2");
    EXPECT_EQ(edit("UDF51")->LabelCaption(), "自定义项13");
    // The user-defined page's tab stays hidden.
    EXPECT_FALSE(screen.tbsUDF->TabVisible());

    ASSERT_TRUE(screen.AddRecord(true));
    // UDF02 follows nothing, so it is filled as soon as the record is added.
    EXPECT_EQ(Value(screen, "UDF02"), Text("SELECT COUNT(*) FROM GMPME"));
    Enter(screen, "TA001", "QC11");
    const std::string number = Value(screen, "TA002");
    const std::string room = Cleanroom();
    // One answer for the single message of the TA004 pass, in which both number-field rules fail.
    driver.AnswerDialog(mrOk);
    Enter(screen, "TA004", room);
    const std::string name = Text("SELECT ME002 FROM GMPME WHERE ME001 = '" + room + "'");
    ASSERT_FALSE(name.empty());
    EXPECT_EQ(Value(screen, "UDF01"), name);
    EXPECT_EQ(Messages(), std::vector<std::string>{"E000032"});
    EXPECT_EQ(Value(screen, "UDF03"), "") << "a rule on another table's field is not hooked";

    // The value follows every change of the cleanroom, and is saved with the inspection.
    const std::string other = Text("SELECT ME001 FROM GMPME JOIN GMPMD ON MD001 = ME003 WHERE "
                                   "MD002 IS NOT NULL AND ME001 <> '" +
                                   room + "' ORDER BY ME001");
    ASSERT_NE(other, "<none>");
    // The next cleanroom change fails the number rules again and gives its own message.
    driver.AnswerDialog(mrOk);
    Enter(screen, "TA004", other);
    EXPECT_EQ(Value(screen, "UDF01"),
              Text("SELECT ME002 FROM GMPME WHERE ME001 = '" + other + "'"));
    // The counts are filled in and judged, so the document can be saved.
    for (const char* count : {"TA018", "TA019", "TA020", "TA021"})
        Enter(screen, count, "0");
    screen.edTA018Exit(screen.edTA018);
    ASSERT_TRUE(screen.SaveRecord());
    EXPECT_EQ(Stored("UDF01", "QC11", number, "0001"),
              Text("SELECT ME002 FROM GMPME WHERE ME001 = '" + other + "'"));
    EXPECT_EQ(Stored("UDF02", "QC11", number, "0001"), Text("SELECT COUNT(*) FROM GMPME"));
    EXPECT_EQ(driver.Problems(), "");
}

/// An import text of start mode 11 with one document per note (cleanroom, counts, note).
std::string ImportText(const std::string& room, const std::vector<std::string>& notes,
                       const std::string& extraField = "", const std::string& extraValue = "") {
    // The head field list names the row's attributes, plus the extra field when one is given. The
    // body field list is empty.
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<dataimport headfields=\""
                       "TA001|TA004|TA018|TA019|TA020|TA021|TA032" +
                       (extraField.empty() ? "" : "|" + extraField) + "\" bodyfields=\"\">\n";
    // One document per note, each with QC11, the cleanroom, 999999999999 in TA018 and zero in the
    // other counts.
    for (const std::string& note : notes)
        text += "  <inspection><head><row TA001=\"QC11\" TA004=\"" + room +
                "\" TA018=\"999999999999\" TA019=\"0\" TA020=\"0\" TA021=\"0\" TA032=\"" + note +
                "\"" + (extraField.empty() ? "" : " " + extraField + "=\"" + extraValue + "\"") +
                "/></head></inspection>\n";
    return text + "</dataimport>\n";
}

TEST_P(InspectionScreen, StartMode11ImportsEachDocumentOfAGoodTextAndThenCloses) {
    StartOnFreshSite();
    const std::string room = Cleanroom();
    // The count before the import, so exactly two new documents can be checked.
    const int before = std::stoi(Text("SELECT COUNT(*) FROM GMPTA"));
    TfrmCLNI07& screen = Started("QC01", 11);
    screen.StartCondition = ImportText(room, {"导入一", "导入二"});
    // Show runs the import.
    screen.Show();
    EXPECT_EQ(Text("SELECT COUNT(*) FROM GMPTA"), std::to_string(before + 2));
    EXPECT_EQ(Text("SELECT COUNT(*) FROM GMPTA WHERE TA032 IN ('导入一', '导入二') AND TA004 = '" +
                   room + "' AND TA018 = 999999999999"),
              "2");
    // The cleanroom's validator filled its limits, as it does for typed input.
    EXPECT_EQ(Text("SELECT COUNT(*) FROM GMPTA WHERE TA032 = '导入一' AND TA028 IS NOT NULL"), "1");
    EXPECT_NE(Text("SELECT TA002 FROM GMPTA WHERE TA032 = '导入一'"),
              Text("SELECT TA002 FROM GMPTA WHERE TA032 = '导入二'"))
        << "each document is numbered";
    EXPECT_TRUE(screen.CloseAfterImport);
    // Processing messages lets the queued close take place.
    Application->ProcessMessages();
    EXPECT_FALSE(screen.Visible()) << "the screen closes after the import";
    EXPECT_TRUE(driver.Dialogs().empty());
    EXPECT_EQ(driver.Problems(), "");
}

TEST_P(InspectionScreen, StartMode11RefusesABadTextWithItsReasonAndSavesNothing) {
    StartOnFreshSite();
    const std::string room = Cleanroom();
    const std::string before = Text("SELECT COUNT(*) FROM GMPTA");
    // A note one character over the column's 80 bytes (40 Chinese characters fit).
    const std::string longNote = [] {
        std::string note;
        for (int i = 0; i < 41; ++i)
            note += "洁";
        return note;
    }();
    struct Case {
        const char* Name;
        std::string Text;
        const char* Reason;
    } cases[] = {
        {"malformed", ImportText(room, {"一"}).substr(0, 120), "不是正确的XML"},
        {"a field the screen does not have", ImportText(room, {"一", "二"}, "TA099", "x"),
         "栏位TA099不能输入"},
        {"a computed field", ImportText(room, {"一"}, "TA028", "5"), "栏位TA028不能输入"},
        {"a word for a count", ImportText(room, {"一", "二"}, "TA017", "warm"), "应为数字"},
        {"an oversized note", ImportText(room, {"一", longNote}), "超过80字节"},
        {"an entity",
         "<!DOCTYPE dataimport [<!ENTITY e 'x'>]>" + ImportText(room, {"&e;"}).substr(39), "DTD"},
    };
    for (const Case& c : cases) {
        // Each case gets a driver of its own, so it counts only its own dialogs. Its one answer is
        // for the single refusal message.
        TScriptedDriver inner;
        inner.AnswerDialog(mrOk);
        TfrmCLNI07& screen = Started("QC01", 11);
        screen.StartCondition = c.Text;
        screen.Show();
        ASSERT_EQ(inner.Dialogs().size(), 1u) << c.Name;
        EXPECT_NE(inner.Dialogs()[0].Text.find("没有保存任何单据"), std::string::npos) << c.Name;
        EXPECT_NE(inner.Dialogs()[0].Text.find(c.Reason), std::string::npos)
            << c.Name << ": " << inner.Dialogs()[0].Text;
        EXPECT_EQ(Text("SELECT COUNT(*) FROM GMPTA"), before) << c.Name;
        Application->ProcessMessages();
        // A refused import closes the screen as well.
        EXPECT_FALSE(screen.Visible()) << c.Name;
        EXPECT_EQ(inner.Problems(), "") << c.Name;
    }

    // A value its check refuses (an unknown cleanroom) stops the import at that document,
    // saying which; the one before it is saved.
    TScriptedDriver inner;
    inner.AnswerDialog(mrOk).AnswerDialog(mrOk);
    TfrmCLNI07& screen = Started("QC01", 11);
    std::string text = ImportText(room, {"先导入", "后导入"});
    // rfind finds the room only in the last document, so the first document keeps a good
    // cleanroom.
    text.replace(text.rfind(room), room.size(), "NOSUCH");
    screen.StartCondition = text;
    screen.Show();
    // Two dialogs; the refusal naming the second document comes last.
    ASSERT_EQ(inner.Dialogs().size(), 2u);
    EXPECT_NE(inner.Dialogs()[1].Text.find("第2个单据的栏位TA004未通过检查"), std::string::npos)
        << inner.Dialogs()[1].Text;
    EXPECT_EQ(Text("SELECT COUNT(*) FROM GMPTA WHERE TA032 = '先导入'"), "1");
    EXPECT_EQ(Text("SELECT COUNT(*) FROM GMPTA WHERE TA032 = '后导入'"), "0");
    EXPECT_EQ(inner.Problems(), "");
}

TEST_P(InspectionScreen, AVoucherFormatChosenAsDefaultIsUsedByTheNextPrint) {
    StartOnFreshSite();
    // Client settings for 936 and HOME in the test folder; UserDef.ini is read back from client/
    // there.
    UseClientSettings(ClientCodePage(folder, "936"));
    ScopedEnv home("HOME", folder.Path());
    TfrmCLNI07& screen = Started("QC01");
    // The first line's type, then its number, then the sampling point (UDF01) of its first line.
    // The format with sampling points must print that point.
    const std::string type = Text("SELECT TZ001 FROM GMPTZ ORDER BY TZ001, TZ002, TZ003");
    const std::string number =
        Text("SELECT TZ002 FROM GMPTZ WHERE TZ001 = '" + type + "' ORDER BY TZ002, TZ003");
    const std::string point = Text("SELECT UDF01 FROM GMPTZ WHERE TZ001 = '" + type +
                                   "' AND TZ002 = '" + number + "' ORDER BY TZ003, TZ004");
    screen.ApplyCondition(screen.Header(),
                          "GMPTA.TA001 = '" + type + "' AND GMPTA.TA002 = '" + number + "'", "");
    ASSERT_GE(screen.Header()->RecordCount(), 1);
    // Each preview opens one PDF through the shell. Its text is answered, or an empty text when
    // nothing was opened.
    auto preview = [&] {
        std::size_t before = driver.ShellCalls().size();
        screen.miPreview->Click();
        EXPECT_EQ(driver.ShellCalls().size(), before + 1) << "the preview opens its PDF";
        return driver.ShellCalls().size() > before ? PdfText(driver.ShellCalls().back().File)
                                                   : std::string();
    };

    // Opening the print menu lists the program's formats, none ticked yet.
    screen.MenuItem1->Click();
    TMenuItem* formats = screen.miVoucherFormats;
    ASSERT_EQ(formats->Count(), 2);
    EXPECT_EQ(formats->Items(0)->Caption(), "CLNP44-洁净室检验记录(标准)");
    EXPECT_EQ(formats->Items(1)->Caption(), "CLNP44-洁净室检验记录(含采样点)");
    EXPECT_FALSE(formats->Items(0)->Checked() || formats->Items(1)->Checked());
    EXPECT_EQ(preview().find(point), std::string::npos) << "the standard record has no points";

    // Chosen as default (after the question): ticked, kept in UserDef.ini, used by the print.
    driver.AnswerDialog(mrOk);
    formats->Items(1)->Click();
    EXPECT_TRUE(formats->Items(1)->Checked());
    EXPECT_FALSE(formats->Items(0)->Checked());
    // The default is kept as "CLNP44_" plus the type, then "=" and the format's caption.
    EXPECT_NE(ReadFileText(folder.Path() + "client/UserDef.ini")
                  .find("CLNP44_" + type + "=CLNP44-洁净室检验记录(含采样点)"),
              std::string::npos);
    std::string text = preview();
    EXPECT_NE(text.find("含采样点"), std::string::npos) << text;
    EXPECT_NE(text.find(point), std::string::npos) << text;

    // The print button's menu shows the same default.
    driver.DismissMenu();
    screen.popPrint->Popup(0, 0);
    ASSERT_EQ(screen.miVoucherFormatsPrint->Count(), 2);
    EXPECT_TRUE(screen.miVoucherFormatsPrint->Items(1)->Checked());

    // Cancelled, the question changes nothing; confirmed, the default goes.
    driver.AnswerDialog(mrCancel);
    formats->Items(1)->Click();
    EXPECT_TRUE(formats->Items(1)->Checked());
    driver.AnswerDialog(mrOk);
    formats->Items(1)->Click();
    EXPECT_FALSE(formats->Items(1)->Checked());
    EXPECT_EQ(preview().find(point), std::string::npos);

    // A print program without formats shows one disabled "<无格式>".
    Site().Connection().Execute("DELETE FROM WARRANT");
    screen.FillVoucherFormats(formats, true);
    ASSERT_EQ(formats->Count(), 1);
    EXPECT_EQ(formats->Items(0)->Caption(), "<无格式>");
    EXPECT_FALSE(formats->Items(0)->Enabled());
    EXPECT_EQ(driver.Problems(), "");
}

TEST_P(InspectionScreen, ALinkFromAGridCellOpensTheTargetProgramOnItsRecord) {
    StartOnFreshSite();
    // A second link on TA005 with a discriminator: the row whose MR010 matches the document
    // type is taken, the one with an empty MR010 skipped.
    Site().Connection().Execute(
        "INSERT INTO ADMMR (MR001, MR002, MR003, MR004, MR005, MR006, MR007, MR008, MR009, MR010, "
        "MR011) VALUES ('CLNI07', 'L002', 'TA001', 'TA005', '', 'CLNI02', 'MB001', '', '', '', 2), "
        "('CLNI07', 'L003', 'TA001', 'TA005', '', 'CLNI03', 'MB001', '', '', 'QC11', 3)");
    TfrmCLNI07& screen = Started("QC01");
    screen.Show();
    EXPECT_EQ(screen.LinkFields, (std::vector<std::string>{"TA004", "TA005"}));
    const std::string number = Text("SELECT TA002 FROM GMPTA WHERE TA001 = 'QC11' ORDER BY TA002");
    const std::string keys = "GMPTA.TA001 = 'QC11' AND GMPTA.TA002 = '" + number + "'";
    screen.ApplyCondition(screen.Header(), keys, "");
    ASSERT_GE(screen.Header()->RecordCount(), 1);
    TFDBGrid* grid = screen.gdHead;
    // The grid is made wide enough for its columns.
    grid->SetBounds(0, 0, 2000, 400);
    // A point of the grid inside the cell of the field (the grid scrolls to the selected one).
    auto pointOf = [&](const std::string& fieldName) {
        const int col = grid->ColumnOf(screen.Header()->FieldByName(fieldName));
        const TRect cell = grid->CellRect(col, 1);
        const int y = (cell.Top + cell.Bottom) / 2;
        for (int x = cell.Left; x < cell.Right; ++x) {
            int c = -1, r = -1;
            if (grid->MouseToCell(x, y, c, r) && c == col)
                return TPoint{x, y};
        }
        ADD_FAILURE() << fieldName << " shows nowhere in the grid";
        return TPoint{-1, -1};
    };
    // Ctrl held over a link cell arms it; a left press follows it.
    auto ctrlClick = [&](const std::string& fieldName) {
        grid->SetSelectedField(screen.Header()->FieldByName(fieldName));
        const TPoint at = pointOf(fieldName);
        screen.gdHeadMouseMove(grid, TShiftState{ssCtrl}, at.X, at.Y);
        const bool armed = screen.LinkArmed;
        screen.gdHeadMouseDown(grid, mbLeft, TShiftState{ssCtrl}, at.X, at.Y);
        return armed;
    };

    // TA004 leads to CLNI01, with the cleanroom as ME001.
    ASSERT_TRUE(ctrlClick("TA004"));
    EXPECT_EQ(grid->Hint(), "按住CTRL并单击鼠标以跟踪链接");
    const std::string room = Value(screen, "TA004");
    ASSERT_EQ(startedPrograms.size(), 1u);
    EXPECT_EQ(startedPrograms[0].first, "CLNI01");
    EXPECT_EQ(startedPrograms[0].second, "ME001='" + room + "'");
    EXPECT_EQ(Text("SELECT COUNT(*) FROM GMPME WHERE " + startedPrograms[0].second), "1")
        << "the condition finds the cleanroom of the cell";

    // For TA005, only L003, the row for type QC11, is taken.
    ASSERT_TRUE(ctrlClick("TA005"));
    ASSERT_EQ(startedPrograms.size(), 2u);
    EXPECT_EQ(startedPrograms[1].first, "CLNI03");
    EXPECT_EQ(startedPrograms[1].second, "MB001='" + Value(screen, "TA005") + "'");

    // A value with quotes reaches the target's condition as one quoted text.
    const std::string hostile = "x' OR 'a";
    Site().Connection().Execute("UPDATE GMPTA SET TA004 = ? WHERE TA001 = 'QC11' AND TA002 = ?",
                                {hostile, number});
    screen.ApplyCondition(screen.Header(), keys, "");
    ASSERT_TRUE(ctrlClick("TA004"));
    ASSERT_EQ(startedPrograms.size(), 3u);
    // The quotes are doubled, so the condition stays one text and matches no cleanroom.
    EXPECT_EQ(startedPrograms[2].second, "ME001='x'' OR ''a'");
    EXPECT_EQ(Text("SELECT COUNT(*) FROM GMPME WHERE " + startedPrograms[2].second), "0");

    // Over a cell that links nowhere, or without Ctrl, nothing is armed or started.
    grid->SetSelectedField(screen.Header()->FieldByName("TA002"));
    const TPoint type = pointOf("TA002");
    screen.gdHeadMouseMove(grid, TShiftState{ssCtrl}, type.X, type.Y);
    EXPECT_FALSE(screen.LinkArmed);
    EXPECT_EQ(grid->Hint(), "");
    grid->SetSelectedField(screen.Header()->FieldByName("TA004"));
    const TPoint room4 = pointOf("TA004");
    // Without Ctrl, TA004 is not armed but still shows its hint; the press then starts nothing.
    screen.gdHeadMouseMove(grid, TShiftState{}, room4.X, room4.Y);
    EXPECT_FALSE(screen.LinkArmed);
    EXPECT_FALSE(grid->Hint().empty()) << "the hint tells how to follow the link";
    screen.gdHeadMouseDown(grid, mbLeft, TShiftState{}, room4.X, room4.Y);
    EXPECT_EQ(startedPrograms.size(), 3u);
    EXPECT_EQ(driver.Problems(), "");
}

TEST_P(InspectionScreen, ALinkRowGivesItsConditionByItsSourceAndTargetFields) {
    TfrmCLNI07& screen = Started("QC01");
    screen.ApplyCondition(screen.Header(), "GMPTA.TA001 = 'QC11'", "");
    ASSERT_GE(screen.Header()->RecordCount(), 1);
    const std::string room = Value(screen, "TA004");
    const std::string cycle = Value(screen, "TA005");
    // Each case gives the link row's two source fields, its two target fields and its joiner, and
    // the condition expected for the header's current record.
    struct Case {
        const char* S1;
        const char* S2;
        const char* T1;
        const char* T2;
        const char* Joiner;
        std::string Condition;
    } cases[] = {
        {"TA004", "", "ME001", "", "", "ME001='" + room + "'"},
        {"TA004", "TA004", "ME001", "ME001", "", "ME001='" + room + "'"},
        {"TA004", "TA005", "X1", "X2", "", "X1='" + room + "' and X2='" + cycle + "'"},
        {"TA004", "TA005", "X1", "X1", "/", "X1='" + room + "/" + cycle + "'"},
        {"TA001", "TA001", "X1", "X2", "C", "SUBSTRING(X1,1,1)+'C'+SUBSTRING(X2,1,2)='QC11'"},
        // A joiner with a quote stays inside its quoted texts.
        {"TA001", "TA001", "X1", "X2", "'", "SUBSTRING(X1,1,4)+''''+SUBSTRING(X2,1,0)='QC11'''"},
        {"TA001", "TA001", "X1", "X2", "", "X1+X2='QC11'"},
        // Target names that are no plain column names give no condition.
        {"TA004", "", "ME001;DELETE FROM GMPME", "", "", ""},
        {"TA004", "TA005", "X1", "X2 OR 1=1", "", ""},
        // A blank value gives none.
        {"TA032", "", "ME001", "", "", ""},
    };
    // TA032 is emptied in edit, so the last case has a blank source value; the Cancel at the end
    // puts the record back.
    screen.Header()->Edit();
    screen.Header()->FieldByName("TA032")->SetAsString("");
    for (const Case& c : cases) {
        // The row holds the sources at index 2 and 3, the targets at 5 and 6 and the joiner at 7.
        // With the same source twice, the one value is split at the joiner: "QC11" split at "C"
        // gives "Q" and "11", lengths 1 and 2. A joiner "'" that the value lacks leaves lengths 4
        // and 0, and the joiner is added to the compared text.
        std::vector<std::string> row{"L1", "", c.S1, c.S2, "T", c.T1, c.T2, c.Joiner, "", "1"};
        EXPECT_EQ(screen.LinkCondition(row, screen.Header()), c.Condition)
            << c.S1 << " " << c.S2 << " " << c.T1 << " " << c.T2 << " " << c.Joiner;
    }
    // Databases of kind 1 join texts with "||".
    screen.SQLType = 1;
    EXPECT_EQ(screen.LinkCondition({"L1", "", "TA001", "TA001", "T", "X1", "X2", "C", "", "1"},
                                   screen.Header()),
              "X1||'C'||X2='QC11'");
    EXPECT_EQ(screen.LinkCondition({"L1", "", "TA001", "TA001", "T", "X1", "X2", "", "", "1"},
                                   screen.Header()),
              "X1||X2='QC11'");
    screen.Header()->Cancel();
}

TEST_P(InspectionScreen, ACopiedDocumentsUserDefinedFieldsComeFromTheSourcesValues) {
    StartOnFreshSite();
    TSqlConnection& db = Site().Connection();
    db.Execute("INSERT INTO ADMTK (TK001, TK002, TK003) VALUES ('G1', 'g', 'Y')");
    // The source fields are inserted 0002 first; TJ004 still orders them TA004, then TA005.
    db.Execute("INSERT INTO ADMTJ (TJ001, TJ002, TJ004, TJ003, TJ005) VALUES "
               "('CLNI07', 'Z01', '0002', 'GMPTA', 'TA005'), "
               "('CLNI07', 'Z01', '0001', 'GMPTA', 'TA004')");
    const char* roomName = "SELECT ME002 FROM GMPME WHERE ME001 = :1";
    // Three rules related to 'other.GMPTATA004', the source's TA004. UDF51 and UDF52 are number
    // fields, into which a name fails.
    db.Execute("INSERT INTO ADMTL (TL001, TL002, TL003, TL005, TL006, TL010, TL011, TL012, TL013) "
               "VALUES ('G1', '0001', 'CLNI07', 'Z01', 'UDF01', 'Y', 1, 'other.GMPTATA004', ?), "
               "('G1', '0002', 'CLNI07', 'Z01', 'UDF51', 'Y', 2, 'other.GMPTATA004', ?), "
               "('G1', '0003', 'CLNI07', 'Z01', 'UDF52', 'Y', 3, 'other.GMPTATA004', ?)",
               {roomName, roomName, roomName});
    TfrmCLNI07& screen = Started("QC01");
    ASSERT_TRUE(screen.AddRecord(true));
    const std::string room = Cleanroom();
    // The source's values in the order of ADMTJ's TJ004: TA004, then TA005.
    driver.AnswerDialog(mrOk);
    // The source's values, one for each ADMTJ field, in that order.
    screen.FillUDFFromOther("CLNI07", "Z01", screen.Header(), {room, "C07"});
    EXPECT_EQ(Value(screen, "UDF01"), Text("SELECT ME002 FROM GMPME WHERE ME001 = '" + room + "'"));
    EXPECT_EQ(Messages(), std::vector<std::string>{"E000032"})
        << "two rules fail on number fields: one message";
    screen.CancelRecord(false);
    EXPECT_EQ(driver.Problems(), "");
}

TEST_P(InspectionScreen, LinesTakeTheColourOfTheirColumnsRule) {
    StartOnFreshSite();
    // The lowest sampling point of type QC11.
    const std::string first = Text("SELECT MIN(TZ004) FROM GMPTZ WHERE TZ001 = 'QC11'");
    ASSERT_NE(first, "<none>") << "the demo site has sampling lines";
    // One body rule on column TZ005, met by lines whose TZ004 is that point. The checks read its
    // colours as clYellow and clBlue.
    Site().Connection().Execute(
        "UPDATE ADMNH SET NH003 = ? WHERE NH001 = ?",
        {Variant("<colormanager><body><component name=\"TZ005\" enable=\"Y\">"
                 "<condition value=\"GMPTZ.TZ004 = '" +
                 first +
                 "'\" colorx=\"16711680\" bkcolor=\"65535\"/></component></body>"
                 "</colormanager>"),
         Variant("CLNI07")});
    ColoursOn(Site().Connection(), "QC01");
    TfrmCLNI07& screen = Started("QC01");
    screen.Show();
    ASSERT_NE(screen.BodyColorRules, nullptr);
    const std::string document = Text("SELECT MIN(TZ002) FROM GMPTZ WHERE TZ001 = 'QC11' AND "
                                      "TZ004 = '" +
                                      first + "'");
    screen.ApplyCondition(screen.Header(),
                          "GMPTA.TA001 = 'QC11' AND GMPTA.TA002 = '" + document + "'", "");
    // The lines of the queried document.
    TClientDataSet* lines = screen.Module()->cdsBody1;
    ASSERT_GT(lines->RecordCount(), 1);
    int coloured = 0;
    for (lines->First(); !lines->Eof(); lines->Next()) {
        // TZ003 has no rule and must stay uncoloured on every line.
        for (const char* column : {"TZ005", "TZ003"}) {
            TBrush brush;
            brush.SetColor(clWhite);
            TFont font;
            screen.gdBody1->OnCalcCellColors(screen.gdBody1, lines->FieldByName(column),
                                             TGridDrawState(), false, &font, &brush);
            const bool marked =
                lines->FieldByName("TZ004")->AsString() == first && std::string(column) == "TZ005";
            EXPECT_EQ(brush.Color(), marked ? clYellow : clWhite)
                << column << " of line " << lines->FieldByName("TZ004")->AsString();
            EXPECT_EQ(font.Color(), marked ? clBlue : clBlack);
            coloured += marked;
        }
    }
    EXPECT_GT(coloured, 0);
    EXPECT_EQ(driver.Problems(), "");
}

TEST_P(InspectionScreen, TurningTheFiltersSwitchOffStoresItAndRunsTheLastQueryUncoloured) {
    StartOnFreshSite();
    ColoursOn(Site().Connection(), "QC01");
    TfrmCLNI07& screen = Started("QC01");
    screen.Show();
    screen.ApplyCondition(screen.Header(), "GMPTA.TA001 = 'QC11'", "");
    const int all = screen.Header()->RecordCount();
    // Filtered to the first condition, which must leave fewer records than the whole query.
    screen.pmColorCondition->Items()->Items(0)->Click();
    ASSERT_LT(screen.Header()->RecordCount(), all);
    // Turning the switch off in the dialog unticks every condition, so OK runs the last query with
    // no filter.
    driver.OnForm<TColorQBEForm>([](TColorQBEForm& dialog) {
        EXPECT_TRUE(dialog.chkColorManage->Checked());
        dialog.chkColorManage->SetChecked(false);
        EXPECT_FALSE(dialog.ConditionBox(0)->Checked()) << "the switch unticks every condition";
        dialog.BBOK->Click();
    });
    screen.btnColorQuery->Click();
    EXPECT_FALSE(screen.ColorManage);
    EXPECT_FALSE(screen.btnColorQuery->Visible());
    EXPECT_EQ(screen.Header()->RecordCount(), all) << "no condition ticked: the last query";
    EXPECT_EQ(PaintCurrent(screen, "TA002").background, clWhite);
    EXPECT_EQ(Text("SELECT UD005 FROM USRDEF WHERE UD002 = 'QC01' AND UD003 = 'CLNI07' AND "
                   "UD004 = 'InputSettings003'"),
              "<InputSettings003><IsColorManage>False</IsColorManage></InputSettings003>")
        << "stored where the screen reads it";
    EXPECT_EQ(driver.Problems(), "");
}

TEST_P(InspectionScreen, F2OnAUserDefinedFieldOffersTheCommonPhrasesAndCancelEmptiesIt) {
    TfrmCLNI07& screen = Started("QC01");
    screen.Show();
    // The user-defined edit with a button.
    auto* edit = dynamic_cast<TKtBtnDBEdit*>(screen.FindComponent("edUDF01"));
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->Hint(), "[F2]常用语查询") << "no look-up in the layout: the phrases";
    ASSERT_TRUE(screen.AddRecord(true));
    Enter(screen, "UDF01", "原来的");
    // Two F2 presses: the first finds the phrases form holding the field's text and picks a
    // phrase; the second closes the form with Cancel.
    driver
        .OnForm<TfrmPhrases>([](TfrmPhrases& form) {
            EXPECT_EQ(form.edText->Text(), "原来的");
            form.edText->SetText("洁净区B栋");
            form.btnOK->Click();
        })
        .CloseForm("TfrmPhrases", mrCancel);
    // The key is passed by reference.
    Word key = VK_F2;
    screen.LookupF2(key, edit);
    EXPECT_EQ(Value(screen, "UDF01"), "洁净区B栋");
    screen.LookupF2(key, edit);
    EXPECT_EQ(Value(screen, "UDF01"), "") << "cancelling the window empties the field";
    screen.CancelRecord(false);
    EXPECT_EQ(driver.Problems(), "");
}

// The judgement note holds 80 bytes: a phrase of 40 Chinese characters fills it whole, one of
// 41 is refused with the reason and the note keeps what it had; nothing is cut to fit.
TEST_P(InspectionScreen, APhraseTooLongForTheNoteIsRefusedNotCut) {
    TfrmCLNI07& screen = Started("QC01");
    screen.Show();
    ASSERT_TRUE(screen.AddRecord(true));
    // 40 characters of two bytes each make 80 bytes, the note's whole size.
    std::string fits;
    for (int i = 0; i < 40; ++i)
        fits += "洁";
    const std::string tooLong = fits + "洁";
    auto choose = [this](const std::string& phrase) {
        driver.OnForm<TfrmPhrases>([phrase](TfrmPhrases& form) {
            form.edText->SetText(phrase);
            form.btnOK->Click();
        });
    };
    Word key = VK_F2;
    choose(fits);
    screen.LookupF2(key, screen.edTA032);
    EXPECT_EQ(Value(screen, "TA032"), fits);
    EXPECT_TRUE(driver.Dialogs().empty());

    // A shorter note, which must be kept when the long phrase is refused.
    Enter(screen, "TA032", "洁净");
    choose(tooLong);
    driver.AnswerDialog(mrOk);
    screen.LookupF2(key, screen.edTA032);
    EXPECT_EQ(Value(screen, "TA032"), "洁净") << "the note keeps what it had, nothing cut";
    EXPECT_EQ(Messages(), std::vector<std::string>{"E000032"});
    // The message's argument (this site's message table shows codes only).
    EXPECT_EQ(screen.FieldTooLongText("判定说明", 80, 82),
              "“判定说明”最多容纳80个字节，输入的文字有82个字节，没有写入，请缩短");
    screen.CancelRecord(false);
    EXPECT_EQ(driver.Problems(), "");
}

TEST_P(InspectionScreen, StartMode11ImportsADocumentsLinesWithItsHeader) {
    StartOnFreshSite();
    const std::string room = Cleanroom();
    TfrmCLNI07& screen = Started("QC01", 11);
    // Head fields and body fields are given as two lists. Each p row of the body becomes one line
    // of the document.
    screen.StartCondition =
        "<dataimport headfields=\"TA001|TA004|TA032\" bodyfields=\"UDF01|UDF51\">"
        "<d><head><row TA001=\"QC11\" TA004=\"" +
        room +
        "\" TA032=\"带采样点\"/></head>"
        "<body><p UDF01=\"东墙\" UDF51=\"1200\"/><p UDF01=\"西墙\" UDF51=\"800\"/></body></d>"
        "</dataimport>";
    screen.Show();
    // The text after << is only built when the check fails, and then there is a dialog to read.
    EXPECT_TRUE(driver.Dialogs().empty()) << driver.Dialogs()[0].Text;
    const std::string number = Text("SELECT TA002 FROM GMPTA WHERE TA032 = '带采样点'");
    ASSERT_NE(number, "<none>");
    EXPECT_EQ(Text("SELECT COUNT(*) FROM GMPTZ WHERE TZ001 = 'QC11' AND TZ002 = '" + number + "'"),
              "2");
    EXPECT_EQ(Text("SELECT UDF01 FROM GMPTZ WHERE TZ001 = 'QC11' AND TZ002 = '" + number +
                   "' AND UDF51 = 800"),
              "西墙");
    EXPECT_EQ(driver.Problems(), "");
}

// ---- required combo boxes --------------------------------------------------------------------

TEST_P(InspectionScreen, OutsideSimplifiedChineseTheHeadersComboBoxesMustBeFilled) {
    StartOnFreshSite();
    // Under the default 936, the combo boxes are not required.
    const std::string simplified = Started("QC01").RequiredFields;
    EXPECT_EQ(simplified.find("TA007"), std::string::npos) << simplified;
    EXPECT_EQ(simplified.find("TA022"), std::string::npos) << simplified;
    // Code page 950, both in the client settings and as the screen's UI code page.
    UseClientSettings(ClientCodePage(folder, "950"));
    TfrmCLNI07& screen = Started("QC01", 0, Variant(), "950");
    // The writable combo boxes (test state, judgement) join the screen's own required fields;
    // the read-only sign-off status and the hidden user-defined combo boxes do not.
    for (const char* name : {"TA003", "TA004", "TA007", "TA022"})
        EXPECT_TRUE(screen.IsRequiredField("cdsMain", name)) << name;
    for (const char* name : {"TA025", "UDF01"})
        EXPECT_FALSE(screen.IsRequiredField("cdsMain", name)) << name;

    // A new inspection without a test state is not saved: the message names it, the entry
    // stays; with the state it saves.
    ASSERT_TRUE(screen.AddRecord(true));
    Enter(screen, "TA001", "QC11");
    const std::string cleanroom = Cleanroom();
    Enter(screen, "TA004", cleanroom);
    for (const char* count : {"TA018", "TA019", "TA020", "TA021"})
        Enter(screen, count, "0");
    screen.edTA018Exit(screen.edTA018);
    const std::string state = Value(screen, "TA007");
    // The state the new record got is cleared before the save.
    screen.Header()->FieldByName("TA007")->Clear();
    driver.AnswerDialog(mrOk);
    // After the message is answered, SaveRecord raises EAbort rather than answering false.
    EXPECT_THROW(screen.SaveRecord(), EAbort) << "the post is refused silently after the message";
    EXPECT_EQ(Messages(), std::vector<std::string>{"E000003"});
    EXPECT_EQ(screen.ScreenState, StateInsert);
    EXPECT_EQ(Value(screen, "TA004"), cleanroom) << "the entry is kept";
    ASSERT_FALSE(state.empty());
    Enter(screen, "TA007", state);
    EXPECT_TRUE(screen.SaveRecord());
    EXPECT_EQ(
        Text("SELECT COUNT(*) FROM GMPTA WHERE TA001 = 'QC11' AND TA004 = '" + cleanroom + "'"),
        "1");
    EXPECT_EQ(driver.Problems(), "");
}

// ---- calculator ------------------------------------------------------------------------------

TEST_P(InspectionScreen, TheCalculatorComputesIntoTheActiveCountAndLeavesComboBoxesAlone) {
    StartOnFreshSite();
    TfrmCLNI07& screen = Started("QC01");
    const std::string number = AddInspection(screen);
    screen.ApplyCondition(screen.Header(),
                          "GMPTA.TA001 = 'QC11' AND GMPTA.TA002 = '" + number + "'", "");
    ASSERT_TRUE(screen.EditRecord());
    EXPECT_TRUE(screen.btnCalc->Visible());
    EXPECT_EQ(screen.btnCalc->Hint(), "计算器");
    EXPECT_EQ(screen.miCacl->Caption(), "计算器");
    // The count holds 12 when the calculator opens.
    Enter(screen, "TA018", "12");
    screen.FocusControl(screen.edTA018);

    // The tool button: the expression starts from the count, the answer becomes the count.
    AnswerCalculator("12", "12*3+4");
    screen.btnCalc->Click();
    // 12*3+4 = 40.
    EXPECT_EQ(Value(screen, "TA018"), "40");
    EXPECT_EQ(screen.edTA018->Text(), "40");

    // "+" typed into the count opens the calculator instead of entering the character.
    AnswerCalculator("40", "40+999999999959");
    // The key is passed by reference, so the handler can swallow it by setting it to 0.
    char32_t plus = U'+';
    screen.SingleFormKeyPress(&screen, plus);
    EXPECT_EQ(plus, 0u) << "the key is swallowed";
    // 40+999999999959 = 999999999999.
    EXPECT_EQ(Value(screen, "TA018"), "999999999999") << "a count's whole range";
    EXPECT_EQ(screen.edTA018->Text().find('+'), std::string::npos);

    // An answer beyond the count's capacity is refused, not cut: the count stays.
    AnswerCalculator("", "999999999999+1");
    // 999999999999+1 would need 13 digits. The count stays, as the check after the cancelled
    // calculator shows.
    screen.btnCalc->Click();

    // Cancelled from the menu: the count stays.
    driver.CloseForm("TfrmCalculator", mrCancel);
    screen.miCacl->Click();
    EXPECT_EQ(Value(screen, "TA018"), "999999999999");

    // A combo box only shows the calculator.
    const std::string state = Value(screen, "TA007");
    // The test state combo box takes the focus.
    screen.FocusControl(screen.cboTA007);
    ASSERT_EQ(screen.ActiveControl(), screen.cboTA007);
    AnswerCalculator("", "2");
    screen.btnCalc->Click();
    EXPECT_EQ(Value(screen, "TA007"), state);

    ASSERT_TRUE(screen.SaveRecord());
    EXPECT_EQ(Stored("TA018", "QC11", number, "0001"), "999999999999");
    EXPECT_EQ(driver.Problems(), "");
}

TEST_P(InspectionScreen, TheCalculatorWritesAPercentTimesAHundredAndNothingIntoAReadOnlyEdit) {
    StartOnFreshSite();
    TfrmCLNI07& screen = Started("QC01");
    const std::string number = AddInspection(screen);
    screen.ApplyCondition(screen.Header(),
                          "GMPTA.TA001 = 'QC11' AND GMPTA.TA002 = '" + number + "'", "");
    ASSERT_TRUE(screen.EditRecord());
    // Humidity edited as a percentage ("0.45%") beside its plain display ("0.45").
    TField* humidity = screen.Header()->FieldByName("TA016");
    // Replaces the field's text: the edit text gets "%" added and the display text does not. 0.45
    // then shows as "0.45%" in the edit, which is what the calculator opens with.
    humidity->OnGetText = [](TField* field, std::string& text, bool display) {
        text = FloatToStr(field->AsFloat()) + (display ? "" : "%");
    };
    humidity->SetAsFloat(0.45);
    screen.FocusControl(screen.edTA016);
    AnswerCalculator("0.45%", "0.5");
    screen.btnCalc->Click();
    // The answer 0.5, given for a "%" text, is written as a hundred times 0.5, which is 50.
    EXPECT_DOUBLE_EQ(humidity->AsFloat(), 50);

    // The limit's field is read-only: the calculator opens on it and writes nothing.
    auto* limitEdit = dynamic_cast<TKtDBEdit*>(screen.FindComponent("edTA028"));
    ASSERT_TRUE(limitEdit);
    const std::string limit = Value(screen, "TA028");
    bool opened = false;
    AnswerCalculator(limitEdit->Text(), "1", &opened);
    // Called directly on the read-only edit.
    screen.CalcIntoControl(limitEdit);
    EXPECT_TRUE(opened);
    EXPECT_EQ(Value(screen, "TA028"), limit);
    screen.CancelRecord(false);
    EXPECT_EQ(driver.Problems(), "");
}

TEST_P(InspectionScreen, PlusInANumberColumnOfTheBrowseGridOpensTheCalculator) {
    StartOnFreshSite();
    TfrmCLNI07& screen = Started("QC01");
    const std::string number = AddInspection(screen);
    screen.ApplyCondition(screen.Header(),
                          "GMPTA.TA001 = 'QC11' AND GMPTA.TA002 = '" + number + "'", "");
    screen.pgHead->SetActivePage(screen.tbsBrowse);
    screen.gdHead->SetSelectedField(screen.Header()->FieldByName("TA018"));
    screen.FocusControl(screen.gdHead);
    ASSERT_EQ(screen.ActiveControl(), screen.gdHead);
    bool opened = false;
    // The calculator must open with the count's "0"; it is then cancelled.
    driver.OnForm<TfrmCalculator>([&](TfrmCalculator& form) {
        opened = true;
        EXPECT_EQ(form.edExpression->Text(), "0");
        form.btnCancel->Click();
    });
    // "+" is typed into the browse grid while TA018 is selected.
    Application->TypeText("+");
    EXPECT_TRUE(opened);
    EXPECT_EQ(screen.Header()->State(), dsBrowse) << "the key entered nothing";
    EXPECT_EQ(Value(screen, "TA018"), "0");
    EXPECT_EQ(driver.Problems(), "");
}

// ---- refresh ---------------------------------------------------------------------------------

// Documents of one type whose keys sort differently joined unpadded ("A10" < "A1 " unpadded
// order would differ): the refresh must follow the key order.
TEST_P(InspectionScreen, RefreshShowsTheSavedDocumentThenTheQueryFromItOnward) {
    // Each case gives a type and its numbers in key order; text order puts "A10" between "A1" and
    // "A2".
    struct Case {
        const char* Type;
        std::vector<std::string> Numbers; // in key order
    } cases[] = {
        {"Q'C", {"A1", "A10", "A2"}},
        {"洁净", {"洁1", "洁10", "洁2"}},
    };
    StartOnFreshSite();
    TSqlConnection& site = Site().Connection();
    // An unapproved QC11 number whose first count is copied for every new key.
    const std::string source =
        Text("SELECT TA002 FROM GMPTA WHERE TA001 = 'QC11' AND TA012 = 'N' ORDER BY TA002");
    for (const Case& c : cases)
        for (const std::string& documentNumber : c.Numbers) {
            // Copies the source row into a temp table, gives it the new key and inserts it back.
            // Each new document therefore has every column of an existing one.
            site.Execute("CREATE TEMP TABLE NEWTA AS SELECT * FROM GMPTA WHERE TA001 = 'QC11' "
                         "AND TA002 = '" +
                         source + "' AND TA027 = '0001'");
            site.Execute("UPDATE NEWTA SET TA001 = ?, TA002 = ?", {c.Type, documentNumber});
            site.Execute("INSERT INTO GMPTA SELECT * FROM NEWTA");
            site.Execute("DROP TABLE NEWTA");
        }
    TfrmCLNI07& screen = Started("QC01");
    screen.Show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Type);
        driver.OnForm<TQBEForm>([&](TQBEForm& dialog) {
            dialog.ExtPageControl1->SetActivePage(dialog.TabSheet2);
            // QuotedStr doubles the quote in "Q'C".
            dialog.Memo1->Lines()->SetText(std::string("GMPTA.TA001 = ") + QuotedStr(c.Type) +
                                           " OR GMPTA.TA001 = 'QC11'");
            dialog.BBOK->Click();
        });
        ASSERT_TRUE(screen.QueryRecords());
        TClientDataSet* header = screen.Header();
        // Fetches every packet, so RecordCount counts all the queried documents.
        while (header->GetNextPacket() > 0) {
        }
        const int queried = header->RecordCount();
        ASSERT_GT(queried, 3);
        // The case's middle document.
        ASSERT_TRUE(header->Locate("TA001;TA002", VarArrayOf({c.Type, c.Numbers[1]})));
        // The browse grid's focus would have to move to the first page, which cannot take it
        // here; the change starts as from the tool bar.
        screen.SetActiveControl(nullptr);

        // Saving a change shows only that document on the next refresh.
        ASSERT_TRUE(screen.EditRecord());
        // A note holding a quote, which must be saved and shown back unchanged.
        Enter(screen, "TA032", "复核'一次");
        ASSERT_TRUE(screen.SaveRecord());
        // After the save, the next refresh shows only the saved document, and RefreshWithQuery
        // then turns on.
        EXPECT_FALSE(screen.RefreshWithQuery);
        screen.RefreshQuery();
        ASSERT_EQ(header->RecordCount(), 1);
        EXPECT_EQ(Value(screen, "TA002"), c.Numbers[1]);
        EXPECT_EQ(Value(screen, "TA032"), "复核'一次");
        EXPECT_TRUE(screen.RefreshWithQuery);

        // The next one runs the query again from that document onward, in key order.
        screen.RefreshQuery();
        while (header->GetNextPacket() > 0) {
        }
        std::vector<std::string> shown;
        for (header->First(); !header->Eof(); header->Next())
            shown.push_back(Value(screen, "TA001") + "/" + Value(screen, "TA002"));
        const std::string first = std::string(c.Type) + "/" + c.Numbers[0];
        const std::string current = std::string(c.Type) + "/" + c.Numbers[1];
        const std::string after = std::string(c.Type) + "/" + c.Numbers[2];
        EXPECT_EQ(std::count(shown.begin(), shown.end(), first), 0) << "before it: gone";
        EXPECT_EQ(std::count(shown.begin(), shown.end(), current), 1);
        EXPECT_EQ(std::count(shown.begin(), shown.end(), after), 1) << "after it: present";
        // The SQL counts the queried documents whose key is the current one or comes after it: a
        // greater type, or the same type with a number not below it.
        EXPECT_EQ(static_cast<int>(shown.size()),
                  std::stoi(Text("SELECT COUNT(*) FROM GMPTA WHERE (TA001 = " + QuotedStr(c.Type) +
                                 " OR TA001 = 'QC11') AND (TA001 > " + QuotedStr(c.Type) +
                                 " OR (TA001 = " + QuotedStr(c.Type) +
                                 " AND TA002 >= " + QuotedStr(c.Numbers[1]) + "))")))
            << "every queried document from it onward";
    }
    EXPECT_EQ(driver.Problems(), "");
}

TEST_P(InspectionScreen, AConditionTheServerRefusesRaisesItsReasonAndTheScreenQueriesOn) {
    TfrmCLNI07& screen = Started("QC01");
    screen.ApplyCondition(screen.Header(), "GMPTA.TA001 = 'QC11'", "");
    const int all = screen.Header()->RecordCount();
    // A refused condition raises instead of answering; ADD_FAILURE marks the case where it opens
    // anyway.
    try {
        screen.ApplyCondition(screen.Header(), "GMPTA.NOSUCH = 1", "");
        ADD_FAILURE() << "a refused condition opened";
    } catch (const Exception& error) {
        EXPECT_NE(error.Message().find("not a valid expression"), std::string::npos)
            << error.Message();
    }
    // The header stays closed after the refusal, and a good condition opens it again with the
    // earlier count.
    EXPECT_FALSE(screen.Header()->Active());
    screen.ApplyCondition(screen.Header(), "GMPTA.TA001 = 'QC11'", "");
    EXPECT_EQ(screen.Header()->RecordCount(), all);
}

// The suite runs once for each engine in HostEngines, named by HostEngineName.
INSTANTIATE_TEST_SUITE_P(Engines, InspectionScreen, testing::ValuesIn(HostEngines), HostEngineName);

} // namespace
