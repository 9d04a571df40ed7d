/*
 * Reads folders and mount tables through POSIX calls and works on paths as plain bytes. NormalPath
 * is the base of the path functions: ParentPath, NameOf, HomeFolder and DeviceMountPoints all pass
 * their input through it, so they can rely on one leading "/" and no closing one. EnumFolder does
 * the reading and ListFolder collects and sorts what it visits. Roots joins the home folder with
 * the mount points that DeviceMountPoints finds in the table's text. Bytes become wide text only
 * in Caption, for display.
 */
#include "platform/shellviews/ShellNamespace.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/rtl/Exception.h"

namespace Shell {

AnsiString SystemMessage(int Error) {
  char buffer[256];
  // The GNU form returns the text, which may or may not be the buffer.
  return strerror_r(Error, buffer, sizeof buffer);
}

void EnumFolder(const AnsiString& Folder, const std::function<bool(TShellEntry&)>& Visit) {
  DIR* dir = ::opendir(Folder.c_str());
  if (dir == nullptr) {
    // Saved first, because building the message may allocate and change errno.
    const int error = errno;
    throw Exception("Cannot read the folder \"" + Folder + "\": " + SystemMessage(error));
  }
  const int dirFd = ::dirfd(dir);
  while (dirent* e = ::readdir(dir)) {
    const AnsiString name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    // Looks the name up relative to the open directory, so no full path is built and a rename of
    // the folder meanwhile does no harm. Links are not followed here, which is how IsLink is
    // known.
    if (::fstatat(dirFd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    TShellEntry entry;
    entry.Name = name;
    entry.IsLink = S_ISLNK(st.st_mode);
    if (entry.IsLink) {
      struct stat target {};
      // A link takes the type, size and time of its target. When the target can't be reached, the
      // link's own data stays, so a dangling link lists as a non-folder.
      if (::fstatat(dirFd, e->d_name, &target, 0) == 0) st = target;
    }
    entry.IsFolder = S_ISDIR(st.st_mode);
    entry.Size = entry.IsFolder ? 0 : static_cast<Int64>(st.st_size);
    entry.Modified = static_cast<Int64>(st.st_mtim.tv_sec);
    if (!Visit(entry)) break;
  }
  ::closedir(dir);
}

std::vector<TShellEntry> ListFolder(const AnsiString& Folder) {
  std::vector<TShellEntry> result;
  EnumFolder(Folder, [&](TShellEntry& e) {
    // The entry is EnumFolder's local for this one call, so it can be moved from.
    result.push_back(std::move(e));
    return true;
  });
  std::sort(result.begin(), result.end(),
            [](const TShellEntry& a, const TShellEntry& b) { return a.Name < b.Name; });
  return result;
}

bool IsHiddenName(const AnsiString& Name) { return !Name.empty() && Name[0] == '.'; }

WideString Caption(const AnsiString& Name) { return UTF8Decode(Name); }

AnsiString Join(const AnsiString& Folder, const AnsiString& Name) {
  if (!Folder.empty() && Folder.back() == '/') return Folder + Name;
  return Folder + "/" + Name;
}

// Collects the non-empty parts and puts "/" before each, so the result is always absolute:
// "a//./b/" gives "/a/b", and an empty path gives "/". A ".." part is kept as it stands.
AnsiString NormalPath(const AnsiString& Path) {
  std::vector<AnsiString> parts;
  std::size_t i = 0;
  while (i < Path.size()) {
    std::size_t j = Path.find('/', i);
    if (j == AnsiString::npos) j = Path.size();
    AnsiString part = Path.substr(i, j - i);
    if (!part.empty() && part != ".") parts.push_back(std::move(part));
    i = j + 1;
  }
  AnsiString result;
  for (const AnsiString& p : parts) result += "/" + p;
  return result.empty() ? AnsiString("/") : result;
}

AnsiString ParentPath(const AnsiString& Path) {
  const AnsiString p = NormalPath(Path);
  if (p == "/") return "";
  const std::size_t slash = p.rfind('/');
  // A slash at 0 means a top folder: "/usr" gives "/", while "/usr/lib" gives "/usr".
  return slash == 0 ? AnsiString("/") : p.substr(0, slash);
}

AnsiString NameOf(const AnsiString& Path) {
  const AnsiString p = NormalPath(Path);
  if (p == "/") return "/";
  return p.substr(p.rfind('/') + 1);
}

bool IsFolder(const AnsiString& Path) {
  struct stat st {};
  return ::stat(Path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Uses lstat, so a dangling link counts as existing, whereas IsFolder follows links.
bool Exists(const AnsiString& Path) {
  struct stat st {};
  return ::lstat(Path.c_str(), &st) == 0;
}

bool IsWritableFolder(const AnsiString& Path) {
  // Creating an entry needs search permission as well as write. AT_EACCESS tests the effective
  // user, the one that file operations run as.
  return IsFolder(Path) && ::faccessat(AT_FDCWD, Path.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

AnsiString HomeFolder() {
  // An empty HOME is treated as unset.
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return NormalPath(home);
  if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_dir != nullptr)
    return NormalPath(pw->pw_dir);
  return "/";
}

namespace {

// A mounts table writes blanks, tabs, newlines and backslashes as \ooo.
AnsiString DecodeMountField(const AnsiString& Field) {
  AnsiString result;
  for (std::size_t i = 0; i < Field.size(); ++i) {
    // The first digit stops at 3 so that the value fits a byte (\377 is 255). Anything else after
    // a backslash is copied unchanged.
    if (Field[i] == '\\' && i + 3 < Field.size() + 0 && Field[i + 1] >= '0' && Field[i + 1] <= '3' &&
        Field[i + 2] >= '0' && Field[i + 2] <= '7' && Field[i + 3] >= '0' && Field[i + 3] <= '7') {
      // For "\040" this is 0 * 64 + 4 * 8 + 0 = 32, a blank.
      result += static_cast<char>((Field[i + 1] - '0') * 64 + (Field[i + 2] - '0') * 8 + (Field[i + 3] - '0'));
      i += 3;
    } else {
      result += Field[i];
    }
  }
  return result;
}

}  // namespace

std::vector<AnsiString> DeviceMountPoints(const AnsiString& MountsText) {
  std::vector<AnsiString> result;
  std::istringstream in(MountsText);
  AnsiString line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    AnsiString source, target;
    if (!(fields >> source >> target)) continue;
    if (source.rfind("/dev/", 0) != 0) continue;
    // Decoded only after the line is split at blanks; decoding earlier would cut a mount point
    // with a blank in its name in two.
    const AnsiString point = NormalPath(DecodeMountField(target));
    // A mount point listed twice keeps its first place; "/" is left out because Roots adds it
    // itself.
    if (point == "/" || std::find(result.begin(), result.end(), point) != result.end()) continue;
    result.push_back(point);
  }
  return result;
}

std::vector<TShellRoot> Roots(TRootFolder Root, const AnsiString& MountsFile) {
  const AnsiString home = HomeFolder();
  std::vector<TShellRoot> roots;
  if (Root == rfDesktop) {
    roots.push_back({Caption(NameOf(home)), home});
    roots.push_back({u"/", "/"});
    return roots;
  }
  roots.push_back({u"/", "/"});
  std::ifstream in(MountsFile, std::ios::binary);
  std::stringstream text;
  // Reads to the end of the stream without asking for a size, which files under /proc report as 0.
  // If the table can't be opened the text stays empty, and only "/" and the home folder are
  // returned.
  text << in.rdbuf();
  for (const AnsiString& point : DeviceMountPoints(text.str())) roots.push_back({Caption(point), point});
  roots.push_back({Caption(NameOf(home)), home});
  return roots;
}

}  // namespace Shell
