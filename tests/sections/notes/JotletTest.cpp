// Jotlets and sending notes: the "#sticky " message byte for byte and its
// delivery to a listener, the send dialog's checks, history and settings,
// the Jotlet window's file, caption, commands, questions and layout, its
// bound saves on a database of the schema, a Jotlet typed, saved, closed
// and reopened through its controls, and the running program's new Jotlet.
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "DataModuleTestSupport.h"
#include "NotesTestSupport.h"
#include "controls/plixRegistry.h"
#include "controls/PlixPngImageList.h"
#include "datamodule/DataModuleHooks.h"
#include "datamodule/FullTextIndex.h"
#include "datamodule/PlixDBInterface.h"
#include "platform/net/IdException.h"
#include "platform/net/IdIOHandlerSocket.h"
#include "platform/net/IdTCPServer.h"
#include "platform/richview/RVDocument.h"
#include "platform/richview/RVFStream.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/FontStyles.h"
#include "platform/rtl/Variant.h"
#include "platform/toolbar/SpTBXControls.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/toolbar/TBXToolbars.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/Messages.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/win/FileStream.h"
#include "sections/notes/NoteBodyStore.h"
#include "sections/notes/Stickies.h"
#include "sections/notes/uJotletForm.h"
#include "sections/notes/uSendNoteToForm.h"
#include "tests/support/CaptionFit.h"
#include "tests/support/ProgramRun.h"

namespace fs = std::filesystem;
using namespace notes_test;

namespace {

// ---- the "#sticky " message ----

std::string Bytes(std::initializer_list<int> Values) {
  // Takes the bytes as numbers because a prefix such as 255, 255, 0 holds a zero, at which a
  // string built from a literal would end.
  std::string out;
  for (int v : Values) out.push_back(static_cast<char>(v));
  return out;
}

// Fixes the layout of the message body: "#sticky ", then the FORM line, then W= and O= where asked
// for, and the text last. The table covers the built-in font, and the calls after it pass one.
TEST(StickyMessage, TheFormLineTextAndOptionLinesAreExact) {
  VclTest::Begin();
  // The FORM line with no font given and colour -1. The three numbers after the font name are the
  // text colour and the last three the background, here 255|255|180.
  const std::string defaults = "FORM=-13|0|0|0|400|0|0|0|0|0|0|0|0|Comic Sans MS|0|0|0|255|255|180\n";
  // A Width of 0 leaves the W= line out, OSS adds O=O_SS, and Rtf writes the text after RTF=
  // instead of TEXT=. Body is what must follow the length prefix.
  struct Case {
    const char* Name;
    AnsiString Text;
    Integer Color, Width;
    bool OSS, Rtf;
    std::string Body;
  } cases[] = {
      {"defaults, plain text", "Hello", -1, 0, false, false, "#sticky " + defaults + "TEXT=Hello\n"},
      {"two lines become one", "one\r\ntwo\r\n", -1, 0, false, false, "#sticky " + defaults + "TEXT=one^Mtwo^M\n"},
      {"a lone LF stays", "a\nb\rc", -1, 0, false, true, "#sticky " + defaults + "RTF=a\nb\rc\n"},
      {"background, width and option",
       "{\\rtf1 x}",
       200 | (100 << 8) | (50 << 16),
       320,
       true,
       true,
       "#sticky FORM=-13|0|0|0|400|0|0|0|0|0|0|0|0|Comic Sans MS|0|0|0|200|100|50\nW=320\nO=O_SS\nRTF={\\rtf1 x}\n"},
  };
  // The line break rules differ by kind: a CR LF pair turns into the two characters ^M, while a CR
  // or LF by itself passes unchanged. So "one\r\ntwo\r\n" gives "one^Mtwo^M", and the message adds
  // its own final LF.
  for (const Case& c : cases) {
    const AnsiString message = BuildStickyMessage(c.Text, c.Color, c.Width, c.OSS, nullptr, c.Rtf);
    // The comparison below expects a prefix of one byte, which holds for bodies of up to 254
    // bytes. A longer row would need the three-byte form.
    ASSERT_LE(c.Body.size(), 254u) << c.Name;
    // Colours hold red in the lowest byte, so 200 | (100 << 8) | (50 << 16) must come out as
    // 200|100|50.
    EXPECT_EQ(message, Bytes({static_cast<int>(c.Body.size())}) + c.Body) << c.Name;
  }

  TFont font;
  font.SetName(u"Georgia");
  font.SetHeight(-16);
  font.SetStyle(TFontStyles{fsBold, fsItalic});
  // Red is again the low byte: 0x56, 0x34 and 0x12 are written as 86|52|18.
  font.SetColor(static_cast<TColor>(0x123456));
  const AnsiString styled = BuildStickyMessage("x", 0x00FF00, 0, false, &font, false);
  // substr(1) drops the one-byte length prefix. Bold turns the weight from 400 into 700 and italic
  // sets the number after it, while the background 0x00FF00 becomes 0|255|0.
  EXPECT_EQ(styled.substr(1), "#sticky FORM=-16|0|0|0|700|1|0|0|0|0|0|0|0|Georgia|86|52|18|0|255|0\nTEXT=x\n");
  // Underline and strikeout have the two fields after italic. The weight has to fall back to 400,
  // and colour -1 brings back the default background even though a font is given.
  font.SetStyle(TFontStyles{fsUnderline, fsStrikeOut});
  EXPECT_EQ(BuildStickyMessage("x", -1, 0, false, &font, false).substr(1),
            "#sticky FORM=-16|0|0|0|400|0|1|1|0|0|0|0|0|Georgia|86|52|18|255|255|180\nTEXT=x\n");
  VclTest::End();
}

// Walks the prefix across its limits. A body of up to 254 bytes has a one-byte length; from 255
// on, the byte 255 comes first and the length follows in two bytes, low byte first.
TEST(StickyMessage, TheLengthPrefixAndTheLongestNote) {
  // The text that makes the body exactly N bytes long.
  const std::size_t overhead = BuildStickyMessage("", -1, 0, false, nullptr, false).size() - 1;
  // Body counts everything after the prefix and must be at least overhead, since the subtraction
  // is unsigned and would wrap round below it.
  auto text = [&](std::size_t Body) { return AnsiString(Body - overhead, 'q'); };
  EXPECT_EQ(BuildStickyMessage(text(254), -1, 0, false, nullptr, false).substr(0, 1), Bytes({254}));
  // 255 is the first length that needs the long form, as that byte value now marks it. The size is
  // 1 marker byte, 2 length bytes and 255 bytes of body, 258 in all.
  const AnsiString m255 = BuildStickyMessage(text(255), -1, 0, false, nullptr, false);
  EXPECT_EQ(m255.substr(0, 3), Bytes({255, 255, 0}));
  EXPECT_EQ(m255.size(), 258u);
  // 300 is 1 * 256 + 44, so the low byte 44 comes before the high byte 1.
  EXPECT_EQ(BuildStickyMessage(text(300), -1, 0, false, nullptr, false).substr(0, 3), Bytes({255, 44, 1}));
  // 65535 is the largest number two bytes can hold. With the three prefix bytes the message is
  // 65538 bytes long.
  const AnsiString longest = BuildStickyMessage(text(65535), -1, 0, false, nullptr, false);
  EXPECT_EQ(longest.substr(0, 3), Bytes({255, 255, 255}));
  EXPECT_EQ(longest.size(), 65538u);
  // One byte more would not fit the prefix: refused, never cut.
  EXPECT_THROW(BuildStickyMessage(text(65536), -1, 0, false, nullptr, false), Exception);
}

// A loopback listener that keeps every byte of each connection.
class TListener {
public:
  // Port 0 lets the system choose a free port, so tests do not collide on a fixed number. Port()
  // tells which one it became.
  explicit TListener(const AnsiString& IP = "127.0.0.1") {
    Server.Bindings = {{IP, 0}};
    // Runs on a thread of the server, not on the test's thread, which is why the result is handed
    // over under Mutex and announced through Done.
    Server.OnExecute = [this](TIdContext& Context) {
      AnsiString got;
      try {
        // Reads byte by byte with no idea of the message's length. The loop ends when the sender
        // closes and ReadBytes raises; got lives outside the try, so the bytes read until then are
        // kept.
        for (;;) got += Context.Connection().ReadBytes(1);
      } catch (const EIdException&) {
      }
      std::lock_guard<std::mutex> lock(Mutex);
      // Connections are stored in the order they ended, and one that sent nothing is stored as an
      // empty string.
      Received.push_back(got);
      Done.notify_all();
      Context.Disconnect();
    };
    Server.SetActive(true);
  }
  // The server's threads write into the members below: they must end before
  // those members are destroyed.
  ~TListener() { Server.SetActive(false); }
  // Valid once the constructor has activated the server, which by then has put the chosen port in
  // place of the 0.
  Word Port() const { return Server.Bindings[0].Port; }
  // The bytes of the Count-th connection once it ended.
  AnsiString Wait(std::size_t Count) {
    std::unique_lock<std::mutex> lock(Mutex);
    // The predicate is checked before waiting as well, so a connection that ended before this call
    // is not missed. After 20 seconds the wait gives up, and the test fails instead of hanging.
    Done.wait_for(lock, std::chrono::seconds(20), [&] { return Received.size() >= Count; });
    // "<nothing>" tells a connection that never came from one that ended without sending a byte,
    // which gives "".
    return Received.size() >= Count ? Received[Count - 1] : AnsiString("<nothing>");
  }
  // Declared first and therefore destroyed last, after the mutex and the list its threads use.
  // This is why the destructor has to stop it by hand.
  TIdTCPServer Server;
  std::mutex Mutex;
  std::condition_variable Done;
  std::vector<AnsiString> Received;
};

// A port nothing listens on: one a listener had and gave up.
Word ClosedPort() {
  TIdTCPServer server;
  server.Bindings = {{"127.0.0.1", 0}};
  // The port number exists only while the server is active, so it is read between the two
  // SetActive calls.
  server.SetActive(true);
  const Word port = server.Bindings[0].Port;
  server.SetActive(false);
  return port;
}

// The expected bytes come from BuildStickyMessage, whose format the tests above pin down. What is
// checked here is that the connection carries them complete, with nothing added, and is closed
// afterwards.
TEST(StickySending, AListenerGetsExactlyTheMessage) {
  TListener listener;
  const AnsiString text = "{\\rtf1\\ansi line one\\par\r\nline two}";
  // The port is passed in so that the note reaches the test's listener; the standard port is
  // compared as a plain number at the end.
  SendStickyNote(text, "127.0.0.1", -1, 250, false, nullptr, true, listener.Port());
  EXPECT_EQ(listener.Wait(1), BuildStickyMessage(text, -1, 250, false, nullptr, true));
  // 2000 characters need the three-byte prefix, so the long form crosses the socket too. This time
  // the host is a name that must be resolved.
  const AnsiString big(2000, 'z');
  SendStickyNote(big, "localhost", 0x102030, 0, true, nullptr, false, listener.Port());
  EXPECT_EQ(listener.Wait(2), BuildStickyMessage(big, 0x102030, 0, true, nullptr, false));
  EXPECT_EQ(StickiesPort, 52673);
}

// The message texts are compared whole, including the space before the line break in the first
// one.
TEST(StickySending, FailuresRaiseTheTexts) {
  const Word closed = ClosedPort();
  try {
    SendStickyNote("x", "127.0.0.1", -1, 0, false, nullptr, false, closed);
    // Reached only if the call returned without raising, which would otherwise pass unnoticed.
    ADD_FAILURE() << "sent to a closed port";
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()),
              "SendSticky: Error on socket connection. \r\nMake sure that Stickies is running on \"127.0.0.1\".");
  }
  try {
    // The top-level name "invalid" is reserved and never resolves, so the outcome does not depend
    // on the network the test runs in.
    SendStickyNote("x", "no-such-host.invalid", -1, 0, false, nullptr, false, closed);
    ADD_FAILURE() << "sent to an unknown host";
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()), "SendSticky: Unknown host \"no-such-host.invalid\".");
  }
  // Too long: refused before any connection is tried.
  TListener listener;
  EXPECT_THROW(SendStickyNote(AnsiString(70000, 'a'), "127.0.0.1", -1, 0, false, nullptr, false, listener.Port()),
               Exception);
  // The listener was ready to accept, so a count of zero shows that the length check came before
  // the connection.
  EXPECT_EQ(listener.Server.ConnectionCount(), 0);
  // Unlike SendStickyNote, this reports a closed port through its result and does not raise.
  EXPECT_EQ(TryStickyConnection("127.0.0.1", listener.Port()), scrConnected);
  EXPECT_EQ(TryStickyConnection("127.0.0.1", closed), scrNotConnected);
}

