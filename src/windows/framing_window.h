#pragma once

#include <QDialog>
#include <QImage>
#include <QRectF>

class QLabel;
class QPushButton;

namespace korv {

class Prompts;
class Session;

// The picture as shown in the framing window, with the frame of the wallpaper's shape over it.
// Drag inside the frame to move it, drag a corner to resize it (its shape stays); arrows move it
// by one shown pixel (ten with Shift), + and − resize it. The frame never leaves the picture.
class FrameView : public QWidget {
    Q_OBJECT
public:
    explicit FrameView(QWidget* parent = nullptr);

    void setPicture(const QImage& shown);
    // The frame in the shown picture's pixels.
    QRectF frame() const { return frame_; }
    void setFrame(const QRectF& frame);
    // The largest frame of the wallpaper's shape, centred: the part a conversion takes unframed.
    QRectF centredFrame() const;

    QSize sizeHint() const override { return picture_.size(); }

signals:
    void frameChanged(const QRectF& frame);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    enum class Drag { None, Move, TopLeft, TopRight, BottomLeft, BottomRight };
    Drag dragAt(const QPointF& point) const;
    // The frame moved inside the picture and, when resized, kept to the wallpaper's shape.
    QRectF fitted(QRectF frame) const;
    void resizeAroundCentre(double factor);

    QImage picture_;
    QRectF frame_;
    Drag drag_ = Drag::None;
    QPointF dragStart_;
    QRectF frameAtDragStart_;
};

// "範囲の選択": choose the part of the picture that becomes the wallpaper, watching the result at
// its real size and at twice that. OK keeps the frame for the picture; キャンセル and Esc change
// nothing.
class FramingWindow : public QDialog {
    Q_OBJECT
public:
    FramingWindow(Session& session, Prompts& prompts, QWidget* parent);

    // Shows the chosen picture, decoded small, with the frame the picture last had (or the
    // centre). False when the picture cannot be shown; the reason has been told then.
    bool load();
    // The frame chosen, as fractions of the upright picture.
    QRectF frameFraction() const;

    FrameView* view() const { return view_; }

private:
    void showResult(const QRectF& frame);
    void onAutoClicked();

    Session& session_;
    Prompts& prompts_;
    FrameView* view_ = nullptr;
    QLabel* resultLabel_ = nullptr;
    QLabel* doubleResultLabel_ = nullptr;
    QPushButton* centreButton_ = nullptr;
    QPushButton* autoButton_ = nullptr;
    QPushButton* okButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QImage detail_;  // the picture at twice the shown size, where the live result is cut from
};

}  // namespace korv
