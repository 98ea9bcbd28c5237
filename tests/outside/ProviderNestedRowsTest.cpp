// The nested rows a provider sends with each master row, on each engine: read for many masters
// at once, every master must get exactly the rows a select of its own link would give it, in
// the same order - for links with nulls, texts the engine may or may not take as equal
// (trailing blanks, case, numbers written differently, Chinese text), masters sharing a link,
// more masters than one select takes, and rows nested two levels deep.
#include "TestDatabase.h"

#include "platform/sql/Provider.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using Ids = std::vector<int>;

/// A master's link: a text (nullopt for null) and a number.
struct TLink {
    std::optional<std::string> Text;
    int Number;
};

class ProviderNestedRows : public testing::TestWithParam<TSqlEngine> {
protected:
    void SetUp() override {
        CLN_REQUIRE_ENGINE(GetParam());
        database_ = std::make_unique<TTestDatabase>(GetParam());
        TSqlConnection& db = database_->Connection();
        db.Execute(R"(CREATE TABLE MASTERS ("ID" INT PRIMARY KEY, "M1" VARCHAR(12), "M2" INT))");
        db.Execute(R"(CREATE TABLE LINES ("ID" INT PRIMARY KEY, "L1" VARCHAR(12), "L2" INT, )"
                   R"("SEQ" INT))");
        db.Execute(R"(CREATE TABLE PARTS ("ID" INT PRIMARY KEY, "LINE" INT))");
    }

    /// Masters with these links; each link value gets lines (some masters none), each line
    /// parts; the lines' order (SEQ descending) differs from their key order.
    void Fill(const std::vector<TLink>& masters) {
        TSqlConnection& db = database_->Connection();
        TSqlTransaction transaction(db);
        int line = 0;
        int part = 0;
        for (std::size_t m = 0; m < masters.size(); ++m) {
            Variant text = masters[m].Text ? Variant(*masters[m].Text) : Variant::Null();
            db.Execute(R"(INSERT INTO MASTERS VALUES (?, ?, ?))",
                       {static_cast<int>(m), text, masters[m].Number});
            for (std::size_t n = 0; n < m % 4; ++n) {
                db.Execute(R"(INSERT INTO LINES VALUES (?, ?, ?, ?))",
                           {++line, text, masters[m].Number, static_cast<int>((line * 7) % 5)});
                for (int p = 0; p < line % 3; ++p)
                    db.Execute(R"(INSERT INTO PARTS VALUES (?, ?))", {++part, line});
            }
        }
        db.Execute(R"(INSERT INTO LINES VALUES (-1, 'nobody', 1, 0))"); // an orphan
        transaction.Commit();
    }

    /// The provider of masters with their lines, the lines with their parts.
    TSqlProvider& Provider() {
        auto parts = std::make_shared<TProviderDef>();
        parts->Name = "pvdParts";
        parts->TableName = "PARTS";
        auto lines = std::make_shared<TProviderDef>();
        lines->Name = "pvdLines";
        lines->TableName = "LINES";
        lines->DefaultOrder = R"("SEQ" DESC)";
        lines->Details.push_back({"qryParts", parts, "ID", "LINE"});
        TProviderDef masters;
        masters.Name = "pvdMasters";
        masters.TableName = "MASTERS";
        masters.Details.push_back({"qryLines", lines, "M1,M2", "L1,L2"});
        server_ = std::make_unique<TProviderServer>(database_->Connection());
        return server_->AddProvider(masters);
    }

    /// The IDs of the rows a select of one link gives, in the provider's order.
    Ids Expected(const std::string& sql, const TSqlParams& link) {
        Ids ids;
        for (const TSqlRow& row : database_->Connection().Query(sql, link).Rows)
            ids.push_back(row[0].AsInteger());
        return ids;
    }

    /// Reads every master through the provider in packets of `packet` rows and checks each
    /// master's lines and each line's parts against a select of their own.
    void ExpectEveryMasterHasItsOwnRows(int packet) {
        TSqlProvider& provider = Provider();
        int masters = 0;
        int options = grReset;
        for (;;) {
            int delivered = 0;
            Variant data = provider.GetRecords(packet, delivered, options);
            options = 0;
            for (const Variant& master : PacketItems(PacketRows(data), "rows")) {
                ++masters;
                SCOPED_TRACE("master " + master[0].AsString());
                Ids lines;
                for (const Variant& line : PacketItems(master[3], "lines")) {
                    lines.push_back(line[0].AsInteger());
                    Ids parts;
                    for (const Variant& part : PacketItems(line[4], "parts"))
                        parts.push_back(part[0].AsInteger());
                    EXPECT_EQ(parts, Expected(R"(SELECT "ID" FROM PARTS WHERE "LINE" = ? )"
                                              R"(ORDER BY "ID")",
                                              {line[0]}));
                }
                EXPECT_EQ(lines, Expected(R"(SELECT "ID" FROM LINES WHERE "L1" = ? AND "L2" = ? )"
                                          R"(ORDER BY "SEQ" DESC, "ID")",
                                          {master[1], master[2]}));
            }
            if (delivered < packet || packet < 0)
                break;
        }
        EXPECT_EQ(
            masters,
            database_->Connection().Query("SELECT COUNT(*) FROM MASTERS").Rows[0][0].AsInteger());
    }

