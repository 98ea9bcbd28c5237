#pragma once
// TOLEExcel drives a spreadsheet application through automation ("Excel.Application"): it
// starts the application, adds a workbook with one sheet, writes typed and formatted cells
// and saves the workbook. Rows and columns start at 1. The exports of the data modules own
// one (TdmSingle's OLEExcel1).
#include "platform/components/Classes.h"
#include "platform/rtl/Variant.h"

#include <string>
#include <tuple>

class TFont;

/// The shapes of number formats (GetNumberFormat).
enum TNumberType { tp_Number1, tp_Number2, tp_Number3, tp_Number4, tp_Number5 };
const TEnumInfo& TypeInfoOf(TNumberType);
enum TTimeType { tp_Time1, tp_Time2, tp_Time3, tp_Time4, tp_Time5, tp_Time6, tp_Time7, tp_Time8 };
const TEnumInfo& TypeInfoOf(TTimeType);
enum TDateTimeType { tp_DateTime1, tp_DateTime2 };
const TEnumInfo& TypeInfoOf(TDateTimeType);

/// The class name the spreadsheet application is created by.
inline constexpr const char* ExcelApplicationProgID = "Excel.Application";

/// Font colour of a negative number: red.
inline constexpr int NegativeNumberColor = 255;
/// The number format of whole numbers.
inline constexpr const char* IntegerNumberFormat = "0_ ";
/// The number format that keeps a cell's value as text.
inline constexpr const char* TextNumberFormat = "@";

class TOLEExcel : public TComponent {
    DECLARE_CLASS(TOLEExcel, TComponent)
    explicit TOLEExcel(TComponent* owner);
    /// Disconnects; with AutoCloseExcel the application quits.
    ~TOLEExcel() override;

    // ---- properties ----

    bool AutoCloseExcel() const { return autoCloseExcel_; }
    void SetAutoCloseExcel(bool value) { autoCloseExcel_ = value; }
    bool Visible() const { return visible_; }
    /// Shows or hides the application's window; passed on only while connected.
    void SetVisible(bool value);
    int Decimals() const { return decimals_; }
    void SetDecimals(int value) { decimals_ = value < 0 ? 0 : value; }
    TNumberType NumberType() const { return numberType_; }
    void SetNumberType(TNumberType value) { numberType_ = value; }
    const std::string& ThousandSign() const { return thousandSign_; }
    void SetThousandSign(const std::string& value) { thousandSign_ = value; }
    // Declared for designed components; nothing here reads them.
    bool ExceptRaise() const { return exceptRaise_; }
    void SetExceptRaise(bool value) { exceptRaise_ = value; }
    const std::string& DecimalSeparator() const { return decimalSeparator_; }
    void SetDecimalSeparator(const std::string& value) { decimalSeparator_ = value; }
    TTimeType TimeType() const { return timeType_; }
    void SetTimeType(TTimeType value) { timeType_ = value; }
    TDateTimeType DateTimeType() const { return dateTimeType_; }
    void SetDateTimeType(TDateTimeType value) { dateTimeType_ = value; }
    const std::string& UICodePage() const { return uiCodePage_; }
    void SetUICodePage(const std::string& value) { uiCodePage_ = value; }

    bool Connected() const { return connected_; }
    /// True starts the application (EOleException when it cannot be created); false quits it
    /// when AutoCloseExcel and drops application, workbook and sheet. Nothing happens at
    /// design time.
    void SetConnected(bool value);

    // ---- operations ----

    /// A new workbook with one sheet, which becomes the active sheet.
    void NewWorkbook();
    void SetSheetName(const std::string& name);
    void SelectCell(int row, int col);
    /// A text cell; AsText keeps it text whatever it looks like ("@"); a font gives the cell
    /// its name, style, underline, strike-through and size.
    void WriteText(int row, int col, const TFont* font, bool asText, const std::string& text);
    /// A whole number, formatted "0_ " with WithFormat.
    void WriteInteger(int row, int col, bool withFormat, std::int64_t value);
    /// A number, formatted by GetNumberFormat with WithFormat; with a font, a negative value
    /// shows red and the font's name, size, style, underline and strike-through follow.
    void WriteFloat(int row, int col, const TFont* font, bool withFormat, double value);
    /// Marks a cell that could not be written: "Error!" in red (colour index 3).
    void WriteError(int row, int col);
    /// The number format of Decimals, NumberType and ThousandSign ("#,##0.00_ ").
    std::string GetNumberFormat() const;
    /// 0 when A and B differ by less than 1e-8, 1 when B is greater, -1 otherwise.
    static int CompareValue(double a, double b);
    /// Saves the workbook under that name; EOleException when it cannot.
    void SaveAs(const std::string& fileName);

    /// The application object while connected (Empty otherwise).
    const Variant& Application() const { return excel_; }

private:
    bool autoCloseExcel_ = true;
    bool visible_ = false;
    int decimals_ = 0;
    TNumberType numberType_ = tp_Number4;
    std::string thousandSign_ = ",";
    bool exceptRaise_ = false;
    std::string decimalSeparator_ = ".";
    TTimeType timeType_ = tp_Time1;
    TDateTimeType dateTimeType_ = tp_DateTime1;
    std::string uiCodePage_;
    bool connected_ = false;
    Variant excel_;
    Variant workbook_;
    Variant sheet_;
    /// The last number format made and what it was made of: exports ask for it per cell.
    mutable std::string numberFormat_;
    mutable std::tuple<int, TNumberType, std::string> numberFormatOf_{-1, tp_Number4, ""};

    Variant Cell(int row, int col) const;
    std::string MakeNumberFormat() const;
    /// Gives the cell's font the font's name, style, underline, strike-through and size.
    static void ApplyFont(const Variant& cellFont, const TFont& font);
    /// The active sheet; EOleException when no workbook was added.
    const Variant& Sheet() const;
};
