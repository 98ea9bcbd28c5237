// Notices through the broker against the real outside components: a sign-off job lands in the
// site's sign-off queue, a pager message in the user's pager queue.
#include "BrokerSite.h"

#include "outside/pager/Pager.h"
#include "outside/pager/PagerSendForm.h"
#include "platform/controls/Forms.h"
#include "platform/rtl/Exceptions.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

class BrokerNotices : public BrokerSiteTest {
protected:
    void TearDown() override {
        UnregisterOleClass(PagerClassName);
        BrokerSiteTest::TearDown();
    }

    /// The sign-off workflow's job for a document (14 elements): form code, key condition,
    /// field values, requested action, print program, status, key text, transaction server,
    /// urgency, related person, voucher format, table text, field mapping.
    Variant SignOffJob(const std::string& formCode, const std::string& keyCondition,
                       const std::string& keyText) {
        return VarArrayOf({formCode, keyCondition, "TA004=S101", "0", broker->GetPrintProgramID(),
                           "N", keyText, "", "", 1, broker->UserID, "<New>",
                           "GMPTA;TA001,TA002,TA027||GMPTZ;TZ001,TZ002,TZ003,TZ004", "TA004=ROOM"});
    }

    /// A registry file naming the site's server root and a client root in `client`.
    std::string RegistryWithClientRoot(const TempFolder& client) {
        std::ifstream siteRegistry(Site().RegistryFile());
        std::stringstream text;
        text << siteRegistry.rdbuf();
        return client.Write("registry.ini",
                            text.str() + "ClientPath=" + client.Path() + "client\n");
    }
};

TEST_P(BrokerNotices, ASignOffJobLandsInTheQueueAndEachOutcomeIsReported) {
    StartOnFreshSite();
    ASSERT_TRUE(Connect());
    TTexts document = Query("SELECT TA001, TA002, TA027 FROM GMPTA WHERE TA001 = 'QC12' "
                            "ORDER BY TA002 DESC, TA027 DESC");
    ASSERT_FALSE(document.empty());
    const std::string keyText = document[0][0] + "||" + document[0][1] + "||" + document[0][2];
    const std::string keyCondition = "TA001='" + document[0][0] + "' AND TA002='" + document[0][1] +
                                     "' AND TA027=" + document[0][2];
    std::string formCode =
        QueryText("SELECT MQ005 FROM ADMMQ WHERE MQ001 = 'CLNI07' AND MQ002 = 'QC12'");

    driver.AnswerDialog(mrOk).AnswerDialog(mrOk).AnswerDialog(mrOk);
    EXPECT_TRUE(broker->SendNotice(1, SignOffJob(formCode, keyCondition, keyText)));
    EXPECT_EQ(Query("SELECT AX004, AX005, AX006 FROM AXJOBQUE WHERE AX001 = 'DEMO' AND "
                    "AX002 = 'CLNI07' AND AX003 = ?",
                    {keyText}),
              (TTexts{{"QC01", "SP7", "W"}}));
    // The workflow's check that the job is queued finds it.
    Variant queued;
    broker->CallCounter("SimpleSql",
                        VarArrayOf({"select TOP 1 1 AS REC from AXJOBQUE(nolock) where AX001='" +
                                        broker->CompanyID + "' and AX002='" + broker->ProgramID +
                                        "' and AX003='" + keyText + "' ",
                                    "REC", "", "N"}),
                        queued);
    EXPECT_EQ(RowTexts(queued), (TTexts{{"1"}}));

    // The same document again, and a document type without a sign-off form, are refused.
    EXPECT_FALSE(broker->SendNotice(1, SignOffJob(formCode, keyCondition, keyText)));
    EXPECT_FALSE(broker->SendNotice(1, SignOffJob("", keyCondition, keyText + "x")));
    // A job too short to read is refused without a word.
    EXPECT_FALSE(broker->SendNotice(1, VarArrayCreate(0, 10)));

    std::vector<std::string> texts;
    for (const TDialogRecord& dialog : driver.Dialogs())
        texts.push_back(dialog.Text);
    EXPECT_EQ(texts, (std::vector<std::string>{MessageText("I", "200007") + " ",
                                               MessageText("E", "200128") + " ",
                                               MessageText("E", "200129") + " "}));
    EXPECT_EQ(Site().Count("AXJOBQUE"), 1);
}

TEST_P(BrokerNotices, APagerMessageLandsInTheQueueOfTheRecipientTheSenderNames) {
    ASSERT_TRUE(Connect());
    TempFolder client;
    ScopedEnv registry("MARVEST_REGISTRY", RegistryWithClientRoot(client));
    RegisterPagerClass();
    const std::string text = "QC12 定期检验单待您签核";
    driver.OnForm<TfrmPagerSend>([](TfrmPagerSend& form) {
        form.edTo->SetText("QA01");
        form.SetModalResult(mrOk);
    });
    EXPECT_TRUE(broker->SendNotice(2, VarArrayOf({text})));
    std::vector<TPagerMessage> queue = ReadPagerQueue("QA01");
    ASSERT_EQ(queue.size(), 1u);
    EXPECT_EQ(queue[0].Sender, "QC01");
    EXPECT_EQ(queue[0].Company, "DEMO");
    EXPECT_EQ(queue[0].Program, "CLNI07");
    EXPECT_EQ(queue[0].Text, text);
    EXPECT_NE(queue[0].Time, "");
    EXPECT_TRUE(ReadPagerQueue("QC01").empty()) << "nothing waits for the sender";

    // Without the pager installed the send fails to the caller, and nothing is queued.
    UnregisterOleClass(PagerClassName);
    EXPECT_THROW(broker->SendNotice(2, VarArrayOf({text})), EOleException);
    EXPECT_EQ(ReadPagerQueue("QA01").size(), 1u);
}

TEST_P(BrokerNotices, APrintTheHostCannotRunReachesTheUserAsAMessage) {
    ASSERT_TRUE(Connect());
    Variant printed;
    driver.AnswerDialog(mrOk);
    try {
        broker->RunPrintJob(
            VarArrayOf({broker->UserID, broker->CompanyID, broker->GetPrintProgramID(), 0}),
            VarArrayOf({false, VarArrayOf({"QC11", "20240105001"})}), printed);
        ADD_FAILURE() << "the host printed";
    } catch (const Exception& error) {
        Application->HandleException(error); // where a screen's command ends
    }
    ASSERT_EQ(driver.Dialogs().size(), 1u);
    // Keys without the inspection count name no inspection: the reason reaches the user.
    EXPECT_NE(driver.Dialogs()[0].Text.find("printed nothing: An inspection is named by document "
                                            "type, number and count"),
              std::string::npos)
        << driver.Dialogs()[0].Text;
    EXPECT_EQ(driver.Dialogs()[0].Type, mtError);
}

INSTANTIATE_TEST_SUITE_P(Engines, BrokerNotices, testing::ValuesIn(HostEngines), HostEngineName);

} // namespace
