// Grid view files: the column layout a user keeps per dataset, saved and read back, the
// shared file for users without their own, and values that are no layout.
#include "data/KnlBase.h"

#include "platform/components/FormFile.h"
#include "platform/datasets/DBClient.h"
#include "platform/datasets/Fields.h"
#include "platform/rtl/FileUtils.h"
#include "platform/rtl/IniFiles.h"
#include "platform/testing/ScriptedDriver.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

// Designed form text with a header dataset and a detail dataset. Fresh reads it into a new owner,
// so each call gives the field order, widths and formats as designed.
inline constexpr const char* GridForm = R"FORM(
    frmGrid : TComponent {
        cdsMain : TClientDataSet {
            cdsMainCODE : TStringField { FieldName = "CODE" Size = 10 }
            cdsMainQTY : TIntegerField { FieldName = "QTY" }
            cdsMainPCT : TFloatField { FieldName = "PCT" }
            cdsMainNAME : TStringField { FieldName = "NAME" Size = 20 }
        }
        cdsBody1 : TClientDataSet {
            cdsBody1LINE : TStringField { FieldName = "LINE" Size = 4 }
            cdsBody1VALUE : TFloatField { FieldName = "VALUE" }
        }
    })FORM";

class GridViewTest : public ::testing::Test {
protected:
    // Each test starts with a client root and no settings file.
    GridViewTest() { Registry(); }

    /// A client root whose settings file holds `settings` (none when empty).
    void Registry(const std::string& settings = "") {
        // The old scoped environment is released before the new one is set. The settings file is
        // written only when text is given, and the registry file points ClientPath at the folder's
        // client root.
        registry.reset();
        if (!settings.empty())
            site.Write("client/MarvestC.ini", settings);
        registry.emplace("MARVEST_REGISTRY",
                         site.Write("registry.ini", "[Software\\KTR\\Marvest]\nClientPath=" +
                                                        site.Path() + "client\n"));
    }

    /// A new form with its datasets as designed.
    TDataSet* Fresh(const std::string& name) {
        // The owners vector keeps each form alive until the test ends. The cast gives null if the
        // name is not a dataset.
        owners.emplace_back(new TComponent(nullptr));
        ReadFormText(*owners.back(), GridForm, "Grid.form");
        return dynamic_cast<TDataSet*>(owners.back()->FindComponent(name));
    }

    // Writes name@index/width, plus /format where a format is set, for each field in order. Two
    // datasets therefore match only when order, widths and formats all match.
    static std::string Layout(const TDataSet* dataSet) {
        std::string text;
        for (TField* field : dataSet->Fields())
            text += field->FieldName() + "@" + std::to_string(field->Index()) + "/" +
                    std::to_string(field->DisplayWidth()) +
                    (field->DisplayFormat().empty() ? "" : "/" + field->DisplayFormat()) + " ";
        return text;
    }

    TempFolder site;
    std::optional<ScopedEnv> registry;
    std::vector<std::unique_ptr<TComponent, TFreeObject>> owners;
};

TEST_F(GridViewTest, AUsersLayoutIsSavedAndReadBack) {
    TDataSet* main = Fresh("cdsMain");
    main->FieldByName("NAME")->SetIndex(0);
    main->FieldByName("QTY")->SetDisplayWidth(6);
    main->FieldByName("PCT")->SetDisplayFormat("#,##0.00");
    SaveGridView("QC01", "CLNI07", main);
    std::string file = site.Path() + "client/c_Data/QC01/CLNI07.ugs";
    ASSERT_TRUE(FileExists(file));
    // A value is stored as index;width;format. Moving NAME to 0 pushed PCT from 2 to 3, and 10 is
    // PCT's width as designed. NAME has no format, so it is stored as 0;20.
    EXPECT_EQ(TIniFile(file).ReadString("cdsMain", "PCT", ""), "3;10;#,##0.00");
    EXPECT_EQ(TIniFile(file).ReadString("cdsMain", "NAME", ""), "0;20");

    TDataSet* again = Fresh("cdsMain");
    ASSERT_NE(Layout(again), Layout(main));
    LoadGridView("QC01", "CLNI07", again);
    EXPECT_EQ(Layout(again), Layout(main));

    // Saving again replaces the section: a field moved back is stored at its new place.
    main->FieldByName("NAME")->SetIndex(3);
    SaveGridView("QC01", "CLNI07", main);
    EXPECT_EQ(TIniFile(file).ReadString("cdsMain", "NAME", ""), "3;20");
    // Saving again rewrites the section with one key for each of the four fields.
    EXPECT_EQ(TIniFile(file).ReadSection("cdsMain").size(), 4u);
}

