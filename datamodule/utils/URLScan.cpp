/*
 * Finds web and mail addresses in the text items of a rich text document and splits those items so
 * that each address gets a link style; it can also turn link styles back and join the runs again.
 * ScanRichTextURLs walks the items and table cells, TItemScan cuts an item's text into words and
 * tests them, and ApplyPieces writes the pieces back. The caller's callback chooses the style
 * numbers, and URLLinkStyle can derive such a style from a sheet. Items are walked from last to
 * first, because splitting and joining shift the indexes that follow.
 */
#include "datamodule/utils/URLScan.h"

#include <algorithm>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "datamodule/utils/vx_utils.h"
#include "platform/richview/RVData.h"
#include "platform/richview/RVStyle.h"
#include "platform/richview/RVTable.h"
#include "platform/rtl/CodePages.h"
#include "platform/rtl/Unicode.h"

namespace {

// Upper case, because HasKnownTopLevelDomain compares these with upper-cased text.
const char* const kWebPrefixes[] = {"HTTP://", "HTTPS://", "FTP://", "WWW.", "FTP.", "MAILTO:", "MAILTO://"};

// Where a URL may begin inside a run of characters, in search order.
const char* const kSplitPrefixes[] = {"http:",   "https:",     "ftp:",    "file:", "www.",  "gopher:", "mailto:",
                                      "quillary://", "dial://", "news:", "telnet:", "wais:", "ftp.",    "mms:"};

// The comparison is case-sensitive: callers must first fold Text to the case of the prefix.
bool StartsWithText(const AnsiString& Text, const char* Prefix) {
  const std::size_t n = std::char_traits<char>::length(Prefix);
  return Text.size() >= n && Text.compare(0, n, Prefix) == 0;
}

// A comma, full stop or colon does not end a word, since addresses contain them; IsTrailingCut
// deals with one at the word's end.
bool IsWordDelimiter(char16_t C) {
  switch (C) {
    case u' ': case u'"': case u'\'': case u';': case u'<': case u'>': case u'[': case u']': return true;
    default: return false;
  }
}

bool IsMailDelimiter(char16_t C) { return C == u',' || C == u':' || IsWordDelimiter(C); }

bool IsTrailingCut(char16_t C) { return C == u',' || C == u'.' || C == u':' || IsWordDelimiter(C); }

// The scan of one text item's characters (bytes or UTF-16 units). Search is
// the text the prefixes are looked for in: lower-cased for byte text (the
// search ignores case there), the text itself for UTF-16.
template <typename S>
class TItemScan {
public:
  // The pieces stand in text order; together with the plain rest from PlainStart they give back
  // the item's text exactly.
  struct TPiece {
    S Text;
    bool Link;
  };

  TItemScan(const S& Text, bool ByteText, bool CheckDomain)
      : FText(Text), FSearch(Text), FByteText(ByteText), FCheckDomain(CheckDomain) {
    // Folding only A to Z keeps the length, so a position found in FSearch is also valid in FText.
    if (ByteText)
      for (auto& c : FSearch)
        if (c >= 'A' && c <= 'Z') c = static_cast<typename S::value_type>(c - 'A' + 'a');
    // Building each prefix from a pair of char pointers widens it to UTF-16 where S needs that.
    for (const char* prefix : kSplitPrefixes) FPrefixes.emplace_back(prefix, prefix + std::char_traits<char>::length(prefix));
  }

