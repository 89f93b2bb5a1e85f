/*
 * Builds a fixed-size dialog whose widgets start from the values of a given JobSettings and are
 * named after its properties. The constructor keeps a full copy of the job; settings() starts from
 * that copy and overwrites only the fields the widgets cover, so every other setting passes
 * through unchanged. The filter list is enabled only while its check box is ticked, and the
 * connection made here keeps the two in step for as long as the dialog is open.
 */
#include "converter/settings_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace korv::converter {

SettingsDialog::SettingsDialog(const JobSettings& job, QWidget* parent) : QDialog(parent), job_(job) {
    setObjectName(QStringLiteral("ConvertSettingDialog"));
    setWindowTitle(QStringLiteral("変換の設定"));

    width_ = new QSpinBox(this);
    width_->setObjectName(QStringLiteral("cxImage"));
    // QSpinBox clamps setValue to this range, so a job asking for 5000 comes back from settings()
    // as 4096.
    width_->setRange(1, 4096);
    width_->setValue(job.cxImage);
    height_ = new QSpinBox(this);
    height_->setObjectName(QStringLiteral("cyImage"));
    height_->setRange(1, 4096);
    height_->setValue(job.cyImage);
    auto* size = new QHBoxLayout;
    size->addWidget(width_);
    size->addWidget(new QLabel(QStringLiteral("×"), this));
    size->addWidget(height_);
    size->addWidget(new QLabel(QStringLiteral("ピクセル"), this));
    size->addStretch();

    // Items in ImageZoom order, so the index is the property's value.
    zoom_ = new QComboBox(this);
    zoom_->setObjectName(QStringLiteral("ImageZoom"));
    zoom_->addItems({QStringLiteral("縦横比を変えて合わせる"), QStringLiteral("はみ出す部分を切り取って合わせる"),
                     QStringLiteral("余白を付けて全体を収める"), QStringLiteral("全体を収める（余白なし）")});
    zoom_->setCurrentIndex(int(job.imageZoom));

    quality_ = new QSpinBox(this);
    quality_->setObjectName(QStringLiteral("JpegQuality"));
    quality_->setRange(1, 100);
    quality_->setValue(job.jpegQuality);

    filterOn_ = new QCheckBox(QStringLiteral("縮小後に仕上げをする"), this);
    filterOn_->setObjectName(QStringLiteral("IsFilterEffective"));
    filterOn_->setChecked(job.isFilterEffective);
    // Items in Filter order, so the index is the property's value.
    filter_ = new QComboBox(this);
    filter_->setObjectName(QStringLiteral("Filter"));
    filter_->addItems(
        {QStringLiteral("なし"), QStringLiteral("強くぼかす"), QStringLiteral("ぼかす"), QStringLiteral("少しぼかす"),
         QStringLiteral("ごく弱くシャープに"), QStringLiteral("弱くシャープに"), QStringLiteral("ほどよくシャープに"),
         QStringLiteral("シャープに"), QStringLiteral("強くシャープに"), QStringLiteral("とても強くシャープに")});
    filter_->setCurrentIndex(job.filter);
    // The starting state must be set by hand, because the toggled connection below fires only on
    // later changes.
    filter_->setEnabled(job.isFilterEffective);
    connect(filterOn_, &QCheckBox::toggled, filter_, &QWidget::setEnabled);

    dither_ = new QCheckBox(QStringLiteral("減色するときにディザリングする（GIF）"), this);
    dither_->setObjectName(QStringLiteral("Dither"));
    dither_->setChecked(job.dithers());

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("大きさ:"), size);
    form->addRow(QStringLiteral("合わせ方:"), zoom_);
    form->addRow(QStringLiteral("JPEG の画質:"), quality_);
    // The check box stands in the label column, so it sits beside the list it switches on and off.
    form->addRow(filterOn_, filter_);
    form->addRow(dither_);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("buttonBox"));
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("okButton"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("キャンセル"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("cancelButton"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    // The dialog takes its layout's size and cannot be resized by the user.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

JobSettings SettingsDialog::settings() const {
    // Copying job_ first keeps every setting the dialog does not show.
    JobSettings job = job_;
    job.cxImage = width_->value();
    job.cyImage = height_->value();
    // This cast is correct only while the four items keep ZoomMode's order.
    job.imageZoom = static_cast<ZoomMode>(zoom_->currentIndex());
    job.jpegQuality = quality_->value();
    job.isFilterEffective = filterOn_->isChecked();
    // The index is read even when the check box is unticked; isFilterEffective decides whether it
    // counts.
    job.filter = filter_->currentIndex();
    // Whatever palette the job held is replaced by 0 or 1 here.
    job.palette = dither_->isChecked() ? 0 : 1;
    return job;
}

}  // namespace korv::converter
