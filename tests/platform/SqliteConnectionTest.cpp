/*
 * Tests the SQLite connection. They cover binding and reading typed values, column metadata,
 * mapping declared SQL types to field types, reopening cursors on one SQL text, refusing text with
 * more than one statement, engine error text, and transactions with savepoints. They also check
 * that values bound through TSqlValue views store the same thing as the Variant path.
 * SqliteConnectionTest gives each test a fresh in-memory database with table T. SqliteCursorTest
 * opens two connections on one temporary file, so `mine` can hold a cursor part-way while `other`
 * writes. Many tests depend on that order of calls: advance a cursor, write from the other
 * connection, then check both what the cursor still returns and what new statements on the same
 * connection see.
 */
#include "platform/sql/SqliteConnection.h"

#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"

#include "DataSetTestSupport.h"

#include <gtest/gtest.h>

namespace {

// The connection is a member, so each test gets its own database and no rows carry over between
// tests.
class SqliteConnectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The columns of T cover each type family the tests read back. The CHECK on AMOUNT lets
        // RefusedStatementsRaiseWithTheEnginesText provoke a constraint failure with a negative
        // amount.
        db.Execute("CREATE TABLE T (ID INTEGER PRIMARY KEY, NAME VARCHAR(10) NOT NULL, "
                   "AMOUNT DECIMAL(12,2), RATE REAL, DAY DATE, STAMP DATETIME, OK BOOLEAN, "
                   "NOTE TEXT, DATA BLOB, CHECK (AMOUNT >= 0))");
    }
    // Reads the first cell of the first row, relying on COUNT(*) always returning exactly one row.
    int Count() { return db.Query("SELECT COUNT(*) FROM T").Rows[0][0].AsInteger(); }

    // ":memory:" gives this connection a private database that nothing else can open.
    TSqliteConnection db{":memory:"};
};

} // namespace

TEST_F(SqliteConnectionTest, ValuesAreBoundAndReadBackWithTheirTypes) {
    double day = EncodeDate(2024, 1, 5);
    // DAY is compared exactly further down, while STAMP, which carries hours down to milliseconds,
    // is compared within 1e-9.
    double stamp = EncodeDateTime(2024, 1, 5, 13, 5, 9, 120);
    // Execute returns the count of changed rows, 1 here. The blob is built with explicit length 3
    // so the embedded NUL and the 'b' after it are kept.
    EXPECT_EQ(
        db.Execute("INSERT INTO T (ID, NAME, AMOUNT, RATE, DAY, STAMP, OK, NOTE, DATA) "
                   "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                   {1, "测试", 12.5, 0.25, Variant::FromDateTime(day), Variant::FromDateTime(stamp),
                    true, Variant::Null(), Variant(std::string("a\0b", 3))}),
        1);
    TSqlResult result = db.Query("SELECT * FROM T WHERE NAME = ?", {"测试"});
    ASSERT_EQ(result.Rows.size(), 1u);
    const TSqlRow& row = result.Rows[0];
    // The Variant type read back follows the declared column type: INTEGER gives Integer, DATE
    // gives DateTime and BOOLEAN gives Boolean.
    EXPECT_EQ(row[0].Type(), VarType::Integer);
    EXPECT_EQ(row[1].AsString(), "测试");
    EXPECT_DOUBLE_EQ(row[2].AsFloat(), 12.5);
    EXPECT_EQ(row[4].Type(), VarType::DateTime);
    EXPECT_DOUBLE_EQ(row[4].AsDateTime(), day);
    EXPECT_NEAR(row[5].AsDateTime(), stamp, 1e-9);
    EXPECT_EQ(row[6].Type(), VarType::Boolean);
    EXPECT_TRUE(row[6].AsBoolean());
    EXPECT_TRUE(row[7].IsNull());
    // Comparing against a 3-byte std::string checks that the bytes after the NUL survived the
    // round trip.
    EXPECT_EQ(row[8].AsString(), std::string("a\0b", 3));
    // The stored date is the plain ISO text, so it compares equal to a bound date.
    EXPECT_EQ(db.Query("SELECT DAY FROM T WHERE DAY = ?", {Variant::FromDateTime(day)}).Rows.size(),
              1u);
}

