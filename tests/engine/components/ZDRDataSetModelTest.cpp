// Random inserts, edits, cancels, deletes, filters and reopenings of an
// engine dataset on an indexed disk table, against a map of the rows. The
// seed is fixed here; scripts/fuzz gives new ones (VX_ENGINE_DATASET_FUZZ_SEED,
// VX_ENGINE_DATASET_FUZZ_STEPS).
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "ZDRDataSetTestSupport.h"
#include "platform/db/DatabaseError.h"
#include "tests/support/EnvNumber.h"

namespace {

using namespace dataset_tests;

class ZDRDataSetModelTest : public ZDRDataSetTest {
protected:
  TDataSetExpressions Expressions;
};

TEST_F(ZDRDataSetModelTest, RandomEditingMatchesTheModel) {
  const unsigned seed = EnvNumber("VX_ENGINE_DATASET_FUZZ_SEED", 4711);
  const unsigned steps = EnvNumber("VX_ENGINE_DATASET_FUZZ_STEPS", 150);
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  auto pick = [&](unsigned n) { return static_cast<Integer>(random() % n); };

  std::map<Integer, std::string> model;
  for (Integer i = 1; i <= 5; ++i) model[i] = "n" + std::to_string(i);
  Integer filterAbove = -1;  // the filter "ID > k" while filtered
  auto visible = [&] {
    std::vector<std::pair<Integer, std::string>> rows;
    for (const auto& [id, name] : model)
      if (filterAbove < 0 || id > filterAbove) rows.emplace_back(id, name);
    return rows;
  };
  TTableDataSet ds(Name(), u"PEOPLE", u"BYID");
  ds.Open();
  // Moves to the N-th visible record; false when there are fewer.
  auto moveTo = [&](Integer N) {
    ds.First();
    return ds.MoveBy(N) == N && !ds.Eof();
  };
  auto check = [&](unsigned step) {
    std::vector<std::pair<Integer, std::string>> seen;
    for (ds.First(); !ds.Eof(); ds.Next())
      seen.emplace_back(ds.FieldByName("ID")->AsInteger(), ds.FieldByName("NAME")->AsString());
    ASSERT_EQ(seen, visible()) << "after step " << step;
  };

  for (unsigned step = 0; step < steps; ++step) {
    const Integer id = 1 + pick(40);
    const std::string name = "r" + std::to_string(pick(1000));
    const auto rows = visible();
    switch (pick(8)) {
      case 0:
      case 1: {  // insert, refused for an ID that is there
        ds.Append();
        ds.FieldByName("ID")->SetAsInteger(id);
        ds.FieldByName("NAME")->SetAsString(name);
        const bool there = model.count(id) != 0;
        if (there) {
          EXPECT_THROW(ds.Post(), EDatabaseError) << "step " << step;
          ds.Cancel();
        } else {
          ds.Post();
          model[id] = name;
        }
        break;
      }
      case 2: {  // a new name
        if (rows.empty() || !moveTo(pick(static_cast<unsigned>(rows.size())))) break;
        const Integer at = ds.FieldByName("ID")->AsInteger();
        ds.Edit();
        ds.FieldByName("NAME")->SetAsString(name);
        ds.Post();
        model[at] = name;
        break;
      }
      case 3: {  // a new ID, refused when taken
        if (rows.empty() || !moveTo(pick(static_cast<unsigned>(rows.size())))) break;
        const Integer at = ds.FieldByName("ID")->AsInteger();
        ds.Edit();
        ds.FieldByName("ID")->SetAsInteger(id);
        if (model.count(id) != 0 && id != at) {
          EXPECT_THROW(ds.Post(), EDatabaseError) << "step " << step;
          ds.Cancel();
        } else {
          ds.Post();
          const std::string kept = model[at];
          model.erase(at);
          model[id] = kept;
        }
        break;
      }
      case 4: {  // an edit given up
        if (rows.empty() || !moveTo(pick(static_cast<unsigned>(rows.size())))) break;
        ds.Edit();
        ds.FieldByName("NAME")->SetAsString(name);
        ds.Cancel();
        break;
      }
      case 5: {  // delete, sometimes from the edit state
        if (rows.empty() || !moveTo(pick(static_cast<unsigned>(rows.size())))) break;
        const Integer at = ds.FieldByName("ID")->AsInteger();
        if (pick(2) == 0) {
          ds.Edit();
          ds.FieldByName("NAME")->SetAsString(name);
        }
        ds.Delete();
        model.erase(at);
        break;
      }
      case 6: {  // the filter on or off
        if (filterAbove >= 0) {
          ds.SetFiltered(false);
          filterAbove = -1;
        } else {
          filterAbove = pick(40);
          ds.SetFilter("ID > " + std::to_string(filterAbove));
          ds.SetFiltered(true);
        }
        break;
      }
      default:  // closed and opened again
        ds.Close();
        ds.Open();
        break;
    }
    if (HasFatalFailure()) return;
    if (step % 10 == 0) check(step);
    if (HasFatalFailure()) return;
  }
  check(steps);
}

}  // namespace
