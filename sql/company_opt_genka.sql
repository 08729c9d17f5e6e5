-- Optional column of ACCDEF1: the sixth cost-accounting heading. Run after company.sql to switch it
-- on.

ALTER TABLE ACCDEF1 ADD GENKA_HWORD6 VARCHAR(20) DEFAULT '';

COMMIT;

UPDATE ACCDEF1 SET GENKA_HWORD6 = '' WHERE GENKA_HWORD6 IS NULL;

COMMIT;
