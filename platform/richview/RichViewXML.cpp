/*
 * Turns a rich-text document into one XML body and reads such a body back, whole or as an
 * insertion into an existing document. Saving builds a pugixml tree of background, styles and
 * items, then writes it as UTF-8. Loading runs the other way: the bytes are brought to an encoding
 * the parser can read, parsed, checked for the root element, then read as styles first and items
 * second, because items name their styles by position in those lists. Tables make the item reader
 * and writer recursive, since a cell is itself an item list. Damaged values raise ERichViewError,
 * while unknown elements among the items are passed over.
 */
#include "platform/richview/RichViewXML.h"

#include <QByteArray>
#include <pugixml.hpp>

#include <cstring>
#include <sstream>

#include "platform/rtl/CodePages.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unicode.h"
#include "platform/richview/RVControls.h"
#include "platform/richview/RVGraphics.h"
#include "platform/richview/RVStoredBytes.h"
#include "platform/vcl/Graphics.h"

namespace {

// Marked noreturn so that the readers below can call it in the middle of a check and carry on as
// if the value were good, with no dummy return.
[[noreturn]] void Bad(const AnsiString& What) { throw ERichViewError("The stored body is not valid: " + What); }

// ---- text that XML can carry

// Whether XML 1.0 carries the text unchanged: no control characters but tab
// and line feed (and those two only in element text, since readers normalise
// them in attribute values), no lone surrogates, no U+FFFE or U+FFFF.
bool Carriable(const WideString& s, bool InAttribute) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char16_t c = s[i];
    if (c < 0x20 && (InAttribute || (c != u'\t' && c != u'\n'))) return false;
    if (c == 0xFFFE || c == 0xFFFF) return false;
    // A high surrogate passes only with a low one right after it, and the extra step of i then
    // skips that low half. D83D DE00 is accepted as a pair, while DE00 met by itself reaches the
    // branch below and fails.
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 >= s.size() || s[i + 1] < 0xDC00 || s[i + 1] > 0xDFFF) return false;
      ++i;
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      return false;
    }
  }
  return true;
}

// Writes four digits for each UTF-16 unit, highest first, so "A" becomes 0041. It works on units
// and not on characters, so lone surrogates and control characters come through unchanged.
AnsiString Hex16(const WideString& s) {
  static const char digits[] = "0123456789ABCDEF";
  AnsiString out;
  out.reserve(s.size() * 4);
  for (char16_t c : s)
    for (int shift = 12; shift >= 0; shift -= 4) out += digits[(c >> shift) & 15];
  return out;
}

// Gives -1 for anything but a hexadecimal digit. Lower case is taken too, although the writers
// here produce upper case.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The inverse of Hex16. Blanks count as wrong digits, so the text must be digits from end to end;
// empty text gives an empty string.
WideString UnHex16(const char* s) {
  const std::size_t n = std::strlen(s);
  if (n % 4 != 0) Bad("hexadecimal text of a wrong length");
  WideString out(n / 4, u'\0');
  for (std::size_t i = 0; i < n; ++i) {
    const int d = HexDigit(s[i]);
    if (d < 0) Bad("hexadecimal text with a wrong digit");
    // Four digits share one unit, which starts at zero and is shifted left by four bits per digit:
    // 0041 passes through 0, 0, 4 and ends as 0x41.
    out[i / 4] = static_cast<char16_t>((out[i / 4] << 4) | d);
  }
  return out;
}

AnsiString Utf8(const WideString& s) { return UTF8Encode(s); }
WideString Wide(const char* s) { return UTF8Decode(s); }

// The attribute's name tells the reader which form was used: a tag with a line feed in it is
// written as "taghex" and a plain one as "tag". Code that tests for an attribute written here has
// to look for both names.
void SetWide(pugi::xml_node n, const char* Name, const WideString& Value) {
  if (Carriable(Value, true))
    n.append_attribute(Name).set_value(Utf8(Value).c_str());
  else
    n.append_attribute((AnsiString(Name) + "hex").c_str()).set_value(Hex16(Value).c_str());
}

// The plain attribute is tried before the hexadecimal one. Default stands for a missing attribute
// only: one that is present but empty gives an empty string.
WideString GetWide(pugi::xml_node n, const char* Name, const WideString& Default = WideString()) {
  if (auto a = n.attribute(Name)) return Wide(a.value());
  if (auto a = n.attribute((AnsiString(Name) + "hex").c_str())) return UnHex16(a.value());
  return Default;
}

// 8-bit text in the system code page goes through its wide form, which
// keeps every byte.
void SetAnsi(pugi::xml_node n, const char* Name, const AnsiString& Value) { SetWide(n, Name, SystemAnsiToWide(Value)); }
AnsiString GetAnsi(pugi::xml_node n, const char* Name) { return WideToSystemAnsi(GetWide(n, Name)); }

// File names are UTF-8 bytes; others are written byte by byte.
void SetFileName(pugi::xml_node n, const char* Name, const AnsiString& Value) {
  // Decoding and encoding again gives the same bytes only when the name is well-formed UTF-8, so
  // this comparison finds names that would be altered by being written as text.
  if (UTF8Encode(UTF8Decode(Value)) == Value && Carriable(UTF8Decode(Value), true)) {
    n.append_attribute(Name).set_value(Value.c_str());
  } else {
    static const char digits[] = "0123456789ABCDEF";
    AnsiString hex;
    // The unsigned type matters: with a signed char, bytes from 0x80 up would give a negative
    // index into digits. Byte 0xE9 becomes E9 in an attribute whose name ends in "bytes".
    for (unsigned char c : Value) {
      hex += digits[c >> 4];
      hex += digits[c & 15];
    }
    n.append_attribute((AnsiString(Name) + "bytes").c_str()).set_value(hex.c_str());
  }
}

// The counterpart of SetFileName: the plain attribute first, then the byte form, two digits to a
// byte. With neither there the name is empty.
AnsiString GetFileName(pugi::xml_node n, const char* Name) {
  if (auto a = n.attribute(Name)) return a.value();
  if (auto a = n.attribute((AnsiString(Name) + "bytes").c_str())) {
    const std::size_t len = std::strlen(a.value());
    if (len % 2) Bad("byte text of a wrong length");
    AnsiString out;
    for (std::size_t i = 0; i < len; i += 2) {
      const int hi = HexDigit(a.value()[i]), lo = HexDigit(a.value()[i + 1]);
      if (hi < 0 || lo < 0) Bad("byte text with a wrong digit");
      out += static_cast<char>(hi * 16 + lo);
    }
    return out;
  }
  return AnsiString();
}

