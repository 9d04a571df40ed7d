/*
 * Makes random but seed-driven documents, compares two documents field by field, and wraps saving,
 * loading and shell commands for the rich-view tests. A typical round trip fills a document from a
 * std::mt19937, writes it out, reads the bytes into a second document and hands both to a
 * comparison, with the original first. There are two generators: one uses the wide range of item
 * kinds and values for RVF, the other keeps to what RTF can carry and has a looser comparison of
 * its own. Styles are built before items, because items pick their style numbers from the style
 * counts. The random draws come from one shared generator, so adding, dropping or moving a draw
 * changes every document that follows for the same seed.
 */
#include "RichViewTestSupport.h"

#include <cstdio>

#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/richview/RVFStream.h"
#include "platform/richview/RVGraphics.h"
#include "platform/richview/RVStoredBytes.h"
#include "platform/richview/RVTable.h"
#include "platform/vcl/GifImage.h"
#include "platform/vcl/Jpeg.h"

namespace rvtest {

// Half of the calls give no tabs. Otherwise 1 to 4 tabs come out in strictly rising order, because
// each step adds between 8 and 127 to the last position: steps of 8 and 127 give tabs at 8 and
// 135.
TRVTabInfos RandomTabs(std::mt19937& Random) {
  TRVTabInfos tabs;
  if (Random() % 2 == 0) return tabs;
  Integer at = 0;
  for (auto n = 1 + Random() % 4; n > 0; --n) {
    at += 8 + static_cast<Integer>(Random() % 120);
    tabs.push_back({at, static_cast<TRVTabAlign>(Random() % 3)});
  }
  return tabs;
}

// The note is a complete document with a style sheet of its own. Both property options are
// switched on so that its document properties are saved and loaded with it when the note is stored
// inside the control.
TTestNoteControl::TTestNoteControl(TComponent* AOwner) : TComponent(AOwner), Note(&NoteStyle) {
  Note.RVFOptions.Include(rvfoSaveDocProperties).Include(rvfoLoadDocProperties);
}
TTestNoteControl::~TTestNoteControl() = default;

// One routine serves both directions: the filer either reads or writes each named value. A field
// added to the control has to be defined here, or it will not survive a round trip.
void TTestNoteControl::DefineRVProperties(TRVFiler& Filer) {
  Filer.DefineInteger("Width", Width);
  Filer.DefineInteger("Height", Height);
  Filer.DefineBoolean("Flag", Flag);
  Filer.DefineString("Caption", Caption);
  Filer.DefineWideString("Title", Title);
  // The first lambda reads and the second writes. Reading takes the whole size of the stream as
  // the blob's length, so no length is stored beside it, and an empty blob skips the transfer in
  // both directions.
  Filer.DefineBinaryProperty(
      "Blob", [this](TStream& s) { Blob = AnsiString(static_cast<std::size_t>(s.Size()), '\0'); if (!Blob.empty()) s.ReadBuffer(Blob.data(), s.Size()); },
      [this](TStream& s) { if (!Blob.empty()) s.WriteBuffer(Blob.data(), static_cast<Int64>(Blob.size())); });
  Filer.DefineBinaryProperty(
      "NoteDocument",
      [this](TStream& s) {
        // The nested document is read out whole before it is parsed, so its loader sees a stream
        // that holds nothing else and cannot run on into the outer data.
        const AnsiString bytes = RVReadLengthPrefixed(s);
        TMemoryStream m;
        m.WriteBuffer(bytes.data(), static_cast<Int64>(bytes.size()));
        // Writing leaves the position at the end; without the rewind the loader would find nothing
        // to read.
        m.SetPosition(0);
        LoadRVFFromStream(Note, m);
      },
      [this](TStream& s) { RVWriteLengthPrefixed(s, [this](TStream& body) { SaveRVFToStream(Note, body); }); });
}

// Streaming finds a class by its registered name, so a test that loads documents with these
// controls has to call this first.
void RegisterTestControls() { RegisterClasses({TTestNoteControl::StaticClass()}); }

// Fills the picture with seeded noise, so equal arguments give equal bytes. The alpha byte is
// forced to 255, which leaves no pixel transparent.
AnsiString PngBytes(Integer W, Integer H, unsigned Seed) {
  TPngImage png;
  png.SetSize(W, H);
  std::mt19937 r(Seed);
  for (Integer y = 0; y < H; ++y)
    for (Integer x = 0; x < W; ++x) png.SetPixelARGB(x, y, static_cast<Cardinal>(r()) | 0xFF000000u);
  return RVGraphicBytes(png);
}

// Paints one seeded colour over the whole bitmap and compresses it. The loss from compression does
// not disturb the tests, because pictures are compared by their stored bytes and not by their
// pixels.
AnsiString JpegBytes(Integer W, Integer H, unsigned Seed) {
  TBitmap bmp;
  bmp.SetPixelFormat(pf24bit);
  bmp.SetSize(W, H);
  std::mt19937 r(Seed);
  bmp.Canvas()->Brush()->SetColor(static_cast<TColor>(r() & 0xFFFFFF));
  bmp.Canvas()->FillRect(TRect{0, 0, W, H});
  TJPEGImage jpeg;
  jpeg.SetCompressionQuality(60);
  jpeg.Assign(&bmp);
  return RVGraphicBytes(jpeg);
}

AnsiString GifBytes() {
  // A 1 x 1 GIF with one red pixel.
  static const unsigned char gif[] = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80, 0x00,
                                      0x00, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x21, 0xF9, 0x04, 0x00, 0x00,
                                      0x00, 0x00, 0x00, 0x2C, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00,
                                      0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3B};
  // The length is passed explicitly because the data contains zero bytes, which would end a C
  // string early.
  return AnsiString(reinterpret_cast<const char*>(gif), sizeof gif);
}

