// The labels that a contact's lists get for what a vCard gives.
#pragma once

#include "platform/rtl/Types.h"
#include "platform/vcard/IdVCard.h"

// The words of the telephone's attributes in a fixed order ("Home ",
// "VoiceMessaging ", "Work ", "Preferred ", "Voice ", "Fax ", "Mobile ",
// "Video ", "BBS ", "Modem ", "Car ", "ISDN ", "PCS ", "Pager "), or
// "Telephone " for none, then "Number": "Work Fax Number".
WideString VCardTelephoneLabel(const TVCardTelephoneAttributes& Attributes);
