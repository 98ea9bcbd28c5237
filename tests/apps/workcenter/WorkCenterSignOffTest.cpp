// The work center's sign-off inbox on a demo site (SQLite): a periodic inspection waits for
// the approver its job names; only that approver lists it, opens it read-only and decides it,
// and the approval is carried out by the transaction manager of the approver's own login.
#include "support/ChildProcess.h"
#include "support/TempFolder.h"

#include "platform/sql/SqliteConnection.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Unlike the other suites, each test gets a fresh site in SetUp, because the tests move the job
// and the document's TA025 through states that must start over.
class WorkCenterSignOff : public ::testing::Test {
protected:
    // The site needs no client folder: the runs here only read the server root and the home
    // folder.
    void SetUp() override {
        site_.Write("server/MarvestS.ini", "[Database]\nEngine=SQLite\n");
        site_.Write("home/.keep", "");
        registry_ =
            site_.Write("registry.ini", "[Software\\KTR\\Marvest]\nServerPath=" + site_.Path() +
                                            "server\nClientPath=" + site_.Path() + "client\n");
        ChildResult made = RunChild(
            {CLN_MAKE_DEMO_DATABASE, "--last-day", "20241231", site_.Path() + "server/DEMO.db"});
        ASSERT_EQ(made.ExitCode, 0) << made.Err;

        // Picks the QC12 inspection that is unapproved and has TA025 '0', the one with the lowest
        // TA002. Rows.at(0) throws if the demo data has none.
        TSqlRow row = Query("SELECT TA001, TA002, TA027 FROM GMPTA WHERE TA001 = 'QC12' AND "
                            "TA012 = 'N' AND TA025 = '0' ORDER BY TA002 LIMIT 1")
                          .Rows.at(0);
        // The three keys joined by "||", e.g. "QC12||<TA002>||<TA027>". This is the text stored
        // with the job and printed in the inbox line.
        keyText_ = VarToStr(row[0]) + "||" + VarToStr(row[1]) + "||" + VarToStr(row[2]);
        where_ = " WHERE TA001 = '" + VarToStr(row[0]) + "' AND TA002 = '" + VarToStr(row[1]) +
                 "' AND TA027 = '" + VarToStr(row[2]) + "'";
        // The job as a sender's screen queued it for QA01, the document marked as sent.
        TSqliteConnection site(site_.Path() + "server/DEMO.db");
        // TA025 'S' is the document's state while the job waits. The tests expect it to stay 'S'
        // until the approver opens or decides it.
        site.Execute("UPDATE GMPTA SET TA025 = 'S'" + where_);
        // The row queues job number 7 for approver QA01. The tests pass that number to
        // --open-signoff, --approve-signoff and --return-signoff, and the inbox shows the queued
        // time as a readable date and time.
        site.Execute("INSERT INTO AXJOBQUE (AX001, AX002, AX003, AX004, AX005, AX006, AX007, "
                     "AX008, AX009, AX010) VALUES ('DEMO', 'CLNI07', ?, 'DEMO', 'SP7', 'W', "
                     "'20241231080000000', ?, 'QA01', 7)",
                     {keyText_, "3=GMPTA.TA002 = '" + VarToStr(row[1]) +
                                    "'\n5=GMP-QC12\n6=0\n10=Txnova.TxnManager\n11=CLNI07\n"
                                    "13=QA01\n"});
    }

