// The message templates outside any window: the reply, forward and new-mail
// template files of the "Defaults" folder with their seeds in "System", the
// placeholders they hold and their values, the subject prefixes of the
// editor's own reply and forward, and the kinds of attachment by file name.
#pragma once

#include <array>

#include "platform/rtl/Types.h"

class TCustomRVData;
class TIdMessage;

// The placeholders, in the order of TMailTemplateFields.
enum TMailTemplateField {
  mtfCurrentTimeAndDate,
  mtfCurrentDateOnly,
  mtfCurrentTimeOnly,
  mtfMailTimeAndDate,
  mtfMailDateAndTime,
  mtfMailDateOnly,
  mtfMailTimeOnly,
  mtfSenderName,
  mtfSenderAddress,
  mtfSender,
  mtfRecipient,
  mtfSubject,
  mtfFieldCount
};
extern const char16_t* const MailTemplatePlaceholders[mtfFieldCount];

// The value of each placeholder.
struct TMailTemplateFields {
  std::array<WideString, mtfFieldCount> Values;
};

// The window texts the values are taken from.
struct TMailTemplateSource {
  WideString From;
  WideString To;
  WideString Subject;
};

// The three "Current" values from Now in the long time and long date
// formats; every other value empty (the new-mail template).
TMailTemplateFields NewMailTemplateFields(TDateTime Now);
// The values of a reply header: the message's date, its Reply-To, From list
// or From address as sender, its recipients (else the From field).
TMailTemplateFields ReplyTemplateFields(const TIdMessage& Message, const TMailTemplateSource& Window, TDateTime Now);
// The values of a forward header: the To field split into name and address.
TMailTemplateFields ForwardTemplateFields(const TIdMessage& Message, const TMailTemplateSource& Window, TDateTime Now);

// Every placeholder replaced, all occurrences, ignoring case.
WideString ReplaceMailTemplateFields(const WideString& Text, const TMailTemplateFields& Fields);
// The same in every text item of a rich document, table cells included.
void ReplaceMailTemplateFieldsInRichText(TCustomRVData& Data, const TMailTemplateFields& Fields);

// 60 hyphens, "On |~MailTimeAndDate~|, |~Sender~| wrote:", 60 hyphens,
// joined by CR LF.
WideString MailDefaultHeaderText();
// "Dear NAME,", three empty lines, "With kindest regards,", "Your Name",
// each line ended by CR LF.
WideString MailDefaultNewMailText();

// The template file FileName of DefaultsFolder; when it is missing and
// SystemFolder holds Seed, the folder is made and the seed copied there
// (copy errors ignored). Empty when the file does not exist afterwards.
AnsiString EnsureMailTemplateFile(const AnsiString& DefaultsFolder, const AnsiString& SystemFolder,
                                  const char* FileName, const char* Seed);
// A plain template's text: a byte order mark selects UTF-16 or UTF-8,
// otherwise valid UTF-8 is read as such and anything else as the ANSI code
// page. False when the file cannot be read.
bool ReadMailTemplateText(const AnsiString& FileName, WideString& Text);

// "Re: " + Subject unless "Re:" occurs in it, ignoring case.
WideString MailReplySubject(const WideString& Subject);
// "FW: " + Subject unless "FW:" occurs in it, ignoring case.
WideString MailForwardSubject(const WideString& Subject);

// The kind of an attachment by the lower-case extension of its name: 0
// other, 1 picture, 2 text, 3 document or source, 4 program or script, 5
// archive, 6 contact card, 7 calendar.
Integer MailAttachmentKind(const WideString& FileName);
// Whether a picture of that name is loaded into the preview when added.
bool MailAttachmentPreviewOnAdd(const WideString& FileName);
// The file name without folder and without / | \ < > ? * : and '"'.
WideString MailCleanAttachmentName(const WideString& FileName);
