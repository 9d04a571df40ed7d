/*
 * Carries text, images, file lists and private byte formats between the program and Qt's
 * clipboard. Writers build a fresh QMimeData and hand it over through Put, which replaces the
 * whole content; readers ask the board for its current data and return an empty result when there
 * is none, except that AssignTo raises. Private formats go through a table that turns a name into
 * a number and the number into a MIME type, so a name must be registered before its number can be
 * written.
 */
#include "platform/vcl/Clipbrd.h"

#include <QByteArray>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QUrl>

#include <map>
#include <memory>

#include "platform/rtl/Exception.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Private.h"

namespace {

// Private numbers start here, so number minus this value is the index into Mime.
constexpr Word kFirstPrivateFormat = 0xC000;
const char* const kImageMime = "application/x-qt-image";

// Private formats by name and by number (the main thread's, as all windows).
struct TClipboardFormats {
  std::map<AnsiString, Word> ByName;
  std::vector<AnsiString> Mime;  // by number − kFirstPrivateFormat
};

// The table is built on first use and lives to the end of the run, so handed-out numbers stay
// valid.
TClipboardFormats& PrivateFormats() {
  static TClipboardFormats formats;
  return formats;
}

QClipboard* Board() {
  // Qt's clipboard needs a QGuiApplication, so one is ensured before each access.
  vcl::EnsureApplication();
  return QGuiApplication::clipboard();
}

QString MimeOf(Word Format) {
  const AnsiString mime = ClipboardFormatMimeType(Format);
  // Standard numbers such as CF_TEXT have no entry in the table and raise here too, so the buffer
  // writers take registered formats only.
  if (mime.empty()) throw EConvertError("Unknown clipboard format " + std::to_string(Format));
  return QString::fromLatin1(mime.data(), static_cast<qsizetype>(mime.size()));
}

// A new set of data holding what the clipboard holds now.
std::unique_ptr<QMimeData> CurrentData() {
  // A copy is needed because the clipboard owns its current data and drops it when new data is
  // put. No data gives an empty set, not null.
  auto data = std::make_unique<QMimeData>();
  const QMimeData* now = Board()->mimeData();
  if (now == nullptr) return data;
  if (now->hasImage()) data->setImageData(now->imageData());
  // The image was already copied as an image object above; its own MIME entry is skipped so that
  // it is not added again as raw bytes.
  for (const QString& f : now->formats())
    if (f != QLatin1String(kImageMime)) data->setData(f, now->data(f));
  return data;
}

// setMimeData takes ownership, hence the release.
void Put(std::unique_ptr<QMimeData> Data) { Board()->setMimeData(Data.release()); }

}  // namespace

Word RegisterClipboardFormat(const AnsiString& Name) {
  if (Name.empty()) return 0;
  TClipboardFormats& f = PrivateFormats();
  if (auto it = f.ByName.find(Name); it != f.ByName.end()) return it->second;
  // The last number given out is 0xC000 + 0x3FFE = 0xFFFE; after that the result is 0, as for an
  // empty name.
  if (f.Mime.size() >= 0x3FFF) return 0;
  AnsiString mime = "application/x-vellumix-";
  for (char c : Name)
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-') mime += c;
  // Taken before the push, so the number matches the index the MIME type is about to get: the
  // first name gets 0xC000, the second 0xC001.
  const auto id = static_cast<Word>(kFirstPrivateFormat + f.Mime.size());
  f.Mime.push_back(mime);
  f.ByName.emplace(Name, id);
  return id;
}

AnsiString ClipboardFormatMimeType(Word Format) {
  const TClipboardFormats& f = PrivateFormats();
  if (Format < kFirstPrivateFormat || static_cast<std::size_t>(Format - kFirstPrivateFormat) >= f.Mime.size()) return {};
  return f.Mime[Format - kFirstPrivateFormat];
}

TClipboard::TClipboard() = default;
TClipboard::~TClipboard() = default;

void TClipboard::Clear() { Board()->clear(); }

bool TClipboard::HasFormat(Word Format) const {
  const QMimeData* now = Board()->mimeData();
  if (now == nullptr) return false;
  switch (Format) {
    case CF_TEXT:
    case CF_UNICODETEXT: return now->hasText();
    case CF_BITMAP: return now->hasImage();
    case CF_HDROP: return now->hasUrls();
    default: {
      // An unregistered number has an empty MIME type and counts as absent instead of raising.
      const AnsiString mime = ClipboardFormatMimeType(Format);
      return !mime.empty() && now->hasFormat(QString::fromLatin1(mime.data(), static_cast<qsizetype>(mime.size())));
    }
  }
}

