// The HTML writers. One walk over the item lists writes either flavour: the
// plain one spells formatting with font, b, i, u, s, sub and sup elements and
// HTML 4 attributes; the style-sheet one gives every used text style a rule
// ".rvtsN" and every paragraph style a rule ".rvpsN" (or the same
// declarations inline). Lengths are pixels, font sizes points.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

#include "platform/richview/RVGraphics.h"
#include "platform/richview/RVHtml.h"
#include "platform/richview/RVTable.h"
#include "platform/rtl/FilePaths.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unicode.h"
#include "platform/vcl/Graphics.h"
#include "platform/win/Files.h"

// Named, not anonymous: the test build joins the pack's files into one unit.
namespace rvhtmlwrite {

bool IsListMarker(const TCustomRVItemInfo& Item) { return Item.Kind == rvkListMarker; }

AnsiString IntText(long long Value) { return std::to_string(Value); }

// Attribute and text escaping. UTF-8 output keeps characters as they are;
// otherwise everything above ASCII becomes a character reference, which any
// reader takes whatever charset it assumes.
class TEscaper {
public:
  explicit TEscaper(bool AUtf8) : Utf8(AUtf8) {}

  // AfterSpace belongs to the caller and is carried from one run to the next, so a blank that ends
  // one run and a blank that starts the next are still seen as neighbours. With KeepSpaces, "a",
  // two blanks and "b" become "a", a plain blank, "&nbsp;" and "b". The plain blank keeps a place
  // where the line can wrap.
  void Text(const WideString& S, AnsiString& Out, bool KeepSpaces, bool& AfterSpace) const {
    for (size_t i = 0; i < S.size(); ++i) {
      char32_t c = S[i];
      // Joins a UTF-16 surrogate pair into one code point: D83D DE00 gives 0x10000 + (0x3D << 10)
      // + 0x200 = 0x1F600. The second half is consumed here, so it is not met again as a lone
      // surrogate. The length test comes first because the next unit is read.
      if (c >= 0xD800 && c < 0xDC00 && i + 1 < S.size() && S[i + 1] >= 0xDC00 && S[i + 1] < 0xE000) {
        c = 0x10000 + ((c - 0xD800) << 10) + (S[i + 1] - 0xDC00);
        ++i;
      }
      if (c == u' ' && KeepSpaces) {
        // A blank after a blank (or at a paragraph start) would be folded
        // away by every reader.
        Out += AfterSpace ? "&nbsp;" : " ";
        AfterSpace = true;
        continue;
      }
      AfterSpace = false;
      // HTML folds a tab like a blank, so it becomes a fixed four hard blanks, whatever KeepSpaces
      // says. It has to be caught here, since Char drops control characters.
      if (c == u'\t') {
        Out += "&nbsp;&nbsp;&nbsp;&nbsp;";
        AfterSpace = true;
        continue;
      }
      Char(c, Out);
    }
  }
  // For attribute values, where blanks stay as they are. Unlike Text, it lets a tab reach Char,
  // which drops it. Char also escapes the double quote, so a value cannot end the quoted attribute
  // it is put in.
  AnsiString Attr(const WideString& S) const {
    AnsiString out;
    for (size_t i = 0; i < S.size(); ++i) {
      char32_t c = S[i];
      if (c >= 0xD800 && c < 0xDC00 && i + 1 < S.size() && S[i + 1] >= 0xDC00 && S[i + 1] < 0xE000) {
        c = 0x10000 + ((c - 0xD800) << 10) + (S[i + 1] - 0xDC00);
        ++i;
      }
      Char(c, out);
    }
    return out;
  }

private:
  // Writes one code point. Callers must have joined surrogate pairs first, because a surrogate
  // that arrives here counts as unpaired and is dropped.
  void Char(char32_t c, AnsiString& Out) const {
    switch (c) {
      case u'&': Out += "&amp;"; return;
      case u'<': Out += "&lt;"; return;
      case u'>': Out += "&gt;"; return;
      case u'"': Out += "&quot;"; return;
      default: break;
    }
    // Control characters, lone surrogates and the noncharacters FFFE and FFFF are left out in both
    // output modes, as a character reference would not make them valid either.
    if (c < 0x20 || c == 0x7F || (c >= 0xD800 && c < 0xE000) || c == 0xFFFE || c == 0xFFFF) return;
    if (c < 0x80) {
      Out += static_cast<char>(c);
    } else if (!Utf8) {
      // A decimal reference, made of ASCII only: U+00E9 becomes "&#233;".
      Out += "&#" + IntText(static_cast<long long>(c)) + ";";
    } else if (c < 0x800) {
      // Two-byte UTF-8, five bits and then six: U+00E9 gives C3 A9.
      Out += static_cast<char>(0xC0 | (c >> 6));
      Out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      // Three-byte UTF-8, four bits and then six and six: U+20AC gives E2 82 AC.
      Out += static_cast<char>(0xE0 | (c >> 12));
      Out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      Out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      // Four-byte UTF-8 for code points joined from surrogate pairs: U+1F600 gives F0 9F 98 80.
      Out += static_cast<char>(0xF0 | (c >> 18));
      Out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      Out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      Out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  bool Utf8;
};

// CSS has no triple line, so that style becomes a double one. rvbNone would come out as "solid",
// so the caller must test for it first, as ParaCss does.
const char* BorderCss(TRVBorderStyle S) {
  switch (S) {
    case rvbDouble:
    case rvbTriple: return "double";
    case rvbThickInside: return "inset";
    case rvbThickOutside: return "outset";
    default: return "solid";
  }
}

// The declarations of one text style, used as the body of a ".rvtsN" rule or as an inline style
// attribute. Normal weight, normal slant and no decoration are spelled out too, so a run does not
// take bold or italic from the elements around it.
AnsiString TextCss(const TFontInfo& F, const TEscaper& E) {
  AnsiString s = "font-family: '" + E.Attr(F.FontName) + "'; font-size: " + IntText(F.Size) + "pt;";
  if (F.Color != rvclNone) s += " color: " + RVHtmlColor(F.Color) + ";";
  if (F.BackColor != rvclNone) s += " background-color: " + RVHtmlColor(F.BackColor) + ";";
  s += F.Style.Contains(fsBold) ? " font-weight: bold;" : " font-weight: normal;";
  s += F.Style.Contains(fsItalic) ? " font-style: italic;" : " font-style: normal;";
  // The decorations are gathered into one declaration because a second text-decoration would
  // replace the first. Underline with strikeout gives "text-decoration: underline line-through;".
  AnsiString deco;
  if (F.Style.Contains(fsUnderline)) deco += " underline";
  if (F.Style.Contains(fsStrikeOut)) deco += " line-through";
  if (F.Overline) deco += " overline";
  s += " text-decoration:" + (deco.empty() ? AnsiString(" none") : deco) + ";";
  // Only the sign of VShift is used: above zero is superscript, below zero is subscript, and the
  // amount is not written.
  if (F.VShift > 0) s += " vertical-align: super;";
  if (F.VShift < 0) s += " vertical-align: sub;";
  return s;
}

// The declarations of one paragraph style, for a ".rvpsN" rule or an inline style attribute.
// Masking the alignment with 3 keeps the index inside the table of four names.
AnsiString ParaCss(const TParaInfo& P) {
  static const char* kAlign[] = {"left", "right", "center", "justify"};
  AnsiString s = AnsiString("text-align: ") + kAlign[P.Alignment & 3] + ";";
  s += " text-indent: " + IntText(P.FirstIndent) + "px;";
  // CSS takes the four margins in the order top, right, bottom, left. Space before 6, right indent
  // 0, space after 8 and left indent 20 give "margin: 6px 0px 8px 20px;".
  s += " margin: " + IntText(P.SpaceBefore) + "px " + IntText(P.RightIndent) + "px " + IntText(P.SpaceAfter) +
       "px " + IntText(P.LeftIndent) + "px;";
  // Only percentage spacing is written, and 100 percent is left to the reader's default. A value
  // of 150 gives "line-height: 150%;".
  if (P.LineSpacingType == rvlsPercent && P.LineSpacing != 100) s += " line-height: " + IntText(P.LineSpacing) + "%;";
  if (P.Background.Color != rvclNone) s += " background-color: " + RVHtmlColor(P.Background.Color) + ";";
  if (P.Border.Style != rvbNone) {
    const AnsiString b = IntText(P.Border.Width) + "px " + BorderCss(P.Border.Style) + " " + RVHtmlColor(P.Border.Color);
    // The order matches the bits of VisibleBorders: 1 is left, 2 top, 4 right and 8 bottom. A
    // value of 5 therefore writes border-left and border-right.
    static const char* kSide[] = {"left", "top", "right", "bottom"};
    for (int i = 0; i < 4; ++i)
      if (P.Border.VisibleBorders & (1 << i)) s += AnsiString(" border-") + kSide[i] + ": " + b + ";";
    // The offsets between border and text become the padding, and are written only when the
    // paragraph has a border style.
    const TRVRect& o = P.Border.BorderOffsets;
    s += " padding: " + IntText(o.Top) + "px " + IntText(o.Right) + "px " + IntText(o.Bottom) + "px " +
         IntText(o.Left) + "px;";
  }
  if (P.RightToLeft) s += " direction: rtl;";
  if (P.NoWrap) s += " white-space: nowrap;";
  return s;
}

// The font-element size (1 to 7) nearest a point size.
int FontElementSize(Integer Points) {
  // The largest point size for each of the element sizes 1 to 6. A size between two limits takes
  // the higher step: 11 points is above 10 and within 12, so it gives 3. Anything above 24 gives
  // 7.
  static const int kLimits[] = {8, 10, 12, 14, 18, 24};
  for (int i = 0; i < 6; ++i)
    if (Points <= kLimits[i]) return i + 1;
  return 7;
}

// The picture as PNG bytes: drawn on a bitmap when no direct conversion
// exists; empty for pictures nothing here decodes (they are left out).
AnsiString PngOf(const TGraphic& G) {
  // Such a picture would draw as the invalid-picture image, and that would then be saved as if it
  // were the real one.
  if (auto* stored = dynamic_cast<const TRVStoredGraphic*>(&G); stored && !stored->Decoded()) return AnsiString();
  try {
    TPngImage png;
    try {
      // The direct conversion is tried first. An exception from it only means that this kind
      // cannot be assigned to a PNG, so the handler draws the picture instead.
      png.Assign(&G);
    } catch (const Exception&) {
      TBitmap bmp;
      bmp.SetPixelFormat(pf24bit);
      bmp.SetSize(G.Width(), G.Height());
      // Draw is not a const method, hence the cast. The bitmap has the picture's own size, so
      // nothing is scaled.
      const_cast<TGraphic&>(G).Draw(bmp.Canvas(), TRect{0, 0, G.Width(), G.Height()});
      png.Assign(&bmp);
    }
    TMemoryStream s;
    png.SaveToStream(s);
    return AnsiString(static_cast<const char*>(s.Memory()), static_cast<size_t>(s.Size()));
  } catch (const Exception&) {
    // A picture that fails in the drawing step or while being encoded gives empty bytes.
    // SavePictureFile then leaves it out, and the export goes on.
    return AnsiString();
  }
}

// The state of one export, made anew for each call of Write or WriteData. Run starts the walk:
// WriteList splits the items into paragraphs, WriteRuns writes the items of each, and WriteTable
// calls WriteList again for every cell. On the way the walk records the styles used, the picture
// names taken and the checkpoint count, which therefore run on through nested tables.
class TWriter {
public:
  TWriter(const THtmlDocumentWriter& AOwner, const TRVStyle& AStyle, const AnsiString& AFileName)
      : Owner(AOwner), Style(AStyle), Esc(AOwner.Options.Contains(rvsoUTF8)), FileName(AFileName) {
    if (!FileName.empty()) Folder = IncludeTrailingPathDelimiter(ExtractFilePath(FileName));
    // A name such as "page.html" has no folder part. An empty Folder tells SavePictureFile to save
    // nothing, so the current folder has to be named explicitly.
    if (!FileName.empty() && Folder.empty()) Folder = "./";
    Css = Owner.Flavour == rvhfStyleSheets;
    Inline = Owner.Options.Contains(rvsoInlineCSS);
  }

  // The body is built before the head, because only the walk over the items fills UsedText and
  // UsedPara, from which the style rules are written. With rvsoMiddleOnly the function returns
  // early: OnWriteHead is not called and the page's background picture is not saved.
  AnsiString Run(const TCustomRVData& Data, TRVColor Background, const TGraphic* BackImage) {
    AnsiString body;
    WriteList(Data, body);
    if (Owner.Options.Contains(rvsoMiddleOnly)) return body;
    AnsiString out = "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\" "
                     "\"http://www.w3.org/TR/html4/loose.dtd\">\n<html>\n<head>\n<title>";
    bool space = false;
    // The title needs no hard blanks, so KeepSpaces is off and the space flag only fills the
    // parameter.
    Esc.Text(Owner.Title, out, false, space);
    out += "</title>\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=";
    // Without rvsoUTF8 the writer's own text is pure ASCII, which reads the same under this
    // charset.
    out += Owner.Options.Contains(rvsoUTF8) ? "utf-8" : "windows-1252";
    out += "\">\n";
    if (Owner.OnWriteHead) {
      AnsiString extra;
      Owner.OnWriteHead(extra);
      out += extra;
      if (!extra.empty() && extra.back() != '\n') out += '\n';
    }
    if (Css && !Inline) {
      out += "<style type=\"text/css\">\n";
      // The numbers are valid indexes because ParaAttrs and WriteText replace one out of range by
      // 0 before they record it. The maps are sorted, so the rules come out in rising order.
      for (const auto& [no, _] : UsedText)
        out += ".rvts" + IntText(no) + " { " + TextCss(Style.TextStyles[no], Esc) + " }\n";
      for (const auto& [no, _] : UsedPara) out += ".rvps" + IntText(no) + " { " + ParaCss(Style.ParaStyles[no]) + " }\n";
      out += "</style>\n";
    }
    out += "</head>\n<body";
    if (Background != rvclNone) {
      if (Css)
        out += " style=\"background-color: " + RVHtmlColor(Background) + ";\"";
      else
        out += " bgcolor=\"" + RVHtmlColor(Background) + "\"";
    }
    if (BackImage && !BackImage->Empty()) {
      // Saved after the body, so its number follows those of the body's pictures: after img1 and
      // img2 it is img3. An empty result leaves the attribute out.
      const WideString src = SavePictureFile(*BackImage);
      if (!src.empty()) out += " background=\"" + Esc.Attr(src) + "\"";
    }
    out += ">\n";
    out += body;
    out += "</body>\n</html>\n";
    return out;
  }

private:
  // Owner and Style are held by reference, so both must outlive the writer. The public methods
  // keep it as a local variable for one call.
  const THtmlDocumentWriter& Owner;
  const TRVStyle& Style;
  TEscaper Esc;
  AnsiString FileName, Folder;
  bool Css = true, Inline = false;
  // Used as sets: the key is the style number and the value is not read. They are filled only for
  // the style-sheet flavour without inline styles.
  std::map<Integer, bool> UsedText, UsedPara;
  // Lower-case names of the picture files saved in this export, shared by item pictures, cell
  // backgrounds and the page background so that none of them overwrites another.
  std::set<AnsiString> UsedNames;
  Integer PictureNo = 0, CheckpointNo = 0;

  // A style number out of range falls back to style 0, so the style table must hold at least one
  // text style. ParaIndex makes the same demand on the paragraph styles.
  const TFontInfo& Font(Integer No) const {
    return Style.TextStyles[No >= 0 && No < Style.TextStyleCount() ? static_cast<size_t>(No) : 0];
  }
  Integer ParaIndex(Integer No) const { return No >= 0 && No < Style.ParaStyleCount() ? No : 0; }

  // The attributes for the opening tag of a paragraph or list item. With a style sheet it also
  // marks the style as used, so it must be called while the body is written, before Run writes the
  // rules. The page break is written only in the style-sheet flavour.
  AnsiString ParaAttrs(Integer ParaNo, bool PageBreak) {
    ParaNo = ParaIndex(ParaNo);
    const TParaInfo& p = Style.ParaStyles[ParaNo];
    AnsiString s;
    if (Css) {
      if (Inline) {
        s = " style=\"" + ParaCss(p) + (PageBreak ? " page-break-before: always;" : "") + "\"";
      } else {
        UsedPara[ParaNo] = true;
        s = " class=\"rvps" + IntText(ParaNo) + "\"";
        // A page break belongs to this one paragraph, not to its style, so it stays inline and out
        // of the shared rule.
        if (PageBreak) s += " style=\"page-break-before: always;\"";
      }
    }
    // The attribute too: readers of the CSS subset may not know every value.
    static const char* kAlign[] = {"left", "right", "center", "justify"};
    if (p.Alignment != rvaLeft) s += AnsiString(" align=\"") + kAlign[p.Alignment & 3] + "\"";
    return s;
  }

  // Items of one list: paragraphs, list runs (nested by level), tables.
  void WriteList(const TCustomRVData& Data, AnsiString& Out) {
    // One open ol or ul element whose latest li is open too. The entries on the stack share one
    // list style and their levels rise strictly. Levels may be skipped: level 0 followed by level
    // 2 gives two entries, not three.
    struct TOpenList {
      Integer ListNo, Level;
      bool Ordered;
    };
    std::vector<TOpenList> lists;
    // Closes the innermost lists until depth of them remain. Each closing text also ends the li
    // still open in that list.
    auto closeTo = [&](size_t depth) {
      while (lists.size() > depth) {
        Out += lists.back().Ordered ? "</li></ol>\n" : "</li></ul>\n";
        lists.pop_back();
      }
    };
    const Integer n = Data.ItemCount();
    Integer i = 0;
    while (i < n) {
      // A paragraph runs from item i up to the next item with ParaStart. It holds at least one
      // item, so the loop moves forward on each pass.
      Integer end = i + 1;
      while (end < n && !Data.GetItem(end).ParaStart) ++end;
      const TCustomRVItemInfo& first = Data.GetItem(i);
      if (first.Kind == rvkTable) {
        // A table is written at the top level, so the lists before it must be closed first.
        closeTo(0);
        WriteTable(*first.Table, first.ParaNo, Out);
        i = end;
        continue;
      }
      // A marker with a bad list number, or of a list style without levels, fails this test and is
      // treated as a plain paragraph. WriteRuns then writes nothing for the marker itself.
      if (IsListMarker(first) && first.ListNo >= 0 && first.ListNo < Style.ListStyleCount() &&
          !Style.ListStyles[first.ListNo].Levels.empty()) {
        const TRVListInfo& info = Style.ListStyles[first.ListNo];
        // The level is forced into the range of the list style: level 12 of a style with nine
        // levels becomes 8. The test above has made sure that Levels is not empty, as the upper
        // bound would otherwise be -1.
        const Integer level = std::clamp<Integer>(first.ListLevel, 0, static_cast<Integer>(info.Levels.size()) - 1);
        // Lists of other list styles, and deeper levels, end here; a
        // deeper level opens inside the open item of the level above.
        while (!lists.empty() && (lists.back().ListNo != first.ListNo || lists.back().Level > level)) {
          Out += lists.back().Ordered ? "</li></ol>\n" : "</li></ul>\n";
          lists.pop_back();
        }
        // Traced for levels 0, 1, 1, 0: the first item opens a list, the second opens another
        // inside the first li, and the third only ends the li before it. The fourth first pops the
        // inner list in the loop above, then ends the outer li here.
        if (!lists.empty() && lists.back().Level == level) {
          Out += "</li>\n";
        } else {
          const TRVListLevel& l = info.Levels[static_cast<size_t>(level)];
          OpenList(l, first, Out);
          lists.push_back({first.ListNo, level, l.ListType != rvlstBullet});
        }
        Out += "<li" + ParaAttrs(first.ParaNo, first.PageBreakBefore) + ">";
        // Starts after the marker, whose number or bullet the reader draws from the list element.
        WriteRuns(Data, i + 1, end, Out);
        Out += "\n";
        i = end;
        continue;
      }
      closeTo(0);
      // A line is a block of its own, which a p element cannot hold.
      bool hasBreak = false;
      for (Integer k = i; k < end; ++k) hasBreak = hasBreak || Data.GetItem(k).Kind == rvkBreak;
      const char* tag = hasBreak ? "div" : "p";
      Out += AnsiString("<") + tag + ParaAttrs(first.ParaNo, first.PageBreakBefore) + ">";
      // A paragraph without visible content would collapse to no height, so a hard blank keeps its
      // line.
      if (!WriteRuns(Data, i, end, Out)) Out += "&nbsp;";
      Out += AnsiString("</") + tag + ">\n";
      i = end;
    }
    closeTo(0);
  }

  // Writes only the opening tag. The caller pushes the matching stack entry, whose Ordered flag
  // must use the same test of ListType, or the wrong closing tag is written later.
  void OpenList(const TRVListLevel& L, const TCustomRVItemInfo& Marker, AnsiString& Out) {
    const bool ordered = L.ListType != rvlstBullet;
    Out += ordered ? "<ol" : "<ul";
    const char* type = nullptr;
    const char* cssType = nullptr;
    switch (L.ListType) {
      case rvlstDecimal: type = "1"; cssType = "decimal"; break;
      case rvlstLowerAlpha: type = "a"; cssType = "lower-alpha"; break;
      case rvlstUpperAlpha: type = "A"; cssType = "upper-alpha"; break;
      case rvlstLowerRoman: type = "i"; cssType = "lower-roman"; break;
      case rvlstUpperRoman: type = "I"; cssType = "upper-roman"; break;
      default:
        // A bullet's marker text tells its look: a hollow "o", a square, or
        // the round default.
        if (L.FormatString == u"o") { type = "circle"; cssType = "circle"; }
        else if (L.FormatString == u"\u00A7" || L.FormatString == u"\u25A0") { type = "square"; cssType = "square"; }
        else { type = "disc"; cssType = "disc"; }
        break;
    }
    if (Css)
      Out += AnsiString(" style=\"list-style-type: ") + cssType + "; margin-top: 0px; margin-bottom: 0px;\"";
    else
      Out += AnsiString(" type=\"") + type + "\"";
    // The marker that opens the list may override the start number of its level. HTML counts from
    // 1 by itself, so only another start is written, and only for ordered lists.
    const Integer start = Marker.UseStartFrom ? Marker.StartFrom : L.StartFrom;
    if (ordered && start != 1) Out += " start=\"" + IntText(start) + "\"";
    Out += ">\n";
  }

  // Returns the target unescaped, so the event works with plain text and the callers pass the
  // result through Attr.
  WideString LinkTarget(const TCustomRVItemInfo& Item) const {
    WideString target = Item.Tag;
    if (Owner.OnWriteHyperlink) Owner.OnWriteHyperlink(Item, target);
    return target;
  }

  // The items From..To of one paragraph; whether anything visible was written.
  bool WriteRuns(const TCustomRVData& Data, Integer From, Integer To, AnsiString& Out) {
    // Starts as true so that a blank at the start of the paragraph becomes a hard one.
    bool any = false, afterSpace = true;
    for (Integer k = From; k < To; ++k) {
      const TCustomRVItemInfo& it = Data.GetItem(k);
      // An item that starts a line but not a paragraph is a line break within the paragraph. The
      // first item written gets none, as the paragraph's tag already starts its line.
      if (k > From && it.LineStart && !it.ParaStart) {
        Out += "<br>\n";
        afterSpace = true;
      }
      if (it.Checkpoint) {
        // The generated name is used when the option is off or the checkpoint has no name. The
        // counter rises for named checkpoints as well, so with the option on, a named checkpoint
        // followed by an unnamed one gives the second the name RichViewCheckpoint1.
        const WideString name = Owner.Options.Contains(rvsoUseCheckpointsNames) && !it.Checkpoint->Name.empty()
                                    ? it.Checkpoint->Name
                                    : WideString(u"RichViewCheckpoint") + UTF8Decode(IntText(CheckpointNo));
        ++CheckpointNo;
        // The empty anchor goes before its item and does not count as visible. A paragraph with
        // nothing but a checkpoint still gets its hard blank from WriteList.
        Out += "<a name=\"" + Esc.Attr(name) + "\"></a>";
      }
      switch (it.Kind) {
        case rvkText: {
          const WideString text = it.TextW();
          if (text.empty()) break;
          any = true;
          WriteText(it, text, afterSpace, Out);
          break;
        }
        case rvkPicture:
        case rvkHotPicture:
          if (WritePicture(it, Out)) any = true;
          afterSpace = false;
          break;
        case rvkBreak:
          WriteBreak(it, Out);
          any = true;
          afterSpace = true;
          break;
        case rvkBullet:
        case rvkHotspot:
          if (Owner.OnSaveBullet) {
            WideString src;
            Owner.OnSaveBullet(it, Style.Color, Folder, src);
            if (!src.empty()) {
              Out += "<img src=\"" + Esc.Attr(src) + "\" alt=\"\">";
              any = true;
              afterSpace = false;
            }
          }
          break;
        default: break;  // controls and stray markers have no HTML form
      }
    }
    return any;
  }

  // Writes one run of a single text style. Whether it is a link depends on the style's Jump flag;
  // the item supplies only the target. In the style-sheet flavour the a element takes the place of
  // the span and carries the style itself.
  void WriteText(const TCustomRVItemInfo& It, const WideString& Text, bool& AfterSpace, AnsiString& Out) {
    const Integer no = It.StyleNo >= 0 && It.StyleNo < Style.TextStyleCount() ? It.StyleNo : 0;
    const TFontInfo& f = Font(no);
    AnsiString open, close;
    if (Css) {
      const AnsiString attr = Inline ? " style=\"" + TextCss(f, Esc) + "\"" : " class=\"rvts" + IntText(no) + "\"";
      // Run writes a rule only for the numbers recorded here. The number must be the corrected
      // one, the same as in the class attribute.
      if (!Inline) UsedText[no] = true;
      if (f.Jump) {
        open = "<a" + attr + " href=\"" + Esc.Attr(LinkTarget(It)) + "\">";
        close = "</a>";
      } else {
        open = "<span" + attr + ">";
        close = "</span>";
      }
    } else {
      if (f.Jump) {
        open += "<a href=\"" + Esc.Attr(LinkTarget(It)) + "\">";
      }
      open += "<font face=\"" + Esc.Attr(f.FontName) + "\" size=\"" + IntText(FontElementSize(f.Size)) + "\"";
      if (f.Color != rvclNone) open += " color=\"" + RVHtmlColor(f.Color) + "\"";
      open += ">";
      close = "</font>";
      // Opening tags are appended and closing tags put in front, so the elements nest properly.
      // Bold with italic gives "<b><i>" after the font tag and "</i></b>" before its end.
      auto wrap = [&](bool On, const char* Tag) {
        if (!On) return;
        open += AnsiString("<") + Tag + ">";
        close = AnsiString("</") + Tag + ">" + close;
      };
      wrap(f.Style.Contains(fsBold), "b");
      wrap(f.Style.Contains(fsItalic), "i");
      wrap(f.Style.Contains(fsUnderline), "u");
      wrap(f.Style.Contains(fsStrikeOut), "s");
      wrap(f.VShift > 0, "sup");
      wrap(f.VShift < 0, "sub");
      if (f.Jump) close += "</a>";
    }
    Out += open;
    Esc.Text(Text, Out, true, AfterSpace);
    Out += close;
  }

  void WriteBreak(const TCustomRVItemInfo& It, AnsiString& Out) {
    // A line of zero or negative width is still drawn one pixel high.
    const Integer w = std::max<Integer>(1, It.BreakWidth);
    if (Css) {
      Out += "<hr style=\"height: " + IntText(w) + "px;";
      if (It.BreakColor != rvclNone)
        Out += " color: " + RVHtmlColor(It.BreakColor) + "; background-color: " + RVHtmlColor(It.BreakColor) + ";";
      // The 3D style keeps the border that readers draw around an hr by default. The others switch
      // it off and show a flat bar.
      Out += It.BreakStyle == rvbs3d ? "\">\n" : " border-width: 0px;\">\n";
    } else {
      Out += "<hr size=\"" + IntText(w) + "\"";
      if (It.BreakColor != rvclNone) Out += " color=\"" + RVHtmlColor(It.BreakColor) + "\"";
      Out += It.BreakStyle == rvbs3d ? ">\n" : " noshade>\n";
    }
  }

  // The picture's file in the export folder: GIF and PNG as they are,
  // everything else converted to PNG. Empty when nothing could be written.
  WideString SavePictureFile(const TGraphic& G) {
    // Without a file name there is no folder to save into, so the picture is left out unless the
    // event or a stored file name gives a source.
    if (Folder.empty()) return WideString();
    // The name under which the picture is stored decides. A TRVStoredGraphic kept as GIF or PNG is
    // therefore written with its own bytes, even when it could not be decoded.
    const AnsiString cls = RVGraphicClassName(G);
    AnsiString bytes, ext;
    if (AnsiSameText(cls, "TGIFImage")) {
      bytes = RVGraphicBytes(G);
      ext = ".gif";
    } else if (AnsiSameText(cls, "TPngImage")) {
      bytes = RVGraphicBytes(G);
      ext = ".png";
    } else {
      bytes = rvhtmlwrite::PngOf(G);
      ext = ".png";
    }
    if (bytes.empty()) return WideString();
    // Counted only once there are bytes to write, so a picture that is left out leaves no gap in
    // the numbers.
    ++PictureNo;
    const AnsiString name = RVHtmlPictureFileName(Folder, Owner.ImagesPrefix + IntText(PictureNo) + ext, UsedNames,
                                                  Owner.Options.Contains(rvsoOverrideImages));
    TMemoryStream s;
    s.WriteBuffer(bytes.data(), static_cast<Integer>(bytes.size()));
    // Unlike a failed conversion, a failure to write the file is not caught here: it ends the
    // export and reaches the caller.
    s.SaveToFile(Folder + name);
    return UTF8Decode(name);
  }

  bool WritePicture(const TCustomRVItemInfo& It, AnsiString& Out) {
    WideString src;
    bool handled = false;
    // The event is asked first. When it sets Handled, its source is final, and an empty one leaves
    // the picture out.
    if (Owner.OnSavePicture) Owner.OnSavePicture(It, Folder, src, handled);
    if (!handled) {
      // A stored file name is used as it is, with nothing copied or checked, so this also works
      // without an export folder.
      if (Owner.Options.Contains(rvsoUseItemImageFileNames) && !It.FileName.empty())
        src = UTF8Decode(It.FileName);
      else if (It.Graphic && !It.Graphic->Empty())
        src = SavePictureFile(*It.Graphic);
    }
    if (src.empty()) return false;
    const bool linked = It.Kind == rvkHotPicture && !It.Tag.empty();
    if (linked) Out += "<a href=\"" + Esc.Attr(LinkTarget(It)) + "\">";
    Out += "<img src=\"" + Esc.Attr(src) + "\" alt=\"" + Esc.Attr(It.Alt) + "\"";
    if (Owner.Options.Contains(rvsoImageSizes)) {
      // A size set on the item wins; zero or less means the picture's own size. If asking the
      // graphic for it raises an exception, the img element is written without the size still
      // missing.
      Integer w = It.ImageWidth, h = It.ImageHeight;
      try {
        if (w <= 0 && It.Graphic) w = It.Graphic->Width();
        if (h <= 0 && It.Graphic) h = It.Graphic->Height();
      } catch (const Exception&) {
      }
      if (w > 0) Out += " width=\"" + IntText(w) + "\"";
      if (h > 0) Out += " height=\"" + IntText(h) + "\"";
    }
    if (linked && Owner.Options.Contains(rvsoNoHypertextImageBorders)) Out += " border=\"0\"";
    if (It.VAlign == rvvaMiddle || It.VAlign == rvvaAbsMiddle) Out += " align=\"middle\"";
    else if (It.VAlign == rvvaLeft) Out += " align=\"left\"";
    else if (It.VAlign == rvvaRight) Out += " align=\"right\"";
    Out += ">";
    if (linked) Out += "</a>";
    return true;
  }

  // A negative width is a percentage and a positive one is pixels: -50 gives "50%", 120 gives
  // "120". The value is widened before the sign is changed, since the lowest Integer has no
  // positive counterpart.
  static AnsiString Width(Integer BestWidth) {
    if (BestWidth < 0) return IntText(-static_cast<long long>(BestWidth)) + "%";
    return IntText(BestWidth);
  }

  // The cells go back through WriteList, so they can hold paragraphs, lists and further tables.
  // Each such call has its own stack of open lists, which it closes before the cell ends.
  void WriteTable(const TRVTableItemInfo& T, Integer ParaNo, AnsiString& Out) {
    Out += "<table border=\"" + IntText(T.BorderWidth) + "\" cellpadding=\"" + IntText(T.CellPadding) +
           "\" cellspacing=\"" + IntText(T.CellHSpacing) + "\"";
    if (T.BestWidth != 0) Out += " width=\"" + Width(T.BestWidth) + "\"";
    if (T.Color != rvclNone) Out += " bgcolor=\"" + RVHtmlColor(T.Color) + "\"";
    const TParaInfo& p = Style.ParaStyles[ParaIndex(ParaNo)];
    if (p.Alignment == rvaCenter) Out += " align=\"center\"";
    else if (p.Alignment == rvaRight) Out += " align=\"right\"";
    if (Css && T.BorderWidth > 0 && T.BorderColor != rvclNone)
      Out += " style=\"border-color: " + RVHtmlColor(T.BorderColor) + ";\"";
    Out += ">\n";
    for (Integer r = 0; r < T.RowCount(); ++r) {
      Out += "<tr>\n";
      for (Integer c = 0; c < T.ColCount(); ++c) {
        const TRVTableCellData* cell = T.Cells(r, c);
        // A place without a cell gets no td. An extra one beside a cell with colspan or rowspan
        // would push the later cells of the row to the right.
        if (!cell) continue;
        Out += "<td";
        if (cell->ColSpan > 1) Out += " colspan=\"" + IntText(cell->ColSpan) + "\"";
        if (cell->RowSpan > 1) Out += " rowspan=\"" + IntText(cell->RowSpan) + "\"";
        if (cell->BestWidth != 0) Out += " width=\"" + Width(cell->BestWidth) + "\"";
        if (cell->BestHeight > 0) Out += " height=\"" + IntText(cell->BestHeight) + "\"";
        if (cell->VAlign == rvcTop) Out += " valign=\"top\"";
        else if (cell->VAlign == rvcMiddle) Out += " valign=\"middle\"";
        else if (cell->VAlign == rvcBottom) Out += " valign=\"bottom\"";
        if (cell->Color != rvclNone) Out += " bgcolor=\"" + RVHtmlColor(cell->Color) + "\"";
        if (cell->BackgroundImage && !cell->BackgroundImage->Empty()) {
          // Uses the same counter and set of names as the other pictures. The cell's background is
          // saved before its content, so it takes the lower number.
          const WideString src = SavePictureFile(*cell->BackgroundImage);
          if (!src.empty()) Out += " background=\"" + Esc.Attr(src) + "\"";
        }
        Out += ">\n";
        WriteList(*cell, Out);
        Out += "</td>\n";
      }
      Out += "</tr>\n";
    }
    Out += "</table>\n";
  }
};

}  // namespace rvhtmlwrite

// The lowest byte of the colour value is red and the third is blue, so the bytes are written from
// low to high: 0x0000FF gives "#FF0000". The mask drops the top byte, and the buffer just holds
// "#", six digits and the closing zero.
AnsiString RVHtmlColor(TRVColor Color) {
  const Integer rgb = ColorToRGB(Color) & 0xFFFFFF;
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02X%02X%02X", rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
  return buf;
}

AnsiString RVHtmlPictureFileName(const AnsiString& Folder, const AnsiString& Wanted, std::set<AnsiString>& Used,
                                 bool Overwrite) {
  // Only the part after the last folder delimiter counts, and of that only
  // what a file name can hold everywhere the page may be copied to.
  AnsiString name = Wanted;
  // Both kinds of delimiter count on every platform, so "a/b\c.png" gives "c.png".
  const size_t slash = name.find_last_of("/\\");
  if (slash != AnsiString::npos) name.erase(0, slash + 1);
  AnsiString clean;
  for (char ch : name) {
    const unsigned char u = static_cast<unsigned char>(ch);
    // The byte is compared as unsigned, so the bytes of UTF-8 letters, which are 0x80 and above,
    // are kept and not taken for control characters.
    if (u < 0x20 || AnsiString("<>:\"/\\|?*").find(ch) != AnsiString::npos) continue;
    clean += ch;
  }
  while (!clean.empty() && (clean.front() == '.' || clean.front() == ' ')) clean.erase(0, 1);
  while (!clean.empty() && (clean.back() == '.' || clean.back() == ' ')) clean.pop_back();
  if (clean.empty()) clean = "image";
  // Splits at the last dot so that the number goes before the extension: "photo.old.png" with
  // number 1 becomes "photo.old_1.png".
  const size_t dot = clean.find_last_of('.');
  const AnsiString stem = dot == AnsiString::npos || dot == 0 ? clean : clean.substr(0, dot);
  const AnsiString ext = dot == AnsiString::npos || dot == 0 ? AnsiString() : clean.substr(dot);
  // Names are compared in lower case, since "IMG1.png" and "img1.png" are the same file on systems
  // that ignore case.
  auto lower = [](AnsiString s) {
    for (char& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return s;
  };
  AnsiString candidate = clean;
  // The plain name is tried first, then _1, _2 and so on. If img1.png is already used and
  // img1_1.png exists in the folder, the result is img1_2.png. With Overwrite the folder is not
  // looked at, but names used in this export are still avoided.
  for (int n = 1;; ++n) {
    const bool taken = Used.count(lower(candidate)) != 0 || (!Overwrite && FileExists(Folder + candidate));
    if (!taken) break;
    candidate = stem + "_" + std::to_string(n) + ext;
  }
  Used.insert(lower(candidate));
  return candidate;
}

// The document must have a style object, as it is dereferenced here. The background bitmap may be
// null, which Run tests for.
AnsiString THtmlDocumentWriter::Write(const TRVDocument& Document, const AnsiString& FileName) const {
  rvhtmlwrite::TWriter w(*this, *Document.Style(), FileName);
  return w.Run(Document.RVData, Document.Color, Document.BackgroundBitmap.get());
}

// Writes one item list, such as a part of a document, with the style given by the caller and
// without a page background picture.
AnsiString THtmlDocumentWriter::WriteData(const TCustomRVData& Data, const TRVStyle& Style, TRVColor Background,
                                          const AnsiString& FileName) const {
  rvhtmlwrite::TWriter w(*this, Style, FileName);
  return w.Run(Data, Background, nullptr);
}

// The whole page is built in memory first, and its pictures are saved during that step. If one of
// them cannot be written, the exception leaves before the page's own file is touched.
void THtmlDocumentWriter::SaveToFile(const TRVDocument& Document, const AnsiString& FileName) const {
  const AnsiString html = Write(Document, FileName);
  TMemoryStream s;
  s.WriteBuffer(html.data(), static_cast<Integer>(html.size()));
  s.SaveToFile(FileName);
}
