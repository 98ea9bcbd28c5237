/*
 * Implements the manager's automation methods. The constructor binds each method name to a
 * handler, and the validator, look-up window and counter are made on first request, once, all
 * sharing this manager's one site-connections object. GetMessage checks its arguments, then
 * answers from the host's MessageText service or from the SYSMSG table. ExecWork reads element 0
 * of its options to choose printing, image drawing, the message-centre notice service or the
 * host's program starter. Print and RenderImages both require the inspection print program in
 * context element 2 and a logged-in database, and turn platform errors into automation errors
 * naming the program.
 */
#include "outside/host/HostManager.h"

#include "outside/host/HostObjects.h"
#include "outside/host/InspectionPrint.h"
#include "platform/controls/AppDriver.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FileUtils.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>

namespace {

// Every refusal in this file goes through here, so all its messages start with the manager's class
// name; it is noreturn, so callers need no value after it.
[[noreturn]] void Unavailable(const std::string& what) {
    throw EOleException(std::string(HostManagerClassName) + ": " + what);
}

// A kind is exactly one character from the listed set, compared byte for byte, so a lower-case
// letter is refused.
bool IsMessageKind(const std::string& kind) {
    return kind.size() == 1 && std::string("TCDEIQW").find(kind[0]) != std::string::npos;
}

// Exactly six digits: "001234" passes, "1234" and "00123a" do not.
bool IsMessageCode(const std::string& code) {
    return code.size() == 6 &&
           std::all_of(code.begin(), code.end(), [](unsigned char c) { return std::isdigit(c); });
}

/// Element `index` of an argument that must be an array holding it.
const Variant& Element(const Variant& array, int index, const std::string& what) {
    // Accepts only a one-dimensional array whose high bound is at least index, then answers that
    // element by reference.
    if (!VarIsArray(array) || VarArrayDimCount(array) != 1 || VarArrayHighBound(array, 1) < index)
        throw EOleException(std::string(HostManagerClassName) + ": " + what);
    return array[index];
}

/// The keys of a print request: [preview, [type, number, count]] for one document, or
/// [preview, [[type, number, count], ...]] for several.
TPrintRequest PrintRequestOf(const Variant& keys) {
    // Called only for its check that keys has an element 1; the element it answers is not used.
    Element(keys, 1, "the print keys must be [preview, document keys]");
    TPrintRequest request;
    // A blank first element means no preview.
    request.Preview = !keys[0].IsBlank() && keys[0].AsBoolean();
    const Variant& documents = keys[1];
    if (!VarIsArray(documents))
        Unavailable("the print keys must name the document as an array of key values");
    auto keyOf = [](const Variant& array) {
        if (!VarIsArray(array))
            Unavailable("the print keys must name each document as an array of key values");
        std::vector<std::string> key;
        for (const Variant& value : array.Array().Items())
            key.push_back(Trim(VarToStr(value)));
        return key;
    };
    const auto& items = documents.Array().Items();
    // The first item tells one key from several: an array there means a list of keys, otherwise
    // documents itself is the key. ["A","1","1"] gives one key and [["A","1","1"],["B","2","1"]]
    // gives two. An empty array gives no keys, which ReadInspectionRecords later refuses.
    if (!items.empty() && VarIsArray(items.front())) {
        for (const Variant& document : items)
            request.Keys.push_back(keyOf(document));
    } else if (!items.empty()) {
        request.Keys.push_back(keyOf(documents));
    }
    return request;
}

/// The voucher format an image request names in its fifth element; empty (the print
/// program's default, as for a print) when it names none or the screen's "<New>", which stands
/// for no format chosen.
std::string ImageVoucherFormat(const Variant& request) {
    // A request of only four elements (high bound 3) names no format; the comparison ignores case,
    // so "<new>" also means none.
    if (VarArrayHighBound(request, 1) < 4 || request[4].IsBlank())
        return "";
    const std::string name = Trim(VarToStr(request[4]));
    return UpperCase(name) == "<NEW>" ? "" : name;
}

// Used only when the host supplies no PrintFolder; an unset or empty HOME is refused instead of
// writing relative to the working folder.
std::string DefaultPrintFolder() {
    const char* homeValue = std::getenv("HOME");
    std::string home = homeValue ? homeValue : "";
    if (home.empty())
        Unavailable("the print file has no folder: HOME is not set");
    return IncludeTrailingPathDelimiter(home) + "Marvest/Print";
}

} // namespace

