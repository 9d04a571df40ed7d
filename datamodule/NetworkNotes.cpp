/*
 * Receives notes from other computers over TCP and saves them as files, and sends notes the same
 * way. On a connection thread, Connect greets and registers the peer, Execute takes one line per
 * call, first the identification and then a command, and a note command goes on to
 * SaveReceivedNote, which writes the file and posts a message to the arrival window. The
 * connection list and the data of the last note are shared between threads under FNotes->Lock.
 * Sending runs connect, identify, byte count, bytes, disconnect. CreateNetworkNotes has to run
 * first, since the other methods use FNotes unchecked.
 */
#include "datamodule/NetworkNotes.h"

#include <algorithm>

#include "datamodule/uDM.h"
#include "platform/net/IdException.h"
#include "platform/net/IdIOHandlerSocket.h"
#include "platform/net/IdTCPClient.h"
#include "platform/net/IdTCPServer.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/FilePaths.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Strings.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/WinApi.h"
#include "platform/win/Errors.h"
#include "platform/win/Files.h"

namespace {

const WideString NotSentToVellumix =
    u"Unable to send the message to the specified computer. Check the name of the computer and the port number is "
    u"correct. It is also possible the recipient isn't running Vellumix or their system is set to ignore network "
    u"messages";
const WideString NotSentToStickies =
    u"Unable to send the message to the specified computer. Check the name of the computer and the port number is "
    u"correct. It is also possible the recipient isn't running Stickies v5+ or their system is set to ignore network "
    u"messages";

// Note bytes are read in pieces so that the time of the last data moves on
// while a large note comes in.
constexpr Integer NoteReadPiece = 64 * 1024;

// The name without its extension (the text from the last "." on).
AnsiString WithoutExtension(const AnsiString& Name) {
  // Only the last dot counts: "a.b.jtl" gives "a.b", a name without a dot comes back whole, and
  // ".jtl" gives an empty string.
  const auto dot = Name.rfind('.');
  return dot == AnsiString::npos ? Name : Name.substr(0, dot);
}

// What a name sent on an identification line may not hold: a line break
// would end the line early, a "|" would move the split between sender and
// file name.
AnsiString WithoutLineBreaks(AnsiString Text, bool AlsoBar) {
  Text.erase(std::remove_if(Text.begin(), Text.end(),
                            [AlsoBar](char c) { return c == '\r' || c == '\n' || (AlsoBar && c == '|'); }),
             Text.end());
  return Text;
}

}  // namespace

// Forbidden characters are dropped, not replaced, so "a/b:c.jtl" becomes "abc.jtl". With both
// slashes and the colon gone, the result holds no path separator or drive; names such as ".."
// still come through and are left to IsAcceptableNoteFileName.
AnsiString CleanNoteFileName(const AnsiString& Name) {
  static const AnsiString forbidden = "/|\\<>?*:\"";
  AnsiString out;
  for (char c : Name)
    if (forbidden.find(c) == AnsiString::npos) out += c;
  return out;
}

bool IsAcceptableNoteFileName(const AnsiString& Name) {
  if (Name.empty() || Name == "." || Name == "..") return false;
  return std::none_of(Name.begin(), Name.end(), [](char c) {
    // The cast matters where char is signed: the bytes of a UTF-8 name from 128 up would be
    // negative there, and the test below 32 would refuse them.
    const auto b = static_cast<unsigned char>(c);
    return b < 32 || b == 127;
  });
}

// "Jotlet/1200" gives 1200 and "Jotlet/abc" gives 0. A negative number comes back as it is, so the
// caller has to test the range.
Integer NoteByteCount(const AnsiString& Line) {
  return StrToIntDef(StringReplace(Line, "Jotlet/", "", rfReplaceAll), 0);
}

TNetworkNotes::TNetworkNotes()
    : Server(std::make_unique<TIdTCPServer>()),
      Client(std::make_unique<TIdTCPClient>()),
      ClientIO(std::make_unique<TIdIOHandlerSocket>()) {
  // The client uses the handler through a plain pointer while TNetworkNotes owns both; the sending
  // methods read and write through ClientIO directly.
  Client->IOHandler = ClientIO.get();
  Server->ReadTimeout = NoteIdleTimeoutMs;
}

