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
        <source>The database is unavailable:</source>
        <translation>Базата данни е недостъпна:</translation>
    </message>
    <message>
        <source>Calls are kept and will be stored when it is back.</source>
        <translation>Разговорите се пазят и ще бъдат записани, когато тя се върне.</translation>
    </message>
    <message>
        <source>The database is back. Calls stored: </source>
        <translation>Базата данни отново е достъпна. Записани разговори: </translation>
    </message>
    <message>
        <source>Calls left in the day file for the next start: </source>
        <translation>Разговори, оставени в дневния файл за следващото стартиране: </translation>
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
        <source>You can "Clear all data" from the Tools menu.</source>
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
        <source>After you press "Yes" all data will be deleted from the database.</source>
        <translation>След като натиснете „Да“, всички данни ще бъдат изтрити от базата данни.</translation>
    </message>
    <message>
        <source>Applying and saving settings...</source>
        <translation>Прилагане и запис на настройките...</translation>
    </message>
    <message>
        <source>Please, enter a valid port name</source>
        <translation>Моля, въведете валидно име на порт</translation>
    </message>
    <message>
        <source>Please, enter a valid baud rate.</source>
        <translation>Моля, въведете валидна скорост (baud).</translation>
    </message>
    <message>
        <source>Please, enter a valid port name for modem.</source>
        <translation>Моля, въведете валидно име на порт за модема.</translation>
    </message>
    <message>
        <source>Please, enter a valid port name for terminal.</source>
        <translation>Моля, въведете валидно име на порт за терминала.</translation>
    </message>
    <message>
        <source>Please, enter a valid port name for receiver.</source>
        <translation>Моля, въведете валидно име на порт за приемника.</translation>
    </message>
    <message>
        <source>Please, enter a valid baud rate. for modem.</source>
        <translation>Моля, въведете валидна скорост (baud) за модема.</translation>
    </message>
    <message>
        <source>Please, enter a valid baud rate. for terminal.</source>
        <translation>Моля, въведете валидна скорост (baud) за терминала.</translation>
    </message>
    <message>
        <source>Please, enter a valid baud rate. for receiver.</source>
        <translation>Моля, въведете валидна скорост (baud) за приемника.</translation>
    </message>
    <message>
        <source>Loading commands...</source>
        <translation>Зареждане на командите...</translation>
    </message>
    <message>
        <source>Loading command queues...</source>
        <translation>Зареждане на опашките с команди...</translation>
    </message>
    <message>
        <source>Clearing command queue...</source>
        <translation>Изчистване на опашката с команди...</translation>
    </message>
    <message>
        <source>Checking limits...</source>
        <translation>Проверка на лимитите...</translation>
    </message>
    <message>
        <source>Loading extensions...</source>
        <translation>Зареждане на вътрешните номера...</translation>
    </message>
    <message>
        <source>Loading codes...</source>
        <translation>Зареждане на кодовете...</translation>
    </message>
    <message>
        <source>Building archive...</source>
        <translation>Създаване на архив...</translation>
    </message>
    <message>
        <source>Importing archive...</source>
        <translation>Внасяне на архив...</translation>
    </message>
    <message>
        <source>Counting calls...</source>
        <translation>Преброяване на разговорите...</translation>
    </message>
    <message>
        <source>Writing...</source>
        <translation>Записване...</translation>
    </message>
    <message>
        <source>Flushing...</source>
        <translation>Запис на диска...</translation>
    </message>
    <message>
        <source>Deleting from database...</source>
        <translation>Изтриване от базата данни...</translation>
    </message>
    <message>
        <source>Verifying...</source>
        <translation>Проверка...</translation>
    </message>
    <message>
        <source>Validating...</source>
        <translation>Проверка на архива...</translation>
    </message>
    <message>
        <source>extensions and pin codes...</source>
        <translation>вътрешни номера и ПИН кодове...</translation>
    </message>
    <message>
        <source>Reading...</source>
        <translation>Четене...</translation>
    </message>
    <message>
        <source>Finalizing...</source>
        <translation>Завършване...</translation>
    </message>
    <message>
        <source>Rollback...</source>
        <translation>Отмяна...</translation>
    </message>
    <message>
        <source>Cleanup...</source>
        <translation>Почистване...</translation>
    </message>
    <message>
        <source>Invalid value in archive.</source>
        <translation>Невалидна стойност в архива.</translation>
    </message>
    <message>
        <source>The calls in this archive do not match its totals.</source>
        <translation>Разговорите в този архив не съответстват на общите му суми.</translation>
    </message>
    <message>
        <source>This archive was changed after it was created.</source>
        <translation>Този архив е променян след създаването си.</translation>
    </message>
    <message>
        <source>Jan</source>
        <translation>яну</translation>
    </message>
    <message>
        <source>Feb</source>
        <translation>фев</translation>
    </message>
    <message>
        <source>Mar</source>
        <translation>март</translation>
    </message>
    <message>
        <source>Apr</source>
        <translation>апр</translation>
    </message>
    <message>
        <source>May</source>
        <translation>май</translation>
    </message>
    <message>
        <source>Jun</source>
        <translation>юни</translation>
    </message>
    <message>
        <source>Jul</source>
        <translation>юли</translation>
    </message>
    <message>
        <source>Aug</source>
        <translation>авг</translation>
    </message>
    <message>
        <source>Sep</source>
        <translation>сеп</translation>
    </message>
    <message>
        <source>Oct</source>
        <translation>окт</translation>
    </message>
    <message>
        <source>Nov</source>
        <translation>ное</translation>
    </message>
    <message>
        <source>Dec</source>
        <translation>дек</translation>
    </message>
    <message>
        <source>The installation file cannot be read, so the program stops and leaves it as it is (it holds the database password and the key of the stored passwords). Give the program's user read access to it: </source>
        <translation>Инсталационният файл не може да бъде прочетен, затова програмата спира и го оставя непроменен (в него са паролата за базата данни и ключът на съхранените пароли). Дайте на потребителя на програмата право да го чете: </translation>
    </message>
    <message>
        <source>Low free space on the disk of the installation, in MB: </source>
        <translation>Малко свободно място на диска на инсталацията, в MB: </translation>
    </message>
    <message>
        <source>From: </source>
        <translation>От: </translation>
    </message>
    <message>
        <source>Silent one from: </source>
        <translation>Мълчащата от: </translation>
    </message>
    <message>
        <source>New one from: </source>
        <translation>Новата от: </translation>
    </message>
    <message>
        <source>Address: </source>
        <translation>Адрес: </translation>
    </message>
    <message>
        <source>Left out of the allowed hosts (neither an address nor a network): </source>
        <translation>Пропуснат от разрешените адреси (нито адрес, нито мрежа): </translation>
    </message>
    <message>
        <source>Left out of the allowed hosts (prefix longer than the address): </source>
        <translation>Пропуснат от разрешените адреси (префикс, по-дълъг от адреса): </translation>
    </message>
    <message>
        <source>TCP/IP connection refused: not an allowed host.</source>
        <translation>TCP/IP връзката е отказана: адресът не е разрешен.</translation>
    </message>
    <message>
        <source>TCP/IP connection refused: every connection is taken.</source>
        <translation>TCP/IP връзката е отказана: всички връзки са заети.</translation>
    </message>
    <message>
        <source>TCP/IP connection replaced: it was the one silent longest.</source>
        <translation>TCP/IP връзката е заменена: тя мълчеше най-дълго.</translation>
    </message>
    <message>
        <source>TCP/IP receiver listens on every interface: its address is not one of this computer's.</source>
        <translation>TCP/IP приемникът слуша на всички интерфейси: адресът му не е на този компютър.</translation>
    </message>
    <message>
        <source>Command refused: it holds a control character.</source>
        <translation>Командата е отказана: съдържа управляващ знак.</translation>
    </message>
    <message>
        <source>Моля, посочете къде се намира </source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Lines received in the last minute, none of them read as a call: </source>
        <translation>Получени редове през последната минута, нито един прочетен като разговор: </translation>
    </message>
    <message>
        <source>Raw data format in force: </source>
        <translation>Формат на данните в сила: </translation>
    </message>
    <message>
        <source>Raw data format in force: the built-in default</source>
        <translation>Формат на данните в сила: вграденият по подразбиране</translation>
    </message>
    <message>
        <source>Raw data format in force: a format that is not in the list</source>
        <translation>Формат на данните в сила: формат, който не е в списъка</translation>
    </message>
    <message>
        <source>Choose the format this PBX prints: Tools, Setup Assistant..., or Tools, Raw data formats..., Match against file... on today's day file.</source>
        <translation>Изберете формата, който печата централата: Инструменти, Помощник за настройка..., или Инструменти, Формати на суровите данни..., Съпоставяне с файл... върху днешния дневен файл.</translation>
        <source>Report saved: </source>
        <translation>Справката е записана: </translation>
    </message>
    <message>
        <source>Exit is not allowed at this access level (see the Shutdown settings). Change the access level first: Tools, Access Level...</source>
        <translation>Изходът не е разрешен на това ниво на достъп (вижте настройките за затваряне). Първо сменете нивото на достъп: Инструменти, Ниво на достъп...</translation>
    </message>
    <message>
        <source>The command is queued, but the modem command queue is halted: it waits until the queue is resumed (Command, Resume).</source>
        <translation>Командата е в опашката, но опашката с команди на модема е спряна: командата чака, докато опашката продължи (Команда, Продължи).</translation>
    </message>
    <message>
        <source>The command is queued, but the terminal command queue is halted: it waits until the queue is resumed (Command, Resume).</source>
        <translation>Командата е в опашката, но опашката с команди на терминала е спряна: командата чака, докато опашката продължи (Команда, Продължи).</translation>
    </message>
    <message>
        <source>The command is queued, but the modem and terminal command queues are halted: it waits until they are resumed (Command, Resume).</source>
        <translation>Командата е в опашката, но опашките с команди на модема и на терминала са спрени: командата чака, докато продължат (Команда, Продължи).</translation>
    </message>
    <message>
        <source>Alert: </source>
        <translation>Сигнал: </translation>
    </message>
    <message>
        <source>Alert rules in force: </source>
        <translation>Действащи правила за сигнали: </translation>
    </message>
    <message>
        <source>The alert rules could not be loaded: </source>
        <translation>Правилата за сигнали не можаха да се заредят: </translation>
    </message>
    <message>
        <source>The alert check is behind; calls stored without it: </source>
        <translation>Проверката за сигнали изостава; разговори, записани без нея: </translation>
    </message>
    <message>
        <source>An alert could not be stored: </source>
        <translation>Сигнал не можа да се запише: </translation>
    </message>
    <message>
        <source>Not blocked, automatic blocking is off: </source>
        <translation>Не е блокиран, автоматичното блокиране е изключено: </translation>
    </message>
    <message>
        <source>The mail queue could not be read: </source>
        <translation>Опашката с писма не можа да се прочете: </translation>
    </message>
    <message>
        <source>Mail cannot be sent (Settings, Mail): </source>
        <translation>Писмата не могат да се изпратят (Настройки, Поща): </translation>
    </message>
    <message>
        <source>Mail not sent: </source>
        <translation>Писмото не е изпратено: </translation>
    </message>
    <message>
        <source>Mail dropped after its last try: </source>
        <translation>Писмото е изоставено след последния опит: </translation>
    </message>
    <message>
        <source>The stored alert rules have errors; the rules in force stay.</source>
        <translation>Записаните правила за сигнали имат грешки; остават действащите правила.</translation>
    </message>
    <message>
        <source>The database is unavailable; alerts are kept until it is back.</source>
        <translation>Базата данни е недостъпна; сигналите се пазят, докато се върне.</translation>
    </message>
    <message>
        <source>The database is back; the alerts kept are written.</source>
        <translation>Базата данни се върна; запазените сигнали са записани.</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>At least</source>
        <translation>Поне</translation>
    </message>
    <message>
        <source>Between</source>
        <translation>Между</translation>
    </message>
    <message>
        <source>At most</source>
        <translation>Най-много</translation>
    </message>
    <message>
        <source>(stored)</source>
        <translation>(запазена)</translation>
    </message>
    <message>
        <source>(none)</source>
        <translation>(няма)</translation>
    </message>
    <message>
        <source>Type a new password to change it; leave empty to keep the stored one.</source>
        <translation>Въведете нова парола, за да я смените; оставете празно, за да остане запазената.</translation>
    </message>
    <message>
        <source>Cannot listen on port %1: %2</source>
        <translation>Не може да се слуша на порт %1: %2</translation>
    </message>
    <message>
        <source>Port %1 is free: the program can listen on it.</source>
        <translation>Порт %1 е свободен: програмата може да слуша на него.</translation>
    </message>
    <message>
        <source>Could not connect to %1:%2: %3</source>
        <translation>Няма връзка с %1:%2: %3</translation>
    </message>
    <message>
        <source>Connected to %1:%2.</source>
        <translation>Свързан с %1:%2.</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Грешка</translation>
    </message>
</context>
<context>
    <name>ReportChart</name>
    <message>
        <source>Traffic by hour</source>
        <translation>Трафик по часове</translation>
    </message>
    <message>
        <source>Traffic by day</source>
        <translation>Трафик по дни</translation>
    </message>
    <message>
        <source>Traffic by hour of the day</source>
        <translation>Трафик по час от денонощието</translation>
    </message>
    <message>
        <source>(busy hour %1: %2 Erl)</source>
        <translation>(натоварен час %1: %2 Ерл)</translation>
    </message>
    <message>
        <source>Calls</source>
        <translation>Разговори</translation>
    </message>
    <message>
        <source>Peak (trunks added up)</source>
        <translation>Връх (сбор по линии)</translation>
    </message>
    <message>
        <source>Peak</source>
        <translation>Връх</translation>
    </message>
    <message>
        <source>Erlang</source>
        <translation>Ерланг</translation>
    </message>
    <message>
        <source>Lines: peak, Erlang</source>
        <translation>Линии: връх, ерланг</translation>
    </message>
    <message>
        <source>(none)</source>
        <translation>(няма)</translation>
    </message>
    <message>
        <source>Others</source>
        <translation>Други</translation>
    </message>
    <message>
        <source>Calls and charge by day</source>
        <translation>Разговори и сума по дни</translation>
    </message>
    <message>
        <source>Charge</source>
        <translation>Сума</translation>
    </message>