// Takes 64 bits so that colours, enumerations, bytes and plain integers can all be written through
// this one function.
void SetInt(pugi::xml_node n, const char* Name, Int64 Value) {
  n.append_attribute(Name).set_value(std::to_string(Value).c_str());
}

// A decimal number in the range, or the default when the attribute is absent.
Int64 GetNumber(pugi::xml_node n, const char* Name, Int64 Default, Int64 Min, Int64 Max) {
  auto a = n.attribute(Name);
  // The default is handed back without the range test, so a caller has to pass one that is valid
  // for its own use.
  if (!a) return Default;
  const char* s = a.value();
  bool negative = *s == '-';
  if (negative) ++s;
  // Catches both an empty value and a minus sign with nothing after it. A plus sign or a blank
  // fails in the loop below.
  if (!*s) Bad(AnsiString("the number of ") + Name);
  Int64 v = 0;
  for (; *s; ++s) {
    // The size is tested before the multiplication. A value that passes is at most 100000000000,
    // so the next step stays near 1000000000000, far inside 64 bits, however many digits follow.
    if (*s < '0' || *s > '9' || v > 100000000000LL) Bad(AnsiString("the number of ") + Name);
    v = v * 10 + (*s - '0');
  }
  if (negative) v = -v;
  // The range is applied after the sign, so Min and Max are the limits of the final value and may
  // be negative.
  if (v < Min || v > Max) Bad(AnsiString("the value of ") + Name);
  return v;
}

// The 32-bit limits are what makes the cast lossless: 2147483648 raises an error and does not wrap
// to a negative number.
Integer GetInt(pugi::xml_node n, const char* Name, Integer Default) {
  return static_cast<Integer>(GetNumber(n, Name, Default, INT32_MIN, INT32_MAX));
}

// Accepts numbers only, 0 or 1; the word "true" or the number 2 counts as damage.
bool GetBool(pugi::xml_node n, const char* Name, bool Default) { return GetNumber(n, Name, Default ? 1 : 0, 0, 1) != 0; }

// Last must be the highest enumerator of E, as the range from 0 to Last is the only check before
// the cast. An enumerator added at the end of an enumeration needs the callers' Last moved with
// it, or stored values of it are refused.
template <class E>
E GetEnum(pugi::xml_node n, const char* Name, E Default, E Last) {
  return static_cast<E>(GetNumber(n, Name, Default, 0, Last));
}

void SetBool(pugi::xml_node n, const char* Name, bool Value) { SetInt(n, Name, Value ? 1 : 0); }

AnsiString ToBase64(const AnsiString& Bytes) {
  // fromRawData refers to the caller's bytes without copying them. That holds here because the
  // encoding is finished within this one expression, while Bytes is still alive.
  const QByteArray b = QByteArray::fromRawData(Bytes.data(), static_cast<qsizetype>(Bytes.size())).toBase64();
  return AnsiString(b.constData(), static_cast<std::size_t>(b.size()));
}

AnsiString FromBase64(const char* Text) {
  // Blanks and line breaks around the data are cut off first, because the strict decoding below
  // would take them for errors.
  QByteArray in(Text);
  in = in.trimmed();
  // The abort option makes a foreign character fail the load. Without it Qt skips such characters
  // and damaged data would decode to different bytes unnoticed.
  auto result = QByteArray::fromBase64Encoding(in, QByteArray::AbortOnBase64DecodingErrors);
  if (!result) Bad("base64 data");
  return AnsiString(result.decoded.constData(), static_cast<std::size_t>(result.decoded.size()));
}

// ---- pictures

void WriteImage(pugi::xml_node Parent, const char* Element, const TGraphic& g) {
  // The class name goes beside the bytes because ReadImage needs it to choose the kind of graphic
  // that can take them.
  auto n = Parent.append_child(Element);
  n.append_attribute("class").set_value(RVGraphicClassName(g).c_str());
  n.text().set(ToBase64(RVGraphicBytes(g)).c_str());
}

// Reads what WriteImage wrote. The class is required here, unlike for picture items, where a
// missing class stands for an item without a graphic.
std::unique_ptr<TGraphic> ReadImage(pugi::xml_node n) {
  const AnsiString cls = n.attribute("class").value();
  if (cls.empty()) Bad("a picture without class");
  const AnsiString bytes = FromBase64(n.text().get());
  if (auto g = RVCreateGraphic(cls, bytes)) return g;
  // A kind nothing here knows keeps its bytes and class name.
  return std::make_unique<TRVStoredGraphic>(cls, bytes);
}

// ---- styles

void WriteFontStyle(pugi::xml_node n, TFontStyles s) {
  // Only styles that are set are written; ReadFontStyle takes a missing attribute as not set, so
  // the two have to keep that default in common.
  if (s.Contains(fsBold)) SetBool(n, "bold", true);
  if (s.Contains(fsItalic)) SetBool(n, "italic", true);
  if (s.Contains(fsUnderline)) SetBool(n, "underline", true);
  if (s.Contains(fsStrikeOut)) SetBool(n, "strikeout", true);
}

TFontStyles ReadFontStyle(pugi::xml_node n) {
  TFontStyles s;
  if (GetBool(n, "bold", false)) s.Include(fsBold);
  if (GetBool(n, "italic", false)) s.Include(fsItalic);
  if (GetBool(n, "underline", false)) s.Include(fsUnderline);
  if (GetBool(n, "strikeout", false)) s.Include(fsStrikeOut);
  return s;
}

// The four sides become attributes of the element passed in, not of a child, so that element must
// not use left, top, right or bottom for anything else.
void WriteRectAttrs(pugi::xml_node n, const TRVRect& r) {
  SetInt(n, "left", r.Left);
  SetInt(n, "top", r.Top);
  SetInt(n, "right", r.Right);
  SetInt(n, "bottom", r.Bottom);
}

TRVRect ReadRectAttrs(pugi::xml_node n) {
  TRVRect r;
  r.Left = GetInt(n, "left", 0);
  r.Top = GetInt(n, "top", 0);
  r.Right = GetInt(n, "right", 0);
  r.Bottom = GetInt(n, "bottom", 0);
  return r;
}

