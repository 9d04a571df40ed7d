#include "datamodule/uDownloadDataForm.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "controls/plixRegistry.h"
#include "datamodule/net/lcConnections.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/toolbar/SpTBXControls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/win/Kernel.h"

namespace {

// SetURLs cuts both the URL and the line text of a row to this length.
constexpr size_t LineLength = 250;

// The header a column starts with. Its place in the array becomes its column index, and the
// settings are stored under that index, so a new order would give saved widths to the wrong
// columns.
struct TColumnDef {
  const char16_t* Text;
  Integer Width;
  bool Visible;
};
// In position order; "Number" is right-aligned with a minimum width of 25.
constexpr TColumnDef ColumnDefs[] = {
    {u"Number", 25, true},          {u"URL", 100, true},           {u"Filename", 100, false},
    {u"Type", 55, false},           {u"Text", 40, false},          {u"Progress", 55, true},
    {u"Status", 100, true},         {u"Size", 50, false},          {u"Elapsed Time", 75, false},
    {u"Estimated Finish", 75, false}, {u"Speed", 45, false},
};

WideString Wide(const AnsiString& Text) { return UTF8Decode(Text); }

// The extension of a file name without its dot.
AnsiString ExtensionOf(const AnsiString& Name) {
  // Only the last dot counts: "a.tar.gz" gives "gz". A name without a dot, or with one at its end,
  // gives an empty string.
  const size_t dot = Name.rfind('.');
  return dot == AnsiString::npos ? AnsiString() : Name.substr(dot + 1);
}

}  // namespace

AnsiString URLWithoutCredentials(const AnsiString& URL) {
  const size_t scheme = URL.find("://");
  if (scheme == AnsiString::npos) return URL;
  const size_t start = scheme + 3;
  const size_t end = URL.find_first_of("/?#", start);
  const size_t at = URL.rfind('@', end == AnsiString::npos ? AnsiString::npos : end);
  if (at == AnsiString::npos || at < start) return URL;
  return URL.substr(0, start) + URL.substr(at + 1);
}

bool GetSystemProxyFor(const AnsiString& Scheme, AnsiString& Host, Integer& Port) {
  Host.clear();
  Port = 0;
  const AnsiString variable = Scheme + "_proxy";
  const char* value = std::getenv(variable.c_str());
  if (value == nullptr || *value == '\0') return false;
  AnsiString text = value;
  if (const size_t scheme = text.find("://"); scheme != AnsiString::npos) text = text.substr(scheme + 3);
  // The scheme must be gone by now, or its slashes would end the text too early. When none of the
  // three characters occurs, find_first_of returns npos and the whole text stays.
  text = text.substr(0, text.find_first_of("/; "));
  if (const size_t at = text.rfind('@'); at != AnsiString::npos) text = text.substr(at + 1);
  const size_t colon = text.rfind(':');
  Host = text.substr(0, colon);
  // A missing or unreadable port leaves 0, which StartNext turns into an empty port text.
  if (colon != AnsiString::npos) Port = StrToIntDef(text.substr(colon + 1), 0);
  return !Host.empty();
}

