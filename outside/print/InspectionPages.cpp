// libCorvanePrint.so: the pages of the inspection record print program. Its drawing and
// printing libraries (pango on cairo, libjpeg, giflib, CUPS, and what they load in turn) are
// many; kept in a library of their own they are loaded with the first page a program draws,
// not at every start of a program that might print (outside/host/InspectionPrint.cpp).
#include "outside/print/InspectionPages.h"

#include "platform/rtl/Exceptions.h"

#include <algorithm>
#include <cairo-pdf.h>
#include <cairo.h>
#include <cstdio>
#include <cstdlib>
#include <cups/cups.h>
#include <gif_lib.h>
#include <jpeglib.h>
#include <memory>
#include <pango/pangocairo.h>

namespace {

// ---- labels -------------------------------------------------------------------------------

struct Labels {
    // One language's texts for the page. The three tables below fill the fields by position, so a
    // new field must go at the same place in each table.
    const char* Title;
    const char* DocType;
    const char* DocNo;
    const char* Count;
    const char* DocDate;
    const char* InspectionDate;
    const char* PlannedDate;
    const char* Room;
    const char* Level;
    const char* Area;
    const char* Basis;
    const char* Cycle;
    const char* TestState;
    const char* Measured;
    const char* Limit;
    const char* Particles05;
    const char* Particles5;
    const char* Airborne;
    const char* Settling;
    const char* Temperature;
    const char* Humidity;
    const char* SamplingPoints;
    const char* Judgement;
    const char* JudgementNote;
    const char* Approver;
    const char* ApprovalState;
    const char* Static;
    const char* Dynamic;
    const char* Judgements[4]; // codes 1, 2, 3, 5
    const char* Approved;
    const char* NotApproved;
    const char* Voided;
    const char* Company;
    // Font family used for every text of the page in this language; the English table uses the
    // Simplified one.
    const char* Font;
};

const Labels kSimplified = {"洁净室检验记录",
                            "单别",
                            "单号",
                            "次数",
                            "单据日期",
                            "检验日期",
                            "预计检验日",
                            "洁净室",
                            "级别",
                            "面积",
                            "测试依据",
                            "检验周期",
                            "测试状态",
                            "实测值",
                            "最大允许数",
                            "尘粒数(粒/立方米)(>=0.5um)",
                            "尘粒数(粒/立方米)(>=5um)",
                            "浮游菌数",
                            "沉降菌数",
                            "温度",
                            "相对湿度",
                            "采点数",
                            "判定",
                            "判定说明",
                            "审核者",
                            "审核状态",
                            "静态",
                            "动态",
                            {"待验", "合格", "不合格", "进行复检"},
                            "已审核",
                            "未审核",
                            "作废",
                            "公司",
                            "Noto Sans CJK SC"};

const Labels kTraditional = {"潔淨室檢驗記錄",
                             "單別",
                             "單號",
                             "次數",
                             "單據日期",
                             "檢驗日期",
                             "預計檢驗日",
                             "潔淨室",
                             "級別",
                             "面積",
                             "測試依據",
                             "檢驗週期",
                             "測試狀態",
                             "實測值",
                             "最大允許數",
                             "塵粒數(粒/立方米)(>=0.5um)",
                             "塵粒數(粒/立方米)(>=5um)",
                             "浮游菌數",
                             "沉降菌數",
                             "溫度",
                             "相對濕度",
                             "採點數",
                             "判定",
                             "判定說明",
                             "審核者",
                             "審核狀態",
                             "靜態",
                             "動態",
                             {"待驗", "合格", "不合格", "進行複檢"},
                             "已審核",
                             "未審核",
                             "作廢",
                             "公司",
                             "Noto Sans CJK TC"};

const Labels kEnglish = {"Cleanroom Inspection Record",
                         "Document type",
                         "Document no.",
                         "Count",
                         "Document date",
                         "Inspection date",
                         "Planned inspection",
                         "Cleanroom",
                         "Level",
                         "Area",
                         "Test basis",
                         "Inspection cycle",
                         "Test state",
                         "Measured",
                         "Allowed maximum",
                         "Particles (per m3) (>=0.5um)",
                         "Particles (per m3) (>=5um)",
                         "Airborne bacteria",
                         "Settling bacteria",
                         "Temperature",
                         "Relative humidity",
                         "Sampling points",
                         "Judgement",
                         "Judgement note",
                         "Approver",
                         "Approval state",
                         "Static",
                         "Dynamic",
                         {"Awaiting judgement", "Pass", "Fail", "Re-inspection"},
                         "Approved",
                         "Not approved",
                         "Void",
                         "Company",
                         "Noto Sans CJK SC"};

// Any value other than Traditional or English prints with the Simplified labels.
const Labels& LabelsOf(TPrintLanguage language) {
    switch (language) {
    case TPrintLanguage::Traditional:
        return kTraditional;
    case TPrintLanguage::English:
        return kEnglish;
    default:
        return kSimplified;
    }
}

/// A code with its text ("2 合格"); an unknown code shows as it is.
std::string Coded(const std::string& code, const char* text) {
    // A null text marks an unknown code.
    return text ? code + " " + text : code;
}

std::string JudgementText(const Labels& l, const std::string& code) {
    // Codes 1, 2, 3 and 5 map to the four Judgements entries in order; any other code, 4 included,
    // prints bare.
    const char* text = code == "1"   ? l.Judgements[0]
                       : code == "2" ? l.Judgements[1]
                       : code == "3" ? l.Judgements[2]
                       : code == "5" ? l.Judgements[3]
                                     : nullptr;
    return Coded(code, text);
}

std::string TestStateText(const Labels& l, const std::string& code) {
    // For example, with the English labels "2" prints "2 Dynamic" and "7" prints "7".
    return Coded(code, code == "1" ? l.Static : code == "2" ? l.Dynamic : nullptr);
}

std::string ApprovalText(const Labels& l, const std::string& code) {
    // With the English labels "V" prints "V Void"; codes are case-sensitive, so "y" prints bare.
    return Coded(code, code == "Y"   ? l.Approved
                       : code == "N" ? l.NotApproved
                       : code == "V" ? l.Voided
                                     : nullptr);
}

/// "20241231" as "2024/12/31"; anything else as stored.
std::string DateText(const std::string& date) {
    // Only the length is checked: any eight characters are split 4/2/2, whether or not they are
    // digits.
    if (date.size() != 8)
        return date;
    return date.substr(0, 4) + "/" + date.substr(4, 2) + "/" + date.substr(6, 2);
}

std::string WithName(const std::string& code, const std::string& name) {
    // Code "C1" with no name prints "C1"; with the name "Room A" it prints "C1 Room A".
    return name.empty() ? code : code + " " + name;
}

// ---- drawing ------------------------------------------------------------------------------

struct CairoDeleter {
    // One deleter serves all four handle kinds by overload, so a single CairoPtr template fits
    // each.
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
    void operator()(cairo_t* cr) const { cairo_destroy(cr); }
    void operator()(PangoLayout* layout) const { g_object_unref(layout); }
    void operator()(PangoFontDescription* font) const { pango_font_description_free(font); }
};
template <class T> using CairoPtr = std::unique_ptr<T, CairoDeleter>;

constexpr double PageWidth = 595.0; // A4 in points
constexpr double PageHeight = 842.0;
// The margin holds on all four sides, leaving a text width of 595 - 2 * 50 = 495 points.
constexpr double Margin = 50.0;

class RecordPage {
public:
    // Keeps the context and labels by reference, so both must outlive the page; y_ is the top of
    // the next line in points.
    RecordPage(cairo_t* cr, const Labels& labels) : cr_(cr), labels_(labels) {}

