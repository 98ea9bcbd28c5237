/*
 * Turns path text into its parts by splitting at the last '/' and at the last dot after it, and
 * wraps std::filesystem and POSIX calls for files and folders. Queries such as FileExists or
 * ForceDirectories report failure through their result, while reads, writes and temporary folders
 * raise EInOutError with strerror's text. WriteFileText writes into a sibling temporary file,
 * flushes it and renames it over the target, after following a symbolic link so that the link
 * survives. GetModuleFileNameOf walks the loaded objects' program headers to find which one maps
 * an address.
 */
#include "platform/rtl/FileUtils.h"

#include "platform/rtl/Exceptions.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <link.h>
#include <pwd.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

/// Position just past the last '/', i.e. where the file name starts.
std::size_t FileNameStart(const std::string& path) {
    // Example: "/a/b/c.txt" has its last '/' at 4, so the name starts at 5. A path without any '/'
    // starts at 0.
    std::size_t slash = path.rfind(PathDelim);
    return slash == std::string::npos ? 0 : slash + 1;
}

/// Position of the extension's dot, npos when the file name has none.
std::size_t ExtensionStart(const std::string& path) {
    // A dot before the name start belongs to a folder: "/a.b/c" has its dot at 2, below the name
    // start 5, so it has no extension. A leading dot counts, so ".cfg" is all extension.
    std::size_t dot = path.rfind('.');
    return dot != std::string::npos && dot >= FileNameStart(path) ? dot : std::string::npos;
}

std::string WithTrailingDelimiter(const fs::path& path) {
    return IncludeTrailingPathDelimiter(path.string());
}

// The message ends with strerror's text for the given error number.
[[noreturn]] void RaiseInOutError(const std::string& what, const std::string& path, int error) {
    throw EInOutError(what + " " + path + ": " + std::strerror(error));
}

} // namespace

bool FileExists(const std::string& path) {
    // The error_code overload keeps a missing or unreadable path from throwing, and any error
    // counts as not existing.
    std::error_code error;
    auto status = fs::status(path, error);
    return !error && fs::exists(status) && !fs::is_directory(status);
}

bool DirectoryExists(const std::string& path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

bool ForceDirectories(const std::string& path) {
    if (path.empty())
        return false;
    std::error_code error;
    // The error is ignored because the folder's presence afterwards decides the result, so a
    // folder that already existed also gives true.
    fs::create_directories(path, error);
    return DirectoryExists(path);
}

std::string ExtractFilePath(const std::string& path) {
    return path.substr(0, FileNameStart(path));
}

std::string ExtractFileName(const std::string& path) {
    return path.substr(FileNameStart(path));
}

std::string ExtractFileExt(const std::string& path) {
    std::size_t dot = ExtensionStart(path);
    return dot == std::string::npos ? std::string() : path.substr(dot);
}

std::string ChangeFileExt(const std::string& path, const std::string& ext) {
    return path.substr(0, ExtensionStart(path)) + ext;
}

std::string IncludeTrailingPathDelimiter(const std::string& path) {
    // An empty path becomes "/".
    return !path.empty() && path.back() == PathDelim ? path : path + PathDelim;
}

std::string ExcludeTrailingPathDelimiter(const std::string& path) {
    // The size() > 1 test keeps the root, so "/" stays "/" while "/a/" becomes "/a".
    if (path.size() > 1 && path.back() == PathDelim)
        return path.substr(0, path.size() - 1);
    return path;
}

bool IsAbsolutePath(const std::string& path) {
    return !path.empty() && path[0] == PathDelim;
}

std::string GetModuleFileName() {
    // On failure read_symlink returns an empty path, so the result is an empty string.
    std::error_code error;
    return fs::read_symlink("/proc/self/exe", error).string();
}

namespace {

/// The loaded file whose segments hold an address.
struct ModuleSearch {
    std::uintptr_t address = 0;
    bool found = false;
    std::string name; ///< empty for the executable
};

int FindModuleHolding(dl_phdr_info* info, std::size_t, void* data) {
    auto* search = static_cast<ModuleSearch*>(data);
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        // dlpi_addr is the object's load bias, and adding the segment's virtual address gives
        // where the segment sits in memory.
        std::uintptr_t start = info->dlpi_addr + segment.p_vaddr;
        // Only loadable segments are mapped. The subtraction runs only after address >= start, so
        // it cannot wrap: with start 0x1000 and p_memsz 0x200, the addresses 0x1000 to 0x11FF
        // match.
        if (segment.p_type == PT_LOAD && search->address >= start &&
            search->address - start < segment.p_memsz) {
            search->found = true;
            search->name = info->dlpi_name ? info->dlpi_name : "";
            // A nonzero result stops dl_iterate_phdr, which then returns that value.
            return 1;
        }
    }
    return 0;
}

} // namespace

std::string GetModuleFileNameOf(const void* addressInside) {
    // The loaded files' segments, not dladdr: dladdr also looks for the nearest symbol, a
    // walk over every symbol of a large library.
    ModuleSearch search;
    search.address = reinterpret_cast<std::uintptr_t>(addressInside);
    // dl_iterate_phdr returns 0 when no callback returned nonzero, that is, when no loaded object
    // holds the address.
    if (addressInside == nullptr || dl_iterate_phdr(FindModuleHolding, &search) == 0 ||
        !search.found)
        return "";
    // The executable comes first, without a name.
    if (search.name.empty())
        return GetModuleFileName();
    std::error_code error;
    // weakly_canonical resolves links and dot parts. On error, the loader's own name is returned
    // unchanged.
    fs::path canonical = fs::weakly_canonical(search.name, error);
    return error ? search.name : canonical.string();
}

