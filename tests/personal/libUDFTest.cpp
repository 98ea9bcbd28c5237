// User-defined field rules: reading them and computing a new record's values on the server.
#include "outside/host/HostSite.h"
#include "support/HostObject.h"

#include "broker/Brokers.h"
#include "outside/host/HostObjects.h"
#include "personal/libUDF.h"
#include "platform/datasets/DBClient.h"
#include "platform/rtl/Exceptions.h"
#include "platform/testing/ScriptedDriver.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::HasSubstr;

// The fixture builds a one-record dataset of three text and two float fields and gives the broker
// two scripted host objects. Counter answers GETCOUNTER: "SimpleSql" returns RuleRows, any other
// function looks its first parameter up in Answers, "fails" throws EOleException, and an unknown
// formula gets an empty Variant. Every call's parameters are kept in Asked so tests can check what
// was sent.
class UDFTest : public ::testing::Test {
protected:
    UDFTest() {
        for (auto [name, type] : {std::pair{"TA005", ftString}, std::pair{"UDF01", ftString},
                                  std::pair{"UDF02", ftString}, std::pair{"UDF51", ftFloat},
                                  std::pair{"UDF52", ftFloat}}) {
            TField* field = CreateFieldOfType(type, header.get());
            field->SetFieldName(name);
            field->SetDataSet(header.get());
        }
        // The error message names a field by its display label when it has one: UDF51 shows as
        // 数量一, while UDF02, without a label, shows as UDF02.
        header->FieldByName("UDF51")->SetDisplayLabel("数量一");
        header->CreateDataSet();
        header->Append();
        header->FieldByName("TA005")->SetAsString("S101");

        // GetMessage joins its first two arguments and adds " %s", so a dialog's text carries the
        // message code followed by the detail put into that slot.
        manager->On("GetMessage", [](DispatchArgs& args) {
            return Variant(args[0].AsString() + args[1].AsString() + " %s");
        });
        counter->On("GETCOUNTER", [this](DispatchArgs& args) {
            std::string function = args[0].AsString();
            Variant params = args[1];
            Asked.push_back(params);
            if (function == "SimpleSql")
                return RuleRows;
            std::string formula = VarToStr(params[0]);
            if (formula == "fails")
                throw EOleException("the formula cannot run");
            auto answer = Answers.find(formula);
            return answer == Answers.end() ? Variant() : answer->second;
        });
        broker->Manager = Variant(DispatchPtr(manager));
        broker->Counter = Variant(DispatchPtr(counter));
        broker->DBName = "DEMO";
    }

    // Adds a rule with a target field and a formula and no related fields; tests add related
    // fields on the returned reference.
    TUDFField& Rule(TUDFFields& rules, const std::string& target, const std::string& formula) {
        TUDFField& rule = rules.Add();
        rule.FieldName = target;
        rule.Formula = formula;
        return rule;
    }

    TScriptedDriver driver;
    std::unique_ptr<TClientDataSet, TFreeObject> header{new TClientDataSet(nullptr)};
    std::unique_ptr<TBrokers, TFreeObject> broker{new TBrokers(nullptr)};
    std::shared_ptr<THostObject> manager = std::make_shared<THostObject>();
    std::shared_ptr<THostObject> counter = std::make_shared<THostObject>();
    Variant RuleRows;
    std::map<std::string, Variant> Answers;
    std::vector<Variant> Asked;
};

TEST_F(UDFTest, TheRulesQuerySelectsByFilterAndQuotesItsValues) {
    // The filter picks rules by TL012: "N" keeps those with no related fields, "Y" those with
    // some, and "ALL" puts 1=1 in their place.
    EXPECT_EQ(UDFRulesQuery("CLNI07", "Z01", "N"),
              " SELECT TL006,TL013,TL012 FROM $$ADMTK ADMTK  LEFT JOIN $$ADMTL ADMTL ON TK001 = "
              "TL001 AND TL010 = 'Y'  WHERE  TL012 = ''  AND TK003 = 'Y' AND TL005 = 'Z01' AND "
              "TL003 = 'CLNI07' ORDER BY TL011 ");
    EXPECT_THAT(UDFRulesQuery("CLNI07", "Z01", "Y"), HasSubstr("WHERE  TL012 <> '' "));
    EXPECT_THAT(UDFRulesQuery("CLNI07", "Z01D", "ALL"), HasSubstr("WHERE  1=1 "));
    // Values are quoted with each single quote doubled, so X' OR '1'='1 stays one text: 'X'' OR
    // ''1''=''1'.
    EXPECT_THAT(UDFRulesQuery("X' OR '1'='1", "Z01", "N"),
                HasSubstr("TL003 = 'X'' OR ''1''=''1' ORDER"));
}

