#pragma once
// Keeps the selected item of a combo box while its items or style change (new item texts
// would otherwise move or lose the selection).
#include "platform/widgets/StdCtrls.h"

class TKeptItemIndex {
public:
    /// Remembers the index when the component is a combo box; does nothing otherwise.
    explicit TKeptItemIndex(TComponent* component)
        : comboBox_(dynamic_cast<TCustomComboBox*>(component)),
          itemIndex_(comboBox_ ? comboBox_->ItemIndex() : -1) {}
    ~TKeptItemIndex() {
        if (comboBox_ && itemIndex_ < comboBox_->Items()->Count())
            comboBox_->SetItemIndex(itemIndex_);
    }
    TKeptItemIndex(const TKeptItemIndex&) = delete;
    TKeptItemIndex& operator=(const TKeptItemIndex&) = delete;

private:
    TCustomComboBox* comboBox_;
    int itemIndex_;
};
