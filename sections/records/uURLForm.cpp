/*
 * Shows and edits one row of the table Bookmarks in its own window, and holds the text helpers
 * behind the window's title menu. The openers at the end register themselves with the shell, make
 * a window, fill it through LoadBookmark or InitNewBookmark, and show it. Controls double as
 * state: the Tag of the folder button, the flag menu and the status menu holds the id or code that
 * SaveBookmark writes. Changes by the user set Modified, while Loading masks the window's own
 * filling; the notes pane keeps a second modified flag of its own. Saving clears both flags and
 * closes the window, and any close passes through FormCloseQuery, which also stores the window
 * settings.
 */
#include "sections/records/uURLForm.h"

#include <algorithm>
#include <cwctype>
#include <filesystem>

#include "controls/FormPlace.h"
#include "controls/PlixWrappers.h"
#include "controls/MFDateEdits.h"
#include "controls/plixRegistry.h"
#include "controls/plixTabset.h"
#include "controls/uluDynaMess.h"
#include "datamodule/DataModuleDialogs.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "datamodule/utils/vx_utils.h"
#include "engine/foundations/WideStringList.h"
#include "platform/richview/RichView.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unicode.h"
#include "platform/rtl/Variant.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/toolbar/TBXPopup.h"
#include "platform/toolbar/TBXToolbars.h"
#include "platform/vcl/Clipbrd.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Jpeg.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/WinApi.h"
#include "platform/win/FileStream.h"
#include "platform/win/Guids.h"
#include "sections/notes/uNoteEditForm.h"
#include "sections/records/BookmarkFolderMenu.h"
#include "sections/records/RecordThumbnails.h"
#include "sections/records/uBookmarksForm.h"
#include "shell/ItemEditorWindows.h"
#include "shell/ShellCommandWindows.h"

namespace {

constexpr const char* URLFormSettingsSection = "URLForm";
// Counts as "no address yet" for the save, the status check and URLFormUsableURL, by exact
// comparison. The openers at the end spell the same text out, so a change here must be made there
// too, or an untouched new window would pass for one with an address.
constexpr char16_t URLFormEmptyURL[] = u"http://www.";

// Rows of the status menu, in menu order. The texts serve the menu; the button's caption comes
// from HttpStatusText instead. The array size is part of the type: a row too many does not
// compile, while a row too few leaves a zeroed entry at the end.
const std::array<TBookmarkStatus, 42> URLFormStatuses = {{
    {0, u"Not Checked"},
    {-1, u"No Connection"},
    {100, u"Continue"},
    {101, u"Switching Protocols"},
    {200, u"OK"},
    {201, u"Created"},
    {202, u"Accepted"},
    {203, u"Non-Authoritative Information"},
    {204, u"No Content"},
    {205, u"Reset Content"},
    {206, u"Partial Content"},
    {300, u"Multiple Choices"},
    {301, u"Moved Permanently"},
    {302, u"Moved Temporarily"},
    {303, u"See Other"},
    {304, u"Not Modified"},
    {305, u"Use Proxy"},
    {400, u"Bad Request"},
    {401, u"Unauthorized"},
    {402, u"Payment Required"},
    {403, u"Forbidden"},
    {404, u"Not Found"},
    {405, u"Method Not Allowed"},
    {406, u"None Acceptable"},
    {407, u"Proxy Authentication Required"},
    {408, u"Request Timeout"},
    {409, u"Conflict"},
    {410, u"Gone"},
    {411, u"Length Required"},
    {412, u"Precondition Failed"},
    {413, u"Request Entity Too Large"},
    {414, u"Request-URI Too Long"},
    {415, u"Unsupported Media Type"},
    {416, u"Requested Range Not Satisfiable"},
    {417, u"Expectation Failed"},
    {500, u"Internal Server Error"},
    {501, u"Not Implemented"},
    {502, u"Bad Gateway"},
    {503, u"Service Unavailable"},
    {504, u"Gateway Timeout"},
    {505, u"HTTP Version Not Supported"},
    {1000, u"Unknown Error"},
}};

// Without a data module or its dialogs the message is dropped silently, so callers can't count on
// the user having seen it.
void URLFormSay(TDataModuleMessage Kind, const WideString& Text) {
  if (dm != nullptr && dm->Dialogs != nullptr) dm->Dialogs->ShowMessage(Kind, Text);
}

// The answer without dialogs is neither of the two offered buttons. Callers compare with
// mrFirstButton, so it works as a refusal: no save as a new record, and a modified window stays
// open.
Integer URLFormAsk(const WideString& Text, const WideString& Yes, const WideString& No) {
  if (dm == nullptr || dm->Dialogs == nullptr) return mrThirdButton;
  return dm->Dialogs->Ask(TDataModuleMessage::Warning, Text, {Yes, No});
}

// Makes a menu entry that belongs to Owner and hangs under Parent, and returns it for further
// settings such as hint, tag or picture. An empty Click leaves OnClick unset, which is how the
// "Cancel" entries do nothing.
TSpTBXItem* URLFormItem(TComponent* Owner, TTBCustomItem* Parent, const WideString& Caption,
                        std::function<void()> Click) {
  auto* item = new TSpTBXItem(Owner);
  item->SetCaption(Caption);
  if (Click) item->OnClick = [Click](TObject*) { Click(); };
  Parent->Add(item);
  return item;
}

// The prefix stands in double quotes inside the format, so its letters are copied and not read as
// date parts (the "d" in "Created" would otherwise be a day). It must hold no double quote itself.
// The format then adds the short time and the long date.
AnsiString URLFormStamp(const char* Prefix, TDateTime When) {
  return FormatDateTime("\"" + AnsiString(Prefix) + "\" t, dddddd", When);
}

bool URLFormUsableURL(const WideString& URL) {
  return !URL.empty() && URL != URLFormEmptyURL && URL.find(u"://") != WideString::npos;
}

// Probes and the page fetch go only to web addresses.
bool URLFormWebAddress(const AnsiString& URL) {
  const AnsiString lower = LowerCase(URL);
  return lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0;
}

// The characters after which BookmarkCapitalise starts a capital. The space is not among them, so
// that function does not capitalise word by word.
bool URLFormCapitalAfter(char16_t C) {
  return C == u'.' || C == u';' || C == u',' || C == u'(' || C == u')' || C == u'{' || C == u'}' || C == u'"' ||
         C == u'\\';
}

// Both case helpers change ASCII letters alone, whose two cases lie 32 apart. Accented and
// non-Latin letters come back as they are.
char16_t URLFormUpper(char16_t C) { return C >= u'a' && C <= u'z' ? static_cast<char16_t>(C - 32) : C; }
char16_t URLFormLower(char16_t C) { return C >= u'A' && C <= u'Z' ? static_cast<char16_t>(C + 32) : C; }

// The length test comes first because the loop indexes Text up to the length of Prefix.
bool URLFormStartsWithNoCase(const WideString& Text, const WideString& Prefix) {
  if (Text.size() < Prefix.size()) return false;
  for (std::size_t i = 0; i < Prefix.size(); ++i)
    if (URLFormLower(Text[i]) != URLFormLower(Prefix[i])) return false;
  return true;
}

// Pointers to the existing editors, entered by the constructor and taken out by the destructor;
// the list owns none of them. As a local static it is built at its first use, whatever the order
// of initialisation among source files.
std::vector<TURLForm*>& URLForms() {
  static std::vector<TURLForm*> forms;
  return forms;
}

}  // namespace

const std::array<TBookmarkStatus, 42>& BookmarkStatuses() { return URLFormStatuses; }

// Recases in one pass, looking at the character before each one. Looking at the already changed
// text does no harm, since the characters tested for are not letters. "hello WORLD.next (TEST)"
// becomes "Hello world.Next (Test)".
WideString BookmarkCapitalise(const WideString& Text) {
  WideString result = Text;
  for (std::size_t i = 0; i < result.size(); ++i)
    result[i] = i == 0 || URLFormCapitalAfter(result[i - 1]) ? URLFormUpper(result[i]) : URLFormLower(result[i]);
  return result;
}

