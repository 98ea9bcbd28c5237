/*
 * Extends a data grid with alternating row colours, check-box bitmaps, a ledger display for money
 * fields and filler rows painted below the last record. The grid owns TFDBGridColors and
 * TCurrencyStyle, and both repaint the grid when a setting changes. DoCalcCellColors colours each
 * record odd, even or focused, and records the row colour in lastRowColor_. PaintBlankArea
 * continues that alternation after the base Paint. DrawDataCell passes each data cell to the
 * currency style, which redraws it column by column only for fields listed in CurrencyNames. A
 * left click in the filler area appends a record when the dataset allows inserts.
 */
#include "controls/FDBGrid.h"

#include "controls/CheckBitmaps.h"
#include "controls/KtrEdit.h"
#include "platform/controls/Keys.h"
#include "platform/datasets/Fields.h"
#include "platform/rtl/SysUtils.h"

#include <cmath>

// ---- row colours ----------------------------------------------------------------------------

const TClassInfo& TFDBGridColors::StaticClass() {
    return DescribeClass<TFDBGridColors>([](TClassBuilder<TFDBGridColors>& c) {
        c.Prop("OddRecColor", &TFDBGridColors::OddRecColor, &TFDBGridColors::SetOddRecColor,
               ColorType());
        c.Prop("EvenRecColor", &TFDBGridColors::EvenRecColor, &TFDBGridColors::SetEvenRecColor,
               ColorType());
        c.Prop("FocusRecColor", &TFDBGridColors::FocusRecColor, &TFDBGridColors::SetFocusRecColor,
               ColorType());
    });
}

// Shared by the three colour setters. An unchanged value does nothing, and without a grid the
// value is only stored.
void TFDBGridColors::Set(TColor& color, TColor value) {
    if (color == value)
        return;
    color = value;
    if (grid_)
        grid_->Invalidate();
}

// ---- ledger display ------------------------------------------------------------------------

namespace {

/// Bold, italic, underline and strike-out taken off.
void PlainStyle(TFont& font) {
    // An empty style set removes every style.
    font.SetStyle({});
}

// Splits on ';', CR and LF, drops empty pieces and trims the rest. For example, "Amount=2;
// Tax\r\nFee" gives "Amount=2", "Tax" and "Fee".
std::vector<std::string> SplitNames(const std::string& names) {
    std::vector<std::string> lines;
    std::string line;
    for (char ch : names) {
        if (ch == ';' || ch == '\n' || ch == '\r') {
            if (!line.empty())
                lines.push_back(Trim(line));
            line.clear();
        } else {
            line += ch;
        }
    }
    if (!line.empty())
        lines.push_back(Trim(line));
    return lines;
}

} // namespace

