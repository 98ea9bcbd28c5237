// What a server adds to its providers: values bound to a select's own "?", a hook filling an
// inserted row inside the apply transaction, a hook checking a changed row, a row limit of the
// select, and inserted lines taking their link from their header as it was written.
#include "platform/sql/Provider.h"

#include "platform/datasets/DBClient.h"
#include "platform/rtl/SysUtils.h"
#include "platform/sql/SqliteConnection.h"

#include "DataSetTestSupport.h"

#include <gtest/gtest.h>

using Strings = std::vector<std::string>;

namespace {

const char* const schema[] = {
    "CREATE TABLE DOCS (TA001 VARCHAR(4) NOT NULL, TA002 VARCHAR(8) NOT NULL, TA003 VARCHAR(4),"
    " TA004 INT, FLAG INT, PRIMARY KEY (TA001, TA002))",
    "CREATE TABLE LINES (TB001 VARCHAR(4) NOT NULL, TB002 VARCHAR(8) NOT NULL,"
    " TB003 VARCHAR(4) NOT NULL, TB004 INT, FLAG INT, PRIMARY KEY (TB001, TB002, TB003))",
    "CREATE TABLE ROOMS (CODE VARCHAR(4) PRIMARY KEY, NAME VARCHAR(20), GRADE VARCHAR(1))",
    "CREATE TABLE EVENTS (SEQ INT, TEXT VARCHAR(20))", // no key at all
};

/// The value of a client field in a row of client values.
Variant& ValueOf(const TPacketLayout& fields, std::vector<Variant>& values, const char* name) {
    int index = FindPacketField(fields, name);
    if (index < 0)
        throw std::logic_error(std::string("no field ") + name);
    return values[static_cast<std::size_t>(index)];
}

class ProviderHooks : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* statement : schema)
            connection.Execute(statement);
        const char* const docs[][3] = {
            {"A1", "0001", "R1"}, {"A1", "0002", "R2"}, {"A1", "0003", "R1"},
            {"A1", "0004", "R3"}, {"B1", "0001", "R1"},
        };
        int count = 0;
        for (const auto& doc : docs)
            connection.Execute("INSERT INTO DOCS VALUES (?, ?, ?, ?, 0)",
                               {doc[0], doc[1], doc[2], ++count});
        for (int line = 1; line <= 3; ++line)
            connection.Execute("INSERT INTO LINES VALUES ('A1', '0001', ?, ?, 0)",
                               {"000" + IntToStr(line), line * 10});
        connection.Execute("INSERT INTO ROOMS VALUES ('R1', 'Filling', 'A'), "
                           "('R2', 'Packer''s room', 'C'), ('R3', 'Store', 'D')");
        for (int seq = 1; seq <= 4; ++seq)
            connection.Execute("INSERT INTO EVENTS VALUES (?, ?)", {seq, "event " + IntToStr(seq)});
    }

    /// A provider of the session's server; the dataset on it opens with Open().
    TSqlProvider& Serve(TProviderDef def) { return server->AddProvider(std::move(def)); }

    /// A client dataset on a provider of the session's server.
    std::unique_ptr<TClientDataSet> Client(const std::string& provider) {
        auto dataSet = std::make_unique<TClientDataSet>(nullptr);
        dataSet->SetAppServer(Variant(TProviderServer::CreateDispatch(server)));
        dataSet->SetProviderName(provider);
        return dataSet;
    }

    /// Documents with nested lines, as the inspection program's header and lines.
    static TProviderDef Documents(std::shared_ptr<TProviderDef> lines) {
        TProviderDef main;
        main.Name = "pvdMain";
        main.TableName = "DOCS";
        main.Details.push_back({"qryBody", std::move(lines), "TA001,TA002", "TB001,TB002"});
        return main;
    }
    static std::shared_ptr<TProviderDef> Lines() {
        auto lines = std::make_shared<TProviderDef>();
        lines->Name = "pvdBody";
        lines->TableName = "LINES";
        return lines;
    }

    /// The texts of a query's first column, read through a connection of its own.
    Strings Db(const std::string& sql, const TSqlParams& params = {}) {
        TSqliteConnection reader(path);
        Strings texts;
        for (const TSqlRow& row : reader.Query(sql, params).Rows)
            texts.push_back(VarToStr(row[0]));
        return texts;
    }

    TTempFolder folder;
    std::string path = folder.File("hooks.db");
    TSqliteConnection connection{path};
    std::shared_ptr<TProviderServer> server = std::make_shared<TProviderServer>(connection);
};

