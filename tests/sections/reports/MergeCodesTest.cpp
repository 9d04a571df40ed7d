// The merge of templates with brace codes: documents built here, saved as
// Jotlet files and read back through the rich-text pack, merged with fields
// of a table of values; the values of a contact on a database of the
// program's template; and a randomized comparison with a plain-string model.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "datamodule/PlixDBInterface.h"
#include "datamodule/uDM.h"
#include "datamodule/utils/vx_utils.h"
#include "platform/richview/RVDocument.h"
#include "platform/richview/RVFStream.h"
#include "platform/richview/RVStyle.h"
#include "platform/richview/RVTable.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Strings.h"
#include "platform/win/FileStream.h"
#include "sections/reports/ContactMergeSource.h"
#include "sections/reports/MergeCodes.h"
#include "tests/datamodule/DataModuleTestSupport.h"
#include "tests/support/TestFolder.h"

namespace {

// An unset or empty variable gives Default. Text that is not a number is read by strtoul as 0, so
// a mistyped VX_MERGE_ROUNDS makes the random tests run no rounds at all.
unsigned MergeEnvNumber(const char* Name, unsigned Default) {
  const char* text = std::getenv(Name);
  return text != nullptr && *text != '\0' ? static_cast<unsigned>(std::strtoul(text, nullptr, 10)) : Default;
}

class TMapFields : public TMergeFields {
public:
  std::map<WideString, WideString> Values;
  // The lookup is exact, case included, and a code without an entry gives an empty string. The
  // case "unknown field" rests on that: "[{Nobody}]" merges to "[]".
  WideString GetFieldValue(const WideString& Code) const override {
    const auto it = Values.find(Code);
    return it == Values.end() ? WideString() : it->second;
  }
};

// One item of a document built for a case: "|" starts a paragraph, "~" a
// line, "+" continues; then the text. "#break", "#marker" and "#table:"
// (cells separated by ";") are other items.
void AddSpec(TCustomRVData& Data, const std::string& Spec, Integer Style) {
  // A spec needs at least its start mark, because substr(1) throws on an empty string. A mark
  // alone, such as "|", gives an empty body and so an empty text item.
  const char start = Spec[0];
  const std::string body = Spec.substr(1);
  TRVItemPtr item;
  if (body == "#break") {
    item = std::make_unique<TCustomRVItemInfo>(rvkBreak);
  } else if (body == "#marker") {
    item = std::make_unique<TCustomRVItemInfo>(rvkListMarker);
  } else if (body.rfind("#table:", 0) == 0) {
    std::vector<std::string> cells;
    std::string rest = body.substr(7);
    // The loop takes the cells that end in ";" and the push after it takes the last one, so "a;b"
    // gives two cells and a body without ";" still gives one.
    for (std::size_t at; (at = rest.find(';')) != std::string::npos; rest = rest.substr(at + 1))
      cells.push_back(rest.substr(0, at));
    cells.push_back(rest);
    auto table = std::make_unique<TRVTableItemInfo>(1, static_cast<Integer>(cells.size()));
    for (std::size_t c = 0; c < cells.size(); ++c)
      table->Cells(0, static_cast<Integer>(c))->SetItemTextW(0, UTF8Decode(cells[c]));
    // The table travels inside an item of kind rvkTable, which takes over its ownership.
    item = std::make_unique<TCustomRVItemInfo>(rvkTable);
    item->Table = std::move(table);
  } else {
    item = TCustomRVItemInfo::NewText(UTF8Decode(body), Style);
  }
  // For "+" both flags stay false, which makes the item a continuation of the line before it.
  item->ParaStart = start == '|';
  item->LineStart = start == '~';
  Data.InsertItem(Data.ItemCount(), std::move(item));
}

// Writes a document back in the notation of AddSpec, so that expected results can be given as one
// string. A "^" is put before an item with a page break. Text styles are not shown, so a test that
// cares about them must ask the items themselves.
std::string Render(const TCustomRVData& Data) {
  std::string out;
  for (Integer i = 0; i < Data.ItemCount(); ++i) {
    const TCustomRVItemInfo& item = Data.GetItem(i);
    out += item.PageBreakBefore ? "^" : "";
    out += item.ParaStart ? "|" : item.LineStart ? "~" : "+";
    switch (item.Kind) {
      case rvkText:
        out += UTF8Encode(item.TextW());
        break;
      case rvkBreak:
        out += "#break";
        break;
      case rvkListMarker:
        out += "#marker";
        break;
      case rvkTable: {
        out += "#table:";
        // Each cell is a document of its own and is rendered by the same function, so its text
        // carries its own start mark: two cells read "#table:|in;|Smith, Ann". Only row 0 is read,
        // which fits the one-row tables of AddSpec.
        for (Integer c = 0; c < item.Table->ColCount(); ++c)
          out += (c ? ";" : "") + Render(*item.Table->Cells(0, c));
        break;
      }
      default:
        out += "#other";
    }
  }
  return out;
}

class MergeCodesTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The specs use the text styles 0 and 1, so both must exist before a document is built. Only
    // style 1 is bold.
    Style.TextStyles.resize(2);
    Style.TextStyles[1].Style = {fsBold};
    Style.ParaStyles.resize(1);
    Style.ListStyles.resize(1);
    // The two multi-line values differ in their line ends: one has CR LF only, the other mixes a
    // lone CR with CR LF.
    Fields.Values = {{u"FileAs", u"Smith, Ann"},
                     {u"Country", u"France"},
                     {u"FullBusinessAddress", u"Main St 4\r\nBerlin"},
                     {u"Lines", u"one\rtwo\r\nthree"}};
  }
  // The document of the specs, saved as a Jotlet file and read back.
  std::unique_ptr<TRVDocument> Build(const std::vector<std::string>& Specs, const std::vector<Integer>& Styles = {}) {
    TRVDocument made(&Style);
    // Styles may be shorter than Specs; the items beyond its end get style 0.
    for (std::size_t i = 0; i < Specs.size(); ++i)
      AddSpec(made.RVData, Specs[i], i < Styles.size() ? Styles[i] : 0);
    const std::string file = Folder / "template.jtl";
    {
      // The inner block ends the life of the writing stream before the same file is opened for
      // reading below.
      TFileStream out(file, fmCreate);
      SaveRVFToStream(made, out);
    }
    auto loaded = std::make_unique<TRVDocument>(&Style);
    TFileStream in(file, fmOpenRead);
    LoadRVFFromStream(*loaded, in);
    return loaded;
  }

  // The documents are given the address of this style, so it has to live as long as they do; as a
  // member of the fixture it outlasts the documents made in a test body.
  TRVStyle Style;
  TMapFields Fields;
  TTestFolder Folder{"mergecodes"};
};

