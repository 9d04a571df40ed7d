// The message editor's incoming side: the body of the parsed MIME message
// put into the window. The first HTML part goes through the rich-text
// pack's HTML importer, the first plain part is shown as text, both decoded
// by their charsets; inline pictures come from the message's own parts or
// the download cache and are never fetched from the network here.
#include <algorithm>
#include <filesystem>

#include "controls/PlixControls.h"
#include "controls/PlixWrappers.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "datamodule/utils/Charsets.h"
#include "platform/htmlview/RvHtmlImporter.h"
#include "platform/mime/IdMessage.h"
#include "platform/richview/RVEdit.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unicode.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/GifImage.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/Jpeg.h"
#include "platform/vcl/StdCtrls.h"
#include "sections/mail/MailImageCache.h"
#include "sections/mail/uMailMsgForm.h"

namespace {

// Both sides are lowered, so callers may write a mark in its usual case, such as "<!DOCTYPE HTML".
bool MsgContainsNoCase(const WideString& Text, const char16_t* Part) {
  return WideLowerCase(Text).find(WideLowerCase(Part)) != WideString::npos;
}

bool MsgContainsNoCase(const AnsiString& Text, const char* Part) {
  return LowerCase(Text).find(LowerCase(Part)) != AnsiString::npos;
}

WideString MsgReplaceAll(const WideString& Text, const WideString& From, const WideString& To) {
  return StringReplace(Text, From, To, rfReplaceAll);
}

// "<", ">" and "cid:" (in any case) removed.
WideString MsgCidKey(const WideString& Text) {
  // Only the "cid:" step ignores case and the rest keeps its own: "<CID:Logo@1>" becomes "Logo@1",
  // which does not equal "logo@1".
  return StringReplace(MsgReplaceAll(MsgReplaceAll(Text, u"<", u""), u">", u""), u"cid:", u"", rfReplaceAll | rfIgnoreCase);
}

// Joins the raw lines with CR LF between them, none after the last, and decodes the whole in one
// go by the charset's code page. No lines give an empty text, which the show steps in
// ShowMessageParts ignore.
WideString MsgDecoded(const TStrings& Lines, const AnsiString& Charset) {
  AnsiString bytes;
  for (Integer i = 0; i < Lines.Count(); ++i) {
    if (i > 0) bytes += "\r\n";
    bytes += Lines.Get(i);
  }
  return CodePageToWide(bytes, CharsetToCodePage(Charset));
}

// Wherever src= is followed by a quote and "//", "http:" goes before the
// "//": a protocol-relative picture address gets a scheme.
WideString MsgWithPictureScheme(WideString Text) {
  std::size_t at = 0;
  while ((at = Text.find(u"src=", at)) != WideString::npos) {
    // Steps past "src=" so that at stands on the quote, and so that the next search cannot find
    // the same place again. The match is case-sensitive, and an address without a quote is left
    // alone.
    at += 4;
    if (at + 2 < Text.size() && (Text[at] == u'"' || Text[at] == u'\'') && Text[at + 1] == u'/' && Text[at + 2] == u'/')
      Text.insert(at + 1, u"http:");
  }
  return Text;
}

// Either the name's ending or the content type is enough, and the kinds are tried in order.
// "a.png" sent as image/jpeg therefore gets a TJPEGImage, as JPEG is tested first. Null means a
// kind that is not shown.
std::unique_ptr<TGraphic> MsgPictureOfKind(const WideString& Name, const AnsiString& ContentType) {
  // A name without a dot takes the substring from its very end, which is empty, so the content
  // type alone decides.
  const WideString dot = WideLowerCase(Name.substr(Name.rfind(u'.') == WideString::npos ? Name.size()
                                                                                         : Name.rfind(u'.') + 1));
  const AnsiString type = LowerCase(ContentType);
  if (dot == u"jpg" || dot == u"jpe" || dot == u"jpeg" || type.find("image/jpeg") != AnsiString::npos)
    return std::make_unique<TJPEGImage>();
  if (dot == u"gif" || type.find("image/gif") != AnsiString::npos) return std::make_unique<TGIFImage>();
  if (dot == u"png" || type.find("image/png") != AnsiString::npos) return std::make_unique<TPngImage>();
  if (dot == u"bmp" || dot == u"dib" || type.find("image/bmp") != AnsiString::npos) return std::make_unique<TBitmap>();
  return nullptr;
}

}  // namespace

