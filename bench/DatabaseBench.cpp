// Storing calls the way a flush does, and reading settings, on a real file.
#include <benchmark/benchmark.h>

#include <string>

#include "db/Database.h"
#include "runtime/IniFile.h"
#include "tests/db/TempDatabase.h"

namespace {

// One flush of five calls: register the codes, insert, charge both; one commit.
void BM_FlushFiveCalls(benchmark::State& state) {
  dbtest::TTempDatabase temp;
  db::TDatabase database = temp.Connect();
  // The statements are prepared inside this first transaction, which is then committed. Each
  // benchmark iteration restarts the same transaction object and reuses the statements.
  db::TTransaction tr(database, db::kReadCommitted, false);
  tr.Start();
  db::TStatement forceExtension(tr,
                                "execute procedure FORCE_EXTENSION(:ACODE, :ANAME, :AGROUP, "
                                ":AMONEY_LEFT, :AMONEY_LIMIT, :ARESET_INTERVAL, :ALAST_RESET)");
  db::TStatement forcePin(tr,
                          "execute procedure FORCE_PIN_CODE(:ACODE, :ANAME, :AGROUP, "
                          ":AMONEY_LEFT, :AMONEY_LIMIT, :ARESET_INTERVAL, :ALAST_RESET)");
  db::TStatement insert(tr,
                        "insert into CALL (DATETIME, DURATION, TEL_NUMBER, RAW_CHARGE, VAT, "
                        "EXT_CODE, PIN_CODE, PULSES, CIRCUIT, TRUNK, CALL_TYPE) values (:DATETIME, "
                        ":DURATION, :TEL_NUMBER, :RAW_CHARGE, :VAT, :EXT_CODE, :PIN_CODE, :PULSES, "
                        ":CIRCUIT, :TRUNK, :CALL_TYPE)");
  db::TStatement chargeExtension(tr, "execute procedure CHARGE_EXTENSION(:ACODE, :AAMOUNT)");
  db::TStatement chargePin(tr, "execute procedure CHARGE_PIN_CODE(:ACODE, :AAMOUNT)");
  tr.Commit();
  // Runs across all iterations: it drives the code cycling and the timestamps, and gives the items
  // total.
  long n = 0;
  for (auto _ : state) {
    tr.Start();
    for (int i = 0; i < 5; ++i, ++n) {
      // Extensions cycle over 50 codes, 100 to 149. PIN codes cycle over 20, 5000 to 5019.
      const std::string ext = std::to_string(100 + n % 50);
      const std::string pin = std::to_string(5000 + n % 20);
      // One loop fills both registration statements, picking the PIN or the extension code by
      // which statement it is.
      for (db::TStatement* force : {&forceExtension, &forcePin}) {
        force->Set("ACODE", force == &forcePin ? pin : ext).Set("ANAME", "Noname").Set("AGROUP", "<New>");
        force->Set("AMONEY_LEFT", 0.0).Set("AMONEY_LIMIT", 100.0).Set("ARESET_INTERVAL", 7.0);
        force->Set("ALAST_RESET", 46000.0).Execute();
      }
      // Each call is n / 1000 days after the base, so no two timestamps coincide.
      insert.Set("DATETIME", 46000.0 + n / 1000.0).Set("DURATION", 61).Set("TEL_NUMBER", "0888123456");
      insert.Set("RAW_CHARGE", 0.12).Set("VAT", 0.024).Set("EXT_CODE", ext).Set("PIN_CODE", pin);
      insert.Set("PULSES", 2).Set("CIRCUIT", 1).Set("TRUNK", 3).Set("CALL_TYPE", "O").Execute();
      chargeExtension.Set("ACODE", ext).Set("AAMOUNT", 0.12).Execute();
      chargePin.Set("ACODE", pin).Set("AAMOUNT", 0.12).Execute();
    }
    // One commit covers all five calls and their charges.
    tr.Commit();
  }
  state.SetItemsProcessed(n);
}
// Wall time: the commit waits for the disk (forced writes).
BENCHMARK(BM_FlushFiveCalls)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadSetting(benchmark::State& state) {
  dbtest::TTempDatabase temp;
  db::TDatabase database = temp.Connect();
  runtime::TIBIniFile ini(database);
  // Written once, so every read in the loop finds the value.
  ini.WriteInteger("Receiver", "pause_buffer_KB", 64);
  for (auto _ : state) benchmark::DoNotOptimize(ini.ReadInteger("Receiver", "pause_buffer_KB", 0));
}
BENCHMARK(BM_ReadSetting)->Unit(benchmark::kMicrosecond);

}  // namespace
