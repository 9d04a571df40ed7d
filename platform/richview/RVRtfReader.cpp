// The RTF reader: one pass over the bytes with a stack of group states (no
// recursion, so nesting depth costs memory in proportion to the input and
// never stack). Text is gathered into runs; a run becomes a text item when
// the character formatting or the paragraph changes.
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/richview/RVGraphics.h"
#include "platform/richview/RVRtf.h"
#include "platform/richview/RVTable.h"
#include "platform/rtl/CodePages.h"

// Named, not anonymous: the test build joins the pack's files into one unit.
namespace rvrtfread {

constexpr Integer kTwipsPerPixel = 15;

enum TDest : Byte { dText, dSkip, dFontTable, dFontName, dColorTable, dPict, dFieldInst, dBookmark };

struct TCharFmt {
  Integer Font = -1, Size = 24, Color = 0, Back = 0;
  bool Bold = false, Italic = false, Underline = false, Strike = false, Hidden = false;
  signed char Shift = 0;
  bool operator==(const TCharFmt&) const = default;
};

struct TParaFmt {
  TRVAlignment Align = rvaLeft;
  Integer Fi = 0, Li = 0, Ri = 0, Sb = 0, Sa = 0, Sl = 0;
  bool SlMult = false, Rtl = false, InTable = false;
  Integer Back = 0;
  TRVTabInfos Tabs;
  // The kind of the next \tx (\tqr, \tqc come before their position).
  TRVTabAlign NextTab = rvtaLeft;
};

struct TPictInfo {
  AnsiString Kind;  // class name, empty: not a kind this program keeps
  Integer PicW = 0, PicH = 0, GoalW = 0, GoalH = 0, ScaleX = 100, ScaleY = 100;
  Integer DibWidth = 0, DibHeight = 0;
  bool Dib = false;
  AnsiString Bytes;
  int HalfByte = -1;
};

struct TCellDef {
  bool HFirst = false, HMerged = false, VFirst = false, VMerged = false;
  TRVColor Color = rvclNone, BorderColor = rvclNone;
  Byte Sides = 0;
  Integer WidthKind = 0, Width = 0, Right = 0;
  TRVCellVAlign VAlign = rvcVDefault;
};

struct TState {
  TDest Dest = dText;
  TCharFmt Chr;
  TParaFmt Para;
  Integer Uc = 1;
  Integer FieldIndex = -1;  // the field whose result this group is in
  bool FieldResult = false;
};

struct TField {
  WideString Instruction;
  bool Hyperlink = false;
  WideString Target;
  WideString PictureLocation;  // of INCLUDEPICTURE
};

struct TRow {
  std::vector<TCellDef> Defs;
  std::vector<std::unique_ptr<TRVTableCellData>> Cells;
};

WideString ToWide(const AnsiString& Bytes, Integer CodePage) {
  if (CodePage == 1252 || CodePage <= 0) return SystemAnsiToWide(Bytes);
  const std::string names[] = {"windows-" + std::to_string(CodePage), "cp" + std::to_string(CodePage),
                               "ibm-" + std::to_string(CodePage)};
  for (const auto& name : names)
    if (CodePageConverterExists(name.c_str())) return CodePageBytesToWide(Bytes, name.c_str());
  return SystemAnsiToWide(Bytes);
}

Integer CharsetCodePage(Integer Charset, Integer Default) {
  switch (Charset) {
    case 77: return 10000;
    case 128: return 932;
    case 129: return 949;
    case 134: return 936;
    case 136: return 950;
    case 161: return 1253;
    case 162: return 1254;
    case 163: return 1258;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    default: return Default;
  }
}

class TReader {
public:
  TReader(const TRtfDocumentReader& AOwner, TCustomRVData& ARoot, TRVStyle& AStyle, const AnsiString& ARtf)
      : Owner(AOwner), Root(ARoot), Style(AStyle), Rtf(ARtf) {}

  void Run() {
    if (Rtf.size() < 5 || Rtf.compare(0, 5, "{\\rtf") != 0) throw ERichViewError("Not RTF");
    Stack.reserve(64);
    Stack.emplace_back();
    Stack.back().Dest = dSkip;  // outside the outermost group: nothing is text
    size_t& i = Pos;
    while (i < Rtf.size()) {
      const char c = Rtf[i];
      if (c == '{') {
        ++i;
        FlushBytes();
        TState s = Stack.back();
        s.FieldResult = false;
        Stack.push_back(s);
        if (Stack.size() == 2) Stack.back().Dest = dText;
        GroupStart = true;
      } else if (c == '}') {
        ++i;
        EndGroup();
        if (Stack.size() <= 1) break;  // the document's group is closed
      } else if (c == '\\') {
        ControlWord();
        GroupStart = false;
      } else if (c == '\r' || c == '\n') {
        ++i;
      } else {
        ++i;
        Char(static_cast<unsigned char>(c));
        GroupStart = false;
      }
    }
    // Missing closing braces: what was read stays.
    while (Stack.size() > 1) EndGroup();
    EndParagraph(false);
    EndTable();
  }

private:
  const TRtfDocumentReader& Owner;
  TCustomRVData& Root;
  TRVStyle& Style;
  const AnsiString& Rtf;
  size_t Pos = 0;
  std::vector<TState> Stack;
  bool GroupStart = false;
  Integer AnsiCodePage = 1252;
  Integer DefaultFont = 0;
  Integer SkipCount = 0;  // characters still to skip after \uN

