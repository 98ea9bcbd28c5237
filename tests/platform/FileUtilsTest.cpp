/*
 * Checks the path, folder and file helpers against the real file system. String-only path
 * splitting comes first, then a fixture that makes a fresh temporary folder for each test in SetUp
 * and removes it with everything in it in TearDown. File tests work only inside folder_, which
 * always ends in '/', so their paths are built by plain concatenation. Later tests lower the
 * process file-size limit, fork writer processes and look up the running module and user, so they
 * depend on a POSIX system.
 */
#include "platform/rtl/FileUtils.h"

#include "platform/rtl/Exceptions.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <pwd.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Each row gives a path and the folder, name and extension expected of it. For example,
// "archive.tar.gz" keeps only the last dot's ".gz", a dot inside a folder name such as "data.d"
// never counts, and a name that starts with a dot, like ".profile", is all extension.
TEST(FileUtilsPathTest, SplitsPathsIntoFolderNameAndExtension) {
    struct Case {
        std::string path, folder, name, ext;
    };
    const Case cases[] = {
        {"/srv/data/report.txt", "/srv/data/", "report.txt", ".txt"},
        {"archive.tar.gz", "", "archive.tar.gz", ".gz"},
        {"/srv/data.d/readme", "/srv/data.d/", "readme", ""},
        {"/srv/data/", "/srv/data/", "", ""},
        {"/", "/", "", ""},
        {"", "", "", ""},
        {"/home/user/.profile", "/home/user/", ".profile", ".profile"},
        {"相片/洁净室.ini", "相片/", "洁净室.ini", ".ini"},
    };
    for (const Case& c : cases) {
        // SCOPED_TRACE adds the path to any failure inside the loop, so a failing row can be told
        // apart from the others.
        SCOPED_TRACE(c.path);
        EXPECT_EQ(ExtractFilePath(c.path), c.folder);
        EXPECT_EQ(ExtractFileName(c.path), c.name);
        EXPECT_EQ(ExtractFileExt(c.path), c.ext);
    }
}

// Only the last extension of the name is replaced and a dot in the folder is ignored; an empty new
// extension drops the old one.
TEST(FileUtilsPathTest, ChangesTheExtensionOfTheFileNameOnly) {
    EXPECT_EQ(ChangeFileExt("/srv/a.d/file", ".ini"), "/srv/a.d/file.ini");
    EXPECT_EQ(ChangeFileExt("x.tar.gz", ".zip"), "x.tar.zip");
    EXPECT_EQ(ChangeFileExt("/srv/x.txt", ""), "/srv/x");
}

TEST(FileUtilsPathTest, AddsAndDropsTheTrailingDelimiter) {
    EXPECT_EQ(IncludeTrailingPathDelimiter("/srv"), "/srv/");
    EXPECT_EQ(IncludeTrailingPathDelimiter("/srv/"), "/srv/");
    // Edge cases: an empty path turns into "/", and the root "/" keeps its only delimiter when
    // trailing ones are dropped.
    EXPECT_EQ(IncludeTrailingPathDelimiter(""), "/");
    EXPECT_EQ(ExcludeTrailingPathDelimiter("/srv/"), "/srv");
    EXPECT_EQ(ExcludeTrailingPathDelimiter("/srv"), "/srv");
    EXPECT_EQ(ExcludeTrailingPathDelimiter("/"), "/");
    EXPECT_TRUE(IsAbsolutePath("/srv"));
    EXPECT_FALSE(IsAbsolutePath("srv/x"));
    EXPECT_FALSE(IsAbsolutePath(""));
}

// Gives each test its own empty folder, returned with a trailing '/'. remove_all deletes it even
// when a test stops halfway.
class FileUtilsTest : public testing::Test {
protected:
    void SetUp() override { folder_ = CreateTempDirectory("FileUtilsTest."); }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::string folder_;
};

TEST_F(FileUtilsTest, CreatesUniqueEmptyTempFolders) {
    EXPECT_TRUE(DirectoryExists(folder_));
    EXPECT_EQ(folder_.back(), '/');
    // Stripping the trailing '/' and taking the folder part must give the temp directory itself,
    // so the new folder sits directly inside it.
    EXPECT_EQ(ExtractFilePath(ExcludeTrailingPathDelimiter(folder_)), GetTempDirectory());
    std::string other = CreateTempDirectory("FileUtilsTest.");
    EXPECT_NE(other, folder_);
    std::filesystem::remove_all(other);
    EXPECT_TRUE(std::filesystem::is_empty(folder_));
}

TEST_F(FileUtilsTest, TempDirectoryFollowsTmpdir) {
    const char* old = std::getenv("TMPDIR");
    std::string saved = old ? old : "";
    // TMPDIR is set without a trailing '/', so the expectation also checks that GetTempDirectory
    // appends one.
    setenv("TMPDIR", ExcludeTrailingPathDelimiter(folder_).c_str(), 1);
    std::string temp = GetTempDirectory();
    // The old value is put back, or the variable unset if there was none, before the check, so a
    // failing expectation cannot leave TMPDIR changed for later tests.
    old ? setenv("TMPDIR", saved.c_str(), 1) : unsetenv("TMPDIR");
    EXPECT_EQ(temp, folder_);
}

