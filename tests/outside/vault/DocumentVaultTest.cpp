/*
 * Checks the vault's CheckOut call through its registered OLE class. A stored revision is copied
 * into the requesting user's folder under the client path, and a later store of the same revision
 * replaces that copy. Malformed or unsafe requests answer their Vault status, leave the out
 * argument untouched and copy nothing. The fixture points the registry variable at a temporary
 * site whose server and client paths lie inside it, stores one revision for company DEMO before
 * each test and registers the class for that company. TearDown unregisters the class, so each test
 * starts from a fresh registration.
 */
#include "outside/vault/DocumentVault.h"

#include "platform/rtl/FileUtils.h"
#include "support/TempFolder.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

class DocumentVaultTest : public ::testing::Test {
protected:
    TempFolder site;
    // Declared after site because members initialise in declaration order, and the registry file
    // is written into that temporary folder; ServerPath and ClientPath end in server and client
    // under it.
    ScopedEnv registry{
        "MARVEST_REGISTRY",
        site.Write("registry.ini", "[Software\\KTR\\Marvest]\nServerPath=" + site.Path() +
                                       "server\nClientPath=" + site.Path() + "client\n")};

    void SetUp() override {
        // The stored file keeps the name it had in incoming, and the check-out copy gets that same
        // name.
        ASSERT_TRUE(StoreVaultDocument("DEMO", "SOP-001", "B",
                                       site.Write("incoming/洁净室清洁规程.txt", "rev B")));
        RegisterDocumentVaultClass("DEMO");
    }
    void TearDown() override { UnregisterOleClass(DocumentVaultClassName); }

    /// CheckOut as a screen calls it; `out` receives the answer array.
    static int CheckOut(const Variant& request, Variant& out) {
        Variant vault = CreateOleObject(DocumentVaultClassName);
        // out is passed by reference so the call can fill it with the answer array, and the status
        // comes back as the return value.
        return vault.Call("CheckOut", request, ByRef{out}).AsInteger();
    }
};

TEST_F(DocumentVaultTest, CheckOutCopiesTheRevisionIntoTheUsersFolder) {
    Variant out;
    // The request elements, as every case here uses them, are the user, the access mode R, the
    // document id, the revision and an empty fifth slot.
    ASSERT_EQ(CheckOut(VarArrayOf({"QC01", "R", "SOP-001", "B", Variant()}), out), 0);
    ASSERT_TRUE(out.IsArray());
    std::string copy = VarToStr(out[0]);
    // The copy goes under the client path, in Vault, then in a folder named by the user ID.
    EXPECT_EQ(copy, site.Path() + "client/Vault/QC01/洁净室清洁规程.txt");
    EXPECT_EQ(ReadFileText(copy), "rev B");

    // A second check-out replaces the read-only copy with the current revision.
    ASSERT_TRUE(StoreVaultDocument("DEMO", "SOP-001", "B",
                                   site.Write("incoming/b2/洁净室清洁规程.txt", "rev B2")));
    ASSERT_EQ(CheckOut(VarArrayOf({"QC01", "R", "SOP-001", "B", Variant()}), out), 0);
    EXPECT_EQ(ReadFileText(VarToStr(out[0])), "rev B2");
}

TEST_F(DocumentVaultTest, FailuresAnswerANegativeStatusAndNoFile) {
    struct Case {
        const char* Name;
        Variant Request;
        int Status;
    };
    const Case cases[] = {
        {"no array", Variant("SOP-001"), VaultBadRequest},
        {"too short", VarArrayOf({"QC01", "R"}), VaultBadRequest},
        {"writing", VarArrayOf({"QC01", "W", "SOP-001", "B", Variant()}), VaultBadRequest},
        {"unknown document", VarArrayOf({"QC01", "R", "SOP-404", "B", Variant()}), VaultNoDocument},
        {"unknown revision", VarArrayOf({"QC01", "R", "SOP-001", "C", Variant()}), VaultNoDocument},
        {"empty id", VarArrayOf({"QC01", "R", "", "B", Variant()}), VaultBadName},
        {"a parent step", VarArrayOf({"QC01", "R", "..", "B", Variant()}), VaultBadName},
        {"a path as id", VarArrayOf({"QC01", "R", "../../client", "B", Variant()}), VaultBadName},
        {"a path as revision", VarArrayOf({"QC01", "R", "SOP-001", "B/../../x", Variant()}),
         VaultBadName},
        {"a backslash", VarArrayOf({"QC01", "R", "SOP-001", "..\\B", Variant()}), VaultBadName},
        {"a path as user", VarArrayOf({"../QC01", "R", "SOP-001", "B", Variant()}), VaultBadName},
        {"a NUL", VarArrayOf({"QC01", "R", std::string("SOP\0x", 5), "B", Variant()}),
         VaultBadName},
    };
    for (const Case& c : cases) {
        // out is reset for each case, so a write by any failing request would show in the check
        // below.
        Variant out = "untouched";
        EXPECT_EQ(CheckOut(c.Request, out), c.Status) << c.Name;
        EXPECT_EQ(VarToStr(out), "untouched") << c.Name;
    }
    // No case creates the client Vault folder, so none of the refused requests wrote anything
    // before failing.
    EXPECT_FALSE(std::filesystem::exists(site.Path() + "client/Vault")) << "nothing copied";
}

TEST_F(DocumentVaultTest, DocumentsOfAnotherCompanyAreNotFound) {
    // After the class is registered for OTHER, the same request that succeeds for DEMO answers
    // VaultNoDocument.
    RegisterDocumentVaultClass("OTHER");
    Variant out;
    EXPECT_EQ(CheckOut(VarArrayOf({"QC01", "R", "SOP-001", "B", Variant()}), out), VaultNoDocument);
}

} // namespace