  struct TFont {
    WideString Name;
    Integer CodePage = 0;
  };
  std::map<Integer, TFont> Fonts;
  Integer FontNo = 0;
  AnsiString FontNameBytes;
  std::vector<TRVColor> Colors;
  Integer Red = -1, Green = 0, Blue = 0;
  bool ColorSeen = false;
  std::vector<TField> Fields;
  TPictInfo Pict;
  bool InPict = false;
  AnsiString BookmarkBytes;
  WideString PendingCheckpoint;

  // The run being gathered and the paragraph it is in.
  AnsiString Bytes;  // 8-bit text not yet converted
  Integer BytesCodePage = 1252;
  WideString RunText;
  bool RunOpen = false;
  TCharFmt RunFmt;
  Integer RunField = -1;
  TCustomRVData* RunList = nullptr;
  Integer ParaFirst = -1;  // first item of the open paragraph in ParaList
  TCustomRVData* ParaList = nullptr;
  bool PendingLine = false, PendingPage = false;
  TParaFmt ParaAtEnd;

  // Tables: the row definitions in force and the rows read.
  std::vector<TCellDef> RowDefs;
  std::vector<TRow> Rows;
  TRow CurrentRow;
  std::unique_ptr<TRVTableCellData> Cell;

  TState& Top() { return Stack.back(); }

  void EndGroup() {
    FlushBytes();
    TState& s = Top();
    if (s.Dest == dFontName || (s.Dest == dFontTable && !FontNameBytes.empty())) EndFontName();
    if (s.Dest == dPict && InPict && (Stack.size() < 2 || Stack[Stack.size() - 2].Dest != dPict)) EndPicture();
    if (s.Dest == dBookmark) {
      PendingCheckpoint = ToWide(BookmarkBytes, AnsiCodePage);
      BookmarkBytes.clear();
    }
    const bool fieldResult = s.FieldResult;
    const Integer field = s.FieldIndex;
    Stack.pop_back();
    if (fieldResult && field >= 0) FlushRun();
    (void)field;
    SkipCount = 0;
  }

  void EndFontName() {
    AnsiString name = FontNameBytes;
    FontNameBytes.clear();
    while (!name.empty() && (name.back() == ';' || name.back() == ' ')) name.pop_back();
    Fonts[FontNo].Name = ToWide(name, Fonts[FontNo].CodePage ? Fonts[FontNo].CodePage : AnsiCodePage);
  }

  Integer CodePage() {
    auto it = Fonts.find(Top().Chr.Font >= 0 ? Top().Chr.Font : DefaultFont);
    if (it != Fonts.end() && it->second.CodePage > 0) return it->second.CodePage;
    return AnsiCodePage;
  }

  // A byte of text in the current destination.
  void Char(unsigned char C) {
    if (SkipCount > 0) {
      --SkipCount;
      return;
    }
    TState& s = Top();
    switch (s.Dest) {
      case dText:
        if (s.Chr.Hidden) return;
        BeginText();
        if (BytesCodePage != CodePage()) FlushBytes();
        BytesCodePage = CodePage();
        Bytes += static_cast<char>(C);
        break;
      case dFontTable:
      case dFontName: FontNameBytes += static_cast<char>(C); break;
      case dColorTable:
        if (C == ';') {
          Colors.push_back(ColorSeen ? (Red | (Green << 8) | (Blue << 16)) : rvclNone);
          Red = -1;
          Green = Blue = 0;
          ColorSeen = false;
        }
        break;
      case dPict: PictHex(C); break;
      case dFieldInst:
        if (s.FieldIndex >= 0 && Fields[static_cast<size_t>(s.FieldIndex)].Instruction.size() < Rtf.size())
          Fields[static_cast<size_t>(s.FieldIndex)].Instruction += ToWide(AnsiString(1, static_cast<char>(C)), CodePage());
        break;
      case dBookmark: BookmarkBytes += static_cast<char>(C); break;
      case dSkip: break;
    }
  }

  void Unicode(char16_t U) {
    TState& s = Top();
    if (s.Dest == dText) {
      if (s.Chr.Hidden) return;
      BeginText();
      FlushBytes();
      RunText += U;
    } else if (s.Dest == dFieldInst) {
      if (s.FieldIndex >= 0 && Fields[static_cast<size_t>(s.FieldIndex)].Instruction.size() < Rtf.size())
        Fields[static_cast<size_t>(s.FieldIndex)].Instruction += U;
    } else if (s.Dest == dFontTable || s.Dest == dFontName || s.Dest == dBookmark) {
      // Names and instructions keep 8-bit text: the character as UTF-8 is
      // not what they need, so it goes as the code page gives it.
      AnsiString b = WideToSystemAnsi(WideString(1, U));
      for (char c : b) Char(static_cast<unsigned char>(c));
    }
  }

  void PictHex(unsigned char C) {
    int v;
    if (C >= '0' && C <= '9')
      v = C - '0';
    else if (C >= 'a' && C <= 'f')
      v = C - 'a' + 10;
    else if (C >= 'A' && C <= 'F')
      v = C - 'A' + 10;
    else
      return;
    if (Pict.HalfByte < 0) {
      Pict.HalfByte = v;
    } else {
      Pict.Bytes += static_cast<char>((Pict.HalfByte << 4) | v);
      Pict.HalfByte = -1;
    }
  }

  void FlushBytes() {
    if (Bytes.empty()) return;
    RunText += ToWide(Bytes, BytesCodePage);
    Bytes.clear();
  }

