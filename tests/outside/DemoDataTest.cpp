/*
 * Checks MakeDemoData, which builds the rows of the demo database as a list of TDemoTable, each
 * with column names and rows of Variant values. One fixture builds the content once from fixed
 * options and offers look-ups of tables and cells by name. The tests check that generation repeats
 * for a seed and that every value fits the site schema's columns and keys. They also check that
 * master data, limits, judgements, document numbers, dates, messages and system parameters agree
 * with one another. Two tests build their own content: one to see a date that does not exist
 * refused, one to see extra users added to a given company.
 */
#include "outside/server/DemoData.h"

#include "outside/server/DbSchema.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace {

// The content is made once for the whole suite: it does not change between tests.
class DemoData : public testing::Test {
protected:
    static const std::vector<TDemoTable>& Content() {
        // A function-local static is built on first use and shared by every test of the fixture,
        // so tests must only read it.
        static const std::vector<TDemoTable> content = MakeDemoData(Options());
        return content;
    }

    static TDemoOptions Options() {
        TDemoOptions options;
        // A fixed last day fixes the date range of the documents; Seed keeps its default, which
        // AnotherSeedGivesOtherCounts changes.
        options.LastDay = "20241231";
        return options;
    }

    // Names are compared exactly; an absent name throws, since there is no table to return a
    // reference to.
    static const TDemoTable& Table(const std::string& name) {
        for (const TDemoTable& table : Content())
            if (table.Name == name)
                return table;
        throw std::runtime_error("no demo table " + name);
    }

    /// The value of a column in a row of the table.
    static const Variant& Value(const TDemoTable& table, const std::vector<Variant>& row,
                                const std::string& column) {
        // ColumnIndex gives a negative index for an unknown column, which is turned into an
        // exception here instead of being used to index the row.
        int index = table.ColumnIndex(column);
        if (index < 0)
            throw std::runtime_error("no column " + column + " in " + table.Name);
        return row[index];
    }

    static std::string Text(const TDemoTable& table, const std::vector<Variant>& row,
                            const std::string& column) {
        return Value(table, row, column).AsString();
    }

    // Blank cells count as 0 so that counts and limits can be compared and maximised as plain
    // numbers; an empty UDF51, for example, reads as 0.
    static double Number(const Variant& value) { return value.IsBlank() ? 0 : value.AsFloat(); }
};

TEST_F(DemoData, SameOptionsGiveTheSameRows) {
    std::vector<TDemoTable> again = MakeDemoData(Options());
    ASSERT_EQ(again.size(), Content().size());
    // Tables, rows and cells are compared position by position, so their order must be
    // deterministic as well as their values.
    for (size_t t = 0; t < again.size(); ++t) {
        ASSERT_EQ(again[t].Rows.size(), Content()[t].Rows.size()) << again[t].Name;
        for (size_t r = 0; r < again[t].Rows.size(); ++r)
            for (size_t c = 0; c < again[t].Rows[r].size(); ++c)
                ASSERT_TRUE(again[t].Rows[r][c].SameAs(Content()[t].Rows[r][c]))
                    << again[t].Name << " row " << r << " column " << again[t].Columns[c];
    }
}

TEST_F(DemoData, AnotherSeedGivesOtherCounts) {
    TDemoOptions options = Options();
    options.Seed += 1;
    std::vector<TDemoTable> other = MakeDemoData(options);
    // Collects TA018 of every GMPTA row in order; a single value differing between the two seeds
    // makes the lists unequal.
    auto counts = [](const std::vector<TDemoTable>& content) {
        std::vector<std::string> values;
        for (const TDemoTable& table : content)
            if (table.Name == "GMPTA")
                for (const auto& row : table.Rows)
                    values.push_back(row[table.ColumnIndex("TA018")].AsString());
        return values;
    };
    EXPECT_NE(counts(other), counts(Content()));
}

