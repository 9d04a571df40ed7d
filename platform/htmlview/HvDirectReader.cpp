// The direct reader: one pass over the text, a small stack of the open
// elements, the tree built as the tags come. Whatever it does not know (an
// element, an attribute, a reference, a nesting the window layer's reader
// would repair) ends the pass with false, and the viewer reads the page the
// old way.
#include "platform/htmlview/HvDirectReader.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <tuple>
#include <utility>

// Named, not anonymous: the test build joins the pack's files into one unit.
namespace hvdirect {

// The elements the reader knows.
enum TElem : Byte { eNone, eHtml, eHead, eTitle, eMeta, eBody, eP, eBr, eB, eI, eU, eS, eSub, eSup, eSpan, eFont, eA, eImg, eTable, eTr, eTd, eDiv, eH1, eH2, eH3, eH4, eH5, eH6, ePre, eUl, eOl, eLi, eStyle, eQuote, eHr, eCenter, eOfficeP };
// Paragraphs and headings: blocks that hold text, not other blocks.
bool IsPara(TElem E) { return E == eP || (E >= eH1 && E <= eH6) || E == ePre; }
// Divisions, quotes and centred divisions: blocks that may hold others.
bool IsContainer(TElem E) { return E == eDiv || E == eQuote || E == eCenter; }

struct TNameOf {
  const char16_t* Name;
  TElem Elem;
};
const TNameOf kElems[] = {{u"html", eHtml}, {u"head", eHead}, {u"title", eTitle}, {u"meta", eMeta}, {u"body", eBody}, {u"p", eP},       {u"br", eBr},   {u"b", eB},
                          {u"strong", eB},  {u"i", eI},       {u"em", eI},      {u"u", eU},     {u"a", eA},
                          {u"s", eS},       {u"sub", eSub},   {u"sup", eSup},   {u"span", eSpan}, {u"font", eFont},
                          {u"img", eImg},   {u"table", eTable}, {u"tr", eTr},   {u"td", eTd}, {u"div", eDiv},
                          {u"h1", eH1},     {u"h2", eH2},     {u"h3", eH3},     {u"h4", eH4},   {u"h5", eH5},
                          {u"h6", eH6},     {u"pre", ePre},
                          {u"ul", eUl},     {u"ol", eOl},     {u"li", eLi},   {u"style", eStyle},
                          {u"blockquote", eQuote}, {u"hr", eHr},   {u"center", eCenter},
                          {u"o:p", eOfficeP}};

char16_t Lower(char16_t C) { return C >= u'A' && C <= u'Z' ? static_cast<char16_t>(C + 32) : C; }
bool IsAsciiLetter(char16_t C) { return (C >= u'a' && C <= u'z') || (C >= u'A' && C <= u'Z'); }
bool IsBlank(char16_t C) { return C == u' ' || C == u'\t' || C == u'\n' || C == u'\r'; }
// Characters whose handling by the window layer's reader the direct one
// does not copy: other spaces and separators, controls, the private-use
// characters that stand for form controls, the object character.
bool IsUnknownChar(char16_t C) {
  if (C < 0x20) return !IsBlank(C);
  if (C < 0x7F) return false;
  if (C < 0xA0) return true;  // DEL, C1 controls
  return C == 0x1680 || (C >= 0x2000 && C <= 0x200A) || C == 0x2028 || C == 0x2029 || C == 0x202F || C == 0x205F ||
         C == 0x3000 || (C >= 0xE000 && C <= 0xF8FF) || C == 0xFFFC || (C >= 0xD800 && C <= 0xDFFF) || C == 0xFEFF;
}

// A character of a word that needs nothing but to be put in.
bool IsPlainChar(char16_t C) {
  return C != u'<' && C != u'&' && C != 0xA0 && !IsBlank(C) && !IsUnknownChar(C);
}

struct TAttr {
  WideString Name, Value;
};

// An open element and the font inside it.
struct TOpen {
  TElem Elem;
  THvFont Font;
  // A cell's "middle" alignment reaches the pictures inside it (the other
  // reader keeps it in the character format, as sub- and superscripts).
  bool Middle = false;
  size_t Contents = 0;  // of a division: the reader's content count at its start
  bool Aligned = false;  // a division with its own alignment
  // Of a division or quote: its own side margins, which the blocks inside
  // it add to theirs; its top margin as its first block takes it; whether a
  // block or content came in it yet.
  Integer Left = 0, Right = 0, Top = 0;
  bool HadChild = false;
  // The page set a font size or family here or around (the other reader
  // then measures ex and em in that font, not in the default one).
  bool FontSet = false;
  bool Margined = false;  // a quote, or a division with margins of its own
  bool Shaded = false;    // a cell with a background
  // A sheet's rule gave it a weight or slant (SheetWeight), or one of the
  // elements around it (SheetWeightAround).
  bool SheetWeight = false, SheetWeightAround = false;
};

class TReader {
public:
  TReader(const WideString& AText, const THTMLViewer& AViewer, const std::function<void(THvImage&)>& AImageRead,
          THvDocument& ADoc, const THvFontMetrics& AMetrics)
      : S(AText), Viewer(AViewer), ImageRead(AImageRead), Doc(ADoc), Metrics(AMetrics) {}

  bool Run() {
    Doc.BgColor = Viewer.DefBackground;
    auto body = std::make_unique<THvNode>(hvnBody);
    body->Margin = {Viewer.MarginWidth, Viewer.MarginHeight, Viewer.MarginWidth, Viewer.MarginHeight};
    Body = body.get();
    Doc.Blocks.push_back(std::move(body));
    THvFont base;
    base.Name = Viewer.DefFontName;
    base.Size = Viewer.DefFontSize > 0 ? Viewer.DefFontSize : 12;
    base.Color = Viewer.DefFontColor;
    base.Charset = Viewer.CharSet;
    Stack.push_back({eNone, base, false});
    StartBox(Body->Children);
    while (I < S.size()) {
      const char16_t c = S[I];
      if (c == u'<') {
        if (!Markup()) return false;
      } else if (c == u'&') {
        char32_t ref = 0;
        if (!Reference(ref)) return false;
        // (a blank written as a reference in preformatted text: not copied)
        if (InPre && (ref == u' ' || ref == u'\t' || ref == u'\n' || ref == u'\r')) return false;
        if (!Char(ref)) return false;
      } else {
        if (IsUnknownChar(c)) return false;
        ++I;
        if (!Char(c)) return false;
        // The rest of a word goes in as it is: after a character that went
        // into the block, the ones up to the next blank, tag or reference
        // are read alike (one font, no block to open).
        if (!IsBlank(c) && Stack.back().Elem != eTitle) {
          size_t k = I;
          while (k < S.size() && IsPlainChar(S[k])) ++k;
          if (k > I) {
            Section->Text.append(S, I, k - I);
            I = k;
          }
        }
      }
    }
    return Finish();
  }

private:
  const WideString& S;
  const THTMLViewer& Viewer;
  const std::function<void(THvImage&)>& ImageRead;
  THvDocument& Doc;
  const THvFontMetrics& Metrics;
  size_t I = 0;
  THvNode* Body = nullptr;
  std::vector<TOpen> Stack;
  bool SpaceAllowed = false;   // a blank here shows as one space
  std::vector<TAttr> Attrs;
  WideString Name;

  const THvFont& Font() const { return Stack.back().Font; }

  // --- Tokens ---------------------------------------------------------------

  // A cell with a background whose text the other reader shades.
  bool InShadedCell() const {
    return Stack.back().Elem == eTd && Stack.back().Font.BackColor != Stack[Stack.size() - 2].Font.BackColor;
  }
  // That reader shades a cell's text only up to the first tag in it; the
  // rest of the cell has the background of what holds the table.
  void Unshade() {
    if (!InShadedCell()) return;
    Stack.back().Font.BackColor = Stack[Stack.size() - 2].Font.BackColor;
    ++FontGen;
  }

  bool Markup() {
    if (S.compare(I, 4, u"<!--") == 0) {
      // (a comment does not end a shaded cell's background; a tag does)
      const size_t e = S.find(u"-->", I + 4);
      if (e == WideString::npos) return false;
      I = e + 3;
      // The other reader drops the blanks after a comment; kept that way.
      while (I < S.size() && IsBlank(S[I])) ++I;
      // (which blanks it takes for these is not copied)
      return !(I < S.size() && S[I] == 0xA0);
    }
    const bool end = I + 1 < S.size() && S[I + 1] == u'/';
    size_t k = I + (end ? 2 : 1);
    if (k >= S.size() || !IsAsciiLetter(S[k])) return false;
    Name.clear();
    while (k < S.size() && (IsAsciiLetter(S[k]) || (S[k] >= u'0' && S[k] <= u'9'))) Name += Lower(S[k++]);
    // Office suites' paragraph mark "o:p": an element the other reader does
    // not know, which it reads as a span without style.
    if (Name == u"o" && k + 1 < S.size() && S[k] == u':' && Lower(S[k + 1]) == u'p') {
      Name = u"o:p";
      k += 2;
    }
    TElem elem = eNone;
    for (const TNameOf& n : kElems)
      if (n.Name[0] == Name[0] && Name == n.Name) {
        elem = n.Elem;
        break;
      }
    if (elem == eNone) return false;
    Attrs.clear();
    Class.clear();
    TagHasId = false;
    if (end) {
      while (k < S.size() && IsBlank(S[k])) ++k;
      if (k >= S.size() || S[k] != u'>') return false;
      I = k + 1;
      return EndTag(elem);
    }
    // Attributes: name, or name = value (quoted or bare).
    for (;;) {
      while (k < S.size() && IsBlank(S[k])) ++k;
      if (k >= S.size()) return false;
      if (S[k] == u'>') break;
      if (!IsAsciiLetter(S[k])) return false;
      TAttr a;
      // (a name with a prefix, "xmlns:o", is known on the page's root only)
      while (k < S.size() && (IsAsciiLetter(S[k]) || S[k] == u'-' || S[k] == u':')) a.Name += Lower(S[k++]);
      while (k < S.size() && IsBlank(S[k])) ++k;
      if (k < S.size() && S[k] == u'=') {
        ++k;
        // Blanks after "=" and a bare value ending in "/" before ">" are
        // read otherwise by the other reader.
        if (k >= S.size() || IsBlank(S[k])) return false;
        if (S[k] == u'"' || S[k] == u'\'') {
          const char16_t q = S[k++];
          const size_t e = S.find(q, k);
          if (e == WideString::npos) return false;
          if (!AttrValue(k, e, a.Value)) return false;
          k = e + 1;
        } else {
          const size_t from = k;
          while (k < S.size() && !IsBlank(S[k]) && S[k] != u'>') {
            if (S[k] == u'"' || S[k] == u'\'' || S[k] == u'<' || S[k] == u'`') return false;
            ++k;
          }
          if (k == from || S[k - 1] == u'/' || !AttrValue(from, k, a.Value)) return false;
        }
      } else if (a.Name != u"nowrap" && a.Name != u"noshade") {
        // Attributes without a value: a cell's "nowrap" and a line's
        // "noshade" only, which change nothing in the other reader's tree
        // (where an element takes them).
        return false;
      }
      for (const TAttr& b : Attrs)
        if (b.Name == a.Name) return false;
      // Classes change nothing without a style sheet, which the reader
      // leaves to the other one.
      if (a.Name == u"class") {
        Class = LowerOf(a.Value);
        continue;
      }
      // An id names an anchor in the other reader, which the tree does not
      // keep (but see AnchorPending); a sheet's id rules are left to it.
      if (a.Name == u"id") {
        TagHasId = true;
        continue;
      }
      // A left-to-right direction (the default) and a language change
      // nothing in either reader's tree.
      if ((a.Name == u"dir" && LowerOf(a.Value) == u"ltr") || (a.Name == u"lang" && IsIdent(a.Value) && !a.Value.empty()))
        continue;
      Attrs.push_back(std::move(a));
    }
    I = k + 1;
    return StartTag(elem);
  }