  // Steps 3 to 7: the pieces up to the last link (the plain rest is not
  // added); empty when the item holds no link.
  std::vector<TPiece> Run(std::size_t& PlainStart) {
    std::vector<TPiece> pieces;
    std::size_t pos = 0;
    PlainStart = 0;
    const std::size_t len = FText.size();
    while (pos < len) {
      const std::size_t end = WordEnd(pos);
      // The character at pos is a delimiter or stands directly before a prefix, so it belongs to
      // no word and stays in the plain text.
      if (end == 1) {
        ++pos;
        continue;
      }
      // A nonzero end counts the character that closes the word, hence the minus one.
      const std::size_t wordLen = end == 0 ? len - pos : end - 1;
      S word = FText.substr(pos, wordLen);
      bool cut = false;
      if (!word.empty() && IsTrailingCut(UnitOf(word.back()))) {
        cut = true;
        word.pop_back();
      }
      if (IsLinkWord(word)) {
        // Everything since the last link goes into one plain piece; two links that touch get no
        // empty piece between them.
        if (pos > PlainStart) pieces.push_back({FText.substr(PlainStart, pos - PlainStart), false});
        pieces.push_back({word, true});
        PlainStart = pos + word.size();
      }
      // The word had at least one character before the cut, so pos moves on even when a lone "."
      // was cut down to nothing. Without the extra 1 that case would loop forever.
      pos += word.size() + (cut ? 1 : 0);
    }
    return pieces;
  }

private:
  bool IsLinkWord(const S& Word) const {
    // Both a web address and a mail address need a "."; a word without one
    // is passed over before the code page conversion, the scan's costliest
    // step.
    if (!MayHoldDot(Word)) return false;
    AnsiString bytes = ToBytes(Word);
    // The "." is looked for again because a word may have passed MayHoldDot merely for holding a
    // unit from U+0100 on. The domain check applies to web addresses; the mail test runs without
    // it.
    return (bytes.find('.') != AnsiString::npos && IsURLText(bytes, FCheckDomain)) || IsEmailAddressText(bytes);
  }

  static bool MayHoldDot(const std::string& Word) { return Word.find('.') != std::string::npos; }
  // Units from U+0100 on may turn into a "." in the conversion (fallback
  // mappings), so only Latin-1 words are known to hold none.
  static bool MayHoldDot(const std::u16string& Word) {
    for (const char16_t c : Word)
      if (c == u'.' || c >= 0x100) return true;
    return false;
  }

  static AnsiString ToBytes(const std::string& Word) { return Word; }
  // The converted bytes serve the tests alone; the piece keeps the original UTF-16 units.
  static AnsiString ToBytes(const std::u16string& Word) { return WideToSystemAnsi(Word); }

  // The first split prefix at or after From, cached: positions only grow.
  std::size_t NextPrefix(std::size_t From) {
    // A hit at 40 found from 0 answers every later call up to 40, and a call from 41 searches
    // again. A cached "none" holds for all later positions. This saves searching the whole rest
    // for all prefixes at each word, but a From that went backwards could get a wrong answer.
    if (FPrefixValid && (FPrefixAt == S::npos ? FPrefixFrom <= From : FPrefixAt >= From)) return FPrefixAt;
    std::size_t best = S::npos;
    for (const S& prefix : FPrefixes) {
      // npos is the largest size_t, so a prefix that is not found never replaces best.
      const std::size_t at = FSearch.find(prefix, From);
      if (at < best) best = at;
    }
    FPrefixValid = true;
    FPrefixFrom = From;
    FPrefixAt = best;
    return best;
  }

  std::size_t NextDelimiter(std::size_t From) {
    // The same cache rule as in NextPrefix, with the same need for growing positions.
    if (FDelimValid && (FDelimAt == S::npos ? FDelimFrom <= From : FDelimAt >= From)) return FDelimAt;
    std::size_t at = From;
    while (at < FText.size() && !IsWordDelimiter(static_cast<char16_t>(Unit(at)))) ++at;
    FDelimValid = true;
    FDelimFrom = From;
    FDelimAt = at < FText.size() ? at : S::npos;
    return FDelimAt;
  }

  // Going through unsigned char keeps a byte such as 0xE9 at U+00E9; a signed char would be
  // sign-extended to 0xFFE9.
  static char16_t UnitOf(typename S::value_type C) {
    if constexpr (sizeof(typename S::value_type) == 1)
      return static_cast<char16_t>(static_cast<unsigned char>(C));
    else
      return C;
  }
  char16_t Unit(std::size_t At) const { return UnitOf(FText[At]); }