</context>
<context>
    <name>ReportTexts</name>
    <message>
        <source>End date/time</source>
        <translation>Край</translation>
    </message>
    <message>
        <source>Duration</source>
        <translation>Продължителност</translation>
    </message>
    <message>
        <source>Start date/time</source>
        <translation>Начало</translation>
    </message>
    <message>
        <source>Phone number</source>
        <translation>Телефонен номер</translation>
    </message>
    <message>
        <source>Raw charge</source>
        <translation>Основна цена</translation>
    </message>
    <message>
        <source>VAT</source>
        <translation>ДДС</translation>
    </message>
    <message>
        <source>Charge</source>
        <translation>Цена</translation>
    </message>
    <message>
        <source>Ext.</source>
        <translation>Вътр.</translation>
    </message>
    <message>
        <source>Ext. name</source>
        <translation>Име на вътр.</translation>
    </message>
    <message>
        <source>Ext. group</source>
        <translation>Група на вътр.</translation>
    </message>
    <message>
        <source>Pin</source>
        <translation>ПИН</translation>
    </message>
    <message>
        <source>Pin owner</source>
        <translation>Притежател на ПИН</translation>
    </message>
    <message>
        <source>Pin group</source>
        <translation>Група на ПИН</translation>
    </message>
    <message>
        <source>Pulses</source>
        <translation>Импулси</translation>
    </message>
    <message>
        <source>Crt.</source>
        <translation>Вер.</translation>
    </message>
    <message>
        <source>Trk.</source>
        <translation>Лин.</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>Вид</translation>
    </message>
    <message>
        <source>Count</source>
        <translation>Брой</translation>
    </message>
    <message>
        <source>Total duration</source>
        <translation>Обща продължителност</translation>
    </message>
    <message>
        <source>Total raw charge</source>
        <translation>Обща цена без ДДС</translation>
    </message>
    <message>
        <source>Total VAT</source>
        <translation>Общо ДДС</translation>
    </message>
    <message>
        <source>Total charge</source>
        <translation>Обща цена</translation>
    </message>
    <message>
        <source>Total pulses</source>
        <translation>Общо импулси</translation>
    </message>
    <message>
        <source>Phone Number</source>
        <translation>Телефонен номер</translation>
    </message>
    <message>
        <source>Extension</source>
        <translation>Вътрешен номер</translation>
    </message>
    <message>
        <source>Ext. Group</source>
        <translation>Група на вътрешния</translation>
    </message>
    <message>
        <source>Pin Code</source>
        <translation>ПИН код</translation>
    </message>
    <message>
        <source>Pin Group</source>
        <translation>Група на ПИН кода</translation>
    </message>
    <message>
        <source>Circuit</source>
        <translation>Верига</translation>
    </message>
    <message>
        <source>Trunk</source>
        <translation>Линия</translation>
    </message>
    <message>
        <source>Call Type</source>
        <translation>Вид разговор</translation>
    </message>
    <message>
        <source>-</source>
        <translation>-</translation>
    </message>
    <message>
        <source>Totals:</source>
        <translation>Общо:</translation>
    </message>
    <message>
        <source>pls.</source>
        <translation>имп.</translation>
    </message>
    <message>
        <source>Period</source>
        <translation>Период</translation>
    </message>
    <message>
        <source>Calls</source>
        <translation>Разговори</translation>
    </message>
    <message>
        <source>Erlang</source>
        <translation>Ерланг</translation>
    </message>
    <message>
        <source>Peak</source>
        <translation>Връх</translation>
    </message>
</context>
<context>
    <name>TModuleWindows</name>
    <message>
        <source>Resume</source>
        <translation>Продължи</translation>
    </message>
    <message>
        <source>Halt</source>
        <translation>Спри</translation>
    </message>
    <message>
        <source>Extensions...</source>
        <translation>Вътрешни номера...</translation>
    </message>
    <message>
        <source>View/Edit extensions...</source>
        <translation>Преглед/редакция на вътрешните номера...</translation>
    </message>
    <message>
        <source>Personal codes...</source>
        <translation>Лични кодове...</translation>
    </message>
    <message>
        <source>View/Edit personal codes...</source>
        <translation>Преглед/редакция на личните кодове...</translation>
    </message>
    <message>
        <source>Tariffs...</source>
        <translation>Тарифи...</translation>
    </message>
    <message>
        <source>View/Edit tariff rules...</source>
        <translation>Преглед/редакция на тарифните правила...</translation>
    </message>
    <message>
        <source>Archives...</source>
        <translation>Архиви...</translation>
    </message>
    <message>
        <source>Create and import archives.</source>
        <translation>Създаване и внасяне на архиви.</translation>
    </message>
    <message>
        <source>Raw data formats...</source>
        <translation>Формати на суровите данни...</translation>
    </message>
    <message>
        <source>Teach Dialtrove the format of the data received from the PBX.</source>
        <translation>Научете Dialtrove на формата на данните, получавани от централата.</translation>
    </message>
    <message>
        <source>Halt/resume processing of modem command queue.</source>
        <translation>Спиране/продължаване на опашката с команди на модема.</translation>
    </message>
    <message>
        <source>Calls...</source>
        <translation>Разговори...</translation>
    </message>
    <message>
        <source>Call reports - view, print, export...</source>
        <translation>Справки за разговорите - преглед, печат, износ...</translation>
    </message>
    <message>
        <source>Send Manually...</source>
        <translation>Ръчно изпращане...</translation>
    </message>
    <message>
        <source>Execute a command manually.</source>
        <translation>Ръчно изпълнение на команда.</translation>
    </message>
    <message>
        <source>View Queue</source>
        <translation>Преглед на опашката</translation>
    </message>
    <message>
        <source>View command queue.</source>
        <translation>Преглед на опашката с команди.</translation>
    </message>
    <message>
        <source>Settings...</source>
        <translation>Настройки...</translation>
    </message>
    <message>
        <source>General settings</source>
        <translation>Общи настройки</translation>
    </message>
    <message>
        <source>Advanced Settings...</source>
        <translation>Разширени настройки...</translation>
    </message>
    <message>
        <source>Modem, receiver and communication ports settings.</source>
        <translation>Настройки на модема, приемника и комуникационните портове.</translation>
    </message>
    <message>
        <source>Halt/resume processing of terminal command queue.</source>
        <translation>Спиране/продължаване на опашката с команди на терминала.</translation>
    </message>
    <message>
        <source>Scheduled Reports...</source>
        <translation>Отчети по график...</translation>
    </message>
    <message>
        <source>Reports made on their own and sent by mail or to a folder.</source>
        <translation>Отчети, които се правят сами и се изпращат по пощата или в папка.</translation>
        <source>Resume the modem command queue (halted now).</source>
        <translation>Продължаване на опашката с команди на модема (сега е спряна).</translation>
    </message>
    <message>
        <source>Halt the modem command queue (running now).</source>
        <translation>Спиране на опашката с команди на модема (сега работи).</translation>
    </message>
    <message>
        <source>Resume the terminal command queue (halted now).</source>
        <translation>Продължаване на опашката с команди на терминала (сега е спряна).</translation>
    </message>
    <message>
        <source>Halt the terminal command queue (running now).</source>
        <translation>Спиране на опашката с команди на терминала (сега работи).</translation>
    </message>
    <message>
        <source>Alerts...</source>
        <translation>Сигнали...</translation>
    </message>
    <message>
        <source>Alert rules and the alerts they fired.</source>
        <translation>Правила за сигнали и подадените сигнали.</translation>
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
    <name>app::TArchivesPage</name>
    <message>
        <source>Enable automatic archiving.</source>
        <translation>Автоматично архивиране.</translation>
    </message>
    <message>
        <source>Archive period:</source>
        <translation>Период на архива:</translation>
    </message>
    <message>
        <source>Keep data for last:</source>
        <translation>Данните се пазят за последните:</translation>
    </message>
    <message>
        <source>Next archive on:</source>
        <translation>Следващ архив на:</translation>
    </message>
    <message>
        <source> Next archive will span the following interval: </source>
        <translation> Следващият архив ще обхване периода: </translation>
    </message>
    <message>
        <source>Archives</source>
        <translation>Архиви</translation>
    </message>
</context>
<context>
    <name>app::TChargeAndBlockPage</name>
    <message>
        <source> Charge Extension: </source>
        <translation> Таксуване на вътрешен номер: </translation>
    </message>
    <message>
        <source>Never</source>
        <translation>Никога</translation>
    </message>
    <message>
        <source>When no code is used</source>
        <translation>Когато не е използван код</translation>
    </message>
    <message>
        <source>Always</source>
        <translation>Винаги</translation>
    </message>
    <message>
        <source>Automatic Extension Blocking</source>
        <translation>Автоматично блокиране на вътрешни номера</translation>
    </message>
    <message>
        <source> Charge Code: </source>
        <translation> Таксуване на код: </translation>
    </message>
    <message>
        <source>Automatic Code Blocking</source>
        <translation>Автоматично блокиране на кодове</translation>
    </message>
    <message>
        <source> PBX Type </source>
        <translation> Вид централа </translation>
    </message>
    <message>
        <source>Definity</source>
        <translation>Definity</translation>
    </message>
    <message>
        <source>Siemens</source>
        <translation>Siemens</translation>
    </message>
    <message>
        <source>VAT:</source>
        <translation>ДДС:</translation>
    </message>
    <message>
        <source>Charge &amp;&amp; Block</source>
        <translation>Таксуване и блокиране</translation>
    </message>
</context>
<context>
    <name>app::TDefinityPage</name>
    <message>
        <source>Username:</source>
        <translation>Потребител:</translation>
    </message>
    <message>
        <source>Password:</source>
        <translation>Парола:</translation>
    </message>
    <message>
        <source>Blocking COR:</source>
        <translation>COR за блокиране:</translation>
    </message>
    <message>
        <source>Default un- blocking COR:</source>
        <translation>COR за деблокиране по подразбиране:</translation>
    </message>
    <message>
        <source>Connect:</source>
        <translation>Свързване:</translation>
    </message>
    <message>
        <source>Login/Init:</source>
        <translation>Вход/начало:</translation>
    </message>
    <message>
        <source>Command:</source>
        <translation>Команда:</translation>
    </message>
    <message>
        <source> Control Strings </source>
        <translation> Управляващи низове </translation>
    </message>
    <message>
        <source>Blocking and unblocking of PIN codes
is achieved through changing their
CORs (Codes of Restriction)</source>
        <translation>ПИН кодовете се блокират и деблокират
чрез смяна на техните
COR (кодове за ограничение)</translation>
    </message>
    <message>
        <source> Response Delays (ms) </source>
        <translation> Закъснения на отговорите (ms) </translation>
    </message>
    <message>
        <source>General Settings</source>
        <translation>Общи настройки</translation>
    </message>
    <message>
        <source>Serial Interface</source>
        <translation>Сериен интерфейс</translation>
    </message>
    <message>
        <source>Definity Terminal</source>
        <translation>Терминал Definity</translation>
    </message>
</context>
<context>
    <name>app::TDlgFormAdvancedSettings</name>
    <message>
        <source>Advanced Settings</source>
        <translation>Разширени настройки</translation>
    </message>
</context>
<context>
    <name>app::TDlgFormSettings</name>
    <message>
        <source>Settings</source>
        <translation>Настройки</translation>
    </message>
</context>
<context>
    <name>app::TLanguagePage</name>
    <message>
        <source> Program interface language: </source>
        <translation> Език на програмата: </translation>
    </message>
    <message>
        <source>Language will not change until the program is restarted.</source>
        <translation>Езикът се сменя след повторно стартиране на програмата.</translation>
    </message>
</context>
<context>
    <name>app::TModemPage</name>
    <message>
        <source>Block extension:</source>
        <translation>Блокиране на вътрешен номер:</translation>
    </message>
    <message>
        <source>Unblock extension:</source>
        <translation>Деблокиране на вътрешен номер:</translation>
    </message>
    <message>
        <source>Block PIN code:</source>
        <translation>Блокиране на ПИН код:</translation>
    </message>
    <message>
        <source>Unblock PIN code:</source>
        <translation>Деблокиране на ПИН код:</translation>
    </message>
    <message>
        <source>Log in through terminal (Definity only).</source>
        <translation>Вход през терминала (само Definity).</translation>
    </message>
    <message>
        <source>Use modem commands.</source>
        <translation>Чрез команди на модема.</translation>
    </message>
    <message>
        <source> Commands: </source>
        <translation> Команди: </translation>
    </message>
    <message>
        <source>* Use the 'n' letter to denote the place where the extension or PIN code number should appear e.g.: 12,3n,4</source>
        <translation>* Буквата 'n' отбелязва мястото на вътрешния номер или ПИН кода, напр.: 12,3n,4</translation>
    </message>
    <message>
        <source> PIN code (un)blocking approach: </source>
        <translation> Начин на (де)блокиране на ПИН кодове: </translation>
    </message>
    <message>
        <source>Block/Unblock Commands</source>
        <translation>Команди за блокиране/деблокиране</translation>
    </message>
    <message>
        <source>Serial Interface</source>
        <translation>Сериен интерфейс</translation>
    </message>
    <message>
        <source>Confirmation:</source>
        <translation>Потвърждение:</translation>
    </message>
    <message>
        <source>Success:</source>
        <translation>Успех:</translation>
    </message>
    <message>
        <source>Failure:</source>
        <translation>Неуспех:</translation>
    </message>
    <message>
        <source>Reserved:</source>
        <translation>Резервирано:</translation>
    </message>
    <message>
        <source>Init:</source>
        <translation>Начало:</translation>
    </message>
    <message>
        <source>Send:</source>
        <translation>Изпращане:</translation>
    </message>
    <message>
        <source>Stop:</source>
        <translation>Спиране:</translation>
    </message>
    <message>
        <source>Recover:</source>
        <translation>Възстановяване:</translation>
    </message>
    <message>
        <source>Connect:</source>
        <translation>Свързване:</translation>
    </message>
    <message>
        <source>Answer:</source>
        <translation>Отговор:</translation>
    </message>
    <message>
        <source> Device Answers </source>
        <translation> Отговори на устройството </translation>
    </message>
    <message>
        <source> Control Strings </source>
        <translation> Управляващи низове </translation>
    </message>
    <message>
        <source> Response Delays (ms) </source>
        <translation> Закъснения на отговорите (ms) </translation>
    </message>
    <message>
        <source>Subtle Settings</source>
        <translation>Фини настройки</translation>
    </message>
    <message>
        <source>Modem</source>
        <translation>Модем</translation>
    </message>
