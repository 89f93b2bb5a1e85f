#include "settings/settings_file.h"

#include "base/text.h"

#include <QList>
#include <QStringDecoder>
#include <QStringEncoder>

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace korv {
namespace {

constexpr const char* kCodePage = "windows-932";

// Keys as written: each padded to 15 characters, "=" in column 16. The reader never looks at
// them; lines are taken by position.
const char* const kKeys[6] = {
    "IniDataVersion =", "MailAddress    =", "FromAddress    =",
    "SMTPAddress    =", "Form1Check1    =", "Form1Option(0) =",
};

// A line ends at CR; a LF right after that CR belongs to no line; a LF alone is an ordinary
// character. The last line needs no line end. CP932 trail bytes are never CR or LF, so
// splitting the bytes is safe.
QList<QByteArray> splitLines(const QByteArray& data) {
    QList<QByteArray> lines;
    qsizetype start = 0;
    while (start < data.size()) {
        qsizetype cr = data.indexOf('\r', start);
        if (cr < 0) {
            lines.append(data.mid(start));
            break;
        }
        lines.append(data.mid(start, cr - start));
        start = cr + 1;
        if (start < data.size() && data.at(start) == '\n') ++start;
    }
    return lines;
}

// The value of a line: what follows its first "=", or the whole line when it has none.
QString lineValue(const QString& line) {
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    return eq < 0 ? line : line.mid(eq + 1);
}

double fromRadix(const QString& digits, int radix) {
    if (digits.isEmpty()) return 0;
    quint64 value = 0;
    for (QChar c : digits) {
        value = value * radix +
                static_cast<quint64>(c.digitValue() >= 0 ? c.digitValue() : c.toUpper().unicode() - 'A' + 10);
        if (value > 0xFFFFFFFFull) return std::numeric_limits<double>::infinity();
    }
    // Up to four hex digits are a 16-bit integer, longer ones a 32-bit one, both two's
    // complement: "&HFFFF" is -1.
    if (value <= 0xFFFF) return static_cast<std::int16_t>(static_cast<quint16>(value));
    return static_cast<std::int32_t>(static_cast<quint32>(value));
}

}  // namespace

double lenientNumber(QStringView text) {
    QString s;
    s.reserve(text.size());
    for (QChar c : text)
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t') && c != QLatin1Char('\n')) s.append(c);

    if (s.startsWith(QLatin1Char('&'))) {
        const QChar kind = s.size() > 1 ? s.at(1).toUpper() : QChar();
        const QString hexDigits = QStringLiteral("0123456789ABCDEF");
        const int radix = kind == QLatin1Char('H') ? 16 : kind == QLatin1Char('O') ? 8 : 0;
        if (radix == 0) return 0;
        QString digits;
        for (qsizetype i = 2; i < s.size(); ++i) {
            const qsizetype d = hexDigits.indexOf(s.at(i).toUpper());
            if (d < 0 || d >= radix) break;
            digits.append(s.at(i));
        }
        return fromRadix(digits, radix);
    }

    // Decimal: [sign] digits [. digits] [E|D [sign] digits]
    std::string number;
    qsizetype i = 0;
    auto isDigit = [&](qsizetype at) {
        return at < s.size() && s.at(at) >= QLatin1Char('0') && s.at(at) <= QLatin1Char('9');
    };
    if (i < s.size() && (s.at(i) == QLatin1Char('+') || s.at(i) == QLatin1Char('-'))) {
        if (s.at(i) == QLatin1Char('-')) number += '-';
        ++i;
    }
    bool anyDigit = false;
    while (isDigit(i)) {
        number += char(s.at(i++).unicode());
        anyDigit = true;
    }
    if (i < s.size() && s.at(i) == QLatin1Char('.')) {
        // ".5" is read as "0.5": the zero goes in before the point rather than being inserted
        // afterwards (which also trips gcc 12's -Wrestrict on std::string::insert).
        if (!anyDigit) number += '0';
        number += '.';
        ++i;
        while (isDigit(i)) {
            number += char(s.at(i++).unicode());
            anyDigit = true;
        }
    }
    if (!anyDigit) return 0;
    if (i < s.size() && QStringLiteral("EeDd").contains(s.at(i))) {
        qsizetype j = i + 1;
        std::string exponent = "e";
        if (j < s.size() && (s.at(j) == QLatin1Char('+') || s.at(j) == QLatin1Char('-')))
            exponent += char(s.at(j++).unicode());
        if (isDigit(j)) {
            while (isDigit(j)) exponent += char(s.at(j++).unicode());
            number += exponent;
        }
    }
    double value = 0;
    const auto result = std::from_chars(number.data(), number.data() + number.size(), value);
    if (result.ec == std::errc::result_out_of_range) {
        // Either far too large or vanishingly small; only the large case matters to callers.
        const auto e = number.find('e');
        const bool negativeExponent = e != std::string::npos && number.size() > e + 1 && number[e + 1] == '-';
        if (negativeExponent) return 0;
        return number.front() == '-' ? -std::numeric_limits<double>::infinity()
                                     : std::numeric_limits<double>::infinity();
    }
    return value;
}

std::optional<std::int16_t> roundToInt16(double value) {
    if (!std::isfinite(value)) return std::nullopt;
    const double rounded = std::nearbyint(value);  // the default mode sends halves to even
    if (rounded < -32768.0 || rounded > 32767.0) return std::nullopt;
    return static_cast<std::int16_t>(rounded);
}

QByteArray encodeCp932(QStringView text) {
    QByteArray out;
    out.reserve(text.size() * 2);
    // One character (or surrogate pair) at a time, so each unmappable one is known and becomes
    // a single "?", as the Windows code page writes it.
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype len =
            (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) ? 2 : 1;
        // A fresh encoder each time: the error flag of an ICU-backed encoder survives resetState().
        QStringEncoder encoder(kCodePage, QStringConverter::Flag::Stateless);
        const QByteArray bytes = encoder.encode(text.mid(i, len));
        out += encoder.hasError() ? QByteArray("?") : bytes;
        i += len;
    }
    return out;
}

