// The audit fields of a data module: stamping a new and an edited record, committing the
// pending save counters and the labels and visibility of the seven fields.
#include "RadicalFixture.h"

#include "data/KnlRadical.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/FileUtils.h"
#include "platform/rtl/SysUtils.h"

#include <fstream>
#include <iterator>
#include <optional>

namespace {

// cdsDoc holds CODE and all seven audit fields. cdsFew has only a lower-case, read-only creator of
// size 4 and a read-only Flag, so stamping must match names regardless of case, write read-only
// fields and pass over the audit fields it lacks.
inline constexpr const char* AuditForm = R"FORM(
    dmAudit : TdmRadical {
        cdsDoc : TClientDataSet {
            cdsDocCODE : TStringField { FieldName = "CODE" Size = 10 }
            cdsDocCOMPANY : TStringField { FieldName = "COMPANY" Size = 10 }
            cdsDocCREATOR : TStringField { FieldName = "CREATOR" Size = 10 }
            cdsDocUSR_GROUP : TStringField { FieldName = "USR_GROUP" Size = 10 }
            cdsDocCREATE_DATE : TStringField { FieldName = "CREATE_DATE" Size = 17 }
            cdsDocMODIFIER : TStringField { FieldName = "MODIFIER" Size = 10 }
            cdsDocMODI_DATE : TStringField { FieldName = "MODI_DATE" Size = 17 }
            cdsDocFLAG : TIntegerField { FieldName = "FLAG" }
        }
        cdsFew : TClientDataSet {
            cdsFewCODE : TStringField { FieldName = "CODE" Size = 10 }
            cdsFewcreator : TStringField { FieldName = "creator" Size = 4 ReadOnly = True }
            cdsFewFlag : TIntegerField { FieldName = "Flag" ReadOnly = True }
        }
    })FORM";

class AuditFieldsTest : public ::testing::Test {
protected:
    // The broker supplies the user, company and group, and ServerDate supplies the date each stamp
    // writes. Tests change them between stamps to see whether a second stamp writes anything.
    AuditFieldsTest() {
        ReadFormText(*module, AuditForm, "AuditFields.form");
        doc = DataSet("cdsDoc");
        doc->CreateDataSet();
        DataSet("cdsFew")->CreateDataSet();
        broker->UserID = "QC01";
        broker->CompanyID = "DEMO";
        broker->UserGroup = "QC";
        module->Broker = broker.get();
        module->ServerDate = "20240105";
    }

    // Yields null when the module has no component of that name or it is not a client dataset.
    TClientDataSet* DataSet(const std::string& name) const {
        return dynamic_cast<TClientDataSet*>(module->FindComponent(name));
    }
    std::string Text(const std::string& field) const { return doc->FieldByName(field)->AsString(); }

    /// A stored record with that save counter (Null: none), current and in browse state.
    void StoredRecord(const Variant& flag, const std::string& code = "A") {
        // Appended and posted without a stamp, so FLAG holds exactly the given value.
        doc->Append();
        doc->FieldByName("CODE")->SetAsString(code);
        doc->FieldByName("FLAG")->SetValue(flag);
        doc->Post();
    }

    std::unique_ptr<TdmRadical, TFreeObject> module{NewObject<TdmRadical>(nullptr)};
    std::unique_ptr<TBrokers, TFreeObject> broker{new TBrokers(nullptr)};
    TClientDataSet* doc = nullptr;
};

TEST_F(AuditFieldsTest, ANewRecordIsStampedOnceWithTheSessionsIdentity) {
    doc->Append();
    module->StampAuditFields(doc);
    EXPECT_EQ(Text("COMPANY"), "DEMO");
    EXPECT_EQ(Text("CREATOR"), "QC01");
    EXPECT_EQ(Text("USR_GROUP"), "QC");
    EXPECT_EQ(Text("CREATE_DATE"), "20240105");
    // A negative FLAG marks a pending save, and a new record starts at -1.
    EXPECT_EQ(Text("FLAG"), "-1");
    EXPECT_EQ(Text("MODIFIER"), "");

    // A pending change is stamped once: a second stamp by someone else changes nothing.
    broker->UserID = "QC02";
    module->ServerDate = "20240106";
    module->StampAuditFields(doc);
    EXPECT_EQ(Text("CREATOR"), "QC01");
    EXPECT_EQ(Text("CREATE_DATE"), "20240105");
    EXPECT_EQ(Text("FLAG"), "-1");
}