const TClassInfo& TCurrencyStyle::StaticClass() {
    return DescribeClass<TCurrencyStyle>([](TClassBuilder<TCurrencyStyle>& c) {
        using S = TCurrencyStyle;
        c.Prop("_Enabled", &S::LedgerEnabled, &S::SetLedgerEnabled);
        c.Prop("FixColWidth", &S::FixColWidth, &S::SetFixColWidth);
        c.Object("CurrencyFont", &S::CurrencyFont, &S::SetCurrencyFont);
        c.Prop("CHNWidth", &S::CHNWidth);
        c.Prop("ENGWidth", &S::ENGWidth);
        c.Prop("CHNHeight", &S::CHNHeight);
        c.Prop("ENGHeight", &S::ENGHeight);
        c.Event("OnChange", &S::OnChange);
        c.Prop("CurrencySymbol", &S::CurrencySymbol, &S::SetCurrencySymbol);
        c.Prop("CurrencySymbolAligned", &S::CurrencySymbolAligned, &S::SetCurrencySymbolAligned);
        c.Prop("DecimalNumber", &S::DecimalNumber, &S::SetDecimalNumber);
        c.Prop("DecimalSeparatorColor", &S::DecimalSeparatorColor, &S::SetDecimalSeparatorColor,
               ColorType());
        c.Prop("DigitalNumber", &S::DigitalNumber, &S::SetDigitalNumber);
        c.Prop("GridLineColor", &S::GridLineColor, &S::SetGridLineColor, ColorType());
        c.Prop("GridLineWidth", &S::GridLineWidth, &S::SetGridLineWidth);
        c.Prop("KilobitSeparatorColor", &S::KilobitSeparatorColor, &S::SetKilobitSeparatorColor,
               ColorType());
        c.Prop("MaxLength", &S::MaxLength, &S::SetMaxLength);
        c.Prop("NegativeColor", &S::NegativeColor, &S::SetNegativeColor, ColorType());
        c.Object("NegativeFont", &S::NegativeFont, &S::SetNegativeFont);
        c.Prop("ShowNegativeColor", &S::ShowNegativeColor, &S::SetShowNegativeColor);
        c.Prop("ShowNegativeFont", &S::ShowNegativeFont, &S::SetShowNegativeFont);
        c.Prop("ShowNegativeSign", &S::ShowNegativeSign, &S::SetShowNegativeSign);
        c.Prop("TextLayout", &S::TextLayout, &S::SetTextLayout);
        c.Prop("Value", &S::Value, &S::SetValue);
        c.Prop("Color", &S::Color, &S::SetColor, ColorType());
        c.Prop("ColorUseGridCellColor", &S::ColorUseGridCellColor, &S::SetColorUseGridCellColor);
        c.Prop("ZeroEmpty", &S::ZeroEmpty, &S::SetZeroEmpty);
        c.Prop("CurrencyNames", &S::CurrencyNames, &S::SetCurrencyNames);
    });
}

// The default names are parsed and the font measured before the OnChange hook is set; after that,
// every font change re-measures and notifies.
TCurrencyStyle::TCurrencyStyle(TFDBGrid* grid) : grid_(grid) {
    names_ = SplitNames(currencyNames_);
    MeasureFont();
    currencyFont_->OnChange = [this](TObject*) {
        MeasureFont();
        Changed();
    };
}

TCurrencyStyle::~TCurrencyStyle() {
    // Unhooks the lambda, because it captures this.
    currencyFont_->OnChange = nullptr;
}

void TCurrencyStyle::Changed() {
    OnChange(this);
    if (grid_)
        grid_->Invalidate();
}

// Used by the settings that only affect negative values, so the grid repaints only while the
// current value is below zero.
void TCurrencyStyle::ChangedWhileNegative() {
    if (Value() < 0)
        Changed();
}

// The English sizes come from "0" and "09" in the currency font.
void TCurrencyStyle::MeasureFont() {
    engWidth_ = MeasureText(*currencyFont_, "0").cx;
    engHeight_ = MeasureText(*currencyFont_, "09").cy;
    TFont chinese;
    chinese.Assign(currencyFont_.get());
    // A negative font height sets the character height rather than the cell height. The Chinese
    // sizes are therefore measured with a glyph sized to the cell height of the plain font.
    chinese.SetHeight(-MeasureText(*currencyFont_, "分").cy);
    TSize size = MeasureText(chinese, "分");
    chnWidth_ = size.cx;
    chnHeight_ = size.cy;
}

void TCurrencyStyle::SetLedgerEnabled(bool enabled) {
    if (enabled == enabled_)
        return;
    enabled_ = enabled;
    Changed();
}

// A null font or the style's own font is ignored. After the copy, bold, italic, underline and
// strike-out are removed.
void TCurrencyStyle::SetCurrencyFont(TFont* font) {
    if (!font || font == currencyFont_.get())
        return;
    currencyFont_->Assign(font);
    PlainStyle(*currencyFont_);
}

void TCurrencyStyle::SetCurrencySymbol(const std::string& symbol) {
    currencySymbol_ = symbol;
    Changed();
}

void TCurrencyStyle::SetCurrencySymbolAligned(bool aligned) {
    symbolAligned_ = aligned;
    Changed();
}

// Accepted only from 0 to digitalNumber_ - 1, so at least one integer column remains. For example,
// 2 makes formatText_ "0.00" and 0 makes it "0".
void TCurrencyStyle::SetDecimalNumber(int decimals) {
    if (decimals < 0 || decimals >= digitalNumber_)
        return;
    decimalNumber_ = decimals;
    formatText_ = "0" + std::string(decimals > 0 ? "." : "") +
                  std::string(static_cast<std::size_t>(decimals), '0');
    Changed();
}

