/*
 * Fills a rich-text view from a string or a stream, turns the addresses in it into links and lets
 * the user copy or save the text. Callers come through PlainTextViewer, which makes the form when
 * there is none, loads the content, sets ByteCount and then calls ShowViewer, which needs both.
 * Style numbers are shared knowledge: loaded text uses text style 0 and paragraph style 0, links
 * use text style 1. Bounds and wrapping are read from the settings file on construction and
 * written back on closing.
 */
#include "sections/notes/uPlainTextForm.h"

#include <exception>
#include <memory>

#include "controls/PlixControls.h"
#include "controls/PlixWrappers.h"
#include "controls/plixRegistry.h"
#include "datamodule/DataModuleDialogs.h"
#include "datamodule/RichViewItemLinks.h"
#include "datamodule/SectionWindows.h"
#include "datamodule/utils/URLScan.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "datamodule/utils/vx_utils.h"
#include "platform/richview/RVData.h"
#include "platform/richview/RVTextFiles.h"
#include "platform/rtl/CodePages.h"
#include "platform/rtl/FilePaths.h"
#include "platform/rtl/Streams.h"
#include "platform/win/FileStream.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Strings.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/toolbar/TBXToolbars.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/Menus.h"
#include "sections/notes/uDocumentStatisticsForm.h"
#include "shell/ShellCommandWindows.h"

// Set when the viewer is first needed and cleared by the destructor, so a non-null value means a
// live window.
TPlainTextForm* PlainTextForm = nullptr;

namespace {

constexpr const char* PlainTextSection = "PlainTextForm";

// Empty without a data module; ReadSettings then keeps its defaults and WriteSettings returns at
// once.
AnsiString PlainTextSettingsFile() { return dm != nullptr ? dm->Folders().SettingsFileName() : AnsiString(); }

// Style 1 for links, 0 for plain text.
void PlainTextLinkStyle(Integer, Integer& NewStyle, bool ToHypertext) { NewStyle = ToHypertext ? 1 : 0; }

}  // namespace

// The styles come before BuildControls, which hands rvs to the view, and before ReadSettings,
// which writes into ParaStyles[0]. The bounds set here are defaults that stored ones may replace.
TPlainTextForm::TPlainTextForm(TComponent* AOwner) : TWinMagnetForm(AOwner) {
  SetName("PlainTextForm");
  SetCaption(u"Text Viewer");
  SetBounds(100, 80, 700, 500);
  rvs.TextStyles.clear();
  TFontInfo normal;
  normal.StyleName = u"Normal text";
  normal.FontName = u"Courier New";
  normal.Unicode = true;
  TFontInfo heading = normal;
  heading.StyleName = u"Heading";
  heading.Style = {fsUnderline};
  heading.Color = 0xFF0000;  // blue
  heading.Jump = true;
  rvs.TextStyles = {normal, heading};
  // Kept aside so that ThemeView can restore the link style after the theme has changed the style
  // list.
  FHeading = heading;
  rvs.ParaStyles.clear();
  TParaInfo para;
  para.StyleName = u"Paragraph Style";
  TParaInfo centered;
  centered.StyleName = u"Centered";
  centered.Alignment = rvaCenter;
  rvs.ParaStyles = {para, centered};
  BuildControls();
  Loaded();
  ThemeView();
  rv->SetColor(clWindow);
  ReadSettings();
  // Runs while the window still has its final place and state. The flag is left untouched, so
  // saving does not hold the window open.
  OnCloseQuery = [this](TObject*, bool&) { WriteSettings(); };
  // Closing frees the form instead of hiding it; the next request then builds a fresh one.
  OnClose = [](TObject*, TCloseAction& Action) { Action = caFree; };
}

TPlainTextForm::~TPlainTextForm() {
  if (PlainTextForm == this) PlainTextForm = nullptr;
}

