/*
 * Provides the behaviour of the module's root form. Every live form is kept in one list, and while
 * the list is non-empty the platform's field-too-long hook asks the newest form for its text.
 * FormCreate adjusts each component (clears its ImeName, changes its font when the UI code page is
 * 437, gives glyph buttons a disabled image), FormShow translates the form from its language
 * packages, and ConvertCodePage runs the converter once. The translate methods collect class names
 * base first and apply each package found. The code-page and convert-mode getters fall back to
 * fixed values without a converter.
 */
#include "screens/KTForm.h"

#include "controls/GSpdBtn.h"
#include "controls/KtrEdit.h"
#include "platform/dataaware/DBCtrls.h"
#include "platform/graphics/Bitmaps.h"
#include "platform/rtl/FileUtils.h"
#include "platform/widgets/Buttons.h"
#include "runtime/PropHelpers.h"

#include <algorithm>
#include <vector>

namespace {

/// The module's forms, the latest last: an entry too long for its field is refused in the
/// language of the latest one (the data-aware controls ask through one hook).
std::vector<TKTForm*>& LiveForms() {
    // A function-local static, so the list exists before the first form's constructor uses it.
    static std::vector<TKTForm*> forms;
    return forms;
}

/// Code page 437 shows the English texts; their fonts take the Latin face.
constexpr int EnglishFontCharset = 134;
constexpr const char* EnglishFontName = "Tahoma";

bool IsDark(TColor color) {
    int rgb = static_cast<int>(color);
    // Sums the three 8-bit channels (0..765) and calls below 384 dark: 0x7F7F7F sums to 381 and is
    // dark, 0x808080 sums to 384 and is not.
    int sum = (rgb & 0xFF) + ((rgb >> 8) & 0xFF) + ((rgb >> 16) & 0xFF);
    return sum < 384;
}

/// A pixel of the image's outline: a dark one, or a light one that touches the background.
bool IsMarked(const TBitmap& glyph, int x, int y, int width, TColor transparent) {
    if (IsDark(glyph.Pixel(x, y)))
        return true;
    auto at = [&](int px, int py) {
        // Neighbours outside the image are clamped back onto it; for an edge pixel that is the
        // pixel itself, which is not transparent, so the image border never counts as background.
        px = std::clamp(px, 0, width - 1);
        py = std::clamp(py, 0, glyph.Height() - 1);
        return glyph.Pixel(px, py) == transparent;
    };
    return at(x, y - 1) || at(x, y + 1) || at(x - 1, y) || at(x + 1, y);
}

void GiveDisabledImage(TSpeedButton* button) {
    // Only single-image glyphs that hold a picture are changed, so a second call finds NumGlyphs 2
    // and leaves the button alone.
    if (!button || button->NumGlyphs() != 1 || button->Glyph()->Empty())
        return;
    MakeDisabledGlyph(*button->Glyph());
    button->SetNumGlyphs(2);
}

void GiveDisabledImage(TBitBtn* button) {
    if (!button || button->NumGlyphs() != 1 || button->Glyph()->Empty())
        return;
    MakeDisabledGlyph(*button->Glyph());
    button->SetNumGlyphs(2);
}

/// Buttons with a glyph of their own, or an inner look-up button, get the disabled image.
void GiveButtonsDisabledImages(TComponent* component) {
    if (auto* edit = dynamic_cast<TKtBtnDBEdit*>(component))
        GiveDisabledImage(edit->Button());
    else if (auto* combo = dynamic_cast<TKtDBComboBox*>(component))
        GiveDisabledImage(combo->Button());
    else if (auto* speed = dynamic_cast<TSpeedButton*>(component))
        GiveDisabledImage(speed);
    else if (auto* bitButton = dynamic_cast<TBitBtn*>(component))
        GiveDisabledImage(bitButton);
}

} // namespace

