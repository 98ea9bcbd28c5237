/*
 * Supplies the attachment window's captions and messages, starting from built-in Simplified
 * Chinese texts and overriding only those a language package names. FromFolder builds the package
 * path, and FromPackage parses it with libxml2, accepting it only when its root element is the
 * form. Each child element may replace a known caption or message, and the names replaced are
 * remembered for FromPackageText. Caption and Msg fall back to the name itself when it is unknown,
 * with Msg filling its "%s" placeholders, and ApplyTo puts the captions on the form.
 */
#include "outside/attach/AttachmentTexts.h"

#include "outside/attach/AttachmentForm.h"
#include "platform/rtl/FileUtils.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <memory>

namespace {

constexpr const char* FormName = "TfrmAttachments";

// Only the names listed here and in BuiltInMessages can be replaced by a package, since take skips
// unknown names.
const std::vector<std::pair<std::string, std::string>>& BuiltInCaptions() {
    static const std::vector<std::pair<std::string, std::string>> captions = {
        {FormName, "附件"},         {"btnAdd", "加入..."}, {"btnOpen", "打开"},
        {"btnSaveAs", "另存为..."}, {"btnDelete", "删除"}, {"btnClose", "关闭"},
    };
    return captions;
}

const std::vector<std::pair<std::string, std::string>>& BuiltInMessages() {
    static const std::vector<std::pair<std::string, std::string>> messages = {
        {"sSelectFirst", "请先选择一个附件"},
        {"sAddTitle", "加入附件"},
        {"sSaveAsTitle", "附件另存为"},
        {"sDeleteAsk", "删除附件\"%s\"?"},
        {"sNoTempFolder", "无法建立临时目录\"%s\"：%s"},
        {"sDesktopCannotOpen", "桌面无法打开附件\"%s\""},
        {"sInitIncomplete", "附件窗口的初始化参数不完整"},
        {"sOtherLogin", "附件窗口只能为登录的公司%s和用户%s打开"},
        {"sNoDocument", "没有单据，无法打开附件"},
        {"sNotInitialised", "附件窗口尚未初始化"},
        {"sCannotOpen", "附件窗口无法打开：%s"},
    };
    return messages;
}

std::string Attribute(xmlNodePtr node, const char* name) {
    // xmlGetProp returns a copy the caller owns, freed here once it is in a string; a missing
    // attribute gives an empty text.
    xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    if (!value)
        return "";
    std::string text(reinterpret_cast<const char*>(value));
    xmlFree(value);
    return text;
}

/// "%s" in `text` replaced by the values in order; values are never read as patterns.
std::string Fill(const std::string& text, const std::vector<std::string>& values) {
    std::string result;
    std::size_t next = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Each "%s" takes the next value while values remain and later ones stay as written, so
        // Fill("%s of %s", {"a"}) gives "a of %s".
        if (text.compare(i, 2, "%s") == 0 && next < values.size()) {
            result += values[next++];
            // Skips the 's' of the placeholder just replaced.
            ++i;
        } else {
            result += text[i];
        }
    }
    return result;
}

} // namespace

TAttachmentTexts::TAttachmentTexts() {
    for (const auto& [name, text] : BuiltInCaptions())
        captions_[name] = text;
    for (const auto& [name, text] : BuiltInMessages())
        messages_[name] = text;
}

TAttachmentTexts TAttachmentTexts::FromFolder(const std::string& langFolder) {
    if (langFolder.empty())
        return TAttachmentTexts();
    return FromPackage(IncludeTrailingPathDelimiter(langFolder) + AttachmentPackageName);
}

TAttachmentTexts TAttachmentTexts::FromPackage(const std::string& fileName) {
    TAttachmentTexts texts;
    if (!FileExists(fileName))
        return texts;
    // XML_PARSE_NONET keeps the parser from fetching anything over the network, and the error
    // flags keep a broken package from printing reports. The unique_ptr frees the document on
    // every return.
    std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> document(
        xmlReadFile(fileName.c_str(), "UTF-8",
                    XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
        xmlFreeDoc);
    xmlNodePtr root = document ? xmlDocGetRootElement(document.get()) : nullptr;
    // An unreadable package, or one whose root is not the form, leaves every text built in.
    if (!root || std::string(reinterpret_cast<const char*>(root->name)) != FormName)
        return texts;
    auto take = [&texts](std::map<std::string, std::string>& into, const std::string& name,
                         const std::string& text) {
        auto known = into.find(name);
        // Unknown names and empty attributes are ignored, so a package can neither add texts nor
        // blank one out.
        if (known == into.end() || text.empty())
            return;
        known->second = text;
        texts.fromPackage_[name] = true;
    };
    take(texts.captions_, FormName, Attribute(root, "Caption"));
    for (xmlNodePtr node = root->children; node; node = node->next) {
        if (node->type != XML_ELEMENT_NODE)
            continue;
        std::string name(reinterpret_cast<const char*>(node->name));
        // Each child is tried as both a caption and a message, and only the map that knows its
        // name takes it.
        take(texts.captions_, name, Attribute(node, "Caption"));
        take(texts.messages_, name, Attribute(node, "Msg"));
    }
    return texts;
}

std::string TAttachmentTexts::Caption(const std::string& name) const {
    auto found = captions_.find(name);
    // An unknown name comes back as itself, so a missing caption shows the control's name.
    return found == captions_.end() ? name : found->second;
}

std::string TAttachmentTexts::Msg(const std::string& name,
                                  const std::vector<std::string>& values) const {
    auto found = messages_.find(name);
    return Fill(found == messages_.end() ? name : found->second, values);
}

bool TAttachmentTexts::FromPackageText(const std::string& name) const {
    return fromPackage_.count(name) > 0;
}

std::vector<std::string> TAttachmentTexts::CaptionNames() {
    std::vector<std::string> names;
    for (const auto& entry : BuiltInCaptions())
        names.push_back(entry.first);
    return names;
}

std::vector<std::string> TAttachmentTexts::MessageNames() {
    std::vector<std::string> names;
    for (const auto& entry : BuiltInMessages())
        names.push_back(entry.first);
    return names;
}

std::string TAttachmentTexts::BuiltIn(const std::string& name) {
    // A default-built instance holding only built-in texts. Captions are tried first, and Msg
    // returns the name itself for anything unknown.
    static const TAttachmentTexts builtIn;
    auto caption = builtIn.captions_.find(name);
    return caption != builtIn.captions_.end() ? caption->second : builtIn.Msg(name);
}

void TAttachmentTexts::ApplyTo(TfrmAttachments& form) const {
    form.SetCaption(Caption(FormName));
    form.btnAdd->SetCaption(Caption("btnAdd"));
    form.btnOpen->SetCaption(Caption("btnOpen"));
    form.btnSaveAs->SetCaption(Caption("btnSaveAs"));
    form.btnDelete->SetCaption(Caption("btnDelete"));
    form.btnClose->SetCaption(Caption("btnClose"));
}
