<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="bg_BG">
<context>
    <name>Operator</name>
    <message>
        <source>PBX is on-line: </source>
        <translation>Централата е на линия: </translation>
    </message>
    <message>
        <source>Unknown command line argument </source>
        <translation>Непознат аргумент на командния ред </translation>
    </message>
    <message>
        <source>Unknown command line switch </source>
        <translation>Непознат ключ на командния ред </translation>
    </message>
    <message>
        <source>Missing value for command line switch </source>
        <translation>Липсва стойност за ключа на командния ред </translation>
    </message>
    <message>
        <source>Start-up failed: </source>
        <translation>Стартирането е неуспешно: </translation>
    </message>
    <message>
        <source>Unknown language </source>
        <translation>Непознат език </translation>
    </message>
    <message>
        <source>Initializing...</source>
        <translation>Инициализиране...</translation>
    </message>
    <message>
        <source>Initializing receiver...</source>
        <translation>Инициализиране на приемника...</translation>
    </message>
    <message>
        <source>Checking/Updating database...</source>
        <translation>Проверка/обновяване на базата данни...</translation>
    </message>
    <message>
        <source>Exiting. . .</source>
        <translation>Изход. . .</translation>
    </message>
    <message>
        <source>Database not found.</source>
        <translation>Базата данни не е намерена.</translation>
    </message>
    <message>
        <source>Could not rename file.</source>
        <translation>Файлът не може да бъде преименуван.</translation>
    </message>
    <message>
        <source>Old database updated successfully.</source>
        <translation>Старата база данни е обновена успешно.</translation>
    </message>
    <message>
        <source>Failed to update old database.</source>
        <translation>Обновяването на старата база данни е неуспешно.</translation>
    </message>
    <message>
        <source>Unknown or corrupt database.</source>
        <translation>Непозната или повредена база данни.</translation>
    </message>
    <message>
        <source>Database error with message:</source>
        <translation>Грешка в базата данни със съобщение:</translation>
    </message>
    <message>
        <source>Unexpected condition! Please, isolate and report this bug.</source>
        <translation>Неочаквано състояние! Моля, изолирайте и съобщете за тази грешка.</translation>
    </message>
    <message>
        <source>Setting access level...</source>
        <translation>Смяна на нивото на достъп...</translation>
    </message>
    <message>
        <source>Locked mode</source>
        <translation>Заключен режим</translation>
    </message>
    <message>
        <source>User mode</source>
        <translation>Потребителски режим</translation>
    </message>
    <message>
        <source>Admin mode</source>
        <translation>Администраторски режим</translation>
    </message>
    <message>
        <source>Invalid password.</source>
        <translation>Грешна парола.</translation>
    </message>
    <message>
        <source>Change password for standard user?</source>
        <translation>Да сменя ли паролата на стандартния потребител?</translation>
    </message>
    <message>
        <source>Change administrator password?</source>
        <translation>Да сменя ли администраторската парола?</translation>
    </message>
    <message>
        <source>Are you sure you want to close Dialtrove?</source>
        <translation>Сигурни ли сте, че искате да затворите Dialtrove?</translation>
    </message>
    <message>
        <source>Insufficient privileges to close program.</source>
        <translation>Недостатъчни права за затваряне на програмата.</translation>
    </message>
    <message>
        <source>Change access level first. Also check shutdown settings.</source>
        <translation>Първо сменете нивото на достъп. Проверете и настройките за затваряне.</translation>
    </message>
    <message>
        <source>The administrator password is empty: anyone can reach the administrator level. Set one under Tools, Access Level..., Change password.</source>
        <translation>Администраторската парола е празна: всеки може да влезе като администратор. Задайте парола от Инструменти, Ниво на достъп..., Смяна на парола.</translation>
    </message>
    <message>
        <source>NO SERIAL CONNECTION</source>
        <translation>НЯМА СЕРИЙНА ВРЪЗКА</translation>
    </message>
    <message>
        <source>PBX is on-line</source>
        <translation>Централата е на линия</translation>
    </message>
    <message>
        <source>NO TCP/IP CONNECTION</source>
        <translation>НЯМА TCP/IP ВРЪЗКА</translation>
    </message>
    <message>
        <source>Serial receiver PAUSED</source>
        <translation>Серийният приемник е СПРЯН ВРЕМЕННО</translation>
    </message>
    <message>
        <source>TCP/IP receiver PAUSED</source>
        <translation>TCP/IP приемникът е СПРЯН ВРЕМЕННО</translation>
    </message>
    <message>
        <source>Receiver is off</source>
        <translation>Приемникът е изключен</translation>
    </message>
    <message>
        <source>Program roles can only be switched while the database is empty.</source>
        <translation>Ролята на програмата може да се сменя само докато базата данни е празна.</translation>
    </message>
    <message>
        <source>You can &quot;Clear all data&quot; from the Tools menu.</source>
        <translation>Можете да изберете „Изтриване на всички данни“ от менюто Инструменти.</translation>
    </message>
    <message>
        <source>You can empty the database by creating an archive of all calls</source>
        <translation>Можете да изпразните базата данни, като създадете архив на всички разговори</translation>
    </message>
    <message>
        <source>and then deleting all groups and imported archives history.</source>
        <translation>и след това изтриете всички групи и историята на внесените архиви.</translation>
    </message>
    <message>
        <source>You have requested TOTAL DATA DESTRUCTION!</source>
        <translation>Поискахте ПЪЛНО УНИЩОЖАВАНЕ НА ДАННИТЕ!</translation>
    </message>
    <message>
        <source>Perhaps you would like to create an archive first?</source>
        <translation>Може би първо искате да създадете архив?</translation>
    </message>
    <message>
        <source>After you press &quot;Yes&quot; all data will be deleted from the database.</source>
        <translation>След като натиснете „Да“, всички данни ще бъдат изтрити от базата данни.</translation>
    </message>
