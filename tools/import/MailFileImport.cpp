// The three mail file readers over one store step: parse each raw message,
// store it with the file's others in one transaction, then count them in
// the folder and hand them to the full-text index.
#include "tools/import/MailFileImport.h"

#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <utility>
#include <vector>

#include "datamodule/DataModuleHooks.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/uDM.h"
#include "platform/mime/IdMessage.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Unicode.h"
#include "tools/import/DbxFile.h"

namespace {

// True when the message was stored (false: it could not be parsed).
using TStoreMessage = std::function<bool(const AnsiString& Text)>;

// The whole file; false when it cannot be read.
bool ReadWholeFile(const AnsiString& FileName, AnsiString& Bytes) {
  std::ifstream in(FileName, std::ios::binary | std::ios::ate);
  if (!in) return false;
  const std::streamoff size = in.tellg();
  if (size < 0) return false;
  Bytes.resize(static_cast<std::size_t>(size));
  in.seekg(0);
  if (size > 0 && !in.read(Bytes.data(), size)) return false;
  return true;
}

AnsiString FileError(const AnsiString& FileName, const AnsiString& Why) {
  return Format("Cannot import \"%s\": %s", {std::string_view(FileName), std::string_view(Why)});
}

// The whole file into Bytes; false, with the error in Result, when it
// cannot be read.
bool ReadMailFile(const AnsiString& FileName, AnsiString& Bytes, TMailImportResult& Result) {
  if (ReadWholeFile(FileName, Bytes)) return true;
  Result.Error = FileError(FileName, "the file cannot be read");
  return false;
}

// Runs Feed, which hands each raw message of the file to its argument, in
// one transaction; the full-text postings wait for the commit, so that a
// rolled-back file leaves none behind.
TMailImportResult StoreMessages(Tdm& Dm, Integer FolderId, const AnsiString& FileName,
                                const std::function<void(const TStoreMessage&)>& Feed) {
  TMailImportResult result;
  auto indexHook = std::move(Dm.Hooks.IndexRecordText);
  std::vector<Integer> added;
  if (indexHook) Dm.Hooks.IndexRecordText = [&added](const AnsiString&, Integer Id, bool) { added.push_back(Id); };
  struct TRestore {
    Tdm& Dm;
    decltype(indexHook)& Hook;
    ~TRestore() { Dm.Hooks.IndexRecordText = std::move(Hook); }
  } restore{Dm, indexHook};

  try {
    RunInOneTransaction(Dm.VxOrg(), [&] {
      Feed([&](const AnsiString& Text) {
        TIdMessage message;
        message.NoDecode = true;
        message.Encoding = meMIME;
        bool parsed = IsParsableMessage(Text);
        if (parsed) {
          try {
            message.LoadFromBytes(Text);
          } catch (const std::exception&) {
            parsed = false;
          }
        }
        if (!parsed) {
          ++result.Skipped;
          return false;
        }
        if (!Dm.StoreImportedMessage(FolderId, -1, false, 0, message, 0))
          throw Exception("the message store did not take a message");
        ++result.Stored;
        return true;
      });
    });
  } catch (const std::exception& E) {
    result.Stored = 0;
    result.Error = FileError(FileName, ExceptionMessage(E));
    return result;
  }
  result.Ok = true;
  if (result.Stored > 0) Dm.AddFolderItemCount(FolderId, result.Stored);
  if (indexHook)
    for (const Integer id : added) indexHook("EmailList", id, false);
  return result;
}

}  // namespace

void SplitMailbox(const AnsiString& Bytes, const std::function<void(const AnsiString& Message, Int64 End)>& Message) {
  AnsiString message;
  bool previousEmpty = true;  // the file's start counts as one
  bool heldEmpty = false;     // an empty line not yet known to be the body's
  std::size_t start = 0;
  while (start < Bytes.size()) {
    std::size_t end = Bytes.find('\n', start);
    const std::size_t next = end == AnsiString::npos ? Bytes.size() : end + 1;
    if (end == AnsiString::npos) end = Bytes.size();
    if (end > start && Bytes[end - 1] == '\r') --end;
    const std::size_t length = end - start;
    if (previousEmpty && length >= 5 && std::memcmp(Bytes.data() + start, "From ", 5) == 0) {
      if (!message.empty()) Message(message, static_cast<Int64>(start));
      message.clear();
      heldEmpty = false;
      previousEmpty = false;
    } else {
      if (heldEmpty) message += "\r\n";
      heldEmpty = length == 0;
      previousEmpty = heldEmpty;
      if (!heldEmpty) {
        message.append(Bytes, start, length);
        message += "\r\n";
      }
    }
    start = next;
  }
  if (!message.empty()) Message(message, static_cast<Int64>(Bytes.size()));
}

