// The related links between items of any two sections (table Links): the
// node record of the links lists, the kinds of linked items, and what the
// data module asks of the item chooser.
#pragma once

#include "controls/vtree/VirtualTrees.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Strings.h"

// Kinds of linked items (TItemType).
enum TItemType : Integer {
  itNote = 1000,
  itContact = 2000,
  itCalendarEvent = 3000,
  itTask = 4000,
  itNoteboard = 5000,
  itJournal = 6000,
  itPlannerDocument = 7000,
  itCalendarFolder = 9000,
  itPlannerFolder = 12000,
  itPlannerEvent = 13000,
  itNoteboardBlock = 20000,
  itBookmark = 31000,
  itMessage = 51000,
  itLocalFile = 60000,
  itLocalFolder = 61000,
  itResource = 71000,
  itFinanceTransaction = 81000,
  itSpreadsheet = 82000,
};

// The item kind of a folder type the item chooser gives; -1 for a type
// that cannot be linked.
Integer LinkKindOfFolderType(Integer FolderType);

// The due text of an open task, by calendar days from today to the due
// date: ", Due today.", ", Due tomorrow.", ", Due in 3 days.",
// ", Due yesterday.", ", Overdue by 2 days."; empty for a due date not
// above 1.
WideString TaskDueText(TDateTime DueDate, TDateTime Today);

// The "Date" cell of a links list: empty for a date not above 1; the time
// alone for a date of today with OnlyTimeIfToday; else the short date with
// its time.
WideString LinkDateText(TDateTime ItemDate, bool OnlyTimeIfToday, TDateTime Today);

class TLinkNodeData : public TVTNodeRecord {
public:
  // The Links row; -1 for smart links and group headers, -2 for the
  // "Contacts" and "Year Planners" headers.
  Integer LinkId = -1;
  Integer FromId = -1;
  Integer ToId = -1;
  Integer FromIdType = -1;
  Integer ToIdType = -1;
  // A group header's number of children; 0 for items.
  Integer ChildCount = 0;
  Integer ImageIndex = -1;
  WideString Caption;
  WideString Details;
  Integer FolderType = -1;
  Integer ItemId = -1;
  Integer FolderId = -1;
  TDateTime ItemDate = 0;
  AnsiString ResourceID;
  AnsiString SubId;
  // The item URL that opens the item; a header's "section://" link.
  AnsiString URL;
};

// The modal item chooser as the links need it.
class TItemChooser {
public:
  virtual ~TItemChooser() = default;
  // Shows the chooser ("Choose an item"); true when it ended with OK on a
  // section, FolderType and RecordId then the chosen item's (-1 for none).
  virtual bool Choose(Integer& FolderType, Integer& RecordId) = 0;
  // The item URL of the item chosen last (TChooseFolderForm.BuildItemLink).
  virtual AnsiString BuildItemLink() { return AnsiString(); }
};
