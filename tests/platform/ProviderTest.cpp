/*
 * Checks a SQL-backed provider server and the client datasets that read from and write to it
 * through a dispatch object, all against a temporary SQLite file. SetUp creates three tables,
 * seeds five documents with 2, 3, 1, 2 and 3 lines plus two rooms, and then builds a TSession. The
 * session's Main dataset takes packets from the server, and its Body dataset reads the nested
 * lines of the current document through a dataset field. The tests then apply deltas back through
 * the server and check the outcome with a fresh connection. Other users are simulated by extra
 * sessions or raw connections to the same file, which lets concurrent saves, deletes and conflicts
 * be replayed.
 */
#include "platform/sql/Provider.h"

#include "platform/datasets/DBClient.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Dispatch.h"
#include "platform/sql/SqliteConnection.h"
#include "platform/testing/ForwardingDispatch.h"

#include "DataSetTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using Strings = std::vector<std::string>;

namespace {

// CLNTA holds the documents and CLNTB their lines, and both carry FLAG, the save counter the
// conflict tests rely on. The CHECK on TA004 is what the refusal tests trip with -1. ROOMS has no
// FLAG, so its rows are matched by their values as read.
const char* const schema[] = {
    "CREATE TABLE CLNTA (TA001 VARCHAR(4) NOT NULL, TA002 VARCHAR(11) NOT NULL, TA003 VARCHAR(8),"
    " TA004 INT CHECK (TA004 >= 0), TA005 DECIMAL(12,2), TA006 VARCHAR(6), FLAG INT,"
    " PRIMARY KEY (TA001, TA002))",
    "CREATE TABLE CLNTB (TB001 VARCHAR(4) NOT NULL, TB002 VARCHAR(11) NOT NULL,"
    " TB003 VARCHAR(4) NOT NULL, TB004 INT, FLAG INT, PRIMARY KEY (TB001, TB002, TB003))",
    "CREATE TABLE ROOMS (CODE VARCHAR(6) PRIMARY KEY, NAME VARCHAR(20), GRADE VARCHAR(1))",
};

/// The providers of one session: documents with nested lines, rooms (a table without FLAG),
/// and documents joined with the name of their room.
std::shared_ptr<TProviderServer> MakeServer(TSqlConnection& connection) {
    // The server takes the connection by reference, so the connection must outlive it; TSession
    // keeps that order.
    auto server = std::make_shared<TProviderServer>(connection);
    auto lines = std::make_shared<TProviderDef>();
    lines->Name = "pvdBody";
    lines->TableName = "CLNTB";
    TProviderDef main;
    main.Name = "pvdMain";
    main.TableName = "CLNTA";
    // The detail named qryBody1 links the document key TA001,TA002 to the line columns
    // TB001,TB002, so each document's packet row carries its own lines.
    main.Details.push_back({"qryBody1", lines, "TA001,TA002", "TB001,TB002"});
    server->AddProvider(main);
    TProviderDef rooms;
    rooms.Name = "pvdRooms";
    rooms.TableName = "ROOMS";
    server->AddProvider(rooms);
    TProviderDef joined;
    joined.Name = "pvdJoined";
    joined.TableName = "CLNTA";
    // ROOMNAME comes from the joined table, and the test on joined tables shows it is shown but
    // never written back.
    joined.Columns =
        "CLNTA.TA001, CLNTA.TA002, CLNTA.TA003, CLNTA.TA006, ROOMS.NAME AS ROOMNAME, CLNTA.FLAG";
    joined.Joins = "LEFT JOIN ROOMS ON ROOMS.CODE = CLNTA.TA006";
    // The join puts two tables in the select, so the key of the written table is named here.
    joined.KeyFields = "TA001,TA002";
    server->AddProvider(joined);
    return server;
}

/// A client session: its own connection to the shared database file, a provider server and
/// the client datasets of the documents and their lines.
struct TSession {
    // Members are built in declaration order, so Connection exists before MakeServer binds to it,
    // and Server is destroyed before it.
    TSqliteConnection Connection;
    std::shared_ptr<TProviderServer> Server;
    TClientDataSet Main{nullptr};
    TClientDataSet Body{nullptr};

    // Main reaches the server through a dispatch wrapped in a Variant, the same way a remote
    // client would.
    explicit TSession(const std::string& path) : Connection(path), Server(MakeServer(Connection)) {
        Main.SetAppServer(Variant(TProviderServer::CreateDispatch(Server)));
        Main.SetProviderName("pvdMain");
    }
    void Open() {
        Main.Open();
        // The qryBody1 field exists only once Main is open and has its metadata, so Body can be
        // bound only after Main.Open. The cast relies on that field being of type ftDataSet, which
        // the first reading test asserts.
        Body.SetDataSetField(static_cast<TDataSetField*>(Main.FieldByName("qryBody1")));
        Body.Open();
    }
    /// Edits a field of the current document and bumps its FLAG, as the data modules do.
    void EditDocument(const std::string& field, const Variant& value) {
        Main.Edit();
        Main.FieldByName(field)->SetValue(value);
        // FLAG goes up by one on each edit, for example from 0 to 1. A later test shows the server
        // also counts the save without this step.
        Main.FieldByName("FLAG")->SetAsInteger(Main.FieldByName("FLAG")->AsInteger() + 1);
        Main.Post();
    }
};

// Each test gets a fresh database file and a session already bound to pvdMain but not yet opened,
// so a test can set packet size, order or a data request before Open.
class ProviderTest : public ::testing::Test {
protected:
    void SetUp() override {
        path = folder.File("erp.db");
        TSqliteConnection setup(path);
        for (const char* statement : schema)
            setup.Execute(statement);
        // Document d gets TA002 2024000d, TA003 2024010d, TA004 d, TA005 d*1.5, room R1 and FLAG
        // 0. For example, document 3 is 20240003, 20240103, 3, 4.5.
        for (int doc = 1; doc <= 5; ++doc) {
            std::string number = "2024000" + std::to_string(doc);
            setup.Execute("INSERT INTO CLNTA VALUES ('A1', ?, ?, ?, ?, ?, 0)",
                          {number, "2024010" + std::to_string(doc), doc, doc * 1.5, "R1"});
            // doc % 3 + 1 gives 2, 3, 1, 2, 3 lines for documents 1 to 5, which is 11 lines in
            // CLNTB. Each line's TB004 is ten times its number.
            for (int line = 1; line <= doc % 3 + 1; ++line)
                setup.Execute("INSERT INTO CLNTB VALUES ('A1', ?, ?, ?, 0)",
                              {number, "000" + std::to_string(line), line * 10});
        }
        setup.Execute("INSERT INTO ROOMS VALUES ('R1', 'Filling', 'A'), ('R2', 'Packing', 'C')");
        session = std::make_unique<TSession>(path);
    }
    /// Reads the database through a connection of its own.
    TSqlResult Db(const std::string& sql, const TSqlParams& params = {}) {
        // A new connection per query means the result reflects what is committed in the file, not
        // anything the session holds.
        TSqliteConnection reader(path);
        return reader.Query(sql, params);
    }
    int DbInt(const std::string& sql, const TSqlParams& params = {}) {
        TSqlResult result = Db(sql, params);
        // Returns -1 both when there is no row and when the first cell is NULL, so a NULL FLAG
        // would also read as -1.
        return result.Rows.empty() || result.Rows[0][0].IsNull() ? -1
                                                                 : result.Rows[0][0].AsInteger();
    }

    TTempFolder folder;
    std::string path;
    std::unique_ptr<TSession> session;
};

} // namespace

// ---- reading ----------------------------------------------------------------------------------

