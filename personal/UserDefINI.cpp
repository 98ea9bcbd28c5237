/*
 * Reads and writes a user's personal settings in two stores. Boolean settings live on the server
 * and go through the broker. GetUserSetting fetches a section's XML and picks one child element's
 * text. SetUserSetting and SetNumberFieldsSetting write through StoreUserValue, which turns any
 * Exception into false. Default voucher formats live in a local ini file: TUserDefIni keeps the
 * section's key=format lines in formats_, Reload fills that list, and every write goes through
 * ChangeFile once RefuseLineBreaks has checked the texts.
 */
#include "personal/UserDefINI.h"

#include "broker/Brokers.h"
#include "personal/MT_Doc.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FileUtils.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/SysUtils.h"
#include "runtime/MarvestINI.h"

namespace {

// An empty client path gives an empty file name, which Reload treats as no file and ChangeFile
// refuses; otherwise the delimiter is added only when the path lacks one.
std::string ClientUserDefFile() {
    TMarvestIniC settings;
    if (settings.ClientPath.empty())
        return "";
    return IncludeTrailingPathDelimiter(settings.ClientPath) + UserDefFileName;
}

// Any carriage return or line feed raises Exception before the file is opened.
void RefuseLineBreaks(const std::string& text) {
    if (text.find_first_of("\r\n") != std::string::npos)
        throw Exception("A voucher format entry cannot hold a line break: " + text);
}

} // namespace

// ---- settings on the server ----------------------------------------------------------

namespace {

// Any Exception from the call becomes false, so callers of the setters never see a server failure.
bool StoreUserValue(TBrokers& broker, const std::string& program, const std::string& path,
                    const std::string& value) {
    try {
        Variant answer;
        broker.CallCounter("SetUserDefine",
                           VarArrayOf({broker.CompanyID, broker.UserID, program, path, value}),
                           answer);
        return broker.Counter.IsDispatch();
    } catch (const Exception&) {
        return false;
    }
}

} // namespace

bool GetUserSetting(TBrokers& broker, const std::string& section, const std::string& key,
                    bool defaultValue) {
    try {
        Variant answer;
        broker.CallCounter("GetUserDefine",
                           VarArrayOf({broker.CompanyID, broker.UserID, broker.ProgramID, section}),
                           answer);
        // A blank answer or a document that does not parse gives the default without any scan.
        if (VarIsBlank(answer))
            return defaultValue;
        TXMLDocument document = LoadXMLDocument(VarToStr(answer));
        if (!document)
            return defaultValue;
        // Only the root's direct element children are scanned, and the first one named exactly
        // like the key decides. Its text must be exactly "True", so "true" or "1" gives false. An
        // absent key falls through to the default.
        for (xmlNodePtr child = xmlDocGetRootElement(document.get())->children; child;
             child = child->next)
            if (child->type == XML_ELEMENT_NODE &&
                key == reinterpret_cast<const char*>(child->name))
                return XMLNodeText(child) == "True";
    } catch (const Exception&) {
    }
    return defaultValue;
}

bool GetUserSetting(TBrokers& broker, const TUserSettingDef& setting) {
    return GetUserSetting(broker, setting.Section, setting.Key, setting.Default);
}

// The path joins section and key with "/": KeepOnAddSetting is stored as
// "InputSettings002/IsKeepOnAdd" under AllProgramsCode, while ColorManageSetting goes under the
// broker's own program.
bool SetUserSetting(TBrokers& broker, const TUserSettingDef& setting, bool value) {
    return StoreUserValue(broker, setting.AllPrograms ? AllProgramsCode : broker.ProgramID,
                          std::string(setting.Section) + "/" + setting.Key,
                          value ? "True" : "False");
}

