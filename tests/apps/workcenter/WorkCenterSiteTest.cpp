// The work center against a demo site on SQLite: the print program a screen asks for, and the
// message centre's list of notices a screen sends.
#include "DemoSite.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// The suite shares one demo site made once. Its runs load the test programs folder and pass no
// --headless; the expected "[display]" lines of a run without a display hold when the child
// process has none.
class WorkCenterSite : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        site_ = new TDemoSite;
        ASSERT_NO_FATAL_FAILURE(site_->Make());
    }
    static void TearDownTestSuite() {
        delete site_;
        site_ = nullptr;
    }

    // The caller ends the arguments with the program code, e.g. TSTI01. CLN_TEST_SCREEN_TRACE=1
    // makes the test screen trace its steps on standard error.
    static ChildResult Run(const std::string& user, std::vector<std::string> arguments) {
        std::vector<std::string> argv{CLN_WORKCENTER, "--programs", CLN_TEST_PROGRAMS,
                                      "--user",       user,         "--company",
                                      "DEMO",         "--database", "DEMO"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        std::vector<std::string> environment = site_->Environment();
        environment.push_back("CLN_TEST_SCREEN_TRACE=1");
        return RunChild(argv, environment);
    }

    static TSqlResult Query(const std::string& sql) { return site_->Query(sql); }

    // An empty list when no run has printed yet and the folder doesn't exist.
    static std::vector<std::string> PrintFiles() {
        std::vector<std::string> files;
        std::string folder = site_->Path() + "home/Marvest/Print";
        if (std::filesystem::exists(folder))
            for (const auto& entry : std::filesystem::directory_iterator(folder))
                files.push_back(entry.path().string());
        return files;
    }

    // The same pdftotext pipe as in the inspection tests: an empty text if popen fails.
    static std::string PdfText(const std::string& file) {
        std::string text;
        FILE* pipe = popen(("pdftotext -layout '" + file + "' -").c_str(), "r");
        char buffer[4096];
        for (size_t n; pipe && (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            text.append(buffer, n);
        if (pipe)
            pclose(pipe);
        return text;
    }

    static TDemoSite* site_;
};

TDemoSite* WorkCenterSite::site_ = nullptr;

// The latest inspection is printed by its keys joined with "/" in the screen's request. A preview
// leaves TA024 unchanged and opens no viewer. A print raises TA024 by one and logs one PRTLOG row
// for QC01. PRTLOG must hold exactly one row for QC01 and the folder exactly two files, which
// holds only while no other test of the suite prints.
TEST_F(WorkCenterSite, AScreensPrintRequestPrintsTheInspectionAndCountsIt) {
    TSqlRow row = Query("SELECT TA001, TA002, TA027, TA024, TA018 FROM GMPTA "
                        "ORDER BY TA002 DESC LIMIT 1")
                      .Rows.at(0);
    std::string keys = VarToStr(row[0]) + "/" + VarToStr(row[1]) + "/" + VarToStr(row[2]);
    std::string where = " WHERE TA001 = '" + VarToStr(row[0]) + "' AND TA002 = '" +
                        VarToStr(row[1]) + "' AND TA027 = '" + VarToStr(row[2]) + "'";
    int printed = row[3].AsInteger();

    ChildResult preview = Run("QC01", {"--extra", "preview:" + keys, "TSTI01"});
    EXPECT_EQ(preview.ExitCode, 0) << preview.Err;
    EXPECT_THAT(preview.Err, HasSubstr("[test screen] print answered True"));
    EXPECT_THAT(preview.Err, HasSubstr("[display] not opened without a display: open "));
    EXPECT_EQ(Query("SELECT TA024 FROM GMPTA" + where).Rows[0][0].AsInteger(), printed);

    ChildResult print = Run("QC01", {"--extra", "print:" + keys, "TSTI01"});
    EXPECT_EQ(print.ExitCode, 0) << print.Err;
    EXPECT_THAT(print.Err, HasSubstr("[test screen] print answered True"));
    EXPECT_EQ(Query("SELECT TA024 FROM GMPTA" + where).Rows[0][0].AsInteger(), printed + 1);
    EXPECT_EQ(Query("SELECT COUNT(*) FROM PRTLOG WHERE PL002 = 'QC01'").Rows[0][0].AsInteger(), 1);

    std::vector<std::string> files = PrintFiles();
    ASSERT_EQ(files.size(), 2u); // the preview and the print
    for (const std::string& file : files) {
        std::string text = PdfText(file);
        EXPECT_THAT(text, HasSubstr(VarToStr(row[1]))) << file;
        EXPECT_THAT(text, HasSubstr("洁净室检验记录")) << file;
        // TA018 is read as a float and printed as an integer, e.g. 12.0 gives "12".
        EXPECT_THAT(text, HasSubstr(std::to_string(static_cast<long long>(row[4].AsFloat()))));
    }
}

// No inspection ZZZZ/0/0001 exists; the refusal names it with dashes instead of slashes. The
// screen handles the refusal, so the process still exits 0 and no answer is traced.
TEST_F(WorkCenterSite, AnUnknownInspectionIsRefusedWithTheReason) {
    ChildResult run = Run("QC01", {"--extra", "print:ZZZZ/0/0001", "TSTI01"});
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_THAT(run.Err, HasSubstr("print refused: "));
    EXPECT_THAT(run.Err, HasSubstr("There is no inspection ZZZZ-0-0001 to print"));
    EXPECT_THAT(run.Err, Not(HasSubstr("print answered")));
}

// QC01 sends QC02 a notice linking a TSTI01 document. The highest NM001 after sending is the
// number of the notice just kept.
TEST_F(WorkCenterSite, ANoticeIsKeptForItsReceiverWhoOpensItsDocument) {
    const std::string condition = "TSTA.T001 = 'K-1' and TSTA.T002 = 7";
    ChildResult sent =
        Run("QC01", {"--notify", "QC02", "--extra", "notice:" + condition, "TSTI01"});
    EXPECT_EQ(sent.ExitCode, 0) << sent.Err;
    EXPECT_THAT(sent.Err, HasSubstr("[test screen] notice sent"));
    EXPECT_THAT(sent.Err, HasSubstr("kept for QC02"));
    int number = Query("SELECT MAX(NM001) FROM NTFMSG").Rows[0][0].AsInteger();

    // The sender has no notices of its own, and the receiver's line for the notice has a "*" after
    // the number.
    ChildResult sender = Run("QC01", {"--notices"});
    EXPECT_EQ(sender.Out, "No notices for QC01.\n");
    ChildResult list = Run("QC02", {"--notices"});
    EXPECT_EQ(list.ExitCode, 0) << list.Err;
    EXPECT_THAT(list.Out, HasSubstr(std::to_string(number) + " * "));
    EXPECT_THAT(list.Out, HasSubstr("from QC01: Test screen (TSTI01, " + condition + ")"));

    // A user who is not the receiver can't open the notice by its number (exit 1).
    ChildResult stranger = Run("QC01", {"--open-notice", std::to_string(number)});
    EXPECT_EQ(stranger.ExitCode, 1);
    EXPECT_THAT(stranger.Err, HasSubstr("QC01 has no notice " + std::to_string(number)));

    // Opening loads TSTI01's module with the notice's condition and runs the screen to its result
    // line. Afterwards the line shows spaces in place of the "*".
    ChildResult opened = Run("QC02", {"--open-notice", std::to_string(number)});
    EXPECT_EQ(opened.ExitCode, 0) << opened.Err;
    EXPECT_THAT(opened.Err, HasSubstr("libTSTI01C.so"));
    EXPECT_THAT(opened.Err, HasSubstr("condition=\"" + condition + "\""));
    EXPECT_EQ(opened.Out, "TSTI01: ResultCode=2 ReturnValue=Empty\n");
    EXPECT_THAT(Run("QC02", {"--notices"}).Out, HasSubstr(std::to_string(number) + "   "));
}

// A comma-separated --notify gives two receivers. The screen's message-centre task answers 0 and
// is kept for both, without the host being asked to start NTFY05.
TEST_F(WorkCenterSite, AMessageCentreTaskIsKeptInsteadOfStartingAProgram) {
    ChildResult sent =
        Run("QC03", {"--notify", "QC04,QC05", "--extra", "post:TSTA.T001 = 'P'", "TSTI01"});
    EXPECT_EQ(sent.ExitCode, 0) << sent.Err;
    EXPECT_THAT(sent.Err, HasSubstr("[test screen] message-centre task answered 0"));
    EXPECT_THAT(sent.Err, Not(HasSubstr("NTFY05 asked for")));
    for (const char* receiver : {"QC04", "QC05"})
        EXPECT_THAT(Run(receiver, {"--notices"}).Out,
                    HasSubstr("from QC03: Test screen (TSTI01, TSTA.T001 = 'P')"))
            << receiver;
}

// A condition with "or 1 = 1" is refused as the notice's link. NTFMSG keeps its count, and the
// sending run still exits 0.
TEST_F(WorkCenterSite, AHostileNoticeIsNotKept) {
    int before = Query("SELECT COUNT(*) FROM NTFMSG").Rows[0][0].AsInteger();
    ChildResult sent = Run("QC01", {"--extra", "notice:T001 = '1' or 1 = 1", "TSTI01"});
    EXPECT_EQ(sent.ExitCode, 0) << sent.Err;
    EXPECT_THAT(sent.Err, HasSubstr("[host] notice not kept: The notice's link is refused"));
    EXPECT_EQ(Query("SELECT COUNT(*) FROM NTFMSG").Rows[0][0].AsInteger(), before);
}

} // namespace
