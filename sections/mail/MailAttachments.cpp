/*
 * Lists the file parts of the message shown in the reading pane and carries out the commands on
 * them. BuildControls wires the list, actions, toolbar and menus once; FillAttachmentsList then
 * rebuilds Rows and the list nodes together from the preview's parsed message, so a node's index
 * is also its index in Rows. A command takes the focused row, finds its message part through
 * PartIndex, and either shows the part from memory, writes it to this object's temporary folder,
 * or saves it where the user chooses. DeleteAllAttachments stands apart: it works on the messages
 * selected in the mail list and rewrites their stored bodies.
 */
#include "sections/mail/MailAttachments.h"

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <set>
#include <system_error>

#include "controls/PlixControls.h"
#include "controls/PlixSplitter.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/BlobBytes.h"
#include "datamodule/DataModuleDialogs.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/SectionWindows.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "platform/mime/IdMessage.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unicode.h"
#include "platform/rtl/Variant.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/toolbar/TBXPopup.h"
#include "platform/toolbar/TBXToolbars.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Graphics.h"
#include "platform/win/TempFiles.h"
#include "shell/BrowserForm.h"
#include "controls/plixTabset.h"
#include "sections/mail/MailListRows.h"
#include "sections/mail/MailPreview.h"
#include "sections/mail/uMailsForm.h"
#include "tools/dialogs/uImageViewForm.h"

