/*
 * Splits parameter texts into tokens, finds the user's folders and classifies or formats short
 * texts for display. NextToken does the scanning for GetToken and TokenCount, which pass its
 * returned position back in until it yields an empty token. The folder routines build on
 * environment variables and use an empty text to mean that there is no such folder.
 */
#include "reader/rdr_utils.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unicode.h"
#include "platform/win/CommandLine.h"
#include "platform/win/Files.h"
#include "platform/win/TempFiles.h"

// ---------------------------------------------------------------- tokens

std::size_t NextToken(const AnsiString& Text, std::size_t Position, AnsiString& Token) {
  Token.clear();
  const std::size_t n = Text.size();
  // Reading past the end gives 0, the same as a NUL byte, so the loops below need no length
  // checks. The unsigned cast keeps UTF-8 bytes from 128 up above 32 instead of negative.
  auto at = [&](std::size_t i) { return i < n ? static_cast<unsigned char>(Text[i]) : 0u; };
  std::size_t p = Position;
  for (;;) {
    const unsigned c = at(p);
    if (c >= 1 && c <= 32)
      ++p;
    else if (c == '"' && at(p + 1) == '"')
      p += 2;
    else
      break;
  }
  // Quotes may open and close inside a token: a"b c"d gives ab cd. Since the loop above has passed
  // over empty quote pairs, Token stays empty only when the text has ended, which the callers use
  // as their stop.
  while (at(p) > 32) {
    if (at(p) == '"') {
      ++p;
      while (at(p) != 0 && at(p) != '"') Token += Text[p++];
      if (at(p) == '"') ++p;
    } else {
      Token += Text[p++];
    }
  }
  return p;
}

// Index counts down once for each token passed: for "a b c" and Index 1, a is read, Index falls to
// 0, and b is returned.
AnsiString GetToken(const AnsiString& Params, Integer Index) {
  if (Index <= 0) return AnsiString();
  AnsiString token;
  std::size_t position = 0;
  for (;;) {
    position = NextToken(Params, position, token);
    if (token.empty() || Index == 0) return token;
    --Index;
  }
}

Integer TokenCount(const AnsiString& Params) {
  Integer count = 0;
  AnsiString token;
  for (std::size_t position = NextToken(Params, 0, token); !token.empty();
       position = NextToken(Params, position, token))
    ++count;
  return count;
}

// ---------------------------------------------------------------- the program

AnsiString GetExeBaseName() {
  AnsiString name = ParamStr(0);
  const std::size_t slash = name.rfind('/');
  // The folder goes first, so that a dot in a folder name is not taken for the extension. Only the
  // last extension is cut: "reader.1.run" becomes "reader.1".
  if (slash != AnsiString::npos) name.erase(0, slash + 1);
  const std::size_t dot = name.rfind('.');
  if (dot != AnsiString::npos) name.erase(dot);
  return name;
}

Boolean HasSwitch(const AnsiString& Switch) {
  for (Integer i = 1; i <= ParamCount(); ++i)
    if (ParamStr(i) == Switch) return true;
  return false;
}

// ---------------------------------------------------------------- folders

namespace {

AnsiString Environment(const char* Name) {
  const char* value = std::getenv(Name);
  return value ? AnsiString(value) : AnsiString();
}

// An empty folder stays empty; adding the slash would turn an unknown home folder into the root
// folder.
AnsiString WithSlash(const AnsiString& Folder) {
  if (Folder.empty() || Folder.back() == '/') return Folder;
  return Folder + "/";
}

// An XDG base folder: the variable when it holds an absolute path, else the
// default below the home folder.
AnsiString BaseFolder(const char* Variable, const char* BelowHome) {
  const AnsiString value = Environment(Variable);
  if (!value.empty() && value.front() == '/') return WithSlash(value);
  const AnsiString home = Environment("HOME");
  return home.empty() ? AnsiString() : WithSlash(home) + BelowHome;
}

}  // namespace

AnsiString GetSpecialFolder(Integer Kind) {
  const AnsiString home = Environment("HOME");
  switch (Kind) {
    case 0: return home.empty() ? AnsiString() : WithSlash(home) + "Desktop/";
    case 4: return WithSlash(home);
    case 5: return BaseFolder("XDG_CONFIG_HOME", ".config/");
    case 16: return BaseFolder("XDG_DATA_HOME", ".local/share/");
    case 19: return GetTempPathA();
    default: return AnsiString();
  }
}

AnsiString GetUserDataFolder(const AnsiString& Name, Boolean Create) {
  const AnsiString base = GetSpecialFolder(5);
  if (base.empty()) return AnsiString();
  const AnsiString folder = base + Name + "/";
  if (!DirectoryExists(folder) && Create) {
    // The error is dropped because the check below decides: the folder counts if it exists by
    // then, whoever created it.
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
  }
  return DirectoryExists(folder) ? folder : AnsiString();
}

// ---------------------------------------------------------------- links and sizes

Boolean IsEmailAddress(const WideString& Text) {
  const std::size_t at = Text.find(u'@');
  if (at == WideString::npos || at == 0) return false;
  const std::size_t dot = Text.rfind(u'.');
  return dot != WideString::npos && dot > at;
}

Boolean IsURL(const WideString& Text) {
  // Prefixes are compared with the upper-cased text, so a new one must be written in upper case or
  // it will not match.
  static const char16_t* const prefixes[] = {u"HTTP://", u"FTP://",  u"FILE:///", u"GOPHER://", u"MAILTO://",
                                             u"HTTPS://", u"MAILTO:", u"NEWS:",    u"TELNET:",   u"WAIS:",
                                             u"WWW.",     u"QUILLARY://", u"FTP."};
  const WideString upper = WideUpperCase(Text);
  for (const char16_t* prefix : prefixes)
    if (upper.starts_with(prefix)) return true;
  return false;
}

// The unit is chosen before rounding: 1536 gives "1.5 kb", while 1048575 is still below the MB
// limit and gives "1024.0 kb".
AnsiString FormatSize(Int64 Count) {
  if (Count < 0) return AnsiString();
  if (Count < 1024) return IntToStr(Count) + " bytes";
  if (Count < 1048576) return Format("%.1f kb", static_cast<double>(Count) / 1024);
  if (Count < 1073741824) return Format("%.1f MB", static_cast<double>(Count) / 1048576);
  return Format("%.1f GB", static_cast<double>(Count) / 1073741824);
}
