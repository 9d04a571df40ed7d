// The documents and journal window's file commands: files imported as new
// documents or journal entries through the hidden conversion view, the open
// item exported to a file, and the open item printed or previewed.
#include <cmath>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "controls/PlixControls.h"
#include "controls/PlixWrappers.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/DataModuleDialogs.h"
#include "datamodule/NavigationTree.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "datamodule/utils/vx_utils.h"
#include "platform/htmlview/RvHtmlImporter.h"
#include "platform/mime/IdMessage.h"
#include "platform/mime/IdMessageParts.h"
#include "platform/richview/RVEdit.h"
#include "platform/richview/RVHtml.h"
#include "platform/richview/RVRtf.h"
#include "platform/richview/RVStyle.h"
#include "platform/richview/RVTextFiles.h"
#include "platform/richview/RichView.h"
#include "platform/rtl/CodePages.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/FilePaths.h"
#include "platform/rtl/Unicode.h"
#include "platform/rtl/Variant.h"
#include "platform/scheduler/DateNavigator.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/GifImage.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Jpeg.h"
#include "platform/win/WholeFile.h"
#include "sections/notes/NoteBodyStore.h"
#include "sections/notes/uNoteEditForm.h"
#include "sections/notes/uNotesAndJournalsForm.h"

namespace {

// The position in this list, counted from 1, is the entry number that NJEntryOfFile returns and
// that ImportFiles, ImportFilesUnder and LoadImportFile switch on: 1 is RTF, 4 and 6 are the data
// and publication files, 9 is MHT. Adding or moving an entry here means changing the numbers in
// all four.
constexpr const char16_t* NJImportFilter =
    u"RTF files(*.rtf)|*.rtf|Text files (*.txt)|*.txt|jotLet files (*.jtl)|*.jtl|Quillary Data files (*.qlr)|*.qlr|"
    u"Quillary Template/Note files (*.qln)|*.qln|Quillary eBook Publication files (*.qlp)|*.qlp|"
    u"HTML files (*.htm,*.html)|*.htm;*.html|EML Mail Message files (eml)|*.eml|MHT Single File HTML (mht)|*.mht|";
// These two entries must stay the same as the first two of NJExportFilter, since ExportDocument
// uses one switch for both lists: index 1 writes RVF and index 2 writes RTF, whichever filter the
// dialog showed.
constexpr const char16_t* NJExportSelectionFilter = u"jotLet Document (*.jtl)|*.jtl|RTF Files (*.rtf)|*.rtf|";
// ExportDocument switches on the position in this list, 1 to 6. Entries 3 and 4 share one writer
// and differ only in its Unicode flag, and 5 and 6 share the HTML writer and differ in its
// flavour.
constexpr const char16_t* NJExportFilter =
    u"jotLet Document (*.jtl)|*.jtl|RTF Files (*.rtf)|*.rtf|Text (*.txt)|*.txt|Unicode Text (*.txt)|*.txt|"
    u"HTML - Plain (*.htm;*.html)|*.htm;*.html|HTML - Almost accurate (*.htm;*.html)|*.htm;*.html|";
constexpr const char16_t* NJBadMailText = u"This file could not be recognized as a valid EML or MHT file.";
constexpr Integer NJRightImport = 13;

// The bytes of a file; false when it cannot be read.
bool NJReadFile(const WideString& FileName, AnsiString& Bytes) {
  std::ifstream in(std::string(UTF8Encode(FileName)), std::ios::binary);
  if (!in) return false;
  Bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  // An empty file counts as read: Bytes is empty and the result is true. False means the file did
  // not open or the stream reported a read error.
  return !in.bad();
}

bool NJWriteFile(const WideString& FileName, const AnsiString& Bytes) {
  // Through the file layer: a file the program holds (the open database)
  // is refused, not written over.
  return TryWriteWholeFile(UTF8Encode(FileName), Bytes);
}

// Copies the whole stream whatever its position, which a writer usually leaves at the end; hence
// the rewind before the read. An empty stream gives an empty string without a read.
AnsiString NJStreamBytes(TMemoryStream& Stream) {
  AnsiString bytes(static_cast<size_t>(Stream.GetSize()), '\0');
  Stream.SetPosition(0);
  if (!bytes.empty()) Stream.ReadBuffer(bytes.data(), static_cast<Integer>(bytes.size()));
  return bytes;
}

// Text file bytes as text: UTF-16 or UTF-8 by their byte-order mark, UTF-8
// when the bytes are valid UTF-8, else the system code page.
WideString NJTextOfBytes(const AnsiString& Bytes) {
  if (Bytes.size() >= 2 && static_cast<Byte>(Bytes[0]) == 0xFF && static_cast<Byte>(Bytes[1]) == 0xFE) {
    WideString text;
    // Low byte first, so the bytes 41 00 after the mark become the character 0x0041, "A". The
    // bound i + 1 keeps the read inside the buffer, and a single byte left over at the end is
    // dropped.
    for (size_t i = 2; i + 1 < Bytes.size(); i += 2)
      text += static_cast<char16_t>(static_cast<Byte>(Bytes[i]) | (static_cast<Byte>(Bytes[i + 1]) << 8));
    return text;
  }
  // The three bytes of the mark are cut off so that they do not turn up as a character at the
  // start of the first paragraph.
  if (Bytes.rfind("\xEF\xBB\xBF", 0) == 0) return UTF8Decode(Bytes.substr(3));
  return RVIsValidUtf8(Bytes) ? UTF8Decode(Bytes) : SystemAnsiToWide(Bytes);
}

// The text as paragraphs of style 0, one per line (CR LF, LF or CR).
void NJAddPlainText(TCustomRichView& View, const WideString& Text) {
  WideString line;
  // The loop runs one step past the last character so that a last line without a line break is
  // still added.
  for (size_t i = 0; i <= Text.size(); ++i) {
    if (i == Text.size() || Text[i] == u'\n' || Text[i] == u'\r') {
      // A line break at the very end closes its line and does not start another: "a\r\nb\n" gives
      // the two paragraphs "a" and "b". Empty text does not stop here, because i is 0, and gives
      // one empty paragraph.
      if (i == Text.size() && line.empty() && i > 0) break;
      View.AddNLW(line, 0, 0);
      line.clear();
      // Steps over the LF of a CR LF pair, which would otherwise add an empty paragraph after
      // every line of such a file.
      if (i < Text.size() && Text[i] == u'\r' && i + 1 < Text.size() && Text[i + 1] == u'\n') ++i;
    } else {
      line += Text[i];
    }
  }
}

// The extension keeps its dot and is in lower case, so "Letter.RTF" gives ".rtf"; a name without
// an extension gives an empty string. Callers compare with the dot or strip it first.
AnsiString NJExtension(const AnsiString& FileName) {
  return LowerCase(AnsiString(std::filesystem::path(std::string(FileName)).extension().string()));
}

bool NJExists(const AnsiString& FileName) {
  // The overload with an error code reports a missing or unreachable path as false instead of
  // raising. A folder gives false too.
  std::error_code error;
  return std::filesystem::is_regular_file(std::filesystem::path(std::string(FileName)), error);
}

// The filter entry a file would be chosen under: by its extension.
Integer NJEntryOfFile(const WideString& FileName) {
  const AnsiString ext = NJExtension(UTF8Encode(FileName));
  if (ext == ".rtf") return 1;
  if (ext == ".jtl") return 3;
  if (ext == ".qlr") return 4;
  if (ext == ".qln") return 5;
  if (ext == ".qlp") return 6;
  if (ext == ".htm" || ext == ".html") return 7;
  if (ext == ".eml") return 8;
  if (ext == ".mht" || ext == ".mhtml") return 9;
  // Any other extension, or none, is taken as plain text, so a file is not refused for its name.
  return 2;
}

// Both sides are put in lower case, so the case of Part does not matter: "<!DOCTYPE HTML" also
// finds "<!doctype html".
bool NJContains(const AnsiString& Text, const char* Part) {
  return Pos(LowerCase(AnsiString(Part)), LowerCase(Text)) > 0;
}

// The source without "<", ">" and "cid:".
AnsiString NJCleanSource(AnsiString Text) {
  // Brings an image source and a Content-ID to the same form, so that "cid:logo1" in the HTML
  // equals "<logo1>" in the attachment's header. Both sides of a comparison have to pass through
  // here.
  AnsiString out;
  for (char c : Text)
    if (c != '<' && c != '>') out += c;
  for (size_t at = out.find("cid:"); at != AnsiString::npos; at = out.find("cid:")) out.erase(at, 4);
  return out;
}

// Takes either a file extension without its dot or a MIME type, and expects lower case. The class
// is chosen by this text alone, not by the file's contents; null means that no class here fits.
std::unique_ptr<TGraphic> NJGraphicOfKind(const AnsiString& Kind) {
  if (Kind == "jpg" || Kind == "jpe" || Kind == "jpeg" || Kind == "image/jpeg") return std::make_unique<TJPEGImage>();
  if (Kind == "gif" || Kind == "image/gif") return std::make_unique<TGIFImage>();
  if (Kind == "png" || Kind == "image/png") return std::make_unique<TPngImage>();
  if (Kind == "bmp" || Kind == "dib" || Kind == "image/bmp") return std::make_unique<TBitmap>();
  return nullptr;
}

}  // namespace

