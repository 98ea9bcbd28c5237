// The work center as a user runs it: a process started with a command line, loading program
// modules from a programs folder. The test program TSTI01 (the test screen library) traces
// what its screen goes through on standard error.
#include "support/ChildProcess.h"
#include "support/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/sql/SqliteConnection.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

/// A site a program can start on: a server root whose database DB01 holds the company's
/// system parameters (none), as a screen's start reads them.
const std::string& SiteRegistry() {
    // The static folder lives until the test program ends. The lambda runs only on the first call:
    // it writes the server settings, creates DB01.db with an empty SYSPARA table and writes the
    // registry file. Every later call answers the same registry path.
    static TempFolder site;
    static const std::string registry = [] {
        site.Write("server/MarvestS.ini", "[Database]\nEngine=SQLite\n");
        TSqliteConnection(site.Path() + "server/DB01.db")
            .Execute("CREATE TABLE SYSPARA (SP001 TEXT, SP002 TEXT, SP003 TEXT)");
        return site.Write("registry.ini", "[Software\\KTR\\Marvest]\nServerPath=" + site.Path() +
                                              "server\nClientPath=" + site.Path() + "client\n");
    }();
    return registry;
}

// Every run is headless and gets the screen trace and the shared site's registry; programs
// defaults to the test programs folder.
ChildResult RunWorkCenter(std::vector<std::string> arguments,
                          const std::string& programs = CLN_TEST_PROGRAMS) {
    std::vector<std::string> argv{CLN_WORKCENTER, "--headless", "--programs", programs};
    // The check looks only for "--database": a caller that passes it must also give --company,
    // because neither default is added then.
    if (std::find(arguments.begin(), arguments.end(), "--database") == arguments.end())
        argv.insert(argv.end(), {"--company", "C01", "--database", "DB01"});
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return RunChild(argv, {"CLN_TEST_SCREEN_TRACE=1", "MARVEST_REGISTRY=" + SiteRegistry()});
}

/// Whether `text` holds the parts in this order.
::testing::AssertionResult InOrder(const std::string& text, const std::vector<std::string>& parts) {
    // Each part is searched from the end of the previous match, so the parts must appear in order
    // without overlapping. With text "a b a", parts {"b", "a"} succeed ("b" at 2, "a" at 4), and
    // {"a", "a", "a"} fail at the third part.
    std::size_t at = 0;
    for (const std::string& part : parts) {
        std::size_t found = text.find(part, at);
        if (found == std::string::npos)
            return ::testing::AssertionFailure()
                   << "\"" << part << "\" missing after position " << at << " in:\n"
                   << text;
        at = found + part.size();
    }
    return ::testing::AssertionSuccess();
}

// --help needs no site, registry or program.
TEST(WorkCenterTest, HelpDescribesTheCommandLineAndTheDisplay) {
    ChildResult run = RunChild({CLN_WORKCENTER, "--help"});
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_THAT(run.Out, StartsWith("Usage: CorvaneWorkCenter [options] PROGRAM"));
    EXPECT_THAT(run.Out, HasSubstr("--programs FOLDER"));
    EXPECT_THAT(run.Out, HasSubstr("Display: windows (Qt) when a display exists"));
    EXPECT_THAT(run.Out, HasSubstr("with --headless or without a display,\nnone (headless)"));
    EXPECT_THAT(run.Out, HasSubstr("--headless "));
}

// The site here has only a client root. Each queue line holds time, sender, company, program and
// text, separated by tabs.
TEST(WorkCenterTest, ShowsAUsersWaitingPagerMessagesAndEmptiesTheQueue) {
    TempFolder site;
    std::string registry = site.Write(
        "registry.ini", "[Software\\KTR\\Marvest]\nClientPath=" + site.Path() + "client\n");
    // The file holds a literal backslash-r-backslash-n, which the work center turns into a line
    // break. Empty company and program fields leave out the parentheses.
    std::string queue = site.Write("client/Pager/QC01.txt",
                                   "2024-01-05 08:00:00\tQA01\tDEMO\tCLNI07\tQL24-0001 waits\\r\\n"
                                   "for your sign-off\n"
                                   "2024-01-05 09:30:00\tQA02\t\t\tsecond\n");
    std::vector<std::string> environment{"MARVEST_REGISTRY=" + registry};
    ChildResult run = RunChild({CLN_WORKCENTER, "--user", "QC01", "--messages"}, environment);
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(run.Out, "2024-01-05 08:00:00 from QA01 (DEMO, CLNI07):\n"
                       "    QL24-0001 waits\n"
                       "    for your sign-off\n"
                       "2024-01-05 09:30:00 from QA02:\n"
                       "    second\n");
    // Showing the messages removes the queue file, so the second run finds none.
    EXPECT_FALSE(std::filesystem::exists(queue));
    run = RunChild({CLN_WORKCENTER, "--user", "QC01", "--messages"}, environment);
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(run.Out, "No messages for QC01.\n");
}