</context>
<context>
    <name>app::TProgramRolePage</name>
    <message>
        <source> Program role: </source>
        <translation> Роля на програмата: </translation>
    </message>
    <message>
        <source>Receiver (primary)</source>
        <translation>Приемник (основна)</translation>
    </message>
    <message>
        <source>Reporter (secondary)</source>
        <translation>Справки (вторична)</translation>
    </message>
    <message>
        <source>The receiver role can receive data directly from the PBX. It cannot import archives that are not exported from the same database and cannot clear the database.

The reporter role cannot receive data directly but only through importing archives exported from other databases. It can also clear the database.</source>
        <translation>Ролята "приемник" получава данни направо от централата. Тя не може да внася архиви, изнесени от друга база данни, и не може да изчиства базата данни.

Ролята "справки" не получава данни направо, а само чрез внасяне на архиви, изнесени от други бази данни. Тя може и да изчиства базата данни.</translation>
    </message>
    <message>
        <source>Program Role</source>
        <translation>Роля на програмата</translation>
    </message>
</context>
<context>
    <name>app::TReceiverPage</name>
    <message>
        <source>Serial Interface</source>
        <translation>Сериен интерфейс</translation>
    </message>
    <message>
        <source>TCP/IP Interface</source>
        <translation>TCP/IP интерфейс</translation>
    </message>
    <message>
        <source>Buffer</source>
        <translation>Буфер</translation>
    </message>
    <message>
        <source>Stability</source>
        <translation>Стабилност</translation>
    </message>
    <message>
        <source>Receiver</source>
        <translation>Приемник</translation>
    </message>
    <message>
        <source>max.</source>
        <translation>макс.</translation>
    </message>
    <message>
        <source>Connections:</source>
        <translation>Връзки:</translation>
    </message>
    <message>
        <source>IP Address:</source>
        <translation>IP адрес:</translation>
    </message>
    <message>
        <source>Port:</source>
        <translation>Порт:</translation>
    </message>
    <message>
        <source>Server (The PBX connects to it)</source>
        <translation>Сървър (централата се свързва към него)</translation>
    </message>
    <message>
        <source>Client (Connects to the PBX)</source>
        <translation>Клиент (свързва се към централата)</translation>
    </message>
    <message>
        <source>Test connection</source>
        <translation>Проверка на връзката</translation>
    </message>
    <message>
        <source> Server settings </source>
        <translation> Настройки на сървъра </translation>
    </message>
    <message>
        <source> Application acts as a </source>
        <translation> Програмата работи като </translation>
    </message>
    <message>
        <source> KBytes.</source>
        <translation> KB.</translation>
    </message>
    <message>
        <source> calls.</source>
        <translation> разговора.</translation>
    </message>
    <message>
        <source>Pause receiver when buffer grows above:</source>
        <translation>Пауза на приемника, когато буферът надхвърли:</translation>
    </message>
    <message>
        <source>Resume receiver when buffer drops below:</source>
        <translation>Приемникът продължава, когато буферът спадне под:</translation>
    </message>
    <message>
        <source>Maximum data before writing to database:</source>
        <translation>Най-много данни преди запис в базата:</translation>
    </message>
    <message>
        <source>Maximum delay before writing to database:</source>
        <translation>Най-голямо забавяне преди запис в базата:</translation>
    </message>
    <message>
        <source> Input buffer settings </source>
        <translation> Настройки на входния буфер </translation>
    </message>
    <message>
        <source> Deferred database access </source>
        <translation> Отложен запис в базата данни </translation>
    </message>
    <message>
        <source>Adjust system time when PBX sends its own time.</source>
        <translation>Сверяване на системния часовник по часа на централата.</translation>
    </message>
    <message>
        <source>Restart receiver after</source>
        <translation>Рестартиране на приемника след</translation>
    </message>
    <message>
        <source>of inactivity.</source>
        <translation>бездействие.</translation>
    </message>
    <message>
        <source>Pause receiver while creating/importing archives.</source>
        <translation>Пауза на приемника при създаване/внасяне на архиви.</translation>
    </message>
    <message>
        <source>anyone</source>
        <translation>всеки</translation>
    </message>
    <message>
        <source>Addresses and networks separated by commas, e.g. 192.168.1.20, 10.1.0.0/16, fd00::/8. Empty: anyone may connect.</source>
        <translation>Адреси и мрежи, разделени със запетаи, напр. 192.168.1.20, 10.1.0.0/16, fd00::/8. Празно: всеки може да се свърже.</translation>
    </message>
    <message>
        <source>Allowed hosts:</source>
        <translation>Разрешени адреси:</translation>
    </message>
    <message>
        <source>Anyone may connect.</source>
        <translation>Всеки може да се свърже.</translation>
    </message>
    <message>
        <source>Only these hosts may connect.</source>
        <translation>Само тези адреси могат да се свържат.</translation>
    </message>
    <message>
        <source> MB</source>
        <translation> MB</translation>
    </message>
    <message>
        <source>No limit</source>
        <translation>Без ограничение</translation>
    </message>
    <message>
        <source>Never</source>
        <translation>Никога</translation>
    </message>
    <message>
        <source>Most unrecognised data kept a day (invalid.txt):</source>
        <translation>Най-много неразпознати данни за ден (invalid.txt):</translation>
    </message>
    <message>
        <source>Warn when free disk space drops below:</source>
        <translation>Предупреждение при свободно място на диска под:</translation>
    </message>
    <message>
        <source> Files and disk </source>
        <translation> Файлове и диск </translation>
    </message>
    <message>
        <source>Please, correct the allowed hosts for receiver:</source>
        <translation>Моля, поправете разрешените адреси за приемника:</translation>
    </message>
    <message>
        <source> s.</source>
        <translation> сек.</translation>
    </message>
    <message>
        <source>never</source>
        <translation>никога</translation>
    </message>
    <message>
        <source>When every connection is taken, a new one from an allowed host replaces the connection that has been silent at least this long (a PBX that restarted without closing its connection).</source>
        <translation>Когато всички връзки са заети, нова връзка от разрешен адрес заменя връзката, която мълчи поне толкова дълго (централа, рестартирала без да затвори връзката си).</translation>
    </message>
    <message>
        <source>Replace a silent connection after:</source>
        <translation>Замяна на мълчаща връзка след:</translation>
    </message>
    <message>
        <source>%1 has a prefix longer than its address (at most /%2).</source>
        <translation>%1 има префикс, по-дълъг от адреса (най-много /%2).</translation>
    </message>
    <message>
        <source>%1 is neither an address nor a network.</source>
        <translation>%1 не е нито адрес, нито мрежа.</translation>
    </message>
    <message>
        <source>every interface</source>
        <translation>всички интерфейси</translation>
    </message>
    <message>
        <source>The address of this computer to listen on; empty: every interface.</source>
        <translation>Адресът на този компютър, на който да се слуша; празно: всички интерфейси.</translation>
    </message>
    <message>
        <source>The PBX's address.</source>
        <translation>Адресът на централата.</translation>
    </message>
</context>
<context>
    <name>app::TReportsPage</name>
    <message>
        <source> Custom Date/Time Format </source>
        <translation> Собствен формат на дата/час </translation>
    </message>
    <message>
        <source>Leave empty to use default.
  
Examples:
  yyyy-mm-dd hh-nn-ss - sql date/time
  dd.mmm.yyyy - long date only</source>
        <translation>Оставете празно за формата по подразбиране.
  
Примери:
  yyyy-mm-dd hh-nn-ss - SQL дата/час
  dd.mmm.yyyy - само дълга дата</translation>
    </message>
    <message>
        <source> Custom Time Span Format </source>
        <translation> Собствен формат на продължителност </translation>
    </message>
    <message>
        <source>Leave empty to use smart format (2m,47s)
  
Examples:
  hh:nn:ss - classic time
  s - number of seconds</source>
        <translation>Оставете празно за кратък формат (2m,47s)
  
Примери:
  hh:nn:ss - обикновен час
  s - брой секунди</translation>
    </message>
    <message>
        <source>Format Characters:
  y = year
  m = month
  d = day
  h = hour
  n = minute
  s = second</source>
        <translation>Знаци на формата:
  y = година
  m = месец
  d = ден
  h = час
  n = минута
  s = секунда</translation>
    </message>
    <message>
        <source>* Changes will take effect after the report interface is restarted.</source>
        <translation>* Промените влизат в сила след повторно отваряне на справките.</translation>
    </message>
    <message>
        <source>Custom Formats</source>
        <translation>Собствени формати</translation>
    </message>
    <message>
        <source>Report interface startup.</source>
        <translation>Отваряне на справките.</translation>
    </message>
    <message>
        <source>Changing report type.</source>
        <translation>Смяна на вида справка.</translation>
    </message>
    <message>
        <source>Switching details and totals.</source>
        <translation>Превключване между подробности и общи суми.</translation>
    </message>
    <message>
        <source>Print preview or export.</source>
        <translation>Преглед за печат или износ.</translation>
    </message>
    <message>
        <source> Auto refresh report on </source>
        <translation> Автоматично обновяване на справката при </translation>
    </message>
    <message>
        <source>Auto Refresh</source>
        <translation>Автоматично обновяване</translation>
    </message>
    <message>
        <source>Reports</source>
        <translation>Справки</translation>
    </message>
    <message>
        <source>The system's currency format</source>
        <translation>Валутният формат на системата</translation>
    </message>
    <message>
        <source>Decimals:</source>
        <translation>Знаци след запетаята:</translation>
    </message>
    <message>
        <source>Currency symbol:</source>
        <translation>Символ на валутата:</translation>
    </message>
    <message>
        <source> Money </source>
        <translation> Пари </translation>
    </message>
    <message>
        <source>Example: %1</source>
        <translation>Пример: %1</translation>
    </message>
</context>
<context>
    <name>app::TSerialPortFields</name>
    <message>
        <source>None</source>
        <translation>Няма</translation>
    </message>
    <message>
        <source>Odd</source>
        <translation>Нечетна</translation>
    </message>
    <message>
        <source>Even</source>
        <translation>Четна</translation>
    </message>
    <message>
        <source>Mark</source>
        <translation>Маркер</translation>
    </message>
    <message>
        <source>Space</source>
        <translation>Интервал</translation>
    </message>
    <message>
        <source>None but RTS on</source>
        <translation>Няма, но RTS включен</translation>
    </message>
    <message>
        <source>RTS/CTS</source>
        <translation>RTS/CTS</translation>
    </message>
    <message>
        <source>XON/XOFF</source>
        <translation>XON/XOFF</translation>
    </message>
    <message>
        <source>Standard</source>
        <translation>Стандартно</translation>
    </message>
    <message>
        <source>Keep off</source>
        <translation>Изключено</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Да</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Не</translation>
    </message>
    <message>
        <source>Test connection</source>
        <translation>Проверка на връзката</translation>
    </message>
    <message>
        <source>Port name:</source>
        <translation>Име на порта:</translation>
    </message>
    <message>
        <source>Baud rate:</source>
        <translation>Скорост (baud):</translation>
    </message>
    <message>
        <source>Data bits:</source>
        <translation>Битове данни:</translation>
    </message>
    <message>
        <source>Parity:</source>
        <translation>Четност:</translation>
    </message>
    <message>
        <source>Stop bits:</source>
        <translation>Стоп битове:</translation>
    </message>
    <message>
        <source>Hardware flow:</source>
        <translation>Хардуерен контрол:</translation>
    </message>
    <message>
        <source>Software flow:</source>
        <translation>Софтуерен контрол:</translation>
    </message>
    <message>
        <source>DTR control:</source>
        <translation>Управление на DTR:</translation>
    </message>
    <message>
        <source>Device check:</source>
        <translation>Проверка на устройството:</translation>
    </message>
    <message>
        <source>Could not open %1: %2</source>
        <translation>%1 не може да се отвори: %2</translation>
    </message>
    <message>
        <source>%1 opened, but it refused the line settings: %2</source>
        <translation>%1 е отворен, но отказа настройките на линията: %2</translation>
    </message>
    <message>
        <source>%1 opened at %2 baud.</source>
        <translation>%1 е отворен при %2 baud.</translation>
    </message>
    <message>
        <source> A device answers on the status lines.</source>
        <translation> Устройство отговаря по линиите за състояние.</translation>
    </message>
    <message>
        <source> No device answers on the status lines.</source>
        <translation> Никое устройство не отговаря по линиите за състояние.</translation>
    </message>
</context>
<context>
    <name>app::TSettingsPage</name>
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
    <name>app::TShutdownPage</name>
    <message>
        <source> Allow shutdown by: </source>
        <translation> Затваряне разрешено за: </translation>
    </message>
    <message>
        <source>Anyone.</source>
        <translation>Всеки.</translation>
    </message>
    <message>
        <source>Admin and standard user.</source>
        <translation>Администратор и стандартен потребител.</translation>
    </message>
    <message>
        <source>Administrator only.</source>
        <translation>Само администратор.</translation>
    </message>
    <message>
        <source>Ask for shutdown confirmation.</source>
        <translation>Потвърждение при затваряне.</translation>
    </message>
    <message>
        <source>Shutdown</source>
        <translation>Затваряне</translation>
    </message>
