/*
 * Checks how pictures are shrunk to thumbnails, how the loader queues, drops and delivers
 * requests, and how the list view uses it. Test images are written as colour gradients, so a
 * corner's colour tells whether the whole picture was scaled. Loader results arrive through a
 * callback while the test pumps messages, so each test waits until nothing is pending before it
 * counts them.
 */
#include <gtest/gtest.h>

#include <thread>

#include "ShellFixture.h"
#include "platform/gr32/Bitmap32.h"
#include "platform/shellviews/ShellThumbnails.h"
#include "platform/shellviews/VirtualExplorerEasyListview.h"
#include "platform/vcl/Graphics.h"

namespace {

// A W x H PNG: red across, green down, blue 200.
void WriteImage(const std::string& Path, Integer W, Integer H) {
  TPngImage png;
  png.SetSize(W, H);
  // The gradients run from 0 at the first pixel to 255 at the last: for W = 300, x = 299 gives 299
  // * 255 / 299 = 255. The lower bound of 1 avoids dividing by zero for a single column or row.
  for (Integer y = 0; y < H; ++y)
    for (Integer x = 0; x < W; ++x)
      png.SetPixelARGB(x, y, 0xFF000000u | Cardinal(x * 255 / std::max(1, W - 1)) << 16 |
                                 Cardinal(y * 255 / std::max(1, H - 1)) << 8 | 200u);
  png.SaveToFile(Path);
}

class ThumbnailsTest : public ShellTest_ {};

TEST_F(ThumbnailsTest, APictureFitsItsCellWithoutGrowing) {
  WriteImage(In("wide.png"), 300, 200);
  WriteImage(In("small.png"), 40, 60);
  MakeFile("text.txt", "no picture");
  MakeFile("fake.png", "\x89PNG but not really");
  struct Case {
    const char* Name;
    Integer W, H;
    Integer ExpectW, ExpectH;
  };
  // The smaller of the two side ratios sets the scale, and it is never above 1. For 300 x 200 in
  // 64 x 200 that is 64 / 300, so the height is 42.67, rounded to 43. For 40 x 60 in 20 x 20 it is
  // 20 / 60, giving 13 x 20.
  const Case cases[] = {{"wide.png", 120, 120, 120, 80}, {"wide.png", 64, 200, 64, 43}, {"small.png", 120, 120, 40, 60},
                        {"small.png", 20, 20, 13, 20}};
  for (const Case& c : cases) {
    auto t = TShellThumbnailLoader::MakeThumbnail(In(c.Name), c.W, c.H);
    ASSERT_NE(t, nullptr) << c.Name;
    EXPECT_EQ(t->Width(), c.ExpectW) << c.Name << " in " << c.W << " x " << c.H;
    EXPECT_EQ(t->Height(), c.ExpectH) << c.Name << " in " << c.W << " x " << c.H;
  }
  // The picture is the image's, shrunk: its corners keep their colours.
  auto t = TShellThumbnailLoader::MakeThumbnail(In("wide.png"), 120, 120);
  // These are the last column and the last row of the 120 x 80 result. The limits of 230 and 25
  // leave room for the blending of neighbouring pixels.
  const TColor32 topRight = t->Pixel(119, 0), bottomLeft = t->Pixel(0, 79);
  EXPECT_GT(RedComponent(topRight), 230);
  EXPECT_LT(GreenComponent(topRight), 25);
  EXPECT_LT(RedComponent(bottomLeft), 25);
  EXPECT_GT(GreenComponent(bottomLeft), 230);
  for (const char* none : {"text.txt", "fake.png", "missing.png"})
    EXPECT_EQ(TShellThumbnailLoader::MakeThumbnail(In(none), 120, 120), nullptr) << none;
}

TEST_F(ThumbnailsTest, RequestsOfAnOlderGenerationAreDropped) {
  for (int i = 0; i < 40; ++i) WriteImage(In("old" + std::to_string(i) + ".png"), 200, 150);
  WriteImage(In("new.png"), 30, 30);
  // Declared before the loader and so destroyed after it, because the loader's callback writes
  // here.
  std::vector<AnsiString> done;
  TShellThumbnailLoader loader([&](const AnsiString& Path, std::shared_ptr<TBitmap32>) { done.push_back(Path); });
  // hardware_concurrency() may return 0 when the count is unknown, so one worker is allowed in any
  // case.
  EXPECT_LE(loader.WorkerCount(), std::max(1u, std::thread::hardware_concurrency()));
  for (int i = 0; i < 40; ++i) EXPECT_TRUE(loader.Request(In("old" + std::to_string(i) + ".png"), 64, 64));
  loader.NewGeneration();
  EXPECT_TRUE(loader.Request(In("new.png"), 64, 64));
  ASSERT_TRUE(PumpUntil([&] { return loader.Pending() == 0 && !done.empty(); }));
  // Further rounds give a late result of a dropped request the chance to show up and fail the
  // check.
  for (int i = 0; i < 20; ++i) VclTest::RunPostedMessages();
  EXPECT_EQ(done, (std::vector<AnsiString>{In("new.png")}));
}

TEST_F(ThumbnailsTest, AFullQueueRefusesUntilItDrains) {
  WriteImage(In("a.png"), 20, 20);
  std::vector<AnsiString> done;
  TShellThumbnailLoader loader([&](const AnsiString& Path, std::shared_ptr<TBitmap32>) { done.push_back(Path); }, 0);
  EXPECT_FALSE(loader.Request(In("a.png"), 64, 64)) << "a queue of no places takes nothing";
  TShellThumbnailLoader one([&](const AnsiString& Path, std::shared_ptr<TBitmap32>) { done.push_back(Path); }, 1);
  int accepted = 0;
  // Each accepted request adds 1. The same path is asked for again and again, and the wait below
  // expects one callback for each accepted request, so equal requests must not be merged.
  for (int i = 0; i < 200; ++i) accepted += one.Request(In("a.png"), 64, 64);
  EXPECT_LT(accepted, 200);
  ASSERT_TRUE(PumpUntil([&] { return one.Pending() == 0 && done.size() == std::size_t(accepted); }));
  EXPECT_TRUE(one.Request(In("a.png"), 64, 64));
}

TEST_F(ThumbnailsTest, TheListShowsPicturesOnceDecoded) {
  MakeFolder("Pictures");
  WriteImage(In("Pictures/a.png"), 300, 200);
  WriteImage(In("Pictures/b.png"), 50, 50);
  MakeFile("Pictures/c.txt", "text");
  auto* list = new TVirtualExplorerEasyListview(Form.get());
  list->SetParent(Form.get());
  list->SetBounds(0, 0, 400, 300);
  ShowForm();
  list->BrowseToFolder(In("Pictures"));
  ASSERT_TRUE(PumpUntil([&] { return !list->Enumerating(); }));
  TBitmap shot;
  ASSERT_TRUE(VclTest::Grab(list, shot));  // painting asks for the pictures
  ASSERT_TRUE(PumpUntil([&] { return list->PendingThumbnails() == 0 && list->Item(0).Thumbnail && list->Item(1).Thumbnail; }));
  EXPECT_EQ(list->Item(0).Thumbnail->Width(), 120);
  EXPECT_EQ(list->Item(0).Thumbnail->Height(), 80);
  EXPECT_EQ(list->Item(1).Thumbnail->Width(), 50);
  // A text file gets no picture. The extra rounds make sure that none arrives late.
  for (int i = 0; i < 20; ++i) VclTest::RunPostedMessages();
  EXPECT_EQ(list->Item(2).Thumbnail, nullptr);
  // A new cell size makes them again, to the new size.
  list->SetThumbsSize(64, 82);
  ASSERT_TRUE(VclTest::Grab(list, shot));
  ASSERT_TRUE(PumpUntil([&] { return list->PendingThumbnails() == 0 && list->Item(0).Thumbnail; }));
  // The cell is now 64 wide, of which the picture gets 56. The width is the limit here, since 56
  // wide needs only about 37 in height.
  EXPECT_EQ(list->Item(0).Thumbnail->Width(), 56);
}

}  // namespace
