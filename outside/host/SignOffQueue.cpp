#include "outside/host/SignOffQueue.h"

#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"

namespace {

// Positions in the job array the module sends.
constexpr int JobKeyCondition = 3;
constexpr int JobFormCode = 5;
constexpr int JobRelatedPerson = 13;
constexpr int JobElementCount = 17;

std::string Escaped(const std::string& text) {
    std::string escaped;
    for (char c : text) {
        if (c == '\\')
            escaped += "\\\\";
        else if (c == '\n')
            escaped += "\\n";
        else if (c == '\r')
            escaped += "\\r";
        else
            escaped += c;
    }
    return escaped;
}

std::string Unescaped(const std::string& text) {
    std::string plain;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            plain += text[i];
            continue;
        }
        char c = text[++i];
        plain += c == 'n' ? '\n' : c == 'r' ? '\r' : c;
    }
    return plain;
}

std::string Element(const std::string& name, const std::string& content) {
    return "<" + name + ">" + content + "</" + name + ">";
}

bool IsArrayOf(const Variant& value, int count) {
    return VarIsArray(value) && VarArrayDimCount(value) == 1 &&
           VarArrayHighBound(value, 1) - VarArrayLowBound(value, 1) + 1 >= count;
}

std::string NameOfUser(TSqlConnection& connection, const std::string& user) {
    TSqlResult result = connection.Query("SELECT MA002 FROM KTRMA WHERE MA001 = ?", {user});
    return result.Rows.empty() ? "" : VarToStr(result.Rows[0][0]);
}

/// "YYYYMMDDhhmmsszzz" as "YYYY-MM-DD hh:mm:ss".
std::string ReadableStamp(const std::string& stamp) {
    if (stamp.size() < 14)
        return stamp;
    return stamp.substr(0, 4) + "-" + stamp.substr(4, 2) + "-" + stamp.substr(6, 2) + " " +
           stamp.substr(8, 2) + ":" + stamp.substr(10, 2) + ":" + stamp.substr(12, 2);
}

} // namespace

std::string XmlEscaped(const std::string& text) {
    std::string escaped;
    for (char c : text) {
        if (c == '&')
            escaped += "&amp;";
        else if (c == '<')
            escaped += "&lt;";
        else if (c == '>')
            escaped += "&gt;";
        else if (c == '"')
            escaped += "&quot;";
        else
            escaped += c;
    }
    return escaped;
}

std::string JobToText(const Variant& job) {
    std::string text;
    for (int i = VarArrayLowBound(job, 1); i <= VarArrayHighBound(job, 1); ++i) {
        const Variant& value = job.Array().At(i);
        if (!VarIsArray(value) && !value.IsDispatch())
            text += IntToStr(i) + "=" + Escaped(VarToStr(value)) + "\n";
    }
    return text;
}

std::string JobElement(const std::string& text, int index) {
    std::string prefix = IntToStr(index) + "=";
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        if (text.compare(start, prefix.size(), prefix) == 0)
            return Unescaped(text.substr(start + prefix.size(), end - start - prefix.size()));
        start = end + 1;
    }
    return "";
}

int InsertSignOffJob(TSqlConnection& connection, const Variant& request) {
    if (!IsArrayOf(request, 12) || !IsArrayOf(request[4], JobElementCount))
        return SignOffFailed;
    const Variant& job = request[4];
    if (Trim(VarToStr(job[JobFormCode])).empty())
        return SignOffNoWorkflow;
    std::string company = VarToStr(request[0]), program = VarToStr(request[1]);
    std::string key = VarToStr(request[2]), user = VarToStr(request[3]);
    std::string operation = VarToStr(request[VarArrayHighBound(request, 1)]);
    std::string stamp = FormatDateTime("yyyymmddhhnnsszzz", Now());
    try {
        connection.Execute(
            "INSERT INTO AXJOBQUE (COMPANY, CREATOR, CREATE_DATE, FLAG, AX001, AX002, AX003, "
            "AX004, AX005, AX006, AX007, AX008) VALUES (?, ?, ?, 1, ?, ?, ?, ?, ?, 'W', ?, ?)",
            {company, user, stamp, company, program, key, user, operation, stamp, JobToText(job)});
    } catch (const ESqlError&) {
        return SignOffFailed; // already queued
    }
    return SignOffQueued;
}

std::string SignOffRecord(TSqlConnection& connection, const std::string& company,
                          const std::string& formCode, const std::string& keyCondition) {
    TSqlResult queued = connection.Query(
        "SELECT AX005, AX007, AX008 FROM AXJOBQUE WHERE AX001 = ? ORDER BY AX007", {company});
    std::string branches;
    int branch = 0;
    for (const TSqlRow& row : queued.Rows) {
        std::string job = VarToStr(row[2]);
        if (JobElement(job, JobFormCode) != formCode ||
            JobElement(job, JobKeyCondition) != keyCondition)
            continue;
        std::string person = JobElement(job, JobRelatedPerson);
        branches += Element(
            "BranchInfo",
            Element("BranchNo", IntToStr(++branch)) + Element("FlowRole", XmlEscaped(formCode)) +
                Element("RecTime", ReadableStamp(VarToStr(row[1]))) + Element("ApproveTime", "") +
                Element("ApproveRet", "W") + Element("RecPersonId", XmlEscaped(person)) +
                Element("RecPersonName", XmlEscaped(NameOfUser(connection, person))) +
                Element("ApprovePersonId", "") + Element("ApprovePersonName", ""));
    }
    std::string passes =
        branch == 0
            ? ""
            : Element("PassNoInfo", Element("PassNo", "1") + Element("BranchInfoList", branches));
    return Element("RetVal",
                   Element("ApproveInfo", Element("PassNoInfoList", passes)) +
                       Element("RetInfo", Element("ErrNum", "0") + Element("ErrDis", "")));
}
