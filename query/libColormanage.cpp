/*
 * Reads an XML colour setup into components bound to screen controls, then paints those controls
 * and grid cells from attribute texts such as "bkcolor=255;bold=Y" held in a colour dataset. Each
 * enabled component is bound either to the screen control of its own name or, as a column sub
 * name, to the grid "gdBody1", and carries its filter conditions. SaveOriginalColors should run
 * before ApplyControlColors, which reads the saved colour, and before RestoreOriginalColors, which
 * only restores components whose font was saved. PaintGridCell is called per cell and looks up the
 * attribute text of the cell's record by key.
 */
#include "query/libColormanage.h"

#include "platform/controls/Controls.h"
#include "platform/dataaware/DataGrid.h"
#include "platform/datasets/DB.h"
#include "platform/datasets/Fields.h"
#include "platform/rtl/SysUtils.h"
#include "runtime/PropHelpers.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

namespace {

using TXmlDocument = std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)>;

// Null-safe; the element name must match exactly, case included.
bool IsElement(const xmlNode* node, const char* name) {
    return node && node->type == XML_ELEMENT_NODE &&
           xmlStrcmp(node->name, reinterpret_cast<const xmlChar*>(name)) == 0;
}

// A missing attribute and an empty one both give an empty string; the copy libxml returns is freed
// here.
std::string Attribute(const xmlNode* node, const char* name) {
    xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    if (!value)
        return {};
    std::string text = reinterpret_cast<const char*>(value);
    xmlFree(value);
    return text;
}

// The first element child with that name; a null parent gives null.
const xmlNode* FindChild(const xmlNode* parent, const char* name) {
    for (const xmlNode* node = parent ? parent->children : nullptr; node; node = node->next)
        if (IsElement(node, name))
            return node;
    return nullptr;
}

// An empty name or no screen gives null, so an unmatched component keeps a null ColorControl and
// is skipped by every painting method.
TComponent* FindScreenComponent(TComponent* screen, const std::string& name) {
    return screen && !name.empty() ? screen->FindComponent(name) : nullptr;
}

bool IsDataGrid(const TComponent* component) {
    return dynamic_cast<const TDataGrid*>(component) != nullptr;
}

TFont* FontOf(TComponent* component) {
    return dynamic_cast<TFont*>(GetObjectPropByName(component, "Font"));
}

/// Applies the attributes of a record's text to a grid cell. False when a colour cannot be
/// read (the cell is then left as it was).
bool PaintCellAttributes(const std::string& text, TBrush* brush, TFont* font) {
    std::string value;
    TColor background = brush->Color();
    TColor foreground = font->Color();
    if (GetColorAttribute(text, "bkcolor", value) && !value.empty() &&
        !ReadColorNumber(value, background))
        return false;
    if (GetColorAttribute(text, "colorx", value) && !value.empty() &&
        !ReadColorNumber(value, foreground))
        return false;
    TFontStyles style = font->Style();
    if (GetColorAttribute(text, "bold", value) && value == "Y")
        style = style.Include(fsBold);
    if (GetColorAttribute(text, "italic", value) && value == "Y")
        style = style.Include(fsItalic);
    brush->SetColor(background);
    // Equal colours would hide the text. For example, white on white (255,255,255) turns the text
    // black (0,0,0).
    font->SetColor(background == foreground ? InverseColor(foreground) : foreground);
    font->SetStyle(style);
    return true;
}

} // namespace

// ---- attributes -----------------------------------------------------------------------------

bool GetColorAttribute(const std::string& text, const std::string& name, std::string& value) {
    // Cleared first so a false return always leaves the value empty.
    value.clear();
    const std::string lead = name + "=";
    // An attribute starts the text or follows a ";" ("colorx" is no part of "bkcolor").
    std::size_t at = 0;
    // Example: searching "color" finds "color=" inside "bkcolor=" at index 2. The preceding 'k' is
    // no ';', so the search goes on one character further.
    while (true) {
        at = text.find(lead, at);
        if (at == std::string::npos)
            return false;
        if (at == 0 || text[at - 1] == ';')
            break;
        ++at;
    }
    const std::size_t start = at + lead.size();
    // Example: "bkcolor=255;bold=Y" with name "bkcolor" gives at 0, start 8, end 11, and value
    // "255". With no ';' the value runs to the end.
    const std::size_t end = text.find(';', start);
    value = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // A lone quote counts as found but empty, and callers skip empty values.
    if (value == "'")
        value.clear();
    return true;
}

// Decimal only, with a sign allowed. The whole trimmed text must be a number, so "12a" fails, and
// a value too large for long long makes stoll throw, which gives false.
bool ReadColorNumber(const std::string& text, TColor& colour) {
    const std::string trimmed = Trim(text);
    if (trimmed.empty())
        return false;
    std::size_t used = 0;
    long long number = 0;
    try {
        number = std::stoll(trimmed, &used, 10);
    } catch (const std::exception&) {
        return false;
    }
    // Colours are 32-bit: RGB values and the system colours ($80000000 and up).
    if (used != trimmed.size() || number < INT32_MIN || number > UINT32_MAX)
        return false;
    // The unsigned cast wraps negatives, e.g. -1 becomes 0xFFFFFFFF.
    colour = static_cast<TColor>(static_cast<std::uint32_t>(number));
    return true;
}

