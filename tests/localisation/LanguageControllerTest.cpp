/*
 * Tests the single-message lookups and the language controller against a temporary site. The
 * LanguageSite fixture writes a registry file naming a client and a server root, and gives each
 * root an ini with its UI code page. A code page maps to a language code, and the code names the
 * MultiLanguage/<code>/ folder that holds the .Lng XML packages. GetLangFolder, GetLangMessage and
 * ReadLangMessage read one message at a time. TKtLangController opens a whole package, from a file
 * or from inline text, and its Reader relabels a form's components from elements named after them.
 * It fires events around opening, closing and each component it loads.
 */
#include "localisation/LanguageController.h"

#include "platform/components/TypInfo.h"
#include "platform/controls/Forms.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/FileUtils.h"
#include "platform/widgets/ExtCtrls.h"
#include "platform/widgets/ListViews.h"
#include "platform/widgets/StdCtrls.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

/// A site whose client and server roots have their own user-interface code pages.
class LanguageSite : public ::testing::Test {
protected:
    // Every file a test writes goes below this folder, and Client() and Server() are built from
    // its path.
    TempFolder site;
    // Held in an optional so SetCodePages can rebind the variable; emplace destroys the previous
    // ScopedEnv before it constructs the new one.
    std::optional<ScopedEnv> registry;
    // Pins the system code page for every test, so results do not depend on the machine's own
    // setting.
    ScopedEnv systemCodePage{"CLN_SYSTEM_CODEPAGE", "1252"};

    // By default the client (437) resolves to ENG and the server (950) to CHT, as
    // LangCodeOfCodePage's test shows.
    void SetUp() override { SetCodePages("437", "950"); }

    // May be called again in the middle of a test. The next lookup already sees the new code pages
    // (see the 1252 check after the second call), so nothing caches them.
    void SetCodePages(const std::string& client, const std::string& server) {
        registry.emplace(
            "MARVEST_REGISTRY",
            site.Write("registry.ini", "[Software\\KTR\\Marvest]\nClientPath=" + Client() +
                                           "\nServerPath=" + Server() + "\n"));
        // Each root carries its own ini, so the client side and the server side can resolve to
        // different languages.
        site.Write("client/MarvestC.ini", "[CodePage]\nUICodePage=" + client + "\n");
        site.Write("server/MarvestS.ini", "[CodePage]\nUICodePage=" + server + "\n");
    }
    std::string Client() const { return site.Path() + "client/"; }
    std::string Server() const { return site.Path() + "server/"; }
    // The root is absolute while site.Write takes a relative path, so the site prefix is cut off.
    // For example, Client()+"MultiLanguage/ENG/TfrmBase.Lng" is written as
    // "client/MultiLanguage/ENG/TfrmBase.Lng". The full path that site.Write gives back is
    // returned.
    std::string WritePackage(const std::string& root, const std::string& code,
                             const std::string& name, const std::string& xml) {
        return site.Write(
            root.substr(site.Path().size()) + "MultiLanguage/" + code + "/" + name + ".Lng", xml);
    }
};

// Only these three code pages name a language; any other value, the empty string included, gives
// an empty code.
TEST(LanguageCodeTest, CodePagesWithALanguage) {
    EXPECT_EQ(LangCodeOfCodePage("936"), "CHS");
    EXPECT_EQ(LangCodeOfCodePage("950"), "CHT");
    EXPECT_EQ(LangCodeOfCodePage("437"), "ENG");
    EXPECT_EQ(LangCodeOfCodePage("1252"), "");
    EXPECT_EQ(LangCodeOfCodePage(""), "");
}

