"""KVD-400: closed-loop vector drive 3~400 V for hoists and conveyors, with two
motor data sets and brake control.

Register map: parameter gg.ii lives at the decimal address gg*100 + ii.
"""

from descgen import (AMP, DEGC, HOUR, HZ, KW, MSEC, PCT, RPM, SEC, VOLT, Group, Sub, add_param, bit,
                     dec_addr, digits, field, fx, onoff, slist, write_file)



def code(addr):
    return "%d.%02d" % (addr // 100, addr % 100) if isinstance(addr, int) else None


def add(g, name, addr, title, rus, *dicts, **kw):
    return add_param(g, name, addr, title, rus, *dicts, eaddr=code, **kw)


DI_FUNCS = [
    (0, "Not used", "Не используется"),
    (1, "Run forward", "Пуск вперёд"),
    (2, "Run reverse", "Пуск назад"),
    (3, "Run enable", "Разрешение работы"),
    (4, "Fault reset", "Сброс аварии"),
    (5, "External fault", "Внешняя авария"),
    (6, "Emergency stop", "Аварийный останов"),
    (7, "Ramp set 2", "Набор темпов 2"),
    (8, "Preset speed bit 1", "Фиксированная скорость, бит 1"),
    (9, "Preset speed bit 2", "Фиксированная скорость, бит 2"),
    (10, "Motor set 2", "Набор данных двигателя 2"),
    (11, "Brake feedback contact", "Контакт обратной связи тормоза"),
    (12, "Motor potentiometer up", "Мотопотенциометр больше"),
    (13, "Motor potentiometer down", "Мотопотенциометр меньше"),
    (14, "Jog", "Толчок"),
    (15, "Torque control", "Регулирование момента"),
    (16, "Slow-down limit switch", "Концевой выключатель замедления"),
    (17, "Upper stop limit switch", "Верхний концевой выключатель"),
    (18, "Lower stop limit switch", "Нижний концевой выключатель"),
]

RO_FUNCS = [
    (0, "Not used", "Не используется"),
    (1, "Ready", "Готов"),
    (2, "Running", "Работа"),
    (3, "Fault", "Авария"),
    (4, "Warning", "Предупреждение"),
    (5, "Brake release", "Растормаживание"),
    (6, "At speed", "Скорость достигнута"),
    (7, "Zero speed", "Нулевая скорость"),
    (8, "Torque limit active", "Работает ограничение момента"),
    (9, "Motor set 2 active", "Активен набор двигателя 2"),
    (10, "Set by serial link", "Управление по сети"),
    (11, "Above speed limit", "Скорость выше порога"),
]

AO_FUNCS = [
    (0, "Motor speed", "Скорость двигателя"),
    (1, "Output frequency", "Выходная частота"),
    (2, "Output current", "Выходной ток"),
    (3, "Motor torque", "Момент двигателя"),
    (4, "Output power", "Выходная мощность"),
    (5, "DC bus voltage", "Напряжение звена постоянного тока"),
    (6, "Set by serial link", "Задание по сети"),
]

FAULTS = [
    (0, "No fault", "Нет аварии"),
    (1, "Overcurrent", "Перегрузка по току"),
    (2, "DC overvoltage", "Перенапряжение звена"),
    (3, "DC undervoltage", "Пониженное напряжение звена"),
    (4, "Earth fault", "Замыкание на землю"),
    (5, "Short circuit", "Короткое замыкание"),
    (6, "Drive overtemperature", "Перегрев преобразователя"),
    (7, "Motor overtemperature", "Перегрев двигателя"),
    (8, "Motor thermal model trip", "Срабатывание тепловой модели двигателя"),
    (9, "Input phase loss", "Обрыв входной фазы"),
    (10, "Output phase loss", "Обрыв выходной фазы"),
    (11, "Encoder signal loss", "Потеря сигнала энкодера"),
    (12, "Speed deviation", "Рассогласование скорости"),
    (13, "Overspeed", "Превышение скорости"),
    (14, "Motor stall", "Опрокидывание двигателя"),
    (15, "Brake does not open", "Тормоз не открылся"),
    (16, "Brake does not close", "Тормоз не закрылся"),
    (17, "Torque proving failed", "Не пройдена проверка момента"),
    (18, "External fault", "Внешняя авария"),
    (19, "Serial link loss", "Потеря связи"),
    (20, "Analog input loss", "Потеря аналогового сигнала"),
    (21, "Autotune failed", "Ошибка автонастройки"),
    (22, "Parameter memory fault", "Ошибка памяти параметров"),
    (23, "Internal fault", "Внутренняя ошибка"),
]


def motor_set(g, prefix, base, n, tag_suffix, d):
    """One motor data set; the motor dialog finds it by its tags."""
    S = " (set %d)" % n
    R = " (набор %d)" % n
    add(g, prefix + "_TYPE", base + 1, "Motor type" + S, "Тип двигателя" + R, mode="SLIST",
        df="0", change="STOP", items=slist([
            (0, "Induction motor", "Асинхронный двигатель"),
            (1, "Permanent magnet motor", "Двигатель с постоянными магнитами")]))
    add(g, prefix + "_P_NOM", base + 2, "Rated power" + S, "Номинальная мощность" + R, fx(1), KW,
        mn="0.5", mx="160.0", df=d["p"], change="STOP", motor="P" + tag_suffix)
    add(g, prefix + "_U_NOM", base + 3, "Rated voltage" + S, "Номинальное напряжение" + R, VOLT,
        mn="100", mx="480", df="400", change="STOP", motor="U" + tag_suffix)
    add(g, prefix + "_I_NOM", base + 4, "Rated current" + S, "Номинальный ток" + R, fx(1), AMP,
        mn="0.5", mx="300.0", df=d["i"], change="STOP", motor="I" + tag_suffix)
    add(g, prefix + "_F_NOM", base + 5, "Rated frequency" + S, "Номинальная частота" + R, fx(2),
        HZ, mn="5.00", mx="400.00", df="50.00", change="STOP", motor="F" + tag_suffix)
    add(g, prefix + "_N_NOM", base + 6, "Rated speed" + S, "Номинальная скорость" + R, RPM,
        mn="50", mx="24000", df=d["n"], change="STOP", motor="S" + tag_suffix)
    add(g, prefix + "_POLE_PAIRS", base + 7, "Pole pairs" + S, "Число пар полюсов" + R,
        mn="1", mx="12", df="2", change="STOP", motor="PP" + tag_suffix)
    add(g, prefix + "_COSPHI", base + 8, "Power factor" + S, "Коэффициент мощности" + R, fx(2),
        mn="0.50", mx="1.00", df=d["cf"], change="STOP", motor="CF" + tag_suffix)
    add(g, prefix + "_T_NOM", base + 9, "Rated torque" + S, "Номинальный момент" + R, fx(1),
        units="N·m", ur="Н·м", mn="0.0", mx="6000.0", df=d["t"])
    add(g, prefix + "_RS", base + 10, "Stator resistance" + S, "Сопротивление статора" + R,
        fx(3), units="Ohm", ur="Ом", mn="0.000", mx="60.000", df=d["rs"])
    add(g, prefix + "_RR", base + 11, "Rotor resistance" + S, "Сопротивление ротора" + R,
        fx(3), units="Ohm", ur="Ом", mn="0.000", mx="60.000", df=d["rr"])
    add(g, prefix + "_LS", base + 12, "Leakage inductance" + S, "Индуктивность рассеяния" + R,
        fx(2), units="mH", ur="мГн", mn="0.00", mx="600.00", df=d["ls"])
    add(g, prefix + "_LM", base + 13, "Magnetising inductance" + S,
        "Индуктивность намагничивания" + R, fx(1), units="mH", ur="мГн", mn="0.0",
        mx="6000.0", df=d["lm"])
    add(g, prefix + "_I0", base + 14, "Magnetising current" + S, "Ток намагничивания" + R, fx(1),
        AMP, mn="0.0", mx="300.0", df=d["i0"])
    add(g, prefix + "_INERTIA", base + 15, "Motor and load inertia" + S,
        "Момент инерции двигателя и нагрузки" + R, fx(3), units="kg·m²", ur="кг·м²",
        mn="0.001", mx="65.000", df=d["j"])
    add(g, prefix + "_AUTOTUNE", base + 16, "Autotune" + S, "Автонастройка" + R, mode="SLIST",
        df="0", change="STOP", items=slist([
            (0, "Done or not requested", "Выполнена или не требуется"),
            (1, "Standstill", "Без вращения"),
            (2, "Rotating", "С вращением"),
            (3, "Rotating with inertia", "С вращением и определением инерции")]))


def control_word_items():
    return [
        bit(0x0001, "Run forward", "Пуск вперёд"),
        bit(0x0002, "Run reverse", "Пуск назад"),
        bit(0x0004, "Jog", "Толчок"),
        bit(0x0008, "Run enable", "Разрешение работы"),
        bit(0x0010, "Coast stop", "Останов выбегом"),
        bit(0x0020, "Quick stop", "Быстрый останов"),
        bit(0x0040, "Fault reset", "Сброс аварии"),
        bit(0x0080, "Ramp set 2", "Набор темпов 2"),
        field(0x0100, "Motor set", "Набор двигателя", [
            (0x0000, "Set 1", "Набор 1"), (0x0100, "Set 2", "Набор 2")]),
        bit(0x0200, "Torque control", "Регулирование момента"),
        field(0x3000, "Preset speed", "Фиксированная скорость", [
            (0x0000, "Reference", "Задание"), (0x1000, "Preset 1", "Скорость 1"),
            (0x2000, "Preset 2", "Скорость 2"), (0x3000, "Preset 3", "Скорость 3")]),
        bit(0x8000, "Serial control enable", "Управление по сети разрешено"),
    ]


def status_word_items():
    return [
        bit(0x0001, "Ready", "Готов"),
        bit(0x0002, "Running", "Работа"),
        field(0x000C, "Rotation", "Вращение", [
            (0x0000, "Standstill", "Стоит"), (0x0004, "Forward", "Вперёд"),
            (0x0008, "Reverse", "Назад"), (0x000C, "Changing direction", "Реверс")]),
        bit(0x0010, "Fault", "Авария"),
        bit(0x0020, "Warning", "Предупреждение"),
        bit(0x0040, "At speed", "Скорость достигнута"),
        bit(0x0080, "Brake open", "Тормоз открыт"),
        field(0x0100, "Motor set", "Набор двигателя", [
            (0x0000, "Set 1", "Набор 1"), (0x0100, "Set 2", "Набор 2")]),
        bit(0x0200, "Torque control", "Регулирование момента"),
        bit(0x0400, "Limit active", "Работает ограничение"),
        bit(0x0800, "Serial control", "Управление по сети"),
        bit(0x1000, "Magnetised", "Двигатель намагничен"),
        bit(0x2000, "Encoder feedback", "Работа с энкодером"),
    ]


def build():
    groups = []

    g = Group("01", "Actual values", "Текущие значения", comment="Actual values (read-only)")
    groups.append(g)
    add(g, "OUT_FREQ", 101, "Output frequency", "Выходная частота", fx(2, signed=True), HZ,
        change="RO", df="0.00")
    add(g, "OUT_CURRENT", 102, "Output current", "Выходной ток", fx(1), AMP, change="RO",
        df="0.0")
    add(g, "DC_VOLTAGE", 103, "DC bus voltage", "Напряжение звена постоянного тока", VOLT,
        change="RO", df="560")
    add(g, "MOTOR_SPEED", 104, "Motor speed, estimated", "Скорость двигателя, расчётная", RPM,
        signed=True, change="RO", df="0")
    add(g, "ENCODER_SPEED", 105, "Motor speed, encoder", "Скорость двигателя по энкодеру", RPM,
        signed=True, change="RO", df="0")
    add(g, "OUT_TORQUE", 106, "Motor torque", "Момент двигателя", fx(1, signed=True), PCT,
        change="RO", df="0.0")
    add(g, "OUT_POWER", 107, "Output power", "Выходная мощность", fx(1, signed=True), KW,
        change="RO", df="0.0")
    add(g, "OUT_VOLTAGE", 108, "Output voltage", "Выходное напряжение", VOLT, change="RO", df="0")
    add(g, "SPEED_REF_ACT", 109, "Speed reference after ramp", "Задание скорости после задатчика",
        RPM, signed=True, change="RO", df="0")
    add(g, "TORQUE_REF_ACT", 110, "Torque reference", "Задание момента", fx(1, signed=True), PCT,
        change="RO", df="0.0")
    add(g, "FLUX_ACT", 111, "Motor flux", "Поток двигателя", fx(1), PCT, change="RO", df="0.0")
    add(g, "HEATSINK_TEMP", 112, "Heatsink temperature", "Температура радиатора", DEGC,
        signed=True, change="RO", df="25")
    add(g, "MOTOR_TEMP", 113, "Motor temperature", "Температура двигателя", DEGC, signed=True,
        change="RO", df="20")
    add(g, "MOTOR_THERMAL", 114, "Motor thermal load", "Тепловая нагрузка двигателя", fx(1), PCT,
        change="RO", df="0.0")
    add(g, "DI_STATE", 115, "Digital input state", "Состояние дискретных входов", mode="BIT",
        change="RO", df="0", items=[bit(1 << i, "DI%d" % (i + 1), "DI%d" % (i + 1))
                                    for i in range(8)])
    add(g, "DO_STATE", 116, "Output state", "Состояние выходов", mode="BIT", change="RO", df="0",
        items=[bit(1, "RO1", "RO1"), bit(2, "RO2", "RO2"), bit(4, "RO3", "RO3"),
               bit(8, "DO1", "DO1"), bit(16, "DO2", "DO2")])
    add(g, "AI1_VALUE", 117, "AI1 input", "Вход AI1", fx(2, signed=True), VOLT, change="RO",
        df="0.00")
    add(g, "AI2_VALUE", 118, "AI2 input", "Вход AI2", fx(2), units="mA", ur="мА", change="RO",
        df="4.00")
    add(g, "ACTIVE_MOTOR", 119, "Active motor set", "Активный набор двигателя", mode="SLIST",
        change="RO", df="0", items=slist([(0, "Set 1", "Набор 1"), (1, "Set 2", "Набор 2")]))
    add(g, "BRAKE_STATE", 120, "Brake state", "Состояние тормоза", mode="SLIST", change="RO",
        df="0", items=slist([
            (0, "Closed", "Закрыт"), (1, "Opening", "Открывается"), (2, "Open", "Открыт"),
            (3, "Closing", "Закрывается"), (4, "Brake fault", "Авария тормоза")]))
    add(g, "ENCODER_POS", 121, "Encoder position", "Положение энкодера", mode="NUM",
        units="pulses", ur="имп.", change="RO", df="0")
    add(g, "RUN_HOURS", 122, "Running time", "Время работы", HOUR, change="RO", df="0")
    add(g, "ENERGY_MWH", 123, "Energy consumed", "Потреблённая энергия", fx(2), units="MWh",
        ur="МВт·ч", change="RO", df="0.00")
    add(g, "SPEED_ERROR", 124, "Speed error", "Рассогласование скорости", RPM, signed=True,
        change="RO", df="0")

    g = Group("02", "Serial control and status", "Управление и состояние по сети",
              comment="Command and status words of the serial link")
    groups.append(g)
    add(g, "CONTROL_WORD", 201, "Control word", "Слово управления", mode="BIT", df="0x0000",
        items=control_word_items())
    add(g, "FREQ_REF", 202, "Frequency reference", "Задание частоты", fx(2, signed=True), HZ,
        mn="-300.00", mx="300.00", df="0.00",
        rem="Used when the speed reference source 10.02 is the serial link.",
        remr="Используется, если источником задания скорости 10.02 выбран последовательный канал.")
    add(g, "SPEED_REF_COM", 203, "Speed reference by serial link", "Задание скорости по сети",
        RPM, signed=True, mn="-9000", mx="9000", df="0")
    add(g, "TORQUE_REF_COM", 204, "Torque reference by serial link", "Задание момента по сети",
        fx(1, signed=True), PCT, mn="-300.0", mx="300.0", df="0.0")
    add(g, "TORQUE_LIMIT_COM", 205, "Torque limit by serial link", "Ограничение момента по сети",
        fx(1), PCT, mn="0.0", mx="300.0", df="300.0")
    add(g, "STATUS_WORD", 210, "Status word", "Слово состояния", mode="BIT", change="RO",
        df="0x0001", items=status_word_items())
    add(g, "FAULT_CODE", 211, "Present fault", "Текущая авария", mode="SLIST", change="RO",
        df="0", items=slist(FAULTS, "Faults", "Аварии"))
    add(g, "WARNING_WORD", 212, "Warning word", "Слово предупреждений", mode="BIT", change="RO",
        df="0", items=[
            bit(0x0001, "Motor thermal model", "Тепловая модель двигателя"),
            bit(0x0002, "Motor temperature", "Температура двигателя"),
            bit(0x0004, "Drive temperature", "Температура преобразователя"),
            bit(0x0008, "Encoder", "Энкодер"),
            bit(0x0010, "Brake", "Тормоз"),
            bit(0x0020, "Serial link", "Последовательный канал"),
            bit(0x0040, "Analog input loss", "Потеря аналогового сигнала"),
            bit(0x0080, "Undervoltage", "Пониженное напряжение")])
    add(g, "LIMIT_WORD", 213, "Limit word", "Слово ограничений", mode="BIT", change="RO", df="0",
        items=[
            bit(0x0001, "Motoring torque limit", "Ограничение момента, двигательный режим"),
            bit(0x0002, "Generating torque limit", "Ограничение момента, генераторный режим"),
            bit(0x0004, "Current limit", "Ограничение тока"),
            bit(0x0008, "Speed limit", "Ограничение скорости"),
            bit(0x0010, "DC overvoltage control", "Ограничение напряжения звена"),
            bit(0x0020, "DC undervoltage control", "Поддержка при провале напряжения"),
            bit(0x0040, "Thermal limit", "Тепловое ограничение")])
    add(g, "PARAM_SAVE", 220, "Store parameters", "Сохранить параметры", mode="SLIST",
        change="WO", df="0", items=slist([
            (0, "No action", "Нет действия"),
            (1, "Store to memory", "Сохранить в память"),
            (2, "Restore last stored", "Восстановить сохранённые")]),
        rem="Parameters written by the serial link live in RAM until stored here.",
        remr="Записанные по сети параметры хранятся в ОЗУ, пока не сохранены этой командой.")

    g = Group("10", "Start, stop and reference", "Пуск, останов и задание",
              comment="Start, stop and speed reference")
    groups.append(g)
    add(g, "CMD_SOURCE", 1001, "Command source", "Источник команд", mode="SLIST", df="1",
        items=slist([(0, "Keypad", "Пульт"), (1, "Terminals", "Клеммы"),
                     (2, "Serial link", "Последовательный канал"),
                     (3, "Fieldbus option", "Плата полевой шины")]))
    add(g, "SPEED_REF_SRC", 1002, "Speed reference source", "Источник задания скорости",
        mode="SLIST", df="1", items=slist([
            (0, "Keypad (10.03)", "Пульт (10.03)"), (1, "AI1", "AI1"), (2, "AI2", "AI2"),
            (3, "Serial link", "Последовательный канал"),
            (4, "Motor potentiometer", "Мотопотенциометр"),
            (5, "Preset speeds", "Фиксированные скорости")]))
    add(g, "KEYPAD_SPEED", 1003, "Keypad speed reference", "Задание скорости с пульта", RPM,
        signed=True, mn="-9000", mx="9000", df="1450")
    add(g, "MAX_SPEED", 1004, "Maximum speed", "Максимальная скорость", RPM, mn="0", mx="9000",
        df="1500")
    add(g, "MIN_SPEED", 1005, "Minimum speed", "Минимальная скорость", RPM, mn="0", mx="9000",
        df="0")
    add(g, "MAX_FREQ", 1006, "Maximum output frequency", "Максимальная выходная частота",
        fx(2), HZ, mn="5.00", mx="300.00", df="60.00")
    add(g, "START_MODE", 1007, "Start mode", "Способ пуска", mode="SLIST", df="0", items=slist([
        (0, "Automatic magnetising", "Автоматическое намагничивание"),
        (1, "DC magnetising, fixed time", "Намагничивание постоянным током"),
        (2, "Flying start", "Подхват вращающегося двигателя")]))
    add(g, "MAGNETISING_TIME", 1008, "Magnetising time", "Время намагничивания", MSEC, mn="0",
        mx="10000", df="300")
    add(g, "STOP_MODE", 1009, "Stop mode", "Способ останова", mode="SLIST", df="0", items=slist([
        (0, "Ramp", "С замедлением"), (1, "Coast", "Выбегом"),
        (2, "At torque limit", "На пределе момента")]))
    add(g, "ZERO_SPEED_LEVEL", 1010, "Zero speed level", "Порог нулевой скорости", RPM, mn="0",
        mx="500", df="10")
    add(g, "ZERO_SPEED_DELAY", 1011, "Zero speed delay", "Задержка нулевой скорости", MSEC,
        mn="0", mx="30000", df="200")
    add(g, "REVERSE_ENABLE", 1012, "Reverse direction", "Вращение назад", mode="SLIST", df="1",
        items=slist([(0, "Prohibited", "Запрещено"), (1, "Allowed", "Разрешено")]))
    add(g, "EMSTOP_MODE", 1013, "Emergency stop mode", "Способ аварийного останова", mode="SLIST",
        df="1", items=slist([
            (0, "Coast (stop category 0)", "Выбегом (категория 0)"),
            (1, "Quick ramp (stop category 1)", "Быстрое замедление (категория 1)"),
            (2, "At torque limit", "На пределе момента")]))
    for i, dfl in enumerate(["300", "750", "1450"]):
        add(g, "PRESET_SPEED%d" % (i + 1), 1014 + i, "Preset speed %d" % (i + 1),
            "Фиксированная скорость %d" % (i + 1), RPM, signed=True, mn="-9000", mx="9000",
            df=dfl)
    add(g, "MOTPOT_RATE", 1017, "Motor potentiometer rate", "Темп мотопотенциометра",
        units="rpm/s", ur="об/мин/с", mn="1", mx="3000", df="100")

    g = Group("11", "Motor data, set 1", "Данные двигателя, набор 1",
              comment="Motor data set 1 (motor dialog tags without suffix)")
    groups.append(g)
    motor_set(g, "M1", 1100, 1, "", dict(p="37.0", i="69.0", n="1480", cf="0.86", t="238.7",
                                         rs="0.052", rr="0.041", ls="1.20", lm="35.0",
                                         i0="22.0", j="0.240"))
    g = Group("12", "Motor data, set 2", "Данные двигателя, набор 2",
              comment="Motor data set 2 (motor dialog tags with the suffix 1)")
    groups.append(g)
    motor_set(g, "M2", 1200, 2, "1", dict(p="18.5", i="35.5", n="1470", cf="0.85", t="120.2",
                                          rs="0.140", rr="0.110", ls="2.60", lm="72.0",
                                          i0="11.5", j="0.120"))
    g = Group("13", "Motor set selection", "Выбор набора двигателя")
    groups.append(g)
    add(g, "MOTOR_SET_SEL", 1301, "Motor set selection", "Выбор набора данных двигателя",
        mode="SLIST", df="0", change="STOP", items=slist([
            (0, "Set 1", "Набор 1"), (1, "Set 2", "Набор 2"),
            (2, "By digital input", "Дискретным входом"),
            (3, "By control word bit 8", "Битом 8 слова управления")]))
    add(g, "MOTOR_SET_DI", 1302, "Motor set input", "Вход выбора набора", mode="SLIST", df="5",
        items=slist([(i, "DI%d" % (i + 1), "DI%d" % (i + 1)) for i in range(8)]))

    g = Group("15", "Encoder", "Энкодер", comment="Speed feedback")
    groups.append(g)
    add(g, "ENC_TYPE", 1501, "Encoder type", "Тип энкодера", mode="SLIST", df="1",
        change="STOP", items=slist([
            (0, "None (sensorless)", "Нет (без датчика)"),
            (1, "Incremental, TTL", "Инкрементальный, TTL"),
            (2, "Incremental, HTL", "Инкрементальный, HTL"),
            (3, "Sin/cos", "Синус-косинусный"),
            (4, "Resolver", "Резольвер")]))
    add(g, "ENC_PPR", 1502, "Encoder pulses per revolution", "Число импульсов энкодера на оборот",
        mn="1", mx="16384", df="1024", change="STOP")
    add(g, "ENC_DIR", 1503, "Encoder direction", "Направление счёта энкодера", mode="SLIST",
        df="0", items=slist([(0, "Normal", "Прямое"), (1, "Inverted", "Инвертированное")]))
    add(g, "ENC_FILTER", 1504, "Encoder speed filter", "Фильтр скорости энкодера", fx(1), MSEC,
        mn="0.0", mx="100.0", df="2.0")
    add(g, "ENC_LOSS_ACTION", 1505, "Reaction to encoder loss", "Реакция на потерю энкодера",
        mode="SLIST", df="0", items=slist([
            (0, "Fault", "Авария"),
            (1, "Continue sensorless", "Продолжить без датчика"),
            (2, "Warning only", "Только предупреждение")]))
    add(g, "ENC_LOSS_TIME", 1506, "Encoder loss time", "Время потери энкодера", MSEC, mn="10",
        mx="5000", df="100")
    add(g, "SPEED_DEV_LEVEL", 1507, "Speed deviation level", "Допустимое рассогласование скорости",
        RPM, mn="0", mx="3000", df="150")
    add(g, "SPEED_DEV_TIME", 1508, "Speed deviation time", "Время рассогласования скорости",
        MSEC, mn="0", mx="10000", df="500")
    add(g, "ENC_SUPPLY", 1509, "Encoder supply voltage", "Напряжение питания энкодера",
        mode="SLIST", df="0", items=slist([
            (0, "5 V", "5 В"), (1, "12 V", "12 В"), (2, "15 V", "15 В"), (3, "24 V", "24 В")]),
        rem="Check the encoder data sheet before changing: a wrong supply can damage the encoder.",
        remr="Перед изменением сверьтесь с паспортом энкодера: неверное питание может его повредить.")
    add(g, "ENC_GEAR_NUM", 1510, "Encoder gear numerator", "Числитель редуктора энкодера",
        mn="1", mx="10000", df="1")
    add(g, "ENC_GEAR_DEN", 1511, "Encoder gear denominator", "Знаменатель редуктора энкодера",
        mn="1", mx="10000", df="1")

    g = Group("20", "Speed controller", "Регулятор скорости", comment="Speed controller")
    groups.append(g)
    add(g, "SPD_KP", 2001, "Proportional gain", "Пропорциональный коэффициент", fx(1),
        mn="0.0", mx="200.0", df="10.0")
    add(g, "SPD_TI", 2002, "Integral time", "Время интегрирования", MSEC, mn="0", mx="60000",
        df="500", rem="0 switches the integral part off.", remr="0 отключает интегральную часть.")
    add(g, "SPD_TD", 2003, "Derivative time", "Время дифференцирования", MSEC, mn="0",
        mx="10000", df="0")
    add(g, "SPD_KP_ZERO", 2004, "Gain at zero speed", "Усиление на нулевой скорости", fx(1), PCT,
        mn="0.0", mx="500.0", df="100.0")
    add(g, "SPD_ADAPT_LOW", 2005, "Adaptation lower speed", "Нижняя скорость адаптации", RPM,
        mn="0", mx="9000", df="0")
    add(g, "SPD_ADAPT_HIGH", 2006, "Adaptation upper speed", "Верхняя скорость адаптации", RPM,
        mn="0", mx="9000", df="0")
    add(g, "SPD_REF_FILTER", 2007, "Speed reference filter", "Фильтр задания скорости", MSEC,
        mn="0", mx="10000", df="0")
    add(g, "SPD_FB_FILTER", 2008, "Speed feedback filter", "Фильтр обратной связи по скорости",
        fx(1), MSEC, mn="0.0", mx="100.0", df="4.0")
    add(g, "ACC_COMP", 2009, "Acceleration compensation", "Компенсация ускорения", fx(2), SEC,
        mn="0.00", mx="600.00", df="0.00")
    add(g, "DROOP", 2010, "Speed droop", "Статизм по скорости", fx(1), PCT, mn="0.0",
        mx="100.0", df="0.0")

    g = Group("21", "Torque and flux", "Момент и поток", comment="Torque, current and flux")
    groups.append(g)
    add(g, "MAX_TORQUE", 2101, "Maximum torque", "Максимальный момент", fx(1), PCT, mn="0.0",
        mx="300.0", df="200.0")
    add(g, "MIN_TORQUE", 2102, "Minimum torque", "Минимальный момент", fx(1, signed=True), PCT,
        mn="-300.0", mx="0.0", df="-200.0")
    add(g, "MAX_CURRENT", 2103, "Maximum current", "Максимальный ток", fx(1), AMP, mn="0.0",
        mx="300.0", df="110.0")
    add(g, "TORQUE_RAMP_UP", 2104, "Torque ramp-up time", "Время нарастания момента", MSEC,
        mn="0", mx="60000", df="0")
    add(g, "TORQUE_RAMP_DOWN", 2105, "Torque ramp-down time", "Время спада момента", MSEC,
        mn="0", mx="60000", df="0")
    add(g, "FLUX_REF", 2106, "Flux reference", "Задание потока", PCT, mn="0", mx="200", df="100")
    add(g, "FIELD_WEAK_START", 2107, "Field weakening start", "Начало ослабления поля", PCT,
        mn="50", mx="150", df="100")
    add(g, "FLUX_OPT", 2108, "Flux optimisation", "Оптимизация потока", mode="SLIST", df="0",
        items=onoff())
    add(g, "CUR_KP", 2109, "Current controller gain", "Усиление регулятора тока", fx(2),
        mn="0.00", mx="100.00", df="1.00", hidden=True)
    add(g, "CUR_TI", 2110, "Current controller integral time",
        "Время интегрирования регулятора тока", fx(1), MSEC, mn="0.1", mx="100.0", df="2.5",
        hidden=True)
    add(g, "TORQUE_CTRL_SEL", 2111, "Speed or torque control", "Регулирование скорости или момента",
        mode="SLIST", df="0", items=slist([
            (0, "Speed", "Скорость"), (1, "Torque", "Момент"),
            (2, "Minimum of speed and torque", "Минимум скорости и момента"),
            (3, "Maximum of speed and torque", "Максимум скорости и момента"),
            (4, "Speed plus torque", "Скорость плюс момент")]))
    add(g, "TORQUE_REF_SRC", 2112, "Torque reference source", "Источник задания момента",
        mode="SLIST", df="0", items=slist([
            (0, "Serial link", "Последовательный канал"), (1, "AI1", "AI1"), (2, "AI2", "AI2")]))
    add(g, "DC_HOLD", 2113, "DC hold at zero speed", "Удержание постоянным током на нуле",
        mode="SLIST", df="0", items=onoff())
    add(g, "DC_HOLD_SPEED", 2114, "DC hold speed", "Скорость включения удержания", RPM, mn="0",
        mx="300", df="5")

    g = Group("22", "Ramps", "Задатчик интенсивности",
              comment="Ramps; times refer to 0 to maximum speed")
    groups.append(g)
    add(g, "ACC_TIME1", 2201, "Acceleration time 1", "Время разгона 1", fx(1), SEC, mn="0.0",
        mx="1800.0", df="5.0")
    add(g, "DEC_TIME1", 2202, "Deceleration time 1", "Время торможения 1", fx(1), SEC, mn="0.0",
        mx="1800.0", df="5.0")
    add(g, "ACC_TIME2", 2203, "Acceleration time 2", "Время разгона 2", fx(1), SEC, mn="0.0",
        mx="1800.0", df="10.0")
    add(g, "DEC_TIME2", 2204, "Deceleration time 2", "Время торможения 2", fx(1), SEC, mn="0.0",
        mx="1800.0", df="10.0")
    add(g, "RAMP_SEL", 2205, "Ramp set selection", "Выбор набора темпов", mode="SLIST", df="0",
        items=slist([(0, "Set 1", "Набор 1"), (1, "Set 2", "Набор 2"),
                     (2, "By digital input", "Дискретным входом"),
                     (3, "By speed (22.06)", "По скорости (22.06)")]))
    add(g, "RAMP_SWITCH_SPEED", 2206, "Ramp switch speed", "Скорость переключения темпов", RPM,
        mn="0", mx="9000", df="0")
    for i, (t, r) in enumerate([("Jerk time, start of acceleration", "Время рывка, начало разгона"),
                                ("Jerk time, end of acceleration", "Время рывка, конец разгона"),
                                ("Jerk time, start of deceleration", "Время рывка, начало торможения"),
                                ("Jerk time, end of deceleration", "Время рывка, конец торможения")]):
        add(g, ["JERK_ACC_START", "JERK_ACC_END", "JERK_DEC_START", "JERK_DEC_END"][i], 2207 + i,
            t, r, fx(2), SEC, mn="0.00", mx="10.00", df="0.50")
    add(g, "QUICK_DEC_TIME", 2211, "Quick stop time", "Время быстрого останова", fx(1), SEC,
        mn="0.0", mx="1800.0", df="2.0")
    add(g, "JOG_SPEED", 2212, "Jog speed", "Скорость толчкового режима", RPM, signed=True,
        mn="-9000", mx="9000", df="150")
    add(g, "JOG_RAMP", 2213, "Jog ramp time", "Время разгона толчкового режима", fx(1), SEC,
        mn="0.0", mx="1800.0", df="2.0")

    g = Group("25", "Brake control", "Управление тормозом",
              comment="Mechanical brake control for hoists")
    groups.append(g)
    add(g, "BRK_CTRL", 2501, "Brake control", "Управление тормозом", mode="SLIST", df="0",
        items=slist([(0, "Off", "Выключено"), (1, "On", "Включено"),
                     (2, "On, with torque proving", "Включено, с проверкой момента")]),
        rem="For hoists use torque proving and a brake feedback contact.",
        remr="Для подъёмных механизмов используйте проверку момента и контакт обратной связи тормоза.")
    add(g, "BRK_OUTPUT", 2502, "Brake output", "Выход управления тормозом", mode="SLIST", df="0",
        items=slist([(0, "RO1", "RO1"), (1, "RO2", "RO2"), (2, "RO3", "RO3")]))
    add(g, "BRK_OPEN_TORQUE", 2503, "Brake open torque", "Момент открытия тормоза",
        fx(1, signed=True), PCT, mn="-300.0", mx="300.0", df="30.0")
    add(g, "BRK_OPEN_CURRENT", 2504, "Brake open current", "Ток открытия тормоза", fx(1), PCT,
        mn="0.0", mx="200.0", df="50.0")
    add(g, "BRK_OPEN_DELAY", 2505, "Brake open delay", "Задержка открытия тормоза", MSEC,
        mn="0", mx="5000", df="200")
    add(g, "BRK_CLOSE_SPEED", 2506, "Brake close speed", "Скорость закрытия тормоза", RPM,
        mn="0", mx="300", df="10")
    add(g, "BRK_CLOSE_DELAY", 2507, "Brake close delay", "Задержка закрытия тормоза", MSEC,
        mn="0", mx="5000", df="300")
    add(g, "BRK_REOPEN_DELAY", 2508, "Brake reopen delay", "Задержка повторного открытия", MSEC,
        mn="0", mx="10000", df="500")
    add(g, "BRK_FB_MODE", 2509, "Brake feedback", "Обратная связь тормоза", mode="SLIST", df="0",
        items=slist([(0, "None", "Нет"), (1, "Contact on digital input", "Контакт на дискретном входе")]))
    add(g, "BRK_FB_DI", 2510, "Brake feedback input", "Вход обратной связи тормоза", mode="SLIST",
        df="6", items=slist([(i, "DI%d" % (i + 1), "DI%d" % (i + 1)) for i in range(8)]))
    add(g, "BRK_FB_TIME", 2511, "Brake feedback time", "Время ожидания обратной связи", MSEC,
        mn="0", mx="10000", df="1000")
    add(g, "BRK_FAULT_ACTION", 2512, "Reaction to brake fault", "Реакция на аварию тормоза",
        mode="SLIST", df="0", items=slist([(0, "Fault", "Авария"),
                                           (1, "Warning only", "Только предупреждение")]))
    add(g, "TORQUE_PROVE_LEVEL", 2513, "Torque proving level", "Уровень проверки момента",
        fx(1), PCT, mn="0.0", mx="200.0", df="20.0")

    g = Group("30", "Digital inputs and outputs", "Дискретные входы и выходы",
              comment="Digital inputs and outputs")
    groups.append(g)
    di_df = [1, 2, 4, 5, 8, 9, 11, 0]
    for i in range(8):
        add(g, "DI%d_FUNC" % (i + 1), 3001 + i, "DI%d function" % (i + 1),
            "Функция входа DI%d" % (i + 1), mode="SLIST", df=str(di_df[i]),
            items=slist(DI_FUNCS, "Functions", "Функции", kw="ITEM", sub_kw="TERM"))
    add(g, "DI_FILTER", 3009, "Input filter time", "Время фильтра входов", MSEC, mn="0",
        mx="100", df="10")
    add(g, "DI_INVERT", 3010, "Input inversion", "Инверсия входов", mode="BIT", df="0",
        items=[bit(1 << i, "DI%d" % (i + 1), "DI%d" % (i + 1), kw="BIT") for i in range(8)])
    for i, (nm, t, r, dfl) in enumerate([
            ("RO1_FUNC", "Relay RO1 function", "Функция реле RO1", 3),
            ("RO2_FUNC", "Relay RO2 function", "Функция реле RO2", 2),
            ("RO3_FUNC", "Relay RO3 function", "Функция реле RO3", 5),
            ("DO1_FUNC", "DO1 function", "Функция выхода DO1", 1),
            ("DO2_FUNC", "DO2 function", "Функция выхода DO2", 6)]):
        add(g, nm, 3011 + i, t, r, mode="SLIST", df=str(dfl),
            items=slist(RO_FUNCS, "Functions", "Функции"))
    add(g, "RO_INVERT", 3016, "Output inversion", "Инверсия выходов", mode="BIT", df="0",
        items=[bit(1, "RO1", "RO1", kw="BIT"), bit(2, "RO2", "RO2", kw="BIT"),
               bit(4, "RO3", "RO3", kw="BIT"), bit(8, "DO1", "DO1", kw="BIT"),
               bit(16, "DO2", "DO2", kw="BIT")])

    g = Group("31", "Analog inputs and outputs", "Аналоговые входы и выходы",
              comment="Analog inputs and outputs")
    groups.append(g)
    ai_modes = [(0, "-10 to +10 V", "-10 ... +10 В"), (1, "0 to 10 V", "0 ... 10 В"),
                (2, "0 to 20 mA", "0 ... 20 мА"), (3, "4 to 20 mA", "4 ... 20 мА")]
    for n, base, mode_df in ((1, 3101, 0), (2, 3106, 3)):
        add(g, "AI%d_MODE" % n, base, "AI%d signal" % n, "AI%d сигнал" % n, mode="SLIST",
            df=str(mode_df), items=slist(ai_modes))
        add(g, "AI%d_SCALE_MIN" % n, base + 1, "AI%d speed at minimum" % n,
            "AI%d скорость на минимуме" % n, RPM, signed=True, mn="-9000", mx="9000",
            df="-1500" if n == 1 else "0")
        add(g, "AI%d_SCALE_MAX" % n, base + 2, "AI%d speed at maximum" % n,
            "AI%d скорость на максимуме" % n, RPM, signed=True, mn="-9000", mx="9000", df="1500")
        add(g, "AI%d_FILTER" % n, base + 3, "AI%d filter time" % n, "AI%d время фильтра" % n,
            MSEC, mn="0", mx="10000", df="10")
        add(g, "AI%d_DEADBAND" % n, base + 4, "AI%d dead band" % n, "AI%d зона нечувствительности" % n,
            fx(1), PCT, mn="0.0", mx="20.0", df="0.0")
    for n, base, fdf in ((1, 3111, 0), (2, 3115, 2)):
        add(g, "AO%d_FUNC" % n, base, "AO%d function" % n, "Функция выхода AO%d" % n,
            mode="SLIST", df=str(fdf), items=slist(AO_FUNCS, "Functions", "Функции"))
        add(g, "AO%d_MODE" % n, base + 1, "AO%d signal" % n, "AO%d сигнал" % n, mode="SLIST",
            df="1", items=slist(ai_modes[1:]))
        add(g, "AO%d_SCALE" % n, base + 2, "AO%d full scale" % n, "AO%d полная шкала" % n,
            fx(1), PCT, mn="10.0", mx="1000.0", df="100.0")
        add(g, "AO%d_FILTER" % n, base + 3, "AO%d filter time" % n, "AO%d время фильтра" % n,
            MSEC, mn="0", mx="10000", df="100")

    g = Group("40", "Protection", "Защиты", comment="Motor and drive protection")
    groups.append(g)
    add(g, "MOT_THERM_MODEL", 4001, "Motor thermal model", "Тепловая модель двигателя",
        mode="SLIST", df="1", items=onoff())
    add(g, "MOT_THERM_TIME", 4002, "Motor thermal time constant",
        "Тепловая постоянная времени двигателя", fx(1), units="min", ur="мин", mn="1.0",
        mx="300.0", df="20.0")
    add(g, "MOT_THERM_WARN", 4003, "Motor thermal warning level",
        "Порог предупреждения тепловой модели", PCT, mn="50", mx="150", df="95")
    add(g, "MOT_TEMP_SENSOR", 4004, "Motor temperature sensor", "Датчик температуры двигателя",
        mode="SLIST", df="0", items=slist([
            (0, "None", "Нет"), (1, "PTC", "PTC"), (2, "KTY84", "KTY84"), (3, "PT1000", "PT1000")]))
    add(g, "MOT_TEMP_WARN", 4005, "Motor temperature warning", "Порог предупреждения по температуре",
        DEGC, mn="0", mx="250", df="130")
    add(g, "MOT_TEMP_TRIP", 4006, "Motor temperature trip", "Порог отключения по температуре",
        DEGC, mn="0", mx="250", df="150")
    add(g, "OVERSPEED_LEVEL", 4007, "Overspeed trip level", "Порог превышения скорости", RPM,
        mn="0", mx="12000", df="1800")
    add(g, "STALL_FUNC", 4008, "Stall protection", "Защита от опрокидывания", mode="SLIST",
        df="2", items=slist([(0, "Off", "Выключено"), (1, "Warning", "Предупреждение"),
                             (2, "Fault", "Авария")]))
    add(g, "STALL_TIME", 4009, "Stall time", "Время опрокидывания", fx(1), SEC, mn="0.1",
        mx="60.0", df="5.0")
    add(g, "STALL_SPEED", 4010, "Stall speed limit", "Порог скорости опрокидывания", RPM,
        mn="0", mx="1000", df="30")
    add(g, "EARTH_FAULT", 4011, "Earth fault detection", "Контроль замыкания на землю",
        mode="SLIST", df="2", items=slist([(0, "Off", "Выключено"), (1, "Warning", "Предупреждение"),
                                           (2, "Fault", "Авария")]))
    add(g, "PHASE_LOSS", 4012, "Phase loss supervision", "Контроль обрыва фаз", mode="DLIST",
        df="111", items=digits([
            ("Input phase loss", "Обрыв входной фазы", 1, [
                (0, "off", "выкл."), (1, "fault", "авария")], "Input: ", "Вход: "),
            ("Output phase loss", "Обрыв выходной фазы", 10, [
                (0, "off", "выкл."), (1, "fault", "авария")], "Output: ", "Выход: "),
            ("Motor phase check at start", "Проверка фаз двигателя при пуске", 100, [
                (0, "off", "выкл."), (1, "on", "вкл.")], "Check: ", "Проверка: ")]))
    add(g, "UNDERVOLT_CTRL", 4013, "Undervoltage control (kinetic buffering)",
        "Поддержка при провале напряжения", mode="SLIST", df="0", items=onoff())
    add(g, "OVERVOLT_CTRL", 4014, "Overvoltage control", "Ограничение перенапряжения",
        mode="SLIST", df="1", items=onoff(),
        rem="Switch off when a braking chopper is used.",
        remr="Отключите при использовании тормозного ключа.")
    add(g, "AUTO_RESET_COUNT", 4015, "Automatic reset attempts", "Число попыток автосброса",
        mn="0", mx="5", df="0")
    add(g, "AUTO_RESET_TIME", 4016, "Automatic reset delay", "Задержка автосброса", fx(1), SEC,
        mn="0.1", mx="120.0", df="5.0")
    add(g, "AUTO_RESET_FAULTS", 4017, "Faults reset automatically",
        "Аварии, сбрасываемые автоматически", mode="BIT", df="0x0006", items=[
            bit(0x0001, "Overcurrent", "Перегрузка по току", kw="BIT"),
            bit(0x0002, "DC overvoltage", "Перенапряжение звена", kw="BIT"),
            bit(0x0004, "DC undervoltage", "Пониженное напряжение звена", kw="BIT"),
            bit(0x0008, "Analog input loss", "Потеря аналогового сигнала", kw="BIT"),
            bit(0x0010, "External fault", "Внешняя авария", kw="BIT")],
        rem="Never enable automatic reset on hoists.",
        remr="На подъёмных механизмах автосброс не включайте.")

    g = Group("50", "Serial link", "Последовательный канал",
              comment="Modbus RTU. Changes take effect at once.")
    groups.append(g)
    add(g, "COM_ADDR", 5001, "Slave address", "Адрес в сети", mn="1", mx="247", df="1",
        comalert=True)
    add(g, "COM_BAUD", 5002, "Baud rate", "Скорость обмена", mode="SLIST", df="1",
        comalert=True, items=[ItemLabel("Baud rate", "Скорость обмена", [
            (0, "4800 bit/s", "4800 бит/с"), (1, "9600 bit/s", "9600 бит/с"),
            (2, "19200 bit/s", "19200 бит/с"), (3, "38400 bit/s", "38400 бит/с"),
            (4, "57600 bit/s", "57600 бит/с"), (5, "115200 bit/s", "115200 бит/с")])])
    add(g, "COM_PARITY", 5003, "Parity and stop bits", "Чётность и стоп-биты", mode="SLIST",
        df="0", comalert=True, items=slist([
            (0, "None, 1 stop bit", "Нет, 1 стоп-бит"), (1, "Even, 1 stop bit", "Чётность, 1 стоп-бит"),
            (2, "Odd, 1 stop bit", "Нечётность, 1 стоп-бит"), (3, "None, 2 stop bits", "Нет, 2 стоп-бита")]))
    add(g, "COM_TIMEOUT", 5004, "Link loss time", "Время потери связи", fx(1), SEC, mn="0.0",
        mx="60.0", df="0.0")
    add(g, "COM_LOSS_ACTION", 5005, "Reaction to link loss", "Реакция на потерю связи",
        mode="SLIST", df="0", items=slist([
            (0, "Fault", "Авария"), (1, "Quick stop", "Быстрый останов"),
            (2, "Continue at last reference", "Работа с последним заданием")]))
    add(g, "COM_MIN_REPLY", 5006, "Minimum reply delay", "Минимальная задержка ответа", MSEC,
        mn="0", mx="50", df="0")

    g = Group("16", "System", "Система", comment="Access and application")
    groups.append(g)
    add(g, "PARAM_LOCK", 1601, "Parameter lock", "Блокировка параметров", mode="SLIST", df="0",
        items=slist([(0, "Open", "Открыто"), (1, "Locked", "Заблокировано")]))
    add(g, "ACCESS_CODE", 1602, "Access code", "Код доступа", mn="0", mx="65535", df="0",
        change="WO", rem="Write 358 to open the parameter lock.",
        remr="Для снятия блокировки запишите 358.")
    add(g, "APP_MACRO", 1603, "Application macro", "Прикладной макрос", mode="SLIST", df="0",
        change="STOP", items=slist([
            (0, "Factory", "Заводской"), (1, "Hoist", "Подъём"), (2, "Conveyor", "Конвейер"),
            (3, "Travel", "Передвижение")]))
    add(g, "KEYPAD_LANGUAGE", 1604, "Keypad language", "Язык пульта", mode="SLIST", df="0",
        items=slist([(0, "English", "Английский"), (1, "Russian", "Русский")]))

    g = Group("60", "Fault log", "Журнал аварий", comment="Fault log (read-only)")
    groups.append(g)
    for i in range(5):
        add(g, "FAULT_%d" % (i + 1), 6001 + i, "Fault %d (latest first)" % (i + 1),
            "Авария %d (от последней)" % (i + 1), mode="SLIST", df="0", change="RO",
            items=slist(FAULTS, "Faults", "Аварии"))
    add(g, "FAULT_1_TIME", 6006, "Running time at fault 1", "Время работы при аварии 1", HOUR,
        change="RO", df="0")
    add(g, "FAULT_1_SPEED", 6007, "Speed at fault 1", "Скорость при аварии 1", RPM, signed=True,
        change="RO", df="0")
    add(g, "FAULT_1_CURRENT", 6008, "Current at fault 1", "Ток при аварии 1", fx(1), AMP,
        change="RO", df="0.0")
    add(g, "FAULT_1_UDC", 6009, "DC bus voltage at fault 1", "Напряжение звена при аварии 1",
        VOLT, change="RO", df="0")

    g = Group("90", "Factory", "Заводские настройки", hidden=True,
              comment="Factory settings. Hidden.")
    groups.append(g)
    add(g, "CT_RATIO", 9001, "Current transducer ratio", "Коэффициент датчиков тока", mn="1",
        mx="10000", df="2000")
    add(g, "UDC_GAIN", 9002, "DC bus measurement gain", "Калибровка измерения напряжения звена",
        fx(3), mn="0.900", mx="1.100", df="1.000")
    add(g, "DEADTIME", 9003, "Dead time", "Мёртвое время", units="ns", ur="нс", mn="500",
        mx="5000", df="2200")
    add(g, "SWITCH_FREQ", 9004, "Switching frequency", "Частота коммутации", fx(1),
        units="kHz", ur="кГц", mn="2.0", mx="8.0", df="4.0")
    add(g, "IGBT_TEMP_TRIP", 9005, "Power module trip temperature",
        "Температура отключения силового модуля", DEGC, mn="60", mx="125", df="110")
    add(g, "FACTORY_TEST", "$2332", "Factory test mode", "Режим заводского теста", mode="SLIST",
        df="0", value="0", va="0", items=slist([(0, "Off", "Выключено"), (1, "Burn-in", "Прогон"),
                                                (2, "Output stage test", "Проверка силовой части")]))
    return groups


class ItemLabel:
    """A list item written as an empty ITEM line named by a LABEL line."""

    def __init__(self, label, rus, pairs):
        self.label = label
        self.rus = rus
        self.subs = [Sub(v, t, r) for (v, t, r) in pairs]

    def lines(self):
        out = ["ITEM=", "LABEL=%s" % self.label, "RUS=%s" % self.rus]
        for s in self.subs:
            out.extend(s.lines())
        return out


def write(datadir):
    groups = build()
    body = []
    for g in groups:
        body.extend(g.lines(dec_addr))
    head = [
        "# KVD-400: closed-loop vector drive, three-phase 400 V, 11 to 110 kW.",
        "# Two motor data sets, encoder feedback and mechanical brake control.",
        "# Register address = group * 100 + index.",
        "",
        "DEVICE=KVD-400 vector drive 3~400 V",
        "RUS=Векторный привод KVD-400 3~400 В",
        "ICON=kvd-400",
        "VRANGE=400",
        "IDENT=103:560",
        "HELP=Closed-loop vector drive for hoists and conveyors. Serial link factory setting: address 1, 9600 bit/s, no parity, 1 stop bit.",
        "OSCILL=104,105,102,106,103",
        "INFO=101,102,103,119,122",
        "SCRIPT=kvd_check",
    ]
    write_file(datadir + "/KVD-400.param", head, body)