namespace {

// MaxLen limits the number of draws, not the length of the result: the emoji adds two UTF-16 units
// at once, so MaxLen 4 can yield up to 8 units. The pair is appended whole, so no lone surrogate
// appears. Zero draws give an empty string, and MaxLen must not be -1, since the modulus would
// then be zero.
WideString RandomWide(std::mt19937& r, Integer MaxLen) {
  static const char16_t pool[] = u"abc XYZ\t\u00E9\u00FC\u20AC\u2122\u0160\u017D\u0416\u05D0\u4E2D<>&\"'";
  WideString s;
  const Integer n = static_cast<Integer>(r() % static_cast<unsigned>(MaxLen + 1));
  for (Integer i = 0; i < n; ++i) {
    switch (r() % 10) {
      case 0:  // beyond the Basic Multilingual Plane
        s += u"\U0001F600";
        break;
      case 1:
        // Yields 1 to 31, so tabs and line ends can occur but a zero character cannot.
        s += static_cast<char16_t>(1 + r() % 31);  // control characters
        break;
      default:
        // The extra 1 taken off the array length keeps the literal's terminating zero out of the
        // choice.
        s += pool[r() % (sizeof pool / sizeof pool[0] - 1)];
    }
  }
  return s;
}

// About a third of the characters are 0x80 to 0xFF, whose meaning depends on a code page; the
// others are 0x20 to 0x7E. Control characters and zero do not occur.
AnsiString RandomAnsi(std::mt19937& r, Integer MaxLen) {
  AnsiString s;
  const Integer n = static_cast<Integer>(r() % static_cast<unsigned>(MaxLen + 1));
  for (Integer i = 0; i < n; ++i) s += static_cast<char>(r() % 3 == 0 ? 0x80 + r() % 128 : 0x20 + r() % 95);
  return s;
}

// Four of the five cases build a real picture and pass its bytes through RVCreateGraphic, as a
// loader would.
std::unique_ptr<TGraphic> RandomGraphic(std::mt19937& r) {
  switch (r() % 5) {
    case 0: return RVCreateGraphic("TPngImage", PngBytes(1 + static_cast<Integer>(r() % 4), 1 + static_cast<Integer>(r() % 4), r()));
    case 1: return RVCreateGraphic("TJPEGImage", JpegBytes(8, 8, r()));
    case 2: return RVCreateGraphic("TGIFImage", GifBytes());
    case 3: {
      TBitmap bmp;
      bmp.SetPixelFormat(pf24bit);
      // A 24-bit row of 2 pixels takes 6 bytes, which the BMP format pads to 8, so row padding is
      // exercised too.
      bmp.SetSize(2, 3);
      return RVCreateGraphic("TBitmap", RVGraphicBytes(bmp));
    }
    default: {
      // These bytes are random text and not a picture of the named class, and they may be empty.
      // Such a graphic compares equal after a round trip only if its class name and bytes were
      // carried over unchanged.
      AnsiString bytes = RandomAnsi(r, 30);
      return std::make_unique<TRVStoredGraphic>(r() % 2 ? "TPcxImage" : "TMetafile", bytes);
    }
  }
}

// Declared ahead because the two functions call each other: a table fills its cells with items,
// and an item may be a table.
void RandomItems(std::mt19937& r, const TRVStyle& style, TCustomRVData& data, Integer depth,
                 const TRandomDocumentOptions& o);

// Sets the attributes that an item of any kind can have. It runs after the kind's own fields are
// filled in and before the item is moved into the document.
void Common(std::mt19937& r, const TRVStyle& style, TCustomRVItemInfo& item) {
  if (r() % 3 == 0) item.Tag = RandomWide(r, 6);
  if (r() % 8 == 0) item.Checkpoint = TRVCheckpoint{RandomWide(r, 5), r() % 2 == 0};
  item.PageBreakBefore = r() % 10 == 0;
  (void)style;
}

// Builds a table of 1 to 3 rows and columns whose cells are filled one level deeper than the table
// itself.
std::unique_ptr<TRVTableItemInfo> RandomTable(std::mt19937& r, const TRVStyle& style, Integer depth,
                                              const TRandomDocumentOptions& o) {
  const Integer rows = 1 + static_cast<Integer>(r() % 3), cols = 1 + static_cast<Integer>(r() % 3);
  auto t = std::make_unique<TRVTableItemInfo>(rows, cols);
  // One table in three gets the negative form of the width, the others 0 to 299.
  t->BestWidth = static_cast<Integer>(r() % 3) == 0 ? -50 : static_cast<Integer>(r() % 300);
  t->Color = static_cast<TRVColor>(r() & 0xFFFFFF);
  t->BorderWidth = static_cast<Integer>(r() % 4);
  t->CellPadding = static_cast<Integer>(r() % 5);
  t->CellHSpacing = static_cast<Integer>(r() % 5);
  t->BorderVSpacing = static_cast<Integer>(r() % 5);
  t->CellBorderColor = static_cast<TRVColor>(r() & 0xFFFFFF);
  t->BorderLightColor = static_cast<TRVColor>(r() & 0xFFFFFF);
  if (r() % 4 == 0) {
    t->BackgroundImage = RandomGraphic(r);
    t->BackgroundStyle = static_cast<TRVItemBackgroundStyle>(r() % 4);
  }
  for (Integer row = 0; row < rows; ++row)
    for (Integer col = 0; col < cols; ++col) {
      auto* cell = t->Cells(row, col);
      // A new cell already holds an item, so it is emptied first; what remains is just the random
      // content.
      cell->Clear();
      RandomItems(r, style, *cell, depth + 1, o);
      cell->Color = static_cast<TRVColor>(r() & 0xFFFFFF);
      // The cast comes before the subtraction so that the result can go below zero: the range is
      // -100 to 99.
      cell->BestWidth = static_cast<Integer>(r() % 200) - 100;
      cell->BestHeight = static_cast<Integer>(r() % 50);
      cell->VAlign = static_cast<TRVCellVAlign>(r() % 4);
      cell->VisibleBorders = static_cast<Byte>(r() % 16);
      cell->BorderColor = static_cast<TRVColor>(r() & 0xFFFFFF);
      cell->BorderLightColor = static_cast<TRVColor>(r() & 0xFFFFFF);
      if (r() % 6 == 0) {
        cell->BackgroundImage = RandomGraphic(r);
        cell->BackgroundStyle = static_cast<TRVItemBackgroundStyle>(r() % 4);
      }
    }
  // The merge comes last because the loop above dereferences every cell, and a cell covered by a
  // merge may no longer be there; the comparisons allow for null cells.
  if (rows * cols > 1 && r() % 2 == 0) {
    const Integer row = static_cast<Integer>(r() % static_cast<unsigned>(rows));
    const Integer col = static_cast<Integer>(r() % static_cast<unsigned>(cols));
    // The span is limited to the rows left below the start: with 3 rows and row 1 it is 1 or 2.
    // Both spans may come out as 1, which merges nothing. MergeCells takes the column span before
    // the row span.
    const Integer rs = 1 + static_cast<Integer>(r() % static_cast<unsigned>(rows - row));
    const Integer cs = 1 + static_cast<Integer>(r() % static_cast<unsigned>(cols - col));
    t->MergeCells(row, col, cs, rs);
  }
  return t;
}

// Appends at least one item: up to MaxItems at the top level and up to 4 inside cells. The kind
// comes from one draw out of 20, so text has 9 chances, pictures 2, and so on. A branch whose
// extra condition fails passes its draw on to the next branches: a 14 without list styles becomes
// a control if controls are allowed, else a table if the depth permits, else plain text.
void RandomItems(std::mt19937& r, const TRVStyle& style, TCustomRVData& data, Integer depth,
                 const TRandomDocumentOptions& o) {
  const Integer n = 1 + static_cast<Integer>(r() % static_cast<unsigned>(depth == 0 ? o.MaxItems : 4));
  for (Integer i = 0; i < n; ++i) {
    // Two items in three get -1, which means they continue the current paragraph; the others open
    // a new one with a random paragraph style.
    const Integer para = r() % 3 == 0 ? static_cast<Integer>(r() % static_cast<unsigned>(style.ParaStyleCount())) : -1;
    const unsigned pick = r() % 20;
    std::unique_ptr<TCustomRVItemInfo> item;
    if (pick < 9) {
      // The text is made in the form its style asks for, wide for a Unicode style and bytes for
      // the others, so item and style agree.
      const Integer no = static_cast<Integer>(r() % static_cast<unsigned>(style.TextStyleCount()));
      item = style.TextStyles[static_cast<std::size_t>(no)].Unicode ? TCustomRVItemInfo::NewText(RandomWide(r, 12), no)
                                                                     : TCustomRVItemInfo::NewTextA(RandomAnsi(r, 12), no);
    } else if (pick < 11) {
      item = std::make_unique<TCustomRVItemInfo>(r() % 2 ? rvkPicture : rvkHotPicture);
      item->Graphic = RandomGraphic(r);
      item->VAlign = static_cast<TRVVAlign>(r() % 7);
      item->ImageWidth = static_cast<Integer>(r() % 40);
      item->ImageHeight = static_cast<Integer>(r() % 40);
      // The second name carries a byte above 0x7F and a control character, so names that are not
      // plain ASCII are tested as well.
      if (r() % 2) item->FileName = r() % 2 ? "http://example.invalid/a.png" : AnsiString("pic\xE9\x01.png");
      if (r() % 2) item->Alt = RandomWide(r, 6);
    } else if (pick < 12) {
      item = std::make_unique<TCustomRVItemInfo>(rvkBullet);
      item->ImageIndex = static_cast<Integer>(r() % 10);
    } else if (pick < 13) {
      item = std::make_unique<TCustomRVItemInfo>(rvkHotspot);
      item->ImageIndex = static_cast<Integer>(r() % 10);
      item->HotImageIndex = static_cast<Integer>(r() % 10);
    } else if (pick < 14) {
      item = std::make_unique<TCustomRVItemInfo>(rvkBreak);
      item->BreakColor = r() % 2 ? rvclNone : static_cast<TRVColor>(r() & 0xFFFFFF);
      item->BreakWidth = static_cast<Byte>(1 + r() % 5);
      item->BreakStyle = static_cast<TRVBreakStyle>(r() % 5);
    } else if (pick < 15 && !style.ListStyles.empty()) {
      // The branch condition has already ruled out an empty list of styles, which would make this
      // a modulus by zero.
      item = std::make_unique<TCustomRVItemInfo>(rvkListMarker);
      item->ListNo = static_cast<Integer>(r() % style.ListStyles.size());
      item->ListLevel = static_cast<Integer>(r() % 3);
      item->StartFrom = static_cast<Integer>(r() % 9);
      item->UseStartFrom = r() % 2 == 0;
    } else if (pick < 17 && o.Controls) {
      auto c = std::make_unique<TTestNoteControl>(nullptr);
      c->Width = static_cast<Integer>(r() % 300);
      c->Height = r() % 2 ? 16 : 10;
      c->Flag = r() % 2 == 0;
      c->Caption = RandomAnsi(r, 8);
      c->Title = RandomWide(r, 8);
      c->Blob = RandomAnsi(r, 20);
      // At the depth limit the control keeps an empty note. Below it, RandomDocument starts the
      // note at depth 0 again, so MaxDepth counts levels within one document and not notes within
      // notes.
      if (depth < o.MaxDepth) {
        TRandomDocumentOptions inner = o;
        inner.MaxItems = 3;
        RandomDocument(r, c->NoteStyle, c->Note, inner);
      }
      item = std::make_unique<TCustomRVItemInfo>(rvkControl);
      item->Control = std::move(c);
      item->VAlign = static_cast<TRVVAlign>(r() % 7);
    } else if (pick < 19 && depth < o.MaxDepth) {
      // With MaxDepth 2, tables arise at depths 0 and 1. The cells of the inner ones are at depth
      // 2, where the same draws end up as plain text.
      item = std::make_unique<TCustomRVItemInfo>(rvkTable);
      item->Table = RandomTable(r, style, depth, o);
    } else {
      // Wide text in style 0, whatever that style's Unicode flag says.
      item = TCustomRVItemInfo::NewText(RandomWide(r, 5), 0);
    }
    // Has to come before the item is moved into the data below, after which the pointer is empty.
    Common(r, style, *item);
    // Some continuing items start a new line within the paragraph. AddItem has no argument for
    // that, so the flags are set by hand and the paragraph number is copied from the item before.
    // The count check keeps the first item out, as it has no predecessor.
    if (para < 0 && r() % 4 == 0 && data.ItemCount() > 0) {
      item->ParaStart = false;
      item->LineStart = true;
      item->ParaNo = data.GetItem(data.ItemCount() - 1).ParaNo;
      data.InsertItem(data.ItemCount(), std::move(item));
    } else {
      data.AddItem(std::move(item), para);
    }
  }
}

}  // namespace

