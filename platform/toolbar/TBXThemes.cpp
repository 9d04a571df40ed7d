/*
 * Holds the table of theme classes by name, the single live theme instance and the callbacks told
 * of a change, followed by the colour and drawing helpers that themes share. The first request for
 * the current theme creates one from the first entry; TBXSetTheme later builds a replacement,
 * swaps it in and runs the callbacks. All of this state sits in one function-local registry,
 * reached through Registry(). The colour helpers pass their arguments through ColorToRGB before
 * doing arithmetic, so system colours may be given as they are.
 */
#include "platform/toolbar/TBXThemes.h"

#include <algorithm>

#include "platform/toolbar/TBXDefaultTheme.h"

namespace {

struct TThemeEntry {
  AnsiString Name;
  TTBXThemeClass Class;
};

struct TThemeRegistry {
  std::vector<TThemeEntry> Entries;
  // Null until a theme is first asked for or set. Replacing it destroys the previous instance, so
  // a pointer from CurrentTheme() must not be kept across a theme change.
  std::unique_ptr<TTBXTheme> Current;
  AnsiString CurrentName;
  std::vector<std::pair<Integer, std::function<void()>>> Notifies;
  Integer NextToken = 1;
};

// Folds only the ASCII letters a to z; other bytes must match exactly. The size test has to come
// first, because std::equal reads as many characters from B as A has.
bool SameName(const AnsiString& A, const AnsiString& B) {
  return A.size() == B.size() && std::equal(A.begin(), A.end(), B.begin(), [](char x, char y) {
           auto up = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; };
           return up(x) == up(y);
         });
}

// The registry with the pack's own theme in it, made on first use so that
// themes registered from other units' initialisation find it ready.
TThemeRegistry& Registry() {
  static TThemeRegistry r = [] {
    TThemeRegistry reg;
    reg.Entries.push_back({"Default", TTBXDefaultTheme::StaticClass()});
    return reg;
  }();
  return r;
}

// The pointer aims into the Entries vector, so registering another theme may invalidate it.
const TThemeEntry* Find(const AnsiString& Name) {
  for (const TThemeEntry& e : Registry().Entries)
    if (SameName(e.Name, Name)) return &e;
  return nullptr;
}

// The front entry is "Default", as the registry is seeded with it and later entries are only
// appended. Current is set before SetupColorCache runs, so a theme asking for the current theme
// there gets itself instead of starting this again. No callbacks run.
void EnsureCurrent() {
  TThemeRegistry& r = Registry();
  if (r.Current) return;
  r.Current = r.Entries.front().Class->Create(r.Entries.front().Name);
  r.CurrentName = r.Entries.front().Name;
  r.Current->SetupColorCache();
}

Byte ClampByte(Integer V) { return static_cast<Byte>(std::clamp<Integer>(V, 0, 255)); }

}  // namespace

bool IsItemHot(const TTBXItemInfo& Info) {
  return (Info.Enabled && Info.HoverKind != hkNone) || (!Info.Enabled && Info.HoverKind == hkKeyboardHover);
}

void RegisterTBXTheme(const AnsiString& AName, TTBXThemeClass AThemeClass) {
  if (AName.empty()) throw ETBXThemeError("A toolbar theme needs a name");
  if (AThemeClass == nullptr) throw ETBXThemeError("Toolbar theme \"" + AName + "\" has no class");
  if (Find(AName) != nullptr) throw ETBXThemeError("Toolbar theme \"" + AName + "\" is already registered");
  Registry().Entries.push_back({AName, AThemeClass});
}

bool IsTBXThemeAvailable(const AnsiString& AName) { return Find(AName) != nullptr; }

std::vector<AnsiString> TBXThemeNames() {
  std::vector<AnsiString> names;
  for (const TThemeEntry& e : Registry().Entries) names.push_back(e.Name);
  return names;
}

void TBXSetTheme(const AnsiString& AName) {
  const TThemeEntry* e = Find(AName);
  if (e == nullptr) throw ETBXThemeError("Toolbar theme \"" + AName + "\" is not registered");
  TThemeRegistry& r = Registry();
  // Choosing the theme already in use neither rebuilds it nor notifies anyone. Before a first
  // theme exists the test fails, so even "Default" is then created and announced.
  if (r.Current && SameName(r.CurrentName, e->Name)) return;
  // The new theme is complete before it replaces the old one, so a failing
  // constructor leaves the current theme in place.
  std::unique_ptr<TTBXTheme> theme = e->Class->Create(e->Name);
  theme->SetupColorCache();
  r.Current = std::move(theme);
  r.CurrentName = e->Name;
  // Callbacks may add or remove registrations, so the loop runs over a copy. The check against the
  // live list skips one that an earlier callback removed; one added meanwhile waits for the next
  // change.
  const auto notifies = r.Notifies;
  for (const auto& [token, changed] : notifies) {
    const bool still = std::any_of(r.Notifies.begin(), r.Notifies.end(),
                                   [t = token](const auto& n) { return n.first == t; });
    if (still && changed) changed();
  }
}

AnsiString TBXCurrentThemeName() {
  EnsureCurrent();
  return Registry().CurrentName;
}

TTBXTheme* CurrentTheme() {
  EnsureCurrent();
  return Registry().Current.get();
}

