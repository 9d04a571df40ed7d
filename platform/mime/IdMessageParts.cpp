/*
 * Keeps a message's parts in one flat list, where nesting is expressed by each part's ParentPart
 * index, and keeps attachment content on disk instead of in memory. Constructing an attachment
 * reserves an empty file in a folder shared by the whole process; the load methods overwrite that
 * file, the save methods read it back, and the destructor unlinks it. The list owns its parts, so
 * deleting one also removes its file, and the remaining parent indexes are renumbered to match.
 */
#include "platform/mime/IdMessageParts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "platform/rtl/Exception.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unicode.h"
#include "platform/win/FileStream.h"
#include "platform/win/TempFiles.h"

namespace {

// The process's private folder for decoded parts: made once with mkdtemp
// (mode 0700) in the temporary folder and removed with everything in it when
// the process ends. A part's file name never becomes part of a path here.
class TPartFolder {
public:
  static TPartFolder& Instance() {
    static TPartFolder folder;
    return folder;
  }

  const std::string& Path() {
    // The call completes even when mkdtemp fails, so the folder is not tried again: FPath stays
    // empty and later calls raise as well.
    std::call_once(FOnce, [this] {
      std::string pattern = GetTempPathA() + "vellumix-parts-XXXXXX";
      if (mkdtemp(pattern.data())) FPath = pattern;
    });
    if (FPath.empty()) throw EFCreateError("Cannot create the folder for message parts");
    return FPath;
  }

  // A new, empty file of its own (mode 0600).
  std::string NewFile() {
    // mkstemp writes the chosen name into pattern. Only the name is kept; the descriptor is closed
    // at once and the file stays behind to hold that name until it is reopened by path.
    std::string pattern = Path() + "/part-XXXXXX";
    const int fd = mkstemp(pattern.data());
    if (fd < 0) throw EFCreateError(Format("Cannot create a file for a message part (%d)", {errno}));
    close(fd);
    return pattern;
  }

  ~TPartFolder() {
    if (FPath.empty()) return;
    // The error_code overload keeps a failed removal from throwing out of a destructor.
    std::error_code ignored;
    std::filesystem::remove_all(FPath, ignored);
  }

private:
  TPartFolder() = default;
  std::once_flag FOnce;
  std::string FPath;
};

struct TExtensionType {
  const char* Extension;
  const char* ContentType;
};

// The common kinds of files people attach; anything else is octet data.
const TExtensionType ExtensionTypes[] = {
    {".txt", "text/plain"},         {".htm", "text/html"},          {".html", "text/html"},
    {".xml", "text/xml"},           {".csv", "text/csv"},           {".ics", "text/calendar"},
    {".vcf", "text/x-vcard"},       {".rtf", "application/rtf"},    {".pdf", "application/pdf"},
    {".zip", "application/zip"},    {".gz", "application/gzip"},    {".png", "image/png"},
    {".gif", "image/gif"},          {".jpg", "image/jpeg"},         {".jpeg", "image/jpeg"},
    {".jpe", "image/jpeg"},         {".bmp", "image/bmp"},          {".ico", "image/x-icon"},
    {".tif", "image/tiff"},         {".tiff", "image/tiff"},        {".eml", "message/rfc822"},
    {".doc", "application/msword"}, {".xls", "application/vnd.ms-excel"},
};

// Only the text from the last dot counts, in any letter case: "Report.PDF" gives application/pdf
// and "a.tar.gz" is looked up as ".gz". A name without a dot falls through to octet data.
AnsiString ContentTypeOfFileName(const AnsiString& name) {
  const auto dot = name.rfind('.');
  if (dot != AnsiString::npos) {
    const AnsiString ext = LowerCase(name.substr(dot));
    for (const auto& entry : ExtensionTypes) {
      if (ext == entry.Extension) return entry.ContentType;
    }
  }
  return "application/octet-stream";
}

}  // namespace

bool TIdMessagePart::IsMultipartContainer() const {
  // "multipart/" is 10 characters long, so the subtype is ignored. A container is held as a text
  // part, never as an attachment.
  return PartType() == mptText && SameText(ContentType.substr(0, 10), "multipart/");
}

TIdAttachment::TIdAttachment() : FStoredPathName(TPartFolder::Instance().NewFile()) {}

TIdAttachment::~TIdAttachment() {
  if (!FStoredPathName.empty()) unlink(FStoredPathName.c_str());
}

// A stored file that cannot be examined counts as 0 bytes; nothing is raised.
Int64 TIdAttachment::Size() const {
  struct stat st {};
  return stat(FStoredPathName.c_str(), &st) == 0 ? static_cast<Int64>(st.st_size) : 0;
}