// A folder is returned only once it exists on disk, and always with a trailing slash. A code page
// with no language gives an empty folder even though packages exist.
TEST_F(LanguageSite, LanguageFolderBySideAndCodePage) {
    EXPECT_EQ(GetLangFolder(dtClient), "") << "the folder does not exist yet";
    WritePackage(Client(), "ENG", "TfrmBase", "<TfrmBase/>");
    WritePackage(Server(), "CHT", "TfrmBase", "<TfrmBase/>");
    EXPECT_EQ(GetLangFolder(dtClient), Client() + "MultiLanguage/ENG/");
    EXPECT_EQ(GetLangFolder(dtServer), Server() + "MultiLanguage/CHT/");
    SetCodePages("1252", "950");
    EXPECT_EQ(GetLangFolder(dtClient), "") << "no language for code page 1252";
}

// Each failure gives back the caller's default and raises nothing: a missing element, an element
// with no Msg attribute, a class with no package, or a name that cannot form a file path.
TEST_F(LanguageSite, MessagesFromThePackageOfAClass) {
    WritePackage(Client(), "ENG", "TfrmBase",
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                 "<TfrmBase Caption=\"Base\">\n"
                 "  <SaveAsk Msg=\"Save the changes?\"/>\n"
                 "  <pnlHead><SaveAsk Msg=\"second\"/></pnlHead>\n"
                 "  <NoText Other=\"x\"/>\n"
                 "</TfrmBase>\n");
    EXPECT_EQ(GetLangMessage(dtClient, "TfrmBase", "SaveAsk", "保存?"), "Save the changes?");
    EXPECT_EQ(GetLangMessage(dtClient, "TfrmBase", "Missing", "缺省"), "缺省");
    EXPECT_EQ(GetLangMessage(dtClient, "TfrmBase", "NoText", "缺省"), "缺省");
    EXPECT_EQ(GetLangMessage(dtClient, "TfrmOther", "SaveAsk", "缺省"), "缺省");
    EXPECT_EQ(GetLangMessage(dtClient, "TfrmBase", "bad name!", "缺省"), "缺省")
        << "a name that makes no valid path";
}

// The package bytes are encoded in code page 936 to match the GB2312 declaration. The lookup must
// honour that declaration to give back the same text as a UTF-8 string.
TEST_F(LanguageSite, MessageOfAPackageDeclaredInGB2312) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"GB2312\"?><T><Ask Msg=\"保存吗\"/></T>";
    std::string file = site.Write("gb.Lng", EncodeToCodePage(xml, 936));
    EXPECT_EQ(ReadLangMessage(file, "Ask", ""), "保存吗");
}

// An unparsable file, an empty file, a missing file and an empty path all give the default rather
// than an error.
TEST_F(LanguageSite, BrokenOrMissingPackageGivesTheDefaultMessage) {
    std::string broken = site.Write("broken.Lng", "<TfrmBase><SaveAsk Msg=\"x\"></TfrmBase>");
    std::string empty = site.Write("empty.Lng", "");
    for (const std::string& file : {broken, empty, site.Path() + "none.Lng", std::string()})
        EXPECT_EQ(ReadLangMessage(file, "SaveAsk", "缺省"), "缺省") << file;
}

// With both sides on a code page that has no language, GetLangFolder is empty, and <class>.Lng is
// looked up relative to the working directory instead.
TEST_F(LanguageSite, WithoutALanguageCodeTheCurrentFolderIsAsked) {
    SetCodePages("1252", "1252");
    site.Write("here/TfrmHere.Lng",
               "<TfrmHere><SaveAsk Msg=\"from the current folder\"/></TfrmHere>");
    std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(site.Path() + "here");
    std::string found = GetLangMessage(dtClient, "TfrmHere", "SaveAsk", "缺省");
    std::string missing = GetLangMessage(dtClient, "TNoSuchClass", "SaveAsk", "缺省");
    // The working directory is restored before any check, so later tests run from the original
    // folder whatever the results here.
    std::filesystem::current_path(before);
    EXPECT_EQ(found, "from the current folder");
    EXPECT_EQ(missing, "缺省");
}

// ---- the controller ------------------------------------------------------------------------

