#pragma once
// Data files of the site compiled into the library (see CMakeLists.txt), so neither the
// server nor the demo-site program needs to find them on disk.
#include <string_view>

/// The tables of the site (Schema.sql).
std::string_view EmbeddedSchemaSql();
/// Allowed particle and microbial counts per cleanroom grade (data/CleanroomLimits.csv).
std::string_view EmbeddedCleanroomLimits();
/// The server's message texts, tab-separated (data/Messages.tsv).
std::string_view EmbeddedMessages();
/// The company's system parameters, tab-separated (data/SystemParameters.tsv).
std::string_view EmbeddedSystemParameters();
