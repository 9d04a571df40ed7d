// The properties dialog of a folder or document of the section trees and of
// a phrase folder: filled from the row, and after Save applied to the rows
// and nodes of the chosen scope.
#include "datamodule/FolderProperties.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "controls/PlixControls.h"
#include "controls/PlixPngImageList.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/FolderRows.h"
#include "datamodule/FolderTypes.h"
#include "datamodule/NavigationTree.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/uDM.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Variant.h"
#include "platform/vcl/Graphics.h"

// Carries a folder's texts and look from its row into a TFolderProperties record, through the
// dialog, and back into both the rows and the node records, so the tree can draw the change
// without being read again. The section version repeats the write for each node NodesInScope
// collects; the phrase version writes its one folder. Both share the font helpers and must Locate
// the row before Edit, since a table has one current row. Divider lines and background travel as
// one integer in flag2, unpacked here and packed by DividerCodeOf; an unknown code returns false
// and leaves Look unchanged.
bool DividerLookOfCode(Integer Code, TDividerLook& Look) {
  // Codes 0 to 3 are two bits over a transparent background: 1 is the top line, 2 the bottom line,
  // 3 both.
  if (Code >= 0 && Code <= 3) {
    Look = {(Code & 1) != 0, (Code & 2) != 0, fbTransparent};
    return true;
  }
  // From 10 up the tens digit gives the lines and the units digit the fill: 21 is a bottom line
  // over a vertical gradient, 40 a solid fill with no lines.
  const Integer lines = Code / 10;
  const Integer fill = Code % 10;
  // Refuses negative codes, 4 to 9, and values such as 23 or 50. The fill test also keeps the
  // index inside the three backgrounds below.
  if (Code < 10 || lines > 4 || fill > 2) return false;
  static const TFolderBackground backgrounds[] = {fbSolid, fbVerticalGradient, fbHorizontalGradient};
  Look = {lines == 1 || lines == 3, lines == 2 || lines == 3, backgrounds[fill]};
  return true;
}

// The inverse of DividerLookOfCode: a top line over a horizontal gradient gives 1 * 10 + 2 = 12.
Integer DividerCodeOf(const TDividerLook& Look) {
  if (Look.Background == fbTransparent) return (Look.TopDivider ? 1 : 0) + (Look.BottomDivider ? 2 : 0);
  // No lines is 4 here, not 0: a solid fill without lines would otherwise come out as 0 and be
  // read back as transparent.
  const Integer lines = Look.TopDivider ? (Look.BottomDivider ? 3 : 1) : (Look.BottomDivider ? 2 : 4);
  const Integer fill = Look.Background == fbSolid ? 0 : Look.Background == fbVerticalGradient ? 1 : 2;
  return lines * 10 + fill;
}

