// Recognition of web addresses, item links and e-mail addresses in text, and
// the turning of such texts inside a rich-text document into hyperlinks and
// back. The unit keeps no state: every routine works on what it is given.
#pragma once

#include <functional>
#include <vector>

#include "platform/rtl/Strings.h"
#include "platform/rtl/Types.h"

class TCustomRVData;
class TRVStyle;

// Gives the style a text in style CurrentStyle takes when it becomes (true)
// or stops being (false) a hyperlink; NewStyle comes in equal to
// CurrentStyle. The caller may add the style to its style sheet.
using URLStyleCallback = std::function<void(Integer CurrentStyle, Integer& NewStyle, bool ToHypertext)>;

// The look the style callbacks of the editors and the mail view give links
// (colour, font style, overline) and text that stops being a link (colour).
struct TURLLook {
  Integer LinkColor = 0xFF0000;
  bool Bold = false, Italic = false, Underline = true, StrikeOut = false, Overline = false;
  Integer PlainColor = 0;
};
// The style callbacks' common step: a copy of text style StyleNo of Sheet as
// a link in that look (or as plain text in the plain colour, no font style),
// hover colours none; the number of an equal style of the sheet, else of the
// copy appended (not standard, the Unicode flag kept).
Integer URLLinkStyle(TRVStyle& Sheet, Integer StyleNo, bool ToHypertext, const TURLLook& Look);

// The texts the tests of the unit compare against.
const std::vector<const char*>& URLTextPrefixes();
const std::vector<const char*>& KnownTopLevelDomains();

// The lower-cased text starts with a URL or item-link prefix and is longer
// than it; with CheckDomain a web address must also end in a known domain.
bool IsURLText(const AnsiString& Text, bool CheckDomain);
// No "\" or "/", the first "@" after the first character and the last "."
// after that "@".
bool IsEmailAddressText(const AnsiString& Text);
// True for texts that are no web address (nothing to check); otherwise
// whether the host's last label is in the domain table.
bool HasKnownTopLevelDomain(const AnsiString& Text);
// The parts of a URL, each empty when absent.
void SplitURL(const AnsiString& URL, AnsiString& Scheme, AnsiString& User, AnsiString& Password, AnsiString& Host,
              AnsiString& Port, AnsiString& Path);

// Marks the addresses in the document's text items as hyperlinks (tables:
// each cell, without the domain check); true when the document changed or
// holds a link the user made (a tagged text item). Items that cannot hold an
// address are passed over unless EveryItem (which the tests compare against).
bool ScanRichTextURLs(TCustomRVData& Data, bool CheckDomain, const URLStyleCallback& Callback,
                      bool EveryItem = false);
// Turns untagged hyperlinks back into text and joins what can be joined;
// true when the document changed or holds a tagged hyperlink. Style is the
// sheet the item style numbers refer to.
bool ClearRichTextURLs(TCustomRVData& Data, const TRVStyle& Style, const URLStyleCallback& Callback);
