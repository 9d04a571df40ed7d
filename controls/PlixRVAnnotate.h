// The annotation marker: a small icon that sits in a rich-text document like
// a character and holds a rich-text note of its own. A click opens the note
// in a floating editor below the icon (and closes it again); resting the
// pointer on a closed marker shows the beginning of the note in a balloon.
// The note is stored with the marker in the binary value "PlixRVAnnotate": a
// 32-bit little-endian length, then the editor's whole document in the
// native form.
#pragma once

#include <memory>

#include "platform/richview/RVControls.h"
#include "platform/richview/RVEdit.h"
#include "platform/vcl/Forms.h"

class TBalloon;
class TCustomImageList;
class TCustomRichView;
class TPlixRVAnnotate;
class TTimer;

// The floating editor of a marker: a tool window kept above the others that
// shows without taking the focus.
class TPopupRVE : public TForm {
  VX_CLASS(TPopupRVE, TForm)
  explicit TPopupRVE(TComponent* AOwner);
  ~TPopupRVE() override;

  TRichViewEdit* rve = nullptr;
  TRVStyle rvs;
  TPlixRVAnnotate* Annotate = nullptr;

protected:
  void CreateParams(TCreateParams& Params) override;
  // The caption's close button closes the note the way a click on its
  // marker does.
  void DoClose(TCloseAction& Action) override;
};

class TPlixRVAnnotate : public TCustomControl, public IRVStreamedControl {
  VX_CLASS(TPlixRVAnnotate, TCustomControl)
  explicit TPlixRVAnnotate(TComponent* AOwner);
  ~TPlixRVAnnotate() override;

  Integer LastWidth() const noexcept { return FLastWidth; }
  void SetLastWidth(Integer Value) noexcept { FLastWidth = Value; }
  Integer LastHeight() const noexcept { return FLastHeight; }
  void SetLastHeight(Integer Value) noexcept { FLastHeight = Value; }
  // The icon 0 to 9 of the lists (plus 10 while open); -1 none.
  Integer ImageIndexOpen() const noexcept { return FImageIndexOpen; }
  void SetImageIndexOpen(Integer Value);
  const AnsiString& TitleCaption() const noexcept { return FTitleCaption; }
  void SetTitleCaption(const AnsiString& Value);
  bool IsOpen() const noexcept { return FOpen; }
  bool Hovered() const noexcept { return FHovered; }
  TPopupRVE* PopupEditor() const noexcept { return FPopup; }
  TBalloon* Balloon() const noexcept { return FBalloon; }
  // Its own lists, drawn from while no process-wide lists are set.
  TCustomImageList* ImageList = nullptr;
  TCustomImageList* SmallImageList = nullptr;

  // Fired when the hover tracking finds the pointer coming onto the icon
  // and leaving it.
  TNotifyEvent OnIconEnter;
  TNotifyEvent OnIconLeave;

  // Opens or closes the note (after OnClick).
  void Click() override;
  void DefineRVProperties(TRVFiler& Filer) override;

  // The lists of every marker of the process (16 and 10 pixels high); the
  // data module sets its annotation lists here when it is made.
  static void SetImageLists(TCustomImageList* Normal, TCustomImageList* Small);
  static TCustomImageList* SharedImageList();
  static TCustomImageList* SharedSmallImageList();
  // The hover clock every marker shares: made with the first marker, freed
  // with the last; nullptr while no marker exists.
  static TTimer* HoverTimer();
  static TPlixRVAnnotate* HoveredAnnotation();
  // The balloon's text for a note's plain text: trimmed, wrapped at 50
  // columns, "..." after it.
  static WideString BalloonText(const WideString& PlainText);

protected:
  void Paint() override;
  void MouseMove(TShiftState Shift, Integer X, Integer Y) override;
  virtual void MouseEnter();
  virtual void MouseLeave();

private:
  void Leave();
  void TimerTick();
  TCustomImageList* PaintList() const;

  TBalloon* FBalloon = nullptr;
  Integer FLastHeight = 200;
  Integer FLastWidth = 200;
  bool FHovered = false;
  Integer FImageIndexOpen = -1;
  bool FOpen = false;
  TPopupRVE* FPopup = nullptr;
  AnsiString FTitleCaption;
};

// The plain text of an editor's document: the items' texts, a CR LF before
// each item that starts a paragraph or a line; text through the system code
// page, tables by their cells' text, other items nothing.
WideString GetRichViewPlainText(TCustomRichView& Editor);
