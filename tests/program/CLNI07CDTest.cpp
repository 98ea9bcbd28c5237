// The inspection record data module in a real session: the in-process application server and
// the host's validator and counter on the demo site of each database engine. Designed fields,
// new-record defaults, every validator with its refusal, the cleanroom fill, the level limits,
// the judgement, and a whole document from its type to its second save.
#include "data/ModuleSession.h"

#include "broker/Brokers.h"
#include "data/KnlBase.h"
#include "platform/datasets/DBClient.h"
#include "platform/datasets/Fields.h"
#include "platform/rtl/DateUtils.h"
#include "program/CLNI07CD.h"
#include "runtime/LibStrs.h"
#include "runtime/PropHelpers.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// Fixture for the inspection module in a session, parameterised by host engine. Its helpers
// connect a module, start a new header record, type into fields through their validators, and
// collect the codes of the messages shown.
class InspectionModule : public TModuleSessionTest<TdmCLNI07> {
protected:
    /// A module connected as `user` with the host's objects, numbering through the broker
    /// the way the screen asks for the next number.
    TdmCLNI07& Inspector(const std::string& user = "QC01") {
        // The host's objects are connected before the numbering callback is installed, because the
        // callback calls through the module's broker.
        TdmCLNI07& module = Connected(user);
        ConnectHost(*module.Broker);
        // The callback reads TA003 when it is called, not when it is installed. The next number
        // therefore follows whatever document date the record holds when the screen asks for one.
        module.GetNextDocNo = [&module] {
            std::string number;
            // QueryMaxSeq fills `number` by its out parameter. An empty string is returned if it
            // leaves the parameter untouched.
            module.Broker->QueryMaxSeq(module.cdsMain, module.HeaderTable, module.KeyFields,
                                       module.cdsMain->FieldByName("TA003")->AsString(), number);
            return number;
        };
        return module;
    }

    /// A new inspection, as the screen adds one: the server's date refreshed, no document
    /// shown, a new header record.
    void StartNew(TdmCLNI07& module) {
        // The server date is refreshed before the append so that the new record's date defaults
        // (TA003 and TA011) take today's value.
        module.RefreshServerDate();
        // A condition that no row meets opens the header with its structure but no document, which
        // leaves Append an empty set to add to.
        OpenWithCondition(module.cdsMain, "1=2", "");
        module.cdsMain->Append();
    }

    /// Types a value into a header field as an editor would.
    static void Enter(TdmCLNI07& module, const std::string& name, const std::string& text) {
        TClientDataSet& main = *module.cdsMain;
        // A browsed record must be put in edit first. In insert or edit state the text is written
        // straight away.
        if (main.State() == dsBrowse)
            main.Edit();
        // SetText runs the field's OnValidate handler, so a refusal raised there reaches the
        // caller just as it would from an editor.
        main.FieldByName(name)->SetText(text);
    }

    // Reads the field as a string, so a null reads as empty and numbers as their text.
    static std::string Value(TdmCLNI07& module, const std::string& name) {
        return module.cdsMain->FieldByName(name)->AsString();
    }

    /// The kind and code of every message shown ("E100012"), in order.
    std::vector<std::string> Messages() const {
        std::vector<std::string> codes;
        for (const TDialogRecord& dialog : driver.Dialogs())
            codes.push_back(dialog.Text.substr(0, dialog.Text.find(' ')));
        return codes;
    }

    /// A cleanroom of the demo site whose level sets every limit, and one whose level
    /// leaves some unspecified.
    std::string Cleanroom(bool everyLimit) {
        // The first condition needs all four limit columns MD002 to MD005 set. The second needs at
        // least one of MD003 to MD005 null and does not look at MD002.
        std::string condition = everyLimit
                                    ? "MD002 IS NOT NULL AND MD003 IS NOT NULL AND MD004 IS NOT "
                                      "NULL AND MD005 IS NOT NULL"
                                    : "(MD003 IS NULL OR MD004 IS NULL OR MD005 IS NULL)";
        // The first cleanroom by ME001 is taken, so the choice is stable across runs on the same
        // site.
        return Text("SELECT ME001 FROM GMPME JOIN GMPMD ON MD001 = ME003 WHERE " + condition +
                    " ORDER BY ME001");
    }
};

