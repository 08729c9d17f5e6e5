-- Optional column of ACCDEF1: the third fraction-rounding setting (0 truncate, 1 half away from zero,
-- 2 up). Run after company.sql to switch it on.

ALTER TABLE ACCDEF1 ADD SDAI_HASUU3 INTEGER DEFAULT 0;

COMMIT;

UPDATE ACCDEF1 SET SDAI_HASUU3 = 0 WHERE SDAI_HASUU3 IS NULL;

COMMIT;