// The order of the three lists is part of the format: items store a style as its index, so the
// third textstyle element is style 2 when read back.
void WriteStyles(pugi::xml_node root, const TRVStyle& style, bool Names) {
  auto ts = root.append_child("textstyles");
  for (const auto& s : style.TextStyles) {
    auto n = ts.append_child("textstyle");
    // Without names the attribute is left out altogether, and the reader keeps the name a newly
    // made style has.
    if (Names) SetWide(n, "name", s.StyleName);
    SetWide(n, "font", s.FontName);
    SetInt(n, "size", s.Size);
    SetInt(n, "color", s.Color);
    SetInt(n, "backcolor", s.BackColor);
    WriteFontStyle(n, s.Style);
    SetBool(n, "overline", s.Overline);
    SetInt(n, "vshift", s.VShift);
    SetBool(n, "jump", s.Jump);
    SetBool(n, "unicode", s.Unicode);
    SetInt(n, "hovercolor", s.HoverColor);
    SetInt(n, "hoverbackcolor", s.HoverBackColor);
    SetBool(n, "standard", s.Standard);
    SetInt(n, "charset", s.Charset);
  }
  auto ps = root.append_child("parastyles");
  for (const auto& s : style.ParaStyles) {
    auto n = ps.append_child("parastyle");
    if (Names) SetWide(n, "name", s.StyleName);
    SetInt(n, "align", s.Alignment);
    SetInt(n, "firstindent", s.FirstIndent);
    SetInt(n, "leftindent", s.LeftIndent);
    SetInt(n, "rightindent", s.RightIndent);
    SetInt(n, "spacebefore", s.SpaceBefore);
    SetInt(n, "spaceafter", s.SpaceAfter);
    SetInt(n, "linespacing", s.LineSpacing);
    SetInt(n, "linespacingtype", s.LineSpacingType);
    SetBool(n, "nowrap", s.NoWrap);
    SetBool(n, "rtl", s.RightToLeft);
    SetBool(n, "standard", s.Standard);
    auto b = n.append_child("border");
    SetInt(b, "style", s.Border.Style);
    SetInt(b, "color", s.Border.Color);
    SetInt(b, "width", s.Border.Width);
    SetInt(b, "internalwidth", s.Border.InternalWidth);
    WriteRectAttrs(b, s.Border.BorderOffsets);
    SetInt(b, "sides", s.Border.VisibleBorders);
    auto g = n.append_child("background");
    SetInt(g, "color", s.Background.Color);
    WriteRectAttrs(g, s.Background.BorderOffsets);
    // Tab stops follow as direct children of the paragraph style, beside its border and
    // background, and the reader collects them by element name.
    for (const auto& t : s.Tabs) {
      auto tab = n.append_child("tab");
      SetInt(tab, "pos", t.Position);
      SetInt(tab, "align", t.Align);
    }
  }
  auto ls = root.append_child("liststyles");
  for (const auto& s : style.ListStyles) {
    auto n = ls.append_child("liststyle");
    if (Names) SetWide(n, "name", s.StyleName);
    SetBool(n, "standard", s.Standard);
    for (const auto& l : s.Levels) {
      auto v = n.append_child("level");
      SetInt(v, "type", l.ListType);
      SetWide(v, "format", l.FormatString);
      SetWide(v, "font", l.FontName);
      SetInt(v, "fontsize", l.FontSize);
      SetInt(v, "fontcolor", l.FontColor);
      WriteFontStyle(v, l.FontStyle);
      SetInt(v, "firstindent", l.FirstIndent);
      SetInt(v, "leftindent", l.LeftIndent);
      SetInt(v, "markerindent", l.MarkerIndent);
      SetInt(v, "startfrom", l.StartFrom);
    }
  }
}

bool Named(pugi::xml_node n, const char* Name) { return std::strcmp(n.name(), Name) == 0; }

// A list whose element is missing leaves that part of the style sheet as it was. Each list is
// built apart and moved in when complete, but an error in a later list leaves the earlier ones
// already replaced, so the callers pass a copy.
void ReadStyles(pugi::xml_node root, TRVStyle& style) {
  if (auto ts = root.child("textstyles")) {
    std::vector<TFontInfo> list;
    for (auto n : ts.children("textstyle")) {
      // Starting from a new TFontInfo gives the defaults for missing attributes; nothing is taken
      // over from the style that stood at this index before.
      TFontInfo s;
      s.StyleName = GetWide(n, "name", s.StyleName);
      s.FontName = GetWide(n, "font", s.FontName);
      s.Size = GetInt(n, "size", s.Size);
      s.Color = GetInt(n, "color", s.Color);
      s.BackColor = GetInt(n, "backcolor", s.BackColor);
      s.Style = ReadFontStyle(n);
      s.Overline = GetBool(n, "overline", false);
      s.VShift = GetInt(n, "vshift", 0);
      s.Jump = GetBool(n, "jump", false);
      s.Unicode = GetBool(n, "unicode", false);
      s.HoverColor = GetInt(n, "hovercolor", s.HoverColor);
      s.HoverBackColor = GetInt(n, "hoverbackcolor", s.HoverBackColor);
      s.Standard = GetBool(n, "standard", true);
      // The range of 0 to 255 is that of a Byte, so the cast cannot cut the number.
      s.Charset = static_cast<Byte>(GetNumber(n, "charset", s.Charset, 0, 255));
      list.push_back(std::move(s));
    }
    // An empty list is not taken over: StyleOr0 sends bad numbers to style 0, so at least one text
    // style has to remain. Paragraph styles follow the same rule below.
    if (!list.empty()) style.TextStyles = std::move(list);
  }
  if (auto ps = root.child("parastyles")) {
    std::vector<TParaInfo> list;
    for (auto n : ps.children("parastyle")) {
      TParaInfo s;
      s.StyleName = GetWide(n, "name", s.StyleName);
      s.Alignment = GetEnum(n, "align", rvaLeft, rvaJustify);
      s.FirstIndent = GetInt(n, "firstindent", 0);
      s.LeftIndent = GetInt(n, "leftindent", 0);
      s.RightIndent = GetInt(n, "rightindent", 0);
      s.SpaceBefore = GetInt(n, "spacebefore", 0);
      s.SpaceAfter = GetInt(n, "spaceafter", 0);
      s.LineSpacing = GetInt(n, "linespacing", 100);
      s.LineSpacingType = GetEnum(n, "linespacingtype", rvlsPercent, rvlsSpaceBetween);
      s.NoWrap = GetBool(n, "nowrap", false);
      s.RightToLeft = GetBool(n, "rtl", false);
      s.Standard = GetBool(n, "standard", true);
      if (auto b = n.child("border")) {
        s.Border.Style = GetEnum(b, "style", rvbNone, rvbThickOutside);
        s.Border.Color = GetInt(b, "color", s.Border.Color);
        s.Border.Width = GetInt(b, "width", s.Border.Width);
        s.Border.InternalWidth = GetInt(b, "internalwidth", s.Border.InternalWidth);
        s.Border.BorderOffsets = ReadRectAttrs(b);
        // VisibleBorders is a set of side bits with rvsideAll as its highest value. A missing
        // attribute means all sides.
        s.Border.VisibleBorders = static_cast<Byte>(GetNumber(b, "sides", rvsideAll, 0, rvsideAll));
      }
      if (auto g = n.child("background")) {
        s.Background.Color = GetInt(g, "color", rvclNone);
        s.Background.BorderOffsets = ReadRectAttrs(g);
      }
      TRVTabInfos tabs;
      for (auto t : n.children("tab")) tabs.push_back({GetInt(t, "pos", 0), GetEnum(t, "align", rvtaLeft, rvtaCenter)});
      // The stops go through RVSortedTabs, so the order of the tab elements in the body need not
      // be relied on.
      s.Tabs = RVSortedTabs(std::move(tabs));
      list.push_back(std::move(s));
    }
    if (!list.empty()) style.ParaStyles = std::move(list);
  }
  if (auto ls = root.child("liststyles")) {
    std::vector<TRVListInfo> list;
    for (auto n : ls.children("liststyle")) {
      TRVListInfo s;
      s.StyleName = GetWide(n, "name", s.StyleName);
      s.Standard = GetBool(n, "standard", true);
      for (auto v : n.children("level")) {
        TRVListLevel l;
        l.ListType = GetEnum(v, "type", rvlstBullet, rvlstUpperRoman);
        l.FormatString = GetWide(v, "format", l.FormatString);
        l.FontName = GetWide(v, "font", l.FontName);
        l.FontSize = GetInt(v, "fontsize", l.FontSize);
        l.FontColor = GetInt(v, "fontcolor", l.FontColor);
        l.FontStyle = ReadFontStyle(v);
        l.FirstIndent = GetInt(v, "firstindent", 0);
        l.LeftIndent = GetInt(v, "leftindent", l.LeftIndent);
        l.MarkerIndent = GetInt(v, "markerindent", 0);
        l.StartFrom = GetInt(v, "startfrom", 1);
        s.Levels.push_back(std::move(l));
      }
      list.push_back(std::move(s));
    }
    // Unlike the two lists above, an empty one is taken over here, so a body whose liststyles
    // element has no children clears the list styles.
    style.ListStyles = std::move(list);
  }
}

