// The providers of the application server, as the inspection screen uses them: headers with
// their nested lines under a condition in the classic dialect, new documents saved and read
// back, the record limit, two users saving one document, and the colour rules.
#include "AppServerTestSupport.h"

#include <algorithm>

namespace {

using AppServerProviders = AppServerSite;

// Picks the day with the most QC11 documents, so the condition opens several headers and the
// descending order on TA002 is actually exercised. The server's GetRecCount must agree with the
// dataset's record count.
TEST_P(AppServerProviders, AClassicConditionOpensTheHeadersWithLookUpNamesAndNestedLines) {
    // The busiest day of routine inspections.
    std::vector<TSqlRow> busiest =
        Rows("SELECT TA003, COUNT(*) FROM GMPTA WHERE TA001 = 'QC11' GROUP BY TA003 "
             "ORDER BY COUNT(*) DESC, TA003");
    ASSERT_FALSE(busiest.empty());
    std::string day = busiest[0][0].AsString();
    int documents = busiest[0][1].AsInteger();
    // With a single document the first record would be the highest number whatever the order, so
    // at least two are required.
    ASSERT_GT(documents, 1);

    Variant server = Server();
    TInspectionClient client(server);
    // SUBSTRING, ISNULL and "+" between texts are the classic dialect's.
    client.Open("GMPTA.TA001 = 'QC11' AND SUBSTRING(GMPTA.TA003, 1, 8) = '" + day +
                    "' AND ISNULL(GMPTA.TA001, '') + GMPTA.TA002 <> ''",
                "GMPTA.TA002 DESC");
    // Main() holds the headers; the lines are read through Body(), which Open binds to the qryBody
    // nested field.
    TClientDataSet& main = client.Main();
    EXPECT_EQ(main.RecordCount(), documents);
    EXPECT_EQ(server.Call("GetRecCount").AsInteger(), documents);

    std::string number = main.FieldByName("TA002")->AsString();
    // TA027 is read with TA002 because the lines are keyed by both: TZ002 matches TA002 and TZ003
    // matches TA027.
    std::string count = main.FieldByName("TA027")->AsString();
    EXPECT_EQ(number,
              Text("SELECT MAX(TA002) FROM GMPTA WHERE TA001 = 'QC11' AND TA003 = ?", {day}));
    // TA001C, TA004C and TA005C are lookup names added by the provider. The type name is a fixed
    // demo text, and the other two are read from GMPME and GMPMB by the header's code.
    EXPECT_EQ(main.FieldByName("TA001C")->AsString(), "日常检验单");
    EXPECT_EQ(
        main.FieldByName("TA004C")->AsString(),
        Text("SELECT ME002 FROM GMPME WHERE ME001 = ?", {main.FieldByName("TA004")->AsString()}));
    EXPECT_EQ(
        main.FieldByName("TA005C")->AsString(),
        Text("SELECT MB002 FROM GMPMB WHERE MB001 = ?", {main.FieldByName("TA005")->AsString()}));

    TClientDataSet& lines = client.Body();
    // Counts the lines of the current header by type, number and TA027, so the nested dataset must
    // hold exactly that header's lines.
    int lineCount = Count("SELECT COUNT(*) FROM GMPTZ WHERE TZ001 = 'QC11' AND TZ002 = ? AND "
                          "TZ003 = ?",
                          {number, count});
    ASSERT_GT(lineCount, 0);
    EXPECT_EQ(lines.RecordCount(), lineCount);
    lines.First();
    EXPECT_EQ(lines.FieldByName("TZ002")->AsString(), number);
    // Line numbers are expected to run without gaps from 0001. For example, 12 lines end at
    // Format("%.4d", 12), which is "0012".
    EXPECT_EQ(lines.FieldByName("TZ004")->AsString(), "0001");
    lines.Last();
    EXPECT_EQ(lines.FieldByName("TZ004")->AsString(), Format("%.4d", lineCount));
}

// A second statement after ";" and a condition that closes the surrounding parenthesis early must
// both throw before anything runs.
TEST_P(AppServerProviders, AConditionThatIsNoExpressionIsRefused) {
    TInspectionClient client(Server());
    EXPECT_THROW(client.Open("1=1; DELETE FROM GMPTA"), Exception);
    EXPECT_THROW(client.Open("GMPTA.TA001 = 'QC11') OR (1=1"), Exception);
    // GMPTA still has rows, so the DELETE in the first condition was never executed.
    EXPECT_GT(Count("SELECT COUNT(*) FROM GMPTA"), 0);
}

// Each pair holds the classic-dialect text sent to the server and an equivalent condition counted
// directly on the test's connection. Both must select the same number of headers.
TEST_P(AppServerProviders, TheQueryDialogsConditionShapesSelectWhatTheySay) {
    // Grid rows, the advanced page's audit dates and a count of detail lines, as the query
    // dialog writes them, each against the same condition written directly.
    struct TCase {
        std::string Condition;
        std::string Direct;
    };
    // The last case counts lines through a database-qualified name (DEMO..GMPTZ) and count(*) > 0,
    // and is compared with a plain EXISTS.
    const TCase cases[] = {
        {" (GMPTA.TA001 = 'QC11' ) AND (GMPTA.TA004 like 'S1%' ) ",
         "TA001 = 'QC11' AND TA004 LIKE 'S1%'"},
        {" (GMPTA.TA001 IN ('QC11','QC12') ) OR (GMPTA.TA017 > 3 ) ",
         "TA001 IN ('QC11', 'QC12') OR TA017 > 3"},
        {"(SUBSTRING(GMPTA.CREATE_DATE ,1,8 ) >= '20240601')",
         "substr(CREATE_DATE, 1, 8) >= '20240601'"},
        {"(GMPTA.TA001 = 'QC11') and  ( select count(*) FROM DEMO..GMPTZ GMPTZ where  "
         "(GMPTA.TA001=GMPTZ.TZ001) and  (GMPTA.TA002=GMPTZ.TZ002) and  (GMPTA.TA027=GMPTZ.TZ003) "
         "and  ( (GMPTZ.TZ005 = 'N') ) ) > 0 ",
         "TA001 = 'QC11' AND EXISTS (SELECT 1 FROM GMPTZ WHERE TZ001 = TA001 AND TZ002 = TA002 AND "
         "TZ003 = TA027 AND TZ005 = 'N')"},
    };
    Variant server = Server();
    for (const TCase& c : cases) {
        int expected = Count("SELECT COUNT(*) FROM GMPTA WHERE " + c.Direct);
        // A direct count of zero would let a condition that selects nothing pass, so each case
        // must match at least one header.
        ASSERT_GT(expected, 0) << c.Direct;
        TInspectionClient client(server);
        client.Open(c.Condition, "GMPTA.TA003 desc,GMPTA.TA002 asc");
        EXPECT_EQ(client.Main().RecordCount(), expected) << c.Condition;
    }
}

TEST_P(AppServerProviders, ANewDocumentWithItsLinesIsSavedAndReadBack) {
    Variant server = Server();
    TInspectionClient client(server);
    // "1=2" matches no row but still gives the dataset its fields, so Append can be used
    // afterwards.
    client.Open("1=2"); // what a screen sends before adding
    ASSERT_EQ(client.Main().RecordCount(), 0);
    client.AppendDocument(NewHeader("QC19", "QL24-9001", "20241215"),
                          {NewLine("QC19", "QL24-9001", "0001", "入口处"),
                           NewLine("QC19", "QL24-9001", "0002", "工作台中心")});
    // ApplyUpdates answers the number of rows that failed. The header and both nested lines go in
    // one delta.
    ASSERT_EQ(client.Main().ApplyUpdates(0), 0);
    // With no SetIsSeq call on this server, SEQNO reports the number given in the header
    // unchanged.
    EXPECT_EQ(server.Call("WhatIs", "SEQNO").AsString(), "QL24-9001");

    // A second server object logged in as another user reads the document, so the values come from
    // the database and not from the first session's data.
    TInspectionClient reader(Server("QA01"));
    reader.Open("GMPTA.TA001 = 'QC19' AND GMPTA.TA002 = 'QL24-9001'");
    ASSERT_EQ(reader.Main().RecordCount(), 1);
    EXPECT_EQ(reader.Main().FieldByName("TA003")->AsString(), "20241215");
    EXPECT_EQ(reader.Main().FieldByName("TA004C")->AsString(), "灌装间A级区");
    EXPECT_EQ(reader.Main().FieldByName("FLAG")->AsInteger(), 1);
    // The lines come back in line order with the places given in NewLine, and each line carries
    // the header's number in TZ002.
    EXPECT_EQ(ColumnTexts(reader.Body(), "UDF01"),
              (std::vector<std::string>{"入口处", "工作台中心"}));
    EXPECT_EQ(ColumnTexts(reader.Body(), "TZ002"),
              (std::vector<std::string>{"QL24-9001", "QL24-9001"}));
}

// The limit set by SetTopRow applies to selects made afterwards on the same server object, and
// GetRecCount reports the limited count.
TEST_P(AppServerProviders, SetTopRowLimitsTheRowsOfLaterSelects) {
    int all = Count("SELECT COUNT(*) FROM GMPTA WHERE TA001 = 'QC11'");
    ASSERT_GT(all, 5);
    Variant server = Server();
    TInspectionClient client(server);
    server.Call("SetTopRow", 5);
    client.Open("GMPTA.TA001 = 'QC11'", "GMPTA.TA002");
    EXPECT_EQ(client.Main().RecordCount(), 5);
    EXPECT_EQ(server.Call("GetRecCount").AsInteger(), 5);
    // The order is GMPTA.TA002 ascending, so the first of the five rows must be the lowest QC11
    // number.
    client.Main().First();
    EXPECT_EQ(client.Main().FieldByName("TA002")->AsString(),
              Text("SELECT MIN(TA002) FROM GMPTA WHERE TA001 = 'QC11'"));

    // A limit of 0 lifts the restriction, so reopening returns every QC11 header again.
    server.Call("SetTopRow", 0);
    client.Open("GMPTA.TA001 = 'QC11'");
    EXPECT_EQ(client.Main().RecordCount(), all);
}

// Both sessions open the same document. The first saves a TA014 change together with an
// incremented FLAG. The second then edits a line and the header from its now stale copy.
TEST_P(AppServerProviders, TheSecondOfTwoUsersSavingOneDocumentGetsAReconcileErrorAndLosesNothing) {
    std::vector<TSqlRow> document =
        Rows("SELECT TA002, TA027 FROM GMPTA WHERE TA001 = 'QC11' ORDER BY TA002 LIMIT 1");
    std::string condition = "GMPTA.TA001 = 'QC11' AND GMPTA.TA002 = '" + document[0][0].AsString() +
                            "' AND GMPTA.TA027 = '" + document[0][1].AsString() + "'";
    TInspectionClient first(Server("QC01"));
    TInspectionClient second(Server("QC02"));
    first.Open(condition);
    second.Open(condition);
    int flag = first.Main().FieldByName("FLAG")->AsInteger();

    first.Edit("TA014", "复核：粒子计数器已校准");
    ASSERT_EQ(first.Main().ApplyUpdates(0), 0);

    second.Body().First();
    second.Main().Edit();
    second.Body().Edit();
    second.Body().FieldByName("UDF02")->SetAsString("第二人的备注");
    second.Body().Post();
    second.Main().FieldByName("TA032")->SetAsString("第二人的判定说明");
    // The second user raises FLAG from the same old value, just as the first did through Edit.
    second.Main().FieldByName("FLAG")->SetAsInteger(flag + 1);
    second.Main().Post();
    std::string heard;
    // CurValue is the value now in the database, so the handler hears the first user's TA014 text
    // together with the error code.
    second.Main().OnReconcileError = [&](TCustomClientDataSet* row, EReconcileError& error,
                                         TUpdateKind, TReconcileAction&) {
        heard = std::to_string(error.ErrorCode()) + " " +
                row->FieldByName("TA014")->CurValue().AsString();
    };
    // One failed row: the header together with its nested line change is refused as a whole.
    EXPECT_EQ(second.Main().ApplyUpdates(0), 1);
    EXPECT_EQ(heard, std::to_string(recChanged) + " 复核：粒子计数器已校准");
    // Nothing lost: the second edit waits in the log, the first is in the database.
    EXPECT_GT(second.Main().ChangeCount(), 0);
    EXPECT_EQ(second.Main().FieldByName("TA032")->AsString(), "第二人的判定说明");
    std::string key = " WHERE TA001 = 'QC11' AND TA002 = ? AND TA027 = ?";
    TSqlParams keyValues{document[0][0], document[0][1]};
    EXPECT_EQ(Text("SELECT TA014 FROM GMPTA" + key, keyValues), "复核：粒子计数器已校准");
    EXPECT_NE(Text("SELECT TA032 FROM GMPTA" + key, keyValues), "第二人的判定说明");
    // The second user's line remark is not in GMPTZ, so the nested edit was rejected with its
    // header.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM GMPTZ WHERE UDF02 = '第二人的备注'"), 0);
    // Count reads the single integer FLAG. It holds the first user's increment, not a double one.
    EXPECT_EQ(Count("SELECT FLAG FROM GMPTA" + key, keyValues), flag + 1);

    // Taken on top of the first user's row, the second edit goes through.
    second.Main().OnReconcileError = [](TCustomClientDataSet*, EReconcileError&, TUpdateKind,
                                        TReconcileAction& action) { action = raMerge; };
    EXPECT_EQ(second.Main().ApplyUpdates(0), 1);
    EXPECT_EQ(second.Main().ApplyUpdates(0), 0);
    EXPECT_EQ(Text("SELECT TA032 FROM GMPTA" + key, keyValues), "第二人的判定说明");
    EXPECT_EQ(Text("SELECT TA014 FROM GMPTA" + key, keyValues), "复核：粒子计数器已校准");
    // The remark is stored exactly once: the merge applied the line edit without duplicating it.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM GMPTZ WHERE UDF02 = '第二人的备注'"), 1);
}

/// The colour column of pvdColor per document key, for a condition.
std::map<std::string, std::string> ColourTexts(const Variant& server, const std::string& condition,
                                               const std::string& column) {
    TClientDataSet colours(nullptr);
    colours.SetAppServer(server);
    colours.SetProviderName("pvdColor");
    // The request has the same shape that TInspectionClient::Open sends: a condition and an order,
    // here left empty.
    colours.DataRequest(VarArrayOf({condition, ""}));
    colours.Open();
    std::map<std::string, std::string> texts;
    // The key is "TA002/TA027" without TA001, so it is unique only within one document type, as in
    // the QC12 condition used by the caller.
    for (colours.First(); !colours.Eof(); colours.Next())
        texts[colours.FieldByName("TA002")->AsString() + "/" +
              colours.FieldByName("TA027")->AsString()] = colours.FieldByName(column)->AsString();
    return texts;
}

// Builds the expected answer from the database. TA022 = "3" wins even when TA012 is "N", because
// only the first rule a record meets is used; otherwise TA012 = "N" gives the unapproved
// attributes, and any other record gives "".
TEST_P(AppServerProviders, TheColourProviderAnswersTheAttributesOfTheFirstRuleEachRecordMeets) {
    const std::string failed = "bkcolor=13421823;colorx=255;msg=判定不合格";
    const std::string unapproved = "bkcolor=16777215;colorx=8388608;msg=未审核";
    std::map<std::string, std::string> expected;
    for (const TSqlRow& row : Rows("SELECT TA002, TA027, TA022, TA012 FROM GMPTA WHERE TA001 = "
                                   "'QC12'"))
        expected[row[0].AsString() + "/" + row[1].AsString()] = row[2].AsString() == "3" ? failed
                                                                : row[3].AsString() == "N"
                                                                    ? unapproved
                                                                    : "";
    auto has = [&expected](const std::string& text) {
        for (const auto& [key, value] : expected)
            if (value == text)
                return true;
        return false;
    };
    // All three outcomes must occur in the demo data, otherwise the precedence between the rules
    // would go untested.
    ASSERT_TRUE(has(failed) && has(unapproved) && has("")) << "the demo lacks a case";

    // Comparing whole maps also requires one colour row for every QC12 header and none for any
    // other.
    EXPECT_EQ(ColourTexts(Server(), "GMPTA.TA001 = 'QC12'", "gdHead"), expected);
}

TEST_P(AppServerProviders, ColourRulesOfTheLinesNestInTheHeadersColourRows) {
    // Replaces the demo program's colour configuration. The gdHead component is disabled;
    // edTA014's first condition escapes its parentheses; its second has a message containing ";";
    // and the body rule marks failed lines.
    database_->Connection().Execute(
        "UPDATE ADMNH SET NH003 = ? WHERE NH001 = ?",
        {"<colormanager><head><component name=\"gdHead\" enable=\"N\">"
         "<condition value=\"1 = 1\" colorx=\"1\" bkcolor=\"2\"/></component>"
         "<component name=\"edTA014\" enable=\"Y\">"
         "<condition value=\"GMPTA.TA014 = '') OR (1 = 1\" colorx=\"1\"/>"
         "<condition value=\"GMPTA.TA022 = '2'\" colorx=\"32768\" msg=\"合格; 已判定\"/>"
         "</component></head>"
         "<body><component name=\"TZ005\" enable=\"Y\">"
         "<condition value=\"GMPTZ.TZ005 = 'N'\" bkcolor=\"255\" bold=\"Y\"/>"
         "</component></body></colormanager>",
         DemoProgram});
    std::vector<TSqlRow> failedLine =
        Rows("SELECT TZ001, TZ002, TZ003, TZ004 FROM GMPTZ WHERE TZ005 = 'N' ORDER BY TZ002");
    ASSERT_FALSE(failedLine.empty());
    // Builds a header condition from the first failed line's type, number and TA027, so exactly
    // one header is selected.
    std::string condition = "GMPTA.TA001 = '" + failedLine[0][0].AsString() +
                            "' AND GMPTA.TA002 = '" + failedLine[0][1].AsString() +
                            "' AND GMPTA.TA027 = '" + failedLine[0][2].AsString() + "'";

    TClientDataSet colours(nullptr);
    colours.SetAppServer(Server());
    colours.SetProviderName("pvdColor");
    colours.DataRequest(VarArrayOf({condition, ""}));
    colours.Open();
    ASSERT_EQ(colours.RecordCount(), 1);
    // A component with enable="N" yields no column at all.
    EXPECT_EQ(colours.FindField("gdHead"), nullptr); // switched off
    // The rule that is no plain expression is left out; the judgement rule applies.
    std::string judgement = Text("SELECT TA022 FROM GMPTA WHERE " + condition);
    // The message's "; " comes back as ", ", since ";" separates the attributes in the answer.
    // With TA022 not "2" no rule applies and the text is empty.
    EXPECT_EQ(colours.FieldByName("edTA014")->AsString(),
              judgement == "2" ? "colorx=32768;msg=合格, 已判定" : "");
    TClientDataSet lines(nullptr);
    // The lines' colours are a nested dataset under qryBodyColor, read like the lines under
    // qryBody.
    lines.SetDataSetField(static_cast<TDataSetField*>(colours.FieldByName("qryBodyColor")));
    lines.Open();
    std::string failedText;
    for (lines.First(); !lines.Eof(); lines.Next())
        if (lines.FieldByName("TZ004")->AsString() == failedLine[0][3].AsString())
            failedText = lines.FieldByName("TZ005")->AsString();
    // The failed line's text lists the matching rule's attributes in the order they are written in
    // the configuration.
    EXPECT_EQ(failedText, "bkcolor=255;bold=Y");
}

// Runs every test above once for each engine in TestEngines.
INSTANTIATE_TEST_SUITE_P(Engines, AppServerProviders, testing::ValuesIn(TestEngines), EngineName);

} // namespace

