// The 2.1 line writer: its exact output for plain values, its switch to
// QUOTED-PRINTABLE, its folding, and cards made of its lines read back by the
// project's reader and by an independent one (python3-vobject).
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "VCardTestSupport.h"
#include "platform/rtl/Strings.h"
#include "platform/vcard/VCardPropertyLine.h"
#include "tests/support/TestFolder.h"

namespace {

TEST(VCardPropertyLine, PlainValuesAreWrittenAsTheyAreWithEscapes) {
  // Components are joined with ";", so an empty one still leaves its separator: the five of N give
  // "Lee;Ann;;Dr.;". A ";" or "\" inside a component gets a backslash, which keeps it apart from a
  // separator, while a comma and a tab pass unchanged.
  const struct {
    AnsiString Name;
    std::vector<AnsiString> Parameters;
    std::vector<WideString> Components;
    AnsiString Expected;
  } cases[] = {
      {"TEL", {"WORK", "VOICE"}, {u"555-1234"}, "TEL;WORK;VOICE:555-1234"},
      {"N", {}, {u"Lee", u"Ann", u"", u"Dr.", u""}, "N:Lee;Ann;;Dr.;"},
      {"NOTE", {}, {u"a;b\\c"}, "NOTE:a\\;b\\\\c"},
      {"FN", {}, {u""}, "FN:"},
      {"ORG", {}, {u"tab\tinside, comma"}, "ORG:tab\tinside, comma"},
      {"ADR", {"WORK"}, {u"", u"office", u"1 Road", u"Town", u"", u"", u""}, "ADR;WORK:;office;1 Road;Town;;;"},
  };
  for (const auto& c : cases) EXPECT_EQ(VCardPropertyLine(c.Name, c.Parameters, c.Components), c.Expected);
}

TEST(VCardPropertyLine, LineBreaksAndNonAsciiSwitchToQuotedPrintableUtf8) {
  EXPECT_EQ(VCardPropertyLine("FN", {}, {u"Jürgen"}), "FN;ENCODING=QUOTED-PRINTABLE;CHARSET=UTF-8:J=C3=BCrgen");
  // 76 characters exactly: the last line needs no room for a soft break.
  EXPECT_EQ(VCardPropertyLine("ADR", {"HOME"}, {u"", u"", u"1 Road\r\nFlat", u"a=b "}),
            "ADR;HOME;ENCODING=QUOTED-PRINTABLE;CHARSET=UTF-8:;;1 Road=0D=0AFlat;a=3Db=20");
  // One character more than the case above would need 77, so the line breaks before "=20": 74
  // characters and the "=" of the soft break make 75. The code moves whole to the next line.
  EXPECT_EQ(VCardPropertyLine("ADR", {"HOME"}, {u"", u"", u"1 Road\r\nFlat", u"a=bc "}),
            "ADR;HOME;ENCODING=QUOTED-PRINTABLE;CHARSET=UTF-8:;;1 Road=0D=0AFlat;a=3Dbc=\r\n=20");
  // A control character is coded even though it is ASCII; the tab in the ORG case of the test
  // above stays plain.
  EXPECT_EQ(VCardPropertyLine("NOTE", {}, {u"\x01"}), "NOTE;ENCODING=QUOTED-PRINTABLE;CHARSET=UTF-8:=01");
}

TEST(VCardPropertyLine, QuotedPrintableLinesFoldAt76WithoutSplittingACode) {
  // The value starts with "ä", six characters once encoded as "=C3=A4", and mixes in the single
  // "x". Growing it one character at a time brings the fold to different places among the codes.
  for (std::size_t n = 1; n < 200; ++n) {
    WideString value;
    for (std::size_t i = 0; i < n; ++i) value += i % 3 == 0 ? u'ä' : u'x';
    const AnsiString line = VCardPropertyLine("NOTE", {}, {value});
    std::size_t start = 0;
    for (;;) {
      const std::size_t end = line.find("\r\n", start);
      const AnsiString piece = line.substr(start, end == AnsiString::npos ? AnsiString::npos : end - start);
      ASSERT_LE(piece.size(), 76u) << n;
      if (end == AnsiString::npos) break;
      ASSERT_EQ(piece.back(), '=') << "a soft break ends every line but the last";
      // The search starts one before the last character to pass over the "=" of the soft break
      // itself. The last code found must end before that sign: in "=C3=" it starts at 0 and 0 + 3
      // <= 3 holds, while in "=C=" 3 <= 2 fails.
      const std::size_t eq = piece.rfind('=', piece.size() - 2);
      ASSERT_TRUE(eq == AnsiString::npos || eq + 3 <= piece.size() - 1) << "a code was split: " << piece;
      start = end + 2;
    }
    // The reader takes the folded value back whole.
    const TIdVCard card = ReadCardText("BEGIN:VCARD\r\nVERSION:2.1\r\n" + line + "\r\nEND:VCARD\r\n");
    ASSERT_EQ(card.Notes, std::vector<WideString>{value}) << n;
  }
}

// A card's properties as the peer read them: name and components, in order.
struct TPeerProperty {
  std::string Name;
  std::vector<WideString> Components;
};

// Runs the peer script once over the given paths and parses what it prints: a line whose first
// field is "file" opens a card, and each further line is one property, its name and then its
// components in hex, separated by tabs. On trouble it adds a test failure and returns the cards
// read so far, perhaps none, so the caller has to check their number before indexing.
std::vector<std::vector<TPeerProperty>> ReadWithPeer(const std::vector<std::string>& Paths) {
  std::vector<std::vector<TPeerProperty>> cards;
  const char* script = std::getenv("VCARD_PEER");
  if (script == nullptr) {
    ADD_FAILURE() << "VCARD_PEER is not set";
    return cards;
  }
  // Debian's own Python, where python3-vobject is installed.
  std::string command = std::string("/usr/bin/python3 '") + script + "'";
  for (const std::string& path : Paths) command += " '" + path + "'";
  // Error output joins the same pipe, so a Python traceback shows up in the failure messages
  // below.
  command += " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    ADD_FAILURE() << "cannot run " << command;
    return cards;
  }
  std::string output;
  char buffer[4096];
  std::size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  EXPECT_EQ(pclose(pipe), 0) << output;
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    // A line of "N", tab, "4C6565", tab gives three fields, the last one an empty component. Even
    // an empty line gives one field, which keeps fields[0] valid.
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
      const std::size_t tab = line.find('\t', start);
      fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
    if (fields[0] == "file") {
      cards.emplace_back();
      continue;
    }
    if (cards.empty()) {
      ADD_FAILURE() << "peer said: " << output;
      break;
    }
    TPeerProperty p{fields[0], {}};
    for (std::size_t i = 1; i < fields.size(); ++i) {
      AnsiString bytes;
      // Two hex digits make one byte, and the bytes are decoded together because one character may
      // span several: "C3BC" becomes "ü".
      for (std::size_t k = 0; k + 1 < fields[i].size(); k += 2)
        bytes += static_cast<char>(std::stoi(fields[i].substr(k, 2), nullptr, 16));
      p.Components.push_back(UTF8Decode(bytes));
    }
    cards.back().push_back(p);
  }
  return cards;
}

