/*
 * Builds the borderless rich-text pane that other windows dock into a panel, and carries its
 * layout to and from the settings file. A host creates the pane, calls DockInto and then
 * LoadLayout, in that order, since docking hides parts which a stored layout may show again.
 * SaveLayout must get the same name, under the same LayoutPrefix, for the next load to find it.
 * The two free functions work on the section their caller has already opened.
 */
#include "sections/notes/uNoteEditForm.h"

#include "controls/PlixSplitter.h"
#include "controls/ToolbarPlaces.h"
#include "controls/plixRegistry.h"
#include "sections/notes/RichInsertTools.h"
#include "datamodule/AppFolders.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "platform/richview/RVRuler.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Strings.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/toolbar/TBXToolbars.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Menus.h"

namespace {

AnsiString SettingsFile() { return dm != nullptr ? dm->Folders().SettingsFileName() : AnsiString(); }
}  // namespace

// The ruler and panel values are applied only when they are stored, so one that was never written
// leaves the window as it stands.
void ReadEditorPanes(TplixRegistry& Settings, TBaseRichEditForm& Form) {
  if (Settings.ValueExists("DocRuler.visible")) Form.RVRuler1->SetVisible(Settings.ReadBool("DocRuler.visible"));
  if (Settings.ValueExists("PanelRichTools.width")) {
    const Integer width = Settings.ReadInteger("PanelRichTools.width");
    // While the splitter is collapsed the width goes to its restore size, so the panel stays shut
    // and takes the width when it is opened again.
    if (Form.ExSplitter3->Collapsed())
      Form.ExSplitter3->SetRestoreSize(width);
    else
      Form.PanelRichTools->SetWidth(width);
  }
  if (Settings.ValueExists("PanelRichTools.visible")) {
    Form.PanelRichTools->SetVisible(Settings.ReadBool("PanelRichTools.visible"));
    // The splitter follows its panel, so that a hidden panel leaves no bar behind.
    Form.ExSplitter3->SetVisible(Form.PanelRichTools->Visible());
  }
  ReadTemplateHistory(Settings, *Form.MRUTemplates);
}

void WriteEditorPanes(TplixRegistry& Settings, TBaseRichEditForm& Form) {
  Settings.WriteBool("DocRuler.visible", Form.RVRuler1->Visible());
  // A collapsed panel does not have the width the user chose, so the width stored earlier is left
  // alone.
  if (!Form.ExSplitter3->Collapsed()) Settings.WriteInteger("PanelRichTools.width", Form.PanelRichTools->Width());
  Settings.WriteBool("PanelRichTools.visible", Form.PanelRichTools->Visible());
  WriteTemplateHistory(Settings, *Form.MRUTemplates);
}

TNoteEditForm::TNoteEditForm(TComponent* AOwner) : TBaseRichEditForm(AOwner) {
  SetName("NoteEditForm");
  SetCaption(u"Note Editor");
  SetClientWidth(730);
  SetClientHeight(504);
  rimFieldMarker->SetCaption(u"Database Field");
  // The base's close frees the window; the pane asks for it once more, as
  // its hosts rely on.
  OnClose = [this](TObject* Sender, TCloseAction& Action) {
    FormClose(Sender, Action);
    Action = caFree;
  };
}

void TNoteEditForm::CreateParams(TCreateParams& Params) {
  // A plain form, which lives inside its host's panel.
  TForm::CreateParams(Params);
}

void TNoteEditForm::DockInto(TWinControl* Parent) {
  SetBorderStyle(bsNone);
  SetParent(Parent);
  SetBounds(0, 0, Parent->Width(), Parent->Height());
  SetAlign(alClient);
  ExSplitter3->SetVisible(false);
  PanelRichTools->SetVisible(false);
  RVRuler1->SetVisible(false);
  tbrveTable->SetVisible(false);
  tbrveInsertTools->SetVisible(false);
}

std::vector<TSpTBXToolbar*> TNoteEditForm::Toolbars() const {
  return {tbrveFontFormat, tbrveParagraph, tbrveTable, tbrveInsertTools, twNoteTextColors};
}

void TNoteEditForm::LoadLayout(const WideString& Name) {
  if (Name.empty()) return;
  const AnsiString section = UTF8Encode(LayoutPrefix + Name);
  TplixRegistry settings(SettingsFile());
  // The toolbars take the full section path and so are read before OpenKey moves into that
  // section.
  LoadToolbarPositions(settings, section + "\\Toolbar_", Toolbars());
  if (settings.OpenKey(section, false)) {
    ReadEditorPanes(settings, *this);
    settings.CloseKey();
  }
  settings.Close();
}

void TNoteEditForm::SaveLayout(const WideString& Name) {
  if (Name.empty()) return;
  const AnsiString section = UTF8Encode(LayoutPrefix + Name);
  TplixRegistry settings(SettingsFile());
  SaveToolbarPositions(settings, section + "\\Toolbar_", Toolbars());
  if (settings.OpenKey(section, true)) {
    WriteEditorPanes(settings, *this);
    settings.CloseKey();
  }
  settings.Close();
}
