// DebugStruct: writes a record's debug form, `Name { field: value, ... }`, texts quoted with
// debug_quote, optional values as Some(...) or None, lists in brackets. Used by the records'
// operator<<. A DebugStruct writes to one stream and belongs to one thread.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "tovarix/util/debug_quote.h"

namespace tovarix {

class DebugStruct {
 public:
  DebugStruct(std::ostream& os, std::string_view name) : os_(os) { os_ << name << " {"; }

  template <class T>
  DebugStruct& field(std::string_view name, const T& value) {
    os_ << (first_ ? " " : ", ") << name << ": ";
    first_ = false;
    write(value);
    return *this;
  }

  // Closes the braces; returns the stream for chaining.
  std::ostream& finish() { return os_ << (first_ ? "}" : " }"); }

 private:
  void write(const std::string& text) { os_ << debug_quote(text); }
  void write(bool flag) { os_ << (flag ? "true" : "false"); }
  template <class T>
  void write(const std::optional<T>& value) {
    if (!value) {
      os_ << "None";
      return;
    }
    os_ << "Some(";
    write(*value);
    os_ << ')';
  }
  template <class T>
  void write(const std::vector<T>& values) {
    os_ << '[';
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (i > 0) os_ << ", ";
      write(values[i]);
    }
    os_ << ']';
  }
  template <class T>
  void write(const T& value) {
    os_ << value;
  }

  std::ostream& os_;
  bool first_ = true;
};

}  // namespace tovarix
