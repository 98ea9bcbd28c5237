/*
 * Reads and writes the per-user setting sections of USRDEF, each an XML text whose root element
 * carries the section's name. ReadUserSetting tries the program's own row before the every-program
 * row. WriteUserSetting either stores a whole section element, or parses the stored section and
 * replaces one key element through WithKey. Either way it writes the result back with
 * update-or-insert in one transaction, always to the program's own row.
 */
#include "outside/host/UserSettings.h"

#include "platform/rtl/Exceptions.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <memory>

namespace {

using TXmlDoc = std::unique_ptr<xmlDoc, void (*)(xmlDocPtr)>;

TXmlDoc ParseXml(const std::string& text) {
    // Network access is refused and parser messages are silenced; unreadable text gives a null
    // document, which the callers check.
    return TXmlDoc(xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, "UTF-8",
                                 XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
                   &xmlFreeDoc);
}

const xmlChar* XmlText(const std::string& text) {
    return reinterpret_cast<const xmlChar*>(text.c_str());
}

std::string RootName(const std::string& xml) {
    TXmlDoc doc = ParseXml(xml);
    xmlNodePtr root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
    // A value that does not parse, or parses to no root element, is refused before anything is
    // written.
    if (!root)
        throw EOleException("SetUserDefine: the value is no XML element: " + xml);
    return reinterpret_cast<const char*>(root->name);
}

/// The section's text with the key's element set to the value.
std::string WithKey(const std::string& sectionXml, const std::string& section,
                    const std::string& key, const std::string& value) {
    // A section not stored yet starts as an empty element named after it.
    TXmlDoc doc = ParseXml(sectionXml.empty() ? "<" + section + "/>" : sectionXml);
    // Starting afresh would lose the section's other keys.
    if (!doc || !xmlDocGetRootElement(doc.get()))
        throw EOleException("SetUserDefine: the stored section " + section +
                            " cannot be read, so it is left as it is");
    xmlNodePtr root = xmlDocGetRootElement(doc.get());
    // The next sibling is taken before a node is freed. Every element of the key's name is
    // removed, duplicates included, so exactly one remains after the append.
    for (xmlNodePtr child = root->children; child;) {
        xmlNodePtr next = child->next;
        if (child->type == XML_ELEMENT_NODE && key == reinterpret_cast<const char*>(child->name)) {
            xmlUnlinkNode(child);
            xmlFreeNode(child);
        }
        child = next;
    }
    // The new element goes at the end of the section, and libxml escapes the value as element
    // text.
    xmlNewTextChild(root, nullptr, XmlText(key), XmlText(value));
    std::unique_ptr<xmlBuffer, void (*)(xmlBufferPtr)> buffer(xmlBufferCreate(), &xmlBufferFree);
    // Only the root element is dumped, without an XML declaration or indentation.
    xmlNodeDump(buffer.get(), doc.get(), root, 0, 0);
    return reinterpret_cast<const char*>(xmlBufferContent(buffer.get()));
}

bool IsElementName(const std::string& name) {
    // A non-empty XML name without a colon. A path without a slash has an empty key, and a key
    // holding a further slash is not a name, so both are rejected.
    return !name.empty() && xmlValidateNCName(XmlText(name), 0) == 0;
}

} // namespace

std::string ReadUserSetting(TSqlConnection& connection, const std::string& company,
                            const std::string& user, const std::string& program,
                            const std::string& section) {
    // The program's own section wins over the every-program one; an empty result cannot tell a
    // missing section from an empty stored text.
    for (const std::string& code : {program, std::string(EveryProgramCode)}) {
        TSqlResult result = connection.Query(
            "SELECT UD005 FROM USRDEF WHERE UD001 = ? AND UD002 = ? AND UD003 = ? AND UD004 = ?",
            {company, user, code, section});
        if (!result.Rows.empty())
            return VarToStr(result.Rows[0][0]);
    }
    return "";
}

void WriteUserSetting(TSqlConnection& connection, const std::string& company,
                      const std::string& user, const std::string& program, const std::string& path,
                      const std::string& value) {
    std::string section, text;
    if (path == ".") {
        // With ".", the section is named by the value's root element and the value is stored as
        // given.
        section = RootName(value);
        text = value;
    } else {
        size_t slash = path.find('/');
        section = path.substr(0, slash);
        std::string key = slash == std::string::npos ? "" : path.substr(slash + 1);
        if (!IsElementName(section) || !IsElementName(key))
            throw EOleException("SetUserDefine: not a setting path: " + path);
        TSqlResult stored = connection.Query(
            "SELECT UD005 FROM USRDEF WHERE UD001 = ? AND UD002 = ? AND UD003 = ? AND UD004 = ?",
            {company, user, program, section});
        text = WithKey(stored.Rows.empty() ? "" : VarToStr(stored.Rows[0][0]), section, key, value);
    }
    TSqlTransaction transaction(connection);
    // Update first and insert only when no row matched, both inside one transaction.
    if (connection.Execute(
            "UPDATE USRDEF SET UD005 = ? WHERE UD001 = ? AND UD002 = ? AND UD003 = ? AND UD004 = ?",
            {text, company, user, program, section}) == 0)
        connection.Execute("INSERT INTO USRDEF (UD001, UD002, UD003, UD004, UD005) "
                           "VALUES (?, ?, ?, ?, ?)",
                           {company, user, program, section, text});
    transaction.Commit();
}
