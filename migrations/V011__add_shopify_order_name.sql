-- V011: Add shopify_order_name column to cards (e.g. "#QZ039489663")
ALTER TABLE cards ADD COLUMN shopify_order_name TEXT;
