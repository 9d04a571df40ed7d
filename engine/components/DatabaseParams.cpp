/*
 * Keeps the creation options, lock retry settings and backup settings of a database component and
 * copies them between objects of one class. The single-value writers here either clamp a value
 * into its range or ignore a bad one. Whole sets, taken by SetOptions or Assign, skip these
 * limits. An Assign whose source is of another class, or null, falls through to TPersistent.
 */
#include "engine/components/DatabaseParams.h"

#include <algorithm>

#include "engine/foundations/crypto/DatabaseEncryption.h"

// ---- TZDROptionsEditor ------------------------------------------------------

void TZDROptionsEditor::Assign(const TPersistent* Source) {
  if (const auto* other = dynamic_cast<const TZDROptionsEditor*>(Source)) {
    TZDRDatabaseOptions options;
    // The copy goes through the options record and SetOptions, not through the clamping writers,
    // so a value outside their ranges, taken from an opened database, arrives unchanged.
    other->GetOptions(options);
    SetOptions(options);
    return;
  }
  TPersistent::Assign(Source);
}

void TZDROptionsEditor::SetMaxSessionCount(Cardinal Value) noexcept {
  FMaxSessionCount = std::clamp<Cardinal>(Value, 1, 1000000);
}

// For example, 100 becomes 128, 8192 stays and 70000 becomes 65535.
void TZDROptionsEditor::SetPageSize(Cardinal Value) noexcept { FPageSize = std::clamp<Cardinal>(Value, 128, 65535); }

void TZDROptionsEditor::SetExtentPageCount(Word Value) noexcept {
  FExtentPageCount = std::clamp<Word>(Value, 4, 256);
}

void TZDROptionsEditor::SetRandomSearchRetryCount(Cardinal Value) noexcept {
  FRandomSearchRetryCount = std::clamp<Cardinal>(Value, 1, 100);
}

void TZDROptionsEditor::GetOptions(TZDRDatabaseOptions& Options) const noexcept {
  Options.MaxSessionCount = FMaxSessionCount;
  Options.PageSize = FPageSize;
  Options.ExtentPageCount = FExtentPageCount;
  Options.RandomSearchRetryCount = FRandomSearchRetryCount;
}

void TZDROptionsEditor::SetOptions(const TZDRDatabaseOptions& Options) noexcept {
  FMaxSessionCount = Options.MaxSessionCount;
  FPageSize = Options.PageSize;
  FExtentPageCount = Options.ExtentPageCount;
  FRandomSearchRetryCount = Options.RandomSearchRetryCount;
}

// ---- TZDRLockParamsEditor -----------------------------------------------------

void TZDRLockParamsEditor::Assign(const TPersistent* Source) {
  if (const auto* other = dynamic_cast<const TZDRLockParamsEditor*>(Source)) {
    FRetryCount = other->FRetryCount;
    FDelay = other->FDelay;
    return;
  }
  TPersistent::Assign(Source);
}

void TZDRLockParamsEditor::SetRetryCount(Integer Value) noexcept {
  // A bad value is dropped, not clamped: after SetRetryCount(0) a fresh editor still has 1000
  // retries.
  if (Value > 0) FRetryCount = Value;
}

void TZDRLockParamsEditor::SetDelay(Integer Value) noexcept {
  if (Value >= 0) FDelay = Value;
}

void TZDRLockParamsEditor::GetParams(Integer& RetryCount, Integer& Delay) const noexcept {
  RetryCount = FRetryCount;
  Delay = FDelay;
}

// ---- TZDRBackupParamsEditor ---------------------------------------------------

TZDRBackupParamsEditor::TZDRBackupParamsEditor() : FCryptoParams(std::make_unique<TZDRCryptoParamsEditor>()) {}

// Defined here, where DatabaseEncryption.h is included, because the unique_ptr needs the complete
// crypto class to delete it and the header only forward-declares that class.
TZDRBackupParamsEditor::~TZDRBackupParamsEditor() = default;

void TZDRBackupParamsEditor::Assign(const TPersistent* Source) {
  if (const auto* other = dynamic_cast<const TZDRBackupParamsEditor*>(Source)) {
    FCompressionAlgorithm = other->FCompressionAlgorithm;
    FCompressionMode = other->FCompressionMode;
    FDescription = other->FDescription;
    FBlockSize = other->FBlockSize;
    // Copies the contents, not the pointer, so each editor goes on owning its own crypto object.
    FCryptoParams->Assign(other->FCryptoParams.get());
    return;
  }
  TPersistent::Assign(Source);
}
