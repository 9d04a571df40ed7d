/*
 * Builds the label under which a vCard's telephone number is listed from the attributes of that
 * number.
 */
#include "sections/contacts/ContactVCardLabels.h"

WideString VCardTelephoneLabel(const TVCardTelephoneAttributes& Attributes) {
  // The table's order decides the order of the words, not the card's: Cellular and Work give "Work
  // Mobile Number". Each word carries its own trailing blank, so a new one needs it too.
  static const struct {
    TVCardTelephoneAttribute Attribute;
    const char16_t* Word;
  } words[] = {{TVCardTelephoneAttribute::Home, u"Home "},
               {TVCardTelephoneAttribute::VoiceMessaging, u"VoiceMessaging "},
               {TVCardTelephoneAttribute::Work, u"Work "},
               {TVCardTelephoneAttribute::Preferred, u"Preferred "},
               {TVCardTelephoneAttribute::Voice, u"Voice "},
               {TVCardTelephoneAttribute::Fax, u"Fax "},
               {TVCardTelephoneAttribute::Cellular, u"Mobile "},
               {TVCardTelephoneAttribute::Video, u"Video "},
               {TVCardTelephoneAttribute::BBS, u"BBS "},
               {TVCardTelephoneAttribute::Modem, u"Modem "},
               {TVCardTelephoneAttribute::Car, u"Car "},
               {TVCardTelephoneAttribute::ISDN, u"ISDN "},
               {TVCardTelephoneAttribute::PCS, u"PCS "},
               {TVCardTelephoneAttribute::Pager, u"Pager "}};
  WideString label;
  for (const auto& w : words)
    if (Attributes.Contains(w.Attribute)) label += w.Word;
  // Also reached when the number has only attributes that the table does not list.
  if (label.empty()) label = u"Telephone ";
  return label + u"Number";
}
