/*
 * Shows one stored message in the reading pane: a header, a body made from its text parts, and
 * pictures taken from attachments or from a cache of downloaded files. ShowMessagePreview leads:
 * it resets the views, reads and parses the message, builds the header, renders and adjusts the
 * body, then lays it out once. Web pictures met on the way are noted in ExternalImageURLs: bare
 * when not cached, with * when the cached copy is stale, with - when the download failed.
 * DecideImages turns that list into downloads or a privacy bar, and finished downloads return
 * through PictureArrived to ReloadCachedImages.
 */
#include "sections/mail/MailPreview.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <system_error>

#include "controls/PlixControls.h"
#include "controls/PlixWrappers.h"
#include "controls/uRVPocketForm.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/BlobBytes.h"
#include "datamodule/DataModuleDialogs.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "datamodule/utils/Charsets.h"
#include "datamodule/utils/URLScan.h"
#include "datamodule/utils/vx_utils.h"
#include "engine/foundations/WideStringList.h"
#include "platform/db/Params.h"
#include "platform/htmlview/HTMLViewer.h"
#include "platform/htmlview/RvHtmlImporter.h"
#include "platform/htmlview/plxHtmlViewImport.h"
#include "platform/richview/RVData.h"
#include "platform/richview/RVGraphics.h"
#include "platform/richview/RVTextFiles.h"
#include "platform/richview/RichView.h"
#include "platform/rtl/CodePages.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unicode.h"
#include "platform/rtl/Variant.h"
#include "platform/toolbar/SpTBXControls.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/toolbar/TBXToolbars.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/GifImage.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Jpeg.h"
#include "platform/vcl/StdCtrls.h"
#include "sections/mail/MailImageCache.h"
#include "sections/mail/MailListRows.h"
#include "sections/mail/MailMessageCommands.h"
#include "sections/mail/uMailsForm.h"

namespace fs = std::filesystem;

