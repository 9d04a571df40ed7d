// The fixture of the canvas tests: the window layer's test mode with the
// Windows palette, a form holding a 500 x 400 board, a body editor that
// records what the board asks of it, and pixel helpers.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "controls/PlixControls.h"
#include "platform/gr32/Bitmap32.h"
#include "platform/gr32/RangeBars.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/TestSupport.h"
#include "sections/noteboard/canvas/SuperNoteboardObj.h"

// Paints its picture as one colour and keeps the board's requests.
class FakeBodyEditor : public TmmBodyEditor {
public:
  void Show() override { FVisible = true; ++Shows; }
  void Hide() override { FVisible = false; }
  bool Visible() const override { return FVisible; }
  void SetBounds(const TRect& R) override { FBounds = R; ++BoundsSet; }
  TRect BoundsRect() const override { return FBounds; }
  TColor32 Color() const override { return FColor; }
  void SetColor(TColor32 Value) override { FColor = Value; }
  void SetDefaultFont(const WideString& Name, Integer Size, TColor Color) override {
    FontName = Name;
    FontSize = Size;
    FontColor = Color;
  }
  void SetMargins(Integer Value) override { Margins = Value; }
  bool CanFocus() const override { return true; }
  void SetFocus() override { ++Focuses; }
  bool HasSelection() const override { return Selection; }
  void HideSelectionColors() override { SelectionHidden = true; }
  void PaintTo(TBitmap32& Target) override {
    Target.Clear(Picture);
    ++Paints;
  }

  TColor32 Picture = 0xFF00C0C0;
  WideString FontName;
  Integer FontSize = 0;
  TColor FontColor = 0;
  Integer Margins = -1;
  Integer Shows = 0, Focuses = 0, Paints = 0, BoundsSet = 0;
  bool Selection = false;
  bool SelectionHidden = false;

private:
  bool FVisible = false;
  TRect FBounds;
  TColor32 FColor = 0;
};

class NoteboardTest : public ::testing::Test {
protected:
  void SetUp() override {
    VclTest::Begin();
    SetThemeColor(clBtnFace);
    Form = std::make_unique<TForm>(nullptr, 0);
    Form->SetBounds(40, 40, 640, 520);
    Board = new TNoteboard(Form.get());
    Board->SetParent(Form.get());
    Board->SetBounds(0, 0, 500, 400);
    Board->OnModified = [this](TObject*) { Log.push_back("modified"); };
    Board->OnDoubleClick = [this](TObject*) { Log.push_back("double"); };
    Board->OnFocusedCellChanged = [this](TObject*) { Log.push_back("focused"); };
    Board->OnPickingCell = [this](TObject*) { Log.push_back("picking"); };
    Board->OnScroll = [this](TObject*) { Log.push_back("scroll"); };
    Form->Show();
    VclTest::RunPostedMessages();
  }
  void TearDown() override {
    Form.reset();
    VclTest::RunPostedMessages();
    VclTest::End();
    SetThemeColor(clBtnFace);
  }

  // A free board (no arrangement) with blocks at the given rectangles.
  void FreeBoard() { Board->AutoArrange = false; }
  TmmObjectBase* Add(Integer X, Integer Y, Integer W = 100, Integer H = 75) {
    TmmObjectBase* b = Board->AddBlock(X, Y);
    b->Width = W;
    b->Height = H;
    return b;
  }
  // Pauses longer than a double click between two presses.
  void Pause() { VclTest::AdvanceClock(600); }
  void Click(Integer X, Integer Y, TShiftState Shift = {}) {
    Pause();
    VclTest::Click(Board, X, Y, mbLeft, Shift);
  }
  void Drag(TPoint From, TPoint To, Integer Steps = 3) {
    Pause();
    VclTest::Drag(Board, From, Board, To, Steps);
  }
  // The board painted into a bitmap of its size.
  void Paint(TBitmap32& Out, bool PrintMode = false) {
    Out.SetSize(Board->Width(), Board->Height());
    Board->PaintBoard(Out, false, PrintMode);
  }

  std::unique_ptr<TForm> Form;
  TNoteboard* Board = nullptr;
  std::vector<std::string> Log;
};

// Whether two colours differ by at most Tolerance in each channel.
inline bool Near(TColor32 A, TColor32 B, Integer Tolerance = 8) {
  auto d = [](Byte X, Byte Y) { return std::abs(static_cast<Integer>(X) - static_cast<Integer>(Y)); };
  return d(RedComponent(A), RedComponent(B)) <= Tolerance && d(GreenComponent(A), GreenComponent(B)) <= Tolerance &&
         d(BlueComponent(A), BlueComponent(B)) <= Tolerance && d(AlphaComponent(A), AlphaComponent(B)) <= Tolerance;
}

inline ::testing::AssertionResult PixelIs(const TBitmap32& B, Integer X, Integer Y, TColor32 Expected,
                                          Integer Tolerance = 8) {
  const TColor32 got = B.Pixel(X, Y);
  if (Near(got, Expected, Tolerance)) return ::testing::AssertionSuccess();
  char text[96];
  std::snprintf(text, sizeof text, "pixel (%d, %d) is %08X, expected %08X", X, Y, got, Expected);
  return ::testing::AssertionFailure() << text;
}

// Where the screenshot tests write their pictures.
inline std::filesystem::path ShotFolder() {
  const char* dir = std::getenv("VX_SCREENSHOTS");
  const std::filesystem::path out =
      dir != nullptr ? std::filesystem::path(dir) : std::filesystem::temp_directory_path() / "noteboard-screenshots";
  std::filesystem::create_directories(out);
  return out;
}
