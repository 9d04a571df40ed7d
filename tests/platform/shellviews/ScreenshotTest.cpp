/*
 * Saves pictures of the tree and of the list, in details and as thumbnails, for a person to look
 * at. The folder for them comes from the VX_SCREENSHOTS variable, and the test fails without it.
 * It draws its own sample images, waits for the listing and later for the thumbnails, and grabs
 * each view once it is ready.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "ShellFixture.h"
#include "platform/shellviews/VirtualExplorerEasyListview.h"
#include "platform/shellviews/VirtualExplorerTreeview.h"
#include "platform/vcl/Graphics.h"

namespace {

// A W x H PNG of a sunset-like gradient with a disc.
void WritePicture(const std::string& Path, Integer W, Integer H, Cardinal Disc) {
  TPngImage png;
  png.SetSize(W, H);
  for (Integer y = 0; y < H; ++y)
    for (Integer x = 0; x < W; ++x) {
      const Integer dx = x - W / 2, dy = y - H / 2;
      // Compares squares to avoid a root: a height of 200 gives a disc with a radius of 50.
      const bool disc = dx * dx + dy * dy < (H / 4) * (H / 4);
      // For a height of 200 the red falls from 255 to 101 while green rises from 90 to 149 and
      // blue from 60 to 239, so no channel spills into the next.
      png.SetPixelARGB(x, y, disc ? Disc : 0xFF000000u | Cardinal(255 - y * 155 / H) << 16 | Cardinal(90 + y * 60 / H) << 8 |
                                               Cardinal(60 + y * 180 / H));
    }
  png.SaveToFile(Path);
}

class ShellScreenshot : public ShellTest_ {};

TEST_F(ShellScreenshot, TheTreeAndTheListInDetailsAndThumbnails) {
  const char* dir = std::getenv("VX_SCREENSHOTS");
  ASSERT_NE(dir, nullptr);
  std::filesystem::create_directories(dir);
  MakeFolder("Documents/Letters");
  MakeFolder("Documents/Taxes 2026");
  MakeFolder("Music");
  MakeFolder("Pictures/Trips/Alps");
  MakeFolder(".cache");
  WritePicture(In("Pictures/sunset.png"), 320, 200, 0xFFFFE080u);
  WritePicture(In("Pictures/portrait.png"), 120, 200, 0xFF2040C0u);
  WritePicture(In("Pictures/wide banner.png"), 600, 120, 0xFF30A040u);
  MakeFile("Pictures/notes.txt", std::string(5000, 'n'));
  MakeFile("Pictures/archive.tar.gz", std::string(70000, 'z'));

  Form->SetBounds(0, 0, 700, 360);
  auto* tree = new TVirtualExplorerTreeview(Form.get());
  tree->SetParent(Form.get());
  tree->SetBounds(0, 0, 200, 330);
  auto* list = new TVirtualExplorerEasyListview(Form.get());
  list->SetParent(Form.get());
  list->SetBounds(200, 0, 480, 330);
  list->SetFileObjects({foNonFolders});
  list->SetExplorerTreeview(tree);
  ShowForm();
  // Browsing deep first opens the branch down to Alps; the list ends on Pictures after the last
  // call.
  tree->BrowseTo(In("Pictures/Trips/Alps"));
  tree->Expand(tree->FindNode(In("Documents")));
  tree->BrowseTo(In("Pictures"));
  ASSERT_TRUE(PumpUntil([&] { return !list->Enumerating(); }));
  // Three images, the notes and the archive; the folder Trips is filtered out.
  ASSERT_EQ(list->ItemCount(), 5);
  list->SelectItem(list->IndexOf("sunset.png"), true);
  ASSERT_TRUE(VclTest::GrabPng(tree, std::string(dir) + "/tree.png"));

  list->SetView(elsReport);
  ASSERT_TRUE(VclTest::GrabPng(list, std::string(dir) + "/list-details.png"));

  list->SetView(elsThumbnail);
  TBitmap first;
  ASSERT_TRUE(VclTest::Grab(list, first));
  // No pending thumbnails could also mean that none was asked for yet, so one finished thumbnail
  // is required as well.
  ASSERT_TRUE(PumpUntil([&] { return list->PendingThumbnails() == 0 && list->Item(list->IndexOf("sunset.png")).Thumbnail; }));
  ASSERT_TRUE(VclTest::GrabPng(list, std::string(dir) + "/list-thumbnails.png"));
}

}  // namespace
