/*
 * Tests TCodeConverter against temporary client sites. Each ConverterSite writes a registry file
 * naming a client folder, a MarvestC.ini with the UI and database code pages, the Language table
 * and optionally the conversion library, and it sets the system code page variable. Each test
 * builds the converter after its site, so the site must outlive the converter. The cases cover the
 * kinds chosen per code page pair, text and Variant conversion, fonts per kind and exclusion
 * lists. They also cover converting whole forms, and message dialogs recorded by a scripted
 * driver.
 */
#include "localisation/CodeConverter.h"

#include "platform/controls/Forms.h"
#include "platform/controls/Menus.h"
#include "platform/dataaware/DBNavigator.h"
#include "platform/graphics/Graphics.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FileUtils.h"
#include "platform/testing/ScriptedDriver.h"
#include "platform/widgets/AlignedGrid.h"
#include "platform/widgets/ComCtrls.h"
#include "platform/widgets/Grids.h"
#include "platform/widgets/ListViews.h"
#include "platform/widgets/StdCtrls.h"
#include "platform/widgets/Tabs.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace {

/// A client site: its code pages, the table file and, unless told otherwise, the conversion
/// library in the client root.
class ConverterSite {
public:
    // Members are built in declaration order: site_ first, then the two environment overrides, so
    // registry_ can write its file into site_ inside its initialiser. Its ClientPath points at
    // site_/client. On destruction both variables are restored before site_ goes.
    ConverterSite(const std::string& uiCodePage, const std::string& dbCodePage,
                  const std::string& systemCodePage = "936", bool withLibrary = true)
        : systemCodePage_("CLN_SYSTEM_CODEPAGE", systemCodePage),
          registry_("MARVEST_REGISTRY",
                    site_.Write("registry.ini", "[Software\\KTR\\Marvest]\nClientPath=" +
                                                    site_.Path() + "client\n")) {
        site_.Write("client/MarvestC.ini",
                    "[CodePage]\nUICodePage=" + uiCodePage + "\nDBCodePage=" + dbCodePage + "\n");
        // Copies the real table from CLN_LANGUAGE_FILE. withLibrary false leaves the library out,
        // for the tests of creation without it.
        site_.Write("client/Language", ReadFileText(CLN_LANGUAGE_FILE));
        if (withLibrary)
            site_.Write(std::string("client/") + ConversionLibraryName,
                        ReadFileText(CLN_CONVERSION_LIBRARY));
    }
    // Ends in a slash so file names can be appended directly.
    std::string Client() const { return site_.Path() + "client/"; }

private:
    TempFolder site_;
    ScopedEnv systemCodePage_;
    ScopedEnv registry_;
};

// In these rows the UI kind follows the UI and system pages: a 950 UI gives 2, and a 936 UI on a
// 950 system gives 4. The database kind follows the UI and database pages: a 950 UI over 936 gives
// 2, and a 936 UI over 950 gives 1. A translator exists exactly in the rows with a non-zero UI
// kind.
TEST(CodeConverterTest, CodePagesAndKindsComeFromTheClientSettings) {
    struct Case {
        const char* ui;
        const char* db;
        const char* system;
        int uiKind, dbKind;
        bool translator;
    } cases[] = {
        {"936", "936", "936", 0, 0, false}, {"950", "936", "936", 2, 2, true},
        {"950", "950", "950", 2, 0, true},  {"936", "950", "936", 0, 1, false},
        {"936", "936", "950", 4, 0, true},
    };
    for (const Case& c : cases) {
        ConverterSite site(c.ui, c.db, c.system);
        TCodeConverter converter(nullptr);
        EXPECT_EQ(converter.UICodePage, c.ui);
        EXPECT_EQ(converter.DBCodePage, c.db);
        EXPECT_EQ(converter.SystemCodePage, c.system);
        EXPECT_EQ(converter.UIConvertKind, c.uiKind) << c.ui << " " << c.system;
        EXPECT_EQ(converter.DBConvertKind, c.dbKind) << c.ui << " " << c.db;
        EXPECT_EQ(converter.Translator() != nullptr, c.translator);
    }
}

