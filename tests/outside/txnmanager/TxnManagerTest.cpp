// The transaction manager "TxnovaC.Class1" on the demo site, on both engines: what an approval,
// unapproval, void and cancel void write, and every refusal with its reason, the document left
// as it was and the attempt in the approval log.
#include "../host/HostSite.h"

#include "outside/txnmanager/TxnManager.h"
#include "platform/rtl/DateUtils.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::HasSubstr;

struct TDoc {
    // The three key values (TA001, TA002, TA027) of one GMPTA row. Flag is the FLAG read with
    // them, which a request must carry.
    std::vector<std::string> Keys;
    int Flag = 0;
    std::string Key() const { return TxnKeyText(Keys); }
};

/// The request as the screen builds it: verb "DO"/"UNDO" or empty, with an action code in the
/// last element when given.
Variant Request(const std::string& user, const TDoc& doc, const std::string& verb,
                const std::string& date = "", Variant action = Variant(),
                const std::string& program = "CLNI07", const std::string& uiCodePage = "936") {
    std::vector<Variant> detail = {"", "N", verb};
    for (const std::string& key : doc.Keys)
        detail.emplace_back(key);
    detail.emplace_back(doc.Flag);
    detail.emplace_back("");
    detail.emplace_back(date);
    detail.emplace_back(program);
    // Outer layout: [0] transaction name, [1] company, [2] "S", [3] user, [4] "", [5] detail, [6]
    // UI code page, [7] "936", [8] false, [9] action code. The shape tests tamper with [0], [1]
    // and [5].
    return VarArrayOf(
        {"TXNCLNI07", "DEMO", "S", user, "", VarArrayOf(detail), uiCodePage, "936", false, action});
}

class TxnManager : public HostSiteTest {
protected:
    void SetUp() override {
        HostSiteTest::SetUp();
        FreshSite();
    }

    Variant Manager(const std::string& user = "QA01") {
        // Each manager is bound to the site database, company "DEMO" and one login user. A request
        // naming another user is refused as malformed.
        return Variant(CreateTxnManager({Site().DBName(), "DEMO", user}));
    }

    /// Runs DoIt2 (or DoCheck) on a new manager the way the screen does; answers the result.
    bool Run(Variant& manager, Variant request, const std::string& method = "DoIt2") {
        // The request goes by reference with an info array. method selects DoIt2 or DoCheck. The
        // manager stays open, so the caller can read ResultDesc, ErrorDescript and ErrorCode
        // afterwards and must call CloseCOM itself.
        Variant info = VarArrayOf({"Txnova.TxnManager", "CLNI07"});
        bool done = manager.Call(method, ByRef{request}, info).AsBoolean();
        return done;
    }

    bool Run(Variant request, const std::string& user = "QA01") {
        // For checks on the outcome alone: a fresh manager is created, run once and closed, so
        // none of its properties can be read afterwards.
        Variant manager = Manager(user);
        bool done = Run(manager, request);
        manager.Call("CloseCOM");
        return done;
    }

    /// A document of the demo site with the approval code, first by key.
    TDoc Document(const std::string& code, int skip = 0) {
        // The first document in key order whose TA012 equals code, after skipping skip of them.
        // The site must hold more than skip such rows.
        TSqlResult rows =
            Site().Connection().Query("SELECT TA001, TA002, TA027, FLAG FROM GMPTA WHERE TA012 = ? "
                                      "ORDER BY TA001, TA002, TA027 LIMIT 1 OFFSET " +
                                          std::to_string(skip),
                                      {code});
        EXPECT_EQ(rows.Rows.size(), 1u);
        TDoc doc;
        for (int i = 0; i < 3; ++i)
            doc.Keys.push_back(VarToStr(rows.Rows[0][i]));
        doc.Flag = rows.Rows[0][3].AsInteger();
        return doc;
    }

