/*
 * Renames, creates, pastes and trashes files by path, holding no state between calls. New folders,
 * pastes and trashing first pick a name that looks free, then act on it; mkdir, the exclusive open
 * and RenameNoReplace refuse a name taken in between. Moves try a rename and fall back to a
 * recursive copy followed by removing the original. Trashing writes the record of the old place
 * before the file itself moves. System failures come out as EShellError.
 */
#include "platform/shellviews/ShellOperations.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/shellviews/ShellNamespace.h"

namespace fs = std::filesystem;

namespace Shell {

namespace {

fs::path PathOf(const AnsiString& Path) { return fs::path(Path); }

[[noreturn]] void Fail(const AnsiString& What, const AnsiString& Path, int Error) {
  throw EShellError(What + " \"" + Path + "\": " + SystemMessage(Error));
}

// The name must be one path component: a slash would put the entry in another folder, and a NUL
// would cut the name short at c_str().
bool ValidName(const AnsiString& Name) {
  return !Name.empty() && Name != "." && Name != ".." && Name.find('/') == AnsiString::npos &&
         Name.find('\0') == AnsiString::npos;
}

// rename(2) that never replaces: the kernel's no-replace flag, and where the
// file system refuses the flag, a check just before (the views are one user's).
int RenameNoReplace(const AnsiString& From, const AnsiString& To) {
  if (::renameat2(AT_FDCWD, From.c_str(), AT_FDCWD, To.c_str(), RENAME_NOREPLACE) == 0) return 0;
  // Only a refused or unknown flag goes on to the fallback. Other errors, such as EEXIST or EXDEV,
  // are real answers; MoveToTrash needs EXDEV to know that it must copy.
  if (errno != EINVAL && errno != ENOSYS) return errno;
  if (Exists(To)) return EEXIST;
  return ::rename(From.c_str(), To.c_str()) == 0 ? 0 : errno;
}

}  // namespace

AnsiString RenameEntry(const AnsiString& Path, const AnsiString& NewName) {
  if (!ValidName(NewName)) Fail("Cannot rename", Path, EINVAL);
  const AnsiString target = Join(ParentPath(Path), NewName);
  // An unchanged name is a success; the no-replace rename would find the entry itself in the way
  // and report EEXIST.
  if (target == NormalPath(Path)) return target;
  if (const int error = RenameNoReplace(Path, target); error != 0) Fail("Cannot rename", Path, error);
  return target;
}

AnsiString NewFolderName(const AnsiString& Folder) {
  AnsiString name = "New Folder";
  for (int n = 2; Exists(Join(Folder, name)); ++n) name = "New Folder (" + std::to_string(n) + ")";
  return name;
}

AnsiString CreateNewFolder(const AnsiString& Folder) {
  for (;;) {
    const AnsiString path = Join(Folder, NewFolderName(Folder));
    if (::mkdir(path.c_str(), 0777) == 0) return path;
    // EEXIST means that the name was taken after NewFolderName looked, so the loop picks the next
    // one; other errors are raised, since trying again would not help.
    if (errno != EEXIST) Fail("Cannot create a folder in", Folder, errno);
  }
}

AnsiString FreeCopyName(const AnsiString& Folder, const AnsiString& Name) {
  if (!Exists(Join(Folder, Name))) return Name;
  // The extension starts at the last dot that is not the name's first byte.
  const std::size_t dot = Name.rfind('.');
  // "a.tar.gz" splits into "a.tar" and ".gz" and gives "a.tar (copy).gz"; ".profile" has no
  // extension and gives ".profile (copy)".
  const bool hasExt = dot != AnsiString::npos && dot > 0;
  const AnsiString stem = hasExt ? Name.substr(0, dot) : Name;
  const AnsiString ext = hasExt ? Name.substr(dot) : AnsiString();
  AnsiString candidate = stem + " (copy)" + ext;
  for (int n = 2; Exists(Join(Folder, candidate)); ++n) candidate = stem + " (copy " + std::to_string(n) + ")" + ext;
  return candidate;
}

std::vector<AnsiString> PasteFiles(const std::vector<AnsiString>& Sources, const AnsiString& Folder, bool Move) {
  struct stat st {};
  if (::stat(Folder.c_str(), &st) != 0) Fail("Cannot paste into", Folder, errno);
  if (!S_ISDIR(st.st_mode)) Fail("Cannot paste into", Folder, ENOTDIR);
  if (::faccessat(AT_FDCWD, Folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) Fail("Cannot paste into", Folder, errno);
  const AnsiString target = NormalPath(Folder);
  // Every source is checked before the first one is touched. A failure in the second loop leaves
  // the sources already pasted where they went.
  for (const AnsiString& source : Sources) {
    if (!Exists(source)) Fail("Cannot paste", source, ENOENT);
    const AnsiString s = NormalPath(source);
    // The slash after s keeps a sibling apart: pasting "/a/b" into "/a/bc" is allowed, into
    // "/a/b/c" it is refused.
    if (IsFolder(s) && (target == s || target.rfind(s + "/", 0) == 0)) Fail("Cannot paste a folder into itself:", s, EINVAL);
  }
  std::vector<AnsiString> result;
  for (const AnsiString& source : Sources) {
    const AnsiString s = NormalPath(source);
    if (Move && ParentPath(s) == target) {  // cut and pasted where it lies
      result.push_back(s);
      continue;
    }
    // Picked one by one, after the previous source has landed: "x/n.txt" and "y/n.txt" become
    // "n.txt" and "n (copy).txt".
    const AnsiString dest = Join(target, FreeCopyName(target, NameOf(s)));
    std::error_code ec;
    if (Move) {
      if (RenameNoReplace(s, dest) != 0) {
        // Another file system: copy, then remove the original.
        fs::copy(PathOf(s), PathOf(dest), fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
        if (!ec) fs::remove_all(PathOf(s), ec);
      }
    } else {
      fs::copy(PathOf(s), PathOf(dest), fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    }
    if (ec) throw EShellError("Cannot paste \"" + s + "\": " + ec.message());
    result.push_back(dest);
  }
  return result;
}

AnsiString TrashFolder() {
  const char* data = std::getenv("XDG_DATA_HOME");
  // A relative XDG_DATA_HOME is ignored like an unset one.
  const AnsiString base = data != nullptr && *data == '/' ? AnsiString(data) : Join(HomeFolder(), ".local/share");
  return Join(NormalPath(base), "Trash");
}

AnsiString EncodeUriPath(const AnsiString& Path) {
  static const char hex[] = "0123456789ABCDEF";
  AnsiString result;
  for (const char ch : Path) {
    // Unsigned, since a negative char would index before the hex table: byte 0xC3 gives 12 and 3,
    // so "%C3".
    const unsigned char c = static_cast<unsigned char>(ch);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
        c == '.' || c == '~' || c == '/') {
      result += ch;
    } else {
      result += '%';
      result += hex[c >> 4];
      result += hex[c & 15];
    }
  }
  return result;
}

AnsiString DecodeUriPath(const AnsiString& Text) {
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  AnsiString result;
  for (std::size_t i = 0; i < Text.size(); ++i) {
    // A percent sign without two hex digits after it is kept as text, so "100%" decodes to itself.
    if (Text[i] == '%' && i + 2 < Text.size() && digit(Text[i + 1]) >= 0 && digit(Text[i + 2]) >= 0) {
      result += static_cast<char>(digit(Text[i + 1]) * 16 + digit(Text[i + 2]));
      i += 2;
    } else {
      result += Text[i];
    }
  }
  return result;
}

AnsiString MoveToTrash(const AnsiString& Path) {
  const AnsiString source = NormalPath(Path);
  if (!Exists(source)) Fail("Cannot delete", source, ENOENT);
  const AnsiString trash = TrashFolder();
  std::error_code ec;
  fs::create_directories(PathOf(Join(trash, "files")), ec);
  if (!ec) fs::create_directories(PathOf(Join(trash, "info")), ec);
  if (ec) throw EShellError("Cannot delete \"" + source + "\": the trash folder \"" + trash + "\": " + ec.message());
  // The info file is made first and exclusively: it reserves the name.
  AnsiString name = NameOf(source);
  AnsiString info;
  int fd = -1;
  for (int n = 1;; ++n) {
    info = Join(Join(trash, "info"), name + ".trashinfo");
    fd = ::open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    // The name must be free in both folders; a file in "files" without an info file makes the loop
    // give up the reservation and try the next name.
    if (fd >= 0 && !Exists(Join(Join(trash, "files"), name))) break;
    if (fd >= 0) {
      ::close(fd);
      ::unlink(info.c_str());
    } else if (errno != EEXIST) {
      Fail("Cannot delete", source, errno);
    }
    // Built from the original name each time, so numbers do not pile up: "a.txt", "a.2.txt",
    // "a.3.txt".
    const AnsiString base = NameOf(source);
    const std::size_t dot = base.rfind('.');
    name = dot != AnsiString::npos && dot > 0
               ? base.substr(0, dot) + "." + std::to_string(n + 1) + base.substr(dot)
               : base + "." + std::to_string(n + 1);
  }
  char date[32];
  const std::time_t now = std::time(nullptr);
  std::tm local {};
  ::localtime_r(&now, &local);
  std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
  // Encoding turns a line break in the path into %0A, so it cannot split the Path line.
  const AnsiString text = "[Trash Info]\nPath=" + EncodeUriPath(source) + "\nDeletionDate=" + date + "\n";
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  const AnsiString dest = Join(Join(trash, "files"), name);
  // A short write counts as EIO and the file is not moved, since its way back would be lost.
  int error = written ? RenameNoReplace(source, dest) : EIO;
  if (error == EXDEV) {
    fs::copy(PathOf(source), PathOf(dest), fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    if (!ec) fs::remove_all(PathOf(source), ec);
    error = ec ? ec.value() : 0;
  }
  if (error != 0) {
    ::unlink(info.c_str());
    Fail("Cannot delete", source, error);
  }
  return dest;
}

}  // namespace Shell
