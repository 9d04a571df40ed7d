/*
 * Checks the item list of TCustomRVData against simple models built on std::vector. One test
 * applies random inserts, deletes, splits and joins to a list and to its model, and compares the
 * two while testing the rules on paragraph and line starts. Another pins down the walk order
 * through merged and nested table cells with a fixed example. The last builds the same random list
 * twice, normalizes one copy and compares it with a two-pass model run over the other, going down
 * into the table cells. Seeds and step counts come from the environment, with fixed defaults.
 */
#include <gtest/gtest.h>

#include <random>

#include "platform/richview/RVTable.h"
#include "tests/support/EnvNumber.h"

namespace {

// Holds only what edits must preserve. Paragraph and line starts are left out, since the list may
// correct them; ExpectListRules looks after those.
struct TModelItem {
  TRVItemKind Kind;
  WideString Text;
  Integer Style;
  WideString Tag;
  bool operator==(const TModelItem&) const = default;
};

// Reads through the list's public getters, which report style -1 for an item that is not text.
std::vector<TModelItem> Snapshot(const TCustomRVData& d) {
  std::vector<TModelItem> out;
  for (Integer i = 0; i < d.ItemCount(); ++i)
    out.push_back({d.GetItemKind(i), d.GetItemTextW(i), d.GetItemStyle(i), d.GetItemTag(i)});
  return out;
}

// The rules every list keeps, whatever was done to it.
void ExpectListRules(const TCustomRVData& d) {
  // Each item is checked against the one before it, so the rules are tested over the whole list
  // after each edit, wherever it took place.
  for (Integer i = 0; i < d.ItemCount(); ++i) {
    const auto& item = d.GetItem(i);
    if (i == 0) EXPECT_TRUE(item.ParaStart) << "the first item starts a paragraph";
    if (item.Kind == rvkTable) EXPECT_TRUE(item.ParaStart) << "a table starts a paragraph";
    if (i > 0 && d.GetItem(i - 1).Kind == rvkTable) EXPECT_TRUE(item.ParaStart) << "so does the item after a table";
    EXPECT_FALSE(item.ParaStart && item.LineStart) << i;
    if (!item.ParaStart && i > 0) EXPECT_EQ(item.ParaNo, d.GetItem(i - 1).ParaNo) << "one paragraph, one style";
  }
}

// Only b's starts, checkpoint and page break stand in the way: the joined run keeps a's place and
// a's own marks, while those of b would be lost in the middle of it.
bool Joinable(const TCustomRVItemInfo& a, const TCustomRVItemInfo& b) {
  return a.Kind == rvkText && b.Kind == rvkText && a.StyleNo == b.StyleNo && a.ParaNo == b.ParaNo &&
         a.Tag == b.Tag && a.Unicode == b.Unicode && !b.ParaStart && !b.LineStart && !b.Checkpoint &&
         !b.PageBreakBefore;
}

// Half of the tables get their upper two cells merged, so the lists also carry tables with a null
// cell.
std::unique_ptr<TRVTableItemInfo> SmallTable(std::mt19937& r) {
  auto t = std::make_unique<TRVTableItemInfo>(2, 2);
  t->Cells(0, 0)->SetItemTextW(0, u"cell");
  if (r() % 2) t->MergeCells(0, 0, 2, 1);
  return t;
}

}  // namespace

