// Document numbers by the document type's rule: read ahead for the screen, and given at save
// by the application server, also to two sessions saving at the same time.
#include "AppServerTestSupport.h"

#include "outside/server/DocNumbering.h"

#include <algorithm>
#include <thread>

namespace {

// Adds 2025 headers after the demo's year. Their TA003 is empty, so the expected numbers follow
// TA002 alone.
class DocNumbering : public AppServerSite {
protected:
    void SetUp() override {
        AppServerSite::SetUp();
        // The base SetUp may skip the test for an engine that is not available; then there is no
        // database to insert into.
        if (IsSkipped())
            return;
        // Documents of 2025, after the demo's year.
        for (const auto& [type, number] : std::vector<std::pair<const char*, const char*>>{
                 {"QC11", "20250105001"},
                 {"QC11", "20250105002"},
                 {"QC11", "2025010550A"}, // not a running number
                 {"QC11", "20250106001"},
                 {"QC19", "20250108001"}, // another type's number like a day's
                 {"QC11", "20250109999"},
                 {"QC12", "20250100007"}})
            database_->Connection().Execute(
                "INSERT INTO GMPTA (TA001, TA002, TA027, TA003) VALUES (?, ?, '0001', '')",
                {type, number});
    }

    std::string Next(const std::string& type, const std::string& date,
                     const std::string& table = "GMPTA") {
        // TA001 holds the type's value and TA002 the number that the rule counts in.
        return NextDocumentNumber(database_->Connection(), table, {"TA001", "TA002"}, {type}, date);
    }
};

TEST_P(DocNumbering, TheNextNumberFollowsTheHighestOfTheTypeInThePeriod) {
    struct TCase {
        const char* Type;
        const char* Date;
        const char* Expected;
    };
    // QC11 numbers by day with three digits. On 20250105 the running numbers are 001 and 002
    // ("50A" is not a number), so the next is 003. QC12 numbers by month with five digits:
    // 20250100007 is followed by 20250100008, and February starts again at 00001. QC19 is numbered
    // by hand, which gives "".
    const TCase cases[] = {
        {"QC11", "20250105", "20250105003"}, // by day: 50A is no running number
        {"QC11", "20250106", "20250106002"},
        {"QC11", "20250107", "20250107001"}, // nothing that day yet
        {"QC11", "20250108", "20250108001"}, // QC19's number does not count
        {"QC12", "20250120", "20250100008"}, // by month, five digits
        {"QC12", "20250201", "20250200001"},
        {"QC19", "20250105", ""}, // numbered by hand
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Type) + " " + c.Date);
        EXPECT_EQ(Next(c.Type, c.Date), c.Expected);
    }
}

// With QC19's rule changed in CMSMQ, the number is the year followed by a running number. MQ005 =
// 0 gives four digits (20250001), and 6 gives six (2025000001).
TEST_P(DocNumbering, ANumberForAYearAndTheDigitsTheTypeGives) {
    database_->Connection().Execute("UPDATE CMSMQ SET MQ004 = '3', MQ005 = 0 WHERE MQ001 = 'QC19'");
    EXPECT_EQ(Next("QC19", "20250105"), "20250001"); // no digits given: four
    database_->Connection().Execute("UPDATE CMSMQ SET MQ005 = 6 WHERE MQ001 = 'QC19'");
    EXPECT_EQ(Next("QC19", "20250105"), "2025000001");
}

TEST_P(DocNumbering, RequestsThatCannotBeNumberedAreRefused) {
    // 20250109999 already uses the last three-digit number, so no next number exists for that day.
    EXPECT_THROW(Next("QC11", "20250109"), EDatabaseError); // 999 was the last one
    EXPECT_THROW(Next("XX99", "20250105"), EDatabaseError);
    // An empty date, a separated date, 30 February and a seven-character date are all refused.
    for (const char* date : {"", "2025-01-05", "20250230", "2025010"}) {
        SCOPED_TRACE(date);
        EXPECT_THROW(Next("QC11", date), EDatabaseError);
    }
    // A table name or key column carrying SQL text, and key values missing for the type column,
    // are refused. So is the numbering lock when no transaction is open.
    EXPECT_THROW(Next("QC11", "20250105", "GMPTA; DELETE FROM GMPTA"), EDatabaseError);
    EXPECT_THROW(NextDocumentNumber(database_->Connection(), "GMPTA", {"TA001", "TA002 --"},
                                    {"QC11"}, "20250105"),
                 EDatabaseError);
    EXPECT_THROW(NextDocumentNumber(database_->Connection(), "GMPTA", {"TA002"}, {}, "20250105"),
                 EDatabaseError);
    EXPECT_THROW(LockDocumentNumbering(database_->Connection(), GetParam(), "QC11"),
                 EDatabaseError); // outside a transaction
}