  // An attribute value with its references decoded.
  bool AttrValue(size_t From, size_t To, WideString& Out) {
    Out.clear();
    for (size_t k = From; k < To;) {
      const char16_t c = S[k];
      if (c == u'&') {
        const size_t save = I;
        I = k;
        char32_t ref = 0;
        const bool ok = Reference(ref) && I <= To;
        k = I;
        I = save;
        if (!ok) return false;
        Append(Out, ref);
        continue;
      }
      if (IsUnknownChar(c) || c == u'\n' || c == u'\r' || c == u'\t') return false;
      Out += c;
      ++k;
    }
    return true;
  }

  static void Append(WideString& Out, char32_t C) {
    if (C >= 0x10000) {
      Out += static_cast<char16_t>(0xD800 + ((C - 0x10000) >> 10));
      Out += static_cast<char16_t>(0xDC00 + ((C - 0x10000) & 0x3FF));
    } else {
      Out += static_cast<char16_t>(C);
    }
  }

  // A character reference at I: the few names mail uses most, and numbers of
  // printable characters.
  bool Reference(char32_t& Out) {
    const size_t semi = S.find(u';', I + 1);
    if (semi == WideString::npos || semi - I > 10) return false;
    const size_t from = I + 1;
    const size_t len = semi - from;
    if (len >= 2 && S[from] == u'#') {
      const bool hex = S[from + 1] == u'x' || S[from + 1] == u'X';
      char32_t v = 0;
      size_t digits = 0;
      for (size_t k = from + (hex ? 2 : 1); k < semi; ++k, ++digits) {
        const char16_t d = S[k];
        int n = -1;
        if (d >= u'0' && d <= u'9') n = d - u'0';
        else if (hex && d >= u'a' && d <= u'f') n = d - u'a' + 10;
        else if (hex && d >= u'A' && d <= u'F') n = d - u'A' + 10;
        if (n < 0 || v > 0x10FFFF) return false;
        v = v * (hex ? 16 : 10) + static_cast<char32_t>(n);
      }
      if (digits == 0 || v > 0xFFFF || v < 0x20 || IsUnknownChar(static_cast<char16_t>(v))) return false;
      Out = v;
    } else {
      const WideString name = S.substr(from, len);
      if (name == u"amp") Out = u'&';
      else if (name == u"lt") Out = u'<';
      else if (name == u"gt") Out = u'>';
      else if (name == u"quot") Out = u'"';
      else if (name == u"nbsp") Out = 0xA0;
      else if (name == u"apos") Out = u'\'';
      else if (name == u"copy") Out = 0xA9;
      else return false;
    }
    I = semi + 1;
    return true;
  }

  const WideString* Attr(const char16_t* Name) const {
    for (const TAttr& a : Attrs)
      if (a.Name == Name) return &a.Value;
    return nullptr;
  }
  // Only the named attributes may be there.
  bool OnlyAttrs(std::initializer_list<const char16_t*> Known) const {
    for (const TAttr& a : Attrs) {
      bool found = false;
      for (const char16_t* k : Known) found = found || a.Name == k;
      if (!found) return false;
    }
    return true;
  }
  static WideString LowerOf(const WideString& V) {
    WideString out = V;
    for (char16_t& c : out) c = Lower(c);
    return out;
  }
  // A width: pixels, or a whole percentage.
  static bool Length(const WideString& V, THvLength& Out) {
    const bool percent = !V.empty() && V.back() == u'%';
    Integer n = 0;
    if (!Number(percent ? V.substr(0, V.size() - 1) : V, n)) return false;
    if (percent && n > 100) return false;
    Out = {true, percent, percent ? n * 10 : n};
    return true;
  }
  // A count of pixels: digits only, and not absurd.
  static bool Number(const WideString& V, Integer& Out) {
    if (V.empty() || V.size() > 5) return false;
    Integer n = 0;
    for (char16_t c : V) {
      if (c < u'0' || c > u'9') return false;
      n = n * 10 + (c - u'0');
    }
    Out = n;
    return true;
  }

  // --- Tree -----------------------------------------------------------------
  //
  // The window layer's reader makes blocks lazily: a paragraph's block comes
  // with its first content (an empty paragraph leaves none), text after a
  // paragraph opens a plain block, the document and every cell start with a
  // block that the first paragraph takes over, and a table is always
  // followed by a block of its own, which the text after it fills.

  struct TContainer {
    std::vector<std::unique_ptr<THvNode>>* Out;
    THvNode* Block = nullptr;  // the open block, if any
    bool Initial = true;       // Block is the container's first, still empty
    THvJustify Align = hvjLeft;  // of the container's blocks (a cell's alignment)
    TRVRect Pending;           // the margins of the next block
    bool AfterTable = false;   // Block is the one after a table, still empty
    THvJustify PendingAlign = hvjNone;  // the next block's own alignment (none: the container's)
    bool AfterParagraph = false;  // Block is the one text after a paragraph's end opened
  };
  // An open table: its grid and the cell being filled.
  struct TTable {
    THvTable* Table;
    size_t Containers;  // the container depth outside the table
    std::vector<THvLength> Widths;  // of the columns, from the first row
    bool EmptyCell = false, AlignedCell = false;
    bool FilledCell = false;  // a cell with content
  };
  std::vector<TContainer> Boxes;
  std::vector<std::vector<THvNode*>> Lists;  // the open lists' items
  Integer ListTop = 0, ListRight = 0;  // the open list's margins (one level only)
  size_t Contents = 0;  // blocks asked for content so far, and tables
  size_t AlignedDivs = 0;  // open divisions with their own alignment
  // A size in points or pixels from a style: the other reader's tree keeps
  // it over the sizes of headings and font tags inside it; after one, such
  // sizes are left to that reader.
  mutable bool CssSized = false;
  // The tag being read sets a font size or family.
  mutable bool FontSetNow = false;
  std::vector<TTable> Tables;
  THvNode* Section = nullptr;  // the open block's last section

  TContainer& Box() { return Boxes.back(); }

  void StartBox(std::vector<std::unique_ptr<THvNode>>& Out, THvJustify Align = hvjLeft) {
    Boxes.push_back({&Out, nullptr, true, Align, {}, false});
    auto block = std::make_unique<THvNode>(hvnBlock);
    // Left, the reader's default alignment, until content comes: an empty
    // cell's block does not take the cell's alignment.
    block->Align = hvjLeft;
    Box().Block = block.get();
    Out.push_back(std::move(block));
    NewSection();
    SpaceAllowed = false;
  }
  void NewSection() {
    auto section = std::make_unique<THvNode>(hvnSection);
    section->Justify = Box().Block->Align;
    Section = section.get();
    Box().Block->Children.push_back(std::move(section));
  }
  // Blanks at a line's end show nothing.
  void TrimSection() {
    if (Section == nullptr) return;
    while (!Section->Text.empty() && Section->Text.back() == u' ') {
      const Integer last = static_cast<Integer>(Section->Text.size()) - 1;
      Section->Text.pop_back();
      if (!Section->Fonts.empty() && Section->Fonts.back().Pos == last) Section->Fonts.pop_back();
    }
  }
  void CloseBlock() {
    TrimSection();
    Box().AfterParagraph = false;
    Box().Block = nullptr;
    Box().Initial = false;
    Box().AfterTable = false;
    Section = nullptr;
    SpaceAllowed = false;
  }
  // The block content goes into.
  void EnsureBlock() {
    ++Contents;
    TContainer& box = Box();
    box.AfterTable = false;
    const THvJustify align = box.PendingAlign != hvjNone ? box.PendingAlign : box.Align;
    if (box.Block != nullptr) {
      if (box.Initial) {
        NoteContainerContent();
        box.Block->Margin = box.Pending;
        box.Block->Align = align;
        for (auto& section : box.Block->Children) section->Justify = align;
        box.Initial = false;
      }
      return;
    }
    const bool afterParagraph = AfterParagraph;
    AfterParagraph = AfterBlockEnd = BlankAfterParagraph = ParagraphAfterTable = false;
    NoteContainerContent();
    auto block = std::make_unique<THvNode>(hvnBlock);
    block->Margin = box.Pending;
    block->Align = align;
    box.Block = block.get();
    box.AfterParagraph = afterParagraph;
    box.Out->push_back(std::move(block));
    NewSection();
    SpaceAllowed = false;
  }
  // A new paragraph's margins: its block comes with its content.
  void StartParagraph(const TRVRect& Margin, THvJustify Align = hvjNone) {
    TContainer& box = Box();
    ParagraphAfterTable = box.AfterTable;
    if (!(box.Block != nullptr && box.Initial)) CloseBlock();
    Box().Pending = Margin;
    Box().PendingAlign = Align;
    AfterParagraph = AfterBlockEnd = BlankAfterParagraph = false;
  }
  void ResetPending() {
    Box().Pending = {};
    Box().PendingAlign = hvjNone;
  }
  // An empty paragraph (nothing but blanks) is one the reader leaves to
  // the window layer's: it may or may not leave a block.
  bool EndParagraph() {
    TContainer& box = Box();
    if (box.Block == nullptr || box.Initial) return false;
    CloseBlock();
    ResetPending();
    AfterParagraph = AfterBlockEnd = true;
    return true;
  }
  // A division's end closes its last block when it has content; an empty
  // division leaves no block.
  void EndDivision() {
    TContainer& box = Box();
    if (box.Block != nullptr && !box.Initial) CloseBlock();
    ResetPending();
  }
  // After a paragraph's end, text opens a block of its own, but the window
  // layer's reader puts a picture there (and a line break after blanks)
  // into the paragraph; the direct reader leaves such pages to it.
  bool AfterParagraph = false, BlankAfterParagraph = false;
  // After a paragraph's, quote's or list's end, before any content: an
  // empty inline element there makes the other reader carry the blanks and
  // text after it on in the block that ended; such pages are left to it.
  bool AfterBlockEnd = false;
  bool ParagraphAfterTable = false;  // a paragraph opened right after a table, still empty