std::string GetUserName() {
    // sysconf returns -1 when it gives no limit, and 16384 bytes is used then.
    long bufferSize = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(bufferSize > 0 ? bufferSize : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // getpwuid_r returns 0 with found left null for an unknown user. That case, like any error,
    // falls back to $USER.
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found)
        return found->pw_name;
    const char* user = std::getenv("USER");
    return user ? user : "";
}

std::string GetTempDirectory() {
    std::error_code error;
    fs::path folder = fs::temp_directory_path(error);
    // When temp_directory_path fails, /tmp is used instead.
    return WithTrailingDelimiter(error ? fs::path("/tmp") : folder);
}

std::string CreateTempDirectory(const std::string& prefix) {
    std::string pattern = GetTempDirectory() + prefix + "XXXXXX";
    // mkdtemp replaces the six X's in place, so afterwards pattern holds the name of the folder it
    // made.
    if (mkdtemp(pattern.data()) == nullptr)
        RaiseInOutError("Cannot create folder", pattern, errno);
    return IncludeTrailingPathDelimiter(pattern);
}

std::string ReadFileText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    // Opening a folder for reading can succeed, so a folder is refused explicitly with EISDIR. A
    // failed open reports the errno it left behind.
    if (!file || DirectoryExists(path))
        RaiseInOutError("Cannot read file", path, file ? EISDIR : errno);
    std::ostringstream content;
    content << file.rdbuf();
    // Only bad() marks a read error. An empty file is not one and yields an empty string.
    if (file.bad())
        RaiseInOutError("Cannot read file", path, errno);
    return content.str();
}

namespace {

/// Writes all of the text to an open file; false with errno set when it cannot.
bool WriteAll(int file, const std::string& text) {
    const char* data = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        ssize_t written = write(file, data, left);
        // A write interrupted by a signal before any byte went out is retried.
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            // A zero-byte write sets no errno, so EIO is put there for the caller's message.
            if (written == 0)
                errno = EIO;
            return false;
        }
        // A partial write advances the pointer, and the loop retries with the rest.
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    return true;
}

} // namespace

void WriteFileText(const std::string& path, const std::string& text) {
    // The text goes to a new file beside the old one, which it replaces only once it is
    // written whole: a failed write (a full disk, say) leaves the old content as it was.
    if (DirectoryExists(path))
        RaiseInOutError("Cannot write file", path, EISDIR);
    std::error_code ignored;
    // canonical follows the whole chain of links. The recursive call writes the final file, so
    // rename never replaces the link itself.
    std::string target = fs::is_symlink(path, ignored) ? fs::canonical(path, ignored).string() : "";
    if (!target.empty())
        return WriteFileText(target, text); // the link stays, its file gets the text
    struct stat existing {};
    // The old file's mode is looked up before the temporary file exists, so that it can be copied
    // onto it.
    bool exists = stat(path.c_str(), &existing) == 0;
    static std::atomic<unsigned> written{0};
    // The process id plus a per-process counter give names that differ across processes and
    // threads, e.g. "a.ini.tmp4711_3". O_EXCL makes a clash fail instead of sharing a file.
    std::string temporary =
        path + ".tmp" + std::to_string(getpid()) + "_" + std::to_string(++written);
    // A new file gets the mode the umask gives; a replaced one keeps its own.
    int file = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (file < 0)
        RaiseInOutError("Cannot write file", path, errno);
    // Short-circuiting stops at the first failing step: fchmod copies the permission bits, then
    // the text is written, and fsync makes it durable before rename can expose it.
    bool whole = (!exists || fchmod(file, existing.st_mode & 07777) == 0) && WriteAll(file, text) &&
                 fsync(file) == 0;
    // errno is saved here because close may set its own.
    int error = errno;
    whole = close(file) == 0 && whole;
    // rename replaces the target in one step, so readers see either the old content or the new.
    if (whole && rename(temporary.c_str(), path.c_str()) == 0)
        return;
    // When every earlier step succeeded, only rename failed, so its errno is reported. The
    // temporary file is removed in either case.
    error = whole ? errno : error;
    unlink(temporary.c_str());
    RaiseInOutError("Cannot write file", path, error);
}

bool DeleteFile(const std::string& path) {
    // The folder check keeps folders out. unlink on a symbolic link removes the link, not its
    // target.
    return !DirectoryExists(path) && unlink(path.c_str()) == 0;
}

bool AppendLineToFile(const std::string& path, const std::string& line) {
    int file = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (file < 0)
        return false;
    // The line and its newline go out in one buffer, so a single append write places them
    // together.
    std::string record = line + '\n';
    ssize_t written;
    do {
        written = write(file, record.data(), record.size());
    } while (written < 0 && errno == EINTR);
    bool closed = close(file) == 0;
    // A short write counts as a failure even though part of the line reached the file.
    return closed && written == static_cast<ssize_t>(record.size());
}