class LangControllerTest : public LanguageSite {
protected:
    // The controller has no owner; the fixture's lifetime alone governs it.
    TKtLangController controller{nullptr};
    // Records the controller's open and close events in the order they fire.
    std::vector<std::string> events;

    // The base SetUp must run first so the registry and the ini files exist before any package
    // name is resolved.
    void SetUp() override {
        LanguageSite::SetUp();
        controller.BeforeOpen = [this](TObject*) { events.push_back("BeforeOpen"); };
        controller.AfterOpen = [this](TObject*) { events.push_back("AfterOpen"); };
        controller.BeforeClose = [this](TObject*) { events.push_back("BeforeClose"); };
        controller.AfterClose = [this](TObject*) { events.push_back("AfterClose"); };
    }
};

// The file name is the language folder plus the package name plus ".Lng". Setting the same name
// again keeps the package open. A different name closes it and does not reopen it, so only the two
// close events are added.
TEST_F(LangControllerTest, PackageNameGivesTheFileInTheLanguageFolder) {
    WritePackage(Client(), "ENG", "TfrmBase", "<TfrmBase Caption=\"Base\"/>");
    controller.SetLangPackageName("TfrmBase");
    EXPECT_EQ(controller.FileName(), Client() + "MultiLanguage/ENG/TfrmBase.Lng");
    controller.SetActive(true);
    EXPECT_TRUE(controller.Active());
    EXPECT_EQ(events, (std::vector<std::string>{"BeforeOpen", "AfterOpen"}));

    controller.SetLangPackageName("TfrmBase");
    EXPECT_TRUE(controller.Active()) << "the same name again keeps the package";

    controller.SetLangPackageName("TfrmOther");
    EXPECT_FALSE(controller.Active());
    EXPECT_EQ(events,
              (std::vector<std::string>{"BeforeOpen", "AfterOpen", "BeforeClose", "AfterClose"}));
}

// The design type picks the root: the server's 950 code page leads to its CHT folder.
TEST_F(LangControllerTest, ServerDesignTypeUsesTheServerRoot) {
    WritePackage(Server(), "CHT", "TfrmBase", "<TfrmBase/>");
    controller.SetDesignType(dtServer);
    controller.SetLangPackageName("TfrmBase");
    EXPECT_EQ(controller.FileName(), Server() + "MultiLanguage/CHT/TfrmBase.Lng");
}

// The form is named frmBase, and the inline root element's Caption overwrites the design-time
// caption.
TEST_F(LangControllerTest, TextGivenInCodeIsUsedInsteadOfTheFile) {
    // A package file of the same name says otherwise: the text given in code wins.
    WritePackage(Client(), "ENG", "TfrmBase", "<TfrmBase Caption=\"from the file\"/>");
    controller.SetLangPackageName("TfrmBase");
    controller.SetXMLText("<TfrmBase Caption=\"inline\"/>");
    controller.SetActive(true);
    EXPECT_TRUE(controller.Active());
    std::unique_ptr<TForm, TFreeObject> form{NewObject<TForm>(nullptr)};
    form->SetName("frmBase");
    form->SetCaption("设计时");
    controller.Reader().ReadComponent(form.get());
    EXPECT_EQ(form->Caption(), "inline");
}

// Activating with neither a package name nor inline text fails with a fixed message. A package
// that cannot be parsed fails with the parser's reason, which names the offending element.
TEST_F(LangControllerTest, OpeningErrors) {
    try {
        controller.SetActive(true);
        FAIL() << "no error without a file name";
    } catch (const ELanguageControllerError& error) {
        EXPECT_EQ(error.Message(), "Cannot Find File !");
    }
    // Inline text makes the next activation parse this text instead of looking for a file.
    controller.SetXMLText("<TfrmBase><unclosed></TfrmBase>");
    try {
        controller.SetActive(true);
        FAIL() << "no error for a broken package";
    } catch (const ELanguageControllerError& error) {
        EXPECT_NE(error.Message().find("TfrmBase"), std::string::npos) << "the parser's reason";
    }
    // A failed activation leaves the controller inactive, so Reader refuses to work.
    EXPECT_FALSE(controller.Active());
    EXPECT_THROW(controller.Reader(), ELanguageControllerError);

    WritePackage(Client(), "ENG", "TfrmBase", "");
    controller.SetLangPackageName("TfrmBase");
    EXPECT_THROW(controller.SetActive(true), ELanguageControllerError) << "an empty file";
}

