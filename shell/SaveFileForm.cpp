/*
 * Lets the user choose a target file by browsing folders with std::filesystem. Prepare has to run
 * before the form is shown: it stores the options, splits the filter and opens the first folder.
 * ChangeFolder sets FFolder and has FillList rebuild the list from it and the chosen type's
 * patterns. Save resolves the typed name against FFolder, and only a name that passes its checks
 * reaches FFileName and closes the form with mrOk. Paths are held as narrow strings with "/" and
 * converted for the controls.
 */
#include "shell/SaveFileForm.h"

#include <algorithm>
#include <filesystem>

#include "controls/uluDynaMess.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unicode.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/WideStrings.h"

namespace fs = std::filesystem;

namespace {

// Folders in the list end with this mark; ".." goes up.
constexpr char16_t FolderMark = u'/';
// It ends with FolderMark, so the click handlers treat it as a folder.
constexpr const char16_t* UpEntry = u"../";

// Matches the pattern from p against the text from t, and both must be used up. For "a*.txt" and
// "ab.txt" the "a" matches, then the star tries ".txt" at "b", fails, tries it at "." and
// succeeds.
bool WildcardMatch(const WideString& Text, size_t t, const WideString& Pattern, size_t p) {
  while (p < Pattern.size()) {
    if (Pattern[p] == u'*') {
      while (p < Pattern.size() && Pattern[p] == u'*') ++p;
      // A star at the end takes whatever is left, even nothing.
      if (p == Pattern.size()) return true;
      for (size_t from = t; from <= Text.size(); ++from)
        if (WildcardMatch(Text, from, Pattern, p)) return true;
      return false;
    }
    // Pattern characters remain here, so running out of text is a failure; "?" also needs a
    // character to stand for.
    if (t == Text.size() || (Pattern[p] != u'?' && Pattern[p] != Text[t])) return false;
    ++t;
    ++p;
  }
  // Leftover text is a mismatch: "a.txt" does not match "a.txt.bak".
  return t == Text.size();
}

AnsiString WithSlash(const AnsiString& Folder) {
  // An empty folder becomes "/", the root.
  return !Folder.empty() && Folder.back() == '/' ? Folder : Folder + "/";
}

}  // namespace

bool TSaveFileForm::MatchesPatterns(const WideString& Name, const WideString& Patterns) {
  const WideString name = WideLowerCase(Name);
  size_t start = 0;
  // In "*.txt; *.doc" the first piece ends at 5 and the second starts at 6, with its blank trimmed
  // off. The last piece ends at the size, 12, so start becomes 13 and the loop stops. Empty pieces
  // are skipped, so an empty list matches no name.
  while (start <= Patterns.size()) {
    size_t end = Patterns.find(u';', start);
    if (end == WideString::npos) end = Patterns.size();
    const WideString pattern = WideLowerCase(Trim(Patterns.substr(start, end - start)));
    if (!pattern.empty() && WildcardMatch(name, 0, pattern, 0)) return true;
    start = end + 1;
  }
  return false;
}

