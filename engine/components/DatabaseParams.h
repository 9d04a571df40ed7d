// The published parameter groups of the database component: the creation
// options of a database, the lock retry parameters and the backup settings.
// Each copies every value from another object of its own class (Assign).
#pragma once

#include <memory>

#include "engine/foundations/Compression.h"
#include "platform/rtl/Persistent.h"
#include "platform/rtl/Types.h"

class TZDRCryptoParamsEditor;

// The engine's default of MaxSessionCount for new databases.
inline constexpr Cardinal EngineDefaultMaxSessionCount = 405;

// The options exchanged with an engine session: what a new database is
// created with, and what an opened one really has.
struct TZDRDatabaseOptions {
  Cardinal MaxSessionCount = 0;
  Cardinal PageSize = 0;
  Word ExtentPageCount = 0;
  Cardinal RandomSearchRetryCount = 0;
};

class TZDROptionsEditor : public TPersistent {
  VX_CLASS(TZDROptionsEditor, TPersistent)

  // 405 sessions, pages of 4096 bytes, extents of 8 pages, 10 random search
  // retries.
  TZDROptionsEditor() = default;
  // Copies the four values of another options editor; other sources are
  // refused as by TPersistent.
  void Assign(const TPersistent* Source) override;

  Cardinal MaxSessionCount() const noexcept { return FMaxSessionCount; }
  // 0 gives 1, above 1000000 gives 1000000.
  void SetMaxSessionCount(Cardinal Value) noexcept;
  Cardinal PageSize() const noexcept { return FPageSize; }
  // Kept within 128 .. 65535.
  void SetPageSize(Cardinal Value) noexcept;
  Word ExtentPageCount() const noexcept { return FExtentPageCount; }
  // Kept within 4 .. 256.
  void SetExtentPageCount(Word Value) noexcept;
  Cardinal RandomSearchRetryCount() const noexcept { return FRandomSearchRetryCount; }
  // 0 gives 1, above 100 gives 100.
  void SetRandomSearchRetryCount(Cardinal Value) noexcept;

  void GetOptions(TZDRDatabaseOptions& Options) const noexcept;
  // Takes the values as they are: an opened database's own values are shown
  // even where the writers above would keep them in range.
  void SetOptions(const TZDRDatabaseOptions& Options) noexcept;

private:
  Cardinal FMaxSessionCount = EngineDefaultMaxSessionCount;
  Cardinal FPageSize = 4096;
  Word FExtentPageCount = 8;
  Cardinal FRandomSearchRetryCount = 10;
};

class TZDRLockParamsEditor : public TPersistent {
  VX_CLASS(TZDRLockParamsEditor, TPersistent)

  // 1000 retries, 1 ms apart.
  TZDRLockParamsEditor() = default;
  void Assign(const TPersistent* Source) override;

  Integer RetryCount() const noexcept { return FRetryCount; }
  // Values of 0 or less are ignored.
  void SetRetryCount(Integer Value) noexcept;
  Integer Delay() const noexcept { return FDelay; }
  // Negative values are ignored.
  void SetDelay(Integer Value) noexcept;
  void GetParams(Integer& RetryCount, Integer& Delay) const noexcept;

private:
  Integer FRetryCount = 1000;
  Integer FDelay = 1;
};

// Stored only: nothing in this system makes backups through the engine.
class TZDRBackupParamsEditor : public TPersistent {
  VX_CLASS(TZDRBackupParamsEditor, TPersistent)

  TZDRBackupParamsEditor();
  ~TZDRBackupParamsEditor() override;
  void Assign(const TPersistent* Source) override;

  TCompressionAlgorithm CompressionAlgorithm() const noexcept { return FCompressionAlgorithm; }
  void SetCompressionAlgorithm(TCompressionAlgorithm Value) noexcept { FCompressionAlgorithm = Value; }
  Byte CompressionMode() const noexcept { return FCompressionMode; }
  void SetCompressionMode(Byte Value) noexcept { FCompressionMode = Value; }
  TZDRCryptoParamsEditor& CryptoParams() const noexcept { return *FCryptoParams; }
  const WideString& Description() const noexcept { return FDescription; }
  void SetDescription(const WideString& Value) { FDescription = Value; }
  Integer BlockSize() const noexcept { return FBlockSize; }
  void SetBlockSize(Integer Value) noexcept { FBlockSize = Value; }

private:
  TCompressionAlgorithm FCompressionAlgorithm = ZDRCompression::caNone;
  Byte FCompressionMode = 1;
  std::unique_ptr<TZDRCryptoParamsEditor> FCryptoParams;
  WideString FDescription;
  Integer FBlockSize = 102400;
};
