-- Optional columns of the asset table KS_SISAN (data of the editions with the 250 % and 200 %
-- declining-balance transition rules). Run after company.sql to switch them on.
--   TEIRITU250           1 = depreciate by the 250 % declining-balance table although acquired later
--   TEIRITU200           1 = depreciate by the 200 % declining-balance table (transition rule)
--   SYUTOKUKAGAKUCHOSEI  adjusted acquisition price used with TEIRITU200 = 1

ALTER TABLE KS_SISAN
    ADD TEIRITU250          INTEGER DEFAULT 0,
    ADD TEIRITU200          INTEGER DEFAULT 0,
    ADD SYUTOKUKAGAKUCHOSEI CURRENCY DEFAULT 0;

COMMIT;

-- Rows that existed before the columns did take the defaults.
UPDATE KS_SISAN SET TEIRITU250 = 0 WHERE TEIRITU250 IS NULL;
UPDATE KS_SISAN SET TEIRITU200 = 0 WHERE TEIRITU200 IS NULL;
UPDATE KS_SISAN SET SYUTOKUKAGAKUCHOSEI = 0 WHERE SYUTOKUKAGAKUCHOSEI IS NULL;

COMMIT;
