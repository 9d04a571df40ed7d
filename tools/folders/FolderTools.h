// The folder chooser, the icon library and the scratchpad as the data module
// reaches them: Tdm::FolderChooser, Tdm::IconLibrary and the "Icon Library"
// and "Scratchpad" tool windows; and the folder-tree drawing they share.
#pragma once

#include "platform/rtl/Types.h"

class TBaseVirtualTree;
class TObject;
class TCustomForm;
class TplixRegistry;
class TCanvas;
class TPlixDBQuery;
class TVirtualNode;
class Tdm;
struct TDefTreeStyle;
enum TVSTTextType : int;

// Sets both on the data module and registers the tool windows' makers; the
// program's start-up calls it.
void InstallFolderTools(Tdm& Dm);
// Clears what InstallFolderTools set when it is still ours.
void RemoveFolderTools(Tdm& Dm);

// A folder node's text font: the count (static text) in navy; the name in
// the folder's custom colour (unless selected) and custom font, the node
// then as high as the text needs.
void PaintFolderNodeText(TBaseVirtualTree* Tree, TCanvas* Canvas, TVirtualNode* Node, TVSTTextType Type);
// The custom colour and font columns of a folder row.
void ReadFolderNodeStyle(const TPlixDBQuery& Query, TDefTreeStyle& Style);

// A tool window's place in its settings section: "Maximized", and "Top",
// "Left", "Width", "Height" written only in the normal state, applied only
// when not maximised (at least 400 by 300).
void ReadToolWindowPlacement(TplixRegistry& Store, TCustomForm& Form);
void WriteToolWindowPlacement(TplixRegistry& Store, TCustomForm& Form);

// Whether the folder tree takes, on its node Target, what is dragged from
// Source: the selected items of the list Items (ItemsChosen: any are
// selected), or the tree's focused folder of type FolderType, never into its
// own subtree. Only folders of RootType or FolderType other than the
// focused one take drops.
bool FolderTreeTakesDrop(TBaseVirtualTree* Tree, TObject* Source, TObject* Items, bool ItemsChosen,
                         TVirtualNode* Target, Integer RootType, Integer FolderType);
// Asks whether the folder named Name goes under the one named Target
// ("&Move", "Do &Not Move", "&Cancel"); true on "&Move".
bool ConfirmFolderMove(const WideString& Name, const WideString& Target);
