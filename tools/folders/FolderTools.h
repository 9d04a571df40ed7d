// The folder chooser, the icon library and the scratchpad as the data module
// reaches them: Tdm::FolderChooser, Tdm::IconLibrary and the "Icon Library"
// and "Scratchpad" tool windows; and the folder-tree drawing they share.
#pragma once

class TBaseVirtualTree;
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