TEST_F(ProviderTest, PacketsCarryTheMetadataAndTheNestedRowsOfEachRow) {
    // With two records per packet, 5 documents arrive as packets of 2, 2 and 1, which is what the
    // three GetNextPacket calls below return, ending with 0.
    session->Main.SetPacketRecords(2);
    session->Open();
    TClientDataSet& main = session->Main;
    EXPECT_EQ(main.RecordCount(), 2);
    TField* number = main.FieldByName("TA002");
    EXPECT_EQ(number->DataType(), ftString);
    EXPECT_EQ(number->Size(), 11);
    EXPECT_TRUE(number->Required());
    EXPECT_EQ(main.FieldByName("TA005")->DataType(), ftBCD);
    // For a BCD field the size reports the scale, here 2, taken from DECIMAL(12,2).
    EXPECT_EQ(main.FieldByName("TA005")->Size(), 2);
    EXPECT_EQ(main.FieldByName("qryBody1")->DataType(), ftDataSet);
    EXPECT_EQ(number->AsString(), "20240001");
    // Document 1 has 2 lines. After Next, Body follows the current document and shows document 2's
    // 3 lines.
    EXPECT_EQ(ColumnTexts(session->Body, "TB003"), (Strings{"0001", "0002"}));
    main.Next();
    EXPECT_EQ(ColumnTexts(session->Body, "TB004"), (Strings{"10", "20", "30"}));
    EXPECT_EQ(main.GetNextPacket(), 2);
    EXPECT_EQ(main.GetNextPacket(), 1);
    EXPECT_EQ(main.GetNextPacket(), 0);
    main.Last();
    EXPECT_EQ(number->AsString(), "20240005");
    // Last lands on document 5, whose nested lines (3 of them) came in the final packet.
    EXPECT_EQ(session->Body.RecordCount(), 3);
}

namespace {

/// A way of getting from the last loaded document onto the next packet's first one.
struct TPacketStepCase {
    // Each case is run once with the natural order and once indexed on TA003;TA002. Since TA003
    // rises with the number, both orders walk the same sequence.
    const char* Name;
    bool FetchOnDemand;
    std::string Order;
    /// One step towards the end, as a screen takes it.
    std::function<void(TClientDataSet&)> Step;
};

// Next from the last loaded row only sets Eof without moving. If a packet then arrives, a second
// Next moves onto its first row. When GetNextPacket returns 0, the dataset stays at Eof.
void NextOrFetch(TClientDataSet& main) {
    main.Next();
    if (main.Eof() && main.GetNextPacket() > 0)
        main.Next();
}

// The test treats a RecNo unchanged after SetRecNo as the sign that the target row is not loaded
// yet. It then fetches once and sets the record number again.
void RecNoOrFetch(TClientDataSet& main) {
    int next = main.RecNo() + 1;
    main.SetRecNo(next);
    if (main.RecNo() != next && main.GetNextPacket() > 0)
        main.SetRecNo(next);
}

/// As the header module and its screen do: the scroll fetches at the end, and a Next that
/// ended there is taken again.
void NextFetchingBeforeTheScroll(TClientDataSet& main) {
    // The hook runs before each scroll. On the first Next from the last loaded row Eof is still
    // false, so nothing is fetched and Next only reaches Eof. The repeated Next then finds Eof set
    // and fetches before moving.
    main.BeforeScroll = [](TDataSet* dataSet) {
        auto* client = static_cast<TClientDataSet*>(dataSet);
        if (client->Eof())
            client->GetNextPacket();
    };
    main.Next();
    if (main.Eof())
        main.Next();
}

std::vector<TPacketStepCase> PacketStepCases() {
    std::vector<TPacketStepCase> cases;
    for (const char* order : {"", "TA003;TA002"}) {
        cases.push_back({"fetch on demand", true, order, [](TClientDataSet& m) { m.Next(); }});
        cases.push_back({"Next, GetNextPacket at Eof, Next", false, order, NextOrFetch});
        cases.push_back({"SetRecNo past the loaded rows", false, order, RecNoOrFetch});
        cases.push_back({"fetched before the scroll", false, order, NextFetchingBeforeTheScroll});
    }
    return cases;
}

} // namespace

// Each pass reopens Main with its own fetch mode and order and walks it with one step strategy,
// expecting five distinct documents in order.
TEST_F(ProviderTest, StepsPastTheLoadedDocumentsMoveOntoTheNextPacketsRows) {
    for (const TPacketStepCase& test : PacketStepCases()) {
        SCOPED_TRACE(std::string(test.Name) + " order '" + test.Order + "'");
        TClientDataSet& main = session->Main;
        main.Close();
        // One case installs a BeforeScroll hook on the shared Main, so it is cleared before every
        // case.
        main.BeforeScroll = nullptr;
        main.SetPacketRecords(2);
        main.SetFetchOnDemand(test.FetchOnDemand);
        main.SetIndexFieldNames(test.Order);
        session->Open();
        Strings walked;
        std::vector<int> recNos;
        std::vector<int> lines;
        // At most eight steps keeps a strategy that never reaches Eof from looping forever. The
        // first row is always recorded, even before any step.
        for (int step = 0; step < 8 && (walked.empty() || !main.Eof()); ++step) {
            walked.push_back(main.FieldByName("TA002")->AsString());
            recNos.push_back(main.RecNo());
            lines.push_back(session->Body.RecordCount());
            EXPECT_FALSE(main.Eof()) << walked.back();
            // Bof may hold only on the first row. A fetch that moved the cursor back to the start
            // would show up here.
            EXPECT_EQ(main.Bof(), step == 0) << walked.back();
            test.Step(main);
        }
        EXPECT_EQ(walked, (Strings{"20240001", "20240002", "20240003", "20240004", "20240005"}));
        EXPECT_EQ(recNos, (std::vector<int>{1, 2, 3, 4, 5}));
        EXPECT_EQ(lines, (std::vector<int>{2, 3, 1, 2, 3})); // each fetched document's own lines
        EXPECT_EQ(main.FieldByName("TA002")->AsString(), "20240005");
        EXPECT_EQ(main.RecordCount(), 5);
        main.First();
        EXPECT_TRUE(main.Bof());
        EXPECT_EQ(main.FieldByName("TA002")->AsString(), "20240001");
        main.Last();
        EXPECT_TRUE(main.Eof());
        EXPECT_EQ(main.RecNo(), 5);
        EXPECT_EQ(main.FieldByName("TA002")->AsString(), "20240005");
    }
}

// In descending TA004 order the first packet (documents 1 and 2) shows as 2, 1, so Last lands on
// 20240001 with Eof set.
TEST_F(ProviderTest, AFetchedPacketSortedBeforeTheCurrentDocumentLeavesItAtTheEnd) {
    TClientDataSet& main = session->Main;
    main.SetPacketRecords(2);
    main.SetFetchOnDemand(false);
    // TA004 ascends with the number, so descending the next packet sorts before what is loaded.
    main.AddIndex("down", "TA004", TIndexOptions{ixDescending});
    main.SetIndexName("down");
    session->Open();
    main.Last();
    ASSERT_EQ(main.FieldByName("TA002")->AsString(), "20240001");
    ASSERT_TRUE(main.Eof());
    // Documents 3 and 4 sort ahead, giving 4, 3, 2, 1. The cursor stays on 20240001, now at RecNo
    // 4 and still at the end. MoveBy(1) therefore moves 0 rows and MoveBy(-1) moves onto 20240002.
    EXPECT_EQ(main.GetNextPacket(), 2);
    EXPECT_EQ(main.FieldByName("TA002")->AsString(), "20240001");
    EXPECT_EQ(main.RecNo(), 4);
    EXPECT_TRUE(main.Eof()); // still the last one
    EXPECT_EQ(main.MoveBy(1), 0);
    EXPECT_EQ(main.MoveBy(-1), -1);
    EXPECT_EQ(main.FieldByName("TA002")->AsString(), "20240002");
}

