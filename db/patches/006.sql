/* Dialtrove database, version 006: how far the raw-data day files have been
   turned into committed calls. One row, written by the call inserter in the
   transaction of each batch it stores, and read at start-up to finish the
   day files of a run that ended before its calls were stored. */

SET SQL DIALECT 3;
SET BAIL ON;

CREATE TABLE CAPTURE_POSITION (
  DAY_FILE VARCHAR(64) NOT NULL,
  FILE_OFFSET BIGINT NOT NULL
);

COMMENT ON TABLE CAPTURE_POSITION IS
  'Day file and byte offset where the scan of the raw data goes on: every call before it is in CALL';

COMMIT;
