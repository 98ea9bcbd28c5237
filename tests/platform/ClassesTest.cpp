/*
 * Checks the component base layer: owners that list, find and free the components they own, the
 * rules for names, removal notices, typed collections of items and string lists. TWatcher records
 * each opRemove notice it gets and drops its watched pointer when that component goes. The two
 * notification tests use it to see whether a notice arrived through the shared owner or through
 * FreeNotification. TPanelItem describes its Text and Width properties for the collection test.
 */
#include "platform/components/Classes.h"

#include <gtest/gtest.h>

namespace {

/// Remembers the components it was told about.
class TWatcher : public TComponent {
public:
    explicit TWatcher(TComponent* owner) : TComponent(owner) {}
    // The base handler runs first. Then each removal is recorded, and the watched pointer is
    // cleared so it never names a freed component.
    void Notification(TComponent* component, TOperation operation) override {
        TComponent::Notification(component, operation);
        if (operation == opRemove)
            removed.push_back(component);
        if (operation == opRemove && component == watched)
            watched = nullptr;
    }
    std::vector<TComponent*> removed;
    TComponent* watched = nullptr;
};

TEST(ClassesTest, OwnerListsFindsAndFreesItsComponents) {
    auto* owner = new TComponent(nullptr);
    auto* first = new TComponent(owner);
    first->SetName("edFirst");
    auto* second = new TComponent(owner);
    second->SetName("edSecond");
    second->SetTag(2000);

    EXPECT_EQ(owner->ComponentCount(), 2);
    // The lookup ignores case, so EDSECOND finds edSecond.
    EXPECT_EQ(owner->FindComponent("EDSECOND"), second);
    EXPECT_EQ(owner->FindComponent("missing"), nullptr);
    // second was added after first, so its place in the owner's list is 1.
    EXPECT_EQ(second->ComponentIndex(), 1);
    // Tag is read through the property system by name, not through a getter.
    EXPECT_EQ(GetOrdProp(second, "Tag"), 2000);

    // Freeing a component takes it out of its owner's list, so the count drops from 2 to 1.
    second->Free();
    EXPECT_EQ(owner->ComponentCount(), 1);
    owner->Free(); // frees edFirst too (the sanitizer build checks nothing leaks)
}

TEST(ClassesTest, NamesMustBeIdentifiersAndUniqueInTheOwner) {
    TComponent owner(nullptr);
    auto* a = new TComponent(&owner);
    a->SetName("btnOK");
    auto* b = new TComponent(&owner);
    // The uniqueness check ignores case, so BTNOK clashes with btnOK. A leading digit and a blank
    // each break the identifier rule.
    EXPECT_THROW(b->SetName("BTNOK"), EComponentError);
    EXPECT_THROW(b->SetName("1st"), EComponentError);
    EXPECT_THROW(b->SetName("has blank"), EComponentError);
    b->SetName("btnCancel");
    EXPECT_EQ(b->Name(), "btnCancel");
    // Setting Name through the property system passes the same uniqueness check.
    EXPECT_THROW(SetPropValue(b, "Name", "btnOK"), EComponentError);
}

TEST(ClassesTest, FreeNotificationTellsAComponentOfAnotherOwner) {
    TWatcher watcher(nullptr);
    auto* otherOwner = new TComponent(nullptr);
    auto* target = new TComponent(otherOwner);
    watcher.watched = target;
    // target's owner is not the watcher's, so only this call makes the watcher hear of the
    // removal.
    target->FreeNotification(&watcher);
    target->Free();
    EXPECT_EQ(watcher.watched, nullptr);
    otherOwner->Free();
}

TEST(ClassesTest, SiblingsHearOfRemovalThroughTheOwner) {
    TComponent owner(nullptr);
    auto* watcher = new TWatcher(&owner);
    auto* sibling = new TComponent(&owner);
    watcher->watched = sibling;
    // There is no FreeNotification here: the shared owner tells its other components.
    sibling->Free();
    EXPECT_EQ(watcher->watched, nullptr);
}

class TPanelItem : public TCollectionItem {
    DECLARE_CLASS(TPanelItem, TCollectionItem)
    explicit TPanelItem(TCollection* collection) : TCollectionItem(collection) {}
    const std::string& Text() const { return text_; }
    void SetText(const std::string& text) { text_ = text; }
    int Width() const { return width_; }
    void SetWidth(int width) { width_ = width; }

private:
    std::string text_;
    int width_ = 50;
};

const TClassInfo& TPanelItem::StaticClass() {
    return DescribeClass<TPanelItem>([](TClassBuilder<TPanelItem>& c) {
        c.Prop("Text", &TPanelItem::Text, &TPanelItem::SetText);
        c.Prop("Width", &TPanelItem::Width, &TPanelItem::SetWidth);
    });
}

TEST(ClassesTest, CollectionsAddMoveAndAssignItems) {
    TCollectionOf<TPanelItem> panels;
    panels.Add()->SetText("浏览");
    panels.Add()->SetText("free");
    panels.Items(1)->SetWidth(400);
    // Moving the second item to index 0 puts free first and renumbers the other item to 1.
    panels.Items(1)->SetIndex(0);
    EXPECT_EQ(panels.Items(0)->Text(), "free");
    EXPECT_EQ(panels.Items(1)->Index(), 1);

    TCollectionOf<TPanelItem> copy;
    copy.Add();
    // Assign replaces the one item copy already held instead of adding to it, so the count is 2,
    // not 3.
    copy.Assign(&panels);
    ASSERT_EQ(copy.Count(), 2);
    EXPECT_EQ(copy.Items(0)->Width(), 400);
    EXPECT_EQ(copy.Items(1)->Text(), "浏览");

    panels.Delete(0);
    EXPECT_EQ(panels.Count(), 1);
    EXPECT_THROW(panels.Items(3), EComponentError);
}

TEST(ClassesTest, StringsKeepObjectsAndReportChanges) {
    TStrings items;
    int changes = 0;
    items.OnChange = [&](TObject*) { ++changes; };
    TComponent tag(nullptr);
    items.Add("b");
    items.AddObject("a", &tag);
    EXPECT_EQ(items.IndexOfObject(&tag), 1);
    items.SetSorted(true);
    EXPECT_EQ(items[0], "a");
    EXPECT_EQ(items.Objects(0), &tag);
    // The CRLF after y ends a line and adds no empty third line. Text writes each line back
    // followed by its CRLF.
    items.SetText("x\r\ny\r\n");
    EXPECT_EQ(items.Count(), 2);
    EXPECT_EQ(items.Text(), "x\r\ny\r\n");
    // Add, AddObject, SetSorted and SetText each change the list; only a lower bound is checked.
    EXPECT_GE(changes, 4);

    TStrings copy;
    copy.Assign(&items);
    EXPECT_EQ(copy.CommaText(), "x,y");
    EXPECT_THROW(copy.Strings(5), EStringListError);
    // Assigning from a component that is not a string list raises EConvertError.
    EXPECT_THROW(copy.Assign(&tag), EConvertError);
}

} // namespace