    /// TA012, TA013, TA011, FLAG, MODIFIER of the document now.
    std::vector<std::string> Row(const TDoc& doc) {
        // The five columns are compared as a whole before and after a refusal, to show that
        // nothing was written.
        TSqlRow row = Site()
                          .Connection()
                          .Query("SELECT TA012, TA013, TA011, FLAG, MODIFIER FROM GMPTA "
                                 "WHERE TA001 = ? AND TA002 = ? AND TA027 = ?",
                                 {doc.Keys[0], doc.Keys[1], doc.Keys[2]})
                          .Rows.at(0);
        std::vector<std::string> texts;
        for (const Variant& value : row)
            texts.push_back(VarToStr(value));
        return texts;
    }

    /// The approval log's rows of a document, oldest first: user, action, result, message.
    std::vector<std::vector<std::string>> Log(const TDoc& doc) {
        TSqlResult rows = Site().Connection().Query(
            "SELECT AL002, AL003, AL004, AL005, AL007, AL008 FROM APRLOG WHERE AL006 = ? "
            "ORDER BY AL001, AL009",
            {doc.Key()});
        std::vector<std::vector<std::string>> texts;
        for (const TSqlRow& row : rows.Rows) {
            texts.emplace_back();
            for (const Variant& value : row)
                texts.back().push_back(VarToStr(value));
        }
        return texts;
    }

    /// Refreshes the FLAG of a document from the database.
    void Reread(TDoc& doc) { doc.Flag = std::stoi(Row(doc)[3]); }
};

TEST_P(TxnManager, ApprovalSetsCodeApproverDateFlagAndLogsIt) {
    TDoc doc = Document("N");
    Variant manager = Manager();
    // A successful approval leaves ReturnSeq empty. It sets TA012 to "Y", TA013 and MODIFIER to
    // the user and TA011 to the request's date, raises FLAG by one, and logs one accepted row.
    ASSERT_TRUE(Run(manager, Request("QA01", doc, "DO", "20241115")));
    EXPECT_EQ(VarToStr(manager.GetProperty("ReturnSeq")), "");
    EXPECT_EQ(Row(doc), (std::vector<std::string>{"Y", "QA01", "20241115",
                                                  std::to_string(doc.Flag + 1), "QA01"}));
    EXPECT_EQ(Log(doc),
              (std::vector<std::vector<std::string>>{{"QA01", "DEMO", "CLNI07", "DO", "Y", ""}}));
    manager.Call("CloseCOM");
}

TEST_P(TxnManager, ApprovalWithoutDateTakesToday) {
    TDoc doc = Document("N");
    ASSERT_TRUE(Run(Request("QA01", doc, "DO")));
    // An empty request date is filled with today's yyyymmdd.
    EXPECT_EQ(Row(doc)[2], FormatDateTime("yyyymmdd", Now()));
}

// Each step starts from the state the one before left; the FLAG is read anew each time. The
// approval date is also the document's own date: only an approval writes it, an unapproval
// (whatever date the request carries) and a void leave it as it is.
TEST_P(TxnManager, ApproveUnapproveVoidAndCancelVoidInTurn) {
    TDoc doc = Document("N");
    struct TStep {
        const char* Verb;
        Variant Action;
        const char* RequestDate;
        const char* Code;
        const char* Approver;
        const char* Date;
        const char* Logged;
    };
    const TStep steps[] = {
        {"DO", Variant(), "20241201", "Y", "QA01", "20241201", "DO"},
        {"UNDO", Variant(), "20241202", "N", "", "20241201", "UNDO"},
        {"", Variant(TxnAction::Void), "20241203", "V", "", "20241201", "VOID"},
        {"", Variant(TxnAction::CancelVoid), "", "N", "", "20241201", "UNVOID"},
        {"DO", Variant(TxnAction::Approve), "17530101", "Y", "QA01", "17530101", "DO"},
        {"UNDO", Variant(), "", "N", "", "17530101", "UNDO"},
        {"DO", Variant(), "99991231", "Y", "QA01", "99991231", "DO"},
    };
    for (const TStep& step : steps) {
        SCOPED_TRACE(step.Logged);
        int flagBefore = doc.Flag;
        ASSERT_TRUE(Run(Request("QA01", doc, step.Verb, step.RequestDate, step.Action)));
        std::vector<std::string> row = Row(doc);
        EXPECT_EQ(row[0], step.Code);
        EXPECT_EQ(row[1], step.Approver);
        EXPECT_EQ(row[2], step.Date);
        // FLAG wraps at 1000: a document at 999 comes back as 0.
        EXPECT_EQ(row[3], std::to_string((flagBefore + 1) % 1000));
        EXPECT_EQ(Log(doc).back()[3], step.Logged);
        // Every accepted action changes FLAG, so the next request must carry the new value or be
        // refused as changed.
        Reread(doc);
    }
    // Exactly one log row per step, seven in all.
    EXPECT_EQ(Log(doc).size(), std::size(steps));
}