// ---- items

const char* const KindNames[] = {"text",  "picture", "hotpicture", "bullet", "hotspot",
                                 "break", "control", "listmarker", "table"};

// Indexed by TRVStoredValue's kind, so the order must follow that enumeration. Place 0 is a
// filler: the reader starts its search at 1, and an empty type name therefore matches nothing.
const char* const ValueKindNames[] = {"", "integer", "boolean", "string", "widestring", "binary"};

// Declared ahead because tables and item lists write each other: a table's cells hold items, and
// one of those may be a table again.
void XmlWriteItems(pugi::xml_node parent, const TCustomRVData& Data);

void XmlWriteTable(pugi::xml_node n, const TRVTableItemInfo& t) {
  // The counts repeat what the row and cell elements show, and XmlReadTable refuses a table where
  // the two disagree.
  SetInt(n, "rows", t.RowCount());
  SetInt(n, "cols", t.ColCount());
  SetInt(n, "bestwidth", t.BestWidth);
  SetInt(n, "color", t.Color);
  SetInt(n, "bordercolor", t.BorderColor);
  SetInt(n, "borderlightcolor", t.BorderLightColor);
  SetInt(n, "cellbordercolor", t.CellBorderColor);
  SetInt(n, "cellborderlightcolor", t.CellBorderLightColor);
  SetInt(n, "borderwidth", t.BorderWidth);
  SetInt(n, "cellborderwidth", t.CellBorderWidth);
  SetInt(n, "cellhspacing", t.CellHSpacing);
  SetInt(n, "cellvspacing", t.CellVSpacing);
  SetInt(n, "borderhspacing", t.BorderHSpacing);
  SetInt(n, "bordervspacing", t.BorderVSpacing);
  SetInt(n, "cellpadding", t.CellPadding);
  SetInt(n, "backgroundstyle", t.BackgroundStyle);
  // The picture sits in an image element inside a wrapper, and the reader looks it up by both
  // names.
  if (t.BackgroundImage) WriteImage(n.append_child("tablebackground"), "image", *t.BackgroundImage);
  for (Integer r = 0; r < t.RowCount(); ++r) {
    auto row = n.append_child("row");
    for (Integer c = 0; c < t.ColCount(); ++c) {
      const auto* cell = t.Cells(r, c);
      // A null cell is a place covered by a neighbour's span. The placeholder keeps the columns in
      // step: in a row of two where the first cell spans both, the row holds a cell and a merged
      // element, which still makes two.
      if (!cell) {
        row.append_child("merged");
        continue;
      }
      auto e = row.append_child("cell");
      SetInt(e, "rowspan", cell->RowSpan);
      SetInt(e, "colspan", cell->ColSpan);
      SetInt(e, "color", cell->Color);
      SetInt(e, "bordercolor", cell->BorderColor);
      SetInt(e, "borderlightcolor", cell->BorderLightColor);
      SetInt(e, "bestwidth", cell->BestWidth);
      SetInt(e, "bestheight", cell->BestHeight);
      SetInt(e, "valign", cell->VAlign);
      SetInt(e, "sides", cell->VisibleBorders);
      SetInt(e, "backgroundstyle", cell->BackgroundStyle);
      // This element stands among the cell's items. The item reader passes over it because its
      // name is not one of the item kinds.
      if (cell->BackgroundImage) WriteImage(e.append_child("cellbackground"), "image", *cell->BackgroundImage);
      XmlWriteItems(e, *cell);
    }
  }
}

