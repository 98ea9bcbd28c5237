/*
 * Checks the client and server settings classes, which take their roots from the registry file
 * named by the registry environment variable and then read the settings file below the root.
 * Construction already reads the settings and sets ErrorCode, so several tests inspect fields
 * without calling LoadSettings, which reads them again and reports success. Each test gets a fresh
 * temporary site, and the system code page comes from an environment variable set to 1252 unless a
 * test overrides it. Texts already read are kept between reads until a file's change time changes.
 */
#include "runtime/MarvestINI.h"

#include "platform/rtl/FileUtils.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/Registry.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace {

// A site: the registry file names the client and server roots below a temporary folder.
class SiteTest : public ::testing::Test {
protected:
    TempFolder site;
    std::optional<ScopedEnv> registry;
    // With system page 1252 the defaults report 437 for both the system and UI pages, as the
    // defaults test shows.
    ScopedEnv systemCodePage{"CLN_SYSTEM_CODEPAGE", "1252"};

    void SetRegistry(const std::string& values) {
        registry.emplace("MARVEST_REGISTRY",
                         site.Write("registry.ini", "[Software\\KTR\\Marvest]\n" + values));
    }
    // The client root with the trailing slash the classes add.
    std::string Client() const { return site.Path() + "client/"; }
};

} // namespace

TEST_F(SiteTest, MissingRegistryKeyIsReportedThroughTheErrorCode) {
    // The variable points at a file that does not exist, so both classes set E;000015 on
    // construction.
    registry.emplace("MARVEST_REGISTRY", site.Path() + "no-such-file.ini");
    TMarvestIniC client;
    EXPECT_EQ(client.ErrorCode, "E;000015");
    EXPECT_FALSE(client.LoadSettings());
    TMarvestIniS server;
    EXPECT_EQ(server.ErrorCode, "E;000015");
}

TEST_F(SiteTest, NoSettingsFileGivesTheDefaults) {
    // Given without a final slash, the root comes back with one; with no settings file every
    // setting keeps its default.
    SetRegistry("ClientPath=" + site.Path() + "client\n");
    TMarvestIniC client;
    EXPECT_TRUE(client.LoadSettings());
    EXPECT_EQ(client.ClientPath, Client());
    EXPECT_EQ(client.ProfilePath, Client());
    EXPECT_EQ(client.IniFileName, Client() + "MarvestC.ini");
    EXPECT_EQ(client.SystemCodePage, "437");
    EXPECT_EQ(client.UICodePage, "437");
    EXPECT_EQ(client.DBCodePage, "936");
    EXPECT_EQ(client.UIConvertKind, 0);
    EXPECT_EQ(client.DBConvertKind, 0);
    EXPECT_EQ(client.CreateGifBeforeSendAX, "Y");
    // Addresses form a two-dimensional array: row 0 holds the address and row 1 its port, one
    // column per server.
    ASSERT_EQ(VarArrayDimCount(client.ServerAddresses), 2);
    EXPECT_EQ(client.ServerAddresses.Array().At(0, 0).AsString(), "127.0.0.1");
    EXPECT_EQ(client.ServerAddresses.Array().At(1, 0).AsInteger(), 211);
    EXPECT_EQ(client.ErrorCode, "");
}

TEST_F(SiteTest, EmptyClientPathLoadsNothingFurtherWithoutAnError) {
    // Without a client root the client loads nothing and sets no error, while the server still
    // reads its own root.
    SetRegistry("ServerPath=" + site.Path() + "server\n");
    TMarvestIniC client;
    EXPECT_FALSE(client.LoadSettings());
    EXPECT_EQ(client.ErrorCode, "");
    EXPECT_EQ(client.IniFileName, "");
    TMarvestIniS server;
    EXPECT_TRUE(server.LoadSettings());
    EXPECT_EQ(server.ServerPath, site.Path() + "server/");
    EXPECT_EQ(server.IniFileName, site.Path() + "server/MarvestS.ini");
}

TEST_F(SiteTest, SeveralServerAddressesShareOnePort) {
    SetRegistry("ClientPath=" + Client() + "\n");
    // The address list is split on ;, spaces are trimmed and the empty last item is dropped;
    // ServerPort applies to every column.
    site.Write("client/MarvestC.ini", "[Server Information]\nComputerName= 10.1.1.5;10.1.1.6; \n"
                                      "ServerPort=3000\n[UserDefine]\nCreateGifBeforeSendAX=N\n");
    TMarvestIniC client;
    ASSERT_TRUE(client.LoadSettings());
    const VariantArray& addresses = client.ServerAddresses.Array();
    // Bound 1 is the last row (address, port) and bound 2 the last column, so there are two
    // servers.
    EXPECT_EQ(addresses.HighBound(1), 1);
    ASSERT_EQ(addresses.HighBound(2), 1);
    EXPECT_EQ(addresses.At(0, 0).AsString(), "10.1.1.5");
    EXPECT_EQ(addresses.At(0, 1).AsString(), "10.1.1.6");
    EXPECT_EQ(addresses.At(1, 0).AsInteger(), 3000);
    EXPECT_EQ(addresses.At(1, 1).AsInteger(), 3000);
    EXPECT_EQ(client.CreateGifBeforeSendAX, "N");
}

