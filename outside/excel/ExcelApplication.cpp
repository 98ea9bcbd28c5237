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

/// Where a cell lives: the workbook, a sheet of it, and the cell's row and column. An export makes
/// several calls on each cell, so the cell found is kept while the workbook's cells stay in place.
struct TCellPlace {
    std::shared_ptr<TXlsxWorkbook> Book;
    int Sheet = 0;
    int Row = 0;
    int Col = 0;
    mutable TXlsxCell* Found = nullptr;
    mutable std::uint64_t FoundInEpoch = 0;

    TXlsxCell& Cell() const {
        if (!Found || FoundInEpoch != Book->CellsEpoch()) {
            Found = &Book->Cell(Sheet, Row, Col);
            FoundInEpoch = Book->CellsEpoch();
        }
        return *Found;
    }
    TXlsxStyle& Style() const { return Cell().Style; }

    /// Becomes that place; the workbook is shared again only when it is another one.
    void MoveTo(const TCellPlace& other) {
        if (Book != other.Book)
            Book = other.Book;
        Sheet = other.Sheet;
        Row = other.Row;
        Col = other.Col;
        Found = other.Found;
        FoundInEpoch = other.FoundInEpoch;
    }
};

/// Exports ask for millions of cells and fonts, make a few calls on each and let it go: the object
/// nobody holds any more is handed out again for the next place rather than made anew. One still
/// held elsewhere stays as it is.
template <class T> DispatchPtr Recycled(std::shared_ptr<T>& spare, const TCellPlace& place) {
    if (spare && spare.use_count() == 1)
        spare->MoveTo(place);
    else
        spare = std::make_shared<T>(place);
    return spare;
}

[[noreturn]] void UnknownName(const std::string& name) {
    throw EOleException("Unknown name: " + name);
}

/// The name of the call being answered, looked up only when an error must name it.
struct TCallName {
    const std::string* Name = nullptr;
    DispId Id{};

    const std::string& Text() const { return Name ? *Name : DispIdName(Id); }
};

/// A value put into a property.
Variant& PutValue(const TCallName& name, DispatchParams args) {
    if (args.empty())
        throw EOleException("No value given for " + name.Text());
    return args.back();
}

/// The members of one kind of object, found by id (the ids are resolved once) or by name ignoring
/// case. `Member` is an enum listing the names in order, followed by Unknown.
template <class Member, std::size_t N> class TMembers {
public:
    explicit TMembers(const std::array<const char*, N>& names) : names_(names) {
        for (std::size_t i = 0; i < N; ++i)
            ids_[i] = GetDispId(names[i]);
    }

    Member Named(const std::string& name) const {
        for (std::size_t i = 0; i < N; ++i)
            if (strcasecmp(name.c_str(), names_[i]) == 0)
                return static_cast<Member>(i);
        return static_cast<Member>(N);
    }

    /// An id made from another spelling of a name is found by its name.
    Member OfId(DispId id) const {
        for (std::size_t i = 0; i < N; ++i)
            if (ids_[i] == id)
                return static_cast<Member>(i);
        return Named(DispIdName(id));
    }

private:
    std::array<const char*, N> names_;
    std::array<DispId, N> ids_{};
};

/// An object answering calls by id and by name alike through `Answer`.
template <class Derived> class TMemberObject : public DispatchObject {
public:
    Variant Invoke(const std::string& name, DispatchKind kind, DispatchArgs& args) override {
        auto& self = static_cast<Derived&>(*this);
        return self.Answer(Derived::Members().Named(name), TCallName{&name, {}}, kind, args);
    }
    Variant InvokeId(DispId id, DispatchKind kind, DispatchParams args) override {
        auto& self = static_cast<Derived&>(*this);
        return self.Answer(Derived::Members().OfId(id), TCallName{nullptr, id}, kind, args);
    }
};

enum class TFontMember {
    Name,
    Underline,
    Strikethrough,
    Size,
    Color,
    FontStyle,
    Bold,
    Italic,
    ColorIndex,
    Unknown
};

/// The font of a cell. Exports set a font on every cell they write, so the cell and its font
/// are small objects of their own rather than tables of functions.
class TFontObject : public TMemberObject<TFontObject> {
public:
    explicit TFontObject(const TCellPlace& place) : place_(place) {}
    void MoveTo(const TCellPlace& place) { place_.MoveTo(place); }

    static const TMembers<TFontMember, 9>& Members() {
        // The names an export sets on every cell come first.
        static const TMembers<TFontMember, 9> members({"Name", "Underline", "Strikethrough", "Size",
                                                       "Color", "FontStyle", "Bold", "Italic",
                                                       "ColorIndex"});
        return members;
    }

    Variant Answer(TFontMember member, const TCallName& name, DispatchKind kind,
                   DispatchParams args) const {
        if (member == TFontMember::Unknown)
            UnknownName(name.Text());
        if (kind == DispatchKind::PropertyPut) {
            Put(member, PutValue(name, args));
            return Variant();
        }
        return Get(member);
    }

private:
    TCellPlace place_;

    Variant Get(TFontMember member) const {
        const TXlsxStyle& style = place_.Style();
        switch (member) {
        case TFontMember::Name:
            return style.FontName;
        case TFontMember::Bold:
            return style.Bold;
        case TFontMember::Italic:
            return style.Italic;
        case TFontMember::FontStyle:
            return style.Bold && style.Italic ? "Bold Italic"
                   : style.Bold               ? "Bold"
                   : style.Italic             ? "Italic"
                                              : "Regular";
        case TFontMember::Underline:
            return style.Underline ? UnderlineSingle : UnderlineNone;
        case TFontMember::Strikethrough:
            return style.Strikethrough;
        case TFontMember::Size:
            return style.Size;
        case TFontMember::Color:
            return style.Color < 0 ? 0 : SwapRedBlue(style.Color);
        case TFontMember::ColorIndex:
            for (std::size_t i = 0; i < Palette.size(); ++i)
                if (Palette[i] == style.Color)
                    return static_cast<int>(i) + 1;
            return style.Color < 0 ? -4105 : 0; // automatic, or a colour off the palette
        case TFontMember::Unknown:
            break;
        }
        return Variant();
    }