  // Every character notes the font it is in; the comparison with the
  // section's last font is skipped while neither the open elements nor the
  // section's fonts changed since the last note.
  void NoteFont() {
    if (Section == NotedSection && FontGen == NotedGen && Section->Fonts.size() == NotedFonts) return;
    const Integer pos = static_cast<Integer>(Section->Text.size());
    if (Section->Fonts.empty() || !SameFont(Section->Fonts.back().Font, Font())) {
      // A section of more than one font mostly has several (a paragraph's
      // bold, italic and link runs): room for them at once, not by doubling.
      if (Section->Fonts.size() == 1) Section->Fonts.reserve(8);
      Section->Fonts.push_back({pos, Font()});
    }
    NotedSection = Section;
    NotedGen = FontGen;
    NotedFonts = Section->Fonts.size();
  }
  // The fonts' equality (every field of THvFont), the cheap ones first.
  static bool SameFont(const THvFont& A, const THvFont& B) {
    return A.Size == B.Size && A.Color == B.Color && A.BackColor == B.BackColor && A.Style == B.Style &&
           A.Shift == B.Shift && A.Charset == B.Charset && A.Link == B.Link && A.Name == B.Name;
  }
  void PushOpen(TOpen&& Open) {
    Open.FontSet = Open.FontSet || FontSetNow || Stack.back().FontSet;
    FontSetNow = false;
    Open.SheetWeight = SheetWeightNow;
    Open.SheetWeightAround = Stack.back().SheetWeight || Stack.back().SheetWeightAround;
    SheetWeightNow = false;
    Stack.push_back(std::move(Open));
    ++FontGen;
  }
  unsigned FontGen = 0, NotedGen = 0;
  const THvNode* NotedSection = nullptr;
  size_t NotedFonts = 0;

  // A list inside an item, as the other reader reads one: its items follow
  // the item's block, indented by 40, without margins, with their own
  // bullets and numbering. Only at the item's end, one level deep and with
  // content before it in the item (what follows it in the item, a plain
  // block indented in the other reader, and an item starting with it, are
  // left to that reader); not in quotes or divisions with margins.
  static constexpr Integer kNestedIndent = 40;
  // The item's content ended (a nested list or a paragraph holding it):
  // only the item's end may follow.
  bool ItemDone = false;
  bool NestedList(TElem E) {
    if (!Attrs.empty() || Lists.size() != 1 || InMarginedContainer() || ItemDone) return false;
    TrimSection();
    const THvNode& first = *Lists.back().back()->Children.front()->Children.front();
    if (first.Fonts.empty() || first.Text.empty()) return false;
    StartParagraph({0, 0, 0, 0});
    CloseBlock();
    Lists.push_back({});
    return Push(E);
  }

  // A paragraph that is an item's whole content, as the other reader reads
  // one: the item's block takes its margins but the left one, the first
  // item's top margin the larger of its own and the list's, the last item's
  // bottom margin its own (not the list's); its style's font applies. Left
  // to that reader: anything before or after it in the item (after it a
  // plain block indented by 40 there), an alignment, nested lists' items,
  // lists in quotes or divisions with margins.
  std::vector<THvNode*> ItemParagraphs;  // of the open list's items
  bool InItemParagraph = false;
  bool ItemParagraph() {
    if (!OnlyAttrs({u"style"}) || Lists.size() != 1 || InMarginedContainer() || ItemDone) return false;
    TContainer& box = Box();
    if (box.Block == nullptr || box.Block->Children.size() != 1 || !Section->Text.empty() || !Section->Fonts.empty())
      return false;
    THvFont f = Font();
    TRVRect margin{0, 12, 0, 12};
    THvJustify align = hvjNone;
    if (!BlockStyle(f, margin, align) || align != hvjNone) return false;
    box.Block->Margin = {0, margin.Top, margin.Right, margin.Bottom};
    ItemParagraphs.push_back(Lists.back().back());
    InItemParagraph = true;
    PushOpen({eP, f, Stack.back().Middle});
    return true;
  }

  bool Char(char32_t C) {
    if (Stack.back().Elem == eTitle) return true;  // the title shows nowhere in the page
    if (InPre) return PreChar(C);
    if (C == u' ' || C == u'\t' || C == u'\n' || C == u'\r') {
      if (AfterParagraph) BlankAfterParagraph = true;
      // Blanks that start an inline element's text after a paragraph's end,
      // or a paragraph's text right after a table, decide in the other
      // reader whether a block is opened; the direct reader leaves them.
      if (AfterParagraph && InInline()) return false;
      if (ParagraphAfterTable && Box().Block == nullptr) return false;
      if (!SpaceAllowed) return true;
      if (!TakeAnchor()) return false;
      NoteFont();
      Section->Text += u' ';
      SpaceAllowed = false;
      return true;
    }
    if (!TextAllowed() || PageEnded || ItemDone || AfterHead) return false;
    // A no-break space is a character like others, but one that would be
    // the first of a block outside a paragraph counts as a blank for the
    // other reader, which may drop it.
    if (C == 0xA0 && (Box().Block == nullptr || Box().Initial || Box().AfterTable) && !ParagraphOpen()) return false;
    return AppendChar(C);
  }
  // A shown character into the block, in the font now in force.
  bool AppendChar(char32_t C) {
    if (!TakeAnchor()) return false;
    EnsureBlock();
    NoteFont();
    Append(Section->Text, C);
    SpaceAllowed = true;
    return true;
  }
  // Preformatted text: blanks kept as they are, each line a block of its
  // own (the first takes the top margin, the last the bottom one), a line
  // break right after the start and one right before the end dropped, as
  // the other reader reads it.
  bool InPre = false;
  bool PreStart = false;  // nothing read in it yet
  bool PreLine = false;   // a line break read, its next line not started
  Integer PreLeft = 0, PreRight = 0, PreBottom = 0;
  bool PreChar(char32_t C) {
    if (!TextAllowed() || PageEnded) return false;
    // A CR shows nothing in the other reader (mail's lines end in CR LF),
    // but after it a line break right after the start counts, and before
    // it one right before the end does (the line after it is empty).
    if (C == u'\r') {
      PreStart = false;
      if (PreLine) {
        NextPreLine();
        EnsureBlock();
      }
      return true;
    }
    if (C == u'\n') {
      if (PreStart) {
        PreStart = false;
        return true;
      }
      if (PreLine) NextPreLine();
      PreLine = true;
      return true;
    }
    PreStart = false;
    if (PreLine) NextPreLine();
    return AppendChar(C);
  }
  // Ends the line before (an empty one too) and starts the next one's margins.
  void NextPreLine() {
    EnsureBlock();
    Box().Block->Margin.Bottom = 0;
    CloseBlock();
    Box().Pending = {PreLeft, 0, PreRight, PreBottom};
    PreLine = false;
  }
  // Text may stand in the body, a paragraph, a cell and inline elements.
  bool TextAllowed() const {
    const TElem e = Stack.back().Elem;
    return e != eTable && e != eTr && e != eHtml && e != eHead && e != eTitle && e != eUl && e != eOl;
  }
  // The font of an inline element opened here. After a paragraph's end and
  // blanks, an inline element's text joins the paragraph in the other
  // reader (without the blanks it opens a block); such pages are left to it.
  THvFont InlineFont() {
    if (AfterParagraph && BlankAfterParagraph) InlineAfterParagraph = true;
    // In the block text after a paragraph's end opened, an element inside
    // an inline one may end that block there: left to the other reader.
    if (InInline() && Box().AfterParagraph) InlineAfterParagraph = true;
    return Font();
  }
  bool InlineAfterParagraph = false;
  bool ParagraphOpen() const {
    for (size_t k = Stack.size(); k-- > 0;) {
      if (IsPara(Stack[k].Elem)) return true;
      if (Stack[k].Elem == eTd || Stack[k].Elem == eBody) return false;
    }
    return false;
  }
  bool InInline() const {
    const TElem e = Stack.back().Elem;
    return e == eB || e == eI || e == eU || e == eA || e == eS || e == eSub || e == eSup || e == eSpan || e == eFont ||
           e == eOfficeP;
  }
  // Whether a paragraph, heading or division may start here the way both
  // readers start it: not inside inline text, another paragraph, a table's
  // own rows, a list or an aligned division, and with no attribute but the
  // known ones (by default its style and alignment).
  bool OpensBlockHere(std::initializer_list<const char16_t*> Known = {u"style", u"align"}) const {
    const TElem top = Stack.back().Elem;
    return OnlyAttrs(Known) && !InInline() && !IsPara(top) && top != eTable && top != eTr &&
           top != eHtml && Lists.empty() && AlignedDivs == 0 && !InShadedCellBlock();
  }
  // In a cell with a background, where the other reader gives a block the
  // cell's background and its text up to the first tag (not copied).
  bool InShadedCellBlock() const {
    for (size_t k = Stack.size(); k-- > 0;) {
      if (Stack[k].Elem == eTd) return Stack[k].Shaded;
      if (Stack[k].Elem == eBody || Stack[k].Elem == eNone) return false;
    }
    return false;
  }

