// The English texts that services hand to the window, listed for the
// translation tools (lupdate reads QT_TRANSLATE_NOOP); OperatorText looks
// them up at run time. Texts split over lines are listed line by line too,
// and a few are prefixes followed by a value.
#include <QtGlobal>

namespace app::ui {

// This is declared extern before the definition below because a const object at namespace scope
// otherwise has internal linkage. Without it, OperatorText.cpp, which declares these same two
// names extern, would find no definition to link against.
extern const char* const kOperatorPrefixes[];
// The type here must stay exactly as in the extern declaration in OperatorText.cpp, since that
// file reads the count through its own declaration.
extern const int kOperatorPrefixCount;

// QT_TRANSLATE_NOOP only marks each literal for lupdate and yields the literal itself, so the
// array holds the source texts that Line passes to translate. Line stops at the first entry a line
// starts with, so a longer prefix must come before any shorter entry that begins it. Each entry
// ends with the separator the appended value follows. A whole-line entry is tried before any
// prefix: "Raw data format in force: the built-in default" is translated whole, while "Raw data
// format in force: X" gets the translated prefix plus "X".
const char* const kOperatorPrefixes[] = {
    QT_TRANSLATE_NOOP("Operator", "PBX is on-line: "),
    QT_TRANSLATE_NOOP("Operator", "Unknown command line argument "),
    QT_TRANSLATE_NOOP("Operator", "Unknown command line switch "),
    QT_TRANSLATE_NOOP("Operator", "Missing value for command line switch "),
    QT_TRANSLATE_NOOP("Operator", "Start-up failed: "),
    QT_TRANSLATE_NOOP("Operator", "Unknown language "),
    // Kept in Bulgarian; the English interface has them from dialtrove_en.
    QT_TRANSLATE_NOOP("Operator", "Моля, посочете къде се намира "),
    QT_TRANSLATE_NOOP("Operator", "From: "),
    QT_TRANSLATE_NOOP("Operator", "Silent one from: "),
    QT_TRANSLATE_NOOP("Operator", "New one from: "),
    QT_TRANSLATE_NOOP("Operator", "Address: "),
    QT_TRANSLATE_NOOP("Operator", "Left out of the allowed hosts (neither an address nor a network): "),
    QT_TRANSLATE_NOOP("Operator", "Left out of the allowed hosts (prefix longer than the address): "),
    QT_TRANSLATE_NOOP("Operator",
                      "The installation file cannot be read, so the program stops and leaves it as it is (it "
                      "holds the database password and the key of the stored passwords). Give the program's "
                      "user read access to it: "),
    QT_TRANSLATE_NOOP("Operator", "Low free space on the disk of the installation, in MB: "),
    QT_TRANSLATE_NOOP("Operator", "The database is back. Calls stored: "),
    QT_TRANSLATE_NOOP("Operator", "Calls left in the day file for the next start: "),
    QT_TRANSLATE_NOOP("Operator", "Lines received in the last minute, none of them read as a call: "),
    QT_TRANSLATE_NOOP("Operator", "Raw data format in force: "),
    QT_TRANSLATE_NOOP("Operator", "Report saved: "),
    // Alerts and mail.
    QT_TRANSLATE_NOOP("Operator", "Alert: "),
    QT_TRANSLATE_NOOP("Operator", "Alert rules in force: "),
    QT_TRANSLATE_NOOP("Operator", "The alert rules could not be loaded: "),
    QT_TRANSLATE_NOOP("Operator", "The alert check is behind; calls stored without it: "),
    QT_TRANSLATE_NOOP("Operator", "An alert could not be stored: "),
    QT_TRANSLATE_NOOP("Operator", "Not blocked, automatic blocking is off: "),
    QT_TRANSLATE_NOOP("Operator", "The mail queue could not be read: "),
    QT_TRANSLATE_NOOP("Operator", "Mail cannot be sent (Settings, Mail): "),
    QT_TRANSLATE_NOOP("Operator", "Mail not sent: "),
    QT_TRANSLATE_NOOP("Operator", "Mail dropped after its last try: "),
};
// The element count is worked out at compile time from the array's size, so adding or removing an
// entry above keeps it right. Line's loop uses it as its bound.
const int kOperatorPrefixCount = sizeof kOperatorPrefixes / sizeof kOperatorPrefixes[0];

// Nothing reads this array at run time; [[maybe_unused]] keeps compilers quiet about that, and the
// array exists so lupdate collects these texts. Lookups match exact bytes, so each entry must
// equal the service's text character for character, including trailing dots and spacing such as
// "Exiting. . .". The month names must match the three-letter English names in the live-log times
// that OperatorLogTime reads. Progress texts are listed one by one because OperatorProgressText
// finds each run of words on its own.
[[maybe_unused]] static const char* const kOperatorTexts[] = {
    QT_TRANSLATE_NOOP("Operator", "Exit is not allowed at this access level (see the Shutdown settings). Change "
                                  "the access level first: Tools, Access Level..."),
    // A manual command waiting in a halted queue (the status bar).
    QT_TRANSLATE_NOOP("Operator", "The command is queued, but the modem command queue is halted: it waits until the "
                                  "queue is resumed (Command, Resume)."),
    QT_TRANSLATE_NOOP("Operator", "The command is queued, but the terminal command queue is halted: it waits until "
                                  "the queue is resumed (Command, Resume)."),
    QT_TRANSLATE_NOOP("Operator", "The command is queued, but the modem and terminal command queues are halted: it "
                                  "waits until they are resumed (Command, Resume)."),
    // Start-up and shut-down.
    QT_TRANSLATE_NOOP("Operator", "Initializing..."),
    QT_TRANSLATE_NOOP("Operator", "Initializing receiver..."),
    QT_TRANSLATE_NOOP("Operator", "Checking/Updating database..."),
    QT_TRANSLATE_NOOP("Operator", "Exiting. . ."),
    QT_TRANSLATE_NOOP("Operator", "Database not found."),
    QT_TRANSLATE_NOOP("Operator", "Could not rename file."),
    QT_TRANSLATE_NOOP("Operator", "Old database updated successfully."),
    QT_TRANSLATE_NOOP("Operator", "Failed to update old database."),
    QT_TRANSLATE_NOOP("Operator", "Unknown or corrupt database."),
    QT_TRANSLATE_NOOP("Operator", "Database error with message:"),
    QT_TRANSLATE_NOOP("Operator", "The database is unavailable:"),
    QT_TRANSLATE_NOOP("Operator", "Calls are kept and will be stored when it is back."),
    QT_TRANSLATE_NOOP("Operator", "Unexpected condition! Please, isolate and report this bug."),
    QT_TRANSLATE_NOOP("Operator", "The stored alert rules have errors; the rules in force stay."),
    QT_TRANSLATE_NOOP("Operator", "The database is unavailable; alerts are kept until it is back."),
    QT_TRANSLATE_NOOP("Operator", "The database is back; the alerts kept are written."),
    // The TCP/IP receiver's connections and the modem's refusals.
    QT_TRANSLATE_NOOP("Operator", "TCP/IP connection refused: not an allowed host."),
    QT_TRANSLATE_NOOP("Operator", "TCP/IP connection refused: every connection is taken."),
    QT_TRANSLATE_NOOP("Operator", "TCP/IP connection replaced: it was the one silent longest."),
    QT_TRANSLATE_NOOP("Operator",
                      "TCP/IP receiver listens on every interface: its address is not one of this computer's."),
    QT_TRANSLATE_NOOP("Operator", "Command refused: it holds a control character."),
    // Access levels and closing.
    QT_TRANSLATE_NOOP("Operator", "Setting access level..."),
    QT_TRANSLATE_NOOP("Operator", "Locked mode"),
    QT_TRANSLATE_NOOP("Operator", "User mode"),
    QT_TRANSLATE_NOOP("Operator", "Admin mode"),
    QT_TRANSLATE_NOOP("Operator", "Invalid password."),
    QT_TRANSLATE_NOOP("Operator", "Change password for standard user?"),
    QT_TRANSLATE_NOOP("Operator", "Change administrator password?"),
    QT_TRANSLATE_NOOP("Operator", "Are you sure you want to close Dialtrove?"),
    QT_TRANSLATE_NOOP("Operator", "Insufficient privileges to close program."),
    QT_TRANSLATE_NOOP("Operator", "Change access level first. Also check shutdown settings."),
    QT_TRANSLATE_NOOP("Operator",
                      "The administrator password is empty: anyone can reach the administrator "
                      "level. Set one under Tools, Access Level..., Change password."),
    // Lines that no call is read from (calls/ActiveFormat.h).
    QT_TRANSLATE_NOOP("Operator", "Raw data format in force: the built-in default"),
    QT_TRANSLATE_NOOP("Operator", "Raw data format in force: a format that is not in the list"),
    QT_TRANSLATE_NOOP("Operator",
                      "Choose the format this PBX prints: Tools, Setup Assistant..., or Tools, Raw data "
                      "formats..., Match against file... on today's day file."),
    // Line status.
    QT_TRANSLATE_NOOP("Operator", "NO SERIAL CONNECTION"),
    QT_TRANSLATE_NOOP("Operator", "PBX is on-line"),
    QT_TRANSLATE_NOOP("Operator", "NO TCP/IP CONNECTION"),
    QT_TRANSLATE_NOOP("Operator", "Serial receiver PAUSED"),
    QT_TRANSLATE_NOOP("Operator", "TCP/IP receiver PAUSED"),
    QT_TRANSLATE_NOOP("Operator", "Receiver is off"),
    // Program role and "Clear All Data".
    QT_TRANSLATE_NOOP("Operator", "Program roles can only be switched while the database is empty."),
    QT_TRANSLATE_NOOP("Operator", "You can \"Clear all data\" from the Tools menu."),
    QT_TRANSLATE_NOOP("Operator", "You can empty the database by creating an archive of all calls"),
    QT_TRANSLATE_NOOP("Operator", "and then deleting all groups and imported archives history."),
    QT_TRANSLATE_NOOP("Operator", "You have requested TOTAL DATA DESTRUCTION!"),
    QT_TRANSLATE_NOOP("Operator", "Perhaps you would like to create an archive first?"),
    QT_TRANSLATE_NOOP("Operator", "After you press \"Yes\" all data will be deleted from the database."),
    // The settings dialogs.
    QT_TRANSLATE_NOOP("Operator", "Applying and saving settings..."),
    QT_TRANSLATE_NOOP("Operator", "Please, enter a valid port name"),
    QT_TRANSLATE_NOOP("Operator", "Please, enter a valid baud rate."),
    QT_TRANSLATE_NOOP("Operator", "Please, enter a valid port name for modem."),
    QT_TRANSLATE_NOOP("Operator", "Please, enter a valid port name for terminal."),
    QT_TRANSLATE_NOOP("Operator", "Please, enter a valid port name for receiver."),
    QT_TRANSLATE_NOOP("Operator", "Please, enter a valid baud rate. for modem."),
    QT_TRANSLATE_NOOP("Operator", "Please, enter a valid baud rate. for terminal."),
    QT_TRANSLATE_NOOP("Operator", "Please, enter a valid baud rate. for receiver."),
    // Month names of the live log's times.
    QT_TRANSLATE_NOOP("Operator", "Jan"),
    QT_TRANSLATE_NOOP("Operator", "Feb"),
    QT_TRANSLATE_NOOP("Operator", "Mar"),
    QT_TRANSLATE_NOOP("Operator", "Apr"),
    QT_TRANSLATE_NOOP("Operator", "May"),
    QT_TRANSLATE_NOOP("Operator", "Jun"),
    QT_TRANSLATE_NOOP("Operator", "Jul"),
    QT_TRANSLATE_NOOP("Operator", "Aug"),
    QT_TRANSLATE_NOOP("Operator", "Sep"),
    QT_TRANSLATE_NOOP("Operator", "Oct"),
    QT_TRANSLATE_NOOP("Operator", "Nov"),
    QT_TRANSLATE_NOOP("Operator", "Dec"),
    // Progress texts of long work (joined by blanks in the progress panel).
    QT_TRANSLATE_NOOP("Operator", "Loading commands..."),
    QT_TRANSLATE_NOOP("Operator", "Loading command queues..."),
    QT_TRANSLATE_NOOP("Operator", "Clearing command queue..."),
    QT_TRANSLATE_NOOP("Operator", "Checking limits..."),
    QT_TRANSLATE_NOOP("Operator", "Loading extensions..."),
    QT_TRANSLATE_NOOP("Operator", "Loading codes..."),
    QT_TRANSLATE_NOOP("Operator", "Building archive..."),
    QT_TRANSLATE_NOOP("Operator", "Importing archive..."),
    QT_TRANSLATE_NOOP("Operator", "Counting calls..."),
    QT_TRANSLATE_NOOP("Operator", "Writing..."),
    QT_TRANSLATE_NOOP("Operator", "Flushing..."),
    QT_TRANSLATE_NOOP("Operator", "Deleting from database..."),
    QT_TRANSLATE_NOOP("Operator", "Verifying..."),
    QT_TRANSLATE_NOOP("Operator", "Validating..."),
    QT_TRANSLATE_NOOP("Operator", "extensions and pin codes..."),
    QT_TRANSLATE_NOOP("Operator", "Reading..."),
    QT_TRANSLATE_NOOP("Operator", "Finalizing..."),
    QT_TRANSLATE_NOOP("Operator", "Rollback..."),
    QT_TRANSLATE_NOOP("Operator", "Cleanup..."),
    // Archive files that fail the reader's checks (the first line of the
    // value's text; its second names the entry, the record and the field).
    QT_TRANSLATE_NOOP("Operator", "Invalid value in archive."),
    QT_TRANSLATE_NOOP("Operator", "The calls in this archive do not match its totals."),
    QT_TRANSLATE_NOOP("Operator", "This archive was changed after it was created."),
};

}  // namespace app::ui
