// Random vCard files (cards of three versions, folded and escaped names,
// lines between the cards, an unfinished card at the end) imported by the
// wizard and checked against the cards they were written from: every
// finished card is one contact of the file's folder with its formatted name,
// and the unfinished one is none. The seed is fixed here; scripts/fuzz runs
// many files with a new seed each round (VX_VCARD_FUZZ_SEED,
// VX_VCARD_FUZZ_FILES).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/rtl/Variant.h"
#include "platform/vcl/TestSupport.h"
#include "sections/contacts/ContactVCardFileImport.h"
#include "tests/tools/import/CSVImportTestSupport.h"
#include "tools/import/uImportExportForm.h"

namespace {

unsigned long EnvNumber(const char* Name, unsigned long Default) {
  const char* value = std::getenv(Name);
  return value != nullptr && *value != '\0' ? std::strtoul(value, nullptr, 10) : Default;
}

struct TCardCase {
  std::string Text;
  // The formatted names of the finished cards, in file order.
  std::vector<std::string> Names;
};

TCardCase RandomFile(std::mt19937& Random, int FileNumber) {
  static const std::vector<std::string> pieces = {"a", "B", "z", "0", "7", " ", "\xC3\xA9", "\xC3\xBC",
                                                  "\xE4\xB8\xAD", "-", "'", "."};
  auto pick = [&Random](size_t N) { return static_cast<size_t>(Random() % N); };
  TCardCase file;
  const size_t cards = pick(7);
  for (size_t c = 0; c < cards; ++c) {
    // The card's number keeps the names apart.
    std::string name = "Card" + std::to_string(FileNumber) + "-" + std::to_string(c) + " ";
    const size_t length = 1 + pick(20);
    for (size_t i = 0; i < length; ++i) name += pieces[pick(pieces.size())];
    // Blanks at either end of a value are not kept by every reader.
    while (!name.empty() && name.back() == ' ') name.pop_back();
    const char* version = pick(3) == 0 ? "2.1" : (pick(2) == 0 ? "3.0" : "4.0");
    std::string value = name;
    if (std::string(version) != "2.1" && pick(3) == 0) {
      value += "\\, the second";
      name += ", the second";
    }
    std::string line = "FN:" + value;
    // Fold a long line (never inside a UTF-8 sequence) in the later versions.
    if (std::string(version) != "2.1" && line.size() > 12 && pick(2) == 0) {
      size_t at = 8;
      while (at < line.size() && (static_cast<unsigned char>(line[at]) & 0xC0) == 0x80) ++at;
      line = line.substr(0, at) + "\r\n " + line.substr(at);
    }
    if (pick(3) == 0) file.Text += pick(2) == 0 ? "\r\n" : "X-NOT-A-CARD:between\r\n";
    file.Text += "BEGIN:VCARD\r\nVERSION:" + std::string(version) + "\r\n" + line + "\r\nN:" + std::to_string(c) +
                 ";Given;;;\r\nEND:VCARD\r\n";
    file.Names.push_back(name);
  }
  if (pick(4) == 0) file.Text += "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Unfinished\r\n";
  return file;
}

}  // namespace

class VCardRandomized : public CSVImportFixture {
protected:
  void SetUp() override {
    VclTest::Begin();
    CSVImportFixture::SetUp();
    Under.SignInAsAdministrator();
    RegisterVCardColumnMapper(&TContactVCardFileImport::TextColumns);
  }
  void TearDown() override {
    VclTest::RunPostedMessages();
    VclTest::End();
  }
};

TEST_F(VCardRandomized, EveryFinishedCardIsOneContactOfItsFolder) {
  const unsigned long seed = EnvNumber("VX_VCARD_FUZZ_SEED", 155);
  const unsigned long files = EnvNumber("VX_VCARD_FUZZ_FILES", 25);
  std::mt19937 random(static_cast<std::mt19937::result_type>(seed));
  auto form = std::make_unique<TImportExportForm>(nullptr, Dm());
  TPlixDBTable& contacts = Dm().Table("Contacts");
  Integer total = 0;
  for (unsigned long f = 0; f < files; ++f) {
    SCOPED_TRACE("seed " + std::to_string(seed) + ", file " + std::to_string(f));
    const TCardCase file = RandomFile(random, static_cast<int>(f));
    const std::string name = Under.Folder / ("cards-" + std::to_string(f) + ".vcf");
    std::ofstream(name, std::ios::binary) << file.Text;
    const Integer folder = NewFolder(u"Cards " + UTF8Decode(std::to_string(f)));
    const Integer stored = form->ImportVCardFile(UTF8Decode(name), folder);
    ASSERT_EQ(stored, static_cast<Integer>(file.Names.size())) << file.Text;
    total += stored;
    EXPECT_EQ(contacts.GetRecordCount(), total);
    for (const std::string& card : file.Names) {
      ASSERT_TRUE(contacts.Locate("FullName", Variant(UTF8Decode(card)), {})) << card << "\n" << file.Text;
      EXPECT_EQ(contacts.GetInteger("Folder"), folder) << card;
    }
  }
}
