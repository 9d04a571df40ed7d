/*
 * Builds the common controls of a transaction editor window and handles their commands. The
 * header's state is a set of ids: a Set method stores an id and puts the matching name on its
 * button, while the click handlers call that setter and then report a change, so most setters can
 * also serve to fill the window. The derived editor joins in through virtual hooks and supplies
 * the actual writing in SaveTransaction. Saving checks the reference, calls that hook and closes;
 * closing goes through FormCloseQuery, which asks about unsaved changes and stores the window
 * settings.
 */
#include "sections/finance/uFinanceTransEditorFrame.h"

#include <initializer_list>
#include <memory>
#include <utility>

#include "controls/MFDateEdits.h"
#include "controls/MFEdit.h"
#include "controls/PlixControls.h"
#include "controls/PlixPngImageList.h"
#include "controls/plixRegistry.h"
#include "datamodule/DataModuleDialogs.h"
#include "datamodule/LinkDispatcher.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/SectionWindows.h"
#include "datamodule/uDM.h"
#include "engine/foundations/WideStringList.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Variant.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/WinApi.h"

namespace {

// Folder types that the chooser must report for a contact and for a resource; cbContactClick and
// cbResourceClick ignore an item of another type.
constexpr Integer FteContactType = 602, FteResourceType = 1502;
// Rights looked up in the sign-in state, both to enable the Edit menu items and again when the
// edit command runs.
constexpr Integer FteRightEditContacts = 35, FteRightEditResources = 26;
constexpr Integer FteContactsSection = 2, FteResourcesSection = 13;
constexpr const char16_t* FteGoneText = u"Unable to edit this record because it no longer exists in the database.";

// Captions treat a single ampersand as the mark of an accelerator key, so names from the database
// are doubled first: "R&D" becomes "R&&D" and shows as "R&D".
WideString FteDoubled(const WideString& Text) { return StringReplace(Text, u"&", u"&&", rfReplaceAll); }

// Owner and Parent are separate on purpose: the owner frees the label, the parent is the control
// it is drawn in and whose coordinates X and Y use.
TLabel* FteLabel(TComponent* Owner, TWinControl* Parent, Integer X, Integer Y, const WideString& Caption,
                 Integer W = 140) {
  auto* label = new TLabel(Owner);
  label->SetParent(Parent);
  label->SetBounds(X, Y, W, 17);
  label->SetCaption(Caption);
  return label;
}

TButton* FteButton(TComponent* Owner, TWinControl* Parent, const char* Name, Integer X, Integer Y, Integer W,
                   const WideString& Caption, const WideString& Hint = WideString()) {
  auto* button = new TButton(Owner);
  button->SetName(Name);
  button->SetParent(Parent);
  button->SetBounds(X, Y, W, 24);
  button->SetCaption(Caption);
  if (!Hint.empty()) {
    button->SetHint(Hint);
    button->SetShowHint(true);
  }
  return button;
}

// The item is owned by its menu and returned so that the caller can set its image, default mark or
// enabled state. A caption of "-" makes a separator, and an item without a handler merely closes
// the menu.
TMenuItem* FteItem(TPopupMenu* Menu, const WideString& Caption, TNotifyEvent OnClick = nullptr) {
  auto* item = new TMenuItem(Menu);
  item->SetCaption(Caption);
  item->OnClick = std::move(OnClick);
  Menu->Items()->Add(item);
  return item;
}

// Popup expects screen coordinates, so the control's bottom left corner (0, Height) is converted
// first.
void FtePopupBelow(TPopupMenu* Menu, TControl* Control) {
  const TPoint at = Control->ClientToScreen(TPoint{0, Control->Height()});
  Menu->Popup(at.X, at.Y);
}

// The formats "t" and "dddddd" are the short time and the long date of the current locale, so the
// stamp reads lead, time, comma, date.
WideString FteStamp(const char16_t* Lead, TDateTime When) {
  return WideString(Lead) + u" " + AnsiToWide(FormatDateTime("t", When)) + u", " +
         AnsiToWide(FormatDateTime("dddddd", When));
}

// The default for ChooseItem. The outputs are written only after OK with an id of 0 or more, so on
// a cancel the caller's starting values of -1 stay. The form lives on the stack, and its results
// are copied out before it is destroyed.
bool FteRunChooser(TChooserCaller Caller, Integer& FolderType, Integer& Id) {
  TChooseFolderForm form(nullptr);
  PrepareChooser(form, Caller);
  if (form.ShowModal() != mrOk || form.ChosenId < 0) return false;
  FolderType = form.ChosenType;
  Id = form.ChosenId;
  return true;
}

}  // namespace

