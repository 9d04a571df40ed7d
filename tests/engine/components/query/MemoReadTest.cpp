// Memo and BLOB values read whole, as queries and datasets read them, against
// the same values read through BLOB streams and against what was written:
// every size around the block size, compressed and not, in plain and
// encrypted databases, values changed by another session, streams held open
// while the row is read, and LIKE over memos against a simple model.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/components/ZDRTable.h"
#include "engine/components/query/ZDRQuery.h"
#include "engine/values/ZDRVariant.h"
#include "platform/db/Fields.h"
#include "platform/db/Params.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unicode.h"
#include "tests/engine/components/ComponentsTestSupport.h"
#include "tests/support/EnvNumber.h"

namespace memo_reads {

using TBytes = std::vector<Byte>;

// The columns every test table has: one of each way a value is kept.
struct TColumn {
  const char* Name;
  bool Wide;  // a wide memo: its values are UTF-16 text
};
const std::vector<TColumn> Columns = {
    {"PLAIN", false}, {"PACKED", false}, {"BZ", false}, {"BIG", false}, {"M", true}, {"MZ", true}};
const char* const CreateTable =
    "CREATE TABLE T (ID INTEGER, "
    "PLAIN BLOB BLOBBLOCKSIZE 100 BLOBCOMPRESSIONALGORITHM NONE, "
    "PACKED BLOB BLOBBLOCKSIZE 100 BLOBCOMPRESSIONALGORITHM ZLIB BLOBCOMPRESSIONMODE 6, "
    "BZ BLOB BLOBBLOCKSIZE 1000 BLOBCOMPRESSIONALGORITHM BZIP BLOBCOMPRESSIONMODE 3, "
    "BIG BLOB, "
    "M WIDEMEMO BLOBBLOCKSIZE 100 BLOBCOMPRESSIONALGORITHM NONE, "
    "MZ WIDEMEMO BLOBBLOCKSIZE 100 BLOBCOMPRESSIONALGORITHM ZLIB BLOBCOMPRESSIONMODE 1, "
    "PRIMARY KEY PK (ID))";

TBytes WideBytes(const WideString& Text) {
  TBytes bytes(Text.size() * 2);
  if (!bytes.empty()) std::memcpy(bytes.data(), Text.data(), bytes.size());
  return bytes;
}

// Random content of Size bytes; for a wide column Size/2 letters of a small
// alphabet that holds no LIKE wildcard and some characters beyond ASCII.
TBytes RandomContent(std::mt19937& Random, size_t Size, bool Wide) {
  if (Wide) {
    static const char16_t Letters[] = u"abcxyzZ \u00e9\u03b6\u0416\u4e2d";
    WideString text;
    for (size_t i = 0; i < Size / 2; ++i) text += Letters[Random() % (sizeof(Letters) / 2 - 1)];
    return WideBytes(text);
  }
  TBytes bytes(Size);
  for (Byte& b : bytes) b = static_cast<Byte>(Random() % 4 == 0 ? 0 : Random());
  return bytes;
}

TBytes StreamBytes(TZDRDataSet& DataSet, TField* Field) {
  std::unique_ptr<TStream> stream = DataSet.CreateBlobStream(Field, bmRead);
  const Int64 size = stream->Size();
  TBytes bytes(static_cast<size_t>(size));
  stream->SetPosition(0);
  if (size > 0) stream->ReadBuffer(bytes.data(), static_cast<Integer>(size));
  return bytes;
}

TBytes VariantBytes(TZDRDataSet& DataSet, TField* Field) {
  TZDRVariant value;
  DataSet.GetFieldVariant(value, Field->FieldNo() - 1, true, false);
  if (value.IsNull()) return {};
  const auto* data = static_cast<const Byte*>(value.Data());
  return TBytes(data, data + value.DataSize());
}

void WriteContent(TZDRDataSet& DataSet, TField* Field, const TBytes& Content) {
  std::unique_ptr<TStream> stream = DataSet.CreateBlobStream(Field, bmWrite);
  if (!Content.empty()) stream->WriteBuffer(Content.data(), static_cast<Integer>(Content.size()));
}

// LIKE as the engine defines it, over UTF-16 units: "%" any run, "_" one
// unit, case-sensitive, no escape.
bool ModelLike(const char16_t* Text, const char16_t* Pattern) {
  if (*Pattern == 0) return *Text == 0;
  if (*Pattern == u'%') {
    for (const char16_t* t = Text;; ++t) {
      if (ModelLike(t, Pattern + 1)) return true;
      if (*t == 0) return false;
    }
  }
  if (*Text == 0) return false;
  return (*Pattern == u'_' || *Pattern == *Text) && ModelLike(Text + 1, Pattern + 1);
}

class MemoReadTest : public ComponentsTest {
protected:
  void TearDown() override {
    Queries.clear();
    Tables.clear();
    for (auto& db : Databases) db->Disconnect();
  }

