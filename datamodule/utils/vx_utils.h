// The program's shared text routines: mail headers and names, URLs and the
// names made from them, file-name cleaning, HTML to plain text, size, speed
// and HTTP status texts, date texts and filters, the command-line token
// reader, ages, anniversaries, zodiac signs and time spans.
//
// 8-bit texts are UTF-8. Case mapping and character tests of 8-bit texts
// touch ASCII only, and tokens step by bytes (every delimiter is ASCII).
// Dates and numbers are written with the process-wide format settings
// (platform/rtl/FormatSettings.h). None of the routines keeps state, and none
// raises on ordinary input.
#pragma once

#include <memory>
#include <vector>

#include "platform/rtl/FontStyles.h"
#include "platform/rtl/Types.h"
#include "platform/win/Guids.h"  // CreateGUIDText

class TStrings;

// ---- mail headers and names -----------------------------------------------

// The parts of a person's name that file-as texts are built from.
struct TplixPersonName {
  WideString Prefix;
  WideString FirstName;
  WideString MiddleName;
  WideString LastName;
  WideString Suffix;
  WideString CompanyName;
  WideString NickName;
};

// The Subject header of a message's raw header lines: the line holding
// "Subject: " joined, without separator, with the continuation lines that
// follow it (lines without ": "), every "Subject: " removed; empty when none.
AnsiString GetSubjectHeader(const TStrings& Headers);
// The first line holding "From: ", with every "From: " removed; empty when none.
AnsiString GetFromHeader(const TStrings& Headers);

// Decodes the encoded words ("=?charset?B?...?=" and "=?charset?Q?...?=") of
// a header text, in at most 11 passes: each pass decodes the first word left
// and replaces every occurrence of it. The text itself is read as UTF-8, or
// as windows-1252 when it is no valid UTF-8.
WideString DecodeMailHeader(const AnsiString& Text);
// One encoded word. UTF-8 words keep the program's own reading: a B word's
// missing pads are supplied and what follows its "==" is kept as it is, a Q
// word's "_" is a blank. Words in any other charset (and UTF-8 words written
// in other letter cases) are decoded straight to wide text through the
// charset table. A text that is no encoded word comes back as it is.
WideString DecodeEncodedWord(const AnsiString& Word);
// 0..9 for "0".."9", 10..15 for "A".."F" and "a".."f", 32 for anything else.
Byte HexDigitValue(AnsiChar C);

// A name with an address: "Name <address>" or "address (Name)"; any other text
// is the address alone. Quotes around the name are removed pair by pair.
// A text ending in ">" without "<" (or ")" without "(") gives two empty texts.
void SplitNameAndAddress(const WideString& Text, WideString& Name, WideString& Address);
// Fills Prefix, FirstName, MiddleName, LastName and Suffix from a full name:
// a leading title and a trailing suffix found in the lists (compared upper-
// cased, trimmed and without their first ".") are taken as the lists spell
// them; of the words left the first is the first name, the last the last name
// and the second the middle name. CompanyName and NickName stay. An empty name
// or a missing list leaves the record untouched.
void SplitPersonName(const WideString& FullName, const std::vector<WideString>* Titles,
                     const std::vector<WideString>* Suffixes, TplixPersonName& Name);
// The trimmed text with every blank turned into a line break, as lines; none
// for a text that is empty once trimmed.
std::unique_ptr<std::vector<WideString>> TextToLines(const WideString& Text);
// The text without its first ".".
WideString RemoveFirstDot(const WideString& Text);

// ---- URLs and file names ----------------------------------------------------

// Splits a URL into scheme, user, password, host, port and path (the path
// with its leading "/"); every part is empty when absent.
void ParseURL(const AnsiString& URL, AnsiString& Scheme, AnsiString& User, AnsiString& Password,
              AnsiString& Host, AnsiString& Port, AnsiString& Path);
