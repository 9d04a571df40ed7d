// Network sticky notes: the data module's note server on 127.0.0.1 at a free
// port, spoken to by a raw line peer; the client and the send command
// against that server with the dialog and the outside sender faked; and the
// three commands.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "datamodule/DataModuleDialogs.h"
#include "datamodule/NetworkNotes.h"
#include "datamodule/uDM.h"
#include "platform/net/IdException.h"
#include "platform/net/IdIOHandlerSocket.h"
#include "platform/net/IdTCPServer.h"
#include "platform/rtl/Strings.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/TestSupport.h"
#include "tests/platform/net/NetTestSupport.h"
#include "tests/support/EnvNumber.h"
#include "tests/support/TestFolder.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Stands for the MiniBar: counts the arrival messages it is posted.
class TArrivalRecorder : public TCustomControl {
public:
  // The control is never shown. It exists for its window handle, which the fixture hands to the
  // data module as the place to post arrival messages.
  explicit TArrivalRecorder(TComponent* AOwner) : TCustomControl(AOwner) {}
  template <class T>
  using MetaClassFor = TMetaClass;
  std::vector<std::pair<NativeUInt, NativeInt>> Arrivals;

protected:
  // Message 1163 is recorded and goes no further; everything else takes the normal route. The
  // number is written out here, and the binding test checks that WM_JOTLET_RECEIVED has the same
  // value.
  void WndProc(TMessage& M) override {
    if (M.Msg == 1163) {
      Arrivals.push_back({M.WParam, M.LParam});
      return;
    }
    TCustomControl::WndProc(M);
  }
};