// Builds the controls, connects the events, prepares the cache folder and loads the settings.
// LoadSettings has to come last, as it writes to columns that must exist by then.
TDownloadDataForm::TDownloadDataForm(TComponent* AOwner, const TAppFolders& Folders)
    : TWinMagnetForm(AOwner), FFolders(Folders) {
  SetCaption(u"Vellumix Downloading Data");
  SetClientWidth(519);
  SetClientHeight(286);
  SetPosition(poScreenCenter);

  auto* bottom = new TPanel(this);
  bottom->SetParent(this);
  bottom->SetHeight(100);
  bottom->SetAlign(alBottom);
  bottom->SetCaption(u"");
  vstDownloads = new TVirtualStringTree(this);
  vstDownloads->SetParent(this);
  vstDownloads->SetAlign(alClient);
  vstDownloads->SetMultiSelect(true);
  TVTHeader& header = *vstDownloads->Header();
  header.SetHeight(18);
  header.SetVisible(true);
  for (const TColumnDef& def : ColumnDefs) {
    TVirtualTreeColumn* column = header.Columns()->Add();
    column->SetText(def.Text);
    column->SetWidth(def.Width);
    // An empty option set lacks coVisible, so the column starts hidden until saved settings show
    // it.
    if (!def.Visible) column->SetOptions({});
  }
  header.Columns()->Items(colNumber)->SetMinWidth(25);

  auto label = [&](Integer Left, Integer Top, Integer Width, const WideString& Text) {
    auto* l = new TLabel(this);
    l->SetParent(bottom);
    l->SetBounds(Left, Top, Width, 17);
    l->SetCaption(Text);
    return l;
  };
  label(8, 8, 142, u"Total number of items:");
  labTotNumOfItems = label(152, 8, 80, u"None");
  label(8, 28, 142, u"Items downloaded:");
  labTotNumOfItemsDone = label(152, 28, 80, u"None");
  label(8, 48, 142, u"Items remaining:");
  labTotNumOfItemsToDo = label(152, 48, 80, u"None");
  label(240, 8, 130, u"Total bytes received:");
  labBytesRecd = label(372, 8, 140, u"None");
  label(240, 28, 130, u"Current Duration:");
  labDuration = label(372, 28, 140, u"None");
  label(240, 48, 130, u"Time remaining:");
  labRemainingTime = label(372, 48, 140, u"None");
  ProgressBar = new TSpTBXProgressBar(this);
  ProgressBar->SetParent(bottom);
  ProgressBar->SetBounds(8, 70, 200, 20);
  ProgressBar->SetCaption(u"0%");
  ProgressBar->SetVisible(false);
  auto button = [&](Integer Left, const WideString& Text) {
    auto* b = new TButton(this);
    b->SetParent(bottom);
    b->SetBounds(Left, 68, 100, 26);
    b->SetCaption(Text);
    return b;
  };
  btnStart = button(200, u"&Start Download");
  btnStop = button(306, u"&Stop Download");
  btnStop->SetEnabled(false);
  btnClose = button(412, u"&Close");
  Timer1 = new TTimer(this);
  Timer1->SetInterval(250);
  // The timer stays off until StartNext begins a download with none active.
  Timer1->SetEnabled(false);

  btnStart->OnClick = [this](TObject* Sender) { btnStartClick(Sender); };
  btnStop->OnClick = [this](TObject* Sender) { btnStopClick(Sender); };
  btnClose->OnClick = [this](TObject* Sender) { btnCloseClick(Sender); };
  Timer1->OnTimer = [this](TObject* Sender) { Timer1Timer(Sender); };
  vstDownloads->OnGetText = [this](TBaseVirtualTree* Sender, TVirtualNode* Node, TColumnIndex Column,
                                   TVSTTextType TextType, WideString& CellText) {
    vstDownloadsGetText(Sender, Node, Column, TextType, CellText);
  };
  vstDownloads->OnBeforeCellPaint = [this](TBaseVirtualTree* Sender, TCanvas* Canvas, TVirtualNode* Node,
                                           TColumnIndex Column, TVTCellPaintMode Mode, const TRect& CellRect,
                                           TRect& ContentRect) {
    vstDownloadsBeforeCellPaint(Sender, Canvas, Node, Column, Mode, CellRect, ContentRect);
  };
  OnShow = [this](TObject* Sender) { FormShow(Sender); };
  OnClose = [this](TObject* Sender, TCloseAction& Action) { FormClose(Sender, Action); };
  Loaded();

  // FormCreate: the cache folder, made when missing.
  CacheFolder = FFolders.DownloadCacheFolder;
  // DownloadDone puts its own slash between folder and file name.
  if (!CacheFolder.empty() && CacheFolder.back() == '/') CacheFolder.pop_back();
  std::error_code error;
  std::filesystem::create_directories(std::filesystem::path(CacheFolder), error);
  // An empty CacheFolder is the sign that there is nowhere to save: FormShow then cancels the
  // window and DownloadDone writes no file. The error_code forms are used so that a failing file
  // system call does not throw out of the constructor.
  if (!std::filesystem::is_directory(std::filesystem::path(CacheFolder), error)) CacheFolder.clear();
  LoadSettings();
}

TDownloadDataForm::~TDownloadDataForm() {
  // FormClose saves as well; this call covers a form that is destroyed without having been closed.
  // It needs the controls, so it comes before anything is taken down.
  SaveSettings();
  Timer1->SetEnabled(false);
  // Freed connections hear nothing more of their workers.
  AbortAll();
  for (auto& slot : Slots) slot.reset();
}

