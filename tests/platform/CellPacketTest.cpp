// A client dataset whose provider server runs in the same process takes its packets as cells
// read straight from the database. It must hold exactly what the variant packets of a server
// behind a plain dispatch table (as one in another process answers) give.
#include "platform/data/CellPacket.h"

#include "platform/datasets/DBClient.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Dispatch.h"
#include "platform/sql/Provider.h"
#include "platform/sql/SqliteConnection.h"

#include "DataSetTestSupport.h"

#include <gtest/gtest.h>

namespace {

/// The three calls of a provider server behind a dispatch object that offers no cells.
class TVariantOnlyDispatch : public DispatchTable {
public:
    explicit TVariantOnlyDispatch(std::shared_ptr<TProviderServer> server)
        : server_(std::move(server)) {
        server_->RegisterCalls(*this);
    }

private:
    std::shared_ptr<TProviderServer> server_;
};

/// Each row stores its values in the storage classes the comment names; the columns'
/// declarations decide what the fields are.
const char* const rows[] = {
    // nulls everywhere but the key
    "INSERT INTO KINDS (ID) VALUES (1)",
    // the largest values a user reaches, texts at and beyond the inline size of a cell
    "INSERT INTO KINDS VALUES (2, '洁净室洁净室AB', '洁净室洁净室洁净室洁净室洁净室洁净室', 32767,"
    " 2147483647, 9223372036854775807, 1e300, 999999999999.99, 1, '1753-01-01',"
    " '9999-12-31 23:59:59.999', X'0100FF')",
    // the smallest ones
    "INSERT INTO KINDS VALUES (3, '', '', -32768, -2147483648, -9223372036854775807, -0.0,"
    " -999999999999.99, 0, '9999-12-31', '1753-01-01 00:00:00', X'')",
    // values stored in another class than their column's: a float in an INT column, a blob in
    // a text column, a whole number in a DATE column, 2 as a Boolean, 5 as a decimal
    "INSERT INTO KINDS VALUES (4, X'41', CAST(7 AS BLOB), 7.6, 7.5, 3.25, 3, 5, 2, 45000,"
    " 45000.5, 'text')",
    // a text one byte over the inline size, a leap day, a whole number in a blob column
    "INSERT INTO KINDS VALUES (5, 'abcdefghijklmno', 'm', 1, 2, 3, 0.1, 0.0001, 1, '2024-02-29',"
    " '2024-02-29 12:00:00', 12)",
};

class CellPacketTest : public ::testing::Test {
protected:
    void SetUp() override {
        path = folder.File("kinds.db");
        TSqliteConnection setup(path);
        setup.Execute("CREATE TABLE KINDS (ID INT PRIMARY KEY, S VARCHAR(20), M TEXT,"
                      " SI SMALLINT, I INT, BI BIGINT, F REAL, D DECIMAL(16,2), B BOOLEAN,"
                      " DT DATE, TS DATETIME, BL BLOB)");
        for (const char* row : rows)
            setup.Execute(row);
    }

    /// A provider server over a connection of its own.
    struct TServer {
        TSqliteConnection Connection;
        std::shared_ptr<TProviderServer> Server;
        explicit TServer(const std::string& path)
            : Connection(path), Server(std::make_shared<TProviderServer>(Connection)) {
            TProviderDef kinds;
            kinds.Name = "pvdKinds";
            kinds.TableName = "KINDS";
            Server->AddProvider(kinds);
        }
    };

    /// Every value of every record as field values, record by record.
    static std::vector<std::vector<Variant>> AllValues(TClientDataSet& dataSet) {
        std::vector<std::vector<Variant>> values;
        for (dataSet.First(); !dataSet.Eof(); dataSet.Next()) {
            std::vector<Variant> row;
            for (TField* field : dataSet.Fields())
                row.push_back(field->Value());
            values.push_back(std::move(row));
        }
        return values;
    }

    TTempFolder folder;
    std::string path;
};

} // namespace

