/*
 * Relabels components from XML language packages and reads message texts from the same files.
 * TKtLangController parses the package (XMLText first, else the file from the language folder)
 * into a document it owns and builds a TLangReader over it. The reader keeps only a raw pointer to
 * that document, so the controller drops the reader before the document whenever it reopens or
 * closes. TLangReader::ReadComponent walks a component and everything it owns, finds the first
 * element named after each one, and passes each attribute to ApplyAttribute. ApplyAttribute
 * follows the dotted property path and sets the value on whatever object the path reaches.
 */
#include "localisation/LanguageController.h"

#include "localisation/KeptItemIndex.h"
#include "platform/components/TypInfo.h"
#include "platform/controls/Forms.h"
#include "platform/rtl/FileUtils.h"
#include "platform/rtl/SysUtils.h"
#include "platform/widgets/ListViews.h"
#include "runtime/AlertLog.h"
#include "runtime/MarvestINI.h"
#include "runtime/PropHelpers.h"

#include <libxml/parser.h>
#include <libxml/xpath.h>

#include <cctype>
#include <exception>
#include <vector>

// ---- XML -------------------------------------------------------------------------------------

namespace {

// Installed as the XPath error handler so that an expression XPath rejects prints nothing;
// evaluation then returns null and SelectFirstNode yields nullptr.
void IgnoreXmlError(void*, xmlErrorPtr) {}

/// The first node the XPath expression selects, in document order; nullptr when none or
/// when the expression is not valid.
xmlNodePtr SelectFirstNode(xmlDocPtr document, const std::string& expression) {
    // The context and result are freed on every return path; the node returned belongs to the
    // document, not to the result, so it stays valid after the result is freed.
    std::unique_ptr<xmlXPathContext, decltype(&xmlXPathFreeContext)> context(
        xmlXPathNewContext(document), xmlXPathFreeContext);
    if (!context)
        return nullptr;
    context->error = IgnoreXmlError;
    std::unique_ptr<xmlXPathObject, decltype(&xmlXPathFreeObject)> result(
        xmlXPathEvalExpression(BAD_CAST expression.c_str(), context.get()), xmlXPathFreeObject);
    // The type check comes first because an expression such as "count(//x)" yields a number, which
    // has no node set.
    if (!result || result->type != XPATH_NODESET || xmlXPathNodeSetIsEmpty(result->nodesetval))
        return nullptr;
    return xmlXPathNodeSetItem(result->nodesetval, 0);
}

std::string NodeText(xmlNodePtr node) {
    xmlChar* content = xmlNodeGetContent(node);
    // For an attribute node the content is the attribute's value; a null result becomes an empty
    // text.
    std::string text = content ? reinterpret_cast<const char*>(content) : "";
    xmlFree(content);
    return text;
}

/// Parses a package from memory or from a file; raises ELanguageControllerError with the
/// parser's reason when it fails.
XmlDocument ParsePackage(const std::string* text, const std::string& fileName) {
    std::unique_ptr<xmlParserCtxt, decltype(&xmlFreeParserCtxt)> parser(xmlNewParserCtxt(),
                                                                        xmlFreeParserCtxt);
    if (!parser)
        throw ELanguageControllerError("Out of memory");
    // NONET keeps the parser from fetching external resources; NOERROR and NOWARNING only silence
    // output, and the error is still recorded in lastError.
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    XmlDocument document(text ? xmlCtxtReadMemory(parser.get(), text->data(),
                                                  static_cast<int>(text->size()), nullptr, nullptr,
                                                  options)
                              : xmlCtxtReadFile(parser.get(), fileName.c_str(), nullptr, options));
    // The parser can return a document after recording an error, so both are checked; when this
    // throws, the document is freed by its unique_ptr.
    if (!document || parser->lastError.code != XML_ERR_OK) {
        const char* reason = parser->lastError.message;
        throw ELanguageControllerError(reason ? Trim(reason) : "The package cannot be read");
    }
    return document;
}

// ---- property paths --------------------------------------------------------------------------

/// A path segment split at its last '_': "Items_3" is Items and 3. The index is -1 when the
/// segment has no '_' or what follows it is no decimal number.
struct Segment {
    std::string Name;
    int Index = -1;
    bool HasIndexPart = false;
};

// "Items_3" gives {Items, 3, true}, "Font" gives {Font, -1, false}, "Items_" and "Col_x" give
// index -1 with HasIndexPart true. The nine-digit limit keeps stoi within int range.
Segment SplitSegment(const std::string& text) {
    std::size_t underscore = text.rfind('_');
    if (underscore == std::string::npos)
        return {text, -1, false};
    std::string digits = text.substr(underscore + 1);
    bool isNumber = !digits.empty() && digits.size() <= 9;
    for (char c : digits)
        isNumber = isNumber && std::isdigit(static_cast<unsigned char>(c));
    return {text.substr(0, underscore), isNumber ? std::stoi(digits) : -1, true};
}

// "Font. Name" gives "Font" and "Name"; an empty path still gives one empty segment, so
// segments.back() in ApplyAttribute always has an element.
std::vector<std::string> SplitPath(const std::string& path) {
    std::vector<std::string> segments;
    std::size_t start = 0;
    for (std::size_t dot = path.find('.'); dot != std::string::npos; dot = path.find('.', start)) {
        segments.push_back(Trim(path.substr(start, dot - start)));
        start = dot + 1;
    }
    segments.push_back(Trim(path.substr(start)));
    return segments;
}

/// The object a class-typed property holds; nullptr when there is no such property.
TObject* ObjectProperty(TObject* target, const std::string& name) {
    const TPropInfo* prop = GetPropInfo(target, name);
    return prop && prop->Kind == tkClass && prop->GetObject ? prop->GetObject(*target) : nullptr;
}

/// The step of an indexed segment ("Items_2", "Columns_0") from the target: an item of a
/// collection, a column or item of a list view, a node of a tree view.
TObject* IndexedStep(TObject* target, const Segment& segment) {
    // ApplyAttribute calls this only with Index >= 0, so inRange only has to check the upper
    // bound.
    int index = segment.Index;
    auto inRange = [index](int count) { return index < count; };
    if (auto* collection = dynamic_cast<TCollection*>(target))
        return inRange(collection->Count()) ? collection->Items(index) : nullptr;
    if (auto* listView = dynamic_cast<TListView*>(target)) {
        if (SameText(segment.Name, "Columns"))
            return inRange(listView->Columns()->Count()) ? listView->Columns()->Items(index)
                                                         : nullptr;
        // On a list view, any name other than "Columns" selects a list item.
        return inRange(listView->Items()->Count()) ? listView->Items()->Item(index) : nullptr;
    }
    if (auto* treeView = dynamic_cast<TTreeView*>(target)) {
        bool isNode = SameText(segment.Name, "Items") && inRange(treeView->Items()->Count());
        return isNode ? treeView->Items()->Item(index) : nullptr;
    }
    if (dynamic_cast<TListItems*>(target))
        return target;
    // For any other object, the name part selects an object property and the index is not used at
    // this step.
    return ObjectProperty(target, segment.Name);
}

/// Lines a package may add beyond the ones a list has: an index far beyond them is a broken
/// package, and appending up to it would hang the form.
constexpr int MaxAppendedLines = 10000;

/// Sets the value on the object the path led to: a line of a string list, else the property.
void SetFinalValue(TObject* target, const Segment& property, const std::string& value) {
    if (auto* lines = dynamic_cast<TStrings*>(target)) {
        if (property.Index < 0)
            return;
        if (property.Index >= lines->Count() + MaxAppendedLines) {
            WriteAlertLog("LanguageController",
                          Format("Line %d refused: a package may add at most %d lines to the "
                                 "%d a list has",
                                 property.Index, MaxAppendedLines, lines->Count()),
                          "D");
            return;
        }
        while (lines->Count() <= property.Index)
            lines->Add("");
        lines->SetStrings(property.Index, value);
        return;
    }
    // List item captions and tree node texts are set directly; every other name goes through
    // TrySetPropByPath.
    if (auto* item = dynamic_cast<TListItem*>(target); item && property.Name == "Caption") {
        item->SetCaption(value);
        return;
    }
    if (auto* node = dynamic_cast<TTreeNode*>(target); node && property.Name == "Text") {
        node->SetText(value);
        return;
    }
    // Names of enumerations and colours and numbers in text form are accepted; a value the
    // property cannot take leaves it as it was.
    TrySetPropByPath(target, property.Name, Variant(value));
}

// ---- component kinds -------------------------------------------------------------------------

bool IsFormOrDataModule(TComponent* component) {
    return dynamic_cast<TCustomForm*>(component) || dynamic_cast<TDataModule*>(component);
}

// ---- language folders ------------------------------------------------------------------------

std::string RootAndCodePage(TDesignType designType, std::string& codePage) {
    // The server and client settings each supply a root path and write the code page through the
    // out parameter.
    if (designType == dtServer) {
        TMarvestIniS settings;
        codePage = settings.UICodePage;
        return settings.ServerPath;
    }
    TMarvestIniC settings;
    codePage = settings.UICodePage;
    return settings.ClientPath;
}

} // namespace

