#pragma once
// The code converter: every form carries one. It reads the code pages of the site settings
// and the conversion kinds derived from them, converts the texts and fonts of a form once when
// the form is set up, and converts every text or variant that passes between the screen and
// the database, when the kinds ask for it.
//
// Conversion kinds:  0 none;  1 to Simplified (GB);  2 to Traditional (Big5);
//                    4 no text conversion, but fonts for GB on a Big5 system.
// The user-interface kind is 0, 2 or 4, the database kind 0, 1 or 2. Texts are converted by
// the translator, which exists only when the user-interface kind is non-zero: without it no
// text is ever converted.
#include "localisation/TranslatorU.h"
#include "platform/components/Classes.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Variant.h"
#include "platform/widgets/Dialogs.h"

#include <cstdint>
#include <memory>
#include <string>

class TAlignedStringGrid;
class TCodeConverter;
class TCustomForm;
class TDBNavigator;
class TFont;
class TListView;
class TStringGrid;
class TTabSet;
class TTreeView;

/// A component whose texts lie beyond its published properties (a selection panel's words,
/// a grid's cells) converts them itself when its form is converted.
class IConvertibleTexts {
public:
    virtual ~IConvertibleTexts() = default;
    /// Converts the texts with converter.ToScreenText; deep asks for every cell too.
    virtual void ConvertTexts(const TCodeConverter& converter, bool deep) = 0;
};

/// Which settings supply the code pages: the client's or the server's.
enum TDesignType { dtClient, dtServer };
const TEnumInfo& TypeInfoOf(TDesignType);

/// The separator between the component name and the property names of an exclusion entry.
inline constexpr char ExclusionSeparator = '\x03';

class TCodeConverter : public TComponent {
    DECLARE_CLASS(TCodeConverter, TComponent)
    /// Loads the code pages of the client settings and, for a non-zero user-interface kind,
    /// the translator: raises the translator's error when the conversion library is missing.
    explicit TCodeConverter(TComponent* owner);
    ~TCodeConverter() override;

    TDesignType DesignType() const { return designType_; }
    void SetDesignType(TDesignType designType) { designType_ = designType; }

    std::string SystemCodePage = "936";
    std::string UICodePage = "936";
    std::string DBCodePage = "936";
    std::uint8_t UIConvertKind = 0;
    std::uint8_t DBConvertKind = 0;

    /// Reads the code pages and conversion kinds from the settings DesignType names.
    void LoadCodePages();
    /// nullptr when the user-interface kind is 0.
    TTranslator* Translator() const { return translator_.get(); }

    // ---- texts and values ----

    /// The value with its texts converted by the kind (1 to GB, 2 to Big5): arrays element by
    /// element, nested arrays too; array elements become texts. Unchanged for kind 0, without
    /// a translator, and for Empty and Null.
    Variant ConvertVariant(int kind, const Variant& value) const;
    /// Program texts (written in GB) made fit for the screen.
    Variant ToScreen(const Variant& value) const;
    /// The inverse of ToScreen; the value unchanged when the conversion fails.
    Variant FromScreen(const Variant& value) const;
    /// Database values made fit for the screen.
    Variant DBToScreen(const Variant& value) const;
    /// The inverse of DBToScreen; the value unchanged when the conversion fails.
    Variant ScreenToDB(const Variant& value) const;
    std::string ToGBText(const std::string& text) const;
    std::string ToBig5Text(const std::string& text) const;

    /// "SimSun" with the GB2312 character set for kinds 0, 1 and 4, the Big5 one for kinds 2
    /// and 3; other kinds leave the font.
    static void SetFontForKind(int kind, TFont* font);

    // ---- exclusions ----

    /// The entries: "name", or name, ExclusionSeparator and the properties to leave alone.
    const TStringList& Exclusions() const { return exclusions_; }
    /// Fills the exclusion list from an array: a text element excludes that component, an
    /// array element [name, property, ...] leaves those properties of the component alone.
    void BuildExclusions(const Variant& entries);

    /// A message dialog in the right font, with the owner form's caption (restored first when
    /// minimised); 0 for an empty text.
    int MessageDialog(const std::string& text, TMsgDlgType dialogType, TMsgDlgButtons buttons);

    // ---- forms: texts by the user-interface kind, fonts for it ----

    /// On a Big5 system the form's caption in Traditional characters.
    void ConvertFormCaption(TCustomForm* form);
    /// Converts the texts and fonts of the form and of every component it owns, and the
    /// screen's fonts; nothing without a translator. With useExclusions, the components of
    /// the exclusion list are left alone; deep also converts tree views and grids cell by cell.
    void ConvertForm(TCustomForm* form, bool useExclusions, bool deep);
    /// BuildExclusions, then ConvertForm with them.
    void ConvertFormExcept(TCustomForm* form, const Variant& entries, bool deep);

    // Each converts one published property, and does nothing when the component lacks it.
    void ConvertCaption(TComponent* component) const;
    /// "Hint" and "ButtonHint".
    void ConvertHints(TComponent* component) const;
    void ConvertText(TComponent* component) const;
    void ConvertFont(TComponent* component) const;
    void ConvertTitleFont(TComponent* component) const;
    /// The whole list at once; a combo box keeps its selected item.
    void ConvertItems(TComponent* component) const;
    void ConvertLines(TComponent* component) const;
    /// The text of each status panel.
    void ConvertPanels(TComponent* component) const;
    /// Combo and list boxes become owner-drawn, so that they draw with the converted font.
    void ConvertStyle(TComponent* component) const;

    /// A text by the user-interface kind: to GB under kind 1, to Big5 under kind 2.
    std::string ToScreenText(const std::string& text) const;

private:
    std::string TranslateByKind(int kind, const std::string& text) const;
    void ConvertStringProperty(TComponent* component, const char* name) const;
    void ConvertStringsProperty(TComponent* component, const char* name) const;
    void ConvertFontProperty(TComponent* component, const char* name) const;
    /// The exclusion entry of the component; nullptr when it has none.
    const std::string* ExclusionOf(const TComponent* component) const;
    void ConvertExcluded(TComponent* component, const std::string& entry);
    void ConvertAll(TComponent* component);
    void ConvertByClass(TComponent* component, bool deep);
    void ConvertListView(TListView* listView) const;
    void ConvertTreeView(TTreeView* treeView) const;
    void ConvertStringGrid(TStringGrid* grid) const;
    /// Cells, cell hints, row and column hints, and its own fonts by the interface kind.
    void ConvertAlignedGrid(TAlignedStringGrid* grid) const;
    /// All tabs as one text; the selected tab stays selected.
    void ConvertTabSet(TTabSet* tabSet) const;
    void ConvertNavigatorHints(TDBNavigator* navigator) const;
    Variant ConvertArray(int kind, const Variant& value) const;
    Variant ConvertInverse(int kind, const Variant& value) const;

    TDesignType designType_ = dtClient;
    std::unique_ptr<TTranslator> translator_;
    TStringList exclusions_;
};
