// The rich-text editor driven as a user drives it: keys and mouse through the
// window layer's test input, on a form, headless; documents saved and loaded
// in both stored forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <random>

#include <unistd.h>

#include "RichViewTestSupport.h"
#include "platform/richview/RVEdit.h"
#include "platform/richview/RVFStream.h"
#include "platform/richview/RVGraphics.h"
#include "platform/richview/RVRuler.h"
#include "platform/richview/RVTable.h"
#include "platform/richview/RVTextDocument.h"
#include "platform/richview/RichViewXML.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/vcl/Clipbrd.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/TestSupport.h"
#include "tests/support/EnvNumber.h"

using namespace rvtest;

namespace {

class Editor : public ::testing::Test {
protected:
  void SetUp() override {
    VclTest::Begin();
    Form = std::make_unique<TForm>(nullptr, 0);
    Form->SetBounds(100, 100, 480, 360);
    // Normal, bold, a link (hover red), a big heading; left and centred.
    TFontInfo bold = Style.TextStyles[0];
    bold.Style.Include(fsBold);
    Style.TextStyles.push_back(bold);
    TFontInfo link = Style.TextStyles[0];
    link.Jump = true;
    link.Color = 0xFF0000;
    link.Style.Include(fsUnderline);
    link.HoverColor = 0x0000FF;
    Style.TextStyles.push_back(link);
    TFontInfo big = Style.TextStyles[0];
    big.Size = 16;
    big.Color = 0x804000;
    Style.TextStyles.push_back(big);
    TParaInfo centred;
    centred.Alignment = rvaCenter;
    Style.ParaStyles.push_back(centred);
    Edit = new TRichViewEdit(Form.get());
    Edit->SetParent(Form.get());
    Edit->SetBounds(0, 0, 460, 330);
    Edit->SetStyle(&Style);
    Edit->OnChange = [this](TObject*) { ++Changes; };
  }
  void TearDown() override {
    Form.reset();
    VclTest::RunPostedMessages();
    VclTest::End();
  }
  void Show() {
    Form->Show();
    VclTest::RunPostedMessages();
    VclTest::Click(Edit, 200, 10);
  }
  std::string Kinds() {
    std::string s;
    TCustomRVData& d = Edit->RVData();
    for (Integer i = 0; i < d.ItemCount(); ++i) {
      if (i > 0) s += d.IsParaStart(i) ? " | " : d.GetItem(i).LineStart ? " / " : " ";
      const auto& item = d.GetItem(i);
      if (item.Kind == rvkText)
        s += std::to_string(item.StyleNo) + ":" + std::string(item.TextA());
      else
        s += "#" + std::to_string(static_cast<int>(item.Kind));
    }
    return s;
  }
  void Screenshot(const std::string& Name) {
    const char* dir = std::getenv("VX_SCREENSHOTS");
    const std::filesystem::path folder = dir ? dir : (std::filesystem::temp_directory_path() / "richview-screenshots");
    std::filesystem::create_directories(folder);
    VclTest::RunPostedMessages();
    ASSERT_TRUE(VclTest::GrabPng(Edit, (folder / (Name + ".png")).string()));
  }

  std::unique_ptr<TForm> Form;
  TRVStyle Style;
  TRichViewEdit* Edit = nullptr;
  int Changes = 0;
};

}  // namespace

// Typing, Enter, selecting with Shift and the arrows, a style applied to
// the selection, undo and redo: the items read back follow every step; the
// change event comes for edits and never for laying out or loading.
TEST_F(Editor, TypingAndStylesEditTheItems) {
  Show();
  EXPECT_EQ(Changes, 0);
  VclTest::TypeText(Edit, u"Hello world");
  VclTest::Key(Edit, VK_RETURN);
  VclTest::TypeText(Edit, u"second");
  EXPECT_GT(Changes, 0);
  EXPECT_EQ(Kinds(), "0:Hello world | 0:second");
  // "second" selected from its end with Shift+Left, made bold.
  for (int i = 0; i < 6; ++i) VclTest::Key(Edit, VK_LEFT, {ssShift});
  EXPECT_TRUE(Edit->GetSelText() == u"second");
  Edit->ApplyTextStyle(1);
  EXPECT_EQ(Kinds(), "0:Hello world | 1:second");
  VclTest::Key(Edit, VK_END);
  VclTest::TypeText(Edit, u"!");
  EXPECT_EQ(Kinds(), "0:Hello world | 1:second!");
  Edit->Undo();
  EXPECT_EQ(Kinds(), "0:Hello world | 1:second");
  Edit->Undo();
  EXPECT_EQ(Kinds(), "0:Hello world | 0:second");
  Edit->Redo();
  EXPECT_EQ(Kinds(), "0:Hello world | 1:second");
  // Ctrl+Z through the keyboard is the same undo.
  VclTest::Key(Edit, 'Z', {ssCtrl});
  EXPECT_EQ(Kinds(), "0:Hello world | 0:second");
  // A paragraph style for the caret's paragraph; the caret's styles.
  Edit->ApplyParaStyle(1);
  EXPECT_EQ(Edit->RVData().GetItemPara(1), 1);
  EXPECT_EQ(Edit->RVData().GetItemPara(0), 0);
  EXPECT_EQ(Edit->CurParaStyleNo(), 1);

  const int before = Changes;
  Edit->Format();
  TMemoryStream m;
  Edit->SaveRVFToStream(m, false);
  m.SetPosition(0);
  EXPECT_TRUE(Edit->LoadRVFFromStream(m));
  EXPECT_EQ(Changes, before);
  EXPECT_EQ(Kinds(), "0:Hello world | 0:second");
}

// Keys reach the control's events first: a swallowed key does nothing (a
// character is swallowed in the key press, as the platform's controls do).
TEST_F(Editor, SwallowedKeysDoNothing) {
  Show();
  int downs = 0;
  Edit->OnKeyPress = [&](TObject*, WideChar& Key) {
    if (Key == u'q') Key = 0;
  };
  VclTest::TypeText(Edit, u"aqbc");
  EXPECT_EQ(Kinds(), "0:abc");
  Edit->OnKeyDown = [&](TObject*, Word& Key, TShiftState) {
    ++downs;
    if (Key == VK_LEFT) Key = 0;
  };
  VclTest::Key(Edit, VK_LEFT);
  VclTest::TypeText(Edit, u"x");
  EXPECT_EQ(Kinds(), "0:abcx");
  EXPECT_EQ(downs, 2);
  Edit->OnKeyDown = nullptr;
  VclTest::Key(Edit, VK_LEFT);
  VclTest::TypeText(Edit, u"y");
  EXPECT_EQ(Kinds(), "0:abcyx");
}

// Every kind of item inserted at the caret, the document saved in both
// stored forms and read again, item by item.
TEST_F(Editor, InsertedItemsSurviveBothStoredForms) {
  RegisterTestControls();
  Show();
  VclTest::TypeText(Edit, u"Start ");
  Edit->InsertPicture(u"a picture", RVCreateGraphic("TPngImage", PngBytes(12, 8, 3)), rvvaBaseline);
  Edit->InsertBullet(2);
  Edit->InsertHotspot(1, 3);
  VclTest::TypeText(Edit, u" end");
  Edit->InsertBreak(2, rvbs3d, 0x0000FF);
  auto table = std::make_unique<TRVTableItemInfo>(2, 3);
  table->Color = 0xEEEEEE;
  table->Cells(0, 0)->SetItemTextW(0, u"merged");
  table->Cells(1, 2)->SetItemTextW(0, u"c");
  table->Cells(0, 2)->Color = 0x00FFFF;
  table->MergeCells(0, 0, 2, 1);
  Edit->InsertTable(std::move(table));
  VclTest::TypeText(Edit, u"after");
  Edit->InsertPageBreak();
  VclTest::TypeText(Edit, u"new page");
  auto control = std::make_unique<TTestNoteControl>(nullptr);
  control->Caption = "inside";
  Edit->InsertControl(u"note", std::move(control), rvvaMiddle);

  const std::string kinds = Kinds();
  const std::string picture = "#" + std::to_string(rvkPicture), bullet = "#" + std::to_string(rvkBullet),
                    hotspot = "#" + std::to_string(rvkHotspot), brk = "#" + std::to_string(rvkBreak),
                    tbl = "#" + std::to_string(rvkTable), ctl = "#" + std::to_string(rvkControl);
  EXPECT_EQ(kinds, "0:Start  " + picture + " " + bullet + " " + hotspot + " 0: end | " + brk + " | " + tbl +
                       " | 0:after | 0:new page " + ctl);
  TCustomRVData& d = Edit->RVData();
  ASSERT_EQ(d.ItemCount(), 10);
  ASSERT_EQ(d.GetItemKind(6), rvkTable);
  const TRVTableItemInfo& t = *d.GetItem(6).Table;
  EXPECT_EQ(t.Cells(0, 0)->ColSpan, 2);
  EXPECT_EQ(t.Cells(0, 1), nullptr);
  EXPECT_EQ(t.Color, 0xEEEEEE);
  EXPECT_EQ(t.Cells(0, 2)->Color, 0x00FFFF);
  EXPECT_TRUE(t.Cells(0, 0)->GetItemTextW(0) == u"merged");
  EXPECT_TRUE(d.GetItem(8).PageBreakBefore);
  EXPECT_FALSE(d.GetItem(7).PageBreakBefore);
  EXPECT_EQ(d.GetItem(1).Graphic->Width(), 12);
  EXPECT_EQ(d.GetItem(5).BreakStyle, rvbs3d);

  // The native form.
  TMemoryStream rvf;
  Edit->SaveRVFToStream(rvf, false);
  TRVStyle s1;
  TRVDocument native(&s1);
  rvf.SetPosition(0);
  LoadRVFFromStream(native, rvf);
  ExpectSameData(Edit->RVData(), native.RVData, "native");
  // The XML form, into a second editor through its document.
  TRichViewXML xml;
  xml.RichView = &Edit->Document();
  const AnsiString body = xml.SaveToString();
  auto* other = new TRichViewEdit(Form.get());
  other->SetParent(Form.get());
  TRVStyle s2;
  other->SetStyle(&s2);
  TRichViewXML reader;
  reader.RichView = &other->Document();
  reader.LoadFromString(body);
  other->Format();
  ExpectSameData(native.RVData, other->RVData(), "xml");
  EXPECT_EQ(dynamic_cast<TTestNoteControl&>(*other->RVData().GetItem(9).Control).Caption, "inside");
  // Loading the native form tells of each control read, by its item.
  std::vector<Integer> loaded;
  other->OnControlAction = [&](TObject* Sender, TRVControlAction Action, Integer ItemNo, TComponent* Control) {
    EXPECT_EQ(Sender, other);
    EXPECT_EQ(Action, rvcaAfterRVFLoad);
    EXPECT_NE(dynamic_cast<TTestNoteControl*>(Control), nullptr);
    loaded.push_back(ItemNo);
  };
  rvf.SetPosition(0);
  ASSERT_TRUE(other->LoadRVFFromStream(rvf));
  EXPECT_EQ(loaded, std::vector<Integer>{9});
}

// The native form inserted at the caret goes into the caret's paragraph;
// appended, it starts its paragraphs after the last item, in their own
// styles; each is one undo step, and damaged bytes insert nothing.
TEST_F(Editor, NativeFormAtTheCaretOrAfterTheLastItem) {
  Show();
  VclTest::TypeText(Edit, u"abc");
  TRVStyle partStyle;
  TFontInfo big = partStyle.TextStyles[0];
  big.Size = 16;
  big.Color = 0x804000;  // the editor's style 3
  partStyle.TextStyles.push_back(big);
  TParaInfo centred;
  centred.Alignment = rvaCenter;  // the editor's paragraph style 1
  partStyle.ParaStyles.push_back(centred);
  TRVDocument part(&partStyle);
  part.RVData.AddNLW(u"def", 1, 1);
  const AnsiString bytes = SaveRVF(part);
  const auto stream = [&](const AnsiString& Bytes) {
    auto m = std::make_unique<TMemoryStream>();
    m->WriteBuffer(Bytes.data(), static_cast<Int64>(Bytes.size()));
    m->SetPosition(0);
    return m;
  };
  Edit->SetSelectionBounds(0, 2, 0, 2);
  ASSERT_TRUE(Edit->InsertRVFFromStreamEd(*stream(bytes)));
  EXPECT_EQ(Kinds(), "0:a 3:def 0:bc");
  Edit->Undo();
  EXPECT_EQ(Kinds(), "0:abc");
  ASSERT_TRUE(Edit->AppendRVFFromStreamEd(*stream(bytes)));
  EXPECT_EQ(Kinds(), "0:abc | 3:def");
  EXPECT_EQ(Edit->RVData().GetItem(1).ParaNo, 1);
  EXPECT_EQ(Edit->RVData().GetItem(0).ParaNo, 0);
  Edit->Undo();
  EXPECT_EQ(Kinds(), "0:abc");
  EXPECT_FALSE(Edit->AppendRVFFromStreamEd(*stream(bytes.substr(0, bytes.size() / 2))));
  EXPECT_FALSE(Edit->InsertRVFFromStreamEd(*stream("not the native form")));
  EXPECT_EQ(Kinds(), "0:abc");
  // Two paragraphs appended, to the text and to an emptied editor.
  part.RVData.AddNLW(u"ghi", 0, 0);
  const AnsiString two = SaveRVF(part);
  ASSERT_TRUE(Edit->AppendRVFFromStreamEd(*stream(two)));
  EXPECT_EQ(Kinds(), "0:abc | 3:def | 0:ghi");
  EXPECT_EQ(Edit->RVData().GetItem(1).ParaNo, 1);
  EXPECT_EQ(Edit->RVData().GetItem(2).ParaNo, 0);
  Edit->Clear();
  ASSERT_TRUE(Edit->AppendRVFFromStreamEd(*stream(two)));
  EXPECT_EQ(Kinds(), "3:def | 0:ghi");
  EXPECT_EQ(Edit->RVData().GetItem(0).ParaNo, 1);
}