TFinanceTransEditorFrame::TFinanceTransEditorFrame(TComponent* AOwner, Tdm& Dm) : TWinMagnetForm(AOwner), FDm(Dm) {
  // Unnamed: any number of editors are open under the application.
  SetPosition(poDesigned);
  SetLeft(60);
  SetTop(40);
  SetShowHint(true);
  Font()->SetName(u"Segoe UI");
  ChooseItem = FteRunChooser;
  BuildHeader();
  OnCloseQuery = [this](TObject*, bool& CanClose) { FormCloseQuery(CanClose); };
  // caFree makes the form delete itself once it has closed, so no pointer to the editor may be
  // used after Close has run its course.
  OnClose = [this](TObject*, TCloseAction& Action) {
    Hide();
    Action = caFree;
  };
  OnShow = [this](TObject*) {
    labCreationTime->Font()->SetSize(8);
    labModTime->Font()->SetSize(8);
    FDm.ApplyThemeToForm(this);
    // Set after the theme has been applied, so that the header's shifted shade is the one that
    // remains.
    pnlHeader->SetColor(ShiftColor(ThemeBtnFace, -16));
    // Whatever marked the editor modified while it was being built and filled is dropped here;
    // only changes made after it is shown lead to the question on closing.
    Modified = false;
  };
}

void TFinanceTransEditorFrame::CreateParams(TCreateParams& Params) {
  TWinMagnetForm::CreateParams(Params);
  // Its own taskbar entry, apart from the program's other windows.
  Params.ExStyle |= WS_EX_APPWINDOW;
  // Without an owner window the editor can go behind the main window and is not hidden when that
  // one is minimized.
  Params.WndParent = 0;
}

void TFinanceTransEditorFrame::BringToFront() {
  // Restored first, since showing and raising a minimized window would leave it on the taskbar.
  if (WindowState() == wsMinimized) SetWindowState(wsNormal);
  Show();
  TWinMagnetForm::BringToFront();
  // SetFocus raises an exception on a window that cannot take the focus, hence the test.
  if (CanFocus()) SetFocus();
}

void TFinanceTransEditorFrame::Say(TDataModuleMessage Kind, const WideString& Text) {
  // With no dialog service the message is dropped and the caller carries on as if it had been
  // shown.
  if (FDm.Dialogs != nullptr) FDm.Dialogs->ShowMessage(Kind, Text);
}

void TFinanceTransEditorFrame::Changed() {
  if (!Updating) Modified = true;
}

// The store gets its folder chooser and messages as callbacks. They capture this editor, so the
// returned object must not be used after the editor is gone.
TFinanceStoreUser TFinanceTransEditorFrame::StoreUser() {
  TFinanceStoreUser user;
  user.ChooseFolder = [this](Integer Top, Integer NewType) { return FDm.ChooseFolder(Top, NewType, -1); };
  user.ShowMessage = [this](TDataModuleMessage Kind, const WideString& Text) { Say(Kind, Text); };
  return user;
}