WideString BookmarkDomainTitle(const WideString& URL) {
  WideString host = UTF8Decode(ExtractURLHost(UTF8Encode(URL)));
  WideString name;
  if (host != URL) {
    if (const auto slash = host.rfind(u'/'); slash != WideString::npos) host = host.substr(0, slash);
    if (const auto dot = host.find(u'.'); dot != WideString::npos) {
      name = host.substr(dot + 1);
      if (const auto next = name.find(u'.'); next != WideString::npos) name = name.substr(0, next);
    }
  }
  if (name.empty()) {
    // Second way: drop the scheme, cut at the last slash, keep what stands before the first dot.
    // "example.org/a/b" is cut to "example.org/a" and gives "example".
    WideString rest = URL;
    for (const WideString& scheme : {WideString(u"http://"), WideString(u"https://")})
      if (URLFormStartsWithNoCase(rest, scheme)) rest = rest.substr(scheme.size());
    if (const auto slash = rest.rfind(u'/'); slash != WideString::npos) rest = rest.substr(0, slash);
    if (const auto dot = rest.find(u'.'); dot != WideString::npos) name = rest.substr(0, dot);
  }
  // Both ways end here, so the name gets a capital first letter and lower case after it.
  return BookmarkCapitalise(name);
}

WideString BookmarkProperCaseWords(const WideString& Text) {
  // The whole text is lowered first, so the loop has nothing to do but raise the first letters.
  WideString result = UTF8Decode(AnsiLowerCase(UTF8Encode(Text)));
  auto separator = [](char16_t C) { return C == u' ' || C == u'!' || C == u'"' || C == u'.' || C == u'?'; };
  // True while the next ordinary character begins a word. "HELLO big,world ,next" becomes "Hello
  // Big,world ,Next": the comma inside "big,world" starts no word, the one after the space leaves
  // the flag standing.
  bool start = true;
  for (char16_t& c : result) {
    if (separator(c)) {
      start = true;
    } else if (c == u',' && start) {
      // A comma in front of a word is passed over like a separator.
    } else {
      // Any other character ends the waiting, even one without a capital. In "(hello" the bracket
      // uses up the start and the word stays in lower case.
      if (start) c = URLFormUpper(c);
      start = false;
    }
  }
  return result;
}

WideString BookmarkTrimSpaces(const WideString& Text) {
  WideString result = Text;
  // Line breaks turn into spaces before anything is removed, so words on two lines stay apart.
  std::replace(result.begin(), result.end(), u'\r', u' ');
  std::replace(result.begin(), result.end(), u'\n', u' ');
  result = Trim(result);
  // Takes one space out of the first pair and searches again until no pair is left. "a", four
  // spaces and "b" need three rounds to become "a b".
  for (auto pos = result.find(u"  "); pos != WideString::npos; pos = result.find(u"  ")) result.erase(pos, 1);
  return Trim(result);
}

// ============================================================================
// creation
// ============================================================================

TURLForm::TURLForm(TComponent* AOwner) : TWinMagnetForm(AOwner) {
  // Unnamed: one of these windows is open per bookmark.
  SetName("");
  SetCaption(u"Add/Edit Bookmark");
  SetPosition(poScreenCenter);
  SetClientWidth(524);
  SetClientHeight(475);
  SetShowHint(true);
  // The three builders run before the settings are read, because ReadWindowSettings works on the
  // tabs, both pages and the More/Less button.
  BuildHeader();
  BuildGeneral();
  BuildBottom();
  OnCloseQuery = [this](TObject*, bool& CanClose) { FormCloseQuery(CanClose); };
  if (dm != nullptr) dm->ApplyThemeToForm(this);
  // Set after the theme, so that this shade is the last one applied to the header.
  HdrHlpPanel->SetColor(ShiftColor(ThemeBtnFace, -16));
  // Must precede ReadWindowSettings, which uses this value as the fallback when no height is
  // stored.
  LastFullClientHeight = ClientHeight();
  ReadWindowSettings();
  URLForms().push_back(this);
}

TURLForm::~TURLForm() {
  auto& forms = URLForms();
  forms.erase(std::remove(forms.begin(), forms.end(), this), forms.end());
  // The notes pane goes while this object is still whole; left to the base class, it would be
  // freed after the members here are gone. The notification is withdrawn first, so the deletion
  // doesn't call back into this window.
  if (NotesPane != nullptr) {
    NotesPane->RemoveFreeNotification(this);
    delete NotesPane;
    NotesPane = nullptr;
  }
}

void TURLForm::Notification(TComponent* AComponent, TOperation Operation) {
  TWinMagnetForm::Notification(AComponent, Operation);
  // The pane can also be freed from outside. Clearing the pointer here is what the null checks on
  // NotesPane throughout this class depend on.
  if (Operation == opRemove && AComponent == NotesPane) NotesPane = nullptr;
}

void TURLForm::CreateParams(TCreateParams& Params) {
  TWinMagnetForm::CreateParams(Params);
  // Gives the window its own taskbar button. Without an owner window it neither stays above the
  // main window nor is minimised along with it.
  Params.ExStyle |= WS_EX_APPWINDOW;
  Params.WndParent = 0;
}