void MakeDisabledGlyph(TBitmap& glyph) {
    glyph.SetPixelFormat(pf24bit);
    const int width = glyph.Width();
    const int height = glyph.Height();
    const TColor transparent = glyph.TransparentColor();
    // One flag per pixel, row-major at y * width + x; transparent pixels stay unmarked.
    std::vector<bool> marked(static_cast<std::size_t>(width * height), false);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (glyph.Pixel(x, y) != transparent)
                marked[y * width + x] = IsMarked(glyph, x, y, width, transparent);

    // The outline drawn twice: in the highlight colour one pixel down and right, then in the
    // shadow colour in place, over the button face.
    TBitmap disabled(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            disabled.SetPixel(x, y, clBtnFace);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (marked[y * width + x] && x + 1 < width && y + 1 < height)
                disabled.SetPixel(x + 1, y + 1, clBtnHighlight);
    // Drawn after the shifted highlight, so where both fall on one pixel the shadow wins;
    // highlights that would land past the right or bottom edge were dropped.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (marked[y * width + x])
                disabled.SetPixel(x, y, clBtnShadow);

    TBitmap original;
    // The copy keeps the original pixels while the glyph is resized to two images side by side: a
    // 16 by 16 glyph becomes 32 by 16, the original at x 0..15 and the disabled look at x 16..31.
    original.Assign(&glyph);
    glyph.SetSize(width * 2, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            glyph.SetPixel(x, y, original.Pixel(x, y));
            glyph.SetPixel(width + x, y, disabled.Pixel(x, y));
        }
    glyph.SetTransparentColor(transparent);
}

const TClassInfo& TKTForm::StaticClass() {
    return DescribeClass<TKTForm>([](TClassBuilder<TKTForm>& c) {
        c.FormFile("screens/KTForm.form");
        c.Field("KtConverter", &TKTForm::KtConverter);
        c.Field("LangController", &TKTForm::LangController);
        c.Method("FormCreate", &TKTForm::FormCreate);
        c.Method("FormShow", &TKTForm::FormShow);
    });
}
REGISTER_CLASS(TKTForm)

TKTForm::TKTForm(TComponent* owner) : TForm(owner) {
    // Only the first live form installs the hook; the hook reads the list on each call, so it
    // answers with the newest form.
    if (LiveForms().empty())
        SetFieldTooLongText([](const std::string& label, int size, int bytes) {
            return LiveForms().back()->FieldTooLongText(label, size, bytes);
        });
    LiveForms().push_back(this);
}

TKTForm::~TKTForm() {
    // The form leaves the list before the emptiness check, and the hook is removed with the last
    // form, so the hook only reaches forms still in the list.
    std::erase(LiveForms(), this);
    if (LiveForms().empty())
        SetFieldTooLongText(nullptr);
}

std::string TKTForm::FieldTooLongText(const std::string& label, int size, int bytes) {
    std::string pattern;
    // The pattern takes the label, the field size and the byte count in that order; the built-in
    // default stands when the package has no sFieldTooLong entry.
    GetLangText("TKTForm", "sFieldTooLong", pattern, true,
                "“%s”最多容纳%d个字节，输入的文字有%d个字节，没有写入，请缩短");
    return Format(pattern, label, size, bytes);
}

void TKTForm::FormCreate(TObject*) {
    // Both flags are reset on every create, so a new form converts once and translates on show.
    Converted = false;
    TranslateOnShow = true;
    const bool english = GetUICodePage() == "437";
    for (int i = 0; i < ComponentCount(); ++i) {
        TComponent* component = Components(i);
        if (HasProperty(component, "ImeName"))
            SetStrPropValue(component, "ImeName", "");
        if (english)
            if (auto* font = dynamic_cast<TFont*>(GetObjectPropByName(component, "Font"))) {
                font->SetCharset(EnglishFontCharset);
                font->SetName(EnglishFontName);
            }
        GiveButtonsDisabledImages(component);
    }
}

void TKTForm::FormShow(TObject*) {
    if (TranslateOnShow)
        TranslateSelf(true);
}

void TKTForm::ConvertCodePage() {
    // Without a converter the flag stays false, so a converter assigned later can still run once.
    if (Converted || !KtConverter)
        return;
    KtConverter->ConvertForm(this, true, true);
    Converted = true;
}

std::string TKTForm::GetSystemCodePage() const {
    // Without a converter every code page reads as "936", and both convert modes read as 0.
    return KtConverter ? KtConverter->SystemCodePage : "936";
}

std::string TKTForm::GetUICodePage() const {
    return KtConverter ? KtConverter->UICodePage : "936";
}

std::string TKTForm::GetDBCodePage() const {
    return KtConverter ? KtConverter->DBCodePage : "936";
}

int TKTForm::GetUIConvertMode() const {
    return KtConverter ? KtConverter->UIConvertKind : 0;
}

int TKTForm::GetDBConvertMode() const {
    return KtConverter ? KtConverter->DBConvertKind : 0;
}

int TKTForm::CodeMessageDlg(const std::string& text, TMsgDlgType dialogType,
                            TMsgDlgButtons buttons) {
    return KtConverter ? KtConverter->MessageDialog(text, dialogType, buttons)
                       : MessageDlg(text, dialogType, buttons);
}

void TKTForm::GetLangText(const std::string& className, const std::string& key, std::string& text,
                          bool convert, const std::string& defaultText) {
    text = defaultText;
    if (convert && KtConverter)
        text = KtConverter->ToScreenText(text);
    TDesignType designType = LangController ? LangController->DesignType() : dtClient;
    text = GetLangMessage(designType, className, key, text);
}

void TKTForm::TranslateForm(TComponent* target, bool withAncestors) {
    std::vector<std::string> names;
    if (!withAncestors) {
        names.push_back(target->ClassName());
    } else {
        // Walks from the target's class up to, not including, TForm or TCustomForm, inserting at
        // the front: for TKTConfirmDateForm the names are TKTForm, TfrmKTDialog,
        // TKTConfirmDateForm, so an heir's package is applied last.
        for (const TClassInfo* info = &target->ClassType();
             info && info != &TForm::StaticClass() && info != &TCustomForm::StaticClass();
             info = info->Parent())
            names.insert(names.begin(), info->Name());
    }
    ApplyPackages(target, names);
}

void TKTForm::TranslateModule(TComponent* target, bool withAncestors) {
    std::vector<std::string> names;
    if (!withAncestors) {
        names.push_back(target->ClassName());
    } else {
        // This walk also stops at TKTForm, so that class's package is not applied to a module.
        for (const TClassInfo* info = &target->ClassType();
             info && info != &TKTForm::StaticClass() && info != &TForm::StaticClass();
             info = info->Parent())
            names.insert(names.begin(), info->Name());
    }
    ApplyPackages(target, names);
}

// Packages that do not exist are skipped; each one found is applied in turn, so an heir's
// package wins over its ancestor's for the same component.
void TKTForm::ApplyPackages(TComponent* target, const std::vector<std::string>& classNames) {
    if (!LangController)
        return;
    for (const std::string& name : classNames) {
        LangController->SetLangPackageName(name);
        // FileName is read after the package name is set; an empty or absent file skips that
        // class.
        if (LangController->FileName().empty() || !FileExists(LangController->FileName()))
            continue;
        // Only ELanguageControllerError is caught; any other exception leaves the loop and reaches
        // the caller.
        try {
            LangController->SetActive(true);
            LangController->Reader().ReadComponent(target);
        } catch (const ELanguageControllerError&) {
            // A broken package leaves the texts the form has.
        }
    }
}
