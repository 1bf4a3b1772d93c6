-- V001: Initial schema for Tovarix SQLite database.
-- Covers all DATA-FLOW.md entities.
-- Note: github_profile_url is intentionally absent (RULE-01).
-- Shipment fields are on cards, not recipients (RULE-02).
-- item_summary and latest_note scalars are absent (RULE-07, RULE-08).

CREATE TABLE IF NOT EXISTS recipients (
    recipient_id        TEXT PRIMARY KEY,
    github_item_id      TEXT,
    shopify_customer_id TEXT,
    discord_username    TEXT,
    discord_user_id     TEXT,
    version             INTEGER NOT NULL DEFAULT 1
);

CREATE TABLE IF NOT EXISTS cards (
    card_id                  TEXT PRIMARY KEY,
    recipient_id             TEXT REFERENCES recipients(recipient_id),
    shopify_order_id         TEXT,
    shopify_customer_id      TEXT,
    recipient_name           TEXT,
    email                    TEXT,
    shipment_status          TEXT,
    shipment_status_date     TEXT,
    partial_data             INTEGER NOT NULL DEFAULT 0,
    is_unassigned            INTEGER NOT NULL DEFAULT 0,
    unassigned_customer_name TEXT,
    last_updated_at          INTEGER
);

CREATE TABLE IF NOT EXISTS card_product_names (
    id          INTEGER PRIMARY KEY AUTOINCREMENT,
    card_id     TEXT NOT NULL REFERENCES cards(card_id) ON DELETE CASCADE,
    position    INTEGER NOT NULL,
    name        TEXT NOT NULL
);

CREATE TABLE IF NOT EXISTS notes (
    id          INTEGER PRIMARY KEY AUTOINCREMENT,
    card_id     TEXT NOT NULL REFERENCES cards(card_id) ON DELETE CASCADE,
    note_date   TEXT NOT NULL,
    content     TEXT NOT NULL
);

CREATE TABLE IF NOT EXISTS products (
    product_id          TEXT PRIMARY KEY,
    name                TEXT NOT NULL,
    image_url           TEXT,
    shopify_product_url TEXT,
    is_serializable     INTEGER NOT NULL DEFAULT 0,
    github_issue_id     TEXT
);

CREATE TABLE IF NOT EXISTS serial_instances (
    serial_id        TEXT NOT NULL,
    product_id       TEXT NOT NULL REFERENCES products(product_id),
    state            TEXT NOT NULL DEFAULT 'Created',
    assigned_card_id TEXT REFERENCES cards(card_id),
    assigned_at      TEXT,
    PRIMARY KEY (serial_id, product_id)
);

CREATE TABLE IF NOT EXISTS archive_records (
    card_id       TEXT PRIMARY KEY REFERENCES cards(card_id),
    archive_state INTEGER NOT NULL DEFAULT 0,
    archived_at   TEXT
);

CREATE TABLE IF NOT EXISTS pending_edits (
    id          INTEGER PRIMARY KEY AUTOINCREMENT,
    entity_type TEXT NOT NULL,
    entity_id   TEXT NOT NULL,
    edit_type   TEXT NOT NULL,
    payload     TEXT NOT NULL,
    created_at  TEXT NOT NULL
);
