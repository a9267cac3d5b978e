#pragma once
// Where the client keeps its files: the program folder and paths below it.
#include <QString>

// ROVLANE_HOME when set, else the executable's folder; always ends with '/'.
QString programFolder();

// Creates the folder and its missing parents; true when it exists afterwards.
bool ensureFolder(const QString &path);

// "res\css\style.css" below the program folder as a local path.
QString programPath(const QString &programDir, const QString &backslashRelative);
