// The rich-text view: a window control that shows a document of the
// rich-text model (an item list in a style sheet), lays it out, scrolls,
// selects, searches, copies and draws it onto other canvases.
//
// The document's items are the public form (RVData). Adding items changes
// the list; Format lays the list out again. While the view shows a laid-out
// document, what the user does to it (selection here; typing, pasting and
// undo in the editor) happens there, and RVData reads it back first.
//
// The laid-out form refers to the list's pictures, controls and tables: a
// caller that removes or replaces items through RVData calls Format before
// the view paints or is edited again (adding items needs Format only to
// show them; Clear lays out at once).
#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/rtl/Sets.h"
#include "platform/richview/RVDocument.h"
#include "platform/vcl/Controls.h"

class TCustomImageList;
class TGraphic;
struct TRichViewImpl;

enum TRVOption : Byte {
  rvoAllowSelection,
  rvoScrollToEnd,
  rvoClientTextWidth,
  rvoShowCheckpoints,
  rvoShowPageBreaks,
  rvoTagsArePChars,
  rvoAutoCopyText,
  rvoAutoCopyUnicodeText,
  rvoAutoCopyRVF,
  rvoAutoCopyImage,
  rvoAutoCopyRTF,
  rvoFormatInvalidate,
  rvoDblClickSelectsWord,
  rvoRClickDeselects,
  rvoShowItemHints,
};
using TRVOptions = TSet<TRVOption>;

// What pasting and dropping take.
enum TRVDropFormat : Byte { rvddRVF, rvddRTF, rvddText, rvddUnicodeText, rvddBitmap, rvddMetafile, rvddURL, rvddFiles };
using TRVDropFormats = TSet<TRVDropFormat>;

enum TRVESearchOption : Byte { rvseoMatchCase, rvseoDown, rvseoWholeWord, rvseoRegExpr };
using TRVESearchOptions = TSet<TRVESearchOption>;

// The name of the native form on the clipboard.
extern const char* const RVNativeMimeType;

using TRVMouseEvent =
    std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift, Integer ItemNo, Integer X, Integer Y)>;
using TJumpEvent = std::function<void(TObject* Sender, Integer ItemNo)>;
using TRVItemHintEvent = std::function<void(TObject* Sender, TCustomRVData* RVData, Integer ItemNo, WideString& HintText)>;
using TRVSpellingCheckEvent =
    std::function<void(TObject* Sender, const WideString& Word, Integer StyleNo, bool& Misspelled)>;
using TRVGetImageListEvent = std::function<void(TObject* Sender, TCustomRVData* RVData, Integer ItemNo,
                                                TCustomImageList*& ImageList)>;
using TRVImportPictureEvent = std::function<void(TObject* Sender, const WideString& Location, Integer Width,
                                                 Integer Height, std::unique_ptr<TGraphic>& Graphic)>;
using TRVPaintEvent = std::function<void(TObject* Sender, TCanvas* Canvas, bool Prepaint)>;
// The part of a text item on one line, as the view has just drawn it: its
// text, style, the box of the line part in the canvas's pixels, and the x of
// each offset into Text (0 to its length) on that canvas.
struct TRVDrawTextInfo {
  TCanvas* Canvas = nullptr;
  WideString Text;
  Integer StyleNo = 0;
  TRect Box;
  std::function<Integer(Integer Offset)> XOf;
};
using TRVDrawStyleTextEvent = std::function<void(TObject* Sender, const TRVDrawTextInfo& Info)>;
using TRVDropFilesEvent =
    std::function<void(TObject* Sender, const std::vector<WideString>& Names, bool Url, bool& DoDefault)>;
using TRVReadHyperlinkEvent = std::function<void(TObject* Sender, const WideString& Target, WideString& Tag)>;
using TRVWriteHyperlinkEvent = std::function<void(TObject* Sender, Integer ItemNo, WideString& Target)>;
enum TRVControlAction : Byte { rvcaAfterRVFLoad, rvcaDestroy, rvcaMoveToUndoList, rvcaMoveFromUndoList };
using TRVControlActionEvent =
    std::function<void(TObject* Sender, TRVControlAction Action, Integer ItemNo, TComponent* Control)>;

// The text items' mouse-move handling: whether the pointer over the item is
// the hypertext pointer. One factory for the process, set once at start.
class TRVTextItemBehaviour {
public:
  virtual ~TRVTextItemBehaviour() = default;
  // The default: hypertext items show the hypertext pointer in views that
  // are not editable.
  virtual bool MouseMove(TCustomRVData& Data, Integer ItemNo, const TRVStyle& Style, bool Editable, TCursor& Cursor);
};
using TRVTextItemFactory = std::function<std::unique_ptr<TRVTextItemBehaviour>()>;
// Sets the factory (a second call raises ERichViewError).
void RVSetTextItemFactory(TRVTextItemFactory Factory);
TRVTextItemBehaviour& RVTextItemBehaviour();