QString decodeCp932(const QByteArray& bytes) {
    QStringDecoder decoder(kCodePage, QStringConverter::Flag::Stateless);
    return decoder.decode(bytes);
}

QByteArray formatSettingsFile(const SettingsFileValues& values) {
    const QString lines[6] = {
        QStringLiteral("0"),
        values.mail.deviceAddress,
        values.mail.senderAddress,
        values.mail.smtpServer,
        QString::number(static_cast<int>(values.choices.settingsDialog)),
        values.choices.wallpaperKind == WallpaperKind::Gif ? QStringLiteral("True") : QStringLiteral("False"),
    };
    QByteArray out;
    for (int i = 0; i < 6; ++i) {
        out += kKeys[i];
        out += encodeCp932(withoutControlCharacters(lines[i]));
        out += "\r\n";
    }
    return out;
}

SettingsFileValues parseSettingsFile(const QByteArray& data, const SettingsFileValues& start) {
    const QList<QByteArray> lines = splitLines(data);
    auto value = [&](int index) { return lineValue(decodeCp932(lines.at(index))); };
    // A text value as the writer would write it: no control characters (a byte that is no CP932
    // character is decoded as one, U+001A), then no outer blanks. What is read is then written
    // back unchanged, and nothing read can carry a control character into an address.
    auto text = [&](int index) { return trimAsciiSpaces(withoutControlCharacters(value(index))); };

    // A file version other than 0 is not ours to read: everything keeps its start value.
    if (lines.isEmpty() || lenientNumber(value(0)) != 0) return start;

    // A short file keeps what it could read; the rest keep their start values.
    SettingsFileValues result = start;
    if (lines.size() > 1) result.mail.deviceAddress = text(1);
    if (lines.size() > 2) result.mail.senderAddress = text(2);
    if (lines.size() > 3) result.mail.smtpServer = text(3);
    if (lines.size() > 4) {
        // Only the three states the choice can take; anything else leaves it as it was.
        const auto state = roundToInt16(lenientNumber(trimAsciiSpaces(value(4))));
        if (state && *state >= 0 && *state <= 2) result.choices.settingsDialog = SettingsDialogChoice(*state);
    }
    if (lines.size() > 5)
        result.choices.wallpaperKind =
            trimAsciiSpaces(value(5)) == QLatin1String("True") ? WallpaperKind::Gif : WallpaperKind::Jpeg;
    return result;
}

}  // namespace korv
