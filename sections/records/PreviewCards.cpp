/*
 * Turns HTML card templates into finished pages by replacing their field placeholders with record
 * values. A template is read into lines, each line is expanded through a callback that supplies
 * the text for a field name, and the lines are joined again. The plain variants escape the
 * callback's text and then use the Html variants, which insert what they get unchanged.
 * PreviewFieldText supplies the plain text of a column, so its result belongs with the escaping
 * variants.
 */
#include "sections/records/PreviewCards.h"

#include <fstream>
#include <iterator>

#include "datamodule/PlixDBInterface.h"
#include "datamodule/utils/vx_utils.h"
#include "platform/rtl/CodePages.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Unicode.h"

namespace {

// Must stay in lower case: FindFieldMark folds only the letters of the line, not those of the
// mark.
const WideString FieldMark = u"|~field=";

// Position (from 0) of "|~Field=" at or after From, letter case ignored.
std::size_t FindFieldMark(const WideString& Line, std::size_t From) {
  if (Line.size() < FieldMark.size()) return WideString::npos;
  for (std::size_t i = From; i + FieldMark.size() <= Line.size(); ++i) {
    bool same = true;
    for (std::size_t k = 0; k < FieldMark.size() && same; ++k) {
      char16_t c = Line[i + k];
      if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
      same = c == FieldMark[k];
    }
    if (same) return i;
  }
  return WideString::npos;
}

// Start is the length of the byte order mark, and Bytes must hold at least that many bytes, or the
// subtraction below wraps around. A single byte left over at the end is dropped. The bytes 41 00
// give "A" in little-endian order.
WideString Utf16(const AnsiString& Bytes, std::size_t Start, bool BigEndian) {
  WideString text;
  text.reserve((Bytes.size() - Start) / 2);
  for (std::size_t i = Start; i + 1 < Bytes.size(); i += 2) {
    const auto a = static_cast<unsigned char>(Bytes[i]);
    const auto b = static_cast<unsigned char>(Bytes[i + 1]);
    text.push_back(static_cast<char16_t>(BigEndian ? (a << 8) | b : (b << 8) | a));
  }
  return text;
}

}  // namespace

// Takes the name after the first equals sign: both |~Field=Title~| and |~Field="Title"~| give
// "Title". Leading spaces are skipped, while spaces before the tilde remain part of an unquoted
// name. A quoted name may contain a tilde.
WideString PreviewPlaceholderName(const WideString& Placeholder) {
  const std::size_t eq = Placeholder.find(u'=');
  if (eq == WideString::npos) return WideString();
  std::size_t i = eq + 1;
  while (i < Placeholder.size() && Placeholder[i] == u' ') ++i;
  if (i < Placeholder.size() && (Placeholder[i] == u'"' || Placeholder[i] == u'\'')) {
    const std::size_t close = Placeholder.find(Placeholder[i], i + 1);
    return Placeholder.substr(i + 1, close == WideString::npos ? WideString::npos : close - i - 1);
  }
  const std::size_t tilde = Placeholder.find(u'~', i);
  return Placeholder.substr(i, tilde == WideString::npos ? WideString::npos : tilde - i);
}

