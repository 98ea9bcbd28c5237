/*
 * Checks that the quoted includes of the real source tree, found through CLN_TEST_SOURCE_DIR, all
 * pass TIncludeLayers, and that a small tree written to a temporary folder yields exactly the
 * expected violations. Report joins the texts of the violations one per line, so a failure shows
 * each file, line and reason.
 */
#include "IncludeLayers.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace {

// The top folders the check walks; Check skips any that do not exist under the root.
const std::vector<std::string> SourceFolders = {
    "platform", "runtime", "localisation", "broker",  "personal", "controls", "data",  "query",
    "export",   "screens", "module",       "program", "outside",  "render",   "tools", "apps",
};

// Returns an empty string when there are no violations, so comparing it with "" prints them on
// failure.
std::string Report(const std::vector<layering::TViolation>& violations) {
    std::string text;
    for (const auto& violation : violations)
        text += violation.Text() + "\n";
    return text;
}

void WriteFile(const std::filesystem::path& path, const std::string& text) {
    // The fixture paths are nested, so their parent folders must be created first.
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

} // namespace

TEST(Layering, EveryIncludeOfTheSourceTreePointsDown) {
    const char* source = std::getenv("CLN_TEST_SOURCE_DIR");
    // The test stops here instead of passing a null path to Check.
    ASSERT_NE(source, nullptr);
    auto violations = layering::TIncludeLayers().Check(source, SourceFolders);
    EXPECT_EQ(Report(violations), "");
}

// A small tree with one include of each kind shows the check finds what it must, and names
// file and line.
TEST(Layering, AFixtureTreeWithUpwardIncludesFails) {
    TempFolder folder;
    std::filesystem::path root = folder.Path();
    WriteFile(root / "platform/rtl/Variant.cpp", "#include \"platform/rtl/Variant.h\"\n"
                                                 "#include <string>\n"
                                                 "#include \"platform/controls/Forms.h\"\n");
    // Data (rank 3) lies below controls (rank 4) but is listed in PlatformApart, and widgets at
    // rank 5 lie above.
    WriteFile(root / "platform/controls/Forms.cpp", "#include \"platform/rtl/Variant.h\"\n"
                                                    "#include \"platform/data/DataPacket.h\"\n"
                                                    "#include \"platform/widgets/Dialogs.h\"\n");
    // sql and datasets share rank 4, and the same rank is refused.
    WriteFile(root / "platform/sql/Provider.cpp", "#include \"platform/datasets/Fields.h\"\n");
    // A module folder sees the platform's widgets, but data at rank 5 lies above runtime at rank
    // 1.
    WriteFile(root / "runtime/LibStrs.cpp", "#include \"platform/widgets/StdCtrls.h\"\n"
                                            "#include \"data/BaseCD.h\"\n");
    // Screens may see data, but not the testing folder, nor outside, which is a neighbour.
    WriteFile(root / "screens/BaseCF.cpp", "#include \"data/BaseCD.h\"\n"
                                           "#include \"platform/testing/ScriptedDriver.h\"\n"
                                           "#include \"outside/host/Counter.h\"\n");
    // Outside may see its own subfolders, but not the module's broker.
    WriteFile(root / "outside/host/Counter.cpp", "#include \"outside/server/SqlDialect.h\"\n"
                                                 "#include \"broker/Brokers.h\"\n");
    // ktlanguage has its own entry that lets it see localisation, so this include is allowed.
    WriteFile(root / "outside/ktlanguage/Ktlanguage.cpp",
              "#include \"localisation/TranslatorU.h\"\n");
    // The renderer sees dataaware, but not the module's screens.
    WriteFile(root / "render/qt/QtDriver.cpp", "#include \"platform/dataaware/DataGrid.h\"\n"
                                               "#include \"screens/BaseCF.h\"\n");
    // A ladder folder may not see a neighbour such as render.
    WriteFile(root / "data/BaseCD.cpp", "#include \"render/qt/QtDriver.h\"\n");
    // A folder the table does not know is refused even for an include of the platform's lowest
    // folder.
    WriteFile(root / "newfolder/Unit.cpp", "#include \"platform/rtl/Variant.h\"\n");

    auto violations = layering::TIncludeLayers().Check(
        root, {"platform", "runtime", "screens", "outside", "render", "data", "newfolder"});
    // Keying by file and line ignores the order in which they are found, and comparing whole maps
    // fails on any missing or extra violation.
    std::map<std::string, std::string> byPlace;
    for (const auto& violation : violations)
        byPlace[violation.File + ":" + std::to_string(violation.Line)] = violation.Included;

    const std::map<std::string, std::string> expected = {
        {"platform/rtl/Variant.cpp:3", "platform/controls/Forms.h"},
        {"platform/controls/Forms.cpp:2", "platform/data/DataPacket.h"},
        {"platform/controls/Forms.cpp:3", "platform/widgets/Dialogs.h"},
        {"platform/sql/Provider.cpp:1", "platform/datasets/Fields.h"},
        {"runtime/LibStrs.cpp:2", "data/BaseCD.h"},
        {"screens/BaseCF.cpp:2", "platform/testing/ScriptedDriver.h"},
        {"screens/BaseCF.cpp:3", "outside/host/Counter.h"},
        {"outside/host/Counter.cpp:2", "broker/Brokers.h"},
        {"render/qt/QtDriver.cpp:2", "screens/BaseCF.h"},
        {"data/BaseCD.cpp:1", "render/qt/QtDriver.h"},
        {"newfolder/Unit.cpp:1", "platform/rtl/Variant.h"},
    };
    EXPECT_EQ(byPlace, expected) << Report(violations);
}
