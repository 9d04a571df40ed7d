/*
 * Reads a mail message from bytes into fields, a text body and a flat list of parts, and composes
 * the bytes again. Parse splits the header itself, leaves the body's structure to GMime and keeps
 * a snapshot of the fields in FLoaded. Compose compares the fields with that snapshot: headers of
 * unchanged fields go out in their original lines, changed ones are built anew, and headers named
 * in ExtraHeaders take the place of both. ParentPart links the flat parts into a tree, which
 * Compose rebuilds before writing.
 */
#include "platform/mime/IdMessage.h"

#include <gmime/gmime.h>

#include <atomic>
#include <functional>
#include <random>

#include "platform/mime/MimeCoding.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unicode.h"
#include "platform/win/FileStream.h"

using namespace vxmime;

// The fields as they were read, so that writing keeps every header whose
// field nothing changed exactly as it came.
struct TIdMessage::TFieldSnapshot {
  TIdEMailAddressItem From;
  TIdEMailAddressList Recipients, CCList, BccList, ReplyTo;
  WideString Subject;
  TDateTime Date = 0;
  AnsiString MsgId, InReplyTo;
  TIdMessagePriority Priority = mpNormal;
  AnsiString ContentType, CharSet, ContentTransferEncoding;
};

namespace {

const char* const CRLF = "\r\n";

// Splits at CR LF and at a bare LF; a line end after the last line makes no
// empty line. A lone CR stays inside its line.
void SplitLines(const AnsiString& bytes, TStrings& lines) {
  lines.BeginUpdate();
  std::size_t p = 0;
  while (p < bytes.size()) {
    auto lf = bytes.find('\n', p);
    if (lf == AnsiString::npos) lf = bytes.size();
    std::size_t end = lf;
    // A CR is dropped only when an LF follows it; one at the very end of the data has none and
    // stays in its line.
    if (end > p && lf < bytes.size() && bytes[end - 1] == '\r') --end;
    lines.Add(bytes.substr(p, end - p));
    p = lf + 1;
  }
  lines.EndUpdate();
}

// No line end follows the last line, so callers add their own CR LF. A single empty line gives the
// same empty text as no lines at all.
AnsiString JoinLines(const TStrings& lines) {
  AnsiString text;
  for (Integer i = 0; i < lines.Count(); ++i) {
    if (i > 0) text += CRLF;
    text += lines.Get(i);
  }
  return text;
}

// An empty line, then a line holding a single full stop, then nothing but
// blank lines: the end-of-data mark that callers put after a message.
AnsiString WithoutEndOfDataMark(const AnsiString& bytes) {
  std::size_t end = bytes.size();
  while (end > 0 && (bytes[end - 1] == '\r' || bytes[end - 1] == '\n' || bytes[end - 1] == ' ' ||
                     bytes[end - 1] == '\t'))
    --end;
  // The last visible character decides first: text ending in "The end." passes this test but fails
  // the next, because its full stop does not start a line.
  if (end == 0 || bytes[end - 1] != '.') return bytes;
  std::size_t dot = end - 1;
  if (dot == 0 || bytes[dot - 1] != '\n') return bytes;
  std::size_t cut = dot;  // the "." line starts here
  std::size_t prev = cut - 1;  // the LF ending the line above
  if (prev > 0 && bytes[prev - 1] == '\r') --prev;
  // The line above must be empty.
  if (prev == 0 || bytes[prev - 1] != '\n') return bytes;
  // Keeps the line end of the last real line: for "Hi", CR LF, CR LF, ".", CR LF the dot is at 6,
  // prev goes from 5 to 4, and the first 4 bytes, "Hi" with its CR LF, remain.
  return bytes.substr(0, prev);
}

AnsiString Lower(const AnsiString& s) { return LowerCase(s); }

bool StartsWithText(const AnsiString& s, const char* prefix) {
  const AnsiString p(prefix);
  return s.size() >= p.size() && SameText(s.substr(0, p.size()), p);
}

TIdMessagePriority PriorityOfHeaders(const TIdHeaderList& headers) {
  const AnsiString x = Trim(headers.Values("X-Priority"));
  // Only the first character counts, so "1 (Highest)" gives value 0. This relies on the
  // enumeration starting at 0 in the order of the X-Priority levels, as the table in Compose does
  // too. Importance is asked only when no digit from 1 to 5 stands here.
  if (!x.empty() && x[0] >= '1' && x[0] <= '5') return static_cast<TIdMessagePriority>(x[0] - '1');
  const AnsiString importance = Lower(Trim(headers.Values("Importance")));
  if (importance == "high") return mpHigh;
  if (importance == "low") return mpLow;
  return mpNormal;
}

// The result is not compared with the content; it relies on 24 random hex digits. The "=_" at its
// start cannot occur in quoted-printable text, where "=" is followed by hex digits or a line end,
// nor in base64, which has no underscore.
AnsiString NewBoundary() {
  static std::atomic<unsigned> counter{0};
  std::random_device device;
  // The counter goes into the seed so that two calls differ even if random_device repeats its
  // values.
  std::mt19937_64 generator((static_cast<std::uint64_t>(device()) << 32) ^ device() ^ ++counter);
  static const char hex[] = "0123456789abcdef";
  AnsiString b = "=_vx_";
  for (int i = 0; i < 24; ++i) b += hex[generator() & 15];
  return b;
}

// Folds a header of comma-separated items at the commas so that lines stay
// near 78 characters.
AnsiString FoldList(const AnsiString& name, const std::vector<AnsiString>& items) {
  AnsiString out = name + ": ";
  std::size_t lineLength = out.size();
  for (std::size_t i = 0; i < items.size(); ++i) {
    AnsiString item = items[i] + (i + 1 < items.size() ? "," : "");
    // An item may already hold line breaks of its own. What must fit on the current line is then
    // only its part up to the first break.
    const auto firstBreak = item.find('\r');
    const std::size_t firstLength = firstBreak == AnsiString::npos ? item.size() : firstBreak;
    if (i > 0) {
      // With "To: " and a first item of 41 characters, comma included, the line stands at 45. A
      // second item of 33 would make 79 and starts a new line; one of 32 stays. The first item is
      // never moved off the name's line.
      if (lineLength + 1 + firstLength > 78) {
        out += "\r\n\t";
        lineLength = 1;
      } else {
        out += ' ';
        ++lineLength;
      }
    }
    out += item;
    const auto lastBreak = item.rfind('\n');
    // After an item with breaks of its own, the current line holds only what follows the last of
    // them.
    lineLength = lastBreak == AnsiString::npos ? lineLength + item.size() : item.size() - lastBreak - 1;
  }
  return out;
}

// Plain text folded at blanks to about 78 characters.
AnsiString FoldText(const AnsiString& name, const AnsiString& value) {
  AnsiString out = name + ": ";
  std::size_t lineLength = out.size();
  std::size_t p = 0;
  while (p < value.size()) {
    // Searching from p + 1 leaves the blank at the front of the word it precedes. When the word
    // moves to a new line, that blank marks the continuation, so folding adds only the line break
    // and unfolding restores the value.
    auto blank = value.find(' ', p + 1);
    if (blank == AnsiString::npos) blank = value.size();
    const AnsiString word = value.substr(p, blank - p);  // with its leading blank
    // In a run of blanks a word can be a lone blank; it stays on the current line, since a
    // continuation line must not consist of blanks alone. The first word stays beside the name
    // however long it is.
    if (p > 0 && lineLength + word.size() > 78 && word.size() > 1) {
      out += "\r\n";
      lineLength = 0;
    }
    out += word;
    lineLength += word.size();
    p = blank;
  }
  return out;
}

bool IsTextSafe(const AnsiString& data, bool allowEightBit) {
  std::size_t lineLength = 0;
  // Unsigned, because bytes from 0x80 up would be negative where char is signed and would miss the
  // test below.
  for (unsigned char c : data) {
    if (c == '\0') return false;
    if (!allowEightBit && c >= 0x80) return false;
    if (c == '\n') {
      lineLength = 0;
    } else if (++lineLength > 998) {
      return false;
    }
  }
  return true;
}

// The bytes of a text body under a transfer encoding: the one given when the
// data allows it, else 7bit for short ASCII lines and quoted-printable for
// anything else. Encoding holds the name written.
AnsiString EncodeTextBody(const TStrings& lines, const AnsiString& given, AnsiString& encoding) {
  const AnsiString data = JoinLines(lines);
  const AnsiString want = Lower(Trim(given));
  if (want == "base64") {
    encoding = "base64";
    return EncodeBase64Lines(data);
  }
  // A request for 7bit is held to ASCII, while 8bit and binary let high bytes through. Data that
  // breaks the request falls to the choices below, so "7bit" with an accented letter ends as
  // quoted-printable.
  if ((want == "8bit" || want == "binary" || want == "7bit") && IsTextSafe(data, want != "7bit")) {
    encoding = want;
    return data;
  }
  // A request for quoted-printable is honoured even where plain ASCII would do.
  if (want != "quoted-printable" && IsTextSafe(data, false)) {
    encoding = "7bit";
    return data;
  }
  encoding = "quoted-printable";
  // The quoted-printable encoder gets the lines joined by a bare LF, unlike base64 above, which
  // encodes the text with its CR LF.
  AnsiString lf;
  for (Integer i = 0; i < lines.Count(); ++i) {
    if (i > 0) lf += '\n';
    lf += lines.Get(i);
  }
  return EncodeQuotedPrintableLines(lf);
}

AnsiString WithCharset(const AnsiString& contentType, const AnsiString& charset) {
  // A charset already inside the content type wins over the separate one. Otherwise "text/plain"
  // with utf-8 becomes "text/plain; charset=utf-8", and a charset holding one of the special
  // characters is put in quotes.
  if (charset.empty() || !ParseContentType(contentType).CharSet.empty()) return contentType;
  return contentType + "; charset=" + (charset.find_first_of(" ()<>@,;:\\\"/[]?=") == AnsiString::npos
                                           ? charset
                                           : "\"" + charset + "\"");
}

AnsiString OrEmpty(const char* s) { return s ? AnsiString(s) : AnsiString(); }

AnsiString HeaderOf(GMimeObject* object, const char* name) {
  return Trim(OrEmpty(g_mime_object_get_header(object, name)));
}

AnsiString StreamBytes(GMimeStream* stream) {
  // The array belongs to the stream, so the bytes are copied out and the caller may release the
  // stream afterwards.
  GByteArray* array = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(stream));
  return array ? AnsiString(reinterpret_cast<const char*>(array->data), array->len) : AnsiString();
}

}  // namespace

