/*
 * Formats dates, times and numbers as text and rounds numbers half to even. The functions share no
 * state, and numbers go through std::to_chars, so the decimal point is "." in every locale. The
 * rounding with decimals works on the shortest decimal text, not on the binary value: 2.675
 * becomes 2.68, while fixed2() gives "2.67".
 */
#include "formatting.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace fmt {

QString dateTimeText(const QDateTime &dateTime)
{
    return dateTime.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

QString timeText(const QDateTime &dateTime)
{
    return dateTime.toString(QStringLiteral("hh:mm:ss"));
}

QString timeText(const QTime &time)
{
    return time.toString(QStringLiteral("hh:mm:ss"));
}

QString hourMinuteText(const QDateTime &dateTime)
{
    return dateTime.toString(QStringLiteral("hh:mm"));
}

QString fixed2(double value)
{
    // The largest double has 309 digits before the point, so 400 characters are enough with sign
    // and decimals.
    char buf[400];
    const auto result = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 2);
    if (result.ec != std::errc())
        return QString();
    return QString::fromLatin1(buf, result.ptr - buf);
}

qint64 roundHalfEven(double value)
{
    if (std::isnan(value))
        return 0;
    // Casting a value outside the qint64 range is undefined, so 2^63 and above stop at the
    // maximum.
    if (value >= 9.2233720368547758e18)
        return std::numeric_limits<qint64>::max();
    if (value <= -9.2233720368547758e18)
        return std::numeric_limits<qint64>::min();
    const double lower = std::floor(value);
    const double diff = value - lower; // exact for doubles of this range
    auto whole = static_cast<qint64>(lower);
    // floor() goes down for negatives too: 2.5 stays at 2, 3.5 goes to 4, and -2.5 goes from -3 up
    // to -2.
    if (diff > 0.5 || (diff == 0.5 && (whole % 2 != 0)))
        ++whole;
    return whole;
}

namespace {

    // Shortest round-trip fixed form of a finite value, e.g. "2.675" or "-0.125".
    std::string shortestFixed(double value)
    {
        // The smallest double, 5e-324, takes 326 characters in fixed form.
        char buf[400];
        const auto result = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
        if (result.ec != std::errc())
            return std::string();
        return std::string(buf, result.ptr);
    }

} // namespace

double roundHalfEven(double value, int decimals)
{
    if (!std::isfinite(value))
        return value;
    decimals = std::clamp(decimals, 0, 15);
    std::string text = shortestFixed(value);
    const bool negative = !text.empty() && text.front() == '-';
    if (negative)
        text.erase(0, 1);
    const std::size_t dot = text.find('.');
    std::string intPart = dot == std::string::npos ? text : text.substr(0, dot);
    std::string fracPart = dot == std::string::npos ? std::string() : text.substr(dot + 1);
    // Nothing to round, so the value returns untouched. This also guarantees that `rest` below has
    // at least one digit.
    if (fracPart.size() <= std::size_t(decimals))
        return value;

    // Digits kept, then decide by the rest: above half rounds up, exactly half to even.
    std::string digits = intPart + fracPart.substr(0, decimals);
    const std::string rest = fracPart.substr(decimals);
    bool up = false;
    if (rest[0] > '5') {
        up = true;
    } else if (rest[0] == '5') {
        // Any non-zero digit after the 5 puts the rest above half; otherwise an odd last digit
        // decides for up.
        const bool moreThanHalf = rest.find_first_not_of('0', 1) != std::string::npos;
        up = moreThanHalf || ((digits.back() - '0') % 2 != 0);
    }
    if (up) {
        // Carries through trailing nines: 9.995 with 2 decimals has digits 999, which turn to 000
        // and get a 1 in front.
        int i = int(digits.size()) - 1;
        while (i >= 0 && digits[i] == '9')
            digits[i--] = '0';
        if (i >= 0)
            ++digits[i];
        else
            digits.insert(digits.begin(), '1');
    }
    std::string out = negative ? "-" : "";
    // The point is placed from the right, so a digit gained by the carry falls before it: 1000
    // gives 10.00.
    out += digits.substr(0, digits.size() - decimals);
    if (decimals > 0)
        out += "." + digits.substr(digits.size() - decimals);
    double result = 0;
    std::from_chars(out.data(), out.data() + out.size(), result);
    return result;
}

QString shortestDouble(double value)
{
    if (value == 0)
        return QStringLiteral("0"); // also for -0
    char buf[400];
    const double magnitude = std::fabs(value);
    // Inside this range numbers are written without an exponent; outside it to_chars picks the
    // shorter form, so 1e15 gives "1e+15".
    const bool ordinary = magnitude >= 1e-5 && magnitude < 1e15;
    const auto result = ordinary
        ? std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed)
        : std::to_chars(buf, buf + sizeof buf, value);
    if (result.ec != std::errc())
        return QString();
    return QString::fromLatin1(buf, result.ptr - buf);
}

} // namespace fmt
