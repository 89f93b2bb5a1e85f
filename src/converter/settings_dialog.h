#pragma once

#include "converter/job_settings.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QSpinBox;

namespace korv::converter {

// The component's own settings window (ConvertSettingUI): the settings of this one conversion
// that a user may want to touch. Widgets carry the property names as object names.
class SettingsDialog : public QDialog {
    Q_OBJECT
public:
    explicit SettingsDialog(const JobSettings& job, QWidget* parent = nullptr);

    // The job as it was given, with the user's choices in place.
    JobSettings settings() const;

private:
    JobSettings job_;
    QSpinBox* width_;
    QSpinBox* height_;
    QComboBox* zoom_;
    QSpinBox* quality_;
    QCheckBox* filterOn_;
    QComboBox* filter_;
    QCheckBox* dither_;
};

}  // namespace korv::converter
