// CardNote: one note of a card. The local store keeps a card's notes; the recipient snapshot
// carries one built from a package's latest note. A plain value, free to copy between threads.
#pragma once

#include <optional>
#include <ostream>
#include <string>

#include "tovarix/util/debug_struct.h"

namespace tovarix {

struct CardNote {
  std::string note_date;
  std::string content;
  std::optional<std::string> author;

  bool operator==(const CardNote&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const CardNote& note) {
  return DebugStruct(os, "CardNote")
      .field("note_date", note.note_date)
      .field("content", note.content)
      .field("author", note.author)
      .finish();
}

}  // namespace tovarix