  TCustomRVData& Target() {
    if (Top().Para.InTable) {
      if (!Cell) Cell = std::make_unique<TRVTableCellData>(), Cell->Clear();
      return *Cell;
    }
    // Anything outside a table that follows rows ends the table first.
    if (!Rows.empty() || !CurrentRow.Cells.empty()) EndTable();
    return Root;
  }

  // Text is about to be added with the current formatting: a run with other
  // formatting is closed first.
  void BeginText() {
    const TState& s = Top();
    if (!s.Para.InTable && !Rows.empty()) EndTable();
    TCustomRVData* list = &Target();
    if (RunOpen && (!(RunFmt == s.Chr) || RunField != CurrentField() || RunList != list)) FlushRun();
    if (!RunOpen) {
      RunOpen = true;
      RunFmt = s.Chr;
      RunField = CurrentField();
      RunList = list;
    }
  }

  Integer CurrentField() const {
    for (auto it = Stack.rbegin(); it != Stack.rend(); ++it)
      if (it->FieldResult) return it->FieldIndex;
    return -1;
  }

  Integer TextStyleOf(const TCharFmt& F, bool Jump, bool Unicode) {
    TFontInfo f;
    auto font = Fonts.find(F.Font >= 0 ? F.Font : DefaultFont);
    f.FontName = font != Fonts.end() && !font->second.Name.empty() ? font->second.Name : WideString(u"Arial");
    f.Size = std::max(1, F.Size / 2);
    auto color = [&](Integer Index, TRVColor None) {
      if (Index <= 0 || Index >= static_cast<Integer>(Colors.size())) return None;
      const TRVColor c = Colors[static_cast<size_t>(Index)];
      return c == rvclNone ? None : c;
    };
    f.Color = color(F.Color, rvclBlack);
    f.BackColor = color(F.Back, rvclNone);
    if (F.Bold) f.Style.Include(fsBold);
    if (F.Italic) f.Style.Include(fsItalic);
    if (F.Underline) f.Style.Include(fsUnderline);
    if (F.Strike) f.Style.Include(fsStrikeOut);
    f.VShift = F.Shift > 0 ? 50 : F.Shift < 0 ? -50 : 0;
    f.Jump = Jump;
    f.Unicode = Unicode;
    f.StyleName = Jump ? u"Hyperlink" : u"Font Style";
    f.Standard = false;
    return Style.FindOrAddTextStyle(f);
  }

  void AddToParagraph(TCustomRVData& List, TRVItemPtr Item) {
    if (ParaList != &List || ParaFirst < 0) {
      ParaList = &List;
      ParaFirst = List.ItemCount();
      Item->PageBreakBefore = PendingPage;
      PendingPage = false;
      PendingLine = false;
      List.AddItem(std::move(Item), 0);
    } else {
      if (PendingLine) Item->LineStart = true;
      PendingLine = false;
      List.AddItem(std::move(Item), -1);
      if (List.GetItem(List.ItemCount() - 1).LineStart) List.GetItem(List.ItemCount() - 1).ParaStart = false;
    }
    if (!PendingCheckpoint.empty()) {
      List.GetItem(List.ItemCount() - 1).Checkpoint = TRVCheckpoint{PendingCheckpoint, false};
      PendingCheckpoint.clear();
    }
  }

  void FlushRun() {
    FlushBytes();
    if (!RunOpen) return;
    RunOpen = false;
    if (RunText.empty()) return;
    const bool jump = RunField >= 0 && Fields[static_cast<size_t>(RunField)].Hyperlink;
    WideString text;
    text.swap(RunText);
    bool ansi = false;
    AnsiString a;
    if (Owner.Mode == rvrmMixedUnicode) {
      a = WideToSystemAnsi(text);
      ansi = SystemAnsiToWide(a) == text;
    }
    const Integer styleNo = TextStyleOf(RunFmt, jump, !ansi);
    TRVItemPtr item = ansi ? TCustomRVItemInfo::NewTextA(a, styleNo) : TCustomRVItemInfo::NewText(text, styleNo);
    if (jump) {
      const TField& f = Fields[static_cast<size_t>(RunField)];
      WideString tag = f.Target;
      if (Owner.OnReadHyperlink) Owner.OnReadHyperlink(f.Target, tag);
      item->Tag = tag;
    }
    AddToParagraph(*RunList, std::move(item));
  }

  Integer ParaStyleOf(const TParaFmt& P) {
    TParaInfo p;
    p.Alignment = P.Align;
    p.FirstIndent = P.Fi / kTwipsPerPixel;
    p.LeftIndent = P.Li / kTwipsPerPixel;
    p.RightIndent = P.Ri / kTwipsPerPixel;
    p.SpaceBefore = P.Sb / kTwipsPerPixel;
    p.SpaceAfter = P.Sa / kTwipsPerPixel;
    if (P.Sl != 0 && P.SlMult) {
      p.LineSpacing = std::clamp(P.Sl < 0 ? -P.Sl : P.Sl, 1, 240 * 100) * 100 / 240;
    } else if (P.Sl != 0) {
      p.LineSpacingType = rvlsSpaceBetween;
      p.LineSpacing = (P.Sl < 0 ? -P.Sl : P.Sl) / kTwipsPerPixel;
    }
    p.RightToLeft = P.Rtl;
    p.Tabs = RVSortedTabs(P.Tabs);
    if (P.Back > 0 && P.Back < static_cast<Integer>(Colors.size()))
      p.Background.Color = Colors[static_cast<size_t>(P.Back)];
    p.Standard = false;
    return Style.FindOrAddParaStyle(p);
  }

