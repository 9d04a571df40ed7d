/*
 * Builds the text of a desktop entry and replaces the file on disk with it. Text quotes the
 * program and each argument for Exec, adds the other values with their own escaping, and reports a
 * refused value as an empty string, which SaveToFile treats as failure before it touches the disk.
 */
#include "platform/win/DesktopEntry.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

bool HasControlChar(const AnsiString& Text) {
  for (char c : Text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
  return false;
}

// A string value: backslashes doubled (the format's only escape we need,
// since control characters are refused).
bool AppendValue(AnsiString& Out, const char* Key, const AnsiString& Value) {
  if (Value.empty()) return true;
  if (HasControlChar(Value)) return false;
  Out += Key;
  Out += '=';
  for (char c : Value) {
    if (c == '\\') Out += '\\';
    Out += c;
  }
  Out += '\n';
  return true;
}

}  // namespace

AnsiString DesktopExecQuoted(const AnsiString& Argument) {
  if (HasControlChar(Argument)) return AnsiString();
  AnsiString quoted = "\"";
  for (char c : Argument) {
    // Two layers of escaping meet here: a$b is written a\\$b, which the value's unescaping turns
    // into a\$b and the unquoting into a$b.
    if (c == '"' || c == '`' || c == '$') quoted += "\\\\";
    if (c == '\\') quoted += "\\\\\\";  // "\\" in the argument, each escaped again
    if (c == '%') quoted += '%';
    quoted += c;
  }
  return quoted + "\"";
}

AnsiString TDesktopEntry::Text() const {
  AnsiString exec = DesktopExecQuoted(Program);
  if (exec.empty()) return AnsiString();
  for (const AnsiString& argument : Arguments) {
    const AnsiString quoted = DesktopExecQuoted(argument);
    // An empty argument comes back as a pair of quotes, so an empty result can only mean a refused
    // one.
    if (quoted.empty()) return AnsiString();
    exec += ' ' + quoted;
  }
  if (!FieldCode.empty()) exec += ' ' + FieldCode;
  AnsiString text = "[Desktop Entry]\nType=Application\n";
  if (!AppendValue(text, "Name", Name) || !AppendValue(text, "Comment", Comment)) return AnsiString();
  // exec already carries both layers of escaping; AppendValue would double its backslashes once
  // more.
  text += "Exec=" + exec + "\n";
  if (!AppendValue(text, "Path", WorkingFolder) || !AppendValue(text, "Icon", Icon) ||
      !AppendValue(text, "MimeType", MimeType))
    return AnsiString();
  if (NoDisplay) text += "NoDisplay=true\n";
  return text + "Terminal=false\n";
}

bool TDesktopEntry::SaveToFile(const AnsiString& FileName) const {
  namespace fs = std::filesystem;
  const AnsiString text = Text();
  if (text.empty() || FileName.empty()) return false;
  std::error_code error;
  const fs::path entry(FileName);
  if (entry.has_parent_path()) fs::create_directories(entry.parent_path(), error);
  if (error) return false;
  const fs::path temporary = entry.string() + ".new";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    // A failed open or write shows here too, because the stream stays in its failed state.
    if (!out.flush()) {
      out.close();
      fs::remove(temporary, error);
      return false;
    }
  }
  fs::rename(temporary, entry, error);
  if (error) {
    fs::remove(temporary, error);
    return false;
  }
  return true;
}

AnsiString UserApplicationsFolder() {
  const char* data = std::getenv("XDG_DATA_HOME");
  // A relative XDG_DATA_HOME is ignored in favour of HOME. The test for '/' also proves that base
  // is not empty before back() is called.
  if (data != nullptr && data[0] == '/') {
    AnsiString base = data;
    if (base.back() != '/') base += '/';
    return base + "applications/";
  }
  const char* home = std::getenv("HOME");
  AnsiString base = home != nullptr ? home : "";
  if (base.empty() || base.back() != '/') base += '/';
  return base + ".local/share/applications/";
}
