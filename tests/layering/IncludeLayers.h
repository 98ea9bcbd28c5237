#pragma once
// The layers of the source tree and the check that every include points down them.
//
// The platform's sub-folders and the module's folders each form a ladder: a folder sees the
// folders of lower rank (and itself), never one of its own rank or above. The outside
// components, the programs and the tools have a list of what they may see. A file in a
// folder the table does not know fails the check too, so a new folder must take its place
// here first.
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace layering {

struct TRung {
    std::string Folder; ///< path below the source root: "platform/rtl", "data"
    int Rank;
};

// The platform from the bottom up. testing/ holds the scripted driver for tests.
inline const std::vector<TRung> PlatformLadder = {
    {"platform/rtl", 1},      {"platform/components", 2}, {"platform/graphics", 3},
    {"platform/data", 3},     {"platform/sql", 4},        {"platform/datasets", 4},
    {"platform/controls", 4}, {"platform/widgets", 5},    {"platform/dataaware", 6},
    {"platform/testing", 7},
};

// Pairs the ranks would let through that must still not see each other: the control base
// knows nothing of packets and change logs.
inline const std::set<std::pair<std::string, std::string>> PlatformApart = {
    {"platform/controls", "platform/data"},
};

// The module from the bottom up; every rung sees the whole platform but its testing/.
// The export sits below the data modules: every single-table data module owns the
// automation component of the spreadsheet export and writes its files through it.
inline const std::vector<TRung> ModuleLadder = {
    {"runtime", 1},  {"localisation", 2}, {"broker", 3},  {"personal", 4},
    {"controls", 4}, {"export", 4},       {"data", 5},    {"query", 6},
    {"screens", 7},  {"module", 8},       {"program", 9},
};

// Folders beside the ladders and the folders they may see (with everything below those).
inline const std::map<std::string, std::vector<std::string>> Neighbours = {
    // The outside components never see the module; the conversion library is built from
    // the module's code-page tables.
    {"outside", {"platform/dataaware", "outside"}},
    {"outside/ktlanguage", {"platform/dataaware", "localisation"}},
    // The renderer draws the platform's controls and nothing else.
    {"render", {"platform/dataaware", "render"}},
    {"tools", {"platform/dataaware", "localisation", "tools"}},
    {"apps", {"platform/dataaware", "program", "outside", "render", "apps"}},
};

/// One include that points the wrong way.
struct TViolation {
    std::string File; ///< relative to the source root
    int Line = 0;
    std::string Included;
    std::string Reason;
    std::string Text() const {
        return File + ":" + std::to_string(Line) + ": includes \"" + Included + "\": " + Reason;
    }
};

class TIncludeLayers {
public:
    TIncludeLayers() {
        for (const TRung& rung : PlatformLadder)
            rungs_[rung.Folder] = {0, rung.Rank};
        for (const TRung& rung : ModuleLadder)
            rungs_[rung.Folder] = {1, rung.Rank};
    }

    /// Every wrong include of the .h and .cpp files under the given top folders of root.
    std::vector<TViolation> Check(const std::filesystem::path& root,
                                  const std::vector<std::string>& topFolders) const {
        std::vector<TViolation> found;
        for (const std::string& top : topFolders) {
            if (!std::filesystem::exists(root / top))
                continue;
            for (const auto& entry : std::filesystem::recursive_directory_iterator(root / top)) {
                std::string extension = entry.path().extension().string();
                if (entry.is_regular_file() && (extension == ".h" || extension == ".cpp"))
                    CheckFile(root, entry.path(), found);
            }
        }
        return found;
    }

    /// Why a file in folder `from` may not include `included`; empty when it may.
    std::string Refusal(const std::string& from, const std::string& included) const {
        std::string own = FolderOf(from);
        if (own.empty())
            return "the folder of " + from + " has no place in the layer table";
        std::string target = FolderOf(included);
        if (target.empty() || target == own)
            return "";
        if (auto rule = Neighbours.find(own); rule != Neighbours.end())
            return SeesAny(rule->second, target) ? "" : own + " may not see " + target;
        auto ownRung = rungs_.at(own);
        if (Neighbours.count(target))
            return own + " may not see " + target;
        auto targetRung = rungs_.at(target);
        if (target == "platform/testing")
            return "the scripted driver is for tests only";
        if (ownRung.Ladder != targetRung.Ladder)
            return ownRung.Ladder > targetRung.Ladder ? "" : "the platform may not see " + target;
        if (targetRung.Rank >= ownRung.Rank)
            return own + " may see only folders below it, and " + target + " is not";
        if (PlatformApart.count({own, target}))
            return own + " and " + target + " are kept apart";
        return "";
    }

private:
    struct TPlace {
        int Ladder; ///< 0 platform, 1 module
        int Rank;
    };
    std::map<std::string, TPlace> rungs_;

    /// The deepest folder of the table that holds the path; empty when none does.
    std::string FolderOf(const std::string& path) const {
        std::string best;
        auto consider = [&](const std::string& folder) {
            if (path.rfind(folder + "/", 0) == 0 && folder.size() > best.size())
                best = folder;
        };
        for (const auto& [folder, place] : rungs_)
            consider(folder);
        for (const auto& [folder, sees] : Neighbours)
            consider(folder);
        return best;
    }

    /// Whether seeing `folder` lets one see `target`: the folder itself, and on the ladders
    /// everything below it (a module folder sees the whole platform but its testing/).
    bool Covers(const std::string& folder, const std::string& target) const {
        if (folder == target)
            return true;
        auto top = rungs_.find(folder);
        auto other = rungs_.find(target);
        if (top == rungs_.end() || other == rungs_.end() || target == "platform/testing")
            return false;
        if (top->second.Ladder != other->second.Ladder)
            return top->second.Ladder > other->second.Ladder;
        return other->second.Rank < top->second.Rank;
    }

    bool SeesAny(const std::vector<std::string>& seen, const std::string& target) const {
        for (const std::string& folder : seen)
            if (Covers(folder, target))
                return true;
        return false;
    }

    void CheckFile(const std::filesystem::path& root, const std::filesystem::path& file,
                   std::vector<TViolation>& found) const {
        static const std::regex include(R"re(^\s*#\s*include\s*"([^"]+)")re");
        std::string relative = std::filesystem::relative(file, root).generic_string();
        std::ifstream in(file);
        std::string line;
        for (int number = 1; std::getline(in, line); ++number) {
            std::smatch match;
            if (!std::regex_search(line, match, include))
                continue;
            std::string included = match[1];
            if (included.find('/') == std::string::npos)
                continue; // beside the file itself
            if (std::string reason = Refusal(relative, included); !reason.empty())
                found.push_back({relative, number, included, reason});
        }
    }
};

} // namespace layering
