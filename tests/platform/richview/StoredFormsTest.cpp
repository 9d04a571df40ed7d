#include <gtest/gtest.h>

#include "RichViewTestSupport.h"
#include "platform/rtl/CodePages.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/richview/RVFStream.h"
#include "platform/richview/RVGraphics.h"
#include "platform/richview/RVRtf.h"
#include "platform/richview/RVStoredBytes.h"
#include "platform/richview/RichViewXML.h"

using namespace rvtest;

namespace {

AnsiString Utf16le(const WideString& s, bool Bom) {
  AnsiString out = Bom ? AnsiString("\xFF\xFE", 2) : AnsiString();
  for (char16_t c : s) {
    out += static_cast<char>(c & 0xFF);
    out += static_cast<char>(c >> 8);
  }
  return out;
}

}  // namespace

// Bodies are written in UTF-8 and say so; bodies declared in another
// encoding (as earlier versions wrote them) are decoded as declared, and
// UTF-16LE without byte-order mark is read whatever its declaration says.
TEST(StoredForms, XmlEncodings) {
  TRVStyle s;
  TRVDocument doc(&s);
  doc.RVData.AddNLW(u"Zdravo \u0160\u010D \u4E2D \U0001F600", 0, 0);
  TRichViewXML xml;
  xml.RichView = &doc;
  const AnsiString body = xml.SaveToString();
  EXPECT_EQ(body.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u) << body.substr(0, 60);
  EXPECT_NE(body.find(UTF8Encode(u"\u0160\u010D \u4E2D \U0001F600")), AnsiString::npos);

  TRVStyle s2;
  TRVDocument back(&s2);
  xml.RichView = &back;
  const WideString wide = UTF8Decode(body);
  for (const AnsiString& form : {Utf16le(wide, false), Utf16le(wide, true)}) {
    xml.LoadFromString(form);
    ASSERT_EQ(back.RVData.ItemCount(), 1);
    EXPECT_TRUE(back.RVData.GetItemTextW(0) == doc.RVData.GetItemTextW(0));
  }
  // The wide text still says UTF-8 here; one that names windows-1250 is read
  // the same way, since the bytes are UTF-16 whatever the label.
  WideString relabelled = wide;
  relabelled.replace(relabelled.find(u"UTF-8"), 5, u"windows-1250");
  xml.LoadFromString(Utf16le(relabelled, false));
  EXPECT_TRUE(back.RVData.GetItemTextW(0) == doc.RVData.GetItemTextW(0));

  // 8-bit bodies declared windows-1250, as earlier versions stored them.
  const AnsiString old = "<?xml version=\"1.0\" encoding=\"windows-1250\"?><rvxml><items><text start=\"para\">" +
                         WideToCodePageBytes(u"\u0160\u010Desky \u017Elu\u0165ou\u010Dk\u00FD", "windows-1250") +
                         "</text></items></rvxml>";
  xml.LoadFromString(old);
  ASSERT_EQ(back.RVData.ItemCount(), 1);
  EXPECT_TRUE(back.RVData.GetItemTextW(0) == u"\u0160\u010Desky \u017Elu\u0165ou\u010Dk\u00FD");
  EXPECT_THROW(xml.LoadFromString("<?xml version=\"1.0\" encoding=\"x-no-such-code\"?><rvxml/>"), ERichViewError);
  xml.Encoding = "windows-1250";
  xml.RichView = &doc;
  EXPECT_THROW(xml.SaveToString(), ERichViewError) << "bodies are written in UTF-8 only";
}