// ---- values bound to the select's own "?" --------------------------------------------------

TEST_F(ProviderHooks, ParamsAreBoundToTheColumnsJoinsAndWhereInTheirOrder) {
    auto lines = Lines();
    lines->Where = "LINES.TB004 > ?"; // before the link condition of the nested select
    lines->Params = {15};
    TProviderDef rooms = Documents(lines);
    rooms.Columns = "DOCS.TA001, DOCS.TA002, DOCS.TA003, DOCS.TA004, DOCS.FLAG, "
                    "ROOMS.NAME AS ROOMNAME, ? AS SOURCE";
    rooms.Joins = "LEFT JOIN ROOMS ON ROOMS.CODE = DOCS.TA003 AND ROOMS.GRADE <> ?";
    rooms.Where = "DOCS.TA001 = ? AND DOCS.TA004 <> ?";
    rooms.Params = {"site", "D", "A1", 3};
    TSqlProvider& provider = Serve(rooms);
    auto main = Client("pvdMain");
    main->Open();
    EXPECT_EQ(ColumnTexts(*main, "TA002"), (Strings{"0001", "0002", "0004"}));
    EXPECT_EQ(ColumnTexts(*main, "ROOMNAME"), (Strings{"Filling", "Packer's room", ""}));
    EXPECT_EQ(ColumnTexts(*main, "SOURCE"), (Strings{"site", "site", "site"}));
    TClientDataSet body(nullptr);
    body.SetDataSetField(static_cast<TDataSetField*>(main->FieldByName("qryBody")));
    body.Open();
    EXPECT_EQ(ColumnTexts(body, "TB004"), (Strings{"20", "30"}));
    EXPECT_EQ(provider.RecordCount(), 3);

    // A client's condition narrows the select further, and may not bring a "?" of its own.
    main->Close();
    main->DataRequest(VarArrayOf({"DOCS.TA003 = 'R1'", ""}));
    main->Open();
    EXPECT_EQ(ColumnTexts(*main, "TA002"), (Strings{"0001"}));
    EXPECT_THROW(main->DataRequest(VarArrayOf({"DOCS.TA004 = ?", ""})), EDatabaseError);

    // A row changed by someone else comes back as the select shows it now.
    main->Edit();
    main->FieldByName("TA004")->SetAsInteger(7);
    main->FieldByName("FLAG")->SetAsInteger(1);
    main->Post();
    connection.Execute("UPDATE DOCS SET TA004 = 9, FLAG = 1 WHERE TA002 = '0001' AND TA001 = 'A1'");
    std::string current;
    main->OnReconcileError = [&](TCustomClientDataSet* row, EReconcileError&, TUpdateKind,
                                 TReconcileAction&) {
        current = row->FieldByName("TA004")->CurValue().AsString() + " " +
                  row->FieldByName("ROOMNAME")->CurValue().AsString();
    };
    EXPECT_EQ(main->ApplyUpdates(0), 1);
    EXPECT_EQ(current, "9 Filling");
}

TEST_F(ProviderHooks, AQuoteInAParamIsPartOfTheValue) {
    TProviderDef named;
    named.Name = "pvdNamed";
    named.TableName = "DOCS";
    named.Joins = "JOIN ROOMS ON ROOMS.CODE = DOCS.TA003";
    named.Columns = "DOCS.*";
    named.Where = "ROOMS.NAME = ?";
    named.KeyFields = "TA001,TA002";
    const struct {
        const char* Value;
        Strings Numbers;
    } cases[] = {
        {"Packer's room", {"0002"}},
        {"Filling' OR '1'='1", {}},
        {"x'; DELETE FROM DOCS; --", {}},
    };
    int n = 0;
    for (const auto& test : cases) {
        named.Name = "pvdNamed" + IntToStr(++n);
        named.Params = {test.Value};
        Serve(named);
        auto dataSet = Client(named.Name);
        dataSet->Open();
        EXPECT_EQ(ColumnTexts(*dataSet, "TA002"), test.Numbers) << test.Value;
    }
    EXPECT_EQ(Db("SELECT COUNT(*) FROM DOCS"), Strings{"5"});
}

