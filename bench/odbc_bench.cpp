// RunScalar over ODBC (psqlODBC, pooled connection) against a local PostgreSQL on a Unix socket,
// next to the same query through libpq with a prepared statement on one open connection. Both
// sides run alternately in this process; each figure is the median of the repetitions.
#include <libpq-fe.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "frame/general.h"
#include "frame/thread_context.h"
#include "platform/db/client.h"
#include "platform/text/text.h"
#include "side_by_side.h"
#include "support/postgres_server.h"

using namespace brenmoor254;

namespace {

const char* kQuery = "SELECT setting FROM web_config WHERE global_config = 'globalNewUpdate'";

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

  // short samples, many of them: both sides see the same load on a shared machine
  const bench::Medians m = bench::side_by_side(bench::timed(odbc_call), bench::timed(libpq_call), {21, 0.02});
  PQfinish(pq);
  db::release_thread_pool();

  bench::report("RunScalar on PostgreSQL over ODBC against libpq with a prepared statement",
                "frame::RunScalar, Driver=PostgreSQL (psqlODBC, pooled connection)", m.a * 1e6,
                "libpq PQexecPrepared on one open connection", m.b * 1e6, "us", bench::ratio_at_most(1.5));
  return 0;
}
