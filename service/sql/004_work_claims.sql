-- The processing queue lives in the fragments themselves: a worker claims a fragment for a while,
-- and a claim whose holder stopped without finishing runs out and is taken again.
ALTER TABLE fragments ADD COLUMN claimed_by TEXT;
ALTER TABLE fragments ADD COLUMN claimed_until_ms INTEGER;
