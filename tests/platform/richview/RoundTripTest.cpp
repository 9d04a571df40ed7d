#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "RichViewTestSupport.h"
#include "platform/rtl/Streams.h"
#include "platform/richview/RVFStream.h"
#include "platform/richview/RVGraphics.h"
#include "platform/richview/RichViewXML.h"
#include "tests/support/EnvNumber.h"
#include "tests/support/TestFolder.h"

using namespace rvtest;

namespace {

// The RELAX NG schema of the stored body, as the format's document gives it.
std::string SchemaFile(const TTestFolder& Folder) {
  std::ifstream in(std::getenv("RVXML_DOC"));
  std::string line, schema;
  bool inside = false;
  while (std::getline(in, line)) {
    if (!inside && line.rfind("<grammar", 0) == 0) inside = true;
    if (inside) schema += line + "\n";
    if (inside && line.rfind("</grammar>", 0) == 0) break;
  }
  const std::string path = Folder / "rvxml.rng";
  std::ofstream(path) << schema;
  return path;
}

// xmllint's verdict on a stored body.
bool ValidAgainstSchema(const std::string& Xml, const TTestFolder& Folder, const std::string& Schema) {
  const std::string path = Folder / "body.xml";
  std::ofstream(path, std::ios::binary) << Xml;
  const std::string cmd = "xmllint --noout --relaxng '" + Schema + "' '" + path + "' >'" + (Folder / "lint.txt") + "' 2>&1";
  return std::system(cmd.c_str()) == 0;
}

std::string LintOutput(const TTestFolder& Folder) {
  std::ifstream in(Folder / "lint.txt");
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

// Random documents (styles, runs with characters beyond the Basic Multilingual
// Plane and 8-bit text, tags, checkpoints, pictures of every kind, bullets,
// hotspots, breaks, list markers, nested tables with merges, controls holding
// documents) saved in both forms and read back item by item. The XML of the
// first rounds is checked against the schema. VX_RICHVIEW_SEED and
// VX_RICHVIEW_ROUNDS make the long runs of scripts/fuzz.
TEST(RoundTrip, RandomDocumentsSurviveBothForms) {
  RegisterTestControls();
  const unsigned seed = EnvNumber("VX_RICHVIEW_SEED", 20261219);
  const unsigned rounds = EnvNumber("VX_RICHVIEW_ROUNDS", 60);
  std::printf("rich-text round trips: seed %u, %u rounds\n", seed, rounds);
  std::mt19937 random(seed);
  TTestFolder folder("rvxml");
  const std::string schema = SchemaFile(folder);
  for (unsigned round = 0; round < rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round) + " of seed " + std::to_string(seed));
    TRVStyle style;
    TRVDocument doc(&style);
    doc.RVFOptions.Include(rvfoSaveDocProperties).Include(rvfoLoadDocProperties);
    RandomDocument(random, style, doc);

    const AnsiString rvf = SaveRVF(doc);
    TRVStyle style2;
    TRVDocument back(&style2);
    back.RVFOptions = doc.RVFOptions;
    ASSERT_NO_THROW(LoadRVF(back, rvf));
    ExpectSameStyles(style, style2);
    ExpectSameData(doc.RVData, back.RVData, "rvf");
    EXPECT_EQ(back.Color, doc.Color);
    EXPECT_EQ(back.BackgroundStyle, doc.BackgroundStyle);
    EXPECT_TRUE(back.Layout == doc.Layout);
    EXPECT_TRUE(back.DocProperties == doc.DocProperties);
    EXPECT_EQ(SaveRVF(back), rvf) << "a document read back writes the same bytes";

    TRichViewXML xml;
    xml.RichView = &doc;
    const AnsiString body = xml.SaveToString();
    if (round < 6) EXPECT_TRUE(ValidAgainstSchema(body, folder, schema)) << LintOutput(folder);
    TRVStyle style3;
    TRVDocument fromXml(&style3);
    xml.RichView = &fromXml;
    ASSERT_NO_THROW(xml.LoadFromString(body));
    ExpectSameStyles(style, style3);
    ExpectSameData(doc.RVData, fromXml.RVData, "rvxml");
    EXPECT_EQ(fromXml.Color, doc.Color);
    EXPECT_EQ(fromXml.BackgroundStyle, doc.BackgroundStyle);
    EXPECT_EQ(xml.SaveToString(), body);
    if (HasFatalFailure()) return;
  }
}

// A stored document cut at every byte never loads, never crashes, and leaves
// the document empty; flipped bytes load or fail cleanly.
TEST(RoundTrip, DamagedNativeFormFailsCleanly) {
  RegisterTestControls();
  std::mt19937 random(77);
  TRVStyle style;
  TRVDocument doc(&style);
  TRandomDocumentOptions o;
  o.MaxItems = 10;
  RandomDocument(random, style, doc, o);
  const AnsiString rvf = SaveRVF(doc);
  TRVStyle s2;
  TRVDocument back(&s2);
  back.RVData.AddNLW(u"before", 0, 0);
  for (std::size_t cut = 0; cut < rvf.size(); ++cut) {
    EXPECT_THROW(LoadRVF(back, rvf.substr(0, cut)), ERichViewError) << "cut at " << cut;
    EXPECT_EQ(back.RVData.ItemCount(), 0) << "cut at " << cut;
  }
  const unsigned rounds = EnvNumber("VX_RICHVIEW_ROUNDS", 60) * 20;
  for (unsigned i = 0; i < rounds; ++i) {
    AnsiString bad = rvf;
    for (int k = 0; k < 3; ++k) bad[random() % bad.size()] = static_cast<char>(random());
    try {
      LoadRVF(back, bad);
    } catch (const ERichViewError&) {
      EXPECT_EQ(back.RVData.ItemCount(), 0);
    } catch (const EInvalidGraphic&) {
      ADD_FAILURE() << "a damaged picture escaped";
    }
  }
}

