// The condition grammar: the texts the module writes pass and come out the same, written in
// one canonical form; the escape shapes of both engines and anything else are refused with
// the position where the text leaves the grammar.
#include "outside/server/ConditionGrammar.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct TAccepted {
    const char* Text;
    const char* Written;
};

TEST(ConditionGrammarTest, ConditionsOfTheModulePassAndAreWrittenCanonically) {
    const TAccepted cases[] = {
        // grid rows of the query dialog, as the dialog joins them
        {" (GMPTA.TA001 = 'A' ) AND (GMPTA.TA002 >= '2' ) ",
         "( GMPTA.TA001 = 'A' ) AND ( GMPTA.TA002 >= '2' )"},
        {" (GMPTA.TA001 like 'A%' ) OR (GMPTA.TA017 > 5 ) ",
         "( GMPTA.TA001 LIKE 'A%' ) OR ( GMPTA.TA017 > 5 )"},
        {"GMPTA.TA001 IN ('A','B')", "GMPTA.TA001 IN ( 'A' , 'B' )"},
        {"GMPTA.TA017 IN (1,2,3)", "GMPTA.TA017 IN ( 1 , 2 , 3 )"},
        {"GMPTA.TA001 IN ('','B')", "GMPTA.TA001 IN ( '' , 'B' )"},
        {"GMPTA.TA004 = 'O''K'", "GMPTA.TA004 = 'O''K'"},
        {"GMPTA.TA017 like '%'", "GMPTA.TA017 LIKE '%'"},
        {"GMPTA.TA017 > 1.5e3 AND GMPTA.TA018 < .5", "GMPTA.TA017 > 1.5e3 AND GMPTA.TA018 < .5"},
        {"GMPTA.TA017 > -5", "GMPTA.TA017 > - 5"},
        // the advanced page: expressions of joined tables, dates of the audit fields
        {"(SUBSTRING(GMPTA.CREATE_DATE ,1,8 ) >= '20240101')\r\n  AND (CMSMQ.MQ002 <> 'x')",
         "( SUBSTRING ( GMPTA.CREATE_DATE , 1 , 8 ) >= '20240101' ) AND ( CMSMQ.MQ002 <> 'x' )"},
        {"(ISNULL(GMPTA.TA030,'N') = 'N')", "( ISNULL ( GMPTA.TA030 , 'N' ) = 'N' )"},
        {"GMPTA.TA001 + GMPTA.TA002 = 'QC110001'", "GMPTA.TA001 + GMPTA.TA002 = 'QC110001'"},
        // detail conditions: the counted lines of the body table
        {"(GMPTA.TA001 = 'A') and  ( select count(*) FROM DEMO..GMPTZ GMPTZ where  "
         "(GMPTA.TA001=GMPTZ.TZ001) and  (GMPTA.TA002=GMPTZ.TZ002) and  ( (TZ005 = 'Y') ) ) > 0 ",
         "( GMPTA.TA001 = 'A' ) AND ( SELECT COUNT ( * ) FROM GMPTZ GMPTZ WHERE ( GMPTA.TA001 = "
         "GMPTZ.TZ001 ) AND ( GMPTA.TA002 = GMPTZ.TZ002 ) AND ( ( TZ005 = 'Y' ) ) ) > 0"},
        {"(select count(*) from $$GMPTZ z left join CMSMQ q on q.MQ001 = z.TZ001 where "
         "z.TZ001 = GMPTA.TA001) > 0",
         "( SELECT COUNT ( * ) FROM GMPTZ z LEFT JOIN CMSMQ q ON q.MQ001 = z.TZ001 WHERE "
         "z.TZ001 = GMPTA.TA001 ) > 0"},
        {"GMPTA.TA004 IN (SELECT MQ001 FROM DEMO.dbo.CMSMQ WHERE MQ003 = 'A')",
         "GMPTA.TA004 IN ( SELECT MQ001 FROM CMSMQ WHERE MQ003 = 'A' )"},
        // key conditions of the data modules
        {"CODE='O''K' and QTY=3", "CODE = 'O''K' AND QTY = 3"},
        {"GMPTA.TA004='S101' and GMPTA.TA010=3", "GMPTA.TA004 = 'S101' AND GMPTA.TA010 = 3"},
        // colour rules of the demo site and a colour filter around a query
        {"GMPTA.TA022 = '3'", "GMPTA.TA022 = '3'"},
        {"(GMPTA.TA001 = 'QC11') and ( ( GMPTA.TA012 = 'N' ) or  ( GMPTA.TA022 = '3' ) )",
         "( GMPTA.TA001 = 'QC11' ) AND ( ( GMPTA.TA012 = 'N' ) OR ( GMPTA.TA022 = '3' ) )"},
        // the rest of the language
        {"TA012 IS NOT NULL AND NOT TA013 IS NULL", "TA012 IS NOT NULL AND NOT TA013 IS NULL"},
        {"TA017 NOT BETWEEN 1 AND 2 AND TA001 NOT LIKE 'x!%' ESCAPE '!'",
         "TA017 NOT BETWEEN 1 AND 2 AND TA001 NOT LIKE 'x!%' ESCAPE '!'"},
        {"NOT EXISTS (SELECT * FROM GMPTZ WHERE TZ001 = TA001) OR TA001 NOT IN ('A')",
         "NOT EXISTS ( SELECT * FROM GMPTZ WHERE TZ001 = TA001 ) OR TA001 NOT IN ( 'A' )"},
        {"CASE WHEN TA017 > 1 THEN 'Y' ELSE 'N' END = 'Y'",
         "CASE WHEN TA017 > 1 THEN 'Y' ELSE 'N' END = 'Y'"},
        {"N'洁净室' = GMPTA.TA004 || 'a'", "'洁净室' = GMPTA.TA004 || 'a'"},
        // quoted names: plain ones lose their quotes, others are double-quoted
        {"[GMPTA].[TA001] = \"X\"", "GMPTA.TA001 = X"},
        {"[a]]b] = \"c\"\"d\"", "\"a]b\" = \"c\"\"d\""},
        {"[select] = 1", "\"select\" = 1"},
        {"[user] = [current_user]", "\"user\" = \"current_user\""},
        // a backslash is an ordinary character of a literal
        {"TA001 = 'C:\\'", "TA001 = 'C:\\'"},
    };
    for (const TAccepted& c : cases) {
        try {
            EXPECT_EQ(ParseCondition(c.Text), c.Written) << c.Text;
            // What the grammar writes it reads again as itself.
            EXPECT_EQ(ParseCondition(c.Written), c.Written) << c.Text;
        } catch (const EConditionSyntax& error) {
            ADD_FAILURE() << c.Text << ": " << error.Message();
        }
    }
}

