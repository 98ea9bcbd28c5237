// Data rights on records: the server's answer on which records of a dataset the user may
// use, the refused keys shown to the user and the record the dataset is left on.
#include "RadicalFixture.h"

#include "platform/rtl/DateUtils.h"
#include "platform/rtl/FileUtils.h"

#include <fstream>
#include <iterator>

namespace {

// The key fields are TA001 with size 4 and TA002 with size 11. Refused keys are padded to these
// sizes.
inline constexpr const char* RightsForm = R"FORM(
    dmRights : TdmRadical {
        cdsMain : TClientDataSet {
            cdsMainTA001 : TStringField { FieldName = "TA001" Size = 4 }
            cdsMainTA002 : TStringField { FieldName = "TA002" Size = 11 }
            cdsMainTA003 : TIntegerField { FieldName = "TA003" }
        }
    })FORM";

class RecordRightsTest : public ::testing::Test {
protected:
    // The fixture holds six records, QC11 / QL24-0001 to QL24-0006, with TA003 set to the record's
    // number. The cursor is left on the first record.
    RecordRightsTest() {
        ReadFormText(*module, RightsForm, "Rights.form");
        main = dynamic_cast<TClientDataSet*>(module->FindComponent("cdsMain"));
        main->CreateDataSet();
        for (int i = 1; i <= 6; ++i) {
            main->Append();
            main->FieldByName("TA001")->SetAsString("QC11");
            main->FieldByName("TA002")->SetAsString("QL24-000" + std::to_string(i));
            main->FieldByName("TA003")->SetAsInteger(i);
            main->Post();
        }
        main->First();
        server->On("GetBaseLimitedRecs", [this](DispatchArgs&) {
            // The string answer "fail" makes the stub throw, so a test can simulate a failing
            // server call.
            if (Answer.IsString() && Answer.AsString() == "fail")
                throw EOleException("rights table missing");
            return Answer;
        });
        broker->ProgramID = "CLNI07";
        broker->ServerData.SetText("H11_KEY=GMPTA.TA001,TA002");
        module->Broker = broker.get();
        module->AppServer = Variant(DispatchPtr(server));
    }
    ~RecordRightsTest() override { server->LastArgs.clear(); }

    /// The key of record i as the server lists it.
    static std::string Key(int i) { return "QC11-QL24-000" + std::to_string(i) + "  "; }
    static Variant Allowed(int count, const std::vector<int>& records) {
        std::vector<Variant> keys;
        for (int i : records)
            keys.push_back(Key(i));
        // The answer has the form [count, [keys]], where the keys are the records the server
        // allows.
        return VarArrayOf({count, VarArrayOf(keys)});
    }

    bool Check(std::string& denied) {
        // Every case asserts denied, so this seed proves CheckKeyRights overwrites it each time.
        denied = "stale";
        return module->CheckKeyRights(main, "H11", "TA001,TA002", "GMPTA", denied);
    }

    std::unique_ptr<TdmRadical, TFreeObject> module{NewObject<TdmRadical>(nullptr)};
    std::unique_ptr<TBrokers, TFreeObject> broker{new TBrokers(nullptr)};
    std::shared_ptr<THostObject> server = std::make_shared<THostObject>();
    TClientDataSet* main = nullptr;
    Variant Answer;
};

TEST_F(RecordRightsTest, TheServerIsAskedWithTheCurrentRecordsKeyAndTheRecordCount) {
    Answer = Allowed(6, {1, 2, 3, 4, 5, 6});
    main->SetRecNo(2);
    std::string denied;
    EXPECT_TRUE(Check(denied));
    EXPECT_EQ(denied, "");
    const DispatchArgs& args = server->LastArgs["GetBaseLimitedRecs"];
    ASSERT_EQ(args.size(), 3u);
    // The where clause is built from the current record's key values without padding. The third
    // argument is the dataset's record count, 6.
    EXPECT_EQ(args[0].AsString(), "H11_");
    EXPECT_EQ(args[1].AsString(), "GMPTA.TA001='QC11' and GMPTA.TA002='QL24-0002'");
    EXPECT_EQ(args[2].AsInteger(), 6);
    EXPECT_EQ(main->RecNo(), 2);
}