// Reader raises its own message when no activation has ever happened.
TEST_F(LangControllerTest, ReaderNeedsAnActivePackage) {
    try {
        controller.Reader();
        FAIL() << "no error";
    } catch (const ELanguageControllerError& error) {
        EXPECT_EQ(error.Message(), "No active LanguageController!");
    }
}

// While the component is flagged csLoading, SetActive(true) is held back; Loaded() then performs
// the activation.
TEST_F(LangControllerTest, ActivationWhileLoadingWaitsForTheEndOfLoading) {
    controller.SetXMLText("<TfrmBase/>");
    controller.SetComponentState(csLoading, true);
    controller.SetActive(true);
    EXPECT_FALSE(controller.Active());
    controller.Loaded();
    EXPECT_TRUE(controller.Active());
}

// The controller's properties are reachable by name through the type information. DesignType is
// set from its enum identifier.
TEST_F(LangControllerTest, PublishedProperties) {
    SetPropValue(&controller, "DesignType", "dtServer");
    EXPECT_EQ(controller.DesignType(), dtServer);
    TStrings names;
    names.Add(" lblTitle ");
    SetObjectProp(&controller, "ExcludeControls", &names);
    // Assigning ExcludeControls copies the text into the controller's own list, with the
    // surrounding spaces kept.
    EXPECT_EQ(controller.ExcludeControls()->Text(), " lblTitle \r\n") << "copied";
    EXPECT_NE(controller.ExcludeControls(), &names);
    for (const char* event : {"BeforeOpen", "AfterOpen", "BeforeClose", "AfterClose",
                              "BeforeLoadComponent", "AfterLoadComponent"})
        EXPECT_EQ(PropType(&controller, event), tkMethod) << event;
}

// ---- relabelling components --------------------------------------------------------------------

// A component with a collection of columns, each with a title: the shape of a grid's columns.
class TPathTestTitle : public TPersistent {
    DECLARE_CLASS(TPathTestTitle, TPersistent)
    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& caption) { caption_ = caption; }

private:
    std::string caption_;
};

// A collection item that owns one title object; a grid holds these items as its columns.
class TPathTestColumn : public TCollectionItem {
    DECLARE_CLASS(TPathTestColumn, TCollectionItem)
    explicit TPathTestColumn(TCollection* collection) : TCollectionItem(collection) {}
    TPathTestTitle* Title() const { return title_.get(); }
    int Width() const { return width_; }
    void SetWidth(int width) { width_ = width; }

private:
    // Created along with the column, so a path such as Title.Caption always finds an object.
    std::unique_ptr<TPathTestTitle> title_ = std::make_unique<TPathTestTitle>();
    // Starts at 64, so a test can tell whether a Width attribute was applied.
    int width_ = 64;
};

// Owns its column collection; it is a plain component, not a control.
class TPathTestGrid : public TComponent {
    DECLARE_CLASS(TPathTestGrid, TComponent)
    explicit TPathTestGrid(TComponent* owner) : TComponent(owner) {}
    TCollectionOf<TPathTestColumn>* Columns() const { return columns_.get(); }

private:
    std::unique_ptr<TCollectionOf<TPathTestColumn>> columns_ =
        std::make_unique<TCollectionOf<TPathTestColumn>>();
};

