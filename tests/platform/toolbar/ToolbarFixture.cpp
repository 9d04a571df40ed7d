/*
 * Records what the toolbar views ask of their theme and sets up the window test mode around each
 * test. Every Paint override appends one TRecordedCall and then calls the same method of
 * TTBXDefaultTheme, so the picture stays that of the default theme. UseRecordingTheme must have
 * run before TRecordingTheme::Current finds the log. PaintOnce empties that log between two grabs,
 * and Of then picks the calls of one operation out of it. The chosen theme outlasts a single test,
 * so TearDown sets the default one again.
 */
#include "ToolbarFixture.h"

#include "platform/vcl/Graphics.h"

namespace {
TRecordingTheme* gCurrent = nullptr;
}

TRecordingTheme::TRecordingTheme(const AnsiString& AName) : TTBXDefaultTheme(AName) { gCurrent = this; }
TRecordingTheme::~TRecordingTheme() {
  if (gCurrent == this) gCurrent = nullptr;
}

// The cast gives nullptr while a theme of another class is current, so callers either check the
// result or select the recording theme first.
TRecordingTheme* TRecordingTheme::Current() { return dynamic_cast<TRecordingTheme*>(CurrentTheme()); }

// Returns copies in the order the calls were made. They stay valid after Clear or a further
// painting, so a test can keep one result while it makes the next.
std::vector<TRecordedCall> TRecordingTheme::Of(const std::string& Op) const {
  std::vector<TRecordedCall> out;
  for (const TRecordedCall& c : Calls)
    if (c.Op == Op) out.push_back(c);
  return out;
}