// Creates the controls with the form as owner. The flag, type and category menus are filled anew
// at each click, so they show the current table rows; the colour, contact and resource menus are
// filled once here.
void TFinanceTransEditorFrame::BuildHeader() {
  pnlHeader = new TPanel(this);
  pnlHeader->SetName("pnlHeader");
  pnlHeader->SetParent(this);
  pnlHeader->SetBevelOuter(bvNone);
  pnlHeader->SetCaption(WideString());
  pnlHeader->SetBounds(0, 0, 720, 100);
  pnlHeader->SetAnchors({akLeft, akTop, akRight});

  FteLabel(this, pnlHeader, 8, 6, u"Reference");
  edTransactionRef = new TMFEdit(this);
  edTransactionRef->SetName("edTransactionRef");
  edTransactionRef->SetParent(pnlHeader);
  edTransactionRef->SetBounds(8, 24, 150, 22);
  edTransactionRef->SetMaxLength(80);
  // Setting the text while a transaction loads also comes through here if the edit reports it,
  // which is why Changed looks at Updating.
  edTransactionRef->OnChange = [this](TObject*) { Changed(); };
  plixButton5 = FteButton(this, pnlHeader, "plixButton5", 160, 23, 24, u"#", u"Generate a New Reference Number");
  plixButton5->OnClick = [this](TObject*) { plixButton5Click(); };

  FteLabel(this, pnlHeader, 192, 6, u"Folder");
  eb_ItemFolder = FteButton(this, pnlHeader, "eb_ItemFolder", 192, 23, 150, u"Choose a folder");
  eb_ItemFolder->OnClick = [this](TObject*) { eb_ItemFolderClick(); };

  FteLabel(this, pnlHeader, 350, 6, u"Flag");
  TBXSubmenuItem31 = FteButton(this, pnlHeader, "TBXSubmenuItem31", 350, 23, 130, u"Not Flagged");
  pmFlag = new TPopupMenu(this);
  pmFlag->SetImages(FDm.ImageListFlagMarkers);
  TBXSubmenuItem31->OnClick = [this](TObject*) {
    BuildFlagMenu();
    FtePopupBelow(pmFlag, TBXSubmenuItem31);
  };
  SpTBXItem1 = FteButton(this, pnlHeader, "SpTBXItem1", 482, 23, 24, u"...", u"Edit Flag Markers");
  SpTBXItem1->OnClick = [this](TObject*) { SpTBXItem1Click(); };

  FteLabel(this, pnlHeader, 514, 6, u"Color");
  edBackColor = FteButton(this, pnlHeader, "edBackColor", 514, 23, 120, u"Automatic Color");
  pnlBackColor = new TPanel(this);
  pnlBackColor->SetName("pnlBackColor");
  pnlBackColor->SetParent(pnlHeader);
  pnlBackColor->SetBevelOuter(bvNone);
  pnlBackColor->SetCaption(WideString());
  pnlBackColor->SetBounds(514, 47, 120, 4);
  // The strip under the colour button is visible only while a colour is set; SetBackColor switches
  // it.
  pnlBackColor->SetVisible(false);
  pmColor = new TPopupMenu(this);
  FteItem(pmColor, u"Automatic Color", [this](TObject*) { SetBackColor(0); });
  FteItem(pmColor, u"More", [this](TObject*) { edBackColorClick(); });
  edBackColor->OnClick = [this](TObject*) { FtePopupBelow(pmColor, edBackColor); };

  FteLabel(this, pnlHeader, 8, 52, u"Type");
  cbType = FteButton(this, pnlHeader, "cbType", 8, 70, 150, u"Choose Type");
  pmType = new TPopupMenu(this);
  cbType->OnClick = [this](TObject*) {
    BuildLookupMenu(true);
    FtePopupBelow(pmType, cbType);
  };
  SpTBXItem2 = FteButton(this, pnlHeader, "SpTBXItem2", 160, 70, 24, u"...", u"Edit Types");
  SpTBXItem2->OnClick = [this](TObject*) { EditLookups(true); };
  FteLabel(this, pnlHeader, 192, 52, u"Category");
  cbCat = FteButton(this, pnlHeader, "cbCat", 192, 70, 150, u"Choose Category");
  pmCat = new TPopupMenu(this);
  cbCat->OnClick = [this](TObject*) {
    BuildLookupMenu(false);
    FtePopupBelow(pmCat, cbCat);
  };
  SpTBXItem9 = FteButton(this, pnlHeader, "SpTBXItem9", 344, 70, 24, u"...", u"Edit Types");
  SpTBXItem9->OnClick = [this](TObject*) { EditLookups(false); };

  // The contact and resource buttons: each editor places them.
  cbContact = FteButton(this, this, "cbContact", 0, 0, 200, u"Choose Contact...");
  // The contact and resource controls start at 0, 0 on the form itself, not on the header panel,
  // until the editor moves them.
  cbContact->OnClick = [this](TObject*) { cbContactClick(); };
  btnContactMenu = FteButton(this, this, "btnContactMenu", 0, 0, 24, u"...");
  pmContact = new TPopupMenu(this);
  actEditContact = FteItem(pmContact, u"Edit Contact", [this](TObject*) { actEditContactExecute(); });
  actLocateContact = FteItem(pmContact, u"Locate Contact", [this](TObject*) { actLocateContactExecute(); });
  actClearContact = FteItem(pmContact, u"Clear Contact", [this](TObject*) { actClearContactExecute(); });
  btnContactMenu->OnClick = [this](TObject*) {
    // The enabled states are worked out at each click, because the contact held and the user
    // signed in can change while the window is open.
    actEditContact->SetEnabled(ContactId > 0 && FDm.SignInState().HasRight(FteRightEditContacts));
    actLocateContact->SetEnabled(ContactId > 0);
    actClearContact->SetEnabled(ContactId > 0);
    FtePopupBelow(pmContact, btnContactMenu);
  };
  cbResource = FteButton(this, this, "cbResource", 0, 0, 200, u"Choose Resource...");
  cbResource->OnClick = [this](TObject*) { cbResourceClick(); };
  btnResourceMenu = FteButton(this, this, "btnResourceMenu", 0, 0, 24, u"...");
  pmResource = new TPopupMenu(this);
  actEditResource = FteItem(pmResource, u"Edit Resource", [this](TObject*) { actEditResourceExecute(); });
  actLocateResource = FteItem(pmResource, u"Locate Resource", [this](TObject*) { actLocateResourceExecute(); });
  actClearResource = FteItem(pmResource, u"Clear Resource", [this](TObject*) { actClearResourceExecute(); });
  btnResourceMenu->OnClick = [this](TObject*) {
    actEditResource->SetEnabled(ResourceId > 0 && FDm.SignInState().HasRight(FteRightEditResources));
    actLocateResource->SetEnabled(ResourceId > 0);
    actClearResource->SetEnabled(ResourceId > 0);
    FtePopupBelow(pmResource, btnResourceMenu);
  };

  ButtonHelp = FteButton(this, this, "ButtonHelp", 0, 0, 72, u"&Help");
  ButtonHelp->OnClick = [this](TObject*) { FDm.ShowHelpTopic(HelpTopic()); };
  labCreationTime = FteLabel(this, this, 0, 0, WideString(), 360);
  labModTime = FteLabel(this, this, 0, 0, WideString(), 360);
  LuButton1 = FteButton(this, this, "LuButton1", 0, 0, 78, u"&Save");
  LuButton1->OnClick = [this](TObject*) { LuButton1Click(); };
  LuButton2 = FteButton(this, this, "LuButton2", 0, 0, 78, u"&Cancel");
  // Marks the button that Esc presses; it then takes the same path through the close query as a
  // click.
  LuButton2->SetCancel(true);
  LuButton2->OnClick = [this](TObject*) { Close(); };
}

