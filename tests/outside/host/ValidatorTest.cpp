// The validator's table-code checks and queries on the demo site, on each database engine.
#include "HostSite.h"

#include "outside/host/HostObjects.h"
#include "outside/server/DbSchema.h"
#include "platform/rtl/Exceptions.h"

#include <gtest/gtest.h>

namespace {

// Found is the validator's boolean answer, and Result is what it wrote to its out-parameter.
struct TAnswer {
    bool Found = false;
    Variant Result;
};

class Validator : public HostSiteTest {
protected:
    TAnswer Call(const char* method, const std::string& table, const std::string& function,
                 Variant params) {
        // A new validator with its own site connections is made for every call, and the database
        // is chosen by name alone.
        Variant validator(CreateHostValidator(std::make_shared<TSiteConnections>()));
        Variant dbName = Variant(Site().DBName());
        TAnswer answer;
        // Result is preset so that a missed write shows. ExpectCase requires an empty Result when
        // nothing is found, so the validator must clear it.
        answer.Result = "untouched";
        answer.Found = validator
                           .Call(method, Variant(table), Variant(function), ByRef{dbName},
                                 ByRef{params}, ByRef{answer.Result})
                           .AsBoolean();
        return answer;
    }
    TAnswer Check(const std::string& table, const std::string& function, Variant params) {
        return Call("CheckValue", table, function, std::move(params));
    }
    TAnswer Query(const std::string& table, const std::string& function, Variant params) {
        return Call("QueryData", table, function, std::move(params));
    }

