#pragma once
// The sign-off inbox window: the jobs waiting for the user, one line each; the user opens the
// document of the chosen job (read-only, in a window of its own), and approves it or returns
// it with the opinion typed below the list. Every decision goes through the workflow engine,
// which checks that the user is the job's approver; a refusal is shown with its reason.
#include "outside/host/SignOffEngine.h"
#include "platform/controls/Forms.h"
#include "platform/widgets/ExtCtrls.h"
#include "platform/widgets/Grids.h"
#include "platform/widgets/StdCtrls.h"

#include <functional>
#include <string>
#include <vector>

class TfrmSignOffInbox : public TForm {
    DECLARE_CLASS(TfrmSignOffInbox, TForm)
    explicit TfrmSignOffInbox(TComponent* owner) : TForm(owner) {}

    TStringGrid* gdJobs = nullptr;
    TMemo* memOpinion = nullptr;
    TButton* btnOpen = nullptr;
    TButton* btnApprove = nullptr;
    TButton* btnReturn = nullptr;
    TButton* btnClose = nullptr;

    /// Works the user's jobs through the engine; `open` shows a job's document read-only.
    void Setup(TSignOffEngine* engine, std::string user, std::function<void(int job)> open);
    /// Reads the user's waiting jobs again.
    void Refill();
    /// The jobs listed, in grid order.
    const std::vector<TSignOffJob>& Jobs() const { return jobs_; }
    /// The job of the selected line; nullptr when the list is empty.
    const TSignOffJob* SelectedJob() const;

    void btnOpenClick(TObject* sender);
    void btnApproveClick(TObject* sender);
    void btnReturnClick(TObject* sender);
    void gdJobsDblClick(TObject* sender) { btnOpenClick(sender); }

private:
    TSignOffEngine* engine_ = nullptr;
    std::string user_;
    std::function<void(int)> open_;
    std::vector<TSignOffJob> jobs_;

    /// Runs a decision; a refusal is shown with its reason and changes nothing.
    void Decide(const std::function<void(const TSignOffJob&)>& decision);
};
