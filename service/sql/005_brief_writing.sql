-- A past week's brief being written: until `due_ms` its requests answer "pending". Kept in the
-- store, so every service instance on one database gives the same answer.
CREATE TABLE brief_writing (
  topic_id TEXT NOT NULL REFERENCES topics(id) ON DELETE CASCADE,
  week TEXT NOT NULL,
  due_ms INTEGER NOT NULL,
  PRIMARY KEY (topic_id, week)
) STRICT;
