// Tdm: the program's data module, the hub through which the windows reach
// the database. It owns the main database "VxOrg" (the data layer's
// TPlixDB, whose back end is chosen when a database is opened) and keeps the
// protected key/value store of the open database.
//
// The protected values (uDMProtectedValues.cpp) live in the table dbBoss, one
// row per key (MsgId) with the value in WStringValue01, stored as "!" and the
// protected text: the value in the system code page (windows-1252), padded
// with zero bytes to whole 16-byte blocks (an empty value is one block),
// enciphered with AES-128 in CBC mode under the protected-value key (also the
// initialisation vector, ProtectedValueKey.h) and written in Base64. The same
// value always gives the same text: sign-in compares stored passwords so.
// Values stored by earlier versions without the "!" are read as they stand.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "datamodule/OpenProgress.h"
#include "platform/rtl/Classes.h"

class TAction;
class TIdTCPServer;
class TNetworkNoteSending;
class TNetworkNoteView;
class TPlixDB;
class TPlixDBTable;
class TStream;
class TIdContext;
struct TNetworkNotes;
struct TSimpleClient;

class Tdm : public TComponent {
  VX_CLASS(Tdm, TComponent)

  explicit Tdm(TComponent* AOwner);
  ~Tdm() override;

  // The main database.
  TPlixDB& VxOrg() const noexcept { return *FVxOrg; }
  // The 33 table objects on the main database, one per table but dbBoss
  // (which only queries reach), created with the data module and kept over
  // every open and close.
  const std::vector<std::unique_ptr<TPlixDBTable>>& Tables() const noexcept { return FTables; }
  // The table object of that table name, without regard to case; raises
  // for a name that has none.
  TPlixDBTable& Table(const AnsiString& Name) const;

  // ---- opening a database ----
  // Makes the open-progress window on first use; without a factory no
  // window exists and the three calls below do nothing.
  std::function<std::unique_ptr<TOpenProgressWindow>()> OpenProgressFactory;
  void ShowOpenProgress(const WideString& Caption, Integer Max, Integer Position);
  void StepOpenProgress(const WideString& Text);
  // True when the window exists.
  bool CloseOpenProgress();
  // Right after a connect: every table object gets its engine table (on a
  // server: reads the server's column list), each table the database lacks
  // is created from its statements (an existing one keeps its structure; a
  // server's schema is never touched), and Resources, EmailRules, Folders, EmailList,
  // DayViewEvents and TaskEvents are opened. The progress window steps once
  // with "Opening tables..." and once after each of the 34 tables. Nothing
  // without a connected database; the engine's errors reach the caller, the
  // tables made before one staying.
  void CreateTables();
  // After CreateTables: when "dbStructureVersion" is not the current version,
  // the progress window steps with its text, EmailList and EmailAccounts are
  // closed, the upgrade script runs and the two are opened again; only a
  // script that ran writes the current version (an engine error reaches the
  // caller, and the next open tries again).
  void UpgradeStructure();

  // ---- protected values ----
  // The value stored under Key: kind 1 (a text value) is the only kind;
  // empty for another kind, without a connected database or a row of that
  // key. With several rows the last one read wins. A protected value is
  // deciphered and trimmed of characters below 33 at both ends (the zero
  // padding among them); a plain one is given as it stands.
  WideString ReadProtectedValue(Integer Kind, const WideString& Key);
  // Stores "!" and the protected text of Value in every row of Key, or in a
  // new row when none has it; false only without a connected database. An
  // empty Value is stored the same way and reads back empty.
  bool WriteProtectedValue(const WideString& Key, const WideString& Value);
  // The protected text of Text (Base64, without the "!").
  AnsiString EncryptProtectedValue(const WideString& Text) const;
  // Text Base64-decoded and deciphered, the zero padding included (callers
  // trim it, or show it in an edit, which ends at the first zero).
  WideString DecryptProtectedValue(const AnsiString& Text) const;