    /// A document number inspected twice, as [type, number].
    std::vector<std::string> RepeatedDocument() {
        TSqlRow row = Site()
                          .Connection()
                          .Query("SELECT TA001, TA002 FROM GMPTA WHERE TA027 = '0002' "
                                 "ORDER BY TA001, TA002")
                          .Rows.at(0);
        return {VarToStr(row[0]), VarToStr(row[1])};
    }
};

/// A found row's columns that a caller reads, by position.
struct TCheckCase {
    const char* Table;
    const char* Function;
    std::vector<Variant> Params;
    // Only the listed result positions are compared, as text. Positions left out are not checked.
    std::map<int, std::string> Columns; ///< empty: not found
};

// Found must be true exactly when columns are expected. A miss must leave Result empty; a hit must
// give an array whose listed positions match.
void ExpectCase(const TCheckCase& c, const TAnswer& answer) {
    SCOPED_TRACE(std::string(c.Table) + " " + c.Function);
    ASSERT_EQ(answer.Found, !c.Columns.empty());
    if (c.Columns.empty()) {
        EXPECT_TRUE(answer.Result.IsEmpty());
        return;
    }
    ASSERT_TRUE(VarIsArray(answer.Result));
    for (const auto& [index, text] : c.Columns)
        EXPECT_EQ(VarToStr(answer.Result[index]), text) << "column " << index;
}

TEST_P(Validator, CheckValueAnswersTheFirstRowInTheCallersColumnOrder) {
    // Two notes on the table below: CMSMQ accepts three parameters or four with the company, and
    // the GMPME lookup is case-sensitive, since "s101" is not found.
    const TCheckCase cases[] = {
        {"ADMMB",
         "06",
         {"CLNI07", "DEMO"},
         {{0, "洁净室检验记录"}, {1, "CLNP44"}, {7, "N"}, {9, "Cleanroom Inspection Record"}}},
        {"ADMMB", "06", {"NOPE07", "DEMO"}, {}},
        {"CMSMQ", "71", {"QC19", "Y4", "4"}, {{0, "实验室检验"}, {2, "4"}, {10, "N"}}},
        {"CMSMQ", "71", {"QC12", "Y4", "DEMO", "4"}, {{0, "定期检验单"}, {2, "2"}, {9, "Y"}}},
        {"CMSMQ", "71", {"IQ01", "Y4", "4"}, {}}, // a type of another category
        {"ADMMQ", "02", {"CLNI07", "QC12"}, {{0, "N"}, {1, "GMP-QC12"}, {7, "y"}}},
        {"ADMMQ", "02", {"CLNI07", "QC11"}, {}},
        {"GMPME",
         "01",
         {"S101"},
         {{0, "S101"},
          {1, "灌装间A级区"},
          {2, "A-D"},
          {7, "C07"},
          {12, "1"},
          {13, "WC-F01"},
          {14, "无菌灌装线"}}},
        {"GMPME", "01", {"s101"}, {}},
        {"GMPMB", "01", {"C07"}, {{0, "C07"}, {1, "每周"}, {2, "7"}}},
        {"GMPMD", "01", {"A-D"}, {{0, "A-D"}}},
        {"KTRMA", "01", {"QA01"}, {{0, "QA01"}, {1, "张敏"}, {2, "QA"}}},
        {"KTRMA", "01", {"OLD01"}, {}}, // disabled
        {"ADMMD", "02", {"GMPTA", "UDF01"}, {{0, "所在建筑"}, {1, "Building"}}},
        {"ADMMD", "02", {"GMPTA", "UDF02"}, {}},
    };
    for (const TCheckCase& c : cases)
        ExpectCase(c, Check(c.Table, c.Function, VarArrayOf(c.Params)));
}

TEST_P(Validator, LevelMaximaComeInTheOrderTheLevelFieldsTakeThem) {
    TAnswer answer = Check("GMPMD", "01", Params({"A-D"}));
    ASSERT_TRUE(answer.Found);
    TSqlRow stored = Site()
                         .Connection()
                         .Query("SELECT MD002, MD003, MD004, MD005 FROM GMPMD WHERE MD001 = 'A-D'")
                         .Rows.at(0);
    // Result positions 1 to 4 must hold MD002 to MD005 in that order, as the same variant or at
    // least the same text.
    for (int k = 0; k < 4; ++k)
        EXPECT_TRUE(answer.Result[k + 1].SameAs(stored[k]) ||
                    VarToStr(answer.Result[k + 1]) == VarToStr(stored[k]))
            << k;
}

TEST_P(Validator, InspectionChecksFollowTheDocumentsCounts) {
    std::vector<std::string> doc = RepeatedDocument();
    Variant type = doc[0], number = doc[1];
    // For this document, function 04 answers count "0002".
    ExpectCase({"GMPTA", "04", {type, number}, {{0, "0002"}}},
               Check("GMPTA", "04", Params({type, number})));
    ExpectCase(
        {"GMPTA", "02", {type, number, type, number}, {{0, doc[0]}, {1, doc[1]}, {2, "0002"}}},
        Check("GMPTA", "02", Params({type, number, type, number})));
    // Function 01 finds an existing count, 0001, and misses one that does not exist, 0003.
    ExpectCase({"GMPTA", "01", {type, number, "0001"}, {{2, "0001"}}},
               Check("GMPTA", "01", Params({type, number, "0001"})));
    ExpectCase({"GMPTA", "01", {type, number, "0003"}, {}},
               Check("GMPTA", "01", Params({type, number, "0003"})));
    // Only the expected columns and the trace come from the case, so the unknown number actually
    // sent is "X".
    ExpectCase({"GMPTA", "04", {type, "NO-SUCH"}, {}}, Check("GMPTA", "04", Params({type, "X"})));
    ExpectCase({"GMPTA", "05", {type, number}, {}}, Check("GMPTA", "05", Params({type, number})));

    // The copy source: what the next inspection takes over from count 0002.
    TAnswer copy = Query("GMPTA", "03", Params({type, number, "0002"}));
    ASSERT_TRUE(copy.Found);
    TSqlRow source =
        Site()
            .Connection()
            .Query("SELECT TA004, TA005, TA007, TA011, TA027, TA010, TA023, TA028 FROM GMPTA "
                   "WHERE TA001 = ? AND TA002 = ? AND TA027 = '0002'",
                   {type, number})
            .Rows.at(0);
    Variant row = copy.Result[0];
    // The copied row has 11 positions. Only the first seven are compared with TA004, TA005, TA007,
    // TA011, TA027, TA010 and TA023, in the order the SELECT names them.
    ASSERT_EQ(VarArrayHighBound(row, 1), 10);
    for (int c = 0; c < 7; ++c)
        EXPECT_EQ(VarToStr(row[c]), VarToStr(source[c])) << c;
    // Position 4 holds TA027, the source count.
    EXPECT_EQ(VarToStr(row[4]), "0002");
}

TEST_P(Validator, QueryDataAnswersEveryRow) {
    // Function 01 of NUMFD answers one row for each numeric column the site schema gives GMPTA.
    // Among them the TA015 row must carry 6 and 2.
    TAnswer capacities = Query("NUMFD", "01", Params({"GMPTA"}));
    ASSERT_TRUE(capacities.Found);
    const TDbTable& header = *TDbSchema::Site().FindTable("GMPTA");
    int numeric = 0;
    for (const TDbColumn& column : header.Columns)
        numeric += column.Kind == TColumnKind::ckNumeric;
    ASSERT_EQ(VarArrayHighBound(capacities.Result, 1) + 1, numeric);
    bool sawTemperature = false;
    for (int r = 0; r < numeric; ++r) {
        Variant row = capacities.Result[r];
        if (VarToStr(row[0]) != "TA015")
            continue;
        sawTemperature = true;
        EXPECT_EQ(row[1].AsInteger(), 6);
        EXPECT_EQ(row[2].AsInteger(), 2);
    }
    EXPECT_TRUE(sawTemperature);

    TAnswer labels = Query("ADMMD", "03", Params({"GMPTZ"}));
    ASSERT_TRUE(labels.Found);
    // The GMPTZ labels come as five rows, a high bound of 4, led by UDF01 with its two label
    // texts.
    ASSERT_EQ(VarArrayHighBound(labels.Result, 1), 4);
    EXPECT_EQ(VarToStr(labels.Result[0][0]), "UDF01");
    EXPECT_EQ(VarToStr(labels.Result[0][1]), "采样点");
    EXPECT_EQ(VarToStr(labels.Result[0][2]), "Sampling point");

    // A table with no labels answers false and leaves Result empty.
    TAnswer none = Query("ADMMD", "03", Params({"GMPME"}));
    EXPECT_FALSE(none.Found);
    EXPECT_TRUE(none.Result.IsEmpty());
}

TEST_P(Validator, UnknownCodesAndMissingParametersAnswerFalse) {
    EXPECT_FALSE(Check("NOSUCH", "01", Params({"S101"})).Found);
    EXPECT_FALSE(Check("GMPME", "99", Params({"S101"})).Found);
    EXPECT_FALSE(Query("GMPME", "", Params({"S101"})).Found);
    // Too few parameters for GMPTA 01 give false and an empty Result, not an error.
    TAnswer missing = Check("GMPTA", "01", Params({"QC11"}));
    EXPECT_FALSE(missing.Found);
    EXPECT_TRUE(missing.Result.IsEmpty());
    // A single value stands for a one-element array.
    EXPECT_TRUE(Check("GMPME", "01", Variant("S101")).Found);
}

// Inputs carrying quotes, a statement separator or a comment are matched as whole values, so they
// find nothing. The QA01 row survives the attempt.
TEST_P(Validator, AQuoteInAParameterIsOnlyAValue) {
    EXPECT_FALSE(Check("GMPME", "01", Params({"S101' OR '1'='1"})).Found);
    EXPECT_FALSE(Check("KTRMA", "01", Params({"x'; DELETE FROM KTRMA; --"})).Found);
    EXPECT_EQ(Site().Count("KTRMA WHERE MA001 = 'QA01'"), 1);
}

// An unknown database name raises rather than answering false.
TEST_P(Validator, ADatabaseThatCannotBeOpenedRaises) {
    Variant validator(CreateHostValidator(std::make_shared<TSiteConnections>()));
    Variant dbName = "NO_SUCH_DB", params = Params({"S101"}), result;
    EXPECT_THROW(
        validator.Call("CheckValue", "GMPME", "01", ByRef{dbName}, ByRef{params}, ByRef{result}),
        Exception);
}

TEST_P(Validator, LookupsOfOtherProgramsTablesAndSettings) {
    // The fresh site is needed because this test inserts and updates rows.
    THostSite& site = FreshSite();
    TSqlConnection& db = site.Connection();
    db.Execute("INSERT INTO INVMB (MB001, MB002, MB003, MB004, MB005, MB006, MB007) "
               "VALUES ('I-100', '粒子计数器', 'PC-3016', '台', 'PC', 'DOC-7', 'B')");
    db.Execute("INSERT INTO INVMB (MB001, MB002) VALUES ('I-200', '采样头')");
    db.Execute("INSERT INTO INVMH (MH001, MH002) VALUES ('6901234567890', 'I-100')");
    db.Execute("INSERT INTO CMSMV (MV001, MV002, MV003, MV004) VALUES ('SOP-01', '洁净室监测规程', "
               "'DOC-9', 'C')");
    for (const char* table : {"COPMA", "PURMA", "ACTMA"})
        db.Execute(std::string("INSERT INTO ") + table +
                   " (MA001, MA002, MA003) VALUES ('K01', '名称', 'SHORT')");
    db.Execute("INSERT INTO F2LINK (LK001, LK002, LK003, LK004, LK005) "
               "VALUES ('1', 'CLNI07', 'UDF02', 'GMPME', '01')");
    db.Execute("INSERT INTO DOCUS (CREATOR, NCONDITION, PROGRAMME, ActivePage, VCONDITION) "
               "VALUES ('QC01', '本月不合格', 'CLNI07', 1, 'x')");
    db.Execute("INSERT INTO AXJOBQUE (AX001, AX002, AX003, AX006) "
               "VALUES ('DEMO', 'CLNI07', 'QC12||20240105001||0001', 'W')");
    db.Execute("INSERT INTO ADMMQ (MQ001, MQ002, MQ003, MQ004, MQ005) "
               "VALUES ('CLNI07', '****', 'Y', 'Y', 'GMP-ALL')");
    std::vector<std::string> doc = RepeatedDocument();
    // Marking count 0001 of the repeated document with TA012 = 'V' is what makes GMPTA 05 find it
    // below, where InspectionChecksFollowTheDocumentsCounts found nothing.
    db.Execute("UPDATE GMPTA SET TA012 = 'V' WHERE TA001 = ? AND TA002 = ? AND TA027 = '0001'",
               {doc[0], doc[1]});

    // Some contrasts in the table below: INVMB 63 finds an item by its code but not by its
    // barcode, while 64 answers the item code for either. COPMA 61 looks up by code, and 62 by the
    // short name. DOCUS finds a saved condition only for its creator.
    const TCheckCase cases[] = {
        {"INVMB", "12", {"I-100"}, {{0, "DOC-7"}, {1, "B"}}},
        {"INVMB", "12", {"I-200"}, {}}, // an item without a document
        {"CMSMV", "07", {"SOP-01"}, {{0, "DOC-9"}, {1, "C"}}},
        {"INVMB", "63", {"I-100"}, {{0, "I-100"}, {1, "粒子计数器"}, {3, "台"}}},
        {"INVMB", "63", {"6901234567890"}, {}},
        {"INVMB", "64", {"6901234567890"}, {{0, "I-100"}}},
        {"INVMB", "64", {"I-200"}, {{0, "I-200"}}},
        {"INVMH", "01", {"6901234567890"}, {{0, "I-100"}, {1, "粒子计数器"}}},
        {"COPMA", "61", {"K01"}, {{1, "名称"}}},
        {"COPMA", "61", {"SHORT"}, {}},
        {"COPMA", "62", {"SHORT"}, {{0, "K01"}}},
        {"PURMA", "02", {"SHORT"}, {{0, "K01"}}},
        {"ACTMA", "67", {"SHORT"}, {{0, "K01"}}},
        {"F2LINK", "01", {"1", "CLNI07", "UDF02"}, {{0, "GMPME"}, {1, "01"}}},
        {"DOCUS", "01", {"本月不合格", "QC01", "CLNI07"}, {{0, "本月不合格"}}},
        {"DOCUS", "01", {"本月不合格", "QC02", "CLNI07"}, {}},
        {"AXJOBQUE", "02", {"DEMO", "CLNI07", "QC12||20240105001||0001"}, {{5, "W"}}},
        {"AXJOBQUE", "02", {"DEMO", "CLNI07", "QC12||20240105001||0002"}, {}},
        // A type without settings of its own takes those of every type; QC12 keeps its own.
        {"ADMMQ", "02", {"CLNI07", "QC11"}, {{0, "Y"}, {1, "GMP-ALL"}, {6, "****"}}},
        {"ADMMQ", "02", {"CLNI07", "QC12"}, {{1, "GMP-QC12"}}},
        {"GMPTA", "05", {doc[0], doc[1]}, {{2, "0001"}}},
    };
    for (const TCheckCase& c : cases)
        ExpectCase(c, Check(c.Table, c.Function, VarArrayOf(c.Params)));
}

/// QueryMaxSeq as the module calls it: the number, or "" when it answered false.
std::string NextNumber(const std::string& dbName, const std::string& type,
                       const std::string& docDate, const std::string& company = "DEMO") {
    Variant validator(CreateHostValidator(std::make_shared<TSiteConnections>(), company));
    Variant table = "GMPTA", fields = "TA001,TA002", keys = VarArrayOf({type, ""});
    Variant date = docDate, program = "CLNI07", db = dbName, number = "unKnow";
    bool found = validator
                     .Call("QueryMaxSeq", ByRef{table}, ByRef{fields}, ByRef{keys}, ByRef{date},
                           ByRef{program}, ByRef{db}, ByRef{number})
                     .AsBoolean();
    return found ? number.AsString() : "";
}

TEST_P(Validator, QueryMaxSeqNumbersByTheTypesRuleForTheDateInTheCompanysOrder) {
    THostSite& site = FreshSite();
    // QC11 numbers from the full date: on 20250105 the first number is 20250105001. QC12's rule
    // gives 20250100001 for the same date. QC19 answers false.
    EXPECT_EQ(NextNumber(site.DBName(), "QC11", "20250105"), "20250105001");
    EXPECT_EQ(NextNumber(site.DBName(), "QC12", "20250105"), "20250100001");
    EXPECT_EQ(NextNumber(site.DBName(), "QC19", "20250105"), ""); // numbered by hand
    site.Connection().Execute("INSERT INTO GMPTA (TA001, TA002, TA027) "
                              "VALUES ('QC11', '20250105001', '0001')");
    // With 20250105001 stored, the next QC11 number becomes 20250105002.
    EXPECT_EQ(NextNumber(site.DBName(), "QC11", "20250105"), "20250105002");

    // SYS001's SP003 decides how the date text is read. Under each setting, the same day written
    // in that setting's form gives the same next number.
    site.Connection().Execute("UPDATE SYSPARA SET SP003 = '4' WHERE SP002 = 'SYS001'");
    EXPECT_EQ(NextNumber(site.DBName(), "QC11", "1140105"), "20250105002");
    site.Connection().Execute("UPDATE SYSPARA SET SP003 = '2' WHERE SP002 = 'SYS001'");
    EXPECT_EQ(NextNumber(site.DBName(), "QC11", "01052025"), "20250105002");

    // An unknown document type raises EOleException instead of answering false.
    EXPECT_THROW(NextNumber(site.DBName(), "NOPE", "01052025"), EOleException);
}

TEST_P(Validator, QueryMaxSeqReadsTheDateOrderOfTheCallersCompany) {
    THostSite& site = FreshSite();
    // Another company of the database, sorting first, writes its dates day first.
    site.Connection().Execute("INSERT INTO SYSPARA (SP001, SP002, SP003) "
                              "VALUES ('ACME', 'SYS001', '3')");
    site.Connection().Execute("UPDATE SYSPARA SET SP003 = '2' WHERE SP001 = 'DEMO' AND "
                              "SP002 = 'SYS001'");
    EXPECT_EQ(NextNumber(site.DBName(), "QC11", "01052025", "DEMO"), "20250105001");
    EXPECT_EQ(NextNumber(site.DBName(), "QC11", "05012025", "ACME"), "20250105001");
    // A company without the parameter has the year first.
    EXPECT_EQ(NextNumber(site.DBName(), "QC11", "20250105", "NEWCO"), "20250105001");
}

INSTANTIATE_TEST_SUITE_P(Engines, Validator, testing::ValuesIn(HostEngines), HostEngineName);

} // namespace