TEST_F(SqliteConnectionTest, ColumnsTellTheirDeclaredTypesAndOrigin) {
    // Mixes a plain column, an alias, a declared DECIMAL and an expression, whose metadata differ.
    TSqlResult result = db.Query("SELECT ID, NAME AS LABEL, AMOUNT, AMOUNT + 1 AS MORE FROM T");
    ASSERT_EQ(result.Columns.size(), 4u);
    // An alias renames the column, but origin table and column still name T.NAME, and VARCHAR(10)
    // reports Size 10.
    EXPECT_EQ(result.Columns[1].Name, "LABEL");
    EXPECT_EQ(result.Columns[1].Type, TSqlType::String);
    EXPECT_EQ(result.Columns[1].Size, 10);
    EXPECT_EQ(result.Columns[1].OriginTable, "T");
    EXPECT_EQ(result.Columns[1].OriginColumn, "NAME");
    EXPECT_EQ(result.Columns[2].Type, TSqlType::Decimal);
    EXPECT_EQ(result.Columns[2].Precision, 12);
    EXPECT_EQ(result.Columns[2].Scale, 2);
    // An expression has no declared type and no origin column, so it reports Unknown and an empty
    // OriginColumn.
    EXPECT_EQ(result.Columns[3].Type, TSqlType::Unknown);
    EXPECT_EQ(result.Columns[3].OriginColumn, "");

    // TableColumns lists all nine columns of T in table order. KeyPosition 1 marks the primary
    // key, and an unknown table gives an empty list rather than an exception.
    std::vector<TSqlTableColumn> columns = db.TableColumns("T");
    ASSERT_EQ(columns.size(), 9u);
    EXPECT_EQ(columns[0].KeyPosition, 1);
    EXPECT_TRUE(columns[1].NotNull);
    // columns[4] is DAY, declared DATE.
    EXPECT_EQ(FieldTypeOf(columns[4].Column), ftDate);
    EXPECT_TRUE(db.TableColumns("MISSING").empty());
}

// Each case runs ParseDeclaredType and then FieldTypeOf. The expected number is the length for
// string and byte types and the scale for decimals. VARCHAR without a length becomes ftMemo,
// NUMERIC(20,6) is expected as ftFloat while DECIMAL(18,4) is ftBCD, and an empty declaration
// gives ftUnknown.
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
        // Tags any failure in this iteration with the declared text under test.
        SCOPED_TRACE(test.Declared);
        // A fresh column for each case, so no field is left over from the previous one.
        TSqlColumn column;
        ParseDeclaredType(test.Declared, column);
        EXPECT_EQ(FieldTypeOf(column), test.Type);
        // For Decimal the scale is compared, otherwise the size. For example, "DECIMAL(18,4)"
        // expects 4 and "VARBINARY(16)" expects 16.
        EXPECT_EQ(column.Type == TSqlType::Decimal ? column.Scale : column.Size, test.Size);
    }
}

