/*
 * Puts ready-made content into a rich-text editor: stamps, bullets, lines, smileys, templates,
 * field markers, screen captures and CSV tables. The build and setup methods fill menus and
 * palettes whose click handlers call the insert methods of the same object, so it must outlive
 * them. Formats, settings and dialogs come from the global data module, and the methods that
 * depend on it give up while it is null. The template history is held in the form's list and moves
 * to and from the settings file through separate load and save calls. Capture and CSV import
 * prefer an installed routine over their usual one.
 */
#include "sections/notes/RichInsertTools.h"

#include <cstdio>
#include <filesystem>

#include "controls/PlixControls.h"
#include "controls/PlixPngImageList.h"
#include "controls/PlixWrappers.h"
#include "controls/plixRegistry.h"
#include "controls/richactions/ListRVFrm.h"
#include "controls/richactions/RVActions.h"
#include "controls/uluDynaMess.h"
#include "datamodule/AppFolders.h"
#include "datamodule/DataModuleDialogs.h"
#include "datamodule/SectionWindows.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "platform/desktop/ScreenCapture.h"
#include "platform/richview/RVEdit.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/FilePaths.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Streams.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/vcl/Clipbrd.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/ImgList.h"
#include "sections/notes/RichPalettes.h"
#include "sections/notes/RichTablePanel.h"
#include "sections/notes/uBaseRichEditForm.h"

