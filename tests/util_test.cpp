#include <gtest/gtest.h>

#include <optional>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tovarix/util/debug_quote.h"
#include "tovarix/util/mutex.h"
#include "tovarix/util/siphash.h"
#include "tovarix/util/utf.h"

namespace tovarix {
namespace {

TEST(DebugQuote, escapes_what_a_reader_cannot_see) {
  struct Case {
    std::string text;
    std::string quoted;
  };
  const Case cases[] = {
      {"", R"("")"},
      {"plain id-1", R"("plain id-1")"},
      {R"(say "hi")", R"("say \"hi\"")"},
      {R"(C:\path)", R"("C:\\path")"},
      {"a\nb\rc\td", R"("a\nb\rc\td")"},
      {std::string("nul\0end", 7), R"("nul\0end")"},
      {"bell\x07 del\x7f", R"("bell\u{7} del\u{7f}")"},
      {"caf\xc3\xa9 \xe2\x80\x94 \xf0\x9f\x98\x80", "\"caf\xc3\xa9 \xe2\x80\x94 \xf0\x9f\x98\x80\""},
      {"bad \xff and \xc3", R"("bad \x{ff} and \x{c3}")"},
      {"next\xc2\x85line\xe2\x80\xa8sep\xe2\x80\xa9par", R"("next\u{85}line\u{2028}sep\u{2029}par")"},
      {"nbsp\xc2\xa0kept", "\"nbsp\xc2\xa0kept\""},
      {"surrogate \xed\xa0\x80", R"("surrogate \x{ed}\x{a0}\x{80}")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.quoted);
    EXPECT_EQ(debug_quote(c.text), c.quoted);
  }
}

TEST(SipHash13, key_and_every_byte_change_the_hash) {
  const std::string data = "serial_state_rename";
  const auto base = siphash13(0, 0, data);
  EXPECT_EQ(base, siphash13(0, 0, data));
  EXPECT_NE(base, siphash13(1, 0, data));
  EXPECT_NE(base, siphash13(0, 1, data));
  // Every length from 0 to 17 crosses the block and tail paths; all must differ.
  std::vector<std::uint64_t> seen;
  for (std::size_t n = 0; n <= 17; ++n) {
    const auto h = siphash13(0, 0, std::string(n, 'a'));
    for (const auto other : seen) EXPECT_NE(h, other) << "length " << n;
    seen.push_back(h);
  }
}

TEST(MutexTest, serialises_every_access) {
  Mutex<long> counter(0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 10000; ++i) ++*counter.lock();
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(*counter.lock(), 80000);
}

TEST(MutexDeathTest, locking_a_moved_from_mutex_is_fatal) {
  Mutex<std::string> from(std::string("value"));
  const Mutex<std::string> to(std::move(from));
  EXPECT_EQ(*to.lock(), "value");
  // The moved-from Mutex holds no lock to take; it must end with the message, not touch memory.
  EXPECT_DEATH(static_cast<void>(from.lock()), "cannot take lock: the value was moved away");
}

std::span<const unsigned char> bytes_of(std::string_view text) {
  return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

TEST(Utf, converts_every_range_both_ways) {
  struct Case {
    std::string utf8;
    std::u16string utf16;
    std::string utf16le;
  };
  const Case cases[] = {
      {"", u"", ""},
      {"a\x7f", u"a\x7f", std::string("a\0\x7f\0", 4)},
      {"\xc2\x80\xdf\xbf", u"\u0080\u07ff", std::string("\x80\x00\xff\x07", 4)},
      {"\xe0\xa0\x80\xed\x9f\xbf\xee\x80\x80\xef\xbf\xbf", u"\u0800\ud7ff\ue000\uffff",
       std::string("\x00\x08\xff\xd7\x00\xe0\xff\xff", 8)},
      {"\xf0\x90\x80\x80\xf4\x8f\xbf\xbf", u"\U00010000\U0010ffff",
       std::string("\x00\xd8\x00\xdc\xff\xdb\xff\xdf", 8)},
      {"caf\xc3\xa9 \xf0\x9f\x94\x91", u"caf\u00e9 \U0001f511",
       std::string("c\0a\0f\0\xe9\0 \0\x3d\xd8\x11\xdd", 14)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(debug_quote(c.utf8));
    ASSERT_EQ(utf16_length(c.utf8), c.utf16.size());
    std::u16string utf16(c.utf16.size(), u'\0');
    utf8_to_utf16(c.utf8, utf16.data());
    EXPECT_EQ(utf16, c.utf16);
    ASSERT_EQ(utf8_length_of_utf16le(bytes_of(c.utf16le)), c.utf8.size());
    std::string utf8(c.utf8.size(), '\0');
    utf16le_to_utf8(bytes_of(c.utf16le), utf8.data());
    EXPECT_EQ(utf8, c.utf8);
  }
}

TEST(Utf, refuses_malformed_text) {
  const std::string not_utf8[] = {
      "\x80",              // a continuation byte with no lead
      "\xc0\xaf",          // overlong "/"
      "\xe0\x80\xaf",      // overlong "/" in three bytes
      "\xed\xa0\x80",      // an encoded surrogate
      "\xf4\x90\x80\x80",  // above U+10FFFF
      "\xf8\x88\x80\x80\x80",
      "\xff",
      "ok \xe6\x97",       // cut short at the end
      "\xe6\x97 ok",       // cut short before more text
  };
  for (const auto& text : not_utf8) {
    SCOPED_TRACE(debug_quote(text));
    EXPECT_EQ(utf16_length(text), std::nullopt);
  }
  const std::string not_utf16le[] = {
      std::string("a\0b", 3),           // odd length
      "\x3d\xd8",                       // a high surrogate at the end
      std::string("\x00\xdc" "a\0", 4),  // a low surrogate first
      "\x3d\xd8\x3d\xd8\x11\xdd",       // two high surrogates
      std::string("\x3d\xd8" "a\0", 4),  // a high surrogate before a plain character
  };
  for (const auto& bytes : not_utf16le) {
    SCOPED_TRACE(debug_quote(bytes));
    EXPECT_EQ(utf8_length_of_utf16le(bytes_of(bytes)), std::nullopt);
  }
}

}  // namespace
}  // namespace tovarix