// ---- filling inserted rows -----------------------------------------------------------------

/// Documents whose numbers the server gives at save: the next free number of the type, the
/// type "XX" refused; lines get a default count. Every call is recorded.
class NumberedDocuments : public ProviderHooks {
protected:
    void SetUp() override {
        ProviderHooks::SetUp();
        auto lines = Lines();
        lines->BeforeInsert = [this](const TPacketLayout& fields, std::vector<Variant>& values) {
            linesSeen.push_back(VarToStr(ValueOf(fields, values, "TB002")));
            Variant& count = ValueOf(fields, values, "TB004");
            if (count.IsBlank())
                count = 99;
        };
        TProviderDef documents = Documents(lines);
        documents.BeforeInsert = [this](const TPacketLayout& fields, std::vector<Variant>& values) {
            std::string type = VarToStr(ValueOf(fields, values, "TA001"));
            if (type == "XX")
                throw Exception("Type XX takes no new documents");
            // Inside the apply's transaction: documents written before in it count.
            inTransaction.push_back(connection.InTransaction());
            TSqlResult last = connection.Query(
                "SELECT COALESCE(MAX(TA002), '0') FROM DOCS WHERE TA001 = ?", {type});
            ValueOf(fields, values, "TA002") =
                Format("%.4d", StrToInt(VarToStr(last.Rows[0][0])) + 1);
        };
        Serve(documents);
        main = Client("pvdMain");
        main->Open();
        body.SetDataSetField(static_cast<TDataSetField*>(main->FieldByName("qryBody")));
        body.Open();
    }

    /// A new document under a provisional number, with lines of those codes.
    void AddDocument(const std::string& type, const std::string& provisional,
                     const Strings& lineCodes) {
        main->Append();
        main->FieldByName("TA001")->SetAsString(type);
        main->FieldByName("TA002")->SetAsString(provisional);
        main->FieldByName("FLAG")->SetAsInteger(1);
        for (const std::string& code : lineCodes) {
            body.Append();
            body.FieldByName("TB001")->SetAsString(type);
            body.FieldByName("TB002")->SetAsString(provisional);
            body.FieldByName("TB003")->SetAsString(code);
            body.Post();
        }
        main->Post();
    }

    std::unique_ptr<TClientDataSet> main;
    TClientDataSet body{nullptr};
    Strings linesSeen;
    std::vector<bool> inTransaction;
};

TEST_F(NumberedDocuments, TheServerNumbersNewDocumentsAndTheirLinesFollow) {
    AddDocument("A1", "NEW1", {"0001", "0002"});
    AddDocument("A1", "NEW2", {"0001"});
    AddDocument("B1", "NEW3", {});
    main->First(); // an existing document changed in the same save is no insert
    main->Edit();
    main->FieldByName("TA004")->SetAsInteger(42);
    main->FieldByName("FLAG")->SetAsInteger(1);
    main->Post();
    EXPECT_EQ(main->ApplyUpdates(0), 0);

    EXPECT_EQ(inTransaction, (std::vector<bool>{true, true, true}));
    EXPECT_EQ(Db("SELECT TA001 || '-' || TA002 FROM DOCS WHERE TA002 > '0004' OR TA001 = 'B1' "
                 "ORDER BY 1"),
              (Strings{"A1-0005", "A1-0006", "B1-0001", "B1-0002"}));
    EXPECT_EQ(Db("SELECT TB002 || '/' || TB003 || '=' || TB004 FROM LINES WHERE TB002 > '0001' "
                 "ORDER BY 1"),
              (Strings{"0005/0001=99", "0005/0002=99", "0006/0001=99"}));
    EXPECT_EQ(linesSeen, (Strings{"0005", "0005", "0006"})); // the link before the line's hook
    EXPECT_EQ(Db("SELECT COUNT(*) FROM DOCS WHERE TA002 LIKE 'NEW%'"), Strings{"0"});
    EXPECT_EQ(Db("SELECT TA004 FROM DOCS WHERE TA001 = 'A1' AND TA002 = '0001'"), Strings{"42"});
}

