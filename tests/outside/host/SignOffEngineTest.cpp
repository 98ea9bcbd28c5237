// The sign-off workflow engine on the demo site, on each engine: jobs in the named approver's
// inbox only, the document's sign-off status moved step by step, the action run when a job is
// approved, every step in the record, and everyone but the named approver refused.
#include "HostSite.h"

#include "outside/host/SignOffEngine.h"
#include "outside/host/SignOffInboxForm.h"
#include "outside/host/SignOffQueue.h"
#include "platform/rtl/Exceptions.h"
#include "platform/testing/ScriptedDriver.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::HasSubstr;

// One call of the action callback: the job number, the action code handed over and the approving
// user.
struct TRunCall {
    int Number;
    int Action;
    std::string User;
};

class SignOffEngine : public HostSiteTest {
protected:
    // Picks the first open QC12 document (TA012 = 'N') and builds three forms of its key. keyText_
    // joins the values with "||", as the queue's AX003 stores them; for example, '0101',
    // '20240115001' and '0002' give "0101||20240115001||0002". where_ is the FROM tail that Status
    // and Flag use, and condition_ is the GMPTA-qualified condition the job carries. The ASSERT
    // ends SetUp when no open document exists.
    void SetUp() override {
        HostSiteTest::SetUp();
        THostSite& site = FreshSite();
        TSqlResult open = site.Connection().Query(
            "SELECT TA001, TA002, TA027 FROM GMPTA WHERE TA001 = 'QC12' AND TA012 = 'N' "
            "ORDER BY TA002, TA027");
        ASSERT_FALSE(open.Rows.empty());
        keyText_ = VarToStr(open.Rows[0][0]) + "||" + VarToStr(open.Rows[0][1]) + "||" +
                   VarToStr(open.Rows[0][2]);
        where_ = "GMPTA WHERE TA001 = '" + VarToStr(open.Rows[0][0]) + "' AND TA002 = '" +
                 VarToStr(open.Rows[0][1]) + "' AND TA027 = '" + VarToStr(open.Rows[0][2]) + "'";
        condition_ = "GMPTA.TA001 = '" + VarToStr(open.Rows[0][0]) + "' and GMPTA.TA002 = '" +
                     VarToStr(open.Rows[0][1]) + "' and GMPTA.TA027 = '" +
                     VarToStr(open.Rows[0][2]) + "'";
    }

    // Each engine reports approved actions to this callback. While refusal_ is set the callback
    // throws that text, standing in for a refusal from the transaction manager; otherwise it
    // records the call in runs_.
    TSignOffEngine Engine() {
        return TSignOffEngine(Site().Connection(),
                              [this](const TSignOffJob& job, int action, const std::string& user) {
                                  if (!refusal_.empty())
                                      throw Exception(refusal_);
                                  runs_.push_back({job.Number, action, user});
                              });
    }

    /// Queues the document for the approver with the requested action text; its job number.
    int Send(const std::string& approver, const std::string& action = "0") {
        // The job array spans indexes 0 to 16, and only these slots are filled. QC01 at 0 is what
        // Inbox shows as the sender, condition_ goes at 3, and the flow code at 5 is the one
        // SignOffRecord is asked about. Slot 6 holds the requested action text, 10 and 11 hold the
        // manager and the program, and 13 names the approver.
        Variant job = VarArrayCreate(0, 16);
        job[0] = "QC01";
        job[3] = condition_;
        job[5] = "GMP-QC12";
        job[6] = action;
        job[10] = "Txnova.TxnManager";
        job[11] = "CLNI07";
        job[13] = approver;
        Variant request = VarArrayOf({"DEMO", "CLNI07", keyText_, "QC01", job, "N", "",
                                      Variant::Null(), Variant::Null(), "", "936", "SP7"});
        // The insert must report SignOffQueued. The job number is then read from AX010 of the
        // first queue row whose AX003 equals keyText_.
        EXPECT_EQ(InsertSignOffJob(Site().Connection(), request), SignOffQueued);
        return Site()
            .Connection()
            .Query("SELECT AX010 FROM AXJOBQUE WHERE AX003 = ?", {keyText_})
            .Rows[0][0]
            .AsInteger();
    }

