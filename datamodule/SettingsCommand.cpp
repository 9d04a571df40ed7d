// "Settings and Preferences": the settings dialog filled from the settings
// the data module and the theme palette hold, read back after "&OK" through
// the binding table, the changes applied to the running windows and every
// setting saved.
#include <cmath>

#include "controls/PlixControls.h"
#include "datamodule/MakerAddresses.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/SettingBindings.h"
#include "datamodule/SettingsDialog.h"
#include "datamodule/uDM.h"
#include "datamodule/utils/vx_shell.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/FilePaths.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unicode.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/ExtCtrls.h"

namespace {

// A floor applied after the binding's own range: 2 minutes read back become 300000 ms, not 120000.
constexpr Integer LeastMailCheckMs = 300000;

// "hh:nn" of the time of day of a date-time value, and back (false for a
// text that is no time).
WideString TimeText(double Value) {
  // Taking off the floor drops the whole days, so only the part of the day from 0 up to 1 is left.
  double fraction = Value - std::floor(Value);
  // Rounding can reach 1440 just before midnight, and the remainder turns that into 00:00. For
  // example 0.75 gives 1080 minutes, "18:00", while 0.9999 rounds to 1440 and gives "00:00".
  Integer minutes = static_cast<Integer>(std::lround(fraction * 24 * 60)) % (24 * 60);
  char text[8];
  std::snprintf(text, sizeof text, "%02d:%02d", minutes / 60, minutes % 60);
  return AnsiToWide(text);
}
bool ParseTime(const WideString& Text, double& Value) {
  const AnsiString t = Trim(UTF8Encode(Text));
  unsigned h = 0, m = 0;
  char rest = 0;
  // The trailing %c is there to catch extra characters: "7:30" converts two items and passes,
  // "7:30x" converts three and is refused. Value is written only after this test, so a refused
  // text leaves the caller's variable unset.
  if (std::sscanf(t.c_str(), "%u:%u%c", &h, &m, &rest) != 2 || h > 23 || m > 59) return false;
  // The result is a fraction of a day without a date: "06:00" gives 360 / 1440 = 0.25.
  Value = (h * 60.0 + m) / (24 * 60);
  return true;
}

// The values the dialog applies while it is open, to put back after
// "&Cancel".
struct TLiveValues {
  // A live control writes its setting at once, so each such setting needs a member here, a value
  // in the initialiser of "before" and a line in the Cancel branch. That initialiser goes by
  // position: swapping two members of one type would swap their values without an error.
  WideString FontName, MenuFontName, SearchName, SearchURL, Currency;
  Integer FontSize, MenuFontSize, Color, Tint, AltRowTint;
  bool PrettyURLinput;
};

}  // namespace

// ---- the dialog's controls from the settings and back -------------------------

