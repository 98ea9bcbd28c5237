// Notices (sign-off jobs, pager messages, message-centre tasks), starting programs and print
// jobs through the host, and program titles.
#include "BrokerFixture.h"

#include <gmock/gmock.h>

namespace {

/// The title lookup's answer for a program: one row [MB002, MB011, MB012, MB013].
Variant TitleRow(const std::string& chinese, const std::string& english) {
    // The outer array makes the answer a result set of one row with four columns; the title tests
    // expect the first column under code page 936 and the second under 437.
    return VarArrayOf({VarArrayOf({chinese, english, "", ""})});
}

// Each test starts connected, with the counter and the host manager scripted by the fields below.
// The lambdas capture this, so a test changes jobStatus, titles or execStatus before calling the
// broker and the new value is read at call time.
class BrokerNoticeTest : public BrokerTest {
protected:
    BrokerNoticeTest() {
        Connect();
        // Only the job insert and the title query are answered; any other counter function throws,
        // so an unexpected counter call fails the test.
        counter->On("GETCOUNTER", [this](DispatchArgs& args) {
            std::string function = args[0].AsString();
            if (function == "INSERTAXJOB")
                return jobStatus;
            if (function == "SimpleSQL")
                return titles;
            throw EOleException("unexpected counter function " + function);
        });
        manager->On("ExecWork", [this](DispatchArgs& args) {
            // The fifth ExecWork argument is the output slot; RunProgram is expected to copy it
            // into its result, which is why the run test expects "started".
            args[4] = "started";
            return Variant(execStatus);
        });
    }

    /// The sign-off workflow's data: element i holds "d<i>".
    static Variant SignOffData(int highBound) {
        // The high bound is inclusive, so 13 gives fourteen items "d0" to "d13" and 10 gives
        // eleven.
        Variant data = VarArrayCreate(0, highBound);
        for (int i = 0; i <= highBound; ++i)
            data[i] = "d" + std::to_string(i);
        return data;
    }

    // Zero is the accepted job status; the refusal test replaces it with other values.
    Variant jobStatus = 0;
    Variant titles = TitleRow("检验记录", "Inspection record");
    // Zero means the program started; the negative values -1 to -7 select the failure reports.
    int execStatus = 0;
};

} // namespace

// ---- sign-off jobs -------------------------------------------------------------------------

TEST_F(BrokerNoticeTest, ASignOffJobOfFourteenItemsIsQueuedUnderSP7) {
    // The queued success notice is an information dialog, so one answer is queued before sending.
    driver.AnswerDialog(mrOk);
    EXPECT_TRUE(broker->SendNotice(1, SignOffData(13)));
    DispatchArgs args = counter->ArgsOf("GETCOUNTER");
    EXPECT_EQ(Show(args[0]), R"("INSERTAXJOB")");
    // Traced from fourteen items: user, program, item 6 and company lead. The nested list holds
    // company, user, program, then d1, d2, d0 in that order, then d3 to d13. "N", two nulls, the
    // code page "936" and the tag "SP7" follow.
    EXPECT_EQ(Show(args[1]),
              R"([["VAZevi65", "CLNI07", "d6", "KT", ["KT", "VAZevi65", "CLNI07", "d1", "d2", )"
              R"("d0", "d3", "d4", "d5", "d6", "d7", "d8", "d9", "d10", "d11", "d12", "d13"], )"
              R"("N", "", null, null, "", "936", "SP7"]])");
    EXPECT_EQ(DialogTexts(), std::vector<std::string>{"text I200007 "});
    EXPECT_EQ(driver.Dialogs()[0].Type, mtInformation);
}