TEST_P(InspectionModule, TheDesignedFieldsCarryTheirSizesLabelsFlagsAndHandlers) {
    TdmCLNI07& module = Connected("QC01");
    struct TCase {
        const char* name;
        int size;
        const char* label;
        bool readOnly;
        bool visible;
    };
    // Each row gives a header field with its expected size, display label, read-only flag and
    // visibility, checked by its component name "cdsMain" plus the field name.
    const TCase cases[] = {
        {"TA001", 4, "单别", false, true},
        {"TA002", 11, "单号", false, true},
        {"TA027", 4, "次数", false, true},
        {"TA005", 10, "检验周期编号", true, true},
        {"TA023", 10, "级别", true, true},
        {"TA014", 255, "备注", false, true},
        {"TA032", 80, "判定说明", false, true},
        {"TA012", 1, "审核码", false, false},
        {"TA004C6", 20, "工作中心名称", true, false},
    };
    for (const TCase& c : cases) {
        auto* field =
            dynamic_cast<TStringField*>(module.FindComponent(std::string("cdsMain") + c.name));
        ASSERT_NE(field, nullptr) << c.name;
        EXPECT_EQ(field->Size(), c.size) << c.name;
        EXPECT_EQ(field->DisplayLabel(), c.label) << c.name;
        EXPECT_EQ(field->ReadOnly(), c.readOnly) << c.name;
        EXPECT_EQ(field->Visible(), c.visible) << c.name;
    }
    // TA028 is expected as a float field, unlike the string fields in the table above.
    EXPECT_NE(dynamic_cast<TFloatField*>(module.FindComponent("cdsMainTA028")), nullptr);
    EXPECT_FALSE(module.FindComponent("cdsMainUDF51") == nullptr);
    EXPECT_FALSE(module.cdsMain->FieldByName("UDF62")->Visible());
    // Only the presence of OnValidate handlers on TA003 and TA018 is checked here. Their behaviour
    // is tested by the refusal and judgement tests.
    EXPECT_TRUE(module.cdsMain->FieldByName("TA003")->OnValidate);
    EXPECT_TRUE(module.cdsMain->FieldByName("TA018")->OnValidate);
    EXPECT_EQ(module.cdsMain->ProviderName(), "pvdMain");
    // The lines open with the header, through its dataset field.
    ASSERT_TRUE(module.cdsBody1->Active());
    // The lines are nested in the header through the dataset field cdsMainqryBody, so they open
    // and move with the header record.
    EXPECT_EQ(module.cdsBody1->DataSetField(), module.FindComponent("cdsMainqryBody"));
    EXPECT_FALSE(module.cdsBody1->FieldByName("UDF57")->Visible());
    EXPECT_TRUE(module.cdsBody1->FieldByName("UDF56")->Visible());
    EXPECT_EQ(module.DetailKeyFields, "TZ001,TZ002,TZ003,TZ004");
    EXPECT_EQ(module.SequenceField, "TZ004");
}

TEST_P(InspectionModule, TheBrowseGridsMarkerColumnShowsWhetherTheRecordIsSelected) {
    TdmCLNI07& module = Connected("QC01");
    // The marker field is expected at index 0 of the header's fields, hidden and read-only until
    // the grid asks for multi-select.
    TField* marker = module.MultiSelected;
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(module.cdsMain->Fields()[0], marker);
    EXPECT_EQ(marker->DisplayLabel(), "选定");
    EXPECT_EQ(marker->Size(), 1);
    EXPECT_TRUE(marker->ReadOnly());
    EXPECT_FALSE(marker->Visible());
    module.SetMultiSelectVisible(true);
    EXPECT_TRUE(marker->Visible());

    // A real open rebuilds the field list, so this checks that the marker is still the first field
    // afterwards.
    OpenWithCondition(module.cdsMain, "GMPTA.TA001 = 'QC11'", "GMPTA.TA002");
    ASSERT_EQ(module.cdsMain->Fields()[0], marker) << "added once, kept through every open";
    // With no IsRecordSelected callback installed, every record shows "N".
    EXPECT_EQ(marker->DisplayText(), "N");
    std::string selected = module.cdsMain->FieldByName("TA002")->AsString();
    // The callback is read when the text is drawn, so the current record shows "Y" as soon as it
    // is installed, without reopening. `selected` is a local of the test and outlives every call.
    module.IsRecordSelected = [&module, &selected] {
        return module.cdsMain->FieldByName("TA002")->AsString() == selected;
    };
    EXPECT_EQ(marker->DisplayText(), "Y");
    // The next record has another TA002, so the same callback now answers "N".
    module.cdsMain->Next();
    EXPECT_EQ(marker->DisplayText(), "N");
}