TEST_F(CellPacketTest, CellsHoldWhatTheVariantPacketsHoldForEveryTypeAndRange) {
    for (int packet : {-1, 2}) {
        SCOPED_TRACE("packets of " + std::to_string(packet));
        TServer cellServer(path);
        TServer variantServer(path);
        Variant inProcess(TProviderServer::CreateDispatch(cellServer.Server));
        ASSERT_NE(dynamic_cast<TCellPacketSource*>(inProcess.AsDispatch().get()), nullptr);
        TClientDataSet cells(nullptr);
        cells.SetAppServer(inProcess);
        cells.SetProviderName("pvdKinds");
        cells.SetPacketRecords(packet);
        TClientDataSet variants(nullptr);
        variants.SetAppServer(
            Variant(DispatchPtr(std::make_shared<TVariantOnlyDispatch>(variantServer.Server))));
        variants.SetProviderName("pvdKinds");
        variants.SetPacketRecords(packet);
        cells.Open();
        variants.Open();
        // The rest of the select is held on the server (as before a save) and goes on from there.
        cellServer.Server->ProviderByName("pvdKinds").CloseCursor();
        variantServer.Server->ProviderByName("pvdKinds").CloseCursor();
        while (cells.GetNextPacket() > 0) {
        }
        while (variants.GetNextPacket() > 0) {
        }

        std::vector<std::vector<Variant>> read = AllValues(cells);
        std::vector<std::vector<Variant>> expected = AllValues(variants);
        ASSERT_EQ(read.size(), std::size(rows));
        ASSERT_EQ(read.size(), expected.size());
        for (std::size_t r = 0; r < read.size(); ++r)
            for (std::size_t c = 0; c < read[r].size(); ++c)
                EXPECT_TRUE(read[r][c].SameAs(expected[r][c]))
                    << "row " << r + 1 << ", " << cells.Fields()[c]->FieldName() << ": "
                    << VarToStrDef(read[r][c], "Null") << " against "
                    << VarToStrDef(expected[r][c], "Null");

        // What the largest and the odd values read as, whichever side.
        cells.First();
        EXPECT_TRUE(cells.FieldByName("S")->IsNull());
        EXPECT_TRUE(cells.FieldByName("DT")->IsNull());
        cells.Next();
        EXPECT_EQ(cells.FieldByName("S")->AsString(), "洁净室洁净室AB");
        EXPECT_EQ(cells.FieldByName("M")->AsString(), "洁净室洁净室洁净室洁净室洁净室洁净室");
        EXPECT_EQ(cells.FieldByName("BI")->AsLargeInt(), 9223372036854775807LL);
        EXPECT_EQ(cells.FieldByName("D")->AsFloat(), 999999999999.99);
        EXPECT_EQ(cells.FieldByName("DT")->AsDateTime(), EncodeDate(1753, 1, 1));
        EXPECT_NEAR(cells.FieldByName("TS")->AsDateTime(),
                    EncodeDateTime(9999, 12, 31, 23, 59, 59, 999), 1e-9);
        EXPECT_EQ(cells.FieldByName("BL")->AsString(), std::string("\x01\x00\xff", 3));
        cells.Next();
        EXPECT_EQ(cells.FieldByName("SI")->AsInteger(), -32768);
        EXPECT_EQ(cells.FieldByName("D")->AsFloat(), -999999999999.99);
        cells.Next();
        EXPECT_EQ(cells.FieldByName("S")->AsString(), "A");
        EXPECT_EQ(cells.FieldByName("I")->AsInteger(), 8) << "7.5 rounds to even";
        EXPECT_TRUE(cells.FieldByName("B")->AsBoolean());
        EXPECT_EQ(cells.FieldByName("DT")->AsDateTime(), 45000);
    }
}

TEST_F(CellPacketTest, AValueThatFitsNoFieldFailsTheOpenNamingTheField) {
    {
        TSqliteConnection setup(path);
        setup.Execute("INSERT INTO KINDS (ID, I) VALUES (6, 'seven')");
    }
    TServer server(path);
    TClientDataSet cells(nullptr);
    cells.SetAppServer(Variant(TProviderServer::CreateDispatch(server.Server)));
    cells.SetProviderName("pvdKinds");
    try {
        cells.Open();
        FAIL() << "the open went through";
    } catch (const EDatabaseError& error) {
        EXPECT_NE(std::string(error.Message()).find("field 'I' is no Integer"), std::string::npos)
            << error.Message();
    }
    EXPECT_FALSE(cells.Active());
}

