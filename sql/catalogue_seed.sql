-- Rows every system catalogue has from installation on. Run after catalogue.sql.
-- Operators, data places (SP_DATAPLACEMAN_INIT) and the catalogue rows (SP_DATALIST_INSERT) depend on
-- the installation's folders and are added by the installer.

-- The one user group of a stand-alone installation; operator codes are 10000 * 10000 + number.
INSERT INTO USERGROUP (GROUPID, GROUPNAME) VALUES (10000, '標準グループ');

-- The modern eras: first day and the calendar year in which each began.
INSERT INTO GENGO (GNAME, GSIGN, STARTDATE, YEAROFFSET) VALUES ('明治', 'M', DATE '1868-09-08', 1868);
INSERT INTO GENGO (GNAME, GSIGN, STARTDATE, YEAROFFSET) VALUES ('大正', 'T', DATE '1912-07-30', 1912);
INSERT INTO GENGO (GNAME, GSIGN, STARTDATE, YEAROFFSET) VALUES ('昭和', 'S', DATE '1926-12-25', 1926);
INSERT INTO GENGO (GNAME, GSIGN, STARTDATE, YEAROFFSET) VALUES ('平成', 'H', DATE '1989-01-08', 1989);
INSERT INTO GENGO (GNAME, GSIGN, STARTDATE, YEAROFFSET) VALUES ('令和', 'R', DATE '2019-05-01', 2019);

-- The all-data right (SYSTEMINI REC 20, RESERVE1) is off: operators below job level 9 see the data
-- their company rights (OPDEFSISETU, OPLICENSE) allow.
INSERT INTO SYSTEMINI (REC, RESERVE1) VALUES (20, 0);

COMMIT;
