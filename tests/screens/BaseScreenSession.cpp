// A document screen on the base form, started on the demo site the way the work center starts
// it: the host manager with its validator, look-up window and counter, the in-process
// application server for the data module, the user's rights from the server data. This test
// program's name contains "Corvane", so its screens run hosted.
#include "data/ModuleSession.h"

#include "data/ClientCodePage.h"

#include "data/BaseCD.h"
#include "data/SocketConnection.h"
#include "outside/host/CharacterForm.h"
#include "outside/host/HostManager.h"
#include "outside/host/PickListForm.h"
#include "outside/vault/DocumentVault.h"
#include "platform/controls/Keys.h"
#include "platform/controls/Menus.h"
#include "platform/dataaware/DBCtrls.h"
#include "platform/datasets/DBClient.h"
#include "platform/rtl/FileUtils.h"
#include "platform/widgets/ComCtrls.h"
#include "platform/widgets/ExtCtrls.h"
#include "platform/widgets/StdCtrls.h"
#include "runtime/PropHelpers.h"
#include "screens/BaseCF.h"
#include "support/SourceFolder.h"

#include <filesystem>

namespace {

// A data module whose connection names the application server class and whose main client dataset
// uses the provider "pvdMain".
class TTestHeaderModule : public TdmBase {
    DECLARE_CLASS(TTestHeaderModule, TdmBase)
    explicit TTestHeaderModule(TComponent* owner) : TdmBase(owner) {
        MIDAS->SetServerName(AppServerClassName);
        cdsMain->SetProviderName("pvdMain");
    }
};

// Nothing is added to the description; registering the class lets the screen's DataModuleClass
// hand it to the base form.
const TClassInfo& TTestHeaderModule::StaticClass() {
    return DescribeClass<TTestHeaderModule>([](TClassBuilder<TTestHeaderModule>&) {});
}
REGISTER_CLASS(TTestHeaderModule)

/// The screen: TA004 (the cleanroom) is looked up with F2 in the host's look-up window.
class TTestBaseScreen : public TfrmBase {
    DECLARE_CLASS(TTestBaseScreen, TfrmBase)
    explicit TTestBaseScreen(TComponent* owner) : TfrmBase(owner) {}

    // These pointers are filled from the form file through the names given in StaticClass.
    TDBEdit* edTA001 = nullptr;
    TDBEdit* edTA003 = nullptr;
    TDBEdit* edTA004 = nullptr;
    TLabel* lblTA001 = nullptr;
    TPageControl* pgHead = nullptr;
    TTabSheet* tbsMain = nullptr;
    TTabSheet* tbsRoom = nullptr;
    TPanel* pnlFoot = nullptr;
    // Records each lookup key the screen receives, with the focused control's name for F3 and F4.
    std::vector<std::string> Keys;

    const TClassInfo* DataModuleClass() const override { return &TTestHeaderModule::StaticClass(); }

    // The base creates the module first; the three edits are bound to its main source only when a
    // module exists.
    void InitDataModule() override {
        TfrmBase::InitDataModule();
        if (TdmBase* module = BaseModule())
            for (TDBEdit* edit : {edTA001, edTA003, edTA004})
                edit->SetDataSource(module->dsMain);
    }

    // When a required field is empty nothing is posted and the state stays as it was; otherwise
    // the header is posted and the screen returns to browse.
    bool SaveRecord() override {
        if (!CheckRequired(Header()))
            return false;
        Header()->Post();
        SetState(StateBrowse);
        return true;
    }

