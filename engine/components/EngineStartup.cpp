#include "engine/components/EngineStartup.h"

#include <atomic>
#include <memory>
#include <utility>

#include "engine/components/Database.h"
#include "engine/components/ExprTableAccess.h"
#include "engine/components/Session.h"
#include "engine/foundations/EngineLog.h"
#include "engine/foundations/MemoryManager.h"
#include "engine/foundations/ZDRException.h"
#include "engine/foundations/crypto/DatabaseEncryption.h"
#include "engine/sql/SQLExpressionServices.h"
#include "engine/storage/btree/BTreeIndex.h"
#include "engine/storage/disk/DatabaseData.h"
#include "engine/storage/memory/MemoryDatabaseData.h"
#include "engine/storage/page/Caches.h"
#include "engine/storage/page/PageManager.h"
#include "engine/storage/table/DatabaseData.h"
#include "engine/storage/temp/TemporaryDatabaseData.h"
#include "platform/rtl/Unicode.h"
#include "platform/win/Files.h"

namespace {

// The services that the lower layers leave for the engine's start to
// register: how a table makes its indexes, how the storage evaluates
// conditions and how expressions open the tables they read. The
// stored-function manager of memory databases comes here as
// well; all must be in place before the shared memory database below is
// made.
void RegisterEngineServices() {
  RegisterBTreeIndexFactory();
  RegisterSQLExpressionServices();
  RegisterExprTableAccess();
}

// The shut-down relies on objects of the lower layers that live in
// function-local statics: the cache thread's unit, the fault and log hooks
// that a closing file may call, the open database list, the class
// information of what is freed, the case tables of name comparisons and the
// default password of encryption settings. Each is made here, before the
// unit itself is complete, so that the process's end destroys it after the
// unit.
void TouchLowerLayers() {
  CacheManagerThread();
  SetEngineLogHandler(SetEngineLogHandler(nullptr));
  SetPageFaultHandler(SetPageFaultHandler(nullptr));
  SetFileFaultHookForTesting(SetFileFaultHookForTesting(nullptr));
  GetOpenDatabaseDatas();
  AnsiCompareText("a", "B");
  TComponent::StaticClass();
  TZDRSession::StaticClass();
  TZDRDatabase::StaticClass();
  TZDRDatabaseData::StaticClass();
  TZDRDiskDatabaseData::StaticClass();
  TZDRMemoryDatabaseData::StaticClass();
  TZDRTemporaryDatabaseData::StaticClass();
  // The engine's default password, which every encryption setting starts
  // from.
  TZDRCryptoParamsEditor();
}

std::atomic<TZDRSessionList*> GSessions{nullptr};
std::atomic<TZDRSession*> GDefaultSession{nullptr};
std::atomic<bool> GRunning{false};
std::atomic<bool> GEnded{false};

struct TEngineUnit {
  // First, so that the allocator outlives everything below.
  TZDRMemoryManagerReference MemoryReference;

  TEngineUnit() {
    TouchLowerLayers();
    RegisterEngineServices();
    auto memory = std::make_unique<TZDRMemoryDatabaseData>();
    memory->DatabaseName = "MEMORY";
    auto temporary = std::make_unique<TZDRTemporaryDatabaseData>();
    temporary->DatabaseName = "TEMP";
    {
      TZDROpenDatabaseListLock guard;
      AddOpenDatabaseData(memory.release());
      AddOpenDatabaseData(temporary.release());
    }
    // The default session registers with the list while it is made, so the
    // list must be reachable first.
    auto list = std::make_unique<TZDRSessionList>();
    GSessions.store(list.get());
    auto* session = new TZDRSession(nullptr);  // the list frees it
    session->SetSessionName("Default");
    GDefaultSession.store(session);
    list.release();
    GRunning.store(true);
  }

  ~TEngineUnit() {
    GRunning.store(false);
    GEnded.store(true);
    // 1. The sessions, each closing or freeing its databases.
    TZDRSessionList* list = GSessions.load();
    try {
      delete list;
    } catch (...) {
      EngineLog("Engine shut-down: the sessions could not all be freed");
    }
    GDefaultSession.store(nullptr);
    GSessions.store(nullptr);
    // 2. Every database data object left; each one's destructor takes it
    // off the list.
    {
      TZDROpenDatabaseListLock guard;
      for (;;) {
        const std::vector<TZDRDatabaseData*> open = GetOpenDatabaseDatas();
        if (open.empty()) break;
        delete open.front();
      }
    }
    // 3. No cache is left for the thread to trim.
    StopCacheManagerThread();
  }
};

[[noreturn]] void RaiseNotInitialized() { throw EZDRException(20007, "Database Engine is not initialized"); }

TEngineUnit& Unit() {
  static TEngineUnit unit;
  return unit;
}

}  // namespace

void StartEngine() { Unit(); }

bool EngineRunning() noexcept { return GRunning.load(); }

TZDRSessionList& Sessions() {
  if (TZDRSessionList* list = GSessions.load()) return *list;
  if (GEnded.load()) RaiseNotInitialized();
  StartEngine();
  TZDRSessionList* list = GSessions.load();
  if (list == nullptr) RaiseNotInitialized();
  return *list;
}

TZDRSession* DefaultSession() {
  if (TZDRSession* session = GDefaultSession.load()) return session;
  if (GEnded.load()) RaiseNotInitialized();
  StartEngine();
  TZDRSession* session = GDefaultSession.load();
  if (session == nullptr) RaiseNotInitialized();
  return session;
}