TNetworkNotes::~TNetworkNotes() {
  // The handlers work on what is below; no connection may outlive it.
  Server->SetActive(false);
  Client->Disconnect();
}

// ---- creation ----

void Tdm::CreateNetworkNotes() {
  // The handlers set below capture this and reach their state through FNotes. The server is only
  // prepared here; it starts listening through SetNoteServerActive.
  FNotes = std::make_unique<TNetworkNotes>();
  FNotes->ReceivedNotesFolder = Folders().ReceivedNotesFolder;
  TIdTCPServer& server = *FNotes->Server;
  server.OnConnect = [this](TIdContext& c) { IdTCPServer1Connect(c); };
  server.OnExecute = [this](TIdContext& c) { IdTCPServer1Execute(c); };
  server.OnDisconnect = [this](TIdContext& c) { IdTCPServer1Disconnect(c); };

  actNoteServerOn = new TAction(this);
  actNoteServerOn->SetName("actNoteServerOn");
  actNoteServerOn->SetCaption(u"Allow Jotlets to be Received");
  actNoteServerOn->SetHint(u"Click to Allow Jotlets to be Received");
  actNoteServerOn->OnExecute = [this](TObject* s) { actNoteServerOnExecute(s); };
  actNoteServerOn->OnUpdate = [this](TObject* s) { actNoteServerOnUpdate(s); };
  actNoteServerOff = new TAction(this);
  actNoteServerOff->SetName("actNoteServerOff");
  actNoteServerOff->SetCaption(u"Block All Jotlets");
  actNoteServerOff->SetHint(u"Click to Block All Jotlets");
  actNoteServerOff->OnExecute = [this](TObject* s) { actNoteServerOffExecute(s); };
  actNoteServerOff->OnUpdate = [this](TObject* s) { actNoteServerOffUpdate(s); };
  actNoteServerState = new TAction(this);
  actNoteServerState->SetName("actNoteServerState");
  actNoteServerState->SetCaption(u"Network Jotlets are blocked");
  actNoteServerState->OnUpdate = [this](TObject* s) { actNoteServerStateUpdate(s); };

  BindNoteServerPort();
}

TIdTCPServer& Tdm::IdTCPServer1() const { return *FNotes->Server; }

void Tdm::BindNoteServerPort() {
  TIdTCPServer& server = *FNotes->Server;
  server.DefaultPort = NotePort;
  server.Bindings = {TIdSocketHandle{"0.0.0.0", NotePort}};
}

bool Tdm::NoteServerActive() const { return FNotes->Server->Active(); }

void Tdm::SetNoteServerActive(bool Value) {
  if (Value && !NoteServerActive()) {
    // The connections read the folder on their threads: they get a copy of
    // their own, taken while none runs.
    std::lock_guard<std::mutex> guard(FNotes->Lock);
    // The guard ends with this block, before SetActive, because the connection handlers take the
    // same non-recursive lock. A changed folder setting takes effect only when the server next
    // goes from off to on.
    FNotes->ReceivedNotesFolder = Folders().ReceivedNotesFolder;
  }
  try {
    FNotes->Server->SetActive(Value);
  } catch (...) {
    // The setting records the state the server really reached, not the one asked for, also when
    // the switch fails; the exception then goes on to the caller.
    Settings.CanRecvLANNotes = NoteServerActive();
    throw;
  }
  Settings.CanRecvLANNotes = NoteServerActive();
}

Integer Tdm::NoteConnectionCount() const {
  std::lock_guard<std::mutex> guard(FNotes->Lock);
  return FNotes->ConnectionCount;
}

// Returns a copy made under the lock, as a connection thread may replace the text at any moment.
// It is empty before the first note, and also when the last saved file was no longer found.
WideString Tdm::ReceivedNoteFile() const {
  std::lock_guard<std::mutex> guard(FNotes->Lock);
  return FNotes->ReceivedNoteFile;
}

WideString Tdm::ReceivedNoteSender() const {
  std::lock_guard<std::mutex> guard(FNotes->Lock);
  return FNotes->ReceivedNoteSender;
}

// The window is read under the lock when a note has been saved; 0 means that notes are saved
// without a message being posted.
void Tdm::SetNoteArrivalWindow(NativeUInt Window) {
  std::lock_guard<std::mutex> guard(FNotes->Lock);
  FNotes->ArrivalWindow = Window;
}

