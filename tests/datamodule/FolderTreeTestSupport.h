// What the tests of the folder trees' handlers share: program tables opened
// as an open leaves them, and folder rows with their nodes.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "DataModuleTestSupport.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/DatabaseSchema.h"
#include "datamodule/NavigationTree.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/uDM.h"

// The table made by its statements with the columns an open adds, opened,
// with a filler row: ids count from 0 and an item needs an id above 0.
inline void OpenTableWithFillerRow(Tdm& Dm, const char* Name) {
  RunScript(Dm.VxOrg(), AnsiToWide(SchemaStatements(*FindSchemaTable(Name))));
  std::vector<TSchemaColumn> added;
  for (const TAddedColumn& column : AddedColumns())
    if (std::string(column.Table) == Name) added.push_back(column.Column);
  if (!added.empty()) RunScript(Dm.VxOrg(), AnsiToWide(AddColumnsStatement(Name, added)));
  Dm.Table(Name).SetActive(true);
  Dm.Table(Name).Append();
  Dm.Table(Name).Post();
}

// A Folders row under the parent node's folder (0 without one), last of its
// siblings, and its node with the folder record.
inline TVirtualNode* AddFolderRowAndNode(Tdm& Dm, TBaseVirtualTree* Tree, TVirtualNode* Parent, Integer FolderType,
                                         const std::u16string& Name, Integer NumOfItems) {
  const TFolderNodeData* parent = Tree->GetNodeRecord<TFolderNodeData>(Parent);
  TPlixDBTable& folders = Dm.Table("Folders");
  folders.Append();
  folders.SetInteger("FolderType", FolderType);
  folders.SetInteger("ParentId", parent != nullptr ? parent->id : 0);
  folders.SetInteger("order", Parent != nullptr ? static_cast<Integer>(Parent->ChildCount()) + 1 : 1);
  folders.SetInteger("NumOfItems", NumOfItems);
  folders.SetWideString("Name", Name);
  folders.Post();
  TVirtualNode* node = Tree->AddChild(Parent);
  auto data = std::make_unique<TFolderNodeData>();
  data->id = static_cast<Integer>(folders.GetLastAutoInc("id"));
  data->FolderType = FolderType;
  data->Name = Name;
  data->NumOfItems = NumOfItems;
  data->order = Parent != nullptr ? static_cast<Integer>(node->Index()) + 1 : 1;
  Tree->SetNodeRecord(node, std::move(data));
  return node;
}
