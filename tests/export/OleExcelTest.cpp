// The automation component of the exports with the real spreadsheet application: starting
// and quitting it, a workbook with a named sheet, text, whole and fractional numbers with
// their formats and fonts, the error cell, and the number formats of every shape.
#include "export/OleExcel.h"

#include "outside/excel/ExcelApplication.h"
#include "platform/graphics/Graphics.h"
#include "platform/rtl/Exceptions.h"
#include "platform/testing/ScriptedDriver.h"
#include "support/TempFolder.h"
#include "support/Workbook.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class OleExcelTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterExcelApplicationClass();
        excel.reset(new TOLEExcel(nullptr));
    }
    void TearDown() override {
        // The component is destroyed first, while the application class is still registered.
        excel.reset();
        UnregisterOleClass(ExcelApplicationClassName);
    }

    /// A connected component with a new workbook.
    TOLEExcel& Started() {
        excel->SetConnected(true);
        excel->NewWorkbook();
        return *excel;
    }

    TWorkbookSheet SaveAndRead() {
        std::string path = folder.Path() + "book.xlsx";
        excel->SaveAs(path);
        // Saves to the temporary folder and reads back the first sheet; at(0) throws when the
        // workbook has no sheet.
        return ReadWorkbook(path).at(0);
    }

    TScriptedDriver driver;
    TempFolder folder;
    std::unique_ptr<TOLEExcel> excel;
};

TEST_F(OleExcelTest, NumberFormatsFollowTheShapeDecimalsAndThousandsSign) {
    struct TCase {
        TNumberType type;
        int decimals;
        const char* sign;
        const char* format;
    };
    // tp_Number1 puts negatives in parentheses, tp_Number3 repeats the same section, tp_Number5
    // adds a minus section, and tp_Number4 has a single section; for example, tp_Number4 with 2
    // decimals and "," gives "#,##0.00_ ", and an empty sign drops "#,##" to leave "0.00_ ".
    const TCase cases[] = {
        {tp_Number4, 2, ",", "#,##0.00_ "},
        {tp_Number4, 0, ",", "#,##0_ "},
        {tp_Number1, 2, ",", "#,##0.00_);(#,##0.00)"},
        {tp_Number2, 1, ",", "#,##0.0_);(#,##0.0)"},
        {tp_Number3, 3, ",", "#,##0.000;#,##0.000"},
        {tp_Number5, 2, ",", "#,##0.00_ ;-#,##0.00 "},
        {tp_Number4, 2, "", "0.00_ "},
        {tp_Number5, 0, "", "0_ ;-0 "},
        {tp_Number1, 7, "", "0.0000000_);(0.0000000)"},
    };
    for (const TCase& c : cases) {
        excel->SetNumberType(c.type);
        excel->SetDecimals(c.decimals);
        excel->SetThousandSign(c.sign);
        EXPECT_EQ(excel->GetNumberFormat(), c.format) << c.type << " " << c.decimals;
    }
}

TEST_F(OleExcelTest, ValuesCompareWithinAHundredMillionth) {
    // The result is 1 when the first value is smaller and -1 when it is larger; a difference of
    // 5e-9 counts as equal.
    EXPECT_EQ(TOLEExcel::CompareValue(1.0, 1.0 + 5e-9), 0);
    EXPECT_EQ(TOLEExcel::CompareValue(-0.01, 0), 1);
    EXPECT_EQ(TOLEExcel::CompareValue(0.01, 0), -1);
    EXPECT_EQ(TOLEExcel::CompareValue(-1e12, 1e12), 1);
}

