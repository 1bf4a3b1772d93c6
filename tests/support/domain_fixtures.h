// Builders and ready-made repositories for the domain checks and tests. Each call returns a new,
// independent value.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <type_traits>
#include <vector>

#include "tovarix/db/repository.h"
#include "tovarix/util/result.h"

namespace tovarix::fixtures {

using db::repository::CatalogItem;
using db::repository::Package;
using db::repository::Recipient;
using db::repository::Repository;

// A recipient with only its id set: no optional texts, no tags or list entries, version 0.
[[nodiscard]] Recipient bare_recipient(std::string id);

// A package of `recipient_id` with the given status, no latest note, no values, version 0.
[[nodiscard]] Package bare_package(std::string id, std::string recipient_id,
                                   std::optional<std::string> status = std::nullopt);

// An active ManualOverride item without an image URL, version 0.
[[nodiscard]] CatalogItem manual_item(std::string id, std::string package_id,
                                      std::string display_name);

// A new repository holding the package "pkg-1" of recipient "r-1", stored with version 1.
[[nodiscard]] Repository repo_with_package();

struct SnapshotPackage {
  std::string id;
  std::optional<std::string> status;
};

struct SnapshotItem {
  std::string id;
  std::string package_id;
  std::string display_name;
  std::optional<std::string> image_url;
};

// A new repository holding the recipient "r1" named "TestUser", then the given packages of
// "r1", then the given active ManualOverride items, each saved in turn with expected version 0.
[[nodiscard]] Repository snapshot_repo(const std::vector<SnapshotPackage>& packages,
                                       const std::vector<SnapshotItem>& items);

}  // namespace tovarix::fixtures

// GoogleTest prints a Result through these when an assertion on it fails.
namespace tl {

template <class T, class E>
void PrintTo(const expected<T, E>& result, std::ostream* os) {
  if (!result) {
    *os << "error " << ::testing::PrintToString(result.error());
  } else if constexpr (std::is_void_v<T>) {
    *os << "ok";
  } else {
    *os << "ok " << ::testing::PrintToString(*result);
  }
}

template <class E>
void PrintTo(const unexpected<E>& error, std::ostream* os) {
  *os << "error " << ::testing::PrintToString(error.value());
}

}  // namespace tl