TSaveFileForm::TSaveFileForm(TComponent* AOwner) : TWinMagnetForm(AOwner) {
  SetName("SaveFileForm");
  SetCaption(u"Save As");
  SetPosition(poScreenCenter);
  SetClientWidth(520);
  SetClientHeight(340);
  // The list grows in both directions when the form is resized. The rows below it stay at the
  // bottom edge, and their boxes stretch only in width.
  const TAnchors wide{akLeft, akTop, akRight};
  const TAnchors bottomWide{akLeft, akBottom, akRight};
  const TAnchors bottomLeft{akLeft, akBottom};
  const TAnchors bottomRight{akRight, akBottom};

  lblFolder = new TLabel(this);
  lblFolder->SetParent(this);
  lblFolder->SetBounds(12, 15, 80, 17);
  lblFolder->SetCaption(u"Save in:");
  edFolder = new TEdit(this);
  edFolder->SetParent(this);
  edFolder->SetBounds(96, 12, 412, 23);
  edFolder->SetReadOnly(true);
  edFolder->SetTabStop(false);
  edFolder->SetAnchors(wide);
  lstFiles = new TListBox(this);
  lstFiles->SetParent(this);
  lstFiles->SetBounds(12, 44, 496, 200);
  lstFiles->SetAnchors({akLeft, akTop, akRight, akBottom});
  lstFiles->SetTabOrder(2);
  lstFiles->OnClick = [this](TObject* Sender) { lstFilesClick(Sender); };
  lstFiles->OnDblClick = [this](TObject* Sender) { lstFilesDblClick(Sender); };
  lblFileName = new TLabel(this);
  lblFileName->SetParent(this);
  lblFileName->SetBounds(12, 259, 80, 17);
  lblFileName->SetCaption(u"File &name:");
  lblFileName->SetAnchors(bottomLeft);
  edFileName = new TEdit(this);
  edFileName->SetParent(this);
  edFileName->SetBounds(96, 256, 316, 23);
  edFileName->SetAnchors(bottomWide);
  edFileName->SetTabOrder(0);
  lblFileType = new TLabel(this);
  lblFileType->SetParent(this);
  lblFileType->SetBounds(12, 293, 80, 17);
  lblFileType->SetCaption(u"Save as &type:");
  lblFileType->SetAnchors(bottomLeft);
  cbFileType = new TComboBox(this);
  cbFileType->SetParent(this);
  cbFileType->SetStyle(csDropDownList);
  cbFileType->SetBounds(96, 290, 316, 23);
  cbFileType->SetAnchors(bottomWide);
  cbFileType->SetTabOrder(1);
  cbFileType->OnChange = [this](TObject* Sender) { cbFileTypeChange(Sender); };
  btnSave = new TButton(this);
  btnSave->SetParent(this);
  btnSave->SetBounds(428, 255, 80, 26);
  btnSave->SetCaption(u"&Save");
  btnSave->SetDefault(true);
  btnSave->SetAnchors(bottomRight);
  btnSave->OnClick = [this](TObject* Sender) { btnSaveClick(Sender); };
  btnCancel = new TButton(this);
  btnCancel->SetParent(this);
  btnCancel->SetBounds(428, 289, 80, 26);
  btnCancel->SetCaption(u"Cancel");
  btnCancel->SetCancel(true);
  // Cancel closes the form through its modal result alone. Save has none, because btnSaveClick
  // must be able to refuse and keep the form open.
  btnCancel->SetModalResult(mrCancel);
  btnCancel->SetAnchors(bottomRight);

  SetActiveControl(edFileName);
  Loaded();
}

void TSaveFileForm::Prepare(const TNewDatabaseFileDialog& Dialog, Integer FilterIndex) {
  // A copy is kept because Save reads the extension and the checks to make from it later.
  FDialog = Dialog;
  if (!Dialog.Title.empty()) SetCaption(Dialog.Title);
  SetBorderStyle(Dialog.Resizable ? bsSizeable : bsDialog);
  // The filter: pairs of a text and its patterns.
  cbFileType->Items()->Clear();
  // Cleared together with the list items, since both are addressed by the same index.
  FPatterns.clear();
  size_t start = 0;
  std::vector<WideString> parts;
  // "Text|*.txt|All|*" gives four parts. An empty part in the middle is kept so the pairs stay
  // aligned, while a "|" at the very end adds none.
  while (start < Dialog.Filter.size()) {
    size_t end = Dialog.Filter.find(u'|', start);
    if (end == WideString::npos) end = Dialog.Filter.size();
    parts.push_back(Dialog.Filter.substr(start, end - start));
    start = end + 1;
  }
  // A last text without patterns is dropped.
  for (size_t i = 0; i + 1 < parts.size(); i += 2) {
    cbFileType->Items()->Add(parts[i]);
    FPatterns.push_back(parts[i + 1]);
  }
  // With three types, 2 selects item 1, while 0 or 4 falls back to item 0. The choice has to
  // precede ChangeFolder, whose FillList reads the selected type.
  if (!FPatterns.empty())
    cbFileType->SetItemIndex(FilterIndex >= 1 && FilterIndex <= static_cast<Integer>(FPatterns.size()) ? FilterIndex - 1
                                                                                                      : 0);
  std::error_code error;
  if (!ChangeFolder(UTF8Encode(Dialog.InitialFolder))) ChangeFolder(fs::current_path(error).string());
}

// No selection is item index -1 and so gives 0, the same as having no filter.
Integer TSaveFileForm::FilterIndex() const { return FPatterns.empty() ? 0 : cbFileType->ItemIndex() + 1; }

// Without a valid selection the pattern is "*", so the list shows every file.
WideString TSaveFileForm::CurrentPatterns() const {
  const Integer index = cbFileType->ItemIndex();
  return index >= 0 && index < static_cast<Integer>(FPatterns.size()) ? FPatterns[static_cast<size_t>(index)]
                                                                        : WideString(u"*");
}

bool TSaveFileForm::ChangeFolder(const AnsiString& Path) {
  std::error_code error;
  // Tested before anything is changed, so a refused path leaves the folder and the list as they
  // were.
  if (Path.empty() || !fs::is_directory(Path, error)) return false;
  // Links and ".." are resolved, so "/a/b/../c" becomes "/a/c/" if no links are involved. The
  // final slash is relied on by the root test in FillList and by the double click, which appends a
  // name directly.
  FFolder = WithSlash(fs::weakly_canonical(fs::absolute(Path, error), error).string());
  edFolder->SetText(UTF8Decode(FFolder));
  FillList();
  return true;
}

