#include "platform/sql/SqliteConnection.h"

#include "platform/rtl/DateUtils.h"

#include "DataSetTestSupport.h"

#include <gtest/gtest.h>

namespace {

class SqliteConnectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        db.Execute("CREATE TABLE T (ID INTEGER PRIMARY KEY, NAME VARCHAR(10) NOT NULL, "
                   "AMOUNT DECIMAL(12,2), RATE REAL, DAY DATE, STAMP DATETIME, OK BOOLEAN, "
                   "NOTE TEXT, DATA BLOB, CHECK (AMOUNT >= 0))");
    }
    int Count() { return db.Query("SELECT COUNT(*) FROM T").Rows[0][0].AsInteger(); }

    TSqliteConnection db{":memory:"};
};

} // namespace

TEST_F(SqliteConnectionTest, ValuesAreBoundAndReadBackWithTheirTypes) {
    double day = EncodeDate(2024, 1, 5);
    double stamp = EncodeDateTime(2024, 1, 5, 13, 5, 9, 120);
    EXPECT_EQ(
        db.Execute("INSERT INTO T (ID, NAME, AMOUNT, RATE, DAY, STAMP, OK, NOTE, DATA) "
                   "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                   {1, "测试", 12.5, 0.25, Variant::FromDateTime(day), Variant::FromDateTime(stamp),
                    true, Variant::Null(), Variant(std::string("a\0b", 3))}),
        1);
    TSqlResult result = db.Query("SELECT * FROM T WHERE NAME = ?", {"测试"});
    ASSERT_EQ(result.Rows.size(), 1u);
    const TSqlRow& row = result.Rows[0];
    EXPECT_EQ(row[0].Type(), VarType::Integer);
    EXPECT_EQ(row[1].AsString(), "测试");
    EXPECT_DOUBLE_EQ(row[2].AsFloat(), 12.5);
    EXPECT_EQ(row[4].Type(), VarType::DateTime);
    EXPECT_DOUBLE_EQ(row[4].AsDateTime(), day);
    EXPECT_NEAR(row[5].AsDateTime(), stamp, 1e-9);
    EXPECT_EQ(row[6].Type(), VarType::Boolean);
    EXPECT_TRUE(row[6].AsBoolean());
    EXPECT_TRUE(row[7].IsNull());
    EXPECT_EQ(row[8].AsString(), std::string("a\0b", 3));
    // The stored date is the plain ISO text, so it compares equal to a bound date.
    EXPECT_EQ(db.Query("SELECT DAY FROM T WHERE DAY = ?", {Variant::FromDateTime(day)}).Rows.size(),
              1u);
}

TEST_F(SqliteConnectionTest, ColumnsTellTheirDeclaredTypesAndOrigin) {
    TSqlResult result = db.Query("SELECT ID, NAME AS LABEL, AMOUNT, AMOUNT + 1 AS MORE FROM T");
    ASSERT_EQ(result.Columns.size(), 4u);
    EXPECT_EQ(result.Columns[1].Name, "LABEL");
    EXPECT_EQ(result.Columns[1].Type, TSqlType::String);
    EXPECT_EQ(result.Columns[1].Size, 10);
    EXPECT_EQ(result.Columns[1].OriginTable, "T");
    EXPECT_EQ(result.Columns[1].OriginColumn, "NAME");
    EXPECT_EQ(result.Columns[2].Type, TSqlType::Decimal);
    EXPECT_EQ(result.Columns[2].Precision, 12);
    EXPECT_EQ(result.Columns[2].Scale, 2);
    EXPECT_EQ(result.Columns[3].Type, TSqlType::Unknown);
    EXPECT_EQ(result.Columns[3].OriginColumn, "");

    std::vector<TSqlTableColumn> columns = db.TableColumns("T");
    ASSERT_EQ(columns.size(), 9u);
    EXPECT_EQ(columns[0].KeyPosition, 1);
    EXPECT_TRUE(columns[1].NotNull);
    EXPECT_EQ(FieldTypeOf(columns[4].Column), ftDate);
    EXPECT_TRUE(db.TableColumns("MISSING").empty());
}

