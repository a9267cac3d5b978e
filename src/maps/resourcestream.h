#pragma once
// Embedded resources by Windows-style type and name: type "MAP", name "MYDB" is ":/MYDB/MAP".
#include <QByteArray>
#include <QString>

// Copies the resource's bytes into stream (replacing its contents); false on any failure.
bool loadResourceStream(const QString &type, const QString &name, QByteArray &stream);
