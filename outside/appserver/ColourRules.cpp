/*
 * Turns a program's colour-rule XML into select columns. libxml2 reads the text, ParseCondition
 * rewrites each condition in the grammar's form, and each component becomes one CASE column whose
 * attribute texts travel as parameters. Conditions the grammar rejects or a caller refuses are
 * dropped and logged through LogLeftOut, whose set of logged texts every session shares under a
 * mutex. Condition order is kept throughout, because the CASE yields the first condition a record
 * meets.
 */
#include "outside/appserver/ColourRules.h"

#include "outside/appserver/ServerLog.h"
#include "outside/server/ConditionGrammar.h"
#include "platform/data/DBCommon.h"
#include "platform/rtl/SysUtils.h"
#include "platform/sql/Provider.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>
#include <set>

namespace {

using TXmlDocument = std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)>;

bool IsElement(const xmlNode* node, const char* name) {
    return node->type == XML_ELEMENT_NODE &&
           xmlStrcmp(node->name, reinterpret_cast<const xmlChar*>(name)) == 0;
}

// xmlGetProp returns a copy that must be freed. A missing attribute gives an empty text, so an
// unset colour is left out of the attribute text.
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
        // Only enable="Y" exactly counts: "y", "N" or no attribute leave the component out. Text
        // nodes between elements fail the element test and are skipped.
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

/// Writes a rule left out to the server's log, once per text for the server's run: every
/// session reads the same rules.
void LogLeftOut(const std::string& condition, const std::string& reason) {
    static std::mutex mutex;
    static std::set<std::string> logged;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // insert answers false for a text already logged, so a second session reading the same
        // rule writes nothing. The log write itself happens after the lock is released.
        if (!logged.insert(condition).second)
            return;
    }
    WriteServerLog("Colour rule left out (" + reason + "): " + condition);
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
    // A well-formed text with another root element gives no rules rather than an error.
    if (!IsElement(root, "colormanager"))
        return rules;
    for (const xmlNode* part = root->children; part; part = part->next) {
        // A second head or body part replaces the first one read.
        if (IsElement(part, "head"))
            rules.Head = ReadPart(part);
        else if (IsElement(part, "body"))
            rules.Body = ReadPart(part);
    }
    return rules;
}

// The order is fixed. For example, colorx "255", bkcolor "13421823" and msg "a;b" give
// "bkcolor=13421823;colorx=255;msg=a,b".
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

std::string ReadableCondition(const std::string& condition) {
    // A blank condition gives an empty text without being logged; only a syntax error is logged.
    if (Trim(condition).empty())
        return {};
    try {
        return ParseCondition(condition);
    } catch (const EConditionSyntax& error) {
        LogLeftOut(condition, error.Message());
        return {};
    }
}

void DropConditions(std::vector<TColourComponent>& components,
                    const std::function<std::string(const std::string&)>& refusal) {
    for (TColourComponent& component : components) {
        std::vector<TColourCondition>& conditions = component.Conditions;
        conditions.erase(std::remove_if(conditions.begin(), conditions.end(),
                                        [&](const TColourCondition& condition) {
                                            std::string written =
                                                ReadableCondition(condition.Value);
                                            if (written.empty())
                                                return true;
                                            // The refusal sees the grammar's form, but the log
                                            // keys on the rule's own text, so a rule is logged
                                            // once whichever check drops it.
                                            std::string why = refusal(written);
                                            if (!why.empty())
                                                LogLeftOut(condition.Value, why);
                                            return !why.empty();
                                        }),
                         conditions.end());
    }
}

std::string ColourColumn(const TColourComponent& component, TSqlParams& params) {
    if (!IsPlainName(component.Name))
        return {};
    std::string cases;
    // Attribute texts are gathered apart and appended only once a WHEN exists. This way params
    // gains nothing for a column that is not written, and each ? lines up with its value.
    TSqlParams attributes;
    for (const TColourCondition& condition : component.Conditions) {
        std::string written = ReadableCondition(condition.Value);
        if (written.empty())
            continue;
        cases += " WHEN (" + written + ") THEN ?";
        attributes.push_back(ColourAttributes(condition));
    }
    if (cases.empty())
        return {};
    params.insert(params.end(), attributes.begin(), attributes.end());
    // For example, two conditions of which the second is unreadable give CASE WHEN (...) THEN ?
    // ELSE '' END AS "gdHead" and one parameter. Parameters are appended in the order columns are
    // built, so the select must place the columns in that same order.
    return "CASE" + cases + " ELSE '' END AS \"" + component.Name + "\"";
}
