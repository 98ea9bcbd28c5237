#pragma once
// What every spreadsheet export of a dataset shares: the scope that keeps the user's place
// and the controls quiet while the export walks the records and shows its progress, the
// fields that become columns, the file's folder and name, and the line limit of the
// header-and-lines exports.
#include "export/ExportProgress.h"
#include "platform/datasets/DB.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class TComponent;
class TField;
class TXLSExport;

/// Lines a header-and-lines export writes at most.
inline constexpr int MaxDetailExportLines = 65535;

/// For the time an export runs: the dataset's position remembered, its controls disabled and
/// the progress window shown; all three restored when the scope ends, however it ends.
class TExportScope {
public:
    TExportScope(TDataSet* dataSet, TComponent* screen, const std::string& caption);
    ~TExportScope();
    TExportScope(const TExportScope&) = delete;
    TExportScope& operator=(const TExportScope&) = delete;

    /// Sets the progress range once the records are known.
    void SetTotal(int total);
    void Step() { progress_->StepProgress(); }

private:
    TDataSet* dataSet_;
    TBookmark bookmark_;
    std::unique_ptr<TExportProgress> progress_;
    std::string caption_;
};

/// Whether a dataset has something to export: open and not empty.
bool HasExportRecords(const TDataSet* dataSet);
/// The visible fields of a dataset, in field order.
std::vector<TField*> VisibleFields(const TDataSet* dataSet);
/// The folder the exports of a user write to: client folder + "c_data/" + user code.
std::string ExportFolder(const std::string& clientFolder, const std::string& userCode);
/// The file an export writes: program code + "_" + the time as yyyymmddhhnnss + ".xlsx".
std::string ExportFileName(const std::string& programCode, double now);
/// The warning of a header-and-lines export above MaxDetailExportLines lines.
std::string DetailLimitWarning(long long total);
/// Opens the file of a file export: the folder made when missing, the writer started on path
/// (its sheet named sheetName). When either fails, warn is told why (in the module's own
/// language, for the screen to convert) and the answer is empty.
std::unique_ptr<TXLSExport> OpenExportFile(const std::string& folder, const std::string& path,
                                           const std::string& sheetName,
                                           const std::function<void(const std::string&)>& warn);
