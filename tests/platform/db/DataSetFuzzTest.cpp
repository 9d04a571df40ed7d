// Random navigation and editing against a simple model: a list of records in
// order and the position of the current one. After every step the dataset
// must show the model's current record, count and number, and every link
// must view a run of the model's records around the current one.
// VX_DB_FUZZ_SEED and VX_DB_FUZZ_STEPS replay or lengthen a run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>

#include "DataSetTestSupport.h"
#include "tests/support/EnvNumber.h"

namespace {

// The dataset's expected content, kept in step by hand: each case of the test's switch does one
// operation on the dataset and the same one here, then check compares the two. Pos counts from 0
// and lies within Ids, or is -1 exactly when Ids is empty; the dataset's RecNo counts from 1.
struct TModel {
  std::vector<Integer> Ids;  // records in dataset order
  Integer Pos = -1;          // the current record, -1 when empty
};

// The name follows from the id, 7 giving "r7", so Ids alone is enough to predict the NAME field,
// the rows a link views and the outcome of a search by name.
AnsiString NameOf(Integer Id) { return "r" + std::to_string(Id); }

TEST(DataSetFuzz, RandomNavigationAndEditingMatchTheModel) {
  // All random choices come from one generator, so a seed repeats its run with the same standard
  // library, and a longer run begins with the steps of a shorter one.
  const std::uint32_t seed = EnvNumber("VX_DB_FUZZ_SEED", 20240611);
  const std::uint32_t steps = EnvNumber("VX_DB_FUZZ_STEPS", 3000);
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  // Both bounds are included.
  auto pick = [&](Integer Low, Integer High) { return std::uniform_int_distribution<Integer>(Low, High)(random); };

  auto ds = MakeLoggedDataSet();
  ds->BeforeOpen = nullptr;
  TDataSource source(nullptr);
  source.SetDataSet(ds.get());
  TLoggingLink wide, narrow;
  wide.SetBufferCount(4);
  wide.SetDataSource(&source);
  narrow.SetDataSource(&source);
  ds->Open();
  TModel model;
  Integer nextId = 1;
  // Each bookmark is stored with the id of its record, from which the model tells whether the
  // bookmark should still be valid and where it should lead.
  std::vector<std::pair<Integer, TBookmark>> marks;

  // A failing ASSERT leaves this lambda but not the test, which is why the loop asks for fatal
  // failures after each call.
  auto check = [&](std::uint32_t Step, const char* What) {
    SCOPED_TRACE("step " + std::to_string(Step) + " " + What);
    ASSERT_EQ(ds->RecordCount(), static_cast<Integer>(model.Ids.size()));
    ASSERT_EQ(StoredIds(*ds), model.Ids);
    // With no records Pos is -1 and must not be used as an index, so the comparison ends here.
    if (model.Ids.empty()) {
      ASSERT_TRUE(ds->IsEmpty());
      ASSERT_TRUE(ds->Bof() && ds->Eof());
      return;
    }
    const Integer id = model.Ids[static_cast<std::size_t>(model.Pos)];
    ASSERT_EQ(ds->FieldByName("ID")->AsInteger(), id);
    ASSERT_EQ(ds->FieldByName("NAME")->AsString(), NameOf(id));
    ASSERT_EQ(ds->RecNo(), model.Pos + 1);
    for (TLoggingLink* link : {&wide, &narrow}) {
      std::vector<AnsiString> view = link->View();
      const std::size_t expected = std::min<std::size_t>(static_cast<std::size_t>(link->BufferCount()), model.Ids.size());
      ASSERT_EQ(view.size(), expected) << "the view is as full as the records allow";
      // The view's first record follows from the active row: Pos 5 with active row 2 means the
      // view starts at record 3. A negative start would wrap in the cast below, hence the check
      // first.
      const Integer first = model.Pos - link->ActiveRecord();
      ASSERT_GE(first, 0);
      for (std::size_t i = 0; i < view.size(); ++i)
        ASSERT_EQ(view[i], NameOf(model.Ids.at(static_cast<std::size_t>(first) + i)));
    }
  };

  for (std::uint32_t step = 0; step < steps; ++step) {
    const Integer size = static_cast<Integer>(model.Ids.size());
    const char* what = "";
    // MoveBy and Insert own two numbers each. Three of the fourteen values add a record and one
    // deletes, so the list tends to grow.
    switch (pick(0, 13)) {
      case 0:
        what = "First";
        ds->First();
        model.Pos = size > 0 ? 0 : -1;
        break;
      case 1:
        what = "Last";
        ds->Last();
        model.Pos = size - 1;
        break;
      case 2:
      case 3: {
        what = "MoveBy";
        const Integer distance = pick(-3, 3);
        const Integer moved = ds->MoveBy(distance);
        if (size > 0) {
          // A move stops at the ends and reports the distance really covered: from position 1 of 3
          // records, -3 leads to 0 and returns -1.
          const Integer target = std::clamp(model.Pos + distance, 0, size - 1);
          ASSERT_EQ(moved, target - model.Pos);
          model.Pos = target;
        }
        break;
      }
      case 4:
      case 5: {
        what = "Insert";
        const Integer id = nextId++;
        ds->Insert();
        ds->FieldByName("ID")->SetAsInteger(id);
        ds->FieldByName("NAME")->SetAsString(NameOf(id));
        ds->Post();
        // The new record takes the current one's place and pushes it back, so Pos stays as it is;
        // from empty, -1 becomes 0.
        if (model.Pos < 0) model.Pos = 0;
        model.Ids.insert(model.Ids.begin() + model.Pos, id);
        break;
      }
      case 6: {
        what = "Append";
        const Integer id = nextId++;
        ds->Append();
        ds->FieldByName("ID")->SetAsInteger(id);
        ds->FieldByName("NAME")->SetAsString(NameOf(id));
        ds->Post();
        model.Ids.push_back(id);
        model.Pos = static_cast<Integer>(model.Ids.size()) - 1;
        break;
      }
      case 7: {
        what = "Edit";
        if (size == 0) break;
        const Integer id = nextId++;
        ds->Edit();
        ds->FieldByName("ID")->SetAsInteger(id);
        ds->FieldByName("NAME")->SetAsString(NameOf(id));
        // About one edit in four is cancelled. Its id is used up all the same, so no id is given
        // out twice.
        if (pick(0, 3) == 0) {
          ds->Cancel();
        } else {
          ds->Post();
          // The bookmark of the row follows it to its new key.
          for (auto& mark : marks)
            if (mark.first == model.Ids[static_cast<std::size_t>(model.Pos)]) mark.first = id;
          // The old id is overwritten last because the loop above still searches the marks for it.
          model.Ids[static_cast<std::size_t>(model.Pos)] = id;
        }
        break;
      }
      case 8:
        what = "Insert and Cancel";
        ds->Insert();
        // No stored record has the id -1, so one left behind by the cancel would show in the next
        // check. The model does not change, position included.
        ds->FieldByName("ID")->SetAsInteger(-1);
        ds->Cancel();
        break;
      case 9:
        what = "Delete";
        if (size == 0) break;
        ds->Delete();
        model.Ids.erase(model.Ids.begin() + model.Pos);
        // The next record moves into the gap. After deleting the last one Pos steps back, and from
        // a single record it becomes min(0, -1) = -1.
        model.Pos = std::min(model.Pos, static_cast<Integer>(model.Ids.size()) - 1);
        break;
      case 10: {
        what = "Bookmark";
        if (size > 0 && pick(0, 1) == 0) {
          marks.emplace_back(model.Ids[static_cast<std::size_t>(model.Pos)], ds->GetBookmark());
          // Five marks at most are kept; the oldest goes first.
          if (marks.size() > 5) marks.erase(marks.begin());
        } else if (!marks.empty()) {
          const auto& [id, bookmark] = marks[static_cast<std::size_t>(pick(0, static_cast<Integer>(marks.size()) - 1))];
          auto at = std::find(model.Ids.begin(), model.Ids.end(), id);
          // A bookmark must be valid exactly as long as its record exists, however far inserts and
          // deletes have shifted it.
          ASSERT_EQ(ds->BookmarkValid(bookmark), at != model.Ids.end());
          if (at == model.Ids.end()) break;
          ds->GotoBookmark(bookmark);
          model.Pos = static_cast<Integer>(at - model.Ids.begin());
        }
        break;
      }
      case 11: {
        what = "Locate";
        // nextId has not been given out yet, so the range holds at least one id that cannot be
        // found. A failed search must leave the position alone.
        const Integer id = pick(1, nextId);
        auto at = std::find(model.Ids.begin(), model.Ids.end(), id);
        ASSERT_EQ(ds->Locate("NAME", Variant(NameOf(id)), {}), at != model.Ids.end());
        if (at != model.Ids.end()) model.Pos = static_cast<Integer>(at - model.Ids.begin());
        break;
      }
      case 12:
        what = "RecNo";
        if (size == 0) break;
        model.Pos = pick(0, size - 1);
        ds->SetRecNo(model.Pos + 1);
        break;
      case 13:
        // A new window size must not move the current record, so the model stays untouched.
        what = "BufferCount";
        (pick(0, 1) == 0 ? wide : narrow).SetBufferCount(pick(1, 6));
        break;
    }
    check(step, what);
    if (::testing::Test::HasFatalFailure()) return;
  }
  wide.SetDataSource(nullptr);
  narrow.SetDataSource(nullptr);
}

}  // namespace
