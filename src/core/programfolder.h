#pragma once
// Where the client keeps its files: the program folder and paths below it.
#include <QString>

// True when a program in this folder was installed by the system's package manager: the folder
// lies under /usr, or this user cannot write it. Such a copy neither writes beside itself nor
// replaces itself; the package manager updates it.
bool isInstalledFolder(const QString &exeDir);

// The program folder for the given facts, ending with '/': ROVLANE_HOME's value when not empty,
// else the executable's folder unless it is installed, else "rovlane/" below the per-user data
// folder (the XDG data home).
QString chooseProgramFolder(
    const QString &homeVariable, const QString &exeDir, const QString &dataHome);

// The program folder of this process (see chooseProgramFolder), created when missing.
QString programFolder();

// Whether this process's executable is an installed one (see isInstalledFolder).
bool runsInstalled();

// Creates the folder and its missing parents; true when it exists afterwards.
bool ensureFolder(const QString &path);

// "res\css\style.css" below the program folder as a local path.
QString programPath(const QString &programDir, const QString &backslashRelative);
