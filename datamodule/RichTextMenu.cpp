// The context menu of the program's read-only rich-text views (copying,
// research in the program and on the web, sending the content on, new
// linked items from the selection, export and printing), and the rich-text
// services the windows share: printing a view and loading one from the
// program's rich-text XML.
#include <cstdio>
#include <memory>
#include <vector>
#include <exception>
#include <string>

#include "datamodule/CommandRights.h"
#include "datamodule/MenuItems.h"
#include "datamodule/NetworkNotes.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/RichViewTarget.h"
#include "datamodule/TextLines.h"
#include "datamodule/SectionWindows.h"
#include "datamodule/uDM.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unicode.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/toolbar/TBXPopup.h"
#include "platform/toolbar/TBXToolbars.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/Clipbrd.h"

namespace {

constexpr Integer RightReplyMail = 82, RightSendToMobile = 112;
// The research captions show this many characters of the selection.
constexpr std::size_t ResearchShownLength = 20;
// The database search takes this many characters of it.
constexpr std::size_t ResearchSearchLength = 80;
constexpr Integer ResearchItemImage = 33;

// Caption and pattern alternate, and a pair's position, counted from 1, is the filter index that
// ExportFileName and ExportRichView switch on. Moving or inserting a pair therefore changes which
// format is written. Pairs 3 and 4 share the .txt pattern, so only the index tells plain from
// Unicode text.
const char16_t* const ExportFilter =
    u"Jotlet Document (*.jtl)|*.jtl|RTF Files (*.rtf)|*.rtf|Text (*.txt)|*.txt|Unicode Text (*.txt)|*.txt|"
    u"HTML - Plain (*.htm;*.html)|*.htm;*.html|HTML - Almost accurate (*.htm;*.html)|*.htm;*.html";

// The text with the characters below 33 cut from both ends.
WideString TrimControls(const WideString& Text) {
  // last is one past the final character kept. For " ab\r\n" first stops at 1 and last at 3, which
  // gives "ab"; a text of blanks alone ends with both equal and gives an empty string.
  std::size_t first = 0, last = Text.size();
  while (first < last && Text[first] < 33) ++first;
  while (last > first && Text[last - 1] < 33) --last;
  return Text.substr(first, last - first);
}

// The name with its extension (after the last dot of its last part) made
// Extension.
WideString ExportExtension(const WideString& FileName, const WideString& Extension) {
  const std::size_t slash = FileName.find_last_of(u'/');
  const std::size_t dot = FileName.find_last_of(u'.');
  // A dot before the last slash belongs to a folder name. In "/a.b/note" the dot is at 2 and the
  // slash at 4, so the extension is appended; "/a/note.txt" is cut at its dot first.
  if (dot == WideString::npos || (slash != WideString::npos && dot < slash)) return FileName + Extension;
  return FileName.substr(0, dot) + Extension;
}

// The link text under a point: the item's tag, else a text item's text.
WideString LinkTextAt(TRichViewTarget& View, const TPoint& Point) {
  TRichViewItemAt item;
  // Empty stands for no link: nothing under the point, or an item that has no tag and is not text.
  // Both callers test for it.
  if (!View.ItemAtScreenPoint(Point.X, Point.Y, item)) return WideString();
  if (!item.Tag.empty()) return item.Tag;
  return item.IsText ? item.Text : WideString();
}

// A view's content as a network note carries it.
class TRichViewNoteView : public TNetworkNoteView {
public:
  // Only a reference is kept, so the view must live at least as long as this object.
  explicit TRichViewNoteView(TRichViewTarget& View) : FView(View) {}
  AnsiString RichTextData() override {
    TMemoryStream stream;
    FView.SaveRVF(stream, false);
    AnsiString bytes(static_cast<std::size_t>(stream.GetSize()), '\0');
    // Saving leaves the position at the end of the stream, so it goes back to the start before the
    // bytes are read into the string, which already has the stream's size. An empty stream skips
    // the read.
    stream.SetPosition(0);
    if (!bytes.empty()) stream.ReadBuffer(bytes.data(), static_cast<Int64>(bytes.size()));
    return bytes;
  }
  WideString PlainText() override { return FView.PlainText(false); }
  AnsiString RtfText() override { return FView.RTFText(); }
  Integer Width() override { return FView.ViewWidth(); }
  Integer Color() override { return FView.BackgroundColor(); }

private:
  TRichViewTarget& FView;
};

}  // namespace

