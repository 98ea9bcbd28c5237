/*
 * Answers the screens' workflow web-service requests, of which only GetApproveOpinion is served.
 * AnswerWorkflowRequest parses the request XML and reads the form ID and sheet number from it. It
 * writes an HTML page of the document's recorded sign-off steps into the page folder and replies
 * with a file URL to that page. Every other outcome is an error reply with error number 1. The
 * sheet number is matched against the record's key text, the same text SignOffQueue answers as
 * TargetSheetNo.
 */
#include "outside/host/WorkflowService.h"

#include "outside/host/SignOffQueue.h"
#include "platform/rtl/SysUtils.h"

#include <libxml/parser.h>
#include <libxml/xpath.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <memory>

namespace {

using TXmlDoc = std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)>;

/// The text at an XPath of the document; empty when absent.
std::string TextAt(xmlDoc* doc, const char* path) {
    // Only the first matching node counts, and its whole text content, trimmed, is the answer; a
    // path that fails to evaluate also answers empty.
    std::unique_ptr<xmlXPathContext, decltype(&xmlXPathFreeContext)> context(
        xmlXPathNewContext(doc), xmlXPathFreeContext);
    std::unique_ptr<xmlXPathObject, decltype(&xmlXPathFreeObject)> found(
        xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(path), context.get()),
        xmlXPathFreeObject);
    if (!found || !found->nodesetval || found->nodesetval->nodeNr == 0)
        return {};
    xmlChar* content = xmlNodeGetContent(found->nodesetval->nodeTab[0]);
    std::string text = content ? reinterpret_cast<const char*>(content) : "";
    xmlFree(content);
    return Trim(text);
}

// Unknown steps are shown under their own name.
std::string StepName(const std::string& step) {
    if (step == "SEND")
        return "sent for sign-off";
    if (step == "OPEN")
        return "being signed";
    if (step == "APPROVE")
        return "approved";
    if (step == "RETURN")
        return "returned";
    return step;
}

std::string ErrorReply(const std::string& message) {
    return "<Response><RetInfo><ErrNum>1</ErrNum><ErrDis>" + XmlEscaped(message) +
           "</ErrDis></RetInfo></Response>";
}

/// A file name made only of letters, digits, '-' and '_', so a request cannot name a path.
std::string SafeFileName(const std::string& text) {
    std::string name;
    // Each byte that is not an ASCII letter, digit, '-' or '_' becomes '_', so a multibyte
    // character turns into several underscores; an empty result becomes "_".
    for (unsigned char c : text)
        name += std::isalnum(c) || c == '-' || c == '_' ? static_cast<char>(c) : '_';
    return name.empty() ? "_" : name;
}

std::string OpinionPage(TSqlConnection& connection, const std::string& company,
                        const std::string& formID, const std::string& sheetNo) {
    // Rows are the document's steps in step-number order, matched by company, form ID and key
    // text, with step, user, time, status and opinion as the five columns.
    TSqlResult steps = connection.Query(
        "SELECT AL008, AL009, AL010, AL011, AL012 FROM AXJOBLOG WHERE AL003 = ? AND AL006 = ? "
        "AND AL005 = ? ORDER BY AL001",
        {company, formID, sheetNo});
    std::string rows;
    // Every recorded value is escaped before it enters the page.
    for (const TSqlRow& row : steps.Rows)
        rows += "<tr><td>" + XmlEscaped(StepName(VarToStr(row[0]))) + "</td><td>" +
                XmlEscaped(VarToStr(row[1])) + "</td><td>" +
                XmlEscaped(ReadableStamp(VarToStr(row[2]))) + "</td><td>" +
                XmlEscaped(VarToStr(row[3])) + "</td><td>" + XmlEscaped(VarToStr(row[4])) +
                "</td></tr>\n";
    // A document without steps still gets a page, with one row saying so.
    if (rows.empty())
        rows = "<tr><td colspan=\"5\">No sign-off job for this document.</td></tr>\n";
    return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Sign-off " +
           XmlEscaped(formID) + " " + XmlEscaped(sheetNo) +
           "</title></head><body>\n<h1>Sign-off of " + XmlEscaped(sheetNo) +
           "</h1>\n<table border=\"1\"><tr><th>Step</th><th>By</th><th>At</th>"
           "<th>Status</th><th>Opinion</th></tr>\n" +
           rows + "</table></body></html>\n";
}

} // namespace

// Pages go to a cln-workflow folder under the system temporary directory.
std::string DefaultWorkflowPageFolder() {
    return (std::filesystem::temp_directory_path() / "cln-workflow").string();
}

std::string AnswerWorkflowRequest(TSqlConnection& connection, const std::string& company,
                                  const std::string& request, const std::string& pageFolder) {
    TXmlDoc doc(xmlReadMemory(request.data(), static_cast<int>(request.size()), nullptr, "UTF-8",
                              XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
                xmlFreeDoc);
    if (!doc)
        return ErrorReply("The request is not XML");
    std::string method = TextAt(doc.get(), "/Request/RequestMethod");
    // The method is the trimmed text of RequestMethod; a missing one shows as an empty name in the
    // error.
    if (method != "GetApproveOpinion")
        return ErrorReply("Unknown request method \"" + method + "\"");
    std::string formID = TextAt(doc.get(), "//RequestContent/ContentText/Form/TargetFormID");
    std::string sheetNo = TextAt(doc.get(), "//RequestContent/ContentText/Form/TargetSheetNo");
    if (formID.empty() || sheetNo.empty())
        return ErrorReply("The request names no form and sheet");

    // The folder is created when missing; a failure to create it raises a filesystem error out of
    // this function.
    std::filesystem::create_directories(pageFolder);
    // Form and sheet joined by '-' make the file name, so a new request for the same document
    // overwrites its earlier page.
    std::filesystem::path page =
        std::filesystem::path(pageFolder) / (SafeFileName(formID + "-" + sheetNo) + ".html");
    std::ofstream(page, std::ios::binary | std::ios::trunc)
        << OpinionPage(connection, company, formID, sheetNo);
    // The reply carries the page path as a file URL, escaped for XML.
    return "<Response><ResponseContent><ContentText><URL>file://" + XmlEscaped(page.string()) +
           "</URL></ContentText></ResponseContent><RetInfo><ErrNum>0</ErrNum><ErrDis></ErrDis>"
           "</RetInfo></Response>";
}