TEST(SqlTypesTest, DeclaredTypesMapToFieldTypes) {
    const struct {
        const char* Declared;
        TFieldType Type;
        int Size;
    } cases[] = {
        {"VARCHAR(20)", ftString, 20},
        {"nvarchar(8)", ftString, 8},
        {"CHAR(1)", ftString, 1},
        {"TEXT", ftMemo, 0},
        {"VARCHAR", ftMemo, 0},
        {"INT", ftInteger, 0},
        {"INTEGER", ftInteger, 0},
        {"SMALLINT", ftSmallint, 0},
        {"BIGINT", ftLargeint, 0},
        {"BIT", ftBoolean, 0},
        {"BOOLEAN", ftBoolean, 0},
        {"REAL", ftFloat, 0},
        {"DOUBLE PRECISION", ftFloat, 0},
        {"DECIMAL(18,4)", ftBCD, 4},
        {"NUMERIC(20,6)", ftFloat, 6},
        {"MONEY", ftBCD, 4},
        {"DATE", ftDate, 0},
        {"DATETIME", ftDateTime, 0},
        {"TIMESTAMP", ftDateTime, 0},
        {"TIME", ftTime, 0},
        {"BLOB", ftBlob, 0},
        {"VARBINARY(16)", ftVarBytes, 16},
        {"", ftUnknown, 0},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.Declared);
        TSqlColumn column;
        ParseDeclaredType(test.Declared, column);
        EXPECT_EQ(FieldTypeOf(column), test.Type);
        EXPECT_EQ(column.Type == TSqlType::Decimal ? column.Scale : column.Size, test.Size);
    }
}

TEST_F(SqliteConnectionTest, AQueryTextOpenedAgainReadsItsOwnRowsWhetherTheLastWasReadOrNot) {
    for (int id = 1; id <= 3; ++id)
        db.Execute("INSERT INTO T (ID, NAME) VALUES (?, ?)", {id, "n" + std::to_string(id)});
    const std::string sql = "SELECT NAME FROM T WHERE ID >= ? ORDER BY ID";
    auto names = [](TSqlCursor& cursor) {
        std::string text;
        TSqlRow row;
        while (cursor.Next(row))
            text += row[0].AsString() + ";";
        return text;
    };
    // Two cursors of one text at once, the first left half read.
    std::unique_ptr<TSqlCursor> first = db.OpenQuery(sql, {1});
    TSqlRow row;
    ASSERT_TRUE(first->Next(row));
    std::unique_ptr<TSqlCursor> second = db.OpenQuery(sql, {3});
    EXPECT_EQ(names(*second), "n3;");
    EXPECT_EQ(names(*first), "n2;n3;");
    first.reset();
    // Then the same text again, with other values and after a change of the table.
    db.Execute("INSERT INTO T (ID, NAME) VALUES (4, 'n4')");
    for (int from : {2, 4, 5})
        EXPECT_EQ(names(*db.OpenQuery(sql, {from})), from == 2   ? "n2;n3;n4;"
                                                     : from == 4 ? "n4;"
                                                                 : "")
            << from;
    // A cursor dropped before its end gives its statement back for the next query.
    std::unique_ptr<TSqlCursor> abandoned = db.OpenQuery(sql, {1});
    ASSERT_TRUE(abandoned->Next(row));
    abandoned.reset();
    EXPECT_EQ(names(*db.OpenQuery(sql, {1})), "n1;n2;n3;n4;");
}