TEST_F(AuditFieldsTest, AnEditedRecordCountsItsSaveModuloAThousand) {
    struct TCase {
        Variant Flag;
        const char* Stamped;
        const char* Modifier;
    };
    // An edit of a stored record with counter n, where Null counts as 0, stamps -((n + 1) mod
    // 1000). So 5 gives -6, 998 gives -999, and 999 wraps to 0, which is still stamped with the
    // modifier. A counter that is already negative, like -3, is pending, so nothing is written.
    const TCase cases[] = {
        {Variant::Null(), "-1", "QC01"}, {0, "-1", "QC01"},  {5, "-6", "QC01"},
        {998, "-999", "QC01"},           {999, "0", "QC01"}, {-3, "-3", ""}, // pending already
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(AuditFieldsTest::Text("CODE") + " flag " + VarToStr(c.Flag));
        StoredRecord(c.Flag);
        doc->Edit();
        module->StampAuditFields(doc);
        EXPECT_EQ(Text("FLAG"), c.Stamped);
        EXPECT_EQ(Text("MODIFIER"), c.Modifier);
        // The modification date is written exactly when the modifier is.
        EXPECT_EQ(Text("MODI_DATE"), *c.Modifier ? "20240105" : "");
        EXPECT_EQ(Text("CREATOR"), "") << "an edit is no creation";
        // Cancel drops the stamps, and each pass appends its own record.
        doc->Cancel();
    }
}

TEST_F(AuditFieldsTest, ARecordAddedAndEditedBeforeSavingKeepsItsCreatorAndGetsNoModifier) {
    // The posted record keeps FLAG -1, which the later edit sees as still pending. The second
    // stamp therefore writes neither a modifier nor a new counter, and QC02 never appears.
    doc->Append();
    module->StampAuditFields(doc);
    doc->Post();
    doc->Edit();
    broker->UserID = "QC02";
    module->StampAuditFields(doc);
    doc->Post();
    EXPECT_EQ(Text("CREATOR"), "QC01");
    EXPECT_EQ(Text("MODIFIER"), "");
    EXPECT_EQ(Text("FLAG"), "-1");
}

TEST_F(AuditFieldsTest, ReadOnlyAuditFieldsAreWrittenAndMissingOnesSkipped) {
    TClientDataSet* few = DataSet("cdsFew");
    few->Append();
    // The lower-case creator is found and written although it is read-only.
    module->StampAuditFields(few);
    EXPECT_EQ(few->FieldByName("creator")->AsString(), "QC01");
    EXPECT_EQ(few->FieldByName("Flag")->AsInteger(), -1);
    // Eight characters would not fit the 4-character creator. The edit below must still leave it
    // untouched, since the record's counter is still -1.
    broker->UserID = "LONGNAME";
    few->Post();
    few->Edit();
    module->StampAuditFields(few); // pending: nothing to do, and no field is missing an error
    EXPECT_EQ(few->FieldByName("creator")->AsString(), "QC01");
}

TEST_F(AuditFieldsTest, StampingNeedsABroker) {
    module->Broker = nullptr;
    doc->Append();
    // With Broker cleared, stamping raises Exception.
    EXPECT_THROW(module->StampAuditFields(doc), Exception);
}

TEST_F(AuditFieldsTest, CommittingATopLevelDatasetTurnsTheCurrentRecordsCounterPositive) {
    StoredRecord(-1, "A");
    StoredRecord(-6, "B");
    StoredRecord(-2, "C");
    // Three stored records with pending counters; only the current one, B, is committed.
    doc->Locate("CODE", "B");
    int posts = 0;
    doc->AfterPost = [&](TDataSet*) { ++posts; };
    // B's -6 becomes 6 by a sign change, while A and C keep -1 and -2. The record stays current,
    // the dataset returns to browse and its controls are enabled again.
    CommitFlags(doc, true);
    EXPECT_EQ(posts, 0) << "events are parked while committing";
    EXPECT_EQ(Text("CODE"), "B");
    EXPECT_EQ(Text("FLAG"), "6");
    EXPECT_EQ(doc->State(), dsBrowse);
    EXPECT_EQ(doc->Lookup("CODE", "A", "FLAG").AsInteger(), -1);
    EXPECT_EQ(doc->Lookup("CODE", "C", "FLAG").AsInteger(), -2);
    EXPECT_FALSE(doc->ControlsDisabled());
    doc->Edit();
    doc->Post();
    EXPECT_EQ(posts, 1) << "and come back afterwards";
}