void Tdm::FillSettingsControl(TSettingsDialog& Dialog, const TSettingBinding& B) {
  // A binding whose control the dialog does not have is passed over, here and when reading back,
  // so its setting stays as it is.
  TSettingControl* c = Dialog.Control(B.Control);
  if (c == nullptr) return;
  // The field stays null for bindings without one, so their conversions must return from the
  // switch below before anything uses the pointer.
  void* field = B.Field != nullptr ? B.Field(*this) : nullptr;
  switch (B.Conversion) {
    case cvRecentListPath: c->SetValue(mruDatabases->HidePathExtension() ? 1 : 0); return;
    case cvAutoRefreshAction: c->SetValue(actAutoRefreshCalendar->Checked() ? 1 : 0); return;
    case cvSecondsToMs:
    // The division drops the remainder: 2500 ms show as 2 and are read back as 2000.
    case cvSecondsOfMs: c->SetValue(*static_cast<Integer*>(field) / 1000); return;
    case cvMinutesToMs: c->SetValue(*static_cast<Integer*>(field) / 60000); return;
    case cvTaskOverlay: c->SetValue(*static_cast<Integer*>(field) == 2 ? 1 : 0); return;
    case cvJournalSortField: {
      const Integer v = *static_cast<Integer*>(field);
      // The direction is folded away here and shown by the order group: 4 (date down) selects 3 in
      // this group and 1 in the other.
      c->SetValue(v == 3 || v == 4 ? 3 : v == 1 || v == 2 ? 1 : 0);
      return;
    }
    case cvJournalSortOrder: {
      // Read from Settings directly because this binding has no field. With no sorting (0) neither
      // direction is selected.
      const Integer v = Settings.JournalsTreeSortFieldOrder;
      c->SetValue(v == 1 || v == 3 ? 0 : v == 2 || v == 4 ? 1 : -1);
      return;
    }
    case cvOneOfBooleans: {
      Integer chosen = -1;
      // The first Boolean that is set wins. If several are set, the later ones are not shown, and
      // reading the choice back clears them.
      for (std::size_t i = 0; i < B.Fields.size(); ++i)
        if (*static_cast<bool*>(B.Fields[i](*this))) {
          chosen = static_cast<Integer>(i);
          break;
        }
      c->SetValue(chosen);
      return;
    }
    case cvHotKeyText: c->SetValue(TextToHotKey(*static_cast<WideString*>(field))); return;
    case cvStartURL: {
      const WideString& url = *static_cast<WideString*>(field);
      c->SetText(url.empty() ? UTF8Decode(MakerWebAddress) : url);
      return;
    }
    case cvPlain:
    // Both are shown unchanged, by kind and type below; the font size differs only when it is read
    // back.
    case cvFontSize: break;
  }
  // These two kinds carry a second text in the hint, so they are handled before the switch on the
  // type, which would set the caption alone.
  if (B.Kind == skSearchEngine) {
    c->SetText(Settings.DefaultSearchEngine_Name);
    c->SetHint(Settings.DefaultSearchEngine_URL);
    return;
  }
  if (B.Kind == skSoundChooser) {
    const WideString& path = *static_cast<WideString*>(field);
    c->SetHint(path);
    AnsiString name = ExtractFileName(UTF8Encode(path));
    // Only the last extension goes: "ding.wav" shows as "ding" and "a.b.wav" as "a.b". A name
    // whose only dot comes first keeps it, as it would otherwise be empty.
    if (const auto dot = name.rfind('.'); dot != AnsiString::npos && dot > 0) name.erase(dot);
    c->SetText(path.empty() ? WideString(u"Choose Sound") : UTF8Decode(name));
    return;
  }
  switch (B.Type) {
    case stBoolean: c->SetValue(*static_cast<bool*>(field) ? 1 : 0); break;
    case stInteger: c->SetValue(*static_cast<Integer*>(field)); break;
    case stText:
    case stPath: c->SetText(*static_cast<WideString*>(field)); break;
    case stFloat: c->SetText(TimeText(*static_cast<double*>(field))); break;
    case stDateTime: c->SetText(TimeText(*static_cast<TDateTime*>(field))); break;
    case stList: break;
  }
}

