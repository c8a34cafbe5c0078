-- How a session began: 'code' (a code sent to one of the account's identities) or 'password'.
-- Sessions from before this column are treated as password sessions.
ALTER TABLE sessions ADD COLUMN login_method TEXT;

-- Wrong guesses against one code; the code dies at the limit.
ALTER TABLE codes ADD COLUMN wrong_tries INTEGER NOT NULL DEFAULT 0;

-- When the password last changed, so taking back an identity change can also take back a
-- password set after it.
ALTER TABLE users ADD COLUMN password_changed_ms INTEGER;

-- Send and guess budgets per client address and per target, with waits that grow each time a
-- budget runs out ('send-client:<addr>', 'guess-client:<addr>', 'send-target:<kind>:<key>').
CREATE TABLE throttles (
  scope TEXT PRIMARY KEY,
  count INTEGER NOT NULL DEFAULT 0,
  window_start_ms INTEGER NOT NULL DEFAULT 0,
  blocked_until_ms INTEGER NOT NULL DEFAULT 0,
  strikes INTEGER NOT NULL DEFAULT 0,
  last_block_ms INTEGER NOT NULL DEFAULT 0
) STRICT;

-- Identities bound to an account, with the one each replaced (NULL when it was added), so the
-- owner of the replaced one can take the change back for a while.
CREATE TABLE identity_changes (
  id INTEGER PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  kind TEXT NOT NULL,
  old_value TEXT,
  new_value TEXT NOT NULL,
  changed_ms INTEGER NOT NULL,
  undone_ms INTEGER
) STRICT;
CREATE INDEX identity_changes_old ON identity_changes(kind, old_value, changed_ms);
CREATE INDEX identity_changes_user ON identity_changes(user_id, changed_ms);
