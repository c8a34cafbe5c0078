-- Accounts, sign-in and sessions.
CREATE TABLE users (
  id TEXT PRIMARY KEY,
  created_at TEXT NOT NULL,
  password_hash TEXT,
  delete_requested_ms INTEGER,          -- set while the account is in its deletion grace period
  insights_enabled INTEGER NOT NULL DEFAULT 0
) STRICT;

CREATE TABLE idents (
  kind TEXT NOT NULL,                   -- 'phone' | 'email'
  value TEXT NOT NULL,                  -- phone digits, or the e-mail address in lower case
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  created_at TEXT NOT NULL,
  PRIMARY KEY (kind, value)
) STRICT;
CREATE INDEX idents_user ON idents(user_id);

CREATE TABLE sessions (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  token_hash TEXT NOT NULL UNIQUE,      -- the bearer token is never stored
  device_id TEXT,
  device_name TEXT,
  created_at TEXT NOT NULL,
  last_seen_ms INTEGER NOT NULL,
  verified_ms INTEGER                   -- last identity proof made through this session
) STRICT;
CREATE INDEX sessions_user ON sessions(user_id);

CREATE TABLE codes (
  id INTEGER PRIMARY KEY,
  kind TEXT NOT NULL,
  target TEXT NOT NULL,
  purpose TEXT NOT NULL,
  code_hash TEXT NOT NULL,
  created_ms INTEGER NOT NULL,
  expires_ms INTEGER NOT NULL,
  used INTEGER NOT NULL DEFAULT 0
) STRICT;
CREATE INDEX codes_target ON codes(kind, target, purpose, created_ms);

-- Wrong guesses per target and purpose, across codes: a fresh code does not reset them.
CREATE TABLE attempt_failures (
  scope TEXT NOT NULL,                  -- 'code:<purpose>:<kind>:<target>' or 'password:<email>'
  count INTEGER NOT NULL,
  locked_until_ms INTEGER NOT NULL DEFAULT 0,
  last_ms INTEGER NOT NULL,
  PRIMARY KEY (scope)
) STRICT;

-- Fragments and what the rule engine derives from them.
CREATE TABLE fragments (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  client_id TEXT,
  content TEXT NOT NULL,
  content_hash TEXT NOT NULL,
  media_type TEXT NOT NULL,
  captured_at TEXT NOT NULL,
  ingested_at TEXT NOT NULL,
  channel TEXT NOT NULL,
  source_app TEXT,
  is_truncated INTEGER NOT NULL DEFAULT 0,
  original_length INTEGER,
  state TEXT NOT NULL,
  summary TEXT,
  formatted TEXT,
  title TEXT,
  category TEXT,
  category_raw TEXT,
  tags TEXT NOT NULL DEFAULT '[]',
  context_desc TEXT,
  merge_group_id TEXT,
  process_location TEXT NOT NULL DEFAULT 'local',
  model_version TEXT,
  prompt_version TEXT,
  ai_generated INTEGER NOT NULL DEFAULT 0
) STRICT;
CREATE UNIQUE INDEX fragments_client ON fragments(user_id, client_id) WHERE client_id IS NOT NULL;
CREATE INDEX fragments_user_time ON fragments(user_id, captured_at DESC, id DESC);
CREATE INDEX fragments_processing ON fragments(state) WHERE state = 'processing';
CREATE INDEX fragments_user_category ON fragments(user_id, category);
CREATE INDEX fragments_user_hash ON fragments(user_id, content_hash);

CREATE TABLE topics (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  engine_key TEXT,                      -- the engine's category this topic collects, if any
  name TEXT NOT NULL,
  name_user_edited INTEGER NOT NULL DEFAULT 0,
  peak_count INTEGER NOT NULL DEFAULT 0,
  born_at TEXT NOT NULL,
  merged_into TEXT,                     -- set while the topic lives on inside another one
  mounted_folder_id TEXT,
  naming_basis TEXT NOT NULL DEFAULT '[]'
) STRICT;
CREATE INDEX topics_user ON topics(user_id);

CREATE TABLE topic_events (
  topic_id TEXT NOT NULL REFERENCES topics(id) ON DELETE CASCADE,
  idx INTEGER NOT NULL,
  type TEXT NOT NULL,
  at TEXT NOT NULL,
  prev_name TEXT,
  new_name TEXT,
  moved_count INTEGER,
  related TEXT NOT NULL DEFAULT '[]',
  undoable INTEGER NOT NULL DEFAULT 0,
  moved_ids TEXT NOT NULL DEFAULT '[]', -- fragments a merge moved, so it can be undone
  PRIMARY KEY (topic_id, idx)
) STRICT;

CREATE TABLE entities (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  type TEXT NOT NULL,
  first_mention_at TEXT NOT NULL,
  UNIQUE (user_id, name)
) STRICT;

CREATE TABLE fragment_entities (
  fragment_id TEXT NOT NULL REFERENCES fragments(id) ON DELETE CASCADE,
  entity_id TEXT NOT NULL REFERENCES entities(id) ON DELETE CASCADE,
  PRIMARY KEY (fragment_id, entity_id)
) STRICT;
CREATE INDEX fragment_entities_entity ON fragment_entities(entity_id);

CREATE TABLE reminders (
  fragment_id TEXT PRIMARY KEY REFERENCES fragments(id) ON DELETE CASCADE,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  at TEXT,
  what TEXT,
  confidence TEXT NOT NULL,
  status TEXT NOT NULL DEFAULT 'open'   -- 'open' | 'accepted' | 'rejected'
) STRICT;
CREATE INDEX reminders_user ON reminders(user_id, status);

CREATE TABLE memos (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  fragment_id TEXT,
  at TEXT,
  what TEXT NOT NULL,
  created_at TEXT NOT NULL
) STRICT;
CREATE INDEX memos_user ON memos(user_id, created_at);

CREATE TABLE corrections (
  id INTEGER PRIMARY KEY,
  fragment_id TEXT NOT NULL REFERENCES fragments(id) ON DELETE CASCADE,
  field TEXT NOT NULL,
  old_value TEXT,
  new_value TEXT,
  note TEXT,
  at TEXT NOT NULL
) STRICT;

CREATE TABLE folder_usage (
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  folder_id TEXT NOT NULL,
  views INTEGER NOT NULL DEFAULT 0,
  opens INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (user_id, folder_id)
) STRICT;

-- One row per processing run, for the usage ledger.
CREATE TABLE usage_runs (
  id INTEGER PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  task TEXT NOT NULL,
  at TEXT NOT NULL,
  cost REAL NOT NULL DEFAULT 0
) STRICT;
CREATE INDEX usage_runs_user ON usage_runs(user_id, at);
