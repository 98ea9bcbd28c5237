/*
 * Reads inspection documents and their points from the database, draws them through a separately
 * loaded pages library, and hands the result to a printer or a viewer. RunInspectionPrint drops
 * repeated keys, reads the records, resolves the voucher format from WARRANT and writes the PDF.
 * It then either opens the file for a preview or, in one transaction, raises each document's print
 * count, delivers the file and logs the print. The pages library is loaded once and shared by
 * record drawing, image drawing and CUPS printing.
 */
#include "outside/host/InspectionPrint.h"

#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FileUtils.h"
#include "platform/rtl/SysUtils.h"

#include "outside/print/InspectionPages.h"

#include <algorithm>
#include <dlfcn.h>

namespace {

// ---- reading ------------------------------------------------------------------------------

const char* const RecordQuery =
    "SELECT GMPTA.TA001, CMSMQ.MQ002, GMPTA.TA002, GMPTA.TA027, GMPTA.TA003, GMPTA.TA011, "
    "GMPTA.TA010, GMPTA.TA004, GMPME.ME002, GMPTA.TA023, GMPME.ME004, GMPME.ME005, GMPTA.TA005, "
    "GMPMB.MB002, GMPTA.TA007, GMPTA.TA018, GMPTA.TA019, GMPTA.TA020, GMPTA.TA021, GMPTA.TA028, "
    "GMPTA.TA029, GMPTA.TA030, GMPTA.TA031, GMPTA.TA015, GMPTA.TA016, GMPTA.TA017, GMPTA.TA022, "
    "GMPTA.TA032, GMPTA.TA013, KTRMA.MA002, GMPTA.TA012 "
    "FROM GMPTA "
    "LEFT JOIN CMSMQ ON CMSMQ.MQ001 = GMPTA.TA001 "
    "LEFT JOIN GMPME ON GMPME.ME001 = GMPTA.TA004 "
    "LEFT JOIN GMPMB ON GMPMB.MB001 = GMPTA.TA005 "
    "LEFT JOIN KTRMA ON KTRMA.MA001 = GMPTA.TA013 "
    "WHERE GMPTA.TA001 = ? AND GMPTA.TA002 = ? AND GMPTA.TA027 = ?";

// A blank value reads as empty text; any other value is trimmed.
std::string Text(const Variant& value) {
    return value.IsBlank() ? "" : Trim(VarToStr(value));
}

/// A stored number as the record shows it: up to two decimals, no trailing zeros; engines
/// answer NUMERIC columns as numbers or as texts.
std::string Amount(const Variant& value) {
    // A blank or empty value shows as "0"; a text that does not start with a number is shown as it
    // stands.
    std::string text = Text(value);
    if (text.empty())
        return "0";
    char* end = nullptr;
    double number = std::strtod(text.c_str(), &end);
    if (end == text.c_str())
        return text;
    // The value is rounded to two decimals, then trailing zeros and a bare point are dropped:
    // 12.50 gives "12.5" and 3.004 gives "3". -0.001 gives "-0.00", trimmed to "-0", which is
    // answered as "0".
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.2f", number);
    std::string shown = buffer;
    while (shown.back() == '0')
        shown.pop_back();
    if (shown.back() == '.')
        shown.pop_back();
    return shown == "-0" ? "0" : shown;
}

// Joins the parts with '-': {"A","0001","1"} gives "A-0001-1". The result is used in messages, the
// print log and file names.
std::string KeyText(const std::vector<std::string>& key) {
    std::string text;
    for (const std::string& part : key)
        text += (text.empty() ? "" : "-") + part;
    return text;
}

// Fields are read in RecordQuery's column order, one column per call of next or amount, so these
// assignments must stay in step with the SELECT list: 15 texts, then 11 amounts, then 5 texts, 31
// columns in all.
TInspectionRecord RecordOf(const TSqlRow& row) {
    int i = 0;
    auto next = [&] { return Text(row[i++]); };
    auto amount = [&] { return Amount(row[i++]); };
    TInspectionRecord r;
    r.DocType = next();
    r.DocTypeName = next();
    r.DocNo = next();
    r.Count = next();
    r.DocDate = next();
    r.InspectionDate = next();
    r.PlannedDate = next();
    r.Room = next();
    r.RoomName = next();
    r.Level = next();
    r.Area = next();
    r.Basis = next();
    r.Cycle = next();
    r.CycleName = next();
    r.TestState = next();
    r.Particles05 = amount();
    r.Particles5 = amount();
    r.Airborne = amount();
    r.Settling = amount();
    r.Limit05 = amount();
    r.Limit5 = amount();
    r.LimitAirborne = amount();
    r.LimitSettling = amount();
    r.Temperature = amount();
    r.Humidity = amount();
    r.SamplingPoints = amount();
    r.Judgement = next();
    r.JudgementNote = next();
    r.Approver = next();
    r.ApproverName = next();
    r.ApprovalState = next();
    return r;
}

/// The pages library lies beside the platform library. It is opened by its full path: a bare
/// name is searched along the run path of whichever object calls dlopen, and that need not be
/// ours (a sanitizer's runtime intercepts the call).
std::string PagesLibraryPath() {
    // Finds the file of the module that holds GetModuleFileNameOf, taken as the platform library;
    // when that cannot be found, the bare library name is used and dlopen searches for it.
    const std::string platform =
        GetModuleFileNameOf(reinterpret_cast<const void*>(&GetModuleFileNameOf));
    return platform.empty() ? std::string(InspectionPagesLibraryName)
                            : ExtractFilePath(platform) + InspectionPagesLibraryName;
}

/// The pages library, loaded with the first page drawn; it stays loaded.
const TInspectionPages& Pages() {
    // C++ initializes this static once, even across threads; if loading throws, the static stays
    // uninitialized and the next call tries again.
    static const TInspectionPages* pages = [] {
        void* library = dlopen(PagesLibraryPath().c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!library)
            throw Exception(std::string("The print program cannot draw its pages: ") + dlerror());
        auto entry =
            reinterpret_cast<TInspectionPagesEntry>(dlsym(library, InspectionPagesEntryName));
        if (!entry)
            throw Exception(std::string("The print program cannot draw its pages: ") +
                            InspectionPagesLibraryName + " has no " + InspectionPagesEntryName);
        // The entry answers the library's function table; the pointer stays valid for the
        // process's life, because the library is never closed.
        return entry();
    }();
    return *pages;
}

/// A name safe as one file-name part: letters, digits, '-' and '_' only.
std::string FilePart(const std::string& text) {
    // Each byte that is not a letter, a digit, '-' or '_' becomes '_': "A/01 2" gives "A_01_2",
    // and empty text gives "_".
    std::string part;
    for (unsigned char c : text)
        part += std::isalnum(c) || c == '-' || c == '_' ? static_cast<char>(c) : '_';
    return part.empty() ? "_" : part;
}

/// Advances TA024 of each document, hands the job to `deliver` and writes the print log, all
/// in one transaction: the counts are taken (and the rows locked) before anything is printed,
/// and a job the printer refuses counts nothing. Answers where the job went.
std::string CountPrints(TSqlConnection& connection, const TPrintRequest& request,
                        const std::function<std::string()>& deliver) {
    TSqlTransaction transaction(connection);
    for (const auto& key : request.Keys) {
        int changed = connection.Execute(
            "UPDATE GMPTA SET TA024 = TA024 + 1 WHERE TA001 = ? AND TA002 = ? AND TA027 = ?",
            {key[0], key[1], key[2]});
        // Exactly one row must change for each key; a missing document stops the job before
        // deliver runs, so nothing is sent to the printer.
        if (changed != 1)
            throw Exception("The inspection " + KeyText(key) + " is gone; nothing was printed");
    }
    std::string destination = deliver();
    // One timestamp, to the millisecond, is shared by all log rows of this job.
    std::string stamp = FormatDateTime("yyyymmddhhnnsszzz", Now());
    for (const auto& key : request.Keys)
        connection.Execute("INSERT INTO PRTLOG (PL001, PL002, PL003, PL004, PL005) "
                           "VALUES (?, ?, ?, ?, ?)",
                           {stamp, request.UserID, std::string(InspectionPrintProgram),
                            KeyText(key), destination});
    transaction.Commit();
    return destination;
}

/// The keys in the order asked, each document once.
std::vector<std::vector<std::string>>
DistinctKeys(const std::vector<std::vector<std::string>>& keys) {
    // The first occurrence of each key is kept in place: keys A, B, A give A, B.
    std::vector<std::vector<std::string>> distinct;
    for (const auto& key : keys)
        if (std::find(distinct.begin(), distinct.end(), key) == distinct.end())
            distinct.push_back(key);
    return distinct;
}

} // namespace

