/*
 * Opens, pages and deletes in client datasets, checks required fields and keeps users' grid column
 * layouts in INI files. Deletion recurses through two helpers, so every record's nested datasets
 * are emptied before the record itself goes. The event handlers parked by the fetch and the delete
 * are put back whether the call succeeds or throws. The grid view functions share the folder and
 * section rules, so a layout saved for a dataset is found again when it loads.
 */
#include "data/KnlBase.h"

#include "platform/controls/AppDriver.h"
#include "platform/controls/Controls.h"
#include "platform/controls/Forms.h"
#include "platform/datasets/DBClient.h"
#include "platform/datasets/Fields.h"
#include "platform/rtl/FileUtils.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/SysUtils.h"
#include "runtime/AlertLog.h"
#include "runtime/LibStrs.h"
#include "runtime/MarvestINI.h"
#include "runtime/PropHelpers.h"

#include <vector>

namespace {

/// Shows the hourglass for the scope.
class THourglass {
public:
    // The cursor in use is kept and restored by the destructor, so it comes back even when the
    // guarded work throws.
    THourglass() : saved_(Screen->Cursor()) { Screen->SetCursor(crHourGlass); }
    ~THourglass() { Screen->SetCursor(saved_); }
    THourglass(const THourglass&) = delete;
    THourglass& operator=(const THourglass&) = delete;

private:
    TCursor saved_;
};

// Declared ahead because it and DeleteAllRecords call each other for datasets nested at any depth.
void DeleteNestedRecords(TClientDataSet* dataSet);

/// Deletes every record of a nested dataset, each after its own nested records.
void DeleteAllRecords(TClientDataSet* dataSet) {
    TControlsDisabled disabled(dataSet);
    // Works from the last record until none is left; a failing delete throws out of the loop and
    // leaves the remaining records.
    while (!dataSet->IsEmpty()) {
        dataSet->Last();
        DeleteNestedRecords(dataSet);
        dataSet->Delete();
    }
}

void DeleteNestedRecords(TClientDataSet* dataSet) {
    // Only nested datasets that are client datasets and open are emptied; any others are skipped.
    for (TField* field : dataSet->Fields())
        if (auto* nestedField = dynamic_cast<TDataSetField*>(field))
            if (auto* nested = dynamic_cast<TClientDataSet*>(nestedField->NestedDataSet()))
                if (nested->Active())
                    DeleteAllRecords(nested);
}

} // namespace

std::string OpenWithCondition(TClientDataSet* dataSet, const std::string& condition,
                              const std::string& order) {
    try {
        dataSet->Close();
        // Texts are Unicode throughout, so the condition reaches the server as it is.
        std::string sent = SameText(condition, "All") ? std::string() : condition;
        // Created after Close, so the hourglass covers the request and the open, and it is
        // restored when either throws.
        THourglass hourglass;
        dataSet->DataRequest(VarArrayOf({sent, order}));
        dataSet->Open();
        return {};
    } catch (const std::exception& error) {
        WriteAlertLog("knlBase-103", error.what(), "D");
        return error.what();
    }
}

void FetchMoreAtEnd(TClientDataSet* dataSet, TDataSource* dataSource) {
    // Does nothing unless the cursor is at the end and the dataset is browsing, so a pending edit
    // or insert is never disturbed.
    if (!dataSet->Eof() || dataSet->State() != dsBrowse)
        return;
    TControlsDisabled disabled(dataSet);
    TDataChangeEvent dataChange;
    TNotifyEvent stateChange;
    if (dataSource) {
        // The swap leaves empty handlers on the data source while the packet arrives; both paths
        // below put the saved ones back.
        std::swap(dataChange, dataSource->OnDataChange);
        std::swap(stateChange, dataSource->OnStateChange);
    }
    try {
        dataSet->GetNextPacket();
    } catch (...) {
        if (dataSource) {
            dataSource->OnDataChange = dataChange;
            dataSource->OnStateChange = stateChange;
        }
        throw;
    }
    if (dataSource) {
        dataSource->OnDataChange = dataChange;
        dataSource->OnStateChange = stateChange;
    }
}

void FetchRestOrLast(TClientDataSet* dataSet) {
    if (dataSet->Eof())
        dataSet->GetNextPacket();
    else
        dataSet->Last();
}

bool FindEmptyRequiredField(TDataSet* dataSet, const std::string& requiredList, TField*& field) {
    field = nullptr;
    TStringList groups;
    groups.SetDelimiter(';');
    groups.SetStrictDelimiter(true);
    groups.SetDelimitedText(requiredList);
    for (int i = 0; i < groups.Count(); ++i) {
        std::string group = groups[i];
        std::size_t colon = group.find(':');
        // Groups without a colon, or for another dataset, are skipped; the dataset name is
        // compared without regard to case.
        if (colon == std::string::npos || !SameText(Trim(group.substr(0, colon)), dataSet->Name()))
            continue;
        TStringList names;
        names.SetDelimiter(',');
        names.SetStrictDelimiter(true);
        names.SetDelimitedText(group.substr(colon + 1));
        // With "cdsMain:TA003,TA004;cdsBody1:TB004" and dataset cdsBody1, the first group is
        // skipped and only TB004 is checked.
        for (int n = 0; n < names.Count(); ++n) {
            TField* candidate = dataSet->FindField(Trim(names[n]));
            if (candidate && !candidate->ReadOnly() && candidate->Visible() &&
                candidate->FieldKind() == fkData && Trim(candidate->AsString()).empty()) {
                field = candidate;
                return true;
            }
        }
        // Only the first group naming the dataset is searched; a later group with the same name is
        // never reached.
        return false;
    }
    return false;
}

