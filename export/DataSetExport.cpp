/*
 * Shared helpers of the dataset exports. TExportScope brackets one export: the constructor takes a
 * bookmark, disables controls and starts the progress with a 0..0 range. SetTotal restarts the
 * progress with the real count, Step advances it, and the destructor undoes all three. The free
 * functions build the folder and file name, pick the visible fields and open the writer. The
 * writer helper reports failures through a callback and returns null rather than throwing.
 */
#include "export/DataSetExport.h"

#include "export/XLSExport.h"
#include "platform/datasets/Fields.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/FileUtils.h"

// The bookmark is taken in the initialiser list, before controls are disabled or any record is
// visited, so it marks the user's own record.
TExportScope::TExportScope(TDataSet* dataSet, TComponent* screen, const std::string& caption)
    : dataSet_(dataSet), bookmark_(dataSet->GetBookmark()), progress_(CreateExportProgress(screen)),
      caption_(caption) {
    dataSet_->DisableControls();
    progress_->StartProgress(caption_, 0, 0);
}

TExportScope::~TExportScope() {
    // The user's place comes back even when the export failed half-way; a record that went
    // away meanwhile leaves the cursor where the export left it.
    try {
        if (dataSet_->Active() && dataSet_->BookmarkValid(bookmark_))
            dataSet_->GotoBookmark(bookmark_);
    } catch (const std::exception&) {
    }
    dataSet_->EnableControls();
    progress_->FinishProgress();
}

void TExportScope::SetTotal(int total) {
    // A second StartProgress resets the range. For example, SetTotal(250) gives a gauge of 0..250,
    // which 250 Step calls fill.
    progress_->StartProgress(caption_, 0, total);
}

bool HasExportRecords(const TDataSet* dataSet) {
    return dataSet && dataSet->Active() && !dataSet->IsEmpty();
}

std::vector<TField*> VisibleFields(const TDataSet* dataSet) {
    std::vector<TField*> fields;
    for (TField* field : dataSet->Fields())
        if (field->Visible())
            fields.push_back(field);
    return fields;
}

std::string ExportFolder(const std::string& clientFolder, const std::string& userCode) {
    // For example, client folder "D:\client" and user "007" give "D:\client\c_data\007" when
    // PathDelim is a backslash. IncludeTrailingPathDelimiter keeps the separator from doubling
    // when the folder already ends in one.
    return IncludeTrailingPathDelimiter(clientFolder) + "c_data" + PathDelim + userCode;
}

std::string ExportFileName(const std::string& programCode, double now) {
    return programCode + "_" + FormatDateTime("yyyymmddhhnnss", now) + ".xlsx";
}

std::string DetailLimitWarning(long long total) {
    // The limit text appears twice in the message and the actual total once.
    std::string limit = std::to_string(MaxDetailExportLines);
    return "记录数超出" + limit + "条(共：" + std::to_string(total) + "条),系统将只输出前" + limit +
           "条记录！";
}

std::unique_ptr<TXLSExport> OpenExportFile(const std::string& folder, const std::string& path,
                                           const std::string& sheetName,
                                           const std::function<void(const std::string&)>& warn) {
    // The folder is created only when missing. When creation fails, the failure is reported and no
    // file is attempted.
    if (!DirectoryExists(folder) && !ForceDirectories(folder)) {
        warn("创建目录：" + folder + " 失败!");
        return nullptr;
    }
    auto writer = std::make_unique<TXLSExport>(path, sheetName);
    // A failed Start becomes a warning and a null result, so callers test the pointer instead of
    // catching.
    try {
        writer->Start();
    } catch (const std::exception&) {
        warn("create file: " + path + "  failed!");
        return nullptr;
    }
    return writer;
}
