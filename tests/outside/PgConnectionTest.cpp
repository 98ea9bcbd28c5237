/*
 * Checks TPgConnection, the PostgreSQL side of TSqlConnection. NumberParameters is tested alone as
 * text rewriting. The fixture then opens a test database and creates table T with one column of
 * each kind. Its tests drive the connection through parameters, typed results, column
 * descriptions, error codes, query checking, transactions with savepoints, statements run again,
 * cursors and reading cells in place.
 */
#include "outside/server/PgConnection.h"

#include "TestDatabase.h"
#include "platform/rtl/DateUtils.h"

#include <gtest/gtest.h>

namespace {

TEST(PgConnectionParameters, NumbersQuestionMarksOutsideQuotedText) {
    struct TCase {
        const char* Sql;
        const char* Numbered;
    };
    // Each ? becomes $1, $2, ... in order of appearance. It is left alone inside single-quoted
    // texts (with '' as a quote), double-quoted names, line and block comments, E texts where a
    // backslash escapes the quote, and dollar-quoted texts with or without a tag.
    const TCase cases[] = {
        {"SELECT * FROM T WHERE A = ? AND B IN (?, ?)",
         "SELECT * FROM T WHERE A = $1 AND B IN ($2, $3)"},
        {"SELECT '?', 'it''s ?', \"col?\" FROM T WHERE A=?",
         "SELECT '?', 'it''s ?', \"col?\" FROM T WHERE A=$1"},
        {"SELECT 1 -- why?\n, ? /* and? */", "SELECT 1 -- why?\n, $1 /* and? */"},
        {"SELECT E'\\' ?', ?", "SELECT E'\\' ?', $1"},
        {"SELECT $$ ? $$, $tag$ '?' $tag$, ?", "SELECT $$ ? $$, $tag$ '?' $tag$, $1"},
        {"SELECT ?||'x' FROM T WHERE A$B = ?", "SELECT $1||'x' FROM T WHERE A$B = $2"},
        {"SELECT 'open ?", "SELECT 'open ?"},
    };
    // A $ inside a name such as A$B opens no dollar quote, so the following ? is still numbered,
    // and an unterminated quote leaves the rest of the text as it is.
    for (const TCase& c : cases)
        EXPECT_EQ(TPgConnection::NumberParameters(c.Sql), c.Numbered) << c.Sql;
}

class PgConnection : public testing::Test {
protected:
    void SetUp() override {
        CLN_REQUIRE_POSTGRESQL();
        database_ = std::make_unique<TTestDatabase>(TSqlEngine::sePostgreSql);
        // The columns cover a sized text, a decimal, an integer, a boolean, a timestamp and an
        // unlimited text, with K as key so that duplicates raise.
        Connection().Execute("CREATE TABLE T (K VARCHAR(4) NOT NULL, N NUMERIC(12,2), I INTEGER, "
                             "B BOOLEAN, S TIMESTAMP, X TEXT, PRIMARY KEY (K))");
    }

    TSqlConnection& Connection() { return database_->Connection(); }
    // Reads the single COUNT(*) cell as an integer; the tests use it to see which writes really
    // reached T.
    int Count() { return Connection().Query("SELECT COUNT(*) FROM T").Rows[0][0].AsInteger(); }