void TURLForm::BuildHeader() {
  HdrHlpPanel = Place<TPanel>(this, this, 0, 0, 524, 124);
  HdrHlpPanel->SetName("HdrHlpPanel");
  HdrHlpPanel->SetCaption(u"");
  HdrHlpPanel->SetAlign(alTop);
  Image321 = Place<TImage>(HdrHlpPanel, this, 6, 4, 128, 89);
  Image321->SetName("Image321");
  Image321->SetCenter(true);
  tbImage = Place<TSpTBXToolbar>(HdrHlpPanel, this, 6, 95, 128, 24);
  tbImage->SetName("tbURLImage");
  if (dm != nullptr) tbImage->SetImages(dm->ImageListSmall);
  struct TImageTool {
    const char16_t* Caption;
    const char16_t* Hint;
    std::function<void()> Click;
  };
  // The click handlers are wrapped so that the tools can be built from one table; each is copied
  // into its menu item by URLFormItem, so the table may end with this method.
  const TImageTool imageTools[] = {
      {u"x", u"Removes image", [this] { RemoveImage(); }},
      {u"+", u"Replace image", [this] { ReplaceImage(); }},
      {u"S", u"Save image", [this] { SaveImage(); }},
      {u"P", u"Paste from clipboard", [this] { PasteImage(); }},
      {u"C", u"Capture Part of Desktop", [this] { CaptureImage(); }},
  };
  for (const TImageTool& tool : imageTools)
    URLFormItem(this, tbImage->Items(), tool.Caption, tool.Click)->SetHint(tool.Hint);

  edURL = Place<TEdit>(HdrHlpPanel, this, 142, 8, 300, 24);
  edURL->SetName("edURL");
  edURL->SetMaxLength(500);
  // Typing and setting the text from code both arrive here, which is why LoadBookmark and
  // OpenNewBookmarkEditor raise Loading while they fill the fields.
  edURL->OnChange = [this](TObject*) { DataChanged(); };
  // "www" needs 40 pixels of the two buttons' 72; ">" does with 28.
  btnResetURL = Place<TButton>(HdrHlpPanel, this, 446, 8, 40, 24);
  btnResetURL->SetName("btnResetURL");
  btnResetURL->SetCaption(u"www");
  btnResetURL->OnClick = [this](TObject*) { edURL->SetText(URLFormEmptyURL); };
  btnOpenURL = Place<TButton>(HdrHlpPanel, this, 490, 8, 28, 24);
  btnOpenURL->SetName("btnOpenURL");
  btnOpenURL->SetCaption(u">");
  btnOpenURL->SetHint(u"Open the URL");
  btnOpenURL->OnClick = [this](TObject*) {
    const AnsiString url = UTF8Encode(edURL->Text());
    // The data module gets the first try at the link; the browser window opens it if that returns
    // false. Mail addresses take the same route in btnMail.
    if (dm != nullptr && !url.empty() && !dm->ExecuteLinkURL(url, 1001)) dm->OpenURLInBrowserWindow(url, 1001);
  };

  edTitle = Place<TEdit>(HdrHlpPanel, this, 142, 38, 300, 24);
  edTitle->SetName("edTitle");
  edTitle->SetMaxLength(250);
  edTitle->OnChange = [this](TObject*) { DataChanged(); };
  tbTitleTools = Place<TSpTBXToolbar>(HdrHlpPanel, this, 446, 38, 72, 24);
  tbTitleTools->SetName("tbTitleTools");
  smTitleTools = new TSpTBXSubmenuItem(this);
  smTitleTools->SetName("smTitleTools");
  smTitleTools->SetCaption(u"Title");
  tbTitleTools->Items()->Add(smTitleTools);
  URLFormItem(this, smTitleTools, u"Replace title with the domain name", [this] { TitleDomainName(); });
  URLFormItem(this, smTitleTools, u"Proper Case Every Word of Title", [this] { TitleProperCaseWords(); });
  URLFormItem(this, smTitleTools, u"Proper case the title", [this] { TitleProperCase(); });
  URLFormItem(this, smTitleTools, u"Trim extra spaces", [this] { TitleTrimSpaces(); });
  URLFormItem(this, smTitleTools, u"Remove and clear the title", [this] { TitleClear(); });
  smTitleTools->Add(new TSpTBXSeparatorItem(this));
  URLFormItem(this, smTitleTools, u"Get Meta Description", [this] { GetMetaDescription(); });

  tbHeader = Place<TSpTBXToolbar>(HdrHlpPanel, this, 142, 70, 200, 26);
  tbHeader->SetName("tbURLHeader");
  if (dm != nullptr) tbHeader->SetImages(dm->ImageListSmall);
  TBXSubmenuItem31 = new TSpTBXSubmenuItem(this);
  TBXSubmenuItem31->SetName("TBXSubmenuItem31");
  TBXSubmenuItem31->SetCaption(u"Not Flagged");
  // The entries are made at opening time, so markers edited since the last opening show up.
  TBXSubmenuItem31->OnPopup = [this](TObject*) { TBXSubmenuItem31Popup(); };
  tbHeader->Items()->Add(TBXSubmenuItem31);
  smRating = new TSpTBXSubmenuItem(this);
  smRating->SetName("smRating");
  smRating->SetCaption(u"Rating");
  tbHeader->Items()->Add(smRating);
  // The value is captured by copy for each entry. RatingClick writes it into the percentage field,
  // which is what gets saved; "Unrated" is stored as 0.
  for (Integer rating : {100, 90, 80, 70, 60, 50, 40, 30, 20, 10, 1})
    URLFormItem(this, smRating, UTF8Decode(IntToStr(rating)) + u" %", [this, rating] { RatingClick(rating); });
  URLFormItem(this, smRating, u"Unrated", [this] { RatingClick(0); });
  btnEditFlags = Place<TButton>(HdrHlpPanel, this, 346, 70, 28, 24);
  btnEditFlags->SetName("btnEditFlags");
  btnEditFlags->SetCaption(u"...");
  btnEditFlags->SetHint(u"Edit Flag Markers");
  btnEditFlags->OnClick = [this](TObject*) {
    if (dm == nullptr || !dm->Table("FlagMarkers").GetActive()) return;
    if (dm->CommandWindows != nullptr) dm->CommandWindows->ShowManager(mkFlagMarkers);
    // The markers may have been changed in the manager, so the cache is refreshed before SetFlag
    // takes the caption and picture again. The chosen id stays the same, hence no modified mark.
    dm->CacheFlagMarkers();
    SetFlag(static_cast<Integer>(TBXSubmenuItem31->Tag()));
  };
  RzMultiEdit1 = Place<TEdit>(HdrHlpPanel, this, 380, 70, 50, 24);
  RzMultiEdit1->SetName("RzMultiEdit1");
  // The text is set before the handler is attached, so the starting value doesn't count as a
  // change.
  RzMultiEdit1->SetText(u"0");
  RzMultiEdit1->OnChange = [this](TObject*) { DataChanged(); };
  Place<TLabel>(HdrHlpPanel, this, 434, 74, 20, 18)->SetCaption(u"%");
  eb_ItemFolder = Place<TButton>(HdrHlpPanel, this, 142, 98, 376, 24);
  eb_ItemFolder->SetName("eb_ItemFolder");
  eb_ItemFolder->SetCaption(u"Choose folder");
  eb_ItemFolder->OnClick = [this](TObject*) { eb_ItemFolderClick(); };
  pmFolder = new TSpTBXPopupMenu(this);
  // The menu is empty until it opens; eb_ItemFolderPopup fills it then.
  pmFolder->Items()->OnPopup = [this](TObject*) { eb_ItemFolderPopup(); };

  RecordTabs = Place<TplixTabset>(this, this, 0, 124, 524, 24);
  RecordTabs->SetName("RecordTabs");
  RecordTabs->SetAlign(alTop);
  RecordTabs->SetTabStyle(tsSingleSlant);
  for (const char16_t* caption : {u"&General Details", u"&Comments and Description"})
    RecordTabs->AdvTabs()->Add()->SetCaption(caption);
  // The first tab is chosen before OnChange is attached. The handler switches PanelGeneral and
  // PanelNotes, which BuildGeneral has yet to make.
  RecordTabs->SetTabIndex(0);
  RecordTabs->OnChange = [this](TObject*, Integer NewTab, bool& Allow) {
    Allow = true;
    RecordTabsChange(NewTab);
  };
}

void TURLForm::BuildGeneral() {
  PanelGeneral = Place<TPanel>(this, this, 0, 148, 524, 287);
  PanelGeneral->SetName("PanelGeneral");
  PanelGeneral->SetCaption(u"");
  // Places a label and its field as a pair: the field starts 84 pixels right of the label, and the
  // label sits 4 lower to line up with the text. With Left 8 and Width 160 the field runs from 92
  // to 252.
  auto edit = [this](const char16_t* Label, Integer Left, Integer Top, Integer Width, Integer MaxLength) {
    Place<TLabel>(PanelGeneral, this, Left, Top + 4, 80, 18)->SetCaption(Label);
    auto* e = Place<TEdit>(PanelGeneral, this, Left + 84, Top, Width, 24);
    e->SetMaxLength(MaxLength);
    e->OnChange = [this](TObject*) { DataChanged(); };
    return e;
  };
  RzMultiEdit6 = edit(u"Username", 8, 8, 160, 64);
  RzMultiEdit6->SetName("RzMultiEdit6");
  RzMultiEdit7 = edit(u"Password", 8, 36, 160, 64);
  RzMultiEdit7->SetName("RzMultiEdit7");
  RzMultiEdit8 = edit(u"Reference", 8, 64, 160, 64);
  RzMultiEdit8->SetName("RzMultiEdit8");
  // The order here is the order of made[] below; a row moved here must move in the four
  // assignments after the loop as well.
  const std::array<std::pair<const char16_t*, const char*>, 4> dates = {
      {{u"Date added", "RzMultiEdit3"}, {u"Last visited", "RzMultiEdit10"}, {u"Last Check", "cxDateEdit1"},
       {u"Expires On", "cxDateEdit2"}}};
  std::array<TMFNullDateEdit*, 4> made{};
  for (std::size_t i = 0; i < dates.size(); ++i) {
    // Rows are 28 pixels apart: 8, 36, 64 and 92, the first three level with the fields on the
    // left.
    const Integer top = 8 + static_cast<Integer>(i) * 28;
    Place<TLabel>(PanelGeneral, this, 262, top + 4, 76, 18)->SetCaption(dates[i].first);
    auto* d = Place<TMFNullDateEdit>(PanelGeneral, this, 340, top, 130, 24);
    d->SetName(dates[i].second);
    d->SetShowsTime(true);
    d->OnChange = [this](TObject*) { DataChanged(); };
    made[i] = d;
    // Clear, Now and Today, as one small button row beside the edit.
    auto* tools = Place<TSpTBXToolbar>(PanelGeneral, this, 472, top, 48, 24);
    auto* menu = new TSpTBXSubmenuItem(this);
    menu->SetCaption(u"...");
    tools->Items()->Add(menu);
    // The edit's pointer is captured by copy, since the loop variable is gone by the time the
    // entry is clicked.
    URLFormItem(this, menu, u"Clear", [d] { d->SetValue(0); });
    URLFormItem(this, menu, u"Now", [d] { d->SetNow(); });
    URLFormItem(this, menu, u"Today", [d] { d->SetToday(); });
  }
  RzMultiEdit3 = made[0];
  RzMultiEdit10 = made[1];
  cxDateEdit1 = made[2];
  cxDateEdit2 = made[3];
  TBXSpinEditItem1 = edit(u"Visits", 8, 120, 80, 10);
  TBXSpinEditItem1->SetName("TBXSpinEditItem1");
  // The handler is already attached here, so this may set Modified; DoShow clears it before the
  // user can act.
  TBXSpinEditItem1->SetText(u"1");
  Place<TLabel>(PanelGeneral, this, 8, 152, 80, 18)->SetCaption(u"Status");
  tbStatus = Place<TSpTBXToolbar>(PanelGeneral, this, 92, 148, 300, 24);
  tbStatus->SetName("tbURLStatus");
  cbStatus = new TSpTBXSubmenuItem(this);
  cbStatus->SetName("cbStatus");
  cbStatus->SetCaption(u"Not Checked");
  cbStatus->OnPopup = [this](TObject*) { cbStatusPopup(); };
  tbStatus->Items()->Add(cbStatus);
  btnCheckStatus = Place<TButton>(PanelGeneral, this, 396, 148, 120, 24);
  btnCheckStatus->SetName("btnCheckStatus");
  btnCheckStatus->SetCaption(u"Check");
  btnCheckStatus->SetHint(u"Check connection status of URL");
  btnCheckStatus->OnClick = [this](TObject*) { CheckStatusClick(); };
  RzMultiEdit9 = edit(u"Keywords", 8, 180, 424, 64);
  RzMultiEdit9->SetName("RzMultiEdit9");
  RzMultiEdit5 = edit(u"Email", 8, 208, 390, 128);
  RzMultiEdit5->SetName("RzMultiEdit5");
  btnMail = Place<TButton>(PanelGeneral, this, 486, 208, 30, 24);
  btnMail->SetName("btnMail");
  btnMail->SetCaption(u"@");
  btnMail->OnClick = [this](TObject*) {
    const AnsiString mail = UTF8Encode(RzMultiEdit5->Text());
    if (dm != nullptr && !mail.empty() && !dm->ExecuteLinkURL(mail, 1001)) dm->OpenURLInBrowserWindow(mail, 1001);
  };
  // A field that receives the focus makes itself visible: the general tab comes forward, and
  // hidden details are unfolded (Tag 1 on plixButton1 means hidden). plixButton1 is made later, in
  // BuildBottom, which is fine because the handler runs on entering a field.
  for (TWinControl* field : std::initializer_list<TWinControl*>{RzMultiEdit6, RzMultiEdit7, RzMultiEdit8,
                                                                 TBXSpinEditItem1, RzMultiEdit9, RzMultiEdit5})
    field->OnEnter = [this](TObject*) {
      if (RecordTabs->TabIndex() != 0) RecordTabs->SetTabIndex(0);
      if (plixButton1->Tag() == 1) SetDetailsShown(true);
    };

  // Lies on the same rectangle as PanelGeneral; RecordTabsChange and SetDetailsShown keep at most
  // one of the two visible.
  PanelNotes = Place<TPanel>(this, this, 0, 148, 524, 287);
  PanelNotes->SetName("PanelNotes");
  PanelNotes->SetCaption(u"");
  PanelNotes->SetVisible(false);
  // A failure to make the notes editor does not stop the bookmark editor. NotesPane then stays
  // null, and SaveBookmark leaves the stored Comments untouched.
  try {
    NotesPane = new TNoteEditForm(this);
  } catch (const std::exception&) {
    NotesPane = nullptr;
  }
  if (NotesPane != nullptr) {
    // Asks for the call to Notification that clears the pointer if the pane is freed elsewhere.
    NotesPane->FreeNotification(this);
    NotesPane->DockInto(PanelNotes);
    NotesPane->EditorMode = 0;
    NotesPane->Show();
  }
}

