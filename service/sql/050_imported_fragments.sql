-- Lines brought in from other notebooks keep the tags and category they came with: the rule
-- engine organises them but leaves what the source said. They wait behind live captures.
ALTER TABLE fragments ADD COLUMN keep_tags INTEGER NOT NULL DEFAULT 0;
ALTER TABLE fragments ADD COLUMN keep_category INTEGER NOT NULL DEFAULT 0;
CREATE INDEX fragments_processing_queue ON fragments(channel = 'import') WHERE state = 'processing';
-- The already-there check of an import: the same words at the same moment.
CREATE INDEX fragments_user_hash_time ON fragments(user_id, content_hash, captured_at);
