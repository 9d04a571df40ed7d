/*
 * Builds the phrase dialog in code, tracks whether the user has changed a box since it was shown,
 * and keeps the window's bounds in the settings file. EditPhraseText drives one whole run: it
 * fills both boxes, shows the form modally and copies the texts back on mrOk. Typing sets
 * FModified through the OnChange handlers, DoShow clears it, and FormClose weighs it with the
 * modal result before letting the window go. The bounds are read at the end of the constructor and
 * written once a close is accepted.
 */
#include "shell/PhraseTextForm.h"

#include <algorithm>

#include "controls/plixRegistry.h"
#include "controls/uluDynaMess.h"
#include "datamodule/AppFolders.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"

namespace {

constexpr const char* SettingsSection = "PhraseTextForm";
constexpr Integer MinimumSize = 200;

// The form owns the button and frees it, while Parent only places it. The right anchor suits Save
// and Cancel; the constructor replaces it for Help.
TButton* NewButton(TPhraseTextForm* Form, TPanel* Parent, Integer Left, const char16_t* Caption) {
  auto* button = new TButton(Form);
  button->SetParent(Parent);
  button->SetBounds(Left, 40, 80, 26);
  button->SetCaption(Caption);
  button->SetAnchors({akRight, akTop});
  return button;
}

}  // namespace

TPhraseTextForm::TPhraseTextForm(TComponent* AOwner) : TWinMagnetForm(AOwner) {
  SetName("PhraseTextForm");
  SetCaption(u"Phrase Text");
  SetPosition(poScreenCenter);
  SetClientWidth(440);
  SetClientHeight(300);

  panBottom = new TPanel(this);
  panBottom->SetName("panBottom");
  panBottom->SetParent(this);
  panBottom->SetAlign(alBottom);
  panBottom->SetHeight(76);
  panBottom->SetBevelOuter(bvNone);
  panBottom->SetCaption(WideString());
  labReference = new TLabel(this);
  labReference->SetName("labReference");
  labReference->SetParent(panBottom);
  labReference->SetBounds(8, 12, 100, 17);
  labReference->SetCaption(u"Reference name");
  edReference = new TEdit(this);
  edReference->SetName("edReference");
  edReference->SetParent(panBottom);
  edReference->SetBounds(112, 8, 320, 23);
  edReference->SetAnchors({akLeft, akTop, akRight});
  btnHelp = NewButton(this, panBottom, 8, u"&Help");
  btnHelp->SetName("btnHelp");
  btnHelp->SetAnchors({akLeft, akTop});
  btnSave = NewButton(this, panBottom, 264, u"&Save");
  btnSave->SetName("btnSave");
  btnSave->SetDefault(true);
  btnCancel = NewButton(this, panBottom, 352, u"&Cancel");
  btnCancel->SetName("btnCancel");
  btnCancel->SetCancel(true);

  memPhrase = new TMemo(this);
  memPhrase->SetName("memPhrase");
  memPhrase->SetParent(this);
  memPhrase->SetAlign(alClient);

  // FFilling separates the program's own SetText calls from typing, so that filling a box is not
  // counted as a change.
  memPhrase->OnChange = [this](TObject*) {
    if (!FFilling) FModified = true;
  };
  edReference->OnChange = [this](TObject*) {
    if (!FFilling) FModified = true;
  };
  btnSave->OnClick = [this](TObject*) {
    // Cleared before the modal result is set, so FormClose sees neither unsaved changes nor a
    // result other than mrOk and asks nothing.
    FModified = false;
    SetModalResult(mrOk);
  };
  btnCancel->OnClick = [this](TObject*) { SetModalResult(mrCancel); };
  btnHelp->OnClick = [](TObject*) {
    if (dm != nullptr) dm->ShowHelpTopic("Introduction to Scratchpad");
  };
  OnClose = [this](TObject*, TCloseAction& Action) { FormClose(Action); };
  // Setting a size here can raise OnResize again. The nested call finds exactly 200, which is not
  // below the minimum, so the correction ends there.
  OnResize = [this](TObject*) {
    // At least 200 by 200 pixels.
    if (Width() < MinimumSize) SetWidth(MinimumSize);
    if (Height() < MinimumSize) SetHeight(MinimumSize);
  };
  // Runs last, because stored bounds have to replace the centred position and the 440 by 300
  // client size set above.
  ReadPlacement();
}

