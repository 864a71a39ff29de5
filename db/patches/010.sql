/* Dialtrove database: ready raw-data formats for Mitel MiVoice Business
   (3300 ICP), Toshiba Strata CTX and Panasonic DBS exchanges. As before, a format is added
   only under a name the database does not use, so the user's own formats
   stay as they are. */

SET SQL DIALECT 3;
SET BAIL ON;

INSERT INTO CALL_STRING_SCHEMA (NAME, TEXT)
  SELECT 'Mitel MiVoice Business/3300 SMDR', '\?(MONTH:2)/(DAY:2) (HOUR:2):(MIN:2)(ampm:1) (DURHOUR:2):(DURMIN:2):(DURSEC:2) (EXTENSION:4)\?\?\?\?\? (phone:26)(type:1)\?\?\?\?\?\? \?\?\?\? (pincode:12)\?\?\?\?  \r\n{date_time:start}' FROM RDB$DATABASE
  WHERE NOT EXISTS (SELECT 1 FROM CALL_STRING_SCHEMA WHERE NAME = 'Mitel MiVoice Business/3300 SMDR');
INSERT INTO CALL_STRING_SCHEMA (NAME, TEXT)
  SELECT 'Mitel MiVoice Business/3300 SMDR, meter pulses', '\?(MONTH:2)/(DAY:2) (HOUR:2):(MIN:2)(ampm:1) (DURHOUR:2):(DURMIN:2):(DURSEC:2) (EXTENSION:4)\?\?\?\?\? (phone:21)(pulses:5)(type:1)\?\?\?\?\?\? \?\?\?\? (pincode:12)\?\?\?\?  \r\n{date_time:start}' FROM RDB$DATABASE
  WHERE NOT EXISTS (SELECT 1 FROM CALL_STRING_SCHEMA WHERE NAME = 'Mitel MiVoice Business/3300 SMDR, meter pulses');
INSERT INTO CALL_STRING_SCHEMA (NAME, TEXT)
  SELECT 'Mitel MiVoice Business/3300 SMDR, extended digits', '\?(MONTH:2)/(DAY:2) (HOUR:2):(MIN:2)(ampm:1) (DURHOUR:4):(DURMIN:2):(DURSEC:2) (EXTENSION:7)\?\?\?\?\? (phone:26)\?\?\?\?\?\?\?\?\?\?\?\?\?\?\?\?\?\?\?\?\?\?\?\?\?\?\?\?\?\?\?\?\?\?\?\?\?\r\n{date_time:start}' FROM RDB$DATABASE
  WHERE NOT EXISTS (SELECT 1 FROM CALL_STRING_SCHEMA WHERE NAME = 'Mitel MiVoice Business/3300 SMDR, extended digits');
INSERT INTO CALL_STRING_SCHEMA (NAME, TEXT)
  SELECT 'Toshiba Strata CTX SMDR (release 1.02 or lower)', '(TYPE:1) \?\?\? \?\?\?\?\?\? (EXTENSION:7) \?\?\?\?\?\?\? (MONTH:2)/(DAY:2) (HOUR:2):(MIN:2):(SEC:2) (DURHOUR:2):(DURMIN:2):(DURSEC:2).\? (phone:32)\r\n' FROM RDB$DATABASE
  WHERE NOT EXISTS (SELECT 1 FROM CALL_STRING_SCHEMA WHERE NAME = 'Toshiba Strata CTX SMDR (release 1.02 or lower)');
INSERT INTO CALL_STRING_SCHEMA (NAME, TEXT)
  SELECT 'Toshiba Strata CTX SMDR (release 1.03)', '(TYPE:1) \?\?\? \?\?\?\?\?\? (EXTENSION:9) \?\?\?\?\?\?\?\?\? (MONTH:2)/(DAY:2) (HOUR:2):(MIN:2):(SEC:2) (DURHOUR:2):(DURMIN:2):(DURSEC:2).\? (phone:32)\r\n' FROM RDB$DATABASE
  WHERE NOT EXISTS (SELECT 1 FROM CALL_STRING_SCHEMA WHERE NAME = 'Toshiba Strata CTX SMDR (release 1.03)');
INSERT INTO CALL_STRING_SCHEMA (NAME, TEXT)
  SELECT 'Panasonic DBS SMDR (CPC-S, CPC-M, CPC-B 3.1+)', '(type:1) (MONTH:2)/(DAY:2) (HOUR:2):(MIN:2):(SEC:2) (DURHOUR:2):(DURMIN:2)\?(DURSEC:2) (EXTENSION:3) (phone:28) (pincode:10) \?\?\?\?\? (trunk:2)\r\n{date_time:start}' FROM RDB$DATABASE
  WHERE NOT EXISTS (SELECT 1 FROM CALL_STRING_SCHEMA WHERE NAME = 'Panasonic DBS SMDR (CPC-S, CPC-M, CPC-B 3.1+)');

COMMENT ON COLUMN CALL_STRING_SCHEMA.TEXT IS 'The layout in the call string schema language, in canonical form.';

COMMIT;
