#pragma once
// The source tree the test programs read their fixtures from (language packages, scripts):
// CLN_TEST_SOURCE_DIR, which ctest sets. A program run by hand without it, or with a folder
// that is no source tree, fails the test with the reason instead of reading from nowhere.
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

inline constexpr const char* TestSourceVariable = "CLN_TEST_SOURCE_DIR";

/// The source tree CLN_TEST_SOURCE_DIR names; std::runtime_error naming the variable when it is
/// unset, empty, or names a folder without the tree's tests/support.
inline std::filesystem::path TestSourceDir() {
    const char* value = std::getenv(TestSourceVariable);
    if (!value || !*value)
        throw std::runtime_error(std::string(TestSourceVariable) +
                                 " is not set: set it to the source tree (ctest sets it)");
    const std::filesystem::path folder(value);
    std::error_code error;
    if (!std::filesystem::is_directory(folder / "tests" / "support", error))
        throw std::runtime_error(std::string(TestSourceVariable) + "=\"" + folder.string() +
                                 "\" names no source tree: it has no tests/support folder");
    return folder;
}
