#include "platform/vcl/Dialogs.h"

#include <QColorDialog>
#include <QComboBox>
#include <QFontDialog>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QSet>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <deque>

#include "platform/rtl/Strings.h"
#include "platform/vcl/Private.h"
#include "platform/vcl/TestFileDialogs.h"
#include "platform/vcl/TestSupport.h"

namespace {

std::deque<std::function<void(VclTest::TFileDialogView&)>> gFileDialogAnswers;

// The types of a "Text|patterns|..." filter in the dialog's own form,
// "Text (p1 p2)"; the details stay hidden, so the list shows the texts as
// given. A last text without patterns is left out.
QStringList NameFilters(const WideString& Filter) {
  const QStringList parts = vcl::ToQString(Filter).split(u'|');
  QStringList filters;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QStringList patterns;
    for (const QString& p : parts[i + 1].split(u';', Qt::SkipEmptyParts))
      if (!p.trimmed().isEmpty()) patterns << p.trimmed();
    if (patterns.isEmpty()) patterns << QStringLiteral("*");
    const QString text = parts[i].trimmed().isEmpty() ? patterns.join(u' ') : parts[i];
    filters << text + QStringLiteral(" (") + patterns.join(u' ') + u')';
  }
  return filters;
}

// The dialog with the check the platform's own leaves out: a chosen file
// whose folder is missing is refused when the caller wants the path to
// exist. The folders read so far are noted for the tests' view.
class FileDialog : public QFileDialog {
public:
  explicit FileDialog(QWidget* Parent) : QFileDialog(Parent) {
    setOption(QFileDialog::DontUseNativeDialog, true);
    if (auto* model = findChild<QFileSystemModel*>())
      QObject::connect(model, &QFileSystemModel::directoryLoaded, this,
                       [this](const QString& Path) { Loaded.insert(QDir(Path).absolutePath()); });
  }
  bool PathMustExist = false;
  QSet<QString> Loaded;

  void accept() override {
    // A typed folder name opens that folder. The platform's dialog would
    // first give it the default extension, as it looks for the folder
    // relative to the process's folder instead of the one shown.
    if (auto* box = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
      const QString typed = box->text();
      const QFileInfo folder(QDir(directory()).absoluteFilePath(typed));
      if (!typed.isEmpty() && !typed.contains(u'"') && folder.isDir()) {
        setDirectory(folder.absoluteFilePath());
        box->clear();
        return;
      }
    }
    DropHiddenSelection();
    const QStringList files = selectedFiles();
    if (PathMustExist && !files.isEmpty()) {
      const QFileInfo info(files.first());
      if (!info.isDir() && !QFileInfo(info.absolutePath()).isDir()) {
        QMessageBox::warning(this, windowTitle(),
                             tr("%1\nFolder not found.\nPlease verify the correct folder name was given.")
                                 .arg(QDir::toNativeSeparators(info.absoluteFilePath())));
        return;
      }
    }
    QFileDialog::accept();
  }

private:
  // While a path is typed, the platform's dialog selects in its list each
  // folder the text names on the way ("/", "/tmp", ...), and deselects it
  // as the text moves on; but when a folder's listing arrives in the
  // middle of the typing, that deselection can miss, leaving selected an
  // entry outside the folder shown (the shown folder itself, reached
  // through ".."). No one sees it, yet a selection wins over the typed
  // name, and it comes into force once the listings settle; it is dropped
  // before the name is read.
  void DropHiddenSelection() {
    auto* list = findChild<QListView*>(QStringLiteral("listView"));
    if (list == nullptr || list->selectionModel() == nullptr) return;
    QItemSelection hidden;
    for (const QModelIndex& index : list->selectionModel()->selectedIndexes())
      if (index.parent() != list->rootIndex()) hidden.select(index, index);
    if (!hidden.isEmpty()) list->selectionModel()->select(hidden, QItemSelectionModel::Deselect);
  }
};

class View : public VclTest::TFileDialogView {
public:
  explicit View(FileDialog* D) : Dialog(D) {}
  FileDialog* Dialog;
  bool Done = false;

