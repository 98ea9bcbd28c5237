/*
 * Checks that attachments added in the attachment window become ATTACH rows plus stored copies
 * under the site's attachment root, and that they can be listed, opened through the shell, saved
 * elsewhere and deleted. Other tests cover keys and file names that try to leave the root, the
 * size limit, refusal of a foreign login, the window's language packages, the demo database's PDF
 * files and where the size limit comes from. The fixture registers the window's OLE class for
 * company DEMO and user QC01. Its teardown removes the rows of type FILE and the whole attachment
 * root. OpenWindow queues a script on the scripted driver before showing the window, so the script
 * runs inside the modal call.
 */
#include "outside/attach/AttachmentForm.h"
#include "outside/attach/AttachmentStore.h"
#include "outside/attach/AttachmentTexts.h"
#include "outside/attach/AttachmentWindow.h"
#include "outside/attach/DemoAttachments.h"

#include "../host/HostSite.h"
#include "outside/server/SiteDatabase.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/FileUtils.h"
#include "platform/testing/ScriptedDriver.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

// Shares one host site per engine; each test adds rows of type FILE and files under
// SiteAttachmentRoot, and TearDown removes both so the next test starts from the demo rows alone.
class AttachmentTest : public HostSiteTest {
protected:
    void SetUp() override {
        HostSiteTest::SetUp();
        // The registration fixes the logged-in company DEMO and user QC01, with an empty language
        // folder; the window refuses any other login, and the empty folder leaves the built-in
        // texts.
        RegisterAttachmentClass({"DEMO", "QC01", Site().DBName(), ""});
    }
    void TearDown() override {
        UnregisterOleClass(AttachmentClassName);
        // The demo site's own attachment rows stay; those the tests added are of type FILE.
        Site().Connection().Execute("DELETE FROM ATTACH WHERE Type = 'FILE'");
        // Errors are ignored because a test that stored nothing leaves no root folder to remove.
        std::error_code ignored;
        fs::remove_all(SiteAttachmentRoot(), ignored);
        HostSiteTest::TearDown();
    }

    // The default key is the same document that Init opens, so the store calls and the window see
    // the same rows; the key fields are always TA001||TA002||TA027.
    TAttachmentOwner Owner(const std::string& key = "QC11||20240001||0001") {
        return {"DEMO", "CLNI07", key, "TA001||TA002||TA027"};
    }

    /// Opens the window as a screen does; `script` acts in it.
    void OpenWindow(const Variant& init, std::function<void(TfrmAttachments&)> script) {
        // The handler is queued before ShowModal so it runs once the form appears; the final
        // btnClose click ends the modal call, which lets OpenWindow return.
        driver.OnForm<TfrmAttachments>([script](TfrmAttachments& form) {
            script(form);
            form.btnClose->Click();
        });
        Variant window = CreateOleObject(AttachmentClassName);
        window.Call("Init", init);
        window.SetProperty("ParentHandle", Variant(0));
        window.Call("ShowModal");
    }

    // Builds the Init argument in the order company, user, program, key values, key fields, mode;
    // mode "1" allows adding and deleting, while "0" only lists and opens.
    static Variant Init(const std::string& company = "DEMO", const std::string& user = "QC01",
                        const std::string& mode = "1") {
        return VarArrayOf(
            {company, user, "CLNI07", "QC11||20240001||0001", "TA001||TA002||TA027", mode});
    }

    /// The attachment rows the tests added.
    int Rows() { return Site().Count("ATTACH WHERE Type = 'FILE'"); }

    // Holds the source files to attach and the copies saved with Save as; the driver supplies file
    // choices and dialog answers and records shell calls and dialogs.
    TempFolder files;
    TScriptedDriver driver;
};

