/*
 * Keeps the mail settings and the main window's two stored choices, and loads and saves them as
 * korvimag.ini in the working folder. ChooseAppFolder picks that folder once, and AppFile builds
 * every path inside it. BindStoredChoices should hand over the main window's controls before
 * ReadSettings or WriteSettings, or the choices are neither set nor saved. Both routines go
 * through CurrentValues, which gathers Settings and whichever controls are bound. The byte format
 * itself is left to FormatSettingsFile and ParseSettingsFile.
 */
#include "settings/settings.h"

#include <QCheckBox>
#include <QFile>
#include <QRadioButton>
#include <QDir>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korv {

SettingsRecord Settings;
QString AppFolder;

namespace {

// Filled only by BindStoredChoices; each pointer stays null until then, and every use checks it
// first.
StoredChoiceControls g_controls;

// Check1's states are 0 unticked, 1 ticked, 2 greyed; Qt numbers the middle state differently.
std::int16_t CheckValue(const QCheckBox* box) {
    switch (box->checkState()) {
        case Qt::Checked:
            return 1;
        case Qt::PartiallyChecked:
            return 2;
        default:
            return 0;
    }
}

void SetCheckValue(QCheckBox* box, std::int16_t value) {
    // Any value other than 1 or 2 unticks the box: 3 or -1 both give Unticked.
    box->setCheckState(value == 1 ? Qt::Checked : value == 2 ? Qt::PartiallyChecked : Qt::Unchecked);
}

SettingsFileValues CurrentValues() {
    SettingsFileValues values;
    values.settings = Settings;
    // An unbound control keeps the SettingsFileValues default: check1 0, option0Selected true.
    if (g_controls.check1) values.check1 = CheckValue(g_controls.check1);
    if (g_controls.option0) values.option0Selected = g_controls.option0->isChecked();
    return values;
}

}  // namespace

bool FolderIsWritable(const QString& folder) {
    // The XXXXXX becomes a unique suffix, and QTemporaryFile removes the probe when it goes out of
    // scope, so the folder is left as it was.
    QTemporaryFile probe(folder + QStringLiteral("/.korvimag-write-test-XXXXXX"));
    return probe.open();
}

QString ChooseAppFolder(const QString& programFolder, const std::function<bool(const QString&)>& canWrite) {
    QString folder = programFolder;
    // Only one trailing "/" is cut, so "/" becomes "", the form AppFolder takes for the root
    // folder.
    if (folder.endsWith(QLatin1Char('/'))) folder.chop(1);
    if (canWrite(folder)) return folder;
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // The data folder is returned without asking canWrite about it.
    QDir().mkpath(data);
    return data;
}

QString AppFile(const QString& name) {
    return AppFolder + QLatin1Char('/') + name;
}

void BindStoredChoices(const StoredChoiceControls& controls) {
    g_controls = controls;
}

bool FileExists(QString& path) {
    if (path.isEmpty()) return false;
    if (path.endsWith(QLatin1Char('/'))) path.chop(1);
    // Opening a folder for reading succeeds here, and opening a FIFO would wait for a writer,
    // so open without blocking and accept only a regular file.
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    ::close(fd);
    return regular;
}

void ReadSettings() {
    QString path = AppFile(QStringLiteral("korvimag.ini"));
    if (!FileExists(path)) return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return;
    // Six short lines; a little more than that is never read.
    const QByteArray data = file.read(64 * 1024);
    file.close();

    // Parsing starts from the values in force, so lines the file lacks leave Settings and the
    // controls unchanged.
    const SettingsFileValues start = CurrentValues();
    const SettingsFileValues read = ParseSettingsFile(data, start);
    Settings = read.settings;
    if (g_controls.check1) SetCheckValue(g_controls.check1, read.check1);
    // The pair is set only when both buttons are bound. Each is set explicitly, so exactly one
    // ends up checked whatever their grouping.
    if (g_controls.option0 && g_controls.option1) {
        if (read.option0Selected) {
            g_controls.option0->setChecked(true);
            g_controls.option1->setChecked(false);
        } else {
            g_controls.option0->setChecked(false);
            g_controls.option1->setChecked(true);
        }
    }
}

bool WriteSettings(QString* reason) {
    QSaveFile file(AppFile(QStringLiteral("korvimag.ini")));
    const QByteArray data = FormatSettingsFile(CurrentValues());
    // A short write also counts as failure. commit() is reached only when every byte was written,
    // and errorString then carries the reason.
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
        if (reason) *reason = file.errorString();
        return false;
    }
    return true;
}

}  // namespace korv