// ---- the menu ------------------------------------------------------------------------

void Tdm::CreateRichTextMenu() {
  auto* menu = new TSpTBXPopupMenu(this);
  menu->SetName("pmRV");
  menu->OnPopup = [this](TObject* Sender) { pmRVPopup(Sender); };
  pmRV = menu;
  TTBCustomItem* root = menu->Items();
  // Makes one named item and binds its click to a Tdm method. The inner lambda copies this and the
  // method pointer, so it stays valid after this function returns. A null Click leaves the item
  // without a handler, for the entries that get their own afterwards.
  auto item = [this](TTBCustomItem* Parent, const char* Name, const char16_t* Caption, Integer Image,
                     void (Tdm::*Click)(TObject*)) -> TTBCustomItem* {
    auto* made = AddMenuItem<TSpTBXItem>(Parent, Caption);
    made->SetName(Name);
    made->SetImageIndex(Image);
    if (Click != nullptr) made->OnClick = [this, Click](TObject* Sender) { (this->*Click)(Sender); };
    return made;
  };
  auto separator = [](TTBCustomItem* Parent) { AddMenuItem<TSpTBXSeparatorItem>(Parent, WideString()); };
  // The caption is empty here because it depends on the selection; pmRVPopup writes it when the
  // menu opens.
  mnurvResearchDO = item(root, "mnurvResearchDO", u"", 23, &Tdm::mnurvResearchDOClick);
  mnurvResearchWeb = AddMenuItem<TSpTBXSubmenuItem>(root, u"");
  mnurvResearchWeb->SetName("mnurvResearchWeb");
  mnurvResearchWeb->SetImageIndex(381);
  // The entries are built each time the submenu opens. The cast is unchecked, so this handler may
  // only be attached to toolbar items.
  mnurvResearchWeb->OnPopup = [this](TObject* Sender) { mnurichResearchPopup(static_cast<TTBCustomItem*>(Sender)); };
  tbrvmSendTo = AddMenuItem<TSpTBXSubmenuItem>(root, u"Send to");
  tbrvmSendTo->SetName("tbrvmSendTo");
  tbrvmComposeMailfromContent = item(tbrvmSendTo, "tbrvmComposeMailfromContent", u"Compose Mail from Content...", 12,
                                     &Tdm::tbrvmComposeMailfromContentClick);
  tbrvmComposeReplyfromContent = item(tbrvmSendTo, "tbrvmComposeReplyfromContent", u"Compose Reply from Content...",
                                      449, &Tdm::tbrvmComposeReplyfromContentClick);
  // Sending to a mobile device stays hidden and does nothing.
  tbrvmSendToMobileDevice = item(tbrvmSendTo, "tbrvmSendToMobileDevice", u"Send To Mobile Device...", 240, nullptr);
  tbrvmSendToMobileDevice->SetVisible(false);
  tvrvmSendContentasNetworkNote = item(tbrvmSendTo, "tvrvmSendContentasNetworkNote",
                                       u"Send Content as a Network Note...", 30, &Tdm::tvrvmSendContentasNetworkNoteClick);
  separator(tbrvmSendTo);
  tbistNewTask = item(tbrvmSendTo, "tbistNewTask", u"As New Linked Task", 126, nullptr);
  // The action is read from the data module when the item is clicked, not when the menu is built,
  // so the menu can be created before the actions are. The three items below work the same way.
  tbistNewTask->OnClick = [this](TObject*) { RunAsNewLinked(actAddLinkedTask); };
  tbistNewAppointment = item(tbrvmSendTo, "tbistNewAppointment", u"As New Linked Event", 122, nullptr);
  tbistNewAppointment->OnClick = [this](TObject*) { RunAsNewLinked(actAddLinkedAppointment); };
  tbistNewJournal = item(tbrvmSendTo, "tbistNewJournal", u"As New Linked Journal Entry", 124, nullptr);
  tbistNewJournal->OnClick = [this](TObject*) { RunAsNewLinked(actAddLinkedJournal); };
  tbistNewDocumentsNote = item(tbrvmSendTo, "tbistNewDocumentsNote", u"As New Linked Document", 125, nullptr);
  tbistNewDocumentsNote->OnClick = [this](TObject*) { RunAsNewLinked(actAddLinkedNote); };
  separator(root);
  pmiCopy = item(root, "pmiCopy", u"Copy", 103, &Tdm::pmiCopyClick);
  pmiCopyHyperlink = item(root, "pmiCopyHyperlink", u"Copy Hyperlink", -1, &Tdm::pmiCopyHyperlinkClick);
  pmiCopyHyperlink->SetEnabled(false);
  pmiSelectAllandCopy = item(root, "pmiSelectAllandCopy", u"Select All and Copy", -1, &Tdm::pmiSelectAllandCopyClick);
  pmiSelectAll = item(root, "pmiSelectAll", u"Select All", 80, &Tdm::pmiSelectAllClick);
  separator(root);
  pmiExport = item(root, "pmiExport", u"Export as...", 489, &Tdm::pmiExportClick);
  separator(root);
  pmiPrintSetting = item(root, "pmiPrintSetting", u"Print Setting...", -1, &Tdm::pmiPrintSettingClick);
  pmiPrintPreview = item(root, "pmiPrintPreview", u"Print Preview...", 77, &Tdm::pmiPrintPreviewClick);
  // "Print..." opens the preview too, from which the user prints.
  pmiPrint = item(root, "pmiPrint", u"Print...", 78, &Tdm::pmiPrintPreviewClick);
  separator(root);
  AddMenuItem<TSpTBXItem>(root, u"Cancel");
}