// ---- the send dialog ----

class SendNoteDialogTest : public NotesTest {
protected:
  void SetUp() override {
    NotesTest::SetUp();
    dm->Dialogs = &Dialogs;
  }
  void TearDown() override {
    // The data module holds a plain pointer to a member of this fixture, so it is taken back
    // before the fixture goes.
    dm->Dialogs = nullptr;
    NotesTest::TearDown();
  }
  // Stands in for the real dialogs: it records what was shown or asked and replies from the
  // answers a test has set. With no file name set, a save dialog counts as cancelled.
  TScriptedDialogs Dialogs;
};

// Runs CheckFields on one faulty field at a time and expects one message, with the focus on the
// field to correct.
TEST_F(SendNoteDialogTest, TheChecksComeInOrderWithTheirFocus) {
  TSendNoteToForm form(nullptr);
  EXPECT_EQ(form.Caption(), u"Send Network Note");
  EXPECT_EQ(form.gbSender->Caption(), u" Sender Details ");
  EXPECT_EQ(form.gbReceiver->Caption(), u" Details of Receiver ");
  EXPECT_EQ(form.gbNote->Caption(), u" Details of Note ");
  // The dialog's own default port, a different number from StickiesPort.
  EXPECT_EQ(form.Port(), 51673);
  EXPECT_TRUE(form.rbRichText->Checked());
  EXPECT_FALSE(form.rbStickiesv5->Visible());
  EXPECT_FALSE(form.rbStickiesv5->Enabled());
  EXPECT_TRUE(form.btnSend->Default());
  // The window has to be visible for its fields to take the focus, which the steps below check.
  form.Show();
  const WideString receiverText = u"Please enter the name of the network computer or the ip address. Consult your "
                                  u"network administrator for further information.";
  // Every row has a single fault. Blanks count as empty, and with ForTest the text about the
  // receiver lacks its final full stop, which the substr in the third row cuts off.
  struct Step {
    WideString Self, Host, Title;
    bool ForTest;
    WideString Message;
    TEdit* Focus;
  } steps[] = {
      {u"  ", u"pc2", u"t", false, u"Please enter your name for indentification.", form.edSelfHost},
      {u"Ann", u" ", u"t", false, receiverText, form.edHost},
      {u"Ann", u"", u"t", true, receiverText.substr(0, receiverText.size() - 1), form.edHost},
      {u"Ann", u"pc2", u" ", false, u"Please enter a title or subject for this note.", form.edTitle},
      {u"Ann", u"127.0.0.1", u"t", false, u"You can't send it to yourself.", form.edHost},
      {u"Ann", u"localhost", u"t", true, u"You can't send it to yourself.", form.edHost},
  };
  for (const Step& s : steps) {
    Dialogs.Messages.clear();
    form.edSelfHost->SetText(s.Self);
    form.edHost->SetText(s.Host);
    form.edTitle->SetText(s.Title);
    // Moves the focus away first, so that finding it on the expected field proves that CheckFields
    // put it there.
    form.btnSend->SetFocus();
    EXPECT_FALSE(form.CheckFields(s.ForTest)) << UTF8Encode(s.Message);
    EXPECT_EQ(Dialogs.MessageTexts(), std::vector<WideString>{s.Message});
    EXPECT_TRUE(s.Focus->Focused()) << UTF8Encode(s.Message);
  }
  // The comparison is exact: the name in capitals passes.
  form.edHost->SetText(u"LOCALHOST");
  // The name "Ann" and the title "t" are still in place from the last step, so the host is all
  // that has changed.
  Dialogs.Messages.clear();
  EXPECT_TRUE(form.CheckFields(false));
  EXPECT_TRUE(Dialogs.Messages.empty());
  form.Hide();
}