class TCustomRichView : public TWinControl {
  VX_CLASS(TCustomRichView, TWinControl)
  explicit TCustomRichView(TComponent* AOwner);
  ~TCustomRichView() override;

  // ---- document --------------------------------------------------------------
  TRVStyle* Style() const noexcept { return FDocument.Style(); }
  void SetStyle(TRVStyle* Value);
  TRVDocument& Document();
  // The items, as the user's edits left them.
  TCustomRVData& RVData();
  Integer ItemCount() { return RVData().ItemCount(); }
  void AddNLW(const WideString& Text, Integer StyleNo, Integer ParaNo) { RVData().AddNLW(Text, StyleNo, ParaNo); }
  void AddPicture(std::unique_ptr<TGraphic> Graphic, Integer ParaNo) { RVData().AddPicture(std::move(Graphic), ParaNo); }
  void AddBreak(Byte Width, TRVBreakStyle Style, TRVColor Color) { RVData().AddBreak(Width, Style, Color); }
  void Clear();
  // Lays the items out again (the editor's undo history goes with it).
  void Format();
  // The pictures of these items (picture items of the document's lists)
  // were replaced or resized and nothing else changed since the last
  // layout: each is laid out again where it stands, without a new fill of
  // the whole document. False, with nothing done, when the laid-out form
  // does not show one of them as that item, or when so many changed that a
  // new layout of the whole costs less (the caller formats instead).
  bool UpdatePicturesInPlace(const std::vector<std::pair<TCustomRVData*, Integer>>& Items);
  // The native form of the whole document, or of the selection.
  void SaveRVFToStream(TStream& Stream, bool SelectionOnly);
  // Loads the native form and lays it out; false (the document empty) on
  // damaged input.
  bool LoadRVFFromStream(TStream& Stream);
  // Loads through the document's own reader (the native form, or any other
  // the caller reads into Document()) and lays out: no change event.
  void Loaded() override;
  WideString GetPlainText();

  // ---- options and appearance ------------------------------------------------
  TRVOptions Options() const noexcept { return FOptions; }
  void SetOptions(TRVOptions Value);
  TRVDropFormats AcceptDragDropFormats = {rvddRVF, rvddRTF, rvddText, rvddUnicodeText, rvddBitmap, rvddURL, rvddFiles};
  TRVDropFormats AcceptPasteFormats = {rvddRVF, rvddRTF, rvddText, rvddUnicodeText, rvddBitmap, rvddURL, rvddFiles};
  // Pixels one wheel notch scrolls (the editor's form sets 20).
  Integer WheelStep = 2;
  // Pixels of one vertical scroll unit (VScrollPos counts these).
  Integer VSmallStep = 10;
  // The document's layout margins (its Layout), pixels.
  Integer LeftMargin() const noexcept { return FDocument.Layout.LeftMargin; }
  Integer TopMargin() const noexcept { return FDocument.Layout.TopMargin; }
  Integer RightMargin() const noexcept { return FDocument.Layout.RightMargin; }
  Integer BottomMargin() const noexcept { return FDocument.Layout.BottomMargin; }
  void SetMargins(Integer Left, Integer Top, Integer Right, Integer Bottom);
  bool BorderVisible() const noexcept { return FBorder; }
  void SetBorderVisible(bool Value);
  // Characters from which Format shows the vertical scroll bar before the
  // layout of a long document with lines enough to fill four views (laid
  // out once at the narrower width, not once without the bar and again with
  // it); a test sets it to compare a held layout with the widget's own.
  static inline Integer HoldScrollBarFrom = 20000;
  // The layout tables the last Format laid as frames (TRVTextDocument::
  // FramedColumns), for a test to know its pages had some.
  Integer FramedTableCount() const;
  // Whether a client point lies on a character (an exact hit of the laid
  // text), not beside a short line, past a cell's last block or in a margin.
  bool PointOnText(Integer X, Integer Y) const;
  // Scroll bars shown when needed (false: never).
  bool ScrollBarsVisible() const noexcept { return FScrollBars; }
  void SetScrollBarsVisible(bool Value);
  // Text width when rvoClientTextWidth is off (pixels; 0: unlimited).
  Integer MaxTextWidth = 0;
  // Image lists of bullets and hotspots when OnRVGetImageList names none.
  TCustomImageList* ImageList = nullptr;
  // The characters that end words (double click, search, live spelling).
  WideString Delimiters() const { return FDelimiters; }
  void SetDelimiters(const WideString& Value);
  // Animated pictures play from now on (on the window layer's clock).
  void StartAnimation();
  void StopAnimation();
  bool AnimationActive() const noexcept { return FAnimation; }
  // The frame an animated picture item shows now (0 for other items).
  Integer PictureFrame(Integer ItemNo);

