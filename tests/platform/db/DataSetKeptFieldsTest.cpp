// A dataset that keeps its default fields across a close and the next open
// takes them back only for the definitions they were made for: every other
// shape, and every field a caller touched, gives fields made anew, exactly
// as a dataset that never kept any shows them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "MemDataSet.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/FieldDefs.h"
#include "platform/db/Fields.h"

namespace {

// Logs what a descendant hears of its fields coming and going.
class TKeepingMemDataSet : public TMemDataSet {
public:
  explicit TKeepingMemDataSet(bool Keep) { SetKeepDefaultFields(Keep); }
  ~TKeepingMemDataSet() override { Close(); }
  void Notification(TComponent* AComponent, TOperation Operation) override {
    TMemDataSet::Notification(AComponent, Operation);
    Heard.push_back(std::string(Operation == opInsert ? "insert" : "remove") + " of " +
                    std::to_string(ComponentCount()) + " in " + std::to_string(FieldCount()));
  }
  void DataEvent(TDataEvent Event, NativeInt Info) override {
    if (Event == deFieldListChange) Heard.push_back("field list of " + std::to_string(FieldCount()));
    TMemDataSet::DataEvent(Event, Info);
  }
  // Opens, answers what was heard meanwhile and what it shows.
  std::vector<std::string> OpenHeard() {
    Heard.clear();
    Open();
    return Heard;
  }
  std::vector<std::string> CloseHeard() {
    Heard.clear();
    Close();
    return Heard;
  }
  std::vector<std::string> Heard;
  // Says it hears nothing (though it logs, to show what it was told).
  bool Unheard = false;

protected:
  bool NotificationsUnheard() const noexcept override { return Unheard; }
};

// What a caller can read of the open dataset's fields.
std::vector<std::string> KeptShown(const TDataSet& DataSet) {
  std::vector<std::string> out;
  out.push_back(std::to_string(DataSet.FieldCount()) + " fields, " + std::to_string(DataSet.ComponentCount()) +
                " components");
  for (Integer i = 0; i < DataSet.FieldCount(); ++i) {
    const TField& f = *DataSet.Fields()[i];
    out.push_back(f.ClassName() + " " + f.FieldName() + " " + std::to_string(static_cast<int>(f.DataType())) + " " +
                  std::to_string(f.Size()) + " no " + std::to_string(f.FieldNo()) + (f.Required() ? " required" : "") +
                  " '" + f.DisplayName() + "'" + (f.Visible() ? "" : " hidden") + " tag " +
                  std::to_string(f.Tag()) + " component " + std::to_string(f.ComponentIndex()) +
                  (DataSet.FindField(f.FieldName()) == &f ? "" : " not found"));
  }
  return out;
}

struct TKeptShape {
  const char* Name;
  // Changes the columns of the closed dataset.
  void (*Change)(TMemDataSet&);
  // Whether the fields of before come back.
  bool Kept;
};

TEST(DataSetKeptFields, FieldsComeBackOnlyForTheDefinitionsTheyWereMadeFor) {
  const std::vector<TKeptShape> cases = {
      {"nothing", [](TMemDataSet&) {}, true},
      {"a name in other case", [](TMemDataSet& d) { d.Columns[1].Name = "NAME"; }, false},
      {"another name", [](TMemDataSet& d) { d.Columns[1].Name = "other"; }, false},
      {"another size", [](TMemDataSet& d) { d.Columns[1].Size = 31; }, false},
      {"another type", [](TMemDataSet& d) { d.Columns[0].Type = ftSmallint; }, false},
      {"required", [](TMemDataSet& d) { d.Columns[2].Required = true; }, false},
      {"a column more", [](TMemDataSet& d) { d.AddColumn("more", ftInteger); }, false},
      {"a column less", [](TMemDataSet& d) { d.Columns.pop_back(); }, false},
      {"the columns swapped", [](TMemDataSet& d) { std::swap(d.Columns[0], d.Columns[2]); }, false},
      {"a column no field serves",
       [](TMemDataSet& d) { d.Columns.insert(d.Columns.begin() + 1, TMemColumn{"odd", ftUnknown, 0, false}); },
       false},
      {"the same columns written anew",
       [](TMemDataSet& d) {
         const auto columns = d.Columns;
         d.Columns.clear();
         d.Columns = columns;
       },
       true},
  };
  for (const TKeptShape& c : cases) {
    SCOPED_TRACE(c.Name);
    TKeepingMemDataSet kept(true);
    kept.AddColumn("id", ftInteger);
    kept.AddColumn("name", ftString, 20);
    kept.AddColumn("when", ftDateTime);
    kept.Open();
    std::vector<TField*> before;
    for (Integer i = 0; i < kept.FieldCount(); ++i) before.push_back(kept.Fields()[i]);
    kept.Close();
    EXPECT_EQ(kept.FieldCount(), 0);
    EXPECT_EQ(kept.ComponentCount(), 0);
    c.Change(kept);
    const std::vector<std::string> keptOpen = kept.OpenHeard();
    TKeepingMemDataSet fresh(false);
    fresh.Columns = kept.Columns;
    EXPECT_EQ(keptOpen, fresh.OpenHeard());
    EXPECT_EQ(KeptShown(kept), KeptShown(fresh));
    std::vector<TField*> after;
    for (Integer i = 0; i < kept.FieldCount(); ++i) after.push_back(kept.Fields()[i]);
    if (c.Kept) {
      EXPECT_EQ(after, before);
    }
    EXPECT_EQ(kept.CloseHeard(), fresh.CloseHeard());
    EXPECT_EQ(kept.OpenHeard(), fresh.OpenHeard());
    EXPECT_EQ(KeptShown(kept), KeptShown(fresh));
  }
}

// A caller's change in one run stays in that run: the fields are made anew
// (the list comes back whole or not at all); untouched, they keep their
// objects; a field freed by its caller is simply gone.
TEST(DataSetKeptFields, AChangeOfOneFieldMakesTheFieldsAnew) {
  TKeepingMemDataSet kept(true);
  kept.AddColumn("id", ftInteger);
  kept.AddColumn("name", ftString, 20);
  kept.AddColumn("memo", ftMemo);
  kept.Open();
  TField* id = kept.FieldByName("id");
  TField* name = kept.FieldByName("name");
  name->SetDisplayLabel("Name");
  kept.Close();
  kept.Open();
  TKeepingMemDataSet fresh(false);
  fresh.Columns = kept.Columns;
  fresh.Open();
  EXPECT_EQ(KeptShown(kept), KeptShown(fresh));
  EXPECT_EQ(kept.FieldByName("name")->DisplayLabel(), "");
  kept.Close();
  kept.Open();
  EXPECT_EQ(KeptShown(kept), KeptShown(fresh));
  id = kept.FieldByName("id");
  kept.Close();
  kept.Open();
  EXPECT_EQ(kept.FieldByName("id"), id);
  delete kept.FieldByName("memo");
  kept.Close();
  kept.Open();
  EXPECT_EQ(KeptShown(kept), KeptShown(fresh));
  kept.Close();
}

// A dataset that hears nothing of its components, and owns nothing else,
// takes its fields back without notifications; once it owns another
// component, that one hears what it always heard.
TEST(DataSetKeptFields, NotificationsNobodyHearsAreLeftOutAndTheOthersCome) {
  TKeepingMemDataSet kept(true);
  kept.Unheard = true;
  kept.AddColumn("id", ftInteger);
  kept.AddColumn("name", ftString, 20);
  kept.Open();
  TField* id = kept.FieldByName("id");
  kept.Close();
  EXPECT_TRUE(kept.OpenHeard() == (std::vector<std::string>{"field list of 1", "field list of 2"}));
  EXPECT_EQ(kept.FieldByName("id"), id);
  TKeepingMemDataSet fresh(false);
  fresh.Columns = kept.Columns;
  fresh.Open();
  EXPECT_EQ(KeptShown(kept), KeptShown(fresh));
  EXPECT_TRUE(kept.CloseHeard().empty());
  EXPECT_EQ(kept.ComponentCount(), 0);
  fresh.Close();
  // Another component: the dataset and it hear as a dataset that keeps
  // nothing does.
  std::vector<std::string> log;
  class TListener : public TComponent {
  public:
    TListener(TComponent* Owner, std::vector<std::string>& Log) : TComponent(Owner), FLog(Log) {}
    void Notification(TComponent* C, TOperation Op) override {
      if (C != this) FLog.push_back(Op == opInsert ? "insert" : "remove");
    }
    std::vector<std::string>& FLog;
  };
  new TListener(&kept, log);
  std::vector<std::string> freshLog;
  new TListener(&fresh, freshLog);
  EXPECT_EQ(kept.OpenHeard(), fresh.OpenHeard());
  EXPECT_EQ(KeptShown(kept), KeptShown(fresh));
  EXPECT_EQ(kept.FieldByName("id"), id);
  EXPECT_EQ(kept.CloseHeard(), fresh.CloseHeard());
  EXPECT_EQ(log, freshLog);
  EXPECT_EQ(log.size(), 4u);
}

// An open that fails at a definition no field class serves leaves no
// field; the fields made before the failure do not come back for other
// definitions.
TEST(DataSetKeptFields, AnOpenFailingAtADefinitionLeavesNothingBehind) {
  TKeepingMemDataSet kept(true);
  kept.AddColumn("id", ftInteger);
  kept.AddColumn("name", ftString, 20);
  kept.Open();
  kept.Close();
  for (const auto& columns : {std::vector<TMemColumn>{{"id", ftInteger, 0, false}, {"odd", ftBCD, 0, false}},
                              std::vector<TMemColumn>{{"id", ftInteger, 0, false},
                                                      {"odd", ftBCD, 0, false},
                                                      {"name", ftString, 20, false}}}) {
    kept.Columns = columns;
    EXPECT_THROW(kept.Open(), EDatabaseError);
    EXPECT_FALSE(kept.Active());
    EXPECT_EQ(kept.FieldCount(), 0);
    EXPECT_EQ(kept.ComponentCount(), 0);
    kept.Columns.erase(kept.Columns.begin() + 1);
    kept.Open();
    TKeepingMemDataSet fresh(false);
    fresh.Columns = kept.Columns;
    fresh.Open();
    EXPECT_EQ(KeptShown(kept), KeptShown(fresh));
    kept.Close();
  }
}

// Persistent fields of a caller while closed: the next open uses them, and
// default fields made after they left show as fresh ones.
TEST(DataSetKeptFields, FieldsOfTheCallerReplaceTheKeptOnesWhileTheyAreThere) {
  TKeepingMemDataSet kept(true);
  kept.AddColumn("id", ftInteger);
  kept.AddColumn("name", ftString, 20);
  kept.Open();
  kept.Close();
  auto own = std::make_unique<TStringField>(nullptr);
  own->SetFieldName("name");
  own->SetSize(20);
  own->SetDataSet(&kept);
  kept.Open();
  EXPECT_EQ(kept.FieldCount(), 1);
  EXPECT_EQ(kept.Fields()[0], own.get());
  EXPECT_EQ(kept.ComponentCount(), 0);
  kept.Close();
  own->SetDataSet(nullptr);
  kept.Open();
  TKeepingMemDataSet fresh(false);
  fresh.Columns = kept.Columns;
  fresh.Open();
  EXPECT_EQ(KeptShown(kept), KeptShown(fresh));
}

}  // namespace
