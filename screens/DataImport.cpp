/*
 * Turns an import text into a TImportText, or refuses the whole text at its first fault.
 * ParseImportText checks the size and lets libxml2 parse with the network and console messages
 * off. It refuses any DTD, wants a <dataimport> root, and reads the headfields and bodyfields
 * lists with FieldList. It then hands each child element of the root to ReadDocument. Elements
 * walks a node's children and RowValues matches a row's attributes to the lists; every refusal is
 * an EDataImport naming the place.
 */
#include "screens/DataImport.h"

#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <cctype>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <memory>

namespace {

// Deleter for the unique_ptr: xmlFreeDoc runs when the parsed tree leaves scope, whether
// ParseImportText returns or throws.
struct TDocFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using TDocPtr = std::unique_ptr<xmlDoc, TDocFree>;

// No network, no entity substitution (entities stay references and are refused below), no
// messages of the parser on the console.
constexpr int ParseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

std::string Name(const xmlNode* node) {
    return reinterpret_cast<const char*>(node->name);
}

// A field name has 1 to 30 characters, each a letter, a digit or an underscore; a blank name, an
// inner space or a dot fails.
bool IsPlainFieldName(const std::string& name) {
    return !name.empty() && name.size() <= 30 &&
           std::all_of(name.begin(), name.end(),
                       [](unsigned char c) { return std::isalnum(c) || c == '_'; });
}

// xmlGetNoNsProp returns a copy that the caller must xmlFree. A missing attribute gives "", the
// same as an empty one.
std::string Attribute(const xmlNode* node, const char* name) {
    xmlChar* value = xmlGetNoNsProp(node, reinterpret_cast<const xmlChar*>(name));
    if (!value)
        return "";
    std::string text = reinterpret_cast<const char*>(value);
    xmlFree(value);
    return text;
}

// Splits the attribute on "|" and trims each name, so "TA001| TA004" gives TA001 and TA004. A
// blank attribute gives an empty list. An empty name (between two bars or after a trailing bar) is
// refused, and so is a name repeated in any letter case.
std::vector<std::string> FieldList(const xmlNode* root, const char* attribute) {
    std::vector<std::string> fields;
    const std::string text = Attribute(root, attribute);
    if (Trim(text).empty())
        return fields;
    std::size_t start = 0;
    while (true) {
        std::size_t bar = text.find('|', start);
        std::string name = Trim(text.substr(start, bar - start));
        if (!IsPlainFieldName(name))
            throw EDataImport(std::string("导入文件的") + attribute + "中的栏位名\"" + name +
                              "\"不正确");
        if (std::find_if(fields.begin(), fields.end(),
                         [&](const std::string& f) { return SameText(f, name); }) != fields.end())
            throw EDataImport(std::string("导入文件的") + attribute + "重复列出栏位" + name);
        fields.push_back(name);
        if (bar == std::string::npos)
            return fields;
        start = bar + 1;
    }
}

// Returns the element children in document order. Comments pass unnoticed and whitespace between
// elements is allowed; any other text is refused, quoting at most its first 40 bytes.
std::vector<const xmlNode*> Elements(const xmlNode* parent, const std::string& where) {
    std::vector<const xmlNode*> elements;
    for (const xmlNode* child = parent->children; child; child = child->next) {
        if (child->type == XML_ELEMENT_NODE)
            elements.push_back(child);
        else if (child->type == XML_ENTITY_REF_NODE)
            throw EDataImport(where + "含有实体引用&" + Name(child) + ";，已拒绝");
        else if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) {
            xmlChar* content = xmlNodeGetContent(child);
            std::string text = content ? reinterpret_cast<const char*>(content) : "";
            xmlFree(content);
            if (!Trim(text).empty())
                throw EDataImport(where + "含有不属于任何栏位的文字\"" + text.substr(0, 40) + "\"");
        }
    }
    return elements;
}