</context>
<context>
    <name>app::TSiemensPage</name>
    <message>
        <source>IP Address:</source>
        <translation>IP адрес:</translation>
    </message>
    <message>
        <source>Port:</source>
        <translation>Порт:</translation>
    </message>
    <message>
        <source>Test connection</source>
        <translation>Проверка на връзката</translation>
    </message>
    <message>
        <source>Username:</source>
        <translation>Потребител:</translation>
    </message>
    <message>
        <source>Password:</source>
        <translation>Парола:</translation>
    </message>
    <message>
        <source>Max. list number:</source>
        <translation>Макс. номер на списък:</translation>
    </message>
    <message>
        <source>Connect:</source>
        <translation>Свързване:</translation>
    </message>
    <message>
        <source>Login/Init:</source>
        <translation>Вход/начало:</translation>
    </message>
    <message>
        <source>Command:</source>
        <translation>Команда:</translation>
    </message>
    <message>
        <source>List iteration:</source>
        <translation>Обхождане на списъци:</translation>
    </message>
    <message>
        <source> Control Strings </source>
        <translation> Управляващи низове </translation>
    </message>
    <message>
        <source>Blocking and unblocking of PIN codes is
achieved through assigning codes to PBX slots.</source>
        <translation>ПИН кодовете се блокират и деблокират
чрез разпределяне на кодовете в слотове на централата.</translation>
    </message>
    <message>
        <source> Response Delays (ms) </source>
        <translation> Закъснения на отговорите (ms) </translation>
    </message>
    <message>
        <source> The PBX acts as a TCP server at: </source>
        <translation> Централата е TCP сървър на адрес: </translation>
    </message>
    <message>
        <source>General Settings</source>
        <translation>Общи настройки</translation>
    </message>
    <message>
        <source>Siemens Terminal</source>
        <translation>Терминал Siemens</translation>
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
    <name>app::ui::THelpWindow</name>
    <message>
        <source>Dialtrove Help</source>
        <translation>Помощ за Dialtrove</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Назад</translation>
    </message>
    <message>
        <source>Forward</source>
        <translation>Напред</translation>
    </message>
    <message>
        <source>Contents</source>
        <translation>Съдържание</translation>
    </message>
    <message>
        <source>Open in browser</source>
        <translation>Отвори в браузъра</translation>
    </message>
    <message>
        <source>Open this page in the system's web browser.</source>
        <translation>Отваря тази страница в уеб браузъра на системата.</translation>
    </message>
    <message>
        <source>Search the manual</source>
        <translation>Търсене в ръководството</translation>
    </message>
    <message>
        <source>No page has these words.</source>
        <translation>Няма страница с тези думи.</translation>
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
    <message>
        <source>Help in the Web Browser...</source>
        <translation>Помощ в уеб браузъра...</translation>
    </message>
    <message>
        <source>Open the manual in the system's web browser.</source>
        <translation>Отваря ръководството в уеб браузъра на системата.</translation>
    </message>
</context>
<context>
    <name>app::ui::TSetupAssistant</name>
    <message>
        <source>Date and time</source>
        <translation>Дата и час</translation>
    </message>
    <message>
        <source>Duration</source>
        <translation>Продължителност</translation>
    </message>
    <message>
        <source>Number</source>
        <translation>Номер</translation>
    </message>
    <message>
        <source>Extension</source>
        <translation>Вътрешен номер</translation>
    </message>
    <message>
        <source>PIN code</source>
        <translation>ПИН код</translation>
    </message>
    <message>
        <source>Trunk</source>
        <translation>Линия</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>Тип</translation>
    </message>
    <message>
        <source>Charge</source>
        <translation>Сума</translation>
    </message>
    <message>
        <source>Welcome to Dialtrove</source>
        <translation>Добре дошли в Dialtrove</translation>
    </message>
    <message>
        <source>This assistant connects Dialtrove to your telephone exchange (PBX) and takes you to the first stored call:</source>
        <translation>Този помощник свързва Dialtrove с вашата телефонна централа и ви води до първия записан разговор:</translation>
    </message>
    <message>
        <source>1. The connection: the serial port or the TCP/IP address the PBX prints its call records to. You try it and see the lines the PBX sends.
2. The raw-data format: which layout the PBX prints. Dialtrove tries every format it knows on the lines received, or you write one.
3. The tariff that prices the calls.
4. The administrator password.
5. The first call: make a short call and see it stored.</source>
        <translation>1. Връзката: серийният порт или TCP/IP адресът, към който централата изпраща записите за разговорите. Изпробвате я и виждате редовете, които централата изпраща.
2. Форматът на данните: какви редове печата централата. Dialtrove изпробва всеки познат формат върху получените редове, или вие пишете свой.
3. Тарифата, която остойностява разговорите.
4. Паролата на администратора.
5. Първият разговор: провеждате кратък разговор и го виждате записан.</translation>
    </message>
    <message>
        <source>You can run the assistant again later under Tools, Setup Assistant...; every choice can also be changed in its own window.</source>
        <translation>Помощникът може да се пусне отново от Инструменти, Помощник за настройка...; всеки избор може да се промени и в собствения му прозорец.</translation>
    </message>
    <message>
        <source>Connection to the PBX</source>
        <translation>Връзка с централата</translation>
    </message>
    <message>
        <source>Where does the PBX send its call records? Choose, then "Test connection" and make a short call: its record should appear below.</source>
        <translation>Къде централата изпраща записите за разговорите? Изберете, натиснете "Проверка на връзката" и проведете кратък разговор: записът му трябва да се появи по-долу.</translation>
    </message>
    <message>
        <source>TCP/IP (network)</source>
        <translation>TCP/IP (мрежа)</translation>
    </message>
    <message>
        <source>Serial port</source>
        <translation>Сериен порт</translation>
    </message>
    <message>
        <source>The PBX connects to this computer (Dialtrove listens)</source>
        <translation>Централата се свързва с този компютър (Dialtrove слуша)</translation>
    </message>
    <message>
        <source>This computer connects to the PBX</source>
        <translation>Този компютър се свързва с централата</translation>
    </message>
    <message>
        <source>Mode:</source>
        <translation>Режим:</translation>
    </message>
    <message>
        <source>Port:</source>
        <translation>Порт:</translation>
    </message>
    <message>
        <source>Test connection</source>
        <translation>Проверка на връзката</translation>
    </message>
    <message>
        <source>Lines received:</source>
        <translation>Получени редове:</translation>
    </message>
    <message>
        <source>Address of this computer (empty: every one):</source>
        <translation>Адрес на този компютър (празно: всички):</translation>
    </message>
    <message>
        <source>Address of the PBX:</source>
        <translation>Адрес на централата:</translation>
    </message>
    <message>
        <source>Not tried yet.</source>
        <translation>Още не е проверена.</translation>
    </message>
    <message>
        <source>The serial port is open.</source>
        <translation>Серийният порт е отворен.</translation>
    </message>
    <message>
        <source>The serial port could not be opened: see the live log.</source>
        <translation>Серийният порт не може да се отвори: вижте дневника.</translation>
    </message>
    <message>
        <source>Listening on port %1; the PBX is connected.</source>
        <translation>Слуша на порт %1; централата е свързана.</translation>
    </message>
    <message>
        <source>Listening on port %1; waiting for the PBX to connect.</source>
        <translation>Слуша на порт %1; чака централата да се свърже.</translation>
    </message>
    <message>
        <source>Connected to the PBX.</source>
        <translation>Свързан с централата.</translation>
    </message>
    <message>
        <source>Connecting to the PBX...</source>
        <translation>Свързване с централата...</translation>
    </message>
    <message>
        <source>Lines received: %1.</source>
        <translation>Получени редове: %1.</translation>
    </message>
    <message>
        <source>No line received yet: make a short call.</source>
        <translation>Още няма получен ред: проведете кратък разговор.</translation>
    </message>
    <message>
        <source>Raw-data format</source>
        <translation>Формат на данните</translation>
    </message>
    <message>
        <source>Every format Dialtrove knows was tried on the lines received; the best is chosen. Check the fields it reads below, or write the format by hand.</source>
        <translation>Всеки познат на Dialtrove формат е изпробван върху получените редове; избран е най-добрият. Проверете полетата, които той чете, или напишете формата ръчно.</translation>
    </message>
    <message>
        <source>A known format:</source>
        <translation>Познат формат:</translation>
    </message>
    <message>
        <source>Written by hand:</source>
        <translation>Написан ръчно:</translation>
    </message>
    <message>
        <source>Lines read</source>
        <translation>Прочетени редове</translation>
    </message>
    <message>
        <source>Format</source>
        <translation>Формат</translation>
    </message>
    <message>
        <source>My PBX</source>
        <translation>Моята централа</translation>
    </message>
    <message>
        <source>for example (DAY:2)/(MONTH:2)/(YEAR:2) (HOUR:2):(MIN:2) (EXTENSION:5) (phone:20)\r\n</source>
        <translation>например (DAY:2)/(MONTH:2)/(YEAR:2) (HOUR:2):(MIN:2) (EXTENSION:5) (phone:20)\r\n</translation>
    </message>
    <message>
        <source>Language...</source>
        <translation>Езикът...</translation>
    </message>
    <message>
        <source>Name:</source>
        <translation>Име:</translation>
    </message>
    <message>
        <source>Format:</source>
        <translation>Формат:</translation>
    </message>
    <message>
        <source>The built-in default</source>
        <translation>Вграденият по подразбиране</translation>
    </message>
    <message>
        <source>Choose a format or write one.</source>
        <translation>Изберете формат или напишете свой.</translation>
    </message>
    <message>
        <source>This is not a valid format.</source>
        <translation>Това не е валиден формат.</translation>
    </message>
    <message>
        <source>This format reads no call from the lines received.</source>
        <translation>Този формат не прочита нито един разговор от получените редове.</translation>
    </message>
    <message>
        <source>Calls this format reads from the lines received: %1. Check the fields:</source>
        <translation>Разговори, които този формат прочита от получените редове: %1. Проверете полетата:</translation>
    </message>
    <message>
        <source>Tariff</source>
        <translation>Тарифа</translation>
    </message>
    <message>
        <source>The tariff script prices every call as it is stored.</source>
        <translation>Тарифата остойностява всеки разговор при записването му.</translation>
    </message>
    <message>
        <source>Keep the tariff in force</source>
        <translation>Запазване на действащата тарифа</translation>
    </message>
    <message>
        <source>Start from the template: an example rule to adapt under Database, Tariffs... (calls it does not match are stored unpriced)</source>
        <translation>Начало от образеца: примерно правило за нагласяне от База данни, Тарифи... (разговорите, които то не обхваща, се записват без цена)</translation>
    </message>
    <message>
        <source>Leave the tariff empty</source>
        <translation>Тарифата остава празна</translation>
    </message>
    <message>
        <source>Without a tariff every call is stored unpriced: its charge stays empty, reports show no money and no money limit is charged or blocked. Calls can be priced later with "Re-price" in the tariff window.</source>
        <translation>Без тарифа всеки разговор се записва без цена: сумата му остава празна, справките не показват пари и никой паричен лимит не се таксува или блокира. Разговорите могат да се остойностят по-късно с "Преизчисляване" в прозореца на тарифата.</translation>
    </message>
    <message>
        <source>Administrator password</source>
        <translation>Парола на администратора</translation>
    </message>
    <message>
        <source>The administrator level changes settings, formats and tariffs and may close the program. Choose its password; the standard user level keeps an empty one until you set it under Tools, Access Level...</source>
        <translation>Нивото на администратора променя настройки, формати и тарифи и може да затваря програмата. Изберете паролата му; нивото на стандартния потребител остава с празна парола, докато не я зададете от Инструменти, Ниво на достъп...</translation>
    </message>
    <message>
        <source>Current password:</source>
        <translation>Текуща парола:</translation>
    </message>
    <message>
        <source>New password:</source>
        <translation>Нова парола:</translation>
    </message>
    <message>
        <source>Confirm new password:</source>
        <translation>Потвърдете новата парола:</translation>
    </message>
    <message>
        <source>A password is set; leave the fields empty to keep it.</source>
        <translation>Има зададена парола; оставете полетата празни, за да я запазите.</translation>
    </message>
    <message>
        <source>Type the new password twice.</source>
        <translation>Въведете новата парола два пъти.</translation>
    </message>
    <message>
        <source>The two passwords differ.</source>
        <translation>Двете пароли се различават.</translation>
    </message>
    <message>
        <source>The password is stored when you go on.</source>
        <translation>Паролата се записва, когато продължите.</translation>
    </message>
    <message>
        <source>The first call</source>
        <translation>Първият разговор</translation>
    </message>
    <message>
        <source>Make a short call from any extension. When the PBX sends its record, Dialtrove reads, prices and stores it, and it is shown here.</source>
        <translation>Проведете кратък разговор от който и да е вътрешен номер. Когато централата изпрати записа му, Dialtrove го прочита, остойностява и записва, и той се показва тук.</translation>
    </message>
    <message>
        <source>Waiting for a call to be stored...</source>
        <translation>Чака се записване на разговор...</translation>
    </message>
    <message>
        <source>The first call is stored. Dialtrove is ready: press Finish.</source>
        <translation>Първият разговор е записан. Dialtrove е готов: натиснете Край.</translation>
    </message>
    <message>
        <source>The first call is stored, unpriced: no rule of the tariff matched it. Adapt the tariff under Database, Tariffs... and re-price. Press Finish.</source>
        <translation>Първият разговор е записан без цена: нито едно правило на тарифата не го обхваща. Нагласете тарифата от База данни, Тарифи... и преизчислете. Натиснете Край.</translation>
    </message>
    <message>
        <source>The call could not be read back: %1</source>
        <translation>Разговорът не може да се прочете обратно: %1</translation>
    </message>
    <message>
        <source>Setup Assistant</source>
        <translation>Помощник за настройка</translation>
    </message>
    <message>
        <source>Setup Assistant...</source>
        <translation>Помощник за настройка...</translation>
    </message>
    <message>
        <source>Connect the PBX, choose the format of its records and the tariff, and store the first call.</source>
        <translation>Свързване на централата, избор на формата на записите ѝ и на тарифата, и записване на първия разговор.</translation>
    </message>
    <message>
        <source>&lt; &amp;Back</source>
        <translation>&lt; &amp;Назад</translation>
    </message>
    <message>
        <source>&amp;Next &gt;</source>
        <translation>На&amp;пред &gt;</translation>
    </message>
    <message>
        <source>&amp;Finish</source>
        <translation>&amp;Край</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отказ</translation>
    </message>