  // A connected database on a new file of its own, encrypted or not.
  TZDRDatabase& OpenDatabase(const std::string& Label, bool Encrypted) {
    const std::string file = Label + ".vxm";
    CreateFile(file, [&](TZDRDatabase& db) {
      if (!Encrypted) return;
      db.CryptoParams().SetCryptoAlgorithm(craRijndael_256);
      db.CryptoParams().SetCryptoMode(acmCFB);
      db.CryptoParams().SetPassword("memo secret");
    });
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    Databases.push_back(NewDatabase(std::string(test->name()) + "_" + Label, file));
    if (Encrypted) Databases.back()->CryptoParams().SetPassword("memo secret");
    Databases.back()->Open();
    return *Databases.back();
  }

  TZDRQuery& NewQuery(TZDRDatabase& Db, const std::string& Text) {
    Queries.push_back(std::make_unique<TZDRQuery>(nullptr));
    Queries.back()->SetDatabaseName(Db.DatabaseName());
    Queries.back()->SQL().SetText(AnsiToWide(Text));
    return *Queries.back();
  }

  TZDRTable& OpenTable(TZDRDatabase& Db) {
    Tables.push_back(std::make_unique<TZDRTable>(nullptr));
    Tables.back()->SetDatabaseName(Db.DatabaseName());
    Tables.back()->SetTableName(u"T");
    Tables.back()->Open();
    return *Tables.back();
  }

  // Every way of reading row Id's values agrees with Expected (column name
  // to content, empty for null): the table's streams and values, a query's
  // result read both ways, and the cursor's whole read of each memo, which
  // the equality pattern of LIKE compares with the text.
  void ExpectRowReads(TZDRDatabase& Db, TZDRTable& Table, Integer Id, const std::map<std::string, TBytes>& Expected) {
    ASSERT_TRUE(Table.Locate("ID", Variant(Id), {}));
    TZDRQuery& query = NewQuery(Db, "SELECT ID, PLAIN, PACKED, BZ, BIG, M, MZ FROM T WHERE ID = " + std::to_string(Id));
    query.Open();
    ASSERT_FALSE(query.Eof());
    for (const TColumn& column : Columns) {
      SCOPED_TRACE(column.Name);
      const TBytes& expected = Expected.at(column.Name);
      EXPECT_EQ(StreamBytes(Table, Table.FieldByName(column.Name)), expected);
      EXPECT_EQ(VariantBytes(Table, Table.FieldByName(column.Name)), expected);
      EXPECT_EQ(StreamBytes(query, query.FieldByName(column.Name)), expected);
      EXPECT_EQ(VariantBytes(query, query.FieldByName(column.Name)), expected);
      EXPECT_EQ(query.FieldByName(column.Name)->IsNull(), expected.empty());
    }
    // Both memos at once: each must equal its whole text.
    TZDRQuery& like = NewQuery(Db, "SELECT ID FROM T WHERE M LIKE :m AND MZ LIKE :mz");
    for (const char* name : {"M", "MZ"}) {
      const TBytes& expected = Expected.at(name);
      WideString text(expected.size() / 2, u'\0');
      if (!expected.empty()) std::memcpy(text.data(), expected.data(), expected.size());
      // An empty memo is null, which no pattern matches: "%" stands for it.
      like.ParamByName(name == std::string("M") ? "m" : "mz")->SetAsWideString(text.empty() ? u"%" : text);
    }
    like.Open();
    const bool bothStored = !Expected.at("M").empty() && !Expected.at("MZ").empty();
    EXPECT_EQ(like.Eof(), !bothStored);
    if (!like.Eof()) {
      EXPECT_EQ(like.FieldByName("ID")->AsInteger(), Id);
      like.Next();
      EXPECT_TRUE(like.Eof());
    }
    like.Close();
    query.Close();
  }

