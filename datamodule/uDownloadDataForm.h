// The download manager: downloads a list of URLs into the download cache,
// up to ten at a time, with each row's progress and the batch's counters.
// The HTML importer opens it modally in automatic mode (start at once, close
// with OK when every row is done); it can also be used by hand: select
// rows, Start, Stop, Close.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "controls/WinMagnetForm.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/AppFolders.h"

class TButton;
class TLabel;
class TSpTBXProgressBar;
class TTimer;
class TlcURLConnection;
class TMemoryStream;

// The record behind each row.
class TDownloadRow : public TVTNodeRecord {
public:
  Integer Queued = 0;
  AnsiString URL;
  AnsiString FileType;
  AnsiString LineText;
  AnsiString FileName;
  // 0 waiting, 1 finished, 2 downloading.
  Integer State = 0;
  AnsiString StatusText;
  AnsiString SizeText, ElapsedText, FinishText;
  Integer TotalSize = 0;
  Integer Received = 0;
  Cardinal FinishTick = 0;
  Integer Attempts = 0;
  // -1: no response; 0 while running.
  Integer ResponseCode = 0;
};

// The URL without a user name and password, for the log.
AnsiString URLWithoutCredentials(const AnsiString& URL);
// The proxy for Scheme from the environment ("http_proxy" for "http"): host
// and port (0 when it names none); false when none is set.
bool GetSystemProxyFor(const AnsiString& Scheme, AnsiString& Host, Integer& Port);

class TDownloadDataForm : public TWinMagnetForm {
  VX_CLASS(TDownloadDataForm, TWinMagnetForm)

  TDownloadDataForm(TComponent* AOwner, const TAppFolders& Folders);
  explicit TDownloadDataForm(TComponent* AOwner) : TDownloadDataForm(AOwner, TAppFolders::ForExecutable()) {}
  ~TDownloadDataForm() override;

  static constexpr Integer SlotCount = 10;
  // The columns in position order.
  enum TColumn : Integer {
    colNumber, colURL, colFilename, colType, colText, colProgress, colStatus, colSize, colElapsed, colFinish, colSpeed
  };

  TVirtualStringTree* vstDownloads;
  TSpTBXProgressBar* ProgressBar;
  TLabel* labTotNumOfItems;
  TLabel* labTotNumOfItemsDone;
  TLabel* labTotNumOfItemsToDo;
  TLabel* labBytesRecd;
  TLabel* labDuration;
  TLabel* labRemainingTime;
  TButton* btnStart;
  TButton* btnStop;
  TButton* btnClose;
  TTimer* Timer1;

  Integer Elapsed = 0;
  Cardinal StartTick = 0;
  Integer TotalBytes = 0;
  Integer Active = 0;
  Integer ItemCount = 0;
  Integer ToDo = 0;
  Integer DoneCount = 0;
  std::array<std::unique_ptr<TlcURLConnection>, SlotCount> Slots;
  AnsiString CacheFolder;
  bool AutoRun = false;
  AnsiString LastSavedFile;

  // The database log (Tdm.LogDatabaseMessage); nothing is logged without it.
  std::function<void(const WideString& Text)> LogMessage;

  void SetURLs(const std::vector<AnsiString>& Lines);
  void btnStartClick(TObject* Sender);
  void btnStopClick(TObject* Sender);
  void btnCloseClick(TObject* Sender);
  void Timer1Timer(TObject* Sender);
  void FormShow(TObject* Sender);
  void FormClose(TObject* Sender, TCloseAction& Action);
  void vstDownloadsGetText(TBaseVirtualTree* Sender, TVirtualNode* Node, TColumnIndex Column, TVSTTextType TextType,
                           WideString& CellText);
  void vstDownloadsBeforeCellPaint(TBaseVirtualTree* Sender, TCanvas* TargetCanvas, TVirtualNode* Node,
                                   TColumnIndex Column, TVTCellPaintMode CellPaintMode, const TRect& CellRect,
                                   TRect& ContentRect);
  void LoadSettings();
  void SaveSettings();
  void StartNext();
  void UpdateCounters();
  TDownloadRow* Row(TVirtualNode* Node) const;
  // The registry key of the window's values.
  static constexpr const char* SettingsKey = "Software\\Harlaxon Utils\\DownloadDataForm";

private:
  void DownloadDone(TObject* Sender, TMemoryStream* Data);
  void DownloadProgress(TObject* Sender);
  TDownloadRow* RowOfURL(const AnsiString& URL) const;
  void AbortAll();
  void Log(const AnsiString& Text);
  TAppFolders FFolders;
};