</context>
<context>
    <name>app::ui::TStartPage</name>
    <message>
        <source>Dialtrove is locked. Choose Tools, Access Level... (F10) to see today's calls.</source>
        <translation>Dialtrove е заключен. Изберете Инструменти, Ниво на достъп... (F10), за да видите днешните разговори.</translation>
    </message>
    <message>
        <source>No call is stored yet. The setup assistant connects the PBX, chooses the format of its records and waits for the first call.</source>
        <translation>Още няма записан разговор. Помощникът за настройка свързва централата, избира формата на записите ѝ и чака първия разговор.</translation>
    </message>
    <message>
        <source>Setup Assistant...</source>
        <translation>Помощник за настройка...</translation>
    </message>
    <message>
        <source>Today</source>
        <translation>Днес</translation>
    </message>
    <message>
        <source>This month</source>
        <translation>Този месец</translation>
    </message>
    <message>
        <source>PBX line</source>
        <translation>Линия към централата</translation>
    </message>
    <message>
        <source>Top extensions this month</source>
        <translation>Най-много похарчили вътрешни номера този месец</translation>
    </message>
    <message>
        <source>Extension</source>
        <translation>Вътрешен номер</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Име</translation>
    </message>
    <message>
        <source>Calls</source>
        <translation>Разговори</translation>
    </message>
    <message>
        <source>Duration</source>
        <translation>Продължителност</translation>
    </message>
    <message>
        <source>Charge</source>
        <translation>Сума</translation>
    </message>
    <message>
        <source>Latest alerts</source>
        <translation>Последни известия</translation>
    </message>
    <message>
        <source>No alerts.</source>
        <translation>Няма известия.</translation>
    </message>
    <message>
        <source>Today by hour</source>
        <translation>Днес по часове</translation>
    </message>
    <message>
        <source>No calls today yet.</source>
        <translation>Днес още няма разговори.</translation>
    </message>
    <message>
        <source>The figures could not be read: %1</source>
        <translation>Числата не могат да се прочетат: %1</translation>
    </message>
    <message>
        <source>&lt;b&gt;%1&lt;/b&gt; calls&lt;br&gt;%2&lt;br&gt;charge &lt;b&gt;%3&lt;/b&gt;</source>
        <translation>&lt;b&gt;%1&lt;/b&gt; разговора&lt;br&gt;%2&lt;br&gt;сума &lt;b&gt;%3&lt;/b&gt;</translation>
    </message>
    <message>
        <source>%1 unpriced (no tariff matched)</source>
        <translation>%1 без цена (никое правило не ги обхваща)</translation>
    </message>
    <message>
        <source>Last call: %1</source>
        <translation>Последен разговор: %1</translation>
    </message>
    <message>
        <source>Last call: none yet</source>
        <translation>Последен разговор: още няма</translation>
    </message>
</context>
<context>
    <name>archive::TChildFormArchives</name>
    <message>
        <source>Archives</source>
        <translation>Архиви</translation>
    </message>
    <message>
        <source>Create archive...</source>
        <translation>Създай архив...</translation>
    </message>
    <message>
        <source>Create a new archive for a specified time interval.</source>
        <translation>Създаване на нов архив за зададен период.</translation>
    </message>
    <message>
        <source>Edit Comment</source>
        <translation>Редактирай коментара</translation>
    </message>
    <message>
        <source>Edit comment of selected archive.</source>
        <translation>Редактиране на коментара на избрания архив.</translation>
    </message>
    <message>
        <source>Delete record</source>
        <translation>Изтрий записа</translation>
    </message>
    <message>
        <source>Delete the history record for an imported archive.</source>
        <translation>Изтриване на записа в историята за внесен архив.</translation>
    </message>
    <message>
        <source>Import archive...</source>
        <translation>Внеси архив...</translation>
    </message>
    <message>
        <source>Search for the archive file and import it.</source>
        <translation>Намиране на архивния файл и внасянето му.</translation>
    </message>
    <message>
        <source>From:</source>
        <translation>От:</translation>
    </message>
    <message>
        <source>To (including):</source>
        <translation>До (включително):</translation>
    </message>
    <message>
        <source>Comment:</source>
        <translation>Коментар:</translation>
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
        <source>Delete entry for imported archive "%1"?</source>
        <translation>Да се изтрие ли записът за внесения архив "%1"?</translation>
    </message>
    <message>
        <source>Created on</source>
        <translation>Създаден на</translation>
    </message>
    <message>
        <source>Comment</source>
        <translation>Коментар</translation>
    </message>
    <message>
        <source>Imported on</source>
        <translation>Внесен на</translation>
    </message>
    <message>
        <source>From</source>
        <translation>От</translation>
    </message>
    <message>
        <source>To</source>
        <translation>До</translation>
    </message>
    <message>
        <source>Call count</source>
        <translation>Брой разговори</translation>
    </message>
    <message>
        <source>Total duration</source>
        <translation>Обща продължителност</translation>
    </message>
    <message>
        <source>Total raw charge</source>
        <translation>Обща цена без ДДС</translation>
    </message>
    <message>
        <source>Total VAT</source>
        <translation>Общо ДДС</translation>
    </message>
    <message>
        <source>Total charge</source>
        <translation>Обща цена</translation>
    </message>
    <message>
        <source>Total pulses</source>
        <translation>Общо импулси</translation>
    </message>
    <message>
        <source>Extensions</source>
        <translation>Вътрешни номера</translation>
    </message>
    <message>
        <source>Pin codes</source>
        <translation>ПИН кодове</translation>
    </message>
    <message>
        <source>Phone prefix</source>
        <translation>Телефонен префикс</translation>
    </message>
    <message>
        <source>Call type</source>
        <translation>Вид разговор</translation>
    </message>
    <message>
        <source>Circuit</source>
        <translation>Верига</translation>
    </message>
    <message>
        <source>Trunk</source>
        <translation>Линия</translation>
    </message>
    <message>
        <source>Charge filter</source>
        <translation>Филтър по цена</translation>
    </message>
    <message>
        <source>Duration filter</source>
        <translation>Филтър по продължителност</translation>
    </message>
    <message>
        <source>Pulses filter</source>
        <translation>Филтър по импулси</translation>
    </message>
</context>
<context>
    <name>archive::TFrameArchiverSetup</name>
    <message>
        <source>Interval:</source>
        <translation>Период:</translation>
    </message>
    <message>
        <source>Extensions:</source>
        <translation>Вътрешни номера:</translation>
    </message>
    <message>
        <source>Codes:</source>
        <translation>ПИН кодове:</translation>
    </message>
    <message>
        <source>Phone prefix:</source>
        <translation>Телефонен префикс:</translation>
    </message>
    <message>
        <source>Call type:</source>
        <translation>Вид разговор:</translation>
    </message>
    <message>
        <source>Circuit:</source>
        <translation>Верига:</translation>
    </message>
    <message>
        <source>Trunk:</source>
        <translation>Линия:</translation>
    </message>
    <message>
        <source>Charge:</source>
        <translation>Цена:</translation>
    </message>
    <message>
        <source>Duration:</source>
        <translation>Продължителност:</translation>
    </message>
    <message>
        <source>Pulses:</source>
        <translation>Импулси:</translation>
    </message>
    <message>
        <source>extensions</source>
        <translation>вътрешните номера</translation>
    </message>
    <message>
        <source>PIN codes</source>
        <translation>ПИН кодовете</translation>
    </message>
    <message>
        <source>phone prefix</source>
        <translation>телефонния префикс</translation>
    </message>
    <message>
        <source>call type</source>
        <translation>вида разговор</translation>
    </message>
    <message>
        <source>circuit</source>
        <translation>веригата</translation>
    </message>
    <message>
        <source>trunk</source>
        <translation>линията</translation>
    </message>
    <message>
        <source>charge</source>
        <translation>цената</translation>
    </message>
    <message>
        <source>duration</source>
        <translation>продължителността</translation>
    </message>
    <message>
        <source>pulses</source>
        <translation>импулсите</translation>
    </message>
    <message>
        <source>WARNING: Archived data will be deleted from the database!</source>
        <translation>ВНИМАНИЕ: Архивираните данни ще бъдат изтрити от базата данни!</translation>
    </message>
    <message>
        <source>Create archive...</source>
        <translation>Създай архив...</translation>
    </message>
    <message>
        <source>Archive exactly the calls of the report.</source>
        <translation>Архивиране точно на разговорите от справката.</translation>
    </message>
    <message>
        <source>Archive comment</source>
        <translation>Коментар на архива</translation>
    </message>
    <message>
        <source>The archiver selects calls by their end date/time.
Set "Apply interval to" to "End date/time." and refresh the report first.</source>
        <translation>Архиваторът избира разговорите по дата/час на края им.
Настройте „Периодът се отнася за“ на „Крайна дата/час.“ и първо обновете справката.</translation>
    </message>
    <message>
        <source>The %1 filter is too long to be kept in the archives history.
Choose fewer values or archive in several steps.</source>
        <translation>Филтърът по %1 е твърде дълъг, за да се запази в историята на архивите.
Изберете по-малко стойности или архивирайте на няколко стъпки.</translation>
    </message>
</context>
<context>
    <name>calls::TChildFormCallStringSchema</name>
    <message>
        <source>Raw Data Formats</source>
        <translation>Формати на суровите данни</translation>
    </message>
    <message>
        <source>In force: %1 (marked *** in the list).</source>
        <translation>В сила: %1 (отбелязан с *** в списъка).</translation>
    </message>
    <message>
        <source>In force: the built-in default format, which is not in the list. If no calls are stored, choose the format of your PBX and "Use selected schema", or run Tools, Setup Assistant...</source>
        <translation>В сила: вграденият формат по подразбиране, който не е в списъка. Ако не се записват разговори, изберете формата на вашата централа и "Използвай избраната схема", или пуснете Инструменти, Помощник за настройка...</translation>
    </message>
    <message>
        <source>In force: a format that is not in the list (it was changed or deleted here).</source>
        <translation>В сила: формат, който не е в списъка (променен или изтрит тук).</translation>
    </message>
</context>
<context>
    <name>calls::TFormatMatchDialog</name>
    <message>
        <source>Formats for %1</source>
        <translation>Формати за %1</translation>
    </message>
    <message>
        <source>The share of the file's first lines that each format reads, best first (lines tried: %1):</source>
        <translation>Дял от първите редове на файла, които всеки формат разчита, най-добрият отгоре (пробвани редове: %1):</translation>
    </message>
    <message>
        <source>Lines read</source>
        <translation>Разчетени редове</translation>
    </message>
    <message>
        <source>Format</source>
        <translation>Формат</translation>
    </message>
    <message>
        <source>(ready format, not in the list)</source>
        <translation>(готов формат, липсва в списъка)</translation>
    </message>
    <message>
        <source>Select</source>
        <translation>Избери</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Затвори</translation>
    </message>
</context>
<context>
    <name>calls::TFrameCallStringSchemaModifier</name>
    <message>
        <source>Name:</source>
        <translation>Име:</translation>
    </message>
    <message>
        <source>Schema:</source>
        <translation>Схема:</translation>
    </message>
    <message>
        <source>Use selected schema</source>
        <translation>Използвай избраната схема</translation>
    </message>
    <message>
        <source>Parse incoming call data using the selected schema.</source>
        <translation>Разчитане на входящите данни за разговори с избраната схема.</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Помощ</translation>
    </message>
    <message>
        <source>Language description.</source>
        <translation>Описание на езика.</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Име</translation>
    </message>
    <message>
        <source>Schema</source>
        <translation>Схема</translation>
    </message>
    <message>
        <source>Active</source>
        <translation>Активна</translation>
    </message>
    <message>
        <source>Raw Data Formats (Call String Schemas)</source>
        <translation>Формати на суровите данни (схеми на записите)</translation>
    </message>
    <message>
        <source>New schema</source>
        <translation>Нова схема</translation>
    </message>
    <message>
        <source>Edit schema</source>
        <translation>Редактиране на схема</translation>
    </message>
    <message>
        <source>Match against file...</source>
        <translation>Съпоставяне с файл...</translation>
    </message>
    <message>
        <source>Match</source>
        <translation>Съпостави</translation>
    </message>
    <message>
        <source>Try every format on the first lines of a day file and list them by the share of lines each reads.</source>
        <translation>Пробва всеки формат върху първите редове на дневен файл и ги подрежда по дела на редовете, които всеки разчита.</translation>
    </message>
    <message>
        <source>Match against file</source>
        <translation>Съпоставяне с файл</translation>
    </message>
    <message>
        <source>Day files (*.txt)|*.txt|All files (*)|*</source>
        <translation>Дневни файлове (*.txt)|*.txt|Всички файлове (*)|*</translation>
    </message>
    <message>
        <source>Cannot read %1: %2.</source>
        <translation>Файлът %1 не може да бъде прочетен: %2.</translation>
    </message>
    <message>
        <source>The file holds no lines to try.</source>
        <translation>Във файла няма редове, върху които да се пробват форматите.</translation>
    </message>
