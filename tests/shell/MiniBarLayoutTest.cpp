// The MiniBar's layout file on small texts: keys tested in their order by a
// "contains" test, the defaults of what is no number, objects completed by
// "  end", the name table.
#include "shell/MiniBarLayout.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/vcl/Graphics.h"
#include "tests/support/TestFolder.h"

namespace {

// Each call parses into a new layout, so nothing carries over from one case to the next. With no
// lines the result is the bar of 750 by 30.
TMiniBarLayout Parse(const std::vector<AnsiString>& Lines) {
  TMiniBarLayout layout;
  ParseBarLayout(Lines, layout);
  return layout;
}

TEST(MiniBarLayout, TheBarKeysAndTheirDefaults) {
  struct TCase {
    std::vector<AnsiString> Lines;
    Integer Width, Height;
    const char16_t* Border;
    TColor Color;
  };
  // A key that is missing and a key whose value is no number end differently: without
  // "MiniBarWidth" the width stays 750, with "wide" it becomes 500, and the height is 30 or 64 in
  // the same way. Where a key comes twice the last line wins, so $00FF00 gives way to 255. The
  // border style is kept as written, less the blanks around it.
  const std::vector<TCase> cases = {
      {{}, 750, 30, u"Raised3D", clNone},
      {{"  MiniBarWidth =  640", "  MiniBarHeight = 28", "  MiniBarBorderStyle = xxRaised3D ", "  MiniBarColor = clRed"},
       640, 28, u"xxRaised3D", clRed},
      // Not numbers: 500 and 64; no colour: clNone.
      {{"MiniBarWidth = wide", "MiniBarHeight = ", "MiniBarColor = purple-ish"}, 500, 64, u"Raised3D", clNone},
      {{"MiniBarColor = $00FF00", "MiniBarColor = 255"}, 750, 30, u"Raised3D", 255},
      // At least 8 each way.
      {{"MiniBarWidth = 3", "MiniBarHeight = -5"}, 8, 8, u"Raised3D", clNone},
  };
  for (const TCase& c : cases) {
    // The empty list is asked for first because front() on an empty vector is undefined.
    SCOPED_TRACE(c.Lines.empty() ? AnsiString("(empty)") : c.Lines.front());
    const TMiniBarLayout l = Parse(c.Lines);
    EXPECT_EQ(l.BarWidth, c.Width);
    EXPECT_EQ(l.BarHeight, c.Height);
    EXPECT_EQ(l.BarBorderStyle, c.Border);
    EXPECT_EQ(l.BarColor, c.Color);
    EXPECT_TRUE(l.Buttons.empty());
  }
}

TEST(MiniBarLayout, ObjectsTakeTheirValuesAndTheNameTable) {
  // Six lines open an oButton here and four buttons come out. The SBCLOSE line has no "  end" of
  // its own before the next object line, and sbHome never gets one.
  const TMiniBarLayout l = Parse({
      "object MiniBar: TMiniBar",
      "  MiniBarWidth = 400",  // also "Width =": no object yet, so no effect
      "  object sbCalendar: oButton",
      "    Left = 20",
      "    Top = 3",
      "    Width = 26",
      "    Height = 24",
      "    Caption = 'It''s = here'",
      "    Hint = 'Calendar|Go to the calendar.'",
      "    BorderStyle = None",
      "    ButtonColor = clBlue",
      "    ButtonTextColor = Auto",
      "    Alignment = Left",
      "    DisplayMode = CaptionAndIcon",
      "  end",
      "  Object SBCLOSE : OBUTTON",  // case ignored in the name's removal: here none match
      "  object sbclose: oButton",
      "    Left = x",
      "    Width = y",
      "  end",
      "  object sbMove: oButton",
      "    DisplayMode = Sideways",
      "  end",
      "  object sbFinance: oButton",
      "  end",
      "  object sbHome: oButton",
      "    Caption = 'never ends'",
  });
  // An assertion that stops the test, as the lines below index Buttons up to 3.
  ASSERT_EQ(l.Buttons.size(), 4u) << "the block without \"  end\" is dropped";
  const TvFormObj& cal = *l.Buttons[0];
  // The index counts the finished buttons from 0, in the order of the text.
  EXPECT_EQ(cal.Index, 0);
  EXPECT_EQ(cal.Name, u"sbCalendar");
  EXPECT_EQ(cal.Left, 20);
  EXPECT_EQ(cal.Top, 3);
  EXPECT_EQ(cal.Width, 26);
  EXPECT_EQ(cal.Height, 24);
  // Everything after the first "=", every "'" gone.
  EXPECT_EQ(cal.Caption, u"Its = here");
  EXPECT_EQ(cal.Hint, u"Calendar|Go to the calendar.");
  // "BorderStyle = None" switches the button look off; a block without that line keeps it on, as
  // sbclose shows below.
  EXPECT_FALSE(cal.ButtonLook);
  EXPECT_EQ(cal.ButtonColor, clBlue);
  EXPECT_EQ(cal.TextColor, clNone);
  EXPECT_TRUE(cal.AlignLeft);
  EXPECT_EQ(cal.DisplayMode, 2);
  // The block has no line for the command, the image or the right. They follow from the name
  // sbCalendar alone.
  EXPECT_EQ(cal.Command, mbcCalendar);
  EXPECT_EQ(cal.ImageIndex, 13);
  EXPECT_TRUE(cal.NeedsRight);
  EXPECT_TRUE(cal.Enabled);
  EXPECT_EQ(l.BarWidth, 400);

  // Case matters in names: "sbclose" is no close button. Its numbers that
  // are none: 0 for the place, 10 for the size.
  const TvFormObj& other = *l.Buttons[1];
  EXPECT_EQ(other.Index, 1);
  EXPECT_EQ(other.Name, u"sbclose");
  EXPECT_EQ(other.Command, mbcNone);
  EXPECT_EQ(other.ImageIndex, -1);
  EXPECT_EQ(other.Left, 0);
  EXPECT_EQ(other.Width, 10);
  // The values were reset after the object before it.
  EXPECT_TRUE(other.ButtonLook);
  EXPECT_EQ(other.ButtonColor, clNone);
  EXPECT_FALSE(other.AlignLeft);
  // The calendar's block set 2, so 0 here shows that the mode does not leak into the next object.
  EXPECT_EQ(other.DisplayMode, 0);
  EXPECT_TRUE(other.Caption.empty());

  const TvFormObj& grip = *l.Buttons[2];
  EXPECT_EQ(grip.Kind, sbMoveKind);
  EXPECT_FALSE(grip.Enabled);
  EXPECT_FALSE(grip.NeedsRight);
  EXPECT_EQ(grip.DisplayMode, 0) << "an unknown display mode leaves it";
  // An empty block still makes a button, its command and image found by its name.
  EXPECT_EQ(l.Buttons[3]->Command, mbcFinance);
  EXPECT_EQ(l.Buttons[3]->ImageIndex, 27);
}

TEST(MiniBarLayout, TheNameTable) {
  struct TCase {
    const char16_t* Name;
    Integer Command, Kind, Image, Right, Section;
  };
  // The last row is a name the table does not know, because of its capital S. It gets command 0,
  // image -1 and section -1 instead of an error. An image of -1 alone does not mean an unknown
  // name, since sbTitle and sbSettings have it too.
  const TCase cases[] = {
      {u"sbClose", 1, 0, 0, MiniBarAlways, -1},      {u"sbHideBar", 3, 0, 1, MiniBarAlways, -1},
      {u"sbNoteboard", 9, 0, 17, 8, 6},               {u"sbPlanner", 10, 0, 19, 6, 7},
      {u"sbEmail", 11, 0, 22, 9, 9},                  {u"sbTitle", 12, 1, -1, MiniBarAlways, -1},
      {u"sbSettings", 14, 0, -1, MiniBarSignedIn, -1}, {u"sbHome", 17, 0, 15, MiniBarAlways, 0},
      {u"sbURLs", 19, 0, 23, 7, 10},                  {u"sbURLsMenu", 20, 0, 12, 7, -1},
      {u"sbMove", 21, 2, 26, MiniBarNever, -1},       {u"sbResources", 42, 0, 28, 12, 13},
      {u"sbPasswords", 18, 0, 24, 11, 11},            {u"SbHome", 0, 0, -1, MiniBarAlways, -1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(UTF8Encode(c.Name));
    const TMiniBarName e = MiniBarNameEntry(c.Name);
    EXPECT_EQ(e.Command, c.Command);
    EXPECT_EQ(e.Kind, c.Kind);
    EXPECT_EQ(e.ImageIndex, c.Image);
    EXPECT_EQ(e.Right, c.Right);
    EXPECT_EQ(e.Section, c.Section);
  }
}

TEST(MiniBarLayout, AMissingFileFallsBackToTheDefaultThenToAnEmptyBar) {
  TTestFolder folder{"minibar-layout"};
  const AnsiString fallback = folder / "Default.mbd";
  // Not const, because the load writes the name of the file it fell back to into this variable.
  AnsiString file = folder / "Missing.mbd";
  TMiniBarLayout layout;
  // Neither file exists yet: the name still changes to the fallback, and the bar comes out empty
  // with its default size.
  LoadBarLayoutFile(file, fallback, layout);
  EXPECT_EQ(file, fallback);
  EXPECT_EQ(layout.BarWidth, 750);
  EXPECT_EQ(layout.BarHeight, 30);
  EXPECT_TRUE(layout.Buttons.empty());
  // The unnamed stream is closed at the end of this statement, so the text is on disk before the
  // next load. Binary mode keeps the line ends exactly as written here.
  std::ofstream(fallback, std::ios::binary) << "  MiniBarWidth = 300\r\n  object sbHome: oButton\r\n  end\r\n";
  // Set again because the first load changed it. Without this line the second load would be given
  // the fallback's name directly and would not test falling back.
  file = folder / "Missing.mbd";
  LoadBarLayoutFile(file, fallback, layout);
  EXPECT_EQ(layout.BarWidth, 300);
  ASSERT_EQ(layout.Buttons.size(), 1u);
  EXPECT_EQ(layout.Buttons[0]->Name, u"sbHome");
}

}  // namespace
