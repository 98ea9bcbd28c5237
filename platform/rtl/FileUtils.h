#pragma once
// File and path helpers with the classic run-time names. Paths are UTF-8 and use '/'.
#include <string>

inline constexpr char PathDelim = '/';

/// True for an existing file that is not a folder (a link counts as what it points to).
bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path);
/// Creates the folder and every missing parent; false when the folder cannot be made.
bool ForceDirectories(const std::string& path);

/// The folder part with its trailing '/' ("/a/b/c.txt" -> "/a/b/"); empty when there is none.
std::string ExtractFilePath(const std::string& path);
std::string ExtractFileName(const std::string& path);
/// The extension with its dot ("c.tar.gz" -> ".gz"); empty when the name has no dot.
std::string ExtractFileExt(const std::string& path);
/// Replaces the extension, or adds one; ext carries its dot, an empty ext removes it.
std::string ChangeFileExt(const std::string& path, const std::string& ext);
std::string IncludeTrailingPathDelimiter(const std::string& path);
/// Drops one trailing '/', except from the root "/" itself.
std::string ExcludeTrailingPathDelimiter(const std::string& path);
bool IsAbsolutePath(const std::string& path);

/// The full path of the running executable.
std::string GetModuleFileName();
/// The full path of the shared library or executable that holds the address; empty when no
/// loaded file holds it.
std::string GetModuleFileNameOf(const void* addressInside);
/// The login name of the effective user; $USER when the user database does not know it.
std::string GetUserName();
/// The folder for temporary files ($TMPDIR or /tmp), with a trailing '/'.
std::string GetTempDirectory();
/// Makes a new, empty folder with a unique name under GetTempDirectory(); returns its path
/// with a trailing '/'. Raises EInOutError when it cannot.
std::string CreateTempDirectory(const std::string& prefix);

/// The whole content of the file; raises EInOutError naming the path when it cannot be read.
std::string ReadFileText(const std::string& path);
/// Replaces the file's content (creating it); raises EInOutError naming the path on failure.
void WriteFileText(const std::string& path, const std::string& text);
/// Removes a file (not a folder); false when it could not.
bool DeleteFile(const std::string& path);
/// Appends line plus '\n' in one write(2) to a file opened for appending (created when
/// missing), so lines appended by several processes at once never mix. False on any failure.
bool AppendLineToFile(const std::string& path, const std::string& line);
