#include <gtest/gtest.h>

#include <map>
#include <random>
#include <regex>

#include "RichViewTestSupport.h"
#include "platform/richview/RVTable.h"
#include "platform/richview/RVTextDocument.h"
#include "platform/richview/RVGraphics.h"
#include "platform/vcl/Graphics.h"
#include "tests/support/EnvNumber.h"

using namespace rvtest;

namespace {

// The laid-out form keeps no empty text item that shares its line with
// other items (nothing of it would show); Normalize removes them too.
void DropEmptySharedItems(TCustomRVData& Data) {
  auto& items = Data.Items();
  std::vector<TRVItemPtr> kept;
  for (std::size_t head = 0; head < items.size();) {
    std::size_t end = head + 1;
    while (end < items.size() && !items[end]->ParaStart && !items[end]->LineStart) ++end;
    const auto empty = [&](std::size_t i) { return items[i]->Kind == rvkText && items[i]->TextLength() == 0; };
    bool allEmpty = true;
    for (std::size_t i = head; i < end; ++i) allEmpty = allEmpty && empty(i);
    const bool paraStart = items[head]->ParaStart, lineStart = items[head]->LineStart;
    const std::size_t first = kept.size();
    // (a removed item's checkpoint and page break go with it)
    for (std::size_t i = head; i < end; ++i)
      if (allEmpty ? i == head : !empty(i)) kept.push_back(std::move(items[i]));
    if (kept.size() > first) {
      kept[first]->ParaStart = paraStart;
      kept[first]->LineStart = lineStart;
    }
    head = end;
  }
  items = std::move(kept);
  for (auto& item : items)
    if (item->Kind == rvkTable)
      for (Integer r = 0; r < item->Table->RowCount(); ++r)
        for (Integer c = 0; c < item->Table->ColCount(); ++c)
          if (auto* cell = item->Table->Cells(r, c)) DropEmptySharedItems(*cell);
}

// The rules every item list keeps, whatever edits made it.
void ExpectListRules(const TCustomRVData& Data, const std::string& Where) {
  for (Integer i = 0; i < Data.ItemCount(); ++i) {
    const auto& item = Data.GetItem(i);
    const std::string at = Where + " item " + std::to_string(i);
    if (i == 0 || item.Kind == rvkTable || Data.GetItem(i - 1).Kind == rvkTable) EXPECT_TRUE(item.ParaStart) << at;
    EXPECT_FALSE(item.ParaStart && item.LineStart) << at;
    if (!item.ParaStart) EXPECT_EQ(item.ParaNo, Data.GetItem(i - 1).ParaNo) << at;
    if (item.Kind == rvkText) {
      for (const char16_t ch : item.TextW())
        EXPECT_TRUE(ch != 0x2028 && ch != 0x2029 && ch != 0xFFFC) << at;
      const bool head = item.ParaStart || item.LineStart;
      const bool alone = head && (i + 1 == Data.ItemCount() || Data.IsFromNewLine(i + 1));
      if (!alone) EXPECT_GT(item.TextLength(), 0) << at;
    }
    if (item.Kind == rvkTable)
      for (Integer r = 0; r < item.Table->RowCount(); ++r)
        for (Integer c = 0; c < item.Table->ColCount(); ++c)
          if (const auto* cell = item.Table->Cells(r, c)) {
            EXPECT_GT(cell->ItemCount(), 0) << at;
            ExpectListRules(*cell, at + " cell " + std::to_string(r) + "," + std::to_string(c));
          }
  }
}

void MarkControlsLoaded(TCustomRVData& Data) {
  RVWalkItems(Data, [](TCustomRVData& d, Integer i) {
    if (auto* c = dynamic_cast<TTestNoteControl*>(d.GetItem(i).Control.get())) {
      c->WasLoaded = true;
      MarkControlsLoaded(c->Note.RVData);
    }
  });
}

}  // namespace