TEST_F(DemoData, EveryValueFitsItsColumn) {
    const TDbSchema& schema = TDbSchema::Site();
    for (const TDemoTable& table : Content()) {
        const TDbTable* definition = schema.FindTable(table.Name);
        ASSERT_NE(definition, nullptr) << table.Name;
        // Each row's key is its primary-key columns as text in key order; insert reports false for
        // a key already seen.
        std::set<std::vector<std::string>> keys;
        for (const auto& row : table.Rows) {
            std::vector<std::string> key;
            for (const std::string& name : definition->PrimaryKey)
                key.push_back(Text(table, row, name));
            EXPECT_TRUE(keys.insert(key).second) << table.Name << " repeats a key";
            for (size_t c = 0; c < row.size(); ++c) {
                const TDbColumn* column = definition->FindColumn(table.Columns[c]);
                ASSERT_NE(column, nullptr) << table.Name << "." << table.Columns[c];
                const Variant& value = row[c];
                // A blank value is allowed only in a column without NOT NULL, and its kind and
                // size are then not checked.
                if (value.IsBlank()) {
                    EXPECT_FALSE(column->NotNull) << table.Name << "." << column->Name;
                    continue;
                }
                if (column->Kind == TColumnKind::ckText) {
                    std::string text = value.AsString();
                    EXPECT_TRUE(value.IsString()) << table.Name << "." << column->Name;
                    // Size is compared with the byte length in code page 936, not with the
                    // character count, so a multibyte character uses up more than one unit of
                    // Size.
                    EXPECT_LE(CodePageByteLength(text, 936), size_t(column->Size))
                        << table.Name << "." << column->Name << " = " << text;
                    // A text that changes on conversion to the code page's repertoire holds a
                    // character the code page cannot store.
                    EXPECT_EQ(ToCodePageRepertoire(text, 936), text) << "not in code page 936";
                } else if (column->Kind == TColumnKind::ckNumeric) {
                    // Precision minus Scale digits are left before the decimal point: for
                    // NUMERIC(12,2) the limit is 10^10, so 9999999999.99 fits and 10000000000 does
                    // not.
                    double limit = std::pow(10.0, column->Precision - column->Scale);
                    EXPECT_LT(std::abs(value.AsFloat()), limit)
                        << table.Name << "." << column->Name;
                }
            }
        }
    }
}

TEST_F(DemoData, MasterDataHasTheSitesVariety) {
    std::set<std::string> grades, buildings, numbering;
    const TDemoTable& rooms = Table("GMPME");
    const TDemoTable& levels = Table("GMPMD");
    // Only grades of levels some room points at through ME003 are collected, so a level defined
    // but unused adds nothing to the variety.
    for (const auto& room : rooms.Rows) {
        buildings.insert(Text(rooms, room, "ME006"));
        for (const auto& level : levels.Rows)
            if (Text(levels, level, "MD001") == Text(rooms, room, "ME003"))
                grades.insert(Text(levels, level, "MD007"));
    }
    EXPECT_EQ(grades,
              (std::set<std::string>{"A", "B", "C", "D", "ISO 5", "ISO 6", "ISO 7", "ISO 8"}));
    EXPECT_GE(buildings.size(), 3u);
    EXPECT_EQ(levels.Rows.size(), 20u); // every line of the limits file
    const TDemoTable& types = Table("CMSMQ");
    // Document types are the CMSMQ rows whose MQ003 is Y4, and MQ004 is their numbering mode.
    for (const auto& type : types.Rows)
        if (Text(types, type, "MQ003") == "Y4")
            numbering.insert(Text(types, type, "MQ004"));
    EXPECT_TRUE(numbering.count("4")) << "a manual document type";
    EXPECT_TRUE(numbering.count("1") && numbering.count("2")) << "automatic document types";
    EXPECT_GE(Table("GMPMB").Rows.size(), 4u);
    EXPECT_GE(Table("KTRMA").Rows.size(), 4u);
}

