#include "ProgramWalk.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <utility>

#include "datamodule/FolderTypes.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/SectionWindows.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "engine/components/Database.h"
#include "engine/foundations/WideStringList.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Strings.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/Messages.h"
#include "platform/vcl/Printers.h"
#include "platform/vcl/ShellLauncher.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/TestFileDialogs.h"
#include "platform/vcl/TestSupport.h"
#include "platform/vcl/WinApi.h"
#include "shell/SmallMain.h"

namespace {

std::string Narrow(const WideString& Text) { return UTF8Encode(Text); }

std::string Lower(std::string Text) {
  std::transform(Text.begin(), Text.end(), Text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return Text;
}

// Commands that leave the process or stop the walk for good: quitting, a
// restart, the end of the session. Everything else runs; what reaches
// outside (programs, documents, addresses) goes to the recording launcher
// and prints go to a PDF file.
bool Refused(const std::string& Name, const WideString& Caption) {
  static const char* const words[] = {"exit", "quit", "shutdown", "shut down", "restart", "terminate"};
  const std::string name = Lower(Name);
  const std::string caption = Lower(Narrow(Caption));
  for (const char* word : words)
    if (name.find(word) != std::string::npos || caption.find(word) != std::string::npos) return true;
  return false;
}

// Records what the program would have started instead of starting it.
class TWalkLauncher : public TShellLauncher {
public:
  bool OpenDocument(const WideString& Target) override {
    std::printf("walk:   would open %s\n", Narrow(Target).c_str());
    return true;
  }
  bool StartProgram(const AnsiString& Program, const std::vector<AnsiString>&) override {
    std::printf("walk:   would start %s\n", Program.c_str());
    return true;
  }
  Integer RunProgram(const AnsiString& Program, const std::vector<AnsiString>&, AnsiString*) override {
    std::printf("walk:   would run %s\n", Program.c_str());
    return -1;
  }
};
TWalkLauncher WalkLauncher;


std::string NameOf(const TComponent* Component) {
  if (Component == nullptr) return "(none)";
  std::string name = Component->Name();
  if (!name.empty()) return name;
  name = "<" + std::string(Component->ClassName()) + ">";
  // Unnamed menu entries and commands by their caption.
  WideString caption;
  if (auto* item = dynamic_cast<const TTBCustomItem*>(Component)) caption = item->Caption();
  else if (auto* menu = dynamic_cast<const TMenuItem*>(Component)) caption = menu->Caption();
  else if (auto* action = dynamic_cast<const TCustomAction*>(Component)) caption = action->Caption();
  if (!caption.empty()) name += " \"" + Narrow(caption) + "\"";
  return name;
}

// Buttons of every kind (the layer's, the Plix controls', pickers): what a
// user clicks to answer a window.
void CollectButtons(TWinControl* Root, std::vector<TControl*>& Out) {
  for (Integer i = 0; i < Root->ControlCount(); ++i) {
    TControl* control = Root->Controls(i);
    if (!control->Visible() || !control->Enabled() || control->Width() <= 0 || control->Height() <= 0) continue;
    if (Lower(control->ClassName()).find("button") != std::string::npos || dynamic_cast<TButton*>(control) != nullptr)
      Out.push_back(control);
    else if (auto* inner = dynamic_cast<TWinControl*>(control))
      CollectButtons(inner, Out);
  }
}

WideString CaptionOf(TControl* Control) { return Control->Caption(); }

// The rows of every table of the open database, each table read whole (a
// scan of its records beside the engine's count); what cannot be read or
// reads otherwise than counted goes to Errors.
std::map<std::string, Integer> CountRows(std::vector<std::string>& Errors) {
  std::map<std::string, Integer> counts;
  TZDRDatabase* engine = dm->VxOrg().EngineDatabase();
  if (engine == nullptr) return counts;
  TZDRWideStringList names(0, 10, 100);
  try {
    engine->GetWideTableNames(&names);
  } catch (const std::exception& e) {
    Errors.push_back(std::string("the table list: ") + e.what());
    return counts;
  }
  for (Integer i = 0; i < names.Count(); ++i) {
    const WideString table = names.Get(i);
    const std::string name = Narrow(table);
    try {
      TPlixDBQuery count(&dm->VxOrg());
      count.SetDatabaseName(dm->VxOrg().DatabaseName());
      count.GetSQL().SetText(u"SELECT COUNT(*) AS n FROM " + table + u";");
      count.Open();
      const Integer counted = count.GetInteger("n");
      TPlixDBQuery rows(&dm->VxOrg());
      rows.SetDatabaseName(dm->VxOrg().DatabaseName());
      rows.GetSQL().SetText(u"SELECT * FROM " + table + u";");
      rows.Open();
      Integer read = 0;
      for (rows.First(); !rows.GetEof(); rows.Next()) {
        for (Integer f = 0; f < rows.GetFieldCount(); ++f) (void)rows.GetFieldText(f);
        ++read;
      }
      if (read != counted)
        Errors.push_back(name + ": " + std::to_string(read) + " rows read, " + std::to_string(counted) + " counted");
      counts[name] = counted;
    } catch (const std::exception& e) {
      Errors.push_back(name + ": " + e.what());
    }
  }
  return counts;
}

}  // namespace

TProgramWalk::TProgramWalk(TOptions Options) : FOptions(std::move(Options)), FRandom(FOptions.Seed) {}

TProgramWalk::~TProgramWalk() {
  FDone = true;
  if (FWatchdog.joinable()) FWatchdog.join();
}

Integer TProgramWalk::Below(Integer Count) {
  if (Count <= 1) return 0;
  return static_cast<Integer>(std::uniform_int_distribution<Integer>(0, Count - 1)(FRandom));
}

void TProgramWalk::Log(const std::string& Line) {
  {
    std::lock_guard<std::mutex> hold(FStepsLock);
    FSteps.push_back(Line);
  }
  std::printf("walk: %s\n", Line.c_str());
  std::fflush(stdout);
}

void TProgramWalk::Start() {
  // A timer of the real clock starts the walk from inside the message loop;
  // the walk then moves the test clock itself.
  FStarter = std::make_unique<TTimer>(nullptr);
  FStarter->SetInterval(1);
  FStarter->OnTimer = [this](TObject*) {
    FStarter->SetEnabled(false);
    Run();
  };
  FStarter->SetEnabled(true);
}

void TProgramWalk::Run() {
  VclTest::Begin();
  VclTest::InstallPdfPrinter(FOptions.Folder + "walk-print.pdf");
  SetShellLauncher(&WalkLauncher);
  VclTest::AnswerPopups([this](TPopupMenu* Menu) { return AnswerPopup(Menu); });
  // A modal window the answers left open is looked at again when the
  // program waits for input (at idle), never by a message of its own that
  // would keep the loop busy.
  Application->OnIdle = [this](TObject*, bool&) {
    if (FRecheckForms.empty() || FRecheckQueued || FFinished) return;
    FRecheckQueued = true;
    QueueOnMainThread([this] {
      FRecheckQueued = false;
      RecheckModal();
    });
  };
  Application->OnException = [this](TObject*, const std::exception& E) {
    const std::string text = "step " + std::to_string(FStep) + ": " + E.what();
    FExceptions.push_back(text);
    std::printf("walk:   exception reached the application: %s\n", E.what());
    // Then the error box the program shows (it sets no handler of its own),
    // answered as every modal window is.
    Application->ShowException(E);
  };
  std::printf("walk: seed %u, %d steps (replay: VX_WALK_SEED=%u VX_WALK_STEPS=%d)\n", FOptions.Seed,
              FOptions.Steps, FOptions.Seed, FOptions.Steps);
  AddFixtureItems();
  WriteWalkFiles();
  VclTest::RunPostedMessages();
  FWatchdog = std::thread([this] {
    while (!FDone) {
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
      const Integer step = FWatchedStep;
      if (step < 0) continue;
      const auto started = std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(FStepStarted));
      if (std::chrono::steady_clock::now() - started < std::chrono::seconds(FOptions.StepSeconds)) continue;
      std::lock_guard<std::mutex> hold(FStepsLock);
      std::fprintf(stderr, "walk: step %d has not come back in %d s: a hang. The steps (seed %u):\n", step,
                   FOptions.StepSeconds, FOptions.Seed);
      for (const std::string& line : FSteps) std::fprintf(stderr, "  %s\n", line.c_str());
      std::fflush(stderr);
      std::_Exit(3);
    }
  });
  for (Integer i = 0; i < FOptions.Steps && !Application->Terminated(); ++i) {
    FStep = i;
    FStepStarted = std::chrono::steady_clock::now().time_since_epoch().count();
    FWatchedStep = i;
    // VX_WALK_PAUSE_AT=<step> holds the walk before that step for a minute,
    // so that a replay's process can be looked at (its files, its threads).
    if (const char* pause = std::getenv("VX_WALK_PAUSE_AT"); pause != nullptr && std::atoi(pause) == i) {
      std::error_code error;
      const std::string self = std::filesystem::read_symlink("/proc/self", error).string();
      std::printf("walk: paused before step %d (process %s)\n", i, self.c_str());
      std::fflush(stdout);
      std::this_thread::sleep_for(std::chrono::seconds(60));
      FStepStarted = std::chrono::steady_clock::now().time_since_epoch().count();
    }
    if (FPendingAnswers == 0) QueueModalAnswer();
    if (FPendingFileAnswers == 0) QueueFileAnswer();
    FPreferDiscard = false;
    if (dm != nullptr && dm->DatabaseOpen() && dm->VxOrg().BackEnd() == pdbEmbedded)
      FLastDatabase = UTF8Decode(dm->VxOrg().GetDatabaseFileName());
    try {
      Step(i);
      VclTest::RunPostedMessages();
    } catch (const std::exception& e) {
      Log("  the step threw: " + std::string(e.what()));
      FFailed = true;
      break;
    }
  }
  // What the walk made is still there when the database is opened again.
  if (!FFailed && !Application->Terminated()) {
    FStep = FOptions.Steps;
    FStepStarted = std::chrono::steady_clock::now().time_since_epoch().count();
    FWatchedStep = FOptions.Steps;
    ReopenDatabase("the walk's end");
    VclTest::RunPostedMessages();
  }
  FWatchedStep = -1;
  Finish();
}