// Document 2 is the last of the first packet. Saving it right before the fetch must not shift the
// rows the next packet delivers.
TEST_F(ProviderTest, ASaveBetweenPacketsNeitherLosesNorRepeatsADocument) {
    for (bool onDemand : {true, false}) {
        SCOPED_TRACE(onDemand ? "fetch on demand" : "GetNextPacket at Eof");
        TClientDataSet& main = session->Main;
        main.Close();
        main.SetPacketRecords(2);
        main.SetFetchOnDemand(onDemand);
        session->Open();
        Strings walked;
        for (int step = 0; step < 8 && (walked.empty() || !main.Eof()); ++step) {
            std::string number = main.FieldByName("TA002")->AsString();
            walked.push_back(number);
            if (number == "20240002") { // the last of the first packet: change it and save
                // Each pass writes a different value, so the second pass makes a real change and
                // the final check shows the last pass's write.
                session->EditDocument("TA003", onDemand ? "20250102" : "20260102");
                ASSERT_EQ(main.ApplyUpdates(0), 0);
            }
            if (onDemand)
                main.Next();
            else
                NextOrFetch(main);
        }
        EXPECT_EQ(walked, (Strings{"20240001", "20240002", "20240003", "20240004", "20240005"}));
        EXPECT_EQ(main.RecordCount(), 5);
        EXPECT_EQ(main.ChangeCount(), 0);
        EXPECT_EQ(Db("SELECT TA003 FROM CLNTA WHERE TA002 = '20240002'").Rows[0][0].AsString(),
                  onDemand ? "20250102" : "20260102");
    }
}

namespace {

// Another user changes documents while a fetch has rows left: the next read of the session
// (through another provider of its server) sees the change, and the fetch goes on over the rows
// its select had, in order, as they were.
class ProviderFetchTest
    : public ProviderTest,
      public ::testing::WithParamInterface<std::pair<const char*, const char*>> {};

} // namespace

// The fetching dataset holds documents 1 and 2, with 3 to 5 still pending in its select when the
// other user updates 1 and 4 and deletes 5.
TEST_P(ProviderFetchTest, AReadWhileAFetchHasRowsLeftSeesAnotherUsersChange) {
    const auto [fetchingProvider, readingProvider] = GetParam();
    Variant appServer(TProviderServer::CreateDispatch(session->Server));
    TClientDataSet fetching(nullptr);
    fetching.SetAppServer(appServer);
    fetching.SetProviderName(fetchingProvider);
    fetching.SetPacketRecords(2);
    fetching.Open();
    ASSERT_EQ(fetching.RecordCount(), 2);

    TSqliteConnection otherUser(path);
    otherUser.Execute("UPDATE CLNTA SET TA003 = '20991231', FLAG = FLAG + 1 "
                      "WHERE TA002 IN ('20240001', '20240004')");
    otherUser.Execute("DELETE FROM CLNTA WHERE TA002 = '20240005'");

    TClientDataSet reading(nullptr);
    reading.SetAppServer(appServer);
    reading.SetProviderName(readingProvider);
    // The column is qualified because the joined provider's select names two tables. Document 1
    // must come back with the other user's TA003 and FLAG 1.
    reading.DataRequest(VarArrayOf({"CLNTA.TA002 = '20240001'", ""}));
    reading.Open();
    EXPECT_EQ(ColumnTexts(reading, "TA003"), (Strings{"20991231"}));
    EXPECT_EQ(ColumnTexts(reading, "FLAG"), (Strings{"1"}));

    // Drains the remaining packets. The loop ends when a call returns 0.
    while (fetching.GetNextPacket() > 0) {
    }
    // The fetch still yields document 5 and the old values of document 4, because it goes on over
    // the rows its select had when it ran.
    EXPECT_EQ(ColumnTexts(fetching, "TA002"),
              (Strings{"20240001", "20240002", "20240003", "20240004", "20240005"}));
    EXPECT_EQ(ColumnTexts(fetching, "TA003"),
              (Strings{"20240101", "20240102", "20240103", "20240104", "20240105"}));
    EXPECT_EQ(ColumnTexts(fetching, "FLAG"), (Strings{"0", "0", "0", "0", "0"}));
}

// With nested rows (the rows as values), and straight into cells.
INSTANTIATE_TEST_SUITE_P(Ways, ProviderFetchTest,
                         ::testing::Values(std::make_pair("pvdMain", "pvdJoined"),
                                           std::make_pair("pvdJoined", "pvdMain")),
                         [](const auto& info) { return std::string(info.param.first); });

// The count of a request whose fetch has rows left is that of the rows the fetch delivers; once
// it has ended, the count is the database's.
TEST_F(ProviderTest, TheCountOfAnUnfinishedFetchIsThatOfTheRowsItDelivers) {
    // Two documents are loaded and three are pending when a sixth is inserted. The provider
    // reports 5 until the fetch is drained, and 6 afterwards.
    TClientDataSet& main = session->Main;
    main.SetPacketRecords(2);
    session->Open();
    TSqliteConnection(path).Execute("INSERT INTO CLNTA VALUES ('A1', '20240006', '20240106', 6, "
                                    "9, 'R1', 0)");
    TSqlProvider& provider = session->Server->ProviderByName("pvdMain");
    EXPECT_EQ(provider.RecordCount(), 5);
    while (main.GetNextPacket() > 0) {
    }
    EXPECT_EQ(main.RecordCount(), 5);
    EXPECT_EQ(provider.RecordCount(), 6);
}

// The trailing SQL comment is accepted as part of the condition. TA004 >= 2 in room R1, ordered
// descending, gives 5, 4, 3, 2.
TEST_F(ProviderTest, TheConditionAndOrderOfADataRequestNarrowTheSelect) {
    session->Main.DataRequest(
        VarArrayOf({"CLNTA.TA004 >= 2 AND TA006 = 'R1' -- not the first", "TA004 DESC"}));
    session->Open();
    EXPECT_EQ(ColumnTexts(session->Main, "TA004"), (Strings{"5", "4", "3", "2"}));
    // The name is looked up in upper case and still finds pvdMain.
    TSqlProvider& provider = session->Server->ProviderByName("PVDMAIN");
    EXPECT_EQ(provider.RecordCount(), 4);
    session->Main.Close();
    // Within the literal the doubled quote is one quote character, so the condition compares TA003
    // to a text that no row has. The result is empty, and the count of 5 shows no statement ran.
    session->Main.DataRequest(VarArrayOf({"TA003 = 'x''; DROP TABLE CLNTA; --'", ""}));
    session->Main.Open(); // a quote and a ';' inside a literal are just text
    EXPECT_TRUE(session->Main.IsEmpty());
    EXPECT_EQ(DbInt("SELECT COUNT(*) FROM CLNTA"), 5);
}

