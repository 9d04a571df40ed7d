/*
 * Shows one message in a borderless window that stays on top until a timer hides it. ShowMessage
 * stores the markup, Layout cuts it into runs with fixed places and sets the height, Place then
 * moves the window by that size, and the timer starts afresh. Paint and MouseUp read the finished
 * runs and parse nothing. AlertPlainText is a second, independent pass over the same markup that
 * yields only text.
 */
#include "shell/AlertWindow.h"

#include <algorithm>

#include "platform/rtl/Numbers.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unicode.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/ImgList.h"
#include "controls/PlixControls.h"

namespace {

constexpr Cardinal DefaultDisplayTime = 15000;
constexpr Integer AlertMaxWidth = 450;
constexpr Integer AlertMaxHeight = 300;
constexpr Integer MarginX = 4, MarginY = 1;
constexpr Integer ImageSize = 32;

struct TEntity {
  const char16_t* Name;
  char16_t Character;
};
constexpr TEntity Entities[] = {{u"&amp;", u'&'}, {u"&lt;", u'<'}, {u"&gt;", u'>'}, {u"&quot;", u'"'},
                                {u"&#39;", u'\''}};

}  // namespace

// Only trailing slashes and blanks are cut from a tag, so "<BR />" still gives a line break.
// "a<br>b &lt; c" becomes "a", a line break and "b < c". An unclosed "<" ends the pass, and the
// rest is copied as it stands.
WideString AlertPlainText(const WideString& Html) {
  WideString text;
  size_t i = 0;
  while (i < Html.size()) {
    if (Html[i] == u'<') {
      const size_t end = Html.find(u'>', i);
      if (end == WideString::npos) {
        text += Html.substr(i);
        break;
      }
      WideString tag = WideLowerCase(Html.substr(i + 1, end - i - 1));
      while (!tag.empty() && (tag.back() == u'/' || tag.back() == u' ')) tag.pop_back();
      if (tag == u"br") text += u'\n';
      i = end + 1;
      continue;
    }
    if (Html[i] == u'&') {
      bool decoded = false;
      for (const TEntity& entity : Entities) {
        const WideString name = entity.Name;
        if (Html.compare(i, name.size(), name) == 0) {
          // The index passes the whole entity, so the result is not read again: "&amp;lt;" gives
          // "&lt;" and not "<".
          text += entity.Character;
          i += name.size();
          decoded = true;
          break;
        }
      }
      if (decoded) continue;
    }
    text += Html[i++];
  }
  return text;
}


namespace {

// The entity at Html[i], decoded into Out; false when there is none.
bool DecodeEntity(const WideString& Html, size_t& i, WideString& Out) {
  for (const TEntity& entity : Entities) {
    const WideString name = entity.Name;
    if (Html.compare(i, name.size(), name) == 0) {
      Out += entity.Character;
      i += name.size();
      return true;
    }
  }
  return false;
}

// The value of an attribute of a tag's text (quoted or not); empty when absent.
WideString RawAttribute(const WideString& Tag, const WideString& Name) {
  // The search runs in a lower-case copy, so Name must be in lower case, while the value is cut
  // from Tag itself and keeps its case. In "font size=3 color=#FF0000" the size is found at 5, its
  // value starts at 10 and the blank at 11 ends it.
  const WideString lower = WideLowerCase(Tag);
  const auto at = lower.find(Name + u"=");
  if (at == WideString::npos) return WideString();
  size_t i = at + Name.size() + 1;
  if (i < Tag.size() && (Tag[i] == u'"' || Tag[i] == u'\'')) {
    const char16_t quote = Tag[i];
    const auto end = Tag.find(quote, i + 1);
    return Tag.substr(i + 1, end == WideString::npos ? WideString::npos : end - i - 1);
  }
  const auto end = Tag.find(u' ', i);
  return Tag.substr(i, end == WideString::npos ? WideString::npos : end - i);
}

// The attribute with its character entities decoded.
WideString Attribute(const WideString& Tag, const WideString& Name) {
  const WideString raw = RawAttribute(Tag, Name);
  WideString out;
  for (size_t i = 0; i < raw.size();)
    if (!(raw[i] == u'&' && DecodeEntity(raw, i, out))) out += raw[i++];
  return out;
}

// HTML font sizes 1..7 in points.
Integer PointSize(const WideString& Size) {
  static constexpr Integer sizes[] = {7, 8, 9, 11, 14, 18, 24};
  Integer n = 0;
  if (!TryStrToInt(UTF8Encode(Size), n)) return 8;
  // "3" gives 9 points; "0" is clamped to 1 and gives 7 points, "12" to 7 and gives 24.
  return sizes[std::clamp(n, 1, 7) - 1];
}

// Reads only the form "#RRGGBB"; the "$" put in front makes TryStrToInt read hexadecimal.
// "#FF8000" gives red 255, green 128, blue 0. Ok is needed because the 0 returned on failure is
// also black.
TColor HtmlColor(const WideString& Text, bool& Ok) {
  Ok = false;
  if (Text.size() == 7 && Text[0] == u'#') {
    Integer v = 0;
    if (TryStrToInt(UTF8Encode(u"$" + Text.substr(1)), v)) {
      Ok = true;
      return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
    }
  }
  return 0;
}

}  // namespace