void XmlWriteItems(pugi::xml_node parent, const TCustomRVData& Data) {
  for (const auto& p : Data.Items()) {
    const auto& item = *p;
    // The kind is the index into KindNames, so that array has to keep the order of TRVItemKind;
    // KindOf searches the same array on the way back.
    auto n = parent.append_child(KindNames[item.Kind]);
    SetInt(n, "para", item.ParaNo);
    // The start of a paragraph takes precedence over the start of a line, as in the reader. An
    // item with neither gets no start attribute and continues the line before it.
    if (item.ParaStart)
      n.append_attribute("start").set_value("para");
    else if (item.LineStart)
      n.append_attribute("start").set_value("line");
    if (item.PageBreakBefore) SetBool(n, "pagebreak", true);
    if (!item.Tag.empty()) SetWide(n, "tag", item.Tag);
    // The name is written even when empty, since the attribute being there is what tells the
    // reader that the item has a checkpoint.
    if (item.Checkpoint) {
      SetWide(n, "checkpoint", item.Checkpoint->Name);
      if (item.Checkpoint->RaiseEvent) SetBool(n, "checkpointevent", true);
    }
    switch (item.Kind) {
      case rvkText: {
        SetInt(n, "style", item.StyleNo);
        // Written only when false, so the reader's default has to stay true.
        if (!item.Unicode) SetBool(n, "unicode", false);
        const WideString text = item.TextW();
        // One character XML cannot carry, such as a carriage return, sends the item's whole text
        // to the hexadecimal form; the hex attribute tells the reader which of the two it has.
        if (Carriable(text, false)) {
          n.text().set(Utf8(text).c_str());
        } else {
          SetBool(n, "hex", true);
          n.text().set(Hex16(text).c_str());
        }
        break;
      }
      case rvkPicture:
      case rvkHotPicture:
        // An item without a graphic gets neither class nor data, and the missing class is how the
        // reader knows to leave the graphic null.
        if (item.Graphic) n.append_attribute("class").set_value(RVGraphicClassName(*item.Graphic).c_str());
        SetInt(n, "valign", item.VAlign);
        SetInt(n, "width", item.ImageWidth);
        SetInt(n, "height", item.ImageHeight);
        if (!item.FileName.empty()) SetFileName(n, "filename", item.FileName);
        if (!item.Alt.empty()) SetWide(n, "alt", item.Alt);
        if (item.Graphic) n.text().set(ToBase64(RVGraphicBytes(*item.Graphic)).c_str());
        break;
      case rvkBullet: SetInt(n, "index", item.ImageIndex); break;
      case rvkHotspot:
        SetInt(n, "index", item.ImageIndex);
        SetInt(n, "hotindex", item.HotImageIndex);
        break;
      case rvkBreak:
        SetInt(n, "color", item.BreakColor);
        SetInt(n, "width", item.BreakWidth);
        SetInt(n, "style", item.BreakStyle);
        break;
      case rvkControl: {
        // An item whose control is null is still written, with an empty class and no values, so
        // its paragraph attributes stay in the body.
        n.append_attribute("class").set_value(item.Control ? item.Control->ClassName().c_str() : "");
        SetInt(n, "valign", item.VAlign);
        if (!item.Control) break;
        for (const auto& v : RVWriteControlValues(*item.Control)) {
          auto e = n.append_child("value");
          e.append_attribute("name").set_value(v.Name.c_str());
          e.append_attribute("type").set_value(ValueKindNames[v.Kind]);
          switch (v.Kind) {
            // Both kinds use IntValue, a boolean as a number; the type attribute keeps them apart
            // for the reader.
            case TRVStoredValue::svInteger:
            case TRVStoredValue::svBoolean: SetInt(e, "value", v.IntValue); break;
            case TRVStoredValue::svString: SetAnsi(e, "value", v.Bytes); break;
            case TRVStoredValue::svWideString: SetWide(e, "value", v.Wide); break;
            // Binary data is the one kind stored as the element's text and not in the value
            // attribute.
            case TRVStoredValue::svBinary: e.text().set(ToBase64(v.Bytes).c_str()); break;
          }
        }
        break;
      }
      case rvkListMarker:
        SetInt(n, "list", item.ListNo);
        SetInt(n, "level", item.ListLevel);
        SetInt(n, "startfrom", item.StartFrom);
        SetBool(n, "usestartfrom", item.UseStartFrom);
        break;
      case rvkTable: XmlWriteTable(n, *item.Table); break;
    }
  }
}

// What the recursive readers share: the component's load settings and the style sheet that item
// numbers are checked against. Both are borrowed pointers and must outlive the read; Style has to
// be complete before the first item is read.
struct TReadContext {
  const TRichViewXML* Settings;
  const TRVStyle* Style;
};

// Sends a number outside the list to style 0 where a failed load would be the alternative: with
// three styles, 2 stays 2, while 3 and -1 both become 0.
Integer StyleOr0(Integer No, Integer Count) { return No >= 0 && No < Count ? No : 0; }

void XmlReadItems(pugi::xml_node parent, TCustomRVData& Data, const TReadContext& ctx);

