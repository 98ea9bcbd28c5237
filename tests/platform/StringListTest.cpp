/*
 * Exercises TStringList, an indexed list of strings, through gtest cases grouped by area: editing
 * and index checks, whole-text conversion with line breaks and delimited quoting, name=value
 * lookup, sorted mode with duplicate handling and binary search, and loading and saving files. Two
 * helpers build a list from literals and copy a list's lines into a vector, so a whole list can be
 * checked in one assertion. Each test builds its own lists. The file fixture gives each test a
 * fresh temporary folder and removes it afterwards.
 */
#include "platform/rtl/StringList.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <unistd.h>
#include <vector>

namespace {

// Copies the lines through the list's begin/end iterators in index order; comparing vectors shows
// every line of a mismatch at once.
std::vector<std::string> Lines(const TStringList& list) {
    return {list.begin(), list.end()};
}

// Builds an unsorted list with one Add per literal, so the lines keep the given order; tests that
// need sorting switch it on afterwards.
TStringList ListOf(std::initializer_list<const char*> lines) {
    TStringList list;
    for (const char* line : lines) {
        list.Add(line);
    }
    return list;
}

using Strings = std::vector<std::string>;

// Add returns the new line's index, 0 and then 1 here. Insert also accepts an index equal to
// Count: with four lines, Insert(4) appends "e". operator[] and Strings read the same line.
TEST(StringListBasics, AddInsertDelete) {
    TStringList list;
    EXPECT_EQ(list.Add("b"), 0);
    EXPECT_EQ(list.Add("d"), 1);
    list.Insert(0, "a");
    list.Insert(2, "c");
    list.Insert(4, "e");
    EXPECT_EQ(Lines(list), (Strings{"a", "b", "c", "d", "e"}));
    list.Delete(4);
    list.Delete(0);
    EXPECT_EQ(Lines(list), (Strings{"b", "c", "d"}));
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list[1], "c");
    EXPECT_EQ(list.Strings(2), "d");
    list.SetStrings(1, "x");
    EXPECT_EQ(list[1], "x");
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
}

// Reads, deletes and writes accept indexes 0 to Count-1, while Insert also accepts Count; with two
// lines, index 2 fails for reads but Insert fails only from 3. The final count shows that failed
// calls leave the list unchanged.
TEST(StringListBasics, IndexesOutOfRangeRaise) {
    TStringList list = ListOf({"a", "b"});
    EXPECT_THROW(list[2], EStringListError);
    EXPECT_THROW(list[-1], EStringListError);
    EXPECT_THROW(list.Delete(2), EStringListError);
    EXPECT_THROW(list.Insert(3, "x"), EStringListError);
    EXPECT_THROW(list.SetStrings(5, "x"), EStringListError);
    EXPECT_THROW(list.Names(2), EStringListError);
    EXPECT_EQ(list.Count(), 2);
}

// Lookups ignore case by default, so "alpha" finds the first match at 0 rather than "ALPHA" at 2;
// after SetCaseSensitive(true) only the exact spelling matches.
TEST(StringListBasics, IndexOfIgnoresCaseUnlessCaseSensitive) {
    TStringList list = ListOf({"Alpha", "beta", "ALPHA"});
    EXPECT_EQ(list.IndexOf("alpha"), 0);
    EXPECT_EQ(list.IndexOf("BETA"), 1);
    EXPECT_EQ(list.IndexOf("gamma"), -1);
    list.SetCaseSensitive(true);
    EXPECT_EQ(list.IndexOf("ALPHA"), 2);
    EXPECT_EQ(list.IndexOf("alpha"), -1);
}

// Text appends the break after every line, including the last, so three lines give three breaks
// and an empty list gives an empty string; the default break is CR LF.
TEST(StringListText, TextEndsEveryLineWithTheLineBreak) {
    TStringList list = ListOf({"a", "", "b"});
    EXPECT_EQ(list.Text(), "a\r\n\r\nb\r\n");
    list.SetLineBreak("\n");
    EXPECT_EQ(list.Text(), "a\n\nb\n");
    EXPECT_EQ(TStringList().Text(), "");
}

