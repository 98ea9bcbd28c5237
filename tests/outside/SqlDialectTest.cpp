/*
 * Table-driven checks of TSqlDialect::Rewrite, which turns classic SQL texts into SQLite or
 * PostgreSQL. Each case holds its classic input and the expected text per engine; a null
 * PostgreSQL text means the SQLite expectation holds for both. The parameterized test builds one
 * dialect per engine and compares outputs. The cases cover database and owner prefixes, table
 * hints, TOP becoming LIMIT, "+" becoming "||" only where a text takes part, function spellings,
 * bracketed names, and literals and comments left alone. A separate test checks that unterminated
 * texts and unsupported TOP forms throw.
 */
#include "outside/server/SqlDialect.h"

#include "platform/rtl/Exceptions.h"

#include <gtest/gtest.h>

namespace {

// One rewrite case; Name also becomes the test's name.
struct TRewriteCase {
    const char* Name;
    const char* Classic;
    const char* Sqlite;
    const char* PostgreSql; // nullptr: the same as for SQLite
};

// gtest calls this to print the parameter, so failure messages show the case name rather than the
// struct's bytes.
void PrintTo(const TRewriteCase& rewrite, std::ostream* out) {
    *out << rewrite.Name;
}

class SqlDialectRewrite : public testing::TestWithParam<TRewriteCase> {};

TEST_P(SqlDialectRewrite, GivesEachEngineItsDialect) {
    const TRewriteCase& rewrite = GetParam();
    EXPECT_EQ(TSqlDialect(TSqlEngine::seSqlite).Rewrite(rewrite.Classic), rewrite.Sqlite);
    // Falls back to the SQLite text when no PostgreSQL text is given.
    EXPECT_EQ(TSqlDialect(TSqlEngine::sePostgreSql).Rewrite(rewrite.Classic),
              rewrite.PostgreSql ? rewrite.PostgreSql : rewrite.Sqlite);
}

// In "KeyColumnsJoined", "+" is rewritten between text columns, while "NumbersAdd" and
// "UnknownNamesStay" keep "+" where no text is known to take part.
const TRewriteCase RewriteCases[] = {
    // Database prefixes.
    {"DatabaseDotDot", "select count(*) FROM DEMO..GMPTZ GMPTZ where TZ001='A'",
     "select count(*) FROM GMPTZ GMPTZ where TZ001='A'", nullptr},
    {"DollarPrefix", "select top 1 MF001,MF003 from $$CMSMF CMSMF where MF001='RMB'",
     "select MF001,MF003 from CMSMF CMSMF where MF001='RMB' LIMIT 1", nullptr},
    {"DollarPrefixJoin",
     " SELECT TL006 FROM $$ADMTK ADMTK  LEFT JOIN $$ADMTL ADMTL ON TK001 = TL001 AND TL010 = 'Y' ",
     " SELECT TL006 FROM ADMTK ADMTK  LEFT JOIN ADMTL ADMTL ON TK001 = TL001 AND TL010 = 'Y' ",
     nullptr},
    {"OwnerPrefix", "SELECT * FROM DEMO.dbo.KTRMA", "SELECT * FROM KTRMA", nullptr},
    // Table hints.
    {"NolockGlued",
     "select TOP 1 1 AS REC from AXJOBQUE(nolock) where AX001='DEMO' and AX003='QC11||1' ",
     "select 1 AS REC from AXJOBQUE where AX001='DEMO' and AX003='QC11||1' LIMIT 1 ", nullptr},
    {"WithNolock", "SELECT MA002 FROM KTRMA WITH (NOLOCK) WHERE MA001='QC01'",
     "SELECT MA002 FROM KTRMA WHERE MA001='QC01'", nullptr},
    {"HintList", "SELECT * FROM GMPTA A WITH(NOLOCK, ROWLOCK) JOIN GMPME B (nolock) ON 1=1",
     "SELECT * FROM GMPTA A JOIN GMPME B ON 1=1", nullptr},
    {"HintBetweenWords", "SELECT * FROM GMPTA(NOLOCK)WHERE 1=1", "SELECT * FROM GMPTA WHERE 1=1",
     nullptr},
    // TOP n becomes LIMIT n at the end of its own query level.
    {"TopWithOrder", "SELECT TOP 5 TA002 FROM GMPTA ORDER BY TA002 DESC",
     "SELECT TA002 FROM GMPTA ORDER BY TA002 DESC LIMIT 5", nullptr},
    {"TopInParentheses", "select distinct top (3) TA004 from GMPTA",
     "select distinct TA004 from GMPTA LIMIT 3", nullptr},
    {"TopInSubquery",
     "SELECT ME001, (SELECT TOP 1 TA003 FROM GMPTA WHERE TA004 = ME001 ORDER BY TA003 DESC) "
     "FROM GMPME",
     "SELECT ME001, (SELECT TA003 FROM GMPTA WHERE TA004 = ME001 ORDER BY TA003 DESC LIMIT 1) "
     "FROM GMPME",
     nullptr},
    {"TopHundredPercent", "SELECT TOP 100 PERCENT MA001 FROM KTRMA", "SELECT MA001 FROM KTRMA",
     nullptr},
    {"TopBeforeSemicolon", "SELECT TOP 2 MA001 FROM KTRMA; SELECT 1",
     "SELECT MA001 FROM KTRMA LIMIT 2; SELECT 1", nullptr},
    // "+" joins texts; numbers still add.
    {"KeyColumnsJoined",
     "GMPTA.TA001+GMPTA.TA002>='QC11   20240105001' and GMPTA.TA002 >= '20240105001'",
     "GMPTA.TA001||GMPTA.TA002>='QC11   20240105001' and GMPTA.TA002 >= '20240105001'", nullptr},
    {"LiteralChain", "SELECT '%' + TA004 + '%' FROM GMPTA", "SELECT '%' || TA004 || '%' FROM GMPTA",
     nullptr},
    {"NumbersAdd", "SELECT TA018 + TA019, TA024 + 1 FROM GMPTA",
     "SELECT TA018 + TA019, TA024 + 1 FROM GMPTA", nullptr},
    {"TextAndNumberAdd", "SELECT '5' + 1", "SELECT '5' + 1", nullptr},
    {"UnknownNamesStay", "SELECT X + Y FROM T", "SELECT X + Y FROM T", nullptr},
    {"TextFunctionJoined", "SELECT SUBSTRING(TA003,1,6) + '01' FROM GMPTA",
     "SELECT SUBSTR(TA003,1,6) || '01' FROM GMPTA",
     "SELECT SUBSTRING(TA003,1,6) || '01' FROM GMPTA"},
    {"IsNullOfTextJoined", "SELECT ISNULL(MA002,'') + '(' + MA001 + ')' FROM KTRMA",
     "SELECT COALESCE(MA002,'') || '(' || MA001 || ')' FROM KTRMA", nullptr},
    {"ParenthesisedTextJoined", "SELECT (TA001) + TA002 FROM GMPTA",
     "SELECT (TA001) || TA002 FROM GMPTA", nullptr},
    {"CastToTextJoined", "SELECT CAST(TA017 AS VARCHAR(6)) + '点' FROM GMPTA",
     "SELECT CAST(TA017 AS VARCHAR(6)) || '点' FROM GMPTA", nullptr},
    {"SeparateChains", "SELECT TA001 + TA002, TA018 + TA019 FROM GMPTA",
     "SELECT TA001 || TA002, TA018 + TA019 FROM GMPTA", nullptr},
    // Functions each engine spells its own way.
    {"SubstringOfStamp", "(SUBSTRING(GMPTA.CREATE_DATE ,1,8 ) >= '20240101')",
     "(SUBSTR(GMPTA.CREATE_DATE ,1,8 ) >= '20240101')",
     "(SUBSTRING(GMPTA.CREATE_DATE ,1,8 ) >= '20240101')"},
    {"LenAndGetDate", "SELECT LEN(TA014), GETDATE() FROM GMPTA",
     "SELECT LENGTH(TA014), datetime('now','localtime') FROM GMPTA",
     "SELECT LENGTH(TA014), LOCALTIMESTAMP FROM GMPTA"},
    {"IsNullOperatorUntouched", "SELECT * FROM GMPTA WHERE TA014 IS NULL",
     "SELECT * FROM GMPTA WHERE TA014 IS NULL", nullptr},
    {"LikeIgnoresCase", "select NT001,NT002 from WARRANT where UPPER(NT001) like '%CLNP44%'",
     "select NT001,NT002 from WARRANT where UPPER(NT001) like '%CLNP44%'",
     "select NT001,NT002 from WARRANT where UPPER(NT001) ILIKE '%CLNP44%'"},
    {"NationalLiteral", "SELECT * FROM KTRMA WHERE MA002 = N'张敏'",
     "SELECT * FROM KTRMA WHERE MA002 = '张敏'", nullptr},
    {"BracketedNames", "SELECT [TA001], [my col] FROM [GMPTA]",
     "SELECT TA001, \"my col\" FROM GMPTA", nullptr},
    // "]]" stands for "]" inside the brackets, as the condition grammar reads it too.
    {"BracketInsideBrackets", "SELECT [a]]b], [c]]] FROM [GMPTA] WHERE 1 = 1",
     "SELECT \"a]b\", \"c]\" FROM GMPTA WHERE 1 = 1", nullptr},
    // Literals, quoted names and comments pass unchanged.
    {"LiteralsUntouched",
     "SELECT 'DEMO..GMPTA $$X TOP 1 (nolock) a+b ISNULL(' FROM GMPTA WHERE TA014 = 'it''s + TOP 2'",
     "SELECT 'DEMO..GMPTA $$X TOP 1 (nolock) a+b ISNULL(' FROM GMPTA WHERE TA014 = 'it''s + TOP 2'",
     nullptr},
    {"InjectionStaysALiteral", "SELECT MB002 FROM ADMMB WHERE MB001='x'' OR ''1''=''1'' --'",
     "SELECT MB002 FROM ADMMB WHERE MB001='x'' OR ''1''=''1'' --'", nullptr},
    {"CommentsUntouched", "SELECT 1 -- TOP 1 $$T\n/* GETDATE() + 'x' */ FROM KTRMA",
     "SELECT 1 -- TOP 1 $$T\n/* GETDATE() + 'x' */ FROM KTRMA", nullptr},
    {"QuotedNameUntouched", "SELECT \"TOP\" FROM \"DEMO..X\"", "SELECT \"TOP\" FROM \"DEMO..X\"",
     nullptr},
    {"ChineseAlias", "SELECT TA001 单别 FROM GMPTA", "SELECT TA001 单别 FROM GMPTA", nullptr},
};

// gtest requires these names to be unique and made of letters, digits and underscores, which every
// Name here is.
INSTANTIATE_TEST_SUITE_P(Cases, SqlDialectRewrite, testing::ValuesIn(RewriteCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// Unterminated literals, quoted names, brackets and comments are refused. So are TOP with a
// percent other than 100, WITH TIES, and a variable count; TOP 100 PERCENT, by contrast, is simply
// dropped in the cases above.
TEST(SqlDialect, RefusesTextsItCannotRead) {
    TSqlDialect dialect(TSqlEngine::seSqlite);
    for (const char* sql :
         {"SELECT 'open", "SELECT \"open", "SELECT [open", "SELECT 1 /* open",
          "SELECT TOP 10 PERCENT * FROM GMPTA",
          "SELECT TOP 3 WITH TIES * FROM GMPTA ORDER BY TA003", "SELECT TOP @n * FROM GMPTA"})
        EXPECT_THROW(dialect.Rewrite(sql), Exception) << sql;
}

} // namespace