// A refusal leaves the document as it was, says why in the server's message and in plain
// text, and is logged with its message code.
TEST_P(TxnManager, RefusesWhatTheApprovalCodeDoesNotAllow) {
    struct TCase {
        const char* Code;
        const char* Verb;
        Variant Action;
        const char* Message;
    };
    // An approved document cannot be voided. Approving it again, unapproving an open one, or
    // cancelling a void of a document that was never voided each fail as the wrong state.
    const TCase cases[] = {
        {"Y", "", Variant(TxnAction::Void), TxnMessage::ApprovedNoVoid},
        {"Y", "DO", Variant(), TxnMessage::WrongState},
        {"N", "UNDO", Variant(), TxnMessage::WrongState},
        {"N", "", Variant(TxnAction::CancelVoid), TxnMessage::WrongState},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Code) + " " + c.Message);
        TDoc doc = Document(c.Code);
        std::vector<std::string> before = Row(doc);
        Variant manager = Manager();
        EXPECT_FALSE(Run(manager, Request("QA01", doc, c.Verb, "20241201", c.Action)));
        // ResultDesc is an array of "E", the message code and an array whose first element is the
        // document's key. ErrorDescript names the key, and ErrorCode is 1.
        Variant desc = manager.GetProperty("ResultDesc");
        ASSERT_TRUE(desc.IsArray());
        EXPECT_EQ(VarToStr(desc[0]), "E");
        EXPECT_EQ(VarToStr(desc[1]), c.Message);
        EXPECT_EQ(VarToStr(desc[2][0]), doc.Key());
        EXPECT_THAT(VarToStr(manager.GetProperty("ErrorDescript")), HasSubstr(doc.Key()));
        EXPECT_EQ(manager.GetProperty("ErrorCode").AsInteger(), 1);
        EXPECT_EQ(Row(doc), before);
        ASSERT_FALSE(Log(doc).empty());
        // The refusal is still logged, with result "N" and the same message code.
        EXPECT_EQ(Log(doc).back()[4], "N");
        EXPECT_EQ(Log(doc).back()[5], c.Message);
    }
}

TEST_P(TxnManager, RefusesADocumentChangedSinceItWasRead) {
    TDoc doc = Document("N");
    // Raises FLAG behind the test's back, so the FLAG in doc is one behind and the request counts
    // as stale.
    Site().Connection().Execute("UPDATE GMPTA SET TA032 = 'changed', FLAG = FLAG + 1 "
                                "WHERE TA001 = ? AND TA002 = ? AND TA027 = ?",
                                {doc.Keys[0], doc.Keys[1], doc.Keys[2]});
    std::vector<std::string> before = Row(doc);
    Variant manager = Manager();
    // With "437" as the UI code page, ErrorDescript is exactly the English sentence checked below.
    EXPECT_FALSE(Run(manager, Request("QA01", doc, "DO", "20241201", Variant(), "CLNI07", "437")));
    EXPECT_EQ(VarToStr(manager.GetProperty("ResultDesc")[1]), TxnMessage::Changed);
    EXPECT_EQ(VarToStr(manager.GetProperty("ErrorDescript")),
              "The document " + doc.Key() +
                  " was changed by another user since it was read; query it again first!");
    EXPECT_EQ(Row(doc), before);

    // Read again, it goes through.
    Reread(doc);
    EXPECT_TRUE(Run(Request("QA01", doc, "DO", "20241201")));
}

