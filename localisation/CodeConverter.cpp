/*
 * Converts Chinese texts between Simplified and Traditional forms, for a form's controls and for
 * the values it exchanges with the screen and the database. The constructor reads code pages and
 * conversion kinds through LoadCodePages, and it creates the translator only when the interface
 * kind is non-zero. Every value conversion goes through ConvertVariant and TranslateByKind, and
 * ConvertInverse swaps kinds 1 and 2 for the way back. ConvertForm sets the screen fonts and walks
 * the form's components. Each component is handled either by its exclusion entry or through its
 * published properties and then by its class.
 */
#include "localisation/CodeConverter.h"

#include "localisation/KeptItemIndex.h"
#include "platform/components/TypInfo.h"
#include "platform/controls/Forms.h"
#include "platform/controls/Menus.h"
#include "platform/dataaware/DBNavigator.h"
#include "platform/graphics/Graphics.h"
#include "platform/rtl/SysUtils.h"
#include "platform/widgets/AlignedGrid.h"
#include "platform/widgets/ComCtrls.h"
#include "platform/widgets/Grids.h"
#include "platform/widgets/ListViews.h"
#include "platform/widgets/StdCtrls.h"
#include "platform/widgets/Tabs.h"
#include "runtime/LibStrs.h"
#include "runtime/MarvestINI.h"

#include <exception>

const TEnumInfo& TypeInfoOf(TDesignType) {
    // The names follow the enumerators' order, so dtClient is 0 and dtServer 1 when DesignType is
    // read or written by name.
    static const TEnumInfo info{"TDesignType", {"dtClient", "dtServer"}};
    return info;
}

const TClassInfo& TCodeConverter::StaticClass() {
    return DescribeClass<TCodeConverter>([](TClassBuilder<TCodeConverter>& c) {
        // The setter only stores the value; code pages already read change only when LoadCodePages
        // runs again.
        c.Prop("DesignType", &TCodeConverter::DesignType, &TCodeConverter::SetDesignType);
    });
}
REGISTER_CLASS(TCodeConverter)

TCodeConverter::TCodeConverter(TComponent* owner) : TComponent(owner) {
    // Runs while designType_ still holds its default dtClient, so a new converter starts from the
    // client settings.
    LoadCodePages();
    // The translator is created only here: a later LoadCodePages that changes UIConvertKind
    // neither creates nor drops it.
    if (UIConvertKind != 0)
        translator_ = std::make_unique<TTranslator>();
}

TCodeConverter::~TCodeConverter() = default;

void TCodeConverter::LoadCodePages() {
    std::unique_ptr<TMarvestIni> settings;
    if (designType_ == dtServer)
        settings = std::make_unique<TMarvestIniS>();
    else
        settings = std::make_unique<TMarvestIniC>();
    SystemCodePage = settings->SystemCodePage;
    UICodePage = settings->UICodePage;
    DBCodePage = settings->DBCodePage;
    UIConvertKind = settings->UIConvertKind;
    DBConvertKind = settings->DBConvertKind;
}

std::string TCodeConverter::TranslateByKind(int kind, const std::string& text) const {
    // Needs translator_ set; ConvertVariant, the only way in, has checked it. Kinds other than 1
    // and 2 return the text as it is.
    if (kind == 1)
        return translator_->TranslateToGB(text);
    if (kind == 2)
        return translator_->TranslateToBig5(text);
    return text;
}

Variant TCodeConverter::ConvertArray(int kind, const Variant& value) const {
    // Works on a copy, so the caller's array is untouched. In one dimension nested arrays recurse
    // and every other element becomes text: under kind 2, [5, "x"] becomes ["5", the Big5 form of
    // "x"]. In two dimensions every element becomes text without recursion; other dimension counts
    // come back as an unchanged copy.
    Variant result = value;
    VariantArray& array = result.Array();
    if (array.DimCount() == 1) {
        for (int i = array.LowBound(); i <= array.HighBound(); ++i) {
            Variant& element = array.At(i);
            element = element.IsArray() ? ConvertArray(kind, element)
                                        : Variant(TranslateByKind(kind, VarToStr(element)));
        }
    } else if (array.DimCount() == 2) {
        for (int i = array.LowBound(1); i <= array.HighBound(1); ++i)
            for (int j = array.LowBound(2); j <= array.HighBound(2); ++j)
                array.At(i, j) = TranslateByKind(kind, VarToStr(array.At(i, j)));
    }
    return result;
}