TEST_P(InspectionModule, TheProgramsServerLookUpsAnswer) {
    TdmCLNI07& module = Inspector();
    TBrokers& broker = *module.Broker;
    Variant rows;
    ASSERT_TRUE(broker.QueryData("NUMFD", "01", VarArrayOf({"GMPTA"}), rows));
    bool found = false;
    // Each returned row is read as field name, then capacity, then decimals. Every TA018 row
    // overwrites `found`, so the last TA018 row decides.
    for (const Variant& row : rows.Array().Items())
        if (VarToStr(row[0]) == "TA018")
            found = VarToStr(row[1]) == "12" && VarToStr(row[2]) == "0";
    EXPECT_TRUE(found) << "the capacity of the particle count";
    Variant row;
    // Results are checked by the return value only; the row filled in is not looked at.
    EXPECT_TRUE(broker.CheckValue("CMSMQ", "71", VarArrayOf({"QC12", "Y4", "4"}), row));
    EXPECT_TRUE(broker.CheckValue("ADMMQ", "02", VarArrayOf({"CLNI07", "QC12"}), row));
    // Same query as the line above with QC11 instead of QC12, expected to find nothing.
    EXPECT_FALSE(broker.CheckValue("ADMMQ", "02", VarArrayOf({"CLNI07", "QC11"}), row));
    // The server publishes the key fields of the lines and of the header. The header key includes
    // the count TA027 as well as type and number.
    EXPECT_EQ(broker.ServerData.Values("D11_KEY"), "TZ001,TZ002,TZ003,TZ004");
    EXPECT_EQ(broker.ServerData.Values("M11_KEY"), "TA001,TA002,TA027");
}

TEST_P(InspectionModule, ANewInspectionStartsAwaitingJudgementWithTodaysDate) {
    TdmCLNI07& module = Inspector();
    StartNew(module);
    // The expected value is built from the client's date, so this assumes the client and server
    // agree on the day.
    std::string today = FormatDateTime("yyyymmdd", Date());
    EXPECT_EQ(Value(module, "TA003"), today);
    EXPECT_EQ(Value(module, "TA011"), today);
    // Each pair is a header field and the default it must hold on a freshly appended record.
    for (auto [name, value] : {std::pair{"TA007", "1"},
                               {"TA012", "N"},
                               {"TA022", "1"},
                               {"TA024", "0"},
                               {"TA026", "0"},
                               {"TA025", "N"}})
        EXPECT_EQ(Value(module, name), value) << name;
    // A new record starts with judgement deferred and without automatic numbering. Automatic
    // numbering is switched on only by entering a type, as the whole-document test shows.
    EXPECT_TRUE(module.DeferJudgement);
    EXPECT_FALSE(module.AutoNumber);
    EXPECT_EQ(Value(module, "CREATOR"), "QC01");
    // A new record's FLAG starts at -1. The whole-document test shows each save of a stored record
    // raising FLAG by one.
    EXPECT_EQ(module.cdsMain->FieldByName("FLAG")->AsInteger(), -1);
}

TEST_P(InspectionModule, TheNextCountFollowsTheHighestCountOfTheNumber) {
    TdmCLNI07& module = Inspector();
    // Picks a number whose highest non-voided count is exactly 0002, so the next count can be
    // predicted as 0003.
    TSqlResult repeated = Site().Connection().Query(
        "SELECT TA001, TA002, MAX(TA027) FROM GMPTA WHERE TA012 <> 'V' GROUP BY TA001, TA002 "
        "HAVING MAX(TA027) = '0002' ORDER BY TA001, TA002");
    ASSERT_FALSE(repeated.Rows.empty()) << "the demo site repeats failed inspections";
    std::string type = VarToStr(repeated.Rows[0][0]);
    std::string number = VarToStr(repeated.Rows[0][1]);
    StartNew(module);
    // Without this, entering the type would ask the counter for a new number and overwrite the
    // number entered next.
    module.SkipNextValidation = true; // the type alone, without a number of its own
    Enter(module, "TA001", type);
    Enter(module, "TA002", number);
    // A stored number with highest count 0002 gives count 0003.
    EXPECT_EQ(Value(module, "TA027"), "0003");
    Enter(module, "TA002", "ZZ-NEVER");
    // A number that is not stored starts at 0001.
    EXPECT_EQ(Value(module, "TA027"), "0001");
    // Neither entry shows a message.
    EXPECT_TRUE(Messages().empty());
}

