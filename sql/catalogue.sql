-- System catalogue "tlvaccdef.fdb" of the accounting product: operators and their log-ons, per-operator
-- settings, the era table, the data places and the catalogue of company data sets, the list of data areas
-- on shared drives, and the stored procedures the link program calls.
--
-- The database is created beforehand with DEFAULT CHARACTER SET SJIS_0208, dialect 3. Texts of names and
-- paths are SJIS_0208; codes are ASCII. SJIS_0208 columns are checked by bytes (VARCHAR(20) holds
-- 40 bytes of Shift_JIS), which is what the product's 40-byte name fields rely on.
-- Run catalogue_seed.sql afterwards for the rows every installation has.

-- ---------------------------------------------------------------------------------------------------
-- Operators
-- ---------------------------------------------------------------------------------------------------

CREATE TABLE USERGROUP (
    GROUPID            INTEGER NOT NULL,
    GROUPNAME          VARCHAR(20) DEFAULT '',
    CONSTRAINT PK_USERGROUP PRIMARY KEY (GROUPID)
);

-- OPCODE is the operator number within the group (10 to 9998). The full operator code used everywhere
-- else (SYSDEF, SYSREG, LOGONUSERLIST, the company's OPDEFSISETU) is GROUPID * 10000 + OPCODE;
-- 9999 is reserved for the settings the whole group shares.
-- PASWORD never holds the password itself: the trigger OPERATOR_BIU replaces whatever is written with a
-- salted, iterated SHA-256 hash, and LOGONUSERTEST compares against that hash.
CREATE TABLE OPERATOR (
    GROUPID            INTEGER DEFAULT 10000 NOT NULL,
    OPCODE             INTEGER NOT NULL,
    OPNAME             VARCHAR(20) DEFAULT '',
    JOBLEVEL           INTEGER DEFAULT 0,
    PASWORD            VARCHAR(128) DEFAULT '',
    JIMUSHO            INTEGER DEFAULT 0,
    OKINIIRI           INTEGER DEFAULT 0,
    MYNUMBER_ADM       INTEGER DEFAULT 0,
    CONSTRAINT PK_OPERATOR PRIMARY KEY (GROUPID, OPCODE),
    CONSTRAINT FK_OPERATOR_GROUP FOREIGN KEY (GROUPID) REFERENCES USERGROUP (GROUPID)
        ON UPDATE CASCADE ON DELETE CASCADE,
    CONSTRAINT CK_OPERATOR_OPCODE CHECK (OPCODE BETWEEN 10 AND 9998)
);

-- One row per logged-in operator, keyed by the full operator code (the program removes its row with
-- "DELETE FROM LOGONUSERLIST WHERE OPCODE=:OPCODE"). ATTACHMENT_ID is the connection that logged in;
-- LOGONUSERTEST treats a row whose connection no longer exists as left over from a crash.
CREATE TABLE LOGONUSERLIST (
    OPCODE             INTEGER NOT NULL,
    GROUPID            INTEGER DEFAULT 10000,
    LOGINCODE          INTEGER DEFAULT 0,
    PCNAME             VARCHAR(127) DEFAULT '',
    APPVERSION         INTEGER DEFAULT 0,
    LOGINTIME          TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
    ATTACHMENT_ID      BIGINT,
    CONSTRAINT PK_LOGONUSERLIST PRIMARY KEY (OPCODE)
);

-- ---------------------------------------------------------------------------------------------------
-- Per-operator and system settings
-- ---------------------------------------------------------------------------------------------------

-- One row per operator (full operator code). Colours are Windows colour values; -1 or 0 mean the
-- screens' own defaults.
CREATE TABLE SYSDEF (
    OPCODE             INTEGER NOT NULL,
    DataDir            VARCHAR(127) DEFAULT '',
    PrinterName        VARCHAR(127) DEFAULT '',
    MFLeft             INTEGER DEFAULT 0,
    MFTop              INTEGER DEFAULT 0,
    MFWidth            INTEGER DEFAULT 0,
    MFHeight           INTEGER DEFAULT 0,
    LastMenu           INTEGER DEFAULT 0,
    FontName           VARCHAR(32) DEFAULT '',
    FontSize           INTEGER DEFAULT 0,
    FontStyle          INTEGER DEFAULT 0,
    FontCharSet        INTEGER DEFAULT 0,
    FontHeight         INTEGER DEFAULT 0,
    GridResize         INTEGER DEFAULT 0,
    ShowHint           INTEGER DEFAULT 1,
    GridMaxRow         INTEGER DEFAULT 0,
    GridRsiz           INTEGER DEFAULT 0,
    ClientColor        INTEGER DEFAULT 0,
    ClientColor1       INTEGER DEFAULT 0,
    ClientColor2       INTEGER DEFAULT 0,
    ClientColor3       INTEGER DEFAULT 0,
    ForeColor          INTEGER DEFAULT 0,
    BorderColor        INTEGER DEFAULT 0,
    ActiveColor        INTEGER DEFAULT 0,
    ThruBorderColor    INTEGER DEFAULT 0,
    ColHeaderColor     INTEGER DEFAULT 0,
    FixedTopColor      INTEGER DEFAULT 0,
    RowHeaderColor     INTEGER DEFAULT 0,
    FixedLeftColor     INTEGER DEFAULT 0,
    TotalColor         INTEGER DEFAULT 0,
    NetColor1          INTEGER DEFAULT 14155735,
    NetColor2          INTEGER DEFAULT 14155735,
    PLineColor1        INTEGER DEFAULT 30976,
    PLineColor2        INTEGER DEFAULT 30976,
    PreviewZOOM        INTEGER DEFAULT 100,
    PanelColor         INTEGER DEFAULT 0,
    PanelBackColor     INTEGER DEFAULT 0,
    MenuPrintSw        INTEGER DEFAULT 0,
    Shouhyou           INTEGER DEFAULT 0,
    HojWait            INTEGER DEFAULT 0,
    DicSwitch          INTEGER DEFAULT 0,
    DicTekAuto         INTEGER DEFAULT 1,
    DicTorAuto         INTEGER DEFAULT 1,
    DicUsednt          INTEGER DEFAULT 0,
    DicType            INTEGER DEFAULT 0,
    DicNum1            INTEGER DEFAULT 0,
    DicNum2            INTEGER DEFAULT 0,
    DicSortType        INTEGER DEFAULT 0,
    ColHeaderGradColor1 INTEGER DEFAULT 0,
    ColHeaderGradColor2 INTEGER DEFAULT 0,
    ShowDataSentaku    INTEGER DEFAULT 0,
    ZenkaiDrive        VARCHAR(127) DEFAULT '',
    UserPrint          INTEGER DEFAULT 0,
    SwkTotal           INTEGER DEFAULT 0,
    SwkLine            INTEGER DEFAULT 0,
    KingakuPlus        INTEGER DEFAULT 0,
    ZeroPrint          INTEGER DEFAULT 0,
    SankakuPlus        INTEGER DEFAULT 1,
    TEK_AUTOUP         INTEGER DEFAULT 0,
    TOR_AUTOUP         INTEGER DEFAULT 0,
    Reserve1           INTEGER DEFAULT 0,
    Reserve2           INTEGER DEFAULT 0,
    Reserve3           INTEGER DEFAULT 0,
    Reserve4           INTEGER DEFAULT 0,
    Reserve5           INTEGER DEFAULT 0,
    SSTR               VARCHAR(1024) DEFAULT '',
    CONSTRAINT PK_SYSDEF PRIMARY KEY (OPCODE)
);

-- Typed settings per operator: STYPE is one of 文字, 論理, 日付, 整数, 金額 and STEXT the value as text.
-- Settings shared by a group are stored under GROUPID * 10000 + 9999.
CREATE TABLE SYSREG (
    OPCODE             INTEGER NOT NULL,
    SCODE              VARCHAR(20) NOT NULL,
    STYPE              VARCHAR(10) DEFAULT '',
    STEXT              VARCHAR(254) DEFAULT '',
    CONSTRAINT PK_SYSREG PRIMARY KEY (OPCODE, SCODE)
);

-- System information rows; REC 10 holds the office's NAME, JYUSHO and TEL as key=value lines in SSTR,
-- REC 20 the all-data right in RESERVE1.
CREATE TABLE SYSTEMINI (
    REC                INTEGER NOT NULL,
    RESERVE1           INTEGER DEFAULT 0,
    RESERVE2           INTEGER DEFAULT 0,
    RESERVE3           INTEGER DEFAULT 0,
    RESERVE4           INTEGER DEFAULT 0,
    RESERVE5           INTEGER DEFAULT 0,
    SSTR               VARCHAR(1024) DEFAULT '',
    CONSTRAINT PK_SYSTEMINI PRIMARY KEY (REC)
);

-- Per-operator screen styles and remembered screen values (STYLENAME "020-" + key).
CREATE TABLE STYLECOLOR (
    OPCODE             INTEGER NOT NULL,
    STYLENAME          VARCHAR(40) NOT NULL,
    LINECOLOR1         INTEGER DEFAULT -1,
    LINECOLOR2         INTEGER DEFAULT -1,
    LINECOLOR3         INTEGER DEFAULT -1,
    LINECOLOR4         INTEGER DEFAULT -1,
    LINECOLOR5         INTEGER DEFAULT -1,
    NETCOLOR1          INTEGER DEFAULT -1,
    NETCOLOR2          INTEGER DEFAULT -1,
    SSTR               VARCHAR(1024) DEFAULT '',
    CONSTRAINT PK_STYLECOLOR PRIMARY KEY (OPCODE, STYLENAME)
);

-- Japanese eras: name, one-letter sign, first day, and the calendar year in which the era began
-- (era year = calendar year - YEAROFFSET + 1).
CREATE TABLE GENGO (
    GNAME              VARCHAR(10) NOT NULL,
    GSIGN              VARCHAR(2) DEFAULT '',
    STARTDATE          DATE NOT NULL,
    YEAROFFSET         INTEGER NOT NULL,
    CONSTRAINT PK_GENGO PRIMARY KEY (GNAME)
);

-- Search conditions of the data selection dialog, per operator and list type.
-- VERHIKAKU is the version comparison mode of DATAVER; SORTCOL -1 means no sort column.
CREATE TABLE KENSAKUJYOKEN (
    OPCODE             INTEGER NOT NULL,
    LISTTYPE           INTEGER DEFAULT 0 NOT NULL,
    JYOKENUSE          INTEGER DEFAULT 0,
    DATATYPE           INTEGER DEFAULT 0,
    CODETYPE           INTEGER DEFAULT 0,
    DATACODE           VARCHAR(10) CHARACTER SET ASCII DEFAULT '',
    DATANAME           VARCHAR(20) DEFAULT '',
    TANTO              INTEGER DEFAULT 0,
    DATAVER            VARCHAR(20) DEFAULT '',
    SEIHINNAME         VARCHAR(40) DEFAULT '',
    VERHIKAKU          INTEGER DEFAULT 0,
    SORTCOL            INTEGER DEFAULT -1,
    SORTTYPE           INTEGER DEFAULT 0,
    CONSTRAINT PK_KENSAKUJYOKEN PRIMARY KEY (OPCODE, LISTTYPE)
);

-- Event log written by SP_SETEVENT.
CREATE TABLE EVENTLOG (
    REC                BIGINT GENERATED BY DEFAULT AS IDENTITY NOT NULL,
    EVENTTIME          TIMESTAMP DEFAULT CURRENT_TIMESTAMP NOT NULL,
    EVENTNO            INTEGER,
    OPCODE             INTEGER,
    TXT                VARCHAR(4000) DEFAULT '',
    CLIENTADDR         VARCHAR(255) CHARACTER SET ASCII DEFAULT '',
    CONSTRAINT PK_EVENTLOG PRIMARY KEY (REC)
);
CREATE DESCENDING INDEX IX_EVENTLOG_TIME ON EVENTLOG (EVENTTIME);

COMMIT;

-- ---------------------------------------------------------------------------------------------------
-- Data places and the data catalogue
-- ---------------------------------------------------------------------------------------------------

-- Place 0 is the standard place (its rows live in DATALIST); places 1 to 99 live in DATALIST_EX.
CREATE TABLE DATAPLACEMAN (
    REC                INTEGER NOT NULL,
    ORDERKBN           INTEGER DEFAULT 0,
    NAME               VARCHAR(20) DEFAULT '',
    PATH               VARCHAR(127) DEFAULT '',
    YOBI1              VARCHAR(10) CHARACTER SET ASCII DEFAULT '',
    YOBI2              VARCHAR(10) CHARACTER SET ASCII DEFAULT '',
    YOBI3              VARCHAR(10) CHARACTER SET ASCII DEFAULT '',
    CONSTRAINT PK_DATAPLACEMAN PRIMARY KEY (REC)
);

-- One row per data folder of the standard place. Rows 1 to 120 are pre-created by SP_DATALIST_INSERT
-- and only ever cleared; rows above 120 are added areas.
CREATE TABLE DATALIST (
    REC                INTEGER NOT NULL,
    GROUPID            INTEGER DEFAULT 10000,
    ENTTEXT            VARCHAR(20) DEFAULT '',
    SHOUGOU            VARCHAR(20) DEFAULT '',
    PASNAME            VARCHAR(127) DEFAULT '',
    NETDRIVE           INTEGER DEFAULT 0,
    DATATYPE           INTEGER DEFAULT 0,
    CODETYPE           INTEGER DEFAULT 0,
    NENDO              INTEGER DEFAULT 0,
    KISHU              TIMESTAMP,
    KIMATU             TIMESTAMP,
    DATALOCK           INTEGER DEFAULT 0,
    TANTOU             INTEGER DEFAULT 0,
    VER_MAJOR          INTEGER DEFAULT 0,
    VER_MINOR1         INTEGER DEFAULT 0,
    VER_MINOR2         INTEGER DEFAULT 0,
    VER_TEXT           VARCHAR(20) DEFAULT '',
    KYOYULOCK          INTEGER DEFAULT 0,
    UPDATE_LOCK        INTEGER DEFAULT 0,
    GASSAN             INTEGER DEFAULT 0,
    DATACODE           VARCHAR(10) CHARACTER SET ASCII DEFAULT '',
    DATA_STATUS        INTEGER DEFAULT 0,
    YOBI1              VARCHAR(10) CHARACTER SET ASCII DEFAULT '',
    YOBI2              VARCHAR(10) CHARACTER SET ASCII DEFAULT '',
    YOBI3              VARCHAR(10) CHARACTER SET ASCII DEFAULT '',
    CONSTRAINT PK_DATALIST PRIMARY KEY (REC)
);
CREATE INDEX IX_DATALIST_PASNAME ON DATALIST COMPUTED BY (UPPER(PASNAME));

-- Rows of the other data places (client/server installations only).
CREATE TABLE DATALIST_EX (
    DATAPLACEREC       INTEGER NOT NULL,
    REC                INTEGER NOT NULL,
    GROUPID            INTEGER DEFAULT 10000,
    ENTTEXT            VARCHAR(20) DEFAULT '',
    SHOUGOU            VARCHAR(20) DEFAULT '',
    PASNAME            VARCHAR(127) DEFAULT '',
    NETDRIVE           INTEGER DEFAULT 0,
    DATATYPE           INTEGER DEFAULT 0,
    CODETYPE           INTEGER DEFAULT 0,
    NENDO              INTEGER DEFAULT 0,
    KISHU              TIMESTAMP,
    KIMATU             TIMESTAMP,
    DATALOCK           INTEGER DEFAULT 0,
    TANTOU             INTEGER DEFAULT 0,
    VER_MAJOR          INTEGER DEFAULT 0,
    VER_MINOR1         INTEGER DEFAULT 0,
    VER_MINOR2         INTEGER DEFAULT 0,
    VER_TEXT           VARCHAR(20) DEFAULT '',
    KYOYULOCK          INTEGER DEFAULT 0,
    UPDATE_LOCK        INTEGER DEFAULT 0,
    GASSAN             INTEGER DEFAULT 0,
    DATACODE           VARCHAR(10) CHARACTER SET ASCII DEFAULT '',
    DATA_STATUS        INTEGER DEFAULT 0,
    YOBI1              VARCHAR(10) CHARACTER SET ASCII DEFAULT '',
    YOBI2              VARCHAR(10) CHARACTER SET ASCII DEFAULT '',
    YOBI3              VARCHAR(10) CHARACTER SET ASCII DEFAULT '',
    CONSTRAINT PK_DATALIST_EX PRIMARY KEY (DATAPLACEREC, REC),
    CONSTRAINT FK_DATALIST_EX_PLACE FOREIGN KEY (DATAPLACEREC) REFERENCES DATAPLACEMAN (REC)
        ON UPDATE CASCADE ON DELETE CASCADE,
    CONSTRAINT FK_DATALIST_EX_GROUP FOREIGN KEY (GROUPID) REFERENCES USERGROUP (GROUPID)
        ON UPDATE CASCADE ON DELETE CASCADE
);
CREATE INDEX IX_DATALIST_EX_PASNAME ON DATALIST_EX COMPUTED BY (UPPER(PASNAME));

-- Members of consolidated data: one row per member folder below the parent's folder.
CREATE TABLE CHILD_DATALIST (
    REC                INTEGER NOT NULL,
    ROWNO              INTEGER NOT NULL,
    GROUPID            INTEGER DEFAULT 10000,
    ENTTEXT            VARCHAR(20) DEFAULT '',
    SHOUGOU            VARCHAR(20) DEFAULT '',
    PASNAME            VARCHAR(127) DEFAULT '',
    NETDRIVE           INTEGER DEFAULT 0,
    DATATYPE           INTEGER DEFAULT 0,
    CODETYPE           INTEGER DEFAULT 0,
    NENDO              INTEGER DEFAULT 0,
    KISHU              TIMESTAMP,
    KIMATU             TIMESTAMP,
    DATALOCK           INTEGER DEFAULT 0,
    TANTOU             INTEGER DEFAULT 0,
    VER_MAJOR          INTEGER DEFAULT 0,
    VER_MINOR1         INTEGER DEFAULT 0,
    VER_MINOR2         INTEGER DEFAULT 0,
    VER_TEXT           VARCHAR(20) DEFAULT '',
    KYOYULOCK          INTEGER DEFAULT 0,
    UPDATE_LOCK        INTEGER DEFAULT 0,
    GASSAN             INTEGER DEFAULT 0,
    DATACODE           VARCHAR(10) CHARACTER SET ASCII DEFAULT '',
    DATA_STATUS        INTEGER DEFAULT 0,
    YOBI1              VARCHAR(10) CHARACTER SET ASCII DEFAULT '',
    YOBI2              VARCHAR(10) CHARACTER SET ASCII DEFAULT '',
    YOBI3              VARCHAR(10) CHARACTER SET ASCII DEFAULT '',
    CONSTRAINT PK_CHILD_DATALIST PRIMARY KEY (REC, ROWNO),
    CONSTRAINT FK_CHILD_DATALIST_PARENT FOREIGN KEY (REC) REFERENCES DATALIST (REC)
        ON UPDATE CASCADE ON DELETE CASCADE
);

-- What this installation knows of the data areas on each shared drive. REC is numbered per group
-- and drive and is unrelated to DATALIST.REC.
CREATE TABLE SERVERDATALIST (
    GROUPID            INTEGER NOT NULL,
    DRIVELETTER        VARCHAR(1) CHARACTER SET ASCII NOT NULL,
    REC                INTEGER NOT NULL,
    ENTTEXT            VARCHAR(20) DEFAULT '',
    SHOUGOU            VARCHAR(20) DEFAULT '',
    PASNAME            VARCHAR(128) DEFAULT '',
    DATATYPE           INTEGER DEFAULT 0,
    CODETYPE           INTEGER DEFAULT 0,
    NENDO              INTEGER DEFAULT 0,
    KISHU              TIMESTAMP,
    KIMATU             TIMESTAMP,
    DATALOCK           INTEGER DEFAULT 0,
    TANTOU             INTEGER DEFAULT 0,
    VER_MAJOR          INTEGER DEFAULT 0,
    VER_MINOR1         INTEGER DEFAULT 0,
    VER_MINOR2         INTEGER DEFAULT 0,
    VER_TEXT           VARCHAR(20) DEFAULT '',
    UPDATE_LOCK        INTEGER DEFAULT 0,
    GASSAN             INTEGER DEFAULT 0,
    DATACODE           VARCHAR(10) CHARACTER SET ASCII DEFAULT '',
    DATA_STATUS        INTEGER DEFAULT 0,
    YOBI1              VARCHAR(10) CHARACTER SET ASCII DEFAULT '',
    YOBI2              VARCHAR(10) CHARACTER SET ASCII DEFAULT '',
    YOBI3              VARCHAR(10) CHARACTER SET ASCII DEFAULT '',
    CONSTRAINT PK_SERVERDATALIST PRIMARY KEY (GROUPID, DRIVELETTER, REC),
    CONSTRAINT FK_SERVERDATALIST_GROUP FOREIGN KEY (GROUPID) REFERENCES USERGROUP (GROUPID)
        ON UPDATE CASCADE ON DELETE CASCADE
);

CREATE TABLE CHILD_SERVERDATALIST (
    GROUPID            INTEGER NOT NULL,
    DRIVELETTER        VARCHAR(1) CHARACTER SET ASCII NOT NULL,
    REC                INTEGER NOT NULL,
    ROWNO              INTEGER NOT NULL,
    ENTTEXT            VARCHAR(20) DEFAULT '',
    SHOUGOU            VARCHAR(20) DEFAULT '',
    PASNAME            VARCHAR(127) DEFAULT '',
    DATATYPE           INTEGER DEFAULT 0,
    CODETYPE           INTEGER DEFAULT 0,
    NENDO              INTEGER DEFAULT 0,
    KISHU              TIMESTAMP,
    KIMATU             TIMESTAMP,
    DATALOCK           INTEGER DEFAULT 0,
    TANTOU             INTEGER DEFAULT 0,
    VER_MAJOR          INTEGER DEFAULT 0,
    VER_MINOR1         INTEGER DEFAULT 0,
    VER_MINOR2         INTEGER DEFAULT 0,
    VER_TEXT           VARCHAR(20) DEFAULT '',
    UPDATE_LOCK        INTEGER DEFAULT 0,
    GASSAN             INTEGER DEFAULT 0,
    DATACODE           VARCHAR(10) CHARACTER SET ASCII DEFAULT '',
    DATA_STATUS        INTEGER DEFAULT 0,
    YOBI1              VARCHAR(10) CHARACTER SET ASCII DEFAULT '',
    YOBI2              VARCHAR(10) CHARACTER SET ASCII DEFAULT '',
    YOBI3              VARCHAR(10) CHARACTER SET ASCII DEFAULT '',
    CONSTRAINT PK_CHILD_SERVERDATALIST PRIMARY KEY (GROUPID, DRIVELETTER, REC, ROWNO),
    CONSTRAINT FK_CHILD_SERVERDATALIST_PARENT FOREIGN KEY (GROUPID, DRIVELETTER, REC)
        REFERENCES SERVERDATALIST (GROUPID, DRIVELETTER, REC)
        ON UPDATE CASCADE ON DELETE CASCADE
);

COMMIT;

-- ---------------------------------------------------------------------------------------------------
-- Password hashing
-- ---------------------------------------------------------------------------------------------------

SET TERM ^ ;

-- SHA-256 of a byte string, as 64 lower-case hex digits. Firebird 3 has no cryptographic hash of its
-- own, so it is computed here with 64-bit integers holding 32-bit words.
CREATE OR ALTER FUNCTION SHA256_HEX (DATA VARCHAR(1024) CHARACTER SET OCTETS)
RETURNS CHAR(64) CHARACTER SET ASCII
AS
  DECLARE FUNCTION ROTR (X BIGINT, N INTEGER) RETURNS BIGINT
  AS
  BEGIN
    RETURN BIN_OR(BIN_SHR(X, N), BIN_AND(BIN_SHL(X, 32 - N), 4294967295));
  END

  DECLARE FUNCTION WORDAT (S VARCHAR(1100) CHARACTER SET OCTETS, P INTEGER) RETURNS BIGINT
  AS
  BEGIN
    RETURN ASCII_VAL(SUBSTRING(S FROM P FOR 1)) * 16777216
         + ASCII_VAL(SUBSTRING(S FROM P + 1 FOR 1)) * 65536
         + ASCII_VAL(SUBSTRING(S FROM P + 2 FOR 1)) * 256
         + ASCII_VAL(SUBSTRING(S FROM P + 3 FOR 1));
  END

  DECLARE FUNCTION HEX32 (X BIGINT) RETURNS CHAR(8) CHARACTER SET ASCII
  AS
    DECLARE R VARCHAR(8) CHARACTER SET ASCII = '';
    DECLARE I INTEGER = 28;
  BEGIN
    WHILE (I >= 0) DO
    BEGIN
      R = R || SUBSTRING('0123456789abcdef' FROM BIN_AND(BIN_SHR(X, I), 15) + 1 FOR 1);
      I = I - 4;
    END
    RETURN R;
  END

  -- The 64 round constants, ten decimal digits each.
  DECLARE K VARCHAR(640) CHARACTER SET ASCII =
    '1116352408189944744130493234713921009573096198716315089709932453635748287076322136243810800310598401060722527814268819871925078388216207820626148881033248222580383539040140222247740264347078060480762807702559831249150122155508169219960649862554220882282183434929529968083210313671333657189135845287110113926993033824189506663072050773529912129475737213961822911695183700198666105121770263502456956037273048592128203024113259730800334576477135160658173600352804409457190902754233440430227734050694861606590605560883997877095813957113228222181537002063174787377919555622222024104815222773045223618524242428436474275673418732040314793329325298';
  DECLARE M32 BIGINT = 4294967295;
  DECLARE MSG VARCHAR(1100) CHARACTER SET OCTETS;
  DECLARE BITLEN BIGINT;
  DECLARE P INTEGER;
  DECLARE T INTEGER;
  DECLARE I INTEGER;
  DECLARE H0 BIGINT = 1779033703;
  DECLARE H1 BIGINT = 3144134277;
  DECLARE H2 BIGINT = 1013904242;
  DECLARE H3 BIGINT = 2773480762;
  DECLARE H4 BIGINT = 1359893119;
  DECLARE H5 BIGINT = 2600822924;
  DECLARE H6 BIGINT = 528734635;
  DECLARE H7 BIGINT = 1541459225;
  DECLARE A BIGINT;
  DECLARE B BIGINT;
  DECLARE C BIGINT;
  DECLARE D BIGINT;
  DECLARE E BIGINT;
  DECLARE F BIGINT;
  DECLARE G BIGINT;
  DECLARE HH BIGINT;
  DECLARE T1 BIGINT;
  DECLARE T2 BIGINT;
  DECLARE WN BIGINT;
  -- W0..W15 is a sliding window over the message schedule: W0 is the word of the current round.
  DECLARE W0 BIGINT;
  DECLARE W1 BIGINT;
  DECLARE W2 BIGINT;
  DECLARE W3 BIGINT;
  DECLARE W4 BIGINT;
  DECLARE W5 BIGINT;
  DECLARE W6 BIGINT;
  DECLARE W7 BIGINT;
  DECLARE W8 BIGINT;
  DECLARE W9 BIGINT;
  DECLARE W10 BIGINT;
  DECLARE W11 BIGINT;
  DECLARE W12 BIGINT;
  DECLARE W13 BIGINT;
  DECLARE W14 BIGINT;
  DECLARE W15 BIGINT;
BEGIN
  MSG = COALESCE(DATA, '');
  BITLEN = CAST(OCTET_LENGTH(MSG) AS BIGINT) * 8;
  MSG = MSG || ASCII_CHAR(128);
  WHILE (MOD(OCTET_LENGTH(MSG), 64) <> 56) DO
    MSG = MSG || ASCII_CHAR(0);
  I = 56;
  WHILE (I >= 0) DO
  BEGIN
    MSG = MSG || ASCII_CHAR(BIN_AND(BIN_SHR(BITLEN, I), 255));
    I = I - 8;
  END

  P = 1;
  WHILE (P < OCTET_LENGTH(MSG)) DO
  BEGIN
    W0 = WORDAT(MSG, P);       W1 = WORDAT(MSG, P + 4);   W2 = WORDAT(MSG, P + 8);   W3 = WORDAT(MSG, P + 12);
    W4 = WORDAT(MSG, P + 16);  W5 = WORDAT(MSG, P + 20);  W6 = WORDAT(MSG, P + 24);  W7 = WORDAT(MSG, P + 28);
    W8 = WORDAT(MSG, P + 32);  W9 = WORDAT(MSG, P + 36);  W10 = WORDAT(MSG, P + 40); W11 = WORDAT(MSG, P + 44);
    W12 = WORDAT(MSG, P + 48); W13 = WORDAT(MSG, P + 52); W14 = WORDAT(MSG, P + 56); W15 = WORDAT(MSG, P + 60);
    A = H0; B = H1; C = H2; D = H3; E = H4; F = H5; G = H6; HH = H7;
    T = 0;
    WHILE (T < 64) DO
    BEGIN
      T1 = BIN_AND(HH
             + BIN_XOR(BIN_XOR(ROTR(E, 6), ROTR(E, 11)), ROTR(E, 25))
             + BIN_XOR(BIN_AND(E, F), BIN_AND(BIN_XOR(E, M32), G))
             + CAST(SUBSTRING(K FROM T * 10 + 1 FOR 10) AS BIGINT)
             + W0, M32);
      T2 = BIN_AND(BIN_XOR(BIN_XOR(ROTR(A, 2), ROTR(A, 13)), ROTR(A, 22))
             + BIN_XOR(BIN_XOR(BIN_AND(A, B), BIN_AND(A, C)), BIN_AND(B, C)), M32);
      HH = G; G = F; F = E; E = BIN_AND(D + T1, M32); D = C; C = B; B = A; A = BIN_AND(T1 + T2, M32);
      IF (T < 48) THEN
        WN = BIN_AND(BIN_XOR(BIN_XOR(ROTR(W14, 17), ROTR(W14, 19)), BIN_SHR(W14, 10))
               + W9
               + BIN_XOR(BIN_XOR(ROTR(W1, 7), ROTR(W1, 18)), BIN_SHR(W1, 3))
               + W0, M32);
      W0 = W1; W1 = W2; W2 = W3; W3 = W4; W4 = W5; W5 = W6; W6 = W7; W7 = W8;
      W8 = W9; W9 = W10; W10 = W11; W11 = W12; W12 = W13; W13 = W14; W14 = W15; W15 = WN;
      T = T + 1;
    END
    H0 = BIN_AND(H0 + A, M32); H1 = BIN_AND(H1 + B, M32); H2 = BIN_AND(H2 + C, M32); H3 = BIN_AND(H3 + D, M32);
    H4 = BIN_AND(H4 + E, M32); H5 = BIN_AND(H5 + F, M32); H6 = BIN_AND(H6 + G, M32); H7 = BIN_AND(H7 + HH, M32);
    P = P + 64;
  END
  RETURN HEX32(H0) || HEX32(H1) || HEX32(H2) || HEX32(H3) || HEX32(H4) || HEX32(H5) || HEX32(H6) || HEX32(H7);
END^

-- The stored form of a password: "$S256$" iterations "$" salt "$" digest, the salt being 32 random hex
-- digits and the digest SHA-256 applied ITERATIONS times: d1 = H(salt || password),
-- dn = H(d(n-1) || salt || password). The password enters as its Shift_JIS bytes.
CREATE OR ALTER FUNCTION PASSWORD_DIGEST (PLAIN VARCHAR(254), SALT VARCHAR(32) CHARACTER SET ASCII,
    ITERATIONS INTEGER)
RETURNS CHAR(64) CHARACTER SET ASCII
AS
  DECLARE PW VARCHAR(508) CHARACTER SET OCTETS;
  DECLARE S VARCHAR(32) CHARACTER SET OCTETS;
  DECLARE D CHAR(64) CHARACTER SET ASCII;
  DECLARE I INTEGER = 1;
BEGIN
  PW = CAST(COALESCE(PLAIN, '') AS VARCHAR(508) CHARACTER SET OCTETS);
  S = CAST(SALT AS VARCHAR(32) CHARACTER SET OCTETS);
  D = SHA256_HEX(S || PW);
  WHILE (I < ITERATIONS) DO
  BEGIN
    D = SHA256_HEX(CAST(D AS VARCHAR(64) CHARACTER SET OCTETS) || S || PW);
    I = I + 1;
  END
  RETURN D;
END^

CREATE OR ALTER FUNCTION PASSWORD_HASH (PLAIN VARCHAR(254))
RETURNS VARCHAR(128) CHARACTER SET ASCII
AS
  DECLARE ITERATIONS INTEGER = 100;
  DECLARE SALT VARCHAR(32) CHARACTER SET ASCII;
BEGIN
  SALT = LOWER(REPLACE(UUID_TO_CHAR(GEN_UUID()), '-', ''));
  RETURN '$S256$' || ITERATIONS || '$' || SALT || '$' || PASSWORD_DIGEST(PLAIN, SALT, ITERATIONS);
END^

CREATE OR ALTER FUNCTION PASSWORD_IS_HASH (STORED VARCHAR(128))
RETURNS BOOLEAN
AS
BEGIN
  RETURN COALESCE(STORED SIMILAR TO '$S256$[0-9]{1,6}$[0-9a-f]{32}$[0-9a-f]{64}', FALSE);
END^

CREATE OR ALTER FUNCTION PASSWORD_MATCHES (STORED VARCHAR(128), PLAIN VARCHAR(254))
RETURNS BOOLEAN
AS
  DECLARE P1 INTEGER;
  DECLARE ITERATIONS INTEGER;
  DECLARE SALT VARCHAR(32) CHARACTER SET ASCII;
BEGIN
  IF (NOT PASSWORD_IS_HASH(STORED)) THEN
    RETURN FALSE;
  P1 = POSITION('$', STORED, 7);
  ITERATIONS = CAST(SUBSTRING(STORED FROM 7 FOR P1 - 7) AS INTEGER);
  SALT = SUBSTRING(STORED FROM P1 + 1 FOR 32);
  RETURN SUBSTRING(STORED FROM P1 + 34 FOR 64) = PASSWORD_DIGEST(PLAIN, SALT, ITERATIONS);
END^

-- Whatever is written into OPERATOR.PASWORD (a plain password from the operator maintenance screen, the
-- installer or a test) is stored as its hash; a value already in the hashed form is kept, so rows can
-- be copied between catalogues. NULL counts as the empty password.
CREATE OR ALTER TRIGGER OPERATOR_BIU FOR OPERATOR
ACTIVE BEFORE INSERT OR UPDATE POSITION 0
AS
BEGIN
  IF (INSERTING OR NEW.PASWORD IS DISTINCT FROM OLD.PASWORD) THEN
    IF (NOT PASSWORD_IS_HASH(NEW.PASWORD)) THEN
      NEW.PASWORD = PASSWORD_HASH(COALESCE(NEW.PASWORD, ''));
END^

SET TERM ; ^

COMMIT;

-- ---------------------------------------------------------------------------------------------------
-- Log-on
-- ---------------------------------------------------------------------------------------------------

SET TERM ^ ;

-- LOGONUSERTEST(PCNAME, GROUPID, OPCODE, APPVERSION, PASWORD) -> one row (NUM, LOGINCODE, JOBLEVEL).
--   OPCODE is the code the operator typed: the operator number (10 to 9998), or the full code
--   GROUPID * 10000 + number.
--   NUM  0  logged in; the operator's row was added to LOGONUSERLIST.
--   NUM  1  logged in; a row left in LOGONUSERLIST by a connection that no longer exists (a program
--           that ended without logging off) was replaced.
--   NUM -1  no such operator in the group, or the password does not match.
--   NUM -3  the operator is logged in already through a connection that still exists.
--   LOGINCODE is the operator number and JOBLEVEL the operator's level on success, 0 otherwise.
-- The LOGONUSERLIST row is written in the caller's transaction, so it takes effect on commit.
CREATE OR ALTER PROCEDURE LOGONUSERTEST (
    PCNAME             VARCHAR(127),
    GROUPID            INTEGER,
    OPCODE             INTEGER,
    APPVERSION         INTEGER,
    PASWORD            VARCHAR(254))
RETURNS (
    NUM                INTEGER,
    LOGINCODE          INTEGER,
    JOBLEVEL           INTEGER)
AS
  DECLARE CODE INTEGER;
  DECLARE FULLCODE INTEGER;
  DECLARE STORED VARCHAR(128);
  DECLARE OPLEVEL INTEGER;
  DECLARE OLDATT BIGINT;
  DECLARE FOUND INTEGER;
BEGIN
  NUM = -1;
  LOGINCODE = 0;
  JOBLEVEL = 0;
  CODE = OPCODE;
  IF (CODE >= 10000 AND CODE / 10000 = GROUPID) THEN
    CODE = MOD(CODE, 10000);

  SELECT O.PASWORD, O.JOBLEVEL FROM OPERATOR O
   WHERE O.GROUPID = :GROUPID AND O.OPCODE = :CODE
    INTO :STORED, :OPLEVEL;
  IF (ROW_COUNT = 0 OR NOT PASSWORD_MATCHES(STORED, PASWORD)) THEN
  BEGIN
    SUSPEND;
    EXIT;
  END

  FULLCODE = GROUPID * 10000 + CODE;
  NUM = 0;
  SELECT L.ATTACHMENT_ID FROM LOGONUSERLIST L WHERE L.OPCODE = :FULLCODE INTO :OLDATT;
  IF (ROW_COUNT > 0) THEN
  BEGIN
    -- The monitoring tables show the attachments of the same database user, which is the one the
    -- accounting programs all connect as.
    FOUND = 0;
    IF (OLDATT IS NOT NULL) THEN
      SELECT COUNT(*) FROM MON$ATTACHMENTS A WHERE A.MON$ATTACHMENT_ID = :OLDATT INTO :FOUND;
    IF (FOUND > 0) THEN
    BEGIN
      NUM = -3;
      SUSPEND;
      EXIT;
    END
    DELETE FROM LOGONUSERLIST L WHERE L.OPCODE = :FULLCODE;
    NUM = 1;
  END

  BEGIN
    INSERT INTO LOGONUSERLIST (OPCODE, GROUPID, LOGINCODE, PCNAME, APPVERSION, LOGINTIME, ATTACHMENT_ID)
    VALUES (:FULLCODE, :GROUPID, :CODE, COALESCE(:PCNAME, ''), :APPVERSION, CURRENT_TIMESTAMP,
            CURRENT_CONNECTION);
    WHEN GDSCODE unique_key_violation, GDSCODE lock_conflict, GDSCODE update_conflict,
         GDSCODE deadlock DO
    BEGIN
      -- Another computer logged the same operator in at this very moment.
      NUM = -3;
      SUSPEND;
      EXIT;
    END
  END

  LOGINCODE = CODE;
  JOBLEVEL = COALESCE(OPLEVEL, 0);
  SUSPEND;
END^

-- SP_SETEVENT(EVENTNO, OPCODE, TXT): appends one row to EVENTLOG with the time and the client's
-- address. Returns nothing.
CREATE OR ALTER PROCEDURE SP_SETEVENT (
    EVENTNO            INTEGER,
    OPCODE             INTEGER,
    TXT                VARCHAR(4000))
AS
BEGIN
  INSERT INTO EVENTLOG (EVENTTIME, EVENTNO, OPCODE, TXT, CLIENTADDR)
  VALUES (CURRENT_TIMESTAMP, :EVENTNO, :OPCODE, COALESCE(:TXT, ''),
          COALESCE(RDB$GET_CONTEXT('SYSTEM', 'CLIENT_ADDRESS'), ''));
END^

SET TERM ; ^

COMMIT;

-- ---------------------------------------------------------------------------------------------------
-- Data catalogue
-- ---------------------------------------------------------------------------------------------------

SET TERM ^ ;

-- SP_DATALIST_INSERT(DATAPLACEREC, PATHTEXT, MAXCNT): pre-creates the empty catalogue rows of a data
-- place up to number MAXCNT, continuing after its highest REC (place 0 in DATALIST, others in
-- DATALIST_EX). Each new row: GROUPID 10000, empty names, PASNAME = PATHTEXT "\" and the number as
-- four digits, zero kinds and year, both period dates 1899-12-30 (the date value 0). Returns one row
-- (REC, PATHNAME) per row added; none when the place already has MAXCNT rows.
CREATE OR ALTER PROCEDURE SP_DATALIST_INSERT (
    DATAPLACEREC       INTEGER,
    PATHTEXT           VARCHAR(254),
    MAXCNT             INTEGER)
RETURNS (
    REC                INTEGER,
    PATHNAME           VARCHAR(254))
AS
  DECLARE BASE VARCHAR(254);
  DECLARE SEP CHAR(1) = '\';
  DECLARE ZERODAY TIMESTAMP = TIMESTAMP '1899-12-30 00:00:00';
BEGIN
  BASE = COALESCE(PATHTEXT, '');
  -- A folder written the Linux way gets its numbered folders joined the same way, so that the stored paths
  -- compare equal to the paths the program builds.
  IF (POSITION('/' IN BASE) > 0) THEN
    SEP = '/';
  -- A folder given with its trailing separator must not produce a doubled separator in the paths.
  IF (RIGHT(BASE, 1) = SEP) THEN
    BASE = SUBSTRING(BASE FROM 1 FOR CHAR_LENGTH(BASE) - 1);
  IF (COALESCE(DATAPLACEREC, 0) = 0) THEN
    SELECT COALESCE(MAX(D.REC), 0) FROM DATALIST D INTO :REC;
  ELSE
    SELECT COALESCE(MAX(D.REC), 0) FROM DATALIST_EX D WHERE D.DATAPLACEREC = :DATAPLACEREC INTO :REC;
  WHILE (REC < MAXCNT) DO
  BEGIN
    REC = REC + 1;
    PATHNAME = BASE || SEP || RIGHT(CAST(REC + 10000 AS VARCHAR(11)), 4);
    IF (COALESCE(DATAPLACEREC, 0) = 0) THEN
      INSERT INTO DATALIST (REC, GROUPID, ENTTEXT, SHOUGOU, PASNAME, NETDRIVE, DATATYPE, CODETYPE, NENDO,
                            KISHU, KIMATU)
      VALUES (:REC, 10000, '', '', :PATHNAME, 0, 0, 0, 0, :ZERODAY, :ZERODAY);
    ELSE
      INSERT INTO DATALIST_EX (DATAPLACEREC, REC, GROUPID, ENTTEXT, SHOUGOU, PASNAME, NETDRIVE, DATATYPE,
                               CODETYPE, NENDO, KISHU, KIMATU)
      VALUES (:DATAPLACEREC, :REC, 10000, '', '', :PATHNAME, 0, 0, 0, 0, :ZERODAY, :ZERODAY);
    SUSPEND;
  END
END^

-- SP_DATAPLACEMAN_INIT(SYSDIR): the installer's step that lays out the data places for a system
-- folder: place 0 (ORDERKBN 1, NAME = the folder, or 標準の場所 when the folder is longer than 40
-- bytes, PATH = the folder) and places 1 to 99 (ORDERKBN = place + 1, NAME '', PATH = the folder
-- followed by the place number as two digits). Existing places are overwritten. Returns nothing.
CREATE OR ALTER PROCEDURE SP_DATAPLACEMAN_INIT (
    SYSDIR             VARCHAR(127))
AS
  DECLARE N INTEGER = 1;
  DECLARE PLACENAME VARCHAR(20);
BEGIN
  IF (OCTET_LENGTH(COALESCE(SYSDIR, '')) > 40) THEN
    PLACENAME = '標準の場所';
  ELSE
    PLACENAME = COALESCE(SYSDIR, '');
  UPDATE OR INSERT INTO DATAPLACEMAN (REC, ORDERKBN, NAME, PATH)
  VALUES (0, 1, :PLACENAME, COALESCE(:SYSDIR, ''))
  MATCHING (REC);
  WHILE (N <= 99) DO
  BEGIN
    UPDATE OR INSERT INTO DATAPLACEMAN (REC, ORDERKBN, NAME, PATH)
    VALUES (:N, :N + 1, '', COALESCE(:SYSDIR, '') || RIGHT(CAST(:N + 100 AS VARCHAR(11)), 2))
    MATCHING (REC);
    N = N + 1;
  END
END^

SET TERM ; ^

COMMIT;

-- ---------------------------------------------------------------------------------------------------
-- Server file operations
-- ---------------------------------------------------------------------------------------------------

-- FILEOPERATION, DIRECTORYTEST and LONGTOSHORTFILENAME act on the database server's own files, inside the
-- data roots configured on the server; they live in the UDR module "morvik_server_files" in the server's
-- UDR folder (src/udr). Each answers one row. WBOOL is 1 for success, 0 for failure; an unknown mode word,
-- a blank path, a path outside the data roots, "..", "/" or a data root itself as something to delete give 0.
--   FILEOPERATION: FEXIST (a file), FDEL (a file or a folder with its contents), FCOPY (into an existing
--                  folder FILEPATH2, else to the name FILEPATH2).
--   DIRECTORYTEST: DEXIST, MKDIR (with missing parents), RMDIR (with its contents).
--   LONGTOSHORTFILENAME: the path in its plain form ("\" read as "/"); '' for a blank path.
-- Firebird loads the module when they are declared: it must be installed before this script runs.
CREATE PROCEDURE FILEOPERATION (
    MODE               VARCHAR(10),
    FILEPATH1          VARCHAR(254),
    FILEPATH2          VARCHAR(254))
RETURNS (
    WBOOL              INTEGER)
EXTERNAL NAME 'morvik_server_files!fileoperation'
ENGINE UDR;

CREATE PROCEDURE DIRECTORYTEST (
    MODE               VARCHAR(10),
    FILEPATH1          VARCHAR(254))
RETURNS (
    WBOOL              INTEGER)
EXTERNAL NAME 'morvik_server_files!directorytest'
ENGINE UDR;

CREATE PROCEDURE LONGTOSHORTFILENAME (
    LONGNAME           VARCHAR(254))
RETURNS (
    SHORTNAME          VARCHAR(254))
EXTERNAL NAME 'morvik_server_files!longtoshortfilename'
ENGINE UDR;

-- DATABASEINUSE: 1 while a database file inside the data roots is attached (by the server or any engine
-- of the server's computer), from the engine's lock of the file; 0 otherwise. It answers the question
-- "is a data set in use by another client" without the administrator rights that the server's list of
-- attached databases needs.
CREATE PROCEDURE DATABASEINUSE (
    FILEPATH1          VARCHAR(254))
RETURNS (
    WBOOL              INTEGER)
EXTERNAL NAME 'morvik_server_files!databaseinuse'
ENGINE UDR;

COMMIT;

-- ---------------------------------------------------------------------------------------------------
-- Privileges
-- ---------------------------------------------------------------------------------------------------

-- The accounting programs connect with their own database user (TOLVAN), which need not be the user who
-- ran this script, and name the role MORVIK_APP when they attach. Everything is granted to that role and
-- the role to TOLVAN; nothing goes to PUBLIC, so that another user of a database server shared with
-- other software can neither read the books nor call the file procedures (which act on the server's
-- files). Who may open the file at all is decided by the server's authentication and, for the embedded
-- engine, by the file's permissions.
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
  FOR SELECT TRIM(RDB$PROCEDURE_NAME) FROM RDB$PROCEDURES
       WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 AND RDB$PACKAGE_NAME IS NULL
      INTO :NAME
  DO EXECUTE STATEMENT 'GRANT EXECUTE ON PROCEDURE "' || NAME || '" TO ROLE MORVIK_APP';
  FOR SELECT TRIM(RDB$FUNCTION_NAME) FROM RDB$FUNCTIONS
       WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 AND RDB$PACKAGE_NAME IS NULL
      INTO :NAME
  DO EXECUTE STATEMENT 'GRANT EXECUTE ON FUNCTION "' || NAME || '" TO ROLE MORVIK_APP';
  FOR SELECT TRIM(RDB$EXCEPTION_NAME) FROM RDB$EXCEPTIONS
       WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0
      INTO :NAME
  DO EXECUTE STATEMENT 'GRANT USAGE ON EXCEPTION "' || NAME || '" TO ROLE MORVIK_APP';
  FOR SELECT TRIM(RDB$GENERATOR_NAME) FROM RDB$GENERATORS
       WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0
      INTO :NAME
  DO EXECUTE STATEMENT 'GRANT USAGE ON GENERATOR "' || NAME || '" TO ROLE MORVIK_APP';
END^
SET TERM ; ^

GRANT MORVIK_APP TO USER TOLVAN;
COMMIT;