void TURLForm::BuildBottom() {
  PanelBottom = Place<TPanel>(this, this, 0, 435, 524, 40);
  PanelBottom->SetName("PanelBottom");
  PanelBottom->SetCaption(u"");
  PanelBottom->SetAlign(alBottom);
  btnHelp = Place<TButton>(PanelBottom, this, 6, 8, 60, 26);
  btnHelp->SetName("btnHelp");
  btnHelp->SetCaption(u"&Help");
  btnHelp->OnClick = [](TObject*) {
    if (dm != nullptr) dm->ShowHelpTopic("Managing Bookmarks");
  };
  lblCreated = Place<TLabel>(PanelBottom, this, 72, 4, 200, 16);
  lblCreated->SetName("lblCreated");
  lblCreated->Font()->SetSize(8);
  lblCreated->SetCaption(u"");
  lblModified = Place<TLabel>(PanelBottom, this, 72, 20, 200, 16);
  lblModified->SetName("lblModified");
  lblModified->Font()->SetSize(8);
  lblModified->SetCaption(u"");
  plixButton1 = Place<TButton>(PanelBottom, this, 280, 8, 56, 26);
  plixButton1->SetName("plixButton1");
  plixButton1->SetCaption(u"Less");
  plixButton1->SetHint(u"Show less details");
  // The Tag records the state: 1 while details are hidden, 0 while shown. Passing "Tag is 1" as
  // the wish to show them makes this a toggle.
  plixButton1->OnClick = [this](TObject*) { SetDetailsShown(plixButton1->Tag() == 1); };
  OkButton = Place<TButton>(PanelBottom, this, 344, 8, 84, 26);
  OkButton->SetName("OkButton");
  OkButton->SetCaption(u"&Save");
  // Enter triggers this button, and Esc triggers the one made next through SetCancel.
  OkButton->SetDefault(true);
  OkButton->OnClick = [this](TObject*) { actSaveExecute(); };
  CancelButton = Place<TButton>(PanelBottom, this, 434, 8, 84, 26);
  CancelButton->SetName("CancelButton");
  CancelButton->SetCaption(u"&Cancel");
  CancelButton->SetCancel(true);
  CancelButton->OnClick = [this](TObject*) { Close(); };
}

// The order must match the column lists in LoadBookmark and SaveBookmark: SubmitDate, LastVisit,
// LastCheck, ExpiryDate. Swapping two entries here would silently swap their dates in the table.
std::array<TMFNullDateEdit*, 4> TURLForm::DateEdits() const {
  return {RzMultiEdit3, RzMultiEdit10, cxDateEdit1, cxDateEdit2};
}

// ============================================================================
// small setters
// ============================================================================

Integer TURLForm::Number(const TEdit* Edit, Integer Max) const {
  // Truncated to a whole number, as the spin edits store it.
  double value = 0;
  // stod reads a leading number and throws when there is none or it is too large; both end as 0.
  // With Max 100, "85.9" gives 85, "12abc" gives 12, "150" gives 100, and "-3" gives 0.
  try {
    value = std::stod(UTF8Encode(Trim(Edit->Text())));
  } catch (const std::exception&) {
    value = 0;
  }
  // Written as a negated test so that a value that is not a number fails it too.
  if (!(value > 0)) return 0;
  // The limit is checked before the cast, which keeps the cast within the range of Integer.
  return value >= Max ? Max : static_cast<Integer>(value);
}

void TURLForm::SetFolder(Integer FolderId) {
  // The Tag is the chosen folder that gets saved; the caption is for display. This does not mark
  // the window modified, so handlers acting for the user do that themselves.
  eb_ItemFolder->SetTag(FolderId);
  eb_ItemFolder->SetCaption(FolderId > 0 && dm != nullptr ? dm->GetFolderName(FolderId) : WideString(u"Choose folder"));
}

void TURLForm::SetFlag(Integer FlagId) {
  // As with the folder, the Tag is what gets saved, and the caller marks the change. Id 0 means no
  // flag, and picture index -1 shows none.
  TBXSubmenuItem31->SetTag(FlagId);
  if (FlagId != 0 && dm != nullptr) {
    TBXSubmenuItem31->SetCaption(dm->GetFlagName(FlagId, true));
    TBXSubmenuItem31->SetImageIndex(dm->GetFlagImageIndex(FlagId));
  } else {
    TBXSubmenuItem31->SetCaption(u"Not Flagged");
    TBXSubmenuItem31->SetImageIndex(-1);
  }
}

void TURLForm::SetStatus(Integer Code) {
  // Accepts codes outside the status table as well: the Tag keeps the code, and no menu entry is
  // checked for it.
  cbStatus->SetTag(Code);
  cbStatus->SetCaption(UTF8Decode(HttpStatusText(Code)));
}

void TURLForm::DataChanged() {
  // Changes made while the window fills itself from a row or a request are not the user's and are
  // ignored.
  if (!Loading) Modified = true;
}

bool TURLForm::HasThumbnail() const { return Image321->Picture()->Width() > 0 && Image321->Picture()->Height() > 0; }