// Each manager gets its own site connections, shared by the three objects it hands out and by
// printing.
THostManager::THostManager(THostServices services)
    : THostDispatch(HostManagerClassName), services_(std::move(services)),
      connections_(std::make_shared<TSiteConnections>()) {
    AddMethod("DependencyVersion", [](DispatchArgs&) { return Variant(HostDependencyVersion); });
    // Connect only records the call for Connected(); it always answers 0.
    AddMethod("Connect", [this](DispatchArgs&) {
        connected_ = true;
        return Variant(0);
    });
    // The company and database are read from services_ when the object is first asked for; the
    // object made then is kept for the manager's life.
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

// Every later call answers the same object, so whatever the validator, look-up window or counter
// keeps inside persists between the module's calls.
Variant THostManager::Kept(DispatchPtr& object, const std::function<DispatchPtr()>& create) {
    if (!object)
        object = create();
    return Variant(object);
}

// The arguments are checked before any service is asked, so a bad kind or code never reaches the
// host or the database.
Variant THostManager::GetMessage(const DispatchArgs& args) {
    std::string kind = VarToStr(DispatchArg(args, 0));
    std::string code = VarToStr(DispatchArg(args, 1));
    if (!IsMessageKind(kind) || !IsMessageCode(code))
        Unavailable("GetMessage takes a message kind (T, C, D, E, I, Q, W) and a six-digit code, "
                    "not \"" +
                    kind + "\", \"" + code + "\"");
    // A MessageText service supplied by the host takes precedence even when a database is logged
    // into.
    if (services_.MessageText)
        return Variant(services_.MessageText(kind, code));
    if (services_.DBName.empty())
        Unavailable("this host has logged into no database, so it has no message texts");
    return Variant(MessageFromTable(kind, code));
}

// A message missing from the table shows its kind and code, so the person can still name it.
std::string THostManager::MessageFromTable(const std::string& kind, const std::string& code) {
    // Only the query is guarded: a connection or query failure becomes an automation error, while
    // finding no row falls through to the kind-and-code text.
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
    // MS004 is used only for code page 437 and only when it is non-empty; every other case answers
    // MS003, even an empty one.
    return services_.UICodePage == "437" && !english.empty() ? english : chinese;
}

// ExecWork (var Context, Task, var Options, Mode, var Result).
Variant THostManager::ExecWork(DispatchArgs& args) {
    // The context needs at least three elements, because element 2, the program code, decides the
    // routing below.
    const Variant& context = DispatchArg(args, 0);
    const Variant& task = DispatchArg(args, 1);
    const Variant& options = DispatchArg(args, 2);
    Element(context, 2, "ExecWork needs a context [user, company, program code, window]");
    // Blank options mean starting a program; otherwise element 0 chooses the work, and any kind
    // other than 6 or 11 falls through to the notice or start path.
    int kind = VarIsBlank(options)
                   ? ExecWorkStartProgram
                   : Element(options, 0, "ExecWork's options must be an array").AsInteger();
    if (kind == ExecWorkPrint) {
        Variant printed =
            Print(context, Element(options, 2, "ExecWork's print options are [6, 0, keys]"));
        // The var Result argument is written only when the caller passed it; Print's True goes
        // there, while ExecWork itself answers 0.
        if (args.size() > 4)
            args[4] = printed;
        return Variant(0);
    }
    if (kind == ExecWorkRenderImages) {
        RenderImages(context, Element(options, 2, "ExecWork's image options are [11, 0, request]"));
        return Variant(0);
    }
    // A message-centre task goes to PostNotice only when the host supplied that service; without
    // it, the task is started like any other program.
    if (UpperCase(Trim(VarToStr(context[2]))) == MessageCentreProgramCode && services_.PostNotice)
        return Variant(services_.PostNotice(context, task));
    if (!services_.StartProgram)
        Unavailable("this host cannot start other programs");
    Variant result;
    // Argument 3, the mode, is required on this path; the starter's status answers ExecWork, and
    // its result reaches argument 4 when that was passed.
    int status =
        services_.StartProgram(context, task, options, DispatchArg(args, 3).AsInteger(), result);
    if (args.size() > 4)
        args[4] = result;
    return Variant(status);
}

Variant THostManager::Print(const Variant& context, const Variant& keys) {
    // The program code is compared trimmed and in upper case, so spacing and case in the context
    // do not matter.
    std::string program = UpperCase(Trim(VarToStr(context[2])));
    if (program != InspectionPrintProgram)
        Unavailable("there is no print program \"" + program + "\"");
    if (services_.DBName.empty())
        Unavailable("this host has logged into no database, so it has nothing to print");
    TPrintRequest request = PrintRequestOf(keys);
    request.UserID = VarToStr(context[0]);
    request.Company = VarToStr(context[1]);
    // A screen that has a voucher format for the document names it after its window.
    if (VarArrayHighBound(context, 1) - VarArrayLowBound(context, 1) >= 4)
        request.Format = Trim(VarToStr(context[VarArrayLowBound(context, 1) + 4]));
    request.Language = PrintLanguageOf(services_.UICodePage);
    request.Folder = services_.PrintFolder.empty() ? DefaultPrintFolder() : services_.PrintFolder;
    TPrintDevices devices;
    // With these fallbacks, a host that supplies no printer or opener still prints through CUPS
    // and opens files through the shell.
    devices.Printer = services_.Printer ? services_.Printer : PrintWithCups;
    devices.Open = services_.OpenFile ? services_.OpenFile : [](const std::string& file) {
        ShellExecute(0, "open", file, "", "", 1);
    };
    // Automation errors from printing pass unchanged; any other platform error is reported with
    // the program's name.
    try {
        RunInspectionPrint(connections_->Connection(services_.DBName), request, devices);
    } catch (const EOleException&) {
        throw;
    } catch (const Exception& error) {
        Unavailable("the print program " + program + " printed nothing: " + error.Message());
    }
    return Variant(true);
}

// The image request of the sign-off workflow: [key values, 1 JPEG or 2 GIF, file base, dots
// per inch, voucher format].
void THostManager::RenderImages(const Variant& context, const Variant& request) {
    // The same program and database checks as Print, in the same order.
    std::string program = UpperCase(Trim(VarToStr(context[2])));
    if (program != InspectionPrintProgram)
        Unavailable("there is no print program \"" + program + "\"");
    if (services_.DBName.empty())
        Unavailable("this host has logged into no database, so it has nothing to draw");
    // Four elements are required; the fifth, the voucher format, is optional and read by
    // ImageVoucherFormat.
    Element(request, 3, "the image request is [keys, 1 or 2, file base, dots per inch, format]");
    // Reuses the print-key parsing by wrapping request[0] as a non-preview print request, so it
    // may be one key or a list. Only the first document is drawn. An empty key list makes at(0)
    // throw std::out_of_range, which THostDispatch turns into an automation error.
    std::vector<std::string> key = PrintRequestOf(VarArrayOf({false, request[0]})).Keys.at(0);
    int kind = request[1].AsInteger();
    if (kind != 1 && kind != 2)
        Unavailable("the image kind is 1 (JPEG) or 2 (GIF), not " + std::to_string(kind));
    // The pictures go into a folder that exists, under a plain name: never a path that climbs.
    std::string base = VarToStr(request[2]);
    // "/tmp/out/doc" passes when /tmp/out exists; "doc" (not absolute) and "/tmp/out/" (no file
    // name) are refused.
    if (!IsAbsolutePath(base) || base.find("/../") != std::string::npos ||
        ExtractFileName(base).empty() || !DirectoryExists(ExtractFilePath(base)))
        Unavailable("the pictures' file base \"" + base + "\" is no name in an existing folder");
    try {
        TSqlConnection& connection = connections_->Connection(services_.DBName);
        // Unlike Print, only one document is read, and no print count or print log is written.
        std::vector<TInspectionRecord> records = ReadInspectionRecords(connection, {key});
        const TVoucherFormat voucher =
            ResolveVoucherFormat(connection, ImageVoucherFormat(request));
        RenderInspectionImages(records, PrintLanguageOf(services_.UICodePage), base,
                               kind == 1 ? TImageFormat::Jpeg : TImageFormat::Gif,
                               request[3].AsInteger(), voucher);
    } catch (const EOleException&) {
        throw;
    } catch (const Exception& error) {
        Unavailable("the print program " + program + " drew no pictures: " + error.Message());
    }
}

// The request needs at least two elements: element 0 is the program prefix, element 1 the topic.
// The call answers an empty Variant.
Variant THostManager::CallHelp(const DispatchArgs& args) {
    const Variant& request = DispatchArg(args, 0);
    std::string topic = VarToStr(Element(request, 1, "CallHelp takes [program prefix, topic]"));
    std::string prefix = VarToStr(request[0]);
    if (!services_.ShowHelp)
        Unavailable("this host has no help to show");
    services_.ShowHelp(prefix, topic);
    return Variant();
}

// The services are copied into the factory, so every manager that CreateOleObject makes gets the
// same services but its own connections and objects.
void RegisterHostManagerClass(THostServices services) {
    RegisterOleClass(HostManagerClassName,
                     [services] { return std::make_shared<THostManager>(services); });
}
