/*
 * Names cache files for web pictures, picks a proxy from the environment and runs a queue of
 * parallel downloads. Addresses are first queued as inactive records; StartDownloads activates and
 * counts them, and StartNextDownload puts one record at a time into a free connection slot. A
 * connection reports back through DownloadProgress and DownloadDone, which either requeue a
 * redirected record or pass it to Retire, where the file is written and the window told. The
 * counters tie these steps together: each active record must leave RemainingDownloads exactly
 * once, or the timer would never stop. A connection marked as cancelled is ignored by both report
 * handlers.
 */
#include "sections/mail/MailImageCache.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "datamodule/net/lcConnections.h"
#include "platform/net/IdHashSHA256.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/win/Files.h"
#include "platform/win/Kernel.h"

namespace fs = std::filesystem;

namespace {

// Changes only the ASCII letters A to Z, whatever the locale, so the bytes of multi-byte
// characters stay intact.
AnsiString Lower(AnsiString S) {
  for (char& c : S) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return S;
}

// Prefix must be given in lower case, since only the start of S is lowered before the comparison.
bool StartsWithNoCase(const AnsiString& S, const AnsiString& Prefix) {
  return S.size() >= Prefix.size() && Lower(S.substr(0, Prefix.size())) == Prefix;
}

bool IsWebAddress(const AnsiString& URL) {
  return StartsWithNoCase(URL, "http://") || StartsWithNoCase(URL, "https://");
}

// The host of an http or https address, lower case.
AnsiString HostOf(const AnsiString& URL) {
  std::size_t start = URL.find("://");
  start = start == AnsiString::npos ? 0 : start + 3;
  // The authority ends at the first of these characters, so an "@" or ":" later in the path or
  // query cannot be mistaken for part of the host.
  std::size_t end = URL.find_first_of("/?#", start);
  AnsiString authority = URL.substr(start, end == AnsiString::npos ? AnsiString::npos : end - start);
  // The last "@" counts, so a user name that itself contains one is still cut off whole.
  if (const std::size_t at = authority.rfind('@'); at != AnsiString::npos) authority.erase(0, at + 1);
  // A bracketed IPv6 host contains colons, so it is taken out before the port is cut at the first
  // colon: "[::1]:80" gives "::1".
  if (!authority.empty() && authority[0] == '[') {
    const std::size_t close = authority.find(']');
    return Lower(authority.substr(1, close == AnsiString::npos ? AnsiString::npos : close - 1));
  }
  if (const std::size_t colon = authority.find(':'); colon != AnsiString::npos) authority.erase(colon);
  return Lower(authority);
}

// An unset or empty variable falls back to its upper-case name. The value is returned as a copy,
// because the pointer from getenv may not survive a later change of the environment.
AnsiString Env(const char* Name) {
  const char* v = std::getenv(Name);
  if (v == nullptr || *v == 0) {
    AnsiString upper = Name;
    for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    v = std::getenv(upper.c_str());
  }
  return v != nullptr ? AnsiString(v) : AnsiString();
}

// "http://user@host:port/" to "host:port".
AnsiString ProxyHostPort(AnsiString Value) {
  // The scheme has to go first: its slashes would otherwise be found by the next step, which would
  // leave only "http:".
  if (const std::size_t scheme = Value.find("://"); scheme != AnsiString::npos) Value.erase(0, scheme + 3);
  if (const std::size_t slash = Value.find('/'); slash != AnsiString::npos) Value.erase(slash);
  if (const std::size_t at = Value.rfind('@'); at != AnsiString::npos) Value.erase(0, at + 1);
  return Value;
}

}  // namespace

// ---- names and the proxy --------------------------------------------------------

