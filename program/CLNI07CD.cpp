/*
 * Implements the inspection header's data module: the defaults of a new record, document
 * numbering, the field validators and the judgement of counts against limits. Validators are
 * published by name so the form file can bind them. They look rows up on the server through
 * GetReferenceValues, whose answer holds in element 0 how many columns follow; Column and
 * HasColumns read that answer. Refuse shows an error message and stops through Abort. Two flags
 * shape the validators: SkipNextValidation, set by the screen, makes the next key validator return
 * at once, and DeferJudgement lets the level's validator fill limits once without judging.
 */
#include "program/CLNI07CD.h"

#include "broker/Brokers.h"
#include "platform/datasets/DB.h"
#include "platform/datasets/DBClient.h"
#include "platform/datasets/Fields.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "runtime/LibStrs.h"
#include "runtime/PropHelpers.h"

#include <initializer_list>
#include <utility>

const TClassInfo& TdmCLNI07::StaticClass() {
    return DescribeClass<TdmCLNI07>([](TClassBuilder<TdmCLNI07>& c) {
        c.FormFile("program/CLNI07CD.form");
        using Validate = void (TdmCLNI07::*)(TField*);
        // Registers each validator under the name the form file refers to.
        for (auto [name, handler] : std::initializer_list<std::pair<const char*, Validate>>{
                 {"cdsMainTA001Validate", &TdmCLNI07::cdsMainTA001Validate},
                 {"cdsMainTA002Validate", &TdmCLNI07::cdsMainTA002Validate},
                 {"cdsMainTA027Validate", &TdmCLNI07::cdsMainTA027Validate},
                 {"cdsMainTA003Validate", &TdmCLNI07::cdsMainTA003Validate},
                 {"cdsMainTA004Validate", &TdmCLNI07::cdsMainTA004Validate},
                 {"cdsMainTA005Validate", &TdmCLNI07::cdsMainTA005Validate},
                 {"cdsMainTA023Validate", &TdmCLNI07::cdsMainTA023Validate},
                 {"cdsMainTA017Validate", &TdmCLNI07::cdsMainTA017Validate}})
            c.Method(name, handler);
    });
}
REGISTER_CLASS(TdmCLNI07)

namespace {

/// The document type's category in the document type table: cleanroom inspections.
constexpr const char* InspectionCategory = "Y4";
/// The numbering kind of a document type numbered by hand.
constexpr const char* ManualNumbering = "4";

/// Column k (counting from 1) of a GetReferenceValues answer; empty when it has none.
std::string Column(const Variant& values, int k) {
    // A non-array answer gives an empty string, and so does asking for column 3 when element 0 is
    // 2. Callers therefore need not check the answer's width.
    if (!VarIsArray(values) || values[0].AsInteger() < k)
        return "";
    return VarToStr(values[k]);
}

bool HasColumns(const Variant& values) {
    return VarIsArray(values) && values[0].AsInteger() >= 1;
}

/// A count as the next inspection's count: plus one, four digits.
std::string NextCount(const std::string& count) {
    // A blank or non-numeric count parses as 0. "0007" gives "0008", and "" gives "0001".
    return PadLeft(IntToStr(StrToIntDef(Trim(count), 0) + 1), 4, "0");
}

} // namespace

TdmCLNI07::TdmCLNI07(TComponent* owner) : TdmDouble(owner) {}

TField* TdmCLNI07::Field(const std::string& name) const {
    return cdsMain->FieldByName(name);
}

std::string TdmCLNI07::Text(const std::string& name) const {
    return Field(name)->AsString();
}

void TdmCLNI07::Assign(const std::string& name, const std::string& text) {
    AssignFieldText(Field(name), text, false);
}

void TdmCLNI07::Refuse(const std::string& code, const std::vector<FormatArg>& args) {
    Broker->ShowMsg("E", code, args);
    // Abort does not return, which matches the [[noreturn]] declaration. Callers rely on this to
    // stop right after the message.
    Abort();
}

bool TdmCLNI07::SkipThisValidation() {
    if (!SkipNextValidation)
        return false;
    // Cleared here so that one setting skips exactly one validation.
    SkipNextValidation = false;
    return true;
}

// ---- a new inspection ----------------------------------------------------------------------