TEST_F(SqliteConnectionTest, OnlyOneStatementIsEverRun) {
    EXPECT_THROW(db.Execute("INSERT INTO T (ID, NAME) VALUES (1, 'a'); DELETE FROM T"), ESqlError);
    EXPECT_EQ(Count(), 0); // nothing of it ran
    EXPECT_THROW(db.Query("SELECT 1; SELECT 2"), ESqlError);
    EXPECT_THROW(db.Query("SELECT 1; garbage"), ESqlError);
    EXPECT_NO_THROW(db.Query("SELECT 1; -- a trailing comment"));
    EXPECT_THROW(db.Query("  /* only a comment */ "), ESqlError);
    EXPECT_THROW(db.Query("SELECT * FROM T WHERE ID = ?", {}), ESqlError); // parameter missing

    EXPECT_NO_THROW(db.CheckQuery("SELECT * FROM T WHERE ID = ?", 1));
    EXPECT_THROW(db.CheckQuery("SELECT * FROM T WHERE ID = ?", 0), ESqlError);
    EXPECT_THROW(db.CheckQuery("DELETE FROM T", 0), ESqlError); // a query only reads
    EXPECT_THROW(db.CheckQuery("SELECT * FROM T WHERE (", 0), ESqlError);
}

TEST_F(SqliteConnectionTest, RefusedStatementsRaiseWithTheEnginesText) {
    try {
        db.Execute("INSERT INTO T (ID, NAME, AMOUNT) VALUES (1, 'x', -1)");
        FAIL() << "the check constraint let the row in";
    } catch (const ESqlError& error) {
        EXPECT_NE(error.Message().find("CHECK constraint failed"), std::string::npos)
            << error.Message();
        EXPECT_EQ(db.LastErrorText(), error.Message());
    }
    db.Execute("INSERT INTO T (ID, NAME) VALUES (1, 'x')");
    EXPECT_EQ(db.LastErrorText(), "");
    EXPECT_THROW(db.Execute("INSERT INTO T (ID, NAME) VALUES (1, 'y')"), ESqlError);
}

TEST_F(SqliteConnectionTest, TransactionsAndSavepoints) {
    {
        TSqlTransaction transaction(db);
        db.Execute("INSERT INTO T (ID, NAME) VALUES (1, 'a')");
    } // left without commit: rolled back
    EXPECT_EQ(Count(), 0);
    EXPECT_FALSE(db.InTransaction());

    TSqlTransaction transaction(db);
    db.Execute("INSERT INTO T (ID, NAME) VALUES (1, 'a')");
    db.Savepoint("doc");
    db.Execute("INSERT INTO T (ID, NAME) VALUES (2, 'b')");
    db.RollbackToSavepoint("doc");
    db.ReleaseSavepoint("doc");
    EXPECT_THROW(db.StartTransaction(), ESqlError);
    transaction.Commit();
    EXPECT_EQ(Count(), 1);
}

// Values bound from views (TSqlValue) must store exactly what the same Variants store, over the
// whole range a user reaches: the engine's own binding, the default through Variants (what
// another engine gets) and Execute side by side.
TEST_F(SqliteConnectionTest, ValuesBoundFromViewsStoreWhatTheirVariantsStore) {
    const std::vector<Variant> values = {
        Variant(),
        Variant::Null(),
        true,
        false,
        0,
        -2147483647 - 1,
        2147483647,
        2147483648LL,
        static_cast<long long>(INT64_MAX),
        static_cast<long long>(INT64_MIN),
        1e12,
        -999999999999.99,
        0.1,
        Variant::FromDateTime(EncodeDate(1753, 1, 1)),
        Variant::FromDateTime(EncodeDateTime(9999, 12, 31, 23, 59, 59, 999)),
        Variant::FromDateTime(EncodeDateTime(2024, 2, 29, 13, 5, 9, 0)),
        "",
        "洁净室检验单据编号一二三四五六七八九十",
        Variant(std::string("a\0b", 3)),
    };
    db.Execute("CREATE TABLE V (ID INTEGER PRIMARY KEY, X)");
    const std::string insert = "INSERT INTO V (ID, X) VALUES (?, ?)";
    for (std::size_t i = 0; i < values.size(); ++i) {
        auto id = static_cast<int>(i);
        db.Execute(insert, {id, values[i]});
        TSqlValue view = TSqlValue::Of(values[i]);
        EXPECT_EQ(db.ExecuteValues(insert, {TSqlValue::Of(Variant(id + 100)), view}), 1);
        EXPECT_EQ(
            db.TSqlConnection::ExecuteValues(insert, {TSqlValue::Of(Variant(id + 200)), view}), 1);
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
        auto id = static_cast<int>(i);
        TSqlResult stored =
            db.Query("SELECT typeof(X), quote(X) FROM V WHERE ID IN (?, ?, ?) ORDER BY ID",
                     {id, id + 100, id + 200});
        ASSERT_EQ(stored.Rows.size(), 3u) << "value " << i;
        for (std::size_t way = 1; way < 3; ++way) {
            EXPECT_EQ(stored.Rows[way][0].AsString(), stored.Rows[0][0].AsString())
                << "value " << i << ", way " << way;
            EXPECT_EQ(stored.Rows[way][1].AsString(), stored.Rows[0][1].AsString())
                << "value " << i << ", way " << way;
        }
    }
}

