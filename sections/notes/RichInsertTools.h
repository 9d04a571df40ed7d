// The insert tools of every rich-text editor window: date and time stamps,
// quick bullets, horizontal lines of set widths, smileys, templates with
// their history, contact field markers, screen capture and a CSV file as a
// table.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "platform/rtl/Strings.h"
#include "platform/rtl/Types.h"

class TBaseRichEditForm;
class TBitmap;
class TCustomImageList;
class TCustomRichViewEdit;
class TImageList;
class TRichCellPalette;
class TTBCustomItem;
class TTBMRUList;
class TplixRegistry;

// The CSV import dialog made for an editor with the chosen file and shown
// modally; true when it ended with OK (it has then inserted the table).
// Without one set, the registered tools dialog runs; tests fake it.
using TCSVTableImport = std::function<bool(TCustomRichViewEdit& Editor, const WideString& FileName)>;
void SetCSVTableImport(TCSVTableImport Import);

// Takes a rectangle the user drags on the screen; false (Reason says why)
// when the screen cannot be captured here. Without one set, the desktop's
// capture runs; tests fake it.
using TScreenAreaCapture = std::function<bool(TBitmap& Picture, WideString& Reason)>;
void SetScreenAreaCapture(TScreenAreaCapture Capture);

// The template history of Menu's list in a settings section that is open:
// "MRUTemplates.Count" and "MRUTemplates" + n, newest first.
void ReadTemplateHistory(TplixRegistry& Settings, TTBMRUList& List);
void WriteTemplateHistory(TplixRegistry& Settings, const TTBMRUList& List);

class TRichInsertTools {
public:
  explicit TRichInsertTools(TBaseRichEditForm& Form);
  ~TRichInsertTools();
  TRichInsertTools(const TRichInsertTools&) = delete;
  TRichInsertTools& operator=(const TRichInsertTools&) = delete;

  // ---- date and time ----
  // The current formats of every editor (both 0 when the program starts).
  static Integer DateFormatIndex;
  static Integer TimeFormatIndex;
  // The stamps at the caret; false (nothing inserted) without the focus or
  // with an index outside its list.
  bool InsertDate();
  bool InsertTime();
  bool InsertDateTime();
  // Rebuilds the drop-down of "Date" (Time false) or "Time".
  void BuildStampMenu(TTBCustomItem* Menu, bool Time);
  // The clock the stamps read (tests fix it).
  std::function<TDateTime()> Clock;

  // ---- quick bullets ----
  static constexpr Integer BulletColumns = 7;
  // The note-bullet images (the editor's image list), nullptr when none.
  TCustomImageList* BulletImages() const;
  // A click on a palette cell; false when the index has no image.
  bool BulletCellClicked(Integer Row, Integer Column);
  // F11: the last bullet again.
  bool InsertQuickBullet();
  // A palette for the bullet images (7 columns of 10 x 10 images).
  void SetupBulletPalette(TRichCellPalette& Palette);

  // ---- lines ----
  static constexpr std::array<Integer, 5> LineWidths{1, 2, 3, 5, 9};
  void InsertLine(Integer Width);
  void InsertLastLine();

  // ---- smileys ----
  static constexpr Integer SmileyColumns = 10, SmileyRows = 6, SmileyCell = 32;
  // The picture cell (row, column) shows, at the caret; false when it shows
  // none or it cannot be read.
  bool InsertSmiley(Integer Row, Integer Column);
  void SetupSmileyPalette(TRichCellPalette& Palette);

  // ---- templates ----
  void InsertTemplateFromFile();
  // A history entry chosen: the error boxes when it fails or is gone.
  void InsertRecentTemplate(const WideString& FileName);
  // The file's native form at the caret as one undo step; false on errors.
  bool InsertTemplateFile(const WideString& FileName);
  void BuildTemplateMenu(TTBCustomItem* Menu);
  // Section "BaseRichTextEditor" of the settings file.
  void LoadTemplateHistory();
  void SaveTemplateHistory();
  WideString TemplateFolder;

  // ---- field markers ----
  static const std::array<const char*, 36>& FieldMarkerNames();
  void BuildFieldMarkerMenu(TTBCustomItem* Menu);
  void InsertFieldMarker(const WideString& Name);

  // ---- screen capture and CSV ----
  void CaptureScreenArea();
  void ImportCSVAsTable();

private:
  bool EditorFocused() const;
  TCustomRichViewEdit& Edit() const;
  TBaseRichEditForm& FForm;
  // The note bullets when the editor has no image list of its own.
  std::unique_ptr<TImageList> FBullets;
};