void TIdAttachment::LoadFromStream(TStream& Stream) {
  TFileStream file(FStoredPathName, fmCreate);
  Stream.SetPosition(0);
  file.CopyFrom(Stream, 0);
}

void TIdAttachment::LoadFromFile(const AnsiString& FileName) {
  // The source is opened before the stored file is recreated, so a source that cannot be opened
  // leaves the earlier content in place.
  TFileStream source(FileName, fmOpenRead | fmShareDenyNone);
  LoadFromStream(source);
}

void TIdAttachment::LoadFromBytes(const AnsiString& Bytes) {
  TFileStream file(FStoredPathName, fmCreate);
  file.WriteBuffer(Bytes.data(), static_cast<Int64>(Bytes.size()));
}

void TIdAttachment::SaveToStream(TStream& Stream) const {
  TFileStream file(FStoredPathName, fmOpenRead | fmShareDenyNone);
  if (file.Size() > 0) Stream.CopyFrom(file, file.Size());
}

void TIdAttachment::SaveToFile(const AnsiString& FileName) const {
  TFileStream target(FileName, fmCreate);
  SaveToStream(target);
}

AnsiString TIdAttachment::ContentBytes() const {
  TMemoryStream memory;
  SaveToStream(memory);
  return AnsiString(static_cast<const char*>(memory.Memory()), static_cast<std::size_t>(memory.Size()));
}

TIdMessagePart* TIdMessageParts::Items(Integer Index) const {
  if (Index < 0 || Index >= Count()) throw EListError(Format("List index out of bounds (%d)", {Index}));
  return FItems[static_cast<std::size_t>(Index)].get();
}

// An index out of range raises through Items, while a part of the other kind gives null, so
// callers must check the result.
TIdText* TIdMessageParts::TextPart(Integer Index) const {
  TIdMessagePart* part = Items(Index);
  return part->PartType() == mptText ? static_cast<TIdText*>(part) : nullptr;
}

TIdAttachment* TIdMessageParts::AttachmentPart(Integer Index) const {
  TIdMessagePart* part = Items(Index);
  return part->PartType() == mptAttachment ? static_cast<TIdAttachment*>(part) : nullptr;
}

// The list holds pointers to parts, so the returned address stays valid while the list grows,
// until that part is deleted.
template <class T>
T* TIdMessageParts::Append() {
  auto part = std::make_unique<T>();
  T* raw = part.get();
  FItems.push_back(std::move(part));
  return raw;
}

TIdText* TIdMessageParts::AddText() { return Append<TIdText>(); }

TIdAttachment* TIdMessageParts::AddAttachment() { return Append<TIdAttachment>(); }

TIdAttachment* TIdMessageParts::AddAttachmentFromFile(const AnsiString& FileName) {
  // The part joins the list only once it is loaded. If loading raises, the list is unchanged and
  // the part's destructor removes its file.
  auto part = std::make_unique<TIdAttachment>();
  part->LoadFromFile(FileName);
  const auto slash = FileName.find_last_of('/');
  const AnsiString name = slash == AnsiString::npos ? FileName : FileName.substr(slash + 1);
  part->FileName = UTF8Decode(name);
  part->ContentType = ContentTypeOfFileName(name);
  TIdAttachment* raw = part.get();
  FItems.push_back(std::move(part));
  return raw;
}

TIdAttachment* TIdMessageParts::AddAttachmentFromStream(TStream& Stream) {
  auto part = std::make_unique<TIdAttachment>();
  part->LoadFromStream(Stream);
  part->ContentType = "application/octet-stream";
  TIdAttachment* raw = part.get();
  FItems.push_back(std::move(part));
  return raw;
}

// Children of the deleted part move up to its own parent. With 0 a container, 1 a container inside
// 0 and 2 a text inside 1, Delete(1) leaves the text at index 1 with parent 0.
void TIdMessageParts::Delete(Integer Index) {
  Integer grandParent = Items(Index)->ParentPart;
  // The parent's index is read before the erase, so it must drop by one if it lies behind the
  // removed part.
  if (grandParent > Index) --grandParent;
  FItems.erase(FItems.begin() + Index);
  for (auto& part : FItems) {
    if (part->ParentPart == Index) {
      part->ParentPart = grandParent;
    } else if (part->ParentPart > Index) {
      --part->ParentPart;
    }
  }
}

// Multipart containers are included, since they are text parts too.
Integer TIdMessageParts::TextPartCount() const {
  Integer n = 0;
  for (const auto& part : FItems) n += part->PartType() == mptText ? 1 : 0;
  return n;
}

Integer TIdMessageParts::AttachmentCount() const { return Count() - TextPartCount(); }
