/*
 * Reads and writes plain text lists with one entry per line. Read loads the raw bytes and Decode
 * picks the encoding, first by byte-order mark and then by trying UTF-8, before the text is split
 * into lines. Write goes the other way through Encode and a stream that replaces the file on
 * commit. The despatch and payment loaders sit on top of Read and fall back to built-in lists when
 * it fails.
 */
#include "sections/finance/FinanceListFile.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/rtl/CodePages.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/Strings.h"
#include "platform/win/FileStream.h"

namespace {

bool StartsWithMark(const AnsiString& Bytes, const char* Mark, std::size_t Length) {
  return Bytes.size() >= Length && Bytes.compare(0, Length, Mark, Length) == 0;
}

// From is the length of the mark already matched, so it cannot exceed the size; a larger value
// would wrap the unsigned subtraction in the reserve.
WideString Utf16ListText(const AnsiString& Bytes, std::size_t From, bool BigEndian) {
  WideString text;
  text.reserve((Bytes.size() - From) / 2);
  // An odd byte at the end is half a unit and is dropped.
  for (std::size_t i = From; i + 1 < Bytes.size(); i += 2) {
    // The cast to Byte matters where char is signed: 0xE9 would otherwise be negative and spoil
    // the combined unit. Little-endian bytes 41 00 give 0x0041, the letter A.
    const auto first = static_cast<Byte>(Bytes[i]);
    const auto second = static_cast<Byte>(Bytes[i + 1]);
    text.push_back(static_cast<WideChar>(BigEndian ? (first << 8) | second : (second << 8) | first));
  }
  return text;
}

// Malformed bytes do not survive decoding and encoding again unchanged, so equality means valid
// UTF-8. Plain ASCII and empty content pass as well.
bool IsValidUtf8List(const AnsiString& Bytes) { return UTF8Encode(UTF8Decode(Bytes)) == Bytes; }

// A break closes the current line even when it is empty, so blank lines inside the list are kept:
// "a", CR LF, CR LF, "b" gives "a", "" and "b".
std::vector<WideString> SplitListLines(const WideString& Text) {
  std::vector<WideString> lines;
  WideString line;
  for (std::size_t i = 0; i < Text.size(); ++i) {
    const WideChar c = Text[i];
    if (c == u'\r' || c == u'\n') {
      lines.push_back(line);
      line.clear();
      // Skips the LF of a CR LF pair, which would otherwise add an empty line after every entry.
      if (c == u'\r' && i + 1 < Text.size() && Text[i + 1] == u'\n') ++i;
    } else {
      line.push_back(c);
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

template <std::size_t N>
std::vector<WideString> ListOfItems(const char16_t* const (&Items)[N]) {
  return std::vector<WideString>(std::begin(Items), std::end(Items));
}

// The defaults stand in only when Read fails. A file that exists but is empty yields an empty
// list, not the defaults.
std::vector<WideString> LoadListOrDefaults(const AnsiString& DataFolder, const char* Name,
                                       std::vector<WideString> Defaults) {
  std::vector<WideString> lines;
  if (TFinanceListFile::Read(TFinanceListFile::PathIn(DataFolder, Name), lines)) return lines;
  return Defaults;
}

}  // namespace

std::vector<WideString> TFinanceListFile::Decode(const AnsiString& Bytes) {
  WideString text;
  // Marks are tested before the UTF-8 check, because EF BB BF is itself valid UTF-8 and would
  // otherwise stay in the first entry as an invisible character.
  if (StartsWithMark(Bytes, "\xFF\xFE", 2))
    text = Utf16ListText(Bytes, 2, false);
  else if (StartsWithMark(Bytes, "\xFE\xFF", 2))
    text = Utf16ListText(Bytes, 2, true);
  else if (StartsWithMark(Bytes, "\xEF\xBB\xBF", 3))
    text = UTF8Decode(Bytes.substr(3));
  else if (IsValidUtf8List(Bytes))
    text = UTF8Decode(Bytes);
  else
    text = SystemAnsiToWide(Bytes);
  return SplitListLines(text);
}

AnsiString TFinanceListFile::Encode(const std::vector<WideString>& Lines) {
  AnsiString bytes = "\xFF\xFE";
  // Writes the low byte first, to match the FF FE mark. The single entry "Cash" takes 14 bytes: 2
  // for the mark, 8 for the letters and 4 for CR LF.
  auto put = [&bytes](WideChar c) {
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  };
  for (const WideString& line : Lines) {
    for (const WideChar c : line) put(c);
    put(u'\r');
    put(u'\n');
  }
  return bytes;
}

bool TFinanceListFile::Read(const AnsiString& FileName, std::vector<WideString>& Lines) {
  std::error_code error;
  // The error_code form reports a failure as false instead of throwing; a directory of that name
  // is refused too.
  if (!std::filesystem::is_regular_file(FileName, error)) return false;
  std::ifstream in(FileName, std::ios::binary);
  if (!in) return false;
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  const AnsiString bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return false;
  Lines = Decode(bytes);
  return true;
}

void TFinanceListFile::Write(const AnsiString& FileName, const std::vector<WideString>& Lines) {
  const AnsiString bytes = Encode(Lines);
  TReplacingFileStream out(FileName);
  out.WriteBuffer(bytes.data(), static_cast<Int64>(bytes.size()));
  // If WriteBuffer raises, this step is not reached and the old file is not replaced.
  out.Commit();
}

AnsiString TFinanceListFile::PathIn(const AnsiString& DataFolder, const char* Name) {
  if (!DataFolder.empty() && DataFolder.back() == '/') return DataFolder + Name;
  return DataFolder + "/" + Name;
}

std::vector<WideString> DefaultDespatchMethods() {
  static const char16_t* const items[] = {u"Standard Post",     u"Post Air Mail", u"Courier",      u"Registered Post",
                                          u"Delivered By Hand", u"By Email",      u"By Collection"};
  return ListOfItems(items);
}

std::vector<WideString> DefaultPaymentMethods() {
  static const char16_t* const items[] = {u"Cash",       u"Cheque", u"Credit Card", u"Debit Card", u"Payment Processor",
                                          u"Other"};
  return ListOfItems(items);
}

std::vector<WideString> LoadDespatchMethods(const AnsiString& DataFolder) {
  return LoadListOrDefaults(DataFolder, DespatchMethodsFileName, DefaultDespatchMethods());
}

std::vector<WideString> LoadPaymentMethods(const AnsiString& DataFolder) {
  return LoadListOrDefaults(DataFolder, PaymentMethodsFileName, DefaultPaymentMethods());
}
