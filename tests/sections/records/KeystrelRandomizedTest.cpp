// Random password files, whole and damaged, against the model the writer
// made them from. VX_RECORDS_FUZZ_SEED and VX_RECORDS_FUZZ_FILES choose the
// run (scripts/fuzz makes long ones).
#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "KeystrelWriter.h"
#include "sections/records/KeystrelFile.h"
#include "tests/support/EnvNumber.h"
#include "tests/support/TestFolder.h"

namespace {

class TTypingPrompts : public TKeystrelPrompts {
public:
  AnsiString Typed;
  bool PromptFilePassword(AnsiString& Password, const AnsiString&, const AnsiString&) override {
    Password = Typed;
    return true;
  }
  void ShowError(const AnsiString&) override {}
};

class TGenerator {
public:
  explicit TGenerator(unsigned seed) : random(seed) {}

  std::mt19937 random;

  int Below(int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); }

  AnsiString Text(int longest) {
    const int length = Below(8) == 0 ? longest + Below(4) : Below(std::min(longest, 40) + 1);
    AnsiString text(static_cast<std::size_t>(length), '\0');
    for (char& c : text) c = static_cast<char>(1 + Below(255));
    return text;
  }

  AnsiString LongText() {
    switch (Below(10)) {
      case 0: return AnsiString();
      case 1: return AnsiString(static_cast<std::size_t>(29998 + Below(5)), 'L');  // around the limit
      default: return Text(300);
    }
  }

  double Date() {
    const double values[] = {0, 1.0, 0.25, -2, std::numeric_limits<double>::quiet_NaN(), 36526.5, 45000.125};
    return values[Below(static_cast<int>(std::size(values)))];
  }

  TFixtureEntry Entry() {
    TFixtureEntry e;
    e.ItemType = Below(9);
    e.Name = Text(255);
    e.UserName = Text(255);
    e.Password = Text(255);
    e.Password2 = Text(255);
    e.CreationDate = Date();
    e.ExpiryDate = Date();
    for (AnsiString& field : e.Fields) field = Text(255);
    for (Integer& flag : e.Flags) flag = static_cast<Integer>(random());
    e.Notes = LongText();
    e.Comments = LongText();
    return e;
  }

  // Levels as the product wrote them: from 1, each at most one deeper than
  // the one before; each folder's parent is the last folder one level up.
  TFixture File(const TKeystrelSettings& settings, std::vector<Integer>& parents) {
    const Integer numbers[] = {1, 2, 3, 4, 5, 6, 8, 9};
    TFixture f;
    f.Settings = settings;
    f.Number = numbers[Below(8)];
    f.Password = Below(2) == 0 ? AnsiString() : Text(20);
    std::vector<Integer> lastAtLevel(1, -1);
    Integer level = 0;
    const int folders = Below(7);
    for (int i = 0; i < folders; ++i) {
      level = i == 0 ? 1 : 1 + Below(level + 1);
      lastAtLevel.resize(static_cast<std::size_t>(level) + 1, -1);
      parents.push_back(level == 1 ? -1 : lastAtLevel[static_cast<std::size_t>(level) - 1]);
      lastAtLevel[static_cast<std::size_t>(level)] = i;
      TFixtureFolder folder{Text(83), level, {}, {}};
      const int entries = Below(4);
      for (int j = 0; j < entries; ++j) folder.Entries.push_back(Entry());
      f.Folders.push_back(folder);
    }
    return f;
  }
};

TKeystrelFolder ExpectedFolder(const TFixtureFolder& f, Integer parent) {
  TKeystrelFolder folder;
  folder.Name = SystemAnsiToWide(f.Name.substr(0, 83));
  folder.Level = f.Level;
  folder.Parent = parent;
  for (const TFixtureEntry& e : f.Entries) folder.Entries.push_back(ExpectedEntry(e));
  return folder;
}

enum class TOutcome { Read, Refused, Damaged };

