/*
 * Wraps a libxml2 tree holding a user layout and applies it to screens and grids. A TMT_Doc always
 * holds some document: construction and every failed load fall back to an empty MT_User root.
 * LocateParts then caches the root and its Components element, and the getters and Apply methods
 * read these cached nodes. Lookups run through SelectNodes as XPath; caller names are checked as
 * XML names or quoted by XPathLiteral before being spliced in. Every value read passes through the
 * optional Converter.
 */
#include "personal/MT_Doc.h"

#include "localisation/CodeConverter.h"
#include "platform/dataaware/DBCtrls.h"
#include "platform/dataaware/DataCombo.h"
#include "platform/dataaware/DataGrid.h"
#include "platform/datasets/DB.h"
#include "platform/datasets/Fields.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Variant.h"
#include "platform/widgets/ComCtrls.h"
#include "runtime/AlertLog.h"
#include "runtime/LibStrs.h"
#include "runtime/PropHelpers.h"

#include <libxml/parser.h>
#include <libxml/xpath.h>

#include <algorithm>

namespace {

const xmlChar* XmlText(const std::string& text) {
    return reinterpret_cast<const xmlChar*>(text.c_str());
}

/// No network, no external entities, no validation; libxml2's depth and size limits stay.
constexpr int ParseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

struct XPathContextFree {
    void operator()(xmlXPathContextPtr context) const { xmlXPathFreeContext(context); }
};
struct XPathObjectFree {
    void operator()(xmlXPathObjectPtr object) const { xmlXPathFreeObject(object); }
};

/// XPath errors are answers (nothing selected), not output.
void IgnoreXmlError(void*, xmlErrorPtr) {}

bool IsElement(const xmlNode* node) {
    return node && node->type == XML_ELEMENT_NODE;
}

std::string NodeName(const xmlNode* node) {
    return node && node->name ? reinterpret_cast<const char*>(node->name) : std::string();
}

// xmlGetProp returns a copy that must be released, so the text is copied out and the buffer freed.
// A missing attribute and an empty one both give the empty text.
std::string AttributeText(const xmlNode* node, const char* name) {
    if (!IsElement(node))
        return "";
    xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    if (!value)
        return "";
    std::string text = reinterpret_cast<const char*>(value);
    xmlFree(value);
    return text;
}

/// The element children of a node, taken before anything changes the tree.
std::vector<xmlNodePtr> ElementChildren(const xmlNode* node) {
    std::vector<xmlNodePtr> children;
    for (xmlNodePtr child = node ? node->children : nullptr; child; child = child->next)
        if (IsElement(child))
            children.push_back(child);
    return children;
}

bool IsElementName(const std::string& name) {
    // Only a valid NCName passes. This keeps caller names from acting as XPath (no predicates,
    // axes, wildcards or slashes) and lets them serve as new element names.
    return !name.empty() && xmlValidateNCName(XmlText(name), 0) == 0;
}

/// The enumeration rule of the layout tool: "N", "F", "FALSE", "0" (any text inside
/// "N||FALSE||0") are false; everything else, the empty text too, is true.
bool LayoutFlag(const std::string& value) {
    // Pos looks for the upper-cased value inside the fixed text. "YES" is not found, so it gives
    // true; "F" is found inside "FALSE", so it gives false.
    return Pos(UpperCase(value), "N||FALSE||0") == 0;
}

TComponent* TargetOf(TComponent* form, const std::string& id) {
    if (!form || id.empty())
        return nullptr;
    // An ID equal to the form's own name, compared without case, addresses the form itself; any
    // other ID is searched among the form's components.
    return SameText(id, form->Name()) ? form : form->FindComponent(id);
}

TField* BoundField(TDataComboBox* combo) {
    TDataSource* source = combo->DataSource();
    TDataSet* dataSet = source ? source->DataSet() : nullptr;
    return dataSet ? dataSet->FindField(combo->DataField()) : nullptr;
}

} // namespace

// ---- XML routines ----------------------------------------------------------------------

TXMLDocument CreateXMLDocument() {
    return TXMLDocument(xmlNewDoc(XmlText("1.0")));
}

TXMLDocument LoadXMLDocument(const std::string& text) {
    if (text.empty() || text.size() > MaxXMLTextSize)
        return nullptr;
    // Valid UTF-8 is forced to UTF-8 regardless of the declaration; otherwise the encoding
    // argument is null and libxml2 follows the declaration.
    const char* encoding = IsValidUtf8(text) ? "UTF-8" : nullptr;
    TXMLDocument document(
        xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, encoding, ParseOptions));
    if (!document || !xmlDocGetRootElement(document.get()))
        return nullptr;
    return document;
}

