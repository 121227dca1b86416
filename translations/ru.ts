<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>QPlatformTheme</name>
    <message>
        <source>OK</source>
        <translation>ОК</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>&amp;Yes</source>
        <translation>&amp;Да</translation>
    </message>
    <message>
        <source>&amp;No</source>
        <translation>&amp;Нет</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Сохранить</translation>
    </message>
    <message>
        <source>Discard</source>
        <translation>Не сохранять</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Закрыть</translation>
    </message>
    <message>
        <source>Abort</source>
        <translation>Прервать</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>Повторить</translation>
    </message>
    <message>
        <source>Ignore</source>
        <translation>Пропустить</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Справка</translation>
    </message>
</context>
<context>
    <name>TAboutForm</name>
    <message>
        <source>Unable to open web page </source>
        <translation>Не удалось открыть веб-страницу </translation>
    </message>
    <message>
        <source>Version</source>
        <translation>Версия</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Закрыть</translation>
    </message>
</context>
<context>
    <name>TChangeDeviceAddressDialog</name>
    <message>
        <source>Change device address</source>
        <translation>Изменение адреса устройства</translation>
    </message>
</context>
<context>
    <name>TCommentEditForm</name>
    <message>
        <source>Edit comment</source>
        <translation>Редактирование комментария</translation>
    </message>
    <message>
        <source>Comment</source>
        <translation>Комментарий</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>ОК</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
</context>
<context>
    <name>TDelayEditForm</name>
    <message>
        <source>Delay</source>
        <translation>Задержка</translation>
    </message>
    <message>
        <source>sek.</source>
        <translation>сек.</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>ОК</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
</context>
<context>
    <name>TDeviceAddressDialog</name>
    <message>
        <source>Device address</source>
        <translation>Адрес устройства</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>ОК</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
</context>
<context>
    <name>TDeviceForm</name>
    <message>
        <source>The work list could not be stored for the next time:</source>
        <translation>Рабочий список не удалось сохранить до следующего раза:</translation>
    </message>
    <message>
        <source>Close the window anyway? (Save file keeps the list in a file of your choice.)</source>
        <translation>Всё равно закрыть окно? (Командой «Сохранить файл» список можно сохранить в выбранный файл.)</translation>
    </message>
    <message>
        <source>The stored work list could not be read; it is kept as it is.</source>
        <translation>Сохранённый рабочий список не удалось прочитать; он оставлен как есть.</translation>
    </message>
    <message>
        <source>An operation is running. Cancel it and close the window?</source>
        <translation>Выполняется операция. Прервать её и закрыть окно?</translation>
    </message>
    <message>
        <source>The file %1 was changed. Save the changes?</source>
        <translation>Файл %1 изменён. Сохранить изменения?</translation>
    </message>
    <message>
        <source>Device</source>
        <translation>Устройство</translation>
    </message>
    <message>
        <source>Device info</source>
        <translation>Информация</translation>
    </message>
    <message>
        <source>Parameters</source>
        <translation>Параметры</translation>
    </message>
    <message>
        <source>Work list</source>
        <translation>Рабочий список</translation>
    </message>
    <message>
        <source>Oscilloscope</source>
        <translation>Осциллограф</translation>
    </message>
    <message>
        <source>Edit parameter ...</source>
        <translation>Изменить параметр ...</translation>
    </message>
    <message>
        <source>Open file ...</source>
        <translation>Открыть файл ...</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>Копировать</translation>
    </message>
    <message>
        <source>Paste</source>
        <translation>Вставить</translation>
    </message>
    <message>
        <source>Cut</source>
        <translation>Вырезать</translation>
    </message>
    <message>
        <source>Delete ...</source>
        <translation>Удалить ...</translation>
    </message>
    <message>
        <source>Add ...</source>
        <translation>Добавить ...</translation>
    </message>
    <message>
        <source>Save file ...</source>
        <translation>Сохранить файл ...</translation>
    </message>
    <message>
        <source>Save all parameters to file ...</source>
        <translation>Сохранить все параметры в файл ...</translation>
    </message>
    <message>
        <source>Close window</source>
        <translation>Закрыть окно</translation>
    </message>
    <message>
        <source>New parameters file...</source>
        <translation>Новый файл параметров...</translation>
    </message>
    <message>
        <source>Save parameters as HTML file ...</source>
        <translation>Сохранить параметры в файл HTML ...</translation>
    </message>
    <message>
        <source>Device parameters</source>
        <translation>Параметры устройства</translation>
    </message>
    <message>
        <source>View parameters file</source>
        <translation>Файл параметров</translation>
    </message>
    <message>
        <source>Download to device ...</source>
        <translation>Записать в устройство ...</translation>
    </message>
    <message>
        <source>Upload from device ...</source>
        <translation>Прочитать из устройства ...</translation>
    </message>
    <message>
        <source>Close file ...</source>
        <translation>Закрыть файл ...</translation>
    </message>
    <message>
        <source>Start/Stop</source>
        <translation>Пуск/Стоп</translation>
    </message>
    <message>
        <source>Export CSV file ...</source>
        <translation>Экспорт в файл CSV ...</translation>
    </message>
    <message>
        <source>List Parameters</source>
        <translation>Список параметров</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Справка</translation>
    </message>
    <message>
        <source>Add comment line...</source>
        <translation>Добавить комментарий...</translation>
    </message>
    <message>
        <source>Add delay...</source>
        <translation>Добавить задержку...</translation>
    </message>
    <message>
        <source>Export to HML file...</source>
        <translation>Экспорт в файл HTML...</translation>
    </message>
    <message>
        <source>Set motor parameters...</source>
        <translation>Параметры двигателя...</translation>
    </message>
    <message>
        <source>Add condition...</source>
        <translation>Добавить условие...</translation>
    </message>
    <message>
        <source>Save full device dump...</source>
        <translation>Сохранить полный дамп устройства...</translation>
    </message>
    <message>
        <source>File</source>
        <translation>Файл</translation>
    </message>
    <message>
        <source>Edit</source>
        <translation>Правка</translation>
    </message>
    <message>
        <source>View</source>
        <translation>Вид</translation>
    </message>
    <message>
        <source>Tools</source>
        <translation>Сервис</translation>
    </message>
    <message>
        <source>*new file*</source>
        <translation>*новый файл*</translation>
    </message>
    <message>
        <source>Device type</source>
        <translation>Тип устройства</translation>
    </message>
    <message>
        <source>Device name</source>
        <translation>Название устройства</translation>
    </message>
    <message>
        <source>Device address</source>
        <translation>Адрес устройства</translation>
    </message>
    <message>
        <source>Connection parameters</source>
        <translation>Параметры связи</translation>
    </message>
    <message>
        <source>Write error</source>
        <translation>Ошибка записи</translation>
    </message>
    <message>
        <source>Supported files</source>
        <translation>Поддерживаемые файлы</translation>
    </message>
    <message>
        <source>Parameters file</source>
        <translation>Файл параметров</translation>
    </message>
    <message>
        <source>All files</source>
        <translation>Все файлы</translation>
    </message>
    <message>
        <source>Delete parameters from list</source>
        <translation>Удаление параметров из списка</translation>
    </message>
    <message>
        <source>Are your sure to delete ?</source>
        <translation>Вы уверены, что хотите удалить?</translation>
    </message>
    <message>
        <source>Work list file</source>
        <translation>Файл рабочего списка</translation>
    </message>
    <message>
        <source>Recorder file</source>
        <translation>Файл записи</translation>
    </message>
    <message>
        <source>CSV file</source>
        <translation>Файл CSV</translation>
    </message>
    <message>
        <source>HTML file</source>
        <translation>Файл HTML</translation>
    </message>
    <message>
        <source>Dump file</source>
        <translation>Файл дампа</translation>
    </message>
    <message>
        <source>Read parameters</source>
        <translation>Чтение параметров</translation>
    </message>