TEST_F(SendNoteDialogTest, TestItTriesTheConnection) {
  TSendNoteToForm form(nullptr);
  form.Show();
  form.edSelfHost->SetText(u"Ann");
  form.edTitle->SetText(u"Hello");
  // A loopback address other than the two refused names reaches it.
  TListener listener("127.0.0.2");
  form.edHost->SetText(u"127.0.0.2");
  // The listener got its port from the system, so the number has to be put into the form before
  // the click.
  form.spPort->SetText(UTF8Decode(IntToStr(listener.Port())));
  VclTest::Click(form.btnTestIt, 5, 5);
  EXPECT_EQ(Dialogs.MessageTexts(), std::vector<WideString>{u"The connection appears to be okay."});
  // Stops the test here if there was no message, because the next line reads the first one.
  ASSERT_FALSE(Dialogs.Messages.empty());
  EXPECT_EQ(Dialogs.Messages[0].first, TDataModuleMessage::Information);
  // An empty string means that a connection was made and closed without data. No connection at all
  // would give "<nothing>".
  EXPECT_EQ(listener.Wait(1), "") << "nothing is sent";
  Dialogs.Messages.clear();
  form.spPort->SetText(UTF8Decode(IntToStr(ClosedPort())));
  VclTest::Click(form.btnTestIt, 5, 5);
  EXPECT_EQ(Dialogs.MessageTexts(),
            std::vector<WideString>{u"Unable to make a connection to the specified computer. Check the name of the "
                                    u"computer and the port number is correct. It is also possible the recipient "
                                    u"isn't running Vellumix or their system is set to ignore network messages"});
  Dialogs.Messages.clear();
  // An unknown name is told apart from a refused connection: the message starts with the host as
  // typed.
  form.edHost->SetText(u"no-such-host.invalid");
  VclTest::Click(form.btnTestIt, 5, 5);
  EXPECT_EQ(Dialogs.MessageTexts(),
            std::vector<WideString>{
                u"no-such-host.invalid\r\n\r\nThis entered computer name or address is unknown on the network."});
  form.Hide();
}

// The recent receivers against a plain list: most recent first, at most
// 100, no two alike, kept across the settings file.
TEST_F(SendNoteDialogTest, RecentReceiversFollowASimpleModel) {
  // scripts/fuzz runs it long with a new seed each round.
  const char* seedText = std::getenv("VX_RECEIVERS_SEED");
  const char* stepsText = std::getenv("VX_RECEIVERS_STEPS");
  // Without the variables the run is the same every time: seed 92 and 600 steps. Text that is not
  // a number makes stoul or stoi throw.
  const unsigned seed = seedText != nullptr ? static_cast<unsigned>(std::stoul(seedText)) : 92u;
  const int steps = stepsText != nullptr ? std::stoi(stepsText) : 600;
  // The standard fixes the sequence of mt19937 for a given seed, so the seed and step printed on
  // failure are enough to replay it.
  std::mt19937 random(seed);
  std::vector<WideString> model;
  auto form = std::make_unique<TSendNoteToForm>(nullptr);
  for (int step = 0; step < steps; ++step) {
    // 0 clears, 1 saves and reloads, and 2 to 159 add a name. That makes 158 possible names, more
    // than the 100 kept, so the list can overflow, and repeats are frequent.
    const int pick = static_cast<int>(random() % 160);
    if (pick == 0) {
      form->ClearHistory();
      model.clear();
    } else if (pick == 1) {
      form->SaveSettings();
      // The new form is built before the old one is destroyed, so its list can come only from what
      // SaveSettings wrote.
      form = std::make_unique<TSendNoteToForm>(nullptr);
    } else {
      const WideString name = u"pc" + UTF8Decode(IntToStr(pick));
      form->AddReceiver(name);
      // Removing the name before putting it in front moves a known receiver up instead of doubling
      // it: adding pc9 to pc5, pc9 gives pc9, pc5.
      std::erase(model, name);
      model.insert(model.begin(), name);
      // The newest is in front, so cutting the end drops the receiver used longest ago.
      if (model.size() > 100) model.resize(100);
    }
    // Compared after every step, so a failure names the first operation that went wrong.
    ASSERT_EQ(form->Receivers(), model) << "seed " << seed << ", step " << step;
  }
  // The menu: the receivers in order, "Clear History List" only when any.
  form->ClearHistory();
  form->AddReceiver(u"alpha");
  form->AddReceiver(u"beta");
  // The popup event fills the menu, so it is fired by hand before the items are read.
  form->pmRecentReceivers->OnPopup(nullptr);
  TMenuItem* root = form->pmRecentReceivers->Items();
  std::vector<WideString> captions;
  for (Integer i = 0; i < root->Count(); ++i) captions.push_back(root->Items(i)->Caption());
  EXPECT_EQ(captions, (std::vector<WideString>{u"Choose from Contacts...", u"-", u"beta", u"alpha", u"-",
                                               u"Clear History List", u"-", u"Cancel"}));
  EXPECT_FALSE(form->pmrChooseFromContacts->Enabled()) << "no database is open";
  EXPECT_TRUE(form->pmrClearHistory->Enabled());
  // Separators count as items: 0 is the contacts entry, 1 a line, 2 "beta" and 3 "alpha".
  root->Items(3)->Click();
  EXPECT_EQ(form->edHost->Text(), u"alpha");
  form->pmrClearHistory->Click();
  // The menu reflects the history as of its last popup, so it must be opened again before the
  // state is checked.
  form->pmRecentReceivers->OnPopup(nullptr);
  EXPECT_FALSE(form->pmrClearHistory->Enabled());
}