TEST_P(AttachmentTest, AFileIsAddedListedOpenedSavedElsewhereAndDeleted) {
    const std::string source = files.Write("incoming/洁净室记录.pdf", "%PDF one page");
    const std::string saved = files.Path() + "saved.pdf";
    OpenWindow(Init(), [&](TfrmAttachments& form) {
        EXPECT_TRUE(form.btnAdd->Enabled());
        EXPECT_FALSE(form.btnDelete->Enabled()) << "nothing to delete yet";
        driver.ChooseFile(source);
        form.btnAdd->Click();
        ASSERT_EQ(form.lstFiles->Items()->Count(), 1);
        // Checks a prefix only: rfind at position 0 is a starts-with test, so the list line must
        // begin with the file name, a tab, the user and a tab, and the date after it is not fixed.
        EXPECT_EQ(form.lstFiles->Items()->Strings(0).rfind("洁净室记录.pdf\tQC01\t", 0), 0u)
            << form.lstFiles->Items()->Strings(0);

        form.btnOpen->Click();
        // Open hands one file to the shell with the verb "open"; it carries the original content
        // and the original file name.
        ASSERT_EQ(driver.ShellCalls().size(), 1u);
        EXPECT_EQ(driver.ShellCalls()[0].Verb, "open");
        EXPECT_EQ(ReadFileText(driver.ShellCalls()[0].File), "%PDF one page");
        EXPECT_EQ(ExtractFileName(driver.ShellCalls()[0].File), "洁净室记录.pdf");

        driver.ChooseFile(saved);
        form.btnSaveAs->Click();
        EXPECT_EQ(ReadFileText(saved), "%PDF one page");
    });
    // Read after the window has closed, so this is what the window committed to ATTACH.
    TSqlResult row = Site().Connection().Query(
        "SELECT SeqNo, FileName, UserID, AddDate, KeyFields FROM ATTACH WHERE Parent = "
        "'CLNI07' AND CompanyID = 'DEMO' AND KeyValues = 'QC11||20240001||0001'");
    ASSERT_EQ(row.Rows.size(), 1u);
    // The first attachment of a document gets SeqNo 1, and AddDate is today's date formatted as
    // yyyymmdd.
    EXPECT_EQ(row.Rows[0][0].AsInteger(), 1);
    EXPECT_EQ(VarToStr(row.Rows[0][1]), "洁净室记录.pdf");
    EXPECT_EQ(VarToStr(row.Rows[0][2]), "QC01");
    EXPECT_EQ(VarToStr(row.Rows[0][3]), FormatDateTime("yyyymmdd", Now()));
    EXPECT_EQ(VarToStr(row.Rows[0][4]), "TA001||TA002||TA027");

    // A second file numbers on; deleting the first removes its row and its stored file.
    const std::string second = files.Write("incoming/b.txt", "second");
    std::string firstStored;
    OpenWindow(Init(), [&](TfrmAttachments& form) {
        driver.ChooseFile(second);
        form.btnAdd->Click();
        ASSERT_EQ(form.Attachments().size(), 2u);
        EXPECT_EQ(form.Attachments()[1].SeqNo, 2);
        // A store is built here only to look up where the first file lies on disk, so its small
        // size limit plays no part.
        TAttachmentStore store(Site().Connection(), SiteAttachmentRoot(), 1024);
        firstStored = store.StoredFile(Owner(), form.Attachments()[0]);
        form.lstFiles->SetItemIndex(0);
        // Queued before Delete is clicked, so the confirmation question is answered Yes.
        driver.AnswerDialog(mrYes);
        form.btnDelete->Click();
        ASSERT_EQ(form.Attachments().size(), 1u);
        EXPECT_EQ(form.Attachments()[0].FileName, "b.txt");
    });
    // Deleting removed the stored copy as well as the row, leaving only b.txt's row.
    EXPECT_FALSE(FileExists(firstStored));
    EXPECT_EQ(Rows(), 1);
    EXPECT_EQ(driver.Problems(), "");
}