</context>
<context>
    <name>TLineState</name>
    <message>
        <source>connecting…</source>
        <translation>соединение…</translation>
    </message>
    <message>
        <source>not answering</source>
        <translation>нет ответа</translation>
    </message>
    <message>
        <source>PORT CLOSED</source>
        <translation>ПОРТ ЗАКРЫТ</translation>
    </message>
</context>
<context>
    <name>TDeviceTypeDialog</name>
    <message>
        <source>Select device</source>
        <translation>Выбор устройства</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>ОК</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
</context>
<context>
    <name>TFunctionEditDialog</name>
    <message>
        <source>Condition</source>
        <translation>Условие</translation>
    </message>
    <message>
        <source>Parameter</source>
        <translation>Параметр</translation>
    </message>
    <message>
        <source>Function</source>
        <translation>Функция</translation>
    </message>
    <message>
        <source>Value</source>
        <translation>Значение</translation>
    </message>
    <message>
        <source>True condition</source>
        <translation>Условие выполнено</translation>
    </message>
    <message>
        <source>False condition</source>
        <translation>Условие не выполнено</translation>
    </message>
    <message>
        <source>Display message</source>
        <translation>Выводимое сообщение</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>ОК</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Equal (=)</source>
        <translation>Равно (=)</translation>
    </message>
    <message>
        <source>Not equal (&lt;&gt;)</source>
        <translation>Не равно (&lt;&gt;)</translation>
    </message>
    <message>
        <source>Greater (&gt;)</source>
        <translation>Больше (&gt;)</translation>
    </message>
    <message>
        <source>Greater or equal (&gt;=)</source>
        <translation>Больше или равно (&gt;=)</translation>
    </message>
    <message>
        <source>Less (&lt;)</source>
        <translation>Меньше (&lt;)</translation>
    </message>
    <message>
        <source>Less or equal (&lt;=)</source>
        <translation>Меньше или равно (&lt;=)</translation>
    </message>
    <message>
        <source>CONTINUE</source>
        <translation>ПРОДОЛЖИТЬ</translation>
    </message>
    <message>
        <source>WAIT</source>
        <translation>ЖДАТЬ</translation>
    </message>
    <message>
        <source>TERMINATE</source>
        <translation>ПРЕРВАТЬ</translation>
    </message>
    <message>
        <source>IF</source>
        <translation>ЕСЛИ</translation>
    </message>
    <message>
        <source>then</source>
        <translation>то</translation>
    </message>
    <message>
        <source>else</source>
        <translation>иначе</translation>
    </message>
    <message>
        <source>Continue</source>
        <translation>Продолжить</translation>
    </message>
    <message>
        <source>Wait</source>
        <translation>Ждать</translation>
    </message>
    <message>
        <source>Terminate</source>
        <translation>Прервать</translation>
    </message>
    <message>
        <source>Message</source>
        <translation>Сообщение</translation>
    </message>
</context>
<context>
    <name>THtmlExportForm</name>
    <message>
        <source>Save ...</source>
        <translation>Сохранить ...</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Закрыть</translation>
    </message>
    <message>
        <source>HTML files</source>
        <translation>Файлы HTML</translation>
    </message>
    <message>
        <source>All files</source>
        <translation>Все файлы</translation>
    </message>
</context>
<context>
    <name>TWorkGridModel</name>
    <message>
        <source>Unknown parameter at</source>
        <translation>Неизвестный параметр по адресу</translation>
    </message>
</context>
<context>
    <name>TLicenseForm</name>
    <message>
        <source>Licensing Agreement</source>
        <translation>Лицензионное соглашение</translation>
    </message>
    <message>
        <source>Accept</source>
        <translation>Принять</translation>
    </message>
    <message>
        <source>Decline</source>
        <translation>Отклонить</translation>
    </message>
    <message>
        <source>The agreement could not be stored in the settings file:
%1
It will be asked again at the next start.</source>
        <translation>Согласие не удалось сохранить в файле настроек:
%1
Оно будет запрошено снова при следующем запуске.</translation>
    </message>