// Goes through the dialog twice, cancelled and then sent, starting from a settings file written by
// hand. The second round relies on what the first one left in that file.
TEST_F(SendNoteDialogTest, SettingsAreKeptAlsoOnCancelAndStickiesStaysInForce) {
  {
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before the dialog reads it. Of the three receivers the middle one is empty and must be
    // skipped on loading.
    std::ofstream(std::string(dm->Folders().SettingsFileName()))
        << "[SendNoteToForm]\nrbRichText.checked=0\nrbPlainText.checked=0\nrbStickiesv5.checked=1\nspPort=4000\n"
           "edHost=pc7\nedSelfHost=Ann\nMRUReceivers.Count=3\nMRUReceivers0=pc7\nMRUReceivers1=\nMRUReceivers2=pc9\n";
  }
  // Carries values both ways: the title goes into the dialog, and after Send the fields come back
  // in it.
  TSendNoteChoice choice;
  choice.Title = u"Shopping";
  // The handler must be set before ShowSendNoteTo, which does not return until the dialog is
  // closed. An ASSERT in it ends the handler alone, not the test.
  VclTest::AnswerModal([](TCustomForm* Form) {
    auto* form = dynamic_cast<TSendNoteToForm*>(Form);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->edTitle->Text(), u"Shopping");
    EXPECT_EQ(form->Receivers(), (std::vector<WideString>{u"pc7", u"pc9"}));
    // The option for Stickies is hidden and disabled, yet a stored choice of it still decides the
    // format.
    EXPECT_EQ(form->Format(), nnfStickies);
    form->edHost->SetText(u"pc12");
    form->btnCancel->Click();
  });
  // False means cancelled. The host typed before that is stored all the same, as the file shows
  // next.
  EXPECT_FALSE(NetworkNoteSending().ShowSendNoteTo(choice));
  {
    TplixRegistry settings(dm->Folders().SettingsFileName());
    ASSERT_TRUE(settings.OpenKey("SendNoteToForm", false));
    EXPECT_EQ(settings.ReadString("edHost"), "pc12");
    EXPECT_EQ(settings.ReadInteger("spPort"), 4000);
    EXPECT_TRUE(settings.ReadBool("rbStickiesv5.checked"));
    // The empty entry is gone and the rest moved up, so pc9 is now at index 1. The cancelled pc12
    // was kept as the host but did not join the receivers.
    EXPECT_EQ(settings.ReadInteger("MRUReceivers.Count"), 2);
    EXPECT_EQ(settings.ReadString("MRUReceivers1"), "pc9");
  }
  // Send: the fields come back and the receiver joins the history.
  VclTest::AnswerModal([](TCustomForm* Form) {
    auto* form = dynamic_cast<TSendNoteToForm*>(Form);
    ASSERT_NE(form, nullptr);
    form->edHost->SetText(u"pc3");
    form->edTitle->SetText(u"Lunch");
    form->rbStickiesv5->SetChecked(false);
    form->rbPlainText->SetChecked(true);
    form->btnSend->Click();
    // The history is updated by the click itself, while the dialog still exists.
    EXPECT_EQ(form->Receivers().front(), u"pc3");
    const std::string file = ShotFile("SendNoteTo.png");
    EXPECT_EQ(caption_fit::Clipped(form), std::vector<std::string>());
    EXPECT_EQ(caption_fit::Overlaps(form), std::vector<std::string>());
    EXPECT_TRUE(VclTest::GrabPng(form, file));
  });
  ASSERT_TRUE(NetworkNoteSending().ShowSendNoteTo(choice));
  // Host, title and format were set in the handler; the port 4000 and the name Ann come from the
  // settings file.
  EXPECT_EQ(choice.Host, "pc3");
  EXPECT_EQ(choice.Port, 4000);
  EXPECT_EQ(choice.Title, u"Lunch");
  EXPECT_EQ(choice.SelfName, u"Ann");
  EXPECT_EQ(choice.Format, nnfPlainText);
  // Both handlers must have met their dialog; one left over would mean that a dialog never opened.
  EXPECT_EQ(VclTest::UnansweredModals(), 0);
  // The data module sends through this unit's dialog.
  EXPECT_EQ(dm->NetworkNoteSending, &NetworkNoteSending());
}

// ---- the Jotlet window ----

class JotletTest : public NotesTest {
protected:
  void SetUp() override {
    NotesTest::SetUp();
    dm->Dialogs = &Dialogs;
    fs::create_directories(Folder / "notes");
  }
  void TearDown() override {
    // Windows that a test left open are removed while the data module still exists, so tests need
    // not delete their own.
    for (TJotletForm* form : JotletWindowList().Forms()) delete form;
    dm->Dialogs = nullptr;
    NotesTest::TearDown();
  }
  TJotletForm* New() {
    // The window has no owner and is found again through JotletWindowList, which TearDown uses to
    // delete it.
    auto* form = new TJotletForm(nullptr);
    form->Show();
    return form;
  }
  // Only builds the path; the file need not exist, which the test of a missing file relies on.
  WideString File(const std::string& Name) { return UTF8Decode(Folder / ("notes/" + Name)); }
  static std::vector<WideString> Captions(TMenuItem* Menu) {
    std::vector<WideString> out;
    for (Integer i = 0; i < Menu->Count(); ++i) out.push_back(Menu->Items(i)->Caption());
    return out;
  }
  // Goes through the editor's keyboard input, so the modified flag is set as it is for a user. The
  // text lands at the caret, which need not be at the end after a file was opened.
  static void Type(TJotletForm* Form, const WideString& Text) {
    Form->rve->SetFocus();
    VclTest::TypeText(Form->rve, Text);
  }
  TScriptedDialogs Dialogs;
};

