/*
 * Exercises WriteAlertLog, which appends one timestamped line per call to
 * Log/Alert_<name>_<period>.log below the client root, else the server root, else the program's
 * own folder. Each test writes a registry file into a temporary folder and points the registry
 * environment variable at it. It then reads the log back to check file names, line shape, refused
 * names, an unwritable root and lines written by several processes at once.
 */
#include "runtime/AlertLog.h"

#include "platform/rtl/DateUtils.h"
#include "platform/rtl/FileUtils.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class AlertLogTest : public ::testing::Test {
protected:
    TempFolder site;
    std::optional<ScopedEnv> registry;

    void SetRegistry(const std::string& values) {
        // The registry file holds one section with the given key=value lines, and the path Write
        // returns becomes the variable's value.
        registry.emplace("MARVEST_REGISTRY",
                         site.Write("registry.ini", "[Software\\KTR\\Marvest]\n" + values));
    }
    // getline drops only the \n, so each line keeps the \r of its CRLF ending.
    static std::vector<std::string> Lines(const std::string& file) {
        std::ifstream in(file);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
};

} // namespace

TEST_F(AlertLogTest, WritesDatedLinesUnderTheClientRoot) {
    // Both roots are set. The client one, given without a final slash and two levels deep, is the
    // one used, and its Log folder is created.
    SetRegistry("ClientPath=" + site.Path() + "client/deep\nServerPath=" + site.Path() +
                "server\n");
    ASSERT_TRUE(WriteAlertLog("libstrs", "LINE[2735] bad code page", "D"));
    std::string file =
        site.Path() + "client/deep/Log/Alert_libstrs_" + FormatDateTime("yyyymmdd", Now()) + ".log";
    auto lines = Lines(file);
    ASSERT_EQ(lines.size(), 1u) << file;
    std::regex shape(
        R"(\[\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2}:\d{3}\] LINE\[2735\] bad code page\r)");
    EXPECT_TRUE(std::regex_match(lines[0], shape)) << lines[0];
}

TEST_F(AlertLogTest, PeriodsAndNamesShapeTheFileName) {
    SetRegistry("ServerPath=" + site.Path() + "server/\n");
    double now = Now();
    ASSERT_TRUE(WriteAlertLog("CLNI07", "monthly", "M"));
    ASSERT_TRUE(WriteAlertLog("CLNI07", "yearly", "Y"));
    // A period letter other than D, M or Y gives a daily name, the same as D.
    ASSERT_TRUE(WriteAlertLog("CLNI07", "other letter", "Q"));
    ASSERT_TRUE(WriteAlertLog("Class BaseCF-476.txt", "with a point", "D"));
    std::string log = site.Path() + "server/Log/";
    EXPECT_TRUE(FileExists(log + "Alert_CLNI07_" + FormatDateTime("yyyymm", now) + ".log"));
    EXPECT_TRUE(FileExists(log + "Alert_CLNI07_" + FormatDateTime("yyyy", now) + ".log"));
    EXPECT_TRUE(FileExists(log + "Alert_CLNI07_" + FormatDateTime("yyyymmdd", now) + ".log"));
    // A name holding a point gets no .log appended.
    EXPECT_TRUE(FileExists(log + "Alert_Class BaseCF-476.txt_" + FormatDateTime("yyyymmdd", now)));
}

TEST_F(AlertLogTest, ATextWithLineBreaksStaysOnItsOneLine) {
    SetRegistry("ClientPath=" + site.Path() + "client/\n");
    ASSERT_TRUE(WriteAlertLog("libstrs", "first\r\nsecond\nthird\rC:\\temp\\n", "D"));
    ASSERT_TRUE(WriteAlertLog("libstrs", "next entry", "D"));
    auto lines = Lines(site.Path() + "client/Log/Alert_libstrs_" +
                       FormatDateTime("yyyymmdd", Now()) + ".log");
    ASSERT_EQ(lines.size(), 2u);
    std::string first = lines[0].substr(lines[0].find("] ") + 2);
    // Breaks become backslash escapes and each backslash is doubled, so the literal C:\temp\n
    // stays distinct from an escaped break.
    EXPECT_EQ(first, "first\\r\\nsecond\\nthird\\rC:\\\\temp\\\\n\r");
    EXPECT_NE(lines[1].find("] next entry"), std::string::npos);
}