void TProgramWalk::Finish() {
  std::printf("walk: %d steps done, %zu exceptions reached the application, %d modal windows closed unanswered, "
              "%d reopens of the database\n",
              std::min(FStep + 1, FOptions.Steps), FExceptions.size(), VclTest::UnansweredModals(), FReopens);
  for (const std::string& text : FExceptions) std::printf("walk:   %s\n", text.c_str());
  std::fflush(stdout);
  // The program ends as a user ends it: the MiniBar closes, every open
  // window is asked first (their questions answered at random too).
  FStep = FOptions.Steps;
  FStepStarted = std::chrono::steady_clock::now().time_since_epoch().count();
  FWatchedStep = FOptions.Steps;
  Log("end: the MiniBar closes");
  QueueModalAnswer();
  if (SmallMain != nullptr) SmallMain->Close();
  VclTest::RunPostedMessages();
  FWatchedStep = -1;
  Application->Terminate();
  SetShellLauncher(nullptr);
  FRecheckForms.clear();
  FFinished = true;
  Application->OnIdle = nullptr;
}

// ---- the database's items ---------------------------------------------------

void TProgramWalk::AddFixtureItems() {
  if (dm == nullptr || !dm->DatabaseOpen()) {
    Log("no database is open: the walk runs without items");
    return;
  }
  // The first folder of each section's top type that is not the top itself
  // (the user's folders), else the top.
  const auto folderOf = [](Integer Top) {
    TPlixDBQuery folders(&dm->VxOrg());
    folders.SetDatabaseName(dm->VxOrg().DatabaseName());
    folders.GetSQL().SetText(u"SELECT id, FolderType FROM Folders ORDER BY id;");
    folders.Open();
    Integer found = -1;
    for (folders.First(); !folders.GetEof(); folders.Next()) {
      const Integer type = folders.GetInteger("FolderType");
      if (TopFolderTypeOf(type) != Top) continue;
      if (type != Top) return folders.GetInteger("id");
      if (found < 0) found = folders.GetInteger("id");
    }
    return found;
  };
  const TDateTime today = Date();
  const Integer bookmarks = folderOf(1100);
  for (Integer i = 0; bookmarks >= 0 && i < 3; ++i) {
    TPlixDBTable& t = dm->Table("Bookmarks");
    t.Append();
    t.SetInteger("FolderId", bookmarks);
    t.SetWideString("Title", u"Walk bookmark " + UTF8Decode(std::to_string(i)));
    t.SetWideString("URL", u"http://127.0.0.1:9/walk" + UTF8Decode(std::to_string(i)));
    t.SetDateTime("SubmitDate", today - i);
    t.Post();
  }
  const Integer tasks = folderOf(300);
  for (Integer i = 0; tasks >= 0 && i < 3; ++i) {
    TPlixDBTable& t = dm->Table("TaskEvents");
    t.Append();
    t.SetInteger("FolderId", tasks);
    t.SetWideString("Subject", u"Walk task " + UTF8Decode(std::to_string(i)));
    t.SetDateTime("StartDate", today + i);
    t.SetDateTime("DueDate", today + i + 1);
    t.Post();
  }
  const Integer events = folderOf(800);
  for (Integer i = 0; events >= 0 && i < 3; ++i) {
    TPlixDBTable& t = dm->Table("DayViewEvents");
    t.Append();
    t.SetInteger("FolderId", events);
    t.SetWideString("Subject", u"Walk event " + UTF8Decode(std::to_string(i)));
    t.SetDateTime("StartDate", today + i + EncodeTime(9, 0, 0, 0));
    t.SetDateTime("DueDate", today + i + EncodeTime(10, 30, 0, 0));
    t.Post();
  }
  const Integer contacts = folderOf(600);
  for (Integer i = 0; contacts >= 0 && i < 3; ++i) {
    TPlixDBTable& t = dm->Table("Contacts");
    t.Append();
    t.SetInteger("Folder", contacts);
    const WideString name = u"Walker " + UTF8Decode(std::to_string(i));
    t.SetWideString("FullName", u"Ada " + name);
    t.SetWideString("FileAs", name + u", Ada");
    t.Post();
  }
  Log("items added: bookmarks, tasks, events and contacts (folders " + std::to_string(bookmarks) + ", " +
      std::to_string(tasks) + ", " + std::to_string(events) + ", " + std::to_string(contacts) + ")");
}