void TdmCLNI07::InitNewRecord() {
    // The base defaults come first so the assignments below override them.
    inherited::InitNewRecord();
    std::string closedMonth = Broker ? Broker->GetSysParam("sys011") : std::string();
    // The date is filled only when the current yyyymm does not sort before the system parameter
    // sys011 and the record has no date yet. TA011 gets the same day.
    if (FormatDateTime("yyyymm", Date()) >= closedMonth && Text("TA003").empty()) {
        std::string today = FormatDateTime("yyyymmdd", Date());
        Assign("TA003", today);
        Assign("TA011", today);
    }
    // Re-armed for each new record, so the level's first validation fills the limits without
    // judging.
    DeferJudgement = true;
    for (auto [name, value] : {std::pair{"TA007", "1"},
                               {"TA012", "N"},
                               {"TA022", "1"},
                               {"TA024", "0"},
                               {"TA026", "0"},
                               {"TA025", "N"}})
        Assign(name, value);
}

// ---- numbering -----------------------------------------------------------------------------

void TdmCLNI07::NumberDocument(bool automatic) {
    // The number belongs to type and number; the count is no part of it, so the key list is
    // narrowed meanwhile and TA002 becomes the numbering field.
    std::string keys = KeyFields;
    SetKeyFields("TA001,TA002");
    // If numbering throws, the catch restores the saved key list; on success the line after the
    // block restores it. Either way the list never stays narrowed.
    try {
        SetAutoNumber(automatic);
        // GetNextDocNo may be unset, in which case TA002 keeps whatever it holds.
        if (AutoNumber && GetNextDocNo)
            Assign("TA002", GetNextDocNo());
    } catch (...) {
        SetKeyFields(keys);
        throw;
    }
    SetKeyFields(keys);
}

// ---- validators ----------------------------------------------------------------------------

void TdmCLNI07::cdsMainTA001Validate(TField* sender) {
    if (SkipThisValidation())
        return;
    // A new type invalidates the number, so the number is cleared before anything else, including
    // when the type itself is being emptied.
    Assign("TA002", "");
    if (sender->AsString().empty()) {
        Assign("TA001C", "");
        return;
    }
    Variant values;
    // An unknown type is refused with 100007. The key adds the inspection category and the manual
    // numbering kind.
    if (!GetReferenceValues(sender, "CMSMQ", values,
                            VarArrayOf({sender->AsString(), InspectionCategory, ManualNumbering}),
                            "71"))
        Refuse("100007");
    if (HasColumns(values)) {
        Assign("TA001C", Column(values, 1));
        // Column 3 holds the type's numbering kind. Any value other than manual numbering switches
        // automatic numbering on.
        NumberDocument(Column(values, 3) != ManualNumbering);
        if (AutoNumber && FocusField)
            FocusField("TA003");
        // Columns 11 and 12 become flags that the screen reads when it saves.
        AutoConfirmOnSave = Column(values, 11) == "Y";
        PrintAfterSave = Column(values, 12) == "Y";
    }
    Variant signOff;
    GetReferenceValues(sender, "ADMMQ", signOff,
                       VarArrayOf({Broker->ProgramID, sender->AsString()}), "02");
    // TA025 starts at "0" when ADMMQ returns a row for this program and type, else at "N".
    Assign("TA025", HasColumns(signOff) ? "0" : "N");
}

void TdmCLNI07::cdsMainTA002Validate(TField* sender) {
    if (SkipThisValidation())
        return;
    // The count is cleared before the checks and refilled at the end.
    Assign("TA027", "");
    Variant key = VarArrayOf({Text("TA001"), sender->AsString()});
    Variant row;
    // When CheckValue finds a row for this type and number under "05", the number is refused with
    // 200204. An empty number skips the check.
    if (!sender->AsString().empty() && Broker->CheckValue("GMPTA", "05", key, row))
        Refuse("200204");
    Variant values;
    GetReferenceValues(sender, "GMPTA", values, key, "04");
    std::string highest = Column(values, 1);
    // Column 1 of the "04" look-up is taken as the highest count so far: "0003" yields "0004", and
    // no value yields "0001".
    Assign("TA027", Trim(highest).empty() ? "0001" : NextCount(highest));
}

void TdmCLNI07::cdsMainTA027Validate(TField* sender) {
    if (SkipThisValidation() || sender->AsString().empty())
        return;
    // Type, number and count together must be unique. An empty count is not checked.
    CheckDuplicateKey(sender, "GMPTA", "E", "TA001,TA002,TA027", "01");
}

