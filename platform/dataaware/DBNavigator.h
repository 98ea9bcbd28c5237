#pragma once
// TDBNavigator: the row of buttons that moves through a dataset and edits it - first, prior,
// next, last, insert, delete, edit, post, cancel, refresh. Each button is enabled only when its
// action makes sense in the dataset's state; Hints holds one hint per button in that order.
#include "platform/components/Classes.h"
#include "platform/controls/Controls.h"
#include "platform/datasets/DB.h"

#include <memory>

enum TNavigateBtn {
    nbFirst,
    nbPrior,
    nbNext,
    nbLast,
    nbInsert,
    nbDelete,
    nbEdit,
    nbPost,
    nbCancel,
    nbRefresh
};
const TEnumInfo& TypeInfoOf(TNavigateBtn);
using TNavButtonSet = TSet<TNavigateBtn>;

/// BeforeAction and OnClick(Sender, Button); BeforeAction may raise Abort to stop the action.
using TNavClickEvent = TEvent<TObject*, TNavigateBtn>;

class TDBNavigator : public TCustomControl {
    DECLARE_CLASS(TDBNavigator, TCustomControl)
    explicit TDBNavigator(TComponent* owner);
    ~TDBNavigator() override;

    TDataSource* DataSource() const;
    void SetDataSource(TDataSource* source);
    TNavButtonSet VisibleButtons() const { return visibleButtons_; }
    void SetVisibleButtons(TNavButtonSet buttons);
    /// One hint per button in the order of TNavigateBtn; a missing line gives the default.
    TStrings* Hints() const { return hints_.get(); }
    void SetHints(TStrings* hints) { hints_->Assign(hints); }
    /// The hint a button shows.
    std::string ButtonHint(TNavigateBtn button) const;
    /// Asks before deleting (through a message dialog).
    bool ConfirmDelete() const { return confirmDelete_; }
    void SetConfirmDelete(bool confirm) { confirmDelete_ = confirm; }

    bool ButtonEnabled(TNavigateBtn button) const;
    /// Performs the button's action as a click of the button would.
    void BtnClick(TNavigateBtn button);

    TNavClickEvent BeforeAction;
    TNavClickEvent OnClick;

protected:
    void Paint() override;

private:
    class TNavDataLink;
    std::unique_ptr<TNavDataLink> dataLink_;
    std::unique_ptr<TStrings> hints_ = std::make_unique<TStrings>();
    TNavButtonSet visibleButtons_;
    bool confirmDelete_ = true;

    void RunAction(TDataSet* dataSet, TNavigateBtn button);
};