    void Draw(const TInspectionRecord& r, const TVoucherFormat& format) {
        // Each record starts at the top margin. Nothing before the sampling points checks for the
        // page end; only DrawPoints starts new pages.
        y_ = Margin;
        Line(Margin, labels_.Title, 16, true);
        if (!format.Name.empty())
            Line(Margin, format.Name, 9, false);
        // Gaps of 8 and 6 points separate the groups of fields.
        y_ += 8;
        Pair(labels_.Company, r.Company);
        Pair(labels_.DocType, WithName(r.DocType, r.DocTypeName));
        Pair(labels_.DocNo, r.DocNo);
        Pair(labels_.Count, r.Count);
        Pair(labels_.DocDate, DateText(r.DocDate));
        Pair(labels_.InspectionDate, DateText(r.InspectionDate));
        Pair(labels_.PlannedDate, DateText(r.PlannedDate));
        y_ += 6;
        Pair(labels_.Room, WithName(r.Room, r.RoomName));
        Pair(labels_.Level, r.Level);
        Pair(labels_.Area, r.Area);
        Pair(labels_.Basis, r.Basis);
        Pair(labels_.Cycle, WithName(r.Cycle, r.CycleName));
        Pair(labels_.TestState, TestStateText(labels_, r.TestState));
        y_ += 6;
        // Header row with an empty first cell. Row always draws first cells bold, so the labels
        // below are bold as well.
        Row({"", labels_.Measured, labels_.Limit}, true);
        Row({labels_.Particles05, r.Particles05, r.Limit05});
        Row({labels_.Particles5, r.Particles5, r.Limit5});
        Row({labels_.Airborne, r.Airborne, r.LimitAirborne});
        Row({labels_.Settling, r.Settling, r.LimitSettling});
        // The measured table uses Row's three fixed columns, while the sampling points use
        // PointRow's five equal ones.
        y_ += 6;
        Pair(labels_.Temperature, r.Temperature);
        Pair(labels_.Humidity, r.Humidity);
        Pair(labels_.SamplingPoints, r.SamplingPoints);
        y_ += 6;
        Pair(labels_.Judgement, JudgementText(labels_, r.Judgement));
        Pair(labels_.JudgementNote, r.JudgementNote);
        Pair(labels_.Approver, WithName(r.Approver, r.ApproverName));
        Pair(labels_.ApprovalState, ApprovalText(labels_, r.ApprovalState));
        // Sampling points are drawn only for the RecordWithPoints layout; other layouts stay on
        // one page.
        if (format.Layout == TVoucherLayout::RecordWithPoints)
            DrawPoints(r);
    }

private:
    cairo_t* cr_;
    const Labels& labels_;
    double y_ = Margin;

