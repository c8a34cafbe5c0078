-- What the rule engine learns from one user's own lines and corrections.
-- Names and recurring things seen on lines before they are sure enough to become entities: a
-- name seen on two lines, or a thing on three lines of two days, becomes one, with every line it
-- was seen on.
CREATE TABLE engine_sightings (
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  kind TEXT NOT NULL,                   -- 'person' | 'thread'
  word TEXT NOT NULL,
  fragment_id TEXT NOT NULL REFERENCES fragments(id) ON DELETE CASCADE,
  day TEXT NOT NULL,                    -- local day of the line, YYYY-MM-DD
  PRIMARY KEY (user_id, kind, word, fragment_id)
) STRICT;

-- Words of the user's lines and the categories those lines went to (`seen`), or were moved to
-- by the user (`taught`).
CREATE TABLE category_evidence (
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  word TEXT NOT NULL,
  category TEXT NOT NULL,
  seen INTEGER NOT NULL DEFAULT 0,
  taught INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (user_id, word, category)
) STRICT;

-- Tags and entities the user took off lines: the engine does not put them on new lines.
CREATE TABLE engine_unlearned (
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  kind TEXT NOT NULL,                   -- 'tag' | 'entity'
  word TEXT NOT NULL,
  at TEXT NOT NULL,
  PRIMARY KEY (user_id, kind, word)
) STRICT;
