-- The new-catalog script: every table a new catalog of one firm and financial year starts with.
-- Runs on SQLite and PostgreSQL alike (portable types, no quoted identifiers).
--
-- The script is a series of numbered schema steps, each opened by a line "-- @schema N". A new
-- catalog runs them all; a catalog made by an older build runs, at login, the steps above the number
-- it records. To change the schema, append a new step at the end (CREATE, ALTER, CREATE INDEX ...);
-- never edit a step that has shipped. The schema test checks that a catalog brought up step by step
-- equals a new one.

-- @schema 1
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

-- @schema 2
-- Masters: divisions, regions, transporters, manufacturers, third parties, states, cities, head
-- quarters, accounts (suppliers, internal departments, system accounts), materials and the batch
-- manufacturing formulas. Audit stamps are texts "dd/mm/yyyy hh:mm" of the server clock.
CREATE TABLE MstDiv (
    DivCD VARCHAR(2) NOT NULL PRIMARY KEY,
    Divnm VARCHAR(25),
    Add_By VARCHAR(20), Add_Dt VARCHAR(16), Mod_By VARCHAR(20), Mod_Dt VARCHAR(16)
);
GO
CREATE TABLE MstReg (
    RegionCD VARCHAR(3) NOT NULL PRIMARY KEY,
    Regionnm VARCHAR(25),
    Add_By VARCHAR(20), Add_Dt VARCHAR(16), Mod_By VARCHAR(20), Mod_Dt VARCHAR(16)
);
GO
CREATE TABLE MstTrans (
    TransCD INTEGER NOT NULL PRIMARY KEY,
    TransNM VARCHAR(25),
    Add_By VARCHAR(20), Add_Dt VARCHAR(16), Mod_By VARCHAR(20), Mod_Dt VARCHAR(16)
);
GO
CREATE TABLE MstOrgMfg (
    MfgCD INTEGER NOT NULL PRIMARY KEY,
    MfgNM VARCHAR(100),
    Add_By VARCHAR(20), Add_Dt VARCHAR(16), Mod_By VARCHAR(20), Mod_Dt VARCHAR(16)
);
GO
CREATE TABLE mstthirdparty (
    partycd INTEGER NOT NULL PRIMARY KEY,
    partynm VARCHAR(100),
    Add_By VARCHAR(20), Add_Dt VARCHAR(16), Mod_By VARCHAR(20), Mod_Dt VARCHAR(16)
);
GO
CREATE TABLE MstState (
    StateCD VARCHAR(2) NOT NULL PRIMARY KEY,
    StateNM VARCHAR(25),
    TaxBase VARCHAR(20),
    RegCD VARCHAR(3),
    Add_By VARCHAR(20), Add_Dt VARCHAR(16), Mod_By VARCHAR(20), Mod_Dt VARCHAR(16)
);
GO
CREATE TABLE MstHQ (
    HQCD INTEGER NOT NULL PRIMARY KEY,
    HQNM VARCHAR(50),
    StateCD VARCHAR(2),
    Add_By VARCHAR(20), Add_Dt VARCHAR(16), Mod_By VARCHAR(20), Mod_Dt VARCHAR(16)
);
GO
CREATE TABLE MstCity (
    CityCD INTEGER NOT NULL PRIMARY KEY,
    CityNM VARCHAR(25),
    HQCD INTEGER,
    Add_By VARCHAR(20), Add_Dt VARCHAR(16), Mod_By VARCHAR(20), Mod_Dt VARCHAR(16)
);
GO
CREATE TABLE MstAc (
    Accode VARCHAR(7) NOT NULL PRIMARY KEY,
    Type VARCHAR(4),
    Name VARCHAR(100),
    Add1 VARCHAR(50), Add2 VARCHAR(50), Add3 VARCHAR(50),
    CityCD INTEGER, Pin VARCHAR(10), StateCD VARCHAR(2), TransCD INTEGER,
    Phone_O VARCHAR(15), Phone_R VARCHAR(15), Fax VARCHAR(15), CellNo VARCHAR(15),
    EMail VARCHAR(50), Contact_PR VARCHAR(35),
    BirthDt DATE, AniversaryDt DATE,
    EccNo VARCHAR(20),
    CR_Days INTEGER DEFAULT 21, CR_Limit NUMERIC(18,2) DEFAULT 0, GR_Days INTEGER DEFAULT 7,
    OPCr NUMERIC(18,2) DEFAULT 0, OPDr NUMERIC(18,2) DEFAULT 0, AcOpenAmt NUMERIC(18,2) DEFAULT 0,
    VATNo VARCHAR(25), VATDate DATE, CSTNo VARCHAR(25), CSTDate DATE, STNo VARCHAR(25), STDate DATE,
    Drug_LIC1 VARCHAR(25), LIC_Date1 DATE, Drug_LIC2 VARCHAR(25), LIC_Date2 DATE,
    Drug_LIC3 VARCHAR(25), LIC_Date3 DATE,
    DAct INTEGER DEFAULT 0, DActDt VARCHAR(10), PLock INTEGER DEFAULT 0,
    Consignee VARCHAR(3), Stockist VARCHAR(4),
    HQCD INTEGER, MRCD INTEGER, AMCD INTEGER, RMCD INTEGER, DMCD INTEGER, ZMCD INTEGER,
    Add_By VARCHAR(20), Add_Dt VARCHAR(16), Mod_By VARCHAR(20), Mod_Dt VARCHAR(16)
);
GO
CREATE INDEX MstAc_TypeName ON MstAc (Type, Name);
GO
CREATE TABLE MstItem (
    ItmCD VARCHAR(10) NOT NULL PRIMARY KEY,
    Seq INTEGER,
    ItmNM VARCHAR(100),
    Color1 VARCHAR(50), Color2 VARCHAR(50), Size VARCHAR(50),
    KOP VARCHAR(1) DEFAULT 'I',
    Mode VARCHAR(2),
    CatCD VARCHAR(10), TypCD VARCHAR(10), GrpCD VARCHAR(10),
    DivCD VARCHAR(2),
    ClassCD VARCHAR(10), PrdGrpCD VARCHAR(10), SecSL VARCHAR(10), CDCode VARCHAR(20),
    Box NUMERIC(18,3), Unit VARCHAR(20), Qty NUMERIC(18,3), PrnPack VARCHAR(50),
    CW NUMERIC(18,3), BW NUMERIC(18,3),
    Exi_Base NUMERIC(18,2), Exi_LessPer NUMERIC(18,2), Exi_Per NUMERIC(18,2),
    Edu_Per NUMERIC(18,2), OEdu_Per NUMERIC(18,2), OEMPrd VARCHAR(1),
    IUnit NUMERIC(18,3) DEFAULT 0, IPack VARCHAR(10) DEFAULT 'no.',
    OUnit NUMERIC(18,3) DEFAULT 0, OPack VARCHAR(10) DEFAULT 'no.',
    TestWeight NUMERIC(18,3) DEFAULT 0, ReTestAfter INTEGER DEFAULT 0,
    DAct INTEGER DEFAULT 0, DAct_Dt VARCHAR(10),
    OMat INTEGER DEFAULT 0, MstFNo VARCHAR(50), HSNCode VARCHAR(20),
    SGst NUMERIC(6,2) DEFAULT 0, CGst NUMERIC(6,2) DEFAULT 0, IGst NUMERIC(6,2) DEFAULT 0,
    Add_By VARCHAR(20), Add_Dt VARCHAR(16), Mod_By VARCHAR(20), Mod_Dt VARCHAR(16)
);
GO
CREATE INDEX MstItem_ModeName ON MstItem (Mode, ItmNM);
GO
CREATE INDEX MstItem_DivMode ON MstItem (DivCD, Mode);
GO
CREATE TABLE bmrrec (
    fitmcd VARCHAR(10) NOT NULL,
    batchsize VARCHAR(20),
    sr INTEGER NOT NULL,
    stage VARCHAR(50),
    itmcd VARCHAR(10),
    rqty NUMERIC(18,3),
    Add_By VARCHAR(20), Add_Dt VARCHAR(16), Mod_By VARCHAR(20), Mod_Dt VARCHAR(16),
    PRIMARY KEY (fitmcd, sr)
);
GO
-- @schema 3
-- Goods receipt notes: the header, its lines, one reference row per line, and the stock lots the
-- lines are booked into. A note is keyed by division, bill type, year code, transaction type (10)
-- and voucher number within the site; a lot by material, site, manufacturer, batch, months, receipt
-- note number and date, and A.R. number and date (the lot key also serves every lookup of a
-- material's lots). A note's reference rows are found by number, material and batch. Dates that
-- were not given are NULL.
CREATE TABLE PurMPlnt (
    TrnType INTEGER NOT NULL,
    DivCD VARCHAR(2) NOT NULL,
    AcYr INTEGER NOT NULL,
    VRNo INTEGER NOT NULL,
    VRDate DATE NOT NULL,
    BillNo VARCHAR(30), BillDt DATE,
    EBillNo VARCHAR(30), EBillDt DATE,
    Accode VARCHAR(7),
    BillType VARCHAR(2) NOT NULL,
    TaxType VARCHAR(1),
    RegNo VARCHAR(30), RecN VARCHAR(50), LRNo VARCHAR(30),
    TSr INTEGER,
    MSG VARCHAR(255),
    Tot_GrossAmt NUMERIC(18,2) DEFAULT 0,
    Tot_ExcR NUMERIC(18,2) DEFAULT 0, Tot_EducR NUMERIC(18,2) DEFAULT 0, Tot_OEducR NUMERIC(18,2) DEFAULT 0,
    Tot_CstAmt NUMERIC(18,2) DEFAULT 0, Tot_VatAmt NUMERIC(18,2) DEFAULT 0,
    Tot_IGstAmt NUMERIC(18,2) DEFAULT 0, Tot_CGstAmt NUMERIC(18,2) DEFAULT 0, Tot_SGstAmt NUMERIC(18,2) DEFAULT 0,
    FreightType VARCHAR(1),
    Freight_Amt NUMERIC(18,2) DEFAULT 0,
    Freight_SGST NUMERIC(6,2) DEFAULT 0, Freight_CGST NUMERIC(6,2) DEFAULT 0, Freight_IGST NUMERIC(6,2) DEFAULT 0,
    OthPM_Amt NUMERIC(18,2) DEFAULT 0,
    Net_Amt NUMERIC(18,2) DEFAULT 0,
    ROP VARCHAR(10),
    Add_By VARCHAR(20), Add_Dt VARCHAR(16), Mod_By VARCHAR(20), Mod_Dt VARCHAR(16),
    DepCD VARCHAR(3) NOT NULL
);
GO
CREATE UNIQUE INDEX PurMPlnt_Key ON PurMPlnt (DivCD, BillType, AcYr, TrnType, VRNo, DepCD);
GO
CREATE INDEX PurMPlnt_Date ON PurMPlnt (DivCD, BillType, VRDate);
GO
CREATE TABLE PurDPlnt (
    DivCD VARCHAR(2) NOT NULL,
    DepCD VARCHAR(3) NOT NULL,
    TrnType INTEGER NOT NULL,
    AcYr INTEGER NOT NULL,
    VRNo INTEGER NOT NULL,
    billtype VARCHAR(2) NOT NULL,
    Sr INTEGER NOT NULL,
    ItmCD VARCHAR(10) NOT NULL,
    HSNCD VARCHAR(20),
    MfgCD INTEGER, PartyCD INTEGER,
    Batch VARCHAR(30), Exp VARCHAR(7), Mfg VARCHAR(7),
    Rate NUMERIC(18,3) DEFAULT 0, FrgRate NUMERIC(18,3) DEFAULT 0, OthRate NUMERIC(18,3) DEFAULT 0,
    LPRate NUMERIC(18,3) DEFAULT 0,
    DQty NUMERIC(18,3) DEFAULT 0, Qty NUMERIC(18,3) DEFAULT 0,
    Gross_Amt NUMERIC(18,2) DEFAULT 0,
    SRNNo INTEGER, SRNDt DATE,
    smpno INTEGER DEFAULT 0, smpdt DATE,
    ARNo VARCHAR(20), ARDt DATE,
    Assay NUMERIC(18,2) DEFAULT 0, LodWat NUMERIC(18,2) DEFAULT 0, Extra NUMERIC(18,2) DEFAULT 0,
    Remark VARCHAR(100),
    SGstP NUMERIC(6,2) DEFAULT 0, SGstR NUMERIC(18,2) DEFAULT 0,
    CGstP NUMERIC(6,2) DEFAULT 0, CGstR NUMERIC(18,2) DEFAULT 0,
    IGstP NUMERIC(6,2) DEFAULT 0, IGstR NUMERIC(18,2) DEFAULT 0,
    OMat INTEGER DEFAULT 0,
    LblReq INTEGER DEFAULT 1,
    altlock INTEGER DEFAULT 0
);
GO
CREATE UNIQUE INDEX PurDPlnt_Key ON PurDPlnt (DivCD, billtype, VRNo, AcYr, Sr, DepCD);
GO
CREATE TABLE invref (
    DivCD VARCHAR(2) NOT NULL,
    DepCD VARCHAR(3) NOT NULL,
    TrnType INTEGER NOT NULL,
    AcYr INTEGER NOT NULL,
    VRNo INTEGER NOT NULL,
    billtype VARCHAR(2) NOT NULL,
    ItmCD VARCHAR(10),
    Batch VARCHAR(30), Exp VARCHAR(7), Mfg VARCHAR(7),
    Accode VARCHAR(7),
    VRDate DATE
);
GO
CREATE INDEX invref_Lot ON invref (VRNo, ItmCD, Batch);
GO
CREATE TABLE plntstock (
    ItmCD VARCHAR(10) NOT NULL,
    MfgCD INTEGER NOT NULL,
    PartyCD INTEGER,
    Batch VARCHAR(30) NOT NULL,
    Mfg VARCHAR(7) NOT NULL, MfgDt DATE,
    Exp VARCHAR(7) NOT NULL, Expiry DATE,
    grrate NUMERIC(18,3) DEFAULT 0,
    Rate NUMERIC(18,3) DEFAULT 0,
    InStc NUMERIC(18,3) DEFAULT 0 NOT NULL,
    QCTestStc NUMERIC(18,3) DEFAULT 0 NOT NULL,
    OPStc NUMERIC(18,3) DEFAULT 0 NOT NULL,
    ClStc NUMERIC(18,3) DEFAULT 0 NOT NULL,
    DepCD VARCHAR(3) NOT NULL,
    SRNNo INTEGER NOT NULL, SRNDt DATE,
    ARNo VARCHAR(20) NOT NULL, ARDt DATE,
    ARRetestDt DATE,
    revarno VARCHAR(20),
    Assay NUMERIC(18,2) DEFAULT 0, LodWat NUMERIC(18,2) DEFAULT 0, Extra NUMERIC(18,2) DEFAULT 0,
    smpno INTEGER DEFAULT 0, smpdt DATE,
    revision INTEGER DEFAULT 0
);
GO
CREATE UNIQUE INDEX plntstock_Lot ON plntstock (ItmCD, DepCD, MfgCD, Batch, Exp, Mfg, SRNNo, SRNDt, ARNo, ARDt);
GO
-- @schema 4
-- Quality control's test library and specifications. The test headings and test types are the
-- COMPDATA lists 101 and 102. TESTMST holds the library of named tests that a specification's test
-- rows are picked from (a row copies the test, it keeps no reference). A specification (artestmst)
-- is numbered "yymm/serial" by the server's month at its save; one specification per material and
-- test type is active (dact 0) at a time. Its test rows (artestdet) carry one serial over the table.
-- The analytical reports made against a specification (artestentmst, one row per report, and
-- artestentdet, one observation per test row) keep its number; a specification a report uses keeps
-- its test rows as they were.
CREATE TABLE TESTMST (
    SrNo INTEGER NOT NULL PRIMARY KEY,
    HOTcd INTEGER NOT NULL,
    Testnm VARCHAR(100),
    TNV VARCHAR(1000)
);
GO
CREATE INDEX TESTMST_Name ON TESTMST (Testnm);
GO
CREATE TABLE artestmst (
    armstno VARCHAR(12) NOT NULL PRIMARY KEY,
    aryrmnt VARCHAR(4) NOT NULL,
    arsrno INTEGER NOT NULL,
    itmcd VARCHAR(10) NOT NULL,
    actfromdt DATE,
    testtype VARCHAR(200) NOT NULL,
    dact INTEGER DEFAULT 0 NOT NULL,
    dactfromdt DATE,
    mstrefno VARCHAR(100)
);
GO
CREATE UNIQUE INDEX artestmst_Serial ON artestmst (aryrmnt, arsrno);
GO
CREATE UNIQUE INDEX artestmst_Active ON artestmst (itmcd, testtype) WHERE dact = 0;
GO
CREATE INDEX artestmst_Item ON artestmst (itmcd, armstno);
GO
CREATE TABLE artestdet (
    srno INTEGER NOT NULL PRIMARY KEY,
    armstno VARCHAR(12) NOT NULL,
    hotsr INTEGER NOT NULL,
    testnm VARCHAR(100),
    seq INTEGER DEFAULT 0 NOT NULL,
    man VARCHAR(100),
    mac VARCHAR(100),
    tdvr VARCHAR(1000),
    tunit VARCHAR(50),
    tll VARCHAR(20),
    tul VARCHAR(20),
    tnv VARCHAR(1000),
    bx INTEGER DEFAULT 0 NOT NULL,
    remark VARCHAR(2000)
);
GO
CREATE INDEX artestdet_Spec ON artestdet (armstno, seq);
GO
CREATE TABLE artestentmst (
    depcd VARCHAR(3) NOT NULL,
    srno INTEGER NOT NULL,
    divcd VARCHAR(2) NOT NULL,
    acyr INTEGER NOT NULL,
    billtype VARCHAR(2) NOT NULL,
    arno VARCHAR(20) NOT NULL PRIMARY KEY,
    repno INTEGER DEFAULT 0 NOT NULL,
    ardt DATE, artime VARCHAR(5), retestdt DATE, artestdt DATE,
    smpyr INTEGER, smpno INTEGER, smpdt DATE,
    armstno VARCHAR(12) NOT NULL,
    itmcd VARCHAR(10),
    mfgCD INTEGER,
    batch VARCHAR(30), exp VARCHAR(7), mfg VARCHAR(7),
    partycd INTEGER,
    grrate NUMERIC(18,3) DEFAULT 0, rate NUMERIC(18,3) DEFAULT 0,
    testtype VARCHAR(200),
    testapproval VARCHAR(50),
    mstrefno VARCHAR(100),
    CRQty NUMERIC(18,3) DEFAULT 1,
    Assay NUMERIC(18,2) DEFAULT 0, LodWat NUMERIC(18,2) DEFAULT 0, Extra NUMERIC(18,2) DEFAULT 0,
    analysedby VARCHAR(50),
    remark VARCHAR(255),
    altlock INTEGER DEFAULT 0 NOT NULL,
    revarno VARCHAR(20),
    revision INTEGER DEFAULT 0,
    retest INTEGER DEFAULT 1,
    send_to_review VARCHAR(3),
    Add_By VARCHAR(20), Add_Dt VARCHAR(16), Mod_By VARCHAR(20), Mod_Dt VARCHAR(16),
    RAdd_By VARCHAR(20), RAdd_Dt VARCHAR(16), RMod_By VARCHAR(20), RMod_Dt VARCHAR(16),
    AAdd_By VARCHAR(20), AAdd_Dt VARCHAR(16), AMod_By VARCHAR(20), AMod_Dt VARCHAR(16)
);
GO
CREATE UNIQUE INDEX artestentmst_Serial ON artestentmst (srno);
GO
CREATE INDEX artestentmst_Spec ON artestentmst (armstno);
GO
CREATE TABLE artestentdet (
    depcd VARCHAR(3) NOT NULL,
    srno INTEGER NOT NULL,
    divcd VARCHAR(2),
    acyr INTEGER,
    billtype VARCHAR(2),
    arno VARCHAR(20) NOT NULL,
    armstno VARCHAR(12),
    gsr INTEGER NOT NULL,
    tsrno INTEGER,
    tdvr VARCHAR(2000),
    remark VARCHAR(2000)
);
GO
CREATE UNIQUE INDEX artestentdet_Row ON artestentdet (arno, gsr);
GO
