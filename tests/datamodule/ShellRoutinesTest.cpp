// The shell routines that fill icon lists and bitmaps, reorder and search
// trees, and open the shared small windows through the windows interface.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CommandFakes.h"
#include "DataModuleTestSupport.h"
#include "controls/PlixPngImageList.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/SectionWindows.h"
#include "datamodule/uDM.h"
#include "datamodule/utils/vx_shell.h"
#include "platform/gr32/Bitmap32.h"
#include "platform/rtl/Streams.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Printers.h"
#include "platform/vcl/TestSupport.h"
#include "platform/vcl/Resources.h"
#include "tests/support/SolidIcon.h"
#include "tests/support/TestFolder.h"

namespace {

// A 2 x 1 PNG: a half-transparent red and an opaque green pixel, with or
// without its alpha channel.
std::string TwoPixelPng(bool WithAlpha) {
  // Colours are written as alpha, red, green, blue: 0x80FF0000 is red at alpha 0x80.
  TBitmap32 b;
  b.SetSize(2, 1);
  b.SetPixel(0, 0, 0x80FF0000u);
  b.SetPixel(1, 0, 0xFF00FF00u);
  TMemoryStream s;
  b.SavePngToStream(s, WithAlpha);
  // Built with an explicit length because PNG data contains zero bytes, at which a plain C string
  // would end.
  return std::string(static_cast<const char*>(s.Memory()), static_cast<std::size_t>(s.Size()));
}

// The resources live for the whole run, as the embedded ones do.
void RegisterTestResources() {
  // Two tests call this and may run in one process; the flag keeps the second call from
  // registering the names again.
  static bool done = false;
  if (done) return;
  done = true;
  static const std::string red16 = SolidIconFile(16, 16, 0xFFFF0000u);
  static const std::string junk = "not an icon";
  static const std::string blue24 = SolidIconFile(24, 24, 0xFF0000FFu);
  static const std::string green8 = SolidIconFile(8, 8, 0xFF00FF00u);
  // The names differ in case from those the tests ask for, which shows that the lookup ignores
  // case.
  RegisterResource("SICON", "SHELLICO0000", red16.data(), red16.size());
  RegisterResource("SICON", "ShellIco0001", junk.data(), junk.size());
  RegisterResource("SICON", "SHELLICO0002", blue24.data(), blue24.size());
  // 0003 is missing: 0004 is never reached.
  RegisterResource("SICON", "SHELLICO0004", green8.data(), green8.size());
  static const std::string alpha = TwoPixelPng(true), opaque = TwoPixelPng(false);
  RegisterResource("PNGGRAPHIC", "SHELLPNG_ALPHA", alpha.data(), alpha.size());
  RegisterResource("PNGGRAPHIC", "SHELLPNG_OPAQUE", opaque.data(), opaque.size());
  RegisterResource("PNGGRAPHIC", "SHELLPNG_BROKEN", junk.data(), junk.size());
}

// Starts from -1, which no image can have, so a size that was not filled in shows up in the
// comparison.
TSize EntrySize(TPlixPngImageList& List, Integer Index) {
  TSize size{-1, -1};
  List.GetImageSize(Index, size);
  return size;
}

Cardinal EntryPixel(TPlixPngImageList& List, Integer Index) {
  TPngImage png;
  TMemoryStream& s = *List.Entry(Index)->Stream;
  // The stream belongs to the list's entry and may stand anywhere after earlier use, so it is
  // rewound before the PNG is read.
  s.SetPosition(0);
  png.LoadFromStream(s);
  return png.PixelARGB(1, 1);
}

TEST(ShellRoutines, IconResourcesFillTheListUpToTheFirstMissingOne) {
  RegisterTestResources();
  TPlixPngImageList list(nullptr);
  TIcon oldIcon;
  LoadSolidIcon(oldIcon, 4, 4, 0xFF000000u);
  // An entry from before the load, 4 pixels wide, to show that loading replaces the list and does
  // not add to it.
  list.AddIcon(&oldIcon, false, true);

  LoadSIconResources(&list, "ShellIco", 10);
  // The old entry is gone, the unreadable 0001 skipped, 0004 never reached.
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(EntrySize(list, 0).cx, 16);
  // Skipped icons leave no gap: resource 0002 becomes entry 1, so an entry's index can differ from
  // its resource number.
  EXPECT_EQ(EntrySize(list, 1).cx, 24);
  EXPECT_EQ(EntryPixel(list, 0), 0xFFFF0000u);
  EXPECT_EQ(EntryPixel(list, 1), 0xFF0000FFu);

  // The last argument is the highest number to load, itself included: 0 loads just 0000, and -1
  // loads nothing but still empties the list.
  LoadSIconResources(&list, "SHELLICO", 0);
  EXPECT_EQ(list.Count(), 1);
  LoadSIconResources(&list, "SHELLICO", -1);
  EXPECT_EQ(list.Count(), 0);
  LoadSIconResources(&list, "NOSUCHICON", 5);
  EXPECT_EQ(list.Count(), 0);
  LoadSIconResources(nullptr, "SHELLICO", 5);

  // The single loader takes the full name with its digits, so it reaches 0004 in spite of the gap
  // at 0003. It empties the list first: the missing 0003 below leaves no entry at all.
  LoadSIconResource(&list, "ShellIco0004");
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(EntrySize(list, 0).cx, 8);
  LoadSIconResource(&list, "SHELLICO0003");
  EXPECT_EQ(list.Count(), 0);
  LoadSIconResource(&list, "SHELLICO0001");
  EXPECT_EQ(list.Count(), 0);
}

TEST(ShellRoutines, PngsBecomeBitmapsWithTheirAlphaOrOpaque) {
  RegisterTestResources();
  TBitmap32 b;
  ASSERT_TRUE(LoadPngResourceToBitmap32(&b, "ShellPng_Alpha"));
  ASSERT_EQ(b.Width(), 2);
  ASSERT_EQ(b.Height(), 1);
  EXPECT_EQ(b.Pixel(0, 0), 0x80FF0000u);
  EXPECT_EQ(b.Pixel(1, 0), 0xFF00FF00u);
  ASSERT_TRUE(LoadPngResourceToBitmap32(&b, "SHELLPNG_OPAQUE"));
  // The shift leaves the alpha byte. Saved without its alpha channel, the pixel that was half
  // transparent comes back opaque.
  EXPECT_EQ(b.Pixel(0, 0) >> 24, 0xFFu);
  EXPECT_EQ(b.Pixel(1, 0), 0xFF00FF00u);

  TTestFolder folder("shellpng");
  const std::string file = folder / "picture.png";
  {
    // The inner block closes the stream, so the whole picture is on disk before it is loaded.
    std::ofstream out(file, std::ios::binary);
    out << TwoPixelPng(true);
  }
  TBitmap32 f;
  ASSERT_TRUE(LoadPngFileToBitmap32(&f, file));
  EXPECT_EQ(f.Pixel(0, 0), 0x80FF0000u);

  // Nothing there, or not a PNG: false, and the bitmap as it was.
  f.SetSize(3, 3);
  EXPECT_FALSE(LoadPngFileToBitmap32(&f, folder / "missing.png"));
  EXPECT_FALSE(LoadPngResourceToBitmap32(&f, "NO_SUCH_PNG"));
  EXPECT_FALSE(LoadPngResourceToBitmap32(&f, "SHELLPNG_BROKEN"));
  // The test picture is 2 wide, so a width of 3 shows that none of the failed loads resized the
  // bitmap.
  EXPECT_EQ(f.Width(), 3);
  EXPECT_FALSE(LoadPngFileToBitmap32(nullptr, file));
}

class ShellTrees : public ::testing::Test {
protected:
  // A, B (with B1, B2), C, D at the top.
  void SetUp() override {
    for (int i = 0; i < 4; ++i) Top.push_back(Tree.AddChild(nullptr));
    B1 = Tree.AddChild(Top[1]);
    B2 = Tree.AddChild(Top[1]);
    // Lets the focus test hold several rows selected at once.
    Tree.SetMultiSelect(true);
  }
  // Reads the order from the tree at the time of the call; comparing node pointers shows that
  // nodes were moved and not made anew.
  std::vector<TVirtualNode*> Children(TVirtualNode* Parent) {
    std::vector<TVirtualNode*> out;
    for (Cardinal i = 0; i < Parent->ChildCount(); ++i) out.push_back(Parent->Child(i));
    return out;
  }
  TVirtualStringTree Tree{nullptr};
  std::vector<TVirtualNode*> Top;
  TVirtualNode* B1 = nullptr;
  TVirtualNode* B2 = nullptr;
};

TEST_F(ShellTrees, ANodeMovesPastItsNeighbourOnItsOwnLevel) {
  TVirtualNode* root = Tree.RootNode();
  EXPECT_FALSE(MoveTreeNode(&Tree, Top[0], true)) << "the first cannot go up";
  EXPECT_FALSE(MoveTreeNode(&Tree, Top[3], false)) << "the last cannot go down";
  // A refused move must also leave the order as it was.
  EXPECT_EQ(Children(root), Top);
  // A goes down past B for B, A, C, D; then D goes up past C for B, A, D, C.
  EXPECT_TRUE(MoveTreeNode(&Tree, Top[0], false));
  EXPECT_EQ(Children(root), (std::vector<TVirtualNode*>{Top[1], Top[0], Top[2], Top[3]}));
  EXPECT_TRUE(MoveTreeNode(&Tree, Top[3], true));
  EXPECT_EQ(Children(root), (std::vector<TVirtualNode*>{Top[1], Top[0], Top[3], Top[2]}));
  // A child stays among its siblings, its subtree moves with its parent.
  EXPECT_FALSE(MoveTreeNode(&Tree, B1, true));
  EXPECT_TRUE(MoveTreeNode(&Tree, B2, true));
  EXPECT_EQ(Children(Top[1]), (std::vector<TVirtualNode*>{B2, B1}));
  // B1 was first a moment ago and is last now, so it is the move down that is refused.
  EXPECT_FALSE(MoveTreeNode(&Tree, B1, false));
  // B steps over A only, and its children keep the order B2, B1 given to them above.
  EXPECT_TRUE(MoveTreeNode(&Tree, Top[1], false));
  EXPECT_EQ(Children(root), (std::vector<TVirtualNode*>{Top[0], Top[1], Top[3], Top[2]}));
  EXPECT_EQ(Children(Top[1]), (std::vector<TVirtualNode*>{B2, B1}));
  EXPECT_FALSE(MoveTreeNode(nullptr, Top[0], true));
  EXPECT_FALSE(MoveTreeNode(&Tree, nullptr, true));
}

TEST_F(ShellTrees, TheFocusGoesToTheNextRowThatStays) {
  // In order: A, B (a group), B1, B2, C, D.
  EXPECT_EQ(FirstTopLevelNode(&Tree), nullptr) << "no selection";
  Tree.SetSelected(Top[0], true);
  // The answer need not be a top-level row: with A selected, the search goes on past B, which has
  // children, and stops at its child B1.
  EXPECT_EQ(FirstTopLevelNode(&Tree), B1) << "the group row is passed over";
  Tree.SetSelected(B1, true);
  Tree.SetSelected(B2, true);
  // A, B1 and B2 are selected. B is not, but as a group it does not count, so the first row that
  // stays is C.
  EXPECT_EQ(FirstTopLevelNode(&Tree), Top[2]);
  // Everything from the first selected row to the end selected: the last
  // row that stays, searched from the end.
  Tree.ClearSelection();
  Tree.SetSelected(Top[2], true);
  Tree.SetSelected(Top[3], true);
  // Nothing follows the selected C and D, so the search turns round: from the end, D and C are
  // selected and B2 is the first that is not.
  EXPECT_EQ(FirstTopLevelNode(&Tree), B2);
  // Now every row but the group B is selected, and neither direction finds one to focus.
  for (TVirtualNode* node : {Top[0], B1, B2}) Tree.SetSelected(node, true);
  EXPECT_EQ(FirstTopLevelNode(&Tree), nullptr) << "only selected rows and groups";
  EXPECT_EQ(FirstTopLevelNode(nullptr), nullptr);
}

// ---- the shared small windows ------------------------------------------------

class TViewerLog : public TTextViewerWindow {
public:
  explicit TViewerLog(TCallLog& Log) : FLog(Log) {}
  void ShowText(const WideString& Text) override { FLog.push_back("viewer text " + UTF8Encode(Text)); }
  void ShowStream(TStream& Stream) override {
    // Takes the bytes from the stream's current position to its end, so a stream left at its end
    // after writing would log an empty text.
    std::string bytes(static_cast<std::size_t>(Stream.Size() - Stream.Position()), '\0');
    Stream.ReadBuffer(bytes.data(), static_cast<Integer>(bytes.size()));
    FLog.push_back("viewer stream " + bytes);
  }

private:
  TCallLog& FLog;
};

// Answers for the user: Phrase is what the scratchpad returns, and PickIcon decides between
// choosing an icon and cancelling.
class TSmallWindows : public TLoggedCommandWindows {
public:
  WideString ShowScratchpad() override {
    Log.push_back("scratchpad picker");
    return Phrase;
  }
  Integer PickIconFromLibrary(TIcon* Icon) override {
    // Logged before the answer is chosen, so a cancelled picker still counts as opened.
    Log.push_back("icon library picker");
    if (!PickIcon) return 0;
    LoadSolidIcon(*Icon, 12, 12, 0xFF00FF00u);
    return 1;
  }
  TTextViewerWindow* CreateTextViewer() override {
    Log.push_back("create viewer");
    // The viewer is owned here and the caller gets a plain pointer. Another call would free the
    // viewer handed out before, so the data module has to keep the first one.
    Viewer = std::make_unique<TViewerLog>(Log);
    return Viewer.get();
  }
  WideString Phrase;
  bool PickIcon = false;
  std::unique_ptr<TViewerLog> Viewer;
};

class ShellWindows : public ::testing::Test {
protected:
  TDataModuleUnderTest Under;
  Tdm& Dm = Under.Dm;
  // Destroyed before the data module, which is declared above it; the tests that hand it over
  // therefore take the pointer back at their end.
  TSmallWindows Windows;
};

TEST_F(ShellWindows, ThePasswordDialogShowsTheCaptionAndFile) {
  WideString password = u"kept";
  // No answer is scripted yet, which the fake dialogs treat as cancel.
  EXPECT_FALSE(Dm.PromptFilePassword(password, u"Enter the Data File Password", u"notes.qdf"));
  EXPECT_EQ(password, u"kept") << "cancel leaves it";
  Under.Dialogs.PasswordAnswer = WideString(u"s\u00e9same");
  EXPECT_TRUE(Dm.PromptFilePassword(password, u"Enter the Data File Password", u"notes.qdf"));
  EXPECT_EQ(password, u"s\u00e9same");
  // The cancelled prompt was recorded as well, so the accepted one is at index 1.
  ASSERT_EQ(Under.Dialogs.PasswordPrompts.size(), 2u);
  EXPECT_EQ(Under.Dialogs.PasswordPrompts[1].first, u"Enter the Data File Password");
  EXPECT_EQ(Under.Dialogs.PasswordPrompts[1].second, u"notes.qdf");
}

TEST_F(ShellWindows, ThePickersAnswerThroughTheirWindows) {
  TIcon icon;
  EXPECT_EQ(Dm.ShowScratchpad(), u"") << "no windows yet";
  EXPECT_EQ(Dm.ShowIconLibrary(&icon), 0);
  // These two give no result; without windows they just have to return.
  Dm.ShowQuickCalculator();
  Dm.ShowTextViewer(u"nothing");
  Dm.CommandWindows = &Windows;
  Windows.Phrase = u"Kind regards";
  EXPECT_EQ(Dm.ShowScratchpad(), u"Kind regards");
  EXPECT_EQ(Dm.ShowIconLibrary(&icon), 0) << "cancelled";
  Windows.PickIcon = true;
  // With no icon to fill, the library is not opened: the log below has two of its entries, for the
  // cancelled and the successful call, and none for this one.
  EXPECT_EQ(Dm.ShowIconLibrary(nullptr), 0);
  EXPECT_EQ(Dm.ShowIconLibrary(&icon), 1);
  EXPECT_EQ(icon.Width(), 12);
  EXPECT_EQ(Windows.Log, (TCallLog{"scratchpad picker", "icon library picker", "icon library picker"}));
  Dm.CommandWindows = nullptr;
}

TEST_F(ShellWindows, TheCalculatorAndTheViewerAreMadeOnceAndKept) {
  Dm.CommandWindows = &Windows;
  Dm.ShowQuickCalculator();
  Dm.ShowQuickCalculator();
  Dm.ShowTextViewer(u"first");
  TMemoryStream stream;
  stream.WriteBuffer("from a stream", 13);
  // Writing left the position at the end, and the viewer reads from the current position on.
  stream.SetPosition(0);
  Dm.ShowTextInViewer(stream);
  // One "create" stands before the repeated uses of each window; the text and the stream go to the
  // same viewer.
  EXPECT_EQ(Windows.Log, (TCallLog{"create quick calculator", "show quick calculator", "show quick calculator",
                                   "create viewer", "viewer text first", "viewer stream from a stream"}));
  Dm.CommandWindows = nullptr;
}

}  // namespace

TEST(ShellRoutines, IsPrinterInstalledAnswersFromThePrinter) {
  VclTest::Begin();
  // Sets the state without a printer explicitly, so the answer does not depend on the machine the
  // test runs on.
  VclTest::InstallNoPrinter();
  EXPECT_FALSE(IsPrinterInstalled());
  TTestFolder folder("printer");
  VclTest::InstallPdfPrinter(folder / "out.pdf");
  EXPECT_TRUE(IsPrinterInstalled());
  // Takes the printer away again, so it does not outlast the folder its output file lies in.
  VclTest::RemoveTestPrinter();
  VclTest::End();
}
