// The window behind every rich-text editor of the program: one editor with
// its style sheet, ruler, toolbars, menus and tools panel, the command pack
// of the editor commands, the handling of the editor's events, and the load
// and save operations of the one stored form of rich-text bodies.
#pragma once

#include <memory>

#include "datamodule/SectionWindows.h"
#include "platform/richview/RVStyle.h"
#include "platform/vcl/Forms.h"

class TAction;
class THtmlDocumentWriter;
class TRtfDocumentReader;
class TRtfDocumentWriter;
class TActionList;
class TCustomRVData;
class TCustomRVItemInfo;
class TCustomRichViewEdit;
class TMenuItem;
class TNetworkNoteView;
class TPanel;
class TPlixSplitter;
class TPopupMenu;
class TRVRuler;
class TRichTablePanel;
class TRVSpellingActions;
class TRichEditCommands;
class TRichEditHyperlinks;
class TRichViewTarget;
class TRvHtmlImporter;
class TSpTBXDock;
class TSpTBXEditItem;
class TSpTBXToolbar;
class TStream;
class TTBMRUList;
class TTimer;
class TVirtualStringTree;
class TplixRichViewEdit;
class TplixTabset;
class TrvActionPack;
class TPlixDBTable;

// Posted by a triple click: the selection grows to whole paragraphs.
constexpr Cardinal WM_SELECT_PARAGRAPHS = 0x0400 + 138;

class TBaseRichEditForm : public TForm, public TTextInputTarget {
  VX_CLASS(TBaseRichEditForm, TForm)
  explicit TBaseRichEditForm(TComponent* AOwner);
  ~TBaseRichEditForm() override;

  // ---- components (their names are used by descendants and hosts) ----
  TPanel* PanelMsgEditor = nullptr;
  TplixRichViewEdit* rve = nullptr;
  TRVStyle rvs;
  TRVRuler* RVRuler1 = nullptr;
  TSpTBXDock* RVEDockTop = nullptr;
  TSpTBXDock* RVEDockBottom = nullptr;
  TSpTBXToolbar* tbrveFontFormat = nullptr;
  TSpTBXToolbar* tbrveParagraph = nullptr;
  TSpTBXToolbar* tbrveTable = nullptr;
  TSpTBXToolbar* tbrveInsertTools = nullptr;
  TSpTBXToolbar* twNoteTextColors = nullptr;
  // The font name and size boxes of the font toolbar.
  TSpTBXEditItem* cbxFontName = nullptr;
  TSpTBXEditItem* cbxFontSize = nullptr;
  // What the font name box lists.
  std::vector<WideString> FontNameItems;
  TPanel* PanelRichTools = nullptr;
  TPlixSplitter* ExSplitter3 = nullptr;
  TPanel* PanelTools_Table = nullptr;
  TPanel* PanelTools_Hyperlinks = nullptr;
  TPanel* PanelTools_Anchors = nullptr;
  TPanel* PanelTools_Styles = nullptr;
  // The page on PanelTools_Table.
  TRichTablePanel* TablePanel = nullptr;
  TplixTabset* ToolsTabSet = nullptr;
  TVirtualStringTree* vstHyperlinks = nullptr;
  TActionList* RichEditActionList = nullptr;
  // The sub-menus descendants link into their own menus.
  TMenuItem* RichItemContainer = nullptr;
  TMenuItem* rimInsert = nullptr;
  TMenuItem* rimSpelling = nullptr;
  TMenuItem* rimFormat = nullptr;
  TMenuItem* rimFieldMarker = nullptr;
  TTBMRUList* MRUTemplates = nullptr;
  TPopupMenu* pmFullEditorMenu = nullptr;
  TPopupMenu* pmAnnotation = nullptr;
  TTimer* HyperlinksTimer = nullptr;
  TRvHtmlImporter* rvhi = nullptr;
  // The command pack over RichEditActionList, and the spelling commands.
  std::unique_ptr<TrvActionPack> RVActions;
  std::unique_ptr<TRVSpellingActions> SpellingActions;
  // Launching, hints, detection, the hyperlink dialog and list.
  std::unique_ptr<TRichEditHyperlinks> Hyperlinks;
  // The form's own commands, the toolbars and menus, the insert tools.
  std::unique_ptr<TRichEditCommands> Commands;

  // ---- state ----
  bool IsModified() const noexcept { return FIsModified; }
  virtual void SetIsModified(bool Value);
  bool ItemLinksAllowed = true;
  bool FieldMarkersAllowed = true;
  Integer EditorMode = 2;
  // Set while the form changes the document itself.
  bool Busy = false;
  // The executable's name without folder and extension.
  AnsiString ProgramBaseName;
  // Whether the stored body could not be read at all: the editor then shows
  // a line in its place, is read-only, and no save writes that line over
  // the stored bytes.
  bool BodyUnread() const noexcept { return FBodyUnread; }