// ---- the steps ----------------------------------------------------------------

void TProgramWalk::Step(Integer Index) {
  (void)Index;
  if (Below(150) == 0) {
    ReopenDatabase("a step");
    return;
  }
  const Integer roll = Below(100);
  if (roll < 12) GoToSection();
  else if (roll < 50) RunCommand();
  else if (roll < 60) ClickControl(false);
  else if (roll < 68) ClickControl(true);
  else if (roll < 76) PressKey();
  else if (roll < 86) TypeText();
  else if (roll < 91) ResizeWindow();
  else if (roll < 97) AdvanceClock();
  else CloseWindow();
}

void TProgramWalk::GoToSection() {
  const Integer section = Below(SectionCount);
  Log(std::to_string(FStep) + ": section " + std::to_string(section));
  // A tab click or the MiniBar's button: an error goes to the application.
  try {
    dm->SwitchToSection(section);
  } catch (const std::exception& e) {
    Application->HandleException(e);
  }
}

TCustomForm* TProgramWalk::FrontWindow() const {
  // The newest shown window that is not the MiniBar: an editor or tool a
  // command opened, else a browser window.
  for (Integer i = Screen->FormCount() - 1; i >= 0; --i) {
    TCustomForm* form = Screen->Forms(i);
    if (form == nullptr || form == SmallMain || !form->Visible() || !form->Enabled()) continue;
    // The MiniBar's alert and balloon are no place to work in.
    if (form->ClassName() == "TAlertWindow" || form->ClassName() == "TBalloon") continue;
    // Section windows docked in a browser window are worked through it.
    if (form->FormState().Contains(fsModal) || form->Parent() != nullptr) continue;
    return form;
  }
  return nullptr;
}

