// The language packages kept in the repository: every package exists in every language,
// holds the same messages there, and reads back through the message lookup.
#include "localisation/CodePageTables.h"
#include "localisation/LanguageController.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

namespace {

namespace fs = std::filesystem;

// When CLN_TEST_SOURCE_DIR is unset, the packages are looked for relative to the working
// directory.
fs::path PackagesFolder() {
    const char* source = std::getenv("CLN_TEST_SOURCE_DIR");
    return fs::path(source ? source : ".") / "localisation" / "packages";
}

/// Message name -> text of every element with a "Msg" attribute.
std::map<std::string, std::string> MessagesOf(const fs::path& file) {
    std::map<std::string, std::string> messages;
    // XML_PARSE_NONET keeps the parser off the network. A file that fails to parse gives an empty
    // map.
    XmlDocument document(xmlReadFile(file.c_str(), nullptr, XML_PARSE_NONET));
    if (!document)
        return messages;
    // Only direct children of the root are read, and a later element of the same name overwrites
    // an earlier one.
    for (xmlNodePtr node = xmlDocGetRootElement(document.get())->children; node;
         node = node->next) {
        if (node->type != XML_ELEMENT_NODE)
            continue;
        xmlChar* text = xmlGetProp(node, BAD_CAST "Msg");
        if (text)
            messages[reinterpret_cast<const char*>(node->name)] =
                reinterpret_cast<const char*>(text);
        xmlFree(text);
    }
    return messages;
}

TEST(LanguagePackagesTest, EveryPackageHasTheSameMessagesInEveryLanguage) {
    int packages = 0;
    // The CHS folder is the reference: every file in it must also exist under the same name in CHT
    // and ENG.
    for (const auto& entry : fs::directory_iterator(PackagesFolder() / "CHS")) {
        ++packages;
        std::string name = entry.path().filename().string();
        auto simplified = MessagesOf(entry.path());
        EXPECT_FALSE(simplified.empty()) << name;
        for (const char* language : {"CHT", "ENG"}) {
            fs::path file = PackagesFolder() / language / name;
            ASSERT_TRUE(fs::exists(file)) << file;
            auto translated = MessagesOf(file);
            // Equal counts, together with each translated name being found in CHS, make the two
            // name sets identical.
            ASSERT_EQ(translated.size(), simplified.size()) << file;
            for (const auto& [message, text] : translated) {
                EXPECT_TRUE(simplified.contains(message)) << file << " " << message;
                // The message lookup must give back what a direct parse finds; "?" shows up if it
                // falls back to the default.
                EXPECT_EQ(ReadLangMessage(file.string(), message, "?"), text) << message;
            }
        }
    }
    // Keeps an empty or missing CHS folder from passing without checking anything.
    EXPECT_GT(packages, 0);
}

TEST(LanguagePackagesTest, TraditionalPackagesHoldNoSimplifiedCharacters) {
    // Conversion needs the tables loaded first, and they are unloaded once all packages are
    // checked. Text that holds only traditional characters must come back unchanged.
    LoadLanguageTablesFrom(CLN_LANGUAGE_FILE);
    for (const auto& entry : fs::directory_iterator(PackagesFolder() / "CHT"))
        for (const auto& [message, text] : MessagesOf(entry.path()))
            EXPECT_EQ(GBToBig5Utf8(text), text) << entry.path().filename() << " " << message;
    UnloadLanguageTables();
}

} // namespace