// Kinds 0 and 1 need no library, so creation succeeds with none on disk. Without a translator,
// kind 1 and ConvertVariant with kind 2 both leave the text as given.
TEST(CodeConverterTest, WithoutConversionNoLibraryIsNeededAndTextsStay) {
    ConverterSite site("936", "950", "936", false);
    TCodeConverter converter(nullptr);
    EXPECT_EQ(converter.Translator(), nullptr);
    EXPECT_EQ(converter.ToScreen("洁净室").AsString(), "洁净室");
    EXPECT_EQ(converter.DBToScreen("潔淨室").AsString(), "潔淨室")
        << "database kind 1 does nothing without a translator";
    EXPECT_EQ(converter.ConvertVariant(2, "洁净室").AsString(), "洁净室");
    EXPECT_EQ(converter.ToBig5Text("洁净室"), "洁净室");
}

// A 950 UI needs the library, so the constructor must throw; FAIL is reached only if it does not.
// The message is compared verbatim.
TEST(CodeConverterTest, MissingLibraryFailsTheCreationUnderATraditionalInterface) {
    ConverterSite site("950", "936", "936", false);
    try {
        TCodeConverter converter(nullptr);
        FAIL() << "no error";
    } catch (const Exception& error) {
        EXPECT_EQ(error.Message(), "Load Library libKtlanguage.so Error!");
    }
}

// site is declared before converter, so the files and variables exist when the converter member is
// constructed.
class TraditionalScreenTest : public ::testing::Test {
protected:
    ConverterSite site{"950", "936"};
    TCodeConverter converter{nullptr};
};

// A 950 UI over a 936 database: both the screen and database directions turn Simplified into
// Traditional, the reverse calls undo them, and an empty text stays empty.
TEST_F(TraditionalScreenTest, ScreenAndDatabaseConversions) {
    EXPECT_EQ(converter.ToScreen("洁净室检验").AsString(), "潔淨室檢驗");
    EXPECT_EQ(converter.FromScreen("潔淨室檢驗").AsString(), "洁净室检验");
    EXPECT_EQ(converter.DBToScreen("洁净室").AsString(), "潔淨室");
    EXPECT_EQ(converter.ScreenToDB("潔淨室").AsString(), "洁净室");
    EXPECT_EQ(converter.ToGBText("潔淨室"), "洁净室");
    EXPECT_EQ(converter.ToBig5Text("洁净室"), "潔淨室");
    EXPECT_EQ(converter.ToBig5Text(""), "");
}

// Nested arrays are rebuilt element by element. The number 12.5 comes back as the string "12.5",
// and the array passed in keeps its Simplified text.
TEST_F(TraditionalScreenTest, ConvertVariantWalksArraysAndTurnsElementsIntoTexts) {
    Variant value = VarArrayOf({VarArrayOf({"洁净", 12.5}), "检验"});
    Variant converted = converter.ConvertVariant(2, value);
    ASSERT_TRUE(converted.IsArray());
    EXPECT_EQ(converted[0][0].AsString(), "潔淨");
    EXPECT_TRUE(converted[0][1].IsString());
    EXPECT_EQ(converted[0][1].AsString(), "12.5");
    EXPECT_EQ(converted[1].AsString(), "檢驗");
    EXPECT_EQ(value[0][0].AsString(), "洁净") << "the value handed in is not changed";

    // A two-dimensional array addressed as At(1,0) and At(2,0). Its Null element also comes back
    // as a string.
    Variant grid = VarArrayCreate(1, 2, 0, 0);
    grid.Array().At(1, 0) = "洁净";
    grid.Array().At(2, 0) = Null();
    Variant convertedGrid = converter.ConvertVariant(2, grid);
    EXPECT_EQ(convertedGrid.Array().At(1, 0).AsString(), "潔淨");
    EXPECT_TRUE(convertedGrid.Array().At(2, 0).IsString());
}