TEST_F(SqliteConnectionTest, AQueryTextOpenedAgainReadsItsOwnRowsWhetherTheLastWasReadOrNot) {
    for (int id = 1; id <= 3; ++id)
        db.Execute("INSERT INTO T (ID, NAME) VALUES (?, ?)", {id, "n" + std::to_string(id)});
    const std::string sql = "SELECT NAME FROM T WHERE ID >= ? ORDER BY ID";
    // Reads a cursor to its end and joins the first column, each value followed by ';'. For
    // example, ids 2 and 3 give "n2;n3;".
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
    // Opened while `first` still holds an unfinished read of the same text, so the two must not
    // share one running statement. Bound with 3, it gives only n3.
    std::unique_ptr<TSqlCursor> second = db.OpenQuery(sql, {3});
    EXPECT_EQ(names(*second), "n3;");
    // `first` resumes after the n1 it already returned.
    EXPECT_EQ(names(*first), "n2;n3;");
    first.reset();
    // Then the same text again, with other values and after a change of the table.
    db.Execute("INSERT INTO T (ID, NAME) VALUES (4, 'n4')");
    // Starting at 2 includes row 4, inserted after the earlier cursors, and starting at 5 matches
    // nothing, giving "".
    for (int from : {2, 4, 5})
        EXPECT_EQ(names(*db.OpenQuery(sql, {from})), from == 2   ? "n2;n3;n4;"
                                                     : from == 4 ? "n4;"
                                                                 : "")
            << from;
    // A cursor dropped before its end gives its statement back for the next query.
    std::unique_ptr<TSqlCursor> abandoned = db.OpenQuery(sql, {1});
    ASSERT_TRUE(abandoned->Next(row));
    abandoned.reset();
    // A cursor dropped part-way must not leave its position or bindings behind: the new open with
    // 1 starts again from n1.
    EXPECT_EQ(names(*db.OpenQuery(sql, {1})), "n1;n2;n3;n4;");
}

// Text with a second statement is refused before any of it runs. Only comments and blanks may
// follow the semicolon, text with no statement is refused, and a missing parameter raises instead
// of binding anything.
TEST_F(SqliteConnectionTest, OnlyOneStatementIsEverRun) {
    EXPECT_THROW(db.Execute("INSERT INTO T (ID, NAME) VALUES (1, 'a'); DELETE FROM T"), ESqlError);
    EXPECT_EQ(Count(), 0); // nothing of it ran
    EXPECT_THROW(db.Query("SELECT 1; SELECT 2"), ESqlError);
    EXPECT_THROW(db.Query("SELECT 1; garbage"), ESqlError);
    EXPECT_NO_THROW(db.Query("SELECT 1; -- a trailing comment"));
    EXPECT_THROW(db.Query("  /* only a comment */ "), ESqlError);
    EXPECT_THROW(db.Query("SELECT * FROM T WHERE ID = ?", {}), ESqlError); // parameter missing

    // CheckQuery is given the SQL and a parameter count. It passes only when the count matches the
    // '?' placeholders, the statement only reads and the text parses.
    EXPECT_NO_THROW(db.CheckQuery("SELECT * FROM T WHERE ID = ?", 1));
    EXPECT_THROW(db.CheckQuery("SELECT * FROM T WHERE ID = ?", 0), ESqlError);
    EXPECT_THROW(db.CheckQuery("DELETE FROM T", 0), ESqlError); // a query only reads
    EXPECT_THROW(db.CheckQuery("SELECT * FROM T WHERE (", 0), ESqlError);
}

TEST_F(SqliteConnectionTest, RefusedStatementsRaiseWithTheEnginesText) {
    try {
        // The negative AMOUNT breaks the CHECK constraint on T.
        db.Execute("INSERT INTO T (ID, NAME, AMOUNT) VALUES (1, 'x', -1)");
        FAIL() << "the check constraint let the row in";
    } catch (const ESqlError& error) {
        EXPECT_NE(error.Message().find("CHECK constraint failed"), std::string::npos)
            << error.Message();
        // LastErrorText holds the same text as the exception until a later statement succeeds.
        EXPECT_EQ(db.LastErrorText(), error.Message());
    }
    db.Execute("INSERT INTO T (ID, NAME) VALUES (1, 'x')");
    EXPECT_EQ(db.LastErrorText(), "");
    // The duplicate primary key is refused too.
    EXPECT_THROW(db.Execute("INSERT INTO T (ID, NAME) VALUES (1, 'y')"), ESqlError);
}

