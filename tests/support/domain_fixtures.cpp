/*
 * Builds domain test values: bare recipients and packages, manual catalog items, and repositories
 * filled through the repository's own upsert calls. Each of those calls passes 0 as the expected
 * version and discards the result.
 */
#include "support/domain_fixtures.h"

#include <utility>

namespace tovarix::fixtures {

Recipient bare_recipient(std::string id) {
  Recipient recipient;
  recipient.id = std::move(id);
  return recipient;
}

Package bare_package(std::string id, std::string recipient_id, std::optional<std::string> status) {
  Package package;
  package.id = std::move(id);
  package.recipient_id = std::move(recipient_id);
  package.status = std::move(status);
  return package;
}

CatalogItem manual_item(std::string id, std::string package_id, std::string display_name) {
  // Positional fields in declaration order: after the ids and display name come ManualOverride
  // ownership, no image URL, active, version 0.
  return CatalogItem{std::move(id),
                     std::move(package_id),
                     std::move(display_name),
                     db::repository::OwnershipMode::ManualOverride{},
                     std::nullopt,
                     true,
                     0};
}

Repository repo_with_package() {
  Repository repo;
  static_cast<void>(repo.upsert_package(bare_package("pkg-1", "r-1"), 0));
  return repo;
}

// Saves the recipient, then packages, then items, so packages follow their recipient and items
// follow their packages.
Repository snapshot_repo(const std::vector<SnapshotPackage>& packages,
                         const std::vector<SnapshotItem>& items) {
  Repository repo;
  Recipient recipient = bare_recipient("r1");
  recipient.name = "TestUser";
  static_cast<void>(repo.upsert_recipient(std::move(recipient), 0));
  for (const SnapshotPackage& package : packages) {
    static_cast<void>(repo.upsert_package(bare_package(package.id, "r1", package.status), 0));
  }
  for (const SnapshotItem& item : items) {
    CatalogItem stored = manual_item(item.id, item.package_id, item.display_name);
    // image_url is the one SnapshotItem field manual_item does not take, so it is set afterwards.
    stored.image_url = item.image_url;
    static_cast<void>(repo.upsert_item(std::move(stored), 0));
  }
  return repo;
}

}  // namespace tovarix::fixtures