// Replaces the style sheet and the document's content. The style sheet has to be complete before
// RandomItems runs, because items draw their style numbers from its counts.
void RandomDocument(std::mt19937& r, TRVStyle& style, TRVDocument& doc, const TRandomDocumentOptions& o) {
  style = TRVStyle();
  const Integer texts = 1 + static_cast<Integer>(r() % 5);
  // Starts at 1 because a fresh TRVStyle already has text style 0; with texts equal to 1 nothing
  // is added. The paragraph styles below work the same way.
  for (Integer i = 1; i < texts; ++i) {
    TFontInfo f;
    f.StyleName = u"Style " + RandomWide(r, 4);
    f.FontName = i % 2 ? u"DejaVu Sans" : u"Courier New";
    f.Size = 6 + static_cast<Integer>(r() % 20);
    f.Color = static_cast<TRVColor>(r() & 0xFFFFFF);
    f.BackColor = r() % 2 ? rvclNone : static_cast<TRVColor>(r() & 0xFFFFFF);
    f.Style = TFontStyles::FromBits(r() % 16);
    f.Overline = r() % 4 == 0;
    // Gives -20, 0 or 20; the cast to a signed type comes first so that the subtraction cannot
    // wrap.
    f.VShift = static_cast<Integer>(r() % 3) * 20 - 20;
    f.Jump = r() % 3 == 0;
    f.Unicode = r() % 3 != 0;
    f.HoverColor = static_cast<TRVColor>(r() & 0xFFFFFF);
    f.Standard = r() % 2 == 0;
    f.Charset = static_cast<Byte>(r() % 256);
    style.TextStyles.push_back(f);
  }
  // The built-in style varies in its Unicode flag too, so ANSI text can occur even in a document
  // with a single text style.
  style.TextStyles[0].Unicode = r() % 2 == 0;
  const Integer paras = 1 + static_cast<Integer>(r() % 3);
  for (Integer i = 1; i < paras; ++i) {
    TParaInfo p;
    p.StyleName = u"Para " + RandomWide(r, 3);
    p.Alignment = static_cast<TRVAlignment>(r() % 4);
    p.FirstIndent = static_cast<Integer>(r() % 40) - 20;
    p.LeftIndent = static_cast<Integer>(r() % 40);
    p.RightIndent = static_cast<Integer>(r() % 40);
    p.SpaceBefore = static_cast<Integer>(r() % 10);
    p.SpaceAfter = static_cast<Integer>(r() % 10);
    p.LineSpacing = 100 + static_cast<Integer>(r() % 100);
    p.LineSpacingType = static_cast<TRVLineSpacingType>(r() % 2);
    p.Border.Style = static_cast<TRVBorderStyle>(r() % 6);
    p.Border.Color = static_cast<TRVColor>(r() & 0xFFFFFF);
    p.Border.Width = static_cast<Integer>(r() % 4);
    // The sides differ from one another, so a reader or writer that swaps them is likely to be
    // noticed by the comparison.
    p.Border.BorderOffsets = {static_cast<Integer>(r() % 5), 1, 2, static_cast<Integer>(r() % 5)};
    p.Border.VisibleBorders = static_cast<Byte>(r() % 16);
    p.Background.Color = static_cast<TRVColor>(r() & 0xFFFFFF);
    p.Background.BorderOffsets = {3, static_cast<Integer>(r() % 5), 1, 0};
    p.NoWrap = r() % 2 == 0;
    p.RightToLeft = r() % 4 == 0;
    p.Tabs = RandomTabs(r);
    style.ParaStyles.push_back(p);
  }
  // Documents may have no list styles at all, which is why RandomItems checks before it makes a
  // list marker.
  const Integer lists = static_cast<Integer>(r() % 3);
  for (Integer i = 0; i < lists; ++i) {
    TRVListInfo l;
    l.StyleName = u"List " + RandomWide(r, 3);
    // The limit is drawn anew at every test of the loop. The first level always passes, the second
    // in 2 cases of 3, the third in 1 of 3 and a fourth never, so a list has 1 to 3 levels, with 3
    // in 2 cases of 9.
    for (Integer k = 0; k < 1 + static_cast<Integer>(r() % 3); ++k) {
      TRVListLevel v;
      v.ListType = static_cast<TRVListType>(r() % 6);
      // The second form is Delphi's Format notation: argument 0 as a string, followed by a full
      // stop.
      v.FormatString = v.ListType == rvlstBullet ? u"\u2022" : u"%0:s.";
      v.FontSize = 8 + static_cast<Integer>(r() % 4);
      v.FontStyle = TFontStyles::FromBits(r() % 16);
      v.LeftIndent = 24 * (k + 1);
      v.StartFrom = static_cast<Integer>(r() % 5);
      l.Levels.push_back(v);
    }
    style.ListStyles.push_back(l);
  }
  doc.SetStyle(&style);
  doc.Clear();
  doc.Color = static_cast<TRVColor>(r() & 0xFFFFFF);
  if (r() % 3 == 0) {
    doc.BackgroundBitmap = RandomGraphic(r);
    // The style is 1 to 8, so a document with a background picture is not given the style numbered
    // 0.
    doc.BackgroundStyle = static_cast<TBackgroundStyle>(1 + r() % 8);
  }
  doc.Layout = {static_cast<Integer>(r() % 30), static_cast<Integer>(r() % 30), static_cast<Integer>(r() % 30),
                static_cast<Integer>(r() % 30)};
  doc.DocProperties.clear();
  // The count is drawn once, in the loop's first part, and gives 0 to 2 properties.
  for (Integer i = static_cast<Integer>(r() % 3); i > 0; --i) doc.DocProperties.push_back(RandomWide(r, 10));
  RandomItems(r, style, doc.RVData, 0, o);
}

