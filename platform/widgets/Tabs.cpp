/*
 * Draws a row of tab captions side by side, each as wide as its text plus padding, and turns left
 * clicks on them into a selection. The OnChange hook that the constructor sets on the tab strings
 * keeps the selected index inside the list and repaints. TabEdges is the one source of tab
 * geometry, and both hit testing and painting use it, so they always agree.
 */
#include "platform/widgets/Tabs.h"

#include "platform/graphics/Graphics.h"

namespace {

constexpr int TabPadding = 8;

} // namespace

const TClassInfo& TTabSet::StaticClass() {
    return DescribeClass<TTabSet>([](TClassBuilder<TTabSet>& c) {
        PublishVisual(c);
        PublishFont(c);
        PublishColor(c);
        PublishFocus(c);
        c.Object("Tabs", &TTabSet::Tabs, &TTabSet::SetTabs);
        c.Prop("TabIndex", &TTabSet::TabIndex, &TTabSet::SetTabIndex);
        c.Event("OnChange", &TTabSet::OnChange);
        c.Event("OnClick", &TControl::OnClick);
    });
}
REGISTER_CLASS(TTabSet)

TTabSet::TTabSet(TComponent* owner) : TCustomControl(owner) {
    SetBounds(0, 0, 185, 21);
    // Shrinking the list pulls a selection past the end back to the last tab, or to -1 when the
    // list is empty. This path does not call OnChange.
    tabs_->OnChange = [this](TObject*) {
        if (tabIndex_ >= tabs_->Count())
            tabIndex_ = tabs_->Count() - 1;
        Invalidate();
    };
}

void TTabSet::SetTabIndex(int index) {
    if (index < 0 || index >= tabs_->Count())
        index = -1;
    if (index == tabIndex_)
        return;
    bool allowChange = true;
    // The handler gets the proposed index and can clear allowChange to keep the current tab. While
    // loading, the new value is taken without asking.
    if (OnChange && !IsLoading())
        OnChange(this, index, allowChange);
    if (!allowChange)
        return;
    tabIndex_ = index;
    Invalidate();
}

std::vector<int> TTabSet::TabEdges() const {
    std::vector<int> edges{0};
    for (int i = 0; i < tabs_->Count(); ++i)
        edges.push_back(edges.back() + MeasureText(*Font(), tabs_->Strings(i)).cx + 2 * TabPadding);
    return edges;
}

int TTabSet::TabAt(int x, int y) const {
    if (y < 0 || y >= Height())
        return -1;
    std::vector<int> edges = TabEdges();
    // A point right of the last edge lies on no tab and falls through to -1.
    for (int i = 0; i + 1 < static_cast<int>(edges.size()); ++i)
        if (x >= edges[i] && x < edges[i + 1])
            return i;
    return -1;
}

void TTabSet::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    TCustomControl::MouseDown(button, shift, x, y);
    int tab = TabAt(x, y);
    if (button == mbLeft && tab >= 0) {
        SetTabIndex(tab);
        // Click fires after SetTabIndex even when OnChange refused the change.
        Click();
    }
}

void TTabSet::Paint() {
    TCanvas* canvas = Canvas();
    canvas->Brush()->SetColor(Color());
    canvas->FillRect(ClientRect());
    std::vector<int> edges = TabEdges();
    for (int i = 0; i < tabs_->Count(); ++i) {
        TRect tab = Rect(edges[i], 0, edges[i + 1], Height());
        canvas->Brush()->SetColor(i == tabIndex_ ? clWindow : clBtnFace);
        canvas->Rectangle(tab);
        // A clear brush keeps TextOut from painting over the tab's fill. The solid style is
        // restored before the next tab's rectangle.
        canvas->Brush()->SetStyle(bsClear);
        canvas->TextOut(tab.Left + TabPadding, 3, tabs_->Strings(i));
        canvas->Brush()->SetStyle(bsSolid);
    }
}