namespace {

// Both ApplyFont overloads test with this, so the row and the node record take or refuse a size
// together.
bool SizeInRange(Integer Size) { return Size >= 1 && Size <= 1000; }

// The icon in the row's customfoldericon; nullptr when it is empty or
// cannot be read.
std::shared_ptr<TIcon> StoredIcon(TPlixDBTable& Rows) {
  try {
    std::unique_ptr<TStream> blob = Rows.CreateBlobStream("customfoldericon", TPlixDBTable::bsRead);
    if (!blob || blob->GetSize() == 0) return nullptr;
    blob->SetPosition(0);
    auto icon = std::make_shared<TIcon>();
    icon->LoadFromStream(*blob);
    // An icon that loads but has no area counts as none, so the dialog does not offer it as the
    // folder's own.
    if (icon->Width() <= 0 || icon->Height() <= 0) return nullptr;
    return icon;
  } catch (...) {
    // A damaged icon must not keep the dialog from opening; null simply leaves UseCustomIcon false
    // in ShowFolderProperties.
    return nullptr;
  }
}

// Needs the row in edit mode already and leaves the Post to the caller.
void StoreIcon(TPlixDBTable& Rows, const TIcon& Icon) {
  std::unique_ptr<TStream> stream = Rows.CreateBlobStream("customfoldericon", TPlixDBTable::bsWrite);
  if (!stream) return;
  Icon.SaveToStream(*stream);
  Rows.LoadBlobFromStream("customfoldericon", stream.get());
}

// The font part of the dialog from the row; an empty name shows the base
// font and a size of 2 or less shows 8.
void FillFont(TFolderProperties& P, const TPlixDBTable& Rows) {
  P.UseCustomFont = Rows.GetBoolean("fldrusecustomfont");
  P.FontName = Rows.GetWideString("fldrfontname");
  P.FontColor = Rows.GetInteger("fldrfontcolor");
  P.FontSize = Rows.GetInteger("fldrfontsize");
  // The replacement goes into P alone. ApplyFont turns the base font back into an empty name, so
  // such a row goes on following the base font if that changes.
  if (P.FontName.empty()) P.FontName = MainThemeFontName;
  if (P.FontSize <= 2) P.FontSize = 8;
  P.Bold = Rows.GetBoolean("fldrfontbold");
  P.Italic = Rows.GetBoolean("fldrfontitalic");
  P.Underline = Rows.GetBoolean("fldrfontunderline");
  P.StrikeOut = Rows.GetBoolean("fldrfontstrikeout");
}

// The font columns from the dialog: the base font is stored as no name, a
// size outside 1..1000 leaves the stored one.
void ApplyFont(const TFolderProperties& P, TPlixDBTable& Rows) {
  Rows.SetBoolean("fldrUseCustomColor", P.UseCustomFont);
  Rows.SetBoolean("fldrusecustomfont", P.UseCustomFont);
  Rows.SetWideString("fldrfontname", P.FontName == MainThemeFontName ? WideString() : P.FontName);
  Rows.SetInteger("fldrfontcolor", P.FontColor);
  if (SizeInRange(P.FontSize)) Rows.SetInteger("fldrfontsize", P.FontSize);
  Rows.SetBoolean("fldrfontbold", P.Bold);
  Rows.SetBoolean("fldrfontitalic", P.Italic);
  Rows.SetBoolean("fldrfontunderline", P.Underline);
  Rows.SetBoolean("fldrfontstrikeout", P.StrikeOut);
}

// The node record's font fields: the name as chosen, the base font's too.
void ApplyFont(const TFolderProperties& P, TDefTreeStyle& Style) {
  Style.fldrUseCustomColor = P.UseCustomFont;
  Style.fldrusecustomfont = P.UseCustomFont;
  Style.fldrfontname = P.FontName;
  Style.fldrfontcolor = P.FontColor;
  if (SizeInRange(P.FontSize)) Style.fldrfontsize = P.FontSize;
  Style.fldrfontbold = P.Bold;
  Style.fldrfontitalic = P.Italic;
  Style.fldrfontunderline = P.Underline;
  Style.fldrfontstrikeout = P.StrikeOut;
}

// The fields only the dialog's own folder takes.
void ApplyOwnTexts(const TFolderProperties& P, bool DateChanged, TPlixDBTable& Rows) {
  if (P.ItemNameEnabled) Rows.SetWideString("Name", P.ItemName);
  Rows.SetWideString("Author", P.CreatedBy);
  SetNotesText(Rows, P.Comments);
  if (DateChanged) Rows.SetDateTime("CreationDate", P.TransDate);
}

// The nodes the dialog's style goes to, in the order they are changed.
std::vector<TVirtualNode*> NodesInScope(TBaseVirtualTree& Tree, TVirtualNode* Node, TFolderPropertiesScope Scope,
                                        Integer FolderType) {
  std::vector<TVirtualNode*> nodes;
  // The sub-scopes start at the first selected node, which need not be Node. ShowFolderProperties
  // therefore has to cope with a list that lacks Node.
  TVirtualNode* start = Tree.GetFirstSelected() != nullptr ? Tree.GetFirstSelected() : Node;
  if (Scope == fpsOnlySelectedItems) {
    for (TVirtualNode* n = Tree.GetFirstSelected(); n != nullptr; n = Tree.GetNextSelected(n)) nodes.push_back(n);
    // With nothing selected the scope falls back to Node, so the result is never empty.
    if (nodes.empty()) nodes.push_back(Node);
    return nodes;
  }
  nodes.push_back(start);
  const Cardinal level = Tree.GetNodeLevel(start);
  Tree.InitChildren(start);
  // The walk ends at the first node no deeper than the start: from level 2 it takes in levels 3
  // and 4 and stops at the next node of level 2 or above.
  for (TVirtualNode* n = Tree.GetNext(start); n != nullptr && Tree.GetNodeLevel(n) > level; n = Tree.GetNext(n)) {
    // Children not read yet are read on the way down.
    Tree.InitChildren(n);
    if (Scope == fpsAllSubTypes) {
      nodes.push_back(n);
    } else if (const TFolderNodeData* data = Tree.GetNodeRecord<TFolderNodeData>(n)) {
      // A node of another type is left out, but the walk still goes through its children, so a
      // matching folder beneath it is found.
      if (data->FolderType == FolderType) nodes.push_back(n);
    }
  }
  return nodes;
}

}  // namespace

