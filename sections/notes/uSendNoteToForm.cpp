/*
 * Shows a modal dialog that gathers sender, receiver, port, title and format for a note sent over
 * the network, and plugs that dialog and the sending call into the data module. The constructor
 * builds the controls, wires the handlers and then loads the stored settings over the defaults;
 * closing the dialog writes them back. Send and Test It share one set of field checks, and the
 * recent receivers live in a list that the popup menu is rebuilt from at each opening. A single
 * sender object, registered during static initialization, runs the dialog and copies its fields
 * out after OK.
 */
#include "sections/notes/uSendNoteToForm.h"

#include <algorithm>

#include "controls/FormPlace.h"
#include "controls/plixRegistry.h"
#include "datamodule/AppFolders.h"
#include "datamodule/DataModuleDialogs.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Variant.h"
#include "platform/toolbar/SpTBXControls.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/StdCtrls.h"
#include "sections/notes/Stickies.h"

namespace {

constexpr const char* SettingsSection = "SendNoteToForm";
constexpr Integer ContactsTopType = 600, ContactType = 602;

// Without a data module the name is empty, which LoadSettings and SaveSettings both take as a sign
// to do nothing, so the dialog then works with its defaults and keeps nothing.
AnsiString SendNoteSettingsFile() { return dm != nullptr ? dm->Folders().SettingsFileName() : AnsiString(); }

// The message is dropped when there is no data module or it has no dialogs. Callers must not rely
// on it being seen; CheckFields still returns false in that case.
void ShowNoteMessage(TDataModuleMessage Kind, const WideString& Text) {
  if (dm != nullptr && dm->Dialogs != nullptr) dm->Dialogs->ShowMessage(Kind, Text);
}

TLabel* NoteLabel(TWinControl* Parent, TComponent* Owner, Integer Left, Integer Top, Integer Width,
                const WideString& Text) {
  auto* label = Place<TLabel>(Parent, Owner, Left, Top, Width, 17);
  label->SetCaption(Text);
  return label;
}

}  // namespace