TEST_F(SqliteConnectionTest, AValueThatIsNoSingleValueIsRefusedAndTheStatementStaysUsable) {
    const std::string insert = "INSERT INTO T (ID, NAME) VALUES (?, ?)";
    Variant array = VarArrayOf({1, 2});
    EXPECT_EQ(TSqlValue::Of(array).Kind, TSqlValueKind::Unbindable);
    try {
        db.ExecuteValues(insert, {TSqlValue::Of(Variant(1)), TSqlValue::Of(array)});
        FAIL() << "an array was bound";
    } catch (const ESqlError& error) {
        EXPECT_EQ(error.Message(), "Parameter 2 is no single value");
    }
    EXPECT_THROW(db.ExecuteValues(insert, {TSqlValue::Of(Variant(1))}), ESqlError);
    Variant name("name");
    EXPECT_EQ(db.ExecuteValues(insert, {TSqlValue::Of(Variant(1)), TSqlValue::Of(name)}), 1);
    // A refused step (NAME is NOT NULL) leaves the kept statement ready for the next row.
    EXPECT_THROW(db.ExecuteValues(insert, {TSqlValue::Of(Variant(2)), TSqlValue()}), ESqlError);
    EXPECT_EQ(db.ExecuteValues(insert, {TSqlValue::Of(Variant(2)), TSqlValue::Of(name)}), 1);
    EXPECT_EQ(Count(), 2);
}

TEST(SqlValueTest, AViewGivesBackTheVariantItWasMadeOf) {
    const std::vector<Variant> values = {Variant(),
                                         Variant::Null(),
                                         true,
                                         7,
                                         -2147483647 - 1,
                                         2147483648LL,
                                         static_cast<long long>(INT64_MIN),
                                         2.5,
                                         Variant::FromDateTime(2.75),
                                         "检验"};
    for (const Variant& value : values) {
        Variant back = TSqlValue::Of(value).ToVariant();
        EXPECT_TRUE(back.SameAs(value)) << VarToStr(value);
    }
    // Small whole numbers come back as Integer, whatever width they came in.
    EXPECT_EQ(TSqlValue::Of(Variant(5LL)).ToVariant().Type(), VarType::Integer);
}

TEST(SqliteFileTest, TwoConnectionsToOneFileSeeEachOthersCommits) {
    TTempFolder folder;
    std::string path = folder.File("shared.db");
    {
        TSqliteConnection first(path);
        TSqliteConnection second(path);
        first.Execute("CREATE TABLE T (ID INTEGER PRIMARY KEY)");
        std::unique_ptr<TSqlCursor> reading = second.OpenQuery("SELECT * FROM T");
        first.Execute("INSERT INTO T VALUES (1)"); // a reader does not block the writer
        reading.reset();
        EXPECT_EQ(second.Query("SELECT COUNT(*) FROM T").Rows[0][0].AsInteger(), 1);
    }
    EXPECT_THROW(TSqliteConnection(folder.File("no/such.db")), ESqlError);
}