  // ---- scrolling and geometry (pixels) ----------------------------------------
  Integer VScrollPos();
  void SetVScrollPos(Integer Value);
  Integer VScrollMax();
  Integer HScrollMax();
  Integer HScrollPos();
  void SetHScrollPos(Integer Value);
  // The laid-out text's width and height.
  Integer DocumentWidth();
  Integer DocumentHeight();
  void ScrollTo(Integer Y);
  // The document position (pixels from its top) of the first item whose
  // checkpoint has exactly that name, table cells searched in order; -1
  // without one.
  Integer CheckpointTop(const WideString& Name);

  // ---- selection and search ----------------------------------------------------
  void SelectAll();
  void Deselect();
  bool SelectionExists();
  WideString GetSelText();
  // Item bounds of the selection in the root list (offsets in text items
  // from 1 before the first character, 0 and 1 around other items); with
  // Normalize the start comes first.
  void GetSelectionBounds(Integer& StartItemNo, Integer& StartItemOffs, Integer& EndItemNo, Integer& EndItemOffs,
                          bool Normalize);
  void SetSelectionBounds(Integer StartItemNo, Integer StartItemOffs, Integer EndItemNo, Integer EndItemOffs);
  // The item under a point of the client area and the offset there.
  bool GetItemAt(Integer X, Integer Y, Integer& ItemNo, Integer& OffsetInItem);
  // The item of the caret and the caret's offset in it; the list holding it
  // (a cell's when the caret is in a table).
  Integer CurItemNo();
  Integer OffsetInCurItem();
  TCustomRVData* CurItemData();
  void SelectItem(Integer ItemNo);
  // The whole item of an item list of the document (the root or a cell).
  void SelectItem(TCustomRVData& Data, Integer ItemNo);
  void SelectCurrentLine();
  // From the start of paragraph FirstItemNo's to the end of LastItemNo's.
  void SelectParagraphs(Integer FirstItemNo, Integer LastItemNo);
  void CaretToStart();
  // Finds Text (or the pattern with rvseoRegExpr, within a paragraph) from
  // the caret and selects it; false when absent.
  bool SearchText(const WideString& Text, TRVESearchOptions Options);
  void CopyDef();

  // ---- live spelling -----------------------------------------------------------
  void StartLiveSpelling();
  void ClearLiveSpellingResults();
  bool LiveSpellingActive() const noexcept { return FSpelling; }
  // Words marked misspelt now (for tests and the spelling menu).
  std::vector<WideString> MisspeltWords();

  // ---- drawing for others --------------------------------------------------------
  // Lays the document out at Width pixels and draws the slice from Top of
  // Height pixels (all when Height is 0) onto Canvas at X, Y, scaled.
  void DrawTo(TCanvas* Canvas, Integer X, Integer Y, Integer Width, Integer Top, Integer Height, double Scale = 1.0);
  // The height of the document laid out at Width.
  Integer HeightAtWidth(Integer Width);

  // ---- events --------------------------------------------------------------------
  TNotifyEvent OnChange;
  TNotifyEvent OnCaretMove;
  TNotifyEvent OnSelect;
  TRVMouseEvent OnRVMouseUp;
  TJumpEvent OnJump;
  TRVItemHintEvent OnItemHint;
  TRVSpellingCheckEvent OnSpellingCheck;
  TRVGetImageListEvent OnRVGetImageList;
  TRVImportPictureEvent OnImportPicture;
  TRVPaintEvent OnPaint;
  // After the text is drawn, for marks over it (the normal drawing stays).
  TRVDrawStyleTextEvent OnDrawStyleText;
  TRVDropFilesEvent OnDropFiles;
  TRVReadHyperlinkEvent OnReadHyperlink;
  TRVWriteHyperlinkEvent OnWriteHyperlink;
  TRVControlActionEvent OnControlAction;

  TRichViewImpl& Impl() const noexcept { return *FImpl; }

protected:
  void CreateParams(TCreateParams& Params) override;
  void CreateWindowHandle(const TCreateParams& Params) override;
  void DefaultHandler(TMessage& Message) override;
  virtual bool Editable() const { return false; }

private:
  friend struct TRichViewImpl;
  TRVStyle FOwnStyle;
  TRVDocument FDocument;
  std::unique_ptr<TRichViewImpl> FImpl;
  TRVOptions FOptions = {rvoAllowSelection, rvoScrollToEnd, rvoShowCheckpoints, rvoDblClickSelectsWord,
                         rvoRClickDeselects};
  bool FBorder = true;
  bool FScrollBars = true;
  bool FAnimation = false;
  bool FSpelling = false;
  WideString FDelimiters = u" .;,:(){}\"/\\<>!?[]\t\u2013\u2014\u2018\u2019\u201C\u201D\u00AB\u00BB";
};

class TRichView : public TCustomRichView {
  VX_CLASS(TRichView, TCustomRichView)
  using TCustomRichView::TCustomRichView;
};
