// A noteboard in the database: the board's canvas settings in its
// MindMapProperties row, one MindMapRecs row per block and one CellLinks row
// per connector (the column forms are in NoteboardStore.md beside this
// file). The noteboard window holds one store over its board and forwards
// its load, save and body operations to it.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/rtl/Types.h"

class Tdm;
class TNoteboard;
class TmmObjectBase;
class TPlixDBTable;
class TPlixPngImageList;
class TPlixRVE;

// What the store tells the window that owns it.
struct TNoteboardStoreEvents {
  // A block's body editor was made: the window wires its handlers and menu.
  std::function<void(TPlixRVE& Editor)> EditorMade;
  // A board was loaded and drawn: the window rebuilds its lists and view.
  std::function<void()> Loaded;
  // The board was loaded or saved: the window clears its modified flag.
  std::function<void()> FlagsCleared;
};

class TNoteboardStore {
public:
  // Installs on the board a body-editor factory making rich-text editors
  // and makes the custom icon list the board's CustomIcons.
  TNoteboardStore(Tdm& Dm, TNoteboard& Board);
  ~TNoteboardStore();
  TNoteboardStore(const TNoteboardStore&) = delete;
  TNoteboardStore& operator=(const TNoteboardStore&) = delete;

  TNoteboardStoreEvents Events;
  // The rows of removed blocks to delete at the next save.
  std::vector<Integer> DeletedBlockIds;
  // The custom icons of the blocks: entry 0 the default block icon.
  TPlixPngImageList& ImageListCells() const noexcept { return *FImageListCells; }

  // Clears the board and fills it with the current noteboard
  // (Tdm::DatabaseState.CurrentNoteboardId); nothing while that is below 0.
  void LoadNoteboard();
  // Writes the current noteboard in one transaction; nothing while the id is
  // below 0. A failure rolls everything back and reaches the caller, the
  // board staying modified and DeletedBlockIds kept.
  void SaveNoteboard();

  // Loads a stored body (the wide text of DescriptionText) into the block's
  // editor; nothing for an empty text or a block without editor.
  void SetBlockBody(TmmObjectBase& Block, const WideString& Text);
  // The editor's document as the stored body; empty for an empty document
  // or a block without editor.
  WideString GetBlockBody(TmmObjectBase& Block);
  // A body the XML reader refused: the XML reader again, then the automatic
  // loader (RTF, 8-bit or UTF-16 text); whatever neither reads leaves the
  // editor empty. Never raises.
  void LoadBlockBodyFallback(TmmObjectBase& Block, const AnsiString& Data);

  // The block's MindMapRecs row of the current noteboard, found by CellID,
  // edited or else appended, every column written and posted; answers the
  // row's id (the block's id is left to the caller).
  Integer WriteBlockRow(TmmObjectBase& Block);

  // The rich-text editor behind a block's body editor; nullptr without one.
  static TPlixRVE* BodyEditorOf(const TmmObjectBase& Block);

private:
  Integer NoteboardId() const;
  void ResetCustomIcons();
  void ReadBlockRow(TmmObjectBase& Block, class TPlixDBQuery& Row);
  void LoadConnectors();
  void WriteConnectorRows(const TmmObjectBase& Block);

  Tdm& FDm;
  TNoteboard& FBoard;
  std::unique_ptr<TPlixPngImageList> FImageListCells;
};
