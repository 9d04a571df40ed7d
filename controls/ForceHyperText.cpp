/*
 * Replaces the rich-text pack's text items with ones that choose their own pointer over links. The
 * factory installed at start-up makes the items, and each mouse move then reads the click mode
 * through the shared pointer, so a changed setting works at once.
 */
#include "controls/ForceHyperText.h"

#include <memory>

#include "platform/richview/RVData.h"
#include "platform/richview/RVStyle.h"

const Integer* ForceHyperTextClickMode = nullptr;

bool TRVTextItemInfoEx::MouseMove(TCustomRVData& Data, Integer ItemNo, const TRVStyle& Style, bool Editable,
                                  TCursor& Cursor) {
  // The base runs first, so that the hand set below overrides its cursor.
  TRVTextItemBehaviour::MouseMove(Data, ItemNo, Style, Editable, Cursor);
  const TCustomRVItemInfo& item = Data.GetItem(ItemNo);
  // The style number is checked against both ends of the list before it indexes TextStyles.
  const bool jump = item.Kind == rvkText && item.StyleNo >= 0 && item.StyleNo < Style.TextStyleCount() &&
                    Style.TextStyles[static_cast<std::size_t>(item.StyleNo)].Jump;
  const Integer mode = ForceHyperTextClickMode != nullptr ? *ForceHyperTextClickMode : 0;
  if (jump && (mode == 1 || mode == 3)) Cursor = crHandPoint;
  return jump;
}

void ForceHyperTextInitialize() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  RVSetTextItemFactory([] { return std::make_unique<TRVTextItemInfoEx>(); });
}