// Inserting, deleting, splitting and joining items keep the list what a plain
// list of (kind, text, style, tag) says it is, and keep the list's rules.
// VX_RICHVIEW_SEED and VX_RICHVIEW_STEPS make the long runs of scripts/fuzz.
TEST(ItemList, RandomEditsMatchAPlainListModel) {
  // The seed is printed so that a failing run can be repeated by setting VX_RICHVIEW_SEED.
  const unsigned seed = EnvNumber("VX_RICHVIEW_SEED", 4242);
  const unsigned steps = EnvNumber("VX_RICHVIEW_STEPS", 3000);
  std::printf("item-list edits: seed %u, %u steps\n", seed, steps);
  std::mt19937 r(seed);
  TCustomRVData d;
  std::vector<TModelItem> model;
  // The emoji makes a text of three UTF-16 units, and the empty text covers items that cannot be
  // split.
  const char16_t* words[] = {u"a", u"bc", u"def", u"\U0001F600x", u""};
  for (unsigned step = 0; step < steps; ++step) {
    SCOPED_TRACE("step " + std::to_string(step) + " of seed " + std::to_string(seed));
    // Of ten draws four insert, two delete, two split, one normalizes and one tries bad indices.
    // An empty list always inserts, so the other branches can rely on n being at least 1 when they
    // take a remainder by it.
    const unsigned op = r() % 10;
    const Integer n = d.ItemCount();
    if (op < 4 || n == 0) {
      // There are n + 1 places to insert, the last being the end of the list.
      const Integer at = static_cast<Integer>(r() % static_cast<unsigned>(n + 1));
      TRVItemPtr item;
      const unsigned kind = r() % 8;
      if (kind < 6) {
        item = TCustomRVItemInfo::NewText(words[r() % 5], static_cast<Integer>(r() % 3));
        if (r() % 3 == 0) item->Tag = u"t";
      } else if (kind == 6) {
        item = std::make_unique<TCustomRVItemInfo>(rvkBullet);
      } else {
        item = std::make_unique<TCustomRVItemInfo>(rvkTable);
        item->Table = SmallTable(r);
      }
      // These flags are drawn without looking at the neighbours, so they often break the rules,
      // for instance a first item that starts no paragraph. InsertItem has to put that right, and
      // ExpectListRules checks that it did.
      item->ParaStart = r() % 3 == 0;
      item->LineStart = !item->ParaStart && r() % 4 == 0;
      item->ParaNo = static_cast<Integer>(r() % 2);
      // Recorded before the item is moved into the list, as the pointer is empty afterwards. The
      // style is -1 for objects, to match what Snapshot reads.
      const TModelItem m{item->Kind, item->TextW(), item->Kind == rvkText ? item->StyleNo : -1, item->Tag};
      d.InsertItem(at, std::move(item));
      model.insert(model.begin() + at, m);
    } else if (op < 6) {
      const Integer at = static_cast<Integer>(r() % static_cast<unsigned>(n));
      // From one to three items, but never past the end: with n = 5 and at = 4 the count can only
      // be 1.
      const Integer count = 1 + static_cast<Integer>(r() % static_cast<unsigned>(std::min(3, n - at)));
      d.DeleteItems(at, count);
      model.erase(model.begin() + at, model.begin() + at + count);
    } else if (op < 8) {
      const Integer at = static_cast<Integer>(r() % static_cast<unsigned>(n));
      const Integer len = d.GetItem(at).TextLength();
      // A split needs a text with at least one unit for each half, so shorter texts and objects
      // must throw.
      if (d.GetItemKind(at) != rvkText || len < 2) {
        EXPECT_THROW(d.SplitTextItem(at, 1), ERichViewError);
        continue;
      }
      // Runs from 1 to len - 1: a text of three units is split at 1 or 2, and neither half is ever
      // empty.
      const Integer off = 1 + static_cast<Integer>(r() % static_cast<unsigned>(len - 1));
      const WideString plain = d.GetPlainText();
      d.SplitTextItem(at, off);
      // The copy carries style and tag over to the second half. Its text has to be taken before
      // the first half is cut short: def split at 1 leaves d, and ef goes in behind it.
      TModelItem second = model[static_cast<std::size_t>(at)];
      second.Text = model[static_cast<std::size_t>(at)].Text.substr(static_cast<std::size_t>(off));
      model[static_cast<std::size_t>(at)].Text.resize(static_cast<std::size_t>(off));
      model.insert(model.begin() + at + 1, second);
      EXPECT_TRUE(d.GetPlainText() == plain) << "a split changes no text";
      EXPECT_FALSE(d.IsFromNewLine(at + 1));
    } else if (op == 8) {
      // Joining: the same text, and no two neighbours left that one run could hold.
      const WideString plain = d.GetPlainText();
      d.Normalize();
      EXPECT_TRUE(d.GetPlainText() == plain) << "normalizing changes no text";
      for (Integer i = 1; i < d.ItemCount(); ++i) EXPECT_FALSE(Joinable(d.GetItem(i - 1), d.GetItem(i))) << i;
      // The model lacks the flags that decide what may be joined, so it cannot foretell the result
      // and is taken afresh from the list. NormalizeMatchesTheTwoPassModel checks the exact
      // outcome.
      model = Snapshot(d);
    } else {
      // Each index is the first one out of range; for inserting that is n + 1, since n itself
      // means appending. The comparison below then shows that the failed calls left the list
      // unchanged.
      EXPECT_THROW(d.GetItem(n), ERichViewError);
      EXPECT_THROW(d.DeleteItems(n, 1), ERichViewError);
      EXPECT_THROW(d.InsertItem(n + 1, TCustomRVItemInfo::NewText(u"x", 0)), ERichViewError);
    }
    ASSERT_TRUE(Snapshot(d) == model);
    ExpectListRules(d);
    // Stops at the first failing step, as later ones would only repeat the same difference.
    if (HasFailure()) return;
  }
}