</context>
<context>
    <name>TWindowQuestions</name>
    <message>
        <source>Error</source>
        <translation>Грешка</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Предупреждение</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Информация</translation>
    </message>
    <message>
        <source>Confirm</source>
        <translation>Потвърждение</translation>
    </message>
    <message>
        <source>&amp;Yes</source>
        <translation>&amp;Да</translation>
    </message>
    <message>
        <source>&amp;No</source>
        <translation>&amp;Не</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отказ</translation>
    </message>
</context>
<context>
    <name>app::ui::TDlgFormAccessLevel</name>
    <message>
        <source>Access Level</source>
        <translation>Ниво на достъп</translation>
    </message>
    <message>
        <source> Select new access level </source>
        <translation> Изберете ново ниво на достъп </translation>
    </message>
    <message>
        <source>&amp;Lock program</source>
        <translation>&amp;Заключване на програмата</translation>
    </message>
    <message>
        <source>&amp;Standard user</source>
        <translation>&amp;Стандартен потребител</translation>
    </message>
    <message>
        <source>&amp;Administrator</source>
        <translation>&amp;Администратор</translation>
    </message>
    <message>
        <source>Password:</source>
        <translation>Парола:</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отказ</translation>
    </message>
    <message>
        <source>Change level</source>
        <translation>Смяна на ниво</translation>
    </message>
    <message>
        <source> Change password for </source>
        <translation> Смяна на паролата на </translation>
    </message>
    <message>
        <source>Standard user</source>
        <translation>Стандартен потребител</translation>
    </message>
    <message>
        <source>Administrator</source>
        <translation>Администратор</translation>
    </message>
    <message>
        <source>Current password</source>
        <translation>Текуща парола</translation>
    </message>
    <message>
        <source>New password</source>
        <translation>Нова парола</translation>
    </message>
    <message>
        <source>Confirm new password</source>
        <translation>Потвърдете новата парола</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>Приложи</translation>
    </message>
    <message>
        <source>Change password</source>
        <translation>Смяна на парола</translation>
    </message>
