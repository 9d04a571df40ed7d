// What the files explorer's tests share: a half-transparent PNG and its
// alpha channel as a Python reader apart from the program gives it.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/vcl/VclTypes.h"
#include "tests/support/TestFolder.h"

inline std::string ExplorerReadBytes(const std::filesystem::path& File) {
  std::ifstream in(File, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A half-transparent PNG (alpha running from 10 % to 90 % across it), as
// ImageMagick writes it; the test binary's folder has the Python reader.
inline std::string MakeHalfTransparentPng(const TTestFolder& Folder, const std::string& Name) {
  const std::string file = Folder / Name;
  const std::string command = "convert -size 40x30 gradient:'rgba(255,0,0,0.1)'-'rgba(0,0,255,0.9)' -rotate 90 "
                              "-fill 'rgba(0,128,0,0.5)' -draw 'rectangle 3,3 12,9' 'PNG32:" + file + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  return file;
}

// The alpha bytes of the area as the Python reader gives them.
inline std::string PythonAlpha(const TTestFolder& Folder, const std::string& Png, const TRect& Area) {
  const std::string out = Folder / "alpha.bin";
  const char* script = std::getenv("VX_PNG_ALPHA");
  EXPECT_NE(script, nullptr);
  if (script == nullptr) return std::string();
  const std::string command = "python3 '" + std::string(script) + "' '" + Png + "' " + std::to_string(Area.Left) + " " +
                              std::to_string(Area.Top) + " " + std::to_string(Area.Right - Area.Left) + " " +
                              std::to_string(Area.Bottom - Area.Top) + " '" + out + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  return ExplorerReadBytes(out);
}