Variant TCodeConverter::ConvertVariant(int kind, const Variant& value) const {
    // Blank values and kind 0 come back before any array is looked at.
    if (kind == 0 || !translator_ || value.IsBlank())
        return value;
    // Arrays reach ConvertArray before the kind is checked, so under kind 4 an array's texts stay
    // as they are but its numbers still become texts.
    if (value.IsArray())
        return ConvertArray(kind, value);
    if (kind != 1 && kind != 2)
        return value;
    return TranslateByKind(kind, VarToStr(value));
}

Variant TCodeConverter::ConvertInverse(int kind, const Variant& value) const {
    // Maps 1 to 2 and 2 to 1 so the way back undoes the forward conversion; kinds 0 and 4 have no
    // inverse and return the value.
    int inverse = kind == 1 ? 2 : kind == 2 ? 1 : 0;
    if (inverse == 0)
        return value;
    try {
        return ConvertVariant(inverse, value);
    } catch (const std::exception&) {
        return value;
    }
}

Variant TCodeConverter::ToScreen(const Variant& value) const {
    return ConvertVariant(UIConvertKind, value);
}

Variant TCodeConverter::FromScreen(const Variant& value) const {
    return ConvertInverse(UIConvertKind, value);
}

Variant TCodeConverter::DBToScreen(const Variant& value) const {
    return ConvertVariant(DBConvertKind, value);
}

Variant TCodeConverter::ScreenToDB(const Variant& value) const {
    return ConvertInverse(DBConvertKind, value);
}

std::string TCodeConverter::ToGBText(const std::string& text) const {
    // Unlike TranslateByKind, these test translator_ themselves and return the text unchanged
    // without one.
    return text.empty() || !translator_ ? text : translator_->TranslateToGB(text);
}

std::string TCodeConverter::ToBig5Text(const std::string& text) const {
    return text.empty() || !translator_ ? text : translator_->TranslateToBig5(text);
}

void TCodeConverter::SetFontForKind(int kind, TFont* font) {
    if (!font)
        return;
    // Kind 4 takes the GB character set, fitting its use for GB fonts on a Big5 system; kinds
    // above 4 leave the font alone.
    if (kind == 0 || kind == 1 || kind == 4) {
        font->SetName("SimSun");
        font->SetCharset(GB2312_CHARSET);
    } else if (kind == 2 || kind == 3) {
        font->SetName("SimSun");
        font->SetCharset(CHINESEBIG5_CHARSET);
    }
}

void TCodeConverter::BuildExclusions(const Variant& entries) {
    // Cleared first, so entries of an earlier form never carry over; a non-array argument leaves
    // the list empty.
    exclusions_.Clear();
    if (!entries.IsArray())
        return;
    for (const Variant& element : entries.Array().Items()) {
        if (!element.IsArray()) {
            exclusions_.Add(VarToStr(element));
            continue;
        }
        const std::vector<Variant>& items = element.Array().Items();
        std::string entry;
        // Items are joined with ExclusionSeparator: ["Edit1", "Caption", "Hint"] becomes Edit1,
        // separator, Caption, separator, Hint, which ExclusionOf and ConvertExcluded later split
        // and search.
        for (std::size_t i = 0; i < items.size(); ++i)
            entry += (i > 0 ? std::string(1, ExclusionSeparator) : "") + VarToStr(items[i]);
        exclusions_.Add(entry);
    }
}

// ---- message dialog ---------------------------------------------------------------------------

int TCodeConverter::MessageDialog(const std::string& text, TMsgDlgType dialogType,
                                  TMsgDlgButtons buttons) {
    if (text.empty())
        return 0;
    // True when either the interface or the system code page is 936; the text then gets six
    // trailing spaces.
    bool gbSystem = UICodePage == "936" || SystemCodePage == "936";
    // The deleter calls Free, so the form is released on every way out, a throwing ShowModal
    // included.
    std::unique_ptr<TMessageForm, void (*)(TMessageForm*)> dialog(
        CreateMessageDialog(gbSystem ? text + "      " : text, dialogType, buttons),
        [](TMessageForm* form) { form->Free(); });
    if (auto* ownerForm = dynamic_cast<TCustomForm*>(Owner())) {
        if (ownerForm->WindowState() == wsMinimized)
            ownerForm->SetWindowState(wsNormal);
        dialog->SetCaption(ownerForm->Caption());
    }
    SetFontForKind(UIConvertKind, dialog->Font());
    return dialog->ShowModal();
}