struct TJudgementCase {
    // Index i of `limits` and `counts` pairs TA028..TA031 with TA018..TA021. An empty optional
    // clears the field.
    std::optional<double> limits[4];
    std::optional<double> counts[4];
    const char* judgement;
};

TEST_P(InspectionModule, TheJudgementComparesEverySpecifiedLimit) {
    TdmCLNI07& module = Inspector();
    StartNew(module);
    // Expected results are "1" when there is no limit to judge by, "2" when every set limit is
    // met, and "3" when any set count exceeds its limit. In the second case TA019 = 30 against a
    // TA019 limit of 29 gives "3"; a count equal to its limit still gives "2".
    const TJudgementCase cases[] = {
        {{3520, 29, 500, 15}, {3000, 20, 400, 10}, "2"},
        {{3520, 29, 500, 15}, {3000, 30, 400, 10}, "3"},
        {{3520, 29, 500, 15}, {3520, 29, 500, 15}, "2"}, // at the limit passes
        {{3520, 29, 500, 15}, {std::nullopt, std::nullopt, std::nullopt, 16}, "3"},
        {{3520, 29, 500, 15}, {}, "2"}, // no count counts 0
        // A limit the standard does not set takes no part.
        {{3520, std::nullopt, 500, std::nullopt}, {3000, 999999999999, 400, 999999999999}, "2"},
        {{3520, std::nullopt, 500, std::nullopt}, {3521, 0, 0, 0}, "3"},
        {{0, 0, 0, 0}, {0, 0, 0, 1}, "3"},
        // No limit at all: nothing to judge by.
        {{}, {999999999999, 999999999999, 999999999999, 999999999999}, "1"},
    };
    const char* limitNames[] = {"TA028", "TA029", "TA030", "TA031"};
    const char* countNames[] = {"TA018", "TA019", "TA020", "TA021"};
    // With the level's validator removed, assigning a level loads no limits from the site, so each
    // case's hand-set limits stay as written.
    module.cdsMain->FieldByName("TA023")->OnValidate = nullptr; // the level's limits are set here
    AssignFieldText(module.cdsMain->FieldByName("TA023"), "EU-A-S", false);
    for (const TJudgementCase& c : cases) {
        for (int i = 0; i < 4; ++i) {
            TField* limit = module.cdsMain->FieldByName(limitNames[i]);
            TField* count = module.cdsMain->FieldByName(countNames[i]);
            // Each pair is the limit field and the count field at index i, each with its value
            // from the case.
            for (auto [field, value] : {std::pair{limit, c.limits[i]}, {count, c.counts[i]}}) {
                // The read-only flag is saved and restored so a designed read-only field can still
                // be filled by the test.
                bool readOnly = field->ReadOnly();
                field->SetReadOnly(false);
                value ? field->SetAsFloat(*value) : field->Clear();
                field->SetReadOnly(readOnly);
            }
        }
        // Called directly, as when a count edit is left. The empty `{}` count case shows that null
        // counts are judged as 0.
        module.JudgeCounts();
        // Only index 1 of the case is printed on failure, to tell the cases apart.
        EXPECT_EQ(Value(module, "TA022"), c.judgement)
            << testing::PrintToString(c.limits[1]) << " " << testing::PrintToString(c.counts[1]);
    }
    // Without a level the fields' leftovers are no limits.
    AssignFieldText(module.cdsMain->FieldByName("TA023"), "", false);
    module.JudgeCounts();
    EXPECT_EQ(Value(module, "TA022"), "1");
}