</context>
<context>
    <name>reports::TChildFormCallsInfo</name>
    <message>
        <source>Calls Report (Advanced Mode)</source>
        <translation>Справка за разговорите (разширен режим)</translation>
    </message>
    <message>
        <source>Loading all data... %1 rows</source>
        <translation>Зареждане на всички данни... %1 реда</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>Обнови</translation>
    </message>
    <message>
        <source>Preview &amp;&amp; Print...</source>
        <translation>Преглед и печат...</translation>
    </message>
    <message>
        <source>Export to TXT...</source>
        <translation>Износ в TXT...</translation>
    </message>
    <message>
        <source>Export to PDF...</source>
        <translation>Износ в PDF...</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отказ</translation>
    </message>
    <message>
        <source>Report</source>
        <translation>Справка</translation>
    </message>
    <message>
        <source>Interval</source>
        <translation>Период</translation>
    </message>
    <message>
        <source>Number</source>
        <translation>Номер</translation>
    </message>
    <message>
        <source>Description</source>
        <translation>Описание</translation>
    </message>
    <message>
        <source>Group</source>
        <translation>Група</translation>
    </message>
    <message>
        <source>Extensions</source>
        <translation>Вътрешни номера</translation>
    </message>
    <message>
        <source>PIN code</source>
        <translation>ПИН код</translation>
    </message>
    <message>
        <source>Owner</source>
        <translation>Собственик</translation>
    </message>
    <message>
        <source>PIN codes</source>
        <translation>ПИН кодове</translation>
    </message>
    <message>
        <source>Lists</source>
        <translation>Списъци</translation>
    </message>
    <message>
        <source>Quantities</source>
        <translation>Количества</translation>
    </message>
    <message>
        <source>Overlaps</source>
        <translation>Застъпвания</translation>
    </message>
    <message>
        <source>&amp;Printing</source>
        <translation>&amp;Печат</translation>
    </message>
    <message>
        <source>Report type</source>
        <translation>Вид справка</translation>
    </message>
    <message>
        <source>&amp;A Display separate calls</source>
        <translation>&amp;A Отделни разговори</translation>
    </message>
    <message>
        <source>&amp;Z Display totals only</source>
        <translation>&amp;Z Само общи суми</translation>
    </message>
    <message>
        <source>Inconsistencies</source>
        <translation>Несъответствия</translation>
    </message>
    <message>
        <source>Sort and group</source>
        <translation>Сортиране и групиране</translation>
    </message>
    <message>
        <source>Available criteria:</source>
        <translation>Налични критерии:</translation>
    </message>
    <message>
        <source>Sort by:</source>
        <translation>Сортиране по:</translation>
    </message>
    <message>
        <source>Group by:</source>
        <translation>Групиране по:</translation>
    </message>
    <message>
        <source>Sum by:</source>
        <translation>Сумиране по:</translation>
    </message>
    <message>
        <source>Add available criterion.</source>
        <translation>Добавяне на наличен критерий.</translation>
    </message>
    <message>
        <source>Remove selected criterion.</source>
        <translation>Премахване на избрания критерий.</translation>
    </message>
    <message>
        <source>Group by the selected criterion.</source>
        <translation>Групиране по избрания критерий.</translation>
    </message>
    <message>
        <source>Stop grouping by the selected criterion.</source>
        <translation>Без групиране по избрания критерий.</translation>
    </message>
    <message>
        <source>Increase priority.</source>
        <translation>По-висок приоритет.</translation>
    </message>
    <message>
        <source>Decrease priority.</source>
        <translation>По-нисък приоритет.</translation>
    </message>
    <message>
        <source>Start date/time.</source>
        <translation>Начална дата/час.</translation>
    </message>
    <message>
        <source>End date/time.</source>
        <translation>Крайна дата/час.</translation>
    </message>
    <message>
        <source>From:</source>
        <translation>От:</translation>
    </message>
    <message>
        <source>To:</source>
        <translation>До:</translation>
    </message>
    <message>
        <source>Apply interval to</source>
        <translation>Периодът се отнася за</translation>
    </message>
    <message>
        <source>Filter on</source>
        <translation>Филтър по</translation>
    </message>
    <message>
        <source>Include null.</source>
        <translation>Включително празните.</translation>
    </message>
    <message>
        <source>Select All</source>
        <translation>Избери всички</translation>
    </message>
    <message>
        <source>Select None</source>
        <translation>Без избор</translation>
    </message>
    <message>
        <source>Phone prefix:</source>
        <translation>Телефонен префикс:</translation>
    </message>
    <message>
        <source>Call Type ID:</source>
        <translation>Вид разговор:</translation>
    </message>
    <message>
        <source>Circuit:</source>
        <translation>Верига:</translation>
    </message>
    <message>
        <source>Trunk:</source>
        <translation>Линия:</translation>
    </message>
    <message>
        <source>values separated by commas</source>
        <translation>стойности, разделени със запетаи</translation>
    </message>
    <message>
        <source> Single calls must be charged: </source>
        <translation> Цена на отделен разговор: </translation>
    </message>
    <message>
        <source> Total charge must be: </source>
        <translation> Обща цена: </translation>
    </message>
    <message>
        <source> Duration of single calls must be: </source>
        <translation> Продължителност на отделен разговор: </translation>
    </message>
    <message>
        <source> Total duration must be: </source>
        <translation> Обща продължителност: </translation>
    </message>
    <message>
        <source>Pulses of single calls must be: </source>
        <translation>Импулси на отделен разговор: </translation>
    </message>
    <message>
        <source> Total pulses must be: </source>
        <translation> Общо импулси: </translation>
    </message>
    <message>
        <source> Call count must be: </source>
        <translation> Брой разговори: </translation>
    </message>
    <message>
        <source>Raw charge</source>
        <translation>Основна цена</translation>
    </message>
    <message>
        <source>VAT</source>
        <translation>ДДС</translation>
    </message>
    <message>
        <source>Charge</source>
        <translation>Цена</translation>
    </message>
    <message>
        <source>Apply filter to:</source>
        <translation>Филтърът се отнася за:</translation>
    </message>
    <message>
        <source>that have no value in
the equality column.</source>
        <translation>без стойност в
колоната за равенство.</translation>
    </message>
    <message>
        <source> s</source>
        <translation> с</translation>
    </message>
    <message>
        <source>The lower the value the more calls will be found.</source>
        <translation>Колкото по-малка е стойността, толкова повече разговори се намират.</translation>
    </message>
    <message>
        <source>Find overlaping calls with</source>
        <translation>Застъпващи се разговори с</translation>
    </message>
    <message>
        <source> equal: </source>
        <translation> еднакви: </translation>
    </message>
    <message>
        <source> different: </source>
        <translation> различни: </translation>
    </message>
    <message>
        <source>Find overlapping calls</source>
        <translation>Търсене на застъпващи се разговори</translation>
    </message>
    <message>
        <source>Minimum overlap:</source>
        <translation>Най-малко застъпване:</translation>
    </message>
    <message>
        <source>* Values can be negative.</source>
        <translation>* Стойностите може да са отрицателни.</translation>
    </message>
    <message>
        <source> Printing options </source>
        <translation> Настройки за печат </translation>
    </message>
    <message>
        <source>Show title on first page only</source>
        <translation>Заглавие само на първата страница</translation>
    </message>
    <message>
        <source>Show page numbers</source>
        <translation>Номера на страниците</translation>
    </message>
    <message>
        <source>Font</source>
        <translation>Шрифт</translation>
    </message>
    <message>
        <source>Custom title:</source>
        <translation>Собствено заглавие:</translation>
    </message>
    <message>
        <source>Not a whole number: %1</source>
        <translation>Не е цяло число: %1</translation>
    </message>
    <message>
        <source>The amount is not a number.</source>
        <translation>Сумата не е число.</translation>
    </message>
    <message>
        <source>Totals: counting...</source>
        <translation>Общо: изчисляване...</translation>
    </message>
    <message>
        <source>  (more rows as you scroll)</source>
        <translation>  (още редове при превъртане)</translation>
    </message>
    <message>
        <source>Cannot write %1</source>
        <translation>Не може да се запише %1</translation>
    </message>
    <message>
        <source>Load Configuration...</source>
        <translation>Зареждане на конфигурация...</translation>
    </message>
    <message>
        <source>Save Configuration...</source>
        <translation>Запис на конфигурация...</translation>
    </message>
    <message>
        <source>Advanced archiver</source>
        <translation>Разширен архиватор</translation>
    </message>
    <message>
        <source>Select a report type:</source>
        <translation>Изберете вид справка:</translation>
    </message>
    <message>
        <source>From here you can archive precisely the data in the report.<byte value="xd" />
This should rarely be necessary. You are encouraged<byte value="xd" />
to use the standard archiver instead (menu Database-&gt;Archives)</source>
        <translation>Оттук можете да архивирате точно данните от справката.<byte value="xd" />
Това рядко е необходимо. Препоръчваме ви<byte value="xd" />
да използвате обикновения архиватор (меню База данни-&gt;Архиви)</translation>
    </message>
    <message>
        <source>Archiver</source>
        <translation>Архиватор</translation>
    </message>
    <message>
        <source>Calls Report Archiver</source>
        <translation>Архиватор на справката за разговори</translation>
    </message>
    <message>
        <source>Simple mode</source>
        <translation>Опростен режим</translation>
    </message>
    <message>
        <source>Advanced mode</source>
        <translation>Разширен режим</translation>
    </message>
    <message>
        <source>Generator</source>
        <translation>Генератор</translation>
    </message>
    <message>
        <source>Calls Report (Simple Mode)</source>
        <translation>Справка за разговорите (опростен режим)</translation>
    </message>
    <message>
        <source>Calls Report Generator</source>
        <translation>Генератор на справки за разговорите</translation>
    </message>
    <message>
        <source>Calls</source>
        <translation>Разговори</translation>
    </message>
    <message>
        <source>Span:</source>
        <translation>Дължина:</translation>
    </message>
    <message>
        <source>Computed from the other two.</source>
        <translation>Изчислява се от другите две.</translation>
    </message>
    <message>
        <source>Chart of:</source>
        <translation>Графика на:</translation>
    </message>
    <message>
        <source>&amp;T Traffic</source>
        <translation>&amp;T Трафик</translation>
    </message>
    <message>
        <source>Traffic</source>
        <translation>Трафик</translation>
    </message>
    <message>
        <source>Each hour</source>
        <translation>Всеки час</translation>
    </message>
    <message>
        <source>Each day</source>
        <translation>Всеки ден</translation>
    </message>
    <message>
        <source>Hours of the day, over all days</source>
        <translation>Часовете от денонощието, за всички дни</translation>
    </message>
    <message>
        <source>Periods:</source>
        <translation>Периоди:</translation>
    </message>
    <message>
        <source>Per trunk</source>
        <translation>По линии</translation>
    </message>
    <message>
        <source>none</source>
        <translation>няма</translation>
    </message>
    <message>
        <source>%1 (%2 Erl)</source>
        <translation>%1 (%2 Ерл)</translation>
    </message>
    <message>
        <source>Totals: %1 calls;  %2;  %3 Erl;  peak %4;  busy hour %5</source>
        <translation>Общо: %1 разговора;  %2;  %3 Ерл;  връх %4;  натоварен час %5</translation>
    </message>
    <message>
        <source>Export to CSV...</source>
        <translation>Износ в CSV...</translation>
    </message>
    <message>
        <source>Export to Excel...</source>
        <translation>Износ в Excel...</translation>
    </message>
    <message>
        <source>Search phone numbers and codes</source>
        <translation>Търсене на телефонни номера и кодове</translation>
    </message>
    <message>
        <source>Shows the rows with a phone number, extension, PIN code or name containing the text.</source>
        <translation>Показва редовете, чийто телефонен номер, вътрешен номер, ПИН код или име съдържа текста.</translation>
    </message>
    <message>
        <source>No overlapping calls.</source>
        <translation>Няма застъпващи се разговори.</translation>
    </message>
    <message>
        <source>No rows match.</source>
        <translation>Няма съвпадащи редове.</translation>
    </message>
    <message>
        <source>%1 of %2 rows</source>
        <translation>%1 от %2 реда</translation>
    </message>
    <message>
        <source>Separate calls</source>
        <translation>Отделни разговори</translation>
    </message>
    <message>
        <source>Totals</source>
        <translation>Общи суми</translation>
    </message>
    <message>
        <source>Overlapping calls</source>
        <translation>Застъпващи се разговори</translation>
    </message>
    <message>
        <source>Saved: %1</source>
        <translation>Записано: %1</translation>
    </message>
</context>
<context>
    <name>reports::TChildFormDirectory</name>
    <message>
        <source>Groups</source>
        <translation>Групи</translation>
    </message>
    <message>
        <source>Extensions</source>
        <translation>Вътрешни номера</translation>
    </message>
    <message>
        <source>PIN codes</source>
        <translation>ПИН кодове</translation>
    </message>
    <message>
        <source>Move to Group</source>
        <translation>Премести в група</translation>
    </message>
    <message>
        <source>Move the selected record to another group.</source>
        <translation>Преместване на избрания запис в друга група.</translation>
    </message>
    <message>
        <source>Search extensions and names</source>
        <translation>Търсене на вътрешни номера и имена</translation>
    </message>
    <message>
        <source>Search PIN codes and owners</source>
        <translation>Търсене на ПИН кодове и притежатели</translation>
    </message>
    <message>
        <source>Shows the records whose number or name contains the text, in every group.</source>
        <translation>Показва записите, чийто номер или име съдържа текста, във всички групи.</translation>
    </message>
</context>
<context>
    <name>reports::TDataSetTableModel</name>
    <message>
        <source>Click column headers to sort.</source>
        <translation>Щракнете върху заглавие на колона за сортиране.</translation>
    </message>
</context>
<context>
    <name>reports::TDirectoryQuestions</name>
    <message>
        <source>Extension number already registered.</source>
        <translation>Вътрешният номер вече е регистриран.</translation>
    </message>
    <message>
        <source>Code is in use!</source>
        <translation>Кодът вече се използва!</translation>
    </message>
    <message>
        <source>Group already exists!</source>
        <translation>Групата вече съществува!</translation>
    </message>
    <message>
        <source>Delete extension "%s"?</source>
        <translation>Да се изтрие ли вътрешен номер „%s“?</translation>
    </message>
    <message>
        <source>Delete code record for %s?</source>
        <translation>Да се изтрие ли кодът на %s?</translation>
    </message>
    <message>
        <source>Cannot delete extension "%s"