  // The margins of a block starting here with its own Margin, as the other
  // reader gives them: the side margins of the divisions and quotes around
  // it added to its own, and the top margin of the one it is the first block
  // of taken when larger (the margins collapse there; at the bottom they do
  // not: a container's last block keeps its own).
  TRVRect NestedMargin(TRVRect Margin) {
    bool innermost = true;
    for (size_t k = Stack.size(); k-- > 0;) {
      TOpen& open = Stack[k];
      if (open.Elem == eTd || open.Elem == eBody || open.Elem == eNone) break;
      if (!IsContainer(open.Elem)) continue;
      Margin.Left += open.Left;
      Margin.Right += open.Right;
      if (innermost && !open.HadChild) Margin.Top = std::max(Margin.Top, open.Top);
      innermost = false;
      open.HadChild = true;
    }
    return Margin;
  }
  // The side margins of the divisions and quotes open here.
  std::pair<Integer, Integer> SideMargins() const {
    Integer left = 0, right = 0;
    for (size_t k = Stack.size(); k-- > 0;) {
      const TOpen& open = Stack[k];
      if (open.Elem == eTd || open.Elem == eBody || open.Elem == eNone) break;
      if (!IsContainer(open.Elem)) continue;
      left += open.Left;
      right += open.Right;
    }
    return {left, right};
  }
  // Content comes into the innermost division or quote: a block after it is
  // no longer its first.
  void NoteContainerContent() {
    for (size_t k = Stack.size(); k-- > 0;) {
      TOpen& open = Stack[k];
      if (open.Elem == eTd || open.Elem == eBody || open.Elem == eNone) return;
      if (IsContainer(open.Elem)) {
        open.HadChild = true;
        return;
      }
    }
  }
  // Inside a quote or a division with margins, where how the other reader
  // places tables and lists is not copied.
  bool InMarginedContainer() const {
    for (size_t k = Stack.size(); k-- > 0;) {
      const TOpen& open = Stack[k];
      if (open.Elem == eTd || open.Elem == eBody || open.Elem == eNone) return false;
      if (open.Margined) return true;
    }
    return false;
  }

  bool StartTag(TElem E) {
    FontSetNow = SheetWeightNow = false;
    if (E == eStyle) return StyleSheet();
    if (!Rules.empty()) ApplyRules();
    if ((E == eB || E == eI || E == eU || E == eS || E == eSub || E == eSup || E == eSpan || E == eFont || E == eA ||
         E == eOfficeP || E == eImg) &&
        BelowSheetWeight())
      return false;
    if (!OpenTag(E)) return false;
    AnchorPending = AnchorPending || TagHasId;
    return !InlineAfterParagraph;
  }
  // The other reader gives an element's id, as an anchor's name, to the
  // next text it puts in: its first character carries the name, the rest
  // of that text is no anchor, so inside a link it loses the link's target.
  // Text in a link while a name waits is left to that reader.
  bool TagHasId = false, AnchorPending = false;
  bool TakeAnchor() {
    if (!AnchorPending) return true;
    if (!Font().Link.empty()) return false;
    AnchorPending = false;
    return true;
  }

  // --- Style sheet ----------------------------------------------------------
  //
  // A sheet in the head of rules whose selectors are an element's name, a
  // class or both ("p", ".note", "td.cell"); their declarations go before
  // the element's own style, the more specific ones later, as the other
  // reader orders them. Any other selector, at-rule or comment in it is left
  // to that reader.

  struct TRule {
    WideString Elem, Class;  // either may be empty
    int Specificity;
    WideString Declarations;
    bool Link = false;  // ":link": links with a target only
  };
  std::vector<TRule> Rules;
  static constexpr size_t kMaxRules = 256;
  WideString Class;  // of the tag being read, lowered