  QComboBox* Types() const { return Dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo")); }
  QPushButton* AcceptButton() const {
    auto* buttons = Dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    if (buttons == nullptr) return nullptr;
    return buttons->button(Dialog->acceptMode() == QFileDialog::AcceptSave ? QDialogButtonBox::Save
                                                                          : QDialogButtonBox::Open);
  }
  QLineEdit* NameBox() const { return Dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")); }

  WideString Caption() const override { return vcl::FromQString(Dialog->windowTitle()); }
  WideString Folder() const override { return vcl::FromQString(Dialog->directory().absolutePath()); }
  std::vector<WideString> FileTypes() const override {
    std::vector<WideString> types;
    if (QComboBox* box = Types())
      for (int i = 0; i < box->count(); ++i) types.push_back(vcl::FromQString(box->itemText(i)));
    return types;
  }
  Integer FileType() const override {
    QComboBox* box = Types();
    return box != nullptr && box->count() > 0 ? box->currentIndex() + 1 : 0;
  }
  void ChooseFileType(Integer Index) override {
    QComboBox* box = Types();
    if (box == nullptr || Index < 1 || Index > box->count()) return;
    // As a person's choice in the list: the list reports it activated.
    box->setCurrentIndex(Index - 1);
    Q_EMIT box->activated(Index - 1);
  }
  std::vector<WideString> Entries() override {
    QElapsedTimer waited;
    waited.start();
    while (!Loaded() && waited.elapsed() < 5000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      QThread::msleep(2);
    }
    // The list is sorted a moment after the load.
    for (int i = 0; i < 5; ++i) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      QThread::msleep(2);
    }
    std::vector<WideString> names;
    auto* list = Dialog->findChild<QListView*>(QStringLiteral("listView"));
    if (list == nullptr || list->model() == nullptr) return names;
    const QModelIndex root = list->rootIndex();
    for (int row = 0; row < list->model()->rowCount(root); ++row)
      names.push_back(vcl::FromQString(list->model()->index(row, 0, root).data().toString()));
    return names;
  }
  WideString FileNameText() const override {
    QLineEdit* box = NameBox();
    return box != nullptr ? vcl::FromQString(box->text()) : WideString();
  }
  void TypeFileName(const WideString& Text) override {
    QLineEdit* box = NameBox();
    if (box == nullptr) return;
    // Typing happens in the focused box of the active dialog; a name typed
    // there replaces the files picked in the list.
    QApplication::setActiveWindow(Dialog);
    box->setFocus();
    if (auto* list = Dialog->findChild<QListView*>(QStringLiteral("listView")))
      if (list->selectionModel() != nullptr) list->selectionModel()->clearSelection();
    box->clear();
    for (QChar c : vcl::ToQString(Text)) {
      QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
      QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
      QCoreApplication::sendEvent(box, &press);
      QCoreApplication::sendEvent(box, &release);
    }
  }
  WideString Accept(bool AnswerYes) override {
    QPushButton* button = AcceptButton();
    if (button == nullptr || !button->isEnabled()) return WideString();
    // A message box the press brings up runs its own loop, where this
    // answer finds it; without one it runs once the press is over.
    WideString shown;
    bool ran = false;
    QTimer::singleShot(0, Dialog, [&] {
      ran = true;
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr) return;
      shown = vcl::FromQString(box->text());
      QAbstractButton* answer = box->button(AnswerYes ? QMessageBox::Yes : QMessageBox::No);
      if (answer == nullptr) answer = box->button(QMessageBox::Ok);
      if (answer != nullptr)
        answer->click();
      else
        box->reject();
    });
    button->click();
    while (!ran) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return shown;
  }
  bool CanAccept() const override {
    QPushButton* button = AcceptButton();
    return button != nullptr && button->isEnabled();
  }
  void Cancel() override { Dialog->reject(); }
  bool Closed() const override { return !Dialog->isVisible(); }
  bool Resizable() const override { return Dialog->minimumSize() != Dialog->maximumSize(); }
  bool GrabPng(const AnsiString& FileName) override {
    return Dialog->grab().save(QString::fromStdString(FileName), "PNG");
  }

private:
  bool Loaded() const { return Dialog->Loaded.contains(Dialog->directory().absolutePath()); }
};

}  // namespace