TEST_P(AttachmentTest, NoKeyOrNameReachesOutsideTheAttachmentFolder) {
    TAttachmentStore store(Site().Connection(), SiteAttachmentRoot(), 1024 * 1024);
    const std::string root = SiteAttachmentRoot();

    // Hostile key texts and companies are only folder names below the root.
    for (const std::string key : {"../../../etc", "..", "a/../../b", "x\\..\\..\\y", "%2e%2e"}) {
        // Both the key text and the program are hostile, so each part of the stored path is tried.
        TAttachmentOwner owner = Owner(key);
        owner.Program = "../CLNI07";
        TAttachment added = store.Add(owner, "QC01", files.Write("k.txt", "k"));
        std::string stored = store.StoredFile(owner, added);
        // Three checks on each stored path: it starts with the root as written, it still starts
        // with the root after lexical normalisation, and it holds no "/../" step.
        EXPECT_EQ(stored.rfind(root, 0), 0u) << key;
        EXPECT_EQ(fs::path(stored).lexically_normal().string().rfind(root, 0), 0u) << key;
        EXPECT_EQ(stored.find("/../"), std::string::npos) << key;
    }
    // Nothing was created at the place two levels above the root that the "../../../etc" key aims
    // at.
    EXPECT_FALSE(fs::exists(fs::path(root).parent_path().parent_path() / "etc"));

    // A chosen file whose name holds a path character is refused and nothing is kept.
    const int before = Rows();
    for (const std::string name : {"..\\..\\evil.txt", "a\\b.txt"}) {
        const std::string file = files.Write(name, "evil");
        // The inner catch checks that the message names path characters and then rethrows, so
        // EXPECT_THROW still sees EAttachment.
        EXPECT_THROW(
            {
                try {
                    store.Add(Owner(), "QC01", file);
                } catch (const EAttachment& error) {
                    EXPECT_NE(error.Message().find("路径字符"), std::string::npos);
                    throw;
                }
            },
            EAttachment)
            << name;
    }
    // The refused files left no ATTACH row behind.
    EXPECT_EQ(Rows(), before);

    // A row changed to name a file outside is refused when opened, saved or deleted, and the
    // file it names is left alone.
    const std::string victim = files.Write("victim.txt", "keep me");
    TAttachment added = store.Add(Owner(), "QC01", files.Write("plain.txt", "p"));
    // A relative path from the owner's folder to the victim climbs out with ".." steps; writing it
    // into FileName makes a row that points outside the root.
    std::string outside = fs::relative(victim, store.OwnerFolder(Owner())).string();
    Site().Connection().Execute("UPDATE ATTACH SET FileName = ? WHERE SeqNo = ? AND KeyValues = ?",
                                {outside, added.SeqNo, Owner().KeyValues});
    TAttachment hostile = store.List(Owner()).back();
    ASSERT_EQ(hostile.FileName, outside);
    // Each operation checks the row's path before touching the disk, so all three throw and the
    // victim keeps its text.
    EXPECT_THROW(store.StoredFile(Owner(), hostile), EAttachment);
    EXPECT_THROW(store.SaveCopy(Owner(), hostile, files.Path() + "copy.txt"), EAttachment);
    EXPECT_THROW(store.Remove(Owner(), hostile), EAttachment);
    EXPECT_EQ(ReadFileText(victim), "keep me");
    EXPECT_EQ(store.List(Owner()).size(), 1u) << "the refused row stays";

    // Through the window the refusal is shown with its reason.
    OpenWindow(Init(), [&](TfrmAttachments& form) {
        // The tampered row is the only one for this owner, so index 0 selects it; mrOk answers the
        // refusal message.
        form.lstFiles->SetItemIndex(0);
        driver.AnswerDialog(mrOk);
        form.btnOpen->Click();
    });
    ASSERT_EQ(driver.Dialogs().size(), 1u);
    EXPECT_NE(driver.Dialogs()[0].Text.find("附件目录之外"), std::string::npos);
    EXPECT_TRUE(driver.ShellCalls().empty());
    EXPECT_EQ(driver.Problems(), "");
}

TEST_P(AttachmentTest, AFileOverTheLimitIsRefusedWithItsSizeAndNothingIsStored) {
    const std::uintmax_t limit = 1024 * 1024;
    TAttachmentStore store(Site().Connection(), SiteAttachmentRoot(), limit);
    // A file of exactly the limit is accepted and one byte more is refused, so only sizes greater
    // than the limit fail.
    const std::string atLimit = files.Write("at.bin", std::string(limit, 'a'));
    const std::string over = files.Write("over.bin", std::string(limit + 1, 'a'));
    EXPECT_NO_THROW(store.Add(Owner(), "QC01", atLimit));
    try {
        store.Add(Owner(), "QC01", over);
        FAIL() << "a file over the limit was stored";
    } catch (const EAttachment& error) {
        EXPECT_NE(error.Message().find("over.bin"), std::string::npos);
        // The limit of 1024 * 1024 bytes is shown in whole megabytes as "1 MB".
        EXPECT_NE(error.Message().find("超过附件大小上限 1 MB"), std::string::npos)
            << error.Message();
    }
    ASSERT_EQ(store.List(Owner()).size(), 1u);
    EXPECT_EQ(store.List(Owner())[0].FileName, "at.bin");
    // Counts regular files under the root: only at.bin's copy exists, so the refused file left no
    // partial copy.
    int files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(SiteAttachmentRoot()))
        files += entry.is_regular_file();
    EXPECT_EQ(files, 1);
}

