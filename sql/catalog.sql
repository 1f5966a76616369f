-- The new-catalog script: every table a new catalog of one firm and financial year starts with.
-- Runs on SQLite and PostgreSQL alike (portable types, no quoted identifiers).
--
-- Adding a table: append its CREATE TABLE (and indexes) here AND add a numbered migration that
-- creates the same in src/frame/CatalogSchema.cpp, so that catalogs made by an older build catch up
-- at login. The schema test checks that a migrated catalog equals a fresh one.

-- The one-row system record of the firm and year, written at login.
CREATE TABLE MSys (
    FSrNo INTEGER,
    years VARCHAR(9),
    lstqryupd VARCHAR(20),
    last_import_dt VARCHAR(16),
    last_export_dt VARCHAR(16),
    prev_soft_dt DATE,
    curr_soft_dt DATE,
    edt_pass VARCHAR(255)
);
GO
-- The site's registered workstations (kept by the site's administrator).
CREATE TABLE regcomp (
    compname VARCHAR(50),
    compip VARCHAR(50)
);
GO
-- Coded value lists: 101 test headings, 102 test types, 103 to 114 spare.
CREATE TABLE COMPDATA (
    Code INTEGER NOT NULL,
    SrNo INTEGER NOT NULL,
    Data VARCHAR(200),
    PRIMARY KEY (Code, SrNo)
);
GO
