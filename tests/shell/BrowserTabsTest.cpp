// The browser window's tab strip, tabs list and bookmark cards: the icons
// and busy frames of the tabs, the close family and stepping, the tabs list
// and its filter, the page report, the balloon texts and hover loading, the
// icon cache against the HTTP test server, the cards of a fixture database,
// and a whole session through the strip's and the grid's own controls.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "BrowserTestSupport.h"
#include "controls/Balloon.h"
#include "controls/cgCellObject.h"
#include "controls/plixContactGrid.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/PlixDBInterface.h"
#include "platform/gr32/Bitmap32.h"
#include "platform/gr32/Color32.h"
#include "platform/rtl/DateTime.h"
#include "platform/tabs/SmartTabs.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/vcl/ActnList.h"
#include "platform/rtl/Streams.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/StdCtrls.h"
#include "shell/BookmarkCards.h"
#include "shell/BrowserTabIcons.h"
#include "shell/ShellCommandWindows.h"
#include "shell/ShellDialogs.h"
#include "shell/ShellLinkServices.h"
#include "shell/WebBrowser.h"
#include "shell/SidePanelRow.h"
#include "tests/support/HttpTestServer.h"

namespace {

// ---- icons and busy frames ----------------------------------------------------

TEST(BrowserTabIcons, SectionTabsTakeTheirIconsFromTheSmallSectionImages) {
  // Position is the section kind, value the index in the small list. The values are 0 to 14, each
  // once, so no two sections share an icon: kind 0 takes image 2, kind 1 image 0.
  const Integer expected[] = {2, 0, 1, 7, 5, 3, 4, 6, 8, 9, 10, 11, 14, 13, 12};
  for (Integer kind = 0; kind < 15; ++kind) EXPECT_EQ(SectionTabIcon(kind), expected[kind]) << kind;
  // Kinds outside 0 to 14 have no section icon. Among them is -1, the kind of a web page tab.
  for (Integer kind : {-2, -1, 15, 20}) EXPECT_EQ(SectionTabIcon(kind), -1) << kind;
}

TEST_F(BrowserFormTest, TheSmallSectionImagesFollowTheHeaderAndTheOthersTheSectionCommands) {
  // Each section's badge is the same picture in the small list at its
  // header index and in the medium list at its section index.
  auto pixels = [](TCustomImageList* List, Integer Index) {
    // Both lists draw onto the same white ground, so transparent parts compare equal. The sampled
    // point is near the bottom, just left of the middle, and is worked out from the list's own
    // size because the two lists differ: at 16 by 16 it would be (5, 13).
    TBitmap b;
    b.SetSize(List->Width(), List->Height());
    b.Canvas()->Brush()->SetColor(clWhite);
    b.Canvas()->FillRect(TRect{0, 0, List->Width(), List->Height()});
    List->Draw(b.Canvas(), 0, 0, Index);
    return b.Canvas()->Pixel(List->Width() / 2 - 3, List->Height() - 3);
  };
  ASSERT_EQ(dm->ImageListSectionsSmall->Count(), 15);
  ASSERT_EQ(dm->ImageListSectionsMedium->Count(), 15);
  for (Integer section = 0; section < 15; ++section)
    EXPECT_EQ(pixels(dm->ImageListSectionsSmall, SectionTabIcon(section)),
              pixels(dm->ImageListSectionsMedium, section))
        << section;
  // Without this the loop above would also pass if the sampled point had one colour in all the
  // pictures.
  EXPECT_NE(pixels(dm->ImageListSectionsSmall, 0), pixels(dm->ImageListSectionsSmall, 1));
}

TEST(BrowserTabIcons, EveryBusyStyleCyclesThroughItsFrames) {
  // The steps from the reset value 0 until they repeat, per style.
  for (Integer style = 0; style < BusyStyleCount; ++style) {
    std::vector<Integer> seen;
    // Counting starts with the step after 0 and not with 0 itself, because the reset value need
    // not be part of the cycle: style 4 runs from 7 down to 1 and never returns to 0.
    Integer step = NextBusyStep(style, 0);
    while (std::find(seen.begin(), seen.end(), step) == seen.end()) {
      seen.push_back(step);
      step = NextBusyStep(style, step);
    }
    EXPECT_EQ(static_cast<Integer>(seen.size()), BusyFrameCount(style)) << style;
  }
  // The last step of styles 1 and 2 leads back to 0, so a step never grows past its range.
  EXPECT_EQ(NextBusyStep(1, 345), 0);
  EXPECT_EQ(NextBusyStep(2, 250), 0);
  // Style 4 grows from an inset of 7 to 1, then starts again.
  std::vector<Integer> grow;
  // Eight values for a cycle of seven: the eighth shows the jump from 1 back to 7.
  for (Integer step = 7, i = 0; i < 8; ++i, step = NextBusyStep(4, step)) grow.push_back(step);
  EXPECT_EQ(grow, (std::vector<Integer>{7, 6, 5, 4, 3, 2, 1, 7}));
}

// A frame's pixels, drawn on white.
struct TFramePixels {
  // Rows follow each other, 16 pixels each, so Pixel(8, 4) reads element 72. X and Y must lie in 0
  // to 15, as nothing checks them.
  std::vector<TColor32> Pixels;
  TColor32 Pixel(Integer X, Integer Y) const { return Pixels[static_cast<size_t>(Y * 16 + X)]; }
};

// The white ground is what the tests lean on: a pixel still equal to clWhite32 was not painted by
// the style. The three colours, grey, black and blue, are far enough apart to tell ring, hand and
// base colour. Picture matters to the styles that draw one and may stay null otherwise.
TFramePixels Frame(Integer Style, Integer Step, const TBitmap32* Picture = nullptr) {
  TBitmap32 b;
  b.SetSize(16, 16);
  b.Clear(clWhite32);
  DrawBusyFrame(b, Style, Step, TBusyColours{Color32(0x80, 0x80, 0x80), clBlack32, Color32(0, 0, 0xFF)}, Picture);
  TFramePixels out;
  for (Integer y = 0; y < 16; ++y)
    for (Integer x = 0; x < 16; ++x) out.Pixels.push_back(b.Pixel(x, y));
  return out;
}

// Besides the picture sheet, the icon cache test uses this to put a real picture file in the
// cache.
void SavePng(const TBitmap32& Bitmap, const std::string& File) {
  TMemoryStream stream;
  Bitmap.SavePngToStream(stream);
  stream.SaveToFile(File);
}

// The limit lies between the black of the hands, intensity 0, and the grey of the ring, 128, so a
// ring pixel does not pass for a hand.
bool Dark(TColor32 C) { return Intensity(C) < 96; }

TEST(BrowserTabIcons, TheHandsTurnClockwiseFromTwelveAndTheRingsShrinkAndGrow) {
  // Style 0: the hand at twelve, three and six o'clock.
  EXPECT_TRUE(Dark(Frame(0, 0).Pixel(8, 4)));
  EXPECT_FALSE(Dark(Frame(0, 0).Pixel(8, 12)));
  // Step 15 is half a turn, which puts three o'clock at 7.5, between two steps; either neighbour
  // may cover the pixel.
  EXPECT_TRUE(Dark(Frame(0, 7).Pixel(12, 8)) || Dark(Frame(0, 8).Pixel(12, 8)));
  EXPECT_TRUE(Dark(Frame(0, 15).Pixel(8, 12)));
  // The ring lies on the circle of radius 7 in grey.
  EXPECT_EQ(Frame(0, 0).Pixel(8, 15), Frame(0, 15).Pixel(15, 8));
  // The two pixels go together: x = 1 lies on the thin ring, x = 4 inside it and clear of the
  // upright hand. Style 5 paints that second pixel because its ring is wide.
  EXPECT_NE(Frame(0, 0).Pixel(1, 8), clWhite32);
  EXPECT_EQ(Frame(0, 0).Pixel(4, 8), clWhite32);
  // Style 5: a wide ring and a hand in the base colour.
  EXPECT_NE(Frame(5, 0).Pixel(4, 8), clWhite32);
  EXPECT_GT(BlueComponent(Frame(5, 0).Pixel(8, 2)), RedComponent(Frame(5, 0).Pixel(8, 2)));
  // Style 6: two hands five positions apart.
  EXPECT_TRUE(Dark(Frame(6, 0).Pixel(8, 4)));
  // At step 25 the hand that is five positions ahead reaches 30, a full turn, and so stands at
  // twelve again.
  EXPECT_TRUE(Dark(Frame(6, 25).Pixel(8, 4)));
  // Style 3 at inset 0 touches the edge, at inset 6 it does not.
  EXPECT_NE(Frame(3, 0).Pixel(1, 8), clWhite32);
  EXPECT_EQ(Frame(3, 6).Pixel(1, 8), clWhite32);
  EXPECT_EQ(Frame(3, 6).Pixel(8, 8) == clWhite32, false);
  // Style 7: the dot at position 0 is transparent (opacity 0), the one at
  // position 25 half opaque, at the bottom of the circle.
  EXPECT_EQ(Frame(7, 0).Pixel(8, 1), clWhite32);
  EXPECT_NE(Frame(7, 0).Pixel(8, 15), clWhite32);
  // Styles 1 and 2 draw the picture turned or faded, nothing without it.
  TBitmap32 arrow;
  arrow.SetSize(16, 16);
  arrow.Clear(clTransparent32);
  // The bar covers columns 7 and 8 in the upper half only. That makes it lopsided, so a quarter
  // turn is visible: the paint leaves (8, 2) and appears at (13, 8).
  arrow.FillRectS(TRect{7, 0, 9, 8}, clBlack32);
  EXPECT_EQ(Frame(1, 0).Pixel(8, 2), clWhite32);
  EXPECT_NE(Frame(1, 0, &arrow).Pixel(8, 2), clWhite32);
  EXPECT_EQ(Frame(1, 90, &arrow).Pixel(8, 2), clWhite32);
  EXPECT_NE(Frame(1, 90, &arrow).Pixel(13, 8), clWhite32);
  EXPECT_EQ(Frame(2, 0, &arrow).Pixel(8, 2), clWhite32);
  // Step 0 of style 2 leaves the pixel white, and a higher step draws it darker, so the picture
  // fades in as the step grows.
  EXPECT_LT(Intensity(Frame(2, 250, &arrow).Pixel(8, 2)), Intensity(Frame(2, 100, &arrow).Pixel(8, 2)));

  // The picture: a row of frames per style, four times the size.
  TBitmap32 sheet;
  const Integer frames = 10, scale = 4;
  // Each frame gets a cell of 17 pixels, 16 for the picture and one as a gap, enlarged four times:
  // ten frames make 680 pixels across.
  sheet.SetSize(frames * 17 * scale, BusyStyleCount * 17 * scale);
  sheet.Clear(clWhite32);
  for (Integer style = 0; style < BusyStyleCount; ++style) {
    // Style 4 starts at the first step of its cycle, since 0 does not occur in it.
    Integer step = style == 4 ? 7 : 0;
    for (Integer f = 0; f < frames; ++f) {
      const TFramePixels frame = Frame(style, step, &arrow);
      for (Integer y = 0; y < 16; ++y)
        for (Integer x = 0; x < 16; ++x)
          sheet.FillRectS(TRect{(f * 17 + x) * scale, (style * 17 + y) * scale, (f * 17 + x + 1) * scale,
                                (style * 17 + y + 1) * scale},
                          frame.Pixel(x, y));
      // Neighbouring steps look almost alike, so the sheet skips ahead by three steps per column,
      // by five for style 7.
      for (Integer k = 0; k < (style == 1 || style == 2 ? 3 : style == 7 ? 5 : 3); ++k) step = NextBusyStep(style, step);
    }
  }
  SavePng(sheet, ShotFile("Browser_busy_styles.png"));
}

// ---- a window with tabs ---------------------------------------------------------

class BrowserTabsTest : public BrowserFormTest {
protected:
  // The window with the home tab, then the given addresses.
  TBrowserWinForm* WindowWith(std::initializer_list<const char*> URLs) {
    // The section switch gives the home tab index 0, so the first address given is tab 1. Each
    // added tab becomes the current one, which leaves the last address shown.
    dm->SwitchToSection(0);
    TBrowserWinForm* window = OnlyWindow();
    for (const char* url : URLs) window->AddTab(url, false, WideString());
    return window;
  }
  std::vector<WideString> Titles(const TBrowserForm& Window) {
    std::vector<WideString> titles;
    for (Integer i = 0; i < Window.TabCount(); ++i) titles.push_back(Window.Tab(i).Title);
    return titles;
  }
  // Callers ask this right after changing tabs, and the action's state follows the tabs only once
  // Update has run.
  static bool Runs(TAction* Action) {
    Action->Update();
    return Action->Enabled() && Action->Visible();
  }
  // A bookmark row; returns its id.
  Integer AddBookmark(const WideString& Title, const WideString& URL, TDateTime LastVisit, Integer Visits,
                      Integer Rating = 0, Integer Colour = 0, const WideString& Comments = WideString()) {
    // Rating, visits and colour live in flag2, flag3 and flag5 of the table. A LastVisit of 0
    // stands for never visited, and a rating or colour of 0 for none.
    TPlixDBTable& table = dm->Table("Bookmarks");
    table.Append();
    table.SetWideString("Title", Title);
    table.SetWideString("URL", URL);
    table.SetDateTime("LastVisit", LastVisit);
    table.SetInteger("flag2", Rating);
    table.SetInteger("flag3", Visits);
    table.SetInteger("flag5", Colour);
    table.SetWideString("Comments", Comments);
    table.Post();
    // The id is read after Post, while the table still stands on the new row.
    return table.GetInteger("id");
  }
  Integer CornerMode() {
    // The key is opened without being created, so looking does not change the store; -1 tells a
    // missing key from the stored modes 0 and 1.
    TplixRegistry store = Store();
    return store.OpenKey("vxBrowser", false) ? store.ReadInteger("CornerMenuSizeMode") : -1;
  }
  std::vector<WideString> CardTitles(const TBrowserForm& Window) {
    std::vector<WideString> titles;
    // These are the titles as shown, in grid order. A bookmark without a title appears here under
    // its host name.
    for (const auto& card : Window.BookmarkGrid->Cells()) titles.push_back(card->Title);
    return titles;
  }
};

TEST_F(BrowserTabsTest, TheCloseFamilyClosesWhatItSaysAndSteppingWraps) {
  // The order is Home 0, a 1, b 2, c 3, with c current. The indexes expected below follow from
  // this.
  TBrowserWinForm* window = WindowWith({"https://a.example/", "https://b.example/", "https://c.example/"});
  ASSERT_EQ(window->TabCount(), 4);
  EXPECT_EQ(window->CurrentTab, 3);
  // Next on the last tab goes to the first, Previous on the first to the last.
  EXPECT_FALSE(Runs(window->actCloseAllRight)) << "the current tab is the last";
  window->actNextTab->Execute();
  EXPECT_EQ(window->CurrentTab, 0);
  EXPECT_EQ(window->brTabs->ActiveTab(), 0);
  EXPECT_EQ(window->Caption(), u"Home - Vellumix");
  window->actPrevTab->Execute();
  EXPECT_EQ(window->CurrentTab, 3);
  // A second step back goes from 3 to 2, which is the tab of b.example.
  window->actPrevTab->Execute();
  EXPECT_EQ(window->Caption(), u"b.example - Vellumix");
  // Closing a tab in the middle keeps its index, now the next tab's.
  window->actCloseTab->Execute();
  // Tab 2 of four went and c.example moved into its place, so index 2 stays valid.
  EXPECT_EQ(Titles(*window), (std::vector<WideString>{u"Home", u"a.example", u"c.example"}));
  EXPECT_EQ(window->CurrentTab, 2);
  // Closing the rightmost makes the one before it current.
  window->actCloseTab->Execute();
  EXPECT_EQ(window->CurrentTab, 1);
  EXPECT_EQ(window->brTabs->ActiveTab(), 1);
  EXPECT_EQ(window->Caption(), u"a.example - Vellumix");
  // To the right of the home tab.
  window->AddTab("https://d.example/", false, WideString());
  // The new tab is 2 of three, so Next wraps round to the home tab.
  window->actNextTab->Execute();
  EXPECT_EQ(window->CurrentTab, 0);
  EXPECT_TRUE(Runs(window->actCloseAllRight));
  window->actCloseAllRight->Execute();
  EXPECT_EQ(Titles(*window), (std::vector<WideString>{u"Home"}));
  // With one tab left, closing the others and stepping have nothing to act on, yet the tab itself
  // may still be closed.
  EXPECT_FALSE(Runs(window->actCloseOthers));
  EXPECT_FALSE(Runs(window->actNextTab));
  EXPECT_TRUE(Runs(window->actCloseTab));
  // The others go; the one kept is tab 0 and shown.
  dm->SwitchToSection(2);
  window->AddTab("https://e.example/", false, WideString());
  // The tabs are Home, Contacts and e.example, so one step back makes the section tab in the
  // middle current, with a neighbour to close on either side.
  window->actPrevTab->Execute();
  ASSERT_EQ(window->Tab(window->CurrentTab).Kind, 2);
  window->actCloseOthers->Execute();
  EXPECT_EQ(Titles(*window), (std::vector<WideString>{u"Contacts"}));
  EXPECT_EQ(window->CurrentTab, 0);
  // Section windows outlive their tabs, so closing a tab has to hide its window; otherwise the
  // home window could remain on top of the one kept.
  EXPECT_TRUE(dynamic_cast<TBaseSubForm*>(dm->SectionForms[2])->Visible());
  EXPECT_FALSE(dynamic_cast<TBaseSubForm*>(dm->SectionForms[0])->Visible()) << "the home tab went, its window is hidden";
  // All tabs: the cards show and the address empties.
  window->AddTab("https://f.example/", false, WideString());
  window->actCloseAllTabs->Execute();
  EXPECT_EQ(window->TabCount(), 0);
  EXPECT_EQ(window->brTabs->TabCount(), 0);
  EXPECT_TRUE(window->BookmarkGrid->Visible());
  EXPECT_EQ(window->edURL->Text(), u"");
  EXPECT_FALSE(Runs(window->actCloseTab));
  // All but home with only section tabs open still reopens the home tab.
  for (Integer section : {1, 2, 3}) dm->SwitchToSection(section);
  window->actCloseAllButHome->Execute();
  EXPECT_EQ(Kinds(*window), std::vector<Integer>{0});
  EXPECT_EQ(window->Caption(), u"Home - Vellumix");
  // The pin command stays off and hidden even with a tab open.
  window->actPinTab->Update();
  EXPECT_FALSE(window->actPinTab->Enabled());
  EXPECT_FALSE(window->actPinTab->Visible());
  // The data module's close of a section tab closes its last one, without
  // activating another.
  dm->SwitchToSection(1);
  // AddTab does not look for an open tab of the section, so this makes a second calendar tab,
  // giving kinds 0, 1, 1.
  window->AddTab("vellumix://calendar", false, WideString());
  // The home tab becomes current, so that the close below happens behind it and a change of
  // caption would give away an unwanted activation.
  window->FindTabIndex(0, true);
  window->CloseSectionTab(1);
  EXPECT_EQ(Kinds(*window), (std::vector<Integer>{0, 1}));
  EXPECT_EQ(window->Caption(), u"Home - Vellumix");
}

TEST_F(BrowserTabsTest, ActivatingATabShowsItsConnectionsSecurity) {
  // The frame colour depends on whether the theme is light or dark, so the theme is fixed before
  // colours are compared.
  SetThemeColor(TColor(0xF0F0F0));
  TBrowserWinForm* window = WindowWith({"https://safe.example/", "http://plain.example/"});
  // Tab is the index to activate and Problem the flag set on it beforehand; the rest is what the
  // address bar must show afterwards.
  struct TCase {
    Integer Tab;
    bool Problem;
    const char16_t* Caption;
    Integer Image;
    TColor Frame;
  };
  // A secure page gets its own caption, image and frame colour. A plain page and the home tab
  // share image and frame and differ in the caption. The last case goes back to tab 1 with the
  // problem flag set, which drops the caption and turns the frame to the warning colour.
  for (const TCase& c : {TCase{1, false, u"Secure", 431, TColor(0x3A9A3D)},
                         TCase{2, false, u"Not secure", 493, ThemeBtnShadow},
                         TCase{0, false, u"", 493, ThemeBtnShadow},
                         TCase{1, true, u"", 364, ThemeWarning}}) {
    // The flag is set before the tab is activated because the display is brought up to date by the
    // activation.
    window->TabList[static_cast<size_t>(c.Tab)]->SecurityProblem = c.Problem;
    window->FindTabByURL(UTF8Decode(window->Tab(c.Tab).URL), true);
    EXPECT_EQ(window->tbtSSLstatus->Caption(), c.Caption) << c.Tab;
    EXPECT_EQ(window->URLStatusImage, c.Image) << c.Tab;
    EXPECT_EQ(window->edURLFrame->Color(), c.Frame) << c.Tab;
  }
  // A dark palette: the lighter green.
  window->TabList[1]->SecurityProblem = false;
  SetThemeColor(TColor(0x302828));
  window->FindTabByURL(u"https://safe.example/", true);
  EXPECT_EQ(window->edURLFrame->Color(), TColor(0x92C993));
  // A new tab starts neutral.
  window->TabChangeLocked = true;
  // With the lock on, the tab is added without loading its page. Its address is https, yet nothing
  // is known of the connection, so no caption may claim it is secure.
  window->AddTab("https://later.example/", true, WideString());
  window->TabChangeLocked = false;
  EXPECT_EQ(window->tbtSSLstatus->Caption(), u"");
  EXPECT_EQ(window->URLStatusImage, 493);
}

TEST_F(BrowserTabsTest, TheTabsListShowsEveryTabFiltersAndPicksATab) {
  SetThemeColor(TColor(0xF0F0F0));
  TBrowserWinForm* window = WindowWith({"https://secure.example/a", "http://plain.example/b", "https://other.org/"});
  window->SetBounds(0, 0, 900, 500);
  window->ApplyTheme();
  window->actTabsList->Execute();
  window->actTabsList->Update();
  EXPECT_TRUE(window->actTabsList->Checked());
  EXPECT_TRUE(window->panelSide->Visible());
  // The tree is walked anew on each call, because filtering and adding tabs refill it and earlier
  // nodes cannot be relied on.
  auto rows = [&] {
    std::vector<std::pair<Integer, WideString>> out;
    for (TVirtualNode* n = window->vstTabs->GetFirst(); n != nullptr; n = window->vstTabs->GetNext(n)) {
      const auto* row = window->vstTabs->GetNodeRecord<TSidePanelRow>(n);
      out.emplace_back(row->Id, row->URL);
    }
    return out;
  };
  // One row per tab, sorted by title; the active tab's row focused.
  ASSERT_EQ(rows().size(), 4u);
  const auto* focused = window->vstTabs->GetNodeRecord<TSidePanelRow>(window->vstTabs->FocusedNode());
  ASSERT_NE(focused, nullptr);
  // A row's Id is the tab index plus one, so the current tab 3, other.org, has row 4.
  EXPECT_EQ(focused->Id, 4);
  // The focused row is 16 pixels taller than the others.
  EXPECT_EQ(window->vstTabs->FocusedNode()->NodeHeight(), window->vstTabs->DefaultNodeHeight() + 16);
  VclTest::RunPostedMessages();
  ASSERT_TRUE(VclTest::GrabPng(window, ShotFile("Browser_tabs_list.png")));
  // The filter matches title and address, after the typing pause.
  VclTest::TypeText(window->edListSearch, u"EXAMPLE");
  EXPECT_EQ(rows().size(), 4u) << "not before the pause";
  VclTest::AdvanceClock(500);
  // The order is by title, not by tab: plain.example comes before secure.example although its tab
  // is the later one. other.org does not contain the text and drops out.
  EXPECT_EQ(rows(), (std::vector<std::pair<Integer, WideString>>{{3, u"http://plain.example/b"},
                                                                  {2, u"https://secure.example/a"}}));
  window->edListSearch->SetText(u"nothing like it");
  VclTest::AdvanceClock(500);
  EXPECT_TRUE(rows().empty());
  // An empty filter brings all rows back, which the picking below needs.
  window->edListSearch->SetText(WideString());
  VclTest::AdvanceClock(500);
  // Picking a row shows its tab; adding a tab refills the list.
  window->vstTabs->SetFocusedNode(window->vstTabs->GetFirst());
  const auto* first = window->vstTabs->GetNodeRecord<TSidePanelRow>(window->vstTabs->GetFirst());
  EXPECT_EQ(window->CurrentTab, first->Id - 1);
  window->AddTab("https://fifth.example/", false, WideString());
  EXPECT_EQ(rows().size(), 5u);
}

TEST_F(BrowserTabsTest, ThePageReportNamesOnlyAWebPageWithItsTitleCut) {
  TBrowserWinForm* window = WindowWith({});
  // The text starts out filled, so the empty result shows that the call clears it and does not
  // merely leave it alone.
  WideString text = u"x";
  window->GetTabURLs(text);
  EXPECT_EQ(text, u"") << "the home tab is no web page";
  const WideString title(200, u't');
  window->AddTab("https://long.example/page", true, title);
  // Only tabs 0 and 1 exist. The index is forced out of range to show that the report brings it
  // back to the last tab before reading the page.
  window->CurrentTab = 7;
  window->GetTabURLs(text);
  EXPECT_EQ(window->CurrentTab, 1) << "clamped and activated";
  // The format is the address, a comma and the quoted title; 128 of the title's 200 characters are
  // kept, without dots.
  EXPECT_EQ(text, u"https://long.example/page,\"" + WideString(128, u't') + u"\"");
  EXPECT_EQ(window->PageInfo(), text);
}

TEST_F(BrowserTabsTest, TheBalloonTellsThePageAndItsSecurityAndAHoverLoadsADeferredTab) {
  struct TCase {
    const char16_t* URL;
    bool Problem;
    const char16_t* Text;
  };
  const WideString longURL = u"https://" + WideString(90, u'a');
  // The scheme decides first. https is secure unless a problem is flagged, http is not secure
  // either way, and the problem's text follows on a line of its own. Another scheme such as ftp
  // gives the bare address even with a problem.
  for (const TCase& c : {
           TCase{u"https://safe.example/", false, u"https://safe.example/\r\n\r\nSecured and Encrypted Connection"},
           TCase{u"https://bad.example/", true, u"https://bad.example/\r\n\r\nConnection is NOT SECURE\r\nexpired"},
           TCase{u"http://plain.example/", false, u"http://plain.example/\r\n\r\nConnection is NOT SECURE"},
           TCase{u"http://plain.example/", true, u"http://plain.example/\r\n\r\nConnection is NOT SECURE\r\nexpired"},
           TCase{u"ftp://files.example/", true, u"ftp://files.example/"},
       }) {
    WideString title, text;
    TBrowserForm::TabBalloonTexts(c.URL, u"Title", c.Problem, u"expired", 80, title, text);
    EXPECT_EQ(text, c.Text) << UTF8Encode(c.URL);
    EXPECT_EQ(title, u"Title");
  }
  WideString title, text;
  // The address has 8 + 90 = 98 characters and the title 100. Both are cut to 80 and get three
  // dots, while the security line is still the one for https.
  TBrowserForm::TabBalloonTexts(longURL, WideString(100, u'T'), false, WideString(), 80, title, text);
  EXPECT_EQ(text, longURL.substr(0, 80) + u"...\r\n\r\nSecured and Encrypted Connection");
  EXPECT_EQ(title, WideString(80, u'T') + u"...");

  // Over the strip: the balloon only while its switch is on; a deferred tab
  // loads when the mouse rests on it.
  TBrowserWinForm* window = WindowWith({"https://shown.example/"});
  // Added as a restore adds them, without loading.
  window->TabChangeLocked = true;
  // These become tab 2, a section, and tab 3, a web page, both waiting to be loaded.
  window->AddTab("vellumix://contacts", true, WideString());
  window->AddTab("https://later.example/", true, u"Later");
  window->TabChangeLocked = false;
  // This puts shown.example, tab 1, in front; the hovers below must leave it there.
  window->FindTabIndex(TabKindWebPage, true);
  window->SetBounds(0, 0, 900, 500);
  VclTest::RunPostedMessages();
  // The rectangle is asked for at each call, so the point fits the strip as it is laid out at that
  // moment.
  auto centre = [&](Integer Index) {
    const TRect r = window->brTabs->TabRect(Index);
    return TPoint{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
  };
  // Coming onto a tab shows the strip's hint, the address alone.
  VclTest::MouseMove(window->brTabs, centre(1).X, centre(1).Y);
  EXPECT_EQ(window->BalloonText, u"https://shown.example/");
  EXPECT_EQ(window->TabBalloon()->TextLabel()->Caption(), u"https://shown.example/");
  // The command is a switch: this run turns the full balloon on, the one at the end of the test
  // turns it off.
  window->actShowTabBalloon->Execute();
  EXPECT_TRUE(window->ShowTabBalloon);
  // The mouse goes one pixel further on the same tab, so the strip gets another move and the text
  // is built anew with the security line.
  VclTest::MouseMove(window->brTabs, centre(1).X + 1, centre(1).Y);
  EXPECT_EQ(window->BalloonText, u"https://shown.example/\r\n\r\nSecured and Encrypted Connection");
  EXPECT_EQ(window->TabBalloon()->TitleLabel()->Caption(), u"shown.example");
  EXPECT_TRUE(window->Tab(2).LoadPending);
  // The contacts window does not exist yet, so finding it after the hover proves that the hover
  // created it.
  EXPECT_EQ(dm->SectionForms[2], nullptr);
  VclTest::MouseMove(window->brTabs, centre(2).X, centre(2).Y);
  EXPECT_FALSE(window->Tab(2).LoadPending) << "loaded by the hover";
  ASSERT_NE(dm->SectionForms[2], nullptr) << "its window made and docked behind";
  EXPECT_FALSE(dynamic_cast<TBaseSubForm*>(dm->SectionForms[2])->Visible());
  EXPECT_EQ(window->CurrentTab, 1) << "the current tab stays";
  // The section tab has no page to describe, so the text of the tab left before must not linger.
  EXPECT_EQ(window->BalloonText, u"");
  // With the setting off the same movement must leave tab 3 waiting.
  dm->Settings.LoadTabOnMouseHover = false;
  VclTest::MouseMove(window->brTabs, centre(3).X, centre(3).Y);
  EXPECT_TRUE(window->Tab(3).LoadPending);
  // Off again: the text is forgotten.
  VclTest::MouseMove(window->brTabs, centre(1).X, centre(1).Y);
  window->actShowTabBalloon->Execute();
  EXPECT_EQ(window->BalloonText, u"");
}

TEST_F(BrowserTabsTest, SiteIconsAreCachedOnlyFromAnAnswerOf200AndLoadedForWebTabs) {
  const THttpTestServer& server = THttpTestServer::Get();
  TBrowserWinForm* window = WindowWith({});
  const AnsiString cache = dm->Folders().DownloadCacheFolder;
  // The folder is removed so that its presence after the next call shows that caching creates it,
  // even when the download itself fails.
  fs::remove_all(cache);
  dm->Settings.Browser_FaviconServiceURL = UTF8Decode(server.Url("/404?%s"));
  window->CacheFavicon("https://missing.example/page");
  EXPECT_TRUE(fs::is_directory(cache)) << "the folder is made";
  // The server answers 404 here. Its error page must not be stored, or it would later be taken for
  // the site's icon.
  EXPECT_FALSE(fs::exists(window->FaviconFileName("missing.example")));
  // This is no address at all. Nothing is checked afterwards; the call just has to return.
  window->CacheFavicon("no address");
  dm->Settings.Browser_FaviconServiceURL = UTF8Decode(server.Url("/pictures/%s?n=300"));
  window->CacheFavicon("https://icon.example/page");
  ASSERT_TRUE(fs::exists(window->FaviconFileName("icon.example")));
  // The request asks for 300 bytes, and the file has exactly that size, so the answer was stored
  // whole.
  EXPECT_EQ(fs::file_size(window->FaviconFileName("icon.example")), 300u);
  EXPECT_EQ(window->FaviconFileName("icon.example"), cache + "icon.example.png");
  // A real picture loads; the server's pattern is none and gives -1.
  TBitmap32 icon;
  icon.SetSize(16, 16);
  icon.Clear(clRed32);
  // The file name comes from the host alone, so a picture placed under good.example serves any
  // page of that site.
  SavePng(icon, window->FaviconFileName("good.example"));
  window->AddTab("https://good.example/x", false, WideString());
  window->AddTab("https://icon.example/page", false, WideString());
  window->AddTab("https://none.example/", false, WideString());
  // The three web tabs cover the three outcomes: a readable picture, a file that is no picture,
  // and no file.
  window->LoadFavicons();
  // A tab shows its site's icon only while its page is not loading; these
  // addresses lead nowhere here, so their loads are taken as ended.
  for (size_t i = 1; i <= 3; ++i) window->TabList[i]->Loading = false;
  EXPECT_EQ(window->Tab(1).FaviconIndex, 0);
  EXPECT_EQ(window->Tab(2).FaviconIndex, -1);
  EXPECT_EQ(window->Tab(3).FaviconIndex, -1);
  // The files that failed take no place in the list, so later indexes are not shifted by them.
  EXPECT_EQ(window->ImageList_favicons->Count(), 1);
  EXPECT_EQ(window->TabImageIndex(1), 0);
  EXPECT_EQ(window->TabImageIndex(0), -1) << "a section tab draws its own icon";
}

TEST_F(BrowserTabsTest, TheCornerMenuSizesItselfAndMovesTheTabsAndAFloatingAddressBar) {
  TBrowserWinForm* window = WindowWith({});
  window->SetBounds(0, 0, 600, 400);
  // The large corner button needs 65 pixels before the first tab, the small one 25.
  EXPECT_EQ(window->brTabs->TabOffset(), 65);
  EXPECT_EQ(window->smMenu->DisplayMode(), nbdmImageAndText);
  window->SetNavBarDock(2);
  window->pmcmSmallButton->Click();
  EXPECT_EQ(window->brTabs->TabOffset(), 25);
  EXPECT_EQ(window->smMenu->DisplayMode(), nbdmDefault);
  EXPECT_EQ(window->tbMainNavBar->Left(), 25);
  // The bar starts where the tabs start and leaves 160 pixels free on the right: 600 - 25 - 160 =
  // 415.
  EXPECT_EQ(window->tbMainNavBar->Width(), 600 - 25 - 160);
  window->SaveBrowserState();
  // The stored mode is 1 for the small button and 0 for the large one; it is read after
  // SaveBrowserState has written it.
  EXPECT_EQ(CornerMode(), 1);
  window->pmcmLargeButton->Click();
  EXPECT_EQ(window->brTabs->TabOffset(), 65);
  EXPECT_EQ(window->tbMainNavBar->Left(), 65);
  window->SaveBrowserState();
  EXPECT_EQ(CornerMode(), 0);
  // Its "Menu" closes the window.
  TTBCustomItem* close = nullptr;
  // The item is found by its caption, so the test does not depend on its place in the menu.
  for (Integer i = 0; i < window->smMenu->Count(); ++i)
    if (window->smMenu->Items(i)->Caption() == u"Close Window") close = window->smMenu->Items(i);
  ASSERT_NE(close, nullptr);
  close->Click();
  // Closing is finished by posted messages. After they have run the window is off the list and
  // must not be used again.
  VclTest::RunPostedMessages();
  EXPECT_TRUE(Browsers.Windows().empty());
}

// ---- the cards ---------------------------------------------------------------------

TEST(BookmarkCardsAlone, ACardShowsItsVisitsLinkAndColours) {
  // Sort 1 takes bookmarks with at least one visit, highest count first. Sort 0 takes a range of
  // last visits, whose two dates are filled in as parameters, newest first.
  EXPECT_EQ(BookmarkGridSQL(1), u"SELECT * FROM Bookmarks where (flag3 >= 1) ORDER BY flag3 DESC;");
  EXPECT_EQ(BookmarkGridSQL(0), u"SELECT * FROM Bookmarks where (LastVisit >= :date90) and (LastVisit <= :date99) "
                                u"ORDER BY LastVisit DESC;");
  struct TBand {
    Integer Rating, Band;
  };
  // Ratings 1 to 100 fall into ten bands by tens: 9 gives 0, 10 gives 1, 89 gives 8. The top band
  // also takes in 100. Ratings of 0, below 0 or above 100 have no band, which is -1.
  for (const TBand& b : {TBand{0, -1}, TBand{1, 0}, TBand{9, 0}, TBand{10, 1}, TBand{89, 8}, TBand{90, 9},
                         TBand{95, 9}, TBand{100, 9}, TBand{101, -1}, TBand{-5, -1}})
    EXPECT_EQ(BookmarkRatingBand(b.Rating), b.Band) << b.Rating;
  TBookmarkCardLook look;
  look.Base = TColor(0x102030);
  look.UseRatingColours = true;
  // Ten different colours, so a header colour tells which band was chosen: band 9 gets 0x0A0A0A.
  for (Integer i = 0; i < 10; ++i) look.RatingColours[static_cast<size_t>(i)] = TColor(0x010101 * (i + 1));
  auto card = [&](const TBookmarkCardRow& Row) {
    auto c = std::make_unique<TcgCellObject>();
    FillBookmarkCard(*c, Row, 150, look);
    return c;
  };
  // Kind 1 marks the link line and kind 0 plain text. Reducing the lines to pairs lets order, kind
  // and wording be compared in one step.
  auto lines = [](const TcgCellObject& Card) {
    std::vector<std::pair<Integer, WideString>> out;
    for (const auto& line : Card.DataLines) out.emplace_back(line->Kind, line->Text);
    return out;
  };
  TBookmarkCardRow row;
  row.Id = 42;
  row.URL = u"https://www.example.org/path";
  row.Rating = 95;
  row.Visits = 1;
  row.LastVisit = EncodeDate(2026, 3, 5) + EncodeTime(14, 30, 0, 0);
  // The comment carries an XML declaration and tags, which must not reach the card's description.
  row.Comments = u"<?xml version=\"1.0\"?><p>Hello <b>there</b></p>";
  auto a = card(row);
  EXPECT_EQ(a->ID, 42);
  EXPECT_EQ(a->Title, u"www.example.org") << "no title: the host";
  EXPECT_EQ(a->Width, 150);
  EXPECT_EQ(a->Height, 200);
  EXPECT_EQ(a->HeaderColor, Color32(TColor(0x0A0A0A))) << "band 9";
  EXPECT_EQ(a->Description.find(u"<"), WideString::npos);
  // The order is fixed: last visit, count, link, then a line with a single blank. One visit is
  // written in the singular.
  EXPECT_EQ(lines(*a), (std::vector<std::pair<Integer, WideString>>{
                           {0, u"Last visit  " + UTF8Decode(FormatDateTime("t, dddd d mmmm yyyy", row.LastVisit))},
                           {0, u"1 visit"},
                           {1, u"https://www.example.org/path"},
                           {0, u" "}}));
  EXPECT_FALSE(a->ShowFrame);
  // Never visited: no visit line at all; many visits: plural; a custom
  // colour lowered by 32 everywhere and as frame.
  row.Title = u"Named";
  row.LastVisit = 0;
  row.Visits = 3;
  row.Rating = 0;
  row.CustomColor = 0x205080;
  auto b = card(row);
  EXPECT_EQ(b->Title, u"Named");
  EXPECT_EQ(lines(*b).front(), (std::pair<Integer, WideString>{0, u"3 visits"}));
  // 32 is 0x20, taken from each colour part: 0x20 becomes 0x00, 0x50 becomes 0x30 and 0x80 becomes
  // 0x60, so 0x205080 turns into 0x003060.
  const TColor32 lowered = Color32(TColor(0x003060));
  EXPECT_EQ(b->HeaderColor, lowered);
  EXPECT_EQ(b->BodyColor, lowered);
  EXPECT_EQ(b->FrameColor, lowered);
  EXPECT_TRUE(b->ShowFrame);
  // clNone counts as no colour, just like 0, so it must not be lowered and painted.
  row.CustomColor = static_cast<Integer>(clNone);
  EXPECT_EQ(card(row)->HeaderColor, Color32(look.Base)) << "rating 0 and no colour: the base";
  // A thumbnail that is no JPEG leaves the card without a picture.
  row.Thumbnail = {1, 2, 3, 4};
  EXPECT_FALSE(card(row)->HasPicture);
}

TEST_F(BrowserTabsTest, TheCardsShowRecentOrMostVisitedBookmarksOfTheDatabase) {
  const TDateTime today = Date();
  // Date() is midnight, so this is noon yesterday. The rows are chosen so that each sort order
  // leaves some out: 61 days is too old for the recent list, a zero date never enters it, and a
  // bookmark without visits is missing from the most visited.
  AddBookmark(u"Yesterday", u"https://yesterday.example/", today - 1 + 0.5, 2);
  AddBookmark(u"Old", u"https://old.example/", today - 61, 9);
  AddBookmark(u"Never", u"https://never.example/", 0, 1);
  AddBookmark(u"", u"https://untitled.example/x", today - 3, 0, 95);
  dm->Settings.UseListRatingTextColor = true;
  dm->Settings.ListRatingTextColor09 = 0x0000C0;
  TBrowserWinForm* window = WindowWith({});
  window->actCloseAllTabsExecute();
  EXPECT_EQ(CardTitles(*window), (std::vector<WideString>{u"Yesterday", u"untitled.example"}));
  // The untitled bookmark's rating of 95 is in the top band, whose colour was set above.
  EXPECT_EQ(window->BookmarkGrid->Cell(1)->HeaderColor, Color32(TColor(0x0000C0)));
  window->BookmarkGridSortBy = 1;
  window->ShowBookmarkThumbnails();
  // The counts are 9, 2 and 1. Age no longer matters, so the old and the never visited bookmark
  // appear here.
  EXPECT_EQ(CardTitles(*window), (std::vector<WideString>{u"Old", u"Yesterday", u"Never"}));
  const auto& never = *window->BookmarkGrid->Cell(2);
  EXPECT_EQ(never.DataLines.front()->Text, u"1 visit") << "no \"Last visit\" line for the zero date";
  // At most 180 cards, the highest counts.
  for (Integer i = 0; i < 250; ++i)
    AddBookmark(u"B" + UTF8Decode(IntToStr(i)), u"https://b.example/" + UTF8Decode(IntToStr(i)), 0, 10 + i);
  // The added counts run from 10 to 259, all above the 9 of the earlier rows. The first card is
  // therefore B249 and the 180th is B70, since 249 - 179 is 70.
  window->ShowBookmarkThumbnails();
  ASSERT_EQ(window->BookmarkGrid->CellCount(), MaxBookmarkCards);
  EXPECT_EQ(window->BookmarkGrid->Cell(0)->Title, u"B249");
  EXPECT_EQ(window->BookmarkGrid->Cell(179)->Title, u"B70");
  // Without right 97 the grid stays empty.
  dm->SignInState().UserRights[97 + 3] = 0;
  window->ShowBookmarkThumbnails();
  EXPECT_EQ(window->BookmarkGrid->CellCount(), 0);
}

namespace {
// Messages are recorded instead of shown, so the test can compare their kind and text.
class TGridDialogs : public TShellDialogs {
public:
  void ShowMessage(TDataModuleMessage Kind, const WideString& Text) override { Messages.push_back({Kind, Text}); }
  std::vector<std::pair<TDataModuleMessage, WideString>> Messages;
};
// All three calls write to one log, which makes their order checkable. SelectFolderNode answers
// true, as if the folder had been found.
class TGridLinks : public TShellLinkServices {
public:
  void SwitchToSection(Integer Section) override { Log.push_back("section " + IntToStr(Section)); }
  bool SelectFolderNode(Integer Section, Integer FolderId) override {
    Log.push_back("folder " + IntToStr(Section) + " " + IntToStr(FolderId));
    return true;
  }
  void SelectListItem(Integer Section, Integer ItemId) override {
    Log.push_back("item " + IntToStr(Section) + " " + IntToStr(ItemId));
  }
  std::vector<AnsiString> Log;
};
// Only the kind of editor and the record's id are kept; no editor opens.
class TGridEditors : public TShellCommandWindows {
public:
  void OpenItemEditor(TItemEditorKind Kind, Integer Id, const bool*) override { Opened.push_back({Kind, Id}); }
  std::vector<std::pair<TItemEditorKind, Integer>> Opened;
};
}  // namespace

TEST_F(BrowserTabsTest, TheCardMenuOpensLocatesAndEditsTheFocusedBookmarkAndSorts) {
  // Docs is the more recent bookmark and News the more visited one, so the two sort orders put
  // different cards first.
  const Integer docs = AddBookmark(u"Docs", u"https://docs.example/", Date() - 0.5, 4);
  AddBookmark(u"News", u"https://news.example/", Date() - 2, 9);
  const Integer docsFolder = 7;
  {
    TPlixDBTable& table = dm->Table("Bookmarks");
    // Adding News moved the table to that row, so Docs has to be located before the edit. Its
    // folder is set to give the locate command a folder to select.
    ASSERT_TRUE(table.Locate("id", Variant(docs), {}));
    table.Edit();
    table.SetInteger("FolderId", docsFolder);
    table.Post();
  }
  TGridDialogs dialogs;
  TGridLinks links;
  TGridEditors windows;
  // The data module gets plain pointers to these local objects, so they are taken out again at the
  // end of the test.
  dm->Dialogs = &dialogs;
  dm->LinkServices = &links;
  dm->CommandWindows = &windows;
  TBrowserWinForm* window = WindowWith({});
  window->actNewTab->Execute();
  ASSERT_EQ(CardTitles(*window), (std::vector<WideString>{u"Docs", u"News"}));
  TWebBrowser& web = *window->Web;
  ASSERT_EQ(window->BookmarkGrid->PopupMenu(), web.pmGrid);
  std::vector<WideString> captions;
  for (Integer i = 0; i < web.pmGrid->Items()->Count(); ++i) captions.push_back(web.pmGrid->Items()->Items(i)->Caption());
  EXPECT_EQ(captions, (std::vector<WideString>{u"Open Bookmark", u"Locate Bookmark", u"Edit Bookmark", u"-",
                                               u"Sort By Most Visited", u"Sort By Recently Visited"}));
  TAction* const cardCommands[] = {web.actOpenBookmarkNewTab, web.actLocateBookmark, web.actEditBookmark};
  // Each call refreshes the commands first, so the lists compared below reflect the selection and
  // rights of that moment.
  auto enabled = [&] {
    web.UpdateCommands();
    std::vector<bool> on;
    for (TAction* a : cardCommands) on.push_back(a->Enabled());
    return on;
  };
  const std::vector<bool> none{false, false, false}, all{true, true, true};
  EXPECT_EQ(enabled(), none) << "no card selected";
  TcgCellObject* card = window->BookmarkGrid->Cell(0);
  // Selection and focus are separate states of the grid; the commands are tried with the card both
  // selected and focused.
  window->BookmarkGrid->SetCellSelected(card, true);
  window->BookmarkGrid->SetFocusedCell(card);
  EXPECT_EQ(enabled(), all);
  window->BookmarkGrid->SetCellSelected(window->BookmarkGrid->Cell(1), true);
  // The commands work on one bookmark, so a second selected card switches them off although the
  // focus has not moved.
  EXPECT_EQ(enabled(), none) << "two cards selected";
  window->BookmarkGrid->SetCellSelected(window->BookmarkGrid->Cell(1), false);
  dm->SignInState().UserRights[RightAccessBookmarks + 3] = 0;
  EXPECT_EQ(enabled(), none) << "without right 7";
  dm->SignInState().UserRights[RightAccessBookmarks + 3] = 1;
  EXPECT_EQ(enabled(), all);
  EXPECT_TRUE(web.actSortByRecentlyVisited->Checked());
  EXPECT_FALSE(web.actSortByMostVisited->Checked());

  // Open: the web address, which the link dispatcher hands back, in a new tab.
  const Integer tabs = window->TabCount();
  web.actOpenBookmarkNewTab->Execute();
  ASSERT_EQ(window->TabCount(), tabs + 1);
  // The new tab is appended, so the count taken before is its index.
  EXPECT_EQ(window->Tab(tabs).URL, "https://docs.example/");
  // Locate: the bookmark's item link, through the dispatcher.
  web.actLocateBookmark->Execute();
  // The log shows the way from the outside in: first the section, then folder 7 given above, then
  // the bookmark itself.
  EXPECT_EQ(links.Log, (std::vector<AnsiString>{"section " + IntToStr(lsBookmarks),
                                                "folder " + IntToStr(lsBookmarks) + " " + IntToStr(docsFolder),
                                                "item " + IntToStr(lsBookmarks) + " " + IntToStr(docs)}));
  // Edit, from the menu and by a double click: the bookmark editor for the card.
  web.actEditBookmark->Execute();
  // The grid's handler is called directly; it must do the same as the menu command, hence the two
  // equal entries below.
  window->BookmarkGrid->OnDoubleClick(window->BookmarkGrid);
  const std::pair<TItemEditorKind, Integer> edit{ekBookmark, docs};
  EXPECT_EQ(windows.Opened, (std::vector<std::pair<TItemEditorKind, Integer>>{edit, edit}));
  EXPECT_TRUE(dialogs.Messages.empty());

  // A bookmark deleted meanwhile: open does nothing, locate and edit say so.
  ASSERT_TRUE(dm->Table("Bookmarks").LocateAndDelete("id", Variant(docs), {}));
  links.Log.clear();
  web.actOpenBookmarkNewTab->Execute();
  EXPECT_EQ(window->TabCount(), tabs + 1);
  web.actLocateBookmark->Execute();
  web.actEditBookmark->Execute();
  EXPECT_TRUE(links.Log.empty());
  EXPECT_EQ(windows.Opened.size(), 2u);
  // Three commands ran but only two messages came: opening stays silent.
  ASSERT_EQ(dialogs.Messages.size(), 2u);
  EXPECT_EQ(dialogs.Messages[0].second, u"Unable to locate this URL record because it no longer exists in the database.");
  EXPECT_EQ(dialogs.Messages[1].second, u"Unable to edit this URL record because it no longer exists in the database.");
  EXPECT_EQ(dialogs.Messages[1].first, TDataModuleMessage::Error);

  // The sort commands reorder the cards and carry their checks.
  web.actSortByMostVisited->Execute();
  EXPECT_EQ(window->BookmarkGridSortBy, 1);
  // Sorting reads the bookmarks again, so the deleted one disappears at this point.
  EXPECT_EQ(CardTitles(*window), (std::vector<WideString>{u"News"}));
  web.UpdateCommands();
  EXPECT_TRUE(web.actSortByMostVisited->Checked());
  EXPECT_FALSE(web.actSortByRecentlyVisited->Checked());
  web.actSortByRecentlyVisited->Execute();
  EXPECT_EQ(window->BookmarkGridSortBy, 0);
  // The recorders are about to go out of scope, and the data module must not keep pointers to
  // them.
  dm->Dialogs = nullptr;
  dm->LinkServices = nullptr;
  dm->CommandWindows = nullptr;
}

TEST_F(BrowserTabsTest, CardsOfAnEmptyTabPictured) {
  const TDateTime today = Date();
  // The four cards differ in what they show: a high rating with a comment, a middle rating, a
  // custom colour without a title, and a bookmark with no visits.
  AddBookmark(u"Vellumix notes", u"https://notes.example/", today - 0.2, 12, 95, 0,
              u"Where the team keeps its notes.");
  AddBookmark(u"Weather", u"https://weather.example/today", today - 1, 3, 40);
  AddBookmark(u"", u"http://plain.example/", today - 2, 1, 0, 0x4080C0);
  AddBookmark(u"Library", u"https://library.example/", today - 5, 0);
  dm->Settings.UseListRatingTextColor = true;
  SetThemeColor(TColor(0xF0F0F0));
  TBrowserWinForm* window = WindowWith({});
  window->SetBounds(0, 0, 900, 560);
  window->ApplyTheme();
  window->actNewTab->Execute();
  EXPECT_EQ(window->Tab(1).Kind, TabKindEmpty);
  // All four visits are recent enough for the default order, including the bookmark whose count is
  // 0.
  EXPECT_EQ(window->BookmarkGrid->CellCount(), 4);
  VclTest::RunPostedMessages();
  ASSERT_TRUE(VclTest::GrabPng(window, ShotFile("Browser_bookmark_cards.png")));
}

// ---- end to end ----------------------------------------------------------------------

TEST_F(BrowserTabsTest, ASessionThroughTheStripAndTheCardsComesBackAfterTheDatabaseIsReopened) {
  AddBookmark(u"Docs", u"https://docs.example/", Date() - 0.5, 4);
  AddBookmark(u"News", u"https://news.example/", Date() - 2, 1);
  dm->SwitchToSection(0);
  TBrowserWinForm* window = OnlyWindow();
  window->SetBounds(0, 0, 900, 560);
  window->Show();
  VclTest::RunPostedMessages();
  TrkSmartTabs* strip = window->brTabs;
  // The strip's "+" opens an empty tab showing the cards.
  const TRect add = strip->AddButtonRect();
  VclTest::Click(strip, add.Left + 5, add.Top + 5);
  ASSERT_EQ(window->TabCount(), 2);
  EXPECT_TRUE(window->BookmarkGrid->Visible());
  ASSERT_EQ(CardTitles(*window), (std::vector<WideString>{u"Docs", u"News"}));
  // A click on the first card's link opens its page in that tab.
  TcgCellObject* docs = window->BookmarkGrid->Cell(0);
  // The grid is painted before the link's position is read, so the click is aimed at the layout on
  // screen.
  window->BookmarkGrid->Repaint();
  VclTest::RunPostedMessages();
  TcgCellData* link = nullptr;
  for (const auto& line : docs->DataLines)
    if (line->Kind == 1) link = line.get();
  ASSERT_NE(link, nullptr);
  // Cell positions count from the start of the grid's content, so the scroll position is taken off
  // to get the point inside the control.
  const Integer lx = docs->Left + 12 - window->BookmarkGrid->HorzPosition();
  const Integer ly = docs->Top + link->LineTop + 3 - window->BookmarkGrid->VertPosition();
  // DataLineAt wants content positions, so the scroll offset is added back. The check makes sure
  // the point hits the link before the click is judged.
  ASSERT_EQ(window->BookmarkGrid->DataLineAt(docs, lx + window->BookmarkGrid->HorzPosition(),
                                             ly + window->BookmarkGrid->VertPosition()),
            link);
  VclTest::AdvanceClock(1000);
  VclTest::Click(window->BookmarkGrid, lx, ly);
  // The page opened in the empty tab itself: index 1 is the tab that the plus button made.
  EXPECT_EQ(window->Tab(1).URL, "https://docs.example/");
  EXPECT_EQ(window->Tab(1).Title, u"docs.example");
  EXPECT_FALSE(window->BookmarkGrid->Visible());
  // Two section tabs from the header's section commands, one closed by its
  // close button, then back to the first tab by a click.
  dm->SwitchToSection(2);
  dm->SwitchToSection(5);
  // -1 is the web page in tab 1. The section opened last is tab 3, whose close button is clicked
  // next.
  ASSERT_EQ(Kinds(*window), (std::vector<Integer>{0, -1, 2, 5}));
  VclTest::RunPostedMessages();
  const TRect close = strip->CloseButtonRect(3);
  VclTest::Click(strip, (close.Left + close.Right) / 2, (close.Top + close.Bottom) / 2);
  ASSERT_EQ(Kinds(*window), (std::vector<Integer>{0, -1, 2}));
  // The closed tab was the last one, so the tab before it becomes current.
  EXPECT_EQ(window->Caption(), u"Contacts - Vellumix");
  const TRect second = strip->TabRect(1);
  VclTest::Click(strip, second.Left + 40, second.Top + 8);
  EXPECT_EQ(window->CurrentTab, 1);
  EXPECT_EQ(window->Caption(), u"docs.example - Vellumix");
  // The window closes (saving its tabs); the database closes and opens again.
  window->Close();
  // The messages complete the closing, and with it the saving of the tabs, before the database is
  // closed.
  VclTest::RunPostedMessages();
  EXPECT_TRUE(Browsers.Windows().empty());
  // The name is copied before the database closes, so that reopening does not depend on what the
  // setting holds by then.
  const WideString file = dm->Settings.CurrentDatabaseFileName;
  dm->CloseDatabase();
  ASSERT_TRUE(dm->OpenDatabaseByName(file));
  dm->SwitchToSection(0);
  TBrowserWinForm* again = OnlyWindow();
  ASSERT_NE(again, nullptr);
  // Restoring starts from an empty window; otherwise the home tab opened by the section switch
  // would stand beside the restored ones.
  again->actCloseAllTabsExecute();
  again->RestoreTabs(AnsiString());
  // The section tab closed during the session does not return, and the tab that was current then
  // is current again.
  EXPECT_EQ(Kinds(*again), (std::vector<Integer>{0, -1, 2}));
  EXPECT_EQ(again->CurrentTab, 1);
  EXPECT_EQ(again->Tab(1).URL, "https://docs.example/");
  // The cards are back on a new empty tab.
  const TRect add2 = again->brTabs->AddButtonRect();
  VclTest::Click(again->brTabs, add2.Left + 5, add2.Top + 5);
  EXPECT_EQ(CardTitles(*again), (std::vector<WideString>{u"Docs", u"News"}));
}

}  // namespace