TEST_F(ProviderTest, AConditionThatIsNoPlainExpressionIsRefusedAndChangesNothing) {
    // An accepted request of TA004 = 3 leaves Main open on one row before the refused cases are
    // tried.
    session->Main.DataRequest(VarArrayOf({"TA004 = 3", ""}));
    session->Open();
    const struct {
        const char* Condition;
        const char* Order;
    } cases[] = {
        {"TA004 >", ""},                // does not parse
        {"1=1; DELETE FROM CLNTA", ""}, // a second statement
        {"1=1) OR (1=1", ""},           // leaves its parentheses
        {"1=1) UNION SELECT * FROM CLNTA WHERE (1=1", ""},
        {"(1=1", ""},
        {"TA004 = ?", ""}, // a parameter of its own
        {"TA003 = 'unterminated", ""},
        {"1=1 /* open comment", ""},
        {"NOSUCHCOLUMN = 1", ""},
        {"1=1", "TA004; DROP TABLE CLNTA"},
        {"1=1", "TA004) --"},
        {"1=1", "NOSUCHCOLUMN"},
    };
    // Each case must throw EDatabaseError with a message from DataRequest itself. Reaching the
    // next line means the request was taken.
    for (const auto& test : cases) {
        SCOPED_TRACE(std::string(test.Condition) + " / " + test.Order);
        try {
            session->Main.DataRequest(VarArrayOf({test.Condition, test.Order}));
            ADD_FAILURE() << "accepted";
        } catch (const EDatabaseError& error) {
            EXPECT_FALSE(std::string(error.what()).empty());
        }
    }
    EXPECT_EQ(DbInt("SELECT COUNT(*) FROM CLNTA"), 5);
    EXPECT_EQ(DbInt("SELECT COUNT(*) FROM CLNTB"), 11);
    // A refused request neither reopens nor clears the dataset, and the reopen shows the server
    // still holds TA004 = 3.
    EXPECT_EQ(session->Main.RecordCount(), 1); // the open dataset is untouched
    session->Main.Close();
    session->Main.Open(); // and the last good request still holds
    EXPECT_EQ(ColumnTexts(session->Main, "TA004"), (Strings{"3"}));
}

TEST_F(ProviderTest, ValuesOfEveryTypeGoThereAndBackUnchanged) {
    // Uses its own table and server on a separate connection, so the fixture's providers and
    // session play no part.
    TSqliteConnection connection(path);
    connection.Execute(
        "CREATE TABLE KINDS (ID INT PRIMARY KEY, S VARCHAR(8), M TEXT, SI SMALLINT,"
        " BI BIGINT, F REAL, D DECIMAL(10,4), B BOOLEAN, DT DATE, TS DATETIME, BL BLOB)");
    auto server = std::make_shared<TProviderServer>(connection);
    TProviderDef kinds;
    kinds.Name = "pvdKinds";
    kinds.TableName = "KINDS";
    server->AddProvider(kinds);
    Variant appServer(TProviderServer::CreateDispatch(server));
    // 500 ms of a leap-day second. It is later compared within 1e-8 of a day, under a millisecond.
    double stamp = EncodeDateTime(2024, 2, 29, 23, 59, 58, 500);
    auto fill = [&](TClientDataSet& dataSet) {
        dataSet.FieldByName("S")->SetAsString("中文ab");
        dataSet.FieldByName("M")->SetAsString(std::string(300, 'm'));
        // -32768 is the smallest SMALLINT, and 9000000000 needs more than 32 bits.
        dataSet.FieldByName("SI")->SetAsInteger(-32768);
        dataSet.FieldByName("BI")->SetAsLargeInt(9000000000LL);
        // F is compared exactly on the way back, so the REAL must round-trip bit for bit. D only
        // needs EXPECT_DOUBLE_EQ.
        dataSet.FieldByName("F")->SetAsFloat(0.1);
        dataSet.FieldByName("D")->SetAsFloat(1234.5678);
        dataSet.FieldByName("B")->SetAsBoolean(true);
        dataSet.FieldByName("DT")->SetAsDateTime(EncodeDate(2024, 2, 29));
        dataSet.FieldByName("TS")->SetAsDateTime(stamp);
        // Built with an explicit length of 3 so the embedded zero byte is kept and not taken as
        // the end of the string.
        dataSet.FieldByName("BL")->SetAsString(std::string("\x01\x00\xff", 3));
    };
    {
        TClientDataSet writer(nullptr);
        writer.SetAppServer(appServer);
        writer.SetProviderName("pvdKinds");
        writer.Open();
        writer.Append();
        writer.FieldByName("ID")->SetAsInteger(1);
        fill(writer);
        writer.Post();
        ASSERT_EQ(writer.ApplyUpdates(0), 0);
        // A table without FLAG finds the row by the values as read: they must compare equal.
        writer.Edit();
        writer.FieldByName("S")->SetAsString("changed");
        writer.Post();
        // The edit and the delete go in one apply, and the delete must find the row by the values
        // read after the insert. The count of 0 confirms it did.
        writer.Delete();
        ASSERT_EQ(writer.ApplyUpdates(0), 0);
        EXPECT_EQ(connection.Query("SELECT COUNT(*) FROM KINDS").Rows[0][0].AsInteger(), 0);
        writer.Append();
        writer.FieldByName("ID")->SetAsInteger(2);
        fill(writer);
        writer.Post();
        ASSERT_EQ(writer.ApplyUpdates(0), 0);
    }
    // A separate reader opened after the writer is gone sees only the second insert, ID 2.
    TClientDataSet reader(nullptr);
    reader.SetAppServer(appServer);
    reader.SetProviderName("pvdKinds");
    reader.Open();
    ASSERT_EQ(reader.RecordCount(), 1);
    EXPECT_EQ(reader.FieldByName("S")->AsString(), "中文ab");
    EXPECT_EQ(reader.FieldByName("M")->AsString(), std::string(300, 'm'));
    EXPECT_EQ(reader.FieldByName("SI")->AsInteger(), -32768);
    EXPECT_EQ(reader.FieldByName("BI")->AsLargeInt(), 9000000000LL);
    EXPECT_EQ(reader.FieldByName("F")->AsFloat(), 0.1);
    EXPECT_DOUBLE_EQ(reader.FieldByName("D")->AsFloat(), 1234.5678);
    EXPECT_TRUE(reader.FieldByName("B")->AsBoolean());
    EXPECT_EQ(reader.FieldByName("DT")->AsDateTime(), EncodeDate(2024, 2, 29));
    EXPECT_NEAR(reader.FieldByName("TS")->AsDateTime(), stamp, 1e-8);
    EXPECT_EQ(reader.FieldByName("BL")->AsString(), std::string("\x01\x00\xff", 3));
}

// ---- writing
// ---------------------------------------------------------------------------------------

TEST_F(ProviderTest, AnApplyWritesDocumentsWithTheirLinesAndForgetsTheLog) {
    session->Open();
    TClientDataSet& main = session->Main;
    TClientDataSet& body = session->Body;
    session->EditDocument("TA003", "20240201"); // document 1: header changed
    body.Last();
    body.Delete(); // ... a line deleted
    body.Append();
    body.FieldByName("TB001")->SetAsString("A1");
    body.FieldByName("TB002")->SetAsString("20240001");
    body.FieldByName("TB003")->SetAsString("0009");
    body.FieldByName("TB004")->SetAsInteger(90);
    body.Post(); // ... a line added
    main.Next();
    // Deleting document 2 also removes its 3 lines, as the CLNTB count of 0 below confirms.
    main.Delete(); // document 2 with its three lines
    main.Append(); // a new document with two lines
    main.FieldByName("TA001")->SetAsString("A1");
    main.FieldByName("TA002")->SetAsString("20249999");
    main.FieldByName("TA004")->SetAsInteger(7);
    // FLAG is set by hand on the new document the way EditDocument bumps it on an edit.
    main.FieldByName("FLAG")->SetAsInteger(1);
    for (const char* line : {"0001", "0002"}) {
        body.Append();
        body.FieldByName("TB001")->SetAsString("A1");
        body.FieldByName("TB002")->SetAsString("20249999");
        body.FieldByName("TB003")->SetAsString(line);
        body.Post();
    }
    main.Post();
    EXPECT_EQ(main.ApplyUpdates(0), 0);
    EXPECT_EQ(main.ChangeCount(), 0);

    EXPECT_EQ(Db("SELECT TA003 FROM CLNTA WHERE TA002 = '20240001'").Rows[0][0].AsString(),
              "20240201");
    // FLAG goes from 0 to 1 for the one save of document 1.
    EXPECT_EQ(DbInt("SELECT FLAG FROM CLNTA WHERE TA002 = '20240001'"), 1);
    EXPECT_EQ(DbInt("SELECT COUNT(*) FROM CLNTB WHERE TB002 = '20240001'"), 2);
    EXPECT_EQ(DbInt("SELECT TB004 FROM CLNTB WHERE TB002 = '20240001' AND TB003 = '0009'"), 90);
    EXPECT_EQ(DbInt("SELECT COUNT(*) FROM CLNTA WHERE TA002 = '20240002'"), 0);
    EXPECT_EQ(DbInt("SELECT COUNT(*) FROM CLNTB WHERE TB002 = '20240002'"), 0);
    EXPECT_EQ(DbInt("SELECT COUNT(*) FROM CLNTB WHERE TB002 = '20249999'"), 2);
}

