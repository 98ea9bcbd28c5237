#pragma once
// What the broker tests share: host objects that answer from the test and record every call,
// a screen that tells the broker what a real screen would, and a fixture that puts a broker
// on that screen with a host manager handing out a validator, a look-up window and a counter.
#include "broker/Brokers.h"

#include "localisation/CodePageTables.h"
#include "platform/rtl/Dispatch.h"
#include "platform/rtl/Exceptions.h"
#include "platform/testing/ScriptedDriver.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

/// A host object: each method answers with the test's function; every call is recorded with
/// the arguments as they came in.
class TFakeObject : public DispatchTable {
public:
    struct TCall {
        std::string Name;
        DispatchArgs Args;
    };
    using Answer = std::function<Variant(DispatchArgs&)>;

    void On(const std::string& name, Answer answer) {
        AddMethod(name, [this, name, answer](DispatchArgs& args) {
            Calls.push_back({name, args});
            return answer(args);
        });
    }
    void Returns(const std::string& name, Variant value) {
        On(name, [value](DispatchArgs&) { return value; });
    }
    void Fails(const std::string& name) {
        On(name, [name](DispatchArgs&) -> Variant { throw EOleException(name + " failed"); });
    }

    int CountOf(const std::string& name) const {
        int count = 0;
        for (const TCall& call : Calls)
            count += call.Name == name ? 1 : 0;
        return count;
    }
    /// The arguments of the last call of the method; fails the test when there was none.
    DispatchArgs ArgsOf(const std::string& name) const {
        for (auto call = Calls.rbegin(); call != Calls.rend(); ++call)
            if (call->Name == name)
                return call->Args;
        ADD_FAILURE() << name << " was not called";
        return {};
    }

    std::vector<TCall> Calls;
};

/// A screen as the broker sees it.
class TTestScreen : public TComponent, public IBrokerScreen {
public:
    TTestScreen() : TComponent(nullptr) {}

    HWND Handle = 4242;
    std::string Caption = "检验记录[VAZevi65]";
    int UIConvertKind = 0;
    std::string UICodePage = "936";
    std::uint64_t LookupRights = 0;
    int LookupMode = LookupModeWindow;
    Variant LookupRequest;
    Variant LookupResult;

    HWND ScreenHandle() override { return Handle; }
    std::string ScreenCaption() const override { return Caption; }
    int ScreenUIConvertKind() const override { return UIConvertKind; }
    std::string ScreenUICodePage() const override { return UICodePage; }
    std::uint64_t ScreenLookupRights() const override { return LookupRights; }
    int ScreenLookupMode() const override { return LookupMode; }
    void SetScreenLookupRequest(const Variant& request) override { LookupRequest = request; }
    Variant ScreenLookupResult() const override { return LookupResult; }
};

/// A readable form of a value: texts quoted, Empty as ~, arrays in brackets.
inline std::string Show(const Variant& value) {
    switch (value.Type()) {
    case VarType::Empty:
        return "~";
    case VarType::Null:
        return "null";
    case VarType::Boolean:
        return value.AsBoolean() ? "true" : "false";
    case VarType::String:
        return "\"" + value.AsString() + "\"";
    case VarType::Dispatch:
        return "<object>";
    case VarType::Array: {
        std::string text = "[";
        for (const Variant& item : value.Array().Items())
            text += (text.size() > 1 ? ", " : "") + Show(item);
        return text + "]";
    }
    default:
        return value.AsString();
    }
}

inline std::string Show(const DispatchArgs& args) {
    return Show(VarArrayOf(args));
}

class BrokerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { LoadLanguageTablesFrom(CLN_LANGUAGE_FILE); }

    BrokerTest() {
        broker = new TBrokers(screen.get());
        broker->UserID = "KT";
        broker->CompanyID = "VAZevi65";
        broker->DBName = "DEMO";
        broker->ProgramID = "CLNI07";
        manager->On("GetMessage", [this](DispatchArgs& args) {
            std::string key = args[0].AsString() + args[1].AsString();
            auto text = Messages.find(key);
            return Variant(text == Messages.end() ? "text " + key : text->second);
        });
        manager->Returns("ProductID", 7);
        manager->Returns("Com_Validator", Variant(DispatchPtr(validator)));
        manager->Returns("Com_F2Window", Variant(DispatchPtr(lookupWindow)));
        manager->Returns("Com_Counter", Variant(DispatchPtr(counter)));
    }

    ~BrokerTest() override {
        // Recorded arguments may hold the manager, which holds the other objects.
        for (TFakeObject* object :
             {manager.get(), validator.get(), lookupWindow.get(), counter.get()})
            object->Calls.clear();
    }

    /// The broker holds the host manager and its three objects, as after ConnectComponents.
    void Connect() {
        broker->Manager = Variant(DispatchPtr(manager));
        broker->Validator = Variant(DispatchPtr(validator));
        broker->LookupWindow = Variant(DispatchPtr(lookupWindow));
        broker->Counter = Variant(DispatchPtr(counter));
    }

    /// The texts of the message dialogs shown.
    std::vector<std::string> DialogTexts() const {
        std::vector<std::string> texts;
        for (const TDialogRecord& dialog : driver.Dialogs())
            texts.push_back(dialog.Text);
        return texts;
    }

    ScopedEnv systemCodePage{"CLN_SYSTEM_CODEPAGE", "936"};
    std::unique_ptr<TTestScreen, TFreeObject> screen{new TTestScreen};
    TBrokers* broker = nullptr; ///< owned by the screen
    std::shared_ptr<TFakeObject> manager = std::make_shared<TFakeObject>();
    std::shared_ptr<TFakeObject> validator = std::make_shared<TFakeObject>();
    std::shared_ptr<TFakeObject> lookupWindow = std::make_shared<TFakeObject>();
    std::shared_ptr<TFakeObject> counter = std::make_shared<TFakeObject>();
    /// The host's message texts by kind and code ("E000032"); others read "text E000032".
    std::map<std::string, std::string> Messages{{"E000032", "%s"}};
    TScriptedDriver driver;
};