// Reads a table in two passes: the first compares the stated size with the elements present, the
// second fills the cells. An error in either raises, and the partly built table is freed by its
// unique_ptr.
std::unique_ptr<TRVTableItemInfo> XmlReadTable(pugi::xml_node n, const TReadContext& ctx) {
  TRVNestingGuard guard;
  const Integer rows = GetInt(n, "rows", 0), cols = GetInt(n, "cols", 0);
  Integer rowElements = 0;
  for (auto row : n.children("row")) (void)row, ++rowElements;
  // The stated rows are checked against the real elements before any table is made, so a body that
  // claims a million rows but holds two fails here and allocates nothing for them.
  if (rows <= 0 || cols <= 0 || rows != rowElements) Bad("the size of a table");
  for (auto row : n.children("row")) {
    Integer cells = 0;
    // Other elements in a row are not counted, and the filling loop skips them too. The two loops
    // must agree on this, as that is what keeps c below cols when cells are set.
    for (auto c : row.children()) cells += Named(c, "cell") || Named(c, "merged");
    if (cells != cols) Bad("the cells of a table row");
  }
  auto t = std::make_unique<TRVTableItemInfo>(rows, cols);
  t->BestWidth = GetInt(n, "bestwidth", 0);
  t->Color = GetInt(n, "color", t->Color);
  t->BorderColor = GetInt(n, "bordercolor", t->BorderColor);
  t->BorderLightColor = GetInt(n, "borderlightcolor", t->BorderLightColor);
  t->CellBorderColor = GetInt(n, "cellbordercolor", t->CellBorderColor);
  t->CellBorderLightColor = GetInt(n, "cellborderlightcolor", t->CellBorderLightColor);
  t->BorderWidth = GetInt(n, "borderwidth", t->BorderWidth);
  t->CellBorderWidth = GetInt(n, "cellborderwidth", t->CellBorderWidth);
  t->CellHSpacing = GetInt(n, "cellhspacing", t->CellHSpacing);
  t->CellVSpacing = GetInt(n, "cellvspacing", t->CellVSpacing);
  t->BorderHSpacing = GetInt(n, "borderhspacing", t->BorderHSpacing);
  t->BorderVSpacing = GetInt(n, "bordervspacing", t->BorderVSpacing);
  t->CellPadding = GetInt(n, "cellpadding", t->CellPadding);
  t->BackgroundStyle = GetEnum(n, "backgroundstyle", rvbsColor, rvbsCentered);
  // A missing node in pugixml is an empty handle whose child is empty as well, so the two steps
  // need no test in between.
  if (auto bg = n.child("tablebackground").child("image")) t->BackgroundImage = ReadImage(bg);
  Integer r = 0;
  for (auto row : n.children("row")) {
    Integer c = 0;
    for (auto e : row.children()) {
      if (Named(e, "merged")) {
        // The column advances for a merged place as it does for a real cell, so the cells after it
        // land where they were written.
        t->SetCell(r, c++, nullptr);
        continue;
      }
      if (!Named(e, "cell")) continue;
      auto cell = std::make_unique<TRVTableCellData>();
      cell->RowSpan = GetInt(e, "rowspan", 1);
      cell->ColSpan = GetInt(e, "colspan", 1);
      cell->Color = GetInt(e, "color", rvclNone);
      cell->BorderColor = GetInt(e, "bordercolor", rvclNone);
      cell->BorderLightColor = GetInt(e, "borderlightcolor", rvclNone);
      cell->BestWidth = GetInt(e, "bestwidth", 0);
      cell->BestHeight = GetInt(e, "bestheight", 0);
      cell->VAlign = GetEnum(e, "valign", rvcVDefault, rvcVDefault);
      cell->VisibleBorders = static_cast<Byte>(GetNumber(e, "sides", rvsideAll, 0, rvsideAll));
      cell->BackgroundStyle = GetEnum(e, "backgroundstyle", rvbsColor, rvbsCentered);
      if (auto bg = e.child("cellbackground").child("image")) cell->BackgroundImage = ReadImage(bg);
      // XmlReadItems adds after what the list already holds, so the cell is emptied first.
      cell->Clear();
      XmlReadItems(e, *cell, ctx);
      t->SetCell(r, c++, std::move(cell));
    }
    ++r;
  }
  // Spans were taken as read up to this point. The check waits for the whole grid because a span
  // concerns neighbouring cells that are filled after it.
  t->CheckSpans();
  return t;
}

// Tries the names in the order of the enumeration, which must end with rvkTable. For an unknown
// element the returned rvkText means nothing, so the caller has to test Known first.
TRVItemKind KindOf(pugi::xml_node n, bool& Known) {
  for (Byte k = 0; k <= rvkTable; ++k)
    if (Named(n, KindNames[k])) {
      Known = true;
      return static_cast<TRVItemKind>(k);
    }
  Known = false;
  return rvkText;
}

// Appends the parent's item elements to Data, in order. Items added before an error stay in Data;
// cleaning up is left to the caller.
void XmlReadItems(pugi::xml_node parent, TCustomRVData& Data, const TReadContext& ctx) {
  const auto& s = *ctx.Settings;
  // Carries a paragraph start over from an item that is left out. If a dropped control began the
  // paragraph, the next item begins it, where it would otherwise run on in the paragraph before.
  bool pendingParaStart = false;
  for (auto n : parent.children()) {
    // The parser keeps white space, so the indentation between elements turns up here as text
    // nodes; comments are skipped by the same test.
    if (n.type() != pugi::node_element) continue;
    bool known;
    const TRVItemKind kind = KindOf(n, known);
    if (!known) continue;  // cell backgrounds and what a later version adds
    auto item = std::make_unique<TCustomRVItemInfo>(kind);
    const AnsiString start = n.attribute("start").value();
    if (!start.empty() && start != "para" && start != "line") Bad("the start of an item");
    // The two flags are kept exclusive: an item that begins a paragraph, by itself or through a
    // dropped one, is not also marked as beginning a line.
    item->ParaStart = start == "para" || pendingParaStart;
    item->LineStart = !item->ParaStart && start == "line";
    pendingParaStart = false;
    // The default paragraph style passes through the same check as a stored number, so a setting
    // beyond the loaded list falls back to 0 too.
    item->ParaNo = StyleOr0(GetInt(n, "para", s.DefaultParaStyle), ctx.Style->ParaStyleCount());
    item->PageBreakBefore = GetBool(n, "pagebreak", false);
    if (s.LoadTags) item->Tag = GetWide(n, "tag");
    // The name may have been written in either form, so both attributes count as a sign of a
    // checkpoint.
    if (n.attribute("checkpoint") || n.attribute("checkpointhex"))
      item->Checkpoint = TRVCheckpoint{GetWide(n, "checkpoint"), GetBool(n, "checkpointevent", false)};
    bool keep = true;
    switch (kind) {
      case rvkText: {
        item->StyleNo = StyleOr0(GetInt(n, "style", s.DefaultTextStyle), ctx.Style->TextStyleCount());
        const WideString text = GetBool(n, "hex", false) ? UnHex16(n.text().get()) : Wide(n.text().get());
        item->Unicode = GetBool(n, "unicode", true);
        // Text goes to one of two fields depending on the flag: wide text as it is, other text
        // converted back to the system code page.
        if (item->Unicode)
          item->Text = text;
        else
          item->AnsiText = WideToSystemAnsi(text);
        break;
      }
      case rvkPicture:
      case rvkHotPicture: {
        const AnsiString cls = n.attribute("class").value();
        if (!cls.empty()) {
          const AnsiString bytes = FromBase64(n.text().get());
          item->Graphic = RVCreateGraphic(cls, bytes);
          // A class that cannot be created here is held with its name and bytes, so a later save
          // can write the picture out again.
          if (!item->Graphic) item->Graphic = std::make_unique<TRVStoredGraphic>(cls, bytes);
        }
        item->VAlign = GetEnum(n, "valign", s.DefaultVAlign, rvvaRight);
        item->ImageWidth = GetInt(n, "width", 0);
        item->ImageHeight = GetInt(n, "height", 0);
        item->FileName = GetFileName(n, "filename");
        item->Alt = GetWide(n, "alt");
        break;
      }
      case rvkBullet: item->ImageIndex = GetInt(n, "index", 0); break;
      case rvkHotspot:
        item->ImageIndex = GetInt(n, "index", 0);
        item->HotImageIndex = GetInt(n, "hotindex", 0);
        break;
      case rvkBreak:
        item->BreakColor = GetInt(n, "color", s.DefaultBreakColor);
        // Limited to what a Byte holds, so 256 is reported as damage and does not become 0.
        item->BreakWidth = static_cast<Byte>(GetNumber(n, "width", s.DefaultBreakWidth, 0, 255));
        item->BreakStyle = GetEnum(n, "style", rvbsLine, rvbsDashed);
        break;
      case rvkControl: {
        TRVNestingGuard guard;
        item->VAlign = GetEnum(n, "valign", s.DefaultVAlign, rvvaRight);
        TRVStoredValues values;
        for (auto e : n.children("value")) {
          TRVStoredValue v;
          v.Name = e.attribute("name").value();
          const AnsiString type = e.attribute("type").value();
          Byte k = 1;
          while (k <= TRVStoredValue::svBinary && type != ValueKindNames[k]) ++k;
          // The search runs past svBinary when no name fits: "string" stops at 3, while an unknown
          // or empty type ends beyond the last kind and fails the load.
          if (k > TRVStoredValue::svBinary) Bad("the type of a control value");
          v.Kind = static_cast<TRVStoredValue::TKind>(k);
          switch (v.Kind) {
            case TRVStoredValue::svInteger: v.IntValue = GetInt(e, "value", 0); break;
            case TRVStoredValue::svBoolean: v.IntValue = GetBool(e, "value", false) ? 1 : 0; break;
            case TRVStoredValue::svString: v.Bytes = GetAnsi(e, "value"); break;
            case TRVStoredValue::svWideString: v.Wide = GetWide(e, "value"); break;
            case TRVStoredValue::svBinary: v.Bytes = FromBase64(e.text().get()); break;
          }
          values.push_back(std::move(v));
        }
        item->Control = RVCreateControl(n.attribute("class").value(), values);
        keep = item->Control != nullptr;  // a class not registered is passed over
        break;
      }
      case rvkListMarker:
        item->ListNo = StyleOr0(GetInt(n, "list", 0), ctx.Style->ListStyleCount());
        item->ListLevel = GetInt(n, "level", 0);
        item->StartFrom = GetInt(n, "startfrom", 1);
        item->UseStartFrom = GetBool(n, "usestartfrom", false);
        break;
      case rvkTable: item->Table = XmlReadTable(n, ctx); break;
    }
    if (!keep) {
      // Takes the item's final flag, which includes a start handed on to it, so the start survives
      // several dropped controls in a row. A line start is not handed on.
      pendingParaStart = item->ParaStart;
      continue;
    }
    Data.InsertItem(Data.ItemCount(), std::move(item));
  }
}