TEST_P(TxnManager, RefusesAnUnknownDocument) {
    // Keys that are not in GMPTA: the refusal is NotFound and the message quotes them.
    TDoc doc{{"QC11", "99999999999", "0001"}, 0};
    Variant manager = Manager();
    EXPECT_FALSE(Run(manager, Request("QA01", doc, "DO")));
    EXPECT_EQ(VarToStr(manager.GetProperty("ResultDesc")[1]), TxnMessage::NotFound);
    EXPECT_THAT(VarToStr(manager.GetProperty("ErrorDescript")), HasSubstr("QC11-99999999999-0001"));
}

// The rights come from the site's tables, whatever the client checked itself.
TEST_P(TxnManager, RefusesAUserWithoutTheRight) {
    struct TCase {
        const char* User;
        const char* Rights; // KTRMF.MF004 put in place first; empty: as the demo site has it
        const char* InUse;
        Variant Action;
        const char* Verb;
    };
    // Rights strings, when given, overwrite MF004 for that user and persist into later cases.
    // MA005 is rewritten on every case. Only UNDO needs an approved document, so that it fails for
    // want of a right rather than for the wrong state. Every case must refuse with NoRight, name
    // the user and leave the row as it was.
    const TCase cases[] = {
        {"QC01", "", "Y", Variant(), "DO"},                          // no approve flag
        {"VIEW01", "", "Y", Variant(), "DO"},                        // a reader
        {"HR01", "", "Y", Variant(), "DO"},                          // no rights row at all
        {"QA01", "", "N", Variant(), "DO"},                          // a user no longer in use
        {"QA01", "CLNI07,Y,N,YYYYNYYYYYYY", "Y", Variant(), "UNDO"}, // no unapprove flag
        {"QA01", "CLNI07,Y,N,YYYYYYYYYYYN", "Y", Variant(TxnAction::Void), ""},
        // Record-level rights: another member's document needs the group's flag.
        {"QA01", "CLNI07,Y,Y,YYYYYYYYYYYY,YYYNYYY,YYYYYYY", "Y", Variant(), "DO"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.User) + " " + c.Rights);
        if (*c.Rights)
            Site().Connection().Execute("UPDATE KTRMF SET MF004 = ? WHERE MF002 = ?",
                                        {std::string(c.Rights), std::string(c.User)});
        Site().Connection().Execute("UPDATE KTRMA SET MA005 = ? WHERE MA001 = ?",
                                    {std::string(c.InUse), std::string(c.User)});
        TDoc doc = Document(std::string(c.Verb) == "UNDO" ? "Y" : "N");
        std::vector<std::string> before = Row(doc);
        Variant manager = Manager(c.User);
        EXPECT_FALSE(Run(manager, Request(c.User, doc, c.Verb, "", c.Action)));
        EXPECT_EQ(VarToStr(manager.GetProperty("ResultDesc")[1]), TxnMessage::NoRight);
        EXPECT_THAT(VarToStr(manager.GetProperty("ErrorDescript")), HasSubstr(c.User));
        EXPECT_EQ(Row(doc), before);
    }
    // Record-level rights with the group's flag, and the creator's own document.
    Site().Connection().Execute("UPDATE KTRMF SET MF004 = 'CLNI07,Y,Y,YYYNNYYYYYYY,YYYYYYY,N' "
                                "WHERE MF002 = 'QA01'");
    Site().Connection().Execute("UPDATE KTRMA SET MA005 = 'Y' WHERE MA001 = 'QA01'");
    EXPECT_TRUE(Run(Request("QA01", Document("N"), "DO")));
}