    /// Draws one text at x on the current line; answers its height. Texts are set as plain
    /// text, never as markup, so a stored value cannot change the layout.
    double Text(double x, const std::string& text, int size, bool bold, double width) {
        // Each call makes and frees its own layout and font description, so nothing carries over
        // between texts.
        CairoPtr<PangoLayout> layout(pango_cairo_create_layout(cr_));
        CairoPtr<PangoFontDescription> font(pango_font_description_from_string(labels_.Font));
        pango_font_description_set_absolute_size(font.get(), size * PANGO_SCALE);
        if (bold)
            pango_font_description_set_weight(font.get(), PANGO_WEIGHT_BOLD);
        pango_layout_set_font_description(layout.get(), font.get());
        // The width makes pango wrap a long value inside its column, by word and by character
        // within a word too long. The height returned then covers every wrapped line.
        pango_layout_set_width(layout.get(), static_cast<int>(width * PANGO_SCALE));
        pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
        pango_layout_set_text(layout.get(), text.c_str(), -1);
        cairo_move_to(cr_, x, y_);
        pango_cairo_show_layout(cr_, layout.get());
        int w = 0, h = 0;
        pango_layout_get_size(layout.get(), &w, &h);
        // Pango sizes are in PANGO_SCALE units. Dividing gives points; for example, 15360 units
        // are 15 points.
        return static_cast<double>(h) / PANGO_SCALE;
    }