// The reverse of FillSettingsControl, run for one binding on a live change and for the whole table
// after OK. It writes straight into the settings, so a value that is refused simply leaves the
// earlier one standing.
void Tdm::ReadSettingsControl(TSettingsDialog& Dialog, const TSettingBinding& B) {
  TSettingControl* c = Dialog.Control(B.Control);
  if (c == nullptr) return;
  void* field = B.Field != nullptr ? B.Field(*this) : nullptr;
  // A range counts only when Max is above Min; the defaults of 0 and 0 mean that no limit is set.
  const auto clamped = [&B](Integer V) { return B.Max > B.Min ? std::clamp(V, B.Min, B.Max) : V; };
  switch (B.Conversion) {
    case cvRecentListPath: mruDatabases->SetHidePathExtension(c->Value() != 0); return;
    case cvAutoRefreshAction:
      Settings.AutoRefreshCalendar = c->Value() != 0;
      actAutoRefreshCalendar->SetChecked(Settings.AutoRefreshCalendar);
      return;
    case cvSecondsToMs: {
      const Integer ms = clamped(c->Value()) * 1000;
      *static_cast<Integer*>(field) = ms;
      for (TSettingField other : B.Fields) *static_cast<Integer*>(other(*this)) = ms;
      return;
    }
    case cvSecondsOfMs: *static_cast<Integer*>(field) = clamped(c->Value()) * 1000; return;
    case cvMinutesToMs: {
      Integer ms = clamped(c->Value()) * 60000;
      if (ms < LeastMailCheckMs) ms = LeastMailCheckMs;
      *static_cast<Integer*>(field) = ms;
      // The running timer gets the same raised value as the field, so the two agree without a
      // restart.
      MailCheckerTimer->SetInterval(static_cast<Cardinal>(ms));
      return;
    }
    case cvFontSize: {
      const Integer size = c->Value();
      if (size >= 1 && size <= 1000) *static_cast<Integer*>(field) = size;
      return;
    }
    case cvTaskOverlay: *static_cast<Integer*>(field) = c->Value() != 0 ? 2 : 1; return;
    case cvJournalSortField: {
      // One setting is put together from two groups: date (3) with order 1 gives 4, with any other
      // order 3. Name (1) gives 2 or 1 in the same way, and any other field choice gives 0
      // whatever the order says.
      TSettingControl* order = Dialog.Control("rgJournalSortOrder");
      const bool descending = order != nullptr && order->Value() == 1;
      const Integer by = c->Value();
      *static_cast<Integer*>(field) = by == 3 ? (descending ? 4 : 3) : by == 1 ? (descending ? 2 : 1) : 0;
      return;
    }
    // Nothing to do: the field group's binding has read this group too, and there is no field here
    // to write to.
    case cvJournalSortOrder: return;
    case cvOneOfBooleans: {
      // Whether -1 is a real choice shows in the counts. Three Booleans with four choices leave
      // one choice for "none of them", so -1 clears all three; with three choices -1 can only mean
      // that nothing is selected.
      const Integer chosen = c->Value();
      // No choice at all leaves the Booleans as they are.
      if (chosen < -1 || (chosen == -1 && B.Choices.size() == B.Fields.size())) return;
      for (std::size_t i = 0; i < B.Fields.size(); ++i)
        *static_cast<bool*>(B.Fields[i](*this)) = static_cast<Integer>(i) == chosen;
      return;
    }
    case cvHotKeyText: *static_cast<WideString*>(field) = HotKeyToText(static_cast<Word>(c->Value())); return;
    // A text of blanks is stored as empty, which shows the home page again at the next fill.
    case cvStartURL: *static_cast<WideString*>(field) = Trim(c->Text()); return;
    case cvPlain: break;
  }
  if (B.Kind == skSearchEngine) {
    Settings.DefaultSearchEngine_Name = c->Text();
    Settings.DefaultSearchEngine_URL = c->Hint();
    return;
  }
  if (B.Kind == skSoundChooser) {
    *static_cast<WideString*>(field) = c->Hint();
    return;
  }
  switch (B.Type) {
    case stBoolean: *static_cast<bool*>(field) = c->Value() != 0; break;
    case stInteger:
      // A group without a choice keeps the setting.
      if (B.Kind == skRadioGroup && c->Value() == -1 && B.Choices.size() > 0) {
        // A value of -1 is ambiguous: it is stored if one of the listed choices stands for -1,
        // otherwise it means no selection and the field is kept.
        bool stands = false;
        for (const TSettingChoice& choice : B.Choices) stands = stands || choice.Value == -1;
        if (!stands) break;
      }
      *static_cast<Integer*>(field) = B.Kind == skSpinEdit ? clamped(c->Value()) : c->Value();
      break;
    case stText:
    case stPath: *static_cast<WideString*>(field) = c->Text(); break;
    case stFloat: {
      double v;
      if (ParseTime(c->Text(), v)) *static_cast<double*>(field) = v;
      break;
    }
    case stDateTime: {
      double v;
      // Only the time is stored; a date part the field held before is replaced by day 0.
      if (ParseTime(c->Text(), v)) *static_cast<TDateTime*>(field) = v;
      break;
    }
    case stList: break;
  }
}