// The code words are matched exactly. Another case ("Begin") or a second blank ("if  equal") makes
// the text a field name, while "value:" with nothing behind it is still a constant, an empty one.
TEST(MergeCodeKinds, ClassifyCodeAndConstants) {
  const struct {
    const char16_t* Code;
    TMergeCodeKind Kind;
    const char16_t* Constant;
  } cases[] = {
      {u"begin", mckBegin, u""},          {u"end", mckEnd, u""},
      {u"if equal", mckIfEqual, u""},     {u"if not equal", mckIfNotEqual, u""},
      {u"value:Germany", mckConstant, u"Germany"}, {u"value:", mckConstant, u""},
      {u"Begin", mckField, u""},          {u"if  equal", mckField, u""},
      {u"Value:Germany", mckField, u""},  {u"FileAs", mckField, u""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ClassifyCode(c.Code), c.Kind) << UTF8Encode(c.Code);
    if (c.Kind == mckConstant) EXPECT_EQ(GetConstantValue(c.Code), WideString(c.Constant));
  }
}

// Many cases turn on the single character after a code, which is passed over unread. In
// "{begin}{FileAs}" that character is the "{", so the field code stays in the text; with a blank
// between them the blank is passed over and the field is merged. A removed block takes the
// character after its "{end}" along, so "{end} done" leaves "done", whereas a kept block leaves
// that blank in place.
TEST_F(MergeCodesTest, MergeDataCases) {
  const struct {
    const char* Name;
    std::vector<std::string> Items;
    std::vector<Integer> Styles;
    const char* Country;
    // The notation is that of Render. Where a block fails over several items, the items in between
    // disappear and the last one keeps its paragraph start: "|A...", "|B2" and "|B4{end}!C" become
    // "|A|C". A table met inside such a block stays, and its cells are merged with a state of
    // their own.
    std::string Expected;
  } cases[] = {
      {"no codes", {"|Dear Sir,", "~kind regards"}, {}, "France", "|Dear Sir,~kind regards"},
      {"field", {"|Dear {FileAs}, hello"}, {}, "France", "|Dear Smith, Ann, hello"},
      {"unknown field", {"|[{Nobody}]"}, {}, "France", "|[]"},
      {"brace pair split over items", {"|Dear {File", "+As} x"}, {0, 1}, "France", "|Dear {File+As} x"},
      {"if not equal kept",
       {"|{if not equal}{Country}{value:Germany}{begin}Abroad{end} done"}, {}, "France", "|Abroad done"},
      {"if not equal removed",
       {"|{if not equal}{Country}{value:Germany}{begin}Abroad{end} done"}, {}, "Germany", "|done"},
      {"if equal kept", {"|a{if equal}{Country}{value:Germany}{begin}-DE-{end}b"}, {}, "Germany", "|a-DE-b"},
      {"begin followed by a field code", {"|{if equal}{Country}{value:France}{begin}{FileAs}{end}"}, {}, "France",
       "|{FileAs}"},
      {"begin, blank, field code", {"|{if equal}{Country}{value:France}{begin} {FileAs}{end}"}, {}, "France",
       "| Smith, Ann"},
      {"failing block over items",
       {"|A{if equal}{Country}{value:X}{begin}B1", "+#break", "|B2", "|B3 {FileAs}", "|B4{end}!C"}, {}, "France",
       "|A|C"},
      {"emptied item after a list marker stays",
       {"|#marker", "+{if equal}{Country}{value:X}{begin}gone", "|{end}.kept"}, {}, "France", "|#marker+|kept"},
      {"if code inside a skipped block", {"|{if equal}{Country}{value:X}{begin}a{if equal}b{end}cd"}, {}, "France",
       "|d"},
      {"if code without its field, constant and begin", {"|{if equal}{begin}x{FileAs}"}, {}, "France",
       "|xSmith, Ann"},
      {"if code with a field but no constant", {"|{if equal}{Country}{begin}x{FileAs}"}, {}, "France",
       "|xSmith, Ann"},
      {"multi-line value", {"|To: {FullBusinessAddress}!"}, {1}, "France", "|To: Main St 4|Berlin!"},
      {"lines split at CR, LF dropped", {"|{Lines}"}, {}, "France", "|one|two|three"},
      {"only item emptied keeps its item", {"|{if equal}{Country}{value:X}{begin}all"}, {}, "France", "|"},
      {"cells merge with their own state",
       {"|{if equal}{Country}{value:X}{begin}", "|#table:{if equal}{Country}{value:Germany}{begin}in;{FileAs}",
        "|{end}.after {FileAs}"},
       {}, "Germany", "|#table:|in;|Smith, Ann|after Smith, Ann"},
      {"end without an open block", {"|a{end}b"}, {}, "France", "|ab"},
      {"constant outside a condition", {"|a{value:x}bc"}, {}, "France", "|abc"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // The fixture is shared by all cases of the loop, so the country must be set anew for each
    // one, or a case would inherit the value of the case before.
    Fields.Values[u"Country"] = UTF8Decode(c.Country);
    auto document = Build(c.Items, c.Styles);
    MergeData(document->RVData, Fields);
    EXPECT_EQ(Render(document->RVData), c.Expected);
  }
}

TEST_F(MergeCodesTest, MultiLineValueKeepsStylesAndWhatFollowed) {
  // The value "Main St 4\r\nBerlin" breaks the first item in two, so two items become three. The
  // text behind the code, "xyz", moves into the new paragraph after "Berlin".
  auto document = Build({"|Dear {FullBusinessAddress}xyz", "+tail"}, {1, 0});
  document->RVData.GetItem(0).ParaNo = 0;
  MergeData(document->RVData, Fields);
  TCustomRVData& data = document->RVData;
  ASSERT_EQ(data.ItemCount(), 3);
  EXPECT_EQ(data.GetItemTextW(0), u"Dear Main St 4");
  EXPECT_EQ(data.GetItemTextW(1), u"Berlinxyz");
  // The item made by the split takes over text style 1 and the paragraph style of the item it came
  // from.
  EXPECT_EQ(data.GetItemStyle(1), 1);
  EXPECT_EQ(data.GetItemPara(1), data.GetItemPara(0));
  EXPECT_TRUE(data.IsParaStart(1));
  EXPECT_EQ(data.GetItemTextW(2), u"tail");
  // The following item still continues its line, which is now the line of "Berlin".
  EXPECT_FALSE(data.IsParaStart(2));
}

// The item before the deleted one takes over its paragraph start, line start and page break. With
// "|gone" and a page break, "+b" turns into "^|b"; a deleted "+gone" has nothing to hand on.
TEST_F(MergeCodesTest, DeleteMergeItemHandsBreaksToTheItemBefore) {
  const struct {
    std::string Deleted;
    bool PageBreak;
    std::string Expected;
  } cases[] = {
      {"|gone", true, "|a^|b"},
      {"~gone", false, "|a~b"},
      {"+gone", false, "|a+b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Deleted);
    TRVDocument document(&Style);
    AddSpec(document.RVData, "|a", 0);
    AddSpec(document.RVData, "+b", 0);
    AddSpec(document.RVData, c.Deleted, 0);
    document.RVData.GetItem(2).PageBreakBefore = c.PageBreak;
    // The index is passed by reference and comes back one lower, so index + 1 is again the place
    // of the item that followed the deleted one.
    Integer index = 2;
    DeleteMergeItem(document.RVData, index);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(Render(document.RVData), c.Expected);
  }
  TRVDocument first(&Style);
  AddSpec(first.RVData, "|a", 0);
  AddSpec(first.RVData, "|b", 0);
  // The first item has no item before it to receive anything, and the index goes to -1.
  Integer index = 0;
  DeleteMergeItem(first.RVData, index);
  EXPECT_EQ(index, -1);
  EXPECT_EQ(Render(first.RVData), "|b");
}

// ---- a randomized comparison with a model over one plain string ---------------------

// The merge of one text item as plain 0-based string work, written from the
// template language's rules: codes between "{" and the next "}", the five
// states, the character after most codes not looked at.
std::u16string ModelMerge(std::u16string t, const std::map<std::u16string, std::u16string>& values) {
  // The states are 0 outside a condition, 1 after an if code and waiting for the field, 2 waiting
  // for the constant, 3 waiting for "begin", and 4 inside a block that is being removed.
  int state = 0;
  bool negate = false;
  std::u16string left, right;
  std::size_t skipFrom = 0;
  std::size_t i = 0;
  // The position of the last unmatched "{", or -1 for none.
  long open = -1;
  auto value = [&](const std::u16string& code) {
    const auto it = values.find(code);
    return it == values.end() ? std::u16string() : it->second;
  };
  while (i < t.size()) {
    // A later "{" replaces an earlier one, so in "{a{FileAs}" the code is "FileAs" and "{a" stays
    // as text.
    if (t[i] == u'{') {
      open = static_cast<long>(i++);
      continue;
    }
    if (t[i] != u'}' || open < 0) {
      ++i;
      continue;
    }
    const std::size_t o = static_cast<std::size_t>(open);
    const std::u16string code = t.substr(o + 1, i - o - 1);
    // The code is cut out whatever it turns out to be, and i goes back to its place, where the
    // text behind it now begins.
    t.erase(o, i - o + 1);
    i = o;
    open = -1;
    const bool isIf = code == u"if equal" || code == u"if not equal";
    const bool isBegin = code == u"begin", isEnd = code == u"end";
    const bool isConstant = code.rfind(u"value:", 0) == 0;
    const bool isField = !isIf && !isBegin && !isEnd && !isConstant;
    // By default one character after the code is passed over. The branches that must see a code
    // standing directly behind set next to i instead.
    std::size_t next = i + 1;
    // An if code starts a new condition from every state but 4, even when an earlier condition is
    // half read.
    if (state != 4 && isIf) {
      state = 1;
      negate = code == u"if not equal";
      next = i;
    } else if (state == 0) {
      if (isEnd) next = i;
      if (isField) {
        const std::u16string v = value(code);
        t.insert(i, v);
        // The scan goes on behind the inserted value, so braces inside a value are not taken for
        // codes. An empty value falls back to passing over one character.
        next = v.empty() ? i + 1 : i + v.size();
      }
    } else if (state == 1) {
      if (isField) {
        left = value(code);
        state = 2;
        next = i;
      } else {
        // A condition with a part out of place is given up: its codes are gone, but the text after
        // them stays and is merged as usual.
        state = 0;
      }
    } else if (state == 2) {
      if (isConstant) {
        right = code.substr(6);
        state = 3;
        next = i;
      } else {
        state = 0;
      }
    } else if (state == 3) {
      state = 0;
      // This holds when the condition fails. For "if equal" negate is false, so the block is
      // removed if the two sides differ; for "if not equal" it is removed if they are the same.
      if (isBegin && (left == right) == negate) {
        state = 4;
        skipFrom = i;
      }
    } else if (isEnd) {
      state = 0;
      // The erased range runs through the character after "{end}", cut off at the end of the text.
      // With "abgone.c", skipFrom 2 and i 6, five characters go and "abc" is left.
      t.erase(skipFrom, std::min(i + 1, t.size()) - skipFrom);
      next = skipFrom;
    }
    i = next;
  }
  // A failing block without its "{end}" reaches to the end of the text.
  if (state == 4) t.erase(std::min(skipFrom, t.size()));
  return t;
}

TEST_F(MergeCodesTest, RandomTemplatesAgreeWithTheModel) {
  const std::vector<std::u16string> pieces = {u"a",       u"b",        u" ",         u"{",        u"}",
                                              u"{FileAs}", u"{Country}", u"{Empty}",   u"{begin}",  u"{end}",
                                              u"{if equal}", u"{if not equal}", u"{value:France}", u"{value:X}",
                                              u"{Nope}",   u"xy"};
  const std::map<std::u16string, std::u16string> values = {{u"FileAs", u"Smith"}, {u"Country", u"France"}};
  TMapFields fields;
  for (const auto& [k, v] : values) fields.Values[k] = v;
  // One variable sets the seed of both random tests. The seed is added to the failure text, so a
  // failing run can be repeated with it.
  const unsigned seed = MergeEnvNumber("VX_MERGE_SEED", 148);
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  const unsigned rounds = MergeEnvNumber("VX_MERGE_ROUNDS", 3000);
  for (unsigned round = 0; round < rounds; ++round) {
    std::u16string text;
    // A length of 0 is possible and tests the empty text. "{Empty}" and "{Nope}" have no value and
    // so exercise the path of empty values.
    const int length = static_cast<int>(random() % 14);
    for (int k = 0; k < length; ++k) text += pieces[random() % pieces.size()];
    TRVDocument document(&Style);
    document.RVData.AddNLW(text, 0, 0);
    MergeData(document.RVData, fields);
    // None of these values has a line break, so the text must remain one item; the model knows
    // only that case.
    ASSERT_EQ(document.RVData.ItemCount(), 1) << UTF8Encode(text);
    ASSERT_EQ(document.RVData.GetItemTextW(0), ModelMerge(text, values)) << UTF8Encode(text);
  }
}

// Documents of several items, other items and tables: the merge keeps the
// list sound, leaves no complete code of a known kind behind in items it
// looked at, and a merged document without braces merges to itself.
TEST_F(MergeCodesTest, RandomDocumentsStaySound) {
  const std::vector<std::string> pieces = {"a", " ", "{FileAs}", "{begin}", "{end}", "{if equal}",
                                           "{Country}", "{value:X}", "{FullBusinessAddress}", "{", "}"};
  const unsigned seed = MergeEnvNumber("VX_MERGE_SEED", 1480);
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  // A round here costs more, so a third of the number is run: 600 by default.
  const unsigned rounds = MergeEnvNumber("VX_MERGE_ROUNDS", 1800) / 3;
  for (unsigned round = 0; round < rounds; ++round) {
    TRVDocument document(&Style);
    const int items = 1 + static_cast<int>(random() % 6);
    for (int i = 0; i < items; ++i) {
      const int kind = static_cast<int>(random() % 8);
      std::string spec = std::string(1, "|~+"[random() % 3]);
      if (kind == 0) {
        spec += "#break";
      } else if (kind == 1) {
        spec += "#table:{FileAs};{if equal}{Country}{value:France}{begin}x";
      } else {
        // No pieces at all is a valid draw and gives an empty text item.
        for (int k = static_cast<int>(random() % 6); k > 0; --k) spec += pieces[random() % pieces.size()];
      }
      AddSpec(document.RVData, spec, static_cast<Integer>(random() % 2));
    }
    const std::string before = Render(document.RVData);
    ASSERT_NO_THROW(MergeData(document.RVData, Fields)) << before;
    TCustomRVData& data = document.RVData;
    ASSERT_GE(data.ItemCount(), 1) << before;
    // The first spec may begin with "~" or "+", yet the merged document must open with a
    // paragraph.
    EXPECT_TRUE(data.IsParaStart(0)) << before;
    const std::string after = Render(data);
    // With braces left over, a second merge may rightly change the text, as a "{FileAs}" kept
    // behind "{begin}" would then be read. Only results without braces are compared.
    if (after.find('{') == std::string::npos && after.find('}') == std::string::npos) {
      MergeData(data, Fields);
      EXPECT_EQ(Render(data), after) << before;
    }
  }
}

// ---- the values of a contact --------------------------------------------------------------

class ContactFieldsTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Skipping returns from SetUp at once, so no database is opened, and the test body does not
    // run.
    if (DefaultsTemplate().empty()) GTEST_SKIP() << "the build made no template of new databases";
    ASSERT_TRUE(Under.Dm.OpenDatabaseFile(Under.CopyOfTemplate("merge.vxm")));
    Under.SignInAsAdministrator();
  }
  TDataModuleUnderTest Under;
};

