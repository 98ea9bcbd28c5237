/*
 * Checks the colour manager: reading colour attributes and numbers, building a filter from the
 * selected colour conditions, and binding the components of an XML definition to the controls of a
 * screen. A TColorComponents is built from a screen, a part name ("head" or "body") and the
 * definition text. It then either paints grid cells from a colour dataset located by the keys
 * TA001;TA002, or colours single controls from the dataset's current record between
 * SaveOriginalColors and RestoreOriginalColors. The fixture supplies that screen and a dataset of
 * four records, each holding one shape of colour text.
 */
#include "query/libColormanage.h"

#include "platform/controls/Forms.h"
#include "platform/dataaware/DataGrid.h"
#include "platform/datasets/DBClient.h"
#include "platform/widgets/StdCtrls.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

// The head part holds three components, one of them disabled so that binding must skip it; the
// first grid condition carries a msg attribute and the second has none. The body holds a grid
// named on the screen and TB004, which no control on the screen carries, so it is bound as a
// column of that grid.
const char* const Definition =
    "<colormanager>"
    "<head>"
    "<component name=\"gdHead\" enable=\"Y\">"
    "<condition value=\"GMPTA.TA022 = '3'\" colorx=\"255\" bkcolor=\"13421823\" msg=\"不合格\"/>"
    "<condition value=\"GMPTA.TA012 = 'N'\" colorx=\"8388608\" bkcolor=\"16777215\"/>"
    "</component>"
    "<component name=\"edTA032\" enable=\"Y\"><condition value=\"1=1\"/></component>"
    "<component name=\"edTA001\" enable=\"N\"><condition value=\"1=1\"/></component>"
    "</head>"
    "<body>"
    "<component name=\"gdBody1\" enable=\"Y\"><condition value=\"a=1\"/></component>"
    "<component name=\"TB004\" enable=\"Y\"><condition value=\"b=1\"/></component>"
    "</body>"
    "</colormanager>";

// Each case gives the attribute text, the name asked for, whether it is found and the value
// expected. "color" must not match the longer "colorx", a value made of a lone quote reads as
// empty, and a name followed directly by a semicolon is found with an empty value.
TEST(ColorAttributes, AreReadUpToTheNextSemicolonByTheirWholeName) {
    const struct {
        const char* text;
        const char* name;
        bool found;
        const char* value;
    } cases[] = {
        {"bkcolor=255;colorx=0;msg=不合格", "bkcolor", true, "255"},
        {"bkcolor=255;colorx=0;msg=不合格", "colorx", true, "0"},
        {"bkcolor=255;colorx=0;msg=不合格", "msg", true, "不合格"},
        {"bkcolor=255", "colorx", false, ""},
        {"bkcolor=255", "color", false, ""}, // no part of a longer name
        {"bold=Y;italic=Y", "italic", true, "Y"},
        {"msg=';bkcolor=1", "msg", true, ""}, // a lone quote is empty
        {"", "bkcolor", false, ""},
        {"colorx=;bkcolor=5", "colorx", true, ""},
    };
    for (const auto& c : cases) {
        // The value starts non-empty, so a case that is not found also proves the value is cleared
        // to the empty string.
        std::string value = "stale";
        EXPECT_EQ(GetColorAttribute(c.text, c.name, value), c.found) << c.text << " " << c.name;
        EXPECT_EQ(value, c.value) << c.text << " " << c.name;
    }
}

// Plain decimal numbers are read as they are, and 2147483653 reads as clWindow; empty,
// non-numeric, trailing-text, too large and fractional texts are refused. InverseColor takes each
// channel from 255: RGB(10, 200, 255) gives RGB(245, 55, 0).
TEST(ColorAttributes, ColourNumbersAndTheirInverse) {
    TColor colour = 0;
    EXPECT_TRUE(ReadColorNumber("13421823", colour));
    EXPECT_EQ(colour, 13421823);
    EXPECT_TRUE(ReadColorNumber("2147483653", colour)) << "a system colour";
    EXPECT_EQ(colour, clWindow);
    for (const char* bad : {"", "red", "12x", "99999999999", "1.5"})
        EXPECT_FALSE(ReadColorNumber(bad, colour)) << bad;
    EXPECT_EQ(InverseColor(RGB(10, 200, 255)), RGB(245, 55, 0));
    EXPECT_EQ(InverseColor(clWhite), clBlack);
}