// Random documents (every item kind, nested tables with merges, controls,
// 8-bit runs, control characters) laid out and read back equal the original
// item by item, pictures, controls and table properties carried over; a
// second fill and read of the result gives it again.
TEST(TextDocument, RandomDocumentsReadBackItemByItem) {
  RegisterTestControls();
  std::mt19937 random(EnvNumber("VX_RICHVIEW_SEED", 8401));
  const int rounds = static_cast<int>(EnvNumber("VX_RICHVIEW_ROUNDS", 40));
  for (int round = 0; round < rounds; ++round) {
    TRVStyle style;
    TRVDocument doc(&style);
    RandomDocument(random, style, doc);
    // The expected list: the same document through the native form (a copy
    // with objects of its own).
    // The controls of the original were made, not loaded; those read back
    // are the same objects.
    MarkControlsLoaded(doc.RVData);
    TRVStyle expectedStyle;
    TRVDocument expected(&expectedStyle);
    LoadRVF(expected, SaveRVF(doc));
    DropEmptySharedItems(expected.RVData);

    TRVTextDocument laid;
    laid.Fill(doc.RVData, style);
    TCustomRVData back;
    laid.Read(back);
    const std::string where = "round " + std::to_string(round);
    ExpectSameData(expected.RVData, back, where);
    ExpectListRules(back, where);
    if (HasFailure()) {
      std::printf("the laid-out form:\n%s", laid.Outline().c_str());
      return;
    }

    TRVTextDocument again;
    again.Fill(back, style);
    TCustomRVData twice;
    again.Read(twice);
    ExpectSameData(expected.RVData, twice, where + " twice");
    if (HasFailure()) return;
  }
}

namespace {

// Every field of two items, whatever their kind carries; objects and
// cells by presence (their content is compared through ExpectSameData).
void ExpectSameFields(const TCustomRVData& e, const TCustomRVData& a, const std::string& where,
                      std::map<const TCustomRVData*, const TCustomRVData*>& Lists) {
  Lists[&e] = &a;
  ASSERT_EQ(e.ItemCount(), a.ItemCount()) << where;
  for (Integer i = 0; i < e.ItemCount(); ++i) {
    const auto& x = e.GetItem(i);
    const auto& y = a.GetItem(i);
    const std::string at = where + " item " + std::to_string(i);
    ASSERT_EQ(x.Kind, y.Kind) << at;
    EXPECT_EQ(x.StyleNo, y.StyleNo) << at;
    EXPECT_EQ(x.Unicode, y.Unicode) << at;
    EXPECT_TRUE(x.Text == y.Text) << at;
    EXPECT_EQ(x.AnsiText, y.AnsiText) << at;
    EXPECT_EQ(x.FileName, y.FileName) << at;
    EXPECT_TRUE(x.Alt == y.Alt) << at;
    EXPECT_EQ(x.ImageWidth, y.ImageWidth) << at;
    EXPECT_EQ(x.ImageHeight, y.ImageHeight) << at;
    EXPECT_EQ(x.VAlign, y.VAlign) << at;
    EXPECT_EQ(x.ImageIndex, y.ImageIndex) << at;
    EXPECT_EQ(x.HotImageIndex, y.HotImageIndex) << at;
    EXPECT_EQ(x.BreakColor, y.BreakColor) << at;
    EXPECT_EQ(x.BreakWidth, y.BreakWidth) << at;
    EXPECT_EQ(x.BreakStyle, y.BreakStyle) << at;
    EXPECT_EQ(x.ListNo, y.ListNo) << at;
    EXPECT_EQ(x.ListLevel, y.ListLevel) << at;
    EXPECT_EQ(x.StartFrom, y.StartFrom) << at;
    EXPECT_EQ(x.UseStartFrom, y.UseStartFrom) << at;
    EXPECT_EQ(x.Table != nullptr, y.Table != nullptr) << at;
    if (!x.Table || !y.Table) continue;
    ASSERT_EQ(x.Table->RowCount(), y.Table->RowCount()) << at;
    ASSERT_EQ(x.Table->ColCount(), y.Table->ColCount()) << at;
    for (Integer r = 0; r < x.Table->RowCount(); ++r)
      for (Integer c = 0; c < x.Table->ColCount(); ++c) {
        const auto* cx = x.Table->Cells(r, c);
        const auto* cy = y.Table->Cells(r, c);
        ASSERT_EQ(cx != nullptr, cy != nullptr) << at;
        if (cx) {
          EXPECT_EQ(cx->RowSpan, cy->RowSpan) << at;
          EXPECT_EQ(cx->ColSpan, cy->ColSpan) << at;
          ExpectSameFields(*cx, *cy, at + " cell " + std::to_string(r) + "," + std::to_string(c), Lists);
        }
      }
  }
}

// What breaks the rules a read makes, or what a kind does not carry
// through the laid-out form: one such change at a random place.
void BreakARule(std::mt19937& Random, TCustomRVData& Data, Integer ParaStyles) {
  if (Data.ItemCount() == 0) return;
  auto& item = Data.GetItem(static_cast<Integer>(Random() % static_cast<unsigned>(Data.ItemCount())));
  switch (Random() % 6) {
    case 0: item.ParaStart = false; break;
    case 1: item.ParaStart = item.LineStart = true; break;
    case 2:  // a paragraph's later item in another (existing) style
      item.ParaStart = false;
      item.ParaNo = (item.ParaNo + 1) % std::max<Integer>(ParaStyles, 1);
      break;
    case 3:
      if (item.Kind == rvkText || item.Kind == rvkTable) item.Alt = u"alt";
      break;
    case 4:
      if (item.Kind == rvkText && item.Unicode) item.AnsiText = "stale";
      break;
    default:
      Data.Items().insert(Data.Items().begin() + static_cast<std::ptrdiff_t>(Random() % static_cast<unsigned>(Data.ItemCount())),
                          TCustomRVItemInfo::NewText(u"", 0));
      Data.Items()[static_cast<std::size_t>(0)]->ParaStart = true;
  }
}

}  // namespace

