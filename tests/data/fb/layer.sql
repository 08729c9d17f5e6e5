/* Fixture schema of the Firebird access layer tests: one column of every type the layer reads, a table to
   lock, and procedures of both kinds. */

CREATE DOMAIN CURRENCY AS NUMERIC(18,4);

CREATE TABLE ITEMS (
    ID        INTEGER NOT NULL PRIMARY KEY,
    NAME      VARCHAR(40),
    CODE      CHAR(6),
    SMALLNUM  SMALLINT,
    BIGNUM    BIGINT,
    AMOUNT    CURRENCY,
    PRICE     NUMERIC(9,2),
    FINE      NUMERIC(18,6),
    RATE      DOUBLE PRECISION,
    DAYDATE   DATE,
    STAMP     TIMESTAMP,
    NOTE      BLOB SUB_TYPE TEXT,
    FLAG      BOOLEAN
);

CREATE TABLE COUNTERS (
    NAME   VARCHAR(20) NOT NULL PRIMARY KEY,
    VAL    INTEGER
);

-- The names of the columns below are the ones a caller asks for; ':' inside this comment is no parameter.
INSERT INTO ITEMS (ID, NAME, CODE, SMALLNUM, BIGNUM, AMOUNT, PRICE, FINE, RATE, DAYDATE, STAMP, NOTE, FLAG)
VALUES (1, '固定資産 ｶﾞｿﾘﾝ', 'A01', -12, 9007199254740993, 1234567.8912, 1234.56, 0.000051, 0.1,
        '2024-03-31', '2024-03-31 13:45:10', 'メモ: 備考', TRUE);
INSERT INTO ITEMS (ID) VALUES (2);
INSERT INTO ITEMS (ID, NAME, AMOUNT, PRICE, FINE, RATE)
VALUES (3, 'minus', -0.0001, -0.05, -1.999950, -2.5);

INSERT INTO COUNTERS (NAME, VAL) VALUES ('first', 1);
COMMIT WORK;

SET TERM ^ ;

CREATE PROCEDURE ADD_COUNTER (NAME VARCHAR(20), STEP INTEGER)
RETURNS (NEWVAL INTEGER, NOTE VARCHAR(40))
AS
BEGIN
    /* A body with its own terminators; ":NAME" here is a variable, not a parameter. */
    UPDATE COUNTERS SET VAL = VAL + :STEP WHERE NAME = :NAME;
    SELECT VAL FROM COUNTERS WHERE NAME = :NAME INTO :NEWVAL;
    NOTE = '加算; 完了';
END^

CREATE PROCEDURE SERIES (N INTEGER)
RETURNS (I INTEGER)
AS
BEGIN
    I = 1;
    WHILE (I <= N) DO
    BEGIN
        SUSPEND;
        I = I + 1;
    END
END^

SET TERM ; ^
