#pragma once
// The application server's tests: the demo site in a database of each engine, application
// server objects logged into it, client datasets on its providers and deltas built by hand
// (for sessions that save from threads of their own).
#include "../TestDatabase.h"

#include "outside/appserver/AppServer.h"
#include "outside/server/DemoDatabase.h"
#include "outside/server/SiteDatabase.h"
#include "platform/data/DataPacket.h"
#include "platform/datasets/DBClient.h"
#include "platform/rtl/SysUtils.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

inline constexpr const char* DemoProgram = "CLNI07";

/// The demo site (documents of 2024) on the test's engine.
class AppServerSite : public testing::TestWithParam<TSqlEngine> {
protected:
    void SetUp() override {
        CLN_REQUIRE_ENGINE(GetParam());
        database_ = std::make_unique<TTestDatabase>(GetParam());
        TDemoOptions options;
        options.LastDay = "20241231";
        WriteDemoSite(database_->Connection(), options, false);
        if (GetParam() == TSqlEngine::sePostgreSql)
            GrantApplicationRole(database_->Connection(), TestApplicationRole);
    }

    /// Opens the test's database for the name "DEMO"; any other name does not exist.
    TDatabaseOpener Opener() {
        return [this](const std::string& name) -> TSiteConnection {
            if (name != "DEMO")
                throw ESiteDatabase("No database " + name);
            return {database_->ConnectAsApplication(), GetParam()};
        };
    }

    /// Connect's answer for a login of the program into company DEMO.
    int Login(Variant& server, const std::string& user, const std::string& company = "DEMO",
              const std::string& database = "DEMO") {
        Variant request = VarArrayOf({DemoProgram, user, company, database, true, 0});
        return server.Call("Connect", ByRef{request}).AsInteger();
    }

    /// A new application server object, logged in as `user`.
    Variant Server(const std::string& user = "DEMO") {
        Variant server(CreateAppServer(Opener()));
        EXPECT_EQ(Login(server, user), crAccepted) << user;
        return server;
    }

    /// A query on the test's own connection.
    std::vector<TSqlRow> Rows(const std::string& sql, const TSqlParams& params = {}) {
        return database_->Connection().Query(sql, params).Rows;
    }
    int Count(const std::string& sql, const TSqlParams& params = {}) {
        return Rows(sql, params).at(0).at(0).AsInteger();
    }
    std::string Text(const std::string& sql, const TSqlParams& params = {}) {
        std::vector<TSqlRow> rows = Rows(sql, params);
        return rows.empty() ? "<none>" : VarToStr(rows[0][0]);
    }

    std::unique_ptr<TTestDatabase> database_;
};

/// A client's view of pvdMain: the header dataset and its nested lines.
class TInspectionClient {
public:
    explicit TInspectionClient(const Variant& server) {
        main_.SetAppServer(server);
        main_.SetProviderName("pvdMain");
    }

    TClientDataSet& Main() { return main_; }
    TClientDataSet& Body() { return *body_; }

    /// Opens the headers a condition and order select.
    void Open(const std::string& condition, const std::string& order = "") {
        body_.reset();
        main_.Close();
        main_.DataRequest(VarArrayOf({condition, order}));
        main_.Open();
        body_ = std::make_unique<TClientDataSet>(nullptr);
        body_->SetDataSetField(static_cast<TDataSetField*>(main_.FieldByName("qryBody")));
        body_->Open();
    }

    /// Appends a new document with values by field name and its lines (posted, not applied).
    void AppendDocument(const std::map<std::string, Variant>& header,
                        const std::vector<std::map<std::string, Variant>>& lines) {
        main_.Append();
        for (const auto& [name, value] : header)
            main_.FieldByName(name)->SetValue(value);
        for (const auto& line : lines) {
            body_->Append();
            for (const auto& [name, value] : line)
                body_->FieldByName(name)->SetValue(value);
            body_->Post();
        }
        main_.Post();
    }

    /// Changes a header field of the current document and counts the save, as the data
    /// modules do.
    void Edit(const std::string& field, const Variant& value) {
        main_.Edit();
        main_.FieldByName(field)->SetValue(value);
        main_.FieldByName("FLAG")->SetAsInteger(main_.FieldByName("FLAG")->AsInteger() + 1);
        main_.Post();
    }

private:
    TClientDataSet main_{nullptr};
    std::unique_ptr<TClientDataSet> body_;
};

/// The texts of one field over all records of a dataset.
inline std::vector<std::string> ColumnTexts(TDataSet& dataSet, const std::string& field) {
    std::vector<std::string> texts;
    for (dataSet.First(); !dataSet.Eof(); dataSet.Next())
        texts.push_back(dataSet.FieldByName(field)->AsString());
    return texts;
}

/// A header of the demo's filling room S101 (values by field), numbered `number`.
inline std::map<std::string, Variant> NewHeader(const std::string& type, const std::string& number,
                                                const std::string& date) {
    return {{"TA001", type},   {"TA002", number}, {"TA027", "0001"}, {"TA003", date},
            {"TA004", "S101"}, {"TA005", "C07"},  {"TA023", "A-D"},  {"TA011", date},
            {"TA007", "1"},    {"TA012", "N"},    {"TA022", "1"},    {"FLAG", 1}};
}

/// A line of the header `number` of `type`.
inline std::map<std::string, Variant> NewLine(const std::string& type, const std::string& number,
                                              const std::string& line, const std::string& place) {
    return {{"TZ001", type}, {"TZ002", number}, {"TZ003", "0001"}, {"TZ004", line},
            {"TZ005", "Y"},  {"UDF01", place},  {"FLAG", 1}};
}

/// A delta of pvdMain inserting one document, built as a client would send it.
inline Variant NewDocumentDelta(const Variant& metadata,
                                const std::map<std::string, Variant>& header,
                                const std::vector<std::map<std::string, Variant>>& lines) {
    TPacketLayout layout = LayoutFromVariant(metadata);
    auto valuesOf = [](const TPacketLayout& fields, const std::map<std::string, Variant>& given) {
        std::vector<Variant> values(fields.size());
        for (const auto& [name, value] : given)
            values.at(static_cast<std::size_t>(FindPacketField(fields, name))) = value;
        return values;
    };
    std::vector<Variant> headerValues = valuesOf(layout, header);
    int body = FindPacketField(layout, "qryBody");
    std::vector<Variant> lineRows;
    for (std::size_t i = 0; i < lines.size(); ++i)
        lineRows.push_back(DeltaRowToVariant(
            {static_cast<std::int64_t>(i + 2), dlInserted, Variant(),
             VarArrayOf(valuesOf(layout[static_cast<std::size_t>(body)].Children, lines[i]))}));
    headerValues[static_cast<std::size_t>(body)] = VarArrayOf(std::move(lineRows));
    TDeltaRow row{1, dlInserted, Variant(), VarArrayOf(std::move(headerValues))};
    return MakeDataPacket(metadata, VarArrayOf({DeltaRowToVariant(row)}));
}

/// pvdMain's metadata, as the server describes it.
inline Variant MainMetadata(const Variant& server) {
    Variant recsOut;
    Variant packet = server.Call("AS_GetRecords", "pvdMain", 0, ByRef{recsOut}, grMetaData);
    return PacketMetadata(packet);
}

/// Applies a delta of pvdMain; answers the number of failed rows.
inline int ApplyDelta(const Variant& server, const Variant& delta) {
    Variant errorCount = 0;
    Variant ownerData;
    server.Call("AS_ApplyUpdates", "pvdMain", delta, 0, ByRef{errorCount}, ByRef{ownerData});
    return errorCount.AsInteger();
}