TEST_F(UDFTest, EachRowBecomesARuleWithItsRelatedFields) {
    // Each row holds the target field, the formula and a semicolon list of related names. The
    // resolver maps a name to a header field; a name it cannot map keeps its QualifiedName with a
    // null Field.
    RuleRows = VarArrayOf({VarArrayOf({"UDF01", "formula 1", "GMPTA.TA005;GMPME.ME002"}),
                           VarArrayOf({"UDF51", "formula 2", ""})});
    TUDFFields rules;
    TField* ta005 = header->FieldByName("TA005");
    LoadUDFRules(*broker, "CLNI07", "Z01", "ALL", rules,
                 [&](const std::string& name) { return name == "GMPTA.TA005" ? ta005 : nullptr; });
    ASSERT_EQ(rules.Count(), 2);
    EXPECT_EQ(rules.Items(0).FieldName, "UDF01");
    EXPECT_EQ(rules.Items(0).Formula, "formula 1");
    ASSERT_EQ(rules.Items(0).RelatedFields.Count(), 2);
    EXPECT_EQ(rules.Items(0).RelatedFields.Items(1).QualifiedName, "GMPME.ME002");
    EXPECT_EQ(rules.Items(0).RelatedFields.Items(1).Field, nullptr);
    // FindByField returns the related entry holding that field, or nullptr when the rule has none.
    EXPECT_EQ(rules.Items(0).RelatedFields.FindByField(ta005),
              &rules.Items(0).RelatedFields.Items(0));
    EXPECT_EQ(rules.Items(1).RelatedFields.Count(), 0);
    EXPECT_EQ(rules.Items(1).RelatedFields.FindByField(ta005), nullptr);
    // Reading the rules takes one SimpleSql call, sending the column list and the broker's DBName.
    ASSERT_EQ(Asked.size(), 1u);
    EXPECT_EQ(VarToStr(Asked[0][1]), "TL006,TL013,TL012");
    EXPECT_EQ(VarToStr(Asked[0][2]), "DEMO");
}

TEST_F(UDFTest, ARelatedFieldOfAnotherTableSendsTheEmptyText) {
    TUDFFields rules;
    TUDFField& rule = Rule(rules, "UDF01", "name of");
    // The first related field is a header field, whose value is sent; the second names another
    // table and has no Field.
    rule.RelatedFields.Add().Field = header->FieldByName("TA005");
    rule.RelatedFields.Add().QualifiedName = "GMPME.ME002";
    Answers["name of"] = VarArrayOf({VarArrayOf({"灌装间A级区", "other"})});
    LoadUDFValues(*broker, header.get(), rules);
    EXPECT_EQ(header->FieldByName("UDF01")->AsString(), "灌装间A级区");
    ASSERT_EQ(Asked.size(), 1u);
    const Variant& params = Asked[0];
    EXPECT_EQ(VarToStr(params[0]), "name of");
    EXPECT_EQ(VarToStr(params[1]), "");
    EXPECT_EQ(VarToStr(params[2]), "DEMO");
    EXPECT_EQ(VarToStr(params[3]), "N");
    // The related values go as an array in rule order; a high bound of 1 means two values: S101,
    // then the empty text for GMPME.ME002.
    ASSERT_EQ(VarArrayHighBound(params[4], 1), 1);
    EXPECT_EQ(VarToStr(params[4][0]), "S101");
    EXPECT_EQ(VarToStr(params[4][1]), "");
}

