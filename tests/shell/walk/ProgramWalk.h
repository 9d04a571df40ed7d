// A random walk through the running program's windows from a seed: it goes
// to sections by their tabs, runs enabled commands of the section window and
// the browser window (and now and then the data module's), types into the
// focused editor, clicks rows and controls, presses keys, resizes the
// window and moves the test clock. Every modal window a step opens is
// answered at random by one of its own buttons (or cancelled) and never
// left open; pop-up menus get a random item. Each step is printed before it
// runs, so the output of a crash or a sanitizer report ends with the steps
// that led to it; a step that does not come back within its time limit is
// reported as a hang with the step list, and the process ends. File dialogs
// get the walk's own files (the tests' fixtures among them) to open and a
// fresh name of its folder to save; now and then the database is closed and
// opened again from its file, and checked for damage and lost rows.
//
// The walk runs inside the program's message loop (Start, from the main
// window's creation) in the window layer's test mode, on the program's own
// database of its folder, filled with some items of each section first.
#pragma once

#include <atomic>
#include <chrono>
#include <map>
#include <cstdint>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/rtl/Types.h"

class TComponent;
class TControl;
class TCustomForm;
class TMenuItem;
class TPopupMenu;
class TTimer;
class TWinControl;

class TProgramWalk {
public:
  struct TOptions {
    uint32_t Seed = 1;
    Integer Steps = 300;
    // The folder of the program's run (its prints and records go there).
    std::string Folder;
    // A step that takes longer is a hang.
    Integer StepSeconds = 120;
  };
  explicit TProgramWalk(TOptions Options);
  ~TProgramWalk();
  TProgramWalk(const TProgramWalk&) = delete;
  TProgramWalk& operator=(const TProgramWalk&) = delete;

  // Called right after the main window is made: the walk begins once the
  // message loop runs and ends the program when its steps are done.
  void Start();
  // Whether the walk saw a fault it can tell from inside (a step that threw
  // out of the walk); crashes and sanitizer reports end the process.
  bool Failed() const noexcept { return FFailed; }
  // The exceptions that reached the application's handler, with their step.
  const std::vector<std::string>& Exceptions() const noexcept { return FExceptions; }

private:
  void Run();
  void AddFixtureItems();
  void Step(Integer Index);
  void Log(const std::string& Line);
  void Finish();

  // The step kinds.
  void GoToSection();
  void RunCommand();
  void ClickControl(bool Rows);
  void PressKey();
  void TypeText();
  void ResizeWindow();
  void AdvanceClock();
  void CloseWindow();
  // The database closed as a user closes it and opened again from its file:
  // it must open, every table must read whole, and every table must hold
  // the rows it held before the close (a difference is data lost).
  void ReopenDatabase(const char* Why);

  // Modal windows and pop-up menus.
  void QueueModalAnswer();
  // File dialogs: a file of the walk's own (texts, pages, cards, calendars,
  // delimited rows) to open, a new name in the run's folder to save, or
  // cancelled.
  void QueueFileAnswer();
  void WriteWalkFiles();
  // Whether the walk may give File to a save dialog: never the open
  // database's file nor a database beside it.
  bool SafeToWrite(const std::string& File) const;
  void AnswerModal(TCustomForm* Form);
  // A window the answer left open (a close refused by a question answered
  // "Cancel") is answered again once its loop runs on, a few times.
  void RecheckModal();
  TMenuItem* AnswerPopup(TPopupMenu* Menu);

  // What the steps choose from.
  TCustomForm* FrontWindow() const;
  std::vector<TComponent*> Commands();
  std::vector<TControl*> ShownControls(TWinControl* Root, bool RowsOnly) const;
  WideString RandomText();
  Integer Below(Integer Count);

  TOptions FOptions;
  std::mt19937 FRandom;
  std::unique_ptr<TTimer> FStarter;
  std::vector<TCustomForm*> FRecheckForms;
  std::map<TCustomForm*, Integer> FRecheckRounds;
  std::vector<std::string> FSteps;
  std::vector<std::string> FExceptions;
  std::mutex FStepsLock;
  Integer FStep = -1;
  Integer FPendingAnswers = 0;
  Integer FPendingFileAnswers = 0;
  Integer FSaves = 0;
  std::vector<std::string> FWalkFiles;
  // Where save dialogs write (a fresh name each time).
  std::string FOutFolder;
  Integer FReopens = 0;
  // The database open at the last step, opened again when a command has
  // closed it.
  WideString FLastDatabase;
  Integer FModalDepth = 0;
  bool FFailed = false;
  bool FFinished = false;
  bool FRecheckQueued = false;
  // Set from a window's seventh answer (it refused to close six times) to
  // the next step.
  bool FPreferDiscard = false;
  // The watchdog's view of the step running now.
  std::atomic<Integer> FWatchedStep{-1};
  std::atomic<std::chrono::steady_clock::rep> FStepStarted{0};
  std::atomic<bool> FDone{false};
  std::thread FWatchdog;
};