// Each flag becomes "True" or "False"; with only quantityAutoZero set, QuantityFieldAutoZero alone
// holds "True", and Enabled is "True" in every case.
std::string NumberFieldsSettingText(bool quantityAutoZero, bool quantityThousand,
                                    bool moneyAutoZero, bool moneyThousand) {
    auto text = [](bool flag) { return flag ? "True" : "False"; };
    return Format("<NumberFieldsSetting Enabled=\"True\">  <QuantityFieldAutoZero>%s"
                  "</QuantityFieldAutoZero>  <QuantityFieldThousand>%s</QuantityFieldThousand>  "
                  "<MoneyFieldAutoZero>%s</MoneyFieldAutoZero>  <MoneyFieldThousand>%s"
                  "</MoneyFieldThousand></NumberFieldsSetting>",
                  text(quantityAutoZero), text(quantityThousand), text(moneyAutoZero),
                  text(moneyThousand));
}

// Unlike SetUserSetting, the whole element is stored as one value under the path ".", always for
// every program.
bool SetNumberFieldsSetting(TBrokers& broker, bool quantityAutoZero, bool quantityThousand,
                            bool moneyAutoZero, bool moneyThousand) {
    return StoreUserValue(
        broker, AllProgramsCode, ".",
        NumberFieldsSettingText(quantityAutoZero, quantityThousand, moneyAutoZero, moneyThousand));
}

// ---- the user definition file ------------------------------------------------------------

TUserDefIni::TUserDefIni() : TUserDefIni(ClientUserDefFile()) {}

TUserDefIni::TUserDefIni(std::string fileName) : fileName_(std::move(fileName)) {
    Reload();
}

void TUserDefIni::Reload() {
    // Clearing first means a file that has vanished since the last read leaves an empty list
    // rather than stale lines.
    formats_.Clear();
    if (fileName_.empty() || !FileExists(fileName_))
        return;
    for (const std::string& line : TIniFile(fileName_).ReadSectionValues(VoucherFormatSection))
        formats_.Add(line);
}

// Example: program "CLNR07" and key "A=B" give "CLNR07_A$EQUAL$B"; a bare "=" would split the
// name=value line at the wrong place when read back.
std::string TUserDefIni::VoucherKey(const std::string& program, const std::string& key) {
    return StringReplace(program + "_" + key, "=", "$EQUAL$", rfReplaceAll);
}

std::string TUserDefIni::GetDefaultVoucherFormat(const std::string& program,
                                                 const std::string& key) const {
    std::string name = VoucherKey(program, key);
    // Checking the name first keeps a missing key, which gives "<New>", apart from a key stored
    // with an empty format, which gives the empty text.
    if (formats_.IndexOfName(name) < 0)
        return NoVoucherFormat;
    return formats_.Values(name);
}

void TUserDefIni::SetDefaultVoucherFormat(const std::string& program, const std::string& key,
                                          const std::string& format) {
    std::string name = VoucherKey(program, key);
    RefuseLineBreaks(name);
    RefuseLineBreaks(format);
    ChangeFile([&](TIniFile& file) {
        // The comparison ignores case, so "<new>" also removes the key rather than storing it as a
        // format.
        if (UpperCase(format) == UpperCase(NoVoucherFormat))
            file.DeleteKey(VoucherFormatSection, name);
        else
            file.WriteString(VoucherFormatSection, name, format);
    });
    // Reading the whole file back makes formats_ match it, including keys other writers changed
    // since the last read.
    Reload();
}

void TUserDefIni::DeleteDefaultVoucherFormat(const std::string& program, const std::string& key) {
    std::string name = VoucherKey(program, key);
    RefuseLineBreaks(name);
    ChangeFile([&](TIniFile& file) { file.DeleteKey(VoucherFormatSection, name); });
}

void TUserDefIni::ChangeFile(const std::function<void(TIniFile&)>& change) {
    // The check comes before the ini file is opened, so without a client root nothing is created
    // and the change never runs.
    if (fileName_.empty())
        throw EInOutError("Cannot write " + std::string(UserDefFileName) +
                          ": the client folder is not set up");
    // The settings file replaces itself in one step on every write: a failed write keeps the
    // file as it was.
    TIniFile file(fileName_);
    change(file);
}
