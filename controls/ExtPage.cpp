/*
 * Owner-draws page-control tabs. The active tab is inset by 2 pixels and filled in active-caption
 * colours with a bold caption. Other tabs use inactive-caption colours, with a non-bold caption
 * moved 2 pixels down. Each caption is centred in its tab. When an OnDrawTab handler is assigned,
 * the base class draws the tab instead.
 */
#include "controls/ExtPage.h"

const TClassInfo& TExtPageControl::StaticClass() {
    return DescribeClass<TExtPageControl>(
        [](TClassBuilder<TExtPageControl>& c) { c.Event("OnDrawTab", &TPageControl::OnDrawTab); });
}
REGISTER_CLASS(TExtPageControl)

TExtPageControl::TExtPageControl(TComponent* owner) : TPageControl(owner) {
    SetOwnerDraw(true);
}

// An assigned handler takes precedence over all of the drawing below.
void TExtPageControl::DrawTab(int tabIndex, const TRect& rect, bool active, TCanvas& canvas) {
    if (OnDrawTab) {
        TPageControl::DrawTab(tabIndex, rect, active, canvas);
        return;
    }
    TRect tab = rect;
    canvas.Font()->Assign(Font());
    TFontStyles style = canvas.Font()->Style();
    if (active) {
        tab = Rect(tab.Left + 2, tab.Top + 2, tab.Right - 2, tab.Bottom - 2);
        canvas.Font()->SetColor(clCaptionText);
        canvas.Font()->SetStyle(style.Include(fsBold));
        canvas.Brush()->SetColor(clActiveCaption);
    } else {
        canvas.Font()->SetColor(clInactiveCaptionText);
        canvas.Font()->SetStyle(style.Exclude(fsBold));
        canvas.Brush()->SetColor(clInactiveCaption);
    }
    canvas.Brush()->SetStyle(bsSolid);
    canvas.FillRect(tab);
    if (!active)
        tab.Top += 2;
    // A tab with no page is still filled, but gets no caption.
    TTabSheet* page = PageForTab(tabIndex);
    if (!page)
        return;
    std::string caption = page->Caption();
    TSize size = canvas.TextExtent(caption);
    canvas.Brush()->SetStyle(bsClear);
    canvas.TextRect(tab, tab.Left + (tab.Width() - size.cx) / 2,
                    tab.Top + (tab.Height() - size.cy) / 2, caption);
    canvas.Brush()->SetStyle(bsSolid);
}
