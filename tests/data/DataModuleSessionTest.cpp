// Data modules in a real session: the in-process application server on the demo site of
// each database engine, the header with its nested lines opened under a condition, new and
// changed documents stamped and saved, and two modules saving the same document.
#include "ModuleSession.h"
#include "outside/appserver/AppServerTestSupport.h"

#include "broker/Brokers.h"
#include "data/KnlBase.h"
#include "data/KnlRadical.h"
#include "data/RadicalCD.h"
#include "data/SocketConnection.h"
#include "outside/appserver/AppServer.h"
#include "outside/appserver/LookupServer.h"
#include "platform/controls/AppDriver.h"
#include "platform/rtl/DateUtils.h"

#include <fstream>
#include <iterator>
#include <optional>

namespace {

/// The inspection program's data in its simplest form: the header on pvdMain and its lines.
class TInspectionModule : public TdmRadical {
public:
    // Points the module's remote server at the in-process application server and builds both
    // datasets in code, owned by the module. cdsMain fetches through the provider pvdMain.
    // cdsBody1 gets no provider: OpenHeader binds it to the header's nested field once the header
    // is open.
    explicit TInspectionModule(TComponent* owner) : TdmRadical(owner) {
        MIDAS->SetServerName(AppServerClassName);
        cdsMain = new TClientDataSet(this);
        cdsMain->SetName("cdsMain");
        cdsMain->SetRemoteServer(MIDAS);
        cdsMain->SetProviderName("pvdMain");
        cdsBody1 = new TClientDataSet(this);
        cdsBody1->SetName("cdsBody1");
    }

    /// Opens no document, as before adding one.
    bool OpenDataSets() override {
        // The condition 1=2 matches no row, so the header opens with its fields and no document;
        // the result tells whether the server accepted the open.
        OpenHeader("1=2");
        return cdsMain->Active();
    }

    // Opens the header through OpenWithCondition with a SQL condition and an optional order. It
    // then binds the lines to the header's nested qryBody field and opens them, so the lines
    // always follow the current header.
    void OpenHeader(const std::string& condition, const std::string& order = "") {
        OpenWithCondition(cdsMain, condition, order);
        // When the server refuses the condition the header stays closed, and returning here keeps
        // the lines from being bound to a header that did not open.
        if (!cdsMain->Active())
            return;
        // The cast takes qryBody to be the nested dataset field that the provider builds for the
        // lines of each header.
        cdsBody1->SetDataSetField(static_cast<TDataSetField*>(cdsMain->FieldByName("qryBody")));
        OpenNestedDataSets();
    }