TEST_F(SqliteConnectionTest, TransactionsAndSavepoints) {
    {
        // A TSqlTransaction that goes out of scope without Commit rolls its work back.
        TSqlTransaction transaction(db);
        db.Execute("INSERT INTO T (ID, NAME) VALUES (1, 'a')");
    } // left without commit: rolled back
    EXPECT_EQ(Count(), 0);
    EXPECT_FALSE(db.InTransaction());

    TSqlTransaction transaction(db);
    db.Execute("INSERT INTO T (ID, NAME) VALUES (1, 'a')");
    db.Savepoint("doc");
    db.Execute("INSERT INTO T (ID, NAME) VALUES (2, 'b')");
    // Rolling back to "doc" undoes only row 2, and releasing "doc" drops the mark, so Commit keeps
    // row 1 alone.
    db.RollbackToSavepoint("doc");
    db.ReleaseSavepoint("doc");
    // A second StartTransaction while one is open throws.
    EXPECT_THROW(db.StartTransaction(), ESqlError);
    transaction.Commit();
    EXPECT_EQ(Count(), 1);
}

// Values bound from views (TSqlValue) must store exactly what the same Variants store, over the
// whole range a user reaches: the engine's own binding, the default through Variants (what
// another engine gets) and Execute side by side.
TEST_F(SqliteConnectionTest, ValuesBoundFromViewsStoreWhatTheirVariantsStore) {
    // The values span an empty Variant and an explicit Null, both booleans, the int32 ends and the
    // first value past them, the int64 ends, large and fractional doubles, the ends of the
    // date-time range and a leap day, and empty, long non-ASCII and NUL-holding text.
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
    // X has no declared type, so each stored value keeps the storage class its binding gave it and
    // typeof shows exactly that.
    db.Execute("CREATE TABLE V (ID INTEGER PRIMARY KEY, X)");
    const std::string insert = "INSERT INTO V (ID, X) VALUES (?, ?)";
    // Each value is stored three times: id i through Execute with Variants, i+100 through this
    // connection's ExecuteValues, and i+200 through the base TSqlConnection::ExecuteValues, called
    // qualified to bypass the override. With 19 values the three id ranges cannot overlap.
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
        // ORDER BY ID puts the Execute row first, so row 0 is the reference for both view paths.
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
    // An array Variant has no single value, and the view marks it Unbindable.
    EXPECT_EQ(TSqlValue::Of(array).Kind, TSqlValueKind::Unbindable);
    try {
        db.ExecuteValues(insert, {TSqlValue::Of(Variant(1)), TSqlValue::Of(array)});
        FAIL() << "an array was bound";
    } catch (const ESqlError& error) {
        // The message names the parameter by its 1-based position.
        EXPECT_EQ(error.Message(), "Parameter 2 is no single value");
    }
    // Too few values is refused as well.
    EXPECT_THROW(db.ExecuteValues(insert, {TSqlValue::Of(Variant(1))}), ESqlError);
    Variant name("name");
    EXPECT_EQ(db.ExecuteValues(insert, {TSqlValue::Of(Variant(1)), TSqlValue::Of(name)}), 1);
    // A refused step (NAME is NOT NULL) leaves the kept statement ready for the next row.
    EXPECT_THROW(db.ExecuteValues(insert, {TSqlValue::Of(Variant(2)), TSqlValue()}), ESqlError);
    EXPECT_EQ(db.ExecuteValues(insert, {TSqlValue::Of(Variant(2)), TSqlValue::Of(name)}), 1);
    // Only the two successful inserts are in. The refused attempts left nothing behind and did not
    // spoil the kept statement.
    EXPECT_EQ(Count(), 2);
}

// ToVariant must rebuild a Variant that SameAs the original, for null, empty, boolean, integers
// across widths, float, date-time and text.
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

// Two connections open one file: a cursor on `second` does not block an insert from `first`, and
// after the cursor is released `second` counts the committed row.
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
    // The constructor throws ESqlError when the file's folder does not exist.
    EXPECT_THROW(TSqliteConnection(folder.File("no/such.db")), ESqlError);
}

// ---- a cursor with rows left and the statements after it -------------------------------------
//
// An unfinished SQLite read keeps the database as it was when it began for every statement of
// its connection. Another statement must see the database as it is; the cursor must still give
// every row of its select, in order and unchanged.

