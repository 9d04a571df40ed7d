/*
 * Checks a list of named SQL parameters and the single parameter, a variant value that also
 * carries a name and its hash. Parameters are created by the list's Add, then found by name or
 * hash regardless of case. The values are also folded into one hash that reveals a change, and a
 * parameter can be streamed or assigned with or without its name.
 */
#include "engine/values/SQLParams.h"

#include <gtest/gtest.h>

#include "SqlTestSupport.h"
#include "engine/foundations/EngineUtils.h"

namespace {

TEST(TZDRSQLParams, FindsNamesInAnyCaseAndTheFirstOfTwins) {
  TZDRSQLParams params;
  TZDRSQLParam* first = params.Add();
  first->SetName(u"NAME");
  first->SetAsInteger(1);
  TZDRSQLParam* other = params.Add();
  other->SetName(u"Other");
  // A twin of the first name in other case; lookups must still return the earlier one. Pointers
  // from Add stay usable as the list grows.
  params.Add()->SetName(u"name");
  EXPECT_EQ(params.FindParam(u"Name"), first);
  EXPECT_EQ(params.IndexOf(u"oTHER"), 1);
  EXPECT_EQ(params.IndexOf(u"missing"), -1);
  EXPECT_EQ(params.FindParam(u"missing"), nullptr);
  // Upper-case text is hashed with false and lower-case text with true, and both match the stored
  // name whatever its case.
  EXPECT_EQ(params.IndexOfHash(NameHash(u"OTHER", false)), 1);
  EXPECT_EQ(first->NameHash(), NameHash(u"name", true));
  EXPECT_EQ(params.GetCount(), 3);
  params.Clear();
  EXPECT_EQ(params.GetCount(), 0);
}

TEST(TZDRSQLParams, NewParametersAreUntypedNullsWithoutName) {
  TZDRSQLParams params;
  TZDRSQLParam* p = params.Add();
  EXPECT_TRUE(p->IsNull());
  EXPECT_EQ(p->DataType(), dtUnknown);
  EXPECT_TRUE(p->Name().empty());
  EXPECT_EQ(params.GetItem(0), p);
}

TEST(TZDRSQLParams, ValuesHash) {
  TZDRSQLParams params;
  EXPECT_EQ(params.GetValuesHash(), 0xF37ADE3Bu);
  TZDRSQLParam* a = params.Add();
  // Each value's hash is combined with the running hash and its index, starting from a fixed seed;
  // a null contributes a constant of its own.
  EXPECT_EQ(params.GetValuesHash(), CombineHash(0xF37ADE3B, 0x73B58EAF, 0));
  const Cardinal nullHash = params.GetValuesHash();
  a->SetAsString("");
  EXPECT_EQ(params.GetValuesHash(), nullHash);  // empty text is null
  a->SetAsString("abc");
  const Cardinal abc = params.GetValuesHash();
  a->SetAsString("ABC");
  EXPECT_NE(params.GetValuesHash(), abc);
  a->SetAsString("abc");
  EXPECT_EQ(params.GetValuesHash(), abc);
  TZDRSQLParam* b = params.Add();
  b->SetAsInteger(7);
  EXPECT_EQ(params.GetValuesHash(), CombineHash(CombineHash(0xF37ADE3B, a->GetHash(), 0), b->GetHash(), 1));
}

TEST(TZDRSQLParam, StreamsNameAndValue) {
  TZDRSQLParam p;
  p.SetName(u"Amount");
  p.SetAsDouble(2.5);
  TMemoryStream stream;
  p.SaveToStream(stream);
  const Byte* bytes = static_cast<const Byte*>(stream.Memory());
  // Four bytes of length, 12 for the six UTF-16 units of "Amount", then 14 for the value, whose
  // type comes first at offset 16.
  ASSERT_EQ(stream.Size(), 4 + 12 + 1 + 1 + 4 + 8);
  EXPECT_EQ(bytes[0], 12);  // byte length of the UTF-16 name
  EXPECT_EQ(bytes[16], dtDouble);
  stream.SetPosition(0);
  TZDRSQLParam q;
  q.LoadFromStream(stream);
  EXPECT_EQ(q.Name(), u"Amount");
  EXPECT_EQ(q.NameHash(), NameHash(u"AMOUNT", false));
  EXPECT_EQ(q.GetAsDouble(), 2.5);

  TMemoryStream shortName;
  // Announces an 8-byte name with nothing after it, so loading must fail on the short read.
  const Byte length[4] = {8, 0, 0, 0};
  shortName.Write(length, 4);
  shortName.SetPosition(0);
  EXPECT_EQ(NativeErrorOf([&] { q.LoadFromStream(shortName); }), 11191);
  // Accepts 2 bytes, too few even for the name length.
  TShortStream full(2);
  EXPECT_EQ(NativeErrorOf([&] { p.SaveToStream(full); }), 11193);
}

TEST(TZDRSQLParam, AssignCopiesTheNameOnlyWhenAsked) {
  TZDRSQLParam source;
  source.SetName(u"x");
  source.SetAsInteger(3);
  TZDRSQLParam target;
  target.SetName(u"y");
  target.Assign(source, true, false);
  EXPECT_EQ(target.Name(), u"y");
  EXPECT_EQ(target.GetAsInteger(), 3);
  target.Assign(source, true, true);
  EXPECT_EQ(target.Name(), u"x");
  EXPECT_EQ(target.NameHash(), source.NameHash());
  TZDRVariant plain;
  plain.SetAsInteger(9);
  // A plain variant has no name to give, so the old one stays. The false makes the target refer to
  // the source's data instead of copying it.
  target.Assign(plain, false, true);
  EXPECT_EQ(target.Name(), u"x");
  EXPECT_EQ(target.GetAsInteger(), 9);
  EXPECT_TRUE(target.IsReference());
}

}  // namespace