bool VclTest::FileDialogSaves(const TFileDialogView& Dialog) {
  const auto* view = dynamic_cast<const View*>(&Dialog);
  return view != nullptr && view->Dialog->acceptMode() == QFileDialog::AcceptSave;
}

namespace vcl {
void PushFileDialogAnswer(std::function<void(VclTest::TFileDialogView&)> Answer) {
  gFileDialogAnswers.push_back(std::move(Answer));
}
void ClearFileDialogAnswers() { gFileDialogAnswers.clear(); }
}  // namespace vcl

TOpenDialog::TOpenDialog(TComponent* AOwner) : TComponent(AOwner) {}
TOpenDialog::~TOpenDialog() = default;

bool TOpenDialog::Execute() { return Run(false); }

bool TOpenDialog::Run(bool Save) {
  vcl::EnsureApplication();
  std::function<void(VclTest::TFileDialogView&)> answer;
  if (vcl::TestAnswering()) {
    if (gFileDialogAnswers.empty()) {
      std::fprintf(stderr, "vcl: file dialog %s shown in a test without an answer; cancelled\n",
                   ClassName().c_str());
      vcl::CountUnanswered();
      return false;
    }
    answer = std::move(gFileDialogAnswers.front());
    gFileDialogAnswers.pop_front();
  }

  FileDialog dialog(QApplication::activeWindow());
  if (!FTitle.empty()) dialog.setWindowTitle(vcl::ToQString(FTitle));
  dialog.setAcceptMode(Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(!Save && FOptions.Contains(ofFileMustExist) ? QFileDialog::ExistingFile
                                                                  : QFileDialog::AnyFile);
  if (!Save && FOptions.Contains(ofAllowMultiSelect)) dialog.setFileMode(QFileDialog::ExistingFiles);
  if (!Save && FOptions.Contains(ofPickFolders)) {
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
  }
  dialog.setOption(QFileDialog::DontConfirmOverwrite, !FOptions.Contains(ofOverwritePrompt));
  dialog.setOption(QFileDialog::HideNameFilterDetails, true);
  dialog.PathMustExist = FOptions.Contains(ofPathMustExist) || FOptions.Contains(ofFileMustExist);
  if (!FDefaultExt.empty()) dialog.setDefaultSuffix(vcl::ToQString(FDefaultExt));

  const QStringList filters = NameFilters(FFilter);
  if (!filters.isEmpty()) {
    dialog.setNameFilters(filters);
    const Integer index = FFilterIndex >= 1 && FFilterIndex <= filters.size() ? FFilterIndex : 1;
    if (auto* box = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))) {
      box->setCurrentIndex(index - 1);
      Q_EMIT box->activated(index - 1);
    }
  }

  const QString initial = vcl::ToQString(FInitialDir);
  dialog.setDirectory(!initial.isEmpty() && QFileInfo(initial).isDir() ? initial : QDir::currentPath());
  if (!FFileName.empty()) dialog.selectFile(vcl::ToQString(FFileName));

  dialog.setSizeGripEnabled(FOptions.Contains(ofEnableSizing));
  if (!FOptions.Contains(ofEnableSizing)) dialog.setFixedSize(dialog.sizeHint());

  View view(&dialog);
  if (answer)
    QTimer::singleShot(0, &dialog, [&] {
      vcl::Guarded([&] { answer(view); });
      if (dialog.isVisible()) dialog.reject();
    });
  // The file is the one the dialog accepted: asked again once it is
  // closed, the dialog answers from its list and name box, which its
  // folder listings, still arriving, can change after the press.
  QStringList files;
  QObject::connect(&dialog, &QFileDialog::filesSelected, &dialog,
                   [&files](const QStringList& Chosen) { files = Chosen; });
  if (dialog.exec() != QDialog::Accepted) return false;
  if (files.isEmpty()) return false;
  FFiles.clear();
  for (const QString& file : files) FFiles.push_back(vcl::FromQString(QDir::cleanPath(file)));
  FFileName = FFiles.front();
  if (!filters.isEmpty())
    if (auto* box = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo")))
      FFilterIndex = box->currentIndex() + 1;
  return true;
}