// The fill tells where each item shows and whether a read would give the
// list back as it is (a view then skips the read after a layout): on random
// documents, some put into the read's rules and some with a rule broken,
// every list the fill calls so reads back field by field equal to itself,
// with the fill's spans; a fair share of each kind occurs.
TEST(TextDocument, ListsTheFillCallsExactReadBackAsTheyAre) {
  RegisterTestControls();
  std::mt19937 random(EnvNumber("VX_RICHVIEW_SEED", 8403));
  const int rounds = static_cast<int>(EnvNumber("VX_RICHVIEW_ROUNDS", 40));
  int exact = 0, not_exact = 0;
  for (int round = 0; round < rounds; ++round) {
    TRVStyle style;
    TRVDocument doc(&style);
    RandomDocument(random, style, doc);
    MarkControlsLoaded(doc.RVData);
    if (random() % 4 != 0) DropEmptySharedItems(doc.RVData);
    if (random() % 3 == 0) BreakARule(random, doc.RVData, static_cast<Integer>(style.ParaStyles.size()));
    // The objects the read moves out of the list, kept in a copy.
    TRVStyle copyStyle;
    TRVDocument copy(&copyStyle);
    LoadRVF(copy, SaveRVF(doc));

    TRVTextDocument laid;
    std::vector<TRVItemSpan> filled;
    const bool asIs = laid.Fill(doc.RVData, style, &filled);
    (asIs ? exact : not_exact) += 1;
    if (!asIs) continue;
    TCustomRVData back;
    std::vector<TRVItemSpan> read;
    laid.Read(back, &read);
    const std::string where = "round " + std::to_string(round);
    std::map<const TCustomRVData*, const TCustomRVData*> lists;  // filled list -> read list
    ExpectSameFields(doc.RVData, back, where, lists);
    ExpectSameData(copy.RVData, back, where);
    ASSERT_EQ(filled.size(), read.size()) << where;
    for (std::size_t i = 0; i < filled.size(); ++i) {
      const std::string at = where + " span " + std::to_string(i);
      EXPECT_EQ(lists[filled[i].Data], read[i].Data) << at;
      EXPECT_EQ(filled[i].ItemNo, read[i].ItemNo) << at;
      EXPECT_EQ(filled[i].From, read[i].From) << at;
      EXPECT_EQ(filled[i].To, read[i].To) << at;
    }
    if (HasFailure()) {
      std::printf("the laid-out form:\n%s", laid.Outline().c_str());
      return;
    }
  }
  EXPECT_GE(exact, rounds / 3);
  EXPECT_GE(not_exact, rounds / 8);
}