  bool StartsWithPrefix(std::size_t Pos) const {
    for (const S& prefix : FPrefixes)
      if (FSearch.compare(Pos, prefix.size(), prefix) == 0) return true;
    return false;
  }

  // The word end, 1-based within the remaining text from Pos: 0 for a word
  // running to the end, 1 for a character to pass over.
  std::size_t WordEnd(std::size_t Pos) {
    const std::size_t prefix = NextPrefix(Pos);
    const std::size_t delimiter = NextDelimiter(Pos);
    // A word never runs over a delimiter: the text before a later prefix
    // is only one word when no delimiter stands in it (else a sentence
    // before an address would be taken for one mail address).
    if (prefix != S::npos && prefix > Pos && (delimiter == S::npos || delimiter + 1 >= prefix)) return prefix - Pos;
    if (delimiter != S::npos) return delimiter - Pos + 1;
    if (StartsWithPrefix(Pos)) return 0;
    // For UTF-16 text the rest is one word, without the search around "@". From here on the rest
    // holds neither a delimiter nor a split prefix, so only a comma or colon can stop that search.
    if (!FByteText) return 0;
    const std::size_t at = FText.find(static_cast<typename S::value_type>('@'), Pos);
    if (at == S::npos) return 0;
    // From the character after the "@" back to the second one.
    std::size_t i = std::min(at + 1, FText.size() - 1);
    for (; i >= Pos + 1; --i)
      if (IsMailDelimiter(Unit(i))) return i - Pos + 1;
    return 0;
  }