TSaveDialog::TSaveDialog(TComponent* AOwner) : TOpenDialog(AOwner) {}
TSaveDialog::~TSaveDialog() = default;

bool TSaveDialog::Execute() { return Run(true); }

// ---- colour and font dialogs ---------------------------------------------------

namespace {

std::deque<std::function<void(VclTest::TColorDialogView&)>> gColorDialogAnswers;
std::deque<std::function<void(VclTest::TFontDialogView&)>> gFontDialogAnswers;

// The slot's letter and digits of an entry "ColorA=F5E6D6"; false for any
// other text.
bool ParseCustomColor(const AnsiString& Entry, Integer& Slot, TColor& Color) {
  if (Entry.size() != 13 || Entry.compare(0, 5, "Color") != 0 || Entry[6] != '=') return false;
  if (Entry[5] < 'A' || Entry[5] > 'P') return false;
  Integer value = 0;
  for (std::size_t i = 7; i < 13; ++i) {
    const char c = Entry[i];
    Integer digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else return false;
    value = value * 16 + digit;
  }
  Slot = Entry[5] - 'A';
  Color = value;
  return true;
}

AnsiString CustomColorEntry(Integer Slot, TColor Color) {
  char text[16];
  std::snprintf(text, sizeof text, "Color%c=%06X", static_cast<char>('A' + Slot), static_cast<unsigned>(Color) & 0xFFFFFFu);
  return text;
}

class ColorView : public VclTest::TColorDialogView {
public:
  explicit ColorView(QColorDialog* D) : Dialog(D) {}
  QColorDialog* Dialog;
  TColor CurrentColor() const override { return vcl::FromQColor(Dialog->currentColor()); }
  std::vector<TColor> CustomColors() const override {
    std::vector<TColor> colors;
    for (int i = 0; i < QColorDialog::customCount(); ++i) colors.push_back(vcl::FromQColor(QColorDialog::customColor(i)));
    return colors;
  }
  void ChooseColor(TColor Color) override { Dialog->setCurrentColor(vcl::ToQColor(Color)); }
  void SetCustomColor(Integer Index, TColor Color) override {
    QColorDialog::setCustomColor(Index, vcl::ToQColor(Color));
  }
  void Accept() override { Dialog->accept(); }
  void Cancel() override { Dialog->reject(); }
};

// The font dialog with the size limit the platform's own has no option for.
class FontDialog : public QFontDialog {
public:
  using QFontDialog::QFontDialog;
  bool Limited = false;
  Integer MinSize = 0;
  Integer MaxSize = 0;
  QString Refused;
  void accept() override {
    const int size = currentFont().pointSize();
    if (Limited && (size < MinSize || size > MaxSize)) {
      Refused = vcl::ToQString(FontSizeRangeText(MinSize, MaxSize));
      if (vcl::TestAnswering()) return;
      QMessageBox::warning(this, windowTitle(), Refused);
      return;
    }
    QFontDialog::accept();
  }
};

class FontView : public VclTest::TFontDialogView {
public:
  explicit FontView(FontDialog* D) : Dialog(D) {}
  FontDialog* Dialog;
  WideString FontName() const override { return vcl::FromQString(Dialog->currentFont().family()); }
  Integer FontSize() const override { return Dialog->currentFont().pointSize(); }
  void ChooseFont(const WideString& Name, Integer Size) override {
    QFont font(vcl::ToQString(Name));
    font.setPointSize(Size);
    Dialog->setCurrentFont(font);
    Chosen = Name;
  }
  WideString Accept() override {
    Dialog->Refused.clear();
    Dialog->accept();
    return vcl::FromQString(Dialog->Refused);
  }
  void Cancel() override { Dialog->reject(); }
  bool Closed() const override { return !Dialog->isVisible(); }
  // The family as the caller named it: the platform may draw it with
  // another (DESIGN's substitution table).
  WideString Chosen;
};

}  // namespace