// Selected conditions are each wrapped as " ( ... ) " and joined with "or", and the result is put
// after the last query in parentheses with "and". With nothing selected, the last query comes back
// as it stands. A "$$" prefix becomes the database name followed by "..", so "$$GMPME" with "DEMO"
// gives "DEMO..GMPME".
TEST(ColorFilter, SelectedConditionsAreJoinedWithinTheLastQuery) {
    TColorConditions conditions(3);
    conditions[0].ConditionValue = "TA022 = '3'";
    conditions[1].ConditionValue = "TA012 = 'N'";
    conditions[2].ConditionValue = "TA004 in (select ME001 from $$GMPME)";
    EXPECT_EQ(ColorFilterCondition(conditions, "TA001 = 'QC11'", "DEMO"), "TA001 = 'QC11'")
        << "nothing selected: the last query alone";
    conditions[1].ConditionSelected = true;
    EXPECT_EQ(ColorFilterCondition(conditions, "TA001 = 'QC11'", "DEMO"),
              "(TA001 = 'QC11') and ( ( TA012 = 'N' ) )");
    EXPECT_EQ(ColorFilterCondition(conditions, "", "DEMO"), " ( TA012 = 'N' ) ");
    // A last query with the same text as the one selected condition is not added a second time.
    EXPECT_EQ(ColorFilterCondition(conditions, "TA012 = 'N'", "DEMO"), " ( TA012 = 'N' ) ")
        << "a last query the filter holds already is not repeated";
    conditions[0].ConditionSelected = true;
    conditions[2].ConditionSelected = true;
    EXPECT_EQ(ColorFilterCondition(conditions, "", "DEMO"),
              " ( TA022 = '3' ) or  ( TA012 = 'N' ) or  ( TA004 in (select ME001 from "
              "DEMO..GMPME) ) ");
}

/// A screen with the grid and edits the definition names, and a colour dataset of keys
/// TA001;TA002 with the columns gdHead and edTA032.
class ColorComponentsTest : public ::testing::Test {
protected:
    // The edit starts white with a clWindowText font, the colours the restore test expects back.
    // The records: 0001 has readable colours for both columns, 0002 has empty texts, 0003 gives
    // the grid red text on red with the edit a colour that is no number, and 0004 gives the grid a
    // non-numeric background with bold and the edit bold and italic.
    void SetUp() override {
        screen.reset(NewObject<TForm>(nullptr));
        screen->SetName("frmTest");
        grid = NewObject<TDataGrid>(screen.get());
        grid->SetName("gdHead");
        edit = NewObject<TEdit>(screen.get());
        edit->SetName("edTA032");
        edit->SetColor(clWhite);
        edit->Font()->SetColor(clWindowText);
        colours = std::make_unique<TClientDataSet>(nullptr);
        colours->FieldDefs()->Add("TA001", ftString, 4);
        colours->FieldDefs()->Add("TA002", ftString, 11);
        colours->FieldDefs()->Add("gdHead", ftString, 200);
        colours->FieldDefs()->Add("edTA032", ftString, 200);
        colours->CreateDataSet();
        AddColours("QC11", "0001", "bkcolor=13421823;colorx=255;msg=不合格", "bkcolor=65535");
        AddColours("QC11", "0002", "", "");
        AddColours("QC11", "0003", "bkcolor=255;colorx=255", "colorx=red");
        AddColours("QC11", "0004", "bkcolor=blue;bold=Y", "bold=Y;italic=Y");
    }

