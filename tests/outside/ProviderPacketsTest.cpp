// Fetching headers packet by packet across saves, on each engine: whatever a save removes,
// adds or moves, the packets after it deliver each remaining document exactly once.
#include "TestDatabase.h"

#include "platform/datasets/DBClient.h"
#include "platform/sql/Provider.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

class ProviderPackets : public testing::TestWithParam<TSqlEngine> {
protected:
    void SetUp() override {
        CLN_REQUIRE_ENGINE(GetParam());
        database_ = std::make_unique<TTestDatabase>(GetParam());
        TSqlConnection& connection = database_->Connection();
        // Quoted, the column names keep their case on PostgreSQL too, as the provider writes them.
        connection.Execute(
            R"(CREATE TABLE DOCS ("TA001" VARCHAR(4) NOT NULL, "TA002" VARCHAR(11) )"
            R"(NOT NULL, "TA003" VARCHAR(8), "FLAG" INT, PRIMARY KEY ("TA001", "TA002")))");
        for (int i = 1; i <= 6; ++i)
            connection.Execute("INSERT INTO DOCS VALUES ('QC11', ?, '20240105', 1)",
                               {"D" + std::to_string(i)});
        server_ = std::make_shared<TProviderServer>(connection);
        TProviderDef docs;
        docs.Name = "pvdMain";
        docs.TableName = "DOCS";
        server_->AddProvider(docs);
        client_.SetAppServer(Variant(TProviderServer::CreateDispatch(server_)));
        client_.SetProviderName("pvdMain");
        client_.SetPacketRecords(2);
        client_.SetFetchOnDemand(false); // packets come when the test asks
        client_.Open();                  // D1, D2
    }

    /// Fetches every packet left; answers the numbers each packet brought.
    std::vector<int> FetchRest() {
        std::vector<int> packets;
        for (int got = client_.GetNextPacket(); got > 0; got = client_.GetNextPacket())
            packets.push_back(got);
        return packets;
    }

    /// The document numbers the client holds, sorted.
    Strings Held() {
        Strings numbers;
        for (client_.First(); !client_.Eof(); client_.Next())
            numbers.push_back(client_.FieldByName("TA002")->AsString());
        std::sort(numbers.begin(), numbers.end());
        return numbers;
    }

    bool Locate(const std::string& number) {
        for (client_.First(); !client_.Eof(); client_.Next())
            if (client_.FieldByName("TA002")->AsString() == number)
                return true;
        return false;
    }

    void Save() { ASSERT_EQ(client_.ApplyUpdates(0), 0); }

    std::unique_ptr<TTestDatabase> database_;
    std::shared_ptr<TProviderServer> server_;
    TClientDataSet client_{nullptr};
};

TEST_P(ProviderPackets, ADeleteBeforeTheNextPacketSkipsNothing) {
    ASSERT_TRUE(Locate("D1"));
    client_.Delete();
    Save();
    EXPECT_EQ(FetchRest(), (std::vector<int>{2, 2}));
    EXPECT_EQ(Held(), (Strings{"D2", "D3", "D4", "D5", "D6"}));
}

TEST_P(ProviderPackets, AnInsertBeforeTheNextPacketRepeatsNothing) {
    client_.Append();
    client_.FieldByName("TA001")->SetAsString("QC11");
    client_.FieldByName("TA002")->SetAsString("D0"); // sorts before every fetched row
    client_.FieldByName("FLAG")->SetAsInteger(1);
    client_.Post();
    Save();
    EXPECT_EQ(FetchRest(), (std::vector<int>{2, 2}));
    EXPECT_EQ(Held(), (Strings{"D0", "D1", "D2", "D3", "D4", "D5", "D6"}));
}

TEST_P(ProviderPackets, SavesBetweenEveryPacketKeepEachDocumentOnce) {
    // A key moved behind the rows still to come, a delete and an insert after each packet.
    ASSERT_TRUE(Locate("D2"));
    client_.Edit();
    client_.FieldByName("TA002")->SetAsString("D9");
    client_.Post();
    Save();
    EXPECT_EQ(client_.GetNextPacket(), 2); // D3, D4
    ASSERT_TRUE(Locate("D3"));
    client_.Delete();
    client_.Append();
    client_.FieldByName("TA001")->SetAsString("QC11");
    client_.FieldByName("TA002")->SetAsString("D45"); // between D4 and D5
    client_.Post();
    Save();
    EXPECT_EQ(FetchRest(), (std::vector<int>{2}));
    EXPECT_EQ(Held(), (Strings{"D1", "D4", "D45", "D5", "D6", "D9"}));
    // A new request reads the database as it is now.
    client_.Close();
    client_.SetPacketRecords(-1);
    client_.Open();
    EXPECT_EQ(Held(), (Strings{"D1", "D4", "D45", "D5", "D6", "D9"}));
}

TEST_P(ProviderPackets, ASaveOfAnotherProviderOfTheSessionKeepsTheFetchWhole) {
    TProviderDef others;
    others.Name = "pvdOthers";
    others.TableName = "DOCS";
    server_->AddProvider(others);
    TClientDataSet other(nullptr);
    other.SetAppServer(client_.AppServer());
    other.SetProviderName("pvdOthers");
    other.SetFetchOnDemand(false);
    other.SetPacketRecords(-1);
    other.Open();
    for (other.First(); !other.Eof(); other.Next())
        if (other.FieldByName("TA002")->AsString() == "D1")
            break;
    other.Delete();
    ASSERT_EQ(other.ApplyUpdates(0), 0);
    EXPECT_EQ(FetchRest(), (std::vector<int>{2, 2}));
    EXPECT_EQ(Held(), (Strings{"D1", "D2", "D3", "D4", "D5", "D6"}));
}

INSTANTIATE_TEST_SUITE_P(Engines, ProviderPackets, testing::ValuesIn(TestEngines), EngineName);

} // namespace