// Parse calls GMime directly, so the library must be set up before a message can be used.
TIdMessage::TIdMessage() { EnsureGMime(); }

// Defined here, where TFieldSnapshot is a complete type, as deleting the snapshot requires.
TIdMessage::~TIdMessage() = default;

void TIdMessage::Clear() {
  ClearHeader();
  ClearBody();
}

void TIdMessage::ClearHeader() {
  From.Clear();
  FromList.Clear();
  Recipients.Clear();
  CCList.Clear();
  BccList.Clear();
  ReplyTo.Clear();
  Subject.clear();
  Date = 0;
  MsgId.clear();
  InReplyTo.clear();
  Priority = mpNormal;
  ContentType.clear();
  CharSet.clear();
  ContentTransferEncoding.clear();
  Encoding = meDefault;
  Headers.Clear();
  ExtraHeaders.Clear();
  // Without the snapshot Compose takes each field as changed and builds the headers from the
  // fields alone.
  FLoaded.reset();
  FBoundary.clear();
}

void TIdMessage::ClearBody() {
  Body.Clear();
  MessageParts.Clear();
  FLoadedPreamble.clear();
  // Goes together with the body: if it stayed set, a new body without parts would be written as
  // raw lines, with no transfer encoding applied.
  FRawBody = false;
}

