#pragma once

// Stands in for the converter component under its ProgID and records every call made to it.
// Its ConvertFiles writes a real small picture where the component would, so the program's
// handling of the output can be checked on real files.

#include "automation/converter_class.h"
#include "automation/registry.h"
#include "base/safe_write.h"
#include "base/text.h"
#include "support/files.h"
#include "support/pictures.h"

#include <QFileInfo>
#include <QList>
#include <QPair>
#include <QStringList>
#include <QTemporaryDir>

namespace korv::test {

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

    Outcome setProperty(const QString& name, const automation::Variant& value) override {
        log_.properties.append({name, value});
        return {};
    }

    Result<automation::Variant> invoke(const QString& method, QList<automation::Variant>& args) override {
        log_.calls << method;
        if (method == QLatin1String("ConvertFiles")) {
            log_.convertedPath = args.at(0).toString();
            if (log_.writeOutput) {
                // Named after the picture's file name without its extension, in TargetFolder.
                const QString name = pictureStem(QFileInfo(log_.convertedPath).fileName());
                const bool gif = log_.property(QStringLiteral("TargetImageType")).toString() == QLatin1String("gif");
                const QString folder = log_.property(QStringLiteral("TargetFolder")).toString();
                // As the component does: the output replaces the entry of its name, never written
                // through a link.
                QTemporaryDir scratch;
                const QString made = scratch.filePath(gif ? "made.gif" : "made.jpg");
                writeTestPicture(made, 112, 94);
                (void)replaceFile(folder + QLatin1Char('/') + name + (gif ? ".gif" : ".jpg"), readBytes(made));
            }
            return automation::Variant(log_.result);
        }
        return automation::Variant(true);
    }

private:
    ConverterLog& log_;
};

// Registers the recording converter in a registry for the life of the object.
class RecordingConverterRegistration {
public:
    ConverterLog log;

    explicit RecordingConverterRegistration(automation::Registry& registry) : registry_(registry) {
        registry_.registerFactory(automation::kConverterProgId,
                                  [this] { return std::make_unique<RecordingConverter>(log); });
    }
    ~RecordingConverterRegistration() { registry_.unregister(automation::kConverterProgId); }

private:
    automation::Registry& registry_;
};

}  // namespace korv::test