namespace {

/// Two connections to one database file: `mine` reads, `other` writes meanwhile.
class SqliteCursorTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Every column except ID takes a value at the end of its range in some row. Nulls are
        // spread over NAME, DAY, STAMP and DATA, and the blob with an embedded NUL sits in row 2.
        mine.Execute("CREATE TABLE T (ID INTEGER PRIMARY KEY, NAME VARCHAR(20), AMOUNT "
                     "DECIMAL(14,2), DAY DATE, STAMP DATETIME, BIG BIGINT, DATA BLOB)");
        const std::vector<TSqlParams> rows = {
            {1, "n1", 0.01, Variant::FromDateTime(EncodeDate(2024, 1, 1)), Variant::Null(), 1,
             Variant::Null()},
            {2, "洁净室检验单据编号一二三四五六七八九十", 999999999999.99,
             Variant::FromDateTime(EncodeDate(1753, 1, 1)),
             Variant::FromDateTime(EncodeDateTime(9999, 12, 31, 23, 59, 59, 999)),
             static_cast<long long>(INT64_MAX), Variant(std::string("a\0b", 3))},
            {3, "", -999999999999.99, Variant::FromDateTime(EncodeDate(9999, 12, 31)),
             Variant::FromDateTime(EncodeDateTime(1753, 1, 1, 0, 0, 0, 1)),
             static_cast<long long>(INT64_MIN), Variant(std::string())},
            {4, Variant::Null(), 1e12, Variant::Null(),
             Variant::FromDateTime(EncodeDateTime(2024, 2, 29, 13, 5, 9, 0)), 0, "x"},
            {5, "n5", 0, Variant::FromDateTime(EncodeDate(2000, 2, 29)), Variant::Null(),
             -2147483648LL, Variant::Null()},
        };
        for (const TSqlParams& row : rows)
            mine.Execute("INSERT INTO T VALUES (?, ?, ?, ?, ?, ?, ?)", row);
    }

    // Reads NAME of one row with a new statement on the given connection. Rows.at throws if the
    // row is gone.
    std::string Name(TSqlConnection& connection, int id) {
        return VarToStr(connection.Query("SELECT NAME FROM T WHERE ID = ?", {id}).Rows.at(0)[0]);
    }

    /// Every value of the rows the cursor has left, as text, row by row.
    static std::vector<std::string> Rest(TSqlCursor& cursor) {
        std::vector<std::string> rows;
        TSqlRow row;
        // Each cell becomes its VarType number, a colon and its text, then '|', and a null becomes
        // "<null>". So equal strings mean equal types and values.
        while (cursor.Next(row)) {
            std::string text;
            for (const Variant& value : row)
                text += (value.IsNull()
                             ? "<null>"
                             : Format("%d:", static_cast<int>(value.Type())) + VarToStr(value)) +
                        "|";
            rows.push_back(text);
        }
        return rows;
    }

    // Declared before `path` and the connections, so it is built first and destroyed last, after
    // both connections have closed.
    TTempFolder folder;
    std::string path = folder.File("shared.db");
    TSqliteConnection mine{path};
    TSqliteConnection other{path};
    // ORDER BY ID keeps row positions stable for comparing against `expected`.
    const std::string all = "SELECT * FROM T ORDER BY ID";
};

} // namespace

TEST_F(SqliteCursorTest, AStatementAfterAnUnfinishedCursorSeesAnotherConnectionsWrite) {
    // The reference is read to the end before any write, so it shows all five rows as first
    // inserted.
    const std::vector<std::string> expected = Rest(*mine.OpenQuery(all));
    ASSERT_EQ(expected.size(), 5u);

    std::unique_ptr<TSqlCursor> cursor = mine.OpenQuery(all);
    TSqlRow row;
    ASSERT_TRUE(cursor->Next(row));
    ASSERT_TRUE(cursor->Next(row));
    // Written by `other` after `cursor` has returned rows 1 and 2.
    other.Execute("UPDATE T SET NAME = 'approved' WHERE ID IN (1, 4)");
    other.Execute("DELETE FROM T WHERE ID = 5");

    EXPECT_EQ(Name(mine, 1), "approved") << "a read after another connection's write";
    // Five rows minus the deleted row 5 leaves 4.
    EXPECT_EQ(mine.Query("SELECT COUNT(*) FROM T").Rows[0][0].AsInteger(), 4);
    // The cursor gives the rest of its select as it began: row 4 unchanged, row 5 still there.
    EXPECT_EQ(Rest(*cursor), (std::vector<std::string>(expected.begin() + 2, expected.end())));
    // Once exhausted, Next keeps returning false.
    EXPECT_FALSE(cursor->Next(row)) << "and stays at its end";
}