Integer CustomColorValue(const AnsiString& Entry) {
  Integer slot;
  TColor color;
  return ParseCustomColor(Entry, slot, color) ? color : -1;
}

WideString FontSizeRangeText(Integer MinSize, Integer MaxSize) {
  return u"Size must be between " + AnsiToWide(std::to_string(MinSize)) + u" and " +
         AnsiToWide(std::to_string(MaxSize)) + u".";
}

TColorDialog::TColorDialog(TComponent* AOwner) : TComponent(AOwner) {}
TColorDialog::~TColorDialog() = default;

bool TColorDialog::Execute() {
  vcl::EnsureApplication();
  std::function<void(VclTest::TColorDialogView&)> answer;
  if (!vcl::TakeAnswer(gColorDialogAnswers, answer, "colour dialog")) return false;
  // The platform keeps one set of custom colours for the process; the
  // dialog's own are put there for the time it shows and read back after.
  for (const AnsiString& entry : FCustomColors) {
    Integer slot;
    TColor color;
    if (ParseCustomColor(entry, slot, color) && slot < QColorDialog::customCount())
      QColorDialog::setCustomColor(slot, vcl::ToQColor(color));
  }
  QColorDialog dialog(QApplication::activeWindow());
  dialog.setOption(QColorDialog::DontUseNativeDialog, true);
  dialog.setCurrentColor(vcl::ToQColor(FColor));
  ColorView view(&dialog);
  if (answer)
    QTimer::singleShot(0, &dialog, [&] {
      vcl::Guarded([&] { answer(view); });
      if (dialog.isVisible()) dialog.reject();
    });
  if (dialog.exec() != QDialog::Accepted) return false;
  FColor = vcl::FromQColor(dialog.selectedColor());
  for (AnsiString& entry : FCustomColors) {
    Integer slot;
    TColor color;
    if (ParseCustomColor(entry, slot, color) && slot < QColorDialog::customCount())
      entry = CustomColorEntry(slot, vcl::FromQColor(QColorDialog::customColor(slot)));
  }
  return true;
}

TFontDialog::TFontDialog(TComponent* AOwner) : TComponent(AOwner), FFont(std::make_unique<TFont>()) {}
TFontDialog::~TFontDialog() = default;

bool TFontDialog::Execute() {
  vcl::EnsureApplication();
  std::function<void(VclTest::TFontDialogView&)> answer;
  if (!vcl::TakeAnswer(gFontDialogAnswers, answer, "font dialog")) return false;
  FontDialog dialog(QApplication::activeWindow());
  dialog.setOption(QFontDialog::DontUseNativeDialog, true);
  QFont font(vcl::ToQString(FFont->Name()));
  font.setPointSize(FFont->Size() > 0 ? FFont->Size() : 9);
  dialog.setCurrentFont(font);
  dialog.Limited = FOptions.Contains(fdLimitSize);
  dialog.MinSize = FMinFontSize;
  dialog.MaxSize = FMaxFontSize;
  FontView view(&dialog);
  if (answer)
    QTimer::singleShot(0, &dialog, [&] {
      vcl::Guarded([&] { answer(view); });
      if (dialog.isVisible()) dialog.reject();
    });
  if (dialog.exec() != QDialog::Accepted) return false;
  const QFont chosen = dialog.currentFont();
  // A name the platform substitutes comes back as the name asked for.
  if (!view.Chosen.empty()) FFont->SetName(view.Chosen);
  else if (vcl::FromQString(chosen.family()) != SubstituteFontName(FFont->Name()))
    FFont->SetName(vcl::FromQString(chosen.family()));
  FFont->SetSize(chosen.pointSize());
  return true;
}

namespace VclTest {
void AnswerColorDialog(std::function<void(TColorDialogView&)> Answer) { gColorDialogAnswers.push_back(std::move(Answer)); }
void AnswerFontDialog(std::function<void(TFontDialogView&)> Answer) { gFontDialogAnswers.push_back(std::move(Answer)); }
}  // namespace VclTest

namespace vcl {
void ClearColorAndFontDialogAnswers() {
  gColorDialogAnswers.clear();
  gFontDialogAnswers.clear();
}
}  // namespace vcl
