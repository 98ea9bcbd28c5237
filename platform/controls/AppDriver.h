#pragma once
// The application driver: the one object through which everything that waits for a person
// passes - modal forms and message dialogs, pop-up menus, file dialogs, opening files and
// URLs with the desktop, beeps, the hourglass cursor, screen and system metrics. The Qt
// renderer is the driver a user gets; tests use the scripted driver of platform/testing.
// Until a driver is installed, everything that would wait for a person raises
// EAppDriverMissing: a program without a driver fails loudly instead of answering dialogs
// on its own.

#include "platform/controls/Controls.h"

#include <stdexcept>
#include <string>

class TCustomForm;
class TPopupMenu;

// Indexes of system metrics.
inline constexpr int SM_CXSCREEN = 0;
inline constexpr int SM_CYSCREEN = 1;
inline constexpr int SM_CXVSCROLL = 2;
inline constexpr int SM_CYHSCROLL = 3;
inline constexpr int SM_CYCAPTION = 4;
inline constexpr int SM_CXBORDER = 5;
inline constexpr int SM_CYBORDER = 6;
inline constexpr int SM_CYMENU = 15;
inline constexpr int SM_CYVSCROLL = 20;
inline constexpr int SM_CXHSCROLL = 21;

inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;

/// What a file dialog asks and, when chosen, the file.
struct TFileDialogRequest {
    bool Save = false;
    std::string Title;
    std::string Filter;
    std::string DefaultExt;
    std::string InitialDir;
    std::string FileName;
};

class TAppDriver {
public:
    virtual ~TAppDriver() = default;
    /// Runs a shown modal form until it has a modal result and CloseModal lets it close.
    virtual void RunModal(TCustomForm& form) = 0;
    /// Shows a pop-up menu at a screen point; the person may click one of its items.
    virtual void PopupMenu(TPopupMenu& menu, int x, int y) = 0;
    /// Asks for a file; false when the person cancelled.
    virtual bool ChooseFile(TFileDialogRequest& request) = 0;
    /// Opens a file or URL with the desktop; more than 32 on success.
    virtual int ShellExecute(const std::string& verb, const std::string& file,
                             const std::string& parameters, const std::string& directory,
                             int showCommand) = 0;
    virtual void Beep() = 0;
    /// The screen cursor changed (crHourGlass while the program works).
    virtual void CursorChanged(TCursor cursor) {}
    /// Long work asks for a shown form (a progress window) to be painted now, while the
    /// program is busy and no message loop runs.
    virtual void PaintNow(TCustomForm& form) {}
    virtual int SystemMetric(int index) const = 0;
    /// The application's message loop; returns when the application terminates.
    virtual void RunMessageLoop() = 0;
};

/// Raised when something waits for a person and no application driver is installed. It is
/// no Exception, so the module's handlers for Exception let it pass.
class EAppDriverMissing : public std::logic_error {
    using std::logic_error::logic_error;
};

/// The application's driver until a real one is installed: it raises EAppDriverMissing for
/// everything that waits for a person; it answers the metrics of a plain screen and ignores
/// beeps and cursor changes.
class TMissingDriver : public TAppDriver {
public:
    void RunModal(TCustomForm& form) override;
    void PopupMenu(TPopupMenu& menu, int x, int y) override;
    bool ChooseFile(TFileDialogRequest& request) override;
    int ShellExecute(const std::string& verb, const std::string& file,
                     const std::string& parameters, const std::string& directory,
                     int showCommand) override;
    void Beep() override;
    int SystemMetric(int index) const override;
    void RunMessageLoop() override;
};

/// System metrics from the application driver.
int GetSystemMetrics(int index);
/// The metrics of a plain 1280x1024 screen, for drivers without a real display.
int DefaultSystemMetric(int index);
/// Opens a file or URL through the application driver; more than 32 on success. The system
/// browser "IExplore.EXE" with a page as its parameter opens the page.
int ShellExecute(HWND window, const std::string& verb, const std::string& file,
                 const std::string& parameters, const std::string& directory, int showCommand);
/// A beep through the application driver.
void MessageBeep(unsigned type = 0);