// The native form of a selection on the clipboard and pasted back: the
// items come twice, pictures copied; the paste event can refuse; plain text
// pastes as text in the caret's style.
TEST_F(Editor, ClipboardCarriesTheNativeForm) {
  Show();
  VclTest::TypeText(Edit, u"one ");
  Edit->InsertPicture(u"", RVCreateGraphic("TPngImage", PngBytes(5, 5, 1)), rvvaBaseline);
  Edit->ApplyTextStyle(1);
  VclTest::TypeText(Edit, u"two");
  Edit->SelectAll();
  Edit->CopyDef();
  VclTest::Key(Edit, VK_END, {ssCtrl});
  VclTest::Key(Edit, 'V', {ssCtrl});
  const std::string picture = "#" + std::to_string(rvkPicture);
  EXPECT_EQ(Kinds(), "0:one  " + picture + " 1:two 0:one  " + picture + " 1:two");
  TCustomRVData& d = Edit->RVData();
  ASSERT_TRUE(d.GetItem(1).Graphic && d.GetItem(4).Graphic);
  EXPECT_NE(d.GetItem(1).Graphic.get(), d.GetItem(4).Graphic.get());
  EXPECT_EQ(d.GetItem(4).Graphic->Width(), 5);
  // One undo step takes the whole paste away.
  Edit->Undo();
  EXPECT_EQ(Kinds(), "0:one  " + picture + " 1:two");

  bool refused = false;
  Edit->OnPaste = [&](TObject*, bool& DoDefault) {
    refused = true;
    DoDefault = false;
  };
  Edit->PasteDef();
  EXPECT_TRUE(refused);
  EXPECT_EQ(Kinds(), "0:one  " + picture + " 1:two");
  Edit->OnPaste = nullptr;
  // Only text pasting allowed: the text of the selection, no picture.
  Edit->AcceptPasteFormats = {rvddText};
  Edit->PasteDef();
  EXPECT_EQ(Kinds(), "0:one  " + picture + " 1:twoone two");
}

// RTF on the clipboard: a copy writes it (the write-hyperlink event names each
// link's target by the item's number), a paste that takes only RTF reads it
// back (the read-hyperlink event turns the target into the tag); without
// rvoAutoCopyRTF there is nothing such a paste could take.
TEST_F(Editor, ClipboardCarriesRtfWithLinkTargets) {
  Show();
  VclTest::TypeText(Edit, u"see ");
  Edit->ApplyTextStyle(2);
  VclTest::TypeText(Edit, u"here");
  Edit->ApplyTextStyle(0);
  VclTest::TypeText(Edit, u" end");
  ASSERT_EQ(Kinds(), "0:see  2:here 0: end");
  Edit->RVData().GetItem(1).Tag = u"page7";
  Edit->Format();
  std::vector<Integer> written;
  Edit->OnWriteHyperlink = [&](TObject*, Integer ItemNo, WideString& Target) {
    written.push_back(ItemNo);
    Target = u"https://example.org/" + Edit->RVData().GetItemTag(ItemNo);
  };
  std::vector<WideString> read;
  Edit->OnReadHyperlink = [&](TObject*, const WideString& Target, WideString& Tag) {
    read.push_back(Target);
    Tag = u"from:" + Target;
  };
  // Only RTF travels: the native form and the text are not copied.
  Edit->SetOptions(Edit->Options().Exclude(rvoAutoCopyRVF).Exclude(rvoAutoCopyText).Exclude(rvoAutoCopyUnicodeText));
  Edit->AcceptPasteFormats = {rvddRTF};
  Edit->SelectAll();
  Edit->CopyDef();
  EXPECT_EQ(written, std::vector<Integer>{1});
  VclTest::Key(Edit, VK_END, {ssCtrl});
  Edit->PasteDef();
  ASSERT_EQ(read, std::vector<WideString>{u"https://example.org/page7"});
  TCustomRVData& d = Edit->RVData();
  WideString text;
  Integer links = 0;
  for (Integer i = 0; i < d.ItemCount(); ++i) {
    ASSERT_EQ(d.GetItem(i).Kind, rvkText);
    text += d.GetItemTextW(i);
    if (i >= 3 && Style.TextStyles[static_cast<size_t>(d.GetItem(i).StyleNo)].Jump) {
      ++links;
      EXPECT_TRUE(d.GetItemTextW(i) == u"here");
      EXPECT_TRUE(d.GetItemTag(i) == u"from:https://example.org/page7");
    }
  }
  EXPECT_TRUE(text == u"see here endsee here end");
  EXPECT_EQ(links, 1);
  // One undo step takes the paste away.
  Edit->Undo();
  EXPECT_EQ(Kinds(), "0:see  2:here 0: end");

  Edit->SetOptions(Edit->Options().Exclude(rvoAutoCopyRTF).Include(rvoAutoCopyText));
  Edit->SelectAll();
  Edit->CopyDef();
  VclTest::Key(Edit, VK_END, {ssCtrl});
  Edit->PasteDef();
  EXPECT_EQ(Kinds(), "0:see  2:here 0: end");
  // Text is taken once the accepted formats list it.
  Edit->AcceptPasteFormats = {rvddRTF, rvddText};
  Edit->PasteDef();
  EXPECT_EQ(Kinds(), "0:see  2:here 0: endsee here end");
}

// Random documents copied whole as RTF alone and pasted into the emptied
// editor come back item by item as they were loaded (styles by what RTF
// carries). VX_RV_CLIPBOARD_SEED and VX_RV_CLIPBOARD_ROUNDS make the long
// runs of scripts/fuzz.
TEST_F(Editor, RandomDocumentsSurviveTheClipboardAsRtf) {
  const unsigned seed = EnvNumber("VX_RV_CLIPBOARD_SEED", 20261220);
  const unsigned rounds = EnvNumber("VX_RV_CLIPBOARD_ROUNDS", 12);
  std::printf("RTF clipboard round trips: seed %u, %u rounds\n", seed, rounds);
  Show();
  Edit->SetOptions(Edit->Options().Exclude(rvoAutoCopyRVF).Exclude(rvoAutoCopyText).Exclude(rvoAutoCopyUnicodeText));
  Edit->AcceptPasteFormats = {rvddRTF};
  std::mt19937 random(seed);
  for (unsigned round = 0; round < rounds; ++round) {
    TRVStyle modelStyle;
    TRVDocument model(&modelStyle);
    RandomRtfDocument(random, modelStyle, model);
    const AnsiString rvf = SaveRVF(model);
    // The text of a single paragraph (no paragraph end copied) goes into
    // the caret's paragraph and takes its style, as pasting into a line does.
    bool onePara = true;
    for (Integer i = 0; i < model.RVData.ItemCount(); ++i)
      if ((i > 0 && model.RVData.GetItem(i).ParaStart) || model.RVData.GetItem(i).Kind == rvkTable) onePara = false;
    if (onePara)
      for (Integer i = 0; i < model.RVData.ItemCount(); ++i) model.RVData.GetItem(i).ParaNo = 0;
    // An empty first line joins the emptied editor's line: it has no
    // character to carry its text style, an empty first paragraph keeps the
    // editor's paragraph style, and before a table it is the line the text
    // keeps above every table, no item of its own.
    TCustomRVData& items = model.RVData;
    const bool emptyFirst = items.GetItem(0).Kind == rvkText && items.GetItem(0).Text.empty();
    // An empty document copies nothing (the clipboard keeps what it had).
    if (emptyFirst && items.ItemCount() == 1) continue;
    if (emptyFirst && items.GetItem(1).ParaStart && items.GetItem(1).Kind == rvkTable) items.DeleteItems(0, 1);
    else if (emptyFirst && items.GetItem(1).ParaStart) items.GetItem(0).ParaNo = 0;
    TMemoryStream m;
    m.WriteBuffer(rvf.data(), static_cast<Int64>(rvf.size()));
    m.SetPosition(0);
    ASSERT_TRUE(Edit->LoadRVFFromStream(m)) << "round " << round;
    Edit->SelectAll();
    Edit->CopyDef();
    Edit->Clear();
    Edit->PasteDef();
    TCustomRVData& pasted = Edit->RVData();
    if (emptyFirst && items.GetItem(0).Kind == rvkText && pasted.ItemCount() > 0 &&
        pasted.GetItem(0).Kind == rvkText && pasted.GetItem(0).Text.empty())
      items.GetItem(0).StyleNo =
          modelStyle.FindOrAddTextStyle(Edit->Style()->TextStyles[static_cast<size_t>(pasted.GetItem(0).StyleNo)]);
    ExpectSameRtfData(model.RVData, modelStyle, Edit->RVData(), *Edit->Style(), "round " + std::to_string(round));
    if (::testing::Test::HasFailure()) {
      const auto outline = [](TCustomRVData& D) {
        std::string o;
        for (Integer i = 0; i < D.ItemCount(); ++i) {
          const auto& item = D.GetItem(i);
          o += i == 0 ? "" : item.ParaStart ? " | " : item.LineStart ? " / " : " ";
          o += item.Kind == rvkText ? std::to_string(item.StyleNo) + ":'" + UTF8Encode(item.TextW()) + "'"
                                    : "#" + std::to_string(static_cast<int>(item.Kind));
          if (item.PageBreakBefore) o += "(page)";
          if (item.Checkpoint) o += "(checkpoint)";
        }
        return o;
      };
      std::printf("seed %u round %u\nloaded: %s\npasted: %s\n", seed, round, outline(model.RVData).c_str(),
                  outline(Edit->RVData()).c_str());
      return;
    }
  }
}

// Drops from other programs take what the drop formats list (not the paste
// formats): file names and addresses reach the event, an address inserts as
// text by default, outside RTF becomes items at the drop point.
TEST_F(Editor, DropsFromOtherProgramsTakeTheDropFormats) {
  Show();
  VclTest::TypeText(Edit, u"ab");
  std::vector<WideString> names;
  bool urls = false, refuse = false;
  Edit->OnDropFiles = [&](TObject*, const std::vector<WideString>& Names, bool AreURLs, bool& DoDefault) {
    names = Names;
    urls = AreURLs;
    if (refuse) DoDefault = false;
  };
  Edit->AcceptPasteFormats = {};  // pasting has nothing to say about drops
  const Integer x = 440, y = 10;  // after the end of the only line
  EXPECT_TRUE(VclTest::DropDataOn(Edit, x, y, {}, {u"/tmp/one.txt", u"/tmp/two words.png"}));
  EXPECT_EQ(names, (std::vector<WideString>{u"/tmp/one.txt", u"/tmp/two words.png"}));
  EXPECT_FALSE(urls);
  EXPECT_EQ(Kinds(), "0:ab") << "file names insert nothing by themselves";

  EXPECT_TRUE(VclTest::DropDataOn(Edit, x, y, {}, {u"https://example.org/x"}));
  EXPECT_TRUE(urls);
  EXPECT_EQ(Kinds(), "0:abhttps://example.org/x ");
  refuse = true;
  EXPECT_TRUE(VclTest::DropDataOn(Edit, x, y, {}, {u"https://example.org/y"}));
  EXPECT_EQ(Kinds(), "0:abhttps://example.org/x ") << "the event kept the address out";
  Edit->Undo();
  EXPECT_EQ(Kinds(), "0:ab");

  const std::string rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}{\\b Bold}, plain\\par}";
  EXPECT_TRUE(VclTest::DropDataOn(Edit, x, y, {{"text/rtf", rtf}}));
  TCustomRVData& d = Edit->RVData();
  ASSERT_GE(d.ItemCount(), 3);
  WideString text;
  bool bold = false;
  for (Integer i = 0; i < d.ItemCount(); ++i) {
    text += d.GetItemTextW(i);
    if (d.GetItemTextW(i) == u"Bold")
      bold = Style.TextStyles[static_cast<size_t>(d.GetItem(i).StyleNo)].Style.Contains(fsBold);
  }
  EXPECT_TRUE(text == u"abBold, plain");
  EXPECT_TRUE(bold);
  Edit->Undo();
  EXPECT_EQ(Kinds(), "0:ab");

  // Without RTF among the drop formats the same drag is refused; its text
  // beside it is taken once text is listed.
  Edit->AcceptDragDropFormats = {rvddRVF};
  EXPECT_FALSE(VclTest::DropDataOn(Edit, x, y, {{"text/rtf", rtf}}));
  EXPECT_FALSE(VclTest::DropDataOn(Edit, x, y, {}, {u"/tmp/one.txt"}));
  Edit->AcceptDragDropFormats = {rvddText};
  EXPECT_TRUE(VclTest::DropDataOn(Edit, x, y, {{"text/rtf", rtf}, {"text/plain", "cd"}}));
  EXPECT_EQ(Kinds(), "0:abcd");

  // A picture the dropped RTF names by its location is asked of the
  // picture event and nowhere else; refused, the field's text stays.
  Edit->AcceptDragDropFormats = {rvddRTF};
  std::vector<WideString> asked;
  Edit->OnImportPicture = [&](TObject* Sender, const WideString& Location, Integer, Integer,
                              std::unique_ptr<TGraphic>& Graphic) {
    EXPECT_EQ(Sender, Edit);
    asked.push_back(Location);
    if (Location == u"https://example.org/p.png") Graphic = RVCreateGraphic("TPngImage", PngBytes(8, 6, 2));
  };
  const std::string linked =
      "{\\rtf1{\\field{\\*\\fldinst INCLUDEPICTURE \"https://example.org/p.png\"}{\\fldrslt alt}}"
      "{\\field{\\*\\fldinst INCLUDEPICTURE \"/tmp/none.png\"}{\\fldrslt ef}}}";
  EXPECT_TRUE(VclTest::DropDataOn(Edit, x, y, {{"text/rtf", linked}}));
  EXPECT_EQ(asked, (std::vector<WideString>{u"https://example.org/p.png", u"/tmp/none.png"}));
  ASSERT_EQ(Edit->RVData().ItemCount(), 3) << Kinds();
  EXPECT_TRUE(Edit->RVData().GetItemTextW(2) == u"ef") << Kinds();
  const auto& item = Edit->RVData().GetItem(1);
  ASSERT_EQ(item.Kind, rvkPicture);
  EXPECT_EQ(item.Graphic->Width(), 8);
}

// Item hints: with rvoShowItemHints a picture's alternative text shows as the
// tool tip over it, the event may change it, and text items show none.
TEST_F(Editor, ItemHintsShowOverTheirItems) {
  Show();
  VclTest::TypeText(Edit, u"ab");
  Edit->InsertPicture(u"", RVCreateGraphic("TPngImage", PngBytes(40, 40, 3)), rvvaBaseline);
  Edit->RVData().GetItem(1).Alt = u"A square";
  Edit->Format();
  // A point over the picture and one over the text, found through the view.
  Integer px = -1, py = -1, tx = -1, ty = -1;
  for (Integer y = 2; y < 60 && px < 0; y += 2)
    for (Integer x = 0; x < 200; ++x) {
      Integer item = -1, offset = 0;
      if (!Edit->GetItemAt(x, y, item, offset)) continue;
      if (item == 1 && px < 0) {
        px = x + 5;
        py = y;
      }
      if (item == 0 && tx < 0) {
        tx = x;
        ty = y;
      }
    }
  ASSERT_GE(px, 0);
  ASSERT_GE(tx, 0);
  EXPECT_TRUE(VclTest::ToolTipAt(Edit, px, py).empty()) << "hints are off by default";
  Edit->SetOptions(Edit->Options().Include(rvoShowItemHints));
  EXPECT_TRUE(VclTest::ToolTipAt(Edit, px, py) == u"A square");
  EXPECT_TRUE(VclTest::ToolTipAt(Edit, tx, ty).empty());
  Integer asked = -1;
  Edit->OnItemHint = [&](TObject*, TCustomRVData*, Integer ItemNo, WideString& Hint) {
    asked = ItemNo;
    Hint += u" (40 x 40)";
  };
  EXPECT_TRUE(VclTest::ToolTipAt(Edit, px, py) == u"A square (40 x 40)");
  EXPECT_EQ(asked, 1);
}

