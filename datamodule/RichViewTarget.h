// A rich-text view as the data module's rich-text menu and services work on
// it: its selection, the item under a point, copying, and saving its
// content in the stored forms. The rich-text views of the program answer
// through TRichViewControlTarget (over the rich-text pack's view); tests
// give their own.
#pragma once

#include <memory>

#include "platform/rtl/Strings.h"
#include "platform/rtl/Types.h"

class TComponent;
class TCustomRichView;
class TStream;

// The item under a point of the view.
struct TRichViewItemAt {
  // The item's tag text (a hyperlink's target).
  WideString Tag;
  bool IsText = false;
  // A text item's text (Unicode or 8-bit as its style keeps it).
  WideString Text;
};

class TRichViewTarget {
public:
  virtual ~TRichViewTarget() = default;
  virtual bool SelectionExists() = 0;
  virtual WideString GetSelText() = 0;
  // The item at the screen point (converted to the view's client
  // coordinates, its scroll position added); false when there is none.
  virtual bool ItemAtScreenPoint(Integer X, Integer Y, TRichViewItemAt& Item) = 0;
  // The selection to the clipboard in the view's default formats.
  virtual void CopyDef() = 0;
  // Everything selected and repainted.
  virtual void SelectAll() = 0;
  // The content (only the selection when asked) in the rich-text document
  // format, and as plain text.
  virtual void SaveRVF(TStream& Stream, bool SelectionOnly) = 0;
  virtual WideString PlainText(bool SelectionOnly) = 0;
  // The whole content as RTF, and the view's width and background colour
  // (what a network note carries).
  virtual AnsiString RTFText() = 0;
  virtual Integer ViewWidth() = 0;
  virtual Integer BackgroundColor() = 0;
  // The whole document written as a file: the document format, RTF, text
  // (lines wrapped at LineWidth; 8-bit or Unicode), HTML (plain or with
  // CSS; no title, pictures prefixed "img"). False when it was not written.
  virtual bool SaveRVFFile(const WideString& FileName) = 0;
  virtual bool SaveRTFFile(const WideString& FileName) = 0;
  virtual bool SaveTextFile(const WideString& FileName, Integer LineWidth, bool Unicode) = 0;
  virtual bool SaveHTMLFile(const WideString& FileName, bool WithCSS) = 0;
  // The content replaced by the program's rich-text XML from the stream's
  // start, themed as a Unicode view, reformatted; raises when it cannot be
  // read.
  virtual void LoadXML(TStream& Stream) = 0;
  // The rich-text pack's view behind the target, which the print preview
  // copies from; nullptr for a view of another kind.
  virtual TCustomRichView* RichView() { return nullptr; }
};

// The target of a component: the component itself when it is one, else an
// adapter over a rich-text view of the pack (owned by the caller); nullptr
// for anything else.
std::unique_ptr<TRichViewTarget> RichViewTargetOf(TComponent* Component, TRichViewTarget*& Target);
