#pragma once
// The files attached to documents. Each document (company, program and key text, the key
// values joined by "||") has a folder under the server root:
//     <server root>/Attach/<company>/<program>/<key text>/<seq>_<file name>
// where every part is written with the bytes that could reach another folder ('/', '\',
// '.', '%', control characters and the like) as %XX, so no key text or name can lead out
// of it. One ATTACH row per file (Parent = program, CompanyID, KeyValues, SeqNo) records its
// name, who added it and when.
#include "platform/rtl/Exceptions.h"
#include "platform/sql/SqlConnection.h"

#include <cstdint>
#include <string>
#include <vector>

/// An attachment that cannot be added, found or copied; the message says why.
class EAttachment : public Exception {
    using Exception::Exception;
};

/// The document attachments belong to.
struct TAttachmentOwner {
    std::string Company;
    std::string Program;
    std::string KeyValues; ///< the key values joined by "||"
    std::string KeyFields; ///< the key field names joined by "||"
};

struct TAttachment {
    int SeqNo = 0;
    std::string FileName;
    std::string UserID;
    std::string AddDate; ///< yyyymmdd
    std::string AddTime; ///< hhnnss
};

/// Files larger than this are refused when the settings say nothing.
inline constexpr std::uintmax_t DefaultAttachmentLimitMB = 50;

/// The size limit in bytes: MaxSizeMB of section [Attachment] in MarvestS.ini under the
/// server root, DefaultAttachmentLimitMB when it is missing or not a positive number.
std::uintmax_t AttachmentSizeLimit();

/// The text as one folder or file name: bytes that are not letters, digits, '-', '_' or
/// part of a multi-byte character are written %XX.
std::string EncodeAttachmentName(const std::string& text);

/// Whether a file name as the user chose it can be stored as it is: not empty, not "." or
/// "..", no '/', '\' or control character, at most 255 bytes (the column's width).
bool IsPlainAttachmentName(const std::string& name);

class TAttachmentStore {
public:
    /// `root` is the folder the documents' folders go under (with a trailing "/").
    TAttachmentStore(TSqlConnection& connection, std::string root, std::uintmax_t limitBytes);

    /// The files of the document, in the order they were added.
    std::vector<TAttachment> List(const TAttachmentOwner& owner);
    /// Copies the file into the document's folder and records it for the user. EAttachment
    /// when its name cannot be stored, it is larger than the limit or cannot be read.
    TAttachment Add(const TAttachmentOwner& owner, const std::string& userID,
                    const std::string& sourceFile);
    /// The stored file of an attachment; EAttachment when the row names a file outside the
    /// document's folder or the file is gone.
    std::string StoredFile(const TAttachmentOwner& owner, const TAttachment& attachment) const;
    /// Copies the stored file to `target`, replacing what is there.
    void SaveCopy(const TAttachmentOwner& owner, const TAttachment& attachment,
                  const std::string& target) const;
    /// Removes the row and its file.
    void Remove(const TAttachmentOwner& owner, const TAttachment& attachment);

    /// The document's folder (with a trailing "/").
    std::string OwnerFolder(const TAttachmentOwner& owner) const;
    /// Where the attachment's file is kept, whether it is there or not; EAttachment when the
    /// row names a file outside the document's folder.
    std::string PathOf(const TAttachmentOwner& owner, const TAttachment& attachment) const;

private:
    TSqlConnection& connection_;
    std::string root_;
    std::uintmax_t limitBytes_;
};

/// The store of this machine's site: <server root>/Attach/ and the configured limit.
/// ESiteDatabase-like Exception when the registry names no server root.
std::string SiteAttachmentRoot();
