/*
 * Declares the list view and tree view, their item and node collections, and the event signatures
 * they fire. Items and nodes keep a back pointer to their collection, and each collection keeps
 * one to its view. Friend declarations give the view and the collections direct access to each
 * other's storage and the private ItemChanged/ItemSelected hooks. Image lists are held as raw,
 * non-owning pointers that are cleared on removal notification.
 */
#pragma once
// Item views: the list view (columns, items with sub-items, four view styles, sorting, caption
// editing) and the tree view (nodes with children). Items and nodes are owned by their view.
#include "platform/graphics/ImgList.h"
#include "platform/widgets/StdCtrls.h"

#include <memory>
#include <string>
#include <vector>

// ---- list view -----------------------------------------------------------------------

enum TViewStyle { vsIcon, vsSmallIcon, vsList, vsReport };
const TEnumInfo& TypeInfoOf(TViewStyle);
enum TSortType { stNone, stData, stText, stBoth };
const TEnumInfo& TypeInfoOf(TSortType);

class TListView;
class TListItems;

// Column of a list view, kept in a TListColumns collection. Only the caption, width and alignment
// setters call Changed.
class TListColumn : public TCollectionItem {
    DECLARE_CLASS(TListColumn, TCollectionItem)
    explicit TListColumn(TCollection* collection) : TCollectionItem(collection) {}

    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& caption);
    int Width() const { return width_; }
    void SetWidth(int width);
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment alignment);
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool autoSize) { autoSize_ = autoSize; }
    int ImageIndex() const { return imageIndex_; }
    void SetImageIndex(int index) { imageIndex_ = index; }
    int Tag() const { return tag_; }
    void SetTag(int tag) { tag_ = tag; }

private:
    std::string caption_;
    // New columns are 50 wide, left-justified, with no auto-size.
    int width_ = 50;
    TAlignment alignment_ = taLeftJustify;
    bool autoSize_ = false;
    int imageIndex_ = -1;
    int tag_ = 0;
};

using TListColumns = TCollectionOf<TListColumn>;

/// One row of a list view: a caption, sub-items for the further columns, an image.
class TListItem : public TPersistent {
    DECLARE_CLASS(TListItem, TPersistent)
    explicit TListItem(TListItems* owner);

    TListItems* Owner() const { return owner_; }
    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& caption);
    TStrings* SubItems() const { return subItems_.get(); }
    // The argument goes to Assign on the item's own list; the item keeps no pointer to it.
    void SetSubItems(TStrings* subItems) { subItems_->Assign(subItems); }
    int ImageIndex() const { return imageIndex_; }
    void SetImageIndex(int index) { imageIndex_ = index; }
    bool Selected() const { return selected_; }
    void SetSelected(bool selected);
    bool Checked() const { return checked_; }
    // Stored without notifying the view, unlike caption and selection.
    void SetChecked(bool checked) { checked_ = checked; }
    TObject* Data() const { return data_; }
    // Held raw; the item never deletes it.
    void SetData(TObject* data) { data_ = data; }
    int Index() const;
    /// Removes the item from its list and frees it.
    void Delete();

private:
    TListItems* owner_;
    std::string caption_;
    // Each item has its own list. Its OnChange is set in the constructor to report a text change.
    std::unique_ptr<TStrings> subItems_ = std::make_unique<TStrings>();
    int imageIndex_ = -1;
    bool selected_ = false;
    bool checked_ = false;
    TObject* data_ = nullptr;
};

// Owns the list view's items in display order. AlphaSort reorders items_ in place, so an item's
// index can change.
class TListItems : public TPersistent {
    DECLARE_CLASS(TListItems, TPersistent)
    explicit TListItems(TListView* owner) : owner_(owner) {}
    ~TListItems() override;

    TListView* Owner() const { return owner_; }
    int Count() const { return static_cast<int>(items_.size()); }
    TListItem* Item(int index) const;
    TListItem* operator[](int index) const { return Item(index); }
    TListItem* Add();
    TListItem* Insert(int index);
    void Delete(int index);
    void Clear();
    int IndexOf(const TListItem* item) const;
    // Calls nest: each BeginUpdate needs a matching EndUpdate before reports resume.
    void BeginUpdate() { ++updateCount_; }
    void EndUpdate();

private:
    friend class TListView;
    TListView* owner_;
    std::vector<std::unique_ptr<TListItem>> items_;
    // Depth of BeginUpdate nesting; while above 0, ItemChanged returns without doing anything.
    int updateCount_ = 0;
};

enum TItemChange { ctText, ctImage, ctState };
const TEnumInfo& TypeInfoOf(TItemChange);

using TLVChangeEvent = TEvent<TObject*, TListItem*, TItemChange>;
using TLVColumnClickEvent = TEvent<TObject*, TListColumn*>;
using TLVCompareEvent = TEvent<TObject*, TListItem*, TListItem*, int, int&>;
using TLVEditingEvent = TEvent<TObject*, TListItem*, bool&>;
using TLVEditedEvent = TEvent<TObject*, TListItem*, std::string&>;
using TLVSelectItemEvent = TEvent<TObject*, TListItem*, bool>;