// Builds the actions, puts them on the file menu and creates the hidden view that imports and
// selection exports share. The other methods use rveNotes without a null check, so this has to run
// before any of them.
void TNotesAndJournalsForm::BuildImportExport() {
  // Sets the state both ways on each update, so an action comes back as soon as a node has the
  // focus again. It captures only the form, which lets the actions keep copies after this method
  // returns.
  auto focused = [this](TAction& A) { A.SetEnabled(FoldersOpen() && vstNJTree->FocusedNode() != nullptr); };
  actImportOther = NewAction("actImportOther", u"Import from file...", [this] { actImportOtherExecute(); }, focused);
  // Shown in both modes, enabled in the documents only.
  actImportQuillary = NewAction("actImportQuillary", u"Import Quillary/Quillary Pro file...",
                                [this] { actImportQuillaryExecute(); },
                                [this, focused](TAction& A) {
                                  // The shared test goes first because it overwrites the enabled
                                  // state; the journal test after it can then only switch the
                                  // action off.
                                  focused(A);
                                  if (JournalMode) A.SetEnabled(false);
                                });
  actExportNote = NewAction("actExportNote", u"Export to File...", [this] { ExportDocument(false); }, focused);
  actExportSelectedText = NewAction("actExportSelectedText", u"Export Selected Text", [this] { ExportDocument(true); });
  actPrintPreviewNote =
      NewAction("actPrintPreviewNote", u"Print Preview...", [this] { PrintDocument(false, false); }, focused);
  actPrintNote = NewAction("actPrintNote", u"Print...", [this] { PrintDocument(true, false); }, focused);
  actPrintPreviewSelectedText =
      NewAction("actPrintPreviewSelectedText", u"Print Preview Selected Text", [this] { PrintDocument(false, true); });
  actPrintSelectedText =
      NewAction("actPrintSelectedText", u"Print Selected Text", [this] { PrintDocument(true, true); });
  // The eight items take positions 0 to 7 at the top of the menu and the separator position 8,
  // ahead of whatever the menu already held. The order of the list below is the order on the menu.
  Integer at = 0;
  for (TAction* a : {actImportOther, actImportQuillary, actExportNote, actExportSelectedText, actPrintPreviewNote,
                     actPrintNote, actPrintPreviewSelectedText, actPrintSelectedText}) {
    auto* item = new TSpTBXItem(this);
    item->SetAction(a);
    smFile->Insert(at++, item);
  }
  smFile->Insert(at, new TSpTBXSeparatorItem(this));

  // The view is given a bare pointer to the style, which the form owns, so the style must live as
  // long as the view uses it.
  rvsNotes = std::make_unique<TRVStyle>();
  rveNotes = new TplixRichView(this);
  rveNotes->SetName("rveNotes");
  rveNotes->SetStyle(rvsNotes.get());
  rveNotes->SetVisible(false);
  rveNotes->SetParent(this);
}