// "abc" and "xyz" cannot go into the float fields UDF51 and UDF52; both are refused, but only one
// dialog is shown for the call, and UDF51 keeps its 7.
TEST_F(UDFTest, TwoRefusedValuesOfOneRecordShowOneMessage) {
    TUDFFields rules;
    Rule(rules, "UDF51", "a text");
    Rule(rules, "UDF52", "another text");
    Rule(rules, "UDF02", "fine");
    Answers["a text"] = VarArrayOf({VarArrayOf({"abc"})});
    Answers["another text"] = VarArrayOf({VarArrayOf({"xyz"})});
    Answers["fine"] = VarArrayOf({VarArrayOf({"ok"})});
    header->FieldByName("UDF51")->SetAsFloat(7);
    // One dialog reply is scripted; PendingSteps() of zero afterwards shows it was used, so
    // exactly one dialog came up.
    driver.AnswerDialog(mrOk);
    LoadUDFValues(*broker, header.get(), rules);
    ASSERT_EQ(driver.Dialogs().size(), 1u);
    EXPECT_THAT(driver.Dialogs()[0].Text, HasSubstr("E000032"));
    EXPECT_THAT(driver.Dialogs()[0].Text, HasSubstr("自定义栏位(数量一)赋值错误"));
    EXPECT_DOUBLE_EQ(header->FieldByName("UDF51")->AsFloat(), 7);
    // The rules after a refused one still run.
    EXPECT_EQ(header->FieldByName("UDF02")->AsString(), "ok");
    EXPECT_EQ(driver.PendingSteps(), 0);
}

// The text fields hold 20 bytes of code page 936: ten Chinese characters, not ten and a letter.
TEST_F(UDFTest, AValueTooLongForItsFieldIsRefusedWholeWithOneMessage) {
    // Ten characters of two bytes each fill the 20 bytes exactly, so UDF01 takes them; one more
    // letter makes 21, and UDF02 keeps "kept" instead of a cut value.
    const std::string ten = "洁净室洁净室洁净室洁";
    TUDFFields rules;
    Rule(rules, "UDF01", "at the limit");
    Rule(rules, "UDF02", "one letter more");
    Rule(rules, "TA005", "far too long");
    Rule(rules, "UDF51", "no number");
    Answers["at the limit"] = VarArrayOf({VarArrayOf({ten})});
    Answers["one letter more"] = VarArrayOf({VarArrayOf({ten + "A"})});
    Answers["far too long"] = VarArrayOf({VarArrayOf({std::string(300, 'x')})});
    Answers["no number"] = VarArrayOf({VarArrayOf({"abc"})});
    header->FieldByName("UDF02")->SetAsString("kept");
    driver.AnswerDialog(mrOk);
    LoadUDFValues(*broker, header.get(), rules);
    EXPECT_EQ(header->FieldByName("UDF01")->AsString(), ten);
    EXPECT_EQ(header->FieldByName("UDF02")->AsString(), "kept") << "nothing cut is written";
    // The 300-letter answer is refused in the same way, and TA005 keeps S101.
    EXPECT_EQ(header->FieldByName("TA005")->AsString(), "S101");
    ASSERT_EQ(driver.Dialogs().size(), 1u) << "one message for the call";
    EXPECT_THAT(driver.Dialogs()[0].Text, HasSubstr("E000032"));
    EXPECT_THAT(
        driver.Dialogs()[0].Text,
        HasSubstr("自定义栏位(UDF02)最多容纳20个字节，所选的值太长，没有写入：" + ten + "A"));
    EXPECT_EQ(driver.PendingSteps(), 0);
}

// A formula whose call throws and an answer whose row has no columns both leave their field as it
// was. The rule for NOPE, a field the header lacks, is still sent to the counter (three calls in
// all), yet no dialog is shown.
TEST_F(UDFTest, AFailingOrEmptyAnswerLeavesTheFieldAlone) {
    TUDFFields rules;
    Rule(rules, "UDF01", "fails");
    Rule(rules, "UDF02", "nothing");
    Rule(rules, "NOPE", "fine");
    Answers["nothing"] = VarArrayOf({VarArrayOf(std::vector<Variant>())});
    Answers["fine"] = VarArrayOf({VarArrayOf({"ok"})});
    header->FieldByName("UDF01")->SetAsString("kept 1");
    header->FieldByName("UDF02")->SetAsString("kept 2");
    LoadUDFValues(*broker, header.get(), rules);
    EXPECT_EQ(header->FieldByName("UDF01")->AsString(), "kept 1");
    EXPECT_EQ(header->FieldByName("UDF02")->AsString(), "kept 2");
    EXPECT_EQ(Asked.size(), 3u);
    EXPECT_TRUE(driver.Dialogs().empty());
}

