/*
 * Checks what an item source reports when its items change, and to whom: the program's event
 * handlers on one side, attached links on the other. The fixture writes both down as strings, in
 * Events and in Link.Log, so a test can compare whole sequences, though not the order between the
 * two logs. Adding an item or setting a field already reports, so tests that look at one call
 * empty the logs just before it. Update brackets, deleting, clearing, saving and the end of the
 * source itself are covered.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/planner/SPPlannerSource.h"

namespace {

// A link that writes down what it hears.
class RecordingLink : public TSPPlannerSourceLink {
public:
  void SourceChanged() override { Log.push_back("changed"); }
  // Reading the text here means the source must call this while the item is still alive.
  void ItemRemoved(TSPPlanItem* Item) override { Log.push_back("removed " + WideToAnsi(Item->Text())); }
  void SourceDestroyed() override { Log.push_back("gone"); }
  // Each UTF-16 unit is cut to one char, so only plain ASCII names such as "a" compare reliably.
  static std::string WideToAnsi(const WideString& S) { return std::string(S.begin(), S.end()); }
  std::vector<std::string> Log;
};

class PlannerSource_ : public ::testing::Test {
protected:
  void SetUp() override {
    Source.AddLink(&Link);
    Source.OnSourceChange = [this](TObject*) { Events.push_back("source"); };
    Source.OnItemChange = [this](TObject*, TSPPlanItem*) { Events.push_back("item"); };
    Source.OnItemDelete = [this](TObject* Sender, TSPPlanItem* Item) {
      EXPECT_EQ(Sender, &Source);
      // The item is still whole while the handler runs.
      Events.push_back("delete " + RecordingLink::WideToAnsi(Item->Text()));
    };
    Source.OnItemSave = [this](TObject*, TSPPlanItem* Item) {
      Events.push_back("save " + RecordingLink::WideToAnsi(Item->Text()));
    };
  }
  // Outside an update bracket this reports twice, once for the new item and once for its text.
  TSPPlanItem* AddNamed(const char16_t* Text) {
    TSPPlanItem* item = Source.Add();
    item->SetText(Text);
    return item;
  }
  // The source goes first: it tells its link.
  std::vector<std::string> Events;
  RecordingLink Link;
  // Members are destroyed in reverse order, so Source must stay declared after Link and Events:
  // its destructor still calls the link.
  TSPPlannerSource Source{nullptr};
};

TEST_F(PlannerSource_, ItemsKeepTheirFieldsAndTellEachChange) {
  TSPPlanItem* item = Source.Add();
  EXPECT_EQ(item->RecordId(), -1);
  EXPECT_EQ(item->Source(), &Source);
  Events.clear();
  Link.Log.clear();
  // Each of the eight values must differ from what a new item holds, since setting an equal value
  // is silent and the counts below would fall short.
  item->SetTag("task://3/7");
  item->SetText(u"Pay the bill");
  item->SetStartDate(45000);
  item->SetEndDate(45002);
  item->SetColor(clNone);
  item->SetAllDay(true);
  item->SetPrivate(true);
  item->SetRecordId(7);
  EXPECT_EQ(item->Tag(), "task://3/7");
  EXPECT_EQ(item->Text(), u"Pay the bill");
  EXPECT_EQ(item->StartDate(), 45000);
  EXPECT_EQ(item->EndDate(), 45002);
  EXPECT_EQ(item->Color(), clNone);
  EXPECT_TRUE(item->AllDay());
  EXPECT_TRUE(item->Private());
  EXPECT_EQ(item->RecordId(), 7);
  EXPECT_EQ(Link.Log.size(), 8u);
  EXPECT_EQ(Events.size(), 16u);  // item + source for each
  // Setting a field to what it holds changes nothing.
  Events.clear();
  item->SetColor(clNone);
  item->SetText(u"Pay the bill");
  EXPECT_TRUE(Events.empty());
}

TEST_F(PlannerSource_, AnUpdateBracketIsOneChange) {
  Source.BeginUpdate();
  // The brackets nest: the first EndUpdate only closes the inner one, and the second sends a
  // single change for all twenty items.
  Source.BeginUpdate();
  for (int i = 0; i < 20; ++i) {
    TSPPlanItem* item = Source.Add();
    item->SetColor(i % 16);
    item->SetStartDate(45000 + i);
  }
  Source.EndUpdate();
  EXPECT_TRUE(Link.Log.empty()) << "the inner end is not the end";
  Source.EndUpdate();
  EXPECT_EQ(Link.Log, std::vector<std::string>{"changed"});
  // Only the "source" entries are counted, so the test leaves open whether item events are raised
  // inside a bracket.
  EXPECT_EQ(std::count(Events.begin(), Events.end(), "source"), 1);
  EXPECT_EQ(Source.Count(), 20);
  // An empty bracket says nothing; an extra EndUpdate is harmless.
  Link.Log.clear();
  Source.BeginUpdate();
  Source.EndUpdate();
  Source.EndUpdate();
  EXPECT_TRUE(Link.Log.empty());
  // One end too many must still leave the source outside a bracket, or the two adds below would
  // not be heard at once.
  EXPECT_FALSE(Source.Updating());
  // Outside a bracket each change is heard at once.
  Source.Add();
  Source.Add();
  EXPECT_EQ(Link.Log.size(), 2u);
}

TEST_F(PlannerSource_, DeleteRaisesTheEventThenFrees) {
  TSPPlanItem* a = AddNamed(u"a");
  TSPPlanItem* b = AddNamed(u"b");
  Events.clear();
  Link.Log.clear();
  Source.Delete(a);
  // The program's delete handler runs before the general change event, and the link likewise hears
  // of the removal before the change.
  EXPECT_EQ(Events, (std::vector<std::string>{"delete a", "source"}));
  EXPECT_EQ(Link.Log, (std::vector<std::string>{"removed a", "changed"}));
  ASSERT_EQ(Source.Count(), 1);
  EXPECT_EQ(Source.Items(0), b);
  // Another source's item, a freed one and none are ignored.
  TSPPlannerSource other(nullptr);
  TSPPlanItem* foreign = other.Add();
  Events.clear();
  Source.Delete(foreign);
  Source.Delete(nullptr);
  EXPECT_TRUE(Events.empty());
  // The count shows that the foreign item still belongs to its own source after the refused
  // delete.
  EXPECT_EQ(other.Count(), 1);
  // A handler that deletes the item itself leaves nothing to free twice.
  Source.OnItemDelete = [this](TObject*, TSPPlanItem* Item) {
    Source.OnItemDelete = nullptr;
    Source.Delete(Item);
  };
  Source.Delete(b);
  EXPECT_EQ(Source.Count(), 0);
}

TEST_F(PlannerSource_, ClearFreesWithoutTheDeleteEvent) {
  AddNamed(u"a");
  AddNamed(u"b");
  Events.clear();
  Link.Log.clear();
  Source.Clear();
  EXPECT_EQ(Source.Count(), 0);
  EXPECT_EQ(Events, std::vector<std::string>{"source"});
  // Links hear of each item even though the program's delete event stays silent, so they can let
  // go of their pointers; the change itself is reported once, after the last removal.
  EXPECT_EQ(Link.Log, (std::vector<std::string>{"removed a", "removed b", "changed"}));
}

TEST_F(PlannerSource_, SavesReachTheProgramOnlyForItsOwnItems) {
  TSPPlanItem* a = AddNamed(u"a");
  Events.clear();
  Source.ItemSaved(a);
  TSPPlannerSource other(nullptr);
  // The other source has no handlers, so a second "save" entry could only come from Source
  // accepting a foreign item.
  Source.ItemSaved(other.Add());
  EXPECT_EQ(Events, std::vector<std::string>{"save a"});
}

TEST_F(PlannerSource_, LinksHearTheSourceGo) {
  RecordingLink late;
  {
    TSPPlannerSource shortLived(nullptr);
    shortLived.AddLink(&late);
    // Adding the same link again must not register it twice: the log below holds a single "gone".
    shortLived.AddLink(&late);
    RecordingLink gone;
    shortLived.AddLink(&gone);
    // This link is destroyed before shortLived, being declared later, so it has to be taken off
    // first or the source's destructor would call a dead object.
    shortLived.RemoveLink(&gone);
  }
  EXPECT_EQ(late.Log, std::vector<std::string>{"gone"});
}

}  // namespace
