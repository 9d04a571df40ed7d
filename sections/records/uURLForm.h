// The bookmark editor ("Add/Edit Bookmark"): one row of table Bookmarks in a
// modeless window of its own, with the page thumbnail in its header, the
// general details and the notes on two record tabs.
#pragma once

#include <array>
#include <functional>
#include <memory>

#include "controls/WinMagnetForm.h"
#include "datamodule/SectionWindows.h"

class TBitmap;
class TButton;
class TEdit;
class TImage;
class TJPEGImage;
class TLabel;
class TMFNullDateEdit;
class TNoteEditForm;
class TPanel;
class TSpTBXItem;
class TSpTBXPopupMenu;
class TSpTBXSubmenuItem;
class TSpTBXToolbar;
class TTBCustomItem;
class TplixTabset;

// The status menu's table: code and reason, in the menu's order.
struct TBookmarkStatus {
  Integer Code;
  const char16_t* Text;
};
const std::array<TBookmarkStatus, 42>& BookmarkStatuses();

// The title tools' rules, window-free.
// The name of the site a URL's host gives ("www.example.com" gives
// "Example"); empty when nothing usable is found.
WideString BookmarkDomainTitle(const WideString& URL);
// Upper case after the start and after . ; , ( ) { } " \ , lower case
// elsewhere (letters A to Z only).
WideString BookmarkCapitalise(const WideString& Text);
WideString BookmarkProperCaseWords(const WideString& Text);
WideString BookmarkTrimSpaces(const WideString& Text);

class TURLForm : public TWinMagnetForm, public TItemEditorWindow {
  VX_CLASS(TURLForm, TWinMagnetForm)
  explicit TURLForm(TComponent* AOwner);
  ~TURLForm() override;

  // ---- state ----
  Integer BookmarkId = -1;
  Integer LinkFromType = 0;
  Integer LinkFromId = 0;
  bool Modified = false;
  bool Loading = false;
  Integer LastFullClientHeight = 0;
  // The thumbnail as it will be stored; nullptr while there is none.
  std::unique_ptr<TJPEGImage> Thumbnail;

  // ---- controls ----
  TPanel* HdrHlpPanel = nullptr;
  TImage* Image321 = nullptr;
  TSpTBXToolbar* tbImage = nullptr;
  TEdit* edURL = nullptr;
  TButton* btnResetURL = nullptr;
  TButton* btnOpenURL = nullptr;
  TEdit* edTitle = nullptr;
  TSpTBXToolbar* tbTitleTools = nullptr;
  TSpTBXSubmenuItem* smTitleTools = nullptr;
  TSpTBXToolbar* tbHeader = nullptr;
  TSpTBXSubmenuItem* TBXSubmenuItem31 = nullptr;  // the flag; its tag the marker id
  TButton* btnEditFlags = nullptr;
  TEdit* RzMultiEdit1 = nullptr;  // rating, 0 to 100
  TSpTBXSubmenuItem* smRating = nullptr;
  TButton* eb_ItemFolder = nullptr;  // its tag the folder id
  TSpTBXPopupMenu* pmFolder = nullptr;  // opens below eb_ItemFolder
  TplixTabset* RecordTabs = nullptr;
  TPanel* PanelGeneral = nullptr;
  TPanel* PanelNotes = nullptr;
  TNoteEditForm* NotesPane = nullptr;
  TEdit* RzMultiEdit6 = nullptr;  // Username
  TEdit* RzMultiEdit7 = nullptr;  // Password
  TEdit* RzMultiEdit8 = nullptr;  // Reference
  TMFNullDateEdit* RzMultiEdit3 = nullptr;  // Date added
  TMFNullDateEdit* RzMultiEdit10 = nullptr;  // Last visited
  TMFNullDateEdit* cxDateEdit1 = nullptr;  // Last Check
  TMFNullDateEdit* cxDateEdit2 = nullptr;  // Expires On
  TEdit* TBXSpinEditItem1 = nullptr;  // visits
  TSpTBXToolbar* tbStatus = nullptr;
  TSpTBXSubmenuItem* cbStatus = nullptr;  // its tag the status code
  TButton* btnCheckStatus = nullptr;
  TEdit* RzMultiEdit9 = nullptr;  // Keywords
  TEdit* RzMultiEdit5 = nullptr;  // Email
  TButton* btnMail = nullptr;
  TPanel* PanelBottom = nullptr;
  TButton* btnHelp = nullptr;
  TLabel* lblCreated = nullptr;
  TLabel* lblModified = nullptr;
  TButton* plixButton1 = nullptr;  // details toggle; tag 1 hidden
  TButton* OkButton = nullptr;
  TButton* CancelButton = nullptr;

  // The date edits in the order "Date added", "Last visited", "Last Check",
  // "Expires On", and their columns.
  std::array<TMFNullDateEdit*, 4> DateEdits() const;

  // ---- what the screen capture and its question are; tests set fakes ----
  std::function<bool(TBitmap& Picture, WideString& Reason)> CaptureArea;
  std::function<bool(bool& AlwaysMinimise)> AskCapture;

  // ---- the data module's calls ----
  // False when the row is gone (the editor then closes without a question).
  bool LoadBookmark();
  void InitNewBookmark();
  // False when nothing was saved (the editor then stays open, unless the
  // database was closed).
  bool SaveBookmark();
  void FormCloseQuery(bool& CanClose);

  // ---- handlers ----
  void actSaveExecute();
  void ActionList1Update();
  void RecordTabsChange(Integer NewTab);
  void SetDetailsShown(bool Shown);
  void eb_ItemFolderClick();
  // Fills the folder menu (pmFolder's items) with the folders below the
  // bookmarks top folder; with the setting PreferFolderPopup the chooser
  // opens instead.
  void eb_ItemFolderPopup();
  void TBXSubmenuItem31Popup();
  void cbStatusPopup();
  void SetStatus(Integer Code);
  void SetFolder(Integer FolderId);
  void SetFlag(Integer FlagId);
  void RatingClick(Integer Rating);
  void CheckStatusClick();
  void TitleDomainName();
  void TitleProperCaseWords();
  void TitleProperCase();
  void TitleTrimSpaces();
  void TitleClear();
  void GetMetaDescription();
  // A picture becomes the thumbnail when it is at most 2,000 pixels wide.
  bool SetThumbnailFromBitmap(const TBitmap& Picture);
  bool LoadThumbnailFromFile(const AnsiString& FileName);
  void RemoveImage();
  void ReplaceImage();
  void SaveImage();
  void PasteImage();
  void CaptureImage();
  bool HasThumbnail() const;
  void DataChanged();

  // TItemEditorWindow
  TItemEditorKind EditorKind() const override { return ekBookmark; }
  Integer EditedId() const override { return BookmarkId; }
  void BringToFront() override;

protected:
  void CreateParams(TCreateParams& Params) override;
  void DoShow() override;
  void DoClose(TCloseAction& Action) override;
  void Notification(TComponent* AComponent, TOperation Operation) override;

private:
  void BuildHeader();
  void BuildGeneral();
  void BuildBottom();
  void ShowThumbnail();
  void ReadWindowSettings();
  void WriteWindowSettings();
  Integer Number(const TEdit* Edit, Integer Max) const;
  Integer FRecordTabsIndex = 0;
};

// Opens a new editor for the bookmark (as the data module's commands do);
// the shell's command windows call it.
void OpenNewBookmarkEditor(const TNewBookmark& Bookmark);
