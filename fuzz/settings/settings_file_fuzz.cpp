// korvimag.ini as any file may hold it. Besides surviving every input, the reader and writer must
// agree: what was read and is written again reads back as the same values (a value loses only
// what the file cannot hold: control characters, characters CP932 lacks, outer blanks), and the
// file written is always six lines of a key and a value, whatever the values held.

#include "settings/settings_file.h"

#include "base/text.h"

#include <QByteArray>
#include <QList>

#include <cstdint>
#include <cstdlib>
#include <cstdio>

namespace {

using namespace korv;

void require(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "settings_file_fuzz: %s\n", what);
    std::abort();
}

// A value as it comes back after being written and read.
QString afterWriting(const QString& value) {
    return trimAsciiSpaces(decodeCp932(encodeCp932(withoutControlCharacters(value))));
}

void checkWrittenFile(const QByteArray& file) {
    static const char* const keys[6] = {"IniDataVersion =", "MailAddress    =", "FromAddress    =",
                                        "SMTPAddress    =", "Form1Check1    =", "Form1Option(0) ="};
    require(file.endsWith("\r\n"), "the file does not end with CR LF");
    const QList<QByteArray> lines = file.chopped(2).split('\n');
    require(lines.size() == 6, "not six lines");
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray& line = lines[i];
        require(line.startsWith(keys[i]), "a line does not start with its key");
        const qsizetype end = i + 1 < lines.size() ? line.size() - 1 : line.size();
        if (i + 1 < lines.size()) require(line.endsWith('\r'), "a line does not end with CR LF");
        for (qsizetype j = 0; j < end; ++j) {
            const auto byte = static_cast<unsigned char>(line[j]);
            require(byte >= 0x20 && byte != 0x7F, "a control character inside a line");
        }
    }
}

void checkRoundTrip(const SettingsFileValues& read) {
    const QByteArray written = formatSettingsFile(read);
    checkWrittenFile(written);

    // Start values that differ from everything written, so that a line not read shows.
    SettingsFileValues other;
    other.mail = {QStringLiteral("start-device"), QStringLiteral("start-sender"), QStringLiteral("start-server")};
    other.choices = {SettingsDialogChoice::Greyed, WallpaperKind::Jpeg};
    if (read.choices.settingsDialog == SettingsDialogChoice::Greyed)
        other.choices.settingsDialog = SettingsDialogChoice::Unticked;
    if (read.choices.wallpaperKind == WallpaperKind::Jpeg) other.choices.wallpaperKind = WallpaperKind::Gif;

    const SettingsFileValues again = parseSettingsFile(written, other);
    require(again.mail.deviceAddress == afterWriting(read.mail.deviceAddress), "the device address changed");
    require(again.mail.senderAddress == afterWriting(read.mail.senderAddress), "the sender address changed");
    require(again.mail.smtpServer == afterWriting(read.mail.smtpServer), "the SMTP server changed");
    require(again.choices == read.choices, "the stored choices changed");
    // Once written and read, the values are what the file holds: writing them again changes nothing.
    require(formatSettingsFile(again) == written, "a second write differs from the first");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray file = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const SettingsFileValues start;
    const SettingsFileValues read = parseSettingsFile(file, start);
    const auto dialog = static_cast<int>(read.choices.settingsDialog);
    require(dialog >= 0 && dialog <= 2, "the settings dialog choice is out of range");
    checkRoundTrip(read);
    // The number reader on its own, on the same bytes as a line's value.
    const double number = lenientNumber(decodeCp932(file));
    (void)roundToInt16(number);
    return 0;
}