TEST_F(JotletTest, ANewWindowIsUntitledWithItsToolbarMenusAndIcons) {
  TJotletForm* form = New();
  EXPECT_EQ(form->OpenFilename(), u"untitled.jtl");
  EXPECT_EQ(form->Caption(), u"Jotlet - untitled.jtl");
  EXPECT_FALSE(form->IsModified());
  EXPECT_FALSE(form->Bound());
  EXPECT_EQ(form->EditorMode, 0);
  EXPECT_FALSE(form->PanelRichTools->Visible());
  EXPECT_FALSE(form->tbrveFontFormat->Visible());
  EXPECT_FALSE(form->tbrveParagraph->Visible());
  // Asks for less than the smallest size allowed; the window stops at 200 by 150.
  form->SetBounds(10, 10, 50, 40);
  EXPECT_EQ(form->Width(), 200);
  EXPECT_EQ(form->Height(), 150);
  // The toolbar's items and hints.
  std::vector<std::pair<WideString, WideString>> items;
  for (Integer i = 0; i < form->tbMainToolbar->Items()->Count(); ++i) {
    TTBCustomItem* item = form->tbMainToolbar->Items()->Items(i);
    // Separators have neither caption nor hint worth comparing, so the list holds the real buttons
    // alone.
    if (item->ItemKind() != ikSeparator) items.emplace_back(item->Caption(), item->Hint());
  }
  EXPECT_EQ(items, (std::vector<std::pair<WideString, WideString>>{{u"New Jotlet", u"Create New Jotlet"},
                                                                   {u"Open...", u"Open a different Jotlet"},
                                                                   {u"Save", u"Save"},
                                                                   {u"Save As...", u"Save As..."},
                                                                   {u"Send", u"Send Note over Network"},
                                                                   {u"v", u"Menu"}}));
  EXPECT_EQ(form->tbMainToolbar->PopupMenu(), form->pmToolbarOptions);
  EXPECT_EQ(form->tbrveTable->PopupMenu(), form->pbToolbars);
  EXPECT_EQ(form->RVRuler1->PopupMenu(), form->pbToolbars);
  EXPECT_EQ(Captions(form->pbToolbars->Items()),
            (std::vector<WideString>{u"Main Toolbar", u"Text Color Bar", u"Font Format", u"Paragraph Format",
                                     u"Table Tools", u"Insert Tools", u"Ruler", u"-", u"Cancel"}));
  EXPECT_EQ(Captions(form->pmToolbarOptions->Items()),
            (std::vector<WideString>{u"Large Icons", u"Medium Icons", u"Small Icons", u"-", u"Show Captions",
                                     u"Hide Captions", u"-", u"Show Toolbars", u"-", u"Cancel"}));
  TMenuItem* document = form->pmFullEditorMenu->Items()->Items(0);
  EXPECT_EQ(document, form->pmfeDocument);
  EXPECT_EQ(Captions(document), (std::vector<WideString>{u"New Jotlet", u"Open...", u"Save", u"Save As..."}));
  EXPECT_EQ(document->Items(0)->ShortCut(), ShortCut('N', scCtrl));
  EXPECT_EQ(document->Items(1)->ShortCut(), ShortCut('O', scCtrl));
  EXPECT_EQ(document->Items(2)->ShortCut(), ShortCut('S', scCtrl));
  EXPECT_EQ(document->Items(3)->ShortCut(), ShortCut('S', scCtrl | scShift));
  // The 35 icons in three sizes; the toolbar starts on the 24-pixel list.
  for (TPlixPngImageList* list : {form->ImageList16, form->ImageList24, form->ImageList32})
    EXPECT_EQ(list->Count(), 35) << list->Width();
  EXPECT_EQ(form->tbMainToolbar->Images(), form->ImageList24);
  // The options menu checks the current size; "Small Icons" picks 16.
  form->pmToolbarOptions->OnPopup(nullptr);
  EXPECT_TRUE(form->pmToolbarOptions->Items()->Items(1)->Checked());
  form->pmToolbarOptions->Items()->Items(2)->Click();
  EXPECT_EQ(form->tbMainToolbar->Images(), form->ImageList16);
  // A toggle shows or hides its bar, and the menu checks it.
  const bool ruler = form->RVRuler1->Visible();
  form->pbToolbars->Items()->Items(6)->Click();
  EXPECT_EQ(form->RVRuler1->Visible(), !ruler);
  form->pbToolbars->OnPopup(nullptr);
  EXPECT_EQ(form->pbToolbars->Items()->Items(6)->Checked(), !ruler);
  // Undoes the tiny size from above, so that the picture shows the window at a usable size.
  form->SetBounds(20, 20, 490, 371);
  Type(form, u"Pick up the parcel before six. Water the plants.");
  ASSERT_TRUE(VclTest::GrabPng(form, ShotFile("Jotlet.png")));
  // The data module knows the window.
  ASSERT_NE(dm->JotletWindows, nullptr);
  EXPECT_EQ(dm->JotletWindows->OpenWindows(), std::vector<TJotletWindow*>{form});
  // Deleting the window directly must also take it off the list the data module sees.
  delete form;
  EXPECT_TRUE(dm->JotletWindows->OpenWindows().empty());
}

// The caption shows the file name without its folder, and the changed mark ends with a space,
// which is part of the expected text.
TEST_F(JotletTest, TheCaptionFollowsTheNameAndTheFlag) {
  TJotletForm* form = New();
  Type(form, u"x");
  EXPECT_TRUE(form->IsModified());
  EXPECT_EQ(form->Caption(), u"Jotlet - untitled.jtl (Has Changed) ");
  // A new name alone does not clear the changed mark; that takes SetIsModified.
  form->SetOpenFilename(u"/some/folder/groceries.jtl");
  EXPECT_EQ(form->Caption(), u"Jotlet - groceries.jtl (Has Changed) ");
  form->SetIsModified(false);
  EXPECT_EQ(form->Caption(), u"Jotlet - groceries.jtl");
}

TEST_F(JotletTest, AFileKeepsOnlyTheGeometryPropertiesAndOpensBack) {
  TJotletForm* form = New();
  form->SetBounds(40, 60, 300, 220);
  // Properties left over from an earlier document. Saving must replace them with the window's
  // geometry, not add to them.
  form->rve->Document().DocProperties = {u"OLD=1", u"Author=x"};
  Type(form, u"Milk and bread");
  const WideString file = File("shop.jtl");
  form->SaveFile(file);
  EXPECT_FALSE(form->IsModified());
  EXPECT_EQ(form->Caption(), u"Jotlet - shop.jtl");
  EXPECT_EQ(dm->MRUJotlets->Items().front(), file);
  // The stored document: exactly the four lines, as the independent reader
  // sees them.
  {
    TRVStyle style;
    TRVDocument read(&style);
    // Without this option the loader would leave the properties out, and the list below would be
    // empty.
    read.RVFOptions.Include(rvfoLoadDocProperties);
    TFileStream in(UTF8Encode(file), fmOpenRead);
    LoadRVFFromStream(read, in);
    EXPECT_EQ(read.DocProperties, (std::vector<WideString>{u"WL=" + UTF8Decode(IntToStr(form->Left())),
                                                          u"WT=" + UTF8Decode(IntToStr(form->Top())),
                                                          u"WW=" + UTF8Decode(IntToStr(form->Width())),
                                                          u"WH=" + UTF8Decode(IntToStr(form->Height()))}));
  }
  const char* reader = std::getenv("RVF_READER");
  // The path of the outside reader comes from the environment, and the test fails if it is not
  // set.
  ASSERT_NE(reader, nullptr);
  const std::string printed = RunCommand("python3 '" + std::string(reader) + "' '" + UTF8Encode(file) + "'");
  // Writes each character as four hex digits, the way the reader prints properties: "WL=" becomes
  // 0057004C003D. The char is unsigned, so a high byte is not sign-extended, and four digits with
  // the final zero fit in buf.
  auto hex = [](const std::string& Text) {
    std::string out;
    char buf[8];
    for (unsigned char c : Text) {
      std::snprintf(buf, sizeof buf, "%04X", c);
      out += buf;
    }
    return out;
  };
  const std::string expected = "properties " + hex("WL=" + IntToStr(form->Left())) + " " +
                               hex("WT=" + IntToStr(form->Top())) + " " + hex("WW=" + IntToStr(form->Width())) + " " +
                               hex("WH=" + IntToStr(form->Height())) + "\n";
  EXPECT_NE(printed.find(expected), std::string::npos) << printed;

  // Opening it in another window: the text, no binding, the folder kept;
  // the window stays where it is.
  TJotletForm* other = New();
  // A made-up binding, there to show that opening a file removes it. Otherwise a later save would
  // go to the database row.
  other->BoundNoteId = 5;
  // Far from the 40, 60 stored in the file, so a window moved by the file's geometry would be
  // noticed.
  other->SetBounds(500, 400, 260, 180);
  dm->Settings.LastOpenJotletsPath.clear();
  ASSERT_TRUE(other->OpenFile(file));
  EXPECT_EQ(Paragraphs(*other->rve), "Milk and bread");
  EXPECT_FALSE(other->IsModified());
  EXPECT_FALSE(other->Bound());
  EXPECT_EQ(other->OpenFilename(), file);
  EXPECT_EQ(other->Left(), 500);
  EXPECT_EQ(dm->Settings.LastOpenJotletsPath, UTF8Decode(Folder / "notes/"));
  // A missing file: false, nothing changed.
  Type(other, u"!");
  // Emptied, so that the count below shows whether a failed open adds an entry.
  dm->MRUJotlets->Clear();
  EXPECT_FALSE(other->OpenFile(File("missing.jtl")));
  // Only the length is compared, since the "!" goes in at the caret, wherever opening the file
  // left it.
  EXPECT_EQ(Paragraphs(*other->rve).size(), std::string("Milk and bread!").size());
  EXPECT_TRUE(other->IsModified());
  EXPECT_EQ(dm->MRUJotlets->Count(), 0);
  // A damaged file: false.
  WriteFile(UTF8Encode(File("damaged.jtl")), "not a document");
  other->SetIsModified(false);
  EXPECT_FALSE(other->OpenFile(File("damaged.jtl")));
}

