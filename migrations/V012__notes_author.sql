-- V012: Add author column to notes for GH handle tracking (Phase 20.1.1, D-05)
ALTER TABLE notes ADD COLUMN author TEXT;
