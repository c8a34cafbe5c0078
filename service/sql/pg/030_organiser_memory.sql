-- What the rule engine learns from one user's own lines and corrections.
-- Names and recurring things seen on lines before they are sure enough to become entities: a
-- name seen on two lines, or a thing on three lines of two days, becomes one, with every line it
-- was seen on.
CREATE TABLE engine_sightings (
  user_id TEXT COLLATE "C" NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  kind TEXT COLLATE "C" NOT NULL,                   -- 'person' | 'thread'
  word TEXT COLLATE "C" NOT NULL,
  fragment_id TEXT COLLATE "C" NOT NULL REFERENCES fragments(id) ON DELETE CASCADE,
  day TEXT COLLATE "C" NOT NULL,                    -- local day of the line, YYYY-MM-DD
  PRIMARY KEY (user_id, kind, word, fragment_id)
);

-- Words of the user's lines and the categories those lines went to (`seen`), or were moved to
-- by the user (`taught`).
CREATE TABLE category_evidence (
  user_id TEXT COLLATE "C" NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  word TEXT COLLATE "C" NOT NULL,
  category TEXT COLLATE "C" NOT NULL,
  seen BIGINT NOT NULL DEFAULT 0,
  taught BIGINT NOT NULL DEFAULT 0,
  PRIMARY KEY (user_id, word, category)
);

-- Tags and entities the user took off lines: the engine does not put them on new lines.
CREATE TABLE engine_unlearned (
  user_id TEXT COLLATE "C" NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  kind TEXT COLLATE "C" NOT NULL,                   -- 'tag' | 'entity'
  word TEXT COLLATE "C" NOT NULL,
  at TEXT COLLATE "C" NOT NULL,
  PRIMARY KEY (user_id, kind, word)
);