void TNotesAndJournalsForm::actImportOtherExecute() {
  if (dm == nullptr || dm->Dialogs == nullptr || !FoldersOpen() || vstNJTree->FocusedNode() == nullptr) return;
  if (!dm->SignInState().HasRight(NJRightImport)) return;
  TOpenDatabaseFileDialog dialog;
  dialog.Title = u"Vellumix  - Import File as New Note";
  dialog.InitialFolder = dm->Settings.LastImportTextPath;
  dialog.Filter = NJImportFilter;
  dialog.FilterIndex = 1;
  std::vector<WideString> files;
  if (!dm->Dialogs->AskOpenFiles(dialog, files) || files.empty()) return;
  // The folder is remembered as soon as files are chosen, whatever comes of the import. With
  // several files it is the folder of the first.
  dm->Settings.LastImportTextPath = UTF8Decode(ExtractFilePath(UTF8Encode(files.front())));
  ImportFiles(files);
}

void TNotesAndJournalsForm::ImportFiles(const std::vector<WideString>& FileNames, Integer FilterIndex) {
  if (dm == nullptr || !FoldersOpen() || FileNames.empty()) return;
  // Taken once, before any node is added: new nodes can move the focus, and all the files are to
  // land under the same parent.
  TVirtualNode* parent = vstNJTree->FocusedNode();
  if (parent == nullptr || FocusedFolder() == nullptr) return;
  // A positive FilterIndex decides the format for all the files; otherwise each goes by its own
  // extension. The first file also decides the route: if it is a data or publication file, the
  // others in the list are not imported.
  const Integer first = FilterIndex > 0 ? FilterIndex : NJEntryOfFile(FileNames.front());
  // The earlier product's data files: the first one alone, by its own
  // import.
  if (first == 4 || first == 6) {
    if (ImportQuillaryDataFile(FileNames.front())) RereadFocusedChildren();
    return;
  }
  Tdm& d = *dm;
  // The open item's edits are kept before new nodes take the focus.
  SaveCurrent();
  const bool edit = FileNames.size() == 1;
  TFolderNodeData* lastShown = nullptr;
  // All files in one transaction of the engine: each document otherwise
  // costs a handful of commits, each flushed to the disk. A file that
  // cannot be read or stored is reported and the others go on as before;
  // only a write the database itself refuses undoes the whole import, and
  // the tree is then read again so that it shows no rows that are gone.
  try {
    // lastShown is filled in through a reference, so it outlives the transaction. It stays null
    // when no file got as far as having its body stored.
    RunInEngineTransaction(d.VxOrg(), [&] { ImportFilesUnder(FileNames, FilterIndex, parent, edit, lastShown); });
  } catch (...) {
    // Reading the tree again may free the node data lastShown points to. Raising the exception
    // again leaves the method before that pointer is used below.
    LoadFolderTree();
    throw;
  }
  if (JournalMode) JournalDateNavigator->Invalidate();
  // The focused new item is shown with its imported body.
  if (lastShown != nullptr && FocusedFolder() == lastShown) ShowNode(*lastShown);
}

