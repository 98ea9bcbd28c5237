#pragma once
// The progress window the spreadsheet exports show while they walk a dataset. The window
// itself belongs to the screens (a layer above the data modules), so the exports reach it
// through this interface: the screens install a factory that makes their window, and until
// they do, the exports show no progress at all.
#include <functional>
#include <memory>
#include <string>

class TComponent;

class TExportProgress {
public:
    virtual ~TExportProgress() = default;
    /// Shows the window with a caption (as the program has it: the window converts it for the
    /// screen) and the range of the gauge; Min = Max = 0 hides the gauge.
    virtual void StartProgress(const std::string& caption, int min, int max) = 0;
    /// One step further, never past the maximum.
    virtual void StepProgress() = 0;
    /// Closes the window.
    virtual void FinishProgress() = 0;
};

/// Makes the progress window of a screen (the export's owner; may be null).
using TExportProgressFactory = std::function<std::unique_ptr<TExportProgress>(TComponent* screen)>;

/// Installs the factory the exports make their progress windows with; an empty one returns to
/// the silent default.
void SetExportProgressFactory(TExportProgressFactory factory);
/// A progress window for the screen: the installed factory's, else one that shows nothing.
std::unique_ptr<TExportProgress> CreateExportProgress(TComponent* screen);