void TdmCLNI07::cdsMainTA003Validate(TField* sender) {
    if (SkipThisValidation() || sender->AsString().empty())
        return;
    DateFieldValidate(sender);
    // The date is compared as text with sys011, and a date sorting below it is refused with
    // 100013. TA011 then follows the date.
    if (sender->AsString() < Broker->GetSysParam("sys011"))
        Refuse("100013");
    Assign("TA011", sender->AsString());
    if (Text("TA001").empty())
        return;
    Variant values;
    if (!GetReferenceValues(
            sender, "CMSMQ", values,
            VarArrayOf({Text("TA001"), InspectionCategory, Broker->UserID, ManualNumbering}), "71"))
        Refuse("100007");
    // Renumbering happens only while the screen adds a record and the count is "0001" or less as
    // text. A later count therefore keeps its number when the date changes.
    if (HasColumns(values) && !(Text("TA027") > "0001") && ScreenIsAdding())
        NumberDocument(Column(values, 3) != ManualNumbering);
}

void TdmCLNI07::cdsMainTA004Validate(TField* sender) {
    // Blanking the cleanroom clears the fields it filled and resets TA007 to "1", the same value a
    // new record starts with.
    if (Trim(sender->Text()).empty()) {
        ClearCleanroom();
        return;
    }
    Variant values;
    if (!GetReferenceValues(sender, "GMPME", values, Variant(), "01"))
        Refuse("000001", {sender->DisplayLabel()});
    if (HasColumns(values))
        FillCleanroom(values);
}

void TdmCLNI07::FillCleanroom(const Variant& values) {
    // Pairs of field and answer column. Columns 1, 6 and 12 of the answer are not used.
    const std::pair<const char*, int> columns[] = {
        {"TA004C", 2}, {"TA023", 3},    {"TA004C2", 4},  {"TA004C3", 5},
        {"TA007", 7},  {"TA005", 8},    {"TA008", 9},    {"TA009", 10},
        {"TA010", 11}, {"TA004C4", 13}, {"TA004C5", 14}, {"TA004C6", 15}};
    for (auto [name, column] : columns)
        Assign(name, Column(values, column));
}

void TdmCLNI07::ClearCleanroom() {
    for (const char* name :
         {"TA004C", "TA023", "TA004C2", "TA004C3", "TA005", "TA008", "TA009", "TA010"})
        Assign(name, "");
    Assign("TA007", "1");
}

void TdmCLNI07::cdsMainTA005Validate(TField* sender) {
    CheckReferenceFill(sender, "GMPMB", "N", Variant(), ",TA005C", "01");
}

void TdmCLNI07::cdsMainTA023Validate(TField* sender) {
    CheckReferenceFill(sender, "GMPMD", "N", Variant(), ",TA028,TA029,TA030,TA031", "01");
    // One shot: the first call after the flag is set consumes it and skips judging, and later
    // level changes judge at once.
    if (DeferJudgement) {
        DeferJudgement = false;
        return;
    }
    JudgeCounts();
}

void TdmCLNI07::cdsMainTA017Validate(TField* sender) {
    // Null is accepted; only a negative number is refused, with 100012.
    if (!sender->IsNull() && sender->AsFloat() < 0)
        Refuse("100012");
}

// ---- judgement -----------------------------------------------------------------------------

void TdmCLNI07::JudgeCounts() {
    const std::pair<const char*, const char*> limits[] = {
        {"TA028", "TA018"}, {"TA029", "TA019"}, {"TA030", "TA020"}, {"TA031", "TA021"}};
    // Without a level there are no limits, whatever the fields hold.
    bool hasLevel = !Trim(Text("TA023")).empty();
    // judged records whether any limit took part; pass stays true until some count exceeds its
    // limit.
    bool judged = false;
    bool pass = true;
    for (auto [limitName, countName] : limits) {
        TField* limit = Field(limitName);
        if (!hasLevel || limit->IsNull())
            continue; // the standard sets no limit here
        TField* count = Field(countName);
        double measured = count->IsNull() ? 0 : count->AsFloat();
        judged = true;
        pass = pass && limit->AsFloat() >= measured;
    }
    // Example: limits 10, null, 5, null with counts 8, 99, 6, 0. Only the first and third pairs
    // are judged, and 6 > 5 fails, so TA022 becomes "3". With all four limits null it stays "1".
    Assign("TA022", !judged ? JudgementAwaiting : pass ? JudgementPass : JudgementFail);
}