AnsiString MakeCacheFileName(const AnsiString& Address) {
  if (Address.empty()) return AnsiString();
  // The extension of the path only: a query or fragment is no file type.
  std::size_t start = Address.find("://");
  start = start == AnsiString::npos ? 0 : start + 3;
  const std::size_t end = Address.find_first_of("?#", start);
  const AnsiString path = Address.substr(start, end == AnsiString::npos ? AnsiString::npos : end - start);
  AnsiString ext;
  const std::size_t dot = path.rfind('.');
  // A dot followed by a slash lies in the host or in a folder name and starts no extension.
  // "photo.JPG" ends in ".jpg", while a picture address without a known ending gets none.
  if (dot != AnsiString::npos && path.find('/', dot) == AnsiString::npos) {
    const AnsiString e = Lower(path.substr(dot + 1));
    for (const char* known : {"jpg", "jpeg", "jpe", "png", "gif", "bmp", "dib", "webp"})
      if (e == known) ext = "." + e;
  }
  // The digest covers the address as given, query and letter case included, so a look-up must pass
  // exactly the text the picture was stored under.
  return "v1-" + SHA256Hex(Address) + ext;
}

AnsiString CacheFilePath(const AnsiString& Folder, const AnsiString& Address) {
  const AnsiString name = MakeCacheFileName(Address);
  if (Folder.empty() || name.empty()) return AnsiString();
  return Folder.back() == '/' ? Folder + name : Folder + "/" + name;
}

TDateTime GetCacheFileDate(const AnsiString& FileName) {
  TDateTime date = 0;
  if (FileName.empty() || !FileAge(FileName, date)) return 0;
  return date;
}

AnsiString GetSystemProxyList() {
  AnsiString list;
  for (const char* scheme : {"http", "https"}) {
    // Each value is cut to "host:port" here, since GetSystemProxy splits an entry at its first
    // colon and a scheme left in front would spoil that.
    const AnsiString value = ProxyHostPort(Env((AnsiString(scheme) + "_proxy").c_str()));
    if (value.empty()) continue;
    if (!list.empty()) list += ";";
    list += AnsiString(scheme) + "=" + value;
  }
  return list;
}

void GetSystemProxy(const AnsiString& List, const AnsiString& Scheme, AnsiString& Host, Integer& Port) {
  Host.clear();
  Port = 0;
  if (List.empty()) return;
  AnsiString entry = List;
  // Worked example: in "http=px:3128;https=px:3129" the scheme "https" gives the entry "px:3129",
  // so Host is "px" and Port 3129. "http=" cannot match inside "https=", as an "s" stands before
  // the equals sign.
  if (const std::size_t at = List.find(Scheme + "="); at != AnsiString::npos) {
    const std::size_t from = at + Scheme.size() + 1;
    std::size_t to = List.find(';', from);
    if (to == AnsiString::npos) to = List.find(' ', from);
    entry = List.substr(from, to == AnsiString::npos ? AnsiString::npos : to - from);
  }
  const std::size_t colon = entry.find(':');
  if (colon == AnsiString::npos) return;
  Host = entry.substr(0, colon);
  Port = StrToIntDef(entry.substr(colon + 1), 0);
}

bool NoProxyFor(const AnsiString& URL) {
  const AnsiString host = HostOf(URL);
  const AnsiString list = Env("no_proxy");
  std::size_t from = 0;
  // The last entry sets from to one past the list's length, which ends the loop. An empty list
  // runs once with an empty entry and matches nothing.
  while (from <= list.size()) {
    std::size_t to = list.find(',', from);
    if (to == AnsiString::npos) to = list.size();
    AnsiString entry = Lower(Trim(list.substr(from, to - from)));
    from = to + 1;
    // One colon separates a port, which is dropped. Two or more mean an IPv6 address, which is
    // kept whole.
    if (const std::size_t colon = entry.find(':'); colon != AnsiString::npos && entry.find(':', colon + 1) == AnsiString::npos)
      entry.erase(colon);
    if (entry == "*") return true;
    if (!entry.empty() && entry[0] == '.') entry.erase(0, 1);
    if (entry.empty()) continue;
    if (host == entry) return true;
    // The dot test keeps the match on a label boundary. With the entry "b.lan", host "a.b.lan"
    // matches because its character 1 is a dot, but "ab.lan" does not. The size test first makes
    // sure that this character exists.
    if (host.size() > entry.size() && host.compare(host.size() - entry.size(), entry.size(), entry) == 0 &&
        host[host.size() - entry.size() - 1] == '.')
      return true;
  }
  return false;
}

// ---- the queue ------------------------------------------------------------------

