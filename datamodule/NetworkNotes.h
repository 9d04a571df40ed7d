// Network sticky notes: the data module's note server, which takes notes
// from other computers and saves them as Jotlet files in the received-notes
// folder, and its note client, which sends them. The methods of Tdm are
// implemented in NetworkNotes.cpp; this header holds the unit's own types.
//
// The wire protocol is 8-bit lines ending in CR LF: the server greets with
// "Login:", the client names itself as "sender|file name", the server answers
// "-ok", then the client sends "Jotlet/" and the byte count followed by the
// note's bytes, or "QUIT". Names travel as UTF-8, which is what this
// program's file names are.
#pragma once

#include <chrono>
#include <list>
#include <memory>
#include <mutex>

#include "platform/rtl/Types.h"
#include "platform/vcl/Messages.h"

class TIdContext;
class TIdTCPServer;
class TIdTCPClient;
class TIdIOHandlerSocket;

// The one port of the note server, and the client's default.
inline constexpr Word NotePort = 51673;
// Posted to the MiniBar, both parameters 0, when a note has been saved.
inline constexpr Cardinal WM_JOTLET_RECEIVED = WM_USER + 139;
// A larger byte count closes the connection without reading the note (the
// note is held in memory before it is written).
inline constexpr Integer MaxNetworkNoteSize = 16 * 1024 * 1024;
// A connection on which no byte at all arrives for this long is closed.
inline constexpr Integer NoteIdleTimeoutMs = 60000;

// The state of one open server connection.
struct TSimpleClient {
  static constexpr Integer WaitingForLogin = 2;
  static constexpr Integer Identified = 0;

  AnsiString SenderName;
  AnsiString FileName;
  Integer State = WaitingForLogin;
  // Position in the client list when the connection came.
  Integer ListIndex = 0;
  TIdContext* Connection = nullptr;
  TDateTime ConnectTime = 0;
  // The last data that arrived: a line, or a piece of a note's bytes.
  TDateTime LastData = 0;
  AnsiString LastCommand;
};

// The file name of an identification line with the characters a file name
// may not hold removed (/ | \ < > ? * : and the double quote).
AnsiString CleanNoteFileName(const AnsiString& Name);
// False for a cleaned name that cannot name a file of the folder: empty, "."
// or "..", or holding a control character.
bool IsAcceptableNoteFileName(const AnsiString& Name);
// The byte count of a "Jotlet/..." line: every "Jotlet/" removed and the rest
// read as a decimal number, 0 when it is none.
Integer NoteByteCount(const AnsiString& Line);

// The formats the send dialog offers.
enum TNetworkNoteFormat { nnfRichText, nnfPlainText, nnfStickies };

// What the user chose in the "Send Network Note" dialog.
struct TSendNoteChoice {
  AnsiString Host;
  Word Port = NotePort;
  WideString Title;
  WideString SelfName;
  TNetworkNoteFormat Format = nnfRichText;
};

// The rich-text view whose content is sent (the notes section implements it
// over its editor).
class TNetworkNoteView {
public:
  virtual ~TNetworkNoteView() = default;
  // The content in the view's native rich-text format.
  virtual AnsiString RichTextData() = 0;
  virtual WideString PlainText() = 0;
  virtual AnsiString RtfText() = 0;
  virtual Integer Width() = 0;
  virtual Integer Color() = 0;
};

// The dialog and the outside-program sender of the notes section, which
// lives above the data module.
class TNetworkNoteSending {
public:
  virtual ~TNetworkNoteSending() = default;
  // Shows "Send Network Note" modally with Choice's title filled in; true
  // when the user sends, Choice then holding the fields.
  virtual bool ShowSendNoteTo(TSendNoteChoice& Choice) = 0;
  // Sends in the outside sticky-notes program's format; raises on failure.
  virtual void SendStickyNote(const AnsiString& Rtf, const AnsiString& Host, Integer Width, Integer Color) = 0;
};
// The notes section registers its dialog and sender once, as the program
// starts; every data module made afterwards takes them.
void RegisterNetworkNoteSending(TNetworkNoteSending* Sending);
TNetworkNoteSending* RegisteredNetworkNoteSending();

// What the data module keeps for the notes (Tdm owns one).
struct TNetworkNotes {
  TNetworkNotes();
  ~TNetworkNotes();

  std::unique_ptr<TIdTCPServer> Server;
  std::unique_ptr<TIdTCPClient> Client;
  std::unique_ptr<TIdIOHandlerSocket> ClientIO;

  // Guards everything below: the connection threads write it, the main
  // thread reads it.
  mutable std::mutex Lock;
  std::list<std::unique_ptr<TSimpleClient>> Clients;
  Integer ConnectionCount = 0;
  WideString ReceivedNoteFile;
  WideString ReceivedNoteSender;
  NativeUInt ArrivalWindow = 0;
  AnsiString ReceivedNotesFolder;
};
