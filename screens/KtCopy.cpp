/*
 * Runs the copy dialog of a document. ShowCopyDialog creates the form, SetupCopyFields binds up to
 * CopyKeyRows key rows to the fields named in a comma list, and the form is shown modally. OK on
 * the source page collects the typed keys and asks the owner, through ICopySourceLoader, to load
 * that document. On success the dialog moves to the destination page and gives BBOK the mrOk
 * result. An mrOk close passes through CheckCopyKeys, and only then are the loaded values handed
 * back.
 */
#include "screens/KtCopy.h"

#include "controls/F2Button.h"
#include "platform/controls/Keys.h"
#include "platform/dataaware/DBCtrls.h"
#include "platform/datasets/DB.h"
#include "platform/datasets/Fields.h"
#include "platform/widgets/Buttons.h"
#include "platform/widgets/ComCtrls.h"
#include "platform/widgets/Dialogs.h"
#include "platform/widgets/StdCtrls.h"
#include "screens/RadicalCF.h"

#include <memory>

namespace {

// Splits on commas, trims each name and drops empty ones: " A, ,B " gives {"A", "B"}. A trailing
// comma sets start to the size, so the last pass reads an empty tail and stops at npos.
std::vector<std::string> SplitFields(const std::string& list) {
    std::vector<std::string> names;
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t comma = list.find(',', start);
        std::string name = Trim(list.substr(start, comma - start));
        if (!name.empty())
            names.push_back(name);
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return names;
}

// Zero-based row to the form file's one-based name: ("edSource", 0) gives "edSource1".
std::string Numbered(const char* prefix, int i) {
    return prefix + std::to_string(i + 1);
}

} // namespace

const TClassInfo& TfrmCopy::StaticClass() {
    return DescribeClass<TfrmCopy>([](TClassBuilder<TfrmCopy>& c) {
        c.FormFile("screens/KtCopy.form");
        c.Field("PageControl1", &TfrmCopy::PageControl1);
        c.Field("tbsSource", &TfrmCopy::tbsSource);
        c.Field("tbsDest", &TfrmCopy::tbsDest);
        c.Field("BBOK", &TfrmCopy::BBOK);
        c.Field("BBCancel", &TfrmCopy::BBCancel);
        c.Field("BBPrior", &TfrmCopy::BBPrior);
        c.Method("FormCreate", &TfrmCopy::FormCreate);
        c.Method("FormCloseQuery", &TfrmCopy::FormCloseQuery);
        c.Method("FormKeyDown", &TfrmCopy::FormKeyDown);
        c.Method("FormKeyPress", &TfrmCopy::FormKeyPress);
        c.Method("BBOKClick", &TfrmCopy::BBOKClick);
    });
}
REGISTER_CLASS(TfrmCopy)

void TfrmCopy::FormCreate(TObject* sender) {
    TKTForm::FormCreate(sender);
    // A control that is missing, or is of another type, leaves a null entry in its row.
    for (int i = 0; i < CopyKeyRows; ++i) {
        edSource[i] = dynamic_cast<TEdit*>(FindComponent(Numbered("edSource", i)));
        lblSource[i] = dynamic_cast<TLabel*>(FindComponent(Numbered("lblSource", i)));
        edDest[i] = dynamic_cast<TDBEdit*>(FindComponent(Numbered("edDest", i)));
        lblDest[i] = dynamic_cast<TLabel*>(FindComponent(Numbered("lblDest", i)));
        btnDest[i] = dynamic_cast<TF2Button*>(FindComponent(Numbered("btnDest", i)));
    }
    PageControl1->SetActivePage(tbsSource);
}

bool TfrmCopy::SetupCopyFields(TDataSet* dataSet, TDataSource* dataSource,
                               const std::string& fieldList) {
    std::vector<std::string> names = SplitFields(fieldList);
    // Ten names fill only the first eight rows; rows past the list's count are not touched here.
    const int count = std::min(static_cast<int>(names.size()), CopyKeyRows);
    for (int i = 0; i < count; ++i) {
        // With at least one name, a null data set fails like an unknown field.
        TField* field = dataSet ? dataSet->FindField(names[i]) : nullptr;
        if (!field) {
            MessageDlg("Error happend in KtCopy", mtError, {mbOK});
            return false;
        }
        // The destination edit is bound to the field itself, so what is typed there goes into the
        // record behind dataSource.
        edDest[i]->SetDataSource(dataSource);
        edDest[i]->SetDataField(field->FieldName());
        lblSource[i]->SetCaption(field->DisplayLabel());
        lblDest[i]->SetCaption(field->DisplayLabel());
        std::string text = field->Text();
        // The source edit starts with the field's current text, in screen characters when
        // KtConverter is set.
        edSource[i]->SetText(KtConverter ? KtConverter->ToScreenText(text) : text);
        for (TControl* control :
             std::initializer_list<TControl*>{lblSource[i], edSource[i], lblDest[i], edDest[i]})
            control->SetVisible(true);
        // The last key is numbered by the new document, not looked up.
        btnDest[i]->SetVisible(count > 1 && i < count - 1);
    }
    return true;
}