// ---- component properties ---------------------------------------------------------------------

namespace {

/// The published property when it exists with the type kind or type name asked for.
const TPropInfo* PropOfType(const TComponent* component, const char* name, TTypeKind kind,
                            const char* typeName = nullptr) {
    const TPropInfo* prop = GetPropInfo(component, name);
    // A missing property, another type kind or, when typeName is given, another type name
    // (compared without case) all give nullptr.
    if (!prop || prop->Kind != kind || (typeName && !SameText(prop->TypeName, typeName)))
        return nullptr;
    return prop;
}

template <class T> T* ObjectOfType(TComponent* component, const char* name) {
    const TPropInfo* prop = PropOfType(component, name, tkClass);
    // dynamic_cast makes a property holding an object of another class yield nullptr, like a
    // missing one.
    return prop ? dynamic_cast<T*>(prop->GetObject(*component)) : nullptr;
}

/// The owner-drawn style a combo or list box style becomes; empty when it stays.
std::string OwnerDrawStyle(const std::string& typeName, const std::string& style) {
    // Styles already owner-drawn, and csSimple, are not mapped and return empty.
    if (SameText(typeName, "TComboBoxStyle")) {
        if (style == "csDropDown")
            return "csOwnerDrawVariable";
        if (style == "csDropDownList")
            return "csOwnerDrawFixed";
    } else if (SameText(typeName, "TListBoxStyle") && style == "lbStandard") {
        return "lbOwnerDrawFixed";
    }
    return "";
}

} // namespace

std::string TCodeConverter::ToScreenText(const std::string& text) const {
    // Kinds 0 and 4 return the text itself; only kinds 1 and 2 reach the translator.
    if (UIConvertKind == 1)
        return ToGBText(text);
    if (UIConvertKind == 2)
        return ToBig5Text(text);
    return text;
}

void TCodeConverter::ConvertStringProperty(TComponent* component, const char* name) const {
    // Only tkString properties are touched: read, converted by the interface kind and written back
    // under the same name.
    if (PropOfType(component, name, tkString))
        SetStrProp(component, name, ToScreenText(GetStrProp(component, name)));
}

void TCodeConverter::ConvertStringsProperty(TComponent* component, const char* name) const {
    auto* lines = ObjectOfType<TStrings>(component, name);
    if (!lines || lines->Count() == 0)
        return;
    // keep lives until return, spanning SetText, which replaces every line in one call from the
    // joined text.
    TKeptItemIndex keep(component);
    lines->SetText(ToScreenText(lines->Text()));
}

void TCodeConverter::ConvertFontProperty(TComponent* component, const char* name) const {
    if (auto* font = ObjectOfType<TFont>(component, name))
        SetFontForKind(UIConvertKind, font);
}

void TCodeConverter::ConvertCaption(TComponent* component) const {
    ConvertStringProperty(component, "Caption");
}

void TCodeConverter::ConvertHints(TComponent* component) const {
    ConvertStringProperty(component, "Hint");
    ConvertStringProperty(component, "ButtonHint");
}

void TCodeConverter::ConvertText(TComponent* component) const {
    ConvertStringProperty(component, "Text");
}

void TCodeConverter::ConvertFont(TComponent* component) const {
    ConvertFontProperty(component, "Font");
}

void TCodeConverter::ConvertTitleFont(TComponent* component) const {
    ConvertFontProperty(component, "TitleFont");
}

void TCodeConverter::ConvertItems(TComponent* component) const {
    ConvertStringsProperty(component, "Items");
}

void TCodeConverter::ConvertLines(TComponent* component) const {
    ConvertStringsProperty(component, "Lines");
}

void TCodeConverter::ConvertPanels(TComponent* component) const {
    auto* panels = ObjectOfType<TCollection>(component, "Panels");
    // The item class is checked first so that the static_cast below is valid for each item.
    if (!panels || !panels->ItemClass().InheritsFrom(TStatusPanel::StaticClass()))
        return;
    for (int i = 0; i < panels->Count(); ++i) {
        auto* panel = static_cast<TStatusPanel*>(panels->Items(i));
        panel->SetText(ToScreenText(panel->Text()));
    }
}

void TCodeConverter::ConvertStyle(TComponent* component) const {
    const TPropInfo* prop = PropOfType(component, "Style", tkEnumeration);
    // Kind 0 leaves every style as it is, even where a Style enumeration exists.
    if (UIConvertKind == 0 || !prop)
        return;
    std::string style = OwnerDrawStyle(prop->TypeName, GetEnumProp(component, "Style"));
    if (style.empty())
        return;
    TKeptItemIndex keep(component);
    SetEnumProp(component, "Style", style);
}

