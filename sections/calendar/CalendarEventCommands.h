// The calendar window's commands on whole events and on the window: the
// search over subjects and comments, cut, copy and paste, "Set Recurrence",
// printing the record panel and the scheduler, and the calendar exchange.
// The search's matching and order are window-free (TCalendarEventSearch).
#pragma once

#include <vector>

#include "platform/rtl/Strings.h"
#include "platform/rtl/Types.h"

class TAction;
class TCalendarForm;
class TCustomRichView;
class TSpTBXEditItem;
class TSpTBXItem;
class TSpTBXSubmenuItem;

// One event as the search sees it.
struct TCalendarSearchEvent {
  TDateTime Start = 0;
  // The store's id: two events of one start keep an order.
  Integer StoreId = 0;
  WideString Subject;
  WideString Comments;
};

class TCalendarEventSearch {
public:
  enum TField { sfSubject = 0, sfComments = 1 };
  enum TOperator { soStartsWith = 0, soContains = 1, soEndsWith = 2 };
  // Letter case is ignored; "Ends with" is a true suffix test.
  static bool Matches(const WideString& Text, const WideString& Term, Integer Operator);
  // Earlier start first; one start in the store's order.
  static bool CompareEventStarts(const TCalendarSearchEvent& A, const TCalendarSearchEvent& B);
  // The events sorted, then the first match that comes after After in that
  // order (nullptr: from the first); -1 for none.
  static Integer Find(std::vector<TCalendarSearchEvent>& Events, Integer Field, Integer Operator,
                      const WideString& Term, const TCalendarSearchEvent* After);
  // The text searched in an event's notes: stored rich-text XML as plain text.
  static WideString CommentsText(const WideString& Notes);
};

class TCalendarEventCommands {
public:
  explicit TCalendarEventCommands(TCalendarForm& Form);

  TSpTBXSubmenuItem* cbAppSearchField = nullptr;
  TSpTBXSubmenuItem* cbAppSearchOperator = nullptr;
  TSpTBXEditItem* cbAppFieldsSearchTerm = nullptr;
  TAction* actFindFirst = nullptr;
  TAction* actFindNext = nullptr;
  TAction* actCutAppointment = nullptr;
  TAction* actCopyAppointment = nullptr;
  TAction* actPasteAppointment = nullptr;
  TAction* actEditRecurrence = nullptr;
  TSpTBXSubmenuItem* smPrintPreview = nullptr;
  TSpTBXSubmenuItem* smPrint = nullptr;
  Integer SearchField = TCalendarEventSearch::sfSubject;
  Integer SearchOperator = TCalendarEventSearch::soContains;

  // Find First (Next false) or Find Next.
  void Find(bool Next);
  void SetSearchField(Integer Field);
  void SetSearchOperator(Integer Operator);
  // Mode 0 previews, 1 prints.
  void PrintRichView(TCustomRichView* View, Integer Mode);
  void PrintScheduler(Integer Mode);
  void PrintDetails(Integer Mode);
  void PrintComments(Integer Mode);
  void EditRecurrence();

private:
  void BuildSearchBar();
  void BuildCommands();
  void BuildPrintMenus();
  TCalendarForm& F;
  // The last hit, which Find Next goes on after.
  bool FHasHit = false;
  TCalendarSearchEvent FHit;
};