bool IsParsableMessage(const AnsiString& Text) {
  if (Text.empty() || Text.find('\0') != AnsiString::npos) return false;
  // A header field: printable characters other than the colon, then one.
  std::size_t i = 0;
  while (i < Text.size() && Text[i] != ':') {
    const auto c = static_cast<unsigned char>(Text[i]);
    if (c < 33 || c > 126) return false;
    ++i;
  }
  return i > 0 && i < Text.size();
}

TMailImportResult ImportEmlFile(Tdm& Dm, Integer FolderId, const AnsiString& FileName,
                                const TMailImportProgress& Progress) {
  AnsiString bytes;
  TMailImportResult result;
  if (!ReadMailFile(FileName, bytes, result)) return result;
  result =
      StoreMessages(Dm, FolderId, FileName, [&](const TStoreMessage& Store) { Store(bytes); });
  if (Progress) Progress(static_cast<Int64>(bytes.size()), static_cast<Int64>(bytes.size()));
  // A single message file is its message: one that cannot be read fails.
  if (result.Ok && result.Stored == 0) {
    result.Ok = false;
    result.Error = FileError(FileName, "the file holds no readable message");
  }
  return result;
}

TMailImportResult ImportMailboxFile(Tdm& Dm, Integer FolderId, const AnsiString& FileName,
                                    const TMailImportProgress& Progress) {
  AnsiString bytes;
  TMailImportResult result;
  if (!ReadMailFile(FileName, bytes, result)) return result;
  const auto total = static_cast<Int64>(bytes.size());
  result = StoreMessages(Dm, FolderId, FileName, [&](const TStoreMessage& Store) {
    SplitMailbox(bytes, [&](const AnsiString& Message, Int64 End) {
      Store(Message);
      if (Progress) Progress(End, total);
    });
  });
  if (Progress) Progress(total, total);
  return result;
}

TMailImportResult ImportDbxFile(Tdm& Dm, Integer FolderId, const AnsiString& FileName,
                                const TMailImportProgress& Progress, const TMailImportCount& Stored) {
  TMailImportResult result;
  AnsiString bytes;
  if (!ReadMailFile(FileName, bytes, result)) return result;
  const auto total = static_cast<Int64>(bytes.size());
  // The whole file is read before anything is stored: a damaged one stores
  // nothing.
  TDbxMessages messages;
  try {
    const TDbxFile file(std::move(bytes), FileName);
    messages = ReadDbxMessages(file);
  } catch (const EDbxDamaged& E) {
    result.Error = FileError(FileName, "the file is damaged: " + E.Message());
    return result;
  }
  const auto count = static_cast<Int64>(messages.Texts.size());
  Int64 done = 0;
  Integer stored = 0;
  result = StoreMessages(Dm, FolderId, FileName, [&](const TStoreMessage& Store) {
    for (const AnsiString& text : messages.Texts) {
      if (Store(text) && Stored) Stored(++stored, static_cast<Integer>(count) + messages.Skipped);
      ++done;
      if (Progress) Progress(total * done / count, total);
    }
  });
  result.Skipped += messages.Skipped;
  if (Progress) Progress(total, total);
  return result;
}

TMailImportResult ImportMailFile(Tdm& Dm, Integer FolderId, const AnsiString& FileName,
                                 const TMailImportProgress& Progress) {
  const AnsiString extension = LowerCase(std::filesystem::path(FileName).extension().string());
  if (extension == ".eml") return ImportEmlFile(Dm, FolderId, FileName, Progress);
  if (extension == ".dbx") return ImportDbxFile(Dm, FolderId, FileName, Progress);
  return ImportMailboxFile(Dm, FolderId, FileName, Progress);
}