// Search down and up, with case, whole words, across items, and patterns.
TEST_F(Editor, SearchFindsAcrossItemsAndPatterns) {
  Show();
  VclTest::TypeText(Edit, u"Alpha beta");
  Edit->ApplyTextStyle(1);
  VclTest::TypeText(Edit, u"gamma alphabet\rdelta 42 beta");
  Edit->CaretToStart();
  struct TCase {
    const char16_t* Text;
    TRVESearchOptions Options;
    bool Found;
    const char16_t* Selected;
  };
  const TCase cases[] = {
      {u"betagamma", {rvseoDown}, true, u"betagamma"},   // across two items
      {u"alpha", {rvseoDown}, true, u"alpha"},           // the next one after the caret
      {u"alpha", {rvseoDown}, false, u""},
      {u"BETA", {rvseoMatchCase}, false, u""},           // up from "alpha"
      {u"beta", {}, true, u"beta"},
      {u"ALPHA", {}, true, u"Alpha"},                     // up, without case
      {u"alpha", {rvseoDown, rvseoWholeWord}, false, u""},
      {u"[0-9]+", {rvseoDown, rvseoRegExpr}, true, u"42"},
  };
  for (const auto& c : cases) {
    const bool found = Edit->SearchText(c.Text, c.Options);
    EXPECT_EQ(found, c.Found) << std::string(c.Text, c.Text + std::char_traits<char16_t>::length(c.Text)).size();
    if (found) EXPECT_TRUE(Edit->GetSelText() == c.Selected);
  }
}

// Words the handler calls misspelt get marks that stay out of the document
// and its undo; switching the check off removes them.
TEST_F(Editor, LiveSpellingMarksStayOutOfTheDocument) {
  Show();
  Edit->OnSpellingCheck = [](TObject*, const WideString& Word, Integer, bool& Misspelt) {
    Misspelt = Word == u"wrng" || Word == u"speling";
  };
  VclTest::TypeText(Edit, u"a wrng word, good speling.");
  Edit->StartLiveSpelling();
  VclTest::RunPostedMessages();
  const auto words = Edit->MisspeltWords();
  ASSERT_EQ(words.size(), 2u);
  EXPECT_TRUE(words[0] == u"wrng");
  EXPECT_TRUE(words[1] == u"speling");
  EXPECT_EQ(Kinds(), "0:a wrng word, good speling.");
  Edit->Undo();  // the typing, not a mark
  EXPECT_EQ(Kinds(), "");
  Edit->Redo();
  Edit->ClearLiveSpellingResults();
  EXPECT_TRUE(Edit->MisspeltWords().empty());
}

// An editor going away with live spelling on tells its window of no
// change: the speller's marks leaving the document once reached the
// change handler of a window already half gone (a note editor closed).
TEST_F(Editor, AnEditorFreedWithItsSpellingMarksTellsNoChange) {
  Show();
  Edit->OnSpellingCheck = [](TObject*, const WideString& Word, Integer, bool& Misspelt) { Misspelt = Word == u"wrng"; };
  VclTest::TypeText(Edit, u"a wrng word");
  Edit->StartLiveSpelling();
  VclTest::RunPostedMessages();
  ASSERT_EQ(Edit->MisspeltWords().size(), 1u);
  const int before = Changes;
  delete Edit;
  Edit = nullptr;
  EXPECT_EQ(Changes, before);
}

// Undo with a limit keeps that many steps; off empties it.
TEST_F(Editor, UndoLimitAndOff) {
  Show();
  Edit->SetUndoLimit(2);
  Edit->InsertText(u"a");
  Edit->InsertText(u"b");
  Edit->InsertText(u"c");
  Edit->Undo();
  Edit->Undo();
  EXPECT_FALSE(Edit->CanUndo());
  EXPECT_EQ(Kinds(), "0:a");
  Edit->Redo();
  EXPECT_EQ(Kinds(), "0:ab");
  Edit->SetUndoLimit(0);
  EXPECT_FALSE(Edit->CanUndo());
  Edit->InsertText(u"x");
  EXPECT_FALSE(Edit->CanUndo());
  Edit->SetUndoLimit(-1);
  // One step around an item's change.
  Edit->BeginItemModify();
  Edit->InsertText(u"1");
  Edit->InsertText(u"2");
  Edit->EndItemModify();
  Edit->Undo();
  EXPECT_EQ(Kinds(), "0:abx");
}

// Selection by items, the item under a point, the line and the paragraphs.
TEST_F(Editor, SelectionByItems) {
  Show();
  VclTest::TypeText(Edit, u"first ");
  Edit->ApplyTextStyle(1);
  VclTest::TypeText(Edit, u"bold");
  Edit->ApplyTextStyle(0);
  VclTest::TypeText(Edit, u" tail\rnext");
  Integer si, so, ei, eo;
  Edit->SetSelectionBounds(0, 2, 1, 3);
  EXPECT_TRUE(Edit->GetSelText() == u"irst bo");
  Edit->GetSelectionBounds(si, so, ei, eo, true);
  EXPECT_EQ(si, 0);
  EXPECT_EQ(so, 2);
  EXPECT_EQ(ei, 1);
  EXPECT_EQ(eo, 3);
  Edit->SelectItem(1);
  EXPECT_TRUE(Edit->GetSelText() == u"bold");
  Edit->SelectParagraphs(1, 1);
  EXPECT_TRUE(Edit->GetSelText() == u"first bold tail");
  Edit->SetSelectionBounds(3, 3, 3, 3);
  Edit->SelectCurrentLine();
  EXPECT_TRUE(Edit->GetSelText() == u"next");
  EXPECT_EQ(Edit->CurItemNo(), 3);
  Integer item = -1, offs = 0;
  ASSERT_TRUE(Edit->GetItemAt(12, 12, item, offs));
  EXPECT_EQ(item, 0);
}

// Ctrl and a click on a link activates it; the pointer over it is the
// hypertext pointer in a view that is not editable.
TEST_F(Editor, LinksActivateOnCtrlClick) {
  Edit->AddNLW(u"go ", 0, 0);
  Edit->AddNLW(u"there", 2, -1);
  Edit->Format();
  Show();
  Integer jumped = -1;
  Edit->OnJump = [&](TObject*, Integer ItemNo) { jumped = ItemNo; };
  Integer x = 0;
  for (Integer probe = 5; probe < 200 && x == 0; ++probe) {
    Integer item = -1, offs = 0;
    if (Edit->GetItemAt(probe, 12, item, offs) && item == 1) x = probe + 3;
  }
  ASSERT_GT(x, 0);
  VclTest::Click(Edit, x, 12);
  EXPECT_EQ(jumped, -1);
  VclTest::Click(Edit, x, 12, mbLeft, {ssCtrl});
  EXPECT_EQ(jumped, 1);
}

// The ruler: hidden at first, the margins and tab width of the editor form,
// hints over its markers; dragging a marker re-indents the caret's
// paragraph (a style of the new indents, found or appended).
TEST_F(Editor, RulerDragsTheIndentsOfTheCaretParagraph) {
  auto* ruler = new TRVRuler(Form.get());
  ruler->SetParent(Form.get());
  EXPECT_FALSE(ruler->Visible());
  EXPECT_EQ(ruler->PageLeftMargin, 2.54);
  EXPECT_EQ(ruler->PageBottomMargin, 2.54);
  EXPECT_EQ(ruler->DefaultTabWidth, 1.27);
  EXPECT_EQ(ruler->UnitsDisplay, ruPixels);
  Edit->SetBounds(0, 30, 460, 300);
  ruler->SetBounds(0, 0, 460, 26);
  ruler->SetRichViewEdit(Edit);
  ruler->SetVisible(true);
  Show();
  VclTest::TypeText(Edit, u"one paragraph\rthe other");
  const Integer left = ruler->LeftIndentX();
  EXPECT_EQ(ruler->FirstIndentX(), left);
  VclTest::MouseMove(ruler, left, 20);
  EXPECT_TRUE(ruler->Hint() == u"Left Indent");
  VclTest::MouseMove(ruler, ruler->FirstIndentX(), 3);
  EXPECT_TRUE(ruler->Hint() == u"First Indent");
  VclTest::MouseMove(ruler, ruler->RightIndentX(), 20);
  EXPECT_TRUE(ruler->Hint() == u"Right Indent");

  VclTest::Drag(ruler, TPoint{left, 20}, ruler, TPoint{left + 40, 20});
  const TParaInfo& moved = Style.ParaStyles[static_cast<std::size_t>(Edit->CurParaStyleNo())];
  EXPECT_EQ(moved.LeftIndent, 40);
  EXPECT_EQ(moved.FirstIndent, -40);  // the first line stays
  EXPECT_EQ(Edit->RVData().GetItemPara(0), 0);
  EXPECT_EQ(Edit->RVData().GetItemPara(1), Edit->CurParaStyleNo());
  VclTest::Drag(ruler, TPoint{ruler->FirstIndentX(), 3}, ruler, TPoint{ruler->FirstIndentX() + 60, 3});
  EXPECT_EQ(Style.ParaStyles[static_cast<std::size_t>(Edit->CurParaStyleNo())].FirstIndent, 20);

  // Tab stops: drawn where they stand, each with its hint; dragging one
  // moves it (one undo step), the other stops and the indents stay.
  TParaInfo tabbed = Style.ParaStyles[static_cast<std::size_t>(Edit->CurParaStyleNo())];
  tabbed.Tabs = {{120, rvtaLeft}, {200, rvtaCenter}, {300, rvtaRight}};
  Edit->ApplyParaStyle(Style.FindOrAddParaStyle(tabbed));
  const Integer tabbedNo = Edit->CurParaStyleNo();
  const std::vector<Integer> tabs = ruler->TabX();
  ASSERT_EQ(tabs.size(), 3u);
  const Integer origin = ruler->LeftIndentX() - tabbed.LeftIndent;
  EXPECT_EQ(tabs[0], origin + 120);
  EXPECT_EQ(tabs[2], origin + 300);
  const struct {
    Integer X;
    const char16_t* Hint;
  } hints[] = {{tabs[0], u"Left aligned tab"}, {tabs[1] + 2, u"Center aligned tab"}, {tabs[2] - 2, u"Right aligned tab"}};
  for (const auto& h : hints) {
    VclTest::MouseMove(ruler, h.X, 22);
    EXPECT_TRUE(ruler->Hint() == h.Hint) << UTF8Encode(ruler->Hint());
  }
  VclTest::RunPostedMessages();
  TBitmap drawn;
  ASSERT_TRUE(VclTest::Grab(ruler, drawn));
  const TColor ink = ColorToRGB(ruler->FontColor);
  auto stemAt = [&](Integer x) {
    for (Integer y = ruler->Height() / 2; y < ruler->Height(); ++y)
      if (ColorToRGB(drawn.Canvas()->Pixel(x, y)) == ink && ColorToRGB(drawn.Canvas()->Pixel(x, y - 1)) == ink &&
          ColorToRGB(drawn.Canvas()->Pixel(x, y - 2)) == ink)
        return true;
    return false;
  };
  for (Integer x : tabs) EXPECT_TRUE(stemAt(x)) << "a stem at " << x;
  EXPECT_FALSE(stemAt(origin + 160)) << "no stop between";

  Changes = 0;
  VclTest::Drag(ruler, TPoint{tabs[2], 22}, ruler, TPoint{tabs[2] + 30, 22});
  const TParaInfo& dragged = Style.ParaStyles[static_cast<std::size_t>(Edit->CurParaStyleNo())];
  EXPECT_NE(Edit->CurParaStyleNo(), tabbedNo);
  EXPECT_TRUE(dragged.Tabs == (TRVTabInfos{{120, rvtaLeft}, {200, rvtaCenter}, {330, rvtaRight}}));
  EXPECT_EQ(dragged.LeftIndent, tabbed.LeftIndent);
  EXPECT_EQ(dragged.FirstIndent, tabbed.FirstIndent);
  EXPECT_GT(Changes, 0);
  EXPECT_EQ(ruler->TabX()[2], origin + 330);
  // Dragged past another stop, it takes its place in the order.
  VclTest::Drag(ruler, TPoint{ruler->TabX()[0], 22}, ruler, TPoint{origin + 250, 22});
  EXPECT_TRUE(Style.ParaStyles[static_cast<std::size_t>(Edit->CurParaStyleNo())].Tabs ==
              (TRVTabInfos{{200, rvtaCenter}, {250, rvtaLeft}, {330, rvtaRight}}));
  // A click on a stop moves nothing and is no edit.
  const Integer before = Edit->CurParaStyleNo();
  Changes = 0;
  VclTest::Click(ruler, ruler->TabX()[1], 22);
  EXPECT_EQ(Edit->CurParaStyleNo(), before);
  EXPECT_EQ(Changes, 0);
  Edit->Undo();
  EXPECT_TRUE(Style.ParaStyles[static_cast<std::size_t>(Edit->CurParaStyleNo())].Tabs ==
              (TRVTabInfos{{120, rvtaLeft}, {200, rvtaCenter}, {330, rvtaRight}}))
      << "each drag is one undo step";
  Edit->Undo();
  EXPECT_EQ(Edit->CurParaStyleNo(), tabbedNo);
  // For the picture: text on each of the stops.
  Edit->InsertText(u"\tleft\tcentred\tright");
  VclTest::RunPostedMessages();
  const char* dir = std::getenv("VX_SCREENSHOTS");
  const std::filesystem::path folder = dir ? dir : (std::filesystem::temp_directory_path() / "richview-screenshots");
  std::filesystem::create_directories(folder);
  ASSERT_TRUE(VclTest::GrabPng(Form.get(), (folder / "ruler.png").string()));
}