// Top is the row's upper edge. With a Width of 720, Save starts at 548 and ends at 626, and Cancel
// runs from 634 to 712, which leaves 8 between them and 8 at the right.
void TFinanceTransEditorFrame::PlaceBottom(Integer Width, Integer Top) {
  ButtonHelp->SetBounds(8, Top + 4, 72, 24);
  labCreationTime->SetBounds(90, Top, 360, 15);
  labModTime->SetBounds(90, Top + 16, 360, 15);
  LuButton1->SetBounds(Width - 172, Top + 4, 78, 24);
  LuButton2->SetBounds(Width - 86, Top + 4, 78, 24);
  // Anchors hold the distances that apply when they are set, so they follow the bounds.
  for (TControl* c : std::initializer_list<TControl*>{ButtonHelp, labCreationTime, labModTime})
    c->SetAnchors({akLeft, akBottom});
  for (TControl* c : std::initializer_list<TControl*>{LuButton1, LuButton2}) c->SetAnchors({akRight, akBottom});
}

// A date box with its Clear, Now and Today buttons to the right.
TMFNullDateEdit* TFinanceTransEditorFrame::MakeDate(TWinControl* Parent, const char* Name, Integer X, Integer Y,
                                                    Integer W) {
  auto* edit = new TMFNullDateEdit(this);
  edit->SetName(Name);
  edit->SetParent(Parent);
  edit->SetShowsTime(true);
  edit->SetBounds(X, Y, W, 22);
  // The width is read back from the control instead of using W, so the buttons stay clear of the
  // box if it settles on another width. With X 8 and a width of 150 they start at 160, 183 and
  // 206, one pixel apart.
  const Integer left = X + edit->Width() + 2;
  const AnsiString base(Name);
  const std::pair<const char16_t*, const char*> buttons[3] = {{u"C", "Clear"}, {u"N", "Now"}, {u"T", "Today"}};
  Integer x = left;
  for (const auto& [caption, what] : buttons) {
    // The button's name is the box's name plus the word, as in "edTransDateClear", so Name must be
    // unique within the form.
    TButton* b = FteButton(this, Parent, (base + what).c_str(), x, Y, 22, caption, AnsiToWide(what));
    // The handler keeps its own copy of the word. The box it points to has the same owner as the
    // button.
    const AnsiString kind(what);
    b->OnClick = [edit, kind](TObject*) {
      if (kind == "Clear")
        edit->SetText(WideString());
      else if (kind == "Now")
        edit->SetNow();
      else
        edit->SetToday();
    };
    x += 23;
  }
  return edit;
}