TEST_F(ContactFieldsTest, FieldValuesOfTheCurrentContact) {
  TPlixDBTable& contacts = Under.Dm.Table("Contacts");
  contacts.Append();
  contacts.SetWideString("FileAs", u"Lindqvist, Åsa");
  contacts.SetWideString("BusinessAddressCity", u"Malmö");
  contacts.SetDateTime("Birthday", EncodeDate(1980, 5, 17));
  // The value 1.0 counts as no date: the code "Anniversary" is expected to give an empty text.
  contacts.SetDateTime("Anniversary", 1.0);
  // Each line holds a name, a tab and a value. Of the two "Pet" lines the first counts. These
  // names are matched with their case, so "pet" finds nothing, while "fileas" does find the
  // table's field.
  contacts.SetWideMemo("ExtraFields", u"Shoe size\t38\r\nPet\tCat\r\nPet\tDog");
  contacts.SetInteger("Folder", Under.Dm.GetTopFolderId(600));
  contacts.Post();
  const TDateTime fixed = EncodeDate(2026, 3, 4) + EncodeTime(14, 5, 0, 0);
  // The clock is handed in as a function, so the Sys codes give a fixed time and not that of the
  // run.
  TContactMergeFields fields(contacts, [fixed] { return fixed; });
  const struct {
    const char16_t* Code;
    WideString Expected;
  } cases[] = {
      {u"Sys.CurrentTime", UTF8Decode(TimeToShortText(fixed))},
      {u"Sys.ShortDate", UTF8Decode(FormatDateTime("ddddd", fixed))},
      {u"Sys.LongDate", UTF8Decode(FormatDateTime("dddddd", fixed))},
      {u"FullBusinessAddress", u"Malmö\r\n"},
      {u"FileAs", u"Lindqvist, Åsa"},
      {u"fileas", u"Lindqvist, Åsa"},
      {u"Birthday", UTF8Decode(DateTimeToShortText(EncodeDate(1980, 5, 17)))},
      {u"Anniversary", u""},
      {u"Pet", u"Cat"},
      {u"Shoe size", u"38"},
      {u"pet", u""},
      {u"Nothing Here", u""},
  };
  for (const auto& c : cases) EXPECT_EQ(fields.GetFieldValue(c.Code), c.Expected) << UTF8Encode(c.Code);
  // The expected long date above comes from the same formatting function; this check makes sure
  // that the result really holds a date.
  EXPECT_NE(UTF8Encode(fields.GetFieldValue(u"Sys.LongDate")).find("2026"), std::string::npos);
}

}  // namespace