TEST_P(AttachmentTest, TheWindowRefusesAnotherLoginAndOnlyListsInViewMode) {
    // Another company or user than the host's: a message, no window.
    for (const Variant& init : {Init("OTHER"), Init("DEMO", "QC02")}) {
        // A fresh driver for each pass, so its Dialogs and ModalForms hold only that pass's
        // refusal.
        TScriptedDriver inner;
        inner.AnswerDialog(mrOk);
        Variant window = CreateOleObject(AttachmentClassName);
        window.Call("Init", init);
        window.Call("ShowModal");
        ASSERT_EQ(inner.Dialogs().size(), 1u);
        // The refusal names the company and user that logged in, not the ones the caller passed.
        EXPECT_NE(inner.Dialogs()[0].Text.find("登录的公司DEMO和用户QC01"), std::string::npos);
        EXPECT_TRUE(inner.ModalForms().empty());
        EXPECT_EQ(inner.Problems(), "");
    }
    TAttachmentStore store(Site().Connection(), SiteAttachmentRoot(), 1024);
    store.Add(Owner(), "QC01", files.Write("a.txt", "a"));
    // Mode "0" lists and opens only: Add and Delete are disabled, and clicking Delete below
    // changes nothing, so one row remains.
    OpenWindow(Init("DEMO", "QC01", "0"), [&](TfrmAttachments& form) {
        EXPECT_EQ(form.Attachments().size(), 1u);
        EXPECT_FALSE(form.btnAdd->Enabled());
        EXPECT_FALSE(form.btnDelete->Enabled());
        EXPECT_TRUE(form.btnOpen->Enabled());
        form.btnDelete->Click();
    });
    EXPECT_EQ(Rows(), 1);
    EXPECT_EQ(driver.Problems(), "");
}

// The window's language packages, as the demo site lays them out under the client's
// MultiLanguage folder: every caption and message the window uses resolves in each of them,
// with the same values filled in.
TEST(AttachmentTexts, EveryTextOfTheWindowResolvesInEachLanguagePackage) {
    // Counts "%s" occurrences, stepping two past each match, so "%s%s" counts 2 and a lone "%"
    // counts 0.
    auto placeholders = [](const std::string& text) {
        int count = 0;
        for (std::size_t at = text.find("%s"); at != std::string::npos;
             at = text.find("%s", at + 2))
            ++count;
        return count;
    };
    std::vector<std::string> names = TAttachmentTexts::CaptionNames();
    for (const std::string& name : TAttachmentTexts::MessageNames())
        names.push_back(name);
    for (const char* language : {"CHS", "CHT", "ENG"}) {
        std::string package = std::string(CLN_SOURCE_DIR) + "/localisation/packages/" + language +
                              "/" + AttachmentPackageName;
        ASSERT_TRUE(FileExists(package)) << package;
        TAttachmentTexts texts = TAttachmentTexts::FromPackage(package);
        for (const std::string& name : names) {
            SCOPED_TRACE(std::string(language) + " " + name);
            EXPECT_TRUE(texts.FromPackageText(name)) << "not in the package";
            // Names starting with "btn" and the form name are captions; every other name is a
            // message.
            bool caption = name.rfind("btn", 0) == 0 || name == "TfrmAttachments";
            std::string text = caption ? texts.Caption(name) : texts.Msg(name);
            std::string builtIn = TAttachmentTexts::BuiltIn(name);
            EXPECT_FALSE(text.empty());
            // A translation must fill in as many values as the built-in text, and CHS must equal
            // the built-in texts while ENG must differ from every one of them.
            EXPECT_EQ(placeholders(text), placeholders(builtIn)) << text;
            if (std::string(language) == "CHS") {
                EXPECT_EQ(text, builtIn);
            }
            if (std::string(language) == "ENG") {
                EXPECT_NE(text, builtIn);
            }
        }
    }
    // Values go in as they are, even when they look like a pattern.
    TAttachmentTexts english = TAttachmentTexts::FromPackage(
        std::string(CLN_SOURCE_DIR) + "/localisation/packages/ENG/" + AttachmentPackageName);
    // The value "50%s.pdf" is put in literally; its "%s" is not filled a second time.
    EXPECT_EQ(english.Msg("sDeleteAsk", {"50%s.pdf"}), "Delete attachment \"50%s.pdf\"?");
}

