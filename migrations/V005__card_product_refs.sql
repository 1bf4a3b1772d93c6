-- V005: Add structured product_refs to cards table.
-- product_refs_json stores JSON array of {product_id, serial_id} objects.
-- Replaces freeform product_names for product assignment (PROD-03).
ALTER TABLE cards ADD COLUMN product_refs_json TEXT DEFAULT '[]';