// The host of ParseURL; the whole text when it has none.
AnsiString ExtractURLHost(const AnsiString& URL);
// The text without "http://", "https://" and "/favicon.ico", keeping only
// ".", digits and ASCII letters.
AnsiString FaviconCacheName(const AnsiString& Text);
// A site's name guessed from its URL: "http://www.example.com/a" gives
// "Example". GuessSiteName starts from the parsed host, URLToSiteName from the
// URL without its scheme; both give the URL when nothing is left.
AnsiString GuessSiteName(const AnsiString& URL);
AnsiString URLToSiteName(const AnsiString& URL);
// The part after the last "/", "\" or ":".
AnsiString URLLastPart(const AnsiString& Text);
// URLLastPart without the file-name characters, at most 200 bytes (never
// ending inside a character).
AnsiString TitleToFileName(const AnsiString& Text);
// The file-name characters are the nine that Windows refuses in a name:
// / | \ < > ? * : and the double quote.
AnsiString RemoveInvalidFileNameChars(const AnsiString& Text);
AnsiString ReplaceInvalidFileNameChars(const AnsiString& Text, const AnsiString& Replacement);

// ---- HTML -------------------------------------------------------------------

// Drops tags, writes each control character and blank as one blank and
// decodes numeric entities ("&#65;").
WideString StripHTMLTags(const WideString& Text);
// StripHTMLTags, then "&amp;", "&lt;", "&gt;" and "&nbsp;" in this order, trimmed.
WideString HTMLToPlainText(const WideString& Text);
// "&", "<", ">" and the double quote as entities, for text put into HTML.
WideString HTMLEscape(const WideString& Text);
// As HTMLToPlainText, with every two blanks in a row turned into CR LF.
WideString HTMLToPlainTextLines(const WideString& Text);
// The character of a numeric entity's text (what stands between "&" and ";"):
// "&" when it does not begin with "#", "X" for a number outside 1..65535 or
// no number.
WideString DecodeNumericEntity(const WideString& Text);
// "#RRGGBB" of a colour value $00BBGGRR.
AnsiString ColorToHTML(Integer Color);

// ---- sizes, speeds, HTTP ------------------------------------------------------

// "1023 bytes", "1.0 KB", "1.5 MB", "2.0 GB"; empty for a negative size.
AnsiString FormatByteSize(Int64 Bytes);
// "999 bps", "1.0 Kbps", "1.0 Mbps", "1.0 Gbps"; empty for a negative rate.
AnsiString FormatBitRate(Int64 Bits);
// "999 b", "1.0 k", "1.0 M", "1.0 G"; empty for a negative size.
AnsiString FormatShortByteSize(Integer Bytes);
// The reason phrase of an HTTP status code, "Unknown Response" for others.
AnsiString HttpStatusText(Integer Code);

// ---- dates --------------------------------------------------------------------
// A date-time of 1 or less is unset.

// Short date, with the short time when the value has a time of day.
AnsiString DateTimeToShortText(TDateTime DateTime);
AnsiString TimeToShortText(TDateTime DateTime);
// Long date, after the short time and ", " when the value has a time of day.
WideString DateTimeToLongText(TDateTime DateTime);
// The same month, day and time in Year; 0 when unset. 29 February becomes
// 28 February in a year without it.
TDateTime RecodeYear(Word Year, TDateTime DateTime);
// The name of a date-filter code 0..17, "Unknown" for others.
WideString DateFilterName(Integer Code);

// ---- command-line tokens ------------------------------------------------------

// The token that starts at or after the 1-based Position, which moves past it.
// Blanks and control characters separate tokens; double quotes enclose parts
// that may hold blanks and are not part of the token. Empty at the end.
AnsiString NextParamToken(const AnsiString& Text, Integer& Position);
// Token N (0 = the first); empty for a negative N or past the last token.
AnsiString GetParamToken(const AnsiString& Text, Integer N);
Integer ParamTokenCount(const AnsiString& Text);

// ---- other texts ----------------------------------------------------------------

// The pieces between Separator characters; empty pieces inside stay, an empty
// last piece is not added. The list is cleared first.
void SplitText(const AnsiString& Text, AnsiChar Separator, TStrings& List);
// The blank-delimited word around the 1-based Position (1 to length + 1).
AnsiString WordAtPosition(const AnsiString& Text, Integer Position);
// The text lower-cased with each word's first letter upper-cased; words run
// until a Delimiters character, and characters of both sets before a word are
// skipped.
AnsiString CapitalizeWords(const AnsiString& Text, const AnsiString& SkipChars,
                           const AnsiString& Delimiters);