TEST_F(DemoData, LevelsCarryTheStandardLimits) {
    const TDemoTable& levels = Table("GMPMD");
    // Rows are keyed by MD001 so the checks below can find a level by its code; a repeated code
    // would keep the last row.
    std::map<std::string, std::vector<Variant>> byCode;
    for (const auto& level : levels.Rows)
        byCode[Text(levels, level, "MD001")] = level;
    struct TLimitCase {
        const char* Code;
        double Particles05, Particles5, Airborne, Settling;
    };
    for (const TLimitCase& expected :
         {TLimitCase{"A-D", 3520, 20, 1, 1}, TLimitCase{"B-D", 352000, 2900, 10, 5},
          TLimitCase{"C-S", 352000, 2900, 100, 50}, TLimitCase{"D-S", 3520000, 29000, 200, 100}}) {
        ASSERT_TRUE(byCode.count(expected.Code)) << expected.Code;
        const auto& level = byCode[expected.Code];
        // Exact equality works because the expected limits are whole numbers, which a double holds
        // exactly.
        EXPECT_EQ(Value(levels, level, "MD002").AsFloat(), expected.Particles05);
        EXPECT_EQ(Value(levels, level, "MD003").AsFloat(), expected.Particles5);
        EXPECT_EQ(Value(levels, level, "MD004").AsFloat(), expected.Airborne);
        EXPECT_EQ(Value(levels, level, "MD005").AsFloat(), expected.Settling);
    }
    // A limit the standard leaves open is missing, not 0 nor another grade's number.
    const std::pair<const char*, const char*> open[] = {
        {"ISO7", "MD004"},   {"ISO5", "MD003"},   {"D-D", "MD002"},
        {"D-D", "MD003"},    {"EU-A-S", "MD003"}, {"EU-A-D", "MD003"},
        {"EU-B-S", "MD003"}, {"EU-D-D", "MD002"}, {"EU-D-D", "MD003"},
    };
    // byCode[code] cannot insert a new empty row here, because the ASSERT above has made sure the
    // code is present.
    for (const auto& [code, column] : open) {
        ASSERT_TRUE(byCode.count(code)) << code;
        EXPECT_TRUE(Value(levels, byCode[code], column).IsNull()) << code << " " << column;
    }
    // The grades whose rows leave some limits open still carry their other limits.
    EXPECT_EQ(Value(levels, byCode["EU-B-D"], "MD003").AsFloat(), 2930);
    EXPECT_EQ(Value(levels, byCode["EU-A-S"], "MD002").AsFloat(), 3520);
    EXPECT_EQ(Value(levels, byCode["EU-D-D"], "MD004").AsFloat(), 200);
}

TEST_F(DemoData, JudgementFollowsTheLimits) {
    const TDemoTable& headers = Table("GMPTA");
    const TDemoTable& levels = Table("GMPMD");
    const TDemoTable& lines = Table("GMPTZ");
    std::map<std::string, std::vector<Variant>> levelByCode;
    for (const auto& level : levels.Rows)
        levelByCode[Text(levels, level, "MD001")] = level;
    std::map<std::string, double> highestOfLines; // key + count name -> highest point value
    // Lines belong to a header through TZ001, TZ002 and TZ003, joined in the same way as the
    // header's TA001, TA002 and TA027 below. A missing map entry starts at 0, so the first line's
    // value is maximised against 0.
    for (const auto& line : lines.Rows) {
        std::string key =
            Text(lines, line, "TZ001") + Text(lines, line, "TZ002") + Text(lines, line, "TZ003");
        for (const char* column : {"UDF51", "UDF52", "UDF53", "UDF54"})
            highestOfLines[key + column] =
                std::max(highestOfLines[key + column], Number(Value(lines, line, column)));
    }
    const char* limitColumns[] = {"TA028", "TA029", "TA030", "TA031"};
    const char* countColumns[] = {"TA018", "TA019", "TA020", "TA021"};
    const char* levelColumns[] = {"MD002", "MD003", "MD004", "MD005"};
    const char* lineColumns[] = {"UDF51", "UDF52", "UDF53", "UDF54"};
    std::map<std::string, int> judgements;
    for (const auto& header : headers.Rows) {
        std::string judgement = Text(headers, header, "TA022");
        ++judgements[judgement];
        // Judgement 1 is a document without a judgement yet, so there is nothing to compare.
        if (judgement == "1")
            continue;
        // at() throws if TA023 names no level, failing the test instead of creating an empty level
        // row.
        const auto& level = levelByCode.at(Text(headers, header, "TA023"));
        std::string key = Text(headers, header, "TA001") + Text(headers, header, "TA002") +
                          Text(headers, header, "TA027");
        bool exceeded = false;
        for (int k = 0; k < 4; ++k) {
            const Variant& limit = Value(headers, header, limitColumns[k]);
            // The header must carry each of its level's four limits unchanged.
            EXPECT_TRUE(limit.SameAs(Value(levels, level, levelColumns[k]))) << key;
            double count = Number(Value(headers, header, countColumns[k]));
            // One count above its limit is enough to mark the whole header as exceeded.
            exceeded |= count > Number(limit);
            // Each header count is the highest value its lines hold in the matching line column;
            // lines with UDF51 of 120 and 340, for example, give TA018 340.
            EXPECT_EQ(count, highestOfLines[key + lineColumns[k]]) << key << " " << countColumns[k];
        }
        EXPECT_EQ(judgement, exceeded ? "3" : "2") << key;
    }
    // Only lower bounds are set, so the test holds for other random counts as long as the data
    // keeps a mix of all three judgements.
    EXPECT_GT(judgements["2"], 300);
    EXPECT_GT(judgements["3"], 5);
    EXPECT_GT(judgements["1"], 0); // the last days still await their judgement
}

