#pragma once
// Saved query plans (table DOCUS): named conditions a user keeps per program. A session serves
// the plans of its own user and program only: requests naming another user or program are
// refused. Every operation answers an empty text when done, else the reason it was refused.
//
// Requests, as the query dialog sends them (arrays):
//   Load    [user, program]
//   Insert  [name, user, date "YYYYMMDD", program, text, page, replace]
//   Delete  [name, user, program]
//   Rename  [old name, user, program], [new name, user, program]
#include "platform/sql/Provider.h"
#include "platform/sql/SqlConnection.h"

#include <string>

/// Characters a plan name may have.
inline constexpr int PlanNameMaxLength = 20;
inline constexpr const char* SavedPlanProviderName = "pvdConSave";

struct TPlanOwner {
    std::string Company;
    std::string User;
    std::string Group;
    std::string Program;
};

class TSavedPlans {
public:
    /// The connection must outlive the plans.
    TSavedPlans(TSqlConnection& connection, TPlanOwner owner);

    /// pvdConSave: the owner's plans of the program (NCONDITION, CREATE_DATE, VCONDITION,
    /// ActivePage, with CREATOR and PROGRAMME).
    TProviderDef ProviderDef() const;

    std::string Load(const Variant& request) const;
    std::string Insert(const Variant& request);
    std::string Delete(const Variant& request);
    std::string Rename(const Variant& oldRequest, const Variant& newRequest);

private:
    TSqlConnection& connection_;
    TPlanOwner owner_;

    /// Element `index` of a request as text ("" when missing).
    static std::string Item(const Variant& request, int index);
    /// Why a request for (user, program) is not served; empty when it is.
    std::string RefusedOwner(const std::string& user, const std::string& program) const;
    /// Why a name cannot be a plan's; empty when it can.
    static std::string RefusedName(const std::string& name);
    bool Exists(const std::string& name);
};