</context>
<context>
    <name>TLineMonitorForm</name>
    <message>
        <source>Line monitor</source>
        <translation>Монитор линии</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Пауза</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>Очистить</translation>
    </message>
    <message>
        <source>Follow newest</source>
        <translation>За новыми</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>Копировать</translation>
    </message>
    <message>
        <source>Save ...</source>
        <translation>Сохранить ...</translation>
    </message>
    <message>
        <source>Slave:</source>
        <translation>Адрес:</translation>
    </message>
    <message>
        <source>all</source>
        <translation>все</translation>
    </message>
    <message>
        <source>Errors only</source>
        <translation>Только ошибки</translation>
    </message>
    <message>
        <source>Filter text</source>
        <translation>Текст фильтра</translation>
    </message>
    <message>
        <source>%1 frames kept, %2 shown</source>
        <translation>Кадров сохранено: %1, показано: %2</translation>
    </message>
    <message>
        <source>, %1 lost</source>
        <translation>, потеряно: %1</translation>
    </message>
    <message>
        <source>Text (*.txt);;CSV (*.csv)</source>
        <translation>Текст (*.txt);;CSV (*.csv)</translation>
    </message>
    <message>
        <source>Save failed</source>
        <translation>Ошибка сохранения</translation>
    </message>
</context>
<context>
    <name>TLineMonitorModel</name>
    <message>
        <source>time-out: nothing came</source>
        <translation>тайм-аут: ответа нет</translation>
    </message>
    <message>
        <source>time-out after %1 bytes</source>
        <translation>тайм-аут после %1 байт</translation>
    </message>
    <message>
        <source>CRC error</source>
        <translation>ошибка CRC</translation>
    </message>
    <message>
        <source>malformed: %1</source>
        <translation>неверный кадр: %1</translation>
    </message>
    <message>
        <source>discarded: %1</source>
        <translation>отброшен: %1</translation>
    </message>
    <message>
        <source>TX</source>
        <translation>TX</translation>
    </message>
    <message>
        <source>RX</source>
        <translation>RX</translation>
    </message>
    <message>
        <source>Time</source>
        <translation>Время</translation>
    </message>
    <message>
        <source>Delta, ms</source>
        <translation>Интервал, мс</translation>
    </message>
    <message>
        <source>Dir</source>
        <translation>Напр.</translation>
    </message>
    <message>
        <source>Slave</source>
        <translation>Адрес</translation>
    </message>
    <message>
        <source>Function</source>
        <translation>Функция</translation>
    </message>
    <message>
        <source>Meaning</source>
        <translation>Содержание</translation>
    </message>
    <message>
        <source>Reply, ms</source>
        <translation>Ответ, мс</translation>
    </message>
    <message>
        <source>Raw bytes</source>
        <translation>Байты</translation>
    </message>
    <message>
        <source>ILLEGAL FUNCTION</source>
        <translation>НЕДОПУСТИМАЯ ФУНКЦИЯ</translation>
    </message>
    <message>
        <source>ILLEGAL DATA ADDRESS</source>
        <translation>НЕДОПУСТИМЫЙ АДРЕС ДАННЫХ</translation>
    </message>
    <message>
        <source>ILLEGAL DATA VALUE</source>
        <translation>НЕДОПУСТИМОЕ ЗНАЧЕНИЕ ДАННЫХ</translation>
    </message>
    <message>
        <source>SLAVE DEVICE FAILURE</source>
        <translation>ОТКАЗ ВЕДОМОГО УСТРОЙСТВА</translation>
    </message>
    <message>
        <source>ACKNOWLEDGE</source>
        <translation>ПОДТВЕРЖДЕНИЕ</translation>
    </message>
    <message>
        <source>SLAVE DEVICE BUSY</source>
        <translation>ВЕДОМОЕ УСТРОЙСТВО ЗАНЯТО</translation>
    </message>
    <message>
        <source>NEGATIVE ACKNOWLEDGE</source>
        <translation>ОТРИЦАТЕЛЬНОЕ ПОДТВЕРЖДЕНИЕ</translation>
    </message>
    <message>
        <source>MEMORY PARITY ERROR</source>
        <translation>ОШИБКА ЧЁТНОСТИ ПАМЯТИ</translation>
    </message>
    <message>
        <source>garbled: too short</source>
        <translation>искажён: слишком короткий</translation>
    </message>
    <message>
        <source>garbled: bad MBAP header</source>
        <translation>искажён: неверный заголовок MBAP</translation>
    </message>
    <message>
        <source>garbled: bad CRC</source>
        <translation>искажён: неверная CRC</translation>
    </message>
    <message>
        <source>exception %1</source>
        <translation>исключение %1</translation>
    </message>
    <message>
        <source>exception %1 %2</source>
        <translation>исключение %1 %2</translation>
    </message>
    <message>
        <source>exception without a code</source>
        <translation>исключение без кода</translation>
    </message>
    <message>
        <source>function %1</source>
        <translation>функция %1</translation>
    </message>
    <message>
        <source>function %1: %2</source>
        <translation>функция %1: %2</translation>
    </message>
    <message numerus="yes">
        <source>read %n coil from %1</source>
        <translation>
            <numerusform>чтение %n катушки с %1</numerusform>
            <numerusform>чтение %n катушек с %1</numerusform>
            <numerusform>чтение %n катушек с %1</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>read %n coils from %1</source>
        <translation>
            <numerusform>чтение %n катушки с %1</numerusform>
            <numerusform>чтение %n катушек с %1</numerusform>
            <numerusform>чтение %n катушек с %1</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>read %n discrete input from %1</source>
        <translation>
            <numerusform>чтение %n дискретного входа с %1</numerusform>
            <numerusform>чтение %n дискретных входов с %1</numerusform>
            <numerusform>чтение %n дискретных входов с %1</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>read %n discrete inputs from %1</source>
        <translation>
            <numerusform>чтение %n дискретного входа с %1</numerusform>
            <numerusform>чтение %n дискретных входов с %1</numerusform>
            <numerusform>чтение %n дискретных входов с %1</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>read %n input register from %1</source>
        <translation>
            <numerusform>чтение %n входного регистра с %1</numerusform>
            <numerusform>чтение %n входных регистров с %1</numerusform>
            <numerusform>чтение %n входных регистров с %1</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>read %n input registers from %1</source>
        <translation>
            <numerusform>чтение %n входного регистра с %1</numerusform>
            <numerusform>чтение %n входных регистров с %1</numerusform>
            <numerusform>чтение %n входных регистров с %1</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>read %n register from %1</source>
        <translation>
            <numerusform>чтение %n регистра с %1</numerusform>
            <numerusform>чтение %n регистров с %1</numerusform>
            <numerusform>чтение %n регистров с %1</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>read %n registers from %1</source>
        <translation>
            <numerusform>чтение %n регистра с %1</numerusform>
            <numerusform>чтение %n регистров с %1</numerusform>
            <numerusform>чтение %n регистров с %1</numerusform>
        </translation>
    </message>
    <message>
        <source>values</source>
        <translation>значения</translation>
    </message>
    <message>
        <source>status bytes %1</source>
        <translation>байты состояния %1</translation>
    </message>
    <message>
        <source>set coil %1 on</source>
        <translation>включение катушки %1</translation>
    </message>
    <message>
        <source>set coil %1 off</source>
        <translation>выключение катушки %1</translation>
    </message>
    <message>
        <source>set coil %1 to %2</source>
        <translation>запись %2 в катушку %1</translation>
    </message>
    <message>
        <source>coil %1 set on</source>
        <translation>катушка %1 включена</translation>
    </message>
    <message>
        <source>coil %1 set off</source>
        <translation>катушка %1 выключена</translation>
    </message>
    <message>
        <source>coil %1 set to %2</source>
        <translation>в катушку %1 записано %2</translation>
    </message>
    <message>
        <source>write %1 to %2</source>
        <translation>запись %1 в %2</translation>
    </message>
    <message>
        <source>wrote %1 to %2</source>
        <translation>записано %1 в %2</translation>
    </message>
    <message numerus="yes">
        <source>wrote %n coil from %1</source>
        <translation>
            <numerusform>записана %n катушка с %1</numerusform>
            <numerusform>записано %n катушки с %1</numerusform>
            <numerusform>записано %n катушек с %1</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>wrote %n coils from %1</source>
        <translation>
            <numerusform>записана %n катушка с %1</numerusform>
            <numerusform>записано %n катушки с %1</numerusform>
            <numerusform>записано %n катушек с %1</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>wrote %n register from %1</source>
        <translation>
            <numerusform>записан %n регистр с %1</numerusform>
            <numerusform>записано %n регистра с %1</numerusform>
            <numerusform>записано %n регистров с %1</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>wrote %n registers from %1</source>
        <translation>
            <numerusform>записан %n регистр с %1</numerusform>
            <numerusform>записано %n регистра с %1</numerusform>
            <numerusform>записано %n регистров с %1</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>write %n coil from %1:</source>
        <translation>
            <numerusform>запись %n катушки с %1:</numerusform>
            <numerusform>запись %n катушек с %1:</numerusform>
            <numerusform>запись %n катушек с %1:</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>write %n coils from %1:</source>
        <translation>
            <numerusform>запись %n катушки с %1:</numerusform>
            <numerusform>запись %n катушек с %1:</numerusform>
            <numerusform>запись %n катушек с %1:</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>write %n register from %1:</source>
        <translation>
            <numerusform>запись %n регистра с %1:</numerusform>
            <numerusform>запись %n регистров с %1:</numerusform>
            <numerusform>запись %n регистров с %1:</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>write %n registers from %1:</source>
        <translation>
            <numerusform>запись %n регистра с %1:</numerusform>
            <numerusform>запись %n регистров с %1:</numerusform>
            <numerusform>запись %n регистров с %1:</numerusform>
        </translation>
    </message>
    <message>
        <source>read device identification (code %1, object %2)</source>
        <translation>чтение идентификации устройства (код %1, объект %2)</translation>
    </message>
    <message>
        <source>device identification</source>
        <translation>идентификация устройства</translation>
    </message>
    <message>
        <source>device identification: %1</source>
        <translation>идентификация устройства: %1</translation>
    </message>
    <message>
        <source>%1 (objects cut short)</source>
        <translation>%1 (объекты обрезаны)</translation>
    </message>