TEST_F(BrokerNoticeTest, AMarkedProgramOfSixteenItemsIsQueuedUnderSP8) {
    // A marked ProgramDef[5] with sixteen items moves d12 and d13 out of the nested list to just
    // before the "SP8" tag. The last two nested places then hold d14 and d15.
    broker->ProgramDef[5] = "AX§2";
    driver.AnswerDialog(mrOk);
    EXPECT_TRUE(broker->SendNotice(1, SignOffData(15)));
    EXPECT_EQ(Show(counter->ArgsOf("GETCOUNTER")[1]),
              R"([["VAZevi65", "CLNI07", "d6", "KT", ["KT", "VAZevi65", "CLNI07", "d1", "d2", )"
              R"("d0", "d3", "d4", "d5", "d6", "d7", "d8", "d9", "d10", "d11", "d14", "d15"], )"
              R"("N", "", null, null, "", "936", "d12", "d13", "SP8"]])");
}

TEST_F(BrokerNoticeTest, ARefusedJobIsReportedByItsStatus) {
    struct Case {
        Variant Status;
        std::vector<std::string> Texts;
    };
    // Status 1 reports E200128. Status 2, given as a number or as the string "2", reports E200129.
    // Status 7, an empty variant and "busy" refuse without any dialog.
    const Case cases[] = {
        {1, {"text E200128 "}}, {2, {"text E200129 "}}, {"2", {"text E200129 "}}, {7, {}},
        {Variant(), {}},        {"busy", {}},
    };
    for (const Case& c : cases) {
        jobStatus = c.Status;
        // One answer is queued per expected dialog, so no case leaves a dialog unanswered or an
        // answer unused for the next case.
        for (std::size_t i = 0; i < c.Texts.size(); ++i)
            driver.AnswerDialog(mrOk);
        // Dialogs accumulate over all cases, so only the texts shown after this count are compared
        // with the case's texts.
        std::size_t shownBefore = driver.Dialogs().size();
        EXPECT_FALSE(broker->SendNotice(1, SignOffData(13))) << Show(c.Status);
        std::vector<std::string> texts = DialogTexts();
        EXPECT_EQ(std::vector<std::string>(texts.begin() + shownBefore, texts.end()), c.Texts)
            << Show(c.Status);
    }
    EXPECT_EQ(driver.Problems(), "");
}

TEST_F(BrokerNoticeTest, TooShortDataOrNoCounterEndsQuietly) {
    // Eleven items, or a value that is not an array, is refused before the counter is reached, so
    // GETCOUNTER is never called.
    EXPECT_FALSE(broker->SendNotice(1, SignOffData(10)));
    EXPECT_FALSE(broker->SendNotice(1, "not an array"));
    EXPECT_EQ(counter->CountOf("GETCOUNTER"), 0);
    // With no counter, a well-formed job is still refused and shows no dialog; an unknown notice
    // kind such as 9 is also refused.
    broker->Counter.Clear();
    EXPECT_FALSE(broker->SendNotice(1, SignOffData(13)));
    EXPECT_TRUE(driver.Dialogs().empty());
    EXPECT_FALSE(broker->SendNotice(9, SignOffData(13)));
}

// ---- pager and message centre ------------------------------------------------------------

TEST_F(BrokerNoticeTest, APagerMessageGoesOutInTheUsersName) {
    // Notice kind 2 is expected to create the pager through its registered class name, so the fake
    // is registered only around the one send.
    auto pager = std::make_shared<TFakeObject>();
    pager->Returns("ShowSendCorvane", true);
    RegisterOleClass("KTRPagerC.Class1", [pager] { return pager; });
    EXPECT_TRUE(broker->SendNotice(2, VarArrayOf({"CLN2024010001 待签核"})));
    UnregisterOleClass("KTRPagerC.Class1");
    // The arguments are the company, a user and program pair, and the notice text; the fourth is
    // shown as ~.
    EXPECT_EQ(Show(pager->ArgsOf("ShowSendCorvane")),
              R"(["KT", ["VAZevi65", "CLNI07"], "CLN2024010001 待签核", ~])");

    // Once the class is unregistered the creation failure reaches the caller as an exception
    // instead of a false result.
    EXPECT_THROW(broker->SendNotice(2, VarArrayOf({"text"})), EOleException);
}

