#pragma once
// Where the client keeps its files: the program folder and paths below it.
#include <QString>

// True when a program in this folder was installed by the system's package manager: the folder
// lies under /usr, or this user cannot write it. Such a copy neither writes beside itself nor
// replaces itself; the package manager updates it.
bool isInstalledFolder(const QString &exeDir);

// The XDG data home for these environment values: XDG_DATA_HOME when it is an absolute path,
// else ".local/share" below HOME; empty when neither gives an absolute path.
QString dataHomeFor(const QString &xdgDataHome, const QString &home);

// The program folder for the given facts, ending with '/': ROVLANE_HOME's value when not empty,
// else the executable's folder unless it is installed, else "rovlane/" below the per-user data
// folder (the XDG data home); empty when an installed copy has no data home.
QString chooseProgramFolder(
    const QString &homeVariable, const QString &exeDir, const QString &dataHome);

// The program folder of this process (see chooseProgramFolder); not created here.
QString programFolder();

// Creates the missing folders of the path with mode 0700 (the program folder holds the remembered
// password; an existing folder keeps its mode) and tries a file in it; true when one could be
// written. False for an empty path.
bool prepareProgramFolder(const QString &folder);

// Whether this process's executable is an installed one (see isInstalledFolder).
bool runsInstalled();

// Creates the folder and its missing parents; true when it exists afterwards.
bool ensureFolder(const QString &path);

// "res\css\style.css" below the program folder as a local path.
QString programPath(const QString &programDir, const QString &backslashRelative);