  // Closes the paragraph: its items get the paragraph style in force at its
  // end. An empty paragraph (Force) keeps an empty text item.
  void EndParagraph(bool Force) {
    FlushRun();
    TCustomRVData& list = Target();
    if ((ParaList != &list || ParaFirst < 0) && (Force || PendingLine)) {
      if (!Top().Para.InTable && !Rows.empty()) EndTable();
      TCustomRVData& l2 = Target();
      AddToParagraph(l2, TCustomRVItemInfo::NewText(WideString(), TextStyleOf(Top().Chr, false, true)));
    } else if (PendingLine && ParaList) {
      AddToParagraph(*ParaList, TCustomRVItemInfo::NewText(WideString(), TextStyleOf(Top().Chr, false, true)));
    }
    if (ParaList && ParaFirst >= 0) {
      const Integer paraNo = ParaStyleOf(Top().Para);
      for (Integer k = ParaFirst; k < ParaList->ItemCount(); ++k) ParaList->GetItem(k).ParaNo = paraNo;
    }
    ParaList = nullptr;
    ParaFirst = -1;
    PendingLine = false;
  }

  void EndCell() {
    const bool wasInTable = Top().Para.InTable;
    Top().Para.InTable = true;
    // The text up to \cell is a paragraph of its own, even empty.
    EndParagraph(true);
    Top().Para.InTable = wasInTable;
    if (!Cell) {
      Cell = std::make_unique<TRVTableCellData>();
    }
    if (Cell->ItemCount() == 0) Cell->AddNLW(WideString(), TextStyleOf(Top().Chr, false, true), 0);
    if (CurrentRow.Cells.size() < Rtf.size()) CurrentRow.Cells.push_back(std::move(Cell));
    Cell.reset();
  }

  void EndRow() {
    FlushRun();  // the open run may be in the cell
    if (Cell && Cell->ItemCount() > 0) EndCell();
    Cell.reset();
    CurrentRow.Defs = RowDefs;
    if (!CurrentRow.Cells.empty()) Rows.push_back(std::move(CurrentRow));
    CurrentRow = TRow();
  }

  void EndTable() {
    FlushRun();
    if (!CurrentRow.Cells.empty()) EndRow();
    if (Rows.empty()) return;
    std::vector<TRow> rows;
    rows.swap(Rows);
    size_t cols = 1;
    for (const TRow& r : rows) cols = std::max(cols, r.Cells.size());
    auto table = std::make_unique<TRVTableItemInfo>(static_cast<Integer>(rows.size()), static_cast<Integer>(cols));
    for (size_t r = 0; r < rows.size(); ++r) {
      for (size_t c = 0; c < cols; ++c) {
        TRVTableCellData* cell;
        if (c < rows[r].Cells.size()) {
          table->SetCell(static_cast<Integer>(r), static_cast<Integer>(c), std::move(rows[r].Cells[c]));
        }
        cell = table->Cells(static_cast<Integer>(r), static_cast<Integer>(c));
        if (c < rows[r].Defs.size()) {
          const TCellDef& d = rows[r].Defs[c];
          cell->Color = d.Color;
          cell->BorderColor = d.BorderColor;
          cell->VisibleBorders = d.Sides;
          cell->VAlign = d.VAlign;
          if (d.WidthKind == 3) cell->BestWidth = d.Width / kTwipsPerPixel;
          if (d.WidthKind == 2) cell->BestWidth = -(d.Width / 50);
        }
      }
    }
    if (!rows.empty() && !rows[0].Defs.empty()) {
      // The table's gap is kept per row in RTF; the first row's stands.
    }
    table->CellPadding = RowGap / kTwipsPerPixel;
    // Merges: horizontal runs from a first cell, then vertical ones; a merge
    // that does not fit what is already merged (damaged input) is left out.
    auto def = [&](size_t r, size_t c) -> const TCellDef* {
      return c < rows[r].Defs.size() ? &rows[r].Defs[c] : nullptr;
    };
    for (size_t r = 0; r < rows.size(); ++r) {
      for (size_t c = 0; c < cols; ++c) {
        const TCellDef* d = def(r, c);
        if (!d || !table->Cells(static_cast<Integer>(r), static_cast<Integer>(c))) continue;
        if (d->VMerged || d->HMerged) continue;
        Integer colSpan = 1, rowSpan = 1;
        if (d->HFirst)
          while (c + colSpan < cols && def(r, c + colSpan) && def(r, c + colSpan)->HMerged) ++colSpan;
        if (d->VFirst)
          while (r + rowSpan < rows.size() && def(r + rowSpan, c) && def(r + rowSpan, c)->VMerged) ++rowSpan;
        if (colSpan > 1 || rowSpan > 1) {
          try {
            table->MergeCells(static_cast<Integer>(r), static_cast<Integer>(c), colSpan, rowSpan);
          } catch (const ERichViewError&) {
          }
        }
      }
    }
    TRVItemPtr item = std::make_unique<TCustomRVItemInfo>(rvkTable);
    item->Table = std::move(table);
    Root.AddItem(std::move(item), 0);
    ParaList = nullptr;
    ParaFirst = -1;
  }
  Integer RowGap = 0;

