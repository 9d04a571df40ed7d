// The fixture of the window tests of the controls: the window layer's test
// mode, and the theme palette back to the Windows set afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "controls/PlixControls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/TestSupport.h"

class ThemeTest : public ::testing::Test {
protected:
  void SetUp() override {
    VclTest::Begin();
    SetThemeColor(clBtnFace);
  }
  void TearDown() override {
    VclTest::RunPostedMessages();
    VclTest::End();
    SetThemeColor(clBtnFace);
  }
};

constexpr TColor Grey(Byte V) { return RGB(V, V, V); }

// A 24-bit bitmap of one colour.
inline void FillBitmap(TBitmap& Bitmap, Integer Width, Integer Height, TColor Color) {
  Bitmap.SetPixelFormat(pf24bit);
  Bitmap.SetSize(Width, Height);
  Bitmap.Canvas()->Brush()->SetStyle(bsSolid);
  Bitmap.Canvas()->Brush()->SetColor(Color);
  Bitmap.Canvas()->FillRect(Rect(0, 0, Width, Height));
}

// Where the screenshot tests write their pictures.
inline std::filesystem::path ShotFolder() {
  const char* dir = std::getenv("VX_SCREENSHOTS");
  const std::filesystem::path out = dir != nullptr ? std::filesystem::path(dir)
                                                   : std::filesystem::temp_directory_path() / "controls-screenshots";
  std::filesystem::create_directories(out);
  return out;
}