// The options and events the other cases leave out, each by what it does:
// the caret event sees the caret's styles, key up reaches the form, mouse up
// names the item under the pointer, a conversion callback restyles the
// selection as one undo step, bullets ask for their image list, read-only
// takes no typing, selection needs its option, a picture alone is copied as
// an image, and checkpoints and page breaks are drawn only with theirs.
TEST_F(Editor, MoreOptionsAndEventsByTheirEffects) {
  Show();
  VclTest::TypeText(Edit, u"plain ");
  Edit->ApplyTextStyle(1);
  VclTest::TypeText(Edit, u"bold");
  ASSERT_EQ(Kinds(), "0:plain  1:bold");
  std::vector<std::pair<Integer, Integer>> carets;
  Edit->OnCaretMove = [&](TObject*) { carets.push_back({Edit->CurTextStyleNo(), Edit->CurParaStyleNo()}); };
  VclTest::Key(Edit, VK_HOME);
  VclTest::Key(Edit, VK_RIGHT);
  ASSERT_FALSE(carets.empty());
  EXPECT_EQ(carets.back(), (std::pair<Integer, Integer>{0, 0}));
  VclTest::Key(Edit, VK_END);
  EXPECT_EQ(carets.back(), (std::pair<Integer, Integer>{1, 0}));
  Edit->OnCaretMove = nullptr;

  std::vector<Word> ups;
  Edit->OnKeyUp = [&](TObject*, Word& Key, TShiftState) { ups.push_back(Key); };
  VclTest::Key(Edit, VK_LEFT);
  EXPECT_EQ(ups, std::vector<Word>{VK_LEFT});
  Edit->OnKeyUp = nullptr;

  std::vector<Integer> under;
  Edit->OnRVMouseUp = [&](TObject*, TMouseButton, TShiftState, Integer ItemNo, Integer, Integer) {
    under.push_back(ItemNo);
  };
  Integer boldX = 0;
  for (Integer probe = 5; probe < 300 && boldX == 0; ++probe) {
    Integer item = -1, offs = 0;
    if (Edit->GetItemAt(probe, 12, item, offs) && item == 1 && offs == 2) boldX = probe;
  }
  ASSERT_GT(boldX, 0);
  VclTest::Click(Edit, boldX, 12);
  VclTest::Click(Edit, 5, 12);
  EXPECT_EQ(under, (std::vector<Integer>{1, 0}));
  Edit->OnRVMouseUp = nullptr;

  // Conversion: every run of the selection through the callback.
  std::vector<Integer> asked;
  Edit->OnStyleConversion = [&](TObject*, Integer StyleNo, Integer UserData, Integer& NewStyleNo) {
    asked.push_back(StyleNo);
    if (UserData == 7) NewStyleNo = StyleNo == 0 ? 3 : 0;
  };
  Edit->SelectAll();
  Edit->ApplyStyleConversion(7);
  EXPECT_EQ(asked, (std::vector<Integer>{0, 1}));
  EXPECT_EQ(Kinds(), "3:plain  0:bold");
  Edit->Undo();
  EXPECT_EQ(Kinds(), "0:plain  1:bold") << "one undo step";

  // A bullet is drawn from the image list the event gives.
  TImageList bullets(nullptr);
  bullets.SetSize(12, 12);
  TBitmap green;
  green.SetSize(12, 12);
  green.Canvas()->Brush()->SetColor(static_cast<TColor>(0x00FF00));
  green.Canvas()->FillRect(TRect{0, 0, 12, 12});
  bullets.Add(&green, nullptr);
  int asks = 0;
  Edit->OnRVGetImageList = [&](TObject*, TCustomRVData*, Integer, TCustomImageList*& List) {
    ++asks;
    List = &bullets;
  };
  VclTest::Key(Edit, VK_END, {ssCtrl});
  Edit->InsertBullet(0);
  VclTest::RunPostedMessages();
  TBitmap shot;
  ASSERT_TRUE(VclTest::Grab(Edit, shot));
  EXPECT_GT(asks, 0);
  int greens = 0;
  for (Integer y = 0; y < 40; ++y)
    for (Integer x = 0; x < shot.Width(); ++x) greens += ColorToRGB(shot.Canvas()->Pixel(x, y)) == 0x00FF00;
  EXPECT_GE(greens, 100) << "the list's picture, not the plain dot";
  Edit->OnRVGetImageList = nullptr;

  // A picture selected alone goes to the clipboard as an image too.
  Edit->Clear();
  Edit->AddNLW(u"x", 0, 0);
  Edit->Format();
  VclTest::Key(Edit, VK_END, {ssCtrl});
  Edit->InsertPicture(u"", RVCreateGraphic("TPngImage", PngBytes(6, 4, 2)), rvvaBaseline);
  Edit->SetSelectionBounds(1, 0, 1, 1);
  Edit->CopyDef();
  ASSERT_TRUE(Clipboard()->HasFormat(CF_BITMAP));
  TBitmap copied;
  Clipboard()->AssignTo(&copied);
  EXPECT_EQ(copied.Width(), 6);
  EXPECT_EQ(copied.Height(), 4);
  Edit->SetOptions(Edit->Options().Exclude(rvoAutoCopyImage));
  Clipboard()->Clear();
  Edit->SetSelectionBounds(1, 0, 1, 1);
  Edit->CopyDef();
  EXPECT_FALSE(Clipboard()->HasFormat(CF_BITMAP));

  // Read-only: keys and typing change nothing; selecting needs its option.
  Edit->Clear();
  Edit->AddNLW(u"some words here", 0, 0);
  Edit->Format();
  Edit->SetReadOnly(true);
  Changes = 0;
  VclTest::TypeText(Edit, u"typed");
  VclTest::Key(Edit, VK_BACK);
  EXPECT_EQ(Kinds(), "0:some words here");
  EXPECT_EQ(Changes, 0);
  Integer wordX = 0;
  for (Integer probe = 5; probe < 300 && wordX == 0; ++probe) {
    Integer item = -1, offs = 0;
    if (Edit->GetItemAt(probe, 12, item, offs) && offs == 7) wordX = probe;
  }
  ASSERT_GT(wordX, 0);
  VclTest::DoubleClick(Edit, wordX, 12);
  EXPECT_TRUE(Edit->GetSelText() == u"words");
  VclTest::Click(Edit, 5, 12);
  Edit->SetOptions(Edit->Options().Exclude(rvoAllowSelection));
  VclTest::DoubleClick(Edit, wordX, 12);
  EXPECT_FALSE(Edit->SelectionExists());
  Edit->SetOptions(Edit->Options().Include(rvoAllowSelection));
  Edit->SetReadOnly(false);

  // Checkpoints and page breaks in colours of their own, drawn or not.
  Style.CheckpointColor = 0xFF0000;  // blue
  Style.PageBreakColor = 0x0000FF;   // red
  Edit->Clear();
  Edit->AddNLW(u"first page", 0, 0);
  Edit->AddNLW(u"second page", 0, 0);
  Edit->RVData().GetItem(0).Checkpoint = TRVCheckpoint{u"mark", false};
  Edit->RVData().GetItem(1).PageBreakBefore = true;
  auto count = [&](TColor Wanted) {
    Edit->Format();
    VclTest::RunPostedMessages();
    TBitmap b;
    EXPECT_TRUE(VclTest::Grab(Edit, b));
    int n = 0;
    for (Integer y = 0; y < 60; ++y)
      for (Integer x = 0; x < b.Width(); ++x) n += ColorToRGB(b.Canvas()->Pixel(x, y)) == Wanted;
    return n;
  };
  const TColor blue = 0xFF0000, red = 0x0000FF;
  EXPECT_GT(count(blue), 0);
  EXPECT_GT(count(red), 20) << "a line across";
  Edit->SetOptions(Edit->Options().Exclude(rvoShowCheckpoints).Exclude(rvoShowPageBreaks));
  EXPECT_EQ(count(blue), 0);
  EXPECT_EQ(count(red), 0);
}

// A tab in the text lands on the paragraph's stop: left, right and centred
// stops, a stop the first line starts after (passed over), and a hanging
// indent (a list's marker, a tab, then the text at the left indent). Each
// line's last bar is measured against the bar of a line without stops, which
// stands where the text area starts. Drawn for others, so the pixels are the
// layout's.
TEST_F(Editor, TextAfterATabStandsAtTheStop) {
  TParaInfo left, right, centre, indented, hanging;
  left.Tabs = {{150, rvtaLeft}};
  right.Tabs = {{250, rvtaRight}};
  centre.Tabs = {{200, rvtaCenter}};
  indented.LeftIndent = 10;
  indented.FirstIndent = 20;
  indented.Tabs = {{20, rvtaLeft}, {170, rvtaLeft}};
  hanging.LeftIndent = 60;
  hanging.FirstIndent = -60;
  hanging.Tabs = {{60, rvtaLeft}};
  for (TParaInfo* p : {&left, &right, &centre, &indented, &hanging}) p->SpaceAfter = 8;
  // From and To: where the last bar's middle may be, from the first bar's;
  // a bar's middle is half its width after the place its text starts.
  const struct {
    const char16_t* Text;
    const TParaInfo* Para;
    Integer From, To;
  } lines[] = {
      {u"|", nullptr, 0, 0},          {u"\t|", &left, 149, 151},  {u"\t|", &right, 238, 250},
      {u"\t|", &centre, 194, 200},  {u"\t|", &indented, 169, 171}, {u"|\t|", &hanging, 59, 61},
  };
  Edit->Clear();
  TFontInfo plain = Style.TextStyles[0];
  plain.Size = 14;
  const Integer font = Style.FindOrAddTextStyle(plain);
  for (const auto& l : lines) Edit->AddNLW(l.Text, font, l.Para ? Style.FindOrAddParaStyle(*l.Para) : 0);
  Edit->Format();
  const Integer w = 400, h = Edit->HeightAtWidth(w);
  TBitmap b;
  b.SetSize(w, h);
  b.Canvas()->Brush()->SetColor(clWhite);
  b.Canvas()->FillRect(TRect{0, 0, w, h});
  Edit->DrawTo(b.Canvas(), 0, 0, w, 0, h);
  const TColor white = ColorToRGB(clWhite);
  auto inked = [&](Integer x, Integer y) { return ColorToRGB(b.Canvas()->Pixel(x, y)) != white; };
  // The rows of each line: bands of inked rows with white between.
  std::vector<std::pair<Integer, Integer>> bands;
  for (Integer y = 0; y < h; ++y) {
    bool ink = false;
    for (Integer x = 0; x < w && !ink; ++x) ink = inked(x, y);
    if (!ink) continue;
    if (!bands.empty() && bands.back().second == y - 1)
      bands.back().second = y;
    else
      bands.push_back({y, y});
  }
  ASSERT_EQ(bands.size(), std::size(lines));
  // The middle of the last inked run across a band's middle row.
  auto lastBar = [&](std::pair<Integer, Integer> Band) {
    const Integer y = (Band.first + Band.second) / 2;
    Integer end = w - 1;
    while (end > 0 && !inked(end, y)) --end;
    Integer start = end;
    while (start > 0 && inked(start - 1, y)) --start;
    return (start + end) / 2;
  };
  const Integer first = lastBar(bands[0]);
  for (std::size_t i = 1; i < std::size(lines); ++i) {
    const Integer at = lastBar(bands[i]) - first;
    EXPECT_GE(at, lines[i].From) << "line " << i << " at " << at;
    EXPECT_LE(at, lines[i].To) << "line " << i;
  }
}

// Table edits at the caret read back as the table's rows, columns and
// spans, with the cell the caret is in.
TEST_F(Editor, TableEditsAtTheCaret) {
  Show();
  VclTest::TypeText(Edit, u"above");
  auto table = std::make_unique<TRVTableItemInfo>(2, 2);
  table->Cells(0, 0)->SetItemTextW(0, u"a");
  table->Cells(1, 1)->SetItemTextW(0, u"d");
  table->Cells(1, 1)->Color = 0x00FF00;
  Edit->InsertTable(std::move(table));
  TCustomRVData& d = Edit->RVData();
  ASSERT_EQ(d.GetItemKind(1), rvkTable);
  // The caret into cell 1,1.
  const TRVTableItemInfo* t = d.GetItem(1).Table.get();
  Integer item = -1, row = -1, col = -1;
  Edit->SetSelectionBounds(0, 6, 0, 6);
  EXPECT_FALSE(Edit->GetCurrentTable(item, row, col));
  // Down from the first line goes into the table's first cell.
  VclTest::Key(Edit, VK_DOWN);
  ASSERT_TRUE(Edit->GetCurrentTable(item, row, col));
  EXPECT_EQ(item, 1);
  EXPECT_EQ(row, 0);
  EXPECT_EQ(col, 0);
  EXPECT_EQ(Edit->CurItemData(), t->Cells(0, 0));
  VclTest::TypeText(Edit, u"x");
  EXPECT_TRUE(Edit->RVData().GetItem(1).Table->Cells(0, 0)->GetItemTextW(0) == u"ax");
  Edit->InsertRowsBelow(1);
  Edit->InsertColsRight(1);
  t = Edit->RVData().GetItem(1).Table.get();
  EXPECT_EQ(t->RowCount(), 3);
  EXPECT_EQ(t->ColCount(), 3);
  EXPECT_EQ(t->Cells(2, 2)->Color, 0x00FF00);  // the old cell 1,1
  EXPECT_TRUE(t->Cells(2, 2)->GetItemTextW(0) == u"d");
  // Select the first row and merge it.
  Edit->SelectRows();
  Edit->MergeSelectedCells();
  t = Edit->RVData().GetItem(1).Table.get();
  EXPECT_EQ(t->Cells(0, 0)->ColSpan, 3);
  EXPECT_EQ(t->Cells(0, 1), nullptr);
  Edit->SplitCurrentCell();
  t = Edit->RVData().GetItem(1).Table.get();
  EXPECT_EQ(t->Cells(0, 0)->ColSpan, 1);
  ASSERT_NE(t->Cells(0, 1), nullptr);
  Edit->Undo();
  EXPECT_EQ(Edit->RVData().GetItem(1).Table->Cells(0, 0)->ColSpan, 3);
  // The merged first row spans every column: deleting its columns takes
  // the table away.
  Edit->DeleteCols();
  EXPECT_EQ(Kinds(), "0:above");

  // The caret's cell, its column and the whole table selected.
  auto grid = std::make_unique<TRVTableItemInfo>(2, 3);
  grid->Cells(0, 1)->SetItemTextW(0, u"mid");
  Edit->InsertTable(std::move(grid));
  Integer gridNo = -1;
  for (Integer i = 0; i < Edit->RVData().ItemCount(); ++i)
    if (Edit->RVData().GetItemKind(i) == rvkTable) gridNo = i;
  ASSERT_GE(gridNo, 0);
  Integer r0 = -1, c0 = -1, rows = -1, cols = -1;
  ASSERT_TRUE(Edit->SelectTableCells(gridNo, 0, 1, 1, 1));
  Edit->SelectCell();
  EXPECT_TRUE(Edit->GetSelText() == u"mid") << UTF8Encode(Edit->GetSelText());
  ASSERT_TRUE(Edit->SelectTableCells(gridNo, 0, 1, 1, 1));
  Edit->SelectCols();
  ASSERT_TRUE(Edit->GetSelectedCells(r0, c0, rows, cols));
  EXPECT_EQ((std::vector<Integer>{r0, c0, rows, cols}), (std::vector<Integer>{0, 1, 2, 1}));
  ASSERT_TRUE(Edit->SelectTableCells(gridNo, 1, 2, 1, 1));
  Edit->SelectTable();
  ASSERT_TRUE(Edit->GetSelectedCells(r0, c0, rows, cols));
  EXPECT_EQ((std::vector<Integer>{r0, c0, rows, cols}), (std::vector<Integer>{0, 0, 2, 3}));

  // Normalize joins neighbouring text of one style.
  Edit->Clear();
  Edit->AddNLW(u"one ", 0, 0);
  Edit->AddNLW(u"two", 0, -1);
  Edit->Format();
  ASSERT_EQ(Kinds(), "0:one  0:two");
  Edit->Normalize();
  EXPECT_EQ(Kinds(), "0:one two");
}