// `mine` holds an unfinished cursor begun before `other` updated row 1. Its own update inside a
// transaction must still go through and build on the other connection's value, giving
// "theirs+mine". The cursor then still gives its remaining four rows.
TEST_F(SqliteCursorTest, AWriteAfterAnotherConnectionsWriteIsNotRefusedForAnUnfinishedCursor) {
    std::unique_ptr<TSqlCursor> cursor = mine.OpenQuery(all);
    TSqlRow row;
    ASSERT_TRUE(cursor->Next(row));
    other.Execute("UPDATE T SET NAME = 'theirs' WHERE ID = 1");
    // Writing from an old read of the database would be refused as busy.
    TSqlTransaction transaction(mine);
    EXPECT_EQ(mine.Execute("UPDATE T SET NAME = NAME || '+mine' WHERE ID = 1"), 1);
    transaction.Commit();
    EXPECT_EQ(Name(other, 1), "theirs+mine");
    EXPECT_EQ(Rest(*cursor).size(), 4u);
}

// The rows read into memory give the same values as read from the statement, through both ways
// of reading a row, for values at the ends of their ranges.
TEST_F(SqliteCursorTest, RowsLeftInMemoryKeepEveryValueWhicheverWayTheyAreRead) {
    // The layout is built from column metadata. For ftBCD, Size takes the scale, as in
    // DeclaredTypesMapToFieldTypes.
    TSqlResult reference = mine.Query(all);
    TPacketLayout layout;
    for (const TSqlColumn& column : reference.Columns) {
        TPacketField field;
        field.Name = column.Name;
        field.DataType = FieldTypeOf(column);
        field.Size = field.DataType == ftBCD ? column.Scale : column.Size;
        field.Precision = column.Precision;
        layout.push_back(field);
    }
    std::vector<TDataRow> referenceCells;
    {
        // The reference cursor is released at the end of this block, before the cursors under test
        // open.
        std::unique_ptr<TSqlCursor> cursor = mine.OpenQuery(all);
        for (TDataRow cells; cursor->NextCells(cells, layout);)
            referenceCells.push_back(std::move(cells));
    }
    ASSERT_EQ(referenceCells.size(), 5u);

    std::unique_ptr<TSqlCursor> values = mine.OpenQuery(all);
    // The trailing space makes a different SQL text for the second cursor.
    std::unique_ptr<TSqlCursor> cells = mine.OpenQuery(all + " ");
    TSqlRow row;
    TDataRow cellRow;
    ASSERT_TRUE(values->Next(row));
    ASSERT_TRUE(cells->NextCells(cellRow, layout)); // both read the database as it was
    // Changes NAME, AMOUNT, DAY and BIG in every row after both cursors have read row 1.
    other.Execute("UPDATE T SET NAME = 'x', AMOUNT = 1, DAY = '2001-01-01', BIG = 7");
    EXPECT_EQ(Name(mine, 2), "x");

    // Rows 1 to 4 from both cursors must equal the values read before the update, checked by
    // Variant SameAs and by TDataRow equality.
    for (std::size_t i = 1; i < 5; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(values->Next(row));
        ASSERT_EQ(row.size(), reference.Rows[i].size());
        for (std::size_t c = 0; c < row.size(); ++c)
            EXPECT_TRUE(row[c].SameAs(reference.Rows[i][c])) << reference.Columns[c].Name;
        ASSERT_TRUE(cells->NextCells(cellRow, layout));
        EXPECT_TRUE(cellRow == referenceCells[i]);
    }
    EXPECT_FALSE(values->Next(row));
    EXPECT_FALSE(cells->NextCells(cellRow, layout));
}