namespace {

// The smallest document of the native form, with the items section's body
// given.
AnsiString NativeWithItems(const AnsiString& ItemsBody) {
  AnsiString s("\x89RVF\r\n\x1A\n", 8);
  s += AnsiString("\x01\x00", 2);
  s += '\x07';
  const Cardinal n = static_cast<Cardinal>(ItemsBody.size());
  for (int i = 0; i < 4; ++i) s += static_cast<char>(n >> (8 * i));
  s += ItemsBody;
  s += '\0';
  return s;
}

AnsiString Le32(Cardinal v) {
  AnsiString s;
  for (int i = 0; i < 4; ++i) s += static_cast<char>(v >> (8 * i));
  return s;
}

}  // namespace

// Counts and lengths near 2^31 and beyond what the input holds fail before
// anything that size is reserved.
TEST(RoundTrip, HugeCountsFailWithoutAllocating) {
  const AnsiString header = AnsiString("\x00\x01", 2) + Le32(0) + Le32(0) + Le32(0);  // text, para start, style 0, para 0
  const AnsiString cases[] = {
      Le32(0x7FFFFFFF),                                 // item count
      Le32(0xFFFFFFFF),                                 // item count
      Le32(1) + header + Le32(0x7FFFFFF0),              // tag length (units)
      Le32(1) + AnsiString("\x00\x11", 2) + Le32(0) + Le32(0) + Le32(0) + Le32(0x80000000),  // text length
      Le32(1) + AnsiString("\x08\x01", 2) + Le32(0) + Le32(0) + Le32(0) + Le32(1) + Le32(1) + Le32(1) + Le32(1) +
          Le32(1) + Le32(1) + Le32(1) + Le32(1) + Le32(1) + Le32(1) + Le32(1) + Le32(1) + Le32(1) +
          AnsiString("\x00\x00", 2) + Le32(0x7FFFFFFF) + Le32(0x7FFFFFFF),  // a table of 2^62 cells
  };
  TRVStyle style;
  TRVDocument doc(&style);
  for (const auto& body : cases) EXPECT_THROW(LoadRVF(doc, NativeWithItems(body)), ERichViewError);
}

// XML that is not a stored body: badly nested, another root, tables nested
// 500 deep, numbers that are not numbers. Unknown elements nested 500 deep
// are passed over.
TEST(RoundTrip, DamagedXmlFailsCleanly) {
  TRVStyle style;
  TRVDocument doc(&style);
  TRichViewXML xml;
  xml.RichView = &doc;
  std::string deepTables = "<rvxml><items>";
  for (int i = 0; i < 500; ++i) deepTables += "<table rows=\"1\" cols=\"1\"><row><cell>";
  for (int i = 0; i < 500; ++i) deepTables += "</cell></row></table>";
  deepTables += "</items></rvxml>";
  const std::string cases[] = {
      "<rvxml><items><text>a</items></text></rvxml>",
      "<other/>",
      "",
      "<rvxml><items><text style=\"x1\">a</text></items></rvxml>",
      "<rvxml><items><picture class=\"TPngImage\">***</picture></items></rvxml>",
      "<rvxml><items><table rows=\"2\" cols=\"1\"><row><cell/></row></table></items></rvxml>",
      "<rvxml><items><table rows=\"1\" cols=\"2\"><row><cell colspan=\"3\"/><merged/></row></table></items></rvxml>",
      deepTables,
  };
  for (const auto& c : cases) {
    doc.RVData.AddNLW(u"before", 0, 0);
    EXPECT_THROW(xml.LoadFromString(c), ERichViewError) << c.substr(0, 80);
    EXPECT_EQ(doc.RVData.ItemCount(), 0);
  }
  std::string deepUnknown = "<rvxml><items><text>a</text>";
  for (int i = 0; i < 500; ++i) deepUnknown += "<x>";
  for (int i = 0; i < 500; ++i) deepUnknown += "</x>";
  deepUnknown += "</items></rvxml>";
  ASSERT_NO_THROW(xml.LoadFromString(deepUnknown));
  EXPECT_EQ(doc.RVData.ItemCount(), 1);

  // Stored bodies with bytes flipped, cut or repeated load or fail cleanly.
  RegisterTestControls();
  std::mt19937 random(EnvNumber("VX_RICHVIEW_SEED", 5));
  TRVStyle style2;
  TRVDocument source(&style2);
  RandomDocument(random, style2, source);
  xml.RichView = &source;
  const AnsiString body = xml.SaveToString();
  xml.RichView = &doc;
  const unsigned rounds = EnvNumber("VX_RICHVIEW_ROUNDS", 60) * 10;
  for (unsigned i = 0; i < rounds; ++i) {
    AnsiString bad = body;
    const std::size_t at = random() % bad.size();
    switch (random() % 3) {
      case 0: bad[at] = "<>\"/=&;x\x00\xFF"[random() % 10]; break;
      case 1: bad.resize(at); break;
      default: bad.insert(at, bad.substr(at, random() % 200)); break;
    }
    try {
      xml.LoadFromString(bad);
    } catch (const ERichViewError&) {
      EXPECT_EQ(doc.RVData.ItemCount(), 0);
    }
  }
}
