// The main of every test binary. CTest runs each test case in a process of
// its own and many of them at once, so each process gets a temporary folder
// of its own below VX_TEST_TMP: tests that name their files after the suite
// or the test then never meet another process's files. The folder goes when
// the process ends.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

extern const char* const kTestEnvironment[];

namespace {

void SetTestEnvironment() {
  for (const char* const* entry = kTestEnvironment; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    const std::size_t equals = text.find('=');
    if (equals == std::string::npos) continue;
    ::setenv(text.substr(0, equals).c_str(), text.substr(equals + 1).c_str(), 1);
  }
}

std::filesystem::path MakeProcessFolder() {
  // scripts/test may move every test's files to a folder of its choice (one
  // held in memory, where the engine's many flushes cost nothing).
  const char* base = std::getenv("VX_TEST_TMP_ROOT");
  if (base == nullptr || *base == '\0') base = std::getenv("VX_TEST_TMP");
  std::filesystem::path root = base != nullptr && *base != '\0'
                                   ? std::filesystem::path(base)
                                   : std::filesystem::temp_directory_path() / "vx-tests";
  std::filesystem::create_directories(root);
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::filesystem::path candidate = root / ("p" + std::to_string(random()));
    if (std::filesystem::create_directory(candidate)) return candidate;
  }
  std::abort();
}

}  // namespace

int main(int argc, char** argv) {
  SetTestEnvironment();
  ::testing::InitGoogleTest(&argc, argv);
  const std::filesystem::path folder = MakeProcessFolder();
  // Child processes that the tests fork or start inherit the folder.
  ::setenv("VX_TEST_TMP", folder.c_str(), 1);
  const int result = RUN_ALL_TESTS();
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return result;
}