</context>
<context>
    <name>TLogForm</name>
    <message>
        <source>Log view</source>
        <translation>Просмотр журнала</translation>
    </message>
    <message>
        <source>Log</source>
        <translation>Журнал</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Закрыть</translation>
    </message>
</context>
<context>
    <name>TMainForm</name>
    <message>
        <source>An operation is running. Cancel it and close the program?</source>
        <translation>Выполняется операция. Прервать её и закрыть программу?</translation>
    </message>
    <message>
        <source>File</source>
        <translation>Файл</translation>
    </message>
    <message>
        <source>View log</source>
        <translation>Показать журнал</translation>
    </message>
    <message>
        <source>Line monitor</source>
        <translation>Монитор линии</translation>
    </message>
    <message>
        <source>Programm settings ...</source>
        <translation>Настройки программы ...</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Выход</translation>
    </message>
    <message>
        <source>Devices lists (*.dvl)</source>
        <translation>Списки устройств (*.dvl)</translation>
    </message>
    <message>
        <source>All files (*.*)</source>
        <translation>Все файлы (*.*)</translation>
    </message>
    <message>
        <source>Devices lists (*.dump)</source>
        <translation>Списки устройств (*.dump)</translation>
    </message>
    <message>
        <source>Device</source>
        <translation>Устройство</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Настройки</translation>
    </message>
    <message>
        <source>Tools</source>
        <translation>Сервис</translation>
    </message>
    <message>
        <source>About</source>
        <translation>Справка</translation>
    </message>
    <message>
        <source>New project</source>
        <translation>Новый проект</translation>
    </message>
    <message>
        <source>Open devices list ...</source>
        <translation>Открыть список устройств ...</translation>
    </message>
    <message>
        <source>Save devices list ...</source>
        <translation>Сохранить список устройств ...</translation>
    </message>
    <message>
        <source>Import register map ...</source>
        <translation>Импорт карты регистров ...</translation>
    </message>
    <message>
        <source>Register maps (*.csv *.tsv *.txt);;All files (*)</source>
        <translation>Карты регистров (*.csv *.tsv *.txt);;Все файлы (*)</translation>
    </message>
    <message>
        <source>Open device ...</source>
        <translation>Открыть устройство ...</translation>
    </message>
    <message>
        <source>Add device ...</source>
        <translation>Добавить устройство ...</translation>
    </message>
    <message>
        <source>Change device type ...</source>
        <translation>Изменить тип устройства ...</translation>
    </message>
    <message>
        <source>Change device address ...</source>
        <translation>Изменить адрес устройства ...</translation>
    </message>
    <message>
        <source>Search devices ...</source>
        <translation>Поиск устройств ...</translation>
    </message>
    <message>
        <source>Delete device ...</source>
        <translation>Удалить устройство ...</translation>
    </message>
    <message>
        <source>Save device dump ...</source>
        <translation>Сохранить дамп устройства ...</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Справка</translation>
    </message>
    <message>
        <source>About program</source>
        <translation>О программе</translation>
    </message>
    <message>
        <source>Search</source>
        <translation>Поиск</translation>
    </message>
    <message>
        <source>Port closed</source>
        <translation>Порт закрыт</translation>
    </message>
    <message>
        <source>Are your sure to delete device</source>
        <translation>Вы действительно хотите удалить устройство</translation>
    </message>
    <message>
        <source>Delete device from project</source>
        <translation>Удаление устройства из проекта</translation>
    </message>
    <message>
        <source>Factroy mode</source>
        <translation>Заводской режим</translation>
    </message>
    <message>
        <source>Search Device</source>
        <translation>Поиск устройства</translation>
    </message>
    <message>
        <source>Read parameter at</source>
        <translation>Чтение параметра</translation>
    </message>
    <message>
        <source>Found%1 devices</source>
        <translation>Найдено устройств: %1</translation>
    </message>
    <message>
        <source>Open devices list</source>
        <translation>Открыть список устройств</translation>
    </message>
    <message>
        <source>These entries of %1 were left out:</source>
        <translation>Эти записи из %1 пропущены:</translation>
    </message>
    <message>
        <source>%1 is not a drive address: a drive&apos;s address is 1 to 255.</source>
        <translation>%1 не является адресом устройства: адрес устройства от 1 до 255.</translation>
    </message>