// Without --headless and with Qt's offscreen platform the run uses windows. Closing itself must
// take the screen from OnShow through OnClose to its destruction.
TEST(WorkCenterTest, WithADisplayTheScreenRunsInQtWindowsUntilItClosesItself) {
    // Qt's offscreen platform stands for a display; the screen posts itself WM_CLOSE.
    ChildResult run = RunChild({CLN_WORKCENTER, "--programs", CLN_TEST_PROGRAMS, "--company", "C01",
                                "--database", "DB01", "--extra", "close", "TSTI01"},
                               {"CLN_TEST_SCREEN_TRACE=1", "QT_QPA_PLATFORM=offscreen",
                                "MARVEST_REGISTRY=" + SiteRegistry()});
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(run.Out, "TSTI01: ResultCode=2 ReturnValue=Empty\n");
    EXPECT_TRUE(
        InOrder(run.Err, {"[host] display: windows (Qt)", "[test screen] screen OnShow",
                          "[TSTI01] event 272: screen shown", "[test screen] screen OnClose",
                          "[TSTI01] event 304: screen destroyed"}));
    // Lines starting with "[display]" come only from the headless log, so none may appear.
    EXPECT_EQ(run.Err.find("[display]"), std::string::npos) << "nothing went to the headless log";
}

// The Qt renderer and Qt itself are loaded only when windows are shown, the print program's
// drawing and printing libraries only when it draws a page, PostgreSQL's only for a site on
// PostgreSQL: the dynamic linker's log (LD_DEBUG=files, on standard error) names every
// library the run loads.
struct QtLoadCase {
    // Used as the test name's suffix.
    const char* Name;
    std::vector<std::string> Display; ///< extra arguments and environment for the display
    // Whether both Qt's core library and the renderer library must appear in the loader's log.
    bool QtLoaded;
};

class WorkCenterQtLoadTest : public ::testing::TestWithParam<QtLoadCase> {};

// Items with "=" go into the environment and the others onto the command line, before the program
// code. For Headless, "--headless" joins argv and "QT_QPA_PLATFORM=offscreen" joins the
// environment.
TEST_P(WorkCenterQtLoadTest, LoadsQtOnlyForWindowsAndNeitherPrintingNorPostgreSql) {
    const QtLoadCase& test = GetParam();
    std::vector<std::string> argv{CLN_WORKCENTER, "--programs", CLN_TEST_PROGRAMS,
                                  "--company",    "C01",        "--database",
                                  "DB01",         "--extra",    "close"};
    std::vector<std::string> environment{"CLN_TEST_SCREEN_TRACE=1", "LD_DEBUG=files",
                                         "MARVEST_REGISTRY=" + SiteRegistry()};
    for (const std::string& item : test.Display)
        (item.find('=') == std::string::npos ? argv : environment).push_back(item);
    argv.push_back("TSTI01");
    ChildResult run = RunChild(argv, environment);
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_THAT(run.Err, HasSubstr("[TSTI01] event 272: screen shown"));
    // LD_DEBUG=files makes the dynamic linker log every library it opens on standard error, so a
    // name found in run.Err means the library was loaded.
    bool qtLoaded = run.Err.find("libQt6Core.so") != std::string::npos;
    bool rendererLoaded = run.Err.find("libCorvaneQtWindows.so") != std::string::npos;
    EXPECT_EQ(qtLoaded, test.QtLoaded);
    EXPECT_EQ(rendererLoaded, test.QtLoaded);
    // TSTI01 with "close" neither prints nor uses PostgreSQL (the site is on SQLite), so none of
    // these may load in any case.
    for (const char* unused :
         {"libCorvanePrint.so", "libcups.so", "libpangocairo", "libpq.so", "libpg_query.so"})
        EXPECT_EQ(run.Err.find(unused), std::string::npos) << unused << " loaded";
}

