/*
 * Checks the string list: sorted insertion and search, the delimited and line-based text forms,
 * name and value lines, attached objects, change events, copying, and streams and files. A list's
 * content is compared as a plain vector of strings, which covers count, order and spelling at
 * once. Many tests are tables of cases with a fresh list for each row; where a table shares one
 * list, as with the change events, the rows build on each other and their order matters.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "platform/rtl/Exception.h"
#include "RaisedMessage.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/Streams.h"

namespace {

using TLines = std::vector<AnsiString>;

TLines Lines(const TStrings& list) {
  TLines lines;
  for (Integer i = 0; i < list.Count(); ++i) lines.push_back(list[i]);
  return lines;
}

// Clear drops the lines but not the settings, so a delimiter or quote character set beforehand
// still applies to the new lines.
void Fill(TStrings& list, const TLines& lines) {
  list.Clear();
  for (const auto& s : lines) list.Add(s);
}


TEST(StringListTest, SortedListsAndDuplicates) {
  struct TCase {
    TDuplicates Duplicates;
    TLines Expected;
    Integer IndexOfLastAdd;
  } cases[] = {
      {dupIgnore, {"apple", "Pear", "plum"}, 1},
      {dupAccept, {"apple", "pear", "Pear", "plum"}, 1},
  };
  // Under dupIgnore the first spelling stays and Add returns its index, 1. Under dupAccept the new
  // "pear" goes in front of its equal, which is also index 1.
  for (const auto& c : cases) {
    TStringList list;
    list.SetSorted(true);
    list.SetDuplicates(c.Duplicates);
    list.Add("Pear");
    list.Add("plum");
    list.Add("apple");
    EXPECT_EQ(list.Add("pear"), c.IndexOfLastAdd);  // equal to "Pear" without regard to case
    EXPECT_EQ(Lines(list), c.Expected);
  }

  TStringList strict;
  strict.SetSorted(true);
  strict.SetDuplicates(dupError);
  strict.Add("b");
  EXPECT_EQ(RaisedMessage<EStringListError>([&] { strict.Add("B"); }), "String list does not allow duplicates");
  // The refused line must not have been stored.
  EXPECT_EQ(Lines(strict), TLines{"b"});
}

TEST(StringListTest, FindAndIndexOfOnASortedList) {
  TStringList list;
  Fill(list, {"delta", "alpha", "charlie", "bravo"});
  EXPECT_EQ(list.IndexOf("CHARLIE"), 2);  // unsorted: a linear search
  list.SetSorted(true);
  EXPECT_EQ(Lines(list), (TLines{"alpha", "bravo", "charlie", "delta"}));

  // When the text is missing, Index is the place where it would have to go: "bz" falls between
  // "bravo" at 1 and "charlie" at 2, so 2, and "echo" goes past the end, at 4.
  struct TCase {
    const char* Text;
    bool Found;
    Integer Index;
  } cases[] = {{"alpha", true, 0}, {"Delta", true, 3}, {"aardvark", false, 0},
               {"bz", false, 2},   {"echo", false, 4}};
  for (const auto& c : cases) {
    // Starts at a value that is no valid index, so a Find that left it unset would show.
    Integer index = -1;
    EXPECT_EQ(list.Find(c.Text, index), c.Found) << c.Text;
    EXPECT_EQ(index, c.Index) << c.Text;
    EXPECT_EQ(list.IndexOf(c.Text), c.Found ? c.Index : -1) << c.Text;
  }

  // Insert and Put name a place themselves, which could break the order that a search in a sorted
  // list relies on.
  EXPECT_EQ(RaisedMessage<EStringListError>([&] { list.Insert(0, "x"); }), "Operation not allowed on sorted list");
  EXPECT_EQ(RaisedMessage<EStringListError>([&] { list.Put(0, "x"); }), "Operation not allowed on sorted list");
  list.SetSorted(false);
  list.Insert(0, "zulu");
  EXPECT_EQ(list[0], "zulu");
}

TEST(StringListTest, ChangingCaseSensitivityResortsASortedList) {
  TStringList list;
  list.SetSorted(true);
  list.SetDuplicates(dupAccept);
  list.Add("A");
  list.Add("a");  // equal without regard to case: goes in front of "A"
  EXPECT_EQ(Lines(list), (TLines{"a", "A"}));

  list.Clear();
  list.Add("b");
  list.Add("B");
  EXPECT_EQ(Lines(list), (TLines{"B", "b"}));
  // The new order has to be in place at once, since nothing is added and no sort is requested
  // before the check.
  list.SetCaseSensitive(true);  // lower case sorts first under the fixed collation
  EXPECT_EQ(Lines(list), (TLines{"b", "B"}));
  EXPECT_EQ(list.IndexOf("B"), 1);
  EXPECT_EQ(list.IndexOf("b"), 0);
}

TEST(StringListTest, IndexErrors) {
  TStringList list;
  Fill(list, {"a", "b"});
  // The list has two lines. Insert is tried at 3 because index 2 would append, while Get already
  // fails at 2. For Exchange the message names the index that is out of range, not the first
  // argument.
  struct TCase {
    std::function<void()> Action;
    const char* Message;
  } cases[] = {
      {[&] { list.Get(2); }, "List index out of bounds (2)"},
      {[&] { list.Delete(-1); }, "List index out of bounds (-1)"},
      {[&] { list.Insert(3, "c"); }, "List index out of bounds (3)"},
      {[&] { list.GetObject(5); }, "List index out of bounds (5)"},
      {[&] { list.Exchange(0, 2); }, "List index out of bounds (2)"},
      {[&] { list.Names(2); }, "List index out of bounds (2)"},
  };
  for (const auto& c : cases) EXPECT_EQ(RaisedMessage<EStringListError>(c.Action), c.Message);
}

TEST(StringListTest, CommaTextRoundTrips) {
  // An item is quoted when it holds a blank, a control character, a quote or a comma, and a quote
  // inside it is doubled. An empty item is normally written as nothing, but a list of one empty
  // line becomes a pair of quotes, since empty text already stands for a list with no lines.
  struct TCase {
    TLines Lines;
    const char* Text;
  } cases[] = {
      {{"a", "b c", "d\"e", "", "f,g"}, "a,\"b c\",\"d\"\"e\",,\"f,g\""},
      {{""}, "\"\""},
      {{}, ""},
      {{"tab\there", "line\r\nbreak"}, "\"tab\there\",\"line\r\nbreak\""},
      {{"", ""}, ","},
      {{"plain", "123"}, "plain,123"},
  };
  for (const auto& c : cases) {
    TStringList list;
    Fill(list, c.Lines);
    EXPECT_EQ(list.CommaText(), c.Text);
    TStringList back;
    back.SetCommaText(c.Text);
    EXPECT_EQ(Lines(back), c.Lines) << c.Text;
  }
}

TEST(StringListTest, CommaTextParsing) {
  // Blanks separate items as commas do, but blanks around a comma add no item. A comma at either
  // end leaves an empty item beside it. A closing quote ends its item even without a separator, so
  // "ab"cd,e gives three, and an unclosed quote takes the rest of the text, comma included.
  struct TCase {
    const char* Text;
    TLines Lines;
  } cases[] = {
      {"a b", {"a", "b"}},
      {"  a ,  b  ", {"a", "b"}},
      {"a,", {"a", ""}},
      {",a", {"", "a"}},
      {"a,,b", {"a", "", "b"}},
      {"a, ,b", {"a", "", "b"}},
      {"\"x\"\"y\"", {"x\"y"}},
      {"\"ab\"cd,e", {"ab", "cd", "e"}},
      {"\"unterminated, text", {"unterminated, text"}},
      {"\"\",\"\"", {"", ""}},
      {"   ", {}},
  };
  for (const auto& c : cases) {
    TStringList list;
    // A line that must be gone afterwards, since parsing replaces the content.
    list.Add("old");
    list.SetCommaText(c.Text);
    EXPECT_EQ(Lines(list), c.Lines) << c.Text;
  }
}

TEST(StringListTest, DelimitedTextWithOtherDelimiterAndQuote) {
  TStringList list;
  list.SetDelimiter(';');
  list.SetQuoteChar('\'');
  Fill(list, {"a b", "c;d", "e'f", "g,h"});
  // The comma is an ordinary character here, so "g,h" stays bare, while the blank, the semicolon
  // and the single quote each force quoting.
  EXPECT_EQ(list.DelimitedText(), "'a b';'c;d';'e''f';g,h");
  // CommaText uses its own syntax and leaves the list's settings alone.
  EXPECT_EQ(list.CommaText(), "\"a b\",c;d,e'f,\"g,h\"");
  EXPECT_EQ(list.Delimiter(), ';');
  EXPECT_EQ(list.QuoteChar(), '\'');

  TStringList back;
  back.SetDelimiter(';');
  back.SetQuoteChar('\'');
  back.SetDelimitedText(list.DelimitedText());
  EXPECT_EQ(Lines(back), Lines(list));
  back.SetCommaText("x,y");
  // Parsing with the comma syntax must put the list's own delimiter back.
  EXPECT_EQ(back.Delimiter(), ';');
}

TEST(StringListTest, TextSplitsAtEveryLineBreakAndJoinsWithCrLf) {
  // CR LF counts as one break, but LF CR as two, which leaves an empty line between. A break at
  // the end closes the last line and adds no empty one; a last line without a break still counts.
  struct TCase {
    const char* Text;
    TLines Lines;
  } cases[] = {
      {"a\r\nb\nc\rd\r\n", {"a", "b", "c", "d"}},
      {"a\n\rb", {"a", "", "b"}},
      {"\r\n\r\n", {"", ""}},
      {"last", {"last"}},
      {"", {}},
  };
  for (const auto& c : cases) {
    TStringList list;
    list.SetText(c.Text);
    EXPECT_EQ(Lines(list), c.Lines) << c.Text;
  }
  TStringList list;
  Fill(list, {"a", "", "b"});
  // The last line gets a break too, so an empty line in the middle survives a round trip.
  EXPECT_EQ(list.Text(), "a\r\n\r\nb\r\n");
  list.Clear();
  EXPECT_EQ(list.Text(), "");
}

TEST(StringListTest, NamesAndValues) {
  TStringList list;
  // The first separator splits a line, so the value of "y=2=3" is "2=3". A line without one has
  // neither name nor value, while "=v" has an empty name and a value.
  Fill(list, {"x=1", "y=2=3", "plain", "=v", "Key=old"});
  const TLines names = {"x", "y", "", "", "Key"};
  const TLines values = {"1", "2=3", "", "v", "old"};
  for (Integer i = 0; i < list.Count(); ++i) {
    EXPECT_EQ(list.Names(i), names[i]) << i;
    EXPECT_EQ(list.ValueFromIndex(i), values[i]) << i;
  }
  EXPECT_EQ(list.Values("Y"), "2=3");  // names compare without regard to case
  EXPECT_EQ(list.Values("plain"), "");
  EXPECT_EQ(list.IndexOfName("KEY"), 4);
  EXPECT_EQ(list.IndexOfName("missing"), -1);
  // A negative index gives an empty value here, whereas Names raises for an index out of range.
  EXPECT_EQ(list.ValueFromIndex(-1), "");

  list.SetValue("key", "new");
  // The line was found without regard to case and rewritten with the caller's spelling of the
  // name.
  EXPECT_EQ(list[4], "key=new");
  list.SetValue("z", "26");
  // An unknown name is appended; there were five lines, so it lands at index 5.
  EXPECT_EQ(list[5], "z=26");
  list.SetValue("x", "");  // an empty value deletes the line
  EXPECT_EQ(list.IndexOfName("x"), -1);
  // With the "x" line deleted, "y" has moved up to index 0. Its name is kept and its value
  // replaced.
  list.SetValueFromIndex(0, "two");
  EXPECT_EQ(list[0], "y=two");
  list.SetValueFromIndex(-1, "appended");
  EXPECT_EQ(list[list.Count() - 1], "=appended");

  list.SetNameValueSeparator(':');
  // Lines are split at the separator in force when they are read, so this one is found by its
  // colon.
  list.Add("host:example");
  EXPECT_EQ(list.Values("HOST"), "example");
}

TEST(StringListTest, ObjectsTravelWithTheirStrings) {
  TStringList list;
  // These live on the stack, so the list may point to them but must not delete them.
  TObject one, two, three;
  list.AddObject("c", &three);
  list.AddObject("a", &one);
  list.AddObject("b", &two);
  // Turns c, a, b into a, c, b, with the objects moving along.
  list.Exchange(0, 1);
  EXPECT_EQ(list.Objects(0), &one);
  list.SetSorted(true);
  EXPECT_EQ(Lines(list), (TLines{"a", "b", "c"}));
  EXPECT_EQ(list.Objects(0), &one);
  EXPECT_EQ(list.Objects(1), &two);
  EXPECT_EQ(list.Objects(2), &three);
  list.PutObject(1, nullptr);
  EXPECT_EQ(list.Objects(1), nullptr);
}

TEST(StringListTest, CustomSortOrdersEqualItemsAsTheOriginalDoes) {
  TStringList list;
  Fill(list, {"b1", "a1", "b2", "a2"});
  // The callback gets indexes, not strings, so it has to read the lines through the list as they
  // stand at that moment of the sort.
  list.CustomSort([](TStringList* l, Integer i, Integer j) {
    return static_cast<Integer>((*l)[i][0]) - static_cast<Integer>((*l)[j][0]);
  });
  // Only the first letter counts; worked through the partition exchange by hand.
  EXPECT_EQ(Lines(list), (TLines{"a2", "a1", "b1", "b2"}));
}

TEST(StringListTest, ChangeEventsAroundEveryChangeAndOncePerUpdate) {
  TStringList list;
  AnsiString log;
  // The log gets "<" before a change and ">" after it, so "<>" means exactly one pair in the right
  // order.
  list.OnChanging = [&](TObject* sender) {
    EXPECT_EQ(sender, &list);
    log += "<";
  };
  list.OnChange = [&](TObject*) { log += ">"; };

  // The rows share one list, so each Action works on what the one before left behind. The second
  // Clear and the Sort log nothing because the first Clear emptied the list.
  struct TStep {
    std::function<void()> Action;
    const char* Log;
  } steps[] = {
      {[&] { list.Add("a"); }, "<>"},
      {[&] { list.Insert(0, "b"); }, "<>"},
      {[&] { list.Put(0, "c"); }, "<>"},
      {[&] { list.Exchange(0, 1); }, "<>"},
      {[&] { list.Delete(0); }, "<>"},
      {[&] { list.SetText("x\ny\nz"); }, "<>"},
      {[&] { list.SetCommaText("p,q"); }, "<>"},
      {[&] {
         list.BeginUpdate();
         list.Add("1");
         // Updates nest: the inner EndUpdate must not fire, because the outer update is still
         // open. Three additions give one pair.
         list.BeginUpdate();
         list.Add("2");
         list.EndUpdate();
         list.Add("3");
         list.EndUpdate();
       },
       "<>"},
      {[&] { list.Clear(); }, "<>"},
      {[&] { list.Clear(); }, ""},  // nothing to clear
      {[&] { list.Sort(); }, ""},   // nothing to sort
  };
  for (const auto& s : steps) {
    log.clear();
    s.Action();
    EXPECT_EQ(log, s.Log);
  }
}

TEST(StringListTest, AssignCopiesStringsObjectsAndSyntax) {
  TStringList source;
  TObject tag;
  source.AddObject("b", &tag);
  source.Add("a");
  source.SetDelimiter('|');
  TStringList target;
  target.Add("old");
  target.SetSorted(true);
  target.Assign(&source);
  EXPECT_EQ(Lines(target), (TLines{"a", "b"}));  // sorted on the way in
  EXPECT_EQ(target.Objects(1), &tag);
  EXPECT_EQ(target.Delimiter(), '|');

  // Assigning a list to itself must not clear the lines before they are copied.
  target.Assign(&target);
  EXPECT_EQ(Lines(target), (TLines{"a", "b"}));

  // A class that cannot copy itself to a list, so neither side handles the assignment and the
  // conversion error is raised.
  class TOther : public TPersistent {
    VX_CLASS(TOther, TPersistent)
  } other;
  EXPECT_EQ(RaisedMessage<EConvertError>([&] { target.Assign(&other); }), "Cannot assign a TOther to a TStringList");
}

TEST(StringListTest, StreamsCarryTheText) {
  TStringList list;
  Fill(list, {"one", "two"});
  TMemoryStream stream;
  stream.WriteBuffer("head", 4);
  list.SaveToStream(stream);
  // 4 bytes of "head" plus 5 for each line with its CR LF: 4 + 5 + 5 = 14. Saving writes at the
  // current position and keeps what is before it.
  EXPECT_EQ(stream.Size(), 14);

  stream.SetPosition(4);  // loads from the position to the end
  TStringList back;
  back.LoadFromStream(stream);
  EXPECT_EQ(Lines(back), (TLines{"one", "two"}));
  stream.SetPosition(0);
  back.LoadFromStream(stream);
  // No line break separates "head" from the first line, so the two run together.
  EXPECT_EQ(Lines(back), (TLines{"headone", "two"}));
}

TEST(StringListTest, FilesUnderUtf8Names) {
  const char* tmp = std::getenv("VX_TEST_TMP");
  const auto dir = std::filesystem::path(tmp != nullptr ? tmp : "/tmp") / "StringListFileTest";
  std::filesystem::create_directories(dir);
  const AnsiString name = (dir / "Liste \xE2\x82\xAC.txt").string();

  TStringList list;
  // The literal is split because "c" is a hex digit and would otherwise join the \xA9 escape.
  Fill(list, {"first", "s\xC3\xA9" "cond"});
  list.SaveToFile(name);
  // Binary mode keeps the CR LF pairs and the UTF-8 bytes as they are on disk.
  std::ifstream in(name, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes, "first\r\ns\xC3\xA9" "cond\r\n");

  TStringList back;
  back.LoadFromFile(name);
  EXPECT_EQ(Lines(back), Lines(list));
  // Removing the directory makes the next load fail at opening the file.
  std::filesystem::remove_all(dir);
  EXPECT_THROW(back.LoadFromFile(name), EFOpenError);
  EXPECT_EQ(Lines(back), Lines(list));  // a failed load keeps the lines
}

}  // namespace