// What a body leaves out takes the component's defaults; styles not in the
// sheet become 0; tags are read.
TEST(StoredForms, XmlDefaultsForMissingAttributes) {
  TRVStyle s;
  TRVDocument doc(&s);
  TRichViewXML xml;
  xml.RichView = &doc;
  xml.LoadFromString(
      "<rvxml><items><text tag=\"http://x.invalid/\">a</text><break/><picture class=\"TPcxImage\">AAEC</picture>"
      "<text style=\"9\" para=\"7\" start=\"line\">b</text></items></rvxml>");
  ASSERT_EQ(doc.RVData.ItemCount(), 4);
  EXPECT_EQ(doc.RVData.GetItemStyle(0), 0);
  EXPECT_TRUE(doc.RVData.GetItemTag(0) == u"http://x.invalid/");
  EXPECT_TRUE(doc.RVData.IsParaStart(0)) << "the first item starts a paragraph";
  EXPECT_EQ(doc.RVData.GetItem(1).BreakColor, rvclNone);
  EXPECT_EQ(doc.RVData.GetItem(1).BreakWidth, 1);
  EXPECT_EQ(doc.RVData.GetItem(2).VAlign, rvvaBaseline);
  EXPECT_EQ(RVGraphicClassName(*doc.RVData.GetItem(2).Graphic), "TPcxImage");
  EXPECT_EQ(RVGraphicBytes(*doc.RVData.GetItem(2).Graphic), AnsiString("\x00\x01\x02", 3));
  EXPECT_EQ(doc.RVData.GetItemStyle(3), 0);
  EXPECT_TRUE(doc.RVData.GetItem(3).LineStart);
  xml.LoadTags = false;
  xml.LoadFromString("<rvxml><items><text tag=\"t\">a</text></items></rvxml>");
  EXPECT_TRUE(doc.RVData.GetItemTag(0).empty());
}

// Loading replaces the sheet; inserting merges the stored styles into it and
// renumbers the inserted items; neither form takes background or layout on
// inserting.
TEST(StoredForms, InsertMergesStyles) {
  TRVStyle source;
  TFontInfo big;
  big.Size = 30;
  source.TextStyles.push_back(big);
  TRVDocument part(&source);
  part.RVData.AddNLW(u"big", 1, 0);
  part.Color = 0x123456;

  TRVStyle target;
  TFontInfo small;
  small.Size = 5;
  target.TextStyles.push_back(small);
  TRVDocument doc(&target);
  doc.RVData.AddNLW(u"small", 1, 0);

  TMemoryStream rvf;
  SaveRVFToStream(part, rvf);
  rvf.SetPosition(0);
  InsertRVFFromStream(doc, rvf, 1);
  TRichViewXML xml;
  xml.RichView = &part;
  const AnsiString body = xml.SaveToString();
  TMemoryStream xs;
  xs.WriteBuffer(body.data(), static_cast<Int64>(body.size()));
  xs.SetPosition(0);
  xml.RichView = &doc;
  xml.InsertFromStream(xs, 0);
  ASSERT_EQ(doc.RVData.ItemCount(), 3);
  ASSERT_EQ(target.TextStyleCount(), 3);
  EXPECT_EQ(target.TextStyles[2].Size, 30);
  EXPECT_EQ(doc.RVData.GetItemStyle(0), 2);
  EXPECT_EQ(doc.RVData.GetItemStyle(1), 1);
  EXPECT_EQ(doc.RVData.GetItemStyle(2), 2);
  EXPECT_NE(doc.Color, 0x123456);

  xml.LoadFromString(body);
  EXPECT_EQ(target.TextStyleCount(), 2) << "loading replaces the sheet";
  EXPECT_EQ(doc.Color, 0x123456);
}