// Takes one window through Save, Open and New in turn. Each part starts from the file name and
// modified state the part before it left, so their order matters.
TEST_F(JotletTest, TheSaveOpenAndNewFlowsAskFirst) {
  TJotletForm* form = New();
  Type(form, u"Draft");
  // Save of an untitled window asks a file name; cancelled: still modified.
  VclTest::Key(form->rve, 'S', {ssCtrl});
  ASSERT_EQ(Dialogs.SaveDialogs.size(), 1u);
  EXPECT_EQ(Dialogs.SaveDialogs[0].Title, u"Vellumix  - Save Jotlet");
  EXPECT_EQ(Dialogs.SaveDialogs[0].Filter, u"Jotlet files (*.jtl)|*.jtl");
  EXPECT_EQ(Dialogs.SaveDialogs[0].DefaultExtension, u"jtl");
  EXPECT_EQ(Dialogs.SaveDialogs[0].FilterIndex, 1);
  EXPECT_TRUE(form->IsModified());
  const WideString first = File("first.jtl");
  Dialogs.SaveAnswer = first;
  form->tbiSave->Click();
  EXPECT_TRUE(fs::exists(UTF8Encode(first)));
  EXPECT_FALSE(form->IsModified());
  EXPECT_EQ(form->OpenFilename(), first);
  // Update lets the action work out its state afresh before Enabled is read.
  EXPECT_FALSE(form->actSave->Update() && form->actSave->Enabled()) << "nothing to save";

  // Open with unsaved changes asks first; Cancel ends the command.
  Type(form, u" more");
  // The answers follow the order of the buttons: first is Save, second Do Not Save, third Cancel.
  Dialogs.Answers = {mrThirdButton};
  form->actOpen->Execute();
  ASSERT_EQ(Dialogs.Questions.size(), 1u);
  EXPECT_EQ(Dialogs.Questions[0].Text, u"Do you want to save changes to: first.jtl");
  EXPECT_EQ(Dialogs.Questions[0].Buttons, (std::vector<WideString>{u"&Save", u"Do &Not Save", u"&Cancel"}));
  EXPECT_TRUE(Dialogs.OpenDialogs.empty());
  // "Do Not Save" goes on to the open dialog.
  WriteFile(UTF8Encode(File("second.jtl")), "");
  {
    // A second window produces a valid file, as text written by hand would not open. It is deleted
    // so that one window is left.
    TJotletForm* writer = New();
    Type(writer, u"Second note");
    writer->SaveFile(File("second.jtl"));
    delete writer;
  }
  Dialogs.Answers = {mrSecondButton};
  Dialogs.OpenFileAnswer = File("second.jtl");
  form->actOpen->Execute();
  // One dialog in total, which also shows that the cancelled attempt before never got that far.
  ASSERT_EQ(Dialogs.OpenDialogs.size(), 1u);
  EXPECT_EQ(Dialogs.OpenDialogs[0].Title, u"Vellumix  - Open an Existing Jotlet");
  EXPECT_EQ(Dialogs.OpenDialogs[0].Filter, u"Jotlet files (*.jtl)|*.jtl");
  EXPECT_TRUE(Dialogs.OpenDialogs[0].FileMustExist);
  EXPECT_EQ(Paragraphs(*form->rve), "Second note");

  // New: the question, then an empty untitled window.
  Type(form, u"!");
  Dialogs.Questions.clear();
  Dialogs.Answers = {mrSecondButton};
  VclTest::Key(form->rve, 'N', {ssCtrl});
  EXPECT_EQ(Dialogs.Questions.size(), 1u);
  EXPECT_EQ(Paragraphs(*form->rve), "");
  EXPECT_EQ(form->OpenFilename(), u"untitled.jtl");
  EXPECT_FALSE(form->IsModified());
  // "&Save" in the question saves the file first.
  form->OpenFile(File("first.jtl"));
  // OpenFile itself asks nothing. This edit is what makes the New command put its question.
  Type(form, u"Z");
  Dialogs.Answers = {mrFirstButton};
  form->actNewExecute();
  // The first window is empty by now, so the saved text is read back through another one.
  TJotletForm* check = New();
  ASSERT_TRUE(check->OpenFile(File("first.jtl")));
  // Looks for the letter anywhere, because the caret position after opening decides where it went.
  EXPECT_NE(Paragraphs(*check->rve).find('Z'), std::string::npos) << Paragraphs(*check->rve);
}

TEST_F(JotletTest, ClosingAndReopeningKeepUnsavedEdits) {
  TJotletForm* form = New();
  Type(form, u"Keep me");
  // Cancel in the close question keeps the window.
  Dialogs.Answers = {mrThirdButton};
  // False means that the window must stay open.
  EXPECT_FALSE(form->CloseQuery());
  EXPECT_TRUE(form->IsModified());
  // "&Save" with the save dialog cancelled keeps it open and modified too.
  Dialogs.Answers = {mrFirstButton};
  // Save was chosen but no file name given, so closing has to be refused, or the text would be
  // lost.
  EXPECT_FALSE(form->CloseQuery());
  EXPECT_TRUE(form->IsModified());
  EXPECT_EQ(Dialogs.SaveDialogs.size(), 1u);
  // Opened again from the recent list with changes: Cancel keeps them and
  // the file is not read.
  const WideString file = File("keep.jtl");
  Dialogs.SaveAnswer = file;
  form->actSaveExecute();
  Type(form, u" too");
  Dialogs.Answers = {mrThirdButton};
  // The same call as a click on the recent list. The file is already shown in this window, so the
  // question about its changes comes up there.
  dm->MRUJotletsClick(nullptr, file);
  EXPECT_EQ(Paragraphs(*form->rve), "Keep me too");
  EXPECT_TRUE(form->IsModified());
  EXPECT_EQ(JotletWindowList().Forms().size(), 1u) << "the open window is used";
  // "Do Not Save" reads the file again.
  Dialogs.Answers = {mrSecondButton};
  dm->MRUJotletsClick(nullptr, file);
  // The typed " too" was never saved, so rereading the file brings back the shorter text.
  EXPECT_EQ(Paragraphs(*form->rve), "Keep me");
  EXPECT_FALSE(form->IsModified());
  // A file no window shows gets a new one.
  const WideString other = File("other.jtl");
  {
    TJotletForm* writer = New();
    Type(writer, u"Other");
    writer->SaveFile(other);
    // Deleted so that no window shows other.jtl and the click below has to open one.
    delete writer;
  }
  dm->MRUJotletsClick(nullptr, other);
  ASSERT_EQ(JotletWindowList().Forms().size(), 2u);
  EXPECT_EQ(Paragraphs(*JotletWindowList().Forms().back()->rve), "Other");
  // Closing an unmodified window frees it.
  form->Close();
  // The window is freed through a posted message, so the queue must run before the windows are
  // counted. The pointer must not be used after this.
  VclTest::RunPostedMessages();
  EXPECT_EQ(JotletWindowList().Forms().size(), 1u);
}