TEST_F(CellPacketTest, ADocumentsNestedRowsArriveWithItsCells) {
    {
        TSqliteConnection setup(path);
        setup.Execute("CREATE TABLE LINES (ID INT, LINE INT, QTY DECIMAL(12,2),"
                      " PRIMARY KEY (ID, LINE))");
        setup.Execute("INSERT INTO LINES VALUES (2, 1, 1.5), (2, 2, 2.5), (4, 1, 0.25)");
    }
    TServer server(path);
    auto lines = std::make_shared<TProviderDef>();
    lines->Name = "pvdLines";
    lines->TableName = "LINES";
    TProviderDef documents;
    documents.Name = "pvdDocuments";
    documents.TableName = "KINDS";
    documents.Columns = "ID, S";
    documents.Details.push_back({"qryLines", lines, "ID", "ID"});
    server.Server->AddProvider(documents);
    TClientDataSet main(nullptr);
    main.SetAppServer(Variant(TProviderServer::CreateDispatch(server.Server)));
    main.SetProviderName("pvdDocuments");
    main.SetPacketRecords(3);
    main.Open();
    EXPECT_EQ(main.GetNextPacket(), 2);
    TClientDataSet detail(nullptr);
    detail.SetDataSetField(static_cast<TDataSetField*>(main.FieldByName("qryLines")));
    detail.Open();
    std::vector<std::string> seen;
    for (main.First(); !main.Eof(); main.Next()) {
        std::string quantities;
        for (const std::string& quantity : ColumnTexts(detail, "QTY"))
            quantities += "/" + quantity;
        seen.push_back(main.FieldByName("ID")->AsString() + ":" + quantities);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"1:", "2:/1.5/2.5", "3:", "4:/0.25", "5:"}));
}

namespace {

/// Each header's values followed by those of its body rows, record by record; "|" between
/// the header and each body row.
std::vector<std::vector<Variant>> DocumentValues(TClientDataSet& header, TClientDataSet& body) {
    std::vector<std::vector<Variant>> documents;
    for (header.First(); !header.Eof(); header.Next()) {
        std::vector<Variant> values;
        for (TField* field : header.Fields())
            if (field->DataType() != ftDataSet)
                values.push_back(field->Value());
        for (body.First(); !body.Eof(); body.Next()) {
            values.push_back("|");
            for (TField* field : body.Fields())
                values.push_back(field->Value());
        }
        documents.push_back(std::move(values));
    }
    return documents;
}

} // namespace