    // No program code is appended: the caller's arguments pick the inbox action, e.g. --signoff or
    // --approve-signoff 7.
    ChildResult Run(const std::string& user, std::vector<std::string> arguments) {
        std::vector<std::string> argv{
            CLN_WORKCENTER, "--programs", CLN_MODULE_PROGRAMS, "--user", user,
            "--company",    "DEMO",       "--database",        "DEMO",   "--headless"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return RunChild(argv, {"MARVEST_REGISTRY=" + registry_, "HOME=" + site_.Path() + "home"});
    }

    // A new connection for each query, so the query sees what the work-center processes committed.
    TSqlResult Query(const std::string& sql) {
        return TSqliteConnection(site_.Path() + "server/DEMO.db").Query(sql);
    }
    // Reads one column of the chosen document as text. Rows.at(0) throws if the document is gone.
    std::string Stored(const std::string& column) {
        return VarToStr(Query("SELECT " + column + " FROM GMPTA" + where_).Rows.at(0)[0]);
    }

    TempFolder site_;
    std::string registry_, keyText_, where_;
};

// The steps build on each other. QC02 sees nothing, and QA01 sees the job. QC02 is refused every
// action, leaving TA025 at 'S'. A return without --opinion is a usage error (exit 2), found before
// anything changes. Opening sets TA025 to '1'. Approving sets '3', TA012 'Y' and TA013 to the
// approver. A second approval fails with exit 1.
TEST_F(WorkCenterSignOff, OnlyTheNamedApproverSeesOpensAndApprovesTheJob) {
    ChildResult other = Run("QC02", {"--signoff"});
    EXPECT_EQ(other.ExitCode, 0) << other.Err;
    EXPECT_THAT(other.Out, HasSubstr("No sign-off jobs for QC02."));
    EXPECT_THAT(other.Out, Not(HasSubstr(keyText_)));

    ChildResult inbox = Run("QA01", {"--signoff"});
    EXPECT_EQ(inbox.ExitCode, 0) << inbox.Err;
    EXPECT_THAT(inbox.Out,
                HasSubstr("7 2024-12-31 08:00:00 from DEMO: approve CLNI07 " + keyText_));

    // Another user is refused by the engine, whatever the command line says.
    for (const std::vector<std::string>& act :
         {std::vector<std::string>{"--approve-signoff", "7"},
          std::vector<std::string>{"--return-signoff", "7", "--opinion", "no"},
          std::vector<std::string>{"--open-signoff", "7"}}) {
        ChildResult refused = Run("QC02", act);
        EXPECT_EQ(refused.ExitCode, 1) << act[0];
        EXPECT_THAT(refused.Err, HasSubstr("only the approver the job names")) << act[0];
    }
    EXPECT_EQ(Stored("TA025"), "S");

    // Exit code 2, as for the other command-line errors, and the message names the missing option.
    ChildResult noOpinion = Run("QA01", {"--return-signoff", "7"});
    EXPECT_EQ(noOpinion.ExitCode, 2);
    EXPECT_THAT(noOpinion.Err, HasSubstr("--opinion"));

    // Opened read-only: the program starts on the document without the right to change it.
    ChildResult opened = Run("QA01", {"--open-signoff", "7"});
    EXPECT_EQ(opened.ExitCode, 0) << opened.Err;
    EXPECT_THAT(opened.Err, HasSubstr("[CLNI07] event 256: screen created"));
    EXPECT_EQ(Stored("TA025"), "1");

    ChildResult approved = Run("QA01", {"--approve-signoff", "7", "--opinion", "同意"});
    EXPECT_EQ(approved.ExitCode, 0) << approved.Err;
    EXPECT_THAT(approved.Out, HasSubstr("Sign-off job 7 approved."));
    EXPECT_EQ(Stored("TA025"), "3");
    EXPECT_EQ(Stored("TA012"), "Y");
    EXPECT_EQ(Stored("TA013"), "QA01");
    // The open and the approval each leave one entry for QA01 in AXJOBLOG, two in all.
    EXPECT_EQ(VarToStr(Query("SELECT COUNT(*) FROM AXJOBLOG WHERE AL008 IN ('OPEN', 'APPROVE') "
                             "AND AL009 = 'QA01'")
                           .Rows[0][0]),
              "2");

    ChildResult again = Run("QA01", {"--approve-signoff", "7"});
    EXPECT_EQ(again.ExitCode, 1);
    EXPECT_THAT(again.Err, HasSubstr("already approved"));
}

// The document is approved before the job is decided, so the approval fails. TA025 keeps 'S' and
// the inbox still lists the job: a refused approval changes nothing.
TEST_F(WorkCenterSignOff, AnApprovalTheTransactionManagerRefusesLeavesTheJobWaiting) {
    // The document changed its approval state meanwhile: it is already approved.
    TSqliteConnection(site_.Path() + "server/DEMO.db")
        .Execute("UPDATE GMPTA SET TA012 = 'Y'" + where_);
    ChildResult refused = Run("QA01", {"--approve-signoff", "7"});
    EXPECT_EQ(refused.ExitCode, 1);
    EXPECT_THAT(refused.Err, HasSubstr("was not approved"));
    EXPECT_EQ(Stored("TA025"), "S");
    ChildResult inbox = Run("QA01", {"--signoff"});
    EXPECT_THAT(inbox.Out, HasSubstr(keyText_)) << "the job still waits";
}

} // namespace
