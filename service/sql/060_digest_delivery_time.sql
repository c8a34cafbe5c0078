-- When the account's weekly gift is announced: local weekday (0 = Sunday) and "HH:MM", as
-- "D HH:MM". Missing means the client's default moment.
ALTER TABLE users ADD COLUMN digest_delivery_at TEXT;
