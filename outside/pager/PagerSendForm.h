#pragma once
// The pager's send window: the recipients (user codes separated by ";" or ",") and the
// message, which the sender may still change before sending.
#include "platform/controls/Forms.h"
#include "platform/widgets/StdCtrls.h"

#include <string>
#include <vector>

class TfrmPagerSend : public TForm {
    DECLARE_CLASS(TfrmPagerSend, TForm)
    explicit TfrmPagerSend(TComponent* owner) : TForm(owner) {}

    TLabel* lblTo = nullptr;
    TEdit* edTo = nullptr;
    TMemo* memText = nullptr;
    TButton* btnOK = nullptr;
    TButton* btnCancel = nullptr;

    /// The user codes entered, trimmed, each once, in the order given.
    std::vector<std::string> Recipients() const;
};
