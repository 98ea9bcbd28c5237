// The header data module in a real session: the in-process application server on the demo
// site of each database engine, the header opened through pvdMain, the colour dataset
// through pvdColor, the header's record events, record rights and audit field display.
#include "ModuleSession.h"
#include "outside/appserver/AppServerTestSupport.h"

#include "broker/Brokers.h"
#include "data/BaseCD.h"
#include "data/KnlBase.h"
#include "data/SocketConnection.h"
#include "outside/appserver/AppServer.h"
#include "outside/appserver/LookupServer.h"
#include "platform/controls/AppDriver.h"
#include "platform/datasets/DBClient.h"
#include "platform/rtl/Dispatch.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>

namespace {

/// The inspection program's header module: the header on pvdMain.
class TInspectionBase : public TdmBase {
public:
    // Points the module's connection at the in-process application server and the header dataset
    // at pvdMain before any session opens it.
    explicit TInspectionBase(TComponent* owner) : TdmBase(owner) {
        MIDAS->SetServerName(AppServerClassName);
        cdsMain->SetProviderName("pvdMain");
    }

    // Counts calls, so a test can check that one Append runs the hook once.
    void InitNewRecord() override { ++newRecords; }

    int newRecords = 0;
};

// ---- the select lists, without a server ----

struct SelectCase {
    // The raw select text and the column list that SetQuerySelect must keep.
    const char* text;
    const char* columns;
};

class QuerySelectCase : public testing::TestWithParam<SelectCase> {};

// The first example traces the rule. The text is upper-cased, everything up to the first comma
// (a.*) is dropped, both AS are removed whatever their case, and the list ends before FROM, giving
// B.NAME ANAME, C.X CX. Without a comma the text before FROM is kept whole, and extra spaces after
// the comma are trimmed.
TEST_P(QuerySelectCase, KeepsTheColumnsAfterTheFirstUpperCasedWithoutAs) {
    TInspectionBase module(nullptr);
    module.SetQuerySelect(GetParam().text);
    EXPECT_EQ(module.QuerySelect, GetParam().columns);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, QuerySelectCase,
    testing::Values(
        SelectCase{"select a.*, b.name as aName, c.x AS cx from a a left join b b on b.k = a.k",
                   "B.NAME ANAME, C.X CX"},
        // Without a comma there is no first column to drop.
        SelectCase{"SELECT GMPTA.* FROM GMPTA", "SELECT GMPTA.*"},
        SelectCase{"SELECT T.*,  T2.C1 FROM T", "T2.C1"},
        SelectCase{"SELECT T.*, T2.C1", "T2.C1"}));

struct JoinCase {
    // Input text, expected DetailQuerySelect and expected DetailQueryJoin.
    const char* text;
    const char* columns;
    const char* join;
};

class QueryJoinCase : public testing::TestWithParam<JoinCase> {};

// SetQueryJoin fills DetailQuerySelect by the same rule as SetQuerySelect. DetailQueryJoin gets
// the text from the first join keyword up to WHERE or the end, spaces included, in its written
// case; with no join it is empty.
TEST_P(QueryJoinCase, SplitsTheColumnsFromTheJoinClauses) {
    TInspectionBase module(nullptr);
    module.SetQueryJoin(GetParam().text);
    EXPECT_EQ(module.DetailQuerySelect, GetParam().columns);
    EXPECT_EQ(module.DetailQueryJoin, GetParam().join);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, QueryJoinCase,
    testing::Values(
        // The join keeps the case it was written in and stops at WHERE.
        JoinCase{"select z.*, m.name as zName from Z z left join M m on m.k = z.k where z.f = 1",
                 "M.NAME ZNAME", " left join M m on m.k = z.k "},
        // A FROM inside a sub-select is not the list's end; the earliest join keyword wins.
        JoinCase{"SELECT Z.*, (SELECT MAX(Q) FROM Q) AS MQ FROM Z Z INNER JOIN A A ON A.K = Z.K "
                 "LEFT JOIN B B ON B.K = Z.K",
                 "(SELECT MAX(Q) FROM Q) MQ",
                 " INNER JOIN A A ON A.K = Z.K LEFT JOIN B B ON B.K = Z.K"},
        JoinCase{"SELECT GMPTZ.* FROM GMPTZ GMPTZ", "SELECT GMPTZ.*", ""},
        JoinCase{"SELECT Z.*, Y.C FROM Z Z WHERE Z.A = 1", "Y.C", ""}));

// ---- the real session ----

using BaseModuleSession = TModuleSessionTest<TInspectionBase>;

// Each session test runs once per database engine and logs in through Connected as the given user.
TEST_P(BaseModuleSession, ConnectingOpensTheHeaderAndTheColoursWithThePacketCapped) {
    TInspectionBase& module = Connected("QC01");
    EXPECT_EQ(module.HeaderTable, "GMPTA");
    EXPECT_EQ(module.KeyFields, "TA001,TA002,TA027");
    // Both datasets fetch a capped packet: the header loads MaxPacketRecords rows while
    // RecordTotal counts every header. RecordTotal is compared with a direct count, which must
    // exceed one packet for the check to mean anything.
    EXPECT_EQ(module.cdsMain->PacketRecords(), MaxPacketRecords) << "MAX_RECORD is 100";
    EXPECT_EQ(module.cdsMainColor->PacketRecords(), MaxPacketRecords);
    ASSERT_TRUE(module.cdsMain->Active());
    ASSERT_TRUE(module.cdsMainColor->Active());
    EXPECT_EQ(module.cdsMainColor->ProviderName(), "pvdColor");
    int all = StrToInt(Text("SELECT COUNT(*) FROM GMPTA"));
    ASSERT_GT(all, MaxPacketRecords) << "the demo site has more headers than one packet";
    EXPECT_EQ(module.cdsMain->RecordCount(), MaxPacketRecords);
    EXPECT_EQ(module.RecordTotal, all);
    EXPECT_EQ(module.cdsMain->FieldByName("CREATOR")->DisplayLabel(), "录入者");
    EXPECT_TRUE(module.QuerySelect.empty()) << "SYS150 is not Y";
    EXPECT_TRUE(module.DetailQuerySelect.empty());
}

TEST_P(BaseModuleSession, WithSys150TheSelectListsAreKept) {
    // The second argument switches SYS150 to Y, so the header's select list is kept. It must start
    // with the two given columns, contain no AS and end on a column name.
    TInspectionBase& module = Connected("QC01", "Y");
    EXPECT_EQ(module.QuerySelect.rfind("CMSMQ.MQ002 TA001C, GMPME.ME002 TA004C", 0), 0u)
        << module.QuerySelect;
    EXPECT_EQ(module.QuerySelect.find(" AS "), std::string::npos);
    EXPECT_EQ(module.QuerySelect.back(), 'C') << "ends at the last column: " << module.QuerySelect;
    EXPECT_EQ(module.DetailQueryJoin, "") << "the lines' select has no join";
}

TEST_P(BaseModuleSession, AConditionOpensTheHeaderAndCountsItsRecords) {
    TInspectionBase& module = Connected("QC01");
    // The condition and order replace the open query. Ordered by TA002, the first record holds the
    // lowest TA002, and RecordTotal equals a direct count. The condition 1=2 matches nothing,
    // giving zero rows and a zero total.
    OpenWithCondition(module.cdsMain, "GMPTA.TA001 = 'QC11'", "GMPTA.TA002");
    ASSERT_TRUE(module.cdsMain->Active());
    std::string count = Text("SELECT COUNT(*) FROM GMPTA WHERE TA001 = 'QC11'");
    EXPECT_EQ(std::to_string(module.RecordTotal), count);
    EXPECT_EQ(module.cdsMain->FieldByName("TA002")->AsString(),
              Text("SELECT MIN(TA002) FROM GMPTA WHERE TA001 = 'QC11'"));

    OpenWithCondition(module.cdsMain, "1=2", "");
    EXPECT_EQ(module.cdsMain->RecordCount(), 0);
    EXPECT_EQ(module.RecordTotal, 0);
}

TEST_P(BaseModuleSession, ScrollingPastTheLoadedHeadersFetchesTheNextPacketUnlessTurnedOff) {
    TInspectionBase& module = Connected("QC01");
    TClientDataSet& main = *module.cdsMain;
    // With 5 rows a packet, the first open loads 5. Last reaches Eof on the fifth, and only a Next
    // at Eof fetches the next 5; with FetchOnScroll false that Next fetches nothing.
    main.SetPacketRecords(5);
    OpenWithCondition(&main, "GMPTA.TA001 = 'QC11'", "GMPTA.TA002");
    ASSERT_GT(module.RecordTotal, 10);
    ASSERT_EQ(main.RecordCount(), 5);
    main.Last(); // the last loaded record is the end of the dataset
    ASSERT_TRUE(main.Eof());
    EXPECT_EQ(main.RecordCount(), 5);
    main.Next();
    EXPECT_EQ(main.RecordCount(), 10);

    module.FetchOnScroll = false;
    main.Last();
    main.Next();
    EXPECT_EQ(main.RecordCount(), 10);
}

TEST_P(BaseModuleSession, NextPastEachPacketsLastHeaderMovesOntoTheFetchedOnes) {
    TInspectionBase& module = Connected("QC01");
    TClientDataSet& main = *module.cdsMain;
    main.SetPacketRecords(5);
    OpenWithCondition(&main, "GMPTA.TA001 = 'QC11'", "GMPTA.TA002");
    ASSERT_GT(module.RecordTotal, 10);
    std::vector<std::string> walked;
    // step <= RecordTotal bounds the walk if Eof never comes, and the walked.empty() test makes
    // sure the first record is always taken.
    for (int step = 0; step <= module.RecordTotal && (walked.empty() || !main.Eof()); ++step) {
        walked.push_back(main.FieldByName("TA002")->AsString() + "/" +
                         main.FieldByName("TA027")->AsString());
        // RecNo must rise by one on each step, so a fetch never moves the cursor back to the start
        // of a packet.
        EXPECT_EQ(main.RecNo(), step + 1);
        main.Next(); // as the screen steps: a Next that ended at Eof fetches and goes on
        if (main.Eof())
            main.Next();
    }
    // Every header is visited exactly once in TA002 order, the walk ends at the highest TA002, and
    // all rows are loaded.
    EXPECT_EQ(static_cast<int>(walked.size()), module.RecordTotal);
    EXPECT_EQ(std::set<std::string>(walked.begin(), walked.end()).size(), walked.size())
        << "a document repeated";
    EXPECT_TRUE(std::is_sorted(walked.begin(), walked.end(), [](const auto& a, const auto& b) {
        return a.substr(0, a.find('/')) < b.substr(0, b.find('/'));
    }));
    EXPECT_EQ(walked.back().substr(0, walked.back().find('/')),
              Text("SELECT MAX(TA002) FROM GMPTA WHERE TA001 = 'QC11'"));
    EXPECT_EQ(main.RecordCount(), module.RecordTotal);
}

TEST_P(BaseModuleSession, LastAtTheEndFetchesThePacketAndLastAgainGoesToItsEnd) {
    TInspectionBase& module = Connected("QC01");
    TClientDataSet& main = *module.cdsMain;
    main.SetPacketRecords(5);
    OpenWithCondition(&main, "GMPTA.TA001 = 'QC11'", "GMPTA.TA002");
    ASSERT_GT(module.RecordTotal, 10);
    // FetchRestOrLast goes to the last loaded record when the cursor is not there yet. At that
    // record it fetches a packet and stays, so the three calls give RecNo 5, still 5 with 10
    // loaded, then 10.
    FetchRestOrLast(&main);
    EXPECT_EQ(main.RecNo(), 5);
    EXPECT_TRUE(main.Eof());
    FetchRestOrLast(&main); // at the end: the next packet comes, the record stays
    EXPECT_EQ(main.RecordCount(), 10);
    EXPECT_EQ(main.RecNo(), 5);
    EXPECT_FALSE(main.Eof()) << "records follow now";
    FetchRestOrLast(&main);
    EXPECT_EQ(main.RecNo(), 10);
    EXPECT_TRUE(main.Eof());
}

TEST_P(BaseModuleSession, ANewHeaderIsStampedGivenItsDefaultsAndItsNullsFilled) {
    TInspectionBase& module = Connected("QC01");
    // The condition 1=2 opens an empty header, so the append starts from an empty dataset.
    OpenWithCondition(module.cdsMain, "1=2", "");
    TClientDataSet& main = *module.cdsMain;
    // Append runs InitNewRecord once, stamps the session's identity and the server date with FLAG
    // -1, and turns null text fields such as TA014 into empty strings.
    main.Append();
    EXPECT_EQ(module.newRecords, 1);
    EXPECT_EQ(main.FieldByName("CREATOR")->AsString(), "QC01");
    EXPECT_EQ(main.FieldByName("COMPANY")->AsString(), "DEMO");
    EXPECT_EQ(main.FieldByName("CREATE_DATE")->AsString(), module.ServerDate);
    EXPECT_EQ(main.FieldByName("FLAG")->AsInteger(), -1);
    EXPECT_FALSE(main.FieldByName("TA014")->IsNull()) << "null texts become empty";
    EXPECT_EQ(main.FieldByName("TA014")->AsString(), "");
}

// The header opened here must have a stored counter of at least 0 for the stamp formula below to
// apply.
TEST_P(BaseModuleSession, AnEditIsStampedOnlyWhileTheScreenModifies) {
    TInspectionBase& module = Connected("QC02");
    OpenWithCondition(module.cdsMain, "GMPTA.TA001 = 'QC11'", "GMPTA.TA002");
    TClientDataSet& main = *module.cdsMain;
    int flag = main.FieldByName("FLAG")->AsInteger();
    ASSERT_GE(flag, 0);

    main.Edit(); // no screen: not stamped
    EXPECT_EQ(main.FieldByName("FLAG")->AsInteger(), flag);
    main.Cancel();

    bool modifying = false;
    module.IsModifying = [&] { return modifying; };
    // An IsModifying that returns false counts the same as no screen, so nothing is stamped.
    main.Edit();
    EXPECT_EQ(main.FieldByName("FLAG")->AsInteger(), flag);
    main.Cancel();

    modifying = true;
    // The edit is stamped only while the screen modifies. A flag of 4, say, becomes -((4 + 1) %
    // 1000) = -5, written with QC02 and the server date.
    main.Edit();
    EXPECT_EQ(main.FieldByName("FLAG")->AsInteger(), -((flag + 1) % 1000));
    EXPECT_EQ(main.FieldByName("MODIFIER")->AsString(), "QC02");
    EXPECT_EQ(main.FieldByName("MODI_DATE")->AsString(), module.ServerDate);
}

TEST_P(BaseModuleSession, TheScreensRecordCheckDecidesThePost) {
    TInspectionBase& module = Connected("QC01");
    OpenWithCondition(module.cdsMain, "GMPTA.TA001 = 'QC11'", "GMPTA.TA002");
    TClientDataSet& main = *module.cdsMain;
    bool accept = false;
    // A false CheckRecord makes Post raise EAbort and stay in edit with the change kept. Once it
    // returns true, the same Post goes through.
    module.CheckRecord = [&] { return accept; };
    main.Edit();
    main.FieldByName("TA014")->SetAsString("说明");
    EXPECT_THROW(main.Post(), EAbort);
    EXPECT_EQ(main.State(), dsEdit);
    accept = true;
    main.Post();
    EXPECT_EQ(main.State(), dsBrowse);
    EXPECT_EQ(main.FieldByName("TA014")->AsString(), "说明");
}

TEST_P(BaseModuleSession, TheScreensScrollActionRunsAndItsErrorsAreSwallowed) {
    TInspectionBase& module = Connected("QC01");
    OpenWithCondition(module.cdsMain, "GMPTA.TA001 = 'QC11'", "GMPTA.TA002");
    int moves = 0;
    // The handler throws on every scroll, yet both moves happen and neither exception leaves Next,
    // so the cursor goes from record 1 to record 3.
    module.AfterScrollAction = [&] {
        ++moves;
        throw Exception("the screen failed");
    };
    EXPECT_NO_THROW(module.cdsMain->Next());
    EXPECT_NO_THROW(module.cdsMain->Next());
    EXPECT_EQ(moves, 2);
    EXPECT_EQ(module.cdsMain->RecNo(), 3);
}

TEST_P(BaseModuleSession, RecordRightsPassWhenTheServerAllowsEveryRecord) {
    TInspectionBase& module = Connected("QC01");
    OpenWithCondition(module.cdsMain, "GMPTA.TA001 = 'QC11'", "GMPTA.TA002");
    // Pre-filled, so the test shows that a passing check clears denied. The check also passes on
    // an empty dataset.
    std::string denied = "stale";
    EXPECT_TRUE(module.CheckRecordRights(module.cdsMain, "H11", denied));
    EXPECT_EQ(denied, "");
    EXPECT_TRUE(module.CheckDataRights());

    OpenWithCondition(module.cdsMain, "1=2", "");
    denied = "stale";
    EXPECT_TRUE(module.CheckRecordRights(module.cdsMain, "H11_", denied)) << "no records";
    EXPECT_EQ(denied, "");
}

TEST_P(BaseModuleSession, RecordRightsAskByTheHeaderOrTheLineKeysByPrefix) {
    TInspectionBase& module = Connected("QC01");
    TBrokers& broker = *module.Broker;
    // ServerData gives the rights check, per prefix, the key fields and table of the header and
    // the key fields of the lines.
    broker.ServerData.SetValues("H11_KEY", "TA001,TA002,TA027");
    broker.ServerData.SetValues("H11_TABLE", "GMPTA");
    broker.ServerData.SetValues("F11_KEY", "TZ001,TZ002,TZ003,TZ004");
    std::string number = Text("SELECT MIN(TA002) FROM GMPTA WHERE TA001 = 'QC11'");
    std::string count =
        Text("SELECT MIN(TA027) FROM GMPTA WHERE TA001 = 'QC11' AND TA002 = '" + number + "'");
    // Restricted to one header so its key values can be predicted; its lines come from the nested
    // qryBody field.
    OpenWithCondition(module.cdsMain, "GMPTA.TA001 = 'QC11' AND GMPTA.TA002 = '" + number + "'",
                      "");
    ASSERT_EQ(module.cdsMain->RecordCount(), 1);
    auto* lines = new TClientDataSet(&module);
    lines->SetDataSetField(static_cast<TDataSetField*>(module.cdsMain->FieldByName("qryBody")));
    lines->Open();
    ASSERT_GT(lines->RecordCount(), 0);

    // A server that refuses everything and keeps what it was asked.
    DispatchArgs asked;
    // The reply is 0 with an empty list, and with it the check returns false and sets denied to
    // ALL.
    auto rights = std::make_shared<DispatchTable>();
    rights->AddMethod("GetBaseLimitedRecs", [&](DispatchArgs& args) {
        asked = args;
        return VarArrayOf({0, VarArrayOf(std::vector<Variant>())});
    });
    module.AppServer = Variant(DispatchPtr(rights));

    std::string denied;
    // The prefix H11 is asked as H11_. The condition joins each key field of the current record,
    // qualified by its table, with and.
    EXPECT_FALSE(module.CheckRecordRights(module.cdsMain, "H11", denied));
    EXPECT_EQ(denied, "ALL");
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[0].AsString(), "H11_");
    EXPECT_EQ(asked[1].AsString(), "GMPTA.TA001='QC11' and GMPTA.TA002='" + number +
                                       "' and GMPTA.TA027='" + count + "'");