// The options of the native form: unknown styles and image indexes too large
// become 0, unknown picture classes keep their bytes, unknown controls are
// passed over; without the options the read fails.
TEST(StoredForms, NativeOptions) {
  RegisterTestControls();
  TRVStyle s;
  TFontInfo two;
  two.Size = 20;
  s.TextStyles.push_back(two);
  TRVDocument doc(&s);
  doc.RVData.AddNLW(u"styled", 1, 0);
  doc.RVData.AddBullet(12, -1);
  doc.RVData.AddControl(std::make_unique<TUnregisteredControl>(nullptr), 0);
  doc.RVData.AddNLW(u"after", 0, -1);
  doc.RVData.AddPicture(std::make_unique<TRVStoredGraphic>("TSomethingElse", "xyz"), -1);
  doc.RVFOptions.Exclude(rvfoSaveTextStyles);
  const AnsiString bytes = SaveRVF(doc);

  TRVStyle fresh;
  TRVDocument back(&fresh);
  back.OnGetImageListCount = [] { return 10; };
  LoadRVF(back, bytes);
  ASSERT_EQ(back.RVData.ItemCount(), 4) << "the unregistered control is passed over";
  EXPECT_EQ(back.RVData.GetItemStyle(0), 0);
  EXPECT_EQ(back.RVData.GetItem(1).ImageIndex, 0);
  EXPECT_TRUE(back.RVData.IsParaStart(2)) << "the paragraph the control started goes on";
  EXPECT_EQ(RVGraphicClassName(*back.RVData.GetItem(3).Graphic), "TSomethingElse");
  EXPECT_EQ(RVGraphicBytes(*back.RVData.GetItem(3).Graphic), "xyz");

  back.OnGetImageListCount = nullptr;
  LoadRVF(back, bytes);
  EXPECT_EQ(back.RVData.GetItem(1).ImageIndex, 12) << "no image list known: the index stays";

  const struct {
    TRVFOption Option;
    const char* What;
  } strict[] = {{rvfoConvUnknownStylesToZero, "unknown style"},
                {rvfoIgnoreUnknownCtrls, "unknown control"},
                {rvfoIgnoreUnknownPicFmt, "unknown picture"}};
  for (const auto& c : strict) {
    back.RVFOptions = doc.RVFOptions;
    back.RVFOptions.Exclude(c.Option);
    EXPECT_THROW(LoadRVF(back, bytes), ERichViewError) << c.What;
    EXPECT_EQ(back.RVData.ItemCount(), 0) << c.What;
  }
  TMemoryStream m;
  m.WriteBuffer(bytes.data(), static_cast<Int64>(bytes.size()));
  m.SetPosition(3);
  EXPECT_FALSE(IsRVFStream(m));
  m.SetPosition(0);
  EXPECT_TRUE(IsRVFStream(m));
  EXPECT_EQ(m.Position(), 0);
}

// A control's values are written through its filer and read back by class
// name, Loaded running after; a binary property's frame holds its length,
// written after the bytes.
TEST(StoredForms, ControlsStreamTheirValues) {
  RegisterTestControls();
  RegisterTestControls();
  EXPECT_EQ(FindRVControlClass("ttestnotecontrol"), TTestNoteControl::StaticClass());
  EXPECT_EQ(FindRVControlClass("TUnregisteredControl"), nullptr);

  auto c = std::make_unique<TTestNoteControl>(nullptr);
  c->Width = 300;
  c->Caption = "caf\xE9";
  c->Title = u"\U0001F600";
  c->Blob = AnsiString("\x00\x01", 2);
  c->Note.RVData.AddNLW(u"inside", 0, 0);
  const TRVStoredValues values = RVWriteControlValues(*c);
  ASSERT_EQ(values.size(), 7u);
  EXPECT_EQ(values[0].Name, "Width");
  EXPECT_EQ(values[6].Name, "NoteDocument");
  const AnsiString& framed = values[6].Bytes;
  ASSERT_GE(framed.size(), 4u);
  const Cardinal n = static_cast<Byte>(framed[0]) | (static_cast<Byte>(framed[1]) << 8) |
                     (static_cast<Byte>(framed[2]) << 16) | (static_cast<Cardinal>(static_cast<Byte>(framed[3])) << 24);
  EXPECT_EQ(n, framed.size() - 4) << "the length is patched in after the document";

  auto made = RVCreateControl("TTestNoteControl", values);
  ASSERT_NE(made, nullptr);
  auto* copy = dynamic_cast<TTestNoteControl*>(made.get());
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(copy->WasLoaded);
  EXPECT_EQ(copy->Width, 300);
  EXPECT_EQ(copy->Caption, "caf\xE9");
  EXPECT_TRUE(copy->Title == u"\U0001F600");
  EXPECT_EQ(copy->Blob, AnsiString("\x00\x01", 2));
  ASSERT_EQ(copy->Note.RVData.ItemCount(), 1);
  EXPECT_TRUE(copy->Note.RVData.GetItemTextW(0) == u"inside");
  EXPECT_EQ(RVCreateControl("TUnregisteredControl", {}), nullptr);

  // An empty note stores the length of an empty document and loads back empty.
  auto empty = std::make_unique<TTestNoteControl>(nullptr);
  auto again = RVCreateControl("TTestNoteControl", RVWriteControlValues(*empty));
  EXPECT_EQ(dynamic_cast<TTestNoteControl*>(again.get())->Note.RVData.ItemCount(), 0);
}