TEST_F(SqliteCursorTest, ACursorReadToItsEndOrNotYetBegunIsLeftAsItIs) {
    // `done` is read to its end before any write, and `waiting` is opened but never stepped.
    std::unique_ptr<TSqlCursor> done = mine.OpenQuery("SELECT ID FROM T WHERE ID <= 2");
    TSqlRow row;
    while (done->Next(row)) {
    }
    std::unique_ptr<TSqlCursor> waiting = mine.OpenQuery("SELECT NAME FROM T WHERE ID = 1");
    other.Execute("UPDATE T SET NAME = 'later' WHERE ID = 1");
    mine.Execute("UPDATE T SET AMOUNT = 2 WHERE ID = 3");
    // An exhausted cursor stays exhausted after the writes.
    EXPECT_FALSE(done->Next(row));
    // A cursor that has not read yet reads the database as it is when it begins.
    ASSERT_TRUE(waiting->Next(row));
    EXPECT_EQ(row[0].AsString(), "later");
}

// Statements that belong to a cursor's fetch (its nested rows, say) read the database as the
// cursor does and leave it reading; the first statement outside the fetch sees the write.
TEST_F(SqliteCursorTest, ReadsWithinACursorsFetchSeeWhatTheCursorSees) {
    std::unique_ptr<TSqlCursor> cursor = mine.OpenQuery(all);
    TSqlRow row;
    {
        // While this scope lives, statements on `mine` read what the cursor reads; after it ends
        // they see `other`'s write.
        TSqlFetchScope fetch(mine, cursor.get());
        ASSERT_TRUE(cursor->Next(row));
        other.Execute("UPDATE T SET NAME = 'new' WHERE ID = 2");
        EXPECT_EQ(Name(mine, 2), "洁净室检验单据编号一二三四五六七八九十");
        ASSERT_TRUE(cursor->Next(row));
        EXPECT_EQ(row[1].AsString(), "洁净室检验单据编号一二三四五六七八九十");
    }
    EXPECT_EQ(Name(mine, 2), "new");
    // Two rows were read inside the scope, so three remain.
    EXPECT_EQ(Rest(*cursor).size(), 3u);
}

// A read that fails while its rows are read into memory gives the rows before the failure and
// then the engine's reason; the statement that made it finish runs as usual.
TEST_F(SqliteCursorTest, AFailureWhileTheRestIsReadComesAfterTheRowsBeforeIt) {
    // For ID 4, abs of the smallest 64-bit integer raises an engine error. Rows 1 to 3 come back
    // normally.
    std::unique_ptr<TSqlCursor> cursor = mine.OpenQuery(
        "SELECT CASE WHEN ID = 4 THEN abs(-9223372036854775807 - 1) ELSE ID END FROM T "
        "ORDER BY ID");
    TSqlRow row;
    ASSERT_TRUE(cursor->Next(row));
    other.Execute("UPDATE T SET NAME = 'changed' WHERE ID = 1");
    // This read on `mine` runs normally. LastErrorText stays empty, so the cursor's pending
    // failure is not reported here.
    EXPECT_EQ(Name(mine, 1), "changed");
    EXPECT_EQ(mine.LastErrorText(), "");
    ASSERT_TRUE(cursor->Next(row));
    EXPECT_EQ(row[0].AsInteger(), 2);
    ASSERT_TRUE(cursor->Next(row));
    EXPECT_EQ(row[0].AsInteger(), 3);
    try {
        // The failure surfaces only when Next reaches the row for ID 4. The cursor is then at its
        // end.
        cursor->Next(row);
        FAIL() << "the failure was lost";
    } catch (const ESqlError& error) {
        EXPECT_EQ(error.Message(), "integer overflow");
    }
    EXPECT_FALSE(cursor->Next(row));
}
