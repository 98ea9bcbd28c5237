#pragma once
// TSelectPanel, the input of one selection criterion: a range (start and end value), a list
// of discrete values, or the user's choice between the two through a check box. Values are
// typed into mask edits or fetched through look-up buttons that ask the owner form's look-up
// window; list values show in a report-style list view. Leaving the panel puts a range whose
// start is greater than its end in order.
//
// The owner reads the criterion as a condition on a column (BuildSelectCondition): a range
// gives >= and <=, a list gives "in"; every value is a quoted literal, or a number checked to
// be one, never SQL text.
#include "controls/BtChkBox.h"
#include "localisation/CodeConverter.h"
#include "platform/widgets/ListViews.h"
#include "platform/widgets/Mask.h"
#include "platform/widgets/StdCtrls.h"

#include <functional>
#include <string>
#include <vector>

class TF2Button;
class TGSpeedButton;
class TLabel;
class TPanel;
class TSelectPanel;

enum TSelectStyle { sp_Range, sp_Discrete, sp_UserChoice };
enum TValueType { vt_String, vt_Number, vt_Date, vt_Time, vt_Float, vt_OtherMask };
enum TDateType { dt_NoneCare, dt_YYYYMMDD, dt_MMDDYYYY, dt_DDMMYYYY, dt_YYMMDD, dt_YYYMMDD };
enum TCheckDuplicate { cd_None, cd_CheckCase, cd_CaseInsensitive };

using TOpenWinClickEvent = std::function<void(TSelectPanel*, TWinControl*)>;
using TDeleteClickEvent = std::function<void(TObject*, bool& accept)>;
using TStyleChangingEvent =
    std::function<void(TObject*, TSelectStyle now, TSelectStyle& next, bool& accept)>;
using TStyleChangeEvent = std::function<void(TObject*, TSelectStyle old, TSelectStyle now)>;

/// The user-choice box: checked for a range, unchecked for a list.
class TVokCheckBox : public TBitCheckBox {
    DECLARE_CLASS(TVokCheckBox, TBitCheckBox)
    explicit TVokCheckBox(TComponent* owner) : TBitCheckBox(owner) {}
};

/// A range edit; its change notification is silent while the panel replaces its mask.
class TVokMaskEdit : public TMaskEdit {
    DECLARE_CLASS(TVokMaskEdit, TMaskEdit)
    explicit TVokMaskEdit(TComponent* owner) : TMaskEdit(owner) {}
    bool SilentChange = false;
    void Change() override;
};

/// The value list; it takes the focus on a left press.
class TVokListView : public TListView {
    DECLARE_CLASS(TVokListView, TListView)
    explicit TVokListView(TComponent* owner) : TListView(owner) {}
    bool ColumnsAutoSize = true;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
};

class TSelectPanel : public TGroupBox, public IConvertibleTexts {
    DECLARE_CLASS(TSelectPanel, TGroupBox)
    explicit TSelectPanel(TComponent* owner);

    // ---- inner controls ----
    TVokCheckBox* ChoiceBox = nullptr;
    TPanel* RangePage = nullptr;
    TLabel* BeginLabel = nullptr;
    TLabel* EndLabel = nullptr;
    TVokMaskEdit* BeginEdit = nullptr;
    TVokMaskEdit* EndEdit = nullptr;
    TF2Button* BeginButton = nullptr;
    TF2Button* EndButton = nullptr;
    TPanel* ListPage = nullptr;
    TVokListView* ValueList = nullptr;
    TF2Button* ListButton = nullptr;
    TGSpeedButton* DeleteButton = nullptr;
    TGSpeedButton* ClearButton = nullptr;

