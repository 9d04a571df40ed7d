/*
 * Connects the folder chooser, the icon library and the scratchpad to the data module, and holds
 * helpers shared by folder trees and tool windows. Installing hands out pointers to function-local
 * statics, which are built on first use and stay valid after the call. A tool window's wrapper is
 * such a static too, while the form it shows lives from the first show to the close. The remaining
 * functions keep no state: they work on the tree, query, store or form passed in, and the move
 * question also goes through the global dm.
 */
#include "tools/folders/FolderTools.h"

#include <algorithm>

#include "controls/plixRegistry.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/DataModuleDialogs.h"
#include "datamodule/NavigationTree.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/SectionWindows.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"
#include "tools/folders/uChooseItemFolderForm.h"
#include "tools/folders/uIconLibForm.h"
#include "tools/folders/uScratchpadForm.h"

namespace {

// The tool mode: one window, made on the first show and brought forward on
// later ones; closing frees it and forgets it.
template <class TForm>
class TOneToolWindow : public TToolWindow {
public:
  // The form has no owner, so caFree in OnClose is what destroys it. Clearing FForm there makes
  // the next Show build a new form instead of touching the freed one. The handler captures this,
  // so the wrapper must outlive its form, which static storage gives it. FShowHints is read when a
  // form is made.
  void Show() override {
    if (FForm == nullptr) {
      FForm = new TForm(nullptr);
      FForm->SetShowHint(FShowHints);
      FForm->OnClose = [this](TObject*, TCloseAction& Action) {
        Action = caFree;
        FForm = nullptr;
      };
    }
    FForm->Show();
    FForm->BringToFront();
  }
  void SetShowHints(bool Value) override { FShowHints = Value; }

private:
  TForm* FForm = nullptr;
  bool FShowHints = true;
};

TItemFolderChooser& Chooser() {
  static TItemFolderChooser chooser;
  return chooser;
}

TIconLibraryPicker& Picker() {
  static TIconLibraryPicker picker;
  return picker;
}

TOneToolWindow<TIconLibForm>& ToolWindow() {
  static TOneToolWindow<TIconLibForm> window;
  return window;
}

}  // namespace

void InstallFolderTools(Tdm& Dm) {
  Dm.FolderChooser = &Chooser();
  Dm.IconLibrary = &Picker();
  RegisterToolWindowMaker(twIconLibrary, [](Tdm&) -> TToolWindow* { return &ToolWindow(); });
  RegisterToolWindowMaker(twScratchpad, [](Tdm&) -> TToolWindow* {
    static TOneToolWindow<TScratchpadForm> window;
    return &window;
  });
}

void RemoveFolderTools(Tdm& Dm) {
  // The comparison with our own static leaves a chooser or picker set by other code in place.
  if (Dm.FolderChooser == &Chooser()) Dm.FolderChooser = nullptr;
  if (Dm.IconLibrary == &Picker()) Dm.IconLibrary = nullptr;
}

void PaintFolderNodeText(TBaseVirtualTree* Tree, TCanvas* Canvas, TVirtualNode* Node, TVSTTextType Type) {
  const TFolderNodeData* data = Node != nullptr ? Tree->GetNodeRecord<TFolderNodeData>(Node) : nullptr;
  if (data == nullptr) return;
  if (Type != ttNormal) {
    Canvas->Font()->SetColor(clNavy);
    return;
  }
  const TDefTreeStyle& style = data->Style;
  if (style.fldrUseCustomColor && !Tree->Selected(Node)) Canvas->Font()->SetColor(style.fldrfontcolor);
  // The colour does not depend on the custom font flag, so it is applied before this return. The
  // row height below changes just for nodes with a custom font.
  if (!style.fldrusecustomfont) return;
  if (!style.fldrfontname.empty()) Canvas->Font()->SetName(style.fldrfontname);
  // A size outside 1 to 99, such as a stored 0, leaves the size the canvas already has, as an
  // empty name does for the font name.
  if (style.fldrfontsize >= 1 && style.fldrfontsize <= 99) Canvas->Font()->SetSize(style.fldrfontsize);
  TFontStyles styles;
  if (style.fldrfontbold) styles.Include(fsBold);
  if (style.fldrfontitalic) styles.Include(fsItalic);
  if (style.fldrfontunderline) styles.Include(fsUnderline);
  if (style.fldrfontstrikeout) styles.Include(fsStrikeOut);
  Canvas->Font()->SetStyle(styles);
  // Measured last, because TextHeight depends on the name, size and styles set above. A text
  // height of 20 gives a row of 24; a height of 10 gives 14, which is raised to 18.
  Tree->SetNodeHeight(Node, std::max(18, Canvas->TextHeight(u"Wy") + 4));
}

