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

#include <atomic>
#include <chrono>
#include <thread>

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

// Holds ConvertFiles back until the test lets it go or the program cancels it, as a slow
// conversion of a huge picture would. Cancel is taken from any thread, as the component takes it.
struct ConverterGate {
    std::atomic<bool> hold{false};
    std::atomic<bool> released{false};
    std::atomic<bool> cancelled{false};
    std::atomic<bool> converting{false};  // ConvertFiles has begun and is held
};

class RecordingConverter : public automation::Object {
public:
    explicit RecordingConverter(ConverterLog& log, ConverterGate* gate = nullptr) : log_(log), gate_(gate) {
        ++log_.created;
    }

    Outcome setProperty(const QString& name, const automation::Variant& value) override {
        log_.properties.append({name, value});
        return {};
    }

    Result<automation::Variant> invoke(const QString& method, QList<automation::Variant>& args) override {
        // Called while ConvertFiles runs on another thread: it touches the gate alone.
        if (method == QLatin1String("Cancel")) {
            if (gate_) gate_->cancelled = true;
            return automation::Variant(true);
        }
        log_.calls << method;
        if (method == QLatin1String("ConvertFiles")) {
            log_.convertedPath = args.at(0).toString();
            if (gate_ && gate_->hold) {
                gate_->converting = true;
                while (!gate_->released && !gate_->cancelled) std::this_thread::sleep_for(std::chrono::milliseconds(2));
                if (gate_->cancelled) return automation::Variant(QStringLiteral("変換を中止しました。"));
            }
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
    ConverterGate* gate_;
};

// Registers the recording converter in a registry for the life of the object.
class RecordingConverterRegistration {
public:
    ConverterLog log;
    ConverterGate gate;

    explicit RecordingConverterRegistration(automation::Registry& registry) : registry_(registry) {
        registry_.registerFactory(automation::kConverterProgId,
                                  [this] { return std::make_unique<RecordingConverter>(log, &gate); });
    }
    ~RecordingConverterRegistration() { registry_.unregister(automation::kConverterProgId); }

private:
    automation::Registry& registry_;
};

}  // namespace korv::test
