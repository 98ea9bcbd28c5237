// The work center runs the inspection program from libCLNI07C.so on a demo site (SQLite) in
// the start modes its command line asks for. Headless, the work center closes the open screen
// once its messages are handled, and the close's questions take their default answer (Yes).
#include "DemoSite.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// One demo site serves every test of the suite, and each Run is a separate work-center process, so
// a test sees what earlier tests saved: FLAG and TA024 already raised, GMPTA rows already added.
// That is why the tests compare counts with values read just before their own run and never with
// fixed numbers.
class WorkCenterInspection : public ::testing::Test {
protected:
    // The site is made once, before the suite's first test. ASSERT_NO_FATAL_FAILURE turns a failed
    // ASSERT_EQ inside Make, such as the demo database maker exiting non-zero, into a fatal
    // failure here.
    static void SetUpTestSuite() {
        site_ = new TDemoSite;
        ASSERT_NO_FATAL_FAILURE(site_->Make());
    }
    // Deleting the site drops the TDemoSite and its TempFolder. Resetting the pointer leaves no
    // dangling site_ between suites.
    static void TearDownTestSuite() {
        delete site_;
        site_ = nullptr;
    }

    // The prefix always logs in as QC01 on company DEMO and database DEMO, headless. The caller's
    // arguments follow the prefix, and the program code CLNI07 is appended last, so callers pass
    // options only.
    static ChildResult Run(std::vector<std::string> arguments) {
        std::vector<std::string> argv{
            CLN_WORKCENTER, "--programs", CLN_MODULE_PROGRAMS, "--user", "QC01",
            "--company",    "DEMO",       "--database",        "DEMO",   "--headless"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        argv.push_back("CLNI07");
        return RunChild(argv, site_->Environment());
    }

    // Each call goes through TDemoSite::Query, which opens a new connection to DEMO.db, so it
    // reads what the child processes wrote.
    static TSqlResult Query(const std::string& sql) { return site_->Query(sql); }

    /// An inspection that is not approved, as a key condition and a WHERE clause.
    struct TDocument {
        // The keys qualified by the table, as --condition takes them, e.g. "GMPTA.TA001 = 'a' AND
        // GMPTA.TA002 = 'b' AND GMPTA.TA027 = 'c'".
        std::string Condition;
        // The same keys without the table and led by " WHERE ", to be appended to "SELECT ... FROM
        // GMPTA".
        std::string Where;
        // The document's TA002 alone; the print test looks for it in the PDF's file name.
        std::string Number;
    };
    // Picks the unapproved (TA012 = 'N') inspection with the highest TA002. TA001, TA002 and TA027
    // together name it. Rows.at(0) throws std::out_of_range when no such row exists, and gtest
    // reports that as a failure of the calling test.
    static TDocument Unapproved() {
        TSqlRow row = Query("SELECT TA001, TA002, TA027 FROM GMPTA WHERE TA012 = 'N' "
                            "ORDER BY TA002 DESC LIMIT 1")
                          .Rows.at(0);
        // The prefix is put before each column: "GMPTA." gives the qualified condition, and ""
        // gives the bare columns for the WHERE clause.
        auto keys = [&row](const std::string& table) {
            return table + "TA001 = '" + VarToStr(row[0]) + "' AND " + table + "TA002 = '" +
                   VarToStr(row[1]) + "' AND " + table + "TA027 = '" + VarToStr(row[2]) + "'";
        };
        return {keys("GMPTA."), " WHERE " + keys(""), VarToStr(row[1])};
    }

    // Null outside the suite's lifetime; every static helper dereferences it, so they may only be
    // called from the tests.
    static TDemoSite* site_;
};

TDemoSite* WorkCenterInspection::site_ = nullptr;

// Start modes 1 and 7, each with mode parameter "-", open a new inspection. On the headless close
// the question about the unsaved new data is answered Yes. The save is then tried and refused
// because the document type is blank.
TEST_F(WorkCenterInspection, AddModeOpensANewInspectionWhoseEmptyTypeIsRefused) {
    for (const char* mode : {"1", "7"}) {
        ChildResult run = Run({"--mode", mode, "--mode-param", "-"});
        EXPECT_EQ(run.ExitCode, 0) << run.Err;
        EXPECT_THAT(run.Err, HasSubstr("[CLNI07] event 256: screen created")) << mode;
        EXPECT_THAT(run.Err, HasSubstr("新增的资料尚未保存")) << "the screen adds: " << mode;
        EXPECT_THAT(run.Err, HasSubstr("单别 不可空白")) << "the save is refused: " << mode;
        // The refused save must end with its own message, not with the abort text.
        EXPECT_THAT(run.Err, Not(HasSubstr("Operation aborted")));
        // Started to add for the host, the screen answers 1; otherwise 2.
        EXPECT_THAT(run.Out, HasSubstr(std::string("ResultCode=") + (mode[0] == '7' ? "1" : "2")));
    }
}

// FLAG serves as the document's save counter: it is read before the run, so earlier saves in the
// suite don't matter. Mode 3 edits the document of the condition, the close answers Yes, and
// exactly one save must follow (before + 1).
TEST_F(WorkCenterInspection, EditModesSaveTheDocumentOfTheCondition) {
    TDocument document = Unapproved();
    const long long before = Query("SELECT FLAG FROM GMPTA" + document.Where).Rows[0][0].AsInt64();
    ChildResult edit = Run({"--mode", "3", "--condition", document.Condition});
    EXPECT_EQ(edit.ExitCode, 0) << edit.Err;
    EXPECT_THAT(edit.Err, HasSubstr("更改的资料尚未保存")) << "the screen edits";
    EXPECT_EQ(Query("SELECT FLAG FROM GMPTA" + document.Where).Rows[0][0].AsInt64(), before + 1)
        << "saved once";

    // Mode 8 with "-" as the mode parameter and the same condition; this run must answer
    // ResultCode=1 on standard output. Its FLAG is not checked.
    ChildResult host = Run({"--mode", "8", "--mode-param", "-", "--condition", document.Condition});
    EXPECT_EQ(host.ExitCode, 0) << host.Err;
    EXPECT_THAT(host.Out, HasSubstr("ResultCode=1"));
}

// TA024 is read as the document's print count before the run, and mode 5 must raise it by exactly
// one.
TEST_F(WorkCenterInspection, PrintModePrintsTheDocumentOfTheCondition) {
    TDocument document = Unapproved();
    const int printed = Query("SELECT TA024 FROM GMPTA" + document.Where).Rows[0][0].AsInteger();
    ChildResult run = Run({"--mode", "5", "--condition", document.Condition});
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(Query("SELECT TA024 FROM GMPTA" + document.Where).Rows[0][0].AsInteger(),
              printed + 1);
    // The print folder also holds PDFs of earlier tests in the suite. So the check only asks that
    // some file name contains the document number. directory_iterator throws if the run made no
    // folder.
    bool found = false;
    for (const auto& entry :
         std::filesystem::directory_iterator(site_->Path() + "home/Marvest/Print"))
        found |= entry.path().filename().string().find(document.Number) != std::string::npos;
    EXPECT_TRUE(found) << "a PDF of the document";
}

// The room is the first ME001, by code, whose GMPMD row has MD002 set. It becomes TA004 of both
// imported rows.
TEST_F(WorkCenterInspection, ImportModeSavesAGoodTextAndRefusesAMalformedOne) {
    const std::string room = VarToStr(
        Query("SELECT ME001 FROM GMPME JOIN GMPMD ON MD001 = ME003 WHERE MD002 IS NOT NULL "
              "ORDER BY ME001")
            .Rows.at(0)[0]);
    // The count covers all of GMPTA, and only its growth since before is compared.
    auto count = [] { return Query("SELECT COUNT(*) FROM GMPTA").Rows[0][0].AsInteger(); };
    const int before = count();
    // headfields names the columns each <row> carries. Two <d> documents follow, differing only in
    // TA032, so the import must save two rows.
    std::string text = "<dataimport headfields=\"TA001|TA004|TA018|TA032\">";
    for (const char* note : {"进程导入一", "进程导入二"})
        text += std::string("<d><head><row TA001=\"QC11\" TA004=\"") + room +
                "\" TA018=\"12\" TA032=\"" + note + "\"/></head></d>";
    text += "</dataimport>";

    // Host mode 13 is the screen's start mode 11; the text comes as the start condition.
    ChildResult run = Run({"--mode", "13", "--condition", text});
    // The import reports through messages on standard error, so a good text and a refused one both
    // end with exit code 0.
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(count(), before + 2) << run.Err;
    // Both new rows must carry their notes and the TA018 value 12 given as text in the XML.
    EXPECT_EQ(Query("SELECT COUNT(*) FROM GMPTA WHERE TA032 IN ('进程导入一', '进程导入二') AND "
                    "TA018 = 12")
                  .Rows[0][0]
                  .AsInteger(),
              2);

    // Dropping the last three characters cuts the closing tag from "</dataimport>" to
    // "</dataimpo", so the XML is malformed. The refusal must cover the whole text: the count
    // stays at before + 2, with neither document saved.
    ChildResult bad = Run({"--mode", "13", "--condition", text.substr(0, text.size() - 3)});
    EXPECT_EQ(bad.ExitCode, 0) << bad.Err;
    EXPECT_THAT(bad.Err, HasSubstr("导入被拒绝，没有保存任何单据：导入文件不是正确的XML"));
    EXPECT_EQ(count(), before + 2) << "nothing saved";
}

// The first GMPTZ row by its four key columns gives the inspection: TZ001, TZ002 and TZ003 are
// used as its TA001, TA002 and TA027, and UDF01 is the sampling point's name the PDF must show.
TEST_F(WorkCenterInspection, PrintModePrintsWithTheUsersDefaultVoucherFormat) {
    // An inspection with sampling points: its first point's name.
    TSqlRow line = Query("SELECT TZ001, TZ002, TZ003, UDF01 FROM GMPTZ ORDER BY TZ001, TZ002, "
                         "TZ003, TZ004")
                       .Rows.at(0);
    const std::string type = VarToStr(line[0]);
    const std::string point = VarToStr(line[3]);
    const std::string condition = "GMPTA.TA001 = '" + type + "' AND GMPTA.TA002 = '" +
                                  VarToStr(line[1]) + "' AND GMPTA.TA027 = '" + VarToStr(line[2]) +
                                  "'";
    // UserDef.ini names a default voucher format under the key "CLNP44_" followed by the document
    // type, e.g. "CLNP44_QC12" for type QC12.
    site_->Write("client/UserDef.ini",
                 "[VoucherFormatDef]\nCLNP44_" + type + "=CLNP44-洁净室检验记录(含采样点)\n");
    // Emptied first so that only this run's PDFs are read below.
    const std::string folder = site_->Path() + "home/Marvest/Print";
    std::filesystem::remove_all(folder);
    ChildResult run = Run({"--mode", "5", "--condition", condition});
    // Removed right after the run, before the expectations, so later tests of the suite print with
    // the usual format.
    std::filesystem::remove(site_->Path() + "client/UserDef.ini");
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    std::string text;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        // pdftotext writes the text to standard output ("-"), which is read through popen; the
        // path is single-quoted for the shell. If popen fails, the file adds no text and the
        // expectations below fail.
        FILE* pipe = popen(("pdftotext -layout '" + entry.path().string() + "' -").c_str(), "r");
        char buffer[4096];
        // Reads in chunks of up to 4096 bytes until fread returns 0, at end of output or on error.
        for (size_t n; pipe && (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            text.append(buffer, n);
        if (pipe)
            pclose(pipe);
    }
    // Only the format with sampling points prints this part of its title and the point's name.
    EXPECT_THAT(text, HasSubstr("含采样点"));
    EXPECT_THAT(text, HasSubstr(point)) << "the format with the sampling points";
}

// The server refuses a user it does not know: the person reads that reason, and the program
// does not start as if it could work without its server.
TEST_F(WorkCenterInspection, ARefusedLoginStopsTheStartWithTheServersReason) {
    // Built by hand because Run fixes the user to QC01. NOBODY is no user of the demo site.
    std::vector<std::string> argv{
        CLN_WORKCENTER, "--programs", CLN_MODULE_PROGRAMS, "--user", "NOBODY", "--company", "DEMO",
        "--database",   "DEMO",       "--headless",        "CLNI07"};
    ChildResult run = RunChild(argv, site_->Environment());
    // Exit code 1 means the start was refused. The person sees the server's reason, and the host
    // reports that the program refused its start parameters.
    EXPECT_EQ(run.ExitCode, 1) << run.Err;
    EXPECT_THAT(run.Err, HasSubstr("服务器拒绝登录：用户 NOBODY 不存在。"));
    EXPECT_THAT(run.Err, HasSubstr("Program CLNI07 refused its start parameters"));
    // Nothing may run against a server that was never logged into, and no screen may be shown.
    EXPECT_THAT(run.Err, Not(HasSubstr("only after a successful Connect")))
        << "no error of a server that was never logged into";
    EXPECT_THAT(run.Err, Not(HasSubstr("screen shown")));
}

} // namespace
