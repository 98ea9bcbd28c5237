// The look-up combo box on a document screen: the screen tells it what it would look up, the
// combo lists the rows from the host's look-up window on a demo site, and the picked row lands in
// the screen's fields as a look-up window's answer would.
#include "outside/host/HostSite.h"

#include "outside/host/HostManager.h"
#include "outside/lookupcombo/CvpkgExF9D5.h"
#include "platform/datasets/DBClient.h"
#include "platform/testing/ScriptedDriver.h"
#include "screens/RadicalCF.h"

namespace {

/// A screen whose cleanroom field is looked up in GMPME 01.
class TComboScreen : public TfrmRadical {
    // Pairs with the StaticClass definition below, which describes TComboScreen through
    // DescribeClass and adds no members of its own to the description.
    DECLARE_CLASS(TComboScreen, TfrmRadical)
    explicit TComboScreen(TComponent* owner) : TfrmRadical(owner) {}

    // The base handling runs first. Only when the asking control is cboRoom does it open the
    // look-up on Rooms' ROOM field, with the columns "ROOM,NAME", source "GMPME" and "01". The
    // combo reads what to list from this call. Any other control gets only the base behaviour,
    // which is why the unnamed combo in the last test lists nothing.
    void LookupF2(Word& key, TWinControl* control) override {
        TfrmRadical::LookupF2(key, control);
        if (control == cboRoom)
            OpenLookupEx(Rooms.FieldByName("ROOM"), "ROOM,NAME", false, false, Variant(), "01",
                         "GMPME");
    }

    // Stays null until SetUp creates the combo with the screen as its owner and parent.
    TCvLookupCombo* cboRoom = nullptr;
    // In-memory dataset that receives the picked row: its ROOM and NAME fields are the targets
    // named in LookupF2.
    TClientDataSet Rooms{nullptr};
};

const TClassInfo& TComboScreen::StaticClass() {
    return DescribeClass<TComboScreen>([](TClassBuilder<TComboScreen>&) {});
}

class LookupComboTest : public HostSiteTest {
protected:
    // The host manager class is registered against the demo site's database before the screen
    // exists, so that the combo's look-up reads that site.
    void SetUp() override {
        HostSiteTest::SetUp();
        THostServices services;
        services.DBName = Site().DBName();
        RegisterHostManagerClass(services);
        screen.reset(NewObject<TComboScreen>(nullptr));
        screen->Broker->DBName = Site().DBName();
        screen->cboRoom = new TCvLookupCombo(screen.get());
        screen->cboRoom->SetName("cboRoom");
        screen->cboRoom->SetParent(screen.get());
        // The field definitions must exist before CreateDataSet. Append then leaves one empty row
        // in insert state, so a test can see ROOM still null after listing and filled after a
        // pick.
        screen->Rooms.FieldDefs()->Add("ROOM", ftString, 20);
        screen->Rooms.FieldDefs()->Add("NAME", ftString, 60);
        screen->Rooms.CreateDataSet();
        screen->Rooms.Append();
    }
    void TearDown() override {
        // The screen, which owns the combos, is freed before the manager class is unregistered and
        // the site torn down.
        screen.reset();
        UnregisterOleClass(HostManagerClassName);
        HostSiteTest::TearDown();
    }

    std::string Text(const std::string& sql) {
        // Answers the first column of the first row as text. at(0) throws when the query returns
        // no rows.
        return VarToStr(Site().Connection().Query(sql).Rows.at(0)[0]);
    }

    TScriptedDriver driver;
    std::unique_ptr<TComboScreen, TFreeObject> screen;
};

TEST_P(LookupComboTest, ListsTheScreensLookUpAndHandsThePickedRowBack) {
    TCvLookupCombo& combo = *screen->cboRoom;
    // A value that is not the default, used to prove that the screen's DateOrder is copied into
    // the combo's parameters.
    screen->DateOrder = 3;
    screen->FastInput = false;
    // With FastInput off, dropping down must list every row of GMPME. It must also leave the
    // screen's fields untouched, keep the look-up mode at the window mode and open no modal form.
    ASSERT_TRUE(combo.DropDown());
    EXPECT_EQ(VarToStr(combo.Param().F2OpenParam[0]), "GMPME");
    EXPECT_EQ(combo.Param().DateOrder, 3);
    int rooms = StrToInt(Text("SELECT COUNT(*) FROM GMPME"));
    EXPECT_EQ(combo.Items()->Count(), rooms);
    EXPECT_TRUE(screen->Rooms.FieldByName("ROOM")->IsNull()) << "listing writes nothing";
    EXPECT_EQ(screen->LookupMode, LookupModeWindow);
    EXPECT_EQ(driver.ModalForms().size(), 0u) << "no look-up window opened";

    // Picking index 1, the second listed row, must write its first column into ROOM and the
    // matching ME002 into NAME, as a look-up window's answer would, and show the code as the
    // combo's text.
    combo.UserSelect(1);
    std::string code = VarToStr(combo.Rows()[1][0]);
    EXPECT_EQ(screen->Rooms.FieldByName("ROOM")->AsString(), code);
    EXPECT_EQ(screen->Rooms.FieldByName("NAME")->AsString(),
              Text("SELECT ME002 FROM GMPME WHERE ME001 = '" + code + "'"));
    EXPECT_EQ(combo.Text(), code);
    EXPECT_EQ(driver.Problems(), "");
}

TEST_P(LookupComboTest, FuzzyInputNarrowsTheListToTheTypedText) {
    TCvLookupCombo& combo = *screen->cboRoom;
    // Text returns the first row only, so this is the ME002 of the row with the lowest ME001.
    std::string name = Text("SELECT ME002 FROM GMPME ORDER BY ME001");
    screen->FastInput = true;
    combo.SetText(name);
    ASSERT_TRUE(combo.DropDown());
    for (int i = 0; i < combo.Items()->Count(); ++i)
        EXPECT_NE(combo.Items()->Strings(i).find(name), std::string::npos);
    int narrowed = combo.Items()->Count();
    screen->FastInput = false;
    ASSERT_TRUE(combo.DropDown());
    EXPECT_EQ(combo.Items()->Count(), StrToInt(Text("SELECT COUNT(*) FROM GMPME")))
        << "without fuzzy input every row is listed";
    // Holds only if at least one GMPME row does not contain that name, so the demo site's data is
    // part of this check.
    EXPECT_LT(narrowed, combo.Items()->Count());
}

TEST_P(LookupComboTest, AControlTheScreenDoesNotLookUpListsNothing) {
    // A combo that is neither named nor stored in cboRoom, so LookupF2 ignores it. The screen owns
    // it and frees it.
    auto* other = new TCvLookupCombo(screen.get());
    other->SetParent(screen.get());
    EXPECT_FALSE(other->DropDown());
    EXPECT_EQ(other->Items()->Count(), 0);
}

// This suite runs on SQLite only.
INSTANTIATE_TEST_SUITE_P(Engines, LookupComboTest, testing::Values(TSqlEngine::seSqlite),
                         HostEngineName);

} // namespace
