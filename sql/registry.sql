-- The workstation's registry: registered firms, their financial years and the log of update scripts.
-- Every statement is idempotent so that a registry written by an earlier build gains new tables.
CREATE TABLE IF NOT EXISTS REGFIRM (
    SrNo INTEGER PRIMARY KEY,
    FAct TEXT, CAA TEXT, FirmName TEXT, AdCap TEXT,
    Add1 TEXT, Add2 TEXT, Add3 TEXT, City TEXT, Pin TEXT, Dist TEXT, State TEXT,
    Ph1 TEXT, Ph2 TEXT, Fax TEXT, Mob TEXT, EccNo TEXT,
    VATNo TEXT, VATDt DATE, CSTNo TEXT, CSTDt DATE, GSTNo TEXT, GSTDt DATE,
    DLNo1 TEXT, DLNo1Dt DATE, DLNo2 TEXT, DLNo2Dt DATE, DLNo3 TEXT, DLNo3Dt DATE,
    ReplAdjP NUMERIC, InvLbl TEXT, Prefix TEXT,
    L1 TEXT, L2 TEXT, L3 TEXT, L4 TEXT, L5 TEXT, L6 TEXT, L7 TEXT, L8 TEXT,
    PrnSet INTEGER, AdVatC INTEGER DEFAULT 0, SurchgC INTEGER DEFAULT 0,
    SVR TEXT, PartyType TEXT, divcd TEXT, StateCD TEXT,
    Excise TEXT, Tax TEXT, TaxP NUMERIC,
    ExeVer TEXT,
    LstFAdd INTEGER,
    LBTF INTEGER DEFAULT 0, LBTFP NUMERIC DEFAULT 0, OutStandChk INTEGER DEFAULT 0,
    PWD TEXT, AutoBackUp TEXT DEFAULT '1'
);
GO
CREATE TABLE IF NOT EXISTS CYEAR (
    FSrNo INTEGER,
    Years TEXT,
    DBN TEXT,
    LstQryUpd TEXT
);
GO
CREATE TABLE IF NOT EXISTS VERUPD (
    FSrNo INTEGER,
    Years TEXT,
    DBN TEXT,
    LstQryUpd TEXT,
    UpDt TEXT
);
GO
-- The workstation's users: the user ID in upper case, the crypto_pwhash string of the upper-cased
-- password, the level number ('0' SOFTADMIN, '1' ADMIN, '2' USER_LVL_2, '3' USER_LVL_1) and the
-- module flags.
CREATE TABLE IF NOT EXISTS USERMAS (
    UserName TEXT PRIMARY KEY,
    Passwd TEXT NOT NULL,
    UserType TEXT NOT NULL,
    MM INTEGER DEFAULT 0,
    QM INTEGER DEFAULT 0,
    PP INTEGER DEFAULT 0
);
GO
-- The menu captions granted to each user, "&" included.
CREATE TABLE IF NOT EXISTS USERRIGHTS (
    UserName TEXT NOT NULL,
    MenuName TEXT NOT NULL
);
GO
CREATE INDEX IF NOT EXISTS USERRIGHTS_USER ON USERRIGHTS (UserName);
GO
-- The main window's menu captions, as its "Upgrade Menu" last listed them.
CREATE TABLE IF NOT EXISTS USERMENUS (
    menuof TEXT,
    srno INTEGER,
    MenuCap TEXT
);
GO
-- The catalogs this workstation is making for a further year of a firm (a year close, a new
-- catalog): a row from before the catalog is created until the transaction that registers its year
-- in CYEAR. The catalog is made under the name Working, which belongs to that attempt alone, and takes
-- its name DBN only once it is whole (the whole catalog then carries the attempt's number until it is
-- registered); the next attempt removes what is left under Working, registers a whole catalog that
-- carries its number, and never removes a catalog of the name DBN. A row without Working was noted
-- by an earlier build, which made the catalog under DBN: what stands under that name is kept.
CREATE TABLE IF NOT EXISTS NEWCATALOG (
    FSrNo INTEGER,
    DBN TEXT,
    Working TEXT
);
GO
-- The time of export (yyyyMMddHHmmss, UTC) of the last master set a catalog of the firm loaded on this
-- workstation: a new catalog of the firm refuses an older set as the catalog that loaded it does.
CREATE TABLE IF NOT EXISTS MSTSETLOAD (
    FSrNo INTEGER PRIMARY KEY,
    ExportStamp TEXT NOT NULL
);
GO
-- Wrong passwords typed at this workstation's login, by the user ID typed (upper-cased, whether or not
-- it names a user): how many in a row and when the last one was typed (UTC, milliseconds since
-- 1970). A right password removes the row; the login makes the next try wait once there are enough.
CREATE TABLE IF NOT EXISTS LOGINFAIL (
    UserName TEXT PRIMARY KEY,
    Fails INTEGER NOT NULL,
    LastFail INTEGER NOT NULL
);
GO
