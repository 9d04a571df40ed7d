// Random sequences of what datasets and the program do to a session's
// databases, against a model of the reference counts, the connections and
// the registrations. The seed is fixed here; scripts/fuzz gives new ones
// (VX_COMPONENTS_FUZZ_SEED, VX_COMPONENTS_FUZZ_STEPS).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <random>
#include <string>

#include "ComponentsTestSupport.h"
#include "tests/support/EnvNumber.h"

namespace {

struct TModelDatabase {
  TZDRDatabase* Component = nullptr;
  bool Declared = false;  // made by the program, not on demand
  bool Temporary = false;
  bool KeepConnection = true;
  bool Connected = false;
  Integer RefCount = 0;
};

TEST(SessionModelTest, RandomUseOfASessionsDatabasesMatchesTheModel) {
  const unsigned seed = EnvNumber("VX_COMPONENTS_FUZZ_SEED", 20231);
  const unsigned steps = EnvNumber("VX_COMPONENTS_FUZZ_STEPS", 3000);
  std::mt19937 random(seed);
  auto pick = [&](unsigned n) { return static_cast<unsigned>(random() % n); };
  SCOPED_TRACE("seed " + std::to_string(seed));

  auto session = std::make_unique<TZDRSession>(nullptr);
  session->SetSessionName("Model");
  // By name: three declared memory databases, two made on demand, and two
  // temporary ones.
  const std::vector<std::string> names = {"Declared0", "Declared1", "Declared2", "Demand0",
                                          "Demand1",   "TEMP_1",    "TEMP_2"};
  std::map<std::string, TModelDatabase> model;
  for (int i = 0; i < 3; ++i) {
    auto* db = new TZDRDatabase(session.get());
    db->SetInMemory(true);
    db->SetDatabaseName(names[static_cast<std::size_t>(i)]);
    model[names[static_cast<std::size_t>(i)]] = {db, true, false, true, false, 0};
  }

  auto check = [&](unsigned step) {
    for (const auto& [name, m] : model) {
      const bool registered =
          session->DoFindDatabase(name, name.rfind("TEMP_", 0) != 0, nullptr, name.rfind("TEMP_", 0) == 0) !=
          nullptr;
      ASSERT_EQ(registered, m.Component != nullptr) << name << " at step " << step;
      if (m.Component == nullptr) continue;
      ASSERT_EQ(m.Component->Connected(), m.Connected) << name << " at step " << step;
      ASSERT_EQ(m.Component->RefCount(), m.RefCount) << name << " at step " << step;
      ASSERT_EQ(m.Component->KeepConnection(), m.KeepConnection) << name << " at step " << step;
    }
  };

  for (unsigned step = 0; step < steps; ++step) {
    const std::string& name = names[pick(static_cast<unsigned>(names.size()))];
    TModelDatabase& m = model[name];
    const bool temporary = name.rfind("TEMP_", 0) == 0;
    switch (pick(6)) {
      case 0:
      case 1: {  // a dataset opens
        TZDRDatabase* db = session->OpenDatabase(name, !temporary, nullptr, temporary);
        ASSERT_NE(db, nullptr) << name << " at step " << step;
        if (m.Component == nullptr) {
          m = {db, false, temporary, false, false, 0};
        }
        ASSERT_EQ(db, m.Component) << name << " at step " << step;
        m.Connected = true;
        ++m.RefCount;
        break;
      }
      case 2:  // a dataset closes (or one too many)
        if (m.Component == nullptr) break;
        session->CloseDatabase(m.Component);
        m.RefCount = std::max(0, m.RefCount - 1);
        if (m.RefCount == 0 && !m.KeepConnection) {
          if (m.Temporary)
            m = {};
          else
            m.Connected = false;
        }
        break;
      case 3:  // the program opens or disconnects a database it declared
        if (m.Component == nullptr || !m.Declared) break;
        if (pick(2) == 0) {
          m.Component->Open();
          m.Connected = true;
          ++m.RefCount;
        } else {
          m.Component->Disconnect();
          m.Connected = false;
          m.RefCount = 0;
        }
        break;
      case 4:  // KeepConnection
        if (m.Component == nullptr) break;
        m.KeepConnection = pick(2) == 0;
        m.Component->SetKeepConnection(m.KeepConnection);
        if (!m.KeepConnection && m.RefCount == 0) m.Connected = false;
        break;
      case 5:  // now and then the session is deactivated
        if (pick(10) != 0) break;
        session->SetActive(false);
        for (auto& [n, other] : model) {
          if (other.Component == nullptr) continue;
          if (other.Temporary) {
            other = {};
            continue;
          }
          other.Connected = false;
          other.RefCount = 0;
        }
        break;
    }
    check(step);
    if (HasFatalFailure()) return;
  }
}

}  // namespace