std::vector<TComponent*> TProgramWalk::Commands() {
  std::vector<TComponent*> out;
  const auto add = [&out](auto& self, TComponent* Owner, Integer Depth) -> void {
    if (Owner == nullptr || Depth > 3) return;
    for (Integer i = 0; i < Owner->ComponentCount(); ++i) {
      TComponent* c = Owner->Components(i);
      if (auto* action = dynamic_cast<TCustomAction*>(c)) {
        if (action->Enabled() && action->Visible() && !Refused(action->Name(), action->Caption())) out.push_back(c);
      } else if (auto* item = dynamic_cast<TTBCustomItem*>(c)) {
        if (item->Enabled() && item->Visible() && item->Count() == 0 &&
            Lower(item->ClassName()).find("separator") == std::string::npos && !Refused(item->Name(), item->Caption()))
          out.push_back(c);
      } else if (auto* menu = dynamic_cast<TMenuItem*>(c)) {
        if (menu->Enabled() && menu->Visible() && menu->Count() == 0 && !menu->IsLine() &&
            !Refused(menu->Name(), menu->Caption()))
          out.push_back(c);
      }
      if (dynamic_cast<TCustomForm*>(c) == nullptr) self(self, c, Depth + 1);
    }
  };
  // The window in front (an editor or tool a command opened, else the
  // browser window with its tabs), or the current section's window: the
  // section's own menus and toolbars most of the time while the browser
  // window is in front.
  TCustomForm* front = FrontWindow();
  TComponent* section = nullptr;
  if (dm != nullptr)
    section = dynamic_cast<TComponent*>(
        dm->SectionForms[static_cast<size_t>(std::clamp<Integer>(dm->CurrentSection, 0, SectionCount - 1))]);
  const bool browserInFront = dynamic_cast<TSectionBrowser*>(front) != nullptr;
  if (section != nullptr && section != front && (!browserInFront || Below(10) < 7)) add(add, section, 0);
  if (out.empty()) add(add, front, 0);
  return out;
}

void TProgramWalk::RunCommand() {
  std::vector<TComponent*> commands = Commands();
  // One command in five comes from the data module's list (new items,
  // the go-to commands, tools, the database's commands).
  if ((commands.empty() || Below(5) == 0) && dm != nullptr) {
    commands.clear();
    for (Integer i = 0; i < dm->ComponentCount(); ++i)
      if (auto* action = dynamic_cast<TCustomAction*>(dm->Components(i)))
        if (!Refused(action->Name(), action->Caption())) commands.push_back(action);
  }
  if (commands.empty()) {
    Log(std::to_string(FStep) + ": command (none enabled)");
    return;
  }
  TComponent* target = commands[static_cast<size_t>(Below(static_cast<Integer>(commands.size())))];
  std::string where = NameOf(target->Owner());
  Log(std::to_string(FStep) + ": command " + NameOf(target) + " of " + where);
  // As a click runs a command: what it throws goes to the application's
  // handler (the error box a user sees), not out of the event loop.
  try {
    if (auto* action = dynamic_cast<TBasicAction*>(target)) action->Execute();
    else if (auto* item = dynamic_cast<TTBCustomItem*>(target)) item->Click();
    else if (auto* menu = dynamic_cast<TMenuItem*>(target)) menu->Click();
  } catch (const std::exception& e) {
    Application->HandleException(e);
  }
}

std::vector<TControl*> TProgramWalk::ShownControls(TWinControl* Root, bool RowsOnly) const {
  std::vector<TControl*> out;
  const auto walk = [&](auto& self, TWinControl* Parent) -> void {
    for (Integer i = 0; i < Parent->ControlCount(); ++i) {
      TControl* c = Parent->Controls(i);
      if (!c->Visible() || !c->Enabled() || c->Width() <= 0 || c->Height() <= 0) continue;
      const std::string kind = Lower(c->ClassName());
      const bool rows = kind.find("tree") != std::string::npos || kind.find("list") != std::string::npos ||
                        kind.find("grid") != std::string::npos;
      if (!RowsOnly || rows) out.push_back(c);
      if (auto* inner = dynamic_cast<TWinControl*>(c)) self(self, inner);
    }
  };
  if (Root != nullptr) walk(walk, Root);
  return out;
}

void TProgramWalk::ClickControl(bool Rows) {
  TCustomForm* front = FrontWindow();
  const std::vector<TControl*> controls = ShownControls(front, Rows);
  if (controls.empty()) {
    Log(std::to_string(FStep) + (Rows ? ": rows (none shown)" : ": click (nothing shown)"));
    return;
  }
  TControl* control = controls[static_cast<size_t>(Below(static_cast<Integer>(controls.size())))];
  const Integer x = Below(control->Width());
  const Integer y = Rows ? Below(std::min<Integer>(control->Height(), 200)) : Below(control->Height());
  const Integer how = Below(10);
  const char* kind = how < 6 ? "click" : how < 8 ? "double click" : how < 9 ? "right click" : "wheel";
  Log(std::to_string(FStep) + ": " + kind + " " + NameOf(control) + " of " + NameOf(front) + " at " +
      std::to_string(x) + "," + std::to_string(y));
  if (how < 6) VclTest::Click(control, x, y);
  else if (how < 8) VclTest::DoubleClick(control, x, y);
  else if (how < 9) VclTest::Click(control, x, y, mbRight);
  else VclTest::Wheel(control, x, y, Below(2) == 0 ? 120 : -240);
}

void TProgramWalk::PressKey() {
  TWinControl* focused = Screen->ActiveControl();
  if (focused == nullptr) {
    Log(std::to_string(FStep) + ": key (nothing focused)");
    return;
  }
  static const Word keys[] = {VK_DOWN, VK_UP,     VK_LEFT,  VK_RIGHT,  VK_HOME, VK_END,   VK_PRIOR,
                              VK_NEXT, VK_RETURN, VK_TAB,   VK_ESCAPE, VK_BACK, VK_DELETE, VK_SPACE,
                              VK_F1 + 1, VK_INSERT, 'A',    'C',       'V',     'X',      'Z'};
  const Word key = keys[Below(static_cast<Integer>(std::size(keys)))];
  TShiftState shift;
  const Integer mods = Below(6);
  if (mods == 0) shift = TShiftState{ssCtrl};
  else if (mods == 1) shift = TShiftState{ssShift};
  if ((key == 'A' || key == 'C' || key == 'V' || key == 'X' || key == 'Z') && mods > 1) shift = TShiftState{ssCtrl};
  Log(std::to_string(FStep) + ": key " + std::to_string(key) + (shift.Contains(ssCtrl) ? " ctrl" : "") +
      (shift.Contains(ssShift) ? " shift" : "") + " on " + NameOf(focused));
  VclTest::Key(focused, key, shift);
}

