/*
 * Exercises the schema definitions of fields, sequences, indexes and constraints, and the row
 * layout planned from the fields. The stream tests share a few helpers: an object is saved to
 * bytes, loaded into a fresh one and saved again, or its stream is cut at known places to see
 * which native error comes up. Layout tests set the field types first and call Prepare before they
 * read offsets, flags or plans. The remaining tests cover lookups, copying between lists, stepping
 * of sequences and the search for an index by its columns.
 */
#include "engine/schema/MetaDefs.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "engine/foundations/EngineUtils.h"
#include "engine/foundations/WideStringList.h"
#include "engine/foundations/ZDRException.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/Streams.h"
#include "tests/engine/values/SqlTestSupport.h"

namespace {

// Copies from the start of the stream's memory up to its size, whatever the position is, so the
// result stays valid after the stream is gone.
std::vector<Byte> Bytes(TMemoryStream& s) {
  const auto* p = static_cast<const Byte*>(s.Memory());
  return std::vector<Byte>(p, p + s.Size());
}

template <class T>
std::vector<Byte> Saved(const T& obj) {
  TMemoryStream s;
  obj.SaveToStream(s);
  return Bytes(s);
}

// Loads Bytes into Obj from the start of a fresh stream.
template <class T>
void LoadBytes(T& obj, const std::vector<Byte>& bytes) {
  TMemoryStream s;
  // An empty vector may hand out a null data pointer, so nothing is written for it and the load
  // meets an empty stream.
  if (!bytes.empty()) s.Write(bytes.data(), static_cast<Integer>(bytes.size()));
  // Writing leaves the position at the end; without the rewind the load would find no bytes to
  // read.
  s.SetPosition(0);
  obj.LoadFromStream(s);
}

// Saves Obj, loads the bytes into a new T and saves that again.
template <class T>
void ExpectRoundTrip(const T& obj) {
  const std::vector<Byte> first = Saved(obj);
  T copy;
  // The comparison is between two saved forms, not between members, so it shows a difference only
  // in what the stream carries. Members outside the stream need checks of their own.
  LoadBytes(copy, first);
  EXPECT_EQ(Saved(copy), first);
}

// One value of a stream form: its size and its read and write codes.
struct Piece {
  Integer Bytes;
  Integer ReadCode;
  Integer WriteCode;
};

// Cutting the stream at the first byte of each piece must raise that piece's
// code, reading and writing alike.
template <class T>
void ExpectCodes(const T& obj, const std::vector<Piece>& pieces, const std::function<std::unique_ptr<T>()>& make) {
  // The pieces must add up to the exact length of the saved form, otherwise the cuts would fall
  // inside a value and the codes would prove nothing. For sizes 6, 4 and 1 the cuts fall at 0, 6
  // and 10, so the earlier pieces are complete and the piece under test has no byte at all.
  const std::vector<Byte> all = Saved(obj);
  Integer total = 0;
  for (const auto& p : pieces) total += p.Bytes;
  ASSERT_EQ(total, static_cast<Integer>(all.size()));
  Integer at = 0;
  for (const auto& p : pieces) {
    SCOPED_TRACE(testing::Message() << "piece at " << at);
    // A new target for each cut keeps what a failed load left behind from influencing the next
    // one.
    auto target = make();
    const std::vector<Byte> cut(all.begin(), all.begin() + at);
    EXPECT_EQ(NativeErrorOf([&] { LoadBytes(*target, cut); }), p.ReadCode);
    // The same offset limits the writing side, so one table row checks both directions.
    TShortStream shortStream(at);
    EXPECT_EQ(NativeErrorOf([&] { obj.SaveToStream(shortStream); }), p.WriteCode);
    at += p.Bytes;
  }
}

// A wide string is stored as a 4-byte length and two bytes per character unit: u"Name" takes 4 + 8
// = 12 bytes, and an empty name still takes 4.
Integer WideBytes(const WideString& s) { return 4 + 2 * static_cast<Integer>(s.size()); }

// Refills the caller's list and returns its address, so that one list can serve many calls and be
// filled inside an argument list. The caller keeps the ownership.
TZDRWideStringList* List(TZDRWideStringList& l, std::initializer_list<const char16_t*> items) {
  l.Clear();
  for (const char16_t* s : items) l.Add(s);
  return &l;
}

}  // namespace

// ---- fields ----------------------------------------------------------------

TEST(FieldDefs, NineFieldsHaveATwoByteBitmapAndOffsetsBehindIt) {
  // Nine null bits do not fit in one byte, so the bitmap takes two and the first field starts at
  // offset 2.
  TZDRFieldDefs defs;
  for (int i = 0; i < 9; ++i) {
    TZDRFieldDef* f = defs.Add();
    f->Name = WideString(1, char16_t(u'A' + i));
    f->SetType(aftInteger, 0);
  }
  // The type changes before Prepare, which works out the offsets from the sizes the fields have at
  // that moment.
  defs.GetFieldDef(1)->SetType(aftVarchar, 20);
  defs.Prepare();
  EXPECT_EQ(defs.GetFieldDef(0)->BufferOffset, 2);
  EXPECT_EQ(defs.GetFieldDef(0)->StorageOffset, 2);
  // The varchar takes 21 bytes in the buffer but only its 6-byte reference in
  // the stored row.
  EXPECT_EQ(defs.GetFieldDef(2)->BufferOffset, 2 + 4 + 21);
  EXPECT_EQ(defs.GetFieldDef(2)->StorageOffset, 2 + 4 + 6);
  EXPECT_TRUE(defs.HasVarData);
  EXPECT_FALSE(defs.HasAutoInc);
  EXPECT_FALSE(defs.HasDefaults);
  // The record routines see the buffer side of the layout.
  ASSERT_EQ(defs.RecordLayout().size(), 9u);
  EXPECT_EQ(defs.RecordLayout()[1].AdvancedType, aftVarchar);
  // Two bitmap bytes and the first integer's four put the varchar at 6; its 21 bytes then put the
  // next field at 27.
  EXPECT_EQ(defs.RecordLayout()[1].Offset, 6);
  EXPECT_EQ(defs.RecordLayout()[1].DataSize, 21);
  TZDRFieldDefs copy;
  // The copy is not prepared itself; its layout has to come over with Assign.
  copy.Assign(defs);
  EXPECT_EQ(copy.RecordLayout()[2].Offset, 27);
  // Changing the list makes the prepared layout invalid, so it is emptied rather than left
  // describing nine fields.
  defs.Delete(8);
  EXPECT_TRUE(defs.RecordLayout().empty());
}

// In the buffer a text has room for a terminator: 20 characters take 21 bytes, and 5 wide ones
// take (5 + 1) * 2 = 12. In the stored row the variable types shrink to a 6-byte reference, while
// a fixed-length char keeps its full 21 bytes.
TEST(FieldDefs, SizesByType) {
  struct Case {
    Byte FieldType;
    Integer Size;
    Byte DataType;
    Integer BufferSize;
    Integer StorageSize;
  };
  const Case cases[] = {
      {aftVarchar, 20, dtString, 21, 6},   {aftChar, 20, dtChar, 21, 21},
      {aftWideVarchar, 5, dtWideString, 12, 6}, {aftBLOB, 0, dtBlob, 8, 6},
      {aftMemo, 0, dtMemo, 8, 6},          {aftInteger, 0, dtInteger, 4, 4},
      {aftAutoIncInteger, 0, dtInteger, 4, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.FieldType));
    TZDRFieldDef def;
    def.SetType(c.FieldType, c.Size);
    EXPECT_EQ(def.DataType, c.DataType);
    EXPECT_EQ(def.BufferSize, c.BufferSize);
    EXPECT_EQ(def.StorageSize, c.StorageSize);
  }
}

