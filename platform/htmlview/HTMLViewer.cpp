// The viewer's parse: the direct reader when it knows the page; else Qt's
// HTML reader builds a text document, which is then walked into the
// viewer's own tree. Form controls, which the reader drops,
// are first replaced by private-use characters that stand for their texts;
// the extra colour names become "#rrggbb" values the reader knows.
#include "platform/htmlview/HTMLViewer.h"
#include "platform/htmlview/HvDirectReader.h"

#include <QtGui/QFontMetrics>
#include <QtGui/QGuiApplication>
#include <QtGui/QPalette>
#include <QtGui/QTextBlock>
#include <QtGui/QTextDocument>
#include <QtGui/QTextFrame>
#include <QtGui/QTextList>
#include <QtGui/QTextTable>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <utility>

#include "platform/richview/RVHtml.h"
#include "platform/richview/RVTextFiles.h"
#include "platform/rtl/CodePages.h"
#include "platform/rtl/Strings.h"
#include "platform/vcl/Private.h"

// Named, not anonymous: the test build joins the pack's files into one unit.
namespace hvparse {

// Control number n becomes the character 0xE000 + n, so the range has room for 6400 controls.
constexpr char16_t kControlBase = 0xE000;  // private use: form controls
constexpr char16_t kControlLast = 0xF8FF;

// The size is passed along, so a null character inside the text does not end it.
QString ToQ(const WideString& S) { return QString::fromUtf16(S.data(), static_cast<qsizetype>(S.size())); }
WideString FromQ(const QString& S) {
  return WideString(reinterpret_cast<const char16_t*>(S.utf16()), static_cast<size_t>(S.size()));
}

// Lowers ASCII letters only, which is enough for tag and attribute names; other characters pass
// unchanged.
char16_t Lower(char16_t C) { return C >= u'A' && C <= u'Z' ? static_cast<char16_t>(C + 32) : C; }

bool IsWordChar(char16_t C) {
  return (C >= u'a' && C <= u'z') || (C >= u'A' && C <= u'Z') || (C >= u'0' && C <= u'9') || C == u'-';
}

// Word must be given in lower case, since only the character from S is lowered before the
// comparison. A text that ends inside the word does not match.
bool StartsWithNoCase(const WideString& S, size_t At, const char16_t* Word) {
  for (size_t i = 0; Word[i]; ++i)
    if (At + i >= S.size() || Lower(S[At + i]) != Word[i]) return false;
  return true;
}

size_t FindNoCase(const WideString& S, size_t From, const char16_t* Word) {
  for (size_t i = From; i < S.size(); ++i)
    if (StartsWithNoCase(S, i, Word)) return i;
  return WideString::npos;
}

// The attributes of a start tag from At (just after the tag name) to its ">".
struct TTag {
  std::map<WideString, WideString> Attrs;
  // Stays npos when the text ends before the tag is closed; callers test this before they use
  // Attrs.
  size_t End = WideString::npos;  // the position after ">"
};

// Each turn skips blanks, then takes one name and, after "=", its value. Names are lowered, values
// keep their case and their character references. A ">" inside quotes belongs to the value, so it
// does not end the tag.
TTag ReadTag(const WideString& S, size_t At) {
  TTag tag;
  size_t i = At;
  // The slash counts as a blank, so the end of "<br />" leaves no attribute behind.
  auto space = [&](size_t k) { return k < S.size() && (S[k] == u' ' || S[k] == u'\t' || S[k] == u'\r' || S[k] == u'\n' || S[k] == u'/'); };
  while (i < S.size()) {
    while (space(i)) ++i;
    if (i >= S.size()) break;
    if (S[i] == u'>') {
      tag.End = i + 1;
      return tag;
    }
    WideString name;
    while (i < S.size() && !space(i) && S[i] != u'=' && S[i] != u'>') name += Lower(S[i++]);
    while (space(i)) ++i;
    WideString value;
    if (i < S.size() && S[i] == u'=') {
      ++i;
      while (space(i)) ++i;
      if (i < S.size() && (S[i] == u'"' || S[i] == u'\'')) {
        const char16_t q = S[i++];
        while (i < S.size() && S[i] != q) value += S[i++];
        if (i < S.size()) ++i;
      } else {
        while (i < S.size() && !space(i) && S[i] != u'>') value += S[i++];
      }
    }
    // emplace keeps the first of two attributes with the same name. One without a value is stored
    // with an empty text, so a bare "selected" is still found by count().
    if (!name.empty()) tag.Attrs.emplace(name, value);
  }
  return tag;
}

// Character references of a text the reader never sees: the common names
// and numbers; anything else stays as written.
WideString DecodeEntities(const WideString& S) {
  WideString out;
  for (size_t i = 0; i < S.size(); ++i) {
    if (S[i] != u'&') {
      out += S[i];
      continue;
    }
    const size_t semi = S.find(u';', i);
    // Keeps a lone "&" from pairing with a semicolon far away. The longest reference needed,
    // "&#x10FFFF;", has its semicolon 9 places after the "&".
    if (semi == WideString::npos || semi - i > 10) {
      out += S[i];
      continue;
    }
    const WideString name = S.substr(i + 1, semi - i - 1);
    char32_t c = 0;
    if (name == u"amp") c = u'&';
    else if (name == u"lt") c = u'<';
    else if (name == u"gt") c = u'>';
    else if (name == u"quot") c = u'"';
    else if (name == u"apos") c = u'\'';
    else if (name == u"nbsp") c = 0xA0;
    else if (name.size() > 1 && name[0] == u'#') {
      const bool hex = name[1] == u'x' || name[1] == u'X';
      // The loop ends as soon as c passes the last code point, so a long row of digits can't
      // overflow the 32 bits.
      for (size_t k = hex ? 2 : 1; k < name.size() && c <= 0x10FFFF; ++k) {
        const char16_t d = name[k];
        const int v = d >= u'0' && d <= u'9' ? d - u'0'
                      : hex && d >= u'a' && d <= u'f' ? d - u'a' + 10
                      : hex && d >= u'A' && d <= u'F' ? d - u'A' + 10
                                                      : -1;
        if (v < 0) {
          c = 0;
          break;
        }
        c = c * (hex ? 16 : 10) + static_cast<char32_t>(v);
      }
      // Surrogate halves and values above 0x10FFFF are no characters; like a bad digit or "&#0;"
      // they leave c at 0, which means "not decoded".
      if (c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) c = 0;
    }
    if (c == 0) {
      // Only the "&" is copied here; the characters after it follow as plain text in the next
      // turns.
      out += S[i];
      continue;
    }
    // Above 0xFFFF a character takes two UTF-16 units: 0x1F600 less 0x10000 is 0xF600, which gives
    // 0xD83D and 0xDE00.
    if (c >= 0x10000) {
      out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
    // Resumes after the semicolon, so decoded text is not decoded again: "&amp;lt;" becomes "&lt;"
    // and not "<".
    i = semi;
  }
  return out;
}

// The text between tags, tags removed, blanks folded, references decoded.
WideString PlainOf(const WideString& S) {
  WideString out;
  bool inTag = false, space = false;
  for (char16_t c : S) {
    if (c == u'<') inTag = true;
    else if (c == u'>') inTag = false;
    else if (!inTag) {
      const bool blank = c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
      if (blank) {
        // A blank is only remembered, and written before the next visible character. Leading
        // blanks are therefore dropped and trailing ones never written: "  a \n b " gives "a b".
        space = !out.empty();
        continue;
      }
      if (space) out += u' ';
      space = false;
      out += c;
    }
  }
  // Decoding comes last: a "&lt;" in the text turned into "<" any earlier would be taken for the
  // start of a tag.
  return DecodeEntities(out);
}

// The reader keeps no alternative text of pictures: the source of a picture
// with one is marked with the text's number.
const char16_t kAltMark[] = u"vx-alt-";

// Writes the tag anew from its attributes, in the map's name order. With two texts already in
// Alts, src="a.png" becomes src="vx-alt-2:a.png" and the new text gets index 2. TakeAltMark undoes
// this after the parse, so both must agree on the form of the mark.
WideString AltTagged(const TTag& Tag, std::vector<WideString>& Alts) {
  WideString out = u"<img";
  for (const auto& [name, value] : Tag.Attrs) {
    WideString v = value;
    if (name == u"src" && Tag.Attrs.count(u"alt")) {
      v = kAltMark + UTF8Decode(std::to_string(Alts.size())) + u":" + value;
      Alts.push_back(Tag.Attrs.at(u"alt"));
    }
    out += u" " + name + u"=\"";
    // A value that stood in single quotes may hold double ones, which would end the rewritten
    // attribute too early.
    for (char16_t c : v) out += c == u'"' ? WideString(u"&quot;") : WideString(1, c);
    out += u"\"";
  }
  return out + u">";
}

// Replaces input, button, select and textarea elements by placeholder
// characters; Texts gets what each shows. Pictures with an alternative text
// get their source marked (Alts gets the texts).
WideString ReplaceFormControls(const WideString& S, std::vector<WideString>& Texts, std::vector<WideString>& Alts) {
  WideString out;
  out.reserve(S.size());
  size_t i = 0;
  auto placeholder = [&](const WideString& Text) {
    // The test comes before both the character and the text are added, so a character's offset
    // from kControlBase stays the index of its text.
    if (kControlBase + Texts.size() > kControlLast) return;  // more controls than characters: dropped
    out += static_cast<char16_t>(kControlBase + Texts.size());
    Texts.push_back(Text);
  };
  while (i < S.size()) {
    if (S[i] != u'<') {
      // Text up to the next tag goes over as it is.
      const size_t next = std::min(S.find(u'<', i), S.size());
      out.append(S, i, next - i);
      i = next;
      continue;
    }
    // Comments are copied whole, so that controls and pictures inside them get no number. An
    // unclosed one takes the rest of the text.
    if (StartsWithNoCase(S, i, u"<!--")) {
      const size_t e = S.find(u"-->", i + 4);
      const size_t stop = e == WideString::npos ? S.size() : e + 3;
      out.append(S, i, stop - i);
      i = stop;
      continue;
    }
    const char16_t* names[] = {u"<input", u"<button", u"<select", u"<textarea"};
    int which = -1;
    for (int k = 0; k < 4; ++k) {
      const size_t len = std::char_traits<char16_t>::length(names[k]);
      // A letter right after the name means another, longer tag name, which is left alone.
      if (StartsWithNoCase(S, i, names[k]) &&
          (i + len >= S.size() || !((S[i + len] >= u'a' && S[i + len] <= u'z') || (S[i + len] >= u'A' && S[i + len] <= u'Z')))) {
        which = k;
        i += len;
        break;
      }
    }
    if (which < 0) {
      if (StartsWithNoCase(S, i, u"<img") && i + 4 < S.size() && !IsWordChar(S[i + 4])) {
        const TTag tag = ReadTag(S, i + 4);
        // A picture without both attributes, or with an unclosed tag, falls through and is copied
        // as written.
        if (tag.End != WideString::npos && tag.Attrs.count(u"alt") && tag.Attrs.count(u"src")) {
          out += AltTagged(tag, Alts);
          i = tag.End;
          continue;
        }
      }
      out += S[i++];
      continue;
    }
    const TTag tag = ReadTag(S, i);
    if (tag.End == WideString::npos) break;  // an unclosed tag ends the text, as the reader would
    i = tag.End;
    auto attr = [&](const char16_t* Name) {
      auto it = tag.Attrs.find(Name);
      return it == tag.Attrs.end() ? WideString() : it->second;
    };
    if (which == 0) {
      WideString type = attr(u"type");
      for (char16_t& c : type) c = Lower(c);
      // A hidden field shows nothing, so it leaves neither a character nor a text. Any other input
      // gets a placeholder, with an empty text when it has no value.
      if (type == u"hidden") continue;
      placeholder(DecodeEntities(attr(u"value")));
      continue;
    }
    const char16_t* close = which == 1 ? u"</button" : which == 2 ? u"</select" : u"</textarea";
    // The content runs to the first matching end tag. Without one, the element takes the rest of
    // the text and nothing after it is copied.
    size_t e = FindNoCase(S, i, close);
    const WideString inner = S.substr(i, e == WideString::npos ? WideString::npos : e - i);
    if (e == WideString::npos) {
      i = S.size();
    } else {
      const size_t gt = S.find(u'>', e);
      i = gt == WideString::npos ? S.size() : gt + 1;
    }
    if (which != 2) {
      placeholder(PlainOf(inner));
      continue;
    }
    // A list shows its chosen entry, or its first.
    WideString first, chosen;
    bool haveFirst = false, haveChosen = false;
    for (size_t o = FindNoCase(inner, 0, u"<option"); o != WideString::npos; o = FindNoCase(inner, o + 1, u"<option")) {
      const TTag opt = ReadTag(inner, o + 7);
      if (opt.End == WideString::npos) break;
      // An entry's text ends at the next tag of any kind, so a missing "</option>" does no harm.
      size_t stop = inner.find(u'<', opt.End);
      const WideString text = PlainOf(inner.substr(opt.End, stop == WideString::npos ? WideString::npos : stop - opt.End));
      if (!haveFirst) {
        first = text;
        haveFirst = true;
      }
      // The first entry marked as selected wins. The flag is kept apart from the text because a
      // chosen entry may be empty.
      if (!haveChosen && opt.Attrs.count(u"selected")) {
        chosen = text;
        haveChosen = true;
      }
    }
    // A list without entries still gets its character, with an empty text.
    placeholder(haveChosen ? chosen : first);
  }
  return out;
}

// Values of colour attributes and properties that name one of the extra
// colours become "#rrggbb".
bool NamesAColor(const WideString& Name) {
  return Name.find(u"color") != WideString::npos || Name == u"text" || Name == u"link" || Name == u"vlink" ||
         Name == u"alink" || Name == u"background";
}

// Looks at each "=" and ":", reads the name before it and the word after it, and changes the word
// only if Resolve knows it. In bgcolor="accent" the name is "bgcolor"; if "accent" resolves, the
// word is swapped and the quotes stay. In style="color:accent" the "=" is passed over, as "style"
// names no colour, and the ":" then matches.
WideString ReplaceColorNames(const WideString& S, const std::function<bool(const WideString&, TRVColor&)>& Resolve) {
  if (!Resolve) return S;
  WideString out;
  out.reserve(S.size());
  size_t i = 0;
  while (i < S.size()) {
    // The text up to the next value's start goes over as it is.
    const size_t mark = S.find_first_of(u"=:", i);
    if (mark == WideString::npos) {
      out.append(S, i, WideString::npos);
      break;
    }
    out.append(S, i, mark + 1 - i);
    // The sign itself is already in the output. The position goes back to it only so that the name
    // can be read backwards from there.
    i = mark;
    // The attribute or property this value belongs to.
    size_t n = i;
    while (n > 0 && S[n - 1] == u' ') --n;
    size_t a = n;
    while (a > 0 && IsWordChar(S[a - 1])) --a;
    WideString owner;
    for (size_t k = a; k < n; ++k) owner += Lower(S[k]);
    ++i;
    // From here on each "continue" leaves i just after the sign, so the value is copied unchanged
    // by the next turn.
    if (!NamesAColor(owner)) continue;
    size_t j = i;
    while (j < S.size() && S[j] == u' ') ++j;
    const bool quoted = j < S.size() && (S[j] == u'"' || S[j] == u'\'');
    size_t k = quoted ? j + 1 : j;
    WideString word;
    while (k < S.size() && IsWordChar(S[k]) && word.size() < 64) word += S[k++];
    TRVColor color = rvclNone;
    // A value such as "#ff0000" gives an empty word and stays. If a word character still follows,
    // the word was cut at 64 characters and is no name to look up.
    if (word.empty() || (k < S.size() && IsWordChar(S[k])) || !Resolve(word, color)) continue;
    // Blanks and the opening quote go over first; the closing quote is copied by the next turn,
    // because i stops in front of it.
    out.append(S, i, (quoted ? j + 1 : j) - i);
    out += UTF8Decode(RVHtmlColor(color));
    i = k;
  }
  return out;
}

// Red goes in the lowest byte and blue in the third, the reverse of "#rrggbb": pure blue is
// 0xFF0000. The alpha value is dropped.
TRVColor ColorOf(const QColor& C) {
  return static_cast<TRVColor>(C.red() | (C.green() << 8) | (C.blue() << 16));
}
// Only a brush without a pattern means "no colour given"; callers use rvclNone to choose a default
// or to leave the background unset.
TRVColor BrushColor(const QBrush& B) { return B.style() == Qt::NoBrush ? rvclNone : ColorOf(B.color()); }

THvJustify JustifyOf(Qt::Alignment A) {
  if (A & Qt::AlignHCenter) return hvjCentre;
  if (A & Qt::AlignRight) return hvjRight;
  if (A & Qt::AlignJustify) return hvjFull;
  if (A & Qt::AlignLeft) return hvjLeft;
  return hvjNone;
}

// A percentage is kept in tenths, so 33.3% becomes 333, while 120 pixels stay 120. A variable
// length leaves Given false.
THvLength LengthOf(const QTextLength& L) {
  THvLength out;
  if (L.type() == QTextLength::PercentageLength) {
    out = {true, true, static_cast<Integer>(std::lround(L.rawValue() * 10))};
  } else if (L.type() == QTextLength::FixedLength) {
    out = {true, false, static_cast<Integer>(std::lround(L.rawValue()))};
  }
  return out;
}

// A marked source back to the page's, with its alternative text.
void TakeAltMark(THvImage& Image, const std::vector<WideString>& Alts) {
  const size_t mark = std::char_traits<char16_t>::length(kAltMark);
  if (Image.Source.compare(0, mark, kAltMark) != 0) return;
  const size_t colon = Image.Source.find(u':', mark);
  size_t n = 0;
  for (size_t k = mark; k < colon && k < Image.Source.size(); ++k) n = n * 10 + (Image.Source[k] - u'0');
  if (colon != WideString::npos && n < Alts.size()) {
    Image.Alt = DecodeEntities(Alts[n]);
    Image.Source.erase(0, colon + 1);
  }
}

class TBuilder {
public:
  // Viewer, controls and texts are held by reference, so they must outlive the builder. One
  // builder serves one document, since the keys of FontCache mean nothing in another.
  TBuilder(const THTMLViewer& AViewer, const std::vector<WideString>& AControls, const std::vector<WideString>& AAlts)
      : Viewer(AViewer), Controls(AControls), Alts(AAlts) {
    LinkColor = ColorOf(QGuiApplication::palette().color(QPalette::Link));
  }

  // Walks a frame's parts in document order and appends a node for each to Out. Tables and plain
  // blocks go to their own methods; any other frame becomes a block that is filled by recursion.
  // The format of F itself is not read here, so the caller has to deal with it.
  void Frame(QTextFrame* F, std::vector<std::unique_ptr<THvNode>>& Out) {
    for (auto it = F->begin(); !it.atEnd(); ++it) {
      if (QTextFrame* child = it.currentFrame()) {
        if (auto* table = qobject_cast<QTextTable*>(child)) {
          Out.push_back(Table(table));
        } else {
          auto block = std::make_unique<THvNode>(hvnBlock);
          const QTextFrameFormat ff = child->frameFormat();
          block->Margin = {Px(ff.leftMargin()), Px(ff.topMargin()), Px(ff.rightMargin()), Px(ff.bottomMargin())};
          block->Padding = {Px(ff.padding()), Px(ff.padding()), Px(ff.padding()), Px(ff.padding())};
          block->BgColor = BrushColor(ff.background());
          Frame(child, block->Children);
          Out.push_back(std::move(block));
        }
      } else {
        Block(it.currentBlock(), Out);
      }
    }
  }

private:
  const THTMLViewer& Viewer;
  const std::vector<WideString>& Controls;
  const std::vector<WideString>& Alts;
  TRVColor LinkColor;

  // The fonts of the character formats met so far, by the format's number
  // in the document: a long page has few formats and many fragments.
  std::unordered_map<int, THvFont> FontCache;

  static Integer Px(qreal V) { return static_cast<Integer>(std::lround(V)); }

  // The returned reference stays good while later formats are added, because an unordered_map does
  // not move its elements.
  const THvFont& FontOfFormat(int Index, const QTextCharFormat& F) {
    auto found = FontCache.find(Index);
    if (found == FontCache.end()) found = FontCache.emplace(Index, Font(F)).first;
    return found->second;
  }

  THvFont Font(const QTextCharFormat& F) const {
    THvFont font;
    const QStringList families = F.fontFamilies().toStringList();
    font.Name = !families.isEmpty() ? FromQ(families.first()) : Viewer.DefFontName;
    // Fixed-pitch text gets the viewer's own font for it only when the page names no family.
    if (F.fontFixedPitch() && families.isEmpty()) font.Name = Viewer.DefPreFontName;
    if (F.hasProperty(QTextFormat::FontPointSize)) {
      font.Size = Px(F.fontPointSize());
    } else if (F.hasProperty(QTextFormat::FontPixelSize)) {
      // At 96 pixels and 72 points to the inch a pixel is 0.75 points: 16 pixels give 12 points.
      font.Size = Px(F.intProperty(QTextFormat::FontPixelSize) * 0.75);
    } else {
      // HTML's seven font sizes, 3 the default one.
      static const double kScale[] = {0.7, 0.8, 1.0, 1.2, 1.5, 2.0, 2.4};
      // The adjustment is relative to the default size, so 0, also the value when it is not set,
      // picks index 2 and the factor 1.0. With a default of 12, +1 gives 14.4, rounded to 14.
      const int k = std::clamp(F.intProperty(QTextFormat::FontSizeAdjustment) + 2, 0, 6);
      font.Size = Px(Viewer.DefFontSize * kScale[k]);
    }
    // A tiny size may have been rounded down to 0.
    if (font.Size <= 0) font.Size = Viewer.DefFontSize;
    if (F.fontWeight() >= 600) font.Style.Include(fsBold);
    if (F.fontItalic()) font.Style.Include(fsItalic);
    if (F.fontUnderline()) font.Style.Include(fsUnderline);
    if (F.fontStrikeOut()) font.Style.Include(fsStrikeOut);
    font.Color = BrushColor(F.foreground());
    if (F.isAnchor() && !F.anchorHref().isEmpty()) {
      font.Link = FromQ(F.anchorHref());
      // The reader gives links the application's link colour unless the
      // page names one; the viewer's own link colour stands in for it.
      if (font.Color == rvclNone || font.Color == LinkColor) font.Color = Viewer.DefHotSpotColor;
    }
    // Comes after the link test, which has to see rvclNone to know that the page gave the link no
    // colour.
    if (font.Color == rvclNone) font.Color = Viewer.DefFontColor;
    font.BackColor = BrushColor(F.background());
    if (F.verticalAlignment() == QTextCharFormat::AlignSubScript) font.Shift = -1;
    if (F.verticalAlignment() == QTextCharFormat::AlignSuperScript) font.Shift = 1;
    font.Charset = Viewer.CharSet;
    return font;
  }

  // One text block: a horizontal line, a list item or a block of sections
  // (a line break starts the next section).
  void Block(const QTextBlock& B, std::vector<std::unique_ptr<THvNode>>& Out) {
    const QTextBlockFormat bf = B.blockFormat();
    // The reader marks a horizontal line by this property on an otherwise ordinary block, so it is
    // tested before any text is looked for.
    if (bf.hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth)) {
      auto line = std::make_unique<THvNode>(hvnHorzLine);
      line->LineColor = BrushColor(bf.background());
      Out.push_back(std::move(line));
      return;
    }
    auto block = std::make_unique<THvNode>(hvnBlock);
    // Each level of block indent counts as 40 pixels on top of the left margin.
    block->Margin = {Px(bf.leftMargin() + bf.indent() * 40), Px(bf.topMargin()), Px(bf.rightMargin()),
                     Px(bf.bottomMargin())};
    block->BgColor = BrushColor(bf.background());
    block->Align = JustifyOf(bf.alignment());
    Sections(B, *block);
    if (QTextList* list = B.textList()) {
      auto item = std::make_unique<THvNode>(hvnListItem);
      const QTextListFormat lf = list->format();
      switch (lf.style()) {
        case QTextListFormat::ListCircle: item->Bullet = hvlCircle; break;
        case QTextListFormat::ListSquare: item->Bullet = hvlSquare; break;
        case QTextListFormat::ListDecimal: item->Bullet = hvlDecimal; break;
        case QTextListFormat::ListLowerAlpha: item->Bullet = hvlLowerAlpha; break;
        case QTextListFormat::ListUpperAlpha: item->Bullet = hvlUpperAlpha; break;
        case QTextListFormat::ListLowerRoman: item->Bullet = hvlLowerRoman; break;
        case QTextListFormat::ListUpperRoman: item->Bullet = hvlUpperRoman; break;
        default: item->Bullet = hvlDisc; break;
      }
      // The first list level has indent 1 and adds nothing; the second gives 40 pixels, the third
      // 80.
      item->Indent = std::max(0, lf.indent() - 1) * 40;
      item->StartNumber = 1;
      // (the first item compared, not counted: counting is a walk over the list's items)
      item->FirstOfList = list->count() > 0 && list->item(0) == B;
      // The bullet takes the font in which the item's text starts. The block's own character
      // format serves when the first section has no font, as with an empty item.
      item->ItemFont = Font(B.charFormat());
      if (!block->Children.empty() && !block->Children.front()->Fonts.empty())
        item->ItemFont = block->Children.front()->Fonts.front().Font;
      // The item carries the indent itself; a left margin on its inner block would shift the text
      // a second time.
      block->Margin.Left = 0;
      item->Children.push_back(std::move(block));
      Out.push_back(std::move(item));
      return;
    }
    Out.push_back(std::move(block));
  }

  // Goes through the block's fragments unit by unit, so positions in Fonts, Images and Controls
  // count UTF-16 units from the start of their section. At least one section is added, even for an
  // empty block.
  void Sections(const QTextBlock& B, THvNode& Block) {
    auto section = std::make_unique<THvNode>(hvnSection);
    const THvJustify justify = JustifyOf(B.blockFormat().alignment());
    section->Justify = justify;
    // Blanks at a line's end show nothing (the reader may keep some).
    auto finish = [&] {
      // Only plain blanks are cut; no-break spaces stay, and so do the characters that stand for
      // images and controls.
      while (!section->Text.empty() && section->Text.back() == u' ') {
        const Integer last = static_cast<Integer>(section->Text.size()) - 1;
        section->Text.pop_back();
        // A font change that began at the removed blank would point past the end of the text. In a
        // section of blanks alone this empties Fonts altogether.
        if (!section->Fonts.empty() && section->Fonts.back().Pos == last) section->Fonts.pop_back();
      }
      Block.Children.push_back(std::move(section));
    };
    auto flush = [&] {
      // finish() moves the section away, so a new one must be in place before the loop touches it
      // again.
      finish();
      section = std::make_unique<THvNode>(hvnSection);
      section->Justify = justify;
    };
    for (auto it = B.begin(); !it.atEnd(); ++it) {
      const QTextFragment frag = it.fragment();
      if (!frag.isValid()) continue;
      const QTextCharFormat cf = frag.charFormat();
      const QString text = frag.text();
      const THvFont& font = FontOfFormat(frag.charFormatIndex(), cf);
      // A fragment has one font: it is compared with the section's last at
      // the fragment's first character and after each line break.
      bool fontNoted = false;
      for (qsizetype k = 0; k < text.size(); ++k) {
        const char16_t c = text[k].unicode();
        if (c == 0x2028) {
          flush();
          // The new section has no fonts yet, so the running fragment's font must be noted again,
          // at position 0.
          fontNoted = false;
          continue;
        }
        const Integer pos = static_cast<Integer>(section->Text.size());
        if (!fontNoted) {
          // Neighbouring fragments may differ in ways THvFont does not keep; if their fonts
          // compare equal, no change is recorded.
          if (section->Fonts.empty() || !(section->Fonts.back().Font == font)) section->Fonts.push_back({pos, font});
          fontNoted = true;
        }
        if (c == QChar::ObjectReplacementCharacter && cf.isImageFormat()) {
          const QTextImageFormat im = cf.toImageFormat();
          THvImage image{pos, FromQ(im.name()), Px(im.width()), Px(im.height()),
                         im.verticalAlignment() == QTextCharFormat::AlignMiddle, WideString()};
          TakeAltMark(image, Alts);
          section->Images.push_back(image);
        } else if (c >= kControlBase && c <= kControlLast && static_cast<size_t>(c - kControlBase) < Controls.size()) {
          section->Controls.push_back({pos, Controls[c - kControlBase]});
        }
        // Placeholders are appended too, which keeps each Pos in step with the text.
        section->Text += c;
      }
    }
    finish();
  }

  // Returns a table block that carries width, alignment and margins, with the table itself as its
  // child. Cells are filled through Block and, for nested tables, through this method again.
  std::unique_ptr<THvNode> Table(QTextTable* T) {
    const QTextTableFormat tf = T->format();
    auto block = std::make_unique<THvNode>(hvnTableBlock);
    block->Width = LengthOf(tf.width());
    block->Align = JustifyOf(tf.alignment());
    block->Margin = {Px(tf.leftMargin()), Px(tf.topMargin()), Px(tf.rightMargin()), Px(tf.bottomMargin())};
    auto node = std::make_unique<THvNode>(hvnTable);
    node->Table = std::make_unique<THvTable>();
    THvTable& table = *node->Table;
    table.BgColor = BrushColor(tf.background());
    table.BorderWidth = Px(tf.border());
    table.CellSpacingH = table.CellSpacingV = table.BorderSpacing = Px(tf.cellSpacing());
    table.CellPadding = Px(tf.cellPadding());
    table.LightColor = table.DarkColor = BrushColor(tf.borderBrush());
    const QList<QTextLength> widths = tf.columnWidthConstraints();
    for (int r = 0; r < T->rows(); ++r) {
      std::vector<THvCell> row;
      for (int c = 0; c < T->columns(); ++c) {
        const QTextTableCell cell = T->cellAt(r, c);
        THvCell hc;
        // For a place covered by a span, cellAt returns the spanning cell with its own position.
        // With a cell at row 0, column 0 that spans two columns, asking for column 1 yields column
        // 0, so that place is marked as covered. Each row thus keeps one entry per column.
        if (!cell.isValid() || cell.row() != r || cell.column() != c) {
          hc.Present = false;
          row.push_back(std::move(hc));
          continue;
        }
        hc.ColSpan = cell.columnSpan();
        hc.RowSpan = cell.rowSpan();
        // The list of widths may be shorter than the number of columns; a cell without an entry
        // keeps "not given".
        if (c < widths.size()) hc.Width = LengthOf(widths[c]);
        const QTextTableCellFormat cf = cell.format().toTableCellFormat();
        hc.BgColor = BrushColor(cf.background());
        switch (cf.verticalAlignment()) {
          case QTextCharFormat::AlignTop: hc.VAlign = hvVAlignTop; break;
          case QTextCharFormat::AlignMiddle: hc.VAlign = hvVAlignMiddle; break;
          case QTextCharFormat::AlignBottom: hc.VAlign = hvVAlignBottom; break;
          default: break;
        }
        const bool borders = table.BorderWidth > 0;
        // The table's border width decides for all four sides of each cell, replacing the default
        // of true.
        for (bool& b : hc.Border) b = borders;
        hc.BorderColor = hc.BorderLightColor = table.DarkColor;
        const QString bgImage = cf.stringProperty(QTextFormat::BackgroundImageUrl);
        if (!bgImage.isEmpty()) hc.BackgroundImage = FromQ(bgImage);
        for (auto it = cell.begin(); !it.atEnd(); ++it) {
          if (QTextFrame* child = it.currentFrame()) {
            if (auto* inner = qobject_cast<QTextTable*>(child)) hc.Blocks.push_back(Table(inner));
          } else {
            Block(it.currentBlock(), hc.Blocks);
          }
        }
        row.push_back(std::move(hc));
      }
      table.Rows.push_back(std::move(row));
    }
    block->Children.push_back(std::move(node));
    return block;
  }
};

}  // namespace hvparse