TEST_F(AlertLogTest, ALogNameCannotLeaveTheLogFolder) {
    SetRegistry("ClientPath=" + site.Path() + "client/\n");
    site.Write("client/Log/keep", "");
    // This folder exists so that sub/name would have somewhere to land if it were accepted.
    std::filesystem::create_directories(site.Path() + "client/Log/Alert_sub");
    for (const char* name : {"sub/../../escaped", "sub/name", "..", "a\\b"})
        EXPECT_FALSE(WriteAlertLog(name, "text", "D")) << name;
    std::vector<std::string> written;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(site.Path()))
        if (entry.is_regular_file())
            written.push_back(entry.path().filename().string());
    std::sort(written.begin(), written.end());
    // Only the two files the test made exist, so no refused name wrote anything.
    EXPECT_EQ(written, (std::vector<std::string>{"keep", "registry.ini"}));
    EXPECT_TRUE(WriteAlertLog("CLNI07", "text", "D"));
}

TEST_F(AlertLogTest, UnwritableFolderGivesFalse) {
    // A regular file stands where the client root folder must go, so its Log folder cannot be
    // made.
    site.Write("blocked", "a file where the client root should be");
    SetRegistry("ClientPath=" + site.Path() + "blocked/\n");
    EXPECT_FALSE(WriteAlertLog("libstrs", "nowhere to go", "D"));
}

TEST_F(AlertLogTest, WithoutRootsTheLogGoesBesideTheProgram) {
    SetRegistry("ProfileType=0\n");
    EXPECT_EQ(GetMarvestPath(), "");
    // The process id keeps the name apart from other runs. The file lies outside the temporary
    // folder, so it is deleted by hand.
    std::string name = "test-" + std::to_string(getpid());
    ASSERT_TRUE(WriteAlertLog(name, "beside the program", "D"));
    std::string file = ExtractFilePath(GetModuleFileName()) + "Log/Alert_" + name + "_" +
                       FormatDateTime("yyyymmdd", Now()) + ".log";
    EXPECT_TRUE(FileExists(file)) << file;
    DeleteFile(file);
}

TEST_F(AlertLogTest, ConcurrentProcessesNeverInterleaveInsideALine) {
    SetRegistry("ClientPath=" + site.Path() + "\n");
    const int processes = 4, linesEach = 200;
    std::vector<pid_t> children;
    for (int p = 0; p < processes; ++p) {
        pid_t child = fork();
        if (child == 0) {
            std::string text = "process " + std::to_string(p) + " " + std::string(300, 'a' + p);
            for (int i = 0; i < linesEach; ++i)
                WriteAlertLog("shared", text, "D");
            // _exit ends the child without running the test framework's or the static destructors
            // inherited from the parent.
            _exit(0);
        }
        children.push_back(child);
    }
    for (pid_t child : children)
        waitpid(child, nullptr, 0);
    auto lines =
        Lines(site.Path() + "Log/Alert_shared_" + FormatDateTime("yyyymmdd", Now()) + ".log");
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(processes * linesEach));
    // The backreference makes all 300 letters equal, so a line spliced from two writers fails; the
    // check below ties the letter to the process digit.
    std::regex shape(R"(\[[^\]]+\] process (\d) ([a-d])\2{299}\r)");
    for (const auto& line : lines) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(line, match, shape)) << line.substr(0, 80);
        EXPECT_EQ(match[2].str()[0] - 'a', std::stoi(match[1].str()));
    }
}