// Options each with an effect a test sees, the caret and selection events,
// the wheel step, the text-item hook and drawing for others.
TEST_F(Editor, OptionsEventsAndDrawing) {
  Show();
  int carets = 0, selects = 0;
  Edit->OnCaretMove = [&](TObject*) { ++carets; };
  Edit->OnSelect = [&](TObject*) { ++selects; };
  VclTest::TypeText(Edit, u"some words here");
  EXPECT_GT(carets, 0);
  // Double click selects a word, or only places the caret without it.
  Integer x = 0;
  for (Integer probe = 5; probe < 300 && x == 0; ++probe) {
    Integer item = -1, offs = 0;
    if (Edit->GetItemAt(probe, 12, item, offs) && offs == 8) x = probe;
  }
  ASSERT_GT(x, 0);
  VclTest::DoubleClick(Edit, x, 12);
  EXPECT_TRUE(Edit->GetSelText() == u"words");
  EXPECT_GT(selects, 0);
  // A right click clears the selection, or keeps it without the option.
  VclTest::Click(Edit, x, 12, mbRight);
  EXPECT_FALSE(Edit->SelectionExists());
  Edit->SetOptions(Edit->Options().Exclude(rvoDblClickSelectsWord).Exclude(rvoRClickDeselects));
  VclTest::DoubleClick(Edit, x, 12);
  EXPECT_FALSE(Edit->SelectionExists());
  Edit->SelectAll();
  VclTest::Click(Edit, x, 12, mbRight);
  EXPECT_TRUE(Edit->SelectionExists());
  // The text width follows the client width, or the set width.
  const Integer clientWidth = Edit->DocumentWidth();
  Edit->MaxTextWidth = 200;
  Edit->SetOptions(Edit->Options().Exclude(rvoClientTextWidth));
  VclTest::RunPostedMessages();
  EXPECT_LT(Edit->DocumentWidth(), clientWidth);
  EXPECT_LE(Edit->DocumentWidth(), 200);
  Edit->SetOptions(Edit->Options().Include(rvoClientTextWidth));

  // The wheel scrolls WheelStep units of VSmallStep pixels a notch.
  Edit->Clear();
  for (int i = 0; i < 80; ++i) Edit->AddNLW(u"line", 0, 0);
  Edit->SetOptions(Edit->Options().Exclude(rvoScrollToEnd));
  Edit->Format();
  VclTest::RunPostedMessages();
  EXPECT_EQ(Edit->VScrollPos(), 0);
  EXPECT_GT(Edit->VScrollMax(), 0);
  Edit->VSmallStep = 1;
  Edit->WheelStep = 20;
  VclTest::Wheel(Edit, 50, 50, -120);
  EXPECT_EQ(Edit->VScrollPos(), 20);
  // Scroll to end: Format shows the end.
  Edit->SetOptions(Edit->Options().Include(rvoScrollToEnd));
  Edit->Format();
  VclTest::RunPostedMessages();
  EXPECT_EQ(Edit->VScrollPos(), Edit->VScrollMax());

  // Drawing for others: the height at a width, and pixels drawn.
  Edit->Clear();
  Edit->AddNLW(u"Drawn for others", 1, 0);
  Edit->Format();
  EXPECT_GT(Edit->HeightAtWidth(100), Edit->HeightAtWidth(1000) - 1);
  TBitmap b;
  b.SetSize(120, 40);
  b.Canvas()->Brush()->SetColor(clWhite);
  b.Canvas()->FillRect(TRect{0, 0, 120, 40});
  Edit->DrawTo(b.Canvas(), 0, 0, 400, 0, 40);
  bool ink = false;
  for (Integer py = 0; py < 40 && !ink; ++py)
    for (Integer px = 0; px < 120 && !ink; ++px) ink = ColorToRGB(b.Canvas()->Pixel(px, py)) != ColorToRGB(clWhite);
  EXPECT_TRUE(ink);
  // The word delimiters are readable.
  EXPECT_NE(Edit->Delimiters().find(u','), WideString::npos);
}

// An embedded window control is a real child on its object's place, placed
// when the layout changes (not when the text paints): a click there reaches
// it, text typed before it moves it, scrolled out of view it hides, deleted
// it hides and undone it shows again.
TEST_F(Editor, EmbeddedControlsAreChildWindows) {
  Show();
  VclTest::TypeText(Edit, u"press ");
  auto button = std::make_unique<TButton>(nullptr);
  button->SetBounds(0, 0, 60, 22);
  button->SetCaption(u"Press");
  int clicks = 0;
  button->OnClick = [&](TObject*) { ++clicks; };
  TButton* b = button.get();
  Edit->InsertControl(u"button", std::move(button), rvvaBaseline);
  VclTest::TypeText(Edit, u" here");
  VclTest::RunPostedMessages();
  EXPECT_TRUE(b->Visible());
  EXPECT_EQ(b->Parent(), Edit);
  const Integer left = b->Left(), top = b->Top();
  EXPECT_GT(left, 20);
  VclTest::Click(b, 10, 10);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(Edit->RVData().GetItem(1).Control.get(), b);
  // Painting does not move it: the layout's place is where the text shows.
  TBitmap shot;
  ASSERT_TRUE(VclTest::Grab(Edit, shot));
  EXPECT_EQ(b->Left(), left);
  EXPECT_EQ(b->Top(), top);
  // Text typed before it moves it at the end of that layout pass.
  Edit->SetSelectionBounds(0, 1, 0, 1);
  VclTest::TypeText(Edit, u"wide words ");
  VclTest::RunPostedMessages();
  EXPECT_GT(b->Left(), left + 30);
  EXPECT_EQ(b->Top(), top);
  // Deleted, it hides; the undo shows it where it was.
  Edit->SetSelectionBounds(1, 0, 1, 1);
  ASSERT_EQ(Edit->RVData().GetItemKind(1), rvkControl);
  VclTest::Key(Edit, VK_DELETE);
  VclTest::RunPostedMessages();
  EXPECT_FALSE(b->Visible());
  Edit->Undo();
  VclTest::RunPostedMessages();
  EXPECT_TRUE(b->Visible());
  EXPECT_GT(b->Left(), left + 30);
  // Far below many lines it leaves the view.
  Edit->SetSelectionBounds(2, 6, 2, 6);
  for (int i = 0; i < 60; ++i) VclTest::Key(Edit, VK_RETURN);
  VclTest::Key(Edit, VK_END, {ssCtrl});
  VclTest::RunPostedMessages();
  ASSERT_TRUE(VclTest::Grab(Edit, shot));
  EXPECT_GT(Edit->VScrollPos(), 0);
  EXPECT_FALSE(b->Visible());
  // Scrolled back, it shows again on the same place.
  Edit->SetVScrollPos(0);
  EXPECT_TRUE(b->Visible());
  EXPECT_EQ(b->Top(), top);

  // In a table's cell: right of the first column and below the first row,
  // moving with its cell when the first row grows.
  Edit->Clear();
  VclTest::TypeText(Edit, u"above");
  auto table = std::make_unique<TRVTableItemInfo>(2, 2);
  table->Cells(0, 0)->SetItemTextW(0, u"a wide first cell");
  Edit->InsertTable(std::move(table));
  ASSERT_EQ(Edit->RVData().GetItemKind(1), rvkTable);
  ASSERT_TRUE(Edit->SelectTableCells(1, 1, 1, 1, 1));
  auto inCell = std::make_unique<TButton>(nullptr);
  inCell->SetBounds(0, 0, 40, 20);
  TButton* c = inCell.get();
  Edit->InsertControl(u"cell", std::move(inCell), rvvaBaseline);
  VclTest::RunPostedMessages();
  EXPECT_TRUE(c->Visible());
  const Integer cellLeft = c->Left(), cellTop = c->Top();
  EXPECT_GT(cellLeft, 80) << "right of the first column's text";
  EXPECT_GT(cellTop, 2 * 14) << "below the line above and the first row";
  ASSERT_TRUE(Edit->SelectTableCells(1, 0, 0, 1, 1));
  VclTest::Key(Edit, VK_END);
  VclTest::Key(Edit, VK_RETURN);
  VclTest::TypeText(Edit, u"a second line");
  VclTest::RunPostedMessages();
  EXPECT_GT(c->Top(), cellTop + 8);
  EXPECT_EQ(c->Left(), cellLeft);
  Screenshot("embedded-control-in-cell");
}

// Animated GIF pictures play once animation is started, each frame for its
// delay, on the window layer's clock.
TEST_F(Editor, AnimatedPicturesPlayOnceStarted) {
  Show();
  // Two 1 x 1 frames of 100 and 250 ms.
  const AnsiString one = GifBytes();
  AnsiString first = one.substr(19, one.size() - 20), second = first;
  first[4] = 10;
  second[4] = 25;
  Edit->InsertPicture(u"", RVCreateGraphic("TGIFImage", one.substr(0, 19) + first + second + ";"), rvvaBaseline);
  ASSERT_EQ(Edit->RVData().GetItemKind(0), rvkPicture);
  VclTest::AdvanceClock(500);
  EXPECT_EQ(Edit->PictureFrame(0), 0);
  Edit->StartAnimation();
  VclTest::AdvanceClock(90);
  EXPECT_EQ(Edit->PictureFrame(0), 0);
  VclTest::AdvanceClock(20);
  EXPECT_EQ(Edit->PictureFrame(0), 1);
  VclTest::AdvanceClock(250);
  EXPECT_EQ(Edit->PictureFrame(0), 0);
  TBitmap shot;
  EXPECT_TRUE(VclTest::Grab(Edit, shot));  // frames draw
  Edit->StopAnimation();
  VclTest::AdvanceClock(500);
  EXPECT_EQ(Edit->PictureFrame(0), 0);
}

