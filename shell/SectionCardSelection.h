// The card view of a section window follows the selection of its list:
// what the contacts, messages and record windows share when the list's
// selection changes.
#pragma once

#include <functional>

#include "controls/cgCellObject.h"
#include "controls/plixContactGrid.h"
#include "controls/vtree/VirtualTrees.h"

// Selects the cards of the list's selected rows (CardOf gives a row's card,
// nullptr for a row without one), focuses the first of them and scrolls it
// into view, then repaints the grid. The cards selected before stay so; the
// caller clears them first.
inline void SelectCardsOfSelectedRows(TplixContactGrid& Grid, const TBaseVirtualTree& List,
                                      const std::function<TcgCellObject*(TVirtualNode*)>& CardOf) {
  TcgCellObject* first = nullptr;
  for (TVirtualNode* n = List.GetFirstSelected(); n != nullptr; n = List.GetNextSelected(n)) {
    TcgCellObject* card = CardOf(n);
    if (card == nullptr) continue;
    Grid.SetCellSelected(card, true);
    if (first == nullptr) first = card;
  }
  if (first != nullptr) {
    Grid.SetFocusedCell(first);
    Grid.ScrollToCell(first);
  }
  Grid.UpdateView();
}
