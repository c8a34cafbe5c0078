-- Which device of an account announced a memo's reminder first: one row per memo and due
-- moment (its day or minute, or the end of a 稍后), so the desktop shell and the browser never
-- both announce the same moment, while a 稍后 still announces once more. The device that won
-- is kept, so its own repeat (an answer lost on the way) still hears that it won.
CREATE TABLE memo_announcements (
  memo_id TEXT NOT NULL REFERENCES memos(id) ON DELETE CASCADE,
  due TEXT NOT NULL,
  device TEXT NOT NULL,
  claimed_at TEXT NOT NULL,
  PRIMARY KEY (memo_id, due)
) STRICT;