// Outside arrays, Null and Empty keep their type and kind 0 leaves text alone. Kind 4 keeps an
// integer an integer, while kind 2 turns it into text and kind 1 turns Traditional into
// Simplified.
TEST_F(TraditionalScreenTest, ConvertVariantLeavesScalarsOfOtherKindsAlone) {
    EXPECT_TRUE(converter.ConvertVariant(2, Null()).IsNull());
    EXPECT_TRUE(converter.ConvertVariant(2, Variant()).IsEmpty());
    EXPECT_EQ(converter.ConvertVariant(0, "洁净").AsString(), "洁净");
    Variant number = converter.ConvertVariant(4, 12);
    EXPECT_EQ(number.Type(), VarType::Integer) << "kind 4 converts no text";
    EXPECT_EQ(converter.ConvertVariant(2, 12).AsString(), "12");
    EXPECT_EQ(converter.ConvertVariant(1, "潔淨").AsString(), "洁净");
}

// The Language file is replaced with one whose only GB value cannot be parsed. ToScreen must throw
// EConvertError, while FromScreen and ScreenToDB return their input.
TEST(CodeConverterTest, FailedConversionFromTheScreenGivesTheInputBack) {
    ConverterSite site("950", "936");
    WriteFileText(site.Client() + "Language", "[GB]\nGBA1A1=$NOPE\n");
    TCodeConverter converter(nullptr);
    EXPECT_THROW(converter.ToScreen("洁净"), EConvertError);
    EXPECT_EQ(converter.FromScreen("潔淨").AsString(), "潔淨");
    EXPECT_EQ(converter.ScreenToDB("潔淨").AsString(), "潔淨");
}

// Each font starts as Tahoma with the ANSI charset, so a kind that changes nothing (5 here) is
// visible. Kinds 0, 1 and 4 give SimSun with GB2312, and kinds 2 and 3 give SimSun with Big5.
TEST(CodeConverterFontTest, FontsByKind) {
    struct Case {
        int kind;
        const char* name;
        int charset;
    } cases[] = {
        {0, "SimSun", GB2312_CHARSET},      {1, "SimSun", GB2312_CHARSET},
        {4, "SimSun", GB2312_CHARSET},      {2, "SimSun", CHINESEBIG5_CHARSET},
        {3, "SimSun", CHINESEBIG5_CHARSET}, {5, "Tahoma", ANSI_CHARSET},
    };
    for (const Case& c : cases) {
        TFont font;
        font.SetName("Tahoma");
        font.SetCharset(ANSI_CHARSET);
        TCodeConverter::SetFontForKind(c.kind, &font);
        EXPECT_EQ(font.Name(), c.name) << c.kind;
        EXPECT_EQ(font.Charset(), c.charset) << c.kind;
    }
}

// A plain name becomes one entry, and a nested list becomes one entry with its elements joined by
// the 0x03 character. The literal is split after each \x03 because C++ would otherwise read the
// following "C" as another hex digit.
TEST(CodeConverterTest, ExclusionsFromAnArrayOfNamesAndPropertyLists) {
    ConverterSite site("936", "936");
    TCodeConverter converter(nullptr);
    converter.BuildExclusions(VarArrayOf({"lblTitle", VarArrayOf({"edNote", "Caption", "Hint"})}));
    ASSERT_EQ(converter.Exclusions().Count(), 2);
    EXPECT_EQ(converter.Exclusions()[0], "lblTitle");
    EXPECT_EQ(converter.Exclusions()[1], "edNote\x03"
                                         "Caption\x03"
                                         "Hint");
    converter.BuildExclusions(VarArrayOf({"other"}));
    EXPECT_EQ(converter.Exclusions().Count(), 1) << "each build starts afresh";
}

