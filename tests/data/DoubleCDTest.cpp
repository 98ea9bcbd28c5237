// The master-detail data module: sequence numbers of new lines on their own, and in a real
// session on each database engine the keys of new lines, the header key copied into them at
// save, carried and mapped values, lines that change the header, and the status bar counts.
#include "ModuleSession.h"

#include "broker/Brokers.h"
#include "data/DoubleCD.h"
#include "data/KnlBase.h"
#include "data/SocketConnection.h"
#include "outside/appserver/AppServer.h"
#include "platform/datasets/DBClient.h"
#include "platform/datasets/Fields.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Dispatch.h"
#include "platform/rtl/FileUtils.h"
#include "runtime/LibStrs.h"

#include <algorithm>
#include <vector>

namespace {

// ---- sequence numbers, without a server ----

struct TSequenceCase {
    // The SEQ values to store, the string size of the SEQ field, and the number that
    // NextSequenceNo is expected to return.
    std::vector<const char*> numbers;
    int size;
    const char* next;
};

class SequenceNumber : public testing::TestWithParam<TSequenceCase> {};

TEST_P(SequenceNumber, FollowsTheHighestNumberPaddedToTheFieldsSize) {
    TClientDataSet lines(nullptr);
    // The field's size sets the width to which the next number is padded with zeros.
    lines.FieldDefs()->Add("SEQ", ftString, GetParam().size);
    lines.CreateDataSet();
    for (const char* number : GetParam().numbers) {
        lines.Append();
        lines.FieldByName("SEQ")->SetAsString(number);
        lines.Post();
    }
    lines.First();
    std::string next;
    NextSequenceNo(&lines, "SEQ", next);
    EXPECT_EQ(next, GetParam().next);
    // The walk must leave the cursor on the first record, which RecNo reports as 1; on an empty
    // dataset RecNo is -1.
    EXPECT_EQ(lines.RecNo(), lines.IsEmpty() ? -1 : 1) << "the walk leaves the cursor in place";
    // A field name the dataset does not have gives an empty result.
    NextSequenceNo(&lines, "NOSUCH", next);
    EXPECT_EQ(next, "");
}

// A worked case: among "0002", "A01" and " 7 ", the text counts as 0 and " 7 " reads as 7, so 7 +
// 1 = 8 is padded to "0008". "9999" + 1 gives "10000", which is longer than the size of 4 and is
// not cut.
INSTANTIATE_TEST_SUITE_P(
    Numbers, SequenceNumber,
    testing::Values(TSequenceCase{{"0001", "0003"}, 4, "0004"},
                    TSequenceCase{{"0003", "0001"}, 4, "0004"}, // the order does not matter
                    TSequenceCase{{"A01"}, 4, "0001"},          // a text that is no number counts 0
                    TSequenceCase{{"0002", "A01", " 7 "}, 4, "0008"}, TSequenceCase{{}, 4, "0001"},
                    TSequenceCase{{"0041"}, 6, "000042"}, TSequenceCase{{"9999"}, 4, "10000"}));

// ---- the real session ----

/// The inspection document with its lines, its fields as the provider makes them.
class TInspectionDouble : public TdmDouble {
public:
    // Uses the in-process application server and the pvdMain provider; TdmDouble itself builds the
    // header, the lines and the clone.
    explicit TInspectionDouble(TComponent* owner) : TdmDouble(owner) {
        MIDAS->SetServerName(AppServerClassName);
        cdsMain->SetProviderName("pvdMain");
    }
};

class DoubleModuleSession : public TModuleSessionTest<TInspectionDouble> {
protected:
    /// Starts a laboratory inspection (numbered by hand) as the screen adds one.
    static void StartDocument(TInspectionDouble& module, const std::string& number) {
        // Reopening under 1=2 empties the header, and Append then leaves it in insert state, which
        // later tests need before lines can be added.
        OpenWithCondition(module.cdsMain, "1=2", "");
        TClientDataSet& main = *module.cdsMain;
        main.Append();
        main.FieldByName("TA001")->SetAsString("QC19");
        main.FieldByName("TA002")->SetAsString(number);
        main.FieldByName("TA027")->SetAsString("0001");
    }