  // ---- form handlers ----
  void FormCreate(TObject* Sender);
  void FormShow(TObject* Sender);
  void FormCloseQuery(TObject* Sender, bool& CanClose);
  void FormClose(TObject* Sender, TCloseAction& Action);
  void FormDestroy(TObject* Sender);
  void FormResize(TObject* Sender);

  // ---- editor events ----
  void rveChange(TObject* Sender);
  void rveCaretMove(TObject* Sender);
  void rveKeyDown(TObject* Sender, Word& Key, TShiftState Shift);
  void rveKeyPress(TObject* Sender, WideChar& Key);
  void rveKeyUp(TObject* Sender, Word& Key, TShiftState Shift);
  void rvePaste(TObject* Sender, bool& DoDefault);
  void rveDblClick(TObject* Sender);
  void rveRVMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, Integer ItemNo, Integer X, Integer Y);
  void rveSelect(TObject* Sender);
  void rveSpellingCheck(TObject* Sender, const WideString& Word, Integer StyleNo, bool& Misspelled);
  void ToolsTabSetChange(TObject* Sender, Integer NewTab, bool& AllowChange);
  // Shows the tools panel of a tab: 0 table, 1 hyperlinks, 2 anchors, 3 styles.
  void ShowToolsPanel(Integer Index);

  // ---- operations ----
  // Every text item Unicode (cells included), every text style flagged so.
  static void EnsureUnicodeStyles(TCustomRichViewEdit* Editor);
  static void ConvertItemsToUnicode(TCustomRVData& Data);

  // The stored form (the shared XML component of the data module).
  bool SaveContentToStream(TStream& Stream);
  AnsiString GetContentText();
  bool LoadContentFromStream(TStream& Stream);
  bool LoadContentFromStreamAuto(TStream& Stream);
  void LoadContentFromText(const WideString& Text);
  void LoadContentFromAnsiText(const AnsiString& Text);
  void LoadXMLFromAnsiText(const AnsiString& Text);
  void SetContentText(const AnsiString& Text);
  void LoadContentFromField(TPlixDBTable* Table, const AnsiString& FieldName);

  // The phrase menus type into the editor.
  void InsertText(const WideString& Text) override;
  // The editor as the data module's rich-text services see it, and as the
  // network-note sender reads it.
  TRichViewTarget& ViewTarget();
  TNetworkNoteView& NoteView();

  // The export hooks every writer of an editor's document takes: the
  // generator meta element, pictures by their stored names (web addresses
  // kept), bullets as PNG files, PNG picture groups in RTF, "mailto:" on
  // e-mail targets; and links read from RTF keep their target as the tag.
  void AssignExportHooks(THtmlDocumentWriter& Writer);
  void AssignExportHooks(TRtfDocumentWriter& Writer);
  void AssignImportHooks(TRtfDocumentReader& Reader);
  // The RTF picture group of a bitmap or PNG picture item ("{\pict\pngblip
  // ..."), empty for other pictures.
  static AnsiString RtfPngPictureGroup(const TCustomRVItemInfo& Item);
  // A hyperlink's target as written: "mailto:" before a bare e-mail address.
  static WideString ExportLinkTarget(const WideString& Target);

  // Opens the scratchpad's phrases at a screen point (Ctrl+J); the
  // scratchpad menu itself comes with the editor commands.
  std::function<void(TPoint At)> OnScratchpadMenu;
  // The scratchpad's phrases as a menu at a screen point (the hook above
  // when a host set one).
  void ShowScratchpadMenu(TPoint At);
  // Whether the form itself is filling the font boxes.
  bool FillingFontBoxes() const noexcept { return FFontBoxGuard; }
  // The template history in section "BaseRichTextEditor" of the settings.
  void LoadTemplateHistory();
  void SaveTemplateHistory();

protected:
  void CreateParams(TCreateParams& Params) override;
  void WndProc(TMessage& Message) override;
  // Empties the editor and gives it the theme, as every load starts.
  void ClearAndTheme();
  void FinishLoad();
  void ReadBodyFailed(const WideString& Line);

private:
  void BuildComponents();
  void LoadSmileyImages();
  bool FIsModified = false;
  bool FBodyUnread = false;
  bool FFontBoxGuard = false;
  Cardinal FDblClickTick = 0;
  bool FDblClicked = false;
  std::unique_ptr<TRichViewTarget> FViewTarget;
  std::unique_ptr<TNetworkNoteView> FNoteView;
};