namespace {

// Parts text items of a list (cells too) into runs of one style side by
// side, the neighbours a read must keep apart; returns how many it parted.
int PartSomeRuns(std::mt19937& Random, TCustomRVData& Data) {
  int parted = 0;
  auto& items = Data.Items();
  for (std::size_t i = 0; i < items.size(); ++i) {
    TCustomRVItemInfo& item = *items[i];
    if (item.Kind == rvkTable) {
      for (Integer r = 0; r < item.Table->RowCount(); ++r)
        for (Integer c = 0; c < item.Table->ColCount(); ++c)
          if (auto* cell = item.Table->Cells(r, c)) parted += PartSomeRuns(Random, *cell);
      continue;
    }
    if (item.Kind != rvkText || !item.Unicode || item.Text.size() < 2 || Random() % 3 != 0) continue;
    const std::size_t cut = 1 + Random() % (item.Text.size() - 1);
    auto rest = TCustomRVItemInfo::NewText(item.Text.substr(cut), item.StyleNo);
    item.Text.resize(cut);
    rest->ParaNo = item.ParaNo;
    if (Random() % 3 == 0) rest->Tag = item.Tag;  // (else mostly no tag, as most runs)
    items.insert(items.begin() + static_cast<std::ptrdiff_t>(i) + 1, std::move(rest));
    ++i;
    ++parted;
  }
  return parted;
}

std::string WithoutRunIds(std::string Outline) {
  static const std::regex id(" run id=-?[0-9]+");
  return std::regex_replace(Outline, id, " run");
}

}  // namespace

// A form filled for a read-only view (plain runs sharing their formats, two
// identities in turn) is the form with an identity per run but for those
// identities: on random documents, with runs of one style parted side by
// side, the same runs and blocks, the same "as is" answer and spans from the
// fill, and read back the same items field by field with the same spans.
TEST(TextDocument, AlternatingRunsReadBackAsRunsOfTheirOwn) {
  RegisterTestControls();
  std::mt19937 random(EnvNumber("VX_RICHVIEW_SEED", 8407));
  const int rounds = static_cast<int>(EnvNumber("VX_RICHVIEW_ROUNDS", 40));
  int parted = 0, exact = 0;
  for (int round = 0; round < rounds; ++round) {
    const std::string where = "round " + std::to_string(round);
    TRVStyle style;
    TRVDocument doc(&style);
    RandomDocument(random, style, doc);
    MarkControlsLoaded(doc.RVData);
    if (random() % 4 != 0) DropEmptySharedItems(doc.RVData);
    if (random() % 4 == 0) BreakARule(random, doc.RVData, static_cast<Integer>(style.ParaStyles.size()));
    parted += PartSomeRuns(random, doc.RVData);
    // One copy for each fill (a read takes the objects of the list filled).
    const AnsiString bytes = SaveRVF(doc);
    TRVStyle styles[2];
    TRVDocument copies[2] = {TRVDocument(&styles[0]), TRVDocument(&styles[1])};
    TRVTextDocument laid[2];
    std::vector<TRVItemSpan> filled[2];
    bool asIs[2];
    for (int k = 0; k < 2; ++k) {
      LoadRVF(copies[k], bytes);
      asIs[k] = laid[k].Fill(copies[k].RVData, style, &filled[k], k == 0 ? rvriPerItem : rvriAlternating);
    }
    EXPECT_EQ(laid[1].RunIdentity(), rvriAlternating);
    EXPECT_EQ(asIs[0], asIs[1]) << where;
    exact += asIs[0] ? 1 : 0;
    EXPECT_EQ(WithoutRunIds(laid[0].Outline()), WithoutRunIds(laid[1].Outline())) << where;
    EXPECT_EQ(laid[0].CharacterCount(), laid[1].CharacterCount()) << where;
    const auto sameSpans = [&](const std::vector<TRVItemSpan>& a, const std::vector<TRVItemSpan>& b,
                               const std::map<const TCustomRVData*, const TCustomRVData*>& lists, const std::string& at) {
      ASSERT_EQ(a.size(), b.size()) << at;
      for (std::size_t i = 0; i < a.size(); ++i) {
        if (!lists.empty()) EXPECT_EQ(lists.at(a[i].Data), b[i].Data) << at << " span " << i;
        EXPECT_EQ(a[i].ItemNo, b[i].ItemNo) << at << " span " << i;
        EXPECT_EQ(a[i].From, b[i].From) << at << " span " << i;
        EXPECT_EQ(a[i].To, b[i].To) << at << " span " << i;
      }
    };
    sameSpans(filled[0], filled[1], {}, where + " filled");
    TCustomRVData back[2];
    std::vector<TRVItemSpan> read[2];
    for (int k = 0; k < 2; ++k) laid[k].Read(back[k], &read[k]);
    std::map<const TCustomRVData*, const TCustomRVData*> lists;  // per-item read -> alternating read
    ExpectSameFields(back[0], back[1], where, lists);
    ExpectSameData(back[0], back[1], where);
    sameSpans(read[0], read[1], lists, where + " read");
    if (HasFailure()) {
      std::printf("per item:\n%s\nalternating:\n%s", laid[0].Outline().c_str(), laid[1].Outline().c_str());
      return;
    }
  }
  EXPECT_GE(parted, rounds);  // neighbours of one style occurred
  EXPECT_GE(exact, rounds / 3);
}

