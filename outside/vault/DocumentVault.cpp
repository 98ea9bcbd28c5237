/*
 * Copies controlled documents from a per-company vault tree under the server root into a per-user
 * folder under the client root, behind an automation object whose one method is CheckOut. Both
 * roots come from the same local-machine registry key. Every text that becomes a path component
 * must first pass IsPlainFolderName. VaultDocumentFolder turns a company, document id and revision
 * into a folder for both CheckOut and StoreVaultDocument.
 */
#include "outside/vault/DocumentVault.h"

#include "platform/rtl/FileUtils.h"
#include "platform/rtl/Registry.h"
#include "platform/rtl/SysUtils.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Empty when the key cannot be opened or the value is blank; otherwise the value is trimmed and
// ends in a path delimiter, so callers can append to it directly.
std::string RootFolder(const char* value) {
    TRegistry registry;
    registry.RootKey = HKEY_LOCAL_MACHINE;
    if (!registry.OpenKeyReadOnly("Software\\KTR\\Marvest"))
        return "";
    std::string root = Trim(registry.ReadString(value));
    return root.empty() ? "" : IncludeTrailingPathDelimiter(root);
}

/// The one regular file of a revision folder; empty when there is none.
std::string DocumentFile(const std::string& folder) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        if (entry.is_regular_file(error))
            return entry.path().string();
    return "";
}

int CheckOut(const std::string& company, DispatchArgs& args) {
    const Variant& request = DispatchArg(args, 0);
    // A high bound of at least 3 gives four elements from a zero low bound: user, mode, document
    // id and revision.
    if (!VarIsArray(request) || VarArrayHighBound(request, 1) < 3)
        return VaultBadRequest;
    const int low = VarArrayLowBound(request, 1);
    const std::string user = Trim(VarToStr(request[low]));
    const std::string mode = Trim(VarToStr(request[low + 1]));
    const std::string documentID = Trim(VarToStr(request[low + 2]));
    const std::string revision = Trim(VarToStr(request[low + 3]));
    if (mode != "R")
        return VaultBadRequest;
    if (!IsPlainFolderName(user) || !IsPlainFolderName(documentID) || !IsPlainFolderName(revision))
        return VaultBadName;
    std::string folder = VaultDocumentFolder(company, documentID, revision);
    std::string source = folder.empty() ? "" : DocumentFile(folder);
    if (source.empty())
        return VaultNoDocument;
    std::string clientRoot = RootFolder("ClientPath");
    if (clientRoot.empty())
        return VaultCopyFailed;
    // With user U1 and a source file spec.pdf, the copy goes to <client root>/Vault/U1/spec.pdf.
    fs::path target = fs::path(clientRoot) / "Vault" / user / fs::path(source).filename();
    std::error_code error;
    fs::create_directories(target.parent_path(), error);
    if (error)
        return VaultCopyFailed;
    // An earlier copy is read-only: it is removed rather than written over.
    fs::remove(target, error);
    // The outcome of the removal is ignored; only copy_file's own result decides whether the
    // checkout failed.
    error.clear();
    fs::copy_file(source, target, error);
    if (error)
        return VaultCopyFailed;
    // A copy checked out for reading is not to be changed.
    fs::permissions(target,
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove, error);
    // The out argument is filled only when the caller passed one; it receives a one-element array
    // holding the copy's full name.
    if (args.size() > 1)
        args[1] = VarArrayOf({target.string()});
    return 0;
}

} // namespace

bool IsPlainFolderName(const std::string& name) {
    // The character set is built with an explicit length of 3 so that it includes the NUL. "a.b"
    // passes, while "a/b" and ".." do not.
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

std::string VaultDocumentFolder(const std::string& company, const std::string& documentID,
                                const std::string& revision) {
    if (!IsPlainFolderName(company) || !IsPlainFolderName(documentID) ||
        !IsPlainFolderName(revision))
        return "";
    std::string root = RootFolder("ServerPath");
    if (root.empty())
        return "";
    return root + "Vault/" + company + "/" + documentID + "/" + revision + "/";
}

bool StoreVaultDocument(const std::string& company, const std::string& documentID,
                        const std::string& revision, const std::string& file) {
    std::string folder = VaultDocumentFolder(company, documentID, revision);
    if (folder.empty() || !FileExists(file))
        return false;
    std::error_code error;
    // The revision folder is emptied first, so afterwards it holds only the new file, under that
    // file's own name.
    fs::remove_all(folder, error);
    fs::create_directories(folder, error);
    if (error)
        return false;
    fs::copy_file(file, fs::path(folder) / fs::path(file).filename(), error);
    return !error;
}

DispatchPtr CreateDocumentVault(const std::string& company) {
    auto vault = std::make_shared<DispatchTable>();
    vault->AddMethod("CheckOut",
                     [company](DispatchArgs& args) { return Variant(CheckOut(company, args)); });
    return vault;
}

void RegisterDocumentVaultClass(const std::string& company) {
    RegisterOleClass(DocumentVaultClassName, [company] { return CreateDocumentVault(company); });
}