// ---- encodings

// The encoding a declaration names, or empty.
AnsiString DeclaredEncoding(const AnsiString& Bytes) {
  // The declaration counts only at the very first byte; with a blank or anything else before it
  // the result is empty.
  if (Bytes.compare(0, 5, "<?xml") != 0) return AnsiString();
  const std::size_t end = Bytes.find("?>");
  // Without the closing mark the search is held to the first 200 bytes, so that the word
  // "encoding" somewhere in the content is less likely to be taken for the declaration's.
  const AnsiString decl = Bytes.substr(0, end == AnsiString::npos ? std::min<std::size_t>(Bytes.size(), 200) : end);
  const std::size_t at = decl.find("encoding");
  if (at == AnsiString::npos) return AnsiString();
  std::size_t q = decl.find_first_of("\"'", at);
  if (q == AnsiString::npos) return AnsiString();
  // The closing quote must be of the same kind as the opening one. From encoding='ISO-8859-1' this
  // gives ISO-8859-1.
  const std::size_t e = decl.find(decl[q], q + 1);
  if (e == AnsiString::npos) return AnsiString();
  return decl.substr(q + 1, e - q - 1);
}

// The stored body as UTF-8 (and whether it was decoded here), or the bytes
// as they are when the XML reader can tell their encoding itself.
AnsiString ToUtf8(const AnsiString& Bytes, bool& Decoded) {
  Decoded = true;
  // Past the end it gives 0x100, a value no byte has, so the tests below need no length checks and
  // a body of one byte or none matches no mark.
  const auto b = [&](std::size_t i) { return i < Bytes.size() ? static_cast<unsigned char>(Bytes[i]) : 0x100u; };
  if ((b(0) == 0xFF && b(1) == 0xFE) || (b(0) == 0xFE && b(1) == 0xFF) || (b(0) == 0xEF && b(1) == 0xBB && b(2) == 0xBF)) {
    // With a byte-order mark the parser can recognise the encoding by itself, so the bytes go
    // through untouched and Parse asks for detection.
    Decoded = false;
    return Bytes;
  }
  if (b(0) == '<' && b(1) == 0) {
    // UTF-16LE without byte-order mark, whatever its declaration names: the
    // form a body read as wide text arrives in.
    WideString w(Bytes.size() / 2, u'\0');
    // The low byte comes first: 3C 00 gives 0x003C, the opening bracket. An odd byte at the end is
    // dropped by the halved length.
    for (std::size_t i = 0; i < w.size(); ++i) w[i] = static_cast<char16_t>(b(2 * i) | (b(2 * i + 1) << 8));
    return UTF8Encode(w);
  }
  // The same for UTF-16 with the high byte first, where the opening bracket arrives as 00 3C.
  if (b(0) == 0 && b(1) == '<') {
    WideString w(Bytes.size() / 2, u'\0');
    for (std::size_t i = 0; i < w.size(); ++i) w[i] = static_cast<char16_t>((b(2 * i) << 8) | b(2 * i + 1));
    return UTF8Encode(w);
  }
  const AnsiString enc = DeclaredEncoding(Bytes);
  // A body that names no encoding is taken as UTF-8, the default of XML, and so needs no
  // conversion.
  if (enc.empty() || AnsiSameText(enc, "UTF-8") || AnsiSameText(enc, "UTF8")) return Bytes;
  // Tested before converting so that the error can name the encoding.
  if (!CodePageConverterExists(enc.c_str())) throw ERichViewError("The stored body's encoding " + enc + " is not known");
  // The converted text still carries its old declaration. Parse therefore tells the parser that it
  // is UTF-8 and leaves nothing to detection.
  return UTF8Encode(CodePageBytesToWide(Bytes, enc.c_str()));
}

// pugixml hands its output over in pieces, so write appends to Out and does not replace it.
struct TStringWriter : pugi::xml_writer {
  AnsiString Out;
  void write(const void* data, size_t size) override { Out.append(static_cast<const char*>(data), size); }
};

