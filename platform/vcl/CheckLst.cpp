/*
 * Keeps a check state per list item in the flags of FItems and mirrors it to the boxes of the Qt
 * list widget. Code writes through SetState, which stores first and then updates the widget;
 * clicks come back through itemChanged, which stores the new state and raises OnClickCheck.
 * FSyncingChecks keeps the two directions apart: while it is set, the signal handler returns at
 * once.
 */
#include "platform/vcl/CheckLst.h"

#include <QListWidget>

#include "platform/vcl/Private.h"

namespace {
QListWidget* ListOf(const TWinControl* C) {
  return C->WindowImpl() != nullptr ? qobject_cast<QListWidget*>(C->WindowImpl()->Inner.data()) : nullptr;
}
Qt::CheckState ToQt(TCheckBoxState S) {
  return S == cbChecked ? Qt::Checked : S == cbGrayed ? Qt::PartiallyChecked : Qt::Unchecked;
}
}  // namespace

TCheckListBox::TCheckListBox(TComponent* AOwner) : TCustomListBox(AOwner) {}
TCheckListBox::~TCheckListBox() { Destroying(); }

TCheckBoxState TCheckListBox::State(Integer Index) const {
  return static_cast<TCheckBoxState>(FItems->Flags(Index));
}

void TCheckListBox::SetState(Integer Index, TCheckBoxState Value) {
  // The item's flags hold the lasting state, so this works without a window too.
  FItems->SetFlags(Index, Value);
  if (QListWidget* w = ListOf(this)) {
    FSyncingChecks = true;
    if (QListWidgetItem* i = w->item(Index)) i->setCheckState(ToQt(Value));
    FSyncingChecks = false;
  }
}

void TCheckListBox::SyncItems() {
  // Set before the base call, because changes to the widget's items emit itemChanged and would
  // pass for clicks.
  FSyncingChecks = true;
  TCustomListBox::SyncItems();
  if (QListWidget* w = ListOf(this))
    for (Integer i = 0; i < w->count() && i < FItems->Count(); ++i) {
      QListWidgetItem* item = w->item(i);
      item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
      item->setCheckState(ToQt(static_cast<TCheckBoxState>(FItems->Flags(i))));
    }
  FSyncingChecks = false;
}

void TCheckListBox::CreateWindowHandle(const TCreateParams& Params) {
  TCustomListBox::CreateWindowHandle(Params);
  QListWidget* w = ListOf(this);
  QObject::connect(w, &QListWidget::itemChanged, [this, w](QListWidgetItem* Item) {
    if (FSyncingChecks) return;
    const int i = w->row(Item);
    if (i < 0 || i >= FItems->Count()) return;
    const Qt::CheckState s = Item->checkState();
    TCheckBoxState st = s == Qt::Checked ? cbChecked : s == Qt::PartiallyChecked ? cbGrayed : cbUnchecked;
    // Without FAllowGrayed a partly checked box is stored as cbChecked.
    if (st == cbGrayed && !FAllowGrayed) st = cbChecked;
    FItems->SetFlags(i, st);
    vcl::Guarded([this] {
      if (OnClickCheck) OnClickCheck(this);
    });
  });
}
