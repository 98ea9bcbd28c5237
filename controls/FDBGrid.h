#pragma once
// TFDBGrid: the data grid of every screen. On top of the grid pack's grid it paints rows in
// alternating colours by record number with a colour of its own for the current record,
// paints the empty area below the last record as further empty rows that carry on the
// alternation, paints check-box cells with the module's check-box bitmaps, appends a record
// on a click into the empty area (where the grid allows inserting), and can show money
// columns as a ledger: every digit in a column of its own, with coloured lines for thousands
// and for the decimal point. The screens' own colour handlers run after this colouring.
#include "platform/dataaware/DataGrid.h"
#include "platform/widgets/StdCtrls.h"

#include <memory>
#include <string>
#include <vector>

class TFDBGrid;

/// The three row colours of a grid; a change makes the grid paint itself again.
class TFDBGridColors : public TPersistent {
    DECLARE_CLASS(TFDBGridColors, TPersistent)
    explicit TFDBGridColors(TFDBGrid* grid) : grid_(grid) {}

    TColor OddRecColor() const { return odd_; }
    void SetOddRecColor(TColor color) { Set(odd_, color); }
    TColor EvenRecColor() const { return even_; }
    void SetEvenRecColor(TColor color) { Set(even_, color); }
    TColor FocusRecColor() const { return focus_; }
    void SetFocusRecColor(TColor color) { Set(focus_, color); }

private:
    TFDBGrid* grid_;
    TColor odd_ = 15532027;   // $00ECFFFB
    TColor even_ = 15202766;  // $00E7F9CE
    TColor focus_ = 15916215; // $00F2DCB7

    void Set(TColor& color, TColor value);
};

/// The ledger display of money columns. CurrencyNames lists the columns by field name, one
/// entry a line or separated by ";": a name alone (DecimalNumber decimals) or name=decimals.
class TCurrencyStyle : public TPersistent {
    DECLARE_CLASS(TCurrencyStyle, TPersistent)
    explicit TCurrencyStyle(TFDBGrid* grid);
    ~TCurrencyStyle() override;

    bool LedgerEnabled() const { return enabled_; }
    void SetLedgerEnabled(bool enabled);
    bool FixColWidth() const { return fixColWidth_; }
    void SetFixColWidth(bool fixed) { fixColWidth_ = fixed; }
    TFont* CurrencyFont() const { return currencyFont_.get(); }
    /// Copies another font without its styles (no bold, italic, underline, strike-out).
    void SetCurrencyFont(TFont* font);
    int CHNWidth() const { return chnWidth_; }
    int ENGWidth() const { return engWidth_; }
    int CHNHeight() const { return chnHeight_; }
    int ENGHeight() const { return engHeight_; }
    const std::string& CurrencySymbol() const { return currencySymbol_; }
    void SetCurrencySymbol(const std::string& symbol);
    bool CurrencySymbolAligned() const { return symbolAligned_; }
    void SetCurrencySymbolAligned(bool aligned);
    int DecimalNumber() const { return decimalNumber_; }
    /// Taken only when 0 <= decimals < DigitalNumber.
    void SetDecimalNumber(int decimals);
    const std::string& FormatText() const { return formatText_; }
    TColor DecimalSeparatorColor() const { return decimalColor_; }
    void SetDecimalSeparatorColor(TColor color);
    int DigitalNumber() const { return digitalNumber_; }
    /// Taken only when DecimalNumber <= digits <= 18.
    void SetDigitalNumber(int digits);
    TColor GridLineColor() const { return gridLineColor_; }
    void SetGridLineColor(TColor color);
    int GridLineWidth() const { return gridLineWidth_; }
    void SetGridLineWidth(int width);
    TColor KilobitSeparatorColor() const { return kilobitColor_; }
    void SetKilobitSeparatorColor(TColor color);
    int MaxLength() const { return maxLength_; }
    /// Taken only when 0 <= length <= 18.
    void SetMaxLength(int length);
    TColor NegativeColor() const { return negativeColor_; }
    void SetNegativeColor(TColor color);
    TFont* NegativeFont() const { return negativeFont_.get(); }
    void SetNegativeFont(TFont* font);
    bool ShowNegativeColor() const { return showNegativeColor_; }
    void SetShowNegativeColor(bool show);
    bool ShowNegativeFont() const { return showNegativeFont_; }
    void SetShowNegativeFont(bool show);
    bool ShowNegativeSign() const { return showNegativeSign_; }
    void SetShowNegativeSign(bool show);
    TTextLayout TextLayout() const { return textLayout_; }
    void SetTextLayout(TTextLayout layout);
    /// Kept as magnitude and sign.
    double Value() const { return sign_ * magnitude_; }
    void SetValue(double value);
    TColor Color() const { return color_; }
    void SetColor(TColor color) { color_ = color; }
    bool ColorUseGridCellColor() const { return useCellColor_; }
    void SetColorUseGridCellColor(bool use);
    bool ZeroEmpty() const { return zeroEmpty_; }
    void SetZeroEmpty(bool zeroEmpty);
    const std::string& CurrencyNames() const { return currencyNames_; }
    void SetCurrencyNames(const std::string& names);