WideString TProgramWalk::RandomText() {
  static const char16_t* const pieces[] = {
      u"walk",   u"Hello world",  u" ",      u"123",       u"-4.5",        u"2026-12-21", u"%s%d%%", u"'\"",
      u"<b>x</b>", u"&amp;",      u"\u00e9\u00df\u00fc", u"\u4e2d\u6587", u"\U0001F600", u"\t", u"\\", u"@",
      u"a@b.c", u"http://127.0.0.1:9/", u"=SUM(A1:A3)", u"[]{}()", u";,", u"\u05e9\u05dc\u05d5\u05dd"};
  WideString text;
  const Integer count = 1 + Below(Below(8) == 0 ? 40 : 4);
  for (Integer i = 0; i < count; ++i) text += pieces[Below(static_cast<Integer>(std::size(pieces)))];
  return text;
}

void TProgramWalk::TypeText() {
  TWinControl* focused = Screen->ActiveControl();
  if (focused == nullptr || Below(4) == 0) {
    // Focus an editor of the front window first.
    std::vector<TWinControl*> editors;
    for (TControl* c : ShownControls(FrontWindow(), false)) {
      const std::string kind = Lower(c->ClassName());
      auto* win = dynamic_cast<TWinControl*>(c);
      if (win != nullptr && (kind.find("edit") != std::string::npos || kind.find("memo") != std::string::npos ||
                             kind.find("combo") != std::string::npos || kind.find("rich") != std::string::npos))
        editors.push_back(win);
    }
    if (!editors.empty()) {
      TWinControl* editor = editors[static_cast<size_t>(Below(static_cast<Integer>(editors.size())))];
      if (editor->CanFocus()) {
        Log(std::to_string(FStep) + ": focus " + NameOf(editor));
        editor->SetFocus();
        focused = Screen->ActiveControl();
      }
    }
  }
  if (focused == nullptr) {
    Log(std::to_string(FStep) + ": type (nothing focused)");
    return;
  }
  const WideString text = RandomText();
  Log(std::to_string(FStep) + ": type \"" + Narrow(text) + "\" into " + NameOf(focused));
  VclTest::TypeText(focused, text);
}

void TProgramWalk::ResizeWindow() {
  TCustomForm* front = FrontWindow();
  if (front == nullptr) {
    Log(std::to_string(FStep) + ": resize (no window)");
    return;
  }
  const Integer width = Below(6) == 0 ? 40 + Below(200) : 300 + Below(1300);
  const Integer height = Below(6) == 0 ? 30 + Below(150) : 200 + Below(800);
  Log(std::to_string(FStep) + ": resize " + NameOf(front) + " to " + std::to_string(width) + "x" +
      std::to_string(height));
  front->SetBounds(front->Left(), front->Top(), width, height);
}

void TProgramWalk::AdvanceClock() {
  static const Cardinal moves[] = {50, 500, 1100, 5000, 61000};
  const Cardinal ms = moves[Below(static_cast<Integer>(std::size(moves)))];
  Log(std::to_string(FStep) + ": clock +" + std::to_string(ms) + " ms");
  VclTest::AdvanceClock(ms);
}

void TProgramWalk::CloseWindow() {
  TCustomForm* front = FrontWindow();
  // The last browser window stays: without it the walk has no sections.
  const bool browser = dynamic_cast<TSectionBrowser*>(front) != nullptr;
  if (front == nullptr || (browser && dm->Browsers != nullptr && dm->Browsers->Windows().size() <= 1)) {
    Log(std::to_string(FStep) + ": close (only the browser window is open)");
    return;
  }
  Log(std::to_string(FStep) + ": close " + NameOf(front));
  front->Close();
}

