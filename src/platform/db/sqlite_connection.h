#pragma once
// A logical connection of the embedded engine: a pooled handle borrowed from the thread's pool
// for as long as the connection is open.
#include <memory>
#include <optional>
#include <string>

#include "platform/db/client.h"

namespace brenmoor254::db::detail {

class SqliteHandle;

class SqliteConnection : public Connection {
 public:
  // Borrows a handle on path from this thread's pool (opening one when none is idle).
  explicit SqliteConnection(const std::string& path);
  ~SqliteConnection() override;

  std::unique_ptr<Rowset> execute(std::u16string_view sql) override;
  ProcedureResult call_procedure(std::u16string_view name, std::span<const Parameter> params) override;
  Variant last_identity() const override;
  void close() override;
  void begin_reads() override;
  void end_reads() override;

 private:
  SqliteHandle& handle();
  std::unique_ptr<SqliteHandle> handle_;
  std::optional<int64_t> last_identity_;
};

// Drops this thread's idle handles, all of them or those on one file.
void release_pool(const std::string* path = nullptr);

}  // namespace brenmoor254::db::detail
