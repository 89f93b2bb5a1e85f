#include "windows/framing_window.h"

#include "core/pictures.h"
#include "core/session.h"
#include "windows/prompts.h"
#include "windows/window_common.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace korv {
namespace {

// The wallpaper's shape: every frame keeps it.
constexpr double kShape = double(kWallpaperWidth) / kWallpaperHeight;
// The picture is shown fitted into this, which leaves the window room on a 1366 × 768 screen.
const QSize kShownSize(560, 470);
// Within this many pixels of a corner, a drag resizes instead of moving.
constexpr double kCornerReach = 8;
constexpr double kMinimumWidth = 12;

class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

}  // namespace

FrameView::FrameView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("frameView"));
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
}

void FrameView::setPicture(const QImage& shown) {
    picture_ = shown;
    setFixedSize(shown.size());
    setFrame(centredFrame());
}

QRectF FrameView::centredFrame() const {
    const double width = picture_.width(), height = picture_.height();
    QSizeF size = width / height > kShape ? QSizeF(height * kShape, height) : QSizeF(width, width / kShape);
    return QRectF(QPointF((width - size.width()) / 2, (height - size.height()) / 2), size);
}

QRectF FrameView::fitted(QRectF frame) const {
    const QSizeF largest = centredFrame().size();
    const double width = std::clamp(frame.width(), std::min(kMinimumWidth, largest.width()), largest.width());
    const QPointF centre = frame.center();
    frame.setSize(QSizeF(width, width / kShape));
    frame.moveCenter(centre);
    frame.moveLeft(std::clamp(frame.left(), 0.0, picture_.width() - frame.width()));
    frame.moveTop(std::clamp(frame.top(), 0.0, picture_.height() - frame.height()));
    return frame;
}

void FrameView::setFrame(const QRectF& frame) {
    const QRectF next = fitted(frame);
    if (next == frame_) return;
    frame_ = next;
    update();
    emit frameChanged(frame_);
}

void FrameView::resizeAroundCentre(double factor) {
    QRectF frame = frame_;
    const QPointF centre = frame.center();
    // At least two pixels either way, so that a small frame still changes.
    double width = frame.width() * factor;
    width = factor > 1 ? std::max(width, frame.width() + 2) : std::min(width, frame.width() - 2);
    frame.setSize(QSizeF(width, width / kShape));
    frame.moveCenter(centre);
    setFrame(frame);
}

void FrameView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawImage(0, 0, picture_);
    // Outside the frame is dimmed, so what becomes the wallpaper stands out.
    QPainterPath outside;
    outside.addRect(QRectF(rect()));
    outside.addRect(frame_);
    painter.fillPath(outside, QColor(0, 0, 0, 110));
    painter.setPen(QPen(Qt::white, 1));
    painter.drawRect(frame_.adjusted(0.5, 0.5, -0.5, -0.5));
    painter.setPen(QPen(Qt::black, 1, Qt::DashLine));
    painter.drawRect(frame_.adjusted(0.5, 0.5, -0.5, -0.5));
    for (const QPointF& corner : {frame_.topLeft(), frame_.topRight(), frame_.bottomLeft(), frame_.bottomRight()})
        painter.fillRect(QRectF(corner - QPointF(3, 3), QSizeF(6, 6)), Qt::white);
    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
        painter.drawRect(rect().adjusted(1, 1, -1, -1));
    }
}

void FrameView::keyPressEvent(QKeyEvent* event) {
    const double step = event->modifiers() & Qt::ShiftModifier ? 10 : 1;
    switch (event->key()) {
        case Qt::Key_Left:
            setFrame(frame_.translated(-step, 0));
            return;
        case Qt::Key_Right:
            setFrame(frame_.translated(step, 0));
            return;
        case Qt::Key_Up:
            setFrame(frame_.translated(0, -step));
            return;
        case Qt::Key_Down:
            setFrame(frame_.translated(0, step));
            return;
        case Qt::Key_Plus:
        case Qt::Key_Equal:
            resizeAroundCentre(1.05);
            return;
        case Qt::Key_Minus:
        case Qt::Key_Underscore:
            resizeAroundCentre(1 / 1.05);
            return;
        default:
            QWidget::keyPressEvent(event);  // Enter and Esc go on to the window
    }
}

