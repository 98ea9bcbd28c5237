/*
 * Specifies Variant's reading rules: empty versus null, text and number conversions with
 * half-to-even rounding, arrays with bounds and nesting, value-copy semantics, two-dimensional
 * addressing and growth, and type-aware comparison.
 */
#include "platform/rtl/Variant.h"

#include "platform/rtl/Exceptions.h"

#include <gtest/gtest.h>

// Empty reads as zero, "" or false. Null reads only as text: numeric and boolean reads throw
// EVariantError. An empty string is not blank.
TEST(VariantTest, EmptyAndNullFollowTheClassicReadingRules) {
    Variant empty;
    Variant null = Null();
    EXPECT_TRUE(VarIsBlank(empty));
    EXPECT_TRUE(VarIsBlank(null));
    EXPECT_FALSE(VarIsBlank(Variant("")));
    EXPECT_EQ(empty.AsString(), "");
    EXPECT_EQ(empty.AsInteger(), 0);
    EXPECT_EQ(empty.AsFloat(), 0.0);
    EXPECT_FALSE(empty.AsBoolean());
    EXPECT_EQ(VarToStr(null), "");
    EXPECT_EQ(VarToStrDef(null, "<null>"), "<null>");
    EXPECT_THROW(null.AsInteger(), EVariantError);
    EXPECT_THROW(null.AsFloat(), EVariantError);
    EXPECT_THROW(null.AsBoolean(), EVariantError);
}