namespace {

/// The application server as a client in another process reaches it: calls only, no cells.
class TCallsOnly : public DispatchObject {
public:
    // Wraps a server so that only Invoke is available. The object is not a TCellPacketSource, so
    // clients on it must take the call path.
    explicit TCallsOnly(Variant server) : server_(std::move(server)) {}
    Variant Invoke(const std::string& name, DispatchKind kind, DispatchArgs& args) override {
        return server_.AsDispatch()->Invoke(name, kind, args);
    }

private:
    Variant server_;
};

/// Every header value and, after "|", every value of its lines, header by header.
std::vector<std::vector<Variant>> Documents(TInspectionClient& client) {
    std::vector<std::vector<Variant>> documents;
    TClientDataSet& main = client.Main();
    // Fetches packets until none is left, so all headers are local before the walk. Otherwise the
    // loop would stop at the first packet of 40.
    while (main.GetNextPacket() > 0) {
    }
    for (main.First(); !main.Eof(); main.Next()) {
        std::vector<Variant> values;
        // The nested qryBody field is skipped; its lines are appended after "|" markers instead.
        for (TField* field : main.Fields())
            if (field->DataType() != ftDataSet)
                values.push_back(field->Value());
        // Body follows Main's current record, so this walks only the current header's lines.
        for (client.Body().First(); !client.Body().Eof(); client.Body().Next()) {
            values.push_back("|");
            for (TField* field : client.Body().Fields())
                values.push_back(field->Value());
        }
        documents.push_back(std::move(values));
    }
    return documents;
}

} // namespace