void TPlainTextForm::BuildControls() {
  ActionList1 = new TActionList(this);
  ActionList1->SetName("ActionList1");
  // Builds one command. Its OnUpdate refreshes the shared states through UpdateActions, not just
  // its own.
  auto make = [this](const char* Name, const WideString& Caption, const WideString& Hint, std::function<void()> Run) {
    auto* a = new TAction(this);
    a->SetName(Name);
    a->SetCaption(Caption);
    a->SetHint(Hint);
    a->SetActionList(ActionList1);
    a->OnExecute = [Run = std::move(Run)](TObject*) { Run(); };
    a->OnUpdate = [this](TObject*) { UpdateActions(); };
    return a;
  };
  actCopy = make("actCopy", u"Copy Selection to Clipboard", u"Copy Selection to Clipboard", [this] { rv->CopyDef(); });
  actSelectAll = make("actSelectAll", u"Select All", u"Select All", [this] {
    rv->SelectAll();
    rv->Invalidate();
  });
  actSelectAllCopy = make("actSelectAllCopy", u"Select All and Copy", u"Select All and Copy", [this] {
    rv->SelectAll();
    rv->CopyDef();
    rv->Invalidate();
  });
  actWordWrap = make("actWordWrap", u"Word Wrapping", u"Toggle Word Wrapping", [this] { ToggleWordWrap(); });
  actSaveAs = make("actSaveAs", u"Save As...", u"Save Text to File", [this] { SaveTextAs(false); });
  actSaveSelectionAs =
      make("actSaveSelectionAs", u"Save Selection As...", u"Save Selected Text to File", [this] { SaveTextAs(true); });

  TopDock = new TSpTBXDock(this);
  TopDock->SetName("TopDock");
  TopDock->SetParent(this);
  TopDock->SetPosition(dpTop);
  tbViewer = new TSpTBXToolbar(this);
  tbViewer->SetName("tbViewer");
  tbViewer->SetParent(TopDock);
  pmViewer = new TPopupMenu(this);
  pmViewer->SetName("pmViewer");
  // Button and menu item share one action, so its enabled and checked states show in both places.
  for (TAction* a : {actCopy, actSelectAll, actSelectAllCopy, actWordWrap, actSaveAs, actSaveSelectionAs}) {
    auto* button = new TSpTBXItem(this);
    button->SetAction(a);
    tbViewer->Items()->Add(button);
    auto* item = new TMenuItem(pmViewer);
    item->SetAction(a);
    pmViewer->Items()->Add(item);
  }

  StatusBar = new TSpTBXStatusBar(this);
  StatusBar->SetName("StatusBar");
  StatusBar->SetParent(this);
  StatusBar->SetAlign(alBottom);
  lblLines = new TSpTBXLabelItem(this);
  lblLines->SetCaption(u"0 Lines");
  StatusBar->Items()->Add(lblLines);
  StatusBar->Items()->Add(new TSpTBXSeparatorItem(this));
  lblBytes = new TSpTBXLabelItem(this);
  lblBytes->SetCaption(u"0 bytes");
  StatusBar->Items()->Add(lblBytes);

  rv = new TplixRichView(this);
  rv->SetName("rv");
  rv->SetStyle(&rvs);
  rv->SetParent(this);
  rv->SetAlign(alClient);
  rv->SetMargins(10, 10, 10, 10);
  rv->WheelStep = 10;
  TRVOptions options = rv->Options();
  // CopyDef chooses its clipboard formats by these options, so the copy commands depend on them.
  for (TRVOption o : {rvoAutoCopyText, rvoAutoCopyUnicodeText, rvoAutoCopyRVF, rvoAutoCopyImage, rvoAutoCopyRTF})
    options.Include(o);
  rv->SetOptions(options);
  rv->SetPopupMenu(pmViewer);
  FLinks = std::make_unique<TRichViewItemLinks>(*rv);
  rv->OnJump = [this](TObject*, Integer ItemNo) {
    if (dm != nullptr) dm->rveHomeJump(FLinks.get(), ItemNo);
  };
}

void TPlainTextForm::UpdateActions() {
  const bool selected = rv->SelectionExists();
  actCopy->SetEnabled(selected);
  actSaveSelectionAs->SetEnabled(selected);
  actWordWrap->SetChecked(WordWrapping());
}

// The paragraph style's flag is the one record of the wrapping state; there is no second field to
// keep in step.
bool TPlainTextForm::WordWrapping() const { return !rvs.ParaStyles[0].NoWrap; }

void TPlainTextForm::ToggleWordWrap() {
  rvs.ParaStyles[0].NoWrap = !rvs.ParaStyles[0].NoWrap;
  // Line breaks are computed by Format, so the new flag does not show before it.
  rv->Format();
  actWordWrap->SetChecked(WordWrapping());
}