// Both sessions read document 1 with FLAG 0. The first save raises FLAG to 1, so the second save
// no longer matches what it read.
TEST_F(ProviderTest, TheSecondOfTwoUsersSavingOneDocumentGetsAnErrorAndKeepsItsEdit) {
    TSession other(path);
    session->Open();
    other.Open();
    session->EditDocument("TA003", "FIRST");
    other.EditDocument("TA004", 44);
    ASSERT_EQ(session->Main.ApplyUpdates(0), 0);

    std::string heard;
    other.Main.OnReconcileError = [&](TCustomClientDataSet* row, EReconcileError& error,
                                      TUpdateKind, TReconcileAction&) {
        // CurValue gives the server's current row, here TA003 FIRST and FLAG 1 from the first
        // user's save.
        heard = std::to_string(error.ErrorCode()) + " " +
                row->FieldByName("TA003")->CurValue().AsString() + " " +
                std::to_string(row->FieldByName("FLAG")->CurValue().AsInteger());
    };
    EXPECT_EQ(other.Main.ApplyUpdates(0), 1);
    EXPECT_EQ(heard, std::to_string(recChanged) + " FIRST 1");
    EXPECT_EQ(other.Main.ChangeCount(), 1); // nothing lost: the edit waits in the log
    EXPECT_EQ(other.Main.FieldByName("TA004")->AsInteger(), 44);
    EXPECT_EQ(DbInt("SELECT TA004 FROM CLNTA WHERE TA002 = '20240001'"), 1);
    EXPECT_EQ(Db("SELECT TA003 FROM CLNTA WHERE TA002 = '20240001'").Rows[0][0].AsString(),
              "FIRST");

    // Taking the server's row as the values as read lets the edit through, on top of the first.
    other.Main.OnReconcileError = [](TCustomClientDataSet*, EReconcileError&, TUpdateKind,
                                     TReconcileAction& action) { action = raMerge; };
    // The merge is reported as one more error on this apply. The following apply then writes TA004
    // 44 over the server's row and keeps TA003 FIRST.
    EXPECT_EQ(other.Main.ApplyUpdates(0), 1);
    EXPECT_EQ(other.Main.ApplyUpdates(0), 0);
    EXPECT_EQ(DbInt("SELECT TA004 FROM CLNTA WHERE TA002 = '20240001'"), 44);
    EXPECT_EQ(Db("SELECT TA003 FROM CLNTA WHERE TA002 = '20240001'").Rows[0][0].AsString(),
              "FIRST");
}

TEST_F(ProviderTest, ARowDeletedByAnotherUserIsReportedAsGone) {
    TSession other(path);
    session->Open();
    other.Open();
    session->Main.Delete();
    ASSERT_EQ(session->Main.ApplyUpdates(0), 0);
    other.EditDocument("TA004", 9);
    int code = -1;
    bool serverHasRow = true;
    other.Main.OnReconcileError = [&](TCustomClientDataSet* row, EReconcileError& error,
                                      TUpdateKind, TReconcileAction& action) {
        code = error.ErrorCode();
        serverHasRow = !row->FieldByName("TA004")->CurValue().IsEmpty();
        // After raRefresh the change leaves the log, and the deleted document leaves the dataset,
        // so 5 rows become 4.
        action = raRefresh; // the row is gone: it goes from the dataset too
    };
    EXPECT_EQ(other.Main.ApplyUpdates(0), 1);
    EXPECT_EQ(code, recNotFound);
    EXPECT_FALSE(serverHasRow);
    EXPECT_EQ(other.Main.ChangeCount(), 0);
    EXPECT_EQ(other.Main.RecordCount(), 4);
}

TEST_F(ProviderTest, WithoutFlagARowIsFoundByTheValuesAsReadOfWhatChanges) {
    TSession other(path);
    // Both sessions switch to pvdRooms, whose table has no FLAG, and both read room R1 as Filling
    // A.
    for (TSession* each : {session.get(), &other}) {
        each->Main.Close();
        each->Main.SetProviderName("pvdRooms");
        each->Main.Open();
    }
    session->Main.Edit();
    session->Main.FieldByName("NAME")->SetAsString("Filling 1");
    session->Main.Post();
    ASSERT_EQ(session->Main.ApplyUpdates(0), 0);

    // Only GRADE changed, so only its value as read is compared, and that still matches the
    // server.
    other.Main.Edit(); // another column of the same row: no conflict
    other.Main.FieldByName("GRADE")->SetAsString("B");
    other.Main.Post();
    EXPECT_EQ(other.Main.ApplyUpdates(0), 0);
    other.Main.Edit(); // the column the first user changed: a conflict
    other.Main.FieldByName("NAME")->SetAsString("Filling 2");
    other.Main.Post();
    EXPECT_EQ(other.Main.ApplyUpdates(0), 1);
    // CancelUpdates drops the pending NAME edit. The delete then compares NAME too, which now
    // differs (Filling 1), so it fails.
    other.Main.CancelUpdates();
    other.Main.Delete(); // a delete compares every column
    EXPECT_EQ(other.Main.ApplyUpdates(0), 1);
    EXPECT_EQ(Db("SELECT NAME, GRADE FROM ROOMS WHERE CODE = 'R1'").Rows[0][0].AsString(),
              "Filling 1");
    EXPECT_EQ(Db("SELECT NAME, GRADE FROM ROOMS WHERE CODE = 'R1'").Rows[0][1].AsString(), "B");
}

