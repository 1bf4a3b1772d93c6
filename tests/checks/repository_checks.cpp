/*
 * Checks that load_all_recipient_ids returns each upserted recipient id, and nothing for an empty
 * repository.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/domain_fixtures.h"
#include "tovarix/db/repository.h"

namespace tovarix::db::repository {
namespace {

TEST(Repository, load_all_recipient_ids_returns_all_keys) {
  Repository repo;
  for (const char* id : {"r1", "r2", "r3"}) {
    static_cast<void>(repo.upsert_recipient(fixtures::bare_recipient(id), 0));
  }
  std::vector<std::string> ids = repo.load_all_recipient_ids();
  // Sorting keeps the check independent of the order in which the repository returns ids.
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<std::string>{"r1", "r2", "r3"}));
}

TEST(Repository, load_all_recipient_ids_returns_empty_when_no_recipients) {
  const Repository repo;
  EXPECT_TRUE(repo.load_all_recipient_ids().empty());
}

}  // namespace
}  // namespace tovarix::db::repository