void TProgramWalk::ReopenDatabase(const char* Why) {
  const std::string step = std::to_string(FStep) + ": reopen";
  if (dm != nullptr && !dm->DatabaseOpen() && !FLastDatabase.empty()) {
    // A command closed it (an open of a file that is no database closes
    // the one open first): a user opens theirs again from the recent list.
    Log(step + " " + Narrow(FLastDatabase) + " (no database is open)");
    try {
      dm->mruDatabasesClick(nullptr, FLastDatabase);
    } catch (const std::exception& e) {
      Application->HandleException(e);
    }
    VclTest::RunPostedMessages();
    if (!dm->DatabaseOpen()) return;
    std::vector<std::string> errors;
    CountRows(errors);
    for (const std::string& error : errors) Log("  DAMAGE: after the open, " + error);
    if (!errors.empty()) FFailed = true;
    return;
  }
  if (dm == nullptr || !dm->DatabaseOpen() || dm->VxOrg().BackEnd() != pdbEmbedded ||
      dm->VxOrg().EngineDatabase() == nullptr) {
    Log(step + " (no database of the engine is open)");
    return;
  }
  TZDRDatabase& engine = *dm->VxOrg().EngineDatabase();
  const WideString file = UTF8Decode(dm->VxOrg().GetDatabaseFileName());
  // The walk does not know a password it typed at random.
  bool encrypted = true;
  try {
    encrypted = engine.IsDatabaseEncrypted();
  } catch (const std::exception&) {
  }
  if (encrypted) {
    Log(step + " (the database has a password: left open)");
    return;
  }
  Log(step + " " + Narrow(file) + " (" + Why + ")");
  // The section windows close first, their questions answered at random:
  // what they save then is in the rows counted before the close.
  bool closed = false;
  try {
    closed = dm->CloseSectionForms(false);
  } catch (const std::exception& e) {
    Application->HandleException(e);
  }
  VclTest::RunPostedMessages();
  if (!closed) {
    Log("  a window stayed open: the database stays open");
    return;
  }
  const bool emptiesTrash = dm->Hooks.AlwaysEmptyTrash && dm->Hooks.AlwaysEmptyTrash();
  std::vector<std::string> errors;
  const std::map<std::string, Integer> before = CountRows(errors);
  for (const std::string& error : errors) Log("  DAMAGE: before the close, " + error);
  if (!errors.empty()) FFailed = true;
  errors.clear();
  // Closed as a user closes it, opened as from the recent list.
  try {
    dm->actCloseDatabase->Execute();
  } catch (const std::exception& e) {
    Application->HandleException(e);
  }
  VclTest::RunPostedMessages();
  if (dm->DatabaseOpen()) {
    Log("  the database stayed open (a window refused to close)");
    return;
  }
  ++FReopens;
  try {
    dm->mruDatabasesClick(nullptr, file);
  } catch (const std::exception& e) {
    Application->HandleException(e);
  }
  VclTest::RunPostedMessages();
  if (!dm->DatabaseOpen()) {
    bool valid = false;
    std::string why = "the engine does not take it as a database";
    try {
      valid = engine.IsValidDatabaseFile();
    } catch (const std::exception& e) {
      why = e.what();
    }
    if (valid) {
      Log("  the database did not open again, its file is sound (a sign-in refused)");
    } else {
      Log("  DAMAGE: the database does not open again: " + why);
      FFailed = true;
    }
    return;
  }
  const std::map<std::string, Integer> after = CountRows(errors);
  for (const std::string& error : errors) Log("  DAMAGE: after the reopen, " + error);
  if (!errors.empty()) FFailed = true;
  // A close that empties the trash (a setting the walk may have turned on)
  // deletes rows on purpose.
  if (emptiesTrash) {
    Log("  reopened: the close emptied the trash, rows not compared");
    return;
  }
  for (const auto& [table, rows] : before) {
    const auto found = after.find(table);
    const Integer now = found == after.end() ? -1 : found->second;
    if (now != rows) {
      Log("  LOST: table " + table + " held " + std::to_string(rows) + " rows before the close and " +
          (now < 0 ? std::string("is gone") : std::to_string(now) + " after the reopen"));
      FFailed = true;
    }
  }
  Integer total = 0;
  for (const auto& entry : after) total += entry.second;
  Log("  reopened: " + std::to_string(after.size()) + " tables, " + std::to_string(total) + " rows");
}

// ---- modal windows and pop-up menus -----------------------------------------

void TProgramWalk::QueueModalAnswer() {
  ++FPendingAnswers;
  VclTest::AnswerModal([this](TCustomForm* Form) {
    --FPendingAnswers;
    AnswerModal(Form);
  });
}

void TProgramWalk::AnswerModal(TCustomForm* Form) {
  // A window the answer opens in turn gets an answer of its own, a few
  // levels deep; deeper ones close unanswered, as cancelled.
  if (FModalDepth < 4) QueueModalAnswer();
  ++FModalDepth;
  std::vector<TControl*> buttons;
  CollectButtons(Form, buttons);
  const Integer how = Below(10);
  if (how < 3) {
    // Some text into one of its editors first.
    std::vector<TWinControl*> editors;
    for (TControl* c : ShownControls(Form, false)) {
      const std::string kind = Lower(c->ClassName());
      if (auto* win = dynamic_cast<TWinControl*>(c); win != nullptr && kind.find("edit") != std::string::npos)
        editors.push_back(win);
    }
    if (!editors.empty()) {
      TWinControl* editor = editors[static_cast<size_t>(Below(static_cast<Integer>(editors.size())))];
      const WideString text = RandomText();
      Log("  modal " + std::string(Form->ClassName()) + ": type \"" + Narrow(text) + "\" into " + NameOf(editor));
      if (editor->CanFocus()) editor->SetFocus();
      VclTest::TypeText(editor, text);
    }
  }
  TControl* chosen = nullptr;
  // A window that has refused to close several times: its question is
  // answered as a user who gives up answers it, without saving.
  if (FPreferDiscard)
    for (TControl* button : buttons) {
      std::string caption = Lower(Narrow(CaptionOf(button)));
      caption.erase(std::remove(caption.begin(), caption.end(), '&'), caption.end());
      if (caption.find("not save") != std::string::npos || caption.find("discard") != std::string::npos ||
          caption.find("don't save") != std::string::npos)
        chosen = button;
    }
  if (chosen != nullptr) {
  } else if (!buttons.empty() && how < 8) {
    chosen = buttons[static_cast<size_t>(Below(static_cast<Integer>(buttons.size())))];
  } else {
    for (TControl* button : buttons) {
      const std::string caption = Lower(Narrow(CaptionOf(button)));
      const auto* plain = dynamic_cast<TButton*>(button);
      if ((plain != nullptr && (plain->ModalResult() == mrCancel || plain->ModalResult() == mrNo)) ||
          caption.find("cancel") != std::string::npos || caption == "&no" || caption == "no" || caption == "close")
        chosen = button;
    }
  }
  if (chosen != nullptr) {
    Log("  modal " + std::string(Form->ClassName()) + " \"" + Narrow(Form->Caption()) + "\": button " +
        NameOf(chosen) + " \"" + Narrow(CaptionOf(chosen)) + "\"");
    VclTest::Click(chosen, chosen->Width() / 2, chosen->Height() / 2);
  } else {
    Log("  modal " + std::string(Form->ClassName()) + " \"" + Narrow(Form->Caption()) + "\": cancelled");
    Form->SetModalResult(mrCancel);
  }
  VclTest::RunPostedMessages();
  // A button that kept the window open (a refused entry, a page of its own)
  // leaves it to be cancelled: the walk never leaves a modal window open.
  if (Form->FormState().Contains(fsModal) && Form->ModalResult() == mrNone) {
    Log("  modal " + std::string(Form->ClassName()) + " still open: cancelled");
    Form->SetModalResult(mrCancel);
  }
  // Its close may still be refused (a question answered "Cancel"): it is
  // looked at again once its loop has run on.
  FRecheckForms.push_back(Form);
  --FModalDepth;
}