// --headless keeps Qt out even when the offscreen platform is available. Empty DISPLAY,
// WAYLAND_DISPLAY and QT_QPA_PLATFORM mean no display. The offscreen platform alone loads Qt and
// the renderer.
INSTANTIATE_TEST_SUITE_P(
    Display, WorkCenterQtLoadTest,
    ::testing::Values(QtLoadCase{"Headless", {"--headless", "QT_QPA_PLATFORM=offscreen"}, false},
                      QtLoadCase{
                          "NoDisplay", {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM="}, false},
                      QtLoadCase{"Offscreen", {"QT_QPA_PLATFORM=offscreen"}, true}),
    [](const ::testing::TestParamInfo<QtLoadCase>& info) { return std::string(info.param.Name); });

TEST(WorkCenterTest, WithoutItsWindowsLibraryADisplayRunEndsWithTheReason) {
    // A work center whose folder lacks the windows library: headless it still runs.
    TempFolder bin;
    // A copy of the executable in an empty folder has no windows library beside it. The permission
    // call gives the owner read, write and execute.
    std::string workCenter = bin.Path() + "CorvaneWorkCenter";
    std::filesystem::copy_file(CLN_WORKCENTER, workCenter);
    std::filesystem::permissions(workCenter, std::filesystem::perms::owner_all);
    std::vector<std::string> argv{
        workCenter,   "--programs", CLN_TEST_PROGRAMS, "--company", "C01",
        "--database", "DB01",       "--extra",         "close",     "TSTI01"};
    ChildResult run =
        RunChild(argv, {"QT_QPA_PLATFORM=offscreen", "MARVEST_REGISTRY=" + SiteRegistry()});
    // With a display the run ends with exit 1, naming the library's path in the copy's folder, and
    // no program event happens.
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_THAT(run.Err, HasSubstr("CorvaneWorkCenter: Windows cannot be shown: the library " +
                                   bin.Path() + "libCorvaneQtWindows.so cannot be loaded"));
    EXPECT_EQ(run.Err.find("[TSTI01] event"), std::string::npos) << "no program was started";

    // --headless goes right after the executable; with it, the same copy runs the screen and exits
    // 0.
    argv.insert(argv.begin() + 1, "--headless");
    run = RunChild(argv, {"QT_QPA_PLATFORM=offscreen", "MARVEST_REGISTRY=" + SiteRegistry()});
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_THAT(run.Err, HasSubstr("[TSTI01] event 272: screen shown"));
}

// The code "tsti01" is given in lower case, and the module, trace and result line use TSTI01.
// Because --database is passed, RunWorkCenter adds no defaults, and the test gives --company
// itself.
TEST(WorkCenterTest, RunsAProgramThroughItsWholeLifecycleAndReportsWhatItHandedBack) {
    ChildResult run =
        RunWorkCenter({"--user", "U01", "--company", "C01", "--database", "DB01", "tsti01"});
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(run.Out, "TSTI01: ResultCode=2 ReturnValue=Empty\n");
    EXPECT_TRUE(InOrder(run.Err, {
                                     "[host] display: none (headless)",
                                     "[host] loading " CLN_TEST_PROGRAMS "/libTSTI01C.so",
                                     "[TSTI01] event 256: screen created",
                                     "[test screen] StartProgram",
                                     "[TSTI01] opened: session [\"U01\", \"C01\",",
                                     "[test screen] UpdateButtons mask=511 mode=0",
                                     "[test screen] screen OnShow",
                                     "[TSTI01] event 272: screen shown",
                                     "closing it",
                                     "[test screen] screen OnClose",
                                     "[TSTI01] event 320: screen closed",
                                     "[test screen] screen OnDestroy",
                                     "[TSTI01] event 304: screen destroyed",
                                 }));
}

// These are the values the test screen traces for --rights 2 and --mode 10: mask 264 in
// UpdateButtons and OnShow, and mode 9 in OnShow. The mode parameter and the condition arrive
// unchanged.
TEST(WorkCenterTest, RightsModeAndConditionFromTheCommandLineReachTheScreen) {
    ChildResult run = RunWorkCenter({"--rights", "2", "--mode", "10", "--mode-param", "K-1",
                                     "--condition", "GMPTA.TA001='A'", "TSTI01"});
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_THAT(run.Err, HasSubstr("[test screen] UpdateButtons mask=264 mode=0"));
    EXPECT_THAT(run.Err, HasSubstr("screen OnShow mask=264 mode=9 param=\"K-1\" "
                                   "condition=\"GMPTA.TA001='A'\""));

    // Mode 7 makes the screen answer ResultCode=1, where the other runs answer 2.
    ChildResult edit = RunWorkCenter({"--mode", "7", "TSTI01"});
    EXPECT_EQ(edit.Out, "TSTI01: ResultCode=1 ReturnValue=Empty\n");
}

// In a modal run without a display the form closes with Cancel, and the modal run returns Empty
// after the close and destroy events.
TEST(WorkCenterTest, RunsAProgramModally) {
    ChildResult run = RunWorkCenter({"--modal", "TSTI01"});
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(run.Out, "TSTI01: ResultCode=2 ReturnValue=Empty\n");
    EXPECT_TRUE(
        InOrder(run.Err,
                {// The start captions the screen with the program name (none on this site) and
                 // the company's KTR002 (none).
                 "[display] modal form TTestScreen \"[]\": no display, "
                 "closed with Cancel",
                 "[TSTI01] event 320", "[TSTI01] event 304", "[TSTI01] modal run returned Empty"}));
}

// "launch:TSTI01" makes the screen ask the host to start TSTI01 again, so two result lines are
// printed. An unknown program code answers -1 to the screen, and the outer run still exits 0.
TEST(WorkCenterTest, AScreenCanStartAnotherProgramThroughTheHostManager) {
    ChildResult run = RunWorkCenter({"--extra", "launch:TSTI01", "TSTI01"});
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_THAT(run.Err, HasSubstr("[host] program TSTI01 asked for"));
    EXPECT_THAT(run.Err, HasSubstr("[test screen] ExecWork TSTI01 answered 0"));
    EXPECT_EQ(run.Out, "TSTI01: ResultCode=2 ReturnValue=Empty\n"
                       "TSTI01: ResultCode=2 ReturnValue=Empty\n");

    ChildResult missing = RunWorkCenter({"--extra", "launch:NOPE01", "TSTI01"});
    EXPECT_EQ(missing.ExitCode, 0) << missing.Err;
    EXPECT_THAT(missing.Err, HasSubstr("[test screen] ExecWork NOPE01 answered -1"));
}

// ExitCode is 1 for a module or program that fails and 2 for a bad command line, as the cases
// below show.
struct FailureCase {
    const char* Name;
    std::vector<std::string> Arguments;
    int ExitCode;
    const char* Message;
};

// gtest prints a parameter with this function, so failure messages name the case instead of
// dumping the struct's bytes.
void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.Name;
}

class WorkCenterFailureTest : public ::testing::TestWithParam<FailureCase> {};

// Every failure names the work center before its message and prints no result line on standard
// output.
TEST_P(WorkCenterFailureTest, ExitsNonZeroWithAClearMessage) {
    const FailureCase& c = GetParam();
    ChildResult run = RunWorkCenter(c.Arguments);
    EXPECT_EQ(run.ExitCode, c.ExitCode) << run.Err;
    EXPECT_THAT(run.Err, HasSubstr("CorvaneWorkCenter: " + std::string(c.Message)));
    EXPECT_EQ(run.Out, "");
}

// TSTX01's module exports no GetController. "../TSTI01" is refused as a program code. NoProgram
// passes no arguments, though RunWorkCenter still adds company and database. 300 is outside the 0
// to 255 range of --rights.
INSTANTIATE_TEST_SUITE_P(
    Failures, WorkCenterFailureTest,
    ::testing::Values(
        FailureCase{"NoModuleFile",
                    {"TSTZ99"},
                    1,
                    "There is no module file " CLN_TEST_PROGRAMS "/libTSTZ99C.so"},
        FailureCase{"NoExport",
                    {"TSTX01"},
                    1,
                    "The module " CLN_TEST_PROGRAMS "/libTSTX01C.so has no GetController export"},
        FailureCase{"OpenRaises",
                    {"--extra", "throw", "TSTI01"},
                    1,
                    "Program TSTI01 could not be opened: The test screen refuses to start"},
        FailureCase{"OpenRefuses",
                    {"--extra", "refuse", "TSTI01"},
                    1,
                    "Program TSTI01 refused its start parameters"},
        FailureCase{"BadRights",
                    {"--rights", "300", "TSTI01"},
                    2,
                    "--rights takes a number from 0 to 255, not \"300\""},
        FailureCase{"BadProgramCode", {"../TSTI01"}, 2, "A program code is letters and digits"},
        FailureCase{"NoProgram", {}, 2, "Which program?"},
        FailureCase{"UnknownOption", {"--colour", "red", "TSTI01"}, 2, "Unknown option --colour"}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.Name; });

// A file with the module's name holding plain text must be reported as a module that can't be
// loaded, with exit code 1, not a crash.
TEST(WorkCenterTest, ABadModuleFileIsReportedAndNothingCrashes) {
    TempFolder programs;
    programs.Write("libTSTB01C.so", "this is no shared library\n");
    ChildResult run = RunWorkCenter({"TSTB01"}, programs.Path());
    EXPECT_EQ(run.ExitCode, 1) << run.Err;
    EXPECT_THAT(run.Err, HasSubstr("CorvaneWorkCenter: The module " + programs.Path() +
                                   "libTSTB01C.so cannot be loaded"));
}

} // namespace