namespace {

// Two missing pictures count as equal; one missing picture is a failure. Otherwise the class name
// and stored bytes must match, which is stricter than looking alike: a picture decoded and encoded
// again may fail.
void ExpectSameGraphic(const TGraphic* e, const TGraphic* a, const std::string& where) {
  ASSERT_EQ(e == nullptr, a == nullptr) << where;
  if (!e) return;
  EXPECT_EQ(RVGraphicClassName(*e), RVGraphicClassName(*a)) << where;
  EXPECT_EQ(RVGraphicBytes(*e), RVGraphicBytes(*a)) << where;
}

}  // namespace

// Compares the expected data with the actual data and descends into cells and notes. The where
// text grows into a path, such as "doc item 3 cell 0,1 item 2", so a failure names its place. A
// failed ASSERT leaves just the current call: the rest of that list is skipped, while the caller
// goes on with its own items.
void ExpectSameData(const TCustomRVData& e, const TCustomRVData& a, const std::string& where) {
  ASSERT_EQ(e.ItemCount(), a.ItemCount()) << where;
  for (Integer i = 0; i < e.ItemCount(); ++i) {
    const auto& x = e.GetItem(i);
    const auto& y = a.GetItem(i);
    const std::string at = where + " item " + std::to_string(i);
    // Fatal, because the switch below reads the fields of x.Kind from both items.
    ASSERT_EQ(x.Kind, y.Kind) << at;
    EXPECT_EQ(x.ParaNo, y.ParaNo) << at;
    EXPECT_EQ(x.ParaStart, y.ParaStart) << at;
    EXPECT_EQ(x.LineStart, y.LineStart) << at;
    EXPECT_EQ(x.PageBreakBefore, y.PageBreakBefore) << at;
    EXPECT_TRUE(x.Tag == y.Tag) << at;
    EXPECT_EQ(x.Checkpoint.has_value(), y.Checkpoint.has_value()) << at;
    // A checkpoint on one side alone has been reported by the line above; this check avoids
    // dereferencing an empty optional.
    if (x.Checkpoint && y.Checkpoint) EXPECT_TRUE(*x.Checkpoint == *y.Checkpoint) << at;
    switch (x.Kind) {
      case rvkText:
        EXPECT_EQ(x.StyleNo, y.StyleNo) << at;
        // The flag and both text fields are compared, so text that changes between bytes and wide
        // characters fails even if it reads the same.
        EXPECT_EQ(x.Unicode, y.Unicode) << at;
        EXPECT_TRUE(x.Text == y.Text) << at;
        EXPECT_EQ(x.AnsiText, y.AnsiText) << at;
        break;
      case rvkPicture:
      case rvkHotPicture:
        ExpectSameGraphic(x.Graphic.get(), y.Graphic.get(), at);
        EXPECT_EQ(x.VAlign, y.VAlign) << at;
        EXPECT_EQ(x.ImageWidth, y.ImageWidth) << at;
        EXPECT_EQ(x.ImageHeight, y.ImageHeight) << at;
        EXPECT_EQ(x.FileName, y.FileName) << at;
        EXPECT_TRUE(x.Alt == y.Alt) << at;
        break;
      case rvkBullet:
      case rvkHotspot:
        EXPECT_EQ(x.ImageIndex, y.ImageIndex) << at;
        EXPECT_EQ(x.HotImageIndex, y.HotImageIndex) << at;
        break;
      case rvkBreak:
        EXPECT_EQ(x.BreakColor, y.BreakColor) << at;
        EXPECT_EQ(x.BreakWidth, y.BreakWidth) << at;
        EXPECT_EQ(x.BreakStyle, y.BreakStyle) << at;
        break;
      case rvkControl: {
        ASSERT_TRUE(x.Control && y.Control) << at;
        EXPECT_EQ(x.Control->ClassName(), y.Control->ClassName()) << at;
        EXPECT_EQ(x.VAlign, y.VAlign) << at;
        // Compares the controls by the values they write, which works for any control class and
        // needs no knowledge of its fields.
        EXPECT_TRUE(RVWriteControlValues(*x.Control) == RVWriteControlValues(*y.Control)) << at;
        auto* cx = dynamic_cast<TTestNoteControl*>(x.Control.get());
        auto* cy = dynamic_cast<TTestNoteControl*>(y.Control.get());
        if (cx && cy) {
          // Only the second document's controls are expected to have been loaded, so the reloaded
          // document must be passed second.
          EXPECT_TRUE(cy->WasLoaded) << at;
          // The written values above show just that something differs; walking through the note
          // names the item that does.
          ExpectSameData(cx->Note.RVData, cy->Note.RVData, at + " note");
        }
        break;
      }
      case rvkListMarker:
        EXPECT_EQ(x.ListNo, y.ListNo) << at;
        EXPECT_EQ(x.ListLevel, y.ListLevel) << at;
        EXPECT_EQ(x.StartFrom, y.StartFrom) << at;
        EXPECT_EQ(x.UseStartFrom, y.UseStartFrom) << at;
        break;
      case rvkTable: {
        const auto& t = *x.Table;
        const auto& u = *y.Table;
        // Both sizes must match before the loops below, which index both tables by the first one's
        // counts.
        ASSERT_EQ(t.RowCount(), u.RowCount()) << at;
        ASSERT_EQ(t.ColCount(), u.ColCount()) << at;
        EXPECT_EQ(t.BestWidth, u.BestWidth) << at;
        EXPECT_EQ(t.Color, u.Color) << at;
        EXPECT_EQ(t.BorderColor, u.BorderColor) << at;
        EXPECT_EQ(t.BorderLightColor, u.BorderLightColor) << at;
        EXPECT_EQ(t.CellBorderColor, u.CellBorderColor) << at;
        EXPECT_EQ(t.CellBorderLightColor, u.CellBorderLightColor) << at;
        EXPECT_EQ(t.BorderWidth, u.BorderWidth) << at;
        EXPECT_EQ(t.CellBorderWidth, u.CellBorderWidth) << at;
        EXPECT_EQ(t.CellHSpacing, u.CellHSpacing) << at;
        EXPECT_EQ(t.CellVSpacing, u.CellVSpacing) << at;
        EXPECT_EQ(t.BorderHSpacing, u.BorderHSpacing) << at;
        EXPECT_EQ(t.BorderVSpacing, u.BorderVSpacing) << at;
        EXPECT_EQ(t.CellPadding, u.CellPadding) << at;
        EXPECT_EQ(t.BackgroundStyle, u.BackgroundStyle) << at;
        ExpectSameGraphic(t.BackgroundImage.get(), u.BackgroundImage.get(), at + " background");
        for (Integer r = 0; r < t.RowCount(); ++r)
          for (Integer c = 0; c < t.ColCount(); ++c) {
            const auto* p = t.Cells(r, c);
            const auto* q = u.Cells(r, c);
            const std::string cellAt = at + " cell " + std::to_string(r) + "," + std::to_string(c);
            // A place without a cell must be without one on both sides, and there is then nothing
            // more to compare at it.
            ASSERT_EQ(p == nullptr, q == nullptr) << cellAt;
            if (!p) continue;
            EXPECT_EQ(p->RowSpan, q->RowSpan) << cellAt;
            EXPECT_EQ(p->ColSpan, q->ColSpan) << cellAt;
            EXPECT_EQ(p->Color, q->Color) << cellAt;
            EXPECT_EQ(p->BorderColor, q->BorderColor) << cellAt;
            EXPECT_EQ(p->BorderLightColor, q->BorderLightColor) << cellAt;
            EXPECT_EQ(p->BestWidth, q->BestWidth) << cellAt;
            EXPECT_EQ(p->BestHeight, q->BestHeight) << cellAt;
            EXPECT_EQ(p->VAlign, q->VAlign) << cellAt;
            EXPECT_EQ(p->VisibleBorders, q->VisibleBorders) << cellAt;
            EXPECT_EQ(p->BackgroundStyle, q->BackgroundStyle) << cellAt;
            ExpectSameGraphic(p->BackgroundImage.get(), q->BackgroundImage.get(), cellAt + " background");
            // A cell is itself item data, so its content goes through the same comparison,
            // including any tables inside it.
            ExpectSameData(*p, *q, cellAt);
          }
        break;
      }
    }
  }
}