// Walks go through table cells row by row, cells merged away absent, each
// table's items before the next item of its list.
TEST(ItemList, WalksGoThroughCellsInOrder) {
  TCustomRVData d;
  d.AddNLW(u"before", 0, 0);
  auto t = std::make_unique<TRVTableItemInfo>(2, 3);
  const char16_t* names[2][3] = {{u"a", u"b", u"c"}, {u"d", u"e", u"f"}};
  for (Integer r = 0; r < 2; ++r)
    for (Integer c = 0; c < 3; ++c) t->Cells(r, c)->SetItemTextW(0, names[r][c]);
  // The arguments are row, column, columns wide and rows high. The texts of the swallowed cells
  // move into b's cell row by row, so the walk meets b, c, e and f before it reaches d in the
  // second row.
  t->MergeCells(0, 1, 2, 2);  // b takes c, e and f
  auto inner = std::make_unique<TRVTableItemInfo>(1, 1);
  inner->Cells(0, 0)->SetItemTextW(0, u"deep");
  // The inner table goes behind the text d in the same cell, so the walk has to finish it before
  // it leaves the outer table.
  t->Cells(1, 0)->AddTable(std::move(inner), 0);
  d.AddTable(std::move(t), 0);
  // Asks to continue the paragraph, which the list must turn into a new one because a table comes
  // before it.
  d.AddNLW(u"after", 0, -1);
  std::vector<WideString> seen;
  RVWalkItems(d, [&](TCustomRVData& data, Integer i) {
    seen.push_back(data.GetItemKind(i) == rvkTable ? u"[table]" : data.GetItemTextW(i));
  });
  const std::vector<WideString> expected{u"before", u"[table]", u"a", u"b", u"c", u"e", u"f", u"d", u"[table]", u"deep", u"after"};
  EXPECT_TRUE(seen == expected);
  auto& table = *d.GetItem(1).Table;
  EXPECT_EQ(table.Cells(0, 2), nullptr);
  EXPECT_EQ(table.Cells(1, 1), nullptr);
  EXPECT_EQ(table.Cells(0, 1)->ColSpan, 2);
  EXPECT_EQ(table.Cells(0, 1)->RowSpan, 2);
  EXPECT_TRUE(d.GetItem(2).ParaStart) << "the item after a table starts a paragraph";
  // Two columns from column 0 would take in only the left half of the 2 by 2 cell at column 1. The
  // next call asks for two rows starting at the last one.
  EXPECT_THROW(table.MergeCells(0, 0, 2, 1), ERichViewError) << "cuts through the merged cell";
  EXPECT_THROW(table.MergeCells(1, 0, 1, 2), ERichViewError) << "leaves the table";
  EXPECT_TRUE(d.GetPlainText() == u"before\r\na\r\nb\r\nc\r\ne\r\nf\r\nd\r\ndeep\r\nafter");
}