TEST_P(InspectionModule, EnteringTheCleanroomFillsItsDataAndLimitsWithoutJudging) {
    TdmCLNI07& module = Inspector();
    std::string room = Cleanroom(true);
    // ME002..ME014 are read in the same order as the header fields they are compared with below.
    TSqlRow master = Site()
                         .Connection()
                         .Query("SELECT ME002, ME003, ME004, ME005, ME007, ME008, ME013, ME014 "
                                "FROM GMPME WHERE ME001 = ?",
                                {room})
                         .Rows.at(0);
    StartNew(module);
    // The count is entered before the cleanroom. Judgement is still deferred on a new record, so
    // nothing is judged yet.
    Enter(module, "TA018", "999999999999"); // the largest count, far above any limit
    Enter(module, "TA004", room);
    // Each ME column of the cleanroom row must reach its header field when the cleanroom is
    // entered.
    EXPECT_EQ(Value(module, "TA004C"), VarToStr(master[0]));
    EXPECT_EQ(Value(module, "TA023"), VarToStr(master[1]));
    EXPECT_EQ(Value(module, "TA004C2"), VarToStr(master[2]));
    EXPECT_EQ(Value(module, "TA004C3"), VarToStr(master[3]));
    EXPECT_EQ(Value(module, "TA007"), VarToStr(master[4]));
    EXPECT_EQ(Value(module, "TA005"), VarToStr(master[5]));
    EXPECT_EQ(Value(module, "TA004C4"), VarToStr(master[6]));
    EXPECT_EQ(Value(module, "TA004C5"), VarToStr(master[7]));
    EXPECT_EQ(Value(module, "TA005C"),
              Text("SELECT MB002 FROM GMPMB WHERE MB001 = '" + VarToStr(master[5]) + "'"));
    // The limit TA028 comes from the level's MD002. The level itself is the cleanroom's ME003,
    // which went into TA023.
    EXPECT_EQ(Value(module, "TA028"),
              Text("SELECT MD002 FROM GMPMD WHERE MD001 = '" + VarToStr(master[1]) + "'"));
    EXPECT_EQ(Value(module, "TA022"), "1") << "judged only when a count edit is left";
    // Entering the cleanroom ends the deferral without judging, so the next validation of the room
    // judges.
    EXPECT_FALSE(module.DeferJudgement);

    // Any later level validation judges.
    Enter(module, "TA004", room);
    // TA018 = 999999999999 exceeds the TA028 limit that every such level sets, so the judgement is
    // "3".
    EXPECT_EQ(Value(module, "TA022"), "3");

    // Clearing the cleanroom empties what came with it; its type stays.
    Enter(module, "TA007", "2");
    Enter(module, "TA004", "");
    // Every field that the cleanroom filled, or that follows from it, reads empty afterwards.
    for (const char* name :
         {"TA004C", "TA023", "TA004C2", "TA004C3", "TA005", "TA008", "TA009", "TA010"})
        EXPECT_EQ(Value(module, name), "") << name;
    EXPECT_EQ(Value(module, "TA007"), "1");
    // TA004C4 and TA004C5 keep the values the cleanroom gave them.
    EXPECT_EQ(Value(module, "TA004C4"), VarToStr(master[6]));
    EXPECT_EQ(Value(module, "TA004C5"), VarToStr(master[7]));
}

TEST_P(InspectionModule, ALevelWithUnspecifiedLimitsLeavesThemOutOfTheJudgement) {
    TdmCLNI07& module = Inspector();
    std::string room = Cleanroom(false);
    ASSERT_NE(room, "<none>") << "the demo site has levels without some limits";
    StartNew(module);
    Enter(module, "TA004", room);
    // Deferral is ended by hand so that re-entering the cleanroom judges.
    module.DeferJudgement = false;
    int unspecified = 0;
    for (auto [limit, count] :
         {std::pair{"TA028", "TA018"}, {"TA029", "TA019"}, {"TA030", "TA020"}, {"TA031", "TA021"}})
        if (module.cdsMain->FieldByName(limit)->IsNull()) {
            Enter(module, count, "999999999999");
            ++unspecified;
        }
    ASSERT_GT(unspecified, 0);
    Enter(module, "TA004", room); // judges again
    EXPECT_EQ(Value(module, "TA022"), "2") << "only the unspecified limits were exceeded";
}

// ---- refusals ------------------------------------------------------------------------------

struct TRefusal {
    // The header field to type into, the text to type, and the message code expected for the
    // refusal.
    const char* field;
    const char* entry;
    const char* message;
};

// Groups the refusal tests in their own suite, instantiated per engine like the parent.
class InspectionRefusal : public InspectionModule {
protected:
    /// Enters a value the validator must refuse: the message is shown, the change aborts,
    /// the record stays in insert and the field keeps what it had.
    void ExpectRefused(TdmCLNI07& module, const TRefusal& refusal) {
        TField* field = module.cdsMain->FieldByName(refusal.field);
        std::string before = field->AsString();
        // Dialogs are counted before the entry so that exactly one new message can be required.
        std::size_t shown = driver.Dialogs().size();
        // The answer is queued before SetText so that the validator's message dialog is closed
        // with OK during the call.
        driver.AnswerDialog(mrOk);
        bool aborted = false;
        try {
            field->SetText(refusal.entry);
        } catch (const EAbort&) {
            aborted = true;
        }
        EXPECT_TRUE(aborted) << refusal.field << " " << refusal.entry << ": no abort";
        // ASSERT stops the helper here, so Messages().back() is never read when no dialog was
        // shown.
        ASSERT_EQ(driver.Dialogs().size(), shown + 1) << refusal.field << " " << refusal.entry;
        EXPECT_EQ(Messages().back(), refusal.message) << refusal.field << " " << refusal.entry;
        EXPECT_EQ(module.cdsMain->State(), dsInsert);
        // The field must keep its earlier text, so each refusal leaves the record ready for the
        // next entry.
        EXPECT_EQ(field->AsString(), before) << refusal.field;
    }
};

