-- V002: Add new GH Project columns to recipients table.
-- Phase 16: Purpose, Vision Rx OD/OS, product parallel-arrays.
-- Note: purpose_color is derived/display field stored for persistence convenience.
ALTER TABLE recipients ADD COLUMN purpose              TEXT;
ALTER TABLE recipients ADD COLUMN purpose_color        TEXT;
ALTER TABLE recipients ADD COLUMN vision_rx_od         TEXT;
ALTER TABLE recipients ADD COLUMN vision_rx_os         TEXT;
ALTER TABLE recipients ADD COLUMN product_names        TEXT;
ALTER TABLE recipients ADD COLUMN product_shopify_urls TEXT;