namespace {

// One slot for the whole program, created on first use. It starts empty, and an empty slot sends
// the import to the registered dialog instead.
TCSVTableImport& CSVTableImport() {
  static TCSVTableImport import;
  return import;
}

// Same scheme as the CSV slot: while it is empty, the capture goes through DesktopCapture.
TScreenAreaCapture& ScreenAreaCapture() {
  static TScreenAreaCapture capture;
  return capture;
}

const char* const TemplateHistorySection = "BaseRichTextEditor";

const char16_t* const CaptureQuestion =
    u"Click on the \"Capture\" button, to mark and take a section of your screen into your editor. \r\n\r\nA small "
    u"cross will appear. \r\nClick and drag the mouse over the area of your screen you want to capture.";

// The windows a capture moves out of the way.
const char* const CaptureHiddenClasses[] = {"TBrowserWinForm", "TContactEditorForm", "TTaskEditorForm", "TURLForm",
                                            "TVaultItemForm",  "TPlannerEventForm",  "TJotletForm"};

// Compares the exact class name, so a form derived from a listed class is not matched unless its
// own name is listed too.
bool HiddenDuringCapture(const TCustomForm* Form) {
  for (const char* name : CaptureHiddenClasses)
    if (Form->ClassName() == name) return true;
  return false;
}

// The menu is both owner and parent of the new item. The returned pointer is only for setting it
// up further, and callers must not delete it.
TTBCustomItem* AddItem(TTBCustomItem* Menu, const WideString& Caption) {
  auto* item = new TSpTBXItem(Menu);
  item->SetCaption(Caption);
  Menu->Add(item);
  return item;
}

// The desktop's own capture of a dragged rectangle.
bool DesktopCapture(TBitmap& Picture, WideString& Reason) {
  AnsiString png;
  if (!CaptureScreenArea(png, Reason)) return false;
  try {
    TMemoryStream stream;
    stream.WriteBuffer(png.data(), static_cast<Integer>(png.size()));
    // Writing leaves the position at the end of the stream, so without this the image would find
    // nothing to read.
    stream.SetPosition(0);
    TPngImage image;
    image.LoadFromStream(stream);
    Picture.Assign(&image);
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

// A message through the data module's dialogs.
void Tell(TDataModuleMessage Kind, const WideString& Text) {
  if (dm != nullptr && dm->Dialogs != nullptr) dm->Dialogs->ShowMessage(Kind, Text);
}

// The Cancel item gets no click handler: choosing it closes the menu and changes nothing.
void AddCancel(TTBCustomItem* Menu) {
  Menu->Add(new TSpTBXSeparatorItem(Menu));
  AddItem(Menu, u"Cancel");
}

}  // namespace

void SetCSVTableImport(TCSVTableImport Import) { CSVTableImport() = std::move(Import); }
void SetScreenAreaCapture(TScreenAreaCapture Capture) { ScreenAreaCapture() = std::move(Capture); }

void ReadTemplateHistory(TplixRegistry& Settings, TTBMRUList& List) {
  List.Clear();
  // With a count of 3 the names are read as 2, 1, 0, so entry 0 is added last and ends on top.
  // Missing and blank entries are skipped without shortening the rest.
  const Integer count = Settings.ReadInteger("MRUTemplates.Count");
  // Oldest first, so that the newest ends on top.
  for (Integer n = count - 1; n >= 0; --n) {
    const AnsiString name = "MRUTemplates" + IntToStr(n);
    if (!Settings.ValueExists(name)) continue;
    const WideString entry = UTF8Decode(Settings.ReadString(name));
    if (Trim(entry).empty()) continue;
    List.Add(entry);
  }
}

void WriteTemplateHistory(TplixRegistry& Settings, const TTBMRUList& List) {
  const std::vector<WideString>& entries = List.Items();
  // The count bounds what the reader looks at. Values left over from a longer list are not deleted
  // here, but their numbers lie at or above the count and are not read again.
  Settings.WriteInteger("MRUTemplates.Count", static_cast<Integer>(entries.size()));
  for (std::size_t n = 0; n < entries.size(); ++n)
    if (!entries[n].empty()) Settings.WriteString("MRUTemplates" + IntToStr(static_cast<Int64>(n)), UTF8Encode(entries[n]));
}

// Both indexes are static, so a format picked in one editor window is also the one the next stamp
// uses in another.
Integer TRichInsertTools::DateFormatIndex = 0;
Integer TRichInsertTools::TimeFormatIndex = 0;

namespace {

// The note bullets: discs and squares in seven inks, 10 x 10 pixels on a
// transparent ground.
void MakeNoteBullets(TImageList& List) {
  static const TColor inks[] = {clBlack, clRed, clBlue, clGreen, static_cast<TColor>(0x0080FF), clPurple, clGray};
  List.SetSize(10, 10);
  // The loops fix the numbering: discs are 0 to 6 and squares 7 to 13, so the blue square is 7 + 2
  // = 9. The last used bullet is remembered by this number, so a new order would change which
  // picture it means.
  for (bool square : {false, true})
    for (TColor ink : inks) {
      TBitmap bitmap;
      bitmap.SetSize(10, 10);
      TCanvas* c = bitmap.Canvas();
      // White is the mask colour passed to AddMasked below, which makes the ground transparent. A
      // white ink would vanish with it.
      c->Brush()->SetColor(clWhite);
      c->FillRect(TRect{0, 0, 10, 10});
      c->Brush()->SetColor(ink);
      c->Pen()->SetColor(ink);
      if (square)
        c->FillRect(TRect{2, 2, 8, 8});
      else
        c->Ellipse(1, 1, 9, 9);
      List.AddMasked(&bitmap, clWhite);
    }
}

}  // namespace

TRichInsertTools::TRichInsertTools(TBaseRichEditForm& Form) : FForm(Form) {
  Clock = [] { return Now(); };
  if (dm != nullptr) TemplateFolder = UTF8Decode(dm->Folders().SystemFolder + "Templates");
  // An image list the editor already has is kept. The drawn bullets only fill the gap, and this
  // object owns them.
  if (Edit().ImageList == nullptr) {
    FBullets = std::make_unique<TImageList>(nullptr);
    MakeNoteBullets(*FBullets);
    Edit().ImageList = FBullets.get();
  }
}

TRichInsertTools::~TRichInsertTools() {
  // The editor only borrows the list, so its pointer is cleared before the list is freed. A list
  // that someone else has set since is left alone, and the editor must still exist at this point.
  if (FBullets && Edit().ImageList == FBullets.get()) Edit().ImageList = nullptr;
}

TCustomRichViewEdit& TRichInsertTools::Edit() const { return *FForm.rve; }

bool TRichInsertTools::EditorFocused() const {
  TCustomRichViewEdit& edit = Edit();
  if (edit.Focused()) return true;
  const TWinControl* active = Screen->ActiveControl();
  // Focus in a rich-text editor nested inside the main one counts as well; focus in another kind
  // of embedded control does not.
  return active != nullptr && edit.ContainsControl(active) && dynamic_cast<const TCustomRichViewEdit*>(active);
}

// ---- date and time ------------------------------------------------------------------------

namespace {

bool FormatAt(const std::vector<WideString>& Formats, Integer Index, WideString& Format) {
  // An index outside the list gives false and leaves Format untouched, so the callers insert
  // nothing, for instance when the list of formats is empty.
  if (Index < 0 || Index >= static_cast<Integer>(Formats.size())) return false;
  Format = Formats[static_cast<std::size_t>(Index)];
  return true;
}

WideString Stamp(const WideString& Format, TDateTime When) {
  return UTF8Decode(FormatDateTime(UTF8Encode(Format), When));
}

}  // namespace

bool TRichInsertTools::InsertDate() {
  WideString format;
  if (dm == nullptr || !EditorFocused() || !FormatAt(dm->DateStampFormats, DateFormatIndex, format)) return false;
  Edit().InsertText(Stamp(format, Clock()));
  return true;
}

bool TRichInsertTools::InsertTime() {
  WideString format;
  if (dm == nullptr || !EditorFocused() || !FormatAt(dm->TimeStampFormats, TimeFormatIndex, format)) return false;
  Edit().InsertText(Stamp(format, Clock()));
  return true;
}

bool TRichInsertTools::InsertDateTime() {
  WideString date, time;
  if (dm == nullptr || !EditorFocused() || !FormatAt(dm->DateStampFormats, DateFormatIndex, date) ||
      !FormatAt(dm->TimeStampFormats, TimeFormatIndex, time))
    return false;
  // The clock is read once for both parts. Two readings around midnight could join a time of 23:59
  // to the date of the following day.
  const TDateTime now = Clock();
  Edit().InsertText(Stamp(time, now) + u" " + Stamp(date, now));
  return true;
}

void TRichInsertTools::BuildStampMenu(TTBCustomItem* Menu, bool Time) {
  if (Menu == nullptr || dm == nullptr) return;
  // The menu is rebuilt from scratch because its captions are samples of the current moment; the
  // hint carries the pattern behind each one.
  Menu->Clear();
  const std::vector<WideString>& formats = Time ? dm->TimeStampFormats : dm->DateStampFormats;
  const Integer current = Time ? TimeFormatIndex : DateFormatIndex;
  const TDateTime now = Clock();
  for (std::size_t i = 0; i < formats.size(); ++i) {
    TTBCustomItem* item = AddItem(Menu, Stamp(formats[i], now));
    item->SetHint(formats[i]);
    item->SetChecked(static_cast<Integer>(i) == current);
    const Integer index = static_cast<Integer>(i);
    // The choice is stored first, because the insert methods read the format through the shared
    // index. It stays chosen even when the insert is refused for lack of focus.
    item->OnClick = [this, Time, index](TObject*) {
      (Time ? TimeFormatIndex : DateFormatIndex) = index;
      if (Time)
        InsertTime();
      else
        InsertDate();
    };
  }
  AddCancel(Menu);
}

// ---- quick bullets ------------------------------------------------------------------------

TCustomImageList* TRichInsertTools::BulletImages() const { return Edit().ImageList; }

bool TRichInsertTools::BulletCellClicked(Integer Row, Integer Column) {
  TCustomImageList* images = BulletImages();
  const Integer index = Row * BulletColumns + Column;
  // The column is checked on its own, since a column past the edge would otherwise yield a valid
  // index belonging to the next row.
  if (images == nullptr || Column < 0 || Column >= BulletColumns || index < 0 || index >= images->Count()) return false;
  // The scroll position is taken before the insert and put back after it, so the view stays where
  // the user had it.
  const Integer scroll = Edit().VScrollPos();
  Edit().InsertBullet(index);
  Edit().SetVScrollPos(scroll);
  if (dm != nullptr && dm->Settings.RememberLastGraphicBullet) dm->Settings.LastQuickBullet = index;
  return true;
}

bool TRichInsertTools::InsertQuickBullet() {
  TCustomImageList* images = BulletImages();
  const Integer index = dm != nullptr ? dm->Settings.LastQuickBullet : 0;
  // The remembered number may come from a time when the list was longer, so it is checked against
  // the present count. Without a data module, bullet 0 is used.
  if (images == nullptr || index < 0 || index >= images->Count()) return false;
  Edit().InsertBullet(index);
  return true;
}

void TRichInsertTools::SetupBulletPalette(TRichCellPalette& Palette) {
  TCustomImageList* images = BulletImages();
  const Integer count = images != nullptr ? images->Count() : 0;
  // The division rounds up so that a part-filled last row is shown: with 5 columns, 14 bullets
  // would give (14 + 4) / 5 = 3 rows. An empty list still gets one row.
  Palette.SetGrid(BulletColumns, std::max<Integer>(1, (count + BulletColumns - 1) / BulletColumns), 18, 18);
  // List and count are fixed at setup: the list must live as long as the palette draws, and
  // bullets added later need a new setup to appear. The click handler looks the list up afresh.
  Palette.OnDrawCell = [images, count](TCanvas* Canvas, const TRect& Cell, Integer Row, Integer Column) {
    const Integer index = Row * BulletColumns + Column;
    if (images == nullptr || index >= count) return;
    images->Draw(Canvas, Cell.Left + (Cell.Width() - images->Width()) / 2,
                 Cell.Top + (Cell.Height() - images->Height()) / 2, index);
  };
  Palette.OnCellClick = [this](Integer Row, Integer Column) { BulletCellClicked(Row, Column); };
}

// ---- lines ---------------------------------------------------------------------------------

void TRichInsertTools::InsertLine(Integer Width) {
  if (!FForm.RVActions) return;
  TrvAction* line = FForm.RVActions->Action(rvcInsertHLine);
  // The width stays in the shared action, which is how InsertLastLine repeats it without a
  // parameter. It is narrowed to a byte, so callers must keep it within 0 to 255.
  line->LineWidth = static_cast<Byte>(Width);
  line->Execute();
}

void TRichInsertTools::InsertLastLine() {
  if (FForm.RVActions) FForm.RVActions->Action(rvcInsertHLine)->Execute();
}

// ---- smileys --------------------------------------------------------------------------------

bool TRichInsertTools::InsertSmiley(Integer Row, Integer Column) {
  if (dm == nullptr || Edit().ReadOnly() || Row < 0 || Row >= SmileyRows || Column < 0 || Column >= SmileyColumns)
    return false;
  // The cell's own picture: the list entry it shows, whatever the numbering
  // of the folder's files.
  const TPngImageEntry* entry = dm->ImageListSmilies().Entry(Row * SmileyColumns + Column);
  if (entry == nullptr || entry->Stream == nullptr || entry->Stream->GetSize() < 2) return false;
  auto png = std::make_unique<TPngImage>();
  try {
    // The stream belongs to the list entry and is read again for each insert, so it is rewound
    // first. The decoded picture is a separate object that is handed over to the editor.
    entry->Stream->SetPosition(0);
    png->LoadFromStream(*entry->Stream);
  } catch (const std::exception&) {
    return false;
  }
  if (png->Width() <= 0 || png->Height() <= 0) return false;
  Edit().InsertPicture(u"", std::move(png), rvvaBaseline);
  return true;
}

void TRichInsertTools::SetupSmileyPalette(TRichCellPalette& Palette) {
  Palette.SetGrid(SmileyColumns, SmileyRows, SmileyCell, SmileyCell);
  TPlixPngImageList* smilies = dm != nullptr ? &dm->ImageListSmilies() : nullptr;
  Palette.OnDrawCell = [smilies](TCanvas* Canvas, const TRect& Cell, Integer Row, Integer Column) {
    const Integer index = Row * SmileyColumns + Column;
    const TPngImageEntry* entry = smilies != nullptr ? smilies->Entry(index) : nullptr;
    // Applies the same test as the insert, so an entry without picture data is neither drawn nor
    // insertable.
    if (entry == nullptr || entry->Stream == nullptr || entry->Stream->GetSize() < 2) return;
    TSize size{0, 0};
    try {
      smilies->GetImageSize(index, size);
      // The picture is centred by halving the spare room: one 16 pixels wide in a cell of 24
      // starts 4 pixels from the left.
      smilies->Draw(Canvas, Cell.Left + (Cell.Width() - size.cx) / 2, Cell.Top + (Cell.Height() - size.cy) / 2,
                    index);
    } catch (const std::exception&) {
      // A picture that cannot be decoded leaves its cell empty.
    }
  };
  Palette.OnCellClick = [this](Integer Row, Integer Column) { InsertSmiley(Row, Column); };
}

// ---- templates -----------------------------------------------------------------------------

bool TRichInsertTools::InsertTemplateFile(const WideString& FileName) {
  // Missing files, read errors and content the editor rejects all end as false; no exception
  // leaves this method. Telling the user is up to the caller.
  if (Edit().ReadOnly()) return false;
  try {
    TMemoryStream stream;
    stream.LoadFromFile(UTF8Encode(FileName));
    stream.SetPosition(0);
    // The insert lays the document out again itself.
    if (!Edit().InsertRVFFromStreamEd(stream)) return false;
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

void TRichInsertTools::InsertTemplateFromFile() {
  if (dm == nullptr || dm->Dialogs == nullptr || Edit().ReadOnly()) return;
  TOpenDatabaseFileDialog dialog;
  dialog.Title = u"Choose a Document To Insert";
  dialog.InitialFolder = TemplateFolder;
  dialog.Filter = u"Note Documents (*.qln,*.jtl)|*.qln;*.jtl";
  dialog.FileMustExist = true;
  WideString file;
  if (!dm->Dialogs->AskOpenDatabaseFile(dialog, file)) return;
  // The folder is remembered before the insert is tried, so the next dialog opens there even if
  // this file fails. The history takes the file only on success.
  TemplateFolder = UTF8Decode(ExtractFilePath(UTF8Encode(file)));
  // Errors are not reported here: the file was just chosen.
  if (InsertTemplateFile(file)) FForm.MRUTemplates->Add(file);
}

void TRichInsertTools::InsertRecentTemplate(const WideString& FileName) {
  if (dm == nullptr) return;
  // Checked separately so that a file moved or deleted since its last use gets its own message. In
  // both failure cases the entry stays in the history.
  if (!std::filesystem::exists(std::string(UTF8Encode(FileName)))) {
    Tell(TDataModuleMessage::Error,
                    FileName + u"\r\n\r\nUnable to load and insert this template. The file not longer exists.");
    return;
  }
  if (!InsertTemplateFile(FileName)) {
    Tell(TDataModuleMessage::Error, u"Unable to load and insert this file.");
    return;
  }
  FForm.MRUTemplates->Add(FileName);
}

void TRichInsertTools::BuildTemplateMenu(TTBCustomItem* Menu) {
  if (Menu == nullptr) return;
  Menu->Clear();
  TTBCustomItem* choose = AddItem(Menu, u"Insert Template From File...");
  choose->OnClick = [this](TObject*) { InsertTemplateFromFile(); };
  if (FForm.MRUTemplates->Count() > 0) Menu->Add(new TSpTBXSeparatorItem(Menu));
  for (const WideString& file : FForm.MRUTemplates->Items()) {
    TTBCustomItem* item = AddItem(Menu, file);
    // The handler keeps its own copy of the name, because it runs long after this loop and the
    // insert then changes the very list the name came from.
    item->OnClick = [this, file](TObject*) { InsertRecentTemplate(file); };
  }
  AddCancel(Menu);
}

void TRichInsertTools::LoadTemplateHistory() {
  if (dm == nullptr) return;
  TplixRegistry settings(dm->Folders().SettingsFileName());
  // If the section cannot be opened, the form's list is left as it stands; it is cleared only once
  // there is something to read from.
  if (settings.OpenKey(TemplateHistorySection, false)) {
    ReadTemplateHistory(settings, *FForm.MRUTemplates);
    settings.CloseKey();
  }
  settings.Close();
}

void TRichInsertTools::SaveTemplateHistory() {
  if (dm == nullptr) return;
  try {
    TplixRegistry settings(dm->Folders().SettingsFileName());
    if (settings.OpenKey(TemplateHistorySection, true)) {
      WriteTemplateHistory(settings, *FForm.MRUTemplates);
      settings.CloseKey();
    }
    settings.Close();
  } catch (const std::exception&) {
    // A settings file that cannot be written does not keep the window open.
  }
}

// ---- field markers -------------------------------------------------------------------------

const std::array<const char*, 36>& TRichInsertTools::FieldMarkerNames() {
  // The order here is the order in the menu. The size is part of the type: extra names do not
  // compile, while missing ones would leave null pointers that the menu builder passes on.
  static const std::array<const char*, 36> names = {
      "FileAs", "FullName", "Title", "FirstName", "Initials", "LastName", "MiddleName", "Suffix", "JobTitle",
      "CompanyName", "Profession", "Department", "ComputerNetworkName", "NickName", "PrimaryTelephoneNumber",
      "PrimaryEmailAddress", "PrimaryURL", "Anniversary", "Birthday", "ManagerName", "AssistantName",
      "BusinessAddressStreet", "BusinessAddressCity", "BusinessAddressState", "BusinessAddressPostalCode",
      "BusinessAddressCountry", "HomeAddressStreet", "HomeAddressCity", "HomeAddressState", "HomeAddressPostalCode",
      "HomeAddressCountry", "OtherAddressStreet", "OtherAddressCity", "OtherAddressState", "OtherAddressPostalCode",
      "OtherAddressCountry"};
  return names;
}

void TRichInsertTools::BuildFieldMarkerMenu(TTBCustomItem* Menu) {
  if (Menu == nullptr) return;
  Menu->Clear();
  // The old items are already gone at this point, so a menu that may not offer markers ends up
  // empty and not out of date.
  if (dm == nullptr || !dm->DatabaseOpen() || !FForm.FieldMarkersAllowed) return;
  for (const char* name : FieldMarkerNames()) {
    const WideString field = UTF8Decode(name);
    TTBCustomItem* item = AddItem(Menu, field);
    item->OnClick = [this, field](TObject*) { InsertFieldMarker(field); };
  }
}

void TRichInsertTools::InsertFieldMarker(const WideString& Name) {
  // Tested again at the click, since the editor's state may have changed after the menu was built.
  // FirstName goes in as the plain text {FirstName}.
  if (Edit().ReadOnly() || !FForm.FieldMarkersAllowed) return;
  Edit().InsertText(u"{" + Name + u"}");
}

// ---- screen capture ------------------------------------------------------------------------

void TRichInsertTools::CaptureScreenArea() {
  if (dm == nullptr || Edit().ReadOnly()) return;
  if (Edit().CanFocus()) Edit().SetFocus();
  bool minimise = dm->Settings.MinimiseOnScreenCapture;
  // Any answer but 6 ends the capture. The minimise choice is stored on both paths, so it is kept
  // even when the user cancels.
  if (AskMinimiseQuestion(minimise, mkConfirmation, CaptureQuestion, "", u"&Capture", u"&Cancel") != 6) {
    dm->Settings.MinimiseOnScreenCapture = minimise;
    return;
  }
  dm->Settings.MinimiseOnScreenCapture = minimise;
  // Holds just the windows minimised here, so that windows already minimised or hidden beforehand
  // are not brought up afterwards.
  std::vector<TCustomForm*> minimised;
  if (minimise)
    for (Integer i = 0; i < Screen->FormCount(); ++i) {
      TCustomForm* form = Screen->Forms(i);
      if (form->Visible() && form->WindowState() != wsMinimized && HiddenDuringCapture(form)) {
        form->SetWindowState(wsMinimized);
        minimised.push_back(form);
      }
    }
  TBitmap picture;
  WideString reason;
  const bool taken = ScreenAreaCapture() ? ScreenAreaCapture()(picture, reason) : DesktopCapture(picture, reason);
  // The windows come back before the result is looked at, so an abandoned or failed capture
  // restores them too.
  for (TCustomForm* form : minimised) {
    form->SetWindowState(wsNormal);
    form->Show();
  }
  if (!taken) {
    if (!reason.empty()) Tell(TDataModuleMessage::Information, reason);
    return;
  }
  try {
    // The picture travels through the clipboard, so whatever the user had there is replaced.
    Clipboard()->Assign(&picture);
    RVPasteSpecial(Edit(), &dm->RVAControlPanel1());
  } catch (const std::exception&) {
    // A picture that cannot be pasted is not inserted.
  }
}

// ---- CSV -----------------------------------------------------------------------------------

void TRichInsertTools::ImportCSVAsTable() {
  if (dm == nullptr || dm->Dialogs == nullptr || Edit().ReadOnly()) return;
  TOpenDatabaseFileDialog dialog;
  dialog.Title = u"Import CSV file as a Table";
  dialog.InitialFolder = dm->Settings.LastImportTextPath;
  dialog.Filter = u"Comma Separated Values files (*.csv)|*.csv";
  dialog.FileMustExist = true;
  WideString file;
  if (!dm->Dialogs->AskOpenDatabaseFile(dialog, file)) return;
  // Remembered as soon as a file is chosen, even if the import then turns out to be unavailable or
  // is given up.
  dm->Settings.LastImportTextPath = UTF8Decode(ExtractFilePath(UTF8Encode(file)));
  const TCSVTableDialogRoutine tableDialog = RegisteredCSVTableDialog();
  // After this test at least one of the two routes exists, which is what lets the call below use
  // the dialog pointer without checking it.
  if (!CSVTableImport() && tableDialog == nullptr) {
    Tell(TDataModuleMessage::Information,
         u"The window \"Import CSV File\" is not available in this version of Vellumix.");
    return;
  }
  // An installed import goes before the registered dialog. On false the method leaves early, so
  // the document is not marked as modified and the table panel is not refreshed.
  if (!(CSVTableImport() ? CSVTableImport()(Edit(), file) : tableDialog(&FForm, Edit(), file))) return;
  FForm.SetIsModified(true);
  if (FForm.TablePanel != nullptr) FForm.TablePanel->RefreshTablePanel();
}