    TClientDataSet* cdsMain;
    TClientDataSet* cdsBody1;
};

// Runs the inspection module in a real session on the demo site of the engine that each
// instantiation names.
class DataModuleSession : public TModuleSessionTest<TInspectionModule> {
protected:
    /// The condition of the first routine inspection and its key in the database.
    std::string FirstDocument(std::string& number, std::string& count) {
        // Reads the first QC11 document in key order straight from the site's connection. It
        // returns the document's number and count through the two references, and a condition that
        // selects exactly that header.
        TSqlResult result = Site().Connection().Query(
            "SELECT TA002, TA027 FROM GMPTA WHERE TA001 = 'QC11' ORDER BY TA002, TA027");
        number = result.Rows.at(0)[0].AsString();
        count = result.Rows.at(0)[1].AsString();
        return "GMPTA.TA001 = 'QC11' AND GMPTA.TA002 = '" + number + "' AND GMPTA.TA027 = '" +
               count + "'";
    }
};

// Connecting as QC01 reads the server's settings and the user's group, connects the lookup link,
// and leaves the header open but empty, with its lines open as well.
TEST_P(DataModuleSession, ConnectingLogsInReadsTheServerDataAndOpensNoDocument) {
    TInspectionModule& module = Connected("QC01");
    TBrokers& broker = *module.Broker;
    EXPECT_EQ(broker.ServerData.Values("M11_TABLE"), "GMPTA");
    EXPECT_EQ(broker.UserGroup, "QC");
    EXPECT_TRUE(module.scLookUpData->Connected());
    ASSERT_TRUE(module.cdsMain->Active());
    EXPECT_EQ(module.cdsMain->RecordCount(), 0);
    EXPECT_TRUE(module.cdsBody1->Active()) << "the lines open with the header";
    // The server date is only required to lie within one of the local date, read as a yyyymmdd
    // integer; 20241215 against 20241216 passes.
    std::string today = FormatDateTime("yyyymmdd", Date());
    EXPECT_EQ(module.ServerDate.size(), 8u);
    EXPECT_LE(std::abs(StrToInt(module.ServerDate) - StrToInt(today)), 1) << module.ServerDate;

    // A user the server does not know is refused, and the module says so.
    brokers.emplace_back(new TBrokers(nullptr));
    brokers.back()->ProgramID = "CLNI07";
    brokers.back()->UserID = "NOBODY";
    brokers.back()->CompanyID = "DEMO";
    brokers.back()->DBName = Site().DBName();
    TInspectionModule stranger(nullptr);
    stranger.Broker = brokers.back().get();
    // The dialog is answered in advance so the refusal message cannot block the test. The count
    // taken before the call lets the test see exactly one new dialog.
    driver.AnswerDialog(mrOk);
    std::size_t shown = driver.Dialogs().size();
    EXPECT_FALSE(stranger.ConnectServer());
    ASSERT_EQ(driver.Dialogs().size(), shown + 1);
    EXPECT_NE(driver.Dialogs().back().Text.find("NOBODY"), std::string::npos)
        << driver.Dialogs().back().Text;
    EXPECT_FALSE(stranger.cdsMain->Active()) << "a refused login opens nothing";
}

TEST_P(DataModuleSession, AConditionOpensTheHeadersWithTheirLines) {
    TInspectionModule& module = Connected("QC01");
    std::string number, count;
    std::string condition = FirstDocument(number, count);
    module.OpenHeader(condition);
    ASSERT_EQ(module.cdsMain->RecordCount(), 1);
    EXPECT_EQ(module.cdsMain->FieldByName("TA002")->AsString(), number);
    // The lines belong to the header through three keys: TZ001, TZ002 and TZ003 match the header's
    // TA001, TA002 and TA027. Their count must therefore equal the GMPTZ rows that carry those
    // keys.
    EXPECT_EQ(std::to_string(module.cdsBody1->RecordCount()),
              Text("SELECT COUNT(*) FROM GMPTZ WHERE TZ001 = 'QC11' AND TZ002 = '" + number +
                   "' AND TZ003 = '" + count + "'"));
    EXPECT_GT(module.cdsBody1->RecordCount(), 0);

    // With the order TA002 DESC, the first record shown is the highest number, which is why it is
    // compared with MAX.
    module.OpenHeader("GMPTA.TA001 = 'QC11'", "GMPTA.TA002 DESC");
    EXPECT_EQ(std::to_string(module.cdsMain->RecordCount()),
              Text("SELECT COUNT(*) FROM GMPTA WHERE TA001 = 'QC11'"));
    EXPECT_EQ(module.cdsMain->FieldByName("TA002")->AsString(),
              Text("SELECT MAX(TA002) FROM GMPTA WHERE TA001 = 'QC11'"));

    // The test expects the condition aLL to open every header with no filter.
    module.OpenHeader("aLL");
    EXPECT_EQ(std::to_string(module.cdsMain->RecordCount()), Text("SELECT COUNT(*) FROM GMPTA"));

    // A condition the server refuses is logged and leaves the header closed.
    module.OpenHeader("GMPTA.TA001 = 'QC11') OR (1=1");
    EXPECT_FALSE(module.cdsMain->Active());
    std::string log = folder.Path() + "client/Log/Alert_knlBase-103_" +
                      FormatDateTime("yyyymmdd", Date()) + ".log";
    std::ifstream in(log);
    EXPECT_TRUE(in.good()) << log;
}

TEST_P(DataModuleSession, ANewDocumentIsStampedAndSavedWithItsLines) {
    StartOnFreshSite();
    TInspectionModule& module = Connected("QC01");
    TClientDataSet& main = *module.cdsMain;
    TClientDataSet& body = *module.cdsBody1;
    main.Append();
    // NewHeader and NewLine supply field name and value pairs. StampAuditFields runs before each
    // line is posted so that the creator fields travel with the record.
    for (const auto& [name, value] : NewHeader("QC19", "QL24-9001", "20241215"))
        main.FieldByName(name)->SetValue(value);
    module.StampAuditFields(&main);
    for (const char* line : {"0001", "0002"}) {
        body.Append();
        for (const auto& [name, value] : NewLine("QC19", "QL24-9001", line, "入口处"))
            body.FieldByName(name)->SetValue(value);
        module.StampAuditFields(&body);
        body.Post();
    }
    // A new stamped header shows FLAG -1 before it is saved. After ApplyDataSet it shows 1 and has
    // no pending changes, and the database holds 1 as well.
    EXPECT_EQ(main.FieldByName("FLAG")->AsInteger(), -1);
    ASSERT_TRUE(module.ApplyDataSet(&main));
    EXPECT_EQ(main.ChangeCount(), 0);
    EXPECT_EQ(main.FieldByName("FLAG")->AsInteger(), 1);

    // The audit fields are read back from the database, so they show what the server stored rather
    // than the client's copy.
    std::string key = " FROM GMPTA WHERE TA001 = 'QC19' AND TA002 = 'QL24-9001'";
    EXPECT_EQ(Text("SELECT CREATOR" + key), "QC01");
    EXPECT_EQ(Text("SELECT COMPANY" + key), "DEMO");
    EXPECT_EQ(Text("SELECT USR_GROUP" + key), "QC");
    EXPECT_EQ(Text("SELECT CREATE_DATE" + key), module.ServerDate);
    EXPECT_EQ(Text("SELECT FLAG" + key), "1");
    EXPECT_EQ(Text("SELECT COUNT(*) FROM GMPTZ WHERE TZ002 = 'QL24-9001' AND FLAG = 1 AND "
                   "CREATOR = 'QC01'"),
              "2");
}

// A save counter of 999 wraps to 0 on the next edit instead of going to 1000.
TEST_P(DataModuleSession, AnEditCountsTheSaveAndTheCounterWrapsAfter999) {
    StartOnFreshSite();
    std::string number, count;
    std::string condition = FirstDocument(number, count);
    // FLAG is set to 999 directly in the database before the module connects, so the header opens
    // with the counter at its top.
    Site().Connection().Execute("UPDATE GMPTA SET FLAG = 999 WHERE TA001 = 'QC11' AND TA002 = '" +
                                number + "' AND TA027 = '" + count + "'");
    TInspectionModule& module = Connected("QC02");
    module.OpenHeader(condition);
    TClientDataSet& main = *module.cdsMain;
    main.Edit();
    module.StampAuditFields(&main);
    main.FieldByName("TA014")->SetAsString("第二次");
    main.Post();
    // Stamping the edited header has already wrapped its counter from 999 to 0 before the save,
    // and the database later reads 0 too.
    EXPECT_EQ(main.FieldByName("FLAG")->AsInteger(), 0);
    ASSERT_TRUE(module.ApplyDataSet(&main));
    std::string key = " FROM GMPTA WHERE TA001 = 'QC11' AND TA002 = '" + number + "'";
    EXPECT_EQ(Text("SELECT FLAG" + key), "0");
    EXPECT_EQ(Text("SELECT TA014" + key), "第二次");
    EXPECT_EQ(Text("SELECT MODIFIER" + key), "QC02");
    EXPECT_EQ(Text("SELECT MODI_DATE" + key), module.ServerDate);
}

// Both modules open the same header while it has the same FLAG. Each stamp raises that value to
// flag + 1, so the second module's save clashes with the first one's stored value.
TEST_P(DataModuleSession, TheSecondModuleSavingOneDocumentIsRefusedAndLosesNothing) {
    StartOnFreshSite();
    std::string number, count;
    std::string condition = FirstDocument(number, count);
    TInspectionModule& first = Connected("QC01");
    TInspectionModule& second = Connected("QC02");
    first.OpenHeader(condition);
    second.OpenHeader(condition);
    int flag = first.cdsMain->FieldByName("FLAG")->AsInteger();

    first.cdsMain->Edit();
    first.StampAuditFields(first.cdsMain);
    first.cdsMain->FieldByName("TA014")->SetAsString("第一人的说明");
    ASSERT_TRUE(first.ApplyDataSet(first.cdsMain)); // posts the pending edit itself

    second.cdsMain->Edit();
    second.StampAuditFields(second.cdsMain);
    second.cdsMain->FieldByName("TA014")->SetAsString("第二人的说明");
    // The refused save keeps the second module's pending change and its text, so the user loses
    // nothing, while its FLAG still shows the flag + 1 it stamped.
    EXPECT_FALSE(second.ApplyDataSet(second.cdsMain));
    EXPECT_GT(second.cdsMain->ChangeCount(), 0);
    EXPECT_EQ(second.cdsMain->FieldByName("TA014")->AsString(), "第二人的说明");
    EXPECT_EQ(second.cdsMain->FieldByName("FLAG")->AsInteger(), flag + 1);

    std::string key =
        " FROM GMPTA WHERE TA001 = 'QC11' AND TA002 = '" + number + "' AND TA027 = '" + count + "'";
    // The database keeps the first user's text, modifier and counter.
    EXPECT_EQ(Text("SELECT TA014" + key), "第一人的说明");
    EXPECT_EQ(Text("SELECT MODIFIER" + key), "QC01");
    EXPECT_EQ(Text("SELECT FLAG" + key), std::to_string(flag + 1));
}

TEST_P(DataModuleSession, ADocumentIsDeletedWithItsLinesAndALineAlone) {
    StartOnFreshSite();
    std::string number, count;
    std::string condition = FirstDocument(number, count);
    std::string lines = "SELECT COUNT(*) FROM GMPTZ WHERE TZ001 = 'QC11' AND TZ002 = '" + number +
                        "' AND TZ003 = '" + count + "'";
    int lineCount = StrToInt(Text(lines));
    // The document needs at least two lines so that deleting one line still leaves some to count.
    ASSERT_GT(lineCount, 1);
    TInspectionModule& module = Connected("QC01");
    module.OpenHeader(condition);
    TClientDataSet& main = *module.cdsMain;
    TClientDataSet& body = *module.cdsBody1;

    int bodyDeletes = 0;
    body.AfterDelete = [&](TDataSet*) { ++bodyDeletes; };
    body.First();
    // With both suppression flags false, the lines' AfterDelete handler still runs, once for the
    // one deleted line.
    ASSERT_TRUE(DeleteRecordCascade(&body, false, false));
    EXPECT_EQ(bodyDeletes, 1) << "events run unless suppressed";
    EXPECT_EQ(body.RecordCount(), lineCount - 1);
    ASSERT_TRUE(module.ApplyDataSet(&main));
    EXPECT_EQ(Text(lines), std::to_string(lineCount - 1));

    int mainEvents = 0;
    // The two header handlers count events. With both flags true, DeleteRecordCascade runs neither
    // of them and puts the handlers back afterwards.
    main.BeforeDelete = [&](TDataSet*) { ++mainEvents; };
    main.AfterScroll = [&](TDataSet*) { ++mainEvents; };
    ASSERT_TRUE(DeleteRecordCascade(&main, true, true));
    EXPECT_EQ(mainEvents, 0);
    EXPECT_TRUE(main.IsEmpty());
    EXPECT_TRUE(main.BeforeDelete) << "the events come back";
    ASSERT_TRUE(module.ApplyDataSet(&main));
    // Deleting the header and saving removes its lines from the database together with the header.
    EXPECT_EQ(Text(lines), "0");
    EXPECT_EQ(Text("SELECT COUNT(*) FROM GMPTA WHERE TA001 = 'QC11' AND TA002 = '" + number +
                   "' AND TA027 = '" + count + "'"),
              "0");
}

TEST_P(DataModuleSession, PacketsAreFetchedAtTheEndOnly) {
    int all = StrToInt(Text("SELECT COUNT(*) FROM GMPTA WHERE TA001 = 'QC11'"));
    ASSERT_GT(all, 10);
    TInspectionModule& module = Connected("QC01");
    TClientDataSet& main = *module.cdsMain;
    // With five records per packet and fetch on demand off, only the explicit fetch calls below
    // add records: 5, then 10, then 15.
    main.SetPacketRecords(5);
    main.SetFetchOnDemand(false);
    module.OpenHeader("GMPTA.TA001 = 'QC11'", "GMPTA.TA002");
    ASSERT_EQ(main.RecordCount(), 5);
    TDataSource source(nullptr);
    source.SetDataSet(&main);
    // A handler is set only so that the test can check it is put back after FetchMoreAtEnd.
    source.OnDataChange = [](TObject*, TField*) {};

    main.First();
    // At the first record FetchMoreAtEnd fetches nothing, because the cursor is not at the end.
    FetchMoreAtEnd(&main, &source);
    EXPECT_EQ(main.RecordCount(), 5) << "not at the end";
    // When the cursor is not at the end, FetchRestOrLast only moves to the last record loaded,
    // which is record 5, and fetches nothing.
    FetchRestOrLast(&main);
    EXPECT_EQ(main.RecNo(), 5) << "moves to the last record loaded";
    EXPECT_EQ(main.RecordCount(), 5);

    main.Next(); // past the last record loaded
    ASSERT_TRUE(main.Eof());
    // At Eof one more packet arrives, taking the count from 5 to 10. Controls are enabled again
    // and the data source keeps its handler.
    FetchMoreAtEnd(&main, &source);
    EXPECT_EQ(main.RecordCount(), 10);
    EXPECT_TRUE(source.OnDataChange) << "the data source's handlers come back";
    EXPECT_FALSE(main.ControlsDisabled());

    // Last followed by Next puts the cursor at Eof again. There FetchRestOrLast loads one more
    // packet of five, from 10 to 15.
    main.Last();
    main.Next();
    FetchRestOrLast(&main);
    EXPECT_EQ(main.RecordCount(), 15);
}

// Runs every test once for each engine in HostEngines and names each run with HostEngineName.
INSTANTIATE_TEST_SUITE_P(Engines, DataModuleSession, testing::ValuesIn(HostEngines),
                         HostEngineName);

} // namespace