// Styles are matched by position and by their full equality, names included. The counts are fatal
// because the loops index both lists by the first one's size.
void ExpectSameStyles(const TRVStyle& e, const TRVStyle& a) {
  ASSERT_EQ(e.TextStyles.size(), a.TextStyles.size());
  for (std::size_t i = 0; i < e.TextStyles.size(); ++i) EXPECT_TRUE(e.TextStyles[i] == a.TextStyles[i]) << "text style " << i;
  ASSERT_EQ(e.ParaStyles.size(), a.ParaStyles.size());
  for (std::size_t i = 0; i < e.ParaStyles.size(); ++i) EXPECT_TRUE(e.ParaStyles[i] == a.ParaStyles[i]) << "para style " << i;
  ASSERT_EQ(e.ListStyles.size(), a.ListStyles.size());
  for (std::size_t i = 0; i < e.ListStyles.size(); ++i) EXPECT_TRUE(e.ListStyles[i] == a.ListStyles[i]) << "list style " << i;
}

// The size is passed along with the pointer, so zero bytes in the saved data do not cut the string
// short.
AnsiString SaveRVF(const TRVDocument& Document) {
  TMemoryStream m;
  SaveRVFToStream(Document, m);
  return AnsiString(static_cast<const char*>(m.Memory()), static_cast<std::size_t>(m.Size()));
}

