// RunScalar over ODBC (psqlODBC, pooled connection) against a local PostgreSQL on a Unix socket,
// next to the same query through libpq with a prepared statement on one open connection. Both
// sides run alternately in this process; each figure is the median of the repetitions.
#include <libpq-fe.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "frame/general.h"
#include "frame/thread_context.h"
#include "platform/db/client.h"
#include "platform/text/text.h"
#include "support/postgres_server.h"

using namespace brenmoor254;

namespace {

constexpr int kRepetitions = 9;
constexpr int kCallsPerRepetition = 2000;
const char* kQuery = "SELECT setting FROM web_config WHERE global_config = 'globalNewUpdate'";

template <class F>
double microseconds_per_call(F&& call) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kCallsPerRepetition; ++i) call();
  const std::chrono::duration<double, std::micro> spent = std::chrono::steady_clock::now() - start;
  return spent.count() / kCallsPerRepetition;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main() {
  brenmoor254::testing::PostgresDatabase database;
  brenmoor254::testing::pq_query(database.libpq(), "INSERT INTO web_config (global_config, setting) VALUES ('globalNewUpdate', '1')");
  frame::context().connection_string = database.connection_string();

  PGconn* pq = PQconnectdb(database.libpq().c_str());
  if (PQstatus(pq) != CONNECTION_OK) {
    std::fprintf(stderr, "libpq: %s\n", PQerrorMessage(pq));
    return 1;
  }
  PQclear(PQprepare(pq, "scalar", kQuery, 0, nullptr));

  auto odbc_call = [] {
    automation::Variant v = frame::RunScalar(text::from_utf8(kQuery));
    if (!v.is_string()) std::abort();
  };
  auto libpq_call = [pq] {
    PGresult* r = PQexecPrepared(pq, "scalar", 0, nullptr, nullptr, nullptr, 0);
    if (PQresultStatus(r) != PGRES_TUPLES_OK || PQntuples(r) != 1) std::abort();
    std::u16string v = text::from_utf8(PQgetvalue(r, 0, 0));
    PQclear(r);
    if (v.empty()) std::abort();
  };
  odbc_call();  // the pooled connection is opened once, outside the measure
  libpq_call();

  std::vector<double> a, b;
  for (int r = 0; r < kRepetitions; ++r) {
    a.push_back(microseconds_per_call(odbc_call));
    b.push_back(microseconds_per_call(libpq_call));
  }
  PQfinish(pq);
  db::release_thread_pool();

  const double a_value = median(a), b_value = median(b), ratio = a_value / b_value;
  std::printf(
      "BENCH_RESULT {\"measure\": \"RunScalar on PostgreSQL over ODBC against libpq with a prepared statement\", "
      "\"a\": \"frame::RunScalar, Driver=PostgreSQL (psqlODBC, pooled connection)\", \"a_value\": %.2f, "
      "\"b\": \"libpq PQexecPrepared on one open connection\", \"b_value\": %.2f, \"unit\": \"us\", "
      "\"ratio\": %.3f, \"goal\": \"<= 1.5\", \"met\": %s}\n",
      a_value, b_value, ratio, ratio <= 1.5 ? "true" : "false");
  return 0;
}
