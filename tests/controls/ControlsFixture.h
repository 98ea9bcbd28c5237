#pragma once
// What the control tests share: a screen that records the messages its controls send it, and
// a site whose client root holds the glyph library (or does not).
#include "controls/F2Button.h"
#include "platform/controls/Forms.h"
#include "platform/testing/ScriptedDriver.h"

#include "support/TempFolder.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

/// A screen that writes down the F2, F3, F4 and F11 messages it receives.
class TRecordingScreen : public TForm {
    DECLARE_CLASS(TRecordingScreen, TForm)
    explicit TRecordingScreen(TComponent* owner) : TForm(owner) {}

    struct TReceived {
        UINT Msg;
        WPARAM WParam;
        LPARAM LParam;
    };
    std::vector<TReceived> Received;

    void WndProc(TMessage& message) override {
        if (message.Msg >= WM_KEYF2 && message.Msg <= WM_KEYF11)
            Received.push_back({message.Msg, message.WParam, message.LParam});
        TForm::WndProc(message);
    }
};

inline const TClassInfo& TRecordingScreen::StaticClass() {
    return DescribeClass<TRecordingScreen>([](TClassBuilder<TRecordingScreen>&) {});
}

using ScreenPtr = std::unique_ptr<TRecordingScreen, TFreeObject>;

/// A shown screen and a client root; WithGlyphLibrary() puts the glyph library into it.
class ControlsTest : public ::testing::Test {
protected:
    TScriptedDriver driver;
    TempFolder site;
    std::optional<ScopedEnv> registry;
    ScreenPtr screen;

    void SetUp() override {
        registry.emplace("MARVEST_REGISTRY",
                         site.Write("registry.ini", "[Software\\KTR\\Marvest]\nClientPath=" +
                                                        site.Path() + "client/\n"));
        std::filesystem::create_directories(site.Path() + "client");
        screen.reset(NewObject<TRecordingScreen>(nullptr));
        screen->SetBounds(0, 0, 640, 480);
        screen->Show();
    }

    void WithGlyphLibrary(const char* built = CLN_GLYPH_LIBRARY) {
        std::filesystem::copy_file(built, site.Path() + "client/libCvResD5.so",
                                   std::filesystem::copy_options::overwrite_existing);
    }

    /// A control of class T on the screen, owned by it.
    template <class T> T* Make(int left = 100, int top = 50, int width = 120, int height = 21) {
        T* control = NewObject<T>(screen.get());
        control->SetParent(screen.get());
        control->SetBounds(left, top, width, height);
        return control;
    }
};
