/*
 * Tests for TIniFile: how entries are found without regard to case, how numbers and flags are
 * parsed, and how each write saves the file at once while changing only its own lines. They also
 * cover deleting keys and sections, GBK input being rewritten as UTF-8, byte order mark and CRLF
 * being kept, malformed lines, and failed saves. The last tests check the store of file texts that
 * IniFileTextKept reports on: a text is used only while the file is still as it was read. The
 * fixture gives each test a fresh folder and removes it afterwards.
 */
#include "platform/rtl/IniFiles.h"

#include "platform/rtl/CodePage.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FileUtils.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

class IniFilesTest : public testing::Test {
protected:
    void SetUp() override {
        folder_ = CreateTempDirectory("IniFilesTest.");
        // The name is joined straight onto the folder, so this relies on CreateTempDirectory
        // returning a path that ends in a separator.
        fileName_ = folder_ + "settings.ini";
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    /// Writes the file and opens it.
    TIniFile Open(const std::string& text) {
        WriteFileText(fileName_, text);
        // The TIniFile is returned by value, so it is moved or copied out of this helper.
        return TIniFile(fileName_);
    }
    std::string FileText() const { return ReadFileText(fileName_); }

    std::string folder_;
    std::string fileName_;
};

// Covers a key before any section, comments with ";" and "#", a line without "=", two keys
// differing only in case, an empty value, an empty key, a header followed by text, and a second
// block of the same section under other casing.
const char* const mixedFile = "orphan=before any section\n"
                              "; comment\n"
                              "[Main]\n"
                              "  Path = /srv/data  \n"
                              "# hash comment = not a key\n"
                              "a line without equals sign\n"
                              "Name=first\n"
                              "\tNAME\t=\tsecond\n"
                              "Empty=\n"
                              "=no key\n"
                              "[Other] ; trailing text\n"
                              "Path=other\n"
                              "[main]\n"
                              "Extra=a=b\n";

TEST_F(IniFilesTest, ReadsValuesTheClassicWay) {
    TIniFile ini = Open(mixedFile);
    struct Case {
        const char* section;
        const char* key;
        const char* value;
    };
    // Keys and values are trimmed on both sides, and a value is split at its first "=". The "#"
    // line, the line without "=", "=no key" and "orphan" (which lies outside any section) all fall
    // back to the default.
    const Case cases[] = {
        {"MAIN", "path", "/srv/data"},
        {"Main", "Name", "first"}, // the first of two entries wins
        {"Main", "Empty", ""},
        {"Main", "orphan", "default"},
        {"Main", "# hash comment", "default"},
        {"Main", "", "default"},
        {"Main", "Extra", "a=b"}, // a second [main] block adds to the section
        {"other", "PATH", "other"},
        {"Missing", "Path", "default"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ini.ReadString(c.section, c.key, "default"), c.value)
            << c.section << "/" << c.key;

    // Keys are listed once each, in file order, spelled as first written. The second NAME is not
    // listed again, and Extra is listed although it comes from the later [main] block.
    EXPECT_EQ(ini.ReadSection("main"), (Strings{"Path", "Name", "Empty", "Extra"}));
    EXPECT_EQ(ini.ReadSections(), (Strings{"Main", "Other"}));
    EXPECT_EQ(ini.ReadSectionValues("Other"), Strings{"Path=other"});
    EXPECT_TRUE(ini.SectionExists("OTHER"));
    // "orphan" is a key, not a section.
    EXPECT_FALSE(ini.SectionExists("orphan"));
    EXPECT_TRUE(ini.ValueExists("main", "EMPTY"));
    EXPECT_FALSE(ini.ValueExists("Main", "a line without equals sign"));
    EXPECT_FALSE(ini.ValueExists("Other", "Name"));
}

TEST_F(IniFilesTest, ReadsNumbersAndFlags) {
    TIniFile ini = Open("[N]\n"
                        "dec= -7 \nhex=$1F\nhex0x=0x10\nbad=12abc\nempty=\nhuge=99999999999\n"
                        "yes=true\nno=FALSE\nword=yes\none=1\nzero=0\n");
    // Values are trimmed, and "$" and "0x" mark hex. Text with trailing garbage, an empty value, a
    // number beyond the int range such as 99999999999, a missing key and a word all give the
    // default 5.
    EXPECT_EQ(ini.ReadInteger("N", "dec", 5), -7);
    EXPECT_EQ(ini.ReadInteger("N", "hex", 5), 31);
    EXPECT_EQ(ini.ReadInteger("N", "hex0x", 5), 16);
    for (const char* key : {"bad", "empty", "huge", "missing", "yes"})
        EXPECT_EQ(ini.ReadInteger("N", key, 5), 5) << key;

    // "true" and "false" are read in any case, and any non-zero number is true, so -7 counts as
    // true. A word like "yes", an empty value or a missing key gives back whatever default is
    // passed.
    EXPECT_TRUE(ini.ReadBool("N", "yes", false));
    EXPECT_FALSE(ini.ReadBool("N", "no", true));
    EXPECT_TRUE(ini.ReadBool("N", "one", false));
    EXPECT_TRUE(ini.ReadBool("N", "dec", false));
    EXPECT_FALSE(ini.ReadBool("N", "zero", true));
    for (const char* key : {"word", "empty", "missing"}) {
        EXPECT_TRUE(ini.ReadBool("N", key, true)) << key;
        EXPECT_FALSE(ini.ReadBool("N", key, false)) << key;
    }
}

TEST_F(IniFilesTest, EachWriteSavesTheFile) {
    // Constructing the object does not create the file; the first write does.
    TIniFile ini(fileName_);
    EXPECT_FALSE(FileExists(fileName_));
    ini.WriteString("Room", "Name", "洁净室 A");
    EXPECT_EQ(FileText(), "[Room]\nName=洁净室 A\n");
    ini.WriteInteger("Room", "Class", 5);
    ini.WriteBool("Room", "Active", true);
    ini.WriteString("Limits", "Particles", "3520");
    ini.WriteString("room", "NAME", "洁净室 B");

    // Matching ignores case, so "room"/"NAME" replaces the existing entry and keeps its spelling
    // "Name". A true flag is written as 1, and a new section is added after a blank line.
    EXPECT_EQ(FileText(), "[Room]\nName=洁净室 B\nClass=5\nActive=1\n\n[Limits]\nParticles=3520\n");
    TIniFile reread(fileName_);
    EXPECT_EQ(reread.ReadString("Room", "Name", ""), "洁净室 B");
    EXPECT_EQ(reread.ReadInteger("Room", "Class", 0), 5);
    EXPECT_TRUE(reread.ReadBool("Room", "Active", false));
}

TEST_F(IniFilesTest, ASaveThatCannotBeWrittenKeepsTheSettingsAsTheyWere) {
    std::string text = "[Grid]\r\n";
    for (int i = 0; i < 40; ++i)
        text += "Column" + std::to_string(i) + "=80\r\n";
    TIniFile ini = Open(text);
    {
        // No file may grow past 64 bytes, as on a full disk.
        rlimit saved{};
        getrlimit(RLIMIT_FSIZE, &saved);
        // SIGXFSZ is ignored so that going past the size limit makes the write fail with an error
        // instead of ending the process.
        auto previous = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = saved;
        // The 40-line text is far over 64 bytes (each "ColumnN=80\r\n" alone takes 12 or 13), so
        // the save cannot be written.
        limited.rlim_cur = 64;
        setrlimit(RLIMIT_FSIZE, &limited);
        EXPECT_THROW(ini.WriteString("Grid", "Column0", "120"), EInOutError);
        // The limit and the signal handler are restored before the checks below, so that reading
        // the file and later tests are not cut short.
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previous);
    }
    EXPECT_EQ(FileText(), text);
    EXPECT_EQ(TIniFile(fileName_).ReadString("Grid", "Column39", ""), "80");
}

TEST_F(IniFilesTest, WritesTouchOnlyTheirOwnLine) {
    TIniFile ini = Open("; settings\n"
                        "[A]\n"
                        "  x = 1   ; set by hand\n"
                        "odd line\n"
                        "y=2\n"
                        "\n"
                        "; about B\n"
                        "[B]\n"
                        "z=3\n");
    // Rewriting x replaces the whole line, its spacing and trailing comment included. A new key in
    // A goes after A's last key line and before the blank line, and the new section C is appended
    // after a blank line.
    ini.WriteString("a", "X", "10");
    ini.WriteString("A", "new", "n");
    ini.WriteString("C", "w", "4");
    EXPECT_EQ(FileText(), "; settings\n"
                          "[A]\n"
                          "x=10\n"
                          "odd line\n"
                          "y=2\n"
                          "new=n\n"
                          "\n"
                          "; about B\n"
                          "[B]\n"
                          "z=3\n"
                          "\n"
                          "[C]\n"
                          "w=4\n");
}

TEST_F(IniFilesTest, EraseSectionAndDeleteKeyKeepTheOtherLines) {
    TIniFile ini = Open("; head\n"
                        "[A]\n"
                        "a1=1\n"
                        "\n"
                        "; about B\n"
                        "[B]\n"
                        "; inside B\n"
                        "b1=1\n"
                        "b2=2\n"
                        "B1=again\n"
                        "\n"
                        "[C]\n"
                        "c1=1\n"
                        "; end of C\n");
    // Every key that matches without regard to case is deleted, so both b1 and B1 go.
    ini.DeleteKey("b", "B1");
    EXPECT_FALSE(ini.ValueExists("B", "b1"));
    EXPECT_EQ(ini.ReadString("B", "b2", ""), "2");
    // Erasing A removes its header, its keys and the blank line after a1, but "; about B" stays
    // with B. Erasing C removes "; end of C" too, while the blank line before [C] stays, as the
    // next expectation shows.
    ini.EraseSection("a");
    EXPECT_FALSE(ini.SectionExists("A"));
    EXPECT_EQ(FileText(), "; head\n"
                          "; about B\n"
                          "[B]\n"
                          "; inside B\n"
                          "b2=2\n"
                          "\n"
                          "[C]\n"
                          "c1=1\n"
                          "; end of C\n");
    ini.EraseSection("C");
    EXPECT_EQ(FileText(), "; head\n; about B\n[B]\n; inside B\nb2=2\n\n");
    EXPECT_EQ(TIniFile(fileName_).ReadSections(), Strings{"B"});
}

TEST_F(IniFilesTest, ReadsGbkFilesAndRewritesThemAsUtf8) {
    const std::string utf8Text = "; 设置\n[洁净室]\n名称=一号车间\nClass=5\n";
    // The file is encoded in code page 936. Reads return UTF-8, and a write rewrites the whole
    // file as UTF-8.
    TIniFile ini = Open(EncodeToCodePage(utf8Text, 936));
    EXPECT_EQ(ini.ReadString("洁净室", "名称", ""), "一号车间");
    ini.WriteString("洁净室", "Class", "6");
    EXPECT_EQ(FileText(), "; 设置\n[洁净室]\n名称=一号车间\nClass=6\n");
}

TEST_F(IniFilesTest, KeepsByteOrderMarkAndCrLf) {
    // The byte order mark stays, the new line ends in CRLF like the others, and the untouched line
    // keeps its spacing.
    TIniFile ini = Open("\xEF\xBB\xBF[S]\r\nA = 1 \r\n");
    EXPECT_EQ(ini.ReadSections(), Strings{"S"});
    EXPECT_EQ(ini.ReadString("S", "A", ""), "1");
    ini.WriteString("S", "B", "2");
    EXPECT_EQ(FileText(), "\xEF\xBB\xBF[S]\r\nA = 1 \r\nB=2\r\n");
}

TEST_F(IniFilesTest, ToleratesMalformedLines) {
    using namespace std::string_literals;
    // The s suffix makes the whole concatenated literal one std::string with its full length, so
    // the NUL inside "a\0b" survives. "[unterminated", "]x[" and the final "[T" are not headers,
    // while "[]" opens a section with an empty name.
    TIniFile ini = Open("[unterminated\n"
                        "[]\n"
                        "k=in the unnamed section\n"
                        "]x[\n"
                        "\n\n\r\n"
                        "nul=a\0b\n"
                        "[S]\n"
                        "long="s +
                        std::string(100000, 'x') + "\n[T");
    EXPECT_EQ(ini.ReadSections(), (Strings{"", "S"}));
    EXPECT_EQ(ini.ReadString("", "k", ""), "in the unnamed section");
    EXPECT_EQ(ini.ReadString("", "nul", ""), std::string("a\0b", 3));
    EXPECT_EQ(ini.ReadString("S", "long", "").size(), 100000u);
}

TEST_F(IniFilesTest, FailedWritesRaiseWithTheFileName) {
    // The folder does not exist, so the save fails, and the error message must name the file.
    std::string unreachable = folder_ + "missing/settings.ini";
    TIniFile ini(unreachable);
    try {
        ini.WriteString("S", "k", "v");
        FAIL() << "no error";
    } catch (const EInOutError& error) {
        EXPECT_NE(error.Message().find(unreachable), std::string::npos) << error.Message();
    }
}

// ---- the kept texts --------------------------------------------------------------------------

/// How a file read and kept earlier is changed afterwards, and what a reader must see then.
struct LaterChange {
    const char* Name;
    void (*Change)(const std::string& fileName);
    const char* Expected;
};

void WriteInPlace(const std::string& fileName, const std::string& text) {
    // Truncates and rewrites the existing file, unlike the replacement case below, which renames a
    // new file over the old one.
    std::ofstream(fileName, std::ios::binary | std::ios::trunc) << text;
}

// "modified" and "replaced" have as many letters as "original", so the middle two cases keep the
// file's size. They also keep its modification time, one by rewriting in place and one by renaming
// a new file over the old one.
const LaterChange laterChanges[] = {
    {"OtherSizeInPlace",
     [](const std::string& file) { WriteInPlace(file, "[S]\nk=a longer value\n"); },
     "a longer value"},
    {"SameSizeWithItsModificationTimeSetBack",
     [](const std::string& file) {
         auto modified = std::filesystem::last_write_time(file);
         WriteInPlace(file, "[S]\nk=modified\n");
         std::filesystem::last_write_time(file, modified);
     },
     "modified"},
    {"ReplacedBySameSizeFileOfTheSameTime",
     [](const std::string& file) {
         std::string other = file + ".new";
         WriteInPlace(other, "[S]\nk=replaced\n");
         std::filesystem::last_write_time(other, std::filesystem::last_write_time(file));
         std::filesystem::rename(other, file);
     },
     "replaced"},
    {"Deleted", [](const std::string& file) { std::filesystem::remove(file); }, "(none)"},
    {"WrittenThroughThisClass",
     [](const std::string& file) { TIniFile(file).WriteString("S", "k", "own"); }, "own"},
};

TEST_F(IniFilesTest, AKeptTextIsUsedOnlyWhileTheFileIsAsItWasRead) {
    std::vector<std::string> files;
    for (const LaterChange& change : laterChanges) {
        files.push_back(folder_ + change.Name + ".ini");
        WriteFileText(files.back(), "[S]\nk=original\n");
    }
    // A file is kept once it has not changed for a second.
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    for (const std::string& file : files) {
        // The first read keeps the text, and the second read must give the same value from the
        // kept text.
        EXPECT_EQ(TIniFile(file).ReadString("S", "k", "(none)"), "original");
        EXPECT_TRUE(IniFileTextKept(file)) << file;
        EXPECT_EQ(TIniFile(file).ReadString("S", "k", "(none)"), "original")
            << "from the kept text";
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        laterChanges[i].Change(files[i]);
        // After any of these changes, the kept text is no longer used and a new reader sees the
        // file's current contents.
        EXPECT_FALSE(IniFileTextKept(files[i])) << laterChanges[i].Name;
        EXPECT_EQ(TIniFile(files[i]).ReadString("S", "k", "(none)"), laterChanges[i].Expected)
            << laterChanges[i].Name;
    }
}

TEST_F(IniFilesTest, AFileChangedWithinTheLastSecondIsReadAfreshEachTime) {
    // Two changes in one tick of the file clock can leave the same times and size behind.
    TIniFile ini = Open("[S]\nk=first\n");
    EXPECT_EQ(ini.ReadString("S", "k", ""), "first");
    EXPECT_FALSE(IniFileTextKept(fileName_));
    // "again" has as many letters as "first", so the size stays the same. The file was changed
    // less than a second ago and is not kept, so the new value is read anyway.
    WriteInPlace(fileName_, "[S]\nk=again\n");
    EXPECT_EQ(TIniFile(fileName_).ReadString("S", "k", ""), "again");
}

} // namespace
