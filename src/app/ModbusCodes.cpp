/*
 * Turns the outcome code of an exchange into text. One table of exception names feeds both the
 * short name and the parameter's value text; the cell text shows only the number.
 */
#include "app/ModbusCodes.h"

#include "app/KtStrUtils.h"

std::string ModbusExceptionText(int32_t code)
{
    static const char* const kNames[8] = {
        " ILLEGAL FUNCTION",
        " ILLEGAL DATA ADDRESS",
        " ILLEGAL DATA VALUE",
        " SLAVE DEVICE FAILURE",
        " ACKNOWLEDGE",
        " SLAVE DEVICE BUSY",
        " NEGATIVE ACKNOWLEDGE",
        " MEMORY PARITY ERROR",
    };
    return code >= 1 && code <= 8 ? kNames[code - 1] : "";
}

std::string ModbusErrorName(int32_t code)
{
    if (code == mbTimeout)
        return "timeout";
    if (code == mbCrcError)
        return "CRC error";
    if (code == mbCancelled)
        return "cancelled";
    const std::string text = ModbusExceptionText(code);
    // Table names carry a leading blank for appending, which Trim drops here; code 9 lies outside
    // the table and gives "exception 9".
    return text.empty() ? "exception " + IntToStr(code) : Trim(text);
}

std::string ModbusErrorCellText(int32_t code)
{
    return "Error :" + IntToStr(code);
}

std::string ModbusErrorValueText(int32_t code)
{
    return "Error : " + IntToStr(code) + ModbusExceptionText(code);
}
