// The user definition file: default voucher formats per print program and key value.
#include "personal/UserDefINI.h"

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FileUtils.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace {

// Each test gets its own temporary folder; File() is where UserDef.ini sits under that folder's
// client directory, and Text() reads the file back so a test can compare every byte that was
// written.
class UserDefIniTest : public ::testing::Test {
protected:
    std::string File() const { return folder.Path() + "client/UserDef.ini"; }
    std::string Text() const { return ReadFileText(File()); }

    TempFolder folder;
};

TEST_F(UserDefIniTest, TheFileOfTheClientRootIsUsed) {
    folder.Write("client/UserDef.ini", "[VoucherFormatDef]\nCLNR07_A=Format 1\n");
    // The registry ini named by MARVEST_REGISTRY gives ClientPath as the folder's client
    // directory, so the default constructor should resolve FileName() to File() without being told
    // the path.
    ScopedEnv registry("MARVEST_REGISTRY",
                       folder.Write("registry.ini", "[Software\\KTR\\Marvest]\nClientPath=" +
                                                        folder.Path() + "client\n"));
    TUserDefIni defaults;
    EXPECT_EQ(defaults.FileName(), File());
    // Program and key value are joined with an underscore: "CLNR07" and "A" look up the entry
    // CLNR07_A.
    EXPECT_EQ(defaults.GetDefaultVoucherFormat("CLNR07", "A"), "Format 1");
}

TEST_F(UserDefIniTest, WithoutAFileEveryKeyIsNewAndWritingCreatesIt) {
    // Only the client directory is made (.keep holds it open); UserDef.ini itself does not exist
    // yet.
    folder.Write("client/.keep", "");
    TUserDefIni defaults(File());
    // A key with no entry reads as the marker "<New>".
    EXPECT_EQ(defaults.GetDefaultVoucherFormat("CLNR07", "QC11-001"), "<New>");
    defaults.SetDefaultVoucherFormat("CLNR07", "QC11-001", "洁净室检验单");
    // Lookup ignores case: the lowercase program and key find the entry written in upper case, and
    // the multibyte value comes back unchanged.
    EXPECT_EQ(defaults.GetDefaultVoucherFormat("clnr07", "qc11-001"), "洁净室检验单");
    EXPECT_EQ(Text(), "[VoucherFormatDef]\nCLNR07_QC11-001=洁净室检验单\n");
    // A second object reads the file again, so this shows the value reached the disk and not only
    // the first object's list.
    EXPECT_EQ(TUserDefIni(File()).GetDefaultVoucherFormat("CLNR07", "QC11-001"), "洁净室检验单");
}

TEST_F(UserDefIniTest, AnEqualsSignOfTheKeyIsWrittenAsEqualMarker) {
    TUserDefIni defaults(folder.Write("client/UserDef.ini", ""));
    // An '=' inside the key would end the ini name early, so it is written as $EQUAL$; with
    // "a=b=c" every occurrence is replaced, not only the first.
    defaults.SetDefaultVoucherFormat("P", "A=B", "F");
    EXPECT_EQ(Text(), "[VoucherFormatDef]\nP_A$EQUAL$B=F\n");
    EXPECT_EQ(defaults.GetDefaultVoucherFormat("P", "A=B"), "F");
    // "P","A" becomes P_A, a different name from P_A$EQUAL$B, so it is still new.
    EXPECT_EQ(defaults.GetDefaultVoucherFormat("P", "A"), "<New>");
    EXPECT_EQ(TUserDefIni::VoucherKey("P", "a=b=c"), "P_a$EQUAL$b$EQUAL$c");
}

TEST_F(UserDefIniTest, NewRemovesTheDefaultAndKeepsTheRestOfTheFile) {
    // A comment, another section and a blank line come before the section, and a rewrite must keep
    // each of them.
    folder.Write("client/UserDef.ini", "; kept\n[Other]\nX=1\n\n[VoucherFormatDef]\n"
                                       "P_A=F1\nP_B=F2\n");
    TUserDefIni defaults(File());
    // Setting "<new>", in any case, removes the entry rather than storing the marker; P_A is gone
    // from the file and reads as "<New>".
    defaults.SetDefaultVoucherFormat("P", "A", "<new>");
    EXPECT_EQ(defaults.GetDefaultVoucherFormat("P", "A"), "<New>");
    EXPECT_EQ(defaults.GetDefaultVoucherFormat("P", "B"), "F2");
    EXPECT_EQ(Text(), "; kept\n[Other]\nX=1\n\n[VoucherFormatDef]\nP_B=F2\n");

    // Delete changes the file, not the list read before.
    defaults.DeleteDefaultVoucherFormat("P", "B");
    EXPECT_EQ(defaults.GetDefaultVoucherFormat("P", "B"), "F2");
    // Only a fresh reader sees the deletion.
    EXPECT_EQ(TUserDefIni(File()).GetDefaultVoucherFormat("P", "B"), "<New>");
}

TEST_F(UserDefIniTest, ALineBreakIsRefusedAndTheFileStaysAsItWas) {
    std::string before = "[VoucherFormatDef]\nP_A=F1\n";
    TUserDefIni defaults(folder.Write("client/UserDef.ini", before));
    // A line break in the key or in the value would add a section or a second entry to the file;
    // either one raises Exception before anything is written.
    EXPECT_THROW(defaults.SetDefaultVoucherFormat("P", "A\n[Other]\nX", "F"), Exception);
    EXPECT_THROW(defaults.SetDefaultVoucherFormat("P", "A", "F\r\nP_B=G"), Exception);
    EXPECT_EQ(Text(), before);
}

TEST_F(UserDefIniTest, AFailedWriteRaisesAndLeavesNoCopyBehind) {
    // A folder where the file should be: the finished copy cannot take its place.
    std::filesystem::create_directories(folder.Path() + "client/UserDef.ini/inside");
    TUserDefIni defaults(File());
    EXPECT_THROW(defaults.SetDefaultVoucherFormat("P", "B", "F2"), EInOutError);
    // The directory in the way is untouched, and client holds that one entry alone, so the copy
    // made for the write was removed after the failure.
    EXPECT_TRUE(DirectoryExists(File() + "/inside"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path() + "client"),
                            std::filesystem::directory_iterator()),
              1);
    // Nor can a copy be made in a folder that is not there.
    TUserDefIni nowhere(folder.Path() + "missing/UserDef.ini");
    EXPECT_THROW(nowhere.SetDefaultVoucherFormat("P", "B", "F2"), EInOutError);
}

