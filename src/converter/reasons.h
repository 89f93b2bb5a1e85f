#pragma once

// Every sentence the component gives a person about a picture, in one place, so that a
// conversion, a preview and the search for the interesting part say the same thing about the
// same file. `name` is the picture's file name as the user knows it.

#include "base/result.h"
#include "converter/job_settings.h"

#include <QString>

namespace korv::converter::reasons {

// The user stopped the call with 中止.
Failure cancelled();
Failure noPath();
Failure missing(const QString& path);
Failure folder(const QString& path);
Failure notAFile(const QString& name);
// The file exists but cannot be opened or read; `error` is the system's error number.
Failure unreadable(const QString& name, int error);
Failure notRecognised(const QString& name);
Failure typeNotAccepted(const QString& name, SourceType type);
// The decoder gave up: damaged, cut short, or a variant of the format we cannot read.
Failure undecodable(const QString& name, const QString& details);
// The file was cut short or rewritten while we were reading it.
Failure changedWhileReading(const QString& name);
// Decoding would need more than the decoded-pixel limit.
Failure tooManyPixels(const QString& name, qint64 width, qint64 height, qint64 decodedPixels);
// Decoding would need more memory than the limit.
Failure tooMuchMemory(const QString& name, qint64 width, qint64 height, qint64 bytes);
Failure outOfMemory(const QString& name);
Failure unencodable(const QString& output, const QString& details);
Failure unwritable(const QString& name, const QString& output, const Failure& write);
// A property or method used wrongly by the program that calls the component (a name, a kind or a
// count of arguments it does not know): the automation layer's sentence, and what the user can do.
Failure fromCallingProgram(Failure misuse);

}  // namespace korv::converter::reasons
