"""KSS-400: soft starter for 3~230 to 440 V motors, 18 to 170 A.

Register map: plain decimal addresses, one block of twenty per group.
"""

from descgen import (AMP, DEGC, HOUR, HZ, KW, MSEC, PCT, SEC, VOLT, Group, bit, dec_addr, digits, field,
                     fx, onoff, slist, write_file)
from descgen import add_param as add


FAULTS = [
    (0, "No trip", "Нет отключения"),
    (1, "Motor overload", "Перегрузка двигателя"),
    (2, "Current imbalance", "Несимметрия токов"),
    (3, "Phase loss", "Обрыв фазы"),
    (4, "Phase sequence", "Чередование фаз"),
    (5, "Excess start time", "Затянутый пуск"),
    (6, "Undercurrent", "Минимальный ток"),
    (7, "Instantaneous overcurrent", "Мгновенная перегрузка по току"),
    (8, "Motor thermistor", "Термистор двигателя"),
    (9, "Thyristor overtemperature", "Перегрев тиристоров"),
    (10, "Shorted thyristor", "Пробой тиристора"),
    (11, "Mains undervoltage", "Пониженное напряжение сети"),
    (12, "Mains overvoltage", "Повышенное напряжение сети"),
    (13, "Mains frequency", "Частота сети вне допуска"),
    (14, "Bypass contactor", "Контактор шунтирования"),
    (15, "Serial link loss", "Потеря связи"),
    (16, "External trip", "Внешнее отключение"),
    (17, "Too many starts", "Превышено число пусков"),
]


