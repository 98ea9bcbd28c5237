/*
 * Drives the modeless progress window. StartProgress sets the caption and the gauge range and
 * shows the window, StepProgress advances one step, and FinishProgress closes it. Each change is
 * painted at once, so progress shows while the caller keeps working.
 */
#include "screens/ShowStatusCF.h"

#include "platform/controls/AppDriver.h"
#include "platform/widgets/ComCtrls.h"
#include "platform/widgets/ExtCtrls.h"
#include "platform/widgets/StdCtrls.h"

const TClassInfo& TfrmShowStatus::StaticClass() {
    return DescribeClass<TfrmShowStatus>([](TClassBuilder<TfrmShowStatus>& c) {
        c.FormFile("screens/ShowStatusCF.form");
        c.Field("Bevel1", &TfrmShowStatus::Bevel1);
        c.Field("Label1", &TfrmShowStatus::Label1);
        c.Field("StatusBar", &TfrmShowStatus::StatusBar);
    });
}
REGISTER_CLASS(TfrmShowStatus)

void TfrmShowStatus::StartProgress(const std::string& caption, int min, int max) {
    // An empty caption takes the language package's text; any other caption is converted for the
    // screen, or shown as given when there is no converter.
    std::string text;
    if (caption.empty())
        GetLangText("TfrmShowStatus", "sProgress", text, true, "处理进度");
    else
        text = KtConverter ? KtConverter->ToScreenText(caption) : caption;
    SetCaption(text);
    Label1->SetCaption(text);
    TCodeConverter::SetFontForKind(GetUIConvertMode(), Label1->Font());
    // The gauge is hidden only when min and max are both 0; min 5 with max 5 still shows it.
    const bool withGauge = min != max || max != 0;
    StatusBar->SetVisible(withGauge);
    if (withGauge) {
        StatusBar->SetMinValue(min);
        StatusBar->SetMaxValue(max);
        StatusBar->SetProgress(min);
    }
    Show();
    PaintNow();
}

void TfrmShowStatus::StepProgress() {
    if (StatusBar->Progress() < StatusBar->MaxValue())
        StatusBar->AddProgress(1);
    // The window is repainted even at the maximum.
    PaintNow();
}

void TfrmShowStatus::FinishProgress() {
    Close();
}

void TfrmShowStatus::PaintNow() {
    Invalidate();
    Application->Driver().PaintNow(*this);
}