WideString MailPreviewHtml(const WideString& Html) {
  // Header lines some senders leave inside a stored draft's HTML text; the
  // viewer would show them as text at the top of the preview.
  WideString text = MsgReplaceAll(Html, u"Content-Type: text/html; charset=\"us-ascii\"", u"");
  // Both replacements match the exact spelling and work anywhere in the text, not just at its top.
  return MsgReplaceAll(text, u"Content-Transfer-Encoding: 8bit", u"");
}

// Builds the path without looking whether the file exists; MessagePicture tests that. One trailing
// '/' is cut from the folder before the path is formed. Without dm the result is empty, which
// MessagePicture takes as no file.
AnsiString TMailMsgForm::PictureCacheFile(const WideString& Address) const {
  if (dm == nullptr) return AnsiString();
  AnsiString folder = dm->Folders().DownloadCacheFolder;
  if (!folder.empty() && folder.back() == '/') folder.pop_back();
  return CacheFilePath(folder, UTF8Encode(Address));
}

// Serves the template preview. It passes false for web addresses, so just pictures from the
// message's own parts are shown, and anything else gets a drawn box. The result is never null.
std::unique_ptr<TGraphic> TMailMsgForm::PreviewImageRequired(const WideString& Source, Integer Width,
                                                              Integer Height) {
  std::unique_ptr<TGraphic> picture = MessagePicture(Source, false);
  if (picture != nullptr) return picture;
  // A box of the asked size that shows where the picture would be.
  auto box = std::make_unique<TBitmap>();
  // A missing or negative size becomes 1, so the bitmap always has an area to draw on: a request
  // for 0 by 40 gives 1 by 40.
  box->SetSize(Width > 0 ? Width : 1, Height > 0 ? Height : 1);
  TCanvas* canvas = box->Canvas();
  canvas->Brush()->SetColor(clWhite);
  canvas->FillRect(TRect{0, 0, box->Width(), box->Height()});
  canvas->DrawFocusRect(TRect{0, 0, box->Width(), box->Height()});
  if (dm != nullptr && dm->ImageListSmall != nullptr) dm->ImageListSmall->Draw(canvas, 3, 3, 29);
  // White is made the see-through colour after the white fill, so the frame and the icon remain
  // while the background shows through.
  box->SetTransparentColor(clWhite);
  box->SetTransparentMode(tmFixed);
  box->SetTransparent(true);
  return box;
}

// Serves the import into the editor. Unlike the preview it also accepts web pictures already in
// the cache, and it replaces a missing one with a tiny see-through bitmap, so the importer is
// never given null.
std::unique_ptr<TGraphic> TMailMsgForm::ImporterImageRequired(const WideString& Source) {
  std::unique_ptr<TGraphic> picture = MessagePicture(Source, true);
  if (picture == nullptr) {
    // A blank point that keeps no room in the layout.
    auto blank = std::make_unique<TBitmap>();
    blank->SetSize(2, 2);
    blank->Canvas()->Brush()->SetColor(clWhite);
    blank->Canvas()->FillRect(TRect(0, 0, 2, 2));
    blank->SetTransparentColor(clWhite);
    blank->SetTransparentMode(tmFixed);
    blank->SetTransparent(true);
    picture = std::move(blank);
  }
  return picture;
}