// ColorToRGB resolves system colours first, then each channel is complemented. For example,
// RGB(10,200,255) becomes (245,55,0).
TColor InverseColor(TColor colour) {
    const TColor rgb = ColorToRGB(colour);
    return RGB(255 - GetRValue(rgb), 255 - GetGValue(rgb), 255 - GetBValue(rgb));
}

// The font style is reset to none first, so bold or italic from an earlier record never carries
// over. Controls without a Color property or font object are skipped.
void ApplyColorAttributes(TColorComponent& component, const std::string& text) {
    TComponent* control = component.ColorControl;
    TFont* font = control && HasProperty(control, "Color") ? FontOf(control) : nullptr;
    if (!font)
        return;
    TFontStyles style;
    font->SetStyle(style);
    std::string value;
    TColor colour = static_cast<TColor>(GetOrdPropValue(control, "Color"));
    TColor background = colour, foreground = font->Color();
    // The background is only replaced when the saved original colour is one of these plain ones;
    // other colours are kept.
    const bool plainBackground = component.SavedColor == clWhite ||
                                 component.SavedColor == clWindow ||
                                 component.SavedColor == SystemColor(14);
    bool readable = true;
    if (GetColorAttribute(text, "bkcolor", value) && !value.empty() && plainBackground)
        readable = ReadColorNumber(value, background);
    if (readable && GetColorAttribute(text, "colorx", value) && !value.empty())
        readable = ReadColorNumber(value, foreground);
    // An unreadable colour paints the control white with black text instead of leaving it half
    // changed.
    if (!readable) {
        SetOrdPropValue(control, "Color", clWhite);
        font->SetColor(InverseColor(clWhite));
        return;
    }
    if (GetColorAttribute(text, "bold", value) && value == "Y")
        style = style.Include(fsBold);
    if (GetColorAttribute(text, "italic", value) && value == "Y")
        style = style.Include(fsItalic);
    SetOrdPropValue(control, "Color", background);
    font->SetColor(foreground == background ? InverseColor(foreground) : foreground);
    font->SetStyle(style);
}

// ---- components -----------------------------------------------------------------------------

TColorComponents::TColorComponents(TComponent* screen, const std::string& part,
                                   const std::string& xml)
    : screen_(screen) {
    // A blank text yields no components and no error.
    if (Trim(xml).empty())
        return;
    // Network access and error output are off. The unique_ptr frees the document on every exit,
    // the throw included.
    TXmlDocument document(xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, "UTF-8",
                                        XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
                          &xmlFreeDoc);
    const xmlNode* root = document ? xmlDocGetRootElement(document.get()) : nullptr;
    if (!root)
        throw Exception(ColorXmlError);
    // Well-formed XML with another root element yields no components.
    if (!IsElement(root, "colormanager"))
        return;
    for (const xmlNode* node =
             FindChild(root, part.c_str()) ? FindChild(root, part.c_str())->children : nullptr;
         node; node = node->next) {
        // Only enable="Y", exact case, is loaded.
        if (!IsElement(node, "component") || Attribute(node, "enable") != "Y")
            continue;
        auto component = std::make_unique<TColorComponent>();
        component->Name = Attribute(node, "name");
        // In "head", or for "gdBody1" itself, the name is a control. Otherwise it is a column of
        // the grid "gdBody1", stored as ColorSubName.
        if (part == "head" || component->Name == "gdBody1") {
            component->ColorControl = FindScreenComponent(screen, component->Name);
        } else {
            component->ColorControl = FindScreenComponent(screen, "gdBody1");
            component->ColorSubName = component->Name;
        }
        // Conditions keep document order; a missing attribute becomes an empty string.
        for (const xmlNode* child = node->children; child; child = child->next) {
            if (!IsElement(child, "condition"))
                continue;
            TColorCondition condition;
            condition.ConditionValue = Attribute(child, "value");
            condition.ConditionColorX = Attribute(child, "colorx");
            condition.ConditionBkColor = Attribute(child, "bkcolor");
            condition.ConditionMsg = Attribute(child, "msg");
            component->Conditions.push_back(condition);
        }
        items_.push_back(std::move(component));
    }
}

// Compares the bound control's name, or the configured name when unbound, case-insensitively. An
// empty subName matches components without a sub name. The first match wins.
TColorComponent* TColorComponents::FindColorComponent(const std::string& controlName,
                                                      const std::string& subName) {
    for (auto& component : items_) {
        const TComponent* control = component->ColorControl;
        const std::string name = control ? control->Name() : component->Name;
        if (SameText(name, controlName) && SameText(component->ColorSubName, subName))
            return component.get();
    }
    return nullptr;
}