TEST_F(BrokerNoticeTest, AMessageCentreTaskLinksToTheDocument) {
    // Kind 3 returns false even when ExecWork succeeds. The task runs NTFY05 with an anchor whose
    // text is the program title from the title lookup and whose target ends with user, program and
    // the document key.
    EXPECT_FALSE(broker->SendNotice(3, "CLN-2024010001"));
    DispatchArgs args = manager->ArgsOf("ExecWork");
    EXPECT_EQ(Show(args),
              R"([["KT", "VAZevi65", "NTFY05", ~], ["0", ["", "", "<A href="vdlk://Velmora/)"
              R"(VAZevi65/CLNI07/query/CLN-2024010001">检验记录</A>"]], [0, 4, ~], 2, ~])");

    // A failing ExecWork is not caught by the message-centre path.
    manager->Fails("ExecWork");
    EXPECT_THROW(broker->SendNotice(3, "CLN-2024010001"), EOleException);
}

// ---- programs ----------------------------------------------------------------------------

TEST_F(BrokerNoticeTest, RunProgramHandsTheHostContextTaskAndOptions) {
    Variant result;
    // The context passed to the host is company, user, program and 4242; with no options given,
    // the third argument is [0, 4, ~].
    EXPECT_EQ(broker->RunProgram("CLNR07", VarArrayOf({"A001"}), true, result), 0);
    EXPECT_EQ(result.AsString(), "started");
    EXPECT_EQ(Show(manager->ArgsOf("ExecWork")),
              R"([["KT", "VAZevi65", "CLNR07", 4242], ["A001"], [0, 4, ~], 2, ~])");

    // An explicit options array replaces the default third argument unchanged.
    broker->RunProgram("CLNR07", "x", false, result, VarArrayOf({6, 0, "keys"}));
    EXPECT_EQ(Show(manager->ArgsOf("ExecWork")[2]), R"([6, 0, "keys"])");
    EXPECT_TRUE(driver.Dialogs().empty());
}

TEST_F(BrokerNoticeTest, AFailedStartIsReportedWithTheProgramsTitleWhenAsked) {
    // Statuses -1 to -7 each map to a fixed report prefixed with the title in brackets. Status -8
    // has no report, so the dialog text is only the trailing space.
    const std::pair<int, const char*> cases[] = {
        {-1, "[检验记录]作业程序文档不存在!"},
        {-2, "[检验记录]作业程序文档装入失败!"},
        {-3, "[检验记录]作业程序启动时无法录入公用元件!"},
        {-4, "[检验记录]作业程序启动时取作业权限错误!"},
        {-5, "[检验记录]作业程序无运行作业权限!"},
        {-6, "[检验记录]作业程序起始化错误!"},
        {-7, "[检验记录]作业程序发生不可预知的错误!"},
        {-8, ""},
    };
    Variant result;
    for (const auto& [status, report] : cases) {
        execStatus = status;
        driver.AnswerDialog(mrOk);
        EXPECT_EQ(broker->RunProgram("CLNR07", Variant(), true, result), status);
        EXPECT_EQ(driver.Dialogs().back().Text, std::string(report) + " ") << status;
        // Every failed start fetches message E 000032 from the host.
        EXPECT_EQ(Show(manager->ArgsOf("GetMessage")), R"(["E", "000032"])");
    }
    // The title used in the reports comes from the counter's title query, which quotes the program
    // code.
    EXPECT_THAT(Show(counter->ArgsOf("GETCOUNTER")[1][0]), ::testing::HasSubstr("'CLNR07'"));

    // Unasked, the status is only returned.
    std::size_t shown = driver.Dialogs().size();
    execStatus = -5;
    // With the report flag false, the status is returned and no dialog is added.
    EXPECT_EQ(broker->RunProgram("CLNR07", Variant(), false, result), -5);
    EXPECT_EQ(driver.Dialogs().size(), shown);
    EXPECT_EQ(driver.Problems(), "");
}

