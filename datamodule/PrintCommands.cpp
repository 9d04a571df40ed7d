// The data module's print commands and shared print dialogs. The preview
// window and its protocol belong to the reports section, which registers the
// routine that runs them; these commands only say what goes into the
// document.
#include <memory>

#include "controls/vtree/VirtualTrees.h"
#include "datamodule/FolderRows.h"
#include "datamodule/NavigationTree.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/PrintPreviewHost.h"
#include "datamodule/uDM.h"
#include "datamodule/utils/vx_shell.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/PrintDialogs.h"

namespace {

TPrintPreviewRunner& Runner() {
  static TPrintPreviewRunner runner;
  return runner;
}

constexpr const char16_t* NoPrinterText =
    u"A default printer must be defined first. Please consult the Windows help on setting up a default printer.";

}  // namespace

void SetPrintPreviewRunner(TPrintPreviewRunner Value) { Runner() = std::move(Value); }

const TPrintPreviewRunner& PrintPreviewRunner() { return Runner(); }

void Tdm::CreatePrintDialogs() {
  PrintDialog1 = new TPrintDialog(this);
  PrintDialog1->Options.Include(poPageNums);
  PrinterSetupDialog1 = new TPrinterSetupDialog(this);
  // The MiniBar's "Print Preview" until the sections print for themselves.
  auto* preview = new TAction(this);
  preview->SetName("actPrintPreviewNavigation");
  preview->SetCategory(u"Tools");
  preview->SetCaption(u"Print Preview");
  preview->SetHint(u"Print Preview of the database's folders");
  preview->OnExecute = [this](TObject*) { PrintNavigationTree(0); };
}

void Tdm::RunPrint(Integer Mode, const TPrintFillStep& Fill) {
  if (Runner()) {
    Runner()(*this, this, Mode, Fill);
    return;
  }
  // A program without the preview still answers the printer test.
  if (!IsPrinterInstalled()) ShowMessage(TDataModuleMessage::Error, NoPrinterText);
}

void Tdm::PrintTreeView(TVirtualStringTree* Tree, Integer Mode) {
  if (Tree == nullptr) return;
  RunPrint(Mode, [Tree](TPrintPreviewHost& Preview) { Preview.AddTreeAsTable(Tree); });
}

void Tdm::PrintRichView(TCustomRichView* View, Integer Mode, bool SelectionOnly) {
  if (View == nullptr) return;
  RunPrint(Mode, [View, SelectionOnly](TPrintPreviewHost& Preview) { Preview.AddRichView(View, SelectionOnly); });
}

void Tdm::PrintNavigationTree(Integer Mode) {
  if (!VxOrg().GetConnected()) return;
  // The tree the section windows show, made here with the tree handlers:
  // each section's top folder, whose folders load as the print walks them.
  auto tree = std::make_unique<TVirtualStringTree>(nullptr);
  TVirtualTreeColumn* column = tree->Header()->Columns()->Add();
  column->SetText(u"Folder");
  column->SetWidth(300);
  tree->OnInitChildren = [this](TBaseVirtualTree* Sender, TVirtualNode* Node) {
    Cardinal count = 0;
    vstPlannersTreeInitChildren(Sender, Node, count);
  };
  tree->OnInitNode = [this](TBaseVirtualTree* Sender, TVirtualNode* Node) { vstPlannersTreeInitNode(Sender, Node); };
  tree->OnGetText = [this](TBaseVirtualTree* Sender, TVirtualNode* Node, TColumnIndex Column, TVSTTextType Type,
                           WideString& Text) { vstPlannersTreeGetText(Sender, Node, Column, Type, Text); };
  Integer order = 0;
  for (const Integer type : {200, 300, 400, 500, 600, 1100, 1200, 1300, 1500, 1700}) {
    const Integer id = GetTopFolderId(type);
    if (id <= 0) continue;
    TVirtualNode* node = nullptr;
    AddFolderRecordNode(*tree, nullptr, id, WideString(), ++order, type, -1, node);
    tree->ReinitNode(node, false);
  }
  PrintTreeView(tree.get(), Mode);
}
