// What a vCard fills in a new contact: the name parts, the first three
// addresses, the job fields, the telephone, e-mail and web lists with their
// primary entries, the birth date and the notes.
#pragma once

#include <vector>

#include "datamodule/utils/vx_utils.h"  // TplixPersonName
#include "platform/rtl/Types.h"
#include "sections/contacts/ContactInputAids.h"
#include "sections/contacts/ContactListText.h"

class TIdVCard;
class TStream;

struct TContactCardFields {
  // Prefix, first, middle and last name, suffix, company and nickname.
  TplixPersonName Name;
  WideString FullName;
  WideString JobTitle;
  WideString Profession;
  TDateTime Birthday = 0;
  // Business, home and other, in card order whatever their types.
  TContactAddress Addresses[3];
  std::vector<TContactListEntry> Phones;
  std::vector<TContactListEntry> Mails;
  std::vector<TContactListEntry> URLs;
  WideString PrimaryPhone;
  WideString PrimaryMail;
  WideString PrimaryURL;
  // The NOTE lines joined by line breaks: plain text.
  WideString Notes;
};

TContactCardFields ContactFieldsFromCard(const TIdVCard& Card);
// The card of the stream's text, read from position 0 as 8-bit lines;
// raises EIdVCardError when it holds no card.
TContactCardFields ReadContactCard(TStream& Stream);
