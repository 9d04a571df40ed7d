/*
 * Checks how a TPanel host lays out aligned and anchored children. A table of fixed layouts pairs
 * starting bounds with expected ones, hand-written steps change one host and look again at its
 * children, and random layouts are compared with a second layout routine written in the test
 * itself. The table and the random test give children their bounds and parent first and their
 * alignment last, between DisableAlign and EnableAlign, because the starting positions rank
 * children that share an alignment.
 */
#include <gtest/gtest.h>

#include <random>

#include "VclFixture.h"
#include "platform/vcl/ExtCtrls.h"
#include "tests/support/EnvNumber.h"

namespace {

// Bounds does two jobs: its position ranks the child among those of the same alignment, and its
// height or width is the thickness a band keeps. Expected is compared only for a visible child, so
// a hidden one leaves it empty.
struct Child {
  TAlign Align;
  TRect Bounds;  // before alignment
  bool Visible;
  TRect Expected;
};

struct Layout {
  const char* Name;
  Integer Width, Height;
  std::vector<Child> Children;
};

class AlignTest : public VclTest_, public ::testing::WithParamInterface<Layout> {};

TEST_P(AlignTest, ChildrenTakeThePartsOfTheClientAreaInAlignmentOrder) {
  const Layout& l = GetParam();
  auto* host = new TPanel(Form.get());
  host->SetBevelOuter(bvNone);
  host->SetParent(Form.get());
  host->SetBounds(0, 0, l.Width, l.Height);
  std::vector<TPanel*> panels;
  for (const Child& c : l.Children) {
    auto* p = new TPanel(Form.get());
    p->SetBoundsRect(c.Bounds);
    p->SetVisible(c.Visible);
    p->SetParent(host);
    panels.push_back(p);
  }
  // All alignments at once, so that the positions above decide the order.
  host->DisableAlign();
  for (std::size_t i = 0; i < panels.size(); ++i) panels[i]->SetAlign(l.Children[i].Align);
  host->EnableAlign();
  for (std::size_t i = 0; i < panels.size(); ++i) {
    if (l.Children[i].Visible) {
      EXPECT_EQ(panels[i]->BoundsRect(), l.Children[i].Expected) << l.Name << " child " << i;
    }
  }
}

// The order of the rows does not decide the nesting: in the second layout the left child comes
// first, yet top takes 0..10 and bottom 90..100 before left gets the height 10..90. Among equals
// the position decides: the tops that start at 50 and 5 end at 10 and 0.
const Layout kLayouts[] = {
    {"top then bottom then client", 200, 100,
     {{alTop, {0, 0, 10, 20}, true, {0, 0, 200, 20}},
      {alBottom, {0, 0, 10, 15}, true, {0, 85, 200, 100}},
      {alClient, {0, 0, 10, 10}, true, {0, 20, 200, 85}}}},
    {"left and right share the height between top and bottom", 200, 100,
     {{alLeft, {0, 0, 30, 5}, true, {0, 10, 30, 90}},
      {alTop, {0, 0, 5, 10}, true, {0, 0, 200, 10}},
      {alRight, {0, 0, 40, 5}, true, {160, 10, 200, 90}},
      {alBottom, {0, 0, 5, 10}, true, {0, 90, 200, 100}},
      {alClient, {0, 0, 1, 1}, true, {30, 10, 160, 90}}}},
    {"two tops stack by their position", 100, 100,
     {{alTop, {0, 50, 10, 70}, true, {0, 10, 100, 30}},
      {alTop, {0, 5, 10, 15}, true, {0, 0, 100, 10}}}},
    {"two bottoms stack by their bottom edge", 100, 100,
     {{alBottom, {0, 90, 10, 100}, true, {0, 90, 100, 100}},
      {alBottom, {0, 10, 10, 30}, true, {0, 70, 100, 90}}}},
    {"two lefts and two rights", 300, 50,
     {{alLeft, {100, 0, 120, 5}, true, {10, 0, 30, 50}},
      {alLeft, {0, 0, 10, 5}, true, {0, 0, 10, 50}},
      {alRight, {200, 0, 230, 5}, true, {270, 0, 300, 50}},
      {alRight, {0, 0, 20, 5}, true, {250, 0, 270, 50}}}},
    {"hidden controls take no room", 100, 100,
     {{alTop, {0, 0, 5, 30}, false, {}},
      {alTop, {0, 0, 5, 20}, true, {0, 0, 100, 20}},
      {alClient, {0, 0, 1, 1}, true, {0, 20, 100, 100}}}},
    {"unaligned controls stay", 100, 100,
     {{alNone, {5, 6, 25, 36}, true, {5, 6, 25, 36}},
      {alClient, {0, 0, 1, 1}, true, {0, 0, 100, 100}}}},
};

INSTANTIATE_TEST_SUITE_P(Layouts, AlignTest, ::testing::ValuesIn(kLayouts));

using Realign = VclTest_;

TEST_F(Realign, ParentResizeVisibilityAndAlignChangesRealign) {
  auto* host = new TPanel(Form.get());
  host->SetBevelOuter(bvNone);
  host->SetParent(Form.get());
  host->SetBounds(0, 0, 200, 100);
  auto* top = new TPanel(Form.get());
  top->SetHeight(20);
  top->SetAlign(alTop);
  top->SetParent(host);
  auto* client = new TPanel(Form.get());
  client->SetAlign(alClient);
  client->SetParent(host);
  EXPECT_EQ(client->BoundsRect(), Rect(0, 20, 200, 100));
  host->SetBounds(0, 0, 300, 150);
  EXPECT_EQ(top->BoundsRect(), Rect(0, 0, 300, 20));
  EXPECT_EQ(client->BoundsRect(), Rect(0, 20, 300, 150));
  // A hidden child gives its 20 pixels back to the client child; shown again, it takes room anew,
  // now 40 high.
  top->Hide();
  EXPECT_EQ(client->BoundsRect(), Rect(0, 0, 300, 150));
  top->Show();
  top->SetHeight(40);
  EXPECT_EQ(client->BoundsRect(), Rect(0, 40, 300, 150));
  top->SetAlign(alLeft);
  top->SetWidth(50);
  EXPECT_EQ(top->BoundsRect(), Rect(0, 0, 50, 150));
  EXPECT_EQ(client->BoundsRect(), Rect(50, 0, 300, 150));
  // A border width and bevels shrink the area the children share.
  host->SetBorderWidth(3);
  // The left child is still 50 wide but starts at 3, so the client runs from 53 to 300 - 3 = 297.
  // The raised bevel then takes one more pixel a side.
  EXPECT_EQ(client->BoundsRect(), Rect(53, 3, 297, 147));
  host->SetBevelOuter(bvRaised);
  EXPECT_EQ(client->BoundsRect(), Rect(54, 4, 296, 146));
}

TEST_F(Realign, AnchoredControlsFollowTheRightAndBottomEdges) {
  auto* host = new TPanel(Form.get());
  host->SetParent(Form.get());
  host->SetBevelOuter(bvNone);
  host->SetBounds(0, 0, 200, 100);
  auto* ok = new TPanel(Form.get());
  ok->SetParent(host);
  ok->SetBounds(120, 70, 60, 20);
  // The gaps to hold come from the bounds set just before: 200 - 180 = 20 on the right and 100 -
  // 90 = 10 below. When the host grows by 50 and 40, the panel moves to 170, 110 at its old size,
  // while the one held left and right widens from 180 to 230.
  ok->SetAnchors({akRight, akBottom});
  auto* wide = new TPanel(Form.get());
  wide->SetParent(host);
  wide->SetBounds(10, 10, 180, 20);
  wide->SetAnchors({akLeft, akTop, akRight});
  host->SetBounds(0, 0, 250, 140);
  EXPECT_EQ(ok->BoundsRect(), Rect(170, 110, 230, 130));
  EXPECT_EQ(wide->BoundsRect(), Rect(10, 10, 240, 30));
}

// Alignment against an independent model: random children, alignments,
// sizes and visibility; the model lays them out from the rules alone.
TEST_F(Realign, RandomLayoutsMatchTheModel) {
  const unsigned seed = EnvNumber("VX_ALIGN_SEED", 1234u);
  const int rounds = static_cast<int>(EnvNumber("VX_ALIGN_ROUNDS", 60));
  std::mt19937 rng(seed);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  for (int round = 0; round < rounds; ++round) {
    auto* host = new TPanel(Form.get());
    host->SetBevelOuter(bvNone);
    host->SetParent(Form.get());
    const int W = pick(50, 400), H = pick(50, 300);
    host->SetBounds(0, 0, W, H);
    struct M {
      TAlign a;
      int l, t, w, h;
      bool v;
      TPanel* p;
    };
    std::vector<M> kids;
    const int n = pick(1, 6);
    for (int i = 0; i < n; ++i) {
      static const TAlign aligns[] = {alTop, alBottom, alLeft, alRight, alClient, alNone};
      // Items in braces are evaluated from left to right, so the draws keep one order and a
      // printed seed can be replayed. The last draw hides about one child in five.
      M m{aligns[pick(0, 5)], pick(0, 100), pick(0, 100), pick(1, 40), pick(1, 40), pick(0, 4) != 0, nullptr};
      m.p = new TPanel(Form.get());
      m.p->SetBounds(m.l, m.t, m.w, m.h);
      m.p->SetVisible(m.v);
      m.p->SetParent(host);
      kids.push_back(m);
    }
    // Alignments are set last, all at once, by one realign.
    host->DisableAlign();
    for (M& m : kids) m.p->SetAlign(m.a);
    host->EnableAlign();
    host->Realign();
    // The model: per alignment, order by position (ties keep list order).
    TRect r{0, 0, W, H};
    std::vector<TRect> expect(kids.size());
    for (std::size_t i = 0; i < kids.size(); ++i) expect[i] = Bounds(kids[i].l, kids[i].t, kids[i].w, kids[i].h);
    for (TAlign a : {alTop, alBottom, alLeft, alRight, alClient}) {
      std::vector<std::size_t> order;
      for (std::size_t i = 0; i < kids.size(); ++i)
        if (kids[i].a == a && kids[i].v) order.push_back(i);
      // The smaller key is placed first. Bottom and right are negated so that the child nearest
      // that edge wins: bottoms at 100 and 30 give -100 and -30. The keys still see starting
      // bounds, because a child is moved only after its own alignment has been sorted.
      auto key = [&](std::size_t i) {
        const TRect& b = expect[i];
        switch (a) {
          case alTop: return b.Top;
          case alBottom: return -b.Bottom;
          case alLeft: return b.Left;
          case alRight: return -b.Right;
          default: return 0;
        }
      };
      std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
        // Bottom and right keep the later one first on ties.
        if (key(x) == key(y)) return (a == alBottom || a == alRight) ? x > y : x < y;
        return key(x) < key(y);
      });
      for (std::size_t i : order) {
        // r is the area not yet taken. A band keeps its own thickness even when r has less left,
        // so r can turn inside out.
        TRect& b = expect[i];
        const int w = b.Width(), h = b.Height();
        switch (a) {
          // A size never goes below 0, even when the area is used up.
          case alTop: b = Bounds(r.Left, r.Top, std::max(0, r.Width()), h); r.Top += h; break;
          case alBottom: b = Bounds(r.Left, r.Bottom - h, std::max(0, r.Width()), h); r.Bottom -= h; break;
          case alLeft: b = Bounds(r.Left, r.Top, w, std::max(0, r.Height())); r.Left += w; break;
          case alRight: b = Bounds(r.Right - w, r.Top, w, std::max(0, r.Height())); r.Right -= w; break;
          // A client child does not shrink r, so several of them get the same bounds.
          default: b = Bounds(r.Left, r.Top, std::max(0, r.Width()), std::max(0, r.Height())); break;
        }
      }
    }
    for (std::size_t i = 0; i < kids.size(); ++i) {
      if (kids[i].v) {
        ASSERT_EQ(kids[i].p->BoundsRect(), expect[i]) << "seed " << seed << " round " << round << " child " << i;
      }
    }
    delete host;
  }
}

}  // namespace