// Publishing Caption with both a getter and a setter is what lets a package attribute path end in
// Title.Caption.
const TClassInfo& TPathTestTitle::StaticClass() {
    return DescribeClass<TPathTestTitle>([](TClassBuilder<TPathTestTitle>& c) {
        c.Prop("Caption", &TPathTestTitle::Caption, &TPathTestTitle::SetCaption);
    });
}
const TClassInfo& TPathTestColumn::StaticClass() {
    return DescribeClass<TPathTestColumn>([](TClassBuilder<TPathTestColumn>& c) {
        // Title is published as an object property with a getter only, so a path can step into it
        // but cannot replace it.
        c.Object("Title", &TPathTestColumn::Title);
        c.Prop("Width", &TPathTestColumn::Width, &TPathTestColumn::SetWidth);
    });
}
// Publishing Columns as an object lets a path such as Columns.Columns_2 index into the collection.
const TClassInfo& TPathTestGrid::StaticClass() {
    return DescribeClass<TPathTestGrid>(
        [](TClassBuilder<TPathTestGrid>& c) { c.Object("Columns", &TPathTestGrid::Columns); });
}

/// A form with a few components, relabelled from a package given in code.
class ReadComponentTest : public LangControllerTest {
protected:
    TForm* form = nullptr;
    TLabel* lblTitle = nullptr;
    TComboBox* cboGrade = nullptr;
    TMemo* memRemark = nullptr;
    TPanel* pnlHead = nullptr;
    TLabel* lblInner = nullptr;
    TPathTestGrid* gdHead = nullptr;
    // Holds "name<element" for each BeforeLoadComponent and "name>" for each AfterLoadComponent.
    std::vector<std::string> loads;

    // Every control is owned by the form. lblInner's parent is pnlHead, yet the form still owns
    // it, and that is why the reader visits it.
    void SetUp() override {
        LangControllerTest::SetUp();
        form = NewObject<TForm>(nullptr);
        form->SetName("frmTest");
        lblTitle = Make<TLabel>("lblTitle", form);
        cboGrade = Make<TComboBox>("cboGrade", form);
        // Three items with the second one selected, so the selection can be checked after the
        // lines change.
        cboGrade->Items()->SetText("A\r\nB\r\nC");
        cboGrade->SetItemIndex(1);
        memRemark = Make<TMemo>("memRemark", form);
        pnlHead = Make<TPanel>("pnlHead", form);
        lblInner = Make<TLabel>("lblInner", pnlHead);
        // The grid is owned by the form but has no parent, being a component rather than a
        // control.
        gdHead = new TPathTestGrid(form);
        gdHead->SetName("gdHead");
        // Adds three columns, 0 to 2, so index 7 in the path test lies out of range.
        for (int i = 0; i < 3; ++i)
            gdHead->Columns()->Add();
        controller.BeforeLoadComponent = [this](TComponent* component, xmlNodePtr element) {
            loads.push_back(component->Name() + "<" + reinterpret_cast<const char*>(element->name));
        };
        controller.AfterLoadComponent = [this](TComponent* component, xmlNodePtr) {
            loads.push_back(component->Name() + ">");
        };
    }
    // Freeing the form frees every component it owns, including those each test adds.
    void TearDown() override { form->Free(); }

    // The owner is always the form and only the parent varies.
    template <class T> T* Make(const std::string& name, TWinControl* parent) {
        T* control = new T(form);
        control->SetName(name);
        control->SetParent(parent);
        return control;
    }
    // Each call replaces the inline package and activates it again before reading the whole form.
    void Relabel(const std::string& xml) {
        controller.SetXMLText(xml);
        controller.SetActive(true);
        controller.Reader().ReadComponent(form);
    }
};

