#pragma once
// The record documents the service takes (U001, U002, U003, U005, U006): element names and their
// order are the service's, so they live beside the other requests.
#include <QHash>
#include <QString>
#include <QStringList>

namespace records {

using Fields = QHash<QString, QString>; // element name -> text

// The vehicle elements of a save, in the order they are sent (after `fid` and `pid`).
const QStringList &vehicleElements();

// "U002": `fid` only when id > 0, `pid` always, then every element of vehicleElements();
// `carcolor` and `traffi` are left out when empty; `f3gno` is trimmed.
QString vehicleSaveDocument(int id, const Fields &fields);
// "U001": `fid` only when id > 0, then pid, companyname, manager, address, tel, mobile, remark.
QString companySaveDocument(int id, const Fields &fields);
// "U005" / "U006": `fid` alone.
QString deleteDocument(const QString &type, int id);

struct UserRecord
{
    QString id; // empty: new account
    QString unitId, name, password, contact, phone, mail, remark, systemName;
    int level = 0; // -1: none chosen
    bool editable = false;
    QStringList vehicleIds; // ticked vehicles in tree order (level 0 only)
};
// "U003" with `cids` (",12,15") only for level 0.
QString userSaveDocument(const UserRecord &user);

} // namespace records