void TPlainTextForm::ThemeView() {
  ApplyThemeToUnicodeRichView(rv);
  // The theme drops styles no item uses; the links need theirs.
  if (rvs.TextStyles.size() < 2) rvs.TextStyles.push_back(FHeading);
  // PlainTextLinkStyle hands out style 1, so this slot must hold the link font whatever the theme
  // left there.
  rvs.TextStyles[1] = FHeading;
}

void TPlainTextForm::LoadStream(TStream& Stream, bool Unicode) {
  ThemeView();
  if (Stream.GetSize() == 0) return;
  AnsiString bytes(static_cast<std::size_t>(Stream.GetSize()), '\0');
  // The caller may have left the stream at any position; the buffer was sized for the whole of it.
  Stream.SetPosition(0);
  Stream.ReadBuffer(bytes.data(), static_cast<Integer>(bytes.size()));
  try {
    RVLoadAuto(rv->Document(), bytes, Unicode ? rvatDetectUtf8 : rvatSystemCodePage, 0, 0);
  } catch (const std::exception&) {
    // A damaged document shows as far as it was read.
  }
  rv->Format();
}

// Splits at CR LF, CR or LF. For "a\r\nb" the first line ends at 1, the next starts at 3 and runs
// to the end. A trailing break adds an empty last line, and an empty text still adds one empty
// line.
void TPlainTextForm::LoadText(const WideString& Text) {
  rv->Clear();
  std::size_t start = 0;
  while (start <= Text.size()) {
    std::size_t end = Text.find_first_of(u"\r\n", start);
    if (end == WideString::npos) end = Text.size();
    rv->AddNLW(Text.substr(start, end - start), 0, 0);
    if (end >= Text.size()) break;
    // CR LF counts as one break; stepping over a single character there would put an empty line
    // between two lines.
    start = end + ((Text[end] == u'\r' && end + 1 < Text.size() && Text[end + 1] == u'\n') ? 2 : 1);
  }
  rv->Format();
}

void TPlainTextForm::ShowViewer() {
  // Counted before the link scan, because a link in its own style becomes a separate item and
  // would raise the number.
  lblLines->SetCaption(UTF8Decode(IntToStr(rv->ItemCount())) + u" Lines");
  lblBytes->SetCaption(UTF8Decode(FormatByteSize(ByteCount)));
  try {
    ClearRichTextURLs(rv->RVData(), rvs, PlainTextLinkStyle);
    ScanRichTextURLs(rv->RVData(), true, PlainTextLinkStyle);
  } catch (const std::exception&) {
    // The text shows without links then.
  }
  // The scan changes items and styles after the loader's own Format, so the layout has to be
  // computed again.
  rv->Format();
  Show();
  UpdateActions();
}

// Converts to the system code page and back, and keeps that form if nothing was lost: "abc" is
// saved as three bytes. A character outside the code page does not survive the round trip, so the
// text becomes UTF-8 behind a three-byte mark. An empty text gives no bytes and no mark.
AnsiString TPlainTextForm::TextFileBytes(const WideString& Text) {
  const AnsiString ansi = WideToSystemAnsi(Text);
  if (SystemAnsiToWide(ansi) == Text) return ansi;
  return "\xEF\xBB\xBF" + UTF8Encode(Text);
}

bool TPlainTextForm::SaveTextAs(bool SelectionOnly) {
  if (dm == nullptr || dm->Dialogs == nullptr) return false;
  if (SelectionOnly && !rv->SelectionExists()) return false;
  // A copy of the shared dialog settings, so the title, filter and extension set here do not reach
  // its other users.
  TSaveFileDialog dialog = dm->SaveDialog1;
  dialog.Title = u"Vellumix  - Export Text as File";
  dialog.DefaultExtension = u"txt";
  dialog.Filter = u"Plain Text files (*.txt)|*.txt";
  dialog.FilterIndex = 1;
  WideString file;
  if (!dm->Dialogs->AskSaveFile(dialog, file) || file.empty()) return false;
  // The folder alone goes back to the shared settings, so the next save starts there, even if the
  // write below fails.
  dm->SaveDialog1.InitialFolder = UTF8Decode(ExtractFilePath(UTF8Encode(file)));
  const AnsiString bytes = TextFileBytes(SelectionOnly ? rv->GetSelText() : rv->RVData().GetPlainText());
  try {
    // fmCreate makes or empties the file first, so an empty text still yields a file of length
    // zero.
    TFileStream out(UTF8Encode(file), fmCreate);
    if (!bytes.empty()) out.WriteBuffer(bytes.data(), static_cast<Integer>(bytes.size()));
  } catch (const std::exception& e) {
    if (dm->Dialogs != nullptr) dm->Dialogs->ShowMessage(TDataModuleMessage::Error, UTF8Decode(e.what()));
    return false;
  }
  return true;
}

