#pragma once

// Stands in for the converter component under its ProgID and records every call made to it.
// Its ConvertFiles writes a real small picture where the component would, so the main window's
// handling of the output can be checked on real files.

#include "automation/object.h"
#include "support/test_pictures.h"

#include <QFileInfo>
#include <QList>
#include <QPair>
#include <QStringList>

namespace korv::testing {

struct ConverterLog {
    int created = 0;
    QList<QPair<QString, automation::Variant>> properties;  // in the order they were set
    QStringList calls;                                      // method names, in order
    QString convertedPath;                                  // the argument of ConvertFiles
    // What ConvertFiles does: by default write the picture it is expected to write.
    bool writeOutput = true;
    QString result;  // returned by ConvertFiles

    automation::Variant property(const QString& name) const {
        for (const auto& p : properties)
            if (p.first == name) return p.second;
        return {};
    }
};

class RecordingConverter : public automation::Object {
public:
    explicit RecordingConverter(ConverterLog& log) : log_(log) { ++log_.created; }

    void setProperty(const QString& name, const automation::Variant& value) override {
        log_.properties.append({name, value});
    }

    automation::Variant invoke(const QString& method, QList<automation::Variant>& args) override {
        log_.calls << method;
        if (method == QLatin1String("ConvertFiles")) {
            log_.convertedPath = args.at(0).toString();
            if (log_.writeOutput) {
                // Named after the picture's file name without its extension, in TargetFolder.
                QString name = QFileInfo(log_.convertedPath).fileName();
                const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
                if (dot >= 0) name.truncate(dot);
                name = name.trimmed();
                const bool gif = log_.property(QStringLiteral("TargetImageType")).toString() == QLatin1String("gif");
                const QString folder = log_.property(QStringLiteral("TargetFolder")).toString();
                WriteTestPicture(folder + QLatin1Char('/') + name + (gif ? ".gif" : ".jpg"), 112, 94);
            }
            return automation::Variant(log_.result);
        }
        return automation::Variant(true);
    }

private:
    ConverterLog& log_;
};

// Registers the recording converter for the life of the object.
class RecordingConverterRegistration {
public:
    static inline const QString kProgId = QStringLiteral("ZICONVINP.EasyThumbnail.1");
    ConverterLog log;

    RecordingConverterRegistration() {
        previous_ = automation::registerClass(kProgId, [this] { return std::make_unique<RecordingConverter>(log); });
    }
    ~RecordingConverterRegistration() {
        if (previous_)
            automation::registerClass(kProgId, previous_);
        else
            automation::unregisterClass(kProgId);
    }

private:
    automation::Factory previous_;
};

}  // namespace korv::testing
