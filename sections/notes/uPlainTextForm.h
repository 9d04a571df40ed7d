// The "Text Viewer": a read-only window showing a text or a document in a
// fixed-pitch font, with its web and e-mail addresses as links, from which
// the user copies, wraps and saves all or the selected text. One per process.
#pragma once

#include <memory>

#include "controls/WinMagnetForm.h"
#include "platform/richview/RVStyle.h"

class TAction;
class TActionList;
class TMenuItem;
class TPopupMenu;
class TRichViewItemLinks;
class TSpTBXDock;
class TSpTBXLabelItem;
class TSpTBXStatusBar;
class TSpTBXToolbar;
class TStream;
class TTextViewerWindow;
class TplixRichView;

class TPlainTextForm : public TWinMagnetForm {
  VX_CLASS(TPlainTextForm, TWinMagnetForm)
  explicit TPlainTextForm(TComponent* AOwner);
  ~TPlainTextForm() override;

  TRVStyle rvs;
  TplixRichView* rv = nullptr;
  TSpTBXDock* TopDock = nullptr;
  TSpTBXToolbar* tbViewer = nullptr;
  TPopupMenu* pmViewer = nullptr;
  TSpTBXStatusBar* StatusBar = nullptr;
  TSpTBXLabelItem *lblLines = nullptr, *lblBytes = nullptr;
  TActionList* ActionList1 = nullptr;
  TAction *actCopy = nullptr, *actSelectAll = nullptr, *actSelectAllCopy = nullptr, *actWordWrap = nullptr,
          *actSaveAs = nullptr, *actSaveSelectionAs = nullptr;

  // Set by whoever fills the viewer; shown in the status bar.
  Int64 ByteCount = 0;

  // From the stream's start, through the automatic loader (the native form,
  // RTF, else text: UTF-8 when the bytes are valid UTF-8); an empty stream
  // leaves the view as it was, a damaged one leaves it empty.
  void LoadStream(TStream& Stream, bool Unicode);
  // Empties the view and adds the text line by line.
  void LoadText(const WideString& Text);
  // The status bar, the links, the layout; then shows the window.
  void ShowViewer();
  bool WordWrapping() const;
  void ToggleWordWrap();
  // "Save As..." / "Save Selection As...": the shared save dialog, then the
  // text written; false when nothing was written.
  bool SaveTextAs(bool SelectionOnly);
  void ReadSettings();
  void WriteSettings();

  // The bytes of a saved text: windows-1252 when every character has a
  // place there, else UTF-8 after a byte-order mark.
  static AnsiString TextFileBytes(const WideString& Text);

private:
  void BuildControls();
  void UpdateActions();
  void ThemeView();
  TFontInfo FHeading;
  std::unique_ptr<TRichViewItemLinks> FLinks;
};

// The one viewer of the process, or nullptr while none is open.
extern TPlainTextForm* PlainTextForm;
// What the data module's ShowTextViewer and ShowTextInViewer reach: it makes
// the viewer on demand (owned by the application) each time one is needed.
TTextViewerWindow& PlainTextViewer();
