#include "outside/excel/ExcelApplication.h"

#include "outside/excel/XlsxWorkbook.h"
#include "platform/controls/AppDriver.h"
#include "platform/rtl/Exceptions.h"

#include <array>
#include <memory>
#include <vector>

namespace {

constexpr int UnderlineSingle = 2;
constexpr int UnderlineNone = -4142;

/// The first colours of the standard palette, by colour index from 1, as 0xRRGGBB.
constexpr std::array<int, 8> Palette = {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00,
                                        0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF};

/// 0xBBGGRR (the automation colour) and 0xRRGGBB (the file's) into each other.
int SwapRedBlue(int color) {
    return ((color & 0xFF) << 16) | (color & 0xFF00) | ((color >> 16) & 0xFF);
}

struct TApplicationState {
    bool Visible = false;
    int SheetsInNewWorkbook = 1;
    bool Quit = false;
    std::vector<std::shared_ptr<TXlsxWorkbook>> Workbooks;

    void CheckRunning() const {
        if (Quit)
            throw EOleException("The spreadsheet application has quit");
    }
    void Show(const TXlsxWorkbook& book) const {
        if (!book.FullName().empty())
            ShellExecute(0, "open", book.FullName(), "", "", SW_SHOWNORMAL);
    }
};
using TState = std::shared_ptr<TApplicationState>;

/// Where a cell lives: the workbook, a sheet of it, and the cell's row and column.
struct TCellPlace {
    TState App;
    std::shared_ptr<TXlsxWorkbook> Book;
    int Sheet = 0;
    int Row = 0;
    int Col = 0;

