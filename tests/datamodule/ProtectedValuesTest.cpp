// The protected values: the cipher's text of a value against an independent
// AES and Base64, its lengths and the way back, and the store of the values
// in the main database's dbBoss.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PlixDBTestSupport.h"
#include "datamodule/DatabaseSchema.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/ProtectedValueKey.h"
#include "datamodule/uDM.h"
#include "engine/components/ZDRTable.h"
#include "platform/rtl/Variant.h"
#include "tests/support/CryptoOracle.h"
#include "tests/support/TestFolder.h"

namespace {

// The protected text as the data format defines it, from the oracle.
AnsiString Expected(const AnsiString& Bytes) {
  // One block is the least the cipher takes, so the empty text is set to 16 bytes by hand; the
  // formula would give it 0. Otherwise the size goes up to the next multiple of 16: 17 bytes give
  // (17 + 15) / 16 * 16 = 32, while 16 stay 16.
  AnsiString padded = Bytes;
  padded.resize(Bytes.empty() ? 16 : (Bytes.size() + 15) / 16 * 16, '\0');
  // The key is also passed as the chain's start value, so the protected text depends on the value
  // alone and can be compared as a whole.
  const AnsiString& key = ProtectedValueKey();
  return oracle::Base64(oracle::CBC(oracle::Cipher::AES, key, key, padded, true));
}

// AES-128 takes a key of exactly 16 bytes, and the same text fills the 16-byte start block, so
// another length would break both uses.
TEST(ProtectedValueKeyTest, TheKeyIsSixteenCharacters) { EXPECT_EQ(ProtectedValueKey().size(), 16u); }

struct TProtectedCase {
  WideString Text;
  AnsiString Bytes;  // the text in the system code page
  // Base64 writes 4 characters for every 3 bytes begun: 16 bytes give 24, 32 give 44 and 80 give
  // 108.
  size_t Base64Length;
};

TEST(ProtectedValuesTest, TheProtectedTextIsAes128CbcOfTheZeroPaddedValueInBase64) {
  // The module is never opened in this test: enciphering needs no database.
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
    // A second call on the same module must not go on from the chain state the first one left.
    EXPECT_EQ(dm.EncryptProtectedValue(c.Text), text) << "the same value gives the same text";
  }
  EXPECT_NE(dm.EncryptProtectedValue(u"abc"), dm.EncryptProtectedValue(u"abd"));
}

TEST(ProtectedValuesTest, DecipheringGivesTheValueWithItsZeroPadding) {
  Tdm dm(nullptr);
  // The padding is not cut off here: 3 characters come back as 16. Code that wants the bare value
  // has to drop the zeros, as ReadProtectedValue's result shows further down.
  EXPECT_EQ(dm.DecryptProtectedValue(dm.EncryptProtectedValue(u"abc")), WideString(u"abc") + WideString(13, u'\0'));
  EXPECT_EQ(dm.DecryptProtectedValue(dm.EncryptProtectedValue(u"")), WideString(16, u'\0'));
  EXPECT_EQ(dm.DecryptProtectedValue(dm.EncryptProtectedValue(u"0123456789abcdef")), u"0123456789abcdef");
  // The text has 8 characters, so 8 zeros follow. Its outer blanks survive the cipher.
  EXPECT_EQ(dm.DecryptProtectedValue(dm.EncryptProtectedValue(u" caf\u00e9 \u20ac ")),
            WideString(u" caf\u00e9 \u20ac ") + WideString(8, u'\0'));
  // A text written elsewhere under the same key reads the same way.
  const AnsiString& key = ProtectedValueKey();
  // The length 16 is given because the literal contains zeros; a text built from the pointer alone
  // would end after "vault pass".
  const AnsiString foreign =
      oracle::Base64(oracle::CBC(oracle::Cipher::AES, key, key, AnsiString("vault pass\0\0\0\0\0\0", 16), true));
  EXPECT_EQ(dm.DecryptProtectedValue(foreign), WideString(u"vault pass") + WideString(6, u'\0'));
  // No text at all gives no value, unlike the protected empty value above, which gives 16 zeros.
  EXPECT_EQ(dm.DecryptProtectedValue(""), u"");
}