</context>
<context>
    <name>TMotorParamForm</name>
    <message>
        <source>Motor parameters</source>
        <translation>Параметры двигателя</translation>
    </message>
    <message>
        <source>Device read error</source>
        <translation>Ошибка чтения из устройства</translation>
    </message>
    <message>
        <source>Motor</source>
        <translation>Двигатель</translation>
    </message>
    <message>
        <source>Power</source>
        <translation>Мощность</translation>
    </message>
    <message>
        <source>Voltage</source>
        <translation>Напряжение</translation>
    </message>
    <message>
        <source>Current</source>
        <translation>Ток</translation>
    </message>
    <message>
        <source>Freqiency</source>
        <translation>Частота</translation>
    </message>
    <message>
        <source>Speed</source>
        <translation>Скорость</translation>
    </message>
    <message>
        <source>Pole pairs</source>
        <translation>Пары полюсов</translation>
    </message>
    <message>
        <source>Cos φ</source>
        <translation>Cos φ</translation>
    </message>
    <message>
        <source>kW</source>
        <translation>кВт</translation>
    </message>
    <message>
        <source>V</source>
        <translation>В</translation>
    </message>
    <message>
        <source>A</source>
        <translation>А</translation>
    </message>
    <message>
        <source>Hz</source>
        <translation>Гц</translation>
    </message>
    <message>
        <source>rpm</source>
        <translation>об/мин</translation>
    </message>
    <message>
        <source>Write to device</source>
        <translation>Записать в устройство</translation>
    </message>
    <message>
        <source>Select motor</source>
        <translation>Выбрать двигатель</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Закрыть</translation>
    </message>
    <message>
        <source>Write error</source>
        <translation>Ошибка записи</translation>
    </message>
</context>
<context>
    <name>TMotorsListForm</name>
    <message>
        <source>Motors</source>
        <translation>Двигатели</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>Тип</translation>
    </message>
    <message>
        <source>Power</source>
        <translation>Мощность</translation>
    </message>
    <message>
        <source>Sync. speed</source>
        <translation>Синхр. скорость</translation>
    </message>
    <message>
        <source>Fact. speed</source>
        <translation>Факт. скорость</translation>
    </message>
    <message>
        <source>Current at 220v</source>
        <translation>Ток при 220 В</translation>
    </message>
    <message>
        <source>Current at 380v</source>
        <translation>Ток при 380 В</translation>
    </message>
    <message>
        <source>Current at 660v</source>
        <translation>Ток при 660 В</translation>
    </message>
    <message>
        <source>efficiency %</source>
        <translation>КПД %</translation>
    </message>
    <message>
        <source>cosφ</source>
        <translation>cosφ</translation>
    </message>
    <message>
        <source>Ms/Mn</source>
        <translation>Mп/Mн</translation>
    </message>
    <message>
        <source>Mmax/Mn</source>
        <translation>Mmax/Mн</translation>
    </message>
    <message>
        <source>Is/In</source>
        <translation>Iп/Iн</translation>
    </message>
    <message>
        <source>Moment of inertia J (N*m2)</source>
        <translation>Момент инерции J (Н*м2)</translation>
    </message>
    <message>
        <source>Torque Nm</source>
        <translation>Момент Н*м</translation>
    </message>
    <message>
        <source>Search</source>
        <translation>Поиск</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>ОК</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Pole pairs</source>
        <translation>Пары полюсов</translation>
    </message>
    <message>
        <source>Frequency Hz</source>
        <translation>Частота Гц</translation>
    </message>
</context>
<context>
    <name>TOscChannelFrame</name>
    <message>
        <source>Delete channel</source>
        <translation>Удалить канал</translation>
    </message>
    <message>
        <source>Scale</source>
        <translation>Масштаб</translation>
    </message>
    <message>
        <source>Offset</source>
        <translation>Смещение</translation>
    </message>
    <message>
        <source>Y axis scale</source>
        <translation>Масштаб оси Y</translation>
    </message>
    <message>
        <source>Y axis offset</source>
        <translation>Смещение оси Y</translation>
    </message>
    <message>
        <source>Fit view</source>
        <translation>Вписать</translation>
    </message>
    <message>
        <source>Select color...</source>
        <translation>Выбрать цвет...</translation>
    </message>