    /// Reads every master twice, as variant packets and as cells, in packets of `packet`
    /// rows (the held rest after CloseCursor once `closeAfter` masters were read): each row
    /// and each nested row, two levels deep, must be the same cells either way.
    void ExpectCellsHoldWhatTheVariantPacketsHold(int packet, int closeAfter = -1) {
        TSqlProvider& variants = Provider();
        auto variantServer = std::move(server_);
        TSqlProvider& cells = Provider();
        int options = grReset;
        int masters = 0;
        for (;;) {
            int variantCount = 0;
            int cellCount = 0;
            Variant data = variants.GetRecords(packet, variantCount, options);
            TCellPacket read = cells.GetCellRecords(packet, cellCount, options);
            options = 0;
            ASSERT_EQ(cellCount, variantCount);
            ExpectSameLevel(read.Rows, read.Nested, PacketItems(PacketRows(data), "rows"),
                            variants.Def(), "master");
            masters += cellCount;
            if (closeAfter >= 0 && masters >= closeAfter) {
                variants.CloseCursor();
                cells.CloseCursor();
                closeAfter = -1;
            }
            if (cellCount < packet || packet < 0)
                break;
        }
        EXPECT_EQ(
            masters,
            database_->Connection().Query("SELECT COUNT(*) FROM MASTERS").Rows[0][0].AsInteger());
    }

    /// The rows of one level as cells against the same rows as packet rows; the nested rows
    /// of the details of `def` level by level.
    void ExpectSameLevel(const std::vector<TDataRow>& rows, const std::vector<TNestedCells>& nested,
                         const std::vector<Variant>& packetRows, const TProviderDef& def,
                         const std::string& what) {
        ASSERT_EQ(rows.size(), packetRows.size()) << what;
        ASSERT_EQ(nested.size(), def.Details.size()) << what;
        std::vector<std::size_t> next(nested.size(), 0);
        for (std::size_t r = 0; r < rows.size(); ++r) {
            const std::vector<Variant>& values = PacketItems(packetRows[r], "row");
            ASSERT_EQ(rows[r].size(), values.size()) << what;
            std::size_t columns = values.size() - def.Details.size();
            for (std::size_t c = 0; c < columns; ++c)
                EXPECT_TRUE(rows[r][c] ==
                            TCellView(CellOfValue(values[c], IntegerOrText(values[c]))))
                    << what << " " << values[0].AsString() << ", column " << c;
            for (std::size_t slot = 0; slot < nested.size(); ++slot) {
                const TNestedCells& level = nested[slot];
                ASSERT_EQ(level.Counts.size(), rows.size()) << what;
                const std::vector<Variant>& expected =
                    PacketItems(values[columns + slot], "nested rows");
                ASSERT_EQ(level.Counts[r], expected.size()) << what << " " << values[0].AsString();
                std::vector<TDataRow> own(level.Rows.begin() + next[slot],
                                          level.Rows.begin() + next[slot] + level.Counts[r]);
                // The nested rows of the level below are those of these rows only.
                std::vector<TNestedCells> below;
                for (const TNestedCells& deeper : level.Nested)
                    below.push_back(Slice(deeper, next[slot], level.Counts[r]));
                ExpectSameLevel(own, below, expected, *def.Details[slot].Provider,
                                what + " " + values[0].AsString() + "/" +
                                    def.Details[slot].FieldName);
                next[slot] += level.Counts[r];
            }
        }
        for (std::size_t slot = 0; slot < nested.size(); ++slot)
            EXPECT_EQ(next[slot], nested[slot].Rows.size()) << what << ": rows nobody owns";
    }

    /// The nested rows of `count` parent rows from parent `first` on.
    static TNestedCells Slice(const TNestedCells& level, std::size_t first, std::size_t count) {
        std::size_t start = 0;
        for (std::size_t i = 0; i < first; ++i)
            start += level.Counts[i];
        TNestedCells slice;
        slice.Counts.assign(level.Counts.begin() + first, level.Counts.begin() + first + count);
        std::size_t rows = 0;
        for (std::uint32_t n : slice.Counts)
            rows += n;
        slice.Rows.assign(level.Rows.begin() + start, level.Rows.begin() + start + rows);
        for (const TNestedCells& deeper : level.Nested)
            slice.Nested.push_back(Slice(deeper, start, rows));
        return slice;
    }

    /// The tables' columns are whole numbers and texts.
    static TPacketField IntegerOrText(const Variant& value) {
        TPacketField field;
        field.DataType = value.IsNumeric() ? ftInteger : ftString;
        return field;
    }

    std::unique_ptr<TTestDatabase> database_;
    std::unique_ptr<TProviderServer> server_;
};