// ---- the store ------------------------------------------------------------------

TEST(ProtectedValuesTest, WithoutAConnectedDatabaseReadingIsEmptyAndWritingFails) {
  Tdm dm(nullptr);
  EXPECT_EQ(dm.ReadProtectedValue(1, u"vltps"), u"");
  EXPECT_FALSE(dm.WriteProtectedValue(u"vltps", u"secret"));
  // Opening without SetConnected(true) is not enough, so both calls must answer just as they did
  // before it.
  dm.VxOrg().OpenEmbedded(dm.VxOrg().DatabaseName());
  EXPECT_EQ(dm.ReadProtectedValue(1, u"vltps"), u"");
  EXPECT_FALSE(dm.WriteProtectedValue(u"vltps", u"secret"));
}

// The data module with its main database open on a new file holding dbBoss.
class TOpenDataModule {
public:
  // The order matters: the engine database has to be there before it gets a file name and creates
  // the file, and the schema script can run only once the connection is up.
  TOpenDataModule() {
    TPlixDB& db = Dm.VxOrg();
    db.OpenEmbedded(db.DatabaseName());
    db.SetDatabaseFileName(FFolder / "main.vxm");
    db.EngineDatabase()->CreateDatabase();
    db.SetConnected(true);
    RunScript(db, AnsiToWide(SchemaStatements(*FindSchemaTable("dbBoss"))));
  }
  // Members are destroyed in reverse order, so FFolder goes before Dm. Disconnecting here closes
  // the database while its folder still exists.
  ~TOpenDataModule() { Dm.VxOrg().SetConnected(false); }

  // A row written as an earlier version or another program would.
  void AddRow(const WideString& Key, const WideString& StoredValue) {
    // The row goes in through a table object of its own, past WriteProtectedValue, so StoredValue
    // lands in the column exactly as given, with or without the "!" mark.
    TPlixDBTable boss(&Dm.VxOrg(), false, "dbBoss");
    boss.CreateEngineTable();
    boss.SetActive(true);
    boss.Append();
    boss.SetWideString("MsgId", Key);
    boss.SetWideString("WStringValue01", StoredValue);
    boss.Post();
  }

  // The stored values of Key's rows in the table's order.
  std::vector<WideString> StoredValues(const WideString& Key) {
    TPlixDBTable boss(&Dm.VxOrg(), false, "dbBoss");
    boss.CreateEngineTable();
    boss.SetActive(true);
    std::vector<WideString> values;
    // The loop moves the engine table's cursor, and boss reads its columns from the row that
    // cursor stands on.
    TZDRTable& table = *boss.EngineTable();
    for (table.First(); !table.Eof(); table.Next())
      if (boss.GetWideString("MsgId") == Key) values.push_back(boss.GetWideString("WStringValue01"));
    return values;
  }

  // The leading "!" tells a protected value from a plain one; a stored value without it is
  // returned undeciphered.
  WideString Protected(const WideString& Value) const { return u"!" + AnsiToWide(Dm.EncryptProtectedValue(Value)); }

  Tdm Dm{nullptr};

private:
  TTestFolder FFolder{"dmboss"};
};

TEST(ProtectedValuesTest, OnlyTheTextKindIsRead) {
  TOpenDataModule open;
  for (Integer kind : {0, 2, -1}) EXPECT_EQ(open.Dm.ReadProtectedValue(kind, u"vltps"), u"") << kind;
}