void TIdMessage::LoadFromStream(TStream& Stream) {
  // A stream may hand out its bytes in several transfers.
  AnsiString bytes;
  char buffer[65536];
  Integer n;
  while ((n = Stream.Read(buffer, sizeof buffer)) > 0) bytes.append(buffer, static_cast<std::size_t>(n));
  LoadFromBytes(bytes);
}

void TIdMessage::LoadFromFile(const AnsiString& FileName) {
  TFileStream file(FileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(file);
}

void TIdMessage::LoadFromBytes(const AnsiString& Bytes) {
  // Parse appends to Headers and relies on empty parts and flags, so the old content has to go
  // first. NoDecode is not reset here and must be set before loading.
  Clear();
  Parse(WithoutEndOfDataMark(Bytes));
}

void TIdMessage::SaveToStream(TStream& Stream) {
  const AnsiString bytes = Compose();
  Stream.WriteBuffer(bytes.data(), static_cast<Int64>(bytes.size()));
}

void TIdMessage::SaveToFile(const AnsiString& FileName) {
  TFileStream file(FileName, fmCreate);
  SaveToStream(file);
}

AnsiString TIdMessage::SaveToBytes() { return Compose(); }

void TIdMessage::Parse(const AnsiString& Bytes) {
  // The header block: every line up to the first empty one, kept as it is.
  std::size_t p = 0;
  // Stays at the end when no empty line is found: such data is all header with an empty body.
  std::size_t bodyStart = Bytes.size();
  while (p < Bytes.size()) {
    auto lf = Bytes.find('\n', p);
    const bool last = lf == AnsiString::npos;
    if (last) lf = Bytes.size();
    std::size_t end = lf;
    if (end > p && !last && Bytes[end - 1] == '\r') --end;
    if (end == p) {
      bodyStart = last ? Bytes.size() : lf + 1;
      break;
    }
    // Stored without the line end, which Compose puts back as CR LF.
    Headers.Add(Bytes.substr(p, end - p));
    p = lf + 1;
  }

  ParseAddressList(Headers.Values("From"), FromList);
  // From holds the first sender only, while FromList keeps all that were parsed. From is the one
  // that Compose compares and writes.
  if (FromList.Count() > 0) From = *FromList.Items(0);
  ParseAddressList(Headers.Values("To"), Recipients);
  ParseAddressList(Headers.Values("Cc"), CCList);
  ParseAddressList(Headers.Values("Bcc"), BccList);
  ParseAddressList(Headers.Values("Reply-To"), ReplyTo);
  Subject = DecodeHeaderText(Headers.Values("Subject"));
  Date = ParseMailDate(Headers.Values("Date"));
  MsgId = Trim(Headers.Values("Message-ID"));
  InReplyTo = Trim(Headers.Values("In-Reply-To"));
  Priority = PriorityOfHeaders(Headers);
  const TContentTypeInfo type = ParseContentType(Headers.Values("Content-Type"));
  ContentType = type.Text();
  CharSet = type.CharSet;
  FBoundary = type.Boundary;
  ContentTransferEncoding = Trim(Headers.Values("Content-Transfer-Encoding"));
  Encoding = Headers.IndexOfHeader("MIME-Version") >= 0 ? meMIME : meDefault;

  // Taken once the fields are final and before the body is read, so the early returns below leave
  // a snapshot too. The values are positional and must follow the order of the struct's members;
  // two swapped members of the same type would still compile.
  FLoaded = std::make_unique<TFieldSnapshot>(TFieldSnapshot{From, Recipients, CCList, BccList, ReplyTo, Subject, Date,
                                                             MsgId, InReplyTo, Priority, ContentType, CharSet,
                                                             ContentTransferEncoding});

  const AnsiString rawBody = Bytes.substr(bodyStart);
  // Keeps the body undecoded, as lines. FRawBody tells Compose to write them back without encoding
  // them a second time.
  auto keepRaw = [&] {
    Body.Clear();
    SplitLines(rawBody, Body);
    FRawBody = true;
  };
  // The header fields are decoded even so; only the body is left as it came, and MessageParts
  // stays empty.
  if (NoDecode) {
    keepRaw();
    return;
  }

  // GMime gets the whole message, not just the body, since it needs the Content-Type header to
  // find the boundaries.
  GMimeStream* stream = g_mime_stream_mem_new_with_buffer(Bytes.data(), Bytes.size());
  GMimeParser* parser = g_mime_parser_new_with_stream(stream);
  // The parser holds its own reference to the stream, so this one can be given up.
  g_object_unref(stream);
  GMimeParserOptions* options = g_mime_parser_options_new();
  g_mime_parser_options_set_rfc2047_compliance_mode(options, GMIME_RFC_COMPLIANCE_LOOSE);
  g_mime_parser_options_set_parameter_compliance_mode(options, GMIME_RFC_COMPLIANCE_LOOSE);
  // Tried in order for text whose charset is not declared. UTF-8 must come first, because
  // iso-8859-1 accepts any byte sequence and would leave nothing to try after it. The list ends
  // with a null.
  const char* fallback[] = {"UTF-8", "iso-8859-1", nullptr};
  g_mime_parser_options_set_fallback_charsets(options, fallback);
  GMimeMessage* message = g_mime_parser_construct_message(parser, options);
  g_mime_parser_options_free(options);
  g_object_unref(parser);
  // Borrowed from the message, so it is not released by itself, and the message must live until
  // the last part has been read.
  GMimeObject* top = message ? g_mime_message_get_mime_part(message) : nullptr;
  if (!top) {
    if (message) g_object_unref(message);
    keepRaw();
    return;
  }

  auto contentBytes = [](GMimeObject* object) {
    GMimeStream* memory = g_mime_stream_mem_new();
    if (GMIME_IS_PART(object)) {
      GMimeDataWrapper* content = g_mime_part_get_content(GMIME_PART(object));
      // Writing the wrapper's content undoes the transfer encoding, so the parts receive decoded
      // bytes. An embedded message below is written whole instead, with its header.
      if (content) g_mime_data_wrapper_write_to_stream(content, memory);
    } else if (GMIME_IS_MESSAGE_PART(object)) {
      GMimeMessage* inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(object));
      if (inner) g_mime_object_write_to_stream(GMIME_OBJECT(inner), nullptr, memory);
    }
    AnsiString bytes = StreamBytes(memory);
    g_object_unref(memory);
    return bytes;
  };
  auto typeOf = [](GMimeObject* object) {
    TContentTypeInfo info;
    GMimeContentType* t = g_mime_object_get_content_type(object);
    if (t) {
      // GMime allocates this string and the caller frees it. Parsing it with ParseContentType
      // gives the parts' types the same form as the message's own.
      char* s = g_mime_content_type_encode(t, nullptr);
      info = ParseContentType(OrEmpty(s));
      g_free(s);
    }
    return info;
  };
  auto fileNameOf = [](GMimeObject* object) {
    const char* name = nullptr;
    if (GMIME_IS_PART(object)) {
      // GMime looks for the disposition's filename first and then for the type's name parameter;
      // the other branch follows the same order by hand for objects that are not plain parts.
      name = g_mime_part_get_filename(GMIME_PART(object));
    } else {
      GMimeContentDisposition* d = g_mime_object_get_content_disposition(object);
      if (d) name = g_mime_content_disposition_get_parameter(d, "filename");
      if (!name) name = g_mime_object_get_content_type_parameter(object, "name");
    }
    return name ? DecodeHeaderText(name) : WideString();
  };
  auto dispositionOf = [](GMimeObject* object) {
    GMimeContentDisposition* d = g_mime_object_get_content_disposition(object);
    // Lowered, so that the comparisons with "attachment" ignore case; an object without the header
    // gives an empty text.
    return d ? Lower(OrEmpty(g_mime_content_disposition_get_disposition(d))) : AnsiString();
  };
  auto fillCommon = [&](TIdMessagePart* part, GMimeObject* object, const TContentTypeInfo& info, Integer parent) {
    part->ContentType = info.Text();
    part->CharSet = info.CharSet;
    part->ContentTransfer = HeaderOf(object, "Content-Transfer-Encoding");
    part->ContentID = HeaderOf(object, "Content-ID");
    part->ContentDescription = DecodeHeaderText(HeaderOf(object, "Content-Description"));
    part->ContentLocation = HeaderOf(object, "Content-Location");
    part->ContentDisposition = dispositionOf(object);
    part->ParentPart = parent;
    // Marks the part as read from a message: Compose then trusts its ParentPart and does not look
    // for a container to put it in.
    part->FLoaded = true;
  };
  // A leaf becomes a text part when it is text without a file name that is
  // not marked as an attachment; anything else is a file part.
  auto addLeaf = [&](GMimeObject* object, Integer parent) {
    const TContentTypeInfo info = typeOf(object);
    const WideString fileName = fileNameOf(object);
    const AnsiString disposition = dispositionOf(object);
    const bool text = GMIME_IS_PART(object) && StartsWithText(info.MediaType, "text/") && fileName.empty() &&
                      disposition != "attachment";
    if (text) {
      TIdText* part = MessageParts.AddText();
      fillCommon(part, object, info, parent);
      SplitLines(contentBytes(object), part->Body);
    } else {
      TIdAttachment* part = MessageParts.AddAttachment();
      fillCommon(part, object, info, parent);
      part->FileName = fileName;
      part->LoadFromBytes(contentBytes(object));
    }
  };
  // Flattens the tree depth first, each container ahead of its children. A mixed message of an
  // alternative (plain, html) and a file gives 0 the alternative with parent -1, 1 and 2 the texts
  // with parent 0, and 3 the file with parent -1. Compose depends on parents having the smaller
  // index.
  std::function<void(GMimeMultipart*, Integer)> addChildren = [&](GMimeMultipart* multipart, Integer parent) {
    const int count = g_mime_multipart_get_count(multipart);
    for (int i = 0; i < count; ++i) {
      GMimeObject* child = g_mime_multipart_get_part(multipart, i);
      if (GMIME_IS_MULTIPART(child)) {
        TIdText* container = MessageParts.AddText();
        fillCommon(container, child, typeOf(child), parent);
        // Kept so that the container is written again with the boundary it was read with.
        container->FBoundary = OrEmpty(g_mime_multipart_get_boundary(GMIME_MULTIPART(child)));
        // Count() - 1 is the container just added; it is worked out before the recursion adds more
        // parts.
        addChildren(GMIME_MULTIPART(child), MessageParts.Count() - 1);
      } else {
        addLeaf(child, parent);
      }
    }
  };

  // The GMime message is a counted C object that no destructor releases, so an exception from the
  // parts must release it on its way out.
  try {
    if (GMIME_IS_MULTIPART(top)) {
      const AnsiString preamble = OrEmpty(g_mime_multipart_get_prologue(GMIME_MULTIPART(top)));
      SplitLines(preamble, Body);
      // Joined again from the lines rather than taken from the source text, so that Compose
      // compares like with like whatever line ends the preamble had.
      FLoadedPreamble = JoinLines(Body);
      addChildren(GMIME_MULTIPART(top), -1);
    } else {
      const TContentTypeInfo info = typeOf(top);
      // A message with no media type counts as text and goes into Body. A single top part that is
      // a file becomes the only entry of MessageParts instead.
      const bool text = GMIME_IS_PART(top) && (info.MediaType.empty() || StartsWithText(info.MediaType, "text/")) &&
                        fileNameOf(top).empty() && dispositionOf(top) != "attachment";
      if (text) {
        SplitLines(contentBytes(top), Body);
      } else {
        addLeaf(top, -1);
      }
    }
  } catch (...) {
    g_object_unref(message);
    throw;
  }
  g_object_unref(message);
}