namespace {

// An item as Normalize may change it, and the list rules' two passes over a
// plain vector of them: the empty texts that share their line dropped (the
// line or paragraph they started going on with the next item), then
// neighbours one run could hold joined.
struct TNormItem {
  TRVItemKind Kind;
  WideString Text;
  AnsiString Ansi;
  Integer Style, Para;
  bool ParaStart, LineStart, Checkpoint, PageBreak, Unicode;
  WideString Tag;
  bool operator==(const TNormItem&) const = default;
  // Only one of the two texts counts, chosen by Unicode. Objects have length 0, so code looking
  // for empty texts must test the kind as well.
  Integer Length() const { return Kind != rvkText ? 0 : static_cast<Integer>(Unicode ? Text.size() : Ansi.size()); }
};

// Reads the fields as stored, unlike Snapshot, so that an 8-bit text and a Unicode text with the
// same letters stay different.
std::vector<TNormItem> NormItems(const TCustomRVData& d) {
  std::vector<TNormItem> out;
  for (Integer i = 0; i < d.ItemCount(); ++i) {
    const auto& it = d.GetItem(i);
    out.push_back({it.Kind, it.Text, it.AnsiText, it.StyleNo, it.ParaNo, it.ParaStart, it.LineStart,
                   it.Checkpoint.has_value(), it.PageBreakBefore, it.Unicode, it.Tag});
  }
  return out;
}

std::vector<TNormItem> NormalizedModel(std::vector<TNormItem> v) {
  // The index moves on only when an item stays. After a removal the next item sits at i and is
  // tested in turn, with the start it may just have inherited, so a chain of empty texts collapses
  // onto the first item that remains.
  for (std::size_t i = 0; i < v.size();) {
    const bool starts = v[i].ParaStart || v[i].LineStart;
    const bool nextContinues = i + 1 < v.size() && !v[i + 1].ParaStart && !v[i + 1].LineStart;
    // An empty text inside a line always goes. One that starts a line goes only if the next item
    // continues that line; otherwise it is the whole line, and dropping it would lose an empty
    // paragraph. A checkpoint or page break keeps it too.
    if (v[i].Kind == rvkText && v[i].Length() == 0 && (!starts || nextContinues) && !v[i].Checkpoint && !v[i].PageBreak) {
      if (starts) {
        // The next item exists here, as nextContinues must be true. An empty text starting a
        // paragraph, followed by a, leaves a starting that paragraph.
        v[i + 1].ParaStart = v[i].ParaStart;
        v[i + 1].LineStart = v[i].LineStart;
      }
      v.erase(v.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    ++i;
  }
  std::vector<TNormItem> out;
  for (const TNormItem& it : v) {
    if (!out.empty()) {
      // Compares with the run built so far, not with the original neighbour, so a, bc and a of one
      // style grow into a single abca.
      TNormItem& prev = out.back();
      if (prev.Kind == rvkText && it.Kind == rvkText && prev.Style == it.Style && prev.Para == it.Para &&
          prev.Tag == it.Tag && prev.Unicode == it.Unicode && !it.ParaStart && !it.LineStart && !it.Checkpoint &&
          !it.PageBreak) {
        prev.Text += it.Text;
        prev.Ansi += it.Ansi;
        continue;
      }
    }
    out.push_back(it);
  }
  return out;
}

// A random list keeping the list rules: texts (many empty, 8-bit ones,
// tagged ones), bullets, line and paragraph starts, checkpoints and page
// breaks, tables whose cells hold lists of their own.
void RandomNormList(std::mt19937& r, TCustomRVData& d, int Depth) {
  // From 0 to 11 items, so empty lists occur as well.
  const int n = static_cast<int>(r() % 12);
  // The empty text is listed twice, which makes half of these texts empty and gives the dropping
  // rule plenty to do.
  const char16_t* words[] = {u"", u"", u"a", u"bc"};
  for (int k = 0; k < n; ++k) {
    // The first item always gets a paragraph number of its own, so the list begins with a
    // paragraph start.
    const Integer para = r() % 3 == 0 || d.ItemCount() == 0 ? static_cast<Integer>(r() % 2) : -1;
    const unsigned kind = r() % 10;
    // The depth limit ends the recursion: tables nest at most two deep, and at depth 2 this draw
    // falls through to a plain text.
    if (kind == 0 && Depth < 2) {
      auto t = std::make_unique<TRVTableItemInfo>(1, 2);
      for (Integer c = 0; c < 2; ++c) {
        // A new cell already holds an item, which has to go before the random list is built. If
        // that list comes out empty, the cell gets an empty text again.
        t->Cells(0, c)->Clear();
        RandomNormList(r, *t->Cells(0, c), Depth + 1);
        if (t->Cells(0, c)->ItemCount() == 0) t->Cells(0, c)->AddNLW(u"", 0, 0);
      }
      d.AddTable(std::move(t), static_cast<Integer>(r() % 2));
      continue;
    }
    if (kind == 1)
      d.AddBullet(0, para);
    else if (kind == 2)
      d.AddNLA(r() % 2 ? AnsiString() : AnsiString("x"), static_cast<Integer>(r() % 2), para);
    else
      d.AddNLW(words[r() % 4], static_cast<Integer>(r() % 2), para);
    auto& it = d.GetItem(d.ItemCount() - 1);
    // Looks at the flag of the added item and not at para, because an item after a table starts a
    // paragraph even when -1 was passed. Setting both flags would break the list rules.
    if (!it.ParaStart && r() % 5 == 0) it.LineStart = true;
    if (r() % 9 == 0) it.Checkpoint = TRVCheckpoint{u"c", false};
    if (r() % 11 == 0) it.PageBreakBefore = true;
    if (it.Kind == rvkText && r() % 4 == 0) it.Tag = u"t";
  }
}

void ExpectNormalizedAsTheModel(const TCustomRVData& Before, TCustomRVData& After, const std::string& Where) {
  // The vectors show a table only as an item of its kind; what its cells hold is compared by the
  // recursion below.
  EXPECT_TRUE(NormItems(After) == NormalizedModel(NormItems(Before))) << Where;
  // The tables keep their order: the n-th table of each, cell by cell.
  std::vector<const TCustomRVItemInfo*> tablesBefore, tablesAfter;
  for (Integer i = 0; i < Before.ItemCount(); ++i)
    if (Before.GetItem(i).Kind == rvkTable) tablesBefore.push_back(&Before.GetItem(i));
  for (Integer i = 0; i < After.ItemCount(); ++i)
    if (After.GetItem(i).Kind == rvkTable) tablesAfter.push_back(&After.GetItem(i));
  // Must hold before the loop, which indexes both vectors with one counter.
  ASSERT_EQ(tablesBefore.size(), tablesAfter.size()) << Where;
  // RandomNormList makes tables of one row and two unmerged cells, so these cells are all there is
  // and none is null. Where grows by table and cell on the way down, naming the nested list that
  // differs.
  for (std::size_t t = 0; t < tablesAfter.size(); ++t)
    for (Integer c = 0; c < 2; ++c)
      ExpectNormalizedAsTheModel(*tablesBefore[t]->Table->Cells(0, c), *tablesAfter[t]->Table->Cells(0, c),
                                 Where + " table " + std::to_string(t) + " cell " + std::to_string(c));
}

}  // namespace

// Normalizing a list (in one pass) gives what the rules' two passes over a
// plain list give: random lists of empty and other texts, objects, line
// starts, checkpoints, page breaks and tables, each list against a copy.
TEST(ItemList, NormalizeMatchesTheTwoPassModel) {
  std::mt19937 r(EnvNumber("VX_RICHVIEW_SEED", 4243));
  // A round covers a whole list, so a tenth of the steps is used: 300 rounds by default.
  const unsigned rounds = EnvNumber("VX_RICHVIEW_STEPS", 3000) / 10;
  for (unsigned round = 0; round < rounds; ++round) {
    // Each round draws one seed and starts two generators from it, so before and after get
    // identical lists without copying one. The seed goes into the message, and is enough to build
    // that list again.
    const unsigned seed = r();
    TCustomRVData before, after;
    std::mt19937 a(seed), b(seed);
    RandomNormList(a, before, 0);
    RandomNormList(b, after, 0);
    after.Normalize();
    ExpectNormalizedAsTheModel(before, after, "round " + std::to_string(round) + " seed " + std::to_string(seed));
    if (HasFailure()) break;
  }
}
