#pragma once
// TdmCLNI07, the data module of the cleanroom inspection record program. A header is one
// inspection of one cleanroom, identified by document type (TA001), number (TA002) and
// inspection count (TA027): one number can be inspected several times, each time with the
// next count. Its designed fields (CLNI07CD.form) bind the validators below, which check
// every key and look-up field against the server's tables, fill the cleanroom's data and
// the limits of its level, and judge the counts against those limits.
#include "data/DoubleCD.h"
#include "platform/rtl/SysUtils.h"

#include <functional>
#include <string>
#include <vector>

class TField;

/// Judgement codes of TA022.
inline constexpr const char* JudgementAwaiting = "1";
inline constexpr const char* JudgementPass = "2";
inline constexpr const char* JudgementFail = "3";

class TdmCLNI07 : public TdmDouble {
    DECLARE_CLASS(TdmCLNI07, TdmDouble)
    explicit TdmCLNI07(TComponent* owner);

    // ---- flags the screen sets and the module reads ----

    /// One shot: the next validation of TA001, TA002, TA003 or TA027 clears it and does
    /// nothing else (the screen fills a copied document's keys without checking them).
    bool SkipNextValidation = false;
    /// While set, the level's validation fills the limits without judging.
    bool DeferJudgement = true;
    /// The document type asks for approval and printing right after a new document is saved.
    bool AutoConfirmOnSave = false;
    bool PrintAfterSave = false;
    /// Moves the input focus to a field's edit.
    std::function<void(const std::string& fieldName)> FocusField;

    void InitNewRecord() override;

    /// The judgement of the counts TA018..TA021 against the level's limits TA028..TA031: "2"
    /// when no count exceeds its limit, else "3". A limit the level does not specify (null)
    /// takes no part; without any specified limit the judgement stays "1". A null count
    /// counts 0.
    void JudgeCounts();

    // ---- published validators ----

    void cdsMainTA001Validate(TField* sender);
    void cdsMainTA002Validate(TField* sender);
    void cdsMainTA027Validate(TField* sender);
    void cdsMainTA003Validate(TField* sender);
    void cdsMainTA004Validate(TField* sender);
    void cdsMainTA005Validate(TField* sender);
    void cdsMainTA023Validate(TField* sender);
    /// The counts and sampling points: no value below 0.
    void cdsMainTA017Validate(TField* sender);

private:
    /// Consumes SkipNextValidation; true when the validation is to be skipped.
    bool SkipThisValidation();
    TField* Field(const std::string& name) const;
    std::string Text(const std::string& name) const;
    void Assign(const std::string& name, const std::string& text);
    [[noreturn]] void Refuse(const std::string& code, const std::vector<FormatArg>& args = {});
    /// Switches the numbering of the document number on or off and, when on, fills TA002
    /// with the next number for the header's type and date.
    void NumberDocument(bool automatic);
    void FillCleanroom(const Variant& values);
    void ClearCleanroom();
};
