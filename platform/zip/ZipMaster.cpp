/*
 * Adds a folder tree to a zip archive through libzip and turns a finished archive into a
 * self-extracting one. Add lists the tree, passes over entries that are current and gives libzip a
 * source for each other file; the files are read only inside zip_close, which calls
 * FileSourceCallback for the bytes, the progress events and the check for a cancel. The sources
 * point to a TZipRun on Add's stack, so the archive must be closed or discarded before that goes.
 * ConvertToSFX loads stub and archive into memory, has MakeSelfExtracting move the offsets and
 * renames the result into place.
 */
#include "platform/zip/ZipMaster.h"

#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <fnmatch.h>
#include <memory>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

constexpr Int64 ProgressStep = 32768;

// One file or folder found by the walk. The Name of a folder ends in '/', which is how a zip
// archive marks it.
struct TListedEntry {
  AnsiString Path;  // on disk
  AnsiString Name;  // in the archive
  bool Directory = false;
  Int64 Size = 0;
  time_t MTime = 0;
};

// Changes ASCII letters only, so the result does not depend on the locale and the bytes of UTF-8
// names stay as they are.
AnsiString Lower(AnsiString Text) {
  for (char& c : Text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return Text;
}

// An empty list matches no file.
bool MatchesSpec(const std::vector<AnsiString>& Specs, const AnsiString& Relative, const AnsiString& Name) {
  for (const AnsiString& spec : Specs) {
    // Taken apart from fnmatch because "*.*" must also match names without a dot, such as
    // Makefile.
    if (spec == "*.*" || spec == "*") return true;
    // A pattern with a folder matches the relative path, one without the
    // bare name, as the archive's callers write them.
    const AnsiString& subject = spec.find('/') != AnsiString::npos ? Relative : Name;
    if (fnmatch(spec.c_str(), subject.c_str(), 0) == 0) return true;
  }
  return false;
}

// Tells whether a file is stored without compression. The listed suffixes carry no dot and case
// does not matter: photo.JPG matches jpg. A name without a dot is compressed.
bool Stored(const std::vector<AnsiString>& Suffixes, const AnsiString& Name) {
  const size_t dot = Name.rfind('.');
  if (dot == AnsiString::npos) return false;
  const AnsiString ext = Lower(Name.substr(dot + 1));
  return std::any_of(Suffixes.begin(), Suffixes.end(), [&](const AnsiString& s) { return Lower(s) == ext; });
}

// Lists the tree in a stable order (folders before what they hold, names
// sorted), so that archives of one tree come out the same.
void ListFolder(const fs::path& Root, const fs::path& Folder, const TZipMaster& Zip, const struct stat& Self,
                std::vector<TListedEntry>& Out) {
  std::vector<fs::directory_entry> entries;
  std::error_code error;
  // These overloads set error instead of throwing, so a failed open or step ends the loop and is
  // raised below as EZipMaster.
  for (fs::directory_iterator it(Folder, error), end; !error && it != end; it.increment(error))
    entries.push_back(*it);
  if (error) throw EZipMaster("Cannot read the folder " + Folder.string() + ": " + error.message(), ZipErrOpen);
  std::sort(entries.begin(), entries.end(),
            [](const fs::directory_entry& a, const fs::directory_entry& b) { return a.path() < b.path(); });
  for (const fs::directory_entry& entry : entries) {
    const AnsiString name = entry.path().filename().string();
    // This holds for folders too, so a hidden folder is left out with all it contains.
    if (!Zip.AddOptions.Hidden && !name.empty() && name[0] == '.') continue;
    struct stat info {};
    // Links are followed no further than their own entry: a link to a
    // folder would let the walk leave the tree or go round for ever.
    if (lstat(entry.path().c_str(), &info) != 0) continue;
    // For the root /data and the entry /data/a/b.txt this is a/b.txt.
    const AnsiString relative = entry.path().lexically_relative(Root).generic_string();
    // The archive itself, when it lies inside the tree, is not added to
    // itself.
    if (S_ISREG(info.st_mode) && info.st_dev == Self.st_dev && info.st_ino == Self.st_ino) continue;
    if (S_ISDIR(info.st_mode)) {
      if (!Zip.AddOptions.Recurse) continue;
      if (Zip.AddOptions.SeparateDirs && Zip.AddOptions.DirNames)
        Out.push_back({entry.path().string(), relative + "/", true, 0, info.st_mtime});
      // The specs are not applied to folders, so a matching file is found whatever the folders
      // above it are called.
      ListFolder(Root, entry.path(), Zip, Self, Out);
    } else if (S_ISREG(info.st_mode)) {
      if (!MatchesSpec(Zip.FSpecArgs, relative, name)) continue;
      Out.push_back({entry.path().string(), Zip.AddOptions.DirNames ? relative : name, false,
                     static_cast<Int64>(info.st_size), info.st_mtime});
    }
  }
}

AnsiString LibzipMessage(zip_error_t* Error) { return zip_error_strerror(Error); }


// The state of one Add, shared by the sources of its files.
struct TZipRun {
  TZipMaster* Zip = nullptr;
  // The first failure a source met, kept for the message.
  AnsiString SourceFailure;
};

// A zip source over one file of the tree that reports its opening and every
// 32 KB read to the run's events.
struct TFileSource {
  TZipRun* Run = nullptr;
  TZipMaster* Zip = nullptr;
  TListedEntry Entry;
  std::FILE* File = nullptr;
  // Bytes read but not yet reported; below ProgressStep between two reads.
  Int64 SinceUpdate = 0;
  // Filled by a command that fails and fetched by libzip with ZIP_SOURCE_ERROR.
  zip_error_t Error{};
};

// The run keeps the first failure of a source for its message.
void Note(TFileSource& Source) {
  if (Source.Run->SourceFailure.empty())
    Source.Run->SourceFailure = Source.Entry.Path + ": " + zip_error_strerror(&Source.Error);
}

// libzip drives the source by commands: it opens it, reads until a read gives 0, closes it and at
// last frees it. An answer of -1 means failure, after which libzip asks for the cause.
zip_int64_t FileSourceCallback(void* State, void* Data, zip_uint64_t Length, zip_source_cmd_t Command) {
  auto* source = static_cast<TFileSource*>(State);
  switch (Command) {
    case ZIP_SOURCE_OPEN:
      // A stop asked for between files or within one ends the write here.
      if (source->Zip->Cancel()) {
        zip_error_set(&source->Error, ZIP_ER_CANCELLED, 0);
        return -1;
      }
      source->File = std::fopen(source->Entry.Path.c_str(), "rb");
      if (source->File == nullptr) {
        zip_error_set(&source->Error, ZIP_ER_OPEN, errno);
        Note(*source);
        return -1;
      }
      source->SinceUpdate = 0;
      if (source->Zip->OnProgress)
        source->Zip->OnProgress(TZipProgressType::NewFile, source->Entry.Name, source->Entry.Size);
      return 0;
    case ZIP_SOURCE_READ: {
      if (source->Zip->Cancel()) {
        zip_error_set(&source->Error, ZIP_ER_CANCELLED, 0);
        return -1;
      }
      const size_t got = std::fread(Data, 1, static_cast<size_t>(Length), source->File);
      // A read of 0 bytes is either the end of the file or a failure; only ferror tells them
      // apart.
      if (got == 0 && std::ferror(source->File)) {
        zip_error_set(&source->Error, ZIP_ER_READ, errno);
        Note(*source);
        return -1;
      }
      source->SinceUpdate += static_cast<Int64>(got);
      // A first read of 70000 bytes gives two updates of 32768 and carries 4464 over to the next
      // read. What is left below one step at the end of the file is not reported.
      while (source->SinceUpdate >= ProgressStep) {
        source->SinceUpdate -= ProgressStep;
        if (source->Zip->OnProgress) source->Zip->OnProgress(TZipProgressType::ProgressUpdate, source->Entry.Name, ProgressStep);
      }
      return static_cast<zip_int64_t>(got);
    }
    case ZIP_SOURCE_CLOSE:
      if (source->File != nullptr) std::fclose(source->File);
      source->File = nullptr;
      return 0;
    // Only the time is marked valid. The size is left out, so it comes from the bytes really read
    // and not from the listing, which may be out of date by then.
    case ZIP_SOURCE_STAT: {
      auto* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, Data, Length, &source->Error);
      if (st == nullptr) return -1;
      zip_stat_init(st);
      st->mtime = source->Entry.MTime;
      st->valid |= ZIP_STAT_MTIME;
      return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&source->Error, Data, Length);
    case ZIP_SOURCE_FREE:
      // The file is still open here when no close command came before. The state deletes itself,
      // so nothing may use it after this command.
      if (source->File != nullptr) std::fclose(source->File);
      zip_error_fini(&source->Error);
      delete source;
      return 0;
    case ZIP_SOURCE_SUPPORTS:
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                            ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
      zip_error_set(&source->Error, ZIP_ER_OPNOTSUPP, 0);
      return -1;
  }
}

