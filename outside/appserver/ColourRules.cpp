#include "outside/appserver/ColourRules.h"

#include "platform/data/DBCommon.h"
#include "platform/rtl/SysUtils.h"
#include "platform/sql/Provider.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cctype>
#include <memory>

namespace {

using TXmlDocument = std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)>;

bool IsElement(const xmlNode* node, const char* name) {
    return node->type == XML_ELEMENT_NODE &&
           xmlStrcmp(node->name, reinterpret_cast<const xmlChar*>(name)) == 0;
}

std::string Attribute(const xmlNode* node, const char* name) {
    xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    if (!value)
        return {};
    std::string text = reinterpret_cast<const char*>(value);
    xmlFree(value);
    return text;
}

std::vector<TColourComponent> ReadPart(const xmlNode* part) {
    std::vector<TColourComponent> components;
    for (const xmlNode* node = part->children; node; node = node->next) {
        if (!IsElement(node, "component") || Attribute(node, "enable") != "Y")
            continue;
        TColourComponent component;
        component.Name = Attribute(node, "name");
        for (const xmlNode* child = node->children; child; child = child->next) {
            if (!IsElement(child, "condition"))
                continue;
            component.Conditions.push_back({Attribute(child, "value"), Attribute(child, "colorx"),
                                            Attribute(child, "bkcolor"), Attribute(child, "bold"),
                                            Attribute(child, "italic"), Attribute(child, "msg")});
        }
        components.push_back(std::move(component));
    }
    return components;
}

bool IsPlainName(const std::string& name) {
    if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0])))
        return false;
    for (unsigned char c : name)
        if (!std::isalnum(c) && c != '_')
            return false;
    return true;
}

bool IsPlainCondition(const std::string& condition) {
    if (Trim(condition).empty())
        return false;
    try {
        CheckSqlFragment(condition, "colour condition");
        return true;
    } catch (const EDatabaseError&) {
        return false;
    }
}

} // namespace

TColourRules ParseColourRules(const std::string& xml) {
    TColourRules rules;
    if (Trim(xml).empty())
        return rules;
    // The text is UTF-8 whatever its declaration says.
    TXmlDocument document(xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, "UTF-8",
                                        XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
                          &xmlFreeDoc);
    const xmlNode* root = document ? xmlDocGetRootElement(document.get()) : nullptr;
    if (!root)
        DatabaseError("The colour rules are no XML text");
    if (!IsElement(root, "colormanager"))
        return rules;
    for (const xmlNode* part = root->children; part; part = part->next) {
        if (IsElement(part, "head"))
            rules.Head = ReadPart(part);
        else if (IsElement(part, "body"))
            rules.Body = ReadPart(part);
    }
    return rules;
}

std::string ColourAttributes(const TColourCondition& condition) {
    std::string text;
    auto add = [&text](const char* name, const std::string& value) {
        if (value.empty())
            return;
        text += (text.empty() ? "" : ";") + std::string(name) + "=" +
                StringReplace(value, ";", ",", TReplaceFlags::rfReplaceAll);
    };
    add("bkcolor", condition.BkColor);
    add("colorx", condition.ColorX);
    add("bold", condition.Bold);
    add("italic", condition.Italic);
    add("msg", condition.Msg);
    return text;
}

std::string ColourColumn(const TColourComponent& component, TSqlParams& params) {
    if (!IsPlainName(component.Name))
        return {};
    std::string cases;
    TSqlParams attributes;
    for (const TColourCondition& condition : component.Conditions) {
        if (!IsPlainCondition(condition.Value))
            continue;
        // The condition on lines of its own: a trailing line comment cannot eat the ")".
        cases += " WHEN (\n" + condition.Value + "\n) THEN ?";
        attributes.push_back(ColourAttributes(condition));
    }
    if (cases.empty())
        return {};
    params.insert(params.end(), attributes.begin(), attributes.end());
    return "CASE" + cases + " ELSE '' END AS \"" + component.Name + "\"";
}
