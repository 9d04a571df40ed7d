// The suggestion list that drops down under the browser window's address box
// while the user types: a web search of the text, the typed address, and the
// bookmarks whose title or address hold the text.
#pragma once

#include "platform/rtl/Strings.h"

class TBrowserForm;
class TEdit;
class TPanel;
class TTimer;
class TVirtualStringTree;

class TBrowserSuggestions {
public:
  explicit TBrowserSuggestions(TBrowserForm& Form);
  TBrowserSuggestions(const TBrowserSuggestions&) = delete;
  TBrowserSuggestions& operator=(const TBrowserSuggestions&) = delete;

  // Only with a database and the right to the bookmarks.
  void FillSuggestions();
  // The timer's end: the panel shown under the address box while it has
  // the focus and rows, else hidden.
  void TimerEditTimer();
  // The focused row's address into the address box and navigated to.
  void ChooseFocused();
  void Hide();

  TBrowserForm& Form;
  TPanel* PanelPopup = nullptr;
  TVirtualStringTree* vstPopup = nullptr;
  TTimer* TimerEdit = nullptr;
  // The edit box the list serves while it is shown; nullptr for none.
  TEdit* SuggestionTarget = nullptr;
};