TEST(ProtectedValuesTest, WritingUnderANewKeyInsertsOneProtectedRow) {
  TOpenDataModule open;
  EXPECT_EQ(open.Dm.ReadProtectedValue(1, u"vltps"), u"");
  EXPECT_TRUE(open.Dm.WriteProtectedValue(u"vltps", u"abc"));
  const std::vector<WideString> stored = open.StoredValues(u"vltps");
  // Stops the test here when the row is absent, since the next line reads stored[0].
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0], open.Protected(u"abc"));
  EXPECT_EQ(open.Dm.ReadProtectedValue(1, u"vltps"), u"abc");
  EXPECT_EQ(open.Dm.ReadProtectedValue(1, u"dbau"), u"") << "another key has no value";
}

TEST(ProtectedValuesTest, BlanksAroundAValueAreNotReadBack) {
  TOpenDataModule open;
  // The cipher itself keeps blanks, as the deciphering test shows, so they are dropped by the
  // store's write or read. The tab counts as a blank too.
  EXPECT_TRUE(open.Dm.WriteProtectedValue(u"dbau", u"  admin \t"));
  EXPECT_EQ(open.Dm.ReadProtectedValue(1, u"dbau"), u"admin");
}

TEST(ProtectedValuesTest, AnEmptyValueIsStoredProtectedAndReadsBackEmpty) {
  TOpenDataModule open;
  EXPECT_TRUE(open.Dm.WriteProtectedValue(u"dbap", u""));
  // The row holds "!" and one enciphered block, 25 characters in all, not an empty field.
  EXPECT_EQ(open.StoredValues(u"dbap"), std::vector<WideString>{open.Protected(u"")});
  EXPECT_EQ(open.Dm.ReadProtectedValue(1, u"dbap"), u"");
}

TEST(ProtectedValuesTest, APlainValueReadsAsItStands) {
  TOpenDataModule open;
  // Without the "!" mark the value is neither deciphered nor trimmed: both blanks must come back.
  open.AddRow(u"dbStructureVersion", u" 1.02 ");
  EXPECT_EQ(open.Dm.ReadProtectedValue(1, u"dbStructureVersion"), u" 1.02 ");
}

TEST(ProtectedValuesTest, OfTwoRowsOfAKeyTheLastReadWinsAndWritingChangesBoth) {
  TOpenDataModule open;
  open.AddRow(u"dbmode", u"first");
  open.AddRow(u"dbau", u"other");
  // The two rows of the key differ in form, plain and protected, so the mark has to be judged row
  // by row. The row of another key between them must not end the search.
  open.AddRow(u"dbmode", open.Protected(u"second"));
  EXPECT_EQ(open.Dm.ReadProtectedValue(1, u"dbmode"), u"second");
  // With the key present, writing updates and inserts nothing: two rows stay two, and the row of
  // "dbau" keeps its value.
  EXPECT_TRUE(open.Dm.WriteProtectedValue(u"dbmode", u"third"));
  EXPECT_EQ(open.StoredValues(u"dbmode"),
            (std::vector<WideString>{open.Protected(u"third"), open.Protected(u"third")}));
  EXPECT_EQ(open.StoredValues(u"dbau"), std::vector<WideString>{u"other"});
  EXPECT_EQ(open.Dm.ReadProtectedValue(1, u"dbmode"), u"third");
}

TEST(ProtectedValuesTest, AKeyIsAParameterNotPartOfTheText) {
  TOpenDataModule open;
  // Pasted into the SQL text, the quotes would make a condition true for every row: the read would
  // then find the date of "LastChangeNotes" and the write would overwrite it.
  const WideString key = u"LastChange' OR 'a' = 'a";
  open.AddRow(u"LastChangeNotes", open.Protected(u"2026-01-18 10:00:00"));
  EXPECT_EQ(open.Dm.ReadProtectedValue(1, key), u"");
  EXPECT_TRUE(open.Dm.WriteProtectedValue(key, u"x"));
  EXPECT_EQ(open.StoredValues(u"LastChangeNotes"), std::vector<WideString>{open.Protected(u"2026-01-18 10:00:00")});
  // The odd key has been stored as plain text and finds its own row again.
  EXPECT_EQ(open.Dm.ReadProtectedValue(1, key), u"x");
}

}  // namespace