TAlertWindow::TAlertWindow(TComponent* AOwner) : TWinMagnetForm(AOwner, 0) {
  SetName("AlertWindow");
  SetCaption(u"Vellumix");
  SetFormStyle(fsStayOnTop);
  SetBorderStyle(bsNone);
  SetClientWidth(AlertMaxWidth);
  SetClientHeight(80);
  HideTimer = new TTimer(this);
  HideTimer->SetEnabled(false);
  HideTimer->SetInterval(DefaultDisplayTime);
  HideTimer->OnTimer = [this](TObject*) {
    // The timer would fire again at each interval, so it is switched off by its first tick.
    HideTimer->SetEnabled(false);
    Hide();
  };
}

Cardinal TAlertWindow::DisplayTime() const { return HideTimer->Interval(); }

void TAlertWindow::SetDisplayTime(Cardinal Value) { HideTimer->SetInterval(Value < 5 ? 5 : Value); }

WideString TAlertWindow::MessageText() const { return AlertPlainText(FHtml); }

void TAlertWindow::ClearMessages() {
  FHtml.clear();
  FRuns.clear();
  FImageIndex = -1;
}

void TAlertWindow::ShowMessage(Integer ImageIndex, const WideString& Html) {
  ClearMessages();
  FHtml = Html;
  FImageIndex = ImageIndex;
  // Layout appends to FRuns, which ClearMessages has emptied, and must run before Place, which
  // reads the new height.
  Layout();
  Place();
  // Switching off and on restarts the count, so a message that replaces another gets its full
  // time.
  HideTimer->SetEnabled(false);
  HideTimer->SetEnabled(true);
  Show();
  Invalidate();
}

// Measures on a bitmap's canvas. The font name, sizes and styles must match those in Paint, or the
// text drawn no longer fits the bounds stored here. Text runs from 4 + 32 + 8 = 44 to 450 - 4 - 4
// = 442.
void TAlertWindow::Layout() {
  TBitmap measure;
  measure.SetSize(1, 1);
  TCanvas* canvas = measure.Canvas();
  canvas->Font()->SetName(u"Segoe UI");
  const Integer left = MarginX + ImageSize + 8;
  const Integer right = AlertMaxWidth - MarginX - 4;
  Integer x = left, y = MarginY + 4, lineHeight = 0;
  std::vector<size_t> lineStart{0};
  TAlertRun style;
  style.FontSize = 8;
  std::vector<Integer> sizes;
  std::vector<std::pair<TColor, bool>> colors;
  auto newLine = [&] {
    // A line without words has no height of its own and takes that of the current font, so two
    // "<br>" in a row leave a blank line.
    y += lineHeight > 0 ? lineHeight : canvas->TextHeight(u"Ag");
    x = left;
    lineHeight = 0;
  };
  auto addWord = [&](const WideString& Word) {
    if (Word.empty()) return;
    canvas->Font()->SetSize(style.FontSize);
    TFontStyles fs;
    if (style.Bold) fs.Include(fsBold);
    if (style.Italic) fs.Include(fsItalic);
    canvas->Font()->SetStyle(fs);
    const TSize size = canvas->TextExtent(Word);
    // At x = 430 a word 30 wide would end at 460, past 442, and moves to the next line. A blank
    // that does not fit is dropped, so it cannot indent that line. A word wider than the column
    // stays on a line of its own and runs over.
    if (x + size.cx > right && x > left) {
      if (Word == u" ") return;
      newLine();
    }
    TAlertRun run = style;
    run.Text = Word;
    run.Bounds = TRect{x, y, x + size.cx, y + size.cy};
    FRuns.push_back(run);
    x += size.cx;
    lineHeight = std::max(lineHeight, size.cy);
  };
  WideString word;
  size_t i = 0;
  while (i < FHtml.size()) {
    const char16_t c = FHtml[i];
    if (c == u'<') {
      // The word so far is placed before the tag changes the style, so "un<b>do</b>" makes two
      // runs side by side.
      addWord(word);
      word.clear();
      const auto end = FHtml.find(u'>', i);
      if (end == WideString::npos) break;
      WideString tag = FHtml.substr(i + 1, end - i - 1);
      i = end + 1;
      WideString name = WideLowerCase(Trim(tag));
      while (!name.empty() && name.back() == u'/') name.pop_back();
      const WideString head = name.substr(0, name.find(u' '));
      if (head == u"br") newLine();
      else if (head == u"b") style.Bold = true;
      else if (head == u"/b") style.Bold = false;
      else if (head == u"i") style.Italic = true;
      else if (head == u"/i") style.Italic = false;
      else if (head == u"a") style.Link = Attribute(tag, u"href");
      else if (head == u"/a") style.Link.clear();
      else if (head == u"font") {
        // Size and colour are both pushed even if the tag sets neither, because each "</font>"
        // takes one entry off both stacks. One without an opening tag is ignored.
        sizes.push_back(style.FontSize);
        colors.emplace_back(style.Color, style.HasColor);
        const WideString size = Attribute(tag, u"size");
        if (!size.empty()) style.FontSize = PointSize(size);
        bool ok = false;
        const TColor color = HtmlColor(Attribute(tag, u"color"), ok);
        if (ok) {
          style.Color = color;
          style.HasColor = true;
        }
      } else if (head == u"/font" && !sizes.empty()) {
        style.FontSize = sizes.back();
        sizes.pop_back();
        style.Color = colors.back().first;
        style.HasColor = colors.back().second;
        colors.pop_back();
      }
      continue;
    }
    if (c == u'&' && DecodeEntity(FHtml, i, word)) continue;
    // Line breaks in the source count as blanks here, whereas AlertPlainText keeps them.
    if (c == u' ' || c == u'\n' || c == u'\r' || c == u'\t') {
      addWord(word);
      word.clear();
      addWord(u" ");
      ++i;
      continue;
    }
    word += c;
    ++i;
  }
  addWord(word);
  // At least 1 + 32 + 8 = 41, so that the picture has room beside a single line. Runs below the
  // 300 limit stay in FRuns but lie outside the window.
  const Integer bottom = std::max<Integer>(y + lineHeight + 6, MarginY + ImageSize + 8);
  SetClientWidth(AlertMaxWidth);
  SetClientHeight(std::min(bottom, AlertMaxHeight));
}