    std::string Status() {
        return VarToStr(Site().Connection().Query("SELECT TA025 FROM " + where_).Rows[0][0]);
    }
    int Flag() {
        return Site().Connection().Query("SELECT FLAG FROM " + where_).Rows[0][0].AsInteger();
    }
    std::string Record() {
        return SignOffRecord(Site().Connection(), "DEMO", "GMP-QC12", condition_);
    }
    // Answers the exception message, or "" when the call succeeds, so that refusals can be matched
    // by substring.
    template <class F> std::string ErrorOf(F&& call) {
        try {
            call();
        } catch (const Exception& error) {
            return error.Message();
        }
        return "";
    }

    std::string keyText_, where_, condition_;
    std::string refusal_;
    std::vector<TRunCall> runs_;
};

TEST_P(SignOffEngine, ADocumentIsReturnedWithAnOpinionThenSentAgainAndApproved) {
    TSignOffEngine engine = Engine();
    int first = Send("QA01");
    ASSERT_EQ(engine.Inbox("QA01").size(), 1u);
    EXPECT_EQ(engine.Inbox("QA01")[0].KeyText, keyText_);
    EXPECT_EQ(engine.Inbox("QA01")[0].Sender, "QC01");
    EXPECT_TRUE(engine.Inbox("QC02").empty());

    // The approver opens it: being signed, recorded once.
    int flag = Flag();
    TSignOffJob opened = engine.Open("QA01", first);
    EXPECT_EQ(engine.DocumentCondition(opened), condition_);
    EXPECT_EQ(Status(), "1");
    EXPECT_EQ(Flag(), flag % 999 + 1) << "another user's save must see the change";
    // A second open by the same approver changes nothing more: the OPEN log row stays single.
    engine.Open("QA01", first);
    EXPECT_EQ(Site().Count("AXJOBLOG WHERE AL008 = 'OPEN'"), 1);
    EXPECT_THAT(Record(), HasSubstr("<ApproveRet>签核中</ApproveRet>"));

    // An opinion of only spaces counts as none. The return is refused and the status stays "1".
    EXPECT_THAT(ErrorOf([&] { engine.Return("QA01", first, "  "); }), HasSubstr("opinion"));
    EXPECT_EQ(Status(), "1");
    engine.Return("QA01", first, "尘埃粒子数缺少复测记录");
    EXPECT_EQ(Status(), "2");
    EXPECT_TRUE(runs_.empty()) << "a returned job runs nothing";
    EXPECT_TRUE(engine.Inbox("QA01").empty());
    EXPECT_THAT(Record(), HasSubstr("<ApproveRet>退回：尘埃粒子数缺少复测记录</ApproveRet>"
                                    "<RecPersonId>QA01</RecPersonId>"));
    // Once returned, the job cannot be approved. Acting on it again is refused as already done.
    EXPECT_THAT(ErrorOf([&] { engine.Approve("QA01", first, ""); }), HasSubstr("already"));

    // Sent again: a new job; the approval runs the job's action for the approver.
    int second = Send("QA01");
    EXPECT_NE(second, first);
    // With action text "0", approval sets status "3" and hands the callback action 3, following
    // the table in EachRequestedActionMovesTheStatusItsOwnWay.
    engine.Approve("QA01", second, "同意");
    EXPECT_EQ(Status(), "3");
    ASSERT_EQ(runs_.size(), 1u);
    EXPECT_EQ(runs_[0].Number, second);
    EXPECT_EQ(runs_[0].Action, 3);
    EXPECT_EQ(runs_[0].User, "QA01");
    std::string record = Record();
    EXPECT_THAT(record, HasSubstr("<PassNo>1</PassNo>"));
    EXPECT_THAT(record, HasSubstr("<PassNo>2</PassNo>"));
    EXPECT_THAT(record, HasSubstr("<ApproveRet>核准：同意</ApproveRet>"));
    EXPECT_THAT(record, HasSubstr("<ApprovePersonId>QA01</ApprovePersonId>"));
    // There are five log rows, one for each send, open, return, send and approve. The refused
    // attempts and the repeated open add none.
    EXPECT_EQ(Site().Count("AXJOBLOG"), 5) << "send, open, return, send, approve";
    EXPECT_EQ(Site().Count("AXJOBQUE WHERE AX006 = 'A'"), 1);
}

