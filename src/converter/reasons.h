#pragma once

// Every sentence the component gives a person, in one place, so that a conversion, a preview and
// the search for the interesting part say the same thing about the same file. Each ends with
// what the user can do, except a cancel; a library's or the system's own words go into the
// details. `name` is the picture's file name as the user knows it.

#include "base/result.h"
#include "converter/job_settings.h"

#include <QList>
#include <QString>
#include <QStringList>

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
// libvips could not be started; `libraryWords` (what it said) go into the details.
Failure imageLibrariesNotStarted(const QString& libraryWords);

// --- What the program that calls the component passed wrongly ---
//
// The program sets every property and calls every method itself, so a value it should not have
// passed means that the program and its component do not match: each of these ends with
// fromCallingProgram's advice. `name` is the property's or method's name as the program gave it,
// `given` the value as it was passed; what the component would have taken goes into the details
// where it is a list of names.

// A property, method or argument used wrongly (a name, a kind or a count of arguments the
// component does not know): the automation layer's sentence, and what the user can do.
Failure fromCallingProgram(Failure misuse);
// A number outside low … high.
Failure outsideRange(const QString& name, int given, int low, int high);
// A number that is none of `allowed`.
Failure notAllowed(const QString& name, int given, const QList<int>& allowed);
// An item of a list of picture types that names none; `known` are the names taken.
Failure notASourceType(const QString& name, const QString& given, const QStringList& known);
// A type the component does not write; `known` are the names taken.
Failure notATargetType(const QString& name, const QString& given, const QStringList& known);
// A region (left, top, width, height and perhaps a turn) that does not read as one.
Failure regionUnreadable(const QString& name, const QString& given);
// A region that does not lie inside the picture.
Failure regionOutside(const QString& name, const QString& given);
// A preview asked for at a width or height below 1.
Failure previewSizeTooSmall(const QString& method, int width, int height);
// A turn other than 0, 90, 180 or 270.
Failure turnNotAllowed(const QString& method, int turn);
// The settings dialog asked for by a program that has no windows.
Failure settingsDialogWithoutWindows();

}  // namespace korv::converter::reasons