std::string LangCodeOfCodePage(const std::string& codePage) {
    if (codePage == "936")
        return "CHS";
    if (codePage == "950")
        return "CHT";
    if (codePage == "437")
        return "ENG";
    return "";
}

std::string GetLangFolder(TDesignType designType) {
    std::string codePage;
    std::string root = RootAndCodePage(designType, codePage);
    std::string code = LangCodeOfCodePage(codePage);
    // An empty result makes callers build a bare relative name such as "TForm1.Lng", which is then
    // resolved against the current directory.
    if (code.empty() || root.empty())
        return "";
    // For code page 950 this gives the root with a trailing delimiter followed by
    // "MultiLanguage/CHT/".
    std::string folder = IncludeTrailingPathDelimiter(root) + "MultiLanguage/" + code + "/";
    return DirectoryExists(folder) ? folder : "";
}

std::string GetLangMessage(TDesignType designType, const std::string& className,
                           const std::string& messageName, const std::string& defaultText) {
    return ReadLangMessage(GetLangFolder(designType) + className + ".Lng", messageName,
                           defaultText);
}

std::string ReadLangMessage(const std::string& fileName, const std::string& messageName,
                            const std::string& defaultText) {
    try {
        if (!FileExists(fileName))
            return defaultText;
        XmlDocument document = ParsePackage(nullptr, fileName);
        // "//SaveAsk/@Msg" selects the Msg attribute of the first SaveAsk element anywhere in the
        // document. A name that makes the expression invalid yields nullptr, so the default is
        // returned.
        xmlNodePtr message = SelectFirstNode(document.get(), "//" + messageName + "/@Msg");
        return message ? NodeText(message) : defaultText;
    } catch (const std::exception&) {
        return defaultText;
    }
}