// ---- header commands ----------------------------------------------------------------------

void TFinanceTransEditorFrame::plixButton5Click() {
  // In this format "nn" stands for minutes, since "mm" is the month: at 14:07 digits seven to ten
  // are 1407. The method does not mark the editor modified itself; that is left to the edit's
  // OnChange.
  edTransactionRef->SetText(AnsiToWide(FormatDateTime("yymmddhhnnss", Now())));
}

// Leaves the modified flag alone, so it can be used both for loading and by the click handler,
// which calls Changed afterwards.
void TFinanceTransEditorFrame::SetFolder(Integer Id) {
  FolderId = Id;
  eb_ItemFolder->SetCaption(Id > 0 ? FteDoubled(FDm.GetFolderName(Id)) : WideString(u"Choose a folder"));
}

void TFinanceTransEditorFrame::eb_ItemFolderClick() {
  const Integer folder = FDm.ChooseFolder(FinanceTopFolderType, NewFolderType(), -1);
  // A negative result means no folder was chosen, and the present one is kept.
  if (folder < 0) return;
  SetFolder(folder);
  Changed();
}

void TFinanceTransEditorFrame::SetFlag(Integer Id) {
  FlagId = Id;
  TBXSubmenuItem31->SetCaption(Id != 0 ? FDm.GetFlagName(Id, true) : WideString(u"Not Flagged"));
}

void TFinanceTransEditorFrame::BuildFlagMenu() {
  pmFlag->Items()->Clear();
  TMenuItem* launch = FteItem(pmFlag, u"Flag Markers");
  // Linked to the action, the item takes its caption, enabled state and click from it.
  if (FDm.actLaunchFlagMarkers != nullptr) launch->SetAction(FDm.actLaunchFlagMarkers);
  FteItem(pmFlag, u"-");
  FteItem(pmFlag, u"Not Flagged", [this](TObject*) {
    SetFlag(0);
    Changed();
  });
  FteItem(pmFlag, u"-");
  if (FDm.VxOrg().GetConnected()) {
    TPlixDBQuery query(&FDm.VxOrg());
    query.SetDatabaseName(FDm.VxOrg().DatabaseName());
    query.GetSQL().SetText(u"SELECT id,Name,ShowOnHomePage FROM FlagMarkers ORDER BY Position;");
    query.Open();
    for (query.First(); !query.GetEof(); query.Next()) {
      WideString caption = FteDoubled(query.GetWideString("Name"));
      if (query.GetInteger("ShowOnHomePage") != 0) caption += u" [On Home Page]";
      const Integer id = query.GetInteger("id");
      // The id is captured by value, because the query is gone by the time an item is clicked.
      TMenuItem* item = FteItem(pmFlag, caption, [this, id](TObject*) {
        SetFlag(id);
        Changed();
      });
      item->SetImageIndex(FDm.GetFlagImageIndex(id));
      // The default item is drawn bold, which marks the flag now held.
      item->SetDefault(id == FlagId);
    }
  }
  FteItem(pmFlag, u"-");
  FteItem(pmFlag, u"Cancel");
}

void TFinanceTransEditorFrame::SpTBXItem1Click() {
  if (!FDm.Table("FlagMarkers").GetActive()) return;
  if (FDm.actLaunchFlagMarkers != nullptr) FDm.actLaunchFlagMarkers->Execute();
  // The same id is set again to fetch the marker's name afresh after the flag editor; the
  // transaction itself has not changed, so Changed is not called.
  SetFlag(FlagId);
}

// Unlike the other setters this one calls Changed itself, and only when the value differs. A
// caller that loads a transaction needs Updating set to keep the editor unmodified.
void TFinanceTransEditorFrame::SetBackColor(Integer Color) {
  // Compared before BackColor is overwritten below.
  const bool changed = Color != BackColor;
  BackColor = Color;
  edBackColor->SetCaption(Color == 0 ? WideString(u"Automatic Color") : WideString(u"More"));
  pnlBackColor->SetVisible(Color != 0);
  if (Color != 0) pnlBackColor->SetColor(static_cast<TColor>(Color));
  if (changed) Changed();
}