void TURLForm::ShowThumbnail() {
  // Clearing the picture also makes HasThumbnail false, as it judges by the size of the shown
  // picture.
  if (Thumbnail == nullptr) {
    Image321->Picture()->SetGraphic(nullptr);
    return;
  }
  TBitmap shown;
  Thumbnail->AssignToBitmap(shown);
  Image321->Picture()->SetGraphic(&shown);
}

// ============================================================================
// loading, a new bookmark, saving
// ============================================================================

bool TURLForm::LoadBookmark() {
  // True here means "nothing to load", not "loaded": a new bookmark has no row yet. False is kept
  // for a row that can't be found, upon which the opener deletes the window.
  if (BookmarkId < 0 || dm == nullptr) return true;
  TPlixDBTable& t = dm->Table("Bookmarks");
  if (!t.GetActive() || !t.Locate("id", Variant(BookmarkId), {})) {
    // Gone meanwhile: the editor closes without a question.
    Modified = false;
    if (NotesPane != nullptr) NotesPane->SetIsModified(false);
    return false;
  }
  Loading = true;
  SetFolder(t.GetInteger("FolderId"));
  edTitle->SetText(t.GetWideString("Title"));
  edURL->SetText(t.GetWideString("URL"));
  const TDateTime submitted = t.GetDateTime("SubmitDate");
  const TDateTime changed = t.GetDateTime("LastModificationTime");
  // A TDateTime counts days from 30 December 1899. Values up to 1 are taken for "no date", here
  // and in the date fields below.
  if (submitted > 1) lblCreated->SetCaption(UTF8Decode(URLFormStamp("Created on", submitted)));
  if (changed > 1) lblModified->SetCaption(UTF8Decode(URLFormStamp("Modified on", changed)));
  const char* columns[4] = {"SubmitDate", "LastVisit", "LastCheck", "ExpiryDate"};
  const auto edits = DateEdits();
  for (std::size_t i = 0; i < 4; ++i) {
    const TDateTime value = t.GetDateTime(columns[i]);
    edits[i]->SetValue(value > 1 ? value : 0);
  }
  // A negative stored rating is shown as 0.
  const Integer rating = t.GetInteger("flag2");
  RzMultiEdit1->SetText(UTF8Decode(IntToStr(rating >= 0 ? rating : 0)));
  // The visit counter lives in flag3, next to the rating in flag2 and the flag marker in flag1.
  TBXSpinEditItem1->SetText(UTF8Decode(IntToStr(t.GetInteger("flag3"))));
  RzMultiEdit5->SetText(t.GetWideString("Email"));
  // The field labelled "Keywords" is kept in ContactName, and "Reference" in Username2.
  // SaveBookmark uses the same pairs, so the two methods must change together.
  RzMultiEdit9->SetText(t.GetWideString("ContactName"));
  RzMultiEdit6->SetText(t.GetWideString("Username"));
  RzMultiEdit8->SetText(t.GetWideString("Username2"));
  RzMultiEdit7->SetText(t.GetWideString("Password"));
  SetStatus(t.GetInteger("Status"));
  SetFlag(t.GetInteger("flag1"));
  // An empty column is not handed to the pane, which simply keeps its fresh, empty content.
  if (NotesPane != nullptr && !t.GetWideString("Comments").empty()) NotesPane->LoadContentFromField(&t, "Comments");
  AnsiString thumb;
  // Without a blob the byte string stays empty; ShowThumbnail copes with a picture that could not
  // be made.
  if (std::unique_ptr<TStream> blob = t.CreateBlobStream("ThumbImage", TPlixDBTable::bsRead);
      blob != nullptr && blob->Size() > 0) {
    thumb.resize(static_cast<std::size_t>(blob->Size()));
    blob->SetPosition(0);
    blob->ReadBuffer(thumb.data(), static_cast<Int64>(thumb.size()));
  }
  Thumbnail = JpegFromBytes(thumb);
  ShowThumbnail();
  // Loading ends once the last field is filled. The pane's flag is cleared as well, since loading
  // its text may have set it.
  Loading = false;
  Modified = false;
  if (NotesPane != nullptr) NotesPane->SetIsModified(false);
  return true;
}

void TURLForm::InitNewBookmark() {
  if (dm == nullptr) return;
  // The folder used last is proposed; without one the button keeps "Choose folder", and
  // SaveBookmark will ask.
  if (dm->DatabaseState.LastBookmarkFolderId > 0) SetFolder(dm->DatabaseState.LastBookmarkFolderId);
  RzMultiEdit7->SetPasswordChar(u'\0');
  const AnsiString capture = dm->Folders().ProgramFolder + "LastCapture.bmp";
  std::error_code error;
  // A capture left in the program folder becomes the thumbnail of the next new bookmark. The file
  // is then removed, so that it serves once. The calls with an error code don't throw when the
  // file can't be reached.
  if (std::filesystem::exists(capture, error)) {
    LoadThumbnailFromFile(capture);
    std::filesystem::remove(capture, error);
  }
}

void TURLForm::actSaveExecute() {
  const WideString url = edURL->Text();
  // The stub counts as empty. The window stays open with the cursor in the address field.
  if (url.empty() || url == URLFormEmptyURL) {
    URLFormSay(TDataModuleMessage::Error, u"Please enter the URL address.");
    if (edURL->CanFocus()) edURL->SetFocus();
    return;
  }
  // Both flags are cleared ahead of closing, so FormCloseQuery has nothing to ask. That also
  // covers the Close inside SaveBookmark when the database is gone.
  Modified = false;
  if (NotesPane != nullptr) NotesPane->SetIsModified(false);
  if (SaveBookmark()) Close();
}

