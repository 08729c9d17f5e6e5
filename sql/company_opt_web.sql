-- Optional column of ACCDEF1: the holder of the company's online-service account (its password is
-- ACCDEF1.PASWORD). Run after company.sql to switch it on.

ALTER TABLE ACCDEF1 ADD WEB_HOLDER VARCHAR(40) DEFAULT '';

COMMIT;

UPDATE ACCDEF1 SET WEB_HOLDER = '' WHERE WEB_HOLDER IS NULL;

COMMIT;
