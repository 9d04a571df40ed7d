// The edit history of a workbook: each edit is one step that undo and redo
// reverse exactly.
//
// A step records the cells it changed (each as it was and as it became),
// the page layouts it changed (caption, sizes, merged ranges) and, for page
// commands, the page list before and after. Undo puts back every "before",
// redo every "after"; the workbook applies them.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/spreadsheet/cxSSCell.h"

class TcxSSPage;

struct TcxSSCellChange {
  std::shared_ptr<TcxSSPage> Page;
  TcxSSCellKey Key = 0;
  std::optional<TcxSSCell> Before;  // nullopt: no cell
  std::optional<TcxSSCell> After;
};

struct TcxSSLayoutChange {
  std::shared_ptr<TcxSSPage> Page;
  TcxSSPageLayout Before;
  TcxSSPageLayout After;
};

struct TcxSSPagesChange {
  std::vector<std::shared_ptr<TcxSSPage>> Before;
  std::vector<std::shared_ptr<TcxSSPage>> After;
  Integer ActiveBefore = 0;
  Integer ActiveAfter = 0;
};

struct TcxSSHistoryStep {
  std::vector<TcxSSCellChange> Cells;
  std::vector<TcxSSLayoutChange> Layouts;
  std::optional<TcxSSPagesChange> Pages;

  bool IsEmpty() const { return Cells.empty() && Layouts.empty() && !Pages; }
};

class TcxSSHistory {
public:
  // Apply(step, undo) puts the step's "before" (undo) or "after" state back.
  using TApply = std::function<void(const TcxSSHistoryStep& step, bool undo)>;
  explicit TcxSSHistory(TApply apply) : FApply(std::move(apply)) {}

  // A new step; the redo list is dropped. An empty step is not kept.
  void Add(TcxSSHistoryStep step);
  bool CanUndo() const { return !FUndo.empty(); }
  bool CanRedo() const { return !FRedo.empty(); }
  Integer UndoCount() const { return static_cast<Integer>(FUndo.size()); }
  Integer RedoCount() const { return static_cast<Integer>(FRedo.size()); }
  // One step back or forward; nothing when there is none.
  void Undo();
  void Redo();
  void Clear();

  // After every change of what undo and redo can do.
  std::function<void()> OnChanged;

private:
  TApply FApply;
  std::vector<TcxSSHistoryStep> FUndo;
  std::vector<TcxSSHistoryStep> FRedo;
  void Changed() {
    if (OnChanged) OnChanged();
  }
};
