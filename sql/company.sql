-- Company database "tlvacc.fdb" of the accounting product: one company's data for one fiscal year.
--
-- The database is created beforehand with DEFAULT CHARACTER SET SJIS_0208, dialect 3. Texts of names
-- are SJIS_0208 (checked by bytes: VARCHAR(20) holds 40 bytes of Shift_JIS); codes are ASCII; amounts
-- are in the domain CURRENCY. Columns that only some editions of the data have are added by the
-- company_opt_*.sql scripts, so that a database with and without them can both be built.

CREATE DOMAIN CURRENCY AS NUMERIC(18, 4);

COMMIT;

-- ---------------------------------------------------------------------------------------------------
-- Company settings
-- ---------------------------------------------------------------------------------------------------

-- The basic settings: exactly one row, REC 1.
CREATE TABLE ACCDEF1 (
    REC                INTEGER DEFAULT 1 NOT NULL,
    GROUPID            INTEGER DEFAULT 10000,
    ENTTEXT            VARCHAR(20) DEFAULT '',
    SERIAL             VARCHAR(20) CHARACTER SET ASCII DEFAULT '',
    TANTOU             INTEGER DEFAULT 0,
    GYOUSHU            INTEGER DEFAULT 0,
    -- 1 corporation, 2 individual, 3 medical corporation; CODETYPE is the kind within it.
    DATATYPE           INTEGER DEFAULT 1,
    CODETYPE           INTEGER DEFAULT 1,
    SCODE1             VARCHAR(10) CHARACTER SET ASCII DEFAULT '',
    SCODE2             VARCHAR(10) CHARACTER SET ASCII DEFAULT '',
    SKANA              VARCHAR(40) DEFAULT '',
    SHOUGOU            VARCHAR(20) DEFAULT '',
    POST               VARCHAR(10) DEFAULT '',
    ADD1               VARCHAR(40) DEFAULT '',
    ADD2               VARCHAR(40) DEFAULT '',
    TEL                VARCHAR(20) DEFAULT '',
    AO_ADD1            VARCHAR(40) DEFAULT '',
    AO_ADD2            VARCHAR(40) DEFAULT '',
    AO_KANA            VARCHAR(40) DEFAULT '',
    AO_SIMEI           VARCHAR(20) DEFAULT '',
    AO_GYOUSHU         VARCHAR(20) DEFAULT '',
    AO_YAGO            VARCHAR(40) DEFAULT '',
    AO_KANYU           VARCHAR(40) DEFAULT '',
    AO_TEL             VARCHAR(20) DEFAULT '',
    AO_SHOKUGYO1       VARCHAR(20) DEFAULT '',
    AO_SHOKUGYO2       VARCHAR(20) DEFAULT '',
    MAIL               VARCHAR(100) DEFAULT '',
    -- First days of the year two years back and of the previous year; NULL when not set.
    zzKISHU            DATE,
    zKISHU             DATE,
    NENDO              INTEGER DEFAULT 1,
    KISHU              DATE,
    KIMATU             DATE,
    KAISI              DATE,
    -- Closing day of the accounting month: 1 to 28, or 99 for the month's end.
    SIME               INTEGER DEFAULT 99,
    KAISINO            INTEGER DEFAULT 1,
    GENGOU_FLG         INTEGER DEFAULT 0,
    GENGOU_HOSEI       INTEGER DEFAULT 0,
    GENGOU_NAME        VARCHAR(10) DEFAULT '',
    YAKUMEI1           VARCHAR(20) DEFAULT '',
    YAKUMEI2           VARCHAR(20) DEFAULT '',
    YAKUMEI3           VARCHAR(20) DEFAULT '',
    OLD_TAX_RATE1      CURRENCY DEFAULT 0,
    OLD_TAX_RATE2      CURRENCY DEFAULT 0,
    OLD_TAX_RATE3      CURRENCY DEFAULT 0,
    OLD_TAX_RATE4      CURRENCY DEFAULT 0,
    OLD_TAX_RATE5      CURRENCY DEFAULT 0,
    NEW_TAX_RATE1      CURRENCY DEFAULT 0,
    NEW_TAX_RATE2      CURRENCY DEFAULT 0,
    NEW_TAX_RATE3      CURRENCY DEFAULT 0,
    NEW_TAX_RATE4      CURRENCY DEFAULT 0,
    NEW_TAX_RATE5      CURRENCY DEFAULT 0,
    CHG_DAYS1          DATE,
    CHG_DAYS2          DATE,
    CHG_DAYS3          DATE,
    CHG_DAYS4          DATE,
    CHG_DAYS5          DATE,
    KANSA_FIXDATE      DATE,
    KANSA_DATE         DATE,
    CALCU              INTEGER DEFAULT 0,
    TAXU_HASUU         INTEGER DEFAULT 0,
    TAXH_HASUU         INTEGER DEFAULT 0,
    TAXDEFUH           INTEGER DEFAULT 0,
    TAXKANNI           INTEGER DEFAULT 0,
    TAXJIGYOU          INTEGER DEFAULT 0,
    GENKAPRINT         INTEGER DEFAULT 0,
    KANSA_LOCK         INTEGER DEFAULT 0,
    TEGATADICSW        INTEGER DEFAULT 0,
    CASHFLOWSW         INTEGER DEFAULT 0,
    -- Fraction rounding: 0 truncate, 1 half away from zero, 2 up. SDAI_HASUU1 rules depreciation.
    SDAI_HASUU1        INTEGER DEFAULT 0,
    SDAI_HASUU2        INTEGER DEFAULT 0,
    CONVERT            INTEGER DEFAULT 0,
    SHOUHYOU           INTEGER DEFAULT 0,
    SITEN              INTEGER DEFAULT 0,
    BUMON              INTEGER DEFAULT 0,
    -- The company's own update lock (1 = database updates forbidden).
    DATALOCK           INTEGER DEFAULT 0,
    FUMEI_KCODE        VARCHAR(6) CHARACTER SET ASCII DEFAULT '',
    GENKA_USE          INTEGER DEFAULT 0,
    GENKA_HWORD1       VARCHAR(20) DEFAULT '',
    GENKA_HWORD2       VARCHAR(20) DEFAULT '',
    GENKA_HWORD3       VARCHAR(20) DEFAULT '',
    GENKA_HWORD4       VARCHAR(20) DEFAULT '',
    GENKA_HWORD5       VARCHAR(20) DEFAULT '',
    -- Password of the company's online-service account (with WEB_HOLDER). It is sent to that service,
    -- so it is kept as entered.
    PASWORD            VARCHAR(40) DEFAULT '',
    CONSTRAINT PK_ACCDEF1 PRIMARY KEY (REC),
    CONSTRAINT CK_ACCDEF1_ONE_ROW CHECK (REC = 1)
);

