// The notes pane: the rich-text editor without a border that section windows
// and item editors dock into one of their panels to show and edit the notes
// of the focused item, with its layout kept in the settings file.
#pragma once

#include "sections/notes/uBaseRichEditForm.h"

class TplixRegistry;

// The ruler, the tools panel with its splitter and the template history of
// an editor window, in the open section of the settings.
void ReadEditorPanes(TplixRegistry& Settings, TBaseRichEditForm& Form);
void WriteEditorPanes(TplixRegistry& Settings, TBaseRichEditForm& Form);

class TNoteEditForm : public TBaseRichEditForm {
  VX_CLASS(TNoteEditForm, TBaseRichEditForm)
  explicit TNoteEditForm(TComponent* AOwner);

  // Put in front of the layout name a host passes to the two below.
  WideString LayoutPrefix;

  // The ruler, the tools panel with its splitter, the template history and
  // the toolbars from the section LayoutPrefix + Name; nothing for an
  // empty name.
  void LoadLayout(const WideString& Name);
  void SaveLayout(const WideString& Name);

  // Docks the pane into Parent as its hosts show it: no border, filling the
  // panel, without the tools panel and its splitter, the ruler and the table
  // and insert toolbars.
  void DockInto(TWinControl* Parent);

  // The pane's toolbars, as the layout keeps them.
  std::vector<TSpTBXToolbar*> Toolbars() const;

protected:
  void CreateParams(TCreateParams& Params) override;
};