void TDownloadDataForm::Log(const AnsiString& Text) {
  if (LogMessage) LogMessage(Wide(Text));
}

// Accepts a null node and returns null for it. The record belongs to the tree, so the pointer is
// good only until the tree is cleared.
TDownloadRow* TDownloadDataForm::Row(TVirtualNode* Node) const {
  return Node != nullptr ? vstDownloads->GetNodeRecord<TDownloadRow>(Node) : nullptr;
}

// Callbacks know their connection but not their node, so the URL is the link back to the row. If
// two rows with the same URL run at once, the first in list order is returned for either of them.
TDownloadRow* TDownloadDataForm::RowOfURL(const AnsiString& URL) const {
  // The running row of that URL: a list may name one URL twice.
  for (TVirtualNode* node = vstDownloads->GetFirst(); node != nullptr; node = vstDownloads->GetNext(node))
    if (TDownloadRow* row = Row(node); row != nullptr && row->URL == URL && row->State == 2) return row;
  return nullptr;
}

// An empty list leaves the present rows alone; any other list replaces them.
void TDownloadDataForm::SetURLs(const std::vector<AnsiString>& Lines) {
  if (Lines.empty()) return;
  vstDownloads->BeginUpdate();
  vstDownloads->Clear();
  for (const AnsiString& line : Lines) {
    // A leading "*" is left out of the URL but stays in LineText, so the Text column still shows
    // the line as it was given.
    const AnsiString url = !line.empty() && line[0] == '*' ? line.substr(1) : line;
    // A line from which no cache file name can be made gets no row.
    if (URLToCacheFileName(url).empty()) continue;
    auto row = std::make_unique<TDownloadRow>();
    row->URL = url.substr(0, LineLength);
    // The query goes before the name is made, so "p.png?s=1" names "p.png".
    row->FileName = URLToCacheFileName(row->URL.substr(0, row->URL.find('?')));
    row->FileType = ExtensionOf(row->FileName);
    row->LineText = line.substr(0, LineLength);
    Log("URL: " + URLWithoutCredentials(row->URL));
    Log("  s: " + row->FileName);
    // Ownership of the row passes to the tree here, so the log lines above must come before this
    // call.
    vstDownloads->SetNodeRecord(vstDownloads->AddChild(nullptr), std::move(row));
  }
  TVTHeader& header = *vstDownloads->Header();
  // New rows arrive in the order of the lines, so a chosen sort has to be applied again. Doing it
  // before EndUpdate spares a repaint in the unsorted order.
  if (header.SortColumn() != NoColumn) vstDownloads->SortTree(header.SortColumn(), header.SortDirection());
  vstDownloads->EndUpdate();
}

void TDownloadDataForm::FormShow(TObject*) {
  if (CacheFolder.empty()) {
    SetModalResult(mrCancel);
    return;
  }
  if (AutoRun) {
    // btnStartClick queues selected rows only, so an automatic run selects them all first.
    for (TVirtualNode* node = vstDownloads->GetFirst(); node != nullptr; node = vstDownloads->GetNext(node))
      vstDownloads->SetSelected(node, true);
    btnStartClick(btnStart);
  }
}

void TDownloadDataForm::FormClose(TObject*, TCloseAction&) {
  AbortAll();
  SaveSettings();
}

// Slots get their connection on first use, so empty ones are passed over. Row states and Active
// are not changed here; btnStopClick resets them itself.
void TDownloadDataForm::AbortAll() {
  for (auto& slot : Slots)
    if (slot) slot->Abort();
}

void TDownloadDataForm::btnStartClick(TObject*) {
  if (vstDownloads->SelectedCount() == 0) return;
  for (TVirtualNode* node = vstDownloads->GetFirstSelected(); node != nullptr;
       node = vstDownloads->GetNextSelected(node)) {
    TDownloadRow* row = Row(node);
    // A running row is left alone, since resetting it would detach it from its transfer and count
    // that transfer wrongly.
    if (row == nullptr || row->URL.empty() || row->State == 2) continue;
    // A row queued before is counted once: a finished one goes back to the
    // rows to do, a waiting one is already there.
    if (row->Queued == 0) {
      ++ItemCount;
      ++ToDo;
    } else if (row->State == 1) {
      --DoneCount;
      ++ToDo;
    }
    row->Queued = 1;
    row->State = 0;
    row->FinishTick = 0;
    row->Attempts = 0;
    row->TotalSize = 0;
    row->Received = 0;
    row->ResponseCode = 0;
  }
  btnStart->SetEnabled(false);
  btnStop->SetEnabled(true);
  // Each call starts at most one download, so one call per slot is needed to fill them all.
  // Surplus calls find no waiting row or no free slot and return.
  for (Integer i = 0; i < SlotCount; ++i) StartNext();
}