// Both calls go through the published property by name, so the value is set and read back as the
// enum's name text.
TEST(CodeConverterTest, DesignTypeIsPublished) {
    ConverterSite site("936", "936");
    TCodeConverter converter(nullptr);
    SetPropValue(&converter, "DesignType", "dtServer");
    EXPECT_EQ(converter.DesignType(), dtServer);
    EXPECT_EQ(GetPropValue(&converter, "DesignType").AsString(), "dtServer");
}

// A component with texts of its own beyond its published properties.
class TWordPanel : public TComponent, public IConvertibleTexts {
    DECLARE_CLASS(TWordPanel, TComponent)
    explicit TWordPanel(TComponent* owner) : TComponent(owner) {}
    // Starts in Simplified Chinese so a conversion is visible.
    std::string Words = "开始";
    bool Deep = false;
    // Records the deep flag so tests can check what ConvertForm passed on.
    void ConvertTexts(const TCodeConverter& converter, bool deep) override {
        Words = converter.ToScreenText(Words);
        Deep = deep;
    }
};

// Describes the class with no properties, so Words can change only through ConvertTexts.
const TClassInfo& TWordPanel::StaticClass() {
    return DescribeClass<TWordPanel>([](TClassBuilder<TWordPanel>&) {});
}

// ---- forms -------------------------------------------------------------------------------------

/// A form with one component of each kind the conversion treats, texts in Simplified Chinese.
class ConvertFormTest : public ::testing::Test {
protected:
    // Optional so each test chooses its code pages in MakeForm; it is emplaced before the form
    // exists.
    std::optional<ConverterSite> site;
    TForm* form = nullptr;
    TLabel* lblTitle = nullptr;
    TEdit* edNote = nullptr;
    TMemo* memRemark = nullptr;
    TComboBox* cboGrade = nullptr;
    TListBox* lstRooms = nullptr;
    TPopupMenu* pmGrid = nullptr;
    TMenuItem* miCopy = nullptr;
    TListView* lvRooms = nullptr;
    TTreeView* tvAreas = nullptr;
    TStatusBar* sbState = nullptr;
    TStringGrid* sgLimits = nullptr;

    // Every component is owned by the form, so TearDown freeing the form releases them all.
    void MakeForm(const std::string& ui, const std::string& system = "936") {
        site.emplace(ui, "936", system);
        form = NewObject<TForm>(nullptr);
        form->SetCaption("洁净室检验");
        form->SetHint("检验单");
        lblTitle = Make<TLabel>("lblTitle");
        lblTitle->SetCaption("洁净室");
        lblTitle->SetHint("洁净区");
        edNote = Make<TEdit>("edNote");
        edNote->SetText("备注");
        memRemark = Make<TMemo>("memRemark");
        memRemark->Lines()->SetText("第一行\r\n第二行");
        cboGrade = Make<TComboBox>("cboGrade");
        cboGrade->Items()->SetText("动态\r\n静态");
        lstRooms = Make<TListBox>("lstRooms");
        lstRooms->Items()->SetText("无菌室");
        // The menu and its item get an owner and a name but no parent; the item is also added to
        // the menu's items.
        pmGrid = new TPopupMenu(form);
        pmGrid->SetName("pmGrid");
        miCopy = new TMenuItem(form);
        miCopy->SetName("miCopy");
        miCopy->SetCaption("复制");
        pmGrid->Items()->Add(miCopy);
        lvRooms = Make<TListView>("lvRooms");
        lvRooms->Columns()->Add()->SetCaption("房间");
        TListItem* room = lvRooms->Items()->Add();
        room->SetCaption("无菌室");
        room->SubItems()->Add("动态");
        tvAreas = Make<TTreeView>("tvAreas");
        // A root node with one child, read back as Item(0) and Item(1).
        tvAreas->Items()->AddChild(tvAreas->Items()->Add(nullptr, "洁净区"), "无菌室");
        sbState = Make<TStatusBar>("sbState");
        sbState->Panels()->Add()->SetText("浏览");
        sgLimits = Make<TStringGrid>("sgLimits");
        // Two columns and two rows, so cell (1,1) exists.
        sgLimits->SetColCount(2);
        sgLimits->SetRowCount(2);
        sgLimits->SetCells(1, 1, "尘埃粒子");
    }
    // form stays null when MakeForm never ran.
    void TearDown() override {
        if (form)
            form->Free();
    }
    // Sets both owner and parent to the form, so conversions reaching controls by either path find
    // it.
    template <class T> T* Make(const std::string& name) {
        T* control = new T(form);
        control->SetName(name);
        control->SetParent(form);
        return control;
    }
};