void TPlainTextForm::ReadSettings() {
  const AnsiString file = PlainTextSettingsFile();
  bool noWrap = true;
  if (!file.empty()) {
    try {
      TplixRegistry settings(file);
      if (settings.OpenKey(PlainTextSection, false)) {
        // A maximized window skips the stored bounds and keeps those the constructor set.
        if (settings.ValueExists("Maximized") && settings.ReadBool("Maximized")) {
          SetWindowState(wsMaximized);
        } else {
          if (settings.ValueExists("Top")) SetTop(settings.ReadInteger("Top"));
          if (settings.ValueExists("Left")) SetLeft(settings.ReadInteger("Left"));
          if (settings.ValueExists("Width")) SetWidth(settings.ReadInteger("Width"));
          if (settings.ValueExists("Height")) SetHeight(settings.ReadInteger("Height"));
        }
        if (settings.ValueExists("NoWrapping")) noWrap = settings.ReadBool("NoWrapping");
        settings.CloseKey();
      }
      settings.Close();
    } catch (const std::exception&) {
      // An unreadable settings file leaves the window as designed.
    }
  }
  // Set outside the try block, so a missing key or an unreadable file still ends with a defined
  // value, no wrapping.
  rvs.ParaStyles[0].NoWrap = noWrap;
}

void TPlainTextForm::WriteSettings() {
  const AnsiString file = PlainTextSettingsFile();
  if (file.empty()) return;
  TplixRegistry settings(file);
  if (settings.OpenKey(PlainTextSection, true)) {
    const bool maximized = WindowState() == wsMaximized;
    // A maximized window's bounds describe the full screen, so they are not stored as its normal
    // place.
    if (!maximized) {
      settings.WriteInteger("Top", Top());
      settings.WriteInteger("Left", Left());
      settings.WriteInteger("Width", Width());
      settings.WriteInteger("Height", Height());
    }
    settings.WriteBool("Maximized", maximized);
    settings.WriteBool("NoWrapping", rvs.ParaStyles[0].NoWrap);
    settings.CloseKey();
  }
  settings.Close();
}

// ---- the data module's way in ------------------------------------------------------

namespace {

// Adapts the form to the interface the data module knows. It keeps no window of its own, so one
// object outlives many openings and closings of the form.
class TPlainTextViewer : public TTextViewerWindow {
public:
  void ShowText(const WideString& Text) override {
    TPlainTextForm& form = Form();
    form.LoadText(Text);
    form.ByteCount = static_cast<Int64>(Text.size());
    form.ShowViewer();
  }
  void ShowStream(TStream& Stream) override {
    TPlainTextForm& form = Form();
    form.LoadStream(Stream, true);
    form.ByteCount = Stream.GetSize();
    form.ShowViewer();
  }

private:
  static TPlainTextForm& Form() {
    if (PlainTextForm == nullptr) PlainTextForm = new TPlainTextForm(Application);
    return *PlainTextForm;
  }
};

}  // namespace

// The local static is built on the first call, so the registration below does not depend on
// initialization order.
TTextViewerWindow& PlainTextViewer() {
  static TPlainTextViewer viewer;
  return viewer;
}

namespace {
// The initializer performs the registration at program start, the comma expression turning it into
// a bool. No window is made then: the lambda runs later and returns just the adapter.
const bool NotesTextWindowsRegistered =
    (RegisterNotesTextWindows([]() -> TTextViewerWindow* { return &PlainTextViewer(); }, &ShowDocumentStatisticsFor),
     true);
}  // namespace