// One apply mixes edits to different columns, values read as NULL, a value set to NULL, a delete
// and inserts with different column sets. Each row must still be written and matched correctly.
TEST_F(ProviderTest, RowsOfManyShapesInOneApplyEachWriteTheirOwnColumns) {
    {
        TSqliteConnection setup(path);
        setup.Execute("INSERT INTO ROOMS VALUES ('R3', NULL, 'B'), ('R4', 'Drying', NULL),"
                      " ('R5', 'Coating', 'A'), ('R6', NULL, NULL)");
    }
    TClientDataSet& rooms = session->Main;
    rooms.Close();
    rooms.SetProviderName("pvdRooms");
    rooms.Open();
    auto change = [&](const std::string& code, const std::string& field, const Variant& value) {
        ASSERT_TRUE(rooms.Locate("CODE", code));
        rooms.Edit();
        rooms.FieldByName(field)->SetValue(value);
        rooms.Post();
    };
    change("R1", "NAME", "Filling 1");      // compared with a value as read
    change("R3", "NAME", "Sorting");        // the same column, its value as read null
    change("R2", "NAME", "Packing 1");      // the first shape again
    change("R4", "GRADE", "C");             // another column, null as read
    change("R5", "GRADE", Variant::Null()); // set to null
    ASSERT_TRUE(rooms.Locate("CODE", "R6"));
    // R6 was read with both NAME and GRADE NULL, so the delete must match NULL as read and not
    // compare it with an equals sign.
    rooms.Delete(); // compares every column, both null
    rooms.Append();
    rooms.FieldByName("CODE")->SetAsString("R7"); // an insert leaving NAME and GRADE out
    rooms.Post();
    rooms.Append();
    rooms.FieldByName("CODE")->SetAsString("R8");
    rooms.FieldByName("GRADE")->SetAsString("D");
    rooms.Post();
    ASSERT_EQ(rooms.ApplyUpdates(0), 0);
    // COALESCE turns NULL into '-' so the expected rows can spell it out.
    TSqlResult all = Db("SELECT CODE, COALESCE(NAME, '-'), COALESCE(GRADE, '-') FROM ROOMS"
                        " ORDER BY CODE");
    Strings rows;
    for (const TSqlRow& row : all.Rows)
        rows.push_back(row[0].AsString() + " " + row[1].AsString() + " " + row[2].AsString());
    EXPECT_EQ(rows, (Strings{"R1 Filling 1 A", "R2 Packing 1 C", "R3 Sorting B", "R4 Drying C",
                             "R5 Coating -", "R7 - -", "R8 - D"}));
}

TEST_F(ProviderTest, AFailedLineUndoesItsWholeDocumentAndGoesToTheLinesHandler) {
    session->Open();
    TClientDataSet& main = session->Main;
    TClientDataSet& body = session->Body;
    std::vector<std::string> lineErrors;
    body.OnReconcileError = [&](TCustomClientDataSet* row, EReconcileError& error, TUpdateKind,
                                TReconcileAction&) {
        lineErrors.push_back(row->FieldByName("TB003")->AsString() + ": " + error.Message());
    };
    // Document 1: header and line 0001 changed; someone else changes line 0001 meanwhile.
    session->EditDocument("TA003", "NEWDATE");
    body.First();
    body.Edit();
    body.FieldByName("TB004")->SetAsInteger(11);
    body.FieldByName("FLAG")->SetAsInteger(1);
    body.Post();
    main.Next(); // document 2: header changed, nothing else
    session->EditDocument("TA003", "OTHER");
    {
        TSqliteConnection intruder(path);
        intruder.Execute(
            "UPDATE CLNTB SET TB004 = 12, FLAG = 1 WHERE TB002 = '20240001' AND TB003 = '0001'");
    }
    // Document 1 fails as a whole: its changed header stays at 20240101. Document 2 is saved with
    // OTHER.
    EXPECT_EQ(main.ApplyUpdates(-1), 1); // MaxErrors -1: documents without error are written
    ASSERT_EQ(lineErrors.size(), 1u);
    EXPECT_EQ(lineErrors[0], "0001: The row was changed by another user since it was read");
    EXPECT_EQ(Db("SELECT TA003 FROM CLNTA WHERE TA002 = '20240001'").Rows[0][0].AsString(),
              "20240101");
    EXPECT_EQ(Db("SELECT TA003 FROM CLNTA WHERE TA002 = '20240002'").Rows[0][0].AsString(),
              "OTHER");
    EXPECT_EQ(main.ChangeCount(), 2); // document 1 and its line wait in the log
}

TEST_F(ProviderTest, WithMaxErrorsZeroOneRefusedRowWritesNothing) {
    session->Open();
    TClientDataSet& main = session->Main;
    session->EditDocument("TA003", "CHANGED");
    main.Next();
    // TA004 -1 breaks the CHECK on the table. With MaxErrors 0 that one refusal undoes document
    // 1's change too.
    session->EditDocument("TA004", -1); // the table's check refuses it
    std::string message;
    main.OnReconcileError = [&](TCustomClientDataSet*, EReconcileError& error, TUpdateKind,
                                TReconcileAction&) {
        message = error.Message() + " / " + error.Context();
    };
    EXPECT_EQ(main.ApplyUpdates(0), 1);
    EXPECT_NE(message.find("CHECK constraint failed"), std::string::npos) << message;
    // The error's context names the table that was being updated.
    EXPECT_NE(message.find("Updating CLNTA"), std::string::npos) << message;
    EXPECT_EQ(Db("SELECT TA003 FROM CLNTA WHERE TA002 = '20240001'").Rows[0][0].AsString(),
              "20240101");
    EXPECT_EQ(main.ChangeCount(), 2);
}

TEST_F(ProviderTest, ColumnsOfJoinedTablesAreShownButNeverWritten) {
    session->Main.SetProviderName("pvdJoined");
    session->Main.Open();
    TClientDataSet& main = session->Main;
    EXPECT_EQ(main.FieldByName("ROOMNAME")->AsString(), "Filling");
    session->EditDocument("TA003", "JOINED");
    main.Edit();
    // ROOMNAME is edited only in the client. The apply writes CLNTA and leaves ROOMS.NAME as
    // Filling.
    main.FieldByName("ROOMNAME")->SetAsString("Renamed"); // a look-up text the client fills in
    main.Post();
    EXPECT_EQ(main.ApplyUpdates(0), 0);
    EXPECT_EQ(Db("SELECT TA003 FROM CLNTA WHERE TA002 = '20240001'").Rows[0][0].AsString(),
              "JOINED");
    EXPECT_EQ(Db("SELECT NAME FROM ROOMS WHERE CODE = 'R1'").Rows[0][0].AsString(), "Filling");
}

TEST_F(ProviderTest, ADeltaNamingFieldsTheProviderDoesNotServeIsRefused) {
    session->Open();
    Variant delta = session->Main.Delta();
    // The forged packet keeps the real layout but renames the third field to a text holding SQL.
    // The server must refuse it before any row is written.
    TPacketLayout layout = LayoutFromVariant(PacketMetadata(delta));
    layout[2].Name = "TA003 = TA003; DELETE FROM CLNTA; --";
    Variant forged = MakeDataPacket(LayoutToVariant(layout), VarArrayOf(std::vector<Variant>{}));
    int errors = 0;
    EXPECT_THROW(session->Server->ApplyUpdates("pvdMain", forged, 0, errors), EDatabaseError);
    // An unknown provider name is refused too, even with a real delta.
    EXPECT_THROW(session->Server->ApplyUpdates("pvdNone", delta, 0, errors), EDatabaseError);
    EXPECT_EQ(DbInt("SELECT COUNT(*) FROM CLNTA"), 5);
}

TEST_F(ProviderTest, BadValuesAreRefusedInTheClientBeforeAnythingIsSent) {
    session->Open();
    TClientDataSet& main = session->Main;
    main.Edit();
    // TA001 is VARCHAR(4), so seven characters are refused in the client. "four" is no integer for
    // TA004.
    EXPECT_THROW(main.FieldByName("TA001")->SetAsString("TOOLONG"), EDatabaseError);
    EXPECT_THROW(main.FieldByName("TA004")->SetAsString("four"), EDatabaseError);
    // Both values were refused, so the Post logs no change and the apply has nothing to send.
    main.Post();
    EXPECT_EQ(main.ChangeCount(), 0);
    EXPECT_EQ(main.ApplyUpdates(0), 0);
    EXPECT_EQ(Db("SELECT TA001, TA004 FROM CLNTA WHERE TA002 = '20240001'").Rows[0][0].AsString(),
              "A1");
}

// ---- what the server adds ---------------------------------------------------------------------

