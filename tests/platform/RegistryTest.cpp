/*
 * Tests TRegistry and RegistryFileName against an INI-style file whose path comes from the
 * MARVEST_REGISTRY environment variable. Each fixture test writes a fresh file in a temporary
 * folder and points the variable at it through ScopedEnvironment. Afterwards it puts the variable
 * back and deletes the folder. Sections with no hive prefix are read under HKEY_LOCAL_MACHINE.
 * Sections prefixed with HKEY_CURRENT_USER are read under the default root.
 */
#include "platform/rtl/Registry.h"

#include "platform/rtl/FileUtils.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace {

/// Sets an environment variable for the life of the object, then puts back the old value.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const char* value) : name_(name) {
        // The old value is kept in an optional so the destructor can tell a variable that was
        // unset from one that was set to an empty string.
        if (const char* old = std::getenv(name))
            old_ = old;
        setenv(name, value, 1);
    }
    ~ScopedEnvironment() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

class RegistryTest : public testing::Test {
protected:
    void SetUp() override {
        folder_ = CreateTempDirectory("RegistryTest.");
        fileName_ = folder_ + "registry.ini";
        environment_.emplace("MARVEST_REGISTRY", fileName_.c_str());
        // The third section name has a leading and a trailing backslash, so opening
        // "Software\Example\Other" shows that such separators are ignored when keys are matched.
        WriteFileText(fileName_, "[Software\\Example\\App]\n"
                                 "ClientPath=/srv/app/client\n"
                                 "Empty=\n"
                                 "\n"
                                 "[HKEY_CURRENT_USER\\Software\\Example\\App]\n"
                                 "Language=zh\n"
                                 "\n"
                                 "[\\Software\\Example\\Other\\]\n"
                                 "Mode=test\n");
    }
    void TearDown() override {
        // The variable is restored before the folder is removed, so no later test sees a path to a
        // deleted file.
        environment_.reset();
        std::filesystem::remove_all(folder_);
    }

    std::string folder_;
    std::string fileName_;
    std::optional<ScopedEnvironment> environment_;
};

TEST_F(RegistryTest, ReadsMachineKeysWhateverTheSpelling) {
    TRegistry registry;
    registry.RootKey = HKEY_LOCAL_MACHINE;
    // The second spelling differs in letter case and has extra outer backslashes, yet it must
    // reach the same section and values.
    for (const char* path : {"Software\\Example\\App", "\\SOFTWARE\\example\\APP\\"}) {
        SCOPED_TRACE(path);
        ASSERT_TRUE(registry.OpenKeyReadOnly(path));
        EXPECT_EQ(registry.ReadString("ClientPath"), "/srv/app/client");
        EXPECT_EQ(registry.ReadString("clientpath"), "/srv/app/client");
        EXPECT_TRUE(registry.ValueExists("Empty"));
        EXPECT_FALSE(registry.ValueExists("Language")); // a value of the user's key
        EXPECT_EQ(registry.ReadString("Missing"), "");
    }
    ASSERT_TRUE(registry.OpenKeyReadOnly("Software\\Example\\Other"));
    EXPECT_EQ(registry.ReadString("Mode"), "test");
}

TEST_F(RegistryTest, UserKeysAreSeparateFromMachineKeys) {
    TRegistry registry;
    EXPECT_EQ(registry.RootKey, HKEY_CURRENT_USER);
    ASSERT_TRUE(registry.OpenKeyReadOnly("Software\\Example\\App"));
    EXPECT_EQ(registry.ReadString("Language"), "zh");
    EXPECT_FALSE(registry.ValueExists("ClientPath"));
    EXPECT_FALSE(registry.OpenKeyReadOnly("Software\\Example\\Other"));
}

TEST_F(RegistryTest, MissingKeysAndFilesDoNotOpen) {
    TRegistry registry;
    registry.RootKey = HKEY_LOCAL_MACHINE;
    ASSERT_TRUE(registry.OpenKeyReadOnly("Software\\Example\\App"));
    EXPECT_FALSE(registry.OpenKeyReadOnly("Software\\Example")); // only whole key paths
    EXPECT_EQ(registry.ReadString("ClientPath"), "");            // the failed open closed it
    EXPECT_FALSE(registry.OpenKeyReadOnly("Software\\Example\\App\\Sub"));

    ASSERT_TRUE(registry.OpenKeyReadOnly("Software\\Example\\App"));
    registry.CloseKey();
    EXPECT_FALSE(registry.ValueExists("ClientPath"));

    // Pointing at a file that does not exist makes even a key that opened before fail to open.
    ScopedEnvironment elsewhere("MARVEST_REGISTRY", (folder_ + "missing.ini").c_str());
    EXPECT_FALSE(registry.OpenKeyReadOnly("Software\\Example\\App"));
}

TEST(RegistryFileNameTest, FallsBackToTheFixedPath) {
    {
        ScopedEnvironment set("MARVEST_REGISTRY", "/srv/settings/registry.ini");
        EXPECT_EQ(RegistryFileName(), "/srv/settings/registry.ini");
    }
    {
        // An empty value counts as unset, so the fixed default path is returned.
        ScopedEnvironment empty("MARVEST_REGISTRY", "");
        EXPECT_EQ(RegistryFileName(), "/etc/marvest/registry.ini");
    }
    // This object brings back the original variable at scope exit, even after the unsetenv below.
    ScopedEnvironment saved("MARVEST_REGISTRY", "");
    unsetenv("MARVEST_REGISTRY");
    EXPECT_EQ(RegistryFileName(), "/etc/marvest/registry.ini");
}

} // namespace
