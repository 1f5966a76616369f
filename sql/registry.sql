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
CREATE TABLE IF NOT EXISTS USERMENUS (
    menuof TEXT,
    srno INTEGER,
    MenuCap TEXT
);
GO