void TNotesAndJournalsForm::ImportFilesUnder(const std::vector<WideString>& FileNames, Integer FilterIndex,
                                             TVirtualNode* Parent, bool Edit, TFolderNodeData*& LastShown) {
  Tdm& d = *dm;
  for (const WideString& file : FileNames) {
    const Integer entry = FilterIndex > 0 ? FilterIndex : NJEntryOfFile(file);
    // Reached when such a file stands later in a mixed list, as in "a.rtf, b.qlr": ImportFiles
    // only sends the first file to the data file import, and this view cannot take that format.
    if (entry == 4 || entry == 6) continue;
    // Only the last extension is dropped, so "report.final.rtf" becomes an item named
    // "report.final".
    const WideString name = UTF8Decode(AnsiString(std::filesystem::path(std::string(UTF8Encode(file))).stem().string()));
    TDateTime when = 0;
    if (JournalMode) {
      const TDateTime day = JournalDateNavigator->SelStart() > 0 ? JournalDateNavigator->SelStart() : Date();
      // The day comes from the calendar and the time of day from the clock. In a TDateTime the
      // whole part is the day and the fraction the time, so day 45000 chosen at 45010.75 (18:00)
      // gives 45000.75. Without a selected day, today is used.
      when = std::floor(day) + (Now() - std::floor(Now()));
    }
    TVirtualNode* node =
        d.AddFolderNode(vstNJTree, Parent, name, WideString(), JournalMode ? when : Now(), Edit, ItemType());
    auto* data = vstNJTree->GetNodeRecord<TFolderNodeData>(node);
    if (node == nullptr || data == nullptr) continue;
    TPlixDBTable& table = d.Table(PropertiesTable());
    // The body is stored under the new node's id, so the file is read only when the row with that
    // id is there in the properties table.
    if (!table.GetActive() || !table.Locate(PropertiesKey(), Variant(data->id), {})) continue;
    if (JournalMode) AddMarkedDay(when);
    ApplyThemeToRichView(rveNotes);
    // One view serves all the files. Without this, the paragraphs of the file before would be
    // stored again in this item.
    rveNotes->Clear();
    if (d.Dialogs != nullptr) d.Dialogs->SetBusyCursor(true);
    // Only the reading is guarded. An exception from adding the node or storing the body is left
    // to reach ImportFiles, where it undoes the whole import.
    try {
      LoadImportFile(file, entry);
    } catch (const std::exception&) {
      // What could be read stays; a file that gives nothing leaves the
      // document empty.
    }
    const bool stored = SaveDocumentBodyFrom(*rveNotes, JournalMode, data->id);
    if (d.Dialogs != nullptr) {
      d.Dialogs->SetBusyCursor(false);
      if (!stored) d.Dialogs->ShowMessage(TDataModuleMessage::Error, u"The file could not be imported:\n" + file);
    }
    LastShown = data;
  }
}