// ---- on the demo site, through the host's counter ----

class UDFSite : public HostSiteTest {};

TEST_P(UDFSite, RulesAreReadAndComputedByTheServer) {
    THostSite& site = FreshSite();
    // One group, active through TK003, holds three rules. The third belongs to Z01D and is not
    // among the two read; the other two are ordered by TL011, so UDF02 (1) comes before UDF01 (2).
    site.Connection().Execute("INSERT INTO ADMTK (TK001, TK002, TK003) VALUES ('G1', 'g', 'Y')");
    site.Connection().Execute(
        "INSERT INTO ADMTL (TL001, TL002, TL003, TL005, TL006, TL010, TL011, TL012, TL013) "
        "VALUES ('G1', '0001', 'CLNI07', 'Z01', 'UDF01', 'Y', 2, 'GMPTA.TA005', "
        "'SELECT ME002 FROM GMPME WHERE ME001 = :1')");
    site.Connection().Execute(
        "INSERT INTO ADMTL (TL001, TL002, TL003, TL005, TL006, TL010, TL011, TL012, TL013) "
        "VALUES ('G1', '0002', 'CLNI07', 'Z01', 'UDF02', 'Y', 1, '', "
        "'SELECT COUNT(*) FROM GMPME')");
    site.Connection().Execute(
        "INSERT INTO ADMTL (TL001, TL002, TL003, TL005, TL006, TL010, TL011, TL012, TL013) "
        "VALUES ('G1', '0003', 'CLNI07', 'Z01D', 'UDF01', 'Y', 1, '', 'SELECT 1')");

    TScriptedDriver driver;
    std::unique_ptr<TBrokers, TFreeObject> broker{new TBrokers(nullptr)};
    broker->CompanyID = "DEMO";
    broker->DBName = site.DBName();
    broker->Counter =
        Variant(CreateHostCounter(std::make_shared<TSiteConnections>(), site.DBName()));
    std::unique_ptr<TClientDataSet, TFreeObject> header{new TClientDataSet(nullptr)};
    for (const char* name : {"TA005", "UDF01", "UDF02"}) {
        TField* field = CreateFieldOfType(ftString, header.get());
        field->SetFieldName(name);
        field->SetDataSet(header.get());
    }
    header->CreateDataSet();
    header->Append();
    header->FieldByName("TA005")->SetAsString("S101");

    TUDFFields rules;
    LoadUDFRules(*broker, "CLNI07", UDFHeaderRules, UDFAllRules, rules,
                 [&](const std::string& name) {
                     return name == "GMPTA.TA005" ? header->FieldByName("TA005") : nullptr;
                 });
    ASSERT_EQ(rules.Count(), 2);
    EXPECT_EQ(rules.Items(0).FieldName, "UDF02"); // by TL011
    EXPECT_EQ(rules.Items(1).FieldName, "UDF01");

    LoadUDFValues(*broker, header.get(), rules);
    // UDF01's formula binds :1 to the related TA005 value S101 and reads ME002 from the demo
    // site's GMPME.
    EXPECT_EQ(header->FieldByName("UDF01")->AsString(), "灌装间A级区");
    // COUNT(*) arrives as a number and is stored as its text in the string field.
    EXPECT_EQ(header->FieldByName("UDF02")->AsString(), std::to_string(site.Count("GMPME")));

    TUDFFields independent;
    // Without related fields only UDF02 qualifies, since UDF01 lists GMPTA.TA005 in TL012; no
    // resolver is needed here.
    LoadUDFRules(*broker, "CLNI07", UDFHeaderRules, UDFRulesWithoutRelated, independent);
    ASSERT_EQ(independent.Count(), 1);
    EXPECT_EQ(independent.Items(0).FieldName, "UDF02");
}

// The suite runs once for each host engine in HostEngines.
INSTANTIATE_TEST_SUITE_P(Engines, UDFSite, testing::ValuesIn(HostEngines), HostEngineName);

} // namespace