    // ---- properties ----
    TSelectStyle Style() const { return style_; }
    void SetStyle(TSelectStyle style);
    bool UserChoice() const { return userChoice_; }
    void SetUserChoice(bool range);
    const std::string& HintWord() const { return hintWord_; }
    void SetHintWord(const std::string& word);
    /// Entry 0 labels the one-row range, entry 1 the two-row range and the user's choice.
    const std::vector<std::string>& BeginWords() const { return beginWords_; }
    void SetBeginWords(const std::vector<std::string>& words);
    const std::vector<std::string>& FinalWords() const { return finalWords_; }
    void SetFinalWords(const std::vector<std::string>& words);
    /// Hints of the choice box, start edit and button, end edit and button, list, list
    /// button, delete and clear buttons, in that order.
    const std::vector<std::string>& ChildHints() const { return childHints_; }
    void SetChildHints(const std::vector<std::string>& hints);
    bool UseVertical() const { return useVertical_; }
    void SetUseVertical(bool vertical);
    int OtherWidth = 200;
    int OtherHeight = 105;
    TValueType ValueType = vt_String;
    TDateType DateType = dt_NoneCare;
    std::string DateSign = "/";
    bool AutoChangeDateSite = true;
    bool UseDiscard = false;
    std::string Discard;
    const std::string& EditMask() const { return editMask_; }
    void SetEditMask(const std::string& mask);
    bool CanOpenWin() const { return canOpenWin_; }
    void SetCanOpenWin(bool can);
    int GlyphIndex() const { return glyphIndex_; }
    void SetGlyphIndex(int index);
    TCheckDuplicate CheckDuplicate() const { return checkDuplicate_; }
    void SetCheckDuplicate(TCheckDuplicate check);
    bool SortListBox() const { return sortListBox_; }
    void SetSortListBox(bool sorted);
    TListItems* Items() const { return ValueList->Items(); }
    /// The empty-mask text: what the start edit showed right after the mask was applied.
    const std::string& EmptyMaskText() const { return emptyMaskText_; }

    // ---- events ----
    TOpenWinClickEvent OnOpenWinClick;
    TNotifyEvent OnClearClick;
    TDeleteClickEvent OnDeleteClick;
    TNotifyEvent OnTypeClick;
    TStyleChangingEvent OnStyleChanging;
    TStyleChangeEvent OnStyleChange;

    // ---- values ----
    /// Whether the range page is the one shown (sp_Range, or sp_UserChoice with the box checked).
    bool RangeShown() const;
    std::string BeginText() const;
    std::string EndText() const;
    void SetRange(const std::string& beginText, const std::string& endText);
    /// Appends a value to the list (kept sorted and free of duplicates as set).
    void AddValue(const std::string& value);
    std::vector<std::string> ListValues() const;
    /// The criterion as a condition on the column (a table-qualified name): the range as
    /// ">= start" and "<= end" (either may be empty), the list as "in (...)". Empty when no
    /// value is given. Texts become quoted literals; numbers (vt_Number, vt_Float) must be
    /// numbers, else EConvertError names the value.
    std::string BuildSelectCondition(const std::string& column) const;

    // ---- behaviour ----
    /// Puts the range in order by the value type, then OnExit.
    void DoExit() override;
    /// The panel, then the value list when the list shows.
    void SetFocus() override;
    void SetEnabled(bool enabled) override;
    void Resize() override;
    void ConvertTexts(const TCodeConverter& converter, bool deep) override;

    /// Focuses the button's control and asks the owner form's look-up window for it.
    void LookupClick(TObject* sender);
    void DeleteClick(TObject* sender);
    void ClearClick(TObject* sender);
    void ChoiceClick(TObject* sender);
    void ListColumnClick(TObject* sender, TListColumn* column);

private:
    TSelectStyle style_ = sp_Range;
    bool userChoice_ = true;
    std::string hintWord_ = "区间选择";
    std::vector<std::string> beginWords_{"起", "起"};
    std::vector<std::string> finalWords_{"止", "止"};
    std::vector<std::string> childHints_;
    bool useVertical_ = false;
    std::string editMask_;
    std::string emptyMaskText_;
    bool canOpenWin_ = true;
    int glyphIndex_ = 8;
    TCheckDuplicate checkDuplicate_ = cd_None;
    bool sortListBox_ = false;
    int sortColumn_ = -1;
    bool sortDescending_ = false;

    void ShowPages();
    void Arrange();
    void ApplyHints();
    void SortList();
    void RemoveDuplicates();
    /// The empty-mask text, as typed or trimmed: no value.
    bool IsEmptyMask(const std::string& text) const;
    bool ShouldExchange(const std::string& first, const std::string& second) const;
};

/// A range date by its layout and separator: the day is 0 when the text is empty, the
/// empty-mask text, or no valid date. A month without day counts as its first day; the two
/// year forms of the Republic of China era add 1911.
double ReadRangeDate(const std::string& text, TDateType type, const std::string& sign,
                     const std::string& emptyMaskText = "");