FrameView::Drag FrameView::dragAt(const QPointF& p) const {
    auto near = [&](const QPointF& corner) { return QLineF(p, corner).length() <= kCornerReach; };
    if (near(frame_.topLeft())) return Drag::TopLeft;
    if (near(frame_.topRight())) return Drag::TopRight;
    if (near(frame_.bottomLeft())) return Drag::BottomLeft;
    if (near(frame_.bottomRight())) return Drag::BottomRight;
    return frame_.contains(p) ? Drag::Move : Drag::None;
}

void FrameView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    setFocus(Qt::MouseFocusReason);
    drag_ = dragAt(event->position());
    dragStart_ = event->position();
    frameAtDragStart_ = frame_;
}

void FrameView::mouseMoveEvent(QMouseEvent* event) {
    if (drag_ == Drag::None) {
        const Drag over = dragAt(event->position());
        setCursor(over == Drag::Move                                           ? Qt::SizeAllCursor
                  : over == Drag::TopLeft || over == Drag::BottomRight         ? Qt::SizeFDiagCursor
                  : over == Drag::TopRight || over == Drag::BottomLeft         ? Qt::SizeBDiagCursor
                                                                               : Qt::ArrowCursor);
        return;
    }
    const QPointF p = event->position();
    if (drag_ == Drag::Move) {
        setFrame(frameAtDragStart_.translated(p - dragStart_));
        return;
    }
    // The corner opposite the one dragged stays where it is; the frame grows towards the pointer
    // as far as the picture lets it, keeping its shape.
    const QRectF f = frameAtDragStart_;
    const QPointF fixed = drag_ == Drag::TopLeft    ? f.bottomRight()
                          : drag_ == Drag::TopRight ? f.bottomLeft()
                          : drag_ == Drag::BottomLeft ? f.topRight()
                                                      : f.topLeft();
    const double towardsX = drag_ == Drag::TopLeft || drag_ == Drag::BottomLeft ? -1 : 1;
    const double towardsY = drag_ == Drag::TopLeft || drag_ == Drag::TopRight ? -1 : 1;
    const double roomX = towardsX < 0 ? fixed.x() : picture_.width() - fixed.x();
    const double roomY = towardsY < 0 ? fixed.y() : picture_.height() - fixed.y();
    double width = std::max((p.x() - fixed.x()) * towardsX, (p.y() - fixed.y()) * towardsY * kShape);
    width = std::clamp(width, kMinimumWidth, std::min(roomX, roomY * kShape));
    const QSizeF size(width, width / kShape);
    const QPointF topLeft(towardsX < 0 ? fixed.x() - size.width() : fixed.x(),
                          towardsY < 0 ? fixed.y() - size.height() : fixed.y());
    setFrame(QRectF(topLeft, size));
}

void FrameView::mouseReleaseEvent(QMouseEvent*) {
    drag_ = Drag::None;
}