// The form takes the root element's attributes. A child element is matched to a component by name
// even inside an unrelated wrapper element. Dotted names reach sub-objects, and set values such as
// "[fsBold]" are read from their text form.
TEST_F(ReadComponentTest, RootGoesToTheFormAndElementsToComponentsByName) {
    Relabel("<TfrmTest Caption=\"Inspection\" Hint=\"record\">"
            "  <lblTitle Caption=\"Cleanroom\" Font.Name=\"Arial\" Font.Style=\"[fsBold]\"/>"
            "  <group><lblInner Caption=\"nested anywhere\"/></group>"
            "</TfrmTest>");
    EXPECT_EQ(form->Caption(), "Inspection");
    EXPECT_EQ(form->Hint(), "record");
    EXPECT_EQ(lblTitle->Caption(), "Cleanroom");
    EXPECT_EQ(lblTitle->Font()->Name(), "Arial");
    EXPECT_TRUE(lblTitle->Font()->Style().Contains(fsBold));
    EXPECT_EQ(lblInner->Caption(), "nested anywhere") << "owned components are read too";
    EXPECT_EQ(loads, (std::vector<std::string>{"frmTest<TfrmTest", "frmTest>", "lblTitle<lblTitle",
                                               "lblTitle>", "lblInner<lblInner", "lblInner>"}));
}

// Items_N writes line N and adds empty lines when the list is too short. For example, Items_5="F"
// on the three lines a, B, C gives a, B, C, "", "", F. ItemIndex is kept, and Lines_1 on an empty
// memo gives "" followed by "second".
TEST_F(ReadComponentTest, ItemsIndexAppendsLinesAndKeepsTheSelection) {
    Relabel("<T><cboGrade Items_5=\"F\" Items_0=\"a\"/><memRemark Lines_1=\"second\"/></T>");
    EXPECT_EQ(cboGrade->Items()->Text(), "a\r\nB\r\nC\r\n\r\n\r\nF\r\n");
    EXPECT_EQ(cboGrade->ItemIndex(), 1);
    EXPECT_EQ(memRemark->Lines()->Text(), "\r\nsecond\r\n");
}

// With 3 items, Items_10002 is allowed while Items_10003 is not, and with an empty memo
// Lines_10000 is refused. So an index may reach at most Count + 9999, measured before the
// attribute is applied.
TEST_F(ReadComponentTest, LineIndexFarBeyondTheListIsRefused) {
    // Up to ten thousand lines beyond those a list has may be added; an index far beyond them
    // would append lines one by one and hang the form.
    Relabel("<T><memRemark Lines_999999999=\"hang\" Lines_10000=\"refused\" Lines_0=\"kept\"/>"
            "<cboGrade Items_10003=\"refused\" Items_10002=\"last allowed\"/></T>");
    EXPECT_EQ(memRemark->Lines()->Text(), "kept\r\n");
    ASSERT_EQ(cboGrade->Items()->Count(), 10003);
    EXPECT_EQ(cboGrade->Items()->Strings(10002), "last allowed");
}

// A path crosses the collection property, an item index and the item's sub-object. Index 7 is
// skipped without error, and column 1 stays untouched.
TEST_F(ReadComponentTest, PathsThroughCollections) {
    Relabel("<T><gdHead Columns.Columns_2.Title.Caption=\"Grade\" Columns.Columns_0.Width=\"90\""
            " Columns.Columns_7.Title.Caption=\"out of range\"/></T>");
    EXPECT_EQ(gdHead->Columns()->Items(2)->Title()->Caption(), "Grade");
    EXPECT_EQ(gdHead->Columns()->Items(0)->Width(), 90);
    EXPECT_EQ(gdHead->Columns()->Items(1)->Title()->Caption(), "");
}