TRichViewTarget* Tdm::PopupRichView() {
  TRichViewTarget* target = nullptr;
  // The target comes back through the second argument, while a newly made adapter comes back as an
  // owning pointer.
  std::unique_ptr<TRichViewTarget> adapter = RichViewTargetOf(pmRV != nullptr ? pmRV->PopupComponent() : nullptr, target);
  // Keeping the adapter in a field lets a target that lives in it outlast this call. The next call
  // that makes an adapter destroys the previous one, so callers fetch the view anew for each
  // command and must not hold the pointer across another call of this method.
  if (adapter != nullptr) FPopupAdapter = std::move(adapter);
  return target;
}

void Tdm::pmRVPopup(TObject*) {
  if (auto* menu = dynamic_cast<TSpTBXPopupMenu*>(pmRV)) menu->Items()->SetSubMenuImages(ImageListSmall);
  pmiCopy->SetEnabled(false);
  // This must run before the view is fetched below: HyperlinkAtPopupPoint calls PopupRichView
  // itself, which could replace the adapter behind a pointer taken earlier. Without a view it
  // gives false, so Copy and Copy Hyperlink are both disabled when the method leaves early.
  pmiCopyHyperlink->SetEnabled(HyperlinkAtPopupPoint());
  TRichViewTarget* view = PopupRichView();
  if (view == nullptr) return;
  const bool selection = view->SelectionExists();
  pmiCopy->SetEnabled(selection);
  tvrvmSendContentasNetworkNote->SetEnabled(true);
  tbrvmSendToMobileDevice->SetEnabled(FSignIn.HasRight(RightSendToMobile));
  tbrvmComposeMailfromContent->SetEnabled(FSignIn.HasRight(RightComposeMail));
  WideString subject, sender;
  // The tests run from left to right and stop at the first false, so FocusedMessage is known to be
  // set before it is called. The subject and sender are not kept; the click asks for them again.
  const bool reply = FSignIn.HasRight(RightComposeMail) && FSignIn.HasRight(RightReplyMail) && FocusedMessage &&
                     FocusedMessage(subject, sender);
  tbrvmComposeReplyfromContent->SetEnabled(reply);
  tbrvmComposeReplyfromContent->SetVisible(reply);
  // The four linked-item commands need a selection besides their right, because RunAsNewLinked
  // hands over the selected text.
  tbistNewTask->SetEnabled(FSignIn.HasRight(RightAddTasks) && selection);
  tbistNewAppointment->SetEnabled(FSignIn.HasRight(RightAddEvents) && selection);
  tbistNewDocumentsNote->SetEnabled(FSignIn.HasRight(RightAddDocuments) && selection);
  tbistNewJournal->SetEnabled(FSignIn.HasRight(RightAddJournal) && selection);
  tbrvmSendTo->SetEnabled(tvrvmSendContentasNetworkNote->Enabled() || tbrvmSendToMobileDevice->Enabled() ||
                          tbrvmComposeMailfromContent->Enabled());
  // A selection of nothing but blanks and line breaks trims to an empty text and hides both
  // research entries, just as no selection does.
  const WideString text = selection ? TrimControls(view->GetSelText()) : WideString();
  if (text.empty()) {
    mnurvResearchDO->SetVisible(false);
    mnurvResearchWeb->SetVisible(false);
    return;
  }
  // The hint carries the whole trimmed selection to the click handlers, since the captions show
  // only its beginning. The database search reads it from this item too, so it must be set even
  // when only that entry is used.
  mnurvResearchWeb->SetHint(text);
  mnurvResearchDO->SetCaption(ResearchCaption(text, false));
  mnurvResearchWeb->SetCaption(ResearchCaption(text, true));
  mnurvResearchWeb->SetVisible(true);
  mnurvResearchDO->SetVisible(!MailReceiving && FVxOrg->GetConnected() && FSignIn.SignedIn &&
                              (FSignIn.HasRight(RightSearchAdvancedSQL) || FSignIn.HasRight(RightSearchSimple)));
}

