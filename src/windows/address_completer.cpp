/*
 * Attaches a case-insensitive popup completer, filled from the session's sent addresses, to a line
 * edit. It also filters key presses on both the box and the popup: Down in the box opens the whole
 * list, and Delete in the popup forgets the highlighted address in the session and reloads the
 * list.
 */
#include "windows/address_completer.h"

#include "core/session.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStringListModel>

namespace korv {

AddressCompleter::AddressCompleter(QLineEdit* box, Session& session)
    : QObject(box), box_(box), session_(session), model_(new QStringListModel(this)),
      completer_(new QCompleter(model_, this)) {
    completer_->setObjectName(QStringLiteral("addressCompleter"));
    completer_->setCaseSensitivity(Qt::CaseInsensitive);
    completer_->setCompletionMode(QCompleter::PopupCompletion);
    completer_->setMaxVisibleItems(10);
    completer_->popup()->setObjectName(QStringLiteral("addressHistory"));
    box_->setCompleter(completer_);
    box_->installEventFilter(this);
    completer_->popup()->installEventFilter(this);
    refresh();
}

void AddressCompleter::refresh() {
    model_->setStringList(session_.sentAddresses());
}

bool AddressCompleter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    QAbstractItemView* popup = completer_->popup();
    // This acts only on a plain Down while the popup is closed. With no addresses the event passes
    // on, so the box handles Down as usual.
    if (watched == box_ && key->key() == Qt::Key_Down && key->modifiers() == Qt::NoModifier && !popup->isVisible()) {
        if (model_->rowCount() == 0) return false;
        // Every address, whatever the box holds now.
        completer_->setCompletionPrefix(QString());
        completer_->complete();
        return true;
    }
    if (watched == popup && key->key() == Qt::Key_Delete && popup->currentIndex().isValid()) {
        const QString forgotten = popup->currentIndex().data().toString();
        session_.forgetSentAddress(forgotten);
        refresh();
        // Moving through the list puts each address in the box; the one forgotten leaves it.
        if (box_->text() == forgotten) box_->setText(completer_->completionPrefix());
        // When the forgotten address was the last one matching the prefix, the popup closes;
        // otherwise complete() shows it again with the shorter list.
        if (model_->rowCount() == 0 || completer_->completionCount() == 0)
            popup->hide();
        else
            completer_->complete();
        return true;
    }
    return false;
}

}  // namespace korv