    std::unique_ptr<TTestDatabase> database_;
};

TEST_F(PgConnection, ABackslashInQuotesIsAnOrdinaryCharacterWhateverTheServerSays) {
    // A database whose default reads backslashes as escapes: the connection reads them as
    // the texts the application server writes mean them, one literal each.
    std::string database = VarToStr(Connection().Query("SELECT current_database()").Rows[0][0]);
    // ALTER DATABASE ... SET only takes effect in sessions opened afterwards, hence the new
    // connection below.
    Connection().Execute("ALTER DATABASE " + database + " SET standard_conforming_strings = off");
    std::unique_ptr<TSqlConnection> connection = database_->Connect();
    // The SQL texts are 'a\', 'b', 'x\' and ') OR (1=1 --'. Read with backslash escapes, 'a\'
    // would not end at its quote and the rest would become other tokens. Read literally, the WHERE
    // compares two different texts, so exactly one row comes back.
    TSqlResult result = connection->Query("SELECT 'a\\', 'b' WHERE 'x\\' <> ') OR (1=1 --'");
    ASSERT_EQ(result.Rows.size(), 1u);
    EXPECT_EQ(result.Rows[0][0].AsString(), "a\\");
    EXPECT_EQ(result.Rows[0][1].AsString(), "b");
}

TEST_F(PgConnection, ValuesGoInAsParametersAndComeBackTyped) {
    // Milliseconds are included so the round trip through TIMESTAMP is checked below the second.
    TDateTime stamp = EncodeDateTime(2024, 3, 5, 14, 30, 15, 250);
    EXPECT_EQ(
        Connection().Execute("INSERT INTO T VALUES (?, ?, ?, ?, ?, ?)",
                             {"A1", 12.5, 7, true, Variant::FromDateTime(stamp), "洁净室 'A'"}),
        1);
    // Only K and N are given, and the null parameter must arrive as SQL NULL.
    Connection().Execute("INSERT INTO T (K, N) VALUES (?, ?)", {"A2", Variant::Null()});
    TSqlResult result = Connection().Query("SELECT K, N, I, B, S, X FROM T ORDER BY K");
    ASSERT_EQ(result.Rows.size(), 2u);
    const TSqlRow& row = result.Rows[0];
    EXPECT_EQ(row[0].AsString(), "A1");
    // Results come back as Variants typed by their column: NUMERIC as Double, INTEGER as Integer,
    // BOOLEAN as Boolean and TIMESTAMP as DateTime.
    EXPECT_EQ(row[1].Type(), VarType::Double);
    EXPECT_EQ(row[1].AsFloat(), 12.5);
    EXPECT_EQ(row[2].Type(), VarType::Integer);
    EXPECT_EQ(row[2].AsInteger(), 7);
    EXPECT_EQ(row[3].Type(), VarType::Boolean);
    EXPECT_TRUE(row[3].AsBoolean());
    EXPECT_EQ(row[4].Type(), VarType::DateTime);
    EXPECT_NEAR(row[4].AsDateTime(), stamp, 1e-9);
    // The text with Chinese characters and a single quote comes back unchanged because it
    // travelled as a parameter, not inside the SQL text.
    EXPECT_EQ(row[5].AsString(), "洁净室 'A'");
    EXPECT_TRUE(result.Rows[1][1].IsNull());
    // A whole decimal reads as an integer, as SQLite gives it.
    Connection().Execute("UPDATE T SET N = ? WHERE K = 'A1'", {3520});
    EXPECT_EQ(Connection().Query("SELECT N FROM T WHERE K = 'A1'").Rows[0][0].Type(),
              VarType::Integer);
}

TEST_F(PgConnection, ColumnsCarryTypesAndTheirOrigin) {
    TSqlResult result =
        Connection().Query("SELECT k, n, x, COUNT(*) AS total FROM T GROUP BY k, n, x");
    ASSERT_EQ(result.Columns.size(), 4u);
    const TSqlColumn& key = result.Columns[0];
    EXPECT_EQ(key.Name, "K"); // folded by the server, written back as the module writes it
    EXPECT_EQ(key.Type, TSqlType::String);
    // Size is taken from VARCHAR(4).
    EXPECT_EQ(key.Size, 4);
    EXPECT_EQ(key.OriginTable, "T");
    EXPECT_EQ(key.OriginColumn, "K");
    EXPECT_EQ(result.Columns[1].Type, TSqlType::Decimal);
    EXPECT_EQ(result.Columns[1].Precision, 12);
    EXPECT_EQ(result.Columns[1].Scale, 2);
    EXPECT_EQ(result.Columns[2].Type, TSqlType::Memo);
    EXPECT_EQ(result.Columns[3].Name, "TOTAL");
    // COUNT(*) has no table behind it, so its origin is empty.
    EXPECT_EQ(result.Columns[3].OriginTable, "");
    // A quoted alias keeps its case, unlike the folded names above.
    EXPECT_EQ(Connection().Query("SELECT 1 AS \"MixedCase\"").Columns[0].Name, "MixedCase");
}

TEST_F(PgConnection, TableColumnsDescribeTheTable) {
    // The table is found whatever the case of the name; T was created unquoted.
    std::vector<TSqlTableColumn> columns = Connection().TableColumns("t");
    ASSERT_EQ(columns.size(), 6u);
    EXPECT_EQ(columns[0].Column.Name, "K");
    EXPECT_TRUE(columns[0].NotNull);
    // KeyPosition is the column's 1-based place in the primary key, and 0 for a column outside it.
    EXPECT_EQ(columns[0].KeyPosition, 1);
    EXPECT_EQ(columns[1].KeyPosition, 0);
    EXPECT_EQ(columns[4].Column.Type, TSqlType::DateTime);
    // An unknown table gives an empty list rather than an error.
    EXPECT_TRUE(Connection().TableColumns("NOSUCH").empty());
}

TEST_F(PgConnection, ErrorsCarryTheServersCode) {
    // A first row with key A makes the parameterised insert of A a unique violation, SQLSTATE
    // 23505, which ErrorCode reports as a number.
    Connection().Execute("INSERT INTO T (K) VALUES ('A')");
    try {
        Connection().Execute("INSERT INTO T (K) VALUES (?)", {"A"});
        FAIL() << "a duplicate key was accepted";
    } catch (const ESqlError& error) {
        EXPECT_EQ(error.ErrorCode(), 23505);
        EXPECT_EQ(Connection().LastErrorText().substr(0, 6), "23505:");
    }
    // A successful statement clears the error text of the previous failure.
    Connection().Query("SELECT 1");
    EXPECT_EQ(Connection().LastErrorText(), "");
    // Several statements in one text are refused as a whole, and Count then shows the DELETE did
    // not run.
    EXPECT_THROW(Connection().Execute("SELECT 1; DELETE FROM T"), ESqlError);
    EXPECT_EQ(Count(), 1) << "a second statement never runs";
    // A ? with no parameter given is an error, not a NULL.
    EXPECT_THROW(Connection().Query("SELECT * FROM T WHERE K = ?", {}), ESqlError);
    // Constructing with an unreachable server raises the same ESqlError type as failing
    // statements.
    EXPECT_THROW(TPgConnection("host=/nonexistent dbname=none"), ESqlError);
}

TEST_F(PgConnection, CheckQueryAcceptsOnlyReadingQueries) {
    // The second argument is the number of parameters the query must take; here it matches the two
    // ? marks.
    EXPECT_NO_THROW(Connection().CheckQuery("SELECT K FROM T WHERE K = ? AND N > ?", 2));
    EXPECT_NO_THROW(Connection().CheckQuery(" (SELECT K FROM T)", 0));
    EXPECT_NO_THROW(Connection().CheckQuery("WITH A AS (SELECT K FROM T) SELECT * FROM A", 0));
    // A count that differs from the ? marks is refused.
    EXPECT_THROW(Connection().CheckQuery("SELECT K FROM T WHERE K = ?", 0), ESqlError);
    // Writes, DDL, a WITH holding a DELETE, a locking FOR UPDATE, a second statement and plain
    // syntax errors are all refused.
    for (const char* sql :
         {"INSERT INTO T (K) VALUES ('B')", "UPDATE T SET N = 1", "DELETE FROM T", "DROP TABLE T",
          "CREATE TABLE U AS SELECT * FROM T",
          "WITH D AS (DELETE FROM T RETURNING K) SELECT * FROM D", "SELECT K FROM T FOR UPDATE",
          "SELECT 1; DELETE FROM T", "SELECT FROM WHERE"})
        EXPECT_THROW(Connection().CheckQuery(sql, 0), ESqlError) << sql;
    // With a row in T, the DELETE inside WITH would have something to remove, so Count afterwards
    // tells whether checking executed it.
    Connection().Execute("INSERT INTO T (K) VALUES ('A')");
    Connection().CheckQuery("SELECT K FROM T", 0);
    EXPECT_THROW(
        Connection().CheckQuery("WITH D AS (DELETE FROM T RETURNING K) SELECT * FROM D", 0),
        ESqlError);
    EXPECT_EQ(Count(), 1) << "checking runs nothing";
}

TEST_F(PgConnection, TransactionsCommitRollBackAndKeepSavepoints) {
    {
        // TSqlTransaction starts a transaction when constructed; leaving the block without Commit
        // undoes the insert, as the count of 0 then shows.
        TSqlTransaction transaction(Connection());
        EXPECT_TRUE(Connection().InTransaction());
        Connection().Execute("INSERT INTO T (K) VALUES ('A')");
    } // left without a commit
    EXPECT_FALSE(Connection().InTransaction());
    EXPECT_EQ(Count(), 0);

    TSqlTransaction transaction(Connection());
    Connection().Execute("INSERT INTO T (K) VALUES ('A')");
    // The savepoint after the first insert lets the failed duplicate be undone on its own, so the
    // transaction can go on to insert B.
    Connection().Savepoint("row");
    EXPECT_THROW(Connection().Execute("INSERT INTO T (K) VALUES ('A')"), ESqlError);
    Connection().RollbackToSavepoint("row");
    Connection().Execute("INSERT INTO T (K) VALUES ('B')");
    transaction.Commit();
    // Rows A and B both survive the commit.
    EXPECT_EQ(Count(), 2);
}

TEST_F(PgConnection, CommitOfAFailedTransactionRaises) {
    Connection().StartTransaction();
    // A transaction is already open, so a second start is refused.
    EXPECT_THROW(Connection().StartTransaction(), ESqlError);
    Connection().Execute("INSERT INTO T (K) VALUES ('A')");
    EXPECT_THROW(Connection().Execute("INSERT INTO T (K) VALUES ('A')"), ESqlError);
    EXPECT_TRUE(Connection().InTransaction());
    // Commit of the failed transaction raises and still ends it; the first insert is lost as well.
    EXPECT_THROW(Connection().Commit(), ESqlError);
    EXPECT_FALSE(Connection().InTransaction());
    EXPECT_EQ(Count(), 0);
}

TEST_F(PgConnection, ARowChangeRunAgainTakesItsNewValuesAndOutlivesARollback) {
    // One SQL text is used throughout, so each run after the first tests a known statement taking
    // new values.
    const std::string insert = "INSERT INTO T (K, N, X) VALUES (?, ?, ?)";
    TSqlConnection& connection = Connection();
    connection.StartTransaction();
    EXPECT_EQ(connection.Execute(insert, {"A1", 1.5, "one"}), 1);
    connection.Rollback(); // the statement prepared inside stays usable
    // Key A1 is free again because the rollback undid the first insert.
    EXPECT_EQ(connection.Execute(insert, {"A1", 2.5, Variant::Null()}), 1);
    // The nulls now sit in other positions than in the earlier run.
    EXPECT_EQ(connection.Execute(insert, {"A2", Variant::Null(), "二"}), 1);
    EXPECT_THROW(connection.Execute(insert, {"A2", 1, "again"}), ESqlError); // duplicate key
    EXPECT_EQ(connection.Execute("UPDATE T SET N = ? WHERE K = ?", {9, "A1"}), 1);
    // Execute returns the affected row count, 0 when the WHERE matches nothing.
    EXPECT_EQ(connection.Execute("UPDATE T SET N = ? WHERE K = ?", {8, "none"}), 0);
    TSqlResult rows = connection.Query("SELECT K, N, X FROM T ORDER BY K");
    ASSERT_EQ(rows.Rows.size(), 2u);
    EXPECT_EQ(rows.Rows[0][1].AsInteger(), 9);
    EXPECT_TRUE(rows.Rows[0][2].IsNull());
    EXPECT_TRUE(rows.Rows[1][1].IsNull());
    EXPECT_EQ(rows.Rows[1][2].AsString(), "二");
    // The table made anew with another column type: the same text still writes it.
    connection.Execute("DROP TABLE T");
    // N changes from NUMERIC to TEXT, so the insert now meets other column types than when it last
    // ran.
    connection.Execute("CREATE TABLE T (K VARCHAR(4) PRIMARY KEY, N TEXT, X TEXT)");
    EXPECT_EQ(connection.Execute(insert, {"B1", "text now", "x"}), 1);
    EXPECT_EQ(connection.Query("SELECT N FROM T").Rows[0][0].AsString(), "text now");
}

TEST_F(PgConnection, CursorHandsOutRowsOneByOne) {
    for (const char* key : {"A", "B", "C"})
        Connection().Execute("INSERT INTO T (K, I) VALUES (?, ?)", {key, int(key[0])});
    std::unique_ptr<TSqlCursor> cursor =
        Connection().OpenQuery("SELECT K FROM T WHERE I > ? ORDER BY K", {65});
    TSqlRow row;
    std::string keys;
    while (cursor->Next(row))
        keys += row[0].AsString();
    EXPECT_EQ(keys, "BC");
    // Next keeps returning false once the rows are used up.
    EXPECT_FALSE(cursor->Next(row));
}

TEST_F(PgConnection, CellsReadInPlaceHoldWhatTheRowsValuesConvertTo) {
    // A row null in all but the key checks that nulls convert alike both ways.
    Connection().Execute("INSERT INTO T VALUES ('A', NULL, NULL, NULL, NULL, NULL)");
    // The values are the extremes of NUMERIC(12,2) and of a 32-bit INTEGER, far-apart timestamps,
    // a key of four Chinese characters and a text of over 5000 characters.
    Connection().Execute("INSERT INTO T VALUES (?, 9999999999.99, 2147483647, TRUE,"
                         " '9999-12-31 23:59:59', ?)",
                         {"洁净室洁", std::string(5000, 'x') + "洁净室"});
    Connection().Execute("INSERT INTO T VALUES ('', -9999999999.99, -2147483648, FALSE,"
                         " '1753-01-01', '')");
    // KX joins K and X, so in the row with a null X it is null too.
    const std::string select = "SELECT K, N, I, B, S, X, K || X AS KX FROM T ORDER BY K";
    std::unique_ptr<TSqlCursor> cells = Connection().OpenQuery(select);
    // Two cursors run the same query, one read through NextCells and one through Next, and are
    // advanced in step.
    std::unique_ptr<TSqlCursor> values = Connection().OpenQuery(select);
    TPacketLayout fields;
    for (const TSqlColumn& column : cells->Columns()) {
        TPacketField field;
        field.Name = column.Name;
        // A column FieldTypeOf cannot map is laid out as a memo field, so every column still gets
        // a cell.
        field.DataType = FieldTypeOf(column) == ftUnknown ? ftMemo : FieldTypeOf(column);
        fields.push_back(field);
    }
    TDataRow read;
    TSqlRow row;
    int rows = 0;
    while (cells->NextCells(read, fields)) {
        ASSERT_TRUE(values->Next(row));
        ASSERT_EQ(read.size(), fields.size());
        for (std::size_t c = 0; c < fields.size(); ++c)
            EXPECT_TRUE(read[c] == CellOfValue(row[c], fields[c]))
                << "row " << rows << ", " << fields[c].Name;
        ++rows;
    }
    EXPECT_EQ(rows, 3);
    EXPECT_FALSE(values->Next(row));
}

} // namespace