bool DeleteRecordCascade(TClientDataSet* dataSet, bool allRecords, bool suppressEvents) {
    TSavedEventList saved;
    if (suppressEvents)
        saved = SaveEvents(dataSet, {"AfterDelete", "AfterScroll", "BeforeDelete", "BeforeScroll"});
    try {
        // All records are deleted only for a nested dataset; a top-level one loses only its
        // current record, even with allRecords.
        if (dataSet->DataSetField() && allRecords) {
            DeleteAllRecords(dataSet);
        } else {
            DeleteNestedRecords(dataSet);
            dataSet->Delete();
        }
    } catch (...) {
        if (suppressEvents)
            RestoreEvents(dataSet, saved);
        throw;
    }
    if (suppressEvents)
        RestoreEvents(dataSet, saved);
    // A failure surfaces as the rethrown exception, so the answer is true whenever the call
    // returns.
    return true;
}

// ---- grid view files ------------------------------------------------------------------------

namespace {

std::string GridViewSection(const TDataSet* dataSet, int index) {
    std::string name = dataSet->Name();
    // The name contains "CDSBODY" in any case: cdsBody1 with index 2 gives "cdsBody1_2", while
    // cdsMain with index 2 stays "cdsMain".
    if (index >= 0 && UpperCase(name).find("CDSBODY") != std::string::npos)
        name += "_" + IntToStr(index);
    return name;
}

bool IsNumericField(const TField* field) {
    return dynamic_cast<const TNumericField*>(field) != nullptr;
}

/// Applies "position;width[;format]" to a field; false when the value is malformed.
bool ApplyColumnLayout(TField* field, const std::string& value) {
    std::string rest = value;
    std::string positionText = Trim(CutFirstItem(rest, ";"));
    std::string widthText = Trim(CutFirstItem(rest, ";"));
    int position = 0;
    int width = 0;
    // Nothing is changed when either number fails to parse.
    if (!TryStrToInt(positionText, position) || !TryStrToInt(widthText, width))
        return false;
    field->SetDisplayWidth(width);
    // With "3;80;#,##0.00" the position is 3, the width 80 and the format "#,##0.00"; a format on
    // a field that is not numeric is ignored.
    if (!Trim(rest).empty() && IsNumericField(field))
        field->SetDisplayFormat(rest);
    field->SetIndex(position);
    return true;
}

} // namespace

std::string GridViewFolder(const std::string& userCode) {
    TMarvestIniC settings;
    // Without a client path the default is the relative "c_Data/".
    std::string folder =
        (settings.ClientPath.empty() ? "" : IncludeTrailingPathDelimiter(settings.ClientPath)) +
        "c_Data/";
    if (!settings.IniFileName.empty() && FileExists(settings.IniFileName))
        folder = TIniFile(settings.IniFileName)
                     .ReadString("Client Components", "GridViewDataPath", folder);
    folder = IncludeTrailingPathDelimiter(folder);
    // A user's folder sits below the shared one, so LoadGridView falls back to the shared file by
    // passing an empty code.
    if (!userCode.empty())
        folder += userCode + "/";
    return folder;
}

void LoadGridView(const std::string& userCode, const std::string& baseName, TDataSet* dataSet,
                  int index) {
    std::string fileName = GridViewFolder(userCode) + baseName + ".ugs";
    if (!FileExists(fileName))
        fileName = GridViewFolder("") + baseName + ".ugs";
    if (!FileExists(fileName))
        return;
    TIniFile file(fileName);
    std::string section = GridViewSection(dataSet, index);
    for (const std::string& key : file.ReadSection(section)) {
        std::string value = file.ReadString(section, key, "");
        TField* field = dataSet->FindField(key);
        // Empty values and fields the dataset lacks are skipped, and a malformed value is simply
        // not applied.
        if (!value.empty() && field)
            ApplyColumnLayout(field, value);
    }
}

void SaveGridView(const std::string& userCode, const std::string& baseName, TDataSet* dataSet,
                  int index) {
    std::string folder = GridViewFolder(userCode);
    ForceDirectories(folder);
    TIniFile file(folder + baseName + ".ugs");
    std::string section = GridViewSection(dataSet, index);
    // Erasing first drops keys of fields the dataset no longer has.
    file.EraseSection(section);
    for (TField* field : dataSet->Fields()) {
        std::string value = IntToStr(field->Index()) + ";" + IntToStr(field->DisplayWidth());
        // Every numeric field gets a third item, even an empty format; "2;60;" reloads with the
        // field's format left as it is.
        if (IsNumericField(field))
            value += ";" + field->DisplayFormat();
        file.WriteString(section, field->FieldName(), value);
    }
}

void ShowFileProperties(const std::string& path) {
    // Answers nothing; whether the dialog opened is not checked.
    ShellExecute(0, "properties", path, "", "", 1);
}
