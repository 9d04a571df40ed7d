// Mail addresses: one address with its display name, and the address lists
// of a message (To, CC, BCC, Reply-To).
#pragma once

#include <memory>
#include <vector>

#include "platform/rtl/Types.h"

class TIdEMailAddressItem {
public:
  TIdEMailAddressItem() = default;
  TIdEMailAddressItem(WideString AName, WideString AAddress)
      : Name(std::move(AName)), Address(std::move(AAddress)) {}

  // The display name, decoded; empty when the address has none.
  WideString Name;
  // The bare address, "user@host".
  WideString Address;

  // The display form: the name in double quotes (when it needs them) and the
  // address in angle brackets, or the address alone.
  WideString Text() const;
  // Parses one address of that form; a text naming several keeps the first.
  void SetText(const WideString& Value);
  bool IsEmpty() const { return Name.empty() && Address.empty(); }
  void Clear() {
    Name.clear();
    Address.clear();
  }
  bool operator==(const TIdEMailAddressItem& Other) const {
    return Name == Other.Name && Address == Other.Address;
  }
};

class TIdEMailAddressList {
public:
  TIdEMailAddressList() = default;
  TIdEMailAddressList(const TIdEMailAddressList& Other);
  TIdEMailAddressList& operator=(const TIdEMailAddressList& Other);

  Integer Count() const { return static_cast<Integer>(FItems.size()); }
  // Raises EListError for an index outside the list.
  TIdEMailAddressItem* Items(Integer Index) const;
  TIdEMailAddressItem* operator[](Integer Index) const { return Items(Index); }
  TIdEMailAddressItem* Add();
  TIdEMailAddressItem* Add(const WideString& Name, const WideString& Address);
  void Delete(Integer Index);
  void Clear() { FItems.clear(); }

  // The bare addresses joined by ", ".
  WideString EMailAddresses() const;
  // Replaces the list by the addresses of a comma-separated text: display
  // names with addresses in angle brackets, quoted names holding commas, bare
  // addresses, RFC 2047 encoded words. Nothing raises; what cannot be read as
  // an address is left out.
  void SetEMailAddresses(const WideString& Value);
  // Every entry in its display form, joined by ", " (the header text).
  WideString Text() const;

  bool operator==(const TIdEMailAddressList& Other) const;

private:
  std::vector<std::unique_ptr<TIdEMailAddressItem>> FItems;
};