struct TRefused {
    std::string Text;
    int Position;
};

TEST(ConditionGrammarTest, EscapesOfBothEnginesAndForeignShapesAreRefusedWithThePosition) {
    const TRefused cases[] = {
        // leaving the parentheses the server puts around a condition
        {"1=1) OR (1=1", 4},
        {"TA001 = 'A'; DELETE FROM GMPTA", 12},
        // PostgreSQL's backslash strings and unicode escapes
        {"TA001 = E'\\'' ) OR (1=1) --'", 10},
        {"TA001 = e'x'", 10},
        {"TA001 = U&'\\0041'", 10},
        {"U&\"TA001\" = 'A'", 2},
        // dollar quoting, with and without a tag
        {"TA001 = $$a$$", 9},
        {"TA001 = $q$ ) OR (1=1 $q$", 9},
        {"TA001 = $1", 9},
        // comments, nested or at the end
        {"TA001 = 'A' /* /* */ ) OR (1=1 */", 13},
        {"TA001 = 'A' --", 13},
        {"TA001 = 'A' -- ) OR (1=1", 13},
        // brackets and quotes that do not end
        {"[TA001]] = 1", 1},
        {"\"TA001 = 1", 1},
        {"TA001 = 'A", 9},
        // casts, set operations, other statements and functions the module does not use
        {"TA001::text = 'A'", 6},
        {"TA001 = 'A' UNION SELECT * FROM GMPTA", 13},
        {"pg_sleep(100) IS NULL", 1},
        {"pg_catalog.pg_terminate_backend(1) = 1", 32},
        {"lo_create(0) > 0", 1},
        {"(SELECT count(*) FROM pg_user) > 0", 23},
        {"(SELECT count(*) FROM DEMO..SECRETS) > 0", 29},
        {"TA001 IN ()", 11},
        {"TA017 IN (1,,3)", 13},
        {"TA017 = 0x1F", 9},
        {"TA017 = @x", 9},
        // positions count characters, not bytes
        {"N'洁净室' = TA004 ;", 16},
        {"TA004 = '洁净室' /* */", 15},
        {std::string("TA004 = 'a\0b'", 14), 11},
        {"TA013 = current_user", 9},
        {"TA013 = USER", 9},
        {"TA001 = 'A' AND", 16},
        {"", 1},
        {"NOT", 4},
        {"TA001 NOT = 1", 7},
        {"TA001 = (SELECT TOP 1 TA001 FROM GMPTA)", 17},
    };
    for (const TRefused& c : cases) {
        try {
            std::string written = ParseCondition(c.Text);
            ADD_FAILURE() << c.Text << " was accepted as " << written;
        } catch (const EConditionSyntax& error) {
            EXPECT_EQ(error.Position(), c.Position) << c.Text << ": " << error.Message();
            EXPECT_NE(error.Message().find("position " + std::to_string(c.Position)),
                      std::string::npos)
                << error.Message();
        }
    }
}