TEST_P(InspectionRefusal, EveryValidatorRefusesWithItsMessageAndKeepsTheRecord) {
    // A fresh site is used because this test changes stored rows before connecting.
    StartOnFreshSite();
    TSqlRow voided = Site()
                         .Connection()
                         .Query("SELECT TA001, TA002, TA027 FROM GMPTA WHERE TA001 = 'QC19' "
                                "ORDER BY TA002")
                         .Rows.at(0);
    // Every count of the first QC19 number is voided, since the update names no TA027.
    Site().Connection().Execute("UPDATE GMPTA SET TA012 = 'V' WHERE TA001 = ? AND TA002 = ?",
                                {voided[0], voided[1]});
    // Picks a QC11 number whose count 0001 is stored, to enter that same key again.
    TSqlRow existing = Site()
                           .Connection()
                           .Query("SELECT TA002, TA027 FROM GMPTA WHERE TA001 = 'QC11' "
                                  "AND TA027 = '0001' ORDER BY TA002")
                           .Rows.at(0);
    TdmCLNI07& module = Inspector();
    // SYS011 is expected as six characters, so appending "01" gives a first-of-month date.
    std::string closedMonth = module.Broker->GetSysParam("SYS011");
    ASSERT_EQ(closedMonth.size(), 6u);
    // Dates as the user types them in the company's date order.
    std::string beforeClosing = FormatDateTime("yyyy/mm/dd", YMDToDate(closedMonth + "01") - 1);
    StartNew(module);
    // All entries go into one record in order. Each refusal leaves its field unchanged, so later
    // entries are unaffected by earlier ones.
    const TRefusal refusals[] = {
        {"TA018", "-1", "E100012"},
        {"TA019", "-7", "E100012"},
        {"TA020", "-999999999999", "E100012"},
        {"TA021", "-1", "E100012"},
        {"TA017", "-1", "E100012"},
        {"TA003", beforeClosing.c_str(), "E100013"},
        {"TA003", "1752/12/31", "E000005"},
        {"TA003", "2024/02/30", "E000005"},
        {"TA001", "QCXX", "E100007"},
        {"TA004", "NO-ROOM", "E000001"},
    };
    for (const TRefusal& refusal : refusals)
        ExpectRefused(module, refusal);

    // A voided number takes no more inspections; an existing inspection is no new one.
    module.SkipNextValidation = true;
    Enter(module, "TA001", VarToStr(voided[0]));
    // Entering the voided number must be refused with E200204.
    ExpectRefused(module, {"TA002", VarToStr(voided[1]).c_str(), "E200204"});
    module.SkipNextValidation = true;
    Enter(module, "TA001", "QC11");
    module.SkipNextValidation = true;
    // The existing number is set without validation, so the refusal tested next comes from the
    // count TA027 alone.
    Enter(module, "TA002", VarToStr(existing[0]));
    ExpectRefused(module, {"TA027", VarToStr(existing[1]).c_str(), "E000002"});

    // The record took what the validators allowed, and more entries still go in.
    Enter(module, "TA018", "0");
    EXPECT_EQ(Value(module, "TA018"), "0");
    // No unexpected dialog or problem was recorded during all these entries.
    EXPECT_TRUE(driver.Problems().empty()) << driver.Problems();
}

