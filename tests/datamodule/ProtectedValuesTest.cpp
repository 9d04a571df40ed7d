// The protected values' cipher: the protected text of a value against an
// independent AES and Base64, its lengths, and the way back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datamodule/ProtectedValueKey.h"
#include "datamodule/uDM.h"
#include "tests/support/CryptoOracle.h"

namespace {

// The protected text as the data format defines it, from the oracle.
AnsiString Expected(const AnsiString& Bytes) {
  AnsiString padded = Bytes;
  padded.resize(Bytes.empty() ? 16 : (Bytes.size() + 15) / 16 * 16, '\0');
  const AnsiString& key = ProtectedValueKey();
  return oracle::Base64(oracle::CBC(oracle::Cipher::AES, key, key, padded, true));
}

TEST(ProtectedValueKeyTest, TheKeyIsSixteenCharacters) { EXPECT_EQ(ProtectedValueKey().size(), 16u); }

struct TProtectedCase {
  WideString Text;
  AnsiString Bytes;  // the text in the system code page
  size_t Base64Length;
};

TEST(ProtectedValuesTest, TheProtectedTextIsAes128CbcOfTheZeroPaddedValueInBase64) {
  Tdm dm(nullptr);
  const std::vector<TProtectedCase> cases = {
      {u"abc", "abc", 24},
      {u"", "", 24},                                     // one block of zeros
      {u"0123456789abcdef", "0123456789abcdef", 24},      // 16 bytes stay one block
      {u"0123456789abcdefg", "0123456789abcdefg", 44},    // 17 bytes take two
      {u"caf\u00e9 \u20ac", "caf\xE9 \x80", 24},         // windows-1252
      {u"Да", "??", 24},                                 // no place in windows-1252
      {WideString(80, u'x'), AnsiString(80, 'x'), 108},  // the longest that fits with its "!"
  };
  for (const TProtectedCase& c : cases) {
    SCOPED_TRACE(c.Bytes);
    const AnsiString text = dm.EncryptProtectedValue(c.Text);
    EXPECT_EQ(text, Expected(c.Bytes));
    EXPECT_EQ(text.size(), c.Base64Length);
    EXPECT_EQ(dm.EncryptProtectedValue(c.Text), text) << "the same value gives the same text";
  }
  EXPECT_NE(dm.EncryptProtectedValue(u"abc"), dm.EncryptProtectedValue(u"abd"));
}

TEST(ProtectedValuesTest, DecipheringGivesTheValueWithItsZeroPadding) {
  Tdm dm(nullptr);
  EXPECT_EQ(dm.DecryptProtectedValue(dm.EncryptProtectedValue(u"abc")), WideString(u"abc") + WideString(13, u'\0'));
  EXPECT_EQ(dm.DecryptProtectedValue(dm.EncryptProtectedValue(u"")), WideString(16, u'\0'));
  EXPECT_EQ(dm.DecryptProtectedValue(dm.EncryptProtectedValue(u"0123456789abcdef")), u"0123456789abcdef");
  EXPECT_EQ(dm.DecryptProtectedValue(dm.EncryptProtectedValue(u" caf\u00e9 \u20ac ")),
            WideString(u" caf\u00e9 \u20ac ") + WideString(8, u'\0'));
  // A text written elsewhere under the same key reads the same way.
  const AnsiString& key = ProtectedValueKey();
  const AnsiString foreign = oracle::Base64(oracle::CBC(oracle::Cipher::AES, key, key, AnsiString("vault pass\0\0\0\0\0\0", 16), true));
  EXPECT_EQ(dm.DecryptProtectedValue(foreign), WideString(u"vault pass") + WideString(6, u'\0'));
  EXPECT_EQ(dm.DecryptProtectedValue(""), u"");
}

}  // namespace