namespace {

bool ContainsNoCase(const AnsiString& Text, const AnsiString& Part) {
  return LowerCase(Text).find(LowerCase(Part)) != AnsiString::npos;
}

bool Contains(const WideString& Text, const WideString& Part) { return Text.find(Part) != WideString::npos; }

// In one pass: erasing each in place moved the rest of a 2 MB body once per
// occurrence. The search goes on after each one removed, so pieces around
// it do not join into a new one.
void RemoveAll(WideString& Text, const WideString& Part) {
  std::size_t at = Text.find(Part);
  // An empty Part would be found at the same place again and again, so it is turned away before
  // the loop. As an example of the single pass, removing "ab" from "aabb" leaves "ab".
  if (at == WideString::npos || Part.empty()) return;
  WideString out;
  out.reserve(Text.size());
  std::size_t from = 0;
  for (; at != WideString::npos; at = Text.find(Part, from)) {
    out.append(Text, from, at - from);
    from = at + Part.size();
  }
  out.append(Text, from, WideString::npos);
  Text = std::move(out);
}

// Protocol-relative picture addresses become http addresses (in one pass:
// an insert in place moved the rest of the body once per picture).
WideString WithHttpSources(WideString Text) {
  const WideString key = u"src=";
  std::size_t at = Text.find(key);
  if (at == WideString::npos) return Text;
  WideString out;
  out.reserve(Text.size() + 64);
  std::size_t from = 0;
  for (; at != WideString::npos; at = Text.find(key, at + key.size())) {
    const std::size_t quote = at + key.size();
    if (quote + 2 < Text.size() && (Text[quote] == u'"' || Text[quote] == u'\'') && Text[quote + 1] == u'/' &&
        Text[quote + 2] == u'/') {
      // Copies up to and including the quote, adds the scheme, and lets the next copy begin at the
      // first slash, so no character is lost or doubled.
      out.append(Text, from, quote + 1 - from);
      out += u"http:";
      from = quote + 1;
    }
  }
  out.append(Text, from, WideString::npos);
  return out;
}

// Puts a line break between the lines but none after the last one; an empty list gives empty
// bytes.
AnsiString JoinBytes(const TStringList& Lines) {
  AnsiString bytes;
  for (Integer i = 0; i < Lines.Count(); ++i) {
    if (i > 0) bytes += "\r\n";
    bytes += Lines[i];
  }
  return bytes;
}

// A text part's bytes as text: UTF-8 when its charset says so (the 8-bit
// fallback when they are no UTF-8), else decoded in its own charset.
WideString DecodePartText(const AnsiString& Bytes, const AnsiString& Charset) {
  // The charset name is tested in all lower and all upper case only; a mixed spelling goes through
  // the code page lookup below.
  const bool utf8 = Charset.find("utf8") != AnsiString::npos || Charset.find("utf-8") != AnsiString::npos ||
                    Charset.find("UTF8") != AnsiString::npos || Charset.find("UTF-8") != AnsiString::npos;
  if (utf8) return RVIsValidUtf8(Bytes) ? UTF8Decode(Bytes) : SystemAnsiToWide(Bytes);
  return CodePageToWide(Bytes, CharsetToCodePage(Charset));
}

// The header as high as its lines. Its lines wrap at its width, which a
// vertical scroll bar shown or gone changes: a second fit takes the height
// the lines have at the width the first one left.
void FitHeaderHeight(TCustomRichView& View) {
  // Stops as soon as the height fits and after two passes at the latest, so a scroll bar that
  // keeps appearing and vanishing cannot make this loop forever.
  for (int pass = 0; pass < 2; ++pass) {
    const Integer height = View.DocumentHeight() + 4;
    if (View.Height() == height) return;
    View.SetHeight(height);
  }
}

// Makes an invisible placeholder picture. Both sides are held between 1 and 4096, so a page asking
// for 0 by 5000 gets 1 by 4096 and a zero or negative size still gives a valid bitmap.
std::unique_ptr<TBitmap> WhiteTransparent(Integer Width, Integer Height) {
  auto bmp = std::make_unique<TBitmap>();
  bmp->SetPixelFormat(pf24bit);
  bmp->SetSize(std::clamp<Integer>(Width, 1, 4096), std::clamp<Integer>(Height, 1, 4096));
  // White written into the rows (three bytes a pixel): a canvas would set
  // up a painter for every held picture of a message, hundreds a page.
  for (Integer y = 0; y < bmp->Height(); ++y)
    std::memset(bmp->ScanLine(y), 0xFF, static_cast<std::size_t>(bmp->Width()) * 3);
  bmp->SetTransparentMode(tmFixed);
  bmp->SetTransparentColor(clWhite);
  bmp->SetTransparent(true);
  return bmp;
}

// A file that cannot be opened gives the same empty result as an empty one; LoadPicture treats
// both as no picture.
AnsiString ReadFileBytes(const AnsiString& Path) {
  std::ifstream in(Path.c_str(), std::ios::binary);
  if (!in) return AnsiString();
  return AnsiString((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The picture class of a kind: by the extension's first three letters or
// the content type, else by the bytes themselves.
AnsiString PictureClass(const WideString& FileName, const AnsiString& ContentType, const AnsiString& Bytes) {
  const AnsiString name = LowerCase(UTF8Encode(FileName));
  const std::size_t dot = name.rfind('.');
  // Three letters are enough to tell the kinds apart and also cover longer endings: "photo.jpeg"
  // gives "jpe".
  const AnsiString ext = dot == AnsiString::npos ? AnsiString() : name.substr(dot + 1, 3);
  const AnsiString type = LowerCase(ContentType);
  // Each kind is tested by extension and content type together before the next kind, so the order
  // matters: "a.gif" with the type image/jpeg is taken as a JPEG. The bytes are looked at only
  // when neither name nor type decides.
  if (ext == "jpg" || ext == "jpe" || type.find("image/jpeg") != AnsiString::npos) return "TJPEGImage";
  if (ext == "gif" || type.find("image/gif") != AnsiString::npos) return "TGIFImage";
  if (ext == "png" || type.find("image/png") != AnsiString::npos) return "TPngImage";
  if (ext == "bmp" || ext == "dib" || type.find("image/bmp") != AnsiString::npos) return "TBitmap";
  if (Bytes.rfind("\xFF\xD8", 0) == 0) return "TJPEGImage";
  if (Bytes.rfind("\x89PNG", 0) == 0) return "TPngImage";
  if (Bytes.rfind("GIF8", 0) == 0) return "TGIFImage";
  if (Bytes.rfind("BM", 0) == 0) return "TBitmap";
  return AnsiString();
}

// A decoded picture of a file, or nullptr.
std::unique_ptr<TGraphic> LoadPicture(const AnsiString& Path, const WideString& FileName,
                                      const AnsiString& ContentType) {
  // A missing file, an unknown kind, a decoder's exception and a picture without size all end in
  // nullptr, so callers have a single case to handle.
  const AnsiString bytes = ReadFileBytes(Path);
  if (bytes.empty()) return nullptr;
  const AnsiString kind = PictureClass(FileName, ContentType, bytes);
  if (kind.empty()) return nullptr;
  std::unique_ptr<TGraphic> g;
  try {
    g = RVCreateGraphic(kind, bytes);
  } catch (const std::exception&) {
    return nullptr;
  }
  // Bytes no decoder read are no picture here.
  if (!g || dynamic_cast<TRVStoredGraphic*>(g.get()) != nullptr || g->Width() <= 0 || g->Height() <= 0) return nullptr;
  return g;
}

// Checks only that the path names an existing regular file, not that it holds a picture. The error
// argument keeps a failing file system call from throwing; it counts as no file.
bool IsPictureFile(const AnsiString& Path) {
  std::error_code error;
  return !Path.empty() && fs::is_regular_file(Path.c_str(), error);
}

// One pixel per scroll unit, as the reading views scroll.
void ScrollStepOne(TCustomRichView* View) { View->VSmallStep = 1; }

// Cuts spaces and all control characters below them, tabs and line breaks included, from both
// ends. Text made only of these becomes empty.
WideString TrimW(const WideString& S) {
  std::size_t a = 0, b = S.size();
  while (a < b && S[a] <= u' ') ++a;
  while (b > a && S[b - 1] <= u' ') --b;
  return S.substr(a, b - a);
}

// Brings a content id into the bare form in which PartFileFor compares: " <cid:part1> " becomes
// "part1".
WideString CidKey(WideString S) {
  S = TrimW(S);
  RemoveAll(S, u"<");
  RemoveAll(S, u">");
  RemoveAll(S, u"cid:");
  return S;
}

}  // namespace

// What RenderParts has learned about one message: which kinds of text were shown, and the charset
// of the part handled last, from which the body's code page is set afterwards.
struct TMailPreview::TBody {
  AnsiString BodyCharset;
  bool PlainShown = false;
  bool HtmlShown = false;
};

TMailPreview::TMailPreview(TMailsForm& AForm) : Form(AForm) {
  Downloads = std::make_unique<TMailImageDownloads>(&Form, Form.DownloadCacheFolder);
  PictureReloadTimer = new TTimer(&Form);
  PictureReloadTimer->SetEnabled(false);
  PictureReloadTimer->SetInterval(PictureReloadInterval);
  // Runs once per start: it switches itself off, then reloads, provided a readable message is
  // still shown.
  PictureReloadTimer->OnTimer = [this](TObject*) {
    PictureReloadTimer->SetEnabled(false);
    if (MessageReadable) ReloadCachedImages();
  };
  Downloads->OnPictureCached = [this](const AnsiString& Address) { PictureArrived(Address); };
  // Turns the entry of a failed picture into a "-" entry, whether it was bare or had a *. The
  // address may have been stored without its scheme, so both forms are compared.
  // LoadCachedImageItem later recognises the mark and puts a placeholder in the picture's place.
  Downloads->OnPictureFailed = [this](const AnsiString& Address) {
    for (AnsiString& entry : ExternalImageURLs) {
      const AnsiString plain = !entry.empty() && entry[0] == '*' ? entry.substr(1) : entry;
      if (plain == Address || "http://" + plain == Address) entry = "-" + plain;
    }
    PictureArrived(Address);
  };
  Downloads->OnCountersChanged = [this] { UpdateDownloadCounters(); };
  BuildControls();
}

// The form owns the timer, so the timer can outlive this object. Its handler holds a pointer to
// this object and must be removed first.
TMailPreview::~TMailPreview() {
  if (PictureReloadTimer != nullptr) {
    PictureReloadTimer->SetEnabled(false);
    PictureReloadTimer->OnTimer = nullptr;
  }
}

void TMailPreview::PictureArrived(const AnsiString& Address) {
  if (!MessageReadable) return;
  // A picture another message asked for changes nothing shown here.
  const bool wanted = std::any_of(ExternalImageURLs.begin(), ExternalImageURLs.end(), [&](const AnsiString& E) {
    std::size_t from = 0;
    if (!E.empty() && (E[0] == '*' || E[0] == '-')) from = 1;
    const AnsiString plain = E.substr(from);
    return plain == Address || "http://" + plain == Address;
  });
  // A picture not wanted here still matters while a reload is waiting: it may be the last one of
  // the queue, and then the waiting reload can run at once.
  if (!wanted && !PictureReloadTimer->Enabled()) return;
  // Nothing more will arrive, so there is no reason to wait for the timer.
  if (Downloads->ActiveDownloads == 0 && Downloads->RemainingDownloads == 0) {
    ReloadCachedImages();
    return;
  }
  // A timer already running is not started afresh. Pictures arriving in quick succession thus
  // share one reload per interval, instead of putting it off until the last one.
  if (!PictureReloadTimer->Enabled()) PictureReloadTimer->SetEnabled(true);
}

void TMailPreview::BuildControls() {
  TWinControl* area = Form.rvMail->Parent();
  PanelImageWarning = new TPanel(&Form);
  PanelImageWarning->SetName("PanelImageWarning");
  PanelImageWarning->SetParent(area);
  PanelImageWarning->SetAlign(alTop);
  // Controls aligned to the top are stacked by their Top value, so the bar is given the header's
  // lower edge to land between header and body.
  PanelImageWarning->SetTop(Form.rvMailHdr->Top() + Form.rvMailHdr->Height());
  PanelImageWarning->SetHeight(22);
  PanelImageWarning->SetBevelOuter(bvNone);
  PanelImageWarning->SetCaption(WideString());
  PanelImageWarning->SetColor(ThemeInfoBk);
  PanelImageWarning->SetVisible(false);
  PanelImageWarningText = new TLabel(&Form);
  PanelImageWarningText->SetName("PanelImageWarningText");
  PanelImageWarningText->SetParent(PanelImageWarning);
  PanelImageWarningText->SetAlign(alClient);
  PanelImageWarningText->SetCaption(u"External Images");
  PanelImageWarningText->Font()->SetColor(clRed);

  // Creates an action, wires its handlers and enters it in the form's list. The handlers are
  // copied into the action, so they may outlive this method.
  auto action = [this](const char* Name, const char16_t* Caption, const char16_t* Hint, std::function<void()> Execute,
                       std::function<void(TAction&)> Update) {
    auto* a = new TAction(&Form);
    a->SetName(Name);
    a->SetCaption(Caption);
    if (Hint != nullptr) a->SetHint(Hint);
    a->OnExecute = [Execute](TObject*) { Execute(); };
    a->OnUpdate = [Update, a](TObject*) { Update(*a); };
    Form.Actions.push_back(a);
    return a;
  };
  actShowMessageImages = action(
      "actShowMessageImages", u"Show This Message Images",
      u"Show any images for this message. Warning: May cause privacy and/or security problems",
      [this] {
        TMailListRow* row = Form.Row(Form.vstMailsList->FocusedNode());
        if (row == nullptr || row->IsGroup()) return;
        // Set before the message is shown again, because DecideImages compares this id while
        // rendering. Only one id is kept, so the permission moves on when it is given to another
        // message.
        ShowImagesForMessageId = row->Id;
        ShowMessagePreview(row->Id);
      },
      [this](TAction& A) {
        TMailListRow* row = Form.Row(Form.vstMailsList->FocusedNode());
        A.SetEnabled(row != nullptr && !row->IsGroup());
      });
  actAllowDownloadImages = action(
      "actAllowDownloadImages", u"Allow Download of Images", nullptr,
      [] {
        if (dm == nullptr) return;
        TAppSettings& s = dm->Settings;
        // Switching the setting off needs no question. Switching it on needs the first button of
        // the warning; without a dialog host the answer is 0 and the setting stays off.
        if (s.GetMessagesImagesAlways) {
          s.GetMessagesImagesAlways = false;
          return;
        }
        const Integer answer =
            dm->Dialogs != nullptr
                ? dm->Dialogs->Ask(TDataModuleMessage::Warning,
                                   u"Downloading images from messages may breach your privacy or the images may "
                                   u"contain a virus. Are you sure you want to enable this option and download "
                                   u"message images from the Internet.",
                                   {u"&Download Any Message Images", u"&Cancel"})
                : 0;
        if (answer == mrFirstButton) s.GetMessagesImagesAlways = true;
      },
      [](TAction& A) { A.SetChecked(dm != nullptr && dm->Settings.GetMessagesImagesAlways); });
  actClearDownloadCache = action(
      "actClearDownloadCache", u"Clear Download Cache...", nullptr, [this] { Downloads->ClearDownloadCache(); },
      [](TAction& A) { A.SetEnabled(true); });
  actStopDownload = action(
      "actStopDownload", u"Stop", u"Stop Download of Images", [this] { Downloads->Stop(); },
      [this](TAction& A) { A.SetEnabled(Downloads->ActiveDownloads > 0); });
  actStartDownload = action(
      "actStartDownload", u"Start Download and Show Images", nullptr, [this] { Downloads->StartDownloads(); },
      [this](TAction& A) { A.SetEnabled(Downloads->ActiveDownloads == 0 && !Downloads->DownloadQueue.empty()); });

  DockMessageImgBar = new TSpTBXDock(&Form);
  DockMessageImgBar->SetName("DockMessageImgBar");
  DockMessageImgBar->SetParent(area);
  DockMessageImgBar->SetPosition(dpBottom);
  tbMessageImgBar = new TSpTBXToolbar(&Form);
  tbMessageImgBar->SetName("tbMessageImgBar");
  tbMessageImgBar->SetCaption(u"Message Images Toolbar");
  tbMessageImgBar->SetParent(DockMessageImgBar);
  if (dm != nullptr) tbMessageImgBar->SetImages(dm->ImageListSmall);
  auto button = [this](const char* Name, TAction* Action) {
    auto* item = new TSpTBXItem(&Form);
    item->SetName(Name);
    item->SetAction(Action);
    tbMessageImgBar->Items()->Add(item);
    return item;
  };
  btnStop = button("btnStop", actStopDownload);
  btnStop->SetImageIndex(2);
  btnStart = button("btnStart", actStartDownload);
  auto label = [this](const char* Name, const WideString& Caption) {
    auto* item = new TSpTBXLabelItem(&Form);
    item->SetName(Name);
    item->SetCaption(Caption);
    tbMessageImgBar->Items()->Add(item);
    return item;
  };
  label("labRemaining", u"Remaining:");
  labTotNumOfItems = label("labTotNumOfItems", u"0");
  labTotNumOfItemsToDo = label("labTotNumOfItemsToDo", u"0");
  // Kept up to date by UpdateDownloadCounters although it is hidden.
  labTotNumOfItemsToDo->SetVisible(false);
  ProgressBar = new TSpTBXProgressBar(&Form);
  ProgressBar->SetName("ProgressBar");
  ProgressBar->SetParent(DockMessageImgBar);
  ProgressBar->SetAlign(alRight);
  ProgressBar->SetWidth(120);

  // The record tabs' toolbar carries the same Stop command.
  auto* stop = new TSpTBXItem(&Form);
  stop->SetName("btnStopRecordTabs");
  stop->SetAction(actStopDownload);
  Form.tbRecordTabsToolbar->Items()->Add(stop);

  // Only the width decides the fitting: a view that only grows or shrinks in
  // height (the privacy bar shown or hidden) keeps its pictures, and walking
  // its items would read a large laid-out message back for nothing.
  Form.rvMail->OnResize = [this](TObject*) {
    if (AvailableMailWidth() != FittedMailWidth) rvMailResize();
  };
  Form.rvMailHdr->ImageList = dm != nullptr ? dm->ImageListSmall : nullptr;
}

WideString TMailPreview::ImageWarningText(std::size_t Count) {
  if (Count == 1) return u"For your privacy, the web content is not shown unless already downloaded.";
  return u"For your privacy, the " + UTF8Decode(IntToStr(static_cast<Int64>(Count))) +
         u" web content images are not shown unless already downloaded.";
}

void TMailPreview::UpdateDownloadCounters() {
  const TMailImageDownloads& d = *Downloads;
  labTotNumOfItems->SetCaption(UTF8Decode(IntToStr(d.QueuedTotal)));
  labTotNumOfItemsToDo->SetCaption(UTF8Decode(IntToStr(d.RemainingDownloads)));
  // A negative total is shown as an empty range.
  ProgressBar->SetMax(std::max(d.QueuedTotal, 0));
  ProgressBar->SetPosition(d.FinishedDownloads);
  btnStop->SetImageIndex(d.StopImageIndex);
}

// ---- views ---------------------------------------------------------------------

void TMailPreview::ResetMailView(TCustomRichView* View, bool Format) {
  if (View == nullptr) return;
  View->Clear();
  ApplyThemeToUnicodeRichView(View);
  View->Document().Layout = {5, 5, 5, 5};
  TRVStyle* style = View->Style();
  if (style != nullptr) {
    style->TextStyles.assign(1, TFontInfo());
    style->ParaStyles.assign(1, TParaInfo());
    style->ListStyles.clear();
    TFontInfo& f = style->TextStyles[0];
    if (dm != nullptr) {
      f.FontName = dm->Settings.DefMessagesPreviewFontName;
      f.Size = dm->Settings.DefMessagesPreviewFontSize;
      f.Color = dm->Settings.DefMessagesPreviewFontColor;
    }
    f.Style = TFontStyles();
    f.Unicode = true;
    style->Color = 0xFFFFFF;
  }
  View->SetColor(clWhite);
  if (View == Form.rvMail) FittedMailWidth = -1;  // new content: fitted at no width yet
  if (Format) View->Format();
}

void TMailPreview::SetHeaderStyles() {
  TCustomRichView* view = Form.rvMailHdr;
  view->Clear();
  TRVStyle& s = *view->Style();
  auto font = [](const char16_t* Name, const char16_t* Face, Integer Size, TRVColor Color, bool Jump) {
    TFontInfo f;
    f.StyleName = Name;
    f.FontName = Face;
    f.Size = Size;
    f.Color = Color;
    f.Jump = Jump;
    f.Unicode = true;
    return f;
  };
  const auto link = static_cast<TRVColor>(ColorToRGB(ThemeHyperlink));
  // BuildHeader refers to these styles by position: 0 for values, 1 for labels, 2 for spacing and
  // the error text, 3 for links, 4 for the article link and 5 for the subject. Inserting or
  // reordering entries would silently change the look and the links of the header.
  s.TextStyles = {
      font(u"Normal text", u"Tahoma", 8, static_cast<TRVColor>(ShiftColor(ThemeWindowText, -32)), false),
      font(u"Bold", u"Tahoma", 8, static_cast<TRVColor>(ShiftColor(ThemeMenuText, 100)), false),
      font(u"Errormsg", u"Tahoma", 8, 0x000080, false),
      font(u"EmailLink", u"Lucida Sans Unicode", 8, link, true),
      font(u"RSSSubject", u"Lucida Sans Unicode", 12, link, true),
      font(u"EmailSubject", u"Lucida Sans Unicode", 12, static_cast<TRVColor>(ColorToRGB(ThemeWindowText)), false),
  };
  TParaInfo left, right, hanging;
  left.StyleName = u"Left";
  right.StyleName = u"Right";
  right.Alignment = rvaRight;
  hanging.StyleName = u"Paragraph Style";
  // The first line starts 64 pixels left of an indent of 64, which is position 0. The label stands
  // there, and the value and its wrapped lines at 64.
  hanging.FirstIndent = -64;
  hanging.LeftIndent = 64;
  // The tab after a label goes to the left indent, where a value's wrapped
  // lines start (the header's tab width of 64).
  hanging.Tabs = {TRVTabInfo{64, rvtaLeft}};
  s.ParaStyles = {left, right, hanging};
  s.ListStyles.clear();
  const TColor back = ShiftColor(ThemeBtnFace, 16);
  // Sheet and view get the same colour, so the text area and the space around it do not differ.
  s.Color = static_cast<TRVColor>(back);
  view->SetColor(back);
}

// Writes the notice into the header view in text style 2, while the body view stays as
// ResetMailView left it. The colour and wide margins set here are replaced when the next readable
// message is shown.
void TMailPreview::ShowUnreadable() {
  TCustomRichView* view = Form.rvMailHdr;
  view->SetColor(ThemeInfoBk);
  view->Style()->Color = static_cast<TRVColor>(ColorToRGB(ThemeInfoBk));
  view->Document().Layout = {15, 15, 15, 15};
  view->RVData().AddNLW(u"Unable to preview this message because it contains errors [this may be a mail virus, "
                        u"malformed or corrupted mail message]",
                        2, 0);
  view->Format();
  FitHeaderHeight(*view);
}

// ---- the message ------------------------------------------------------------------

void TMailPreview::ShowMessagePreview(Integer Id) {
  // Pictures waiting for a reload belong to the message shown before; the
  // new one reads the cache as it renders.
  PictureReloadTimer->SetEnabled(false);
  ShownMessageId = Id;
  // Stays false until the new message has been parsed. Meanwhile PictureArrived and the reload
  // timer do nothing, so they cannot touch a view that is being rebuilt.
  MessageReadable = false;
  ExternalImageURLs.clear();
  ResetMailView(Form.rvMail, true);
  SetHeaderStyles();
  Form.rvMailHdr->Format();
  Form.vstAttachments->Clear();
  IdMessageInbox.Clear();
  if (Id <= 0 || dm == nullptr || !dm->VxOrg().GetConnected()) {
    PanelImageWarning->SetVisible(false);
    return;
  }
  Tdm& d = *dm;
  Integer mailType = 0, bodyId = 0;
  WideString rawFrom, subject, sentFrom;
  Cardinal readMarks = 0;
  {
    TPlixDBQuery list(&d.VxOrg());
    list.SetDatabaseName(d.VxOrg().DatabaseName());
    list.GetSQL().SetText(u"SELECT MailType, RawSentFrom, BodyId, Subject, SentFrom, HasReadMU FROM EmailList WHERE id = :id;");
    list.ParamByName("id")->SetAsInteger(Id);
    list.Open();
    if (list.GetEof()) {
      PanelImageWarning->SetVisible(false);
      return;
    }
    mailType = list.GetInteger("MailType");
    rawFrom = WideLowerCase(list.GetWideString("RawSentFrom"));
    bodyId = list.GetInteger("BodyId");
    subject = list.GetWideString("Subject");
    sentFrom = list.GetWideString("SentFrom");
    readMarks = list.GetCardinal("HasReadMU");
  }
  const Integer group = d.SignInState().UserMailIndex;
  // Each mail user has one bit in the read marks. For index 3 and marks 8 (binary 1000), 8 >> 3 &
  // 1 is 1, so the message has been read. The range test comes first because shifting a 32-bit
  // value by 32 or more is undefined; an index outside it counts as unread.
  const bool alreadyRead = group >= 0 && group < 32 && (readMarks >> group & 1u) != 0;
  AnsiString bytes;
  {
    TPlixDBQuery body(&d.VxOrg());
    body.SetDatabaseName(d.VxOrg().DatabaseName());
    body.GetSQL().SetText(u"SELECT Body FROM EmailBody WHERE id = :id;");
    body.ParamByName("id")->SetAsInteger(bodyId);
    body.Open();
    if (body.GetEof()) {
      PanelImageWarning->SetVisible(false);
      return;
    }
    bytes = ReadBlobBytes(body, "Body");
  }
  bool readable = false;
  if (!bytes.empty()) {
    try {
      IdMessageInbox.NoDecode = false;
      IdMessageInbox.LoadFromBytes(bytes);
      // Bytes without a single header line are no message.
      readable = IdMessageInbox.Headers.Count() > 0 && !IdMessageInbox.Headers.HeaderName(0).empty();
    } catch (const std::exception&) {
      readable = false;
    }
  }
  // A message whose subject carries this marker is handled like a broken one, so its content is
  // not rendered.
  if (readable && Contains(IdMessageInbox.Subject, u"*** VIRUS ***")) readable = false;
  if (!readable) {
    // A failed parse may leave some headers or parts behind; clearing them keeps later picture
    // lookups from using them.
    IdMessageInbox.Clear();
    ShowUnreadable();
    PanelImageWarning->SetVisible(false);
    return;
  }
  MessageReadable = true;
  Form.rvMailHdr->Document().Layout = {5, 0, 2, 0};
  BuildHeader(mailType, subject, sentFrom);
  Form.rvMailHdr->Format();
  FitHeaderHeight(*Form.rvMailHdr);

  TBody body;
  {
    // The body's steps work on its items; it is laid out once, after them
    // (and also when one of them throws).
    MailFormatDeferred = true;
    MailFormatPending = false;
    // The destructor runs when the block is left, by an exception too. It lowers the flag first,
    // since FormatMailView would otherwise only note the request again. Its own exceptions are
    // caught, because one leaving a destructor would end the program.
    struct TLayOutAtEnd {
      TMailPreview& Preview;
      ~TLayOutAtEnd() {
        Preview.MailFormatDeferred = false;
        try {
          if (Preview.MailFormatPending) Preview.FormatMailView();
        } catch (const std::exception&) {
          // A view that cannot be laid out shows what it showed before.
        }
      }
    } layOut{*this};
    // The order of these steps matters. The preferences may replace the whole text, so links are
    // searched for after them; the charset is then written to all text styles, including those the
    // link search added; pictures are fitted and filled in last.
    RenderParts(body);
    ApplyPreferences();
    ScanMailURLs(false);
    TRVStyle& style = *Form.rvMail->Style();
    style.DefCodePage = CharsetToCodePage(body.BodyCharset);
    for (TFontInfo& f : style.TextStyles) f.Charset = CodePageToFontCharset(style.DefCodePage);
    rvMailResize();
    // Pictures allowed and already cached go into the items before the one
    // layout (after it, showing them read the message back and laid it out
    // again).
    DecideImages(Id, mailType, rawFrom);
  }
  // Printing runs through messages without the user reading them, so it starts no timer. The
  // pending id lets the timer's handler check that the message waiting is still the focused one.
  if (!Form.PrintingMessages && !alreadyRead) {
    PendingReadMessageId = Id;
    if (Form.Commands) Form.Commands->ArmReadTimer();
  }
}

// Writes a freshly decoded header text back to the message list when the stored one differs. The
// row on screen changes only after the table accepted the value, and only if it still belongs to
// the message shown. Field and Subject must name the same column.
void TMailPreview::RepairListText(const char* Field, const WideString& Value, bool Subject) {
  if (dm == nullptr) return;
  try {
    TPlixDBTable& list = dm->Table("EmailList");
    if (!list.GetActive() || !list.Locate("id", Variant(ShownMessageId), {})) return;
    list.Edit();
    list.SetWideString(Field, Value);
    list.Post();
  } catch (const std::exception&) {
    // The stored text stays; the preview shows the decoded one anyway.
    return;
  }
  TMailListRow* row = Form.Row(Form.vstMailsList->FocusedNode());
  if (row != nullptr && row->Id == ShownMessageId) {
    (Subject ? row->Subject : row->SentFrom) = Value;
    Form.vstMailsList->Invalidate();
  }
}

void TMailPreview::BuildHeader(Integer MailType, const WideString& StoredSubject, const WideString& StoredFrom) {
  const TAppSettings& s = dm->Settings;
  TIdMessage& m = IdMessageInbox;
  TCustomRVData& h = Form.rvMailHdr->RVData();
  // A label begins a new paragraph with the hanging indent. Values are added with paragraph -1,
  // which continues that line.
  auto line = [&h](const WideString& Label) { h.AddNLW(Label, 1, 2); };
  auto text = [&h](const WideString& Value, Integer Style) {
    if (!Value.empty()) h.AddNLW(Value, Style, -1);
  };
  auto link = [&h](const WideString& Value, Integer Style, const WideString& Target) {
    h.AddNLW(Value, Style, -1);
    // The target is attached to the item just added, so this must directly follow the AddNLW call.
    // It may differ from the visible text.
    h.SetItemTag(h.ItemCount() - 1, Target);
  };
  auto header = [&m](const char* Name) { return DecodeMailHeader(m.Headers.Values(Name)); };

  if (s.MailPreviewMsgHdr_Subject && !m.Subject.empty()) {
    line(u"Subject:\t");
    // Decoded again from the raw header; the parsed subject serves only when that gives nothing.
    // The list is corrected only with a non-empty value that differs, so an undecodable header
    // cannot erase a stored subject.
    const WideString value = DecodeMailHeader(GetSubjectHeader(m.Headers));
    text(value.empty() ? m.Subject : value, 5);
    if (!value.empty() && value != StoredSubject) RepairListText("Subject", value, true);
  }
  // A date of 0, as an unset one has, falls below this limit and the line is left out.
  if (s.MailPreviewMsgHdr_Date && m.Date > 1.0) {
    line(u"Date:\t");
    text(UTF8Decode(FormatDateTime("dddddd tt", m.Date)), 0);
  }
  if (s.MailPreviewMsgHdr_From) {
    const WideString value = DecodeMailHeader(GetFromHeader(m.Headers));
    if (!m.From.Address.empty()) {
      line(u"From:\t");
      link(value.empty() ? m.From.Text() : value, 3, u"mailto:" + m.From.Address);
    }
    if (!value.empty() && value != StoredFrom) RepairListText("SentFrom", value, false);
  }
  auto addresses = [&](bool Show, const TIdEMailAddressList& List, const char16_t* Label, bool Shorten) {
    const WideString all = List.Text();
    if (!Show || all.empty()) return;
    line(Label);
    // A list of 40 recipients longer than 128 characters is shown as its first 128 characters
    // followed by "...40 recipients". The cut may fall inside an address. Bcc passes false and is
    // shown in full.
    if (Shorten && all.size() > 128)
      text(all.substr(0, 128) + u"..." + UTF8Decode(IntToStr(List.Count())) + u" recipients", 0);
    else
      text(all, 0);
  };
  addresses(s.MailPreviewMsgHdr_To, m.Recipients, u"To:\t", true);
  addresses(s.MailPreviewMsgHdr_CC, m.CCList, u"CC:\t", true);
  addresses(s.MailPreviewMsgHdr_BCC, m.BccList, u"BCC:\t", false);
  if (s.MailPreviewMsgHdr_Messages && MailType != 2) {
    WideString mailer;
    // The first of the three headers with a value wins.
    for (const char* name : {"X-Mailer", "User-Agent", "Mailer"})
      if (mailer.empty()) mailer = header(name);
    if (!mailer.empty()) {
      line(u"Mailer:\t");
      text(mailer, 0);
    }
  }
  if (s.MailPreviewMsgHdr_CharSet) {
    line(u"CharSet:\t");
    text(UTF8Decode(m.CharSet), 0);
    line(u"Encoding:\t");
    text(UTF8Decode(m.ContentTransferEncoding), 0);
    line(u"ContentType:\t");
    text(UTF8Decode(m.ContentType), 0);
  }
  // What follows comes from X- headers describing an article and its enclosure, which are shown
  // for mail type 2 only.
  if (MailType != 2) return;
  const WideString article = header("X-ArticleLink");
  if (!article.empty()) {
    // The first item of a document has no line to continue, so it gets a real paragraph; otherwise
    // the spacer joins the last line.
    h.AddNLW(u" ", 2, h.ItemCount() == 0 ? 2 : -1);
    link(Form.FocusedSubject.empty() ? article : Form.FocusedSubject, 4, article);
  }
  const WideString author = header("X-AuthorName");
  if (!author.empty()) {
    // The number is an index into the header view's image list, which BuildControls sets.
    h.AddBullet(533, 2);
    if (!Contains(author, u"@")) {
      text(author, 0);
    } else {
      h.AddNLW(u" ", 2, -1);
      link(author, 3, author);
    }
  }
  const AnsiString type = m.Headers.Values("X-EnclosureType");
  Integer image = 534;
  // Compares the first five characters only, so "audio/mpeg" selects 532. A shorter or empty type
  // matches neither and keeps 534.
  if (type.compare(0, 5, "video") == 0) image = 531;
  if (type.compare(0, 5, "audio") == 0) image = 532;
  const WideString enclosure = header("X-EnclosureURL");
  if (!enclosure.empty()) {
    h.AddBullet(image, 2);
    h.GetItem(h.ItemCount() - 1).Checkpoint = TRVCheckpoint{u"Enclosure", false};
    h.AddNLW(u" ", 2, -1);
    // Only the visible text is cut to 30 characters; the link's target keeps the full address.
    link(enclosure.size() > 30 ? enclosure.substr(0, 30) + u"..." : enclosure, 3, enclosure);
  }
  const AnsiString length = Trim(m.Headers.Values("X-EnclosureLength"));
  if (!length.empty()) {
    line(u"Size:\t");
    Integer n = 0;
    // A number is shown as a readable size; -1 and anything that is no number appear as received.
    if (TryStrToInt(length, n) && n != -1)
      text(FormatMessageSize(n), 0);
    else
      text(UTF8Decode(length), 0);
  }
  if (!type.empty()) {
    line(u"Type:\t");
    text(UTF8Decode(type), 0);
  }
}

// Goes through the text parts in message order and stops rendering once both a plain and an HTML
// text have been shown. The message's own body follows if no HTML was shown, so it also serves
// messages without parts. Web picture addresses are completed before the text is rendered.
void TMailPreview::RenderParts(TBody& Body) {
  TIdMessage& m = IdMessageInbox;
  Body.BodyCharset = m.CharSet;
  for (Integer i = 0; i < m.MessageParts.Count(); ++i) {
    auto* part = dynamic_cast<TIdText*>(m.MessageParts[i]);
    // Attachments belong to the attachments list; multipart containers hold
    // nothing of their own.
    if (part == nullptr || part->IsMultipartContainer()) continue;
    if (Body.PlainShown && Body.HtmlShown) continue;
    Body.BodyCharset = part->CharSet;
    const AnsiString bytes = JoinBytes(part->Body);
    WideString text = WithHttpSources(DecodePartText(bytes, part->CharSet));
    const AnsiString type = part->ContentType;
    bool html = ContainsNoCase(type, "text/html");
    // 23 is the length of the header text compared. It catches a part whose own content type line
    // was left at the start of its content, though it was declared as something else.
    if (!html && !Body.HtmlShown && LowerCase(UTF8Encode(text.substr(0, 23))) == "content-type: text/html")
      html = true;
    if (html) {
      RemoveAll(text, u"Content-Transfer-Encoding: 8bit");
      RemoveAll(text, u"Content-Type: text/html; charset=\"us-ascii");
    } else if (!ContainsNoCase(type, "text/plain")) {
      // A part declared neither HTML nor plain text is judged by its content. A part declared
      // text/plain stays plain even if it contains tags.
      const WideString lower = WideLowerCase(text);
      html = Contains(lower, u"type: text/html") || Contains(lower, u"<!doctype html") ||
             (Contains(lower, u"<html>") && Contains(lower, u"</html>")) || ContainsNoCase(m.ContentType, "text/html");
    }
    if (html)
      RenderText(Body, text, true);
    else
      RenderText(Body, UTF8Encode(text), type, false);
  }
  const AnsiString own = JoinBytes(m.Body);
  // A body of blanks only is ignored, so that it adds no empty lines below the parts.
  if (!Body.HtmlShown && !Trim(own).empty()) {
    Body.BodyCharset = m.CharSet;
    const WideString text = WithHttpSources(CodePageToWide(own, CharsetToCodePage(m.CharSet)));
    if (ContainsNoCase(m.ContentType, "text/html"))
      RenderText(Body, text, true);
    else
      RenderText(Body, UTF8Encode(text), m.ContentType, false);
  }
}

void TMailPreview::RenderText(TBody& Body, AnsiString Text, const AnsiString&, bool Html) {
  RenderText(Body, UTF8Decode(Text), Html);
}

void TMailPreview::RenderText(TBody& Body, const WideString& Text, bool Html) {
  if (Html) {
    try {
      ScrollStepOne(Form.rvMail);
      // The import normalises and lays out the view itself; a second
      // layout of a large message would double its cost.
      if (!Text.empty()) RenderHtmlBody(Form.rvMail, Text);
      // Set only after rendering succeeded. If it throws, the flag stays false and RenderParts can
      // still show a later part or the message's own body.
      Body.HtmlShown = true;
      if (Text.empty()) {
        Form.rvMail->RVData().Normalize();
        FormatMailView();
      }
    } catch (const std::exception&) {
      // The part is skipped; the others still show.
    }
    return;
  }
  if (Text.empty()) return;
  try {
    AppendPlainText(Text);
    Body.PlainShown = true;
  } catch (const std::exception&) {
  }
}

// Adds one item per line, each starting a paragraph in text style 0, and then asks for the layout.
// A final line break adds no empty line.
void TMailPreview::AppendPlainText(const WideString& Text) {
  TCustomRVData& data = Form.rvMail->RVData();
  std::size_t from = 0;
  while (from <= Text.size()) {
    std::size_t to = Text.find_first_of(u"\r\n", from);
    const WideString line = Text.substr(from, to == WideString::npos ? WideString::npos : to - from);
    data.AddNLW(line, 0, 0);
    if (to == WideString::npos) break;
    // A CR LF pair counts as one break, and a lone CR or LF as one too. "a\r\n\r\nb\r\n" thus
    // gives the three lines "a", "" and "b": the search restarts at 3, 5 and 8, and 8 is the end
    // of the text.
    from = to + (Text[to] == u'\r' && to + 1 < Text.size() && Text[to + 1] == u'\n' ? 2 : 1);
    if (from == Text.size()) break;
  }
  ScrollStepOne(Form.rvMail);
  FormatMailView();
}

// The body view's layouts triggered during rendering go through here, so that they can be held
// back. While deferred, any number of requests become the single layout at the end of
// ShowMessagePreview.
void TMailPreview::FormatMailView() {
  if (MailFormatDeferred) {
    MailFormatPending = true;
    return;
  }
  MailFormatPending = false;
  Form.rvMail->Format();
}

// Cleans the HTML, then imports it in one of two ways. Display type 1 uses the simple importer,
// whose pictures come from rvhiMailImageRequired2. Otherwise a viewer on a helper form loads the
// page and its content is copied into the view, with pictures from MailImageRequired.
void TMailPreview::RenderHtmlBody(TCustomRichView* View, const WideString& Html) {
  if (View == nullptr || View->Style() == nullptr) return;
  WideString html = Html;
  // A lone surrogate becomes the replacement character, as a trip through
  // UTF-8 would make it.
  for (std::size_t i = 0; i < html.size(); ++i) {
    char16_t& c = html[i];
    if (c < u'\u2019') continue;  // (most of a page: one test a character)
    if (c == u'\u2019') {
      // A valid surrogate pair is kept; the extra step passes its second half, which the next
      // round would otherwise take for a lone one.
      c = u'\'';
    } else if (c >= 0xD800 && c <= 0xDBFF && i + 1 < html.size() && html[i + 1] >= 0xDC00 && html[i + 1] <= 0xDFFF) {
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = u'\uFFFD';
    }
  }
  // Text hidden with exactly this spelling becomes visible.
  RemoveAll(html, u"display: none;");
  const TAppSettings* s = dm != nullptr ? &dm->Settings : nullptr;
  if (s != nullptr && s->MailPreviewDisplayType == 1) {
    TRvHtmlImporter rvhiMail(nullptr);
    rvhiMail.RichView = View;
    rvhiMail.DefaultFontName = s->DefMessagesPreviewFontName;
    rvhiMail.DefaultFontSize = s->DefMessagesPreviewFontSize;
    rvhiMail.TextColor = s->DefMessagesPreviewFontColor;
    rvhiMail.OnImageRequired2 = [this](TObject*, const WideString& Src, Integer W, Integer H,
                                       std::unique_ptr<TGraphic>& Graphic) { rvhiMailImageRequired2(Src, W, H, Graphic); };
    try {
      if (!html.empty()) rvhiMail.LoadHtml(html);
      View->RVData().Normalize();
      if (View == Form.rvMail)
        FormatMailView();
      else
        View->Format();
    } catch (const std::exception&) {
      // A failure ends here with an empty view, while the viewer branch below passes its
      // exceptions on to RenderText.
      View->Clear();
    }
    return;
  }
  auto* pocket = new TRVPocketForm(nullptr);
  RVPocketForm = pocket;
  try {
    THTMLViewer& viewer = *pocket->HtmlViewer;
    viewer.DefFontSize = s != nullptr ? s->DefMessagesPreviewFontSize : 12;
    viewer.MarginWidth = viewer.MarginHeight = 20;
    viewer.DefBackground = 0xFFFFFF;
    viewer.HistoryMaxCount = 0;
    if (s != nullptr) {
      viewer.DefFontName = s->DefMessagesPreviewFontName;
      viewer.DefFontColor = s->DefMessagesPreviewFontColor;
    }
    viewer.DefHotSpotColor = viewer.DefVisitedLinkColor = viewer.DefOverLinkColor =
        static_cast<TRVColor>(ColorToRGB(ThemeHyperlink));
    viewer.LoadFromText(html);
    TplxImportHTMLViewer importer;
    importer.OnImageRequired = [this](const WideString& Src, std::unique_ptr<TGraphic>& Graphic, Integer& W,
                                      Integer& H) { MailImageRequired(Src, Graphic, W, H); };
    // (the import normalises the items itself)
    importer.Import(&viewer, View, View->Style());
    // On the document: the view's margin setter would read its laid-out
    // text back over the items not yet formatted.
    View->Document().Layout = {20, 20, 20, 20};
    if (View == Form.rvMail)
      FormatMailView();
    else
      View->Format();
  } catch (...) {
    // The helper form is closed on this way out too, before the exception travels on.
    pocket->Close();
    throw;
  }
  pocket->Close();
}

void TMailPreview::ApplyPreferences() {
  if (dm == nullptr) return;
  const TAppSettings& s = dm->Settings;
  TCustomRichView* view = Form.rvMail;
  if (s.MailPreviewDisplayType == 1) {
    // Display type 1 keeps only the text: it is taken from the rendered view, turned into plain
    // lines and written back. It must be read before the reset, which empties the view. The reset
    // skips its layout because AppendPlainText asks for one.
    const WideString plain = HTMLToPlainTextLines(view->RVData().GetPlainText());
    ResetMailView(view, false);
    if (!plain.empty()) AppendPlainText(plain);
  }
  if (s.MailPreviewAutoRemoveBlankLines == 1 || s.MailPreviewAutoRemoveBlankLines == 2)
    RemoveBlankLines(s.MailPreviewAutoRemoveBlankLines);
}

// Removes the link styles first and then, unless ClearOnly, searches anew, so that repeated calls
// start from unlinked text. With a selection it does nothing.
void TMailPreview::ScanMailURLs(bool ClearOnly) {
  TCustomRichView* view = Form.rvMail;
  if (view->SelectionExists() || view->Style() == nullptr) return;
  const URLStyleCallback callback = [this](Integer Current, Integer& New, bool Link) {
    New = MailURLStyle(Current, Link);
  };
  TCustomRVData& data = view->RVData();
  bool changed = ClearRichTextURLs(data, *view->Style(), callback);
  // The search stands left of the || on purpose: the other way round, a change made by the
  // clearing would skip it.
  if (!ClearOnly) changed = ScanRichTextURLs(data, true, callback) || changed;
  if (changed) FormatMailView();
}

Integer TMailPreview::MailURLStyle(Integer StyleNo, bool Link) {
  if (dm == nullptr) return StyleNo;
  const TAppSettings& s = dm->Settings;
  // The values are matched to TURLLook's members by position, so their order must follow its
  // declaration.
  const TURLLook look{s.DefURLFontColor,     s.DefURLFontBold,     s.DefURLFontItalic,           s.DefURLFontUnderline,
                      s.DefURLFontStrikeout, s.DefURLFontOverline, s.DefMessagesPreviewFontColor};
  return URLLinkStyle(*Form.rvMail->Style(), StyleNo, Link, look);
}

// Mode 1 removes all empty lines, mode 2 leaves one of each run. The walk goes from the bottom up,
// so a deletion does not move the items still to be visited. For A, three empty lines, B in mode
// 2, the lowest empty line stays and the two above it go.
void TMailPreview::RemoveBlankLines(Integer Mode) {
  TCustomRVData& data = Form.rvMail->RVData();
  auto startsLine = [&data](Integer I) {
    const TCustomRVItemInfo& item = data.GetItem(I);
    return item.ParaStart || item.LineStart;
  };
  // An empty line: an empty text item alone on its line.
  auto emptyLine = [&](Integer I) {
    const TCustomRVItemInfo& item = data.GetItem(I);
    return item.IsText() && item.TextLength() == 0 && startsLine(I) &&
           (I + 1 >= data.ItemCount() || startsLine(I + 1));
  };
  bool belowEmpty = false;
  bool changed = false;
  for (Integer i = data.ItemCount() - 1; i >= 0; --i) {
    const TCustomRVItemInfo& item = data.GetItem(i);
    if (!item.IsText()) continue;  // pictures and the like do not break a run
    if (!emptyLine(i)) {
      // An empty text item in the middle of a line does not end a run; only an item with text or
      // one that begins a line does.
      if (startsLine(i) || item.TextLength() > 0) belowEmpty = false;
      continue;
    }
    if (Mode == 1 || belowEmpty) {
      // Copied before the deletion, since the item reference is no longer valid after it.
      const bool para = item.ParaStart;
      data.DeleteItems(i, 1);
      // The item after a removed paragraph start takes over the start; otherwise it would join the
      // paragraph above.
      if (para && i < data.ItemCount() && !data.GetItem(i).ParaStart) data.GetItem(i).ParaStart = true;
      changed = true;
    }
    belowEmpty = true;
  }
  if (!changed) return;
  data.Normalize();
  ScrollStepOne(Form.rvMail);
  FormatMailView();
}

void TMailPreview::rvMailResize() {
  std::vector<std::pair<TCustomRVData*, Integer>> resized;
  // FitMailPictures also returns true when the wide pictures already had the right size. The list
  // is then empty and no layout follows.
  if (FitMailPictures(&resized)) LayOutChangedPictures(resized);
}

void TMailPreview::LayOutChangedPictures(const std::vector<std::pair<TCustomRVData*, Integer>>& Changed) {
  if (Changed.empty()) return;
  // During rendering the request is only noted. Later the pictures' lines are laid out in place,
  // and the whole message only when that is refused.
  if (MailFormatDeferred || !Form.rvMail->UpdatePicturesInPlace(Changed)) FormatMailView();
}

// The width a picture may take: a view 800 wide with margins of 20 on both sides leaves 800 - 20 -
// 20 - 32 = 728.
Integer TMailPreview::AvailableMailWidth() const {
  const TCustomRichView* view = Form.rvMail;
  return view->Width() - view->LeftMargin() - view->RightMargin() - 32;
}

// Narrows pictures wider than the view and keeps their proportions: with 728 available, 1456 by
// 1000 becomes 728 by 500. It starts from the picture's own size, not the size shown last, so
// repeated fits do not add up rounding errors. Pictures that fit are left alone.
bool TMailPreview::FitMailPictures(std::vector<std::pair<TCustomRVData*, Integer>>* Resized) {
  TCustomRichView* view = Form.rvMail;
  const Integer available = AvailableMailWidth();
  // Recorded even when no picture needs fitting, because the resize handler compares against it to
  // ignore changes of height alone.
  FittedMailWidth = available;
  if (available <= 0) return false;
  bool changed = false;
  RVWalkItems(view->RVData(), [&](TCustomRVData& Data, Integer I) {
    TCustomRVItemInfo& item = Data.GetItem(I);
    if ((item.Kind != rvkPicture && item.Kind != rvkHotPicture) || !item.Graphic) return;
    const Integer w = item.Graphic->Width(), h = item.Graphic->Height();
    if (w <= available || w <= 0) return;
    const Integer fittedHeight = static_cast<Integer>(std::lround(static_cast<double>(available) * h / w));
    // Compared before the new size is stored, so that only pictures whose size really changes are
    // laid out again.
    if (Resized && (item.ImageWidth != available || item.ImageHeight != fittedHeight)) Resized->push_back({&Data, I});
    item.ImageWidth = available;
    item.ImageHeight = fittedHeight;
    changed = true;
  });
  return changed;
}

// ---- pictures ------------------------------------------------------------------

AnsiString TMailPreview::PartFileFor(const WideString& Id, WideString& FileName, AnsiString& ContentType) const {
  for (Integer i = 0; i < IdMessageInbox.MessageParts.Count(); ++i) {
    auto* part = dynamic_cast<TIdAttachment*>(IdMessageInbox.MessageParts[i]);
    if (part == nullptr) continue;
    if (Id == TrimW(part->FileName) || Id == CidKey(UTF8Decode(part->ContentID)) ||
        Id == CidKey(part->ContentDescription)) {
      FileName = part->FileName;
      ContentType = part->ContentType;
      return part->StoredPathName();
    }
  }
  return AnsiString();
}

// Supplies a picture for the viewer's import and notes web pictures that still have to be fetched.
// It starts no download itself; DecideImages settles that after rendering. When nothing can be
// loaded, a 1 by 1 transparent placeholder is returned and Width and Height stay as requested.
void TMailPreview::MailImageRequired(const WideString& Src, std::unique_ptr<TGraphic>& Picture, Integer& Width,
                                     Integer& Height) {
  AnsiString src = UTF8Encode(Src);
  AnsiString file, type;
  WideString name;
  auto fromCache = [&](const AnsiString& Address) {
    const AnsiString path = CacheFilePath(Downloads->CacheFolder, Address);
    if (IsPictureFile(path)) {
      file = path;
      name = UTF8Decode(MakeCacheFileName(Address));
      // A stale copy is shown now and fetched again once pictures are allowed.
      if (Now() - GetCacheFileDate(path) > 32.0 &&
          std::find(ExternalImageURLs.begin(), ExternalImageURLs.end(), "*" + Address) == ExternalImageURLs.end())
        ExternalImageURLs.push_back("*" + Address);
    } else if (std::find(ExternalImageURLs.begin(), ExternalImageURLs.end(), Address) == ExternalImageURLs.end()) {
      ExternalImageURLs.push_back(Address);
    }
  };
  // Web addresses are looked up in the cache and cid: references among the attachments. An address
  // without any scheme is taken as http, and one with another :// scheme gets the placeholder.
  if (src.find("http://") != AnsiString::npos || src.find("https://") != AnsiString::npos) {
    fromCache(src);
  } else if (const std::size_t cid = src.find("cid:"); cid != AnsiString::npos) {
    WideString id = UTF8Decode(src.substr(cid + 4));
    RemoveAll(id, u"<");
    RemoveAll(id, u">");
    file = PartFileFor(id, name, type);
  } else if (src.find("://") == AnsiString::npos) {
    fromCache("http://" + src);
  }
  if (IsPictureFile(file)) {
    if (auto g = LoadPicture(file, name, type)) {
      // With no size given, or 4 by 4, the picture's own size is used.
      if ((Width == 4 && Height == 4) || (Width <= 0 && Height <= 0)) {
        Width = g->Width();
        Height = g->Height();
      }
      // A picture smaller than requested in either direction is shown at its own size: 100 by 50
      // asked for at 200 by 40 stays 100 by 50, while 400 by 300 asked for at 200 by 150 is
      // shrunk.
      if (g->Width() < Width || g->Height() < Height) {
        Width = g->Width();
        Height = g->Height();
      }
      Picture = std::move(g);
    }
  }
  if (!Picture) Picture = WhiteTransparent(1, 1);
}

// Loads only pictures carried by the message. Web pictures get a placeholder of the requested size
// and are not noted in ExternalImageURLs, so this way of importing leads to neither downloads nor
// the privacy bar.
void TMailPreview::rvhiMailImageRequired2(const WideString& Src, Integer Width, Integer Height,
                                          std::unique_ptr<TGraphic>& Picture) {
  if (Contains(Src, u"cid:")) {
    WideString name;
    AnsiString type;
    const AnsiString file = PartFileFor(CidKey(Src), name, type);
    if (IsPictureFile(file)) Picture = LoadPicture(file, name, type);
  }
  if (!Picture) Picture = WhiteTransparent(Width, Height);
}

void TMailPreview::DecideImages(Integer Id, Integer MailType, const WideString& RawFrom) {
  // Stale cached copies are shown already; only pictures not shown count.
  std::size_t held = 0;
  for (const AnsiString& entry : ExternalImageURLs)
    if (!entry.empty() && entry[0] != '*' && entry[0] != '-') ++held;
  if (ExternalImageURLs.empty()) {
    PanelImageWarning->SetVisible(false);
    return;
  }
  const TAppSettings& s = dm->Settings;
  // Any one reason is enough: the user asked for this message, the general setting, or mail type
  // 2. The contact and whitelist lookups follow only if none of these holds and their settings are
  // on.
  bool allowed = Id == ShowImagesForMessageId || s.GetMessagesImagesAlways || MailType == 2;
  if (!allowed && s.GetMessagesImagesIfContact && !RawFrom.empty()) allowed = dm->FindContactIdByEmail(RawFrom) > 0;
  if (!allowed && s.GetMessagesImagesIfWhitelist) {
    TMailListRow* row = Form.Row(Form.vstMailsList->FocusedNode());
    if (row != nullptr && !row->IsGroup())
      allowed = dm->IndexInSenderWhitelist(WideLowerCase(row->RawSentFrom)) >= 0;
  }
  if (allowed) {
    // Queueing comes first because it deletes stale copies from the cache; the reload then puts in
    // what is cached and current, and the remaining pictures arrive through PictureArrived.
    QueueMessageImages();
    ReloadCachedImages();
    Downloads->StartDownloads();
    PanelImageWarning->SetVisible(false);
    return;
  }
  // Only stale or failed entries are left, so nothing is being withheld that the bar would have to
  // announce.
  if (held == 0) {
    PanelImageWarning->SetVisible(false);
    return;
  }
  PanelImageWarningText->SetCaption(ImageWarningText(held));
  PanelImageWarning->SetVisible(true);
}

// Collects the addresses to fetch, without duplicates and without those that already failed. A
// picture cached and not yet stale needs no download.
void TMailPreview::QueueMessageImages() {
  if (ExternalImageURLs.empty()) return;
  std::vector<AnsiString> fetch;
  for (auto it = ExternalImageURLs.rbegin(); it != ExternalImageURLs.rend(); ++it) {
    if (it->empty() || (*it)[0] == '-') continue;
    const AnsiString address = (*it)[0] == '*' ? it->substr(1) : *it;
    if (std::find(fetch.begin(), fetch.end(), address) != fetch.end()) continue;
    const AnsiString path = CacheFilePath(Downloads->CacheFolder, address);
    std::error_code error;
    if (IsPictureFile(path)) {
      // A stale copy is fetched again only if it could be deleted. If the deletion fails, the old
      // copy stays in use and the address is not queued.
      if (Now() - GetCacheFileDate(path) > 32.0 && fs::remove(path.c_str(), error)) fetch.push_back(address);
    } else {
      fetch.push_back(address);
    }
  }
  Downloads->EnqueueImageDownloads(fetch);
  Downloads->StartNextDownload();
}

void TMailPreview::ReloadCachedImages() {
  // This reload also covers what the timer was waiting for.
  PictureReloadTimer->SetEnabled(false);
  ++CachedImageReloads;
  // Holds item numbers, which are valid only while no item is added or removed. Loading and
  // fitting merely change items, so the list can be used for the layout below.
  std::vector<std::pair<TCustomRVData*, Integer>> changed;
  RVWalkItems(Form.rvMail->RVData(), [&](TCustomRVData& Data, Integer I) {
    if (LoadCachedImageItem(Data, I)) changed.push_back({&Data, I});
  });
  // Fitted before the layout: fitting after it would lay the pictures out
  // a second time. (A picture both loaded and fitted is listed twice: laid
  // out twice in place, which costs a line, not a wrong result.)
  FitMailPictures(&changed);
  ScrollStepOne(Form.rvMail);
  // Only the pictures changed: their lines are laid out where they stand
  // instead of the whole message.
  LayOutChangedPictures(changed);
}

// Puts the cached file into one picture item and returns true when the item changed and its line
// needs a new layout. Items without an address, and pictures not in the cache, are left alone.
bool TMailPreview::LoadCachedImageItem(TCustomRVData& Data, Integer ItemNo) {
  TCustomRVItemInfo& item = Data.GetItem(ItemNo);
  if (item.Kind != rvkPicture && item.Kind != rvkHotPicture) return false;
  const AnsiString key = item.FileName;
  if (key.empty()) return false;
  const AnsiString plainKey = key[0] == '*' ? key.substr(1) : key;
  const bool failed =
      std::find_if(ExternalImageURLs.begin(), ExternalImageURLs.end(), [&](const AnsiString& E) {
        return E == "-" + plainKey || E == "-http://" + plainKey;
      }) != ExternalImageURLs.end();
  if (failed) {
    // The placeholder takes the size the item has on the page, else the size of its current
    // picture, else 1, so a failed download does not shift the text around it.
    const Integer w = item.ImageWidth > 0 ? item.ImageWidth : item.Graphic ? item.Graphic->Width() : 1;
    const Integer h = item.ImageHeight > 0 ? item.ImageHeight : item.Graphic ? item.Graphic->Height() : 1;
    item.Graphic = WhiteTransparent(w, h);
    item.ImageWidth = w;
    item.ImageHeight = h;
    return true;
  }
  AnsiString address = plainKey;
  // Completed the same way as in MailImageRequired, since the cache file's name is derived from
  // the address.
  if (address.find("://") == AnsiString::npos && address.find("cid:") == AnsiString::npos) address = "http://" + address;
  const AnsiString path = CacheFilePath(Downloads->CacheFolder, address);
  if (!IsPictureFile(path)) return false;
  // No name and no type are passed, so the picture's kind is decided by its bytes alone.
  auto g = LoadPicture(path, WideString(), AnsiString());
  if (!g) return false;
  // Read before the picture is moved into the item, after which g is empty.
  const Integer w = g->Width(), h = g->Height();
  // The picture shown already (every reload reads all cached pictures of
  // the message): nothing to lay out again.
  if (item.Graphic && item.FileName == address && item.Graphic->Width() == w && item.Graphic->Height() == h &&
      (w <= 0 || item.ImageWidth == w) && (h <= 0 || item.ImageHeight == h) &&
      RVGraphicClassName(*item.Graphic) == RVGraphicClassName(*g) && RVGraphicBytes(*item.Graphic) == RVGraphicBytes(*g))
    return false;
  item.Graphic = std::move(g);
  // The completed address replaces the key, so the comparison above recognises the picture at the
  // next reload.
  item.FileName = address;
  // The item takes the picture's own size in place of the placeholder's; ReloadCachedImages then
  // narrows it to the view if needed.
  if (w > 0) item.ImageWidth = w;
  if (h > 0) item.ImageHeight = h;
  return true;
}
