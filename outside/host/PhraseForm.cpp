/*
 * Lets the person pick a common phrase from a list box into an edit box. A single click copies the
 * chosen phrase into the edit; a double click also closes the form with OK.
 */
#include "outside/host/PhraseForm.h"

const TClassInfo& TfrmPhrases::StaticClass() {
    return DescribeClass<TfrmPhrases>([](TClassBuilder<TfrmPhrases>& c) {
        c.FormFile("outside/host/PhraseForm.form");
        c.Field("edText", &TfrmPhrases::edText);
        c.Field("lstPhrases", &TfrmPhrases::lstPhrases);
        c.Field("btnOK", &TfrmPhrases::btnOK);
        c.Field("btnCancel", &TfrmPhrases::btnCancel);
        c.Method("lstPhrasesClick", &TfrmPhrases::lstPhrasesClick);
        c.Method("lstPhrasesDblClick", &TfrmPhrases::lstPhrasesDblClick);
    });
}
REGISTER_CLASS(TfrmPhrases)

void TfrmPhrases::SetPhrases(const std::vector<std::string>& phrases) {
    lstPhrases->Items()->Clear();
    for (const std::string& phrase : phrases)
        lstPhrases->Items()->Add(phrase);
}

// ItemIndex is negative when nothing is selected; the edit is then left as it is.
void TfrmPhrases::lstPhrasesClick(TObject*) {
    int index = lstPhrases->ItemIndex();
    if (index >= 0)
        edText->SetText(lstPhrases->Items()->Strings(index));
}

// Closing needs a selected item, so a double click on empty space does nothing.
void TfrmPhrases::lstPhrasesDblClick(TObject*) {
    if (lstPhrases->ItemIndex() >= 0)
        SetModalResult(mrOk);
}
