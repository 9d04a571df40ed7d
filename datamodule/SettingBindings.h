// The settings dialog's controls and the settings they edit: one binding
// per control, naming its page, kind, caption, choices, the field it fills
// from and reads back into, the conversion between the two, whether the
// dialog applies it while open and whether it is read back only with a
// database open and a user signed in. The settings command fills and reads
// the dialog by walking this table; the dialog builds its pages from it.
#pragma once

#include <span>

#include "datamodule/AppSettings.h"
#include "platform/rtl/Types.h"

class Tdm;

enum TSettingControlKind : Byte {
  skCheckBox,
  // A group of choices, each a caption and the value it stands for.
  skRadioGroup,
  // A number in Min ... Max.
  skSpinEdit,
  skEdit,
  // A font family name.
  skFontList,
  // A colour, chosen in the data module's colour dialog.
  skColorPicker,
  // A time of day ("hh:nn").
  skTimeEdit,
  // A key combination (a shortcut; 0 for none).
  skHotKey,
  // A menu of hot-key actions; its value is the chosen action's tag.
  skActionMenu,
  // The search engine menu: its caption the name, its hint the address.
  skSearchEngine,
  // A sound chooser: its caption the file's name, its hint the full path.
  skSoundChooser,
};

enum TSettingConversion : Byte {
  // The field's value as the control's.
  cvPlain,
  // Milliseconds shown as seconds; read back as seconds x 1000 into Field
  // and Field2.
  cvSecondsToMs,
  // Milliseconds shown as minutes; read back as minutes x 60000, at least
  // 300000, which the mail-check timer takes at once.
  cvMinutesToMs,
  // Milliseconds shown as seconds; read back as seconds x 1000.
  cvSecondsOfMs,
  // A size outside 1 ... 1000 is not taken.
  cvFontSize,
  // Checked = 2, unchecked = 1.
  cvTaskOverlay,
  // The two groups of "JournalsTreeSortFieldOrder" (0 none, 1 name up,
  // 2 name down, 3 date up, 4 date down): the field group reads both back.
  cvJournalSortField,
  cvJournalSortOrder,
  // A group over several Booleans: choice value i sets Fields[i] and
  // clears the others; -1 clears all.
  cvOneOfBooleans,
  // "None" or a shortcut text such as "Ctrl+Alt+K".
  cvHotKeyText,
  // The recent-databases list's path display (no field).
  cvRecentListPath,
  // The Checked state of actAutoRefreshCalendar, kept in the field too.
  cvAutoRefreshAction,
  // The start address: the maker's home page while the field is empty.
  cvStartURL,
};

struct TSettingChoice {
  const char16_t* Caption;
  Integer Value;
};

// The address of the value a binding edits: a field of Tdm::Settings or of
// the alert window's values Tdm::SettingsHooks.AlertWindow.
using TSettingField = void* (*)(Tdm&);

struct TSettingBinding {
  Integer Page;
  const char* Control;
  const char16_t* Caption;
  TSettingControlKind Kind;
  // stBoolean, stInteger, stText (or stPath), stFloat or stDateTime.
  TSettingType Type;
  // nullptr for cvOneOfBooleans, cvJournalSortOrder and cvRecentListPath.
  TSettingField Field;
  TSettingConversion Conversion = cvPlain;
  std::span<const TSettingChoice> Choices = {};
  // cvSecondsToMs: the second key; cvOneOfBooleans: the Booleans.
  std::span<const TSettingField> Fields = {};
  Integer Min = 0;
  Integer Max = 0;
  // Applied while the dialog is open (and put back after "&Cancel").
  bool Live = false;
  // Read back only with a database open and a user signed in.
  bool DatabaseAndUser = false;
};

// Every binding, page by page in the dialog's order.
std::span<const TSettingBinding> SettingBindings();
// The binding of a control name; nullptr for none.
const TSettingBinding* FindSettingBinding(const char* Control);

// The pages of the dialog (27) and their captions.
inline constexpr Integer SettingsPageCount = 27;
// The tree caption of a page ("" for the pages without a node) and, for
// the pages under another, its parent page (-1 for a top page).
struct TSettingsPage {
  const char16_t* Caption;
  Integer Parent;
  // Shown only with a database and a user; Right: also that right (0: none).
  bool DatabaseAndUser;
  Integer Right;
};
const TSettingsPage& SettingsPage(Integer Page);

// The hot-key actions: a tag's caption ("Choose an action" for 0 or any
// tag not listed) and the tags the action menus offer.
WideString HotKeyActionCaption(Integer Tag);
std::span<const Integer> HotKeyMenuTags();

// The key combination of a shortcut text ("Ctrl+Alt+K"); 0 for "None",
// an empty text or one that names no key.
Word TextToHotKey(const WideString& Text);
// "None" for 0.
WideString HotKeyToText(Word ShortCut);

// The search engines the settings dialog offers: each line of
// "WebResearch.txt" in DataFolder ("name address", split at the last
// blank; a line without one has an empty name), or the built-in ones when
// that file is missing.
struct TSearchEngine {
  WideString Name;
  WideString URL;
};
std::vector<TSearchEngine> SearchEngineList(const AnsiString& DataFolder);
