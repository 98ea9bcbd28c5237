#pragma once
// The user layout document of a company and program ("MT_User"): it moves controls between
// the header panel, the footer panel and the header's tab sheets, hides and relabels them,
// marks fields required, gives user-defined combo boxes their items and defaults, and sets
// the display properties and order of grid fields. It is written by a tool outside this
// module; the screens only read it.
//
//   <MT_User CompanyID="" ProgID="">
//     <Components>
//       <Component ID="edTA001"><Parent>Tail</Parent><Required>-1</Required></Component>
//     </Components>
//     <gdBody1><Field ID="TB004"><Index>2</Index></Field></gdBody1>
//   </MT_User>
//
// Also here: the small XML routines other parts read XML texts with. Documents come from the
// server or from users, so parsing never reaches the network or loads external entities, and
// libxml2's limits on depth and text sizes stay on.
#include <libxml/tree.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

class TCodeConverter;
class TComponent;
class TDataGrid;
class TField;
class Variant;

struct TXMLDocumentFree {
    void operator()(xmlDocPtr document) const { xmlFreeDoc(document); }
};
using TXMLDocument = std::unique_ptr<xmlDoc, TXMLDocumentFree>;

/// The largest XML text the routines here parse; a layout is a few kilobytes.
inline constexpr std::size_t MaxXMLTextSize = 8 * 1024 * 1024;

/// A new, empty document.
TXMLDocument CreateXMLDocument();
/// The text parsed without validation; nullptr when it is no well-formed document (or is
/// too large). A text that is valid UTF-8 is read as UTF-8 whatever its declaration says
/// (texts in memory are UTF-8); other bytes are decoded by the declared encoding.
TXMLDocument LoadXMLDocument(const std::string& text);
/// The text of the node `path` selects from the root element (its attribute when
/// `attributeName` is not blank); `defaultValue` when nothing is selected or anything
/// fails. Never raises.
std::string ReadXMLValue(const std::string& xmlText, const std::string& path,
                         const std::string& attributeName, const std::string& defaultValue);
/// The text content of a node (UTF-8); empty for nullptr.
std::string XMLNodeText(const xmlNode* node);
/// An XPath literal for any text: quoted with the quote it does not contain, else by concat().
std::string XPathLiteral(const std::string& text);

/// What GetComponentValue and GetFieldValue answer for a setting that is not there, as
/// distinct from an empty value.
inline const std::string NotSetValue = std::string(2, '\0');

class TMT_Doc {
public:
    /// The empty document.
    TMT_Doc();
    /// The empty document, then the text loaded over it (LoadLayoutText).
    explicit TMT_Doc(const std::string& text);

    /// Replaces the document by the text (the empty text: the empty document). False, with
    /// LoadError telling why, when the text is no XML document; the document is then the
    /// empty one.
    bool LoadLayoutText(const std::string& text);
    /// Why the last text was refused; empty when it loaded.
    const std::string& LoadError() const { return loadError_; }

    xmlDocPtr Document() const { return document_.get(); }
    xmlNodePtr Root() const { return root_; }
    xmlNodePtr Components() const { return components_; }
    /// The screen's converter; every value read passes its ToScreen. None: values unchanged.
    TCodeConverter* Converter = nullptr;

    /// The first node the XPath `name` selects under `node`; when none and `create`, a new
    /// element of that name appended to it.
    xmlNodePtr FindChild(xmlNodePtr node, const std::string& name, bool create);
    /// The first `tag` element under `node` whose attribute ID is `id`; when none and
    /// `create`, a new one appended.
    xmlNodePtr FindItem(xmlNodePtr node, const std::string& tag, bool create,
                        const std::string& id);

    /// The value of a component's setting; NotSetValue when the component or the setting is
    /// not there.
    std::string GetComponentValue(const std::string& componentName, const std::string& settingName);
    /// The value of a grid field's setting; NotSetValue when missing.
    std::string GetFieldValue(const std::string& gridName, const std::string& fieldName,
                              const std::string& settingName);
    /// The last five characters of the ID of every node the XPath selects under the root,
    /// joined by "," ("Components/*[Required='-1']" gives "TA001,TA003").
    std::string ListRequiredIDs(const std::string& xpath);

    /// Applies every component's settings to the form (the form's own name addresses it);
    /// components the form lacks are skipped.
    void ApplyToForm(TComponent* form);
    /// Applies the grid element's field settings to the grid's dataset fields, then orders
    /// the fields by their Index settings.
    void ApplyToGrid(TDataGrid* grid, const std::string& gridName);
    /// Writes the DEFAULTTEXT of every data-aware combo box of the form into its field.
    void ApplyComboDefaults(TComponent* form);
    /// Writes the DefaultText of the grid's user-defined combo fields into the new line.
    void ApplyGridComboDefaults(TDataGrid* grid);
    /// A default text longer than its field (bytes of the database code page) is not written:
    /// the field keeps its value, and this is told the field and the text, once per field of
    /// the document (a default is applied to every new record).
    std::function<void(TField* field, const std::string& text)> OnDefaultTooLong;

    /// One setting on a component or field: its published property of that name by its kind,
    /// then the special settings (Parent, DCVisible, DisplayLabel, Items). An integer
    /// property given no number raises EConvertError.
    void ApplySetting(TComponent* target, const std::string& name, const std::string& value);

private:
    TXMLDocument document_;
    xmlNodePtr root_ = nullptr;
    xmlNodePtr components_ = nullptr;
    std::string loadError_;
    /// The fields whose default texts were found too long, by their owner and name.
    std::set<std::string> toldTooLong_;

    void LoadEmptyDocument();
    void LocateParts();
    std::string ToScreen(const std::string& text) const;
    std::vector<xmlNodePtr> Select(xmlNodePtr node, const std::string& xpath) const;
    std::string SettingText(xmlNodePtr item, const std::string& settingName);
    void MoveToParent(TComponent* target, const std::string& value);
    /// Writes a default text into the field unless it is too long for it.
    void WriteDefault(TField* field, const std::string& text, const std::string& owner);
};

/// The company's layout document of a program from the application server ("GetFormat");
/// the empty document when the server answers nothing or a text that cannot be loaded. The
/// refusal is written to the alert log under `logName`.
std::unique_ptr<TMT_Doc> LoadLayoutDocument(const Variant& appServer, const std::string& company,
                                            const std::string& program, TCodeConverter* converter,
                                            const std::string& logName);
