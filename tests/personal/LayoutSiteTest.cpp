// The layout document as the application server keeps it, per company and program, on the
// demo site of each engine.
#include "outside/host/HostSite.h"

#include "outside/appserver/AppServer.h"
#include "personal/MT_Doc.h"
#include "platform/rtl/Exceptions.h"

#include <gtest/gtest.h>

namespace {

class LayoutSite : public HostSiteTest {
protected:
    // Connects a fresh application server as the given user of company DEMO on the site's
    // database. The test fails without aborting if Connect answers non-zero.
    Variant LoggedIn(const std::string& user) {
        Variant server{CreateAppServer()};
        Variant login = VarArrayOf({"CLNI07", user, "DEMO", Site().DBName(), true, 0});
        EXPECT_EQ(server.Call("Connect", ByRef{login}).AsInteger(), 0);
        return server;
    }
};

TEST_P(LayoutSite, TheCompanysLayoutOfTheProgramIsLoadedOnce) {
    THostSite& site = FreshSite();
    // The bound value is stored as the layout of DEMO's program CLNI07; its Required value of -1
    // is what ListRequiredIDs selects below.
    site.Connection().Execute(
        "INSERT INTO USRFMT (UF001, UF002, UF003) VALUES ('DEMO', 'CLNI07', ?)",
        {"<?xml version=\"1.0\" encoding=\"GB2312\"?><MT_User CompanyID=\"DEMO\" "
         "ProgID=\"CLNI07\"><Components><Component ID=\"edTA014\"><Parent>单尾</Parent>"
         "<Required>-1</Required></Component></Components></MT_User>"});
    // This stored layout is not well-formed XML, for the broken-layout case below.
    site.Connection().Execute(
        "INSERT INTO USRFMT (UF001, UF002, UF003) VALUES ('DEMO', 'CLNI01', '<broken')");

    Variant server = LoggedIn("QC01");
    auto layout = LoadLayoutDocument(server, "DEMO", "CLNI07", nullptr, "CLNI07");
    EXPECT_EQ(layout->GetComponentValue("edTA014", "Parent"), "单尾");
    EXPECT_EQ(layout->ListRequiredIDs("Components/*[Required='-1']"), "TA014");

    // A broken layout, a program without one and another company's give the empty document.
    for (auto [company, program] :
         {std::pair{"DEMO", "CLNI01"}, std::pair{"DEMO", "CLNI02"}, std::pair{"ACME", "CLNI07"}}) {
        // CLNI01 holds the broken text, CLNI02 has no row, and ACME has no row for CLNI07. Each
        // still gives a document with a Components element.
        auto empty = LoadLayoutDocument(server, company, program, nullptr, "CLNI07");
        EXPECT_EQ(empty->GetComponentValue("edTA014", "Parent"), NotSetValue) << program;
        EXPECT_NE(empty->Components(), nullptr);
    }
}

// Runs the whole suite once per host engine, with each run named by HostEngineName.
INSTANTIATE_TEST_SUITE_P(Engines, LayoutSite, testing::ValuesIn(HostEngines), HostEngineName);

} // namespace