  void EndPicture() {
    InPict = false;
    TPictInfo p = std::move(Pict);
    Pict = TPictInfo();
    if (p.Kind.empty() || p.Bytes.empty()) return;
    AnsiString bytes = std::move(p.Bytes);
    if (p.Dib) {
      // A device-independent bitmap without its file header: the header is
      // made here so that the bitmap reader takes it.
      if (bytes.size() < 40) return;
      auto u32 = [&](size_t at) {
        return static_cast<unsigned>(static_cast<unsigned char>(bytes[at])) |
               static_cast<unsigned>(static_cast<unsigned char>(bytes[at + 1])) << 8 |
               static_cast<unsigned>(static_cast<unsigned char>(bytes[at + 2])) << 16 |
               static_cast<unsigned>(static_cast<unsigned char>(bytes[at + 3])) << 24;
      };
      const unsigned headerSize = u32(0);
      const unsigned bits = static_cast<unsigned char>(bytes[14]) | static_cast<unsigned char>(bytes[15]) << 8;
      unsigned colors = u32(32);
      if (colors == 0 && bits <= 8) colors = 1u << bits;
      if (headerSize > bytes.size() || colors > 256) return;
      const unsigned long long offset = 14ull + headerSize + 4ull * colors;
      const unsigned long long size = 14ull + bytes.size();
      AnsiString file = "BM";
      for (int k = 0; k < 4; ++k) file += static_cast<char>((size >> (8 * k)) & 0xFF);
      file += AnsiString(4, '\0');
      for (int k = 0; k < 4; ++k) file += static_cast<char>((offset >> (8 * k)) & 0xFF);
      bytes = file + bytes;
    }
    std::unique_ptr<TGraphic> g = RVCreateGraphic(p.Kind, bytes);
    if (!g) return;
    AddPicture(std::move(g), p.GoalW, p.GoalH, p.ScaleX, p.ScaleY);
  }

  // A picture item at the reading place: GoalW and GoalH in twips (0 for
  // the picture's own size), scaled in percent.
  void AddPicture(std::unique_ptr<TGraphic> g, Integer GoalW, Integer GoalH, Integer ScaleX = 100,
                  Integer ScaleY = 100) {
    auto item = std::make_unique<TCustomRVItemInfo>(rvkPicture);
    Integer nativeW = 0, nativeH = 0;
    try {
      nativeW = g->Width();
      nativeH = g->Height();
    } catch (const Exception&) {
    }
    item->Graphic = std::move(g);
    auto size = [](Integer Goal, Integer Scale, Integer Native) -> Integer {
      const long long base = Goal > 0 ? Goal / kTwipsPerPixel : (Scale != 100 ? Native : 0);
      const long long v = base * std::clamp(Scale, 1, 10000) / 100;
      if (Goal <= 0 && Scale == 100) return 0;
      return static_cast<Integer>(std::clamp<long long>(v, 0, 1 << 20));
    };
    item->ImageWidth = size(GoalW, ScaleX, nativeW);
    item->ImageHeight = size(GoalH, ScaleY, nativeH);
    if (Top().Chr.Hidden) return;
    BeginText();
    FlushRun();
    AddToParagraph(Target(), std::move(item));
  }

  // Reads a control word or symbol at Pos ('\\').
  void ControlWord() {
    size_t& i = Pos;
    ++i;
    if (i >= Rtf.size()) return;
    const char c = Rtf[i];
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) {
      ++i;
      Symbol(c);
      return;
    }
    const size_t start = i;
    while (i < Rtf.size() && ((Rtf[i] >= 'a' && Rtf[i] <= 'z') || (Rtf[i] >= 'A' && Rtf[i] <= 'Z'))) ++i;
    // Words are at most 32 letters: a longer one is no word this reader knows.
    const std::string word = i - start <= 32 ? std::string(Rtf, start, i - start) : std::string("?");
    bool hasArg = false;
    long long arg = 0;
    bool negative = false;
    if (i < Rtf.size() && Rtf[i] == '-' && i + 1 < Rtf.size() && Rtf[i + 1] >= '0' && Rtf[i + 1] <= '9') {
      negative = true;
      ++i;
    }
    size_t digits = 0;
    while (i < Rtf.size() && Rtf[i] >= '0' && Rtf[i] <= '9') {
      if (digits < 10) arg = arg * 10 + (Rtf[i] - '0');
      ++digits;
      ++i;
      hasArg = true;
    }
    if (negative) arg = -arg;
    arg = std::clamp<long long>(arg, -2147483647LL, 2147483647LL);
    if (i < Rtf.size() && Rtf[i] == ' ') ++i;
    if (word == "bin") {
      // Raw bytes: counted, bounded by what is left of the input.
      const size_t n = static_cast<size_t>(std::max<long long>(0, arg));
      const size_t take = std::min(n, Rtf.size() - i);
      if (Top().Dest == dPict) Pict.Bytes.append(Rtf, i, take);
      i += take;
      return;
    }
    if (SkipCount > 0 && word != "u") {
      // A control word stands for one character of a \uN fallback.
      --SkipCount;
      return;
    }
    Word(word, hasArg, static_cast<Integer>(arg));
  }

  void Symbol(char C) {
    switch (C) {
      case '\\':
      case '{':
      case '}': Char(static_cast<unsigned char>(C)); break;
      case '\'': {
        int v = 0, n = 0;
        while (n < 2 && Pos < Rtf.size()) {
          const char h = Rtf[Pos];
          int d = h >= '0' && h <= '9' ? h - '0' : h >= 'a' && h <= 'f' ? h - 'a' + 10 : h >= 'A' && h <= 'F' ? h - 'A' + 10 : -1;
          if (d < 0) break;
          v = v * 16 + d;
          ++n;
          ++Pos;
        }
        if (n > 0) Char(static_cast<unsigned char>(v));
        break;
      }
      case '*':
        if (GroupStart) Starred = true;
        return;
      case '~': Unicode(0x00A0); break;
      case '_': Unicode(0x2011); break;
      case '-': break;
      case '\r':
      case '\n':
        if (Top().Dest == dText) EndParagraph(true);
        break;
      case '\t': Unicode(u'\t'); break;
      default: break;
    }
    GroupStart = false;
    Starred = false;
  }
  bool Starred = false;

