// The editor window's own commands and where the user finds them: the
// toolbars, the three sub-menus descendants place in their menus, and the
// editor's context menu; the font boxes, the text colour bar, "Copy as
// HTML", web research, sending, statistics and printing.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "platform/rtl/Strings.h"
#include "platform/rtl/Types.h"
#include "platform/vcl/Controls.h"

class TAction;
class TBaseRichEditForm;
class TBasicAction;
class TCustomRichViewEdit;
class TMenuItem;
class TNoteTextColorBar;
class TRichCellPalette;
class TRichInsertTools;
class TSpTBXToolbar;
class TTBCustomItem;
struct TResearchEntry;

class TRichEditCommands {
public:
  explicit TRichEditCommands(TBaseRichEditForm& Form);
  ~TRichEditCommands();
  TRichEditCommands(const TRichEditCommands&) = delete;
  TRichEditCommands& operator=(const TRichEditCommands&) = delete;

  // ---- the form's own commands ----
  TAction* actInsertTemplate = nullptr;
  TAction* actInsertDateTime = nullptr;  // F8
  TAction* actInsertDate = nullptr;      // Ctrl+F8
  TAction* actInsertTime = nullptr;      // Ctrl+Shift+F8
  TAction* actQuickBullet = nullptr;     // F11
  TAction* actInsertSmiley = nullptr;
  TAction* actCaptureScreen = nullptr;
  std::array<TAction*, 5> actLines{};
  TAction* actFieldMarker = nullptr;
  TAction* actSendNetworkNote = nullptr;
  TAction* actComposeMail = nullptr;
  TAction* actSendToMobile = nullptr;
  TAction* actImportCSV = nullptr;
  TAction* actCopyAsHTML = nullptr;
  TAction* actPrintPreview = nullptr;
  TAction* actPrintPreviewSelected = nullptr;
  TAction* actPrint = nullptr;
  TAction* actPrintSelected = nullptr;
  TAction* actDocumentStatistics = nullptr;
  TAction* actInsertFromScratchpad = nullptr;
  // Listed, never offered in this system.
  TAction* actOLEObject = nullptr;
  TAction* actFlash = nullptr;
  TAction* actEmbeddedNote = nullptr;
  TAction* actAnnotation = nullptr;

  // ---- toolbar drop-downs and the research entry ----
  TTBCustomItem* tbiInsertSmiley = nullptr;
  TTBCustomItem* tbiTextColor = nullptr;
  TTBCustomItem* tbiTextBackColor = nullptr;
  TTBCustomItem* tbiFieldMarkers = nullptr;
  TTBCustomItem* tbiTemplates = nullptr;
  TTBCustomItem* tbiDate = nullptr;
  TTBCustomItem* tbiTime = nullptr;
  TTBCustomItem* tbiQuickBullet = nullptr;
  TTBCustomItem* tbiHorizontalLine = nullptr;
  TMenuItem* pmfeResearch = nullptr;
  TMenuItem* pmfeTemplates = nullptr;
  // The colour bar of the "Text Color Bar" tool window.
  TNoteTextColorBar* ColorBar = nullptr;

  // Runs the command of one of the form's own shortcuts; false when the key
  // is none of them.
  bool HandleShortCut(Word Key, TShiftState Shift);
  // Every own command's enabling rule.
  void UpdateCommands();

  // ---- font boxes ----
  static const std::vector<WideString>& FontSizeItems();
  // A size text as a size: not a number counts as 8.
  static Integer FontSizeOf(const WideString& Text);
  void ApplyFontName(const WideString& Name);
  void ApplyFontSize(const WideString& Text);
  // The colours of the bars under the two colour buttons.
  TColor TextColorBarColor() const;
  TColor TextBackColorBarColor() const;

  // ---- the colour bar ----
  void ColorPicked(TColor Color, bool Background);
  void FillColorBar();

  // ---- copy as HTML ----
  // The selection as body-only UTF-8 HTML with inline styles.
  static AnsiString SelectionAsHtml(TCustomRichViewEdit& Edit);
  void CopyAsHTML();

  // ---- web research ----
  // The selection trimmed, cut to 40 characters and "..."; empty for none.
  static WideString ResearchText(const WideString& Selection);
  static WideString ResearchCaption(const WideString& Text);
  // "WebResearch.txt" of the folder, else the browser's built-in lines
  // (the research menu's own routines); the whole lines sorted without
  // regard to case.
  static std::vector<TResearchEntry> ResearchEntries(const AnsiString& DataFolder);
  // The context menu opens: the research entry and the rebuilt menus.
  void pmFullEditorMenuPopup();
  void ResearchClick(const WideString& Address);

  // The recent templates and field markers in the menus, again.
  void RefreshMenus();
  // A palette shown as a pop-up under the pointer; closed by a cell click.
  static void ShowPalette(TRichCellPalette& Palette);

  std::unique_ptr<TRichInsertTools> Tools;

private:
  void CreateCommands();
  void BuildToolbars();
  void BuildMenus();
  void BuildInsertMenu(TMenuItem* Menu, bool Own);
  void BuildTextStyleMenu(TMenuItem* Menu);
  void BuildParagraphMenu(TMenuItem* Menu);
  void BuildSpellingMenu(TMenuItem* Menu);
  bool FocusedEditor(bool Writable) const;
  TCustomRichViewEdit& Edit() const;
  void OpenSmileys();
  void OpenBullets();
  void OpenColors(bool Background);
  TBaseRichEditForm& FForm;
  std::vector<TMenuItem*> FTemplateMenus;
  std::vector<TMenuItem*> FFieldMarkerMenus;
  TMenuItem* FViewMenu = nullptr;
};