Integer AddTBXThemeNotify(std::function<void()> Changed) {
  TThemeRegistry& r = Registry();
  // Tokens count up from 1 and are not reused, so 0 can stand for "not registered" and a stale
  // token removes nothing.
  const Integer token = r.NextToken++;
  r.Notifies.emplace_back(token, std::move(Changed));
  return token;
}

void RemoveTBXThemeNotify(Integer Token) {
  auto& n = Registry().Notifies;
  n.erase(std::remove_if(n.begin(), n.end(), [Token](const auto& x) { return x.first == Token; }), n.end());
}

TTBXPackColors& TBXPackColors() {
  static TTBXPackColors colors;
  return colors;
}

// ---- colour operations ------------------------------------------------------

TColor Blend(TColor C1, TColor C2, Integer W) {
  W = std::clamp<Integer>(W, 0, 255);
  const TColor a = ColorToRGB(C1), b = ColorToRGB(C2);
  auto mix = [W](Integer x, Integer y) { return static_cast<Byte>((W * x + (255 - W) * y) / 256); };
  return RGB(mix(GetRValue(a), GetRValue(b)), mix(GetGValue(a), GetGValue(b)), mix(GetBValue(a), GetBValue(b)));
}

TColor NearestBlend(TColor C1, TColor C2, Integer W) { return Blend(C1, C2, W); }

TColor Lighten(TColor C, Integer Amount) {
  const TColor c = ColorToRGB(C);
  return RGB(ClampByte(GetRValue(c) + Amount), ClampByte(GetGValue(c) + Amount), ClampByte(GetBValue(c) + Amount));
}

Integer Luminance(TColor C) {
  const TColor c = ColorToRGB(C);
  return (76 * GetRValue(c) + 150 * GetGValue(c) + 30 * GetBValue(c)) / 256;
}

void GradFill(TCanvas* Canvas, const TRect& R, TColor C1, TColor C2, bool Vertical) {
  if (R.IsEmpty()) return;
  Canvas->GradientFill(R, ColorToRGB(C1), ColorToRGB(C2), Vertical);
}

void DitherRect(TCanvas* Canvas, const TRect& R, TColor C1, TColor C2) {
  if (R.IsEmpty()) return;
  const TColor a = ColorToRGB(C1), b = ColorToRGB(C2);
  // The checkerboard is anchored at the canvas origin, as a pattern brush is.
  for (Integer y = R.Top; y < R.Bottom; ++y)
    for (Integer x = R.Left; x < R.Right; ++x) Canvas->SetPixel(x, y, ((x + y) & 1) == 0 ? a : b);
}

// LineTo leaves out its end point, so both shared corners end up in BottomRight. For a 10 by 10
// rectangle at the origin, (9, 0) is first painted by the second colour, and (0, 9) is painted
// over by the last line, which runs on to x = -1 to reach it.
void Edge3D(TCanvas* Canvas, TRect& R, TColor TopLeft, TColor BottomRight, bool Deflate) {
  if (R.IsEmpty()) return;
  const TColor tl = ColorToRGB(TopLeft), br = ColorToRGB(BottomRight);
  Canvas->Pen()->SetStyle(psSolid);
  Canvas->Pen()->SetWidth(1);
  Canvas->Pen()->SetColor(tl);
  Canvas->MoveTo(R.Left, R.Bottom - 1);
  Canvas->LineTo(R.Left, R.Top);
  Canvas->LineTo(R.Right - 1, R.Top);
  Canvas->Pen()->SetColor(br);
  Canvas->LineTo(R.Right - 1, R.Bottom - 1);
  Canvas->LineTo(R.Left - 1, R.Bottom - 1);
  if (Deflate) InflateRect(R, -1, -1);
}

void FillRectColor(TCanvas* Canvas, const TRect& R, TColor Color) {
  if (Color == clNone || R.IsEmpty()) return;
  Canvas->Brush()->SetStyle(bsSolid);
  Canvas->Brush()->SetColor(ColorToRGB(Color));
  Canvas->FillRect(R);
}

void FrameRectColor(TCanvas* Canvas, const TRect& R, TColor Color) {
  if (Color == clNone || R.IsEmpty()) return;
  Canvas->Brush()->SetStyle(bsSolid);
  Canvas->Brush()->SetColor(ColorToRGB(Color));
  Canvas->FrameRect(R);
}

void DrawLineColor(TCanvas* Canvas, Integer X1, Integer Y1, Integer X2, Integer Y2, TColor Color) {
  if (Color == clNone) return;
  Canvas->Pen()->SetStyle(psSolid);
  Canvas->Pen()->SetWidth(1);
  Canvas->Pen()->SetColor(ColorToRGB(Color));
  Canvas->MoveTo(X1, Y1);
  Canvas->LineTo(X2, Y2);
}

// Each byte is one row, so columns past the eighth are not drawn whatever Width says. A row of
// 0xA0 with Width 3 paints columns 0 and 2.
void DrawPattern(TCanvas* Canvas, Integer X, Integer Y, Integer Width, const std::vector<Byte>& Rows, TColor Color) {
  const TColor c = ColorToRGB(Color);
  for (std::size_t row = 0; row < Rows.size(); ++row)
    for (Integer col = 0; col < Width && col < 8; ++col)
      if ((Rows[row] & (0x80 >> col)) != 0) Canvas->SetPixel(X + col, Y + static_cast<Integer>(row), c);
}
