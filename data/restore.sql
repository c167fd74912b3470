-- The template database ("SQL/restore.db"): the full schema and no radios. The first
-- radio added to an empty radio table makes the working database a copy of it.

BEGIN TRANSACTION;

-- The radios. AUTOINCREMENT: an ID is never given again, so that register values
-- stored for a deleted radio can never pass to a new one.
CREATE TABLE TABLE_RADIO (
  ID INTEGER PRIMARY KEY AUTOINCREMENT,
  R_NAME TEXT,
  MAC TEXT UNIQUE,
  STATE TEXT,
  SCRIPT TEXT,
  LOCATION TEXT
);

-- One row per parameter of the register configuration window.
CREATE TABLE TABLE_TEMPLATE (
  ID INTEGER PRIMARY KEY,
  NAME TEXT,
  TITLE TEXT,
  DESCRIPTION TEXT,
  OFFSET_REGISTER INTEGER,
  NB_BYTES INTEGER,
  SUB_REGISTER INTEGER,
  POS_BIT INTEGER,
  NB_BITS INTEGER,
  W_TYPE TEXT,
  V_TYPE TEXT,
  ENUM TEXT,
  RAW_ENUM TEXT,
  DEFAULT_WIDGET TEXT,
  READONLY TEXT,
  ADMIN INTEGER,
  USER_FILTER TEXT
);

-- Values stored per radio and parameter; one value each ("replace into" relies on it).
CREATE TABLE TABLE_REGISTER (
  RADIO_ID INTEGER,
  R_VALUE TEXT,
  STATUS_ID INTEGER,
  TEMPLATE_ID INTEGER,
  UNIQUE (RADIO_ID, TEMPLATE_ID)
);

CREATE TABLE TABLE_STATUS (
  ID INTEGER PRIMARY KEY,
  STATUS TEXT
);
INSERT INTO TABLE_STATUS (ID, STATUS) VALUES (1, 'CURRENT SESSION');
INSERT INTO TABLE_STATUS (ID, STATUS) VALUES (3, 'RECORDED');

COMMIT;