void ReadFolderNodeStyle(const TPlixDBQuery& Query, TDefTreeStyle& Style) {
  Style.fldrUseCustomColor = Query.GetBoolean("fldrUseCustomColor");
  Style.fldrusecustomfont = Query.GetBoolean("fldrusecustomfont");
  Style.fldrfontname = Query.GetWideString("fldrfontname");
  Style.fldrfontcolor = Query.GetInteger("fldrfontcolor");
  Style.fldrfontsize = Query.GetInteger("fldrfontsize");
  Style.fldrfontbold = Query.GetBoolean("fldrfontbold");
  Style.fldrfontitalic = Query.GetBoolean("fldrfontitalic");
  Style.fldrfontunderline = Query.GetBoolean("fldrfontunderline");
  Style.fldrfontstrikeout = Query.GetBoolean("fldrfontstrikeout");
}

void ReadToolWindowPlacement(TplixRegistry& Store, TCustomForm& Form) {
  auto number = [&Store](const char* Name, Integer Default) {
    return Store.ValueExists(Name) ? Store.ReadInteger(Name) : Default;
  };
  if (Store.ValueExists("Maximized") && Store.ReadBool("Maximized")) {
    Form.SetWindowState(wsMaximized);
  } else if (Store.ValueExists("Top") && Store.ValueExists("Left")) {
    Form.SetPosition(poDesigned);
    // Width and Height may be missing from the store, and the form's current size then stands in.
    // A stored width of 250 is raised to 400.
    Form.SetBounds(number("Left", Form.Left()), number("Top", Form.Top()), std::max(400, number("Width", Form.Width())),
                   std::max(300, number("Height", Form.Height())));
  }
}

void WriteToolWindowPlacement(TplixRegistry& Store, TCustomForm& Form) {
  Store.WriteBool("Maximized", Form.WindowState() == wsMaximized);
  // A minimised or maximised window leaves the stored bounds alone, so the last normal place
  // survives until the window is next closed in the normal state.
  if (Form.WindowState() != wsNormal) return;
  Store.WriteInteger("Top", Form.Top());
  Store.WriteInteger("Left", Form.Left());
  Store.WriteInteger("Width", Form.Width());
  Store.WriteInteger("Height", Form.Height());
}

bool FolderTreeTakesDrop(TBaseVirtualTree* Tree, TObject* Source, TObject* Items, bool ItemsChosen,
                         TVirtualNode* Target, Integer RootType, Integer FolderType) {
  const TVirtualNode* focused = Tree->FocusedNode();
  const auto* target = Target != nullptr ? Tree->GetNodeRecord<TFolderNodeData>(Target) : nullptr;
  if (target == nullptr || Target == focused) return false;
  if (target->FolderType != RootType && target->FolderType != FolderType) return false;
  // A drag from the list is decided here; the checks below concern a folder dragged within the
  // tree.
  if (Source == Items) return ItemsChosen;
  if (Source != Tree || focused == nullptr) return false;
  const auto* folder = Tree->GetNodeRecord<TFolderNodeData>(focused);
  if (folder == nullptr || folder->FolderType != FolderType) return false;
  // Climbs from Target to the root. Meeting the dragged folder on the way means Target lies inside
  // it, and the move would make the folder its own ancestor: dropping A on its grandchild C visits
  // C, B, then A, and is refused.
  for (const TVirtualNode* n = Target; n != nullptr; n = n->Parent())
    if (n == focused) return false;
  return true;
}

bool ConfirmFolderMove(const WideString& Name, const WideString& Target) {
  // With nobody to ask, the answer counts as no, so the move does not go ahead.
  if (dm == nullptr || dm->Dialogs == nullptr) return false;
  const WideString word = u"Folder";
  const WideString question = u"Are you sure you want to move the " + word + u"\"" + Name + u"\" to be a sub-" +
                              word + u" item of \"" + Target + u"\" ?";
  return dm->Dialogs->Ask(TDataModuleMessage::Confirmation, question, {u"&Move", u"Do &Not Move", u"&Cancel"}) ==
         mrFirstButton;
}
