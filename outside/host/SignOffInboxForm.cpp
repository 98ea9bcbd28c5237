/*
 * Shows the user's waiting sign-off jobs in a grid and lets the user open, approve or return the
 * selected one. Setup supplies the engine, user and open callback, then fills the grid. Until then
 * the list stays empty and Decide does nothing. Every button hands its work to Decide, which shows
 * any Exception in a dialog and reloads the grid afterwards.
 */
#include "outside/host/SignOffInboxForm.h"

#include "outside/host/SignOffQueue.h"
#include "platform/rtl/Exceptions.h"
#include "platform/widgets/Dialogs.h"

const TClassInfo& TfrmSignOffInbox::StaticClass() {
    return DescribeClass<TfrmSignOffInbox>([](TClassBuilder<TfrmSignOffInbox>& c) {
        c.FormFile("outside/host/SignOffInboxForm.form");
        c.Field("gdJobs", &TfrmSignOffInbox::gdJobs);
        c.Field("memOpinion", &TfrmSignOffInbox::memOpinion);
        c.Field("btnOpen", &TfrmSignOffInbox::btnOpen);
        c.Field("btnApprove", &TfrmSignOffInbox::btnApprove);
        c.Field("btnReturn", &TfrmSignOffInbox::btnReturn);
        c.Field("btnClose", &TfrmSignOffInbox::btnClose);
        c.Method("btnOpenClick", &TfrmSignOffInbox::btnOpenClick);
        c.Method("btnApproveClick", &TfrmSignOffInbox::btnApproveClick);
        c.Method("btnReturnClick", &TfrmSignOffInbox::btnReturnClick);
        c.Method("gdJobsDblClick", &TfrmSignOffInbox::gdJobsDblClick);
    });
}
REGISTER_CLASS(TfrmSignOffInbox)

namespace {

// Codes other than "0" to "3" are shown as they are.
std::string ActionCaption(const std::string& action) {
    if (action == "0")
        return "审核";
    if (action == "1")
        return "取消审核";
    if (action == "2")
        return "作废";
    if (action == "3")
        return "取消作废";
    return action;
}

} // namespace

void TfrmSignOffInbox::Setup(TSignOffEngine* engine, std::string user,
                             std::function<void(int)> open) {
    engine_ = engine;
    user_ = std::move(user);
    open_ = std::move(open);
    SetCaption(Caption() + " - " + user_);
    Refill();
}

void TfrmSignOffInbox::Refill() {
    jobs_ = engine_ ? engine_->Inbox(user_) : std::vector<TSignOffJob>();
    const char* const titles[] = {"序号", "送签时间", "送签人", "要求", "程序", "单据"};
    // Two rows at least, the title row plus one data row, even when the inbox is empty.
    gdJobs->SetRowCount(std::max<int>(2, static_cast<int>(jobs_.size()) + 1));
    for (int c = 0; c < 6; ++c) {
        gdJobs->SetCells(c, 0, titles[c]);
        // Row 1 is cleared first so no job stays on screen once the inbox is empty.
        gdJobs->SetCells(c, 1, "");
    }
    for (size_t i = 0; i < jobs_.size(); ++i) {
        const TSignOffJob& job = jobs_[i];
        const std::string cells[] = {std::to_string(job.Number),
                                     ReadableStamp(job.Queued),
                                     job.Sender,
                                     ActionCaption(job.Action),
                                     job.Program,
                                     job.KeyText};
        for (int c = 0; c < 6; ++c)
            gdJobs->SetCells(c, static_cast<int>(i) + 1, cells[c]);
    }
    gdJobs->SetRow(1);
    // With no jobs, all three action buttons are disabled.
    for (TButton* button : {btnOpen, btnApprove, btnReturn})
        button->SetEnabled(!jobs_.empty());
}

const TSignOffJob* TfrmSignOffInbox::SelectedJob() const {
    // Grid row 1 is jobs_[0]; the title row or a row past the jobs gives nullptr.
    int index = gdJobs->Row() - 1;
    return index >= 0 && index < static_cast<int>(jobs_.size()) ? &jobs_[index] : nullptr;
}

void TfrmSignOffInbox::btnOpenClick(TObject*) {
    // Going through Decide means a failing open is shown as an error and the list is reloaded
    // afterwards.
    if (const TSignOffJob* job = SelectedJob(); job && open_)
        Decide([this](const TSignOffJob& chosen) { open_(chosen.Number); });
}

void TfrmSignOffInbox::btnApproveClick(TObject*) {
    Decide([this](const TSignOffJob& job) {
        // The opinion is cleared only when Approve returns without throwing.
        engine_->Approve(user_, job.Number, memOpinion->Text());
        memOpinion->SetText("");
    });
}

void TfrmSignOffInbox::btnReturnClick(TObject*) {
    Decide([this](const TSignOffJob& job) {
        engine_->Return(user_, job.Number, memOpinion->Text());
        memOpinion->SetText("");
    });
}

void TfrmSignOffInbox::Decide(const std::function<void(const TSignOffJob&)>& decision) {
    const TSignOffJob* job = SelectedJob();
    // Only Exception is caught, so other errors pass through without a reload.
    if (!job || !engine_)
        return;
    try {
        decision(*job);
    } catch (const Exception& error) {
        MessageDlg(error.Message(), mtError, {mbOK});
    }
    // Reloaded after both success and failure, so a job decided elsewhere drops out of the list.
    Refill();
}