TMailImageDownloads::TMailImageDownloads(TComponent* Owner, const AnsiString& ACacheFolder)
    : CacheFolder(ACacheFolder) {
  Timer1 = new TTimer(Owner);
  Timer1->SetName("Timer1");
  // Off until StartNextDownload begins the first transfer; it ticks four times a second while
  // downloads remain.
  Timer1->SetEnabled(false);
  Timer1->SetInterval(250);
  Timer1->OnTimer = [this](TObject*) { Timer1Timer(); };
}

TMailImageDownloads::~TMailImageDownloads() {
  // Freeing a connection detaches its worker: no report reaches us later.
  for (auto& slot : DownloadSlots)
    if (slot) slot->Abort();
  // The timer belongs to Owner and can outlive this object, so its handler, which holds this
  // pointer, is taken off. Owner must therefore still exist here, or Timer1 would point to a freed
  // timer.
  if (Timer1 != nullptr) Timer1->OnTimer = nullptr;
}

void TMailImageDownloads::CountersChanged() {
  if (OnCountersChanged) OnCountersChanged();
}

void TMailImageDownloads::EnqueueImageDownloads(const std::vector<AnsiString>& Addresses) {
  // The limit is tested once per call, not per address: a call that finds 1,000 records still
  // appends its whole batch.
  if (Addresses.empty() || DownloadQueue.size() > MaxQueue) return;
  for (AnsiString address : Addresses) {
    if (!address.empty() && address[0] == '*') address.erase(0, 1);
    if (address.empty()) continue;
    if (address.find("http://") == AnsiString::npos && address.find("https://") == AnsiString::npos)
      address = "http://" + address;
    // A cut address would fetch another resource; a non-web scheme is never
    // fetched.
    if (address.size() > MaxURLLength || !IsWebAddress(address)) continue;
    if (MakeCacheFileName(address).empty()) continue;
    // One download per address: another message with the same picture
    // shares it.
    if (std::any_of(DownloadQueue.begin(), DownloadQueue.end(),
                    [&](const std::unique_ptr<TDownloadsNodeData>& R) { return R->FirstURL == address; }))
      continue;
    auto record = std::make_unique<TDownloadsNodeData>();
    // Both start equal. A redirect later changes URL only, while FirstURL stays the key for the
    // duplicate test, the file name and the callbacks.
    record->URL = address;
    record->FirstURL = address;
    DownloadQueue.push_back(std::move(record));
  }
}

void TMailImageDownloads::StartNextDownload() {
  // Counts active records only, so pictures that are merely queued do not start by themselves.
  if (RemainingDownloads <= 0) return;
  if (ActiveDownloads >= SlotCount) {
    CountersChanged();
    return;
  }
  const Cardinal now = GetTickCount();
  TDownloadsNodeData* record = nullptr;
  // Searched from the back, so the pictures queued last, likely those of the message on view, come
  // first.
  for (auto it = DownloadQueue.rbegin(); it != DownloadQueue.rend(); ++it) {
    TDownloadsNodeData& r = **it;
    // A record that was requeued waits until more than 5 ms have passed: with LastTick 1000 it may
    // start from 1006. The unsigned subtraction stays right when the tick count wraps to 0.
    if (r.Active && r.State == 0 && (r.Retries <= 0 || now - r.LastTick > 5)) {
      record = &r;
      break;
    }
  }
  if (record == nullptr) return;
  Integer slot = -1;
  for (Integer i = 0; i < SlotCount; ++i)
    if (!DownloadSlots[static_cast<std::size_t>(i)] || !DownloadSlots[static_cast<std::size_t>(i)]->Busy) {
      slot = i;
      break;
    }
  if (slot < 0) {
    CountersChanged();
    return;
  }
  // Holds whenever nothing else is running, so the byte count and start tick begin anew after each
  // idle moment and not just at StartDownloads.
  if (ActiveDownloads == 0) {
    DownloadStartTick = now;
    DownloadedBytes = 0;
    Timer1->SetEnabled(true);
  }
  ++ActiveDownloads;
  auto& connection = DownloadSlots[static_cast<std::size_t>(slot)];
  if (!connection) connection = std::make_unique<TlcURLConnection>();
  AnsiString host;
  Integer port = 0;
  // Looked up at each start from the current URL, so a redirect from http to https also changes to
  // the proxy of that scheme.
  if (!NoProxyFor(record->URL))
    GetSystemProxy(GetSystemProxyList(), StartsWithNoCase(record->URL, "https://") ? "https" : "http", host, port);
  connection->ProxyHost = host;
  connection->ProxyPort = port > 0 ? IntToStr(port) : AnsiString();
  connection->OnProgress = [this](TObject* Sender) {
    if (auto* c = dynamic_cast<TlcURLConnection*>(Sender)) DownloadProgress(*c);
  };
  connection->OnDone = [this](TObject* Sender, TMemoryStream*) {
    if (auto* c = dynamic_cast<TlcURLConnection*>(Sender)) DownloadDone(*c);
  };
  connection->Tag = slot + 1;
  // Connections are reused. Sizes left from the last picture could otherwise trip the MaxBytes
  // test in DownloadProgress.
  connection->Received = 0;
  connection->TotalSize = 0;
  connection->Start(record->URL);
  record->State = 2;
  CountersChanged();
}