  bool StyleSheet() {
    if (Stack.back().Elem != eHead || !OnlyAttrs({u"type"})) return false;
    if (const WideString* t = Attr(u"type"); t && LowerOf(*t) != u"text/css") return false;
    size_t end = I;
    for (;; ++end) {
      end = S.find(u"</", end);
      if (end == WideString::npos) return false;
      if (LowerOf(S.substr(end, 8)) == u"</style>") break;
    }
    WideString sheet;
    if (!WithoutComments(S.substr(I, end - I), sheet)) return false;
    I = end + 8;
    if (sheet.find_first_of(u"<\\") != WideString::npos) return false;
    for (size_t k = 0; k < sheet.size();) {
      while (k < sheet.size() && IsBlank(sheet[k])) ++k;
      if (k < sheet.size() && sheet[k] == u'@') {
        // The fonts and pages office suites declare: nothing of them is in
        // the tree. Any other at-rule is left to the other reader.
        size_t n = k + 1;
        while (n < sheet.size() && (IsAsciiLetter(sheet[n]) || sheet[n] == u'-')) ++n;
        const WideString keyword = LowerOf(sheet.substr(k + 1, n - k - 1));
        const size_t open = sheet.find(u'{', n);
        if ((keyword != u"font-face" && keyword != u"page") || open == WideString::npos) return false;
        const WideString name = Trimmed(sheet, n, open);
        if ((keyword == u"font-face" && !name.empty()) || !IsIdent(name)) return false;
        const size_t close = sheet.find(u'}', open);
        if (close == WideString::npos || sheet.find(u'{', open + 1) < close) return false;
        // A page with a name ends the other reader's sheet there: the rules
        // after it are not read (office suites put one before the rule of
        // their section's division, which has nothing the tree shows).
        if (keyword == u"page" && !name.empty()) break;
        k = close + 1;
        continue;
      }
      const size_t open = sheet.find(u'{', k);
      if (open == WideString::npos) {
        if (!Trimmed(sheet, k, sheet.size()).empty()) return false;
        break;
      }
      const size_t close = sheet.find(u'}', open);
      if (close == WideString::npos || sheet.find(u'{', open + 1) < close) return false;
      const WideString declarations = sheet.substr(open + 1, close - open - 1);
      const WideString selectors = sheet.substr(k, open - k);
      for (size_t a = 0; a <= selectors.size();) {
        size_t b = selectors.find(u',', a);
        if (b == WideString::npos) b = selectors.size();
        WideString one = LowerOf(Trimmed(selectors, a, b));
        a = b + 1;
        // A link's states: a target ("link") the other reader matches on
        // links with one; one visited, hovered or pressed never in a page
        // shown as it is.
        const size_t colon = one.find(u':');
        WideString pseudo;
        if (colon != WideString::npos) {
          pseudo = one.substr(colon + 1);
          one.resize(colon);
          if (pseudo != u"link" && pseudo != u"visited" && pseudo != u"hover" && pseudo != u"active") return false;
        }
        const size_t dot = one.find(u'.');
        TRule rule{one.substr(0, dot), dot == WideString::npos ? WideString() : one.substr(dot + 1), 0, declarations};
        if (!IsIdent(rule.Elem) || !IsIdent(rule.Class) ||
            (rule.Elem.empty() && rule.Class.empty() && pseudo.empty()))
          return false;
        rule.Specificity = (rule.Elem.empty() ? 0 : 1) + (rule.Class.empty() ? 0 : 10) + (pseudo.empty() ? 0 : 10);
        rule.Link = pseudo == u"link";
        if (!pseudo.empty() && !rule.Link) continue;
        Rules.push_back(std::move(rule));
      }
      k = close + 1;
    }
    // Every element is matched against every rule: a sheet of more rules
    // than mail writers use is left to the other reader.
    if (Rules.size() > kMaxRules) return false;
    std::stable_sort(Rules.begin(), Rules.end(),
                     [](const TRule& A, const TRule& B) { return A.Specificity < B.Specificity; });
    return true;
  }
  // A sheet without its comments: those of the page's markup ("<!--" to
  // "-->", which the other reader drops from the sheet's text as anywhere
  // else: a sheet held in one is empty for it) and those of the sheet
  // ("/*" to "*/"). False where one is not closed.
  static bool WithoutComments(const WideString& Sheet, WideString& Out) {
    // (the markup's first, as the other reader drops them before it reads
    // the sheet)
    WideString text;
    if (!Without(Sheet, u"<!--", u"-->", text)) return false;
    return Without(text, u"/*", u"*/", Out);
  }
  static bool Without(const WideString& Text, const char16_t* Open, const char16_t* Close, WideString& Out) {
    const size_t openSize = std::char_traits<char16_t>::length(Open);
    Out.clear();
    Out.reserve(Text.size());
    for (size_t k = 0; k < Text.size();) {
      const size_t at = Text.find(Open, k);
      if (at == WideString::npos) {
        Out.append(Text, k, WideString::npos);
        break;
      }
      Out.append(Text, k, at - k);
      const size_t close = Text.find(Close, at + openSize);
      if (close == WideString::npos) return false;
      k = close + std::char_traits<char16_t>::length(Close);
    }
    return true;
  }
  // A name of letters, digits, "-" and "_", or none.
  static bool IsIdent(const WideString& V) {
    for (char16_t c : V)
      if (!IsAsciiLetter(c) && !(c >= u'0' && c <= u'9') && c != u'-' && c != u'_') return false;
    return true;
  }
  // The declarations of the rules the tag being read matches, in order.
  WideString MatchedDeclarations() const {
    WideString matched;
    for (const TRule& rule : Rules)
      if ((rule.Elem.empty() || rule.Elem == Name) && (rule.Class.empty() || rule.Class == Class) &&
          (!rule.Link || (Name == u"a" && Attr(u"href") != nullptr)))
        matched += rule.Declarations + u";";
    return matched;
  }
  // The rules the tag being read matches, as a style before its own.
  // The other reader gives every element the weight and slant that sheet
  // rules gave the elements around it, over what an element between them
  // set by its kind (in "p { font-weight: normal }", the text of an inline
  // element inside <strong> in a paragraph is not bold). Inline elements
  // and pictures inside an inline element below such a rule are left to it.
  bool SheetWeightNow = false;
  bool BelowSheetWeight() const {
    return InInline() && (Stack.back().SheetWeight || Stack.back().SheetWeightAround);
  }
  void ApplyRules() {
    const WideString matched = MatchedDeclarations();
    if (matched.empty()) return;
    const WideString lower = LowerOf(matched);
    SheetWeightNow = lower.find(u"font-weight") != WideString::npos || lower.find(u"font-style") != WideString::npos;
    for (TAttr& a : Attrs)
      if (a.Name == u"style") {
        a.Value = matched + a.Value;
        return;
      }
    Attrs.push_back({u"style", matched});
  }
  bool OpenTag(TElem E) {
    const TElem top = Stack.back().Elem;
    if (PageEnded || ItemDone) return false;
    AfterHead = false;
    const bool divisionEndedAfterTable = DivisionEndedAfterTable;
    DivisionEndedAfterTable = false;
    Unshade();
    if ((top == eHead && E != eTitle && E != eMeta && E != eStyle) || top == eTitle) return false;
    // In preformatted text: inline elements of text only (where a picture,
    // line break or block there goes is not copied).
    if (InPre) {
      if (PreLine || !(E == eB || E == eI || E == eU || E == eS || E == eSpan || E == eFont)) return false;
      PreStart = false;
    }
    switch (E) {
      case eHtml:
        // (the namespaces office suites declare there show nothing)
        for (const TAttr& a : Attrs)
          if (a.Name != u"xmlns" && a.Name.compare(0, 6, u"xmlns:") != 0) return false;
        return Stack.size() == 1 && Boxes.size() == 1 && Box().Initial && Push(E);
      case eHead:
        // The head of a page: its title and meta tags show nothing.
        return Attrs.empty() && (top == eNone || top == eHtml) && Boxes.size() == 1 && Box().Initial && !HeadSeen &&
               (HeadSeen = true) && Push(E);
      case eTitle:
        if (!Attrs.empty() || top != eHead) return false;
        return Push(E);
      case eMeta:
        return top == eHead;
      case eBody: {
        // (the colours of links and visited links the other reader does not
        // take from there)
        if (!OnlyAttrs({u"style", u"link", u"vlink"}) || !(top == eNone || top == eHtml) || Boxes.size() != 1 ||
            !Box().Initial)
          return false;
        // The body's font is the page's; its background is the page's, left
        // to the other reader.
        // A sheet's rule for the body beside the body's own style: the other
        // reader gives pictures the sheet's font there but text the body's,
        // which is not copied.
        if (const WideString* style = Attr(u"style"); style && !Rules.empty()) {
          const WideString matched = MatchedDeclarations();
          if (!matched.empty() && *style != matched) return false;
        }
        THvFont f = Font();
        TRVRect margin;
        if (const WideString* style = Attr(u"style"); style && (!FontStyle(*style, f, &margin) || !(margin == TRVRect())))
          return false;
        PushOpen({E, f, false});
        return true;
      }
      case eH1: case eH2: case eH3: case eH4: case eH5: case eH6:
      case eP: {
        if (E == eP && top == eLi) return ItemParagraph();
        // (blocks in a division with its own alignment: whether they take it
        // is not copied)
        if (!OpensBlockHere()) return false;
        THvFont f = Font();
        TRVRect margin{0, 12, 0, 12};
        if (E != eP) {
          // (the smallest heading has no size of its own to weigh against one set before)
          if (CssSized && E != eH6) return false;
          // Headings: bold, in the sizes of HTML's font sizes 6 down to 2,
          // and the other reader's margins above and below. The smallest
          // heading is a plain block there, without margins: the text of
          // the page around it in a paragraph of its own.
          static const Integer kTop[] = {18, 16, 14, 12, 12}, kBottom[] = {12, 12, 12, 12, 4};
          static const double kScale[] = {2.0, 1.5, 1.2, 1.0, 0.8};
          if (E == eH6) {
            margin = {0, 0, 0, 0};
          } else {
            const int level = E - eH1;
            margin = {0, kTop[level], 0, kBottom[level]};
            f.Style.Include(fsBold);
            f.Size = static_cast<Integer>(std::lround(Viewer.DefFontSize * kScale[level]));
            if (f.Size <= 0) f.Size = Viewer.DefFontSize;
            FontSetNow = true;
          }
        }
        THvJustify align = hvjNone;
        if (!BlockStyle(f, margin, align)) return false;
        StartParagraph(NestedMargin(margin), align);
        PushOpen({E, f, Stack.back().Middle});
        return true;
      }
      case ePre: {
        // Preformatted text: a paragraph in the fixed-pitch family, 12
        // above and below, in the size around (its style's alignment left).
        if (!OpensBlockHere({u"style"})) return false;
        THvFont f = Font();
        f.Name = u"monospace";
        TRVRect margin{0, 12, 0, 12};
        THvJustify align = hvjNone;
        if (!BlockStyle(f, margin, align) || align != hvjNone) return false;
        FontSetNow = true;
        const TRVRect nested = NestedMargin(margin);
        StartParagraph(nested);
        PreLeft = nested.Left;
        PreRight = nested.Right;
        PreBottom = nested.Bottom;
        InPre = PreStart = true;
        PreLine = false;
        PushOpen({E, f, Stack.back().Middle});
        return true;
      }
      case eDiv: case eQuote: {
        // A division is a block of its own, without margins; what follows
        // its end starts the next block (the window layer's reader carries
        // it on in the division's block: "<div>a</div>b" read "ab"). A quote
        // is one with margins (40 at the sides, 12 above and below) whose
        // end ends its block in both readers; its alignment is left to the
        // other reader.
        if (!(E == eDiv ? OpensBlockHere() : OpensBlockHere({u"style", u"type", u"cite"}))) return false;
        // (a background there is the block's, not the text's)
        THvFont f = Font();
        TRVRect margin = E == eDiv ? TRVRect{0, 0, 0, 0} : TRVRect{40, 12, 40, 12};
        THvJustify align = hvjNone;
        if (!BlockStyle(f, margin, align) || (E == eQuote && align != hvjNone)) return false;
        const TRVRect nested = NestedMargin(margin);
        StartParagraph(nested, align);
        TOpen open{E, f, Stack.back().Middle, Contents};
        open.Aligned = align != hvjNone;
        open.Left = margin.Left;
        open.Right = margin.Right;
        open.Top = nested.Top;
        open.Margined = E == eQuote || !(margin == TRVRect());
        AlignedDivs += open.Aligned;
        PushOpen(std::move(open));
        return true;
      }
      case eCenter: {
        // A division centred, holding text and inline elements only (blocks
        // in it are left to the other reader, as in an aligned division);
        // its end ends its block in both readers.
        if (!OpensBlockHere({})) return false;
        StartParagraph(NestedMargin({}), hvjCentre);
        TOpen open{E, Font(), Stack.back().Middle, Contents};
        open.Aligned = true;
        ++AlignedDivs;
        PushOpen(std::move(open));
        return true;
      }
      case eHr: {
        // A line between blocks: it ends the block before it and takes the
        // place of a container's first, empty one. Its size, width and
        // colour show nothing in the other reader's tree.
        if (!OpensBlockHere({u"size", u"width", u"color", u"tabindex", u"style", u"noshade"}) || InMarginedContainer() ||
            Box().AfterTable || Boxes.size() > 1)
          return false;
        if (const WideString* style = Attr(u"style")) {
          for (size_t k = 0; k <= style->size();) {
            size_t end = std::min(style->find(u';', k), style->size());
            const size_t colon = style->find(u':', k);
            if (colon < end) {
              const WideString name = LowerOf(Trimmed(*style, k, colon));
              const WideString value = Trimmed(*style, colon + 1, end);
              if ((name != u"display" && name != u"width") || value.empty()) return false;
              for (char16_t c : value)
                if (!IsAsciiLetter(c) && !(c >= u'0' && c <= u'9') && c != u'%' && c != u'-') return false;
            } else if (!Trimmed(*style, k, end).empty()) {
              return false;
            }
            k = end + 1;
          }
        }
        if (Box().Block != nullptr && Box().Initial && Box().Out->back().get() == Box().Block) {
          Box().Out->pop_back();
          Box().Block = nullptr;
          Section = nullptr;
        }
        StartParagraph({});
        CloseBlock();
        ResetPending();
        ++Contents;
        NoteContainerContent();
        Box().Out->push_back(std::make_unique<THvNode>(hvnHorzLine));
        // (what blanks and inline elements after it do there is not copied)
        AfterParagraph = AfterBlockEnd = true;
        return true;
      }
      case eUl: case eOl:
        if (top == eLi) return NestedList(E);
        // Items holding text and inline elements, and lists at their end.
        if (!Attrs.empty() || InInline() || IsPara(top) || top == eTable || top == eTr || top == eHtml ||
            !Lists.empty() || Box().Align != hvjLeft || AlignedDivs > 0 || InShadedCellBlock())
          return false;
        {
          // In quotes and divisions the other reader gives the items the
          // right margins around and none on the left; the first item's
          // top margin is the larger of the list's and that of the quote or
          // division it is the first content of, the last item's bottom one
          // the list's.
          const TRVRect nested = NestedMargin({0, 12, 0, 12});
          ListTop = nested.Top;
          ListRight = nested.Right;
        }
        // The first item takes the place of a container's first, empty
        // block (the one after a table stays).
        if (Box().Block != nullptr && Box().Initial && Box().Out->back().get() == Box().Block) {
          Box().Out->pop_back();
          Box().Block = nullptr;
          Section = nullptr;
        }
        StartParagraph({0, 0, 0, 0});
        CloseBlock();
        Lists.push_back({});
        return Push(E);
      case eLi: {
        if (!Attrs.empty() || (top != eUl && top != eOl)) return false;
        auto item = std::make_unique<THvNode>(hvnListItem);
        item->Bullet = top == eUl ? hvlDisc : hvlDecimal;
        item->FirstOfList = Lists.back().empty();
        // (a nested list's items: indented, without margins)
        item->Indent = Lists.size() > 1 ? kNestedIndent : 0;
        auto block = std::make_unique<THvNode>(hvnBlock);
        block->Align = hvjLeft;
        Box().Block = block.get();
        Box().Initial = false;
        Box().AfterTable = false;
        Lists.back().push_back(item.get());
        item->Children.push_back(std::move(block));
        Box().Out->push_back(std::move(item));
        NewSection();
        SpaceAllowed = false;
        AfterParagraph = AfterBlockEnd = BlankAfterParagraph = ParagraphAfterTable = false;
        ++Contents;
        PushOpen({E, Font(), Stack.back().Middle});
        return true;
      }
      case eBr:
        if (!Attrs.empty() || !TextAllowed() || (AfterParagraph && BlankAfterParagraph) || divisionEndedAfterTable)
          return false;
        // In the block text after a paragraph's end opened, a line break in
        // an inline element ends that block in the other reader: left to it.
        if (InInline() && Box().AfterParagraph) return false;
        EnsureBlock();
        TrimSection();
        NewSection();
        SpaceAllowed = false;
        return true;
      case eB: case eI: case eU: {
        if (!Attrs.empty() || !TextAllowed()) return false;
        THvFont f = InlineFont();
        f.Style.Include(E == eB ? fsBold : E == eI ? fsItalic : fsUnderline);
        PushOpen({E, f, Stack.back().Middle});
        return true;
      }
      case eS: case eSub: case eSup: case eSpan: case eOfficeP: {
        if (!(E == eSpan ? OnlyAttrs({u"style"}) : Attrs.empty()) || !TextAllowed()) return false;
        THvFont f = InlineFont();
        if (const WideString* style = Attr(u"style"); style && !FontStyle(*style, f)) return false;
        if (E == eS) f.Style.Include(fsStrikeOut);
        if (E == eSub) f.Shift = -1;
        if (E == eSup) f.Shift = 1;
        PushOpen({E, f, Stack.back().Middle && E != eSub && E != eSup});
        return true;
      }
      case eFont: {
        if (!OnlyAttrs({u"face", u"size", u"color"}) || !TextAllowed()) return false;
        THvFont f = InlineFont();
        if (const WideString* face = Attr(u"face")) {
          // One family, as written (the old reader keeps blanks around it).
          if (face->empty() || IsBlank(face->front()) || IsBlank(face->back()) ||
              face->find_first_of(u",\"'") != WideString::npos)
            return false;
          f.Name = *face;
          FontSetNow = true;
        }
        if (const WideString* size = Attr(u"size")) {
          if (CssSized) return false;
          // HTML's seven sizes, 3 the default one; "+n" and "-n" from 3.
          const bool relative = !size->empty() && (size->front() == u'+' || size->front() == u'-');
          Integer n = 0;
          if (!Number(relative ? size->substr(1) : *size, n)) return false;
          const Integer level = std::clamp<Integer>(relative ? (size->front() == u'+' ? 3 + n : 3 - n) : n, 1, 7);
          static const double kScale[] = {0.7, 0.8, 1.0, 1.2, 1.5, 2.0, 2.4};
          f.Size = static_cast<Integer>(std::lround(Viewer.DefFontSize * kScale[level - 1]));
          FontSetNow = true;
          if (f.Size <= 0) f.Size = Viewer.DefFontSize;
        }
        if (const WideString* color = Attr(u"color")) {
          TRVColor c = rvclNone;
          if (!HvParseHtmlColor(*color, c)) return false;
          f.Color = c;
          // A link's own colour stands for the viewer's link colour.
          if (!f.Link.empty() && c == HvLinkColor()) f.Color = Viewer.DefHotSpotColor;
        }
        PushOpen({E, f, Stack.back().Middle});
        return true;
      }
      case eA: {
        const WideString* href = Attr(u"href");
        if (!OnlyAttrs({u"href", u"style"}) || href == nullptr || href->empty() || !TextAllowed() || top == eA)
          return false;
        THvFont f = InlineFont();
        f.Style.Include(fsUnderline);
        f.Link = *href;
        f.Color = Viewer.DefHotSpotColor;
        // (the link's own colour and font over the viewer's)
        if (const WideString* style = Attr(u"style"); style && !FontStyle(*style, f)) return false;
        PushOpen({E, f, Stack.back().Middle});
        return true;
      }
      case eImg: {
        const WideString* src = Attr(u"src");
        if (!OnlyAttrs({u"src", u"width", u"height", u"alt", u"style"}) || src == nullptr || src->empty() ||
            !TextAllowed() || AfterParagraph)
          return false;
        // A picture's style: only how it is displayed, which the viewer
        // does not follow (a picture stands in its line).
        if (const WideString* style = Attr(u"style"); style && !OnlyDeclarations(*style, {u"display"})) return false;
        THvImage image{0, *src, 0, 0, false, WideString()};
        if (const WideString* w = Attr(u"width"); w && !Number(*w, image.Width)) return false;
        if (const WideString* h = Attr(u"height"); h && !Number(*h, image.Height)) return false;
        if (InInline() && Box().AfterParagraph) return false;  // (see InlineFont)
        // (whether a picture takes a waiting name is not copied)
        if (AnchorPending && !Font().Link.empty()) return false;
        EnsureBlock();
        NoteFont();
        image.Pos = static_cast<Integer>(Section->Text.size());
        image.Middle = Stack.back().Middle;
        ImageRead(image);
        Section->Images.push_back(std::move(image));
        Section->Text += static_cast<char16_t>(0xFFFC);
        SpaceAllowed = true;
        return true;
      }
      case eTable: {
        if (!OnlyAttrs({u"border", u"cellpadding", u"cellspacing", u"width", u"style"}) ||
            (Attr(u"style") != nullptr && !OnlyDeclarations(*Attr(u"style"), {u"border-collapse"})) || InInline() || IsPara(top) || !Lists.empty() || top == eTable ||
            top == eTr || top == eHtml || Tables.size() >= kMaxTables || AlignedDivs > 0)
          return false;
        Integer border = 0, padding = 0, spacing = 2;
        if (const WideString* v = Attr(u"border"); v && !Number(*v, border)) return false;
        if (const WideString* v = Attr(u"cellpadding"); v && !Number(*v, padding)) return false;
        if (const WideString* v = Attr(u"cellspacing"); v && !Number(*v, spacing)) return false;
        // A division or quote that starts with a table has an empty block
        // of its own before it in the other reader (with all its margins).
        if ((top == eDiv || top == eQuote) && Stack.back().Contents == Contents) {
          if (Box().AfterTable) return false;  // (which of the two blocks it is, is not copied)
          if (Box().Block == nullptr || Box().Initial) EnsureBlock();
        }
        // The block before the table stays as it is.
        CloseBlock();
        AfterParagraph = AfterBlockEnd = BlankAfterParagraph = false;
        auto block = std::make_unique<THvNode>(hvnTableBlock);
        // In quotes and divisions the table has their side margins (the
        // block after it none).
        std::tie(block->Margin.Left, block->Margin.Right) = SideMargins();
        // A table in a cell is aligned left; in an aligned cell the empty
        // blocks around it take the alignment or not in the other reader.
        if (Boxes.size() > 1) {
          if (Box().Align != hvjLeft) return false;
          block->Align = hvjLeft;
        }
        if (const WideString* v = Attr(u"width"); v && !Length(*v, block->Width)) return false;
        auto node = std::make_unique<THvNode>(hvnTable);
        node->Table = std::make_unique<THvTable>();
        THvTable& table = *node->Table;
        table.BorderWidth = border;
        table.CellSpacingH = table.CellSpacingV = table.BorderSpacing = spacing;
        table.CellPadding = padding;
        table.LightColor = table.DarkColor = kTableBorderGray;
        ++Contents;
        Tables.push_back({&table, Boxes.size(), {}, false, false});
        block->Children.push_back(std::move(node));
        TableBlocks.push_back(block.get());
        Box().Out->push_back(std::move(block));
        return Push(E);
      }
      case eTr:
        if (!Attrs.empty() || top != eTable) return false;
        Tables.back().Table->Rows.emplace_back();
        return Push(E);
      case eTd: {
        if (!OnlyAttrs({u"width", u"valign", u"bgcolor", u"align", u"style", u"nowrap"}) || top != eTr) return false;
        TTable& open = Tables.back();
        THvTable& table = *open.Table;
        const size_t column = table.Rows.back().size();
        THvCell& cell = table.Rows.back().emplace_back();
        for (bool& b : cell.Border) b = table.BorderWidth > 0;
        cell.BorderColor = cell.BorderLightColor = table.DarkColor;
        if (const WideString* v = Attr(u"width")) {
          // A column's width comes from its cells; only the first row's
          // are taken here (which of several the other reader takes is left
          // to it).
          if (table.Rows.size() != 1 || !Length(*v, cell.Width)) return false;
          open.Widths.resize(column + 1);
          open.Widths[column] = cell.Width;
        }
        bool middle = Stack.back().Middle;
        if (const WideString* v = Attr(u"valign")) {
          const WideString a = LowerOf(*v);
          middle = a == u"middle";
          if (a == u"top") cell.VAlign = hvVAlignTop;
          else if (a == u"middle") cell.VAlign = hvVAlignMiddle;
          else if (a == u"bottom") cell.VAlign = hvVAlignBottom;
          else return false;
        }
        if (const WideString* v = Attr(u"bgcolor"); v && !HvParseHtmlColor(*v, cell.BgColor)) return false;
        THvJustify align = hvjLeft;
        if (const WideString* v = Attr(u"align"); v && !AlignOf(LowerOf(*v), align)) return false;
        // A cell's style: its background and vertical alignment (over the
        // attributes), its padding (not shown per cell), the font of its text.
        THvFont f = Font();
        if (const WideString* style = Attr(u"style")) {
          WideString rest;
          for (size_t k = 0; k <= style->size();) {
            size_t end = style->find(u';', k);
            if (end == WideString::npos) end = style->size();
            const size_t colon = style->find(u':', k);
            const WideString name = colon < end ? LowerOf(Trimmed(*style, k, colon)) : WideString();
            const WideString value = colon < end ? LowerOf(Trimmed(*style, colon + 1, end)) : WideString();
            if (name == u"background-color") {
              if (RgbColor(Trimmed(*style, colon + 1, end), cell.BgColor)) {
              } else if (value.empty() || (value.front() != u'#' && !AllLetters(value)) ||
                         !HvParseHtmlColor(value, cell.BgColor)) {
                return false;
              }
            } else if (name == u"vertical-align") {
              middle = value == u"middle";
              if (value == u"top") cell.VAlign = hvVAlignTop;
              else if (value == u"middle") cell.VAlign = hvVAlignMiddle;
              else if (value == u"bottom") cell.VAlign = hvVAlignBottom;
              else return false;
            } else if (name == u"padding" || name == u"padding-top" || name == u"padding-bottom" ||
                       name == u"padding-left" || name == u"padding-right") {
              if (value.find_first_of(u"()!\\\"'/,") != WideString::npos) return false;
            } else {
              rest += style->substr(k, end - k) + u";";
            }
            k = end + 1;
          }
          if (!FontStyle(rest, f)) return false;
          if (f.BackColor != Font().BackColor) return false;  // (taken as the cell's above)
        }
        StartBox(cell.Blocks, align);
        // The other reader gives the cell's text the cell's background.
        if (cell.BgColor != rvclNone) f.BackColor = cell.BgColor;
        TOpen cellOpen{E, f, middle};
        cellOpen.Shaded = cell.BgColor != rvclNone;
        PushOpen(std::move(cellOpen));
        return true;
      }
      default:
        return false;
    }
  }