// An empty subName never matches.
TColorComponent* TColorComponents::FindColorBySubName(const std::string& subName) {
    for (auto& component : items_)
        if (!subName.empty() && SameText(component->ColorSubName, subName))
            return component.get();
    return nullptr;
}

// Grids are skipped; their look comes from PaintGridCell. A control without a Color property saves
// clWhite.
void TColorComponents::SaveOriginalColors() {
    for (auto& component : items_) {
        TComponent* control = component->ColorControl;
        if (!control || IsDataGrid(control))
            continue;
        component->SavedColor = HasProperty(control, "Color")
                                    ? static_cast<TColor>(GetOrdPropValue(control, "Color"))
                                    : clWhite;
        if (TFont* font = FontOf(control)) {
            component->SavedFont = std::make_unique<TFont>();
            component->SavedFont->Assign(font);
        }
    }
}

void TColorComponents::RestoreOriginalColors() {
    for (auto& component : items_) {
        TComponent* control = component->ColorControl;
        if (!control || IsDataGrid(control) || !component->SavedFont)
            continue; // never saved: nothing to put back
        if (HasProperty(control, "Color"))
            SetOrdPropValue(control, "Color", component->SavedColor);
        TFont* font = FontOf(control);
        if (font && component->SavedFont) {
            // Only the font's colour and style are put back.
            font->SetColor(component->SavedFont->Color());
            font->SetStyle(component->SavedFont->Style());
        }
    }
}

bool TColorComponents::PaintGridCell(TControl* grid, TField* cell, TBrush* brush, TFont* font,
                                     TDataSet* colourDataSet, const Variant& keyValues,
                                     const std::string& keyFields) {
    if (!grid || !colourDataSet || !colourDataSet->Active())
        return false;
    // Reset per cell so the previous cell's colours never leak in.
    font->SetColor(clBlack);
    font->SetStyle(TFontStyles());
    const std::string cellName = cell ? cell->FieldName() : "";
    const bool cellHasComponent = !cellName.empty() && FindColorBySubName(cellName);
    bool painted = false;
    for (auto& component : items_) {
        if (component->ColorControl != grid)
            continue;
        try {
            // A component without a sub name paints the whole row when the colour dataset has a
            // column named after the grid and the cell's field has no component of its own.
            // Example: cell "NAME" without a component uses column "gdBody1", while cell "AMOUNT"
            // with one uses only its own component and column "AMOUNT".
            const bool wholeRow = colourDataSet->FindField(grid->Name()) &&
                                  component->ColorSubName.empty() && !cellHasComponent;
            if (!wholeRow && !SameText(component->ColorSubName, cellName))
                continue;
            const std::string column =
                component->ColorSubName.empty() ? grid->Name() : component->ColorSubName;
            Variant text = colourDataSet->Lookup(keyFields, keyValues, column);
            if (VarIsNull(text) || VarIsEmpty(text) || Trim(VarToStr(text)).empty())
                continue; // the record meets none of the component's conditions
            // The call comes first so an earlier success never short-circuits it. A later
            // component can overwrite an earlier one's colours.
            painted = PaintCellAttributes(VarToStr(text), brush, font) || painted;
        } catch (const Exception&) {
            // A colour is a help to the eye: a broken one leaves the cell as it is.
        }
    }
    return painted;
}

void TColorComponents::ApplyControlColors(TDataSet* colourDataSet) {
    if (!colourDataSet || !colourDataSet->Active())
        return;
    for (auto& component : items_) {
        TComponent* control = component->ColorControl;
        if (!control || IsDataGrid(control))
            continue;
        // Each control reads the field named after it in the colour dataset's current record.
        TField* field = colourDataSet->FindField(control->Name());
        if (field)
            ApplyColorAttributes(*component, field->AsString());
    }
}

// ---- the filter -----------------------------------------------------------------------------

std::string ColorFilterCondition(const TColorConditions& conditions,
                                 const std::string& lastCondition, const std::string& dbName) {
    std::string filter;
    for (const TColorCondition& condition : conditions)
        if (condition.ConditionSelected)
            filter += " ( " + condition.ConditionValue + " ) or ";
    if (!filter.empty())
        filter.erase(filter.size() - 3); // the last "or "
    // With nothing selected, lastCondition stands alone. Otherwise it is ANDed in unless it is
    // blank or already inside the filter.
    if (filter.empty())
        filter = lastCondition;
    else if (!Trim(lastCondition).empty() && filter.find(lastCondition) == std::string::npos)
        filter = "(" + lastCondition + ") and (" + filter + ")";
    // Example: dbName "sales" turns "$$orders" into "sales..orders".
    return StringReplace(filter, "$$", dbName + "..", TReplaceFlags::rfReplaceAll);
}
