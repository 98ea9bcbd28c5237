/*
 * Keeps attachment files on disk beside their ATTACH rows, with one folder per owning document
 * built from the percent-encoded company, program and key text. Add checks the source file's name,
 * existence and size before opening a transaction. It then takes the next sequence number, inserts
 * the row, copies the file and commits only once the copy succeeded. Remove likewise deletes the
 * row and then the file under one transaction. StoredFile, SaveCopy and Remove all get their paths
 * from PathOf, which refuses names that are not plain or that resolve outside the document's
 * folder.
 */
#include "outside/attach/AttachmentStore.h"

#include "outside/server/SiteDatabase.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/FileUtils.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/SysUtils.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Uppercase digits for the %XX escapes of EncodeAttachmentName, indexed by each half of the byte.
constexpr const char* HexDigits = "0123456789ABCDEF";

/// Whether `path` lies inside `folder` once both are resolved (symbolic links followed).
bool IsInside(const fs::path& path, const fs::path& folder) {
    // A failure to resolve either path makes the answer false, so a path that cannot be checked
    // counts as outside.
    std::error_code error;
    fs::path resolvedPath = fs::weakly_canonical(path, error);
    if (error)
        return false;
    fs::path resolvedFolder = fs::weakly_canonical(folder, error);
    if (error)
        return false;
    // The folder must be a prefix of the path element by element: with folder "/srv/Attach/A/" and
    // path "/srv/Attach/A/3_x.pdf" the mismatch stops at the folder's empty last element, which
    // the second test accepts.
    auto [end, unused] = std::mismatch(resolvedFolder.begin(), resolvedFolder.end(),
                                       resolvedPath.begin(), resolvedPath.end());
    // A trailing "/" of the folder leaves an empty last element.
    return end == resolvedFolder.end() || (std::next(end) == resolvedFolder.end() && end->empty());
}

std::string MegaBytes(std::uintmax_t bytes) {
    // Bytes are shown as megabytes of 1024 × 1024 with at most two decimals, so 1572864 becomes
    // "1.5".
    return FormatFloat("0.##", static_cast<double>(bytes) / (1024.0 * 1024.0));
}

} // namespace

std::uintmax_t AttachmentSizeLimit() {
    std::uintmax_t megaBytes = DefaultAttachmentLimitMB;
    try {
        // Reading the site settings can throw when there is no server root, and the catch below
        // then keeps the default.
        TIniFile settings(ReadSiteDatabaseSettings().ServerPath + "MarvestS.ini");
        // A missing key reads as 0, and only positive values are taken, so zero, negative and
        // missing settings all keep the default.
        int configured = settings.ReadInteger("Attachment", "MaxSizeMB", 0);
        if (configured > 0)
            megaBytes = static_cast<std::uintmax_t>(configured);
    } catch (const Exception&) {
        // No site settings: the default holds.
    }
    // Megabytes become bytes here: a configured 10 gives 10485760.
    return megaBytes * 1024 * 1024;
}

std::string EncodeAttachmentName(const std::string& text) {
    std::string encoded;
    for (unsigned char c : text) {
        // Letters, digits, '-', '_' and bytes of multi-byte characters pass unchanged. Everything
        // else, including '.', '/', '\' and '%', becomes %XX, so "a/b.c" becomes "a%2Fb%2Ec" and
        // "." or ".." can never appear as a path element.
        if (std::isalnum(c) || c == '-' || c == '_' || c >= 0x80) {
            encoded += static_cast<char>(c);
        } else {
            encoded += '%';
            encoded += HexDigits[c >> 4];
            encoded += HexDigits[c & 0x0F];
        }
    }
    // An empty part becomes "%" so the folder path never gets an empty element such as "//".
    return encoded.empty() ? "%" : encoded;
}

bool IsPlainAttachmentName(const std::string& name) {
    if (name.empty() || name == "." || name == ".." || name.size() > 255)
        return false;
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\')
            return false;
    return true;
}

std::string SiteAttachmentRoot() {
    return ReadSiteDatabaseSettings().ServerPath + "Attach/";
}

TAttachmentStore::TAttachmentStore(TSqlConnection& connection, std::string root,
                                   std::uintmax_t limitBytes)
    : connection_(connection), root_(IncludeTrailingPathDelimiter(root)), limitBytes_(limitBytes) {}

std::string TAttachmentStore::OwnerFolder(const TAttachmentOwner& owner) const {
    return root_ + EncodeAttachmentName(owner.Company) + "/" + EncodeAttachmentName(owner.Program) +
           "/" + EncodeAttachmentName(owner.KeyValues) + "/";
}

std::vector<TAttachment> TAttachmentStore::List(const TAttachmentOwner& owner) {
    TSqlResult result = connection_.Query(
        "SELECT SeqNo, FileName, UserID, AddDate, AddTime FROM ATTACH WHERE Parent = ? AND "
        "CompanyID = ? AND KeyValues = ? ORDER BY SeqNo",
        {owner.Program, owner.Company, owner.KeyValues});
    std::vector<TAttachment> attachments;
    for (const TSqlRow& row : result.Rows)
        attachments.push_back({row[0].AsInteger(), VarToStr(row[1]), VarToStr(row[2]),
                               VarToStr(row[3]), VarToStr(row[4])});
    return attachments;
}

