// Query conditions and saved plans in a real session: the in-process application server on the
// demo site of each database engine.
#include "data/ModuleSession.h"

#include "broker/Brokers.h"
#include "data/KnlBase.h"
#include "data/RadicalCD.h"
#include "data/SocketConnection.h"
#include "outside/appserver/AppServer.h"
#include "platform/datasets/DBClient.h"
#include "query/KtQBE.h"
#include "query/QBEPlan.h"
#include "query/QBEPlanStore.h"

#include <algorithm>

namespace {

// A data module whose cdsMain reads the provider pvdMain through MIDAS from the in-process
// application server named by AppServerClassName.
class TQueryModule : public TdmRadical {
public:
    explicit TQueryModule(TComponent* owner) : TdmRadical(owner) {
        MIDAS->SetServerName(AppServerClassName);
        cdsMain = new TClientDataSet(this);
        cdsMain->SetName("cdsMain");
        cdsMain->SetRemoteServer(MIDAS);
        cdsMain->SetProviderName("pvdMain");
    }
    bool OpenDataSets() override {
        // The condition 1=2 opens the dataset with its fields but no rows; each test reopens it
        // with the condition it builds.
        OpenWithCondition(cdsMain, "1=2", "");
        return cdsMain->Active();
    }
    TClientDataSet* cdsMain;
};

class QBESession : public TModuleSessionTest<TQueryModule> {
protected:
    // Maps the grid labels used in the rows to GMPTA columns, both string fields.
    static TRecordInfoList Fields() {
        TRecordInfoList fields;
        fields.Add("TA001", {"单别", "GMPTA.TA001", ftString, "", {}, false});
        fields.Add("TA002", {"单号", "GMPTA.TA002", ftString, "", {}, false});
        return fields;
    }
    // Builds the WHERE text for the given rows with GMPTA as head table and the default operator
    // list.
    static std::string Grid(const std::vector<TQBERow>& rows) {
        TQueryContext context;
        context.HeadTable = "GMPTA";
        return BuildGridCondition(rows, Fields(), context, DefaultQBEOperators());
    }
    // Counts straight through the site's connection, bypassing the module and the application
    // server, so the module's result is checked against an independent count.
    std::int64_t DirectCount(const std::string& where) {
        return Site()
            .Connection()
            .Query("SELECT COUNT(*) FROM GMPTA WHERE " + where)
            .Rows.at(0)
            .at(0)
            .AsInt64();
    }
    static std::vector<std::string> Names(const std::vector<TQBEStoredPlan>& plans) {
        std::vector<std::string> names;
        for (const TQBEStoredPlan& plan : plans)
            names.push_back(plan.Name);
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_P(QBESession, AGridConditionOpensExactlyTheMatchingInspections) {
    TQueryModule& module = Connected("QC01");
    const std::int64_t expected = DirectCount("TA001 = 'QC11' AND TA002 LIKE '2%'");
    // The count must be above zero, or a condition that matched nothing would also pass.
    ASSERT_GT(expected, 0);
    // The second row's operator is expected to select the same rows as LIKE '2%', a match on the
    // start of the number.
    OpenWithCondition(module.cdsMain, Grid({{"单别", "等于", "QC11"}, {"单号", "起始于", "2"}}),
                      "");
    ASSERT_TRUE(module.cdsMain->Active());
    EXPECT_EQ(module.cdsMain->RecordCount(), expected);
}

TEST_P(QBESession, HostileValuesFindNothingAndChangeNothing) {
    TQueryModule& module = Connected("QC01");
    const std::int64_t before = DirectCount("1=1");
    // Each value carries quotes, comment marks or a second statement; used as an equality value it
    // must match no row, and the table's total count must be unchanged afterwards.
    for (const char* value : {"x'; DELETE FROM GMPTA; --", "1') or ('1'='1", "' OR 1=1 --",
                              "QC11' /* comment */ OR '1'='1"}) {
        SCOPED_TRACE(value);
        OpenWithCondition(module.cdsMain, Grid({{"单别", "等于", value}}), "");
        ASSERT_TRUE(module.cdsMain->Active());
        EXPECT_EQ(module.cdsMain->RecordCount(), 0);
    }
    EXPECT_EQ(DirectCount("1=1"), before);
}

TEST_P(QBESession, PlansAreSavedRenamedAndDeleted) {
    TQueryModule& module = Connected("QC01");
    TQBEPlanStore store(module);
    TQBEPlan plan;
    plan.Rows = {{"单别", "等于", "QC11", "AND"}};
    const std::string text = QBEPlanText(plan);
    // Save returns an empty text on success and an error text otherwise; the plan is saved for
    // page 0.
    ASSERT_EQ(store.Save("每日巡检", text, 0, false), "");
    std::vector<TQBEStoredPlan> plans = store.Load();
    ASSERT_EQ(plans.size(), 1u);
    EXPECT_EQ(plans[0].Name, "每日巡检");
    EXPECT_EQ(plans[0].Text, text);
    EXPECT_EQ(plans[0].Page, 0);
    // CreateDate is stored as eight characters.
    EXPECT_EQ(plans[0].CreateDate.size(), 8u);
    TQBEPlan restored;
    ASSERT_TRUE(ParseQBEPlanText(plans[0].Page, plans[0].Text, restored));
    EXPECT_EQ(restored.Rows.at(0).Value, "QC11");

    // A name in use is refused without the replace flag and the stored text stays the old one;
    // with the flag the text is overwritten.
    EXPECT_NE(store.Save("每日巡检", "500\x07", 0, false), "") << "a used name needs replace";
    EXPECT_EQ(store.Load().at(0).Text, text);
    EXPECT_EQ(store.Save("每日巡检", "500\x07", 0, true), "");
    EXPECT_EQ(store.Load().at(0).Text, "500\x07");

    // The new name is twenty characters; a name one character longer is refused, so the list still
    // holds only the renamed plan.
    const std::string twenty = "洁净室一二三四五六七八九十甲乙丙丁戊己庚";
    EXPECT_EQ(store.Rename("每日巡检", twenty), "");
    EXPECT_NE(store.Save(twenty + "辛", text, 0, false), "");
    EXPECT_EQ(Names(store.Load()), std::vector<std::string>{twenty});
    EXPECT_EQ(store.Delete(twenty), "");
    EXPECT_TRUE(store.Load().empty());
}

TEST_P(QBESession, AnotherUsersPlansCanBeNeitherReadNorOverwrittenNorDeleted) {
    TQueryModule& first = Connected("QC01");
    TQueryModule& second = Connected("QC02");
    TQBEPlanStore mine(first);
    TQBEPlanStore theirs(second);
    // The first user QC01 saves a plan; the second user QC02 then works on the same name through
    // their own store.
    ASSERT_EQ(mine.Save("周报",
                        "500\x07"
                        "A",
                        0, false),
              "");

    EXPECT_TRUE(theirs.Load().empty()) << "not listed to another user";
    // Saving with replace under the same name creates QC02's own plan rather than overwriting
    // QC01's; deleting it and renaming then touch only QC02's plans.
    EXPECT_EQ(theirs.Save("周报",
                          "500\x07"
                          "B",
                          0, true),
              "")
        << "their own plan of that name";
    EXPECT_EQ(theirs.Delete("周报"), "");
    // The rename's result is not checked: QC02's plan of that name was just deleted.
    theirs.Rename("周报", "改名");

    // Requests that name the other user are refused by the server.
    const Variant forged = VarArrayOf({"周报", "QC01", second.Broker->ProgramID});
    EXPECT_NE(VarToStr(second.AppServer.Call("DeleteConTable", forged)), "");
    EXPECT_NE(VarToStr(second.AppServer.Call("InsertConTable",
                                             VarArrayOf({"周报", "QC01", "20240101",
                                                         second.Broker->ProgramID, "x", 0, true}))),
              "");
    EXPECT_NE(VarToStr(second.AppServer.Call(
                  "ChangeConName", forged, VarArrayOf({"偷改", "QC01", second.Broker->ProgramID}))),
              "");
    EXPECT_NE(VarToStr(second.AppServer.Call("LoadTable",
                                             VarArrayOf({"QC01", second.Broker->ProgramID}))),
              "");

    // QC01's plan survives with its original text "A".
    const std::vector<TQBEStoredPlan> kept = mine.Load();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].Name, "周报");
    EXPECT_EQ(kept[0].Text, "500\x07"
                            "A");
}

// Every test runs once for each engine in HostEngines, named by HostEngineName.
INSTANTIATE_TEST_SUITE_P(Engines, QBESession, testing::ValuesIn(HostEngines), HostEngineName);

} // namespace