    void Line(double x, const std::string& text, int size, bool bold) {
        // A line runs from x to the right margin and is followed by 4 points of space.
        y_ += Text(x, text, size, bold, PageWidth - x - Margin) + 4;
    }

    void Pair(const std::string& label, const std::string& value) {
        // The label gets 170 points at the margin and the value starts 180 points in. The taller
        // of the two sets the advance, so a wrapped value pushes the next pair down.
        double h1 = Text(Margin, label, 10, true, 170);
        double h2 = Text(Margin + 180, value, 10, false, PageWidth - 2 * Margin - 180);
        y_ += std::max(h1, h2) + 4;
    }

    /// The sampling points, one line each, starting a new page when the page is full.
    void DrawPoints(const TInspectionRecord& r) {
        y_ += 10;
        // Heading and column header are drawn without a page check, so they can land near the
        // bottom of a full page.
        Line(Margin, labels_.SamplingPoints, 11, true);
        PointRow({"", labels_.Particles05, labels_.Particles5, labels_.Airborne, labels_.Settling},
                 true);
        for (const std::vector<std::string>& point : r.Points) {
            // A new page starts once y_ passes 842 - 50 - 20 = 772 points. The column header is
            // not repeated on it.
            if (y_ > PageHeight - Margin - 20) {
                cairo_show_page(cr_);
                y_ = Margin;
            }
            PointRow(point, false);
        }
    }

    void PointRow(const std::vector<std::string>& cells, bool bold) {
        // Five columns of 495 / 5 = 99 points, each text 6 points narrower to leave a gap. Cells
        // past the fifth are not drawn.
        const double width = (PageWidth - 2 * Margin) / 5;
        double h = 0;
        for (size_t i = 0; i < cells.size() && i < 5; ++i)
            h = std::max(h, Text(Margin + width * i, cells[i], 9, bold, width - 6));
        y_ += h + 3;
    }