    // Appends and posts one record: type and number form the key, row is the gdHead colour text
    // and edit is the edTA032 colour text.
    void AddColours(const std::string& type, const std::string& number, const std::string& row,
                    const std::string& edit) {
        colours->Append();
        colours->FieldByName("TA001")->SetAsString(type);
        colours->FieldByName("TA002")->SetAsString(number);
        colours->FieldByName("gdHead")->SetAsString(row);
        colours->FieldByName("edTA032")->SetAsString(edit);
        colours->Post();
    }

    /// The colours a cell of the record gets, starting from a white cell with a grey font.
    struct Cell {
        bool painted;
        TColor background;
        TColor font;
        TFontStyles style;
    };
    // Paints a cell of the grid with no column, locating the record by the key values {"QC11",
    // number} on "TA001;TA002". The brush starts white and the font grey, so any colour the call
    // sets shows in the result.
    Cell Paint(TColorComponents& components, const std::string& number) {
        TBrush brush;
        brush.SetColor(clWhite);
        TFont font;
        font.SetColor(clGray);
        bool painted = components.PaintGridCell(grid, nullptr, &brush, &font, colours.get(),
                                                VarArrayOf({"QC11", number}), "TA001;TA002");
        return {painted, brush.Color(), font.Color(), font.Style()};
    }

    std::unique_ptr<TForm, TFreeObject> screen;
    TDataGrid* grid = nullptr;
    TEdit* edit = nullptr;
    std::unique_ptr<TClientDataSet> colours;
};

// Count and Items cover only the enabled components of the named part, and FindColorComponent
// gives nullptr for a disabled one. In the body, a component named after a control binds to it
// with an empty sub name, while one naming no control binds to the body grid and is found by its
// name with FindColorBySubName.
TEST_F(ColorComponentsTest, OnlyEnabledComponentsOfThePartAreBoundToTheScreen) {
    TColorComponents head(screen.get(), "head", Definition);
    ASSERT_EQ(head.Count(), 2) << "edTA001 is not enabled";
    TColorComponent* rows = head.FindColorComponent("gdHead");
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(rows->ColorControl, grid);
    ASSERT_EQ(rows->Conditions.size(), 2u);
    EXPECT_EQ(rows->Conditions[0].ConditionValue, "GMPTA.TA022 = '3'");
    EXPECT_EQ(rows->Conditions[0].ConditionBkColor, "13421823");
    EXPECT_EQ(rows->Conditions[0].ConditionMsg, "不合格");
    EXPECT_EQ(rows->Conditions[1].ConditionMsg, "") << "msg may be absent";
    EXPECT_EQ(head.FindColorComponent("edTA032")->ColorControl, edit);
    EXPECT_EQ(head.FindColorComponent("edTA001"), nullptr);

    // The body: the line grid itself, and a column of it.
    auto* lines = NewObject<TDataGrid>(screen.get());
    lines->SetName("gdBody1");
    TColorComponents body(screen.get(), "body", Definition);
    ASSERT_EQ(body.Count(), 2);
    EXPECT_EQ(body.Items()[0]->ColorControl, lines);
    EXPECT_EQ(body.Items()[0]->ColorSubName, "");
    EXPECT_EQ(body.Items()[1]->ColorControl, lines);
    EXPECT_EQ(body.FindColorBySubName("TB004"), body.Items()[1].get());
}

// An empty definition and a root other than colormanager give no components, while text that does
// not parse as XML throws an Exception whose message is ColorXmlError.
TEST_F(ColorComponentsTest, ADefinitionThatIsNoXmlIsRefusedAndAnEmptyOneHasNoComponents) {
    EXPECT_EQ(TColorComponents(screen.get(), "head", "").Count(), 0);
    EXPECT_EQ(TColorComponents(screen.get(), "head", "<other/>").Count(), 0);
    for (const char* broken : {"<colormanager><head>", "not xml", "<a></b>"}) {
        try {
            TColorComponents components(screen.get(), "head", broken);
            ADD_FAILURE() << broken << " was read";
        } catch (const Exception& error) {
            EXPECT_EQ(error.Message(), ColorXmlError);
        }
    }
}