TEST_F(BrokerNoticeTest, AFailedStartOfAnUnknownProgramNamesItsCode) {
    // No title row makes the report use the code itself. With UIConvertKind 2 the expected text is
    // the converted form, padded with spaces.
    titles = Variant();
    execStatus = -1;
    screen->UIConvertKind = 2;
    driver.AnswerDialog(mrOk);
    Variant result;
    broker->RunProgram("XYZ01", Variant(), true, result);
    EXPECT_EQ(DialogTexts().at(0), "[XYZ01]作業程序文檔不存在!       ");
}

TEST_F(BrokerNoticeTest, WithoutAHostManagerNoProgramStarts) {
    // Without a manager RunProgram returns -1 and empties result, even though it held "stale". It
    // also makes no host call and shows no dialog.
    broker->Manager = Null();
    Variant result = "stale";
    EXPECT_EQ(broker->RunProgram("CLNR07", Variant(), true, result), -1);
    EXPECT_TRUE(result.IsEmpty());
    EXPECT_TRUE(manager->Calls.empty());
    EXPECT_TRUE(driver.Dialogs().empty());
}

TEST_F(BrokerNoticeTest, APrintJobAsksTheHostForThePrintProgram) {
    // The print job is expected to pass its first argument as the context, the options [6, 0,
    // keys] and 0 as the fourth argument; the printed flag comes back from the output slot.
    manager->On("ExecWork", [](DispatchArgs& args) {
        args[4] = true;
        return Variant(0);
    });
    Variant printed;
    broker->RunPrintJob(VarArrayOf({"KT", "VAZevi65", "CLNR07", 4242}), VarArrayOf({"CL", "0001"}),
                        printed);
    EXPECT_TRUE(printed.AsBoolean());
    EXPECT_EQ(Show(manager->ArgsOf("ExecWork")),
              R"([["KT", "VAZevi65", "CLNR07", 4242], ~, [6, 0, ["CL", "0001"]], 0, ~])");

    manager->Fails("ExecWork");
    // A failing host call propagates out of RunPrintJob.
    EXPECT_THROW(broker->RunPrintJob(Variant(), Variant(), printed), EOleException);
}

// ---- program titles ----------------------------------------------------------------------

TEST_F(BrokerNoticeTest, TheTitleComesFromTheProgramTableWithTheCodeQuoted) {
    // A single quote in the code is doubled inside the SQL literal. The query call also carries
    // the column list, the company, "N", and a user and company pair.
    EXPECT_EQ(broker->GetProgramTitle("O'X"), "检验记录");
    EXPECT_EQ(Show(counter->ArgsOf("GETCOUNTER")),
              R"(["SimpleSQL", ["SELECT MB002,MB011,MB012,MB013 FROM ADMMB WHERE MB001='O''X'", )"
              R"("MB002,MB011,MB012,MB013", "DEMO", "N"], ["VAZevi65", "DEMO"]])");

    // Under code page 437 the English column of the same row is returned.
    screen->UICodePage = "437";
    EXPECT_EQ(broker->GetProgramTitle("CLNI07"), "Inspection record");
}

TEST_F(BrokerNoticeTest, AProgramWithoutTitleKeepsItsCode) {
    // An empty variant, a null, an empty array and a non-array all leave the code as the title,
    // and so does having no counter.
    for (const Variant& answer : {Variant(), Null(), VarArrayCreate(0, -1), Variant("row")}) {
        titles = answer;
        EXPECT_EQ(broker->GetProgramTitle("XYZ01"), "XYZ01") << Show(answer);
    }
    broker->Counter.Clear();
    EXPECT_EQ(broker->GetProgramTitle("XYZ01"), "XYZ01");
}
