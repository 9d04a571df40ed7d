// The labels given to a card's telephone numbers.
#include <gtest/gtest.h>

#include "platform/rtl/Strings.h"
#include "sections/contacts/ContactVCardLabels.h"

namespace {

using A = TVCardTelephoneAttribute;

// The types form a set, so the order in which they are given must not matter: Work with Fax and
// Fax with Work give the same label. The last case lists its types in exactly the reverse of the
// expected words, which pins the whole order at once.
TEST(VCardTelephoneLabel, WordsInTheirOrder) {
  const struct {
    TVCardTelephoneAttributes Attributes;
    const char16_t* Label;
  } cases[] = {
      {{}, u"Telephone Number"},
      {{A::Work, A::Fax}, u"Work Fax Number"},
      {{A::Fax, A::Work}, u"Work Fax Number"},
      {{A::Home, A::Voice}, u"Home Voice Number"},
      {{A::Cellular}, u"Mobile Number"},
      {{A::Pager, A::PCS, A::ISDN, A::Car, A::Modem, A::BBS, A::Video, A::Cellular, A::Fax, A::Voice,
        A::Preferred, A::Work, A::VoiceMessaging, A::Home},
       u"Home VoiceMessaging Work Preferred Voice Fax Mobile Video BBS Modem Car ISDN PCS Pager Number"},
  };
  for (const auto& c : cases) EXPECT_EQ(VCardTelephoneLabel(c.Attributes), WideString(c.Label));
}

}  // namespace