    void Row(const std::vector<std::string>& cells, bool bold = false) {
        // Columns for the label (240 points at x 50), measured value (110 at 300) and limit (125
        // at 420). The rows Draw passes here all have three cells, which matches these arrays.
        const double xs[] = {Margin, Margin + 250, Margin + 370};
        const double ws[] = {240, 110, 125};
        double h = 0;
        // A first cell is drawn bold even in data rows, which is how the quantity labels stand
        // out.
        for (size_t i = 0; i < cells.size(); ++i)
            h = std::max(h, Text(xs[i], cells[i], 10, bold || i == 0, ws[i]));
        y_ += h + 4;
    }
};

void RenderRecords(const std::vector<TInspectionRecord>& records, TPrintLanguage language,
                   const std::string& pdfFile, const TVoucherFormat& format) {
    // cairo answers a failed create with an error surface, not null, so the status is what shows
    // the failure.
    CairoPtr<cairo_surface_t> surface(
        cairo_pdf_surface_create(pdfFile.c_str(), PageWidth, PageHeight));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
        throw Exception("The print file " + pdfFile + " cannot be written: " +
                        cairo_status_to_string(cairo_surface_status(surface.get())));
    CairoPtr<cairo_t> cr(cairo_create(surface.get()));
    RecordPage page(cr.get(), LabelsOf(language));
    // One page per record, each closed by cairo_show_page; DrawPoints may already have closed
    // earlier pages of the same record.
    for (const TInspectionRecord& record : records) {
        page.Draw(record, format);
        cairo_show_page(cr.get());
    }
    // The context must be gone before finishing, and finishing is what writes the PDF. A write
    // error therefore shows only in the second status check.
    cr.reset();
    cairo_surface_finish(surface.get());
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
        throw Exception("The print file " + pdfFile + " cannot be written: " +
                        cairo_status_to_string(cairo_surface_status(surface.get())));
}

/// The page drawn on white at the resolution, as 8-bit RGB rows.
std::vector<unsigned char> PagePixels(const TInspectionRecord& record, TPrintLanguage language,
                                      const TVoucherFormat& voucher, int dpi, int& width,
                                      int& height) {
    // Page sizes are in points of 1/72 inch. At 150 dpi this gives 595 * 150 / 72 + 0.5 = 1240.08,
    // so 1240 pixels wide, and 1754 high.
    const double scale = dpi / 72.0;
    width = static_cast<int>(PageWidth * scale + 0.5);
    height = static_cast<int>(PageHeight * scale + 0.5);
    CairoPtr<cairo_surface_t> surface(
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
        throw Exception(std::string("The record's picture cannot be drawn: ") +
                        cairo_status_to_string(cairo_surface_status(surface.get())));
    CairoPtr<cairo_t> cr(cairo_create(surface.get()));
    cairo_set_source_rgb(cr.get(), 1, 1, 1);
    cairo_paint(cr.get());
    cairo_set_source_rgb(cr.get(), 0, 0, 0); // the page draws in the source colour
    // Scaling after the white fill lets RecordPage draw in points, just as it does on the PDF
    // surface.
    cairo_scale(cr.get(), scale, scale);
    RecordPage(cr.get(), LabelsOf(language)).Draw(record, voucher);
    cr.reset();
    // Pending drawing must reach the image memory before its bytes are read directly.
    cairo_surface_flush(surface.get());
    const unsigned char* data = cairo_image_surface_get_data(surface.get());
    const int stride = cairo_image_surface_get_stride(surface.get());
    // Three bytes per pixel, rows packed with no padding, which is the layout WriteJpeg and
    // WriteGreyGif index.
    std::vector<unsigned char> rgb(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // RGB24 keeps each pixel as a native 32-bit word with red in bits 16 to 23, green in 8
            // to 15 and blue in 0 to 7. Rows are stride bytes apart, which may exceed width * 4.
            uint32_t pixel = *reinterpret_cast<const uint32_t*>(data + y * stride + x * 4);
            unsigned char* out = &rgb[(static_cast<size_t>(y) * width + x) * 3];
            out[0] = (pixel >> 16) & 0xFF;
            out[1] = (pixel >> 8) & 0xFF;
            out[2] = pixel & 0xFF;
        }
    return rgb;
}

void WriteJpeg(const std::string& file, const std::vector<unsigned char>& rgb, int width,
               int height) {
    FILE* out = std::fopen(file.c_str(), "wb");
    if (!out)
        throw Exception("The picture " + file + " cannot be written");
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, out);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    // Quality 85, with tables a baseline decoder can read.
    jpeg_set_quality(&info, 85, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        // Row n starts at n * width * 3 in rgb, as PagePixels packed it.
        JSAMPROW row = const_cast<unsigned char*>(&rgb[info.next_scanline * width * 3]);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // Flush and close are both checked, so a full disk surfaces after compression has finished.
    bool written = std::fflush(out) == 0;
    written = std::fclose(out) == 0 && written;
    if (!written)
        throw Exception("The picture " + file + " cannot be written");
}

/// A GIF in 256 greys: the record is black text on white, so no colour is lost that matters.
void WriteGreyGif(const std::string& file, const std::vector<unsigned char>& rgb, int width,
                  int height) {
    int error = 0;
    // false means no existence check, so a picture of the same name is overwritten.
    GifFileType* gif = EGifOpenFileName(file.c_str(), false, &error);
    if (!gif)
        throw Exception("The picture " + file + " cannot be written: " + GifErrorString(error));
    GifColorType greys[256];
    for (int i = 0; i < 256; ++i)
        greys[i] = {static_cast<GifByteType>(i), static_cast<GifByteType>(i),
                    static_cast<GifByteType>(i)};
    // Entry i of the map is the grey (i, i, i), so a pixel's index is its brightness.
    ColorMapObject* map = GifMakeMapObject(256, greys);
    // Screen and image cover the whole page: 8 bits of colour resolution, background index 0, no
    // interlace, no local map.
    bool written = map && EGifPutScreenDesc(gif, width, height, 8, 0, map) == GIF_OK &&
                   EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr) == GIF_OK;
    std::vector<GifPixelType> line(static_cast<size_t>(width));
    for (int y = 0; written && y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const unsigned char* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
            // Integer luma with weights 299, 587 and 114 thousandths. Pure red gives 255 * 299 /
            // 1000 = 76, and white gives 255.
            line[x] = static_cast<GifPixelType>((p[0] * 299 + p[1] * 587 + p[2] * 114) / 1000);
        }
        written = EGifPutLine(gif, line.data(), width) == GIF_OK;
    }
    GifFreeMapObject(map);
    // The file is closed even after a failed write, and the error reported is what EGifCloseFile
    // left in error.
    if (EGifCloseFile(gif, &error) != GIF_OK)
        written = false;
    if (!written)
        throw Exception("The picture " + file + " cannot be written: " + GifErrorString(error));
}