    static std::string Line(TInspectionDouble& module, const std::string& name) {
        return module.cdsBody1->FieldByName(name)->AsString();
    }

    // Builds the condition for the first QC11 document in key order, read straight from the site's
    // connection.
    std::string FirstDocumentCondition() {
        TSqlRow row = Site()
                          .Connection()
                          .Query("SELECT TA002, TA027 FROM GMPTA WHERE TA001 = 'QC11' ORDER BY "
                                 "TA002, TA027")
                          .Rows.at(0);
        return "GMPTA.TA001 = 'QC11' and GMPTA.TA002 = '" + VarToStr(row[0]) +
               "' and GMPTA.TA027 = '" + VarToStr(row[1]) + "'";
    }
};

TEST_P(DoubleModuleSession, OpeningReadsTheDetailKeysAndOpensTheLinesWithTheHeader) {
    TInspectionDouble& module = Connected("QC01");
    // The detail keys come from the provider, and the sequence field is the last of them.
    EXPECT_EQ(module.DetailKeyFields, "TZ001,TZ002,TZ003,TZ004");
    EXPECT_EQ(module.SequenceField, "TZ004");
    ASSERT_TRUE(module.cdsBody1->Active());
    EXPECT_EQ(module.cdsBody1->FieldByName("CREATOR")->DisplayLabel(), "录入者");

    // Opened again under a condition, the header brings its lines back.
    OpenWithCondition(module.cdsMain, FirstDocumentCondition(), "");
    ASSERT_TRUE(module.cdsBody1->Active());
    EXPECT_GT(module.cdsBody1->RecordCount(), 0);
    // DetailClone holds as many lines as cdsBody1.
    EXPECT_EQ(module.DetailClone->RecordCount(), module.cdsBody1->RecordCount());

    // The numbering field TA002 is paired with TZ002, the detail key in the same place.
    module.NumberingField = "TA002";
    EXPECT_EQ(module.GetNumberingFields(), "TA002,TZ002");
    // Turning automatic numbering off clears SequenceField, and turning it on again restores the
    // last detail key.
    module.SetDetailAutoNumber(false);
    EXPECT_EQ(module.SequenceField, "");
    module.SetDetailAutoNumber(true);
    EXPECT_EQ(module.SequenceField, "TZ004");

    // The designed order is none here: the lines go back to the sequence number.
    module.cdsBody1->SetIndexFieldNames("TZ005");
    // TZ005 is set as the order, and ResetDetailOrder answers true and puts the lines back in
    // TZ004 order.
    EXPECT_TRUE(module.ResetDetailOrder());
    EXPECT_EQ(module.cdsBody1->IndexFieldNames(), "TZ004");
}

TEST_P(DoubleModuleSession, LinesOfANewDocumentTakeItsKeyWhenItIsSaved) {
    StartOnFreshSite();
    TInspectionDouble& module = Connected("QC01");
    StartDocument(module, "QL-LINES-1");
    TClientDataSet& body = *module.cdsBody1;
    for (const char* sequence : {"0001", "0002", "0003"}) {
        body.Append();
        // Until the header is saved, the key fields of a new line hold tilde placeholders. The
        // line already takes the next sequence number and the current user as its creator.
        EXPECT_EQ(Line(module, "TZ001"), "~~~~");
        EXPECT_EQ(Line(module, "TZ002"), "~~~~~~~~~~~");
        EXPECT_EQ(Line(module, "TZ003"), "~~~~");
        EXPECT_EQ(Line(module, "TZ004"), sequence);
        EXPECT_EQ(Line(module, "CREATOR"), "QC01");
        body.Post();
    }
    // SyncDetailKeys copies the header's TA001, TA002 and TA027 into TZ001 to TZ003 of every line
    // and clears the lines' index order.
    module.SyncDetailKeys();
    EXPECT_EQ(body.IndexFieldNames(), "") << "the order comes back";
    for (body.First(); !body.Eof(); body.Next())
        EXPECT_EQ(Line(module, "TZ001") + Line(module, "TZ002") + Line(module, "TZ003"),
                  "QC19QL-LINES-10001");
    // Saving the header saves the three lines in the same apply, and each is stored with FLAG 1.
    ASSERT_TRUE(module.ApplyDataSet(module.cdsMain));
    EXPECT_EQ(Text("SELECT COUNT(*) FROM GMPTZ WHERE TZ001 = 'QC19' AND TZ002 = 'QL-LINES-1' "
                   "AND TZ003 = '0001' AND FLAG = 1"),
              "3");

    // A line added to the stored document being changed takes the header's key at once,
    // and the next number.
    module.cdsMain->Edit();
    // The header is stored and in edit, so the new line takes its key at once. Its sequence number
    // 0004 follows the highest one, 0003.
    body.Append();
    EXPECT_EQ(Line(module, "TZ002"), "QL-LINES-1");
    EXPECT_EQ(Line(module, "TZ003"), "0001");
    EXPECT_EQ(Line(module, "TZ004"), "0004");
    body.Post();
    ASSERT_TRUE(module.ApplyDataSet(module.cdsMain));
    EXPECT_EQ(Text("SELECT COUNT(*) FROM GMPTZ WHERE TZ002 = 'QL-LINES-1'"), "4");
}

TEST_P(DoubleModuleSession, ALineThatCannotTakeTheKeyIsLeftAndTheWalkMovesOn) {
    TInspectionDouble& module = Connected("QC01");
    StartDocument(module, "QL-LINES-2");
    TClientDataSet& body = *module.cdsBody1;
    for (int i = 0; i < 3; ++i) {
        body.Append();
        body.Post();
    }
    // The screen's line check refuses the second line.
    int checked = 0;
    // The check refuses only the line numbered 0002. SyncDetailKeys calls it once per line, skips
    // the refused line, and goes on to the others.
    module.CheckDetailRecord = [&module, &checked] {
        ++checked;
        return module.cdsBody1->FieldByName("TZ004")->AsString() != "0002";
    };
    module.SyncDetailKeys();
    EXPECT_EQ(checked, 3) << "each line once";
    std::vector<std::string> keys;
    // Ordering by TZ004 lines the collected keys up with the sequence numbers 0001 to 0003.
    body.SetIndexFieldNames("TZ004");
    for (body.First(); !body.Eof(); body.Next())
        keys.push_back(Line(module, "TZ002"));
    EXPECT_EQ(keys, (std::vector<std::string>{"QL-LINES-2", "~~~~~~~~~~~", "QL-LINES-2"}));
    // The walk leaves the lines in browse state. Cancel then drops the unsaved header.
    EXPECT_EQ(body.State(), dsBrowse);
    module.cdsMain->Cancel();
}

TEST_P(DoubleModuleSession, ANewLineTakesMappedValuesAndCarriesOnlyIntoEmptyFields) {
    TInspectionDouble& module = Connected("QC01");
    StartDocument(module, "QL-LINES-3");
    module.cdsMain->FieldByName("TA007")->SetAsString("2");
    // The carry-over list may hold spaces after its commas. A new line copies these fields from
    // the line before, but only into fields that are still empty.
    module.DetailCarryOverFields = [] { return "TZ005, TZ006, UDF01"; };
    TClientDataSet& body = *module.cdsBody1;
    body.Append();
    body.FieldByName("TZ005")->SetAsString("A");
    body.FieldByName("TZ006")->SetAsString("B");
    body.FieldByName("UDF01")->SetAsString("东侧");
    body.Post();

    // TZ005 is filled from the header before the carry-over, so it keeps the header's value.
    module.HeaderDetailMap = "TA007->TZ005";
    // Here the header maps TA007 to TZ005, so the new line's TZ005 is "2" from the header, while
    // TZ006 and UDF01 are carried from the first line.
    body.Append();
    EXPECT_EQ(Line(module, "TZ005"), "2");
    EXPECT_EQ(Line(module, "TZ006"), "B");
    EXPECT_EQ(Line(module, "UDF01"), "东侧");
    body.Post();
    module.cdsMain->Cancel();
}

TEST_P(DoubleModuleSession, LinesChangeTheDocumentOnlyWhileItIsOpenForThem) {
    StartOnFreshSite();
    TInspectionDouble& module = Connected("QC02");
    // IsModifying answering true is what lets changes to the lines put the stored header into
    // edit.
    module.IsModifying = [] { return true; };
    OpenWithCondition(module.cdsMain, FirstDocumentCondition(), "");
    TClientDataSet& main = *module.cdsMain;
    TClientDataSet& body = *module.cdsBody1;
    int lines = body.RecordCount();
    ASSERT_GT(lines, 1);
    int flag = main.FieldByName("FLAG")->AsInteger();

    // Deleting a line while the header browses puts it into edit, stamped.
    body.First();
    ASSERT_TRUE(DeleteRecordCascade(&body, false, false));
    EXPECT_EQ(main.State(), dsEdit);
    EXPECT_EQ(main.FieldByName("MODIFIER")->AsString(), "QC02");
    // The stamp stores the counter negated and raised by one: a header with FLAG 3 shows -4 until
    // it is saved.
    EXPECT_EQ(main.FieldByName("FLAG")->AsInteger(), -(flag + 1));
    ASSERT_TRUE(module.ApplyDataSet(&main));
    EXPECT_EQ(body.RecordCount(), lines - 1);

    // With the marking off (a screen loading many lines) the header stays as it is.
    module.MarkHeaderOnDetailChange = false;
    body.First();
    body.Edit();
    body.FieldByName("TZ005")->SetAsString("X");
    body.Post();
    EXPECT_EQ(main.State(), dsBrowse);
    // CancelUpdates drops the line's unsaved change and leaves the header in browse.
    main.CancelUpdates();

    // Without the header being added or changed, no line can be added.
    EXPECT_EQ(main.State(), dsBrowse);
    // While the header is neither inserted nor in edit, adding a line raises EAbort, and the lines
    // keep their state and their count.
    EXPECT_THROW(body.Append(), EAbort);
    EXPECT_EQ(body.State(), dsBrowse);
    EXPECT_EQ(body.RecordCount(), lines - 1);
}

TEST_P(DoubleModuleSession, TheStatusBarCountsHeadersOrLines) {
    TInspectionDouble& module = Connected("QC01");
    std::vector<std::string> shown;
    bool browsePage = true;
    // The callbacks decide the count shown: the number of headers while the browse page shows, and
    // the number of lines otherwise.
    module.BrowsePageShowing = [&browsePage] { return browsePage; };
    module.DetailAreaVisible = [] { return true; };
    module.ShowRecordCount = [&shown](const std::string& caption, const std::string& count) {
        shown.push_back(caption + " " + count);
    };
    OpenWithCondition(module.cdsMain, "GMPTA.TA001 = 'QC11'", "GMPTA.TA002");
    module.cdsMain->Next();
    ASSERT_FALSE(shown.empty());
    // After Next on the browse page, the status bar shows the current header, the second, over
    // RecordTotal.
    EXPECT_EQ(shown.back(), "单头笔数 2/" + std::to_string(module.RecordTotal));

    browsePage = false;
    module.cdsBody1->Last();
    // Off the browse page, standing on the last line shows the line count over itself.
    EXPECT_EQ(shown.back(), "单身笔数 " + std::to_string(module.cdsBody1->RecordCount()) + "/" +
                                std::to_string(module.cdsBody1->RecordCount()));
    OpenWithCondition(module.cdsMain, "1=2", "");
    module.cdsMain->First();
    // With no header open for lines, the line caption shows 0/0.
    EXPECT_EQ(shown.back(), "单身笔数 0/0");
}

TEST_P(DoubleModuleSession, LinesTheUsersDataRightsRefuseStopTheAction) {
    TInspectionDouble& module = Connected("QC01");
    ConnectHost(*module.Broker);
    OpenWithCondition(module.cdsMain, FirstDocumentCondition(), "");
    ASSERT_GT(module.cdsBody1->RecordCount(), 1);
    EXPECT_TRUE(module.CheckDataRights()) << "the demo site keeps no record-level rights";
    EXPECT_TRUE(driver.Dialogs().empty());

    // The server's answer: how many lines the user may use, and their keys.
    Variant answer;
    // The module's AppServer becomes a dispatch table whose GetBaseLimitedRecs returns whatever
    // answer holds when it is called, so each check below can change the server's reply.
    auto rights = std::make_shared<DispatchTable>();
    rights->AddMethod("GetBaseLimitedRecs", [&answer](DispatchArgs&) { return answer; });
    module.AppServer = Variant(DispatchPtr(rights));
    driver.AnswerDialog(mrOk);
    // An answer that allows zero lines fails the check. The dialog is answered in advance so the
    // check can finish.
    answer = VarArrayOf({0, VarArrayOf({})});
    EXPECT_FALSE(module.CheckDataRights());

    module.cdsBody1->First();
    std::string firstLine;
    // Builds the key of the first line the way the answer lists keys: the four key fields, each
    // padded to its field's size and joined by "-".
    for (const char* name : {"TZ001", "TZ002", "TZ003", "TZ004"}) {
        TField* field = module.cdsBody1->FieldByName(name);
        firstLine += (firstLine.empty() ? "" : "-") + PadRight(field->AsString(), field->Size());
    }
    driver.AnswerDialog(mrOk);
    // Only the first line is allowed, so the check fails and stops on the second line, the first
    // one that is not named.
    answer = VarArrayOf({1, VarArrayOf({firstLine})});
    EXPECT_FALSE(module.CheckDataRights());
    EXPECT_EQ(module.cdsBody1->RecNo(), 2) << "the lines stand on the first one refused";

    // An allowed count equal to all the lines passes with no dialog, which leaves only the two
    // dialogs shown by the two refusals.
    answer = VarArrayOf({module.cdsBody1->RecordCount(), VarArrayOf({})});
    EXPECT_TRUE(module.CheckDataRights());
    ASSERT_EQ(driver.Dialogs().size(), 2u);
    EXPECT_EQ(driver.Dialogs()[0].Text.substr(0, 7), "E200572");
    EXPECT_EQ(driver.Dialogs()[1].Text.substr(0, 7), "E200573");
}

TEST_P(DoubleModuleSession, ARefusedLineIsShownAsASaveErrorAndLogged) {
    StartOnFreshSite();
    std::string condition = FirstDocumentCondition();
    TInspectionDouble& first = Connected("QC01");
    TInspectionDouble& second = Connected("QC02");
    std::vector<std::string> captions;
    // Both modules edit the same first line. Each records the caption of every message box and
    // answers IDOK.
    for (TInspectionDouble* module : {&first, &second}) {
        module->IsModifying = [] { return true; };
        module->MarkHeaderOnDetailChange = false; // only the line is in the save
        module->ScreenMessageBox = [&captions](const std::string&, const std::string& caption,
                                               unsigned) {
            captions.push_back(caption);
            return IDOK;
        };
        OpenWithCondition(module->cdsMain, condition, "");
        module->cdsBody1->First();
        module->cdsBody1->Edit();
        module->cdsBody1->FieldByName("TZ005")->SetAsString(module == &first ? "1" : "2");
        module->cdsBody1->Post();
    }
    // The first save goes through without any message. The second is refused with a save-error
    // box, keeps its own value, and writes a log that has a context part and a previous-error
    // part.
    ASSERT_TRUE(first.ApplyDataSet(first.cdsMain));
    EXPECT_TRUE(captions.empty());
    EXPECT_FALSE(second.ApplyDataSet(second.cdsMain));
    EXPECT_NE(std::find(captions.begin(), captions.end(), "保存错误"), captions.end());
    EXPECT_EQ(second.cdsBody1->FieldByName("TZ005")->AsString(), "2") << "the change is kept";
    std::string log =
        folder.Path() + "client/Log/Alert_保存失败_" + FormatDateTime("yyyymmdd", Date()) + ".log";
    std::string text = ReadFileText(log);
    EXPECT_NE(text.find("Context :"), std::string::npos) << log;
    EXPECT_NE(text.find("PreviousError :"), std::string::npos) << log;
}

// Runs every session test once for each engine in HostEngines.
INSTANTIATE_TEST_SUITE_P(Engines, DoubleModuleSession, testing::ValuesIn(HostEngines),
                         HostEngineName);

} // namespace
