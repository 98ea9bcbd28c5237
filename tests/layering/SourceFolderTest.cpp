// The test programs find their fixtures through CLN_TEST_SOURCE_DIR: without it, or with a
// wrong folder, a test fails naming the variable rather than crashing.
#include "support/SourceFolder.h"
#include "support/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::HasSubstr;

// The ScopedEnv inside the optional restores the variable when the function returns. With set
// false, the variable is removed for the call. Returns the runtime_error text from TestSourceDir,
// or an empty string when nothing is thrown, which no expected reason matches.
std::string ErrorOf(const std::string& value, bool set = true) {
    std::optional<ScopedEnv> env;
    env.emplace(TestSourceVariable, value);
    if (!set)
        unsetenv(TestSourceVariable); // ScopedEnv puts the old value back
    try {
        TestSourceDir();
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "";
}

// notATree holds a file under localisation/packages/ENG. Yet the folder itself, that file's path
// and a missing path beneath it must all be refused, and every message must name the variable.
TEST(SourceFolder, AMissingOrWrongFolderIsRefusedNamingTheVariable) {
    TempFolder notATree;
    notATree.Write("localisation/packages/ENG/x.xml", "<x/>");
    struct Case {
        std::string Value;
        bool Set;
        const char* Reason;
    } cases[] = {
        {"", false, "CLN_TEST_SOURCE_DIR is not set"},
        {"", true, "CLN_TEST_SOURCE_DIR is not set"},
        {notATree.Path() + "missing", true, "names no source tree"},
        {notATree.Path(), true, "names no source tree"},
        {notATree.Path() + "localisation/packages/ENG/x.xml", true, "names no source tree"},
    };
    for (const Case& c : cases) {
        const std::string error = ErrorOf(c.Value, c.Set);
        EXPECT_THAT(error, HasSubstr(c.Reason)) << "\"" << c.Value << "\"";
        EXPECT_THAT(error, HasSubstr("CLN_TEST_SOURCE_DIR")) << "\"" << c.Value << "\"";
    }
}

// Relies on ctest exporting the variable. The answer must equal that path exactly and must contain
// this support header.
TEST(SourceFolder, TheTreeCtestNamesIsAnswered) {
    const char* source = std::getenv(TestSourceVariable);
    ASSERT_NE(source, nullptr) << "ctest sets CLN_TEST_SOURCE_DIR";
    EXPECT_EQ(TestSourceDir(), std::filesystem::path(source));
    EXPECT_TRUE(std::filesystem::exists(TestSourceDir() / "tests/support/SourceFolder.h"));
}

} // namespace