namespace {

/// A server's guard that reads a condition its own way and hides the engine's words.
class TRecordingGuard : public TProviderGuard {
public:
    // "big ones" is turned into TA004 > 2. Any other text goes to the base guard's handling.
    std::string Condition(const std::string& text) override {
        conditions.push_back(text);
        return text == "big ones" ? "TA004 > 2" : TProviderGuard::Condition(text);
    }
    // Records the condition the server settled on. It throws unless that condition appears in the
    // final select and not in the base select, checking that the condition was added at this step.
    void CheckSelect(const std::string& select, const std::string& base,
                     const std::string& condition, const std::string&) override {
        checked.push_back(condition);
        if (select.find(condition) == std::string::npos ||
            base.find(condition) != std::string::npos)
            throw EDatabaseError("the select does not hold the condition as read");
    }
    // Replaces every engine message with one fixed text, which the client then receives as the
    // error message.
    std::string FailureText(const ESqlError&) override { return "refused (reference 7)"; }

    Strings conditions;
    Strings checked;
};

} // namespace

TEST_F(ProviderTest, TheServersGuardReadsTheConditionAndWordsTheFailures) {
    TRecordingGuard guard;
    session->Server->SetGuard(&guard);
    session->Main.DataRequest(VarArrayOf({"big ones", ""}));
    session->Open();
    // TA004 > 2 selects documents 3, 4 and 5. Condition saw the client's text, and CheckSelect saw
    // the translated one.
    EXPECT_EQ(session->Main.RecordCount(), 3);
    EXPECT_EQ(guard.conditions, Strings{"big ones"});
    EXPECT_EQ(guard.checked, Strings{"TA004 > 2"});

    std::string heard;
    session->Main.OnReconcileError = [&](TCustomClientDataSet*, EReconcileError& error, TUpdateKind,
                                         TReconcileAction&) { heard = error.Message(); };
    session->EditDocument("TA004", -1); // the table's CHECK refuses it
    EXPECT_EQ(session->Main.ApplyUpdates(0), 1);
    EXPECT_EQ(heard, "refused (reference 7)");
}

// A plain Edit and Post without touching FLAG must still raise it on the server, from 0 to 1.
TEST_F(ProviderTest, AnUpdateCountsTheSaveOnTheServerWhateverTheClientSent) {
    TSession other(path);
    session->Open();
    other.Open();
    // The first leaves FLAG alone; the server counts the save all the same.
    session->Main.Edit();
    session->Main.FieldByName("TA003")->SetAsString("FIRST");
    session->Main.Post();
    ASSERT_EQ(session->Main.ApplyUpdates(0), 0);
    EXPECT_EQ(DbInt("SELECT FLAG FROM CLNTA WHERE TA002 = '20240001'"), 1);
    // The second read FLAG 0 and leaves it alone too: refused, not overwriting the first.
    other.Main.Edit();
    other.Main.FieldByName("TA003")->SetAsString("SECOND");
    other.Main.Post();
    int code = -1;
    other.Main.OnReconcileError = [&](TCustomClientDataSet*, EReconcileError& error, TUpdateKind,
                                      TReconcileAction&) { code = error.ErrorCode(); };
    // The second user read FLAG 0, but the row now has FLAG 1, so the save is refused with
    // recChanged and TA003 stays FIRST.
    EXPECT_EQ(other.Main.ApplyUpdates(0), 1);
    EXPECT_EQ(code, recChanged);
    EXPECT_EQ(Db("SELECT TA003 FROM CLNTA WHERE TA002 = '20240001'").Rows[0][0].AsString(),
              "FIRST");
    // A count the client sends does not stand: 999 is followed by 0, NULL counts as 0.
    TSqliteConnection setup(path);
    setup.Execute("UPDATE CLNTA SET FLAG = 999 WHERE TA002 = '20240002'");
    setup.Execute("UPDATE CLNTA SET FLAG = NULL WHERE TA002 = '20240003'");
    TSession third(path);
    third.Open();
    // Both rows send FLAG 500 from the client. The server sets 999 to 0 and NULL to 1, whatever
    // the client sent.
    for (const char* number : {"20240002", "20240003"}) {
        ASSERT_TRUE(third.Main.Locate("TA002", Variant(number), {}));
        third.Main.Edit();
        third.Main.FieldByName("TA003")->SetAsString("X");
        third.Main.FieldByName("FLAG")->SetAsInteger(500);
        third.Main.Post();
    }
    ASSERT_EQ(third.Main.ApplyUpdates(0), 0);
    EXPECT_EQ(DbInt("SELECT FLAG FROM CLNTA WHERE TA002 = '20240002'"), 0);
    EXPECT_EQ(DbInt("SELECT FLAG FROM CLNTA WHERE TA002 = '20240003'"), 1);
}

TEST_F(ProviderTest, AProviderWithAFixedConditionWritesOnlyItsOwnRows) {
    TProviderDef filling;
    filling.Name = "pvdFilling";
    filling.TableName = "CLNTA";
    filling.Columns = "TA001, TA002, TA003, TA006, FLAG";
    // The provider serves only room R1, which is all five seeded documents.
    filling.Where = "TA006 = ?";
    filling.Params = {Variant("R1")};
    session->Server->AddProvider(filling);
    TClientDataSet rows(nullptr);
    rows.SetAppServer(Variant(TProviderServer::CreateDispatch(session->Server)));
    rows.SetProviderName("pvdFilling");
    rows.Open();
    ASSERT_EQ(rows.RecordCount(), 5);

    Strings heard;
    rows.OnReconcileError = [&](TCustomClientDataSet*, EReconcileError& error, TUpdateKind,
                                TReconcileAction& action) {
        heard.push_back(std::to_string(error.ErrorCode()) + " " + error.Message());
        // raCancel drops each refused change from the log, so the later apply has only the TA003
        // edit to send and reports 0 errors.
        action = raCancel;
    };
    const std::string refused =
        std::to_string(recRefused) + " The row is not one of the rows this provider serves";
    rows.First();
    rows.Edit();
    rows.FieldByName("TA006")->SetAsString("R2"); // would leave the provider's rows
    rows.Post();
    rows.Append();
    rows.FieldByName("TA001")->SetAsString("A1");
    rows.FieldByName("TA002")->SetAsString("20249999");
    rows.FieldByName("TA006")->SetAsString("R2"); // would be written outside them
    rows.Post();
    // With no error limit both refusals are reported and nothing leaves room R1. Document 20249999
    // is not created.
    EXPECT_EQ(rows.ApplyUpdates(-1), 2);
    EXPECT_EQ(heard, (Strings{refused, refused}));
    EXPECT_EQ(DbInt("SELECT COUNT(*) FROM CLNTA WHERE TA006 = 'R1'"), 5);
    EXPECT_EQ(DbInt("SELECT COUNT(*) FROM CLNTA WHERE TA002 = '20249999'"), 0);

    rows.First();
    rows.Edit();
    rows.FieldByName("TA003")->SetAsString("INSIDE");
    rows.Post();
    EXPECT_EQ(rows.ApplyUpdates(0), 0);
    EXPECT_EQ(DbInt("SELECT COUNT(*) FROM CLNTA WHERE TA003 = 'INSIDE' AND TA006 = 'R1'"), 1);
}

// ---- the two ways a delta travels --------------------------------------------------------------

