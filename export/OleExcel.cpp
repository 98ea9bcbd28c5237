/*
 * Wraps the spreadsheet application through automation. SetConnected creates or drops the
 * application object. NewWorkbook must come before any cell call or save, because Sheet and SaveAs
 * throw EOleException while no workbook is held. Each cell write looks up the cell through the
 * sheet's Cells property, using dispatch ids resolved once in a static table, then sets format,
 * font and value on that cell object. The float format is rebuilt only when Decimals, NumberType
 * or ThousandSign have changed since the last request.
 */
#include "export/OleExcel.h"

#include "platform/graphics/Graphics.h"
#include "platform/rtl/Dispatch.h"
#include "platform/rtl/Exceptions.h"

#include <cmath>

const TEnumInfo& TypeInfoOf(TNumberType) {
    // The names are listed in the order of the TNumberType enumerators, one per value.
    static const TEnumInfo info{
        "TNumberType", {"tp_Number1", "tp_Number2", "tp_Number3", "tp_Number4", "tp_Number5"}};
    return info;
}

const TEnumInfo& TypeInfoOf(TTimeType) {
    static const TEnumInfo info{"TTimeType",
                                {"tp_Time1", "tp_Time2", "tp_Time3", "tp_Time4", "tp_Time5",
                                 "tp_Time6", "tp_Time7", "tp_Time8"}};
    return info;
}

const TEnumInfo& TypeInfoOf(TDateTimeType) {
    static const TEnumInfo info{"TDateTimeType", {"tp_DateTime1", "tp_DateTime2"}};
    return info;
}

const TClassInfo& TOLEExcel::StaticClass() {
    return DescribeClass<TOLEExcel>([](TClassBuilder<TOLEExcel>& c) {
        c.Prop("AutoCloseExcel", &TOLEExcel::AutoCloseExcel, &TOLEExcel::SetAutoCloseExcel);
        c.Prop("Visible", &TOLEExcel::Visible, &TOLEExcel::SetVisible);
        c.Prop("Decimals", &TOLEExcel::Decimals, &TOLEExcel::SetDecimals);
        c.Prop("NumberType", &TOLEExcel::NumberType, &TOLEExcel::SetNumberType);
        c.Prop("ThousandSign", &TOLEExcel::ThousandSign, &TOLEExcel::SetThousandSign);
        c.Prop("ExceptRaise", &TOLEExcel::ExceptRaise, &TOLEExcel::SetExceptRaise);
        c.Prop("DecimalSeparator", &TOLEExcel::DecimalSeparator, &TOLEExcel::SetDecimalSeparator);
        c.Prop("TimeType", &TOLEExcel::TimeType, &TOLEExcel::SetTimeType);
        c.Prop("DateTimeType", &TOLEExcel::DateTimeType, &TOLEExcel::SetDateTimeType);
        c.Prop("UICodePage", &TOLEExcel::UICodePage, &TOLEExcel::SetUICodePage);
    });
}
REGISTER_CLASS(TOLEExcel)

namespace {

// Underline styles of the application's fonts.
constexpr int UnderlineSingle = 2;
constexpr int UnderlineNone = -4142;
// Colour index 3 of the application's palette is red.
constexpr int ErrorColorIndex = 3;

/// The names called for every cell, resolved once: an export makes millions of these calls.
struct TCellCallIds {
    DispId Cells = GetDispId("Cells");
    DispId Value = GetDispId("Value");
    DispId NumberFormatLocal = GetDispId("NumberFormatLocal");
    DispId Font = GetDispId("Font");
    DispId Name = GetDispId("Name");
    DispId FontStyle = GetDispId("FontStyle");
    DispId Underline = GetDispId("Underline");
    DispId Strikethrough = GetDispId("Strikethrough");
    DispId Size = GetDispId("Size");
    DispId Color = GetDispId("Color");
    DispId ColorIndex = GetDispId("ColorIndex");
};

const TCellCallIds& Ids() {
    // GetDispId runs once per name, on the first cell call, and the table then lives for the rest
    // of the process.
    static const TCellCallIds ids;
    return ids;
}

/// The object a call answered; EOleException when the application answered none.
DispatchPtr ObjectIn(const Variant& answer, const char* what) {
    // An answer that is not an object, such as Empty or a plain value, becomes an exception naming
    // what was asked for, instead of being dereferenced.
    if (!answer.IsDispatch())
        throw EOleException(std::string("The spreadsheet application gave no ") + what);
    return answer.AsDispatch();
}

} // namespace

