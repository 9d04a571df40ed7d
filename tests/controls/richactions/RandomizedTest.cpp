// Random command sequences on a real editor against a model of its history:
// every command that changes the document is one undo step; undo and redo
// walk the outlines the model recorded, and the undo and redo commands are
// enabled exactly when the model says there is a step.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>

#include "PackFixture.h"
#include "controls/richactions/RVEditCommands.h"

using namespace packtest;

namespace {

unsigned Seed() {
  const char* s = std::getenv("VX_RVCMD_SEED");
  return s ? static_cast<unsigned>(std::strtoul(s, nullptr, 10)) : 86u;
}

Integer Steps() {
  const char* s = std::getenv("VX_RVCMD_STEPS");
  return s ? std::atoi(s) : 120;
}

class PackRandomized : public PackTest {
protected:
  // A selection inside one text item of the root list (a caret when From
  // equals To); false when there is none.
  bool RandomSelection(std::mt19937& R, bool NonEmpty) {
    TCustomRVData& d = Edit->RVData();
    std::vector<Integer> texts;
    for (Integer i = 0; i < d.ItemCount(); ++i)
      if (d.GetItemKind(i) == rvkText && d.GetItem(i).TextLength() > (NonEmpty ? 1 : 0)) texts.push_back(i);
    if (texts.empty()) return false;
    const Integer item = texts[R() % texts.size()];
    const Integer len = d.GetItem(item).TextLength();
    Integer a = static_cast<Integer>(R() % static_cast<unsigned>(len + 1));
    Integer b = static_cast<Integer>(R() % static_cast<unsigned>(len + 1));
    if (a > b) std::swap(a, b);
    if (NonEmpty && a == b) {
      if (b < len) ++b;
      else --a;
    }
    Select(item, a, b);
    return true;
  }
};

TEST_F(PackRandomized, UndoRedoFollowTheHistory) {
  const unsigned seed = Seed();
  std::mt19937 random(seed);
  SCOPED_TRACE("VX_RVCMD_SEED=" + std::to_string(seed));
  LoadSample();
  std::vector<std::string> history{Outline(*Edit)};
  std::size_t at = 0;
  const TrvCommand fontCommands[] = {rvcBold, rvcItalic, rvcUnderline, rvcStrikeOut, rvcOverline, rvcFontGrowOnePoint,
                                     rvcFontGrow};
  const TrvCommand alignments[] = {rvcAlignLeft, rvcAlignRight, rvcAlignCenter, rvcAlignJustify};
  const TRVAlignment alignOf[] = {rvaLeft, rvaRight, rvaCenter, rvaJustify};
  const Integer steps = Steps();
  for (Integer step = 0; step < steps; ++step) {
    const unsigned kind = random() % 10;
    std::string what;
    bool changes = true;
    if (kind <= 1) {
      List->UpdateActions();
      EXPECT_EQ(Pack->Action(rvcUndo)->Enabled(), at > 0) << "step " << step;
      if (at == 0) continue;
      Run(rvcUndo);
      --at;
      EXPECT_EQ(Outline(*Edit), history[at]) << "step " << step << ": undo";
      continue;
    }
    if (kind == 2) {
      List->UpdateActions();
      EXPECT_EQ(Pack->Action(rvcRedo)->Enabled(), at + 1 < history.size()) << "step " << step;
      if (at + 1 >= history.size()) continue;
      Run(rvcRedo);
      ++at;
      EXPECT_EQ(Outline(*Edit), history[at]) << "step " << step << ": redo";
      continue;
    }
    if (kind <= 4) {
      if (!RandomSelection(random, true)) continue;
      const TrvCommand c = fontCommands[random() % std::size(fontCommands)];
      what = UTF8Encode(Pack->Action(c)->Caption());
      Run(c);
    } else if (kind == 5) {
      if (!RandomSelection(random, false)) continue;
      const TParaInfo p = RVECurrentPara(*Edit);
      Integer k = static_cast<Integer>(random() % 4);
      if (alignOf[k] == p.Alignment) k = (k + 1) % 4;
      what = UTF8Encode(Pack->Action(alignments[k])->Caption());
      Run(alignments[k]);
    } else if (kind == 6) {
      if (!RandomSelection(random, false)) continue;
      const TParaInfo p = RVECurrentPara(*Edit);
      const bool up = p.LeftIndent == 0 || (p.LeftIndent < 200 && random() % 2 == 0);
      what = up ? "indent+" : "indent-";
      Run(up ? rvcIndentInc : rvcIndentDec);
    } else if (kind == 7) {
      if (!RandomSelection(random, false)) continue;
      const bool numbered = random() % 2 == 0;
      what = numbered ? "numbering" : "bullets";
      Run(numbered ? rvcParaNumbering : rvcParaBullets);
    } else if (kind == 8) {
      if (!RandomSelection(random, false)) continue;
      const char16_t letters[] = u"abcxyz ";
      const WideString text(1, letters[random() % 7]);
      // Typed at a caret: replacing a selection by the same letter would
      // change nothing.
      Integer s = 0, so = 0, e = 0, eo = 0;
      Edit->GetSelectionBounds(s, so, e, eo, true);
      Edit->SetSelectionBounds(e, eo, e, eo);
      what = "type " + UTF8Encode(text);
      Edit->InsertText(text);
    } else {
      if (!RandomSelection(random, true)) continue;
      what = "case";
      const std::string before = Outline(*Edit);
      Run(rvcChangeTextCase);
      // Text without letters has no case: nothing changes, no step.
      changes = Outline(*Edit) != before;
    }
    const std::string now = Outline(*Edit);
    if (std::getenv("VX_RVCMD_TRACE")) std::printf("step %d %s (at %zu)\n%s\n", step, what.c_str(), at, now.c_str());
    if (!changes) continue;
    EXPECT_NE(now, history[at]) << "step " << step << ": " << what << " changed nothing";
    history.resize(at + 1);
    history.push_back(now);
    ++at;
    // Each step is undone alone and comes back.
    if (random() % 4 == 0) {
      Edit->Undo();
      EXPECT_EQ(Outline(*Edit), history[at - 1]) << "step " << step << ": " << what << " undone at once";
      Edit->Redo();
      EXPECT_EQ(Outline(*Edit), now) << "step " << step << ": " << what << " redone at once";
    }
    if (HasFailure()) break;
  }
  // All the way back, then all the way forward again.
  while (at > 0) {
    Run(rvcUndo);
    --at;
    ASSERT_EQ(Outline(*Edit), history[at]) << "unwinding at " << at;
  }
  List->UpdateActions();
  EXPECT_FALSE(Pack->Action(rvcUndo)->Enabled());
  while (at + 1 < history.size()) {
    Run(rvcRedo);
    ++at;
    ASSERT_EQ(Outline(*Edit), history[at]) << "rewinding at " << at;
  }
}

}  // namespace