WideString TPhraseTextForm::PhraseText() const { return memPhrase->Text(); }
WideString TPhraseTextForm::ReferenceName() const { return edReference->Text(); }

void TPhraseTextForm::SetPhraseText(const WideString& Value) {
  FFilling = true;
  memPhrase->SetText(Value);
  FFilling = false;
}

void TPhraseTextForm::SetReferenceName(const WideString& Value) {
  FFilling = true;
  edReference->SetText(Value);
  FFilling = false;
}

void TPhraseTextForm::DoShow() {
  TWinMagnetForm::DoShow();
  // Changes count from the moment of showing, whatever happened to the boxes before it.
  FModified = false;
}

void TPhraseTextForm::FormClose(TCloseAction& Action) {
  if (FModified && ModalResult() != mrOk) {
    // Any answer but 6 keeps the form open: caNone stops the close, and the early return leaves
    // the stored placement as it was.
    if (AskQuestion(mkConfirmation, u"Are you sure you want to cancel changes to this phrase?", AnsiString(),
                    u"&Cancel Changes", u"Do &Not Cancel") != 6) {
      Action = TCloseAction::caNone;
      return;
    }
  }
  WritePlacement();
}

void TPhraseTextForm::ReadPlacement() {
  if (dm == nullptr) return;
  TplixRegistry store(dm->Folders().SettingsFileName());
  if (!store.OpenKey(SettingsSection, false)) return;
  // A maximized window takes no stored bounds, so it keeps the constructor's size for when it is
  // restored.
  if (store.ValueExists("Maximized") && store.ReadBool("Maximized")) {
    SetWindowState(wsMaximized);
    return;
  }
  // Each value is optional and a missing one leaves the default. Sizes are raised to the minimum:
  // a stored width of 150 becomes 200.
  if (store.ValueExists("Top")) SetTop(store.ReadInteger("Top"));
  if (store.ValueExists("Left")) SetLeft(store.ReadInteger("Left"));
  if (store.ValueExists("Width")) SetWidth(std::max(store.ReadInteger("Width"), MinimumSize));
  if (store.ValueExists("Height")) SetHeight(std::max(store.ReadInteger("Height"), MinimumSize));
  // With poScreenCenter still set, showing the form would centre it again and lose the stored
  // place. One stored coordinate is enough to switch.
  if (store.ValueExists("Top") || store.ValueExists("Left")) SetPosition(poDesigned);
}

void TPhraseTextForm::WritePlacement() {
  if (dm == nullptr) return;
  TplixRegistry store(dm->Folders().SettingsFileName());
  if (!store.OpenKey(SettingsSection, true)) return;
  store.WriteBool("Maximized", WindowState() == wsMaximized);
  // The bounds of a maximized or minimized window are not written, so the last normal ones stay in
  // the settings.
  if (WindowState() != wsNormal) return;
  store.WriteInteger("Top", Top());
  store.WriteInteger("Left", Left());
  store.WriteInteger("Width", Width());
  store.WriteInteger("Height", Height());
}

bool EditPhraseText(WideString& Text, WideString& Author) {
  // The form has no owner and lives on the stack, so the texts must be copied out before the
  // function returns.
  TPhraseTextForm form(nullptr);
  form.SetPhraseText(Text);
  form.SetReferenceName(Author);
  if (form.ShowModal() != mrOk) return false;
  Text = form.PhraseText();
  Author = form.ReferenceName();
  return true;
}