</context>
<context>
    <name>TOscilloscopeFrame</name>
    <message>
        <source>Trigger</source>
        <translation>Триггер</translation>
    </message>
    <message>
        <source>Mode</source>
        <translation>Режим</translation>
    </message>
    <message>
        <source>Auto: follow while nothing triggers. Normal: the last trigger&apos;s window. Single: stop after the first trigger&apos;s window</source>
        <translation>Авто: следовать, пока нет запуска. Ждущий: окно последнего запуска. Однократный: остановка после окна первого запуска</translation>
    </message>
    <message>
        <source>Channel</source>
        <translation>Канал</translation>
    </message>
    <message>
        <source>Edge</source>
        <translation>Фронт</translation>
    </message>
    <message>
        <source>Level</source>
        <translation>Уровень</translation>
    </message>
    <message>
        <source>Trigger level in the channel&apos;s units</source>
        <translation>Уровень запуска в единицах канала</translation>
    </message>
    <message>
        <source>Pre-trigger</source>
        <translation>Предзапуск</translation>
    </message>
    <message>
        <source>Share of the window before the trigger</source>
        <translation>Доля окна до момента запуска</translation>
    </message>
    <message>
        <source>Arm</source>
        <translation>Взвести</translation>
    </message>
    <message>
        <source>Arm the trigger. F11</source>
        <translation>Взвести триггер. F11</translation>
    </message>
    <message>
        <source>Single</source>
        <translation>Однокр.</translation>
    </message>
    <message>
        <source>One trigger, then stop. F12</source>
        <translation>Один запуск, затем остановка. F12</translation>
    </message>
    <message>
        <source>Follow</source>
        <translation>Следить</translation>
    </message>
    <message>
        <source>Follow the newest sample</source>
        <translation>Следовать за последним отсчётом</translation>
    </message>
    <message>
        <source>Live</source>
        <translation>Вживую</translation>
    </message>
    <message>
        <source>Back to the newest samples</source>
        <translation>Вернуться к последним отсчётам</translation>
    </message>
    <message>
        <source>Δt, s</source>
        <translation>Δt, с</translation>
    </message>
    <message>
        <source>Cursor 1</source>
        <translation>Курсор 1</translation>
    </message>
    <message>
        <source>Cursor 2</source>
        <translation>Курсор 2</translation>
    </message>
    <message>
        <source>Min</source>
        <translation>Мин</translation>
    </message>
    <message>
        <source>Max</source>
        <translation>Макс</translation>
    </message>
    <message>
        <source>Mean</source>
        <translation>Среднее</translation>
    </message>
    <message>
        <source>P-P</source>
        <translation>Размах</translation>
    </message>
    <message>
        <source>Rise, ms</source>
        <translation>Нарастание, мс</translation>
    </message>
    <message>
        <source>Overshoot, %</source>
        <translation>Перерегулирование, %</translation>
    </message>
    <message>
        <source>Off</source>
        <translation>Выкл</translation>
    </message>
    <message>
        <source>Auto</source>
        <translation>Авто</translation>
    </message>
    <message>
        <source>Normal</source>
        <translation>Ждущий</translation>
    </message>
    <message>
        <source>Rising</source>
        <translation>Рост</translation>
    </message>
    <message>
        <source>Falling</source>
        <translation>Спад</translation>
    </message>
    <message>
        <source>Either</source>
        <translation>Любой</translation>
    </message>
    <message>
        <source>Fit view</source>
        <translation>Вписать</translation>
    </message>
    <message>
        <source>Fit view. Ctrl-F</source>
        <translation>Вписать в окно. Ctrl-F</translation>
    </message>
    <message>
        <source>Add channel ...</source>
        <translation>Добавить канал ...</translation>
    </message>
    <message>
        <source>Save screenshot...</source>
        <translation>Сохранить снимок...</translation>
    </message>
    <message>
        <source>Hand scroll</source>
        <translation>Прокрутка мышью</translation>
    </message>
    <message>
        <source>Move cursor 1</source>
        <translation>Перемещать курсор 1</translation>
    </message>
    <message>
        <source>Move cursor 2</source>
        <translation>Перемещать курсор 2</translation>
    </message>
    <message>
        <source>Big (1920x1080)</source>
        <translation>Большой (1920x1080)</translation>
    </message>
    <message>
        <source>Medium (1024x768)</source>
        <translation>Средний (1024x768)</translation>
    </message>
    <message>
        <source>Small (640x480)</source>
        <translation>Маленький (640x480)</translation>
    </message>
    <message>
        <source>F9 - Stop</source>
        <translation>F9 - Стоп</translation>
    </message>
    <message>
        <source>F9 - Start</source>
        <translation>F9 - Пуск</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>Пуск</translation>
    </message>
    <message>
        <source>Delete channel</source>
        <translation>Удаление канала</translation>
    </message>
    <message>
        <source>Are your sure to delete channel</source>
        <translation>Вы уверены, что хотите удалить канал</translation>
    </message>
    <message>
        <source>Invalid file</source>
        <translation>Неверный файл</translation>
    </message>
    <message>
        <source>Open file</source>
        <translation>Открыть файл</translation>
    </message>
    <message>
        <source>Save file</source>
        <translation>Сохранить файл</translation>
    </message>
    <message>
        <source>Export CSV file</source>
        <translation>Экспорт в файл CSV</translation>
    </message>
    <message>
        <source>Save screenshot</source>
        <translation>Сохранить снимок</translation>
    </message>
    <message>
        <source>Channel \ Time</source>
        <translation>Канал \ Время</translation>
    </message>