/// The attributes of a row: each must be one of the listed fields, at most once.
TImportValues RowValues(const xmlNode* row, const std::vector<std::string>& fields,
                        const std::string& where) {
    TImportValues values;
    for (const xmlAttr* attribute = row->properties; attribute; attribute = attribute->next) {
        const std::string name = reinterpret_cast<const char*>(attribute->name);
        // The value is kept under the list's spelling of the name: an attribute ta001 is stored as
        // TA001 when the list says TA001. Values follow the row's attribute order.
        auto listed = std::find_if(fields.begin(), fields.end(),
                                   [&](const std::string& f) { return SameText(f, name); });
        if (listed == fields.end())
            throw EDataImport(where + "有未列出的栏位" + name);
        // Entities are not substituted, so a reference inside an attribute stays a child node of
        // its own and can be caught here.
        for (const xmlNode* part = attribute->children; part; part = part->next)
            if (part->type == XML_ENTITY_REF_NODE)
                throw EDataImport(where + "的栏位" + name + "含有实体引用，已拒绝");
        values.emplace_back(*listed, Attribute(row, name.c_str()));
    }
    return values;
}

TImportDocument ReadDocument(const xmlNode* element, int number, const TImportText& text) {
    const std::string where = "第" + std::to_string(number) + "个单据";
    TImportDocument document;
    const xmlNode* head = nullptr;
    const xmlNode* body = nullptr;
    for (const xmlNode* part : Elements(element, where)) {
        const std::string name = Name(part);
        // The reference binds to head or body. An unknown name binds to body as well, but the
        // check below throws before the reference is used.
        const xmlNode*& slot = name == "head" ? head : body;
        if (name != "head" && name != "body")
            throw EDataImport(where + "含有未知的元素<" + name + ">");
        if (slot)
            throw EDataImport(where + "含有两个<" + name + ">");
        slot = part;
    }
    if (!head)
        throw EDataImport(where + "缺少<head>");
    std::vector<const xmlNode*> rows = Elements(head, where + "的<head>");
    // Elements has already refused non-blank text, so the head must hold exactly one element, and
    // that element must be named row.
    if (rows.size() != 1 || Name(rows[0]) != "row")
        throw EDataImport(where + "的<head>必须正好含有一个<row>");
    document.Head = RowValues(rows[0], text.HeadFields, where + "的表头");
    if (body) {
        int line = 0;
        for (const xmlNode* row : Elements(body, where + "的<body>")) {
            ++line;
            // A <body> with no rows passes without bodyfields; only its first row is refused.
            if (text.BodyFields.empty())
                throw EDataImport("导入文件没有列出bodyfields，" + where + "却有单身");
            document.Lines.push_back(
                RowValues(row, text.BodyFields, where + "的第" + std::to_string(line) + "笔单身"));
        }
    }
    return document;
}

} // namespace

TImportText ParseImportText(const std::string& xmlText) {
    // Checked before parsing. The limit also keeps the size within the int that xmlReadMemory
    // takes.
    if (xmlText.size() > MaxImportTextBytes)
        throw EDataImport("导入文件有" + std::to_string(xmlText.size()) + "字节，超过上限" +
                          std::to_string(MaxImportTextBytes / (1024 * 1024)) + " MB");
    xmlResetLastError();
    TDocPtr doc(xmlReadMemory(xmlText.data(), static_cast<int>(xmlText.size()), nullptr, "UTF-8",
                              ParseOptions));
    if (!doc) {
        const xmlError* error = xmlGetLastError();
        std::string reason = error && error->message ? Trim(error->message) : "无法解析";
        throw EDataImport("导入文件不是正确的XML（第" + std::to_string(error ? error->line : 0) +
                          "行：" + reason + "）");
    }
    // Any DOCTYPE is refused, internal or external, even one that declares no entity.
    if (doc->intSubset || doc->extSubset)
        throw EDataImport("导入文件含有DTD或实体声明，已拒绝");
    const xmlNode* root = xmlDocGetRootElement(doc.get());
    if (!root || Name(root) != "dataimport")
        throw EDataImport("导入文件的根元素必须是<dataimport>");
    TImportText text;
    text.HeadFields = FieldList(root, "headfields");
    text.BodyFields = FieldList(root, "bodyfields");
    if (text.HeadFields.empty())
        throw EDataImport("导入文件没有列出headfields");
    // Documents are numbered from 1 in root order for the messages. A document element's own tag
    // name is not checked.
    int number = 0;
    for (const xmlNode* element : Elements(root, "导入文件"))
        text.Documents.push_back(ReadDocument(element, ++number, text));
    if (text.Documents.empty())
        throw EDataImport("导入文件没有单据");
    return text;
}