TEST_F(NumberedDocuments, ARefusedDocumentIsNotWrittenAndTheOthersAre) {
    AddDocument("XX", "NEW1", {"0001", "0002"});
    AddDocument("A1", "NEW2", {"0001"});
    std::string heard;
    main->OnReconcileError = [&](TCustomClientDataSet* row, EReconcileError& error, TUpdateKind,
                                 TReconcileAction&) {
        heard = row->FieldByName("TA002")->AsString() + ": " + error.Message() + " (" +
                IntToStr(error.ErrorCode()) + ")";
    };
    EXPECT_EQ(main->ApplyUpdates(-1), 1);
    EXPECT_EQ(heard, "NEW1: Type XX takes no new documents (" + IntToStr(recRefused) + ")");
    EXPECT_EQ(Db("SELECT COUNT(*) FROM DOCS WHERE TA001 = 'XX'"), Strings{"0"});
    EXPECT_EQ(Db("SELECT COUNT(*) FROM LINES WHERE TB001 = 'XX'"), Strings{"0"});
    EXPECT_EQ(linesSeen, Strings{"0005"}); // the refused document's lines never came up
    EXPECT_EQ(Db("SELECT TB002 FROM LINES WHERE TB001 = 'A1' AND TB002 <> '0001'"),
              Strings{"0005"});
    EXPECT_EQ(main->ChangeCount(), 3); // the refused document and its lines wait in the log
}

TEST_F(NumberedDocuments, WithMaxErrorsZeroARefusedDocumentWritesNothingAtAll) {
    AddDocument("A1", "NEW1", {"0001"});
    AddDocument("XX", "NEW2", {"0001"});
    EXPECT_EQ(main->ApplyUpdates(0), 1);
    EXPECT_EQ(Db("SELECT COUNT(*) FROM DOCS"), Strings{"5"});
    EXPECT_EQ(Db("SELECT COUNT(*) FROM LINES"), Strings{"3"});
}

// ---- checking changed rows -----------------------------------------------------------------

// The server sees a changed row as read and with its changed values (Empty: unchanged) before
// it is written; a refusal keeps the whole document from being written, its lines too, while
// the other documents of the save are written.
TEST_F(ProviderHooks, BeforeUpdateSeesEachChangeAndARefusalWritesNothingOfItsDocument) {
    Strings seen;
    TProviderDef documents = Documents(Lines());
    documents.BeforeUpdate = [&seen](const TPacketLayout& fields,
                                     const std::vector<Variant>& oldValues,
                                     const std::vector<Variant>& newValues) {
        auto at = [&fields](const char* name) {
            return static_cast<std::size_t>(FindPacketField(fields, name));
        };
        const Variant& changed = newValues.at(at("TA004"));
        seen.push_back(VarToStr(oldValues.at(at("TA002"))) + ":" +
                       VarToStr(oldValues.at(at("TA004"))) + "->" +
                       (changed.IsEmpty() ? "same" : VarToStr(changed)));
        if (!changed.IsEmpty() && changed.AsInteger() > 100)
            throw Exception("TA004 stays at most 100");
    };
    Serve(documents);
    auto main = Client("pvdMain");
    main->Open();
    TClientDataSet body(nullptr);
    body.SetDataSetField(static_cast<TDataSetField*>(main->FieldByName("qryBody")));
    body.Open();

    main->First(); // A1-0001 with its three lines: refused
    main->Edit();
    main->FieldByName("TA004")->SetAsInteger(200);
    body.First();
    body.Edit();
    body.FieldByName("TB004")->SetAsInteger(7);
    body.Post();
    main->Post();
    main->Next(); // A1-0002: written
    main->Edit();
    main->FieldByName("TA004")->SetAsInteger(50);
    main->Post();
    main->Next(); // A1-0003: another field only
    main->Edit();
    main->FieldByName("TA003")->SetAsString("R9");
    main->Post();
    main->Append(); // a new document is no update
    main->FieldByName("TA001")->SetAsString("C1");
    main->FieldByName("TA002")->SetAsString("0001");
    main->FieldByName("TA004")->SetAsInteger(500);
    main->Post();

    std::string heard;
    main->OnReconcileError = [&](TCustomClientDataSet*, EReconcileError& error, TUpdateKind,
                                 TReconcileAction&) {
        heard = error.Message() + " (" + IntToStr(error.ErrorCode()) + ")";
    };
    EXPECT_EQ(main->ApplyUpdates(-1), 1);
    EXPECT_EQ(seen, (Strings{"0001:1->200", "0002:2->50", "0003:3->same"}));
    EXPECT_EQ(heard, "TA004 stays at most 100 (" + IntToStr(recRefused) + ")");
    EXPECT_EQ(
        Db("SELECT TA002 || '=' || TA004 || COALESCE(TA003, '') FROM DOCS ORDER BY TA001, TA002"),
        (Strings{"0001=1R1", "0002=50R2", "0003=3R9", "0004=4R3", "0001=5R1", "0001=500"}));
    EXPECT_EQ(Db("SELECT TB004 FROM LINES ORDER BY TB003"), (Strings{"10", "20", "30"}));
}