    void Put(TFontMember member, const Variant& value) const {
        TXlsxStyle& style = place_.Style();
        switch (member) {
        case TFontMember::Name:
            style.FontName = VarToStr(value);
            return;
        case TFontMember::Underline: {
            int underline = value.AsInteger();
            if (underline != UnderlineSingle && underline != UnderlineNone)
                throw EOleException("Only single underline or none is supported");
            style.Underline = underline == UnderlineSingle;
            return;
        }
        case TFontMember::Strikethrough:
            style.Strikethrough = value.AsBoolean();
            return;
        case TFontMember::Size: {
            double size = value.AsFloat();
            if (size < 1 || size > 409)
                throw EOleException("Font size out of range");
            style.Size = size;
            return;
        }
        case TFontMember::Color:
            style.Color = SwapRedBlue(value.AsInteger() & 0xFFFFFF);
            return;
        case TFontMember::FontStyle: {
            std::string text = VarToStr(value);
            style.Bold = text.find("Bold") != std::string::npos;
            style.Italic = text.find("Italic") != std::string::npos;
            return;
        }
        case TFontMember::Bold:
            style.Bold = value.AsBoolean();
            return;
        case TFontMember::Italic:
            style.Italic = value.AsBoolean();
            return;
        case TFontMember::ColorIndex: {
            int index = value.AsInteger();
            if (index < 1 || index > static_cast<int>(Palette.size()))
                throw EOleException("Colour index out of range");
            style.Color = Palette[index - 1];
            return;
        }
        case TFontMember::Unknown:
            break;
        }
    }
};

enum class TCellMember { Value, NumberFormatLocal, NumberFormat, Font, Select, Unknown };

/// A cell: Value, NumberFormatLocal (and NumberFormat), Font, Select.
class TCellObject : public TMemberObject<TCellObject> {
public:
    explicit TCellObject(const TCellPlace& place) : place_(place) {
        place_.Cell(); // a cell that cannot be written fails here, where the caller asks for it
    }
    void MoveTo(const TCellPlace& place) {
        place_.MoveTo(place);
        place_.Cell();
    }

    static const TMembers<TCellMember, 5>& Members() {
        static const TMembers<TCellMember, 5> members(
            {"Value", "NumberFormatLocal", "NumberFormat", "Font", "Select"});
        return members;
    }

    Variant Answer(TCellMember member, const TCallName& name, DispatchKind kind,
                   DispatchParams args) {
        bool put = kind == DispatchKind::PropertyPut;
        switch (member) {
        case TCellMember::Value: {
            if (!put)
                return place_.Cell().Value;
            Variant& value = PutValue(name, args);
            if (value.IsDispatch() || value.IsArray())
                throw EOleException("A cell holds a number, a text or a truth value");
            // The caller's argument is not read after a put, so its text can move.
            place_.Cell().Value = std::move(value);
            return Variant();
        }
        case TCellMember::NumberFormatLocal:
        case TCellMember::NumberFormat: {
            if (!put)
                return place_.Style().NumberFormat;
            place_.Style().NumberFormat = VarToStr(PutValue(name, args));
            return Variant();
        }
        case TCellMember::Font:
            if (put)
                break;
            return Variant(Recycled(spareFont_, place_));
        case TCellMember::Select:
            if (put)
                break;
            return true;
        case TCellMember::Unknown:
            break;
        }
        UnknownName(name.Text());
    }

private:
    TCellPlace place_;
    std::shared_ptr<TFontObject> spareFont_;
};

enum class TSheetMember { Cells, Name, Unknown };

/// A sheet: Name and Cells(row, col).
class TSheetObject : public TMemberObject<TSheetObject> {
public:
    TSheetObject(TState app, std::shared_ptr<TXlsxWorkbook> book, int index)
        : app_(std::move(app)), book_(std::move(book)), index_(index), asked_{book_, index_} {}

    static const TMembers<TSheetMember, 2>& Members() {
        static const TMembers<TSheetMember, 2> members({"Cells", "Name"});
        return members;
    }

    Variant Answer(TSheetMember member, const TCallName& name, DispatchKind kind,
                   DispatchParams args) {
        bool put = kind == DispatchKind::PropertyPut;
        if (member == TSheetMember::Name) {
            if (!put)
                return book_->SheetName(index_);
            book_->SetSheetName(index_, VarToStr(PutValue(name, args)));
            return Variant();
        }
        if (member == TSheetMember::Cells && !put) {
            app_->CheckRunning();
            asked_.Row = args.size() > 0 ? args[0].AsInteger() : 0;
            asked_.Col = args.size() > 1 ? args[1].AsInteger() : 0;
            asked_.Found = nullptr;
            return Variant(Recycled(spareCell_, asked_));
        }
        UnknownName(name.Text());
    }

private:
    TState app_;
    std::shared_ptr<TXlsxWorkbook> book_;
    int index_ = 0;
    /// The place of the cell asked for last.
    TCellPlace asked_;
    std::shared_ptr<TCellObject> spareCell_;
};

DispatchPtr MakeSheet(TState app, std::shared_ptr<TXlsxWorkbook> book, int index) {
    return std::make_shared<TSheetObject>(std::move(app), std::move(book), index);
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
