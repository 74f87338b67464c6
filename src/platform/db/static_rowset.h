#pragma once
// A result read completely into memory: column names and row-major values.
#include <memory>
#include <string>
#include <vector>

#include "platform/db/client.h"

namespace brenmoor254::db::detail {

class StaticRowset : public Rowset {
 public:
  StaticRowset() : StaticRowset(std::vector<std::u16string>()) {}
  explicit StaticRowset(std::vector<std::u16string> names)
      : names_(std::make_shared<const std::vector<std::u16string>>(std::move(names))) {}
  // Column names shared with the statement that gives them.
  explicit StaticRowset(std::shared_ptr<const std::vector<std::u16string>> names) : names_(std::move(names)) {}

  void add_value(Variant v) { values_.push_back(std::move(v)); }
  void reserve(std::size_t values) { values_.reserve(values); }

  bool eof() const override;
  void move_next() override;
  std::size_t column_count() const override { return names_->size(); }
  std::u16string column_name(std::size_t i) const override;
  Variant value(std::size_t i) const override;
  Variant value(std::u16string_view name) const override;
  int64_t record_count() const override;

 private:
  std::shared_ptr<const std::vector<std::u16string>> names_;
  std::vector<Variant> values_;
  std::size_t row_ = 0;
};

}  // namespace brenmoor254::db::detail
