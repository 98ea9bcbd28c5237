// The print program through the host manager's ExecWork [6, 0, keys] on the demo site: the
// record's PDF read back as text, the times-printed count and the print log.
#include "HostSite.h"

#include "outside/host/HostManager.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FileUtils.h"

#include <cstdio>
#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

/// The text of a PDF as the desktop's text extractor reads it.
std::string PdfText(const std::string& file) {
    std::string text;
    // The path is put inside single quotes for the shell, and stderr is merged into the pipe so
    // that a pdftotext error becomes the text and fails the substring checks; if popen fails, the
    // result is an empty string.
    FILE* pipe = popen(("pdftotext -layout '" + file + "' - 2>&1").c_str(), "r");
    if (!pipe)
        return text;
    char buffer[4096];
    // Reads in 4096-byte chunks until fread returns 0, which happens at the end of the output or
    // on an error.
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        text.append(buffer, n);
    pclose(pipe);
    return text;
}

// A folder that does not exist gives an empty list, so a test can check that no file stays even
// when nothing ever created the print folder.
std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> files;
    if (std::filesystem::exists(folder))
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            files.push_back(entry.path().string());
    return files;
}

// Each test gets its own TempFolder, and its print output lands under folder_ + "print", so the
// file checks see only that test's files.
class InspectionPrint : public HostSiteTest {
protected:
    TempFolder folder_;
    std::vector<std::string> opened_;
    std::string printer_; // what the system printer answers; empty: none configured

    // OpenFile records each file instead of opening it, and Printer reads printer_ when the
    // callback is called, so a test can set printer_ after building the manager and before it
    // prints.
    Variant Manager(const std::string& codePage = "936") {
        THostServices services;
        services.DBName = Site().DBName();
        services.UICodePage = codePage;
        services.PrintFolder = folder_.Path() + "print";
        services.OpenFile = [this](const std::string& file) { opened_.push_back(file); };
        services.Printer = [this](const std::string&, const std::string&) { return printer_; };
        return Variant(std::make_shared<THostManager>(services));
    }

    /// Runs ExecWork as the screen's print request does; answers the result.
    Variant Print(Variant manager, const Variant& documentKeys, bool preview = false,
                  const Variant& format = Unassigned()) {
        // The context holds the user, the company, the print program and 0; a format is appended
        // as a fifth element only when one is given, so an Unassigned format leaves the array at
        // four elements.
        Variant context = format.IsEmpty() ? VarArrayOf({"QC01", "DEMO", "CLNP44", 0})
                                           : VarArrayOf({"QC01", "DEMO", "CLNP44", 0, format});
        // The 6 selects printing; the inner array holds the preview flag first and the document
        // keys second.
        Variant options = VarArrayOf({6, 0, VarArrayOf({preview, documentKeys})});
        Variant result;
        // The context, options and result are passed by reference. A status of 0 is expected on
        // success, while failures leave Call as an EOleException, which is why Error and several
        // tests catch it.
        int status =
            manager.Call("ExecWork", ByRef{context}, Unassigned(), ByRef{options}, 0, ByRef{result})
                .AsInteger();
        EXPECT_EQ(status, 0);
        return result;
    }

    // Answers the message of the EOleException that a real print raises, or an empty string when
    // the print succeeds.
    std::string Error(const Variant& documentKeys) {
        try {
            Print(Manager(), documentKeys);
        } catch (const EOleException& error) {
            return error.Message();
        }
        return "";
    }

    /// The demo site's first inspection: its keys and a few of its values.
    TSqlRow FirstInspection() {
        // Ordering by the three key columns keeps the same row first on every call and on both
        // engines. Columns 0–2 are the keys; columns 3–6 are the values the PDF checks look for.
        return Site()
            .Connection()
            .Query("SELECT TA001, TA002, TA027, TA018, TA021, TA022, TA004 FROM GMPTA "
                   "ORDER BY TA001, TA002, TA027")
            .Rows.at(0);
    }

    static Variant KeysOf(const TSqlRow& row) { return VarArrayOf({row[0], row[1], row[2]}); }

    // TA024 holds the times-printed count that a real print increases and a preview leaves alone.
    int TimesPrinted(const TSqlRow& row) {
        return Site()
            .Connection()
            .Query("SELECT TA024 FROM GMPTA WHERE TA001 = ? AND TA002 = ? AND TA027 = ?",
                   {row[0], row[1], row[2]})
            .Rows[0][0]
            .AsInteger();
    }

