-- Reading back through everything an account holds: older pages, search over all lines, and the
-- derived answers kept between changes.
--
-- Search. `search_doc` is the line's searched texts followed by their pinyin (full readings and
-- initials); `search_grams` lists every one- and two-character piece of it, for queries too short
-- for trigrams. The service writes both (it knows the readings) and indexes them in the two FTS5
-- tables; a change to a searched field bumps `search_rev`, which marks the line for indexing again.
-- Lines already stored are indexed in the background after start, a batch at a time.
ALTER TABLE fragments ADD COLUMN search_doc TEXT;
ALTER TABLE fragments ADD COLUMN search_grams TEXT;
ALTER TABLE fragments ADD COLUMN search_rev INTEGER NOT NULL DEFAULT 0;
ALTER TABLE fragments ADD COLUMN search_indexed_rev INTEGER;
CREATE INDEX fragments_search_due ON fragments(user_id) WHERE search_indexed_rev IS NULL OR search_indexed_rev <> search_rev;

CREATE VIRTUAL TABLE fragment_search USING fts5(search_doc, content='fragments', content_rowid='rowid', tokenize='trigram');
CREATE VIRTUAL TABLE fragment_grams USING fts5(search_grams, content='fragments', content_rowid='rowid', tokenize='unicode61 remove_diacritics 0');

CREATE TRIGGER fragments_search_changed AFTER UPDATE OF content, tags, summary, context_desc, source_app ON fragments
BEGIN UPDATE fragments SET search_rev = search_rev + 1 WHERE rowid = NEW.rowid; END;

-- What a removed line had in the indexes: FTS5 forgets an external row only when told its text.
CREATE TABLE search_drops (
  frag_rowid INTEGER NOT NULL,
  search_doc TEXT NOT NULL,
  search_grams TEXT NOT NULL
) STRICT;
CREATE TRIGGER fragments_search_dropped BEFORE DELETE ON fragments WHEN OLD.search_indexed_rev IS NOT NULL
BEGIN INSERT INTO search_drops(frag_rowid, search_doc, search_grams) VALUES (OLD.rowid, OLD.search_doc, OLD.search_grams); END;

-- Older pages of a topic: its members by time.
CREATE INDEX fragments_user_category_time ON fragments(user_id, category, captured_at);