TOLEExcel::TOLEExcel(TComponent* owner) : TComponent(owner) {}

TOLEExcel::~TOLEExcel() {
    // A destructor must not throw; an application that cannot quit is left to itself.
    try {
        SetConnected(false);
    } catch (const std::exception&) {
    }
}

void TOLEExcel::SetVisible(bool value) {
    visible_ = value;
    if (connected_)
        excel_.SetProperty("Visible", value);
}

void TOLEExcel::SetConnected(bool value) {
    // Asking for the current state does nothing, so a repeated connect never creates a second
    // application.
    if (ComponentState().Contains(csDesigning) || value == connected_)
        return;
    if (value) {
        excel_ = CreateOleObject(ExcelApplicationProgID);
        connected_ = true;
        return;
    }
    // The application is copied to a local so the fields can be cleared first. If Quit then
    // throws, the component already counts as disconnected and holds no workbook or sheet of the
    // old application.
    Variant excel = excel_;
    sheet_.Clear();
    workbook_.Clear();
    excel_.Clear();
    connected_ = false;
    if (autoCloseExcel_)
        excel.Call("Quit");
}

void TOLEExcel::NewWorkbook() {
    if (!connected_)
        throw EOleException("The spreadsheet application is not started");
    // With one sheet per new workbook, the workbook's active sheet is the only sheet, and it
    // becomes sheet_.
    excel_.SetProperty("SheetsInNewWorkbook", 1);
    workbook_ = excel_.GetProperty("Workbooks").Call("Add");
    sheet_ = workbook_.GetProperty("ActiveSheet");
}

const Variant& TOLEExcel::Sheet() const {
    if (!sheet_.IsDispatch())
        throw EOleException("No workbook has been added");
    return sheet_;
}

void TOLEExcel::SetSheetName(const std::string& name) {
    Sheet().SetProperty("Name", name);
}

Variant TOLEExcel::Cell(int row, int col) const {
    // Cells takes the 1-based row and column and is called through the cached dispatch id.
    return ObjectIn(Sheet(), "sheet")->GetProperty(Ids().Cells, row, col);
}

void TOLEExcel::SelectCell(int row, int col) {
    Cell(row, col).Call("Select");
}

void TOLEExcel::ApplyFont(const Variant& cellFont, const TFont& font) {
    DispatchPtr object = ObjectIn(cellFont, "font");
    object->SetProperty(Ids().Name, font.Name());
    bool bold = font.Style().Contains(fsBold);
    bool italic = font.Style().Contains(fsItalic);
    // FontStyle is set only for bold or italic, so a plain font leaves the cell's existing style.
    // Underline is always set explicitly, either single or none.
    if (bold || italic)
        object->SetProperty(Ids().FontStyle, bold && italic ? "Bold Italic"
                                             : bold         ? "Bold"
                                                            : "Italic");
    object->SetProperty(Ids().Underline,
                        font.Style().Contains(fsUnderline) ? UnderlineSingle : UnderlineNone);
    object->SetProperty(Ids().Strikethrough, font.Style().Contains(fsStrikeOut));
    object->SetProperty(Ids().Size, font.Size());
}

