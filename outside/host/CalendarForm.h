#pragma once
// The look-up window's calendar: one month as a grid of days under the weekday titles, with
// buttons for the month before and after and for today. ROC years show the year counted
// from 1912 in the title; the chosen date is always a calendar date.
#include "platform/controls/Forms.h"
#include "platform/rtl/DateUtils.h"
#include "platform/widgets/ExtCtrls.h"
#include "platform/widgets/Grids.h"
#include "platform/widgets/StdCtrls.h"

class TfrmCalendar : public TForm {
    DECLARE_CLASS(TfrmCalendar, TForm)
    explicit TfrmCalendar(TComponent* owner) : TForm(owner) {}

    TLabel* lblMonth = nullptr;
    TButton* btnPriorMonth = nullptr;
    TButton* btnNextMonth = nullptr;
    TButton* btnToday = nullptr;
    TStringGrid* gdDays = nullptr;
    TButton* btnOK = nullptr;
    TButton* btnCancel = nullptr;

    void SetRocYears(bool rocYears);
    void SetDate(TDateTime date);
    TDateTime Date() const { return date_; }
    /// The chosen date as "YYYYMMDD".
    std::string DateText() const;

    void btnPriorMonthClick(TObject* sender);
    void btnNextMonthClick(TObject* sender);
    void btnTodayClick(TObject* sender);
    void gdDaysSelectCell(TObject* sender, int col, int row, bool& canSelect);
    void gdDaysDblClick(TObject* sender);

private:
    TDateTime date_ = 0;
    bool rocYears_ = false;
    bool filling_ = false;

    void ShowMonth();
};