  void SetDest(TDest D) { Top().Dest = Top().Dest == dSkip ? dSkip : D; }

  void Word(const std::string& W, bool HasArg, Integer Arg) {
    TState& s = Top();
    const bool groupStart = GroupStart;
    const bool starred = Starred;
    Starred = false;
    const bool on = !HasArg || Arg != 0;
    // Destinations.
    if (groupStart || starred) {
      if (W == "fonttbl") return SetDest(dFontTable);
      if (W == "colortbl") {
        SetDest(dColorTable);
        Colors.clear();
        return;
      }
      if (W == "pict") {
        if (s.Dest == dSkip) return;
        FlushRun();
        s.Dest = dPict;
        InPict = true;
        Pict = TPictInfo();
        return;
      }
      if (W == "fldinst") {
        if (s.Dest == dSkip) return;
        s.Dest = dFieldInst;
        return;
      }
      if (W == "fldrslt") {
        if (s.Dest == dSkip || s.FieldIndex < 0) return;
        s.Dest = dText;
        TField& f = Fields[static_cast<size_t>(s.FieldIndex)];
        ParseField(f);
        s.FieldResult = true;
        // A picture named by a location comes from the program alone; what
        // it gives replaces the field's shown result, otherwise that result
        // is read.
        if (!f.PictureLocation.empty() && Owner.OnImportPicture && !s.Chr.Hidden) {
          std::unique_ptr<TGraphic> g;
          Owner.OnImportPicture(f.PictureLocation, 0, 0, g);
          if (g) {
            AddPicture(std::move(g), 0, 0);
            s.Dest = dSkip;
          }
        }
        return;
      }
      if (W == "field") {
        if (s.Dest == dSkip) return;
        if (Fields.size() < Rtf.size()) {
          Fields.emplace_back();
          s.FieldIndex = static_cast<Integer>(Fields.size()) - 1;
        }
        return;
      }
      if (W == "bkmkstart") {
        if (s.Dest == dSkip) return;
        FlushRun();  // the checkpoint belongs to the next item, not this run
        s.Dest = dBookmark;
        BookmarkBytes.clear();
        return;
      }
      if (W == "listtext" || W == "pntext" || W == "shppict") return;  // read as they come
      if (W == "nonshppict" || W == "stylesheet" || W == "info" || W == "header" || W == "footer" ||
          W == "headerl" || W == "headerr" || W == "headerf" || W == "footerl" || W == "footerr" ||
          W == "footerf" || W == "footnote" || W == "annotation" || W == "object" || W == "objdata" ||
          W == "xmlnstbl" || W == "generator" || W == "rsidtbl" || W == "listtable" ||
          W == "listoverridetable" || W == "latentstyles" || W == "themedata" || W == "colorschememapping" ||
          W == "datastore" || W == "pgdsctbl" || W == "filetbl" || W == "revtbl" || W == "mmathPr" ||
          W == "background" || W == "pn" || W == "bkmkend" || W == "nesttableprops" || W == "fldtype" ||
          W == "shpinst" || W == "sp" || starred) {
        if (W == "object") ObjectSeen = true;
        s.Dest = dSkip;
        return;
      }
    }
    if (W == "result" && s.Dest == dSkip && ObjectSeen) {
      // An embedded object's last shown picture is read; the object itself
      // is never run or kept.
      return;
    }
    switch (s.Dest) {
      case dFontTable:
      case dFontName:
        if (W == "f") {
          if (!FontNameBytes.empty()) EndFontName();
          FontNo = Arg;
          if (Fonts.size() < Rtf.size()) Fonts[FontNo];
        } else if (W == "fcharset") {
          Fonts[FontNo].CodePage = CharsetCodePage(Arg, 0);
        } else if (W == "cpg") {
          Fonts[FontNo].CodePage = Arg;
        }
        return;
      case dColorTable:
        ColorSeen = true;
        if (W == "red") Red = std::clamp(Arg, 0, 255);
        if (W == "green") Green = std::clamp(Arg, 0, 255);
        if (W == "blue") Blue = std::clamp(Arg, 0, 255);
        if (Red < 0) Red = 0;
        return;
      case dPict:
        if (W == "pngblip") Pict.Kind = "TPngImage";
        else if (W == "jpegblip") Pict.Kind = "TJPEGImage";
        else if (W == "dibitmap") Pict.Kind = "TBitmap", Pict.Dib = true;
        else if (W == "wmetafile" || W == "emfblip") Pict.Kind = "TMetafile";
        else if (W == "picw") Pict.PicW = Arg;
        else if (W == "pich") Pict.PicH = Arg;
        else if (W == "picwgoal") Pict.GoalW = Arg;
        else if (W == "pichgoal") Pict.GoalH = Arg;
        else if (W == "picscalex") Pict.ScaleX = Arg;
        else if (W == "picscaley") Pict.ScaleY = Arg;
        return;
      case dSkip: return;
      default: break;
    }
    if (W == "ansicpg") {
      AnsiCodePage = Arg;
    } else if (W == "deff") {
      DefaultFont = Arg;
    } else if (W == "uc") {
      s.Uc = std::clamp(Arg, 0, 16);
    } else if (W == "u") {
      Unicode(static_cast<char16_t>(Arg < 0 ? Arg + 65536 : Arg));
      SkipCount = s.Uc;
    } else if (s.Dest != dText) {
      return;
    } else if (W == "par" || W == "sect") {
      EndParagraph(true);
    } else if (W == "line") {
      FlushRun();
      if (ParaFirst < 0 || ParaList != &Target()) {
        // A line break that opens a paragraph: the empty first line is kept.
        AddToParagraph(Target(), TCustomRVItemInfo::NewText(WideString(), TextStyleOf(s.Chr, false, true)));
      }
      PendingLine = true;
    } else if (W == "page") {
      FlushRun();
      if (ParaFirst >= 0) EndParagraph(false);
      PendingPage = true;
    } else if (W == "tab") {
      Unicode(u'\t');
    } else if (W == "emdash") {
      Unicode(0x2014);
    } else if (W == "endash") {
      Unicode(0x2013);
    } else if (W == "bullet") {
      Unicode(0x2022);
    } else if (W == "lquote") {
      Unicode(0x2018);
    } else if (W == "rquote") {
      Unicode(0x2019);
    } else if (W == "ldblquote") {
      Unicode(0x201C);
    } else if (W == "rdblquote") {
      Unicode(0x201D);
    } else if (W == "plain") {
      s.Chr = TCharFmt();
    } else if (W == "f") {
      s.Chr.Font = Arg;
    } else if (W == "fs") {
      s.Chr.Size = std::clamp(HasArg ? Arg : 24, 2, 3276);
    } else if (W == "cf") {
      s.Chr.Color = Arg;
    } else if (W == "highlight" || W == "cb" || W == "chcbpat") {
      s.Chr.Back = Arg;
    } else if (W == "b") {
      s.Chr.Bold = on;
    } else if (W == "i") {
      s.Chr.Italic = on;
    } else if (W == "ul") {
      s.Chr.Underline = on;
    } else if (W == "ulnone") {
      s.Chr.Underline = false;
    } else if (W == "strike") {
      s.Chr.Strike = on;
    } else if (W == "v") {
      FlushRun();
      s.Chr.Hidden = on;
    } else if (W == "super") {
      s.Chr.Shift = 1;
    } else if (W == "sub") {
      s.Chr.Shift = -1;
    } else if (W == "nosupersub") {
      s.Chr.Shift = 0;
    } else if (W == "up") {
      s.Chr.Shift = !HasArg || Arg > 0 ? 1 : 0;
    } else if (W == "dn") {
      s.Chr.Shift = !HasArg || Arg > 0 ? -1 : 0;
    } else if (W == "pard") {
      s.Para = TParaFmt();
    } else if (W == "ql") {
      s.Para.Align = rvaLeft;
    } else if (W == "qr") {
      s.Para.Align = rvaRight;
    } else if (W == "qc") {
      s.Para.Align = rvaCenter;
    } else if (W == "qj") {
      s.Para.Align = rvaJustify;
    } else if (W == "fi") {
      s.Para.Fi = Arg;
    } else if (W == "li") {
      s.Para.Li = Arg;
    } else if (W == "ri") {
      s.Para.Ri = Arg;
    } else if (W == "sb") {
      s.Para.Sb = Arg;
    } else if (W == "sa") {
      s.Para.Sa = Arg;
    } else if (W == "sl") {
      s.Para.Sl = Arg;
    } else if (W == "slmult") {
      s.Para.SlMult = Arg != 0;
    } else if (W == "rtlpar") {
      s.Para.Rtl = true;
    } else if (W == "ltrpar") {
      s.Para.Rtl = false;
    } else if (W == "tqr") {
      s.Para.NextTab = rvtaRight;
    } else if (W == "tqc") {
      s.Para.NextTab = rvtaCenter;
    } else if (W == "tqdec") {
      // Decimal stops are not kept: the stop stays, aligned left.
      s.Para.NextTab = rvtaLeft;
    } else if (W == "tx") {
      if (Arg >= 0) s.Para.Tabs.push_back({Arg / kTwipsPerPixel, s.Para.NextTab});
      s.Para.NextTab = rvtaLeft;
    } else if (W == "tb") {
      // A bar is no stop of this editor's; what was asked of the next stop
      // goes with it.
      s.Para.NextTab = rvtaLeft;
    } else if (W == "cbpat") {
      s.Para.Back = Arg;
    } else if (W == "intbl") {
      s.Para.InTable = true;
    } else if (W == "cell" || W == "nestcell") {
      if (W == "nestcell") return EndParagraph(true);
      EndCell();
    } else if (W == "row") {
      EndRow();
    } else if (W == "nestrow") {
      return;
    } else if (W == "trowd") {
      FlushRun();
      if (!Top().Para.InTable && Rows.empty() && ParaFirst >= 0) EndParagraph(false);
      RowDefs.clear();
      NextCell = TCellDef();
    } else if (W == "trgaph") {
      if (Rows.empty()) RowGap = std::max(0, Arg);
    } else if (W == "clmgf") {
      NextCell.HFirst = true;
    } else if (W == "clmrg") {
      NextCell.HMerged = true;
    } else if (W == "clvmgf") {
      NextCell.VFirst = true;
    } else if (W == "clvmrg") {
      NextCell.VMerged = true;
    } else if (W == "clcbpat") {
      if (Arg > 0 && Arg < static_cast<Integer>(Colors.size())) NextCell.Color = Colors[static_cast<size_t>(Arg)];
    } else if (W == "clbrdrt") {
      BorderSide = rvsideTop;
    } else if (W == "clbrdrl") {
      BorderSide = rvsideLeft;
    } else if (W == "clbrdrb") {
      BorderSide = rvsideBottom;
    } else if (W == "clbrdrr") {
      BorderSide = rvsideRight;
    } else if (W == "brdrs" || W == "brdrdb" || W == "brdrth" || W == "brdrdot" || W == "brdrdash" ||
               W == "brdrsh") {
      if (BorderSide) NextCell.Sides |= BorderSide;
    } else if (W == "brdrnone") {
      if (BorderSide) NextCell.Sides &= static_cast<Byte>(~BorderSide);
    } else if (W == "brdrcf") {
      if (BorderSide && Arg > 0 && Arg < static_cast<Integer>(Colors.size()))
        NextCell.BorderColor = Colors[static_cast<size_t>(Arg)];
    } else if (W == "clvertalt") {
      NextCell.VAlign = rvcTop;
    } else if (W == "clvertalc") {
      NextCell.VAlign = rvcMiddle;
    } else if (W == "clvertalb") {
      NextCell.VAlign = rvcBottom;
    } else if (W == "clftsWidth") {
      NextCell.WidthKind = Arg;
    } else if (W == "clwWidth") {
      NextCell.Width = std::max(0, Arg);
    } else if (W == "cellx") {
      NextCell.Right = Arg;
      if (RowDefs.size() < Rtf.size()) RowDefs.push_back(NextCell);
      NextCell = TCellDef();
      BorderSide = 0;
    }
  }
  TCellDef NextCell;
  Byte BorderSide = 0;
  bool ObjectSeen = false;