-- Typed settings of the company: ATYPE is one of 文字, 論理, 日付, 整数, 金額 and ATEXT the value as
-- text. Reading a missing setting creates it with its default.
CREATE TABLE ACCREG (
    AGROUP             VARCHAR(20) NOT NULL,
    ACODE              VARCHAR(20) NOT NULL,
    ATYPE              VARCHAR(10) DEFAULT '',
    ATEXT              VARCHAR(254) DEFAULT '',
    CONSTRAINT PK_ACCREG PRIMARY KEY (AGROUP, ACODE)
);

-- Schema versions the data went through; the highest is the data version ("%d.%d.%d").
CREATE TABLE ACCVERSION (
    REC                INTEGER NOT NULL,
    MAJOR              INTEGER DEFAULT 0,
    MINOR1             INTEGER DEFAULT 0,
    MINOR2             INTEGER DEFAULT 0,
    CONSTRAINT PK_ACCVERSION PRIMARY KEY (REC)
);

-- Names of the totals of the statements, by total group ("5880" and so on).
CREATE TABLE ACCTOTALNAME (
    KGROUP             VARCHAR(10) CHARACTER SET ASCII NOT NULL,
    PLUSNAME           VARCHAR(20) DEFAULT '',
    CONSTRAINT PK_ACCTOTALNAME PRIMARY KEY (KGROUP)
);

-- The accounts with a fixed role ("現金", "仮払消費税", ...), by role name.
CREATE TABLE ACCDEF2 (
    KNAME              VARCHAR(20) NOT NULL,
    KCODE              VARCHAR(6) CHARACTER SET ASCII DEFAULT '',
    CONSTRAINT PK_ACCDEF2 PRIMARY KEY (KNAME)
);

-- Account master: internal code, the code the user sees, and the account name (up to 32 bytes).
CREATE TABLE KAMOKUMST (
    KCODE              VARCHAR(6) CHARACTER SET ASCII NOT NULL,
    USERCODE           VARCHAR(10) CHARACTER SET ASCII DEFAULT '',
    KNAME              VARCHAR(16) DEFAULT '',
    CONSTRAINT PK_KAMOKUMST PRIMARY KEY (KCODE)
);

-- Branches ("施設"), with the number of valid journal lines each holds.
CREATE TABLE SISETUMST (
    SCODE              VARCHAR(10) CHARACTER SET ASCII NOT NULL,
    SNAME              VARCHAR(20) DEFAULT '',
    SIWAKECOUNT        INTEGER DEFAULT 0,
    CONSTRAINT PK_SISETUMST PRIMARY KEY (SCODE)
);

CREATE TABLE BUMONMST (
    BCODE              VARCHAR(10) CHARACTER SET ASCII NOT NULL,
    BNAME              VARCHAR(20) DEFAULT '',
    CONSTRAINT PK_BUMONMST PRIMARY KEY (BCODE)
);

-- Operators' rights on this company's data: the branches each operator (full operator code) may work
-- on, and the operators licensed for this data.
CREATE TABLE OPDEFSISETU (
    OPCODE             INTEGER NOT NULL,
    SCODE              VARCHAR(10) CHARACTER SET ASCII DEFAULT '' NOT NULL,
    CONSTRAINT PK_OPDEFSISETU PRIMARY KEY (OPCODE, SCODE)
);

