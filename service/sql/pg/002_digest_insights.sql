-- What the user answered to the weekly digest, whether digests keep coming, and the insights the
-- user rejected (a rejected insight is never produced again).
CREATE TABLE digest_responses (
  user_id TEXT COLLATE "C" NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  digest_id TEXT COLLATE "C" NOT NULL,
  entry_id TEXT COLLATE "C" NOT NULL,
  response TEXT COLLATE "C" NOT NULL,
  at TEXT COLLATE "C" NOT NULL,
  PRIMARY KEY (user_id, digest_id, entry_id)
);

CREATE TABLE digest_delivery (
  user_id TEXT COLLATE "C" PRIMARY KEY REFERENCES users(id) ON DELETE CASCADE,
  stopped_at TEXT COLLATE "C" NOT NULL              -- no digest for a week that begins after this moment
);

CREATE TABLE insight_rejections (
  user_id TEXT COLLATE "C" NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  insight_id TEXT COLLATE "C" NOT NULL,
  at TEXT COLLATE "C" NOT NULL,
  PRIMARY KEY (user_id, insight_id)
);