TEST(ConditionGrammarTest, DeepNestingIsRefusedNotFollowed) {
    std::string deep = std::string(100000, '(') + "1=1" + std::string(100000, ')');
    EXPECT_THROW(ParseCondition(deep), EConditionSyntax);
    std::string fine = std::string(50, '(') + "TA001 = 1" + std::string(50, ')');
    EXPECT_NO_THROW(ParseCondition(fine));
}

TEST(ConditionGrammarTest, OrdersAreExpressionListsWithDirections) {
    EXPECT_EQ(ParseOrder("GMPTA.TA003 desc,GMPTA.TA001 asc"), "GMPTA.TA003 DESC , GMPTA.TA001 ASC");
    EXPECT_EQ(ParseOrder("SUBSTRING(TA003,1,6), 2"), "SUBSTRING ( TA003 , 1 , 6 ) , 2");
    for (const char* refused : {"TA001; DROP TABLE GMPTA", "TA001 desc nulls first",
                                "(SELECT pg_sleep(10))", "TA001 --", ""})
        EXPECT_THROW(ParseOrder(refused), EConditionSyntax) << refused;
}

TEST(ConditionGrammarTest, WriteStatementsNameTheirTableQuotedOrNot) {
    struct TCase {
        const char* Text;
        const char* Table;
        const char* Written;
    };
    const TCase cases[] = {
        {" DELETE FROM USRPH  WHERE PH001 = 'QC01' \r\n       AND PH002 = 'x' ", "USRPH",
         "DELETE FROM USRPH WHERE PH001 = 'QC01' AND PH002 = 'x'"},
        {"DELETE FROM \"GMPTZ\" GMPTZ WHERE TZ001 = 'A'", "GMPTZ",
         "DELETE FROM GMPTZ AS GMPTZ WHERE TZ001 = 'A'"},
        {"delete from [GMPTA]", "GMPTA", "DELETE FROM GMPTA"},
        {"UPDATE $$GMPTA SET TA030 = 'Y', FLAG = FLAG + 1 WHERE TA001 = 'QC11'", "GMPTA",
         "UPDATE GMPTA SET TA030 = 'Y' , FLAG = FLAG + 1 WHERE TA001 = 'QC11'"},
        {"INSERT INTO DEMO..USRPH (PH001, PH002) VALUES ('QC01', N'洁净')", "USRPH",
         "INSERT INTO USRPH ( PH001 , PH002 ) VALUES ( 'QC01' , '洁净' )"},
    };
    for (const TCase& c : cases) {
        TWriteStatement statement = ParseWriteStatement(c.Text);
        EXPECT_EQ(statement.Table, c.Table) << c.Text;
        EXPECT_EQ(statement.Text, c.Written) << c.Text;
    }
    const TRefused refused[] = {
        {"DELETE FROM \"other_table\" GMPMB", 13},
        {"DELETE FROM other_table", 13},
        {"DELETE FROM GMPTA; DROP TABLE GMPTA", 18},
        {"SELECT * FROM GMPTA", 1},
        {"UPDATE GMPTA SET TA001 = (SELECT usename FROM pg_user)", 47},
        {"INSERT INTO GMPTA SELECT * FROM GMPTA", 19},
        {"DELETE FROM GMPTA WHERE 1=1 RETURNING *", 29},
    };
    for (const TRefused& c : refused) {
        try {
            ParseWriteStatement(c.Text);
            ADD_FAILURE() << c.Text << " was accepted";
        } catch (const EConditionSyntax& error) {
            EXPECT_EQ(error.Position(), c.Position) << c.Text << ": " << error.Message();
        }
    }
}

} // namespace