because calls have been made from it.</source>
        <translation>Вътрешен номер „%s“ не може да се изтрие,
защото от него има проведени разговори.</translation>
    </message>
    <message>
        <source>Cannot delete the code for "%s"
because calls have been made with it.</source>
        <translation>Кодът на „%s“ не може да се изтрие,
защото с него има проведени разговори.</translation>
    </message>
    <message>
        <source>Delete group "%s"
AND ALL ITS EXTENSIONS AND CODE RECORDS?</source>
        <translation>Да се изтрие ли група „%s“
ЗАЕДНО С ВСИЧКИТЕ Ѝ ВЪТРЕШНИ НОМЕРА И КОДОВЕ?</translation>
    </message>
    <message>
        <source>Cannot delete group because calls have been made
from extensions or with codes belonging to it.</source>
        <translation>Групата не може да се изтрие, защото има разговори
от нейни вътрешни номера или с нейни кодове.</translation>
    </message>
    <message>
        <source>More money left than its limit.
Value will be decreased to money limit!</source>
        <translation>Оставащата сума е по-голяма от лимита.
Тя ще бъде намалена до лимита!</translation>
    </message>
    <message>
        <source>Inconsistent value for "last reset".
It will be corrected to closest valid.</source>
        <translation>Несъвместима стойност на „последно нулиране“.
Тя ще бъде поправена до най-близката допустима.</translation>
    </message>
    <message>
        <source>The record has been changed or deleted by another user meanwhile.
Cancel to see the stored values, then edit them again.</source>
        <translation>Междувременно записът е променен или изтрит от друг потребител.
Натиснете „Отказ“, за да видите записаните стойности, и го редактирайте отново.</translation>
    </message>
</context>
<context>
    <name>reports::TFrameDataSetModifier</name>
    <message>
        <source>New</source>
        <translation>Нов</translation>
    </message>
    <message>
        <source>Edit</source>
        <translation>Редактирай</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Изтрий</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>Обнови</translation>
    </message>
    <message>
        <source>Refresh data in grid.</source>
        <translation>Обновяване на данните в таблицата.</translation>
    </message>
    <message>
        <source>Preview &amp;&amp; Print...</source>
        <translation>Преглед и печат...</translation>
    </message>
    <message>
        <source>Preview and print data in grid.</source>
        <translation>Преглед и печат на данните в таблицата.</translation>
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
        <source>Click column headers to sort.</source>
        <translation>Щракнете върху заглавие на колона за сортиране.</translation>
    </message>
    <message>
        <source>Date corrected from %1 to %2!</source>
        <translation>Датата е поправена от %1 на %2!</translation>
    </message>
</context>
<context>
    <name>reports::TFrameExtsCodesModifier</name>
    <message>
        <source>Add a new extension.</source>
        <translation>Добавяне на нов вътрешен номер.</translation>
    </message>
    <message>
        <source>Add a new code.</source>
        <translation>Добавяне на нов код.</translation>
    </message>
    <message>
        <source>Modify selected extension.</source>
        <translation>Промяна на избрания вътрешен номер.</translation>
    </message>
    <message>
        <source>Modify selected code record.</source>
        <translation>Промяна на избрания код.</translation>
    </message>
    <message>
        <source>Delete selected extension if it hasn't been used.</source>
        <translation>Изтриване на избрания вътрешен номер, ако не е използван.</translation>
    </message>
    <message>
        <source>Delete selected code if it hasn't been used.</source>
        <translation>Изтриване на избрания код, ако не е използван.</translation>
    </message>
    <message>
        <source>Show all</source>
        <translation>Покажи всички</translation>
    </message>
    <message>
        <source>Check to disable group filtering.</source>
        <translation>Отметнете, за да изключите филтъра по група.</translation>
    </message>
    <message>
        <source>Number:</source>
        <translation>Номер:</translation>
    </message>
    <message>
        <source>Code:</source>
        <translation>Код:</translation>
    </message>
    <message>
        <source>Description:</source>
        <translation>Описание:</translation>
    </message>
    <message>
        <source>Owner:</source>
        <translation>Собственик:</translation>
    </message>
    <message>
        <source>Money left:</source>
        <translation>Оставаща сума:</translation>
    </message>
    <message>
        <source>Money limit:</source>
        <translation>Лимит:</translation>
    </message>
    <message>
        <source>Reset every:</source>
        <translation>Нулиране на всеки:</translation>
    </message>
    <message>
        <source>Last reset:</source>
        <translation>Последно нулиране:</translation>
    </message>
    <message>
        <source>Number</source>
        <translation>Номер</translation>
    </message>
    <message>
        <source>Code</source>
        <translation>Код</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Име</translation>
    </message>
    <message>
        <source>Owner</source>
        <translation>Собственик</translation>
    </message>
    <message>
        <source>Group</source>
        <translation>Група</translation>
    </message>
    <message>
        <source>Money left</source>
        <translation>Оставаща сума</translation>
    </message>
    <message>
        <source>Limit</source>
        <translation>Лимит</translation>
    </message>
    <message>
        <source>Last reset</source>
        <translation>Последно нулиране</translation>
    </message>
    <message>
        <source>Old COR</source>
        <translation>Стар COR</translation>
    </message>
    <message>
        <source>COR/List</source>
        <translation>COR/Списък</translation>
    </message>
    <message>
        <source>Extensions</source>
        <translation>Вътрешни номера</translation>
    </message>
    <message>
        <source>PIN codes</source>
        <translation>ПИН кодове</translation>
    </message>
    <message>
        <source>in group</source>
        <translation>в група</translation>
    </message>
    <message>
        <source>New extension</source>
        <translation>Нов вътрешен номер</translation>
    </message>
    <message>
        <source>New personal code</source>
        <translation>Нов личен код</translation>
    </message>
    <message>
        <source>Edit extension</source>
        <translation>Редактиране на вътрешен номер</translation>
    </message>
    <message>
        <source>Edit code for</source>
        <translation>Редактиране на кода на</translation>
    </message>
    <message>
        <source>&lt;New extension&gt;</source>
        <translation>&lt;Нов вътрешен номер&gt;</translation>
    </message>
    <message>
        <source>&lt;John Smith&gt;</source>
        <translation>&lt;Иван Иванов&gt;</translation>
    </message>
    <message>
        <source>Unmanaged</source>
        <translation>Без лимит</translation>
    </message>
</context>
<context>
    <name>reports::TFrameGroupsModifier</name>
    <message>
        <source>New Group</source>
        <translation>Нова група</translation>
    </message>
    <message>
        <source>Create a new empty group.</source>
        <translation>Създаване на нова празна група.</translation>
    </message>
    <message>
        <source>Rename Group</source>
        <translation>Преименувай групата</translation>
    </message>
    <message>
        <source>Rename selected group.</source>
        <translation>Преименуване на избраната група.</translation>
    </message>
    <message>
        <source>Delete Group</source>
        <translation>Изтрий групата</translation>
    </message>
    <message>
        <source>Delete selected group.</source>
        <translation>Изтриване на избраната група.</translation>
    </message>
    <message>
        <source>Refresh Groups</source>
        <translation>Обнови групите</translation>
    </message>
    <message>
        <source>Group:</source>
        <translation>Група:</translation>
    </message>
    <message>
        <source>Group Name</source>
        <translation>Име на група</translation>
    </message>
    <message>
        <source>Groups</source>
        <translation>Групи</translation>
    </message>
    <message>
        <source>&lt;New group&gt;</source>
        <translation>&lt;Нова група&gt;</translation>
    </message>
    <message>
        <source>New group</source>
        <translation>Нова група</translation>
    </message>
    <message>
        <source>Edit group</source>
        <translation>Редактиране на група</translation>
    </message>
</context>
<context>
    <name>reports::TFrameReportGrid</name>
    <message>
        <source>Tip: try right-clicking, resizing or moving columns.</source>
        <translation>Съвет: опитайте десен бутон, промяна на ширината или местене на колоните.</translation>
    </message>
</context>
<context>
    <name>reports::TFrameSimpleModeCalls</name>
    <message>
        <source>Select a report type:</source>
        <translation>Изберете вид справка:</translation>
    </message>
    <message>
        <source>From:</source>
        <translation>От:</translation>
    </message>
    <message>
        <source>To:</source>
        <translation>До:</translation>
    </message>
    <message>
        <source>Extension</source>
        <translation>Вътрешен номер</translation>
    </message>
    <message>
        <source>Pin code</source>
        <translation>ПИН код</translation>
    </message>
    <message>
        <source>Phone prefix:</source>
        <translation>Телефонен префикс:</translation>
    </message>
    <message>
        <source>Call type:</source>
        <translation>Вид разговор:</translation>
    </message>
    <message>
        <source>Charge</source>
        <translation>Цена</translation>
    </message>
    <message>
        <source>Duration</source>
        <translation>Продължителност</translation>
    </message>
    <message>
        <source>Pulses</source>
        <translation>Импулси</translation>
    </message>
    <message>
        <source>at least</source>
        <translation>поне</translation>
    </message>
    <message>
        <source>Raw charge</source>
        <translation>Основна цена</translation>
    </message>
    <message>
        <source>VAT</source>
        <translation>ДДС</translation>
    </message>
</context>
<context>
    <name>tariff::TChildFormTariffScript</name>
    <message>
        <source>Tariff Rules</source>
        <translation>Тарифни правила</translation>
    </message>
    <message>
        <source>Edit Rules</source>
        <translation>Редактирай правилата</translation>
    </message>
    <message>
        <source>New empty</source>
        <translation>Ново празно</translation>
    </message>
    <message>
        <source>Start a new rule from scratch.</source>
        <translation>Започване на ново правило от нулата.</translation>
    </message>
    <message>
        <source>New template</source>
        <translation>Нов шаблон</translation>
    </message>
    <message>
        <source>Generate a rich demo rule to start with.</source>
        <translation>Създаване на подробно примерно правило за начало.</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отказ</translation>
    </message>
    <message>
        <source>Cancel changes and reload tariff rules.</source>
        <translation>Отказ от промените и презареждане на тарифните правила.</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>Приложи</translation>
    </message>
    <message>
        <source>Save and apply tariff rules.</source>
        <translation>Запис и прилагане на тарифните правила.</translation>
    </message>
    <message>
        <source>Re-price calls...</source>
        <translation>Преизчисли цените...</translation>
    </message>
    <message>
        <source>Apply these rules to calls already stored.</source>
        <translation>Прилагане на тези правила към вече записаните разговори.</translation>
    </message>
</context>
<context>
    <name>tariff::TRepriceDialog</name>
    <message>
        <source>Re-price calls</source>
        <translation>Преизчисляване на цените</translation>
    </message>
    <message>
        <source>Choose the calls to re-price and press "Preview".</source>
        <translation>Изберете разговорите за преизчисляване и натиснете "Преглед".</translation>
    </message>
    <message>
        <source>Group</source>
        <translation>Група</translation>
    </message>
    <message>
        <source>Calls</source>
        <translation>Разговори</translation>
    </message>
    <message>
        <source>Old raw charge</source>
        <translation>Стара основна цена</translation>
    </message>
    <message>
        <source>New raw charge</source>
        <translation>Нова основна цена</translation>
    </message>
    <message>
        <source>Old VAT</source>
        <translation>Стар ДДС</translation>
    </message>
    <message>
        <source>New VAT</source>
        <translation>Нов ДДС</translation>
    </message>
    <message>
        <source>Old charge</source>
        <translation>Стара цена</translation>
    </message>
    <message>
        <source>New charge</source>
        <translation>Нова цена</translation>
    </message>
    <message>
        <source>Preview</source>
        <translation>Преглед</translation>
    </message>
    <message>
        <source>Re-price</source>
        <translation>Преизчисли</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отказ</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Затвори</translation>
    </message>
    <message>
        <source>Calls ended from:</source>
        <translation>Разговори, завършили от:</translation>
    </message>
    <message>
        <source>to:</source>
        <translation>до:</translation>
    </message>
    <message>
        <source>Re-price %1 calls? Their charges go from %2 to %3 and the money left of extensions and PIN codes moves by the difference.</source>
        <translation>Да се преизчислят ли %1 разговора? Цената им се променя от %2 на %3, а оставащите суми на вътрешните номера и ПИН кодовете се променят с разликата.</translation>
    </message>
    <message>
        <source>The end of the interval is before its start.</source>
        <translation>Краят на периода е преди началото му.</translation>
    </message>
    <message>
        <source>Re-pricing calls...</source>
        <translation>Преизчисляване на цените...</translation>
    </message>
    <message>
        <source>Reading calls...</source>
        <translation>Четене на разговорите...</translation>
    </message>
    <message>
        <source>Nothing was changed.</source>
        <translation>Нищо не е променено.</translation>
    </message>
    <message>
        <source>Re-pricing cancelled: nothing was changed.</source>
        <translation>Преизчисляването е отменено: нищо не е променено.</translation>
    </message>
    <message>
        <source>Preview cancelled.</source>
        <translation>Прегледът е отменен.</translation>
    </message>
    <message>
        <source>%1 calls re-priced.</source>
        <translation>%1 разговора с преизчислени цени.</translation>
    </message>
    <message>
        <source>Total</source>
        <translation>Общо</translation>
    </message>
    <message>
        <source>%1 calls in the interval, %2 with a new price. Money left: %3 extensions by %4, %5 PIN codes by %6.</source>
        <translation>%1 разговора в периода, %2 с нова цена. Оставащи суми: %3 вътрешни номера с %4, %5 ПИН кода с %6.</translation>
    </message>
