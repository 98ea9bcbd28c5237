#include "outside/host/HostManager.h"

#include "outside/host/HostObjects.h"
#include "platform/rtl/Exceptions.h"

#include <algorithm>
#include <cctype>
#include <memory>

namespace {

[[noreturn]] void Unavailable(const std::string& what) {
    throw EOleException(std::string(HostManagerClassName) + ": " + what);
}

bool IsMessageKind(const std::string& kind) {
    return kind.size() == 1 && std::string("TCDEIQW").find(kind[0]) != std::string::npos;
}

bool IsMessageCode(const std::string& code) {
    return code.size() == 6 &&
           std::all_of(code.begin(), code.end(), [](unsigned char c) { return std::isdigit(c); });
}

/// Element `index` of an argument that must be an array holding it.
const Variant& Element(const Variant& array, int index, const std::string& what) {
    if (!VarIsArray(array) || VarArrayDimCount(array) != 1 || VarArrayHighBound(array, 1) < index)
        throw EOleException(std::string(HostManagerClassName) + ": " + what);
    return array[index];
}

} // namespace

THostManager::THostManager(THostServices services)
    : THostDispatch(HostManagerClassName), services_(std::move(services)),
      connections_(std::make_shared<TSiteConnections>()) {
    AddMethod("DependencyVersion", [](DispatchArgs&) { return Variant(HostDependencyVersion); });
    AddMethod("Connect", [this](DispatchArgs&) {
        connected_ = true;
        return Variant(0);
    });
    AddMethod("Com_Validator", [this](DispatchArgs&) {
        return Kept(validator_,
                    [this] { return CreateHostValidator(connections_, services_.Company); });
    });
    AddMethod("Com_F2Window", [this](DispatchArgs&) {
        return Kept(lookupWindow_,
                    [this] { return CreateHostLookupWindow(connections_, services_.DBName); });
    });
    AddMethod("Com_Counter", [this](DispatchArgs&) {
        return Kept(counter_, [this] {
            return CreateHostCounter(connections_, services_.DBName, services_.UserID);
        });
    });
    AddMethod("GetMessage", [this](DispatchArgs& args) { return GetMessage(args); });
    AddMethod("ProductID", [](DispatchArgs&) { return Variant(HostProductID); });
    AddMethod("ExecWork", [this](DispatchArgs& args) { return ExecWork(args); });
    AddMethod("CallHelp", [this](DispatchArgs& args) { return CallHelp(args); });
}

Variant THostManager::Kept(DispatchPtr& object, const std::function<DispatchPtr()>& create) {
    if (!object)
        object = create();
    return Variant(object);
}

Variant THostManager::GetMessage(const DispatchArgs& args) {
    std::string kind = VarToStr(DispatchArg(args, 0));
    std::string code = VarToStr(DispatchArg(args, 1));
    if (!IsMessageKind(kind) || !IsMessageCode(code))
        Unavailable("GetMessage takes a message kind (T, C, D, E, I, Q, W) and a six-digit code, "
                    "not \"" +
                    kind + "\", \"" + code + "\"");
    if (services_.MessageText)
        return Variant(services_.MessageText(kind, code));
    if (services_.DBName.empty())
        Unavailable("this host has logged into no database, so it has no message texts");
    return Variant(MessageFromTable(kind, code));
}

// A message missing from the table shows its kind and code, so the person can still name it.
std::string THostManager::MessageFromTable(const std::string& kind, const std::string& code) {
    TSqlResult result;
    try {
        result = connections_->Connection(services_.DBName)
                     .Query("SELECT MS003, MS004 FROM SYSMSG WHERE MS001 = ? AND MS002 = ?",
                            {kind, code});
    } catch (const Exception& error) {
        Unavailable("the message texts cannot be read: " + error.Message());
    }
    if (result.Rows.empty())
        return kind + code;
    std::string chinese = VarToStr(result.Rows[0][0]);
    std::string english = VarToStr(result.Rows[0][1]);
    return services_.UICodePage == "437" && !english.empty() ? english : chinese;
}

// ExecWork (var Context, Task, var Options, Mode, var Result).
Variant THostManager::ExecWork(DispatchArgs& args) {
    const Variant& context = DispatchArg(args, 0);
    const Variant& task = DispatchArg(args, 1);
    const Variant& options = DispatchArg(args, 2);
    Element(context, 2, "ExecWork needs a context [user, company, program code, window]");
    int kind = VarIsBlank(options)
                   ? ExecWorkStartProgram
                   : Element(options, 0, "ExecWork's options must be an array").AsInteger();
    if (kind == ExecWorkPrint || kind == ExecWorkRenderImages)
        Unavailable("printing through the print program is not available yet");
    if (!services_.StartProgram)
        Unavailable("this host cannot start other programs");
    Variant result;
    int status =
        services_.StartProgram(context, task, options, DispatchArg(args, 3).AsInteger(), result);
    if (args.size() > 4)
        args[4] = result;
    return Variant(status);
}

Variant THostManager::CallHelp(const DispatchArgs& args) {
    const Variant& request = DispatchArg(args, 0);
    std::string topic = VarToStr(Element(request, 1, "CallHelp takes [program prefix, topic]"));
    std::string prefix = VarToStr(request[0]);
    if (!services_.ShowHelp)
        Unavailable("this host has no help to show");
    services_.ShowHelp(prefix, topic);
    return Variant();
}

void RegisterHostManagerClass(THostServices services) {
    RegisterOleClass(HostManagerClassName,
                     [services] { return std::make_shared<THostManager>(services); });
}