</context>
<context>
    <name>TParamEditForm</name>
    <message>
        <source>Parameter edit</source>
        <translation>Изменение параметра</translation>
    </message>
    <message>
        <source>The value of %1 cannot be converted: %2 could not be read (%3). Nothing was written.</source>
        <translation>Значение %1 нельзя преобразовать: не удалось прочитать %2 (%3). Ничего не записано.</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>ОК</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Changing this setting may cause in loss of communication with the device.</source>
        <translation>Изменение этого параметра может привести к потере связи с устройством.</translation>
    </message>
    <message>
        <source>Min:</source>
        <translation>Мин:</translation>
    </message>
    <message>
        <source>Max:</source>
        <translation>Макс:</translation>
    </message>
</context>
<context>
    <name>TParamFileFrame</name>
    <message>
        <source>The value of %1 could not be read from the device: nothing was added.</source>
        <translation>Не удалось прочитать значение %1 из устройства: ничего не добавлено.</translation>
    </message>
    <message>
        <source>Id</source>
        <translation>Имя</translation>
    </message>
    <message>
        <source>Description</source>
        <translation>Описание</translation>
    </message>
    <message>
        <source>Value</source>
        <translation>Значение</translation>
    </message>
    <message>
        <source>Units</source>
        <translation>Ед. изм.</translation>
    </message>
    <message>
        <source>Device value</source>
        <translation>Значение в устройстве</translation>
    </message>
    <message>
        <source>Default</source>
        <translation>По умолчанию</translation>
    </message>
    <message>
        <source>Comment</source>
        <translation>Комментарий</translation>
    </message>
    <message>
        <source>Unknown parameter at</source>
        <translation>Неизвестный параметр по адресу</translation>
    </message>
    <message>
        <source>Write comments there</source>
        <translation>Пишите комментарии здесь</translation>
    </message>
    <message>
        <source>Invalid parameters file</source>
        <translation>Неверный файл параметров</translation>
    </message>
    <message>
        <source>This file for different device</source>
        <translation>Этот файл для другого устройства</translation>
    </message>
    <message>
        <source>The parameters may not match, make sure that downloading this file will not damage the device.</source>
        <translation>Параметры могут не совпадать, убедитесь, что загрузка этого файла не повредит устройство.</translation>
    </message>
    <message>
        <source>Parameter list empty.</source>
        <translation>Список параметров пуст.</translation>
    </message>
    <message>
        <source>Parameter list empty. Nothing to do.</source>
        <translation>Список параметров пуст. Нечего делать.</translation>
    </message>
    <message>
        <source>Download parameters to device</source>
        <translation>Загрузка параметров в устройство</translation>
    </message>
    <message>
        <source>Download parameters to device ?</source>
        <translation>Загрузить параметры в устройство ?</translation>
    </message>
    <message>
        <source>Upload parameters from device</source>
        <translation>Чтение параметров из устройства</translation>
    </message>
    <message>
        <source>Upload parameters from device ?</source>
        <translation>Прочитать параметры из устройства ?</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Пауза</translation>
    </message>
    <message>
        <source>sek.</source>
        <translation>сек.</translation>
    </message>
    <message>
        <source>Download to device</source>
        <translation>Загрузка в устройство</translation>
    </message>
    <message>
        <source>Upload from device</source>
        <translation>Чтение из устройства</translation>
    </message>
    <message>
        <source>Write error</source>
        <translation>Ошибка записи</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Ошибка</translation>
    </message>
    <message>
        <source>The download ended.</source>
        <translation>Загрузка завершена.</translation>
    </message>
    <message>
        <source>The download stopped at %1.</source>
        <translation>Загрузка остановлена — %1.</translation>
    </message>
    <message>
        <source>entry %1: %2</source>
        <translation>запись %1: %2</translation>
    </message>
    <message>
        <source>condition</source>
        <translation>условие</translation>
    </message>
    <message>
        <source>pause</source>
        <translation>пауза</translation>
    </message>
    <message>
        <source>Parameters written: %1, writes refused: %2.</source>
        <translation>Записано параметров: %1, отказов записи: %2.</translation>
    </message>
    <message>
        <source>Parameters read: %1, not read: %2.</source>
        <translation>Прочитано параметров: %1, не прочитано: %2.</translation>
    </message>
</context>
<context>
    <name>TParamGridModel</name>
    <message>
        <source>The latest read failed: %1.</source>
        <translation>Последнее чтение не удалось: %1.</translation>
    </message>
    <message>
        <source>The value cannot be shown: %1 could not be read (%2).</source>
        <translation>Значение нельзя показать: не удалось прочитать %1 (%2).</translation>
    </message>
    <message>
        <source>Not read yet.</source>
        <translation>Ещё не прочитано.</translation>
    </message>
    <message>
        <source>The value shown was read %1 s ago.</source>
        <translation>Показанное значение прочитано %1 с назад.</translation>
    </message>
    <message>
        <source>Id</source>
        <translation>Имя</translation>
    </message>
    <message>
        <source>Addr</source>
        <translation>Адрес</translation>
    </message>
    <message>
        <source>Description</source>
        <translation>Описание</translation>
    </message>
    <message>
        <source>Value</source>
        <translation>Значение</translation>
    </message>
    <message>
        <source>Units</source>
        <translation>Ед. изм.</translation>
    </message>
    <message>
        <source>Default</source>
        <translation>По умолчанию</translation>
    </message>
    <message>
        <source>RW</source>
        <translation>Доступ</translation>
    </message>
    <message>
        <source>Note</source>
        <translation>Примечание</translation>
    </message>
</context>
<context>
    <name>TParamSelectDialog</name>
    <message>
        <source>Parameter selection</source>
        <translation>Выбор параметров</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>ОК</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
</context>
<context>
    <name>TProgressForm</name>
    <message>
        <source>Progress</source>
        <translation>Выполнение</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Да</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Нет</translation>
    </message>
