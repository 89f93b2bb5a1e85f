// The transfer: the wallpaper of the chosen type is mailed to the device.

#include "main_window/form1.h"
#include "main_window/picture_title.h"

#include "dialogs/prompts.h"
#include "settings/settings.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

namespace korv {

void Form1::Command1_Click() {
    Command1->setEnabled(false);
    Label5->hide();

    // The type chosen now decides which wallpaper goes, whichever conversion made it.
    QString attachment =
        AppFile(Option1[0]->isChecked() ? QStringLiteral("korvimag.gif") : QStringLiteral("korvimag.jpg"));
    if (!FileExists(attachment)) {
        ShowMessage(this, QStringLiteral("画像ファイルを選んでください"));
        Command1->setEnabled(true);
        return;
    }

    const QString body = TitleStem(SourceTitle);
    const QString subject = QStringLiteral("Korvelin Wallpaper");

    QString result;
    {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // The settings are handed over as copies: a transfer never changes them.
        result = sendMail_(Settings.SMTPAddress, Settings.MailAddress, Settings.FromAddress, subject, body, attachment);
        QApplication::restoreOverrideCursor();
    }
    if (!result.isEmpty()) {
        ShowMessage(this, QStringLiteral("エラー") + result);
        Command1->setEnabled(true);
        return;
    }
    Label5->show();
    Command1->setEnabled(true);
}

void Form1::mnuTrans_Click() {
    Command2_Click();
    if (ConvertRefused == 1) return;
    Command1_Click();
}

}  // namespace korv
