-- Running tallies the derived answers read instead of counting every line of an account: lines per
-- category (a topic's members, a folder's cells) and mentions per entity with the newest one.
-- Triggers keep them in the transaction of every write to fragments and fragment_entities, so
-- they always equal what counting would give; this step fills them once from what is stored.
CREATE TABLE category_tallies (
  user_id TEXT COLLATE "C" NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  category TEXT COLLATE "C" NOT NULL,
  lines BIGINT NOT NULL,
  PRIMARY KEY (user_id, category)
);
INSERT INTO category_tallies(user_id, category, lines)
  SELECT user_id, category, count(*) FROM fragments WHERE category IS NOT NULL GROUP BY user_id, category;

CREATE TABLE entity_tallies (
  entity_id TEXT COLLATE "C" PRIMARY KEY REFERENCES entities(id) ON DELETE CASCADE,
  mentions BIGINT NOT NULL,
  last_at TEXT COLLATE "C"
);
INSERT INTO entity_tallies(entity_id, mentions, last_at)
  SELECT fe.entity_id, count(*), max(f.captured_at) FROM fragment_entities fe JOIN fragments f ON f.id = fe.fragment_id GROUP BY fe.entity_id;

CREATE FUNCTION category_tally_add(account TEXT, name TEXT, delta BIGINT) RETURNS void LANGUAGE plpgsql AS $$
BEGIN
  IF name IS NULL THEN RETURN; END IF;
  IF delta > 0 THEN
    INSERT INTO category_tallies(user_id, category, lines) VALUES (account, name, delta)
    ON CONFLICT(user_id, category) DO UPDATE SET lines = category_tallies.lines + excluded.lines;
  ELSE
    UPDATE category_tallies SET lines = lines + delta WHERE user_id = account AND category = name;
    DELETE FROM category_tallies WHERE user_id = account AND category = name AND lines <= 0;
  END IF;
END $$;

CREATE FUNCTION entity_tally_newest(entity TEXT) RETURNS TEXT LANGUAGE sql AS $$
  SELECT max(f.captured_at) FROM fragment_entities fe JOIN fragments f ON f.id = fe.fragment_id WHERE fe.entity_id = entity
$$;

CREATE FUNCTION entity_tally_add(entity TEXT, fragment TEXT) RETURNS void LANGUAGE plpgsql AS $$
BEGIN
  INSERT INTO entity_tallies(entity_id, mentions, last_at)
    VALUES (entity, 1, (SELECT captured_at FROM fragments WHERE id = fragment))
  ON CONFLICT(entity_id) DO UPDATE SET mentions = entity_tallies.mentions + 1,
    last_at = CASE WHEN entity_tallies.last_at IS NULL OR excluded.last_at > entity_tallies.last_at THEN excluded.last_at
                   ELSE entity_tallies.last_at END;
END $$;

-- Only when the line that left was the newest (or is gone already) is the newest looked for again.
CREATE FUNCTION entity_tally_remove(entity TEXT, fragment TEXT) RETURNS void LANGUAGE plpgsql AS $$
BEGIN
  UPDATE entity_tallies SET mentions = mentions - 1,
    last_at = CASE WHEN last_at > (SELECT captured_at FROM fragments WHERE id = fragment) THEN last_at
                   ELSE entity_tally_newest(entity) END
  WHERE entity_id = entity;
  DELETE FROM entity_tallies WHERE entity_id = entity AND mentions <= 0;
END $$;

CREATE FUNCTION fragments_tally() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  IF TG_OP = 'INSERT' THEN
    PERFORM category_tally_add(NEW.user_id, NEW.category, 1);
  ELSIF TG_OP = 'DELETE' THEN
    PERFORM category_tally_add(OLD.user_id, OLD.category, -1);
  ELSE
    IF NEW.category IS DISTINCT FROM OLD.category OR NEW.user_id IS DISTINCT FROM OLD.user_id THEN
      PERFORM category_tally_add(OLD.user_id, OLD.category, -1);
      PERFORM category_tally_add(NEW.user_id, NEW.category, 1);
    END IF;
    -- A line's time moving changes the newest mention of its entities.
    IF NEW.captured_at IS DISTINCT FROM OLD.captured_at THEN
      UPDATE entity_tallies SET last_at = entity_tally_newest(entity_id)
      WHERE entity_id IN (SELECT entity_id FROM fragment_entities WHERE fragment_id = NEW.id);
    END IF;
  END IF;
  RETURN NULL;
END $$;
CREATE TRIGGER fragments_tally AFTER INSERT OR DELETE OR UPDATE OF category, user_id, captured_at ON fragments
  FOR EACH ROW EXECUTE FUNCTION fragments_tally();

CREATE FUNCTION fragment_entities_tally() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  IF TG_OP = 'INSERT' THEN
    PERFORM entity_tally_add(NEW.entity_id, NEW.fragment_id);
  ELSIF TG_OP = 'DELETE' THEN
    PERFORM entity_tally_remove(OLD.entity_id, OLD.fragment_id);
  ELSIF NEW.entity_id IS DISTINCT FROM OLD.entity_id OR NEW.fragment_id IS DISTINCT FROM OLD.fragment_id THEN
    UPDATE entity_tallies SET mentions = mentions - 1, last_at = entity_tally_newest(OLD.entity_id) WHERE entity_id = OLD.entity_id;
    DELETE FROM entity_tallies WHERE entity_id = OLD.entity_id AND mentions <= 0;
    PERFORM entity_tally_add(NEW.entity_id, NEW.fragment_id);
  END IF;
  RETURN NULL;
END $$;
CREATE TRIGGER fragment_entities_tally AFTER INSERT OR DELETE OR UPDATE ON fragment_entities
  FOR EACH ROW EXECUTE FUNCTION fragment_entities_tally();