void TMailImageDownloads::StartDownloads() {
  for (auto& record : DownloadQueue) {
    // Running records (State 2) are left alone; resetting one would fetch its picture twice.
    if (record->State != 0 || record->URL.empty()) continue;
    // A record already counted is not counted twice, or the remaining count
    // would never reach 0.
    const bool counted = record->Active;
    record->Active = true;
    record->State = 0;
    record->LastTick = 0;
    record->Retries = 0;
    record->TotalBytes = 0;
    record->ReceivedBytes = 0;
    record->StatusCode = 0;
    if (!counted) {
      ++QueuedTotal;
      ++RemainingDownloads;
    }
  }
  // Each call starts at most one download, so one call per slot fills all free slots. Surplus
  // calls return without effect.
  for (Integer i = 0; i < SlotCount; ++i) StartNextDownload();
}

void TMailImageDownloads::Stop() {
  Timer1->SetEnabled(false);
  for (auto& slot : DownloadSlots)
    if (slot) slot->Abort();
  DownloadQueue.clear();
  // Late reports of cancelled connections return at the top of the handlers, so they cannot push
  // these counters below 0.
  QueuedTotal = FinishedDownloads = RemainingDownloads = ActiveDownloads = 0;
  StopImageIndex = 2;
  CountersChanged();
}

// Only started records match, by the address now fetched or the one first queued. The pointer
// belongs to the queue and is valid until Retire erases the record.
TDownloadsNodeData* TMailImageDownloads::FindRecord(const TlcURLConnection& Connection) {
  for (auto it = DownloadQueue.rbegin(); it != DownloadQueue.rend(); ++it)
    if ((*it)->State == 2 && ((*it)->URL == Connection.URL || (*it)->FirstURL == Connection.StartURL)) return it->get();
  return nullptr;
}

void TMailImageDownloads::DownloadProgress(TlcURLConnection& Connection) {
  if (Connection.Cancelled) return;
  TDownloadsNodeData* record = FindRecord(Connection);
  if (record != nullptr) {
    record->ReceivedBytes = Connection.Received;
    record->TotalBytes = Connection.TotalSize;
    record->StatusCode = Connection.ResponseCode;
    record->StatusText = Connection.StatusText;
  }
  // Both sizes are tested, since a server may announce no length or a wrong one. The limit is
  // 10,485,760 bytes, and an answer of exactly that size still passes.
  if (Connection.Busy && (Connection.TotalSize > MaxBytes || Connection.Received > MaxBytes)) {
    // Too large: stopped here and counted as failed, as its end is ignored.
    Connection.Abort();
    --ActiveDownloads;
    DownloadedBytes += std::max(Connection.Received, 0);
    Retire(Connection, false);
    for (Integer i = 0; i < SlotCount; ++i) StartNextDownload();
    return;
  }
  CountersChanged();
}

