/*
 * Reads and changes the DOCUS rows of one owner's plans for one program. Each operation first has
 * RefusedOwner compare the request's user and program with the session's, then binds the owner's
 * own fields in every statement. Insert and Rename check and write inside one transaction and
 * commit only when the write is done; a refusal inside returns without committing.
 */
#include "outside/appserver/SavedPlans.h"

#include "platform/rtl/CodePage.h"
#include "platform/rtl/SysUtils.h"

TSavedPlans::TSavedPlans(TSqlConnection& connection, TPlanOwner owner)
    : connection_(connection), owner_(std::move(owner)) {}

TProviderDef TSavedPlans::ProviderDef() const {
    TProviderDef def;
    def.Name = SavedPlanProviderName;
    def.TableName = "DOCUS";
    def.Columns = "NCONDITION, CREATOR, PROGRAMME, CREATE_DATE, ActivePage, VCONDITION, FLAG";
    def.Where = "CREATOR = ? AND PROGRAMME = ?";
    // The parameters bind the two placeholders in order: user to CREATOR, program to PROGRAMME.
    def.Params = {owner_.User, owner_.Program};
    def.KeyFields = "NCONDITION,CREATOR,PROGRAMME";
    return def;
}

std::string TSavedPlans::Item(const Variant& request, int index) {
    // A request that is not an array, or is too short, yields an empty text for that item.
    if (!request.IsArray() || index >= request.Array().Count())
        return {};
    return VarToStr(request.Array().Items()[static_cast<std::size_t>(index)]);
}

std::string TSavedPlans::RefusedOwner(const std::string& user, const std::string& program) const {
    // The user must match exactly, case included; the program is compared ignoring case.
    if (user != owner_.User || !SameText(program, owner_.Program))
        return "Plans of user " + user + " for program " + program +
               " are not served to this session";
    return {};
}

std::string TSavedPlans::RefusedName(const std::string& name) {
    if (Trim(name).empty())
        return "A plan needs a name";
    // The limit counts UTF-8 characters, not bytes, so an accented name of 20 letters passes
    // although it is longer than 20 bytes.
    if (Utf8CharCount(name) > PlanNameMaxLength)
        return "A plan name has at most " + IntToStr(PlanNameMaxLength) + " characters";
    return {};
}

bool TSavedPlans::Exists(const std::string& name) {
    return !connection_
                .Query("SELECT NCONDITION FROM DOCUS WHERE NCONDITION = ? AND CREATOR = ? AND "
                       "PROGRAMME = ?",
                       {name, owner_.User, owner_.Program})
                .Rows.empty();
}

std::string TSavedPlans::Load(const Variant& request) const {
    // Load changes nothing: it answers only whether the plans may be read; the rows come through
    // ProviderDef.
    return RefusedOwner(Item(request, 0), Item(request, 1));
}

std::string TSavedPlans::Insert(const Variant& request) {
    std::string name = Trim(Item(request, 0));
    // In an insert request the user is element 1 and the program element 3.
    if (std::string refused = RefusedOwner(Item(request, 1), Item(request, 3)); !refused.empty())
        return refused;
    if (std::string refused = RefusedName(name); !refused.empty())
        return refused;
    std::string date = Item(request, 2);
    std::string text = Item(request, 4);
    // A page that is not a number becomes 0.
    int page = StrToIntDef(Item(request, 5), 0);
    // replace is read only when a seventh element exists; without it an existing name is refused.
    bool replace =
        request.IsArray() && request.Array().Count() > 6 && request.Array().Items()[6].AsBoolean();
    TSqlTransaction transaction(connection_);
    if (Exists(name)) {
        if (!replace)
            return "A plan named " + name + " exists already";
        // Replacing keeps the row and raises FLAG by one; a new row starts with FLAG 1.
        connection_.Execute("UPDATE DOCUS SET CREATE_DATE = ?, ActivePage = ?, VCONDITION = ?, "
                            "FLAG = FLAG + 1 WHERE NCONDITION = ? AND CREATOR = ? AND "
                            "PROGRAMME = ?",
                            {date, page, text, name, owner_.User, owner_.Program});
    } else {
        connection_.Execute(
            "INSERT INTO DOCUS (COMPANY, CREATOR, USR_GROUP, CREATE_DATE, FLAG, NCONDITION, "
            "PROGRAMME, ActivePage, VCONDITION) VALUES (?, ?, ?, ?, 1, ?, ?, ?, ?)",
            {owner_.Company, owner_.User, owner_.Group, date, name, owner_.Program, page, text});
    }
    transaction.Commit();
    return {};
}

std::string TSavedPlans::Delete(const Variant& request) {
    std::string name = Item(request, 0);
    if (std::string refused = RefusedOwner(Item(request, 1), Item(request, 2)); !refused.empty())
        return refused;
    int deleted = connection_.Execute(
        "DELETE FROM DOCUS WHERE NCONDITION = ? AND CREATOR = ? AND PROGRAMME = ?",
        {name, owner_.User, owner_.Program});
    // The count of deleted rows tells a missing plan from a deleted one.
    return deleted == 0 ? "There is no plan named " + name : std::string();
}

std::string TSavedPlans::Rename(const Variant& oldRequest, const Variant& newRequest) {
    std::string oldName = Item(oldRequest, 0);
    std::string newName = Trim(Item(newRequest, 0));
    // Both requests must name the session's user and program.
    for (const Variant* request : {&oldRequest, &newRequest})
        if (std::string refused = RefusedOwner(Item(*request, 1), Item(*request, 2));
            !refused.empty())
            return refused;
    if (std::string refused = RefusedName(newName); !refused.empty())
        return refused;
    // Renaming a plan to its own name succeeds without touching the table.
    if (newName == oldName)
        return {};
    TSqlTransaction transaction(connection_);
    if (Exists(newName))
        return "A plan named " + newName + " exists already";
    int renamed = connection_.Execute("UPDATE DOCUS SET NCONDITION = ?, FLAG = FLAG + 1 WHERE "
                                      "NCONDITION = ? AND CREATOR = ? AND PROGRAMME = ?",
                                      {newName, oldName, owner_.User, owner_.Program});
    // No row renamed means the owner has no plan of the old name; the transaction is left
    // uncommitted.
    if (renamed == 0)
        return "There is no plan named " + oldName;
    transaction.Commit();
    return {};
}