bool HvParseHtmlColor(const WideString& Text, TRVColor& Color) {
  const QColor c = QColor::fromString(hvparse::ToQ(Text));
  // TRVColor has no room for alpha, so a colour that is not fully opaque, such as "transparent",
  // is refused. Color is left untouched on failure.
  if (!c.isValid() || c.alpha() != 255) return false;
  Color = hvparse::ColorOf(c);
  return true;
}

// The same palette colour that TBuilder compares link fonts with.
TRVColor HvLinkColor() { return hvparse::ColorOf(QGuiApplication::palette().color(QPalette::Link)); }

// Defined here because THvTable is only declared where THvNode is; deleting the table needs the
// full type.
THvNode::~THvNode() = default;

// Puts back the defaults the structure starts with and frees the whole tree, so pointers into
// Blocks end here.
void THvDocument::Clear() {
  BgColor = rvclNone;
  BackgroundImage.clear();
  BackgroundPlacement = hvBackgroundTiled;
  Blocks.clear();
}

THTMLViewer::THTMLViewer(TComponent* AOwner) : TWinControl(AOwner) {}
THTMLViewer::~THTMLViewer() = default;

void THTMLViewer::Clear() { FDocument.Clear(); }

void THTMLViewer::LoadFromString(const AnsiString& Html) {
  // Where char is signed, the byte 0xEF reads as a negative number and would not match without the
  // cast.
  if (Html.size() >= 3 && static_cast<unsigned char>(Html[0]) == 0xEF && static_cast<unsigned char>(Html[1]) == 0xBB &&
      static_cast<unsigned char>(Html[2]) == 0xBF) {
    LoadFromText(UTF8Decode(Html.substr(3)));
    return;
  }
  LoadFromText(RVIsValidUtf8(Html) ? UTF8Decode(Html) : SystemAnsiToWide(Html));
}