  // The declarations of a style attribute that set the font, as the other
  // reader gives them to the text: colours, weight, slant, lines, size in
  // points or pixels, background, one family. Any other property or value
  // (and "!important", functions, several families) is left to it.
  // Blocks (paragraphs, divisions) also take their margins in pixels
  // (Margin given); a background there is the block's, left to the other
  // reader.
  bool FontStyle(const WideString& Style, THvFont& F, TRVRect* Margin = nullptr, THvJustify* Align = nullptr) const {
    const bool Background = Margin == nullptr;
    // Margins in ex or em, measured in the application's font where the
    // page set no font of its own (else left to the other reader).
    bool fontRelative = false;
    size_t k = 0;
    while (k < Style.size()) {
      size_t end = Style.find(u';', k);
      if (end == WideString::npos) end = Style.size();
      const size_t colon = Style.find(u':', k);
      WideString name, value;
      if (colon == WideString::npos || colon > end) {
        if (!Trimmed(Style, k, end).empty()) return false;
        k = end + 1;
        continue;
      }
      name = LowerOf(Trimmed(Style, k, colon));
      value = Trimmed(Style, colon + 1, end);
      k = end + 1;
      if (name == u"color" || (name == u"background-color" && Background)) {
        TRVColor c = rvclNone;
        if (RgbColor(value, c)) {
          if (name == u"color") {
            F.Color = c;
            if (!F.Link.empty() && c == HvLinkColor()) F.Color = Viewer.DefHotSpotColor;
          } else {
            F.BackColor = c;
          }
          continue;
        }
      }
      if (name == u"font-family") {
        // The first of the families, as the other reader's tree names it
        // (quotes around it taken off).
        WideString first;
        if (value.find_first_of(u"()!\\/") != WideString::npos || !FirstFamily(value, first)) return false;
        F.Name = first;
        FontSetNow = true;
        continue;
      }
      if (Margin != nullptr && (name == u"border" || name == u"border-left" || name == u"border-top" ||
                                name == u"border-right" || name == u"border-bottom")) {
        // A block's border: the other reader draws none and its tree has
        // nothing of it. (Widths, styles, colours, rgb() ones too.)
        for (size_t c = 0; c < value.size(); ++c) {
          const char16_t u = value[c];
          if (value.compare(c, 4, u"rgb(") == 0) {
            const size_t close = value.find(u')', c);
            TRVColor colour = rvclNone;
            if (close == WideString::npos || !RgbColor(value.substr(c, close - c + 1), colour)) return false;
            c = close;
          } else if (!IsAsciiLetter(u) && !(u >= u'0' && u <= u'9') && u != u'#' && u != u'.' && u != u'%' &&
                     u != u' ' && u != u'-') {
            return false;
          }
        }
        continue;
      }
      if (name.compare(0, 4, u"mso-") == 0) {
        // Office suites' own properties: the other reader knows none of
        // them. Their values are words, numbers and quoted names.
        int quotes = 0, apostrophes = 0;
        for (char16_t c : value) {
          quotes += c == u'"';
          apostrophes += c == u'\'';
          if (!IsAsciiLetter(c) && !(c >= u'0' && c <= u'9') && c != u' ' && c != u'-' && c != u'.' && c != u',' &&
              c != u'"' && c != u'\'' && c != u'#' && c != u'%')
            return false;
        }
        if (value.empty() || quotes % 2 != 0 || apostrophes % 2 != 0) return false;
        continue;
      }
      if (value.empty() || value.find_first_of(u"()!\\\"'/,") != WideString::npos) return false;
      const WideString lower = LowerOf(value);
      if (name == u"color" || (name == u"background-color" && Background)) {
        TRVColor c = rvclNone;
        if (value.front() != u'#' && !AllLetters(value)) return false;
        if (!HvParseHtmlColor(value, c)) return false;
        if (name == u"color") {
          F.Color = c;
          if (!F.Link.empty() && c == HvLinkColor()) F.Color = Viewer.DefHotSpotColor;
        } else {
          F.BackColor = c;
        }
      } else if (name == u"font-weight") {
        if (lower == u"bold") F.Style.Include(fsBold);
        else if (lower == u"normal") F.Style.Exclude(fsBold);
        else return false;
      } else if (name == u"font-style") {
        if (lower == u"italic") F.Style.Include(fsItalic);
        else if (lower == u"normal") F.Style.Exclude(fsItalic);
        else return false;
      } else if (name == u"text-decoration") {
        if (lower == u"underline") F.Style.Include(fsUnderline);
        else if (lower == u"line-through") F.Style.Include(fsStrikeOut);
        else return false;
      } else if (name == u"font-size" && RelativeSize(lower)) {
        // A size relative to the text around (em, %): the other reader's
        // tree keeps the size around, so the direct one reads it past.
      } else if (name == u"font-size") {
        const bool pt = lower.size() > 2 && lower.compare(lower.size() - 2, 2, u"pt") == 0;
        const bool px = lower.size() > 2 && lower.compare(lower.size() - 2, 2, u"px") == 0;
        Integer n = 0;
        // (points with a fraction, as office suites write them: "11.0pt";
        // the other reader's tree rounds the size)
        double points = 0;
        if (pt && Decimal(lower.substr(0, lower.size() - 2), points) && points >= 1 && points <= 200)
          n = static_cast<Integer>(std::lround(points));
        else if (!(pt || px) || !Number(lower.substr(0, lower.size() - 2), n) || n < 1 || n > 200)
          return false;
        F.Size = pt ? n : static_cast<Integer>(std::lround(n * 0.75));
        CssSized = true;
        FontSetNow = true;
        if (F.Size <= 0) F.Size = Viewer.DefFontSize;
      } else if (Margin != nullptr && (name == u"margin" || name == u"margin-top" || name == u"margin-right" ||
                                       name == u"margin-bottom" || name == u"margin-left")) {
        std::vector<Integer> v;
        for (size_t a = 0; a < lower.size();) {
          size_t b = lower.find(u' ', a);
          if (b == WideString::npos) b = lower.size();
          if (b > a) {
            const WideString one = lower.substr(a, b - a);
            Integer n = 0;
            const WideString unit = one.size() > 2 ? one.substr(one.size() - 2) : WideString();
            double number = 0;
            if (one == u"0") n = 0;
            else if (FontRelative(one, n)) fontRelative = true;
            // Pixels with a fraction are rounded; lengths in points,
            // centimetres, millimetres and inches (office suites write
            // "0cm", "12.0pt") the other reader reads as 0.
            else if (unit == u"px" && Decimal(one.substr(0, one.size() - 2), number) && number <= 99999)
              n = static_cast<Integer>(std::lround(number));
            else if ((unit == u"pt" || unit == u"cm" || unit == u"mm" || unit == u"in") &&
                     Decimal(one.substr(0, one.size() - 2), number))
              n = 0;
            else
              return false;
            v.push_back(n);
          }
          a = b + 1;
        }
        if (name == u"margin") {
          if (v.empty() || v.size() > 4) return false;
          const Integer top = v[0], right = v.size() > 1 ? v[1] : top, bottom = v.size() > 2 ? v[2] : top,
                        left = v.size() > 3 ? v[3] : right;
          *Margin = {left, top, right, bottom};
        } else {
          if (v.size() != 1) return false;
          (name == u"margin-top"      ? Margin->Top
           : name == u"margin-right"  ? Margin->Right
           : name == u"margin-bottom" ? Margin->Bottom
                                      : Margin->Left) = v[0];
        }
      } else if (Align != nullptr && name == u"text-align") {
        if (!AlignOf(lower, *Align)) return false;
      } else if ((name == u"word-wrap" || name == u"page") && IsIdent(value)) {
        // (how long words wrap, and an office suite's page a division is
        // laid on: neither is in the tree)
      } else if (name == u"line-height" || name == u"max-width" || name == u"border-collapse" ||
                 (Margin != nullptr && (name == u"padding" || name == u"padding-top" || name == u"padding-bottom" ||
                                        name == u"padding-left" || name == u"padding-right"))) {
        // What the viewer does not show (the line's height, a width limit,
        // a paragraph's padding) is read past, as the other reader's tree
        // has nothing of it.
      } else {
        return false;
      }
    }
    return !fontRelative || (Metrics.XHeight > 0 && !FontSetNow && !Stack.back().FontSet);
  }
  // A number of digits with at most one "." (".5" and "0.0001" too, not
  // "5."), of at most twelve characters.
  static bool Decimal(const WideString& V, double& Out) {
    if (V.empty() || V.size() > 12 || V.back() == u'.') return false;
    double value = 0, scale = 0;
    for (char16_t c : V) {
      if (c == u'.') {
        if (scale != 0) return false;
        scale = 1;
      } else if (c >= u'0' && c <= u'9') {
        value = value * 10 + (c - u'0');
        if (scale != 0) scale *= 10;
      } else {
        return false;
      }
    }
    Out = scale != 0 ? value / scale : value;
    return true;
  }
  // A margin in ex or em (a number with at most one "." between digits),
  // in whole pixels of the application's font, rounded as the other reader
  // rounds it.
  bool FontRelative(const WideString& One, Integer& Out) const {
    if (One.size() < 3) return false;
    const WideString unit = One.substr(One.size() - 2);
    if (unit != u"ex" && unit != u"em") return false;
    const WideString number = One.substr(0, One.size() - 2);
    double value = 0;
    if (number.size() > 6 || number.front() == u'.' || !Decimal(number, value)) return false;
    Out = static_cast<Integer>(std::lround(value * (unit == u"ex" ? Metrics.XHeight : Metrics.Height)));
    return true;
  }
  // A colour written "rgb(r, g, b)" with whole numbers up to 255 (blanks
  // around them allowed), as the other reader's style parser takes it;
  // false for anything else (percentages, fractions, an alpha, "RGB(",
  // numbers out of range), which is left to it.
  static bool RgbColor(const WideString& V, TRVColor& Out) {
    if (V.size() < 10 || V.compare(0, 4, u"rgb(") != 0 || V.back() != u')') return false;
    Integer parts[3] = {0, 0, 0};
    size_t k = 4;
    for (int n = 0; n < 3; ++n) {
      while (k < V.size() && IsBlank(V[k])) ++k;
      size_t digits = 0;
      Integer v = 0;
      for (; k < V.size() && V[k] >= u'0' && V[k] <= u'9' && digits < 4; ++k, ++digits) v = v * 10 + (V[k] - u'0');
      if (digits == 0 || digits > 3 || v > 255) return false;
      parts[n] = v;
      while (k < V.size() && IsBlank(V[k])) ++k;
      if (k >= V.size() || V[k] != (n < 2 ? u',' : u')')) return false;
      ++k;
    }
    if (k != V.size()) return false;
    Out = static_cast<TRVColor>(parts[0] | (parts[1] << 8) | (parts[2] << 16));
    return true;
  }
  // The first family of a font-family value: a name of words (letters,
  // digits, "-") with single blanks between them, bare or in quotes; false
  // for any other, whose reading is left to the other reader.
  static bool FirstFamily(const WideString& Value, WideString& Out) {
    size_t end = 0;
    if (!Value.empty() && (Value[0] == u'"' || Value[0] == u'\'')) {
      const size_t close = Value.find(Value[0], 1);
      if (close == WideString::npos) return false;
      Out = Value.substr(1, close - 1);
      end = close + 1;
      while (end < Value.size() && IsBlank(Value[end])) ++end;
      if (end < Value.size() && Value[end] != u',') return false;
    } else {
      end = std::min(Value.find(u','), Value.size());
      Out = Trimmed(Value, 0, end);
    }
    // The rest: more families, plain or quoted.
    for (size_t k = end; k < Value.size(); ++k)
      if (Value[k] == u'"' || Value[k] == u'\'') {
        const size_t close = Value.find(Value[k], k + 1);
        if (close == WideString::npos) return false;
        k = close;
      }
    if (Out.empty() || IsBlank(Out.front()) || IsBlank(Out.back())) return false;
    for (size_t k = 0; k < Out.size(); ++k) {
      const char16_t c = Out[k];
      if (c == u' ' ? Out[k - 1] == u' ' : !(IsAsciiLetter(c) || (c >= u'0' && c <= u'9') || c == u'-')) return false;
    }
    return true;
  }
  // A number (digits, perhaps a "." between digits) and "em" or "%".
  static bool RelativeSize(const WideString& Lower) {
    const size_t unit = Lower.size() > 2 && Lower.compare(Lower.size() - 2, 2, u"em") == 0 ? 2
                        : !Lower.empty() && Lower.back() == u'%'                           ? 1
                                                                                          : 0;
    if (unit == 0 || Lower.size() == unit || Lower.size() > unit + 6) return false;
    bool dot = false, digit = false;
    for (size_t k = 0; k + unit < Lower.size(); ++k) {
      const char16_t c = Lower[k];
      if (c == u'.' && !dot) dot = true;
      else if (c >= u'0' && c <= u'9') digit = true;
      else return false;
    }
    // (a "." first or last is left to the other reader)
    return digit && Lower[0] != u'.' && Lower[Lower.size() - unit - 1] != u'.';
  }
  // An alignment by its name in HTML and CSS.
  static bool AlignOf(const WideString& Lower, THvJustify& Out) {
    if (Lower == u"left") Out = hvjLeft;
    else if (Lower == u"center") Out = hvjCentre;
    else if (Lower == u"right") Out = hvjRight;
    else if (Lower == u"justify") Out = hvjFull;
    else return false;
    return true;
  }
  // A block's own alignment from its align attribute, then its style.
  bool BlockStyle(THvFont& F, TRVRect& Margin, THvJustify& Align) const {
    const WideString* attr = Attr(u"align");
    if (attr && !AlignOf(LowerOf(*attr), Align)) return false;
    const WideString* style = Attr(u"style");
    THvJustify styleAlign = hvjNone;
    if (style != nullptr && !FontStyle(*style, F, &Margin, &styleAlign)) return false;
    // (which of an align attribute and a style's alignment the other reader
    // takes is not copied)
    if (styleAlign != hvjNone) {
      if (attr) return false;
      Align = styleAlign;
    }
    return true;
  }
  // A style of only the named properties, with plain values.
  static bool OnlyDeclarations(const WideString& Style, std::initializer_list<const char16_t*> Names) {
    for (size_t k = 0; k <= Style.size();) {
      size_t end = Style.find(u';', k);
      if (end == WideString::npos) end = Style.size();
      const size_t colon = Style.find(u':', k);
      if (colon < end) {
        const WideString name = LowerOf(Trimmed(Style, k, colon));
        const WideString value = Trimmed(Style, colon + 1, end);
        bool known = false;
        for (const char16_t* n : Names) known = known || name == n;
        if (!known || !AllLetters(value)) return false;
      } else if (!Trimmed(Style, k, end).empty()) {
        return false;
      }
      k = end + 1;
    }
    return true;
  }
  static WideString Trimmed(const WideString& V, size_t From, size_t To) {
    while (From < To && IsBlank(V[From])) ++From;
    while (To > From && IsBlank(V[To - 1])) --To;
    return V.substr(From, To - From);
  }
  static bool AllLetters(const WideString& V) {
    for (char16_t c : V)
      if (!IsAsciiLetter(c)) return false;
    return !V.empty();
  }

