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
-- Test requests: one testreqgen row per received or re-tested line handed to quality control, its
-- label log row in lblprn (one per request: the print counters, print logs and locks of the
-- quarantine, under-test and approved/rejected label families), and popupmsg, the notifications left
-- for the registered workstations. Request numbers run per bill type and year code over the firm's
-- division group, so the number key leaves the division out. The placeholder A.R. number of a
-- request without a report is '0'.
CREATE TABLE testreqgen (
    DepCD VARCHAR(3) NOT NULL,
    TrnType INTEGER NOT NULL,
    DivCD VARCHAR(2) NOT NULL,
    AcYr INTEGER NOT NULL,
    reqno INTEGER NOT NULL,
    reqdt DATE NOT NULL,
    armstno VARCHAR(20),
    testtype VARCHAR(20),
    billtype VARCHAR(2) NOT NULL,
    srnno INTEGER, srndt DATE,
    refno VARCHAR(30), refdt DATE,
    Accode VARCHAR(7),
    ItmCD VARCHAR(10) NOT NULL,
    mfgcd INTEGER, partycd INTEGER,
    batch VARCHAR(30), exp VARCHAR(7), mfg VARCHAR(7),
    qty NUMERIC(18,3) DEFAULT 0,
    crqty NUMERIC(18,3) DEFAULT 1,
    sqty NUMERIC(18,3) DEFAULT 0,
    assay NUMERIC(18,2) DEFAULT 0, lodwat NUMERIC(18,2) DEFAULT 0, extra NUMERIC(18,2) DEFAULT 0,
    remark VARCHAR(100),
    matstatus VARCHAR(30),
    lblreq INTEGER DEFAULT 0,
    trlock INTEGER DEFAULT 0,
    StrToQcQa VARCHAR(255), SendBy VARCHAR(50),
    Add_By VARCHAR(20), Add_Dt VARCHAR(16),
    grrate NUMERIC(18,3) DEFAULT 0, rate NUMERIC(18,3) DEFAULT 0,
    smpno INTEGER DEFAULT 0, smpdt DATE,
    arno VARCHAR(30), ardt DATE,
    revarno VARCHAR(30), revision INTEGER DEFAULT 0,
    Sacyr INTEGER, SmpBy VARCHAR(50), QAdd_By VARCHAR(20), QAdd_Dt VARCHAR(16),
    arretestdt DATE, QcQaToStr VARCHAR(255), TestBy VARCHAR(50)
);
GO
CREATE UNIQUE INDEX testreqgen_Key ON testreqgen (billtype, AcYr, reqno);
GO
CREATE INDEX testreqgen_Lot ON testreqgen (ItmCD, batch, srnno);
GO
CREATE TABLE lblprn (
    DivCD VARCHAR(2) NOT NULL,
    DepCD VARCHAR(3) NOT NULL,
    billtype VARCHAR(2) NOT NULL,
    RAcYr INTEGER NOT NULL,
    ReqNo INTEGER NOT NULL,
    ReqDt DATE NOT NULL,
    SRNNo INTEGER, SRNDt DATE,
    RefNo VARCHAR(30), RefDt DATE,
    Accode VARCHAR(7),
    ItmCD VARCHAR(10),
    MfgCD INTEGER, PartyCD INTEGER,
    Batch VARCHAR(30), Exp VARCHAR(7), Mfg VARCHAR(7),
    grrate NUMERIC(18,3) DEFAULT 0, rate NUMERIC(18,3) DEFAULT 0,
    Qty NUMERIC(18,3) DEFAULT 0,
    Remark VARCHAR(100),
    LblReq INTEGER DEFAULT 0,
    QLblPrn INTEGER DEFAULT 0, QLblPrnC INTEGER DEFAULT 0, QLblPrnDt DATE, QLblRPRemark TEXT,
    QLblAdd_By VARCHAR(20), QLblAdd_Dt VARCHAR(16), QLblMod_By VARCHAR(20), QLblMod_Dt VARCHAR(16),
    QLblLock INTEGER DEFAULT 0,
    UTLblPrn INTEGER DEFAULT 0, UTLblPrnC INTEGER DEFAULT 0, UTLblPrnDt DATE, UTLblRPRemark TEXT,
    UTLblAdd_By VARCHAR(20), UTLblAdd_Dt VARCHAR(16), UTLblMod_By VARCHAR(20), UTLblMod_Dt VARCHAR(16),
    UTLblLock INTEGER DEFAULT 0,
    ARLblPrn INTEGER DEFAULT 0, ARLblPrnC INTEGER DEFAULT 0, ARLblPrnDt DATE, ARLblRPRemark TEXT,
    ARLblAdd_By VARCHAR(20), ARLblAdd_Dt VARCHAR(16), ARLblMod_By VARCHAR(20), ARLblMod_Dt VARCHAR(16),
    ARLblLock INTEGER DEFAULT 0,
    AltLock INTEGER DEFAULT 0,
    MatStatus VARCHAR(30)
);
GO
CREATE UNIQUE INDEX lblprn_Key ON lblprn (billtype, RAcYr, ReqNo);
GO
CREATE INDEX lblprn_Lot ON lblprn (DivCD, billtype, SRNNo, ItmCD, Batch);
GO
CREATE TABLE popupmsg (
    msg_gen_dt VARCHAR(19) NOT NULL,
    msg_type VARCHAR(2) NOT NULL,
    compip VARCHAR(50) NOT NULL,
    msg VARCHAR(255),
    status_read INTEGER DEFAULT 0
);
GO
CREATE INDEX popupmsg_Unread ON popupmsg (compip, status_read);
GO
-- The receipt lines waiting for a test request: lines of goods receipt notes not yet taken up by a
-- request or a transfer (altlock 0). SrcKind tells the source document (10 a goods receipt line);
-- Sr is the line within its note. The previous A.R. columns are those of a re-tested lot, empty here.
CREATE VIEW TReqInwView AS
SELECT d.DivCD AS divcd, d.DepCD AS depcd, d.AcYr AS acyr, 10 AS srckind, d.billtype AS billtype,
       d.VRNo AS vrno, m.VRDate AS vrdate, d.Sr AS sr,
       d.VRNo AS srnno, m.VRDate AS srndt, m.BillNo AS billno, m.BillDt AS billdt,
       m.Accode AS accode, a.Name AS name,
       d.ItmCD AS itmcd, i.ItmNM AS itmnm, i.IPack AS ipack, i.OPack AS opack,
       COALESCE(i.TestWeight, 0) AS testweight,
       d.MfgCD AS mfgcd, f.MfgNM AS mfgnm, d.PartyCD AS partycd, p.partynm AS partynm,
       d.Batch AS batch, d.Mfg AS mfg, d.Exp AS exp,
       d.Qty AS qty, d.Rate AS grrate, d.LPRate AS rate,
       d.Remark AS remark, COALESCE(d.LblReq, 0) AS lblreq,
       COALESCE(d.smpno, 0) AS smpno, d.smpdt AS smpdt,
       '' AS rearno, CAST(NULL AS DATE) AS reardt, '' AS revarno, 0 AS revision
FROM PurDPlnt d
JOIN PurMPlnt m ON m.DivCD = d.DivCD AND m.BillType = d.billtype AND m.AcYr = d.AcYr
                AND m.TrnType = d.TrnType AND m.VRNo = d.VRNo AND m.DepCD = d.DepCD
LEFT JOIN MstAc a ON a.Accode = m.Accode
LEFT JOIN MstItem i ON i.ItmCD = d.ItmCD
LEFT JOIN MstOrgMfg f ON f.MfgCD = d.MfgCD
LEFT JOIN mstthirdparty p ON p.partycd = d.PartyCD
WHERE d.TrnType = 10 AND COALESCE(d.altlock, 0) = 0;
GO
-- Every generated test request with its sample data and the names of its supplier, material,
-- manufacturer and third party (the generated-request list and the find of a request).
CREATE VIEW TReqQCView2018 AS
SELECT t.*, a.Name AS name, i.ItmNM AS itmnm, i.IPack AS ipack, i.OPack AS opack,
       COALESCE(i.TestWeight, 0) AS testweight, f.MfgNM AS mfgnm, p.partynm AS partynm
FROM testreqgen t
LEFT JOIN MstAc a ON a.Accode = t.Accode
LEFT JOIN MstItem i ON i.ItmCD = t.ItmCD
LEFT JOIN MstOrgMfg f ON f.MfgCD = t.mfgcd
LEFT JOIN mstthirdparty p ON p.partycd = t.partycd;
GO
-- The requests with an analytical decision (approved or rejected).
CREATE VIEW TReqAMView2018 AS
SELECT * FROM TReqQCView2018 WHERE SUBSTR(matstatus, 1, 1) IN ('A', 'R');

