#include "support/store_fixtures.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "tovarix/util/debug_quote.h"

namespace tovarix::db::sqlite {

namespace {

void print_optional(std::ostream& os, const std::optional<std::string>& text) {
  if (text) {
    os << "Some(" << debug_quote(*text) << ")";
  } else {
    os << "None";
  }
}

void print_optional(std::ostream& os, const std::optional<std::int64_t>& number) {
  if (number) {
    os << "Some(" << *number << ")";
  } else {
    os << "None";
  }
}

// Prints `name: value` pairs separated by ", ".
class FieldPrinter {
 public:
  FieldPrinter(std::ostream& os, std::string_view type) : os_(os) { os_ << type << " { "; }
  ~FieldPrinter() { os_ << " }"; }
  FieldPrinter(const FieldPrinter&) = delete;
  FieldPrinter& operator=(const FieldPrinter&) = delete;

  FieldPrinter& text(std::string_view name, const std::string& value) {
    start(name) << debug_quote(value);
    return *this;
  }
  template <class T>
  FieldPrinter& optional(std::string_view name, const std::optional<T>& value) {
    print_optional(start(name), value);
    return *this;
  }
  FieldPrinter& flag(std::string_view name, bool value) {
    start(name) << (value ? "true" : "false");
    return *this;
  }
  template <class T>
  FieldPrinter& list(std::string_view name, const std::vector<T>& values) {
    std::ostream& os = start(name);
    os << "[";
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (i > 0) os << ", ";
      if constexpr (std::is_same_v<T, std::string>) {
        os << debug_quote(values[i]);
      } else {
        os << values[i];
      }
    }
    os << "]";
    return *this;
  }

 private:
  std::ostream& start(std::string_view name) {
    if (!first_) os_ << ", ";
    first_ = false;
    return os_ << name << ": ";
  }

  std::ostream& os_;
  bool first_ = true;
};

}  // namespace

Card test_card(std::string_view card_id) {
  Card card;
  card.card_id = std::string(card_id);
  card.recipient_name = "Test User";
  card.product_refs_json = "[]";
  return card;
}

void insert_test_card(const SqliteStore& store, std::string_view card_id) {
  auto upserted = store.upsert_card(test_card(card_id));
  ASSERT_TRUE(upserted) << "upsert card: " << upserted.error();
}

void insert_test_product(const SqliteStore& store, std::string_view product_id) {
  Product product;
  product.product_id = std::string(product_id);
  product.name = "Test Product";
  auto upserted = store.upsert_product(product);
  ASSERT_TRUE(upserted) << "upsert product: " << upserted.error();
}

Result<void, binding::Error> run_sql(const SqliteStore& store, std::string_view sql) {
  auto conn = store.conn.lock();
  return conn->execute_batch(sql);
}

std::vector<std::string> query_texts(const SqliteStore& store, std::string_view sql) {
  auto conn = store.conn.lock();
  auto rows = conn->query_map(sql, {}, [](const binding::Row& row) { return row.text(0); });
  if (!rows) {
    ADD_FAILURE() << sql << ": " << rows.error();
    return {};
  }
  return *rows;
}

std::vector<std::string> table_rows(const SqliteStore& store, std::string_view table) {
  const auto columns = query_texts(
      store, fmt::format("SELECT 'quote(' || name || ')' FROM pragma_table_info('{}') ORDER BY cid",
                         table));
  if (columns.empty()) {
    ADD_FAILURE() << "no table " << table;
    return {};
  }
  return query_texts(store, fmt::format("SELECT {} FROM {} ORDER BY rowid",
                                        fmt::join(columns, " || '|' || "), table));
}

bool is_autocommit(const SqliteStore& store) { return store.conn.lock()->is_autocommit(); }

binding::Error foreign_key_error() {
  // SQLITE_CONSTRAINT and SQLITE_CONSTRAINT_FOREIGNKEY
  return binding::Error{binding::ErrorKind::Engine, 19, 787, "FOREIGN KEY constraint failed"};
}

binding::Error column_type_error(std::string message) {
  return binding::Error{binding::ErrorKind::ColumnType, 0, 0, std::move(message)};
}

void StoreTest::SetUp() {
  auto opened = open_in_memory();
  ASSERT_TRUE(opened) << "open_in_memory: " << opened.error();
  store_.emplace(std::move(*opened));
}

void PrintTo(const Card& card, std::ostream* os) {
  FieldPrinter(*os, "Card")
      .text("card_id", card.card_id)
      .optional("recipient_id", card.recipient_id)
      .optional("recipient_name", card.recipient_name)
      .optional("shopify_order_id", card.shopify_order_id)
      .optional("shopify_order_name", card.shopify_order_name)
      .optional("shopify_customer_id", card.shopify_customer_id)
      .optional("email", card.email)
      .optional("shipment_status", card.shipment_status)
      .optional("shipment_status_date", card.shipment_status_date)
      .flag("partial_data", card.partial_data)
      .flag("is_unassigned", card.is_unassigned)
      .optional("unassigned_customer_name", card.unassigned_customer_name)
      .optional("last_updated_at", card.last_updated_at)
      .list("product_names", card.product_names)
      .text("product_refs_json", card.product_refs_json)
      .list("notes", card.notes)
      .optional("github_issue_number", card.github_issue_number);
}

void PrintTo(const Product& product, std::ostream* os) {
  FieldPrinter(*os, "Product")
      .text("product_id", product.product_id)
      .text("name", product.name)
      .optional("image_url", product.image_url)
      .optional("shopify_product_url", product.shopify_product_url)
      .optional("github_issue_number", product.github_issue_number);
}

void PrintTo(const Unit& unit, std::ostream* os) {
  FieldPrinter(*os, "Unit")
      .text("serial_id", unit.serial_id)
      .text("product_id", unit.product_id)
      .text("state", unit.state)
      .optional("assigned_card_id", unit.assigned_card_id)
      .optional("assigned_at", unit.assigned_at)
      .optional("github_issue_number", unit.github_issue_number);
}

}  // namespace tovarix::db::sqlite
