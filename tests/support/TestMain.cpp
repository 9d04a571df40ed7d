// The main of every test binary. CTest runs a few suites in a process of
// its own and many processes at once, so each process gets a temporary folder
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

// CTest runs a few suites in one process (see cmake/VxTestSuites.cmake); the
// program's start-up moves to its program folder, which the test that made
// it removes, so each suite starts in the folder the process started in.
class TSuiteFolder : public ::testing::EmptyTestEventListener {
public:
  TSuiteFolder() {
    std::error_code ignored;
    FFolder = std::filesystem::current_path(ignored);
  }
  void OnTestSuiteStart(const ::testing::TestSuite&) override {
    std::error_code ignored;
    if (!FFolder.empty()) std::filesystem::current_path(FFolder, ignored);
  }

private:
  std::filesystem::path FFolder;
};

}  // namespace

int main(int argc, char** argv) {
  SetTestEnvironment();
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new TSuiteFolder);
  const std::filesystem::path folder = MakeProcessFolder();
  // Child processes that the tests fork or start inherit the folder.
  ::setenv("VX_TEST_TMP", folder.c_str(), 1);
  const int result = RUN_ALL_TESTS();
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return result;
}
