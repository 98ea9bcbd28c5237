// The key condition of the current record and the field set-up a module gives its datasets
// when the screen relabels it.
#include "RadicalFixture.h"

#include "platform/rtl/DateUtils.h"

namespace {

using KeyConditionTest = RadicalTest;

TEST_F(KeyConditionTest, TheKeyFieldsBecomeQualifiedColumnsWithTheirValues) {
    Put("CODE", "O'K");
    Put("QTY", 3);
    Put("DD", EncodeDate(2024, 1, 5));
    struct TCase {
        const char* Fields;
        const char* Table;
        const char* Names;
        std::string Condition;
    };
    const TCase cases[] = {
        {"CODE,QTY", "", "", "CODE='O''K' and QTY=3"},
        {"GMPTA.CODE,QTY", "GMPTA", "TA004,TA010", "GMPTA.TA004='O''K' and GMPTA.TA010=3"},
        // A field the dataset lacks uses up no column name.
        {"CODE,NOPE,QTY", "T", "X.TA004,TA010", "X.TA004='O''K' and T.TA010=3"},
        {"QTY,CODE", "T", "TA010", "T.TA010=3 and T.CODE='O''K'"},
        {"DD", "", "", "DD=" + Field("DD")->AsString()},
        {"NOPE", "T", "", ""},
        {"", "T", "", ""},
    };
    for (const TCase& c : cases) {
        std::string condition = "stale";
        TdmRadical::BuildKeyCondition(main, c.Fields, condition, c.Table, c.Names);
        EXPECT_EQ(condition, c.Condition) << c.Fields;
    }
}

TEST_F(KeyConditionTest, TextFieldsWithoutHandlersGetTheDatabaseCodePageHandlers) {
    module->LocalizeFields();
    EXPECT_TRUE(Field("CODE")->OnGetText);
    EXPECT_TRUE(Field("CODE")->OnSetText);
    EXPECT_FALSE(Field("QTY")->OnGetText) << "numbers keep theirs";
    EXPECT_FALSE(Field("WHEN")->OnSetText);
    // Handlers a field has stay: the date text still shows as a date.
    Put("DT", "20240105");
    EXPECT_EQ(Shown("DT"), "2024/01/05");
    Enter("CODE", "S101");
    EXPECT_EQ(Stored("CODE"), "S101");
    EXPECT_EQ(Field("CODE")->DisplayLabel(), "洁净室") << "no converter: labels unchanged";
}

} // namespace