// The dialog is filled from the Folders row, not from the node record, and no row or node changes
// until Execute returns true.
void Tdm::ShowFolderProperties(TBaseVirtualTree* Tree, TVirtualNode* Node) {
  TPlixDBTable& folders = Table("Folders");
  if (Tree == nullptr || !folders.GetActive() || FolderPropertiesDialog == nullptr) return;
  TFolderNodeData* own = Tree->GetNodeRecord<TFolderNodeData>(Node);
  if (own == nullptr || !folders.Locate("id", Variant(own->id), {})) return;

  // Copied now because the Locate calls after the dialog move the table to other rows.
  const Integer dialogId = own->id;
  const Integer dialogType = folders.GetInteger("FolderType");
  const TDateTime created = folders.GetDateTime("CreationDate");
  const Integer flag = folders.GetInteger("flag1");
  TFolderProperties p;
  // 61 is also the value written further down for a row with an icon of its own; below it the icon
  // column is not read.
  if (folders.GetInteger("ImageIndex") >= 61) p.Icon = StoredIcon(folders);
  p.FlagTag = flag;
  if (flag != 0) {
    p.FlagCaption = GetFlagName(flag, true);
    p.FlagImageIndex = GetFlagImageIndex(flag);
  } else {
    p.FlagCaption = u"Not Flagged";
  }
  p.ItemName = folders.GetWideString("Name");
  p.ItemNameEnabled = FolderNameEditable(dialogType);
  p.CreatedBy = folders.GetWideString("Author");
  p.CreatedOn = FolderCreatedText(created);
  if (dialogType == 102) {
    p.JournalDate = true;
    p.TransDate = created;
  }
  p.ItemType = FolderItemTypeText(dialogType);
  p.Comments = GetNotesText(folders);
  FillFont(p, folders);
  p.UseCustomIcon = p.Icon != nullptr;
  p.DividerColor = folders.GetInteger("flag3");
  p.DividerHeight = folders.GetInteger("flag4");
  p.BackgroundColor = folders.GetInteger("flag5");
  TDividerLook look;
  // An unknown code leaves the look that p started with.
  if (DividerLookOfCode(folders.GetInteger("flag2"), look)) {
    p.TopDivider = look.TopDivider;
    p.BottomDivider = look.BottomDivider;
    p.Background = look.Background;
  }
  p.SubScopesEnabled = Tree->HasChildren(Node);
  if (p.SubScopesEnabled) {
    // With captions Folder and Folders the first text reads "This Folder and Sub-Folders under
    // this Folder".
    const WideString s = GetFolderTypeCaption(dialogType, false);
    const WideString plural = GetFolderTypeCaption(dialogType, true);
    p.AllSubSameTypesCaption = u"This " + s + u" and Sub-" + plural + u" under this " + s;
    p.AllSubTypesCaption = u"This " + s + u" and all sub-items under this " + s;
  }
  if (Tree->SelectedCount() > 1)
    p.OnlySelectedCaption = u"Only the selected " + UTF8Decode(std::to_string(Tree->SelectedCount())) + u" items";
  p.MakeAsDefault = false;
  if (!FolderPropertiesDialog->Execute(p)) return;

  // JournalDate is set above for type 102 alone, so for other types the creation date and the
  // journal are left as they are.
  const bool dateChanged = p.JournalDate && p.TransDate != created;
  TDividerLook chosen;
  chosen.TopDivider = p.TopDivider;
  chosen.BottomDivider = p.BottomDivider;
  chosen.Background = p.Background;
  const Integer code = DividerCodeOf(chosen);
  // Tags below 1 are stored as 0, the value shown as "Not Flagged" when the dialog is next opened.
  const Integer flagTag = p.FlagTag < 1 ? 0 : p.FlagTag;
  const std::vector<TVirtualNode*> nodes = NodesInScope(*Tree, Node, p.Scope, dialogType);
  // The dialog's own texts are never lost: a node outside the scope (the
  // selection elsewhere) still gets its name, author, comments and date.
  if (std::find(nodes.begin(), nodes.end(), Node) == nodes.end() && folders.Locate("id", Variant(dialogId), {})) {
    folders.Edit();
    ApplyOwnTexts(p, dateChanged, folders);
    folders.Post();
    if (p.ItemNameEnabled) own->Name = p.ItemName;
  }
  for (TVirtualNode* node : nodes) {
    TFolderNodeData* data = Tree->GetNodeRecord<TFolderNodeData>(node);
    // A node without a record or whose row is gone is passed over, and the rest of the scope is
    // still changed.
    if (data == nullptr || !folders.Locate("id", Variant(data->id), {})) continue;
    const bool isOwn = node == Node;
    folders.Edit();
    if (isOwn) ApplyOwnTexts(p, dateChanged, folders);
    folders.SetInteger("flag3", p.DividerColor);
    folders.SetInteger("flag4", p.DividerHeight);
    folders.SetInteger("flag5", p.BackgroundColor);
    folders.SetInteger("flag2", code);
    ApplyFont(p, folders);
    folders.SetInteger("flag1", flagTag);
    // A custom icon asked for without an icon present matches neither branch, so the row and the
    // node keep the image they have.
    if (!p.UseCustomIcon) {
      // Each node its own type's image: a document in the scope stays drawn
      // as a document.
      const Integer image = GetFolderTypeImageIndex(folders.GetInteger("FolderType"));
      folders.SetInteger("ImageIndex", image);
      data->ImageIndex = image;
    } else if (p.Icon != nullptr) {
      ImageListFolders->AddIcon(p.Icon.get(), false, true);
      const Integer image = AddCustomFolderIconIndex(data->id);
      // A negative index means no entry was found for this folder, and the last image of the list
      // is used: with 80 images that is index 79.
      data->ImageIndex = image >= 0 ? image : ImageListFolders->Count() - 1;
      try {
        StoreIcon(folders, *p.Icon);
      } catch (...) {
        // The row still gets its marker; the icon shows until the tree is
        // read again.
      }
      // The row gets the fixed marker and the node the actual position in the image list, which is
      // built at run time and means nothing in the database.
      folders.SetInteger("ImageIndex", 61);
    }
    if (isOwn && p.ItemNameEnabled) data->Name = p.ItemName;
    data->Flags[0] = flagTag;
    ApplyFont(p, data->Style);
    data->Style.fldrBackgroundColor = p.BackgroundColor;
    data->Style.fldrDividerType = code;
    data->Style.fldrDividerColor = p.DividerColor;
    data->Style.fldrDividerHeight = p.DividerHeight;
    folders.Post();
    Tree->SetNodeHeight(node, Tree->DefaultNodeHeight());
    // Copied after the style fields are set, since the whole record becomes the default. The slot
    // follows the dialog's folder type, even when this node is of another type.
    if (p.MakeAsDefault) Settings.DefTreeStyles[DefTreeStyleIndexOf(dialogType)] = data->Style;
  }

  if (dateChanged) {
    // Both tables carry the entry's date: the companion row follows the
    // Folders row whether or not the journal window is open.
    TPlixDBTable& diary = Table("DiaryProperties");
    if (diary.GetActive() && diary.Locate("DiaryId", Variant(dialogId), {})) {
      diary.Edit();
      // Trunc drops the time of day, so 45000.75 is stored as 45000, while CreationDate in Folders
      // keeps the full value.
      diary.SetDateTime("DiaryDate", Trunc(p.TransDate));
      diary.Post();
    }
    // The cast gives null when no window stands in this slot or it is not a date navigator; the
    // rows are updated all the same.
    if (auto* journal = dynamic_cast<TJournalDateNavigator*>(SectionForms[5])) {
      journal->LoadJournalDates(0, 0);
      journal->GoToDate(p.TransDate);
      journal->Refresh();
    }
  }
  Tree->Invalidate();
}