// ---- forms ------------------------------------------------------------------------------------

void TCodeConverter::ConvertFormCaption(TCustomForm* form) {
    // Depends on the system code page alone, not on the interface kind, and always converts to
    // Big5.
    if (SystemCodePage == "950")
        form->SetCaption(ToBig5Text(form->Caption()));
}

void TCodeConverter::ConvertFormExcept(TCustomForm* form, const Variant& entries, bool deep) {
    // Replaces the whole exclusion list, which then stays for later ConvertForm calls with
    // useExclusions.
    BuildExclusions(entries);
    ConvertForm(form, true, deep);
}

void TCodeConverter::ConvertForm(TCustomForm* form, bool useExclusions, bool deep) {
    if (!translator_)
        return;
    ConvertFormCaption(form);
    ConvertHints(form);
    // Screen fonts are shared by every form, so each converted form sets them again; under kind 0
    // they become GB2312 SimSun.
    for (TFont* font : {Screen->IconFont(), Screen->HintFont(), Screen->MenuFont()})
        SetFontForKind(UIConvertKind, font);
    // The hint window takes the new hint font when hints are switched off and on again.
    Application->SetShowHint(!Application->ShowHint());
    // The second toggle restores the original ShowHint value.
    Application->SetShowHint(!Application->ShowHint());
    // Kind 0 stops here with the form's hints, its caption on a 950 system and the screen fonts
    // done; no component is converted.
    if (UIConvertKind == 0)
        return;
    for (int i = 0; i < form->ComponentCount(); ++i) {
        TComponent* component = form->Components(i);
        const std::string* entry = useExclusions ? ExclusionOf(component) : nullptr;
        // An excluded component skips both ConvertAll and ConvertByClass, so its list view items,
        // grid cells and combo styles are never converted.
        if (entry) {
            ConvertExcluded(component, *entry);
            continue;
        }
        ConvertAll(component);
        ConvertByClass(component, deep);
    }
}

const std::string* TCodeConverter::ExclusionOf(const TComponent* component) const {
    std::string name = UpperCase(component->Name());
    // The first entry whose name part equals the component's name, ignoring case, wins; the
    // pointer stays valid until BuildExclusions clears the list.
    for (const std::string& entry : exclusions_)
        if (UpperCase(GetDelimitedItem(entry, std::string(1, ExclusionSeparator), 1)) == name)
            return &entry;
    return nullptr;
}

void TCodeConverter::ConvertExcluded(TComponent* component, const std::string& entry) {
    if (auto* control = dynamic_cast<TControl*>(component))
        control->SetParentFont(false);
    // A name alone excludes the whole component: nothing more is converted.
    if (entry.find(ExclusionSeparator) == std::string::npos)
        return;
    // The search is a substring match over the whole upper-cased entry, name included: an entry
    // listing TitleFont also keeps Font, and a component named EditText keeps its Text.
    std::string kept = UpperCase(entry);
    auto unlessKept = [&](const char* property,
                          void (TCodeConverter::*convert)(TComponent*) const) {
        if (kept.find(UpperCase(property)) == std::string::npos)
            (this->*convert)(component);
    };
    unlessKept("Caption", &TCodeConverter::ConvertCaption);
    unlessKept("Hint", &TCodeConverter::ConvertHints);
    unlessKept("Font", &TCodeConverter::ConvertFont);
    unlessKept("TitleFont", &TCodeConverter::ConvertTitleFont);
    unlessKept("Items", &TCodeConverter::ConvertItems);
    unlessKept("Lines", &TCodeConverter::ConvertLines);
    unlessKept("Text", &TCodeConverter::ConvertText);
    unlessKept("Style", &TCodeConverter::ConvertStyle);
    unlessKept("Panels", &TCodeConverter::ConvertPanels);
}

void TCodeConverter::ConvertAll(TComponent* component) {
    ConvertFont(component);
    ConvertTitleFont(component);
    ConvertCaption(component);
    ConvertHints(component);
    ConvertItems(component);
    ConvertLines(component);
    ConvertText(component);
    ConvertStyle(component);
    ConvertPanels(component);
}