  // A reference, so the caller's string must outlive the scan.
  const S& FText;
  S FSearch;
  bool FByteText;
  bool FCheckDomain;
  std::vector<S> FPrefixes;
  bool FPrefixValid = false, FDelimValid = false;
  std::size_t FPrefixFrom = 0, FPrefixAt = 0, FDelimFrom = 0, FDelimAt = 0;
};

// Steps 8: splits the item into its pieces; true when it changed.
template <typename S>
bool ApplyPieces(TCustomRVData& Data, Integer Index, std::vector<typename TItemScan<S>::TPiece> Pieces,
                 const S& Text, std::size_t PlainStart, const URLStyleCallback& Callback) {
  TCustomRVItemInfo& item = Data.GetItem(Index);
  const Integer plainStyle = item.StyleNo;
  // Starting from the plain style lets a callback that sets nothing mean "no link style"; the item
  // then stays unsplit.
  Integer linkStyle = plainStyle;
  Callback(plainStyle, linkStyle, true);
  if (linkStyle == plainStyle) return false;
  if (PlainStart < Text.size()) Pieces.push_back({Text.substr(PlainStart), false});
  // Piece 0 is left for the original item. The others go in from the last to the second, each at
  // Index + 1, so each pushes the later ones right: for A, B, C first C is inserted, then B before
  // it.
  for (std::size_t k = Pieces.size(); k-- > 1;) {
    auto piece = std::make_unique<TCustomRVItemInfo>(rvkText);
    piece->StyleNo = Pieces[k].Link ? linkStyle : plainStyle;
    piece->ParaNo = item.ParaNo;
    // The pieces continue the line of the original item; a start flag here would break the text at
    // each link.
    piece->ParaStart = false;
    piece->LineStart = false;
    piece->Unicode = item.Unicode;
    if constexpr (sizeof(typename S::value_type) == 1)
      piece->AnsiText = Pieces[k].Text;
    else
      piece->Text = Pieces[k].Text;
    Data.InsertItem(Index + 1, std::move(piece));
  }
  // The original item takes the first piece and so keeps its own paragraph and line start.
  TCustomRVItemInfo& first = Data.GetItem(Index);
  first.StyleNo = Pieces[0].Link ? linkStyle : plainStyle;
  if constexpr (sizeof(typename S::value_type) == 1)
    first.AnsiText = Pieces[0].Text;
  else
    first.Text = Pieces[0].Text;
  return true;
}

// Whether a text item is worth scanning: every address the scan finds holds a
// "@" or ":", or a "." inside its word (units from U+0100 on may become one
// in the conversion). A "." at the text's end or before a delimiter ends its
// word and is cut off it, as at the end of a sentence.
template <typename S>
bool MayHoldLink(const S& Text) {
  const std::size_t n = Text.size();
  for (std::size_t i = 0; i < n; ++i) {
    const auto c = static_cast<std::make_unsigned_t<typename S::value_type>>(Text[i]);
    if (c == '@' || c == ':' || (sizeof(c) > 1 && c >= 0x100)) return true;
    // "It works. Really." is not worth a scan: one "." stands before a space and the other ends
    // the text. "a.org" passes because a letter follows its ".".
    if (c == '.' && i + 1 < n &&
        !IsWordDelimiter(static_cast<char16_t>(static_cast<std::make_unsigned_t<typename S::value_type>>(Text[i + 1]))))
      return true;
  }
  return false;
}

template <typename S>
bool ScanTextItem(TCustomRVData& Data, Integer Index, const S& Text, bool ByteText, bool CheckDomain,
                  const URLStyleCallback& Callback) {
  TItemScan<S> scan(Text, ByteText, CheckDomain);
  std::size_t plainStart = 0;
  auto pieces = scan.Run(plainStart);
  // Without a link the item is left untouched and the callback is not asked.
  if (pieces.empty()) return false;
  return ApplyPieces<S>(Data, Index, std::move(pieces), Text, plainStart, Callback);
}

// Visits a table's existing cells, rows first.
template <typename F>
bool ForEachCell(TRVTableItemInfo& Table, F&& Visit) {
  // Visit runs on each cell even after one has reported a change; positions without a cell are
  // passed over.
  bool changed = false;
  for (Integer r = 0; r < Table.RowCount(); ++r)
    for (Integer c = 0; c < Table.ColCount(); ++c)
      if (TRVTableCellData* cell = Table.Cells(r, c))
        if (Visit(*cell)) changed = true;
  return changed;
}

bool IsHypertextStyle(const TRVStyle& Style, Integer StyleNo) {
  // The range is tested before the index is used, so a style number outside the sheet counts as no
  // link.
  return StyleNo >= 0 && StyleNo < Style.TextStyleCount() && Style.TextStyles[static_cast<std::size_t>(StyleNo)].Jump;
}

// Neighbouring text runs one item could hold: same style, paragraph, tag and
// text kind, the second starting no paragraph, line or page.
void JoinNeighbours(TCustomRVData& Data) {
  // Each run is added to the one before it and then deleted. Going backwards lets a chain
  // collapse: of three alike, the third joins the second, and that one then joins the first. With
  // no items or one, the loop does not run.
  for (Integer i = Data.ItemCount() - 1; i >= 1; --i) {
    TCustomRVItemInfo& a = Data.GetItem(i - 1);
    TCustomRVItemInfo& b = Data.GetItem(i);
    if (!a.IsText() || !b.IsText() || a.StyleNo != b.StyleNo || a.ParaNo != b.ParaNo || a.Tag != b.Tag ||
        a.Unicode != b.Unicode || b.ParaStart || b.LineStart || b.PageBreakBefore || b.Checkpoint)
      continue;
    if (a.Unicode)
      a.Text += b.Text;
    else
      a.AnsiText += b.AnsiText;
    Data.DeleteItems(i, 1);
  }
}

}  // namespace

