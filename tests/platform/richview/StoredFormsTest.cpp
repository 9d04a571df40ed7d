#include <gtest/gtest.h>

#include "RichViewTestSupport.h"
#include "platform/rtl/CodePages.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/richview/RVFStream.h"
#include "platform/richview/RVGraphics.h"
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