// Fills rveNotes from one file and stores nothing itself; the caller clears the view before and
// saves it after. A file that cannot be read leaves the view as it was, so its item is saved
// empty.
void TNotesAndJournalsForm::LoadImportFile(const WideString& FileName, Integer Entry) {
  TCustomRichView& view = *rveNotes;
  if (Entry == 5) return;
  // Mail files branch off before the bytes are read, because the message class loads from the path
  // itself.
  if (Entry == 8 || Entry == 9) {
    ImportMailFile(FileName);
    return;
  }
  AnsiString bytes;
  if (!NJReadFile(FileName, bytes)) return;
  switch (Entry) {
    case 1:
      // This reader, like the plain text case below, adds to the document behind the view, so
      // Format has to follow to lay out the new items.
      TRtfDocumentReader().Read(view.Document(), bytes);
      view.Format();
      break;
    case 3: {
      TMemoryStream stream;
      if (!bytes.empty()) stream.WriteBuffer(bytes.data(), static_cast<Integer>(bytes.size()));
      // Writing leaves the position at the end of the stream, where the loader would find nothing
      // to read.
      stream.SetPosition(0);
      view.LoadRVFFromStream(stream);
      break;
    }
    case 7:
      if (dm != nullptr) dm->ImportHTMLIntoRichView(&view, bytes);
      break;
    default:
      NJAddPlainText(view, NJTextOfBytes(bytes));
      view.Format();
      break;
  }
}

