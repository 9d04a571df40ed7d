// The tasks window's folder-deletion texts, panel sizes and the rule of
// re-parenting dragged tasks, without a window.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>

#include "platform/rtl/Strings.h"
#include "sections/calendar/TaskList.h"
#include "sections/calendar/TaskReparenting.h"
#include "sections/calendar/TasksNavigatorCommands.h"

namespace {

// Checks plain functions by calling them directly: the folder-deletion messages, the sizes given
// back to collapsed panels, and the parent rule for dragged tasks. The cycle check gets its
// parents through a callback, so a map can stand in for stored rows. It is tested twice: against a
// hand-written table that includes a stored loop, and against random forests where a second
// algorithm, walking down instead of up, supplies the expected answer.
TEST(TasksNavigatorCommands, TheDeleteQuestionCountsTheFolderRecords) {
  EXPECT_EQ(UTF8Encode(TaskFolderDeleteQuestion(u"Home", 0)),
            "Home\r\n\r\nAre you sure you want to delete this folder? Once deleted, you will not be able to "
            "retrieve it.");
  EXPECT_EQ(UTF8Encode(TaskFolderDeleteQuestion(u"Home", 1)),
            "Home (Contains 1 record)\r\n\r\nAre you sure you want to delete this folder and the 1 record residing "
            "in this folder? Once deleted, you will not be able to retrieve the data.");
  EXPECT_EQ(UTF8Encode(TaskFolderDeleteQuestion(u"Work", 5)),
            "Work (Contains 5 records)\r\n\r\nAre you sure you want to delete this folder and all 5 records "
            "residing in this folder? Once deleted, you will not be able to retrieve the data.");
  EXPECT_EQ(UTF8Encode(FolderWithSubItemsText(u"Folder")),
            "Any Folder that contains sub-items cannot be deleted. You must first delete the sub-items before "
            "attempting to delete this Folder.");
  EXPECT_EQ(UTF8Encode(TaskBeingEditedText),
            "You cannot delete a Task that is being edited. First close the appropriate editor.");
}

TEST(TasksNavigatorCommands, RestoredPanelsGetTheirSizesBack) {
  // Below 50 pixels the size is replaced, at 50 it stays.
  EXPECT_EQ(RestoredNavigatorWidth(49, 1000), 250);
  // The fallback is a quarter of the total width with the fraction dropped: 801 / 4 gives 200.
  EXPECT_EQ(RestoredNavigatorWidth(0, 801), 200);
  EXPECT_EQ(RestoredNavigatorWidth(50, 1000), 50);
  EXPECT_EQ(RestoredDetailsHeight(49, 700), 350);
  EXPECT_EQ(RestoredDetailsHeight(120, 700), 120);
  // This function has its own limit and share: below 10 the height becomes a third, 900 / 3 = 300,
  // and at 10 it stays.
  EXPECT_EQ(DetailsHeightAfterFull(9, 900), 300);
  EXPECT_EQ(DetailsHeightAfterFull(10, 900), 10);
  EXPECT_EQ(BothPanelsToggle(false, false), TBothPanelsToggle::bpCollapseBoth);
  EXPECT_EQ(BothPanelsToggle(true, true), TBothPanelsToggle::bpRestoreBoth);
  // Only equal flags lead to an action; a mixed pair changes nothing.
  EXPECT_EQ(BothPanelsToggle(true, false), TBothPanelsToggle::bpNothing);
  EXPECT_EQ(BothPanelsToggle(false, true), TBothPanelsToggle::bpNothing);
}

TEST(TaskReparenting, AGroupRowMeansNoParentAndCyclesAreRefused) {
  TTaskRowData group;
  group.Id = TaskGroupRowId;
  TTaskRowData task;
  task.Id = 7;
  EXPECT_EQ(TaskDropParentId(group), 0);
  EXPECT_EQ(TaskDropParentId(task), 7);
  // 1 ─ 2 ─ 3, 4 alone; 5 and 6 loop in the stored rows.
  const std::map<Integer, Integer> parents{{1, 0}, {2, 1}, {3, 2}, {4, 0}, {5, 6}, {6, 5}};
  // An unknown id answers 0, the same as a task without a parent, so a climb ends there.
  auto parentOf = [&](Integer Id) {
    const auto it = parents.find(Id);
    return it == parents.end() ? 0 : it->second;
  };
  // Dropping 1 on 3 is refused because 3, 2, 1 climbs to the dragged task. Dropping 4 on 5 is
  // refused although 4 is not met: 5 and 6 lead to each other, so the climb has to notice the loop
  // and stop.
  struct Case {
    std::vector<Integer> Dragged;
    Integer Target;
    bool Refused;
  } cases[] = {{{2}, 2, true},     {{1}, 3, true},  {{2}, 3, true},  {{3}, 1, false}, {{3}, 0, false},
               {{4, 1}, 3, true},  {{4}, 3, false}, {{1}, 4, false}, {{4}, 5, true},  {{2, 3}, 4, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE("target " + std::to_string(c.Target));
    EXPECT_EQ(TaskDropMakesCycle(c.Dragged, c.Target, parentOf), c.Refused);
  }
}

// Random forests: a drop is refused exactly when the target lies in the
// subtree of a dragged task, found here by walking down from each one.
TEST(TaskReparenting, RandomDropsAgreeWithTheSubtreesBelowTheDraggedTasks) {
  // The fixed seed repeats the same forests on each run, so a failing round number can be
  // reproduced.
  std::mt19937 rng(1042);
  for (int round = 0; round < 300; ++round) {
    const int n = 1 + static_cast<int>(rng() % 12);
    std::map<Integer, Integer> parents;
    // The parent is drawn from 0 to id - 1, so no loop can arise.
    for (Integer id = 1; id <= n; ++id) parents[id] = static_cast<Integer>(rng() % static_cast<unsigned>(id));
    std::vector<Integer> dragged;
    for (int k = 1 + static_cast<int>(rng() % 3); k > 0; --k) dragged.push_back(1 + static_cast<Integer>(rng() % n));
    // Target 0 means no parent; it is not in the set below, so such a drop must be accepted.
    const Integer target = static_cast<Integer>(rng() % static_cast<unsigned>(n + 1));
    std::set<Integer> below(dragged.begin(), dragged.end());
    // Passes repeat until one adds nothing. The set starts with the dragged tasks themselves, so a
    // drop on itself counts as refused.
    for (bool grew = true; grew;) {
      grew = false;
      for (const auto& [id, parent] : parents)
        if (below.count(parent) != 0 && below.insert(id).second) grew = true;
    }
    const bool refused =
        TaskDropMakesCycle(dragged, target, [&](Integer Id) { return parents.count(Id) ? parents[Id] : 0; });
    ASSERT_EQ(refused, below.count(target) != 0) << "round " << round;
  }
}

}  // namespace