// Value takes the view type and Flag the transparency. Of the three rectangles only ARect is kept.
void TRecordingTheme::PaintBackgnd(TCanvas* Canvas, const TRect& ADockRect, const TRect& ARect,
                                   const TRect& AClipRect, TColor AColor, bool Transparent, Integer AViewType) {
  TRecordedCall c{"PaintBackgnd", ARect, {}, u"", AViewType, Transparent, {}};
  Calls.push_back(c);
  TTBXDefaultTheme::PaintBackgnd(Canvas, ADockRect, ARect, AClipRect, AColor, Transparent, AViewType);
}
void TRecordingTheme::PaintButton(TCanvas* Canvas, const TRect& ARect, const TTBXItemInfo& ItemInfo) {
  Calls.push_back({"PaintButton", ARect, ItemInfo, u"", 0, false, {}});
  TTBXDefaultTheme::PaintButton(Canvas, ARect, ItemInfo);
}
// Value takes the format bits and Flag the rotation; Text is filled by this operation alone.
void TRecordingTheme::PaintCaption(TCanvas* Canvas, const TRect& ARect, const TTBXItemInfo& ItemInfo,
                                   const WideString& ACaption, Cardinal AFormat, bool Rotated) {
  Calls.push_back({"PaintCaption", ARect, ItemInfo, ACaption, static_cast<Integer>(AFormat), Rotated, {}});
  TTBXDefaultTheme::PaintCaption(Canvas, ARect, ItemInfo, ACaption, AFormat, Rotated);
}
void TRecordingTheme::PaintCheckMark(TCanvas* Canvas, const TRect& ARect, const TTBXItemInfo& ItemInfo) {
  Calls.push_back({"PaintCheckMark", ARect, ItemInfo, u"", 0, false, {}});
  TTBXDefaultTheme::PaintCheckMark(Canvas, ARect, ItemInfo);
}
void TRecordingTheme::PaintEditFrame(TCanvas* Canvas, const TRect& ARect, const TTBXItemInfo& ItemInfo,
                                     const TTBXEditInfo& EditInfo) {
  Calls.push_back({"PaintEditFrame", ARect, ItemInfo, u"", 0, false, EditInfo});
  TTBXDefaultTheme::PaintEditFrame(Canvas, ARect, ItemInfo, EditInfo);
}
// R is the client rectangle here, not DockRect, and Value is the dock position.
void TRecordingTheme::PaintDock(TCanvas* Canvas, const TRect& ClientRect, const TRect& DockRect,
                                Integer DockPosition) {
  Calls.push_back({"PaintDock", ClientRect, {}, u"", DockPosition, false, {}});
  TTBXDefaultTheme::PaintDock(Canvas, ClientRect, DockRect, DockPosition);
}
void TRecordingTheme::PaintDockBoundLines(TCanvas* Canvas, TTBXBoundLines Lines, const TRect& R) {
  // The set of lines is stored as its bits, so a test compares Value with the Bits() of the set it
  // expects.
  Calls.push_back({"PaintDockBoundLines", R, {}, u"", static_cast<Integer>(Lines.Bits()), false, {}});
  TTBXDefaultTheme::PaintDockBoundLines(Canvas, Lines, R);
}
void TRecordingTheme::PaintDropDownArrow(TCanvas* Canvas, const TRect& ARect, const TTBXItemInfo& ItemInfo) {
  Calls.push_back({"PaintDropDownArrow", ARect, ItemInfo, u"", 0, false, {}});
  TTBXDefaultTheme::PaintDropDownArrow(Canvas, ARect, ItemInfo);
}
void TRecordingTheme::PaintImage(TCanvas* Canvas, const TRect& ARect, const TTBXItemInfo& ItemInfo,
                                 TCustomImageList* ImageList, Integer ImageIndex) {
  Calls.push_back({"PaintImage", ARect, ItemInfo, u"", ImageIndex, false, {}});
  TTBXDefaultTheme::PaintImage(Canvas, ARect, ItemInfo, ImageList, ImageIndex);
}
void TRecordingTheme::PaintMenuItem(TCanvas* Canvas, const TRect& ARect, const TTBXItemInfo& ItemInfo) {
  Calls.push_back({"PaintMenuItem", ARect, ItemInfo, u"", 0, false, {}});
  TTBXDefaultTheme::PaintMenuItem(Canvas, ARect, ItemInfo);
}
void TRecordingTheme::PaintPopupNCArea(TCanvas* Canvas, const TRect& R, const TTBXPopupInfo& PopupInfo) {
  Calls.push_back({"PaintPopupNCArea", R, {}, u"", PopupInfo.ViewType, false, {}});
  TTBXDefaultTheme::PaintPopupNCArea(Canvas, R, PopupInfo);
}
void TRecordingTheme::PaintSeparator(TCanvas* Canvas, const TRect& ARect, const TTBXItemInfo& ItemInfo,
                                     bool Horizontal, bool LineSeparator) {
  // Two booleans have to fit in one record: Horizontal goes to Flag, LineSeparator to Value as 1
  // or 0.
  Calls.push_back({"PaintSeparator", ARect, ItemInfo, u"", LineSeparator ? 1 : 0, Horizontal, {}});
  TTBXDefaultTheme::PaintSeparator(Canvas, ARect, ItemInfo, Horizontal, LineSeparator);
}
void TRecordingTheme::PaintToolbarNCArea(TCanvas* Canvas, const TRect& R, const TTBXToolbarInfo& ToolbarInfo) {
  // Flag tells whether the toolbar may be dragged, which the view tests read to see if a grip is
  // wanted.
  Calls.push_back({"PaintToolbarNCArea", R, {}, u"", ToolbarInfo.ViewType, ToolbarInfo.AllowDrag, {}});
  TTBXDefaultTheme::PaintToolbarNCArea(Canvas, R, ToolbarInfo);
}
void TRecordingTheme::PaintFrameControl(TCanvas* Canvas, const TRect& R, Integer Kind, Integer State,
                                        Integer Params) {
  TRecordedCall c{"PaintFrameControl", R, {}, u"", State, false, {}};
  // Value already holds State, so Kind travels in Info.ItemOptions. Tests of check boxes and radio
  // buttons must look for it there.
  c.Info.ItemOptions = Kind;
  Calls.push_back(c);
  TTBXDefaultTheme::PaintFrameControl(Canvas, R, Kind, State, Params);
}
void TRecordingTheme::PaintStatusBar(TCanvas* Canvas, const TRect& R, Integer Part) {
  Calls.push_back({"PaintStatusBar", R, {}, u"", Part, false, {}});
  TTBXDefaultTheme::PaintStatusBar(Canvas, R, Part);
}
void TRecordingTheme::SetupColorCache() {
  // Counted apart from Calls, so Clear does not reset it.
  ++SetupCount;
  TTBXDefaultTheme::SetupColorCache();
}

void UseRecordingTheme() {
  // Registration lasts for the process, so later tests find the name taken and only select the
  // theme.
  if (!IsTBXThemeAvailable("Recording")) RegisterTBXTheme("Recording", TRecordingTheme::StaticClass());
  TBXSetTheme("Recording");
}

void ToolbarTest::SetUp() {
  // Test mode starts before the form is made, so the form is created inside it.
  VclTest::Begin();
  Form = std::make_unique<TForm>(nullptr, 0);
  Form->SetBounds(100, 100, 480, 300);
}

void ToolbarTest::TearDown() {
  // The order matters: the form goes first with the controls it owns, then the messages this
  // leaves in the queue run, and only then does test mode end.
  Form.reset();
  VclTest::RunPostedMessages();
  VclTest::End();
  TBXSetTheme("Default");
}

void ToolbarTest::PaintNow(TControl* Control) { PaintOnce(Control); }

void PaintOnce(TControl* Control) {
  // Queued messages run before the first grab, so that what they change is not first seen in the
  // recorded one.
  VclTest::RunPostedMessages();
  TBitmap shot;
  // A repaint still pending is made first, so the calls recorded after the
  // clearing are those of one painting.
  VclTest::Grab(Control, shot);
  // With another theme current there is no log to clear, and the control is simply painted twice.
  if (TRecordingTheme* t = TRecordingTheme::Current()) t->Clear();
  VclTest::Grab(Control, shot);
}
