/*
 * Takes the benchmarks' folder and set sizes from the environment, with defaults, and turns failed
 * checks into exceptions.
 */
#include "bench/engine/BenchBasics.h"

#include <cstdlib>
#include <stdexcept>

namespace bench {

fs::path BenchDir() {
  const char* dir = std::getenv("VX_BENCH_DIR");
  fs::path path = dir != nullptr && *dir != '\0' ? fs::path(dir) : fs::current_path() / "bench-data";
  fs::create_directories(path);
  return fs::absolute(path);
}

Int64 SizeFrom(const char* Variable, Int64 Default) {
  const char* text = std::getenv(Variable);
  if (text == nullptr || *text == '\0') return Default;
  // strtoll gives 0 for text that is no number, so the check below refuses it too.
  const Int64 value = std::strtoll(text, nullptr, 10);
  Require(value > 0, std::string(Variable) + " must be a positive number");
  return value;
}

Int64 SmallSetRows() { return SizeFrom("VX_BENCH_ROWS", 100000); }
Int64 BigSetRows() { return SizeFrom("VX_BENCH_BIG_ROWS", 1000000); }

void Require(bool Condition, const std::string& What) {
  if (!Condition) throw std::runtime_error(What);
}

// Each unit is cut to one char, which suits ASCII text only.
std::string Narrow(const WideString& Text) { return std::string(Text.begin(), Text.end()); }

}  // namespace bench
