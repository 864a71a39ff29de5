#include "calls/FormatPresets.h"

namespace calls {

// Fields a layout has but a call record does not keep are wildcards (\?).
const std::vector<TFormatPreset>& FormatPresets() {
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
  };
  return presets;
}

}  // namespace calls