// A record still being appended is posted by the commit with its -1 turned into 1, and its creator
// stamp is kept.
TEST_F(AuditFieldsTest, CommittingTheRecordBeingAddedPostsItWithItsCounter) {
    doc->Append();
    module->StampAuditFields(doc);
    CommitFlags(doc, false);
    EXPECT_EQ(doc->State(), dsBrowse);
    EXPECT_EQ(Text("FLAG"), "1");
    EXPECT_EQ(Text("CREATOR"), "QC01");
}

TEST_F(AuditFieldsTest, AFailingApplyIsLoggedAndRaised) {
    // The environment variable points the registry at an ini file in a temporary folder whose
    // ClientPath is that folder, so the alert log is written there.
    TempFolder site;
    ScopedEnv registry(
        "MARVEST_REGISTRY",
        site.Write("registry.ini", "[Software\\KTR\\Marvest]\nClientPath=" + site.Path() + "\n"));
    StoredRecord(-1); // a local dataset has no provider to apply to
    EXPECT_THROW(ApplyDataSetUpdates(broker.get(), doc), Exception);
    EXPECT_EQ(Text("FLAG"), "1") << "the counter was committed before the apply";
    // The log name joins the client path, the Log folder, a fixed prefix and today's date as
    // yyyymmdd. The test only checks that the file is non-empty.
    std::string log = site.Path() + "Log/Alert_Class knlRadical-311_" +
                      FormatDateTime("yyyymmdd", Date()) + ".log";
    std::ifstream in(log);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_FALSE(text.empty()) << log;
}

// Matching ignores case but needs the exact name: USRGROUP, FLAGS, MODI and the empty name are all
// refused.
TEST_F(AuditFieldsTest, TheSevenAuditFieldsAreKnownInAnyCase) {
    for (const char* name :
         {"COMPANY", "creator", "Usr_Group", "CREATE_DATE", "MODIFIER", "modi_date", "FLAG"})
        EXPECT_TRUE(TdmRadical::IsAuditField(name)) << name;
    for (const char* name : {"CODE", "USRGROUP", "FLAGS", "", "MODI"})
        EXPECT_FALSE(TdmRadical::IsAuditField(name)) << name;
}

TEST_F(AuditFieldsTest, AuditFieldsGetTheirLabelsAndTheDatesShowAsTimeStamps) {
    // Only audit fields receive labels; CODE keeps its field name as its display label.
    module->LabelAuditFields(doc);
    EXPECT_EQ(doc->FieldByName("CREATOR")->DisplayLabel(), "录入者");
    EXPECT_EQ(doc->FieldByName("MODI_DATE")->DisplayLabel(), "更改日期");
    EXPECT_EQ(doc->FieldByName("FLAG")->DisplayLabel(), "标识");
    EXPECT_EQ(doc->FieldByName("CODE")->DisplayLabel(), "CODE");
    doc->Append();
    // A 17-character stamp in yyyymmddhhnnsszzz form is shown split into date, time and
    // milliseconds. CREATOR, which is no date, gets no text handler.
    doc->FieldByName("CREATE_DATE")->SetAsString("20240105093000123");
    EXPECT_EQ(doc->FieldByName("CREATE_DATE")->DisplayText(), "2024/01/05 09:30:00:123");
    EXPECT_FALSE(doc->FieldByName("CREATOR")->OnGetText);
}

TEST_F(AuditFieldsTest, AuditFieldsAreShownEditableOnlyTogether) {
    // Hiding leaves every field writable, audit or not. Showing makes the audit fields visible and
    // read-only, while CODE stays writable.
    module->SetAuditFieldsVisible(doc, false);
    for (TField* field : doc->Fields()) {
        bool audit = TdmRadical::IsAuditField(field->FieldName());
        EXPECT_EQ(field->Visible(), !audit) << field->FieldName();
        EXPECT_FALSE(field->ReadOnly()) << field->FieldName();
    }
    module->SetAuditFieldsVisible(doc, true);
    EXPECT_TRUE(doc->FieldByName("MODIFIER")->Visible());
    EXPECT_TRUE(doc->FieldByName("MODIFIER")->ReadOnly());
    EXPECT_FALSE(doc->FieldByName("CODE")->ReadOnly());
}

} // namespace
