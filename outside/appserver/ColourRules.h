#pragma once
// Colour rules of a program (table ADMNH): an XML text naming, per screen part ("head" for
// the header, "body" for the lines), components with conditions and the colours a record
// meeting a condition gets:
//
//   <colormanager><head><component name="gdHead" enable="Y">
//     <condition value="GMPTA.TA022 = '3'" colorx="255" bkcolor="13421823" msg="..."/>
//   </component></head></colormanager>
//
// The server evaluates them: the colour provider selects, per record, one column per
// component, named like it, holding the attribute text of the first condition the record
// meets ("bkcolor=13421823;colorx=255;msg=..."), or an empty text.
#include "platform/sql/SqlConnection.h"

#include <functional>
#include <string>
#include <vector>

struct TColourCondition {
    std::string Value; ///< an SQL condition on the part's table
    std::string ColorX;
    std::string BkColor;
    std::string Bold;
    std::string Italic;
    std::string Msg;
};

struct TColourComponent {
    std::string Name;
    std::vector<TColourCondition> Conditions;
};

struct TColourRules {
    std::vector<TColourComponent> Head;
    std::vector<TColourComponent> Body;
};

/// The enabled components of both parts. An empty text has none; a text that is no XML
/// raises EDatabaseError.
TColourRules ParseColourRules(const std::string& xml);

/// The attribute text of a condition: its set attributes as name=value, joined by ";"
/// (a ";" inside a value would end it early and becomes ",").
std::string ColourAttributes(const TColourCondition& condition);

/// A condition as the grammar of conditions (ConditionGrammar.h) writes it; empty for an
/// empty condition or one outside the grammar, which is written to the server's log (once
/// per text).
std::string ReadableCondition(const std::string& condition);

/// Leaves out the conditions outside the grammar and those `refusal` answers a reason for
/// (given the condition as the grammar writes it; empty: usable), logging each once.
void DropConditions(std::vector<TColourComponent>& components,
                    const std::function<std::string(const std::string&)>& refusal);

/// The select column of a component: CASE WHEN (condition) THEN ? ... ELSE '' END AS "name",
/// the attribute texts appended to `params`. Conditions outside the grammar are left out;
/// a component whose name is no plain name, or that has no usable condition, gives an empty
/// text.
std::string ColourColumn(const TColourComponent& component, TSqlParams& params);
