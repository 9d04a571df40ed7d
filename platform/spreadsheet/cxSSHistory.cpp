/*
 * Moves steps between an undo and a redo stack, newest at the back, applying each on the way.
 * Changed comes last, so a listener that asks CanUndo or CanRedo sees both stacks settled.
 */
#include "platform/spreadsheet/cxSSHistory.h"

#include <utility>

void TcxSSHistory::Add(TcxSSHistoryStep step) {
  if (step.IsEmpty()) return;
  FUndo.push_back(std::move(step));
  FRedo.clear();
  Changed();
}

void TcxSSHistory::Undo() {
  if (FUndo.empty()) return;
  TcxSSHistoryStep step = std::move(FUndo.back());
  FUndo.pop_back();
  FApply(step, true);
  FRedo.push_back(std::move(step));
  Changed();
}

void TcxSSHistory::Redo() {
  if (FRedo.empty()) return;
  TcxSSHistoryStep step = std::move(FRedo.back());
  FRedo.pop_back();
  FApply(step, false);
  FUndo.push_back(std::move(step));
  Changed();
}

void TcxSSHistory::Clear() {
  if (FUndo.empty() && FRedo.empty()) return;
  FUndo.clear();
  FRedo.clear();
  Changed();
}