// ---- the row limit -------------------------------------------------------------------------

TEST_F(ProviderHooks, ARowLimitCutsLaterSelectsButNotTheirNestedRows) {
    TSqlProvider& provider = Serve(Documents(Lines()));
    EXPECT_EQ(provider.RowLimit(), 0);
    provider.SetRowLimit(3);
    auto main = Client("pvdMain");
    main->SetPacketRecords(2);
    main->Open();
    EXPECT_EQ(main->RecordCount(), 2);
    EXPECT_EQ(main->GetNextPacket(), 1);
    EXPECT_EQ(main->GetNextPacket(), 0);
    EXPECT_EQ(ColumnTexts(*main, "TA004"), (Strings{"1", "2", "3"}));
    EXPECT_EQ(provider.RecordCount(), 3);
    main->First();
    TClientDataSet body(nullptr);
    body.SetDataSetField(static_cast<TDataSetField*>(main->FieldByName("qryBody")));
    body.Open();
    EXPECT_EQ(body.RecordCount(), 3);

    // The limit applies after the client's condition and order.
    main->Close();
    main->SetPacketRecords(-1);
    main->DataRequest(VarArrayOf({"TA004 >= 2", "TA004 DESC"}));
    main->Open();
    EXPECT_EQ(ColumnTexts(*main, "TA004"), (Strings{"5", "4", "3"}));

    const struct {
        int Limit;
        int Effective;
        Strings Counts;
    } cases[] = {
        {0, 0, {"5", "4", "3", "2"}},
        {-4, 0, {"5", "4", "3", "2"}},
        {1, 1, {"5"}},
    };
    for (const auto& test : cases) {
        provider.SetRowLimit(test.Limit);
        EXPECT_EQ(provider.RowLimit(), test.Effective) << test.Limit;
        main->Close();
        main->Open();
        EXPECT_EQ(ColumnTexts(*main, "TA004"), test.Counts) << test.Limit;
    }
}

TEST_F(ProviderHooks, ARowLimitHoldsAfterAnOrderEndingInAComment) {
    TProviderDef events;
    events.Name = "pvdEvents";
    events.TableName = "EVENTS"; // no key: nothing follows the client's order
    TSqlProvider& provider = Serve(events);
    provider.SetRowLimit(2);
    auto dataSet = Client("pvdEvents");
    dataSet->DataRequest(VarArrayOf({"", "SEQ DESC -- the latest first"}));
    dataSet->Open();
    EXPECT_EQ(ColumnTexts(*dataSet, "SEQ"), (Strings{"4", "3"}));
    EXPECT_EQ(provider.RecordCount(), 2);
}

TEST_F(ProviderHooks, ALimitSetWhileRowsAreFetchedWaitsForTheNextRequest) {
    TSqlProvider& provider = Serve(Documents(Lines()));
    auto main = Client("pvdMain");
    main->SetPacketRecords(2);
    main->Open();
    provider.SetRowLimit(1);
    provider.CloseCursor(); // as a save in the session does: fetching goes on afterwards
    EXPECT_EQ(main->GetNextPacket(), 2);
    EXPECT_EQ(main->GetNextPacket(), 1);
    main->Close();
    main->Open();
    EXPECT_EQ(main->RecordCount(), 1);
}

} // namespace