void TCurrencyStyle::SetDecimalSeparatorColor(TColor color) {
    decimalColor_ = color;
    Changed();
}

// Accepted only from decimalNumber_ to 18.
void TCurrencyStyle::SetDigitalNumber(int digits) {
    if (digits < decimalNumber_ || digits > 18)
        return;
    digitalNumber_ = digits;
    Changed();
}

void TCurrencyStyle::SetGridLineColor(TColor color) {
    gridLineColor_ = color;
    Changed();
}

void TCurrencyStyle::SetGridLineWidth(int width) {
    gridLineWidth_ = width;
    Changed();
}

void TCurrencyStyle::SetKilobitSeparatorColor(TColor color) {
    kilobitColor_ = color;
    Changed();
}

// Out-of-range lengths are ignored, and this setter does not repaint.
void TCurrencyStyle::SetMaxLength(int length) {
    if (length >= 0 && length <= 18)
        maxLength_ = length;
}

void TCurrencyStyle::SetNegativeColor(TColor color) {
    negativeColor_ = color;
    ChangedWhileNegative();
}

void TCurrencyStyle::SetNegativeFont(TFont* font) {
    if (font && font != negativeFont_.get())
        negativeFont_->Assign(font);
    ChangedWhileNegative();
}

void TCurrencyStyle::SetShowNegativeColor(bool show) {
    showNegativeColor_ = show;
    ChangedWhileNegative();
}

void TCurrencyStyle::SetShowNegativeFont(bool show) {
    showNegativeFont_ = show;
    ChangedWhileNegative();
}

void TCurrencyStyle::SetShowNegativeSign(bool show) {
    showNegativeSign_ = show;
    ChangedWhileNegative();
}

void TCurrencyStyle::SetTextLayout(TTextLayout layout) {
    textLayout_ = layout;
    Changed();
}

// The value is stored as its magnitude plus a sign: -1 for negatives, 1 for zero and positives.
// The setter does not repaint.
void TCurrencyStyle::SetValue(double value) {
    magnitude_ = std::fabs(value);
    sign_ = value < 0 ? -1 : 1;
}

void TCurrencyStyle::SetColorUseGridCellColor(bool use) {
    useCellColor_ = use;
    Changed();
}

void TCurrencyStyle::SetZeroEmpty(bool zeroEmpty) {
    zeroEmpty_ = zeroEmpty;
    Changed();
}

void TCurrencyStyle::SetCurrencyNames(const std::string& names) {
    if (names == currencyNames_)
        return;
    currencyNames_ = names;
    names_ = SplitNames(names);
    Changed();
}

// From another currency style, only the currency font is copied; any other source goes to the base
// Assign.
void TCurrencyStyle::Assign(const TPersistent* source) {
    auto* other = dynamic_cast<const TCurrencyStyle*>(source);
    if (!other) {
        TPersistent::Assign(source);
        return;
    }
    SetCurrencyFont(other->CurrencyFont());
}

// Entries are "name" or "name=decimals", compared without regard to case, and the first match
// wins. "Amount=3" yields 3; "Amount" or "Amount=x" yields decimalNumber_. When no entry matches,
// decimals is left untouched.
bool TCurrencyStyle::FindField(const std::string& fieldName, int& decimals) const {
    for (const std::string& entry : names_) {
        std::size_t equals = entry.find('=');
        std::string name = Trim(entry.substr(0, equals));
        if (!SameText(name, fieldName))
            continue;
        int listed = 0;
        // A missing '=' or a non-integer after it counts as "not given".
        bool given =
            equals != std::string::npos && TryStrToInt(Trim(entry.substr(equals + 1)), listed);
        decimals = given ? listed : decimalNumber_;
        return true;
    }
    return false;
}