</context>
<context>
    <name>reports::TChildFormScheduledReports</name>
    <message>
        <source>Scheduled Reports</source>
        <translation>Отчети по график</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Име</translation>
    </message>
    <message>
        <source>Report</source>
        <translation>Отчет</translation>
    </message>
    <message>
        <source>Period</source>
        <translation>Период</translation>
    </message>
    <message>
        <source>Format</source>
        <translation>Формат</translation>
    </message>
    <message>
        <source>Runs</source>
        <translation>Изпълнява се</translation>
    </message>
    <message>
        <source>Last run</source>
        <translation>Последно изпълнение</translation>
    </message>
    <message>
        <source>Last result</source>
        <translation>Последен резултат</translation>
    </message>
    <message>
        <source>New</source>
        <translation>Нов</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Изтрий</translation>
    </message>
    <message>
        <source>Run now</source>
        <translation>Изпълни сега</translation>
    </message>
    <message>
        <source>Makes the report now for the period as seen from now and delivers it.</source>
        <translation>Прави отчета сега за периода, гледан от този момент, и го изпраща.</translation>
    </message>
    <message>
        <source>Schedule</source>
        <translation>График</translation>
    </message>
    <message>
        <source>Name:</source>
        <translation>Име:</translation>
    </message>
    <message>
        <source>Details</source>
        <translation>Подробен</translation>
    </message>
    <message>
        <source>Totals by the checked columns</source>
        <translation>Суми по отметнатите колони</translation>
    </message>
    <message>
        <source>Preset, details</source>
        <translation>Конфигурация, подробен</translation>
    </message>
    <message>
        <source>Preset, totals</source>
        <translation>Конфигурация, суми</translation>
    </message>
    <message>
        <source>Report:</source>
        <translation>Отчет:</translation>
    </message>
    <message>
        <source>Sum by:</source>
        <translation>Сумиране по:</translation>
    </message>
    <message>
        <source>Take from the calls report</source>
        <translation>Вземи от отчета за разговорите</translation>
    </message>
    <message>
        <source>Uses the filters the calls report window had when it was last closed; its interval is replaced by the period.</source>
        <translation>Използва филтрите на прозореца за разговорите при последното му затваряне; интервалът се заменя с периода.</translation>
    </message>
    <message>
        <source>No filters</source>
        <translation>Без филтри</translation>
    </message>
    <message>
        <source>Filters:</source>
        <translation>Филтри:</translation>
    </message>
    <message>
        <source>Today</source>
        <translation>Днес</translation>
    </message>
    <message>
        <source>Yesterday</source>
        <translation>Вчера</translation>
    </message>
    <message>
        <source>This week</source>
        <translation>Тази седмица</translation>
    </message>
    <message>
        <source>Last week</source>
        <translation>Миналата седмица</translation>
    </message>
    <message>
        <source>This month</source>
        <translation>Този месец</translation>
    </message>
    <message>
        <source>Last month</source>
        <translation>Миналия месец</translation>
    </message>
    <message>
        <source>Period:</source>
        <translation>Период:</translation>
    </message>
    <message>
        <source>PDF document</source>
        <translation>PDF документ</translation>
    </message>
    <message>
        <source>CSV for spreadsheets</source>
        <translation>CSV за електронни таблици</translation>
    </message>
    <message>
        <source>Text</source>
        <translation>Текст</translation>
    </message>
    <message>
        <source>Format:</source>
        <translation>Формат:</translation>
    </message>
    <message>
        <source>Daily</source>
        <translation>Всеки ден</translation>
    </message>
    <message>
        <source>Weekly, on</source>
        <translation>Всяка седмица, в</translation>
    </message>
    <message>
        <source>Monthly, on day</source>
        <translation>Всеки месец, на</translation>
    </message>
    <message>
        <source>Monday</source>
        <translation>понеделник</translation>
    </message>
    <message>
        <source>Tuesday</source>
        <translation>вторник</translation>
    </message>
    <message>
        <source>Wednesday</source>
        <translation>сряда</translation>
    </message>
    <message>
        <source>Thursday</source>
        <translation>четвъртък</translation>
    </message>
    <message>
        <source>Friday</source>
        <translation>петък</translation>
    </message>
    <message>
        <source>Saturday</source>
        <translation>събота</translation>
    </message>
    <message>
        <source>Sunday</source>
        <translation>неделя</translation>
    </message>
    <message>
        <source>at</source>
        <translation>в</translation>
    </message>
    <message>
        <source>Runs:</source>
        <translation>Изпълнява се:</translation>
    </message>
    <message>
        <source>Mail addresses separated by commas; empty: no mail</source>
        <translation>Адреси за поща, разделени със запетаи; празно: без поща</translation>
    </message>
    <message>
        <source>Mail to:</source>
        <translation>Поща до:</translation>
    </message>
    <message>
        <source>Keep a copy in the reports/out folder</source>
        <translation>Пази копие в папката reports/out</translation>
    </message>
    <message>
        <source>Last result:</source>
        <translation>Последен резултат:</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Запиши</translation>
    </message>
    <message>
        <source>None: every call of the period</source>
        <translation>Няма: всички разговори за периода</translation>
    </message>
    <message>
        <source>The schedule was not saved: %1</source>
        <translation>Графикът не е записан: %1</translation>
    </message>
    <message>
        <source>Delete the schedule "%1"?</source>
        <translation>Да изтрия ли графика „%1“?</translation>
    </message>
    <message>
        <source>Running...</source>
        <translation>Изпълнява се...</translation>
    </message>
</context>
<context>
    <name>TWebPages</name>
    <message>
        <source>Dashboard</source>
        <translation>Табло</translation>
    </message>
    <message>
        <source>Calls report</source>
        <translation>Справка за разговорите</translation>
    </message>
    <message>
        <source>Directory</source>
        <translation>Указател</translation>
    </message>
    <message>
        <source>Log out</source>
        <translation>Изход</translation>
    </message>
    <message>
        <source>Log in</source>
        <translation>Вход</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Име</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Парола</translation>
    </message>
    <message>
        <source>Wrong name or password.</source>
        <translation>Грешно име или парола.</translation>
    </message>
    <message>
        <source>Too many failed logins. Try again later.</source>
        <translation>Твърде много неуспешни опити за вход. Опитайте отново по-късно.</translation>
    </message>
    <message>
        <source>Today</source>
        <translation>Днес</translation>
    </message>
    <message>
        <source>This month</source>
        <translation>Този месец</translation>
    </message>
    <message>
        <source>Calls</source>
        <translation>Разговори</translation>
    </message>
    <message>
        <source>Duration</source>
        <translation>Продължителност</translation>
    </message>
    <message>
        <source>Charge</source>
        <translation>Сума</translation>
    </message>
    <message>
        <source>Top extensions by charge this month</source>
        <translation>Вътрешни номера с най-голяма сума този месец</translation>
    </message>
    <message>
        <source>Calls by day</source>
        <translation>Разговори по дни</translation>
    </message>
    <message>
        <source>Charge by day</source>
        <translation>Сума по дни</translation>
    </message>
    <message>
        <source>Calls by hour of the day</source>
        <translation>Разговори по час от денонощието</translation>
    </message>
    <message>
        <source>From</source>
        <translation>От</translation>
    </message>
    <message>
        <source>To</source>
        <translation>До</translation>
    </message>
    <message>
        <source>Extension</source>
        <translation>Вътрешен номер</translation>
    </message>
    <message>
        <source>PIN code</source>
        <translation>ПИН код</translation>
    </message>
    <message>
        <source>Number prefix</source>
        <translation>Начало на номера</translation>
    </message>
    <message>
        <source>Call type</source>
        <translation>Вид разговор</translation>
    </message>
    <message>
        <source>Totals by</source>
        <translation>Суми по</translation>
    </message>
    <message>
        <source>Ext. group</source>
        <translation>Група</translation>
    </message>
    <message>
        <source>&lt;All&gt;</source>
        <translation>&lt;Всички&gt;</translation>
    </message>
    <message>
        <source>Show</source>
        <translation>Покажи</translation>
    </message>
    <message>
        <source>Download CSV</source>
        <translation>Изтегли CSV</translation>
    </message>
    <message>
        <source>Previous</source>
        <translation>Предишни</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Следващи</translation>
    </message>
    <message>
        <source>Calls %1 to %2 of %3</source>
        <translation>Разговори от %1 до %2 от общо %3</translation>
    </message>
    <message>
        <source>No calls.</source>
        <translation>Няма разговори.</translation>
    </message>
    <message>
        <source>Totals</source>
        <translation>Общо</translation>
    </message>
    <message>
        <source>Extensions</source>
        <translation>Вътрешни номера</translation>
    </message>
    <message>
        <source>PIN codes</source>
        <translation>ПИН кодове</translation>
    </message>
    <message>
        <source>Code</source>
        <translation>Код</translation>
    </message>
    <message>
        <source>Group</source>
        <translation>Група</translation>
    </message>
    <message>
        <source>Signed in as %1</source>
        <translation>Влезли сте като %1</translation>
    </message>
    <message>
        <source>Only the calls of the groups: %1</source>
        <translation>Само разговорите на групите: %1</translation>
    </message>
    <message>
        <source>Date-times as yyyy-mm-dd hh:nn:ss or yyyy-mm-dd; the interval is of the calls' end.</source>
        <translation>Дата и час като гггг-мм-дд чч:мм:сс или гггг-мм-дд; периодът е по края на разговорите.</translation>
    </message>
</context>
<context>
    <name>alerts::ui::TChildFormAlerts</name>
    <message>
        <source>Alerts</source>
        <translation>Сигнали</translation>
    </message>
    <message>
        <source>[Night calls abroad]
phone = 00
hours = 19:00-07:00
action = alert, mail</source>
        <translation>[Нощни разговори в чужбина]
phone = 00
hours = 19:00-07:00
action = alert, mail</translation>
    </message>
    <message>
        <source>Check</source>
        <translation>Провери</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>Приложи</translation>
    </message>
    <message>
        <source>Alert rules (one section a rule; see Help):</source>
        <translation>Правила за сигнали (по един раздел за правило; вижте Помощ):</translation>
    </message>
    <message>
        <source>Fired</source>
        <translation>Подаден</translation>
    </message>
    <message>
        <source>Rule</source>
        <translation>Правило</translation>
    </message>
    <message>
        <source>Whose</source>
        <translation>Чий</translation>
    </message>
    <message>
        <source>Code</source>
        <translation>Код</translation>
    </message>
    <message>
        <source>Calls</source>
        <translation>Разговори</translation>
    </message>
    <message>
        <source>Charge</source>
        <translation>Сума</translation>
    </message>
    <message>
        <source>Last number</source>
        <translation>Последен номер</translation>
    </message>
    <message>
        <source>Actions</source>
        <translation>Действия</translation>
    </message>
    <message>
        <source>Acknowledged</source>
        <translation>Прегледан</translation>
    </message>
    <message>
        <source>Ended</source>
        <translation>Край</translation>
    </message>
    <message>
        <source>Duration</source>
        <translation>Продължителност</translation>
    </message>
    <message>
        <source>Number</source>
        <translation>Номер</translation>
    </message>
    <message>
        <source>Extension</source>
        <translation>Вътрешен</translation>
    </message>
    <message>
        <source>PIN code</source>
        <translation>ПИН код</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>Вид</translation>
    </message>
    <message>
        <source>Only not acknowledged</source>
        <translation>Само непрегледаните</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>Обнови</translation>
    </message>
    <message>
        <source>Acknowledge</source>
        <translation>Отбележи прегледан</translation>
    </message>
    <message>
        <source>Fired alerts:</source>
        <translation>Подадени сигнали:</translation>
    </message>
    <message>
        <source>Calls of the selected alert:</source>
        <translation>Разговори на избрания сигнал:</translation>
    </message>
    <message>
        <source>The rules in force.</source>
        <translation>Действащите правила.</translation>
    </message>
    <message>
        <source>No errors. Rules: %1</source>
        <translation>Няма грешки. Правила: %1</translation>
    </message>
    <message>
        <source>Line %1: %2</source>
        <translation>Ред %1: %2</translation>
    </message>
    <message>
        <source>The rules have errors and were not applied; the rules in force stay.</source>
        <translation>Правилата имат грешки и не са приложени; остават действащите правила.</translation>
    </message>
    <message>
        <source>Applied. Rules in force: %1</source>
        <translation>Приложено. Действащи правила: %1</translation>
    </message>
    <message>
        <source>extension</source>
        <translation>вътрешен</translation>
    </message>
</context>
<context>
    <name>app::TMailPage</name>
    <message>
        <source>None</source>
        <translation>Няма</translation>
    </message>
    <message>
        <source>STARTTLS</source>
        <translation>STARTTLS</translation>
    </message>
    <message>
        <source>TLS</source>
        <translation>TLS</translation>
    </message>
    <message>
        <source>a@example.com, b@example.com</source>
        <translation>a@example.com, b@example.com</translation>
    </message>
    <message>
        <source>Send test mail</source>
        <translation>Изпрати пробно писмо</translation>
    </message>
    <message>
        <source>SMTP server:</source>
        <translation>SMTP сървър:</translation>
    </message>
    <message>
        <source>Port:</source>
        <translation>Порт:</translation>
    </message>
    <message>
        <source>Security:</source>
        <translation>Защита:</translation>
    </message>
    <message>
        <source>User:</source>
        <translation>Потребител:</translation>
    </message>
    <message>
        <source>Password:</source>
        <translation>Парола:</translation>
    </message>
    <message>
        <source>From:</source>
        <translation>Подател:</translation>
    </message>
    <message>
        <source>To:</source>
        <translation>Получатели:</translation>
    </message>
    <message>
        <source>Alert mails go to these addresses. The password is kept encrypted.</source>
        <translation>Писмата за сигнали отиват на тези адреси. Паролата се пази шифрована.</translation>
    </message>
    <message>
        <source>Mail</source>
        <translation>Поща</translation>
    </message>
    <message>
        <source>The sender is not a mail address.</source>
        <translation>Подателят не е пощенски адрес.</translation>
    </message>
    <message>
        <source>"%1" is not a mail address.</source>
        <translation>„%1“ не е пощенски адрес.</translation>
    </message>
    <message>
        <source>The test mail was sent.</source>
        <translation>Пробното писмо е изпратено.</translation>
    </message>
    <message>
        <source>The test mail was not sent:
%1</source>
        <translation>Пробното писмо не е изпратено:
%1</translation>
    </message>
</context>
</TS>
