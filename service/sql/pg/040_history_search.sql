-- Reading back through everything an account holds: older pages, search over all lines, and the
-- derived answers kept between changes.
--
-- Search. `search_doc` is the line's searched texts followed by their pinyin (full readings and
-- initials); `search_grams` lists every one- and two-character piece of it between spaces, for
-- queries too short for trigrams. The service writes both (it knows the readings); pg_trgm
-- indexes them, each with the account in the same index (btree_gin). A change to a searched field
-- bumps `search_rev`, which marks the line for indexing again. Lines already stored are indexed in
-- the background after start, a batch at a time, so this step only adds empty columns and indexes.
-- Trigrams of Chinese text need a database whose LC_CTYPE is a UTF-8 locale (see the README).
CREATE EXTENSION IF NOT EXISTS pg_trgm;
CREATE EXTENSION IF NOT EXISTS btree_gin;
ALTER TABLE fragments ADD COLUMN search_doc TEXT;
ALTER TABLE fragments ADD COLUMN search_grams TEXT;
ALTER TABLE fragments ADD COLUMN search_rev BIGINT NOT NULL DEFAULT 0;
ALTER TABLE fragments ADD COLUMN search_indexed_rev BIGINT;
CREATE INDEX fragments_search_due ON fragments(user_id) WHERE search_indexed_rev IS NULL OR search_indexed_rev <> search_rev;
CREATE INDEX fragments_search_doc ON fragments USING gin (user_id, search_doc gin_trgm_ops) WHERE search_doc IS NOT NULL;
CREATE INDEX fragments_search_grams ON fragments USING gin (user_id, search_grams gin_trgm_ops) WHERE search_grams IS NOT NULL;

CREATE FUNCTION fragments_search_changed() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  IF NEW.content IS DISTINCT FROM OLD.content OR NEW.tags IS DISTINCT FROM OLD.tags OR NEW.summary IS DISTINCT FROM OLD.summary
     OR NEW.context_desc IS DISTINCT FROM OLD.context_desc OR NEW.source_app IS DISTINCT FROM OLD.source_app THEN
    NEW.search_rev := OLD.search_rev + 1;
  END IF;
  RETURN NEW;
END $$;
CREATE TRIGGER fragments_search_changed BEFORE UPDATE ON fragments FOR EACH ROW EXECUTE FUNCTION fragments_search_changed();

-- Older pages of a topic: its members by time.
CREATE INDEX fragments_user_category_time ON fragments(user_id, category, captured_at);

-- A number per account that every write to what its derived answers are made of moves on, in the
-- same transaction; an answer kept under an older number is never served again.
CREATE TABLE account_versions (
  user_id TEXT PRIMARY KEY,
  version BIGINT NOT NULL
);
CREATE FUNCTION account_version_touch(account TEXT) RETURNS void LANGUAGE sql AS $$
  INSERT INTO account_versions(user_id, version) VALUES (account, 1)
  ON CONFLICT(user_id) DO UPDATE SET version = account_versions.version + 1
$$;
CREATE FUNCTION account_version_bump() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  IF TG_OP = 'DELETE' THEN PERFORM account_version_touch(OLD.user_id); ELSE PERFORM account_version_touch(NEW.user_id); END IF;
  RETURN NULL;
END $$;
CREATE FUNCTION account_version_bump_user() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  PERFORM account_version_touch(NEW.id);
  RETURN NULL;
END $$;
-- For rows that name their account through a parent row: TG_ARGV = parent table, own key column.
CREATE FUNCTION account_version_bump_via() RETURNS trigger LANGUAGE plpgsql AS $$
DECLARE
  parent_id TEXT;
  account TEXT;
BEGIN
  IF TG_OP = 'DELETE' THEN parent_id := to_jsonb(OLD) ->> TG_ARGV[1]; ELSE parent_id := to_jsonb(NEW) ->> TG_ARGV[1]; END IF;
  EXECUTE format('SELECT user_id FROM %I WHERE id = $1', TG_ARGV[0]) INTO account USING parent_id;
  IF account IS NOT NULL THEN PERFORM account_version_touch(account); END IF;
  RETURN NULL;
END $$;
CREATE TRIGGER fragments_version AFTER INSERT OR DELETE OR UPDATE OF content, captured_at, channel, source_app, state, summary, formatted, title, category, category_raw, tags, context_desc, merge_group_id, model_version ON fragments FOR EACH ROW EXECUTE FUNCTION account_version_bump();
CREATE TRIGGER topics_version AFTER INSERT OR UPDATE OR DELETE ON topics FOR EACH ROW EXECUTE FUNCTION account_version_bump();
CREATE TRIGGER entities_version AFTER INSERT OR UPDATE OR DELETE ON entities FOR EACH ROW EXECUTE FUNCTION account_version_bump();
CREATE TRIGGER reminders_version AFTER INSERT OR UPDATE OR DELETE ON reminders FOR EACH ROW EXECUTE FUNCTION account_version_bump();
CREATE TRIGGER memos_version AFTER INSERT OR UPDATE OR DELETE ON memos FOR EACH ROW EXECUTE FUNCTION account_version_bump();
CREATE TRIGGER folder_usage_version AFTER INSERT OR UPDATE OR DELETE ON folder_usage FOR EACH ROW EXECUTE FUNCTION account_version_bump();
CREATE TRIGGER usage_runs_version AFTER INSERT OR UPDATE OR DELETE ON usage_runs FOR EACH ROW EXECUTE FUNCTION account_version_bump();
CREATE TRIGGER digest_responses_version AFTER INSERT OR UPDATE OR DELETE ON digest_responses FOR EACH ROW EXECUTE FUNCTION account_version_bump();
CREATE TRIGGER digest_delivery_version AFTER INSERT OR UPDATE OR DELETE ON digest_delivery FOR EACH ROW EXECUTE FUNCTION account_version_bump();
CREATE TRIGGER insight_rejections_version AFTER INSERT OR UPDATE OR DELETE ON insight_rejections FOR EACH ROW EXECUTE FUNCTION account_version_bump();
CREATE TRIGGER topic_events_version AFTER INSERT OR UPDATE OR DELETE ON topic_events FOR EACH ROW EXECUTE FUNCTION account_version_bump_via('topics', 'topic_id');
CREATE TRIGGER topic_briefs_version AFTER INSERT OR UPDATE OR DELETE ON topic_briefs FOR EACH ROW EXECUTE FUNCTION account_version_bump_via('topics', 'topic_id');
CREATE TRIGGER entity_aliases_version AFTER INSERT OR UPDATE OR DELETE ON entity_aliases FOR EACH ROW EXECUTE FUNCTION account_version_bump_via('entities', 'entity_id');
CREATE TRIGGER fragment_entities_version AFTER INSERT OR UPDATE OR DELETE ON fragment_entities FOR EACH ROW EXECUTE FUNCTION account_version_bump_via('fragments', 'fragment_id');
CREATE TRIGGER corrections_version AFTER INSERT OR UPDATE OR DELETE ON corrections FOR EACH ROW EXECUTE FUNCTION account_version_bump_via('fragments', 'fragment_id');
CREATE TRIGGER users_version AFTER UPDATE ON users FOR EACH ROW EXECUTE FUNCTION account_version_bump_user();