// Starts the first waiting row in list order, if there is a free slot. It is called after Start,
// after each finished download and from the timer, and may be called when there is nothing to
// start.
void TDownloadDataForm::StartNext() {
  if (ToDo == 0) return;
  if (Active >= SlotCount) {
    UpdateCounters();
    return;
  }
  TDownloadRow* next = nullptr;
  for (TVirtualNode* node = vstDownloads->GetFirst(); node != nullptr && next == nullptr;
       node = vstDownloads->GetNext(node))
    if (TDownloadRow* row = Row(node); row != nullptr && row->Queued != 0 && row->State == 0) next = row;
  if (next == nullptr) return;
  Integer slot = -1;
  // Stop sets Active to 0 without looking at Busy, so the count alone does not prove that a slot
  // is free, and each connection is asked as well.
  for (Integer i = 0; i < SlotCount && slot < 0; ++i)
    if (!Slots[static_cast<size_t>(i)] || !Slots[static_cast<size_t>(i)]->Busy) slot = i;
  if (slot < 0) {
    UpdateCounters();
    return;
  }
  // With nothing active, the clock and the byte count start afresh, so the figures on the form
  // cover only the time since downloads last began from idle.
  if (Active == 0) {
    StartTick = GetTickCount();
    TotalBytes = 0;
    Timer1->SetEnabled(true);
  }
  ++Active;
  auto& connection = Slots[static_cast<size_t>(slot)];
  // The connection is kept for later rows, so every field that matters to a run is set again
  // below.
  if (!connection) connection = std::make_unique<TlcURLConnection>();
  AnsiString proxyHost;
  Integer proxyPort = 0;
  // The result can be ignored: without a proxy the host comes back empty. The variable is read at
  // each start, so there is no stored proxy to keep up to date.
  GetSystemProxyFor("http", proxyHost, proxyPort);
  connection->ProxyHost = proxyHost;
  connection->ProxyPort = proxyPort > 0 ? IntToStr(proxyPort) : AnsiString();
  connection->Busy = true;
  connection->Tag = 0;
  connection->Slot = slot + 1;
  // The handlers are in place before Start, so no report can come too early for them.
  connection->OnDone = [this](TObject* Sender, TMemoryStream* Data) { DownloadDone(Sender, Data); };
  connection->OnProgress = [this](TObject* Sender) { DownloadProgress(Sender); };
  Log("srt-GetAsync:URL: " + URLWithoutCredentials(next->URL));
  connection->Start(next->URL);
  // DownloadDone and DownloadProgress accept only rows in State 2, so reports count for this row
  // from here on. It also keeps the next StartNext from picking the same row.
  next->State = 2;
  UpdateCounters();
}

