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

// The right a section needs; 0 for none.
Integer SectionRight(Integer Section) {
  if (Section >= 1 && Section <= 14) return Section;
  if (Section >= 20 && Section <= 23) return 10;
  return 0;
}

}  // namespace

WideString Tdm::GetSectionURL(Integer Section) {
  return Section >= 0 && Section < SectionCount ? WideString(SectionURLs[Section]) : WideString();
}

void Tdm::HideSectionForm(Integer Section) {
  if (Section < 0 || Section > 13) return;
  if (TSectionWindow* window = SectionForms[static_cast<size_t>(Section)]) window->HideAndDisable();
}

void Tdm::SwitchToSection(Integer Section) {
  if (Section > 23) return;
  if (!FSignIn.SignedIn) {
    Section = 0;
  } else if (const Integer right = SectionRight(Section); right != 0 && !FSignIn.HasRight(right)) {
    return;
  }
  const UInt64 now = MonotonicSeconds ? MonotonicSeconds() : GetTickCount64() / 1000;
  TSectionWindow* vault = SectionForms[SectionVault];
  if (CurrentSection == SectionVault && vault != nullptr) {
    VaultLeaveTime = now;
    if (Settings.VaultLockAlways) vault->Lock();
  }
  if (Section == SectionVault && vault != nullptr && Settings.VaultLockTimed &&
      now - VaultLeaveTime >= static_cast<UInt64>(Settings.VaultTimeout_value))
    vault->Lock();
  CurrentSection = Section;
  const Integer shown = Table("Folders").GetActive() ? Section : 0;
  const WideString url = GetSectionURL(shown);
  if (Browsers == nullptr) return;
  const std::vector<TSectionBrowser*> windows = Browsers->Windows();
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
  if (!browser->FindTab(shown, false))
    browser->AddTab(url, true);
  else
    browser->Navigate(url);
}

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
  ProcessMessages();
}

void Tdm::RefreshMailStatus(const WideString& Text) { SetMailStatusText(Text); }

void Tdm::ClearMailStatusText() {
  FMailStatusText.clear();
  RepaintMailHeader();
}