TEST_F(FileUtilsTest, ForcesNestedFolders) {
    std::string nested = folder_ + "a/b/c";
    EXPECT_TRUE(ForceDirectories(nested));
    EXPECT_TRUE(DirectoryExists(nested));
    EXPECT_TRUE(ForceDirectories(nested)); // already there
    WriteFileText(folder_ + "file", "x");
    // A regular file in the way of a folder component makes ForceDirectories return false rather
    // than throw; an empty path fails the same way.
    EXPECT_FALSE(ForceDirectories(folder_ + "file/sub"));
    EXPECT_FALSE(ForceDirectories(""));
}

TEST_F(FileUtilsTest, TellsFilesFromFolders) {
    WriteFileText(folder_ + "file", "");
    EXPECT_TRUE(FileExists(folder_ + "file"));
    EXPECT_FALSE(DirectoryExists(folder_ + "file"));
    EXPECT_FALSE(FileExists(folder_));
    EXPECT_TRUE(DirectoryExists(folder_));
    EXPECT_FALSE(FileExists(folder_ + "missing"));
    EXPECT_FALSE(DirectoryExists(folder_ + "missing"));
}

TEST_F(FileUtilsTest, WritesAndReadsBytesUnchanged) {
    // The explicit length keeps the bytes after the embedded zero, which the const char*
    // constructor would cut off. CR-LF pairs, high bytes and UTF-8 must come back unchanged, with
    // no newline translation.
    const std::string text("line 1\r\n\0\xBD\xE0 洁净\n", 17);
    WriteFileText(folder_ + "data.bin", text);
    EXPECT_EQ(ReadFileText(folder_ + "data.bin"), text);
    // A shorter second write must truncate the file, leaving no tail of the longer content.
    WriteFileText(folder_ + "data.bin", "short");
    EXPECT_EQ(ReadFileText(folder_ + "data.bin"), "short");
}

TEST_F(FileUtilsTest, ReadAndWriteFailuresNameThePath) {
    // Runs action and requires an EInOutError whose message contains path. No exception records a
    // failure, and an exception of any other type escapes and fails the test.
    auto expectInOutError = [](auto action, const std::string& path) {
        try {
            action();
            ADD_FAILURE() << "no error for " << path;
        } catch (const EInOutError& error) {
            EXPECT_NE(error.Message().find(path), std::string::npos) << error.Message();
        }
    };
    std::string missing = folder_ + "missing.txt";
    expectInOutError([&] { ReadFileText(missing); }, missing);
    // Reading a folder is an error too, not an empty result.
    expectInOutError([&] { ReadFileText(folder_); }, folder_);
    std::string unreachable = folder_ + "no/such/folder.txt";
    expectInOutError([&] { WriteFileText(unreachable, "x"); }, unreachable);
}

/// While alive, no file of this process may grow past `bytes` (a full disk, as a write sees it).
class TFileSizeLimit {
public:
    // Saves the current limit and the SIGXFSZ handler first. Ignoring SIGXFSZ makes a write past
    // the limit fail with an error instead of ending the process, and only the soft limit is
    // lowered, so the destructor can raise it back.
    explicit TFileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = saved_;
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    // Restores the limit before the handler, so no write can meet the low limit while SIGXFSZ has
    // its old action again.
    ~TFileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }

private:
    rlimit saved_{};
    void (*previous_)(int) = nullptr;
};

// A write that fails part way, here 4096 bytes against a 64-byte limit, must leave the earlier
// content readable. A later successful replace must keep the file's mode and leave no other
// entries in the folder.
TEST_F(FileUtilsTest, AFailedWriteLeavesTheOldContentAndNoLeftovers) {
    std::string path = folder_ + "settings.ini";
    WriteFileText(path, "[Grid]\nWidth=80\n");
    // A distinct mode set up front lets the check below see whether replacing the file kept it.
    chmod(path.c_str(), 0640);
    {
        // The limit holds only within this block, so the reads and writes after it run without it.
        TFileSizeLimit full(64);
        EXPECT_THROW(WriteFileText(path, std::string(4096, 'x')), EInOutError);
    }
    EXPECT_EQ(ReadFileText(path), "[Grid]\nWidth=80\n");
    WriteFileText(path, "[Grid]\nWidth=90\n");
    EXPECT_EQ(ReadFileText(path), "[Grid]\nWidth=90\n");
    struct stat status {};
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0640u) << "a replaced file keeps its mode";
    // Any extra file left behind by either write, failed or successful, would show up in this
    // listing.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder_))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"settings.ini"});
}

// Writing through a symbolic link must update the target and keep the link itself a link.
TEST_F(FileUtilsTest, WritingThroughALinkReplacesTheLinkedFile) {
    WriteFileText(folder_ + "real.ini", "old");
    std::filesystem::create_symlink(folder_ + "real.ini", folder_ + "link.ini");
    WriteFileText(folder_ + "link.ini", "new");
    EXPECT_TRUE(std::filesystem::is_symlink(folder_ + "link.ini"));
    EXPECT_EQ(ReadFileText(folder_ + "real.ini"), "new");
}

