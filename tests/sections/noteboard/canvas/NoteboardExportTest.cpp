/*
 * Exports a small board through ExportImage in each picture kind and checks the files with
 * programs that share no code with the exporter: PIL, pngcheck, identify, jpeginfo and xmllint.
 * The helpers turn a tool's output or a file's bytes into strings for the tests to compare. The
 * fixture prepares a plain white board and a folder for the output, and a test places blocks
 * before it expects a picture. The tools must be installed, or the comparisons fail.
 */
#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>

#include "NoteboardFixture.h"
#include "platform/gr32/Color32.h"
#include "sections/noteboard/canvas/NoteboardExport.h"
#include "tests/support/TestFolder.h"

namespace {

// The exit status is dropped, so callers judge by the text alone. For a single command stderr is
// joined in, which puts a tool's complaint into the failure message.
std::string ExportShell(const std::string& Command) {
  std::string out;
  FILE* pipe = popen((Command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return out;
  std::array<char, 4096> chunk{};
  while (const std::size_t n = std::fread(chunk.data(), 1, chunk.size(), pipe)) out.append(chunk.data(), n);
  pclose(pipe);
  return out;
}

// A file that can't be opened reads as an empty string.
std::string ExportFileBytes(const std::string& Path) {
  std::ifstream in(Path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Reads a little-endian number of up to 4 bytes: 68 01 gives 0x68 + (0x01 << 8) = 360. The cast to
// unsigned char keeps a byte above 7F from sign-extending over the higher bits. Reading past the
// end throws, through at().
unsigned ExportLE(const std::string& B, std::size_t At, int Bytes) {
  unsigned v = 0;
  for (int i = 0; i < Bytes; ++i) v |= static_cast<unsigned>(static_cast<unsigned char>(B.at(At + i))) << (8 * i);
  return v;
}

// What python3-pil reads of a picture: its size and the colours at three
// points (block A's body, block B's body, the canvas between them).
std::string ExportPilView(const std::string& Path) {
  // Converting to RGB resolves palettes and drops alpha, so one pattern can read every kind.
  return ExportShell("/usr/bin/python3 -c \"from PIL import Image; im = Image.open('" + Path +
             "').convert('RGB'); print(im.size[0], im.size[1], im.getpixel((90, 95)), im.getpixel((390, 315)), "
             "im.getpixel((240, 180)))\"");
}

}  // namespace

class NoteboardExport : public NoteboardTest {
protected:
  void SetUp() override {
    // Must run first, because it creates Board.
    NoteboardTest::SetUp();
    FreeBoard();
    Board->CanvasColor = 0xFFFFFFFF;
    Board->ShowCanvasImage = false;
  }
  // Two blocks spanning (40, 30) to (440, 330), without borders or shadows:
  // a red one at the top left and a blue one at the bottom right.
  void TwoBlocks() {
    // Add's default size of 100 x 75 puts the second block's far corner at (440, 330).
    for (const auto& [x, y, color] : {std::tuple{40, 30, 0xFFFF0000u}, std::tuple{340, 255, 0xFF0000FFu}}) {
      TmmObjectBase* b = Add(x, y);
      b->BorderVisible = false;
      b->ShadowVisible = false;
      b->TitleVisible = false;
      b->BodyBackground = color;
      b->TitleBackground = color;
      b->BodyBackgroundAlpha = 255;
    }
  }
  TTestFolder Folder;
};

TEST(NoteboardColorText, ColorToHtmlIsRedGreenBlueInUpperCaseHex) {
  // TColor keeps red in its lowest byte, so 0x00563412 has red 12, green 34 and blue 56.
  const struct {
    TColor Color;
    const char* Text;
  } cases[] = {{clWhite, "#FFFFFF"}, {clRed, "#FF0000"}, {clBlack, "#000000"}, {0x00563412, "#123456"},
               {0x00ABCDEF, "#EFCDAB"}};
  for (const auto& c : cases) EXPECT_EQ(ColorToHtml(c.Color), c.Text);
}

TEST(NoteboardColorText, TheKindsExtensionReplacesOrExtendsTheName) {
  // Only the part after the last dot of the file name is replaced. A dot in a folder name doesn't
  // count, and a name that is all extension, such as ".hidden", keeps nothing before the new one.
  EXPECT_EQ(ExportFileName(ekPng, "/a/board.jpg"), "/a/board.png");
  EXPECT_EQ(ExportFileName(ekHtmlPage, "/a.b/board"), "/a.b/board.html");
  EXPECT_EQ(ExportFileName(ekBitmap4, "board.tar.gz"), "board.tar.bmp");
  EXPECT_EQ(ExportFileName(ekJpeg, "/x/.hidden"), "/x/.jpg");
}

TEST_F(NoteboardExport, EveryKindIsTheWholeBoardAtItsPlacesReadByIndependentTools) {
  TwoBlocks();
  struct TKind {
    Integer Kind;
    const char* Name;
    Integer Tolerance;
  };
  // The names carry the kinds' numeric values, 0 to 7, because the export below builds its name
  // from the number. Lossless true-colour kinds must match exactly; JPEG and palette kinds may
  // drift by 40 a channel.
  for (const TKind& k : {TKind{ekJpeg, "k0.jpg", 40}, TKind{ekBitmap32, "k1.bmp", 0}, TKind{ekBitmap8, "k2.bmp", 40},
                         TKind{ekBitmap4, "k3.bmp", 40}, TKind{ekPngAlpha, "k4.png", 0}, TKind{ekPng, "k5.png", 0},
                         TKind{ekPngPalette, "k6.png", 40}, TKind{ekHtmlPage, "k7.jpg", 40}}) {
    SCOPED_TRACE(k.Name);
    Board->ExportImage(k.Kind, Folder / ("k" + std::to_string(k.Kind) + ".any"));
    const std::string path = Folder / k.Name;
    const std::string view = ExportPilView(path);
    std::smatch m;
    const std::regex shape(R"((\d+) (\d+) \((\d+), (\d+), (\d+)\) \((\d+), (\d+), (\d+)\) \((\d+), (\d+), (\d+)\)\s*)");
    // Stops here on a mismatch, since std::stoi below would throw on empty groups.
    ASSERT_TRUE(std::regex_match(view, m, shape)) << view;
    // 480 x 360 is the far corner (440, 330) plus the same 40 and 30 that lie free at the top
    // left.
    EXPECT_EQ(m[1], "480");
    EXPECT_EQ(m[2], "360");
    const int expected[9] = {255, 0, 0, 0, 0, 255, 255, 255, 255};
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(std::stoi(m[3 + i]), expected[i], k.Tolerance) << view;
  }
  // The bitmaps' headers: bits per pixel and palette sizes.
  const std::string k1 = ExportFileBytes(Folder / "k1.bmp"), k2 = ExportFileBytes(Folder / "k2.bmp"), k3 = ExportFileBytes(Folder / "k3.bmp");
  EXPECT_EQ(ExportLE(k1, 28, 2), 32u);
  EXPECT_EQ(ExportLE(k2, 28, 2), 8u);
  // Offset 46 holds the number of palette colours used. Zero would be legal there and mean a full
  // palette, but the size sum below needs the real count.
  EXPECT_GE(ExportLE(k2, 46, 4), 1u);
  EXPECT_LE(ExportLE(k2, 46, 4), 256u);
  EXPECT_EQ(ExportLE(k3, 28, 2), 4u);
  EXPECT_LE(ExportLE(k3, 46, 4), 16u);
  // The headers take 14 + 40 = 54 bytes and each palette entry 4. A row of 480 pixels is 240
  // bytes, already a multiple of 4, so it has no padding. With 16 colours that makes 54 + 64 +
  // 86400 = 86518.
  EXPECT_EQ(k3.size(), 54u + 4 * ExportLE(k3, 46, 4) + 240u * 360u) << "two pixels a byte, rows of 240 bytes";
  // The PNGs: colour type, maximum compression, no row filter.
  const struct {
    const char* Name;
    const char* Type;
  } pngs[] = {{"k4.png", "32-bit RGB+alpha"}, {"k5.png", "24-bit RGB"}, {"k6.png", "8-bit palette"}};
  for (const auto& p : pngs) {
    const std::string check = ExportShell("pngcheck -vv '" + (Folder / p.Name) + "'");
    EXPECT_NE(check.find(p.Type), std::string::npos) << check;
    EXPECT_NE(check.find("maximum compression"), std::string::npos) << check;
    const std::size_t filters = check.find("row filters");
    ASSERT_NE(filters, std::string::npos) << check;
    // One filter number per row, then "(360 out of 360)".
    const std::size_t first = check.find('\n', filters) + 1;
    const std::string rows = check.substr(first, check.find('(', first) - first);
    std::istringstream numbers(rows);
    std::size_t count = 0;
    for (std::string number; numbers >> number; ++count) EXPECT_EQ(number, "0") << "row " << count;
    EXPECT_EQ(count, 360u) << rows;
    EXPECT_NE(check.find("No errors detected"), std::string::npos) << check;
  }
  // The JPEGs: quality 75, progressive.
  for (const char* name : {"k0.jpg", "k7.jpg"}) {
    EXPECT_EQ(ExportShell("identify -format '%Q %[interlace]' '" + (Folder / name) + "'"), "75 JPEG") << name;
    const std::string info = ExportShell("jpeginfo '" + (Folder / name) + "'");
    EXPECT_NE(info.find(" P "), std::string::npos) << info;
  }
}

TEST_F(NoteboardExport, TheHtmlKindWritesItsPageBesideThePicture) {
  TwoBlocks();
  // Scrolls away from the corner first, so that the zero positions checked below show that the
  // export moved the board.
  Board->SetHorzPosition(120);
  Board->SetVertPosition(80);
  Board->ExportImage(ekHtmlPage, Folder / "board.png");
  EXPECT_EQ(ExportFileBytes(Folder / "board.html"),
            "<HTML><HEAD><TITLE>board</TITLE></HEAD><BODY bgcolor=\"#FFFFFF\"><img src=\"board.jpg\"></BODY></HTML>");
  // The echo runs only if xmllint succeeds, which turns its exit status into text.
  EXPECT_EQ(ExportShell("xmllint --html --noout '" + (Folder / "board.html") + "' && echo fine"), "fine\n");
  EXPECT_TRUE(std::filesystem::exists(Folder / "board.jpg"));
  EXPECT_FALSE(std::filesystem::exists(Folder / "board.png"));
  EXPECT_EQ(Board->HorzPosition(), 0) << "the board shows its top-left corner";
  EXPECT_EQ(Board->VertPosition(), 0);
  // A name without extension gets one; markup in a name stays text.
  Board->ExportImage(ekPng, Folder / "plain");
  EXPECT_TRUE(std::filesystem::exists(Folder / "plain.png"));
  Board->ExportImage(ekHtmlPage, Folder / "a<b>&c");
  EXPECT_EQ(ExportFileBytes(Folder / "a<b>&c.html"), "<HTML><HEAD><TITLE>a&lt;b&gt;&amp;c</TITLE></HEAD><BODY bgcolor=\""
                                             "#FFFFFF\"><img src=\"a&lt;b&gt;&amp;c.jpg\"></BODY></HTML>");
}

TEST_F(NoteboardExport, AnEmptyBoardWritesNothingAndAFailureLeavesNoFile) {
  Board->ExportImage(ekPng, Folder / "empty.png");
  EXPECT_TRUE(std::filesystem::is_empty(Folder.Path()));
  TwoBlocks();
  const std::string missing = Folder / "no such folder/board.bmp";
  try {
    Board->ExportImage(ekBitmap32, missing);
    ADD_FAILURE() << "no error";
  } catch (const Exception& E) {
    EXPECT_NE(E.Message().find(missing), std::string::npos) << E.Message();
  }
  // Also shows that the missing folder was not created.
  EXPECT_TRUE(std::filesystem::is_empty(Folder.Path()));
  // A file that stands under the name stays whole when the new one cannot
  // be made.
  std::ofstream(Folder / "kept.bmp") << "old";
  // A directory under this name keeps a file from being opened there, which forces the export to
  // fail.
  std::filesystem::create_directory(Folder / "kept.bmp.partial");
  EXPECT_ANY_THROW(Board->ExportImage(ekBitmap32, Folder / "kept.bmp"));
  EXPECT_EQ(ExportFileBytes(Folder / "kept.bmp"), "old");
  // One past the highest kind, 7.
  EXPECT_ANY_THROW(Board->ExportImage(8, Folder / "kept.bmp"));
}