TEST(KeystrelRandomized, DamagedFilesFailCleanlyAfterWhatTheyHeldWhole) {
  const unsigned long seed = EnvNumber("VX_RECORDS_FUZZ_SEED", 20240611);
  const unsigned long files = EnvNumber("VX_RECORDS_FUZZ_FILES", 150);
  SCOPED_TRACE("VX_RECORDS_FUZZ_SEED=" + std::to_string(seed));
  const TKeystrelSettings saved = GetKeystrelSettings();
  const TKeystrelSettings settings{"FUZZ000011112222", 0xBEEF};
  SetKeystrelSettings(settings);
  TGenerator g(static_cast<unsigned>(seed));
  TTestFolder folder{"kpw-fuzz"};
  TTypingPrompts prompts;
  for (unsigned long n = 0; n < files; ++n) {
    SCOPED_TRACE("file " + std::to_string(n));
    std::vector<Integer> parents;
    TFixture fixture = g.File(settings, parents);
    prompts.Typed = fixture.Password;
    const int damage = g.Below(5);
    std::size_t intact = fixture.Folders.size();  // folders that must read as the model says
    if (damage == 4 && !fixture.Folders.empty()) {
      // A length that does not fit: a block's count or an entry's text length.
      const std::size_t target = static_cast<std::size_t>(g.Below(static_cast<int>(fixture.Folders.size())));
      TFixtureFolder& hit = fixture.Folders[target];
      const Integer lengths[] = {-1, 0, 1, 3319, 3324, 29999, 30000, 1 << 20, std::numeric_limits<Integer>::max(),
                                 std::numeric_limits<Integer>::min(), static_cast<Integer>(g.random())};
      const Integer length = lengths[g.Below(static_cast<int>(std::size(lengths)))];
      if (hit.Entries.empty() || g.Below(3) == 0) {
        hit.Count = length;
      } else {
        TFixtureEntry& entry = hit.Entries[static_cast<std::size_t>(g.Below(static_cast<int>(hit.Entries.size())))];
        (g.Below(2) == 0 ? entry.NotesLength : entry.CommentsLength) = length;
      }
      intact = target;
    }
    TWrittenFixture written = WriteKeystrel(fixture, static_cast<unsigned>(g.random()));
    AnsiString bytes = written.Bytes;
    // For a cut: the outcome and the folders it must give, exactly.
    std::optional<TOutcome> expected = TOutcome::Read;
    if (damage == 1) {
      const std::size_t cut = static_cast<std::size_t>(g.random() % bytes.size());
      bytes.resize(cut);
      intact = 0;
      while (intact < written.BlockEnds.size() && written.BlockEnds[intact] <= cut) ++intact;
      const bool atBoundary = cut == 192 || (intact > 0 && written.BlockEnds[intact - 1] == cut);
      expected = cut < 192 ? TOutcome::Refused : atBoundary ? TOutcome::Read : TOutcome::Damaged;
    } else if (damage == 2 && bytes.size() > 192) {
      // Bytes changed inside the blocks: the blocks before them read as they were.
      const std::size_t at = 192 + static_cast<std::size_t>(g.random() % (bytes.size() - 192));
      bytes[at] = static_cast<char>(bytes[at] ^ (1 + g.Below(255)));
      intact = 0;
      while (intact < written.BlockEnds.size() && written.BlockEnds[intact] <= at) ++intact;
      expected.reset();
    } else if (damage == 3) {
      // A byte of the header: refused, or read whole when the byte is one the reader skips.
      const std::size_t at = static_cast<std::size_t>(g.Below(192));
      bytes[at] = static_cast<char>(bytes[at] ^ (1 + g.Below(255)));
      expected.reset();
    } else if (damage == 4) {
      expected.reset();
    }
    WriteFileContent(folder / "f.kpw", bytes);
    TKeystrelFile file;
    TOutcome outcome;
    try {
      outcome = ReadKeystrelFile(folder / "f.kpw", file, prompts) ? TOutcome::Read : TOutcome::Refused;
    } catch (const EReadError&) {
      outcome = TOutcome::Damaged;
    }
    if (expected) {
      EXPECT_EQ(static_cast<int>(outcome), static_cast<int>(*expected)) << "damage " << damage;
    }
    switch (damage) {
      case 0:  // whole
      case 1:  // cut: exactly the blocks before the cut
        ASSERT_EQ(file.Folders.size(), outcome == TOutcome::Refused ? 0 : intact) << "damage " << damage;
        break;
      case 3:  // the header: refused, or read as if untouched
        EXPECT_NE(static_cast<int>(outcome), static_cast<int>(TOutcome::Damaged));
        if (outcome == TOutcome::Read) {
          ASSERT_EQ(file.Folders.size(), intact);
        }
        break;
      default:  // the blocks: the header still holds, and the blocks before the damage read whole
        EXPECT_NE(static_cast<int>(outcome), static_cast<int>(TOutcome::Refused)) << "damage " << damage;
        ASSERT_GE(file.Folders.size(), intact) << "damage " << damage;
    }
    if (outcome == TOutcome::Refused) {
      EXPECT_TRUE(file.Folders.empty());
      continue;
    }
    for (std::size_t i = 0; i < intact; ++i)
      ASSERT_EQ(file.Folders[i], ExpectedFolder(fixture.Folders[i], parents[i])) << "folder " << i;
    // Whatever was made of the damaged rest stays a tree below the top folder.
    for (std::size_t i = 0; i < file.Folders.size(); ++i) {
      EXPECT_GE(file.Folders[i].Parent, -1);
      EXPECT_LT(file.Folders[i].Parent, static_cast<Integer>(i));
    }
  }
  SetKeystrelSettings(saved);
}

}  // namespace