// The layout is written when a window closes and read when the next one is made. Both the settings
// file and a new window are checked.
TEST_F(JotletTest, TheLastClosedWindowGivesTheLayout) {
  TJotletForm* form = New();
  form->SetBounds(70, 80, 420, 330);
  form->RVRuler1->SetVisible(false);
  form->SetToolbarImageSize(form->tbMainToolbar, 32);
  form->Close();
  VclTest::RunPostedMessages();
  {
    TplixRegistry settings(dm->Folders().SettingsFileName());
    ASSERT_TRUE(settings.KeyExists("JotletForm"));
    ASSERT_TRUE(settings.OpenKey("JotletForm_ToolbarOptions", false));
    EXPECT_EQ(settings.ReadInteger("tbMainToolbar_ImageSize"), 32);
    settings.CloseKey();
    EXPECT_TRUE(settings.KeyExists("JotletForm_Toolbar_tbMainToolbar"));
    ASSERT_TRUE(settings.OpenKey("JotletForm", false));
    EXPECT_FALSE(settings.ReadBool("Maximized"));
    EXPECT_EQ(settings.ReadInteger("Width"), 420);
  }
  TJotletForm* next = New();
  EXPECT_EQ(next->Left(), 70);
  EXPECT_EQ(next->Top(), 80);
  EXPECT_EQ(next->Width(), 420);
  EXPECT_EQ(next->Height(), 330);
  EXPECT_FALSE(next->RVRuler1->Visible());
  EXPECT_EQ(next->tbMainToolbar->Images(), next->ImageList32);
  // An unknown size changes nothing.
  {
    // The inner block ends the use of the settings file before the next window reads it. 20 is
    // none of the sizes 16, 24 and 32, so the new window keeps its starting list of 24.
    TplixRegistry settings(dm->Folders().SettingsFileName());
    settings.OpenKey("JotletForm_ToolbarOptions", true);
    settings.WriteInteger("tbMainToolbar_ImageSize", 20);
    settings.Close();
  }
  TJotletForm* third = New();
  EXPECT_EQ(third->tbMainToolbar->Images(), third->ImageList24);
  // Always on top reaches new windows and, through the setting, open ones.
  dm->Settings.JotletAlwaysOnTop = true;
  TJotletForm* top = New();
  EXPECT_EQ(top->FormStyle(), fsStayOnTop);
  next->SetAlwaysOnTop(true);
  EXPECT_EQ(next->FormStyle(), fsStayOnTop);
  // Minimise acts on the window itself.
  top->Perform(WM_SYSCOMMAND, 0xF020, 0);
  EXPECT_EQ(top->TForm::WindowState(), wsMinimized);
}

TEST_F(JotletTest, OpenJotletsAreRememberedAndReopened) {
  TJotletForm* form = New();
  Type(form, u"Remember me");
  const WideString file = File("remember.jtl");
  form->SaveFile(file);
  // Moved after the file was saved, so the position checked at the end must come from the
  // program's settings and not from the file.
  form->SetBounds(33, 44, 310, 230);
  // The settings have to be saved while the window is open, since they record the open ones.
  // Deleting it before LoadSettings leaves nothing that could be taken for the reopened window.
  dm->SaveSettings();
  delete form;
  ASSERT_TRUE(JotletWindowList().Forms().empty());
  dm->LoadSettings();
  ASSERT_EQ(JotletWindowList().Forms().size(), 1u);
  TJotletForm* back = JotletWindowList().Forms().front();
  EXPECT_EQ(back->OpenFilename(), file);
  EXPECT_EQ(Paragraphs(*back->rve), "Remember me");
  EXPECT_EQ(back->Left(), 33);
  EXPECT_EQ(back->Width(), 310);
  EXPECT_TRUE(back->Visible());
}

// ---- bound to a database item ----

// One database for the suite; each case makes items of its own.
class JotletDatabaseTest : public ::testing::Test {
protected:
  // Builds the data module, index and database once. If an ASSERT fails here, only this function
  // ends; SetUp then checks dm, so the cases fail instead of using a null pointer.
  static void SetUpTestSuite() {
    VclTest::Begin();
    const char* templateFile = std::getenv("VX_DEFAULTS_TEMPLATE");
    ASSERT_NE(templateFile, nullptr);
    Folder = std::make_unique<TTestFolder>("jotletdb");
    fs::create_directories(*Folder / "System");
    fs::copy_file(templateFile, *Folder / "System/Defaults.ds4");
    // Set before the data module is made, so that anything looking up the user's configuration
    // folder finds the test's own.
    setenv("XDG_CONFIG_HOME", (*Folder / "config").c_str(), 1);
    dm = new Tdm(nullptr);
    dm->SetFolders(TAppFolders::InFolder(Folder->Path()));
    Index = std::make_unique<TFullTextIndex>(*dm);
    // The index hooks into the data module before that starts up and opens a database.
    Index->Install();
    dm->DataModuleCreate();
    // The empty template serves as the database; the cases work on this copy.
    fs::copy_file(*Folder / "System/Defaults.ds4", *Folder / "jotlets.vxm");
    Database = UTF8Decode(*Folder / "jotlets.vxm");
    dm->Settings.CurrentDatabaseFileName = Database;
    ASSERT_TRUE(dm->OpenDatabaseByName(Database));
  }
  static void TearDownTestSuite() {
    if (dm != nullptr) {
      dm->CloseDatabase();
      // The order matters: the database is closed with the hooks still in place, the hooks go
      // before the index they came from, and the index goes before the data module it refers to.
      dm->Hooks = TDataModuleHooks();
      Index.reset();
      delete dm;
      dm = nullptr;
    }
    unsetenv("XDG_CONFIG_HOME");
    SetThemeColor(clBtnFace);
    VclTest::RunPostedMessages();
    VclTest::End();
    Folder.reset();
  }
  void SetUp() override {
    ASSERT_NE(dm, nullptr);
    dm->Dialogs = &Dialogs;
    // A case that failed with the database closed must not take the following ones down with it.
    if (!dm->DatabaseOpen()) ASSERT_TRUE(dm->OpenDatabaseByName(Database));
  }
  void TearDown() override {
    for (TJotletForm* form : JotletWindowList().Forms()) delete form;
    VclTest::RunPostedMessages();
    if (dm != nullptr) dm->Dialogs = nullptr;
  }
  // Adds an item below the top folder of its kind and returns its id, which a window can then be
  // bound to. The tests pass 200 and 202 for a note, 100 and 102 for a journal entry.
  Integer NewItem(Integer TopType, Integer Type, const WideString& Name) {
    const Integer top = dm->GetTopFolderId(TopType);
    EXPECT_GT(top, 0);
    return dm->AddFolderRecord(top, Type, Name, 0, Now(), 1, WideString(), false);
  }
  // Reads the text from the table rather than from an open window, so it shows what was really
  // written. "<no row>" keeps a missing row apart from an empty document.
  std::string StoredText(bool Journal, Integer Id) {
    TPlixDBTable& table = dm->Table(Journal ? "DiaryProperties" : "NoteProperties");
    // Locate also makes the found row the current one, which ReadDocumentBody then reads.
    if (!table.Locate(Journal ? "DiaryId" : "NoteId", Variant(Id), {})) return "<no row>";
    TJotletForm reader(nullptr);
    ReadDocumentBody(reader, table);
    return Paragraphs(*reader.rve);
  }
  // Id and title are set before the window is shown. The title takes the place of a file name, so
  // the caption has no extension.
  TJotletForm* Bound(bool Journal, Integer Id, const WideString& Title) {
    auto* form = new TJotletForm(nullptr);
    (Journal ? form->BoundDiaryId : form->BoundNoteId) = Id;
    form->SetOpenFilename(Title);
    form->Show();
    return form;
  }
  static std::unique_ptr<TTestFolder> Folder;
  static WideString Database;
  static std::unique_ptr<TFullTextIndex> Index;
  TScriptedDialogs Dialogs;
};
std::unique_ptr<TTestFolder> JotletDatabaseTest::Folder;
WideString JotletDatabaseTest::Database;
std::unique_ptr<TFullTextIndex> JotletDatabaseTest::Index;