WideString Tdm::ResearchCaption(const WideString& Text, bool OnTheWeb) {
  // A selection of 25 characters shows its first 20 and three dots; one of exactly 20 is shown
  // whole.
  const WideString shown = Text.size() > ResearchShownLength ? Text.substr(0, ResearchShownLength) + u"..." : Text;
  return u"Research \"" + shown + u"\"" + (OnTheWeb ? u" on the Web" : u" in Vellumix");
}

bool Tdm::HyperlinkAtPopupPoint() {
  TRichViewTarget* view = PopupRichView();
  return view != nullptr && !LinkTextAt(*view, pmRV->PopupPoint()).empty();
}

// ---- copying -------------------------------------------------------------------------

void Tdm::pmiCopyClick(TObject*) {
  if (TRichViewTarget* view = PopupRichView()) view->CopyDef();
}

void Tdm::pmiCopyHyperlinkClick(TObject*) {
  TRichViewTarget* view = PopupRichView();
  if (view == nullptr) return;
  // The link is looked up again at the point where the menu opened; nothing is remembered from
  // pmRVPopup.
  const WideString link = LinkTextAt(*view, pmRV->PopupPoint());
  if (!link.empty()) Clipboard()->SetAsText(link);
}

void Tdm::pmiSelectAllClick(TObject*) {
  if (TRichViewTarget* view = PopupRichView()) view->SelectAll();
}

void Tdm::pmiSelectAllandCopyClick(TObject*) {
  if (TRichViewTarget* view = PopupRichView()) {
    view->SelectAll();
    view->CopyDef();
  }
}

// ---- research ------------------------------------------------------------------------

