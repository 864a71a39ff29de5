/* Dialtrove database, version 007: ready raw-data formats for common
   exchanges. A format is added only under a name the database does not use,
   so the user's own formats stay as they are. */

SET SQL DIALECT 3;
SET BAIL ON;

INSERT INTO CALL_STRING_SCHEMA (NAME, TEXT)
  SELECT 'Panasonic KX-TDA/TDE/NS SMDR A (mm/dd/yy)', '(MONTH:2)/(DAY:2)/(YEAR:2) (HOUR:2):(MIN:2)(AMPM:2) (EXTENSION:5) (trunk:2) (phone:25) \?\?\?\? (DURHOUR:2):(DURMIN:2)''(DURSEC:2) (pincode:10) (type:3)\r\n' FROM RDB$DATABASE
  WHERE NOT EXISTS (SELECT 1 FROM CALL_STRING_SCHEMA WHERE NAME = 'Panasonic KX-TDA/TDE/NS SMDR A (mm/dd/yy)');
INSERT INTO CALL_STRING_SCHEMA (NAME, TEXT)
  SELECT 'Panasonic KX-TDA/TDE/NS SMDR A (dd/mm/yy)', '(DAY:2)/(MONTH:2)/(YEAR:2) (HOUR:2):(MIN:2)(AMPM:2) (EXTENSION:5) (trunk:2) (phone:25) \?\?\?\? (DURHOUR:2):(DURMIN:2)''(DURSEC:2) (pincode:10) (type:3)\r\n' FROM RDB$DATABASE
  WHERE NOT EXISTS (SELECT 1 FROM CALL_STRING_SCHEMA WHERE NAME = 'Panasonic KX-TDA/TDE/NS SMDR A (dd/mm/yy)');
INSERT INTO CALL_STRING_SCHEMA (NAME, TEXT)
  SELECT 'Siemens HiPath 3000/5000 GetAccount', '(DAY:2).(MONTH:2).(YEAR:2)(HOUR:2):(MIN:2):(SEC:2)(trunk:3)\?\?\?(EXTENSION:6)\?\?\?\?\?(DURHOUR:2):(DURMIN:2):(DURSEC:2)(phone:25)(pulses:11)(type:1)(pincode:11)\?\?\?\?\?\?\?\?\?\?\?\?\?\?\?\?\?\?\?\?\r\n' FROM RDB$DATABASE
  WHERE NOT EXISTS (SELECT 1 FROM CALL_STRING_SCHEMA WHERE NAME = 'Siemens HiPath 3000/5000 GetAccount');
INSERT INTO CALL_STRING_SCHEMA (NAME, TEXT)
  SELECT 'Avaya DEFINITY/MultiVantage TELESEER', '   (HOUR:2)(MIN:2)(DURHOUR:1)(DURMIN:2)(DURSEC:1)(type:1)\?\?\?(trunk:3)(phone:15)(extension:5)\?\?\?\?\?\?\?\?\?\?\?\?\?\?\?\?\?\?\?\?(circuit:3)\?(pincode:7)       \r\n\?\?\?' FROM RDB$DATABASE
  WHERE NOT EXISTS (SELECT 1 FROM CALL_STRING_SCHEMA WHERE NAME = 'Avaya DEFINITY/MultiVantage TELESEER');
INSERT INTO CALL_STRING_SCHEMA (NAME, TEXT)
  SELECT 'NEC SL1100 SMDR', '(type:4) (HOUR:2):(MIN:2) (trunk:10) (DURHOUR:2):(DURMIN:2):(DURSEC:2) (EXTENSION:10) (phone:20) \?\?\?\?\?\?\?\?\?\?\?\?\?\?\?\?\r\n{date_time:start}' FROM RDB$DATABASE
  WHERE NOT EXISTS (SELECT 1 FROM CALL_STRING_SCHEMA WHERE NAME = 'NEC SL1100 SMDR');

COMMENT ON TABLE CALL_STRING_SCHEMA IS 'Raw-data formats: the layouts of PBX call strings, by name.';

COMMIT;
