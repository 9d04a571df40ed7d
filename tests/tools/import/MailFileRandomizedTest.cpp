// Random ".dbx" files from an independent writer read against the walk it
// expects, then damaged at random: every damaged file either reads or fails
// as damaged, never reading outside itself (the sanitizers watch) nor giving
// more text than it holds. Random mailboxes written by Python's mailbox
// package split as it reads them back. VX_DBX_FUZZ_SEED, VX_DBX_FUZZ_FILES
// and VX_DBX_FUZZ_DAMAGES set a longer run (scripts/fuzz).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "MailImportTestSupport.h"
#include "tools/import/DbxFile.h"
#include "tools/import/MailFileImport.h"

namespace {

unsigned long EnvNumber(const char* Name, unsigned long Default) {
  const char* value = std::getenv(Name);
  return value != nullptr && *value != '\0' ? std::stoul(value) : Default;
}

// A folder of the test's own files, gone at its end.
class TScratch {
public:
  TScratch()
      : FDir(std::filesystem::temp_directory_path() / ("vx_mail_random_" + std::to_string(std::random_device()()))) {
    std::filesystem::create_directories(FDir);
  }
  ~TScratch() {
    std::error_code ignored;
    std::filesystem::remove_all(FDir, ignored);
  }
  std::string operator()(const std::string& Name) const { return (FDir / Name).string(); }

private:
  std::filesystem::path FDir;
};

// The file read: its texts, or nothing when it is damaged.
struct TReadOutcome {
  bool Damaged = false;
  TDbxMessages Messages;
};

TReadOutcome ReadDbx(const std::string& Bytes) {
  TReadOutcome outcome;
  try {
    outcome.Messages = ReadDbxMessages(TDbxFile(Bytes, "random.dbx"));
  } catch (const EDbxDamaged&) {
    outcome.Damaged = true;
  }
  return outcome;
}

void Damage(std::string& Bytes, std::mt19937& Random) {
  auto pick = [&](std::size_t Below) { return Below == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, Below - 1)(Random); };
  auto put = [&](std::size_t At, std::uint32_t Value) {
    for (int i = 0; i < 4 && At + i < Bytes.size(); ++i) Bytes[At + i] = static_cast<char>(Value >> (8 * i));
  };
  const std::uint32_t size = static_cast<std::uint32_t>(Bytes.size());
  const std::uint32_t values[] = {0u,        1u,         size,        size - 4,     size + 512,
                                  0x7FFFFFFF, 0xFFFFFFFF, 0xFFFFFF00u, 0x30u,        0xC4u,
                                  static_cast<std::uint32_t>(pick(size) & ~3u), static_cast<std::uint32_t>(pick(size))};
  switch (pick(4)) {
    case 0:  // a word set to a telling value
      put(pick(Bytes.size() / 4) * 4, values[pick(std::size(values))]);
      break;
    case 1:  // a few bytes flipped
      for (int i = 0, n = 1 + static_cast<int>(pick(8)); i < n && !Bytes.empty(); ++i) Bytes[pick(Bytes.size())] ^= static_cast<char>(1 + pick(255));
      break;
    case 2:  // cut short
      Bytes.resize(pick(Bytes.size() + 1));
      break;
    default:  // a word pointing at another structure's place
      put(pick(Bytes.size() / 4) * 4, static_cast<std::uint32_t>(pick(Bytes.size() / 4) * 4));
      break;
  }
}

TEST(DbxRandomized, RandomFilesReadAsWrittenAndDamagedOnesFailCleanly) {
  const unsigned long seed = EnvNumber("VX_DBX_FUZZ_SEED", 153);
  const unsigned long files = EnvNumber("VX_DBX_FUZZ_FILES", 6);
  const unsigned long damages = EnvNumber("VX_DBX_FUZZ_DAMAGES", 300);
  std::mt19937 random(static_cast<std::mt19937::result_type>(seed));
  const TScratch Scratch;
  for (unsigned long n = 0; n < files; ++n) {
    SCOPED_TRACE("seed " + std::to_string(seed) + " file " + std::to_string(n));
    const std::string file = Scratch("tree" + std::to_string(n) + ".dbx");
    const TDbxExpectation expected =
        ParseDbxExpectation(RunMailFixtures("dbxrandom " + std::to_string(seed * 1000 + n) + " '" + file + "'"));
    const std::string bytes = ReadBytesOf(file);
    const TReadOutcome read = ReadDbx(bytes);
    ASSERT_FALSE(read.Damaged);
    std::vector<std::string> subjects;
    for (const AnsiString& text : read.Messages.Texts) subjects.push_back(SubjectOf(text));
    EXPECT_EQ(subjects, expected.Subjects);
    EXPECT_EQ(read.Messages.Skipped, expected.Skipped);

    for (unsigned long d = 0; d < damages; ++d) {
      std::string damaged = bytes;
      for (int k = 0, times = 1 + static_cast<int>(random() % 3); k < times; ++k) Damage(damaged, random);
      const TReadOutcome outcome = ReadDbx(damaged);
      std::size_t text = 0;
      for (const AnsiString& t : outcome.Messages.Texts) text += t.size();
      EXPECT_LE(text, damaged.size()) << "damage " << d;
      if (outcome.Damaged) {
        EXPECT_TRUE(outcome.Messages.Texts.empty());
      }
    }
  }
}

TEST(DbxRandomized, RandomBytesFailCleanly) {
  std::mt19937 random(static_cast<std::mt19937::result_type>(EnvNumber("VX_DBX_FUZZ_SEED", 153) + 1));
  for (int n = 0; n < 300; ++n) {
    std::string bytes(random() % 4096, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    // Most random headers point anywhere; some point at the file's start.
    if (bytes.size() >= 0xC8 && n % 2 == 0) {
      bytes[0x30] = bytes[0x31] = bytes[0x32] = bytes[0x33] = 0;
      bytes[0x30] = 0x40;
      bytes[0xC4] = 1;
    }
    const TReadOutcome outcome = ReadDbx(bytes);
    std::size_t text = 0;
    for (const AnsiString& t : outcome.Messages.Texts) text += t.size();
    EXPECT_LE(text, bytes.size());
  }
}

TEST(MailboxRandomized, SplitsAsPythonsMailboxReadsBack) {
  const unsigned long seed = EnvNumber("VX_DBX_FUZZ_SEED", 153);
  const unsigned long files = EnvNumber("VX_DBX_FUZZ_FILES", 6);
  const TScratch Scratch;
  for (unsigned long n = 0; n < files; ++n) {
    SCOPED_TRACE("seed " + std::to_string(seed) + " file " + std::to_string(n));
    const std::string file = Scratch("box" + std::to_string(n));
    const std::string dir = file + ".out";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const int count = 1 + static_cast<int>((seed + n) % 20);
    RunMailFixtures("mboxrandom " + std::to_string(seed * 1000 + n) + " " + std::to_string(count) + " '" + file +
                    "' '" + dir + "'");
    std::vector<std::string> got;
    SplitMailbox(ReadBytesOf(file), [&](const AnsiString& Message, Int64) { got.push_back(Message); });
    ASSERT_EQ(static_cast<int>(got.size()), count);
    for (int i = 0; i < count; ++i)
      EXPECT_EQ(got[i], WithCrLf(ReadBytesOf(dir + "/" + std::to_string(i) + ".msg"))) << i;
  }
}

}  // namespace
