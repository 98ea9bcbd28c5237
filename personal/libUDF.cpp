/*
 * Loads user-defined-field rules from the server and applies them to a dataset's current record.
 * LoadUDFRules runs the SQL from UDFRulesQuery through "SimpleSql" and appends one TUDFField per
 * row, resolving each dependency name with the caller's resolver. LoadUDFValues then sends each
 * rule's formula, with the related fields' texts, to "QueryUDFData" and writes the answer's first
 * value into the target field. Both collections own their items through unique_ptr, so a reference
 * returned by Add stays valid as more items are added.
 */
#include "personal/libUDF.h"

#include "broker/Brokers.h"
#include "localisation/LanguageController.h"
#include "platform/dataaware/DBCtrls.h"
#include "platform/datasets/DB.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "runtime/PropHelpers.h"

TUDFRelatedField& TUDFRelatedFields::Add() {
    items_.push_back(std::make_unique<TUDFRelatedField>());
    return *items_.back();
}

// A null field matches nothing, so related fields whose Field is nullptr are never found here.
TUDFRelatedField* TUDFRelatedFields::FindByField(const TField* field) const {
    if (!field)
        return nullptr;
    for (const auto& item : items_)
        if (item->Field == field)
            return item.get();
    return nullptr;
}

TUDFField& TUDFFields::Add() {
    items_.push_back(std::make_unique<TUDFField>());
    return *items_.back();
}

std::string UDFRulesQuery(const std::string& program, const std::string& kind,
                          const std::string& filter) {
    // Example: UDFRulesQuery("P", "Z01", "N") selects where TL012 = '' and TL005 = 'Z01' and TL003
    // = 'P', ordered by TL011. Any filter other than "Y" or "N" becomes the always-true 1=1.
    std::string condition = filter == UDFRulesWithRelated      ? " TL012 <> '' "
                            : filter == UDFRulesWithoutRelated ? " TL012 = '' "
                                                               : " 1=1 ";
    return " SELECT TL006,TL013,TL012 FROM $$ADMTK ADMTK  LEFT JOIN $$ADMTL ADMTL ON TK001 = "
           "TL001 AND TL010 = 'Y'  WHERE " +
           condition + " AND TK003 = 'Y' AND TL005 = " + QuotedStr(kind) +
           " AND TL003 = " + QuotedStr(program) + " ORDER BY TL011 ";
}

void LoadUDFRules(TBrokers& broker, const std::string& program, const std::string& kind,
                  const std::string& filter, TUDFFields& rules, const TUDFFieldResolver& resolve) {
    Variant rows;
    try {
        broker.CallCounter("SimpleSql",
                           VarArrayOf({UDFRulesQuery(program, kind, filter), "TL006,TL013,TL012",
                                       broker.DBName, "N"}),
                           rows);
    } catch (const Exception&) {
        return;
    }
    if (!VarIsArray(rows))
        return;
    for (int i = VarArrayLowBound(rows, 1); i <= VarArrayHighBound(rows, 1); ++i) {
        const Variant& row = rows[i];
        // Rows that are not arrays or hold fewer than three values are skipped without a rule.
        if (!VarIsArray(row) || VarArrayHighBound(row, 1) < 2)
            continue;
        // Rules are appended to whatever the list already holds; it is never cleared here.
        TUDFField& rule = rules.Add();
        rule.FieldName = Trim(VarToStr(row[0]));
        rule.Formula = VarToStr(row[1]);
        // TL012 is split at ";" with each name trimmed, so "GMPTA.TA005; GMPTA.TA006" gives two
        // related fields. Without a resolver every Field stays nullptr.
        for (const std::string& name : SplitTrimmed(VarToStr(row[2]), ';')) {
            TUDFRelatedField& related = rule.RelatedFields.Add();
            related.QualifiedName = name;
            related.Field = resolve ? resolve(name) : nullptr;
        }
    }
}

namespace {

// One element per related field in list order, with an empty text for an unresolved one, so the
// formula's arguments keep their positions.
Variant RelatedValues(const TUDFField& rule) {
    std::vector<Variant> values;
    for (int i = 0; i < rule.RelatedFields.Count(); ++i) {
        const TField* field = rule.RelatedFields.Items(i).Field;
        values.emplace_back(field ? field->AsString() : std::string());
    }
    return VarArrayOf(std::move(values));
}

/// The first value of the answer's first row; Empty when the answer holds none.
Variant FirstValue(const Variant& answer) {
    if (VarIsBlank(answer) || !VarIsArray(answer) ||
        VarArrayHighBound(answer, 1) < VarArrayLowBound(answer, 1))
        return Variant();
    // Low bounds are read, not assumed, so zero- and one-based arrays both yield their first
    // element.
    const Variant& row = answer[VarArrayLowBound(answer, 1)];
    if (!VarIsArray(row) || VarArrayHighBound(row, 1) < VarArrayLowBound(row, 1))
        return Variant();
    return row[VarArrayLowBound(row, 1)];
}

std::string TooLongMessage(const TField* field, const std::string& text) {
    return Format(GetLangMessage(dtClient, "TfrmSingle", "sUDFTooLong",
                                 "自定义栏位(%s)最多容纳%d个字节，所选的值太长，没有写入：%s"),
                  field->DisplayLabel(), field->Size(), text);
}

std::string RefusedMessage(const TField* field) {
    return Format(GetLangMessage(dtClient, "TfrmSingle", "sUDFError",
                                 "自定义栏位(%s)赋值错误，可能是类型不匹配！！"),
                  field->DisplayLabel());
}

} // namespace

void LoadUDFValues(TBrokers& broker, TDataSet* dataSet, const TUDFFields& rules) {
    if (!dataSet)
        return;
    // The two error cases share this flag, so one call shows at most one message however many
    // rules fail.
    bool reported = false;
    for (int i = 0; i < rules.Count(); ++i) {
        const TUDFField& rule = rules.Items(i);
        Variant answer;
        try {
            broker.CallCounter(
                "QueryUDFData",
                VarArrayOf({rule.Formula, "", broker.DBName, "N", RelatedValues(rule)}), answer);
        } catch (const Exception&) {
            continue;
        }
        Variant value = FirstValue(answer);
        TField* target = dataSet->FindField(rule.FieldName);
        // An answer without rows, or a target the dataset lacks, leaves the field unchanged and
        // shows no message.
        if (value.IsEmpty() || !target)
            continue;
        const std::string text = VarToStr(value);
        // A value too long for its field is refused whole: a cut one would be saved unseen.
        if (!FieldCanHold(target, text)) {
            if (!reported)
                broker.ShowMsg("E", "000032", {TooLongMessage(target, text)});
            reported = true;
            continue;
        }
        try {
            AssignFieldText(target, text, false);
        } catch (const EAbort&) {
            throw;
        } catch (const Exception&) {
            if (!reported)
                broker.ShowMsg("E", "000032", {RefusedMessage(target)});
            reported = true;
        }
    }
}