-- A number per account that every write to what its derived answers are made of moves on, in the
-- same transaction; an answer kept under an older number is never served again.
CREATE TABLE account_versions (
  user_id TEXT PRIMARY KEY,
  version INTEGER NOT NULL
) STRICT;
CREATE TRIGGER fragments_insert_version AFTER INSERT ON fragments BEGIN INSERT INTO account_versions(user_id, version) VALUES (NEW.user_id, 1) ON CONFLICT(user_id) DO UPDATE SET version = version + 1; END;
CREATE TRIGGER fragments_update_version AFTER UPDATE OF content, captured_at, channel, source_app, state, summary, formatted, title, category, category_raw, tags, context_desc, merge_group_id, model_version ON fragments BEGIN INSERT INTO account_versions(user_id, version) VALUES (NEW.user_id, 1) ON CONFLICT(user_id) DO UPDATE SET version = version + 1; END;
CREATE TRIGGER fragments_delete_version AFTER DELETE ON fragments BEGIN INSERT INTO account_versions(user_id, version) VALUES (OLD.user_id, 1) ON CONFLICT(user_id) DO UPDATE SET version = version + 1; END;
CREATE TRIGGER topics_insert_version AFTER INSERT ON topics BEGIN INSERT INTO account_versions(user_id, version) VALUES (NEW.user_id, 1) ON CONFLICT(user_id) DO UPDATE SET version = version + 1; END;
CREATE TRIGGER topics_update_version AFTER UPDATE ON topics BEGIN INSERT INTO account_versions(user_id, version) VALUES (NEW.user_id, 1) ON CONFLICT(user_id) DO UPDATE SET version = version + 1; END;
CREATE TRIGGER topics_delete_version AFTER DELETE ON topics BEGIN INSERT INTO account_versions(user_id, version) VALUES (OLD.user_id, 1) ON CONFLICT(user_id) DO UPDATE SET version = version + 1; END;
CREATE TRIGGER entities_insert_version AFTER INSERT ON entities BEGIN INSERT INTO account_versions(user_id, version) VALUES (NEW.user_id, 1) ON CONFLICT(user_id) DO UPDATE SET version = version + 1; END;
CREATE TRIGGER entities_update_version AFTER UPDATE ON entities BEGIN INSERT INTO account_versions(user_id, version) VALUES (NEW.user_id, 1) ON CONFLICT(user_id) DO UPDATE SET version = version + 1; END;
CREATE TRIGGER entities_delete_version AFTER DELETE ON entities BEGIN INSERT INTO account_versions(user_id, version) VALUES (OLD.user_id, 1) ON CONFLICT(user_id) DO UPDATE SET version = version + 1; END;
CREATE TRIGGER reminders_insert_version AFTER INSERT ON reminders BEGIN INSERT INTO account_versions(user_id, version) VALUES (NEW.user_id, 1) ON CONFLICT(user_id) DO UPDATE SET version = version + 1; END;
CREATE TRIGGER reminders_update_version AFTER UPDATE ON reminders BEGIN INSERT INTO account_versions(user_id, version) VALUES (NEW.user_id, 1) ON CONFLICT(user_id) DO UPDATE SET version = version + 1; END;
CREATE TRIGGER reminders_delete_version AFTER DELETE ON reminders BEGIN INSERT INTO account_versions(user_id, version) VALUES (OLD.user_id, 1) ON CONFLICT(user_id) DO UPDATE SET version = version + 1; END;
CREATE TRIGGER memos_insert_version AFTER INSERT ON memos BEGIN INSERT INTO account_versions(user_id, version) VALUES (NEW.user_id, 1) ON CONFLICT(user_id) DO UPDATE SET version = version + 1; END;
CREATE TRIGGER memos_update_version AFTER UPDATE ON memos BEGIN INSERT INTO account_versions(user_id, version) VALUES (NEW.user_id, 1) ON CONFLICT(user_id) DO UPDATE SET version = version + 1; END;
CREATE TRIGGER memos_delete_version AFTER DELETE ON memos BEGIN INSERT INTO account_versions(user_id, version) VALUES (OLD.user_id, 1) ON CONFLICT(user_id) DO UPDATE SET version = version + 1; END;
CREATE TRIGGER folder_usage_insert_version AFTER INSERT ON folder_usage BEGIN INSERT INTO account_versions(user_id, version) VALUES (NEW.user_id, 1) ON CONFLICT(user_id) DO UPDATE SET version = version + 1; END;
CREATE TRIGGER folder_usage_update_version AFTER UPDATE ON folder_usage BEGIN INSERT INTO account_versions(user_id, version) VALUES (NEW.user_id, 1) ON CONFLICT(user_id) DO UPDATE SET version = version + 1; END;
CREATE TRIGGER folder_usage_delete_version AFTER DELETE ON folder_usage BEGIN INSERT INTO account_versions(user_id, version) VALUES (OLD.user_id, 1) ON CONFLICT(user_id) DO UPDATE SET version = version + 1; END;
CREATE TRIGGER usage_runs_insert_version AFTER INSERT ON usage_runs BEGIN INSERT INTO account_versions(user_id, version) VALUES (NEW.user_id, 1) ON CONFLICT(user_id) DO UPDATE SET version = version + 1; END;
CREATE TRIGGER usage_runs_update_version AFTER UPDATE ON usage_runs BEGIN INSERT INTO account_versions(user_id, version) VALUES (NEW.user_id, 1) ON CONFLICT(user_id) DO UPDATE SET version = version + 1; END;
CREATE TRIGGER usage_runs_delete_version AFTER DELETE ON usage_runs BEGIN INSERT INTO account_versions(user_id, version) VALUES (OLD.user_id, 1) ON CONFLICT(user_id) DO UPDATE SET version = version + 1; END;
CREATE TRIGGER digest_responses_insert_version AFTER INSERT ON digest_responses BEGIN INSERT INTO account_versions(user_id, version) VALUES (NEW.user_id, 1) ON CONFLICT(user_id) DO UPDATE SET version = version + 1; END;
CREATE TRIGGER digest_responses_update_version AFTER UPDATE ON digest_responses BEGIN INSERT INTO account_versions(user_id, version) VALUES (NEW.user_id, 1) ON CONFLICT(user_id) DO UPDATE SET version = version + 1; END;
CREATE TRIGGER digest_responses_delete_version AFTER DELETE ON digest_responses BEGIN INSERT INTO account_versions(user_id, version) VALUES (OLD.user_id, 1) ON CONFLICT(user_id) DO UPDATE SET version = version + 1; END;
CREATE TRIGGER digest_delivery_insert_version AFTER INSERT ON digest_delivery BEGIN INSERT INTO account_versions(user_id, version) VALUES (NEW.user_id, 1) ON CONFLICT(user_id) DO UPDATE SET version = version + 1; END;
CREATE TRIGGER digest_delivery_update_version AFTER UPDATE ON digest_delivery BEGIN INSERT INTO account_versions(user_id, version) VALUES (NEW.user_id, 1) ON CONFLICT(user_id) DO UPDATE SET version = version + 1; END;
CREATE TRIGGER digest_delivery_delete_version AFTER DELETE ON digest_delivery BEGIN INSERT INTO account_versions(user_id, version) VALUES (OLD.user_id, 1) ON CONFLICT(user_id) DO UPDATE SET version = version + 1; END;
CREATE TRIGGER insight_rejections_insert_version AFTER INSERT ON insight_rejections BEGIN INSERT INTO account_versions(user_id, version) VALUES (NEW.user_id, 1) ON CONFLICT(user_id) DO UPDATE SET version = version + 1; END;
CREATE TRIGGER insight_rejections_update_version AFTER UPDATE ON insight_rejections BEGIN INSERT INTO account_versions(user_id, version) VALUES (NEW.user_id, 1) ON CONFLICT(user_id) DO UPDATE SET version = version + 1; END;
CREATE TRIGGER insight_rejections_delete_version AFTER DELETE ON insight_rejections BEGIN INSERT INTO account_versions(user_id, version) VALUES (OLD.user_id, 1) ON CONFLICT(user_id) DO UPDATE SET version = version + 1; END;
CREATE TRIGGER topic_events_insert_version AFTER INSERT ON topic_events BEGIN INSERT INTO account_versions(user_id, version) SELECT user_id, 1 FROM topics WHERE id = NEW.topic_id ON CONFLICT(user_id) DO UPDATE SET version = version + 1; END;
CREATE TRIGGER topic_events_update_version AFTER UPDATE ON topic_events BEGIN INSERT INTO account_versions(user_id, version) SELECT user_id, 1 FROM topics WHERE id = NEW.topic_id ON CONFLICT(user_id) DO UPDATE SET version = version + 1; END;
CREATE TRIGGER topic_events_delete_version AFTER DELETE ON topic_events BEGIN INSERT INTO account_versions(user_id, version) SELECT user_id, 1 FROM topics WHERE id = OLD.topic_id ON CONFLICT(user_id) DO UPDATE SET version = version + 1; END;
CREATE TRIGGER topic_briefs_insert_version AFTER INSERT ON topic_briefs BEGIN INSERT INTO account_versions(user_id, version) SELECT user_id, 1 FROM topics WHERE id = NEW.topic_id ON CONFLICT(user_id) DO UPDATE SET version = version + 1; END;
CREATE TRIGGER topic_briefs_update_version AFTER UPDATE ON topic_briefs BEGIN INSERT INTO account_versions(user_id, version) SELECT user_id, 1 FROM topics WHERE id = NEW.topic_id ON CONFLICT(user_id) DO UPDATE SET version = version + 1; END;
CREATE TRIGGER topic_briefs_delete_version AFTER DELETE ON topic_briefs BEGIN INSERT INTO account_versions(user_id, version) SELECT user_id, 1 FROM topics WHERE id = OLD.topic_id ON CONFLICT(user_id) DO UPDATE SET version = version + 1; END;
CREATE TRIGGER entity_aliases_insert_version AFTER INSERT ON entity_aliases BEGIN INSERT INTO account_versions(user_id, version) SELECT user_id, 1 FROM entities WHERE id = NEW.entity_id ON CONFLICT(user_id) DO UPDATE SET version = version + 1; END;
CREATE TRIGGER entity_aliases_update_version AFTER UPDATE ON entity_aliases BEGIN INSERT INTO account_versions(user_id, version) SELECT user_id, 1 FROM entities WHERE id = NEW.entity_id ON CONFLICT(user_id) DO UPDATE SET version = version + 1; END;
CREATE TRIGGER entity_aliases_delete_version AFTER DELETE ON entity_aliases BEGIN INSERT INTO account_versions(user_id, version) SELECT user_id, 1 FROM entities WHERE id = OLD.entity_id ON CONFLICT(user_id) DO UPDATE SET version = version + 1; END;
CREATE TRIGGER fragment_entities_insert_version AFTER INSERT ON fragment_entities BEGIN INSERT INTO account_versions(user_id, version) SELECT user_id, 1 FROM fragments WHERE id = NEW.fragment_id ON CONFLICT(user_id) DO UPDATE SET version = version + 1; END;
CREATE TRIGGER fragment_entities_update_version AFTER UPDATE ON fragment_entities BEGIN INSERT INTO account_versions(user_id, version) SELECT user_id, 1 FROM fragments WHERE id = NEW.fragment_id ON CONFLICT(user_id) DO UPDATE SET version = version + 1; END;
CREATE TRIGGER fragment_entities_delete_version AFTER DELETE ON fragment_entities BEGIN INSERT INTO account_versions(user_id, version) SELECT user_id, 1 FROM fragments WHERE id = OLD.fragment_id ON CONFLICT(user_id) DO UPDATE SET version = version + 1; END;
CREATE TRIGGER corrections_insert_version AFTER INSERT ON corrections BEGIN INSERT INTO account_versions(user_id, version) SELECT user_id, 1 FROM fragments WHERE id = NEW.fragment_id ON CONFLICT(user_id) DO UPDATE SET version = version + 1; END;
CREATE TRIGGER corrections_update_version AFTER UPDATE ON corrections BEGIN INSERT INTO account_versions(user_id, version) SELECT user_id, 1 FROM fragments WHERE id = NEW.fragment_id ON CONFLICT(user_id) DO UPDATE SET version = version + 1; END;
CREATE TRIGGER corrections_delete_version AFTER DELETE ON corrections BEGIN INSERT INTO account_versions(user_id, version) SELECT user_id, 1 FROM fragments WHERE id = OLD.fragment_id ON CONFLICT(user_id) DO UPDATE SET version = version + 1; END;
CREATE TRIGGER users_update_version AFTER UPDATE ON users BEGIN INSERT INTO account_versions(user_id, version) VALUES (NEW.id, 1) ON CONFLICT(user_id) DO UPDATE SET version = version + 1; END;