void TFinanceTransEditorFrame::edBackColorClick() {
  // The data module's shared dialog is preferred; a temporary one is made only when there is none,
  // and own frees it on return.
  TColorDialog* dialog = FDm.cd;
  std::unique_ptr<TColorDialog> own;
  if (dialog == nullptr) {
    own = std::make_unique<TColorDialog>(this);
    dialog = own.get();
  }
  // With no colour set, the dialog opens on white.
  dialog->SetColor(static_cast<TColor>(BackColor == 0 ? static_cast<Integer>(clWhite) : BackColor));
  if (dialog->Execute()) SetBackColor(dialog->Color());
}

TPlixDBTable& TFinanceTransEditorFrame::LookupTable(bool Types) {
  return FDm.Table(Types ? "FinanceTransTypes" : "FinanceTransCategories");
}

// Serves both lists, the type when Types is true and the category otherwise. An id of 0 or less,
// or one whose name comes back empty, shows the prompt; the id is stored in either case.
void TFinanceTransEditorFrame::SetLookup(bool Types, Integer Id) {
  (Types ? TypeId : CategoryId) = Id;
  WideString caption = Id > 0 ? FDm.GetLookupName(&LookupTable(Types), Id, true) : WideString();
  if (caption.empty()) caption = Types ? u"Choose Type" : u"Choose Category";
  (Types ? cbType : cbCat)->SetCaption(caption);
}

void TFinanceTransEditorFrame::EditLookups(bool Types) {
  // A result of 1 makes the button read its name again, as the entry may have been renamed. The id
  // stays, so the editor is not marked modified.
  if (FDm.ShowCategoriesEditor(Types ? "FinanceTransTypes" : "FinanceTransCategories",
                               Types ? u"Finance Types" : u"Finance Categories", true, false) == 1)
    SetLookup(Types, Types ? TypeId : CategoryId);
}

void TFinanceTransEditorFrame::BuildLookupMenu(bool Types) {
  TPopupMenu* menu = Types ? pmType : pmCat;
  menu->Items()->Clear();
  FteItem(menu, Types ? u"Manage Finance Types" : CategoryManageCaption(), [this, Types](TObject*) {
    EditLookups(Types);
  })->SetImageIndex(138);
  FteItem(menu, u"-");
  // Without a connection the menu still opens, with just its fixed items.
  if (FDm.VxOrg().GetConnected()) {
    TPlixDBQuery query(&FDm.VxOrg());
    query.SetDatabaseName(FDm.VxOrg().DatabaseName());
    query.GetSQL().SetText(Types ? u"SELECT id,Name FROM FinanceTransTypes ORDER BY Position;"
                                 : u"SELECT id,Name FROM FinanceTransCategories ORDER BY Position;");
    query.Open();
    const Integer current = Types ? TypeId : CategoryId;
    for (query.First(); !query.GetEof(); query.Next()) {
      const Integer id = query.GetInteger("id");
      FteItem(menu, FteDoubled(query.GetWideString("Name")), [this, Types, id](TObject*) {
        // The order matters to LookupChosen: it already finds the new id in TypeId or CategoryId.
        SetLookup(Types, id);
        LookupChosen(Types);
        Changed();
      })->SetDefault(id == current);
    }
  }
  FteItem(menu, u"-");
  FteItem(menu, u"Cancel");
}

void TFinanceTransEditorFrame::SetContact(Integer Id) {
  ContactId = Id;
  WideString caption;
  if (Id > 0) {
    TPlixDBTable& contacts = FDm.Table("Contacts");
    // Locate moves the shared Contacts table to the row, where it still stands when ContactChanged
    // runs below. The test for an open table comes first so that Locate is not tried on a closed
    // one.
    if (contacts.GetActive() && contacts.Locate("id", Variant(Id), {})) caption = FteDoubled(contacts.GetWideString("FileAs"));
  }
  cbContact->SetCaption(Id > 0 && !caption.empty() ? caption : WideString(ContactClearCaption()));
  // Called for a cleared or missing contact too, so an override must cope with a ContactId of 0
  // and with no located row.
  ContactChanged();
}

void TFinanceTransEditorFrame::cbContactClick() {
  // An empty std::function throws when called, so ChooseItem is tested before use.
  if (!FDm.Table("Folders").GetActive() || !ChooseItem) return;
  Integer type = -1, id = -1;
  // A cancel, an item of another type and a negative id all leave the present contact untouched.
  if (!ChooseItem(ContactCaller(), type, id) || type != FteContactType || id < 0) return;
  // The row must still exist in Contacts before its id is taken over.
  if (!FDm.Table("Contacts").Locate("id", Variant(id), {})) return;
  SetContact(id);
  ContactChosen();
  Changed();
}