TEST_F(DemoData, AutomaticNumbersRunWithoutGaps) {
    const TDemoTable& headers = Table("GMPTA");
    std::map<std::string, std::vector<int>> serials; // type + date part -> running numbers
    std::map<std::string, std::string> firstJudgement;
    std::vector<std::string> repeats;
    for (const auto& header : headers.Rows) {
        std::string type = Text(headers, header, "TA001");
        std::string number = Text(headers, header, "TA002");
        std::string count = Text(headers, header, "TA027");
        std::string date = Text(headers, header, "TA003");
        // TA027 0001 marks a first inspection and any other value a repeat. Repeats are checked
        // after the loop because a repeat's row may come before its first inspection.
        if (count != "0001") {
            repeats.push_back(type + number);
            continue;
        }
        firstJudgement[type + number] = Text(headers, header, "TA022");
        // QC11 numbers start with the full document date and QC12 numbers with its year and month,
        // and the rest is a running number. For example, 20240105003 under QC11 gives prefix
        // 20240105 and serial 3.
        if (type == "QC11") {
            EXPECT_EQ(number.substr(0, 8), date);
            serials[type + number.substr(0, 8)].push_back(StrToInt(number.substr(8)));
        } else if (type == "QC12") {
            EXPECT_EQ(number.substr(0, 6), date.substr(0, 6));
            serials[type + number.substr(0, 6)].push_back(StrToInt(number.substr(6)));
        }
    }
    ASSERT_FALSE(serials.empty());
    // After sorting, the serials of one prefix must be exactly 1, 2, ..., n; a gap or a repeat
    // puts some value off its position.
    for (auto& [prefix, numbers] : serials) {
        std::sort(numbers.begin(), numbers.end());
        for (size_t i = 0; i < numbers.size(); ++i)
            ASSERT_EQ(numbers[i], int(i + 1)) << prefix;
    }
    // A second inspection repeats a failed first one under its number.
    ASSERT_FALSE(repeats.empty());
    // at() throws, failing the test, when a repeat has no first inspection under the same type and
    // number.
    for (const std::string& repeat : repeats)
        EXPECT_EQ(firstJudgement.at(repeat), "3") << repeat;
}

TEST_F(DemoData, DocumentsCoverTheYearOnWorkingDays) {
    const TDemoTable& headers = Table("GMPTA");
    std::string closedMonth;
    const TDemoTable& parameters = Table("SYSPARA");
    // SYS011 holds a year and month; if the code appeared twice, the last row would win.
    for (const auto& parameter : parameters.Rows)
        if (Text(parameters, parameter, "SP002") == "SYS011")
            closedMonth = Text(parameters, parameter, "SP003");
    EXPECT_EQ(closedMonth, "202401");
    // first starts above any eight-digit date and last, being empty, below any, so the first row
    // sets both.
    std::string first = "99999999", last;
    for (const auto& header : headers.Rows) {
        std::string date = Text(headers, header, "TA003");
        first = std::min(first, date);
        last = std::max(last, date);
        // The date text is yyyymmdd, split into year, month and day for EncodeDate.
        TDateTime day = EncodeDate(StrToInt(date.substr(0, 4)), StrToInt(date.substr(4, 2)),
                                   StrToInt(date.substr(6, 2)));
        // DayOfWeek values 1 and 7 are ruled out, which keeps documents on the other five days of
        // the week.
        EXPECT_NE(DayOfWeek(day), 1) << date;
        EXPECT_NE(DayOfWeek(day), 7) << date;
        // yyyymm texts have fixed width, so comparing them as strings orders them as dates; no
        // document may fall before the closed month.
        EXPECT_GE(date.substr(0, 6), closedMonth);
    }
    // The dates must span nearly the whole year and end no later than LastDay.
    EXPECT_LE(first, "20240110");
    EXPECT_GE(last, "20241220");
    EXPECT_LE(last, "20241231");
}

