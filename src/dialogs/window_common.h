#pragma once

#include <QFont>
#include <QIcon>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

class QLineEdit;
class QWidget;

namespace korv {

// Window layouts are given in twips; 15 twips make a logical pixel.
constexpr int Twips(int twips) {
    return twips / 15;
}
inline QRect TwipsRect(int left, int top, int width, int height) {
    return QRect(Twips(left), Twips(top), Twips(width), Twips(height));
}

// Names a control after its role in the window and puts it in its place; returns it.
template <typename W>
W* Place(W* widget, const char* name, const QRect& geometry) {
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(geometry);
    return widget;
}

// The Japanese Gothic face the windows are drawn in, at 9.75 points.
QFont ProgramFont(qreal pointSize = 9.75, bool bold = false);

// The program's icon (16 × 16 and 32 × 32, plus larger renderings for modern desktops).
QIcon ProgramIcon();

// Centring rule shared by every window: top is half the screen height minus half the window's
// outer height, then left likewise. Computed in floating point; nothing clamps it to the screen,
// so a window larger than the screen gets a negative place.
QPoint CentredTopLeft(const QSize& screen, const QSize& outerWindow);
void CentreOnScreen(QWidget* window);
// The same for a window that is about to be shown for the first time: the window system has not
// framed it yet, so its frame is taken to be as large as that of `framed`, a window already shown.
void CentreOnScreen(QWidget* window, const QWidget* framed);

// Text boxes that select all of their text when they get the focus. One group per window: its
// boxes share a single armed flag that a gain of focus sets and a loss of focus clears.
class SelectOnFocus : public QObject {
    Q_OBJECT
public:
    explicit SelectOnFocus(QObject* parent = nullptr) : QObject(parent) {}
    void add(QLineEdit* box);
    bool armed() const { return armed_; }
    void disarm() { armed_ = false; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool armed_ = false;
};

}  // namespace korv