TEST_P(TxnManager, RefusesARequestForAnotherLoginOrOfAnotherShape) {
    TDoc doc = Document("N");
    std::vector<std::string> before = Row(doc);
    Variant wrongFlag = Request("QA01", doc, "DO");
    // Slot [6] of the detail is the FLAG, now a word instead of a number.
    wrongFlag[5][6] = "many";
    Variant shortDetail = Request("QA01", doc, "DO");
    // A detail that ends right after the verb carries no key.
    shortDetail[5] = VarArrayOf({"", "N", "DO", "x"});
    Variant otherCompany = Request("QA01", doc, "DO");
    otherCompany[1] = "OTHER";
    Variant noTxn = Request("QA01", doc, "DO");
    noTxn[0] = "CLNI07";
    Variant unknownProgram = Request("QA01", doc, "DO");
    unknownProgram[0] = "TXNPURI07";
    TDoc twoKeys{{doc.Keys[0], doc.Keys[1]}, doc.Flag};
    // Each case is malformed in exactly one way and is run on its own manager logged in as QA01.
    // All must fail as BadRequest, with ErrorDescript starting from the fixed prefix checked
    // below.
    const std::pair<const char*, Variant> cases[] = {
        {"not an array", Variant("TXNCLNI07")},
        {"another user", Request("QC01", doc, "DO")},
        {"another company", otherCompany},
        {"no TXN", noTxn},
        {"unknown transaction program", unknownProgram},
        {"another program", Request("QA01", doc, "DO", "", Variant(), "PURI07")},
        {"a key of two values", Request("QA01", twoKeys, "DO")},
        {"no action", Request("QA01", doc, "")},
        {"action code beside UNDO", Request("QA01", doc, "UNDO", "", Variant(TxnAction::Approve))},
        {"action code out of range", Request("QA01", doc, "", "", Variant(7))},
        {"FLAG no number", wrongFlag},
        {"detail without key", shortDetail},
    };
    for (const auto& [name, request] : cases) {
        SCOPED_TRACE(name);
        Variant manager = Manager("QA01");
        EXPECT_FALSE(Run(manager, request));
        EXPECT_EQ(VarToStr(manager.GetProperty("ResultDesc")[1]), TxnMessage::BadRequest);
        EXPECT_THAT(VarToStr(manager.GetProperty("ErrorDescript")), HasSubstr("审核请求无效: "));
    }
    // Checked once, after all cases: none of them touched the document.
    EXPECT_EQ(Row(doc), before);
}

TEST_P(TxnManager, ChecksTheApprovalDateOverTheWholeRange) {
    // The valid dates are the two ends of the range and a leap day. The invalid ones fall just
    // below the range, are a non-leap 29 February or month 13, or have the wrong length, dashes,
    // or all zeros.
    const std::pair<const char*, bool> cases[] = {
        {"17530101", true},  {"99991231", true},   {"20240229", true},
        {"17521231", false}, {"20230229", false},  {"20241301", false},
        {"2024111", false},  {"2024-11-1", false}, {"00000000", false},
    };
    int skip = 0;
    for (const auto& [date, valid] : cases) {
        SCOPED_TRACE(date);
        // A valid date approves the document, so offset 0 next time finds the following open one.
        // Refused dates leave documents open, so each takes the next offset to run on a different
        // document; the site needs at least six open ones.
        TDoc doc = Document("N", valid ? 0 : skip++);
        Variant manager = Manager();
        EXPECT_EQ(Run(manager, Request("QA01", doc, "DO", date)), valid);
        if (valid) {
            EXPECT_EQ(Row(doc)[2], date);
        } else {
            EXPECT_EQ(VarToStr(manager.GetProperty("ResultDesc")[1]), TxnMessage::BadDate);
            EXPECT_EQ(Row(doc)[0], "N");
        }
    }
}