void TProgramWalk::RecheckModal() {
  if (FFinished) return;
  // The innermost window first: an outer one is answered once the inner
  // one's loop has ended.
  const std::vector<TCustomForm*> forms = std::exchange(FRecheckForms, {});
  for (auto it = forms.rbegin(); it != forms.rend(); ++it) {
    TCustomForm* form = *it;
    bool exists = false;
    for (Integer i = 0; i < Screen->FormCount() && !exists; ++i) exists = Screen->Forms(i) == form;
    if (!exists || !form->FormState().Contains(fsModal)) {
      FRecheckRounds.erase(form);
      continue;
    }
    if (form->ModalResult() != mrNone) {
      // Its loop has not yet ended to close it: looked at again after that.
      FRecheckForms.insert(FRecheckForms.begin(), forms.begin(), it.base());
      return;
    }
    if (++FRecheckRounds[form] > 12) {
      Log("  modal " + std::string(form->ClassName()) + " refuses to close after 12 answers");
      continue;
    }
    Log("  modal " + std::string(form->ClassName()) + " is open again: answered once more");
    if (FPendingAnswers == 0) QueueModalAnswer();
    // Its close question comes once its loop runs on: the preference holds
    // until the next step.
    if (FRecheckRounds[form] > 6) FPreferDiscard = true;
    AnswerModal(form);
    return;
  }
}

void TProgramWalk::WriteWalkFiles() {
  namespace fs = std::filesystem;
  const fs::path folder = fs::path(FOptions.Folder) / "walk-files";
  fs::create_directories(folder);
  FOutFolder = (fs::path(FOptions.Folder) / "walk-out").string() + "/";
  fs::create_directories(FOutFolder);
  const auto write = [&](const char* Name, const std::string& Text) {
    std::ofstream(folder / Name, std::ios::binary) << Text;
    FWalkFiles.push_back((folder / Name).string());
  };
  // The tests' own fixtures where the source tree is at hand (real
  // messages, cards of several versions, browsers' bookmark exports, a
  // picture); the walk's own small files beside them.
  const auto copy = [&](const char* Name, const char* Fixture) {
#ifdef VX_WALK_FIXTURES
    std::error_code error;
    fs::copy_file(fs::path(VX_WALK_FIXTURES) / Fixture, folder / Name, fs::copy_options::overwrite_existing, error);
    if (!error) FWalkFiles.push_back((folder / Name).string());
#else
    (void)Name;
    (void)Fixture;
#endif
  };
  write("note.txt", "A walk's note\nwith two lines, \xc3\xa9 and a tab\there.\n");
  write("page.html",
        "<html><head><title>Walk</title></head><body><h1>Walk page</h1><p>Some <b>bold</b> and "
        "<a href=\"http://127.0.0.1:9/\">a link</a>.</p><table><tr><td>1</td><td>2</td></tr></table></body></html>\n");
  write("bookmarks.html",
        "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL><p>\n<DT><H3>Walk folder</H3>\n<DL><p>\n"
        "<DT><A HREF=\"http://127.0.0.1:9/a\">Walk A</A>\n</DL><p>\n</DL><p>\n");
  write("rows.csv", "Name,Email,Phone\n\"Walker, Ada\",ada@example.invalid,123\nBob,,\"4\"\"5\"\n");
  write("card.vcf",
        "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Walker;Ada;;;\r\nFN:Ada Walker\r\nEMAIL:ada@example.invalid\r\n"
        "TEL;TYPE=WORK:123\r\nEND:VCARD\r\n");
  write("events.ics",
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:walk-1\r\nDTSTART:20261221T090000Z\r\n"
        "DTEND:20261221T100000Z\r\nSUMMARY:Walk event\r\nRRULE:FREQ=WEEKLY;COUNT=3\r\nEND:VEVENT\r\n"
        "BEGIN:VTODO\r\nUID:walk-2\r\nSUMMARY:Walk task\r\nDUE;VALUE=DATE:20261224\r\nEND:VTODO\r\nEND:VCALENDAR\r\n");
  write("message.eml",
        "From: Ada <ada@example.invalid>\r\nTo: bob@example.invalid\r\nSubject: Walk\r\nMIME-Version: 1.0\r\n"
        "Content-Type: text/plain; charset=utf-8\r\n\r\nHello from the walk.\r\n");
  write("document.rtf", "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 Walk {\\b bold} text\\par}\n");
  write("feeds.opml",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<opml version=\"2.0\"><head><title>Walk feeds</title></head>"
        "<body><outline text=\"Walk\" title=\"Walk\"><outline type=\"rss\" text=\"Feed\" "
        "xmlUrl=\"http://127.0.0.1:9/feed.xml\" htmlUrl=\"http://127.0.0.1:9/\"/></outline></body></opml>\n");
  write("empty.txt", "");
  static const char binary[] = "\x00\x01\x02\xff\xfe garbage \x00";
  write("binary.dat", std::string(binary, sizeof binary - 1));
  copy("related.eml", "sections/notes/fixtures/mail_related.eml");
  copy("both.eml", "sections/notes/fixtures/mail_both.eml");
  copy("page.mht", "sections/notes/fixtures/mail_page.mht");
  copy("authors.vcf", "platform/vcard/cards/rfc2426-authors.vcf");
  copy("latin1.vcf", "platform/vcard/cards/v21-latin1.vcf");
  copy("chromium-bookmarks.html", "sections/records/fixtures/chromium.html");
  copy("opera.adr", "sections/records/fixtures/opera.adr");
  copy("picture.png", "platform/vcl/resources/PNGICON/Test_0000.png");
}