const std::vector<const char*>& URLTextPrefixes() {
  static const std::vector<const char*> prefixes = {
      "http://",     "ftp://",        "file://", "gopher://", "mailto:", "https://",    "quillary://id.",
      "contact://",  "calendar://",   "task://", "note://",   "noteboard://", "planner://", "journal://",
      "emailmess://", "urlbookmark://", "dial://", "mms://",   "news:",   "telnet:",     "wais:",
      "www.",        "ftp."};
  return prefixes;
}

// Entries need the leading dot and upper case, because the host's last label is compared with them
// exactly.
const std::vector<const char*>& KnownTopLevelDomains() {
  static const std::vector<const char*> domains = {
      ".AD", ".AE", ".AF", ".AG", ".AI", ".AL", ".AM", ".AN", ".AO", ".AQ", ".AR", ".AS", ".AT", ".AU", ".AW",
      ".AZ", ".BA", ".BB", ".BD", ".BE", ".BF", ".BG", ".BH", ".BI", ".BJ", ".BM", ".BN", ".BO", ".BR", ".BS",
      ".BT", ".BV", ".BW", ".BY", ".BZ", ".CA", ".CC", ".CF", ".CG", ".CH", ".CI", ".CK", ".CL", ".CM", ".CN",
      ".CO", ".CR", ".CS", ".CU", ".CV", ".CX", ".CY", ".CZ", ".DE", ".DJ", ".DK", ".DM", ".DO", ".DZ", ".EC",
      ".EE", ".EG", ".EH", ".ER", ".ES", ".ET", ".FI", ".FJ", ".FK", ".FM", ".FO", ".FR", ".FX", ".GA", ".GB",
      ".GD", ".GE", ".GF", ".GH", ".GI", ".GL", ".GM", ".GN", ".GP", ".GQ", ".GR", ".GS", ".GT", ".GU", ".GW",
      ".GY", ".HK", ".HM", ".HN", ".HR", ".HT", ".HU", ".ID", ".IE", ".IL", ".IN", ".IO", ".IQ", ".IR", ".IS",
      ".IT", ".JM", ".JO", ".JP", ".KE", ".KG", ".KH", ".KI", ".KM", ".KN", ".KP", ".KR", ".KW", ".KY", ".KZ",
      ".LA", ".LB", ".LC", ".LI", ".LK", ".LR", ".LS", ".LT", ".LU", ".LV", ".LY", ".MA", ".MC", ".MD", ".MG",
      ".MH", ".MK", ".ML", ".MM", ".MN", ".MO", ".MP", ".MQ", ".MR", ".MS", ".MT", ".MU", ".MV", ".MW", ".MX",
      ".MY", ".MZ", ".NA", ".NC", ".NE", ".NF", ".NG", ".NI", ".NL", ".NO", ".NP", ".NR", ".NT", ".NU", ".NZ",
      ".OM", ".PA", ".PE", ".PF", ".PG", ".PH", ".PK", ".PL", ".PM", ".PN", ".PR", ".PT", ".PW", ".PY", ".QA",
      ".RE", ".RO", ".RU", ".RW", ".SA", ".SB", ".SC", ".SD", ".SE", ".SG", ".SH", ".SI", ".SJ", ".SK", ".SL",
      ".SM", ".SN", ".SO", ".SR", ".ST", ".SU", ".SV", ".SY", ".SZ", ".TC", ".TD", ".TF", ".TG", ".TH", ".TJ",
      ".TK", ".TM", ".TN", ".TO", ".TP", ".TR", ".TT", ".TV", ".TW", ".TZ", ".UA", ".UG", ".UK", ".UM", ".US",
      ".UY", ".UZ", ".VA", ".VC", ".VE", ".VG", ".VI", ".VN", ".VU", ".WF", ".WS", ".YE", ".YT", ".YU", ".ZA",
      ".ZM", ".ZR", ".ZW", ".COM", ".EDU", ".GOV", ".INT", ".MIL", ".NET", ".ORG", ".ARPA", ".NATO", ".INFO",
      ".SEX"};
  return domains;
}

