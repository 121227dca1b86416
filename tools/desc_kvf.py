"""KVF series general-purpose inverters: the shared set (kvf_common) and the
three supply variants KVF-M2 (1~230 V), KVF-T4 (3~400 V) and KVF-T6 (3~690 V).

Register map: parameter Pgg.ii lives at 0xggii; monitor d0.ii at 0x10ii;
serial control words at 0x20ii, serial status words at 0x21ii.
"""

from descgen import (AMP, DEGC, HOUR, HZ, KW, MSEC, PCT, RPM, SEC, VOLT, Group, Item, Sub, add_param,
                     bit, digits, field, fmt, fx, hex_addr, slist, write_file)
from descgen import onoff as switch


# Current registers change resolution with the power size: 0.01 A up to
# 5.5 kW, 0.1 A above. The size code is the read-only DRIVE_SIZE register.
CUR = "@SEL,DRIVE_SIZE,0.1,0:3=0.01,10:14=0.01,15:19=0.1,30:39=0.1"
# Ramp times are counted in the unit chosen by RAMP_UNIT.
RAMP = "@SEL,RAMP_UNIT,0.1,0=1,1=0.1,2=0.01"


def cur(**kw):
    d = dict(mode="FLOAT", dec=2, a=CUR, units="A", ur="А")
    d.update(kw)
    return d


def ramp(**kw):
    # 655.35 s is what the register holds in the finest unit (0.01 s); a
    # larger limit would let 6500 s through there as 601.76 s.
    d = dict(mode="FLOAT", dec=2, a=RAMP, mn="0.00", mx="655.35", units="s", ur="с")
    d.update(kw)
    return d


def code(addr):
    if addr >= 0x2000:
        return None
    if addr >= 0x1000:
        return "d0.%02d" % (addr & 0xFF)
    return "P%02d.%02d" % (addr >> 8, addr & 0xFF)


def add(g, name, addr, title, rus, *dicts, **kw):
    return add_param(g, name, addr, title, rus, *dicts, eaddr=code, **kw)


def onoff(off_en="Disabled", on_en="Enabled"):
    return switch(off_en, on_en)


FREQ_SOURCES = [
    (0, "Keypad digital setting (P01.05)", "Цифровое задание с пульта (P01.05)"),
    (1, "Keypad potentiometer", "Потенциометр пульта"),
    (2, "Analog input AI1", "Аналоговый вход AI1"),
    (3, "Analog input AI2", "Аналоговый вход AI2"),
    (4, "Pulse input DI6", "Импульсный вход DI6"),
    (5, "Preset speeds", "Фиксированные скорости"),
    (6, "PID controller", "ПИД-регулятор"),
    (7, "Serial link (Modbus)", "Последовательный канал (Modbus)"),
    (8, "UP/DOWN terminals", "Клеммы БОЛЬШЕ/МЕНЬШЕ"),
]

DI_FUNCS = [
    (0, "No function", "Нет функции"),
    (1, "Forward run (FWD)", "Пуск вперёд (FWD)"),
    (2, "Reverse run (REV)", "Пуск назад (REV)"),
    (3, "Three-wire run control", "Трёхпроводное управление"),
    (4, "Forward jog", "Толчок вперёд"),
    (5, "Reverse jog", "Толчок назад"),
    (6, "Coast to stop", "Останов выбегом"),
    (7, "Fault reset", "Сброс аварии"),
    (8, "Run pause", "Пауза"),
    (9, "External fault input", "Вход внешней аварии"),
    (10, "Frequency UP", "Частота БОЛЬШЕ"),
    (11, "Frequency DOWN", "Частота МЕНЬШЕ"),
    (12, "UP/DOWN setting clear", "Сброс задания БОЛЬШЕ/МЕНЬШЕ"),
    (13, "Preset speed bit 1", "Фиксированная скорость, бит 1"),
    (14, "Preset speed bit 2", "Фиксированная скорость, бит 2"),
    (15, "Preset speed bit 3", "Фиксированная скорость, бит 3"),
    (16, "Preset speed bit 4", "Фиксированная скорость, бит 4"),
    (17, "Ramp select bit 1", "Выбор темпа разгона, бит 1"),
    (18, "Ramp select bit 2", "Выбор темпа разгона, бит 2"),
    (19, "Frequency source A/B switch", "Переключение источника задания A/B"),
    (20, "Command source to terminals", "Управление с клемм"),
    (21, "Ramp hold", "Фиксация темпа"),
    (22, "PID pause", "Пауза ПИД-регулятора"),
    (23, "DC braking", "Торможение постоянным током"),
    (24, "Emergency stop", "Аварийный останов"),
    (25, "Counter input", "Вход счётчика"),
    (26, "Counter reset", "Сброс счётчика"),
]

DO_FUNCS = [
    (0, "No output", "Нет функции"),
    (1, "Drive running", "Привод в работе"),
    (2, "Fault", "Авария"),
    (3, "Ready to run", "Готов к работе"),
    (4, "Frequency reached", "Частота достигнута"),
    (5, "FDT level reached", "Достигнут уровень FDT"),
    (6, "Running at zero speed", "Работа на нулевой скорости"),
    (7, "Motor overload pre-warning", "Предупреждение о перегрузке двигателя"),
    (8, "Drive overload pre-warning", "Предупреждение о перегрузке преобразователя"),
    (9, "Upper frequency limit reached", "Достигнута верхняя граница частоты"),
    (10, "Lower frequency limit reached", "Достигнута нижняя граница частоты"),
    (11, "Undervoltage", "Пониженное напряжение"),
    (12, "Set by serial link", "Управление по сети"),
    (13, "Reverse running", "Вращение назад"),
    (14, "Current limit active", "Работает ограничение тока"),
    (15, "Mechanical brake release", "Растормаживание механического тормоза"),
    (16, "Heatsink temperature warning", "Перегрев радиатора, предупреждение"),
]

AO_FUNCS = [
    (0, "Output frequency", "Выходная частота"),
    (1, "Frequency setpoint", "Заданная частота"),
    (2, "Output current", "Выходной ток"),
    (3, "Output voltage", "Выходное напряжение"),
    (4, "Output power", "Выходная мощность"),
    (5, "Output torque", "Выходной момент"),
    (6, "Analog input AI1", "Аналоговый вход AI1"),
    (7, "Analog input AI2", "Аналоговый вход AI2"),
    (8, "Motor speed", "Скорость двигателя"),
    (9, "DC bus voltage", "Напряжение звена постоянного тока"),
    (10, "Set by serial link", "Задание по сети"),
]

FAULTS = [
    (0, "No fault", "Нет аварии"),
    (1, "OC1 Overcurrent during acceleration", "OC1 Перегрузка по току при разгоне"),
    (2, "OC2 Overcurrent during deceleration", "OC2 Перегрузка по току при торможении"),
    (3, "OC3 Overcurrent at constant speed", "OC3 Перегрузка по току на постоянной скорости"),
    (4, "OV1 Overvoltage during acceleration", "OV1 Перенапряжение при разгоне"),
    (5, "OV2 Overvoltage during deceleration", "OV2 Перенапряжение при торможении"),
    (6, "OV3 Overvoltage at constant speed", "OV3 Перенапряжение на постоянной скорости"),
    (7, "UV DC bus undervoltage", "UV Пониженное напряжение звена"),
    (8, "OL1 Drive overload", "OL1 Перегрузка преобразователя"),
    (9, "OL2 Motor overload", "OL2 Перегрузка двигателя"),
    (10, "SPI Input phase loss", "SPI Обрыв входной фазы"),
    (11, "SPO Output phase loss", "SPO Обрыв выходной фазы"),
    (12, "IGBT Power module fault", "IGBT Авария силового модуля"),
    (13, "OH Heatsink overtemperature", "OH Перегрев радиатора"),
    (14, "EF External fault", "EF Внешняя авария"),
    (15, "CE Serial link timeout", "CE Потеря связи по сети"),
    (16, "ItE Current detection fault", "ItE Ошибка измерения тока"),
    (17, "tE Autotune fault", "tE Ошибка автонастройки"),
    (18, "EEP EEPROM fault", "EEP Ошибка EEPROM"),
    (19, "PIDE PID feedback loss", "PIDE Потеря обратной связи ПИД"),
    (20, "GF Ground fault", "GF Замыкание на землю"),
    (21, "bCE Braking unit fault", "bCE Авария тормозного ключа"),
    (22, "OH2 Motor overtemperature", "OH2 Перегрев двигателя"),
    (23, "OSP Overspeed", "OSP Превышение скорости"),
    (24, "LL Underload", "LL Недогрузка"),
    (25, "PCE Keypad link fault", "PCE Потеря связи с пультом"),
    (26, "FAN Cooling fan fault", "FAN Неисправность вентилятора"),
    (27, "AIE Analog input wire break", "AIE Обрыв аналогового входа"),
    (28, "PrE Parameter conflict", "PrE Конфликт параметров"),
]

RAMP_SETS = [(0x0000, "Ramp set 1", "Темп 1"), (0x0100, "Ramp set 2", "Темп 2"),
             (0x0200, "Ramp set 3", "Темп 3"), (0x0300, "Ramp set 4", "Темп 4")]


def control_word_items():
    return [
        bit(0x0001, "Run forward", "Пуск вперёд"),
        bit(0x0002, "Run reverse", "Пуск назад"),
        bit(0x0004, "Jog forward", "Толчок вперёд"),
        bit(0x0008, "Jog reverse", "Толчок назад"),
        bit(0x0010, "Coast stop", "Останов выбегом"),
        bit(0x0020, "Quick stop", "Быстрый останов"),
        bit(0x0040, "Fault reset", "Сброс аварии"),
        field(0x0300, "Ramp set", "Набор темпов", RAMP_SETS),
        field(0x0C00, "Reference", "Задание", [
            (0x0000, "As selected by P01.02", "По параметру P01.02"),
            (0x0400, "Serial link FREQ_REF", "По сети FREQ_REF"),
            (0x0800, "Preset speeds", "Фиксированные скорости")]),
        bit(0x8000, "Serial control enable", "Управление по сети разрешено"),
    ]


