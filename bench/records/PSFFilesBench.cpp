// A 200 MB file enciphered with Rijndael through the "Encrypt Files" window's
// run, with its progress, and deciphered back through "Decrypt Files",
// beside openssl's AES-256-CBC over the same file. Printed: the seconds of
// each, the ratio to openssl, and whether each run stays under the figure to
// reach, 4 s.
//
//   records_bench [megabytes]   (default 200)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include <unistd.h>

#include "platform/rtl/Strings.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/TestSupport.h"
#include "sections/records/DecryptFilesForm.h"
#include "sections/records/EncryptFilesForm.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point Start) { return std::chrono::duration<double>(Clock::now() - Start).count(); }

// The generator has a fixed seed, so each run with the same size enciphers the same bytes. Zero
// megabytes leaves an empty file.
void WriteNoise(const std::string& Path, std::size_t Megabytes) {
  std::mt19937_64 random(131);
  // 131072 words of 8 bytes make 1048576 bytes, so each pass of the loop below writes one whole
  // megabyte.
  std::vector<std::uint64_t> block(1 << 17);  // 1 MB
  std::ofstream out(Path, std::ios::binary | std::ios::trunc);
  for (std::size_t m = 0; m < Megabytes; ++m) {
    for (auto& word : block) word = random();
    out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size() * 8));
  }
}

// Fills in either window as a user would and returns only the seconds spent in its OK handler;
// showing the form and setting its fields stay outside the clock.
template <class TForm>
double RunThrough(TForm& Form, const std::string& File, const std::string& Dest) {
  Form.Show();
  // Set before the button click, so that the list of files comes from here. The hook holds File by
  // reference and stays in the form after the return, so it must not run again once the caller's
  // string is gone.
  Form.ChooseFiles = [&File](const WideString&, std::vector<WideString>& Files) {
    Files = {UTF8Decode(File)};
    return true;
  };
  Form.LuButton1Click(nullptr);
  Form.LuEditButton1->SetText(UTF8Decode(Dest));
  Form.ValueEdit->SetText(u"bench password");
  // Decided at compile time, so TDecryptFilesForm need not have the members named in this branch.
  if constexpr (std::is_same_v<TForm, TEncryptFilesForm>) {
    Form.LuComboBox1->SetItemIndex(2);  // Rijndael
    Form.Edit1->SetText(u"bench password");
  }
  const auto start = Clock::now();
  Form.OkButtonClick(nullptr);  // the summary box closes at once in test mode
  return Seconds(start);
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t megabytes = argc > 1 ? static_cast<std::size_t>(std::atoi(argv[1])) : 200;
  // The process id keeps runs going on at the same time out of each other's folders.
  const fs::path root = fs::temp_directory_path() / ("vx-records-bench-" + std::to_string(::getpid()));
  fs::create_directories(root / "secured");
  fs::create_directories(root / "restored");
  const std::string plain = (root / "big.bin").string();
  WriteNoise(plain, megabytes);
  VclTest::Begin();
  const TAppFolders folders = TAppFolders::InFolder((root / "program/").string());
  fs::create_directories(folders.SettingsFolder);
  double encrypt = 0, decrypt = 0;
  {
    TEncryptFilesForm form(nullptr, folders);
    encrypt = RunThrough(form, plain, (root / "secured").string());
  }
  {
    TDecryptFilesForm form(nullptr, folders);
    // Reads what the encrypt run left in "secured", so the two runs cannot change places.
    decrypt = RunThrough(form, (root / "secured/big.bin.PSF").string(), (root / "restored").string());
  }
  VclTest::End();
  // Sizes are compared first; cmp reads the contents only when they agree.
  const bool same = fs::file_size(root / "restored/big.bin") == fs::file_size(plain) &&
                    std::system(("cmp -s '" + plain + "' '" + (root / "restored/big.bin").string() + "'").c_str()) == 0;
  // In hex digits: 64 give the 32 bytes of a 256-bit key, 32 give the 16 bytes of one AES block.
  const std::string key(64, '1'), iv(32, '2');
  auto start = Clock::now();
  const int status = std::system(("openssl enc -aes-256-cbc -K " + key + " -iv " + iv + " -in '" + plain +
                                  "' -out '" + (root / "peer.bin").string() + "' 2>/dev/null")
                                     .c_str());
  // Zero stands for an openssl run that failed, and the ratio line is then left out, which also
  // avoids dividing by zero.
  const double peer = status == 0 ? Seconds(start) : 0;
  std::printf("records: %zu MB with Rijndael through the windows' runs\n", megabytes);
  std::printf("  encrypt window %.2f s, decrypt window %.2f s, openssl aes-256-cbc %.2f s\n", encrypt, decrypt, peer);
  if (peer > 0) std::printf("  ratio to openssl: encrypt %.1f, decrypt %.1f\n", encrypt / peer, decrypt / peer);
  std::printf("  round trip byte-equal: %s\n", same ? "yes" : "NO");
  std::printf("  under 4 s each: %s\n", encrypt < 4 && decrypt < 4 ? "yes" : "no");
  fs::remove_all(root);
  // Only the round trip decides the exit code; a missed time or a failed openssl is merely
  // printed.
  return same ? 0 : 1;
}
