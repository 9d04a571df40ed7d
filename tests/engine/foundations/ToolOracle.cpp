/*
 * Runs python3 and bzip2 through the shell as filters over temporary files. The four conversion
 * functions build a command line and hand it to Filter, which writes the input file, redirects
 * both ends, and reads the output back if the command succeeded. The two Have functions probe for
 * a tool once per process and keep the answer in a static.
 */
#include "ToolOracle.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace tooloracle {
namespace {

// The folder is shared by the calls and may exist already, which create_directories accepts.
std::filesystem::path WorkDir() {
  const char* tmp = std::getenv("VX_TEST_TMP");
  auto dir = std::filesystem::path(tmp != nullptr ? tmp : "/tmp") / "ToolOracle";
  std::filesystem::create_directories(dir);
  return dir;
}

std::string Quoted(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

bool Runs(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs Command with Input on its standard input and answers its standard
// output; the files get names of their own so that tests may run in parallel.
std::optional<TBytes> Filter(const std::string& Command, const TBytes& Input) {
  static std::atomic<int> counter{0};
  const auto dir = WorkDir();
  const std::string stem = std::to_string(counter++);
  const auto in = dir / (stem + ".in");
  const auto out = dir / (stem + ".out");
  {
    // The inner block closes the file, and so flushes it, before the command starts reading it.
    std::ofstream f(in, std::ios::binary);
    f.write(reinterpret_cast<const char*>(Input.data()), static_cast<std::streamsize>(Input.size()));
  }
  const std::string line = Command + " <" + Quoted(in) + " >" + Quoted(out) + " 2>/dev/null";
  const int rc = std::system(line.c_str());
  std::optional<TBytes> result;
  // Exit status 0 decides, not the output: a command that succeeds and writes nothing gives an
  // empty array, a failed one gives no value.
  if (rc == 0) {
    std::ifstream f(out, std::ios::binary);
    result = TBytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }
  std::filesystem::remove(in);
  std::filesystem::remove(out);
  return result;
}

const char* Python = "python3 -c ";

}  // namespace

bool HavePython3() {
  // Importing zlib makes the probe fail also for a Python that was built without that module.
  static const bool have = Runs("python3 -c 'import zlib'");
  return have;
}

bool HaveBzip2() {
  static const bool have = Runs("bzip2 --help");
  return have;
}

std::optional<TBytes> PythonZlibDecompress(const TBytes& Input) {
  // The script stands in single quotes for the shell, so its text must not contain one.
  return Filter(std::string(Python) +
                    "'import sys, zlib; sys.stdout.buffer.write(zlib.decompress(sys.stdin.buffer.read()))'",
                Input);
}

std::optional<TBytes> PythonZlibCompress(const TBytes& Input, int Level) {
  return Filter(std::string(Python) +
                    "'import sys, zlib; sys.stdout.buffer.write(zlib.compress(sys.stdin.buffer.read(), " +
                    std::to_string(Level) + "))'",
                Input);
}

std::optional<TBytes> Bzip2Decompress(const TBytes& Input) { return Filter("bzip2 -d -c", Input); }

std::optional<TBytes> Bzip2Compress(const TBytes& Input, int Level) {
  // The level becomes an option of its own: 9 gives "bzip2 -z -c -9".
  return Filter("bzip2 -z -c -" + std::to_string(Level), Input);
}

}  // namespace tooloracle