namespace {

WideString CheckpointName(int N) {
  const std::string s = "c" + std::to_string(N);
  return WideString(s.begin(), s.end());
}

std::unique_ptr<TGraphic> PlainPicture(Integer W, Integer H, TColor Colour) {
  auto b = std::make_unique<TBitmap>();
  b->SetSize(W, H);
  b->Canvas()->Brush()->SetColor(Colour);
  b->Canvas()->FillRect(TRect{0, 0, W, H});
  return b;
}

// A random page of paragraphs, words, line starts and pictures (some with
// a size of their own, some sized by attributes), pictures in table cells
// too; every paragraph's first text item has a checkpoint to find its top.
void RandomPicturePage(std::mt19937& R, TCustomRVData& Data, Integer Depth, int& Checkpoints) {
  const int paragraphs = 1 + static_cast<int>(R() % 5);
  for (int p = 0; p < paragraphs; ++p) {
    Data.AddNLW(u"Words " + WideString(1 + R() % 30, u'w'), static_cast<Integer>(R() % 4), static_cast<Integer>(R() % 2));
    Data.GetItem(Data.ItemCount() - 1).Checkpoint = TRVCheckpoint{CheckpointName(Checkpoints++), false};
    const int items = static_cast<int>(R() % 5);
    for (int i = 0; i < items; ++i) {
      switch (R() % 4) {
        case 0:
          Data.AddNLW(u" more words", static_cast<Integer>(R() % 4), -1);
          if (R() % 3 == 0) Data.GetItem(Data.ItemCount() - 1).LineStart = true;
          break;
        case 3:
          if (Depth == 0) {
            auto table = std::make_unique<TRVTableItemInfo>(1 + static_cast<Integer>(R() % 2), 2);
            for (Integer r = 0; r < table->RowCount(); ++r)
              for (Integer c = 0; c < table->ColCount(); ++c) {
                TRVTableCellData& cell = *table->Cells(r, c);
                cell.Clear();
                RandomPicturePage(R, cell, Depth + 1, Checkpoints);
              }
            Data.AddTable(std::move(table), 0);
            Data.AddNLW(u"after", 0, 0);
            break;
          }
          [[fallthrough]];
        default: {
          const Integer w = 1 + static_cast<Integer>(R() % 120), h = 1 + static_cast<Integer>(R() % 80);
          Data.AddPicture(PlainPicture(w, h, 0x808080), -1);
          auto& item = Data.GetItem(Data.ItemCount() - 1);
          if (R() % 2 == 0) {
            item.ImageWidth = 1 + static_cast<Integer>(R() % 150);
            item.ImageHeight = 1 + static_cast<Integer>(R() % 90);
          }
          if (R() % 4 == 0) item.LineStart = true;
        }
      }
    }
  }
}

// The view laid out to its end (the scroll bars too), scrolled home and
// painted: the PNG's bytes (the file stays for a look).
std::string PaintedPng(TRichView* View, const std::filesystem::path& File) {
  View->DocumentHeight();
  VclTest::RunPostedMessages();
  View->SetVScrollPos(0);
  View->SetHScrollPos(0);
  VclTest::RunPostedMessages();
  EXPECT_TRUE(VclTest::GrabPng(View, File.string()));
  std::ifstream in(File, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void CollectPictures(TCustomRVData& Data, std::vector<std::pair<TCustomRVData*, Integer>>& Out) {
  RVWalkItems(Data, [&](TCustomRVData& D, Integer I) {
    if (D.GetItem(I).Kind == rvkPicture) Out.push_back({&D, I});
  });
}

}  // namespace

// Pictures replaced in a laid-out view, some at the size they had, some at
// another: laid out in place they give what a new layout of the whole view
// gives (the same items and pictures, shown text, document height and the
// top of every paragraph), on random pages beside a second view formatted
// anew; an item that is no picture, or not shown as itself, is refused.
TEST_F(Editor, PicturesUpdatedInPlaceLayOutAsAFullFormat) {
  // Two viewers of one size (no caret to tell them apart when painted).
  TRichView* views[2];
  for (TRichView*& v : views) {
    v = new TRichView(Form.get());
    v->SetParent(Form.get());
    v->SetBounds(0, 0, 460, 330);
    v->SetStyle(&Style);
  }
  TRichView* const Edit = views[0];
  TRichView* const other = views[1];
  Form->Show();
  VclTest::RunPostedMessages();
  const std::filesystem::path shots = std::filesystem::temp_directory_path() / ("vx-inplace-" + std::to_string(::getpid()));
  std::filesystem::create_directories(shots);
  const auto painted = [&](TRichView* View, const std::string& Name) { return PaintedPng(View, shots / Name); };
  std::mt19937 random(EnvNumber("VX_RICHVIEW_SEED", 8405));
  const int rounds = static_cast<int>(EnvNumber("VX_RICHVIEW_ROUNDS", 6));
  int sameSize = 0, newSize = 0;
  for (int round = 0; round < rounds; ++round) {
    const std::string where = "round " + std::to_string(round);
    const unsigned seed = random();
    for (TRichView* view : {Edit, other}) {
      view->Clear();
      std::mt19937 page(seed);
      int checkpoints = 0;
      RandomPicturePage(page, view->RVData(), 0, checkpoints);
      view->Format();
      view->DocumentHeight();  // laid out to its end
    }
    std::vector<std::pair<TCustomRVData*, Integer>> mine, theirs;
    CollectPictures(Edit->RVData(), mine);
    CollectPictures(other->RVData(), theirs);
    ASSERT_EQ(mine.size(), theirs.size()) << where;
    std::vector<std::pair<TCustomRVData*, Integer>> changed;
    for (std::size_t i = 0; i < mine.size(); ++i) {
      if (random() % 3 == 0 || changed.size() == 30) continue;
      const bool keepSize = random() % 2 == 0;
      const Integer w = 1 + static_cast<Integer>(random() % 140), h = 1 + static_cast<Integer>(random() % 100);
      const TColor colour = static_cast<TColor>(random() & 0xFFFFFF);
      const bool ownSize = random() % 2 == 0;
      for (auto* list : {&mine, &theirs}) {
        TCustomRVItemInfo& item = (*list)[i].first->GetItem((*list)[i].second);
        if (keepSize) {
          const Integer shownW = item.ImageWidth > 0 ? item.ImageWidth : item.Graphic->Width();
          const Integer shownH = item.ImageHeight > 0 ? item.ImageHeight : item.Graphic->Height();
          item.Graphic = PlainPicture(shownW, shownH, colour);
        } else {
          item.Graphic = PlainPicture(w, h, colour);
          item.ImageWidth = ownSize ? 0 : w + 7;
          item.ImageHeight = ownSize ? 0 : h + 3;
        }
      }
      (keepSize ? sameSize : newSize) += 1;
      changed.push_back(mine[i]);
    }
    ASSERT_TRUE(Edit->UpdatePicturesInPlace(changed)) << where;
    other->Format();
    VclTest::RunPostedMessages();
    EXPECT_EQ(Edit->DocumentHeight(), other->DocumentHeight()) << where;
    EXPECT_EQ(Edit->DocumentWidth(), other->DocumentWidth()) << where;
    EXPECT_TRUE(Edit->GetPlainText() == other->GetPlainText()) << where;
    for (int c = 0;; ++c) {
      const WideString name = CheckpointName(c);
      const Integer top = other->CheckpointTop(name);
      EXPECT_EQ(Edit->CheckpointTop(name), top) << where << " paragraph " << c;
      if (top < 0) break;
    }
    ExpectSameData(other->RVData(), Edit->RVData(), where);
    // What shows (the pictures replaced at their old size too) is what the
    // other view shows, and the same view laid out anew.
    const std::string inPlace = painted(Edit, "inplace.png");
    EXPECT_TRUE(inPlace == painted(other, "other.png")) << where;
    Edit->Format();
    EXPECT_TRUE(inPlace == painted(Edit, "formatted.png")) << where;
    if (HasFailure()) break;
  }
  if (HasFailure()) return;  // (the pictures stay for a look)
  std::filesystem::remove_all(shots);
  EXPECT_GT(sameSize, 0);
  EXPECT_GT(newSize, 0);
  // A text item, an index out of range: refused, nothing done.
  EXPECT_FALSE(Edit->UpdatePicturesInPlace({{&Edit->RVData(), 0}}));
  EXPECT_FALSE(Edit->UpdatePicturesInPlace({{&Edit->RVData(), Edit->RVData().ItemCount()}}));
}

// The shrunk cases of views that laid the same items out apart: a view
// shown before its first fill, or after what it showed before (or a change
// of its width or options), lays a centred line out as a view filled before
// it was first shown does, and the line stands centred (not where the same
// line left-aligned stands).
TEST_F(Editor, AViewsHistoryLeavesItsLayoutAlone) {
  Form->Show();
  VclTest::RunPostedMessages();
  const std::filesystem::path shots = std::filesystem::temp_directory_path() / ("vx-history-" + std::to_string(::getpid()));
  std::filesystem::create_directories(shots);
  const auto painted = [&](TRichView* View, const std::string& Name) { return PaintedPng(View, shots / Name); };
  const auto view = [&] {
    auto v = std::make_unique<TRichView>(Form.get());
    v->SetParent(Form.get());
    v->SetBounds(0, 0, 460, 330);
    v->SetStyle(&Style);
    return v;
  };
  const auto fill = [](TRichView& V, Integer ParaNo, int Lines) {
    V.Clear();
    for (int i = 0; i < Lines; ++i) V.RVData().AddNLW(u"Words in the middle", 0, ParaNo);
    V.Format();
    VclTest::RunPostedMessages();
  };
  // Filled before it is first shown: the width the view has when it shows.
  auto reference = view();
  fill(*reference, 1, 1);
  const std::string centred = painted(reference.get(), "reference.png");
  struct Case {
    const char* Name;
    std::function<void(TRichView&)> Before;
  };
  const auto resized = [](TRichView& V) {
    V.SetBounds(0, 0, 300, 330);
    VclTest::RunPostedMessages();
    V.SetBounds(0, 0, 460, 330);
    VclTest::RunPostedMessages();
  };
  const auto wrapped = [](TRichView& V) {
    TRVOptions o = V.Options();
    o.Include(rvoClientTextWidth);
    V.SetOptions(o);
    VclTest::RunPostedMessages();
    o.Exclude(rvoClientTextWidth);
    V.SetOptions(o);
    VclTest::RunPostedMessages();
  };
  const Case cases[] = {
      {"shown empty", [](TRichView&) {}},
      {"an empty page", [&](TRichView& V) { fill(V, 1, 0); }},
      {"a left-aligned line", [&](TRichView& V) { fill(V, 0, 1); }},
      {"a centred line", [&](TRichView& V) { fill(V, 1, 1); }},
      {"a centred page taller than the view", [&](TRichView& V) { fill(V, 1, 40); }},
      {"a left-aligned page taller than the view", [&](TRichView& V) { fill(V, 0, 40); }},
      {"a left-aligned line wider than the view",
       [](TRichView& V) {
         V.Clear();
         V.RVData().AddNLW(WideString(200, u'w'), 0, 0);
         V.Format();
         VclTest::RunPostedMessages();
       }},
      {"a left-aligned line at another width", [&](TRichView& V) { fill(V, 0, 1); resized(V); }},
      {"a centred line at another width", [&](TRichView& V) { fill(V, 1, 1); resized(V); }},
      {"a left-aligned line under wrapping options", [&](TRichView& V) { fill(V, 0, 1); wrapped(V); }},
      {"shown empty under wrapping options", wrapped},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string tag = std::to_string(n++);
    auto seen = view();
    VclTest::RunPostedMessages();  // shown before its first fill
    c.Before(*seen);
    fill(*seen, 0, 1);
    const std::string left = painted(seen.get(), tag + "-left.png");
    fill(*seen, 1, 1);
    EXPECT_EQ(seen->DocumentWidth(), reference->DocumentWidth()) << c.Name;
    EXPECT_EQ(seen->DocumentHeight(), reference->DocumentHeight()) << c.Name;
    const std::string shown = painted(seen.get(), tag + "-centred.png");
    EXPECT_TRUE(shown == centred) << c.Name;
    EXPECT_FALSE(shown == left) << c.Name;
  }
  if (!HasFailure()) std::filesystem::remove_all(shots);
}

// Two viewers of one size and style given the same random items lay them
// out alike, whatever the views showed before: the same document width and
// height, the same top of every paragraph and the same picture when painted
// (centred paragraphs centred in both).
TEST_F(Editor, TwoViewsOfTheSameItemsLayOutAlike) {
  Form->Show();
  VclTest::RunPostedMessages();
  const std::filesystem::path shots = std::filesystem::temp_directory_path() / ("vx-twoviews-" + std::to_string(::getpid()));
  std::filesystem::create_directories(shots);
  const auto painted = [&](TRichView* View, const std::string& Name) { return PaintedPng(View, shots / Name); };
  std::mt19937 random(EnvNumber("VX_RICHVIEW_SEED", 8406));
  const int rounds = static_cast<int>(EnvNumber("VX_RICHVIEW_ROUNDS", 8));
  for (int round = 0; round < rounds; ++round) {
    const unsigned seed = random();
    const std::string where = "round " + std::to_string(round) + " page seed " + std::to_string(seed);
    std::unique_ptr<TRichView> views[2];
    for (auto& v : views) {
      v = std::make_unique<TRichView>(Form.get());
      v->SetParent(Form.get());
      v->SetBounds(0, 0, 460, 330);
      v->SetStyle(&Style);
      // The first one is shown empty, then shows another page first; the
      // second is filled before it is first shown.
      if (&v == &views[0]) {
        VclTest::RunPostedMessages();
        std::mt19937 before(seed + 1);
        int checkpoints = 0;
        RandomPicturePage(before, v->RVData(), 0, checkpoints);
        v->Format();
        VclTest::RunPostedMessages();
        v->Clear();
      }
      std::mt19937 page(seed);
      int checkpoints = 0;
      RandomPicturePage(page, v->RVData(), 0, checkpoints);
      v->Format();
      VclTest::RunPostedMessages();
    }
    EXPECT_EQ(views[0]->DocumentHeight(), views[1]->DocumentHeight()) << where;
    EXPECT_EQ(views[0]->DocumentWidth(), views[1]->DocumentWidth()) << where;
    for (int c = 0;; ++c) {
      const Integer top = views[1]->CheckpointTop(CheckpointName(c));
      EXPECT_EQ(views[0]->CheckpointTop(CheckpointName(c)), top) << where << " paragraph " << c;
      if (top < 0) break;
    }
    EXPECT_TRUE(painted(views[0].get(), "first.png") == painted(views[1].get(), "second.png")) << where;
    if (HasFailure()) break;
  }
  if (!HasFailure()) std::filesystem::remove_all(shots);
}

namespace {

// A random page of short runs of a few styles (neighbours of one style
// among them, some with tags), line starts, empty lines, pictures and a
// table of such runs now and then.
void RandomRunsPage(std::mt19937& R, TCustomRVData& Data, Integer Depth) {
  const int paragraphs = 1 + static_cast<int>(R() % 6);
  for (int p = 0; p < paragraphs; ++p) {
    const Integer para = static_cast<Integer>(R() % 2);
    const int runs = 1 + static_cast<int>(R() % 8);
    for (int i = 0; i < runs; ++i) {
      const int what = static_cast<int>(R() % 12);
      if (what == 0 && i > 0) {
        Data.AddPicture(PlainPicture(1 + static_cast<Integer>(R() % 60), 1 + static_cast<Integer>(R() % 40), 0x408040), -1);
        continue;
      }
      if (what == 1 && Depth == 0 && i == 0) {
        auto table = std::make_unique<TRVTableItemInfo>(1 + static_cast<Integer>(R() % 2), 2);
        for (Integer r = 0; r < table->RowCount(); ++r)
          for (Integer c = 0; c < table->ColCount(); ++c) {
            TRVTableCellData& cell = *table->Cells(r, c);
            cell.Clear();
            RandomRunsPage(R, cell, Depth + 1);
          }
        Data.AddTable(std::move(table), 0);
        break;  // (the next paragraph starts after it)
      }
      // Words of one style mostly, so that neighbours share it.
      const Integer style = R() % 3 == 0 ? static_cast<Integer>(R() % 3) : 0;
      const WideString text = what == 2 && i == 0 ? WideString() : u"w" + WideString(R() % 9, u'o') + u"rd ";
      Data.AddNLW(text, style, i == 0 ? para : -1);
      auto& item = Data.GetItem(Data.ItemCount() - 1);
      if (i > 0 && R() % 6 == 0) item.LineStart = true;
      if (R() % 5 == 0) item.Tag = u"http://example.org/" + WideString(1 + R() % 2, u'a');
    }
  }
}

// The item and offset under each point of a grid over the view's client.
std::vector<std::array<Integer, 3>> HitGrid(TCustomRichView* View) {
  std::vector<std::array<Integer, 3>> hits;
  for (Integer y = 2; y < View->Height(); y += 11)
    for (Integer x = 2; x < View->Width(); x += 13) {
      Integer item = -1, offset = -1;
      const bool hit = View->GetItemAt(x, y, item, offset);
      hits.push_back({hit ? 1 : 0, item, offset});
    }
  return hits;
}

}  // namespace

// A read-only viewer lays its plain runs with shared formats, an editor
// with an identity each: given the same random items (runs of one style side
// by side among them) both show them alike, with either wrapping: the same
// items read back, plain text, document width and height, paragraph tops,
// the item under every point of a grid, scrolled to the top and to the end,
// and the same native form of a random selection.
TEST_F(Editor, ReadOnlyViewAndEditorShowTheSameItemsAlike) {
  auto* viewer = new TRichView(Form.get());
  viewer->SetParent(Form.get());
  viewer->SetBounds(0, 0, 460, 330);
  viewer->SetStyle(&Style);
  const TRVOptions viewerOptions = viewer->Options(), editorOptions = Edit->Options();
  Form->Show();
  VclTest::RunPostedMessages();
  std::mt19937 random(EnvNumber("VX_RICHVIEW_SEED", 8408));
  const int rounds = static_cast<int>(EnvNumber("VX_RICHVIEW_ROUNDS", 8));
  for (int round = 0; round < rounds; ++round) {
    const unsigned seed = random();
    const std::string where = "round " + std::to_string(round) + " page seed " + std::to_string(seed);
    const TRVOptions options = round % 2 == 0 ? viewerOptions : editorOptions;
    TCustomRichView* views[2] = {Edit, viewer};
    for (TCustomRichView* v : views) {
      v->SetOptions(options);
      v->Clear();
      std::mt19937 page(seed);
      RandomRunsPage(page, v->RVData(), 0);
      v->Format();
      VclTest::RunPostedMessages();
    }
    EXPECT_EQ(Edit->DocumentHeight(), viewer->DocumentHeight()) << where;
    EXPECT_EQ(Edit->DocumentWidth(), viewer->DocumentWidth()) << where;
    EXPECT_TRUE(Edit->GetPlainText() == viewer->GetPlainText()) << where;
    ExpectSameData(Edit->RVData(), viewer->RVData(), where);
    for (TCustomRichView* v : views) v->SetVScrollPos(0);
    VclTest::RunPostedMessages();
    EXPECT_EQ(HitGrid(Edit), HitGrid(viewer)) << where << " at the top";
    for (TCustomRichView* v : views) v->SetVScrollPos(v->DocumentHeight());
    VclTest::RunPostedMessages();
    EXPECT_EQ(HitGrid(Edit), HitGrid(viewer)) << where << " at the end";
    // A selection from one item to a later one (offsets inside text runs).
    const Integer count = viewer->RVData().ItemCount();
    const Integer a = static_cast<Integer>(random() % static_cast<unsigned>(count));
    const Integer b = a + static_cast<Integer>(random() % static_cast<unsigned>(count - a));
    const auto offsetIn = [&](Integer item) {
      const auto& i = viewer->RVData().GetItem(item);
      return i.Kind == rvkText ? 1 + static_cast<Integer>(random() % static_cast<unsigned>(i.TextLength() + 1))
                               : static_cast<Integer>(random() % 2);
    };
    const Integer offsA = offsetIn(a), offsB = offsetIn(b);
    std::string selected[2];
    for (int k = 0; k < 2; ++k) {
      views[k]->SetSelectionBounds(a, offsA, b, a == b ? std::max(offsA, offsB) : offsB);
      TMemoryStream m;
      views[k]->SaveRVFToStream(m, true);
      selected[k].assign(static_cast<const char*>(m.Memory()), static_cast<std::size_t>(m.Size()));
    }
    EXPECT_TRUE(selected[0] == selected[1]) << where << " selection " << a << "," << offsA << " to " << b;
    if (HasFailure()) break;
  }
}

// An editor filled while read-only shares its runs' formats; made editable
// it is laid anew with an identity per run, so that deleting the run between
// two of one style leaves them two items (shared, they would join).
TEST_F(Editor, AnEditorMadeEditableKeepsNeighboursApart) {
  Edit->SetReadOnly(true);
  Edit->AddNLW(u"aaa", 0, 0);
  Edit->AddNLW(u"B", 1, -1);
  Edit->AddNLW(u"ccc", 0, -1);
  Edit->Format();
  Show();
  Edit->SetReadOnly(false);
  EXPECT_EQ(Kinds(), "0:aaa 1:B 0:ccc");
  Edit->SetSelectionBounds(1, 1, 1, 2);
  EXPECT_TRUE(Edit->GetSelText() == u"B");
  VclTest::Key(Edit, VK_DELETE);
  EXPECT_EQ(Kinds(), "0:aaa 0:ccc");
}

// A long document emptied by Clear makes way for a new one at once (the old
// one is freed when the loop is next idle): the next content, a random page,
// lays out and paints as in a view that never held anything, twice in a row
// without an idle turn between; an editor's new document reads edits back
// and undoes them.
TEST_F(Editor, AClearedLongDocumentMakesWayForTheNext) {
  auto* viewer = new TRichView(Form.get());
  viewer->SetParent(Form.get());
  viewer->SetBounds(0, 0, 460, 330);
  viewer->SetStyle(&Style);
  auto* fresh = new TRichView(Form.get());
  fresh->SetParent(Form.get());
  fresh->SetBounds(0, 0, 460, 330);
  fresh->SetStyle(&Style);
  Form->Show();
  VclTest::RunPostedMessages();
  const std::filesystem::path shots = std::filesystem::temp_directory_path() / ("vx-cleared-" + std::to_string(::getpid()));
  std::filesystem::create_directories(shots);
  const auto longPage = [](TCustomRichView* View) {
    for (int i = 0; i < 1500; ++i) View->RVData().AddNLW(u"A line of a long page", i % 3, i % 2);
    View->Format();
    View->DocumentHeight();  // laid out to its end
  };
  std::mt19937 random(EnvNumber("VX_RICHVIEW_SEED", 8409));
  for (int round = 0; round < 2; ++round) {
    const std::string where = "round " + std::to_string(round);
    longPage(viewer);
    viewer->SetVScrollPos(viewer->DocumentHeight());
    viewer->Clear();
    if (round == 1) {  // a second long one dropped before the first was freed
      longPage(viewer);
      viewer->Clear();
    }
    EXPECT_EQ(viewer->RVData().ItemCount(), 0) << where;
    const unsigned seed = random();
    for (TRichView* v : {viewer, fresh}) {
      v->Clear();
      std::mt19937 page(seed);
      int checkpoints = 0;
      RandomPicturePage(page, v->RVData(), 0, checkpoints);
      v->Format();
    }
    EXPECT_EQ(viewer->DocumentHeight(), fresh->DocumentHeight()) << where;
    EXPECT_EQ(viewer->DocumentWidth(), fresh->DocumentWidth()) << where;
    EXPECT_EQ(viewer->VScrollPos(), fresh->VScrollPos()) << where;
    for (int c = 0;; ++c) {
      const Integer top = fresh->CheckpointTop(CheckpointName(c));
      EXPECT_EQ(viewer->CheckpointTop(CheckpointName(c)), top) << where << " paragraph " << c;
      if (top < 0) break;
    }
    EXPECT_TRUE(PaintedPng(viewer, shots / "cleared.png") == PaintedPng(fresh, shots / "fresh.png")) << where;
    EXPECT_EQ(HitGrid(viewer), HitGrid(fresh)) << where;
  }
  // An editor's long document emptied, a line put in: typing and undo work
  // on the new document.
  longPage(Edit);
  Edit->Clear();
  Edit->AddNLW(u"fresh", 0, 0);
  Edit->Format();
  Show();
  VclTest::Key(Edit, VK_END);
  VclTest::TypeText(Edit, u"x");
  EXPECT_EQ(Kinds(), "0:freshx");
  Edit->Undo();
  EXPECT_EQ(Kinds(), "0:fresh");
  if (!HasFailure()) std::filesystem::remove_all(shots);
}

namespace {

// A random page for the scroll bar's hold: paragraphs of words of many
// lengths (lines that wrap again when the page narrows by the bar's width),
// centred ones, pictures, tables and tables in their cells; its size around
// the view's height or far beyond it. Every root paragraph has a checkpoint.
void RandomHeldPage(std::mt19937& R, TCustomRVData& Data, Integer Depth, int Paragraphs, int& Checkpoints) {
  for (int p = 0; p < Paragraphs; ++p) {
    WideString words;
    const int count = 1 + static_cast<int>(R() % 14);
    for (int w = 0; w < count; ++w) words += WideString(1 + R() % 11, static_cast<char16_t>(u'a' + R() % 26)) + u" ";
    Data.AddNLW(words, static_cast<Integer>(R() % 4), static_cast<Integer>(R() % 2));
    if (Depth == 0) Data.GetItem(Data.ItemCount() - 1).Checkpoint = TRVCheckpoint{CheckpointName(Checkpoints++), false};
    switch (R() % 9) {
      case 0: Data.AddPicture(PlainPicture(1 + static_cast<Integer>(R() % 200), 1 + static_cast<Integer>(R() % 60), 0x808080), -1); break;
      case 1:
        if (Depth < 2) {
          auto table = std::make_unique<TRVTableItemInfo>(1 + static_cast<Integer>(R() % 2), 1 + static_cast<Integer>(R() % 2));
          if (R() % 2 == 0) table->BestWidth = -100;
          for (Integer r = 0; r < table->RowCount(); ++r)
            for (Integer c = 0; c < table->ColCount(); ++c) {
              TRVTableCellData& cell = *table->Cells(r, c);
              cell.Clear();
              RandomHeldPage(R, cell, Depth + 1, 1 + static_cast<int>(R() % 3), Checkpoints);
            }
          Data.AddTable(std::move(table), 0);
        }
        break;
      default: break;
    }
  }
}

}  // namespace

// A long page is laid with the vertical bar shown first, where the widget
// would lay it out without the bar, find it too tall, show the bar and lay
// it all out again: the layout must be the one the widget reaches by
// itself. Random pages (wrapping again at the narrower width, tables in
// tables, pictures) around the view's height (where the bar is needed at
// one width and not at the other), and far beyond it; wrapping and not; the
// form hidden while filling and shown: held from the first character and
// never held, the same document height and width, paragraph tops, scroll
// range, hit grid and painting.
TEST_F(Editor, ALongPageLaidWithItsBarShownFirstLaysOutAsTheWidgetWould) {
  TRichView* views[2];
  for (TRichView*& v : views) {
    v = new TRichView(Form.get());
    v->SetParent(Form.get());
    v->SetBounds(0, 0, 460, 330);
    v->SetStyle(&Style);
  }
  const Integer holdFrom = TCustomRichView::HoldScrollBarFrom;
  const std::filesystem::path shots = std::filesystem::temp_directory_path() / ("vx-held-" + std::to_string(::getpid()));
  std::filesystem::create_directories(shots);
  Form->Show();
  VclTest::RunPostedMessages();
  // Lays Paragraphs lines of Length letters into a view, held or not.
  const auto lines = [&](TRichView& V, int Length, int Paragraphs, bool Held) {
    TRVOptions o = V.Options();
    V.SetOptions(o.Include(rvoClientTextWidth));
    V.Clear();
    for (int p = 0; p < Paragraphs; ++p) V.AddNLW(WideString(static_cast<std::size_t>(Length), u'x'), 0, 0);
    TCustomRichView::HoldScrollBarFrom = Held ? 1 : std::numeric_limits<Integer>::max();
    V.Format();
    TCustomRichView::HoldScrollBarFrom = holdFrom;
    VclTest::RunPostedMessages();
  };
  {
    // The page between the two widths: lines one letter short of wrapping
    // on the page without the bar (so that they wrap on the narrower one),
    // as many as fit the view without the bar.
    TRichView& own = *views[1];
    lines(own, 1, 1, false);
    const Integer oneLine = own.DocumentHeight(), wide = own.DocumentWidth();
    int length = 1;
    while (length < 2000) {
      lines(own, length + 1, 1, false);
      if (own.DocumentHeight() > oneLine) break;
      ++length;
    }
    int count = 1;
    for (;; ++count) {
      lines(own, length, count + 1, false);
      if (own.DocumentWidth() < wide || count > 200) break;  // the bar came
    }
    lines(*views[0], length, count, true);
    lines(own, length, count, false);
    const std::string where = std::to_string(count) + " lines of " + std::to_string(length);
    EXPECT_EQ(own.DocumentWidth(), wide) << where;  // no bar for it
    EXPECT_EQ(views[0]->DocumentWidth(), own.DocumentWidth()) << where;
    EXPECT_EQ(views[0]->DocumentHeight(), own.DocumentHeight()) << where;
    EXPECT_TRUE(PaintedPng(views[0], shots / "held.png") == PaintedPng(&own, shots / "own.png")) << where;
  }
  std::mt19937 random(EnvNumber("VX_RICHVIEW_SEED", 8410));
  const int rounds = static_cast<int>(EnvNumber("VX_RICHVIEW_ROUNDS", 10));
  for (int round = 0; round < rounds; ++round) {
    const unsigned seed = random();
    const bool hidden = round % 4 == 3, wrap = round % 2 == 0;
    const int paragraphs = round % 3 == 2 ? 60 + static_cast<int>(random() % 60) : 6 + static_cast<int>(random() % 22);
    const std::string where = "round " + std::to_string(round) + " page seed " + std::to_string(seed) + " paragraphs " +
                              std::to_string(paragraphs) + (wrap ? " wrapping" : "") + (hidden ? " hidden" : "");
    if (hidden) Form->Hide(); else Form->Show();
    VclTest::RunPostedMessages();
    for (int k = 0; k < 2; ++k) {
      TRichView& v = *views[k];
      TRVOptions o = v.Options();
      if (wrap) o.Include(rvoClientTextWidth); else o.Exclude(rvoClientTextWidth);
      v.SetOptions(o);
      v.Clear();
      std::mt19937 page(seed);
      int checkpoints = 0;
      RandomHeldPage(page, v.RVData(), 0, paragraphs, checkpoints);
      TCustomRichView::HoldScrollBarFrom = k == 0 ? 1 : std::numeric_limits<Integer>::max();
      v.Format();
      TCustomRichView::HoldScrollBarFrom = holdFrom;
    }
    // Before anything else asks for the rest of the layout: the part the
    // fill laid.
    EXPECT_EQ(views[0]->DocumentWidth(), views[1]->DocumentWidth()) << where;
    EXPECT_EQ(views[0]->DocumentHeight(), views[1]->DocumentHeight()) << where;
    for (int c = 0;; ++c) {
      const Integer top = views[1]->CheckpointTop(CheckpointName(c));
      EXPECT_EQ(views[0]->CheckpointTop(CheckpointName(c)), top) << where << " paragraph " << c;
      if (top < 0) break;
    }
    if (hidden) Form->Show();
    VclTest::RunPostedMessages();
    for (TRichView* v : views) v->SetVScrollPos(v->DocumentHeight());
    VclTest::RunPostedMessages();
    EXPECT_EQ(views[0]->VScrollPos(), views[1]->VScrollPos()) << where;
    EXPECT_EQ(HitGrid(views[0]), HitGrid(views[1])) << where << " at the end";
    EXPECT_TRUE(PaintedPng(views[0], shots / "held.png") == PaintedPng(views[1], shots / "own.png")) << where;
    if (HasFailure()) break;
  }
  if (!HasFailure()) std::filesystem::remove_all(shots);
}

namespace {

// A page held in layout tables as mail writers make them: tables of one
// column without border, spacing or padding, of a width in pixels, in per
// cent or none, their cells coloured now and then, holding paragraphs of
// words (lines that reach across the page, short ones), small pictures and
// tables of their own (more layout tables among them, and tables that are
// not: two columns, padding); an empty paragraph after a table now and then,
// tables back to back, first and last. Every paragraph has a checkpoint.
void RandomLayoutPage(std::mt19937& R, TCustomRVData& Data, Integer Depth, int Paragraphs, int& Checkpoints) {
  for (int p = 0; p < Paragraphs; ++p) {
    const unsigned what = R() % 8;
    if (what < 3 && Depth < 3) {
      const bool layout = R() % 6 != 0;
      auto table = std::make_unique<TRVTableItemInfo>(1 + static_cast<Integer>(R() % 4), layout ? 1 : 2);
      table->BorderWidth = 0;
      table->CellHSpacing = table->CellVSpacing = 0;
      table->CellPadding = layout ? 0 : 2;
      // (tables inside cells mostly of automatic width, as mail writers nest
      // them, and as a cell laid as a frame may hold them)
      switch (Depth > 0 && R() % 4 != 0 ? 0 : R() % 6) {
        case 0: case 1: case 2: table->BestWidth = 0; break;
        case 3: table->BestWidth = -100; break;
        case 4: table->BestWidth = -(50 + static_cast<Integer>(R() % 50)); break;
        default: table->BestWidth = 200 + static_cast<Integer>(R() % 200); break;
      }
      for (Integer r = 0; r < table->RowCount(); ++r)
        for (Integer c = 0; c < table->ColCount(); ++c) {
          TRVTableCellData& cell = *table->Cells(r, c);
          cell.Clear();
          // (coloured cells keep a page that does not wrap in tables: one
          // in five, for pages enough laid as frames)
          if (R() % 5 == 0) cell.Color = static_cast<TRVColor>(0xE0E0E0 + R() % 0x1F);
          RandomLayoutPage(R, cell, Depth + 1, 1 + static_cast<int>(R() % 3), Checkpoints);
          if (cell.ItemCount() == 0) cell.AddNLW(u"cell", 0, 0);
        }
      Data.AddTable(std::move(table), 0);
      continue;
    }
    if (what == 3) {
      Data.AddNLW(WideString(), 0, static_cast<Integer>(R() % 2));
    } else {
      WideString words;
      const int count = 1 + static_cast<int>(R() % (R() % 2 ? 6 : 40));
      for (int w = 0; w < count; ++w) words += WideString(1 + R() % 9, static_cast<char16_t>(u'a' + R() % 26)) + u" ";
      // (centred paragraphs fewer in cells: a page that does not wrap lays
      // a table holding one as a table)
      const Integer para = Depth > 0 ? (R() % 4 == 0 ? 1 : 0) : static_cast<Integer>(R() % 2);
      Data.AddNLW(words, static_cast<Integer>(R() % 4), para);
      if (R() % 5 == 0)
        Data.AddPicture(PlainPicture(1 + static_cast<Integer>(R() % 100), 1 + static_cast<Integer>(R() % 40), 0x808080), -1);
    }
    Data.GetItem(Data.ItemCount() - 1).Checkpoint = TRVCheckpoint{CheckpointName(Checkpoints++), false};
  }
}

// The points of HitGrid where two views answer otherwise, with both answers;
// only the points on B's text (its exact hits), where given.
std::string HitDifferences(TCustomRichView* A, TCustomRichView* B, bool OnTextOnly = false) {
  const auto a = HitGrid(A), b = HitGrid(B);
  std::string out;
  std::size_t i = 0;
  for (Integer y = 2; y < A->Height(); y += 11)
    for (Integer x = 2; x < A->Width(); x += 13, ++i)
      if (a[i] != b[i] && (!OnTextOnly || B->PointOnText(x, y)))
        out += " (" + std::to_string(x) + "," + std::to_string(y) + "): " + std::to_string(a[i][0]) + "/" +
               std::to_string(a[i][1]) + "/" + std::to_string(a[i][2]) + " against " + std::to_string(b[i][0]) + "/" +
               std::to_string(b[i][1]) + "/" + std::to_string(b[i][2]);
  return out;
}

// The hits of a view with tables laid as frames (Frames) against the same
// view with tables (Tables), on the table form's text. Off the text (right
// of a short line, past a cell's last block, in the root's margin beside a
// table) Qt's table answers by its own rules (in the margin: the position
// after the table, laid under it at its top); the frames answer as beside
// any paragraph of the root, the line beside or nothing: a decided
// difference, not compared.
void ExpectSameHits(TCustomRichView* Frames, TCustomRichView* Tables, const std::string& Where) {
  EXPECT_EQ(HitDifferences(Frames, Tables, true), "") << Where << " scrolled to " << Frames->VScrollPos();
}

}  // namespace

// A read-only view lays a layout table (one column, no border, spacing,
// padding or colour of its own) as a column of frames, which the text
// document lays out once and a screen at a time: random layout pages laid
// so and as tables show alike, wrapping and not, at the view's width and
// once the view is widened (past the reach of a table of automatic width
// the view lays it again): document width and height, paragraph tops, the
// item under every point of a grid, the scroll range, the painting, the
// native form of a random selection; the form read back gives the items as
// the tables' form does, spans included.
TEST_F(Editor, ALayoutTableLaidAsFramesShowsAndReadsAsTheTable) {
  TRichView* views[2];
  for (TRichView*& v : views) {
    v = new TRichView(Form.get());
    v->SetParent(Form.get());
    v->SetStyle(&Style);
  }
  const bool framed = TRVTextDocument::FramedColumns;
  const std::filesystem::path shots = std::filesystem::temp_directory_path() / ("vx-framed-" + std::to_string(::getpid()));
  std::filesystem::create_directories(shots);
  Form->Show();
  VclTest::RunPostedMessages();
  std::mt19937 random(EnvNumber("VX_RICHVIEW_SEED", 12121));
  const int rounds = static_cast<int>(EnvNumber("VX_RICHVIEW_ROUNDS", 6));
  int framedPages = 0, dragsSelecting = 0;
  for (int round = 0; round < rounds; ++round) {
    const unsigned seed = random();
    const bool wrap = round % 2 == 0;
    const std::string where = "round " + std::to_string(round) + " page seed " + std::to_string(seed) + (wrap ? " wrapping" : "");
    for (int k = 0; k < 2; ++k) {
      TRichView& v = *views[k];
      v.SetBounds(0, 0, 460, 330);
      TRVOptions o = v.Options();
      if (wrap) o.Include(rvoClientTextWidth); else o.Exclude(rvoClientTextWidth);
      v.SetOptions(o);
      v.Clear();
      std::mt19937 page(seed);
      int checkpoints = 0;
      RandomLayoutPage(page, v.RVData(), 0, 4 + static_cast<int>(page() % 20), checkpoints);
      TRVTextDocument::FramedColumns = k == 0;
      v.Format();
      TRVTextDocument::FramedColumns = framed;
    }
    EXPECT_EQ(views[1]->FramedTableCount(), 0) << where;
    if (views[0]->FramedTableCount() > 0) ++framedPages;
    VclTest::RunPostedMessages();
    // Widened, then at the first width again.
    int step = 0;
    for (const Integer width : {460, 900, 460}) {
      ++step;
      for (TRichView* v : views) v->SetBounds(0, 0, width, 330);
      VclTest::RunPostedMessages();
      const std::string at = where + " width " + std::to_string(width);
      // A line past the page (one that does not wrap) widens a table to the
      // line's width rounded up to a pixel, a frame's box to the exact
      // width: the scroll range may end a pixel sooner, past the line.
      const Integer framesWidth = views[0]->DocumentWidth(), tableWidth = views[1]->DocumentWidth();
      if (tableWidth > views[1]->ClientWidth())
        EXPECT_TRUE(framesWidth == tableWidth || framesWidth + 1 == tableWidth) << at << ": " << framesWidth << " against " << tableWidth;
      else
        EXPECT_EQ(framesWidth, tableWidth) << at;
      EXPECT_EQ(views[0]->DocumentHeight(), views[1]->DocumentHeight()) << at;
      for (int c = 0;; ++c) {
        const Integer top = views[1]->CheckpointTop(CheckpointName(c));
        EXPECT_EQ(views[0]->CheckpointTop(CheckpointName(c)), top) << at << " paragraph " << c;
        if (top < 0) break;
      }
      // (scrolled home: where a fill scrolls a view to its end depends on
      // how much of it was laid by then, in either form)
      for (TRichView* v : views) v->SetVScrollPos(0);
      VclTest::RunPostedMessages();
      ExpectSameHits(views[0], views[1], at);
      EXPECT_TRUE(PaintedPng(views[0], shots / ("frames-" + std::to_string(step) + ".png")) ==
                  PaintedPng(views[1], shots / ("table-" + std::to_string(step) + ".png")))
          << at;
      for (TRichView* v : views) v->SetVScrollPos(v->DocumentHeight());
      VclTest::RunPostedMessages();
      EXPECT_EQ(views[0]->VScrollPos(), views[1]->VScrollPos()) << at;
      ExpectSameHits(views[0], views[1], at + " at the end");
    }
    const Integer count = views[1]->RVData().ItemCount();
    const Integer a = static_cast<Integer>(random() % static_cast<unsigned>(count));
    const Integer b = a + static_cast<Integer>(random() % static_cast<unsigned>(count - a));
    std::string selected[2];
    for (int k = 0; k < 2; ++k) {
      views[k]->SetSelectionBounds(a, 0, b, 1);
      TMemoryStream m;
      views[k]->SaveRVFToStream(m, true);
      selected[k].assign(static_cast<const char*>(m.Memory()), static_cast<std::size_t>(m.Size()));
    }
    EXPECT_TRUE(selected[0] == selected[1]) << where << " selection " << a << " to " << b;
    // A drag from a point of the column through the left margin to another
    // selects the same in both.
    const auto inColumn = [&](TRichView* v) {
      return TPoint(v->LeftMargin() + static_cast<Integer>(random() % static_cast<unsigned>(v->ClientWidth() - v->LeftMargin() - v->RightMargin())),
                    2 + static_cast<Integer>(random() % static_cast<unsigned>(v->ClientHeight() - 4)));
    };
    const TPoint from = inColumn(views[1]), to = inColumn(views[1]);
    bool startOnText = false, endOnText = false;
    for (int k = 0; k < 2; ++k) {
      TRichView* v = views[k];
      v->SetVScrollPos(0);
      VclTest::RunPostedMessages();
      if (k == 1) {
        startOnText = v->PointOnText(from.X, from.Y);
        endOnText = v->PointOnText(to.X, to.Y);
      }
      VclTest::MouseDown(v, from.X, from.Y);
      VclTest::MouseMove(v, 1, (from.Y + to.Y) / 2);
      VclTest::MouseMove(v, to.X, to.Y);
      VclTest::MouseUp(v, to.X, to.Y);
      TMemoryStream m;
      v->SaveRVFToStream(m, true);
      selected[k].assign(static_cast<const char*>(m.Memory()), static_cast<std::size_t>(m.Size()));
    }
    // Where a drag from outside a table ends inside it, Qt's table takes the
    // whole table into the selection, the frames (as any frame) the cells up
    // to the one under the pointer: the same items at the root, other cell
    // contents. Elsewhere the same selection. A drag's end off the text (in
    // the table form) is a hit off the text, not compared.
    Integer bounds[2][4];
    for (int k = 0; k < 2; ++k) views[k]->GetSelectionBounds(bounds[k][0], bounds[k][1], bounds[k][2], bounds[k][3], true);
    const std::string drag = where + " drag from " + std::to_string(from.X) + "," + std::to_string(from.Y) + " to " +
                             std::to_string(to.X) + "," + std::to_string(to.Y);
    const auto isTable = [&](Integer ItemNo) {
      return ItemNo >= 0 && ItemNo < views[1]->RVData().ItemCount() && views[1]->RVData().GetItem(ItemNo).Kind == rvkTable;
    };
    // (a selection from one cell to another starts and ends in the table:
    // the table form gives it the offsets of the cells' insides, the frames
    // those of the table's edges; the cells taken are compared below)
    // (a selection's end just past a table is the table's end in one form,
    // the next item's start in the other: the same place)
    const auto endAt = [&](int k) {
      const Integer item = bounds[k][2];
      if (isTable(item) && bounds[k][3] == 1 && item + 1 < views[1]->RVData().ItemCount())
        return std::array<Integer, 2>{item + 1, views[1]->RVData().GetItem(item + 1).Kind == rvkText ? 1 : 0};
      return std::array<Integer, 2>{item, bounds[k][3]};
    };
    for (int i = 0; i < 2; ++i)
      if (i == 0 || !isTable(bounds[1][0])) EXPECT_EQ(bounds[0][i], bounds[1][i]) << drag << " bound " << i;
    if (endOnText) {
      const auto a = endAt(0), b = endAt(1);
      EXPECT_EQ(a[0], b[0]) << drag << " end";
      if (!isTable(b[0])) EXPECT_EQ(a[1], b[1]) << drag << " end's offset";
    }
    const bool intoTable = [&] {
      for (const auto& k : bounds)
        if (k[0] != k[2] && (isTable(k[0]) || isTable(k[2]))) return true;
      return false;
    }();
    // (a drag from a point off the text starts where each form's hit puts
    // it: the cells taken may differ)
    if (!intoTable && startOnText && endOnText) EXPECT_TRUE(selected[0] == selected[1]) << drag;
    if (views[1]->SelectionExists()) ++dragsSelecting;
    // The forms read back: the same items and spans.
    TRVStyle styles[2];
    TRVDocument pages[2] = {TRVDocument(&styles[0]), TRVDocument(&styles[1])};
    TRVTextDocument laid[2];
    std::vector<TRVItemSpan> filled[2], read[2];
    TCustomRVData back[2];
    bool asIs[2];
    for (int k = 0; k < 2; ++k) {
      std::mt19937 page(seed);
      int checkpoints = 0;
      RandomLayoutPage(page, pages[k].RVData, 0, 4 + static_cast<int>(page() % 20), checkpoints);
      TRVTextDocument::FramedColumns = k == 0;
      asIs[k] = laid[k].Fill(pages[k].RVData, Style, &filled[k], rvriAlternating);
      TRVTextDocument::FramedColumns = framed;
      laid[k].Read(back[k], &read[k]);
    }
    EXPECT_EQ(asIs[0], asIs[1]) << where;
    ExpectSameData(back[1], back[0], where);
    for (int k = 0; k < 2; ++k) {
      ASSERT_EQ(filled[k].size(), read[k].size()) << where << " form " << k;
      if (!asIs[k]) continue;
      for (std::size_t i = 0; i < read[k].size(); ++i) {
        EXPECT_EQ(filled[k][i].ItemNo, read[k][i].ItemNo) << where << " form " << k << " span " << i;
        EXPECT_EQ(filled[k][i].From, read[k][i].From) << where << " form " << k << " span " << i;
        EXPECT_EQ(filled[k][i].To, read[k][i].To) << where << " form " << k << " span " << i;
      }
    }
    if (HasFailure()) break;
  }
  // Not a comparison of tables with tables (a page that does not wrap keeps
  // a table holding coloured cells or paragraphs not aligned to the left):
  // the fixed seed's pages are framed enough; a new seed's page mix varies
  // (a round of twelve pages with one framed is no fault), so it is shown.
  if (std::getenv("VX_RICHVIEW_SEED") == nullptr)
    EXPECT_GE(framedPages, rounds / 6);
  else
    std::printf("%d of %d pages with tables laid as frames\n", framedPages, rounds);
  EXPECT_GE(dragsSelecting, rounds / 4);  // (the drags select at all)
  if (!HasFailure()) std::filesystem::remove_all(shots);
}
