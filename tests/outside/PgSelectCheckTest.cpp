// PostgreSQL's own parser as the second check of a provider's select: the statement must be
// the provider's select with the client's expression ANDed to its condition and the client's
// order before its key order. The selects here are composed as the providers compose them.
#include "outside/server/PgSelectCheck.h"

#include "platform/data/DBCommon.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::string Columns = "SELECT GMPTA.*, CMSMQ.MQ002 AS TA001C FROM GMPTA GMPTA LEFT JOIN "
                            "CMSMQ CMSMQ ON CMSMQ.MQ001 = GMPTA.TA001";

/// A provider's select: its fixed condition, the client's condition and order, the key order.
std::string Select(const std::string& fixed, const std::string& condition,
                   const std::string& order) {
    std::string sql = Columns;
    std::string where;
    if (!fixed.empty())
        where = "(" + fixed + ")";
    if (!condition.empty())
        where += (where.empty() ? "" : " AND ") + std::string("(\n") + condition + "\n)";
    if (!where.empty())
        sql += " WHERE " + where;
    return sql + " ORDER BY " + (order.empty() ? "" : order + "\n, ") + "TA001, TA002, TA027\n";
}

/// The message of the check's refusal; empty when it passed.
std::string Check(const std::string& fixed, const std::string& condition, const std::string& order,
                  const std::string& select) {
    try {
        CheckPgProviderSelect(select, Select(fixed, "", ""), condition, order);
    } catch (const EDatabaseError& error) {
        return error.Message();
    }
    return "";
}

TEST(PgSelectCheckTest, TheProvidersSelectWithTheClientsExpressionPasses) {
    struct TCase {
        const char* Fixed;
        const char* Condition;
        const char* Order;
    };
    const TCase cases[] = {
        {"", "", ""},
        {"", "GMPTA.TA001 = 'QC11'", ""},
        {"CREATOR = ? AND PROGRAMME = ?", "( GMPTA.TA001 = 'QC11' ) OR ( GMPTA.TA017 > 5 )", ""},
        {"GMPTA.TA012 = 'Y'", "GMPTA.TA001 = 'QC11' AND GMPTA.TA002 ILIKE 'A%'",
         "GMPTA.TA003 DESC , GMPTA.TA001 ASC"},
        {"", "( SELECT COUNT ( * ) FROM GMPTZ GMPTZ WHERE GMPTZ.TZ001 = GMPTA.TA001 ) > 0",
         "SUBSTRING ( GMPTA.TA003 , 1 , 6 )"},
        {"", "COALESCE ( GMPTA.TA030 , 'N' ) = 'N' AND TRIM ( GMPTA.TA004 ) <> ''", ""},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(Check(c.Fixed, c.Condition, c.Order, Select(c.Fixed, c.Condition, c.Order)), "")
            << c.Condition;
}

TEST(PgSelectCheckTest, AnythingBeyondTheClientsExpressionIsRefused) {
    struct TCase {
        const char* What;
        std::string Fixed;
        std::string Condition; ///< as the grammar would have passed it
        std::string Select;    ///< what the engine would get
    };
    const std::string fixed = "CREATOR = ? AND PROGRAMME = ?";
    // To a lexer that does not know backslash strings all up to the comment is literals; to
    // PostgreSQL it closes the parenthesis and ORs the rest with the provider's condition.
    const std::string backslash = "NCONDITION = E'\\'' ) OR (1=1) OR ('x' = 'x' --'";
    const TCase cases[] = {
        {"leaves its parentheses", fixed, "1=1) OR (1=1", Select(fixed, "1=1) OR (1=1", "")},
        {"ends the statement", "", "1=1", Select("", "1=1", "") + "; DELETE FROM GMPTA"},
        {"adds a union", "", "1=1", Select("", "1=1) UNION SELECT * FROM GMPTA WHERE (1=1", "")},
        {"calls a function that is no business of a condition", "", "pg_sleep(10) IS NULL",
         Select("", "pg_sleep(10) IS NULL", "")},
        {"calls a function of another schema", "", "public.upper(TA001) = 'A'",
         Select("", "public.upper(TA001) = 'A'", "")},
        {"reads the catalog", "", "(SELECT COUNT(*) FROM pg_authid) > 0",
         Select("", "(SELECT COUNT(*) FROM pg_authid) > 0", "")},
        {"reads a table outside the site", "", "(SELECT COUNT(*) FROM other_table) > 0",
         Select("", "(SELECT COUNT(*) FROM other_table) > 0", "")},
        {"drops the fixed condition", fixed, "1=1", Select("", "1=1", "")},
        {"locks rows", "", "1=1", Select("", "1=1", "") + " FOR UPDATE"},
        {"is no statement", "", "1=1", "SELECT FROM WHERE"},
        // our grammar and the engine disagree on the text: the engine's reading decides
        {"hides code in a backslash string", fixed, backslash, Select(fixed, backslash, "")},
    };
    for (const TCase& c : cases)
        EXPECT_NE(Check(c.Fixed, c.Condition, "", c.Select), "") << c.What;

    // An order that reaches beyond itself.
    std::string order = "TA001, (SELECT COUNT(*) FROM pg_user)";
    EXPECT_NE(Check("", "", order, Select("", "", order)), "");
    EXPECT_NE(Check("", "", "TA001", Select("", "", "TA002")), "") << "another order than asked";
}

} // namespace