    // Truncates the stored number to a whole number, so a stored value of 35.7 becomes "35", and
    // one stored as 12.0 becomes "12".
    static std::string Whole(const Variant& value) {
        return std::to_string(static_cast<long long>(std::stod(VarToStr(value))));
    }
};

TEST_P(InspectionPrint, ARealPrintWritesTheRecordCountsItOnceAndOpensIt) {
    TSqlRow inspection = FirstInspection();
    int before = TimesPrinted(inspection);
    int logged = Site().Count("PRTLOG");

    // This is a real print (preview is false) with no printer configured, so the record goes to a
    // file in the print folder and is handed to OpenFile.
    EXPECT_TRUE(Print(Manager(), KeysOf(inspection)).AsBoolean());

    std::vector<std::string> files = FilesIn(folder_.Path() + "print");
    ASSERT_EQ(files.size(), 1u);
    // The file handed to OpenFile must be exactly the one file that was written.
    EXPECT_EQ(opened_, files);
    std::string text = PdfText(files[0]);
    EXPECT_THAT(text, HasSubstr("洁净室检验记录"));
    EXPECT_THAT(text, HasSubstr("公司"));
    EXPECT_THAT(text, HasSubstr("DEMO"));
    EXPECT_THAT(text, HasSubstr(VarToStr(inspection[1])));
    EXPECT_THAT(text, HasSubstr(VarToStr(inspection[6])));
    EXPECT_THAT(text, HasSubstr(Whole(inspection[3])));
    EXPECT_THAT(text, HasSubstr(Whole(inspection[4])));
    EXPECT_THAT(text, HasSubstr("判定"));
    // The value must be followed by a space in the text, so a match only at the start of a longer
    // token does not count.
    EXPECT_THAT(text, HasSubstr(VarToStr(inspection[5]) + " "));
    // A single print raises the count by exactly one and adds exactly one PRTLOG row.
    EXPECT_EQ(TimesPrinted(inspection), before + 1);
    EXPECT_EQ(Site().Count("PRTLOG"), logged + 1);
}

TEST_P(InspectionPrint, TheChosenVoucherFormatDecidesTheLayout) {
    TSqlRow inspection = FirstInspection();
    // Takes the first sampling point of this inspection, ordered by TZ004. It must not be empty,
    // because HasSubstr("") matches every text, and the Not(...) checks below would then always
    // fail.
    const std::string points = VarToStr(
        Site()
            .Connection()
            .Query("SELECT UDF01 FROM GMPTZ WHERE TZ001 = ? AND TZ002 = ? AND TZ003 = ? ORDER BY "
                   "TZ004",
                   {inspection[0], inspection[1], inspection[2]})
            .Rows.at(0)[0]);
    ASSERT_FALSE(points.empty());
    struct Case {
        Variant Format;
        const char* Name;
        bool ListsPoints;
    } cases[] = {
        {Unassigned(), "CLNP44-洁净室检验记录(标准)", false},
        {Variant(""), "CLNP44-洁净室检验记录(标准)", false},
        {Variant("CLNP44-洁净室检验记录(含采样点)"), "CLNP44-洁净室检验记录(含采样点)", true},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so that opened_[0] is this case's preview.
        opened_.clear();
        // Previews are used, so repeating the print across the cases counts nothing.
        EXPECT_TRUE(Print(Manager(), KeysOf(inspection), true, c.Format).AsBoolean());
        ASSERT_EQ(opened_.size(), 1u);
        std::string text = PdfText(opened_[0]);
        EXPECT_THAT(text, HasSubstr(c.Name));
        if (c.ListsPoints)
            EXPECT_THAT(text, HasSubstr(points));
        else
            EXPECT_THAT(text, Not(HasSubstr(points)));
    }
}

// Formats a print or a picture request may name that are not the print program's, and why
// each is refused: an unknown name (also one shaped as SQL) and a format of the program whose
// layout lies outside the program's own ones (StrayFormat adds it).
struct TRefusedFormat {
    const char* Format;
    const char* Reason;
};
// Each Reason is a substring that the refusal message must contain; the second entry is shaped as
// SQL and must still be treated as an unknown name.
const TRefusedFormat RefusedFormats[] = {
    {"没有的格式", "There is no voucher format \"没有的格式\" of CLNP44"},
    {"' OR '1'='1", "There is no voucher format"},
    {"CLNP44-旧格式", "names the layout \"../CLNP44_1.rpt\", which CLNP44 does not have"},
};
const char* const StrayFormat =
    "INSERT INTO WARRANT (NT001, NT002, NT003) VALUES ('CLNP44-旧格式', 9, '../CLNP44_1.rpt')";