TSendNoteToForm::TSendNoteToForm(TComponent* AOwner) : TWinMagnetForm(AOwner) {
  SetName("SendNoteToForm");
  SetCaption(u"Send Network Note");
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  SetClientWidth(420);
  SetClientHeight(366);

  gbSender = Place<TGroupBox>(this, this, 8, 6, 404, 70);
  gbSender->SetName("gbSender");
  gbSender->SetCaption(u" Sender Details ");
  NoteLabel(gbSender, this, 10, 18, 384, u"Enter your name so the receiver knows who sent the note:");
  edSelfHost = Place<TEdit>(gbSender, this, 10, 38, 384, 23);
  edSelfHost->SetName("edSelfHost");

  gbReceiver = Place<TGroupBox>(this, this, 8, 82, 404, 108);
  gbReceiver->SetName("gbReceiver");
  gbReceiver->SetCaption(u" Details of Receiver ");
  NoteLabel(gbReceiver, this, 10, 18, 384, u"Enter the recipients Network Address or IP Address:");
  edHost = Place<TEdit>(gbReceiver, this, 10, 38, 354, 23);
  edHost->SetName("edHost");
  btnRecentReceivers = Place<TSpTBXButton>(gbReceiver, this, 368, 38, 26, 23);
  btnRecentReceivers->SetName("btnRecentReceivers");
  btnRecentReceivers->SetHint(u"Recent Receivers List");
  btnRecentReceivers->SetShowHint(true);
  btnRecentReceivers->SetDropDownArrow(true);
  pmRecentReceivers = new TPopupMenu(this);
  pmRecentReceivers->SetName("pmRecentReceivers");
  // Filling the menu on popup rather than once means that receivers added or cleared while the
  // dialog is open show up the next time it drops down.
  pmRecentReceivers->OnPopup = [this](TObject*) { FillRecentMenu(); };
  btnRecentReceivers->SetDropDownMenu(pmRecentReceivers);
  NoteLabel(gbReceiver, this, 10, 74, 130, u"Send to Port Number");
  spPort = Place<TEdit>(gbReceiver, this, 144, 70, 80, 23);
  spPort->SetName("spPort");
  spPort->SetText(UTF8Decode(IntToStr(NotePort)));
  btnTestIt = Place<TButton>(gbReceiver, this, 300, 68, 94, 27);
  btnTestIt->SetName("btnTestIt");
  btnTestIt->SetCaption(u"&Test It");
  btnTestIt->SetHint(u"Test the connection");
  btnTestIt->SetShowHint(true);

  gbNote = Place<TGroupBox>(this, this, 8, 196, 404, 120);
  gbNote->SetName("gbNote");
  gbNote->SetCaption(u" Details of Note ");
  NoteLabel(gbNote, this, 10, 18, 384, u"Title or Subject");
  edTitle = Place<TEdit>(gbNote, this, 10, 38, 384, 23);
  edTitle->SetName("edTitle");
  NoteLabel(gbNote, this, 10, 70, 60, u"Format:");
  rbRichText = Place<TRadioButton>(gbNote, this, 76, 68, 160, 21);
  rbRichText->SetName("rbRichText");
  rbRichText->SetCaption(u"Vellumix Rich Text");
  rbRichText->SetChecked(true);
  rbPlainText = Place<TRadioButton>(gbNote, this, 240, 68, 150, 21);
  rbPlainText->SetName("rbPlainText");
  rbPlainText->SetCaption(u"Plain Text");
  // Offered no more, but in force when the stored settings choose it.
  rbStickiesv5 = Place<TRadioButton>(gbNote, this, 76, 92, 160, 21);
  rbStickiesv5->SetName("rbStickiesv5");
  rbStickiesv5->SetCaption(u"Stickies v5+");
  rbStickiesv5->SetVisible(false);
  rbStickiesv5->SetEnabled(false);

  btnHelp = Place<TButton>(this, this, 8, 328, 84, 28);
  btnHelp->SetName("btnHelp");
  btnHelp->SetCaption(u"&Help");
  btnSend = Place<TButton>(this, this, 236, 328, 84, 28);
  btnSend->SetName("btnSend");
  btnSend->SetCaption(u"&Send");
  // Send gets no modal result here, unlike Cancel: btnSendClick sets mrOk itself, and only after
  // the fields have passed, so a failed check leaves the dialog open.
  btnSend->SetDefault(true);
  btnCancel = Place<TButton>(this, this, 328, 328, 84, 28);
  btnCancel->SetName("btnCancel");
  btnCancel->SetCaption(u"&Cancel");
  btnCancel->SetCancel(true);
  btnCancel->SetModalResult(mrCancel);

  btnSend->OnClick = [this](TObject*) { btnSendClick(); };
  btnTestIt->OnClick = [this](TObject*) { btnTestItClick(); };
  btnHelp->OnClick = [](TObject*) {
    if (dm != nullptr) dm->ShowHelpTopic("Sending Notes over a Network");
  };
  // Saving hangs on closing, not on Send, so the fields and the receiver list are stored after
  // Cancel as well.
  OnClose = [this](TObject*, TCloseAction&) { SaveSettings(); };
  Loaded();
  // This must stay last. It writes into the edit boxes and radio buttons made above, and the
  // stored values have to replace defaults such as NotePort and the checked rich text button.
  LoadSettings();
}

// ---- recent receivers -------------------------------------------------------------

void TSendNoteToForm::AddReceiver(const WideString& Receiver) {
  // An empty name is ignored. Erasing an equal entry before inserting keeps the list free of
  // duplicates and moves a known receiver to the top: with A, B, C stored, adding C gives C, A, B.
  // The resize then drops the oldest entry beyond MaxReceivers.
  if (Receiver.empty()) return;
  std::erase(FReceivers, Receiver);
  FReceivers.insert(FReceivers.begin(), Receiver);
  if (FReceivers.size() > static_cast<std::size_t>(MaxReceivers)) FReceivers.resize(MaxReceivers);
}