def status_word_items():
    return [
        bit(0x0001, "Ready", "Готов"),
        bit(0x0002, "Running", "Работа"),
        field(0x000C, "Rotation", "Вращение", [
            (0x0000, "Standstill", "Стоит"),
            (0x0004, "Forward", "Вперёд"),
            (0x0008, "Reverse", "Назад"),
            (0x000C, "Changing direction", "Реверс")]),
        bit(0x0010, "Fault", "Авария"),
        bit(0x0020, "Warning", "Предупреждение"),
        bit(0x0040, "At reference", "Частота достигнута"),
        field(0x0300, "Ramp", "Темп", [
            (0x0000, "Steady", "Установившийся режим"),
            (0x0100, "Accelerating", "Разгон"),
            (0x0200, "Decelerating", "Торможение"),
            (0x0300, "DC braking", "Торможение постоянным током")]),
        bit(0x0400, "Current limit", "Ограничение тока"),
        bit(0x0800, "Serial control", "Управление по сети"),
        bit(0x1000, "Jog", "Толчок"),
        bit(0x8000, "Parameters locked", "Параметры заблокированы"),
    ]


def build_common():
    groups = []

    # ---- P00 drive information -------------------------------------------------
    g = Group("P00", "Drive information", "Информация о преобразователе",
              comment="Drive information (read-only)")
    groups.append(g)
    add(g, "DRIVE_SIZE", 0x0000, "Drive power size", "Типоразмер преобразователя",
        mode="SLIST", change="RO",
        rem="Power size code of the unit; the list of sizes is given per supply variant.",
        remr="Код типоразмера; перечень типоразмеров задан для каждого исполнения по питанию.")
    add(g, "DRIVE_P_RATED", 0x0001, "Drive rated power", "Номинальная мощность преобразователя",
        fx(2), KW, change="RO", df="4.00")
    add(g, "DRIVE_I_RATED", 0x0002, "Drive rated output current",
        "Номинальный выходной ток преобразователя", cur(change="RO", df="9.50"))
    add(g, "DRIVE_U_RATED", 0x0003, "Drive rated voltage", "Номинальное напряжение преобразователя",
        VOLT, change="RO", df="400")
    add(g, "FW_VERSION", 0x0004, "Control firmware version", "Версия ПО платы управления",
        fx(2), change="RO", df="2.14")
    add(g, "FW_MOTOR_VERSION", 0x0005, "Motor control firmware version",
        "Версия ПО управления двигателем", fx(2), change="RO", df="1.07")
    add(g, "HW_VERSION", 0x0006, "Hardware revision", "Ревизия аппаратной части",
        mode="NUM", change="RO", df="3")
    add(g, "SERIAL_HI", 0x0007, "Serial number, high word", "Серийный номер, старшее слово",
        mode="NUM", change="RO", df="0", hidden=True)
    add(g, "SERIAL_LO", 0x0008, "Serial number, low word", "Серийный номер, младшее слово",
        mode="NUM", change="RO", df="0", hidden=True)
    add(g, "RUN_HOURS", 0x0009, "Total running time", "Общее время работы", HOUR,
        change="RO", df="0")
    add(g, "POWERON_HOURS", 0x000A, "Total power-on time", "Общее время включения", HOUR,
        change="RO", df="0")
    add(g, "FAN_HOURS", 0x000B, "Cooling fan running time", "Наработка вентилятора", HOUR,
        change="RO", df="0",
        rem="Replace the fan at about 40000 h.", remr="Вентилятор следует заменить примерно через 40000 ч.")
    add(g, "ENERGY_MWH", 0x000C, "Energy consumed", "Потреблённая энергия", fx(2),
        units="MWh", ur="МВт·ч", change="RO", df="0.00")

    # ---- P01 basic -------------------------------------------------------------
    g = Group("P01", "Basic settings", "Основные настройки", comment="Basic settings")
    groups.append(g)
    add(g, "CTRL_MODE", 0x0100, "Motor control mode", "Способ управления двигателем",
        mode="SLIST", df="0", change="STOP", items=slist([
            (0, "V/f control", "Скалярное управление U/f"),
            (1, "Sensorless vector control", "Векторное управление без датчика")]),
        rem="Vector control needs the motor data of group P02 and an autotune (P02.13).",
        remr="Для векторного управления нужны паспортные данные двигателя (группа P02) и автонастройка (P02.13).")
    add(g, "CMD_SOURCE", 0x0101, "Run command source", "Источник команд пуска",
        mode="SLIST", df="0", items=slist([
            (0, "Keypad", "Пульт"),
            (1, "Terminals", "Клеммы"),
            (2, "Serial link", "Последовательный канал")]))
    add(g, "FREQ_SRC_A", 0x0102, "Main frequency source A", "Основной источник задания частоты A",
        mode="SLIST", df="0", items=slist(FREQ_SOURCES))
    add(g, "FREQ_SRC_B", 0x0103, "Auxiliary frequency source B",
        "Дополнительный источник задания частоты B", mode="SLIST", df="2", items=slist(FREQ_SOURCES))
    add(g, "FREQ_SRC_COMBO", 0x0104, "Frequency source combination",
        "Комбинация источников задания", mode="SLIST", df="0", items=slist([
            (0, "A only", "Только A"),
            (1, "B only", "Только B"),
            (2, "A + B", "A + B"),
            (3, "A - B", "A - B"),
            (4, "Larger of A and B", "Большее из A и B"),
            (5, "Smaller of A and B", "Меньшее из A и B"),
            (6, "A or B, switched by terminal", "A или B, переключение с клеммы")]))
    add(g, "KEYPAD_FREQ", 0x0105, "Keypad frequency setting", "Задание частоты с пульта",
        fx(2), HZ, mn="0.00", mx="599.00", df="50.00")
    add(g, "MAX_FREQ", 0x0106, "Maximum frequency", "Максимальная частота", fx(2), HZ,
        mn="50.00", mx="599.00", df="50.00", change="STOP")
    add(g, "UPPER_FREQ", 0x0107, "Upper frequency limit", "Верхняя граница частоты", fx(2), HZ,
        mn="0.00", mx="599.00", df="50.00")
    add(g, "LOWER_FREQ", 0x0108, "Lower frequency limit", "Нижняя граница частоты", fx(2), HZ,
        mn="0.00", mx="599.00", df="0.00")
    add(g, "LOWER_FREQ_ACTION", 0x0109, "Action below lower limit",
        "Действие ниже нижней границы", mode="SLIST", df="0", items=slist([
            (0, "Run at lower limit", "Работа на нижней границе"),
            (1, "Stop", "Останов"),
            (2, "Run at zero speed", "Работа на нулевой скорости")]))
    add(g, "RUN_DIR", 0x010A, "Direction of rotation", "Направление вращения",
        mode="SLIST", df="0", items=slist([
            (0, "As commanded", "По команде"),
            (1, "Inverted", "Инвертировано")]),
        rem="Swaps the motor direction without rewiring.",
        remr="Меняет направление вращения без перекоммутации двигателя.")
    add(g, "REV_LOCK", 0x010B, "Reverse run", "Вращение назад", mode="SLIST", df="0",
        items=slist([(0, "Allowed", "Разрешено"), (1, "Prohibited", "Запрещено")]))
    add(g, "FWD_REV_DEADTIME", 0x010C, "Forward/reverse dead time",
        "Пауза при реверсе", fx(1), SEC, mn="0.0", mx="100.0", df="0.0")
    add(g, "CARRIER_FREQ", 0x010D, "Carrier frequency", "Частота ШИМ", fx(1),
        units="kHz", ur="кГц", mn="1.0", mx="16.0", df="6.0",
        rem="A higher carrier lowers motor noise and raises drive losses.",
        remr="Повышение частоты ШИМ снижает шум двигателя и увеличивает потери в преобразователе.")
    add(g, "CARRIER_AUTO", 0x010E, "Carrier adjustment by temperature",
        "Коррекция частоты ШИМ по температуре", mode="SLIST", df="1", items=onoff())
    add(g, "PARAM_INIT", 0x010F, "Parameter initialisation", "Инициализация параметров",
        mode="SLIST", df="0", change="STOP", items=slist([
            (0, "No operation", "Нет действия"),
            (1, "Restore defaults except motor data", "Заводские значения, кроме данных двигателя"),
            (2, "Clear fault records", "Очистить журнал аварий"),
            (3, "Restore all defaults", "Все параметры к заводским значениям")]),
        rem="Returns to 0 when the operation is done.",
        remr="После выполнения сбрасывается в 0.")
    add(g, "UPDOWN_MEMORY", 0x0110, "Keep UP/DOWN setting at power-off",
        "Сохранять задание БОЛЬШЕ/МЕНЬШЕ при отключении", mode="SLIST", df="1",
        items=slist([(0, "No", "Нет"), (1, "Yes", "Да")]))

    # ---- P02 motor -------------------------------------------------------------
    g = Group("P02", "Motor parameters", "Параметры двигателя",
              comment="Motor nameplate data and the equivalent circuit found by autotune")
    groups.append(g)
    add(g, "MOT_TYPE", 0x0200, "Motor type", "Тип двигателя", mode="SLIST", df="0",
        change="STOP", items=slist([
            (0, "Induction motor", "Асинхронный двигатель"),
            (1, "Permanent magnet synchronous motor", "Синхронный двигатель с постоянными магнитами")]))
    add(g, "MOT_P_NOM", 0x0201, "Motor rated power", "Номинальная мощность двигателя",
        fx(2), KW, mn="0.10", mx="650.00", df="4.00", change="STOP", motor="P")
    add(g, "MOT_U_NOM", 0x0202, "Motor rated voltage", "Номинальное напряжение двигателя",
        VOLT, mn="1", mx="1000", df="400", change="STOP", motor="U")
    add(g, "MOT_I_NOM", 0x0203, "Motor rated current", "Номинальный ток двигателя",
        cur(mn="0.01", mx="655.35", df="8.60", change="STOP", motor="I"))
    add(g, "MOT_F_NOM", 0x0204, "Motor rated frequency", "Номинальная частота двигателя",
        fx(2), HZ, mn="1.00", mx="599.00", df="50.00", change="STOP", motor="F")
    add(g, "MOT_N_NOM", 0x0205, "Motor rated speed", "Номинальная скорость двигателя",
        RPM, mn="1", mx="36000", df="1440", change="STOP", motor="S")
    add(g, "MOT_POLE_PAIRS", 0x0206, "Motor pole pairs", "Число пар полюсов двигателя",
        mn="1", mx="8", df="2", change="STOP", motor="PP")
    add(g, "MOT_COSPHI", 0x0207, "Motor power factor", "Коэффициент мощности двигателя",
        fx(2), mn="0.40", mx="1.00", df="0.82", change="STOP", motor="CF")
    add(g, "MOT_R1", 0x0208, "Stator resistance", "Сопротивление статора", fx(3),
        units="Ohm", ur="Ом", mn="0.001", mx="65.535", df="1.204")
    add(g, "MOT_R2", 0x0209, "Rotor resistance", "Сопротивление ротора", fx(3),
        units="Ohm", ur="Ом", mn="0.001", mx="65.535", df="0.970")
    add(g, "MOT_LSIGMA", 0x020A, "Leakage inductance", "Индуктивность рассеяния", fx(2),
        units="mH", ur="мГн", mn="0.01", mx="655.35", df="5.36")
    add(g, "MOT_LM", 0x020B, "Mutual inductance", "Взаимная индуктивность", fx(1),
        units="mH", ur="мГн", mn="0.1", mx="6553.5", df="156.2")
    add(g, "MOT_I0", 0x020C, "No-load current", "Ток холостого хода",
        cur(mn="0.01", mx="655.35", df="3.90"))
    add(g, "AUTOTUNE", 0x020D, "Motor autotune", "Автонастройка двигателя", mode="SLIST",
        df="0", change="STOP", items=slist([
            (0, "No operation", "Нет действия"),
            (1, "Static autotune", "Автонастройка без вращения"),
            (2, "Rotating autotune", "Автонастройка с вращением"),
            (3, "Static autotune, complete", "Полная автонастройка без вращения")]),
        rem="Enter the nameplate data first. A rotating autotune needs the motor uncoupled from its load.",
        remr="Сначала введите паспортные данные. Для автонастройки с вращением двигатель отсоединяют от нагрузки.")

    # ---- P03 vector control ----------------------------------------------------
    g = Group("P03", "Vector control", "Векторное управление",
              comment="Speed and current loops of the sensorless vector mode")
    groups.append(g)
    add(g, "ASR_KP1", 0x0300, "Speed loop gain 1", "Коэффициент усиления контура скорости 1",
        mn="1", mx="200", df="30")
    add(g, "ASR_TI1", 0x0301, "Speed loop integral time 1",
        "Постоянная интегрирования контура скорости 1", fx(3), SEC, mn="0.001", mx="10.000",
        df="0.500")
    add(g, "ASR_SW_F1", 0x0302, "Gain switch frequency 1", "Частота переключения усиления 1",
        fx(2), HZ, mn="0.00", mx="599.00", df="5.00")
    add(g, "ASR_KP2", 0x0303, "Speed loop gain 2", "Коэффициент усиления контура скорости 2",
        mn="1", mx="200", df="20")
    add(g, "ASR_TI2", 0x0304, "Speed loop integral time 2",
        "Постоянная интегрирования контура скорости 2", fx(3), SEC, mn="0.001", mx="10.000",
        df="1.000")
    add(g, "ASR_SW_F2", 0x0305, "Gain switch frequency 2", "Частота переключения усиления 2",
        fx(2), HZ, mn="0.00", mx="599.00", df="10.00")
    add(g, "SLIP_COMP_GAIN", 0x0306, "Slip compensation gain", "Коэффициент компенсации скольжения",
        PCT, mn="50", mx="200", df="100")
    add(g, "ASR_FILTER", 0x0307, "Speed loop output filter", "Фильтр выхода контура скорости",
        fx(3), SEC, mn="0.000", mx="0.100", df="0.000")
    add(g, "TORQUE_LIM_MOT", 0x0308, "Torque limit, motoring", "Ограничение момента в двигательном режиме",
        fx(1), PCT, mn="0.0", mx="200.0", df="150.0")
    add(g, "TORQUE_LIM_GEN", 0x0309, "Torque limit, generating",
        "Ограничение момента в генераторном режиме", fx(1), PCT, mn="0.0", mx="200.0", df="150.0")
    add(g, "ACR_KP", 0x030A, "Current loop gain", "Коэффициент усиления контура тока",
        mn="0", mx="60000", df="2000", hidden=True)
    add(g, "ACR_KI", 0x030B, "Current loop integral gain", "Интегральный коэффициент контура тока",
        mn="0", mx="60000", df="1300", hidden=True)
    add(g, "OVEREXC_GAIN", 0x030C, "Overexcitation gain", "Коэффициент перевозбуждения",
        mn="0", mx="200", df="64")
    add(g, "TORQUE_CTRL", 0x030D, "Speed or torque control", "Регулирование скорости или момента",
        mode="SLIST", df="0", items=slist([
            (0, "Speed control", "Регулирование скорости"),
            (1, "Torque control", "Регулирование момента")]))
    add(g, "TORQUE_REF_SRC", 0x030E, "Torque reference source", "Источник задания момента",
        mode="SLIST", df="0", items=slist([
            (0, "Keypad (P03.15)", "Пульт (P03.15)"),
            (1, "Analog input AI1", "Аналоговый вход AI1"),
            (2, "Analog input AI2", "Аналоговый вход AI2"),
            (3, "Serial link", "Последовательный канал")]))
    add(g, "TORQUE_REF_KEYPAD", 0x030F, "Keypad torque reference", "Задание момента с пульта",
        fx(1, signed=True), PCT, mn="-200.0", mx="200.0", df="100.0")

    # ---- P04 V/f ---------------------------------------------------------------
    g = Group("P04", "V/f control", "Скалярное управление", comment="V/f curve")
    groups.append(g)
    add(g, "VF_CURVE", 0x0400, "V/f curve", "Характеристика U/f", mode="SLIST", df="0",
        items=slist([
            (0, "Linear", "Линейная"),
            (1, "Multi-point (P04.03 to P04.08)", "Многоточечная (P04.03 - P04.08)"),
            (2, "Square law (fans and pumps)", "Квадратичная (вентиляторы и насосы)"),
            (3, "Power 1.2", "Степень 1,2"),
            (4, "Power 1.4", "Степень 1,4"),
            (5, "Power 1.6", "Степень 1,6"),
            (6, "Power 1.8", "Степень 1,8")]))
    add(g, "TORQUE_BOOST", 0x0401, "Torque boost", "Форсировка момента", fx(1), PCT,
        mn="0.0", mx="30.0", df="0.0",
        rem="0.0 selects the automatic boost.", remr="0,0 включает автоматическую форсировку.")
    add(g, "BOOST_CUTOFF", 0x0402, "Torque boost cut-off frequency", "Частота отключения форсировки",
        fx(2), HZ, mn="0.00", mx="599.00", df="25.00")
    for i in range(3):
        add(g, "VF_F%d" % (i + 1), 0x0403 + 2 * i, "V/f point %d frequency" % (i + 1),
            "Точка %d характеристики U/f, частота" % (i + 1), fx(2), HZ, mn="0.00", mx="599.00",
            df="0.00")
        add(g, "VF_U%d" % (i + 1), 0x0404 + 2 * i, "V/f point %d voltage" % (i + 1),
            "Точка %d характеристики U/f, напряжение" % (i + 1), fx(1), PCT, mn="0.0", mx="100.0",
            df="0.0")
    add(g, "VF_SLIP_COMP", 0x0409, "V/f slip compensation", "Компенсация скольжения U/f",
        fx(1), PCT, mn="0.0", mx="200.0", df="0.0")
    add(g, "VF_OSC_SUPP", 0x040A, "Oscillation suppression gain", "Коэффициент подавления колебаний",
        mn="0", mx="100", df="40")
    add(g, "VF_OSC_MODE", 0x040B, "Oscillation suppression method", "Способ подавления колебаний",
        mode="SLIST", df="3", hidden=True, items=slist([
            (0, "Off", "Выключено"),
            (1, "Current feedback", "По току"),
            (2, "Voltage feedback", "По напряжению"),
            (3, "Combined", "Комбинированный")]))
    add(g, "ENERGY_SAVING", 0x040C, "Energy saving operation", "Энергосберегающий режим",
        mode="SLIST", df="0", items=onoff())

    # ---- P05 inputs ------------------------------------------------------------
    g = Group("P05", "Input terminals", "Входные клеммы",
              comment="Digital and analog inputs")
    groups.append(g)
    di_defaults = [1, 2, 13, 14, 7, 0]
    for i in range(6):
        add(g, "DI%d_FUNC" % (i + 1), 0x0500 + i, "DI%d terminal function" % (i + 1),
            "Функция входа DI%d" % (i + 1), mode="SLIST", df=str(di_defaults[i]),
            items=slist(DI_FUNCS, "Functions", "Функции"))
    add(g, "DI_FILTER", 0x0506, "Digital input filter time", "Время фильтра дискретных входов",
        fx(3), SEC, mn="0.000", mx="1.000", df="0.010")
    add(g, "DI_INVERT", 0x0507, "Digital input inversion", "Инверсия дискретных входов",
        mode="BIT", df="0x0000", items=[
            bit(1 << i, "DI%d inverted" % (i + 1), "DI%d инвертирован" % (i + 1), kw="BIT")
            for i in range(6)])
    add(g, "TERM_CMD_MODE", 0x0508, "Terminal run command mode", "Режим управления с клемм",
        mode="SLIST", df="0", items=slist([
            (0, "Two-wire mode 1", "Двухпроводный, режим 1"),
            (1, "Two-wire mode 2", "Двухпроводный, режим 2"),
            (2, "Three-wire mode 1", "Трёхпроводный, режим 1"),
            (3, "Three-wire mode 2", "Трёхпроводный, режим 2")]))
    add(g, "UPDOWN_RATE", 0x0509, "UP/DOWN change rate", "Скорость изменения БОЛЬШЕ/МЕНЬШЕ",
        fx(2), units="Hz/s", ur="Гц/с", mn="0.01", mx="655.35", df="1.00")
    add(g, "AI1_MIN_V", 0x050A, "AI1 lower input", "AI1 нижняя граница входа", fx(2), VOLT,
        mn="0.00", mx="10.00", df="0.00")
    add(g, "AI1_MIN_SET", 0x050B, "AI1 setting at lower input", "AI1 задание на нижней границе",
        fx(1, signed=True), PCT, mn="-100.0", mx="100.0", df="0.0")
    add(g, "AI1_MAX_V", 0x050C, "AI1 upper input", "AI1 верхняя граница входа", fx(2), VOLT,
        mn="0.00", mx="10.00", df="10.00")
    add(g, "AI1_MAX_SET", 0x050D, "AI1 setting at upper input", "AI1 задание на верхней границе",
        fx(1, signed=True), PCT, mn="-100.0", mx="100.0", df="100.0")
    add(g, "AI1_FILTER", 0x050E, "AI1 filter time", "AI1 время фильтра", fx(2), SEC,
        mn="0.00", mx="10.00", df="0.10")
    add(g, "AI2_MIN_MA", 0x050F, "AI2 lower input", "AI2 нижняя граница входа", fx(2),
        units="mA", ur="мА", mn="0.00", mx="20.00", df="4.00")
    add(g, "AI2_MIN_SET", 0x0510, "AI2 setting at lower input", "AI2 задание на нижней границе",
        fx(1, signed=True), PCT, mn="-100.0", mx="100.0", df="0.0")
    add(g, "AI2_MAX_MA", 0x0511, "AI2 upper input", "AI2 верхняя граница входа", fx(2),
        units="mA", ur="мА", mn="0.00", mx="20.00", df="20.00")
    add(g, "AI2_MAX_SET", 0x0512, "AI2 setting at upper input", "AI2 задание на верхней границе",
        fx(1, signed=True), PCT, mn="-100.0", mx="100.0", df="100.0")
    add(g, "AI2_FILTER", 0x0513, "AI2 filter time", "AI2 время фильтра", fx(2), SEC,
        mn="0.00", mx="10.00", df="0.10")
    add(g, "AI_LOSS_ACTION", 0x0514, "Analog input loss handling",
        "Реакция на потерю аналогового сигнала", mode="DLIST", df="10", items=digits([
            ("AI1 below lower input", "AI1 ниже нижней границы", 1, [
                (0, "lower setting", "нижнее задание"),
                (1, "zero", "ноль")], "AI1: ", "AI1: "),
            ("AI2 wire break (below 2 mA)", "Обрыв AI2 (менее 2 мА)", 10, [
                (0, "ignore", "игнорировать"),
                (1, "warn, hold", "сигнал, удержание"),
                (2, "fault AIE", "авария AIE")], "AI2: ", "AI2: ")]))
    add(g, "PULSE_IN_MAX", 0x0515, "Pulse input maximum frequency",
        "Максимальная частота импульсного входа", fx(2), units="kHz", ur="кГц",
        mn="0.00", mx="100.00", df="50.00")

    # ---- P06 outputs -----------------------------------------------------------
    g = Group("P06", "Output terminals", "Выходные клеммы", comment="Digital, relay and analog outputs")
    groups.append(g)
    for i, (nm, t, r, d) in enumerate([
            ("DO1_FUNC", "DO1 output function", "Функция выхода DO1", 1),
            ("RELAY1_FUNC", "Relay 1 function", "Функция реле 1", 2),
            ("RELAY2_FUNC", "Relay 2 function", "Функция реле 2", 4)]):
        add(g, nm, 0x0600 + i, t, r, mode="SLIST", df=str(d),
            items=slist(DO_FUNCS, "Functions", "Функции"))
    add(g, "DO_INVERT", 0x0603, "Output inversion", "Инверсия выходов", mode="BIT",
        df="0x0000", items=[
            bit(0x0001, "DO1 inverted", "DO1 инвертирован", kw="BIT"),
            bit(0x0002, "Relay 1 inverted", "Реле 1 инвертировано", kw="BIT"),
            bit(0x0004, "Relay 2 inverted", "Реле 2 инвертировано", kw="BIT")])
    add(g, "RELAY1_ON_DELAY", 0x0604, "Relay 1 switch-on delay", "Задержка включения реле 1",
        fx(1), SEC, mn="0.0", mx="3600.0", df="0.0")
    add(g, "RELAY1_OFF_DELAY", 0x0605, "Relay 1 switch-off delay", "Задержка отключения реле 1",
        fx(1), SEC, mn="0.0", mx="3600.0", df="0.0")
    for n, base, dfl in ((1, 0x0606, 0), (2, 0x060B, 2)):
        add(g, "AO%d_FUNC" % n, base, "AO%d output function" % n, "Функция выхода AO%d" % n,
            mode="SLIST", df=str(dfl), items=slist(AO_FUNCS, "Functions", "Функции"))
        add(g, "AO%d_MODE" % n, base + 1, "AO%d signal range" % n, "AO%d диапазон сигнала" % n,
            mode="SLIST", df="0", items=slist([
                (0, "0 to 10 V", "0 - 10 В"),
                (1, "0 to 20 mA", "0 - 20 мА"),
                (2, "4 to 20 mA", "4 - 20 мА")]))
        add(g, "AO%d_OFFSET" % n, base + 2, "AO%d offset" % n, "AO%d смещение" % n,
            fx(1, signed=True), PCT, mn="-100.0", mx="100.0", df="0.0")
        add(g, "AO%d_GAIN" % n, base + 3, "AO%d gain" % n, "AO%d коэффициент усиления" % n,
            fx(2, signed=True), mn="-10.00", mx="10.00", df="1.00")
        add(g, "AO%d_FILTER" % n, base + 4, "AO%d filter time" % n, "AO%d время фильтра" % n,
            fx(2), SEC, mn="0.00", mx="10.00", df="0.00")
    add(g, "FDT_LEVEL", 0x0610, "FDT frequency level", "Уровень частоты FDT", fx(2), HZ,
        mn="0.00", mx="599.00", df="50.00")
    add(g, "FDT_HYST", 0x0611, "FDT hysteresis", "Гистерезис FDT", fx(1), PCT,
        mn="0.0", mx="100.0", df="5.0")
    add(g, "FREQ_REACH_BAND", 0x0612, "Frequency reached band", "Зона достижения частоты",
        fx(1), PCT, mn="0.0", mx="100.0", df="0.0")

    # ---- P07 start and stop ----------------------------------------------------
    g = Group("P07", "Start and stop", "Пуск и останов", comment="Start and stop")
    groups.append(g)
    add(g, "START_MODE", 0x0700, "Start mode", "Способ пуска", mode="SLIST", df="0",
        items=slist([
            (0, "Direct start", "Прямой пуск"),
            (1, "DC braking, then start", "Торможение постоянным током, затем пуск"),
            (2, "Flying start (speed search)", "Подхват вращающегося двигателя")]))
    add(g, "START_FREQ", 0x0701, "Start frequency", "Частота пуска", fx(2), HZ,
        mn="0.00", mx="10.00", df="0.50")
    add(g, "START_HOLD_TIME", 0x0702, "Start frequency hold time", "Время удержания частоты пуска",
        fx(1), SEC, mn="0.0", mx="100.0", df="0.0")
    add(g, "START_DC_CURRENT", 0x0703, "DC braking current before start",
        "Ток торможения постоянным током перед пуском", PCT, mn="0", mx="100", df="0")
    add(g, "START_DC_TIME", 0x0704, "DC braking time before start",
        "Время торможения постоянным током перед пуском", fx(1), SEC, mn="0.0", mx="100.0",
        df="0.0")
    add(g, "STOP_MODE", 0x0705, "Stop mode", "Способ останова", mode="SLIST", df="0",
        items=slist([(0, "Ramp to stop", "Останов с замедлением"),
                     (1, "Coast to stop", "Останов выбегом")]))
    add(g, "DC_BRAKE_FREQ", 0x0706, "Stop DC braking start frequency",
        "Частота начала торможения постоянным током", fx(2), HZ, mn="0.00", mx="599.00",
        df="0.00")
    add(g, "DC_BRAKE_WAIT", 0x0707, "Stop DC braking waiting time",
        "Пауза перед торможением постоянным током", fx(1), SEC, mn="0.0", mx="100.0", df="0.0")
    add(g, "DC_BRAKE_CURRENT", 0x0708, "Stop DC braking current",
        "Ток торможения постоянным током", PCT, mn="0", mx="100", df="0")
    add(g, "DC_BRAKE_TIME", 0x0709, "Stop DC braking time", "Время торможения постоянным током",
        fx(1), SEC, mn="0.0", mx="100.0", df="0.0")
    add(g, "SPEED_SEARCH_MODE", 0x070A, "Speed search start point", "Начало поиска скорости",
        mode="SLIST", df="0", items=slist([
            (0, "From the stop frequency", "С частоты останова"),
            (1, "From zero speed", "С нулевой скорости"),
            (2, "From maximum frequency", "С максимальной частоты")]))
    add(g, "SPEED_SEARCH_RATE", 0x070B, "Speed search rate", "Темп поиска скорости",
        mn="1", mx="100", df="20")
    add(g, "JOG_FREQ", 0x070C, "Jog frequency", "Частота толчкового режима", fx(2), HZ,
        mn="0.00", mx="599.00", df="2.00")
    add(g, "JOG_ACC", 0x070D, "Jog acceleration time", "Время разгона в толчковом режиме",
        ramp(df="20.00"))
    add(g, "JOG_DEC", 0x070E, "Jog deceleration time", "Время торможения в толчковом режиме",
        ramp(df="20.00"))
    add(g, "POWERLOSS_RESTART", 0x070F, "Restart after power loss", "Пуск после провала питания",
        mode="SLIST", df="0", items=onoff(),
        rem="The drive restarts by itself when the run command is still present. Mind the safety of people near the machine.",
        remr="Преобразователь запускается сам, если команда пуска сохранилась. Учитывайте безопасность персонала.")
    add(g, "RESTART_DELAY", 0x0710, "Restart waiting time", "Задержка повторного пуска",
        fx(1), SEC, mn="0.0", mx="600.0", df="1.0")

    # ---- P08 ramps -------------------------------------------------------------
    g = Group("P08", "Acceleration and deceleration", "Разгон и торможение",
              comment="Ramps. The unit of every ramp time follows P08.00.")
    groups.append(g)
    add(g, "RAMP_UNIT", 0x0800, "Ramp time unit", "Единица времени разгона", mode="SLIST",
        df="1", change="STOP", items=slist([
            (0, "1 s", "1 с"), (1, "0.1 s", "0,1 с"), (2, "0.01 s", "0,01 с")]),
        rem="Changing the unit changes the meaning of the stored ramp times.",
        remr="При смене единицы меняется смысл записанных значений времени.")
    for i in range(4):
        add(g, "ACC_TIME%d" % (i + 1), 0x0801 + 2 * i, "Acceleration time %d" % (i + 1),
            "Время разгона %d" % (i + 1), ramp(df="10.00"))
        add(g, "DEC_TIME%d" % (i + 1), 0x0802 + 2 * i, "Deceleration time %d" % (i + 1),
            "Время торможения %d" % (i + 1), ramp(df="10.00"))
    add(g, "RAMP_SHAPE", 0x0809, "Ramp shape", "Форма кривой разгона", mode="SLIST", df="0",
        items=slist([(0, "Linear", "Линейная"), (1, "S-curve", "S-образная"),
                     (2, "S-curve, soft start only", "S-образная только в начале")]))
    add(g, "S_CURVE_START", 0x080A, "S-curve start section", "Начальный участок S-кривой",
        fx(1), PCT, mn="0.0", mx="50.0", df="30.0")
    add(g, "S_CURVE_END", 0x080B, "S-curve end section", "Конечный участок S-кривой",
        fx(1), PCT, mn="0.0", mx="50.0", df="30.0")
    add(g, "RAMP_SWITCH_FREQ", 0x080C, "Ramp 1/2 switch frequency",
        "Частота переключения темпов 1/2", fx(2), HZ, mn="0.00", mx="599.00", df="0.00",
        rem="0.00: no switching by frequency.", remr="0,00: переключение по частоте выключено.")
    add(g, "QUICK_DEC_TIME", 0x080D, "Quick stop deceleration time", "Время быстрого останова",
        ramp(df="2.00"))
    add(g, "RAMP_REF_FREQ", 0x080E, "Ramp time reference frequency", "Частота отсчёта времени разгона",
        mode="SLIST", df="0", items=slist([
            (0, "Maximum frequency", "Максимальная частота"),
            (1, "Frequency setpoint", "Заданная частота"),
            (2, "100 Hz", "100 Гц")]))

    # ---- P09 preset speeds -----------------------------------------------------
    g = Group("P09", "Preset speeds and simple PLC", "Фиксированные скорости и простой ПЛК",
              comment="Preset speeds in percent of the maximum frequency")
    groups.append(g)
    for i in range(15):
        add(g, "PRESET%d" % (i + 1), 0x0900 + i, "Preset speed %d" % (i + 1),
            "Фиксированная скорость %d" % (i + 1), fx(1, signed=True), PCT,
            mn="-100.0", mx="100.0", df=fmt(10.0 * ((i % 10) + 1), 1))
    add(g, "PLC_MODE", 0x090F, "Simple PLC mode", "Режим простого ПЛК", mode="SLIST", df="0",
        items=slist([(0, "Stop after one cycle", "Останов после цикла"),
                     (1, "Hold last step after one cycle", "Последний шаг после цикла"),
                     (2, "Repeat", "Повторять")]))
    add(g, "PLC_MEMORY", 0x0910, "Simple PLC memory", "Память простого ПЛК", mode="DLIST",
        df="0", items=digits([
            ("At power-off", "При отключении питания", 1, [
                (0, "forget", "сброс"), (1, "keep", "память")], "Power-off: ", "Откл.: "),
            ("At stop", "При останове", 10, [
                (0, "forget", "сброс"), (1, "keep", "память")], "Stop: ", "Останов: ")]))
    for i in range(4):
        add(g, "PLC_T%d" % (i + 1), 0x0911 + i, "PLC step %d time" % (i + 1),
            "Время шага %d ПЛК" % (i + 1), fx(1), SEC, mn="0.0", mx="6553.5", df="10.0")

    # ---- P10 PID ---------------------------------------------------------------
    g = Group("P10", "PID controller", "ПИД-регулятор", comment="Process PID controller")
    groups.append(g)
    add(g, "PID_REF_SRC", 0x0A00, "PID reference source", "Источник задания ПИД", mode="SLIST",
        df="0", items=slist([
            (0, "Keypad (P10.01)", "Пульт (P10.01)"),
            (1, "Analog input AI1", "Аналоговый вход AI1"),
            (2, "Analog input AI2", "Аналоговый вход AI2"),
            (3, "Serial link", "Последовательный канал"),
            (4, "Preset speeds", "Фиксированные скорости")]))
    add(g, "PID_REF_KEYPAD", 0x0A01, "PID keypad reference", "Задание ПИД с пульта", fx(1), PCT,
        mn="0.0", mx="100.0", df="50.0")
    add(g, "PID_FB_SRC", 0x0A02, "PID feedback source", "Источник обратной связи ПИД",
        mode="SLIST", df="1", items=slist([
            (0, "Analog input AI1", "Аналоговый вход AI1"),
            (1, "Analog input AI2", "Аналоговый вход AI2"),
            (2, "AI1 - AI2", "AI1 - AI2"),
            (3, "Pulse input", "Импульсный вход"),
            (4, "Serial link", "Последовательный канал")]))
    add(g, "PID_DIRECTION", 0x0A03, "PID action", "Характер регулирования ПИД", mode="SLIST",
        df="0", items=slist([(0, "Direct", "Прямой"), (1, "Reverse", "Обратный")]))
    add(g, "PID_DISPLAY_RANGE", 0x0A04, "PID display range", "Диапазон отображения ПИД",
        mn="0", mx="10000", df="1000")
    add(g, "PID_KP", 0x0A05, "PID proportional gain", "Пропорциональный коэффициент ПИД",
        fx(2), mn="0.00", mx="100.00", df="20.00")
    add(g, "PID_TI", 0x0A06, "PID integral time", "Время интегрирования ПИД", fx(2), SEC,
        mn="0.01", mx="10.00", df="2.00")
    add(g, "PID_TD", 0x0A07, "PID derivative time", "Время дифференцирования ПИД", fx(3), SEC,
        mn="0.000", mx="10.000", df="0.000")
    add(g, "PID_OUT_MAX", 0x0A08, "PID output upper limit", "Верхний предел выхода ПИД",
        fx(1, signed=True), PCT, mn="-100.0", mx="100.0", df="100.0")
    add(g, "PID_OUT_MIN", 0x0A09, "PID output lower limit", "Нижний предел выхода ПИД",
        fx(1, signed=True), PCT, mn="-100.0", mx="100.0", df="0.0")
    add(g, "PID_DEADBAND", 0x0A0A, "PID error dead band", "Зона нечувствительности ПИД",
        fx(1), PCT, mn="0.0", mx="100.0", df="0.0")
    add(g, "PID_FB_LOSS_LEVEL", 0x0A0B, "PID feedback loss level", "Уровень потери обратной связи ПИД",
        fx(1), PCT, mn="0.0", mx="100.0", df="0.0",
        rem="0.0: feedback loss detection off.", remr="0,0: контроль потери обратной связи выключен.")
    add(g, "PID_FB_LOSS_TIME", 0x0A0C, "PID feedback loss time", "Время потери обратной связи ПИД",
        fx(1), SEC, mn="0.0", mx="20.0", df="1.0")
    add(g, "PID_SLEEP_FREQ", 0x0A0D, "Sleep frequency", "Частота перехода в режим сна", fx(2), HZ,
        mn="0.00", mx="599.00", df="0.00")
    add(g, "PID_SLEEP_DELAY", 0x0A0E, "Sleep delay", "Задержка перехода в режим сна", fx(1), SEC,
        mn="0.0", mx="3600.0", df="60.0")
    add(g, "PID_WAKE_LEVEL", 0x0A0F, "Wake-up level", "Уровень пробуждения", fx(1), PCT,
        mn="0.0", mx="100.0", df="40.0")

    # ---- P11 protection --------------------------------------------------------
    g = Group("P11", "Protection", "Защиты", comment="Protection functions")
    groups.append(g)
    add(g, "MOT_OL_PROT", 0x0B00, "Motor overload protection", "Защита двигателя от перегрузки",
        mode="SLIST", df="1", items=onoff())
    add(g, "MOT_OL_GAIN", 0x0B01, "Motor overload protection gain",
        "Коэффициент защиты двигателя от перегрузки", fx(2), mn="0.20", mx="10.00", df="1.00")
    add(g, "MOT_OL_WARN", 0x0B02, "Motor overload pre-warning level",
        "Уровень предупреждения о перегрузке двигателя", PCT, mn="50", mx="100", df="80")
    add(g, "STALL_OV_EN", 0x0B03, "Overvoltage stall prevention", "Предотвращение перенапряжения",
        mode="SLIST", df="1", items=onoff())
    add(g, "STALL_OV_LEVEL", 0x0B04, "Overvoltage stall level", "Порог предотвращения перенапряжения",
        fx(1), PCT, mn="120.0", mx="150.0", df="130.0")
    add(g, "STALL_OC_LEVEL", 0x0B05, "Current limit level", "Уровень ограничения тока", PCT,
        mn="50", mx="200", df="150")
    add(g, "STALL_OC_GAIN", 0x0B06, "Current limit gain", "Коэффициент ограничения тока",
        mn="0", mx="100", df="20")
    add(g, "PHASE_LOSS_PROT", 0x0B07, "Phase loss protection", "Защита от обрыва фазы",
        mode="DLIST", df="11", items=digits([
            ("Input phase loss", "Обрыв входной фазы", 1, [
                (0, "off", "выкл."), (1, "on", "вкл.")], "Input: ", "Вход: "),
            ("Output phase loss", "Обрыв выходной фазы", 10, [
                (0, "off", "выкл."), (1, "on", "вкл.")], "Output: ", "Выход: ")]))
    add(g, "UNDERVOLT_LEVEL", 0x0B08, "Undervoltage level", "Уровень пониженного напряжения",
        fx(1), PCT, mn="50.0", mx="100.0", df="70.0",
        rem="In percent of the nominal DC bus voltage.",
        remr="В процентах от номинального напряжения звена постоянного тока.")
    add(g, "BRAKE_UNIT_EN", 0x0B09, "Braking unit", "Тормозной ключ", mode="SLIST", df="1",
        items=onoff())
    add(g, "BRAKE_VOLTAGE", 0x0B0A, "Braking unit switch-on voltage",
        "Напряжение включения тормозного ключа", VOLT, mn="650", mx="800", df="700")
    add(g, "AUTO_RESET_COUNT", 0x0B0B, "Automatic fault reset attempts",
        "Число попыток автосброса аварии", mn="0", mx="10", df="0")
    add(g, "AUTO_RESET_DELAY", 0x0B0C, "Automatic fault reset interval",
        "Интервал автосброса аварии", fx(1), SEC, mn="0.1", mx="100.0", df="1.0")
    reactions = [(0, "coast", "выбег"), (1, "ramp", "замедл."), (2, "warn", "сигнал")]
    add(g, "FAULT_ACTION_SEL", 0x0B0D, "Reaction to faults", "Реакция на аварии", mode="DLIST",
        df="0", items=digits([
            ("Motor overload", "Перегрузка двигателя", 1, reactions, "OL2 ", "OL2 "),
            ("External fault", "Внешняя авария", 10, reactions, "EF ", "EF "),
            ("Serial link loss", "Потеря связи", 100, reactions, "CE ", "CE "),
            ("PID feedback loss", "Потеря обратной связи ПИД", 1000, reactions, "PIDE ", "PIDE ")]),
        rem="Units digit: motor overload; tens: external fault; hundreds: serial link loss; thousands: PID feedback loss.",
        remr="Единицы: перегрузка двигателя; десятки: внешняя авария; сотни: потеря связи; тысячи: потеря обратной связи ПИД.")
    add(g, "GROUND_FAULT_EN", 0x0B0E, "Ground fault detection", "Контроль замыкания на землю",
        mode="SLIST", df="1", items=onoff())
    add(g, "UNDERLOAD_LEVEL", 0x0B0F, "Underload level", "Уровень недогрузки", PCT, mn="0",
        mx="100", df="0")
    add(g, "UNDERLOAD_TIME", 0x0B10, "Underload detection time", "Время обнаружения недогрузки",
        fx(1), SEC, mn="0.0", mx="100.0", df="5.0")
    add(g, "OVERSPEED_LEVEL", 0x0B11, "Overspeed level", "Уровень превышения скорости", fx(1), PCT,
        mn="0.0", mx="150.0", df="120.0")
    add(g, "OVERSPEED_TIME", 0x0B12, "Overspeed detection time",
        "Время обнаружения превышения скорости", fx(1), SEC, mn="0.0", mx="60.0", df="1.0")
    add(g, "MOT_TEMP_SENSOR", 0x0B13, "Motor temperature sensor", "Датчик температуры двигателя",
        mode="SLIST", df="0", items=slist([
            (0, "None", "Нет"), (1, "PTC thermistor", "Позистор PTC"),
            (2, "KTY84", "KTY84"), (3, "PT100", "PT100")]))
    add(g, "MOT_TEMP_LEVEL", 0x0B14, "Motor overtemperature level", "Порог перегрева двигателя",
        DEGC, mn="0", mx="200", df="110")
    add(g, "FAN_CONTROL", 0x0B15, "Cooling fan control", "Управление вентилятором", mode="SLIST",
        df="0", items=slist([(0, "On while running", "Включён во время работы"),
                             (1, "Always on", "Всегда включён")]))

    # ---- P12 serial link -------------------------------------------------------
    g = Group("P12", "Serial link", "Последовательный канал",
              comment="Modbus RTU settings. Changes take effect at once.")
    groups.append(g)
    add(g, "COM_ADDR", 0x0C00, "Slave address", "Адрес в сети", mn="1", mx="247", df="1",
        comalert=True)
    add(g, "COM_BAUD", 0x0C01, "Baud rate", "Скорость обмена", mode="SLIST", df="3",
        comalert=True, items=slist([
            (0, "1200 bit/s", "1200 бит/с"), (1, "2400 bit/s", "2400 бит/с"),
            (2, "4800 bit/s", "4800 бит/с"), (3, "9600 bit/s", "9600 бит/с"),
            (4, "19200 bit/s", "19200 бит/с"), (5, "38400 bit/s", "38400 бит/с"),
            (6, "57600 bit/s", "57600 бит/с"), (7, "115200 bit/s", "115200 бит/с")]))
    add(g, "COM_FORMAT", 0x0C02, "Data format", "Формат данных", mode="SLIST", df="3",
        comalert=True, items=slist([
            (0, "8N2 (no parity, 2 stop bits)", "8N2 (без чётности, 2 стоп-бита)"),
            (1, "8E1 (even parity)", "8E1 (чётность)"),
            (2, "8O1 (odd parity)", "8O1 (нечётность)"),
            (3, "8N1 (no parity, 1 stop bit)", "8N1 (без чётности, 1 стоп-бит)")]))
    add(g, "COM_REPLY_DELAY", 0x0C03, "Reply delay", "Задержка ответа", MSEC, mn="0", mx="20",
        df="2")
    add(g, "COM_TIMEOUT", 0x0C04, "Link loss time", "Время потери связи", fx(1), SEC, mn="0.0",
        mx="60.0", df="0.0",
        rem="0.0: no link supervision.", remr="0,0: контроль связи выключен.")
    add(g, "COM_LOSS_ACTION", 0x0C05, "Reaction to link loss", "Реакция на потерю связи",
        mode="SLIST", df="0", items=slist([
            (0, "Fault CE, coast to stop", "Авария CE, останов выбегом"),
            (1, "Warn and continue", "Предупреждение, работа"),
            (2, "Ramp to stop", "Останов с замедлением")]))
    add(g, "COM_STORE", 0x0C06, "Store written parameters", "Сохранение записанных параметров",
        mode="SLIST", df="0", items=slist([
            (0, "Store in EEPROM", "Сохранять в EEPROM"),
            (1, "RAM only", "Только в ОЗУ")]),
        rem="Use RAM only when a master writes parameters often.",
        remr="Выбирайте ОЗУ, если ведущее устройство часто записывает параметры.")

    # ---- P13 keypad ------------------------------------------------------------
    g = Group("P13", "Keypad and display", "Пульт и индикация", comment="Keypad and display")
    groups.append(g)
    add(g, "KEY_STOP_FUNC", 0x0D00, "STOP key function", "Действие кнопки СТОП", mode="SLIST",
        df="1", items=slist([(0, "Only in keypad control", "Только при управлении с пульта"),
                             (1, "In every control mode", "При любом управлении")]))
    add(g, "KEY_MF_FUNC", 0x0D01, "MF key function", "Функция кнопки MF", mode="SLIST", df="1",
        items=slist([(0, "No function", "Нет функции"), (1, "Jog", "Толчок"),
                     (2, "Forward/reverse", "Реверс"),
                     (3, "Clear UP/DOWN setting", "Сброс задания БОЛЬШЕ/МЕНЬШЕ")]))
    disp = [("Output frequency", "Выходная частота"), ("Frequency setpoint", "Заданная частота"),
            ("DC bus voltage", "Напряжение звена"), ("Output voltage", "Выходное напряжение"),
            ("Output current", "Выходной ток"), ("Output power", "Выходная мощность"),
            ("Output torque", "Выходной момент"), ("Input terminals", "Состояние входов"),
            ("Output terminals", "Состояние выходов"), ("AI1", "AI1"), ("AI2", "AI2"),
            ("Motor speed", "Скорость двигателя")]
    add(g, "LCD_RUN_DISP", 0x0D02, "Values shown while running", "Индикация в работе",
        mode="BIT", df="0x001F", items=[bit(1 << i, t, r, kw="BIT") for i, (t, r) in enumerate(disp)])
    add(g, "LCD_STOP_DISP", 0x0D03, "Values shown while stopped", "Индикация при останове",
        mode="BIT", df="0x0006", items=[bit(1 << i, t, r, kw="BIT") for i, (t, r) in enumerate(disp)])
    add(g, "SPEED_DISP_COEF", 0x0D04, "Load speed display factor",
        "Коэффициент отображения скорости нагрузки", fx(2), mn="0.01", mx="100.00", df="1.00")
    add(g, "PARAM_LOCK", 0x0D05, "Parameter write protection", "Защита параметров от изменения",
        mode="SLIST", df="0", items=slist([
            (0, "All parameters writable", "Все параметры доступны"),
            (1, "Only keypad frequency writable", "Доступно только задание частоты"),
            (2, "All parameters locked", "Все параметры заблокированы")]))
    add(g, "USER_PASSWORD", 0x0D06, "User password", "Пароль пользователя", mn="0",
        mx="65535", df="0", change="WO",
        rem="Write the password to unlock the keypad; the register always reads as 0.",
        remr="Для разблокировки пульта запишите пароль; при чтении всегда 0.")
    add(g, "KEYPAD_LANGUAGE", 0x0D07, "Keypad language", "Язык пульта", mode="SLIST", df="0",
        items=slist([(0, "English", "Английский"), (1, "Russian", "Русский")]))

    # ---- P14 fault records -----------------------------------------------------
    g = Group("P14", "Fault records", "Журнал аварий", comment="Fault records (read-only)")
    groups.append(g)
    for i, (t, r) in enumerate([("Last fault", "Последняя авария"),
                                ("Second last fault", "Предпоследняя авария"),
                                ("Third last fault", "Третья с конца авария")]):
        add(g, "FAULT_%d" % (i + 1), 0x0E00 + i, t, r, mode="SLIST", df="0", change="RO",
            items=slist(FAULTS, "Faults", "Аварии"))
    add(g, "FAULT_FREQ", 0x0E03, "Frequency at last fault", "Частота при последней аварии",
        fx(2, signed=True), HZ, change="RO", df="0.00")
    add(g, "FAULT_CURRENT", 0x0E04, "Current at last fault", "Ток при последней аварии",
        cur(change="RO", df="0.00"))
    add(g, "FAULT_UDC", 0x0E05, "DC bus voltage at last fault", "Напряжение звена при последней аварии",
        fx(1), VOLT, change="RO", df="0.0")
    add(g, "FAULT_STATUS", 0x0E06, "Status word at last fault", "Слово состояния при последней аварии",
        mode="BIT", change="RO", df="0x0000", items=status_word_items())
    add(g, "FAULT_TEMP", 0x0E07, "Heatsink temperature at last fault",
        "Температура радиатора при последней аварии", DEGC, signed=True, change="RO", df="0")
    add(g, "FAULT_RUNTIME", 0x0E08, "Running time at last fault", "Время работы при последней аварии",
        HOUR, change="RO", df="0")

    # ---- d0 monitor ------------------------------------------------------------
    g = Group("d0", "Monitor", "Контроль",
              comment="Actual values. Addresses 0x1000 and up are read-only.")
    groups.append(g)
    add(g, "OUT_FREQ", 0x1000, "Output frequency", "Выходная частота", fx(2, signed=True), HZ,
        change="RO", df="0.00", rem="Negative while the motor runs in reverse.",
        remr="Отрицательная при вращении назад.")
    add(g, "OUT_CURRENT", 0x1001, "Output current", "Выходной ток", cur(change="RO", df="0.00"))
    add(g, "DC_VOLTAGE", 0x1002, "DC bus voltage", "Напряжение звена постоянного тока", fx(1),
        VOLT, unsigned=True, change="RO", df="540.0")
    add(g, "OUT_VOLTAGE", 0x1003, "Output voltage", "Выходное напряжение", VOLT, change="RO",
        df="0")
    add(g, "MOTOR_SPEED", 0x1004, "Motor speed", "Скорость двигателя", RPM, signed=True,
        change="RO", df="0")
    add(g, "OUT_POWER", 0x1005, "Output power", "Выходная мощность", fx(2, signed=True), KW,
        change="RO", df="0.00")
    add(g, "OUT_TORQUE", 0x1006, "Output torque", "Выходной момент", fx(1, signed=True), PCT,
        change="RO", df="0.0")
    add(g, "SET_FREQ", 0x1007, "Frequency setpoint in use", "Действующее задание частоты",
        fx(2, signed=True), HZ, change="RO", df="0.00")
    add(g, "DI_STATE", 0x1008, "Digital input state", "Состояние дискретных входов", mode="BIT",
        change="RO", df="0x0000",
        items=[bit(1 << i, "DI%d" % (i + 1), "DI%d" % (i + 1)) for i in range(6)])
    add(g, "DO_STATE", 0x1009, "Output state", "Состояние выходов", mode="BIT", change="RO",
        df="0x0000", items=[bit(1, "DO1", "DO1"), bit(2, "Relay 1", "Реле 1"),
                            bit(4, "Relay 2", "Реле 2")])
    add(g, "AI1_VALUE", 0x100A, "AI1 input", "Вход AI1", fx(2), VOLT, change="RO", df="0.00")
    add(g, "AI2_VALUE", 0x100B, "AI2 input", "Вход AI2", fx(2), units="mA", ur="мА",
        change="RO", df="4.00")
    add(g, "PID_REF_VALUE", 0x100C, "PID reference", "Задание ПИД", fx(1), PCT, change="RO",
        df="0.0")
    add(g, "PID_FB_VALUE", 0x100D, "PID feedback", "Обратная связь ПИД", fx(1), PCT, change="RO",
        df="0.0")
    add(g, "HEATSINK_TEMP", 0x100E, "Heatsink temperature", "Температура радиатора",
        fx(1, signed=True), DEGC, change="RO", df="25.0")
    add(g, "MOTOR_LOAD", 0x100F, "Motor thermal load", "Тепловая нагрузка двигателя", fx(1), PCT,
        change="RO", df="0.0")
    add(g, "DRIVE_LOAD", 0x1010, "Drive overload accumulator", "Накопленная перегрузка преобразователя",
        fx(1), PCT, change="RO", df="0.0")
    add(g, "PULSE_IN_FREQ", 0x1011, "Pulse input frequency", "Частота импульсного входа", fx(2),
        units="kHz", ur="кГц", change="RO", df="0.00")
    add(g, "COUNTER_VALUE", 0x1012, "Counter value", "Значение счётчика", change="RO", df="0")
    add(g, "RUN_TIME_NOW", 0x1013, "Time since start", "Время с момента пуска",
        units="min", ur="мин", change="RO", df="0")

    # ---- C0 serial control and status -----------------------------------------
    g = Group("C0", "Serial control and status", "Управление и состояние по сети",
              comment="Command and status words of the serial link")
    groups.append(g)
    add(g, "CONTROL_WORD", 0x2000, "Control word", "Слово управления", mode="BIT",
        df="0x0000", items=control_word_items(),
        rem="Takes effect when P01.01 selects the serial link or bit 15 is set.",
        remr="Действует, если в P01.01 выбран последовательный канал или установлен бит 15.")
    add(g, "FREQ_REF", 0x2001, "Frequency reference", "Задание частоты",
        fx(2, signed=True), HZ, mn="-327.67", mx="327.67", df="0.00",
        rem="A negative reference runs the motor in reverse.",
        remr="Отрицательное задание вращает двигатель назад.")
    add(g, "PID_REF_COM", 0x2002, "PID reference by serial link", "Задание ПИД по сети",
        fx(2, signed=True), PCT, mn="-100.00", mx="100.00", df="0.00")
    add(g, "TORQUE_REF_COM", 0x2003, "Torque reference by serial link", "Задание момента по сети",
        fx(1, signed=True), PCT, mn="-200.0", mx="200.0", df="0.0")
    add(g, "AO1_COM", 0x2004, "AO1 value by serial link", "Значение AO1 по сети", fx(2), PCT,
        mn="0.00", mx="100.00", df="0.00")
    add(g, "DO_COM", 0x2005, "Outputs set by serial link", "Выходы, управляемые по сети",
        mode="BIT", df="0x0000", items=[bit(1, "DO1", "DO1"), bit(2, "Relay 1", "Реле 1"),
                                         bit(4, "Relay 2", "Реле 2")])
    add(g, "STATUS_WORD", 0x2100, "Status word", "Слово состояния", mode="BIT", change="RO",
        df="0x0001", items=status_word_items())
    add(g, "FAULT_CODE", 0x2101, "Present fault", "Текущая авария", mode="SLIST", change="RO",
        df="0", items=slist(FAULTS, "Faults", "Аварии"))
    add(g, "WARNING_WORD", 0x2102, "Warning word", "Слово предупреждений", mode="BIT",
        change="RO", df="0x0000", items=[
            bit(0x0001, "Motor overload", "Перегрузка двигателя"),
            bit(0x0002, "Drive overload", "Перегрузка преобразователя"),
            bit(0x0004, "Heatsink temperature high", "Высокая температура радиатора"),
            bit(0x0008, "Undervoltage", "Пониженное напряжение"),
            bit(0x0010, "Analog input loss", "Потеря аналогового сигнала"),
            bit(0x0020, "Serial link loss", "Потеря связи"),
            bit(0x0040, "PID feedback loss", "Потеря обратной связи ПИД"),
            bit(0x0080, "Fan service due", "Требуется замена вентилятора")])

    # ---- P99 factory -----------------------------------------------------------
    g = Group("P99", "Factory settings", "Заводские настройки", hidden=True,
              comment="Factory calibration. Hidden; do not change in the field.")
    groups.append(g)
    add(g, "DEADTIME_COMP", 0x6300, "Dead-time compensation", "Компенсация мёртвого времени",
        PCT, mn="0", mx="200", df="100")
    add(g, "PWM_MODE", 0x6301, "Modulation method", "Способ модуляции", mode="SLIST", df="2",
        items=slist([(0, "Continuous SVPWM", "Непрерывная ПВМ"),
                     (1, "Discontinuous two-phase", "Прерывистая двухфазная"),
                     (2, "Automatic", "Автоматически")]))
    add(g, "CT_GAIN", 0x6302, "Current sensor scale", "Масштаб датчиков тока",
        units="mA/count", ur="мА/ед.", mn="1", mx="1000", df="20")
    add(g, "I_ADC_U", 0x6303, "Phase U current sample", "Отсчёт тока фазы U", a="[CT_GAIN]",
        intmode=True, signed=True, units="mA", ur="мА", change="RO", df="0",
        rem="Raw converter counts scaled by the current sensor scale P99.02.",
        remr="Отсчёты АЦП, умноженные на масштаб датчиков тока P99.02.")
    add(g, "I_ADC_W", 0x6304, "Phase W current sample", "Отсчёт тока фазы W", a="[CT_GAIN]",
        intmode=True, signed=True, units="mA", ur="мА", change="RO", df="0")
    add(g, "UDC_CAL_GAIN", 0x6305, "DC bus measurement gain", "Калибровка измерения напряжения звена",
        fx(3), mn="0.900", mx="1.100", df="1.000")
    add(g, "TEMP_CAL_OFFSET", 0x6306, "Heatsink sensor offset", "Смещение датчика температуры",
        fx(1, signed=True), DEGC, mn="-10.0", mx="10.0", df="0.0")
    add(g, "MAX_OUT_VOLT", 0x6307, "Output voltage limit", "Ограничение выходного напряжения",
        PCT, mn="80", mx="110", df="100")
    return groups