void TfrmCopy::RefuseEmptyKey(int row, TWinControl* edit) {
    std::string notEmpty;
    GetLangText("TfrmCopy", "sNotEmpty", notEmpty, true, " 不可空白 !");
    MessageDlg(lblDest[row]->Caption() + notEmpty, mtError, {mbOK});
    if (edit->CanFocus() && Visible())
        FocusControl(edit);
}

bool TfrmCopy::GetSourceKeys() {
    // Hidden rows are skipped. Each text is converted back from screen characters before the blank
    // test, and the first blank row returns false with SourceKeys partly filled.
    SourceKeys.clear();
    for (int i = 0; i < CopyKeyRows; ++i) {
        if (!edSource[i]->Visible())
            continue;
        std::string text = edSource[i]->Text();
        if (KtConverter)
            text = VarToStr(KtConverter->FromScreen(text));
        if (Trim(text).empty()) {
            RefuseEmptyKey(i, edSource[i]);
            return false;
        }
        SourceKeys.push_back(text);
    }
    return true;
}

void TfrmCopy::BBOKClick(TObject*) {
    if (PageControl1->ActivePage() != tbsSource)
        return;
    if (!GetSourceKeys())
        return;
    // An owner without ICopySourceLoader, or a refused load, keeps the dialog on the source page.
    auto* loader = dynamic_cast<ICopySourceLoader*>(Owner());
    std::vector<Variant> keys(SourceKeys.begin(), SourceKeys.end());
    if (!loader || !loader->LoadCopySource(VarArrayOf(keys), HeadValues, Extras, BodyRows))
        return;
    PageControl1->SetActivePage(tbsDest);
    // BBOK carries mrOk only after a load, so an OK close then leads to FormCloseQuery's
    // destination check.
    BBOK->SetModalResult(mrOk);
    if (edDest[0]->CanFocus() && Visible())
        FocusControl(edDest[0]);
}

bool TfrmCopy::CheckCopyKeys() {
    // Unless AllowEmptyKeys is set, each shown row needs text in both edits. The first blank row
    // reports and focuses its destination edit.
    DestKeys.clear();
    for (int i = 0; i < CopyKeyRows; ++i) {
        if (!edSource[i]->Visible() || !edDest[i]->Visible())
            continue;
        if (!AllowEmptyKeys &&
            (Trim(edSource[i]->Text()).empty() || Trim(edDest[i]->Text()).empty())) {
            RefuseEmptyKey(i, edDest[i]);
            return false;
        }
        DestKeys.push_back(edDest[i]->Text());
    }
    return true;
}

void TfrmCopy::FormCloseQuery(TObject*, bool& canClose) {
    // Closes other than mrOk are never held back.
    if (ModalResult() == mrOk)
        canClose = CheckCopyKeys();
}

void TfrmCopy::LookupWithOwner(TWinControl* control) {
    if (auto* screen = dynamic_cast<TfrmRadical*>(Owner())) {
        Word key = VK_F2;
        screen->LookupF2(key, control);
    }
}

void TfrmCopy::FormKeyDown(TObject*, Word& key, TShiftState shift) {
    // F2 is consumed even when the owner cannot look up. Up and Down move focus back and forward
    // through WM_NEXTDLGCTL (wParam 1 for previous, 0 for next) and are cleared, so the focused
    // control does not act on them.
    if (key == VK_F2) {
        LookupWithOwner(ActiveControl());
        key = 0;
    } else if (key == VK_UP || key == VK_DOWN) {
        Perform(WM_NEXTDLGCTL, key == VK_UP ? 1 : 0, 0);
        key = 0;
    }
}

void TfrmCopy::FormKeyPress(TObject*, char32_t& key) {
    if (key != U'\r')
        return;
    key = 0;
    Perform(WM_NEXTDLGCTL, 0, 0);
}

void TfrmCopy::WndProc(TMessage& message) {
    // The control to look up arrives in LParam; other messages go to the base form.
    if (message.Msg == WM_LOOKUP_F2) {
        LookupWithOwner(reinterpret_cast<TWinControl*>(message.LParam));
        return;
    }
    TKTForm::WndProc(message);
}

bool ShowCopyDialog(TComponent* owner, TDataSet* dataSet, TDataSource* dataSource, bool allowEmpty,
                    Variant& r1, Variant& r2, Variant& r3, const std::string& fieldList) {
    // The unique_ptr frees the dialog on every return. A false return, from a failed setup or a
    // close other than mrOk, leaves r1, r2 and r3 unchanged.
    std::unique_ptr<TfrmCopy, TFreeObject> dialog(NewObject<TfrmCopy>(owner));
    if (dialog->WindowState() == wsMinimized)
        dialog->SetWindowState(wsNormal);
    dialog->AllowEmptyKeys = allowEmpty;
    dialog->ConvertCodePage();
    if (!dialog->SetupCopyFields(dataSet, dataSource, fieldList))
        return false;
    if (dialog->ShowModal() != mrOk)
        return false;
    r1 = dialog->Extras;
    r2 = dialog->BodyRows;
    r3 = dialog->HeadValues;
    return true;
}