void TOLEExcel::WriteText(int row, int col, const TFont* font, bool asText,
                          const std::string& text) {
    DispatchPtr cell = ObjectIn(Cell(row, col), "cell");
    // The "@" format is set before the value, so text that looks numeric, such as "007", is stored
    // as text with its leading zeros.
    if (asText)
        cell->SetProperty(Ids().NumberFormatLocal, TextNumberFormat);
    if (font)
        ApplyFont(cell->GetProperty(Ids().Font), *font);
    cell->SetProperty(Ids().Value, text);
}

void TOLEExcel::WriteInteger(int row, int col, bool withFormat, std::int64_t value) {
    DispatchPtr cell = ObjectIn(Cell(row, col), "cell");
    if (withFormat)
        cell->SetProperty(Ids().NumberFormatLocal, IntegerNumberFormat);
    cell->SetProperty(Ids().Value, static_cast<long long>(value));
}

void TOLEExcel::WriteFloat(int row, int col, const TFont* font, bool withFormat, double value) {
    DispatchPtr cell = ObjectIn(Cell(row, col), "cell");
    if (withFormat)
        cell->SetProperty(Ids().NumberFormatLocal, GetNumberFormat());
    if (font) {
        Variant cellFont = cell->GetProperty(Ids().Font);
        // CompareValue(value, 0) is 1 only when 0 is the greater, so value lies below -1e-8. For
        // example, -0.5 turns red, while -1e-9 counts as zero and keeps its colour. ApplyFont does
        // not set Color, so the red stays.
        if (CompareValue(value, 0) == 1)
            ObjectIn(cellFont, "font")->SetProperty(Ids().Color, NegativeNumberColor);
        ApplyFont(cellFont, *font);
    }
    cell->SetProperty(Ids().Value, value);
}

void TOLEExcel::WriteError(int row, int col) {
    DispatchPtr cell = ObjectIn(Cell(row, col), "cell");
    ObjectIn(cell->GetProperty(Ids().Font), "font")->SetProperty(Ids().ColorIndex, ErrorColorIndex);
    cell->SetProperty(Ids().Value, "Error!");
}

std::string TOLEExcel::GetNumberFormat() const {
    // The initial cached key has decimals -1, which SetDecimals never stores, so the first call
    // always builds the format.
    auto key = std::make_tuple(decimals_, numberType_, thousandSign_);
    if (key != numberFormatOf_) {
        numberFormat_ = MakeNumberFormat();
        numberFormatOf_ = key;
    }
    return numberFormat_;
}

std::string TOLEExcel::MakeNumberFormat() const {
    // For example, decimals 2, thousand sign "," and tp_Number4 give digits "0.00", number
    // "#,##0.00" and the format "#,##0.00_ ".
    std::string digits = decimals_ == 0 ? "0" : "0." + std::string(decimals_, '0');
    std::string number = thousandSign_.empty() ? digits : "#" + thousandSign_ + "##" + digits;
    switch (numberType_) {
    case tp_Number1:
    case tp_Number2:
        // tp_Number1 and tp_Number2 share one shape. For example, decimals 0 with no thousand sign
        // give "0_);(0)".
        return number + "_);(" + number + ")";
    case tp_Number3:
        return number + ";" + number;
    case tp_Number4:
        return number + "_ ";
    case tp_Number5:
        return number + "_ ;-" + number + " ";
    }
    // Reached only for a value outside the declared enumerators.
    return number;
}

int TOLEExcel::CompareValue(double a, double b) {
    // The tolerance is absolute, not relative: 1e-9 and 0 compare equal, and so do 1e12 and 1e12 +
    // 1e-9.
    if (std::fabs(a - b) < 1e-8)
        return 0;
    return b > a ? 1 : -1;
}

void TOLEExcel::SaveAs(const std::string& fileName) {
    // SaveAs needs only the workbook, not the sheet.
    if (!workbook_.IsDispatch())
        throw EOleException("No workbook has been added");
    workbook_.Call("SaveAs", fileName);
}
