// Helpers private to the store's sources: ColumnReader fills the fields of one record from the
// columns of one row; drop_count discards a rows-affected count. A ColumnReader borrows its row
// and serves one thread at a time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "tovarix/sqlite/binding.h"
#include "tovarix/util/result.h"

namespace tovarix::db::sqlite {

namespace binding = ::tovarix::sqlite;

// Each call reads the next column (0, 1, ...) into `out`. Once a read has failed, later calls
// read nothing, so finish() reports the first column that could not be read.
class ColumnReader {
 public:
  explicit ColumnReader(const binding::Row& row) noexcept : row_(row) {}

  ColumnReader& text(std::string& out) { return read(out, &binding::Row::text); }
  ColumnReader& optional_text(std::optional<std::string>& out) {
    return read(out, &binding::Row::optional_text);
  }
  ColumnReader& int64(std::int64_t& out) { return read(out, &binding::Row::int64); }
  ColumnReader& optional_int64(std::optional<std::int64_t>& out) {
    return read(out, &binding::Row::optional_int64);
  }
  // A boolean stored as an integer: any non-zero 32-bit value is true.
  ColumnReader& flag(bool& out) {
    std::int32_t value = 0;
    read(value, &binding::Row::int32);
    out = value != 0;
    return *this;
  }

  // `value` when every column was read, else the first error.
  template <class T>
  [[nodiscard]] Result<T, binding::Error> finish(T&& value) {
    if (error_) return fail(std::move(*error_));
    return Result<T, binding::Error>(tl::in_place, std::move(value));
  }

 private:
  template <class T, class Read>
  ColumnReader& read(T& out, Read member) {
    if (!error_) {
      auto value = (row_.*member)(index_);
      if (value) {
        out = std::move(*value);
      } else {
        error_ = std::move(value.error());
      }
    }
    ++index_;
    return *this;
  }

  const binding::Row& row_;
  int index_ = 0;
  std::optional<binding::Error> error_;
};

// The store ignores how many rows a statement changed; only its error matters.
[[nodiscard]] inline Result<void, binding::Error> drop_count(
    Result<std::int64_t, binding::Error> changed) {
  if (!changed) return fail(std::move(changed.error()));
  return {};
}

}  // namespace tovarix::db::sqlite