// Books a finished transfer, saves its body and refills the slots. A cancelled connection is
// ignored, because Stop has already put its row and the Active count in order.
void TDownloadDataForm::DownloadDone(TObject* Sender, TMemoryStream* Data) {
  auto* connection = dynamic_cast<TlcURLConnection*>(Sender);
  if (connection == nullptr || connection->Cancelled) return;
  const Integer code = connection->ResponseCode;
  TDownloadRow* row = RowOfURL(connection->URL);
  // A row Stop sent back to waiting and started again is not this one's.
  if (row == nullptr || row->State != 2) return;
  // Stop may have set Active to 0 already, so it is kept from going negative.
  if (Active > 0) --Active;
  // Every finished row is done, whatever the server answered: otherwise a
  // redirect or a server error would keep an automatic run open for ever.
  --ToDo;
  ++DoneCount;
  // No row is waiting or running any more, so the duration shown stays at its last value.
  if (ToDo <= 0) Timer1->SetEnabled(false);
  TotalBytes += connection->TotalSize;
  Log("so.url: " + URLWithoutCredentials(connection->URL));
  Log("  response: " + IntToStr(code));
  // Only a successful answer's body is the file; an error page is not.
  if (code >= 200 && code <= 299 && !CacheFolder.empty() && Data != nullptr) {
    const AnsiString target = CacheFolder + "/" + URLToCacheFileName(connection->URL);
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(Data->Memory()), static_cast<std::streamsize>(Data->Size()));
    // If the file could not be opened or written, the stream is in a failed state and
    // LastSavedFile keeps its former value. The row counts as finished all the same.
    if (out) LastSavedFile = target;
  }
  row->FinishTick = GetTickCount();
  ++row->Attempts;
  row->State = 1;
  row->TotalSize = connection->TotalSize;
  row->ResponseCode = code;
  row->StatusText = connection->StatusText;
  vstDownloads->Invalidate();
  UpdateCounters();
  // The row's state and the counters must be settled before this, since StartNext decides by them.
  // All slots are tried, not just the one that reported.
  for (Integer i = 0; i < SlotCount; ++i) StartNext();
}

// Copies the figures of a running transfer into its row for the Status text and the progress bar.
// The counters of finished rows are left to DownloadDone.
void TDownloadDataForm::DownloadProgress(TObject* Sender) {
  auto* connection = dynamic_cast<TlcURLConnection*>(Sender);
  if (connection == nullptr || connection->Cancelled) return;
  TDownloadRow* row = RowOfURL(connection->URL);
  if (row == nullptr || row->State != 2) return;
  row->Received = connection->Received;
  row->TotalSize = connection->TotalSize;
  row->ResponseCode = connection->ResponseCode;
  row->StatusText = connection->StatusText;
  vstDownloads->Invalidate();
  UpdateCounters();
}

void TDownloadDataForm::UpdateCounters() {
  labTotNumOfItems->SetCaption(Wide(IntToStr(ItemCount)));
  labTotNumOfItemsDone->SetCaption(Wide(IntToStr(DoneCount)));
  labTotNumOfItemsToDo->SetCaption(Wide(IntToStr(ToDo)));
  // The maximum is set before the position, so that DoneCount, which is at most ItemCount, falls
  // inside the new range.
  ProgressBar->SetMax(ItemCount);
  ProgressBar->SetPosition(DoneCount);
  // The two buttons are opposites, both derived from Active: Stop while something runs, Start
  // otherwise.
  btnStop->SetEnabled(Active > 0);
  btnStart->SetEnabled(!btnStop->Enabled());
  // An automatic run closes itself with mrOk once every queued row is finished, failed ones
  // included. The test for ItemCount above 0 keeps an empty list, where 0 equals 0, from closing
  // it.
  if (AutoRun && ItemCount > 0 && DoneCount == ItemCount) SetModalResult(mrOk);
}

void TDownloadDataForm::Timer1Timer(TObject*) {
  Elapsed = static_cast<Integer>(GetTickCount() - StartTick);
  // Also guards the division by Elapsed below, as a tick may come within the same millisecond.
  if (Elapsed <= 0) {
    labBytesRecd->SetCaption(u"None");
    labDuration->SetCaption(u"00:00:00");
    labRemainingTime->SetCaption(u"None");
  } else {
    // Bytes per millisecond equal thousands of bytes per second: 500000 bytes in 2000 ms show as
    // 250.0. TotalBytes grows only when a download finishes, so the rate does not include
    // transfers still running.
    labBytesRecd->SetCaption(Wide(Format("%d  %4.1fkbs", {TotalBytes, static_cast<Double>(TotalBytes) / Elapsed})));
    const Integer seconds = Elapsed / 1000;
    // For 3725 seconds this gives 1 hour, 62 % 60 = 2 minutes and 5 seconds, shown as 01:02:05.
    labDuration->SetCaption(Wide(Format("%2.2d:%2.2d:%2.2d", {seconds / 3600, seconds / 60 % 60, seconds % 60})));
    labRemainingTime->SetCaption(u"Unknown");
  }
  // Picks the queue up again when rows wait but nothing runs, a case in which no DownloadDone
  // would come to start the next one.
  if (Active == 0 && ToDo > 0) StartNext();
}