// The first letter upper-cased, each later letter upper-cased after one of
// Characters and lower-cased elsewhere.
AnsiString CapitalizeAfterChars(const AnsiString& Text, const AnsiString& Characters);
AnsiChar LowerCaseASCIIChar(AnsiChar C);
// "B" bold, "U" underline, "I" italic, "S" strike-out.
TFontStyles TextToFontStyle(const AnsiString& Text);
AnsiString FontStyleToText(TFontStyles Style);
// Empty texts and texts whose length is no multiple of N are filled with NUL
// bytes up to the next multiple of N (at least N); a block size below 1
// leaves the text as it is.
AnsiString PadToBlockSize(const AnsiString& Text, Integer N);
Integer InchesToMM(Double Inches);
Double MMToInches(Integer Millimetres);
// The local last-modification time of a file; 0 for a missing file, a folder
// and a path holding "\\" (a network path).
TDateTime GetFileDate(const AnsiString& Path);
AnsiString AssignText(const AnsiString& Text);
// Whether the program's clipboard offers text; false when it cannot be read.
bool ClipboardHasText();
// The clipboard's text when it offers text, else empty.
WideString GetClipboardText();

// ---- link texts -------------------------------------------------------------------

// The link kind of a text by how it begins (compared in upper case): 1 web,
// 2 secure web, 3 FTP, 4 file or drive path, 5 gopher, 8 mail, 9 news,
// 10 telnet, 11 WAIS, 12 "www.", 13 "ftp.", 20 dial, 100 to 109 the program's
// item links; 0 for no link.
Byte IsLinkText(const AnsiString& Text);
// No "\" or "/", an "@" after the first character and a "." after the "@".
bool IsEmailAddress(const AnsiString& Text);

// The content of a file's description meta tag, trimmed; empty when the file
// is missing or has none.
AnsiString GetMetaDescription(const AnsiString& FileName);

// ---- ages, anniversaries, spans -------------------------------------------------------

// Whole years, months and weeks from one date to another; -1 when the second
// is earlier. The "Since" forms count to today.
Integer WholeYearsBetween(TDateTime From, TDateTime To);
Integer WholeMonthsBetween(TDateTime From, TDateTime To);
Integer WholeWeeksBetween(TDateTime From, TDateTime To);
Integer WholeYearsSince(TDateTime Date);
Integer WholeMonthsSince(TDateTime Date);
Integer WholeWeeksSince(TDateTime Date);
AnsiString IntToStrSafe(Integer Value);
// "2 years", "1 year", "5 months", "3 weeks", "1 week" of a date today, or at
// another date.
AnsiString AgeText(TDateTime Date);
AnsiString AgeTextBetween(TDateTime Date, TDateTime AtDate);
// AgeText followed by the wedding-anniversary name of the year count.
AnsiString AnniversaryText(TDateTime Date);
AnsiString AnniversaryTextBetween(TDateTime Date, TDateTime AtDate);
// The western zodiac sign of a birthday.
AnsiString ZodiacSign(TDateTime Date);
// Whole seconds from one moment to another, in 64 bits.
Int64 SecondsBetween(TDateTime From, TDateTime Until);
// "N days  H hrs  M mins", or "[-]H hours  M minutes" under a day.
AnsiString SignedDurationText(TDateTime Target, TDateTime Reference);
// "1 day 2 hours 5 mins " (each piece only when at least 1); empty for none.
AnsiString DurationText(TDateTime From, TDateTime Until);
// The span from Moment to Reference: "N day(s)", or "H hr(s) M min(s)", or
// "now"; with ShowOverdue and Reference after Moment, trimmed + " OVERDUE".
AnsiString DueInText(bool ShowOverdue, TDateTime Moment, TDateTime Reference);
// The same span as a time ago: "... ago", or "now".
AnsiString TimeAgoText(bool ShowOverdue, TDateTime Moment, TDateTime Reference);
