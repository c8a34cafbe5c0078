-- Each account's waiting fragments in arrival order (SQLite keeps the rowid at the end of every
-- index): all of them for the processing poll, and live captures and imported lines apart for
-- the claims, which take accounts in turn without walking another account's backlog.
CREATE INDEX fragments_processing_user ON fragments(user_id) WHERE state = 'processing';
CREATE INDEX fragments_waiting_live ON fragments(user_id) WHERE state = 'processing' AND channel <> 'import';
CREATE INDEX fragments_waiting_import ON fragments(user_id) WHERE state = 'processing' AND channel = 'import';
-- The finished fragments of an account by time: the window a new note is compared with for
-- repeats, found without stepping over the fragments still waiting.
CREATE INDEX fragments_settled_time ON fragments(user_id, captured_at) WHERE state <> 'processing';
-- Replaced by the per-account indexes above, which the planner must not be tempted away from.
DROP INDEX fragments_processing;