// Record 0001 gives background 13421823 and, from colorx=255, a red font. Record 0002 meets no
// condition: nothing is painted and the background stays, but the grey font is still reset to
// black.
TEST_F(ColorComponentsTest, GridRowsTakeTheirRecordsColours) {
    TColorComponents components(screen.get(), "head", Definition);
    Cell failed = Paint(components, "0001");
    EXPECT_TRUE(failed.painted);
    EXPECT_EQ(failed.background, 13421823);
    EXPECT_EQ(failed.font, clRed);

    Cell plain = Paint(components, "0002");
    EXPECT_FALSE(plain.painted) << "a record meeting no condition";
    EXPECT_EQ(plain.background, clWhite);
    EXPECT_EQ(plain.font, clBlack) << "a coloured grid's cells start black";

    // Record 0003 asks for red text on red, so the font takes the inverse of the background
    // instead.
    Cell same = Paint(components, "0003");
    EXPECT_EQ(same.background, clRed);
    EXPECT_EQ(same.font, InverseColor(clRed)) << "text on its own colour is inverted";

    Cell unreadable = Paint(components, "0004");
    EXPECT_FALSE(unreadable.painted);
    EXPECT_EQ(unreadable.background, clWhite) << "a colour that is no number changes nothing";
    EXPECT_FALSE(unreadable.style.Contains(fsBold));

    EXPECT_FALSE(Paint(components, "9999").painted) << "a record without colour data";
}

// SaveOriginalColors must run before any ApplyControlColors, so that RestoreOriginalColors has the
// edit's white and clWindowText to return to. ApplyControlColors reads the dataset's current
// record, so each Locate chooses the edTA032 text used: 0001's bkcolor=65535 gives clYellow.
TEST_F(ColorComponentsTest, SingleControlsAreColouredAndPutBack) {
    TColorComponents components(screen.get(), "head", Definition);
    components.SaveOriginalColors();
    ASSERT_TRUE(colours->Locate("TA002", Variant("0001")));
    components.ApplyControlColors(colours.get());
    EXPECT_EQ(edit->Color(), clYellow);

    ASSERT_TRUE(colours->Locate("TA002", Variant("0004")));
    components.RestoreOriginalColors();
    components.ApplyControlColors(colours.get());
    EXPECT_EQ(edit->Color(), clWhite);
    EXPECT_TRUE(edit->Font()->Style().Contains(fsBold));
    EXPECT_TRUE(edit->Font()->Style().Contains(fsItalic));

    // Record 0003's "colorx=red" is no number: the edit is set to white with a black font rather
    // than left as it was.
    ASSERT_TRUE(colours->Locate("TA002", Variant("0003")));
    edit->SetColor(clWhite);
    components.ApplyControlColors(colours.get());
    EXPECT_EQ(edit->Color(), clWhite) << "an unreadable colour gives white";
    EXPECT_EQ(edit->Font()->Color(), clBlack) << "with a black font";

    // The last restore also takes away the bold and italic that record 0004 added.
    components.RestoreOriginalColors();
    EXPECT_EQ(edit->Color(), clWhite);
    EXPECT_EQ(edit->Font()->Color(), clWindowText);
    EXPECT_FALSE(edit->Font()->Style().Contains(fsBold));
}

// An edit whose colour before saving is not white keeps it when a record's colour is applied:
// record 0001 would otherwise make it yellow.
TEST_F(ColorComponentsTest, AControlOnAColouredBackgroundKeepsIt) {
    edit->SetColor(RGB(255, 255, 175)); // a required field's colour
    TColorComponents components(screen.get(), "head", Definition);
    components.SaveOriginalColors();
    ASSERT_TRUE(colours->Locate("TA002", Variant("0001")));
    components.ApplyControlColors(colours.get());
    EXPECT_EQ(edit->Color(), RGB(255, 255, 175));
}

} // namespace
