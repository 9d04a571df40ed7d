// The history and downloads lists of the browser window's side panel: filled
// from "History.vxs", grown row by row as the engine's events record visits
// and downloads (every open browser window hears of each row), drawn with
// their day rows, sorted, filtered by the side panel's search box, and the
// commands of the side panel's menu over them.
#pragma once

#include <functional>

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Strings.h"

class TAction;
class TActionList;
class TBrowserForm;
class TCanvas;
class TPopupMenu;
class TVirtualNode;
class TVirtualStringTree;
struct TRect;
struct TSidePanelRow;

class TBrowserSideLists {
public:
  explicit TBrowserSideLists(TBrowserForm& Form);
  ~TBrowserSideLists();
  TBrowserSideLists(const TBrowserSideLists&) = delete;
  TBrowserSideLists& operator=(const TBrowserSideLists&) = delete;

  void FillHistoryList();
  void FillDownloadsList();
  // Always adds, under the day row of VisitTime.
  void UpdateHistoryRow(Integer Id, const WideString& Title, const WideString& URL, TDateTime VisitTime);
  // Replaces the row of the same StartDate, else adds one.
  void UpdateDownloadRow(Integer Id, const WideString& FileName, const WideString& URL, TDateTime StartDate,
                         Integer TotalSize, Integer FileSize, bool IsCancelled, bool IsComplete, Integer AvgSpeed);
  // The side panel's timer: the visible one of the two lists refilled.
  void RefillVisible();
  // The tabs list came in front: both lists hidden.
  void HideLists();
  void UpdateCommands();

  bool HistoryShown() const;
  bool DownloadsShown() const;

  TBrowserForm& Form;
  TVirtualStringTree* vstHistory = nullptr;
  TVirtualStringTree* vstDownloads = nullptr;
  TActionList* ActionListSide = nullptr;
  TAction *actHistory = nullptr, *actDownloads = nullptr, *actHistoryOpen = nullptr,
          *actHistoryOpenInNewTab = nullptr, *actHistoryOpenInNewWindow = nullptr, *actHistoryCopyURLs = nullptr,
          *actAddEntryToBookmarks = nullptr, *actHistoryShowDomain = nullptr, *actHistorySelectAll = nullptr,
          *actHistoryExpandAll = nullptr, *actHistoryCollapseAll = nullptr, *actRemoveHistoryEntry = nullptr,
          *actRemoveDownloadEntry = nullptr, *actRemoveWholeHistory = nullptr, *actRemoveAllDownloads = nullptr,
          *actLaunchFile = nullptr, *actOpenDestinationFolder = nullptr;
  TPopupMenu* pmSidePanel = nullptr;

private:
  TVirtualStringTree* MakeList(const char* Name, bool Downloads);
  // The shown one of the two lists, else nullptr.
  TVirtualStringTree* VisibleList() const;
  const TSidePanelRow* Row(TVirtualStringTree* List, TVirtualNode* Node) const;
  // The selected rows that are not day rows, in list order.
  std::vector<const TSidePanelRow*> SelectedRows(TVirtualStringTree* List) const;
  // The day row of Date's day, made when missing.
  TVirtualNode* DayNode(TVirtualStringTree* List, TDateTime Date);
  void Fill(TVirtualStringTree* List, bool Downloads);
  void SortList(TVirtualStringTree* List);
  void ShowList(TVirtualStringTree* List);
  void RemoveSelected(TVirtualStringTree* List, bool Downloads);
  void RemoveAll(TVirtualStringTree* List, bool Downloads);
  void AddToBookmarks();
  void LaunchFile();
  void DownloadCellPaint(TCanvas* Canvas, TVirtualNode* Node, Integer Column, const TRect& CellRect);
  TAction* NewAction(TAction*& Field, const char* Name, const char16_t* Caption, std::function<void()> Execute);
};