std::string XMLNodeText(const xmlNode* node) {
    if (!node)
        return "";
    xmlChar* content = xmlNodeGetContent(node);
    if (!content)
        return "";
    std::string text = reinterpret_cast<const char*>(content);
    xmlFree(content);
    return text;
}

std::string XPathLiteral(const std::string& text) {
    if (text.find('\'') == std::string::npos)
        return "'" + text + "'";
    if (text.find('"') == std::string::npos)
        return "\"" + text + "\"";
    // Both quotes: concat('it', "'", 's') and so on.
    std::string literal = "concat(";
    // Each single quote splits the text: it's "x" becomes concat('it', "'", 's "x"').
    size_t start = 0;
    for (size_t quote = text.find('\''); quote != std::string::npos;
         start = quote + 1, quote = text.find('\'', start))
        literal += "'" + text.substr(start, quote - start) + "', \"'\", ";
    return literal + "'" + text.substr(start) + "')";
}

namespace {

std::vector<xmlNodePtr> SelectNodes(xmlDocPtr document, xmlNodePtr node, const std::string& xpath) {
    std::vector<xmlNodePtr> nodes;
    if (!document || !node || xpath.empty())
        return nodes;
    std::unique_ptr<xmlXPathContext, XPathContextFree> context(xmlXPathNewContext(document));
    if (!context)
        return nodes;
    // With this handler installed, a malformed expression produces no output; xmlXPathNodeEval
    // then returns null and the list below stays empty.
    context->error = IgnoreXmlError;
    std::unique_ptr<xmlXPathObject, XPathObjectFree> result(
        xmlXPathNodeEval(node, XmlText(xpath), context.get()));
    // Only node sets count, so an expression yielding a string, number or boolean selects nothing.
    // The nodes stay owned by the document; freeing the result frees only the set.
    if (!result || result->type != XPATH_NODESET || !result->nodesetval)
        return nodes;
    for (int i = 0; i < result->nodesetval->nodeNr; ++i)
        nodes.push_back(result->nodesetval->nodeTab[i]);
    return nodes;
}

} // namespace

std::string ReadXMLValue(const std::string& xmlText, const std::string& path,
                         const std::string& attributeName, const std::string& defaultValue) {
    try {
        TXMLDocument document = LoadXMLDocument(xmlText);
        if (!document)
            return defaultValue;
        std::string attribute = Trim(attributeName);
        // With path Head/Company and attribute ID, the expression is Head/Company/@ID. It is
        // evaluated from the root element, so the path does not name the root itself.
        std::string xpath = attribute.empty() ? path : path + "/@" + attribute;
        std::vector<xmlNodePtr> nodes =
            SelectNodes(document.get(), xmlDocGetRootElement(document.get()), xpath);
        return nodes.empty() ? defaultValue : XMLNodeText(nodes.front());
    } catch (...) {
        // Anything thrown while loading or selecting becomes the default.
        return defaultValue;
    }
}

// ---- the layout document ---------------------------------------------------------------

TMT_Doc::TMT_Doc() {
    LoadEmptyDocument();
}

TMT_Doc::TMT_Doc(const std::string& text) {
    LoadEmptyDocument();
    LoadLayoutText(text);
}

// Rebuilds the empty document from scratch: a GB2312 declaration, a leading comment, and an
// MT_User root with empty CompanyID and ProgID. LocateParts then adds an empty Components element,
// so root_ and components_ point into the new tree.
void TMT_Doc::LoadEmptyDocument() {
    document_ = CreateXMLDocument();
    document_->encoding = xmlStrdup(XmlText("GB2312"));
    xmlAddChild(reinterpret_cast<xmlNodePtr>(document_.get()),
                xmlNewDocComment(document_.get(), XmlText(" VelmoraERP用户设置 ")));
    xmlNodePtr root = xmlNewDocNode(document_.get(), nullptr, XmlText("MT_User"), nullptr);
    xmlDocSetRootElement(document_.get(), root);
    xmlNewProp(root, XmlText("CompanyID"), XmlText(""));
    xmlNewProp(root, XmlText("ProgID"), XmlText(""));
    LocateParts();
}

void TMT_Doc::LocateParts() {
    root_ = xmlDocGetRootElement(document_.get());
    // Creating Components when it is missing also adds one to a loaded layout that lacks it, so
    // ApplyToForm and the component getters have a node to search.
    components_ = FindChild(root_, "Components", true);
}