// Tab stops live in the paragraph styles and travel through all three forms.
// The native form keeps them in a section after the items: a file without it
// (what was written before tab stops were kept) loads with no stops, a count
// that disagrees with the styles is damage, and inserting merges a style that
// differs only in its stops as a style of its own.
TEST(StoredForms, TabStopsInEveryForm) {
  TRVStyle style;
  TParaInfo tabbed;
  tabbed.LeftIndent = 10;
  tabbed.Tabs = {{40, rvtaLeft}, {100, rvtaRight}, {200, rvtaCenter}};
  style.ParaStyles.push_back(tabbed);
  TRVDocument doc(&style);
  doc.RVData.AddNLW(u"a\tb\tc", 0, 1);
  doc.RVData.AddNLW(u"plain", 0, 0);

  // Native form.
  const AnsiString withTabs = SaveRVF(doc);
  TRVStyle plainStyle = style;
  plainStyle.ParaStyles[1].Tabs.clear();
  TRVDocument plainDoc(&plainStyle);
  plainDoc.RVData.AddNLW(u"a\tb\tc", 0, 1);
  plainDoc.RVData.AddNLW(u"plain", 0, 0);
  const AnsiString older = SaveRVF(plainDoc);
  ASSERT_LT(older.size(), withTabs.size());
  EXPECT_EQ(withTabs.substr(0, older.size() - 1), older.substr(0, older.size() - 1))
      << "the stops come after everything an older reader knows";
  {
    TRVStyle s;
    TRVDocument back(&s);
    LoadRVF(back, withTabs);
    ASSERT_EQ(s.ParaStyleCount(), 2);
    EXPECT_TRUE(s.ParaStyles[1].Tabs == tabbed.Tabs);
    EXPECT_TRUE(s.ParaStyles[0].Tabs.empty());
    LoadRVF(back, older);
    ASSERT_EQ(s.ParaStyleCount(), 2);
    EXPECT_TRUE(s.ParaStyles[1].Tabs.empty()) << "a file without the section has no stops";
    EXPECT_EQ(s.ParaStyles[1].LeftIndent, 10);
    EXPECT_EQ(back.RVData.GetItemPara(0), 1);
  }
  {
    // The section: id 8, length, then the count of styles; one more than the
    // file's styles is damage, and the sheet stays as it was.
    AnsiString bad = withTabs;
    const std::size_t count = older.size() - 1 + 1 + 4;
    ASSERT_EQ(static_cast<Byte>(bad[older.size() - 1]), 8);
    ASSERT_EQ(static_cast<Byte>(bad[count]), 2);
    bad[count] = 3;
    TRVStyle s;
    TRVDocument back(&s);
    EXPECT_THROW(LoadRVF(back, bad), ERichViewError);
    EXPECT_EQ(s.ParaStyleCount(), 1);
    // Without the styles' section the stops have no styles to belong to.
    TRVDocument noStyles(&style);
    noStyles.RVFOptions.Exclude(rvfoSaveParaStyles);
    noStyles.RVData.AddNLW(u"x", 0, 0);
    AnsiString orphan = SaveRVF(noStyles);
    const AnsiString section = withTabs.substr(older.size() - 1, withTabs.size() - older.size());
    orphan.insert(orphan.size() - 1, section);
    EXPECT_THROW(LoadRVF(back, orphan), ERichViewError);
  }
  {
    // Inserting: the target's equal-but-for-stops style is not reused.
    TRVStyle target;
    TParaInfo same = tabbed;
    same.Tabs.clear();
    target.ParaStyles.push_back(same);
    TRVDocument into(&target);
    into.RVData.AddNLW(u"x", 0, 1);
    TMemoryStream m;
    m.WriteBuffer(withTabs.data(), static_cast<Int64>(withTabs.size()));
    m.SetPosition(0);
    InsertRVFFromStream(into, m, 1);
    ASSERT_EQ(target.ParaStyleCount(), 3);
    EXPECT_TRUE(target.ParaStyles[2].Tabs == tabbed.Tabs);
    EXPECT_EQ(into.RVData.GetItemPara(1), 2);
  }

  // rvxml: one element a stop; read sorted, the last of one position kept.
  TRichViewXML xml;
  xml.RichView = &doc;
  const AnsiString body = xml.SaveToString();
  EXPECT_NE(body.find("<tab pos=\"100\" align=\"1\""), AnsiString::npos) << body;
  {
    TRVStyle s;
    TRVDocument back(&s);
    TRichViewXML reader;
    reader.RichView = &back;
    reader.LoadFromString(body);
    ASSERT_EQ(s.ParaStyleCount(), 2);
    EXPECT_TRUE(s.ParaStyles[1].Tabs == tabbed.Tabs);
    reader.LoadFromString(
        "<rvxml><parastyles><parastyle/><parastyle><tab pos=\"90\" align=\"2\"/><tab pos=\"30\"/>"
        "<tab pos=\"90\" align=\"1\"/></parastyle></parastyles><items/></rvxml>");
    ASSERT_EQ(s.ParaStyleCount(), 2);
    EXPECT_TRUE(s.ParaStyles[1].Tabs == (TRVTabInfos{{30, rvtaLeft}, {90, rvtaRight}}));
  }

  // RTF: \tqr and \tqc before \tx name the kind; decimal stops stay as left
  // ones, bars are no stops; \pard forgets them.
  const AnsiString rtf = TRtfDocumentWriter().Write(doc);
  EXPECT_NE(rtf.find("\\tx600\\tqr\\tx1500\\tqc\\tx3000"), AnsiString::npos) << rtf;
  {
    TRVStyle s;
    TRVDocument back(&s);
    TRtfDocumentReader().Read(back, rtf);
    ASSERT_GE(back.RVData.ItemCount(), 2);
    EXPECT_TRUE(s.ParaStyles[static_cast<size_t>(back.RVData.GetItemPara(0))].Tabs == tabbed.Tabs);
    EXPECT_TRUE(s.ParaStyles[static_cast<size_t>(back.RVData.GetItemPara(1))].Tabs.empty());
    TRVStyle h;
    TRVDocument hand(&h);
    TRtfDocumentReader().Read(
        hand, "{\\rtf1\\pard\\tqc\\tx3000\\tqdec\\tx4500\\tx600\\tb900\\tqr\\tldot\\tx1500 one\\par\\pard two\\par}");
    ASSERT_EQ(hand.RVData.ItemCount(), 2);
    EXPECT_TRUE(h.ParaStyles[static_cast<size_t>(hand.RVData.GetItemPara(0))].Tabs ==
                (TRVTabInfos{{40, rvtaLeft}, {100, rvtaRight}, {200, rvtaCenter}, {300, rvtaLeft}}));
    EXPECT_TRUE(h.ParaStyles[static_cast<size_t>(hand.RVData.GetItemPara(1))].Tabs.empty());
  }
}