    // The base handler runs first, then the key is logged; only the cleanroom edit opens a
    // look-up, on the header's TA004 field.
    void LookupF2(Word& key, TWinControl* control) override {
        TfrmBase::LookupF2(key, control);
        Keys.push_back("F2");
        if (control == edTA004)
            OpenLookup(Header()->FieldByName("TA004"), "GMPME", Variant(), "01");
    }
    // "-" stands in the log when no control has focus.
    void LookupF3(Word& key, TWinControl* control) override {
        TfrmBase::LookupF3(key, control);
        Keys.push_back("F3 " + (control ? control->Name() : std::string("-")));
    }
    void LookupF4(Word& key, TWinControl* control) override {
        TfrmBase::LookupF4(key, control);
        Keys.push_back("F4 " + (control ? control->Name() : std::string("-")));
    }
};

// Each Field name must match a component in the form file for its pointer to be filled.
const TClassInfo& TTestBaseScreen::StaticClass() {
    return DescribeClass<TTestBaseScreen>([](TClassBuilder<TTestBaseScreen>& c) {
        c.FormFile("tests/screens/forms/TestBaseScreen.form");
        c.Field("edTA001", &TTestBaseScreen::edTA001);
        c.Field("edTA003", &TTestBaseScreen::edTA003);
        c.Field("edTA004", &TTestBaseScreen::edTA004);
        c.Field("lblTA001", &TTestBaseScreen::lblTA001);
        c.Field("pgHead", &TTestBaseScreen::pgHead);
        c.Field("tbsMain", &TTestBaseScreen::tbsMain);
        c.Field("tbsRoom", &TTestBaseScreen::tbsRoom);
        c.Field("pnlFoot", &TTestBaseScreen::pnlFoot);
    });
}
REGISTER_CLASS(TTestBaseScreen)

using ScreenPtr = std::unique_ptr<TTestBaseScreen, TFreeObject>;

// Sets one bit per listed position in a 64-bit mask: {0, 3} gives 9.
std::uint64_t BitsOf(std::initializer_list<int> bits) {
    std::uint64_t set = 0;
    for (int bit : bits)
        set |= std::uint64_t{1} << bit;
    return set;
}

class BaseScreenSession : public TModuleSessionTest<TTestHeaderModule> {
protected:
    // The screens are freed first, while the base fixture's session is still up.
    void TearDown() override {
        screens.clear();
        TModuleSessionTest<TTestHeaderModule>::TearDown();
    }

    /// A screen started for `user` by a host whose messages read as their kind and code.
    TTestBaseScreen&
    Started(const std::string& user, const std::string& uiCodePage = "936",
            std::function<std::string(const std::string&, const std::string&)> messages = nullptr) {
        // Created without an owner; the ScreenPtr frees it through TFreeObject when screens is
        // cleared.
        screens.emplace_back(NewObject<TTestBaseScreen>(nullptr));
        TTestBaseScreen& screen = *screens.back();
        // With this program file, the first test expects the program ID CLNI07.
        screen.SetProgramFile("/opt/site/programs/libCLNI07C.so");
        THostServices services;
        services.DBName = Site().DBName();
        services.UserID = user;
        services.UICodePage = uiCodePage;
        // By default a message reads as its kind and code; code 000003 gets " %s" appended, so the
        // required-field test sees "E000003 " followed by the field's label.
        services.MessageText =
            messages ? messages : [](const std::string& kind, const std::string& code) {
                return code == "000003" ? kind + code + " %s" : kind + code;
            };
        screen.SetHostManager(Variant(DispatchPtr(std::make_shared<THostManager>(services))));
        // Every test assumes the start succeeds for the given user on the demo site.
        EXPECT_TRUE(screen.StartProgram(VarArrayOf({user, "DEMO", Site().DBName(), 0, ""})));
        return screen;
    }

    // The condition is applied first and the record rights after it, as a query on the screen
    // does.
    static void Query(TTestBaseScreen& screen, const std::string& condition) {
        screen.ApplyCondition(screen.Header(), condition, "GMPTA.TA002");
        screen.ApplyRecordRights(screen.Header());
    }