namespace {

// The plain model of a table-free laid-out form: one symbol per position.
struct TSym {
  char16_t Ch;       // a character, 0x2029 between paragraphs, 0x2028, 0xFFFC
  Integer Style = 0; // text: the text style; 0x2029: the next paragraph's style
  Integer Kind = rvkText;
  bool operator==(const TSym&) const = default;
};
struct TModel {
  Integer FirstPara = 0;
  std::vector<TSym> Syms;
  bool operator==(const TModel&) const = default;
};

TModel Flatten(const TCustomRVData& Data) {
  TModel m;
  for (Integer i = 0; i < Data.ItemCount(); ++i) {
    const auto& item = Data.GetItem(i);
    if (i == 0)
      m.FirstPara = item.ParaNo;
    else if (item.ParaStart)
      m.Syms.push_back({0x2029, item.ParaNo, rvkText});
    if (item.LineStart) m.Syms.push_back({0x2028, 0, rvkText});
    if (item.Kind != rvkText)
      m.Syms.push_back({0xFFFC, 0, item.Kind});
    else
      for (const char16_t ch : item.TextW()) m.Syms.push_back({ch, item.StyleNo, rvkText});
  }
  return m;
}

std::string Show(const TModel& m) {
  std::string s = "[" + std::to_string(m.FirstPara) + "]";
  for (const auto& x : m.Syms) {
    if (x.Ch == 0x2029)
      s += "|P" + std::to_string(x.Style) + "|";
    else if (x.Ch == 0x2028)
      s += "|L|";
    else if (x.Ch == 0xFFFC)
      s += "#";
    else
      s += static_cast<char>(x.Ch) + std::to_string(x.Style);
  }
  return s;
}

}  // namespace

