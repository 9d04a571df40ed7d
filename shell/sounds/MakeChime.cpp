// The build step that makes the default chime beside the program
// (<build>/bin/Sounds/Default.wav), the sound the chime and alert settings
// name until the user picks another: a short bell-like tone of two
// partials that dies away, as a 16-bit mono wave file.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

void Put(std::ofstream& Out, uint32_t Value, int Bytes) {
  for (int i = 0; i < Bytes; ++i) Out.put(static_cast<char>((Value >> (8 * i)) & 0xFF));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: MakeChime <wave file>\n");
    return 2;
  }
  constexpr uint32_t Rate = 22050;
  constexpr double Seconds = 0.9;
  constexpr double Pi = 3.14159265358979323846;
  const uint32_t frames = static_cast<uint32_t>(Rate * Seconds);
  std::vector<int16_t> samples(frames);
  for (uint32_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / Rate;
    // A quick rise avoids a click; the partials fade at their own pace.
    const double attack = std::min(1.0, t / 0.005);
    const double tone = 0.55 * std::sin(2 * Pi * 880 * t) * std::exp(-4.0 * t) +
                        0.25 * std::sin(2 * Pi * 1320 * t) * std::exp(-6.5 * t) +
                        0.12 * std::sin(2 * Pi * 2640 * t) * std::exp(-11.0 * t);
    samples[i] = static_cast<int16_t>(std::lround(attack * tone * 20000));
  }
  const std::filesystem::path file(argv[1]);
  std::error_code error;
  std::filesystem::create_directories(file.parent_path(), error);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  const uint32_t data = frames * 2;
  out.write("RIFF", 4);
  Put(out, 36 + data, 4);
  out.write("WAVEfmt ", 8);
  Put(out, 16, 4);
  Put(out, 1, 2);
  Put(out, 1, 2);
  Put(out, Rate, 4);
  Put(out, Rate * 2, 4);
  Put(out, 2, 2);
  Put(out, 16, 2);
  out.write("data", 4);
  Put(out, data, 4);
  for (int16_t sample : samples) Put(out, static_cast<uint16_t>(sample), 2);
  out.close();
  if (!out) {
    std::fprintf(stderr, "MakeChime: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
