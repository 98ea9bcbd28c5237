/*
 * Tests TTranslator, which converts text between GB and Big5 through a shared library loaded from
 * the client root that the registry names. The fixture writes a registry file with ClientPath and
 * copies the language tables into client/Language before each test. Each test then places a
 * library of its choosing, or none, before it constructs a translator. Construction raises an
 * Exception whose message tells a load failure apart from a missing entry point.
 */
#include "localisation/TranslatorU.h"

#include "localisation/CodePageTables.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FileUtils.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

// A client root that holds the table file; the conversion library is put there per test.
class TranslatorTest : public ::testing::Test {
protected:
    TempFolder site;
    ScopedEnv registry{"MARVEST_REGISTRY",
                       site.Write("registry.ini", "[Software\\KTR\\Marvest]\nClientPath=" +
                                                      site.Path() + "client\n")};

    // The tables are copied before each test, so only the library differs between tests.
    void SetUp() override { site.Write("client/Language", ReadFileText(CLN_LANGUAGE_FILE)); }

    // Writes the library under the fixed ConversionLibraryName, replacing any earlier one.
    void PutLibrary(const std::string& content) {
        site.Write(std::string("client/") + ConversionLibraryName, content);
    }
};

TEST_F(TranslatorTest, ConvertsWithTheLibraryInTheClientRoot) {
    PutLibrary(ReadFileText(CLN_CONVERSION_LIBRARY));
    TTranslator translator;
    // Characters outside the Chinese range, such as " No.1", pass through unchanged in both
    // directions.
    EXPECT_EQ(translator.TranslateToBig5("洁净室检验 No.1"), "潔淨室檢驗 No.1");
    EXPECT_EQ(translator.TranslateToGB("潔淨室檢驗 No.1"), "洁净室检验 No.1");
    EXPECT_EQ(translator.TranslateToBig5(""), "");
}

TEST_F(TranslatorTest, TwoTranslatorsShareTheLoadedLibrary) {
    PutLibrary(ReadFileText(CLN_CONVERSION_LIBRARY));
    auto first = std::make_unique<TTranslator>();
    TTranslator second;
    // The first translator is freed before the second one converts anything.
    first.reset();
    EXPECT_EQ(second.TranslateToBig5("发"), "發") << "freeing one leaves the other working";
}

TEST_F(TranslatorTest, MissingBrokenOrIncompleteLibraryRaisesItsMessage) {
    struct Case {
        const char* what;
        std::function<void()> prepare;
        const char* message;
    } cases[] = {
        {"missing", [] {}, "Load Library libKtlanguage.so Error!"},
        {"not a library", [this] { PutLibrary("this is no shared library\n"); },
         "Load Library libKtlanguage.so Error!"},
        {"empty file", [this] { PutLibrary(""); }, "Load Library libKtlanguage.so Error!"},
        {"entry point missing",
         [this] { PutLibrary(ReadFileText(CLN_INCOMPLETE_CONVERSION_LIBRARY)); },
         "Get Library Procedure Address Error!"},
    };
    for (const Case& c : cases) {
        // The library is deleted at the start of each case, so the "missing" case really has no
        // file and no case inherits an earlier one.
        DeleteFile(site.Path() + "client/" + ConversionLibraryName);
        c.prepare();
        try {
            TTranslator translator;
            ADD_FAILURE() << c.what << ": no error";
        } catch (const Exception& error) {
            EXPECT_EQ(error.Message(), c.message) << c.what;
        }
    }
}

} // namespace