    /// The enabled commands among the state-governed ones, by name.
    static std::string Enabled(TTestBaseScreen& screen) {
        std::string names;
        for (TComponent* c : std::initializer_list<TComponent*>{
                 screen.btnAdd, screen.btnQuery, screen.btnEdit, screen.btnDelete, screen.btnPrint,
                 screen.btnFirst, screen.btnPrior, screen.btnNext, screen.btnLast, screen.miAdd,
                 screen.miQuery, screen.miEdit, screen.miDelete, screen.miFirst, screen.miPrior,
                 screen.miNext, screen.miLast, screen.miExit}) {
            // A component whose Enabled is false adds nothing to the list.
            bool enabled = GetPropValue(c, "Enabled").AsBoolean();
            if (enabled)
                names += (names.empty() ? "" : ",") + c->Name();
        }
        return names;
    }

    // Kept alive until TearDown so every started screen lives through its test.
    std::vector<ScreenPtr> screens;
    /// The status texts and packages of a Simplified Chinese system.
    ScopedEnv systemCodePage{"CLN_SYSTEM_CODEPAGE", "936"};
};

// ---- start and rights -----------------------------------------------------------------------

TEST_P(BaseScreenSession, StartsForTheUserWithItsRightsGroupAndServer) {
    TTestBaseScreen& screen = Started("QC01");
    EXPECT_EQ(screen.Broker->UserID, "QC01");
    EXPECT_EQ(screen.Broker->ProgramID, "CLNI07");
    EXPECT_EQ(screen.Broker->UserGroup, "QC");
    EXPECT_EQ(screen.GroupList, "QC");
    // QC01: CLNI07,N,N,YYYNNYYYYYNN,YYYNNYN,YNNNNYN
    std::uint64_t expected = BitsOf({32, 33, 36, 37, 38, 39, 42, 43, 46, 47, 48, 51, 53, 58});
    for (int bit = 0; bit <= 14; ++bit)
        expected |= BitsOf({bit});
    EXPECT_EQ(screen.RightsSet, expected);
    EXPECT_TRUE(screen.CanAdd);
    EXPECT_TRUE(screen.CanQuery);
    EXPECT_TRUE(screen.CanEdit);
    EXPECT_TRUE(screen.CanDelete);
    EXPECT_FALSE(screen.CanConfirm);
    EXPECT_TRUE(screen.CanPrint);
    EXPECT_FALSE(screen.CanVoid);
    EXPECT_FALSE(screen.Broker->GetProgramName().empty());
    // The caption is the program name followed by the KTR002 parameter in brackets.
    EXPECT_EQ(screen.Caption(),
              screen.Broker->GetProgramName() + "[" + screen.Broker->GetSysParam("KTR002") + "]");
    // SYS001 that is not an integer gives a date order of 1.
    EXPECT_EQ(screen.DateOrder, StrToIntDef(screen.Broker->GetSysParam("SYS001"), 1));
    EXPECT_EQ(screen.Status->Panels()->Items(0)->Text(), "浏览");
    EXPECT_EQ(screen.Status->Panels()->Items(4)->Text(), "127.0.0.1 - 211");
    EXPECT_EQ(screen.Session().ProgramName, screen.Broker->GetProgramName());
    EXPECT_EQ(driver.Problems(), "");
}

// The OK answer is queued before the start so the no-rights dialog closes; by the default messages
// its text holds E000004.
TEST_P(BaseScreenSession, AUserWithoutRightsIsToldAndMayNeitherQueryNorAdd) {
    driver.AnswerDialog(mrOk);
    TTestBaseScreen& screen = Started("HR01");
    ASSERT_EQ(driver.Dialogs().size(), 1u);
    EXPECT_NE(driver.Dialogs()[0].Text.find("E000004"), std::string::npos);
    EXPECT_FALSE(screen.CanQuery);
    EXPECT_FALSE(screen.CanAdd);
    for (TComponent* c : std::initializer_list<TComponent*>{
             screen.btnAdd, screen.btnQuery, screen.btnEdit, screen.btnDelete, screen.btnPrint,
             screen.miAdd, screen.miQuery, screen.miEdit, screen.miDelete})
        EXPECT_FALSE(GetPropValue(c, "Enabled").AsBoolean()) << c->Name();
}

// ---- states and commands --------------------------------------------------------------------

TEST_P(BaseScreenSession, EveryStateEnablesExactlyItsCommands) {
    TTestBaseScreen& screen = Started("QC01");
    // "1=2" finds nothing, so only adding, querying and leaving remain.
    Query(screen, "1=2");
    EXPECT_EQ(Enabled(screen), "btnAdd,btnQuery,miAdd,miQuery,miExit") << "no document";

    Query(screen, "GMPTA.TA001 = 'QC11'");
    const std::string browsing = "btnAdd,btnQuery,btnEdit,btnDelete,btnPrint,btnFirst,btnPrior,"
                                 "btnNext,btnLast,miAdd,miQuery,miEdit,miDelete,miFirst,miPrior,"
                                 "miNext,miLast,miExit";
    EXPECT_EQ(Enabled(screen), browsing);
    // The counter panel reads "position/total", the total counted in the database.
    EXPECT_EQ(screen.Status->Panels()->Items(3)->Text(),
              "1/" + Text("SELECT COUNT(*) FROM GMPTA WHERE TA001 = 'QC11'"));

    // While editing, every state-governed command is off.
    ASSERT_TRUE(screen.EditRecord());
    EXPECT_EQ(screen.ScreenState, StateEdit);
    EXPECT_EQ(screen.Status->Panels()->Items(0)->Text(), "更改");
    EXPECT_EQ(Enabled(screen), "");
    EXPECT_TRUE(screen.CancelRecord(false));
    EXPECT_EQ(screen.Status->Panels()->Items(0)->Text(), "浏览");
    EXPECT_EQ(Enabled(screen), browsing);

    // Adding sets the last condition to "1=2", so cancelling leaves the screen with an empty
    // header and the commands of one.
    ASSERT_TRUE(screen.AddRecord(true));
    EXPECT_EQ(screen.ScreenState, StateInsert);
    EXPECT_EQ(screen.Status->Panels()->Items(0)->Text(), "新增");
    EXPECT_EQ(Enabled(screen), "");
    EXPECT_EQ(screen.LastCondition, "1=2");
    EXPECT_TRUE(screen.CancelRecord(false));
    EXPECT_EQ(Enabled(screen), "btnAdd,btnQuery,miAdd,miQuery,miExit") << "the empty header";
    EXPECT_EQ(driver.Problems(), "");
}

// The demo site must have more documents than one packet holds, so that miLast stops at the last
// loaded record rather than the total.
TEST_P(BaseScreenSession, MovingThroughTheDocumentsKeepsTheCounterCurrent) {
    TTestBaseScreen& screen = Started("QC01");
    Query(screen, "1=1");
    const std::string total = Text("SELECT COUNT(*) FROM GMPTA");
    ASSERT_GT(StrToInt(total), MaxPacketRecords) << "more documents than one packet";
    auto counter = [&] { return screen.Status->Panels()->Items(3)->Text(); };
    EXPECT_EQ(counter(), "1/" + total);
    screen.miNext->Click();
    EXPECT_EQ(counter(), "2/" + total);
    screen.btnPrior->Click();
    EXPECT_EQ(counter(), "1/" + total);
    screen.miPrior->Click();
    EXPECT_EQ(counter(), "1/" + total) << "nothing before the first";
    screen.miLast->Click();
    EXPECT_EQ(counter(), std::to_string(MaxPacketRecords) + "/" + total)
        << "the last record loaded";
    screen.miFirst->Click();
    EXPECT_EQ(counter(), "1/" + total);
}

TEST_P(BaseScreenSession, TheHostsMaskAndExPowerNarrowOrOverrideTheCommands) {
    TTestBaseScreen& screen = Started("QC01");
    Query(screen, "GMPTA.TA001 = 'QC11'");
    // Clearing bits 0 and 3 of the mask turns add and delete off here while edit stays on.
    screen.FunctionMask &= static_cast<std::uint16_t>(~(1U << 3 | 1U << 0));
    screen.UpdateButtons();
    EXPECT_FALSE(screen.btnDelete->Enabled());
    EXPECT_FALSE(screen.miAdd->Enabled());
    EXPECT_TRUE(screen.btnEdit->Enabled());

    // ExPower items are "name=Y" or "name=N" separated by ";"; N turns a command off despite the
    // rights, and the item with an empty name touches none of the commands checked.
    screen.FunctionMask = 511;
    screen.ExPower = "btnDelete=N; =Y;miNext=N";
    screen.UpdateButtons();
    EXPECT_FALSE(screen.btnDelete->Enabled()) << "N keeps it off despite the rights";
    EXPECT_FALSE(screen.miNext->Enabled());
    // Y turns a command on even in a state that would disable it.
    screen.ExPower = "btnDelete=Y";
    ASSERT_TRUE(screen.EditRecord());
    EXPECT_TRUE(screen.btnDelete->Enabled()) << "Y turns it on even while editing";
    screen.CancelRecord(false);
}

// For documents of other users the rights depend on whether the document's group appears in the
// groups list, in single or double quotes.
TEST_P(BaseScreenSession, RecordLevelRightsFollowTheCreatorAndItsGroup) {
    TTestBaseScreen& screen = Started("QC01");
    Query(screen, "GMPTA.CREATOR <> 'QC01' AND GMPTA.CREATOR <> ''");
    ASSERT_FALSE(screen.Header()->IsEmpty()) << "the demo site has documents of other users";
    std::string group = screen.Header()->FieldByName("USR_GROUP")->AsString();
    // Record-level rights on; the user's groups may edit and print, the others only void.
    const std::string rights = "CLNI07,N,Y,YYYYYYYYYYYY,NYNNNYN,NNNNNNY";
    struct Case {
        const char* Name;
        std::string Groups;
        bool Edit, Delete, Print, Void;
    };
    const Case cases[] = {
        {"a listed group", "'" + group + "','X'", true, false, true, false},
        {"a group in double quotes", "\"" + group + "\"", true, false, true, false},
        {"another group", "'ZZ'", false, false, false, true},
    };
    for (const Case& c : cases) {
        // The rights are parsed again for each case and applied to the current header record.
        screen.ParseRights(rights, c.Groups, "");
        screen.ApplyRecordRights(screen.Header());
        EXPECT_EQ(screen.CanEdit, c.Edit) << c.Name;
        EXPECT_EQ(screen.CanDelete, c.Delete) << c.Name;
        EXPECT_EQ(screen.CanPrint, c.Print) << c.Name;
        EXPECT_EQ(screen.CanVoid, c.Void) << c.Name;
        EXPECT_EQ(screen.btnEdit->Enabled(), c.Edit) << c.Name;
    }
    // The user's own documents take the user's own rights.
    Query(screen, "GMPTA.CREATOR = 'QC01'");
    // Checked only when the demo site holds documents created by QC01.
    if (!screen.Header()->IsEmpty()) {
        screen.ParseRights(rights, "'ZZ'", "");
        screen.ApplyRecordRights(screen.Header());
        EXPECT_TRUE(screen.CanEdit);
        EXPECT_TRUE(screen.CanDelete);
    }
}

// ---- keys, look-ups and required fields ------------------------------------------------------

TEST_P(BaseScreenSession, F2OnTheCleanroomOpensTheLookUpWindowAndWritesTheRowBack) {
    TTestBaseScreen& screen = Started("QC01");
    screen.Show();
    ASSERT_TRUE(screen.AddRecord(true));
    std::string room = Text("SELECT MIN(ME001) FROM GMPME");
    std::string roomName = Text("SELECT ME002 FROM GMPME WHERE ME001 = '" + room + "'");
    // The handler runs when the pick list opens: it filters on the room's name and confirms the
    // first visible row.
    driver.OnForm<TfrmPickList>([&](TfrmPickList& form) {
        form.SetFilter(roomName);
        ASSERT_GE(form.VisibleCount(), 1);
        form.btnOK->Click();
    });
    // The page holding the edit is brought forward first so the edit can take focus.
    screen.pgHead->SetActivePage(screen.tbsRoom);
    screen.FocusControl(screen.edTA004);
    Application->PressKey(VK_F2);
    EXPECT_EQ(screen.Header()->FieldByName("TA004")->AsString(), room);
    EXPECT_EQ(screen.edTA004->Text(), room);

    // F3 and F4 reach the screen with the focused control; a read-only edit opens nothing.
    Application->PressKey(VK_F3);
    Application->PressKey(VK_F4);
    // The second F2, on a read-only edit, never reaches LookupF2, so Keys holds a single F2.
    screen.edTA004->SetReadOnly(true);
    Application->PressKey(VK_F2);
    EXPECT_EQ(screen.Keys, (std::vector<std::string>{"F2", "F3 edTA004", "F4 edTA004"}));
    screen.CancelRecord(false);
    EXPECT_EQ(driver.Problems(), "");
}

TEST_P(BaseScreenSession, F11OnADocumentFieldPutsThePickedCharactersIntoIt) {
    TTestBaseScreen& screen = Started("QC01");
    // Spaces around the dataset and field names are allowed; only the listed fields open the
    // character window on F11.
    screen.DocumentFields = "cdsMain: TA001 , TA004";
    screen.Show();
    ASSERT_TRUE(screen.AddRecord(true));
    screen.pgHead->SetActivePage(screen.tbsRoom);
    screen.FocusControl(screen.edTA004);
    driver.OnForm<TfrmCharacters>([](TfrmCharacters& form) {
        form.edText->SetText("℃");
        form.btnOK->Click();
    });
    Application->PressKey(VK_F11);
    EXPECT_EQ(screen.Header()->FieldByName("TA004")->AsString(), "℃");

    // A field the list does not name opens nothing.
    screen.pgHead->SetActivePage(screen.tbsMain);
    // TA003 is not in the list, so F11 there opens nothing, and the driver records no problem.
    screen.FocusControl(screen.edTA003);
    Application->PressKey(VK_F11);
    screen.CancelRecord(false);
    EXPECT_EQ(driver.Problems(), "");
}

TEST_P(BaseScreenSession, AMissingRequiredFieldIsRefusedWithItsLabelAndFocused) {
    TTestBaseScreen& screen = Started("QC01");
    // Only TA004 is required, and the new record leaves it empty.
    screen.SetRequiredFields("cdsMain:TA004");
    screen.Show();
    ASSERT_TRUE(screen.AddRecord(true));
    screen.FocusControl(screen.edTA001);
    driver.AnswerDialog(mrOk);
    EXPECT_FALSE(screen.SaveRecord());
    ASSERT_EQ(driver.Dialogs().size(), 1u);
    std::string label = screen.Header()->FieldByName("TA004")->DisplayLabel();
    EXPECT_EQ(driver.Dialogs()[0].Text.find("E000003 " + label), 0u) << driver.Dialogs()[0].Text;
    EXPECT_EQ(screen.ScreenState, StateInsert) << "the document stays in insert";
    // The refusal brings the field's page forward and focuses its edit.
    EXPECT_EQ(screen.pgHead->ActivePage(), screen.tbsRoom) << "its page is brought forward";
    EXPECT_EQ(screen.ActiveControl(), screen.edTA004);
    screen.CancelRecord(false);
}

TEST_P(BaseScreenSession, RequiredFieldListsMergePerDataset) {
    TTestBaseScreen& screen = Started("QC01");
    // Lists for the same dataset merge without regard to case, names are trimmed and duplicates
    // dropped; an empty field list or an empty dataset name adds nothing.
    screen.SetRequiredFields("cdsMain:A,B;cdsBody1:X;cdsmain: B , C ;cdsBody1:;:Z");
    EXPECT_EQ(screen.RequiredFields, "cdsBody1:X;cdsmain:A,B,C");
    // The dataset merged into last is written last: cdsBody1 moves behind cdsmain and gains Y.
    screen.AddRequiredFields("cdsBody1:Y,X");
    EXPECT_EQ(screen.RequiredFields, "cdsmain:A,B,C;cdsBody1:X,Y");
}

TEST_P(BaseScreenSession, EscapeClosesInBrowseAndAsksBeforeCancellingAnEdit) {
    TTestBaseScreen& screen = Started("QC01");
    Query(screen, "GMPTA.TA001 = 'QC11'");
    screen.Show();
    ASSERT_TRUE(screen.EditRecord());
    // A field is changed before Esc is pressed in edit.
    screen.Header()->FieldByName("TA003")->SetAsString("20240102");
    // Cancel declines the C000002 question, so the edit goes on.
    driver.AnswerDialog(mrCancel);
    Application->PressKey(VK_ESCAPE);
    ASSERT_EQ(driver.Dialogs().size(), 1u);
    EXPECT_EQ(driver.Dialogs()[0].Text.find("C000002"), 0u);
    EXPECT_EQ(screen.ScreenState, StateEdit) << "declined: still editing";
    driver.AnswerDialog(mrOk);
    Application->PressKey(VK_ESCAPE);
    EXPECT_EQ(screen.ScreenState, StateBrowse);
    Application->PressKey(VK_ESCAPE);
    // Esc in browse hides the screen.
    EXPECT_FALSE(screen.Visible()) << "Esc in browse closes the screen";
    EXPECT_EQ(driver.Problems(), "");
}

// ---- the document viewer ---------------------------------------------------------------------

TEST_P(BaseScreenSession, TheViewerChecksTheLinkedDocumentOutAndOpensIt) {
    // The fresh site gets an item row linking QC11 to document SOP-011, revision C, and the vault
    // gets that revision's file.
    StartOnFreshSite();
    Site().Connection().Execute(
        "INSERT INTO INVMB (MB001, MB002, MB006, MB007) VALUES (?, ?, ?, ?)",
        {"QC11", "日常检验", "SOP-011", "C"});
    ASSERT_TRUE(StoreVaultDocument("DEMO", "SOP-011", "C",
                                   folder.Write("incoming/日常检验规程.pdf", "%PDF rev C")));
    RegisterDocumentVaultClass("DEMO");
    TTestBaseScreen& screen = Started("QC01");
    screen.DocumentFields = "cdsMain:TA001";
    Query(screen, "GMPTA.TA001 = 'QC11'");
    EXPECT_TRUE(screen.miViewItem->Visible());
    EXPECT_TRUE(screen.miViewItem->Enabled());

    ASSERT_TRUE(screen.ViewDocument());
    // The file is checked out under the client's Vault folder for the user and opened with the
    // shell's "open" verb.
    ASSERT_EQ(driver.ShellCalls().size(), 1u);
    EXPECT_EQ(driver.ShellCalls()[0].Verb, "open");
    EXPECT_EQ(driver.ShellCalls()[0].File, folder.Path() + "client/Vault/QC01/日常检验规程.pdf");
    EXPECT_EQ(ReadFileText(driver.ShellCalls()[0].File), "%PDF rev C");

    // A document type with no linked document opens nothing.
    Query(screen, "GMPTA.TA001 = 'QC12'");
    // QC12 has no linked document, so no second shell call is made.
    EXPECT_FALSE(screen.ViewDocument());
    EXPECT_EQ(driver.ShellCalls().size(), 1u);
    // The vault class is unregistered so later tests do not see it.
    UnregisterOleClass(DocumentVaultClassName);
}

// ---- the layout document --------------------------------------------------------------------

TEST_P(BaseScreenSession, TheLayoutDocumentMovesHidesRelabelsAndRequires) {
    StartOnFreshSite();
    // Each Component entry targets a control by ID: edTA003 hidden, lblTA001 relabelled, edTA001
    // moved to the parent named in the text, and edTA004 made required.
    const std::string layout =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><MT_User CompanyID=\"DEMO\" ProgID=\"CLNI07\">"
        "<Components>"
        "<Component ID=\"edTA003\"><DCVisible>false</DCVisible></Component>"
        "<Component ID=\"lblTA001\"><DisplayLabel>检验单别</DisplayLabel></Component>"
        "<Component ID=\"edTA001\"><Parent>单尾</Parent></Component>"
        "<Component ID=\"edTA004\"><Required>-1</Required></Component>"
        "</Components></MT_User>";
    Site().Connection().Execute("INSERT INTO USRFMT (UF001, UF002, UF003) VALUES (?, ?, ?)",
                                {"DEMO", "CLNI07", layout});
    TTestBaseScreen& screen = Started("QC01");
    screen.Show();
    EXPECT_FALSE(screen.edTA003->Visible());
    EXPECT_EQ(screen.lblTA001->Caption(), "检验单别");
    // The test expects the parent named in the layout to resolve to pnlFoot.
    EXPECT_EQ(screen.edTA001->Parent(), screen.pnlFoot);
    EXPECT_EQ(screen.RequiredFields, "cdsMain:TA004");
    // A field made required by the layout is coloured like any other required field.
    EXPECT_EQ(screen.edTA004->Color(), RequiredFieldColor);
}

// ---- code pages ------------------------------------------------------------------------------

#if defined(CLN_CONVERSION_LIBRARY) && defined(CLN_LANGUAGE_FILE)

TEST_P(BaseScreenSession, UnderCodePage950EveryTextIsTraditional) {
    UseClientSettings(ClientCodePage(folder, "950"));
    driver.AnswerDialog(mrOk);
    // The host's message comes back in simplified characters; the dialog is expected to show it in
    // traditional ones.
    TTestBaseScreen& screen = Started("HR01", "950", [](const std::string&, const std::string&) {
        return std::string("没有权限");
    });
    EXPECT_EQ(screen.GetUICodePage(), "950");
    EXPECT_EQ(screen.Status->Panels()->Items(0)->Text(), "瀏覽");
    EXPECT_EQ(screen.Status->Panels()->Items(2)->Text(), "單據筆數");
    EXPECT_EQ(screen.btnQuery->Hint(), "查詢");
    EXPECT_EQ(screen.miDelete->Caption(), "刪除(&D)");
    EXPECT_EQ(static_cast<TLabel*>(screen.FindComponent("lblTA004"))->Caption(), "潔淨室");
    // The grid titles: the header's field labels.
    EXPECT_EQ(screen.Header()->FieldByName("CREATOR")->DisplayLabel(), "錄入者");
    ASSERT_EQ(driver.Dialogs().size(), 1u);
    EXPECT_EQ(driver.Dialogs()[0].Text.find("沒有權限"), 0u) << driver.Dialogs()[0].Text;
}

TEST_P(BaseScreenSession, UnderCodePage437TheEnglishPackageServes) {
    // Under code page 437 the English texts and the Tahoma font are used.
    UseClientSettings(ClientCodePage(folder, "437"));
    TTestBaseScreen& screen = Started("QC01", "437");
    EXPECT_EQ(screen.Status->Panels()->Items(0)->Text(), "Browse");
    EXPECT_EQ(screen.Status->Panels()->Items(2)->Text(), "Documents");
    EXPECT_EQ(screen.btnQuery->Hint(), "Query");
    EXPECT_EQ(screen.miAdd->Caption(), "&Add");
    EXPECT_EQ(screen.edTA001->Font()->Name(), "Tahoma");
    EXPECT_EQ(screen.Header()->FieldByName("CREATOR")->DisplayLabel(), "Entered by");
    ASSERT_TRUE(screen.AddRecord(true));
    EXPECT_EQ(screen.Status->Panels()->Items(0)->Text(), "Insert");
    screen.CancelRecord(false);
}

#endif

// The suite runs once for each listed engine, here SQLite only, with HostEngineName naming each
// instance.
INSTANTIATE_TEST_SUITE_P(Engines, BaseScreenSession, testing::Values(TSqlEngine::seSqlite),
                         HostEngineName);

} // namespace
