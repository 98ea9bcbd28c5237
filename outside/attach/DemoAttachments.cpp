/*
 * Builds small one-page PDFs and writes one for each demo ATTACH row of type PDF whose file is
 * missing. DemoPrintoutPdf assembles five numbered objects, records each one's byte offset and
 * ends with the cross-reference table and trailer that point back to them.
 * StoreDemoAttachmentFiles reads the rows, asks the attachment store where each file belongs and
 * writes the printout there.
 */
#include "outside/attach/DemoAttachments.h"

#include "outside/attach/AttachmentStore.h"
#include "platform/rtl/SysUtils.h"

#include <filesystem>
#include <fstream>
#include <vector>

namespace fs = std::filesystem;

namespace {

/// The text as a PDF string literal of the standard font: ASCII only, with its delimiters
/// escaped.
std::string PdfString(const std::string& text) {
    std::string literal = "(";
    for (unsigned char c : text) {
        // Parentheses and backslash are escaped because they delimit and escape the literal.
        if (c == '(' || c == ')' || c == '\\')
            literal += '\\';
        // Bytes outside printable ASCII become '?'.
        literal += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
    }
    return literal + ")";
}

} // namespace

std::string DemoPrintoutPdf(const std::vector<std::string>& lines) {
    // Text starts at 72,760 in 12-point F1 with 16-point leading; each line is shown, and then T*
    // moves down to the next.
    std::string content = "BT /F1 12 Tf 72 760 Td 16 TL\n";
    for (const std::string& line : lines)
        content += PdfString(line) + " Tj T*\n";
    content += "ET\n";
    // Objects are numbered from 1 in this order, so "2 0 R" is the page list, "4 0 R" the content
    // stream and "5 0 R" the Courier font; the page is 595 by 842 points.
    const std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R "
        "/Resources << /Font << /F1 5 0 R >> >> >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>",
    };
    std::string pdf = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        // Each object's offset is the byte count before it, and the first follows the 9-byte
        // header, so it is 9.
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = pdf.size();
    // Entry 0 is the free-list head, so the table and /Size count one more than the objects: 6
    // here.
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t offset : offsets)
        pdf += Format("%.10d 00000 n \n", static_cast<int>(offset));
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
           " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

int StoreDemoAttachmentFiles(TSqlConnection& connection, const std::string& root) {
    // The limit of 0 is never consulted, since only PathOf is used.
    TAttachmentStore store(connection, root, 0);
    TSqlResult rows = connection.Query(
        "SELECT Parent, CompanyID, KeyValues, KeyFields, SeqNo, FileName, UserID, AddDate, "
        "AddTime FROM ATTACH WHERE Type = 'PDF' ORDER BY CompanyID, Parent, KeyValues, SeqNo");
    int written = 0;
    for (const TSqlRow& row : rows.Rows) {
        TAttachmentOwner owner{VarToStr(row[1]), VarToStr(row[0]), VarToStr(row[2]),
                               VarToStr(row[3])};
        TAttachment attachment{row[4].AsInteger(), VarToStr(row[5]), VarToStr(row[6]),
                               VarToStr(row[7]), VarToStr(row[8])};
        // PathOf throws for a row whose file name is not plain or leads outside its folder, which
        // stops the whole run.
        const std::string path = store.PathOf(owner, attachment);
        std::error_code error;
        // Existing files are kept, so running the tool again rewrites nothing.
        if (fs::is_regular_file(path, error))
            continue;
        fs::create_directories(fs::path(path).parent_path(), error);
        if (error)
            throw EAttachment("Cannot make the folder of \"" + path + "\": " + error.message());
        std::string pdf = DemoPrintoutPdf({"Particle counter printout",
                                           "Document " + StringReplace(owner.KeyValues, "||", " "),
                                           "Recorded " + attachment.AddDate + " " +
                                               attachment.AddTime + " by " + attachment.UserID,
                                           "Counts above the level's limits: inspection failed"});
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << pdf;
        out.close();
        // The stream state after close tells whether the write and the flush succeeded.
        if (!out)
            throw EAttachment("Cannot write \"" + path + "\"");
        ++written;
    }
    return written;
}