namespace {

// One entity of the tree that Compose writes. Children are plain pointers; the nodes belong to the
// vector in Compose and live as long as the call.
struct TNode {
  TIdMessagePart* Part = nullptr;  // nullptr for the message itself and its body text
  const TStrings* BodyLines = nullptr;
  AnsiString ContentType;
  AnsiString CharSet;
  AnsiString Boundary;
  bool Container = false;
  std::vector<TNode*> Children;
};

bool IsType(const AnsiString& contentType, const char* mediaType) {
  return ParseContentType(contentType).MediaType == mediaType;
}

}  // namespace

// Builds the body before the header, because the type and transfer encoding lines depend on
// choices made there: the effective type, the boundary and the encoding the text really got. No
// field is assigned, so without a loaded boundary each call makes new ones.
AnsiString TIdMessage::Compose() {
  AnsiChar wordEncoding = 'B';
  AnsiString wordCharset = "UTF-8";
  // Runs before the first header text is encoded; the handler may replace both defaults.
  if (OnInitializeISO) OnInitializeISO(wordEncoding, wordCharset);
  auto encodeText = [&](const WideString& text) {
    return IsAscii(text) ? WideToAnsi(text) : EncodeHeaderWords(text, wordEncoding, wordCharset);
  };
  auto addressText = [&](const TIdEMailAddressItem& item) {
    const AnsiString address = UTF8Encode(item.Address);
    if (item.Name.empty()) return address;
    // Only an ASCII name is quoted. An encoded word must stand outside quotes, or readers would
    // show it undecoded.
    const AnsiString name =
        IsAscii(item.Name) ? WideToAnsi(QuotePhrase(item.Name)) : EncodeHeaderWords(item.Name, wordEncoding, wordCharset);
    return address.empty() ? name : name + " <" + address + ">";
  };
  auto listHeader = [&](const char* name, const TIdEMailAddressList& list) {
    std::vector<AnsiString> items;
    for (Integer i = 0; i < list.Count(); ++i) items.push_back(addressText(*list.Items(i)));
    return items.empty() ? AnsiString() : FoldList(name, items);
  };

  // ---- the body ----------------------------------------------------------
  const bool multipart = SameText(ContentType.substr(0, 10), "multipart/") || MessageParts.Count() > 0;
  AnsiString effectiveType = ContentType;
  // Parts need a multipart around them: a text/plain message with one attachment is written as
  // multipart/mixed.
  if (MessageParts.Count() > 0 && !SameText(ContentType.substr(0, 10), "multipart/")) effectiveType = "multipart/mixed";
  AnsiString bodyText;
  AnsiString topEncoding;  // the single part's transfer encoding as written
  // Once parts have been added, a raw body no longer goes out as it is; its lines enter the tree
  // below as the message's text.
  const bool rawBody = FRawBody && MessageParts.Count() == 0;
  // An unchanged Content-Type header is copied with its old boundary, so the body has to use that
  // same one.
  const AnsiString topBoundary = FBoundary.empty() ? NewBoundary() : FBoundary;

  if (rawBody) {
    for (Integer i = 0; i < Body.Count(); ++i) bodyText += Body.Get(i) + CRLF;
    // The lines are still encoded as they were when read, so the encoding's name is passed on
    // unchanged.
    topEncoding = ContentTransferEncoding;
  } else if (!multipart) {
    if (NoEncode) {
      bodyText = JoinLines(Body);
      topEncoding = ContentTransferEncoding;
    } else {
      bodyText = EncodeTextBody(Body, ContentTransferEncoding, topEncoding);
    }
    if (!bodyText.empty()) bodyText += CRLF;
  } else {
    // The tree: parts name their containers; parts the program added without
    // a container go where the structure it announces puts them.
    std::vector<std::unique_ptr<TNode>> nodes;
    // Each node is allocated separately, so pointers to nodes stay valid while the vector grows.
    auto newNode = [&nodes] {
      nodes.push_back(std::make_unique<TNode>());
      return nodes.back().get();
    };
    TNode* top = newNode();
    top->Container = true;
    top->ContentType = effectiveType;
    top->Boundary = topBoundary;
    std::vector<TNode*> partNodes;
    TNode* lastAlternative = nullptr;
    TNode* lastRelated = nullptr;
    for (Integer i = 0; i < MessageParts.Count(); ++i) {
      TIdMessagePart* part = MessageParts.Items(i);
      TNode* node = newNode();
      node->Part = part;
      node->ContentType = part->ContentType;
      node->CharSet = part->CharSet;
      node->Container = part->IsMultipartContainer();
      if (node->Container) node->Boundary = part->FBoundary.empty() ? NewBoundary() : part->FBoundary;
      TNode* parent = nullptr;
      const Integer p = part->ParentPart;
      // A parent must be a container at a smaller index. This also rules out cycles and keeps the
      // lookup within the nodes made so far.
      if (p >= 0 && p < i && partNodes[static_cast<std::size_t>(p)]->Container) {
        parent = partNodes[static_cast<std::size_t>(p)];
      } else if (!part->FLoaded) {
        if (node->Container) {
          parent = lastRelated;
        } else if (part->PartType() == mptText) {
          parent = lastAlternative;
        } else {
          parent = lastRelated;
        }
      }
      (parent ? parent : top)->Children.push_back(node);
      partNodes.push_back(node);
      // Updated only after the node has been placed, or a container would become its own parent.
      if (node->Container && IsType(node->ContentType, "multipart/alternative")) lastAlternative = node;
      if (node->Container && IsType(node->ContentType, "multipart/related")) lastRelated = node;
    }
    // The message's own text, unless it is the preamble it was read with,
    // opens the first alternative (or the message).
    const AnsiString bodyJoined = JoinLines(Body);
    // Parse puts the preamble into Body. While it is unchanged it goes back ahead of the first
    // boundary; once edited it counts as the message's own text.
    const bool preamble = !bodyJoined.empty() && bodyJoined == FLoadedPreamble;
    if (!bodyJoined.empty() && !preamble) {
      TNode* target = nullptr;
      std::function<void(TNode*)> findAlternative = [&](TNode* n) {
        // Searches depth first and stops at the first alternative found.
        if (target || !n->Container) return;
        if (IsType(n->ContentType, "multipart/alternative")) {
          target = n;
          return;
        }
        for (TNode* c : n->Children) findAlternative(c);
      };
      findAlternative(top);
      if (!target) target = top;
      TNode* text = newNode();
      text->BodyLines = &Body;
      text->ContentType = "text/plain";
      const AnsiString declared = ParseContentType(ContentType).CharSet;
      text->CharSet = declared.empty() ? CharSet : declared;
      // Goes in front, since an alternative lists its plainest form first and readers prefer the
      // last one they can show.
      target->Children.insert(target->Children.begin(), text);
    }

    std::function<AnsiString(TNode*)> write = [&](TNode* n) -> AnsiString {
      if (n->Container) {
        // Texts before files, so that a related container starts with its root.
        std::stable_partition(n->Children.begin(), n->Children.end(), [](TNode* c) {
          // A null Part is the message's own text. The partition is stable, so that text keeps its
          // place at the front and the forms of an alternative keep their ranking.
          return c->Part == nullptr || c->Part->PartType() == mptText;
        });
        AnsiString out;
        if (n == top && preamble) out += bodyJoined + CRLF;
        for (TNode* c : n->Children) {
          // A container without children would have no body part between its boundaries, so it is
          // left out.
          if (c->Container && c->Children.empty()) continue;
          out += "--" + n->Boundary + CRLF;
          if (c->Container) {
            // Only a container's header is written here; a leaf puts its own in front of its
            // content. The quotes are needed because a boundary from NewBoundary contains "=".
            out += "Content-Type: " + c->ContentType + ";\r\n\tboundary=\"" + c->Boundary + "\"\r\n\r\n";
          }
          // This line end belongs to the boundary line that follows, not to the part's content.
          out += write(c) + CRLF;
        }
        return out + "--" + n->Boundary + "--";
      }
      // A leaf: its headers, an empty line, its encoded content.
      AnsiString head;
      AnsiString content;
      TIdMessagePart* part = n->Part;
      if (!part || part->PartType() == mptText) {
        const TStrings& lines = part ? static_cast<const TStrings&>(static_cast<TIdText*>(part)->Body) : *n->BodyLines;
        AnsiString encoding;
        // The message's own text asks for no encoding and gets whichever suits its data.
        content = EncodeTextBody(lines, part ? part->ContentTransfer : AnsiString(), encoding);
        const AnsiString type = n->ContentType.empty() ? AnsiString("text/plain") : n->ContentType;
        head += "Content-Type: " + WithCharset(type, n->CharSet) + CRLF;
        head += "Content-Transfer-Encoding: " + encoding + CRLF;
        if (part && !part->ContentDisposition.empty()) head += "Content-Disposition: " + part->ContentDisposition + CRLF;
      } else {
        const auto* file = static_cast<const TIdAttachment*>(part);
        const AnsiString type = part->ContentType.empty() ? AnsiString("application/octet-stream") : part->ContentType;
        head += "Content-Type: " + type + (file->FileName.empty() ? AnsiString() : FormatParameter("name", file->FileName)) + CRLF;
        // The attachment holds decoded bytes, so it is encoded afresh as base64 whatever encoding
        // it arrived with.
        head += "Content-Transfer-Encoding: base64\r\n";
        head += "Content-Disposition: " + (part->ContentDisposition.empty() ? AnsiString("attachment") : part->ContentDisposition) +
                (file->FileName.empty() ? AnsiString() : FormatParameter("filename", file->FileName)) + CRLF;
        content = EncodeBase64Lines(file->ContentBytes());
      }
      if (part && !part->ContentID.empty()) head += "Content-ID: " + part->ContentID + CRLF;
      if (part && !part->ContentDescription.empty())
        head += "Content-Description: " + encodeText(part->ContentDescription) + CRLF;
      if (part && !part->ContentLocation.empty()) head += "Content-Location: " + part->ContentLocation + CRLF;
      return head + CRLF + content;
    };
    bodyText = write(top) + CRLF;
  }

  // ---- the header --------------------------------------------------------
  struct TGroup {
    // Headers that one field produces together; the first name found in the loaded header fixes
    // the place of the whole group.
    std::vector<const char*> Names;
    bool Changed;
    AnsiString Lines;  // without the last line end; empty writes nothing
    // Set once the group has been met in the loaded header, so that it is not written a second
    // time.
    bool Done = false;
  };
  const TFieldSnapshot* was = FLoaded.get();
  // A change of the effective type counts as well: adding the first part to a loaded text message
  // has to replace its Content-Type line.
  const bool typeChanged = !was || was->ContentType != ContentType || was->CharSet != CharSet ||
                           effectiveType != ContentType;
  AnsiString typeLine;
  if (multipart) {
    typeLine = "Content-Type: " + effectiveType + ";\r\n\tboundary=\"" + topBoundary + "\"";
  } else if (!ContentType.empty() || !CharSet.empty()) {
    typeLine = "Content-Type: " + WithCharset(ContentType.empty() ? AnsiString("text/plain") : ContentType, CharSet);
  }
  // The encoding actually used can differ from an unchanged field. If a message read as 7bit gets
  // an accented letter in its body, the text goes out as quoted-printable and the header must say
  // so.
  const bool transferChanged =
      !was || was->ContentTransferEncoding != ContentTransferEncoding ||
      (!multipart && !SameText(Trim(topEncoding), Trim(ContentTransferEncoding)));
  AnsiString transferLine;
  // 7bit is what a message without the header has; it is only written when
  // the program asked for it.
  if (!multipart && !topEncoding.empty() && !(topEncoding == "7bit" && ContentTransferEncoding.empty()))
    transferLine = "Content-Transfer-Encoding: " + topEncoding;
  AnsiString priorityLines;
  // Normal priority leaves the lines empty, so going back to normal removes the loaded priority
  // headers.
  if (Priority != mpNormal) {
    static const char* const xPriority[] = {"1 (Highest)", "2 (High)", "3 (Normal)", "4 (Low)", "5 (Lowest)"};
    const bool high = Priority < mpNormal;
    priorityLines = AnsiString("X-Priority: ") + xPriority[Priority] + CRLF + "Priority: " +
                    (high ? "urgent" : "non-urgent") + CRLF + "Importance: " + (high ? "high" : "low");
  }
  const bool needsMime = Encoding == meMIME || multipart || !typeLine.empty() || !transferLine.empty();
  // For headers not found in the loaded ones, the order here is the order of writing.
  std::vector<TGroup> groups = {
      {{"From"}, !was || !(was->From == From), From.IsEmpty() ? AnsiString() : FoldList("From", {addressText(From)})},
      {{"Reply-To"}, !was || !(was->ReplyTo == ReplyTo), listHeader("Reply-To", ReplyTo)},
      {{"To"}, !was || !(was->Recipients == Recipients), listHeader("To", Recipients)},
      {{"Cc"}, !was || !(was->CCList == CCList), listHeader("Cc", CCList)},
      {{"Bcc"}, !was || !(was->BccList == BccList), listHeader("Bcc", BccList)},
      {{"Subject"}, !was || was->Subject != Subject,
       Subject.empty() ? AnsiString()
                       : (IsAscii(Subject) ? FoldText("Subject", WideToAnsi(Subject)) : "Subject: " + encodeText(Subject))},
      {{"Date"}, !was || was->Date != Date, Date == 0 ? AnsiString() : "Date: " + FormatMailDate(Date)},
      {{"Message-ID"}, !was || was->MsgId != MsgId, MsgId.empty() ? AnsiString() : "Message-ID: " + MsgId},
      {{"In-Reply-To"}, !was || was->InReplyTo != InReplyTo, InReplyTo.empty() ? AnsiString() : "In-Reply-To: " + InReplyTo},
      {{"MIME-Version"}, !was || typeChanged, needsMime ? AnsiString("MIME-Version: 1.0") : AnsiString()},
      {{"Content-Type"}, typeChanged, typeLine},
      {{"Content-Transfer-Encoding"}, transferChanged, transferLine},
      {{"X-Priority", "Priority", "Importance"}, !was || was->Priority != Priority, priorityLines},
  };
  auto groupOf = [&groups](const AnsiString& name) -> TGroup* {
    for (auto& g : groups) {
      for (const char* n : g.Names) {
        if (SameText(name, n)) return &g;
      }
    }
    // Headers that belong to no field end here and are copied as they came, unless ExtraHeaders
    // names them.
    return nullptr;
  };
  // The test for an empty name matters: HeaderName is empty for continuation lines and lines
  // without a colon, so an empty name could match such a line in ExtraHeaders.
  auto extraNamed = [this](const AnsiString& name) { return !name.empty() && ExtraHeaders.IndexOfHeader(name) >= 0; };

  AnsiString out;
  for (Integer i = 0; i < Headers.Count();) {
    const AnsiString name = Headers.HeaderName(i);
    const Integer lines = Headers.HeaderLineCount(i);
    TGroup* group = groupOf(name);
    bool keep = true;
    if (extraNamed(name)) {
      keep = false;
    } else if (group) {
      if (group->Changed) {
        keep = false;
        // The new lines take the place of the first old header of the group; later ones find Done
        // set and are dropped. With two loaded To headers and changed recipients, one To remains,
        // where the first stood.
        if (!group->Done && !group->Lines.empty()) out += group->Lines + CRLF;
      }
      group->Done = true;
    }
    if (keep) {
      // Copies the header with its continuation lines, so the original folding survives.
      for (Integer k = 0; k < lines; ++k) out += Headers.Get(i + k) + CRLF;
    }
    i += lines;
  }
  for (auto& g : groups) {
    if (g.Done || g.Lines.empty()) continue;
    bool replaced = false;
    // One name from the group in ExtraHeaders is enough to hold back all of its lines here.
    for (const char* n : g.Names) replaced = replaced || extraNamed(n);
    if (replaced) continue;
    // A loaded message that never had a MIME-Version keeps going without one
    // while its type is unchanged.
    if (!g.Changed && was && SameText(g.Names[0], "MIME-Version")) continue;
    out += g.Lines + CRLF;
  }
  for (Integer i = 0; i < ExtraHeaders.Count(); ++i) {
    // Entries go out in their own order; a folded header's continuation lines are entries too and
    // follow it by themselves.
    AnsiString line = ExtraHeaders.Get(i);
    // A content type given by hand still carries the message's charset.
    if (SameText(ExtraHeaders.HeaderName(i), "Content-Type") && ExtraHeaders.HeaderLineCount(i) == 1 &&
        StartsWithText(ExtraHeaders.HeaderValue(i), "text/"))
      line = "Content-Type: " + WithCharset(ExtraHeaders.HeaderValue(i), CharSet);
    out += line + CRLF;
  }
  // The empty line that ends the header, needed even when the body is empty.
  out += CRLF;
  return out + bodyText;
}
