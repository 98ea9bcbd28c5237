// clni07, the inspection screen run without a host, as a process on a site of its own. The
// screen logs in as user KT of company VAZevi65 on the site database VAZevi65; headless it is
// shown, its messages are handled and it is closed. A start that fails says why in "Error!!"
// and the screen closes at its first paint.
#include "support/ChildProcess.h"
#include "support/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

/// A site with the settings only; the databases each test wants are made into it.
class StandAloneScreen : public ::testing::Test {
protected:
    StandAloneScreen() {
        site.Write("server/MarvestS.ini", "[Database]\nEngine=SQLite\n");
        site.Write("home/.keep", "");
        site.Write("client/MarvestC.ini", "[CodePage]\nUICodePage=936\nDBCodePage=936\n");
        registry =
            site.Write("registry.ini", "[Software\\KTR\\Marvest]\nServerPath=" + site.Path() +
                                           "server\nClientPath=" + site.Path() + "client\n");
    }

    void MakeDatabase(const std::string& name, std::vector<std::string> options) {
        std::vector<std::string> argv{CLN_MAKE_DEMO_DATABASE, "--last-day", "20241231"};
        argv.insert(argv.end(), options.begin(), options.end());
        argv.push_back(site.Path() + "server/" + name + ".db");
        ChildResult made = RunChild(argv);
        ASSERT_EQ(made.ExitCode, 0) << made.Err;
    }

    /// The stand-alone site as scripts/demo-site makes it.
    void MakeStandAloneDatabase() {
        MakeDatabase("VAZevi65",
                     {"--company", "VAZevi65", "--database", "VAZevi65", "--user", "KT"});
    }

    ChildResult Run(std::vector<std::string> arguments, std::vector<std::string> env = {}) {
        std::vector<std::string> argv{CLN_STAND_ALONE};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        env.push_back("MARVEST_REGISTRY=" + registry);
        env.push_back("HOME=" + site.Path() + "home");
        return RunChild(argv, env, std::chrono::seconds(30));
    }

    static int Count(const std::string& text, const std::string& part) {
        int count = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++count;
        return count;
    }

    TempFolder site;
    std::string registry;
};

TEST_F(StandAloneScreen, StartsOnItsSiteShowsTheScreenAndCloses) {
    MakeStandAloneDatabase();
    ChildResult run = Run({"--headless"});
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    // The caption is the program's name and the company's short name, read from the site.
    EXPECT_THAT(run.Err, HasSubstr("[clni07] screen shown: 洁净室检验记录[演示账套]")) << run.Err;
    EXPECT_THAT(run.Err, Not(HasSubstr("Error!!")));
    EXPECT_THAT(run.Err, Not(HasSubstr("dialog"))) << "a login without a word to say";
    EXPECT_THAT(run.Err, HasSubstr("no display to work in it, closing it"));
}

TEST_F(StandAloneScreen, AFailedStartSaysWhyAndClosesAtTheFirstPaint) {
    struct Case {
        const char* What;
        std::vector<std::string> Database; // empty: no database VAZevi65
        const char* Caption;
        const char* Reason;
    };
    // The reason comes in "Error!!" when the start raised, or as the server's refusal of the
    // login, which the screen then does not follow with errors of its own.
    const std::vector<Case> cases = {
        {"no site database", {}, "\"Error!!\": ", "Database VAZevi65 does not exist"},
        {"the company of another database",
         {"--company", "VAZevi65", "--database", "OTHER", "--user", "KT"},
         "\"Error\": ",
         "服务器拒绝登录：公司 VAZevi65 不在数据库 VAZevi65 中。"},
        {"no user KT",
         {"--company", "VAZevi65", "--database", "VAZevi65"},
         "\"Error\": ",
         "服务器拒绝登录：用户 KT 不存在。"},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(site.Path() + "server/VAZevi65.db");
        if (!c.Database.empty())
            MakeDatabase("VAZevi65", c.Database);
        ChildResult run = Run({"--headless"});
        EXPECT_EQ(run.ExitCode, 1) << c.What << "\n" << run.Err;
        EXPECT_THAT(run.Err, HasSubstr("mtError dialog " + std::string(c.Caption))) << c.What;
        EXPECT_THAT(run.Err, HasSubstr(c.Reason)) << c.What;
        EXPECT_EQ(Count(run.Err, "dialog"), 1) << c.What << ": one message, the reason\n"
                                               << run.Err;
        EXPECT_THAT(run.Err, HasSubstr("[clni07] the screen could not start and has closed"))
            << c.What;
        EXPECT_THAT(run.Err, Not(HasSubstr("[clni07] screen shown"))) << c.What;
        EXPECT_THAT(run.Err, Not(HasSubstr("closing it"))) << c.What << ": closed by its paint";
    }
}

TEST_F(StandAloneScreen, RefusesAnUnknownArgument) {
    ChildResult run = Run({"--user", "QC01"});
    EXPECT_EQ(run.ExitCode, 2);
    EXPECT_THAT(run.Err, HasSubstr("unknown argument \"--user\""));
    EXPECT_THAT(run.Err, HasSubstr("usage: clni07"));
}

} // namespace
