#include "platform/win/WholeFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "TestSupport.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/Streams.h"
#include "platform/win/FileStream.h"

namespace {

std::string ReadAll(const std::string& Path) {
  std::ifstream in(Path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A file another handle holds open (as the engine holds its database, which
// lets others read it) is refused whole and keeps every byte; a free file is
// replaced by the new bytes, a new one made.
TEST(WholeFile, AFileHeldOpenIsRefusedAndKeptWhileOthersAreWritten) {
  TTestFolder folder;
  const std::string held = folder / "held.vxm";
  const std::string free = folder / "free.txt";
  const std::string fresh = folder / "fresh.txt";
  const std::string kept(70000, 'd');
  std::ofstream(held, std::ios::binary) << kept;
  std::ofstream(free, std::ios::binary) << "an older and longer text";
  {
    TFileStream holder(held, fmOpenReadWrite | fmShareDenyNone);
    try {
      WriteWholeFile(held, std::string("export"));
      ADD_FAILURE() << "a file held open was written";
    } catch (const EFCreateError& e) {
      EXPECT_NE(std::string(e.what()).find("being used by another process"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(TryWriteWholeFile(held, std::string("export")));
    // The class library's own saves by name go the same way.
    TStringList lines;
    lines.Add("a list saved by mistake over the database");
    EXPECT_THROW(lines.SaveToFile(held), EFCreateError);
    TMemoryStream bytes;
    bytes.WriteBuffer("xy", 2);
    EXPECT_THROW(bytes.SaveToFile(held), EFCreateError);
    EXPECT_EQ(ReadAll(held), kept);
    bytes.SaveToFile(fresh + ".bin");
    EXPECT_EQ(ReadAll(fresh + ".bin"), "xy");
    EXPECT_TRUE(TryWriteWholeFile(free, std::string("new")));
    WriteWholeFile(fresh, std::string());
  }
  EXPECT_EQ(ReadAll(free), "new");
  EXPECT_TRUE(std::filesystem::is_regular_file(fresh));
  EXPECT_EQ(std::filesystem::file_size(fresh), 0u);
  // Once its holder has closed it, it is the user's to replace.
  EXPECT_TRUE(TryWriteWholeFile(held, std::string("export")));
  EXPECT_EQ(ReadAll(held), "export");
  EXPECT_FALSE(TryWriteWholeFile(folder / "no-such-folder/x.txt", std::string("x")));
}

// Before a writer outside the file layer takes a file: one held open is
// refused, a free one and a missing one are left exactly as they are.
TEST(WholeFile, AFileHeldOpenIsRefusedBeforeAnotherWriterAndOthersAreLeftAlone) {
  TTestFolder folder;
  const std::string held = folder / "held.vxm";
  const std::string free = folder / "free.pdf";
  const std::string missing = folder / "missing.pdf";
  std::ofstream(held, std::ios::binary) << "database";
  std::ofstream(free, std::ios::binary) << "an older print";
  {
    TFileStream holder(held, fmOpenReadWrite | fmShareDenyNone);
    try {
      RefuseFileHeldOpen(held);
      ADD_FAILURE() << "a file held open was not refused";
    } catch (const EFOpenError& e) {
      EXPECT_NE(std::string(e.what()).find("being used by another process"), std::string::npos) << e.what();
    }
  }
  RefuseFileHeldOpen(held);
  RefuseFileHeldOpen(free);
  RefuseFileHeldOpen(missing);
  EXPECT_EQ(ReadAll(held), "database");
  EXPECT_EQ(ReadAll(free), "an older print");
  EXPECT_FALSE(std::filesystem::exists(missing));
}

}  // namespace