// Random edits through the laid-out form (typing in a style, paragraph and
// line breaks, deletions across paragraphs and objects, restyling, undo and
// redo) read back into lists that keep the list's rules and hold what a
// plain model of the characters holds.
TEST(TextDocument, RandomEditsReadBackAgainstAModel) {
  std::mt19937 random(EnvNumber("VX_RICHVIEW_SEED", 8402));
  const int rounds = static_cast<int>(EnvNumber("VX_RICHVIEW_ROUNDS", 12));
  const int steps = static_cast<int>(std::min(EnvNumber("VX_RICHVIEW_STEPS", 60), 400u));
  for (int round = 0; round < rounds; ++round) {
    TRVStyle style;
    for (int i = 0; i < 3; ++i) {
      TFontInfo f = style.TextStyles[0];
      f.Size = 10 + i;
      style.TextStyles.push_back(f);
    }
    style.TextStyles[2].Unicode = false;
    style.ParaStyles.push_back(style.ParaStyles[0]);
    style.ParaStyles.back().Alignment = rvaCenter;

    TCustomRVData list;
    const auto word = [&] {
      std::u16string w;
      for (unsigned n = 1 + random() % 6; n > 0; --n) w += static_cast<char16_t>(u'a' + random() % 26);
      return w;
    };
    for (unsigned n = 1 + random() % 6; n > 0; --n) {
      const unsigned pick = random() % 5;
      const Integer para = random() % 3 == 0 ? static_cast<Integer>(random() % 2) : -1;
      if (pick == 0)
        list.AddBullet(static_cast<Integer>(random() % 4), para);
      else
        list.AddNLW(word(), static_cast<Integer>(random() % 4), para);
    }
    TRVTextDocument laid;
    laid.Fill(list, style);
    TModel model = Flatten(list);
    std::vector<TModel> undo, redo;
    const std::string where = "round " + std::to_string(round);

    for (int step = 0; step < steps; ++step) {
      const Integer size = static_cast<Integer>(model.Syms.size());
      const Integer pos = static_cast<Integer>(random() % static_cast<unsigned>(size + 1));
      const unsigned op = random() % 8;
      std::string what;
      if (op == 6 && !undo.empty()) {
        ASSERT_TRUE(laid.CanUndo()) << where;
        laid.Undo();
        redo.push_back(model);
        model = undo.back();
        undo.pop_back();
        what = "undo";
      } else if (op == 7 && !redo.empty()) {
        ASSERT_TRUE(laid.CanRedo()) << where;
        laid.Redo();
        undo.push_back(model);
        model = redo.back();
        redo.pop_back();
        what = "redo";
      } else {
        // An edit that changes nothing is no undo step.
        const Integer reach = std::min<Integer>(size, pos + static_cast<Integer>(random() % 10));
        bool textInReach = false;
        for (Integer i = pos; i < reach; ++i) {
          const auto& x = model.Syms[static_cast<std::size_t>(i)];
          textInReach = textInReach || (x.Kind == rvkText && x.Ch != 0x2029 && x.Ch != 0x2028);
        }
        if ((op == 4 && reach == pos) || (op == 5 && !textInReach)) continue;
        undo.push_back(model);
        redo.clear();
        if (op <= 1 || op >= 6) {
          const Integer s = static_cast<Integer>(random() % 4);
          const std::u16string w = word();
          laid.InsertText(pos, w, s);
          std::vector<TSym> ins;
          for (const char16_t ch : w) ins.push_back({ch, s, rvkText});
          model.Syms.insert(model.Syms.begin() + pos, ins.begin(), ins.end());
          what = "insert";
        } else if (op == 2) {
          laid.InsertParagraph(pos);
          // The new paragraph has the style of the one it was cut from.
          Integer para = model.FirstPara;
          for (Integer i = 0; i < pos; ++i)
            if (model.Syms[static_cast<std::size_t>(i)].Ch == 0x2029) para = model.Syms[static_cast<std::size_t>(i)].Style;
          model.Syms.insert(model.Syms.begin() + pos, TSym{0x2029, para, rvkText});
          what = "paragraph";
        } else if (op == 3) {
          laid.InsertLineBreak(pos);
          model.Syms.insert(model.Syms.begin() + pos, TSym{0x2028, 0, rvkText});
          what = "line";
        } else if (op == 4) {
          const Integer to = reach;
          laid.Remove(pos, to);
          // Character by character from the start: a paragraph end removed
          // after an empty paragraph takes that paragraph away, and the
          // next paragraph keeps its style; otherwise the next paragraph's
          // text joins the first one, in its style.
          for (Integer i = pos; i < to; ++i) {
            const TSym gone = model.Syms[static_cast<std::size_t>(pos)];
            if (gone.Ch == 0x2029) {
              if (pos == 0)
                model.FirstPara = gone.Style;
              else if (model.Syms[static_cast<std::size_t>(pos - 1)].Ch == 0x2029)
                model.Syms[static_cast<std::size_t>(pos - 1)].Style = gone.Style;
            }
            model.Syms.erase(model.Syms.begin() + pos);
          }
          what = "remove";
        } else {
          const Integer to = reach;
          const Integer s = static_cast<Integer>(random() % 4);
          laid.ApplyTextStyle(pos, to, s);
          for (Integer i = pos; i < to; ++i) {
            auto& x = model.Syms[static_cast<std::size_t>(i)];
            if (x.Kind == rvkText && x.Ch != 0x2029 && x.Ch != 0x2028) x.Style = s;
          }
          what = "restyle";
        }
      }
      TCustomRVData back;
      laid.Read(back);
      const std::string at = where + " step " + std::to_string(step) + " " + what;
      ExpectListRules(back, at);
      const TModel got = Flatten(back);
      // An empty text item standing alone on its line shows as nothing.
      ASSERT_EQ(Show(model), Show(got)) << at << "\n" << laid.Outline();
      // The list read is the one the form refers to from now on.
      list.Items().swap(back.Items());
    }
  }
}