// The windows of the first part stay open and are used again further down: the last for Save As,
// the first for the closed database.
TEST_F(JotletDatabaseTest, BoundSavesWriteTheRowOrKeepTheEdits) {
  const Integer note = NewItem(200, 202, u"Plans");
  const Integer entry = NewItem(100, 102, u"Monday");
  for (bool journal : {false, true}) {
    const Integer id = journal ? entry : note;
    TJotletForm* form = Bound(journal, id, journal ? u"Monday" : u"Plans");
    EXPECT_EQ(form->Caption(), journal ? u"Jotlet - Monday" : u"Jotlet - Plans");
    form->rve->SetFocus();
    VclTest::TypeText(form->rve, u"Bound text");
    VclTest::Key(form->rve, 'S', {ssCtrl});
    EXPECT_FALSE(form->IsModified());
    EXPECT_EQ(StoredText(journal, id), "Bound text");
    EXPECT_TRUE(Dialogs.SaveDialogs.empty()) << "a bound window saves to its row";
  }
  // The loop opened the note first and the journal entry second, so the last window is the entry.
  TJotletForm* form = JotletWindowList().Forms().back();  // the journal entry
  // Save As asks the journal question; only "Save as a file..." goes on.
  Dialogs.Answers = {mrSecondButton};
  // Declining leaves the window bound, so later saves still go to the row.
  EXPECT_FALSE(form->SaveAs());
  ASSERT_EQ(Dialogs.Questions.size(), 1u);
  EXPECT_EQ(Dialogs.Questions[0].Text,
            u"If you save this Journal Entry as a file, it will no longer be a Journal Entry document. The original "
            u"Journal Entry will still be intact.\r\n\r\nDo you wish to continue:");
  EXPECT_EQ(Dialogs.Questions[0].Buttons,
            (std::vector<WideString>{u"&Save as a file...", u"Do &Not Save", u"&Cancel"}));
  EXPECT_TRUE(form->Bound());
  // A row deleted under the window: an error and the edits kept.
  TJotletForm* gone = Bound(false, NewItem(200, 202, u"Gone"), u"Gone");
  // Deletes the row directly in the table, without the window being told.
  ASSERT_TRUE(dm->Table("NoteProperties").LocateAndDelete("NoteId", Variant(gone->BoundNoteId), {}));
  gone->rve->SetFocus();
  VclTest::TypeText(gone->rve, u"Lost?");
  Dialogs.Messages.clear();
  gone->actSaveExecute();
  EXPECT_TRUE(gone->IsModified());
  EXPECT_EQ(Dialogs.Messages.size(), 1u);
  // The database closed: nothing written, the window still modified.
  TJotletForm* first = JotletWindowList().Forms().front();
  first->rve->SetFocus();
  VclTest::TypeText(first->rve, u" more");
  // Closed with the window still open and modified, so the save that follows has no table to write
  // to.
  dm->CloseDatabase();
  first->actSaveExecute();
  EXPECT_TRUE(first->IsModified());
  ASSERT_TRUE(dm->OpenDatabaseByName(Database));
  // The " more" typed before the failed save must not be in the row.
  EXPECT_EQ(StoredText(false, note), "Bound text");
  // "Save as a file..." unbinds and writes the file.
  Dialogs.Answers = {mrFirstButton};
  Dialogs.SaveAnswer = UTF8Decode(*Folder / "monday.jtl");
  // The journal window again, still bound after the declined attempt.
  ASSERT_TRUE(form->SaveAs());
  EXPECT_FALSE(form->Bound());
  EXPECT_TRUE(fs::exists(*Folder / "monday.jtl"));
  const AnsiString path = UTF8Encode(dm->Settings.LastOpenJotletsPath);
  EXPECT_EQ(path.back(), '/');
  // Compares the folders themselves, not their spelling, so the final slash or a symbolic link in
  // the path makes no difference.
  EXPECT_TRUE(fs::equivalent(path, Folder->Path())) << path;
}

// Through the window's controls: typed, saved with Ctrl+S to a file and to
// a bound document, closed, and found again after reopening the file and
// the database.
TEST_F(JotletDatabaseTest, TextTypedIntoAJotletSurvivesCloseAndReopen) {
  // Starts with the data module's command, not with a window made by the test.
  dm->actNewJotlet->Execute();
  ASSERT_EQ(JotletWindowList().Forms().size(), 1u);
  TJotletForm* form = JotletWindowList().Forms().front();
  EXPECT_TRUE(form->Visible());
  form->rve->SetFocus();
  VclTest::TypeText(form->rve, u"Call the dentist");
  // Splits the text into two paragraphs, which Paragraphs joins with "|" in the check below.
  VclTest::Key(form->rve, VK_RETURN);
  VclTest::TypeText(form->rve, u"Buy stamps");
  const WideString file = UTF8Decode(*Folder / "todo.jtl");
  Dialogs.SaveAnswer = file;
  VclTest::Key(form->rve, 'S', {ssCtrl});
  EXPECT_FALSE(form->IsModified());
  // Nothing is unsaved at this point, so the window closes without a question.
  form->Close();
  VclTest::RunPostedMessages();
  ASSERT_TRUE(JotletWindowList().Forms().empty());
  dm->MRUJotletsClick(nullptr, file);
  ASSERT_EQ(JotletWindowList().Forms().size(), 1u);
  EXPECT_EQ(Paragraphs(*JotletWindowList().Forms().front()->rve), "Call the dentist|Buy stamps");
  delete JotletWindowList().Forms().front();

  const Integer note = NewItem(200, 202, u"Errands");
  TJotletForm* bound = Bound(false, note, u"Errands");
  bound->rve->SetFocus();
  VclTest::TypeText(bound->rve, u"Post office at nine");
  VclTest::Key(bound->rve, 'S', {ssCtrl});
  bound->Close();
  VclTest::RunPostedMessages();
  // Closing and opening the database again means that the text must come from the file on disk and
  // not from a table in memory.
  dm->CloseDatabase();
  ASSERT_FALSE(dm->DatabaseOpen());
  ASSERT_TRUE(dm->OpenDatabaseByName(Database));
  EXPECT_EQ(StoredText(false, note), "Post office at nine");
}

}  // namespace

// The built program: "Create New Jotlet" opens a Jotlet window.
TEST(JotletProgram, TheNewJotletCommandOpensAWindow) {
  TTestFolder folder("jotletprogram");
  const std::string picture = ShotFile("Jotlet_program.png");
  // A picture from an earlier run would make the check for its existence pass without a window.
  fs::remove(picture);
  const TProgramRun run =
      RunProgramOnCommand(folder, "actNewJotlet VELLUMIX_SNAPSHOT_WINDOW='" + picture + "'", "");
  // An empty folder means that the program was not started at all, so this is checked before its
  // status.
  ASSERT_FALSE(run.Folder.empty()) << "VX_PROGRAM names the built program";
  ASSERT_EQ(run.Status, 0) << run.Output;
  ASSERT_TRUE(fs::exists(picture)) << run.Output;
  // A size above 1000 bytes rules out an empty or barely started picture; what it shows is not
  // compared.
  EXPECT_GT(fs::file_size(picture), 1000u) << run.Output;
  // Read from the folder of that run. The layout is written when a Jotlet closes, so the key shows
  // that the window was closed in the normal way.
  TplixRegistry settings((run.Folder / "VellumixSettings.ini").string());
  EXPECT_TRUE(settings.KeyExists("JotletForm")) << "the Jotlet closed with the program and kept its layout";
}
