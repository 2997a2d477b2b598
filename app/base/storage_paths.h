// Where the stores live: the ZOLN folder under APPDATA, with the fallback each store names when
// APPDATA is not set.
#pragma once

#include <QString>

namespace StoragePaths {

enum class Fallback {
    WorkingDirZoln, // "./ZOLN" (settings.json, the templates folder)
    HomeZoln,       // "$HOME/ZOLN", else "./ZOLN" (market-watch and chart state, profiles, engines)
    DotPimo, // "./.pimo" (language.json, lang_debug.log, the time-zone copy of settings.json)
};

// APPDATA/ZOLN, or empty when APPDATA is unset or empty.
QString appDataZoln();

// The folder for a store: APPDATA/ZOLN, else the store's fallback. Not created here.
QString folder(Fallback fallback);

// A file inside folder(fallback).
QString file(Fallback fallback, const QString &name);

// A file in APPDATA/ZOLN, else `dotFileName` in the working directory (".pimo_theme.json",
// ".pimo_auth.json").
QString fileOrDotFile(const QString &name, const QString &dotFileName);

// Creates the folder of `filePath` with all missing parents; true when it exists afterwards.
bool ensureParentFolder(const QString &filePath);

// Creates `path`, a folder inside the profile, with all missing parents. A link standing at
// `path` is never followed: it is kept aside as "<path>.bad" like a store's, the user is told,
// and the folder is made anew. True when a folder of its own stands at `path` afterwards.
bool ensureProfileFolder(const QString &path);

} // namespace StoragePaths