AnsiString Tdm::EncodeResearchText(const AnsiString& Text) {
  AnsiString out;
  // Works byte by byte on UTF-8, so one letter can give several escapes: "a b&c" becomes
  // "a+b%26c", and "é", the bytes C3 A9, becomes "%C3%A9".
  for (const char c : Text) {
    // Where char is signed, bytes above 127 are negative; without the cast they would print as
    // more than two hex digits.
    const auto b = static_cast<unsigned char>(c);
    if (b == ' ') {
      out += '+';
    } else if ((b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || b == '*' || b == '-' ||
               b == '.' || b == '=' || b == '@' || b == '_') {
      out += c;
    } else {
      // Room for the percent sign, two digits and the closing zero.
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", b);
      out += hex;
    }
  }
  return out;
}

void Tdm::mnurichResearchPopup(TTBCustomItem* Menu) {
  if (Menu == nullptr) return;
  // The submenu is filled again at each opening, so without this the entries would pile up.
  // Reading the file each time also lets a changed list show without a restart.
  Menu->Clear();
  std::vector<WideString> entries;
  // The built-in entries are used only when loading reports failure; they are not added to a list
  // that was read.
  if (!LoadTextLines(Folders().DataFolder + "/WebResearch.txt", entries)) entries = BuiltInResearchEntries();
  for (const WideString& entry : entries) {
    if (Trim(entry).empty()) continue;
    // The last space divides caption from address, so a caption may contain spaces and an address
    // may not: "My Search x?q=%s" gives the caption "My Search" and the hint "x?q=%s". An entry
    // without a space becomes the hint whole, with an empty caption.
    const std::size_t blank = entry.find_last_of(u' ');
    auto* item = AddMenuItem<TSpTBXItem>(Menu, blank == WideString::npos ? WideString() : entry.substr(0, blank));
    item->SetHint(blank == WideString::npos ? entry : entry.substr(blank + 1));
    item->SetImageIndex(ResearchItemImage);
    item->OnClick = [this](TObject* Sender) { mnurichResearchClick(Sender); };
  }
}

void Tdm::mnurichResearchClick(TObject* Sender) {
  const auto* item = dynamic_cast<TTBCustomItem*>(Sender);
  if (item == nullptr) return;
  // The query goes out as UTF-8, which every search address reads.
  const AnsiString text = EncodeResearchText(UTF8Encode(mnurvResearchWeb->Hint()));
  AnsiString url = UTF8Encode(item->Hint());
  // Only the first "%s" is replaced, and by plain text replacement, so the percent signs in the
  // encoded query are not taken for placeholders. An address without "%s" is opened unchanged.
  if (const std::size_t at = url.find("%s"); at != AnsiString::npos) url.replace(at, 2, text);
  // The browser window is the second choice, used when ExecuteLinkURL returns false.
  if (!ExecuteLinkURL(url, 1001)) OpenURLInBrowserWindow(url, 1001);
}

void Tdm::mnurvResearchDOClick(TObject*) {
  // These are the conditions under which pmRVPopup shows the entry, tested again because the click
  // may come after the state has changed.
  if (MailReceiving || !FVxOrg->GetConnected() || !FSignIn.SignedIn ||
      !(FSignIn.HasRight(RightSearchAdvancedSQL) || FSignIn.HasRight(RightSearchSimple)))
    return;
  const WideString words = mnurvResearchWeb->Hint().substr(0, ResearchSearchLength);
  // A registered search window gets the words first and ends the search if it takes them.
  // Otherwise CommandWindows is asked, and the missing-window report appears only when that is
  // unset or declines.
  if (ResearchInRegisteredSearchWindow(*this, words)) return;
  if (CommandWindows == nullptr || !CommandWindows->SearchDatabaseFor(words)) ReportMissingWindow(u"Database Search");
}

// ---- sending the content on ----------------------------------------------------------

WideString Tdm::ReplySubject(const WideString& Subject) {
  // The comparison ignores case: "re: Plan" and "Fwd: Re: Plan" stay as they are, while "Plan"
  // becomes "Re: Plan".
  if (Pos(u"RE:", WideUpperCase(Subject)) > 0) return Subject;
  return u"Re: " + Subject;
}

void Tdm::tbrvmComposeMailfromContentClick(TObject*) {
  if (TRichViewTarget* view = PopupRichView()) ComposeMailFromRichView(view, WideString(), WideString());
}

void Tdm::tbrvmComposeReplyfromContentClick(TObject*) {
  TRichViewTarget* view = PopupRichView();
  WideString subject, sender;
  // The focused message is asked for at the click, so the reply goes by the message focused now;
  // if there is none, nothing happens.
  if (view == nullptr || !FocusedMessage || !FocusedMessage(subject, sender)) return;
  ComposeMailFromRichView(view, ReplySubject(subject), sender);
}

void Tdm::tvrvmSendContentasNetworkNoteClick(TObject*) {
  TRichViewTarget* view = PopupRichView();
  if (view == nullptr) return;
  // Tested before the view is wrapped, so no content is gathered when there is nothing to send it
  // with.
  if (NetworkNoteSending == nullptr) {
    ReportMissingWindow(u"Send Network Note");
    return;
  }
  TRichViewNoteView note(*view);
  SendNetworkNote(note, u"Note");
}

void Tdm::RunAsNewLinked(TAction* Command) {
  TRichViewTarget* view = PopupRichView();
  if (view == nullptr || Command == nullptr) return;
  // An action's Execute takes no arguments, so the selected text travels in this field. It must be
  // set before the call and emptied after it on both paths, or a later command could pick up an
  // old selection. The exception is passed on once the field is empty.
  NewItemText = view->GetSelText();
  try {
    Command->Execute();
  } catch (...) {
    NewItemText.clear();
    throw;
  }
  NewItemText.clear();
}

// ---- export and printing -------------------------------------------------------------

WideString Tdm::ExportFileName(const WideString& FileName, Integer FilterIndex) {
  // Cases 1 to 4 swap the extension, so "note.txt" with index 2 becomes "note.rtf". The HTML
  // formats keep a name that contains ".htm" in any case, which covers ".html" as well, and
  // otherwise append ".htm" to the full name.
  switch (FilterIndex) {
    case 1: return ExportExtension(FileName, u".jtl");
    case 2: return ExportExtension(FileName, u".rtf");
    case 3:
    case 4: return ExportExtension(FileName, u".txt");
    default: return Pos(u".HTM", WideUpperCase(FileName)) > 0 ? FileName : FileName + u".htm";
  }
}

void Tdm::pmiExportClick(TObject*) {
  if (TRichViewTarget* view = PopupRichView()) ExportRichView(view, WideString());
}

void Tdm::ExportRichView(TRichViewTarget* View, const WideString&) {
  if (View == nullptr || Dialogs == nullptr) return;
  TSaveFileDialog dialog;
  dialog.Title = u"Export to File";
  dialog.DefaultExtension = u"jtl";
  dialog.Filter = ExportFilter;
  // The dialog starts with the format chosen last. The field is updated only after the user
  // confirms, so cancelling leaves the earlier choice in place.
  dialog.FilterIndex = FExportFilterIndex;
  WideString fileName;
  if (!Dialogs->AskSaveFile(dialog, fileName)) return;
  FExportFilterIndex = dialog.FilterIndex;
  // An index outside 1 to 6 counts as 1. The file name and the format written both use this
  // corrected number, so they cannot disagree.
  const Integer index = dialog.FilterIndex < 1 || dialog.FilterIndex > 6 ? 1 : dialog.FilterIndex;
  fileName = ExportFileName(fileName, index);
  bool written = false;
  // The cursor is reset after the try block, which a failed save also reaches because its
  // std::exception is caught there. A thrown error and a false result then lead to the same
  // message.
  SetBusyCursor(true);
  try {
    switch (index) {
      case 1: written = View->SaveRVFFile(fileName); break;
      case 2: written = View->SaveRTFFile(fileName); break;
      case 3: written = View->SaveTextFile(fileName, 80, false); break;
      case 4: written = View->SaveTextFile(fileName, 80, true); break;
      // Indexes 5 and 6 arrive here; the flag is false for the plain HTML entry and true for the
      // almost accurate one.
      default: written = View->SaveHTMLFile(fileName, index == 6); break;
    }
  } catch (const std::exception&) {
    written = false;
  }
  SetBusyCursor(false);
  if (!written) ShowMessage(TDataModuleMessage::Error, u"Unable to export to the file:\n" + fileName);
}

void Tdm::pmiPrintSettingClick(TObject*) {
  // The printer test comes first, so the setup dialog does not open when it fails.
  if (RequirePrinter() && Dialogs != nullptr) Dialogs->ShowPrinterSetup();
}

void Tdm::pmiPrintPreviewClick(TObject*) {
  TRichViewTarget* view = PopupRichView();
  if (view == nullptr) return;
  // The preview copies the pack's view; a view of another kind has nothing
  // it can copy.
  if (TCustomRichView* richView = view->RichView())
    PrintRichView(richView, 0, false);
  else
    ReportMissingWindow(u"Print Preview");
}

bool Tdm::LoadRichViewFromXML(TRichViewTarget* View, TStream* Stream) {
  if (View == nullptr || Stream == nullptr) return false;
  // An exception of whatever type turns into false, so callers have only the result to check.
  try {
    View->LoadXML(*Stream);
    return true;
  } catch (...) {
    return false;
  }
}
