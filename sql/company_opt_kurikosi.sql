-- Optional columns of ACCDEF1: the carry-over kinds of the second and third year. Without them both
-- follow TAXDEFUH, so that is what existing rows start with. Run after company.sql to switch them on.

ALTER TABLE ACCDEF1
    ADD KURIKOSI1 INTEGER DEFAULT 0,
    ADD KURIKOSI2 INTEGER DEFAULT 0;

COMMIT;

UPDATE ACCDEF1 SET KURIKOSI1 = COALESCE(TAXDEFUH, 0) WHERE KURIKOSI1 IS NULL;
UPDATE ACCDEF1 SET KURIKOSI2 = COALESCE(TAXDEFUH, 0) WHERE KURIKOSI2 IS NULL;

COMMIT;