// Code page 950 selects Traditional and 437 English; any other code page, empty included, falls
// back to Simplified.
TPrintLanguage PrintLanguageOf(const std::string& uiCodePage) {
    if (uiCodePage == "950")
        return TPrintLanguage::Traditional;
    if (uiCodePage == "437")
        return TPrintLanguage::English;
    return TPrintLanguage::Simplified;
}

std::vector<TInspectionRecord>
ReadInspectionRecords(TSqlConnection& connection,
                      const std::vector<std::vector<std::string>>& keys) {
    // An empty request is refused here, so no caller draws a file without documents.
    if (keys.empty())
        throw Exception("The print request names no inspection");
    std::vector<TInspectionRecord> records;
    for (const auto& key : keys) {
        // Each key must have exactly three parts, one for each placeholder of RecordQuery.
        if (key.size() != 3)
            throw Exception("An inspection is named by document type, number and count, not \"" +
                            KeyText(key) + "\"");
        TSqlResult result = connection.Query(RecordQuery, {key[0], key[1], key[2]});
        if (result.Rows.empty())
            throw Exception("There is no inspection " + KeyText(key) + " to print");
        // Only the first matching row is used.
        records.push_back(RecordOf(result.Rows[0]));
        // Points are appended in TZ004 order; a document with no points still prints, with an
        // empty Points list.
        TSqlResult points = connection.Query(
            "SELECT UDF01, UDF51, UDF52, UDF53, UDF54 FROM GMPTZ WHERE TZ001 = ? AND TZ002 = ? "
            "AND TZ003 = ? ORDER BY TZ004",
            {key[0], key[1], key[2]});
        for (const TSqlRow& point : points.Rows)
            records.back().Points.push_back({Text(point[0]), Amount(point[1]), Amount(point[2]),
                                             Amount(point[3]), Amount(point[4])});
    }
    return records;
}