// When the ledger is off, the field name is empty or the field is not listed, nothing is painted
// and the grid's own drawing stays.
void TCurrencyStyle::PaintLedgerField(TCanvas& canvas, const TRect& rect, bool blank, int lineTop,
                                      double value, const std::string& fieldName) {
    int decimals = 0;
    if (!enabled_ || fieldName.empty() || !FindField(fieldName, decimals))
        return;
    PaintLedgerCell(canvas, rect, blank, lineTop, decimals, value);
}

// Saves the canvas font and brush, picks the font, lays out n equal columns, fills the cell, draws
// the separator lines, then draws the symbol and digits right-aligned. The canvas is restored on
// both exits.
void TCurrencyStyle::PaintLedgerCell(TCanvas& canvas, const TRect& rect, bool blank, int lineTop,
                                     int decimals, double value) {
    TFont savedFont;
    savedFont.Assign(canvas.Font());
    TColor savedBrush = canvas.Brush()->Color();
    TBrushStyle savedStyle = canvas.Brush()->Style();

    bool negative = value < 0;
    canvas.Font()->Assign(negative && showNegativeFont_ ? negativeFont_.get()
                                                        : currencyFont_.get());
    int w = gridLineWidth_;
    int cellWidth = rect.Width();
    int columnWidth = 0;
    // Fixed width: each column is the width of "0" plus 1, and the digit count follows the cell.
    // For example, a cell 120 wide with w 1 and "0" 7 wide gives a column of 8 and 120 / 9 = 13
    // digits, which are stored in digitalNumber_.
    if (fixColWidth_) {
        columnWidth = canvas.TextWidth("0") + 1;
        digitalNumber_ = std::max(cellWidth / std::max(w + columnWidth, 1), 0);
    }
    int n = digitalNumber_;
    // d is kept below n so at least one integer column remains. c counts the decimal point's
    // character in the formatted text.
    int d = std::clamp(decimals, 0, std::max(n - 1, 0));
    int c = d > 0 ? 1 : 0;
    // Otherwise the cell is split evenly. For a cell 100 wide with n 12 and w 1, each column is
    // (100 - 11) / 12 = 7.
    if (!fixColWidth_)
        columnWidth = n > 0 ? (cellWidth - w * (n - 1)) / n : 0;
    // The leftover pixels, 5 in that example, widen column 0, which columnBox starts at rect.Left.
    int slack = cellWidth - w * (n - 1) - n * columnWidth;
    auto columnBox = [&](int k) {
        int left = rect.Left + slack + k * (w + columnWidth);
        return Rect(k == 0 ? rect.Left : left, rect.Top, left + columnWidth, rect.Bottom);
    };

    // The brush colour on entry is the one the grid chose for this cell, so it is copied into
    // color_.
    if (useCellColor_)
        color_ = savedBrush;
    TColor fill = negative && showNegativeColor_ ? negativeColor_ : color_;
    canvas.Brush()->SetStyle(bsSolid);
    canvas.Brush()->SetColor(fill);
    canvas.FillRect(rect);
    auto clearColumn = [&](int k) {
        canvas.Brush()->SetStyle(bsSolid);
        canvas.Brush()->SetColor(fill);
        canvas.FillRect(columnBox(k));
    };

    TColor penColor = canvas.Pen()->Color();
    int penWidth = canvas.Pen()->Width();
    TPoint penPos = canvas.PenPos();
    canvas.Pen()->SetWidth(w);
    for (int i = 1; i < n; ++i) {
        int distance = n - d - i;
        TColor line = distance == 0       ? decimalColor_
                      : distance % 3 == 0 ? kilobitColor_
                                          : gridLineColor_;
        // Each line sits in the w-pixel gap before column i. It starts lineTop pixels above the
        // cell so it also covers the grid line above.
        int x = rect.Left + slack + i * (w + columnWidth) - w;
        canvas.Pen()->SetColor(line);
        canvas.MoveTo(x, rect.Top - lineTop);
        canvas.LineTo(x, rect.Bottom);
    }
    // The pen is restored before any early return, so the blank-cell path leaves it unchanged too.
    canvas.Pen()->SetColor(penColor);
    canvas.Pen()->SetWidth(penWidth);
    canvas.MoveTo(penPos.X, penPos.Y);

    auto restore = [&] {
        canvas.Font()->Assign(&savedFont);
        canvas.Brush()->SetColor(savedBrush);
        canvas.Brush()->SetStyle(savedStyle);
    };
    // Blank filler cells, zero with ZeroEmpty, and cells with no columns keep only their separator
    // lines.
    if (n <= 0 || blank || (zeroEmpty_ && value == 0)) {
        for (int k = 0; k < n; ++k)
            clearColumn(k);
        restore();
        return;
    }

    std::string format =
        "0" + std::string(c ? "." : "") + std::string(static_cast<std::size_t>(d), '0');
    // Without ShowNegativeSign a negative value is formatted as its magnitude; colour and font can
    // still mark it as negative.
    std::string text = FormatFloat(format, negative && !showNegativeSign_ ? -value : value);
    int length = static_cast<int>(text.size());
    int g = currencySymbol_.empty() ? 0 : 1;
    // When the digits leave fewer free columns than the symbol needs, every column except the
    // symbol's is filled with '#'. For example, n 6, d 2 and "123456.78" become "###.##", length
    // 6.
    if (n - (length - c) < g) {
        text = std::string(static_cast<std::size_t>(std::max(n - d - g, 0)), '#') +
               std::string(c ? "." : "") + std::string(static_cast<std::size_t>(d), '#');
        length = n + c - g;
    }
    int zeroHeight = canvas.TextHeight("0");
    // Vertical placement uses the height of "0": top, bottom or centred plus 1.
    int top = textLayout_ == tlTop      ? 0
              : textLayout_ == tlBottom ? rect.Height() - zeroHeight
                                        : (rect.Height() - zeroHeight) / 2 + 1;
    // free is the number of columns left of the first character. "1234.56" with n 12 gives 12 + 1
    // - 7 = 6. The overflow step keeps free at least g.
    int free = n + c - length;
    auto drawIn = [&](int k, const std::string& glyph, int offset) {
        canvas.Brush()->SetStyle(bsClear);
        canvas.TextOut(columnBox(k).Right - columnWidth + offset, rect.Top + top, glyph);
    };
    if (g) {
        clearColumn(0);
        int symbolWidth = canvas.TextWidth(currencySymbol_);
        // The symbol goes in column 0 when it is aligned or when only one column is free.
        // Otherwise it sits in column free - 1, right beside the number.
        if (symbolAligned_ || free == 1) {
            canvas.Brush()->SetStyle(bsClear);
            canvas.TextOut(rect.Left + (columnWidth - symbolWidth) / 2 + slack / 2, rect.Top + top,
                           currencySymbol_);
            for (int k = 1; k <= free - 1; ++k)
                clearColumn(k);
        } else {
            for (int k = 1; k <= free - 2; ++k)
                clearColumn(k);
            clearColumn(free - 1);
            drawIn(free - 1, currencySymbol_, (columnWidth - symbolWidth) / 2);
        }
    } else {
        // With no symbol, every free column is simply cleared.
        for (int k = 0; k <= free - 1; ++k)
            clearColumn(k);
    }
    int digitOffset = (columnWidth - canvas.TextWidth("0")) / 2;
    int integerLength = length - d - c;
    // Integer characters fill columns from free onward; a minus sign, when kept, takes a column
    // like a digit. For "1234.56" with n 12, the characters "1234" land in columns 6 to 9.
    for (int i = 0; i < integerLength; ++i) {
        clearColumn(free + i);
        drawIn(free + i, text.substr(static_cast<std::size_t>(i), 1), digitOffset);
    }
    // The decimals fill the last d columns, 10 and 11 in that example. The point itself is not
    // drawn; the decimal-coloured line marks it.
    for (int i = 0; i < d; ++i) {
        clearColumn(n - d + i);
        drawIn(n - d + i, text.substr(static_cast<std::size_t>(length - d + i), 1), digitOffset);
    }
    restore();
}

