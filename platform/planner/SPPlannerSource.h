// The year planner's items and the source that holds them. Window-free: a
// grid registers itself as a link and hears of every change; the program
// hears through the source's events.
//
// A change made between BeginUpdate and EndUpdate reaches the links once,
// when the outermost EndUpdate runs, so a whole load is laid out and painted
// once.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/rtl/Classes.h"
#include "platform/rtl/DateTime.h"
#include "platform/vcl/Graphics.h"

class TSPPlannerSource;

// One bar of the planner. Colour 0..15 picks event-type entry Colour + 1
// (its bar and text colours); any other value is the bar colour itself.
class TSPPlanItem {
public:
  explicit TSPPlanItem(TSPPlannerSource* Source) : FSource(Source) {}
  TSPPlanItem(const TSPPlanItem&) = delete;
  TSPPlanItem& operator=(const TSPPlanItem&) = delete;

  TSPPlannerSource* Source() const noexcept { return FSource; }

  const AnsiString& Tag() const noexcept { return FTag; }
  void SetTag(const AnsiString& Value);
  const WideString& Text() const noexcept { return FText; }
  void SetText(const WideString& Value);
  TDateTime StartDate() const noexcept { return FStartDate; }
  void SetStartDate(TDateTime Value);
  // Exclusive: the moment after the item.
  TDateTime EndDate() const noexcept { return FEndDate; }
  void SetEndDate(TDateTime Value);
  TColor Color() const noexcept { return FColor; }
  void SetColor(TColor Value);
  bool AllDay() const noexcept { return FAllDay; }
  void SetAllDay(bool Value);
  bool Private() const noexcept { return FPrivate; }
  void SetPrivate(bool Value);
  Integer RecordId() const noexcept { return FRecordId; }
  void SetRecordId(Integer Value);

private:
  void Changed();

  TSPPlannerSource* FSource;
  AnsiString FTag;
  WideString FText;
  TDateTime FStartDate = 0;
  TDateTime FEndDate = 0;
  TColor FColor = 0;
  bool FAllDay = false;
  bool FPrivate = false;
  Integer FRecordId = -1;
};

// What a grid hears of its source.
class TSPPlannerSourceLink {
public:
  virtual ~TSPPlannerSourceLink() = default;
  // The items changed (added, removed, moved, recoloured): lay out again.
  virtual void SourceChanged() = 0;
  // The item is about to be freed; forget every pointer to it.
  virtual void ItemRemoved(TSPPlanItem* Item) = 0;
  // The source is going away.
  virtual void SourceDestroyed() = 0;
};

using TSPPlanItemEvent = std::function<void(TObject* Sender, TSPPlanItem* Item)>;

class TSPPlannerSource : public TComponent {
  VX_CLASS(TSPPlannerSource, TComponent)
  explicit TSPPlannerSource(TComponent* AOwner);
  ~TSPPlannerSource() override;

  // A new item at the end of the list (the source owns it).
  TSPPlanItem* Add();
  // Raises OnItemDelete with the item, then frees it. An item of another
  // source, or none, is ignored.
  void Delete(TSPPlanItem* Item);
  // Frees every item without raising OnItemDelete.
  void Clear();
  Integer Count() const noexcept { return static_cast<Integer>(FItems.size()); }
  TSPPlanItem* Items(Integer Index) const { return FItems.at(static_cast<std::size_t>(Index)).get(); }
  Integer IndexOf(const TSPPlanItem* Item) const;

  void BeginUpdate() noexcept { ++FUpdateCount; }
  void EndUpdate();
  bool Updating() const noexcept { return FUpdateCount > 0; }

  // Raised by a grid after the user moved, resized or retyped a bar.
  void ItemSaved(TSPPlanItem* Item);

  void AddLink(TSPPlannerSourceLink* Link);
  void RemoveLink(TSPPlannerSourceLink* Link);

  // The user moved, resized or retyped the item on a grid.
  TSPPlanItemEvent OnItemSave;
  // The item is removed through Delete (raised before it is freed).
  TSPPlanItemEvent OnItemDelete;
  // A field of the item changed.
  TSPPlanItemEvent OnItemChange;
  // The list or an item changed (once per update bracket).
  TNotifyEvent OnSourceChange;

private:
  friend class TSPPlanItem;
  void ItemChanged(TSPPlanItem* Item);
  void Changed();

  std::vector<std::unique_ptr<TSPPlanItem>> FItems;
  std::vector<TSPPlannerSourceLink*> FLinks;
  Integer FUpdateCount = 0;
  bool FPending = false;
};