// An empty string still reaches the loader, as a stream of length zero. The rewind is needed
// because writing leaves the position at the end.
void LoadRVF(TRVDocument& Document, const AnsiString& Bytes) {
  TMemoryStream m;
  if (!Bytes.empty()) m.WriteBuffer(Bytes.data(), static_cast<Int64>(Bytes.size()));
  m.SetPosition(0);
  LoadRVFFromStream(Document, m);
}

// Runs the command through the shell and returns its standard output. The exit status is dropped,
// so a command that could not start, one that failed silently and one that printed nothing all
// give an empty string. Callers must quote file names themselves.
std::string RunCommand(const std::string& Command) {
  std::string out;
  FILE* p = popen(Command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  // Closing waits for the command to end, so files it writes are finished when this returns.
  pclose(p);
  return out;
}

// Random documents of what RTF carries: distinct Unicode text styles,
// paragraph styles in twip-exact units, runs with RTF's special characters,
// code page 1252 and characters beyond it, hyperlinks with targets, line and
// page breaks, checkpoints, PNG and JPEG pictures with sizes, and tables with
// merges and cell properties (no tables in cells: RTF's nesting is not
// written).
namespace {

// Fill is the single entry point: it makes the style sheets, then the items. The random generator
// is held by reference, so the caller's sequence moves on and a second document differs from the
// first.
class TRtfDocGen {
public:
  explicit TRtfDocGen(std::mt19937& ARandom) : r(ARandom) {}

  // Unlike RandomDocument, this neither clears the document nor attaches the style sheet to it;
  // items are appended to what is there.
  void Fill(TRVStyle& Style, TRVDocument& Doc) {
    Style.TextStyles.clear();
    Style.ParaStyles.clear();
    const int textStyles = 1 + Pick(5);
    // Equal styles are stored once, so there may be fewer than were drawn. Style 0 is never a link
    // style, and paragraph style 0 has the default values.
    for (int k = 0; k < textStyles; ++k) Style.FindOrAddTextStyle(RandomFont(k == 0 ? false : Pick(3) == 0));
    const int paraStyles = 1 + Pick(3);
    for (int k = 0; k < paraStyles; ++k) Style.FindOrAddParaStyle(RandomPara(k == 0));
    const int n = 1 + Pick(14);
    FillList(Style, Doc.RVData, n, true);
    Doc.RVData.Normalize();
  }

private:
  std::mt19937& r;
  // Gives 0 to N - 1; N must be above zero, as it is the modulus.
  int Pick(int N) { return static_cast<int>(r() % static_cast<unsigned>(N)); }
  TRVColor Color() { return static_cast<TRVColor>(r() & 0xFFFFFF); }

  TFontInfo RandomFont(bool Jump) {
    static const char16_t* kFonts[] = {u"Arial", u"Times New Roman", u"Courier New", u"Liberation Serif"};
    TFontInfo f;
    f.FontName = kFonts[Pick(4)];
    f.Size = 8 + Pick(20);
    f.Color = Pick(2) ? rvclBlack : Color();
    f.BackColor = Pick(3) == 0 ? Color() : rvclNone;
    if (Pick(2)) f.Style.Include(fsBold);
    if (Pick(3) == 0) f.Style.Include(fsItalic);
    // Link styles are always underlined, while other styles are in 1 case of 4.
    if (Pick(4) == 0 || Jump) f.Style.Include(fsUnderline);
    if (Pick(5) == 0) f.Style.Include(fsStrikeOut);
    // Four styles in five have no shift; the rest are raised or lowered by 50.
    f.VShift = Pick(5) == 0 ? (Pick(2) ? 50 : -50) : 0;
    f.Jump = Jump;
    // Fixed to true, since the comparison for RTF levels this flag and could not show a difference
    // in it.
    f.Unicode = true;
    return f;
  }

  TParaInfo RandomPara(bool Plain) {
    TParaInfo p;
    if (Plain) return p;
    p.Alignment = static_cast<TRVAlignment>(Pick(4));
    p.FirstIndent = Pick(40) - 10;
    p.LeftIndent = Pick(60);
    p.RightIndent = Pick(30);
    p.SpaceBefore = Pick(12);
    p.SpaceAfter = Pick(12);
    // The unit of LineSpacing depends on its type: a gap of 1 to 10 here, a percentage in the
    // other branch, which leaves the type at its default.
    if (Pick(3) == 0) {
      p.LineSpacingType = rvlsSpaceBetween;
      p.LineSpacing = 1 + Pick(10);
    } else {
      static const int kPercent[] = {100, 115, 150, 200};
      p.LineSpacing = kPercent[Pick(4)];
    }
    if (Pick(4) == 0) p.Background.Color = Color();
    p.Tabs = RandomTabs(r);
    return p;
  }

  // Joins 1 to 5 pieces, so the result is never empty. Backslash and braces are RTF syntax and
  // must be escaped; the emoji is two UTF-16 units and so needs two Unicode escapes in RTF.
  WideString Text() {
    static const char16_t* kPieces[] = {u"plain", u" ", u"\\", u"{", u"}", u"\t", u"caf\u00E9", u"\u20AC5",
                                        u"\u0416\u0438", u"\u4E2D\u6587", u"\U0001F600", u"a;b", u"?", u"x"};
    WideString s;
    const int n = 1 + Pick(5);
    // The 14 is the number of pieces above and has to change with the list.
    for (int k = 0; k < n; ++k) s += kPieces[Pick(14)];
    return s;
  }

  void FillList(TRVStyle& Style, TCustomRVData& Data, int N, bool Root) {
    for (int k = 0; k < N; ++k) {
      // Tables are numbers 10 and 11, which can be drawn only at the root. Cells draw from 0 to 9,
      // so the recursion ends after one level.
      int what = Pick(Root ? 12 : 10);
      // Two tables in a row need a paragraph between them in RTF.
      if (what >= 10 && Data.ItemCount() > 0 && Data.GetItem(Data.ItemCount() - 1).Kind == rvkTable) what = 0;
      const Integer para = Pick(Style.ParaStyleCount());
      // The first item always opens a paragraph, since in a cell or a new document there is none
      // to continue.
      const bool newPara = k == 0 || Pick(3) == 0;
      TRVItemPtr item;
      if (what < 7) {
        const Integer styleNo = Pick(Style.TextStyleCount());
        // An empty run is made only where it opens a paragraph, that is, where it can stand for an
        // empty line.
        item = TCustomRVItemInfo::NewText(Pick(12) == 0 && newPara ? WideString() : Text(), styleNo);
        if (Style.TextStyles[static_cast<size_t>(styleNo)].Jump) {
          // A link needs visible text to carry it, so an empty run is given some.
          if (item->Text.empty()) item->Text = u"link";
          // The index picks one of the six characters in the literal, among them braces and the
          // backslash, so escaping is tested inside link targets as well as in text.
          item->Tag = Pick(2) ? u"https://example.org/p?q=" + WideString(1, u"a\u00E9\u0416{}\\"[Pick(6)]) : u"mailto:a@example.org";
          // Targets are written inside the field's quotes, RTF-escaped.
          for (auto& c : item->Tag)
            if (c == u'"') c = u'\'';
        }
      } else if (what < 9) {
        item = std::make_unique<TCustomRVItemInfo>(rvkPicture);
        const bool jpeg = Pick(2);
        item->Graphic = RVCreateGraphic(jpeg ? "TJPEGImage" : "TPngImage",
                                        jpeg ? JpegBytes(1 + Pick(5), 1 + Pick(5), r()) : PngBytes(1 + Pick(5), 1 + Pick(5), r()));
        // Half of the pictures get an explicit size unrelated to their pixels, so scaling has to
        // be carried too; the others keep the default.
        if (Pick(2)) {
          item->ImageWidth = 1 + Pick(300);
          item->ImageHeight = 1 + Pick(300);
        }
      } else if (what < 10) {
        item = TCustomRVItemInfo::NewText(Text(), Pick(Style.TextStyleCount()));
        item->Checkpoint = TRVCheckpoint{u"mark" + WideString(1, static_cast<char16_t>(u'a' + Pick(26))), false};
      } else {
        const Integer rows = 1 + Pick(4), cols = 1 + Pick(4);
        auto table = std::make_unique<TRVTableItemInfo>(rows, cols);
        table->CellPadding = Pick(6);
        for (Integer row = 0; row < rows; ++row)
          for (Integer col = 0; col < cols; ++col) {
            TRVTableCellData* cell = table->Cells(row, col);
            cell->Clear();
            // One cell in four gets a single empty paragraph instead of content, so no cell is
            // left without items.
            if (Pick(4)) FillList(Style, *cell, 1 + Pick(3), false);
            else cell->AddNLW(WideString(), 0, 0);
            cell->Normalize();
            cell->Color = Pick(3) == 0 ? Color() : rvclNone;
            cell->BorderColor = Color();
            cell->VisibleBorders = static_cast<Byte>(Pick(16));
            cell->VAlign = static_cast<TRVCellVAlign>(Pick(4));
            // A third of the cells get 0, two ninths a value from -1 to -100 and four ninths 1 to
            // 200. The second Pick(3) is a new draw, made only if the first one was not zero.
            cell->BestWidth = Pick(3) == 0 ? 0 : Pick(3) == 0 ? -(1 + Pick(100)) : 1 + Pick(200);
          }
        if (Pick(2) && (rows > 1 || cols > 1)) {
          const Integer row = Pick(rows), col = Pick(cols);
          // Spans stop at the table's edge: with 4 columns and col 2 the column span is 1 or 2.
          table->MergeCells(row, col, 1 + Pick(cols - col), 1 + Pick(rows - row));
          // The merged cell is normalised again, because the earlier call saw it as it was before
          // the merge.
          table->Cells(row, col)->Normalize();
        }
        item = std::make_unique<TCustomRVItemInfo>(rvkTable);
        item->Table = std::move(table);
        // Tables go in with paragraph style 0, and the continue skips the steps below, so they get
        // no page break or line start.
        Data.AddItem(std::move(item), 0);
        continue;
      }
      // (An empty run with a page break stays beside the items of its line,
      // which RTF cannot tell apart from the line alone.)
      if (Root && newPara && Pick(6) == 0 && !(item->IsText() && item->Text.empty())) item->PageBreakBefore = true;
      if (newPara) {
        Data.AddItem(std::move(item), para);
      } else {
        const bool line = Pick(4) == 0;
        Data.AddItem(std::move(item), -1);
        // The flag is set on the item inside the data, because the local pointer is empty after
        // the move.
        if (line) Data.GetItem(Data.ItemCount() - 1).LineStart = true;
      }
    }
  }
};

}  // namespace

void RandomRtfDocument(std::mt19937& Random, TRVStyle& Style, TRVDocument& Document) {
  TRtfDocGen(Random).Fill(Style, Document);
}

// Item by item, styles compared by what RTF carries (their numbers and names
// differ between the sheets).
void ExpectSameRtfData(const TCustomRVData& E, const TRVStyle& ES, const TCustomRVData& A, const TRVStyle& AS,
                       const std::string& Where) {
  // Works like ExpectSameData, but each side comes with its own style sheet. Differing counts end
  // this call, since the loop indexes both sides.
  ASSERT_EQ(E.ItemCount(), A.ItemCount()) << Where;
  for (Integer i = 0; i < E.ItemCount(); ++i) {
    const auto& x = E.GetItem(i);
    const auto& y = A.GetItem(i);
    const std::string at = Where + " item " + std::to_string(i);
    ASSERT_EQ(x.Kind, y.Kind) << at;
    EXPECT_EQ(x.ParaStart, y.ParaStart) << at;
    // The line flag matters only within a paragraph and the page break only at the start of one,
    // so each is compared just where it has a meaning.
    if (!x.ParaStart) EXPECT_EQ(x.LineStart, y.LineStart) << at;
    if (x.ParaStart) EXPECT_EQ(x.PageBreakBefore, y.PageBreakBefore) << at;
    EXPECT_EQ(x.Checkpoint.has_value(), y.Checkpoint.has_value()) << at;
    if (x.Checkpoint && y.Checkpoint) EXPECT_TRUE(x.Checkpoint->Name == y.Checkpoint->Name) << at;
    if (x.Kind != rvkTable) {
      // Each number is looked up in its own sheet: style 3 on one side may match style 1 on the
      // other if their contents agree. Tables are left out.
      const TParaInfo& p = ES.ParaStyles[static_cast<size_t>(x.ParaNo)];
      const TParaInfo& q = AS.ParaStyles[static_cast<size_t>(y.ParaNo)];
      EXPECT_TRUE(p.IsEqual(q)) << at << " paragraph style";
    }
    switch (x.Kind) {
      case rvkText: {
        EXPECT_TRUE(x.TextW() == y.TextW()) << at << ": " << UTF8Encode(x.TextW()) << " | " << UTF8Encode(y.TextW());
        // These are copies, so the fields that RTF does not carry can be made equal below without
        // touching the sheets.
        TFontInfo f = ES.TextStyles[static_cast<size_t>(x.StyleNo)];
        TFontInfo g = AS.TextStyles[static_cast<size_t>(y.StyleNo)];
        f.Unicode = g.Unicode = true;
        f.StyleName = g.StyleName;
        f.Standard = g.Standard;
        EXPECT_TRUE(f.IsEqual(g)) << at << " text style " << UTF8Encode(f.FontName) << "/" << UTF8Encode(g.FontName)
                                  << " size " << f.Size << "/" << g.Size << " colour " << f.Color << "/" << g.Color
                                  << " back " << f.BackColor << "/" << g.BackColor << " shift " << f.VShift << "/"
                                  << g.VShift << " jump " << f.Jump << "/" << g.Jump;
        // Tags are compared only on links, where they hold the target.
        if (f.Jump) EXPECT_TRUE(x.Tag == y.Tag) << at << " " << UTF8Encode(x.Tag) << " | " << UTF8Encode(y.Tag);
        break;
      }
      case rvkPicture:
        // Both pictures are taken to have a graphic, as the generator gives one to every picture
        // it makes.
        EXPECT_EQ(RVGraphicClassName(*x.Graphic), RVGraphicClassName(*y.Graphic)) << at;
        EXPECT_EQ(RVGraphicBytes(*x.Graphic), RVGraphicBytes(*y.Graphic)) << at;
        EXPECT_EQ(x.ImageWidth, y.ImageWidth) << at;
        EXPECT_EQ(x.ImageHeight, y.ImageHeight) << at;
        break;
      case rvkTable: {
        const TRVTableItemInfo& t = *x.Table;
        const TRVTableItemInfo& u = *y.Table;
        ASSERT_EQ(t.RowCount(), u.RowCount()) << at;
        ASSERT_EQ(t.ColCount(), u.ColCount()) << at;
        EXPECT_EQ(t.CellPadding, u.CellPadding) << at;
        for (Integer row = 0; row < t.RowCount(); ++row)
          for (Integer col = 0; col < t.ColCount(); ++col) {
            const std::string cat = at + " cell " + std::to_string(row) + "," + std::to_string(col);
            TRVTableCellData* c = t.Cells(row, col);
            TRVTableCellData* d = u.Cells(row, col);
            // Merged tables may lack a cell at some places; both sides must lack the same ones.
            ASSERT_EQ(c == nullptr, d == nullptr) << cat;
            if (!c) continue;
            EXPECT_EQ(c->ColSpan, d->ColSpan) << cat;
            EXPECT_EQ(c->RowSpan, d->RowSpan) << cat;
            EXPECT_EQ(c->Color, d->Color) << cat;
            EXPECT_EQ(c->BorderColor, d->BorderColor) << cat;
            EXPECT_EQ(c->VisibleBorders, d->VisibleBorders) << cat;
            EXPECT_EQ(c->VAlign, d->VAlign) << cat;
            EXPECT_EQ(c->BestWidth, d->BestWidth) << cat;
            // Both sheets are passed down, because cells use the style numbers of the document
            // they are in.
            ExpectSameRtfData(*c, ES, *d, AS, cat);
          }
        break;
      }
      // Other kinds are not made by the RTF generator; for them the shared checks above are
      // enough.
      default: break;
    }
  }
}

}  // namespace rvtest
