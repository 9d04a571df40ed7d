// The settings dialog ("Vellumix Settings"): the tree of the pages the
// session may see on the left, the 27 pages on the right with one control
// for every binding of the settings command (SettingBindings.h) named as the
// binding names it, and "&OK", "&Cancel" and "&Help". It carries the filling
// flag and hands changes of the live controls to the command.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "controls/WinMagnetForm.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/SettingsDialog.h"
#include "datamodule/SettingsHooks.h"
#include "platform/rtl/DateTime.h"

class TButton;
class TPopupMenu;
class TplixButton;
class TplixLabel;
class TplixRegistry;
class TControl;
class TVirtualNode;
class TVirtualStringTree;
class TPanel;
class TSpTBXButton;
struct TSettingBinding;

// A naming format's preview: every "ii" replaced by the number, the result
// used as a date-time format of the moment (quoted text stays literal) and
// trimmed; "\"New Folder ii\"" with 1 gives New Folder 1.
WideString FormatNamePreview(const WideString& Format, Integer Number, TDateTime Moment);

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

  // The "Sample:" lines of the naming formats and the currency symbol, from
  // what their edits hold now; one line's caption by its edit's name.
  void RefreshSamples();
  WideString Sample(const char* Control) const;
  // "&Show Alert": the page's position, time and colours applied to the
  // alert window, then the sample alert of kind 27 through ShowAlert (the
  // MiniBar's). "&Reset default": colours 0, the font white.
  TplixButton* btnShowAlert = nullptr;
  TplixButton* btnResetAlert = nullptr;
  std::function<void(Integer Kind, const WideString& Text)> ShowAlert;
  TAlertWindowSettings AlertValues();
  void btnShowAlertClick(TObject* Sender);
  void plixButton1Click(TObject* Sender);
  // The timed vault lock's seconds enabled only with that choice.
  void UpdateVaultControls();
  // The sound chooser and its disk button enabled with "Play sound:".
  void UpdateSoundControls();
  // The recently chosen sound files, newest first, full paths; kept in the
  // settings relative to the program's folder ("mruAlarms.Count",
  // "mruAlarm0" ...), files gone since dropped on loading.
  const std::vector<WideString>& RecentSounds() const noexcept { return FRecentSounds; }
  void AddRecentSound(const WideString& Path);
  // The sound chooser's menu: the ".wav" files of "Sounds" beside the
  // program not among the recent ones, "No Sound", the recent ones and
  // "Clear History"; Choose gets the path (empty for no sound).
  void FillSoundMenu(TPopupMenu* Menu, const std::function<void(const WideString&)>& Choose);
  // "Choose a Sound File...": a ".wav" file picked from disk, starting in
  // "Sounds" beside the program, handed to Choose (nothing on Cancel).
  void ChooseSoundFile(const std::function<void(const WideString&)>& Choose);

private:
  class TBoundControl;
  void BuildPage(Integer Page);
  void Changed(const TSettingBinding& Binding);
  void LoadRecentSounds();
  void SaveRecentSounds(TplixRegistry& Store) const;
  bool FFilling = false;
  bool FShowingPage = false;
  std::vector<std::pair<std::string, TplixLabel*>> FSamples;
  std::vector<WideString> FRecentSounds;
  bool FDatabaseAndUser = false;
  Integer FActivePage = 0;
  std::vector<TPanel*> FPages;
  // How wide each page's columns are, with their margins, as BuildPage laid
  // them out: the pages are as wide as the widest of them.
  std::vector<Integer> FPageExtents;
  std::vector<Integer> FListedPages;
  std::map<std::string, std::unique_ptr<TBoundControl>> FControls;
};
