/*
 * Fills the placeholders of mail templates and supplies the small text and file name rules that go
 * with writing a mail. One of three builders (new mail, reply, forward) makes a table of values
 * indexed by field, which is then applied either to plain text or to the items of a rich-text
 * document. Template files are copied from a seed when absent and read with their encoding
 * detected. The remaining functions give default texts, prefix subjects, and classify or clean
 * attachment names.
 */
#include "sections/mail/MailTemplates.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "datamodule/utils/Charsets.h"
#include "datamodule/utils/vx_utils.h"
#include "platform/mime/IdMessage.h"
#include "platform/richview/RVData.h"
#include "platform/richview/RVTable.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unicode.h"

// Entry i is replaced by Values[i], so this order must stay in step with the mtf field constants.
const char16_t* const MailTemplatePlaceholders[mtfFieldCount] = {
    u"|~CurrentTimeAndDate~|", u"|~CurrentDateOnly~|", u"|~CurrentTimeOnly~|", u"|~MailTimeAndDate~|",
    u"|~MailDateAndTime~|",    u"|~MailDateOnly~|",    u"|~MailTimeOnly~|",    u"|~SenderName~|",
    u"|~SenderAddress~|",      u"|~Sender~|",          u"|~Recipient~|",       u"|~Subject~|"};

namespace {

WideString TplLongDate(TDateTime Value) { return UTF8Decode(FormatDateTime("dddddd", Value)); }
WideString TplLongTime(TDateTime Value) { return UTF8Decode(FormatDateTime("tt", Value)); }

void TplSetDates(TMailTemplateFields& Fields, TDateTime Now, const TIdMessage* Message) {
  Fields.Values[mtfCurrentTimeAndDate] = TplLongTime(Now) + u" " + TplLongDate(Now);
  Fields.Values[mtfCurrentDateOnly] = TplLongDate(Now);
  Fields.Values[mtfCurrentTimeOnly] = TplLongTime(Now);
  // Without a message the mail date fields keep their initial values; only the current date and
  // time are filled in.
  if (Message == nullptr) return;
  const TDateTime date = Message->Date;
  Fields.Values[mtfMailTimeAndDate] = TplLongTime(date) + u", " + TplLongDate(date);
  Fields.Values[mtfMailDateAndTime] = TplLongDate(date) + u", " + TplLongTime(date);
  Fields.Values[mtfMailDateOnly] = TplLongDate(date);
  Fields.Values[mtfMailTimeOnly] = TplLongTime(date);
}

bool TplContainsNoCase(const WideString& Text, const char16_t* Part) {
  return WideUpperCase(Text).find(WideUpperCase(Part)) != WideString::npos;
}

// From skips the byte order mark. Bytes 20 AC give U+20AC in big-endian order, and an odd last
// byte is dropped. Surrogate pairs pass through as their two units.
WideString TplDecodeUtf16(const std::string& Bytes, std::size_t From, bool BigEndian) {
  WideString out;
  for (std::size_t i = From; i + 1 < Bytes.size(); i += 2) {
    const auto a = static_cast<unsigned char>(Bytes[i]), b = static_cast<unsigned char>(Bytes[i + 1]);
    out += static_cast<char16_t>(BigEndian ? (a << 8 | b) : (b << 8 | a));
  }
  return out;
}

}  // namespace

TMailTemplateFields NewMailTemplateFields(TDateTime Now) {
  TMailTemplateFields fields;
  TplSetDates(fields, Now, nullptr);
  return fields;
}

// Name and address both take the whole To text of the reply, unlike a forward, which splits it.
// Sender prefers the message's first Reply-To address, then its From list, then the single From;
// Recipient falls back to the window's From when the message names no recipients.
TMailTemplateFields ReplyTemplateFields(const TIdMessage& Message, const TMailTemplateSource& Window, TDateTime Now) {
  TMailTemplateFields fields;
  TplSetDates(fields, Now, &Message);
  fields.Values[mtfSenderName] = Window.To;
  fields.Values[mtfSenderAddress] = Window.To;
  if (Message.ReplyTo.Count() > 0)
    fields.Values[mtfSender] = Message.ReplyTo.Items(0)->Address;
  else if (Message.FromList.Count() > 0)
    fields.Values[mtfSender] = Message.FromList.Items(0)->Address;
  else
    fields.Values[mtfSender] = Message.From.Address;
  fields.Values[mtfRecipient] = Message.Recipients.Count() > 0 ? Message.Recipients.EMailAddresses() : Window.From;
  fields.Values[mtfSubject] = Window.Subject;
  return fields;
}