// Owns its columns and items. It reacts to item changes by firing events, re-sorting and
// repainting, and holds the image lists without owning them.
class TListView : public TWinControl {
    DECLARE_CLASS(TListView, TWinControl)
    explicit TListView(TComponent* owner);

    TListColumns* Columns() const { return columns_.get(); }
    void SetColumns(TListColumns* columns) { columns_->Assign(columns); }
    TListItems* Items() const { return items_.get(); }
    TViewStyle ViewStyle() const { return viewStyle_; }
    void SetViewStyle(TViewStyle style) { viewStyle_ = style; }
    TCustomImageList* LargeImages() const { return largeImages_; }
    void SetLargeImages(TCustomImageList* images);
    TCustomImageList* SmallImages() const { return smallImages_; }
    void SetSmallImages(TCustomImageList* images);
    bool MultiSelect() const { return multiSelect_; }
    // Switching this off leaves any extra selected items selected.
    void SetMultiSelect(bool multiSelect) { multiSelect_ = multiSelect; }
    bool RowSelect() const { return rowSelect_; }
    void SetRowSelect(bool rowSelect) { rowSelect_ = rowSelect; }
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool readOnly) { readOnly_ = readOnly; }
    bool ShowColumnHeaders() const { return showColumnHeaders_; }
    void SetShowColumnHeaders(bool show) { showColumnHeaders_ = show; }
    bool HideSelection() const { return hideSelection_; }
    void SetHideSelection(bool hide) { hideSelection_ = hide; }
    bool Checkboxes() const { return checkboxes_; }
    void SetCheckboxes(bool checkboxes) { checkboxes_ = checkboxes; }
    bool GridLines() const { return gridLines_; }
    void SetGridLines(bool gridLines) { gridLines_ = gridLines; }
    /// Keeps the items sorted (stText: by caption, ignoring case; stData/stBoth: OnCompare).
    TSortType SortType() const { return sortType_; }
    // Sorts immediately unless the value is stNone.
    void SetSortType(TSortType sortType);

    /// The first selected item; nullptr when none.
    TListItem* Selected() const;
    // Makes item the only selected one; nullptr deselects all.
    void SetSelected(TListItem* item);
    // Counts by scanning every item.
    int SelCount() const;
    /// Sorts by caption, or by OnCompare when assigned.
    void AlphaSort();
    /// A person clicks item `index` (Ctrl adds to a multiple selection).
    void UserSelect(int index, TShiftState shift = {});
    /// A person clicks the header of a column.
    void UserColumnClick(int column);
    /// A person edits an item's caption: OnEditing may refuse, OnEdited may change the text.
    bool UserEditCaption(TListItem* item, const std::string& text);

    // Fired with ctText for caption and sub-item edits and with ctState for selection changes, but
    // not during BeginUpdate for text changes.
    TLVChangeEvent OnChange;
    TLVColumnClickEvent OnColumnClick;
    // The int& is the result: negative sorts the first item before the second.
    TLVCompareEvent OnCompare;
    TLVEditingEvent OnEditing;
    TLVEditedEvent OnEdited;
    TLVSelectItemEvent OnSelectItem;

    void Notification(TComponent* component, TOperation operation) override;

private:
    // Items and their collection call the private hooks and, in TListItems' case, read
    // updateCount_ and sortType_ directly.
    friend class TListItem;
    friend class TListItems;
    std::unique_ptr<TListColumns> columns_;
    std::unique_ptr<TListItems> items_;
    TViewStyle viewStyle_ = vsIcon;
    TCustomImageList* largeImages_ = nullptr;
    TCustomImageList* smallImages_ = nullptr;
    bool multiSelect_ = false;
    bool rowSelect_ = false;
    bool readOnly_ = false;
    bool showColumnHeaders_ = true;
    bool hideSelection_ = true;
    bool checkboxes_ = false;
    bool gridLines_ = false;
    // Anything but stNone makes caption changes and SetSortType re-sort.
    TSortType sortType_ = stNone;

    // Called by items on text change; fires OnChange, re-sorts for ctText and repaints unless an
    // update is in progress.
    void ItemChanged(TListItem* item, TItemChange change);
    // Called when an item's selection flag changes; in single-select mode it deselects the rest
    // first.
    void ItemSelected(TListItem* item, bool selected);
};

// ---- tree view -----------------------------------------------------------------------

class TTreeNodes;
class TTreeView;

// Node of a tree view. It owns its children, and its owner_ points to the TTreeNodes holding the
// whole tree. Top-level nodes have a null parent_.
class TTreeNode : public TPersistent {
    DECLARE_CLASS(TTreeNode, TPersistent)
    TTreeNode(TTreeNodes* owner, TTreeNode* parent);
    ~TTreeNode() override;

