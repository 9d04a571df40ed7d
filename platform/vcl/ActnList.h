// Actions: user commands with an execute and an update handler, shared by the
// controls and menu items bound to them.
#pragma once

#include <functional>
#include <vector>

#include "platform/rtl/Classes.h"

class TCustomImageList;
class TActionList;

using TShortCut = Word;
// A shortcut from a virtual key and the modifier bits below.
constexpr TShortCut scShift = 0x2000, scCtrl = 0x4000, scAlt = 0x8000, scNone = 0;
constexpr TShortCut ShortCut(Word Key, TShortCut Modifiers) {
  return static_cast<TShortCut>((Key & 0xFF) | Modifiers);
}

using TActionEvent = std::function<void(TObject* Action, bool& Handled)>;

// A component of a pack above this layer that acts on shortcuts of its own
// (a toolbar item): a form offers it the keys its action lists left.
class TShortCutHandler {
public:
  // Acts when Key is the component's shortcut and it is enabled once
  // updated; true when it acted (the key is then used up).
  virtual bool IsShortCut(TShortCut Key) = 0;

protected:
  ~TShortCutHandler() = default;
};

// The shortcut of a key down: the virtual key with the modifiers held.
TShortCut ShortCutOfKey(Word Key, bool Shift, bool Ctrl, bool Alt);

class TBasicAction : public TComponent {
  VX_CLASS(TBasicAction, TComponent)
  explicit TBasicAction(TComponent* AOwner);
  ~TBasicAction() override;

  // Runs OnExecute; false when there is none.
  virtual bool Execute();
  // Runs OnUpdate; false when there is none.
  virtual bool Update();

  // Clients hear of every change of the action's properties.
  void RegisterClient(TComponent* Client, std::function<void()> Changed);
  void UnregisterClient(TComponent* Client);

  TNotifyEvent OnExecute;
  TNotifyEvent OnUpdate;

protected:
  void Change();

private:
  struct Client {
    TComponent* Component;
    std::function<void()> Changed;
  };
  std::vector<Client> FClients;
};

class TCustomAction : public TBasicAction {
  VX_CLASS(TCustomAction, TBasicAction)
  explicit TCustomAction(TComponent* AOwner);
  ~TCustomAction() override;

  // Updates first (the list's OnUpdate or the action's), then runs the
  // list's OnExecute or the action's own; nothing while disabled or hidden.
  bool Execute() override;
  // The list's OnUpdate first; the action's own when that does not handle it.
  bool Update() override;
  // A key with the action's shortcut was pressed: Execute (so it updates
  // first and runs only while enabled); true when it ran.
  virtual bool HandleShortCut();

  const WideString& Caption() const noexcept { return FCaption; }
  void SetCaption(const WideString& Value);
  bool Enabled() const noexcept { return FEnabled; }
  void SetEnabled(bool Value);
  bool Checked() const noexcept { return FChecked; }
  // Checking an action of a group unchecks the others of that group.
  void SetChecked(bool Value);
  bool Visible() const noexcept { return FVisible; }
  void SetVisible(bool Value);
  const WideString& Hint() const noexcept { return FHint; }
  void SetHint(const WideString& Value);
  Integer ImageIndex() const noexcept { return FImageIndex; }
  void SetImageIndex(Integer Value);
  TShortCut ShortCut() const noexcept { return FShortCut; }
  void SetShortCut(TShortCut Value);
  Integer GroupIndex() const noexcept { return FGroupIndex; }
  void SetGroupIndex(Integer Value) noexcept { FGroupIndex = Value; }
  bool AutoCheck() const noexcept { return FAutoCheck; }
  void SetAutoCheck(bool Value) noexcept { FAutoCheck = Value; }
  const WideString& Category() const noexcept { return FCategory; }
  void SetCategory(const WideString& Value) { FCategory = Value; }

  TActionList* ActionList() const noexcept { return FActionList; }
  void SetActionList(TActionList* Value);

  void Notification(TComponent* AComponent, TOperation Operation) override;

private:
  friend class TActionList;
  WideString FCaption;
  bool FEnabled = true;
  bool FChecked = false;
  bool FVisible = true;
  WideString FHint;
  Integer FImageIndex = -1;
  TShortCut FShortCut = 0;
  Integer FGroupIndex = 0;
  bool FAutoCheck = false;
  WideString FCategory;
  TActionList* FActionList = nullptr;
};

class TAction : public TCustomAction {
  VX_CLASS(TAction, TCustomAction)
  using TCustomAction::TCustomAction;
};

// A list of actions. Every OnUpdate of every list runs once the message
// queue is idle (see TApplication::OnIdle).
class TActionList : public TComponent {
  VX_CLASS(TActionList, TComponent)
  explicit TActionList(TComponent* AOwner);
  ~TActionList() override;

  Integer ActionCount() const noexcept { return static_cast<Integer>(FActions.size()); }
  TCustomAction* Actions(Integer Index) const { return FActions.at(static_cast<std::size_t>(Index)); }
  TCustomImageList* Images() const noexcept { return FImages; }
  void SetImages(TCustomImageList* Value);

  // Runs every action's update (the layer's idle step calls it).
  void UpdateActions();
  // The action with that shortcut, or nullptr.
  TCustomAction* FindShortCut(TShortCut Key) const;
  // The first action with that shortcut handles it; true when it ran (a
  // disabled one leaves the key to the control).
  bool IsShortCut(TShortCut Key);

  // Handlers of the whole list: setting Handled stops the action's own.
  TActionEvent OnExecute;
  TActionEvent OnUpdate;

  void Notification(TComponent* AComponent, TOperation Operation) override;

  // Every live action list, for the idle step.
  static const std::vector<TActionList*>& All();

private:
  friend class TCustomAction;
  void AddAction(TCustomAction* Action);
  void RemoveAction(TCustomAction* Action);

  std::vector<TCustomAction*> FActions;
  TCustomImageList* FImages = nullptr;
};