TMailTemplateFields ForwardTemplateFields(const TIdMessage& Message, const TMailTemplateSource& Window,
                                          TDateTime Now) {
  TMailTemplateFields fields;
  TplSetDates(fields, Now, &Message);
  WideString name, address;
  SplitNameAndAddress(Window.To, name, address);
  fields.Values[mtfSenderName] = name;
  fields.Values[mtfSenderAddress] = address;
  fields.Values[mtfSender] = Window.To;
  fields.Values[mtfRecipient] = Window.From;
  fields.Values[mtfSubject] = Window.Subject;
  return fields;
}

// Case is ignored, so "|~subject~|" works too. The closing "~|" is part of each pattern, which
// keeps "|~Sender~|" from matching inside "|~SenderName~|".
WideString ReplaceMailTemplateFields(const WideString& Text, const TMailTemplateFields& Fields) {
  WideString out = Text;
  for (Integer i = 0; i < mtfFieldCount; ++i)
    out = StringReplace(out, MailTemplatePlaceholders[i], Fields.Values[static_cast<std::size_t>(i)],
                        rfReplaceAll | rfIgnoreCase);
  return out;
}

// Each text item is searched on its own, so a placeholder must lie within a single item to be
// found. Table cells are documents themselves and are handled by recursion, which also reaches
// nested tables.
void ReplaceMailTemplateFieldsInRichText(TCustomRVData& Data, const TMailTemplateFields& Fields) {
  for (Integer i = 0; i < Data.ItemCount(); ++i) {
    const TRVItemKind kind = Data.GetItemKind(i);
    if (kind == rvkText) {
      const WideString text = Data.GetItemTextW(i);
      const WideString replaced = ReplaceMailTemplateFields(text, Fields);
      // Unchanged items are not written back.
      if (replaced != text) Data.SetItemTextW(i, replaced);
    } else if (kind == rvkTable) {
      TRVTableItemInfo* table = Data.GetItem(i).Table.get();
      if (table == nullptr) continue;
      for (Integer r = 0; r < table->RowCount(); ++r)
        for (Integer c = 0; c < table->ColCount(); ++c)
          if (TRVTableCellData* cell = table->Cells(r, c)) ReplaceMailTemplateFieldsInRichText(*cell, Fields);
    }
  }
}

// The placeholders here need the values of a message, so this text belongs with the reply or
// forward fields, not with those of a new mail.
WideString MailDefaultHeaderText() {
  const WideString line(60, u'-');
  return line + u"\r\nOn |~MailTimeAndDate~|, |~Sender~| wrote:\r\n" + line;
}

WideString MailDefaultNewMailText() {
  return u"Dear NAME,\r\n\r\n\r\n\r\nWith kindest regards,\r\nYour Name\r\n";
}

// An existing file is never overwritten, so edits to a template survive. Errors in creating the
// folder or copying are not examined one by one: the last check decides, and an empty result means
// there is no usable file.
AnsiString EnsureMailTemplateFile(const AnsiString& DefaultsFolder, const AnsiString& SystemFolder,
                                  const char* FileName, const char* Seed) {
  namespace fs = std::filesystem;
  if (DefaultsFolder.empty()) return AnsiString();
  const fs::path file = fs::path(DefaultsFolder) / FileName;
  std::error_code error;
  if (!fs::exists(file, error) && !SystemFolder.empty()) {
    const fs::path seed = fs::path(SystemFolder) / "System" / Seed;
    if (fs::is_regular_file(seed, error)) {
      fs::create_directories(file.parent_path(), error);
      fs::copy_file(seed, file, error);
    }
  }
  return fs::is_regular_file(file, error) ? AnsiString(file.string()) : AnsiString();
}