bool IsURLText(const AnsiString& Text, bool CheckDomain) {
  const AnsiString lower = AnsiLowerCase(Text);
  for (const char* prefix : URLTextPrefixes()) {
    if (lower.size() > std::char_traits<char>::length(prefix) && StartsWithText(lower, prefix))
      return CheckDomain ? HasKnownTopLevelDomain(Text) : true;
  }
  return false;
}

bool IsEmailAddressText(const AnsiString& Text) { return IsEmailAddress(Text); }

bool HasKnownTopLevelDomain(const AnsiString& Text) {
  const AnsiString upper = UpperCase(Text);
  bool web = false;
  for (const char* prefix : kWebPrefixes) web = web || StartsWithText(upper, prefix);
  // Text without a web prefix, such as "news:x", has no domain to check and passes.
  if (!web) return true;
  AnsiString scheme, user, password, host, port, path;
  SplitURL(upper, scheme, user, password, host, port, path);
  const std::size_t dot = host.rfind('.');
  if (dot == AnsiString::npos) return false;
  const AnsiString label = host.substr(dot);
  for (const char* domain : KnownTopLevelDomains())
    if (label == domain) return true;
  return false;
}

void SplitURL(const AnsiString& URL, AnsiString& Scheme, AnsiString& User, AnsiString& Password, AnsiString& Host,
              AnsiString& Port, AnsiString& Path) {
  Scheme.clear();
  User.clear();
  Password.clear();
  Host.clear();
  Port.clear();
  Path.clear();
  AnsiString rest;
  const AnsiString lower = LowerCase(URL);
  if (const std::size_t sep = URL.find("://"); sep != AnsiString::npos) {
    Scheme = URL.substr(0, sep);
    rest = URL.substr(sep + 3);
  } else if (!URL.empty() && URL[0] == '/') {
    Scheme = "http";
    // One slash means a path without a host; "//a.org/x" names the host a.org and goes on below.
    if (URL.size() < 2 || URL[1] != '/') {
      Path = URL;
      return;
    }
    rest = URL.substr(2);
  } else if (StartsWithText(lower, "http:")) {
    Scheme = "http";
    // Reached only when the text has no "://"; "http:/x" gives the path "/x" and no host.
    if (URL.size() > 6 && URL[6] != '/') {
      Path = URL.substr(5);
      return;
    }
    rest = URL.substr(5);
  } else if (StartsWithText(lower, "mailto:")) {
    Scheme = "mailto";
    rest = URL.substr(URL.find(':') + 1);
  } else {
    rest = URL;
  }
  AnsiString authority = rest;
  if (const std::size_t slash = rest.find('/'); slash != AnsiString::npos) {
    authority = rest.substr(0, slash);
    Path = rest.substr(slash);
  }
  // The last "@" ends the user part, so a password may itself contain one.
  const std::size_t at = authority.rfind('@');
  const std::size_t colon = authority.rfind(':');
  if (at == AnsiString::npos && colon == AnsiString::npos) {
    Host = authority;
    return;
  }
  const std::size_t hostStart = at == AnsiString::npos ? 0 : at + 1;
  if (colon != AnsiString::npos && (at == AnsiString::npos || colon > at)) {
    Host = authority.substr(hostStart, colon - hostStart);
    Port = authority.substr(colon + 1);
  } else {
    Host = authority.substr(hostStart);
  }
  if (at != AnsiString::npos) {
    const AnsiString userInfo = authority.substr(0, at);
    const std::size_t split = userInfo.find(':');
    // Without a colon, split is npos and the whole part is the user. The first colon divides, so
    // the password may contain more.
    User = userInfo.substr(0, split);
    if (split != AnsiString::npos) Password = userInfo.substr(split + 1);
  }
}

