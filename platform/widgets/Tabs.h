#pragma once
// TTabSet: a row of tabs without pages; the screen decides what a tab shows.
#include "platform/components/Classes.h"
#include "platform/controls/Controls.h"

#include <memory>

/// OnChange(Sender, NewTab, AllowChange): a handler may refuse the change.
using TTabChangeEvent = TEvent<TObject*, int, bool&>;

class TTabSet : public TCustomControl {
    DECLARE_CLASS(TTabSet, TCustomControl)
    explicit TTabSet(TComponent* owner);

    TStrings* Tabs() const { return tabs_.get(); }
    void SetTabs(TStrings* tabs) { tabs_->Assign(tabs); }
    /// The selected tab; -1 none.
    int TabIndex() const { return tabIndex_; }
    /// Selects a tab after OnChange allowed it; an index out of range selects none.
    void SetTabIndex(int index);
    /// The tab at a point of the control; -1 none.
    int TabAt(int x, int y) const;

    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;

    TTabChangeEvent OnChange;

protected:
    void Paint() override;

private:
    std::unique_ptr<TStrings> tabs_ = std::make_unique<TStrings>();
    int tabIndex_ = -1;

    /// Left edge of each tab, and one past the last.
    std::vector<int> TabEdges() const;
};