// Only the list in memory is emptied. The stored history follows when SaveSettings next writes a
// count of 0.
void TSendNoteToForm::ClearHistory() { FReceivers.clear(); }

void TSendNoteToForm::FillRecentMenu() {
  TMenuItem* root = pmRecentReceivers->Items();
  // The old items go first, since every popup adds the complete menu again. The two pmr fields are
  // set anew below and point to the items of the latest filling.
  root->Clear();
  auto add = [this, root](const WideString& Text) {
    auto* item = new TMenuItem(this);
    item->SetCaption(Text);
    root->Add(item);
    return item;
  };
  pmrChooseFromContacts = add(u"Choose from Contacts...");
  pmrChooseFromContacts->SetEnabled(dm != nullptr && dm->Table("Contacts").GetActive());
  pmrChooseFromContacts->OnClick = [this](TObject*) { ChooseFromContacts(); };
  add(u"-");
  for (const WideString& receiver : FReceivers) {
    TMenuItem* item = add(receiver);
    // The receiver is captured by value because the click comes after the loop has ended, and the
    // list may have changed by then.
    item->OnClick = [this, receiver](TObject*) { edHost->SetText(receiver); };
  }
  // This separator closes the block of receivers. With an empty list it is left out, or two
  // separators would stand next to each other.
  if (!FReceivers.empty()) add(u"-");
  pmrClearHistory = add(u"Clear History List");
  pmrClearHistory->SetEnabled(!FReceivers.empty());
  pmrClearHistory->OnClick = [this](TObject*) { ClearHistory(); };
  add(u"-");
  // It has no handler; choosing it merely closes the menu.
  add(u"Cancel");
}

void TSendNoteToForm::ChooseFromContacts() {
  if (dm == nullptr) return;
  const Integer id = dm->ChooseFolder(ContactsTopType, ContactType, -1);
  // A negative id means no contact was chosen, and the host box keeps its text. It also stays as
  // it is when the table is inactive or the id is not found.
  if (id < 0) return;
  TPlixDBTable& contacts = dm->Table("Contacts");
  if (contacts.GetActive() && contacts.Locate("id", Variant(id), {}))
    edHost->SetText(contacts.GetWideString("ComputerNetworkName"));
}

// ---- the fields ---------------------------------------------------------------------

Word TSendNoteToForm::Port() const {
  // Text that is not a number gives NotePort, and numbers outside the range go to the nearest end:
  // "-5" gives 0 and "70000" gives 65535. Parsing as Int64 and clamping before the cast keeps a
  // large entry such as "5000000000" from wrapping round to some other port.
  return static_cast<Word>(std::clamp<Int64>(StrToInt64Def(UTF8Encode(Trim(spPort->Text())), NotePort), 0, 65535));
}

TNetworkNoteFormat TSendNoteToForm::Format() const {
  // The hidden button is tested first, so a stored choice of it decides the format. With neither
  // it nor plain text checked, the result is rich text.
  if (rbStickiesv5->Checked()) return nnfStickies;
  return rbPlainText->Checked() ? nnfPlainText : nnfRichText;
}

