// "Paste Content As...": the formats listed for the clipboard's contents, the
// previews and picture sizes (the JPEG checked by jpeginfo and ImageMagick,
// the PNG by pngcheck), the options, the stored settings, and the paste.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <fstream>

#include "PackFixture.h"
#include "controls/plixRegistry.h"
#include "controls/richactions/ListRVFrm.h"
#include "platform/richview/RVRtf.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Streams.h"
#include "platform/vcl/Clipbrd.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Jpeg.h"
#include "platform/vcl/StdCtrls.h"

using namespace packtest;

namespace {

// Drives TfrmRVList over the clipboard: a test fills the clipboard, FillFormats builds the rows, a
// row is picked by its code, and the streams, previews and stored settings are read back. The
// encoded pictures go to files in the temp folder, and command-line tools judge them through
// Shell, which returns their standard output, or an empty string when the pipe can't be opened.
// The fixture gives each test its own settings file, so a choice passes from one dialog to the
// next only within a test. The last test runs the real command, with handlers that answer the
// modal dialog.
std::string Shell(const std::string& Command) {
  std::string out;
  if (FILE* p = popen(Command.c_str(), "r")) {
    char buf[512];
    while (fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
  }
  return out;
}

// A picture with detail, so that the JPEG quality shows in its size.
void PutPicture() {
  TBitmap bmp;
  bmp.SetSize(160, 120);
  TCanvas* c = bmp.Canvas();
  // Each channel follows its own pattern, red in the low byte. At x = 10, y = 3 red is 70 ^ 39 =
  // 97, green 30 and blue 15. Neighbours differ sharply, which a JPEG encoder can't shrink away at
  // a high quality.
  for (Integer y = 0; y < 120; ++y)
    for (Integer x = 0; x < 160; ++x) c->SetPixel(x, y, static_cast<TColor>((((x * 7) ^ (y * 13)) & 0xFF) | (((x * 3) & 0xFF) << 8) | (((y * 5) & 0xFF) << 16)));
  Clipboard()->Assign(&bmp);
}

// Keeps the order of the rows, so a comparison checks their order as well as their texts.
std::vector<std::string> Captions(const TfrmRVList& D) {
  std::vector<std::string> out;
  for (const auto& r : D.Rows) out.push_back(UTF8Encode(r.Caption));
  return out;
}

// Relies on D.Rows and the items of the list view running in parallel: row i is item i. A code
// that isn't offered selects nothing and reports nothing, so tests check GetSelectedFormat or what
// the selection shows.
void SelectCode(TfrmRVList& D, Integer Code) {
  for (std::size_t i = 0; i < D.Rows.size(); ++i)
    if (D.Rows[i].Code == Code) D.vst->SetSelected(D.vst->Items()->Item(static_cast<Integer>(i)));
}

// Writes the whole buffer whatever the stream's position is. The file is closed when the function
// returns, so a tool can read it at once. The same Name overwrites the earlier file.
std::string SaveStream(TMemoryStream& S, const std::string& Name) {
  const std::string path = (std::filesystem::temp_directory_path() / ("vx-pasteas-" + Name)).string();
  std::ofstream out(path, std::ios::binary);
  out.write(static_cast<const char*>(S.Memory()), static_cast<std::streamsize>(S.Size()));
  return path;
}

class PasteAs : public PackTest {
protected:
  void SetUp() override {
    PackTest::SetUp();
    // The random suffix keeps test runs at the same time out of each other's settings.
    Folder = std::filesystem::temp_directory_path() / ("vx-pasteas-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(Folder);
    // Must be set before a test creates a dialog, because the constructor already reads the stored
    // choice.
    Panel.SettingsFile = (Folder / "VellumixSettings.ini").string();
  }
  void TearDown() override {
    std::filesystem::remove_all(Folder);
    PackTest::TearDown();
  }
  std::filesystem::path Folder;
};

TEST_F(PasteAs, FormatsOfTheClipboard) {
  struct {
    const char* Name;
    std::function<void(TRichViewEdit&)> Fill;
    std::vector<std::string> Rows;
    // Parallel to Rows. The codes are written as numbers on purpose worth keeping: the settings
    // store LastChosenFormat as such a code, so renumbering would change what an already stored
    // choice means.
    std::vector<Integer> Codes;
  } cases[] = {
      {"a bitmap alone", [](TRichViewEdit&) { PutPicture(); }, {"Bitmap Image", "JPG Image", "PNG Image"}, {5, 8, 9}},
      {"text from a web page",
       [](TRichViewEdit&) {
         // Two formats at once: HTML is added beside the text. It gets no row of its own, so only
         // the two text rows are expected.
         Clipboard()->SetAsText(u"Some text");
         Clipboard()->AddBuffer(RegisterClipboardFormat("HTML Format"), "<p><b>Some</b> text</p>");
       },
       {"Plain Text", "Unicode Text"},
       {3, 4}},
      {"the editor's own copy",
       [](TRichViewEdit& E) {
         E.SelectAll();
         E.CopyDef();
       },
       {"Vellumix Note Content", "Plain Text", "Unicode Text"},
       {1, 3, 4}},
      {"RTF", [](TRichViewEdit&) { Clipboard()->SetBuffer(RVRtfClipboardFormat(), "{\\rtf1 {\\b Bold} text\\par}"); },
       {"Rich Text Format (RTF)"}, {2}},
      {"nothing", [](TRichViewEdit&) { Clipboard()->Clear(); }, {}, {}},
  };
  // Needed by the case that copies from the editor; the other cases ignore the document.
  LoadSample();
  for (const auto& c : cases) {
    c.Fill(*Edit);
    // A new dialog for each case. No case chooses a row, so the settings file they share never
    // brings back a selection, and the checks for -1 below hold.
    TfrmRVList d(nullptr, &Panel);
    d.FillFormats();
    EXPECT_EQ(Captions(d), c.Rows) << c.Name;
    std::vector<Integer> codes;
    for (const auto& r : d.Rows) codes.push_back(r.Code);
    EXPECT_EQ(codes, c.Codes) << c.Name;
    EXPECT_EQ(d.Caption(), u"Paste Content As...");
    EXPECT_EQ(d.HelpContext, 91300);
    EXPECT_EQ(d.vst->Columns()->Items(0)->Caption(), u"Format");
    EXPECT_EQ(d.vst->Columns()->Items(0)->Width(), 166);
    EXPECT_EQ(d.vst->Columns()->Items(2)->Alignment(), taRightJustify);
    // Nothing chosen before: no row, no preview.
    EXPECT_EQ(d.GetSelectedFormat(), -1) << c.Name;
    EXPECT_FALSE(d.prve->Visible());
    EXPECT_FALSE(d.ivPreview->Visible());
    EXPECT_FALSE(d.speQuality->Enabled());
  }
}

TEST_F(PasteAs, PreviewsSizesAndOptions) {
  PutPicture();
  TfrmRVList d(nullptr, &Panel);
  d.FillFormats();
  // The defaults, seen because this test's settings file doesn't exist yet.
  EXPECT_EQ(d.Quality(), 75);
  EXPECT_TRUE(d.Progressive());

  SelectCode(d, rvpfBitmap);
  EXPECT_EQ(d.GetSelectedFormat(), rvpfBitmap);
  EXPECT_TRUE(d.ivPreview->Visible());
  EXPECT_FALSE(d.prve->Visible());
  EXPECT_FALSE(d.speQuality->Enabled());
  EXPECT_FALSE(d.cbProgressiveEncoding->Enabled());
  // The pixels alone take 160 * 120 * 3 = 57600 bytes at 24 bits each; the headers come on top.
  EXPECT_GT(d.BitmapStream().Size(), 160 * 120 * 3);
  // SubItems start at the second column, so Strings(1) is the third one, the size. Item 0 is the
  // bitmap row.
  EXPECT_EQ(d.vst->Items()->Item(0)->SubItems()->Strings(1), TfrmRVList::SizeText(d.BitmapStream().Size()));

  SelectCode(d, rvpfPNG);
  EXPECT_FALSE(d.speQuality->Enabled());
  const std::string png = SaveStream(d.PngStream(), "p.png");
  // If pngcheck isn't installed, the output is empty and the check fails. The second run, for the
  // message, happens only on failure.
  EXPECT_NE(Shell("pngcheck '" + png + "'").find("OK:"), std::string::npos) << Shell("pngcheck '" + png + "'");
  EXPECT_NE(Shell("pngcheck '" + png + "'").find("160x120"), std::string::npos);

  SelectCode(d, rvpfJPEG);
  EXPECT_TRUE(d.speQuality->Enabled());
  EXPECT_TRUE(d.speQualityArrows->Enabled());
  EXPECT_TRUE(d.cbProgressiveEncoding->Enabled());
  // Kept as a number, because the stream is encoded anew when the options change.
  const Int64 at75 = d.JpegStream().Size();
  std::string jpg = SaveStream(d.JpegStream(), "q75.jpg");
  std::string info = Shell("jpeginfo -i -c '" + jpg + "'");
  EXPECT_NE(info.find("160 x  120"), std::string::npos) << info;
  EXPECT_NE(info.find(" P "), std::string::npos) << info;  // progressive
  EXPECT_NE(info.find("OK"), std::string::npos) << info;
  // A JPEG file doesn't store its quality; identify estimates it from the quantization tables. So
  // this tests what the encoder did, not what the box says.
  EXPECT_EQ(Shell("identify -format %Q '" + jpg + "'"), "75");
  EXPECT_EQ(d.vst->Items()->Item(1)->SubItems()->Strings(1), TfrmRVList::SizeText(at75));

  // Quality 10, not progressive: smaller, and the size column follows.
  d.speQuality->SetText(u"10");
  d.cbProgressiveEncoding->SetChecked(false);
  // The row isn't selected again: changing the options alone must renew the stream, the size
  // column and the preview.
  const Int64 at10 = d.JpegStream().Size();
  EXPECT_LT(at10, at75);
  EXPECT_EQ(d.vst->Items()->Item(1)->SubItems()->Strings(1), TfrmRVList::SizeText(at10));
  jpg = SaveStream(d.JpegStream(), "q10.jpg");
  info = Shell("jpeginfo -i -c '" + jpg + "'");
  EXPECT_NE(info.find(" N "), std::string::npos) << info;  // baseline
  EXPECT_EQ(Shell("identify -format %Q '" + jpg + "'"), "10");
  // The preview shows the decoded, coarser picture.
  ASSERT_NE(d.ivPreview->Picture()->Graphic(), nullptr);
  EXPECT_EQ(d.ivPreview->Picture()->Width(), 160);

  // Text is previewed in the editor.
  Clipboard()->SetAsText(u"Previewed words");
  // The clipboard changed while the dialog was open, so the rows are built again before a text row
  // can be selected.
  d.FillFormats();
  SelectCode(d, rvpfUnicodeText);
  EXPECT_TRUE(d.prve->Visible());
  EXPECT_FALSE(d.ivPreview->Visible());
  EXPECT_EQ(UTF8Encode(d.prve->RVData().GetPlainText()), "Previewed words");
  EXPECT_FALSE(d.speQuality->Enabled());
}

// The unit is chosen from the byte count before rounding: 1048575 is below 1024 * 1024, so it
// stays in kb and 1023.999 is shown as 1024.0. Zero gives an empty cell.
TEST_F(PasteAs, SizeColumn) {
  struct {
    Int64 Bytes;
    const char* Text;
  } cases[] = {{0, ""},
               {1, "1 bytes"},
               {1023, "1023 bytes"},
               {1024, "1.0 kb"},
               {1536, "1.5 kb"},
               {1048575, "1024.0 kb"},
               {1048576, "1.0 MB"},
               {1073741823, "1024.0 MB"},
               {1073741824, "1.0 GB"},
               {5368709120LL, "5.0 GB"}};
  for (const auto& c : cases) EXPECT_EQ(UTF8Encode(TfrmRVList::SizeText(c.Bytes)), c.Text) << c.Bytes;
  // The locale's decimal separator.
  const AnsiChar saved = FormatSettings.DecimalSeparator;
  // FormatSettings is global, so the old separator is put back below. The check between is an
  // EXPECT, which doesn't leave the test before that happens.
  FormatSettings.DecimalSeparator = ',';
  EXPECT_EQ(UTF8Encode(TfrmRVList::SizeText(1536)), "1,5 kb");
  FormatSettings.DecimalSeparator = saved;
}

TEST_F(PasteAs, LastChosenFormatIsKeptAlsoOnCancel) {
  PutPicture();
  {
    // The block ends the dialog's life before the settings are read. The dialog is never shown;
    // only its modal result is set.
    TfrmRVList d(nullptr, &Panel);
    d.FillFormats();
    SelectCode(d, rvpfPNG);
    d.speQuality->SetText(u"40");
    d.cbProgressiveEncoding->SetChecked(false);
    d.SetModalResult(mrCancel);
  }
  {
    TplixRegistry reg(Panel.SettingsFile);
    ASSERT_TRUE(reg.OpenKey("PasteAsForm", false));
    EXPECT_EQ(reg.ReadInteger("LastChosenFormat"), rvpfPNG);
    EXPECT_EQ(reg.ReadInteger("CompressionQuality"), 40);
    EXPECT_FALSE(reg.ReadBool("ProgressiveEncoding"));
    EXPECT_FALSE(reg.ReadBool("Maximized"));
    EXPECT_TRUE(reg.ValueExists("Width"));
  }
  {
    TfrmRVList d(nullptr, &Panel);
    // Checked before FillFormats: the constructor restores the choice, and FillFormats then
    // selects the matching row without SelectCode.
    EXPECT_EQ(d.LastChosenFormat, rvpfPNG);
    EXPECT_EQ(d.Quality(), 40);
    EXPECT_FALSE(d.Progressive());
    d.FillFormats();
    EXPECT_EQ(d.GetSelectedFormat(), rvpfPNG);
    EXPECT_TRUE(d.ivPreview->Visible());
    EXPECT_GT(d.PngStream().Size(), 0);
  }
  // Not offered now: no row, no preview; the -1 is stored.
  Clipboard()->SetAsText(u"text");
  {
    TfrmRVList d(nullptr, &Panel);
    d.FillFormats();
    EXPECT_EQ(d.GetSelectedFormat(), -1);
    EXPECT_FALSE(d.prve->Visible());
    EXPECT_FALSE(d.ivPreview->Visible());
  }
  TplixRegistry reg(Panel.SettingsFile);
  ASSERT_TRUE(reg.OpenKey("PasteAsForm", false));
  // The earlier PNG choice is overwritten, so it won't come back when the clipboard holds a
  // picture again.
  EXPECT_EQ(reg.ReadInteger("LastChosenFormat"), -1);
}

TEST_F(PasteAs, TheCommandPastesTheChosenFormat) {
  LoadSample();
  // Equal bounds make a caret, here behind the five letters of "Third".
  Select(2, 5, 5);
  PutPicture();
  // Set before Execute, which shows the dialog and returns only after it is answered. A failing
  // ASSERT inside leaves just the handler, not the test.
  VclTest::AnswerModal([](TCustomForm* F) {
    auto* d = dynamic_cast<TfrmRVList*>(F);
    ASSERT_NE(d, nullptr);
    SelectCode(*d, rvpfJPEG);
    d->speQuality->SetText(u"30");
    d->btnOK->Click();
  });
  ASSERT_TRUE(Pack->Action(rvcPasteSpecial)->Execute());
  TCustomRVData& data = Edit->RVData();
  const TJPEGImage* jpeg = nullptr;
  // The sample has no pictures, so the one found is the pasted one. A picture that isn't a JPEG
  // makes the cast null and fails the test below.
  for (Integer i = 0; i < data.ItemCount(); ++i)
    if (data.GetItemKind(i) == rvkPicture) jpeg = dynamic_cast<const TJPEGImage*>(data.GetItem(i).Graphic.get());
  ASSERT_NE(jpeg, nullptr);
  EXPECT_EQ(jpeg->CompressionQuality(), 30);
  EXPECT_EQ(jpeg->Width(), 160);
  // Cancel pastes nothing; text pastes as text.
  const std::string before = Outline(*Edit);
  VclTest::AnswerModal([](TCustomForm* F) { dynamic_cast<TfrmRVList*>(F)->btnCancel->Click(); });
  Pack->Action(rvcPasteSpecial)->Execute();
  EXPECT_EQ(Outline(*Edit), before);
  Clipboard()->SetAsText(u" pasted");
  Select(0, 11, 11);
  VclTest::AnswerModal([](TCustomForm* F) {
    auto* d = dynamic_cast<TfrmRVList*>(F);
    SelectCode(*d, rvpfText);
    d->btnOK->Click();
  });
  Pack->Action(rvcPasteSpecial)->Execute();
  // 11 characters of "Hello world" and 7 of " pasted" make the 18 compared.
  EXPECT_EQ(UTF8Encode(Edit->RVData().GetPlainText()).substr(0, 18), "Hello world pasted");
  EXPECT_EQ(VclTest::UnansweredModals(), 0);
}

}  // namespace
