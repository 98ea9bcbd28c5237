#pragma once
// A user's personal settings. On the server, per company and user, small XML sections read
// with "GetUserDefine" and written one value at a time with "SetUserDefine": a section's
// document element holds one child element per key, its text "True" or "False". A setting
// belongs to this program only or, under the program code of twenty asterisks, to every
// program. Reading falls back to the default on any failure; a failed write is ignored.
//
// Locally, the user definition file "UserDef.ini" in the client root: the voucher format a user
// prints by default, per print program and key value, in section "VoucherFormatDef":
//
//   [VoucherFormatDef]
//   CLNR07_QC11-20240101001=洁净室检验单
//
// A key is the print program, "_" and the key value, every "=" written as "$EQUAL$". Keys
// are compared ignoring case. Every change replaces the file in one step, so a failed write
// leaves the previous file whole.
#include "platform/rtl/StringList.h"

#include <functional>
#include <string>

class TBrokers;
class TIniFile;

// ---- settings on the server ----

/// The program code of settings that hold for every program.
inline constexpr const char* AllProgramsCode = "********************";

/// A setting: its section, its key and whether it holds for every program.
struct TUserSettingDef {
    const char* Section;
    const char* Key;
    bool AllPrograms;
    bool Default;
};
inline constexpr TUserSettingDef KeepOnAddSetting{"InputSettings002", "IsKeepOnAdd", true, true};
inline constexpr TUserSettingDef FocusPageOneSetting{"InputSettings001", "IsFocusPageOne", true,
                                                     true};
inline constexpr TUserSettingDef ColorManageSetting{"InputSettings003", "IsColorManage", false,
                                                    false};
inline constexpr TUserSettingDef FastInputSetting{"InputSettings004", "FastInputEnabled", false,
                                                  true};
/// The section of the number display preferences (four keys, all programs).
inline constexpr const char* NumberFieldsSection = "NumberFieldsSetting";

/// The key of the section the broker's company, user and program read ("GetUserDefine"):
/// True exactly when its text is "True"; `defaultValue` when it is missing or anything fails.
bool GetUserSetting(TBrokers& broker, const std::string& section, const std::string& key,
                    bool defaultValue);
bool GetUserSetting(TBrokers& broker, const TUserSettingDef& setting);
/// Stores one value ("SetUserDefine" with the path "Section/Key"). False when the server
/// refused it; the caller goes on either way.
bool SetUserSetting(TBrokers& broker, const TUserSettingDef& setting, bool value);
/// The number display element as it is stored, filled with the four flags.
std::string NumberFieldsSettingText(bool quantityAutoZero, bool quantityThousand,
                                    bool moneyAutoZero, bool moneyThousand);
/// Stores the whole number display element for every program. False when refused.
bool SetNumberFieldsSetting(TBrokers& broker, bool quantityAutoZero, bool quantityThousand,
                            bool moneyAutoZero, bool moneyThousand);

// ---- the user definition file ----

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