KVF_SIZES = {
    "KVF-M2": [(0, "0.4 kW, 2.5 A", "0,4 кВт, 2,5 А"), (1, "0.75 kW, 4.2 A", "0,75 кВт, 4,2 А"),
               (2, "1.5 kW, 7.5 A", "1,5 кВт, 7,5 А"), (3, "2.2 kW, 10.0 A", "2,2 кВт, 10,0 А")],
    "KVF-T4": [(10, "0.75 kW, 2.5 A", "0,75 кВт, 2,5 А"), (11, "1.5 kW, 4.2 A", "1,5 кВт, 4,2 А"),
               (12, "2.2 kW, 5.5 A", "2,2 кВт, 5,5 А"), (13, "4.0 kW, 9.5 A", "4,0 кВт, 9,5 А"),
               (14, "5.5 kW, 13.0 A", "5,5 кВт, 13,0 А"), (15, "7.5 kW, 17.0 A", "7,5 кВт, 17,0 А"),
               (16, "11 kW, 25.0 A", "11 кВт, 25,0 А"), (17, "15 kW, 32.0 A", "15 кВт, 32,0 А"),
               (18, "18.5 kW, 37.0 A", "18,5 кВт, 37,0 А"), (19, "22 kW, 45.0 A", "22 кВт, 45,0 А")],
    "KVF-T6": [(30, "11 kW, 15.0 A", "11 кВт, 15,0 А"), (31, "15 kW, 18.0 A", "15 кВт, 18,0 А"),
               (32, "18.5 kW, 22.0 A", "18,5 кВт, 22,0 А"), (33, "22 kW, 28.0 A", "22 кВт, 28,0 А"),
               (34, "30 kW, 35.0 A", "30 кВт, 35,0 А"), (35, "37 kW, 45.0 A", "37 кВт, 45,0 А"),
               (36, "45 kW, 52.0 A", "45 кВт, 52,0 А"), (37, "55 kW, 63.0 A", "55 кВт, 63,0 А")],
}