namespace {

// The number of the right tested twice: when the delete action is updated and again when
// DeleteAllAttachments runs. Both must use the same number, or the action would be offered to
// users whom the command then turns away.
constexpr Integer MatRightDelete = 105;
// Pixels per row. The list's node height and the panel height are both computed from it, and
// PaintRow's fixed offsets for two lines of text assume about this much room.
constexpr Integer MatRowHeight = 30;
// Counted in UTF-16 units of the cleaned name, extension included.
constexpr std::size_t MatNameLimit = 200;

const char16_t* const MatVirusOpenText =
    u"Viruses are frequently transmitted as attachments. Are you sure you want to open this attachment?\r\n\r\n"
    u"Recommended action: Save attachment/s, check saved attachment/s with your virus checker before opening them.";
const char16_t* const MatVirusSaveText =
    u"Viruses are frequently transmitted as mail attachments. Are you sure you want to save this attachment?\r\n\r\n"
    u"Recommended action: Save attachment/s, check saved attachment/s with your virus checker before opening them.";
const char16_t* const MatVirusSaveAllText =
    u"Viruses are frequently transmitted as mail attachments. Are you sure you want to save these attachments?\r\n\r\n"
    u"Recommended action: Save attachment/s, check saved attachment/s with your virus checker before opening them.";

WideString MatNum(Int64 Value) { return UTF8Decode(IntToStr(Value)); }

// Gives the extension in lower case with its dot, so callers can compare it directly with their
// tables: "Photo.JPG" gives ".jpg" and "a.tar.gz" gives ".gz". A dot before the last slash belongs
// to a folder, so "a.b/c" gives an empty result.
WideString MatExtension(const WideString& Name) {
  const std::size_t dot = Name.rfind(u'.');
  const std::size_t slash = Name.find_last_of(u"/\\");
  if (dot == WideString::npos || (slash != WideString::npos && dot < slash)) return WideString();
  return WideLowerCase(Name.substr(dot));
}

void MatShow(TDataModuleMessage Kind, const WideString& Text) {
  if (dm != nullptr && dm->Dialogs != nullptr) dm->Dialogs->ShowMessage(Kind, Text);
}

// Without a dialog service the answer is mrThirdButton. The callers take only the first button, or
// the second when opening, as consent, so a question that cannot be asked counts as a refusal.
Integer MatAsk(TDataModuleMessage Kind, const WideString& Text, const std::vector<WideString>& Buttons) {
  return dm != nullptr && dm->Dialogs != nullptr ? dm->Dialogs->Ask(Kind, Text, Buttons) : mrThirdButton;
}

// The save warnings the user can switch off ("ConfirmSaveAttachments");
// switched off they count as yes.
bool MatConfirmSave(const WideString& Text) {
  // A reference, so the assignment below changes the setting itself. dm is not tested here; the
  // callers have to make sure that it exists first.
  bool& setting = dm->Settings.ConfirmSaveAttachments;
  if (!setting) return true;
  bool again = true;
  const Integer answer = dm->Dialogs != nullptr
                             ? dm->Dialogs->AskOnce(TDataModuleMessage::Warning, Text,
                                                    {u"&Save Attachment", u"&Cancel"}, again)
                             : mrThirdButton;
  // Stored whichever button was chosen. When no dialog could be shown, again is still true and the
  // setting keeps its value.
  setting = again;
  return answer == mrFirstButton;
}

void MatBusy(bool On) {
  if (dm != nullptr && dm->Dialogs != nullptr) dm->Dialogs->SetBusyCursor(On);
}

// The error_code overload reports trouble without throwing; a path that cannot be examined then
// counts as not existing.
bool MatExists(const AnsiString& Path) {
  std::error_code error;
  return std::filesystem::exists(Path.c_str(), error);
}

// Copies the part's decoded bytes to the path; false on any failure.
bool MatCopy(const TIdAttachment& Part, const AnsiString& Path) {
  try {
    Part.SaveToFile(Path);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// Keeps the trailing slash: "/home/a/b.txt" gives "/home/a/". A name without a slash gives an
// empty folder.
WideString MatFolderOf(const WideString& File) {
  const std::size_t slash = File.find_last_of(u'/');
  return slash == WideString::npos ? WideString() : File.substr(0, slash + 1);
}

}  // namespace

// The Kind numbers are a contract with ViewAttachment, which chooses its way of showing a part by
// them, and with MailAttachmentIsProgram, which takes kind 4 as a program. A new kind needs a
// branch in ViewAttachment, or it is written to disk and then not shown.
TMailAttachmentKind MailSectionAttachmentKind(const WideString& FileName) {
  static const struct {
    Integer Kind;
    Integer Image;
    std::initializer_list<const char16_t*> Extensions;
  } kinds[] = {
      {1, 370, {u".bmp", u".dib", u".png", u".gif", u".tif", u".jpg", u".ico", u".wmf", u".jpeg"}},
      {2, 253, {u".txt"}},
      {3, 238, {u".htm", u".html", u".eml", u".mht", u".rtf", u".rvf", u".php", u".pas", u".h", u".cpp", u".xml", u".jtl"}},
      {4, 254, {u".exe", u".com", u".scr", u".js"}},
      {5, 437, {u".rar", u".zip", u".arc", u".7z", u".tar", u".gz"}},
      {6, 188, {u".vcf", u".vcard"}},
      {7, 115, {u".ics"}},
      {8, 238, {u".pdf"}},
  };
  // The whole extension must match, so ".tiff" is not covered by ".tif". A name without a listed
  // extension falls through to the default kind 0 and its default picture.
  const WideString ext = MatExtension(FileName);
  for (const auto& row : kinds)
    for (const char16_t* e : row.Extensions)
      if (ext == e) return TMailAttachmentKind{row.Kind, row.Image};
  return TMailAttachmentKind{};
}

// Grows with the list up to five rows, then stays put and leaves the rest to scrolling. Three rows
// need 3 * 30 = 90, or 116 with the toolbar; five need 150 or 176, the same values that are
// returned for more than five.
Integer MailAttachmentsPanelHeight(Integer Rows, bool ToolbarVisible) {
  if (Rows <= 0) return 0;
  if (Rows > 5) return ToolbarVisible ? 176 : 150;
  return Rows * MatRowHeight + (ToolbarVisible ? 26 : 0);
}

// The steps build on each other: folder parts go first, then forbidden characters, then the excess
// length, and the dot names are tested last, because cleaning can produce them. For example, "..?"
// only becomes ".." once the question mark is dropped. Callers must expect an empty result and
// supply a name of their own or give up.
WideString MailSafeAttachmentName(const WideString& FileName) {
  const std::size_t slash = FileName.find_last_of(u"/\\");
  const WideString name = slash == WideString::npos ? FileName : FileName.substr(slash + 1);
  WideString out;
  for (char16_t c : name)
    if (c >= 0x20 && c != 0x7f && WideString(u"/|\\<>?*:\"").find(c) == WideString::npos) out += c;
  if (out.size() > MatNameLimit) {
    // Keep the extension, which chooses how the file is shown.
    const WideString ext = MatExtension(out);
    // The tail is cut from the name itself, not from the lower-case extension, so its case
    // survives. A 250-character name ending in ".JPEG" keeps its first 195 characters and the last
    // 5, 200 in all. An extension of 20 or more characters is not treated as one worth keeping,
    // and the name is simply cut.
    out = ext.size() < 20 ? out.substr(0, MatNameLimit - ext.size()) + out.substr(out.size() - ext.size())
                          : out.substr(0, MatNameLimit);
  }
  if (out == u"." || out == u"..") return WideString();
  return out;
}

// Any one sign is enough: the extension, the declared content type or the first bytes. Head may be
// empty or short, in which case only the first two count. The ELF literal is written in two pieces
// because the hex escape would otherwise take the E as another of its digits.
bool MailAttachmentIsProgram(const WideString& FileName, const AnsiString& ContentType, const AnsiString& Head) {
  if (MailSectionAttachmentKind(FileName).Kind == 4) return true;
  static const char16_t* const scripts[] = {
      u".sh",  u".bash", u".csh", u".zsh", u".ksh",  u".fish", u".py",  u".pyw", u".pl",      u".rb",  u".php",
      u".bat", u".cmd",  u".ps1", u".vbs", u".vbe",  u".wsf",  u".jse", u".hta", u".jar",     u".msi", u".pif",
      u".lnk", u".cpl",  u".run", u".bin", u".elf",  u".so",   u".deb", u".rpm", u".desktop", u".command",
      u".appimage", u".out", u".x86_64", u".lua", u".tcl", u".awk", u".mjs", u".cjs", u".reg", u".inf"};
  const WideString ext = MatExtension(FileName);
  for (const char16_t* e : scripts)
    if (ext == e) return true;
  const AnsiString type = LowerCase(ContentType);
  // Compared as prefixes, so parameters after the type do not hide it: "text/javascript;
  // charset=utf-8" still matches "text/javascript".
  for (const char* t : {"application/x-sh", "application/x-shellscript", "text/x-shellscript", "application/x-executable",
                        "application/x-msdownload", "application/x-ms-dos-executable", "application/x-desktop",
                        "application/javascript", "text/javascript", "application/x-perl", "application/x-python",
                        "text/x-python", "application/java-archive", "application/x-elf", "application/x-sharedlib",
                        "application/vnd.microsoft.portable-executable"})
    if (type.rfind(t, 0) == 0) return true;
  // A script line, an ELF or a DOS/PE program, whatever its name says.
  return Head.rfind("#!", 0) == 0 || Head.rfind("\x7f" "ELF", 0) == 0 || Head.rfind("MZ", 0) == 0;
}

// ============================================================================

TMailAttachments::TMailAttachments(TMailsForm& AForm) : Form(AForm) {
  // The actions and list handlers made here belong to the form but capture this object, so it has
  // to stay alive for as long as they can be called.
  BuildControls();
  // A replaceable default: ViewAttachment calls whatever function is stored here and skips an
  // empty one. The viewer gets the form as its owner and is shown without waiting for it to close,
  // so the written picture must stay on disk after the call returns.
  ShowImage = [this](const WideString& File) {
    auto* viewer = new TImageViewForm(&Form);
    viewer->ClearImage();
    viewer->LoadImageFile(File);
    viewer->Show();
  };
}

TMailAttachments::~TMailAttachments() {
  // The root folder is made on first need, so an empty name means nothing was written. Otherwise
  // the copies of all messages go with it in one step, and a failure to remove them is ignored.
  if (FRootFolder.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(FRootFolder.c_str(), ignored);
}

AnsiString TMailAttachments::MessageFolder(Integer MessageId) {
  if (FRootFolder.empty()) {
    // Made by mkdtemp: a new folder only its owner can enter.
    std::string pattern = GetTempPathA() + "vellumix-attachments-XXXXXX";
    // mkdtemp replaces the six X characters in place, which is why it gets the string's own
    // buffer. The slash is added only afterwards, since the pattern must end in those characters.
    if (mkdtemp(pattern.data()) == nullptr) return AnsiString();
    FRootFolder = pattern + "/";
  }
  const AnsiString folder = FRootFolder + IntToStr(MessageId) + "/";
  std::error_code error;
  // An existing folder is no error here, so the second and later calls for a message pass through.
  // The is_directory test that follows decides for both cases, and also refuses when something
  // other than a folder has that name.
  std::filesystem::create_directory(folder.c_str(), error);
  if (!std::filesystem::is_directory(folder.c_str(), error)) return AnsiString();
  // Set on each call, so the folder's mode does not depend on the process's umask or on what it
  // was before.
  std::filesystem::permissions(folder.c_str(), std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::replace, error);
  return folder;
}

void TMailAttachments::BuildControls() {
  TVirtualStringTree* list = Form.vstAttachments;
  list->SetDefaultNodeHeight(MatRowHeight);
  list->Header()->SetVisible(false);
  TVirtualTreeColumn* column = list->Header()->Columns()->Add();
  column->SetText(u"Attachments");
  column->SetWidth(list->Width() > 0 ? list->Width() : 200);
  if (dm != nullptr) list->SetImages(dm->ImageListSmall);
  // The nodes carry no data of their own; picture and text are looked up in Rows by node index.
  // Other image kinds are left unanswered, so that the picture is not drawn for them too.
  list->OnGetImageIndex = [this](TBaseVirtualTree*, TVirtualNode* Node, TVTImageKind Kind, TColumnIndex, bool&,
                                 Integer& Index) {
    if (Kind != ikNormal && Kind != ikSelected) return;
    if (Node->Index() < Rows.size()) Index = Rows[Node->Index()].ImageIndex;
  };
  list->OnAfterCellPaint = [this](TBaseVirtualTree*, TCanvas* Canvas, TVirtualNode* Node, TColumnIndex,
                                  const TRect& Cell) { PaintRow(Canvas, Node, Cell); };
  list->OnDblClick = [this](TObject*) {
    if (FocusedRow() != nullptr) ViewAttachment();
  };

  // Takes the member pointer by reference, so the action is stored in its field before the toolbar
  // and menu loops further down read it.
  auto action = [this](TAction*& Field, const char* Name, const char16_t* Caption, std::function<void()> Execute,
                       std::function<void(TAction&)> Update) {
    Field = Form.NewAction(Name, Caption, std::move(Execute), std::move(Update));
  };
  // The update handlers below capture this small function by value, because it is a local that is
  // gone when BuildControls returns.
  auto focused = [this] { return Form.vstAttachments->FocusedNode() != nullptr; };
  action(actMessViewAttachment, "actMessViewAttachment", u"View Attachment", [this] { ViewAttachment(); },
         [this](TAction& A) { A.SetEnabled(FocusedRow() != nullptr); });
  action(actOpenAttachment, "actOpenAttachment", u"Open Attachment...", [this] { OpenAttachment(); },
         [focused](TAction& A) { A.SetEnabled(focused()); });
  action(actMessSaveAttachment, "actMessSaveAttachment", u"Save Attachment...", [this] { SaveAttachment(); },
         [focused](TAction& A) { A.SetEnabled(focused()); });
  action(actMessSaveAllAttachments, "actMessSaveAllAttachments", u"Save All Attachments...",
         [this] { SaveAllAttachments(); }, [this](TAction& A) { A.SetEnabled(Form.vstAttachments->RootNodeCount() > 0); });
  // Enabled by the user's right alone and not by Rows, because the command works on the messages
  // selected in the mail list, not on the parts shown here.
  action(actDeleteAllAttachments, "actDeleteAllAttachments", u"Delete All Attachments", [this] { DeleteAllAttachments(); },
         [](TAction& A) {
           const bool may = dm != nullptr && dm->SignInState().HasRight(MatRightDelete);
           A.SetEnabled(may);
           A.SetVisible(may);
         });
  actDeleteAllAttachments->SetHint(u"Deletes all attachments from the current message");
  action(actAutoHideAttachmentsList, "actAutoHideAttachmentsList", u"Auto Show/Hide Attachments List",
         [this] {
           // Switching it on fits the panel to the current rows at once; switching it off leaves
           // the panel as it is.
           AutoShowHide = !AutoShowHide;
           if (AutoShowHide) Form.SplitterAttachments->SetCollapsed(Rows.empty());
         },
         [this](TAction& A) { A.SetChecked(AutoShowHide); });
  action(actShowAttachmentsList, "actShowAttachmentsList", u"Attachments List", [] {},
         [](TAction& A) { A.SetVisible(false); });

  DockAttachments = new TSpTBXDock(&Form);
  DockAttachments->SetName("DockAttachments");
  DockAttachments->SetParent(Form.PanelAttachments);
  DockAttachments->SetPosition(dpTop);
  tbAttachments = new TSpTBXToolbar(&Form);
  tbAttachments->SetName("tbAttachments");
  tbAttachments->SetCaption(u"Attachments Toolbar");
  tbAttachments->SetParent(DockAttachments);
  if (dm != nullptr) tbAttachments->SetImages(dm->ImageListSmall);
  // Hidden at first. SizeAttachmentsPanel asks for this state and allows 26 pixels more when the
  // toolbar is visible.
  tbAttachments->SetVisible(false);
  pmAttachments = new TSpTBXPopupMenu(&Form);
  pmAttachments->SetName("pmAttachments");
  // Makes a fresh item for each place an action appears. The items share the action, so its
  // enabled, visible and checked states are managed once for the toolbar and both menus.
  auto item = [this](TTBCustomItem* Parent, TAction* Action) {
    auto* i = new TSpTBXItem(&Form);
    i->SetAction(Action);
    Parent->Add(i);
  };
  for (TAction* a : {actMessViewAttachment, actOpenAttachment, actMessSaveAttachment, actMessSaveAllAttachments}) {
    item(tbAttachments->Items(), a);
    item(pmAttachments->Items(), a);
  }
  pmAttachments->Items()->Add(new TSpTBXSeparatorItem(&Form));
  tbAttachments->Items()->Add(new TSpTBXSeparatorItem(&Form));
  for (TAction* a : {actDeleteAllAttachments, actAutoHideAttachmentsList}) {
    item(tbAttachments->Items(), a);
    item(pmAttachments->Items(), a);
  }
  list->SetPopupMenu(pmAttachments);
  // The menu is looked up by name; if it is missing or of another type, the cast gives null and
  // the commands stay on the toolbar and popup menu only.
  if (auto* messages = dynamic_cast<TTBCustomItem*>(Form.FindComponent("smMessages"))) {
    messages->Add(new TSpTBXSeparatorItem(&Form));
    for (TAction* a : {actMessViewAttachment, actOpenAttachment, actMessSaveAttachment, actMessSaveAllAttachments,
                       actDeleteAllAttachments, actAutoHideAttachmentsList})
      item(messages, a);
  }
}

void TMailAttachments::PaintRow(TCanvas* Canvas, TVirtualNode* Node, const TRect& Cell) {
  if (Node == nullptr || Node->Index() >= Rows.size()) return;
  const TMailAttachmentRow& row = Rows[Node->Index()];
  TVirtualStringTree* list = Form.vstAttachments;
  const bool highlighted = list->Selected(Node) && list->Focused();
  // With a clear brush the text is drawn over the cell's background, selection included, instead
  // of on filled boxes.
  Canvas->Brush()->SetStyle(bsClear);
  Canvas->Font()->SetStyle(TFontStyles{fsBold});
  Canvas->Font()->SetColor(highlighted ? ThemeHighlightText : ThemeWindowText);
  // The 24 pixels on the left keep the text clear of the row's picture. In a 30-pixel row the name
  // takes pixels 1 to 13 and the content type the rest, from 13 to 30.
  TRect first{Cell.Left + 24, Cell.Top + 1, Cell.Right, Cell.Top + 13};
  // DT_NOPREFIX keeps an "&" in a file name as a character; otherwise it would be taken as an
  // underline mark.
  Canvas->DrawText(row.FileName, first, DT_LEFT | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
  Canvas->Font()->SetStyle(TFontStyles{});
  Canvas->Font()->SetColor(highlighted ? ThemeHighlightText : ThemeGrayText);
  TRect second{Cell.Left + 24, Cell.Top + 13, Cell.Right, Cell.Bottom};
  Canvas->DrawText(UTF8Decode(row.ContentType), second, DT_LEFT | DT_WORDBREAK | DT_END_ELLIPSIS | DT_NOPREFIX);
}

// ---- the list ------------------------------------------------------------------

void TMailAttachments::FillAttachmentsList() {
  // List and Rows are emptied and filled in step inside one update. Rows gets its entry before the
  // list gets the node, so a node does not lack its row while painting or image handlers run.
  TVirtualStringTree* list = Form.vstAttachments;
  list->BeginUpdate();
  list->Clear();
  Rows.clear();
  const TIdMessage& m = Form.Preview->IdMessageInbox;
  for (Integer i = 0; i < m.MessageParts.Count(); ++i) {
    TIdAttachment* part = m.MessageParts.AttachmentPart(i);
    if (part == nullptr) continue;
    TMailAttachmentRow row;
    // The position in the message, which differs from the row number because text parts are passed
    // over. With two text parts followed by a PDF, row 0 has PartIndex 2.
    row.PartIndex = i;
    // Counted from 1 over all parts, so an unnamed part at index 2 is listed as "Attachment 3".
    // SaveAllAttachments uses the same numbering for parts without a usable name.
    row.FileName = part->FileName.empty() ? u"Attachment " + MatNum(i + 1) : part->FileName;
    row.ContentType = part->ContentType;
    if (row.FileName == u"winmail.dat") continue;
    const TMailAttachmentKind kind = MailSectionAttachmentKind(row.FileName);
    row.Kind = kind.Kind;
    row.ImageIndex = kind.ImageIndex;
    Rows.push_back(row);
    list->AddChild(nullptr);
  }
  list->EndUpdate();
  // A message stored before its attachments were known gets its mark now.
  const Integer id = Form.Preview->ShownMessageId;
  if (!Rows.empty() && dm != nullptr && id > 0) {
    try {
      TPlixDBTable& table = dm->Table("EmailList");
      // Writes only when the stored mark is still false, so showing a message again does not cause
      // another edit of its record.
      if (table.GetActive() && table.Locate("id", Variant(id), {}) && !table.GetBoolean("HasAttachments")) {
        table.Edit();
        table.SetBoolean("HasAttachments", true);
        table.Post();
        // The mail list keeps its own copy of the mark, so the focused row is changed and
        // repainted as well, but only if it is still the message whose parts were just listed.
        TMailListRow* focused = Form.Row(Form.vstMailsList->FocusedNode());
        if (focused != nullptr && focused->Id == id) {
          focused->HasAttachments = true;
          Form.vstMailsList->Invalidate();
        }
      }
    } catch (const std::exception&) {
      // The mark is a convenience of the list; the rows show either way.
    }
  }
  SizeAttachmentsPanel();
}

void TMailAttachments::SizeAttachmentsPanel() {
  if (Form.PrintingMessages) return;
  Form.SplitterAttachments->SetCollapsed(Rows.empty());
  // The height is set for this layout alone and only when there is something to show; in other
  // layouts the panel keeps the size it has.
  if (Form.PanelLayout == 1 && !Rows.empty())
    Form.PanelAttachments->SetHeight(
        MailAttachmentsPanelHeight(static_cast<Integer>(Rows.size()), tbAttachments->Visible()));
}

const TMailAttachmentRow* TMailAttachments::FocusedRow() const {
  TVirtualNode* node = Form.vstAttachments->FocusedNode();
  // The result points into Rows and is valid only until the list is filled again. Commands that
  // ask the user something first therefore copy the row.
  if (node == nullptr || node->Index() >= Rows.size()) return nullptr;
  return &Rows[node->Index()];
}

TIdAttachment* TMailAttachments::PartOf(const TMailAttachmentRow& Row) const {
  const TIdMessage& m = Form.Preview->IdMessageInbox;
  // Gives null when the index no longer fits the parsed message or the part there is no
  // attachment. Callers have to test for it.
  if (Row.PartIndex < 0 || Row.PartIndex >= m.MessageParts.Count()) return nullptr;
  return m.MessageParts.AttachmentPart(Row.PartIndex);
}

AnsiString TMailAttachments::WritePrivateCopy(const TMailAttachmentRow& Row, TIdAttachment& Part) {
  // Tries the part's own name, then the name shown in the list, then a fixed one. A part named
  // ".." cleans to nothing under both of the first two and is written as "vm_attachment".
  WideString name = MailSafeAttachmentName(Part.FileName);
  if (name.empty()) name = MailSafeAttachmentName(Row.FileName);
  if (name.empty()) name = u"vm_attachment";
  const AnsiString folder = MessageFolder(Form.Preview->ShownMessageId);
  if (folder.empty()) return AnsiString();
  const AnsiString target = folder + UTF8Encode(name);
  // The folder is this message's alone: a file of that name is this part's
  // earlier copy, written again so that it is whole.
  std::error_code ignored;
  std::filesystem::remove(target.c_str(), ignored);
  return MatCopy(Part, target) ? target : AnsiString();
}

// ---- view and open ------------------------------------------------------------------

void TMailAttachments::ViewAttachment() {
  const TMailAttachmentRow* row = FocusedRow();
  if (row == nullptr || dm == nullptr) return;
  // Unknown files, programs and archives have no view here, so they go through OpenAttachment with
  // its warning and program check.
  if (row->Kind == 0 || row->Kind == 4 || row->Kind == 5) {
    OpenAttachment();
    return;
  }
  TIdAttachment* part = PartOf(*row);
  if (part == nullptr) return;
  switch (row->Kind) {
    case 2:
    case 3:
    case 6: {
      // Text-like parts are shown from memory and leave no file behind. The kinds after the switch
      // need a path to hand on, so only they are written to the private folder.
      TMemoryStream stream;
      try {
        part->SaveToStream(stream);
      } catch (const std::exception&) {
        return;
      }
      // Writing leaves the position at the end; without the reset the viewer would start reading
      // where there is nothing left.
      stream.SetPosition(0);
      dm->ShowTextInViewer(stream);
      return;
    }
    default:
      break;
  }
  const AnsiString target = WritePrivateCopy(*row, *part);
  if (target.empty()) return;
  const WideString path = UTF8Decode(target);
  if (row->Kind == 1) {
    if (ShowImage) ShowImage(path);
  } else if (row->Kind == 7) {
    if (MatAsk(TDataModuleMessage::Confirmation,
               path + u"\r\n\r\nWould you like to import this iCalendar file into your Calendar?",
               {u"&OK", u"&Cancel"}) != mrFirstButton)
      return;
    if (dm->CommandWindows != nullptr) dm->CommandWindows->ShowImportExportStep(43, path);
  } else if (row->Kind == 8) {
    // The record tab makes the browser when it is first shown.
    Form.RecordTabs->SetTabIndex(2);
    if (Form.Browser() != nullptr) Form.Browser()->Navigate(u"file://" + path);
  }
}

void TMailAttachments::OpenFile(const AnsiString& Path, const TMailAttachmentRow& Row) {
  AnsiString head;
  namespace fs = std::filesystem;
  std::error_code error;
  // If the status cannot be read, the mode counts as not executable, and the name, content type
  // and first bytes decide alone.
  const fs::perms mode = fs::status(Path.c_str(), error).permissions();
  const bool executable =
      !error && mode != fs::perms::unknown &&
      (mode & (fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec)) != fs::perms::none;
  if (TIdAttachment* part = PartOf(Row)) {
    try {
      // Four bytes are enough for the longest signature tested, the ELF one. If the part cannot be
      // decoded, head stays empty and the other signs still apply.
      head = part->ContentBytes().substr(0, 4);
    } catch (const std::exception&) {
    }
  }
  const WideString path = UTF8Decode(Path);
  if (executable || MailAttachmentIsProgram(path, Row.ContentType, head)) {
    MatShow(TDataModuleMessage::Information, path + u"\r\n\r\nThis attachment is a program or script and is not opened.");
    return;
  }
  // An unset open function counts as a failure, so the user gets the same message as when the file
  // could not be opened.
  const bool opened = dm->ShellOpenFile ? dm->ShellOpenFile(path) : false;
  if (!opened) MatShow(TDataModuleMessage::Error, path + u"\r\nUnable to open this file attachment.");
}

void TMailAttachments::OpenAttachment() {
  const TMailAttachmentRow* focused = FocusedRow();
  if (focused == nullptr || dm == nullptr) return;
  // A copy, because the questions below let other events run, and a refilled list would leave a
  // pointer into Rows dangling.
  const TMailAttachmentRow row = *focused;
  const Integer answer =
      MatAsk(TDataModuleMessage::Warning, MatVirusOpenText, {u"&Open Attachment", u"&Save and Open", u"&Cancel"});
  if (answer != mrFirstButton && answer != mrSecondButton) return;
  TIdAttachment* part = PartOf(row);
  if (part == nullptr) return;
  const WideString name = MailSafeAttachmentName(part->FileName.empty() ? row.FileName : part->FileName);
  AnsiString target;
  if (answer == mrFirstButton) {
    if (name.empty()) return;
    const AnsiString folder = MessageFolder(Form.Preview->ShownMessageId);
    if (folder.empty()) return;
    target = folder + UTF8Encode(name);
    if (!MatExists(target) && !MatCopy(*part, target)) {
      MatShow(TDataModuleMessage::Error, u"Unable to save and open this attachment.");
      return;
    }
  } else {
    // The data module's dialog record is shared with SaveAttachment, so each use sets the title,
    // extension, filter and name afresh. The folder chosen last is kept in it as the next starting
    // point.
    TSaveFileDialog& dialog = dm->SaveDialog1;
    dialog.Title = u"Vellumix  - Save Message Attachment before Opening";
    dialog.DefaultExtension.clear();
    dialog.Filter = u"All files (*.*)|*.*";
    dialog.FilterIndex = 1;
    dialog.FileName = name;
    WideString file = name;
    if (dm->Dialogs == nullptr || !dm->Dialogs->AskSaveFile(dialog, file) || file.empty()) return;
    dialog.InitialFolder = MatFolderOf(file);
    target = UTF8Encode(file);
    if (!MatExists(target) && !MatCopy(*part, target))
      MatShow(TDataModuleMessage::Error, u"Unable to save this attachment.");
  }
  OpenFile(target, row);
}

// ---- save ------------------------------------------------------------------

void TMailAttachments::SaveAttachment() {
  const TMailAttachmentRow* focused = FocusedRow();
  if (focused == nullptr || dm == nullptr || dm->Dialogs == nullptr) return;
  const TMailAttachmentRow row = *focused;
  // The warning comes before the part is looked up and the file dialog shown, so a refusal ends
  // the command with nothing changed.
  if (!MatConfirmSave(MatVirusSaveText)) return;
  TIdAttachment* part = PartOf(row);
  if (part == nullptr) return;
  const WideString name = MailSafeAttachmentName(part->FileName.empty() ? row.FileName : part->FileName);
  TSaveFileDialog& dialog = dm->SaveDialog1;
  dialog.Title = u"Vellumix  - Save Message Attachment";
  dialog.DefaultExtension.clear();
  dialog.Filter = u"All files (*.*)|*.*";
  dialog.FilterIndex = 1;
  dialog.FileName = name;
  WideString file = name;
  if (!dm->Dialogs->AskSaveFile(dialog, file) || file.empty()) return;
  dialog.InitialFolder = MatFolderOf(file);
  const AnsiString target = UTF8Encode(file);
  // An existing file is replaced only when the user says so (saving
  // nothing without a word looked like success).
  if (MatExists(target) &&
      MatAsk(TDataModuleMessage::Confirmation, file + u"\r\n\r\nThis file already exists. Do you want to replace it?",
             {u"&Replace", u"&Cancel"}) != mrFirstButton)
    return;
  if (!MatCopy(*part, target)) MatShow(TDataModuleMessage::Error, u"Unable to save this attachment.");
}

void TMailAttachments::SaveAllAttachments() {
  if (dm == nullptr || dm->Dialogs == nullptr || Rows.empty()) return;
  if (!MatConfirmSave(MatVirusSaveAllText)) return;
  WideString folder = dm->Settings.LastStoreAttachPath;
  if (!dm->Dialogs->SelectDiskFolder(u"Choose a folder to store attachments", folder) || folder.empty()) return;
  // The slash lets the file names be appended directly, and the path is remembered in this form as
  // the next starting folder. The empty case was turned away above, so back() has a character to
  // look at.
  if (folder.back() != u'/') folder += u'/';
  dm->Settings.LastStoreAttachPath = folder;
  const TIdMessage& m = Form.Preview->IdMessageInbox;
  Integer failures = 0;
  // Goes through the message's parts rather than Rows, so attachment parts that the list leaves
  // out are written as well.
  for (Integer i = 0; i < m.MessageParts.Count(); ++i) {
    TIdAttachment* part = m.MessageParts.AttachmentPart(i);
    if (part == nullptr) continue;
    WideString name = MailSafeAttachmentName(part->FileName);
    if (name.empty()) name = u"Attachment " + MatNum(i + 1);
    const AnsiString target = UTF8Encode(folder + name);
    if (MatExists(target)) continue;
    if (!MatCopy(*part, target)) ++failures;
  }
  if (failures == 1) MatShow(TDataModuleMessage::Warning, u"An attachment could not be saved.");
  if (failures > 1) MatShow(TDataModuleMessage::Warning, u"Some attachments could not be saved.");
}

// ---- removal from the stored messages -------------------------------------------

void TMailAttachments::DeleteAllAttachments() {
  // Tested again here because the method is public and can be called without the action, whose
  // state is only a matter of display.
  if (dm == nullptr || !dm->SignInState().HasRight(MatRightDelete)) return;
  if (MatAsk(TDataModuleMessage::Warning,
             u"Are you sure you want to delete all attachments from all the selected messages? This may remove "
             u"artwork from messages such as images and other attachments.",
             {u"&Delete Attachments", u"&Cancel"}) != mrFirstButton)
    return;
  Tdm& d = *dm;
  TVirtualStringTree* list = Form.vstMailsList;
  // The selection is collected before any work starts, so progress can be given as "n of total".
  // Group headings and rows without a positive id are left out.
  std::vector<TVirtualNode*> nodes;
  for (TVirtualNode* n = list->GetFirstSelected(); n != nullptr; n = list->GetNextSelected(n)) {
    const TMailListRow* row = Form.Row(n);
    if (row != nullptr && !row->IsGroup() && row->Id > 0) nodes.push_back(n);
  }
  std::set<Integer> processed;
  Int64 removedParts = 0, sizeBefore = 0, sizeAfter = 0;
  Integer rewritten = 0;
  d.SetMailStatusText(u"Removing Attachments...");
  MatBusy(true);
  Integer n = 0;
  for (TVirtualNode* node : nodes) {
    ++n;
    d.SetMailStatusText(u"Scanning Message " + MatNum(n) + u" of " + MatNum(static_cast<Int64>(nodes.size())));
    TMailListRow* row = Form.Row(node);
    // insert reports whether the id is new, so a message reached through two nodes is rewritten
    // once, though both nodes count in the progress text.
    if (row == nullptr || !processed.insert(row->Id).second) continue;
    try {
      TPlixDBTable& mails = d.Table("EmailList");
      TPlixDBTable& bodies = d.Table("EmailBody");
      if (!mails.Locate("id", Variant(row->Id), {})) continue;
      const Integer bodyId = mails.GetInteger("BodyId");
      if (!bodies.Locate("id", Variant(bodyId), {})) continue;
      const AnsiString before = ReadBlobBytes(bodies, "Body");
      TIdMessage message;
      message.Encoding = meMIME;
      if (!before.empty()) message.LoadFromBytes(before);
      Integer removed = 0;
      // Runs from the last part to the first, because deleting a part moves the later ones down.
      // With text, PDF and picture, index 2 goes and then index 1, and the text at 0 stays.
      // Whatever is not a text part is removed, inline pictures included.
      for (Integer i = message.MessageParts.Count() - 1; i >= 0; --i)
        if (message.MessageParts.TextPart(i) == nullptr) {
          message.MessageParts.Delete(i);
          ++removed;
        }
      const AnsiString after = message.SaveToBytes();
      const auto size = static_cast<Integer>(after.size());
      // Body and list record are written together, since the mark and size in "EmailList" describe
      // the text stored in "EmailBody".
      RunInOneTransaction(d.VxOrg(), [&] {
        bodies.Edit();
        WriteBlobBytes(bodies, "Body", after);
        // The maintenance pass takes a body of size 0 for an orphan; the
        // stored size follows the new text.
        bodies.SetInteger("SizeOfEmail", size);
        bodies.Post();
        mails.Edit();
        mails.SetBoolean("HasAttachments", false);
        mails.SetInteger("EmailSize", size);
        mails.Post();
      });
      // The visible row and the totals change only once the transaction has returned. An exception
      // skips all of this, so a failed message is neither counted nor shown as stripped.
      row->HasAttachments = false;
      row->Size = size;
      removedParts += removed;
      sizeBefore += static_cast<Int64>(before.size());
      sizeAfter += size;
      ++rewritten;
    } catch (const std::exception&) {
      // This message stays as it was; the others go on.
      continue;
    }
  }
  MatBusy(false);
  d.ClearMailStatusText();
  // The focused message may be one of those rewritten, so its details are shown again from its id.
  TMailListRow* current = Form.Row(list->FocusedNode());
  if (current != nullptr && !current->IsGroup()) Form.ShowRecordDetails(current->Id);
  list->Invalidate();
  if (rewritten > 0)
    MatShow(TDataModuleMessage::Information,
            MatNum(removedParts) + u" attachment(s) totaling " + FormatMessageSize(static_cast<Integer>(sizeBefore)) +
                u" have been removed from " + MatNum(rewritten) + u" message(s) saving " +
                FormatMessageSize(static_cast<Integer>(sizeBefore - sizeAfter)));
}