  // The first argument of field instruction s from position i on: quoted
  // or up to the next space, switches (\d, \* MERGEFORMAT) passed over.
  static WideString FirstFieldArgument(const WideString& s, size_t i) {
    while (i < s.size()) {
      while (i < s.size() && s[i] == u' ') ++i;
      if (i >= s.size()) break;
      if (s[i] == u'\\') {
        // "\*" takes the next word (its format's name) with it.
        const bool takesWord = i + 1 < s.size() && s[i + 1] == u'*';
        i = s.find(u' ', i);
        if (i != WideString::npos && takesWord) {
          i = s.find_first_not_of(u' ', i);
          if (i != WideString::npos) i = s.find(u' ', i);
        }
        if (i == WideString::npos) break;
        continue;
      }
      if (s[i] == u'"') {
        const size_t e = s.find(u'"', i + 1);
        return s.substr(i + 1, (e == WideString::npos ? s.size() : e) - i - 1);
      }
      const size_t e = s.find(u' ', i);
      return s.substr(i, (e == WideString::npos ? s.size() : e) - i);
    }
    return WideString();
  }

  // HYPERLINK "target" (with switches such as \l "place"), and the location
  // of INCLUDEPICTURE; no field is followed (INCLUDETEXT, and pictures the
  // program does not give): their shown result is read as text.
  void ParseField(TField& F) {
    const WideString& s = F.Instruction;
    size_t i = s.find_first_not_of(u' ');
    if (i != WideString::npos && s.compare(i, 14, u"INCLUDEPICTURE") == 0) {
      F.PictureLocation = FirstFieldArgument(s, i + 14);
      return;
    }
    if (i == WideString::npos || s.compare(i, 9, u"HYPERLINK") != 0) return;
    i += 9;
    WideString target, place;
    while (i < s.size()) {
      while (i < s.size() && s[i] == u' ') ++i;
      if (i >= s.size()) break;
      bool isPlace = false;
      if (s[i] == u'\\' && i + 1 < s.size()) {
        isPlace = s[i + 1] == u'l';
        i += 2;
        while (i < s.size() && s[i] == u' ') ++i;
        if (!isPlace) {
          // Other switches may take an argument: it is passed over.
          if (i < s.size() && s[i] == u'"') {
            const size_t e = s.find(u'"', i + 1);
            i = e == WideString::npos ? s.size() : e + 1;
          }
          continue;
        }
      }
      WideString arg;
      if (i < s.size() && s[i] == u'"') {
        const size_t e = s.find(u'"', i + 1);
        arg = s.substr(i + 1, (e == WideString::npos ? s.size() : e) - i - 1);
        i = e == WideString::npos ? s.size() : e + 1;
      } else {
        const size_t e = s.find(u' ', i);
        arg = s.substr(i, (e == WideString::npos ? s.size() : e) - i);
        i = e == WideString::npos ? s.size() : e;
      }
      (isPlace ? place : target) = arg;
    }
    F.Hyperlink = true;
    F.Target = target;
    if (!place.empty()) F.Target += u"#" + place;
  }
};

}  // namespace rvrtfread

using namespace rvrtfread;

void TRtfDocumentReader::ReadInto(TCustomRVData& Data, TRVStyle& Style, const AnsiString& Rtf) const {
  TReader r(*this, Data, Style, Rtf);
  r.Run();
}

void TRtfDocumentReader::Read(TRVDocument& Document, const AnsiString& Rtf) const {
  Document.Clear();
  try {
    ReadInto(Document.RVData, *Document.Style(), Rtf);
  } catch (...) {
    Document.Clear();
    throw;
  }
}
