#pragma once
// Files the program carries inside itself (Qt resources ":/<name>/<type>", e.g. ":/MYDB/PICHTM").
#include <QByteArray>
#include <QString>

// The bytes of the resource; *ok (when given) tells whether it exists.
QByteArray loadResource(const QString &type, const QString &name, bool *ok = nullptr);
bool resourceExists(const QString &type, const QString &name);
// Writes the resource to the file, replacing it. Any failure only gives false.
bool extractResource(const QString &type, const QString &name, const QString &filePath);
// The same for a program file: the written file is also made executable.
bool extractExecutable(const QString &type, const QString &name, const QString &filePath);