// ---- applying packages -----------------------------------------------------------------------

void ApplyAttribute(TComponent* component, const std::string& path, const std::string& value) {
    // "Columns.Columns_2.Title.Caption": Columns is reached as an object property, Columns_2 is
    // item 2 of that collection, Title is a property of the item, and Caption is set on it.
    std::vector<std::string> segments = SplitPath(path);
    TObject* target = component;
    std::string last = segments.back();
    for (std::size_t i = 0; i + 1 < segments.size(); ++i) {
        Segment segment = SplitSegment(segments[i]);
        if (!segment.HasIndexPart) {
            target = ObjectProperty(target, segments[i]);
        } else if (segment.Index < 0 ||
                   (!SameText(segment.Name, "Items") && !SameText(segment.Name, "Columns"))) {
            // An indexed middle segment that is not Items or Columns, or whose number is not
            // valid, ends the walk. That segment becomes the property to set on the object reached
            // so far, and the rest of the path is dropped.
            last = segments[i];
            break;
        } else {
            target = IndexedStep(target, segment);
        }
        if (!target)
            return;
    }
    Segment property = SplitSegment(last);
    if (target == component && property.Index >= 0)
        target = ObjectProperty(component, property.Name);
    if (!target)
        return;
    // Swallowing the exception here lets one bad attribute fail without stopping the attributes
    // after it.
    try {
        SetFinalValue(target, property, value);
    } catch (const std::exception&) {
        // a value the property cannot take leaves it as it was
    }
}

// The document is owned by the controller, which must keep it alive for as long as this reader
// exists.
TLangReader::TLangReader(xmlDocPtr document, const TStrings& excludeControls,
                         TLoadComponentEvent beforeLoadComponent,
                         TLoadComponentEvent afterLoadComponent)
    : document_(document), beforeLoadComponent_(std::move(beforeLoadComponent)),
      afterLoadComponent_(std::move(afterLoadComponent)) {
    SetExcludeControls(excludeControls);
}

void TLangReader::SetExcludeControls(const TStrings& names) {
    excludeControls_ = names.ToStringList();
}

bool TLangReader::IsExcluded(const std::string& name) const {
    // The match ignores case and any spaces around either name.
    for (const std::string& excluded : excludeControls_)
        if (SameText(Trim(excluded), Trim(name)))
            return true;
    return false;
}

// A form or data module takes the root element's attributes first and then those of its own named
// element. An excluded name skips only its own element; the components it owns are still visited.
void TLangReader::ReadComponent(TComponent* component) const {
    xmlNodePtr root = xmlDocGetRootElement(document_);
    if (root && IsFormOrDataModule(component))
        ReadElement(component, root);
    if (!component->Name().empty() && !IsExcluded(component->Name())) {
        // Only the first element with this name anywhere in the document is used; later elements
        // of the same name are ignored.
        if (xmlNodePtr element = SelectFirstNode(document_, "//" + component->Name()))
            ReadElement(component, element);
    }
    for (int i = 0; i < component->ComponentCount(); ++i)
        ReadComponent(component->Components(i));
}

void TLangReader::ReadElement(TComponent* component, xmlNodePtr element) const {
    // Both events fire around every element, so a form can receive them twice: once for the root
    // element and once for its own named element.
    beforeLoadComponent_(component, element);
    ReadAttributes(component, element);
    afterLoadComponent_(component, element);
}

