#include "runtime/AlertLog.h"

#include "platform/rtl/DateUtils.h"
#include "platform/rtl/FileUtils.h"
#include "platform/rtl/Registry.h"

namespace {

std::string PeriodStamp(const std::string& period, double now) {
    if (period == "M")
        return FormatDateTime("yyyymm", now);
    if (period == "Y")
        return FormatDateTime("yyyy", now);
    return FormatDateTime("yyyymmdd", now);
}

/// The text on one line: a line break or a backslash in it is written as \r, \n or \\.
std::string OneLine(const std::string& text) {
    std::string line;
    for (char c : text) {
        if (c == '\\')
            line += "\\\\";
        else if (c == '\r')
            line += "\\r";
        else if (c == '\n')
            line += "\\n";
        else
            line += c;
    }
    return line;
}

/// A log name that names a file of the log folder itself: no folder part, no "..".
bool IsPlainLogName(const std::string& logName) {
    return logName.find('/') == std::string::npos && logName.find('\\') == std::string::npos &&
           logName.find("..") == std::string::npos && logName.find('\0') == std::string::npos;
}

std::string LogRoot() {
    std::string root = GetMarvestPath();
    return root.empty() ? ExtractFilePath(GetModuleFileName()) : root;
}

} // namespace

std::string GetMarvestPath() {
    TRegistry registry;
    registry.RootKey = HKEY_LOCAL_MACHINE;
    if (!registry.OpenKeyReadOnly(MarvestRegistryKey))
        return "";
    std::string path = registry.ReadString("ClientPath");
    return path.empty() ? registry.ReadString("ServerPath") : path;
}

bool WriteAlertLog(const std::string& logName, const std::string& text, const std::string& period) {
    try {
        if (!IsPlainLogName(logName))
            return false;
        std::string folder = IncludeTrailingPathDelimiter(LogRoot()) + "Log";
        if (!DirectoryExists(folder) && !ForceDirectories(folder))
            return false;
        double now = Now();
        std::string fileName = "Alert_" + logName + "_" + PeriodStamp(period, now);
        if (logName.find('.') == std::string::npos)
            fileName += ".log";
        // Lines end in CR LF: the appender adds the LF.
        std::string line =
            "[" + FormatDateTime("yyyy/mm/dd hh:nn:ss:zzz", now) + "] " + OneLine(text) + "\r";
        return AppendLineToFile(folder + "/" + fileName, line);
    } catch (...) {
        return false; // logging never raises to the caller
    }
}
