// Saved query plans: each user keeps their own per program, through the application server's
// plan calls and the provider pvdConSave.
#include "AppServerTestSupport.h"

#include "outside/appserver/SavedPlans.h"

namespace {

using SavedPlans = AppServerSite;

Variant PlanRequest(const std::string& name, const std::string& user,
                    const std::string& program = DemoProgram) {
    return VarArrayOf({name, user, program});
}

std::string Insert(const Variant& server, const std::string& name, const std::string& user,
                   const std::string& text, bool replace = false) {
    return server
        .Call("InsertConTable", VarArrayOf({name, user, "20241201", DemoProgram, text, 1, replace}))
        .AsString();
}

/// The plans pvdConSave serves the session: name -> text.
std::map<std::string, std::string> Plans(const Variant& server, const std::string& user) {
    EXPECT_EQ(server.Call("LoadTable", VarArrayOf({user, DemoProgram})).AsString(), "");
    TClientDataSet plans(nullptr);
    plans.SetAppServer(server);
    plans.SetProviderName(SavedPlanProviderName);
    plans.Open();
    std::map<std::string, std::string> found;
    for (plans.First(); !plans.Eof(); plans.Next()) {
        EXPECT_EQ(plans.FieldByName("CREATOR")->AsString(), user);
        EXPECT_EQ(plans.FieldByName("PROGRAMME")->AsString(), DemoProgram);
        found[plans.FieldByName("NCONDITION")->AsString()] =
            plans.FieldByName("VCONDITION")->AsString() + " p" +
            plans.FieldByName("ActivePage")->AsString() + " " +
            plans.FieldByName("CREATE_DATE")->AsString();
    }
    return found;
}

TEST_P(SavedPlans, EachUserSavesReplacesRenamesAndDeletesTheirOwnPlans) {
    Variant demo = Server("DEMO");
    Variant qa = Server("QA01");
    const std::string text = "500\x07GMPTA.TA001\r\n=\r\nQC11\r\nAND\x08";
    EXPECT_EQ(Insert(demo, "本月不合格", "DEMO", text), "");
    EXPECT_EQ(Insert(qa, "本月不合格", "QA01", "100\x07"), ""); // the same name, another user
    EXPECT_EQ(Plans(demo, "DEMO"),
              (std::map<std::string, std::string>{{"本月不合格", text + " p1 20241201"}}));

    EXPECT_NE(Insert(demo, "本月不合格", "DEMO", "other"), ""); // exists: only when replacing
    EXPECT_EQ(Insert(demo, "本月不合格", "DEMO", "replaced", true), "");
    EXPECT_EQ(Insert(demo, "全部", "DEMO", "all"), "");
    EXPECT_EQ(Plans(demo, "DEMO"),
              (std::map<std::string, std::string>{{"本月不合格", "replaced p1 20241201"},
                                                  {"全部", "all p1 20241201"}}));

    EXPECT_EQ(
        demo.Call("ChangeConName", PlanRequest("全部", "DEMO"), PlanRequest("全部检验单", "DEMO"))
            .AsString(),
        "");
    EXPECT_NE(demo.Call("ChangeConName", PlanRequest("全部检验单", "DEMO"),
                        PlanRequest("本月不合格", "DEMO"))
                  .AsString(),
              ""); // the new name is taken
    EXPECT_NE(demo.Call("ChangeConName", PlanRequest("全部", "DEMO"), PlanRequest("x", "DEMO"))
                  .AsString(),
              ""); // no such plan any more
    EXPECT_EQ(demo.Call("DeleteConTable", PlanRequest("本月不合格", "DEMO")).AsString(), "");
    EXPECT_NE(demo.Call("DeleteConTable", PlanRequest("本月不合格", "DEMO")).AsString(), "");

    EXPECT_EQ(Plans(demo, "DEMO"),
              (std::map<std::string, std::string>{{"全部检验单", "all p1 20241201"}}));
    EXPECT_EQ(Plans(qa, "QA01"),
              (std::map<std::string, std::string>{{"本月不合格", "100\x07 p1 20241201"}}));
}

TEST_P(SavedPlans, ASessionServesTheLoggedInUsersPlansOfItsProgramOnly) {
    Variant demo = Server("DEMO");
    ASSERT_EQ(Insert(Server("QA01"), "QA的方案", "QA01", "x"), "");
    EXPECT_NE(demo.Call("LoadTable", VarArrayOf({"QA01", DemoProgram})).AsString(), "");
    EXPECT_NE(demo.Call("LoadTable", VarArrayOf({"DEMO", "CLNI01"})).AsString(), "");
    EXPECT_NE(Insert(demo, "冒名", "QA01", "x"), "");
    EXPECT_NE(demo.Call("DeleteConTable", PlanRequest("QA的方案", "QA01")).AsString(), "");
    EXPECT_NE(
        demo.Call("ChangeConName", PlanRequest("QA的方案", "QA01"), PlanRequest("改名", "QA01"))
            .AsString(),
        "");
    EXPECT_EQ(
        Count("SELECT COUNT(*) FROM DOCUS WHERE CREATOR = 'QA01' AND NCONDITION = ?", {"QA的方案"}),
        1);
    EXPECT_TRUE(Plans(demo, "DEMO").empty());
}

TEST_P(SavedPlans, APlanNameHasOneToTwentyCharacters) {
    Variant demo = Server("DEMO");
    const std::string twenty = "洁净室检验单洁净室检验单洁净室检验单检验"; // 20 characters
    EXPECT_EQ(Insert(demo, twenty, "DEMO", "x"), "");
    EXPECT_NE(Insert(demo, twenty + "单", "DEMO", "x"), "");
    EXPECT_NE(Insert(demo, "  ", "DEMO", "x"), "");
    ASSERT_EQ(Insert(demo, "短", "DEMO", "x"), "");
    EXPECT_NE(
        demo.Call("ChangeConName", PlanRequest("短", "DEMO"), PlanRequest(twenty + "单", "DEMO"))
            .AsString(),
        "");
    EXPECT_NE(
        demo.Call("ChangeConName", PlanRequest("短", "DEMO"), PlanRequest("", "DEMO")).AsString(),
        "");
    EXPECT_EQ(demo.Call("ChangeConName", PlanRequest(twenty, "DEMO"), PlanRequest("长", "DEMO"))
                  .AsString(),
              "");
    EXPECT_EQ(demo.Call("ChangeConName", PlanRequest("短", "DEMO"), PlanRequest(twenty, "DEMO"))
                  .AsString(),
              "");
    EXPECT_EQ(Plans(demo, "DEMO").size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Engines, SavedPlans, testing::ValuesIn(TestEngines), EngineName);

} // namespace