</context>
<context>
    <name>TSettingsDialog</name>
    <message>
        <source>Read neighbouring registers in one request</source>
        <translation>Читать соседние регистры одним запросом</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Настройки</translation>
    </message>
    <message>
        <source>Serial port</source>
        <translation>Последовательный порт</translation>
    </message>
    <message>
        <source>Scan</source>
        <translation>Поиск</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Язык</translation>
    </message>
    <message>
        <source>Port</source>
        <translation>Порт</translation>
    </message>
    <message>
        <source>Baud rate</source>
        <translation>Скорость обмена</translation>
    </message>
    <message>
        <source>Parity check</source>
        <translation>Контроль чётности</translation>
    </message>
    <message>
        <source>Stop bits</source>
        <translation>Стоповые биты</translation>
    </message>
    <message>
        <source>Min. device address</source>
        <translation>Мин. адрес устройства</translation>
    </message>
    <message>
        <source>Max. device address</source>
        <translation>Макс. адрес устройства</translation>
    </message>
    <message>
        <source>Min. speed</source>
        <translation>Мин. скорость</translation>
    </message>
    <message>
        <source>Max. speed</source>
        <translation>Макс. скорость</translation>
    </message>
    <message>
        <source>Programm language</source>
        <translation>Язык программы</translation>
    </message>
    <message>
        <source>English</source>
        <translation>Английский</translation>
    </message>
    <message>
        <source>Russian</source>
        <translation>Русский</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>ОК</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
</context>
<context>
    <name>TXAxisFrame</name>
    <message>
        <source>X Axis</source>
        <translation>Ось X</translation>
    </message>
    <message>
        <source>Scale</source>
        <translation>Масштаб</translation>
    </message>
    <message>
        <source>Offset</source>
        <translation>Смещение</translation>
    </message>
    <message>
        <source>X axis scale</source>
        <translation>Масштаб оси X</translation>
    </message>
    <message>
        <source>X axis offset</source>
        <translation>Смещение оси X</translation>
    </message>
    <message>
        <source>Fit X</source>
        <translation>Вписать по X</translation>
    </message>
    <message>
        <source>Zoom in</source>
        <translation>Увеличить</translation>
    </message>
    <message>
        <source>Zoom out</source>
        <translation>Уменьшить</translation>
    </message>
    <message>
        <source>Scroll to begin</source>
        <translation>В начало</translation>
    </message>
    <message>
        <source>Scroll left</source>
        <translation>Прокрутить влево</translation>
    </message>
    <message>
        <source>Scroll right</source>
        <translation>Прокрутить вправо</translation>
    </message>
    <message>
        <source>Scroll to end</source>
        <translation>В конец</translation>
    </message>
</context>
<context>
    <name>TScriptForm</name>
    <message>
        <source>Working</source>
        <translation>Выполнение</translation>
    </message>
    <message>
        <source>Please wait...</source>
        <translation>Подождите...</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Стоп</translation>
    </message>
    <message>
        <source>Script compile errors</source>
        <translation>Ошибки компиляции скрипта</translation>
    </message>
    <message>
        <source>Script not defined</source>
        <translation>Скрипт не задан</translation>
    </message>
    <message>
        <source>Cannot open the script file &quot;%1&quot;</source>
        <translation>Не удаётся открыть файл скрипта &quot;%1&quot;</translation>
    </message>
    <message>
        <source>All</source>
        <translation>Все</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Предупреждение</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Ошибка</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Информация</translation>
    </message>
    <message>
        <source>Confirmation</source>
        <translation>Подтверждение</translation>
    </message>
</context>
<context>
    <name>TRegisterMapDialog</name>
    <message>
        <source>Register map: %1</source>
        <translation>Карта регистров: %1</translation>
    </message>
    <message>
        <source>%1 (ignored)</source>
        <translation>%1 (пропущен)</translation>
    </message>
    <message>
        <source>Columns (%1 separated): %2</source>
        <translation>Столбцы (разделитель: %1): %2</translation>
    </message>
    <message>
        <source>Addresses: %1</source>
        <translation>Адреса: %1</translation>
    </message>
    <message>
        <source>... and %1 more</source>
        <translation>... и ещё %1</translation>
    </message>
    <message>
        <source>No register map.</source>
        <translation>Карта регистров не загружена.</translation>
    </message>
    <message>
        <source>Type name: %1</source>
        <translation>Имя типа: %1</translation>
    </message>
    <message>
        <source>The device type %1 exists already.</source>
        <translation>Тип устройства %1 уже существует.</translation>
    </message>
    <message>
        <source>The description of %1 was written but does not load.</source>
        <translation>Описание %1 записано, но не загружается.</translation>
    </message>
    <message>
        <source>Import register map</source>
        <translation>Импорт карты регистров</translation>
    </message>
    <message>
        <source>Line</source>
        <translation>Строка</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Имя</translation>
    </message>
    <message>
        <source>Register</source>
        <translation>Регистр</translation>
    </message>
    <message>
        <source>Address</source>
        <translation>Адрес</translation>
    </message>
    <message>
        <source>Title</source>
        <translation>Название</translation>
    </message>
    <message>
        <source>Units</source>
        <translation>Ед. изм.</translation>
    </message>
    <message>
        <source>Coding</source>
        <translation>Кодирование</translation>
    </message>
    <message>
        <source>Min</source>
        <translation>Мин</translation>
    </message>
    <message>
        <source>Max</source>
        <translation>Макс</translation>
    </message>
    <message>
        <source>Default</source>
        <translation>По умолчанию</translation>
    </message>
    <message>
        <source>Group</source>
        <translation>Группа</translation>
    </message>
    <message>
        <source>Device type name</source>
        <translation>Имя типа устройства</translation>
    </message>
    <message>
        <source>Replace the existing device type</source>
        <translation>Заменить существующий тип устройства</translation>
    </message>
    <message>
        <source>Import</source>
        <translation>Импорт</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message numerus="yes">
        <source>The map has %n error(s); nothing can be imported.</source>
        <translation>
            <numerusform>В карте %n ошибка; импорт невозможен.</numerusform>
            <numerusform>В карте %n ошибки; импорт невозможен.</numerusform>
            <numerusform>В карте %n ошибок; импорт невозможен.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n parameter(s) will be imported.</source>
        <translation>
            <numerusform>Будет импортирован %n параметр.</numerusform>
            <numerusform>Будет импортировано %n параметра.</numerusform>
            <numerusform>Будет импортировано %n параметров.</numerusform>
        </translation>
    </message>
</context>
</TS>
