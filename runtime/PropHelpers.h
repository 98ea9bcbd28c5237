#pragma once
// Generic access to components by their published properties, so one routine can treat every
// control that has a DataField, a Color, a Font or an ImeName alike; parking of dataset and
// data-source event handlers around bulk work; and a few form-level chores.
//
// The property functions never raise for an absent property: with a nil object, an empty
// name or no published property of that name they do nothing or answer the empty value.
#include "platform/components/Methods.h"
#include "platform/components/TypInfo.h"
#include "platform/graphics/Graphics.h"
#include "platform/rtl/Variant.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class TComponent;
class TControl;
class TCustomForm;
class TCustomListBox;
class TDataSet;
class TDataGrid;
class TDataSource;
class TField;
class TPageControl;
class TStrings;
class TClientDataSet;
typedef struct _xmlNode xmlNode;

bool HasProperty(const TObject* object, const std::string& name);
/// The property's type kind; tkUnknown (0) when absent.
TTypeKind GetPropKind(const TObject* object, const std::string& name);
std::string GetStrPropValue(const TObject* object, const std::string& name);
/// An ordinal value (integers, enumerations, sets, Booleans); 0 when absent. For a
/// class-typed property use GetObjectPropByName.
std::int64_t GetOrdPropValue(const TObject* object, const std::string& name);
void SetStrPropValue(TObject* object, const std::string& name, const std::string& text);
void SetOrdPropValue(TObject* object, const std::string& name, std::int64_t value);
TMethod GetMethodPropValue(const TObject* object, const std::string& name);
/// An empty pair removes the handler.
void SetMethodPropValue(TObject* object, const std::string& name, const TMethod& pair);
/// The object a class-typed property holds; nullptr when absent or not class-typed.
TObject* GetObjectPropByName(const TObject* object, const std::string& name);

/// Sets a property by a dotted path ("Font.Name"). An intermediate property that is absent
/// or holds no object raises EPropertyError; an absent last property is skipped. Integer
/// properties with identifiers take names ("clRed"); enumeration and set texts are trimmed.
void SetPropByPath(TObject* object, const std::string& path, const Variant& value);
/// SetPropByPath; false when it raised.
bool TrySetPropByPath(TObject* object, const std::string& path, const Variant& value) noexcept;

/// The text of an XML attribute node; empty for any other node.
std::string GetAttributeText(const xmlNode* node);

// ---- event parking --------------------------------------------------------------------

/// AfterEdit, AfterInsert, AfterOpen, AfterPost, BeforeEdit, BeforeInsert, BeforeOpen,
/// BeforePost, BeforeScroll, AfterScroll of a dataset, in that order.
using TSavedDataSetEvents = std::array<TMethod, 10>;
/// The ten dataset events, then the data source's OnDataChange and OnStateChange.
using TSavedSourceEvents = std::array<TMethod, 12>;

struct TSavedEvent {
    std::string EventName; ///< empty when the name was not saved
    TMethod Handler;
};
using TSavedEventList = std::vector<TSavedEvent>;

/// The handlers of the data source and its dataset, which are all cleared.
TSavedSourceEvents SaveAndClearSourceEvents(TDataSource* dataSource);
void RestoreSourceEvents(TDataSource* dataSource, const TSavedSourceEvents& saved);
TSavedDataSetEvents SaveDataSetEvents(TDataSet* dataSet);
void RestoreDataSetEvents(TDataSet* dataSet, const TSavedDataSetEvents& saved);
/// One entry per name; names that are empty or no event of the dataset stay unsaved.
TSavedEventList SaveEvents(TDataSet* dataSet, const std::vector<std::string>& names);
void RestoreEvents(TDataSet* dataSet, const TSavedEventList& list);

// ---- form and field chores ------------------------------------------------------------

/// Writes a computed or copied text into a field whatever its ReadOnly flag. With
/// `useEditText` small integer, integer and float fields take the text through their input
/// handler (OnSetText); otherwise a text too long for the field is cut to the longest part
/// that fits without splitting a character. False for a nil field.
bool AssignFieldText(TField* field, const std::string& text, bool useEditText);
/// The colour given to controls bound to required fields, the only one that combo boxes of
/// the grid pack, data-aware radio groups and data-aware check boxes take.
inline constexpr TColor RequiredFieldColor = RGB(0, 200, 200);
/// Colours every component of the form bound (DataField) to one of the listed fields.
void SetFieldsColor(TComponent* form, const std::string& fieldList, const std::string& delimiter,
                    TColor color);
/// Enables or disables every component bound to one of the listed fields; an item counts up
/// to its first blank ("A001 alias" is A001).
void SetFieldsEnabled(TComponent* form, const std::string& fieldList, const std::string& delimiter,
                      bool enabled);
/// Widens a data grid's columns to fill its client width, or its parent to show them all.
void FitGridColumns(TDataGrid* grid);
/// Adds Source's selected items to Target, skipping those it has (ignoring case).
void CopySelectedItems(TCustomListBox* source, TCustomListBox* target);
/// The dataset is open, browsing and holds records.
bool IsBrowsingWithData(TClientDataSet* dataSet);
std::string GetComponentName(const TComponent* component);

struct TLastControl {
    std::string Name;
    int TabOrder = 0;
};
/// The last control (highest tab order) of each tab sheet, but a last browse sheet
/// "TbsBrowse" and a user-defined-fields sheet "TbsUDF" before it; `last` ends as the last
/// one listed.
void CollectPageLastControls(TPageControl* pageControl, TStrings& names, TControl*& last);