// ---- the grid ------------------------------------------------------------------------------

const TClassInfo& TFDBGrid::StaticClass() {
    return DescribeClass<TFDBGrid>([](TClassBuilder<TFDBGrid>& c) {
        c.Object("Selected", &TDataGrid::Selected);
        c.Object("GridColors", &TFDBGrid::GridColors);
        c.Object("CHNCurrencyFields", &TFDBGrid::CHNCurrencyFields);
        c.Prop("GrawGridInBlank", &TFDBGrid::GrawGridInBlank, &TFDBGrid::SetGrawGridInBlank);
    });
}
REGISTER_CLASS(TFDBGrid)

TFDBGrid::TFDBGrid(TComponent* owner)
    : TDataGrid(owner), checkedBitmap_(std::make_unique<TBitmap>()),
      uncheckedBitmap_(std::make_unique<TBitmap>()),
      gridColors_(std::make_unique<TFDBGridColors>(this)),
      currencyStyle_(std::make_unique<TCurrencyStyle>(this)) {
    LoadCheckBitmap("CHECKED", *checkedBitmap_);
    LoadCheckBitmap("UNCHECKED", *uncheckedBitmap_);
    // The first alternation starts from the odd colour.
    lastRowColor_ = gridColors_->OddRecColor();
}

TFDBGrid::~TFDBGrid() = default;

