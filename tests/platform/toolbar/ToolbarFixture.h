// Fixtures of the toolbar pack's tests: test mode of the window layer, a
// form to put docks and controls on, and a theme that records every call the
// views make of it (painting as the pack's own theme does).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/toolbar/TBXDefaultTheme.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/TestSupport.h"

struct TRecordedCall {
  std::string Op;
  TRect R;
  TTBXItemInfo Info;
  WideString Text;
  Integer Value = 0;  // part, kind, state or line set, by operation
  bool Flag = false;  // horizontal, transparent
  TTBXEditInfo Edit;
};

class TRecordingTheme : public TTBXDefaultTheme {
  VX_CLASS(TRecordingTheme, TTBXDefaultTheme)
  explicit TRecordingTheme(const AnsiString& AName);
  ~TRecordingTheme() override;
  // The theme current now when it is a recording one, else nullptr.
  static TRecordingTheme* Current();
  std::vector<TRecordedCall> Calls;
  Integer SetupCount = 0;
  // The calls of one operation.
  std::vector<TRecordedCall> Of(const std::string& Op) const;
  void Clear() { Calls.clear(); }

  void PaintBackgnd(TCanvas* Canvas, const TRect& ADockRect, const TRect& ARect, const TRect& AClipRect, TColor AColor,
                    bool Transparent, Integer AViewType) override;
  void PaintButton(TCanvas* Canvas, const TRect& ARect, const TTBXItemInfo& ItemInfo) override;
  void PaintCaption(TCanvas* Canvas, const TRect& ARect, const TTBXItemInfo& ItemInfo, const WideString& ACaption,
                    Cardinal AFormat, bool Rotated) override;
  void PaintCheckMark(TCanvas* Canvas, const TRect& ARect, const TTBXItemInfo& ItemInfo) override;
  void PaintEditFrame(TCanvas* Canvas, const TRect& ARect, const TTBXItemInfo& ItemInfo,
                      const TTBXEditInfo& EditInfo) override;
  void PaintDock(TCanvas* Canvas, const TRect& ClientRect, const TRect& DockRect, Integer DockPosition) override;
  void PaintDockBoundLines(TCanvas* Canvas, TTBXBoundLines Lines, const TRect& R) override;
  void PaintDropDownArrow(TCanvas* Canvas, const TRect& ARect, const TTBXItemInfo& ItemInfo) override;
  void PaintImage(TCanvas* Canvas, const TRect& ARect, const TTBXItemInfo& ItemInfo, TCustomImageList* ImageList,
                  Integer ImageIndex) override;
  void PaintMenuItem(TCanvas* Canvas, const TRect& ARect, const TTBXItemInfo& ItemInfo) override;
  void PaintPopupNCArea(TCanvas* Canvas, const TRect& R, const TTBXPopupInfo& PopupInfo) override;
  void PaintSeparator(TCanvas* Canvas, const TRect& ARect, const TTBXItemInfo& ItemInfo, bool Horizontal,
                      bool LineSeparator) override;
  void PaintToolbarNCArea(TCanvas* Canvas, const TRect& R, const TTBXToolbarInfo& ToolbarInfo) override;
  void PaintFrameControl(TCanvas* Canvas, const TRect& R, Integer Kind, Integer State, Integer Params) override;
  void PaintStatusBar(TCanvas* Canvas, const TRect& R, Integer Part) override;
  void SetupColorCache() override;
};

// Paints the control once as the screen shows it, the recording theme's
// calls cleared before.
void PaintOnce(TControl* Control);

// Registers the recording theme (once per process) and makes it current.
void UseRecordingTheme();

class ToolbarTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;
  void ShowForm() {
    Form->Show();
    VclTest::RunPostedMessages();
  }
  // Paints the control as the screen shows it (through the layer's grab).
  void PaintNow(TControl* Control);
  std::unique_ptr<TForm> Form;
};

// The centre of a rectangle.
inline TPoint Centre(const TRect& R) { return {(R.Left + R.Right) / 2, (R.Top + R.Bottom) / 2}; }
