// The vault password's stored form: a salted slow hash that only the same
// text, exactly as typed, matches; older plain values still compared.
#include <gtest/gtest.h>

#include "platform/rtl/Strings.h"
#include "sections/records/VaultPassword.h"

namespace {

TEST(VaultPassword, TheStoredHashMatchesOnlyTheSameText) {
  const WideString stored = HashVaultPassword(u"Secret Key", 1000);
  EXPECT_TRUE(IsVaultPasswordHash(stored));
  EXPECT_EQ(stored.rfind(u"$pbkdf2-sha256$1000$", 0), 0u) << UTF8Encode(stored);
  EXPECT_EQ(stored.find(u"Secret"), WideString::npos);
  EXPECT_NE(HashVaultPassword(u"Secret Key", 1000), stored) << "each hash has a salt of its own";
  struct TCase {
    const char16_t* Typed;
    bool Matches;
  };
  for (const TCase& c : {TCase{u"Secret Key", true}, TCase{u"secret Key", false}, TCase{u"Secret Key ", false},
                         TCase{u" Secret Key", false}, TCase{u"Secret", false}, TCase{u"", false}})
    EXPECT_EQ(VaultPasswordMatches(stored, c.Typed), c.Matches) << UTF8Encode(c.Typed);
  // Characters beyond the code page survive: the hash is of UTF-8.
  const WideString wide = HashVaultPassword(u"\u0416\u00e9", 1000);
  EXPECT_TRUE(VaultPasswordMatches(wide, u"\u0416\u00e9"));
  EXPECT_FALSE(VaultPasswordMatches(wide, u"?\u00e9"));
}

TEST(VaultPassword, OlderPlainValuesAndDamagedHashes) {
  struct TCase {
    const char16_t* Stored;
    const char16_t* Typed;
    bool Matches;
  };
  const TCase cases[] = {
      {u"old one", u"old one", true},
      {u"  old one ", u"old one", true},  // the stored value is trimmed, the typed one not
      {u"old one", u"Old one", false},
      {u"", u"", false},
      {u"$pbkdf2-sha256$0$AAAA$AAAA", u"$pbkdf2-sha256$0$AAAA$AAAA", true},  // not a hash form: plain text
      {u"$pbkdf2-sha256$1000$AAAA", u"x", false},
  };
  for (const TCase& c : cases) EXPECT_EQ(VaultPasswordMatches(c.Stored, c.Typed), c.Matches) << UTF8Encode(c.Stored);
  EXPECT_FALSE(IsVaultPasswordHash(u"$pbkdf2-sha256$0$AAAA$AAAA"));
}

}  // namespace