// Unlike string lists, list view and tree view items are never added: Items_4 changes nothing and
// the count stays 1. Tree nodes are numbered in flat order, so Item(1) is the child "B".
TEST_F(ReadComponentTest, PathsIntoListViewsAndTreeViews) {
    auto* lvRooms = Make<TListView>("lvRooms", form);
    lvRooms->Columns()->Add();
    lvRooms->Items()->Add();
    auto* tvAreas = Make<TTreeView>("tvAreas", form);
    tvAreas->Items()->AddChild(tvAreas->Items()->Add(nullptr, "A"), "B");
    Relabel("<T><lvRooms Columns_0.Caption=\"Room\" Items_0.Caption=\"Sterile\""
            " Items_0.ImageIndex=\"2\" Items_4.Caption=\"none\"/>"
            "<tvAreas Items_1.Text=\"Lab\" Items_0.ImageIndex=\"3\"/></T>");
    EXPECT_EQ(lvRooms->Columns()->Items(0)->Caption(), "Room");
    EXPECT_EQ(lvRooms->Items()->Item(0)->Caption(), "Sterile");
    EXPECT_EQ(lvRooms->Items()->Item(0)->ImageIndex(), 2);
    EXPECT_EQ(lvRooms->Items()->Count(), 1);
    EXPECT_EQ(tvAreas->Items()->Item(1)->Text(), "Lab");
    EXPECT_EQ(tvAreas->Items()->Item(0)->ImageIndex(), 3);
}

// A wrong value, an unknown property or an unknown sub-object each skip only that attribute.
// Colour identifiers such as clRed are accepted as values.
TEST_F(ReadComponentTest, AttributesThatLeadNowhereChangeNothing) {
    Relabel("<T><lblTitle Color=\"no colour\" NoSuch=\"x\" Font.NoSuch=\"y\" Nothing.Caption=\"z\""
            " Hint=\"kept going\" Font.Color=\"clRed\"/></T>");
    EXPECT_EQ(lblTitle->Hint(), "kept going") << "a failed attribute does not stop the others";
    EXPECT_EQ(lblTitle->Font()->Color(), clRed) << "colour names are accepted";
    EXPECT_EQ(lblTitle->Caption(), "");
}

// The whole second element is ignored, so its Hint is not applied either.
TEST_F(ReadComponentTest, OnlyTheFirstElementOfANameCounts) {
    Relabel("<T><lblTitle Caption=\"first\"/><lblTitle Caption=\"second\" Hint=\"h\"/></T>");
    EXPECT_EQ(lblTitle->Caption(), "first");
    EXPECT_EQ(lblTitle->Hint(), "");
}

// Names in the exclude list match case-insensitively and ignore surrounding spaces, so " LBLTITLE
// " excludes lblTitle.
TEST_F(ReadComponentTest, ExcludedComponentsStayAsTheyAre) {
    controller.ExcludeControls()->Add(" LBLTITLE ");
    Relabel("<T><lblTitle Caption=\"changed\"/><lblInner Caption=\"inner\"/></T>");
    EXPECT_EQ(lblTitle->Caption(), "");
    EXPECT_EQ(lblInner->Caption(), "inner");

    TStrings names;
    names.Add("lblInner");
    // The reader is not reactivated, yet the new list applies at its next ReadComponent.
    controller.SetExcludeControls(&names);
    controller.Reader().ReadComponent(form);
    EXPECT_EQ(lblTitle->Caption(), "changed") << "the active reader takes the new list at once";
}

// A data module takes the root element's attributes just as a form does. Tag is converted from the
// text "7".
TEST_F(ReadComponentTest, DataModuleTakesTheRootElement) {
    auto* module = NewObject<TDataModule>(nullptr);
    controller.SetXMLText("<TdmTest Tag=\"7\"/>");
    controller.SetActive(true);
    controller.Reader().ReadComponent(module);
    EXPECT_EQ(module->Tag(), 7);
    // Tag is reset first, so any value the root element applied would show.
    lblTitle->SetTag(0);
    controller.Reader().ReadComponent(lblTitle);
    EXPECT_EQ(lblTitle->Tag(), 0) << "other components do not take the root element";
    module->Free();
}

} // namespace
