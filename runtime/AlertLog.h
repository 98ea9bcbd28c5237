#pragma once
// The alert log: errors the program handles by itself are appended, one line each, to a
// dated text file in the Log folder under the client root, and the program goes on.
#include <string>

/// The registry key every installation keeps its roots under.
inline constexpr const char* MarvestRegistryKey = "Software\\KTR\\Marvest";

/// Appends "[yyyy/mm/dd hh:nn:ss:zzz] text" to Log/Alert_<name>_<stamp>[.log]. Period "M"
/// stamps the month, "Y" the year, anything else the day. The text stays on its line: line
/// breaks and backslashes in it are written as \r, \n and \\. False when it could not write,
/// and for a name that would reach outside the log folder ("/", "\" or "..").
bool WriteAlertLog(const std::string& logName, const std::string& text, const std::string& period);

/// The client root from the registry, else the server root; empty when the key is missing.
std::string GetMarvestPath();