void Parse(const AnsiString& Bytes, const AnsiString& Root, pugi::xml_document& Doc) {
  bool decoded;
  const AnsiString text = ToUtf8(Bytes, decoded);
  // By default pugixml drops text made up of white space alone, which would lose a text item that
  // is a single space. Keeping it also keeps the indentation, which the item reader skips.
  const unsigned flags = pugi::parse_default | pugi::parse_ws_pcdata;
  // load_buffer parses a copy of its own, so the document stays valid after text is gone.
  const auto result = Doc.load_buffer(text.data(), text.size(), flags, decoded ? pugi::encoding_utf8 : pugi::encoding_auto);
  if (!result) throw ERichViewError(AnsiString("The stored body is not valid XML: ") + result.description());
  // The root's name must match exactly, case included, so well-formed XML of some other kind is
  // refused before any of it is read.
  if (!Doc.document_element() || Root != Doc.document_element().name())
    throw ERichViewError("The stored body's root element is not " + Root);
}

}  // namespace

TRichViewXML::TRichViewXML() = default;

// Builds the whole tree in memory and returns the finished bytes. It raises when no document is
// bound or when Encoding names anything but UTF-8, compared without regard to case.
AnsiString TRichViewXML::SaveToString() {
  if (!RichView) throw ERichViewError("The XML component is bound to no document");
  if (!AnsiSameText(Encoding, "UTF-8")) throw ERichViewError("Stored bodies are written in UTF-8 only");
  pugi::xml_document doc;
  auto decl = doc.append_child(pugi::node_declaration);
  decl.append_attribute("version").set_value("1.0");
  decl.append_attribute("encoding").set_value("UTF-8");
  auto root = doc.append_child(RootElement.c_str());
  root.append_attribute("version").set_value("1");
  const TRVDocument& d = *RichView;
  if (SaveBackground) {
    auto bg = root.append_child("background");
    SetInt(bg, "color", d.Color);
    SetInt(bg, "style", d.BackgroundStyle);
    if (d.BackgroundBitmap) WriteImage(bg, "image", *d.BackgroundBitmap);
  }
  // Without styles in the body, the item numbers make sense only against the style sheet of the
  // document that loads it.
  if (SaveStyles && d.Style()) WriteStyles(root, *d.Style(), SaveStyleNames);
  XmlWriteItems(root.append_child("items"), d.RVData);
  TStringWriter w;
  // The output starts with the declaration added above and has no byte-order mark, as that would
  // need a flag of its own.
  doc.save(w, WantTabs ? "\t" : " ", pugi::format_indent, pugi::encoding_utf8);
  return w.Out;
}

void TRichViewXML::SaveToStream(TStream& Stream) {
  // The body is complete before the first byte is written, so an error while building it leaves
  // the stream as it was.
  const AnsiString text = SaveToString();
  Stream.WriteBuffer(text.data(), static_cast<Int64>(text.size()));
}

// Replaces the document's content. Parsing, styles and items can each raise, and in all three
// cases the items are gone while the bound style sheet keeps its old state.
void TRichViewXML::LoadFromString(const AnsiString& Bytes) {
  if (!RichView) throw ERichViewError("The XML component is bound to no document");
  TRVDocument& d = *RichView;
  // Cleared before parsing, so the old content does not come back when the input turns out to be
  // damaged.
  d.Clear();
  pugi::xml_document doc;
  Parse(Bytes, RootElement, doc);
  auto root = doc.document_element();
  TRVStyle scratch;
  // Styles are read into a copy, so an error in the items cannot leave the document's own sheet
  // half changed. Without a sheet, a scratch one serves for checking the numbers.
  TRVStyle loaded = d.Style() ? *d.Style() : scratch;
  if (StyleLoadingMode != xslmIgnore) ReadStyles(root, loaded);
  try {
    TRVNestingGuard guard;
    TReadContext ctx{this, &loaded};
    XmlReadItems(root.child("items"), d.RVData, ctx);
    if (LoadBackground) {
      if (auto bg = root.child("background")) {
        d.Color = GetInt(bg, "color", rvclNone);
        d.BackgroundStyle = GetEnum(bg, "style", bsNoBitmap, bsBottomRight);
        if (auto img = bg.child("image")) d.BackgroundBitmap = ReadImage(img);
      }
    }
  } catch (...) {
    // Items read before the error are already in the document and are removed here, so the caller
    // finds it empty and not partly loaded.
    d.Clear();
    throw;
  }
  // Reached only after everything was read. For a document without a style sheet the loaded styles
  // end here.
  if (d.Style()) *d.Style() = std::move(loaded);
}

void TRichViewXML::LoadFromStream(TStream& Stream) { LoadFromString(RVReadStreamRest(Stream)); }

// Reads the body's items into a list of their own and moves them in at Index. The body's
// background is not read. Until the styles are applied nothing in the document has changed, so a
// damaged body leaves it as it was.
void TRichViewXML::InsertFromStream(TStream& Stream, Integer Index) {
  if (!RichView) throw ERichViewError("The XML component is bound to no document");
  TRVDocument& d = *RichView;
  // An index equal to the item count is allowed and adds at the end.
  if (Index < 0 || Index > d.RVData.ItemCount()) throw ERichViewError("Insert position outside the document");
  pugi::xml_document doc;
  Parse(RVReadStreamRest(Stream), RootElement, doc);
  auto root = doc.document_element();
  // Starts as a copy of the document's sheet, so when the body has no styles, or they are to be
  // ignored, the items' numbers are checked against the document's own styles.
  TRVStyle source = d.Style() ? *d.Style() : TRVStyle();
  if (InsertStyleLoadingMode != xslmIgnore) ReadStyles(root, source);
  TCustomRVData part;
  {
    TRVNestingGuard guard;
    TReadContext ctx{this, &source};
    XmlReadItems(root.child("items"), part, ctx);
  }
  if (d.Style()) {
    // Merging is given the new items while they still stand apart from the document's, so it comes
    // before the move below.
    if (InsertStyleLoadingMode == xslmMerge)
      RVMergeStylesInto(part, source, *d.Style());
    else if (InsertStyleLoadingMode == xslmReplace)
      *d.Style() = source;
  }
  Integer at = Index;
  // The position moves on with each item so that their order is kept: three items inserted at 2
  // end up at 2, 3 and 4, ahead of the item that was at 2.
  for (auto& item : part.Items()) d.RVData.InsertItem(at++, std::move(item));
}