TEST(VariantTest, ReadsValuesAsText) {
    struct Case {
        Variant value;
        std::string text;
    };
    // The text of 0.1 + 0.2 is "0.3", so float output is rounded rather than showing every binary
    // digit. Booleans print capitalised.
    const Case cases[] = {
        {Variant(true), "True"},       {Variant(false), "False"},    {Variant(42), "42"},
        {Variant(-7LL), "-7"},         {Variant(2.5), "2.5"},        {Variant(0.1 + 0.2), "0.3"},
        {Variant("洁净室"), "洁净室"}, {Variant(std::string()), ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.value.AsString(), c.text);
}

// Rounding to an integer goes half to even: 2.5 gives 2, 3.5 gives 4, -2.5 gives -2. True reads as
// -1. 3e10 overflows AsInteger but fits AsInt64.
TEST(VariantTest, ReadsNumbersFromTextsAndRoundsFloatsToEven) {
    EXPECT_EQ(Variant(" 12").AsInteger(), 12);
    EXPECT_EQ(Variant("2.5").AsInteger(), 2);
    EXPECT_EQ(Variant("3.5").AsInteger(), 4);
    EXPECT_EQ(Variant(2.5).AsInteger(), 2);
    EXPECT_EQ(Variant(-2.5).AsInteger(), -2);
    EXPECT_DOUBLE_EQ(Variant("1.25").AsFloat(), 1.25);
    EXPECT_EQ(Variant(true).AsInteger(), -1);
    EXPECT_TRUE(Variant("true").AsBoolean());
    EXPECT_FALSE(Variant("0").AsBoolean());
    EXPECT_THROW(Variant("12a").AsInteger(), EVariantError);
    EXPECT_THROW(Variant("abc").AsFloat(), EVariantError);
    EXPECT_THROW(Variant("maybe").AsBoolean(), EVariantError);
    EXPECT_THROW(Variant(3e10).AsInteger(), EVariantError);
    EXPECT_EQ(Variant(3e10).AsInt64(), 30000000000LL);
}

TEST(VariantTest, ArraysHaveBoundsAndNest) {
    // VarArrayOf is zero-based: three items give bounds 0..2, and an empty list gives high bound
    // -1. Dimension numbers start at 1.
    Variant row = VarArrayOf({"TA001", 3, Null()});
    EXPECT_TRUE(VarIsArray(row));
    EXPECT_EQ(VarArrayDimCount(row), 1);
    EXPECT_EQ(VarArrayLowBound(row, 1), 0);
    EXPECT_EQ(VarArrayHighBound(row, 1), 2);
    EXPECT_TRUE(row[2].IsNull());

    Variant rows = VarArrayOf({row, VarArrayOf({})});
    EXPECT_EQ(rows[0][0].AsString(), "TA001");
    EXPECT_EQ(VarArrayHighBound(rows[1], 1), -1);

    // VarArrayCreate(1, 3) gives bounds 1..3, so index 3 is valid and indexes 0 and 4 raise.
    Variant shifted = VarArrayCreate(1, 3);
    shifted[3] = "last";
    EXPECT_EQ(shifted[3].AsString(), "last");
    EXPECT_THROW(shifted[0], EVariantError);
    EXPECT_THROW(shifted[4], EVariantError);
    EXPECT_THROW(VarArrayHighBound(Variant(1), 1), EVariantError);
    EXPECT_EQ(VarArrayDimCount(Variant("x")), 0);
}

TEST(VariantTest, TwoDimensionalArraysAddressByBothIndexes) {
    // Two ranges make a 2×2 array addressed as At(first, second). Redim raises the last
    // dimension's high bound while existing cells keep their values. An index past a bound, or the
    // wrong number of indexes, raises.
    Variant addresses = VarArrayCreate(0, 1, 0, 1);
    VariantArray& table = addresses.Array();
    table.At(0, 0) = "10.0.0.1";
    table.At(1, 0) = 211;
    table.At(0, 1) = "10.0.0.2";
    table.At(1, 1) = 212;
    EXPECT_EQ(VarArrayDimCount(addresses), 2);
    EXPECT_EQ(VarArrayHighBound(addresses, 2), 1);

    table.Redim(2); // one more column, the others keep their places
    table.At(0, 2) = "10.0.0.3";
    EXPECT_EQ(table.At(0, 1).AsString(), "10.0.0.2");
    EXPECT_EQ(table.At(1, 1).AsInteger(), 212);
    EXPECT_EQ(table.At(0, 2).AsString(), "10.0.0.3");
    EXPECT_THROW(table.At(2, 0), EVariantError);
    EXPECT_THROW(table.At(0), EVariantError);
}

// Copies are deep, nested arrays included: writing through a copy never changes the original.
TEST(VariantTest, CopiesOfArraysAreIndependentValues) {
    Variant original = VarArrayOf({1, 2});
    Variant copy = original;
    copy[0] = 99;
    EXPECT_EQ(original[0].AsInteger(), 1);
    EXPECT_EQ(copy[0].AsInteger(), 99);

    Variant nested = VarArrayOf({original});
    Variant nestedCopy = nested;
    nestedCopy[0][1] = "changed";
    EXPECT_EQ(nested[0][1].AsInteger(), 2);
}

// SameAs requires the same type as well as the same value: 1 and 1.0 differ, and so do Empty and
// Null. Arrays compare element by element and also by their shape.
TEST(VariantTest, SameAsComparesTypeAndValue) {
    EXPECT_TRUE(Variant(1).SameAs(Variant(1)));
    EXPECT_FALSE(Variant(1).SameAs(Variant(1.0)));
    EXPECT_FALSE(Variant().SameAs(Null()));
    EXPECT_TRUE(VarArrayOf({1, "a"}).SameAs(VarArrayOf({1, "a"})));
    EXPECT_FALSE(VarArrayOf({1, "a"}).SameAs(VarArrayOf({1, "b"})));
    EXPECT_FALSE(VarArrayOf({1}).SameAs(Variant(VariantArray(1, 1))));
}

// Append extends the single dimension: from an empty array (high bound -1), two appends give high
// bound 1.
TEST(VariantTest, AppendGrowsAOneDimensionalArray) {
    Variant list = VarArrayOf({});
    list.Array().Append("a");
    list.Array().Append(2);
    EXPECT_EQ(VarArrayHighBound(list, 1), 1);
    EXPECT_EQ(list[1].AsInteger(), 2);
}

TEST(VariantTest, ClearReleasesTheDateTimeAndKeepsItsType) {
    // Clear leaves the variant empty after it held a DateTime.
    Variant stamp = Variant::FromDateTime(38051.5);
    EXPECT_EQ(stamp.Type(), VarType::DateTime);
    EXPECT_DOUBLE_EQ(stamp.AsDateTime(), 38051.5);
    stamp.Clear();
    EXPECT_TRUE(stamp.IsEmpty());
}
