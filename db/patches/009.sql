/* Dialtrove database, version 009: the SHA-256 of each archive file as it
   was made. The identity (CHECKSUM) samples the file and leaves bytes out,
   its end among them; the digest covers every byte, so a file that comes
   back to the receiver can be told from one changed after it was made.
   Rows made before this column have none and keep the identity's check. */

SET SQL DIALECT 3;
SET BAIL ON;

ALTER TABLE ARCHIVE ADD SHA256 CHAR(64);

COMMENT ON COLUMN ARCHIVE.SHA256 IS
  'SHA-256 of the whole archive file when the row was made (lower-case hex); null for older rows';

COMMIT;