bool TMT_Doc::LoadLayoutText(const std::string& text) {
    loadError_.clear();
    if (text.empty()) {
        LoadEmptyDocument();
        return true;
    }
    // Reset so that the message below can only come from this parse, not from an earlier libxml2
    // error.
    xmlResetLastError();
    // Checked here too because LoadXMLDocument answers only nullptr; this check gives the size
    // refusal its own message.
    if (text.size() > MaxXMLTextSize)
        loadError_ =
            "the layout document is larger than " + std::to_string(MaxXMLTextSize) + " bytes";
    TXMLDocument document = loadError_.empty() ? LoadXMLDocument(text) : nullptr;
    if (!document) {
        if (loadError_.empty()) {
            const xmlError* error = xmlGetLastError();
            loadError_ = "the layout document is no well-formed XML" +
                         (error && error->message ? ": " + Trim(error->message) : std::string());
        }
        // On failure the previous document is dropped as well: the object falls back to the empty
        // layout rather than keeping an older one.
        LoadEmptyDocument();
        return false;
    }
    document_ = std::move(document);
    LocateParts();
    return true;
}

std::string TMT_Doc::ToScreen(const std::string& text) const {
    return Converter ? VarToStr(Converter->ToScreen(Variant(text))) : text;
}

std::vector<xmlNodePtr> TMT_Doc::Select(xmlNodePtr node, const std::string& xpath) const {
    return SelectNodes(document_.get(), node, xpath);
}

xmlNodePtr TMT_Doc::FindChild(xmlNodePtr node, const std::string& name, bool create) {
    if (!node)
        return nullptr;
    std::vector<xmlNodePtr> found = Select(node, name);
    if (!found.empty())
        return found.front();
    if (!create || !IsElementName(name))
        return nullptr;
    return xmlNewChild(node, nullptr, XmlText(name), nullptr);
}

xmlNodePtr TMT_Doc::FindItem(xmlNodePtr node, const std::string& tag, bool create,
                             const std::string& id) {
    if (!node)
        return nullptr;
    // The id is quoted by XPathLiteral, so IDs containing either quote still match. For tag * and
    // ID TA001 the expression is *[@ID='TA001'].
    std::vector<xmlNodePtr> found = Select(node, tag + "[@ID=" + XPathLiteral(id) + "]");
    if (!found.empty())
        return found.front();
    // "*" selects any element but is not an element name, so lookups made with it never create
    // anything.
    if (!create || !IsElementName(tag))
        return nullptr;
    xmlNodePtr item = xmlNewChild(node, nullptr, XmlText(tag), nullptr);
    xmlNewProp(item, XmlText("ID"), XmlText(id));
    return item;
}

std::string TMT_Doc::SettingText(xmlNodePtr item, const std::string& settingName) {
    // The setting name becomes an XPath step, hence the name check. A missing item, a missing
    // setting or an invalid name all give NotSetValue; a present but empty setting gives the empty
    // text.
    if (!item || !IsElementName(settingName))
        return NotSetValue;
    xmlNodePtr setting = FindChild(item, settingName, false);
    return setting ? ToScreen(XMLNodeText(setting)) : NotSetValue;
}

std::string TMT_Doc::GetComponentValue(const std::string& componentName,
                                       const std::string& settingName) {
    return SettingText(FindItem(components_, "*", false, componentName), settingName);
}

std::string TMT_Doc::GetFieldValue(const std::string& gridName, const std::string& fieldName,
                                   const std::string& settingName) {
    if (!IsElementName(gridName))
        return NotSetValue;
    xmlNodePtr grid = FindChild(root_, gridName, false);
    return SettingText(FindItem(grid, "*", false, fieldName), settingName);
}

std::string TMT_Doc::ListRequiredIDs(const std::string& xpath) {
    std::string list;
    for (xmlNodePtr node : Select(root_, xpath)) {
        std::string id = AttributeText(node, "ID");
        if (!list.empty())
            list += ",";
        // An ID of five characters or fewer, the empty one included, is kept whole, so a node
        // without an ID still adds an empty entry to the list.
        list += id.size() > 5 ? id.substr(id.size() - 5) : id;
    }
    return list;
}

// ---- applying the settings -------------------------------------------------------------

void TMT_Doc::ApplyToForm(TComponent* form) {
    for (xmlNodePtr item : ElementChildren(components_)) {
        TComponent* target = TargetOf(form, AttributeText(item, "ID"));
        if (!target)
            continue;
        for (xmlNodePtr setting : ElementChildren(item))
            ApplySetting(target, NodeName(setting), ToScreen(XMLNodeText(setting)));
    }
}