bool TSendNoteToForm::CheckFields(bool ForTest) {
  // Each failure shows its message first and then moves the focus, so the user returns to the box
  // to correct. CanFocus guards SetFocus, which the VCL refuses with an exception for a window
  // that cannot take the focus.
  auto fail = [](const WideString& Text, TEdit* Box) {
    ShowNoteMessage(TDataModuleMessage::Error, Text);
    if (Box->CanFocus()) Box->SetFocus();
    return false;
  };
  if (Trim(edSelfHost->Text()).empty()) return fail(u"Please enter your name for indentification.", edSelfHost);
  if (Trim(edHost->Text()).empty()) {
    WideString text = u"Please enter the name of the network computer or the ip address. Consult your network "
                      u"administrator for further information.";
    // The test shows the same text without its closing full stop, which is the last character
    // removed here.
    if (ForTest) text.pop_back();
    return fail(text, edHost);
  }
  if (Trim(edTitle->Text()).empty()) return fail(u"Please enter a title or subject for this note.", edTitle);
  const WideString host = edHost->Text();
  if (host == u"127.0.0.1" || host == u"localhost") return fail(u"You can't send it to yourself.", edHost);
  return true;
}

void TSendNoteToForm::btnSendClick() {
  if (!CheckFields(false)) return;
  // The receiver is added before the modal result is set, because closing the dialog runs
  // SaveSettings and the new entry has to be in the list by then.
  AddReceiver(edHost->Text());
  SetModalResult(mrOk);
}

void TSendNoteToForm::btnTestItClick() {
  // A test demands the same fields as sending, the title included. It neither adds the host to the
  // recent receivers nor closes the dialog, whatever the outcome.
  if (!CheckFields(true)) return;
  const AnsiString host = UTF8Encode(edHost->Text());
  switch (TryStickyConnection(host, Port())) {
    case scrConnected:
      ShowNoteMessage(TDataModuleMessage::Information, u"The connection appears to be okay.");
      break;
    case scrUnknownHost:
      ShowNoteMessage(TDataModuleMessage::Error,
           edHost->Text() + u"\r\n\r\nThis entered computer name or address is unknown on the network.");
      break;
    case scrNotConnected:
      ShowNoteMessage(TDataModuleMessage::Error,
           u"Unable to make a connection to the specified computer. Check the name of the computer and the port "
           u"number is correct. It is also possible the recipient isn't running Vellumix or their system is set to "
           u"ignore network messages");
      break;
  }
}

// ---- settings -----------------------------------------------------------------------

void TSendNoteToForm::LoadSettings() {
  const AnsiString file = SendNoteSettingsFile();
  if (file.empty()) return;
  TplixRegistry settings(file);
  if (settings.OpenKey(SettingsSection, false)) {
    // Each value is read only if it exists, so a missing one leaves the default from the
    // constructor. Top and Left are skipped for a maximized window.
    if (settings.ValueExists("Maximized") && settings.ReadBool("Maximized")) {
      SetWindowState(wsMaximized);
    } else {
      if (settings.ValueExists("Top")) SetTop(settings.ReadInteger("Top"));
      if (settings.ValueExists("Left")) SetLeft(settings.ReadInteger("Left"));
    }
    if (settings.ValueExists("rbRichText.checked")) rbRichText->SetChecked(settings.ReadBool("rbRichText.checked"));
    if (settings.ValueExists("rbPlainText.checked")) rbPlainText->SetChecked(settings.ReadBool("rbPlainText.checked"));
    if (settings.ValueExists("rbStickiesv5.checked"))
      rbStickiesv5->SetChecked(settings.ReadBool("rbStickiesv5.checked"));
    if (settings.ValueExists("spPort"))
      spPort->SetText(UTF8Decode(IntToStr(std::clamp(settings.ReadInteger("spPort"), 0, 65535))));
    if (settings.ValueExists("edHost")) edHost->SetText(UTF8Decode(settings.ReadString("edHost")));
    if (settings.ValueExists("edSelfHost")) edSelfHost->SetText(UTF8Decode(settings.ReadString("edSelfHost")));
    // A count of 3 reads MRUReceivers2, then 1, then 0, leaving 0 on top. A missing count, 0 or a
    // negative one starts the loop below 0 and reads nothing.
    const Integer count = settings.ValueExists("MRUReceivers.Count") ? settings.ReadInteger("MRUReceivers.Count") : 0;
    // Read from the oldest, each put on top: the stored order comes back.
    for (Integer i = std::min(count, MaxReceivers) - 1; i >= 0; --i) {
      const AnsiString name = "MRUReceivers" + IntToStr(i);
      if (!settings.ValueExists(name)) continue;
      const WideString receiver = UTF8Decode(settings.ReadString(name));
      if (!receiver.empty()) AddReceiver(receiver);
    }
    settings.CloseKey();
  }
  settings.Close();
}