// Text is left untouched when the file cannot be opened; an empty file succeeds with empty text.
bool ReadMailTemplateText(const AnsiString& FileName, WideString& Text) {
  std::ifstream in(FileName, std::ios::binary);
  if (!in) return false;
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto starts = [&](const char* Mark, std::size_t Size) { return bytes.size() >= Size && bytes.compare(0, Size, Mark, Size) == 0; };
  if (starts("\xFF\xFE", 2)) {
    Text = TplDecodeUtf16(bytes, 2, false);
  } else if (starts("\xFE\xFF", 2)) {
    Text = TplDecodeUtf16(bytes, 2, true);
  } else if (starts("\xEF\xBB\xBF", 3)) {
    Text = UTF8Decode(bytes.substr(3));
  } else {
    // No mark: ANSI; text already in UTF-8 (as this port writes) reads as
    // such, since it would otherwise turn into mojibake.
    const WideString utf8 = UTF8Decode(bytes);
    // Only valid UTF-8 survives decoding and encoding unchanged: C3 A9 comes back the same and
    // reads as one letter, while a lone E9 does not and goes through the ANSI code page.
    Text = UTF8Encode(utf8) == bytes ? utf8 : CodePageToWide(bytes, SystemAnsiCodePage);
  }
  return true;
}

// The mark counts anywhere in the subject and in any case: "FW: RE: Plan" stays as it is, "Plan"
// becomes "Re: Plan".
WideString MailReplySubject(const WideString& Subject) {
  return TplContainsNoCase(Subject, u"Re:") ? Subject : u"Re: " + Subject;
}

WideString MailForwardSubject(const WideString& Subject) {
  return TplContainsNoCase(Subject, u"FW:") ? Subject : u"FW: " + Subject;
}

Integer MailAttachmentKind(const WideString& FileName) {
  const std::size_t dot = FileName.rfind(u'.');
  const std::size_t slash = FileName.find_last_of(u"/\\");
  // A dot before the last slash belongs to a folder, so "my.dir/readme" has no extension and gives
  // 0, as an unlisted extension does.
  if (dot == WideString::npos || (slash != WideString::npos && dot < slash)) return 0;
  const WideString ext = WideLowerCase(FileName.substr(dot));
  static const struct {
    Integer Kind;
    std::initializer_list<const char16_t*> Extensions;
  } kinds[] = {
      {1, {u".bmp", u".dib", u".png", u".gif", u".tif", u".jpg", u".ico", u".jpeg"}},
      {2, {u".txt"}},
      {3, {u".htm", u".html", u".eml", u".mht", u".rtf", u".rvf", u".php", u".pas", u".h", u".cpp", u".xml", u".jtl"}},
      {4, {u".exe", u".com", u".scr", u".js"}},
      {5, {u".rar", u".zip", u".arc", u".gz"}},
      {6, {u".vcf", u".vcard"}},
      {7, {u".vcs", u".ics"}},
  };
  Integer kind = 0;
  for (const auto& row : kinds)
    for (const char16_t* e : row.Extensions)
      if (ext == e) kind = row.Kind;
  return kind;
}

// Narrower than kind 1 of MailAttachmentKind: .tif and .ico are left out. No slash test is needed,
// since a dot in a folder name yields an "extension" containing the slash, which matches nothing.
bool MailAttachmentPreviewOnAdd(const WideString& FileName) {
  const std::size_t dot = FileName.rfind(u'.');
  if (dot == WideString::npos) return false;
  const WideString ext = WideLowerCase(FileName.substr(dot));
  for (const char16_t* e : {u".bmp", u".dib", u".png", u".gif", u".jpg", u".jpeg"})
    if (ext == e) return true;
  return false;
}

// Cuts the path, then drops characters Windows does not allow in file names: "C:\tmp\a?b.txt"
// becomes "ab.txt". The result is empty when the name ends in a slash or holds nothing else.
WideString MailCleanAttachmentName(const WideString& FileName) {
  const std::size_t slash = FileName.find_last_of(u"/\\");
  const WideString name = slash == WideString::npos ? FileName : FileName.substr(slash + 1);
  WideString out;
  for (char16_t c : name)
    if (WideString(u"/|\\<>?*:\"").find(c) == WideString::npos) out += c;
  return out;
}
