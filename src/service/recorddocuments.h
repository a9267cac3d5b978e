#pragma once
// The record documents the service takes (U001, U002, U003, U005, U006) and its record replies
// (Q003 to Q006, the posts' answers): element names and their order are the service's, so they
// live beside the other requests.
#include <QByteArray>
#include <QHash>
#include <QList>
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

// The reply of a save or delete. Success is a trimmed `resultCode` of "1".
struct PostReply
{
    QString transportError; // the request got no answer: why; nothing else is set
    bool parsed = false;
    QString resultCode, msg, fid, pid;
    bool success() const { return resultCode.trimmed() == u"1"; }
    // The failure text: `msg`, or "保存失败" when it is empty.
    QString failureText() const;
};
PostReply parsePostReply(const QByteArray &bytes);

// The reply of a single-record read (Q003 "CompanyInfo", Q004 "CarInfo").
struct RecordRead
{
    bool parsed = false;
    QString resultCode, msg;
    bool hasRecord = false;
    Fields fields;
    bool refused() const { return resultCode == u"0"; }
};
RecordRead parseRecordRead(const QByteArray &bytes, const QString &recordElement);

// Q005: the accounts under `UserList`, one element each (any name).
QList<Fields> parseUserList(const QByteArray &bytes);
// Q006: trimmed non-empty ids of a comma list.
QStringList parseIdList(const QString &reply);

} // namespace records