TAttachment TAttachmentStore::Add(const TAttachmentOwner& owner, const std::string& userID,
                                  const std::string& sourceFile) {
    // Only the last element of the source path is kept as the stored name, so the source's folders
    // never reach the store.
    const std::string name = fs::path(sourceFile).filename().string();
    if (!IsPlainAttachmentName(name))
        throw EAttachment("文件名\"" + name + "\"不能作为附件保存：名称为空、过长或含有路径字符");
    std::error_code error;
    // Name, existence and size are all checked before the transaction opens, so a refused file
    // leaves the database as it was.
    if (!fs::is_regular_file(sourceFile, error))
        throw EAttachment("文件\"" + sourceFile + "\"不存在或不是普通文件");
    const std::uintmax_t size = fs::file_size(sourceFile, error);
    if (error)
        throw EAttachment("无法读取文件\"" + sourceFile + "\"：" + error.message());
    if (size > limitBytes_)
        throw EAttachment("文件\"" + name + "\"有 " + MegaBytes(size) + " MB，超过附件大小上限 " +
                          MegaBytes(limitBytes_) + " MB，未加入");

    TSqlTransaction transaction(connection_);
    TSqlResult last = connection_.Query(
        "SELECT MAX(SeqNo) FROM ATTACH WHERE Parent = ? AND CompanyID = ? AND KeyValues = ?",
        {owner.Program, owner.Company, owner.KeyValues});
    TAttachment attachment;
    // The next number is one above the document's highest. MAX over no rows gives NULL, so the
    // first file gets 1, and existing numbers 1, 2 and 5 lead to 6.
    attachment.SeqNo =
        (last.Rows.empty() || last.Rows[0][0].IsNull() ? 0 : last.Rows[0][0].AsInteger()) + 1;
    attachment.FileName = name;
    attachment.UserID = userID;
    // Date and time come from one reading of the clock, so they agree.
    const TDateTime now = Now();
    attachment.AddDate = FormatDateTime("yyyymmdd", now);
    attachment.AddTime = FormatDateTime("hhnnss", now);
    connection_.Execute(
        "INSERT INTO ATTACH (Parent, CompanyID, KeyValues, SeqNo, KeyFields, UserID, Type, "
        "FileName, AddDate, AddTime) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {owner.Program, owner.Company, owner.KeyValues, attachment.SeqNo, owner.KeyFields, userID,
         "FILE", name, attachment.AddDate, attachment.AddTime});

    // The row is inserted but not yet committed; a failed folder creation or copy throws below
    // before Commit is reached.
    const std::string target = PathOf(owner, attachment);
    fs::create_directories(fs::path(target).parent_path(), error);
    if (!error)
        fs::copy_file(sourceFile, target, fs::copy_options::overwrite_existing, error);
    if (error) {
        fs::remove(target, error);
        throw EAttachment("附件\"" + name + "\"无法保存到服务器：" + error.message());
    }
    transaction.Commit();
    return attachment;
}

std::string TAttachmentStore::PathOf(const TAttachmentOwner& owner,
                                     const TAttachment& attachment) const {
    if (!IsPlainAttachmentName(attachment.FileName))
        throw EAttachment("附件记录的文件名\"" + attachment.FileName +
                          "\"指向附件目录之外，已拒绝");
    const std::string folder = OwnerFolder(owner);
    // The file is stored as "<SeqNo>_<FileName>", so SeqNo 3 with "report.pdf" gives
    // "3_report.pdf", and two files of the same name in one document do not collide.
    const std::string path = folder + std::to_string(attachment.SeqNo) + "_" + attachment.FileName;
    // The resolved check follows symbolic links, so a link inside the folder that points elsewhere
    // is refused too.
    if (!IsInside(path, folder))
        throw EAttachment("附件\"" + attachment.FileName + "\"指向附件目录之外，已拒绝");
    return path;
}

std::string TAttachmentStore::StoredFile(const TAttachmentOwner& owner,
                                         const TAttachment& attachment) const {
    std::string path = PathOf(owner, attachment);
    std::error_code error;
    // An error while checking is treated the same as a missing file.
    if (!fs::is_regular_file(path, error))
        throw EAttachment("附件\"" + attachment.FileName + "\"的文件已不在服务器上");
    return path;
}

void TAttachmentStore::SaveCopy(const TAttachmentOwner& owner, const TAttachment& attachment,
                                const std::string& target) const {
    std::string source = StoredFile(owner, attachment);
    std::error_code error;
    fs::copy_file(source, target, fs::copy_options::overwrite_existing, error);
    if (error)
        throw EAttachment("附件\"" + attachment.FileName + "\"无法另存为\"" + target + "\"：" +
                          error.message());
}

void TAttachmentStore::Remove(const TAttachmentOwner& owner, const TAttachment& attachment) {
    // The name is checked before anything changes: a row pointing outside stays as it is.
    std::string path = PathOf(owner, attachment);
    // The row is deleted first, and Commit runs only after the file is removed. fs::remove reports
    // no error for a file that is already gone, so a missing file does not stop the removal.
    TSqlTransaction transaction(connection_);
    connection_.Execute(
        "DELETE FROM ATTACH WHERE Parent = ? AND CompanyID = ? AND KeyValues = ? AND SeqNo = ?",
        {owner.Program, owner.Company, owner.KeyValues, attachment.SeqNo});
    std::error_code error;
    fs::remove(path, error);
    if (error)
        throw EAttachment("附件\"" + attachment.FileName + "\"无法删除：" + error.message());
    transaction.Commit();
}