void TFDBGrid::SetGrawGridInBlank(bool on) {
    grawGridInBlank_ = on;
    Invalidate();
}

// A grid line counts only while its Options flag is on; otherwise the width is 0.
int TFDBGrid::RowLineWidth() const {
    return Options().Contains(dgRowLines) ? GridLineWidth() : 0;
}

int TFDBGrid::ColLineWidth() const {
    return Options().Contains(dgColLines) ? GridLineWidth() : 0;
}

// Without a dataset, everything goes to the base class. Cells whose state is exactly gdFixed
// return before the base call.
void TFDBGrid::DoCalcCellColors(TField* field, TGridDrawState state, bool highlight, TFont* font,
                                TBrush* brush) {
    if (DataSet()) {
        if (state == TGridDrawState{gdFixed})
            return;
        // lastRowColor_ keeps the odd or even colour even when the active row is painted with the
        // focus colour.
        TColor rowColor =
            RowRecNo() % 2 != 0 ? gridColors_->OddRecColor() : gridColors_->EvenRecColor();
        lastRowColor_ = rowColor;
        brush->SetColor(IsActiveRow() ? gridColors_->FocusRecColor() : rowColor);
        font->SetColor(Font()->Color());
    }
    TDataGrid::DoCalcCellColors(field, state, highlight, font, brush);
}

// Centres the bitmap, then moves it 2 pixels right and 1 down. A 60 x 20 cell with a 19 x 14
// bitmap puts it at Left + 22, Top + 4.
void TFDBGrid::PaintCheckCell(const TRect& rect, bool checked) {
    TCanvas* canvas = Canvas();
    canvas->Brush()->SetStyle(bsSolid);
    canvas->FillRect(rect);
    const TBitmap& bitmap = checked ? *checkedBitmap_ : *uncheckedBitmap_;
    int left = rect.Left + (rect.Width() - bitmap.Width()) / 2 + 2;
    int top = rect.Top + (rect.Height() - bitmap.Height()) / 2 + 1;
    canvas->Draw(left, top, bitmap);
}

void TFDBGrid::DrawDataCell(const TRect& rect, TField* field, TGridDrawState state) {
    // The ledger paints over what the base class has already drawn.
    TDataGrid::DrawDataCell(rect, field, state);
    if (!field || !currencyStyle_->LedgerEnabled())
        return;
    // Text that is not a number paints as 0, or as a blank cell under ZeroEmpty.
    double value = StrToFloatDef(field->AsString(), 0);
    currencyStyle_->PaintLedgerField(*Canvas(), rect, false, GridLineWidth(), value,
                                     field->FieldName());
}

void TFDBGrid::Paint() {
    TDataGrid::Paint();
    // The filler rows are drawn over the client area after the base Paint.
    if (grawGridInBlank_)
        PaintBlankArea();
}

// Adds every row, including fixed ones, with its row line, then removes the last line. Three rows
// 20 high with 1-pixel lines give 62.
int TFDBGrid::DataRowsHeight() const {
    int height = 0;
    for (int row = 0; row < RowCount(); ++row)
        height += RowHeights(row) + RowLineWidth();
    return height - RowLineWidth();
}