void TSendNoteToForm::SaveSettings() {
  const AnsiString file = SendNoteSettingsFile();
  if (file.empty()) return;
  TplixRegistry settings(file);
  if (settings.OpenKey(SettingsSection, true)) {
    const bool maximized = WindowState() == wsMaximized;
    settings.WriteBool("Maximized", maximized);
    // The position is written only for a window that is not maximized, so the last normal Top and
    // Left stay in the file.
    if (!maximized) {
      settings.WriteInteger("Top", Top());
      settings.WriteInteger("Left", Left());
    }
    settings.WriteBool("rbRichText.checked", rbRichText->Checked());
    settings.WriteBool("rbPlainText.checked", rbPlainText->Checked());
    settings.WriteBool("rbStickiesv5.checked", rbStickiesv5->Checked());
    settings.WriteInteger("spPort", Port());
    settings.WriteString("edHost", UTF8Encode(edHost->Text()));
    settings.WriteString("edSelfHost", UTF8Encode(edSelfHost->Text()));
    // Numbering by n instead of by list position keeps the names without gaps when an empty entry
    // is skipped. After a longer list has shrunk, higher-numbered values may remain in the file;
    // the count written last keeps LoadSettings from reading them.
    Integer n = 0;
    for (const WideString& receiver : FReceivers)
      if (!receiver.empty()) settings.WriteString("MRUReceivers" + IntToStr(n++), UTF8Encode(receiver));
    settings.WriteInteger("MRUReceivers.Count", n);
    settings.CloseKey();
  }
  settings.Close();
}

// ---- the sender ---------------------------------------------------------------------

namespace {

class TNotesNetworkNoteSending : public TNetworkNoteSending {
public:
  bool ShowSendNoteTo(TSendNoteChoice& Choice) override {
    TSendNoteToForm form(nullptr);
    form.edTitle->SetText(Choice.Title);
    // On anything but OK, Choice is left untouched. After OK the fields are copied out while the
    // form, a local object, still exists. The title is set after construction because it is not
    // among the stored settings.
    if (form.ShowModal() != mrOk) return false;
    Choice.Port = form.Port();
    Choice.Format = form.Format();
    Choice.Title = form.edTitle->Text();
    Choice.Host = UTF8Encode(form.edHost->Text());
    Choice.SelfName = form.edSelfHost->Text();
    return true;
  }
  // The values -1 and clNone are caught before ColorToRGB, which would take -1 for a system colour
  // because its high bit is set. The leading :: on the call is needed, since the plain name would
  // find this method instead of the free function.
  void SendStickyNote(const AnsiString& Rtf, const AnsiString& Host, Integer Width, Integer Color) override {
    // A view without a colour of its own, or with a system colour, sends
    // what the receiver shows.
    const Integer rgb = Color == -1 || Color == static_cast<Integer>(clNone)
                            ? -1
                            : static_cast<Integer>(ColorToRGB(static_cast<TColor>(Color)));
    ::SendStickyNote(Rtf, Host, rgb, Width, false, nullptr, true);
  }
};

// The constant exists for its side effect: its initializer registers the sender, and the comma
// expression then supplies the value true.
const bool SendingRegistered = (RegisterNetworkNoteSending(&NetworkNoteSending()), true);

}  // namespace

// The object is local to the function so that it is built on the first call, which makes it ready
// for the registration above whatever the order of static initialization. Every caller gets the
// same instance.
TNetworkNoteSending& NetworkNoteSending() {
  static TNotesNetworkNoteSending sending;
  return sending;
}
