// The list files of the data folder that the finance editors read: "Tax
// Rates.txt", "BankNames.txt", "Despatch Methods.txt" and "Payment
// Methods.txt", one entry per line.
//
// Reading takes UTF-16 little-endian text after FF FE, UTF-16 big-endian
// after FE FF and UTF-8 after EF BB BF. A file without a byte-order mark is
// read as UTF-8 when it is valid UTF-8, else as Windows-1252 (the files of
// the Windows program were written in its code page). Lines end at CR LF, LF
// or CR; a line break at the very end does not begin another line.
//
// Writing gives UTF-16 little-endian text: FF FE, then every line followed by
// CR LF. The file is replaced only once the whole new content is on disk, so
// a failed write leaves the old file as it was.
#pragma once

#include <vector>

#include "platform/rtl/Types.h"

inline constexpr const char* TaxRatesFileName = "Tax Rates.txt";
inline constexpr const char* BankNamesFileName = "BankNames.txt";
inline constexpr const char* DespatchMethodsFileName = "Despatch Methods.txt";
inline constexpr const char* PaymentMethodsFileName = "Payment Methods.txt";

class TFinanceListFile {
public:
  // The lines of the file's bytes as described above.
  static std::vector<WideString> Decode(const AnsiString& Bytes);
  // The bytes that Write stores for the lines.
  static AnsiString Encode(const std::vector<WideString>& Lines);

  // False, Lines untouched, when the file does not exist or cannot be read.
  // FileName is a path in UTF-8.
  static bool Read(const AnsiString& FileName, std::vector<WideString>& Lines);
  // Raises EFCreateError (TReplacingFileStream's) when the file cannot be
  // written; the old file then stays.
  static void Write(const AnsiString& FileName, const std::vector<WideString>& Lines);

  // The path of a list in the data folder.
  static AnsiString PathIn(const AnsiString& DataFolder, const char* Name);
};

// The lists of the order editor: the file's lines, else the defaults in
// their order when the file is missing.
std::vector<WideString> DefaultDespatchMethods();
std::vector<WideString> DefaultPaymentMethods();
std::vector<WideString> LoadDespatchMethods(const AnsiString& DataFolder);
std::vector<WideString> LoadPaymentMethods(const AnsiString& DataFolder);
