/*
 * Gathers an export in memory, writes it in chunks to a temporary file and renames that over the
 * target at the end. Write and Commit both go through Flush, and any failure goes through Fail,
 * which cleans up and throws. Without a successful Commit the target is untouched.
 */
#include "tools/import/ExportFile.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/rtl/Exception.h"
#include "platform/rtl/FilePaths.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"
#include "platform/win/TempFiles.h"

namespace {

// Bytes gathered before they go to the disk.
constexpr size_t ExportFileChunk = 1u << 20;

}  // namespace

TExportFile::TExportFile(const WideString& FileName) : FTarget(UTF8Encode(FileName)) {
  AnsiString folder = ExtractFilePath(FTarget);
  if (folder.empty()) folder = "./";
  // A dot first keeps the half-written file out of the user's sight.
  if (!GetTempFileNameA(folder, ".vx-export-", FTemporary)) {
    FTemporary.clear();
    Fail("the folder is missing or cannot be written");
  }
  FOut.open(FTemporary, std::ios::binary | std::ios::trunc);
  if (!FOut) Fail("the file cannot be created");
}

TExportFile::~TExportFile() {
  if (FCommitted || FTemporary.empty()) return;
  FOut.close();
  std::remove(FTemporary.c_str());
}

void TExportFile::Write(const AnsiString& Bytes) {
  FBuffer += Bytes;
  if (FBuffer.size() >= ExportFileChunk) Flush();
}

void TExportFile::Flush() {
  if (FBuffer.empty()) return;
  FOut.write(FBuffer.data(), static_cast<std::streamsize>(FBuffer.size()));
  FBuffer.clear();
  if (!FOut) Fail("the file cannot be written");
}

void TExportFile::Commit() {
  Flush();
  FOut.close();
  // Closing pushes out the stream's own buffer, so a full disk may show only here; the check must
  // precede the rename.
  if (FOut.fail()) Fail("the file cannot be written");
  std::error_code error;
  std::filesystem::rename(FTemporary, FTarget, error);
  if (error) Fail("the file cannot be replaced");
  FCommitted = true;
}

// Removes the file itself because a throwing constructor runs no destructor; clearing FTemporary
// then leaves the destructor nothing to do.
void TExportFile::Fail(const char* Why) {
  if (!FTemporary.empty()) {
    FOut.close();
    std::remove(FTemporary.c_str());
    FTemporary.clear();
  }
  throw Exception(Format("Cannot export to \"%s\": %s.", {std::string_view(FTarget), std::string_view(Why)}));
}
