#pragma once
// The look-up window's character picker: symbols, units and letters that are hard to type,
// as a grid; clicking one appends it to the text, which OK hands back. Only characters the
// database code page (936) can store are offered.
#include "platform/controls/Forms.h"
#include "platform/widgets/Grids.h"
#include "platform/widgets/StdCtrls.h"

class TfrmCharacters : public TForm {
    DECLARE_CLASS(TfrmCharacters, TForm)
    explicit TfrmCharacters(TComponent* owner) : TForm(owner) {}

    TStringGrid* gdCharacters = nullptr;
    TEdit* edText = nullptr;
    TButton* btnOK = nullptr;
    TButton* btnCancel = nullptr;

    void FormCreate(TObject* sender);
    void gdCharactersClick(TObject* sender);
};