void RenderInspectionRecords(const std::vector<TInspectionRecord>& records, TPrintLanguage language,
                             const std::string& pdfFile, const TVoucherFormat& format) {
    // Both drawing functions load the pages library on first use, so a missing library surfaces as
    // an Exception from the first drawing.
    Pages().RenderRecords(records, language, pdfFile, format);
}

std::vector<std::string> RenderInspectionImages(const std::vector<TInspectionRecord>& records,
                                                TPrintLanguage language, const std::string& base,
                                                TImageFormat format, int dpi,
                                                const TVoucherFormat& voucher) {
    return Pages().RenderImages(records, language, base, format, dpi, voucher);
}

TPrintOutcome RunInspectionPrint(TSqlConnection& connection, const TPrintRequest& asked,
                                 const TPrintDevices& devices) {
    // Works on a copy, so dropping repeated keys leaves the caller's request unchanged.
    TPrintRequest request = asked;
    request.Keys = DistinctKeys(asked.Keys);
    std::vector<TInspectionRecord> records = ReadInspectionRecords(connection, request.Keys);
    // Every record carries the request's company, not a value read from the database.
    for (TInspectionRecord& record : records)
        record.Company = request.Company;
    // Checked after the records are read, so a bad key is reported before a missing folder.
    if (request.Folder.empty())
        throw Exception("The print program has no folder to write its record into");
    ForceDirectories(request.Folder);
    // Two documents starting with key A-1-1, not a preview, give the program code, then
    // "_A-1-1_2_", then a millisecond stamp and ".pdf".
    std::string name = std::string(InspectionPrintProgram) + "_" +
                       FilePart(KeyText(request.Keys.front())) +
                       (request.Keys.size() > 1 ? "_" + std::to_string(request.Keys.size()) : "") +
                       (request.Preview ? "_preview" : "") + "_" +
                       FormatDateTime("yyyymmddhhnnsszzz", Now()) + ".pdf";
    // The format is resolved before drawing, so an unknown format name fails before any file is
    // written.
    const TVoucherFormat format = ResolveVoucherFormat(connection, request.Format);
    TPrintOutcome outcome;
    outcome.PdfFile = IncludeTrailingPathDelimiter(request.Folder) + name;
    outcome.Documents = static_cast<int>(records.size());
    outcome.Format = format.Name;
    RenderInspectionRecords(records, request.Language, outcome.PdfFile, format);
    // A preview only opens the file: no print count or log is written, and the file is kept.
    if (request.Preview) {
        if (devices.Open)
            devices.Open(outcome.PdfFile);
        return outcome;
    }
    // The log records the printer's answer, or the PDF path when there is no printer or it
    // answered empty.
    CountPrints(connection, request, [&] {
        if (devices.Printer)
            outcome.Printer = devices.Printer(outcome.PdfFile, KeyText(request.Keys.front()));
        return outcome.Printer.empty() ? outcome.PdfFile : outcome.Printer;
    });
    // Once a printer took the job, the PDF is deleted and PdfFile is cleared; with no printer, the
    // file stays and is opened, if an opener was given.
    if (!outcome.Printer.empty()) {
        DeleteFile(outcome.PdfFile);
        outcome.PdfFile.clear();
    } else if (devices.Open) {
        devices.Open(outcome.PdfFile);
    }
    return outcome;
}

