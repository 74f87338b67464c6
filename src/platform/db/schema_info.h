#pragma once
// What the type pass knows of the database a statement will run on: its tables and views with
// their columns' declared SQL Server types.
#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/db/db_result.h"
#include "platform/db/sql_types.h"

namespace brenmoor254::db {

struct ColumnInfo {
  std::string name;      // as declared
  std::string declared;  // the declared type as written ("varchar(50)")
  Type type;
  bool nocase = false;    // declared COLLATE NOCASE: an index on it orders ASCII letters without case
  bool not_null = false;
  bool indexed = false;          // a column of an index
  bool leads_composite = false;  // the first column of an index of several columns
};

struct TableInfo {
  std::string name;  // as stored
  std::vector<ColumnInfo> columns;
  std::unordered_map<std::string, std::size_t> by_lower_name;
  int identity = -1;  // the identity key's position (the engine assigns it on insert), -1 for none
  bool view = false;
  const ColumnInfo* column(const std::string& lower_name) const {
    auto it = by_lower_name.find(lower_name);
    return it == by_lower_name.end() ? nullptr : &columns[it->second];
  }
  int position(const std::string& lower_name) const {
    auto it = by_lower_name.find(lower_name);
    return it == by_lower_name.end() ? -1 : static_cast<int>(it->second);
  }
};

class SchemaInfo {
 public:
  virtual ~SchemaInfo() = default;
  // The table or view of that lower-case name, null when there is none; an error when the schema
  // could not be read.
  virtual Result<const TableInfo*> table(const std::string& lower_name) = 0;
};

}  // namespace brenmoor254::db