TEST_P(InspectionPrint, AVoucherFormatThatIsNotTheProgramsPrintsNothing) {
    TSqlRow inspection = FirstInspection();
    const int before = TimesPrinted(inspection);
    // The stray row goes into the shared site and is deleted again before the checks, so later
    // tests in the suite do not see it.
    Site().Connection().Execute(StrayFormat);
    for (const TRefusedFormat& c : RefusedFormats) {
        try {
            Print(Manager(), KeysOf(inspection), false, Variant(c.Format));
            ADD_FAILURE() << c.Format << ": printed";
        } catch (const EOleException& error) {
            EXPECT_THAT(error.Message(), HasSubstr(c.Reason)) << c.Format;
        }
    }
    Site().Connection().Execute("DELETE FROM WARRANT WHERE NT001 = 'CLNP44-旧格式'");
    // None of the refused formats counted a print or left a file.
    EXPECT_EQ(TimesPrinted(inspection), before);
    EXPECT_TRUE(FilesIn(folder_.Path() + "print").empty());
}

TEST_P(InspectionPrint, APreviewShowsTheRecordWithoutCounting) {
    TSqlRow inspection = FirstInspection();
    int before = TimesPrinted(inspection);
    int logged = Site().Count("PRTLOG");

    EXPECT_TRUE(Print(Manager(), KeysOf(inspection), true).AsBoolean());

    ASSERT_EQ(opened_.size(), 1u);
    // The preview file is told apart from a real print's file by "preview" in its path.
    EXPECT_THAT(opened_[0], HasSubstr("preview"));
    EXPECT_THAT(PdfText(opened_[0]), HasSubstr(VarToStr(inspection[1])));
    // A preview neither counts a print nor writes a PRTLOG row.
    EXPECT_EQ(TimesPrinted(inspection), before);
    EXPECT_EQ(Site().Count("PRTLOG"), logged);
}

TEST_P(InspectionPrint, TheLabelsFollowTheInterfaceCodePage) {
    struct Case {
        const char* CodePage;
        std::vector<const char*> Labels;
    };
    const Case cases[] = {
        {"936", {"洁净室检验记录", "浮游菌数", "相对湿度", "审核状态"}},
        {"950", {"潔淨室檢驗記錄", "浮游菌數", "相對濕度", "審核狀態"}},
        {"437",
         {"Cleanroom Inspection Record", "Airborne bacteria", "Relative humidity",
          "Approval state"}},
    };
    TSqlRow inspection = FirstInspection();
    for (const Case& c : cases) {
        opened_.clear();
        // Previews are used here, so printing once per code page does not change the times-printed
        // count.
        Print(Manager(c.CodePage), KeysOf(inspection), true);
        ASSERT_EQ(opened_.size(), 1u) << c.CodePage;
        std::string text = PdfText(opened_[0]);
        for (const char* label : c.Labels)
            EXPECT_THAT(text, HasSubstr(label)) << c.CodePage;
    }
}

TEST_P(InspectionPrint, CountsToTheirLimitAndANoteAtItsLengthPrintWhole) {
    TSqlRow inspection = FirstInspection();
    TSqlConnection& db = Site().Connection();
    const std::string where = " WHERE TA001 = ? AND TA002 = ? AND TA027 = ?";
    // Saves the original values and puts them back right after the print and before any ASSERT, so
    // a failing check does not leave the shared site changed.
    TSqlRow saved = db.Query("SELECT TA018, TA031, TA032, TA015 FROM GMPTA" + where,
                             {inspection[0], inspection[1], inspection[2]})
                        .Rows[0];
    std::string note;
    for (int i = 0; i < 40; ++i) // 80 bytes in code page 936, the column's size
        note += i % 2 ? "菌" : "測";
    // Both counts are set to twelve nines and TA015 to a negative decimal, to check that none of
    // them is cut off or pushed onto a second page.
    db.Execute("UPDATE GMPTA SET TA018 = 999999999999, TA031 = 999999999999, TA032 = ?, "
               "TA015 = -12.5" +
                   where,
               {note, inspection[0], inspection[1], inspection[2]});

    Print(Manager(), KeysOf(inspection), true);

    db.Execute(
        "UPDATE GMPTA SET TA018 = ?, TA031 = ?, TA032 = ?, TA015 = ?" + where,
        {saved[0], saved[1], saved[2], saved[3], inspection[0], inspection[1], inspection[2]});
    ASSERT_EQ(opened_.size(), 1u);
    std::string text = PdfText(opened_[0]);
    // pdftotext ends each page with a form feed, so exactly one '\f' means one page.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\f'), 1) << "still one page";
    std::size_t first = text.find("999999999999");
    ASSERT_NE(first, std::string::npos);
    // Searching again after the first match checks that both twelve-digit values appear, not just
    // one of them.
    EXPECT_NE(text.find("999999999999", first + 1), std::string::npos);
    EXPECT_THAT(text, HasSubstr("-12.5"));
    // A long note wraps within its column: read without the line breaks, it is whole.
    std::string unwrapped;
    for (char c : text)
        if (!std::isspace(static_cast<unsigned char>(c)))
            unwrapped += c;
    EXPECT_THAT(unwrapped, HasSubstr(note));
}

