#pragma once
// A broker in a real session on the demo site: owned by a plain component (no screen), it
// holds the host manager "CorvaneWorkCenter.Manager" logged into the site's database, with
// the identity of user QC01 of company DEMO running program CLNI07. Every test runs on each
// database engine; whatever waits for a person is answered by a scripted driver, whose script
// must be used up by the end of the test.
#include "outside/host/HostSite.h"

#include "broker/Brokers.h"
#include "outside/host/HostManager.h"
#include "platform/components/Classes.h"
#include "platform/rtl/Dispatch.h"
#include "platform/testing/ScriptedDriver.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using TTexts = std::vector<std::vector<std::string>>;

/// Rows of a call's answer (an array of row arrays) as texts.
inline TTexts RowTexts(const Variant& rows) {
    TTexts texts;
    if (!VarIsArray(rows))
        return texts;
    for (const Variant& row : rows.Array().Items()) {
        std::vector<std::string> line;
        for (const Variant& value : row.Array().Items())
            line.push_back(VarToStr(value));
        texts.push_back(line);
    }
    return texts;
}

/// One row of a call's answer as texts.
inline std::vector<std::string> RowText(const Variant& row) {
    return RowTexts(VarArrayOf({row})).front();
}

class BrokerSiteTest : public HostSiteTest {
protected:
    void SetUp() override {
        HostSiteTest::SetUp();
        if (IsSkipped())
            return;
        StartSession();
    }

    void TearDown() override {
        EndSession();
        UnregisterOleClass(HostManagerClassName);
        EXPECT_EQ(driver.Problems(), "");
        HostSiteTest::TearDown();
    }

    /// Starts the session anew on a site of its own, for a test that changes the database.
    void StartOnFreshSite() {
        EndSession();
        FreshSite();
        StartSession();
    }

    /// What the screen's start does with the broker: the host objects and the program
    /// definition, then the company's system parameters.
    bool Connect() { return broker->ConnectComponents() && broker->LoadSysParams(); }

    /// Rows of the test's own query of the site's database, as texts.
    TTexts Query(const std::string& sql, const TSqlParams& params = {}) {
        TTexts texts;
        for (const TSqlRow& row : Site().Connection().Query(sql, params).Rows) {
            std::vector<std::string> line;
            for (const Variant& value : row)
                line.push_back(VarToStr(value));
            texts.push_back(line);
        }
        return texts;
    }
    /// The first value of the test's own query; fails the test when there is no row.
    std::string QueryText(const std::string& sql, const TSqlParams& params = {}) {
        TTexts rows = Query(sql, params);
        if (rows.empty()) {
            ADD_FAILURE() << "no row for " << sql;
            return "";
        }
        return rows[0][0];
    }
    /// The message table's text of a message, as the host shows it under code page 936.
    std::string MessageText(const std::string& kind, const std::string& code) {
        return QueryText("SELECT MS003 FROM SYSMSG WHERE MS001 = ? AND MS002 = ?", {kind, code});
    }

    ScopedEnv systemCodePage{"CLN_SYSTEM_CODEPAGE", "936"};
    TScriptedDriver driver;
    TBrokers* broker = nullptr; ///< owned by owner_

private:
    std::unique_ptr<TComponent, TFreeObject> owner_;

    void StartSession() {
        THostServices services;
        services.DBName = Site().DBName();
        RegisterHostManagerClass(services);
        owner_.reset(new TComponent(nullptr));
        broker = new TBrokers(owner_.get());
        broker->UserID = "QC01";
        broker->CompanyID = "DEMO";
        broker->DBName = Site().DBName();
        broker->ProgramID = "CLNI07";
        broker->Manager = CreateOleObject(HostManagerClassName);
    }

    /// Frees the broker with the host objects, which close their connections to the site.
    void EndSession() {
        owner_.reset();
        broker = nullptr;
    }
};