    const std::string& Text() const { return text_; }
    // Only stores the text: no event and no repaint.
    void SetText(const std::string& text) { text_ = text; }
    TObject* Data() const { return data_; }
    void SetData(TObject* data) { data_ = data; }
    int ImageIndex() const { return imageIndex_; }
    void SetImageIndex(int index) { imageIndex_ = index; }
    int SelectedIndex() const { return selectedIndex_; }
    void SetSelectedIndex(int index) { selectedIndex_ = index; }
    TTreeNode* Parent() const { return parent_; }
    int Count() const { return static_cast<int>(children_.size()); }
    TTreeNode* Item(int index) const;
    bool HasChildren() const { return !children_.empty(); }
    // Number of ancestors; 0 for top-level nodes.
    int Level() const;
    /// Position among its siblings.
    int Index() const;
    /// Position in the whole tree, counted depth first.
    int AbsoluteIndex() const;
    bool Expanded() const { return expanded_; }
    void Expand(bool recurse = false);
    void Collapse(bool recurse = false);
    // Reads the view's selection, so it is never true for a node the view does not point at.
    bool Selected() const;
    /// Removes the node (and its children) from the tree and frees it.
    void Delete();

private:
    friend class TTreeNodes;
    TTreeNodes* owner_;
    TTreeNode* parent_;
    // Destroying a node destroys its whole subtree through these pointers.
    std::vector<std::unique_ptr<TTreeNode>> children_;
    std::string text_;
    TObject* data_ = nullptr;
    int imageIndex_ = -1;
    int selectedIndex_ = -1;
    // New nodes start collapsed.
    bool expanded_ = false;
};

// Owns the tree through a hidden root node whose children are the top-level nodes. Counts and
// absolute indices are recomputed by walking from that root.
class TTreeNodes : public TPersistent {
    DECLARE_CLASS(TTreeNodes, TPersistent)
    explicit TTreeNodes(TTreeView* owner);
    ~TTreeNodes() override;

    TTreeView* Owner() const { return owner_; }
    /// All nodes, depth first.
    int Count() const;
    // Throws for an index outside 0 to Count()-1.
    TTreeNode* Item(int absoluteIndex) const;
    // nullptr when the tree has no nodes.
    TTreeNode* GetFirstNode() const;
    /// A new last sibling of `sibling` (a new root node when `sibling` is nullptr).
    TTreeNode* Add(TTreeNode* sibling, const std::string& text);
    /// A new last child of `parent` (a root node when `parent` is nullptr).
    TTreeNode* AddChild(TTreeNode* parent, const std::string& text);
    // A null node is ignored. Otherwise the node and its subtree are freed, and the view's
    // selection is cleared if it lay inside.
    void Delete(TTreeNode* node);
    void Clear();

private:
    friend class TTreeNode;
    TTreeView* owner_;
    // Created in the constructor and never exposed; only its children are visible nodes.
    std::unique_ptr<TTreeNode> root_;
};

using TTVChangedEvent = TEvent<TObject*, TTreeNode*>;
using TTVChangingEvent = TEvent<TObject*, TTreeNode*, bool&>;

// Owns its node collection and holds the selected node and image list as raw pointers. UserSelect
// is the path that fires OnChanging and OnChange.
class TTreeView : public TWinControl {
    DECLARE_CLASS(TTreeView, TWinControl)
    explicit TTreeView(TComponent* owner);

    TTreeNodes* Items() const { return items_.get(); }
    TTreeNode* Selected() const { return selected_; }
    /// Selects a node (no events: those are for a person's change).
    void SetSelected(TTreeNode* node) { selected_ = node; }
    TCustomImageList* Images() const { return images_; }
    void SetImages(TCustomImageList* images);
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool readOnly) { readOnly_ = readOnly; }
    bool ShowLines() const { return showLines_; }
    void SetShowLines(bool show) { showLines_ = show; }
    bool ShowRoot() const { return showRoot_; }
    void SetShowRoot(bool show) { showRoot_ = show; }
    bool ShowButtons() const { return showButtons_; }
    void SetShowButtons(bool show) { showButtons_ = show; }
    bool HideSelection() const { return hideSelection_; }
    void SetHideSelection(bool hide) { hideSelection_ = hide; }

    /// A person selects a node: OnChanging may refuse, then OnChange.
    bool UserSelect(TTreeNode* node);

    TTVChangedEvent OnChange;
    TTVChangingEvent OnChanging;

    void Notification(TComponent* component, TOperation operation) override;

private:
    friend class TTreeNodes;
    std::unique_ptr<TTreeNodes> items_;
    // Cleared by TTreeNodes::Delete and Clear when the selected node is freed.
    TTreeNode* selected_ = nullptr;
    // Not owned; cleared in Notification when the list is removed.
    TCustomImageList* images_ = nullptr;
    bool readOnly_ = false;
    bool showLines_ = true;
    bool showRoot_ = true;
    bool showButtons_ = true;
    bool hideSelection_ = true;
};