    TNotifyEvent OnChange;

    /// Copies the CurrencyFont of another style; anything else cannot be assigned.
    void Assign(const TPersistent* source) override;

    /// Paints the cell as a ledger when the field is one of CurrencyNames (and the display
    /// is on); Blank paints only the column lines.
    void PaintLedgerField(TCanvas& canvas, const TRect& rect, bool blank, int lineTop, double value,
                          const std::string& fieldName);
    void PaintLedgerCell(TCanvas& canvas, const TRect& rect, bool blank, int lineTop, int decimals,
                         double value);

private:
    TFDBGrid* grid_;
    bool enabled_ = false;
    bool fixColWidth_ = true;
    std::unique_ptr<TFont> currencyFont_ = std::make_unique<TFont>();
    int chnWidth_ = 0;
    int engWidth_ = 0;
    int chnHeight_ = 0;
    int engHeight_ = 0;
    std::string currencySymbol_;
    bool symbolAligned_ = false;
    int decimalNumber_ = 2;
    std::string formatText_ = "0.00";
    TColor decimalColor_ = clRed;
    int digitalNumber_ = 10;
    TColor gridLineColor_ = clSilver;
    int gridLineWidth_ = 1;
    TColor kilobitColor_ = clGreen;
    int maxLength_ = 18;
    TColor negativeColor_ = clRed;
    std::unique_ptr<TFont> negativeFont_ = std::make_unique<TFont>();
    bool showNegativeColor_ = false;
    bool showNegativeFont_ = false;
    bool showNegativeSign_ = true;
    TTextLayout textLayout_ = tlCenter;
    double magnitude_ = 0;
    int sign_ = 1;
    TColor color_ = clWhite;
    bool useCellColor_ = true;
    bool zeroEmpty_ = true;
    std::string currencyNames_ = ";;";
    std::vector<std::string> names_; ///< CurrencyNames, one entry each

    void Changed();
    void ChangedWhileNegative();
    void MeasureFont();
    /// The decimals of a listed field; false when the field is not listed.
    bool FindField(const std::string& fieldName, int& decimals) const;
};

class TFDBGrid : public TDataGrid {
    DECLARE_CLASS(TFDBGrid, TDataGrid)
    explicit TFDBGrid(TComponent* owner);
    ~TFDBGrid() override;

    TFDBGridColors* GridColors() const { return gridColors_.get(); }
    TCurrencyStyle* CHNCurrencyFields() const { return currencyStyle_.get(); }
    bool GrawGridInBlank() const { return grawGridInBlank_; }
    void SetGrawGridInBlank(bool on);
    /// The row colour chosen last (data row or empty row).
    TColor LastRowColor() const { return lastRowColor_; }

    /// Where the empty area begins: the bottom of the title and data rows.
    int DataRowsHeight() const;
    /// Where the empty area ends: above the footer.
    int BlankAreaLimit() const;

    /// A click into the empty area below the rows appends a record where inserting is allowed.
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;

protected:
    void Paint() override;
    void DoCalcCellColors(TField* field, TGridDrawState state, bool highlight, TFont* font,
                          TBrush* brush) override;
    void PaintCheckCell(const TRect& rect, bool checked) override;
    void DrawDataCell(const TRect& rect, TField* field, TGridDrawState state) override;
    /// Typing into a text cell stops where the field is full.
    void DefaultKeyPress(char32_t key) override;

private:
    std::unique_ptr<TBitmap> checkedBitmap_;
    std::unique_ptr<TBitmap> uncheckedBitmap_;
    std::unique_ptr<TFDBGridColors> gridColors_;
    std::unique_ptr<TCurrencyStyle> currencyStyle_;
    bool grawGridInBlank_ = true;
    TColor lastRowColor_ = 0;

    int RowLineWidth() const;
    int ColLineWidth() const;
    void PaintBlankArea();
    void PaintBlankRow(int y);
    void PaintRaisedCell(const TRect& cell, bool cut, TColor dark);
    /// The grid column under x in the order the columns are shown; -1 when none.
    int ColumnAtX(int x) const;
    bool InBlankArea(int x, int y) const;
    void AppendByClick(int x);
};
