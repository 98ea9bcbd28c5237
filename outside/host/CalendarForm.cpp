/*
 * Drives a month calendar whose chosen day is date_. Each change to that day or to the year style
 * goes through ShowMonth, which redraws the grid and focuses the day. The month and today buttons
 * change date_ through SetDate; selecting a day cell stores that day of the shown month. filling_
 * marks a redraw in progress, so selection events raised during it leave date_ alone.
 */
#include "outside/host/CalendarForm.h"

#include "platform/rtl/SysUtils.h"

const TClassInfo& TfrmCalendar::StaticClass() {
    return DescribeClass<TfrmCalendar>([](TClassBuilder<TfrmCalendar>& c) {
        c.FormFile("outside/host/CalendarForm.form");
        c.Field("lblMonth", &TfrmCalendar::lblMonth);
        c.Field("btnPriorMonth", &TfrmCalendar::btnPriorMonth);
        c.Field("btnNextMonth", &TfrmCalendar::btnNextMonth);
        c.Field("btnToday", &TfrmCalendar::btnToday);
        c.Field("gdDays", &TfrmCalendar::gdDays);
        c.Field("btnOK", &TfrmCalendar::btnOK);
        c.Field("btnCancel", &TfrmCalendar::btnCancel);
        c.Method("btnPriorMonthClick", &TfrmCalendar::btnPriorMonthClick);
        c.Method("btnNextMonthClick", &TfrmCalendar::btnNextMonthClick);
        c.Method("btnTodayClick", &TfrmCalendar::btnTodayClick);
        c.Method("gdDaysSelectCell", &TfrmCalendar::gdDaysSelectCell);
        c.Method("gdDaysDblClick", &TfrmCalendar::gdDaysDblClick);
    });
}
REGISTER_CLASS(TfrmCalendar)

namespace {

const char* const WeekdayTitles[7] = {"日", "一", "二", "三", "四", "五", "六"};

/// The grid cell (column = weekday from Sunday, row from 1) of a day of the month.
void CellOfDay(TDateTime firstOfMonth, int day, int& col, int& row) {
    // Row 0 holds the weekday titles. With a first day whose DayOfWeek is 4, day 1 gives offset 3
    // (column 3, row 1) and day 5 gives offset 7 (column 0, row 2). The largest offset, 6 + 30,
    // still fits in row 6.
    int offset = DayOfWeek(firstOfMonth) - 1 + day - 1;
    col = offset % 7;
    row = offset / 7 + 1;
}

} // namespace

void TfrmCalendar::SetRocYears(bool rocYears) {
    rocYears_ = rocYears;
    ShowMonth();
}

void TfrmCalendar::SetDate(TDateTime date) {
    // Truncating to int drops any time of day, keeping only the day.
    date_ = static_cast<int>(date);
    ShowMonth();
}

std::string TfrmCalendar::DateText() const {
    return FormatDateTime("yyyymmdd", date_);
}

void TfrmCalendar::ShowMonth() {
    unsigned short year, month, day;
    DecodeDate(date_, year, month, day);
    // ROC years subtract 1911, so 2024 shows as 113.
    lblMonth->SetCaption(Format("%d年%.2d月", rocYears_ ? year - 1911 : int(year), int(month)));
    TDateTime first = EncodeDate(year, month, 1);
    // The month's length is the distance to the same day of the next month, so February 2024 gives
    // 29.
    int days = static_cast<int>(IncMonth(first) - first);
    filling_ = true;
    for (int col = 0; col < 7; ++col) {
        gdDays->SetCells(col, 0, WeekdayTitles[col]);
        for (int row = 1; row < 7; ++row)
            gdDays->SetCells(col, row, "");
    }
    int col = 0, row = 0;
    for (int d = 1; d <= days; ++d) {
        CellOfDay(first, d, col, row);
        gdDays->SetCells(col, row, IntToStr(d));
    }
    CellOfDay(first, day, col, row);
    gdDays->FocusCell(col, row);
    filling_ = false;
}

void TfrmCalendar::btnPriorMonthClick(TObject*) {
    SetDate(IncMonth(date_, -1));
}

void TfrmCalendar::btnNextMonthClick(TObject*) {
    SetDate(IncMonth(date_, 1));
}

void TfrmCalendar::btnTodayClick(TObject*) {
    SetDate(::Date());
}

void TfrmCalendar::gdDaysSelectCell(TObject*, int col, int row, bool& canSelect) {
    int day = 0;
    canSelect = TryStrToInt(gdDays->Cells(col, row), day);
    // Title and blank cells hold no number, so they cannot be selected. During a redraw a day cell
    // can still be selected, but date_ stays as ShowMonth set it.
    if (!canSelect || filling_)
        return;
    unsigned short year, month, ignored;
    DecodeDate(date_, year, month, ignored);
    date_ = EncodeDate(year, month, day);
}

void TfrmCalendar::gdDaysDblClick(TObject*) {
    SetModalResult(mrOk);
}
