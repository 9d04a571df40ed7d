/*
 * Covers a note marker in a rich text document, its popup editor and hover balloon, the embedded
 * note control, plain-text extraction and the pointer shown over links. The marker tests drive a
 * live form with simulated mouse moves, clicks and a clock moved by hand, then compare grabbed
 * pixels and control state. The storage tests write controls to values, to the native stream and
 * to XML, load them again and compare contents. The hover timer and the shared image lists are
 * static, so the fixture clears the lists and destroys the form with its markers after a test.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "controls/Balloon.h"
#include "controls/ForceHyperText.h"
#include "controls/PlixRVAnnotate.h"
#include "controls/PlixRVE.h"
#include "platform/richview/RVData.h"
#include "platform/richview/RVFStream.h"
#include "platform/richview/RVGraphics.h"
#include "platform/richview/RVTable.h"
#include "platform/richview/RichViewXML.h"
#include "platform/rtl/Streams.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/StdCtrls.h"
#include "tests/controls/ThemeFixture.h"
#include "tests/support/EnvNumber.h"

#include <random>

namespace {

// A list whose image n is one solid colour, told apart by n.
TColor IconColor(Integer N) { return RGB(10 + 11 * N, 200 - 7 * N, 40 + 5 * N); }
void FillList(TImageList& List, Integer W, Integer H) {
  List.SetSize(W, H);
  // Twenty images, because an open marker uses the image ten places after its closed one, as 3 and
  // 13 below. The colour formula stays within 0 to 255 for these: number 19 gives 219, 67, 135.
  for (Integer n = 0; n < 20; ++n) {
    TBitmap b;
    FillBitmap(b, W, H, IconColor(n));
    List.Add(&b, nullptr);
  }
}

AnsiString Bytes(TMemoryStream& S) {
  return AnsiString(static_cast<const char*>(S.Memory()), static_cast<std::size_t>(S.Size()));
}

Cardinal U32At(const AnsiString& B, std::size_t At) {
  // Reads the low byte first. The casts to Byte keep a char above 127 from spreading its sign, and
  // the top byte is widened to unsigned before it is shifted by 24. At + 3 must lie inside the
  // string.
  return static_cast<Byte>(B[At]) | static_cast<Byte>(B[At + 1]) << 8 | static_cast<Byte>(B[At + 2]) << 16 |
         static_cast<Cardinal>(static_cast<Byte>(B[At + 3])) << 24;
}

AnsiString NoteRVF(TCustomRichView& Edit) {
  TMemoryStream m;
  Edit.SaveRVFToStream(m, false);
  return Bytes(m);
}

class AnnotateTest : public ThemeTest {
protected:
  void SetUp() override {
    ThemeTest::SetUp();
    RegisterDocumentControls();
    Form = std::make_unique<TForm>(nullptr, 0);
    Form->SetBounds(100, 100, 300, 200);
    Form->SetColor(clWhite);
    Form->Show();
  }
  void TearDown() override {
    // The shared lists are static pointers to lists that live in a test's body and are gone by
    // now, so they are cleared before anything else can paint from them.
    TPlixRVAnnotate::SetImageLists(nullptr, nullptr);
    Form.reset();
    ThemeTest::TearDown();
  }
  TPlixRVAnnotate* NewMarker(Integer X = 20, Integer Y = 20) {
    // The form owns the marker and frees it in TearDown; a test may also delete it earlier.
    auto* m = new TPlixRVAnnotate(Form.get());
    m->SetParent(Form.get());
    m->SetLeft(X);
    m->SetTop(Y);
    VclTest::RunPostedMessages();
    return m;
  }
  TColor PixelOf(TControl* C, Integer X, Integer Y) {
    TBitmap b;
    EXPECT_TRUE(VclTest::Grab(C, b));
    return b.Canvas()->Pixel(X, Y);
  }
  std::unique_ptr<TForm> Form;
};

TEST_F(AnnotateTest, IsMadeClosedWithItsDefaultsAndTheSharedTimer) {
  EXPECT_EQ(TPlixRVAnnotate::HoverTimer(), nullptr);
  TPlixRVAnnotate* m = NewMarker();
  EXPECT_EQ(m->LastWidth(), 200);
  EXPECT_EQ(m->LastHeight(), 200);
  EXPECT_EQ(m->ImageIndexOpen(), -1);
  EXPECT_EQ(m->Width(), 10);
  EXPECT_EQ(m->Height(), 16);
  EXPECT_EQ(m->Cursor(), crHandPoint);
  EXPECT_FALSE(m->ControlStyle().Contains(csOpaque));
  EXPECT_TRUE(m->ControlStyle().Contains(csClickEvents));
  EXPECT_TRUE(m->ControlStyle().Contains(csDoubleClicks));
  EXPECT_FALSE(m->IsOpen());
  EXPECT_EQ(m->ImageList, nullptr);
  ASSERT_NE(m->PopupEditor(), nullptr);
  EXPECT_FALSE(m->PopupEditor()->Visible());
  EXPECT_EQ(m->PopupEditor()->Width(), 200);
  EXPECT_EQ(m->PopupEditor()->Height(), 200);
  EXPECT_EQ(m->PopupEditor()->Annotate, m);
  ASSERT_NE(m->Balloon(), nullptr);
  TTimer* timer = TPlixRVAnnotate::HoverTimer();
  ASSERT_NE(timer, nullptr);
  EXPECT_EQ(timer->Interval(), 125u);
  EXPECT_FALSE(timer->Enabled());
  // One timer for all; freed with the last marker and made again after.
  TPlixRVAnnotate* second = NewMarker(40, 20);
  EXPECT_EQ(TPlixRVAnnotate::HoverTimer(), timer);
  // The timer must outlive the marker that created it as long as another one exists.
  delete m;
  EXPECT_EQ(TPlixRVAnnotate::HoverTimer(), timer);
  delete second;
  EXPECT_EQ(TPlixRVAnnotate::HoverTimer(), nullptr);
  TPlixRVAnnotate* third = NewMarker();
  EXPECT_NE(TPlixRVAnnotate::HoverTimer(), nullptr);
  delete third;
  EXPECT_EQ(TPlixRVAnnotate::HoverTimer(), nullptr);
}

TEST_F(AnnotateTest, PaintsItsIconFromTheListOfItsHeight) {
  TImageList own(nullptr), ownSmall(nullptr), shared(nullptr), sharedSmall(nullptr);
  FillList(own, 10, 15);
  FillList(ownSmall, 10, 9);
  TPlixRVAnnotate* m = NewMarker();
  // Without a list nothing is drawn: the form shows through.
  EXPECT_EQ(PixelOf(m, 5, 8), clWhite);
  m->ImageList = &own;
  m->SmallImageList = &ownSmall;
  m->SetImageIndexOpen(3);
  VclTest::RunPostedMessages();
  EXPECT_EQ(PixelOf(m, 5, 8), IconColor(3));
  // A 15-row image in a 16-row marker leaves row 0 free, so the form's white shows there.
  EXPECT_EQ(PixelOf(m, 5, 0), clWhite) << "drawn from row 1";
  m->Click();
  VclTest::RunPostedMessages();
  EXPECT_EQ(PixelOf(m, 5, 8), IconColor(13)) << "the open icon";
  m->Click();
  // Height 10: the small list, also drawn at 0, 1.
  m->SetBounds(m->Left(), m->Top(), 10, 10);
  m->SetImageIndexOpen(4);
  VclTest::RunPostedMessages();
  EXPECT_EQ(PixelOf(m, 5, 5), IconColor(4));
  // The process-wide lists win once set; their small list for height 10.
  TBitmap b;
  // Plain blue occurs in neither of the marker's own lists, so it can only come from the shared
  // small one.
  FillBitmap(b, 10, 9, clBlue);
  sharedSmall.SetSize(10, 9);
  for (Integer n = 0; n < 20; ++n) sharedSmall.Add(&b, nullptr);
  FillList(shared, 10, 15);
  TPlixRVAnnotate::SetImageLists(&shared, &sharedSmall);
  m->Invalidate();
  VclTest::RunPostedMessages();
  EXPECT_EQ(PixelOf(m, 5, 5), clBlue);
}

TEST_F(AnnotateTest, HoverDrawsTheFrameShowsTheBalloonAndTheTickLeaves) {
  TImageList list(nullptr);
  FillList(list, 10, 15);
  TPlixRVAnnotate* m = NewMarker(30, 40);
  m->ImageList = &list;
  m->SetImageIndexOpen(0);
  m->PopupEditor()->SetCaption(u"Image Annotation");
  m->PopupEditor()->rve->AddNLW(u"  Remember to water the plants every morning before the sun gets too hot  ", 0, 0);
  m->PopupEditor()->rve->Format();
  Integer enters = 0, leaves = 0;
  m->OnIconEnter = [&](TObject* Sender) { enters += Sender == m; };
  m->OnIconLeave = [&](TObject* Sender) { leaves += Sender == m; };
  VclTest::MouseMove(m, 4, 6);
  VclTest::RunPostedMessages();
  EXPECT_TRUE(m->Hovered());
  EXPECT_EQ(TPlixRVAnnotate::HoveredAnnotation(), m);
  EXPECT_TRUE(TPlixRVAnnotate::HoverTimer()->Enabled());
  EXPECT_EQ(enters, 1);
  // Both points lie on the outer edge of the 10 x 16 marker, where the frame runs over the icon;
  // 5, 8 in the middle keeps the icon's colour.
  EXPECT_EQ(PixelOf(m, 0, 8), ColorToRGB(clHighlight));
  EXPECT_EQ(PixelOf(m, 9, 15), ColorToRGB(clHighlight));
  EXPECT_EQ(PixelOf(m, 5, 8), IconColor(0));
  // The balloon: the editor's caption as the title, the wrapped note.
  TBalloon* balloon = m->Balloon();
  EXPECT_TRUE(balloon->Visible());
  EXPECT_EQ(balloon->TitleLabel()->Caption(), u"Image Annotation");
  // The note is trimmed first. Up to and including the blank after "before" it then has exactly 50
  // columns, so the break comes there.
  EXPECT_EQ(balloon->TextLabel()->Caption(),
            u"Remember to water the plants every morning before \r\nthe sun gets too hot...");
  EXPECT_EQ(balloon->DisplayTimer()->Interval(), 30000u);
  // Its pointer on the icon's top-left + 4, 4, the box above that point.
  const TPoint tip = m->ClientToScreen(TPoint{4, 4});
  EXPECT_EQ(balloon->Top() + balloon->Height(), tip.Y);
  // The pointer sits 20 pixels from the left or from the right edge of the box, as the balloon may
  // open to either side of the point.
  EXPECT_TRUE(balloon->Left() == tip.X - 20 || balloon->Left() + balloon->Width() - 20 == tip.X) << balloon->Left();
  // Moving on inside changes nothing.
  VclTest::MouseMove(m, 6, 6);
  EXPECT_EQ(enters, 1);
  // The pointer leaves to the form: the next tick notices it.
  VclTest::MouseMove(Form.get(), 200, 150);
  // 130 ms covers one tick of the 125 ms timer. The form, not the marker, gets the last mouse
  // move, so the marker depends on the tick to find out that the pointer is gone.
  VclTest::AdvanceClock(130);
  EXPECT_FALSE(m->Hovered());
  EXPECT_EQ(TPlixRVAnnotate::HoveredAnnotation(), nullptr);
  EXPECT_FALSE(TPlixRVAnnotate::HoverTimer()->Enabled());
  EXPECT_EQ(leaves, 1);
  EXPECT_EQ(PixelOf(m, 0, 8), IconColor(0)) << "the frame is gone";
  EXPECT_EQ(PixelOf(m, 0, 0), clWhite);

  // A title of its own; while open no balloon shows.
  m->SetTitleCaption("Water");
  balloon->Hide();
  VclTest::MouseMove(m, 4, 6);
  EXPECT_EQ(balloon->TitleLabel()->Caption(), u"Water");
  VclTest::MouseMove(Form.get(), 200, 150);
  VclTest::AdvanceClock(130);
  m->Click();
  // Hidden by hand, so a balloon that is visible after the next move could only come from hovering
  // over the open marker.
  balloon->Hide();
  VclTest::MouseMove(m, 4, 6);
  EXPECT_TRUE(m->Hovered());
  EXPECT_FALSE(balloon->Visible());
  m->Click();
}

TEST_F(AnnotateTest, AClickOpensTheEditorBelowTheIconAndClosingKeepsItsSize) {
  TPlixRVAnnotate* m = NewMarker(50, 30);
  TPopupRVE* popup = m->PopupEditor();
  VclTest::Click(m, 3, 3);
  VclTest::RunPostedMessages();
  ASSERT_TRUE(m->IsOpen());
  EXPECT_TRUE(popup->Visible());
  const TPoint corner = m->ClientToScreen(TPoint{0, m->Height()});
  EXPECT_EQ(popup->Left(), corner.X);
  EXPECT_EQ(popup->Top(), corner.Y);
  EXPECT_EQ(popup->Width(), 200);
  EXPECT_EQ(popup->Height(), 200);
  // Stands for the user resizing the popup. The size is read when the popup closes and given back
  // at the next opening.
  popup->SetBounds(popup->Left(), popup->Top(), 260, 180);
  VclTest::Click(m, 3, 3);
  EXPECT_FALSE(m->IsOpen());
  EXPECT_FALSE(popup->Visible());
  EXPECT_EQ(m->LastWidth(), 260);
  EXPECT_EQ(m->LastHeight(), 180);
  VclTest::Click(m, 3, 3);
  EXPECT_EQ(popup->Width(), 260);
  EXPECT_EQ(popup->Height(), 180);
  // The caption's close button closes it the same way.
  popup->SetBounds(popup->Left(), popup->Top(), 240, 150);
  // Closing through the window takes another way in than a click on the icon, yet must also mark
  // the marker closed and save the size. Pending messages are run before the checks.
  popup->Close();
  VclTest::RunPostedMessages();
  EXPECT_FALSE(m->IsOpen());
  EXPECT_FALSE(popup->Visible());
  EXPECT_EQ(m->LastWidth(), 240);
  EXPECT_EQ(m->LastHeight(), 150);
  // The window kinds: a tool window above the others, no activation.
  TCreateParams p;
  struct TOpen : TPopupRVE {
    using TPopupRVE::CreateParams;
  };
  static_cast<TOpen*>(popup)->CreateParams(p);
  EXPECT_TRUE(p.Style & WS_POPUP);
  EXPECT_TRUE(p.Style & WS_CAPTION);
  EXPECT_TRUE(p.Style & WS_THICKFRAME);
  EXPECT_TRUE(p.ExStyle & WS_EX_TOOLWINDOW);
  EXPECT_TRUE(p.ExStyle & WS_EX_TOPMOST);
}

TEST(AnnotateBalloonText, IsTrimmedWrappedAtFiftyColumnsAndEndsInDots) {
  // The dots are added even after a full stop, hence the four in a row. In the quoted case the
  // part up to "eight" and its blank takes 40 columns. A break after "ten" would still fit, at
  // exactly 50, but lies inside the quotes, so the line ends before the opening quote instead.
  struct TCase {
    const char16_t* Note;
    const char16_t* Shown;
  } cases[] = {
      {u"", u"..."},
      {u" \t\r\n ", u"..."},
      {u"  Short note.\r\n", u"Short note...."},
      // A line ends after the last blank that keeps it within 50 columns.
      {u"aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj kkkk llll",
       u"aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj \r\nkkkk llll..."},
      // "-", "." and tabs break too.
      {u"0123456789012345678901234567890123456789-abcdefghijklmnop",
       u"0123456789012345678901234567890123456789-\r\nabcdefghijklmnop..."},
      {u"0123456789012345678901234567890123456789012345.678901234",
       u"0123456789012345678901234567890123456789012345.\r\n678901234..."},
      // Never inside quotes: the quoted words stay on one line.
      {u"one two three four five six seven eight \"nine ten eleven\" twelve",
       u"one two three four five six seven eight \r\n\"nine ten eleven\" twelve..."},
      // Line breaks already there stay and start the count again.
      {u"first line\r\nsecond line", u"first line\r\nsecond line..."},
      // Without a break character the line runs on.
      {u"012345678901234567890123456789012345678901234567890123456789", u"012345678901234567890123456789012345678901234567890123456789..."},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(TPlixRVAnnotate::BalloonText(c.Note), c.Shown) << std::u16string(c.Note).size();
}

// Random notes against what wrapping promises: only line breaks are added,
// each after a break character, and words of at most ten letters give lines
// of at most fifty columns.
TEST(AnnotateBalloonText, RandomNotesKeepTheirTextAndTheColumnLimit) {
  const unsigned seed = EnvNumber("VX_BALLOON_SEED", 20261219);
  const unsigned rounds = EnvNumber("VX_BALLOON_ROUNDS", 300);
  std::mt19937 r(seed);
  // sizeof counts bytes and includes the end mark, so sizeof pieces / 2 - 1 is 14, the number of
  // usable characters.
  const char16_t pieces[] = u"abcdefgh -.\t\"'";
  for (unsigned round = 0; round < rounds; ++round) {
    // Even rounds use words of 1 to 10 letters with a separator after each, so a place to break is
    // within reach of the limit. Odd rounds mix single characters and quotes; a quoted stretch may
    // run past 50 columns, so the column check is left out there.
    const bool plainWords = round % 2 == 0;
    WideString note;
    const Integer n = static_cast<Integer>(r() % 300);
    for (Integer i = 0; i < n; ++i) {
      if (plainWords) {
        const Integer len = 1 + static_cast<Integer>(r() % 10);
        note += WideString(static_cast<std::size_t>(len), static_cast<char16_t>(u'a' + r() % 26));
        note += r() % 9 == 0 ? u"\r\n" : u" ";
      } else {
        note += r() % 40 == 0 ? WideString(u"\r\n") : WideString(1, pieces[r() % (sizeof pieces / 2 - 1)]);
      }
    }
    const WideString shown = TPlixRVAnnotate::BalloonText(note);
    // Checked first, since size() - 3 would wrap around on a shorter text.
    ASSERT_GE(shown.size(), 3u);
    ASSERT_EQ(shown.substr(shown.size() - 3), u"...") << seed << " " << round;
    const WideString body = shown.substr(0, shown.size() - 3);
    const WideString trimmed = Trim(note);
    // Taking out the added breaks gives the note back.
    WideString rebuilt;
    // Two places move in parallel: at counts the characters of the trimmed note matched so far,
    // and lineStart marks where the current shown line begins.
    std::size_t at = 0;
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i + 1 < body.size() + 1; ++i) {
      if (i + 1 < body.size() && body[i] == u'\r' && body[i + 1] == u'\n') {
        // A line break belongs to the note if the note has one at the same place. Otherwise it was
        // added: it is left out of rebuilt, and at stays where it is.
        const bool original = trimmed.compare(at, 2, u"\r\n") == 0;
        if (!original) {
          ASSERT_GT(i, 0u);
          const char16_t before = body[i - 1];
          ASSERT_TRUE(before == u' ' || before == u'-' || before == u'.' || before == u'\t')
              << "seed " << seed << " round " << round;
        } else {
          rebuilt += u"\r\n";
          at += 2;
        }
        if (plainWords) ASSERT_LE(i - lineStart, 50u) << "seed " << seed << " round " << round;
        lineStart = i + 2;
        ++i;
        continue;
      }
      if (i < body.size()) {
        rebuilt += body[i];
        ++at;
      }
    }
    // The last line has no break after it, so the loop has not measured it.
    if (plainWords) ASSERT_LE(body.size() - lineStart, 50u) << "seed " << seed << " round " << round;
    ASSERT_EQ(rebuilt, trimmed) << "seed " << seed << " round " << round;
  }
}

TEST_F(AnnotateTest, StoresItsValuesAndItsNoteByteForByte) {
  TPlixRVAnnotate* m = NewMarker(12, 34);
  m->SetTitleCaption("Idea");
  m->SetLastWidth(320);
  m->SetLastHeight(140);
  m->SetImageIndexOpen(7);
  m->SetColor(clYellow);
  m->SetCaption(u"A1");
  m->PopupEditor()->rve->AddNLW(u"Call back", 0, 0);
  m->PopupEditor()->rve->Format();
  // The order of the values is checked as well as their content. The note comes last, as one
  // binary value named PlixRVAnnotate that holds a 4-byte count and then the document.
  const TRVStoredValues values = RVWriteControlValues(*m);
  std::vector<std::string> names;
  for (const auto& v : values) names.push_back(v.Name);
  EXPECT_EQ(names, (std::vector<std::string>{"TitleCaption", "LastWidth", "LastHeight", "ImageIndexOpen", "Color",
                                             "Caption", "Left", "Top", "Width", "Height", "PlixRVAnnotate"}));
  EXPECT_EQ(values[0].Bytes, "Idea");
  EXPECT_EQ(values[1].IntValue, 320);
  EXPECT_EQ(values[2].IntValue, 140);
  EXPECT_EQ(values[3].IntValue, 7);
  EXPECT_EQ(values[4].IntValue, static_cast<Integer>(clYellow));
  EXPECT_EQ(values[5].Wide, u"A1");
  EXPECT_EQ(values[6].IntValue, 12);
  EXPECT_EQ(values[7].IntValue, 34);
  EXPECT_EQ(values[9].IntValue, 16);
  const TRVStoredValue& note = values[10];
  ASSERT_EQ(note.Kind, TRVStoredValue::svBinary);
  const AnsiString rvf = NoteRVF(*m->PopupEditor()->rve);
  ASSERT_EQ(note.Bytes.size(), 4 + rvf.size());
  EXPECT_EQ(U32At(note.Bytes, 0), rvf.size());
  EXPECT_EQ(note.Bytes.substr(4), rvf);

  // Read into a new marker: values, note and the editor's size.
  std::unique_ptr<TComponent> copy = RVCreateControl("TPlixRVAnnotate", values);
  auto* back = dynamic_cast<TPlixRVAnnotate*>(copy.get());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->TitleCaption(), "Idea");
  EXPECT_EQ(back->LastWidth(), 320);
  EXPECT_EQ(back->LastHeight(), 140);
  EXPECT_EQ(back->ImageIndexOpen(), 7);
  EXPECT_EQ(back->Color(), clYellow);
  EXPECT_EQ(back->Caption(), u"A1");
  EXPECT_EQ(back->Left(), 12);
  EXPECT_EQ(back->Height(), 16);
  EXPECT_EQ(back->PopupEditor()->rve->GetPlainText(), u"Call back");
  // The popup's own size is not stored, so it has to follow from LastWidth.
  EXPECT_EQ(back->PopupEditor()->Width(), 320);
  // Writing the copy again and getting equal values also covers the fields not checked one by one,
  // such as Width and Top.
  EXPECT_EQ(RVWriteControlValues(*back), values);
}

TEST_F(AnnotateTest, ADocumentWithAMarkerSurvivesBothStoredFormsAndThePeerReader) {
  TRVStyle style;
  TRVDocument doc(&style);
  doc.RVData.AddNLW(u"Before ", 0, 0);
  auto marker = std::make_unique<TPlixRVAnnotate>(nullptr);
  marker->SetImageIndexOpen(2);
  marker->SetLastWidth(250);
  marker->SetBounds(0, 0, 10, 10);
  marker->PopupEditor()->rve->AddNLW(u"Hidden note", 0, 0);
  marker->PopupEditor()->rve->Format();
  // Ownership passes to the document and marker is null from here on, so it is filled in
  // completely before.
  doc.RVData.AddControl(std::move(marker), -1);
  TMemoryStream s;
  SaveRVFToStream(doc, s);
  const AnsiString bytes = Bytes(s);

  auto check = [](TRVDocument& Loaded, const std::string& Form) {
    ASSERT_EQ(Loaded.RVData.ItemCount(), 2) << Form;
    auto* m = dynamic_cast<TPlixRVAnnotate*>(Loaded.RVData.GetItem(1).Control.get());
    ASSERT_NE(m, nullptr) << Form;
    EXPECT_EQ(m->ImageIndexOpen(), 2) << Form;
    EXPECT_EQ(m->LastWidth(), 250) << Form;
    EXPECT_EQ(m->Height(), 10) << Form;
    EXPECT_EQ(m->PopupEditor()->rve->GetPlainText(), u"Hidden note") << Form;
  };
  TRVStyle style2;
  TRVDocument loaded(&style2);
  s.SetPosition(0);
  LoadRVFFromStream(loaded, s);
  check(loaded, "native");
  TRichViewXML xml;
  // The XML is written from the document just loaded, so the values pass through the native form
  // and then through XML.
  xml.RichView = &loaded;
  const AnsiString text = xml.SaveToString();
  TRVStyle style3;
  TRVDocument fromXml(&style3);
  xml.RichView = &fromXml;
  xml.LoadFromString(text);
  check(fromXml, "xml");

  // The peer reader of the native form sees the control and its values.
  const char* reader = std::getenv("RVF_READER");
  ASSERT_NE(reader, nullptr);
  const std::filesystem::path file = ShotFolder().parent_path() / "annotate-peer.rvf";
  // The stream is a temporary, closed at the end of this statement, so the file is complete before
  // the reader opens it.
  std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  std::string printed;
  if (FILE* p = popen(("python3 '" + std::string(reader) + "' '" + file.string() + "'").c_str(), "r")) {
    char buf[512];
    while (fgets(buf, sizeof buf, p)) printed += buf;
    pclose(p);
  }
  std::filesystem::remove(file);
  EXPECT_NE(printed.find("TPlixRVAnnotate"), std::string::npos) << printed;
  EXPECT_NE(printed.find("ImageIndexOpen:1:2"), std::string::npos) << printed;
  EXPECT_NE(printed.find("LastWidth:1:250"), std::string::npos) << printed;
  const AnsiString note = NoteRVF(*dynamic_cast<TPlixRVAnnotate*>(loaded.RVData.GetItem(1).Control.get())->PopupEditor()->rve);
  // The size includes the 4-byte count in front of the document, so it is 4 more than the note's
  // own bytes.
  EXPECT_NE(printed.find("PlixRVAnnotate:5:" + std::to_string(note.size() + 4) + " bytes"), std::string::npos)
      << printed;
}

TEST_F(AnnotateTest, PlainTextJoinsItemsByParagraphsAndLines) {
  TRichViewEdit edit(Form.get());
  edit.SetParent(Form.get());
  TRVStyle style;
  style.TextStyles.at(0).Unicode = true;
  edit.SetStyle(&style);
  EXPECT_EQ(GetRichViewPlainText(edit), u"");
  TCustomRVData& d = edit.RVData();
  d.AddNLW(u"First", 0, 0);
  d.AddNLW(u" run", 0, -1);
  d.AddNLA("Caf\xE9", 0, 0);
  d.GetItem(2).Unicode = false;
  // The code page has the euro sign but not the Chinese character, so the first survives and the
  // second becomes a question mark.
  d.AddNLW(u"line \u20AC \u4E2D", 0, 0);
  d.GetItem(3).ParaStart = false;
  d.GetItem(3).LineStart = true;
  // A bullet has no text, which leaves an empty line. The table after it gives one line for a
  // cell.
  d.AddBullet(0, 0);
  auto table = std::make_unique<TRVTableItemInfo>(1, 2);
  table->Cells(0, 0)->SetItemTextW(0, u"A");
  table->Cells(0, 1)->SetItemTextW(0, u"B");
  d.AddTable(std::move(table), 0);
  d.AddNLW(u"End", 0, 0);
  // Text through the system code page: what it cannot hold becomes "?".
  EXPECT_EQ(GetRichViewPlainText(edit), u"First run\r\nCaf\u00E9\r\nline \u20AC ?\r\n\r\nA\r\nB\r\nEnd");
  // The style is declared after the editor and so destroyed first; the editor must let go of it
  // before.
  edit.SetStyle(nullptr);
}

// ---- the embedded note --------------------------------------------------------------

TEST_F(AnnotateTest, TheEmbeddedNoteStoresItsDocumentWithABackPatchedCount) {
  auto note = std::make_unique<TPlixRVE>(nullptr);
  EXPECT_EQ(note->Style(), &note->OwnStyle());
  // Empty: the count of the native form of an empty document.
  TMemoryStream empty;
  note->WriteDocument(empty);
  const AnsiString e = Bytes(empty);
  ASSERT_GE(e.size(), 4u);
  EXPECT_EQ(U32At(e, 0), e.size() - 4);
  EXPECT_EQ(e.substr(4), NoteRVF(*note));
  {
    TPlixRVE other(nullptr);
    // Text put in beforehand shows that reading replaces the content instead of adding to it.
    other.AddNLW(u"old", 0, 0);
    empty.SetPosition(0);
    other.ReadDocument(empty);
    EXPECT_EQ(other.ItemCount(), 0);
  }
  // After bytes already in the stream, the count still covers the document
  // only and the position ends after it.
  note->OwnStyle().TextStyles.push_back(TFontInfo{});
  note->OwnStyle().TextStyles.back().FontName = u"Courier New";
  note->OwnStyle().TextStyles.back().Size = 14;
  note->OwnStyle().TextStyles.back().Unicode = true;
  note->AddNLW(u"Own style", 1, 0);
  note->AddPicture(RVCreateGraphic("TPngImage", [] {
                     TPngImage png;
                     png.SetSize(3, 2);
                     for (Integer y = 0; y < 2; ++y)
                       for (Integer x = 0; x < 3; ++x) png.SetPixelARGB(x, y, 0xFF102030u + 0x10u * Cardinal(x));
                     return RVGraphicBytes(png);
                   }()),
                   0);
  note->Format();
  TMemoryStream s;
  s.WriteBuffer("abc", 3);
  note->WriteDocument(s);
  // Writing goes back to fill in the count, so the position has to be returned to the end;
  // otherwise the next writer would overwrite the document.
  EXPECT_EQ(s.Position(), s.Size());
  const AnsiString b = Bytes(s);
  EXPECT_EQ(b.substr(0, 3), "abc");
  // The count starts after the 3 bytes already there and the document after 3 + 4 = 7, so the
  // count is the size less 7.
  EXPECT_EQ(U32At(b, 3), b.size() - 7);
  EXPECT_EQ(b.substr(7), NoteRVF(*note));

  // A document holding the note: both stored forms bring back its text,
  // picture and its own styles.
  note->SetBounds(0, 0, 300, 200);
  TRVStyle style;
  TRVDocument doc(&style);
  doc.RVData.AddNLW(u"Outer", 0, 0);
  doc.RVData.AddControl(std::move(note), 0);
  auto check = [](TRVDocument& Loaded, const std::string& Form) {
    ASSERT_EQ(Loaded.RVData.ItemCount(), 2) << Form;
    auto* n = dynamic_cast<TPlixRVE*>(Loaded.RVData.GetItem(1).Control.get());
    ASSERT_NE(n, nullptr) << Form;
    EXPECT_EQ(n->Width(), 300) << Form;
    ASSERT_EQ(n->ItemCount(), 2) << Form;
    EXPECT_EQ(n->RVData().GetItemTextW(0), u"Own style") << Form;
    EXPECT_EQ(n->RVData().GetItem(1).Kind, rvkPicture) << Form;
    ASSERT_NE(n->RVData().GetItem(1).Graphic, nullptr) << Form;
    EXPECT_EQ(n->RVData().GetItem(1).Graphic->Width(), 3) << Form;
    // The font is looked up through the number the item has after loading, so the check does not
    // depend on the style keeping number 1.
    const Integer styleNo = n->RVData().GetItemStyle(0);
    ASSERT_GE(styleNo, 0);
    EXPECT_EQ(n->Style()->TextStyles.at(static_cast<std::size_t>(styleNo)).FontName, u"Courier New") << Form;
    EXPECT_EQ(n->Style()->TextStyles.at(static_cast<std::size_t>(styleNo)).Size, 14) << Form;
  };
  TMemoryStream rvf;
  SaveRVFToStream(doc, rvf);
  rvf.SetPosition(0);
  TRVStyle s2;
  TRVDocument loaded(&s2);
  LoadRVFFromStream(loaded, rvf);
  check(loaded, "native");
  TRichViewXML xml;
  xml.RichView = &doc;
  const AnsiString text = xml.SaveToString();
  TRVStyle s3;
  TRVDocument fromXml(&s3);
  xml.RichView = &fromXml;
  xml.LoadFromString(text);
  check(fromXml, "xml");
}

// ---- the text items' pointer ----------------------------------------------------------

TEST(ForceHyperText, TheHypertextPointerShowsInEditableDocumentsForClickModesOneAndThree) {
  TRVStyle style;
  style.TextStyles.push_back(TFontInfo{});
  style.TextStyles.back().Jump = true;
  TCustomRVData data;
  data.AddNLW(u"plain", 0, 0);
  data.AddNLW(u"link", 1, -1);
  Integer mode = 0;
  ForceHyperTextClickMode = &mode;
  TRVTextItemInfoEx item;
  // Over a link in an editable document modes 1 and 3 give the hand and modes 0 and 2 leave the
  // text beam. A read-only document gives the hand even in mode 0. Over plain text the cursor is
  // left as it came in.
  struct TCase {
    Integer Mode;
    bool Editable;
    Integer ItemNo;
    bool Jump;
    TCursor Cursor;
  } cases[] = {
      {0, true, 1, true, crIBeam},       {1, true, 1, true, crHandPoint}, {3, true, 1, true, crHandPoint},
      {2, true, 1, true, crIBeam},       {0, false, 1, true, crHandPoint}, {1, true, 0, false, crIBeam},
      {3, false, 0, false, crDefault},
  };
  for (const TCase& c : cases) {
    mode = c.Mode;
    TCursor cursor = c.Editable ? crIBeam : crDefault;
    // The return value says whether the item is a link, whatever the cursor: mode 0 returns true
    // while the beam stays.
    EXPECT_EQ(item.MouseMove(data, c.ItemNo, style, c.Editable, cursor), c.Jump) << c.Mode << c.ItemNo;
    EXPECT_EQ(cursor, c.Cursor) << c.Mode << " " << c.Editable << " " << c.ItemNo;
  }
  // mode is a local variable, so the global pointer must not keep its address after the test.
  ForceHyperTextClickMode = nullptr;
  // Installed once: a second call changes nothing and does not raise.
  ForceHyperTextInitialize();
  ForceHyperTextInitialize();
  EXPECT_NE(dynamic_cast<TRVTextItemInfoEx*>(&RVTextItemBehaviour()), nullptr);
}

}  // namespace