namespace {

/// Param: whether the client reaches the server through a forwarding object (Variant delta).
class ProviderApplyWayTest : public ProviderTest, public ::testing::WithParamInterface<bool> {
protected:
    /// The client dataset of a provider in a session, reaching the server the way under test.
    void Connect(TSession& target, TClientDataSet& data, const std::string& provider) {
        // The dispatch is wrapped only when the parameter is true, so the same test body runs both
        // ways a delta can travel.
        DispatchPtr server = TProviderServer::CreateDispatch(target.Server);
        if (GetParam())
            server = std::make_shared<TForwardingDispatch>(server);
        // Closing first lets a dataset be pointed at another provider or server and opened again.
        data.Close();
        data.SetAppServer(Variant(server));
        data.SetProviderName(provider);
        data.Open();
    }
    Strings Rows(const std::string& sql) {
        Strings rows;
        for (const TSqlRow& row : Db(sql).Rows) {
            std::string text;
            for (const Variant& value : row)
                text += (text.empty() ? "" : " ") + VarToStrDef(value, "-");
            rows.push_back(text);
        }
        return rows;
    }
};

} // namespace

INSTANTIATE_TEST_SUITE_P(Ways, ProviderApplyWayTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "AsVariant" : "FromCells"; });

TEST_P(ProviderApplyWayTest, EveryKindOfChangeIsWrittenWithTheValuesAsReadCompared) {
    {
        TSqliteConnection setup(path);
        setup.Execute("INSERT INTO ROOMS VALUES ('R3', NULL, 'B'), ('R4', '干燥', NULL),"
                      " ('R5', 'Coating', 'A'), ('R6', NULL, NULL)");
    }
    TClientDataSet rooms(nullptr);
    Connect(*session, rooms, "pvdRooms");
    auto change = [&](const std::string& code, const std::string& field, const Variant& value) {
        ASSERT_TRUE(rooms.Locate("CODE", code));
        rooms.Edit();
        rooms.FieldByName(field)->SetValue(value);
        rooms.Post();
    };
    change("R1", "NAME", "洁净灌装间一二三四五"); // at the field limit, compared as read
    change("R3", "NAME", "Sorting");              // the same column, null as read
    change("R4", "GRADE", "C");                   // another column, null as read
    change("R5", "GRADE", Variant::Null());       // set to null
    // Changing the key itself must find the row by its old code R2 and keep its NAME and GRADE
    // under R9.
    change("R2", "CODE", "R9");                   // the key itself
    ASSERT_TRUE(rooms.Locate("CODE", "R6"));
    rooms.Delete(); // compares every column, both null
    rooms.Append();
    rooms.FieldByName("CODE")->SetAsString("R7"); // an insert leaving NAME and GRADE out
    rooms.Post();
    ASSERT_EQ(rooms.ApplyUpdates(0), 0);
    EXPECT_EQ(rooms.ChangeCount(), 0);
    EXPECT_EQ(Rows("SELECT CODE, NAME, GRADE FROM ROOMS ORDER BY CODE"),
              (Strings{"R1 洁净灌装间一二三四五 A", "R3 Sorting B", "R4 干燥 C", "R5 Coating -",
                       "R7 - -", "R9 Packing C"}));

    // Numbers, amounts and dates at the ends of their range on a table with FLAG.
    TClientDataSet documents(nullptr);
    Connect(*session, documents, "pvdMain");
    documents.Edit();
    // 2147483647 is the largest 32-bit INT. ±9999999999.99 fills the ten integer digits and two
    // decimals of DECIMAL(12,2).
    documents.FieldByName("TA004")->SetAsInteger(2147483647);
    documents.FieldByName("TA005")->SetAsFloat(9999999999.99);
    documents.FieldByName("TA006")->Clear();
    documents.Post();
    documents.Next();
    documents.Edit();
    documents.FieldByName("TA005")->SetAsFloat(-9999999999.99);
    documents.Post();
    ASSERT_EQ(documents.ApplyUpdates(0), 0);
    // Each document was saved once, so FLAG is 1. The cleared TA006 reads back as NULL, shown as
    // '-'.
    EXPECT_EQ(Rows("SELECT TA002, TA004, TA005, TA006, FLAG FROM CLNTA WHERE TA002 <= '20240002'"
                   " ORDER BY TA002"),
              (Strings{"20240001 2147483647 9999999999.99 - 1", "20240002 2 -9999999999.99 R1 1"}));
}

TEST_P(ProviderApplyWayTest, FailedRowsAnswerWhyAndAnApplyOverTheLimitWritesNothing) {
    TSession other(path);
    TClientDataSet mine(nullptr);
    TClientDataSet theirs(nullptr);
    Connect(*session, mine, "pvdMain");
    Connect(other, theirs, "pvdMain");
    // Document 1 now has THEIRS and FLAG 1, and document 3 is gone, before this user's apply.
    theirs.Edit(); // another user saves document 1 and deletes document 3 first
    theirs.FieldByName("TA003")->SetAsString("THEIRS");
    theirs.Post();
    ASSERT_TRUE(theirs.Locate("TA002", "20240003"));
    theirs.Delete();
    ASSERT_EQ(theirs.ApplyUpdates(0), 0);

    mine.Edit(); // document 1: changed meanwhile
    mine.FieldByName("TA003")->SetAsString("MINE");
    mine.Post();
    ASSERT_TRUE(mine.Locate("TA002", "20240002")); // document 2: fine on its own
    mine.Edit();
    mine.FieldByName("TA003")->SetAsString("MINE");
    mine.Post();
    ASSERT_TRUE(mine.Locate("TA002", "20240003")); // document 3: gone
    mine.Edit();
    mine.FieldByName("TA003")->SetAsString("MINE");
    mine.Post();
    ASSERT_TRUE(mine.Locate("TA002", "20240004")); // document 4: refused by the table's check
    mine.Edit();
    mine.FieldByName("TA004")->SetAsInteger(-1);
    mine.Post();
    Strings heard;
    mine.OnReconcileError = [&](TCustomClientDataSet* row, EReconcileError& error, TUpdateKind,
                                TReconcileAction&) {
        // CurValue is blank when the server has no row, which marks the deleted document as gone.
        Variant current = row->FieldByName("TA003")->CurValue();
        std::string message = error.Message();
        // Only the start of the CHECK message is kept, so the expected text does not depend on the
        // rest of what the engine says.
        if (message.find("CHECK constraint failed") != std::string::npos)
            message = "CHECK constraint failed";
        heard.push_back(row->FieldByName("TA002")->AsString() + " " +
                        std::to_string(error.ErrorCode()) + " " + message + " / " +
                        error.Context() + " / " +
                        (current.IsBlank() ? "gone" : current.AsString()));
    };
    const Strings expected = {
        "20240001 1 The row was changed by another user since it was read / Updating CLNTA / "
        "THEIRS",
        "20240003 2 The row was deleted by another user since it was read / Updating CLNTA / gone",
        "20240004 3 CHECK constraint failed / Updating CLNTA / 20240104",
    };
    // Three errors are over the limit of 2. Everything is rolled back and all four changes stay in
    // the log, including document 2's good one.
    EXPECT_EQ(mine.ApplyUpdates(2), 3); // over the limit: rolled back, everything kept
    EXPECT_EQ(heard, expected);
    EXPECT_EQ(mine.ChangeCount(), 4);
    EXPECT_EQ(DbInt("SELECT COUNT(*) FROM CLNTA WHERE TA003 = 'MINE'"), 0);

    heard.clear();
    // With no limit, only document 2 is written. The three failed changes stay in the log, leaving
    // a count of 3.
    EXPECT_EQ(mine.ApplyUpdates(-1), 3); // no limit: the row without error is written
    EXPECT_EQ(heard, expected);
    EXPECT_EQ(mine.ChangeCount(), 3);
    EXPECT_EQ(Rows("SELECT TA002 FROM CLNTA WHERE TA003 = 'MINE'"), (Strings{"20240002"}));
}
