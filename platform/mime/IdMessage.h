// The MIME message object: a mail message read from or written to its text
// form (RFC 5322 headers, MIME body), backed by GMime.
//
// Reading with decoding (NoDecode false) fills the header fields, the header
// list and the flat part list: transfer encodings are undone, attachments go
// to temporary files owned by their parts, a multipart message's preamble is
// its Body. Reading without decoding fills the header fields and the header
// list and keeps the body raw in Body, with no parts. Broken input never
// raises: what can be read is kept.
//
// Writing starts from the header list: a header that came with a loaded
// message stays as it was unless its field changed; the fields write the
// standard headers; ExtraHeaders come last and replace any header of the
// same name. Lines end with CR LF.
#pragma once

#include <functional>
#include <memory>

#include "platform/mime/IdEMailAddress.h"
#include "platform/mime/IdHeaderList.h"
#include "platform/mime/IdMessageParts.h"

class TStream;

// 0 highest .. 4 lowest; written as X-Priority 1..5 (with Priority and
// Importance) unless normal.
enum TIdMessagePriority { mpHighest = 0, mpHigh = 1, mpNormal = 2, mpLow = 3, mpLowest = 4 };
// meMIME always writes MIME-Version; meDefault only when the message needs
// MIME (parts, a non-plain type, a transfer encoding).
enum TIdMessageEncoding { meDefault, meMIME };

// Asked before header texts outside ASCII are written as encoded words:
// VHeaderEncoding 'B' (Base64) or 'Q', VCharSet the charset the text is
// converted to. Without a handler: 'B' and "UTF-8".
using TIdInitializeIsoEvent = std::function<void(AnsiChar& VHeaderEncoding, AnsiString& VCharSet)>;

class TIdMessage {
public:
  TIdMessage();
  ~TIdMessage();
  TIdMessage(const TIdMessage&) = delete;
  TIdMessage& operator=(const TIdMessage&) = delete;

  // Reads the stream's remaining bytes. A trailing end-of-data mark (an empty
  // line, then a line holding a single full stop, and nothing but blank lines
  // after it) is not part of the message. The message is cleared first.
  void LoadFromStream(TStream& Stream);
  // Raises EFOpenError when the file cannot be opened.
  void LoadFromFile(const AnsiString& FileName);
  void LoadFromBytes(const AnsiString& Bytes);
  void SaveToStream(TStream& Stream);
  // Raises EFCreateError when the file cannot be created.
  void SaveToFile(const AnsiString& FileName);
  AnsiString SaveToBytes();

  // Empties everything: fields, lists, body and parts (their files go too).
  void Clear();
  void ClearHeader();
  void ClearBody();

  // Reading: false decodes the body into parts; true keeps it raw.
  bool NoDecode = false;
  // Writing: false applies transfer encodings to the body; true writes the
  // body lines as they are under the ContentTransferEncoding given.
  bool NoEncode = false;

  TIdEMailAddressItem From;
  // Every address of the From header as read (From is its first). Writing
  // uses From.
  TIdEMailAddressList FromList;
  TIdEMailAddressList Recipients;
  TIdEMailAddressList CCList;
  TIdEMailAddressList BccList;
  TIdEMailAddressList ReplyTo;
  WideString Subject;
  // Local time; 0 when the message has no readable date.
  TDateTime Date = 0;
  AnsiString MsgId;
  AnsiString InReplyTo;
  TIdMessagePriority Priority = mpNormal;
  // As TIdMessagePart::ContentType: parameters other than charset and
  // boundary stay in it, written as given.
  AnsiString ContentType;
  AnsiString CharSet;
  AnsiString ContentTransferEncoding;
  TIdMessageEncoding Encoding = meDefault;
  TIdInitializeIsoEvent OnInitializeISO;

  // The header lines as read (see TIdHeaderList); the base of the written
  // header.
  TIdHeaderList Headers;
  // Headers added by the program, written after the others; a name here
  // replaces every header of that name.
  TIdHeaderList ExtraHeaders;
  // A single-part message's text (bytes after the transfer decoding), a
  // multipart message's preamble, or the raw body read without decoding.
  TStringList Body;
  TIdMessageParts MessageParts;

  struct TFieldSnapshot;

private:
  void Parse(const AnsiString& Bytes);
  AnsiString Compose();

  std::unique_ptr<TFieldSnapshot> FLoaded;  // the fields as read, for writing
  AnsiString FBoundary;                     // the top-level boundary as read
  AnsiString FLoadedPreamble;
  bool FRawBody = false;
};