void TMT_Doc::ApplySetting(TComponent* target, const std::string& name, const std::string& value) {
    // A layout addresses components by name: renaming one would cut the screen's links.
    if (!target || name.empty() || SameText(name, "Name"))
        return;
    switch (GetPropKind(target, name)) {
    case tkInteger:
    case tkInt64: {
        // StrToInt64 runs outside the try, so a value that is not a number raises out of
        // ApplySetting; a refusal by the property itself is swallowed.
        std::int64_t number = StrToInt64(Trim(value));
        try {
            SetOrdPropValue(target, name, number);
        } catch (const Exception&) {
            // A read-only property, or one that refuses the value: the setting is skipped.
        }
        break;
    }
    case tkString:
        try {
            SetStrPropValue(target, name, value);
        } catch (const Exception&) {
        }
        break;
    case tkEnumeration:
        try {
            // Any enumeration is set as a flag: "N" gives ordinal 0 and "Y" gives 1.
            SetOrdPropValue(target, name, LayoutFlag(value) ? 1 : 0);
        } catch (const Exception&) {
        }
        break;
    default:
        break;
    }

    // The special settings run after the property step, so a name that is both a published
    // property and special gets both treatments.
    if (SameText(name, "Parent")) {
        MoveToParent(target, value);
    } else if (SameText(name, "DCVisible")) {
        // A tab sheet is hidden through its tab visibility rather than as a control; other
        // controls use their own visibility, and anything that is not a control is left alone.
        if (auto* sheet = dynamic_cast<TTabSheet*>(target))
            sheet->SetTabVisible(LayoutFlag(value));
        else if (auto* control = dynamic_cast<TControl*>(target))
            control->SetVisible(LayoutFlag(value));
    } else if (SameText(name, "DisplayLabel")) {
        SetStrPropValue(target, "Caption", value);
    } else if (SameText(name, "Items")) {
        auto* combo = dynamic_cast<TDataComboBox*>(target);
        // Only data combo boxes with UDF anywhere in their name, in any case, take Items; each CR
        // LF in the value becomes a tab before the text is set.
        if (combo && Pos("UDF", UpperCase(combo->Name())) > 0)
            combo->Items()->SetText(StringReplace(value, "\r\n", "\t", rfReplaceAll));
    }
}

void TMT_Doc::MoveToParent(TComponent* target, const std::string& value) {
    auto* control = dynamic_cast<TControl*>(target);
    // The form is the target's Owner; the panels and the page control are looked up among its
    // components by name.
    TComponent* form = target->Owner();
    if (!control || !form)
        return;
    TWinControl* parent = nullptr;
    // The fixed captions pass through ToScreen so that they compare equal to values converted the
    // same way; the English words are accepted in any case.
    if (value == ToScreen("单头") || SameText(value, "Header")) {
        parent = dynamic_cast<TWinControl*>(form->FindComponent("pnlHead"));
    } else if (value == ToScreen("单尾") || SameText(value, "Tail")) {
        parent = dynamic_cast<TWinControl*>(form->FindComponent("pnlFoot"));
    } else if (auto* pages = dynamic_cast<TPageControl*>(form->FindComponent("pgHead"))) {
        // Any other value names a sheet of pgHead, matched by component name without case or by
        // exact caption; the first match wins.
        for (int i = 0; i < pages->PageCount() && !parent; ++i) {
            TTabSheet* sheet = pages->Pages(i);
            if (SameText(sheet->Name(), value) || sheet->Caption() == value)
                parent = sheet;
        }
    }
    // A control never goes into itself or into one of its own children.
    for (TWinControl* up = parent; up; up = up->Parent())
        if (up == control)
            return;
    if (parent)
        control->SetParent(parent);
}

void TMT_Doc::ApplyToGrid(TDataGrid* grid, const std::string& gridName) {
    if (!grid || !grid->DataSet() || !IsElementName(gridName))
        return;
    xmlNodePtr gridElement = FindChild(root_, gridName, false);
    if (!gridElement)
        return;
    std::vector<TField*> fields;
    // The field list is taken once up front, so the loop works on a fixed list even if a setting
    // changes the dataset's field order.
    for (int i = 0; i < grid->DataSet()->FieldCount(); ++i)
        fields.push_back(grid->DataSet()->Fields().Fields(i));

    std::vector<std::pair<std::string, TField*>> indexes;
    for (TField* field : fields) {
        xmlNodePtr item = FindItem(gridElement, "*", false, field->FieldName());
        if (!item)
            continue;
        for (xmlNodePtr setting : ElementChildren(item)) {
            std::string name = NodeName(setting);
            std::string value = ToScreen(XMLNodeText(setting));
            // Index settings are held back and applied after every other setting; memo fields take
            // none of the settings.
            if (SameText(name, "Index"))
                indexes.emplace_back(value, field);
            else if (field->DataType() != ftMemo)
                ApplySetting(field, name, value);
        }
    }
    // Sorted by the Index text compared without case. The stable sort keeps fields with equal
    // indexes in dataset order, and each field's Index is then set in this sequence.
    std::stable_sort(indexes.begin(), indexes.end(), [](const auto& a, const auto& b) {
        return CompareText(a.first, b.first) < 0;
    });
    for (const auto& [index, field] : indexes)
        if (field->DataType() != ftMemo)
            ApplySetting(field, "Index", index);
}

