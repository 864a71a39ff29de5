/* Dialtrove database, version 005: indexes for the calls report.
   A day of one extension or PIN code is read through the code and the
   interval together, instead of all calls of the day or all calls of the code. */

SET SQL DIALECT 3;
SET BAIL ON;

CREATE INDEX IX_CALL_EXT_DATETIME ON CALL (EXT_CODE, DATETIME);
CREATE INDEX IX_CALL_PIN_DATETIME ON CALL (PIN_CODE, DATETIME);

COMMIT;
