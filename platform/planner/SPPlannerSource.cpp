/*
 * Keeps a list of planner items and passes on changes to them. A setter that really alters its
 * field calls ItemChanged on the owning source, which raises OnItemChange and then goes through
 * Changed to the links and OnSourceChange. An open update bracket stops Changed short and only
 * marks the news as pending, and the EndUpdate that closes the bracket delivers it. Links are held
 * as plain pointers that the source does not own, so a link has to leave through RemoveLink before
 * it dies.
 */
#include "platform/planner/SPPlannerSource.h"

#include <algorithm>

// ---- TSPPlanItem -------------------------------------------------------------

namespace {

template <class T>
bool Assign(T& Field, const T& Value) {
  if (Field == Value) return false;
  Field = Value;
  return true;
}

}  // namespace

void TSPPlanItem::Changed() {
  if (FSource != nullptr) FSource->ItemChanged(this);
}

void TSPPlanItem::SetTag(const AnsiString& Value) {
  if (Assign(FTag, Value)) Changed();
}
void TSPPlanItem::SetText(const WideString& Value) {
  if (Assign(FText, Value)) Changed();
}
void TSPPlanItem::SetStartDate(TDateTime Value) {
  if (Assign(FStartDate, Value)) Changed();
}
void TSPPlanItem::SetEndDate(TDateTime Value) {
  if (Assign(FEndDate, Value)) Changed();
}
void TSPPlanItem::SetColor(TColor Value) {
  if (Assign(FColor, Value)) Changed();
}
void TSPPlanItem::SetAllDay(bool Value) {
  if (Assign(FAllDay, Value)) Changed();
}
void TSPPlanItem::SetPrivate(bool Value) {
  if (Assign(FPrivate, Value)) Changed();
}
void TSPPlanItem::SetRecordId(Integer Value) {
  if (Assign(FRecordId, Value)) Changed();
}

// ---- TSPPlannerSource --------------------------------------------------------

TSPPlannerSource::TSPPlannerSource(TComponent* AOwner) : TComponent(AOwner) {}

TSPPlannerSource::~TSPPlannerSource() {
  Destroying();
  // The links may unregister themselves while hearing it.
  const std::vector<TSPPlannerSourceLink*> links = FLinks;
  // The list is empty before the first call, so a link that calls RemoveLink from SourceDestroyed
  // finds nothing to erase, and the loop runs on over its own copy.
  FLinks.clear();
  for (TSPPlannerSourceLink* link : links) link->SourceDestroyed();
}

TSPPlanItem* TSPPlannerSource::Add() {
  FItems.push_back(std::make_unique<TSPPlanItem>(this));
  Changed();
  return FItems.back().get();
}

Integer TSPPlannerSource::IndexOf(const TSPPlanItem* Item) const {
  for (std::size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i].get() == Item) return static_cast<Integer>(i);
  return -1;
}

void TSPPlannerSource::Delete(TSPPlanItem* Item) {
  if (IndexOf(Item) < 0) return;
  if (OnItemDelete) OnItemDelete(this, Item);
  // The handler may have deleted it already, or cleared the source.
  const Integer index = IndexOf(Item);
  if (index < 0) return;
  for (TSPPlannerSourceLink* link : std::vector<TSPPlannerSourceLink*>(FLinks)) link->ItemRemoved(Item);
  FItems.erase(FItems.begin() + index);
  Changed();
}

void TSPPlannerSource::Clear() {
  if (FItems.empty()) return;
  for (const auto& item : FItems)
    for (TSPPlannerSourceLink* link : std::vector<TSPPlannerSourceLink*>(FLinks)) link->ItemRemoved(item.get());
  FItems.clear();
  Changed();
}

void TSPPlannerSource::EndUpdate() {
  if (FUpdateCount == 0) return;
  // With two nested BeginUpdate calls the first EndUpdate takes the count from 2 to 1 and stays
  // silent; the second reaches 0 and sends one notice, or none if nothing changed in between.
  if (--FUpdateCount == 0 && FPending) Changed();
}

void TSPPlannerSource::ItemSaved(TSPPlanItem* Item) {
  if (IndexOf(Item) >= 0 && OnItemSave) OnItemSave(this, Item);
}

void TSPPlannerSource::AddLink(TSPPlannerSourceLink* Link) {
  if (Link != nullptr && std::find(FLinks.begin(), FLinks.end(), Link) == FLinks.end()) FLinks.push_back(Link);
}

void TSPPlannerSource::RemoveLink(TSPPlannerSourceLink* Link) {
  FLinks.erase(std::remove(FLinks.begin(), FLinks.end(), Link), FLinks.end());
}

void TSPPlannerSource::ItemChanged(TSPPlanItem* Item) {
  // OnItemChange comes at once for each altered field, even inside an update bracket; only the
  // notice sent by Changed waits.
  if (OnItemChange) OnItemChange(this, Item);
  Changed();
}

void TSPPlannerSource::Changed() {
  if (FUpdateCount > 0) {
    FPending = true;
    return;
  }
  FPending = false;
  for (TSPPlannerSourceLink* link : std::vector<TSPPlannerSourceLink*>(FLinks)) link->SourceChanged();
  if (OnSourceChange) OnSourceChange(this);
}