// The counts are NUMERIC(12,0): twelve whole digits are saved and read back exactly, what
// the column cannot keep is refused as it is entered, naming the field and the limit, and
// leaves the rest of the record as typed.
TEST_P(InspectionModule, CountsKeepToTheirColumnsDigitsFromEntryToTheSave) {
    // A fresh site keeps the save below from depending on rows left by other tests.
    StartOnFreshSite();
    TdmCLNI07& module = Inspector("QC01");
    StartNew(module);
    Enter(module, "TA001", "QC11");
    Enter(module, "TA004", Cleanroom(true));
    Enter(module, "TA017", "5");
    for (const char* count : {"TA018", "TA019", "TA020", "TA021"})
        Enter(module, count, "999999999999");
    // A free-text value, checked below to show that refusals leave other fields as typed.
    Enter(module, "TA032", "十二位计数");

    // Local to this test; it hides the namespace-level TRefusal and holds the expected limit text
    // instead of a message code.
    struct TRefusal {
        const char* Field;
        const char* Entry;
        const char* Limit;
    };
    // Two entries go past twelve whole digits and two have a fraction. Each must fail with
    // EDatabaseError naming the field's label in quotes and the limit broken.
    const TRefusal refusals[] = {
        {"TA018", "1000000000000", "12 digits before the decimal point"},
        {"TA019", "1e12", "12 digits before the decimal point"},
        {"TA020", "1.5", "more decimals than the 0"},
        {"TA021", "9999999999999.5", "more decimals than the 0"},
    };
    for (const TRefusal& refusal : refusals) {
        SCOPED_TRACE(std::string(refusal.Field) + " <- " + refusal.Entry);
        TField* field = module.cdsMain->FieldByName(refusal.Field);
        try {
            Enter(module, refusal.Field, refusal.Entry);
            // Reached only when the entry was accepted, which fails the case and shows what was
            // stored.
            ADD_FAILURE() << "stored as " << field->AsString();
        } catch (const EDatabaseError& error) {
            std::string message = error.what();
            EXPECT_NE(message.find("'" + field->DisplayLabel() + "'"), std::string::npos)
                << message;
            EXPECT_NE(message.find(refusal.Limit), std::string::npos) << message;
        }
        // After each refusal the field still holds its earlier twelve nines and the record stays
        // in insert.
        EXPECT_EQ(field->AsString(), "999999999999");
        EXPECT_EQ(module.cdsMain->State(), dsInsert);
    }
    EXPECT_EQ(Value(module, "TA032"), "十二位计数");
    EXPECT_EQ(Value(module, "TA017"), "5");

    // The record is saved with the largest counts still in place.
    ASSERT_TRUE(module.ApplyDataSet(module.cdsMain)) << driver.Problems();
    std::string condition;
    // The key condition built from the saved record is used to query it back.
    ASSERT_TRUE(module.GetKeyCondition(condition));
    // The raw SQL key names type, number and count, since the number alone can have several
    // counts.
    std::string key = " FROM GMPTA WHERE TA001 = 'QC11' AND TA002 = '" + Value(module, "TA002") +
                      "' AND TA027 = '" + Value(module, "TA027") + "'";
    OpenWithCondition(module.cdsMain, condition, "");
    ASSERT_EQ(module.cdsMain->RecordCount(), 1);
    for (const char* count : {"TA018", "TA019", "TA020", "TA021"}) {
        // The stored column and the reopened field must both read back all twelve digits, and
        // AsLargeInt must equal the integer without loss.
        EXPECT_EQ(Text(std::string("SELECT ") + count + key), "999999999999") << count;
        EXPECT_EQ(Value(module, count), "999999999999") << count;
        EXPECT_EQ(module.cdsMain->FieldByName(count)->AsLargeInt(), 999999999999LL) << count;
    }
}

// ---- a whole document ----------------------------------------------------------------------