TEST_F(CellPacketTest, DocumentsWithBodiesReadAsCellsHoldWhatTheVariantPacketsHold) {
    constexpr int documents = 300; // more than one nested select takes, many packets
    {
        TSqliteConnection setup(path);
        setup.Execute("CREATE TABLE HEADS (ID VARCHAR(10), NO INT, AMOUNT DECIMAL(14,2),"
                      " DAY DATE, NOTE VARCHAR(20), PRIMARY KEY (ID, NO))");
        setup.Execute("CREATE TABLE BODY (ID VARCHAR(10), NO INT, LINE INT, QTY DECIMAL(14,2),"
                      " DAY DATE, NOTE VARCHAR(20), PRIMARY KEY (ID, NO, LINE))");
        TSqlTransaction transaction(setup);
        const char* const days[] = {"1753-01-01", "9999-12-31", "2024-02-29", nullptr};
        const double amounts[] = {999999999999.99, -999999999999.99, 0.01, 0};
        const char* const notes[] = {"洁净室洁净室AB", "", "a", nullptr};
        for (int d = 0; d < documents; ++d) {
            std::string id = d % 2 ? "洁净" : "QC";
            auto pick = [d](auto& list, int shift) { return list[(d + shift) % 4]; };
            auto text = [](const char* value) { return value ? Variant(value) : Variant::Null(); };
            setup.Execute("INSERT INTO HEADS VALUES (?, ?, ?, ?, ?)",
                          {id, d, pick(amounts, 0), text(pick(days, 1)), text(pick(notes, 2))});
            for (int line = 1; line <= d % 5; ++line) // every fifth document has no body
                setup.Execute("INSERT INTO BODY VALUES (?, ?, ?, ?, ?, ?)",
                              {id, d, line, pick(amounts, line), text(pick(days, line)),
                               text(pick(notes, line))});
        }
        transaction.Commit();
    }
    auto documentsProvider = [] {
        auto body = std::make_shared<TProviderDef>();
        body->Name = "pvdBody";
        body->TableName = "BODY";
        TProviderDef heads;
        heads.Name = "pvdHeads";
        heads.TableName = "HEADS";
        heads.Details.push_back({"qryBody", body, "ID,NO", "ID,NO"});
        return heads;
    };
    TServer cellServer(path);
    TServer variantServer(path);
    cellServer.Server->AddProvider(documentsProvider());
    variantServer.Server->AddProvider(documentsProvider());
    auto open = [](TClientDataSet& header, TClientDataSet& body, Variant server) {
        header.SetAppServer(std::move(server));
        header.SetProviderName("pvdHeads");
        header.SetPacketRecords(40);
        header.Open();
        body.SetDataSetField(static_cast<TDataSetField*>(header.FieldByName("qryBody")));
        body.Open();
    };
    TClientDataSet cells(nullptr);
    TClientDataSet cellBody(nullptr);
    open(cells, cellBody, Variant(TProviderServer::CreateDispatch(cellServer.Server)));
    TClientDataSet variants(nullptr);
    TClientDataSet variantBody(nullptr);
    open(variants, variantBody,
         Variant(DispatchPtr(std::make_shared<TVariantOnlyDispatch>(variantServer.Server))));
    ASSERT_EQ(cells.RecordCount(), 40);
    EXPECT_EQ(cells.GetNextPacket(), 40);
    EXPECT_EQ(variants.GetNextPacket(), 40);
    // The rest is held on the server (as before a save) and fetched from there.
    cellServer.Server->ProviderByName("pvdHeads").CloseCursor();
    variantServer.Server->ProviderByName("pvdHeads").CloseCursor();
    while (cells.GetNextPacket() > 0) {
    }
    while (variants.GetNextPacket() > 0) {
    }

    std::vector<std::vector<Variant>> read = DocumentValues(cells, cellBody);
    std::vector<std::vector<Variant>> expected = DocumentValues(variants, variantBody);
    ASSERT_EQ(read.size(), static_cast<std::size_t>(documents));
    ASSERT_EQ(read.size(), expected.size());
    for (std::size_t d = 0; d < read.size(); ++d) {
        ASSERT_EQ(read[d].size(), expected[d].size()) << "document " << d;
        for (std::size_t v = 0; v < read[d].size(); ++v)
            EXPECT_TRUE(read[d][v].SameAs(expected[d][v]))
                << "document " << d << ", value " << v << ": " << VarToStrDef(read[d][v], "Null")
                << " against " << VarToStrDef(expected[d][v], "Null");
    }

    // What the ends of the ranges read as in a body, and a document without one.
    ASSERT_TRUE(cells.Locate("ID;NO", VarArrayOf({"洁净", 3}), {}));
    EXPECT_EQ(cellBody.RecordCount(), 3);
    cellBody.First();
    EXPECT_EQ(cellBody.FieldByName("QTY")->AsFloat(), 999999999999.99);
    EXPECT_EQ(cellBody.FieldByName("DAY")->AsDateTime(), EncodeDate(1753, 1, 1));
    EXPECT_EQ(cellBody.FieldByName("NOTE")->AsString(), "洁净室洁净室AB");
    cellBody.Next();
    EXPECT_EQ(cellBody.FieldByName("QTY")->AsFloat(), -999999999999.99);
    EXPECT_EQ(cellBody.FieldByName("DAY")->AsDateTime(), EncodeDate(9999, 12, 31));
    EXPECT_EQ(cellBody.FieldByName("NOTE")->AsString(), "");
    EXPECT_FALSE(cellBody.FieldByName("NOTE")->IsNull());
    cellBody.Next();
    EXPECT_EQ(cellBody.FieldByName("LINE")->AsInteger(), 3);
    ASSERT_TRUE(cells.Locate("ID;NO", VarArrayOf({"QC", 290}), {}));
    EXPECT_EQ(cellBody.RecordCount(), 0);
    EXPECT_TRUE(cellBody.Eof());
}