-- @schema 5
-- Three-step test requests: one row per request of the three-step flow, keyed by division, site,
-- calendar year (AcYr, the year of the server's date at login, not the year code), sample number and
-- bill type. A request is pending QC while arno holds the placeholder (bill type + "/0"), decided
-- once it carries an A.R. number with an approved or rejected status, and transferred when trlock is 1.
CREATE TABLE testreq (
    DepCD VARCHAR(3) NOT NULL,
    TrnType INTEGER DEFAULT 22,
    DivCD VARCHAR(2) NOT NULL,
    AcYr INTEGER NOT NULL,
    billtype VARCHAR(2) NOT NULL,
    smpno INTEGER NOT NULL,
    smpdt DATE,
    arno VARCHAR(20),
    ardt DATE,
    srnno INTEGER,
    srndt DATE,
    refno VARCHAR(30),
    refdt DATE,
    Accode VARCHAR(7),
    ItmCD VARCHAR(10),
    mfgcd INTEGER,
    partycd INTEGER,
    batch VARCHAR(30),
    exp VARCHAR(7),
    mfg VARCHAR(7),
    qty NUMERIC(18,3) DEFAULT 0,
    crqty NUMERIC(18,3) DEFAULT 1,
    sqty NUMERIC(18,3) DEFAULT 0,
    assay NUMERIC(18,2) DEFAULT 0,
    lodwat NUMERIC(18,2) DEFAULT 0,
    extra NUMERIC(18,2) DEFAULT 0,
    remark VARCHAR(100),
    matstatus VARCHAR(30),
    trlock INTEGER DEFAULT 0,
    StrToQcQa VARCHAR(255),
    SendBy VARCHAR(50),
    QcQaToStr VARCHAR(255),
    TestBy VARCHAR(50),
    Add_By VARCHAR(20), Add_Dt VARCHAR(16),
    grrate NUMERIC(18,3) DEFAULT 0,
    rate NUMERIC(18,3) DEFAULT 0,
    lblreq INTEGER DEFAULT 0,
    armstno VARCHAR(20),
    testtype VARCHAR(50),
    QAdd_By VARCHAR(20), QAdd_Dt VARCHAR(16),
    QMod_By VARCHAR(20), QMod_Dt VARCHAR(16)
);
GO
CREATE UNIQUE INDEX testreq_Key ON testreq (DivCD, DepCD, AcYr, smpno, billtype);
GO
CREATE INDEX testreq_Series ON testreq (billtype, AcYr, smpno);
GO
CREATE INDEX testreq_ARNo ON testreq (DivCD, arno);
GO
-- Every three-step request with the names of its material, supplier, manufacturer and third party
-- (a request whose master row is missing still shows, with an empty name). Names are not
-- case-sensitive, so this one view answers to treqqcview and TReqQCView alike: the find and the
-- ledgers read every request through it, and the list of requests waiting for the QC pass filters it.
-- testweight is the request's own sample quantity, which the form shows as the sample quantity of a
-- picked request.
CREATE VIEW treqqcview AS
SELECT T.DepCD AS DepCD, T.TrnType AS TrnType, T.DivCD AS DivCD, T.AcYr AS AcYr, T.billtype AS billtype,
       T.smpno AS smpno, T.smpdt AS smpdt, T.arno AS arno, T.ardt AS ardt,
       T.srnno AS srnno, T.srndt AS srndt, T.refno AS RefNo, T.refdt AS RefDt,
       T.Accode AS accode, A.Name AS Name,
       T.ItmCD AS itmcd, I.ItmNM AS ItmNm, I.IPack AS IPack, I.IUnit AS IUnit, I.OPack AS OPack, I.OUnit AS OUnit,
       T.mfgcd AS mfgcd, M.MfgNM AS MfgNM, T.partycd AS partycd, P.partynm AS PartyNM,
       T.batch AS Batch, T.mfg AS Mfg, T.exp AS Exp,
       T.qty AS Qty, T.crqty AS CRQty, T.sqty AS SQty, T.sqty AS testweight,
       T.assay AS Assay, T.lodwat AS LodWat, T.extra AS Extra,
       T.remark AS Remark, T.matstatus AS MatStatus, T.trlock AS trlock,
       T.StrToQcQa AS strtoqcqa, T.SendBy AS sendby, T.QcQaToStr AS qcqatostr, T.TestBy AS testby,
       T.grrate AS grrate, T.rate AS Rate, T.lblreq AS lblreq, T.armstno AS armstno, T.testtype AS testtype
FROM testreq T
LEFT JOIN MstItem I ON I.ItmCD = T.ItmCD
LEFT JOIN MstAc A ON A.Accode = T.Accode
LEFT JOIN MstOrgMfg M ON M.MfgCD = T.mfgcd
LEFT JOIN mstthirdparty P ON P.partycd = T.partycd;
GO
-- Requests with a decision (an A.R. number and an approved or rejected status) whose lot has not yet
-- been transferred into usable stock; a transferred request leaves this list.
CREATE VIEW TReqAMView AS
SELECT * FROM treqqcview
WHERE trlock = 0 AND arno IS NOT NULL AND arno NOT IN ('', '0', 'RM/0', 'PM/0', 'FG/0')
  AND (MatStatus LIKE 'A%' OR MatStatus LIKE 'R%');

-- @schema 6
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

-- @schema 7
-- The pending lists of the label forms: the label log rows with the names of their supplier,
-- material (pack and conversion units), manufacturer and third party. A row whose master is missing
-- still shows, with an empty name. acyr is the request's year code (RAcYr) under the name the
-- under-test list reads. The quarantine form lists the rows of this view whose quarantine family is
-- open; the under-test list holds the requests whose under-test family is open and whose lot has not
-- been released.
CREATE VIEW LblPrnView AS
SELECT l.*, l.RAcYr AS acyr, a.Name AS Name, i.ItmNM AS ItmNm, i.IPack AS IPack, i.IUnit AS IUnit,
       i.OPack AS OPack, i.OUnit AS OUnit, f.MfgNM AS MfgNM, p.partynm AS PartyNM
FROM lblprn l
LEFT JOIN MstAc a ON a.Accode = l.Accode
LEFT JOIN MstItem i ON i.ItmCD = l.ItmCD
LEFT JOIN MstOrgMfg f ON f.MfgCD = l.MfgCD
LEFT JOIN mstthirdparty p ON p.partycd = l.PartyCD;
GO
CREATE VIEW UTLblPrnView AS
SELECT * FROM LblPrnView WHERE COALESCE(UTLblLock, 0) = 0 AND COALESCE(AltLock, 0) = 0;
GO

-- @schema 8
-- The gate entry number of a goods receipt note (PurMPlnt.RegNo) takes up to 50 characters. The
-- column's width is changed by copying the table (the same way on every back end); the view that
-- reads it is made again around the copy.
DROP VIEW TReqInwView;
GO
CREATE TABLE PurMPlnt7 (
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
    RegNo VARCHAR(50), RecN VARCHAR(50), LRNo VARCHAR(30),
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
INSERT INTO PurMPlnt7 SELECT * FROM PurMPlnt;
GO
DROP TABLE PurMPlnt;
GO
ALTER TABLE PurMPlnt7 RENAME TO PurMPlnt;
GO
CREATE UNIQUE INDEX PurMPlnt_Key ON PurMPlnt (DivCD, BillType, AcYr, TrnType, VRNo, DepCD);
GO
CREATE INDEX PurMPlnt_Date ON PurMPlnt (DivCD, BillType, VRDate);
GO
CREATE VIEW TReqInwView AS
SELECT d.DivCD AS divcd, d.DepCD AS depcd, d.AcYr AS acyr, 10 AS srckind, d.billtype AS billtype,
       d.VRNo AS vrno, m.VRDate AS vrdate, d.Sr AS sr,
       d.VRNo AS srnno, m.VRDate AS srndt, m.BillNo AS billno, m.BillDt AS billdt,
       m.Accode AS accode, a.Name AS name,
       d.ItmCD AS itmcd, i.ItmNM AS itmnm, i.IPack AS ipack, i.OPack AS opack,
       COALESCE(i.TestWeight, 0) AS testweight,
       d.MfgCD AS mfgcd, f.MfgNM AS mfgnm, d.PartyCD AS partycd, p.partynm AS partynm,
       d.Batch AS batch, d.Mfg AS mfg, d.Exp AS exp,
       d.Qty AS qty, d.Rate AS grrate, d.LPRate AS rate,
       d.Remark AS remark, COALESCE(d.LblReq, 0) AS lblreq,
       COALESCE(d.smpno, 0) AS smpno, d.smpdt AS smpdt,
       '' AS rearno, CAST(NULL AS DATE) AS reardt, '' AS revarno, 0 AS revision
FROM PurDPlnt d
JOIN PurMPlnt m ON m.DivCD = d.DivCD AND m.BillType = d.billtype AND m.AcYr = d.AcYr
                AND m.TrnType = d.TrnType AND m.VRNo = d.VRNo AND m.DepCD = d.DepCD
LEFT JOIN MstAc a ON a.Accode = m.Accode
LEFT JOIN MstItem i ON i.ItmCD = d.ItmCD
LEFT JOIN MstOrgMfg f ON f.MfgCD = d.MfgCD
LEFT JOIN mstthirdparty p ON p.partycd = d.PartyCD
WHERE d.TrnType = 10 AND COALESCE(d.altlock, 0) = 0;
GO

-- @schema 9
-- The sample collection and analytical report screens' lists. TReqSMPQCView2018: every test request
-- with the names of its supplier, material, manufacturer and third party; the sample screen lists the
-- unsampled ones (testweight: the material's test weight, proposed as the sample) and the report
-- screen the sampled ones (testweight: the sample drawn). artestrevqcview2018: reports sent for review that no reviewer has stamped yet
-- and that are not released. artestaprqcview2018: every report not yet released (altlock 0), with its
-- reviewer stamp. treqarqcview2018: every report with its request (found by the A.R. number), its
-- material and its supplier; a report whose request is missing still shows.
CREATE VIEW TReqSMPQCView2018 AS
SELECT t.*, a.Name AS name, i.ItmNM AS itmnm, i.IPack AS ipack, i.OPack AS opack, i.IUnit AS iunit,
       i.OUnit AS ounit,
       CASE WHEN COALESCE(t.smpno, 0) <> 0 THEN COALESCE(t.sqty, 0) ELSE COALESCE(i.TestWeight, 0) END AS testweight,
       f.MfgNM AS mfgnm, p.partynm AS partynm
FROM testreqgen t
LEFT JOIN MstAc a ON a.Accode = t.Accode
LEFT JOIN MstItem i ON i.ItmCD = t.ItmCD
LEFT JOIN MstOrgMfg f ON f.MfgCD = t.mfgcd
LEFT JOIN mstthirdparty p ON p.partycd = t.partycd;
GO
CREATE VIEW artestrevqcview2018 AS
SELECT e.divcd AS divcd, e.depcd AS depcd, e.acyr AS acyr, e.arno AS arno, e.ardt AS ardt, e.itmcd AS itmcd,
       i.ItmNM AS itmnm, e.analysedby AS analysedby, e.send_to_review AS send_to_review, e.RAdd_By AS radd_by
FROM artestentmst e
LEFT JOIN MstItem i ON i.ItmCD = e.itmcd
WHERE e.altlock = 0 AND e.send_to_review = 'YES' AND COALESCE(e.RAdd_By, '') = '';
GO
CREATE VIEW artestaprqcview2018 AS
SELECT e.divcd AS divcd, e.depcd AS depcd, e.acyr AS acyr, e.arno AS arno, e.ardt AS ardt, e.itmcd AS itmcd,
       i.ItmNM AS itmnm, e.analysedby AS analysedby, e.send_to_review AS send_to_review,
       CASE WHEN COALESCE(e.RAdd_By, '') = '' THEN NULL ELSE e.RAdd_By END AS radd_by
FROM artestentmst e
LEFT JOIN MstItem i ON i.ItmCD = e.itmcd
WHERE e.altlock = 0;
GO
CREATE VIEW treqarqcview2018 AS
SELECT e.srno AS srno, e.armstno AS armstno, e.divcd AS divcd, e.depcd AS depcd, e.acyr AS acyr,
       e.billtype AS billtype, e.arno AS arno, e.ardt AS ardt, e.artime AS artime, e.retestdt AS retestdt,
       e.artestdt AS artestdt, e.retest AS retest, e.repno AS repno, e.revarno AS revarno, e.revision AS revision,
       t.AcYr AS racyr, t.reqno AS reqno, t.reqdt AS reqdt,
       COALESCE(e.smpno, t.smpno) AS smpno, COALESCE(e.smpdt, t.smpdt) AS smpdt,
       t.srnno AS srnno, t.srndt AS srndt, t.refno AS refno, t.refdt AS refdt,
       t.Accode AS accode, a.Name AS name, e.itmcd AS itmcd, i.ItmNM AS itmnm, i.IPack AS ipack,
       e.batch AS batch, e.mfgCD AS mfgcd, e.partycd AS partycd, e.mfg AS mfg, e.exp AS exp,
       t.qty AS qty, e.CRQty AS crqty, t.sqty AS sqty, t.remark AS cnprndes,
       e.Assay AS assay, e.LodWat AS lodwat, e.Extra AS extra, e.analysedby AS analysedby, t.SmpBy AS smpby,
       e.testtype AS testtype, t.matstatus AS matstatus, e.testapproval AS testapproval,
       e.send_to_review AS send_to_review, e.remark AS remark, e.mstrefno AS mstrefno, e.altlock AS altlock,
       e.Mod_By AS mod_by, e.Mod_Dt AS mod_dt, e.RMod_By AS rmod_by, e.RMod_Dt AS rmod_dt,
       e.AMod_By AS amod_by, e.AMod_Dt AS amod_dt
FROM artestentmst e
LEFT JOIN testreqgen t ON t.arno = e.arno AND t.billtype = e.billtype
LEFT JOIN MstAc a ON a.Accode = t.Accode
LEFT JOIN MstItem i ON i.ItmCD = e.itmcd;
GO
-- A released lot keeps the analytical decision that released it, so that the screens that issue
-- stock can leave out a rejected lot.
ALTER TABLE plntstock ADD COLUMN MatStatus VARCHAR(30);

-- @schema 10
-- Goods return notes (rejected lots back to the supplier) and goods transfer notes (untested lots sent
-- on), transaction type 15 both, told apart by Transout (0 return, 1 transfer). They share one number
-- series per division, bill type and year code, so the key leaves Transout out. A line names the
-- stock lot it sends out by its receipt note number and date (SRNNo/SRNDt, stored again as
-- smpno/smpdt), material, manufacturer, batch, months and A.R. number and date; a note moves no stock.
CREATE TABLE PurRetMPlnt (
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
    RegNo VARCHAR(50), RecN VARCHAR(50), LRNo VARCHAR(30),
    TSr INTEGER,
    MSG VARCHAR(255),
    Tot_GrossAmt NUMERIC(18,2) DEFAULT 0,
    Tot_ExcR NUMERIC(18,2) DEFAULT 0, Tot_EducR NUMERIC(18,2) DEFAULT 0, Tot_OEducR NUMERIC(18,2) DEFAULT 0,
    Tot_CstAmt NUMERIC(18,2) DEFAULT 0, Tot_VatAmt NUMERIC(18,2) DEFAULT 0,
    Tot_IGstAmt NUMERIC(18,2) DEFAULT 0, Tot_CGstAmt NUMERIC(18,2) DEFAULT 0, Tot_SGstAmt NUMERIC(18,2) DEFAULT 0,
    Freight_SGST NUMERIC(6,2) DEFAULT 0, Freight_CGST NUMERIC(6,2) DEFAULT 0, Freight_IGST NUMERIC(6,2) DEFAULT 0,
    FreightType VARCHAR(1),
    Freight_Amt NUMERIC(18,2) DEFAULT 0,
    OthPM_Amt NUMERIC(18,2) DEFAULT 0,
    Net_Amt NUMERIC(18,2) DEFAULT 0,
    ROP VARCHAR(10),
    Add_By VARCHAR(20), Add_Dt VARCHAR(16), Mod_By VARCHAR(20), Mod_Dt VARCHAR(16),
    DepCD VARCHAR(3) NOT NULL,
    Transout INTEGER DEFAULT 0 NOT NULL
);
GO
CREATE UNIQUE INDEX PurRetMPlnt_Key ON PurRetMPlnt (DivCD, BillType, AcYr, TrnType, VRNo, DepCD);
GO
CREATE TABLE PurRetDPlnt (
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
    ARNo VARCHAR(30), ARDt DATE,
    Assay NUMERIC(18,2) DEFAULT 0, LodWat NUMERIC(18,2) DEFAULT 0, Extra NUMERIC(18,2) DEFAULT 0,
    Remark VARCHAR(100),
    SGstP NUMERIC(6,2) DEFAULT 0, SGstR NUMERIC(18,2) DEFAULT 0,
    CGstP NUMERIC(6,2) DEFAULT 0, CGstR NUMERIC(18,2) DEFAULT 0,
    IGstP NUMERIC(6,2) DEFAULT 0, IGstR NUMERIC(18,2) DEFAULT 0,
    OMat INTEGER DEFAULT 0
);
GO
CREATE UNIQUE INDEX PurRetDPlnt_Key ON PurRetDPlnt (DivCD, billtype, VRNo, AcYr, Sr, DepCD);
GO
CREATE INDEX PurRetDPlnt_Lot ON PurRetDPlnt (ItmCD, Batch, SRNNo);
GO

-- @schema 11
-- Sample collection: a sample takes the number of its request, so a sampled number is held once per
-- bill type and year.
CREATE UNIQUE INDEX testreqgen_Sample ON testreqgen (billtype, Sacyr, smpno) WHERE smpno > 0;
GO

-- @schema 12
-- The purchase registers' lines. PlntInRegFView: one row per goods receipt line with its rates,
-- landed rate and GST; PlntRtnRegFView: the same for every line of a goods return or transfer note
-- (transaction type 15), with the line's remark; PlntInRegSView: one row per goods receipt line with
-- its quality-control references (receipt note, A.R. number, manufacturer). DPack is the material's
-- pack, Net_Amt the note's net.
CREATE VIEW PlntInRegFView AS
SELECT M.BillType, M.DivCD, M.DepCD, M.VRDate, M.VRNo AS VrNo, M.AcYr, M.BillNo, M.BillDt, M.EBillNo, M.EBillDt,
       M.Accode, A.Name AS FullName, A.STNo, COALESCE(NULLIF(D.HSNCD, ''), I.HSNCode) AS HSNCode,
       D.Sr, D.ItmCD, I.ItmNM AS ItmNm, I.IPack, D.Batch, D.Mfg, D.Exp, D.DQty, D.Qty, D.Rate, D.FrgRate,
       D.OthRate, D.LPRate, D.Gross_Amt, D.IGstP AS IGSTP, D.IGstR AS IGSTR, D.SGstP AS SGSTP,
       D.SGstR AS SGSTR, D.CGstP AS CGSTP, D.CGstR AS CGSTR, M.Net_Amt, M.RegNo
FROM PurMPlnt M
JOIN PurDPlnt D ON D.DivCD = M.DivCD AND D.DepCD = M.DepCD AND D.AcYr = M.AcYr AND D.billtype = M.BillType
                AND D.VRNo = M.VRNo AND D.TrnType = M.TrnType
LEFT JOIN MstAc A ON A.Accode = M.Accode
LEFT JOIN MstItem I ON I.ItmCD = D.ItmCD
WHERE M.TrnType = 10;
GO
CREATE VIEW PlntRtnRegFView AS
SELECT M.BillType, M.DivCD, M.DepCD, M.VRDate, M.VRNo AS VrNo, M.AcYr, M.BillNo, M.BillDt, M.EBillNo, M.EBillDt,
       M.Accode, A.Name AS FullName, A.STNo, COALESCE(NULLIF(D.HSNCD, ''), I.HSNCode) AS HSNCode,
       D.Sr, D.ItmCD, I.ItmNM AS ItmNm, I.IPack, D.Batch, D.Mfg, D.Exp, D.DQty, D.Qty, D.Rate, D.FrgRate,
       D.OthRate, D.LPRate, D.Gross_Amt, D.IGstP AS IGSTP, D.IGstR AS IGSTR, D.SGstP AS SGSTP,
       D.SGstR AS SGSTR, D.CGstP AS CGSTP, D.CGstR AS CGSTR, M.Net_Amt, D.Remark, M.Transout
FROM PurRetMPlnt M
JOIN PurRetDPlnt D ON D.DivCD = M.DivCD AND D.DepCD = M.DepCD AND D.AcYr = M.AcYr AND D.billtype = M.BillType
                   AND D.VRNo = M.VRNo AND D.TrnType = M.TrnType
LEFT JOIN MstAc A ON A.Accode = M.Accode
LEFT JOIN MstItem I ON I.ItmCD = D.ItmCD
WHERE M.TrnType = 15;
GO
CREATE VIEW PlntInRegSView AS
SELECT M.Accode, M.BillType, M.DivCD, M.DepCD, M.VRDate, M.VRNo AS VrNo, M.AcYr,
       COALESCE(NULLIF(D.HSNCD, ''), I.HSNCode) AS HSNCode, D.Sr, D.ItmCD, I.ItmNM AS ItmNm, D.Batch, D.Mfg, D.Exp,
       D.DQty, D.Qty, I.IPack AS DPack, M.BillNo, M.BillDt, M.EBillNo, M.EBillDt, A.Name AS FullName,
       F.MfgNM, D.SRNNo, D.SRNDt, D.ARNo, D.ARDt, M.RegNo
FROM PurMPlnt M
JOIN PurDPlnt D ON D.DivCD = M.DivCD AND D.DepCD = M.DepCD AND D.AcYr = M.AcYr AND D.billtype = M.BillType
                AND D.VRNo = M.VRNo AND D.TrnType = M.TrnType
LEFT JOIN MstAc A ON A.Accode = M.Accode
LEFT JOIN MstItem I ON I.ItmCD = D.ItmCD
LEFT JOIN MstOrgMfg F ON F.MfgCD = D.MfgCD
WHERE M.TrnType = 10;

-- @schema 13
-- The approved / rejected label list: the label log rows of released lots (AltLock set by the
-- release) whose request carries a decision, approved or rejected alike, while their approved /
-- rejected family is open; with the report's number, date and re-test date from the request.
CREATE VIEW ARLblPrnView AS
SELECT v.*, t.arno AS ARNo, t.ardt AS ARDT, t.arretestdt AS ARRetestDt
FROM LblPrnView v
JOIN testreqgen t ON t.billtype = v.billtype AND t.AcYr = v.RAcYr AND t.reqno = v.ReqNo
WHERE COALESCE(v.AltLock, 0) = 1 AND COALESCE(v.ARLblLock, 0) = 0
  AND t.matstatus IN ('A-Material Approved', 'R-Material Rejected');

-- @schema 14
-- Batch manufacturing records (transaction type 20): material issued from stock lots to one production
-- batch of a finished product. One number series per division, bill type and year code, whatever the
-- site. A line names the lot it drew on by its full key and keeps the quantity it took; a line's
-- returned quantity is netted against it.
CREATE TABLE SaleMPlnt (
    DepCD VARCHAR(3) NOT NULL,
    TrnType INTEGER NOT NULL,
    billtype VARCHAR(2) NOT NULL,
    DivCD VARCHAR(2) NOT NULL,
    AcYr INTEGER NOT NULL,
    VRNo INTEGER NOT NULL,
    VRDate DATE NOT NULL,
    FItmCD VARCHAR(10) NOT NULL,
    BatchNo VARCHAR(30),
    BatchSize NUMERIC(18,3) DEFAULT 0,
    FMfgDt VARCHAR(7), FExpDt VARCHAR(7),
    Head VARCHAR(100),
    ReqSlipNo VARCHAR(30),
    MstFNo VARCHAR(30),
    Msg VARCHAR(255),
    Add_By VARCHAR(20), Add_Dt VARCHAR(16), Mod_By VARCHAR(20), Mod_Dt VARCHAR(16),
    altlock INTEGER DEFAULT 0
);
GO
CREATE UNIQUE INDEX SaleMPlnt_Key ON SaleMPlnt (DivCD, TrnType, billtype, AcYr, VRNo);
GO
CREATE INDEX SaleMPlnt_Batch ON SaleMPlnt (FItmCD, BatchNo);
GO
CREATE TABLE SaleDPlnt (
    TrnType INTEGER NOT NULL,
    billtype VARCHAR(2) NOT NULL,
    DivCD VARCHAR(2) NOT NULL,
    AcYr INTEGER NOT NULL,
    VRNo INTEGER NOT NULL,
    SR INTEGER NOT NULL,
    Stage VARCHAR(50),
    Itmcd VARCHAR(10) NOT NULL,
    MfgCD INTEGER, PartyCD INTEGER,
    Batch VARCHAR(30), Exp VARCHAR(7), Expiry DATE, Mfg VARCHAR(7), MfgDt DATE,
    Qty NUMERIC(18,3) DEFAULT 0,
    Rate NUMERIC(18,3) DEFAULT 0,
    SRNNo INTEGER, SRNDt DATE,
    ARNo VARCHAR(30), ARDt DATE,
    Assay NUMERIC(18,2) DEFAULT 0, LodWat NUMERIC(18,2) DEFAULT 0, Extra NUMERIC(18,2) DEFAULT 0,
    Remark VARCHAR(100),
    DepCD VARCHAR(3) NOT NULL,
    RtnAcYr INTEGER DEFAULT 0,
    RtnVrDt DATE,
    RtnQty NUMERIC(18,3) DEFAULT 0
);
GO
CREATE UNIQUE INDEX SaleDPlnt_Key ON SaleDPlnt (DivCD, TrnType, billtype, AcYr, VRNo, DepCD, SR);
GO
CREATE INDEX SaleDPlnt_Lot ON SaleDPlnt (Itmcd, Batch, SRNNo);
GO
-- @schema 15
-- Other issue notes (TrnType 21) and other return notes (TrnType 25): released material issued to,
-- or given back by, an internal department (an account of Type DINT). The two kinds share their
-- columns; a note is numbered per division, transaction type, bill type and year code.
CREATE TABLE OthIMPlnt (
    TrnType INTEGER NOT NULL,
    DivCD VARCHAR(2) NOT NULL,
    AcYr INTEGER NOT NULL,
    VRNo INTEGER NOT NULL,
    VRDate DATE,
    Accode VARCHAR(7),
    BillType VARCHAR(2) NOT NULL,
    MSG VARCHAR(255),
    Add_By VARCHAR(20), Add_Dt VARCHAR(16), Mod_By VARCHAR(20), Mod_Dt VARCHAR(16),
    DepCD VARCHAR(3) NOT NULL
);
GO
CREATE UNIQUE INDEX OthIMPlnt_Key ON OthIMPlnt (DivCD, TrnType, BillType, AcYr, VRNo);
GO
CREATE TABLE OthIDPlnt (
    DivCD VARCHAR(2) NOT NULL,
    DepCD VARCHAR(3) NOT NULL,
    TrnType INTEGER NOT NULL,
    AcYr INTEGER NOT NULL,
    VRNo INTEGER NOT NULL,
    billtype VARCHAR(2) NOT NULL,
    Sr INTEGER NOT NULL,
    ItmCD VARCHAR(10) NOT NULL,
    MfgCD INTEGER, PartyCD INTEGER,
    Batch VARCHAR(30), Exp VARCHAR(7), Mfg VARCHAR(7),
    Qty NUMERIC(18,3) DEFAULT 0,
    Rate NUMERIC(18,3) DEFAULT 0,
    SRNNo INTEGER, SRNDt DATE,
    ARNo VARCHAR(30), ARDt DATE,
    Assay NUMERIC(18,2) DEFAULT 0, LodWat NUMERIC(18,2) DEFAULT 0, Extra NUMERIC(18,2) DEFAULT 0,
    Remark VARCHAR(100)
);
GO
CREATE UNIQUE INDEX OthIDPlnt_Key ON OthIDPlnt (DivCD, TrnType, billtype, AcYr, VRNo, DepCD, Sr);
GO
CREATE INDEX OthIDPlnt_Lot ON OthIDPlnt (ItmCD, Batch);
GO
CREATE TABLE OthRtMPlnt (
    TrnType INTEGER NOT NULL,
    DivCD VARCHAR(2) NOT NULL,
    AcYr INTEGER NOT NULL,
    VRNo INTEGER NOT NULL,
    VRDate DATE,
    Accode VARCHAR(7),
    BillType VARCHAR(2) NOT NULL,
    MSG VARCHAR(255),
    Add_By VARCHAR(20), Add_Dt VARCHAR(16), Mod_By VARCHAR(20), Mod_Dt VARCHAR(16),
    DepCD VARCHAR(3) NOT NULL
);
GO
CREATE UNIQUE INDEX OthRtMPlnt_Key ON OthRtMPlnt (DivCD, TrnType, BillType, AcYr, VRNo);
GO
CREATE TABLE OthRtDPlnt (
    DivCD VARCHAR(2) NOT NULL,
    DepCD VARCHAR(3) NOT NULL,
    TrnType INTEGER NOT NULL,
    AcYr INTEGER NOT NULL,
    VRNo INTEGER NOT NULL,
    billtype VARCHAR(2) NOT NULL,
    Sr INTEGER NOT NULL,
    ItmCD VARCHAR(10) NOT NULL,
    MfgCD INTEGER, PartyCD INTEGER,
    Batch VARCHAR(30), Exp VARCHAR(7), Mfg VARCHAR(7),
    Qty NUMERIC(18,3) DEFAULT 0,
    Rate NUMERIC(18,3) DEFAULT 0,
    SRNNo INTEGER, SRNDt DATE,
    ARNo VARCHAR(30), ARDt DATE,
    Assay NUMERIC(18,2) DEFAULT 0, LodWat NUMERIC(18,2) DEFAULT 0, Extra NUMERIC(18,2) DEFAULT 0,
    Remark VARCHAR(100)
);
GO
CREATE UNIQUE INDEX OthRtDPlnt_Key ON OthRtDPlnt (DivCD, TrnType, billtype, AcYr, VRNo, DepCD, Sr);
GO
CREATE INDEX OthRtDPlnt_Lot ON OthRtDPlnt (ItmCD, Batch);
GO
-- @schema 16
-- Stock destroy and adjustment vouchers (TrnType 31): one written-off lot per voucher, numbered per
-- division, transaction type, bill type and year code. Qty is the closing stock the lot held when the
-- voucher wrote it off.
CREATE TABLE StockadjPlnt (
    TrnType INTEGER NOT NULL,
    DivCD VARCHAR(2) NOT NULL,
    AcYr INTEGER NOT NULL,
    VRNo INTEGER NOT NULL,
    VRDate DATE,
    BillType VARCHAR(2) NOT NULL,
    ItmCD VARCHAR(10) NOT NULL,
    MfgCD INTEGER, PartyCD INTEGER,
    Batch VARCHAR(30), Exp VARCHAR(7), Mfg VARCHAR(7),
    Rate NUMERIC(18,3) DEFAULT 0,
    Qty NUMERIC(18,3) DEFAULT 0,
    SRNNo INTEGER, SRNDt DATE,
    smpno INTEGER, smpdt DATE,
    ARNo VARCHAR(30), ARDt DATE,
    Add_By VARCHAR(20), Add_Dt VARCHAR(16), Mod_By VARCHAR(20), Mod_Dt VARCHAR(16),
    DepCD VARCHAR(3) NOT NULL
);
GO
CREATE UNIQUE INDEX StockadjPlnt_Key ON StockadjPlnt (DivCD, TrnType, BillType, AcYr, VRNo);
GO
CREATE INDEX StockadjPlnt_Lot ON StockadjPlnt (ItmCD, Batch);
GO


-- @schema 17
-- The return challan: one row per line of a goods return or transfer note (transaction type 15), the
-- note's own columns beside the party's name, address, city, PIN, phones, tax and licence numbers, the
-- transporter's name, and the line's material, HSN code (the line's own, else the material's), pack
-- and manufacturer. Every line shows, also one of a material de-activated since the save.
CREATE VIEW PlntSBPrnViewGST AS
SELECT A.Name AS NAME, A.Add1 AS ADD1, A.Add2 AS add2, A.Add3 AS add3, A.Pin AS pin, A.Phone_O AS phone_o,
       A.CellNo, A.STNo AS STNO, A.VATNo AS VATNO, A.CSTNo AS CSTNO, A.Drug_LIC1 AS DRUG_LIC1,
       A.Drug_LIC2 AS DRUG_LIC2, A.Drug_LIC3 AS DRUG_LIC3, A.EccNo, C.CityNM AS citynm,
       M.DivCD, M.TrnType, M.AcYr AS ACYr, M.VRNo, M.VRDate, M.TaxType, M.BillType, M.BillNo, M.BillDt, M.Accode,
       M.MSG, M.Tot_GrossAmt, M.Tot_SGstAmt AS Tot_SGSTAmt, M.Tot_CGstAmt AS Tot_CGSTAmt,
       M.Tot_IGstAmt AS Tot_IGSTAmt, M.FreightType, M.Freight_Amt, M.OthPM_Amt, M.ROP, M.Net_Amt, M.DepCD,
       M.Transout, T.TransNM,
       D.Sr, D.ItmCD, I.ItmNM AS ItmNm, COALESCE(NULLIF(D.HSNCD, ''), I.HSNCode) AS HSNCode, I.IPack, D.MfgCD,
       F.MfgNM, D.Batch, D.Mfg, D.Exp, D.Rate, D.Qty, D.Gross_Amt
FROM PurRetMPlnt M
JOIN PurRetDPlnt D ON D.DivCD = M.DivCD AND D.DepCD = M.DepCD AND D.AcYr = M.AcYr AND D.billtype = M.BillType
                   AND D.VRNo = M.VRNo AND D.TrnType = M.TrnType
LEFT JOIN MstAc A ON A.Accode = M.Accode
LEFT JOIN MstCity C ON C.CityCD = A.CityCD
LEFT JOIN MstTrans T ON T.TransCD = M.TSr
LEFT JOIN MstItem I ON I.ItmCD = D.ItmCD
LEFT JOIN MstOrgMfg F ON F.MfgCD = D.MfgCD
WHERE M.TrnType = 15;
GO

-- @schema 18
-- Re-test notes (TrnType 11): one row per note, one lot of released stock put back to quality
-- control, numbered per division, transaction type, bill type and year code. ARNo and ARDt name the
-- re-tested lot's report; the new untested lot the note creates has the A.R. number '0' and the
-- note's date. altlock is 1 once a test request is made for the note, smpno/smpdt once it is sampled.
-- The list of lines waiting for a test request now also offers the notes ("RE-TEST", kind 11, the
-- note's number and date as the bill).
CREATE TABLE retestplnt (
    TrnType INTEGER NOT NULL,
    DivCD VARCHAR(2) NOT NULL,
    AcYr INTEGER NOT NULL,
    VRNo INTEGER NOT NULL,
    VRDate DATE NOT NULL,
    BillType VARCHAR(2) NOT NULL,
    ItmCD VARCHAR(10) NOT NULL,
    MfgCD INTEGER, PartyCD INTEGER,
    Batch VARCHAR(30), Exp VARCHAR(7), Mfg VARCHAR(7),
    Rate NUMERIC(18,3) DEFAULT 0,
    Qty NUMERIC(18,3) DEFAULT 0,
    SRNNo INTEGER, SRNDt DATE,
    smpno INTEGER DEFAULT 0, smpdt DATE,
    ARNo VARCHAR(20), ARDt DATE,
    Assay NUMERIC(18,2) DEFAULT 0, LodWat NUMERIC(18,2) DEFAULT 0, Extra NUMERIC(18,2) DEFAULT 0,
    Add_By VARCHAR(20), Add_Dt VARCHAR(16),
    DepCD VARCHAR(3) NOT NULL,
    lblreq INTEGER DEFAULT 1,
    accode VARCHAR(7),
    revarno VARCHAR(20),
    revision INTEGER DEFAULT 0,
    altlock INTEGER DEFAULT 0
);
GO
CREATE UNIQUE INDEX retestplnt_Key ON retestplnt (DivCD, TrnType, BillType, AcYr, VRNo);
GO
CREATE INDEX retestplnt_Lot ON retestplnt (ItmCD, Batch);
GO
DROP VIEW TReqInwView;
GO
CREATE VIEW TReqInwView AS
SELECT d.DivCD AS divcd, d.DepCD AS depcd, d.AcYr AS acyr, 10 AS srckind, d.billtype AS billtype,
       d.VRNo AS vrno, m.VRDate AS vrdate, d.Sr AS sr,
       d.VRNo AS srnno, m.VRDate AS srndt, m.BillNo AS billno, m.BillDt AS billdt,
       m.Accode AS accode, a.Name AS name,
       d.ItmCD AS itmcd, i.ItmNM AS itmnm, i.IPack AS ipack, i.OPack AS opack,
       COALESCE(i.TestWeight, 0) AS testweight,
       d.MfgCD AS mfgcd, f.MfgNM AS mfgnm, d.PartyCD AS partycd, p.partynm AS partynm,
       d.Batch AS batch, d.Mfg AS mfg, d.Exp AS exp,
       d.Qty AS qty, d.Rate AS grrate, d.LPRate AS rate,
       d.Remark AS remark, COALESCE(d.LblReq, 0) AS lblreq,
       COALESCE(d.smpno, 0) AS smpno, d.smpdt AS smpdt,
       '' AS rearno, CAST(NULL AS DATE) AS reardt, '' AS revarno, 0 AS revision
FROM PurDPlnt d
JOIN PurMPlnt m ON m.DivCD = d.DivCD AND m.BillType = d.billtype AND m.AcYr = d.AcYr
                AND m.TrnType = d.TrnType AND m.VRNo = d.VRNo AND m.DepCD = d.DepCD
LEFT JOIN MstAc a ON a.Accode = m.Accode
LEFT JOIN MstItem i ON i.ItmCD = d.ItmCD
LEFT JOIN MstOrgMfg f ON f.MfgCD = d.MfgCD
LEFT JOIN mstthirdparty p ON p.partycd = d.PartyCD
WHERE d.TrnType = 10 AND COALESCE(d.altlock, 0) = 0
UNION ALL
SELECT r.DivCD AS divcd, r.DepCD AS depcd, r.AcYr AS acyr, 11 AS srckind, r.BillType AS billtype,
       r.VRNo AS vrno, r.VRDate AS vrdate, 1 AS sr,
       r.SRNNo AS srnno, r.SRNDt AS srndt, CAST(r.VRNo AS VARCHAR(30)) AS billno, r.VRDate AS billdt,
       r.accode AS accode, a.Name AS name,
       r.ItmCD AS itmcd, i.ItmNM AS itmnm, i.IPack AS ipack, i.OPack AS opack,
       COALESCE(i.TestWeight, 0) AS testweight,
       r.MfgCD AS mfgcd, f.MfgNM AS mfgnm, r.PartyCD AS partycd, p.partynm AS partynm,
       r.Batch AS batch, r.Mfg AS mfg, r.Exp AS exp,
       r.Qty AS qty, r.Rate AS grrate, r.Rate AS rate,
       'RE-TEST' AS remark, COALESCE(r.lblreq, 0) AS lblreq,
       COALESCE(r.smpno, 0) AS smpno, r.smpdt AS smpdt,
       COALESCE(r.ARNo, '') AS rearno, r.ARDt AS reardt, COALESCE(r.revarno, '') AS revarno,
       COALESCE(r.revision, 0) AS revision
FROM retestplnt r
LEFT JOIN MstAc a ON a.Accode = r.accode
LEFT JOIN MstItem i ON i.ItmCD = r.ItmCD
LEFT JOIN MstOrgMfg f ON f.MfgCD = r.MfgCD
LEFT JOIN mstthirdparty p ON p.partycd = r.PartyCD
WHERE r.TrnType = 11 AND COALESCE(r.altlock, 0) = 0;
GO

-- @schema 19
-- The batch register's views: one issue line of a batch manufacturing record with its header's
-- finished product and batch, the material's name and the supplier of the lot's receipt
-- (PlntSLRegSView); and one line's return, the quantity handed back on its return date
-- (PlntSRRegSView). Both carry the same columns. The supplier is the first account name of the
-- receipt references of the lot's material, batch and receipt note number and date. Batches are
-- looked up by their number alone.
CREATE VIEW PlntSLRegSView AS
SELECT M.DivCD, M.AcYr, M.billtype AS BillType, M.Head, M.VRNo AS VrNo, M.VRDate, L.DepCD, L.SR,
       M.FItmCD, P.ItmNM AS FullName, M.BatchNo, M.BatchSize, M.FExpDt, M.FMfgDt,
       L.Itmcd AS ItmCD, I.ItmNM, L.Batch, L.Exp, L.Mfg, L.Qty, L.Rate, L.ARNo, L.ARDt, L.SRNNo, L.SRNDt,
       (SELECT MIN(A.Name) FROM invref R JOIN MstAc A ON A.Accode = R.Accode
        WHERE R.VRNo = L.SRNNo AND R.ItmCD = L.Itmcd AND R.Batch = L.Batch AND R.VRDate = L.SRNDt) AS SName
FROM SaleDPlnt L
JOIN SaleMPlnt M ON M.DivCD = L.DivCD AND M.TrnType = L.TrnType AND M.billtype = L.billtype AND M.AcYr = L.AcYr
                 AND M.VRNo = L.VRNo
LEFT JOIN MstItem P ON P.ItmCD = M.FItmCD
LEFT JOIN MstItem I ON I.ItmCD = L.Itmcd
WHERE L.TrnType = 20;
GO
CREATE VIEW PlntSRRegSView AS
SELECT M.DivCD, COALESCE(NULLIF(L.RtnAcYr, 0), L.AcYr) AS AcYr, M.billtype AS BillType, M.Head, M.VRNo AS VrNo,
       L.RtnVrDt AS VRDate, L.DepCD, L.SR,
       M.FItmCD, P.ItmNM AS FullName, M.BatchNo, M.BatchSize, M.FExpDt, M.FMfgDt,
       L.Itmcd AS ItmCD, I.ItmNM, L.Batch, L.Exp, L.Mfg, L.RtnQty AS Qty, L.Rate, L.ARNo, L.ARDt, L.SRNNo, L.SRNDt,
       (SELECT MIN(A.Name) FROM invref R JOIN MstAc A ON A.Accode = R.Accode
        WHERE R.VRNo = L.SRNNo AND R.ItmCD = L.Itmcd AND R.Batch = L.Batch AND R.VRDate = L.SRNDt) AS SName
FROM SaleDPlnt L
JOIN SaleMPlnt M ON M.DivCD = L.DivCD AND M.TrnType = L.TrnType AND M.billtype = L.billtype AND M.AcYr = L.AcYr
                 AND M.VRNo = L.VRNo
LEFT JOIN MstItem P ON P.ItmCD = M.FItmCD
LEFT JOIN MstItem I ON I.ItmCD = L.Itmcd
WHERE L.TrnType = 20 AND L.RtnQty <> 0;
GO
CREATE INDEX SaleMPlnt_BatchNo ON SaleMPlnt (BatchNo);
GO


-- @schema 20
-- The depot stock model: Stock holds one row per site, material, batch, expiry month and MRP, valued
-- at a rate of the division's price list MstItmRate (MRP, PTD, PTS, PTR; a price is in force from FDt
-- to TDt while DAct is 0). OPQty and OPFr are the opening quantity and its free part (OPStc their
-- total), BrQty and BrFr the breakage and its free part (BrStc their total), ClStc the closing stock.
-- No plant document writes either table; the year close and the transfers from the earlier software
-- carry and fill them.
CREATE TABLE Stock (
    DepCD VARCHAR(3) NOT NULL,
    ItmCD VARCHAR(10) NOT NULL,
    Batch VARCHAR(30) NOT NULL,
    MRP NUMERIC(18,2) DEFAULT 0 NOT NULL,
    Exp VARCHAR(7) NOT NULL, Expiry DATE,
    OPQty NUMERIC(18,3) DEFAULT 0 NOT NULL,
    OPFr NUMERIC(18,3) DEFAULT 0 NOT NULL,
    OPStc NUMERIC(18,3) DEFAULT 0 NOT NULL,
    BrQty NUMERIC(18,3) DEFAULT 0 NOT NULL,
    BrFr NUMERIC(18,3) DEFAULT 0 NOT NULL,
    BrStc NUMERIC(18,3) DEFAULT 0 NOT NULL,
    ClStc NUMERIC(18,3) DEFAULT 0 NOT NULL
);
GO
CREATE INDEX Stock_Batch ON Stock (ItmCD, DepCD, Batch, Exp, MRP);
GO
CREATE TABLE MstItmRate (
    DivCD VARCHAR(2) NOT NULL,
    Itmcd VARCHAR(10) NOT NULL,
    MRP NUMERIC(18,2) DEFAULT 0,
    PTD NUMERIC(18,2) DEFAULT 0,
    PTS NUMERIC(18,2) DEFAULT 0,
    PTR NUMERIC(18,2) DEFAULT 0,
    DAct INTEGER DEFAULT 0,
    FDt DATE, TDt DATE
);
GO
CREATE INDEX MstItmRate_Item ON MstItmRate (Itmcd, DivCD);
GO


-- @schema 21
-- Goods receipt notes entered before GST (excise, cesses, C.S.T. and V.A.T. in place of GST) carry
-- PreGST = 1, so that each kind of note is modified only on its own screen. A receipt line records in
-- ClQty what it booked into its lot's closing stock (an own material's quantity on a note before GST,
-- 0 otherwise): a modification takes back exactly that.
ALTER TABLE PurMPlnt ADD COLUMN PreGST INTEGER DEFAULT 0;
GO
ALTER TABLE PurDPlnt ADD COLUMN ClQty NUMERIC(18,3) DEFAULT 0;
GO

-- @schema 22
-- A.R. numbers of three-step requests are unique over the catalog; the placeholders a request
-- carries until its report are not numbers and may repeat.
CREATE UNIQUE INDEX testreq_ARNoKey ON testreq (arno)
    WHERE arno <> '' AND arno <> '0' AND arno <> 'RM/0' AND arno <> 'PM/0' AND arno <> 'FG/0';
GO



-- @schema 23
-- The stock reports sum each kind of movement per lot: every movement table gets an index in the
-- order of the lot's columns holding what the sums and one material's movements read (kind, year,
-- document, date, party, quantity), and the document headers one from their key to their date, so
-- that they read no table row.
CREATE INDEX SaleDPlnt_Stock ON SaleDPlnt (Itmcd, DepCD, MfgCD, Batch, Exp, Mfg, SRNNo, SRNDt, ARNo, ARDt, TrnType,
                                           AcYr, DivCD, billtype, VRNo, Qty, RtnQty, RtnVrDt, RtnAcYr, PartyCD);
GO
CREATE INDEX SaleMPlnt_Date ON SaleMPlnt (DivCD, TrnType, billtype, AcYr, VRNo, VRDate);
GO
CREATE INDEX OthIDPlnt_Stock ON OthIDPlnt (ItmCD, DepCD, MfgCD, Batch, Exp, Mfg, SRNNo, SRNDt, ARNo, ARDt, TrnType,
                                           AcYr, DivCD, billtype, VRNo, Qty, PartyCD);
GO
CREATE INDEX OthIMPlnt_Date ON OthIMPlnt (DivCD, TrnType, BillType, AcYr, VRNo, DepCD, VRDate);
GO
CREATE INDEX OthRtDPlnt_Stock ON OthRtDPlnt (ItmCD, DepCD, MfgCD, Batch, Exp, Mfg, SRNNo, SRNDt, ARNo, ARDt, TrnType,
                                             AcYr, DivCD, billtype, VRNo, Qty, PartyCD);
GO
CREATE INDEX OthRtMPlnt_Date ON OthRtMPlnt (DivCD, TrnType, BillType, AcYr, VRNo, DepCD, VRDate);
GO
CREATE INDEX StockadjPlnt_Stock ON StockadjPlnt (ItmCD, DepCD, MfgCD, Batch, Exp, Mfg, SRNNo, SRNDt, ARNo, ARDt,
                                                 TrnType, AcYr, VRDate, Qty, DivCD, VRNo, PartyCD);
GO
CREATE INDEX testreqgen_Stock ON testreqgen (ItmCD, DepCD, mfgcd, batch, exp, mfg, srnno, srndt, arno, ardt, trlock,
                                             AcYr, remark, qty, crqty, sqty, DivCD, partycd);
GO


-- @schema 24
-- Every document row that carries a batch of a material, one kind per source: INW goods receipt
-- lines, TRQ test requests (both request tables), STK the stock lot itself, RTT re-test notes, OUT
-- batch record lines, OTM other issue lines, OTP other return lines, STA stock adjustment vouchers.
-- HD is the row's type text (its first three letters are the kind), ORD the kind's place in the
-- listing, VRNo and Sr the document's number and line; each row shows the lot values as stored in
-- that row. Rows with no sample carry no sample number or date.
CREATE INDEX PurDPlnt_Lot ON PurDPlnt (ItmCD, Batch);
GO
CREATE INDEX testreq_Lot ON testreq (ItmCD, batch);
GO
CREATE INDEX plntstock_Batch ON plntstock (ItmCD, Batch);
GO
CREATE VIEW PrdBatchChk AS
SELECT 'INWARD No. ' || CAST(d.VRNo AS VARCHAR(12)) AS HD, 1 AS ORD, d.DepCD AS DepCD, d.VRNo AS VRNo, d.Sr AS Sr,
       d.ItmCD AS ItmCd, d.Batch AS Batch, d.Mfg AS Mfg, d.Exp AS Exp, d.Rate AS Rate,
       d.SRNNo AS srnno, d.SRNDt AS srndt, d.ARNo AS ARNo, d.ARDt AS ARDT, d.smpno AS smpno, d.smpdt AS smpdt
FROM PurDPlnt d
UNION ALL
SELECT 'TRQ Request No. ' || CAST(g.reqno AS VARCHAR(12)), 2, g.DepCD, g.reqno, 0,
       g.ItmCD, g.batch, g.mfg, g.exp, g.rate, g.srnno, g.srndt, g.arno, g.ardt, g.smpno, g.smpdt
FROM testreqgen g
UNION ALL
SELECT 'TRQ Sample No. ' || CAST(t.smpno AS VARCHAR(12)), 2, t.DepCD, t.smpno, 1,
       t.ItmCD, t.batch, t.mfg, t.exp, t.rate, t.srnno, t.srndt, t.arno, t.ardt, t.smpno, t.smpdt
FROM testreq t
UNION ALL
SELECT 'STK Lot ' || s.DepCD, 3, s.DepCD, s.SRNNo, 0,
       s.ItmCD, s.Batch, s.Mfg, s.Exp, s.Rate, s.SRNNo, s.SRNDt, s.ARNo, s.ARDt, s.smpno, s.smpdt
FROM plntstock s
UNION ALL
SELECT 'RTT Re-Test No. ' || CAST(r.VRNo AS VARCHAR(12)), 4, r.DepCD, r.VRNo, 0,
       r.ItmCD, r.Batch, r.Mfg, r.Exp, r.Rate, r.SRNNo, r.SRNDt, r.ARNo, r.ARDt, r.smpno, r.smpdt
FROM retestplnt r
UNION ALL
SELECT 'OUT BMR No. ' || CAST(b.VRNo AS VARCHAR(12)), 5, b.DepCD, b.VRNo, b.SR,
       b.Itmcd, b.Batch, b.Mfg, b.Exp, b.Rate, b.SRNNo, b.SRNDt, b.ARNo, b.ARDt,
       CAST(NULL AS INTEGER), CAST(NULL AS DATE)
FROM SaleDPlnt b
UNION ALL
SELECT 'OTM Other Issue No. ' || CAST(i.VRNo AS VARCHAR(12)), 6, i.DepCD, i.VRNo, i.Sr,
       i.ItmCD, i.Batch, i.Mfg, i.Exp, i.Rate, i.SRNNo, i.SRNDt, i.ARNo, i.ARDt,
       CAST(NULL AS INTEGER), CAST(NULL AS DATE)
FROM OthIDPlnt i
UNION ALL
SELECT 'OTP Other Return No. ' || CAST(o.VRNo AS VARCHAR(12)), 7, o.DepCD, o.VRNo, o.Sr,
       o.ItmCD, o.Batch, o.Mfg, o.Exp, o.Rate, o.SRNNo, o.SRNDt, o.ARNo, o.ARDt,
       CAST(NULL AS INTEGER), CAST(NULL AS DATE)
FROM OthRtDPlnt o
UNION ALL
SELECT 'STA Adjustment No. ' || CAST(a.VRNo AS VARCHAR(12)), 8, a.DepCD, a.VRNo, 0,
       a.ItmCD, a.Batch, a.Mfg, a.Exp, a.Rate, a.SRNNo, a.SRNDt, a.ARNo, a.ARDt, a.smpno, a.smpdt
FROM StockadjPlnt a;
GO


-- @schema 25
-- The movement journal: every kind of stock movement summed per lot, kind, day and year
-- (PlntLotKey, PlntLotMove), kept by triggers on the documents' tables; the stock statements read it.
-- The program makes its tables and triggers from its movement kinds and fills it from the documents.
-- @install movement journal


-- @schema 26
-- A row a screen loads and later saves again carries a version: 0 when it is first written, one more
-- with every modification. A modification changes the row only while it still holds the version the
-- screen read, so a save never writes over another workstation's since the document was opened.
-- A formula keeps its version on each of its lines.
ALTER TABLE PurMPlnt ADD COLUMN RowVer INTEGER DEFAULT 0 NOT NULL;
GO
ALTER TABLE PurRetMPlnt ADD COLUMN RowVer INTEGER DEFAULT 0 NOT NULL;
GO
ALTER TABLE SaleMPlnt ADD COLUMN RowVer INTEGER DEFAULT 0 NOT NULL;
GO
ALTER TABLE OthIMPlnt ADD COLUMN RowVer INTEGER DEFAULT 0 NOT NULL;
GO
ALTER TABLE OthRtMPlnt ADD COLUMN RowVer INTEGER DEFAULT 0 NOT NULL;
GO
ALTER TABLE artestentmst ADD COLUMN RowVer INTEGER DEFAULT 0 NOT NULL;
GO
ALTER TABLE bmrrec ADD COLUMN RowVer INTEGER DEFAULT 0 NOT NULL;
GO
ALTER TABLE MstItem ADD COLUMN RowVer INTEGER DEFAULT 0 NOT NULL;
GO
ALTER TABLE MstAc ADD COLUMN RowVer INTEGER DEFAULT 0 NOT NULL;
GO
ALTER TABLE MstDiv ADD COLUMN RowVer INTEGER DEFAULT 0 NOT NULL;
GO
ALTER TABLE MstReg ADD COLUMN RowVer INTEGER DEFAULT 0 NOT NULL;
GO
ALTER TABLE MstTrans ADD COLUMN RowVer INTEGER DEFAULT 0 NOT NULL;
GO
ALTER TABLE MstOrgMfg ADD COLUMN RowVer INTEGER DEFAULT 0 NOT NULL;
GO
ALTER TABLE mstthirdparty ADD COLUMN RowVer INTEGER DEFAULT 0 NOT NULL;
GO
ALTER TABLE MstState ADD COLUMN RowVer INTEGER DEFAULT 0 NOT NULL;
GO
ALTER TABLE MstCity ADD COLUMN RowVer INTEGER DEFAULT 0 NOT NULL;
GO

-- @schema 27
-- The three-step transfer is a counted movement (kind "TS", installed with the journal again below):
-- a transferred request's lot enters the closing stock under the year code of the financial year its
-- movement is dated in. A pre-GST line of own material (booked straight into closing stock, ClQty) is
-- never offered for a test request.
DROP VIEW TReqInwView;
GO
CREATE VIEW TReqInwView AS
SELECT d.DivCD AS divcd, d.DepCD AS depcd, d.AcYr AS acyr, 10 AS srckind, d.billtype AS billtype,
       d.VRNo AS vrno, m.VRDate AS vrdate, d.Sr AS sr,
       d.VRNo AS srnno, m.VRDate AS srndt, m.BillNo AS billno, m.BillDt AS billdt,
       m.Accode AS accode, a.Name AS name,
       d.ItmCD AS itmcd, i.ItmNM AS itmnm, i.IPack AS ipack, i.OPack AS opack,
       COALESCE(i.TestWeight, 0) AS testweight,
       d.MfgCD AS mfgcd, f.MfgNM AS mfgnm, d.PartyCD AS partycd, p.partynm AS partynm,
       d.Batch AS batch, d.Mfg AS mfg, d.Exp AS exp,
       d.Qty AS qty, d.Rate AS grrate, d.LPRate AS rate,
       d.Remark AS remark, COALESCE(d.LblReq, 0) AS lblreq,
       COALESCE(d.smpno, 0) AS smpno, d.smpdt AS smpdt,
       '' AS rearno, CAST(NULL AS DATE) AS reardt, '' AS revarno, 0 AS revision
FROM PurDPlnt d
JOIN PurMPlnt m ON m.DivCD = d.DivCD AND m.BillType = d.billtype AND m.AcYr = d.AcYr
                AND m.TrnType = d.TrnType AND m.VRNo = d.VRNo AND m.DepCD = d.DepCD
LEFT JOIN MstAc a ON a.Accode = m.Accode
LEFT JOIN MstItem i ON i.ItmCD = d.ItmCD
LEFT JOIN MstOrgMfg f ON f.MfgCD = d.MfgCD
LEFT JOIN mstthirdparty p ON p.partycd = d.PartyCD
WHERE d.TrnType = 10 AND COALESCE(d.altlock, 0) = 0 AND COALESCE(d.ClQty, 0) = 0
UNION ALL
SELECT r.DivCD AS divcd, r.DepCD AS depcd, r.AcYr AS acyr, 11 AS srckind, r.BillType AS billtype,
       r.VRNo AS vrno, r.VRDate AS vrdate, 1 AS sr,
       r.SRNNo AS srnno, r.SRNDt AS srndt, CAST(r.VRNo AS VARCHAR(30)) AS billno, r.VRDate AS billdt,
       r.accode AS accode, a.Name AS name,
       r.ItmCD AS itmcd, i.ItmNM AS itmnm, i.IPack AS ipack, i.OPack AS opack,
       COALESCE(i.TestWeight, 0) AS testweight,
       r.MfgCD AS mfgcd, f.MfgNM AS mfgnm, r.PartyCD AS partycd, p.partynm AS partynm,
       r.Batch AS batch, r.Mfg AS mfg, r.Exp AS exp,
       r.Qty AS qty, r.Rate AS grrate, r.Rate AS rate,
       'RE-TEST' AS remark, COALESCE(r.lblreq, 0) AS lblreq,
       COALESCE(r.smpno, 0) AS smpno, r.smpdt AS smpdt,
       COALESCE(r.ARNo, '') AS rearno, r.ARDt AS reardt, COALESCE(r.revarno, '') AS revarno,
       COALESCE(r.revision, 0) AS revision
FROM retestplnt r
LEFT JOIN MstAc a ON a.Accode = r.accode
LEFT JOIN MstItem i ON i.ItmCD = r.ItmCD
LEFT JOIN MstOrgMfg f ON f.MfgCD = r.MfgCD
LEFT JOIN mstthirdparty p ON p.partycd = r.PartyCD
WHERE r.TrnType = 11 AND COALESCE(r.altlock, 0) = 0;
GO
-- @install movement journal

-- @schema 31
-- A test request a note's F9 posts (every mark "-") records the release its analytical report made
-- (kind "IN"): the transfer kind "TS" no longer counts it, so its lot's grams enter the stock once
-- (installed with the journal again below, which sums every lot anew).
-- @install movement journal

-- @schema 32
-- The specifications, their test rows and the test library carry a version too: a change saves over
-- only the version the screen read.
ALTER TABLE artestmst ADD COLUMN RowVer INTEGER DEFAULT 0 NOT NULL;
GO
ALTER TABLE artestdet ADD COLUMN RowVer INTEGER DEFAULT 0 NOT NULL;
GO
ALTER TABLE TESTMST ADD COLUMN RowVer INTEGER DEFAULT 0 NOT NULL;
GO
-- @schema 33
-- The depot tables: the sales, purchase, stock and accounting tables of depot sites. No plant screen
-- writes them; the year close empties, thins or carries them, the transfers from the earlier
-- software fill some, the day end locks the sales documents (DayEndLock 1) and its undo reopens them.
-- A document is keyed by division, site, transaction type, year code and number; its lines carry that
-- key and the material, batch, expiry month, MRP and quantity the depot stock is recalculated from
-- (the depot batch stock Stock is matched by site, material, batch, expiry month and MRP).
--
-- The account ledger: one row per posting; TrnType -1 holds an account's opening balance of the year.
CREATE TABLE AmtTrans (
    TrnType INTEGER NOT NULL,
    AcYr INTEGER NOT NULL,
    DivCD VARCHAR(2) NOT NULL,
    VrNo INTEGER NOT NULL,
    Accode VARCHAR(7) NOT NULL,
    Credit NUMERIC(18,2) DEFAULT 0 NOT NULL,
    Debit NUMERIC(18,2) DEFAULT 0 NOT NULL,
    Msg VARCHAR(255),
    CurrDt DATE,
    CusSrNo VARCHAR(10),
    OthMsg VARCHAR(50),
    BankName VARCHAR(50),
    CqNo VARCHAR(20),
    OthAmt NUMERIC(18,2) DEFAULT 0,
    DepCD VARCHAR(3) NOT NULL
);
GO
CREATE INDEX AmtTrans_Ac ON AmtTrans (Accode, TrnType);
GO
-- The opening balance of each account.
CREATE TABLE AcOpenAmt (
    Accode VARCHAR(7) NOT NULL PRIMARY KEY,
    OPCr NUMERIC(18,2) DEFAULT 0 NOT NULL,
    OPDr NUMERIC(18,2) DEFAULT 0 NOT NULL
);
GO
-- Customer receipt vouchers (pending while PendAmt is not 0) and their entries.
CREATE TABLE MstCVouEnt (
    DivCD VARCHAR(2) NOT NULL,
    TrnType INTEGER NOT NULL,
    AcYr INTEGER NOT NULL,
    VrNo INTEGER NOT NULL,
    VrDate DATE,
    Accode VARCHAR(7),
    Bank VARCHAR(50),
    CqNo VARCHAR(20),
    CqDt DATE,
    VT VARCHAR(10),
    PAccode VARCHAR(7),
    RecAmt NUMERIC(18,2) DEFAULT 0,
    RSetAmt NUMERIC(18,2) DEFAULT 0,
    BSetAmt NUMERIC(18,2) DEFAULT 0,
    PendAmt NUMERIC(18,2) DEFAULT 0 NOT NULL,
    MSG VARCHAR(255),
    Remark VARCHAR(100),
    DepCD VARCHAR(3) NOT NULL
);
GO
CREATE TABLE ChlCVouEnt (
    DivCD VARCHAR(2) NOT NULL,
    DepCD VARCHAR(3) NOT NULL,
    TrnType INTEGER NOT NULL,
    AcYr INTEGER NOT NULL,
    VrNo INTEGER NOT NULL
);
GO
-- Extra schemes of the head office per scheme voucher, for one party and material; appended by the
-- master download.
CREATE TABLE ExtScheme (
    StateCD VARCHAR(2),
    VrNo INTEGER NOT NULL,
    VrDate DATE,
    DSch_ID INTEGER NOT NULL,
    Consignee VARCHAR(3),
    Stockist VARCHAR(4),
    FMnth VARCHAR(10),
    SchFDt DATE,
    SchTDt DATE,
    Itmcd VARCHAR(10),
    SrNo VARCHAR(10),
    Sch_Qty NUMERIC(18,3) DEFAULT 0,
    Sch_Disc NUMERIC(18,2) DEFAULT 0,
    ESch_Qty NUMERIC(18,3) DEFAULT 0,
    ESch_Per NUMERIC(18,2) DEFAULT 0,
    Add_By VARCHAR(20), Add_Dt VARCHAR(16), Mod_By VARCHAR(20), Mod_Dt VARCHAR(16),
    Adj INTEGER DEFAULT 0
);
GO
CREATE INDEX ExtScheme_VrNo ON ExtScheme (VrNo);
GO
-- Batch change, purchase, purchase return, stock inward, stock transfer and stock adjustment
-- entries: headers and lines.
CREATE TABLE Mbatchchg (
    DivCD VARCHAR(2) NOT NULL, DepCD VARCHAR(3) NOT NULL, TrnType INTEGER NOT NULL, AcYr INTEGER NOT NULL,
    VrNo INTEGER NOT NULL
);
GO
CREATE TABLE Dbatchchg (
    DivCD VARCHAR(2) NOT NULL, DepCD VARCHAR(3) NOT NULL, TrnType INTEGER NOT NULL, AcYr INTEGER NOT NULL,
    VrNo INTEGER NOT NULL,
    ItmCD VARCHAR(10), Batch VARCHAR(30), Exp VARCHAR(7), MRP NUMERIC(18,2) DEFAULT 0, Qty NUMERIC(18,3) DEFAULT 0
);
GO
CREATE TABLE PurM (
    DivCD VARCHAR(2) NOT NULL, DepCD VARCHAR(3) NOT NULL, TrnType INTEGER NOT NULL, AcYr INTEGER NOT NULL,
    VrNo INTEGER NOT NULL,
    Accode VARCHAR(7)
);
GO
CREATE TABLE PurD (
    DivCD VARCHAR(2) NOT NULL, DepCD VARCHAR(3) NOT NULL, TrnType INTEGER NOT NULL, AcYr INTEGER NOT NULL,
    VrNo INTEGER NOT NULL,
    ItmCD VARCHAR(10), Batch VARCHAR(30), Exp VARCHAR(7), MRP NUMERIC(18,2) DEFAULT 0, Qty NUMERIC(18,3) DEFAULT 0
);
GO
CREATE TABLE PurRetM (
    DivCD VARCHAR(2) NOT NULL, DepCD VARCHAR(3) NOT NULL, TrnType INTEGER NOT NULL, AcYr INTEGER NOT NULL,
    VrNo INTEGER NOT NULL
);
GO
CREATE TABLE PurRetD (
    DivCD VARCHAR(2) NOT NULL, DepCD VARCHAR(3) NOT NULL, TrnType INTEGER NOT NULL, AcYr INTEGER NOT NULL,
    VrNo INTEGER NOT NULL,
    ItmCD VARCHAR(10), Batch VARCHAR(30), Exp VARCHAR(7), MRP NUMERIC(18,2) DEFAULT 0, Qty NUMERIC(18,3) DEFAULT 0
);
GO
CREATE TABLE StkInwM (
    DivCD VARCHAR(2) NOT NULL, DepCD VARCHAR(3) NOT NULL, TrnType INTEGER NOT NULL, AcYr INTEGER NOT NULL,
    VrNo INTEGER NOT NULL
);
GO
CREATE TABLE StkInwD (
    DivCD VARCHAR(2) NOT NULL, DepCD VARCHAR(3) NOT NULL, TrnType INTEGER NOT NULL, AcYr INTEGER NOT NULL,
    VrNo INTEGER NOT NULL,
    ItmCD VARCHAR(10), Batch VARCHAR(30), Exp VARCHAR(7), MRP NUMERIC(18,2) DEFAULT 0, Qty NUMERIC(18,3) DEFAULT 0
);
GO
CREATE TABLE StkTraM (
    DivCD VARCHAR(2) NOT NULL, DepCD VARCHAR(3) NOT NULL, TrnType INTEGER NOT NULL, AcYr INTEGER NOT NULL,
    VrNo INTEGER NOT NULL
);
GO
CREATE TABLE StkTraD (
    DivCD VARCHAR(2) NOT NULL, DepCD VARCHAR(3) NOT NULL, TrnType INTEGER NOT NULL, AcYr INTEGER NOT NULL,
    VrNo INTEGER NOT NULL,
    ItmCD VARCHAR(10), Batch VARCHAR(30), Exp VARCHAR(7), MRP NUMERIC(18,2) DEFAULT 0, Qty NUMERIC(18,3) DEFAULT 0
);
GO
CREATE TABLE StockAdjM (
    DivCD VARCHAR(2) NOT NULL, DepCD VARCHAR(3) NOT NULL, TrnType INTEGER NOT NULL, AcYr INTEGER NOT NULL,
    VrNo INTEGER NOT NULL
);
GO
CREATE TABLE StockAdjD (
    DivCD VARCHAR(2) NOT NULL, DepCD VARCHAR(3) NOT NULL, TrnType INTEGER NOT NULL, AcYr INTEGER NOT NULL,
    VrNo INTEGER NOT NULL,
    ItmCD VARCHAR(10), Batch VARCHAR(30), Exp VARCHAR(7), MRP NUMERIC(18,2) DEFAULT 0, Qty NUMERIC(18,3) DEFAULT 0
);
GO
-- Sales bills (TrnType 20): ROP 'PAID' or 'PEND'; AdjType, AdjAcYr and AdjVrNo name the credit note a
-- bill adjusts (ReplMBL/ReplMCN and ReplRBL/ReplRCN the replacement amount and the note's text); the
-- sales hierarchy of the party (MR, AM, DM, RM, ZM) by code and name.
CREATE TABLE SaleM (
    TrnType INTEGER NOT NULL,
    DivCD VARCHAR(2) NOT NULL,
    AcYr INTEGER NOT NULL,
    VrNo INTEGER NOT NULL,
    VrDate DATE,
    BillType VARCHAR(2),
    TaxType VARCHAR(1),
    Accode VARCHAR(7),
    ReplMCN VARCHAR(100), ReplMBL NUMERIC(18,2) DEFAULT 0,
    ReplRCN VARCHAR(100), ReplRBL NUMERIC(18,2) DEFAULT 0,
    AdjType VARCHAR(3), AdjAcYr INTEGER DEFAULT 0, AdjVrNo INTEGER DEFAULT 0, AdjMsg VARCHAR(255),
    Transcd INTEGER,
    LRNo VARCHAR(30), LRDt DATE,
    CR_Days INTEGER DEFAULT 0,
    Msg VARCHAR(255),
    MRCD INTEGER, AMCD INTEGER, DMCD INTEGER, RMCD INTEGER, ZMCD INTEGER,
    MRNM VARCHAR(30), AMNM VARCHAR(30), DMNM VARCHAR(30), RMNM VARCHAR(30), ZMNM VARCHAR(30),
    Tot_Box NUMERIC(18,3) DEFAULT 0, Tot_BoxW NUMERIC(18,3) DEFAULT 0,
    Tot_Base NUMERIC(18,2) DEFAULT 0, Tot_DiscAmt NUMERIC(18,2) DEFAULT 0, Tot_GrossAmt NUMERIC(18,2) DEFAULT 0,
    Tot_CSTAmt NUMERIC(18,2) DEFAULT 0, Tot_VATAmt NUMERIC(18,2) DEFAULT 0, Tot_AdVATAmt NUMERIC(18,2) DEFAULT 0,
    Tot_Sur_ChgAmt NUMERIC(18,2) DEFAULT 0,
    FreightType VARCHAR(1),
    Freight_Amt NUMERIC(18,2) DEFAULT 0, OthPM_Amt NUMERIC(18,2) DEFAULT 0, CDN_Amt NUMERIC(18,2) DEFAULT 0,
    Net_Amt NUMERIC(18,2) DEFAULT 0, Pay_Amt NUMERIC(18,2) DEFAULT 0, Pend_Amt NUMERIC(18,2) DEFAULT 0 NOT NULL,
    ROP VARCHAR(10),
    Add_By VARCHAR(20), Add_Dt VARCHAR(16),
    DepCD VARCHAR(3) NOT NULL,
    DayEndLock INTEGER DEFAULT 0 NOT NULL
);
GO
CREATE INDEX SaleM_Key ON SaleM (DivCD, TrnType, AcYr, VrNo);
GO
-- TB: the line's tax base and "N" or "T" (tax on free goods or not).
CREATE TABLE SaleD (
    DivCD VARCHAR(2) NOT NULL, DepCD VARCHAR(3) NOT NULL, TrnType INTEGER NOT NULL, AcYr INTEGER NOT NULL,
    VrNo INTEGER NOT NULL,
    ItmCD VARCHAR(10), Batch VARCHAR(30), Exp VARCHAR(7), MRP NUMERIC(18,2) DEFAULT 0, Qty NUMERIC(18,3) DEFAULT 0,
    TB VARCHAR(2)
);
GO
-- Sales returns and credit notes (TrnType 25) of the kinds RType ("CNN", "CNS", "RNM", "RNR", "RMM",
-- "RMR"); ReplAcYr, ReplBLNo and ReplAdj name the bill that adjusted a note.
CREATE TABLE SaleRetM (
    TrnType INTEGER NOT NULL,
    DivCD VARCHAR(2) NOT NULL,
    AcYr INTEGER NOT NULL,
    VrNo INTEGER NOT NULL,
    VrDate DATE,
    RType VARCHAR(3),
    TaxType VARCHAR(1),
    Accode VARCHAR(7),
    ReplAcYr VARCHAR(4), ReplBLNo INTEGER DEFAULT 0, ReplAdj INTEGER DEFAULT 0,
    AdjMsg VARCHAR(255),
    Transcd INTEGER,
    LRNo VARCHAR(30), LRDt DATE,
    Msg VARCHAR(255), DetRem VARCHAR(100),
    MRCD INTEGER, AMCD INTEGER, DMCD INTEGER, RMCD INTEGER, ZMCD INTEGER,
    MRNM VARCHAR(30), AMNM VARCHAR(30), DMNM VARCHAR(30), RMNM VARCHAR(30), ZMNM VARCHAR(30),
    Tot_Base NUMERIC(18,2) DEFAULT 0, Tot_DiscAmt NUMERIC(18,2) DEFAULT 0, Tot_GrossAmt NUMERIC(18,2) DEFAULT 0,
    Tot_CSTAmt NUMERIC(18,2) DEFAULT 0, Tot_VATAmt NUMERIC(18,2) DEFAULT 0, Tot_AdVATAmt NUMERIC(18,2) DEFAULT 0,
    Tot_Sur_ChgAmt NUMERIC(18,2) DEFAULT 0,
    FreightType VARCHAR(1),
    Freight_Amt NUMERIC(18,2) DEFAULT 0, Tot_ReplAmt NUMERIC(18,2) DEFAULT 0, OthPM_Amt NUMERIC(18,2) DEFAULT 0,
    ROP VARCHAR(10),
    Net_Amt NUMERIC(18,2) DEFAULT 0, Pay_Amt NUMERIC(18,2) DEFAULT 0, Pend_Amt NUMERIC(18,2) DEFAULT 0 NOT NULL,
    Add_By VARCHAR(20), Add_Dt VARCHAR(16),
    DepCD VARCHAR(3) NOT NULL,
    DayEndLock INTEGER DEFAULT 0 NOT NULL
);
GO
CREATE INDEX SaleRetM_Key ON SaleRetM (DivCD, TrnType, AcYr, VrNo);
GO
-- Rea: why the goods came back ("SL" saleable, "BR" breakage, "EX" expired).
CREATE TABLE SaleRetD (
    DivCD VARCHAR(2) NOT NULL, DepCD VARCHAR(3) NOT NULL, TrnType INTEGER NOT NULL, AcYr INTEGER NOT NULL,
    VrNo INTEGER NOT NULL,
    ItmCD VARCHAR(10), Batch VARCHAR(30), Exp VARCHAR(7), MRP NUMERIC(18,2) DEFAULT 0, Qty NUMERIC(18,3) DEFAULT 0,
    Rea VARCHAR(5), Gross_Amt NUMERIC(18,2) DEFAULT 0,
    TB VARCHAR(2)
);
GO
-- The staging copies of sales and sales return lines.
CREATE TABLE TSaleD (
    DivCD VARCHAR(2) NOT NULL, DepCD VARCHAR(3) NOT NULL, TrnType INTEGER NOT NULL, AcYr INTEGER NOT NULL,
    VrNo INTEGER NOT NULL,
    ItmCD VARCHAR(10), Batch VARCHAR(30), Exp VARCHAR(7), MRP NUMERIC(18,2) DEFAULT 0, Qty NUMERIC(18,3) DEFAULT 0,
    TB VARCHAR(2)
);
GO
CREATE TABLE TSaleRetD (
    DivCD VARCHAR(2) NOT NULL, DepCD VARCHAR(3) NOT NULL, TrnType INTEGER NOT NULL, AcYr INTEGER NOT NULL,
    VrNo INTEGER NOT NULL,
    ItmCD VARCHAR(10), Batch VARCHAR(30), Exp VARCHAR(7), MRP NUMERIC(18,2) DEFAULT 0, Qty NUMERIC(18,3) DEFAULT 0,
    TB VARCHAR(2)
);
GO
-- One row per adjustment of a sales bill (SL...) by a credit note (SR...).
CREATE TABLE SLSRCNAdj (
    Sr INTEGER NOT NULL,
    DivCD VARCHAR(2) NOT NULL,
    DepCD VARCHAR(3) NOT NULL,
    SLTrnType INTEGER, SLAcYr INTEGER, SLVrNo INTEGER, SLVrDate DATE,
    SRType VARCHAR(3), SRTrnType INTEGER, SRAcYr INTEGER, SRVrNo INTEGER, SRVrDate DATE,
    SRNetAmt NUMERIC(18,2) DEFAULT 0,
    AdjAmt NUMERIC(18,2) DEFAULT 0
);
GO
-- Special credit notes and special debit notes.
CREATE TABLE SpecCN (
    TrnType INTEGER NOT NULL,
    DivCD VARCHAR(2) NOT NULL,
    AcYr INTEGER NOT NULL,
    VrNo INTEGER NOT NULL,
    VrDate DATE,
    Accode VARCHAR(7),
    Rea VARCHAR(5),
    DetRem VARCHAR(100),
    Tot_Amt NUMERIC(18,2) DEFAULT 0, Pay_Amt NUMERIC(18,2) DEFAULT 0, Pend_Amt NUMERIC(18,2) DEFAULT 0 NOT NULL,
    ROP VARCHAR(10),
    MSG VARCHAR(255),
    Remark VARCHAR(100),
    DepCD VARCHAR(3) NOT NULL
);
GO
CREATE TABLE SpecDN (
    DivCD VARCHAR(2) NOT NULL, DepCD VARCHAR(3) NOT NULL, TrnType INTEGER NOT NULL, AcYr INTEGER NOT NULL,
    VrNo INTEGER NOT NULL,
    ROP VARCHAR(10)
);
GO

-- @schema 34
-- The head office's shared masters that a site takes from the master transfer set: tax structure
-- per state and division, tax per state and material, the sales hierarchy (MR, ASM, RSM, DSM, ZSM,
-- each with the codes of the levels above it), scheme headers and lines with one flag per customer
-- class, batch rates, material code merges and the product classification lists; and the account
-- flags the set carries.
CREATE TABLE DetStTax (
    StateCD VARCHAR(2) NOT NULL,
    DivCD VARCHAR(2) NOT NULL,
    TB VARCHAR(20),
    Vat NUMERIC(18,2) DEFAULT 0, ADVat NUMERIC(18,2) DEFAULT 0, Sur_Chg NUMERIC(18,2) DEFAULT 0,
    ACST INTEGER, TOF INTEGER,
    WOCST NUMERIC(18,2) DEFAULT 0, WICST NUMERIC(18,2) DEFAULT 0,
    PRIMARY KEY (StateCD, DivCD)
);
GO
CREATE TABLE MstSt (
    StateCD VARCHAR(2) NOT NULL,
    ItmCD VARCHAR(10) NOT NULL,
    TaxBase VARCHAR(20),
    Vat NUMERIC(18,2) DEFAULT 0, ADVat NUMERIC(18,2) DEFAULT 0, Sur_Chg NUMERIC(18,2) DEFAULT 0,
    ACST INTEGER, TOF INTEGER,
    WOCST NUMERIC(18,2) DEFAULT 0, WICST NUMERIC(18,2) DEFAULT 0,
    PRIMARY KEY (StateCD, ItmCD)
);
GO
CREATE TABLE MstMZM (
    ZMCD INTEGER NOT NULL PRIMARY KEY,
    Name VARCHAR(50), CapText VARCHAR(50),
    CityCD INTEGER,
    Add_By VARCHAR(20), Add_Dt VARCHAR(16), Mod_By VARCHAR(20), Mod_Dt VARCHAR(16)
);
GO
CREATE TABLE MstMDM (
    DMCD INTEGER NOT NULL PRIMARY KEY,
    Name VARCHAR(50), CapText VARCHAR(50),
    CityCD INTEGER, ZMCD INTEGER,
    Add_By VARCHAR(20), Add_Dt VARCHAR(16), Mod_By VARCHAR(20), Mod_Dt VARCHAR(16)
);
GO
CREATE TABLE MstMRM (
    RMCD INTEGER NOT NULL PRIMARY KEY,
    Name VARCHAR(50), CapText VARCHAR(50),
    CityCD INTEGER, DMCD INTEGER, ZMCD INTEGER,
    Add_By VARCHAR(20), Add_Dt VARCHAR(16), Mod_By VARCHAR(20), Mod_Dt VARCHAR(16)
);
GO
CREATE TABLE MstMAM (
    AMCD INTEGER NOT NULL PRIMARY KEY,
    Name VARCHAR(50), CapText VARCHAR(50),
    CityCD INTEGER, RMCD INTEGER, DMCD INTEGER, ZMCD INTEGER,
    Add_By VARCHAR(20), Add_Dt VARCHAR(16), Mod_By VARCHAR(20), Mod_Dt VARCHAR(16)
);
GO
CREATE TABLE MstMMR (
    MRCD INTEGER NOT NULL PRIMARY KEY,
    Name VARCHAR(50), CapText VARCHAR(50),
    CityCD INTEGER, AMCD INTEGER, RMCD INTEGER, DMCD INTEGER, ZMCD INTEGER,
    CrPer NUMERIC(18,2) DEFAULT 0, Trg1 NUMERIC(18,2) DEFAULT 0, Trg2 NUMERIC(18,2) DEFAULT 0,
    Add_By VARCHAR(20), Add_Dt VARCHAR(16), Mod_By VARCHAR(20), Mod_Dt VARCHAR(16)
);
GO
CREATE TABLE MScheme (
    StateCD VARCHAR(2),
    Sch_ID VARCHAR(10) NOT NULL,
    SchFDt DATE, SchTDt DATE,
    Add_By VARCHAR(20), Add_Dt VARCHAR(16), Mod_By VARCHAR(20), Mod_Dt VARCHAR(16)
);
GO
CREATE INDEX MScheme_Id ON MScheme (Sch_ID);
GO
CREATE TABLE DScheme (
    Sch_ID VARCHAR(10) NOT NULL,
    ItmCD VARCHAR(10),
    SrNo VARCHAR(10),
    Sch_Qty NUMERIC(18,3) DEFAULT 0,
    Sch_Disc NUMERIC(18,2) DEFAULT 0,
    DDIS INTEGER, DDST INTEGER, DDHO INTEGER, DIRS INTEGER,
    DHOS INTEGER, DOEM INTEGER, DEXP INTEGER, DSUP INTEGER
);
GO
CREATE INDEX DScheme_Id ON DScheme (Sch_ID, ItmCD);
GO
CREATE TABLE MstRate (
    ItmCD VARCHAR(10) NOT NULL,
    Batch VARCHAR(20) NOT NULL,
    MRP NUMERIC(18,2) DEFAULT 0,
    Exp VARCHAR(7), Expiry DATE,
    Mfg VARCHAR(7), MfgDt DATE,
    MfgCD INTEGER,
    MfgName VARCHAR(100)
);
GO
CREATE INDEX MstRate_ItemBatch ON MstRate (ItmCD, Batch);
GO
CREATE TABLE CodeMrg (
    OCode VARCHAR(10) NOT NULL,
    NCode VARCHAR(10) NOT NULL
);
GO
CREATE INDEX CodeMrg_Old ON CodeMrg (OCode);
GO
CREATE TABLE ProdCatM (
    Catcd VARCHAR(10) NOT NULL PRIMARY KEY,
    Catnm VARCHAR(50),
    Add_By VARCHAR(20), Add_Dt VARCHAR(16), Mod_By VARCHAR(20), Mod_Dt VARCHAR(16)
);
GO
CREATE TABLE ProdGrpM (
    Grpcd VARCHAR(10) NOT NULL PRIMARY KEY,
    Grpnm VARCHAR(50),
    Add_By VARCHAR(20), Add_Dt VARCHAR(16), Mod_By VARCHAR(20), Mod_Dt VARCHAR(16)
);
GO
CREATE TABLE ProdTypM (
    Typcd VARCHAR(10) NOT NULL PRIMARY KEY,
    Typnm VARCHAR(50),
    Add_By VARCHAR(20), Add_Dt VARCHAR(16), Mod_By VARCHAR(20), Mod_Dt VARCHAR(16)
);
GO
CREATE TABLE ProdTypD (
    Typcd VARCHAR(10) NOT NULL,
    Divcd VARCHAR(2) NOT NULL,
    Retper NUMERIC(18,2) DEFAULT 0, Stoper NUMERIC(18,2) DEFAULT 0, Deaper NUMERIC(18,2) DEFAULT 0,
    PRIMARY KEY (Typcd, Divcd)
);
GO
CREATE TABLE ProdClassM (
    ClassCD INTEGER NOT NULL PRIMARY KEY,
    ClassNM VARCHAR(50),
    Add_By VARCHAR(20), Add_Dt VARCHAR(16), Mod_By VARCHAR(20), Mod_Dt VARCHAR(16)
);
GO
ALTER TABLE MstAc ADD COLUMN Institute INTEGER DEFAULT 0;
GO
ALTER TABLE MstAc ADD COLUMN CST_Exmp INTEGER DEFAULT 0;
GO
ALTER TABLE MstAc ADD COLUMN CForm INTEGER DEFAULT 0;
GO
-- @schema 35
-- Staging tables of the transfer from the earlier accounting software: its manufacturers, scheme
-- headers and lines, batch rates and state taxes as they were read, before they replace the
-- catalog's own masters one step at a time. Only the setup window's transfer frame writes them.
-- MstSt takes the position of a material within its state.
CREATE TABLE TmpMstOrgMfg (
    code VARCHAR(10),
    name VARCHAR(100)
);
GO
CREATE TABLE TmpMScheme (
    statecd VARCHAR(2),
    sch_id VARCHAR(10),
    sch_frdate DATE, sch_todate DATE
);
GO
CREATE TABLE TmpDScheme (
    sch_id VARCHAR(10),
    itemcd VARCHAR(10),
    sch_qty NUMERIC(18,3), sch_disc NUMERIC(18,2),
    allow_distr INTEGER, allow_hosp INTEGER, allow_retinst INTEGER, allow_inst INTEGER,
    allow_export INTEGER, allow_oem INTEGER, allow_stk INTEGER,
    srno INTEGER
);
GO
CREATE TABLE TmpMStrate (
    itemcd VARCHAR(10),
    batch VARCHAR(20),
    mrp NUMERIC(18,2),
    expdate DATE, mfgdate DATE,
    orgmfgcd VARCHAR(10)
);
GO
CREATE INDEX TmpMStrate_Item ON TmpMStrate (itemcd);
GO
CREATE TABLE TmpMstst (
    statecd VARCHAR(2),
    itemcd VARCHAR(10),
    cst NUMERIC(18,2), cstwocf NUMERIC(18,2),
    allowcst INTEGER, taxonfree INTEGER,
    Vat NUMERIC(18,2), AdVat NUMERIC(18,2), SC NUMERIC(18,2)
);
GO
ALTER TABLE MstSt ADD COLUMN SrNo INTEGER;
GO
-- @schema 36
-- Plant lots take the depot model's lot columns, so that stock carried from the earlier software
-- keeps its kind, category, printed price and breakage: type ("P" for carried stock), Cat (the
-- category of a capsule lot), mrp and BrStc.
ALTER TABLE plntstock ADD COLUMN type VARCHAR(2);
GO
ALTER TABLE plntstock ADD COLUMN Cat VARCHAR(20);
GO
ALTER TABLE plntstock ADD COLUMN mrp NUMERIC(18,2) DEFAULT 0;
GO
ALTER TABLE plntstock ADD COLUMN BrStc NUMERIC(18,3) DEFAULT 0;
GO
-- @schema 37
-- The capsule distributor's repairs: DivRt holds one rate per material, TmpSale the batch record
-- lines read from the plant catalogs while their category and print description are copied; the
-- receipt lines, lots and batch record lines carry that category (Cat) and print description
-- (PrnDes), and the batch record header the account it was made out to.
CREATE TABLE DivRt (
    ItmCD VARCHAR(10) NOT NULL PRIMARY KEY,
    Rate NUMERIC(18,3) DEFAULT 0
);
GO
CREATE TABLE TmpSale (
    DepCD VARCHAR(3),
    VRNo VARCHAR(20),
    PrnDes VARCHAR(100),
    ItmCD VARCHAR(10),
    Cat VARCHAR(20),
    Batch VARCHAR(30),
    Exp VARCHAR(7)
);
GO
ALTER TABLE plntstock ADD COLUMN PrnDes VARCHAR(100);
GO
ALTER TABLE PurDPlnt ADD COLUMN Cat VARCHAR(20);
GO
ALTER TABLE PurDPlnt ADD COLUMN PrnDes VARCHAR(100);
GO
ALTER TABLE SaleDPlnt ADD COLUMN Cat VARCHAR(20);
GO
ALTER TABLE SaleDPlnt ADD COLUMN PrnDes VARCHAR(100);
GO
ALTER TABLE SaleMPlnt ADD COLUMN Accode VARCHAR(7);
GO
-- @schema 39
-- Sales and sales returns by head quarter: one row per sale bill (HD "SLB") and one per credit-note
-- line, saleable returns ("SRS", Rea "SL") apart from breakage and expiry ("SRN", Rea "BR" or "EX"),
-- each with the head quarter and city of its account. A document whose account, city or head
-- quarter is missing does not appear; identical return lines of one note show once. A note's lines
-- are those of its division, site, type, year and number.
CREATE VIEW HQSLView AS
SELECT 'SLB' AS HD, H.HQCD AS hqcd, H.HQNM AS hqnm, C.CityCD AS Citycd, C.CityNM AS Citynm,
       M.Accode AS Accode, A.Name AS Name, M.DivCD AS DivCD, M.AcYr AS AcYr, M.VrNo AS VRNo, M.VrDate AS VRDate,
       M.Tot_GrossAmt AS SGAmt, M.Net_Amt AS SNAmt,
       CAST(0 AS NUMERIC(18,2)) AS SRSAmt, CAST(0 AS NUMERIC(18,2)) AS SRNAmt, M.DepCD AS DepCD
FROM SaleM M
JOIN MstAc A ON A.Accode = M.Accode
JOIN MstCity C ON C.CityCD = A.CityCD
JOIN MstHQ H ON H.HQCD = A.HQCD;
GO
CREATE VIEW HQSRView AS
SELECT 'SRS' AS HD, H.HQCD AS hqcd, H.HQNM AS hqnm, C.CityCD AS Citycd, C.CityNM AS Citynm,
       M.Accode AS Accode, A.Name AS Name, M.DivCD AS DivCD, M.AcYr AS AcYr, M.VrNo AS VRNo, M.VrDate AS VRDate,
       CAST(0 AS NUMERIC(18,2)) AS SGAmt, CAST(0 AS NUMERIC(18,2)) AS SNAmt,
       D.Gross_Amt AS SRSAmt, CAST(0 AS NUMERIC(18,2)) AS SRNAmt, M.DepCD AS DepCD
FROM SaleRetM M
JOIN SaleRetD D ON D.DivCD = M.DivCD AND D.DepCD = M.DepCD AND D.AcYr = M.AcYr AND D.TrnType = M.TrnType
                AND D.VrNo = M.VrNo
JOIN MstAc A ON A.Accode = M.Accode
JOIN MstCity C ON C.CityCD = A.CityCD
JOIN MstHQ H ON H.HQCD = A.HQCD
WHERE D.Rea = 'SL'
UNION
SELECT 'SRN', H.HQCD, H.HQNM, C.CityCD, C.CityNM, M.Accode, A.Name, M.DivCD, M.AcYr, M.VrNo, M.VrDate,
       CAST(0 AS NUMERIC(18,2)), CAST(0 AS NUMERIC(18,2)), CAST(0 AS NUMERIC(18,2)), D.Gross_Amt, M.DepCD
FROM SaleRetM M
JOIN SaleRetD D ON D.DivCD = M.DivCD AND D.DepCD = M.DepCD AND D.AcYr = M.AcYr AND D.TrnType = M.TrnType
                AND D.VrNo = M.VrNo
JOIN MstAc A ON A.Accode = M.Accode
JOIN MstCity C ON C.CityCD = A.CityCD
JOIN MstHQ H ON H.HQCD = A.HQCD
WHERE D.Rea IN ('BR', 'EX');
GO
-- @schema 40
-- The movement journal's running balances (PlntLotRun, PlntLotBal), on the embedded database: per
-- lot, kind and year, the sum of its quantities up to each day it moved, kept from the journal by a
-- trigger on it. Its statements read a period as two balances in place of every movement in it.
-- The journal is installed again, which makes them and sums them from its rows.
-- @install movement journal
-- @schema 41
-- The movement journal's running balances go: on the embedded database the statements read the
-- journal's rows and sum them as they come, which is faster than looking up two balances per lot,
-- kind and year. The journal is installed again, which drops them and their triggers.
-- @install movement journal
-- @schema 42
-- The movement journal keeps a movement's kind as a number (its code's two letters as one number,
-- see MovementJournal::kindNumber) in place of their text: a statement compares it about a dozen
-- times a row. The journal is installed again, which makes its table afresh and sums it from the
-- documents.
-- @install movement journal
-- @schema 43
-- The movement journal's triggers on a server compare a lot's key as the key's unique index holds
-- it, so that finding a document's lot is one probe of that index. The journal is installed again,
-- which makes its triggers afresh.
-- @install movement journal
-- @schema 44
-- The de-activation days of materials and accounts are kept as the screens show them, "dd/mm/yyyy",
-- and NULL for none: the untouched mask "__/__/____" and empty texts become NULL, and days a master
-- import wrote as "yyyy-mm-dd" are turned round.
UPDATE MstItem SET DAct_Dt = NULL WHERE TRIM(REPLACE(REPLACE(DAct_Dt, '_', ''), '/', '')) = '';
GO
UPDATE MstItem SET DAct_Dt = SUBSTR(DAct_Dt, 9, 2) || '/' || SUBSTR(DAct_Dt, 6, 2) || '/' || SUBSTR(DAct_Dt, 1, 4)
WHERE DAct_Dt LIKE '____-__-__';
GO
UPDATE MstAc SET DActDt = NULL WHERE TRIM(REPLACE(REPLACE(DActDt, '_', ''), '/', '')) = '';
GO
UPDATE MstAc SET DActDt = SUBSTR(DActDt, 9, 2) || '/' || SUBSTR(DActDt, 6, 2) || '/' || SUBSTR(DActDt, 1, 4)
WHERE DActDt LIKE '____-__-__';
GO
-- @schema 45
-- The values of the code lists carry a version too: the values screen changes a value only while it
-- holds the version the screen read.
ALTER TABLE COMPDATA ADD COLUMN RowVer INTEGER DEFAULT 0 NOT NULL;
GO
-- @schema 46
-- The stock statement's goods received count every goods receipt line, not only those booked
-- straight into stock: a line received into quarantine is a memo of its own kind ("GQ") in the
-- movement journal. The journal is installed again, which makes its triggers afresh and sums it from
-- the documents.
-- @install movement journal
GO
-- @schema 47
-- On the server the rows one INSERT adds to a document's table are put into the movement journal
-- once for the statement, not row by row. The journal is installed again to make its triggers afresh.
-- @install movement journal
GO
-- @schema 48
-- The export time of the last master set the site loaded, as the head office's signatures carry it
-- (yyyyMMddHHmmss, UTC): a set exported earlier is refused, so that an old set replayed cannot roll
-- the masters back.
CREATE TABLE MstSetLoad (
    ExportStamp VARCHAR(14) NOT NULL
);
GO
-- @schema 49
-- Whose catalog this is: the firm and site it belongs to, its financial year and the day it was made
-- (written when it is made, at a first run, a new catalog or a year close). A workstation that joins
-- the firm's server finds the firm's years by it.
CREATE TABLE CatalogOf (
    FirmName VARCHAR(100),
    SiteCode VARCHAR(3),
    Years VARCHAR(9),
    MadeOn DATE
);
GO
-- What a catalog made by a year close was made from: the closed year, its catalog and the mark of its
-- contents as the close read them, kept for good. The new year's login compares the closed year with it.
CREATE TABLE ClosedFrom (
    Years VARCHAR(9),
    CatalogName VARCHAR(63),
    Mark VARCHAR(128),
    ClosedOn VARCHAR(16)
);
GO
-- The closed year's stock documents (Kind 'D', by kind, division, number and date) and lots (Kind 'L',
-- by the lot's key) as the close read them, each with a digest of what it held.
CREATE TABLE ClosedFromRows (
    Kind VARCHAR(1) NOT NULL,
    RowKey VARCHAR(400) NOT NULL,
    Digest VARCHAR(32) NOT NULL
);
GO
-- @schema 50
-- The return challan's view carries the party's state and state code, which the challan prints
-- under the party's phone.
DROP VIEW PlntSBPrnViewGST;
GO
CREATE VIEW PlntSBPrnViewGST AS
SELECT A.Name AS NAME, A.Add1 AS ADD1, A.Add2 AS add2, A.Add3 AS add3, A.Pin AS pin, A.Phone_O AS phone_o,
       A.CellNo, A.STNo AS STNO, A.VATNo AS VATNO, A.CSTNo AS CSTNO, A.Drug_LIC1 AS DRUG_LIC1,
       A.Drug_LIC2 AS DRUG_LIC2, A.Drug_LIC3 AS DRUG_LIC3, A.EccNo, C.CityNM AS citynm,
       A.StateCD AS statecd, S.StateNM AS statenm,
       M.DivCD, M.TrnType, M.AcYr AS ACYr, M.VRNo, M.VRDate, M.TaxType, M.BillType, M.BillNo, M.BillDt, M.Accode,
       M.MSG, M.Tot_GrossAmt, M.Tot_SGstAmt AS Tot_SGSTAmt, M.Tot_CGstAmt AS Tot_CGSTAmt,
       M.Tot_IGstAmt AS Tot_IGSTAmt, M.FreightType, M.Freight_Amt, M.OthPM_Amt, M.ROP, M.Net_Amt, M.DepCD,
       M.Transout, T.TransNM,
       D.Sr, D.ItmCD, I.ItmNM AS ItmNm, COALESCE(NULLIF(D.HSNCD, ''), I.HSNCode) AS HSNCode, I.IPack, D.MfgCD,
       F.MfgNM, D.Batch, D.Mfg, D.Exp, D.Rate, D.Qty, D.Gross_Amt
FROM PurRetMPlnt M
JOIN PurRetDPlnt D ON D.DivCD = M.DivCD AND D.DepCD = M.DepCD AND D.AcYr = M.AcYr AND D.billtype = M.BillType
                   AND D.VRNo = M.VRNo AND D.TrnType = M.TrnType
LEFT JOIN MstAc A ON A.Accode = M.Accode
LEFT JOIN MstCity C ON C.CityCD = A.CityCD
LEFT JOIN MstState S ON S.StateCD = A.StateCD
LEFT JOIN MstTrans T ON T.TransCD = M.TSr
LEFT JOIN MstItem I ON I.ItmCD = D.ItmCD
LEFT JOIN MstOrgMfg F ON F.MfgCD = D.MfgCD
WHERE M.TrnType = 15;
GO
-- @schema 51
-- A year close marks the catalog it closed (ClosedInto: the year and catalog it was closed into, when
-- and at which workstation): a save in the closed year is told from there, however long its
-- workstation has been logged in. The closed year keeps a log of its changed stock documents and lots
-- from the close on (the movement journal's triggers write it; see StockChanges), and the new catalog
-- keeps where the log began (ClosedFrom.LogFrom) and which entries after that its copy already held
-- (ClosedFromLog): the new year's login reads only the entries written since. The journal is installed again, which
-- makes its triggers afresh with the log.
CREATE TABLE ClosedInto (
    Years VARCHAR(9),
    CatalogName VARCHAR(63),
    ClosedOn VARCHAR(16),
    ClosedBy VARCHAR(100)
);
GO
CREATE TABLE ClosedFromLog (
    Seq BIGINT NOT NULL
);
GO
ALTER TABLE ClosedFrom ADD COLUMN LogFrom BIGINT;
GO
-- @install movement journal
GO
-- @schema 52
-- On a server the movement journal's key carries each row's quantity as well, so that a statement
-- sums a range of lots from the key alone, in the lots' order, whatever order the rows were booked
-- in. The journal is installed again, which makes its table afresh and sums it from the documents.
-- @install movement journal
GO
-- @schema 53
-- On a server a division's lots are read in the order the stock statement shows them from an index of
-- their own, without sorting them first.
-- @make movement journal tables
GO
-- @schema 54
-- The firm's state is a fact of its site, kept with whose catalog this is: every workstation of the
-- site taxes by it (CGST and SGST within the state, IGST across), whatever its own registry says. A
-- catalog of a standalone first run takes it from its starter head quarter, while that is still there.
ALTER TABLE CatalogOf ADD COLUMN StateCD VARCHAR(2);
GO
UPDATE CatalogOf SET StateCD = (SELECT MAX(H.StateCD) FROM MstHQ H WHERE H.HQCD = 1 AND H.Add_By = 'NEW CATALOG');
GO