std::unique_ptr<TGraphic> TMailMsgForm::MessagePicture(const WideString& Source, bool WebAddresses) {
  std::unique_ptr<TGraphic> picture;
  AnsiString file;
  WideString typeName;
  AnsiString contentType;
  if (WebAddresses && (Source.find(u"http://") != WideString::npos || Source.find(u"https://") != WideString::npos))
    file = PictureCacheFile(Source);
  if (const auto cid = Source.find(u"cid:"); cid != WideString::npos) {
    const WideString key = MsgCidKey(Source.substr(cid + 4));
    // ShowMessageParts points PictureSource at the message it is showing. When it is null, the
    // window's own message is searched.
    const TIdMessage& source = PictureSource != nullptr ? *PictureSource : *MailMessage;
    for (Integer i = 0; i < source.MessageParts.Count(); ++i) {
      auto* part = source.MessageParts.AttachmentPart(i);
      if (part == nullptr) continue;
      // A part may be named by file name, Content-ID or Content-Location, and the first that
      // matches wins. For example, "cid:logo@1" leaves the key "logo@1", which equals a Content-ID
      // of "<logo@1>" once its brackets are gone.
      if (Trim(part->FileName) == key || MsgCidKey(UTF8Decode(Trim(part->ContentID))) == key ||
          MsgCidKey(UTF8Decode(Trim(part->ContentLocation))) == key) {
        file = part->StoredPathName();
        typeName = Trim(part->FileName);
        contentType = part->ContentType;
        break;
      }
    }
  }
  // With an error code the file test reports a missing or unreachable path as false instead of
  // throwing.
  std::error_code error;
  if (!file.empty() && std::filesystem::is_regular_file(file, error)) {
    // A cached web picture has no part name, so the ending of the file on disk has to tell its
    // kind.
    if (typeName.empty()) typeName = UTF8Decode(std::filesystem::path(file).filename().string());
    picture = MsgPictureOfKind(typeName, contentType);
    if (picture != nullptr) {
      try {
        picture->LoadFromFile(file);
      } catch (const std::exception&) {
        // Drops the half-loaded object, so that the caller sees null and puts its replacement in.
        picture.reset();
      }
    }
  }
  return picture;
}

// Applies the message font settings. Without dm the empty name and zeros are only fillers, as
// ResetViewStyle then leaves the font alone.
void TMailMsgForm::ResetEditorStyle(TCustomRichViewEdit* Editor, bool Reformat) {
  if (dm == nullptr) {
    ResetViewStyle(Editor, Reformat, WideString(), 0, 0);
    return;
  }
  const TAppSettings& s = dm->Settings;
  ResetViewStyle(Editor, Reformat, s.DefMessagesMessageFontName, s.DefMessagesMessageFontSize,
                 s.DefMessagesMessageFontColor);
}

// The same reset with the preview font settings, and it always formats.
void TMailMsgForm::ResetPreviewStyle(TCustomRichViewEdit* Editor) {
  if (dm == nullptr) {
    ResetViewStyle(Editor, true, WideString(), 0, 0);
    return;
  }
  const TAppSettings& s = dm->Settings;
  ResetViewStyle(Editor, true, s.DefMessagesPreviewFontName, s.DefMessagesPreviewFontSize,
                 s.DefMessagesPreviewFontColor);
}

// Empties the editor and sets its theme, margins and base text style. An empty font name or a size
// of 0 keeps what the style has, but the colour is always taken when dm exists.
void TMailMsgForm::ResetViewStyle(TCustomRichViewEdit* Editor, bool Reformat, const WideString& FontName,
                                  Integer FontSize, Integer FontColor) {
  if (Editor == nullptr) return;
  try {
    const bool was = Busy;
    Busy = true;
    Editor->Clear();
    ApplyThemeToUnicodeRichView(Editor);
    Editor->SetMargins(5, 5, 5, 5);
    if (TRVStyle* style = Editor->Style()) {
      TFontInfo& text = style->TextStyles[0];
      if (dm != nullptr) {
        if (!FontName.empty()) text.FontName = FontName;
        if (FontSize > 0) text.Size = FontSize;
        text.Color = static_cast<TRVColor>(FontColor);
      }
      text.Style = {};
    }
    // LoadMessageBody passes false because it formats the editor itself once the body is in.
    if (Reformat) Editor->Format();
    Busy = was;
  } catch (const std::exception&) {
  }
}