// A 950 UI on the default 936 system. The memo's lines read the same in both scripts, so only the
// trailing line break that Text reports differs. Converted list controls become owner drawn, and
// the screen's hint font also gets the Big5 charset.
TEST_F(ConvertFormTest, TraditionalInterfaceConvertsTextsFontsAndStyles) {
    MakeForm("950");
    TCodeConverter converter(form);
    converter.ConvertForm(form, false, true);

    EXPECT_EQ(form->Caption(), "洁净室检验") << "the caption changes only on a Big5 system";
    EXPECT_EQ(form->Hint(), "檢驗單");
    EXPECT_EQ(lblTitle->Caption(), "潔淨室");
    EXPECT_EQ(lblTitle->Hint(), "潔淨區");
    EXPECT_EQ(lblTitle->Font()->Name(), "SimSun");
    EXPECT_EQ(lblTitle->Font()->Charset(), CHINESEBIG5_CHARSET);
    EXPECT_EQ(edNote->Text(), "備注");
    EXPECT_EQ(memRemark->Lines()->Text(), "第一行\r\n第二行\r\n");
    EXPECT_EQ(cboGrade->Items()->Text(), "動態\r\n靜態\r\n");
    EXPECT_EQ(cboGrade->Style(), csOwnerDrawFixed);
    EXPECT_EQ(cboGrade->ItemIndex(), 0) << "a combo box without a selection selects its first item";
    EXPECT_EQ(lstRooms->Items()->Strings(0), "無菌室");
    EXPECT_EQ(lstRooms->Style(), lbOwnerDrawFixed);
    EXPECT_EQ(miCopy->Caption(), "復制");
    EXPECT_TRUE(pmGrid->OwnerDraw());
    EXPECT_EQ(Screen->HintFont()->Charset(), CHINESEBIG5_CHARSET);
    EXPECT_EQ(lvRooms->Columns()->Items(0)->Caption(), "房間");
    EXPECT_EQ(lvRooms->Items()->Item(0)->Caption(), "無菌室");
    EXPECT_EQ(lvRooms->Items()->Item(0)->SubItems()->Strings(0), "動態");
    EXPECT_EQ(tvAreas->Items()->Item(0)->Text(), "潔淨區");
    EXPECT_EQ(tvAreas->Items()->Item(1)->Text(), "無菌室");
    EXPECT_EQ(sbState->Panels()->Items(0)->Text(), "瀏覽");
    EXPECT_EQ(sgLimits->Cells(1, 1), "塵埃粒子");
}

// With deep false, the tree view and string grid keep their texts while the list view still
// changes.
TEST_F(ConvertFormTest, TreeViewsAndGridsOnlyWhenDeep) {
    MakeForm("950");
    TCodeConverter converter(form);
    converter.ConvertForm(form, false, false);
    EXPECT_EQ(tvAreas->Items()->Item(0)->Text(), "洁净区");
    EXPECT_EQ(sgLimits->Cells(1, 1), "尘埃粒子");
    EXPECT_EQ(lvRooms->Items()->Item(0)->Caption(), "無菌室") << "list views are always converted";
}

// The panel has the form as owner and no parent, yet ConvertForm reaches it and passes deep on to
// ConvertTexts.
TEST_F(ConvertFormTest, ComponentsConvertTheirOwnTexts) {
    MakeForm("950");
    auto* panel = new TWordPanel(form);
    TCodeConverter converter(form);
    converter.ConvertForm(form, false, true);
    EXPECT_EQ(panel->Words, "開始");
    EXPECT_TRUE(panel->Deep);
}

