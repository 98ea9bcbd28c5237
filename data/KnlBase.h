#pragma once
// Dataset chores of the document screens: opening the header under a query condition,
// fetching packets, finding an empty required field and deleting a record with the records
// nested in it.
#include <string>

class TClientDataSet;
class TDataSet;
class TDataSource;
class TField;

/// Closes the dataset, sends its provider [condition, order] ("All" in any case means no
/// condition) and opens it, with the hourglass shown. Answers "" when it opened; a failure is
/// written to the alert log "knlBase-103", leaves the dataset closed and answers the server's
/// reason.
std::string OpenWithCondition(TClientDataSet* dataSet, const std::string& condition,
                              const std::string& order);

/// At the end of the records while browsing: fetches the next packet, with the controls
/// disabled and the data source's change events detached meanwhile.
void FetchMoreAtEnd(TClientDataSet* dataSet, TDataSource* dataSource);
/// At the end: fetches the next packet; otherwise moves to the last record loaded.
void FetchRestOrLast(TClientDataSet* dataSet);

/// The first empty required field of the dataset's group in `requiredList` ("cdsMain:TA003,TA004;
/// cdsBody1:TB004"): one that exists, is a visible, writable data field and whose trimmed
/// text is empty. False when the group or such a field is missing.
bool FindEmptyRequiredField(TDataSet* dataSet, const std::string& requiredList, TField*& field);

/// Deletes the current record after the records nested in it; with `allRecords` a nested
/// dataset deletes all its records (from the last). `suppressEvents` parks the delete and
/// scroll events meanwhile. True when done.
bool DeleteRecordCascade(TClientDataSet* dataSet, bool allRecords, bool suppressEvents);

// ---- grid view files ----
// A user keeps the column layout of a dataset's grid in "<base name>.ugs", an INI file with a
// section per dataset (its name; a detail dataset "cdsBody..." shown in several grids adds
// "_" and the grid's index) and a key per field: "position;width" and, for numbers,
// ";display format".

/// The folder of the grid view files: the client settings' "GridViewDataPath" of section
/// "Client Components", default the client folder's "c_Data/"; with a user code, that
/// user's folder below it.
std::string GridViewFolder(const std::string& userCode);
/// Applies the user's file, else the shared one, to the dataset's fields. Values that are
/// no "position;width" are skipped. `index` -1 means none.
void LoadGridView(const std::string& userCode, const std::string& baseName, TDataSet* dataSet,
                  int index = -1);
/// Writes the dataset's fields into the user's file, replacing its section.
void SaveGridView(const std::string& userCode, const std::string& baseName, TDataSet* dataSet,
                  int index = -1);

/// Opens the desktop's properties dialog of a file.
void ShowFileProperties(const std::string& path);
