-- A name the user gave a topic is kept apart from the category name its members carry, so the
-- engine keeps filing into the topic and never touches the user's name.
ALTER TABLE topics ADD COLUMN display_name TEXT;

-- Other spellings of an entity that were folded into it (case, width, spaces).
CREATE TABLE entity_aliases (
  entity_id TEXT NOT NULL REFERENCES entities(id) ON DELETE CASCADE,
  alias TEXT NOT NULL,
  PRIMARY KEY (entity_id, alias)
) STRICT;

-- Past weeks' briefs once written; `basis` names the members they were written from.
CREATE TABLE topic_briefs (
  topic_id TEXT NOT NULL REFERENCES topics(id) ON DELETE CASCADE,
  week TEXT NOT NULL,
  basis TEXT NOT NULL,
  brief TEXT NOT NULL,
  written_at TEXT NOT NULL,
  PRIMARY KEY (topic_id, week)
) STRICT;
