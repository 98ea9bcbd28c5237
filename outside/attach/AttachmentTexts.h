#pragma once
// The texts of the attachment window in the user's language: the captions of the form and
// its buttons and the window's messages, read from its language package "TfrmAttachments.Lng"
// (the root element is the form, Caption="..."; an element per button with Caption="...";
// an element per message with Msg="...", "%s" where the message takes a value). A package
// that is missing, unreadable or silent on a text leaves that text in Simplified Chinese.
#include <map>
#include <string>
#include <vector>

inline constexpr const char* AttachmentPackageName = "TfrmAttachments.Lng";

class TfrmAttachments;

class TAttachmentTexts {
public:
    /// The built-in texts.
    TAttachmentTexts();
    /// The texts of the package in `langFolder` (with a trailing "/"; empty: none).
    static TAttachmentTexts FromFolder(const std::string& langFolder);
    /// The texts of one package file.
    static TAttachmentTexts FromPackage(const std::string& fileName);

    /// The caption of the form (by its class name "TfrmAttachments") or of one of its controls.
    std::string Caption(const std::string& name) const;
    /// A message with its "%s" filled in order by `values`.
    std::string Msg(const std::string& name, const std::vector<std::string>& values = {}) const;
    /// Whether the package gave the text (else it is the built-in one).
    bool FromPackageText(const std::string& name) const;
    /// The names of the captions and messages the window uses.
    static std::vector<std::string> CaptionNames();
    static std::vector<std::string> MessageNames();
    /// The built-in text of a caption or message.
    static std::string BuiltIn(const std::string& name);

    void ApplyTo(TfrmAttachments& form) const;

private:
    std::map<std::string, std::string> captions_;
    std::map<std::string, std::string> messages_;
    std::map<std::string, bool> fromPackage_;
};
