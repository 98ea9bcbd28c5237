/*
 * Checks how a TQBEPlan is written to text by QBEPlanText and read back by ParseQBEPlanText. A
 * plan of page 0 is stored as the top-rows limit and a \x07 mark followed by grid rows. Pages 1
 * and 2 store, after the same limit and mark, head text, a sort list, a body switch and body text
 * in \x03-separated sections. ParseQBEPlanText takes the page to expect and returns false for text
 * that does not fit it.
 */
#include "query/QBEPlan.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Compares two row lists on Label, Operator, Value and Join; lists of different lengths never
// match.
bool SameRows(const std::vector<TQBERow>& a, const std::vector<TQBERow>& b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].Label != b[i].Label || a[i].Operator != b[i].Operator ||
            a[i].Value != b[i].Value || a[i].Join != b[i].Join)
            return false;
    return true;
}

TEST(QBEPlan, GridPlanIsStoredRowByRowAndRestoresTheSameRows) {
    TQBEPlan plan;
    plan.TopRows = "1000";
    // Each stored row is its four fields joined by \r\n and closed with \x08, in plan order.
    plan.Rows = {{"单别", "等于", "A'1", "AND"},
                 {"", "", "", "AND"}, // neither field nor value: not stored
                 {"粒子数", "大于", "5", "OR"},
                 {"", "等于", "孤值", "AND"}, // a value without a field is kept in place
                 {"日期", "存在于", "2024/3/5, 2024/3/6", "AND"}};
    // The quote in "A'1" is written unchanged.
    const std::string text = QBEPlanText(plan);
    EXPECT_EQ(text, "1000\x07"
                    "单别\r\n等于\r\nA'1\r\nAND\x08"
                    "粒子数\r\n大于\r\n5\r\nOR\x08"
                    "\r\n等于\r\n孤值\r\nAND\x08"
                    "日期\r\n存在于\r\n2024/3/5, 2024/3/6\r\nAND\x08");
    TQBEPlan restored;
    ASSERT_TRUE(ParseQBEPlanText(0, text, restored));
    EXPECT_EQ(restored.TopRows, "1000");
    // The restored rows are 0, 2, 3 and 4: the blank row was dropped when writing, and the value
    // without a field kept its place.
    EXPECT_TRUE(SameRows(restored.Rows, {plan.Rows[0], plan.Rows[2], plan.Rows[3], plan.Rows[4]}));
}

TEST(QBEPlan, BlankValuesAreRestoredEmpty) {
    TQBEPlan restored;
    // A value of only blanks comes back empty.
    ASSERT_TRUE(ParseQBEPlanText(0, "500\x07单别\r\n等于\r\n   \r\nAND\x08", restored));
    ASSERT_EQ(restored.Rows.size(), 1u);
    EXPECT_EQ(restored.Rows[0].Value, "");
    // The same plan object is reused, so a successful parse replaces the earlier rows; a limit
    // with nothing after the mark gives a plan with no rows.
    ASSERT_TRUE(ParseQBEPlanText(0, "0\x07", restored));
    EXPECT_EQ(restored.TopRows, "0");
    EXPECT_TRUE(restored.Rows.empty());
}

TEST(QBEPlan, AdvancedPlanKeepsConditionsSortListAndBodySwitch) {
    TQBEPlan plan;
    plan.Page = 1;
    plan.TopRows = "200";
    plan.HeadText = "(GMPTA.TA001 = 'A')\r\n  OR (GMPTA.TA017 > 5)";
    plan.Sort = {{"单别    \tTA001", false}, {"房间名称\tGMPMB.MB002", true}};
    plan.BodyConditions = true;
    plan.BodyText = "(GMPTZ.TZ003 = 'Y')";
    const std::string text = QBEPlanText(plan);
    // Each sort entry is its text, \x08, a 0 or 1 descending flag and \x09; the body switch is
    // written as 1 between the last two \x03 marks.
    EXPECT_EQ(text, "200\x07(GMPTA.TA001 = 'A')\r\n  OR (GMPTA.TA017 > 5)\x03"
                    "单别    \tTA001\x08"
                    "0\x09房间名称\tGMPMB.MB002\x08"
                    "1\x09\x03"
                    "1\x03(GMPTZ.TZ003 = 'Y')");
    // Pages 1 and 2 read the same layout, and the parsed plan takes the page it was asked for.
    for (int page : {1, 2}) {
        TQBEPlan restored;
        ASSERT_TRUE(ParseQBEPlanText(page, text, restored));
        EXPECT_EQ(restored.Page, page);
        EXPECT_EQ(restored.TopRows, "200");
        EXPECT_EQ(restored.HeadText, plan.HeadText);
        ASSERT_EQ(restored.Sort.size(), 2u);
        EXPECT_EQ(restored.Sort[1].Text, "房间名称\tGMPMB.MB002");
        EXPECT_FALSE(restored.Sort[0].Descending);
        EXPECT_TRUE(restored.Sort[1].Descending);
        EXPECT_TRUE(restored.BodyConditions);
        EXPECT_EQ(restored.BodyText, plan.BodyText);
    }
    plan.Sort.clear();
    plan.BodyConditions = false;
    plan.BodyText.clear();
    TQBEPlan restored;
    // With no sort entries and the switch off the text still parses, to an empty sort list and
    // false.
    ASSERT_TRUE(ParseQBEPlanText(1, QBEPlanText(plan), restored));
    EXPECT_TRUE(restored.Sort.empty());
    EXPECT_FALSE(restored.BodyConditions);
}

TEST(QBEPlan, TextsThatAreNoPlanOfThePageAreRefused) {
    TQBEPlan plan;
    plan.Rows = {{"keep", "=", "me", "AND"}};
    TQBEPlan before = plan;
    // Each text lacks part of what its page needs: the \x07 mark, the sections after the head, a
    // sort entry's flag, or it names page 3.
    for (const auto& [page, text] : std::vector<std::pair<int, std::string>>{
             {0, "no limit mark"},
             {1, "500\x07only the head"},
             {1, "500\x07head\x03sort without flag\x09\x03"
                 "0\x03"},
             {3, "500\x07"},
         }) {
        EXPECT_FALSE(ParseQBEPlanText(page, text, plan)) << page;
        // A refused text leaves the output plan's rows as they were.
        EXPECT_TRUE(SameRows(plan.Rows, before.Rows));
    }
}

} // namespace
