/*
 * Turns address text into name and address pairs and back, and keeps such pairs in a list that
 * owns them. Parsing goes through vxmime::ParseAddressList; a single item reads its text by way of
 * a temporary list. Pointers handed out by the list stay valid until their entry is deleted or the
 * list is cleared or refilled.
 */
#include "platform/mime/IdEMailAddress.h"

#include "platform/mime/MimeCoding.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"

WideString TIdEMailAddressItem::Text() const {
  if (Name.empty()) return Address;
  if (Address.empty()) return vxmime::QuotePhrase(Name);
  return vxmime::QuotePhrase(Name) + u" <" + Address + u">";
}

// Text that yields no address is kept, trimmed, as the address with an empty name, so the input is
// not lost.
void TIdEMailAddressItem::SetText(const WideString& Value) {
  TIdEMailAddressList list;
  list.SetEMailAddresses(Value);
  if (list.Count() > 0) {
    *this = *list.Items(0);
  } else {
    Name.clear();
    Address = Trim(Value);
  }
}

TIdEMailAddressList::TIdEMailAddressList(const TIdEMailAddressList& Other) { *this = Other; }

TIdEMailAddressList& TIdEMailAddressList::operator=(const TIdEMailAddressList& Other) {
  // Without this check a self-assignment would clear its own source.
  if (this == &Other) return *this;
  FItems.clear();
  for (const auto& item : Other.FItems) FItems.push_back(std::make_unique<TIdEMailAddressItem>(*item));
  return *this;
}

TIdEMailAddressItem* TIdEMailAddressList::Items(Integer Index) const {
  if (Index < 0 || Index >= Count()) throw EListError(Format("List index out of bounds (%d)", {Index}));
  return FItems[static_cast<std::size_t>(Index)].get();
}

TIdEMailAddressItem* TIdEMailAddressList::Add() {
  FItems.push_back(std::make_unique<TIdEMailAddressItem>());
  return FItems.back().get();
}

TIdEMailAddressItem* TIdEMailAddressList::Add(const WideString& Name, const WideString& Address) {
  TIdEMailAddressItem* item = Add();
  item->Name = Name;
  item->Address = Address;
  return item;
}

void TIdEMailAddressList::Delete(Integer Index) {
  // Called for its range check alone, which raises before erase can be given a bad iterator.
  Items(Index);
  FItems.erase(FItems.begin() + Index);
}

WideString TIdEMailAddressList::EMailAddresses() const {
  WideString result;
  for (const auto& item : FItems) {
    if (!result.empty()) result += u", ";
    result += item->Address;
  }
  return result;
}

void TIdEMailAddressList::SetEMailAddresses(const WideString& Value) {
  vxmime::ParseAddressList(UTF8Encode(Value), *this);
}

WideString TIdEMailAddressList::Text() const {
  WideString result;
  for (const auto& item : FItems) {
    if (!result.empty()) result += u", ";
    result += item->Text();
  }
  return result;
}

bool TIdEMailAddressList::operator==(const TIdEMailAddressList& Other) const {
  if (Count() != Other.Count()) return false;
  for (std::size_t i = 0; i < FItems.size(); ++i) {
    // Compares by position, so the same addresses in another order count as different.
    if (!(*FItems[i] == *Other.FItems[i])) return false;
  }
  return true;
}
