/*
 * Holds a fixed table of ready-made call-string schemas, one for each exchange layout, which
 * FormatPresets returns by reference. Each entry pairs a name with its schema text and the
 * document the layout was taken from. In the schema texts, (NAME:n) reads a field n characters
 * wide, each \? skips one character, and \r\n marks the line end. The table lives for the whole
 * program, and its string_view fields point into string literals.
 */
#include "calls/FormatPresets.h"

namespace calls {

// Fields a layout has but a call record does not keep are wildcards (\?).
const std::vector<TFormatPreset>& FormatPresets() {
  // Built once on the first call; C++ makes the initialisation of a function-local static
  // thread-safe. Some pairs differ in one detail only. The two Panasonic A entries swap DAY and
  // MONTH. The Mitel meter-pulse entry splits the 26-wide phone field into phone:21 plus pulses:5,
  // keeping the same width, and the extended-digits entry widens DURHOUR to 4 and EXTENSION to 7.
  // The Toshiba 1.03 entry widens EXTENSION from 7 to 9 and the wildcard run after it from 7 to 9,
  // so its record is 4 characters longer. The Avaya entry puts three wildcards after its line end,
  // so its record takes in the bytes that follow that line end.
  static const std::vector<TFormatPreset> presets = {
      {"Panasonic KX-TDA/TDE/NS SMDR A (mm/dd/yy)",
       R"schema((MONTH:2)/(DAY:2)/(YEAR:2) (HOUR:2):(MIN:2)(AMPM:2) (EXTENSION:5) (trunk:2) (phone:25) \?\?\?\? (DURHOUR:2):(DURMIN:2)'(DURSEC:2) (pincode:10) (type:3)\r\n)schema",
       "Panasonic KX-NS1000 Feature Guide, 2.22.1 Record Log Features, SMDR pattern A: 80 digits without call charge information; Panasonic KX-TDA100D Feature Guide, 1.26.1 Station Message Detail Recording"},
      {"Panasonic KX-TDA/TDE/NS SMDR A (dd/mm/yy)",
       R"schema((DAY:2)/(MONTH:2)/(YEAR:2) (HOUR:2):(MIN:2)(AMPM:2) (EXTENSION:5) (trunk:2) (phone:25) \?\?\?\? (DURHOUR:2):(DURMIN:2)'(DURSEC:2) (pincode:10) (type:3)\r\n)schema",
       "as above; the day comes first where the exchange prints it so (Panasonic KX-TD816 Installation Manual, SMDR: Date as Day / Month / Year)"},
      {"Siemens HiPath 3000/5000 GetAccount",
       R"schema((DAY:2).(MONTH:2).(YEAR:2)(HOUR:2):(MIN:2):(SEC:2)(trunk:3)\?\?\?(EXTENSION:6)\?\?\?\?\?(DURHOUR:2):(DURMIN:2):(DURSEC:2)(phone:25)(pulses:11)(type:1)(pincode:11)\?\?\?\?\?\?\?\?\?\?\?\?\?\?\?\?\?\?\?\?\r\n)schema",
       "HiPath 3000/5000 V9 Service documentation (A31003-H3590-S100-7-7620), GetAccount - Data Record Structure, Table 6-7"},
      {"Avaya DEFINITY/MultiVantage TELESEER",
       R"schema(   (HOUR:2)(MIN:2)(DURHOUR:1)(DURMIN:2)(DURSEC:1)(type:1)\?\?\?(trunk:3)(phone:15)(extension:5)\?\?\?\?\?\?\?\?\?\?\?\?\?\?\?\?\?\?\?\?(circuit:3)\?(pincode:7)       \r\n\?\?\?)schema",
       "DEFINITY ECS Release 8.2 Administrator's Guide (555-233-506), Table 27 CDR Data format - TELESEER; Avaya MultiVantage Administrator's Guide Issue 5, Table 33"},
      {"NEC SL1100 SMDR",
       R"schema((type:4) (HOUR:2):(MIN:2) (trunk:10) (DURHOUR:2):(DURMIN:2):(DURSEC:2) (EXTENSION:10) (phone:20) \?\?\?\?\?\?\?\?\?\?\?\?\?\?\?\?\r\n{date_time:start})schema",
       "NEC SL1100 Features and Specifications Manual Issue 2.0, Station Message Detail Recording, Table 1-67 SMDR Report Format with PRG 35-02-14 set to 0"},
      {"Mitel MiVoice Business/3300 SMDR",
       R"schema(\?(MONTH:2)/(DAY:2) (HOUR:2):(MIN:2)(ampm:1) (DURHOUR:2):(DURMIN:2):(DURSEC:2) (EXTENSION:4)\?\?\?\?\? (phone:26)(type:1)\?\?\?\?\?\? \?\?\?\? (pincode:12)\?\?\?\?  \r\n{date_time:start})schema",
       "Mitel MiVoice Business (3300 ICP) System Administration Tool help, SMDR - Recorded Information and Summary of Fields Table: Standard SMDR Record Fields, 90 characters"},
      {"Mitel MiVoice Business/3300 SMDR, meter pulses",
       R"schema(\?(MONTH:2)/(DAY:2) (HOUR:2):(MIN:2)(ampm:1) (DURHOUR:2):(DURMIN:2):(DURSEC:2) (EXTENSION:4)\?\?\?\?\? (phone:21)(pulses:5)(type:1)\?\?\?\?\?\? \?\?\?\? (pincode:12)\?\?\?\?  \r\n{date_time:start})schema",
       "as above with the SMDR option Record Meter Pulses: up to 20 digits dialed, then the meter pulses (mmmmm, columns 55-59)"},
      {"Mitel MiVoice Business/3300 SMDR, extended digits",
       R"schema(\?(MONTH:2)/(DAY:2) (HOUR:2):(MIN:2)(ampm:1) (DURHOUR:4):(DURMIN:2):(DURSEC:2) (EXTENSION:7)\?\?\?\?\? (phone:26)\?\?\?\?\?\?\?\?\?\?\?\?\?\?\?\?\?\?\?\?\?\?\?\?\?\?\?\?\?\?\?\?\?\?\?\?\?\r\n{date_time:start})schema",
       "as above with Extended Digit Length, 101 characters: duration hhhh:mm:ss (15-24), calling party (26-32), digits dialed (39-64); the columns after them are not read"},
      {"Toshiba Strata CTX SMDR (release 1.02 or lower)",
       R"schema((TYPE:1) \?\?\? \?\?\?\?\?\? (EXTENSION:7) \?\?\?\?\?\?\? (MONTH:2)/(DAY:2) (HOUR:2):(MIN:2):(SEC:2) (DURHOUR:2):(DURMIN:2):(DURSEC:2).\? (phone:32)\r\n)schema",
       "Strata CTX Installation and Maintenance Manual 06/04, Station Message Detail Recording, Table 12-2 SMDR Record Format, page 12-28 (line 1)"},
      {"Toshiba Strata CTX SMDR (release 1.03)",
       R"schema((TYPE:1) \?\?\? \?\?\?\?\?\? (EXTENSION:9) \?\?\?\?\?\?\?\?\? (MONTH:2)/(DAY:2) (HOUR:2):(MIN:2):(SEC:2) (DURHOUR:2):(DURMIN:2):(DURSEC:2).\? (phone:32)\r\n)schema",
       "Strata CTX Installation and Maintenance Manual 06/04, Table 12-4 SMDR Record Format (Software Release 1.03), page 12-30 (line 1)"},
      {"Panasonic DBS SMDR (CPC-S, CPC-M, CPC-B 3.1+)",
       R"schema((type:1) (MONTH:2)/(DAY:2) (HOUR:2):(MIN:2):(SEC:2) (DURHOUR:2):(DURMIN:2)\?(DURSEC:2) (EXTENSION:3) (phone:28) (pincode:10) \?\?\?\?\? (trunk:2)\r\n{date_time:start})schema",
       "DBS 824 manual (DBS 824-3.0/3.2-700, April 2000), Station Message Detail Recording, Figure 1-2 SMDR Format CPC-S and CPC-M, page 1-37; DBS Manual (DBS-2.3/9.2-700), Figure 2-2 SMDR Format for CPC-AII and CPC-B Version 3.1 or higher, page 3-52"},
  };
  // Callers may keep the returned reference and the views inside it for any length of time, since
  // both the static vector and the literals last until the program ends.
  return presets;
}

}  // namespace calls