// An existing entry is replaced only by a file that changed: another size,
// or a time later than the entry's (zip times have 2 seconds' resolution).
bool EntryIsCurrent(zip_t* Archive, zip_int64_t Index, const TListedEntry& Entry) {
  zip_stat_t st;
  // An entry whose size or time cannot be read counts as changed and is written again.
  if (zip_stat_index(Archive, static_cast<zip_uint64_t>(Index), 0, &st) != 0) return false;
  if ((st.valid & ZIP_STAT_SIZE) == 0 || static_cast<Int64>(st.size) != Entry.Size) return false;
  if ((st.valid & ZIP_STAT_MTIME) == 0) return false;
  // The archive's time may lie one second before the file's: a file of second 101 stored as 100 is
  // still current, one of second 102 is not.
  return Entry.MTime <= st.mtime + 1;
}

}  // namespace

TZipMaster::TZipMaster() = default;
TZipMaster::~TZipMaster() = default;

void TZipMaster::SetCancel(bool Value) { FCancel = Value; }
bool TZipMaster::Cancel() const { return FCancel; }

Integer TZipMaster::Add() {
  ErrCode = ZipOk;
  ErrMessage.clear();
  SuccessCnt = 0;
  // A stop asked for before Add starts is forgotten; SetCancel works only while Add runs, for
  // example from an OnProgress handler.
  FCancel = false;
  // Keeps the error, reports the end of the batch and throws. It does not return; its result type
  // only lets callers write "return fail(...)".
  auto fail = [this](const AnsiString& Message, Integer Code) -> Integer {
    ErrCode = Code;
    ErrMessage = Message;
    if (OnProgress) OnProgress(TZipProgressType::EndOfBatch, AnsiString(), 0);
    throw EZipMaster(Message, Code);
  };

  std::vector<TListedEntry> listed;
  std::error_code error;
  const fs::path root(RootDir);
  if (RootDir.empty() || !fs::is_directory(root, error)) return fail("The folder " + RootDir + " does not exist", ZipErrOpen);
  struct stat self {};
  // Without an archive yet the record is zeroed, so that ListFolder finds no file with the same
  // device and inode to leave out.
  if (stat(ZipFileName.c_str(), &self) != 0) self = {};
  try {
    // Errors of the walk go through fail as well, so that ErrCode, ErrMessage and the closing
    // event are set for them too.
    ListFolder(root, root, *this, self, listed);
  } catch (const EZipMaster& e) {
    return fail(e.Message(), e.Code());
  }
  // Folders alone do not count: a tree without a matching file is refused before the archive is
  // opened.
  if (std::none_of(listed.begin(), listed.end(), [](const TListedEntry& e) { return !e.Directory; }))
    return fail("There are no files to add", ZipErrNoFiles);

  int code = 0;
  // ZIP_CREATE starts an empty archive when the file is missing. ZIP_CHECKCONS has libzip check
  // the archive's consistency first; a failed check is reported as ZipErrDamaged below.
  zip_t* archive = zip_open(ZipFileName.c_str(), ZIP_CREATE | ZIP_CHECKCONS, &code);
  if (archive == nullptr) {
    zip_error_t openError;
    zip_error_init_with_code(&openError, code);
    const AnsiString message = ZipFileName + ": " + LibzipMessage(&openError);
    zip_error_fini(&openError);
    const bool damaged = code == ZIP_ER_NOZIP || code == ZIP_ER_INCONS || code == ZIP_ER_CRC || code == ZIP_ER_READ;
    return fail(message, damaged ? ZipErrDamaged : ZipErrOpen);
  }
  // The sources refer to the run until the archive lets them go.
  TZipRun run;
  run.Zip = this;
  // Declared after run, so it is destroyed first: when fail throws, the sources are freed while
  // run still exists. Discarding drops the changes and leaves the archive on disk as it was.
  std::unique_ptr<zip_t, void (*)(zip_t*)> guard(archive, zip_discard);
  std::vector<const TListedEntry*> toWrite;
  Integer kept = 0;
  for (const TListedEntry& entry : listed) {
    const zip_int64_t existing = zip_name_locate(archive, entry.Name.c_str(), 0);
    if (entry.Directory) {
      if (existing < 0 && zip_dir_add(archive, entry.Name.c_str(), ZIP_FL_ENC_UTF_8) < 0)
        return fail(entry.Name + ": " + zip_strerror(archive), ZipErrWrite);
      continue;
    }
    if (existing >= 0 && EntryIsCurrent(archive, existing, entry)) {
      ++kept;
      continue;
    }
    // The pointers stay valid because listed is not changed any more.
    toWrite.push_back(&entry);
  }
  if (OnProgress) OnProgress(TZipProgressType::TotalFiles2Process, AnsiString(), static_cast<Int64>(toWrite.size()));

  for (const TListedEntry* entry : toWrite) {
    // The state belongs to this loop until zip_source_function succeeds, then to the source, which
    // deletes it when freed. The source in turn belongs to the archive once zip_file_add succeeds.
    // Each failure below therefore frees only what has not been handed on.
    auto* state = new TFileSource;
    state->Run = &run;
    state->Zip = this;
    state->Entry = *entry;
    zip_error_init(&state->Error);
    zip_source_t* source = zip_source_function(archive, FileSourceCallback, state);
    if (source == nullptr) {
      zip_error_fini(&state->Error);
      delete state;
      return fail(entry->Name + ": " + zip_strerror(archive), ZipErrWrite);
    }
    // ZIP_FL_OVERWRITE replaces an entry of the same name, where adding a second one would
    // otherwise fail.
    const zip_int64_t index =
        zip_file_add(archive, entry->Name.c_str(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      zip_source_free(source);
      return fail(entry->Name + ": " + zip_strerror(archive), ZipErrWrite);
    }
    const auto at = static_cast<zip_uint64_t>(index);
    const bool store = Stored(AddStoreSuffixes, entry->Name);
    // The last argument 0 asks for the default compression level. The settings apply to the new
    // entry only; entries kept as current stay as they were written.
    if (zip_set_file_compression(archive, at, store ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0) != 0 ||
        zip_file_set_mtime(archive, at, entry->MTime, 0) != 0 ||
        (Encrypt && zip_file_set_encryption(archive, at, ZIP_EM_AES_256, Password.c_str()) != 0))
      return fail(entry->Name + ": " + zip_strerror(archive), ZipErrWrite);
  }

  // libzip calls this while it writes, and an answer other than 0 makes zip_close fail with
  // ZIP_ER_CANCELLED. It also covers stretches in which no source is being read.
  zip_register_cancel_callback_with_state(
      archive, [](zip_t*, void* Self) -> int { return static_cast<TZipMaster*>(Self)->FCancel ? 1 : 0; }, nullptr,
      this);
  // Everything is written here, into a temporary file beside the archive
  // that replaces it only when complete.
  if (zip_close(archive) != 0) {
    const zip_error_t* closeError = zip_get_error(archive);
    const bool cancelled = zip_error_code_zip(closeError) == ZIP_ER_CANCELLED || FCancel;
    AnsiString message = ZipFileName + ": " + zip_strerror(archive);
    if (!run.SourceFailure.empty()) message += " (" + run.SourceFailure + ")";
    // A cancel is reported without an exception: the result is 0 and ErrCode tells why. The guard
    // then discards the archive.
    if (cancelled) {
      ErrCode = ZipErrCancelled;
      ErrMessage = "Cancelled";
      if (OnProgress) OnProgress(TZipProgressType::EndOfBatch, AnsiString(), 0);
      return 0;
    }
    return fail(message, ZipErrWrite);
  }
  // A successful zip_close has already freed the archive, so the guard must not discard it again.
  guard.release();
  // Files left as current count as successes, folders do not: 3 written and 2 kept give 5.
  SuccessCnt = static_cast<Integer>(toWrite.size()) + kept;
  if (OnProgress) OnProgress(TZipProgressType::EndOfBatch, AnsiString(), 0);
  return SuccessCnt;
}

// ---- self-extracting archives ---------------------------------------------------------

namespace {

// Zip numbers are stored low byte first: the bytes 50 4B 05 06 read as 0x06054b50. The cast to
// Byte keeps a char above 0x7F from being sign-extended. Callers must make sure that At + 3 lies
// inside B.
Cardinal Get32(const AnsiString& B, size_t At) {
  return static_cast<Cardinal>(static_cast<Byte>(B[At])) | static_cast<Cardinal>(static_cast<Byte>(B[At + 1])) << 8 |
         static_cast<Cardinal>(static_cast<Byte>(B[At + 2])) << 16 |
         static_cast<Cardinal>(static_cast<Byte>(B[At + 3])) << 24;
}
Word Get16(const AnsiString& B, size_t At) {
  return static_cast<Word>(static_cast<Byte>(B[At]) | static_cast<Byte>(B[At + 1]) << 8);
}
void Put32(AnsiString& B, size_t At, Cardinal V) {
  for (int i = 0; i < 4; ++i) B[At + static_cast<size_t>(i)] = static_cast<char>((V >> (8 * i)) & 0xFF);
}

}  // namespace

// Puts Stub before an archive and a new comment behind it. Offsets in a zip count from the start
// of the file, so the directory's offset and each entry's header offset grow by the size of the
// stub: with a stub of 1000 bytes a directory at 5000 is recorded at 6000. The packed data is
// copied unchanged.
AnsiString MakeSelfExtracting(const AnsiString& Stub, const AnsiString& ZipBytes, const AnsiString& Comment) {
  constexpr size_t EocdSize = 22;
  if (ZipBytes.size() < EocdSize) throw EZipMaster("No zip archive", ZipErrDamaged);
  // The end record is the last one whose comment reaches the end exactly.
  size_t eocd = AnsiString::npos;
  // The comment length has 16 bits, so the end record starts at most 22 + 65535 = 65557 bytes
  // before the end. In an archive of 70000 bytes the search stops at 4443.
  const size_t lowest = ZipBytes.size() > EocdSize + 65535 ? ZipBytes.size() - EocdSize - 65535 : 0;
  // The test comes before the decrement: the first position tried is size - 22, the last is
  // lowest, and the unsigned index does not pass below 0.
  for (size_t at = ZipBytes.size() - EocdSize + 1; at-- > lowest;) {
    if (Get32(ZipBytes, at) == 0x06054b50 && at + EocdSize + Get16(ZipBytes, at + 20) == ZipBytes.size()) {
      eocd = at;
      break;
    }
  }
  if (eocd == AnsiString::npos) throw EZipMaster("No zip archive", ZipErrDamaged);
  const Word entries = Get16(ZipBytes, eocd + 10);
  const Cardinal cdSize = Get32(ZipBytes, eocd + 12);
  const Cardinal cdOffset = Get32(ZipBytes, eocd + 16);
  // In these fields all bits set mean that the real number is in a zip64 record, which is not
  // adjusted here.
  if (entries == 0xFFFF || cdSize == 0xFFFFFFFF || cdOffset == 0xFFFFFFFF)
    throw EZipMaster("A zip64 archive cannot be made self-extracting", ZipErrSFX);
  // Added as 64-bit numbers, since a 32-bit sum could wrap and pass the test.
  if (static_cast<Int64>(cdOffset) + cdSize > static_cast<Int64>(eocd))
    throw EZipMaster("The zip archive is damaged", ZipErrDamaged);
  const Int64 shift = static_cast<Int64>(Stub.size());
  // With the whole result within 32 bits, each shifted offset below fits its field.
  if (static_cast<Int64>(ZipBytes.size()) + shift > 0xFFFFFFFFLL)
    throw EZipMaster("The archive is too large to be made self-extracting", ZipErrSFX);

  AnsiString out = ZipBytes;
  size_t at = cdOffset;
  for (Word i = 0; i < entries; ++i) {
    // The bounds are tested first, so that Get32 does not read past the directory.
    if (at + 46 > static_cast<size_t>(cdOffset) + cdSize || Get32(out, at) != 0x02014b50)
      throw EZipMaster("The zip archive's directory is damaged", ZipErrDamaged);
    const Cardinal local = Get32(out, at + 42);
    if (local == 0xFFFFFFFF) throw EZipMaster("A zip64 archive cannot be made self-extracting", ZipErrSFX);
    if (local >= cdOffset) throw EZipMaster("The zip archive's directory is damaged", ZipErrDamaged);
    Put32(out, at + 42, static_cast<Cardinal>(local + shift));
    // An entry has 46 fixed bytes, then its name, extra field and comment: with lengths 5, 0 and 0
    // the next entry starts 51 bytes on.
    at += 46 + static_cast<size_t>(Get16(out, at + 28)) + Get16(out, at + 30) + Get16(out, at + 32);
  }
  // The walk must end exactly where the directory does; otherwise the entry count and the size
  // disagree, and an entry could keep its old offset.
  if (at != static_cast<size_t>(cdOffset) + cdSize) throw EZipMaster("The zip archive's directory is damaged", ZipErrDamaged);
  Put32(out, eocd + 16, static_cast<Cardinal>(cdOffset + shift));
  if (Comment.size() > 65535) throw EZipMaster("The archive comment is too long", ZipErrSFX);
  // Cuts off the archive's old comment. The length of the new one takes the last two bytes of the
  // end record, low byte first, and its text must follow directly.
  out.resize(eocd + EocdSize);
  out[eocd + 20] = static_cast<char>(Comment.size() & 0xFF);
  out[eocd + 21] = static_cast<char>((Comment.size() >> 8) & 0xFF);
  return Stub + out + Comment;
}

// The name lies in the archive's folder: backup.zip gives backup.run.
AnsiString TZipMaster::SFXFileName() const {
  const fs::path zip(ZipFileName);
  return fs::path(zip).replace_extension(".run").string();
}

// Reports failures by its result and ErrCode, where Add throws, and sends no progress events. The
// zip archive itself is only read.
Integer TZipMaster::ConvertToSFX() {
  ErrCode = ZipOk;
  ErrMessage.clear();
  auto readAll = [](const AnsiString& Name, AnsiString& Out) {
    std::ifstream in(Name, std::ios::binary);
    if (!in) return false;
    Out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
  };
  AnsiString stub, zip;
  if (SFXPath.empty() || !readAll(SFXPath, stub)) {
    ErrCode = ZipErrSFX;
    ErrMessage = "The self-extracting stub " + SFXPath + " cannot be read";
    return ErrCode;
  }
  if (!readAll(ZipFileName, zip)) {
    ErrCode = ZipErrOpen;
    ErrMessage = "The archive " + ZipFileName + " cannot be read";
    return ErrCode;
  }
  // The stub reads its default folder and whether it asks before
  // overwriting from the archive comment, as data; nothing of it is run.
  AnsiString comment = "vxsfx\n" + SFXDefaultDir + "\n" + (SFXOverwriteAsk ? "ask" : "overwrite") + "\n";
  // A line break in the folder would shift the lines after it, and a longer comment would be
  // refused by MakeSelfExtracting. Either way the comment falls back to no folder and to asking.
  if (SFXDefaultDir.find('\n') != AnsiString::npos || comment.size() > 65535) comment = "vxsfx\n\nask\n";
  AnsiString result;
  try {
    result = MakeSelfExtracting(stub, zip, comment);
  } catch (const EZipMaster& e) {
    ErrCode = e.Code();
    ErrMessage = e.Message();
    return ErrCode;
  }
  // Written beside the target and renamed, so that a failed write leaves no
  // partial archive.
  const AnsiString target = SFXFileName();
  const AnsiString temporary = target + ".part";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(result.data(), static_cast<std::streamsize>(result.size()));
    // Closing flushes the buffer, so a write that fails only now, as on a full disk, still shows
    // in the test below.
    out.close();
    if (!out) {
      std::error_code ignored;
      fs::remove(temporary, ignored);
      ErrCode = ZipErrWrite;
      ErrMessage = "The self-extracting archive " + target + " cannot be written";
      return ErrCode;
    }
  }
  std::error_code error;
  fs::permissions(temporary, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                  fs::perm_options::add, error);
  // Both names lie in one folder, so the rename stays on one file system and replaces an older
  // target in one step.
  fs::rename(temporary, target, error);
  if (error) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    ErrCode = ZipErrWrite;
    ErrMessage = "The self-extracting archive " + target + " cannot be written: " + error.message();
    return ErrCode;
  }
  return ZipOk;
}