TEST_P(InspectionModule, ADocumentGoesFromItsTypeToItsSecondSaveAndASecondClientIsRefused) {
    // This test saves twice and needs a site that other tests have not changed.
    StartOnFreshSite();
    TdmCLNI07& module = Inspector("QC01");
    TClientDataSet& main = *module.cdsMain;
    std::string room = Cleanroom(true);
    StartNew(module);

    // The type numbers the document by the server's counter and gives its first count.
    Enter(module, "TA001", "QC11");
    // Entering the type fills its description from CMSMQ and switches on numbering by TA002 under
    // the three-field key.
    EXPECT_EQ(Value(module, "TA001C"), Text("SELECT MQ002 FROM CMSMQ WHERE MQ001 = 'QC11'"));
    EXPECT_TRUE(module.AutoNumber);
    EXPECT_EQ(module.NumberingField, "TA002");
    EXPECT_EQ(module.KeyFields, "TA001,TA002,TA027");
    std::string number = Value(module, "TA002");
    // rfind with start position 0 checks that the number begins with today's date.
    EXPECT_EQ(number.rfind(FormatDateTime("yyyymmdd", Date()), 0), 0u)
        << "numbered by day: " << number;
    EXPECT_EQ(Value(module, "TA027"), "0001");
    EXPECT_EQ(Value(module, "TA025"), "N") << "QC11 goes without sign-off";

    // The judgement is still "1" here because entering the cleanroom does not judge.
    Enter(module, "TA004", room);
    EXPECT_EQ(Value(module, "TA022"), "1");
    for (const char* count : {"TA018", "TA019", "TA020", "TA021"})
        Enter(module, count, "0");
    Enter(module, "TA017", "5");
    // Every count is 0, which meets every limit, so the judgement becomes "2".
    module.JudgeCounts(); // leaving a count edit
    EXPECT_EQ(Value(module, "TA022"), "2");

    // A line of a new document carries placeholders until the save copies the key.
    module.cdsBody1->Append();
    // The line's key fields hold placeholders until SyncDetailKeys copies the header key onto the
    // lines.
    EXPECT_EQ(module.cdsBody1->FieldByName("TZ001")->AsString(), "~~~~");
    EXPECT_EQ(module.cdsBody1->FieldByName("TZ004")->AsString(), "0001");
    module.cdsBody1->Post();
    // TZ004 numbers the lines in order, so the second line gets 0002.
    module.cdsBody1->Append();
    EXPECT_EQ(module.cdsBody1->FieldByName("TZ004")->AsString(), "0002");
    module.cdsBody1->Post();
    // Copies the header key onto the lines before the save, replacing their placeholders.
    module.SyncDetailKeys();
    ASSERT_TRUE(module.ApplyDataSet(&main));
    // The server reports the number it saved, which must match the one the client showed.
    std::string saved = VarToStr(module.AppServer.Call("WhatIs", "SEQNO"));
    EXPECT_EQ(saved, number);

    std::string condition;
    ASSERT_TRUE(module.GetKeyCondition(condition));
    // The condition names the three key fields, qualified by table and joined with lowercase
    // "and".
    EXPECT_EQ(condition,
              "GMPTA.TA001 = 'QC11' and GMPTA.TA002 = '" + number + "' and GMPTA.TA027 = '0001'");
    // The key leaves out TA027, since only count 0001 exists for this new number.
    std::string key = " FROM GMPTA WHERE TA001 = 'QC11' AND TA002 = '" + number + "'";
    EXPECT_EQ(Text("SELECT TA022" + key), "2");
    EXPECT_EQ(Text("SELECT TA004" + key), room);
    // Both lines must have been saved under the header's type, number and count.
    EXPECT_EQ(Text("SELECT COUNT(*) FROM GMPTZ WHERE TZ001 = 'QC11' AND TZ002 = '" + number +
                   "' AND TZ003 = '0001'"),
              "2");

    // Queried back by its key, changed and saved again: the save counter advances.
    OpenWithCondition(&main, condition, "");
    ASSERT_EQ(main.RecordCount(), 1);
    int flag = main.FieldByName("FLAG")->AsInteger();
    // Makes the module treat the reopened document as being modified, which the save below relies
    // on.
    module.IsModifying = [] { return true; };
    Enter(module, "TA032", "复核无误");
    ASSERT_TRUE(module.ApplyDataSet(&main));
    // The second save of the stored record raises FLAG by one from the value that was read.
    EXPECT_EQ(Text("SELECT FLAG" + key), std::to_string(flag + 1));
    EXPECT_EQ(Text("SELECT TA032" + key), "复核无误");

    // A second client that read the document before that save is refused and keeps its edit.
    TdmCLNI07& other = Inspector("QC02");
    OpenWithCondition(other.cdsMain, condition, "");
    other.IsModifying = [] { return true; };
    Enter(module, "TA032", "第三次");
    ASSERT_TRUE(module.ApplyDataSet(&main));
    Enter(other, "TA032", "另一人");
    // The answer is queued for the refusal message that the second client's save shows.
    driver.AnswerDialog(mrOk);
    // The stale save fails. The client keeps its edit and pending changes, and the stored text
    // stays the first module's.
    EXPECT_FALSE(other.ApplyDataSet(other.cdsMain));
    EXPECT_EQ(Value(other, "TA032"), "另一人");
    EXPECT_GT(other.cdsMain->ChangeCount(), 0);
    EXPECT_EQ(Text("SELECT TA032" + key), "第三次");
}

// Each suite runs once for each host engine, with the engine's name in the test name.
INSTANTIATE_TEST_SUITE_P(Engines, InspectionModule, testing::ValuesIn(HostEngines), HostEngineName);
INSTANTIATE_TEST_SUITE_P(Engines, InspectionRefusal, testing::ValuesIn(HostEngines),
                         HostEngineName);

} // namespace