</context>
<context>
    <name>app::ui::TMainForm</name>
    <message>
        <source>Dialtrove</source>
        <translation>Dialtrove</translation>
    </message>
    <message>
        <source>Input buffer. Prevents data overflow.</source>
        <translation>Входен буфер. Предпазва от загуба на данни.</translation>
    </message>
    <message>
        <source>Toolbar</source>
        <translation>Лента с инструменти</translation>
    </message>
    <message>
        <source>Open Serial Port Connection</source>
        <translation>Отваряне на връзка през сериен порт</translation>
    </message>
    <message>
        <source>Start/Stop serial port receiver</source>
        <translation>Пускане/спиране на приемника през сериен порт</translation>
    </message>
    <message>
        <source>Open TCP/IP Connection</source>
        <translation>Отваряне на TCP/IP връзка</translation>
    </message>
    <message>
        <source>Start/Stop TCP/IP receiver</source>
        <translation>Пускане/спиране на TCP/IP приемника</translation>
    </message>
    <message>
        <source>Access Level...</source>
        <translation>Ниво на достъп...</translation>
    </message>
    <message>
        <source>Change access level.</source>
        <translation>Смяна на нивото на достъп.</translation>
    </message>
    <message>
        <source>Clear All Data</source>
        <translation>Изтриване на всички данни</translation>
    </message>
    <message>
        <source>Delete all calls, extensions, pin-codes and groups.</source>
        <translation>Изтриване на всички разговори, вътрешни номера, персонални кодове и групи.</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>Изчистване</translation>
    </message>
    <message>
        <source>Dialtrove Help...</source>
        <translation>Помощ за Dialtrove...</translation>
    </message>
    <message>
        <source>About Dialtrove...</source>
        <translation>Относно Dialtrove...</translation>
    </message>
    <message>
        <source>About Dialtrove</source>
        <translation>Относно Dialtrove</translation>
    </message>
    <message>
        <source>About</source>
        <translation>Относно</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>&amp;Изход</translation>
    </message>
    <message>
        <source>Close the application.</source>
        <translation>Затваряне на програмата.</translation>
    </message>
    <message>
        <source>&amp;Cascade</source>
        <translation>&amp;Каскадно</translation>
    </message>
    <message>
        <source>Cascade</source>
        <translation>Каскадно</translation>
    </message>
    <message>
        <source>Tile &amp;Horizontally</source>
        <translation>&amp;Хоризонтално едно под друго</translation>
    </message>
    <message>
        <source>Tile Horizontal</source>
        <translation>Хоризонтално едно под друго</translation>
    </message>
    <message>
        <source>&amp;Tile Vertically</source>
        <translation>&amp;Вертикално едно до друго</translation>
    </message>
    <message>
        <source>Tile Vertical</source>
        <translation>Вертикално едно до друго</translation>
    </message>
    <message>
        <source>&amp;Minimize All</source>
        <translation>&amp;Минимизиране на всички</translation>
    </message>
    <message>
        <source>Minimize All</source>
        <translation>Минимизиране на всички</translation>
    </message>
    <message>
        <source>&amp;Database</source>
        <translation>&amp;База данни</translation>
    </message>
    <message>
        <source>&amp;Command</source>
        <translation>&amp;Команди</translation>
    </message>
    <message>
        <source>&amp;Receiver</source>
        <translation>&amp;Приемник</translation>
    </message>
    <message>
        <source>&amp;Tools</source>
        <translation>&amp;Инструменти</translation>
    </message>
    <message>
        <source>&amp;Window</source>
        <translation>&amp;Прозорец</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>П&amp;омощ</translation>
    </message>
    <message>
        <source>All</source>
        <translation>Всички</translation>
    </message>
    <message>
        <source>Data</source>
        <translation>Данни</translation>
    </message>
    <message>
        <source>Close Serial Port Connection</source>
        <translation>Затваряне на връзката през сериен порт</translation>
    </message>
    <message>
        <source>Close TCP/IP Connection</source>
        <translation>Затваряне на TCP/IP връзката</translation>
    </message>
    <message>
        <source>version</source>
        <translation>версия</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Затвори</translation>
    </message>
</context>
</TS>