// ---- the command ---------------------------------------------------------------

void Tdm::SettingsLiveChange(TSettingsDialog& Dialog, const TSettingBinding& B) {
  // The setting must be written first, since the branches below apply what Settings holds. They go
  // by control name, and a live control not named in them lands in the last branch, with the fonts
  // and colours.
  ReadSettingsControl(Dialog, B);
  const AnsiString name = B.Control;
  if (name == "cbPrettyURLinput") {
    ApplyFontsToAllForms();
  } else if (name == "speAltRowTint") {
    if (SettingsHooks.RepaintItemLists) SettingsHooks.RepaintItemLists();
  } else if (name == "edCurrencySymbol") {
    FormatSettings.CurrencyString = UTF8Encode(Settings.CurrencyString);
  } else if (name == "smSearchEngine") {
    // Taken as it is chosen; nothing else shows it.
  } else {
    // The fonts, the theme colour and the tint.
    MainThemeFontName = Settings.MainThemeFontName;
    MainThemeFontSize = Settings.MainThemeFontSize;
    MainThemeMenuFontName = Settings.MainThemeMenuFontName;
    MainThemeMenuFontSize = Settings.MainThemeMenuFontSize;
    MainThemeIconTintColor = Settings.MainThemeIconTintColor;
    // The colour and the tint both take the palette call, which is given the theme colour in
    // either case; the font controls take the other.
    if (name == "cpThemeColor" || name == "cpThemeTintColor") SetThemeColorPaletteColor(Settings.MainThemeColor);
    else ApplyFontsToAllForms();
  }
}