void TDownloadDataForm::btnStopClick(TObject*) {
  AbortAll();
  // The rows that were running wait again and no longer count as running,
  // so that Start takes them up anew.
  for (TVirtualNode* node = vstDownloads->GetFirst(); node != nullptr; node = vstDownloads->GetNext(node))
    if (TDownloadRow* row = Row(node); row != nullptr && row->State == 2) {
      row->State = 0;
      row->Received = 0;
      row->ResponseCode = 0;
    }
  Active = 0;
  Timer1->SetEnabled(false);
  btnStart->SetEnabled(true);
  btnStop->SetEnabled(false);
  vstDownloads->Invalidate();
}

void TDownloadDataForm::btnCloseClick(TObject*) {
  AbortAll();
  SetModalResult(mrCancel);
}

void TDownloadDataForm::vstDownloadsGetText(TBaseVirtualTree*, TVirtualNode* Node, TColumnIndex Column,
                                            TVSTTextType TextType, WideString& CellText) {
  CellText.clear();
  if (TextType != ttNormal) return;
  TDownloadRow* row = Row(Node);
  if (row == nullptr) return;
  switch (Column) {
    // The number is the row's present place in the list, counted from 1, so it changes when the
    // list is sorted.
    case colNumber: CellText = Wide(IntToStr(static_cast<Int64>(Node->Index()) + 1)); break;
    case colURL: CellText = Wide(row->URL); break;
    case colFilename: CellText = Wide(row->FileName); break;
    case colType: CellText = Wide(row->FileType); break;
    case colText: CellText = Wide(row->LineText); break;
    case colProgress:
      // A queued row that still waits shows nothing, just like one that was never queued.
      if (row->Queued != 0) CellText = row->State == 1 ? u"Finished" : row->State == 2 ? u"Downloading" : u"";
      break;
    case colStatus:
      if (row->Queued == 0) break;
      // The response code is tested before the byte counts, so the running figures appear only
      // while no branch for a code applies. Negative codes stand for a failed connection and show
      // the connection's own text.
      if (row->ResponseCode == 200) {
        CellText = row->TotalSize > 0 ? Wide(FormatSizeShort(row->TotalSize)) : WideString(u"OK");
      } else if (row->ResponseCode >= 202) {
        CellText = u"Unable to download (" + Wide(IntToStr(row->ResponseCode)) + u")";
      } else if (row->ResponseCode < 0) {
        CellText = u"Unable to connect (" + Wide(row->StatusText) + u")";
      } else if (row->Received > 0) {
        CellText = Wide(FormatSizeShort(row->Received));
        // The total is added only when known; otherwise the received size stands alone.
        if (row->TotalSize > 0) CellText += u" of " + Wide(FormatSizeShort(row->TotalSize));
      }
      break;
    case colSize: CellText = Wide(row->SizeText); break;
    case colElapsed: CellText = Wide(row->ElapsedText); break;
    case colFinish: CellText = Wide(row->FinishText); break;
    default: break;
  }
}

void TDownloadDataForm::vstDownloadsBeforeCellPaint(TBaseVirtualTree*, TCanvas* TargetCanvas, TVirtualNode* Node,
                                                    TColumnIndex Column, TVTCellPaintMode, const TRect& CellRect,
                                                    TRect&) {
  TDownloadRow* row = Row(Node);
  // The bar is drawn only for a queued row with data received, a known size and a code below 200.
  // The size test also prevents a division by zero below.
  if (Column != colProgress || row == nullptr || row->Queued == 0 || row->ResponseCode >= 200 || row->Received <= 0 ||
      row->TotalSize <= 0)
    return;
  TRect r = CellRect;
  // With a cell 100 wide and 250 of 1000 bytes received this gives 25. The minimum keeps the bar
  // inside the cell if more arrives than announced, and the 64-bit product avoids overflow with
  // large files.
  const Int64 width = static_cast<Int64>(r.Right - r.Left) * std::min(row->Received, row->TotalSize) / row->TotalSize;
  r.Right = r.Left + static_cast<Integer>(width);
  r.Left += 2;
  r.Top += 2;
  r.Right -= 2;
  r.Bottom -= 2;
  // After the margins of 2 on each side, a width of 4 or less leaves nothing to draw.
  if (r.Right <= r.Left) return;
  TargetCanvas->Brush()->SetColor(clGray);
  TargetCanvas->Pen()->SetColor(clGray);
  TargetCanvas->RoundRect(r.Left, r.Top, r.Right, r.Bottom, 3, 3);
  // The silver fill is one pixel smaller on each side, which leaves the gray shape visible as a
  // border.
  r.Left += 1;
  r.Top += 1;
  r.Right -= 1;
  r.Bottom -= 1;
  TargetCanvas->Brush()->SetColor(clSilver);
  TargetCanvas->FillRect(r);
}