void TLangReader::ReadAttributes(TComponent* component, xmlNodePtr element) const {
    // The combo box selection is restored when keep goes out of scope, after every attribute,
    // including new item lines, has been applied.
    TKeptItemIndex keep(component);
    for (xmlAttrPtr attribute = element->properties; attribute; attribute = attribute->next) {
        std::string name = reinterpret_cast<const char*>(attribute->name);
        ApplyAttribute(component, name, NodeText(reinterpret_cast<xmlNodePtr>(attribute)));
    }
}

// ---- the controller --------------------------------------------------------------------------

const TClassInfo& TKtLangController::StaticClass() {
    // These are the properties and events that a form file can set on the controller.
    return DescribeClass<TKtLangController>([](TClassBuilder<TKtLangController>& c) {
        c.Prop("Active", &TKtLangController::Active, &TKtLangController::SetActive);
        c.Prop("LangPackageName", &TKtLangController::LangPackageName,
               &TKtLangController::SetLangPackageName);
        c.Object("ExcludeControls", &TKtLangController::ExcludeControls,
                 &TKtLangController::SetExcludeControls);
        c.Prop("DesignType", &TKtLangController::DesignType, &TKtLangController::SetDesignType);
        c.Event("BeforeOpen", &TKtLangController::BeforeOpen);
        c.Event("AfterOpen", &TKtLangController::AfterOpen);
        c.Event("BeforeClose", &TKtLangController::BeforeClose);
        c.Event("AfterClose", &TKtLangController::AfterClose);
        c.Event("BeforeLoadComponent", &TKtLangController::BeforeLoadComponent);
        c.Event("AfterLoadComponent", &TKtLangController::AfterLoadComponent);
    });
}
REGISTER_CLASS(TKtLangController)

TKtLangController::TKtLangController(TComponent* owner)
    : TComponent(owner), excludeControls_(std::make_unique<TStrings>()) {}

// Members are destroyed in reverse order of declaration, so reader_ goes before the document it
// points into.
TKtLangController::~TKtLangController() = default;

bool TKtLangController::Active() const {
    // A document parsed without a root element counts as inactive.
    return document_ && xmlDocGetRootElement(document_.get()) != nullptr;
}

void TKtLangController::SetActive(bool active) {
    // While the form is loading, other properties such as LangPackageName may not be set yet, so
    // the value is held until Loaded.
    if (IsLoading()) {
        activeWhenLoaded_ = active;
        return;
    }
    // Setting true on an active controller does nothing; to read the package again, deactivate it
    // first.
    if (active && !Active())
        Open();
    else if (!active && Active())
        Close();
}

void TKtLangController::Loaded() {
    inherited::Loaded();
    if (activeWhenLoaded_)
        SetActive(true);
}

void TKtLangController::Open() {
    BeforeOpen(this);
    // If Parse throws, the controller is left with no document and no reader, and AfterOpen is not
    // called.
    reader_.reset();
    document_.reset();
    document_ = Parse();
    reader_ = std::make_unique<TLangReader>(document_.get(), *excludeControls_, BeforeLoadComponent,
                                            AfterLoadComponent);
    AfterOpen(this);
}

XmlDocument TKtLangController::Parse() const {
    if (!xmlText_.empty())
        return ParsePackage(&xmlText_, "");
    // With an empty file name the message reads "Cannot Find File !"; a file that is named but
    // missing is reported by the parser instead.
    if (fileName_.empty())
        throw ELanguageControllerError(Format("Cannot Find File %s!", fileName_));
    return ParsePackage(nullptr, fileName_);
}

void TKtLangController::Close() {
    BeforeClose(this);
    reader_.reset();
    document_.reset();
    AfterClose(this);
}

void TKtLangController::SetLangPackageName(const std::string& name) {
    // The file name uses the DesignType in effect at this call; changing DesignType later does not
    // rebuild it.
    if (name == langPackageName_)
        return;
    langPackageName_ = name;
    std::string fileName = GetLangFolder(designType_) + name + ".Lng";
    if (fileName == fileName_)
        return;
    // A new file name clears any package given in code and deactivates, so Active must be set
    // again to load the new file.
    fileName_ = fileName;
    xmlText_.clear();
    SetActive(false);
}

void TKtLangController::SetExcludeControls(TStrings* names) {
    // nullptr empties the list.
    if (names)
        excludeControls_->Assign(names);
    else
        excludeControls_->Clear();
    // The reader holds its own copy of the names, so an active reader gets the new ones here.
    if (reader_)
        reader_->SetExcludeControls(*excludeControls_);
}

TLangReader& TKtLangController::Reader() const {
    // Reader() raises unless an active package with a root element is loaded.
    if (!reader_ || !Active())
        throw ELanguageControllerError("No active LanguageController!");
    return *reader_;
}
