-- The processing queue lives in the fragments themselves: a worker claims a fragment for a while
-- (FOR UPDATE SKIP LOCKED, so two services never take the same one), and a claim whose holder
-- stopped without finishing runs out and is taken by another.
ALTER TABLE fragments ADD COLUMN claimed_by TEXT COLLATE "C";
ALTER TABLE fragments ADD COLUMN claimed_until_ms BIGINT;

-- Rows of tables keyed by a number that were copied from a SQLite data directory, so a second
-- copy of the same directory adds nothing twice.
CREATE TABLE copied_rows (
  tbl TEXT COLLATE "C" NOT NULL,
  scope TEXT COLLATE "C" NOT NULL,      -- the user or fragment the row belongs to
  source_id BIGINT NOT NULL,
  PRIMARY KEY (tbl, scope, source_id)
);