// Takes the lock itself, so it must not be called by code that already holds it.
AnsiString Tdm::ReceivedNotesFolder() const {
  std::lock_guard<std::mutex> guard(FNotes->Lock);
  return FNotes->ReceivedNotesFolder;
}

// ---- the server (connection threads) ----

void Tdm::IdTCPServer1Connect(TIdContext& AContext) {
  AContext.Connection().WriteLn("Login:");
  auto client = std::make_unique<TSimpleClient>();
  client->Connection = &AContext;
  client->ConnectTime = client->LastData = Now();
  // The context gets only a plain pointer. Ownership moves to the client list below, and the entry
  // lives until IdTCPServer1Disconnect erases it.
  AContext.Data = client.get();
  std::lock_guard<std::mutex> guard(FNotes->Lock);
  client->ListIndex = static_cast<Integer>(FNotes->Clients.size());
  FNotes->Clients.push_back(std::move(client));
  ++FNotes->ConnectionCount;
}

void Tdm::IdTCPServer1Disconnect(TIdContext& AContext) {
  auto* own = static_cast<TSimpleClient*>(AContext.Data);
  if (!own) return;
  // Cleared before the entry is freed, so the context keeps no dangling pointer and a second call
  // returns early.
  AContext.Data = nullptr;
  std::lock_guard<std::mutex> guard(FNotes->Lock);
  auto& clients = FNotes->Clients;
  const auto it = std::find_if(clients.begin(), clients.end(), [own](const auto& c) { return c.get() == own; });
  if (it == clients.end()) return;
  // Erasing frees the client object. The list and the count change under one lock, here as in
  // IdTCPServer1Connect, so they stay in step.
  clients.erase(it);
  --FNotes->ConnectionCount;
}

void Tdm::IdTCPServer1Execute(TIdContext& AContext) {
  auto* client = static_cast<TSimpleClient*>(AContext.Data);
  if (!client) {
    AContext.Disconnect();
    return;
  }
  TIdIOHandlerSocket& io = AContext.Connection();
  // The read waits at most the idle time-out for any byte; a silent peer
  // ends there.
  const AnsiString line = io.ReadLn();
  client->LastData = Now();

  // The first line is always taken as identification, whatever it says; commands count only after
  // the state has moved to Identified.
  if (client->State == TSimpleClient::WaitingForLogin) {
    // The split is at the first bar: "Ann|List.jtl" gives sender "Ann" and file "List.jtl".
    // Without a bar the whole line is the file name and the sender stays empty. Further bars fall
    // in the file part, where the cleaning removes them.
    const auto bar = line.find('|');
    const AnsiString sender = bar == AnsiString::npos ? AnsiString() : line.substr(0, bar);
    const AnsiString file = CleanNoteFileName(bar == AnsiString::npos ? line : line.substr(bar + 1));
    if (!IsAcceptableNoteFileName(file)) {
      AContext.Disconnect();
      return;
    }
    client->SenderName = sender;
    client->FileName = file;
    client->State = TSimpleClient::Identified;
    io.WriteLn("-ok");
    return;
  }

  client->LastCommand = line;
  if (line == "QUIT") {
    io.WriteLn("Goodbye!");
    io.WriteLn("-OK");
    AContext.Disconnect();
    return;
  }
  if (line.compare(0, 7, "Jotlet/") == 0) {
    const Integer count = NoteByteCount(line);
    if (count <= 0) return;  // the connection stays for the next line
    // Tested before any of the note is read, since SaveReceivedNote reserves memory for the full
    // count.
    if (count > MaxNetworkNoteSize) {
      AContext.Disconnect();
      return;
    }
    SaveReceivedNote(AContext, *client, count);
    return;
  }
  AContext.Disconnect();
}