TEST_F(SiteTest, EmptyComputerNameIsAnError) {
    SetRegistry("ClientPath=" + Client() + "\n");
    site.Write("client/MarvestC.ini", "[Server Information]\nComputerName=\n");
    TMarvestIniC client;
    EXPECT_FALSE(client.LoadSettings());
    EXPECT_EQ(client.ErrorCode, "E;000016");
    // A list of only a delimiter counts as empty, and LoadSettings on the same object reads the
    // file again.
    site.Write("client/MarvestC.ini", "[Server Information]\nComputerName=;\n");
    EXPECT_FALSE(client.LoadSettings());
    EXPECT_EQ(client.ErrorCode, "E;000016");
}

TEST_F(SiteTest, PerUserProfileFallsBackToTheClientRoot) {
    // ProfileType=1 selects a per-user folder below Profile, used only once that folder holds its
    // own settings file.
    SetRegistry("ClientPath=" + Client() + "\nProfileType=1\n");
    site.Write("client/MarvestC.ini", "[CodePage]\nUICodePage=950\n");
    TMarvestIniC client;
    EXPECT_EQ(client.UserName, GetUserName());
    EXPECT_EQ(client.ProfilePath, Client());
    EXPECT_EQ(client.UICodePage, "950");

    site.Write("client/Profile/" + GetUserName() + "/MarvestC.ini", "[CodePage]\nUICodePage=936\n");
    TMarvestIniC personal;
    EXPECT_EQ(personal.ProfilePath, Client() + "Profile/" + GetUserName() + "/");
    EXPECT_EQ(personal.UICodePage, "936");
}

TEST_F(SiteTest, ConversionKindsFollowTheCodePages) {
    struct Case {
        const char* system;
        const char* ui;
        const char* db;
        int uiKind, dbKind;
    };
    const Case cases[] = {
        {"950", "950", "936", 2, 2}, {"936", "936", "950", 0, 1}, {"950", "936", "936", 4, 0},
        {"936", "936", "936", 0, 0}, {"936", "437", "936", 0, 0}, {"950", "950", "950", 2, 0},
    };
    SetRegistry("ClientPath=" + Client() + "\n");
    for (const auto& c : cases) {
        // Overrides the fixture's 1252 for this row only.
        ScopedEnv system("CLN_SYSTEM_CODEPAGE", c.system);
        site.Write("client/MarvestC.ini",
                   std::string("[CodePage]\nUICodePage=") + c.ui + "\nDBCodePage=" + c.db + "\n");
        TMarvestIniC client;
        EXPECT_EQ(client.SystemCodePage, c.system);
        EXPECT_EQ(client.UIConvertKind, c.uiKind) << c.system << " " << c.ui << " " << c.db;
        EXPECT_EQ(client.DBConvertKind, c.dbKind) << c.system << " " << c.ui << " " << c.db;
    }
}

TEST_F(SiteTest, SettingsReadAgainComeFromTheKeptTextsUntilAnotherProgramChangesTheFiles) {
    SetRegistry("ClientPath=" + Client() + "\n");
    site.Write("client/MarvestC.ini", "[CodePage]\nUICodePage=950\n");
    site.Write("other/MarvestC.ini", "[CodePage]\nUICodePage=936\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(2100)); // settled files are kept
    // Both files were last changed over two seconds ago, so the first read keeps their texts and
    // the second read comes from them.
    EXPECT_EQ(TMarvestIniC().UICodePage, "950");
    EXPECT_TRUE(IniFileTextKept(Client() + "MarvestC.ini"));
    EXPECT_TRUE(IniFileTextKept(RegistryFileName()));
    EXPECT_EQ(TMarvestIniC().UICodePage, "950");

    // Written in place, the same size: only the file's change time tells.
    std::ofstream(Client() + "MarvestC.ini", std::ios::trunc) << "[CodePage]\nUICodePage=437\n";
    // The change time differs, so the kept text is dropped and the new value is read.
    EXPECT_EQ(TMarvestIniC().UICodePage, "437");
    // Moving the client root in the registry is noticed the same way, and the settings then come
    // from other's file.
    std::ofstream(RegistryFileName(), std::ios::trunc)
        << "[Software\\KTR\\Marvest]\nClientPath=" << site.Path() << "other/\n";
    TMarvestIniC moved;
    EXPECT_EQ(moved.ClientPath, site.Path() + "other/");
    EXPECT_EQ(moved.UICodePage, "936");
}

TEST(MakeAbsolutePathTest, JoinsRelativePathsToTheRoot) {
    EXPECT_EQ(MakeAbsolutePath("c_Data/", "/srv/client/"), "/srv/client/c_Data/");
    // A leading backslash is dropped and the path joined to the root; only a leading slash marks
    // an absolute path.
    EXPECT_EQ(MakeAbsolutePath("\\c_Data/", "/srv/client/"), "/srv/client/c_Data/");
    EXPECT_EQ(MakeAbsolutePath("/var/data/", "/srv/client/"), "/var/data/");
}