// Puts the text of a mail or MHT file into rveNotes: first the text parts, then, if none gave
// anything, the message's own body. While the HTML is loaded the importer asks for each picture,
// and rvhiImageRequired2 finds it among the attachments through FMailMessage.
void TNotesAndJournalsForm::ImportMailFile(const WideString& FileName) {
  const AnsiString path = UTF8Encode(FileName);
  if (!NJExists(path)) return;
  TIdMessage message;
  if (dm != nullptr && dm->Dialogs != nullptr) dm->Dialogs->SetBusyCursor(true);
  // Ends the busy cursor on every way out from here, including the early return for a file that is
  // not a message and any exception.
  struct TBusyEnd {
    ~TBusyEnd() {
      if (dm != nullptr && dm->Dialogs != nullptr) dm->Dialogs->SetBusyCursor(false);
    }
  } busyEnd;
  bool loaded = true;
  try {
    message.LoadFromFile(path);
  } catch (const std::exception&) {
    loaded = false;
  }
  // The layer keeps what it can read of anything: a file without one header
  // line that names a header is not a message.
  bool named = false;
  // One usable header name is enough. "Content-Type" passes, while a name with a blank, a "<" or
  // any other character outside letters, digits, "-" and "_" does not.
  for (Integer i = 0; loaded && i < message.Headers.Count() && !named; ++i) {
    const AnsiString name = message.Headers.HeaderName(i);
    named = !name.empty() && name.find_first_of(" \t") == AnsiString::npos &&
            name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_") ==
                AnsiString::npos;
  }
  if (!loaded || !named) {
    if (dm != nullptr && dm->Dialogs != nullptr)
      dm->Dialogs->ShowMessage(TDataModuleMessage::Information, FileName + u"\n\n" + NJBadMailText);
    return;
  }
  // Points to a local object, so it may only be set while this method runs. It has to be set
  // before any HTML is loaded, as the picture handler looks for attachments through it.
  FMailMessage = &message;
  FMailBasePath = ExtractFilePath(path);
  TRvHtmlImporter rvhi(nullptr);
  rvhi.RichView = rveNotes;
  rvhi.DefaultFontName = u"Segoe UI";
  rvhi.DefaultCFontName = u"Courier New";
  rvhi.DefaultFontSize = 10;
  rvhi.BasePath = UTF8Decode(ExtractFilePath(path));
  rvhi.OnImageRequired2 = [this](TObject*, const WideString& Source, Integer Width, Integer Height,
                                 std::unique_ptr<TGraphic>& Graphic) {
    rvhiImageRequired2(Source, Width, Height, Graphic);
  };
  // Normalize changes the loaded items, so it comes before Format, which lays them out.
  auto importHtml = [this, &rvhi](const AnsiString& Html) {
    if (Html.empty()) return;
    rvhi.LoadFromString(Html);
    rveNotes->RVData().Normalize();
    rveNotes->Format();
  };
  // The declared character set is used only if a converter for it exists. If there is none, or it
  // yields nothing, the bytes are judged as those of a text file would be, by mark, UTF-8 validity
  // or system code page.
  auto addPlain = [this](const AnsiString& Text, const AnsiString& CharSet) {
    if (Text.empty()) return;
    WideString text;
    if (!CharSet.empty() && CodePageConverterExists(CharSet.c_str())) text = CodePageBytesToWide(Text, CharSet.c_str());
    if (text.empty()) text = NJTextOfBytes(Text);
    NJAddPlainText(*rveNotes, text);
    rveNotes->Format();
  };
  bool plainTaken = false;
  bool htmlTaken = false;
  // Stops once both a plain and an HTML part have been taken. Parts that are not text, and
  // containers that only hold other parts, are passed over.
  for (Integer i = 0; i < message.MessageParts.Count() && !(plainTaken && htmlTaken); ++i) {
    auto* part = dynamic_cast<TIdText*>(message.MessageParts[i]);
    if (part == nullptr || part->IsMultipartContainer()) continue;
    const AnsiString type = part->ContentType;
    const AnsiString text = part->Body.Text();
    try {
      if (NJContains(type, "text/html")) {
        importHtml(text);
        // Set after the import, so a part that raises does not count as taken and the message's
        // own body can still be used below. An empty part does not count either.
        htmlTaken = htmlTaken || !text.empty();
      } else if (NJContains(type, "text/plain")) {
        if (!text.empty()) {
          addPlain(text, part->CharSet);
          plainTaken = true;
        }
      } else if (NJContains(text, "type: text/html") || NJContains(text, "<!DOCTYPE HTML") ||
                 (NJContains(text, "<html>") && NJContains(text, "</html>")) ||
                 NJContains(message.ContentType, "text/html")) {
        importHtml(text);
        htmlTaken = htmlTaken || !text.empty();
      }
    } catch (const std::exception&) {
      // A part that cannot be imported is left out.
    }
  }
  // Covers a message without parts, whose text is all in its body, as well as one whose parts were
  // empty or failed.
  if (!plainTaken && !htmlTaken) {
    const AnsiString text = message.Body.Text();
    try {
      if (NJContains(message.ContentType, "text/html"))
        importHtml(text);
      else
        addPlain(text, message.CharSet);
    } catch (const std::exception&) {
      // As for the parts.
    }
  }
  // The message goes away when this method returns. With null here, a later call of the picture
  // handler skips the search and makes a placeholder.
  FMailMessage = nullptr;
  rveNotes->Format();
}