def build():
    groups = []

    g = Group("1", "Unit information", "Информация об устройстве",
              comment="Unit information (read-only)")
    groups.append(g)
    add(g, "DRIVE_SIZE", 1, "Unit size", "Типоразмер", mode="SLIST", change="RO", df="3",
        items=slist([(0, "18 A", "18 А"), (1, "34 A", "34 А"), (2, "42 A", "42 А"),
                     (3, "58 A", "58 А"), (4, "75 A", "75 А"), (5, "100 A", "100 А"),
                     (6, "140 A", "140 А"), (7, "170 A", "170 А")]))
    add(g, "FW_VERSION", 2, "Firmware version", "Версия ПО", fx(2), change="RO", df="1.32")
    add(g, "UNIT_I_RATED", 3, "Unit rated current", "Номинальный ток устройства", fx(1), AMP,
        change="RO", df="58.0")
    add(g, "START_COUNT", 4, "Number of starts", "Число пусков", change="RO", df="0")
    add(g, "RUN_HOURS", 5, "Running time", "Время работы", HOUR, change="RO", df="0")
    add(g, "BYPASS_OPS", 6, "Bypass contactor operations, thousands",
        "Число срабатываний контактора шунтирования, тыс.", change="RO", df="0")
    add(g, "FW_BUILD", 7, "Firmware build", "Сборка ПО", mode="NUM", change="RO", df="1187",
        hidden=True)

    g = Group("2", "Motor", "Двигатель", comment="Motor nameplate data")
    groups.append(g)
    add(g, "MOT_P_NOM", 20, "Motor rated power", "Номинальная мощность двигателя", fx(1), KW,
        mn="1.0", mx="100.0", df="30.0", motor="P")
    add(g, "MOT_U_NOM", 21, "Motor rated voltage", "Номинальное напряжение двигателя", VOLT,
        mn="200", mx="440", df="400", motor="U")
    add(g, "MOT_I_NOM", 22, "Motor full load current", "Номинальный ток двигателя", fx(1), AMP,
        mn="5.0", mx="170.0", df="57.0", motor="I",
        rem="Full load current from the motor nameplate; for inside-delta connection enter the line current.",
        remr="Ток полной нагрузки с шильдика двигателя; при включении внутрь треугольника вводится линейный ток.")
    add(g, "MOT_CONNECTION", 23, "Motor connection", "Схема подключения двигателя",
        mode="SLIST", df="0", items=slist([
            (0, "In line", "В линию"), (1, "Inside delta", "Внутрь треугольника"),
            (2, "Automatic detection", "Автоопределение")]))
    add(g, "MOT_SERVICE_FACTOR", 24, "Motor service factor", "Эксплуатационный коэффициент",
        fx(2), mn="1.00", mx="1.25", df="1.00")
    add(g, "MAINS_FREQ", 25, "Mains frequency", "Частота сети", mode="SLIST", df="2",
        items=slist([(0, "50 Hz", "50 Гц"), (1, "60 Hz", "60 Гц"), (2, "Automatic", "Автоматически")]))

    g = Group("3", "Start", "Пуск", comment="Start settings")
    groups.append(g)
    add(g, "START_MODE", 40, "Start mode", "Способ пуска", mode="SLIST", df="1", items=slist([
        (0, "Voltage ramp", "Нарастание напряжения"),
        (1, "Constant current", "Ограничение тока"),
        (2, "Torque control", "Управление моментом"),
        (3, "Direct on line", "Прямой пуск")]))
    add(g, "INIT_VOLTAGE", 41, "Initial voltage", "Начальное напряжение", PCT, mn="10", mx="100",
        df="30")
    add(g, "START_TIME", 42, "Start ramp time", "Время пуска", SEC, mn="1", mx="180", df="10")
    add(g, "CURRENT_LIMIT", 43, "Current limit", "Ограничение тока", PCT, mn="100", mx="600",
        df="350", rem="In percent of the motor full load current.",
        remr="В процентах от номинального тока двигателя.")
    add(g, "INIT_CURRENT", 44, "Initial current", "Начальный ток", PCT, mn="100", mx="600",
        df="350")
    add(g, "KICK_START", 45, "Kick start", "Толчковый пуск", mode="SLIST", df="0", items=onoff())
    add(g, "KICK_VOLTAGE", 46, "Kick start voltage", "Напряжение толчка", PCT, mn="40", mx="100",
        df="75")
    add(g, "KICK_TIME", 47, "Kick start time", "Длительность толчка", MSEC, mn="0", mx="2000",
        df="200")
    add(g, "START_TIME_LIMIT", 48, "Excess start time", "Допустимое время пуска", SEC, mn="1",
        mx="250", df="20")
    add(g, "TORQUE_CURVE", 49, "Start torque profile", "Профиль момента при пуске", mode="SLIST",
        df="0", items=slist([(0, "Constant", "Постоянный"), (1, "Early", "Ранний"),
                             (2, "Late (pumps)", "Поздний (насосы)")]))

    g = Group("4", "Stop", "Останов", comment="Stop settings")
    groups.append(g)
    add(g, "STOP_MODE", 60, "Stop mode", "Способ останова", mode="SLIST", df="0", items=slist([
        (0, "Coast to stop", "Выбегом"), (1, "Soft stop", "Плавный останов"),
        (2, "Pump stop", "Останов насоса"), (3, "DC brake", "Торможение постоянным током")]))
    add(g, "STOP_TIME", 61, "Stop time", "Время останова", SEC, mn="0", mx="240", df="10")
    add(g, "STOP_VOLTAGE_STEP", 62, "Stop voltage step", "Скачок напряжения при останове", PCT,
        mn="0", mx="50", df="10")
    add(g, "DC_BRAKE_TIME", 63, "DC brake time", "Время торможения постоянным током", SEC,
        mn="1", mx="30", df="5")
    add(g, "DC_BRAKE_TORQUE", 64, "DC brake torque", "Момент торможения постоянным током", PCT,
        mn="20", mx="100", df="40")
    add(g, "PUMP_STOP_PROFILE", 65, "Pump stop profile", "Профиль останова насоса", mode="SLIST",
        df="1", items=slist([(0, "Linear", "Линейный"), (1, "Adaptive", "Адаптивный")]))

    g = Group("4b", "Second parameter set", "Второй набор параметров",
              comment="Used while an input set to \"Second parameter set\" is closed")
    groups.append(g)
    add(g, "SET2_START_MODE", 100, "Start mode, set 2", "Способ пуска, набор 2", mode="SLIST",
        df="0", items=slist([
            (0, "Voltage ramp", "Нарастание напряжения"),
            (1, "Constant current", "Ограничение тока"),
            (2, "Torque control", "Управление моментом"),
            (3, "Direct on line", "Прямой пуск")]))
    add(g, "SET2_INIT_VOLTAGE", 101, "Initial voltage, set 2", "Начальное напряжение, набор 2",
        PCT, mn="10", mx="100", df="40")
    add(g, "SET2_START_TIME", 102, "Start ramp time, set 2", "Время пуска, набор 2", SEC,
        mn="1", mx="180", df="5")
    add(g, "SET2_CURRENT_LIMIT", 103, "Current limit, set 2", "Ограничение тока, набор 2", PCT,
        mn="100", mx="600", df="300")
    add(g, "SET2_KICK_START", 104, "Kick start, set 2", "Толчковый пуск, набор 2", mode="SLIST",
        df="0", items=onoff())
    add(g, "SET2_STOP_MODE", 105, "Stop mode, set 2", "Способ останова, набор 2", mode="SLIST",
        df="1", items=slist([
            (0, "Coast to stop", "Выбегом"), (1, "Soft stop", "Плавный останов"),
            (2, "Pump stop", "Останов насоса"), (3, "DC brake", "Торможение постоянным током")]))
    add(g, "SET2_STOP_TIME", 106, "Stop time, set 2", "Время останова, набор 2", SEC, mn="0",
        mx="240", df="5")
    add(g, "SET2_MOT_I_NOM", 107, "Motor full load current, set 2",
        "Номинальный ток двигателя, набор 2", fx(1), AMP, mn="5.0", mx="170.0", df="57.0")

    g = Group("5", "Protection", "Защиты", comment="Motor and mains protection")
    groups.append(g)
    add(g, "OL_CLASS", 80, "Motor overload class", "Класс защиты от перегрузки", mode="SLIST",
        df="1", items=slist([(0, "Class 10A", "Класс 10A"), (1, "Class 10", "Класс 10"),
                             (2, "Class 15", "Класс 15"), (3, "Class 20", "Класс 20"),
                             (4, "Class 30", "Класс 30"), (5, "Off", "Выключено")],
                            kw="ITEM", sub_kw="TERM"))
    add(g, "OL_RESET", 81, "Overload reset", "Сброс перегрузки", mode="SLIST", df="0",
        items=slist([(0, "Manual", "Вручную"), (1, "Automatic after cooling", "Автоматически после остывания")]))
    add(g, "PHASE_SEQUENCE", 82, "Phase sequence", "Чередование фаз", mode="SLIST", df="0",
        items=slist([(0, "Any", "Любое"), (1, "L1-L2-L3 only", "Только L1-L2-L3"),
                     (2, "L1-L3-L2 only", "Только L1-L3-L2")]))
    add(g, "IMBALANCE_LEVEL", 83, "Current imbalance level", "Уровень несимметрии токов", PCT,
        mn="10", mx="50", df="30")
    add(g, "IMBALANCE_DELAY", 84, "Current imbalance delay", "Задержка по несимметрии", SEC,
        mn="1", mx="60", df="3")
    add(g, "UNDERCURRENT_LEVEL", 85, "Undercurrent level", "Уровень минимального тока", PCT,
        mn="0", mx="100", df="0", rem="0: off.", remr="0: выключено.")
    add(g, "UNDERCURRENT_DELAY", 86, "Undercurrent delay", "Задержка по минимальному току", SEC,
        mn="1", mx="60", df="5")
    add(g, "OVERCURRENT_LEVEL", 87, "Instantaneous overcurrent level",
        "Уровень мгновенной перегрузки по току", PCT, mn="80", mx="550", df="400")
    add(g, "OVERCURRENT_DELAY", 88, "Instantaneous overcurrent delay",
        "Задержка мгновенной перегрузки по току", fx(1), SEC, mn="0.0", mx="60.0", df="0.5")
    add(g, "STARTS_PER_HOUR", 89, "Starts per hour", "Пусков в час", mn="1", mx="30", df="10",
        value="10", va="")
    add(g, "RESTART_DELAY", 90, "Restart delay", "Задержка повторного пуска", SEC, mn="1",
        mx="3600", df="10")
    add(g, "THERMISTOR", 91, "Motor thermistor", "Термистор двигателя", mode="SLIST", df="0",
        items=onoff())
    add(g, "MAINS_UNDERVOLT", 92, "Mains undervoltage level", "Порог пониженного напряжения сети",
        PCT, mn="60", mx="100", df="85")
    add(g, "MAINS_OVERVOLT", 93, "Mains overvoltage level", "Порог повышенного напряжения сети",
        PCT, mn="100", mx="130", df="110")
    add(g, "TRIP_ENABLE", 94, "Enabled trips", "Разрешённые отключения", mode="BIT",
        df="0x00FF", items=[
            bit(0x0001, "Current imbalance", "Несимметрия токов", kw="BIT"),
            bit(0x0002, "Phase loss", "Обрыв фазы", kw="BIT"),
            bit(0x0004, "Phase sequence", "Чередование фаз", kw="BIT"),
            bit(0x0008, "Excess start time", "Затянутый пуск", kw="BIT"),
            bit(0x0010, "Undercurrent", "Минимальный ток", kw="BIT"),
            bit(0x0020, "Instantaneous overcurrent", "Мгновенная перегрузка", kw="BIT"),
            bit(0x0040, "Mains voltage", "Напряжение сети", kw="BIT"),
            bit(0x0080, "Mains frequency", "Частота сети", kw="BIT")])
    add(g, "TRIP_ACTION", 95, "Reaction to protection", "Реакция защит", mode="DLIST", df="0",
        items=digits([
            ("Current imbalance", "Несимметрия токов", 1, [
                (0, "trip", "откл."), (1, "warn", "сигнал")], "Imbalance: ", "Несимм.: "),
            ("Undercurrent", "Минимальный ток", 10, [
                (0, "trip", "откл."), (1, "warn", "сигнал")], "Undercurr.: ", "Мин. ток: "),
            ("Thermistor", "Термистор", 100, [
                (0, "trip", "откл."), (1, "warn", "сигнал")], "Thermistor: ", "Термистор: ")]))

    g = Group("6", "Inputs and outputs", "Входы и выходы", comment="Inputs and outputs")
    groups.append(g)
    di = [(0, "Not used", "Не используется"), (1, "Start/stop", "Пуск/стоп"),
          (2, "Reset", "Сброс"), (3, "Emergency stop", "Аварийный останов"),
          (4, "External trip", "Внешнее отключение"), (5, "Second parameter set", "Второй набор параметров"),
          (6, "Local/remote", "Местное/дистанционное")]
    for i, dfl in enumerate([1, 2, 4]):
        add(g, "DI%d_FUNC" % (i + 1), 120 + i, "Input DI%d function" % (i + 1),
            "Функция входа DI%d" % (i + 1), mode="SLIST", df=str(dfl), items=slist(di))
    add(g, "DI_INVERT", 123, "Input inversion", "Инверсия входов", mode="BIT", df="0x0004",
        items=[bit(1 << i, "DI%d" % (i + 1), "DI%d" % (i + 1), kw="BIT") for i in range(3)])
    ro = [(0, "Not used", "Не используется"), (1, "Main contactor", "Линейный контактор"),
          (2, "Run", "Работа"), (3, "Bypass", "Шунтирование"), (4, "Trip", "Отключение"),
          (5, "Warning", "Предупреждение"), (6, "Top of ramp", "Конец разгона")]
    for i, dfl in enumerate([1, 3, 4]):
        add(g, "RELAY%d_FUNC" % (i + 1), 124 + i, "Relay %d function" % (i + 1),
            "Функция реле %d" % (i + 1), mode="SLIST", df=str(dfl), items=slist(ro))
    add(g, "RELAY1_ON_DELAY", 127, "Relay 1 on delay", "Задержка включения реле 1", fx(1), SEC,
        mn="0.0", mx="300.0", df="0.0")
    add(g, "RELAY1_OFF_DELAY", 128, "Relay 1 off delay", "Задержка отключения реле 1", fx(1), SEC,
        mn="0.0", mx="300.0", df="0.0")
    add(g, "AO_FUNC", 129, "Analog output function", "Функция аналогового выхода", mode="SLIST",
        df="0", items=slist([(0, "Motor current", "Ток двигателя"),
                             (1, "Motor thermal load", "Тепловая нагрузка двигателя"),
                             (2, "Mains voltage", "Напряжение сети")]))
    add(g, "AO_SCALE", 130, "Analog output full scale", "Полная шкала аналогового выхода", PCT,
        mn="10", mx="500", df="200")

    g = Group("7", "Serial link", "Последовательный канал", comment="Modbus RTU")
    groups.append(g)
    add(g, "COM_ADDR", 150, "Slave address", "Адрес в сети", mn="1", mx="247", df="1",
        comalert=True)
    add(g, "COM_BAUD", 151, "Baud rate", "Скорость обмена", mode="SLIST", df="1", comalert=True,
        items=slist([(0, "4800 bit/s", "4800 бит/с"), (1, "9600 bit/s", "9600 бит/с"),
                     (2, "19200 bit/s", "19200 бит/с"), (3, "38400 bit/s", "38400 бит/с")]))
    add(g, "COM_PARITY", 152, "Parity", "Чётность", mode="SLIST", df="0", comalert=True,
        items=slist([(0, "None", "Нет"), (1, "Even", "Чётный"), (2, "Odd", "Нечётный")]))
    add(g, "COM_TIMEOUT", 153, "Link loss time", "Время потери связи", SEC, mn="0", mx="120",
        df="0")
    add(g, "COM_LOSS_ACTION", 154, "Reaction to link loss", "Реакция на потерю связи",
        mode="SLIST", df="0", items=slist([(0, "Trip", "Отключение"), (1, "Soft stop", "Плавный останов"),
                                           (2, "Continue", "Продолжить")]))
    add(g, "COM_CONTROL_EN", 155, "Control by serial link", "Управление по сети", mode="SLIST",
        df="0", items=slist([(0, "Off (monitor only)", "Выключено (только контроль)"),
                             (1, "On", "Включено")]))

    g = Group("8", "Monitor", "Контроль", comment="Actual values (read-only)")
    groups.append(g)
    add(g, "OUT_CURRENT", 200, "Motor current, average", "Ток двигателя, средний", fx(1), AMP,
        change="RO", df="0.0")
    for i in range(3):
        add(g, "CURRENT_L%d" % (i + 1), 201 + i, "Current L%d" % (i + 1), "Ток L%d" % (i + 1),
            fx(1), AMP, change="RO", df="0.0")
    add(g, "LINE_VOLTAGE", 204, "Mains voltage", "Напряжение сети", VOLT, change="RO", df="400")
    add(g, "LINE_FREQ", 205, "Mains frequency", "Частота сети", fx(2), HZ, change="RO",
        df="50.00")
    add(g, "MOTOR_THERMAL", 206, "Motor thermal load", "Тепловая нагрузка двигателя", fx(1), PCT,
        change="RO", df="0.0")
    add(g, "POWER_FACTOR", 207, "Power factor", "Коэффициент мощности", fx(2), change="RO",
        df="0.00")
    add(g, "OUT_POWER", 208, "Motor power", "Мощность двигателя", fx(1), KW, change="RO",
        df="0.0")
    add(g, "THYRISTOR_TEMP", 209, "Thyristor temperature", "Температура тиристоров", DEGC,
        b="-273", change="RO", df="25",
        rem="The unit reports kelvin; the offset turns it into degrees Celsius.",
        remr="Устройство передаёт значение в кельвинах; смещение переводит его в градусы Цельсия.")
    add(g, "THERMISTOR_STATE", 210, "Thermistor state", "Состояние термистора", mode="SLIST",
        change="RO", df="0", items=slist([(0, "Normal", "Норма"), (1, "Hot", "Перегрев"),
                                          (2, "Short circuit", "Замыкание"),
                                          (3, "Open circuit", "Обрыв")]))
    add(g, "START_STATE", 211, "Starter state", "Состояние пускателя", mode="SLIST", change="RO",
        df="0", items=slist([(0, "Ready", "Готов"), (1, "Starting", "Пуск"),
                             (2, "Running (bypass)", "Работа (шунтирование)"),
                             (3, "Stopping", "Останов"), (4, "Tripped", "Отключён"),
                             (5, "Restart delay", "Задержка пуска")]))
    add(g, "DI_STATE", 212, "Input state", "Состояние входов", mode="BIT", change="RO", df="0",
        items=[bit(1 << i, "DI%d" % (i + 1), "DI%d" % (i + 1)) for i in range(3)])
    add(g, "DO_STATE", 213, "Relay state", "Состояние реле", mode="BIT", change="RO", df="0",
        items=[bit(1 << i, "Relay %d" % (i + 1), "Реле %d" % (i + 1)) for i in range(3)])
    add(g, "LAST_START_TIME", 214, "Last start duration", "Длительность последнего пуска",
        fx(1), SEC, change="RO", df="0.0")
    add(g, "LAST_START_PEAK", 215, "Last start peak current", "Пиковый ток последнего пуска",
        PCT, change="RO", df="0")

    g = Group("9", "Serial control and status", "Управление и состояние по сети",
              comment="Command and status words")
    groups.append(g)
    add(g, "CONTROL_WORD", 300, "Control word", "Слово управления", mode="BIT", df="0x0000",
        items=[bit(0x0001, "Start", "Пуск"), bit(0x0010, "Coast stop", "Останов выбегом"),
               bit(0x0020, "Quick stop", "Быстрый останов"),
               bit(0x0040, "Reset", "Сброс"),
               bit(0x0080, "Second parameter set", "Второй набор параметров")],
        rem="Bit 0 set starts the motor; cleared, the motor stops as set in group 4.",
        remr="Бит 0 запускает двигатель; при сбросе двигатель останавливается по настройкам группы 4.")
    add(g, "STATUS_WORD", 301, "Status word", "Слово состояния", mode="BIT", change="RO",
        df="0x0001", items=[
            bit(0x0001, "Ready", "Готов"), bit(0x0002, "Running", "Работа"),
            field(0x000C, "Phase sequence", "Чередование фаз", [
                (0x0000, "Unknown", "Не определено"),
                (0x0004, "L1-L2-L3", "L1-L2-L3"),
                (0x0008, "L1-L3-L2", "L1-L3-L2")]),
            bit(0x0010, "Tripped", "Отключение"), bit(0x0020, "Warning", "Предупреждение"),
            bit(0x0040, "Top of ramp", "Конец разгона"),
            bit(0x0080, "Bypass closed", "Шунтирование включено")])
    add(g, "FAULT_CODE", 302, "Present trip", "Текущее отключение", mode="SLIST", change="RO",
        df="0", items=slist(FAULTS, "Trips", "Отключения"))
    add(g, "WARNING_WORD", 303, "Warning word", "Слово предупреждений", mode="BIT", change="RO",
        df="0", items=[bit(0x0001, "Motor overload", "Перегрузка двигателя"),
                       bit(0x0002, "Current imbalance", "Несимметрия токов"),
                       bit(0x0004, "Undercurrent", "Минимальный ток"),
                       bit(0x0008, "Thermistor", "Термистор"),
                       bit(0x0010, "Mains voltage", "Напряжение сети")])

    g = Group("10", "Trip log", "Журнал отключений", comment="Trip log (read-only)")
    groups.append(g)
    for i in range(3):
        add(g, "FAULT_%d" % (i + 1), 400 + i, "Trip %d (latest first)" % (i + 1),
            "Отключение %d (от последнего)" % (i + 1), mode="SLIST", change="RO", df="0",
            items=slist(FAULTS, "Trips", "Отключения"))
    add(g, "FAULT_1_CURRENT", 403, "Current at trip 1", "Ток при отключении 1", fx(1), AMP,
        change="RO", df="0.0")
    add(g, "FAULT_1_TIME", 404, "Running time at trip 1", "Время работы при отключении 1", HOUR,
        change="RO", df="0")

    g = Group("99", "Factory", "Заводские настройки", hidden=True,
              comment="Factory calibration. Hidden.")
    groups.append(g)
    for i in range(3):
        add(g, "CURRENT_CAL_L%d" % (i + 1), 900 + i, "Current calibration L%d" % (i + 1),
            "Калибровка тока L%d" % (i + 1), fx(3), mn="0.800", mx="1.200", df="1.000")
    add(g, "VOLTAGE_CAL", 903, "Voltage calibration", "Калибровка напряжения", fx(3),
        mn="0.800", mx="1.200", df="1.000")
    add(g, "FIRING_DELAY_MIN", 904, "Minimum firing delay", "Минимальный угол управления",
        units="°", ur="°", mn="0", mx="60", df="15")
    return groups


def write(datadir):
    body = []
    for g in build():
        body.extend(g.lines(dec_addr))
    head = [
        "# KSS-400: soft starter for three-phase 230 to 440 V motors, 18 to 170 A.",
        "",
        "DEVICE=KSS-400 soft starter 3~400 V",
        "RUS=Устройство плавного пуска KSS-400 3~400 В",
        "ICON=kss-400",
        "VRANGE=400",
        "IDENT=1:3",
        "HELP=Soft starter with internal bypass. Serial link factory setting: address 1, 9600 bit/s, no parity.",
        "OSCILL=200,201,202,203",
        "INFO=1,2,3,4",
    ]
    write_file(datadir + "/KSS-400.param", head, body)
