// Small sound files for the tests of the sound player and of what plays
// through it: 16-bit PCM wave files written byte by byte.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>

// A wave file of Frames frames (a quiet saw tooth) with that many channels
// and that rate.
inline void WriteTestWave(const std::string& Name, uint32_t Frames, uint16_t Channels = 1, uint32_t Rate = 8000) {
  std::ofstream out(Name, std::ios::binary);
  auto put = [&](uint32_t Value, int Bytes) {
    for (int i = 0; i < Bytes; ++i) out.put(static_cast<char>((Value >> (8 * i)) & 0xFF));
  };
  const uint32_t data = Frames * Channels * 2;
  out.write("RIFF", 4);
  put(36 + data, 4);
  out.write("WAVEfmt ", 8);
  put(16, 4);
  put(1, 2);
  put(Channels, 2);
  put(Rate, 4);
  put(Rate * Channels * 2, 4);
  put(Channels * 2u, 2);
  put(16, 2);
  out.write("data", 4);
  put(data, 4);
  for (uint32_t i = 0; i < Frames * Channels; ++i) put((i % 64) * 16, 2);
}