TVoucherFormat ResolveVoucherFormat(TSqlConnection& connection, const std::string& name) {
    // The formats of this print program: NT001 holds its code.
    const std::string pattern = std::string("%") + InspectionPrintProgram + "%";
    // With no name asked, the first format by NT002 and then NT001 is taken; with a name, NT001
    // must also equal the trimmed name exactly.
    TSqlResult rows =
        Trim(name).empty()
            ? connection.Query("SELECT NT001, NT003 FROM WARRANT WHERE UPPER(NT001) LIKE ? "
                               "ORDER BY NT002, NT001",
                               {pattern})
            : connection.Query("SELECT NT001, NT003 FROM WARRANT WHERE UPPER(NT001) LIKE ? AND "
                               "NT001 = ?",
                               {pattern, Trim(name)});
    TVoucherFormat format;
    // When no format exists and none was named, a default TVoucherFormat is answered; a named
    // format that is missing is refused.
    if (rows.Rows.empty()) {
        if (!Trim(name).empty())
            throw Exception("There is no voucher format \"" + Trim(name) + "\" of " +
                            InspectionPrintProgram);
        return format;
    }
    format.Name = Text(rows.Rows[0][0]);
    // The layout is compared trimmed and in upper case against the program code followed by _1.RPT
    // (Record) or _2.RPT (RecordWithPoints); any other layout is refused.
    const std::string layout = UpperCase(Trim(Text(rows.Rows[0][1])));
    const std::string program = InspectionPrintProgram;
    if (layout == program + "_1.RPT")
        format.Layout = TVoucherLayout::Record;
    else if (layout == program + "_2.RPT")
        format.Layout = TVoucherLayout::RecordWithPoints;
    else
        throw Exception("The voucher format \"" + format.Name + "\" names the layout \"" +
                        Text(rows.Rows[0][1]) + "\", which " + program + " does not have");
    return format;
}

// Loads the pages library here if nothing has been drawn yet.
std::string PrintWithCups(const std::string& pdfFile, const std::string& title) {
    return Pages().PrintWithCups(pdfFile, title);
}