TEST_P(InspectionPrint, SeveralDocumentsPrintOnePageEachAndCountEach) {
    TSqlResult rows = Site().Connection().Query(
        "SELECT TA001, TA002, TA027 FROM GMPTA ORDER BY TA001, TA002, TA027");
    ASSERT_GE(rows.Rows.size(), 2u);
    // The first two inspections are taken in key order.
    TSqlRow first = rows.Rows[0], second = rows.Rows[1];
    int before1 = TimesPrinted(first), before2 = TimesPrinted(second);

    // The same document named twice prints and counts once.
    Print(Manager(), VarArrayOf({KeysOf(first), KeysOf(second), KeysOf(first)}));

    // The whole request, with three keys, yields a single file.
    ASSERT_EQ(opened_.size(), 1u);
    std::string text = PdfText(opened_[0]);
    // There are two pages, not three, because the repeated key for the first document adds no
    // page.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\f'), 2) << "one page per document";
    EXPECT_EQ(TimesPrinted(first), before1 + 1);
    EXPECT_EQ(TimesPrinted(second), before2 + 1);
}

TEST_P(InspectionPrint, APrinterTakesTheJobAndNoFileStays) {
    TSqlRow inspection = FirstInspection();
    int before = TimesPrinted(inspection);
    // With a printer named, the job goes to the printer and no file is opened.
    printer_ = "QA_Laser";

    Print(Manager(), KeysOf(inspection));

    EXPECT_TRUE(opened_.empty());
    EXPECT_TRUE(FilesIn(folder_.Path() + "print").empty());
    EXPECT_EQ(TimesPrinted(inspection), before + 1);
    // The log records the printer's name in PL005. Exactly one such row is expected, so no other
    // test in this suite may log a print to QA_Laser on the shared site.
    EXPECT_EQ(Site().Count("PRTLOG WHERE PL005 = 'QA_Laser'"), 1);
}

TEST_P(InspectionPrint, APrinterThatRefusesCountsNothing) {
    TSqlRow inspection = FirstInspection();
    int before = TimesPrinted(inspection);
    int logged = Site().Count("PRTLOG");
    THostServices services;
    services.DBName = Site().DBName();
    services.PrintFolder = folder_.Path() + "print";
    // The refusal thrown by the host's printer callback reaches the caller as an EOleException
    // that carries its text.
    services.Printer = [](const std::string&, const std::string&) -> std::string {
        throw Exception("The printer QA_Laser refused the job: out of paper");
    };
    Variant manager(std::make_shared<THostManager>(services));
    // Builds the same request as Print, but sends it to this manager, whose printer always
    // refuses.
    Variant context = VarArrayOf({"QC01", "DEMO", "CLNP44", 0});
    Variant options = VarArrayOf({6, 0, VarArrayOf({false, KeysOf(inspection)})});
    Variant result;
    try {
        manager.Call("ExecWork", ByRef{context}, Unassigned(), ByRef{options}, 0, ByRef{result});
        ADD_FAILURE() << "a refused print answered success";
    } catch (const EOleException& error) {
        EXPECT_THAT(error.Message(), HasSubstr("out of paper"));
    }
    // A refused job neither counts a print nor writes a PRTLOG row.
    EXPECT_EQ(TimesPrinted(inspection), before);
    EXPECT_EQ(Site().Count("PRTLOG"), logged);
}