  std::vector<std::unique_ptr<TZDRDatabase>> Databases;
  std::vector<std::unique_ptr<TZDRTable>> Tables;
  std::vector<std::unique_ptr<TZDRQuery>> Queries;
};

TEST_F(MemoReadTest, ValuesOfEverySizeReadAlikeEveryWayInPlainAndEncryptedDatabases) {
  // Around the block sizes (100, 1000 and the default), several blocks, and
  // values that take chains of pages.
  const std::vector<size_t> sizes = {0, 1, 2, 98, 99, 100, 101, 102, 199, 200, 201, 999, 1000, 1001, 4096, 70001};
  for (const bool encrypted : {false, true}) {
    SCOPED_TRACE(encrypted ? "encrypted" : "plain");
    TZDRDatabase& db = OpenDatabase(encrypted ? "secret" : "plain", encrypted);
    NewQuery(db, CreateTable).ExecSQL();
    std::mt19937 random(20261218);
    std::map<Integer, std::map<std::string, TBytes>> written;
    TZDRTable& table = OpenTable(db);
    for (size_t row = 0; row < sizes.size(); ++row) {
      const auto id = static_cast<Integer>(row + 1);
      table.Append();
      table.FieldByName("ID")->SetAsInteger(id);
      for (size_t c = 0; c < Columns.size(); ++c) {
        // Each column takes the sizes in another order, so a row mixes them.
        const size_t size = sizes[(row + 3 * c) % sizes.size()];
        TBytes content = RandomContent(random, size, Columns[c].Wide);
        WriteContent(table, table.FieldByName(Columns[c].Name), content);
        written[id][Columns[c].Name] = std::move(content);
      }
      table.Post();
    }
    for (const auto& [id, values] : written) {
      SCOPED_TRACE("row " + std::to_string(id));
      ExpectRowReads(db, table, id, values);
    }

    // A value changed in the record buffer and not yet posted is read as it
    // now is, and as it was once the change is cancelled.
    ASSERT_TRUE(table.Locate("ID", Variant(3), {}));
    table.Edit();
    const TBytes changed = RandomContent(random, 333, false);
    for (const char* name : {"PLAIN", "PACKED", "BZ"}) {
      SCOPED_TRACE(name);
      WriteContent(table, table.FieldByName(name), changed);
      EXPECT_EQ(VariantBytes(table, table.FieldByName(name)), changed);
      EXPECT_EQ(StreamBytes(table, table.FieldByName(name)), changed);
    }
    table.Cancel();
    ExpectRowReads(db, table, 3, written[3]);

    // Another session changes a value between two reads of a prepared query
    // and of the table.
    TZDRQuery& prepared = NewQuery(db, "SELECT ID, PACKED, M FROM T WHERE ID = 5");
    prepared.Prepare();
    prepared.Open();
    EXPECT_EQ(VariantBytes(prepared, prepared.FieldByName("PACKED")), written[5]["PACKED"]);
    prepared.Close();
    {
      auto other = std::make_unique<TZDRSession>(nullptr);
      other->SetSessionName("MemoOther" + std::to_string(encrypted));
      auto* otherDb = new TZDRDatabase(other.get());
      otherDb->SetDatabaseName("MemoOtherDb" + std::to_string(encrypted));
      otherDb->SetDatabaseFileName(Path(encrypted ? "secret.vxm" : "plain.vxm"));
      if (encrypted) otherDb->CryptoParams().SetPassword("memo secret");
      otherDb->Open();
      auto update = std::make_unique<TZDRQuery>(nullptr);
      update->SetSessionName(other->SessionName());
      update->SetDatabaseName(otherDb->DatabaseName());
      update->SQL().SetText(u"UPDATE T SET PACKED = :b, M = :m WHERE ID = 5");
      written[5]["PACKED"] = RandomContent(random, 777, false);
      written[5]["M"] = WideBytes(u"changed by another session \u00e9");
      AnsiString packed(reinterpret_cast<const char*>(written[5]["PACKED"].data()), written[5]["PACKED"].size());
      update->ParamByName("b")->SetAsBlob(packed);
      update->ParamByName("m")->SetAsWideString(u"changed by another session \u00e9");
      update->ExecSQL();
      update.reset();
      other.reset();
    }
    prepared.Open();
    EXPECT_EQ(VariantBytes(prepared, prepared.FieldByName("PACKED")), written[5]["PACKED"]);
    EXPECT_EQ(VariantBytes(prepared, prepared.FieldByName("M")), written[5]["M"]);
    prepared.Close();
    table.Refresh();
    ExpectRowReads(db, table, 5, written[5]);
  }
}

TEST_F(MemoReadTest, StreamsHeldOpenStayOpenWhileTheRowIsReadAgain) {
  TZDRDatabase& db = OpenDatabase("held", false);
  NewQuery(db, CreateTable).ExecSQL();
  std::mt19937 random(20261219);
  const TBytes first = RandomContent(random, 4000, false);
  const TBytes text = WideBytes(u"a held zephyr \u0416 stays readable");
  TZDRTable& table = OpenTable(db);
  table.Append();
  table.FieldByName("ID")->SetAsInteger(1);
  WriteContent(table, table.FieldByName("PACKED"), first);
  WriteContent(table, table.FieldByName("M"), text);
  table.Post();
  ASSERT_TRUE(table.Locate("ID", Variant(1), {}));

  // A read stream of the table, half read, while the same row's values are
  // read through the table itself and by queries on their own cursors.
  std::unique_ptr<TStream> held = table.CreateBlobStream(table.FieldByName("PACKED"), bmRead);
  TBytes part(first.size());
  held->SetPosition(0);
  held->ReadBuffer(part.data(), 1000);
  EXPECT_EQ(VariantBytes(table, table.FieldByName("PACKED")), first);
  EXPECT_EQ(VariantBytes(table, table.FieldByName("M")), text);
  TZDRQuery& like = NewQuery(db, "SELECT ID, PACKED FROM T WHERE M LIKE '%zephyr%'");
  like.Open();
  ASSERT_FALSE(like.Eof());
  EXPECT_EQ(VariantBytes(like, like.FieldByName("PACKED")), first);
  like.Close();
  held->ReadBuffer(part.data() + 1000, static_cast<Integer>(first.size() - 1000));
  EXPECT_EQ(part, first);
  held.reset();

  // A write stream held open in an edit: reads show the stored value until
  // the stream is done, then the new one; posting keeps it.
  table.Edit();
  const TBytes second = RandomContent(random, 1500, false);
  {
    std::unique_ptr<TStream> writing = table.CreateBlobStream(table.FieldByName("PACKED"), bmWrite);
    writing->WriteBuffer(second.data(), 700);
    EXPECT_EQ(VariantBytes(table, table.FieldByName("PACKED")), first);
    like.Open();
    EXPECT_EQ(VariantBytes(like, like.FieldByName("PACKED")), first);
    like.Close();
    writing->WriteBuffer(second.data() + 700, static_cast<Integer>(second.size() - 700));
  }
  EXPECT_EQ(VariantBytes(table, table.FieldByName("PACKED")), second);
  table.Post();
  like.Open();
  EXPECT_EQ(VariantBytes(like, like.FieldByName("PACKED")), second);
  like.Close();

  // A value set while a read stream of the field is held: the stream reads
  // on from the value it opened on. While a write stream is held, setting
  // the value is refused as a second write stream is.
  table.Edit();
  {
    std::unique_ptr<TStream> reading = table.CreateBlobStream(table.FieldByName("M"), bmRead);
    TZDRVariant value;
    value.SetAsWideString(u"set while a stream reads");
    table.SetFieldVariant(value, table.FieldByName("M")->FieldNo() - 1, false);
    EXPECT_EQ(VariantBytes(table, table.FieldByName("M")), WideBytes(u"set while a stream reads"));
    TBytes old(text.size());
    reading->SetPosition(0);
    reading->ReadBuffer(old.data(), static_cast<Integer>(old.size()));
    EXPECT_EQ(old, text);
    {
      std::unique_ptr<TStream> writing = table.CreateBlobStream(table.FieldByName("M"), bmWrite);
      RaisedZDRError([&] { table.SetFieldVariant(value, table.FieldByName("M")->FieldNo() - 1, false); }, 10115);
    }
    // Closing the write stream closed only itself.
    reading->SetPosition(0);
    reading->ReadBuffer(old.data(), static_cast<Integer>(old.size()));
    EXPECT_EQ(old, text);
  }
  table.Cancel();
  EXPECT_EQ(VariantBytes(table, table.FieldByName("M")), text);
}

// Bodies of random words, some planted, in an uncompressed and a compressed
// memo column; the LIKE queries of the usual shapes and of the general
// matcher, with the pattern as literal (single-byte) text and as a wide
// parameter, prepared and run again after random changes, against the
// model. VX_MEMO_READS_SEED and VX_MEMO_READS_ROUNDS size a longer run.
TEST_F(MemoReadTest, LikeOverMemosAgreesWithAModelOfTheBodies) {
  const unsigned long seed = EnvNumber("VX_MEMO_READS_SEED", 20261218);
  const unsigned long rounds = EnvNumber("VX_MEMO_READS_ROUNDS", 2);
  SCOPED_TRACE("VX_MEMO_READS_SEED=" + std::to_string(seed));
  std::mt19937 random(static_cast<std::mt19937::result_type>(seed));
  TZDRDatabase& db = OpenDatabase("like", false);
  NewQuery(db, "CREATE TABLE B (ID INTEGER, M WIDEMEMO BLOBBLOCKSIZE 100 BLOBCOMPRESSIONALGORITHM NONE, "
               "MZ WIDEMEMO BLOBBLOCKSIZE 64 BLOBCOMPRESSIONALGORITHM ZLIB BLOBCOMPRESSIONMODE 1, PRIMARY KEY PK (ID))")
      .ExecSQL();
  const std::vector<WideString> words = {u"zephyr", u"zeph", u"yr", u"Zephyr", u"alpha", u"alp", u"ha",
                                         u"\u03b6\u03ad\u03c6\u03c5\u03c1\u03bf\u03c2", u"x", u"zephyrs"};
  auto body = [&] {
    WideString text;
    const size_t count = random() % 5 == 0 ? 0 : random() % 400;
    for (size_t i = 0; i < count; ++i) {
      if (!text.empty() || random() % 3 == 0) text += random() % 7 == 0 ? u"" : u" ";
      text += words[random() % words.size()];
    }
    return text;
  };
  std::map<Integer, WideString> model;
  TZDRQuery& insert = NewQuery(db, "INSERT INTO B (ID, M, MZ) VALUES (:id, :m, :m2)");
  insert.Prepare();
  auto store = [&](TZDRQuery& Query, Integer Id, const WideString& Text) {
    Query.ParamByName("id")->SetAsInteger(Id);
    for (const char* name : {"m", "m2"}) {
      if (Text.empty())
        Query.ParamByName(name)->Clear();
      else
        Query.ParamByName(name)->SetAsWideString(Text);
    }
    Query.ExecSQL();
    model[Id] = Text;
  };
  const Integer rows = static_cast<Integer>(EnvNumber("VX_MEMO_READS_ROWS", 80));
  for (Integer id = 1; id <= rows; ++id) store(insert, id, body());

  const std::vector<std::string> patterns = {"%zephyr%", "zephyr%", "%zephyr", "zephyr", "%a_pha%", "%zeph%yr%", "%x"};
  TZDRQuery& update = NewQuery(db, "UPDATE B SET M = :m, MZ = :m2 WHERE ID = :id");
  update.Prepare();
  std::vector<TZDRQuery*> literal, parameter;
  for (const char* column : {"M", "MZ"}) {
    for (const std::string& pattern : patterns) {
      literal.push_back(&NewQuery(db, std::string("SELECT ID FROM B WHERE ") + column + " LIKE '" + pattern + "'"));
      literal.back()->Prepare();
      parameter.push_back(&NewQuery(db, std::string("SELECT ID FROM B WHERE ") + column + " NOT LIKE :p"));
      parameter.back()->Prepare();
    }
  }
  // LIKE inside NOT, AND and OR, where a null body's unknown meets the
  // other operands: each row's result is its own, also right after a row
  // whose result was true, false or unknown.
  std::vector<TZDRQuery*> compound;
  for (const char* column : {"M", "MZ"}) {
    for (const std::string& pattern : patterns) {
      compound.push_back(&NewQuery(db, std::string("SELECT ID FROM B WHERE NOT (") + column + " LIKE '" + pattern +
                                           "') AND (" + column + " LIKE :p OR ID > :k)"));
      compound.back()->Prepare();
    }
  }
  // Three-valued: empty for unknown.
  using TTri = std::optional<bool>;
  auto like = [&](const WideString& Text, const WideString& Pattern) -> TTri {
    if (Text.empty()) return std::nullopt;
    return ModelLike(Text.c_str(), Pattern.c_str());
  };
  const std::vector<WideString> wide = {u"%\u03b6\u03ad\u03c6\u03c5\u03c1\u03bf\u03c2%", u"%zephyrs%", u"%yr zeph%"};
  for (unsigned long round = 0; round < rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    for (size_t q = 0; q < literal.size(); ++q) {
      const WideString pattern = AnsiToWide(patterns[q % patterns.size()]);
      const WideString other = wide[(q + round) % wide.size()];
      std::set<Integer> expected, expectedNot, got, gotNot;
      for (const auto& [id, text] : model) {
        if (text.empty()) continue;
        if (ModelLike(text.c_str(), pattern.c_str())) expected.insert(id);
        if (!ModelLike(text.c_str(), other.c_str())) expectedNot.insert(id);
      }
      literal[q]->Open();
      for (; !literal[q]->Eof(); literal[q]->Next()) got.insert(literal[q]->FieldByName("ID")->AsInteger());
      literal[q]->Close();
      parameter[q]->ParamByName("p")->SetAsWideString(other);
      parameter[q]->Open();
      for (; !parameter[q]->Eof(); parameter[q]->Next()) gotNot.insert(parameter[q]->FieldByName("ID")->AsInteger());
      parameter[q]->Close();
      EXPECT_EQ(got, expected) << WideToAnsi(literal[q]->SQL().Text());
      EXPECT_EQ(gotNot, expectedNot) << WideToAnsi(parameter[q]->SQL().Text());

      const Integer above = static_cast<Integer>(random() % static_cast<unsigned>(rows + 1));
      std::set<Integer> expectedBoth, gotBoth;
      for (const auto& [id, text] : model) {
        const TTri first = like(text, pattern);
        const TTri notFirst = first ? TTri(!*first) : std::nullopt;
        const TTri second = like(text, other);
        const TTri either = id > above ? TTri(true) : second;
        if (notFirst == TTri(true) && either == TTri(true)) expectedBoth.insert(id);
      }
      compound[q]->ParamByName("p")->SetAsWideString(other);
      compound[q]->ParamByName("k")->SetAsInteger(above);
      compound[q]->Open();
      for (; !compound[q]->Eof(); compound[q]->Next()) gotBoth.insert(compound[q]->FieldByName("ID")->AsInteger());
      compound[q]->Close();
      EXPECT_EQ(gotBoth, expectedBoth) << WideToAnsi(compound[q]->SQL().Text()) << " with :k = " << above;
    }
    // Bodies change between the runs of the prepared queries.
    for (Integer change = 0; change < rows / 4; ++change)
      store(update, static_cast<Integer>(1 + random() % static_cast<unsigned>(rows)), body());
  }
}

}  // namespace memo_reads