TEST(FieldDefs, SetTypeOfAFieldTypeWithoutDataTypeChangesNothing) {
  TZDRFieldDef def;
  def.SetType(aftInteger, 0);
  // The type is rejected before any member is touched, so the definition still describes the
  // integer set above.
  EXPECT_EQ(MessageOf([&] { def.SetType(aftUnknown, 3); }),
            "Unsuported data type 'Unknown' - Native error: 30007");
  EXPECT_EQ(def.FieldType, aftInteger);
  EXPECT_EQ(def.BufferSize, 4);
}

TEST(FieldDefs, PrepareSetsTheAutoIncAndDefaultFlags) {
  TZDRFieldDefs defs;
  // An auto-increment field is of fixed size and has no default value, so just one of the three
  // flags comes on.
  defs.Add()->SetType(aftAutoInc, 0);
  defs.Prepare();
  EXPECT_TRUE(defs.HasAutoInc);
  EXPECT_FALSE(defs.HasVarData);
  EXPECT_FALSE(defs.HasDefaults);
  TZDRFieldDef* f = defs.Add();
  f->SetType(aftSmallInt, 0);
  f->DefaultValue.SetAsSmallInt(3);
  defs.Prepare();
  EXPECT_TRUE(defs.HasDefaults);
  // Clearing leaves a typed but null value, which does not count as a default. The flag drops only
  // because Prepare runs again and works it out afresh.
  f->DefaultValue.Clear(dtSmallInt);
  defs.Prepare();
  EXPECT_FALSE(defs.HasDefaults);
}

TEST(FieldDefs, ApplyDefaultsWritesValuesAndClearsTheirNullBits) {
  TZDRFieldDefs defs;
  TZDRFieldDef* a = defs.Add();
  a->Name = u"A";
  a->SetType(aftInteger, 0);
  a->DefaultValue.Clear(dtInteger);
  // The four bytes differ from one another so that the check further down also shows their order
  // in the buffer.
  a->DefaultValue.SetAsInteger(0x01020304);
  TZDRFieldDef* b = defs.Add();
  b->SetType(aftVarchar, 3);
  b->DefaultValue.Clear(dtString);
  b->DefaultValue.SetAsString("abcdef");  // cut to the field
  TZDRFieldDef* c = defs.Add();
  c->SetType(aftInteger, 0);  // no default: stays null
  TZDRFieldDef* d = defs.Add();
  d->SetType(aftLargeInt, 0);
  // The default gets a narrower type than its field, so applying it has to widen the value to 8
  // bytes.
  d->DefaultValue.Clear(dtInteger);
  d->DefaultValue.SetAsInteger(-2);  // cast to the field's type
  defs.Prepare();

  // One byte of null bits serves the four fields, which then start at 1, 5, 9 and 13. The 0xAA
  // filling makes bytes that were not written easy to tell.
  std::vector<Byte> buf(1 + 4 + 4 + 4 + 8, 0xAA);
  buf[0] = 0xFF;
  defs.ApplyDefaults(buf.data());
  // The cleared bits are 1 + 2 + 8 = 0x0B, and 0xFF without them is 0xF4. Bit 2 stays set for the
  // field without a default, and the unused upper bits stay as they were.
  EXPECT_EQ(buf[0], 0xF4);  // bits 0, 1 and 3 cleared
  EXPECT_EQ(std::vector<Byte>(buf.begin() + 1, buf.begin() + 5), (std::vector<Byte>{4, 3, 2, 1}));
  // Four bytes are compared, so the terminator behind the shortened text is checked as well.
  EXPECT_EQ(std::memcmp(buf.data() + 5, "abc", 4), 0);
  // The field without a default keeps its old bytes; its set null bit alone marks it as empty.
  EXPECT_EQ(buf[9], 0xAA);
  Int64 v = 0;
  // Offset 13 is not aligned for an 8-byte integer, so the value is copied out instead of being
  // read through a cast pointer.
  std::memcpy(&v, buf.data() + 13, 8);
  EXPECT_EQ(v, -2);
}

TEST(FieldDefs, ApplyDefaultsWithoutDefaultsLeavesTheBuffer) {
  TZDRFieldDefs defs;
  defs.Add()->SetType(aftInteger, 0);
  defs.Prepare();
  // One null byte and one integer. With no default to apply, even the null bits must stay set.
  std::vector<Byte> buf(5, 0xFF);
  defs.ApplyDefaults(buf.data());
  EXPECT_EQ(buf, std::vector<Byte>(5, 0xFF));
}

TEST(FieldDefs, StreamFormAndErrorCodes) {
  TZDRFieldDef def;
  def.Name = u"Name";
  def.ObjectID = 7;
  def.SetType(aftVarchar, 20);
  def.BLOBCompressionAlgorithm = 1;
  def.BLOBCompressionMode = 6;
  def.DefaultValue.Clear(dtString);
  // A default that is not null adds two single bytes, a 4-byte piece and its data to the stream.
  // The one-character text takes two bytes there, which is the last row of the table below.
  def.DefaultValue.SetAsString("x");
  ExpectRoundTrip(def);
  auto make = [] { return std::make_unique<TZDRFieldDef>(); };
  ExpectCodes<TZDRFieldDef>(def,
                            {{WideBytes(u"Name"), 10166, 10164},
                             {4, 10169, 10168},
                             {1, 10187, 10170},
                             {1, 10188, 10171},
                             {4, 10189, 10172},
                             {1, 10192, 10175},
                             {1, 10193, 10176},
                             {4, 10194, 10177},
                             {1, 10183, 10179},
                             {1, 10184, 10180},
                             {4, 10185, 10181},
                             {2, 10186, 10182}},
                            make);

  TZDRFieldDef autoInc;
  autoInc.SetType(aftAutoIncLargeInt, 0);
  autoInc.SequenceID = 12;
  autoInc.AutoIncIncrement = -3;
  autoInc.AutoIncCycled = true;
  ExpectRoundTrip(autoInc);
  // The pieces depend on the field type. Here a 4-byte value, four 8-byte values and a closing
  // byte stand where the varchar had its compression settings and default, and the empty name is
  // just its 4-byte length.
  ExpectCodes<TZDRFieldDef>(autoInc,
                            {{4, 10166, 10164},
                             {4, 10169, 10168},
                             {1, 10187, 10170},
                             {1, 10188, 10171},
                             {4, 10189, 10172},
                             {4, 10195, 10178},
                             {8, 10690, 10685},
                             {8, 10691, 10686},
                             {8, 10692, 10687},
                             {8, 10693, 10688},
                             {1, 10694, 10689}},
                            make);
}

TEST(FieldDefs, OldFormatsKeepNoCompressionSettingsForText) {
  TZDRFieldDefs defs;
  defs.Add()->SetType(aftVarchar, 10);
  defs.FormatVersion = 2.0;
  const std::vector<Byte> old = Saved(defs);
  defs.FormatVersion = 2.099;
  // The six extra bytes match the 1 + 1 + 4 bytes of compression pieces in the stream form of a
  // varchar.
  EXPECT_EQ(Saved(defs).size(), old.size() + 6);
  TZDRFieldDefs back;
  // The reader is given the same version before loading, because the version decides which pieces
  // belong to the stream. With a newer one it would expect six bytes that the old form does not
  // have.
  back.FormatVersion = 2.0;
  LoadBytes(back, old);
  ASSERT_EQ(back.Count(), 1);
  // The sizes are checked after loading: 10 characters and a terminator in the buffer, and the
  // 6-byte reference in the row.
  EXPECT_EQ(back.GetFieldDef(0)->BufferSize, 11);
  EXPECT_EQ(back.GetFieldDef(0)->StorageSize, 6);
  EXPECT_EQ(Saved(back), old);
}