void THTMLViewer::LoadFromText(const WideString& Html) {
  FDocument.Clear();
  FReadDirectly = false;
  // Fonts, metrics and palette used below need Qt's application object, so this comes before them.
  vcl::EnsureApplication();
  std::vector<WideString> controls, alts;
  const WideString prepared =
      hvparse::ReplaceColorNames(hvparse::ReplaceFormControls(Html, controls, alts), OnColorName);
  // Lengths in ex and em where the page sets no font: the window layer's
  // reader measures them in the application's font.
  const QFontMetrics metrics(QGuiApplication::font());
  const THvFontMetrics direct{metrics.xHeight(), metrics.height()};
  // The page must have no controls for the direct reader. If it declines, the code below appends
  // the body to Blocks, so being the first block depends on FDocument having none at that point.
  if (ReaderUse == hvrChoose && controls.empty() &&
      HvReadDirect(prepared, *this, [&](THvImage& Image) { hvparse::TakeAltMark(Image, alts); }, FDocument, direct)) {
    FReadDirectly = true;
    return;
  }
  // Lives only for this call; the builder copies what it needs into the tree.
  QTextDocument doc;
  QFont font(hvparse::ToQ(DefFontName));
  // Qt accepts only point sizes above 0.
  font.setPointSize(std::max<Integer>(1, DefFontSize));
  doc.setDefaultFont(font);
  doc.setHtml(hvparse::ToQ(prepared));
  QTextFrame* root = doc.rootFrame();
  const QTextFrameFormat rf = root->frameFormat();
  // The page's background sits on the root frame, which Frame() does not read.
  FDocument.BgColor = hvparse::BrushColor(rf.background());
  if (FDocument.BgColor == rvclNone) FDocument.BgColor = DefBackground;
  const QString bgImage = rf.stringProperty(QTextFormat::BackgroundImageUrl);
  if (!bgImage.isEmpty()) FDocument.BackgroundImage = hvparse::FromQ(bgImage);
  auto body = std::make_unique<THvNode>(hvnBody);
  body->Margin = {MarginWidth, MarginHeight, MarginWidth, MarginHeight};
  hvparse::TBuilder builder(*this, controls, alts);
  builder.Frame(root, body->Children);
  FDocument.Blocks.push_back(std::move(body));
}