void TNotesAndJournalsForm::rvhiImageRequired2(const WideString& Source, Integer Width, Integer Height,
                                               std::unique_ptr<TGraphic>& Graphic) {
  AnsiString wanted = NJCleanSource(UTF8Encode(Source));
  // The importer put the file's folder before relative sources.
  if (!FMailBasePath.empty() && wanted.rfind(FMailBasePath, 0) == 0) wanted.erase(0, FMailBasePath.size());
  const TIdAttachment* found = nullptr;
  // The first attachment that matches by file name, Content-ID or Content-Location wins. The
  // comparisons are exact, including case.
  for (Integer i = 0; FMailMessage != nullptr && i < FMailMessage->MessageParts.Count() && found == nullptr; ++i) {
    auto* attachment = dynamic_cast<TIdAttachment*>(FMailMessage->MessageParts[i]);
    if (attachment == nullptr) continue;
    if (Trim(UTF8Encode(attachment->FileName)) == wanted || NJCleanSource(Trim(attachment->ContentID)) == wanted ||
        attachment->ContentLocation == wanted)
      found = attachment;
  }
  if (found != nullptr && NJExists(found->StoredPathName())) {
    // The extension comes from the attachment's own name if it has one, since the stored copy may
    // be named differently; the picture is still read from the stored copy. The MIME type is tried
    // only when the extension gives no class.
    AnsiString ext =
        NJExtension(found->FileName.empty() ? found->StoredPathName() : UTF8Encode(found->FileName));
    if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
    std::unique_ptr<TGraphic> picture = NJGraphicOfKind(ext);
    if (picture == nullptr) picture = NJGraphicOfKind(LowerCase(Trim(found->ContentType)));
    if (picture != nullptr) {
      try {
        picture->LoadFromFile(found->StoredPathName());
        // A picture that loads but has no width or height is not handed over, so it ends as a
        // placeholder too.
        if (picture->Width() > 0 && picture->Height() > 0) Graphic = std::move(picture);
      } catch (const std::exception&) {
        // A picture that cannot be read becomes the placeholder.
      }
    }
  }
  if (Graphic != nullptr) return;
  auto placeholder = std::make_unique<TBitmap>();
  // Keeps the room the HTML asked for, with at least one pixel each way: a width of 120 and no
  // height gives 120 by 1. White is the transparent colour, so only the dotted frame shows.
  placeholder->SetSize(Width > 0 ? Width : 1, Height > 0 ? Height : 1);
  TCanvas* canvas = placeholder->Canvas();
  canvas->Brush()->SetColor(clWhite);
  canvas->FillRect(TRect{0, 0, placeholder->Width(), placeholder->Height()});
  canvas->DrawFocusRect(TRect{0, 0, placeholder->Width(), placeholder->Height()});
  placeholder->SetTransparentColor(clWhite);
  placeholder->SetTransparent(true);
  Graphic = std::move(placeholder);
}