// Lookups by name keep the case-mapped names between calls; renaming,
// adding, inserting, moving and deleting fields at random must never leave
// a lookup answering from a stale name. The model is a plain search that
// compares ASCII names without regard to case (fixed seed).
TEST(FieldDefs, LookupsByNameFollowEveryChangeOfTheList) {
  std::mt19937 random(20261217);
  // Few stems, some differing just in case and one empty, make duplicates and successful lookups
  // frequent.
  const char16_t* const stems[] = {u"id", u"Name", u"NAME2", u"body", u"Body", u"x", u""};
  auto randomName = [&] {
    WideString name = stems[random() % 7];
    for (char16_t& c : name)
      if (random() % 2 == 0 && c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    return name;
  };
  // Folding ASCII letters is enough for the model, since the stems contain no others.
  auto folded = [](const WideString& s) {
    WideString out = s;
    for (char16_t& c : out)
      if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    return out;
  };
  TZDRFieldDefs defs;
  for (int step = 0; step < 3000; ++step) {
    SCOPED_TRACE(step);
    // Action 5, and a move on a list of one field, change nothing, so some lookups meet a list
    // that is the same as in the step before.
    const unsigned action = random() % 6;
    // An empty list forces an addition, which also keeps the later branches from taking a
    // remainder by a count of zero.
    if (action == 0 || defs.Count() == 0) {
      TZDRFieldDef* f = defs.Add();
      f->Name = randomName();
    } else if (action == 1) {
      defs.GetFieldDef(static_cast<Integer>(random() % defs.Count()))->Name = randomName();
    } else if (action == 2) {
      defs.Delete(static_cast<Integer>(random() % defs.Count()));
    } else if (action == 3 && defs.Count() > 1) {
      defs.Move(static_cast<Integer>(random() % defs.Count()), static_cast<Integer>(random() % defs.Count()));
    } else if (action == 4) {
      auto f = std::make_unique<TZDRFieldDef>();
      f->Name = randomName();
      // The range goes one past the last index, so that inserting at the end is tried too. The
      // list takes over the ownership of the field.
      defs.Insert(static_cast<Integer>(random() % (defs.Count() + 1)), std::move(f));
    }
    const WideString wanted = randomName();
    // The model stops at the first match: of several fields with the same name the lowest index
    // counts, and an empty name finds the first unnamed field.
    Integer expected = -1;
    for (Integer i = 0; i < defs.Count(); ++i)
      if (folded(defs.GetFieldDef(i)->Name) == folded(wanted)) {
        expected = i;
        break;
      }
    ASSERT_EQ(defs.IndexOfName(wanted), expected) << std::string(wanted.begin(), wanted.end());
  }
}

TEST(FieldDefs, ListRoundTripAndLookup) {
  TZDRFieldDefs defs;
  const char16_t* names[] = {u"id", u"Title", u"Body"};
  const Byte types[] = {aftAutoInc, aftWideVarchar, aftWideMemo};
  for (int i = 0; i < 3; ++i) {
    TZDRFieldDef* f = defs.Add();
    f->Name = names[i];
    f->ObjectID = 100 + i;
    f->SetType(types[i], i == 1 ? 40 : 0);
  }
  ExpectRoundTrip(defs);
  // The lookup ignores case but needs the whole name, so "TITLE" is found and "Titl" is not. A
  // failed search gives -1 or a null pointer, while an index equal to the count raises.
  EXPECT_EQ(defs.GetFieldDefByName(u"TITLE"), defs.GetFieldDef(1));
  EXPECT_EQ(defs.IndexOfName(u"body"), 2);
  EXPECT_EQ(defs.GetFieldDefByName(u"Titl"), nullptr);
  EXPECT_EQ(defs.IndexOfName(u""), -1);
  EXPECT_EQ(defs.FindByID(102), defs.GetFieldDef(2));
  EXPECT_EQ(defs.IndexOfID(5), -1);
  EXPECT_EQ(defs.FindByID(5), nullptr);
  EXPECT_THROW(defs.GetItem(3), EListError);
}

TEST(FieldDefs, AListFailingMidwayKeepsWhatItRead) {
  TZDRFieldDefs defs;
  for (int i = 0; i < 3; ++i) defs.Add()->SetType(aftInteger, 0);
  std::vector<Byte> bytes = Saved(defs);
  // The three missing bytes belong to the last field. The count at the head and the first two
  // fields are intact, so the failure comes in the middle of the third.
  bytes.resize(bytes.size() - 3);
  TZDRFieldDefs back;
  EXPECT_NE(NativeErrorOf([&] { LoadBytes(back, bytes); }), 0);
  EXPECT_EQ(back.Count(), 3);  // the third was created and read in part
  // The stored count is the number read from the head of the stream, independent of how many items
  // were loaded in full.
  EXPECT_EQ(back.StoredCount(), 3);
}

TEST(FieldDefs, AssignRefusesASecondItemOfTheSameName) {
  TZDRFieldDefs source;
  source.Add()->Name = u"Alpha";
  source.Add()->Name = u"Beta";
  source.Add()->Name = u"ALPHA";
  TZDRFieldDefs target;
  // The duplicate is noticed when its turn comes, so the two items before it are already in the
  // target and stay there.
  EXPECT_EQ(MessageOf([&] { target.Assign(source); }), "Duplicate field name ALPHA - Native error: 10424");
  EXPECT_EQ(target.Count(), 2);
  // Names beyond ASCII compare by their full upper case too; names that only
  // look alike are copied.
  struct TCase {
    std::vector<WideString> Names;
    Integer Copied;  // -1: all copied
  };
  // Every earlier item counts, not just the one before: in the row with "a" to "d" the final "B"
  // clashes with the second item, after four were copied. An accented letter matches its own upper
  // case but not the plain letter.
  const TCase cases[] = {
      {{u"\u00C4rger", u"Beta", u"\u00E4RGER"}, 2},
      {{u"\u00C4rger", u"Arger", u"\u00E4rger1"}, -1},
      {{u"a", u"b", u"c", u"d", u"B"}, 4},
      {{u"Id", u"iD"}, 1},
  };
  for (const TCase& c : cases) {
    TZDRFieldDefs from;
    for (const WideString& name : c.Names) from.Add()->Name = name;
    TZDRFieldDefs to;
    if (c.Copied < 0) {
      EXPECT_NO_THROW(to.Assign(from));
      EXPECT_EQ(to.Count(), static_cast<Integer>(c.Names.size()));
    } else {
      // Copied is also the position of the first clashing name, since copying goes in list order
      // and stops there.
      EXPECT_NE(NativeErrorOf([&] { to.Assign(from); }), 0);
      EXPECT_EQ(to.Count(), c.Copied);
    }
  }
}

TEST(FieldDefs, AssignCopiesEveryField) {
  TZDRFieldDefs source;
  TZDRFieldDef* f = source.Add();
  f->Name = u"F";
  f->ObjectID = 3;
  f->SetType(aftAutoIncInteger, 0);
  f->SequenceID = 9;
  f->AutoIncMinValue = -5;
  f->AutoIncMaxValue = 50;
  f->SourceFieldNo = 4;
  f->FormatVersion = 3.0;
  TZDRFieldDef* g = source.Add();
  g->SetType(aftDouble, 0);
  g->DefaultValue.SetAsDouble(1.5);
  // Only the source is prepared, so the offset found in the target below must have been copied by
  // Assign.
  source.Prepare();
  TZDRFieldDefs target;
  target.Assign(source);
  EXPECT_EQ(Saved(target), Saved(source));
  // This member and the buffer offset are compared directly, because equal streams do not show
  // that a value was copied if the stream does not hold it.
  EXPECT_EQ(target.GetFieldDef(0)->SourceFieldNo, 4);
  EXPECT_EQ(target.GetFieldDef(1)->BufferOffset, source.GetFieldDef(1)->BufferOffset);
  EXPECT_DOUBLE_EQ(target.GetFieldDef(1)->DefaultValue.GetAsDouble(), 1.5);
  // The default is a copy, not a reference into the source.
  EXPECT_NE(target.GetFieldDef(1)->DefaultValue.Data(), g->DefaultValue.Data());
}

TEST(FieldDefs, ListsRefuseDefinitionsOfAnotherClass) {
  TZDRFieldDefs defs;
  // The class is checked before the item enters the list, which is why the count is still zero at
  // the end.
  EXPECT_THROW(defs.AddItem(std::make_unique<TZDRIndexDef>()), EInvalidCast);
  TZDRFieldDef f;
  TZDRIndexDef i;
  EXPECT_THROW(f.Assign(i), EInvalidCast);
  EXPECT_EQ(defs.Count(), 0);
}

TEST(FieldDefs, InsertMoveAndDelete) {
  TZDRFieldDefs defs;
  defs.Add()->Name = u"A";
  defs.Add()->Name = u"B";
  auto c = std::make_unique<TZDRFieldDef>();
  c->Name = u"C";
  defs.Insert(0, std::move(c));
  // The insertion gave C, A, B. The target index counts in the list after the move, so moving item
  // 0 to 2 gives A, B, C.
  defs.Move(0, 2);
  EXPECT_EQ(defs.GetItem(0)->Name, u"A");
  EXPECT_EQ(defs.GetItem(2)->Name, u"C");
  defs.Delete(0);
  EXPECT_EQ(defs.GetItem(0)->Name, u"B");
  defs.Clear();
  EXPECT_EQ(defs.Count(), 0);
}

// ---- sequences ---------------------------------------------------------------

TEST(SequenceDefs, Defaults) {
  TZDRSequenceDef s;
  EXPECT_EQ(s.DataType, 11);
  EXPECT_EQ(s.MinValue, 0);
  EXPECT_EQ(s.MaxValue, 4294967295LL);
  EXPECT_EQ(s.CurrentValue, 0);
  EXPECT_EQ(s.Increment, 1);
  EXPECT_TRUE(s.Cycled);
  EXPECT_EQ(s.ObjectID, -1);
  // The step is taken before the value is returned, so the first value handed out is 0 + 1 and not
  // the current value itself.
  EXPECT_EQ(s.NextValue(), 1);
}

TEST(SequenceDefs, OverflowRaisesAndKeepsTheValuePastTheMaximum) {
  TZDRSequenceDef s;
  s.Name = u"S1";
  s.MaxValue = 10;
  s.Increment = 5;
  s.CurrentValue = 8;
  s.Cycled = false;
  // 8 + 5 gives 13, which is past 10. The new value is stored although the call raises, so the
  // next call starts from 13 and raises again.
  EXPECT_EQ(MessageOf([&] { s.NextValue(); }), "Sequence 'S1' overflow - Native error: 30009");
  EXPECT_EQ(s.CurrentValue, 13);
  EXPECT_EQ(NativeErrorOf([&] { s.NextValue(); }), 30009);
}

TEST(SequenceDefs, CycledRestartsAtTheMinimum) {
  TZDRSequenceDef s;
  s.MinValue = 2;
  s.MaxValue = 10;
  s.Increment = 5;
  s.CurrentValue = 8;
  // 8 + 5 passes 10, so the sequence goes to the minimum itself. The part beyond the maximum is
  // not carried over, and the following step counts from 2 and gives 7.
  EXPECT_EQ(s.NextValue(), 2);
  EXPECT_EQ(s.NextValue(), 7);
}

TEST(SequenceDefs, ANegativeIncrementIsHeldToTheMinimum) {
  TZDRSequenceDef s;
  s.Name = u"Down";
  s.MinValue = 0;
  s.MaxValue = 10;
  s.Increment = -4;
  s.CurrentValue = 5;
  s.Cycled = false;
  // With a negative step the minimum is the bound that counts: 5 - 4 = 1 is still in range, while
  // 1 - 4 = -3 is not and raises.
  EXPECT_EQ(s.NextValue(), 1);
  EXPECT_EQ(MessageOf([&] { s.NextValue(); }), "Sequence 'Down' overflow - Native error: 30009");
  // The value is set by hand so that the cycle starts from a known place after the failed step.
  // Running below the minimum then restarts at the maximum.
  s.CurrentValue = 1;
  s.Cycled = true;
  EXPECT_EQ(s.NextValue(), 10);
}

TEST(SequenceDefs, AStepOutOfTheIntegerRangeChangesNothing) {
  TZDRSequenceDef s;
  // The maximum is the largest 64-bit integer, so the sum cannot be formed at all. This raises the
  // runtime's integer overflow instead of the sequence error, and unlike a step past the maximum
  // it leaves the current value alone.
  s.MaxValue = 9223372036854775807LL;
  s.CurrentValue = 9223372036854775807LL - 1;
  s.Increment = 2;
  EXPECT_THROW(s.NextValue(), EIntOverflow);
  EXPECT_EQ(s.CurrentValue, 9223372036854775807LL - 1);
}

TEST(SequenceDefs, StreamFormBytesAndCodes) {
  TZDRSequenceDef s;
  s.Name = u"Q";
  s.ObjectID = 0x01020304;
  s.DataType = dtLargeInt;
  s.MinValue = -1;
  s.MaxValue = 0x0102030405060708LL;
  s.CurrentValue = 3;
  s.Increment = 1;
  s.Cycled = false;
  // Numbers are stored with the lowest byte first, which is why 0x01020304 reads 4, 3, 2, 1. The
  // whole form has 44 bytes, matching the sum of the pieces checked below.
  const std::vector<Byte> expected = {
      2, 0, 0, 0, 'Q', 0, 4, 3, 2, 1, dtLargeInt,                      // header, type
      0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 8, 7, 6, 5, 4, 3, 2, 1,  // min, max
      3, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0,                  // current, increment
      0};
  EXPECT_EQ(Saved(s), expected);
  ExpectRoundTrip(s);
  ExpectCodes<TZDRSequenceDef>(s,
                               {{6, 10166, 10164},
                                {4, 10169, 10168},
                                {1, 10212, 10206},
                                {8, 10213, 10207},
                                {8, 10214, 10208},
                                {8, 10215, 10209},
                                {8, 10216, 10210},
                                {1, 10217, 10211}},
                               [] { return std::make_unique<TZDRSequenceDef>(); });
}

TEST(SequenceDefs, ListStreamIsTheCountAlone) {
  TZDRSequenceDefs defs;
  defs.Add()->Name = u"A";
  defs.Add()->Name = u"B";
  // Unlike a list of fields, this one writes no items; its sequences have to be saved one by one.
  EXPECT_EQ(Saved(defs), (std::vector<Byte>{2, 0, 0, 0}));
  EXPECT_EQ(defs.GetSequenceDef(1)->Name, u"B");
  TZDRSequenceDefs back;
  // The item added here shows that loading empties the list first. Afterwards the count from the
  // stream is all there is: five stored and none present.
  back.Add();
  LoadBytes(back, {5, 0, 0, 0});
  EXPECT_EQ(back.Count(), 0);
  EXPECT_EQ(back.StoredCount(), 5);
  // Two of the four count bytes are there, so a partial value raises just as a missing one does.
  EXPECT_EQ(NativeErrorOf([&] { LoadBytes(back, {1, 0}); }), 10159);
  TShortStream full(2);
  EXPECT_EQ(NativeErrorOf([&] { defs.SaveToStream(full); }), 10158);
}

// ---- indexes -----------------------------------------------------------------

namespace {
// The definition belongs to the list; the returned pointer lets a test set further members, and
// those it leaves alone keep their defaults.
TZDRIndexDef* AddIndex(TZDRIndexDefs& defs, const char16_t* name, Integer id,
                       std::initializer_list<TZDRIndexColumn> cols) {
  TZDRIndexDef* d = defs.Add();
  d->Name = name;
  d->ObjectID = id;
  d->Columns = cols;
  return d;
}
}  // namespace

TEST(IndexDefs, StreamFormAndCodes) {
  TZDRIndexDefs defs;
  TZDRIndexDef* d = AddIndex(defs, u"IX", 4, {{u"A", true, false}, {u"Bc", false, true}});
  d->Unique = true;
  d->IndexKind = 2;
  d->StorageRef = 77;
  ExpectRoundTrip(*d);
  // The last three pieces repeat for each column with the same codes, so a code names the kind of
  // value that failed and not the column it belongs to.
  ExpectCodes<TZDRIndexDef>(*d,
                            {{WideBytes(u"IX"), 10166, 10164},
                             {4, 10169, 10168},
                             {1, 10349, 10344},
                             {1, 10350, 10345},
                             {1, 10351, 10346},
                             {4, 10352, 10347},
                             {4, 10353, 10348},
                             {WideBytes(u"A"), 10358, 10354},
                             {1, 10360, 10356},
                             {1, 10361, 10357},
                             {WideBytes(u"Bc"), 10358, 10354},
                             {1, 10360, 10356},
                             {1, 10361, 10357}},
                            [] { return std::make_unique<TZDRIndexDef>(); });
  ExpectRoundTrip(defs);
}

TEST(IndexDefs, ASavedListLeavesTransientIndexesOut) {
  TZDRIndexDefs defs;
  AddIndex(defs, u"A", 1, {{u"X"}});
  // The transient index stands in the middle, so the loaded list shows that the ones behind it
  // move up.
  AddIndex(defs, u"T", 2, {{u"Y"}})->Transient = 1;
  AddIndex(defs, u"B", 3, {{u"Z"}});
  const std::vector<Byte> bytes = Saved(defs);
  // The count has to be that of the items really written. With the full count of 3 a reader would
  // look for a third index behind the end of the stream.
  EXPECT_EQ(bytes[0], 2);
  TZDRIndexDefs back;
  LoadBytes(back, bytes);
  ASSERT_EQ(back.Count(), 2);
  EXPECT_EQ(back.GetIndexDef(1)->Name, u"B");
  // No byte can be written, so the failing piece is the count itself.
  TShortStream full(0);
  EXPECT_EQ(NativeErrorOf([&] { defs.SaveToStream(full); }), 10343);
}

TEST(IndexDefs, LoadingClearsTransient) {
  TZDRIndexDef d;
  d.Transient = 3;
  const std::vector<Byte> bytes = Saved(d);
  // The bytes are loaded into the same object, whose value of 3 must be reset by the load and not
  // merely left out of the stream.
  LoadBytes(d, bytes);
  EXPECT_EQ(d.Transient, 0);
}

TEST(IndexDefs, ANegativeColumnCountIsADamagedStream) {
  TZDRIndexDef d;
  std::vector<Byte> bytes = Saved(d);
  // header 4 + 4, kind, unique, primary, then the count
  bytes[11] = 0xFF, bytes[12] = 0xFF, bytes[13] = 0xFF, bytes[14] = 0xFF;
  // The four 0xFF bytes read as -1. This gives the same code as a stream that ends before the
  // count, so callers see one error for both.
  EXPECT_EQ(NativeErrorOf([&] { LoadBytes(d, bytes); }), 10352);
}

TEST(IndexDefs, ColumnsAndPrimary) {
  TZDRIndexDefs defs;
  TZDRIndexDef* a = AddIndex(defs, u"A", 1, {});
  a->SetColumnCount(2);
  a->GetColumn(1).FieldName = u"K";
  EXPECT_EQ(a->GetColumnCount(), 2);
  // The valid indexes run from 0 to the count less one, so with two columns both 2 and -1 raise.
  EXPECT_THROW(a->GetColumn(2), ERangeError);
  EXPECT_THROW(a->GetColumn(-1), ERangeError);
  a->SetColumnCount(1);
  EXPECT_EQ(a->GetColumnCount(), 1);
  EXPECT_EQ(defs.GetPrimaryIndex(), nullptr);
  AddIndex(defs, u"P", 2, {})->Primary = true;
  // Two definitions are marked as primary; the search returns the first in list order.
  AddIndex(defs, u"Q", 3, {})->Primary = true;
  EXPECT_EQ(defs.GetPrimaryIndex()->Name, u"P");
  EXPECT_EQ(a->RootPageNo(), -1);
  // The accessor returns a reference into the definition, so assigning to it changes the stored
  // reference, which starts at -1.
  a->RootPageNo() = 9;
  EXPECT_EQ(a->StorageRef, 9);
  auto repl = std::make_unique<TZDRIndexDef>();
  repl->Name = u"R";
  // The list takes the new definition in place of the first one, so the pointer a must not be used
  // from here on.
  defs.SetIndexDef(0, std::move(repl));
  EXPECT_EQ(defs.GetIndexDef(0)->Name, u"R");
}

TEST(IndexDefs, FindIndexByColumns) {
  TZDRIndexDefs defs;
  // The two flags of a column are descending order and ignoring case, as the results below show.
  // The first index is ascending on A, the second descending on A and then ascending on B without
  // regard to case.
  AddIndex(defs, u"AscA", 10, {{u"A", false, false}});
  AddIndex(defs, u"DescAB", 11, {{u"A", true, false}, {u"B", false, true}});
  TZDRWideStringList names(0, 100, 10), asc(0, 100, 10), cs(0, 100, 10);
  struct Case {
    std::initializer_list<const char16_t*> Names, Asc, Case;
    Integer Expected;
  };
  // The names must match the leading columns of an index: A alone finds the two-column index when
  // "DESC" is asked for, while B alone finds nothing. An empty option accepts either setting, so A
  // and B match although A is descending there. The first fitting index in list order wins, which
  // gives 10 for a plain A, and more names than an index has columns rule it out.
  const Case cases[] = {
      {{u"A"}, {u"DESC"}, {u""}, 11},
      {{u"a"}, {u"ASC"}, {u""}, 10},
      {{u"A"}, {u""}, {u""}, 10},
      {{u"A", u"B"}, {u"", u""}, {u"", u"NO_CASE"}, 11},
      {{u"A", u"B"}, {u"", u""}, {u"", u"CASE"}, -1},
      {{u"A"}, {u"asc"}, {u"NO_CASE"}, -1},  // options are upper case
      {{u"A"}, {u"asc"}, {u"CASE"}, 10},
      {{u"B"}, {u""}, {u""}, -1},
      {{u"A", u"B", u"C"}, {u"", u"", u""}, {u"", u"", u""}, -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FindIndexByColumns(&defs, List(names, c.Names), List(asc, c.Asc), List(cs, c.Case)), c.Expected);
  }
  List(names, {u"A", u"B", u"C"});
  List(asc, {u"", u""});
  List(cs, {u"", u"", u""});
  // Names and orders must be lists of equal length, and the message gives both lengths.
  EXPECT_EQ(MessageOf([&] { FindIndexByColumns(&defs, &names, &asc, &cs); }),
            "Error - different lists length. L1 = 3, L2 = 2 - Native error: 10276");
  // The orders are brought back to three items so that the check of the last list is reached; it
  // has its own code.
  List(asc, {u"", u"", u""});
  List(cs, {u""});
  EXPECT_EQ(NativeErrorOf([&] { FindIndexByColumns(&defs, &names, &asc, &cs); }), 10277);
  EXPECT_EQ(MessageOf([&] { FindIndexByColumns(&defs, nullptr, &asc, &cs); }),
            "Nil pointer occured - Native error: 10389");
  // The last list still has one item against three names, yet the nil pointer is what gets
  // reported. Each of the three lists has its own code for this.
  EXPECT_EQ(NativeErrorOf([&] { FindIndexByColumns(&defs, &names, nullptr, &cs); }), 10390);
  EXPECT_EQ(NativeErrorOf([&] { FindIndexByColumns(&defs, &names, &asc, nullptr); }), 10391);
}

// ---- constraints -------------------------------------------------------------

namespace {
// A constraint of a kind the engine does not know.
class TOddConstraint : public TZDRConstraintDef {
public:
  TOddConstraint() : TZDRConstraintDef(9) {}
};

// The kinds are added in the order of their type numbers, from 0 to 5. Other tests pick a
// constraint by its position and cast it to the class expected there, so this order must not
// change.
void FillAllKinds(TZDRConstraintDefs& defs) {
  auto* p = defs.AddPrimary();
  p->Name = u"PK";
  p->IndexName = u"PK";
  p->IndexID = 1;
  p->Columns = {{u"id", 5}};
  auto* fk = defs.AddForeignKey();
  fk->Name = u"FK";
  fk->TableName = u"Parent";
  fk->TableID = 8;
  fk->KeyName = u"PPK";
  fk->KeyID = 9;
  fk->DeleteAction = raCascade;
  fk->UpdateAction = raNoAction;
  fk->MatchType = mtFull;
  // Two columns make the repeated pieces of the stream form visible.
  fk->Columns = {{u"pid", 6}, {u"qid", 7}};
  auto* u = defs.AddUnique();
  u->Name = u"UQ";
  u->IndexName = u"UQ";
  auto* nn = defs.AddNotNull();
  nn->Name = u"NN";
  nn->FieldName = u"Title";
  nn->FieldID = 3;
  auto* ck = defs.AddCheck();
  ck->Name = u"CK";
  ck->FieldName = u"N";
  ck->MinValue.SetAsInteger(1);  // MaxValue stays null: no upper bound
  auto* fa = defs.AddForeignKeyAction();
  fa->Name = u"FK_Action";
  fa->TableName = u"Child";
  fa->DeleteAction = raNoAction;
  fa->UpdateAction = raSetNull;
}
}  // namespace

TEST(ConstraintDefs, EveryKindRoundTrips) {
  TZDRConstraintDefs defs;
  FillAllKinds(defs);
  ExpectRoundTrip(defs);
  TZDRConstraintDefs back;
  LoadBytes(back, Saved(defs));
  ASSERT_EQ(back.Count(), 6);
  // The type number equals the position because of the order in which the list was filled, so this
  // also shows that loading keeps the order.
  for (Integer i = 0; i < 6; ++i) EXPECT_EQ(back.GetConstraint(i)->ConstraintType(), i);
  EXPECT_TRUE(back.HasForeignKeys);
  EXPECT_TRUE(back.HasForeignKeyActions);
  auto* ck = static_cast<TZDRConstraintDefCheck*>(back.GetConstraint(4));
  EXPECT_EQ(ck->MinValue.GetAsInteger(), 1);
  EXPECT_TRUE(ck->MaxValue.IsNull());
  // The checked cast shows that loading created an object of the matching class and did not just
  // store a type number.
  EXPECT_EQ(dynamic_cast<TZDRConstraintDefPrimary*>(back.GetConstraint(0))->Columns[0].ID, 5);
}

TEST(ConstraintDefs, StreamCodesOfEachKind) {
  TZDRConstraintDefs defs;
  FillAllKinds(defs);
  const auto* pk = defs.GetConstraint(0);
  ExpectCodes<TZDRConstraintDefPrimary>(static_cast<const TZDRConstraintDefPrimary&>(*pk),
                                        {{WideBytes(u"PK"), 10166, 10164},
                                         {4, 10169, 10168},
                                         {4, 30317, 30318},
                                         {WideBytes(u"PK"), 30396, 30400},
                                         {4, 30309, 30394},
                                         {4, 30310, 30395},
                                         {WideBytes(u"id"), 30311, 30397}},
                                        [] { return std::make_unique<TZDRConstraintDefPrimary>(); });
  const auto& fk = static_cast<const TZDRConstraintDefForeignKey&>(*defs.GetConstraint(1));
  // The count of columns is followed by a 4-byte piece and a name for each, again with codes that
  // do not tell the first column from the second.
  ExpectCodes<TZDRConstraintDefForeignKey>(fk,
                                           {{WideBytes(u"FK"), 10166, 10164},
                                            {4, 10169, 10168},
                                            {WideBytes(u"Parent"), 11398, 11408},
                                            {4, 11400, 11410},
                                            {WideBytes(u"PPK"), 11439, 11436},
                                            {4, 11441, 11438},
                                            {1, 11402, 11412},
                                            {1, 11403, 11413},
                                            {1, 11401, 11411},
                                            {4, 11404, 11414},
                                            {4, 11405, 11415},
                                            {WideBytes(u"pid"), 11406, 11416},
                                            {4, 11405, 11415},
                                            {WideBytes(u"qid"), 11406, 11416}},
                                           [] { return std::make_unique<TZDRConstraintDefForeignKey>(); });
  const auto& nn = static_cast<const TZDRConstraintDefNotNull&>(*defs.GetConstraint(3));
  ExpectCodes<TZDRConstraintDefNotNull>(nn,
                                        {{WideBytes(u"NN"), 10166, 10164},
                                         {4, 10169, 10168},
                                         {4, 10251, 10242},
                                         {WideBytes(u"Title"), 10256, 10247}},
                                        [] { return std::make_unique<TZDRConstraintDefNotNull>(); });
  const auto& ck = static_cast<const TZDRConstraintDefCheck&>(*defs.GetConstraint(4));
  // The minimum of 1 takes four pieces: two single bytes, a 4-byte piece and the 4 bytes of the
  // value. The maximum is null and ends after its two single bytes, which is how a missing bound
  // looks in the stream.
  ExpectCodes<TZDRConstraintDefCheck>(ck,
                                      {{WideBytes(u"CK"), 10166, 10164},
                                       {4, 10169, 10168},
                                       {4, 10232, 10229},
                                       {WideBytes(u"N"), 10237, 10225},
                                       {1, 10183, 10179},
                                       {1, 10184, 10180},
                                       {4, 10185, 10181},
                                       {4, 10186, 10182},
                                       {1, 10183, 10179},
                                       {1, 10184, 10180}},
                                      [] { return std::make_unique<TZDRConstraintDefCheck>(); });
  // The list: its count, then a type byte before each constraint.
  TZDRConstraintDefs one;
  one.AddNotNull()->Name = u"N";
  const std::vector<Byte> bytes = Saved(one);
  EXPECT_EQ(bytes[4], ctNotNull);
  TZDRConstraintDefs back;
  // Four bytes hold just the count, so the load fails at the type byte. The short stream below
  // fails at the same place when writing.
  EXPECT_EQ(NativeErrorOf([&] { LoadBytes(back, std::vector<Byte>(bytes.begin(), bytes.begin() + 4)); }), 10220);
  TShortStream full(4);
  EXPECT_EQ(NativeErrorOf([&] { one.SaveToStream(full); }), 10219);
}

TEST(ConstraintDefs, AnUnknownTypeInAStream) {
  TZDRConstraintDefs back;
  // The known types run from 0 to 5, so 6 is the first unknown one. The type byte decides which
  // class to create, hence the failure comes before anything of the constraint is read.
  EXPECT_EQ(MessageOf([&] { LoadBytes(back, {1, 0, 0, 0, 6}); }),
            "Unknown Constraint Type: '6' - Native error: 30316");
}

TEST(ConstraintDefs, AssignByTypeAndAnUnknownType) {
  TZDRConstraintDefs source;
  FillAllKinds(source);
  TZDRConstraintDefs target;
  target.Assign(source);
  EXPECT_EQ(Saved(target), Saved(source));
  EXPECT_TRUE(target.HasForeignKeys);
  // Adding an item of an unknown kind is accepted. Only copying fails, because there the class of
  // the new item follows from the type number.
  source.AddItem(std::make_unique<TOddConstraint>());
  EXPECT_EQ(MessageOf([&] { target.Assign(source); }), "Not implemented yet - Native error: 30035");
  // The list holds several classes and has an adding method for each kind, so the general way to
  // create an item raises here.
  EXPECT_EQ(MessageOf([&] { target.InternalAddCreated(); }),
            "The method 'InternalAddCreated' not overrided in class 'TZDRConstraintDefs' - Native error: 30339");
}

TEST(ConstraintDefs, FlagsFollowTheItems) {
  TZDRConstraintDefs defs;
  FillAllKinds(defs);
  EXPECT_FALSE(defs.HasForeignKeyActionA());  // the action deletes with "no action"
  // The two questions look at different actions: the set-null action on update answers this one,
  // independently of the delete action.
  EXPECT_TRUE(defs.HasForeignKeyActionB());
  // The lookup ignores case, so the lower-case name finds "FK_Action". The flags are checked right
  // after the deletion, with no call in between to refresh them.
  defs.Delete(defs.IndexOfName(u"fk_action"));
  EXPECT_FALSE(defs.HasForeignKeyActions);
  EXPECT_FALSE(defs.HasForeignKeyActionB());
  EXPECT_TRUE(defs.HasForeignKeys);
  defs.Delete(defs.IndexOfName(u"FK"));
  EXPECT_FALSE(defs.HasForeignKeys);
}

TEST(ConstraintDefs, ExtractForeignKeys) {
  TZDRConstraintDefs defs;
  FillAllKinds(defs);
  // A second foreign key is added behind the other kinds, so that the extraction has to go through
  // the whole list.
  defs.AddForeignKey()->Name = u"FK2";
  TZDRConstraintDefs target;
  defs.ExtractForeignKeys(&target);
  // Of seven constraints two foreign keys move to the target. The foreign key action leaves the
  // list as well but does not appear in the target, so four remain.
  EXPECT_EQ(defs.Count(), 4);
  EXPECT_FALSE(defs.HasForeignKeys);
  EXPECT_FALSE(defs.HasForeignKeyActions);
  ASSERT_EQ(target.Count(), 2);
  EXPECT_EQ(target.GetConstraint(0)->Name, u"FK");
  EXPECT_EQ(static_cast<TZDRConstraintDefForeignKey*>(target.GetConstraint(0))->Columns.size(), 2u);
  EXPECT_EQ(target.GetConstraint(1)->Name, u"FK2");
  EXPECT_TRUE(target.HasForeignKeys);
  TZDRConstraintDefs again;
  FillAllKinds(again);
  // Without a target the foreign keys are simply dropped: six constraints lose the key and the
  // action, and four are left.
  again.ExtractForeignKeys(nullptr);
  EXPECT_EQ(again.Count(), 4);
}

TEST(ConstraintDefs, MakeKeyConstraint) {
  TZDRConstraintDefs defs;
  TZDRIndexDef ix;
  ix.Name = u"PK_T";
  ix.ObjectID = 4;
  ix.Columns = {{u"a"}, {u"b", true}};
  // An index that is neither unique nor primary stands for no constraint. Nothing is added, as the
  // count of 2 at the end confirms.
  EXPECT_EQ(MakeKeyConstraint(ix, defs), nullptr);
  ix.Unique = true;
  TZDRConstraintDefUnique* u = MakeKeyConstraint(ix, defs);
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(u->ConstraintType(), ctUnique);
  ix.Primary = true;
  // The index is now both unique and primary, and primary takes precedence. The result is still
  // returned through the type of the unique constraint.
  TZDRConstraintDefUnique* p = MakeKeyConstraint(ix, defs);
  EXPECT_EQ(p->ConstraintType(), ctPrimary);
  EXPECT_EQ(p->Name, u"PK_T");
  EXPECT_EQ(p->IndexName, u"PK_T");
  EXPECT_EQ(p->IndexID, 4);
  ASSERT_EQ(p->Columns.size(), 2u);
  EXPECT_EQ(p->Columns[1].Name, u"b");
  // An index column carries a name but no field ID, so the ID stays at -1 here.
  EXPECT_EQ(p->Columns[1].ID, -1);
  EXPECT_EQ(defs.Count(), 2);
}

// Runs of fixed fields lying alike in the buffer and the stored row: broken
// by a text or a BLOB, a gap on either side, sizes that differ, or a field
// out of order.
TEST(StoredLayout, RunsOfFixedFieldsLyingAlike) {
  using F = TZDRStoredField;
  struct TCase {
    const char* Name;
    std::vector<F> Fields;  // DataType, BufferOffset, BufferSize, StorageOffset, StorageSize
    std::vector<Integer> RunFields;
    std::vector<Integer> RunBytes;
    std::vector<Byte> Kinds;
  };
  // Each field's values count from that field to the end of its run. In the first row 4 + 8 + 8
  // bytes give 20, 16 and 8, so a reader may start in the middle of a run. A text or BLOB stands
  // alone with 0 bytes, and so does a fixed field whose two sizes differ.
  const std::vector<TCase> cases = {
      {"three alike", {{dtInteger, 1, 4, 1, 4}, {dtLargeInt, 5, 8, 5, 8}, {dtDouble, 13, 8, 13, 8}},
       {3, 2, 1}, {20, 16, 8}, {F::Fixed, F::Fixed, F::Fixed}},
      {"a text between", {{dtInteger, 1, 4, 1, 4}, {dtString, 5, 12, 5, 8}, {dtInteger, 17, 4, 13, 4}},
       {1, 1, 1}, {4, 0, 4}, {F::Fixed, F::VarString, F::Fixed}},
      {"a BLOB between", {{dtInteger, 1, 4, 1, 4}, {dtMemo, 5, 8, 5, 8}, {dtInteger, 13, 4, 13, 4}},
       {1, 1, 1}, {4, 0, 4}, {F::Fixed, F::BLOB, F::Fixed}},
      {"a gap in the buffer", {{dtInteger, 1, 4, 1, 4}, {dtInteger, 6, 4, 5, 4}}, {1, 1}, {4, 4},
       {F::Fixed, F::Fixed}},
      {"a gap in the row", {{dtInteger, 1, 4, 1, 4}, {dtInteger, 5, 4, 6, 4}}, {1, 1}, {4, 4}, {F::Fixed, F::Fixed}},
      {"sizes that differ", {{dtInteger, 1, 4, 1, 4}, {dtInteger, 5, 4, 5, 2}, {dtInteger, 9, 4, 7, 4}},
       {1, 1, 1}, {4, 0, 4}, {F::Fixed, F::Fixed, F::Fixed}},
      {"out of order", {{dtInteger, 5, 4, 5, 4}, {dtInteger, 1, 4, 1, 4}}, {1, 1}, {4, 4}, {F::Fixed, F::Fixed}},
      {"a wide text ends a run", {{dtWord, 1, 2, 1, 2}, {dtSmallInt, 3, 2, 3, 2}, {dtWideString, 5, 10, 5, 8}},
       {2, 1, 1}, {4, 2, 0}, {F::Fixed, F::Fixed, F::VarString}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Planning writes its results into the fields, so it works on a copy of the constant test
    // data.
    std::vector<F> fields = c.Fields;
    PlanStoredFields(fields);
    for (size_t i = 0; i < fields.size(); ++i) {
      EXPECT_EQ(fields[i].RunFields, c.RunFields[i]) << i;
      EXPECT_EQ(fields[i].RunBytes, c.RunBytes[i]) << i;
      EXPECT_EQ(fields[i].Kind, c.Kinds[i]) << i;
    }
  }
}

// The definitions keep the planned layout: a table's adjacent fixed fields
// form runs.
TEST(StoredLayout, DefinitionsKeepThePlannedRuns) {
  TZDRFieldDefs defs;
  const std::vector<std::pair<Byte, Integer>> specs = {{aftInteger, 0}, {aftDateTime, 0}, {aftWideVarchar, 20},
                                                       {aftInteger, 0}};
  for (const auto& [type, size] : specs) defs.Add()->SetType(type, size);
  defs.Prepare();
  // The stored layout is there only after Prepare, which does the planning.
  const TZDRStoredFields stored = defs.StoredLayout();
  ASSERT_EQ(stored.size(), specs.size());
  EXPECT_EQ(stored[0].Kind, TZDRStoredField::Fixed);
  EXPECT_EQ(stored[2].Kind, TZDRStoredField::VarString);
  for (size_t i = 0; i < stored.size(); ++i) {
    const TZDRFieldDef& f = *defs.GetFieldDef(static_cast<Integer>(i));
    EXPECT_EQ(stored[i].BufferOffset, f.BufferOffset);
    EXPECT_EQ(stored[i].StorageOffset, f.StorageOffset);
  }
  // The integer and the date lie side by side in both; the text breaks the
  // run, and the last integer is a run of its own.
  ASSERT_EQ(stored[1].BufferOffset, stored[0].BufferOffset + stored[0].BufferSize);
  // A run needs both conditions: the fields must touch in the buffer and in the stored row. They
  // are asserted first, so that a failure in the run values below does not come from a changed
  // layout.
  ASSERT_EQ(stored[1].StorageOffset, stored[0].StorageOffset + stored[0].StorageSize);
  EXPECT_EQ(stored[0].RunFields, 2);
  EXPECT_EQ(stored[0].RunBytes, stored[0].StorageSize + stored[1].StorageSize);
  EXPECT_EQ(stored[3].RunFields, 1);
  EXPECT_EQ(stored[3].RunBytes, stored[3].StorageSize);
}

// The row read's plan: one step per run of fixed fields, text and BLOB, each
// with its fields' null bits, and the end of the last fixed byte; a layout
// with sizes that differ or more than 64 fields is left to the read field by
// field.
TEST(StoredLayout, TheRowReadPlansOneStepPerRunTextAndBLOB) {
  using F = TZDRStoredField;
  struct TStep {
    Byte Kind;
    Integer Field, Fields;
    // Bit i stands for field i, so one test against the row's null bits can cover a whole run.
    std::uint64_t NullMask;
    Integer BufferOffset, BufferSize, StorageOffset;
  };
  struct TCase {
    const char* Name;
    std::vector<F> Fields;
    bool Usable;
    Integer FixedEnd;
    std::vector<TStep> Steps;
  };
  // In the first case fields 0 and 1 form a run of 4 + 8 = 12 bytes with mask 1 | 2 = 0x3, and
  // fields 4 and 5 one of 6 bytes with mask 0x10 | 0x20 = 0x30. The last fixed byte ends at 29 + 2
  // = 31. In the second case the end is 9, from the first field, so it is the greatest end and not
  // that of the last field.
  const std::vector<TCase> cases = {
      {"a run, a text, a BLOB, a run",
       {{dtInteger, 1, 4, 1, 4}, {dtDouble, 5, 8, 5, 8}, {dtWideString, 13, 20, 13, 6}, {dtMemo, 33, 8, 19, 6},
        {dtInteger, 41, 4, 25, 4}, {dtSmallInt, 45, 2, 29, 2}},
       true,
       31,
       {{F::Fixed, 0, 2, 0x3, 1, 12, 1},
        {F::VarString, 2, 1, 0x4, 13, 20, 13},
        {F::BLOB, 3, 1, 0x8, 33, 8, 19},
        {F::Fixed, 4, 2, 0x30, 41, 6, 25}}},
      {"fields out of order", {{dtInteger, 5, 4, 5, 4}, {dtInteger, 1, 4, 1, 4}}, true, 9,
       {{F::Fixed, 0, 1, 0x1, 5, 4, 5}, {F::Fixed, 1, 1, 0x2, 1, 4, 1}}},
      {"sizes that differ", {{dtInteger, 1, 4, 1, 4}, {dtInteger, 5, 4, 5, 2}}, false, 0, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<F> fields = c.Fields;
    PlanStoredFields(fields);
    // The row plan builds on the runs, so PlanStoredFields has to come before it.
    const TZDRRowReadPlan plan = PlanRowRead(fields);
    // The field count is filled in even when the plan is not usable.
    EXPECT_EQ(plan.FieldCount, static_cast<Integer>(fields.size()));
    ASSERT_EQ(plan.Usable, c.Usable);
    if (!plan.Usable) continue;
    EXPECT_EQ(plan.FixedEnd, c.FixedEnd);
    ASSERT_EQ(plan.Steps.size(), c.Steps.size());
    for (size_t i = 0; i < c.Steps.size(); ++i) {
      SCOPED_TRACE(i);
      const TZDRRowReadStep& s = plan.Steps[i];
      EXPECT_EQ(s.Kind, c.Steps[i].Kind);
      EXPECT_EQ(s.Field, c.Steps[i].Field);
      EXPECT_EQ(s.Fields, c.Steps[i].Fields);
      EXPECT_EQ(s.NullMask, c.Steps[i].NullMask);
      EXPECT_EQ(s.BufferOffset, c.Steps[i].BufferOffset);
      EXPECT_EQ(s.BufferSize, c.Steps[i].BufferSize);
      EXPECT_EQ(s.StorageOffset, c.Steps[i].StorageOffset);
    }
  }
  // 64 fields are planned, 65 are not; the last field's bit is the mask's
  // top bit.
  for (const size_t count : {size_t(64), size_t(65)}) {
    std::vector<F> fields;
    for (size_t i = 0; i < count; ++i) {
      // The fields lie 6 bytes apart. Texts alternate with the integers, so no run forms and each
      // field needs a step of its own.
      const auto at = static_cast<Integer>(1 + 6 * i);
      fields.push_back(i % 2 == 0 ? F{dtInteger, at, 4, at, 4} : F{dtString, at, 6, at, 6});
      fields.back().BufferOffset = fields.back().StorageOffset = at;
    }
    PlanStoredFields(fields);
    const TZDRRowReadPlan plan = PlanRowRead(fields);
    // The null mask has 64 bits, so a 65th field would have no bit in it and the plan is refused
    // as a whole.
    EXPECT_EQ(plan.Usable, count == 64) << count;
    if (plan.Usable) {
      EXPECT_EQ(plan.Steps.back().NullMask, std::uint64_t(1) << 63);
    }
  }
  // Prepared definitions keep the plan of their layout.
  TZDRFieldDefs defs;
  for (const auto& [type, size] : std::vector<std::pair<Byte, Integer>>{{aftInteger, 0}, {aftDateTime, 0},
                                                                          {aftWideVarchar, 20}, {aftBLOB, 0}})
    defs.Add()->SetType(type, size);
  defs.Prepare();
  ASSERT_TRUE(defs.RowReadPlan().Usable);
  EXPECT_EQ(defs.RowReadPlan().FieldCount, 4);
  // The integer and the date share one step, and the text and the BLOB have one each, which makes
  // three steps for four fields.
  ASSERT_EQ(defs.RowReadPlan().Steps.size(), 3u);
  EXPECT_EQ(defs.RowReadPlan().Steps[0].Fields, 2);
}