  static constexpr size_t kMaxTables = 16;  // nested tables the reader follows
  static constexpr TRVColor kTableBorderGray = 0x808080;
  std::vector<THvNode*> TableBlocks;

  bool HeadSeen = false;
  bool AfterHead = false;  // the head ended, no tag since
  bool DivisionEndedAfterTable = false;  // a division ending with a table ended, no tag since
  // After the body's end only blanks and the page's end may come (the other
  // reader puts what comes there into blocks of its own).
  bool PageEnded = false;

  bool Push(TElem E) {
    PushOpen({E, Font(), Stack.back().Middle});
    return true;
  }

  bool EndTag(TElem E) {
    if (Stack.back().Elem != E || (PageEnded && E != eHtml)) return false;
    // An empty division may or may not leave a block in the other reader.
    if (IsContainer(E) && Stack.back().Contents == Contents) return false;
    AlignedDivs -= Stack.back().Aligned;
    Stack.pop_back();
    ++FontGen;
    if (E == eBody || E == eHtml) PageEnded = true;
    // Text right after a head's end, before any tag, the other reader drops
    // when the head held something (not copied).
    if (E == eHead) AfterHead = true;
    if (AfterBlockEnd && (E == eB || E == eI || E == eU || E == eA || E == eS || E == eSub || E == eSup ||
                          E == eSpan || E == eFont || E == eOfficeP))
      return false;
    switch (E) {
      case eP: case eH1: case eH2: case eH3: case eH4: case eH5: case eH6:
        if (InItemParagraph) {
          // (the item's content: its end follows)
          InItemParagraph = false;
          TrimSection();
          SpaceAllowed = false;
          ItemDone = true;
          break;
        }
        if (!EndParagraph()) return false;
        break;
      case ePre:
        // (the line break right before the end shows nothing)
        if (PreStart) return false;
        InPre = PreLine = false;
        if (!EndParagraph()) return false;
        break;
      case eDiv: case eQuote: case eCenter:
        // (a line break right after a division that ends with a table:
        // which blocks the other reader keeps there is not copied)
        DivisionEndedAfterTable = E == eDiv && Box().AfterTable;
        EndDivision();
        // After a quote's end, blanks and an inline element go on in its
        // last block in the other reader, as after a paragraph's; such pages
        // are left to it (AfterParagraph).
        if (E != eDiv) AfterParagraph = AfterBlockEnd = true;
        // What follows a division's end in the quotes and divisions around
        // it keeps their side margins (in the other reader it goes on in
        // the division's last block, which has them).
        if (E == eDiv) std::tie(Box().Pending.Left, Box().Pending.Right) = SideMargins();
        break;
      case eLi: {
        // An item's bullet has the font its text starts with; an empty
        // item is left to the other reader.
        TrimSection();
        THvNode* item = Lists.back().back();
        const THvNode& first = *item->Children.front()->Children.front();
        if (first.Fonts.empty()) return false;
        item->ItemFont = first.Fonts.front().Font;
        CloseBlock();
        ItemDone = false;
        break;
      }
      case eUl: case eOl: {
        // The list's margins go to its first and last items' blocks.
        if (Lists.back().empty()) return false;
        if (Lists.size() > 1) {
          // (a nested list: no margins; only its item's end may follow)
          Lists.pop_back();
          CloseBlock();
          ResetPending();
          AfterParagraph = AfterBlockEnd = ItemDone = true;
          break;
        }
        auto held = [&](const THvNode* Item) {
          return std::find(ItemParagraphs.begin(), ItemParagraphs.end(), Item) != ItemParagraphs.end();
        };
        for (THvNode* item : Lists.back()) item->Children.front()->Margin.Right += ListRight;
        TRVRect& first = Lists.back().front()->Children.front()->Margin;
        first.Top = held(Lists.back().front()) ? std::max(first.Top, ListTop) : ListTop;
        if (!held(Lists.back().back())) Lists.back().back()->Children.front()->Margin.Bottom = 12;
        ItemParagraphs.clear();
        Lists.pop_back();
        CloseBlock();
        ResetPending();
        AfterParagraph = AfterBlockEnd = true;
        break;
      }
      case eTd:
        // An empty cell's block takes the cell's alignment or not after
        // blanks in the other reader.
        if (Box().Initial && Box().Align != hvjLeft) return false;
        // An empty cell's block may take the alignment of a cell after it.
        if (Box().Initial) Tables.back().EmptyCell = true;
        else Tables.back().FilledCell = true;
        if (Box().Align != hvjLeft) Tables.back().AlignedCell = true;
        if (Tables.back().EmptyCell && Tables.back().AlignedCell) return false;
        CloseBlock();
        Boxes.pop_back();
        Section = nullptr;
        break;
      case eTable: {
        // A table of empty cells only: whether a paragraph after it takes
        // the place of the block after it in the other reader is not copied.
        if (!Tables.back().FilledCell) return false;
        THvTable& table = *Tables.back().Table;
        const std::vector<THvLength> widths = std::move(Tables.back().Widths);
        Tables.pop_back();
        THvNode* block = TableBlocks.back();
        TableBlocks.pop_back();
        if (!Pad(table)) return false;
        (void)block;
        for (auto& row : table.Rows)
          for (size_t c = 0; c < row.size() && c < widths.size(); ++c) row[c].Width = widths[c];
        // The block that always follows a table; the text after it fills it.
        auto after = std::make_unique<THvNode>(hvnBlock);
        after->Align = Box().Align;
        Box().Block = after.get();
        Box().Initial = false;
        Box().AfterTable = true;
        ResetPending();
        Box().Out->push_back(std::move(after));
        NewSection();
        SpaceAllowed = false;
        break;
      }
      default: break;
    }
    return true;
  }

  // Rows of different lengths: the reader's grid is as wide as the widest.
  bool Pad(THvTable& Table) {
    size_t width = 0;
    for (const auto& row : Table.Rows) width = std::max(width, row.size());
    for (const auto& row : Table.Rows)
      if (row.size() != width) return false;
    return !Table.Rows.empty() && width > 0;
  }

  bool Finish() {
    for (size_t k = 1; k < Stack.size(); ++k)
      if (Stack[k].Elem != eHtml && Stack[k].Elem != eBody) return false;
    if (Boxes.size() != 1) return false;
    TrimSection();
    return true;
  }
};

}  // namespace hvdirect

bool HvReadDirect(const WideString& Html, const THTMLViewer& Viewer, const std::function<void(THvImage&)>& ImageRead,
                  THvDocument& Out, const THvFontMetrics& Metrics) {
  Out.Clear();
  hvdirect::TReader reader(Html, Viewer, ImageRead, Out, Metrics);
  if (reader.Run()) return true;
  Out.Clear();
  return false;
}
