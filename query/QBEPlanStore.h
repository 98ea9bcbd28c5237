#pragma once
// The query plans of the user and program kept on the application server: listed, saved,
// deleted and renamed through the data module's server object. The server keeps every
// user's plans to that user; an operation it refuses answers its reason.
#include "platform/rtl/Variant.h"

#include <string>
#include <vector>

class TdmRadical;

/// One saved plan as the server lists it.
struct TQBEStoredPlan {
    std::string Name;
    std::string CreateDate; ///< "YYYYMMDD"
    std::string Text;
    int Page = 0;
};

class TQBEPlanStore {
public:
    /// The module must be connected and outlive the store.
    explicit TQBEPlanStore(TdmRadical& module);

    /// The user's plans of the program, read again from the server; raises the server's
    /// reason when it refuses.
    std::vector<TQBEStoredPlan> Load();
    /// Saves the plan dated today (the server's date); empty when done, else the reason.
    std::string Save(const std::string& name, const std::string& text, int page, bool replace);
    std::string Delete(const std::string& name);
    std::string Rename(const std::string& oldName, const std::string& newName);

private:
    TdmRadical& module_;

    std::string User() const;
    std::string Program() const;
    /// The server's answer as text; a failed call answers its message.
    std::string Answer(const char* method, const Variant& request,
                       const Variant& second = Variant());
};