// Position 3 and unknown values share the default, right bottom. Position 4 is taken as given,
// without fitting it into the work area.
void TAlertWindow::Place() {
  const TRect work = Screen->WorkAreaRect();
  const Integer w = Width(), h = Height();
  TPoint p;
  switch (FWindowPosition) {
    case 0: p = {work.Left, work.Top}; break;
    case 1: p = {work.Right - w, work.Top}; break;
    case 2: p = {work.Left, work.Bottom - h}; break;
    case 4: p = PopupPosition; break;
    case 5: p = {work.Left + (work.Width() - w) / 2, work.Top + (work.Height() - h) / 2}; break;
    default: p = {work.Right - w, work.Bottom - h}; break;
  }
  SetBounds(p.X, p.Y, w, h);
}

void TAlertWindow::Paint() {
  TCanvas* canvas = Canvas();
  GradientFillRect(canvas, ClientRect(), FWindowColor, FWindowColorTo, true);
  // The border in the window's colour.
  canvas->Brush()->SetColor(FWindowColor);
  canvas->FrameRect(ClientRect());
  if (Images != nullptr && FImageIndex >= 0 && FImageIndex < Images->Count())
    Images->Draw(canvas, MarginX + 2, MarginY + 4, FImageIndex, true);
  canvas->Brush()->SetStyle(bsClear);
  canvas->Font()->SetName(u"Segoe UI");
  for (const TAlertRun& run : FRuns) {
    canvas->Font()->SetSize(run.FontSize);
    TFontStyles fs;
    if (run.Bold) fs.Include(fsBold);
    if (run.Italic) fs.Include(fsItalic);
    if (!run.Link.empty()) fs.Include(fsUnderline);
    canvas->Font()->SetStyle(fs);
    // A link keeps the link colour even inside a coloured font tag; FFontColor serves only runs
    // without either.
    canvas->Font()->SetColor(!run.Link.empty() ? FLinkColor : run.HasColor ? run.Color : FFontColor);
    canvas->TextOut(run.Bounds.Left, run.Bounds.Top, run.Text);
  }
  canvas->Brush()->SetStyle(bsSolid);
}

void TAlertWindow::MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  TWinMagnetForm::MouseUp(Button, Shift, X, Y);
  if (Button != mbLeft) return;
  // Right and bottom edges are excluded, so a point between two neighbouring runs belongs to one
  // of them. Blanks inside a link carry its address too and can be clicked.
  for (const TAlertRun& run : FRuns)
    if (!run.Link.empty() && X >= run.Bounds.Left && X < run.Bounds.Right && Y >= run.Bounds.Top &&
        Y < run.Bounds.Bottom) {
      if (OnAnchorClick) OnAnchorClick(run.Link);
      return;
    }
}