TEST(AttachmentTexts, AMissingOrBrokenPackageLeavesTheBuiltInTexts) {
    TempFolder folder;
    folder.Write(AttachmentPackageName, "<TfrmAttachments Caption=\"Broken\"><btnOpen");
    // Tries three folders: an empty string, a folder that does not exist, and one whose package is
    // cut off. Each falls back to the built-in texts and reports no package text.
    for (const std::string& langFolder : {std::string(), folder.Path() + "none/", folder.Path()}) {
        TAttachmentTexts texts = TAttachmentTexts::FromFolder(langFolder);
        EXPECT_EQ(texts.Caption("TfrmAttachments"), "附件") << langFolder;
        EXPECT_EQ(texts.Msg("sNoDocument"), "没有单据，无法打开附件") << langFolder;
        EXPECT_FALSE(texts.FromPackageText("TfrmAttachments")) << langFolder;
    }
}

TEST_P(AttachmentTest, TheWindowSpeaksTheLanguageOfTheClientsPackage) {
    std::string english = std::string(CLN_SOURCE_DIR) + "/localisation/packages/ENG/";
    // The class registered in SetUp is removed first so that it can be registered again with the
    // English package folder.
    UnregisterOleClass(AttachmentClassName);
    RegisterAttachmentClass({"DEMO", "QC01", Site().DBName(), english});
    {
        TScriptedDriver inner;
        inner.AnswerDialog(mrOk);
        Variant window = CreateOleObject(AttachmentClassName);
        window.Call("Init", Init("OTHER"));
        window.Call("ShowModal");
        ASSERT_EQ(inner.Dialogs().size(), 1u);
        EXPECT_EQ(inner.Dialogs()[0].Text, "The attachment window opens only for the company "
                                           "DEMO and the user QC01 that logged in");
    }
    OpenWindow(Init(), [&](TfrmAttachments& form) {
        EXPECT_EQ(form.Caption(), "Attachments");
        EXPECT_EQ(form.btnAdd->Caption(), "Add...");
        EXPECT_EQ(form.btnSaveAs->Caption(), "Save as...");
        EXPECT_EQ(form.btnClose->Caption(), "Close");
        // The file dialog is cancelled, so nothing is added, but its title is still recorded.
        driver.CancelFileDialog();
        form.btnAdd->Click();
    });
    ASSERT_EQ(driver.FileDialogs().size(), 1u);
    EXPECT_EQ(driver.FileDialogs()[0].Title, "Add attachment");
    EXPECT_EQ(driver.Problems(), "");
}

// The demo database's attachment rows get their files, and each opens from the window of
// its document; a second run keeps what is there.
TEST_P(AttachmentTest, EveryDemoAttachmentRowOpensOnceItsFileIsStored) {
    // The demo site has three PDF rows for CLNI07, ordered by KeyValues so the passes run in a
    // fixed order.
    TSqlResult demo = Site().Connection().Query(
        "SELECT KeyValues, FileName FROM ATTACH WHERE Type = 'PDF' AND Parent = 'CLNI07' "
        "ORDER BY KeyValues");
    ASSERT_EQ(demo.Rows.size(), 3u);
    // Opens each demo row's document in view mode and clicks Open; when the file is missing an
    // mrOk is queued for the message, and check receives the row's FileName.
    auto openEach = [&](bool fileGone,
                        const std::function<void(const std::string& fileName)>& check) {
        for (const TSqlRow& row : demo.Rows) {
            SCOPED_TRACE(VarToStr(row[0]));
            Variant init = VarArrayOf(
                {"DEMO", "QC01", "CLNI07", VarToStr(row[0]), "TA001||TA002||TA027", "0"});
            OpenWindow(init, [&](TfrmAttachments& form) {
                ASSERT_EQ(form.Attachments().size(), 1u);
                if (fileGone)
                    driver.AnswerDialog(mrOk);
                form.btnOpen->Click();
            });
            check(VarToStr(row[1]));
        }
    };
    // Without its file a row says the file is gone.
    openEach(true, [&](const std::string& fileName) {
        ASSERT_FALSE(driver.Dialogs().empty());
        EXPECT_NE(driver.Dialogs().back().Text.find(fileName + "\"的文件已不在服务器上"),
                  std::string::npos)
            << driver.Dialogs().back().Text;
    });
    // Records the dialog count so the second pass can show that opening added no message.
    std::size_t dialogs = driver.Dialogs().size();

    // The first run writes all three demo files and returns how many it wrote.
    EXPECT_EQ(StoreDemoAttachmentFiles(Site().Connection(), SiteAttachmentRoot()), 3);
    openEach(false, [&](const std::string& fileName) {
        ASSERT_FALSE(driver.ShellCalls().empty());
        const TShellRecord& call = driver.ShellCalls().back();
        EXPECT_EQ(ExtractFileName(call.File), fileName);
        std::string pdf = ReadFileText(call.File);
        EXPECT_EQ(pdf.rfind("%PDF-1.4\n", 0), 0u);
        EXPECT_NE(pdf.find("(Particle counter printout)"), std::string::npos);
        // The cross-reference table the trailer points to is where it says.
        std::size_t startxref = pdf.rfind("startxref\n");
        ASSERT_NE(startxref, std::string::npos);
        std::size_t xref = std::stoul(pdf.substr(startxref + 10));
        EXPECT_EQ(pdf.compare(xref, 5, "xref\n"), 0);
        EXPECT_EQ(pdf.substr(pdf.size() - 6), "%%EOF\n");
    });
    EXPECT_EQ(driver.Dialogs().size(), dialogs) << "no message while opening";
    EXPECT_EQ(driver.ShellCalls().size(), 3u);

    // A stored file is kept: the next run writes nothing.
    TAttachmentStore store(Site().Connection(), SiteAttachmentRoot(), 1024);
    TAttachmentOwner owner = Owner(VarToStr(demo.Rows[0][0]));
    std::string kept = store.StoredFile(owner, store.List(owner).at(0));
    // Overwrites the stored copy, so the second run must report 0 files written and leave this
    // text in place.
    WriteFileText(kept, "%PDF replaced by the user");
    EXPECT_EQ(StoreDemoAttachmentFiles(Site().Connection(), SiteAttachmentRoot()), 0);
    EXPECT_EQ(ReadFileText(kept), "%PDF replaced by the user");
    EXPECT_EQ(driver.Problems(), "");
}