// Imports one HTML text into the editor through the shared importer rvhi, then sets margins and
// formats. An editor without a style is skipped silently. Import errors are passed on, and
// ShowMessageParts relies on that to know the part was not shown.
void TMailMsgForm::ImportHtmlBody(TCustomRichViewEdit* Editor, const WideString& Html, bool Preview) {
  if (Editor == nullptr || Editor->Style() == nullptr) return;
  WideString text = MsgReplaceAll(Html, u"\u2019", u"'");
  // Only this exact spelling is removed; "display:none" without the space stays.
  text = MsgReplaceAll(text, u"display: none;", u"");
  if (Preview) text = MailPreviewHtml(text);
  // The editor's own text first goes into its document, which the importer
  // then extends.
  Editor->RVData();
  // The importer is bound to another view between imports, so that binding is remembered and put
  // back on success and on failure alike.
  TCustomRichView* bound = rvhi->RichView;
  rvhi->RichView = Editor;
  if (dm != nullptr) {
    const TAppSettings& s = dm->Settings;
    if (s.DefMessagesPreviewFontSize > 0) rvhi->DefaultFontSize = s.DefMessagesPreviewFontSize;
    if (!s.DefMessagesPreviewFontName.empty()) rvhi->DefaultFontName = s.DefMessagesPreviewFontName;
    rvhi->TextColor = static_cast<TRVColor>(s.DefMessagesPreviewFontColor);
  }
  // The template preview sits in the window's own colours.
  rvhi->BackgroundColor = Preview ? static_cast<TRVColor>(ColorToRGB(ThemeWindow)) : 0xFFFFFF;
  rvhi->LinkColor = static_cast<TRVColor>(ColorToRGB(ThemeHyperlink));
  // The handler stays set on the importer after this method returns, so it holds Preview by value
  // and no reference to a local.
  rvhi->OnImageRequired2 = [this, Preview](TObject*, const WideString& Source, Integer Width, Integer Height,
                                           std::unique_ptr<TGraphic>& Graphic) {
    Graphic = Preview ? PreviewImageRequired(Source, Width, Height) : ImporterImageRequired(Source);
  };
  try {
    rvhi->LoadHtml(text);
  } catch (...) {
    // Needed before the rethrow, because ShowMessageParts catches the error and goes on, and the
    // importer would otherwise stay bound to this editor.
    rvhi->RichView = bound;
    throw;
  }
  rvhi->RichView = bound;
  const Integer margin = Preview ? 5 : 20;
  Editor->Document().Layout = {margin, margin, margin, margin};
  Editor->RVData().Normalize();
  Editor->Format();
}