// Polls every 5 ms and tests Done before the clock, so Done runs at least once and a condition
// that comes true during the last sleep still counts. False means that the condition did not hold
// when the limit had passed.
bool WaitFor(const std::function<bool()>& Done, std::chrono::milliseconds Limit = 10s) {
  const auto end = std::chrono::steady_clock::now() + Limit;
  while (!Done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// A peer of the note server: lines and bytes over one connection.
class TPeer {
public:
  // Opens the connection at once, so a refused port throws from the constructor. The read time-out
  // bounds each later read: a server that stays silent makes a test fail after 5 seconds by
  // default instead of hanging it.
  explicit TPeer(Word Port, Integer ReadTimeout = 5000) {
    FIO.Host = "127.0.0.1";
    FIO.Port = Port;
    FIO.ReadTimeout = ReadTimeout;
    FIO.Open();
  }
  AnsiString ReadLn() { return FIO.ReadLn(); }
  void WriteLn(const AnsiString& Line) { FIO.WriteLn(Line); }
  void Write(const AnsiString& Bytes) { FIO.Write(Bytes); }
  // True when the server has closed the connection (nothing more comes).
  bool ClosedByServer() {
    // Waits in a one-byte read, for as long as the read time-out. The graceful close must be
    // caught before its general base class, or a close would look like a time-out. A byte that
    // does arrive also gives false, so a true answer proves that the server sent nothing more
    // before closing.
    try {
      FIO.ReadBytes(1);
      return false;
    } catch (const EIdConnClosedGracefully&) {
      return true;
    } catch (const EIdException&) {
      return false;
    }
  }
  // Logs in as Sender with FileName; answers the server's reply.
  AnsiString Login(const AnsiString& Sender, const AnsiString& FileName) {
    // Takes the greeting first, because the next ReadLn has to return the reply to the login and
    // not "Login:". Tests in which the server closes without a reply write the login line
    // themselves.
    EXPECT_EQ(ReadLn(), "Login:");
    WriteLn(Sender + "|" + FileName);
    return ReadLn();
  }

private:
  TIdIOHandlerSocket FIO;
};

// The user's side of the data module: the messages it shows and the busy
// cursor.
class TRecordingDialogs : public TDataModuleDialogs {
public:
  std::vector<WideString> Errors;
  int Busy = 0;
  std::vector<int> BusyLevels;  // after each change

  void ShowMessage(TDataModuleMessage Kind, const WideString& Text) override {
    // Only error messages are expected from the note code; another kind fails the test but is
    // still recorded.
    EXPECT_EQ(Kind, TDataModuleMessage::Error);
    Errors.push_back(Text);
  }
  Integer Ask(TDataModuleMessage, const WideString&, const std::vector<WideString>&) override {
    // A question fails the test without stopping it, and the value returned below just lets the
    // caller carry on.
    ADD_FAILURE() << "nothing is asked";
    return mrThirdButton;
  }
  bool AskDatabasePassword(const WideString&, const WideString&, WideString&) override { return false; }
  bool AskPasswordChange(const WideString&, const WideString&, const WideString&, TPasswordChange&) override {
    return false;
  }
  bool AskNewDatabaseFile(const TNewDatabaseFileDialog&, WideString&) override { return false; }
  void ProcessMessages() override {}
  void SetBusyCursor(bool On) override {
    // Counts nested switches, so a balanced on and off ends at 0. One connection attempt leaves 1,
    // 0 in BusyLevels, which shows the order as well as the final state.
    Busy += On ? 1 : -1;
    BusyLevels.push_back(Busy);
  }
  TEngineProgressWindow& EngineProgress() override { throw std::logic_error("no progress here"); }
  TCopyProgressWindow& CopyProgress() override { throw std::logic_error("no progress here"); }
};

class NetworkNotes : public ::testing::Test {
protected:
  // The order matters. Dialogs, folders and the arrival window are in place before the server can
  // accept a peer. The received-notes folder is made here because the server does not create it.
  // The bindings are replaced before the server is switched on, and the port is read afterwards,
  // since port 0 lets the system choose and the real number is known only once the socket is
  // bound.
  void SetUp() override {
    VclTest::Begin();
    Dm = std::make_unique<Tdm>(nullptr);
    Dm->Dialogs = &Dialogs;
    Folder = std::make_unique<TTestFolder>("notes");
    Dm->SetFolders(TAppFolders::InFolder(Folder->Path()));
    fs::create_directories(Folder->Path() + "Data Files/Jotlets/Received Notes");
    MiniBar = std::make_unique<TArrivalRecorder>(nullptr);
    Dm->SetNoteArrivalWindow(MiniBar->Handle());
    // Loopback and a free port in place of the note port on every address.
    Dm->IdTCPServer1().Bindings = {TIdSocketHandle{"127.0.0.1", 0}};
    Dm->SetNoteServerActive(true);
    Port = Dm->IdTCPServer1().Bindings[0].Port;
  }
  // The data module goes first, because it holds the handle of the MiniBar window and a server
  // that may still be running. The VCL support ends last, after both objects that depend on it.
  void TearDown() override {
    Dm.reset();
    MiniBar.reset();
    VclTest::End();
  }

  std::string ReceivedFolder() const { return Folder->Path() + "Data Files/Jotlets/Received Notes"; }
  std::string Received(const std::string& Name) const { return ReceivedFolder() + "/" + Name; }
  // Switches the server off and on again (a new port).
  void Restart() {
    // Used after a change of folders or read time-out, so that the server starts afresh with it.
    // Connections from before are ended, and new peers must use the updated Port.
    Dm->SetNoteServerActive(false);
    Dm->SetNoteServerActive(true);
    Port = Dm->IdTCPServer1().Bindings[0].Port;
  }
  // Gives bare file names as a set, so that tests can compare the whole content of the folder
  // without depending on the order in which the directory is listed.
  std::set<std::string> ReceivedNames() const {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(ReceivedFolder()))
      names.insert(e.path().filename().string());
    return names;
  }
  // Sends one whole note and waits until the server has ended the
  // connection.
  void SendNote(const AnsiString& Sender, const AnsiString& FileName, const AnsiString& Bytes) {
    // The header carries the size in bytes and the body follows with no line end: "one" goes out
    // as "Jotlet/3" and then three bytes. The peer can see the close before the server has dropped
    // the connection from its count, hence the second wait. A note that could not be saved ends
    // the same way, so callers must check the folder themselves. A failed ASSERT leaves only this
    // helper, not the calling test.
    TPeer peer(Port);
    ASSERT_EQ(peer.Login(Sender, FileName), "-ok");
    peer.WriteLn("Jotlet/" + std::to_string(Bytes.size()));
    peer.Write(Bytes);
    EXPECT_TRUE(peer.ClosedByServer());
    ASSERT_TRUE(WaitFor([&] { return Dm->NoteConnectionCount() == 0; }));
  }
  TRecordingDialogs Dialogs;
  std::unique_ptr<Tdm> Dm;
  std::unique_ptr<TTestFolder> Folder;
  std::unique_ptr<TArrivalRecorder> MiniBar;
  Word Port = 0;
};

TEST(NetworkNotesBinding, OneBindingOfTheNotePortOnEveryAddress) {
  // Uses a data module of its own, without the fixture, to see the bindings before anything
  // replaces them. The server is never switched on, so the test does not need the real note port
  // to be free.
  Tdm dm(nullptr);
  EXPECT_EQ(dm.IdTCPServer1().DefaultPort, 51673);
  ASSERT_EQ(dm.IdTCPServer1().Bindings.size(), 1u);
  EXPECT_EQ(dm.IdTCPServer1().Bindings[0].IP, "0.0.0.0");
  EXPECT_EQ(dm.IdTCPServer1().Bindings[0].Port, 51673);
  EXPECT_FALSE(dm.NoteServerActive());
  EXPECT_EQ(WM_JOTLET_RECEIVED, 1163u);
}

TEST_F(NetworkNotes, TheFullExchangeSavesTheNoteAndTellsTheMiniBar) {
  std::string bytes = "{\\rtf1 note}";
  // The length is given because the text starts with a zero byte. With the zero, a line break and
  // 0xFF in the body, the note survives only if the server reads it by count, here 16 bytes, and
  // not as a line or a zero-ended string.
  bytes += std::string("\0\r\n\xff", 4);
  SendNote("Alice", "Shopping.jtl", bytes);
  EXPECT_EQ(FileContent(Received("Shopping.jtl")), bytes);
  EXPECT_EQ(UTF8Encode(Dm->ReceivedNoteFile()), Received("Shopping.jtl"));
  EXPECT_EQ(Dm->ReceivedNoteSender(), u"Alice");
  // The arrival message is posted, not sent, so the recorder sees nothing until the queue is run.
  VclTest::RunPostedMessages();
  ASSERT_EQ(MiniBar->Arrivals.size(), 1u);
  EXPECT_EQ(MiniBar->Arrivals[0], (std::pair<NativeUInt, NativeInt>{0, 0}));
}

TEST_F(NetworkNotes, SameNamesAreNumberedAndNamesAreCleaned) {
  SendNote("A", "Shopping.jtl", "one");
  SendNote("B", "Shopping.jtl", "two");
  SendNote("C", "Shopping.jtl", "three");
  EXPECT_EQ(FileContent(Received("Shopping.jtl")), "one");
  EXPECT_EQ(FileContent(Received("Shopping (2).jtl")), "two");
  EXPECT_EQ(FileContent(Received("Shopping (3).jtl")), "three");
  EXPECT_EQ(Dm->ReceivedNoteSender(), u"C");
  // A name without the sender's part, and one that tries to leave the folder.
  SendNote("", "..\\..\\evil.jtl", "evil");
  // The backslashes are taken out and the dots stay, so "..\..\" shrinks to four dots at the front
  // of an ordinary name inside the folder.
  EXPECT_EQ(FileContent(Received("....evil.jtl")), "evil");
  SendNote("D", "a<b>c?d*e:f\"g.txt", "odd");
  EXPECT_EQ(FileContent(Received("abcdefg.txt")), "odd");
  // The first note under a name keeps its extension, here .txt. A numbered one gets .jtl whatever
  // the extension was, so the second "abcdefg.txt" becomes "abcdefg (2).jtl".
  SendNote("E", "abcdefg.txt", "odd again");
  EXPECT_EQ(FileContent(Received("abcdefg (2).jtl")), "odd again");
  EXPECT_EQ(ReceivedNames(), (std::set<std::string>{"Shopping.jtl", "Shopping (2).jtl", "Shopping (3).jtl",
                                                    "....evil.jtl", "abcdefg.txt", "abcdefg (2).jtl"}));
  VclTest::RunPostedMessages();
  EXPECT_EQ(MiniBar->Arrivals.size(), 6u);
}

TEST_F(NetworkNotes, ALoginLineWithoutABarIsAllFileName) {
  TPeer peer(Port);
  EXPECT_EQ(peer.ReadLn(), "Login:");
  peer.WriteLn("Lonely.jtl");
  EXPECT_EQ(peer.ReadLn(), "-ok");
  peer.WriteLn("Jotlet/2");
  peer.Write("hi");
  EXPECT_TRUE(peer.ClosedByServer());
  // The close seen by the peer does not prove that the module has taken note of the file, so the
  // test waits for the name to be set before it reads the sender.
  ASSERT_TRUE(WaitFor([&] { return !Dm->ReceivedNoteFile().empty(); }));
  EXPECT_EQ(Dm->ReceivedNoteSender(), u"");
  EXPECT_EQ(FileContent(Received("Lonely.jtl")), "hi");
}

TEST_F(NetworkNotes, CommandLinesKeepOrEndTheConnection) {
  struct Case {
    std::vector<std::string> Lines;  // after the login
    bool Open;                       // the connection is still open after them
  };
  // A "Jotlet/" line whose number is missing, not a number, zero or negative is passed over and
  // the server goes on listening. Any other line ends the connection, and case counts: "jotlet/5"
  // and "quit" are unknown commands. 16777217 is 16 * 1024 * 1024 + 1; no body is sent after it,
  // so the close must come from the header alone.
  const Case cases[] = {
      {{"Jotlet/abc"}, true},
      {{"Jotlet/0"}, true},
      {{"Jotlet/-5"}, true},
      {{"Jotlet/abc", "Jotlet/"}, true},
      {{"HELLO"}, false},
      {{"jotlet/5"}, false},
      {{"quit"}, false},
      {{""}, false},
      {{"Jotlet/abc", "Nonsense"}, false},
      {{"Jotlet/16777217"}, false},  // above the largest note: unread
  };
  for (const auto& c : cases) {
    TPeer peer(Port);
    ASSERT_EQ(peer.Login("S", "Keep.jtl"), "-ok");
    for (const auto& line : c.Lines) peer.WriteLn(line);
    if (c.Open) {
      // Still listening: QUIT gets its two answers.
      peer.WriteLn("QUIT");
      // The good-bye line comes before the status, and the status is in capitals, unlike the "-ok"
      // that answers a login.
      EXPECT_EQ(peer.ReadLn(), "Goodbye!") << c.Lines.back();
      EXPECT_EQ(peer.ReadLn(), "-OK");
    }
    // For the lines that end the connection this also checks that the server gives no answer,
    // since a single byte from it would make ClosedByServer false.
    EXPECT_TRUE(peer.ClosedByServer()) << c.Lines.back();
  }
  ASSERT_TRUE(WaitFor([&] { return Dm->NoteConnectionCount() == 0; }));
  EXPECT_TRUE(ReceivedNames().empty());
  VclTest::RunPostedMessages();
  EXPECT_TRUE(MiniBar->Arrivals.empty());
}

TEST_F(NetworkNotes, FileNamesThatNameNoFileAreRefused) {
  // Some of these are empty or only dots once cleaned: "/" and "::" leave nothing and "\..\"
  // leaves "..". The others hold control characters, which get the name refused rather than
  // removed. The literal "a\x01" "b.jtl" is split because the b would otherwise be read as part of
  // the hex escape, and the length 8 keeps the zero byte in its string.
  for (const std::string& name : std::vector<std::string>{"", ".", "..", "/", "\\..\\", "::", "a\x01" "b.jtl",
                                                        "tab\there.jtl", std::string("nul\0.jtl", 8), "del\x7f.jtl"}) {
    TPeer peer(Port);
    EXPECT_EQ(peer.ReadLn(), "Login:");
    peer.WriteLn("Mallory|" + name);
    EXPECT_TRUE(peer.ClosedByServer()) << name;
  }
  ASSERT_TRUE(WaitFor([&] { return Dm->NoteConnectionCount() == 0; }));
  EXPECT_TRUE(ReceivedNames().empty());
  // A refused login leaves no trace: the sender is not remembered although it stood in the line.
  EXPECT_TRUE(Dm->ReceivedNoteSender().empty());
}

TEST_F(NetworkNotes, AMissingFolderClosesTheConnectionAndAnnouncesNothing) {
  SendNote("Alice", "Kept.jtl", "kept");
  VclTest::RunPostedMessages();
  ASSERT_EQ(MiniBar->Arrivals.size(), 1u);
  // The folders move to where no received-notes folder is.
  Dm->SetFolders(TAppFolders::InFolder(Folder->Path() + "Nowhere/"));
  Restart();
  EXPECT_EQ(Dm->ReceivedNotesFolder(), Folder->Path() + "Nowhere/Data Files/Jotlets/Received Notes");
  // The exchange looks normal to the sender: the login is answered with "-ok" and the connection
  // closes after the body. Only the checks below show that the note was not kept.
  SendNote("Bob", "Lost.jtl", "bytes");
  EXPECT_FALSE(fs::exists(Folder->Path() + "Nowhere"));
  // The last note received is still Alice's.
  EXPECT_EQ(UTF8Encode(Dm->ReceivedNoteFile()), Received("Kept.jtl"));
  EXPECT_EQ(Dm->ReceivedNoteSender(), u"Alice");
  VclTest::RunPostedMessages();
  EXPECT_EQ(MiniBar->Arrivals.size(), 1u);
}

TEST_F(NetworkNotes, ConcurrentSendersOfOneNameLoseNoNote) {
  constexpr int senders = 8;
  std::vector<std::thread> threads;
  // Serves as a starting gate: each thread adds one after its login and waits for the count to
  // reach eight.
  std::atomic<int> ready{0};
  for (int i = 0; i < senders; ++i)
    threads.emplace_back([&, i] {
      TPeer peer(Port);
      EXPECT_EQ(peer.Login("S" + std::to_string(i), "Same.jtl"), "-ok");
      // Everybody has logged in before anybody sends: the saves meet.
      ++ready;
      while (ready.load() < senders) std::this_thread::sleep_for(1ms);
      const std::string body = "note " + std::to_string(i);
      peer.WriteLn("Jotlet/" + std::to_string(body.size()));
      peer.Write(body);
      EXPECT_TRUE(peer.ClosedByServer());
    });
  for (auto& t : threads) t.join();
  ASSERT_TRUE(WaitFor([&] { return Dm->NoteConnectionCount() == 0; }));
  // Every sender writes a different body, so eight distinct contents prove that no save replaced
  // another. Eight files alone would not show that.
  std::set<std::string> bodies;
  for (const auto& name : ReceivedNames()) bodies.insert(FileContent(Received(name)));
  EXPECT_EQ(ReceivedNames().size(), static_cast<std::size_t>(senders));
  EXPECT_EQ(bodies.size(), static_cast<std::size_t>(senders));
  EXPECT_EQ(ReceivedNames().count("Same.jtl"), 1u);
  // Numbering starts with 2 for the second note of a name, so eight notes reach number 8.
  EXPECT_EQ(ReceivedNames().count("Same (8).jtl"), 1u);
  VclTest::RunPostedMessages();
  EXPECT_EQ(MiniBar->Arrivals.size(), static_cast<std::size_t>(senders));
}

TEST_F(NetworkNotes, ASilentPeerIsClosedButATrickleOfBytesIsNot) {
  // The server's limit of 300 ms is far below the peer's own 5 seconds. A true ClosedByServer is
  // therefore the server's doing and not the peer giving up.
  Dm->IdTCPServer1().ReadTimeout = 300;
  Restart();

  TPeer silent(Port);
  EXPECT_EQ(silent.ReadLn(), "Login:");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(silent.ClosedByServer());
  EXPECT_LT(std::chrono::steady_clock::now() - start, 4s);

  // The line comes a byte at a time, over three time-outs in all.
  TPeer slow(Port);
  EXPECT_EQ(slow.ReadLn(), "Login:");
  // Sixteen characters at 60 ms take about 960 ms, more than three times the limit of 300 ms,
  // while no single gap comes near it. The login passes only if the time-out runs from the last
  // byte received and not from the start of the line.
  for (char c : std::string("Slow|Trickle.jtl")) {
    slow.Write(std::string(1, c));
    std::this_thread::sleep_for(60ms);
  }
  // Sends just the line end that completes the login.
  slow.WriteLn("");
  EXPECT_EQ(slow.ReadLn(), "-ok");
  slow.WriteLn("Jotlet/6");
  // The body takes about 360 ms, again longer than one time-out, so reading by count has to follow
  // the same rule as reading a line.
  for (char c : std::string("abcdef")) {
    slow.Write(std::string(1, c));
    std::this_thread::sleep_for(60ms);
  }
  EXPECT_TRUE(slow.ClosedByServer());
  ASSERT_TRUE(WaitFor([&] { return !Dm->ReceivedNoteFile().empty(); }));
  EXPECT_EQ(FileContent(Received("Trickle.jtl")), "abcdef");
}

TEST_F(NetworkNotes, SwitchingOffEndsEveryConnection) {
  TPeer a(Port), b(Port);
  EXPECT_EQ(a.ReadLn(), "Login:");
  EXPECT_EQ(b.Login("B", "x.jtl"), "-ok");
  // One peer has not logged in and the other is waiting to give a command, so both places where
  // the server can sit in a read are covered.
  ASSERT_TRUE(WaitFor([&] { return Dm->NoteConnectionCount() == 2; }));
  Dm->SetNoteServerActive(false);
  // There is no wait here: switching off must return only after the connections are gone.
  EXPECT_EQ(Dm->NoteConnectionCount(), 0);
  EXPECT_TRUE(a.ClosedByServer());
  EXPECT_TRUE(b.ClosedByServer());
}

// A randomized conversation per connection, against a model of the server:
// which lines keep it open, which end it, and which note is saved where.
// Every write reaches the server in pieces of random sizes. VX_NOTES_SEED
// replays a run; VX_NOTES_SESSIONS makes it longer.
class NetworkNotesRandom : public NetworkNotes {};

TEST_F(NetworkNotesRandom, ConversationsMatchTheModel) {
  const unsigned seed = EnvNumber("VX_NOTES_SEED", 20261217u);
  const unsigned sessions = EnvNumber("VX_NOTES_SESSIONS", 30u);
  SCOPED_TRACE("VX_NOTES_SEED=" + std::to_string(seed));
  std::mt19937 random(seed);
  // Entries listed twice are drawn twice as often. All choices come from one generator, so adding
  // or moving a draw changes every later one for the same seed.
  auto pick = [&](std::initializer_list<const char*> list) {
    return std::string(*(list.begin() + std::uniform_int_distribution<std::size_t>(0, list.size() - 1)(random)));
  };
  auto number = [&](int From, int To) { return std::uniform_int_distribution<int>(From, To)(random); };
  // Bytes in pieces, with pauses now and then, so that lines and notes
  // arrive split at any point.
  auto send = [&](TPeer& Peer, const std::string& Bytes) {
    // Pieces are 1 to 700 bytes long, so a short line often goes out whole and a body of 5000
    // bytes needs at least eight. About one piece in 21 is followed by a pause, which makes it
    // likelier that the server reads the pieces separately.
    for (std::size_t at = 0; at < Bytes.size();) {
      const std::size_t n = std::min<std::size_t>(Bytes.size() - at, static_cast<std::size_t>(number(1, 700)));
      Peer.Write(Bytes.substr(at, n));
      at += n;
      if (number(0, 20) == 0) std::this_thread::sleep_for(1ms);
    }
  };

  std::set<std::string> expectedNames;
  std::map<std::string, int> saved;  // notes saved under each cleaned name
  WideString lastSender;
  for (unsigned s = 0; s < sessions; ++s) {
    const std::string raw =
        pick({"a.jtl", "a.jtl", "b.rtf", "x/y.jtl", "..", "c|d.jtl", "", "e:f.jtl", "n\x02.jtl", "noext", "<>"});
    const std::string sender = pick({"Ann", "", "B b", "\xc3\xa9ve"});
    TPeer peer(Port);
    EXPECT_EQ(peer.ReadLn(), "Login:");
    send(peer, sender + "|" + raw + "\r\n");
    // The model: the first "|" splits, the file name is cleaned, and a name
    // that names no file ends the conversation.
    const std::string clean = CleanNoteFileName(raw);
    if (clean.empty() || clean == "." || clean == ".." ||
        std::any_of(clean.begin(), clean.end(), [](char c) { return static_cast<unsigned char>(c) < 32; })) {
      EXPECT_TRUE(peer.ClosedByServer()) << raw;
      // Leaves out the checks at the end of the loop: nothing was saved, and the close has just
      // been seen.
      continue;
    }
    EXPECT_EQ(peer.ReadLn(), "-ok");
    // Lines with an unusable number keep the loop going, with no reply to read. A note, QUIT or
    // junk ends it.
    for (bool open = true; open;) {
      const std::string kind = pick({"zero", "letters", "negative", "note", "note", "quit", "junk"});
      if (kind == "zero" || kind == "letters" || kind == "negative") {
        send(peer, kind == "zero" ? "Jotlet/0\r\n" : kind == "letters" ? "Jotlet/xyz\r\n" : "Jotlet/-12\r\n");
        continue;
      }
      open = false;
      if (kind == "quit") {
        send(peer, "QUIT\r\n");
        EXPECT_EQ(peer.ReadLn(), "Goodbye!");
        EXPECT_EQ(peer.ReadLn(), "-OK");
      } else if (kind == "junk") {
        // "QUIT " with a space at the end counts as junk, so the model expects the server to
        // compare the line untrimmed and to close without the good-bye.
        send(peer, pick({"HELO", "Jotle/3", "x", "QUIT "}) + std::string("\r\n"));
      } else {
        // The letter changes with each session, so a note that landed in the file of a recent one
        // is noticed by its content.
        const std::string body(static_cast<std::size_t>(number(1, 5000)), static_cast<char>('a' + s % 26));
        // Header and body go out as one run of bytes, so a piece can hold the end of the line
        // together with the start of the note. The server must not lose what it read past the line
        // end.
        send(peer, "Jotlet/" + std::to_string(body.size()) + "\r\n" + body);
        // A new name starts at 0 and keeps its cleaned form. After that k + 1 is the number: the
        // second "b.rtf" gives "b (2).jtl", and the second "noext", which has no dot to cut at,
        // gives "noext (2).jtl".
        int& k = saved[clean];
        const auto dot = clean.rfind('.');
        const std::string name =
            k == 0 ? clean : (dot == std::string::npos ? clean : clean.substr(0, dot)) + " (" + std::to_string(k + 1) + ").jtl";
        ++k;
        expectedNames.insert(name);
        lastSender = UTF8Decode(sender);
        EXPECT_TRUE(peer.ClosedByServer());
        // The saved file and the module's record are read only when the server has finished with
        // the connection.
        ASSERT_TRUE(WaitFor([&] { return Dm->NoteConnectionCount() == 0; })) << name;
        EXPECT_EQ(FileContent(Received(name)), body) << name;
        EXPECT_EQ(UTF8Encode(Dm->ReceivedNoteFile()), Received(name));
      }
    }
    EXPECT_TRUE(peer.ClosedByServer());
    // Only a saved note changes the last sender. After QUIT or junk it must still be the one from
    // an earlier session, or empty if there was none.
    EXPECT_EQ(Dm->ReceivedNoteSender(), lastSender);
  }
  ASSERT_TRUE(WaitFor([&] { return Dm->NoteConnectionCount() == 0; }));
  EXPECT_EQ(ReceivedNames(), expectedNames);
  VclTest::RunPostedMessages();
  std::size_t notes = 0;
  for (const auto& [name, count] : saved) notes += static_cast<std::size_t>(count);
  EXPECT_EQ(MiniBar->Arrivals.size(), notes);
}

// ---- the client and the send command ----

class TFakeView : public TNetworkNoteView {
public:
  // The explicit length of 8 keeps the zero byte, so a sender that treated the data as a
  // zero-ended string would cut the note to three bytes.
  AnsiString RichTextData() override { return AnsiString("RVF\0rich", 8); }
  WideString PlainText() override { return u"Plain \u00e9 text"; }
  AnsiString RtfText() override { return "{\\rtf1 sticky}"; }
  Integer Width() override { return 321; }
  Integer Color() override { return 0x00C0FFEE; }
};

class TFakeSending : public TNetworkNoteSending {
public:
  TSendNoteChoice Answer;
  bool Confirm = true;
  bool StickyFails = false;
  WideString ShownTitle;
  int Dialogs = 0;
  std::vector<std::string> StickyCalls;

  bool ShowSendNoteTo(TSendNoteChoice& Choice) override {
    ++Dialogs;
    // Recorded before the answer is decided, so the title offered is known even when the dialog is
    // cancelled.
    ShownTitle = Choice.Title;
    if (!Confirm) return false;
    // Replaces the whole choice, title included. The name under which a note arrives therefore
    // comes from Answer and not from the title that was offered.
    Choice = Answer;
    return true;
  }
  void SendStickyNote(const AnsiString& Rtf, const AnsiString& Host, Integer Width, Integer Color) override {
    // The call is recorded before the failure is raised, so failed attempts count in StickyCalls
    // as well.
    StickyCalls.push_back(Rtf + " " + Host + " " + std::to_string(Width) + " " + std::to_string(Color));
    if (StickyFails) throw Exception("SendSticky: Unknown host \"" + Host + "\".");
  }
};

TEST_F(NetworkNotes, TheClientToAClosedPortShowsTheHost) {
  // With the server off, Port is a number on which nothing listens, so the connection is refused.
  Dm->SetNoteServerActive(false);
  Dm->ConnectNoteClient(u"Me", "127.0.0.1", Port, u"x.jtl");
  EXPECT_EQ(Dialogs.Errors, std::vector<WideString>{u"Unable to connect to 127.0.0.1"});
  EXPECT_FALSE(Dm->IsNoteClientConnected());
  // Without a connection, sending a line reports false and does not throw.
  EXPECT_FALSE(Dm->SendNoteLine("Jotlet/3"));
  // The busy cursor is on while connecting and off before the message.
  EXPECT_EQ(Dialogs.BusyLevels, (std::vector<int>{1, 0}));
}

TEST_F(NetworkNotes, TheClientWaitsNoLongerThanItsTimeOuts) {
  // A host that never answers the connect.
  nettest::TFullBacklog unanswered;
  // The limits in this test are well above the time-outs set, 3 s against 300 ms here, to leave
  // room for a slow machine while still catching a client that ignores its setting.
  Dm->NoteClientConnectTimeout = 300;
  auto start = std::chrono::steady_clock::now();
  Dm->ConnectNoteClient(u"Me", "127.0.0.1", unanswered.Port(), u"x.jtl");
  EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
  EXPECT_EQ(Dialogs.Errors, std::vector<WideString>{u"Unable to connect to 127.0.0.1"});
  EXPECT_FALSE(Dm->IsNoteClientConnected());

  // A server that takes the connection and says nothing: one read time-out.
  nettest::TScriptedServer silent([](nettest::TPeer& Peer) { Peer.HasMore(3000); });
  Dm->NoteClientReadTimeout = 200;
  start = std::chrono::steady_clock::now();
  Dm->ConnectNoteClient(u"Me", "127.0.0.1", silent.Port(), u"x.jtl");
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  EXPECT_EQ(Dialogs.Busy, 0);
  // Still the one error from the first part: a server that accepts and then stays silent adds no
  // message of its own.
  EXPECT_EQ(Dialogs.Errors.size(), 1u);
  Dm->DisconnectNoteClient();
  EXPECT_FALSE(Dm->IsNoteClientConnected());
}

TEST_F(NetworkNotes, SendNetworkNoteSendsEachFormat) {
  TFakeView view;
  TFakeSending sending;
  Dm->NetworkNoteSending = &sending;
  sending.Answer.Host = "127.0.0.1";
  sending.Answer.Port = Port;
  sending.Answer.SelfName = u"Zo\u00eb";

  sending.Answer.Title = u"Groceries";
  sending.Answer.Format = nnfRichText;
  Dm->SendNetworkNote(view, u"/home/me/Jotlets/Shopping List.jtl");
  // The dialog is offered the file name without folder and extension.
  EXPECT_EQ(sending.ShownTitle, u"Shopping List");
  // The file can exist before the server is done with it, so the wait also asks for the connection
  // to be gone.
  ASSERT_TRUE(WaitFor([&] { return fs::exists(Received("Groceries.jtl")) && Dm->NoteConnectionCount() == 0; }));
  EXPECT_EQ(FileContent(Received("Groceries.jtl")), view.RichTextData());
  EXPECT_EQ(Dm->ReceivedNoteSender(), u"Zo\u00eb");
  EXPECT_FALSE(Dm->IsNoteClientConnected());

  sending.Answer.Title = u"Plain.txt";
  sending.Answer.Format = nnfPlainText;
  Dm->SendNetworkNote(view, u"Note");
  // The extension typed in the title is replaced: "Plain.txt" arrives as "Plain.jtl".
  ASSERT_TRUE(WaitFor([&] { return fs::exists(Received("Plain.jtl")) && Dm->NoteConnectionCount() == 0; }));
  EXPECT_EQ(FileContent(Received("Plain.jtl")), UTF8Encode(view.PlainText()));

  sending.Answer.Format = nnfStickies;
  sending.Answer.Host = "peer.example";
  Dm->SendNetworkNote(view, u"Note");
  ASSERT_EQ(sending.StickyCalls.size(), 1u);
  // This format goes to the outside sender and not to the note server. The last number is the
  // colour 0x00C0FFEE in decimal.
  EXPECT_EQ(sending.StickyCalls[0], "{\\rtf1 sticky} peer.example 321 12648430");

  EXPECT_TRUE(Dialogs.Errors.empty());
  sending.StickyFails = true;
  Dm->SendNetworkNote(view, u"Note");
  ASSERT_EQ(Dialogs.Errors.size(), 1u);
  // The user sees this fixed text and not the text of the exception. The wording differs from the
  // one shown when a note to the program's own server fails.
  EXPECT_EQ(Dialogs.Errors[0], u"Unable to send the message to the specified computer. Check the name of the computer and the "
                  u"port number is correct. It is also possible the recipient isn't running Stickies v5+ or their "
                  u"system is set to ignore network messages");

  // Not confirmed: nothing is sent.
  sending.Confirm = false;
  const auto before = ReceivedNames();
  Dm->SendNetworkNote(view, u"Note");
  // Two calls are the successful one and the failed one from before; the cancelled dialog added
  // none.
  EXPECT_EQ(sending.StickyCalls.size(), 2u);
  EXPECT_EQ(ReceivedNames(), before);
  EXPECT_EQ(Dialogs.Errors.size(), 1u);
  EXPECT_EQ(Dialogs.Busy, 0);
}

TEST_F(NetworkNotes, ANameWithALineBreakCannotStartAnotherLine) {
  TFakeView view;
  TFakeSending sending;
  Dm->NetworkNoteSending = &sending;
  sending.Answer = {"127.0.0.1", Port, u"Tidy", u"Eve|\r\nJotlet/3", nnfRichText};
  Dm->SendNetworkNote(view, u"Note");
  ASSERT_TRUE(WaitFor([&] { return fs::exists(Received("Tidy.jtl")) && Dm->NoteConnectionCount() == 0; }));
  EXPECT_EQ(FileContent(Received("Tidy.jtl")), view.RichTextData());
  // The client takes the bar and the line break out of the name before it builds the login line.
  // Left in, they would end that line after "Eve|" and make "Jotlet/3" the start of the next one.
  EXPECT_EQ(Dm->ReceivedNoteSender(), u"EveJotlet/3");
}

TEST_F(NetworkNotes, ACutConnectionShowsTheSendFailure) {
  // A server that takes the note line and goes away unread.
  TIdTCPServer rude;
  rude.Bindings = {TIdSocketHandle{"127.0.0.1", 0}};
  rude.OnConnect = [](TIdContext& c) { c.Connection().WriteLn("Login:"); };
  // Runs once for each line. The login line is answered so that the client goes on, and the note
  // line gets the connection cut before any of the body is read.
  rude.OnExecute = [](TIdContext& c) {
    const AnsiString line = c.Connection().ReadLn();
    if (line.rfind("Jotlet/", 0) == 0) c.Disconnect();
    else c.Connection().WriteLn("-ok");
  };
  rude.SetActive(true);

  class TBigView : public TFakeView {
  public:
    // At 32 MiB the note is meant to outgrow the socket buffers, so that the client is still
    // writing when the connection is cut. A short note could fit into the buffers and seem to have
    // been sent.
    AnsiString RichTextData() override { return AnsiString(32 * 1024 * 1024, 'x'); }
  } view;
  TFakeSending sending;
  Dm->NetworkNoteSending = &sending;
  sending.Answer = {"127.0.0.1", rude.Bindings[0].Port, u"Big", u"Me", nnfRichText};
  Dm->SendNetworkNote(view, u"Note");
  ASSERT_EQ(Dialogs.Errors.size(), 1u);
  EXPECT_EQ(Dialogs.Errors[0], u"Unable to send the message to the specified computer. Check the name of the computer and the "
                  u"port number is correct. It is also possible the recipient isn't running Vellumix or their "
                  u"system is set to ignore network messages");
  EXPECT_FALSE(Dm->IsNoteClientConnected());
}

// ---- the commands ----

TEST_F(NetworkNotes, TheCommandsSwitchTheServerAndShowItsState) {
  // The actions take over the server's state only when updated, so this has to run after each
  // switch and before the checks.
  auto update = [&] {
    Dm->actNoteServerOn->Update();
    Dm->actNoteServerOff->Update();
    Dm->actNoteServerState->Update();
  };
  EXPECT_EQ(Dm->actNoteServerOn->Caption(), u"Allow Jotlets to be Received");
  EXPECT_EQ(Dm->actNoteServerOn->Hint(), u"Click to Allow Jotlets to be Received");
  EXPECT_EQ(Dm->actNoteServerOff->Caption(), u"Block All Jotlets");
  EXPECT_EQ(Dm->actNoteServerOff->Hint(), u"Click to Block All Jotlets");
  EXPECT_EQ(Dm->actNoteServerState->Hint(), u"");

  update();
  EXPECT_FALSE(Dm->actNoteServerOn->Enabled());
  EXPECT_FALSE(Dm->actNoteServerOn->Visible());
  EXPECT_TRUE(Dm->actNoteServerOff->Enabled());
  EXPECT_TRUE(Dm->actNoteServerState->Checked());
  EXPECT_EQ(Dm->actNoteServerState->Caption(), u"Network Jotlets can be received");

  EXPECT_TRUE(Dm->actNoteServerOff->Execute());
  update();
  EXPECT_FALSE(Dm->NoteServerActive());
  // The command changes the setting along with the server, so the choice can be saved for the next
  // start.
  EXPECT_FALSE(Dm->Settings.CanRecvLANNotes);
  EXPECT_TRUE(Dm->actNoteServerOn->Enabled());
  EXPECT_TRUE(Dm->actNoteServerOn->Visible());
  EXPECT_FALSE(Dm->actNoteServerOff->Enabled());
  EXPECT_FALSE(Dm->actNoteServerOff->Visible());
  EXPECT_FALSE(Dm->actNoteServerState->Checked());
  EXPECT_TRUE(Dm->actNoteServerState->Enabled());
  EXPECT_EQ(Dm->actNoteServerState->Caption(), u"Network Jotlets are blocked");
  // Off really refuses connections.
  EXPECT_THROW(TPeer(Port, 1000), EIdException);

  // The state command does nothing.
  EXPECT_FALSE(Dm->actNoteServerState->Execute());
  // Executing the state command reports false and leaves the server as it was.
  EXPECT_FALSE(Dm->NoteServerActive());

  EXPECT_TRUE(Dm->actNoteServerOn->Execute());
  update();
  EXPECT_TRUE(Dm->Settings.CanRecvLANNotes);
  EXPECT_TRUE(Dm->actNoteServerState->Checked());
  EXPECT_EQ(Dm->actNoteServerState->Caption(), u"Network Jotlets can be received");
}

TEST_F(NetworkNotes, TheSettingSwitchesTheServerOnAtStartUpAndIsSaved) {
  // Saving also looks after the log-in start entry: it is the test's own.
  setenv("XDG_CONFIG_HOME", (Folder->Path() + "config").c_str(), 1);
  // Switched off and saved so; the next start leaves the server off.
  Dm->SetNoteServerActive(false);
  // The setting is not touched by hand here: switching the server off has to carry over into what
  // is saved.
  Dm->SaveSettings();
  {
    // A second data module on the same folder plays the next start of the program. Its bindings
    // are replaced before the start, as in SetUp, to stay off the real note port.
    Tdm next(nullptr);
    next.SetFolders(TAppFolders::InFolder(Folder->Path()));
    next.LoadSettings();
    EXPECT_FALSE(next.Settings.CanRecvLANNotes);
    next.IdTCPServer1().Bindings = {TIdSocketHandle{"127.0.0.1", 0}};
    // True means that nothing failed, not that the server runs: with the setting off there is
    // nothing to start.
    EXPECT_TRUE(next.StartNoteServer());
    EXPECT_FALSE(next.NoteServerActive());
  }
  // Switched on and saved so; the next start switches it on.
  Dm->SetNoteServerActive(true);
  Dm->SaveSettings();
  {
    Tdm next(nullptr);
    next.SetFolders(TAppFolders::InFolder(Folder->Path()));
    next.LoadSettings();
    EXPECT_TRUE(next.Settings.CanRecvLANNotes);
    next.IdTCPServer1().Bindings = {TIdSocketHandle{"127.0.0.1", 0}};
    EXPECT_TRUE(next.StartNoteServer());
    EXPECT_TRUE(next.NoteServerActive());
    // A greeting over a real connection shows that the server accepts peers and does not merely
    // report itself active.
    TPeer peer(next.IdTCPServer1().Bindings[0].Port);
    EXPECT_EQ(peer.ReadLn(), "Login:");
  }
  unsetenv("XDG_CONFIG_HOME");

  // Another program holds the port: the start goes on with the server off.
  Dm->SetNoteServerActive(false);
  TIdTCPServer holder;
  holder.Bindings = {TIdSocketHandle{"127.0.0.1", 0}};
  // The holder must be active before its port is copied below, because port 0 becomes a real
  // number only then.
  holder.SetActive(true);
  Dm->IdTCPServer1().Bindings = {TIdSocketHandle{"127.0.0.1", holder.Bindings[0].Port}};
  // Switching off cleared the setting, and without it StartNoteServer would return true without
  // trying the port.
  Dm->Settings.CanRecvLANNotes = true;
  EXPECT_FALSE(Dm->StartNoteServer());
  EXPECT_FALSE(Dm->NoteServerActive());
  // A failed start also clears the setting, so it agrees with the server being off.
  EXPECT_FALSE(Dm->Settings.CanRecvLANNotes);
}

}  // namespace