WideString TClipboard::AsText() const {
  const QMimeData* now = Board()->mimeData();
  return now != nullptr && now->hasText() ? vcl::FromQString(now->text()) : WideString();
}

void TClipboard::SetAsText(const WideString& Value) {
  auto data = std::make_unique<QMimeData>();
  data->setText(vcl::ToQString(Value));
  Put(std::move(data));
}

void TClipboard::Assign(const TPersistent* Source) {
  // Each accepted source is first brought into a local bitmap, so the conversion below handles one
  // type. A null source fails all three casts and is reported as "nil".
  TBitmap bitmap;
  if (const auto* b = dynamic_cast<const TBitmap*>(Source)) {
    bitmap.Assign(b);
  } else if (const auto* p = dynamic_cast<const TPicture*>(Source); p != nullptr && p->Graphic() != nullptr) {
    bitmap.Assign(p->Graphic());
  } else if (const auto* g = dynamic_cast<const TGraphic*>(Source)) {
    bitmap.Assign(g);
  } else {
    throw EConvertError("Cannot assign a " + (Source != nullptr ? Source->ClassType()->ClassName() : AnsiString("nil")) +
                        " to a TClipboard");
  }
  // Alpha is kept only for a 32-bit bitmap that uses it. Otherwise RGB32 makes the image opaque,
  // so unused alpha bytes cannot make it paste as transparent.
  const bool alpha = bitmap.PixelFormat() == pf32bit && bitmap.AlphaFormat() != afIgnored;
  const QImage& image = bitmap.Impl()->Image;
  auto data = std::make_unique<QMimeData>();
  data->setImageData(alpha ? image.convertToFormat(QImage::Format_ARGB32) : image.convertToFormat(QImage::Format_RGB32));
  Put(std::move(data));
}

void TClipboard::AssignTo(TPersistent* Dest) const {
  auto* bitmap = dynamic_cast<TBitmap*>(Dest);
  if (bitmap == nullptr) {
    // Targets other than a TBitmap are left to the base class.
    TPersistent::AssignTo(Dest);
    return;
  }
  const QMimeData* now = Board()->mimeData();
  if (now == nullptr || !now->hasImage()) throw EConvertError("The clipboard holds no picture");
  const QImage image = qvariant_cast<QImage>(now->imageData()).convertToFormat(QImage::Format_ARGB32);
  // Format and size are set before the pixels are swapped in, so the bitmap's properties agree
  // with the new image.
  bitmap->SetPixelFormat(pf32bit);
  bitmap->SetAlphaFormat(image.hasAlphaChannel() ? afDefined : afIgnored);
  bitmap->SetSize(image.width(), image.height());
  bitmap->Impl()->Image = image;
}

void TClipboard::SetFiles(const std::vector<AnsiString>& Files) {
  QList<QUrl> urls;
  for (const AnsiString& f : Files)
    urls.push_back(QUrl::fromLocalFile(QString::fromUtf8(f.data(), static_cast<qsizetype>(f.size()))));
  auto data = std::make_unique<QMimeData>();
  data->setUrls(urls);
  Put(std::move(data));
}

std::vector<AnsiString> TClipboard::Files() const {
  std::vector<AnsiString> files;
  const QMimeData* now = Board()->mimeData();
  if (now == nullptr) return files;
  // Links that are not local files are left out, so the result can be empty although
  // HasFormat(CF_HDROP) is true.
  for (const QUrl& url : now->urls())
    if (url.isLocalFile()) files.push_back(url.toLocalFile().toUtf8().toStdString());
  return files;
}

void TClipboard::SetBuffer(Word Format, const std::string& Data) {
  auto data = std::make_unique<QMimeData>();
  data->setData(MimeOf(Format), QByteArray(Data.data(), static_cast<qsizetype>(Data.size())));
  Put(std::move(data));
}

void TClipboard::AddBuffer(Word Format, const std::string& Data) {
  // Resolved first, so an unknown format raises before the clipboard is copied or changed.
  const QString mime = MimeOf(Format);
  auto data = CurrentData();
  data->setData(mime, QByteArray(Data.data(), static_cast<qsizetype>(Data.size())));
  Put(std::move(data));
}

std::string TClipboard::GetBuffer(Word Format) const {
  const QMimeData* now = Board()->mimeData();
  const AnsiString mime = ClipboardFormatMimeType(Format);
  // Unlike the writers, reading an unknown format does not raise.
  if (now == nullptr || mime.empty()) return {};
  const QByteArray bytes = now->data(QString::fromLatin1(mime.data(), static_cast<qsizetype>(mime.size())));
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

TClipboard* Clipboard() {
  static TClipboard clipboard;
  return &clipboard;
}
