#pragma once
// TKTForm, the root form of every window of the module. It carries the form's code converter
// and language controller, relabels the form (and a data module) from the language packages
// named after their classes, gives glyph buttons a generated disabled image, and adapts the
// fonts to the user-interface code page.
//
// Heirs that bind their own OnCreate or OnShow handler call TKTForm::FormCreate /
// TKTForm::FormShow first.
#include "localisation/CodeConverter.h"
#include "localisation/LanguageController.h"
#include "platform/controls/Forms.h"
#include "platform/widgets/Dialogs.h"

#include <string>

class TBitmap;

class TKTForm : public TForm {
    DECLARE_CLASS(TKTForm, TForm)
    explicit TKTForm(TComponent* owner);
    ~TKTForm() override;

    // ---- designed components ----
    TCodeConverter* KtConverter = nullptr;
    TKtLangController* LangController = nullptr;

    /// The form's code conversion has run (ConvertCodePage runs it once).
    bool Converted = false;
    /// Translate the form when it is shown.
    bool TranslateOnShow = true;

    /// Applies the language packages of the target's class (with its ancestors up to, not
    /// including, the platform's form class, base first) to the target form.
    virtual void TranslateForm(TComponent* target, bool withAncestors);
    /// The same for a data module: its ancestors up to its root class.
    virtual void TranslateModule(TComponent* target, bool withAncestors);

    /// Runs the converter over the whole form, once.
    void ConvertCodePage();
    void TranslateSelf(bool withAncestors) { TranslateForm(this, withAncestors); }
    std::string GetSystemCodePage() const;
    std::string GetUICodePage() const;
    std::string GetDBCodePage() const;
    int GetUIConvertMode() const;
    int GetDBConvertMode() const;
    /// The converter's message dialog.
    int CodeMessageDlg(const std::string& text, TMsgDlgType dialogType, TMsgDlgButtons buttons);
    /// `text` := `defaultText` (converted for the screen when `convert`), replaced by the value
    /// of `key` in the package of `className` when it has one.
    void GetLangText(const std::string& className, const std::string& key, std::string& text,
                     bool convert, const std::string& defaultText);
    /// The refusal of an entry too long for its field, in the form's language.
    std::string FieldTooLongText(const std::string& label, int size, int bytes);

    // Handlers bound by the form file.
    void FormCreate(TObject* sender);
    void FormShow(TObject* sender);

private:
    void ApplyPackages(TComponent* target, const std::vector<std::string>& classNames);
};

/// Turns a one-image glyph into two images: the unchanged one on the left and the disabled
/// look (an embossed outline in the button colours) on the right. Glyphs that already hold
/// more than one image are left alone.
void MakeDisabledGlyph(TBitmap& glyph);