void Tdm::actSettingsExecute(TObject* Sender) {
  // Taken once, so that building the dialog, reading it back and applying the results all go by
  // the same answer.
  const bool databaseAndUser = VxOrg().GetConnected() && SignInState().SignedIn;
  // From here on each way out has to register the hot keys again, including the early return when
  // no dialog is made.
  if (SettingsHooks.UnregisterHotKeys) SettingsHooks.UnregisterHotKeys();
  std::unique_ptr<TSettingsDialog> dialog =
      CommandWindows != nullptr ? CommandWindows->CreateSettingsDialog(databaseAndUser) : nullptr;
  if (dialog == nullptr) {
    if (SettingsHooks.RegisterHotKeys) SettingsHooks.RegisterHotKeys();
    return;
  }
  // What the theme globals and the components hold now is what the dialog
  // shows.
  CollectProgramWideSettings();
  // Copied after the collecting above and before the dialog can change anything, so Cancel returns
  // to the state that was in force.
  const TLiveValues before{Settings.MainThemeFontName,
                           Settings.MainThemeMenuFontName,
                           Settings.DefaultSearchEngine_Name,
                           Settings.DefaultSearchEngine_URL,
                           Settings.CurrencyString,
                           Settings.MainThemeFontSize,
                           Settings.MainThemeMenuFontSize,
                           Settings.MainThemeColor,
                           Settings.MainThemeIconTintColor,
                           Settings.ListViewAltColorTint,
                           Settings.PrettyURLinput};
  // Some bindings point into these values, so they have to be read before the table is walked to
  // fill the controls.
  if (SettingsHooks.ReadAlertWindow) SettingsHooks.ReadAlertWindow(SettingsHooks.AlertWindow);

  // Filling stays switched on until the controls have their values, and the live handler is
  // attached only after the fill, so filling cannot apply settings through it.
  dialog->SetFilling(true);
  for (const TSettingBinding& b : SettingBindings()) FillSettingsControl(*dialog, b);
  dialog->UpdateHotKeyControls();
  if (TSettingControl* box = dialog->Control("cbCheckDefaultMailClient"))
    box->SetEnabled(SettingsHooks.UserIsAdministrator ? SettingsHooks.UserIsAdministrator() : IsUserAdministrator());
  const auto* component = dynamic_cast<const TComponent*>(Sender);
  // The sender's tag picks the first page, 1 to 26. A tag of 0 or one out of range leaves the
  // dialog on the page it opens with.
  if (component != nullptr && component->Tag() > 0 && component->Tag() < SettingsPageCount)
    dialog->ShowPage(static_cast<Integer>(component->Tag()));
  // The handler is kept by the dialog itself, so it holds a plain pointer; a shared or owning one
  // would tie the dialog to itself.
  TSettingsDialog* shown = dialog.get();
  dialog->OnLiveChange = [this, shown](const TSettingBinding& B) { SettingsLiveChange(*shown, B); };
  dialog->SetFilling(false);

  const bool ok = dialog->Execute();
  if (ok) {
    // Live bindings are read once more along with the rest. Without a database and user the
    // bindings that need them are skipped, so their settings keep their values.
    for (const TSettingBinding& b : SettingBindings())
      if (databaseAndUser || !b.DatabaseAndUser) ReadSettingsControl(*dialog, b);
    ApplyProgramWideSettings();
    if (databaseAndUser) {
      if (SettingsHooks.ApplyAlertWindow) SettingsHooks.ApplyAlertWindow(SettingsHooks.AlertWindow);
      if (SettingsHooks.ShowCurrentMessageAgain) SettingsHooks.ShowCurrentMessageAgain();
      if (SettingsHooks.SetReminderWindowOnTop) SettingsHooks.SetReminderWindowOnTop(Settings.AlarmOnTop);
      if (SettingsHooks.ApplyDateNavigators)
        SettingsHooks.ApplyDateNavigators(Settings.dnStartOfWeek, Settings.dnFirstWeekOfYear,
                                          Settings.dnShowWeekNumbers);
      if (SettingsHooks.ResortJournalTree) SettingsHooks.ResortJournalTree();
      if (SettingsHooks.ApplyFinanceTheme) SettingsHooks.ApplyFinanceTheme();
    }
  } else {
    // Cancel puts back what the open dialog already applied, so that a
    // cancelled dialog leaves the look as it was.
    Settings.MainThemeFontName = before.FontName;
    Settings.MainThemeMenuFontName = before.MenuFontName;
    Settings.DefaultSearchEngine_Name = before.SearchName;
    Settings.DefaultSearchEngine_URL = before.SearchURL;
    Settings.CurrencyString = before.Currency;
    Settings.MainThemeFontSize = before.FontSize;
    Settings.MainThemeMenuFontSize = before.MenuFontSize;
    Settings.MainThemeColor = before.Color;
    Settings.MainThemeIconTintColor = before.Tint;
    Settings.ListViewAltColorTint = before.AltRowTint;
    Settings.PrettyURLinput = before.PrettyURLinput;
    // Restoring the fields alone would not change the look: the program-wide values, fonts and
    // lists have to be applied again from them.
    ApplyProgramWideSettings();
    FThemePaletteColor = Settings.MainThemeColor;
    ApplyFontsToAllForms();
    if (SettingsHooks.RepaintItemLists) SettingsHooks.RepaintItemLists();
  }
  // The dialog is gone before the hot keys come back, after OK and Cancel alike.
  dialog.reset();
  if (SettingsHooks.RegisterHotKeys) SettingsHooks.RegisterHotKeys();
  // A cancelled dialog ends here, with nothing saved.
  if (!ok) return;

  const bool administrator =
      SettingsHooks.UserIsAdministrator ? SettingsHooks.UserIsAdministrator() : IsUserAdministrator();
  if (administrator && Settings.CheckDefaultMessagesClient) RegisterDefaultMailClient();
  if (SettingsHooks.ApplyTasksTheme) SettingsHooks.ApplyTasksTheme();
  if (CommandWindows != nullptr)
    for (TItemEditorWindow* editor : CommandWindows->ItemEditors())
      if (editor->EditorKind() == ekTask) editor->ShowCustomDateLabel(Settings.TaskCustomDateLabel);
  if (JotletWindows != nullptr)
    for (TJotletWindow* window : JotletWindows->OpenWindows()) window->SetAlwaysOnTop(Settings.JotletAlwaysOnTop);
  // Saved last, once the new values have been applied to the open windows.
  SaveSettings();
}
