// What the operations on the section folders (Folders) and on the phrase
// folders of the scratchpad (PhraseFolders) share: both tables have the
// same tree columns, and their trees carry the same node records.
#pragma once

#include "platform/rtl/Types.h"

class TBaseVirtualTree;
class TFolderNodeData;
class TPlixDBTable;
class TVirtualNode;

// A new last child of ParentNode (the top level for nullptr) with a folder
// record of those fields, which is returned for the caller's others.
TFolderNodeData& AddFolderRecordNode(TBaseVirtualTree& Tree, TVirtualNode* ParentNode, Integer Id,
                                     const WideString& Name, Integer Order, Integer FolderType, Integer ImageIndex,
                                     TVirtualNode*& Node);
// A node just added focused, selected and expanded; with Edit its name's
// editing starts.
void FocusNewFolderNode(TBaseVirtualTree& Tree, TVirtualNode* Node, bool Edit);
// A text in a BLOB column as its UTF-16 code units, low byte first (the
// phrase folders keep their notes so, the documents their bodies).
void SetBlobText(TPlixDBTable& Rows, const AnsiString& Name, const WideString& Text);
WideString GetBlobText(TPlixDBTable& Rows, const AnsiString& Name);
// The Notes column of the current row: a wide memo in Folders, a BLOB of
// UTF-16 in PhraseFolders.
WideString GetNotesText(TPlixDBTable& Rows);
void SetNotesText(TPlixDBTable& Rows, const WideString& Text);
// order 1..n over the node and its siblings that have folder records, in
// the nodes and, while Rows is active, in their rows.
void RenumberSiblingRows(TPlixDBTable& Rows, TBaseVirtualTree* Tree, TVirtualNode* Node);
// The row's ParentId; 0 when Rows is closed or the row is missing.
Integer ParentIdOfRow(TPlixDBTable& Rows, Integer Id);
// 1 for a row whose parent is 0, one more per level, at most 100 (a loop
// of parents ends there); 0 when Rows is closed or the row is missing.
Integer DepthOfRow(TPlixDBTable& Rows, Integer Id);