std::vector<std::string> RenderImages(const std::vector<TInspectionRecord>& records,
                                      TPrintLanguage language, const std::string& base,
                                      TImageFormat format, int dpi, const TVoucherFormat& voucher) {
    // The bounds limit the bitmap size: at 600 dpi a page is 4958 by 7017 pixels, three bytes
    // each.
    if (dpi < 24 || dpi > 600)
        throw Exception("A record's picture is drawn at 24 to 600 dots per inch, not " +
                        std::to_string(dpi));
    std::vector<std::string> files;
    for (size_t i = 0; i < records.size(); ++i) {
        // The first record takes the base name alone and later ones take -2, -3 and so on. Base
        // "R" in JPEG gives R.JPG, R-2.JPG, R-3.JPG.
        const std::string file = base + (i == 0 ? "" : "-" + std::to_string(i + 1)) +
                                 (format == TImageFormat::Jpeg ? ".JPG" : ".GIF");
        int width = 0, height = 0;
        std::vector<unsigned char> rgb =
            PagePixels(records[i], language, voucher, dpi, width, height);
        if (format == TImageFormat::Jpeg)
            WriteJpeg(file, rgb, width, height);
        else
            WriteGreyGif(file, rgb, width, height);
        files.push_back(file);
    }
    return files;
}

std::string PrintThroughCups(const std::string& pdfFile, const std::string& title) {
    cups_dest_t* dests = nullptr;
    // Destinations are fetched from the default server; count may be 0 with dests null, which
    // cupsGetDest answers with null.
    int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    // A null name asks for the default destination. With none, nothing prints, and the empty name
    // tells the caller so.
    cups_dest_t* dest = cupsGetDest(nullptr, nullptr, count, dests);
    if (!dest) {
        cupsFreeDests(count, dests);
        return "";
    }
    // The name is copied because dest points into the list that is freed below.
    std::string printer = dest->name;
    int job = cupsPrintFile2(CUPS_HTTP_DEFAULT, dest->name, pdfFile.c_str(), title.c_str(),
                             dest->num_options, dest->options);
    cupsFreeDests(count, dests);
    // cupsPrintFile2 answers job id 0 on failure, and cupsLastErrorString gives the reason.
    if (job == 0)
        throw Exception("The printer " + printer + " refused the job: " + cupsLastErrorString());
    return printer;
}

// Aggregate initialisation fills TInspectionPages's members in their declared order.
const TInspectionPages pages = {RenderRecords, RenderImages, PrintThroughCups};

} // namespace

// C linkage and default visibility let the loader find this name after loading the library. The
// table is static, so the pointer stays valid while the library is loaded.
extern "C" __attribute__((visibility("default"))) const TInspectionPages* InspectionPagesEntry() {
    return &pages;
}