TEST_F(UserDefIniTest, AChangeKeepsTheFilesPermissions) {
    TUserDefIni defaults(folder.Write("client/UserDef.ini", "[VoucherFormatDef]\n"));
    // The copy that replaces the file must take the old mode, here 0600, rather than the mode a
    // new file would get.
    chmod(File().c_str(), 0600);
    defaults.SetDefaultVoucherFormat("P", "A", "F");
    struct stat status {};
    ASSERT_EQ(stat(File().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
}

TEST_F(UserDefIniTest, WithoutAClientRootWritingIsRefused) {
    // The registry file named here does not exist, so there is no client root: reading still
    // answers "<New>", but writing raises EInOutError.
    ScopedEnv registry("MARVEST_REGISTRY", folder.Path() + "missing.ini");
    TUserDefIni defaults;
    EXPECT_EQ(defaults.GetDefaultVoucherFormat("P", "A"), "<New>");
    EXPECT_THROW(defaults.SetDefaultVoucherFormat("P", "A", "F"), EInOutError);
}

} // namespace

namespace {

TEST(UserSettings, TheNumberDisplayElementIsWrittenInItsStoredForm) {
    // The four flags come out as True and False words inside the stored element, with two spaces
    // between the elements and Enabled set to True.
    EXPECT_EQ(NumberFieldsSettingText(true, false, false, true),
              "<NumberFieldsSetting Enabled=\"True\">  "
              "<QuantityFieldAutoZero>True</QuantityFieldAutoZero>  "
              "<QuantityFieldThousand>False</QuantityFieldThousand>  "
              "<MoneyFieldAutoZero>False</MoneyFieldAutoZero>  "
              "<MoneyFieldThousand>True</MoneyFieldThousand></NumberFieldsSetting>");
}

} // namespace