TEST_F(OleExcelTest, TheComponentStartsTheApplicationAndQuitsItWhenDisconnected) {
    EXPECT_FALSE(excel->Connected());
    EXPECT_THROW(excel->NewWorkbook(), EOleException);
    excel->SetVisible(true);
    // Setting Visible before connecting starts no application.
    EXPECT_TRUE(excel->Application().IsEmpty()) << "Visible waits for the connection";
    excel->SetConnected(true);
    ASSERT_TRUE(excel->Connected());
    Variant application = excel->Application();
    excel->SetConnected(false);
    EXPECT_FALSE(excel->Connected());
    EXPECT_TRUE(excel->Application().IsEmpty());
    // After disconnecting with the default AutoCloseExcel, the old application handle throws
    // because the application has quit.
    EXPECT_THROW(application.GetProperty("Workbooks"), EOleException) << "quit";

    // Without AutoCloseExcel the application stays for whoever else holds it.
    excel->SetAutoCloseExcel(false);
    excel->SetConnected(true);
    application = excel->Application();
    excel->SetConnected(false);
    EXPECT_NO_THROW(application.GetProperty("Workbooks"));

    // An application that is not there cannot be started.
    UnregisterOleClass(ExcelApplicationClassName);
    // With the class unregistered, connecting throws and leaves the component disconnected.
    EXPECT_THROW(excel->SetConnected(true), EOleException);
    EXPECT_FALSE(excel->Connected());
}

TEST_F(OleExcelTest, CellsAreWrittenTypedFormattedAndInTheFont) {
    TOLEExcel& ole = Started();
    ole.SetSheetName("CLNI07");
    TFont font;
    font.SetName("宋体");
    font.SetSize(10);
    font.SetStyle(TFontStyles{fsBold, fsUnderline});
    // A true fourth argument keeps the text a string ("0001"); with false, "12" is read back as a
    // number.
    ole.WriteText(1, 1, nullptr, true, "0001");
    ole.WriteText(1, 2, &font, false, "12");
    // For integers the flag picks the "0_ " format, while false leaves General.
    ole.WriteInteger(2, 1, true, 42);
    ole.WriteInteger(2, 2, false, -3);
    ole.SetDecimals(2);
    // With two decimals the format is "#,##0.00_ ", and a negative value written with a font turns
    // red.
    ole.WriteFloat(3, 1, &font, true, -1234.567);
    ole.WriteFloat(3, 2, &font, true, 999999999999.99);
    ole.WriteFloat(3, 3, nullptr, false, -0.5);
    // -4e-9 lies within 1e-8 of zero, so it is not coloured as negative.
    ole.WriteFloat(3, 4, &font, true, -4e-9);
    ole.WriteError(4, 1);
    ole.SelectCell(1, 1);

    TWorkbookSheet read = SaveAndRead();
    EXPECT_EQ(read.Name, "CLNI07");
    EXPECT_EQ(read.At(1, 1)->Type, "s");
    EXPECT_EQ(read.Text(1, 1), "0001");
    EXPECT_EQ(read.At(1, 2)->Type, "n") << "a text outside the text format reads as a number";
    EXPECT_TRUE(read.At(1, 2)->Bold);
    EXPECT_TRUE(read.At(1, 2)->Underline);
    EXPECT_EQ(read.At(1, 2)->FontName, "宋体");
    EXPECT_EQ(read.At(2, 1)->Format, "0_ ");
    EXPECT_DOUBLE_EQ(read.At(2, 1)->Number(), 42);
    EXPECT_EQ(read.At(2, 2)->Format, "General");
    const TWorkbookCell& negative = *read.At(3, 1);
    EXPECT_EQ(negative.Format, "#,##0.00_ ");
    EXPECT_DOUBLE_EQ(negative.Number(), -1234.567)
        << "the format rounds the display, not the value";
    EXPECT_EQ(negative.Colour, "FF0000");
    EXPECT_DOUBLE_EQ(negative.FontSize, 10);
    EXPECT_DOUBLE_EQ(read.At(3, 2)->Number(), 999999999999.99);
    EXPECT_EQ(read.At(3, 2)->Colour, "") << "positive numbers keep the automatic colour";
    EXPECT_EQ(read.At(3, 3)->Colour, "") << "without a font no colour";
    EXPECT_EQ(read.At(3, 4)->Colour, "") << "a value within 1e-8 of 0 is no negative";
    EXPECT_EQ(read.Text(4, 1), "Error!");
    EXPECT_EQ(read.At(4, 1)->Colour, "FF0000");
}

} // namespace