TEST_F(RecordRightsTest, RefusedRecordsAreNamedAndTheDatasetShowsTheFirst) {
    struct TCase {
        Variant Answer;
        bool Passed;
        std::string Denied;
        int RecNo;
    };
    // Refused keys are joined with ";". After four keys ";..." follows, even when exactly four are
    // refused, as in case 3. The cursor moves to the first refused record.
    const TCase cases[] = {
        {Allowed(0, {}), false, "ALL", 3},
        {Allowed(4, {1, 3, 5, 6}), false, Key(2) + ";" + Key(4), 2},
        {Allowed(1, {3}), false, Key(1) + ";" + Key(2) + ";" + Key(4) + ";" + Key(5) + ";...", 1},
        {Allowed(2, {1, 2}), false, Key(3) + ";" + Key(4) + ";" + Key(5) + ";" + Key(6) + ";...",
         3},
        // The count says some are refused, the list names them all: nothing to show.
        {Allowed(5, {1, 2, 3, 4, 5, 6}), false, "", 3},
        {Allowed(-1, {}), true, "", 3},
        {Variant(), true, "", 3},
        {Variant("ALL"), true, "", 3},
    };
    int row = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE("case " + std::to_string(row++));
        Answer = c.Answer;
        main->SetRecNo(3);
        std::string denied;
        EXPECT_EQ(Check(denied), c.Passed);
        EXPECT_EQ(denied, c.Denied);
        EXPECT_EQ(main->RecNo(), c.RecNo);
        // Whatever the answer, controls are enabled again after the check.
        EXPECT_FALSE(main->ControlsDisabled());
    }
}

TEST_F(RecordRightsTest, KeysArePaddedToTheFieldSizeInBytesOfTheDatabaseCodePage) {
    // A Chinese number takes two bytes a character in code page 936: "洁净室" fills 6 of 11.
    main->SetRecNo(2);
    main->Edit();
    main->FieldByName("TA002")->SetAsString("洁净室");
    main->Post();
    Answer = Allowed(5, {1, 3, 4, 5, 6});
    main->SetRecNo(1);
    std::string denied;
    EXPECT_FALSE(Check(denied));
    EXPECT_EQ(denied, "QC11-洁净室     ");
}

TEST_F(RecordRightsTest, AnEmptyDatasetNeedsNoAnswer) {
    // With no records, the check passes without calling the server.
    main->EmptyDataSet();
    std::string denied;
    EXPECT_TRUE(Check(denied));
    EXPECT_EQ(denied, "");
    EXPECT_EQ(server->CountOf("GetBaseLimitedRecs"), 0);
}

TEST_F(RecordRightsTest, AFailingCallOrAnUnreadableAnswerIsLoggedAndLetsTheActionProceed) {
    TempFolder site;
    // The registry's ClientPath points at the temporary folder, so the alert log is written under
    // its Log directory. The file is named after the program ID and today's date.
    ScopedEnv registry(
        "MARVEST_REGISTRY",
        site.Write("registry.ini", "[Software\\KTR\\Marvest]\nClientPath=" + site.Path() + "\n"));
    std::string log =
        site.Path() + "Log/Alert_CLNI07_" + FormatDateTime("yyyymmdd", Date()) + ".log";
    std::string denied;
    Answer = "fail";
    EXPECT_TRUE(Check(denied));
    // The answer ["many"] lacks the count-and-list form, so reading it fails.
    Answer = VarArrayOf({"many"});
    EXPECT_TRUE(Check(denied));
    EXPECT_EQ(denied, "");
    std::ifstream in(log);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The first logged line carries the exception's message after its code.
    EXPECT_NE(text.find("BaseCD-876(对单身或子单身加基础数据权限时出错):rights table missing"),
              std::string::npos)
        << text;
    // An unreadable answer writes a separate line under the same code.
    EXPECT_NE(text.find("BaseCD-876(解读对单身或子单身加基础数据权限的结果时出错):"),
              std::string::npos)
        << text;
}

} // namespace