// ---- settings -------------------------------------------------------------------------

void TDownloadDataForm::LoadSettings() {
  TplixRegistry store(FFolders.SettingsFileName());
  // Without stored settings the values from the constructor stay. Each value below is likewise
  // read only if it exists.
  if (!store.OpenKey(SettingsKey, false)) return;
  if (store.ValueExists("Maximized") && store.ReadBool("Maximized")) {
    SetWindowState(wsMaximized);
  } else {
    if (store.ValueExists("Top")) SetTop(store.ReadInteger("Top"));
    if (store.ValueExists("Left")) SetLeft(store.ReadInteger("Left"));
    if (store.ValueExists("Width")) SetWidth(store.ReadInteger("Width"));
    if (store.ValueExists("Height")) SetHeight(store.ReadInteger("Height"));
  }
  TVTHeader& header = *vstDownloads->Header();
  if (store.ValueExists("vstDownloads.Header.SortDirection"))
    header.SetSortDirection(store.ReadInteger("vstDownloads.Header.SortDirection") == 1 ? sdDescending : sdAscending);
  if (store.ValueExists("vstDownloads.Header.SortColumn")) {
    const Integer column = store.ReadInteger("vstDownloads.Header.SortColumn");
    // A stored index beyond the present columns is ignored, while NoColumn is accepted and means
    // unsorted. SetURLs uses this column to sort new rows.
    if (column >= NoColumn && column < header.Columns()->Count()) header.SetSortColumn(column);
  }
  for (Integer n = 0; n < header.Columns()->Count(); ++n) {
    TVirtualTreeColumn* column = header.Columns()->Items(n);
    const AnsiString index = IntToStr(n);
    if (store.ValueExists("vstDownloads.ListViewColWid." + index))
      column->SetWidth(store.ReadInteger("vstDownloads.ListViewColWid." + index));
    if (store.ValueExists("vstDownloads.ListViewColVis." + index))
      column->SetOptions(store.ReadBool("vstDownloads.ListViewColVis." + index) ? TVTColumnOptions{coVisible}
                                                                                : TVTColumnOptions{});
  }
  store.CloseKey();
}

void TDownloadDataForm::SaveSettings() {
  TplixRegistry store(FFolders.SettingsFileName());
  if (!store.OpenKey(SettingsKey, true)) return;
  const bool maximized = WindowState() == wsMaximized;
  store.WriteBool("Maximized", maximized);
  // The bounds of a maximized window are not its normal place, so the values stored earlier are
  // left as they are.
  if (!maximized) {
    store.WriteInteger("Top", Top());
    store.WriteInteger("Left", Left());
    store.WriteInteger("Width", Width());
    store.WriteInteger("Height", Height());
  }
  TVTHeader& header = *vstDownloads->Header();
  for (Integer n = 0; n < header.Columns()->Count(); ++n) {
    const TVirtualTreeColumn* column = header.Columns()->Items(n);
    const AnsiString index = IntToStr(n);
    store.WriteInteger("vstDownloads.ListViewColWid." + index, column->Width());
    // The columns keep their places: the list has no column moving.
    store.WriteInteger("vstDownloads.ListViewColPos." + index, n);
    store.WriteBool("vstDownloads.ListViewColVis." + index, column->IsVisible());
  }
  store.WriteInteger("vstDownloads.Header.SortColumn", header.SortColumn());
  store.WriteInteger("vstDownloads.Header.SortDirection", header.SortDirection() == sdDescending ? 1 : 0);
  store.CloseKey();
  // The destructor calls this method too, and an exception that leaves a destructor ends the
  // program, so a failure to write is swallowed here.
  try {
    store.Close();
  } catch (const std::exception&) {
    // A settings file that cannot be written loses the window's place only.
  }
}