bool TURLForm::SaveBookmark() {
  // The editor can outlive the database connection, as it is a window of its own. There is nothing
  // left to save to, so it closes itself.
  if (dm == nullptr || !dm->VxOrg().GetConnected()) {
    URLFormSay(TDataModuleMessage::Error, u"Unable to save this record because the database has been closed.");
    Modified = false;
    Close();
    return false;
  }
  // A bookmark must have a folder. Cancelling the choice returns -1 and ends the save before the
  // table is touched.
  if (eb_ItemFolder->Tag() < 1) {
    const Integer chosen = dm->ChooseFolder(1100, 1101, -1);
    if (chosen == -1) return false;
    SetFolder(chosen);
  }
  TPlixDBTable& t = dm->Table("Bookmarks");
  // Locate also moves the table to the row that Edit changes below. If the row was deleted
  // meanwhile, the user may keep the entries as a new record; resetting BookmarkId to -1 leads
  // into the adding branch.
  if (BookmarkId >= 0 && !t.Locate("id", Variant(BookmarkId), {})) {
    if (URLFormAsk(u"Unable to save this record because it no longer exists in the database. Would you like to "
                   u"save it as a new record?",
                   u"&Save as New", u"&Cancel") != mrFirstButton)
      return false;
    BookmarkId = -1;
  }
  // Kept in a constant because BookmarkId receives the new id further down, while the link and the
  // index call still need to know which case this was.
  const bool adding = BookmarkId < 0;
  if (adding) {
    t.Append();
    // The entry's GUID and creation time are written when the row is added and stay as they are on
    // later saves.
    t.SetWideString("EntryID", UTF8Decode(CreateGUIDText()));
    t.SetDateTime("CreationDate", Now());
  } else {
    t.Edit();
  }
  try {
    // From here to Post the table is in edit or insert state; anything that throws goes through
    // the Cancel below.
    t.SetInteger("FolderId", static_cast<Integer>(eb_ItemFolder->Tag()));
    t.SetWideString("Title", edTitle->Text());
    t.SetWideString("URL", edURL->Text());
    const char* columns[4] = {"SubmitDate", "LastVisit", "LastCheck", "ExpiryDate"};
    const auto edits = DateEdits();
    for (std::size_t i = 0; i < 4; ++i) {
      const TDateTime value = edits[i]->Value();
      // Values up to 1 are stored as 0, the same threshold LoadBookmark uses when reading.
      t.SetDateTime(columns[i], value > 1 ? value : 0);
    }
    // The percentage is capped at 100; the visit count may go up to the largest 32-bit integer.
    t.SetInteger("flag2", Number(RzMultiEdit1, 100));
    t.SetInteger("flag3", Number(TBXSpinEditItem1, 2147483647));
    const Integer flag = static_cast<Integer>(TBXSubmenuItem31->Tag());
    t.SetInteger("flag1", flag >= 1 ? flag : 0);
    t.SetWideString("Email", RzMultiEdit5->Text());
    t.SetWideString("ContactName", RzMultiEdit9->Text());
    t.SetWideString("Username", RzMultiEdit6->Text());
    t.SetWideString("Username2", RzMultiEdit8->Text());
    t.SetWideString("Password", RzMultiEdit7->Text());
    t.SetInteger("Status", static_cast<Integer>(cbStatus->Tag()));
    t.SetInteger("Imageformat", 0);
    if (NotesPane != nullptr) {
      TMemoryStream stream;
      WideString notes;
      if (NotesPane->SaveContentToStream(stream)) {
        AnsiString bytes(static_cast<std::size_t>(stream.Size()), '\0');
        // Writing left the position at the end, so the stream is rewound before its bytes are read
        // back.
        stream.SetPosition(0);
        if (!bytes.empty()) stream.ReadBuffer(bytes.data(), static_cast<Int64>(bytes.size()));
        notes = UTF8Decode(bytes);
      }
      t.SetWideString("Comments", notes);
    }
    {
      // Needs both the shown picture and its JPEG. After RemoveImage neither is there, and an
      // empty blob is written.
      const AnsiString thumb = HasThumbnail() && Thumbnail != nullptr ? JpegBytes(*Thumbnail) : AnsiString();
      if (std::unique_ptr<TStream> blob = t.CreateBlobStream("ThumbImage", TPlixDBTable::bsWrite)) {
        // Emptied first, so that a shorter picture leaves no tail of the old one and a removed
        // picture leaves nothing.
        blob->SetSize(0);
        if (!thumb.empty()) blob->WriteBuffer(thumb.data(), static_cast<Int64>(thumb.size()));
        t.LoadBlobFromStream("ThumbImage", blob.get());
      }
    }
    t.SetDateTime("LastModificationTime", Now());
    // The old index time does not outlive the new content; it is reset on each save.
    t.SetDateTime("LastIndexTime", 0);
    t.Post();
  } catch (...) {
    // Takes the table, which other code shares, out of its edit state and drops the half-written
    // row. The error goes on to the caller, and none of the steps after Post run.
    t.Cancel();
    throw;
  }
  if (dm->Hooks.MarkTableChanged) dm->Hooks.MarkTableChanged("Bookmarks", Now());
  if (adding) {
    // The id of a new row is known after Post, so it is read here. From now on the window edits
    // that row, and a further save would not add another.
    BookmarkId = t.GetInteger("id");
    dm->DatabaseState.CurrentBookmarkID = BookmarkId;
    // The link asked for by the opener is written along with the first save, when the bookmark has
    // an id to link to. Saving an existing row adds none.
    if (LinkFromType != 0 && BookmarkId > 0) {
      dm->AddLink(LinkFromType, LinkFromId, 31000, BookmarkId);
    }
  }
  if (dm->Settings.IndexBuildMode == 1 && dm->Hooks.IndexRecordText)
    dm->Hooks.IndexRecordText("Bookmarks", BookmarkId, !adding);
  // The section window may not exist. If it does, its tree is refreshed and the saved bookmark is
  // selected in its list.
  if (BookmarksForm != nullptr) {
    TVirtualStringTree* tree = BookmarksForm->vstTree;
    if (tree->FocusedNode() != nullptr) dm->RefreshNavigationTree(tree, tree->FocusedNode());
    dm->SelectBookmarkNode(BookmarksForm->vstList, BookmarkId);
  }
  dm->SectionAccessPanelHide(nullptr, nullptr);
  Modified = false;
  return true;
}

void TURLForm::FormCloseQuery(bool& CanClose) {
  CanClose = true;
  // The pane tracks its own edits, so both flags are asked.
  const bool modified = Modified || (NotesPane != nullptr && NotesPane->IsModified());
  if (modified && URLFormAsk(u"This URL hasn't been saved. Do you want to cancel your changes to this item.",
                             u"&Cancel Changes", u"Do &Not Cancel") != mrFirstButton) {
    // Anything but the first button keeps the window and its entries. The early return also leaves
    // the stored settings unchanged.
    CanClose = false;
    return;
  }
  // Cleared so that a second query on the way out does not ask again.
  Modified = false;
  if (NotesPane != nullptr) NotesPane->SetIsModified(false);
  WriteWindowSettings();
}

// ============================================================================
// handlers
// ============================================================================

void TURLForm::ActionList1Update() {
  const WideString url = edURL->Text();
  // Buttons follow the text they act on. Save stays enabled even without an address, because
  // actSaveExecute explains what is missing.
  btnMail->SetEnabled(!RzMultiEdit5->Text().empty());
  btnCheckStatus->SetEnabled(URLFormUsableURL(url));
  btnOpenURL->SetEnabled(URLFormUsableURL(url));
  btnResetURL->SetEnabled(url != URLFormEmptyURL);
  OkButton->SetEnabled(true);
}

void TURLForm::RecordTabsChange(Integer NewTab) {
  // Tab 0 is the general page and tab 1 the notes; another index would hide both.
  PanelGeneral->SetVisible(NewTab == 0);
  PanelNotes->SetVisible(NewTab == 1);
}

void TURLForm::SetDetailsShown(bool Shown) {
  if (!Shown) {
    // The height must be noted before the window shrinks. At design size 475 is remembered, the
    // window drops to 124 + 40 = 164, and showing the details again brings back 475.
    LastFullClientHeight = ClientHeight();
    SetClientHeight(HdrHlpPanel->Height() + PanelBottom->Height());
    plixButton1->SetHint(u"Show more details");
    plixButton1->SetCaption(u"More");
    plixButton1->SetTag(1);
  } else {
    SetClientHeight(LastFullClientHeight);
    plixButton1->SetHint(u"Show less details");
    plixButton1->SetCaption(u"Less");
    plixButton1->SetTag(0);
  }
  // The pages follow the current tab when shown, so unfolding returns to the page that was open.
  RecordTabs->SetVisible(Shown);
  PanelGeneral->SetVisible(Shown && RecordTabs->TabIndex() == 0);
  PanelNotes->SetVisible(Shown && RecordTabs->TabIndex() == 1);
}

void TURLForm::eb_ItemFolderClick() {
  if (dm == nullptr) return;
  // With the setting off the menu opens below the button; with it on the folder dialog is used. A
  // negative choice means cancelled and changes nothing.
  if (!dm->Settings.PreferFolderPopup) {
    const TPoint at = eb_ItemFolder->ClientToScreen(TPoint{0, eb_ItemFolder->Height()});
    pmFolder->Popup(at.X, at.Y);
    return;
  }
  const Integer chosen = dm->ChooseFolder(1100, 1101, static_cast<Integer>(eb_ItemFolder->Tag()));
  if (chosen < 0) return;
  SetFolder(chosen);
  Modified = true;
}

void TURLForm::eb_ItemFolderPopup() {
  if (dm == nullptr) return;
  // Covers a menu opened by another way than the button while the dialog is preferred.
  // eb_ItemFolderClick then goes to its dialog branch and doesn't open this menu again, so the two
  // can't call each other endlessly.
  if (dm->Settings.PreferFolderPopup) {
    pmFolder->Items()->Clear();
    eb_ItemFolderClick();
    return;
  }
  FillBookmarkFolderMenu(*dm, this, pmFolder->Items(), 0, [this](Integer FolderId) {
    if (FolderId < 0) return;
    SetFolder(FolderId);
    Modified = true;
  });
}

