// What the bookmarks, vault and resources windows have in common without a
// window: the per-section table that drives the shared frame, the query of a
// folder's records, the row kept for each record, its cell texts, sort
// order, rating bands and card lines.
#pragma once

#include <vector>

#include "datamodule/NavigationTree.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Strings.h"
#include "platform/vcl/VclTypes.h"

class TcgCellObject;

enum class TRecordKind { Bookmarks, Vault, Resources };

// The differences between the three windows, one row per section.
struct TRecordSectionTraits {
  TRecordKind Kind;
  Integer Section;                 // 10, 11, 13
  const char* FormName;            // component name of the window
  const char16_t* Caption;         // set at creation
  const char* SettingsSection;     // the window's INI section
  const char* TableName;           // Bookmarks, Vault, Resources
  const char* TitleColumn;         // Title, Name, Caption
  const char* NotesColumn;         // Comments, Notes, Notes
  Integer TopType, FolderType, DeletedType;
  const char16_t* RootName;
  Integer RootImage, GeneralImage;
  Integer RootRight;               // the right to list the top folder
  Integer EditRight;               // the right to edit comments; 0 none needed
  Integer ListEditRight;           // the right the list's change handler asks
  Integer ItemKind;                // item type in Links; 0 none
  Integer CardWidth;
  const char* NavPanel;
  const char* Tree;
  const char* NavSplitter;
  const char* DetSplitter;
  const char* DetPanel;
  const char* CardsPanel;
  const char* List;
  const char* ListToolbar;
  const char* JumpBar;
  const char* DetView;
  const char* Links;
  const char* Grid;
  std::vector<const char16_t*> TabCaptions;
  const char16_t* RecordMenuHint;
  const char16_t* ExpandedKey;
  const char16_t* SearchFieldCaption;
};

const TRecordSectionTraits& RecordTraits(TRecordKind Kind);

// ---- the folder's query ----

// The alphabet bar's 28 tabs: "ALL", "123", "A" to "Z".
std::vector<WideString> AlphabetTabCaptions();
// The ids of the folder query: the folder alone, or, with several folders
// selected, the folder followed by every selected one, at most 1000 in all.
std::vector<Integer> FolderListIds(Integer FolderId, const std::vector<Integer>& SelectedIds);
// The SQL text of a folder's records. Top: the section's top folder (no
// folder condition). Ids as FolderListIds gives them. Alphabet index 0 all,
// 1 digits, 2 and above the Letter.
AnsiString RecordFolderListSQL(TRecordKind Kind, bool Top, const std::vector<Integer>& Ids, Integer AlphabetIndex,
                               const AnsiString& Letter);

// ---- one record's row ----

class TRecordListRow : public TListNodeRecord {
public:
  Integer ListItemId() const override { return Id; }

  TcgCellObject* Card = nullptr;
  Integer FlagImage = -1;
  bool FlagImageLoaded = false;
  WideString FlagName;
  bool FlagNameLoaded = false;
  Integer Id = 0;
  Integer FolderId = 0;
  WideString EntryID;
  Integer Flag1 = 0, Flag2 = 0, Flag3 = 0, Flag4 = 0, Flag5 = 0;
  WideString Title;
  WideString URL, Email, Comments;
  WideString Description, UserName, Password, Password2, Web, VaultEmail;
  WideString FolderName;
  bool FolderNameLoaded = false;
  WideString ShortDesc, SerialNum, ContactName, Otherref1, ProdSizeDesc, TypeName, CategoryName;
  TDateTime SubmitDate = 0, LastVisit = 0, LastCheck = 0, ExpiryDate = 0, CreationDate = 0,
            LastModificationTime = 0, StartDate = 0;
  Integer Status = 0, ItemType = 0, GenericType = 0, GenericCategory = 0, ImageIndex = -1;
  double Customvalue4 = 0, ProdSize = 0;
};

// What the texts depend on beyond the row.
struct TRecordListView {
  TDateTime Today = 0;
  bool HidePasswords = false;
};

// The list's columns of a section.
struct TRecordColumn {
  const char16_t* Caption;
  const char16_t* Hint;
  Integer Width;
  bool Visible;
};
const std::vector<TRecordColumn>& RecordColumns(TRecordKind Kind);
inline constexpr Integer RatingColumn = 8;
inline constexpr Integer URLColumn = 2;

// The 15 asterisks of a hidden vault value.
extern const char16_t* const HiddenValueText;
// " - Due today." and its kin for an expiry date, by whole days.
WideString DueText(TDateTime Expiry, TDateTime Today);
// A date as the lists show it: empty for 1 and below.
WideString ShortDateText(TDateTime Value);
WideString VaultTypeText(Integer ItemType);
// The image of ImageListSmall before the type; -1 for other types.
Integer VaultTypeImage(Integer ItemType);
WideString ResourceStatusText(Integer Status);
// The row's cell text; flag and folder names as the row holds them.
WideString RecordCellText(TRecordKind Kind, const TRecordListRow& Row, Integer Column, const TRecordListView& View);
// Texts by their ANSI forms, a to z folded to capitals, code by code.
Integer CompareFoldedAnsi(const WideString& A, const WideString& B);
// Ascending order of the column (names as the rows hold them).
Integer CompareRecordRows(TRecordKind Kind, const TRecordListRow& A, const TRecordListRow& B, Integer Column);

// The rating colour's band: -1 for "ListRatingTextColorDef" (outside 0 to
// 100), else 0 to 9.
Integer RatingColorBand(Integer Rating);
// The rating bar's rectangle in a cell: truncate(r / 100 x width) from the
// left, 2 pixels inside.
TRect RatingBarRect(const TRect& Cell, Integer Rating);

// ---- cards ----

enum class TCardLineColour { Text, Link };
struct TRecordCardLine {
  Integer Key;
  Integer Kind;  // 0 or 2 text, 1 link
  AnsiString Name;
  WideString Text;
  TCardLineColour Colour;
  Integer ImageIndex;
  Integer FontSize;  // 0 the grid's
};
// The data lines of a record's card in their order; FromTable: the bookmark
// was made from the open table (its URL line in size 9).
std::vector<TRecordCardLine> RecordCardLines(TRecordKind Kind, const TRecordListRow& Row, bool HidePasswords,
                                             bool FromTable);
