/*
 * Wraps the application-server calls for saved query plans. Every call goes through Answer, which
 * turns the reply, a missing connection or an exception into text, empty meaning success. The user
 * and program ids come from the module's broker. Load reopens the module's cdsSaveCondition after
 * a successful LoadTable and copies its records.
 */
#include "query/QBEPlanStore.h"

#include "broker/Brokers.h"
#include "data/RadicalCD.h"
#include "platform/datasets/DBClient.h"
#include "platform/datasets/Fields.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"

TQBEPlanStore::TQBEPlanStore(TdmRadical& module) : module_(module) {}

std::string TQBEPlanStore::User() const {
    // Without a broker the id is empty and is sent to the server that way.
    return module_.Broker ? module_.Broker->UserID : std::string();
}

std::string TQBEPlanStore::Program() const {
    return module_.Broker ? module_.Broker->ProgramID : std::string();
}

std::string TQBEPlanStore::Answer(const char* method, const Variant& request,
                                  const Variant& second) {
    if (!module_.AppServer.IsDispatch())
        return "No connection to the application server";
    try {
        // The one-argument call is used unless a second argument is given, which only Rename does.
        if (second.IsEmpty())
            return VarToStr(module_.AppServer.Call(method, request));
        return VarToStr(module_.AppServer.Call(method, request, second));
    } catch (const Exception& e) {
        return e.what();
    }
}

std::vector<TQBEStoredPlan> TQBEPlanStore::Load() {
    if (std::string refused = Answer("LoadTable", VarArrayOf({User(), Program()}));
        !refused.empty())
        throw Exception(refused);
    TClientDataSet* plans = module_.cdsSaveCondition;
    plans->Close();
    plans->Open();
    std::vector<TQBEStoredPlan> found;
    // Copies NCONDITION, CREATE_DATE, VCONDITION and ActivePage of every record, in the dataset's
    // order.
    for (plans->First(); !plans->Eof(); plans->Next())
        found.push_back({plans->FieldByName("NCONDITION")->AsString(),
                         plans->FieldByName("CREATE_DATE")->AsString(),
                         plans->FieldByName("VCONDITION")->AsString(),
                         plans->FieldByName("ActivePage")->AsInteger()});
    return found;
}

std::string TQBEPlanStore::Save(const std::string& name, const std::string& text, int page,
                                bool replace) {
    std::string today = module_.ServerDate;
    // A server date that is not 8 characters long is replaced by the local date in yyyymmdd form.
    if (today.size() != 8)
        today = FormatDateTime("yyyymmdd", Date());
    return Answer("InsertConTable",
                  VarArrayOf({name, User(), today, Program(), text, page, replace}));
}

std::string TQBEPlanStore::Delete(const std::string& name) {
    return Answer("DeleteConTable", VarArrayOf({name, User(), Program()}));
}

std::string TQBEPlanStore::Rename(const std::string& oldName, const std::string& newName) {
    // The old name and the new name are each sent together with the user and program ids.
    return Answer("ChangeConName", VarArrayOf({oldName, User(), Program()}),
                  VarArrayOf({newName, User(), Program()}));
}