// Replacing the tab texts must not reset TabIndex. The navigator is given only two hints, so later
// buttons keep their default hints.
TEST_F(ConvertFormTest, TabSetsKeepTheirTabAndNavigatorsConvertTheirHints) {
    MakeForm("950");
    auto* tabs = Make<TTabSet>("tsAreas");
    tabs->Tabs()->SetText("洁净区\r\n无菌室");
    tabs->SetTabIndex(1);
    auto* navigator = Make<TDBNavigator>("navRooms");
    navigator->Hints()->SetText("第一条\r\n上一条");
    TCodeConverter converter(form);
    converter.ConvertForm(form, false, false);
    EXPECT_EQ(tabs->Tabs()->Text(), "潔淨區\r\n無菌室\r\n");
    EXPECT_EQ(tabs->TabIndex(), 1);
    EXPECT_EQ(navigator->ButtonHint(nbPrior), "上一條");
    EXPECT_EQ(navigator->ButtonHint(nbNext), "Next record") << "a missing hint keeps the default";
}

// The first pass, with deep false, leaves the grid alone; the second converts its cells, cell
// hints and row hints. OwnColFont(1) gives column 1 a font of its own, which gets the Big5
// charset.
TEST_F(ConvertFormTest, AlignedGridsConvertCellsHintsAndFontsWhenDeep) {
    MakeForm("950");
    auto* grid = Make<TAlignedStringGrid>("agLimits");
    grid->SetCells(1, 1, "尘埃粒子");
    grid->SetCellHint(1, 1, "静态");
    grid->RowHints()->SetText("动态");
    grid->OwnColFont(1)->SetName("Arial");
    TCodeConverter converter(form);
    converter.ConvertForm(form, false, false);
    EXPECT_EQ(grid->Cells(1, 1), "尘埃粒子") << "grids only when deep";
    converter.ConvertForm(form, false, true);
    EXPECT_EQ(grid->Cells(1, 1), "塵埃粒子");
    EXPECT_EQ(grid->CellHint(1, 1), "靜態");
    EXPECT_EQ(grid->RowHints()->Strings(0), "動態");
    EXPECT_EQ(grid->ColFont(1)->Charset(), CHINESEBIG5_CHARSET);
}

// The csSimple style survives, unlike csDropDown, which turns owner drawn. The selected index
// survives too, and Text shows the converted second item.
TEST_F(ConvertFormTest, ComboBoxKeepsItsSelectedItem) {
    MakeForm("950");
    cboGrade->SetStyle(csSimple);
    cboGrade->SetItemIndex(1);
    TCodeConverter converter(form);
    converter.ConvertForm(form, false, false);
    EXPECT_EQ(cboGrade->ItemIndex(), 1);
    EXPECT_EQ(cboGrade->Style(), csSimple);
    EXPECT_EQ(cboGrade->Text(), "靜態");
}

// "LBLTITLE" matches lblTitle, and a name with a property excludes only that property, so the hint
// and font still change. Both controls lose ParentFont. The later ConvertForm call shows that the
// exclusions held for that one call only.
TEST_F(ConvertFormTest, ExcludedPropertiesAndComponentsStay) {
    MakeForm("950");
    TCodeConverter converter(form);
    converter.ConvertFormExcept(form, VarArrayOf({VarArrayOf({"LBLTITLE", "Caption"}), "edNote"}),
                                false);
    EXPECT_EQ(lblTitle->Caption(), "洁净室");
    EXPECT_EQ(lblTitle->Hint(), "潔淨區");
    EXPECT_EQ(lblTitle->Font()->Charset(), CHINESEBIG5_CHARSET);
    EXPECT_FALSE(lblTitle->ParentFont());
    EXPECT_EQ(edNote->Text(), "备注") << "a name alone excludes the whole component";
    EXPECT_FALSE(edNote->ParentFont());
    EXPECT_EQ(memRemark->Lines()->Strings(0), "第一行");
    EXPECT_EQ(lstRooms->Items()->Strings(0), "無菌室");

    converter.ConvertForm(form, false, false);
    EXPECT_EQ(edNote->Text(), "備注") << "without exclusions everything is converted";
}