// Walks the text parts and shows at most one as HTML and one as plain text. Returns the charset of
// the last text part it examined, shown or not, or the message's own if there was none;
// LoadMessageBody sets the fonts by it.
AnsiString TMailMsgForm::ShowMessageParts(TCustomRichViewEdit* Editor, const TIdMessage& Message, bool Preview) {
  // Inline pictures come from this message's parts.
  const TIdMessage* source = PictureSource;
  // Must be set before any import, since the importer's picture requests arrive in MessagePicture
  // during LoadHtml. The earlier value is put back at the end.
  PictureSource = &Message;
  // 2.
  AnsiString charset = Message.CharSet;
  bool htmlShown = false, plainShown = false;
  // The flag is raised after the import succeeds, so an HTML part that is empty or fails leaves
  // room for a later one.
  auto showHtml = [&](const WideString& Text) {
    if (Text.empty()) return;
    try {
      ImportHtmlBody(Editor, Text, Preview);
      htmlShown = true;
    } catch (const std::exception&) {
      // The part's text is dropped; the walk goes on.
    }
  };
  auto showPlain = [&](const WideString& Text) {
    if (Text.empty()) return;
    // One paragraph a line.
    std::size_t start = 0;
    // Uses <= so that text after the last line feed counts as a line even when empty. "a\r\nb"
    // gives "a" and "b", and "a\n" gives "a" and an empty paragraph. Setting start to end + 1
    // finally passes the size and ends the loop.
    while (start <= Text.size()) {
      std::size_t end = Text.find(u'\n', start);
      if (end == WideString::npos) end = Text.size();
      WideString line = Text.substr(start, end - start);
      if (!line.empty() && line.back() == u'\r') line.pop_back();
      Editor->AddNLW(line, 0, 0);
      start = end + 1;
    }
    Editor->Format();
    plainShown = true;
  };
  // 3.
  for (Integer i = 0; i < Message.MessageParts.Count(); ++i) {
    if (htmlShown && plainShown) break;
    TIdText* part = Message.MessageParts.TextPart(i);
    if (part == nullptr || part->IsMultipartContainer()) continue;
    charset = part->CharSet;
    WideString text = MsgDecoded(part->Body, charset);
    if (!Preview) text = MsgWithPictureScheme(text);
    // The second test catches a text that begins with its own content-type line, whatever type the
    // part declares. It counts only until some HTML has been shown; after that the declared type
    // decides.
    const bool html = MsgContainsNoCase(part->ContentType, "text/html") ||
                      (!htmlShown && WideLowerCase(text).rfind(u"content-type: text/html", 0) == 0);
    if (html) {
      if (!htmlShown) showHtml(text);
    } else if (MsgContainsNoCase(part->ContentType, "text/plain")) {
      if (!plainShown) showPlain(text);
    } else if (MsgContainsNoCase(text, u"type: text/html") || MsgContainsNoCase(text, u"<!DOCTYPE HTML") ||
               (MsgContainsNoCase(text, u"<html>") && MsgContainsNoCase(text, u"</html>")) ||
               MsgContainsNoCase(Message.ContentType, "text/html")) {
      // Reached by parts declared as neither HTML nor plain text, when marks in the text or the
      // message's own type point to HTML.
      if (!htmlShown) showHtml(text);
    } else if (!plainShown) {
      // Whatever is left is shown as it stands, as long as no plain text has been shown yet.
      showPlain(text);
    }
  }
  // 4.
  if (!htmlShown && !plainShown && Message.Body.Count() > 0) {
    // For a message whose text sits in its own body, or whose parts gave nothing to show. The
    // message's charset and type apply here.
    const WideString text = MsgDecoded(Message.Body, Message.CharSet);
    if (MsgContainsNoCase(Message.ContentType, "text/html"))
      showHtml(text);
    else
      showPlain(text);
  }
  PictureSource = source;
  return charset;
}

// Reloads the whole window from MailMessage. Loading ends as false whatever it was before, so the
// import command saves it and puts it back around its call. Busy, by contrast, returns to its
// earlier value here.
void TMailMsgForm::LoadMessageBody() {
  // 1.
  Loading = true;
  plaintexteditor->Clear();
  ResetEditorStyle(rve, false);
  const bool was = Busy;
  Busy = true;
  // 2. to 4.
  const AnsiString charset = ShowMessageParts(rve, *MailMessage);
  // 5.
  const Integer codePage = CharsetToCodePage(charset);
  const Byte fontCharset = CodePageToFontCharset(codePage);
  rvs.DefCodePage = codePage;
  // This has to follow ShowMessageParts, as the charset is known only from its result. The editor
  // is then formatted again to lay the text out with the changed styles.
  for (TFontInfo& style : rvs.TextStyles) style.Charset = fontCharset;
  plaintexteditor->Font()->SetCharset(fontCharset);
  rve->Format();
  // 6.
  HyperlinksTimer->SetEnabled(true);
  // 7.
  plaintexteditor->SetText(rve->Document().SaveTextW(80));
  Busy = was;
  // 8.
  static const char16_t* const banners[5] = {u" This message is marked as the Highest Priority",
                                             u" This message is marked as High Priority", u"",
                                             u" This message is marked as Low Priority",
                                             u" This message is marked as the Lowest Priority"};
  // The priority serves as an index into the five banners, so it is held within 0 to 4: a value of
  // 7 would become 4 and show the lowest-priority text.
  ShowPriorityBanner(banners[std::clamp(static_cast<Integer>(MailMessage->Priority), 0, 4)]);
  // 9.
  Loading = false;
}