TEST_P(DocNumbering, ASaveNumbersANewHeaderAndItsLinesByTheTypesRule) {
    Variant server = Server();
    TInspectionClient client(server);
    client.Open("1=2");
    // The lines carry a placeholder number, which the save must replace with the header's final
    // number.
    auto save = [&](const std::string& type, const std::string& number, const std::string& date) {
        client.AppendDocument(NewHeader(type, number, date),
                              {NewLine(type, "~~~~~~~~~~~", "0001", "入口"),
                               NewLine(type, "~~~~~~~~~~~", "0002", "出口")});
        EXPECT_EQ(client.Main().ApplyUpdates(0), 0);
        return server.Call("WhatIs", "SEQNO").AsString();
    };
    server.Call("SetIsSeq", true);
    // With SetIsSeq on, the number given in the header is replaced: 20250105001 becomes 003 and
    // then 004. QC19, numbered by hand, keeps its own number.
    EXPECT_EQ(save("QC11", "20250105001", "20250105"), "20250105003");
    EXPECT_EQ(save("QC11", "20250105001", "20250105"), "20250105004");
    EXPECT_EQ(save("QC12", "~", "20250120"), "20250100008");
    EXPECT_EQ(save("QC19", "QL25-0001", "20250120"), "QL25-0001"); // numbered by hand
    server.Call("SetIsSeq", false);
    // With SetIsSeq off, the number given is stored as it is.
    EXPECT_EQ(save("QC11", "20250105777", "20250105"), "20250105777");

    for (const char* number : {"20250105003", "20250105004", "20250100008", "QL25-0001"}) {
        SCOPED_TRACE(number);
        EXPECT_EQ(Count("SELECT COUNT(*) FROM GMPTA WHERE TA002 = ?", {number}), 1);
        EXPECT_EQ(Count("SELECT COUNT(*) FROM GMPTZ WHERE TZ002 = ? AND TZ003 = '0001'", {number}),
                  2);
    }
    // No line kept the placeholder number, so every line was renumbered together with its header.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM GMPTZ WHERE TZ002 = '~~~~~~~~~~~'"), 0);
}

TEST_P(DocNumbering, AHeaderThatCannotBeNumberedIsRefusedAndGivesNoNumber) {
    Variant server = Server();
    TInspectionClient client(server);
    client.Open("1=2");
    server.Call("SetIsSeq", true);
    client.AppendDocument(NewHeader("QC11", "~", "20250106"), {});
    ASSERT_EQ(client.Main().ApplyUpdates(0), 0);
    // 20250106 already has 001, so the save is given 002.
    ASSERT_EQ(server.Call("WhatIs", "SEQNO").AsString(), "20250106002");

    client.AppendDocument(NewHeader("XX99", "~", "20250106"), {});
    std::string heard;
    client.Main().OnReconcileError = [&](TCustomClientDataSet*, EReconcileError& error, TUpdateKind,
                                         TReconcileAction&) {
        heard = std::to_string(error.ErrorCode()) + " " + error.Message();
    };
    EXPECT_EQ(client.Main().ApplyUpdates(0), 1);
    // The unknown type is refused with recRefused and a message naming it.
    EXPECT_EQ(heard, std::to_string(recRefused) + " Unknown document type \"XX99\"");
    // After the refused save SEQNO is empty, so the earlier 002 is not reported again.
    EXPECT_EQ(server.Call("WhatIs", "SEQNO").AsString(), "");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM GMPTA WHERE TA001 = 'XX99'"), 0);
}

TEST_P(DocNumbering, TwoSessionsSavingAtOnceGetDifferentNumbersWithoutGaps) {
    constexpr int perSession = 25;
    // Each saver has its own server object and records the numbers it was given. A failure is
    // stored as text, because a throw inside a thread would end the process.
    struct TSaver {
        Variant Server;
        std::vector<std::string> Given;
        std::string Failure;
    };
    std::vector<TSaver> savers;
    for (const char* user : {"QC01", "QC02"}) {
        savers.push_back({Server(user), {}, {}});
        savers.back().Server.Call("SetIsSeq", true);
    }
    // Deltas are built by hand from pvdMain's metadata, so each thread saves through its own
    // server without a client dataset.
    auto save = [](TSaver& saver) {
        try {
            Variant metadata = MainMetadata(saver.Server);
            for (int i = 0; i < perSession; ++i) {
                // The header number 20250110000 and the lines' "~" are placeholders that the save
                // replaces.
                Variant delta = NewDocumentDelta(
                    metadata, NewHeader("QC11", "20250110000", "20250110"),
                    {NewLine("QC11", "~", "0001", "A"), NewLine("QC11", "~", "0002", "B")});
                if (int failed = ApplyDelta(saver.Server, delta); failed != 0)
                    throw Exception(std::to_string(failed) + " rows failed");
                saver.Given.push_back(saver.Server.Call("WhatIs", "SEQNO").AsString());
            }
        } catch (const std::exception& error) {
            saver.Failure = error.what();
        }
    };
    std::thread first(save, std::ref(savers[0]));
    std::thread second(save, std::ref(savers[1]));
    first.join();
    second.join();

    std::vector<std::string> given;
    for (const TSaver& saver : savers) {
        EXPECT_EQ(saver.Failure, "");
        given.insert(given.end(), saver.Given.begin(), saver.Given.end());
    }
    std::sort(given.begin(), given.end());
    std::vector<std::string> expected;
    for (int i = 1; i <= 2 * perSession; ++i)
        expected.push_back(Format("20250110%.3d", i));
    // Together the 50 numbers must run from 20250110001 to 20250110050, with no duplicate and no
    // gap.
    EXPECT_EQ(given, expected);

    std::vector<std::string> stored;
    for (const TSqlRow& row :
         Rows("SELECT TA002 FROM GMPTA WHERE TA001 = 'QC11' AND TA003 = '20250110' ORDER BY TA002"))
        stored.push_back(row[0].AsString());
    EXPECT_EQ(stored, expected);
    // Each of the 2 sessions saves 25 headers with 2 lines each, which gives 100 lines under the
    // day's numbers.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM GMPTZ WHERE TZ001 = 'QC11' AND TZ002 LIKE '20250110%'"),
              2 * 2 * perSession);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM GMPTZ WHERE TZ002 = '~'"), 0);
}

INSTANTIATE_TEST_SUITE_P(Engines, DocNumbering, testing::ValuesIn(TestEngines), EngineName);

} // namespace
