#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tovarix/util/debug_quote.h"
#include "tovarix/util/mutex.h"
#include "tovarix/util/siphash.h"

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

}  // namespace
}  // namespace tovarix