void TURLForm::TBXSubmenuItem31Popup() {
  // Built afresh each time; without the clearing, every opening would add the entries once more.
  TBXSubmenuItem31->Clear();
  if (dm == nullptr) return;
  if (dm->actLaunchFlagMarkers != nullptr) {
    auto* markers = new TSpTBXItem(this);
    markers->SetAction(dm->actLaunchFlagMarkers);
    TBXSubmenuItem31->Add(markers);
  }
  TBXSubmenuItem31->Add(new TSpTBXSeparatorItem(this));
  // SetFlag raises no change event, so the handler marks the change itself.
  URLFormItem(this, TBXSubmenuItem31, u"Not Flagged", [this] { SetFlag(0); DataChanged(); })->SetTag(0);
  // A query of its own reads the markers in order without moving the cursor of the shared table.
  TPlixDBQuery query(&dm->VxOrg());
  query.SetDatabaseName(dm->VxOrg().DatabaseName());
  query.GetSQL().SetText(u"SELECT * FROM FlagMarkers ORDER BY Position;");
  query.Open();
  const Integer current = static_cast<Integer>(TBXSubmenuItem31->Tag());
  for (query.First(); !query.GetEof(); query.Next()) {
    const Integer id = query.GetInteger("id");
    // A single & in a caption would underline the next letter, so it is doubled: "R&D" is passed
    // as "R&&D" and reads "R&D".
    WideString caption = StringReplace(query.GetWideString("Name"), u"&", u"&&", rfReplaceAll);
    if (query.GetInteger("ShowOnHomePage") != 0) caption += u" [On Home Page]";
    TSpTBXItem* item = URLFormItem(this, TBXSubmenuItem31, caption, [this, id] {
      SetFlag(id);
      DataChanged();
    });
    item->SetTag(id);
    item->SetImageIndex(dm->GetFlagImageIndex(id));
    // The marker in use stands out as the menu's default entry.
    if (id == current) item->SetOptions({tboDefault});
  }
  TBXSubmenuItem31->Add(new TSpTBXSeparatorItem(this));
  URLFormItem(this, TBXSubmenuItem31, u"Cancel", {});
}

void TURLForm::cbStatusPopup() {
  // Rebuilt at each opening, so that the check mark follows the current code. Captions read like
  // "Not Found (404)".
  cbStatus->Clear();
  const Integer current = static_cast<Integer>(cbStatus->Tag());
  for (const TBookmarkStatus& status : URLFormStatuses) {
    TSpTBXItem* item =
        URLFormItem(this, cbStatus, WideString(status.Text) + u" (" + UTF8Decode(IntToStr(status.Code)) + u")",
                    [this, code = status.Code] {
                      SetStatus(code);
                      DataChanged();
                    });
    item->SetTag(status.Code);
    item->SetChecked(status.Code == current);
  }
  cbStatus->Add(new TSpTBXSeparatorItem(this));
  URLFormItem(this, cbStatus, u"Cancel", {});
}

void TURLForm::RatingClick(Integer Rating) {
  // Modified is set directly, so the click counts even if the text was the same before.
  RzMultiEdit1->SetText(UTF8Decode(IntToStr(Rating)));
  Modified = true;
}

void TURLForm::CheckStatusClick() {
  WideString url = edURL->Text();
  if (url.empty() || url == URLFormEmptyURL) {
    URLFormSay(TDataModuleMessage::Error, u"First enter the URL address.");
    if (edURL->CanFocus()) edURL->SetFocus();
    return;
  }
  if (url.find(u"://") == WideString::npos) url = u"http://" + url;
  if (dm == nullptr) return;
  // Draws the window before the fetch, which has to return before this method can go on.
  Repaint();
  const AnsiString address = UTF8Encode(url);
  const Integer result = URLFormWebAddress(address) ? dm->FetchURL(address) : 0;
  SetStatus(result);
  cxDateEdit1->SetValue(Now());
}

void TURLForm::TitleDomainName() {
  const WideString name = BookmarkDomainTitle(edURL->Text());
  // An empty name means no domain was recognised; the title then stays as it is.
  if (!name.empty()) edTitle->SetText(name);
}

void TURLForm::TitleProperCaseWords() { edTitle->SetText(BookmarkProperCaseWords(edTitle->Text())); }
void TURLForm::TitleProperCase() { edTitle->SetText(BookmarkCapitalise(edTitle->Text())); }
void TURLForm::TitleTrimSpaces() { edTitle->SetText(BookmarkTrimSpaces(edTitle->Text())); }
void TURLForm::TitleClear() { edTitle->SetText(u""); }

void TURLForm::GetMetaDescription() {
  if (dm == nullptr || !URLFormWebAddress(UTF8Encode(edURL->Text()))) return;
  WideString description;
  // A failed fetch ends quietly, while a page with an empty description is reported. Both leave
  // the comments alone.
  if (!dm->GetPageMetaDescription(edURL->Text(), description)) return;
  if (description.empty()) {
    URLFormSay(TDataModuleMessage::Error, u"The description obtained was empty so the comments are left as they are.");
    return;
  }
  if (NotesPane == nullptr) return;
  // Plain text only: a page's text never goes through the format loaders.
  TplixRichViewEdit* edit = NotesPane->rve;
  // The description replaces the present comments and is not added to them. Format is needed after
  // the text is put in, as the rich view lays out its items there.
  edit->Clear();
  edit->AddNLW(description, 0, 0);
  edit->Format();
  // Marked by hand, because the text was placed by code. The notes tab then comes forward to show
  // the result.
  NotesPane->SetIsModified(true);
  RecordTabs->SetTabIndex(1);
  if (edit->CanFocus()) edit->SetFocus();
}

// ============================================================================
// the thumbnail
// ============================================================================

bool TURLForm::SetThumbnailFromBitmap(const TBitmap& Picture) {
  // Null means that no thumbnail could be made; the current one stays and callers don't mark a
  // change.
  std::unique_ptr<TBitmap> small = MakeThumbnail(Picture);
  if (small == nullptr) return false;
  if (dm != nullptr && dm->Dialogs != nullptr) dm->Dialogs->SetBusyCursor(true);
  // 35 is the JPEG quality used when no data module can supply the setting.
  const Integer quality = dm != nullptr ? dm->Settings.JpgThumbnailCapQuality : 35;
  Thumbnail = ThumbnailJpeg(*small, quality);
  // Shows the reduced bitmap directly, while Thumbnail holds the JPEG that will be saved. After
  // the next load the picture comes from the JPEG.
  Image321->Picture()->SetGraphic(small.get());
  if (dm != nullptr && dm->Dialogs != nullptr) dm->Dialogs->SetBusyCursor(false);
  return true;
}

bool TURLForm::LoadThumbnailFromFile(const AnsiString& FileName) {
  TPicture picture;
  // A file that can't be read returns false and leaves the current thumbnail in place.
  try {
    picture.LoadFromFile(FileName);
  } catch (const std::exception&) {
    return false;
  }
  if (picture.Graphic() == nullptr) return false;
  TBitmap bitmap;
  // Drawing the graphic onto a bitmap brings the different file formats to the one form
  // SetThumbnailFromBitmap takes.
  bitmap.SetSize(picture.Width(), picture.Height());
  bitmap.Canvas()->Draw(0, 0, picture.Graphic());
  return SetThumbnailFromBitmap(bitmap);
}

void TURLForm::RemoveImage() {
  // The JPEG and the shown picture go together, as SaveBookmark looks at both.
  Thumbnail.reset();
  Image321->Picture()->SetGraphic(nullptr);
  Modified = true;
}

void TURLForm::ReplaceImage() {
  if (dm == nullptr || dm->Dialogs == nullptr) return;
  TOpenDatabaseFileDialog dialog;
  dialog.Title = u"Open An Image";
  dialog.InitialFolder = dm->Settings.LastOpenPicturePath.empty()
                             ? UTF8Decode(dm->Folders().ProgramFolder + "Data")
                             : dm->Settings.LastOpenPicturePath;
  dialog.Filter = u"Images (*.jpg;*.jpeg;*.png;*.bmp;*.gif)|*.jpg;*.jpeg;*.png;*.bmp;*.gif";
  std::vector<WideString> files;
  if (!dm->Dialogs->AskOpenFiles(dialog, files) || files.empty()) return;
  // The folder is remembered even if the chosen file turns out to be unreadable.
  dm->Settings.LastOpenPicturePath = UTF8Decode(std::filesystem::path(UTF8Encode(files.front())).parent_path().string());
  if (LoadThumbnailFromFile(UTF8Encode(files.front()))) Modified = true;
}

void TURLForm::SaveImage() {
  if (dm == nullptr || dm->Dialogs == nullptr || Thumbnail == nullptr) return;
  TSaveFileDialog dialog;
  dialog.InitialFolder = dm->Settings.LastOpenPicturePath.empty()
                             ? UTF8Decode(dm->Folders().ProgramFolder + "Data")
                             : dm->Settings.LastOpenPicturePath;
  dialog.DefaultExtension = u"jpg";
  dialog.Filter = u"JPEG Image files (*.jpg)|*.jpg";
  dialog.FilterIndex = 1;
  WideString file;
  if (!dm->Dialogs->AskSaveFile(dialog, file) || file.empty()) return;
  // fmCreate replaces an existing file. What is written is the reduced JPEG, not the picture it
  // was made from.
  TFileStream out(UTF8Encode(file), fmCreate);
  Thumbnail->SaveToStream(out);
}