namespace {

// An open editor of that kind for the id comes to the front, else a new one
// opens through the registered editors.
void FteOpenEditor(Tdm& Dm, TItemEditorKind Kind, Integer Id) {
  if (Dm.CommandWindows == nullptr) return;
  // The search runs from the end of the list, so if several editors match, the last one listed
  // comes forward. Bringing it up avoids a second window on the same record.
  const std::vector<TItemEditorWindow*> editors = Dm.CommandWindows->ItemEditors();
  for (auto it = editors.rbegin(); it != editors.rend(); ++it)
    if ((*it)->EditorKind() == Kind && (*it)->EditedId() == Id) {
      (*it)->BringToFront();
      return;
    }
  Dm.CommandWindows->OpenItemEditor(Kind, Id, nullptr);
}

}  // namespace

void TFinanceTransEditorFrame::actEditContactExecute() {
  // The menu item is already disabled without the right, but the method is public and the sign-in
  // may have changed, so the conditions are tested again.
  if (!FDm.VxOrg().GetConnected() || ContactId < 0 || !FDm.SignInState().SignedIn ||
      !FDm.SignInState().HasRight(FteRightEditContacts))
    return;
  // The contact may have been deleted since it was chosen, and then an error is shown instead of
  // an editor.
  if (!FDm.Table("Contacts").Locate("id", Variant(ContactId), {})) {
    Say(TDataModuleMessage::Error, FteGoneText);
    return;
  }
  FteOpenEditor(FDm, ekContact, ContactId);
}

void TFinanceTransEditorFrame::actLocateContactExecute() {
  if (ContactId <= 0) return;
  TPlixDBTable& contacts = FDm.Table("Contacts");
  if (!contacts.Locate("id", Variant(ContactId), {})) {
    Say(TDataModuleMessage::Error, u"Contact cannot be found in the Contacts section.");
    return;
  }
  // Read before the section switch, while the table certainly stands on the located row.
  const Integer folder = contacts.GetInteger("Folder");
  FDm.SwitchToSection(FteContactsSection);
  // The list item is selected only once its folder has been selected, since the list shows that
  // folder's items.
  if (FDm.LinkServices != nullptr && FDm.LinkServices->SelectFolderNode(FteContactsSection, folder))
    FDm.LinkServices->SelectListItem(FteContactsSection, ContactId);
}

void TFinanceTransEditorFrame::actClearContactExecute() {
  SetContact(0);
  Changed();
}

// Works like SetContact, with the name taken from the Caption column, but calls no hook
// afterwards.
void TFinanceTransEditorFrame::SetResource(Integer Id) {
  ResourceId = Id;
  WideString caption;
  if (Id > 0) {
    TPlixDBTable& resources = FDm.Table("Resources");
    if (resources.GetActive() && resources.Locate("id", Variant(Id), {}))
      caption = FteDoubled(resources.GetWideString("Caption"));
  }
  cbResource->SetCaption(Id > 0 && !caption.empty() ? caption : WideString(u"Choose Resource"));
}

void TFinanceTransEditorFrame::cbResourceClick() {
  if (!FDm.Table("Folders").GetActive() || !ChooseItem) return;
  Integer type = -1, id = -1;
  if (!ChooseItem(ccFinanceResource, type, id) || type != FteResourceType || id < 0) return;
  if (!FDm.Table("Resources").Locate("id", Variant(id), {})) return;
  SetResource(id);
  // Here the editor is marked modified before the hook runs, the reverse of the order in
  // cbContactClick.
  Changed();
  ResourceChosen();
}

void TFinanceTransEditorFrame::actEditResourceExecute() {
  // The same repeated tests as for editing a contact, with the right for resources.
  if (!FDm.VxOrg().GetConnected() || ResourceId < 0 || !FDm.SignInState().SignedIn ||
      !FDm.SignInState().HasRight(FteRightEditResources))
    return;
  if (!FDm.Table("Resources").Locate("id", Variant(ResourceId), {})) {
    Say(TDataModuleMessage::Error, FteGoneText);
    return;
  }
  FteOpenEditor(FDm, ekResource, ResourceId);
}