TEST_F(GridViewTest, AUserWithoutAFileGetsTheSharedOne) {
    // The shared file lies directly in c_Data, and a user's own file lies in a folder named after
    // the user; the user's own file wins.
    site.Write("client/c_Data/CLNI07.ugs", "[cdsMain]\nNAME=1;15\n");
    site.Write("client/c_Data/QA01/CLNI07.ugs", "[cdsMain]\nNAME=2;30\n");
    TDataSet* shared = Fresh("cdsMain");
    LoadGridView("QC01", "CLNI07", shared);
    EXPECT_EQ(shared->FieldByName("NAME")->Index(), 1);
    EXPECT_EQ(shared->FieldByName("NAME")->DisplayWidth(), 15);
    TDataSet* own = Fresh("cdsMain");
    LoadGridView("QA01", "CLNI07", own);
    EXPECT_EQ(own->FieldByName("NAME")->Index(), 2);
    EXPECT_EQ(own->FieldByName("NAME")->DisplayWidth(), 30);
    TDataSet* none = Fresh("cdsMain");
    LoadGridView("QA01", "OTHER", none); // no file at all
    EXPECT_EQ(Layout(none), Layout(Fresh("cdsMain")));
}

TEST_F(GridViewTest, ValuesThatAreNoLayoutAreSkipped) {
    site.Write("client/c_Data/CLNI07.ugs", "[cdsMain]\n"
                                           "CODE=2;15\n"   // a text field: position and width
                                           "NAME=x;15\n"   // malformed: untouched
                                           "QTY=1\n"       // no width: untouched
                                           "PCT=0;9;0.0\n" // a number with its format
                                           "NOPE=0;5\n"
                                           "[cdsBody1]\nLINE=1;9\n");
    TDataSet* main = Fresh("cdsMain");
    TDataSet* designed = Fresh("cdsMain");
    // An empty user reads only the shared file. A key that names no field, and a section for
    // another dataset, change nothing here.
    LoadGridView("", "CLNI07", main);
    EXPECT_EQ(main->FieldByName("CODE")->Index(), 2);
    EXPECT_EQ(main->FieldByName("CODE")->DisplayWidth(), 15);
    EXPECT_EQ(main->FieldByName("NAME")->DisplayWidth(),
              designed->FieldByName("NAME")->DisplayWidth());
    EXPECT_EQ(main->FieldByName("QTY")->DisplayWidth(),
              designed->FieldByName("QTY")->DisplayWidth());
    EXPECT_EQ(main->FieldByName("PCT")->Index(), 0);
    EXPECT_EQ(main->FieldByName("PCT")->DisplayFormat(), "0.0");
}

TEST_F(GridViewTest, EachGridOfADetailDatasetHasASectionOfItsOwn) {
    TDataSet* body = Fresh("cdsBody1");
    body->FieldByName("VALUE")->SetIndex(0);
    SaveGridView("QC01", "CLNI07", body, 1);
    TDataSet* main = Fresh("cdsMain");
    SaveGridView("QC01", "CLNI07", main, 1);
    TIniFile file(site.Path() + "client/c_Data/QC01/CLNI07.ugs");
    // A float field with no format is stored with an empty last part. The section name takes _1
    // from the grid index because cdsBody1 is a detail dataset.
    EXPECT_EQ(file.ReadString("cdsBody1_1", "VALUE", ""), "0;10;");
    EXPECT_FALSE(file.SectionExists("cdsBody1"));
    EXPECT_TRUE(file.SectionExists("cdsMain")) << "only detail datasets take the index";

    TDataSet* other = Fresh("cdsBody1");
    LoadGridView("QC01", "CLNI07", other, 0);
    // Grid 0 has no section of its own, so VALUE keeps its designed index, 1.
    EXPECT_EQ(other->FieldByName("VALUE")->Index(), 1) << "grid 0 has no layout";
    LoadGridView("QC01", "CLNI07", other, 1);
    EXPECT_EQ(other->FieldByName("VALUE")->Index(), 0);
}

TEST_F(GridViewTest, TheSettingsMayNameTheFolder) {
    Registry("[Client Components]\nGridViewDataPath=" + site.Path() + "views\n");
    // A folder named in the settings replaces the default, ends with a slash, and takes a
    // subfolder for each user.
    EXPECT_EQ(GridViewFolder(""), site.Path() + "views/");
    EXPECT_EQ(GridViewFolder("QC01"), site.Path() + "views/QC01/");
    SaveGridView("QC01", "CLNI07", Fresh("cdsMain"));
    EXPECT_TRUE(FileExists(site.Path() + "views/QC01/CLNI07.ugs"));
}

TEST(FileProperties, TheDesktopShowsTheFilesProperties) {
    TScriptedDriver driver;
    // The request reaches the driver as one shell call with the verb properties on the given path.
    ShowFileProperties("/tmp/report.xlsx");
    ASSERT_EQ(driver.ShellCalls().size(), 1u);
    EXPECT_EQ(driver.ShellCalls()[0].Verb, "properties");
    EXPECT_EQ(driver.ShellCalls()[0].File, "/tmp/report.xlsx");
}

} // namespace