void TMT_Doc::ApplyComboDefaults(TComponent* form) {
    for (xmlNodePtr item : ElementChildren(components_)) {
        auto* combo = dynamic_cast<TDataComboBox*>(TargetOf(form, AttributeText(item, "ID")));
        TField* field = combo ? BoundField(combo) : nullptr;
        if (!field)
            continue;
        for (xmlNodePtr setting : ElementChildren(item)) {
            std::string text = ToScreen(XMLNodeText(setting));
            // The setting name matches DEFAULTTEXT in any case, and an empty text writes nothing.
            if (SameText(NodeName(setting), "DEFAULTTEXT") && !text.empty())
                WriteDefault(field, text, "");
        }
    }
}

void TMT_Doc::ApplyGridComboDefaults(TDataGrid* grid) {
    if (!grid || !grid->DataSet() || !IsElementName(grid->Name()))
        return;
    xmlNodePtr gridElement = FindChild(root_, grid->Name(), false);
    for (xmlNodePtr item : ElementChildren(gridElement)) {
        std::string id = AttributeText(item, "ID");
        // An item is used only if its ID contains UDF (any case), its ControlType text is Combo
        // (trimmed, any case), and it has a DefaultText. The names ControlType and DefaultText
        // must match exactly, because they are XPath steps.
        if (Pos("UDF", UpperCase(id)) == 0)
            continue;
        xmlNodePtr controlType = FindChild(item, "ControlType", false);
        xmlNodePtr defaultText = FindChild(item, "DefaultText", false);
        if (!controlType || !SameText(Trim(XMLNodeText(controlType)), "Combo") || !defaultText)
            continue;
        std::string text = Trim(ToScreen(XMLNodeText(defaultText)));
        TField* field = grid->DataSet()->FindField(id);
        // Fields the dataset lacks, hidden fields and defaults that are blank after trimming are
        // all skipped.
        if (!text.empty() && field && field->Visible())
            WriteDefault(field, text, grid->Name());
    }
}

void TMT_Doc::WriteDefault(TField* field, const std::string& text, const std::string& owner) {
    // A default the field cannot hold whole is not written at all (never cut).
    if (FieldCanHold(field, text)) {
        AssignFieldText(field, text, true);
        return;
    }
    // Form combos pass an empty owner, so their key looks like .TA001, while grid fields give
    // gdBody1.TA001. insert reports a key as new only once, so the callback fires once per key for
    // the life of this object.
    const std::string key = owner + "." + field->FieldName();
    if (toldTooLong_.insert(key).second && OnDefaultTooLong)
        OnDefaultTooLong(field, text);
}

// ---- obtaining the document ------------------------------------------------------------

std::unique_ptr<TMT_Doc> LoadLayoutDocument(const Variant& appServer, const std::string& company,
                                            const std::string& program, TCodeConverter* converter,
                                            const std::string& logName) {
    std::string text;
    try {
        // The server's wide text is converted to code page 936 before it becomes a string. Any
        // std::exception on the way is logged and leaves the text empty, which yields the empty
        // layout.
        text = VarToStr(VarWideToCodePage(appServer.Call("GetFormat", company, program), 936));
    } catch (const std::exception& error) {
        WriteAlertLog(logName, std::string("GetFormat: ") + error.what(), "D");
    }
    auto document = std::make_unique<TMT_Doc>();
    // An empty answer is not logged; only a non-empty text that fails to load writes LoadError to
    // the log.
    if (!text.empty() && !document->LoadLayoutText(text))
        WriteAlertLog(
            logName,
            "The layout document of " + program + " was not loaded: " + document->LoadError(), "D");
    // Setting the converter after loading is enough, because it is used only when values are read
    // or applied, not while parsing.
    document->Converter = converter;
    return document;
}
