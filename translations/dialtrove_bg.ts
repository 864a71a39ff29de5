<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="bg_BG">
<context>
    <name>Operator</name>
    <message>
        <source>PBX is on-line: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unknown command line argument </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unknown command line switch </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Missing value for command line switch </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Start-up failed: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Initializing...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Initializing receiver...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Checking/Updating database...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Exiting. . .</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Database not found.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Could not rename file.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Old database updated successfully.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to update old database.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unknown or corrupt database.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Database error with message:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unexpected condition! Please, isolate and report this bug.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Setting access level...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Locked mode</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>User mode</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Admin mode</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Invalid password.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Change password for standard user?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Change administrator password?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Are you sure you want to close Dialtrove?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Insufficient privileges to close program.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Change access level first. Also check shutdown settings.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The administrator password is empty: anyone can reach the administrator level. Set one under Tools, Access Level..., Change password.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>NO SERIAL CONNECTION</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PBX is on-line</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>NO TCP/IP CONNECTION</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Serial receiver PAUSED</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>TCP/IP receiver PAUSED</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Receiver is off</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Program roles can only be switched while the database is empty.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>You can &quot;Clear all data&quot; from the Tools menu.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>You can empty the database by creating an archive of all calls</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>and then deleting all groups and imported archives history.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>You have requested TOTAL DATA DESTRUCTION!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Perhaps you would like to create an archive first?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>After you press &quot;Yes&quot; all data will be deleted from the database.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>app::ui::TDlgFormAccessLevel</name>
    <message>
        <source>Access Level</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> Select new access level </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Lock program</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Standard user</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Administrator</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Password:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Change level</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> Change password for </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Standard user</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Administrator</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Current password</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>New password</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Confirm new password</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Apply</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Change password</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>app::ui::TMainForm</name>
    <message>
        <source>Dialtrove</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Input buffer. Prevents data overflow.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Toolbar</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open Serial Port Connection</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Start/Stop serial port receiver</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open TCP/IP Connection</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Start/Stop TCP/IP receiver</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Access Level...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Change access level.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Clear All Data</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete all calls, extensions, pin-codes and groups.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Clear</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Dialtrove Help...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>About</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>About Dialtrove</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close the application.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Cascade</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cascade</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tile &amp;Horizontally</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tile Horizontal</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Tile Vertically</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tile Vertical</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Minimize All</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Minimize All</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Database</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Command</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Receiver</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Tools</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Window</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>All</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Data</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close Serial Port Connection</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close TCP/IP Connection</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>version</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TWindowQuestions</name>
    <message>
        <source>Error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Warning</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Information</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Confirm</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Yes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;No</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
