#include "datamodule/SingleInstance.h"

#include <memory>

#include "controls/plixRegistry.h"
#include "platform/rtl/FilePaths.h"
#include "platform/rtl/Strings.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/InstanceChannel.h"
#include "platform/vcl/WinApi.h"
#include "platform/win/CommandLine.h"
#include "platform/win/NamedMutex.h"

namespace {

constexpr const char* InstanceName = "Vellumix12";

TNamedMutex& InstanceMutex() {
  static TNamedMutex mutex;
  return mutex;
}

std::unique_ptr<TInstanceChannel>& Channel() {
  static std::unique_ptr<TInstanceChannel> channel;
  return channel;
}

// The first top-level window of this program whose caption holds Fragment.
TCustomForm* FindFormByCaption(const WideString& Fragment) {
  for (Integer i = 0; Screen != nullptr && i < Screen->FormCount(); ++i)
    if (Screen->Forms(i)->Caption().find(Fragment) != WideString::npos) return Screen->Forms(i);
  return nullptr;
}

// What the running copy does on a knock: the MiniBar gets the message, or,
// when there is none yet (or no longer), the hand-over is lost unremarked.
void DeliverHandOver() {
  if (TCustomForm* miniBar = FindFormByCaption(UTF8Decode(MiniBarCaption)))
    miniBar->Perform(WM_SECOND_INSTANCE, 0, 0);
}

}  // namespace

AnsiString HandOverText() {
  AnsiString text;
  for (Integer i = 1; i <= ParamCount(); ++i) text += ParamStr(i) + " ";
  return text;
}

bool IsFirstInstance(const AnsiString& SettingsFile, const AnsiString& Folder) {
  {
    TplixRegistry store(SettingsFile);
    store.OpenKey("App", true);
    store.WriteString("LastParams", HandOverText());
    store.CloseKey();
    store.Close();
  }
  const AnsiString folder = Folder.empty() ? UserRuntimeFolder() : Folder;
  bool alreadyExists = false;
  if (!InstanceMutex().Create(InstanceName, alreadyExists, folder)) {
    // A lock that cannot be taken for another reason counts as a running
    // copy: two copies on one database are worse than none.
    if (!folder.empty()) TInstanceChannel::Knock(IncludeTrailingPathDelimiter(folder) + InstanceName + ".socket");
    return false;
  }
  Channel() = std::make_unique<TInstanceChannel>();
  // Without a channel the copy still runs; later starts then end without
  // being heard, as they do while no MiniBar exists.
  Channel()->Listen(IncludeTrailingPathDelimiter(folder) + InstanceName + ".socket", DeliverHandOver);
  return true;
}

void CloseInstanceMutex() {
  Channel().reset();
  InstanceMutex().Close();
}

bool HoldsInstanceMutex() { return InstanceMutex().Held(); }

TCustomForm* FindWindowByTitle(const WideString& Fragment) {
  TCustomForm* form = FindFormByCaption(Fragment);
  if (form != nullptr) form->BringToFront();
  return form;
}
