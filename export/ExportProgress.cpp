/*
 * Returns a do-nothing progress object when no factory is installed, or when the installed factory
 * returns null. CreateExportProgress therefore never returns null, and TExportScope calls its
 * progress without checks.
 */
#include "export/ExportProgress.h"

#include <utility>

namespace {

/// Shows nothing: the exports run the same without a window.
class TSilentProgress : public TExportProgress {
public:
    void StartProgress(const std::string&, int, int) override {}
    void StepProgress() override {}
    void FinishProgress() override {}
};

TExportProgressFactory& Factory() {
    static TExportProgressFactory factory;
    return factory;
}

} // namespace

void SetExportProgressFactory(TExportProgressFactory factory) {
    Factory() = std::move(factory);
}

std::unique_ptr<TExportProgress> CreateExportProgress(TComponent* screen) {
    if (Factory())
        if (std::unique_ptr<TExportProgress> progress = Factory()(screen))
            return progress;
    return std::make_unique<TSilentProgress>();
}
