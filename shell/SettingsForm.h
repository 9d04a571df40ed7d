// The settings dialog ("Vellumix Settings"): the tree of the pages the
// session may see on the left, the 27 pages on the right with one control
// for every binding of the settings command (SettingBindings.h) named as the
// binding names it, and "&OK", "&Cancel" and "&Help". It carries the filling
// flag and hands changes of the live controls to the command.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "controls/WinMagnetForm.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/SettingsDialog.h"

class TButton;
class TControl;
class TVirtualNode;
class TVirtualStringTree;
class TPanel;
class TSpTBXButton;
struct TSettingBinding;

class TSettingsForm : public TWinMagnetForm, public TSettingsDialog {
  VX_CLASS(TSettingsForm, TWinMagnetForm)
  // DatabaseAndUser: the pages shown only with a database open and a user
  // signed in are offered.
  explicit TSettingsForm(TComponent* AOwner, bool DatabaseAndUser = false);
  ~TSettingsForm() override;

  // ---- TSettingsDialog ----
  TSettingControl* Control(const char* Name) override;
  bool Filling() const override { return FFilling; }
  void SetFilling(bool Value) override { FFilling = Value; }
  Integer ActivePage() const override { return FActivePage; }
  void ShowPage(Integer Page) override;
  void UpdateHotKeyControls() override;
  bool Execute() override;

  // The page tree and the record of each node.
  struct TSettingsNode : TVTNodeRecord {
    WideString Caption;
    Integer PageIndex = -1;
    Integer ImageIndex = -1;
  };
  TVirtualStringTree* vst = nullptr;
  // The pages of the tree's nodes in tree order.
  const std::vector<Integer>& ListedPages() const noexcept { return FListedPages; }
  // The node of a page; nullptr for a page without one.
  TVirtualNode* NodeOfPage(Integer PageIndex) const;
  // The page panels by index.
  TPanel* Page(Integer Index) const { return FPages.at(static_cast<std::size_t>(Index)); }
  // The visible control of a binding (a check box, group, edit, colour
  // swatch or menu button).
  TControl* ControlWindow(const char* Name) const;
  TSpTBXButton* MMButton2 = nullptr;  // "&OK"
  TSpTBXButton* ButtonCancel = nullptr;
  TSpTBXButton* ButtonHelp = nullptr;

  void FormShow(TObject* Sender);
  void FormClose(TObject* Sender, TCloseAction& Action);

private:
  class TBoundControl;
  void BuildPage(Integer Page);
  void Changed(const TSettingBinding& Binding);
  bool FFilling = false;
  bool FShowingPage = false;
  bool FDatabaseAndUser = false;
  Integer FActivePage = 0;
  std::vector<TPanel*> FPages;
  std::vector<Integer> FListedPages;
  std::map<std::string, std::unique_ptr<TBoundControl>> FControls;
};