// With kind 4, only the form caption turns Traditional and the other texts stay. The combo box
// becomes csOwnerDrawVariable rather than the fixed style seen with kind 2, and fonts become
// SimSun with GB2312.
TEST_F(ConvertFormTest, GBInterfaceOnABig5SystemChangesFontsAndTheCaptionOnly) {
    MakeForm("936", "950");
    TCodeConverter converter(form);
    ASSERT_EQ(converter.UIConvertKind, 4);
    converter.ConvertForm(form, false, true);
    EXPECT_EQ(form->Caption(), "潔淨室檢驗");
    EXPECT_EQ(lblTitle->Caption(), "洁净室");
    EXPECT_EQ(cboGrade->Items()->Strings(0), "动态");
    EXPECT_EQ(cboGrade->Style(), csOwnerDrawVariable) << "styles change for every kind but 0";
    EXPECT_EQ(lblTitle->Font()->Charset(), GB2312_CHARSET);
    EXPECT_EQ(lblTitle->Font()->Name(), "SimSun");
}

// With kind 0, the fonts, styles and owner drawing keep their designed values.
TEST_F(ConvertFormTest, WithoutConversionTheFormStaysAsDesigned) {
    MakeForm("936");
    TCodeConverter converter(form);
    converter.ConvertForm(form, false, true);
    EXPECT_EQ(lblTitle->Caption(), "洁净室");
    EXPECT_EQ(lblTitle->Font()->Name(), "MS Sans Serif");
    EXPECT_EQ(cboGrade->Style(), csDropDown);
    EXPECT_FALSE(pmGrid->OwnerDraw());
}

// The driver is given one answer. The empty message returns 0 and records no dialog, as the count
// of one shows. On a 936 system the text gains six trailing blanks, and the caption is the form's
// caption as set.
TEST_F(ConvertFormTest, MessageDialogUsesTheFormsCaptionAndTheFontOfTheKind) {
    MakeForm("950");
    form->SetWindowState(wsMinimized);
    TCodeConverter converter(form);
    TScriptedDriver driver;
    driver.AnswerDialog(mrYes);
    EXPECT_EQ(converter.MessageDialog("保存吗?", mtConfirmation, {mbYes, mbNo}), mrYes);
    EXPECT_EQ(converter.MessageDialog("", mtConfirmation, {mbYes, mbNo}), 0);
    EXPECT_EQ(driver.Problems(), "");
    ASSERT_EQ(driver.Dialogs().size(), 1U);
    const TDialogRecord& dialog = driver.Dialogs()[0];
    EXPECT_EQ(dialog.Text, "保存吗?      ") << "six blanks on a GB system";
    EXPECT_EQ(dialog.Caption, "洁净室检验");
    EXPECT_EQ(dialog.FontName, "SimSun");
    EXPECT_EQ(dialog.FontCharset, CHINESEBIG5_CHARSET);
    EXPECT_EQ(dialog.ButtonNames(), "Yes,No");
    EXPECT_EQ(form->WindowState(), wsNormal) << "the minimised form is restored first";
}

// With both pages 950, the text is shown exactly as given.
TEST_F(ConvertFormTest, MessageDialogOnABig5SystemHasNoBlanksAdded) {
    MakeForm("950", "950");
    TCodeConverter converter(form);
    TScriptedDriver driver;
    driver.AnswerDialog(mrOk);
    converter.MessageDialog("OK?", mtInformation, {mbOK});
    ASSERT_EQ(driver.Dialogs().size(), 1U);
    EXPECT_EQ(driver.Dialogs()[0].Text, "OK?");
}

} // namespace