void TCodeConverter::ConvertListView(TListView* listView) const {
    TListColumns* columns = listView->Columns();
    for (int i = 0; i < columns->Count(); ++i)
        columns->Items(i)->SetCaption(ToScreenText(columns->Items(i)->Caption()));
    TListItems* items = listView->Items();
    for (int i = 0; i < items->Count(); ++i) {
        TListItem* item = items->Item(i);
        item->SetCaption(ToScreenText(item->Caption()));
        // Sub-items are converted as one joined text, and only when present.
        if (item->SubItems()->Count() > 0)
            item->SubItems()->SetText(ToScreenText(item->SubItems()->Text()));
    }
}

void TCodeConverter::ConvertTreeView(TTreeView* treeView) const {
    TTreeNodes* nodes = treeView->Items();
    for (int i = 0; i < nodes->Count(); ++i)
        nodes->Item(i)->SetText(ToScreenText(nodes->Item(i)->Text()));
}

void TCodeConverter::ConvertStringGrid(TStringGrid* grid) const {
    // Every cell, fixed rows and columns included; SetCells takes the column first.
    for (int row = 0; row < grid->RowCount(); ++row)
        for (int col = 0; col < grid->ColCount(); ++col)
            grid->SetCells(col, row, ToScreenText(grid->Cells(col, row)));
}

void TCodeConverter::ConvertAlignedGrid(TAlignedStringGrid* grid) const {
    ConvertStringGrid(grid);
    for (auto [col, row] : grid->CellsWithHints())
        grid->SetCellHint(col, row, ToScreenText(grid->CellHint(col, row)));
    grid->ForEachOwnFont([this](TFont& font) { SetFontForKind(UIConvertKind, &font); });
    for (TStrings* hints : {grid->RowHints(), grid->ColHints()})
        if (hints->Count() > 0)
            hints->SetText(ToScreenText(hints->Text()));
}

void TCodeConverter::ConvertTabSet(TTabSet* tabSet) const {
    // Read before SetText replaces all tabs, and set back afterwards.
    int tabIndex = tabSet->TabIndex();
    tabSet->Tabs()->SetText(ToScreenText(tabSet->Tabs()->Text()));
    tabSet->SetTabIndex(tabIndex);
}

void TCodeConverter::ConvertNavigatorHints(TDBNavigator* navigator) const {
    TStrings* hints = navigator->Hints();
    if (hints->Count() > 0)
        hints->SetText(ToScreenText(hints->Text()));
}

void TCodeConverter::ConvertByClass(TComponent* component, bool deep) {
    // Independent of the chain below: a component implementing IConvertibleTexts still gets its
    // class handling.
    if (auto* convertible = dynamic_cast<IConvertibleTexts*>(component))
        convertible->ConvertTexts(*this, deep);
    // Order matters: TAlignedStringGrid is a TStringGrid (ConvertAlignedGrid passes it to
    // ConvertStringGrid), so it is tested first, else only its cells would be converted.
    if (auto* listView = dynamic_cast<TListView*>(component)) {
        ConvertListView(listView);
    } else if (auto* tabSet = dynamic_cast<TTabSet*>(component)) {
        ConvertTabSet(tabSet);
    } else if (auto* navigator = dynamic_cast<TDBNavigator*>(component)) {
        ConvertNavigatorHints(navigator);
    } else if (auto* treeView = dynamic_cast<TTreeView*>(component)) {
        // Tree views and grids are converted only when deep is asked for; the other classes always
        // are.
        if (deep)
            ConvertTreeView(treeView);
    } else if (auto* alignedGrid = dynamic_cast<TAlignedStringGrid*>(component)) {
        if (deep)
            ConvertAlignedGrid(alignedGrid);
    } else if (auto* grid = dynamic_cast<TStringGrid*>(component)) {
        if (deep)
            ConvertStringGrid(grid);
    } else if (auto* comboBox = dynamic_cast<TCustomComboBox*>(component)) {
        // Combo boxes change only under kinds 1 and 2: csSimple keeps its style, and with nothing
        // selected the first item becomes selected.
        if (UIConvertKind == 1 || UIConvertKind == 2) {
            if (comboBox->Style() != csSimple)
                comboBox->SetStyle(csOwnerDrawFixed);
            if (comboBox->ItemIndex() < 0 && comboBox->Items()->Count() > 0)
                comboBox->SetItemIndex(0);
        }
    } else if (auto* menu = dynamic_cast<TMenu*>(component)) {
        // Menus become owner-drawn under any non-zero interface kind, since ConvertForm stops
        // before this point under kind 0.
        menu->SetOwnerDraw(true);
    }
}