    // For the lines, the condition starts with the header's TA001 and TA002 values as TZ001 and
    // TZ002. The third argument carries the lines' record count.
    EXPECT_FALSE(module.CheckRecordRights(lines, "F11_", denied));
    EXPECT_EQ(asked[0].AsString(), "F11_");
    EXPECT_EQ(asked[1].AsString().rfind("GMPTZ.TZ001='QC11' and GMPTZ.TZ002='" + number + "'", 0),
              0u)
        << asked[1].AsString();
    EXPECT_EQ(asked[2].AsInteger(), lines->RecordCount());
}

TEST_P(BaseModuleSession, AuditFieldsAreHiddenAndShownOnTheHeader) {
    TInspectionBase& module = Connected("QC01");
    TClientDataSet& main = *module.cdsMain;
    // Hiding on the header reaches all seven audit fields and leaves TA001 visible.
    module.ShowAuditFields(false);
    for (const char* name :
         {"COMPANY", "CREATOR", "USR_GROUP", "CREATE_DATE", "MODIFIER", "MODI_DATE", "FLAG"})
        EXPECT_FALSE(main.FieldByName(name)->Visible()) << name;
    EXPECT_TRUE(main.FieldByName("TA001")->Visible());
    module.ShowAuditFields(true);
    EXPECT_TRUE(main.FieldByName("MODIFIER")->Visible());
}

// HostEngines supplies the engines, and HostEngineName turns each one into the test name's suffix.
INSTANTIATE_TEST_SUITE_P(Engines, BaseModuleSession, testing::ValuesIn(HostEngines),
                         HostEngineName);

} // namespace
