#pragma once
// The look-up window's common phrases: the text being edited above the phrase list; picking a
// phrase puts it into the text, which the person may still change before OK.
#include "platform/controls/Forms.h"
#include "platform/widgets/StdCtrls.h"

#include <string>
#include <vector>

class TfrmPhrases : public TForm {
    DECLARE_CLASS(TfrmPhrases, TForm)
    explicit TfrmPhrases(TComponent* owner) : TForm(owner) {}

    TEdit* edText = nullptr;
    TListBox* lstPhrases = nullptr;
    TButton* btnOK = nullptr;
    TButton* btnCancel = nullptr;

    void SetPhrases(const std::vector<std::string>& phrases);

    void lstPhrasesClick(TObject* sender);
    void lstPhrasesDblClick(TObject* sender);
};
