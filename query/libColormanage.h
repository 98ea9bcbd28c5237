#pragma once
// Colour rules: a program's conditions, kept on the server as an XML text, that mark the
// records meeting them with a background and font colour (and bold or italic) and a message.
//
//   <colormanager><head><component name="gdHead" enable="Y">
//     <condition value="GMPTA.TA022 = '3'" colorx="255" bkcolor="13421823" msg="判定不合格"/>
//   </component></head></colormanager>
//
// The server evaluates the conditions and delivers, beside the queried header, a colour
// dataset holding the header keys and, per coloured component, a text column named like the
// component (a grid, a single control, or a column of the line grid) with the attributes of
// the condition the record meets: "bkcolor=13421823;colorx=255;msg=判定不合格". The screen
// paints from it: the browse grid's cells, and its single controls for the current record.
#include "platform/graphics/Graphics.h"

#include <memory>
#include <string>
#include <vector>

class TComponent;
class TControl;
class TDataSet;
class TField;

/// The text raised when the colour definition is not an XML text.
inline constexpr const char* ColorXmlError = "颜色管理xml格式错误";

class TColorCondition {
public:
    std::string ConditionValue;   ///< an SQL condition on the header ("$$" the database prefix)
    std::string ConditionColorX;  ///< font colour, a decimal colour number
    std::string ConditionBkColor; ///< background colour
    std::string ConditionMsg;     ///< caption and hint
    bool ConditionSelected = false;

    void Assign(const TColorCondition& source) { *this = source; }
};

using TColorConditions = std::vector<TColorCondition>;

class TColorComponent {
public:
    /// The screen's component; nullptr when the screen has none of that name.
    TComponent* ColorControl = nullptr;
    TColorConditions Conditions;
    /// The name in the definition.
    std::string Name;
    /// The line grid's column this component colours; empty for a whole control.
    std::string ColorSubName;
    /// The control's own font and colour, put back when a record has no colour.
    std::unique_ptr<TFont> SavedFont;
    TColor SavedColor = clWhite;
};

class TColorComponents {
public:
    /// The enabled components of one part ("head" or "body") of the definition, bound to the
    /// screen's components. An empty text defines none; a text that is no XML raises
    /// Exception(ColorXmlError).
    TColorComponents(TComponent* screen, const std::string& part, const std::string& xml);

    TComponent* Screen() const { return screen_; }
    std::vector<std::unique_ptr<TColorComponent>>& Items() { return items_; }
    int Count() const { return static_cast<int>(items_.size()); }

    /// The component of that control (and column); nullptr when none.
    TColorComponent* FindColorComponent(const std::string& controlName,
                                        const std::string& subName = "");
    TColorComponent* FindColorBySubName(const std::string& subName);

    /// Keeps the font and colour of every component that is not a data grid.
    void SaveOriginalColors();
    /// Puts them back.
    void RestoreOriginalColors();

    /// Colours a cell of the grid for the record being painted: the colour record of the keys
    /// gives, per component of this grid, the attributes of its column (or of the whole row).
    /// True when a colour was applied; a component whose attributes cannot be read leaves
    /// the cell as it was and the next is tried.
    bool PaintGridCell(TControl* grid, TField* cell, TBrush* brush, TFont* font,
                       TDataSet* colourDataSet, const Variant& keyValues,
                       const std::string& keyFields);
    /// Colours every single control by the colour record the colour dataset stands on.
    void ApplyControlColors(TDataSet* colourDataSet);

private:
    TComponent* screen_;
    std::vector<std::unique_ptr<TColorComponent>> items_;
};

/// The value of an attribute ("bkcolor", "colorx", "bold", "italic", "msg") in an attribute
/// text: the text after "name=" up to the next ";". False when the attribute is absent; a
/// single "'" counts as empty.
bool GetColorAttribute(const std::string& text, const std::string& name, std::string& value);
/// Colours a single control by an attribute text. A control without a colour or a font is
/// left alone; attributes that cannot be read give white with a black font.
void ApplyColorAttributes(TColorComponent& component, const std::string& text);
/// Red, green and blue each replaced by 255 minus it.
TColor InverseColor(TColor colour);
/// A colour number of an attribute; false when the text is no number.
bool ReadColorNumber(const std::string& text, TColor& colour);

/// The condition the colour filter queries with: the selected conditions joined by "or",
/// within the last query's condition when there is one, "$$" turned into the database
/// prefix ("<dbName>..").
std::string ColorFilterCondition(const TColorConditions& conditions,
                                 const std::string& lastCondition, const std::string& dbName);
