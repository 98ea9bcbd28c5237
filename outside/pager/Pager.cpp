#include "outside/pager/Pager.h"

#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FileUtils.h"
#include "platform/rtl/Registry.h"

#include <cctype>
#include <sstream>

namespace {

std::string ClientRoot() {
    TRegistry registry;
    registry.RootKey = HKEY_LOCAL_MACHINE;
    if (!registry.OpenKeyReadOnly("Software\\KTR\\Marvest"))
        return "";
    return registry.ReadString("ClientPath");
}

/// The user code as a file name that stays inside the queue folder.
std::string SafeFileName(const std::string& user) {
    std::string name = user;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_')
            c = '_';
    return name;
}

std::string Escape(const std::string& field) {
    std::string escaped;
    for (char c : field) {
        switch (c) {
        case '\\':
            escaped += "\\\\";
            break;
        case '\t':
            escaped += "\\t";
            break;
        case '\n':
            escaped += "\\n";
            break;
        case '\r':
            escaped += "\\r";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

std::string Unescape(const std::string& field) {
    std::string text;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] != '\\' || i + 1 == field.size()) {
            text += field[i];
            continue;
        }
        char next = field[++i];
        text += next == 't' ? '\t' : next == 'n' ? '\n' : next == 'r' ? '\r' : next;
    }
    return text;
}

std::vector<std::string> SplitTabs(const std::string& line) {
    std::vector<std::string> fields;
    std::string field;
    std::istringstream stream(line);
    while (std::getline(stream, field, '\t'))
        fields.push_back(Unescape(field));
    return fields;
}

/// ShowSendCorvane (var user, [company, program], text, unused).
Variant ShowSendCorvane(DispatchArgs& args) {
    std::string user = VarToStr(DispatchArg(args, 0));
    const Variant& origin = DispatchArg(args, 1);
    std::string company = origin.IsArray() && origin.Array().Count() > 0 ? VarToStr(origin[0]) : "";
    std::string program = origin.IsArray() && origin.Array().Count() > 1 ? VarToStr(origin[1]) : "";
    std::string file = PagerQueueFile(user);
    ForceDirectories(ExtractFilePath(file));
    std::string line = FormatDateTime("yyyy-mm-dd hh:nn:ss", Now()) + "\t" + Escape(company) +
                       "\t" + Escape(program) + "\t" + Escape(VarToStr(DispatchArg(args, 2)));
    if (!AppendLineToFile(file, line))
        throw EOleException("The pager cannot write its queue " + file);
    return true;
}

} // namespace

std::string PagerQueueFile(const std::string& user) {
    if (user.empty())
        throw EOleException("The pager needs a user to queue a message for");
    std::string root = ClientRoot();
    if (root.empty())
        throw EOleException("The pager finds no client root in the registry");
    return IncludeTrailingPathDelimiter(root) + "Pager/" + SafeFileName(user) + ".txt";
}

std::vector<TPagerMessage> ReadPagerQueue(const std::string& user) {
    std::string file = PagerQueueFile(user);
    std::vector<TPagerMessage> messages;
    if (!FileExists(file))
        return messages;
    std::istringstream lines(ReadFileText(file));
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> fields = SplitTabs(line);
        fields.resize(4);
        messages.push_back({fields[0], fields[1], fields[2], fields[3]});
    }
    return messages;
}

DispatchPtr CreatePager() {
    auto pager = std::make_shared<DispatchTable>();
    pager->AddMethod("ShowSendCorvane", ShowSendCorvane);
    return pager;
}

void RegisterPagerClass() {
    RegisterOleClass(PagerClassName, CreatePager);
}