TEST(DemoAttachments, APrintoutPdfOffsetsEveryObjectWhereItStands) {
    std::string pdf = DemoPrintoutPdf({"Line (one) \\ two", "中文"});
    EXPECT_NE(pdf.find("(Line \\(one\\) \\\\ two) Tj"), std::string::npos);
    // The two characters give six '?', one for each non-ASCII byte.
    EXPECT_NE(pdf.find("(\?\?\?\?\?\?) Tj"), std::string::npos) << "non-ASCII as '?'";
    std::size_t xref = pdf.find("xref\n0 6\n");
    ASSERT_NE(xref, std::string::npos);
    for (int object = 1; object <= 5; ++object) {
        // The header "xref\n0 6\n" is 9 characters and each entry is 20 bytes, with entry 0 for
        // object 0. Object n's entry therefore starts at xref + 9 + 20n, e.g. object 1 at xref +
        // 29, and its first 10 digits are the byte offset.
        std::size_t entry = xref + 9 + 20 * static_cast<std::size_t>(object);
        std::size_t offset = std::stoul(pdf.substr(entry, 10));
        EXPECT_EQ(pdf.compare(offset, 8, std::to_string(object) + " 0 obj\n"), 0) << object;
    }
}

TEST(AttachmentSizeLimit, ComesFromTheServerSettingsWithFiftyMegabytesAsDefault) {
    // Each case pairs the [Attachment] settings text with the expected limit in megabytes:
    // missing, zero or non-numeric values give 50, and 4096 is taken as written.
    struct Case {
        const char* Settings;
        std::uintmax_t MegaBytes;
    } cases[] = {
        {"", 50},
        {"[Attachment]\nMaxSizeMB=5\n", 5},
        {"[Attachment]\nMaxSizeMB=0\n", 50},
        {"[Attachment]\nMaxSizeMB=lots\n", 50},
        {"[Attachment]\nMaxSizeMB=4096\n", 4096},
    };
    for (const Case& c : cases) {
        TempFolder site;
        // The server settings name the SQLite engine, with the case's settings appended after it.
        site.Write("server/MarvestS.ini", std::string("[Database]\nEngine=SQLite\n") + c.Settings);
        // MARVEST_REGISTRY points at a registry file whose ServerPath is this case's server
        // folder, so AttachmentSizeLimit reads the MarvestS.ini written above.
        ScopedEnv registry("MARVEST_REGISTRY",
                           site.Write("registry.ini", "[Software\\KTR\\Marvest]\nServerPath=" +
                                                          site.Path() + "server\n"));
        // The limit is returned in bytes; the uintmax_t product keeps 4096 MB exact.
        EXPECT_EQ(AttachmentSizeLimit(), c.MegaBytes * 1024 * 1024) << c.Settings;
    }
}

// Runs every fixture test once per engine in HostEngines, named by HostEngineName.
INSTANTIATE_TEST_SUITE_P(Engines, AttachmentTest, testing::ValuesIn(HostEngines), HostEngineName);

} // namespace