// Makes plain text fit for HTML. Only the carriage return becomes a line break tag and the line
// feed passes through, so a CR LF pair gives one break and not two.
WideString EscapePreviewValue(const WideString& Value) {
  WideString out;
  out.reserve(Value.size());
  for (char16_t c : Value) {
    switch (c) {
      case u'&': out += u"&amp;"; break;
      case u'<': out += u"&lt;"; break;
      case u'>': out += u"&gt;"; break;
      case u'"': out += u"&quot;"; break;
      case u'\r': out += u"<br>"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

WideString ExpandPreviewLine(const WideString& Line, const std::function<WideString(const WideString&)>& FieldText) {
  return ExpandPreviewLineHtml(Line,
                               [&FieldText](const WideString& Name) { return EscapePreviewValue(FieldText(Name)); });
}

WideString ExpandPreviewLineHtml(const WideString& Line,
                                 const std::function<WideString(const WideString&)>& FieldHtml) {
  WideString line = Line;
  std::size_t p = FindFieldMark(line, 0);
  while (p != WideString::npos) {
    // The closing bar is sought from p + 1 because the mark itself begins with a bar. Without a
    // closing bar the rest of the line stays as it is.
    const std::size_t c = line.find(u'|', p + 1);
    if (c == WideString::npos) break;
    const WideString placeholder = line.substr(p, c - p + 1);
    const WideString value = FieldHtml(PreviewPlaceholderName(placeholder));
    line.replace(p, placeholder.size(), value);
    // The search goes on behind the inserted value, so field text that happens to contain a
    // placeholder is shown and not expanded. With p = 3 and a value of 5 characters it resumes at
    // 8.
    p = FindFieldMark(line, p + value.size());
  }
  return line;
}

// Lines is emptied first, so a file that cannot be opened leaves no lines of an earlier template
// behind. The byte order mark decides the encoding; a file without one is read in the system's
// ANSI code page, so a UTF-8 template with non-ASCII letters needs its mark.
bool ReadPreviewTemplate(const AnsiString& Path, std::vector<WideString>& Lines) {
  Lines.clear();
  // Binary mode keeps the byte order mark and the line ends as they are in the file; a translation
  // would upset UTF-16 text.
  std::ifstream in(Path.c_str(), std::ios::binary);
  if (!in) return false;
  const AnsiString bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  WideString text;
  auto starts = [&bytes](const char* Mark) { return bytes.rfind(Mark, 0) == 0; };
  if (starts("\xEF\xBB\xBF"))
    text = UTF8Decode(bytes.substr(3));
  else if (starts("\xFF\xFE"))
    text = Utf16(bytes, 2, false);
  else if (starts("\xFE\xFF"))
    text = Utf16(bytes, 2, true);
  else
    text = SystemAnsiToWide(bytes);
  WideString line;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == u'\r' || c == u'\n') {
      Lines.push_back(line);
      line.clear();
      // Skips the line feed of a CR LF pair, which would otherwise add an empty line after each
      // real one.
      if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    } else {
      line.push_back(c);
    }
  }
  // Adds a last line that has no line end. A text that ends in one gets no extra empty line.
  if (!line.empty()) Lines.push_back(line);
  return true;
}

WideString BuildPreviewCard(const std::vector<WideString>& Lines,
                            const std::function<WideString(const WideString&)>& FieldText) {
  return BuildPreviewCardHtml(Lines,
                              [&FieldText](const WideString& Name) { return EscapePreviewValue(FieldText(Name)); });
}

// Lines are expanded one at a time, so a placeholder has to begin and end on the same line.
WideString BuildPreviewCardHtml(const std::vector<WideString>& Lines,
                                const std::function<WideString(const WideString&)>& FieldHtml) {
  WideString card;
  for (std::size_t i = 0; i < Lines.size(); ++i) {
    if (i > 0) card += u"\r\n";
    card += ExpandPreviewLineHtml(Lines[i], FieldHtml);
  }
  return card;
}

// The path is escaped because file names may contain characters such as the ampersand.
WideString MissingPreviewTemplatePage(const WideString& FullPath) {
  return u"<body bgcolor=\"Window\" text=\"WindowText\" leftmargin=20 marginwidth=20><p><font size=2>Preview Card "
         u"file<br><b>" +
         EscapePreviewValue(FullPath) + u"</b><br>cannot be found.<br></p></body>";
}

// An unlisted type falls back to the plain "Details.html"; type 0 has a template of its own,
// "Details_General.html".
AnsiString VaultPreviewTemplate(Integer ItemType) {
  const char* suffix = "";
  switch (ItemType) {
    case 0: suffix = "_General"; break;
    case 20: suffix = "_ATMCashCard"; break;
    case 30: suffix = "_Banking"; break;
    case 40: suffix = "_CreditCard"; break;
    case 50: suffix = "_OfficeAndBusiness"; break;
    case 60: suffix = "_Software"; break;
    case 70: suffix = "_Website"; break;
    default: break;
  }
  return AnsiString("PreviewCards/Vault/Details") + suffix + ".html";
}

// Unlike the vault's version this has no fallback: an unlisted type gives an empty string, which
// the caller has to expect.
AnsiString ResourcePreviewTemplate(Integer ItemType) {
  switch (ItemType) {
    case 0: return "PreviewCards/Resources/Details.html";
    case 20: return "PreviewCards/Resources/ProductDetails.html";
    case 30: return "PreviewCards/Resources/ServiceDetails.html";
    default: return AnsiString();
  }
}

// The order of the checks matters. Masking comes before the table is touched, and the mask's fixed
// length tells nothing about the value. The resource names that stand for looked-up texts come
// before the test for missing columns, which would otherwise report them as unknown when the table
// has no such column.
WideString PreviewFieldText(TPreviewTexts Kind, TPlixDBTable& Table, const WideString& Column, bool HidePasswords,
                            const std::function<WideString(const char* Table, Integer Id)>& Lookup) {
  if (Kind == TPreviewTexts::Vault && HidePasswords &&
      (Column == u"UserName" || Column == u"Password" || Column == u"Password2"))
    return u"***************";
  const AnsiString name = UTF8Encode(Column);
  if (Kind == TPreviewTexts::Resources) {
    // Follows an id column to its name in another table. A missing column, an id of 0 or less, or
    // an empty Lookup gives an empty text.
    auto lookup = [&](const char* Source, const char* LookupTable) -> WideString {
      const Integer id = Table.FieldExists(Source) ? Table.GetInteger(Source) : 0;
      return id > 0 && Lookup ? Lookup(LookupTable, id) : WideString();
    };
    if (Column == u"TypeName") return lookup("GenericType", "ResourceTypes");
    if (Column == u"CategoryName") return lookup("GenericCategory", "ResourceCategories");
    if (Column == u"ProductStatus") {
      // The -1 keeps a missing column apart from status 0, which would show as "For Sale".
      const Integer status = Table.FieldExists("ProductStatus") ? Table.GetInteger("ProductStatus") : -1;
      switch (status) {
        case 0: return u"For Sale";
        case 1: return u"Promotional";
        case 2: return u"Inactive";
        default: return WideString();
      }
    }
  }
  if (!Table.FieldExists(name)) return u"Unknown Field:" + Column;
  switch (Table.GetFieldDataType(name)) {
    case ftFloat:
    case ftCurrency:
    case ftBCD:
      return UTF8Decode(FloatToStrF(Table.GetFloat(name), Kind == TPreviewTexts::Resources ? ffNumber : ffCurrency,
                                    18, 2));
    case ftDate:
    case ftTime:
    case ftDateTime: {
      const TDateTime value = Table.GetDateTime(name);
      // Values up to 1.0 count as no date, so a date stored as 0 leaves its place on the card
      // empty.
      return value > 1.0 ? UTF8Decode(DateTimeToShortText(value)) : WideString();
    }
    case ftMemo:
    case ftFmtMemo:
    case ftWideMemo: return Table.GetWideMemo(name);
    default: return Table.GetWideString(name);
  }
}