TEST(StringListText, SetTextSplitsOnAnyLineBreak) {
    struct Case {
        const char* text;
        Strings lines;
    };
    // SetText replaces existing content, so "old" never survives, and it treats CR LF, a lone LF
    // and a lone CR each as one break. A trailing break adds no empty line, so "a" plus CR LF is
    // one line, yet CR LF alone yields one empty line. In the CR, CR LF case the lone CR ends "a"
    // and the CR LF ends an empty line.
    const Case cases[] = {
        {"a\r\nb\nc\rd", {"a", "b", "c", "d"}},
        {"a\r\n", {"a"}},
        {"a\n\nb", {"a", "", "b"}},
        {"a\r\r\nb", {"a", "", "b"}},
        {"\r\n", {""}},
        {"", {}},
        {"one line", {"one line"}},
        {"Größe\nÜber", {"Größe", "Über"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TStringList list;
        list.Add("old");
        list.SetText(c.text);
        EXPECT_EQ(Lines(list), c.lines);
    }
}

// Items holding a blank, a quote or a comma are quoted, and inner quotes are doubled. An empty
// item among others stays bare, as the two adjacent commas show, but a lone empty item becomes a
// pair of quotes so that it reads back as one line. Bytes above ASCII need no quoting.
TEST(StringListText, CommaTextQuotesWhatWouldSplit) {
    EXPECT_EQ(ListOf({"a", "b c", "d\"e", "", "f,g"}).CommaText(), "a,\"b c\",\"d\"\"e\",,\"f,g\"");
    EXPECT_EQ(ListOf({""}).CommaText(), "\"\"");
    EXPECT_EQ(ListOf({"x", "Größe"}).CommaText(), "x,Größe");
    EXPECT_EQ(TStringList().CommaText(), "");
}

TEST(StringListText, SetCommaTextSplitsOnCommasAndBlanks) {
    struct Case {
        const char* text;
        Strings items;
    };
    // Unquoted blanks also split items and surrounding blanks are dropped, so "a b,c" gives three
    // items. Each comma separates, so doubled or trailing commas create empty items. A quoted
    // section keeps blanks and commas and reads a doubled quote as one, and an unclosed quote runs
    // to the end of the text.
    const Case cases[] = {
        {"a,b,c", {"a", "b", "c"}},
        {"a b,c", {"a", "b", "c"}},
        {"  a ,  b  ", {"a", "b"}},
        {"\"a b\",c", {"a b", "c"}},
        {"\"x\"\"y\",\"\"", {"x\"y", ""}},
        {"a,,b", {"a", "", "b"}},
        {"a,", {"a", ""}},
        {"\"unclosed", {"unclosed"}},
        {"", {}},
        {"\"\"", {""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TStringList list;
        list.SetCommaText(c.text);
        EXPECT_EQ(Lines(list), c.items);
    }
}

TEST(StringListText, CommaTextRoundTrips) {
    // Covers each quoting case plus an empty item and a tab-only item, so any item that CommaText
    // leaves unquoted but SetCommaText would split or drop shows up as a mismatch.
    const TStringList original = ListOf({"plain", "with space", "quote\"inside", "", "a,b", "\t"});
    TStringList copy;
    copy.SetCommaText(original.CommaText());
    EXPECT_EQ(Lines(copy), Lines(original));
}

// Delimiter and quote character are per-list settings. With ';' and a single quote, blanks still
// split in the default mode, but StrictDelimiter lets only the delimiter split and keeps blanks
// inside items. The fresh list from ListOf keeps the default settings, so its CommaText leaves
// "x;y" bare. The configured list quotes "x;y" and doubles the quote in "it's".
TEST(StringListText, DelimitedTextWithOwnDelimiterAndStrictMode) {
    TStringList list;
    list.SetDelimiter(';');
    list.SetQuoteChar('\'');
    list.SetDelimitedText("a b;'c;d';e");
    EXPECT_EQ(Lines(list), (Strings{"a", "b", "c;d", "e"}));
    list.SetStrictDelimiter(true);
    list.SetDelimitedText(" a b ;c");
    EXPECT_EQ(Lines(list), (Strings{" a b ", "c"}));
    EXPECT_EQ(ListOf({"x;y", "z"}).CommaText(), "x;y,z");
    list.Clear();
    list.Add("x;y");
    list.Add("it's");
    EXPECT_EQ(list.DelimitedText(), "'x;y';'it''s'");
}

TEST(StringListValues, NameValueLines) {
    // A name is the text before the first '=', so "Path=a=b" has name Path and value "a=b". Name
    // lookups ignore case. A line without '=' has an empty name and value, and IndexOfName does
    // not match it by its whole text.
    TStringList list = ListOf({"Host=example", "Port=80", "plain line", "Path=a=b"});
    EXPECT_EQ(list.Values("host"), "example");
    EXPECT_EQ(list.Values("PORT"), "80");
    EXPECT_EQ(list.Values("Path"), "a=b");
    EXPECT_EQ(list.Values("missing"), "");
    EXPECT_EQ(list.Names(0), "Host");
    EXPECT_EQ(list.Names(2), "");
    EXPECT_EQ(list.ValueFromIndex(1), "80");
    EXPECT_EQ(list.ValueFromIndex(2), "");
    EXPECT_EQ(list.IndexOfName("path"), 3);
    EXPECT_EQ(list.IndexOfName("plain line"), -1);
}

// SetValues replaces a matching line using the new spelling of the name, so "b=2" becomes "B=20";
// an unknown name is appended. An empty value deletes the line and does nothing when the name is
// absent.
TEST(StringListValues, SettingValuesReplacesAddsAndDeletes) {
    TStringList list = ListOf({"a=1", "b=2", "c=3"});
    list.SetValues("B", "20");
    list.SetValues("d", "4");
    list.SetValues("a", "");
    list.SetValues("missing", "");
    EXPECT_EQ(Lines(list), (Strings{"B=20", "c=3", "d=4"}));
}

// In a sorted list a new pair is placed by sort order rather than appended, so "a=1" lands first;
// replacing b's value keeps its position.
TEST(StringListValues, SettingValuesInASortedListKeepsItSorted) {
    TStringList list = ListOf({"b=2", "d=4"});
    list.SetSorted(true);
    list.SetValues("c", "3");
    list.SetValues("b", "9");
    list.SetValues("a", "1");
    EXPECT_EQ(Lines(list), (Strings{"a=1", "b=9", "c=3", "d=4"}));
}

// Find binary-searches ignoring case and, on a miss, reports the insertion point: "cherry" belongs
// between banana (1) and fig (2), giving 2, and "zebra" gets 4, the count. Positional edits raise
// in a sorted list because they could break the order.
TEST(StringListSorted, AddInsertsInOrderAndFindSearches) {
    TStringList list;
    list.SetSorted(true);
    for (const char* word : {"pear", "Apple", "fig", "banana"}) {
        list.Add(word);
    }
    EXPECT_EQ(Lines(list), (Strings{"Apple", "banana", "fig", "pear"}));
    int index = -1;
    EXPECT_TRUE(list.Find("FIG", index));
    EXPECT_EQ(index, 2);
    EXPECT_FALSE(list.Find("cherry", index));
    EXPECT_EQ(index, 2);
    EXPECT_FALSE(list.Find("zebra", index));
    EXPECT_EQ(index, 4);
    EXPECT_EQ(list.IndexOf("APPLE"), 0);
    EXPECT_EQ(list.IndexOf("cherry"), -1);
    EXPECT_THROW(list.Insert(0, "x"), EStringListError);
    EXPECT_THROW(list.SetStrings(0, "x"), EStringListError);
}

// Duplicates are judged ignoring case, so "B" equals "b". Under dupError the refused Add leaves
// the count at 2. Under dupAccept a new line goes after the equal ones already present: "B" lands
// at 2, behind "b", and then "a" lands at 1, behind "a", pushing b and B to 2 and 3. Find reports
// the first equal line, 2.
TEST(StringListSorted, DuplicatesFollowTheSetting) {
    TStringList list;
    list.SetSorted(true);
    list.Add("a");
    list.Add("b");
    EXPECT_EQ(list.Add("B"), 1); // dupIgnore by default: the existing line's index
    EXPECT_EQ(Lines(list), (Strings{"a", "b"}));

    list.SetDuplicates(dupError);
    EXPECT_THROW(list.Add("A"), EStringListError);
    EXPECT_EQ(list.Count(), 2);

    list.SetDuplicates(dupAccept);
    EXPECT_EQ(list.Add("B"), 2); // after the equal line already there
    EXPECT_EQ(list.Add("a"), 1);
    EXPECT_EQ(Lines(list), (Strings{"a", "a", "b", "B"}));
    int index = -1;
    EXPECT_TRUE(list.Find("b", index));
    EXPECT_EQ(index, 2);
}

// Turning Sorted on sorts the existing lines at once. Turning case sensitivity on afterwards
// re-sorts them by byte value, which puts every upper-case letter before the lower-case ones, and
// Find then searches by that order. Sort orders an unsorted list once without switching Sorted on.
TEST(StringListSorted, SortingFollowsCaseSensitivity) {
    TStringList list = ListOf({"b", "A", "a", "B"});
    list.SetSorted(true);
    EXPECT_EQ(Lines(list), (Strings{"A", "a", "b", "B"})); // equal lines keep their order
    list.SetCaseSensitive(true);
    EXPECT_EQ(Lines(list), (Strings{"A", "B", "a", "b"}));
    int index = -1;
    EXPECT_TRUE(list.Find("a", index));
    EXPECT_EQ(index, 2);

    TStringList unsorted = ListOf({"c", "a", "b"});
    unsorted.Sort();
    EXPECT_EQ(Lines(unsorted), (Strings{"a", "b", "c"}));
    EXPECT_FALSE(unsorted.Sorted());
}

// The fixed seed makes the run repeatable. Keys compare as text, so "10" sorts before "9" in both
// the list and the std::set. A repeated Add is ignored by default, just as set insertion ignores
// it, and Find's index must match lower_bound's position whether or not the key is present.
TEST(StringListSorted, FindAgreesWithASetOnManyRandomKeys) {
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> number(0, 5000);
    TStringList list;
    list.SetSorted(true);
    list.SetCaseSensitive(true);
    std::set<std::string> expected;
    for (int i = 0; i < 2000; ++i) {
        std::string key = std::to_string(number(random));
        list.Add(key);
        expected.insert(key);
    }
    EXPECT_EQ(Lines(list), Strings(expected.begin(), expected.end()));
    for (int i = 0; i < 2000; ++i) {
        std::string key = std::to_string(number(random));
        int index = -1;
        const bool found = list.Find(key, index);
        ASSERT_EQ(found, expected.count(key) == 1) << key;
        ASSERT_EQ(index, std::distance(expected.begin(), expected.lower_bound(key))) << key;
    }
}

// Gives each test its own folder under the temp directory, named by process id and test name so
// that concurrent runs and sibling tests do not share files; TearDown deletes the folder with its
// contents.
class StringListFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = std::filesystem::temp_directory_path() /
                  ("stringlist-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::string PathOf(const std::string& name) const { return (folder_ / name).string(); }

    // Reads the file in binary mode so that line breaks and multibyte text compare byte for byte.
    static std::string ReadBytes(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    std::filesystem::path folder_;
};

// SaveToFile writes the UTF-8 bytes unchanged, with CR LF after every line. "gRößE" finds the pair
// because only its ASCII letters differ in case.
TEST_F(StringListFileTest, SaveAndLoadRoundTripUtf8) {
    const std::string path = PathOf("lines.txt");
    ListOf({"Größe=12", "", "日本"}).SaveToFile(path);
    EXPECT_EQ(ReadBytes(path), "Größe=12\r\n\r\n日本\r\n");
    TStringList loaded;
    loaded.LoadFromFile(path);
    EXPECT_EQ(Lines(loaded), (Strings{"Größe=12", "", "日本"}));
    EXPECT_EQ(loaded.Values("gRößE"), "12");
    EXPECT_EQ(loaded.Values("GRÖßE"), ""); // names ignore ASCII case only
}

// The three marker bytes written before the text must not end up in the first line; a lone LF
// still splits lines, and the missing final break still ends the last line.
TEST_F(StringListFileTest, LoadSkipsAByteOrderMark) {
    const std::string path = PathOf("bom.txt");
    std::ofstream(path, std::ios::binary) << "\xEF\xBB\xBF"
                                             "first\nsecond";
    TStringList list;
    list.LoadFromFile(path);
    EXPECT_EQ(Lines(list), (Strings{"first", "second"}));
}

// A failed load leaves the existing lines in place. Saving into a folder that does not exist and
// loading a directory as a file both raise EInOutError.
TEST_F(StringListFileTest, FileErrorsRaiseEInOutError) {
    TStringList list = ListOf({"kept"});
    EXPECT_THROW(list.LoadFromFile(PathOf("missing.txt")), EInOutError);
    EXPECT_EQ(Lines(list), (Strings{"kept"}));
    EXPECT_THROW(list.SaveToFile(PathOf("no/such/folder/file.txt")), EInOutError);
    EXPECT_THROW(list.LoadFromFile(folder_.string()), EInOutError);
}

} // namespace