// Works on the phrase folders' own table. There is no scope, marker or divider here, and the icon
// is a plain image index rather than a stored picture.
void Tdm::ShowPhraseFolderProperties(TBaseVirtualTree* Tree, TVirtualNode* Node) {
  TPlixDBTable& folders = PhraseFolders();
  if (Tree == nullptr || !folders.GetActive() || FolderPropertiesDialog == nullptr) return;
  TFolderNodeData* data = Tree->GetNodeRecord<TFolderNodeData>(Node);
  if (data == nullptr || !folders.Locate("id", Variant(data->id), {})) return;

  const Integer type = folders.GetInteger("FolderType");
  TFolderProperties p;
  p.PhraseFolder = true;
  p.ItemName = folders.GetWideString("Name");
  p.CreatedBy = folders.GetWideString("Author");
  p.CreatedOn = FolderCreatedText(folders.GetDateTime("CreationDate"));
  // Types other than 900 and 901 show an empty type text.
  p.ItemType = type == 900 ? WideString(u"Top Phrases Folder") : type == 901 ? WideString(u"Phrases Folder")
                                                                              : WideString();
  p.Comments = GetNotesText(folders);
  p.FlagCaption = u"Not Flagged";
  p.ButtonImageIndex = folders.GetInteger("ImageIndex");
  // Asked of the row itself, because FillFont puts the base font's name into p and the difference
  // can no longer be seen there.
  const bool namedFont = !folders.GetWideString("fldrfontname").empty();
  FillFont(p, folders);
  // A row without a font of its own shows the windows' text colour.
  if (!namedFont) p.FontColor = static_cast<Integer>(ThemeWindowText);
  if (!FolderPropertiesDialog->Execute(p)) return;

  // The table may have moved to another row while the dialog was open. If the folder is gone,
  // neither the table nor the node is changed.
  if (!folders.Locate("id", Variant(data->id), {})) return;
  folders.Edit();
  folders.SetWideString("Name", p.ItemName);
  folders.SetWideString("Author", p.CreatedBy);
  SetNotesText(folders, p.Comments);
  ApplyFont(p, folders);
  folders.SetInteger("ImageIndex", p.ButtonImageIndex);
  data->Name = p.ItemName;
  ApplyFont(p, data->Style);
  data->ImageIndex = p.ButtonImageIndex;
  folders.Post();
  Tree->SetNodeHeight(Node, Tree->DefaultNodeHeight());
  Tree->Invalidate();
}
