#pragma once
// Language packages: XML documents, one per form class, in a folder per user-interface
// language (<root>/MultiLanguage/CHS|CHT|ENG/<class>.Lng). The language controller of a form
// relabels the form's components from a package: the element named after a component carries
// attributes whose names are property paths of it ("Caption", "Font.Name", "Items_3",
// "Columns.Columns_2.Title.Caption") and whose values are the new property values; the root
// element's attributes go to the form itself. The same files hold named message texts:
// <SaveAsk Msg="..."/> is the message "SaveAsk" of that class.
#include "localisation/CodeConverter.h"
#include "platform/components/Classes.h"
#include "platform/rtl/Exceptions.h"

#include <libxml/tree.h>

#include <memory>
#include <string>

class ELanguageControllerError : public Exception {
    using Exception::Exception;
};

/// "CHS" for "936", "CHT" for "950", "ENG" for "437"; empty for any other code page.
std::string LangCodeOfCodePage(const std::string& codePage);
/// The language folder of the client or server root for its user-interface code page, with
/// a trailing '/'; empty when the code page has no language code or the folder is missing.
std::string GetLangFolder(TDesignType designType);
/// The message of the class's package in the language folder; the default when there is none.
std::string GetLangMessage(TDesignType designType, const std::string& className,
                           const std::string& messageName, const std::string& defaultText);
/// The "Msg" attribute of the first element named messageName in the file; the default when
/// the file is missing, the element is not there or anything fails. Never raises.
std::string ReadLangMessage(const std::string& fileName, const std::string& messageName,
                            const std::string& defaultText);

/// The component about to be (or just) relabelled and its element.
using TLoadComponentEvent = TEvent<TComponent*, xmlNodePtr>;

struct XmlDocDeleter {
    void operator()(xmlDocPtr document) const { xmlFreeDoc(document); }
};
using XmlDocument = std::unique_ptr<xmlDoc, XmlDocDeleter>;

/// Applies a loaded package to components.
class TLangReader {
public:
    TLangReader(xmlDocPtr document, const TStrings& excludeControls,
                TLoadComponentEvent beforeLoadComponent, TLoadComponentEvent afterLoadComponent);

    /// Relabels the component from its element (a form or data module from the root element
    /// first), then every component it owns, in order.
    void ReadComponent(TComponent* component) const;
    void SetExcludeControls(const TStrings& names);

private:
    bool IsExcluded(const std::string& name) const;
    void ReadElement(TComponent* component, xmlNodePtr element) const;
    void ReadAttributes(TComponent* component, xmlNodePtr element) const;

    xmlDocPtr document_;
    TStringList excludeControls_;
    TLoadComponentEvent beforeLoadComponent_;
    TLoadComponentEvent afterLoadComponent_;
};

/// Sets one attribute, a property path and its value, on the component. Failures are
/// ignored: a path that leads nowhere or a value the property cannot take changes nothing.
void ApplyAttribute(TComponent* component, const std::string& path, const std::string& value);

class TKtLangController : public TComponent {
    DECLARE_CLASS(TKtLangController, TComponent)
    explicit TKtLangController(TComponent* owner);
    ~TKtLangController() override;

    /// True when a package with a root element is loaded.
    bool Active() const;
    /// Loads the package (the XML text given in code, else the file) or drops it. Raises
    /// ELanguageControllerError when there is no file name or the package cannot be parsed.
    /// While the component is being loaded from its form file, only remembered.
    void SetActive(bool active);
    const std::string& LangPackageName() const { return langPackageName_; }
    /// Sets the file name from the language folder; a new file name deactivates.
    void SetLangPackageName(const std::string& name);
    TStrings* ExcludeControls() const { return excludeControls_.get(); }
    /// Copies the names; an active reader uses them at once.
    void SetExcludeControls(TStrings* names);
    TDesignType DesignType() const { return designType_; }
    void SetDesignType(TDesignType designType) { designType_ = designType; }

    /// The package file: language folder + LangPackageName + ".Lng".
    const std::string& FileName() const { return fileName_; }
    /// A package given in code, used instead of the file while not empty.
    const std::string& XMLText() const { return xmlText_; }
    void SetXMLText(const std::string& text) { xmlText_ = text; }

    /// The reader of the active package; raises ELanguageControllerError "No active
    /// LanguageController!" when none is loaded.
    TLangReader& Reader() const;

    TNotifyEvent BeforeOpen;
    TNotifyEvent AfterOpen;
    TNotifyEvent BeforeClose;
    TNotifyEvent AfterClose;
    TLoadComponentEvent BeforeLoadComponent;
    TLoadComponentEvent AfterLoadComponent;

    void Loaded() override;

private:
    void Open();
    void Close();
    XmlDocument Parse() const;

    std::string langPackageName_;
    std::string fileName_;
    std::string xmlText_;
    TDesignType designType_ = dtClient;
    std::unique_ptr<TStrings> excludeControls_;
    XmlDocument document_;
    std::unique_ptr<TLangReader> reader_;
    bool activeWhenLoaded_ = false;
};
