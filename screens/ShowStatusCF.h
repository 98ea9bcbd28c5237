#pragma once
// TfrmShowStatus, the progress window of long work (exports, batch actions): a caption, a
// label and a gauge that advances one step per unit of work, shown modelessly so that the
// user sees the program is alive. TProgressScope starts it and finishes it whatever happens,
// also when the work raises.
#include "screens/KTForm.h"

class TBevel;
class TGauge;
class TLabel;

class TfrmShowStatus : public TKTForm {
    DECLARE_CLASS(TfrmShowStatus, TKTForm)
    explicit TfrmShowStatus(TComponent* owner) : TKTForm(owner) {}

    TBevel* Bevel1 = nullptr;
    TLabel* Label1 = nullptr;
    TGauge* StatusBar = nullptr;

    /// Shows the window with the caption (in the screen's characters; empty: the language
    /// package's "sProgress"); the gauge runs from
    /// min to max, and is hidden when both are 0.
    void StartProgress(const std::string& caption, int min, int max);
    /// One step further, never past the maximum.
    void StepProgress();
    void FinishProgress();

private:
    void PaintNow();
};

/// Starts the progress window on construction and finishes it on destruction.
class TProgressScope {
public:
    TProgressScope(TfrmShowStatus& window, const std::string& caption, int min, int max)
        : window_(window) {
        window_.StartProgress(caption, min, max);
    }
    ~TProgressScope() { window_.FinishProgress(); }
    TProgressScope(const TProgressScope&) = delete;
    TProgressScope& operator=(const TProgressScope&) = delete;
    void Step() { window_.StepProgress(); }

private:
    TfrmShowStatus& window_;
};