// Values the peer can take: it reads every 2.1 value by the 3.0 rules, where
// a comma separates values, so none is made here.
WideString PeerValue(std::mt19937& Random, bool Lines) {
  static const std::u16string alphabet = u"abcXYZ019 .-;\\:=!~'\"äöüßéñ€ЖЗ中文";
  WideString value;
  const int length = static_cast<int>(Random() % 50);
  for (int i = 0; i < length; ++i) {
    if (Lines && Random() % 12 == 0) value += u"\r\n";
    else value += alphabet[Random() % alphabet.size()];
  }
  // Surrounding blanks are trimmed by readers; keep the values firm.
  return Trim(value);
}

TEST(VCardPropertyLine, AnIndependentReaderTakesTheWrittenCardsBack) {
  std::mt19937 random(109);
  TTestFolder folder("vcard-peer");
  struct TExpected {
    std::vector<std::vector<WideString>> Properties;  // in card order: N, FN, ADR, NOTE, TITLE
  };
  std::vector<TExpected> expected;
  std::vector<std::string> paths;
  for (int n = 0; n < 40; ++n) {
    TExpected e;
    // A braced list is evaluated from left to right, so the fixed seed puts the same values in the
    // same components on each run.
    e.Properties.push_back({PeerValue(random, false), PeerValue(random, false), PeerValue(random, false),
                            PeerValue(random, false), PeerValue(random, false)});
    e.Properties.push_back({PeerValue(random, false)});
    // Card 0 has a fixed street, so a line break and a non-ASCII letter inside a structured value
    // are covered whatever the draws give.
    e.Properties.push_back({u"", u"office", n == 0 ? WideString(u"Hauptstraße 1\r\nHinterhaus") : PeerValue(random, true),
                            PeerValue(random, false), PeerValue(random, false), PeerValue(random, false),
                            PeerValue(random, false)});
    e.Properties.push_back({PeerValue(random, true)});
    e.Properties.push_back({PeerValue(random, false)});
    AnsiString text = "BEGIN:VCARD\r\nVERSION:2.1\r\n";
    text += VCardPropertyLine("N", {}, e.Properties[0]) + "\r\n";
    text += VCardPropertyLine("FN", {}, e.Properties[1]) + "\r\n";
    text += VCardPropertyLine("ADR", {"WORK"}, e.Properties[2]) + "\r\n";
    text += VCardPropertyLine("NOTE", {}, e.Properties[3]) + "\r\n";
    text += VCardPropertyLine("TITLE", {}, e.Properties[4]) + "\r\n";
    text += "END:VCARD\r\n";
    const std::string path = folder / ("card" + std::to_string(n) + ".vcf");
    WriteFileContent(path, text);
    paths.push_back(path);
    expected.push_back(e);

    // The project's reader agrees on the same text.
    const TIdVCard card = ReadCardText(text);
    EXPECT_EQ(card.Name.FamilyName, e.Properties[0][0]);
    EXPECT_EQ(card.FormattedName, e.Properties[1][0]);
    ASSERT_EQ(card.Addresses.size(), 1u);
    EXPECT_EQ(card.Addresses[0].StreetAddress, e.Properties[2][2]);
    EXPECT_EQ(card.Notes, std::vector<WideString>{e.Properties[3][0]});
    EXPECT_EQ(card.Title, e.Properties[4][0]);
  }
  // The peer gets the 40 files in one run, and its cards are matched to the expected ones by
  // position.
  const auto cards = ReadWithPeer(paths);
  ASSERT_EQ(cards.size(), expected.size());
  const char* names[] = {"N", "FN", "ADR", "NOTE", "TITLE"};
  for (std::size_t n = 0; n < cards.size(); ++n) {
    SCOPED_TRACE("card " + std::to_string(n));
    ASSERT_EQ(cards[n].size(), 5u);
    for (std::size_t p = 0; p < 5; ++p) {
      EXPECT_EQ(cards[n][p].Name, names[p]);
      // Components are compared as whole vectors, so the empty ones at the end of N or ADR count
      // too.
      EXPECT_EQ(cards[n][p].Components, expected[n].Properties[p]) << names[p];
    }
  }
}

}  // namespace
