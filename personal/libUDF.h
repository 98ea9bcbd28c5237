#pragma once
// Rules of user-defined fields: a site computes a spare column (UDF01..UDF12 texts,
// UDF51..UDF62 numbers) on the server from other fields of the document. A rule names its
// target field, a server formula and the fields the formula depends on ("GMPTA.TA005").
// The rules live in ADMTL, grouped by ADMTK; kind "Z01" holds header rules, "Z01D" detail
// rules.
#include "platform/datasets/Fields.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class TBrokers;
class TDataSet;

/// A field the formula depends on.
struct TUDFRelatedField {
    /// Table name, "." and field name, as the rule lists it.
    std::string QualifiedName;
    /// The screen's header field it stands for; none when it belongs to another table.
    TField* Field = nullptr;
    /// The OnChange handler the field had before a rule was hooked to it.
    TFieldNotifyEvent SavedOnChange;
};

class TUDFRelatedFields {
public:
    TUDFRelatedField& Add();
    int Count() const { return static_cast<int>(items_.size()); }
    TUDFRelatedField& Items(int index) { return *items_.at(index); }
    const TUDFRelatedField& Items(int index) const { return *items_.at(index); }
    /// The first item standing for the field; nullptr when none does.
    TUDFRelatedField* FindByField(const TField* field) const;

private:
    std::vector<std::unique_ptr<TUDFRelatedField>> items_;
};

/// One rule.
struct TUDFField {
    /// The target field (ADMTL.TL006).
    std::string FieldName;
    /// The server formula (TL013).
    std::string Formula;
    /// The fields listed in TL012.
    TUDFRelatedFields RelatedFields;
};

class TUDFFields {
public:
    TUDFField& Add();
    int Count() const { return static_cast<int>(items_.size()); }
    bool Empty() const { return items_.empty(); }
    TUDFField& Items(int index) { return *items_.at(index); }
    const TUDFField& Items(int index) const { return *items_.at(index); }

private:
    std::vector<std::unique_ptr<TUDFField>> items_;
};

/// Rule kinds and filters.
inline constexpr const char* UDFHeaderRules = "Z01";
inline constexpr const char* UDFDetailRules = "Z01D";
/// Filters: rules without related fields, rules with them; any other text selects all.
inline constexpr const char* UDFRulesWithoutRelated = "N";
inline constexpr const char* UDFRulesWithRelated = "Y";
inline constexpr const char* UDFAllRules = "ALL";

/// Finds the header field a qualified name ("GMPTA.TA005") stands for; nullptr for none.
using TUDFFieldResolver = std::function<TField*(const std::string& qualifiedName)>;

/// The SQL text that reads the program's rules of a kind, in their order; program and kind
/// go in as quoted values.
std::string UDFRulesQuery(const std::string& program, const std::string& kind,
                          const std::string& filter);
/// Reads the rules of the program and kind through the broker's "SimpleSql". A failing
/// call gives no rules.
void LoadUDFRules(TBrokers& broker, const std::string& program, const std::string& kind,
                  const std::string& filter, TUDFFields& rules,
                  const TUDFFieldResolver& resolve = nullptr);

/// Computes every rule for the current record of the dataset through "QueryUDFData": the
/// formula gets the texts of the related fields (the empty text for those of other tables),
/// and the target field takes the first value of the answer. A failing call leaves the field
/// as it is. A value longer than its field (bytes of the database code page) is refused
/// whole, never cut; the first value refused shows error 000032 with "sUDFTooLong" (too
/// long) or "sUDFError" (refused by the field) of "TfrmSingle", later ones of the same call
/// are silent.
void LoadUDFValues(TBrokers& broker, TDataSet* dataSet, const TUDFFields& rules);