// The same year is read twice: once by a client on the server itself and once through TCallsOnly.
// Every header and line value must match.
TEST_P(AppServerProviders, AYearOfDocumentsReadAsCellsHoldsWhatTheCallsSend) {
    Variant server = Server();
    // The test requires the server object to offer cell packets, otherwise both clients would take
    // the same path.
    ASSERT_NE(dynamic_cast<TCellPacketSource*>(server.AsDispatch().get()), nullptr);
    Variant callsOnly(DispatchPtr(std::make_shared<TCallsOnly>(Server())));
    const std::string year = "GMPTA.TA003 >= '20240101' AND GMPTA.TA003 <= '20241231'";
    TInspectionClient cells(server);
    TInspectionClient calls(callsOnly);
    for (TInspectionClient* client : {&cells, &calls}) {
        // 40 records per packet splits the year across many packets, so packet boundaries are
        // compared too.
        client->Main().SetPacketRecords(40); // bodies of many packets
        // Both reads use the full key as order, so document d means the same header in both lists.
        client->Open(year, "GMPTA.TA001, GMPTA.TA002, GMPTA.TA027");
    }
    std::vector<std::vector<Variant>> read = Documents(cells);
    std::vector<std::vector<Variant>> expected = Documents(calls);
    ASSERT_EQ(static_cast<int>(read.size()),
              Count("SELECT COUNT(*) FROM GMPTA WHERE TA003 BETWEEN '20240101' AND '20241231'"));
    ASSERT_EQ(read.size(), expected.size());
    std::size_t lines = 0;
    for (std::size_t d = 0; d < read.size(); ++d) {
        ASSERT_EQ(read[d].size(), expected[d].size()) << "document " << d;
        lines += static_cast<std::size_t>(
            std::count_if(read[d].begin(), read[d].end(), [](const Variant& value) {
                return value.Type() == VarType::String && value.AsString() == "|";
            }));
        for (std::size_t v = 0; v < read[d].size(); ++v)
            EXPECT_TRUE(read[d][v].SameAs(expected[d][v]))
                << "document " << d << ", value " << v << ": " << VarToStrDef(read[d][v], "Null")
                << " against " << VarToStrDef(expected[d][v], "Null");
    }
    EXPECT_EQ(static_cast<int>(lines),
              Count("SELECT COUNT(*) FROM GMPTZ WHERE EXISTS (SELECT 1 FROM GMPTA WHERE "
                    "TA001 = TZ001 AND TA002 = TZ002 AND TA027 = TZ003 AND "
                    "TA003 BETWEEN '20240101' AND '20241231')"));
}

// Cell requests must fail with the same reasons as calls. Before Connect the message is "only
// after a successful Connect", and a logged-in server reports an unknown provider by name.
TEST_P(AppServerProviders, CellsAreRefusedAsTheCallsAreWithTheReason) {
    Variant loggedOut(CreateAppServer(Opener()));
    auto* source = dynamic_cast<TCellPacketSource*>(loggedOut.AsDispatch().get());
    ASSERT_NE(source, nullptr);
    int records = 0;
    try {
        source->GetCellRecords("pvdMain", -1, records, grMetaData | grReset);
        FAIL() << "cells before a login";
    } catch (const EOleException& error) {
        EXPECT_NE(std::string(error.what()).find("only after a successful Connect"),
                  std::string::npos)
            << error.what();
    }
    // Only this second server is logged in, so the error must name the missing provider rather
    // than the login.
    Variant server = Server();
    try {
        dynamic_cast<TCellPacketSource&>(*server.AsDispatch())
            .GetCellRecords("pvdNone", -1, records, grMetaData | grReset);
        FAIL() << "cells of a provider that does not exist";
    } catch (const EOleException& error) {
        EXPECT_NE(std::string(error.what()).find("Provider 'pvdNone' not found"), std::string::npos)
            << error.what();
    }
}