FramingWindow::FramingWindow(Session& session, Prompts& prompts, QWidget* parent)
    : QDialog(parent), session_(session), prompts_(prompts) {
    setObjectName(QStringLiteral("framingWindow"));
    setWindowTitle(QStringLiteral("範囲の選択"));
    setWindowIcon(programIcon());
    setFont(programFont());

    view_ = new FrameView(this);
    resultLabel_ = new QLabel(this);
    resultLabel_->setObjectName(QStringLiteral("resultLabel"));
    resultLabel_->setFixedSize(kWallpaperWidth, kWallpaperHeight);
    doubleResultLabel_ = new QLabel(this);
    doubleResultLabel_->setObjectName(QStringLiteral("doubleResultLabel"));
    doubleResultLabel_->setFixedSize(2 * kWallpaperWidth, 2 * kWallpaperHeight);
    centreButton_ = new QPushButton(QStringLiteral("中央"), this);
    centreButton_->setObjectName(QStringLiteral("centreButton"));
    autoButton_ = new QPushButton(QStringLiteral("自動"), this);
    autoButton_->setObjectName(QStringLiteral("autoButton"));
    okButton_ = new QPushButton(QStringLiteral("OK"), this);
    okButton_->setObjectName(QStringLiteral("okButton"));
    cancelButton_ = new QPushButton(QStringLiteral("キャンセル"), this);
    cancelButton_->setObjectName(QStringLiteral("cancelButton"));
    okButton_->setDefault(true);  // Enter is OK, Esc is キャンセル
    for (QPushButton* b : {centreButton_, autoButton_, cancelButton_}) b->setAutoDefault(false);

    auto* side = new QVBoxLayout;
    side->addWidget(new QLabel(QStringLiteral("壁紙 (実際の大きさ)"), this));
    side->addWidget(resultLabel_);
    side->addSpacing(8);
    side->addWidget(new QLabel(QStringLiteral("2 倍"), this));
    side->addWidget(doubleResultLabel_);
    side->addStretch();
    auto* framing = new QHBoxLayout;
    framing->addWidget(centreButton_);
    framing->addWidget(autoButton_);
    side->addLayout(framing);
    auto* closing = new QHBoxLayout;
    closing->addWidget(okButton_);
    closing->addWidget(cancelButton_);
    side->addLayout(closing);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(view_, 0, Qt::AlignTop);
    layout->addLayout(side);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(view_, &FrameView::frameChanged, this, &FramingWindow::showResult);
    connect(centreButton_, &QPushButton::clicked, this, [this] { view_->setFrame(view_->centredFrame()); });
    connect(autoButton_, &QPushButton::clicked, this, &FramingWindow::onAutoClicked);
    connect(okButton_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);
}

bool FramingWindow::load() {
    // Decoded at twice the shown size: the live result is cut from it, sharper than the shown one.
    Result<QImage> preview = [&] {
        WaitCursor busy;
        return session_.renderPreview(kShownSize * 2);
    }();
    if (!preview) {
        prompts_.message(parentWidget(), preview.failure().reason, preview.failure().details);
        return false;
    }
    detail_ = preview->convertToFormat(QImage::Format_RGB32);
    const QSize shown = detail_.size().scaled(kShownSize, Qt::KeepAspectRatio);
    view_->setPicture(detail_.scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    if (const auto& frame = session_.frame()) {
        const QSizeF size = view_->size();
        view_->setFrame(QRectF(frame->left() * size.width(), frame->top() * size.height(),
                               frame->width() * size.width(), frame->height() * size.height()));
    }
    showResult(view_->frame());
    view_->setFocus(Qt::OtherFocusReason);
    return true;
}

QRectF FramingWindow::frameFraction() const {
    const QSizeF size = view_->size();
    const QRectF f = view_->frame();
    return QRectF(f.left() / size.width(), f.top() / size.height(), f.width() / size.width(),
                  f.height() / size.height());
}

void FramingWindow::showResult(const QRectF& frame) {
    if (detail_.isNull()) return;
    const double scale = double(detail_.width()) / view_->width();
    const QRect cut = QRectF(frame.topLeft() * scale, frame.size() * scale).toAlignedRect().intersected(detail_.rect());
    const QImage result = detail_.copy(cut).scaled(kWallpaperWidth, kWallpaperHeight, Qt::IgnoreAspectRatio,
                                                   Qt::SmoothTransformation);
    resultLabel_->setPixmap(QPixmap::fromImage(result));
    // Twice the size, pixel for pixel: how the small picture really looks, magnified.
    doubleResultLabel_->setPixmap(QPixmap::fromImage(result.scaled(result.size() * 2)));
}

void FramingWindow::onAutoClicked() {
    Result<QRectF> found = [&] {
        WaitCursor busy;
        return session_.findInterestingFrame();
    }();
    if (!found) {
        prompts_.message(this, found.failure().reason, found.failure().details);
        return;
    }
    const QSizeF size = view_->size();
    view_->setFrame(QRectF(found->left() * size.width(), found->top() * size.height(), found->width() * size.width(),
                           found->height() * size.height()));
    view_->setFocus(Qt::OtherFocusReason);
}

}  // namespace korv
