/*
 * Keeps item text in one of two strings and converts on request: the Unicode flag, set by the
 * factories, tells the accessors which string is live.
 */
#include "platform/richview/RVItem.h"

#include "platform/rtl/CodePages.h"
#include "platform/richview/RVTable.h"
#include "platform/vcl/Graphics.h"

TCustomRVItemInfo::TCustomRVItemInfo(TRVItemKind AKind) : Kind(AKind) {}
// Defined here because the owned graphic and table are incomplete types in the header, and
// deleting them needs the full classes.
TCustomRVItemInfo::~TCustomRVItemInfo() = default;

WideString TCustomRVItemInfo::TextW() const {
  if (Kind != rvkText) return WideString();
  return Unicode ? Text : SystemAnsiToWide(AnsiText);
}

AnsiString TCustomRVItemInfo::TextA() const {
  if (Kind != rvkText) return AnsiString();
  return Unicode ? WideToSystemAnsi(Text) : AnsiText;
}

Integer TCustomRVItemInfo::TextLength() const {
  if (Kind != rvkText) return 0;
  // Counts units of the stored string, so multi-byte 8-bit text can exceed TextW().size().
  return static_cast<Integer>(Unicode ? Text.size() : AnsiText.size());
}

std::unique_ptr<TCustomRVItemInfo> TCustomRVItemInfo::NewText(const WideString& AText, Integer AStyleNo) {
  auto item = std::make_unique<TCustomRVItemInfo>(rvkText);
  item->StyleNo = AStyleNo;
  item->Text = AText;
  return item;
}

std::unique_ptr<TCustomRVItemInfo> TCustomRVItemInfo::NewTextA(const AnsiString& AText, Integer AStyleNo) {
  auto item = std::make_unique<TCustomRVItemInfo>(rvkText);
  item->StyleNo = AStyleNo;
  item->Unicode = false;
  item->AnsiText = AText;
  return item;
}