void TFinanceTransEditorFrame::actLocateResourceExecute() {
  if (ResourceId <= 0) return;
  TPlixDBTable& resources = FDm.Table("Resources");
  if (!resources.Locate("id", Variant(ResourceId), {})) {
    Say(TDataModuleMessage::Error, u"Resource cannot be found in the Resources section.");
    return;
  }
  // Resources keeps its folder in FolderId, whereas Contacts uses the column Folder.
  const Integer folder = resources.GetInteger("FolderId");
  FDm.SwitchToSection(FteResourcesSection);
  if (FDm.LinkServices != nullptr && FDm.LinkServices->SelectFolderNode(FteResourcesSection, folder))
    FDm.LinkServices->SelectListItem(FteResourcesSection, ResourceId);
}

void TFinanceTransEditorFrame::actClearResourceExecute() {
  SetResource(0);
  Changed();
}

// ---- save, close and settings ------------------------------------------------------------

void TFinanceTransEditorFrame::LuButton1Click() {
  const WideString ref = edTransactionRef->Text();
  bool blank = true;
  // Spaces, tabs and other control characters count as blank, and an empty text stays blank
  // because the loop never runs. So "   " is refused, while " A1" passes and is not trimmed here.
  for (const char16_t c : ref) blank = blank && c <= u' ';
  if (blank) {
    Say(TDataModuleMessage::Error, u"You must enter a Transaction Reference.");
    if (edTransactionRef->CanFocus()) edTransactionRef->SetFocus();
    return;
  }
  // When nothing was written the window stays open, and the modified flag keeps its value.
  if (!SaveTransaction()) return;
  // Cleared before Close, or the close query would ask about changes that have just been saved.
  Modified = false;
  Close();
}

void TFinanceTransEditorFrame::ShowStamps(TDateTime Created, TDateTime Changed) {
  // A TDateTime counts days, with the time as the fraction, so a value of 1 or less holds no real
  // date and leaves the label empty. The parameter Changed hides the method of that name inside
  // this function.
  labCreationTime->SetCaption(Created > 1 ? FteStamp(u"Created on", Created) : WideString());
  labModTime->SetCaption(Changed > 1 ? FteStamp(u"Modified on", Changed) : WideString());
}

// Decides whether the window may close. An unmodified editor closes without a question, and so
// does a modified one when there is no dialog service, because the answer then defaults to the
// first button.
void TFinanceTransEditorFrame::FormCloseQuery(bool& CanClose) {
  if (Modified) {
    const Integer answer =
        FDm.Dialogs != nullptr
            ? FDm.Dialogs->Ask(TDataModuleMessage::Warning,
                               u"This record hasn't been saved. Are you sure you want to cancel changes?",
                               {u"&Cancel Changes", u"Do &Not Cancel"})
            : mrFirstButton;
    // Only the first button, "Cancel Changes", lets the window close; any other answer keeps the
    // editor open with its changes and stores no settings.
    CanClose = answer == mrFirstButton;
    if (!CanClose) return;
  }
  // Cleared so that a further close query does not ask again.
  Modified = false;
  SaveSettings();
}

void TFinanceTransEditorFrame::LoadSettings() {
  TplixRegistry settings(FDm.Folders().SettingsFileName());
  // The key is opened without being created, so before the first save this returns and the
  // position given in the constructor stands.
  if (!settings.OpenKey(SettingsSection(), false)) return;
  if (WindowState() != wsMaximized) {
    // Each value is tested for first, so one that is absent leaves that coordinate as it is.
    if (settings.ValueExists("MainWindow.Top")) SetTop(settings.ReadInteger("MainWindow.Top"));
    if (settings.ValueExists("MainWindow.Left")) SetLeft(settings.ReadInteger("MainWindow.Left"));
  }
  // The key is still open here, and the editor reads its own values even when the window is
  // maximized and the position was skipped.
  LoadMoreSettings(settings);
}

void TFinanceTransEditorFrame::SaveSettings() {
  TplixRegistry settings(FDm.Folders().SettingsFileName());
  // Here the key is created if it does not exist yet.
  if (!settings.OpenKey(SettingsSection(), true)) return;
  // A maximized window's coordinates are not those it returns to, so the position stored earlier
  // is kept.
  if (WindowState() != wsMaximized) {
    settings.WriteInteger("MainWindow.Top", Top());
    settings.WriteInteger("MainWindow.Left", Left());
  }
  SaveMoreSettings(settings);
}