void TSaveFileForm::FillList() {
  std::vector<WideString> folders, files;
  const WideString patterns = CurrentPatterns();
  std::error_code error;
  // The error_code forms keep an unreadable folder from throwing; it just ends the listing. Each
  // entry's type has its own error variable, so one failed query does not stop the loop and that
  // entry is treated as a file.
  for (fs::directory_iterator it(FFolder, error), end; !error && it != end; it.increment(error)) {
    const WideString name = UTF8Decode(it->path().filename().string());
    std::error_code kind;
    if (it->is_directory(kind))
      folders.push_back(name + FolderMark);
    else if (MatchesPatterns(name, patterns))
      files.push_back(name);
  }
  auto byName = [](const WideString& a, const WideString& b) { return WideCompareText(a, b) < 0; };
  std::sort(folders.begin(), folders.end(), byName);
  std::sort(files.begin(), files.end(), byName);
  lstFiles->Items()->Clear();
  // The root has no parent, so it gets no entry for going up.
  if (FFolder != "/") lstFiles->Items()->Add(UpEntry);
  for (const WideString& name : folders) lstFiles->Items()->Add(name);
  for (const WideString& name : files) lstFiles->Items()->Add(name);
}

void TSaveFileForm::cbFileTypeChange(TObject*) { FillList(); }

void TSaveFileForm::lstFilesClick(TObject*) {
  const Integer index = lstFiles->ItemIndex();
  if (index < 0) return;
  const WideString entry = lstFiles->Items()->Strings(index);
  // A folder entry leaves the name box alone, so a typed name survives browsing.
  if (!entry.empty() && entry.back() != FolderMark) edFileName->SetText(entry);
}

void TSaveFileForm::lstFilesDblClick(TObject*) {
  const Integer index = lstFiles->ItemIndex();
  if (index < 0) return;
  const WideString entry = lstFiles->Items()->Strings(index);
  if (entry.empty() || entry.back() != FolderMark) return;
  // The first parent_path only removes the final slash: "/home/docs/" gives "/home/docs", and the
  // second gives "/home".
  if (entry == UpEntry)
    ChangeFolder(fs::path(FFolder).parent_path().parent_path().string());
  else
    ChangeFolder(FFolder + UTF8Encode(entry.substr(0, entry.size() - 1)));
}

void TSaveFileForm::btnSaveClick(TObject*) {
  const WideString typed = Trim(edFileName->Text());
  if (typed.empty()) return;
  const AnsiString name = UTF8Encode(typed);
  // A name starting with "/" is a full path; any other is taken from the folder shown. The name
  // cannot be empty here, so front() is valid.
  fs::path path = name.front() == '/' ? fs::path(name) : fs::path(FFolder) / name;
  std::error_code error;
  // A folder's name opens that folder.
  if (fs::is_directory(path, error)) {
    ChangeFolder(path.string());
    // The name has served its purpose; left in the box, it would be looked up inside the new
    // folder at the next Save.
    edFileName->SetText(WideString());
    return;
  }
  // With the default "txt", "notes" becomes "notes.txt" and "notes.old" stays. The default is
  // given without its dot. A name such as ".profile" counts as having no extension and gets one
  // too.
  if (!path.has_extension() && !FDialog.DefaultExtension.empty())
    path += "." + UTF8Encode(FDialog.DefaultExtension);
  // Removes "." and ".." by text alone, without asking the disk, so the messages and the result
  // show a plain path.
  path = path.lexically_normal();
  const WideString file = UTF8Decode(path.string());
  if (FDialog.PathMustExist && !fs::is_directory(path.parent_path(), error)) {
    ShowMessageBox(mkWarning, file + u"\n\nThe folder does not exist. Check the name and try again.", AnsiString());
    return;
  }
  // The path may have gained an extension since the first folder test: "data" need not be a folder
  // for "data.txt" to be one.
  if (fs::is_directory(path, error)) {
    ShowMessageBox(mkWarning, file + u"\n\nThis is a folder. Choose a file name.", AnsiString());
    return;
  }
  // The question comes only when the option is set and the file exists. Any answer but yes returns
  // to the open dialog with the name still in its box.
  if (FDialog.OverwritePrompt && fs::exists(path, error) &&
      AskYesNo(mkWarning, file + u" already exists.\nDo you want to replace it?", AnsiString()) != mrYes)
    return;
  FFileName = file;
  SetModalResult(mrOk);
}