// Expects a count from 1 to MaxNetworkNoteSize and a client with a checked file name, both ensured
// by IdTCPServer1Execute. The file is created only once all bytes are in memory, so a connection
// lost midway leaves no file.
void Tdm::SaveReceivedNote(TIdContext& AContext, TSimpleClient& Client, Integer Count) {
  TIdIOHandlerSocket& io = AContext.Connection();
  AnsiString bytes;
  bytes.reserve(static_cast<std::size_t>(Count));
  while (static_cast<Integer>(bytes.size()) < Count) {
    // The last piece is cut to what remains, so nothing past the note is read: 150000 bytes come
    // as 65536, 65536 and 18928.
    const auto piece = std::min<Integer>(NoteReadPiece, Count - static_cast<Integer>(bytes.size()));
    bytes += io.ReadBytes(static_cast<std::size_t>(piece));
    Client.LastData = Now();
  }

  // The first name free at this instant is taken by creating it: two
  // connections saving the same name at once get two files.
  const AnsiString folder = IncludeTrailingPathDelimiter(ReceivedNotesFolder());
  AnsiString target = folder + Client.FileName;
  THandle file = INVALID_HANDLE_VALUE;
  for (Integer k = 2;; ++k) {
    file = CreateFileA(target, GENERIC_WRITE, 0, CREATE_NEW, FILE_ATTRIBUTE_NORMAL);
    // Only a name already in use leads to another try; any other error, such as a missing folder,
    // ends the loop with an invalid handle. If "List.jtl" exists, "List (2).jtl" is tried next,
    // then "List (3).jtl".
    if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS || k == 1000000) break;
    target = folder + WithoutExtension(Client.FileName) + " (" + IntToStr(k) + ").jtl";
  }
  bool written = false;
  if (file != INVALID_HANDLE_VALUE) {
    Cardinal done = 0;
    written = WriteFile(file, bytes.data(), static_cast<Cardinal>(bytes.size()), done) && done == bytes.size();
    // CloseHandle stands first so that the handle is closed even after a failed write; the file
    // could not be deleted while it is open without sharing.
    written = CloseHandle(file) && written;
    // A note cut short is no note: nothing half-written stays behind.
    if (!written) DeleteFileA(target);
  }
  if (!written) {
    // Nothing to announce, and the last note received stays the last.
    AContext.Disconnect();
    return;
  }

  NativeUInt window = 0;
  {
    // Sender, file and window are handled under one lock, so a reader never sees the file of one
    // note while this update is half done.
    std::lock_guard<std::mutex> guard(FNotes->Lock);
    FNotes->ReceivedNoteSender = UTF8Decode(Client.SenderName);
    FNotes->ReceivedNoteFile.clear();
    if (FileExists(target)) {
      FNotes->ReceivedNoteFile = UTF8Decode(target);
      window = FNotes->ArrivalWindow;
    }
  }
  AContext.Disconnect();
  // Posting does not wait for the main thread, and it happens after the lock is released. The
  // message carries no data; the receiver asks ReceivedNoteFile and ReceivedNoteSender.
  if (window != 0) PostMessage(window, WM_JOTLET_RECEIVED, 0, 0);
}

// ---- the client (main thread) ----

void Tdm::ConnectNoteClient(const WideString& SenderName, const AnsiString& Host, Word Port,
                            const WideString& FileName) {
  // An open connection is kept as it is, and the host, port and names passed in are then ignored.
  if (IsNoteClientConnected()) return;
  TIdTCPClient& client = *FNotes->Client;
  client.ReadTimeout = NoteClientReadTimeout;
  client.ConnectTimeout = NoteClientConnectTimeout;
  SetBusyCursor(true);
  client.Host = Host;
  client.Port = Port;
  try {
    client.Connect();
  } catch (const Exception&) {
    SetBusyCursor(false);
    ShowMessage(TDataModuleMessage::Error, u"Unable to connect to " + UTF8Decode(Host));
    return;
  }
  try {
    TIdIOHandlerSocket& io = *FNotes->ClientIO;
    if (io.ReadLn() == "Login:") {
      // The bar is removed from the sender only, as the server splits at the first one: sender
      // "Ann|B" with "List.jtl" is sent as "AnnB|List.jtl".
      io.WriteLn(WithoutLineBreaks(UTF8Encode(SenderName), true) + "|" +
                 WithoutLineBreaks(UTF8Encode(FileName), false));
      // "-OK" in any case is the answer; another one is not reported.
      io.ReadLn();
    }
  } catch (const Exception&) {
    // A server that does not answer as expected shows when the note line
    // cannot be sent.
  }
  SetBusyCursor(false);
}

