/* Dialtrove database, version 004: rows a new database starts with. */

SET SQL DIALECT 3;
SET BAIL ON;

INSERT INTO SCRIPT (NAME, TEXT) VALUES ('Tariff', '');

COMMIT;