Integer URLLinkStyle(TRVStyle& Sheet, Integer StyleNo, bool ToHypertext, const TURLLook& Look) {
  // With no styles the clamp below would have an upper bound of -1, under its lower bound, which
  // is undefined.
  if (Sheet.TextStyleCount() == 0) return StyleNo;
  // Works on a copy, so the style at StyleNo itself does not change. A number outside the sheet is
  // pulled to the nearest one: with three styles, 7 becomes 2 and -1 becomes 0.
  TFontInfo style = Sheet.TextStyles.at(static_cast<std::size_t>(std::clamp(StyleNo, 0, Sheet.TextStyleCount() - 1)));
  // Clears the old font attributes in both directions, so that Look alone decides which a link
  // has.
  style.Style = {};
  style.Jump = ToHypertext;
  if (ToHypertext) {
    style.Color = Look.LinkColor;
    if (Look.Bold) style.Style.Include(fsBold);
    if (Look.Italic) style.Style.Include(fsItalic);
    if (Look.Underline) style.Style.Include(fsUnderline);
    if (Look.StrikeOut) style.Style.Include(fsStrikeOut);
    style.Overline = Look.Overline;
  } else {
    style.Color = Look.PlainColor;
    style.Overline = false;
  }
  style.HoverColor = rvclNone;
  style.HoverBackColor = rvclNone;
  style.Standard = false;
  return Sheet.FindOrAddTextStyle(style);
}

bool ScanRichTextURLs(TCustomRVData& Data, bool CheckDomain, const URLStyleCallback& Callback, bool EveryItem) {
  bool result = false;
  // New pieces land behind i, so the smaller indexes still to come stay valid: item 5 split in
  // three fills 5 to 7, and the next visited is 4.
  for (Integer i = Data.ItemCount() - 1; i >= 0; --i) {
    TCustomRVItemInfo& item = Data.GetItem(i);
    if (item.Kind == rvkTable && item.Table) {
      // Cells go through this same function, which also reaches nested tables, but with the domain
      // check switched off.
      if (ForEachCell(*item.Table,
                      [&](TCustomRVData& Cell) { return ScanRichTextURLs(Cell, false, Callback, EveryItem); }))
        result = true;
      continue;
    }
    if (!item.IsText()) continue;
    // A tagged item is not scanned but still makes the result true, so true does not prove that
    // the document changed.
    if (!item.Tag.empty()) {
      result = true;
      continue;
    }
    if (!EveryItem && !(item.Unicode ? MayHoldLink(item.Text) : MayHoldLink(item.AnsiText))) continue;
    // The scan reads a copy of the text, which lives until the call returns, while ApplyPieces
    // rewrites the item.
    const bool changed = item.Unicode ? ScanTextItem<std::u16string>(Data, i, WideString(item.Text), false,
                                                                     CheckDomain, Callback)
                                      : ScanTextItem<std::string>(Data, i, AnsiString(item.AnsiText), true,
                                                                  CheckDomain, Callback);
    if (changed) result = true;
  }
  return result;
}

bool ClearRichTextURLs(TCustomRVData& Data, const TRVStyle& Style, const URLStyleCallback& Callback) {
  bool result = false;
  for (Integer i = Data.ItemCount() - 1; i >= 0; --i) {
    TCustomRVItemInfo& item = Data.GetItem(i);
    if (item.Kind == rvkTable && item.Table) {
      if (ForEachCell(*item.Table, [&](TCustomRVData& Cell) { return ClearRichTextURLs(Cell, Style, Callback); }))
        result = true;
      continue;
    }
    if (!item.IsText() || !IsHypertextStyle(Style, item.StyleNo)) continue;
    // A tagged link keeps its style, yet counts in the result and so lets the joining below run.
    if (!item.Tag.empty()) {
      result = true;
      continue;
    }
    // Starts as the item's own style, so a callback that sets nothing leaves the item alone.
    Integer plain = item.StyleNo;
    Callback(item.StyleNo, plain, false);
    if (plain != item.StyleNo) {
      Data.GetItem(i).StyleNo = plain;
      result = true;
    }
  }
  if (result) JoinNeighbours(Data);
  return result;
}