TEST_F(DemoData, EveryMessageCodeHasTexts) {
    const TDemoTable& messages = Table("SYSMSG");
    std::set<std::string> present;
    for (const auto& message : messages.Rows) {
        // MS001 followed by MS002 forms codes such as E000001 in the list below.
        present.insert(Text(messages, message, "MS001") + Text(messages, message, "MS002"));
        EXPECT_FALSE(Text(messages, message, "MS003").empty());
        EXPECT_FALSE(Text(messages, message, "MS004").empty());
        // Both languages take the same arguments.
        auto placeholders = [](const std::string& text) {
            int count = 0;
            // Searching again from two past a match counts each %s once, so %s%s counts 2.
            for (size_t at = text.find("%s"); at != std::string::npos; at = text.find("%s", at + 2))
                ++count;
            return count;
        };
        EXPECT_EQ(placeholders(Text(messages, message, "MS003")),
                  placeholders(Text(messages, message, "MS004")));
    }
    // Kind and code of every message the module shows.
    for (const char* code :
         {"E000001", "C000001", "D000001", "W000001", "E000002", "C000002", "D000002", "E000003",
          "E000004", "C000004", "W000004", "E000005", "C000005", "W000005", "I000006", "E000007",
          "E000008", "E000015", "E000016", "E000032", "E000033", "E000038", "E100002", "E100007",
          "E100012", "E100013", "W100079", "E100187", "E100280", "E100288", "C200002", "I200007",
          "I200010", "E200128", "E200129", "E200130", "E200132", "E200204", "E200207", "W200399",
          "E200570", "E200571", "E200572", "E200573", "E200574", "E200575", "E200820"})
        EXPECT_TRUE(present.count(code)) << code;
}

TEST_F(DemoData, SystemParametersTheModuleReads) {
    const TDemoTable& parameters = Table("SYSPARA");
    std::map<std::string, std::string> values;
    // A missing code reads as an empty string through operator[], so the check below covers both
    // absent and empty parameters.
    for (const auto& parameter : parameters.Rows)
        values[Text(parameters, parameter, "SP002")] = Text(parameters, parameter, "SP003");
    for (const char* code :
         {"SYS001", "SYS002", "SYS003", "SYS011", "SYS024", "SYS025", "SYS042", "SYS053", "SYS054",
          "SYS055", "SYS056", "SYS060", "SYS068", "SYS150", "SYS151", "SYS174", "KTR002"})
        EXPECT_FALSE(values[code].empty()) << code;
    EXPECT_EQ(values["SYS001"], "1");
    EXPECT_EQ(values["SYS002"], "/");
}

TEST_F(DemoData, RefusesALastDayThatIsNoDate) {
    TDemoOptions options;
    // February 30 does not exist, so MakeDemoData must throw.
    options.LastDay = "20240230";
    EXPECT_THROW(MakeDemoData(options), Exception);
}

TEST_F(DemoData, ExtraUsersLogInWithTheDemoUsersRightsInTheirCompany) {
    TDemoOptions options = Options();
    // Company and Database are given the same name, and the company row must then refer to that
    // database.
    options.Company = "VAZevi65";
    options.Database = "VAZevi65";
    options.ExtraUsers = {"KT"};
    std::vector<TDemoTable> content = MakeDemoData(options);
    auto table = [&content](const std::string& name) -> const TDemoTable& {
        for (const TDemoTable& candidate : content)
            if (candidate.Name == name)
                return candidate;
        throw std::runtime_error("no demo table " + name);
    };
    const TDemoTable& companies = table("KTRMB");
    // Only the one given company is generated.
    ASSERT_EQ(companies.Rows.size(), 1u);
    EXPECT_EQ(Text(companies, companies.Rows[0], "MB001"), "VAZevi65");
    EXPECT_EQ(Text(companies, companies.Rows[0], "MB003"), "VAZevi65") << "its database";

    const TDemoTable& users = table("KTRMA");
    auto user = std::find_if(users.Rows.begin(), users.Rows.end(),
                             [&](const auto& row) { return Text(users, row, "MA001") == "KT"; });
    ASSERT_NE(user, users.Rows.end());
    EXPECT_EQ(Text(users, *user, "MA005"), "Y") << "in use";
    EXPECT_EQ(Text(users, *user, "MA003"), "QA");

    const TDemoTable& rights = table("KTRMF");
    std::map<std::string, std::string> byUser;
    // Every rights row must belong to the given company. byUser keeps the last MF004 seen for each
    // user, which is then compared with DEMO's.
    for (const auto& row : rights.Rows) {
        EXPECT_EQ(Text(rights, row, "MF001"), "VAZevi65");
        byUser[Text(rights, row, "MF002")] = Text(rights, row, "MF004");
    }
    ASSERT_TRUE(byUser.count("KT"));
    EXPECT_EQ(byUser["KT"], byUser["DEMO"]);
    // Table() reads the fixture's shared content, built without ExtraUsers, as the baseline.
    EXPECT_EQ(Table("KTRMA").Rows.size() + 1, users.Rows.size()) << "only the one user added";
}

} // namespace
