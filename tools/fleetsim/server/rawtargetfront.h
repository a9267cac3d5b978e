#pragma once
// The query port as the client speaks to it. Its URLs carry operator text as raw GBK bytes (a
// plate), which Qt's HTTP server reads as UTF-8 and so loses. This front takes each connection,
// percent-encodes the bytes above 0x7F of its request line, and passes the rest on unchanged to
// the HTTP server behind it on loopback, and the answers back.
#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QTcpServer>

class RawTargetFront : public QObject
{
    Q_OBJECT
public:
    explicit RawTargetFront(quint16 backendPort, QObject *parent = nullptr);

    bool listen(const QHostAddress &address, quint16 port);
    quint16 port() const { return m_server.serverPort(); }
    QString errorString() const { return m_server.errorString(); }

    // The rewrite of the request line: bytes above 0x7F before its line end become "%XX".
    // `lineDone` turns true at the line end; what follows passes unchanged.
    static QByteArray encodeRequestLine(const QByteArray &chunk, bool &lineDone);

private:
    void accept();

    QTcpServer m_server;
    quint16 m_backend;
};