TEST_P(TxnManager, DoCheckAnswersWithoutChangingOrLogging) {
    TDoc open = Document("N");
    TDoc approved = Document("Y");
    std::vector<std::string> before = Row(open);
    Variant manager = Manager();
    // One manager answers all three checks. DoCheck gives the verdict DoIt2 would give, but writes
    // nothing to the document or the log.
    EXPECT_TRUE(Run(manager, Request("QA01", open, "DO", "20241201"), "DoCheck"));
    EXPECT_EQ(Row(open), before);
    EXPECT_TRUE(Log(open).empty());
    EXPECT_FALSE(Run(manager, Request("QA01", approved, "DO", "20241201"), "DoCheck"));
    EXPECT_EQ(VarToStr(manager.GetProperty("ResultDesc")[1]), TxnMessage::WrongState);
    EXPECT_TRUE(Log(approved).empty());
    // A request naming QC01 on a manager logged in as QA01 is refused here as well.
    EXPECT_FALSE(Run(manager, Request("QC01", open, "DO"), "DoCheck"));
}

TEST_P(TxnManager, TheRegisteredClassWorksOnTheHostsDatabase) {
    // The class registered under TxnManagerClassName is given the same database, company and user
    // that Manager uses directly.
    RegisterTxnManagerClass({Site().DBName(), "DEMO", "QA01"});
    TDoc doc = Document("N");
    Variant manager = CreateOleObject(TxnManagerClassName);
    EXPECT_TRUE(Run(manager, Request("QA01", doc, "DO", "20241201")));
    manager.Call("CloseCOM");
    // The manager is closed before its class is unregistered, and the row is checked only after
    // both.
    UnregisterOleClass(TxnManagerClassName);
    EXPECT_EQ(Row(doc)[0], "Y");
}

// Attempts on one document within one millisecond are each a row of their own, and the
// log row of one never makes another's approval fail.
TEST_P(TxnManager, LogsEveryAttemptWithinOneMillisecond) {
    // Every attempt below sees this same instant down to the millisecond. The local struct's
    // destructor restores the real clock even when an ASSERT leaves the test early.
    TDateTime fixed = EncodeDateTime(2024, 11, 15, 10, 30, 0, 123);
    SetTxnClock([fixed] { return fixed; });
    struct TRestoreClock {
        ~TRestoreClock() { SetTxnClock(nullptr); }
    } restore;
    TDoc doc = Document("N");
    // A refused UNDO on an open document, an accepted DO and UNDO, then a refused UNDO again, with
    // FLAG reread after each accepted step. All four must be logged, in this order, even though
    // they share one timestamp.
    EXPECT_FALSE(Run(Request("QA01", doc, "UNDO")));
    ASSERT_TRUE(Run(Request("QA01", doc, "DO")));
    Reread(doc);
    ASSERT_TRUE(Run(Request("QA01", doc, "UNDO")));
    Reread(doc);
    EXPECT_FALSE(Run(Request("QA01", doc, "UNDO")));
    EXPECT_EQ(Log(doc), (std::vector<std::vector<std::string>>{
                            {"QA01", "DEMO", "CLNI07", "UNDO", "N", TxnMessage::WrongState},
                            {"QA01", "DEMO", "CLNI07", "DO", "Y", ""},
                            {"QA01", "DEMO", "CLNI07", "UNDO", "Y", ""},
                            {"QA01", "DEMO", "CLNI07", "UNDO", "N", TxnMessage::WrongState}}));
    // One distinct AL001 shows that all four rows carry the same millisecond, so they were told
    // apart by AL009 alone.
    EXPECT_EQ(Site()
                  .Connection()
                  .Query("SELECT COUNT(DISTINCT AL001) FROM APRLOG WHERE AL006 = ?", {doc.Key()})
                  .Rows.at(0)[0]
                  .AsInteger(),
              1);
}

// Unlike the look-up combo suite, this one runs on every engine in HostEngines.
INSTANTIATE_TEST_SUITE_P(Engines, TxnManager, testing::ValuesIn(HostEngines), HostEngineName);

} // namespace
