-- Running tallies the derived answers read instead of counting every line of an account: lines per
-- category (a topic's members, a folder's cells) and mentions per entity with the newest one.
-- Triggers keep them in the transaction of every write to fragments and fragment_entities, so
-- they always equal what counting would give; this step fills them once from what is stored.
CREATE TABLE category_tallies (
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  category TEXT NOT NULL,
  lines INTEGER NOT NULL,
  PRIMARY KEY (user_id, category)
);
INSERT INTO category_tallies(user_id, category, lines)
  SELECT user_id, category, count(*) FROM fragments WHERE category IS NOT NULL GROUP BY user_id, category;

CREATE TABLE entity_tallies (
  entity_id TEXT PRIMARY KEY REFERENCES entities(id) ON DELETE CASCADE,
  mentions INTEGER NOT NULL,
  last_at TEXT
);
INSERT INTO entity_tallies(entity_id, mentions, last_at)
  SELECT fe.entity_id, count(*), max(f.captured_at) FROM fragment_entities fe JOIN fragments f ON f.id = fe.fragment_id GROUP BY fe.entity_id;

CREATE TRIGGER fragments_tally_insert AFTER INSERT ON fragments WHEN NEW.category IS NOT NULL BEGIN
  INSERT INTO category_tallies(user_id, category, lines) VALUES (NEW.user_id, NEW.category, 1)
    ON CONFLICT(user_id, category) DO UPDATE SET lines = lines + 1;
END;
CREATE TRIGGER fragments_tally_delete AFTER DELETE ON fragments WHEN OLD.category IS NOT NULL BEGIN
  UPDATE category_tallies SET lines = lines - 1 WHERE user_id = OLD.user_id AND category = OLD.category;
  DELETE FROM category_tallies WHERE user_id = OLD.user_id AND category = OLD.category AND lines <= 0;
END;
CREATE TRIGGER fragments_tally_update AFTER UPDATE OF category, user_id ON fragments
  WHEN OLD.category IS NOT NEW.category OR OLD.user_id IS NOT NEW.user_id BEGIN
  UPDATE category_tallies SET lines = lines - 1 WHERE user_id = OLD.user_id AND category = OLD.category;
  DELETE FROM category_tallies WHERE user_id = OLD.user_id AND category = OLD.category AND lines <= 0;
  INSERT INTO category_tallies(user_id, category, lines) SELECT NEW.user_id, NEW.category, 1 WHERE NEW.category IS NOT NULL
    ON CONFLICT(user_id, category) DO UPDATE SET lines = lines + 1;
END;
-- A line's time moving changes the newest mention of its entities.
CREATE TRIGGER fragments_tally_time AFTER UPDATE OF captured_at ON fragments WHEN OLD.captured_at IS NOT NEW.captured_at BEGIN
  UPDATE entity_tallies SET last_at = (SELECT max(f.captured_at) FROM fragment_entities fe JOIN fragments f ON f.id = fe.fragment_id
                                       WHERE fe.entity_id = entity_tallies.entity_id)
    WHERE entity_id IN (SELECT entity_id FROM fragment_entities WHERE fragment_id = NEW.id);
END;

CREATE TRIGGER fragment_entities_tally_insert AFTER INSERT ON fragment_entities BEGIN
  INSERT INTO entity_tallies(entity_id, mentions, last_at)
    VALUES (NEW.entity_id, 1, (SELECT captured_at FROM fragments WHERE id = NEW.fragment_id))
    ON CONFLICT(entity_id) DO UPDATE SET mentions = mentions + 1,
      last_at = CASE WHEN last_at IS NULL OR excluded.last_at > last_at THEN excluded.last_at ELSE last_at END;
END;
-- Only when the line that left was the newest (or is gone already) is the newest looked for again.
CREATE TRIGGER fragment_entities_tally_delete AFTER DELETE ON fragment_entities BEGIN
  UPDATE entity_tallies SET mentions = mentions - 1,
      last_at = CASE WHEN last_at > (SELECT captured_at FROM fragments WHERE id = OLD.fragment_id) THEN last_at
                     ELSE (SELECT max(f.captured_at) FROM fragment_entities fe JOIN fragments f ON f.id = fe.fragment_id
                           WHERE fe.entity_id = OLD.entity_id) END
    WHERE entity_id = OLD.entity_id;
  DELETE FROM entity_tallies WHERE entity_id = OLD.entity_id AND mentions <= 0;
END;
CREATE TRIGGER fragment_entities_tally_update AFTER UPDATE OF fragment_id, entity_id ON fragment_entities BEGIN
  UPDATE entity_tallies SET mentions = mentions - 1 WHERE entity_id = OLD.entity_id;
  DELETE FROM entity_tallies WHERE entity_id = OLD.entity_id AND mentions <= 0;
  UPDATE entity_tallies SET last_at = (SELECT max(f.captured_at) FROM fragment_entities fe JOIN fragments f ON f.id = fe.fragment_id
                                       WHERE fe.entity_id = entity_tallies.entity_id)
    WHERE entity_id = OLD.entity_id;
  INSERT INTO entity_tallies(entity_id, mentions, last_at)
    VALUES (NEW.entity_id, 1, (SELECT captured_at FROM fragments WHERE id = NEW.fragment_id))
    ON CONFLICT(entity_id) DO UPDATE SET mentions = mentions + 1,
      last_at = CASE WHEN last_at IS NULL OR excluded.last_at > last_at THEN excluded.last_at ELSE last_at END;
END;
