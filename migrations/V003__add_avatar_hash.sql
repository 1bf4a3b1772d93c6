-- V003: Add avatar_hash and avatar_gh_sha to recipients for Discord avatar caching.
-- Phase 16.1: Discord avatar two-tier caching (GitHub branch durable store + local disk cache).
-- Note: discord_username and discord_user_id already exist from V001.
ALTER TABLE recipients ADD COLUMN avatar_hash TEXT;
ALTER TABLE recipients ADD COLUMN avatar_gh_sha TEXT;
