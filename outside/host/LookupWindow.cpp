/*
 * Serves the look-up window's dispatch calls by opening modal forms and returning their results as
 * variants. The constructor registers each call name with THostDispatch. F2GetData and F2ListData
 * share RequestedRows, which checks the request array, finds the look-up by table and function
 * code, and runs it on the connection named by element 6. The date, phrase, character and
 * calculator calls each create their form through NewForm.
 */
#include "outside/host/LookupWindow.h"

#include "outside/host/CalculatorForm.h"
#include "outside/host/CalendarForm.h"
#include "outside/host/CharacterForm.h"
#include "outside/host/LookupCatalog.h"
#include "outside/host/PhraseForm.h"
#include "outside/host/PickListForm.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"

#include <memory>

namespace {

/// A modal form of the look-up window, freed when it goes out of scope.
template <class F> std::unique_ptr<F, TFreeObject> NewForm() {
    // NewObject gets a null owner; the unique_ptr hands the form to TFreeObject when it leaves
    // scope, also when ShowModal throws.
    return std::unique_ptr<F, TFreeObject>(NewObject<F>(nullptr));
}

/// A "YYYYMMDD" text as a date; today when it is none.
TDateTime DateOfText(const std::string& text) {
    TDateTime date = 0;
    // Only eight-character texts are tried, and TryEncodeDate rejects impossible parts, such as a
    // month of 13 or a non-digit field that StrToIntDef turns into 0; those fall through to today.
    if (text.size() == 8 &&
        TryEncodeDate(StrToIntDef(text.substr(0, 4), 0), StrToIntDef(text.substr(4, 2), 0),
                      StrToIntDef(text.substr(6, 2), 0), date))
        return date;
    return Date();
}

} // namespace

THostLookupWindow::THostLookupWindow(TSiteConnectionsPtr connections, std::string hostDatabase)
    : THostDispatch("The look-up window"), connections_(std::move(connections)),
      hostDatabase_(std::move(hostDatabase)) {
    AddMethod("F2GetData", [this](DispatchArgs& args) { return F2GetData(args); });
    AddMethod("F2ListData", [this](DispatchArgs& args) { return F2ListData(args); });
    AddMethod("ShowInputDay", [this](DispatchArgs& args) { return ShowInputDay(args); });
    AddMethod("GetPhrase2", [this](DispatchArgs& args) { return GetPhrase2(args); });
    AddMethod("ShowCharaters", [this](DispatchArgs& args) { return ShowCharaters(args); });
    AddMethod("GetCalcValue", [this](DispatchArgs& args) { return GetCalcValue(args); });
}

std::vector<TSqlRow> THostLookupWindow::RequestedRows(const std::string& call,
                                                      const DispatchArgs& args,
                                                      const TLookupCode*& code) {
    const Variant& request = DispatchArg(args, 0);
    // The array must reach index 6 because the database name is read from element 6.
    if (!VarIsArray(request) || VarArrayDimCount(request) != 1 || VarArrayHighBound(request, 1) < 6)
        throw EOleException(call + " takes the look-up request array");
    // code is an out-parameter so that F2GetData can take the pick list's column titles from the
    // same look-up.
    code = FindLookupCode(VarToStr(request[0]), VarToStr(request[1]));
    if (!code)
        throw EOleException("There is no look-up " + VarToStr(request[0]) + " " +
                            VarToStr(request[1]));
    // With allKeys false, a missing or empty parameter drops its condition, so an empty parameter
    // list returns every row of the look-up in its order.
    return RunLookup(connections_->Connection(VarToStr(request[6])), *code,
                     LookupParams(request[2]), false);
}

Variant THostLookupWindow::F2ListData(const DispatchArgs& args) {
    const TLookupCode* code = nullptr;
    std::vector<TSqlRow> rows = RequestedRows("F2ListData", args, code);
    // No matching rows answer Empty rather than an empty array.
    if (rows.empty())
        return Variant();
    Variant result = VarArrayCreate(0, static_cast<int>(rows.size()) - 1);
    for (size_t r = 0; r < rows.size(); ++r)
        result[static_cast<int>(r)] = RowToVariant(rows[r]);
    return result;
}

Variant THostLookupWindow::F2GetData(const DispatchArgs& args) {
    const Variant& request = DispatchArg(args, 0);
    const TLookupCode* code = nullptr;
    std::vector<TSqlRow> rows = RequestedRows("F2GetData", args, code);
    auto form = NewForm<TfrmPickList>();
    form->SetRows(LookupColumnNames(*code), std::move(rows));
    // Reading element 4 needs no bound check here, since RequestedRows already required at least
    // seven elements.
    form->SetFilter(VarToStr(request[4]));
    if (form->ShowModal() != mrOk)
        return Variant();
    return form->ChosenRows();
}

// ([ROC years, start date, DBName])
Variant THostLookupWindow::ShowInputDay(const DispatchArgs& args) {
    std::vector<Variant> request = LookupParams(DispatchArg(args, 0));
    auto form = NewForm<TfrmCalendar>();
    // A missing or blank first element means Gregorian years; only a true value switches to ROC
    // years.
    form->SetRocYears(!request.empty() && !request[0].IsBlank() && request[0].AsBoolean());
    form->SetDate(DateOfText(request.size() > 1 ? Trim(VarToStr(request[1])) : ""));
    if (form->ShowModal() != mrOk)
        return Variant("");
    return Variant(form->DateText());
}

// (user, company, window, var text)
Variant THostLookupWindow::GetPhrase2(DispatchArgs& args) {
    std::string user = VarToStr(DispatchArg(args, 0));
    std::string company = VarToStr(DispatchArg(args, 1));
    TSqlConnection& connection =
        connections_->Connection(hostDatabase_.empty() ? company : hostDatabase_);
    // Company-wide phrases (empty PH002) sort before the user's own because of ORDER BY PH002.
    TSqlResult phrases = connection.Query("SELECT PH004 FROM USRPH WHERE PH001 = ? AND "
                                          "(PH002 = '' OR PH002 = ?) ORDER BY PH002, PH003",
                                          {company, user});
    auto form = NewForm<TfrmPhrases>();
    std::vector<std::string> texts;
    for (const TSqlRow& row : phrases.Rows)
        texts.push_back(VarToStr(row[0]));
    form->SetPhrases(texts);
    form->edText->SetText(VarToStr(DispatchArg(args, 3)));
    if (form->ShowModal() != mrOk)
        return Variant(-1);
    // The edited text goes back to the caller through the by-reference argument 3.
    if (args.size() > 3)
        args[3] = Variant(form->edText->Text());
    // An ItemIndex of -1, meaning the text was only typed, becomes 0.
    return Variant(std::max(0, form->lstPhrases->ItemIndex()));
}

// (var user, var company, var mode, flag, var window): the picker offers one set of
// characters, whatever the mode.
Variant THostLookupWindow::ShowCharaters(const DispatchArgs&) {
    auto form = NewForm<TfrmCharacters>();
    if (form->ShowModal() != mrOk || form->edText->Text().empty())
        return Variant();
    return VarArrayOf({Variant(form->edText->Text())});
}

// (var text, window)
Variant THostLookupWindow::GetCalcValue(const DispatchArgs& args) {
    auto form = NewForm<TfrmCalculator>();
    form->edExpression->SetText(VarToStr(DispatchArg(args, 0)));
    if (form->ShowModal() != mrOk)
        return Variant("");
    return Variant(form->Value());
}