// Writes the open item, or only its selection, in the format of the chosen filter entry.
// Cancelling the dialog, or a focused node of another type, ends it without a message; a failed
// write is reported.
void TNotesAndJournalsForm::ExportDocument(bool SelectionOnly) {
  if (dm == nullptr || dm->Dialogs == nullptr || !FoldersOpen() || NoteEdit == nullptr) return;
  const TFolderNodeData* node = FocusedFolder();
  if (node == nullptr || (node->FolderType != 202 && node->FolderType != 102)) return;
  TSaveFileDialog dialog;
  dialog.Title = u"Export Note Document as File";
  dialog.DefaultExtension = u"jtl";
  dialog.Filter = SelectionOnly ? NJExportSelectionFilter : NJExportFilter;
  dialog.FileName = UTF8Decode(RemoveInvalidFileNameChars(UTF8Encode(node->Name)));
  WideString fileName;
  if (!dm->Dialogs->AskSaveFile(dialog, fileName)) return;
  // Read after the dialog has run, as the entry chosen there decides the format. An index outside
  // 1 to 6 falls back to the first entry.
  const Integer index = dialog.FilterIndex < 1 || dialog.FilterIndex > 6 ? 1 : dialog.FilterIndex;
  fileName = Tdm::ExportFileName(fileName, index);
  // The selection alone goes through the conversion view.
  TCustomRichView* source = NoteEdit->rve;
  if (SelectionOnly) {
    TMemoryStream stream;
    // The flag true saves the selection alone. Loaded into the cleared conversion view it becomes
    // a whole document, so the writers below need no selection handling of their own.
    NoteEdit->rve->SaveRVFToStream(stream, true);
    stream.SetPosition(0);
    rveNotes->Clear();
    rveNotes->LoadRVFFromStream(stream);
    source = rveNotes;
  }
  bool written = false;
  dm->Dialogs->SetBusyCursor(true);
  try {
    switch (index) {
      case 1: {
        TMemoryStream stream;
        // False saves all of source, which for a selection export is already just the selection.
        // The result is RVF, the format import entry 3 loads back.
        source->SaveRVFToStream(stream, false);
        written = NJWriteFile(fileName, NJStreamBytes(stream));
        break;
      }
      case 2: written = NJWriteFile(fileName, TRtfDocumentWriter().Write(source->Document())); break;
      case 3:
      case 4: written = NJWriteFile(fileName, RVTextFileBytes(source->Document(), index == 4)); break;
      default: {
        THtmlDocumentWriter writer;
        writer.Flavour = index == 6 ? rvhfStyleSheets : rvhfPlain;
        writer.Title = node->Name;
        writer.ImagesPrefix = "img";
        writer.Options = {rvsoOverrideImages, rvsoNoHypertextImageBorders, rvsoImageSizes, rvsoUseCheckpointsNames};
        writer.SaveToFile(source->Document(), UTF8Encode(fileName));
        // Set only once the call has returned, so an exception from the writer leads to the error
        // message.
        written = true;
        break;
      }
    }
  } catch (const std::exception&) {
    written = false;
  }
  dm->Dialogs->SetBusyCursor(false);
  if (!written) dm->Dialogs->ShowMessage(TDataModuleMessage::Error, u"Unable to export to the file:\n" + fileName);
}

void TNotesAndJournalsForm::PrintDocument(bool Print, bool SelectionOnly) {
  if (NoteEdit == nullptr || dm == nullptr) return;
  // Printing takes the editor's own view and passes the selection flag on, so unlike
  // ExportDocument it does not touch the conversion view.
  dm->PrintRichView(NoteEdit->rve, Print ? 1 : 0, SelectionOnly);
}
