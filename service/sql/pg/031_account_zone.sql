-- The time zone an account's client runs in, as the client names it (an IANA name); missing
-- means the service machine's own. Local dates, weeks and reminders of the account follow it.
ALTER TABLE users ADD COLUMN time_zone TEXT COLLATE "C";