    TXlsxCell& Cell() const {
        App->CheckRunning();
        return Book->Cell(Sheet, Row, Col);
    }
    TXlsxStyle& Style() const { return Cell().Style; }
};

DispatchPtr MakeFont(const TCellPlace& place) {
    auto font = std::make_shared<DispatchTable>();
    font->AddProperty(
        "Name", [place] { return Variant(place.Style().FontName); },
        [place](const Variant& v) { place.Style().FontName = VarToStr(v); });
    font->AddProperty(
        "Bold", [place] { return Variant(place.Style().Bold); },
        [place](const Variant& v) { place.Style().Bold = v.AsBoolean(); });
    font->AddProperty(
        "Italic", [place] { return Variant(place.Style().Italic); },
        [place](const Variant& v) { place.Style().Italic = v.AsBoolean(); });
    font->AddProperty(
        "FontStyle",
        [place] {
            const TXlsxStyle& style = place.Style();
            return Variant(style.Bold && style.Italic ? "Bold Italic"
                           : style.Bold               ? "Bold"
                           : style.Italic             ? "Italic"
                                                      : "Regular");
        },
        [place](const Variant& v) {
            std::string text = VarToStr(v);
            TXlsxStyle& style = place.Style();
            style.Bold = text.find("Bold") != std::string::npos;
            style.Italic = text.find("Italic") != std::string::npos;
        });
    font->AddProperty(
        "Underline",
        [place] { return Variant(place.Style().Underline ? UnderlineSingle : UnderlineNone); },
        [place](const Variant& v) {
            int style = v.AsInteger();
            if (style != UnderlineSingle && style != UnderlineNone)
                throw EOleException("Only single underline or none is supported");
            place.Style().Underline = style == UnderlineSingle;
        });
    font->AddProperty(
        "Strikethrough", [place] { return Variant(place.Style().Strikethrough); },
        [place](const Variant& v) { place.Style().Strikethrough = v.AsBoolean(); });
    font->AddProperty(
        "Size", [place] { return Variant(place.Style().Size); },
        [place](const Variant& v) {
            double size = v.AsFloat();
            if (size < 1 || size > 409)
                throw EOleException("Font size out of range");
            place.Style().Size = size;
        });
    font->AddProperty(
        "Color",
        [place] {
            int color = place.Style().Color;
            return Variant(color < 0 ? 0 : SwapRedBlue(color));
        },
        [place](const Variant& v) { place.Style().Color = SwapRedBlue(v.AsInteger() & 0xFFFFFF); });
    font->AddProperty(
        "ColorIndex",
        [place] {
            int color = place.Style().Color;
            for (std::size_t i = 0; i < Palette.size(); ++i)
                if (Palette[i] == color)
                    return Variant(static_cast<int>(i) + 1);
            return Variant(color < 0 ? -4105 : 0); // automatic, or a colour off the palette
        },
        [place](const Variant& v) {
            int index = v.AsInteger();
            if (index < 1 || index > static_cast<int>(Palette.size()))
                throw EOleException("Colour index out of range");
            place.Style().Color = Palette[index - 1];
        });
    return font;
}

DispatchPtr MakeCell(const TCellPlace& place) {
    place.Cell(); // a cell that cannot be written fails here, where the caller asks for it
    auto cell = std::make_shared<DispatchTable>();
    cell->AddProperty(
        "Value", [place] { return place.Cell().Value; },
        [place](const Variant& v) {
            if (v.IsDispatch() || v.IsArray())
                throw EOleException("A cell holds a number, a text or a truth value");
            place.Cell().Value = v;
        });
    for (const char* name : {"NumberFormatLocal", "NumberFormat"})
        cell->AddProperty(
            name, [place] { return Variant(place.Style().NumberFormat); },
            [place](const Variant& v) { place.Style().NumberFormat = VarToStr(v); });
    cell->AddProperty("Font", [place] { return Variant(MakeFont(place)); });
    cell->AddMethod("Select", [](DispatchArgs&) { return Variant(true); });
    return cell;
}

DispatchPtr MakeSheet(TState app, std::shared_ptr<TXlsxWorkbook> book, int index) {
    auto sheet = std::make_shared<DispatchTable>();
    sheet->AddProperty(
        "Name", [book, index] { return Variant(book->SheetName(index)); },
        [book, index](const Variant& v) { book->SetSheetName(index, VarToStr(v)); });
    sheet->AddMethod("Cells", [app, book, index](DispatchArgs& args) {
        TCellPlace place{app, book, index, DispatchArg(args, 0).AsInteger(),
                         DispatchArg(args, 1).AsInteger()};
        return Variant(MakeCell(place));
    });
    return sheet;
}

DispatchPtr MakeWorkbook(TState app, std::shared_ptr<TXlsxWorkbook> book) {
    auto workbook = std::make_shared<DispatchTable>();
    workbook->AddProperty("ActiveSheet", [app, book] { return Variant(MakeSheet(app, book, 0)); });
    workbook->AddMethod("Worksheets", [app, book](DispatchArgs& args) {
        int index = DispatchArg(args, 0).AsInteger();
        if (index < 1 || index > book->SheetCount())
            throw EOleException("No such sheet");
        return Variant(MakeSheet(app, book, index - 1));
    });
    workbook->AddProperty("FullName", [book] { return Variant(book->FullName()); });
    workbook->AddMethod("SaveAs", [app, book](DispatchArgs& args) {
        app->CheckRunning();
        book->SaveAs(VarToStr(DispatchArg(args, 0)));
        if (app->Visible)
            app->Show(*book);
        return Variant();
    });
    workbook->AddMethod("Close", [app, book](DispatchArgs&) {
        std::erase(app->Workbooks, book);
        return Variant();
    });
    return workbook;
}

DispatchPtr MakeWorkbooks(TState app) {
    auto workbooks = std::make_shared<DispatchTable>();
    workbooks->AddMethod("Add", [app](DispatchArgs&) {
        app->CheckRunning();
        auto book = std::make_shared<TXlsxWorkbook>(app->SheetsInNewWorkbook);
        app->Workbooks.push_back(book);
        return Variant(MakeWorkbook(app, book));
    });
    workbooks->AddProperty("Count",
                           [app] { return Variant(static_cast<int>(app->Workbooks.size())); });
    return workbooks;
}

} // namespace

DispatchPtr CreateExcelApplication() {
    auto app = std::make_shared<TApplicationState>();
    auto excel = std::make_shared<DispatchTable>();
    excel->AddProperty(
        "Visible", [app] { return Variant(app->Visible); },
        [app](const Variant& v) {
            app->CheckRunning();
            bool show = v.AsBoolean() && !app->Visible;
            app->Visible = v.AsBoolean();
            if (show)
                for (const auto& book : app->Workbooks)
                    app->Show(*book);
        });
    excel->AddProperty(
        "SheetsInNewWorkbook", [app] { return Variant(app->SheetsInNewWorkbook); },
        [app](const Variant& v) {
            int count = v.AsInteger();
            if (count < 1 || count > 255)
                throw EOleException("SheetsInNewWorkbook must lie between 1 and 255");
            app->SheetsInNewWorkbook = count;
        });
    excel->AddProperty("Workbooks", [app] {
        app->CheckRunning();
        return Variant(MakeWorkbooks(app));
    });
    excel->AddMethod("Quit", [app](DispatchArgs&) {
        // Unsaved workbooks are dropped with their temporary files.
        app->Workbooks.clear();
        app->Quit = true;
        return Variant();
    });
    return excel;
}

void RegisterExcelApplicationClass() {
    RegisterOleClass(ExcelApplicationClassName, [] { return CreateExcelApplication(); });
}