void TMailImageDownloads::DownloadDone(TlcURLConnection& Connection) {
  if (Connection.Cancelled) return;
  --ActiveDownloads;
  if (ActiveDownloads < 0) ActiveDownloads = 0;
  DownloadedBytes += std::max(Connection.TotalSize, 0);
  const Integer code = Connection.ResponseCode;
  TDownloadsNodeData* record = FindRecord(Connection);
  // Redirects is compared before it is raised, so the values 0 to 3 pass: four redirects are
  // followed and a fifth ends as a failure. The new address must meet the same scheme and length
  // limits as a queued one.
  const bool redirect = code == 302 && IsWebAddress(Connection.RedirectURL) &&
                        Connection.RedirectURL.size() <= MaxURLLength && record != nullptr &&
                        record->Redirects <= MaxRedirects;
  if (redirect) {
    record->URL = Connection.RedirectURL;
    // Together with Retries above 0 this starts the short pause that StartNextDownload checks.
    // RemainingDownloads stays as it is, because the picture is still to come.
    record->LastTick = GetTickCount();
    ++record->Retries;
    ++record->Redirects;
    record->StatusCode = 302;
    record->Active = true;
    record->State = 0;
    CountersChanged();
  } else {
    // A code of 0, a redirect not followed, and every 4xx or 5xx answer count as failed, as does
    // an answer without data.
    const bool ok = code >= 1 && code <= 299 && Connection.Data && Connection.Data->Size() <= MaxBytes;
    Retire(Connection, ok);
  }
  for (Integer i = 0; i < SlotCount; ++i) StartNextDownload();
}

void TMailImageDownloads::Retire(TlcURLConnection& Connection, bool Succeeded) {
  TDownloadsNodeData* record = FindRecord(Connection);
  // Copied before the record is erased below. FirstURL is used so that a redirected picture is
  // cached under the address the message contains.
  const AnsiString address = record != nullptr ? record->FirstURL : Connection.StartURL;
  if (RemainingDownloads > 0) --RemainingDownloads;
  ++FinishedDownloads;
  if (RemainingDownloads == 0) {
    Timer1->SetEnabled(false);
    StopImageIndex = 2;
  }
  if (record != nullptr) {
    for (auto it = DownloadQueue.begin(); it != DownloadQueue.end(); ++it)
      if (it->get() == record) {
        // This frees the record and invalidates the iterator, hence the break; record must not be
        // used after this point.
        DownloadQueue.erase(it);
        break;
      }
  }
  QueuedTotal = static_cast<Integer>(DownloadQueue.size());
  bool written = false;
  const AnsiString path = CacheFilePath(CacheFolder, address);
  std::error_code error;
  if (Succeeded && !path.empty() && fs::is_directory(CacheFolder.c_str(), error) && Connection.Data) {
    // Written beside and renamed, so a reader never sees half a picture.
    const AnsiString part = path + ".part";
    {
      // The inner block closes the stream before the rename. Both names lie in the same folder, so
      // the rename does not have to copy.
      std::ofstream out(part.c_str(), std::ios::binary | std::ios::trunc);
      out.write(static_cast<const char*>(Connection.Data->Memory()), static_cast<std::streamsize>(Connection.Data->Size()));
      written = static_cast<bool>(out);
    }
    if (written) fs::rename(part.c_str(), path.c_str(), error);
    written = written && !error;
    if (!written) fs::remove(part.c_str(), error);
    if (written) LastCachedFile = path;
  }
  CountersChanged();
  // The callbacks come last, when queue, counters and file are settled. A picture that was fetched
  // but could not be written calls neither of them.
  if (Succeeded && written) {
    if (OnPictureCached) OnPictureCached(address);
  } else if (!Succeeded) {
    if (OnPictureFailed) OnPictureFailed(address);
  }
}

void TMailImageDownloads::Timer1Timer() {
  // Picks up a redirected record that was still in its pause when the last running download ended;
  // no other report would start it then.
  if (ActiveDownloads == 0 && RemainingDownloads > 0) StartNextDownload();
  StopImageIndex = RemainingDownloads > 0 ? (StopImageIndex == 374 ? 2 : 374) : 2;
  CountersChanged();
}

// Removes every regular file directly in the folder, whatever its name, so the folder must hold
// nothing but the cache. A file that cannot be removed is passed over.
void TMailImageDownloads::ClearDownloadCache() {
  std::error_code error;
  if (CacheFolder.empty() || !fs::is_directory(CacheFolder.c_str(), error)) return;
  for (const fs::directory_entry& entry : fs::directory_iterator(CacheFolder.c_str(), error))
    if (entry.is_regular_file(error)) fs::remove(entry.path(), error);
}