bool TProgramWalk::SafeToWrite(const std::string& File) const {
  namespace fs = std::filesystem;
  if (dm == nullptr || !dm->DatabaseOpen()) return true;
  std::error_code error;
  const fs::path open = fs::weakly_canonical(fs::path(std::string(dm->VxOrg().GetDatabaseFileName())), error);
  const fs::path target = fs::weakly_canonical(fs::path(File), error);
  if (Lower(target.string()) == Lower(open.string())) return false;
  // A database beside it (its full-text index, another database of the
  // folder), by the kinds of file the engine writes.
  if (target.parent_path() != open.parent_path() || !fs::exists(target, error)) return true;
  const std::string extension = Lower(target.extension().string());
  return extension != ".vxm" && extension != ".vxmsi" && extension != ".ds4" && extension != ".ds4si";
}

void TProgramWalk::QueueFileAnswer() {
  ++FPendingFileAnswers;
  VclTest::AnswerFileDialog([this](VclTest::TFileDialogView& Dialog) {
    --FPendingFileAnswers;
    if (FPendingFileAnswers == 0) QueueFileAnswer();
    const Integer how = Below(10);
    const bool saves = VclTest::FileDialogSaves(Dialog);
    const std::string caption = Narrow(Dialog.Caption());
    const std::string kind = saves ? "  save dialog \"" : "  open dialog \"";
    if (how < 2 || FWalkFiles.empty()) {
      Log(kind + caption + "\": cancelled");
      Dialog.Cancel();
      return;
    }
    std::string file;
    if (saves) {
      // A fresh name of the walk's folder: with the extension of the type
      // the dialog shows, or another, or none (the dialog's own then).
      std::string extension;
      if (how < 7) {
        const std::vector<WideString> types = Dialog.FileTypes();
        const Integer type = Dialog.FileType();
        if (type >= 1 && type <= static_cast<Integer>(types.size())) {
          const std::string text = Narrow(types[static_cast<size_t>(type - 1)]);
          const size_t star = text.find("*.");
          if (star != std::string::npos) {
            const size_t end = text.find_first_of(" ;)", star);
            extension = text.substr(star + 1, end == std::string::npos ? std::string::npos : end - star - 1);
            if (extension == ".*") extension.clear();
          }
        }
      } else if (how < 9) {
        static const char* const others[] = {".txt", ".html", ".csv", ".vcf", ".ics", ".png"};
        extension = others[Below(static_cast<Integer>(std::size(others)))];
      }
      file = FOutFolder + "saved-" + std::to_string(++FSaves) + extension;
      if (!SafeToWrite(file)) {
        Log(kind + caption + "\": the walk refuses " + file + " (the open database or one beside it)");
        Dialog.Cancel();
        return;
      }
    } else if (how == 9) {
      // A name that is not there (typed by hand), or the walk's folder.
      file = Below(2) == 0 ? FOutFolder + "missing-" + std::to_string(++FSaves) + ".txt" : FOutFolder;
    } else {
      file = FWalkFiles[static_cast<size_t>(Below(static_cast<Integer>(FWalkFiles.size())))];
    }
    Log(kind + caption + "\": " + file);
    Dialog.TypeFileName(UTF8Decode(file));
    const WideString message = Dialog.Accept(Below(2) == 0);
    if (!message.empty()) Log("  file dialog said: " + Narrow(message));
    if (!Dialog.Closed()) {
      Log("  file dialog still open: cancelled");
      Dialog.Cancel();
    }
  });
}

TMenuItem* TProgramWalk::AnswerPopup(TPopupMenu* Menu) {
  if (Menu == nullptr || Below(4) == 0) {
    Log("  pop-up " + NameOf(Menu) + ": dismissed");
    return nullptr;
  }
  std::vector<TMenuItem*> items;
  const auto walk = [&](auto& self, TMenuItem* Parent) -> void {
    for (Integer i = 0; i < Parent->Count(); ++i) {
      TMenuItem* item = Parent->Items(i);
      if (!item->Visible() || !item->Enabled() || item->IsLine()) continue;
      if (item->Count() > 0) self(self, item);
      else if (!Refused(item->Name(), item->Caption())) items.push_back(item);
    }
  };
  if (Menu->Items() != nullptr) walk(walk, Menu->Items());
  if (items.empty()) {
    Log("  pop-up " + NameOf(Menu) + ": nothing to choose");
    return nullptr;
  }
  TMenuItem* item = items[static_cast<size_t>(Below(static_cast<Integer>(items.size())))];
  Log("  pop-up " + NameOf(Menu) + ": " + NameOf(item) + " \"" + Narrow(item->Caption()) + "\"");
  return item;
}