TEST_P(SignOffEngine, OnlyTheNamedApproverMayActOnAJob) {
    TSignOffEngine engine = Engine();
    int job = Send("QA01");
    // A different user, and even the sender, are refused with the same message for open, approve
    // and return alike.
    for (const auto& act : std::vector<std::function<void()>>{
             [&] { engine.Open("QC02", job); },
             [&] { engine.Approve("QC02", job, "ok"); },
             [&] { engine.Return("QC02", job, "no"); },
             [&] { engine.Approve("QC01", job, "the sender"); },
         })
        EXPECT_THAT(ErrorOf(act), HasSubstr("only the approver the job names"));
    // An unknown job number is refused with its own message, distinct from the wrong-approver one.
    EXPECT_THAT(ErrorOf([&] { engine.Approve("QA01", job + 100, ""); }),
                HasSubstr("no sign-off job"));
    // After all the refusals, the status is still the untouched "0", nothing has run, and only the
    // send's log row exists.
    EXPECT_EQ(Status(), "0");
    EXPECT_TRUE(runs_.empty());
    EXPECT_EQ(Site().Count("AXJOBLOG"), 1);
}

TEST_P(SignOffEngine, AnActionTheTransactionManagerRefusesLeavesTheJobWaiting) {
    TSignOffEngine engine = Engine();
    int job = Send("QA01");
    refusal_ = "The document was changed by QC02 since it was sent";
    int flag = Flag();
    // The callback's message passes through unchanged. Afterwards the status, the flag, the inbox
    // and the log show no trace of the approval, so nothing the engine changes survives a refusing
    // action.
    EXPECT_EQ(ErrorOf([&] { engine.Approve("QA01", job, "同意"); }), refusal_);
    EXPECT_EQ(Status(), "0");
    EXPECT_EQ(Flag(), flag);
    EXPECT_EQ(engine.Inbox("QA01").size(), 1u);
    EXPECT_EQ(Site().Count("AXJOBLOG WHERE AL008 = 'APPROVE'"), 0);
}

TEST_P(SignOffEngine, EachRequestedActionMovesTheStatusItsOwnWay) {
    struct Case {
        const char* Action;
        int Runs;
        const char* Signing;
        const char* Approved;
        const char* Returned;
    };
    // Each row gives the requested action text, the code the callback receives, and the status
    // while signing, after approval and after return. For example, action "1" shows "4" once
    // opened and "3" once returned, while approval gives "0" and hands the callback 2.
    const Case cases[] = {
        {"0", 3, "1", "3", "2"},
        {"1", 2, "4", "0", "3"},
        {"2", 1, "5", "0", "2"},
        {"3", 0, "6", "0", "0"},
    };
    TSignOffEngine engine = Engine();
    // One engine serves all cases. Each case ends with the document approved, and the next Send
    // queues it again. runs_ is cleared so that each case counts only its own approval.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Action);
        runs_.clear();
        int job = Send("QA01", c.Action);
        engine.Open("QA01", job);
        EXPECT_EQ(Status(), c.Signing);
        engine.Return("QA01", job, "再查");
        EXPECT_EQ(Status(), c.Returned);
        job = Send("QA01", c.Action);
        engine.Approve("QA01", job, "");
        EXPECT_EQ(Status(), c.Approved);
        ASSERT_EQ(runs_.size(), 1u);
        EXPECT_EQ(runs_[0].Action, c.Runs);
    }
}

// A job refused at queueing must leave the queue as it was. The queue starts empty, and at the end
// holds only the row from Send.
TEST_P(SignOffEngine, AJobThatCannotBeQueuedIsRefused) {
    // No approver, an approver the site does not know, the document already waiting.
    EXPECT_EQ(Site().Count("AXJOBQUE"), 0);
    Variant job = VarArrayCreate(0, 16);
    job[5] = "GMP-QC12";
    // Neither an empty approver nor one the site does not know can be queued.
    for (const char* approver : {"", "NOBODY"}) {
        job[13] = approver;
        EXPECT_EQ(
            InsertSignOffJob(Site().Connection(),
                             VarArrayOf({"DEMO", "CLNI07", keyText_, "QC01", job, "N", "",
                                         Variant::Null(), Variant::Null(), "", "936", "SP7"})),
            SignOffFailed)
            << approver;
    }
    Send("QA01");
    job[13] = "QA01";
    // A second job for a document that is already waiting is refused.
    EXPECT_EQ(InsertSignOffJob(Site().Connection(),
                               VarArrayOf({"DEMO", "CLNI07", keyText_, "QC01", job, "N", "",
                                           Variant::Null(), Variant::Null(), "", "936", "SP7"})),
              SignOffFailed);
    EXPECT_EQ(Site().Count("AXJOBQUE"), 1);
}

