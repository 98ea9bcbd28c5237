#pragma once
// The user definition file "UserDef.ini" in the client root: the voucher format a user
// prints by default, per print program and key value, in section "VoucherFormatDef":
//
//   [VoucherFormatDef]
//   CLNR07_QC11-20240101001=洁净室检验单
//
// A key is the print program, "_" and the key value, every "=" written as "$EQUAL$". Keys
// are compared ignoring case. Every change replaces the file in one step, so a failed write
// leaves the previous file whole.
#include "platform/StringList.h"

#include <functional>
#include <string>

class TIniFile;

inline constexpr const char* UserDefFileName = "UserDef.ini";
inline constexpr const char* VoucherFormatSection = "VoucherFormatDef";
/// The format a key has when the user chose none.
inline constexpr const char* NoVoucherFormat = "<New>";

class TUserDefIni {
public:
    /// The client root's UserDef.ini (no file, and no defaults, without a client root).
    TUserDefIni();
    /// Reads the file; an empty list when it does not exist.
    explicit TUserDefIni(std::string fileName);

    const std::string& FileName() const { return fileName_; }
    /// The section as key=format lines.
    const TStringList& Formats() const { return formats_; }

    /// The key of a print program's key value.
    static std::string VoucherKey(const std::string& program, const std::string& key);
    /// The default format; "<New>" when there is none.
    std::string GetDefaultVoucherFormat(const std::string& program, const std::string& key) const;
    /// Stores the default, or removes it for "<New>" (any case), then reads the file again.
    /// Raises EInOutError when the file cannot be written, and Exception for a text with a
    /// line break (it would make a line of its own in the file).
    void SetDefaultVoucherFormat(const std::string& program, const std::string& key,
                                 const std::string& format);
    /// Removes the default from the file; the list read before stays as it was.
    void DeleteDefaultVoucherFormat(const std::string& program, const std::string& key);

private:
    std::string fileName_;
    TStringList formats_;

    void Reload();
    /// Makes the change on a copy of the file beside it, which then takes the file's place.
    void ChangeFile(const std::function<void(TIniFile&)>& change);
};