TEST_F(FileUtilsTest, DeletesFilesButNotFolders) {
    WriteFileText(folder_ + "file", "x");
    EXPECT_TRUE(DeleteFile(folder_ + "file"));
    EXPECT_FALSE(FileExists(folder_ + "file"));
    // Deleting reports false for a file that is already gone and for a folder, which it leaves in
    // place.
    EXPECT_FALSE(DeleteFile(folder_ + "file"));
    ForceDirectories(folder_ + "sub");
    EXPECT_FALSE(DeleteFile(folder_ + "sub"));
    EXPECT_TRUE(DirectoryExists(folder_ + "sub"));
}

TEST_F(FileUtilsTest, AppendsLinesCreatingTheFile) {
    std::string log = folder_ + "log.txt";
    EXPECT_TRUE(AppendLineToFile(log, "first"));
    EXPECT_TRUE(AppendLineToFile(log, "第二"));
    EXPECT_EQ(ReadFileText(log), "first\n第二\n");
    // Append failures come back as false, not as exceptions: both an unreachable folder and a path
    // that is itself a folder fail.
    EXPECT_FALSE(AppendLineToFile(folder_ + "no/such/log.txt", "x"));
    EXPECT_FALSE(AppendLineToFile(folder_, "x"));
}

// Six forked children each append 300 tagged lines of 3000 repeated letters. The parent then
// requires every line to be whole and each child's indices to appear in the order 0, 1, 2 and so
// on, with 1800 lines in all.
TEST_F(FileUtilsTest, ConcurrentAppendsNeverMixInsideALine) {
    const std::string log = folder_ + "shared.log";
    const int processes = 6;
    const int linesEach = 300;
    const std::size_t padding = 3000; // far more than one pipe buffer's atomic size
    std::vector<pid_t> children;
    for (int p = 0; p < processes; ++p) {
        pid_t child = fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
            bool ok = true;
            // Every append still runs after a failure, because the call comes before && ok; the
            // child's exit status reports whether any append failed.
            for (int i = 0; i < linesEach; ++i)
                ok = AppendLineToFile(log, std::to_string(p) + ":" + std::to_string(i) + ":" +
                                               std::string(padding, static_cast<char>('a' + p))) &&
                     ok;
            // _exit ends the child without running atexit handlers or flushing inherited stdio
            // buffers, so the forked copy of the test framework does nothing more.
            _exit(ok ? 0 : 1);
        }
        children.push_back(child);
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    std::istringstream lines(ReadFileText(log));
    std::map<int, int> nextIndex;
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        ++count;
        int p = -1, i = -1;
        std::istringstream fields(line);
        fields >> p;
        // ignore(1) skips the ':' between the process number and the line number; the rest of the
        // line is checked whole below.
        fields.ignore(1) >> i;
        ASSERT_TRUE(p >= 0 && p < processes) << line.substr(0, 40);
        std::string expected =
            std::to_string(p) + ":" + std::to_string(i) + ":" + std::string(padding, 'a' + p);
        ASSERT_EQ(line, expected) << "line " << count << " is mixed";
        // The map entry starts at 0 for each process and advances once per line, so a lost or
        // reordered line breaks the sequence.
        EXPECT_EQ(i, nextIndex[p]++) << "process " << p << " lost or reordered a line";
    }
    EXPECT_EQ(count, processes * linesEach);
}

// The executable path must be absolute and name this program. An address maps to the module
// holding it: a variable here gives the executable, getpid gives libc, ExtractFileName gives
// libplatform.so, and nullptr gives an empty string.
TEST(FileUtilsModuleTest, FindsTheExecutableAndTheLibraries) {
    std::string executable = GetModuleFileName();
    EXPECT_TRUE(IsAbsolutePath(executable));
    EXPECT_TRUE(FileExists(executable));
    EXPECT_EQ(ExtractFileName(executable), program_invocation_short_name);

    static int insideTheExecutable = 0;
    EXPECT_EQ(GetModuleFileNameOf(&insideTheExecutable), executable);
    std::string libc = GetModuleFileNameOf(reinterpret_cast<const void*>(&getpid));
    EXPECT_TRUE(IsAbsolutePath(libc)) << libc;
    EXPECT_NE(ExtractFileName(libc).find("libc.so"), std::string::npos) << libc;
    EXPECT_EQ(ExtractFileName(GetModuleFileNameOf(reinterpret_cast<const void*>(&ExtractFileName))),
              "libplatform.so");
    EXPECT_EQ(GetModuleFileNameOf(nullptr), "");
}

// The name must resolve through the password database to the effective user id, not merely be
// non-empty.
TEST(FileUtilsModuleTest, UserNameIsTheEffectiveUser) {
    std::string user = GetUserName();
    ASSERT_FALSE(user.empty());
    passwd* entry = getpwnam(user.c_str());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->pw_uid, geteuid());
}

} // namespace
