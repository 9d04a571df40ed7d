// The vCard reader: the first card of a text, parsed into the fields that the
// contact import takes from it.
//
// Written from the rules of vCard 2.1, 3.0 and 4.0:
//  - Lines are unfolded first. In 3.0 and 4.0 a line break followed by one
//    blank or TAB continues the line and both go; in 2.1 only the break goes
//    and the blank stays. A QUOTED-PRINTABLE value whose line ends in "="
//    (blanks after it aside) continues on the next line whatever that begins
//    with (a soft break), except that a line "END:VCARD" is never taken into
//    a value.
//  - A property is "[group.]NAME[;param]...:value"; names, parameter names
//    and type words are compared without regard to case. Types come as
//    TYPE=a,b (3.0, 4.0, quoted or not), as repeated TYPE parameters or as
//    bare words (2.1); a PREF parameter (4.0) counts as the type PREF.
//  - A value is first decoded by its ENCODING as a whole (QUOTED-PRINTABLE,
//    where an "=" that starts no code is kept, or BASE64).
//  - Structured values (N, ADR, ORG) then split at every ";" that no
//    backslash escapes; the lists of 3.0 and 4.0 (additional names,
//    prefixes, suffixes, nicknames) split at every unescaped ",". Addresses
//    and the family and given names are not split at commas: their commas
//    stay.
//  - Each piece is read in its CHARSET into wide text. Without a CHARSET a
//    2.1 value is UTF-8 when it is valid UTF-8 and windows-1252 otherwise;
//    3.0 and 4.0 are UTF-8. An unknown CHARSET reads as if none were given.
//  - Escapes are resolved last: in 3.0 and 4.0 "\n" (or "\N") is a line
//    break, written as CR LF, and "\\", "\;", "\," and "\:" stand for the
//    character after the backslash; in 2.1 only "\;" and "\\" are escapes.
//    Any other backslash stays.
//  - A TEL value that begins with "tel:" (a 4.0 URI) loses that prefix.
//  - BDAY gives a date when it begins with a full date, "yyyymmdd" or
//    "yyyy-mm-dd" (a time after it is ignored); a date without a year
//    ("--0203"), a year or month alone, text or an impossible date give none.
//  - Single properties (FN, N, ORG, TITLE, ROLE, BDAY) keep their first
//    occurrence; NICKNAME, NOTE, ADR, TEL, EMAIL and URL collect every one in
//    card order, empty values included, so that positions count. The sort
//    name is the first of SORT-STRING (3.0) and the N property's SORT-AS
//    parameter (4.0, its values joined by blanks) that is not empty.
//  - A card nested inside the card (the AGENT of 2.1) is skipped whole; every
//    property the reader does not know (PHOTO, LOGO, KEY, ...) is skipped.
//
// Limits: an unfolded line longer than MaxLineLength bytes is skipped whole
// (a large embedded picture, say); the reader never keeps more of it. Input
// that is no card at all raises EIdVCardError; a card cut short (no
// END:VCARD) gives what was read up to the cut and Complete stays false.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/rtl/Exception.h"
#include "platform/rtl/Sets.h"
#include "platform/rtl/Types.h"

class TStrings;

class EIdVCardError : public Exception {
public:
  using Exception::Exception;
};

enum class TVCardTelephoneAttribute : Byte {
  Home,
  VoiceMessaging,
  Work,
  Preferred,
  Voice,
  Fax,
  Cellular,
  Video,
  BBS,
  Modem,
  Car,
  ISDN,
  PCS,
  Pager
};
using TVCardTelephoneAttributes = TSet<TVCardTelephoneAttribute>;

enum class TVCardAddressType : Byte { Home, Work, Postal, Parcel, Domestic, International, Preferred };
using TVCardAddressTypes = TSet<TVCardAddressType>;

struct TVCardTelephone {
  WideString Number;
  TVCardTelephoneAttributes Attributes;
};

struct TVCardAddress {
  WideString POBox;
  WideString ExtendedAddress;
  WideString StreetAddress;
  WideString Locality;
  WideString Region;
  WideString PostalCode;
  WideString Country;
  TVCardAddressTypes Types;
};

struct TVCardName {
  WideString FamilyName;
  WideString GivenName;
  std::vector<WideString> AdditionalNames;
  std::vector<WideString> Prefixes;
  std::vector<WideString> Suffixes;
  WideString SortName;
};

class TIdVCard {
public:
  static constexpr std::size_t MaxLineLength = 1024 * 1024;

  // Reads the first card of the lines (8-bit text, one line each, as a text
  // file's lines come). Every field is cleared first. Raises EIdVCardError
  // when no line "BEGIN:VCARD" is found.
  void ReadFromStrings(const TStrings& Lines);
  void Clear();

  // "2.1", "3.0" or "4.0" as the card's VERSION gives it; empty without one
  // (the card is then read by the 2.1 rules).
  AnsiString Version;
  // END:VCARD was reached.
  bool Complete = false;

  WideString FormattedName;
  TVCardName Name;
  // The first component of ORG.
  WideString Organization;
  WideString Title;
  WideString Role;
  std::vector<WideString> NickNames;
  // 0 when the card has no usable birth date.
  TDateTime Birthday = 0;
  std::vector<WideString> Notes;
  std::vector<TVCardAddress> Addresses;
  std::vector<TVCardTelephone> Telephones;
  std::vector<WideString> EmailAddresses;
  std::vector<WideString> URLs;
};