def type_file(name, title, rus, icon, vrange, ident, help_text, size_default, amend,
              oscill=None, info=None, extra_lines=()):
    """One supply variant: device keywords, the shared set, then amendments."""
    head = [
        "DEVICE=%s" % title,
        "RUS=%s" % rus,
        "ICON=%s" % icon,
        "VRANGE=%d" % vrange,
        "IDENT=%s" % ident,
        "HELP=%s" % help_text,
    ]
    if oscill:
        head.append("OSCILL=%s" % oscill)
    if info:
        head.append("INFO=%s" % info)
    head.extend(extra_lines)
    head += ["", "INCLUDE=kvf_common", "",
             "# Values that differ from the shared set",
             "", "PARAM=DRIVE_SIZE", "DEFAULT=%d" % size_default]
    for it in slist(KVF_SIZES[name], "Power sizes", "Типоразмеры", kw="ITEM", sub_kw="TERM"):
        head.extend(it.lines())
    for pname, lines in amend:
        head.append("")
        head.append("PARAM=%s" % pname)
        head.extend(lines)
    return head


def write(datadir):
    common = []
    for g in build_common():
        common.extend(g.lines(hex_addr))
    write_file(datadir + "/kvf_common.param", [
        "# KVF series inverters: parameter set shared by every supply variant.",
        "# Included by KVF-M2, KVF-T4 and KVF-T6; the variant files add the",
        "# power sizes and the values that depend on the supply voltage.",
    ], common)

    write_file(datadir + "/KVF-M2.param", [
        "# KVF-M2: compact inverter, single-phase 230 V supply, 0.4 to 2.2 kW",
    ], type_file(
        "KVF-M2", "KVF-M2 inverter 1~230 V", "Преобразователь частоты KVF-M2 1~230 В",
        "kvf-m2", 220, "0x0003:230",
        "Compact inverter for single-phase 230 V mains, 0.4 to 2.2 kW. Serial link factory setting: address 1, 9600 bit/s, 8N1.",
        1, [
            ("DRIVE_P_RATED", ["DEFAULT=0.75"]),
            ("DRIVE_I_RATED", ["DEFAULT=4.20"]),
            ("DRIVE_U_RATED", ["DEFAULT=230"]),
            ("MOT_P_NOM", ["DEFAULT=0.75", "MAX=2.20"]),
            ("MOT_U_NOM", ["DEFAULT=230", "MAX=240"]),
            ("MOT_I_NOM", ["DEFAULT=3.40"]),
            ("MOT_N_NOM", ["DEFAULT=1390"]),
            ("MOT_COSPHI", ["DEFAULT=0.76"]),
            ("MOT_I0", ["DEFAULT=1.90"]),
            ("ACC_TIME1", ["DEFAULT=5.00"]),
            ("DEC_TIME1", ["DEFAULT=5.00"]),
            ("BRAKE_VOLTAGE", ["MIN=360", "MAX=400", "DEFAULT=380"]),
            ("DC_VOLTAGE", ["DEFAULT=310.0"]),
            ("CT_GAIN", ["DEFAULT=5"]),
        ]))

    write_file(datadir + "/KVF-T4.param", [
        "# KVF-T4: three-phase 400 V inverter, 0.75 to 22 kW",
    ], type_file(
        "KVF-T4", "KVF-T4 inverter 3~400 V", "Преобразователь частоты KVF-T4 3~400 В",
        "kvf-t4", 380, "0x0003:400",
        "General purpose inverter for three-phase 380 to 480 V mains, 0.75 to 22 kW. Serial link factory setting: address 1, 9600 bit/s, 8N1.",
        13, [
            ("MOT_P_NOM", ["MAX=22.00"]),
            ("DC_VOLTAGE", ["DEFAULT=560.0"]),
        ], oscill="0x1000,0x1001,0x1002,0x1006",
        info="0x0000,0x0001,0x0002,0x0004,0x0009"))

    write_file(datadir + "/KVF-T6.param", [
        "# KVF-T6: three-phase 690 V inverter, 11 to 55 kW",
    ], type_file(
        "KVF-T6", "KVF-T6 inverter 3~690 V", "Преобразователь частоты KVF-T6 3~690 В",
        "kvf-t6", 690, "0x0003:690",
        "Inverter for three-phase 525 to 690 V mains, 11 to 55 kW. Serial link factory setting: address 1, 9600 bit/s, 8N1.",
        34, [
            ("DRIVE_P_RATED", ["DEFAULT=30.00"]),
            ("DRIVE_I_RATED", ["DEFAULT=35.00"]),
            ("DRIVE_U_RATED", ["DEFAULT=690"]),
            ("MOT_P_NOM", ["DEFAULT=30.00", "MIN=5.50", "MAX=55.00"]),
            ("MOT_U_NOM", ["DEFAULT=690"]),
            ("MOT_I_NOM", ["DEFAULT=32.00"]),
            ("MOT_N_NOM", ["DEFAULT=1475"]),
            ("MOT_COSPHI", ["DEFAULT=0.86"]),
            ("MOT_R1", ["DEFAULT=0.310"]),
            ("MOT_R2", ["DEFAULT=0.220"]),
            ("MOT_LSIGMA", ["DEFAULT=4.10"]),
            ("MOT_LM", ["DEFAULT=210.0"]),
            ("MOT_I0", ["DEFAULT=10.50"]),
            ("CARRIER_FREQ", ["MAX=6.0", "DEFAULT=2.0"]),
            ("ACC_TIME1", ["DEFAULT=30.00"]),
            ("DEC_TIME1", ["DEFAULT=30.00"]),
            ("BRAKE_VOLTAGE", ["MIN=1050", "MAX=1200", "DEFAULT=1130"]),
            ("DC_VOLTAGE", ["DEFAULT=975.0"]),
            ("CT_GAIN", ["DEFAULT=100"]),
        ], info="0x0000,0x0001,0x0002,0x0004"))
