-- V006: Add card cloud storage and note sync columns.
-- Adds github_issue_number to cards for tx-card GH Issue tracking.
-- Adds synced_at to notes for write-back sync state (design for future bidirectional sync).
-- Adds retry_count and last_attempted_at to pending_edits for PendingEditFlusher backoff.
ALTER TABLE cards ADD COLUMN github_issue_number INTEGER;
ALTER TABLE notes ADD COLUMN synced_at TEXT;
ALTER TABLE pending_edits ADD COLUMN retry_count INTEGER NOT NULL DEFAULT 0;
ALTER TABLE pending_edits ADD COLUMN last_attempted_at TEXT;