/// Links that test how masters are told apart: nulls, shared links, texts equal only
/// loosely (blanks, case, numbers written differently), Chinese text.
std::vector<TLink> AwkwardLinks() {
    return {{"A", 1},      {"A", 1},      {std::nullopt, 1}, {"B ", 2},        {"B", 2},  {"c", 3},
            {"C", 3},      {"01", 4},     {"1", 4},          {"1.0", 4},       {"", 5},   {" ", 5},
            {"洁净室", 6}, {"洁净室", 7}, {"A", 2},          {"x'y", 8},       {"%_", 9}, {"A", 1},
            {"B", -2},     {"1e0", 4},    {"z", 0},          {std::nullopt, 0}};
}

TEST_P(ProviderNestedRows, AwkwardLinksGetExactlyTheirOwnRows) {
    Fill(AwkwardLinks());
    for (int packet : {-1, 1, 5, 1000})
        ExpectEveryMasterHasItsOwnRows(packet);
}

TEST_P(ProviderNestedRows, ManyMastersAreReadInBatchesWithoutMixingThem) {
    std::vector<TLink> masters;
    for (int i = 0; i < 700; ++i) // more than one batch, and a last one not full
        masters.push_back({"K" + std::to_string(i % 350), i % 350 == 17 ? 5 : i / 350});
    Fill(masters);
    for (int packet : {-1, 129, 300})
        ExpectEveryMasterHasItsOwnRows(packet);
}

TEST_P(ProviderNestedRows, AnEngineComparingMoreLooselyStillGivesEachMasterItsRows) {
    if (GetParam() != TSqlEngine::sePostgreSql)
        GTEST_SKIP() << "SQLite's own comparisons are all covered by the coarse one";
    TSqlConnection& db = database_->Connection();
    try {
        db.Execute("CREATE COLLATION cln_nocase (provider = icu, locale = 'und-u-ks-level2', "
                   "deterministic = false)");
    } catch (const ESqlError& error) {
        GTEST_SKIP() << "no ICU collations here: " << error.Message();
    }
    db.Execute(R"(ALTER TABLE LINES ALTER COLUMN "L1" TYPE VARCHAR(12) COLLATE cln_nocase)");
    // "É" and "é" are one value to the engine, not to the provider's coarse comparison.
    Fill({{"K", 1}, {"É", 1}, {"L", 1}, {"M", 2}, {"é", 2}, {"N", 2}, {"P", 3}, {"Ö", 3}});
    TSqlConnection& connection = database_->Connection();
    connection.Execute(R"(UPDATE LINES SET "L1" = LOWER("L1"))");
    ExpectEveryMasterHasItsOwnRows(-1);
}

TEST_P(ProviderNestedRows, LinesThatDoNotShowTheirLinkAreReadMasterByMaster) {
    Fill(AwkwardLinks());
    auto lines = std::make_shared<TProviderDef>();
    lines->Name = "pvdLines";
    lines->TableName = "LINES";
    lines->Columns = R"("ID", "SEQ")"; // without L1 and L2
    lines->KeyFields = "ID";
    TProviderDef masters;
    masters.Name = "pvdMasters";
    masters.TableName = "MASTERS";
    masters.Details.push_back({"qryLines", lines, "M1,M2", "L1,L2"});
    server_ = std::make_unique<TProviderServer>(database_->Connection());
    int delivered = 0;
    Variant data = server_->AddProvider(masters).GetRecords(-1, delivered, grReset);
    ASSERT_EQ(delivered, static_cast<int>(AwkwardLinks().size()));
    for (const Variant& master : PacketItems(PacketRows(data), "rows")) {
        Ids ids;
        for (const Variant& line : PacketItems(master[3], "lines"))
            ids.push_back(line[0].AsInteger());
        EXPECT_EQ(ids,
                  Expected(R"(SELECT "ID" FROM LINES WHERE "L1" = ? AND "L2" = ? ORDER BY "ID")",
                           {master[1], master[2]}))
            << "master " << master[0].AsString();
    }
}

TEST_P(ProviderNestedRows, CellsNestTheSameRowsAsVariantPacketsForAwkwardLinks) {
    Fill(AwkwardLinks());
    for (int packet : {-1, 1, 5, 1000})
        ExpectCellsHoldWhatTheVariantPacketsHold(packet);
    ExpectCellsHoldWhatTheVariantPacketsHold(3, 6); // the rest held after a close
}

TEST_P(ProviderNestedRows, CellsOfManyMastersAcrossPacketsAndBatchesKeepTheirOwnRows) {
    std::vector<TLink> masters;
    for (int i = 0; i < 700; ++i)
        masters.push_back({"K" + std::to_string(i % 350), i % 350 == 17 ? 5 : i / 350});
    Fill(masters);
    for (int packet : {-1, 40, 129})
        ExpectCellsHoldWhatTheVariantPacketsHold(packet);
    ExpectCellsHoldWhatTheVariantPacketsHold(40, 80);
}

INSTANTIATE_TEST_SUITE_P(Engines, ProviderNestedRows, testing::ValuesIn(TestEngines), EngineName);

} // namespace