TEST_P(SignOffEngine, AJobWhoseDocumentCannotBeFoundSaysSoAndChangesNothing) {
    TSignOffEngine engine = Engine();
    // The key's number holds a quoted OR. Open and Approve must treat it as a plain value, so no
    // document matches it.
    keyText_ = "QC12||x' OR '1'='1||0001";
    int job = Send("QA01");
    // The count of approved documents, status '3', is taken so the test can show that no other
    // document was approved through the hostile key.
    std::string before = VarToStr(Site()
                                      .Connection()
                                      .Query("SELECT COUNT(*) FROM GMPTA WHERE "
                                             "TA025 = '3'")
                                      .Rows[0][0]);
    EXPECT_THAT(ErrorOf([&] { engine.Open("QA01", job); }), HasSubstr("no longer there"));
    EXPECT_THAT(ErrorOf([&] { engine.Approve("QA01", job, ""); }), HasSubstr("no longer there"));
    EXPECT_EQ(
        VarToStr(
            Site().Connection().Query("SELECT COUNT(*) FROM GMPTA WHERE TA025 = '3'").Rows[0][0]),
        before);
    // A job whose document is missing is not dropped; it still waits in the inbox.
    EXPECT_EQ(engine.Inbox("QA01").size(), 1u) << "the job still waits";

    // A program without its sign-off status in the server data.
    Site().Connection().Execute("DELETE FROM ADMSD WHERE SD002 = 'FLOW_STATUS'");
    EXPECT_THAT(ErrorOf([&] { engine.Return("QA01", job, "x"); }), HasSubstr("FLOW_STATUS"));
}

TEST_P(SignOffEngine, TheInboxWindowOpensReturnsAndApprovesTheApproversJobs) {
    TScriptedDriver driver;
    TSignOffEngine engine = Engine();
    int first = Send("QA01");
    std::vector<int> opened;
    // The window is created without an owner and freed through TFreeObject when the pointer goes.
    std::unique_ptr<TfrmSignOffInbox, TFreeObject> inbox(NewObject<TfrmSignOffInbox>(nullptr));
    // The open callback receives the selected job number. It opens the job in the engine and
    // records the number, so the test can see what btnOpen acted on.
    inbox->Setup(&engine, "QA01", [&](int job) {
        engine.Open("QA01", job);
        opened.push_back(job);
    });
    ASSERT_EQ(inbox->Jobs().size(), 1u);
    // Row 1 of the grid shows the job: its number in column 0, the sender in 2, the action label
    // in 3 and the key text in 5.
    EXPECT_EQ(inbox->gdJobs->Cells(0, 1), std::to_string(first));
    EXPECT_EQ(inbox->gdJobs->Cells(2, 1), "QC01");
    EXPECT_EQ(inbox->gdJobs->Cells(3, 1), "审核");
    EXPECT_EQ(inbox->gdJobs->Cells(5, 1), keyText_);

    inbox->btnOpen->Click();
    EXPECT_EQ(opened, std::vector<int>{first});
    EXPECT_EQ(Status(), "1");

    // Returned without an opinion: refused with the reason, the job stays.
    driver.AnswerDialog(mrOk);
    inbox->btnReturn->Click();
    EXPECT_THAT(driver.Dialogs().back().Text, HasSubstr("say why"));
    EXPECT_EQ(inbox->Jobs().size(), 1u);
    inbox->memOpinion->SetText("记录不全");
    inbox->btnReturn->Click();
    EXPECT_EQ(Status(), "2");
    EXPECT_TRUE(inbox->Jobs().empty());
    // With the list empty, Approve is disabled.
    EXPECT_FALSE(inbox->btnApprove->Enabled());

    Send("QA01");
    // The window does not see the new job until Refill reloads it.
    inbox->Refill();
    inbox->btnApprove->Click();
    EXPECT_EQ(Status(), "3");
    EXPECT_EQ(runs_.size(), 1u);

    // Another user's window lists nothing of it.
    std::unique_ptr<TfrmSignOffInbox, TFreeObject> other(NewObject<TfrmSignOffInbox>(nullptr));
    // A window for a user the job does not name lists nothing, even with the same engine.
    other->Setup(&engine, "QC02", {});
    EXPECT_TRUE(other->Jobs().empty());
    // The driver must have no problems to report after the whole dialog script.
    EXPECT_EQ(driver.Problems(), "");
}

INSTANTIATE_TEST_SUITE_P(Engines, SignOffEngine, testing::ValuesIn(HostEngines), HostEngineName);

} // namespace