// The filler area ends above the footer and one grid line.
int TFDBGrid::BlankAreaLimit() const {
    return ClientHeight() - FooterHeight() - GridLineWidth();
}

void TFDBGrid::PaintBlankArea() {
    TCanvas* canvas = Canvas();
    TColor brushColor = canvas->Brush()->Color();
    TBrushStyle brushStyle = canvas->Brush()->Style();
    TColor penColor = canvas->Pen()->Color();
    int penWidth = canvas->Pen()->Width();

    int y = DataRowsHeight();
    // With ClientHeight 300, y 62, lines of 1, no footer and row 1 20 high, this gives 237 / 21 +
    // 1 = 12 rows at most. The limit test can stop the loop sooner.
    int step = RowHeights(1) + GridLineWidth();
    int rows = step > 0 ? (ClientHeight() - y - GridLineWidth() - FooterHeight()) / step + 1 : 0;
    for (int i = 0; i < rows && y + RowLineWidth() < BlankAreaLimit(); ++i) {
        PaintBlankRow(y);
        y += DefaultRowHeight() + RowLineWidth();
    }

    canvas->Brush()->SetColor(brushColor);
    canvas->Brush()->SetStyle(brushStyle);
    canvas->Pen()->SetColor(penColor);
    canvas->Pen()->SetWidth(penWidth);
}

// Fixed columns are drawn in the title colour with black edges. Scrollable columns from LeftCol
// get the alternating colour, shaded edges and the ledger's empty-column lines. A row that would
// cross the limit is cut short there.
void TFDBGrid::PaintBlankRow(int y) {
    TCanvas* canvas = Canvas();
    int top = y + RowLineWidth();
    int bottom = std::min(top + DefaultRowHeight(), BlankAreaLimit());
    bool cut = top + DefaultRowHeight() > BlankAreaLimit();
    int firstScrollable = IndicatorOffset() + FixedCols();
    int x = 0;
    canvas->Brush()->SetStyle(bsSolid);
    for (int col = 0; col < firstScrollable && col < ColCount(); ++col) {
        TRect cell = Rect(x, top, x + ColWidths(col), bottom);
        canvas->Brush()->SetColor(TitleColor());
        canvas->FillRect(cell);
        PaintRaisedCell(cell, cut, clBlack);
        x = cell.Right + ColLineWidth();
    }
    // After the odd colour comes the even one, and any other colour is followed by odd. The result
    // is stored so each filler row alternates with the one before.
    TColor rowColor = lastRowColor_ == gridColors_->OddRecColor() ? gridColors_->EvenRecColor()
                                                                  : gridColors_->OddRecColor();
    lastRowColor_ = rowColor;
    // The colour has already alternated even when there are no scrollable columns to paint.
    if (firstScrollable >= ColCount())
        return;
    for (int col = LeftCol(); col < ColCount(); ++col) {
        TRect cell = Rect(x, top, x + ColWidths(col), bottom);
        canvas->Brush()->SetStyle(bsSolid);
        canvas->Brush()->SetColor(rowColor);
        canvas->FillRect(cell);
        PaintRaisedCell(cell, cut, clBtnShadow);
        if (TField* field = ColumnField(col)) {
            canvas->Brush()->SetColor(rowColor);
            currencyStyle_->PaintLedgerField(*canvas, cell, true, GridLineWidth(), 0,
                                             field->FieldName());
        }
        x = cell.Right + ColLineWidth();
    }
}

// Light top and left edges with a dark bottom and right, each 1 pixel wide. Horizontal edges need
// row lines and an uncut row; vertical edges need column lines.
void TFDBGrid::PaintRaisedCell(const TRect& cell, bool cut, TColor dark) {
    TCanvas* canvas = Canvas();
    canvas->Pen()->SetWidth(1);
    if (RowLineWidth() > 0 && !cut) {
        canvas->Pen()->SetColor(clWhite);
        canvas->MoveTo(cell.Left, cell.Top);
        canvas->LineTo(cell.Right, cell.Top);
        canvas->Pen()->SetColor(dark);
        canvas->MoveTo(cell.Left - 1, cell.Bottom);
        canvas->LineTo(cell.Right, cell.Bottom);
    }
    if (ColLineWidth() > 0) {
        canvas->Pen()->SetColor(clWhite);
        canvas->MoveTo(cell.Left, cell.Top);
        canvas->LineTo(cell.Left, cell.Bottom);
        canvas->Pen()->SetColor(dark);
        canvas->MoveTo(cell.Right, cell.Top - 1);
        canvas->LineTo(cell.Right, cell.Bottom);
    }
}