TEST_P(InspectionPrint, KeysThatNameNoInspectionAnswerWithTheReason) {
    // The GMPTA row count is taken before the SQL-shaped keys below, and checked after them, to
    // show that no rows were deleted.
    int tables = Site().Count("GMPTA");
    EXPECT_THAT(Error(VarArrayOf({"ZZZZ", "99999999999", "0001"})),
                HasSubstr("There is no inspection ZZZZ-99999999999-0001 to print"));
    // Keys reach the database only as bound values.
    EXPECT_THAT(Error(VarArrayOf({"' OR '1'='1", "x'; DELETE FROM GMPTA; --", "1"})),
                HasSubstr("There is no inspection"));
    EXPECT_EQ(Site().Count("GMPTA"), tables);
    // A single key is refused with a message that names the three keys expected: document type,
    // number and count.
    EXPECT_THAT(Error(VarArrayOf({"0101"})), HasSubstr("document type, number and count"));
    EXPECT_THAT(Error(VarArrayOf({})), HasSubstr("names no inspection"));
    // None of the refused requests handed a file to OpenFile.
    EXPECT_TRUE(opened_.empty());
}

TEST_P(InspectionPrint, AnUnknownPrintProgramIsRefused) {
    Variant manager = Manager();
    // XXXP99 is a program the manager does not know, so the print is refused.
    Variant context = VarArrayOf({"QC01", "DEMO", "XXXP99", 0});
    Variant options = VarArrayOf({6, 0, VarArrayOf({false, KeysOf(FirstInspection())})});
    Variant result;
    EXPECT_THROW(
        manager.Call("ExecWork", ByRef{context}, Unassigned(), ByRef{options}, 0, ByRef{result}),
        EOleException);
}

/// ExecWork [11, 0, request] as the sign-off send asks for the document's pictures.
std::string DrawPictures(Variant manager, const Variant& keys, int kind, const std::string& base,
                         const std::string& format = "<New>") {
    // The picture request's context has three elements; the format travels inside the request
    // instead.
    Variant context = VarArrayOf({"QC01", "DEMO", "CLNP44"});
    // The 11 selects pictures. The request holds the keys, the kind (1 for JPEG, 2 for GIF), the
    // base path, 96 dots per inch and the format, where "<New>" means no format was chosen. The
    // function answers an empty string on success and the error message otherwise.
    Variant options = VarArrayOf({11, 0, VarArrayOf({keys, kind, base, 96, format})});
    Variant result;
    try {
        manager.Call("ExecWork", ByRef{context}, Unassigned(), ByRef{options}, 0, ByRef{result});
    } catch (const EOleException& error) {
        return error.Message();
    }
    return "";
}

TEST_P(InspectionPrint, TheSignOffPicturesOfADocumentAreDrawnAsJpegAndGreyGif) {
    Variant manager = Manager();
    TSqlRow first = FirstInspection();
    const int printed = TimesPrinted(first);
    const std::string base = folder_.Path() + "QC-1";
    // Kind 1 writes base + ".JPG" and kind 2 writes base + ".GIF".
    ASSERT_EQ(DrawPictures(manager, KeysOf(first), 1, base), "");
    ASSERT_EQ(DrawPictures(manager, KeysOf(first), 2, base), "");
    std::string jpeg = ReadFileText(base + ".JPG"), gif = ReadFileText(base + ".GIF");
    ASSERT_GT(jpeg.size(), 4u);
    // A JPEG file starts with the bytes FF D8 FF, and a GIF file starts with "GIF".
    EXPECT_EQ(jpeg.substr(0, 3), "\xFF\xD8\xFF");
    ASSERT_GT(gif.size(), 10u);
    EXPECT_EQ(gif.substr(0, 3), "GIF");
    // A4 at 96 dots per inch, as the GIF's screen size says (little-endian).
    auto word = [&gif](int at) {
        // Reads the 16-bit little-endian word at the given byte offset; offsets 6 and 8 hold the
        // GIF's width and height. A4 is 210 × 297 mm, which at 96 dots per inch is about 793.7 ×
        // 1122.5 pixels.
        return static_cast<unsigned char>(gif[at]) | static_cast<unsigned char>(gif[at + 1]) << 8;
    };
    EXPECT_EQ(word(6), 793);
    EXPECT_EQ(word(8), 1123);

    // Another document gives another picture: the record is drawn, not a fixed page.
    TSqlRow other = Site()
                        .Connection()
                        .Query("SELECT TA001, TA002, TA027 FROM GMPTA ORDER BY TA001 DESC, "
                               "TA002 DESC")
                        .Rows.at(0);
    ASSERT_EQ(DrawPictures(manager, KeysOf(other), 2, folder_.Path() + "QC-2"), "");
    EXPECT_TRUE(ReadFileText(folder_.Path() + "QC-2.GIF") != gif);
    // Drawing pictures does not count as a print.
    EXPECT_EQ(TimesPrinted(first), printed) << "pictures count no print";
}

