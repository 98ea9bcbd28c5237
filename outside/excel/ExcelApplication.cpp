#include "outside/excel/ExcelApplication.h"

#include "outside/excel/XlsxWorkbook.h"
#include "platform/controls/AppDriver.h"
#include "platform/rtl/Exceptions.h"

#include <array>
#include <memory>
#include <strings.h>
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
    std::shared_ptr<TXlsxWorkbook> Book;
    int Sheet = 0;
    int Row = 0;
    int Col = 0;

    TXlsxCell& Cell() const { return Book->Cell(Sheet, Row, Col); }
    TXlsxStyle& Style() const { return Cell().Style; }
};

template <std::size_t N> bool Named(const std::string& name, const char (&expected)[N]) {
    return name.size() == N - 1 && strcasecmp(name.c_str(), expected) == 0;
}

[[noreturn]] void UnknownName(const std::string& name) {
    throw EOleException("Unknown name: " + name);
}

/// A value put into a property.
const Variant& PutValue(const std::string& name, DispatchArgs& args) {
    if (args.empty())
        throw EOleException("No value given for " + name);
    return args.back();
}

/// The font of a cell. Exports set a font on every cell they write, so the cell and its font
/// are small objects of their own rather than tables of functions.
class TFontObject : public DispatchObject {
public:
    explicit TFontObject(TCellPlace place) : place_(std::move(place)) {}

    Variant Invoke(const std::string& name, DispatchKind kind, DispatchArgs& args) override {
        if (kind == DispatchKind::PropertyPut) {
            Put(name, PutValue(name, args));
            return Variant();
        }
        return Get(name);
    }

private:
    TCellPlace place_;

    Variant Get(const std::string& name) const {
        const TXlsxStyle& style = place_.Style();
        if (Named(name, "Name"))
            return style.FontName;
        if (Named(name, "Bold"))
            return style.Bold;
        if (Named(name, "Italic"))
            return style.Italic;
        if (Named(name, "FontStyle"))
            return style.Bold && style.Italic ? "Bold Italic"
                   : style.Bold               ? "Bold"
                   : style.Italic             ? "Italic"
                                              : "Regular";
        if (Named(name, "Underline"))
            return style.Underline ? UnderlineSingle : UnderlineNone;
        if (Named(name, "Strikethrough"))
            return style.Strikethrough;
        if (Named(name, "Size"))
            return style.Size;
        if (Named(name, "Color"))
            return style.Color < 0 ? 0 : SwapRedBlue(style.Color);
        if (Named(name, "ColorIndex")) {
            for (std::size_t i = 0; i < Palette.size(); ++i)
                if (Palette[i] == style.Color)
                    return static_cast<int>(i) + 1;
            return style.Color < 0 ? -4105 : 0; // automatic, or a colour off the palette
        }
        UnknownName(name);
    }

    void Put(const std::string& name, const Variant& value) const {
        TXlsxStyle& style = place_.Style();
        // The names an export sets on every cell come first.
        if (Named(name, "Name")) {
            style.FontName = VarToStr(value);
        } else if (Named(name, "Underline")) {
            int underline = value.AsInteger();
            if (underline != UnderlineSingle && underline != UnderlineNone)
                throw EOleException("Only single underline or none is supported");
            style.Underline = underline == UnderlineSingle;
        } else if (Named(name, "Strikethrough")) {
            style.Strikethrough = value.AsBoolean();
        } else if (Named(name, "Size")) {
            double size = value.AsFloat();
            if (size < 1 || size > 409)
                throw EOleException("Font size out of range");
            style.Size = size;
        } else if (Named(name, "Color")) {
            style.Color = SwapRedBlue(value.AsInteger() & 0xFFFFFF);
        } else if (Named(name, "FontStyle")) {
            std::string text = VarToStr(value);
            style.Bold = text.find("Bold") != std::string::npos;
            style.Italic = text.find("Italic") != std::string::npos;
        } else if (Named(name, "Bold")) {
            style.Bold = value.AsBoolean();
        } else if (Named(name, "Italic")) {
            style.Italic = value.AsBoolean();
        } else if (Named(name, "ColorIndex")) {
            int index = value.AsInteger();
            if (index < 1 || index > static_cast<int>(Palette.size()))
                throw EOleException("Colour index out of range");
            style.Color = Palette[index - 1];
        } else {
            UnknownName(name);
        }
    }
};

/// A cell: Value, NumberFormatLocal (and NumberFormat), Font, Select.
class TCellObject : public DispatchObject {
public:
    explicit TCellObject(TCellPlace place) : place_(std::move(place)) {
        place_.Cell(); // a cell that cannot be written fails here, where the caller asks for it
    }

    Variant Invoke(const std::string& name, DispatchKind kind, DispatchArgs& args) override {
        bool put = kind == DispatchKind::PropertyPut;
        if (Named(name, "Value")) {
            if (!put)
                return place_.Cell().Value;
            const Variant& value = PutValue(name, args);
            if (value.IsDispatch() || value.IsArray())
                throw EOleException("A cell holds a number, a text or a truth value");
            place_.Cell().Value = value;
            return Variant();
        }
        if (Named(name, "NumberFormatLocal") || Named(name, "NumberFormat")) {
            if (!put)
                return place_.Style().NumberFormat;
            place_.Style().NumberFormat = VarToStr(PutValue(name, args));
            return Variant();
        }
        if (Named(name, "Font") && !put)
            return Variant(DispatchPtr(std::make_shared<TFontObject>(place_)));
        if (Named(name, "Select") && !put)
            return true;
        UnknownName(name);
    }

private:
    TCellPlace place_;
};

DispatchPtr MakeCell(const TCellPlace& place) {
    return std::make_shared<TCellObject>(place);
}

DispatchPtr MakeSheet(TState app, std::shared_ptr<TXlsxWorkbook> book, int index) {
    auto sheet = std::make_shared<DispatchTable>();
    sheet->AddProperty(
        "Name", [book, index] { return Variant(book->SheetName(index)); },
        [book, index](const Variant& v) { book->SetSheetName(index, VarToStr(v)); });
    sheet->AddMethod("Cells", [app, book, index](DispatchArgs& args) {
        app->CheckRunning();
        TCellPlace place{book, index, DispatchArg(args, 0).AsInteger(),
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
        book->Discard();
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
        for (const auto& book : app->Workbooks)
            book->Discard();
        app->Workbooks.clear();
        app->Quit = true;
        return Variant();
    });
    return excel;
}

void RegisterExcelApplicationClass() {
    RegisterOleClass(ExcelApplicationClassName, [] { return CreateExcelApplication(); });
}
