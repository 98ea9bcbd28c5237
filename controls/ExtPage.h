#pragma once
// TExtPageControl: the page control of the screens, whose tabs it always draws itself: the
// active tab in the active-caption colours and bold, the others in the inactive-caption
// colours. An OnDrawTab handler, when assigned, draws the tabs instead.
#include "platform/widgets/ComCtrls.h"

class TExtPageControl : public TPageControl {
    DECLARE_CLASS(TExtPageControl, TPageControl)
    explicit TExtPageControl(TComponent* owner);

    void DrawTab(int tabIndex, const TRect& rect, bool active, TCanvas& canvas) override;
};
