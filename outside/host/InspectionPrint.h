#pragma once
// The inspection record print program "CLNP44": reads inspections by their keys from the site
// database, lays each out as a one-page record (cairo and pango, so Chinese text shapes with a
// CJK font), and either previews it or prints it. A real print goes to the system printer when
// CUPS has one, otherwise into a PDF file; it advances the times-printed count TA024 and writes
// the print log in one transaction, so a count never moves without its log line.
#include "platform/sql/SqlConnection.h"

#include <functional>
#include <string>
#include <vector>

inline constexpr const char* InspectionPrintProgram = "CLNP44";

/// One inspection as the record shows it: texts ready to print.
struct TInspectionRecord {
    std::string Company;
    std::string DocType, DocTypeName, DocNo, Count, DocDate, InspectionDate, PlannedDate;
    std::string Room, RoomName, Level, Area, Basis, Cycle, CycleName, TestState;
    std::string Particles05, Particles5, Airborne, Settling;
    std::string Limit05, Limit5, LimitAirborne, LimitSettling;
    std::string Temperature, Humidity, SamplingPoints;
    std::string Judgement, JudgementNote, Approver, ApproverName, ApprovalState;
    /// The sampling points (GMPTZ lines): name and the four counts, in point order.
    std::vector<std::vector<std::string>> Points;
};

/// What a voucher format (a WARRANT row of the print program) lays out: the record alone, or
/// the record with a table of its sampling points.
enum class TVoucherLayout { Record, RecordWithPoints };

struct TVoucherFormat {
    std::string Name; ///< NT001; empty for the program's own record
    TVoucherLayout Layout = TVoucherLayout::Record;
};

/// The voucher format of that name (empty: the first of the print program's formats by their
/// order, or the plain record when it has none). Raises with the reason for a name that is no
/// format of the print program, or a format whose layout file (NT003) it does not know.
TVoucherFormat ResolveVoucherFormat(TSqlConnection& connection, const std::string& name);

/// The labels in one language: "950" Traditional Chinese, "437" English, any other Simplified.
enum class TPrintLanguage { Simplified, Traditional, English };
TPrintLanguage PrintLanguageOf(const std::string& uiCodePage);

/// What the host asks: whose print, which documents, preview or a real print.
struct TPrintRequest {
    std::string UserID;
    std::string Company;
    bool Preview = false;
    /// Each document's keys: document type, number, inspection count.
    std::vector<std::vector<std::string>> Keys;
    TPrintLanguage Language = TPrintLanguage::Simplified;
    /// The folder the PDF goes into when no printer takes it.
    std::string Folder;
    /// The voucher format the user chose (WARRANT.NT001); empty for the default.
    std::string Format;
};

/// Where the record went.
struct TPrintOutcome {
    std::string PdfFile; ///< the PDF written (empty when a printer took the job)
    std::string Printer; ///< the printer that took it (empty when it went to a file)
    int Documents = 0;
    std::string Format; ///< the voucher format printed with (empty: the plain record)
};

struct TPrintDevices {
    /// Sends a PDF to the system printer; answers the printer's name, or empty when none is
    /// configured. Raises when a configured printer refuses the job.
    std::function<std::string(const std::string& pdfFile, const std::string& title)> Printer;
    /// Opens a file with the desktop.
    std::function<void(const std::string& file)> Open;
};

/// The inspections of the keys, in the order asked; raises with the key of one not found.
std::vector<TInspectionRecord>
ReadInspectionRecords(TSqlConnection& connection,
                      const std::vector<std::vector<std::string>>& keys);
/// Writes the records, one page each, into a PDF file.
void RenderInspectionRecords(const std::vector<TInspectionRecord>& records, TPrintLanguage language,
                             const std::string& pdfFile,
                             const TVoucherFormat& format = TVoucherFormat());
/// The picture formats of the records' images for the sign-off workflow.
enum class TImageFormat { Jpeg = 1, Gif = 2 };
/// Draws each record as a picture at the resolution (dots per inch) in the voucher format's
/// layout: the file base + ".JPG" (a grey GIF base + ".GIF"), the second and later records
/// base + "-2", "-3" ... Answers the files written; raises with the reason when one cannot be
/// written.
std::vector<std::string> RenderInspectionImages(const std::vector<TInspectionRecord>& records,
                                                TPrintLanguage language, const std::string& base,
                                                TImageFormat format, int dpi,
                                                const TVoucherFormat& voucher = TVoucherFormat());

/// Runs the print program for a request; raises with the reason when nothing was printed.
TPrintOutcome RunInspectionPrint(TSqlConnection& connection, const TPrintRequest& request,
                                 const TPrintDevices& devices);
/// Sends a PDF to the default CUPS destination; empty when CUPS has none.
std::string PrintWithCups(const std::string& pdfFile, const std::string& title);