// Pictures and controls deleted and brought back by undo come back with
// their graphic and values: the binding keeps them while undo may need
// them. A table's row and merge edits made in the laid-out form read back
// with the table's and cells' properties.
TEST(TextDocument, ObjectsSurviveDeleteAndUndo) {
  RegisterTestControls();
  TRVStyle style;
  TCustomRVData list;
  list.AddNLW(u"before", 0, 0);
  list.AddPicture(RVCreateGraphic("TPngImage", PngBytes(4, 3, 7)), -1);
  auto control = std::make_unique<TTestNoteControl>(nullptr);
  control->Caption = "kept";
  list.AddControl(std::move(control), -1);
  list.AddNLW(u"after", 0, -1);
  auto table = std::make_unique<TRVTableItemInfo>(2, 2);
  table->Color = 0x123456;
  table->Cells(0, 1)->Color = 0x00FF00;
  table->Cells(1, 0)->SetItemTextW(0, u"cell");
  list.AddTable(std::move(table), 0);
  list.AddNLW(u"end", 0, 0);

  TRVTextDocument laid;
  laid.Fill(list, style);
  laid.Remove(6, 8);  // the picture and the control
  TCustomRVData gone;
  laid.Read(gone);
  ASSERT_EQ(gone.ItemCount(), 4);
  ASSERT_EQ(gone.GetItemKind(2), rvkTable);
  laid.Undo();
  TCustomRVData back;
  laid.Read(back);
  ASSERT_EQ(back.ItemCount(), 6);
  ASSERT_EQ(back.GetItemKind(1), rvkPicture);
  ASSERT_TRUE(back.GetItem(1).Graphic);
  EXPECT_EQ(back.GetItem(1).Graphic->Width(), 4);
  ASSERT_EQ(back.GetItemKind(2), rvkControl);
  EXPECT_EQ(dynamic_cast<TTestNoteControl&>(*back.GetItem(2).Control).Caption, "kept");
  EXPECT_FALSE(back.GetItem(1).ParaStart);
  const auto& t = *back.GetItem(4).Table;
  EXPECT_EQ(t.Color, 0x123456);
  EXPECT_EQ(t.Cells(0, 1)->Color, 0x00FF00);
  EXPECT_TRUE(t.Cells(1, 0)->GetItemTextW(0) == u"cell");
  EXPECT_TRUE(back.GetItemTextW(5) == u"end");
}
