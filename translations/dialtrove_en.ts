<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<!-- The texts the program keeps in Bulgarian, shown in English when the interface is English. -->
<TS version="2.1" language="en_US" sourcelanguage="bg_BG">
<context>
    <name>Operator</name>
    <message>
        <source>Не мога да се свържа с InterBase сървъра,
вероятно защото е спрян. Да опитам ли да го пусна?</source>
        <translation>Cannot connect to the InterBase server,
probably because it is stopped. Shall I try to start it?</translation>
    </message>
    <message>
        <source>Достъпът до базата отказан.
Да опитам ли да регистрирам потребител в InterBase?</source>
        <translation>Access to the database was refused.
Shall I try to register a user with InterBase?</translation>
    </message>
    <message>
        <source>Нямам право да регистрирам потребител.
Имате ли администраторски акаунт за InterBase?</source>
        <translation>I have no right to register a user.
Do you have an administrator account for InterBase?</translation>
    </message>
    <message>
        <source>Не успях да пусна InterBase сървъра!
Знаете ли в коя директория е инсталиран?</source>
        <translation>Could not start the InterBase server!
Do you know in which folder it is installed?</translation>
    </message>
    <message>
        <source>Посочете къде е инсталиран InterBase или Firebird</source>
        <translation>Show where InterBase or Firebird is installed</translation>
    </message>
    <message>
        <source>Не мога да отворя файла с базата данни</source>
        <translation>Cannot open the database file</translation>
    </message>
    <message>
        <source>Ако файлът липсва, моля, възстановете го. Да опитам ли отново?</source>
        <translation>If the file is missing, please restore it. Shall I try again?</translation>
    </message>
    <message>
        <source>Моля, посочете къде се намира </source>
        <translation>Please show where this is: </translation>
    </message>
    <message>
        <source>Грешка при регистриране на потребител в InterBase:</source>
        <translation>Error registering a user with InterBase:</translation>
    </message>
</context>
</TS>
