// The section pictures of the data module's three section image lists
// (16, 24 and 32 pixels): one badge per section. The small list is in the
// order the section header and the tabs index it (0 calendar, 1 contacts,
// 2 home, 3 journal, 4 noteboard, 5 documents, 6 planner, 7 tasks, 8
// reports, 9 messages, 10 bookmarks, 11 vault, 12 search, 13 resources, 14
// finance); the medium and large lists in the order of the section
// commands' images (by section: 0 home .. 14 search). The program has no
// picture files of its own for them, so they are drawn once at start-up.
#pragma once

#include "platform/rtl/Types.h"

class Tdm;

inline constexpr Integer SectionImageCount = 15;

// Makes the lists the data module lacks (owned by it); lists it has stay.
void MakeSectionImageLists(Tdm& DataModule);