CREATE TABLE OPLICENSE (
    OPCODE             INTEGER NOT NULL,
    SCODE              VARCHAR(10) CHARACTER SET ASCII DEFAULT '' NOT NULL,
    CONSTRAINT PK_OPLICENSE PRIMARY KEY (OPCODE, SCODE)
);

-- Journal lines. DELFLG 1 and 2 mark changed and deleted lines; TAISHAKU 1 is the debit side.
CREATE TABLE SIWAKE (
    REC                INTEGER NOT NULL,
    DELFLG             INTEGER DEFAULT 0,
    TAISHAKU           INTEGER DEFAULT 1,
    SCODE              VARCHAR(10) CHARACTER SET ASCII DEFAULT '',
    KCODE              VARCHAR(6) CHARACTER SET ASCII DEFAULT '',
    DENDATE            DATE,
    KINGAKU            CURRENCY DEFAULT 0,
    TEKIYOU            VARCHAR(40) DEFAULT '',
    CONSTRAINT PK_SIWAKE PRIMARY KEY (REC)
);

-- Accounts of the company's online services (REC 1 is the second account). The password is sent to
-- the service, so it is kept as entered.
CREATE TABLE TUSIN_ID (
    REC                INTEGER NOT NULL,
    HOLDER             VARCHAR(40) DEFAULT '',
    PASWORD            VARCHAR(40) DEFAULT '',
    CONSTRAINT PK_TUSIN_ID PRIMARY KEY (REC)
);

-- Operators working in this data at the moment; emptied after a restore.
CREATE TABLE OPINF (
    OPCODE             INTEGER NOT NULL,
    PCNAME             VARCHAR(127) DEFAULT '',
    LOGINTIME          TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
    CONSTRAINT PK_OPINF PRIMARY KEY (OPCODE)
);

COMMIT;

-- ---------------------------------------------------------------------------------------------------
-- Fixed-asset ledger
-- ---------------------------------------------------------------------------------------------------

-- One row per asset. GSHOUHOU is the depreciation method: 1 straight-line, 2 declining-balance,
-- 3 equal instalments, 4 lump sum, 5 small amount, 6 lease. KCODE need not have an account in
-- KAMOKUMST (such assets are left out of the statements). SYOURITU is the rate (0.034 = 3.4 %);
-- SYOUKIKANSTR and SYOUKIKANEND the first and last month number of depreciation in the year.
CREATE TABLE KS_SISAN (
    REC                          INTEGER NOT NULL,
    KANRI                        VARCHAR(10) CHARACTER SET ASCII DEFAULT '',
    KCODE                        VARCHAR(6) CHARACTER SET ASCII,
    MEISYOU                      VARCHAR(20) DEFAULT '',
    GSHOUHOU                     INTEGER DEFAULT 1,
    SYUTODATE                    DATE,
    SYUTOKIN                     CURRENCY,
    KISOKIN                      CURRENCY,
    TAIYOUYY                     INTEGER,
    SYOURITU                     CURRENCY,
    SYOUKIKANSTR                 INTEGER,
    SYOUKIKANEND                 INTEGER,
    FUTUSYOUKIN                  CURRENCY,
    WARISYOUKIN                  CURRENCY,
    SYOUKINKEI                   CURRENCY,
    MATUMISYOUKIN                CURRENCY,
    KAITEISYUTOKUKAGAKU          CURRENCY DEFAULT 0,
    KAITEISYUTOKUKAGAKU_INPUT    CURRENCY DEFAULT 0,
    ISINPKAITEISYUTOKUKAGAKU     INTEGER DEFAULT 0,
    ZANKAHOSYOUGAKU              CURRENCY DEFAULT 0,
    CONSTRAINT PK_KS_SISAN PRIMARY KEY (REC)
);
CREATE INDEX IX_KS_SISAN_GSHOUHOU ON KS_SISAN (GSHOUHOU, KANRI, REC);

COMMIT;

-- ---------------------------------------------------------------------------------------------------
-- Privileges
-- ---------------------------------------------------------------------------------------------------

-- The accounting programs connect with their own database user (TOLVAN), which need not be the user who
-- ran this script, and name the role MORVIK_APP when they attach. Every table is granted to that role and
-- the role to TOLVAN, never to PUBLIC (see catalogue.sql). Columns added later by the company_opt_*.sql
-- scripts are covered by these grants; a backup keeps them, so a restored database has them too.
CREATE ROLE MORVIK_APP;
COMMIT;

SET TERM ^ ;
EXECUTE BLOCK
AS
  DECLARE NAME VARCHAR(63);
BEGIN
  FOR SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS
       WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 AND RDB$VIEW_BLR IS NULL
      INTO :NAME
  DO EXECUTE STATEMENT 'GRANT SELECT, INSERT, UPDATE, DELETE, REFERENCES ON "' || NAME || '" TO ROLE MORVIK_APP';
END^
SET TERM ; ^

GRANT MORVIK_APP TO USER TOLVAN;

COMMIT;
