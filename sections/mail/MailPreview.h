// The reading pane of the messages window: one stored message read from the
// database, parsed, its header lines written into the header view and its
// text parts rendered into the body view (HTML through the rich-text pack's
// importer, plain text as paragraphs), the reading preferences applied; and
// the web pictures of that message, which are never fetched while it renders:
// they come from the message's own parts or from the download cache, and the
// missing ones wait behind the warning bar until the user or the policy
// allows them.
#pragma once

#include <memory>
#include <vector>

#include "platform/mime/IdMessage.h"
#include "platform/rtl/Types.h"

class TAction;
class TCustomRichView;
class TCustomRVData;
class TGraphic;
class TLabel;
class TMailImageDownloads;
class TMailsForm;
class TPanel;
class TSpTBXDock;
class TSpTBXItem;
class TSpTBXLabelItem;
class TSpTBXProgressBar;
class TSpTBXToolbar;
class TTimer;

class TMailPreview {
public:
  // Builds the warning bar, the pictures toolbar and the commands in the
  // window's reading area (under rvMail's parent).
  explicit TMailPreview(TMailsForm& AForm);
  ~TMailPreview();
  TMailPreview(const TMailPreview&) = delete;
  TMailPreview& operator=(const TMailPreview&) = delete;

  TPanel* PanelImageWarning = nullptr;
  TLabel* PanelImageWarningText = nullptr;
  TSpTBXDock* DockMessageImgBar = nullptr;
  TSpTBXToolbar* tbMessageImgBar = nullptr;
  TSpTBXItem* btnStop = nullptr;
  TSpTBXItem* btnStart = nullptr;
  TSpTBXLabelItem* labTotNumOfItems = nullptr;
  TSpTBXLabelItem* labTotNumOfItemsToDo = nullptr;
  TSpTBXProgressBar* ProgressBar = nullptr;
  TAction* actShowMessageImages = nullptr;
  TAction* actAllowDownloadImages = nullptr;
  TAction* actClearDownloadCache = nullptr;
  TAction* actStopDownload = nullptr;
  TAction* actStartDownload = nullptr;

  // The shown message, parsed (its attachment files live while it is shown).
  TIdMessage IdMessageInbox;
  // Web addresses the shown body wanted and the cache did not hold; "-" in
  // front marks a failed download.
  std::vector<AnsiString> ExternalImageURLs;
  Integer ShowImagesForMessageId = -1;
  Integer PendingReadMessageId = -1;
  // The message shown now (0 for none), and whether it could be read.
  Integer ShownMessageId = 0;
  bool MessageReadable = false;
  std::unique_ptr<TMailImageDownloads> Downloads;

  void ShowMessagePreview(Integer Id);
  void ResetMailView(TCustomRichView* View, bool Format);
  void RenderHtmlBody(TCustomRichView* View, const WideString& Html);
  // Shrinks pictures wider than the view to its width.
  void rvMailResize();
  // The same without the layout: true when a picture changed. Resized,
  // when given, gets the pictures whose shown size changed.
  bool FitMailPictures(std::vector<std::pair<TCustomRVData*, Integer>>* Resized = nullptr);
  // Lays out the pictures of Changed where they stand (all of the body
  // where that cannot be done, or while the preview defers its layout).
  void LayOutChangedPictures(const std::vector<std::pair<TCustomRVData*, Integer>>& Changed);
  // The picture of an image source of a formatted HTML body.
  void MailImageRequired(const WideString& Src, std::unique_ptr<TGraphic>& Picture, Integer& Width, Integer& Height);
  // The same for the plain-text preference: parts by content id only.
  void rvhiMailImageRequired2(const WideString& Src, Integer Width, Integer Height,
                              std::unique_ptr<TGraphic>& Picture);
  void QueueMessageImages();
  void ReloadCachedImages();
  // Pictures that reach the cache while others are still coming wait for
  // this timer and go into the message with one reload (each reload lays the
  // whole message out again); the last arrival reloads at once, and showing
  // another message drops what waits.
  TTimer* PictureReloadTimer = nullptr;
  static constexpr Cardinal PictureReloadInterval = 200;
  // Reloads of the cached pictures into the shown message so far.
  Integer CachedImageReloads = 0;
  void UpdateDownloadCounters();
  // The texts of the warning bar for a number of held-back pictures.
  static WideString ImageWarningText(std::size_t Count);

  // Marks the body's web and mail addresses as links (first turning the
  // untagged links back into text); ClearOnly only does the latter.
  // Nothing while text of the body is selected.
  void ScanMailURLs(bool ClearOnly);
  // The scanner's style callback: a text style for link or plain text.
  Integer MailURLStyle(Integer StyleNo, bool Link);

private:
  struct TBody;
  void BuildControls();
  void SetHeaderStyles();
  void ShowUnreadable();
  void BuildHeader(Integer MailType, const WideString& StoredSubject, const WideString& StoredFrom);
  void RepairListText(const char* Field, const WideString& Value, bool Subject);
  void RenderParts(TBody& Body);
  void RenderText(TBody& Body, AnsiString Text, const AnsiString& ContentType, bool Html);
  // The same for text already decoded (an HTML part: its way through UTF-8
  // and back would change nothing the HTML import does not change itself).
  void RenderText(TBody& Body, const WideString& Text, bool Html);
  void AppendPlainText(const WideString& Text);
  void ApplyPreferences();
  void RemoveBlankLines(Integer Mode);
  // Lays the body view out, or only notes that it must be while the
  // preview's steps still change its items (each layout of a large message
  // costs as much as its import, and reading it back as much again).
  void FormatMailView();

  bool MailFormatDeferred = false;
  bool MailFormatPending = false;
  // The width pictures were last fitted to (-1: none since the content
  // changed), and the width they would be fitted to now.
  Integer FittedMailWidth = -1;
  Integer AvailableMailWidth() const;
  // A picture of the shown message reached the cache or failed for good.
  void PictureArrived(const AnsiString& Address);
  void DecideImages(Integer Id, Integer MailType, const WideString& RawFrom);
  // True when the item's picture was replaced.
  bool LoadCachedImageItem(TCustomRVData& Data, Integer ItemNo);
  // The decoded file of the part a "cid:" source names, with its name and
  // type; empty when none matches.
  AnsiString PartFileFor(const WideString& Id, WideString& FileName, AnsiString& ContentType) const;

  TMailsForm& Form;
};