void TURLForm::PasteImage() {
  // The clipboard may change between this test and the copy, so a failure there is caught and ends
  // quietly.
  if (!Clipboard()->HasFormat(CF_BITMAP)) return;
  TBitmap picture;
  try {
    Clipboard()->AssignTo(&picture);
  } catch (const std::exception&) {
    return;
  }
  if (SetThumbnailFromBitmap(picture)) Modified = true;
}

void TURLForm::CaptureImage() {
  if (dm == nullptr) return;
  // Passed on as a variable, because the capture may change the choice. It is stored back even
  // when nothing was taken.
  bool minimise = dm->Settings.MinimiseOnScreenCapture;
  TBitmap picture;
  WideString reason;
  const bool taken = CaptureDesktopPicture({AskCapture, CaptureArea}, minimise, picture, reason);
  dm->Settings.MinimiseOnScreenCapture = minimise;
  if (!taken) {
    // An empty reason means there is nothing to report, so the method ends without a message.
    if (!reason.empty()) URLFormSay(TDataModuleMessage::Information, reason);
    return;
  }
  // A picture one pixel wide or high is not taken as a thumbnail.
  if (picture.Width() > 1 && picture.Height() > 1 && SetThumbnailFromBitmap(picture)) Modified = true;
}

// ============================================================================
// showing, closing, settings
// ============================================================================

void TURLForm::DoShow() {
  TWinMagnetForm::DoShow();
  RecordTabs->SetBackgroundColor(ShiftColor(ThemeBtnFace, -16));
  // The starting focus goes to the address if that is empty, otherwise to the title. The stub
  // counts as text here, so a new window starts in the title.
  if (edURL->Text().empty() && edURL->CanFocus())
    edURL->SetFocus();
  else if (edTitle->CanFocus())
    edTitle->SetFocus();
  ActionList1Update();
  // What the openers filled in before Show is the starting state. A window closed without further
  // changes is therefore not asked about.
  Loading = false;
  Modified = false;
  if (NotesPane != nullptr) NotesPane->SetIsModified(false);
}

void TURLForm::DoClose(TCloseAction& Action) {
  TWinMagnetForm::DoClose(Action);
  // Closing destroys the window, as each opening makes a new one. Pointers to it must not be used
  // after the close.
  Action = caFree;
}

void TURLForm::BringToFront() {
  // A minimised window is restored first; raising it alone would leave it on the taskbar.
  if (WindowState() == wsMinimized) SetWindowState(wsNormal);
  Show();
  TWinMagnetForm::BringToFront();
  if (CanFocus()) SetFocus();
}

void TURLForm::ReadWindowSettings() {
  if (dm == nullptr) return;
  TplixRegistry settings(dm->Folders().SettingsFileName());
  // Without a stored section the window keeps its design size and position.
  if (!settings.KeyExists(URLFormSettingsSection) || !settings.OpenKey(URLFormSettingsSection, false)) return;
  auto readInt = [&settings](const char* Key, Integer Value) {
    // A missing key falls back to the given value, so partly stored settings work too.
    return settings.ValueExists(Key) ? settings.ReadInteger(Key) : Value;
  };
  if (WindowState() != wsMaximized)
    SetBounds(readInt("MainWindow.Left", Left()), readInt("MainWindow.Top", Top()),
              readInt("MainWindow.Width", Width()), readInt("MainWindow.Height", Height()));
  const Integer hidden = readInt("plixButton1.tag", 0);
  LastFullClientHeight = readInt("LastFullClientHeight", LastFullClientHeight);
  // Kept for WriteWindowSettings, which stores this index again.
  FRecordTabsIndex = readInt("RecordTabs.index", 0);
  settings.CloseKey();
  RecordTabs->SetTabIndex(FRecordTabsIndex);
  // Called directly as well, so the pages match the tab even if setting the index raises no event.
  RecordTabsChange(RecordTabs->TabIndex());
  if (hidden == 1) {
    // Hiding remembers the height shown now; the stored one is the height to
    // come back to.
    const Integer full = LastFullClientHeight;
    SetDetailsShown(false);
    LastFullClientHeight = full;
  }
}

void TURLForm::WriteWindowSettings() {
  if (dm == nullptr) return;
  TplixRegistry settings(dm->Folders().SettingsFileName());
  if (!settings.OpenKey(URLFormSettingsSection, true)) return;
  // A maximised window writes no bounds, so the last normal ones stay stored.
  if (WindowState() == wsMaximized) {
    settings.WriteBool("MainWindow.Maximized", true);
  } else {
    settings.WriteInteger("MainWindow.Top", Top());
    settings.WriteInteger("MainWindow.Left", Left());
    settings.WriteInteger("MainWindow.Width", Width());
    settings.WriteInteger("MainWindow.Height", Height());
  }
  settings.WriteInteger("plixButton1.tag", static_cast<Integer>(plixButton1->Tag()));
  // With details hidden the client height is the shrunken one, so the remembered full height is
  // stored in its place.
  settings.WriteInteger("LastFullClientHeight", plixButton1->Tag() == 1 ? LastFullClientHeight : ClientHeight());
  // The record tab the editor opened with stays (the tab the user leaves
  // it on is not remembered).
  settings.WriteInteger("RecordTabs.index", FRecordTabsIndex);
  settings.CloseKey();
}

// ============================================================================
// opening
// ============================================================================

void OpenNewBookmarkEditor(const TNewBookmark& Bookmark) {
  if (dm == nullptr) return;
  // Owned by the application, and freed through DoClose when the user closes it.
  auto* form = new TURLForm(Application);
  form->Loading = true;
  form->edURL->SetText(Bookmark.URL);
  form->edTitle->SetText(Bookmark.Title);
  // Dates up to 1 and a visit count of 0 mean "not given"; the fields then keep their defaults, a
  // count of 1 among them.
  if (Bookmark.CreatedOn > 1) form->RzMultiEdit3->SetValue(Bookmark.CreatedOn);
  if (Bookmark.LastVisited > 1) form->RzMultiEdit10->SetValue(Bookmark.LastVisited);
  if (Bookmark.VisitCount > 0) form->TBXSpinEditItem1->SetText(UTF8Decode(IntToStr(Bookmark.VisitCount)));
  form->Loading = false;
  form->InitNewBookmark();
  form->Show();
}

namespace {

// Runs during static initialisation: the comma expression makes the three registrations and yields
// true. The shell can then open bookmark editors without calling this source by name.
[[maybe_unused]] const bool URLFormRegistered =
    (RegisterItemEditor(ekBookmark,
                        [](const TEditorRequest& Request) {
                          if (dm == nullptr) return false;
                          // A negative id asks for a new bookmark, which starts with the stub
                          // address and the current time.
                          if (Request.Id < 0) {
                            OpenNewBookmarkEditor(TNewBookmark{u"http://www.", u"", Now(), 0, 0});
                            return true;
                          }
                          auto* form = new TURLForm(Application);
                          form->BookmarkId = Request.Id;
                          // A row gone meanwhile: the editor closes at once.
                          if (!form->LoadBookmark()) {
                            // The window was not shown yet, so it is deleted directly instead of
                            // closed. True still tells the caller that the request was dealt with;
                            // false is kept for a missing data module.
                            delete form;
                            return true;
                          }
                          form->Show();
                          return true;
                        }),
     RegisterNewBookmarkEditor(&OpenNewBookmarkEditor),
     RegisterLinkedItemEditor(leBookmark,
                              [](const TPendingLink& Link) {
                                if (dm == nullptr) return;
                                auto* form = new TURLForm(Application);
                                // The source of the link is merely noted here. SaveBookmark writes
                                // the link once the new row has its id, so a cancelled editor
                                // leaves no link behind.
                                if (Link.WritesLink()) {
                                  form->LinkFromType = Link.SourceKind;
                                  form->LinkFromId = Link.SourceId;
                                }
                                form->edURL->SetText(u"http://www.");
                                form->InitNewBookmark();
                                form->Show();
                              }),
     true);

}  // namespace
