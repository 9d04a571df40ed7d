// The fixed-seed driver of a fuzz target, for CTest and for any compiler:
// it runs the regression inputs named on the command line (files, or
// folders of them), the target's own seeds, then mutations of the seeds
// drawn from one seed value, each run from its own generator so that a run
// can be replayed alone.
//
//   target [--seed N] [--runs N] [--seconds N] [--run K] [--write-seeds DIR] [FILE|DIR]...
//
// VX_FUZZ_SEED and VX_FUZZ_RUNS override --seed and --runs. A fault writes
// the input to fuzz-fault-<seed>-<run> in the working folder and names it.
#if defined(__SANITIZE_ADDRESS__)
#define VX_FUZZ_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VX_FUZZ_SANITIZED 1
#endif
#endif
#ifdef VX_FUZZ_SANITIZED
#include <sanitizer/common_interface_defs.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "FuzzSupport.h"

namespace {

// Kept beyond the static destructors: a report of the sanitizers can come
// after them.
std::string& gInput = *new std::string;
std::string& gLabel = *new std::string;
bool gRunning = false;

void KeepInput() {
  static bool kept = false;
  if (kept || !gRunning) return;
  kept = true;
  const std::string name = "fuzz-fault-" + gLabel;
  std::ofstream out(name, std::ios::binary);
  out.write(gInput.data(), static_cast<std::streamsize>(gInput.size()));
  std::fprintf(stderr, "the input is kept in %s/%s\n", std::filesystem::current_path().c_str(), name.c_str());
}

void Run(const std::string& Input, const std::string& Label) {
  gInput = Input;
  gLabel = Label;
  gRunning = true;
  LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(gInput.data()), gInput.size());
  gRunning = false;
}

std::string ReadFile(const std::filesystem::path& Path) {
  std::ifstream in(Path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Values that sit at the edges of counts, sizes and offsets.
constexpr uint32_t kEdges[] = {0, 1, 2, 0x7F, 0x80, 0xFF, 0x100, 0x7FFF, 0x8000, 0xFFFF, 0x10000,
                               0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0xFFFFFFFE, 4096, 21, 299};

std::string Mutate(const std::vector<std::string>& Seeds, std::mt19937_64& Random) {
  auto pick = [&](size_t Bound) { return Bound == 0 ? size_t(0) : static_cast<size_t>(Random() % Bound); };
  std::string s = Seeds[pick(Seeds.size())];
  const int steps = 1 + static_cast<int>(pick(4));
  for (int i = 0; i < steps; ++i) {
    switch (pick(8)) {
      case 0:  // one bit
        if (!s.empty()) s[pick(s.size())] ^= static_cast<char>(1u << pick(8));
        break;
      case 1:  // one byte at an edge
        if (!s.empty()) s[pick(s.size())] = static_cast<char>(kEdges[pick(std::size(kEdges))]);
        break;
      case 2:  // a 32-bit value at an edge
        if (s.size() >= 4) {
          const uint32_t v = kEdges[pick(std::size(kEdges))];
          const size_t at = pick(s.size() - 3);
          for (int b = 0; b < 4; ++b) s[at + b] = static_cast<char>(v >> (8 * b));
        }
        break;
      case 3: {  // a range goes
        if (s.empty()) break;
        const size_t at = pick(s.size());
        s.erase(at, 1 + pick(std::min<size_t>(64, s.size() - at)));
        break;
      }
      case 4: {  // random bytes come in
        const size_t n = 1 + pick(16);
        std::string bytes(n, '\0');
        for (char& c : bytes) c = static_cast<char>(Random());
        s.insert(pick(s.size() + 1), bytes);
        break;
      }
      case 5:  // cut short
        s.resize(pick(s.size() + 1));
        break;
      case 6: {  // a piece of another seed over this one
        const std::string& other = Seeds[pick(Seeds.size())];
        if (other.empty() || s.empty()) break;
        const size_t from = pick(other.size());
        const size_t n = 1 + pick(std::min<size_t>(256, other.size() - from));
        const size_t at = pick(s.size());
        s.replace(at, std::min(n, s.size() - at), other, from, n);
        break;
      }
      default:  // random bytes over the front, where the headers are
        for (size_t n = 1 + pick(8); n > 0 && !s.empty(); --n)
          s[pick(std::min<size_t>(s.size(), 512))] = static_cast<char>(Random());
        break;
    }
  }
  return s;
}

long long EnvOr(const char* Name, long long Value) {
  const char* text = std::getenv(Name);
  return text != nullptr && *text != '\0' ? std::atoll(text) : Value;
}

}  // namespace

int main(int argc, char** argv) {
  long long seed = 1, runs = 1000, seconds = 0, only = -1;
  std::string seedsOut;
  std::vector<std::filesystem::path> replays;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "%s needs a value\n", arg.c_str());
        std::exit(2);
      }
      return argv[++i];
    };
    if (arg == "--seed") seed = std::atoll(value().c_str());
    else if (arg == "--runs") runs = std::atoll(value().c_str());
    else if (arg == "--seconds") seconds = std::atoll(value().c_str());
    else if (arg == "--run") only = std::atoll(value().c_str());
    else if (arg == "--write-seeds") seedsOut = value();
    else replays.emplace_back(arg);
  }
  seed = EnvOr("VX_FUZZ_SEED", seed);
  runs = EnvOr("VX_FUZZ_RUNS", runs);
  FuzzFaultHook() = &KeepInput;
#ifdef VX_FUZZ_SANITIZED
  __sanitizer_set_death_callback(&KeepInput);
#endif

  const std::vector<std::string> seeds = VxFuzzSeeds();
  if (seeds.empty()) FuzzFault("driver", "the target made no seeds");
  if (!seedsOut.empty()) {
    std::filesystem::create_directories(seedsOut);
    for (size_t i = 0; i < seeds.size(); ++i) {
      std::ofstream out(std::filesystem::path(seedsOut) / ("seed-" + std::to_string(i)), std::ios::binary);
      out.write(seeds[i].data(), static_cast<std::streamsize>(seeds[i].size()));
    }
    std::printf("%zu seeds written to %s\n", seeds.size(), seedsOut.c_str());
    return 0;
  }

  size_t replayed = 0;
  for (const auto& path : replays) {
    std::vector<std::filesystem::path> files;
    if (std::filesystem::is_directory(path)) {
      for (const auto& entry : std::filesystem::directory_iterator(path))
        if (entry.is_regular_file()) files.push_back(entry.path());
      std::sort(files.begin(), files.end());
    } else {
      files.push_back(path);
    }
    for (const auto& file : files) {
      Run(ReadFile(file), "replay-" + file.filename().string());
      ++replayed;
    }
  }
  if (only < 0)
    for (size_t i = 0; i < seeds.size(); ++i) Run(seeds[i], "seed-" + std::to_string(i));

  const auto start = std::chrono::steady_clock::now();
  long long done = 0;
  for (long long k = (only >= 0 ? only : 0); k < (only >= 0 ? only + 1 : runs); ++k) {
    if (seconds > 0 && std::chrono::steady_clock::now() - start > std::chrono::seconds(seconds)) break;
    std::mt19937_64 random(static_cast<uint64_t>(seed) * 1000003u + static_cast<uint64_t>(k));
    Run(Mutate(seeds, random), std::to_string(seed) + "-" + std::to_string(k));
    ++done;
  }
  std::printf("%zu replayed, %zu seeds, %lld mutations of seed %lld (replay one with --seed %lld --run K)\n",
              replayed, seeds.size(), done, seed, seed);
  return 0;
}
