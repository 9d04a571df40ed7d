/*
 * Checks the editor objects that hold a database's options, lock settings and backup settings.
 * Values go in through setters or a whole record and come back through getters, so no database
 * file is touched. The tests pin two ways of treating a bad value: option setters move it to the
 * nearest limit, while lock setters drop it and keep the old one. Copies between editors go
 * through Assign.
 */
#include "engine/components/DatabaseParams.h"

#include <gtest/gtest.h>

#include "engine/foundations/crypto/DatabaseEncryption.h"
#include "platform/rtl/Exception.h"

namespace {

TEST(DatabaseParamsTest, OptionsStartAtTheEngineDefaults) {
  TZDROptionsEditor options;
  EXPECT_EQ(options.MaxSessionCount(), 405u);
  EXPECT_EQ(options.PageSize(), 4096u);
  EXPECT_EQ(options.ExtentPageCount(), 8);
  EXPECT_EQ(options.RandomSearchRetryCount(), 10u);
}

TEST(DatabaseParamsTest, OptionWritersKeepTheValuesInRange) {
  struct TCase {
    const char* Option;
    Cardinal Value;
    Cardinal Stored;
  };
  // Rows sit on and just outside the limits: PageSize 127 is raised to 128, and ExtentPageCount
  // 300 is lowered to 256.
  const TCase cases[] = {
      {"PageSize", 100, 128},           {"PageSize", 127, 128},
      {"PageSize", 128, 128},           {"PageSize", 8192, 8192},
      {"PageSize", 65535, 65535},       {"PageSize", 70000, 65535},
      {"ExtentPageCount", 2, 4},        {"ExtentPageCount", 4, 4},
      {"ExtentPageCount", 256, 256},    {"ExtentPageCount", 300, 256},
      {"MaxSessionCount", 0, 1},        {"MaxSessionCount", 1, 1},
      {"MaxSessionCount", 1000000, 1000000}, {"MaxSessionCount", 1000001, 1000000},
      {"RandomSearchRetryCount", 0, 1}, {"RandomSearchRetryCount", 55, 55},
      {"RandomSearchRetryCount", 100, 100}, {"RandomSearchRetryCount", 500, 100},
  };
  for (const TCase& c : cases) {
    // A fresh editor per row keeps a value stored by the previous row from hiding a setter that
    // did nothing.
    TZDROptionsEditor options;
    const std::string option = c.Option;
    Cardinal stored = 0;
    if (option == "PageSize") {
      options.SetPageSize(c.Value);
      stored = options.PageSize();
    } else if (option == "ExtentPageCount") {
      // The setter takes a 16-bit Word, so a row above 65535 would wrap in this cast before the
      // limit is applied.
      options.SetExtentPageCount(static_cast<Word>(c.Value));
      stored = options.ExtentPageCount();
    } else if (option == "MaxSessionCount") {
      options.SetMaxSessionCount(c.Value);
      stored = options.MaxSessionCount();
    } else {
      // Any other option name lands here, so a row for a new option needs its own branch.
      options.SetRandomSearchRetryCount(c.Value);
      stored = options.RandomSearchRetryCount();
    }
    EXPECT_EQ(stored, c.Stored) << c.Option << " := " << c.Value;
  }
}

TEST(DatabaseParamsTest, TheOptionsRecordCarriesValuesAsTheyAre) {
  TZDROptionsEditor options;
  // The record bypasses the limits of the setters: 70000 stays 70000 here, where SetPageSize would
  // store 65535.
  options.SetOptions({0, 70000, 2, 500});
  TZDRDatabaseOptions record;
  options.GetOptions(record);
  EXPECT_EQ(record.MaxSessionCount, 0u);
  EXPECT_EQ(record.PageSize, 70000u);
  EXPECT_EQ(record.ExtentPageCount, 2);
  EXPECT_EQ(record.RandomSearchRetryCount, 500u);

  TZDROptionsEditor copy;
  copy.Assign(&options);
  EXPECT_EQ(copy.PageSize(), 70000u);
  EXPECT_EQ(copy.ExtentPageCount(), 2);
  TZDRLockParamsEditor other;
  // Assign accepts a matching editor and raises for one of another class.
  EXPECT_THROW(copy.Assign(&other), EConvertError);
}

TEST(DatabaseParamsTest, LockParametersIgnoreValuesOutOfRange) {
  TZDRLockParamsEditor params;
  Integer retries = 0, delay = 0;
  params.GetParams(retries, delay);
  EXPECT_EQ(retries, 1000);
  EXPECT_EQ(delay, 1);
  params.SetRetryCount(0);
  params.SetRetryCount(-5);
  // Zero is a valid delay, so -1 is the nearest value to be ignored; for retries zero is already
  // refused.
  params.SetDelay(-1);
  EXPECT_EQ(params.RetryCount(), 1000);
  EXPECT_EQ(params.Delay(), 1);
  params.SetRetryCount(7);
  params.SetDelay(0);
  params.GetParams(retries, delay);
  EXPECT_EQ(retries, 7);
  EXPECT_EQ(delay, 0);
  TZDRLockParamsEditor copy;
  copy.Assign(&params);
  EXPECT_EQ(copy.RetryCount(), 7);
  EXPECT_EQ(copy.Delay(), 0);
}

TEST(DatabaseParamsTest, BackupParametersKeepTheirOwnEncryptionSettings) {
  TZDRBackupParamsEditor backup;
  EXPECT_EQ(backup.CompressionAlgorithm(), ZDRCompression::caNone);
  EXPECT_EQ(backup.CompressionMode(), 1);
  EXPECT_EQ(backup.BlockSize(), 102400);
  EXPECT_TRUE(backup.Description().empty());
  EXPECT_EQ(backup.CryptoParams().Password(), EngineDefaultPassword());

  TZDRBackupParamsEditor source;
  source.SetCompressionAlgorithm(ZDRCompression::caBZIP);
  source.SetCompressionMode(5);
  source.SetBlockSize(4096);
  source.SetDescription(u"nightly");
  source.CryptoParams().SetCryptoAlgorithm(craTwofish_128);
  source.CryptoParams().SetPassword("secret");
  backup.Assign(&source);
  EXPECT_EQ(backup.CompressionAlgorithm(), ZDRCompression::caBZIP);
  EXPECT_EQ(backup.CompressionMode(), 5);
  EXPECT_EQ(backup.BlockSize(), 4096);
  EXPECT_EQ(backup.Description(), u"nightly");
  EXPECT_EQ(backup.CryptoParams().CryptoAlgorithm(), craTwofish_128);
  EXPECT_EQ(backup.CryptoParams().Password(), "secret");
  // Assign copies the encryption settings into the target's own object, so a later change to one
  // editor does not show in the other.
  EXPECT_NE(&backup.CryptoParams(), &source.CryptoParams());
}

}  // namespace
