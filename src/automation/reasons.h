#pragma once

// Every sentence the automation layer gives a person, in one place.
//
// Loading a module and creating an object end with what the user can do: nothing of it is
// theirs to mend but the installation, so they are asked to reinstall. The loader's own words
// (English, from the C library) go into the failure's details, never into the reason.
//
// A property, method or value that an object does not know is the calling program's mistake, not
// the user's: those sentences say only what happened, and the object that reports them adds
// what the user can do (the converter adds that the program and its component may not match).

#include "automation/variant.h"
#include "base/result.h"

#include <QString>
#include <QStringList>

namespace korv::automation {

// --- Loading a module (the reason names the file as the program asked for it) ---

// Not in any of the folders the program's modules are looked for in; `searched` goes into the
// details.
Failure moduleNotFound(const QString& fileName, const QStringList& searched);
// Found at `path`, but the system's loader refused it; `loaderWords` is what the loader said.
Failure moduleNotLoaded(const QString& fileName, const QString& path, const QString& loaderWords);
// Loaded, but without the function the program calls it by: not one of this program's modules,
// or one of another version.
Failure moduleFunctionMissing(const QString& fileName, const QString& symbol, const QString& loaderWords);

// --- Creating an object by its ProgID ---

Failure classNotRegistered(const QString& progId);
// A class of the program's own whose factory made nothing.
Failure classNotMade(const QString& progId);
Failure classNotInModule(const QString& fileName, const QString& progId);

// --- What an object answers to a call it cannot take (completed by the object) ---

Failure unknownProperty(const QString& name);
Failure unknownMethod(const QString& name);
Failure wrongArgumentCount(const QString& method, qsizetype expected, qsizetype given);
// A value of kind `given` where `name` takes `wanted`.
Failure wrongKind(const QString& name, Variant::Kind wanted, Variant::Kind given);

}  // namespace korv::automation