TEST_P(InspectionPrint, PicturesThatCannotBeDrawnAnswerWithTheReason) {
    Variant manager = Manager();
    Variant keys = KeysOf(FirstInspection());
    EXPECT_THAT(DrawPictures(manager, VarArrayOf({"ZZZZ", "1", "0001"}), 1, folder_.Path() + "a"),
                HasSubstr("There is no inspection ZZZZ-1-0001"));
    // Kind 3 is refused; the message names the two allowed kinds.
    EXPECT_THAT(DrawPictures(manager, keys, 3, folder_.Path() + "a"), HasSubstr("1 (JPEG) or 2"));
    // Each of these bases is refused: one in a folder that does not exist, one that climbs out
    // with "..", a relative path, and the folder path alone, which has no file name.
    for (const std::string& base : {folder_.Path() + "missing/a", folder_.Path() + "../a",
                                    std::string("relative/a"), folder_.Path()})
        EXPECT_THAT(DrawPictures(manager, keys, 1, base), HasSubstr("no name in an existing"))
            << base;
    // None of the refused requests wrote a JPEG file.
    EXPECT_FALSE(std::filesystem::exists(folder_.Path() + "a.JPG"));
}

// The sign-off pictures are drawn in the voucher format the screen names, resolved as for a
// print: no format chosen draws the program's first format, the one with sampling points draws
// another page.
TEST_P(InspectionPrint, TheSignOffPicturesFollowTheChosenVoucherFormat) {
    Variant manager = Manager();
    Variant keys = KeysOf(FirstInspection());
    struct Case {
        const char* Format;
        bool WithPoints;
    } cases[] = {
        {"<New>", false},
        {"", false},
        {"CLNP44-洁净室检验记录(标准)", false},
        {"CLNP44-洁净室检验记录(含采样点)", true},
    };
    std::string plain, withPoints;
    // Each case writes to its own base, F0 to F3. The first GIF of each group is kept, and every
    // later GIF of the same group must match it byte for byte.
    for (size_t i = 0; i < std::size(cases); ++i) {
        const std::string base = folder_.Path() + "F" + std::to_string(i);
        ASSERT_EQ(DrawPictures(manager, keys, 2, base, cases[i].Format), "") << cases[i].Format;
        const std::string gif = ReadFileText(base + ".GIF");
        ASSERT_GT(gif.size(), 10u) << cases[i].Format;
        std::string& same = cases[i].WithPoints ? withPoints : plain;
        if (same.empty())
            same = gif;
        else
            EXPECT_TRUE(gif == same) << cases[i].Format << " draws another page";
    }
    // The plain group and the sampling-points group must produce different pages.
    EXPECT_TRUE(plain != withPoints) << "the sampling points' format draws the plain page";
}

TEST_P(InspectionPrint, SignOffPicturesOfAFormatThatIsNotTheProgramsAreRefused) {
    Variant manager = Manager();
    Variant keys = KeysOf(FirstInspection());
    Site().Connection().Execute(StrayFormat);
    for (const TRefusedFormat& c : RefusedFormats) {
        const std::string error = DrawPictures(manager, keys, 1, folder_.Path() + "a", c.Format);
        // Each refusal says that no pictures were drawn and also gives the same reason a print
        // refusal gives.
        EXPECT_THAT(error, HasSubstr("drew no pictures")) << c.Format;
        EXPECT_THAT(error, HasSubstr(c.Reason)) << c.Format;
    }
    Site().Connection().Execute("DELETE FROM WARRANT WHERE NT001 = 'CLNP44-旧格式'");
    EXPECT_FALSE(std::filesystem::exists(folder_.Path() + "a.JPG"));
}

INSTANTIATE_TEST_SUITE_P(Engines, InspectionPrint, testing::ValuesIn(HostEngines), HostEngineName);

} // namespace