// Walks the columns in screen order: fixed columns first, then from LeftCol. With a first column
// 11 wide, 1-pixel lines and a next column 64 wide, x 30 falls in 12..75, so the result is column
// 1. Past the last column the result is -1.
int TFDBGrid::ColumnAtX(int x) const {
    int firstScrollable = IndicatorOffset() + FixedCols();
    int left = 0;
    auto hit = [&](int col) {
        int right = left + ColWidths(col) + ColLineWidth();
        bool inside = x >= left && x < right;
        left = right;
        return inside;
    };
    for (int col = 0; col < firstScrollable && col < ColCount(); ++col)
        if (hit(col))
            return col;
    for (int col = LeftCol(); col < ColCount(); ++col)
        if (hit(col))
            return col;
    return -1;
}

// The width sums every scrollable column from firstScrollable, not from LeftCol. All four bounds
// are strict.
bool TFDBGrid::InBlankArea(int x, int y) const {
    int firstScrollable = IndicatorOffset() + FixedCols();
    int fixedWidth = 0;
    for (int col = 0; col < firstScrollable && col < ColCount(); ++col)
        fixedWidth += ColWidths(col) + ColLineWidth();
    int otherWidth = 0;
    for (int col = firstScrollable; col < ColCount(); ++col)
        otherWidth += ColWidths(col) + ColLineWidth();
    return x > fixedWidth && x < fixedWidth + otherWidth && y > DataRowsHeight() &&
           y < BlankAreaLimit();
}

// The base class handles the click first.
void TFDBGrid::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    TDataGrid::MouseDown(button, shift, x, y);
    if (button == mbLeft && DataSet() && DataLink().Active() && InBlankArea(x, y))
        AppendByClick(x);
}

// The clicked column is selected only without row select and only when it is scrollable.
void TFDBGrid::AppendByClick(int x) {
    TDataSet* dataSet = DataSet();
    bool rowSelect = Options().Contains(dgRowSelect);
    int col = ColumnAtX(x);
    auto selectClickedColumn = [&] {
        if (!rowSelect && col >= IndicatorOffset() + FixedCols())
            SetCol(col);
    };
    // An untouched inserted record at the end is reused, and only the column changes. An untouched
    // insert elsewhere is cancelled before appending.
    if (dataSet->State() == dsInsert && !dataSet->Modified() && !EditorModified()) {
        if (dataSet->Eof()) {
            selectClickedColumn();
            return;
        }
        dataSet->Cancel();
    }
    // Appending also needs a modifiable dataset, dgEditing and dgAllowInsert.
    if (!dataSet->CanModify() || !Options().Contains(dgEditing) ||
        !KeyOptions().Contains(dgAllowInsert))
        return;
    HideEditor();
    dataSet->Append();
    selectClickedColumn();
}

// Printable keys aimed at a plain field cell, with no cell control and an empty control type, are
// checked against the text they would produce. When the field cannot hold that text, the key is
// swallowed.
void TFDBGrid::DefaultKeyPress(char32_t key) {
    TField* field = SelectedField();
    bool typed = key >= 0x20 && field && DataLink().Active() && !CellControl(field) &&
                 ControlTypeOf(field->FieldName()).empty();
    // With the editor open, the key is added to its text, so "12" plus '3' is tested as "123".
    // Otherwise the key alone is tested.
    if (typed) {
        std::string text = (EditorMode() ? EditText() : std::string()) + CharToUtf8(key);
        if (!FieldCanHold(field, text))
            return;
    }
    TDataGrid::DefaultKeyPress(key);
}