bool Tdm::SendNoteLine(const AnsiString& Line) {
  if (!IsNoteClientConnected()) return false;
  try {
    FNotes->ClientIO->WriteLn(Line);
    return true;
  } catch (const Exception&) {
    return false;
  }
}

bool Tdm::IsNoteClientConnected() const { return FNotes->Client->Connected(); }

void Tdm::DisconnectNoteClient() {
  try {
    // Errors while closing are swallowed, so SendNetworkNote can call this at its end whether or
    // not the connection was ever made.
    FNotes->Client->Disconnect();
  } catch (...) {
  }
}

namespace {
// Not owned: nothing here deletes it, so the registered object must outlive its use. A later
// registration replaces it, and it is null until the first.
TNetworkNoteSending* RegisteredSending = nullptr;
}  // namespace

void RegisterNetworkNoteSending(TNetworkNoteSending* Sending) { RegisteredSending = Sending; }
TNetworkNoteSending* RegisteredNetworkNoteSending() { return RegisteredSending; }

void Tdm::SendNetworkNote(TNetworkNoteView& View, const WideString& FileName) {
  if (!NetworkNoteSending) throw Exception("The data module has no send dialog for network notes");
  TSendNoteChoice choice;
  // The dialog starts with the bare name: "C:\Notes\List.jtl" is offered as "List", and an
  // unchanged title becomes "List.jtl" again below.
  choice.Title = UTF8Decode(WithoutExtension(ExtractFileName(UTF8Encode(FileName))));
  if (!NetworkNoteSending->ShowSendNoteTo(choice)) return;
  const AnsiString noteFile = WithoutExtension(ExtractFileName(UTF8Encode(choice.Title))) + ".jtl";

  // This format goes through the registered sender and does not touch the note client.
  if (choice.Format == nnfStickies) {
    try {
      NetworkNoteSending->SendStickyNote(View.RtfText(), choice.Host, View.Width(), View.Color());
    } catch (const std::exception&) {
      ShowMessage(TDataModuleMessage::Error, NotSentToStickies);
    }
    return;
  }
  const AnsiString content = choice.Format == nnfRichText ? View.RichTextData() : UTF8Encode(View.PlainText());
  ConnectNoteClient(choice.SelfName, choice.Host, choice.Port, UTF8Decode(noteFile));
  // The count is of encoded bytes, not characters: the plain text "né" is announced as 3. After a
  // failed connect this returns false and the bytes are skipped; ConnectNoteClient has already
  // shown the error.
  if (SendNoteLine("Jotlet/" + IntToStr(static_cast<Int64>(content.size())))) {
    try {
      FNotes->ClientIO->Write(content);
    } catch (const Exception&) {
      ShowMessage(TDataModuleMessage::Error, NotSentToVellumix);
    }
  }
  DisconnectNoteClient();
}

// ---- the commands ----

void Tdm::actNoteServerOnExecute(TObject*) { SetNoteServerActive(true); }

// The mirror image of actNoteServerOffUpdate: both follow the server's real state, so the user
// sees only the command that would change it.
void Tdm::actNoteServerOnUpdate(TObject*) {
  const bool on = !NoteServerActive();
  actNoteServerOn->SetEnabled(on);
  actNoteServerOn->SetVisible(on);
}

void Tdm::actNoteServerOffExecute(TObject*) { SetNoteServerActive(false); }

void Tdm::actNoteServerOffUpdate(TObject*) {
  const bool on = NoteServerActive();
  actNoteServerOff->SetEnabled(on);
  actNoteServerOff->SetVisible(on);
}

void Tdm::actNoteServerStateUpdate(TObject*) {
  const bool on = NoteServerActive();
  actNoteServerState->SetEnabled(true);
  actNoteServerState->SetChecked(on);
  actNoteServerState->SetVisible(true);
  actNoteServerState->SetCaption(on ? u"Network Jotlets can be received" : u"Network Jotlets are blocked");
}

// Returns true also when the setting is off and nothing was started. False stands for a socket
// error alone; other exceptions reach the caller.
bool Tdm::StartNoteServer() {
  if (!Settings.CanRecvLANNotes) return true;
  try {
    SetNoteServerActive(true);
    return true;
  } catch (const EIdSocketError&) {
    // The port is taken (another program holds it): the program starts with
    // the server off, which the state command shows.
    return false;
  }
}
