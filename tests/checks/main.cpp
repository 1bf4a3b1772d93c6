// The self-check executable: runs the named checks that the command line selects (GoogleTest's
// --gtest_filter and friends) and exits with 0 when all pass, 101 when a check failed or the
// command line held an argument that GoogleTest does not know.
#include <gtest/gtest.h>

#include <cstdio>

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);  // removes every argument it recognises
  if (argc > 1) {
    std::fprintf(stderr, "tovarix-selfcheck: unknown argument '%s' (see --help)\n", argv[1]);
    return 101;
  }
  return RUN_ALL_TESTS() == 0 ? 0 : 101;
}
