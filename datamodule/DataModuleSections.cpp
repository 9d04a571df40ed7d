// Switching between the section windows the browser windows host, and
// closing them.
#include "datamodule/PlixDBInterface.h"
#include "datamodule/uDM.h"
#include "platform/win/Kernel.h"

namespace {

// clang-format off
constexpr const char16_t* SectionURLs[SectionCount] = {
    u"vellumix://home", u"vellumix://calendar", u"vellumix://contacts", u"vellumix://tasks",
    u"vellumix://documents", u"vellumix://journal", u"vellumix://noteboard", u"vellumix://planner",
    u"vellumix://reports", u"vellumix://messages", u"vellumix://bookmarks", u"vellumix://vault",
    u"vellumix://finance", u"vellumix://resources", u"vellumix://search"};
// The order in which the section windows are closed (home first when asked).
constexpr Integer CloseOrder[] = {9, 3, 2, 1, 4, 5, 7, 6, 8, 10, 11, 13, 12};
// clang-format on

}  // namespace

// Gives the right a section demands, with 0 for none. Home needs none, finance (12) needs right
// 103, and 20 to 23 fall under the bookmarks right. Numbers outside these ranges also give 0.
Integer Tdm::SectionRight(Integer Section) {
  // By the rights catalogue: the section numbers and the right numbers
  // differ from the planner on.
  static constexpr Integer Rights[SectionCount] = {0, 1, 2, 3, 4, 5, 8, 6, 10, 9, 7, 11, 103, 12, 22};
  if (Section >= 0 && Section < SectionCount) return Rights[Section];
  if (Section >= 20 && Section <= 23) return RightAccessBookmarks;
  return 0;
}

// Numbers without an entry, such as 20 to 23, give an empty string.
WideString Tdm::GetSectionURL(Integer Section) {
  return Section >= 0 && Section < SectionCount ? WideString(SectionURLs[Section]) : WideString();
}

void Tdm::HideSectionForm(Integer Section) {
  if (Section < 0 || Section > 13) return;
  if (TSectionWindow* window = SectionForms[static_cast<size_t>(Section)]) window->HideAndDisable();
}

// Returns the section to show, or -1 when the user lacks the right, in which case no state has
// changed. Without a sign-in every request turns into home.
Integer Tdm::EnterSection(Integer Section) {
  if (!FSignIn.SignedIn) {
    Section = 0;
  } else if (const Integer right = SectionRight(Section); right != 0 && !FSignIn.HasRight(right)) {
    return -1;
  }
  // Seconds from a clock that only runs forward, so setting the system's time does not disturb the
  // vault's timeout.
  const UInt64 now = MonotonicSeconds ? MonotonicSeconds() : GetTickCount64() / 1000;
  TSectionWindow* vault = SectionForms[SectionVault];
  // The leave time is stamped before the timeout test below, so going from the vault to the vault
  // counts as no absence at all.
  if (CurrentSection == SectionVault && vault != nullptr) {
    VaultLeaveTime = now;
    if (Settings.VaultLockAlways) vault->Lock();
  }
  // With a timeout of 300, a vault left at second 1000 is locked on a return at 1300 but not at
  // 1299.
  if (Section == SectionVault && vault != nullptr && Settings.VaultLockTimed &&
      now - VaultLeaveTime >= static_cast<UInt64>(Settings.VaultTimeout_value))
    vault->Lock();
  CurrentSection = Section;
  return Table("Folders").GetActive() ? Section : 0;
}

void Tdm::SwitchToSection(Integer Section) {
  if (Section > 23) return;
  // The rights are settled before a window is touched, so a refusal leaves the browsers as they
  // were.
  const Integer shown = EnterSection(Section);
  if (shown < 0) return;
  const WideString url = GetSectionURL(shown);
  if (Browsers == nullptr) return;
  // The browser's tab activation then finds the section entered already.
  struct TSwitching {
    bool& Flag;
    explicit TSwitching(bool& F) : Flag(F) { Flag = true; }
    ~TSwitching() { Flag = false; }
  } switching(SwitchingSection);
  const std::vector<TSectionBrowser*> windows = Browsers->Windows();
  // An open tab of the section is preferred to a new one, whichever window holds it.
  for (auto it = windows.rbegin(); it != windows.rend(); ++it)
    if ((*it)->FindTab(shown, true)) {
      (*it)->ShowInFront();
      return;
    }
  if (!windows.empty()) {
    // The last one visited, the first of the screen's list, is the most
    // recently active.
    TSectionBrowser* recent = windows.front();
    recent->ShowInFront();
    recent->AddTab(url, true);
    return;
  }
  TSectionBrowser* browser = Browsers->NewWindow();
  if (browser == nullptr) return;
  browser->ShowInFront();
  // A new window may come with a tab of this section; that tab is then navigated instead of a
  // second one being added.
  if (!browser->FindTab(shown, false))
    browser->AddTab(url, true);
  else
    browser->Navigate(url);
}

// Closes the tab in one window at most, the first found from the end of the list.
void Tdm::CloseSectionTab(Integer Section) {
  if (Browsers == nullptr) return;
  const std::vector<TSectionBrowser*> windows = Browsers->Windows();
  for (auto it = windows.rbegin(); it != windows.rend(); ++it)
    if ((*it)->FindTab(Section, false)) {
      (*it)->CloseSectionTab(Section);
      return;
    }
}

bool Tdm::CloseSectionForms(bool IncludeHome) {
  std::vector<Integer> order;
  if (IncludeHome) order.push_back(0);
  order.insert(order.end(), std::begin(CloseOrder), std::end(CloseOrder));
  for (const Integer section : order) {
    TSectionWindow* window = SectionForms[static_cast<size_t>(section)];
    if (window == nullptr) continue;
    window->RequestClose();
    // A slot still filled after the request means the window did not close. The rest is then left
    // open and the caller told, though the windows closed before it stay closed.
    if (SectionForms[static_cast<size_t>(section)] != nullptr) return false;
    CloseSectionTab(section);
  }
  return true;
}

void Tdm::RepaintMailHeader() {
  if (TSectionWindow* mail = SectionForms[SectionMessages]) mail->RepaintSectionHeader();
}

void Tdm::SetMailStatusText(const WideString& Text) {
  FMailStatusText = Text;
  RepaintMailHeader();
  // Lets the new text be painted while a long mail task holds the thread. Other waiting events run
  // here too, so callers must be ready for their handlers.
  ProcessMessages();
}

void Tdm::RefreshMailStatus(const WideString& Text) { SetMailStatusText(Text); }

void Tdm::ClearMailStatusText() {
  FMailStatusText.clear();
  RepaintMailHeader();
}