  // ---- network sticky notes (NetworkNotes.cpp) ----
  // The note server; off until switched on. Its events are the three
  // handlers below, run on the connection threads.
  TIdTCPServer& IdTCPServer1() const;
  void IdTCPServer1Connect(TIdContext& AContext);
  void IdTCPServer1Execute(TIdContext& AContext);
  void IdTCPServer1Disconnect(TIdContext& AContext);
  // One binding of the note port on every address (the constructor calls it).
  void BindNoteServerPort();
  // Switching the server on raises when its port cannot be bound; off closes
  // every connection and waits for its thread.
  bool NoteServerActive() const;
  void SetNoteServerActive(bool Value);
  // Connections open now.
  Integer NoteConnectionCount() const;
  // The last note saved: its path and its sender (a note replaces the one
  // before it). Safe from any thread.
  WideString ReceivedNoteFile() const;
  WideString ReceivedNoteSender() const;
  // The MiniBar, which hears of each saved note by WM_JOTLET_RECEIVED; 0 for
  // none. Start-up sets it once the MiniBar exists.
  void SetNoteArrivalWindow(NativeUInt Window);
  // The folder the notes are saved to; "Data Files/Jotlets/Received Notes"
  // beside the executable until start-up sets it. It is never created here.
  AnsiString ReceivedNotesFolder() const;
  void SetReceivedNotesFolder(const AnsiString& Folder);

  // The client: connects and identifies unless already connected; a failed
  // connect shows "Unable to connect to " and the host.
  void ConnectNoteClient(const WideString& SenderName, const AnsiString& Host, Word Port, const WideString& FileName);
  bool SendNoteLine(const AnsiString& Line);
  bool IsNoteClientConnected() const;
  void DisconnectNoteClient();
  // The send command: asks through Sending's dialog and sends the view's
  // content as a note or to the outside sticky-notes program.
  void SendNetworkNote(TNetworkNoteView& View, const WideString& FileName);
  // The notes section's dialog and outside sender (not owned).
  TNetworkNoteSending* NetworkNoteSending = nullptr;
  // Milliseconds the client waits for a connection and for each answer.
  Integer NoteClientConnectTimeout = 5000;
  Integer NoteClientReadTimeout = 1000;

  // The commands: switch the server on, off, and show its state.
  TAction* actNoteServerOn = nullptr;
  TAction* actNoteServerOff = nullptr;
  TAction* actNoteServerState = nullptr;
  void actNoteServerOnExecute(TObject* Sender);
  void actNoteServerOnUpdate(TObject* Sender);
  void actNoteServerOffExecute(TObject* Sender);
  void actNoteServerOffUpdate(TObject* Sender);
  void actNoteServerStateUpdate(TObject* Sender);
  // Start-up: the server goes on when CanRecvLANNotes is set; false when it
  // should but its port cannot be bound (it then stays off). Saving the
  // settings stores the server's current state as CanRecvLANNotes.
  bool StartNoteServer(bool CanRecvLANNotes);
  bool CanRecvLANNotes() const { return NoteServerActive(); }

  // ---- HTTP ----
  // GETs URL into Stream (the agent "Vellumix", the environment's proxy, 5000
  // ms to connect, redirects followed): the status code, 302 given as 200, 0
  // when no answer came. Only a 200 or 302 body is written: once, at most
  // BytesToRead bytes, with ReadOnce, else in writes of at most 2049 bytes.
  // Headers are further request lines separated by line breaks.
  Integer HttpGetToStream(TStream& Stream, const AnsiString& URL, const AnsiString& Headers, bool ReadOnce,
                          Integer BytesToRead);

private:
  void CreateNetworkNotes();
  void SaveReceivedNote(TIdContext& AContext, TSimpleClient& Client, Integer Count);
  std::unique_ptr<TNetworkNotes> FNotes;
  std::unique_ptr<TPlixDB> FVxOrg;
  std::vector<std::unique_ptr<TPlixDBTable>> FTables;
  std::unique_ptr<TOpenProgressWindow> FOpenProgress;
};
