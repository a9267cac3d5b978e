#pragma once
// The address lookup worker: asks an address service for the place text of queued vehicles.
#include <QMutex>
#include <QString>
#include <QThread>
#include <QWaitCondition>
#include <deque>
#include <functional>

class AddressLookupWorker : public QThread
{
    Q_OBJECT
public:
    using Resolver = std::function<QString(double lon, double lat)>;
    static constexpr int MaxQueue = 500;
    // Pause after each lookup, so the address service is not asked back to back.
    static constexpr int PauseMs = 10;

    explicit AddressLookupWorker(QObject *parent = nullptr);
    ~AddressLookupWorker() override;

    // The resolver runs on the worker thread; it must be callable from there.
    void setResolver(Resolver resolver);
    // Main thread: starts the worker when it is not running, enables it and appends the request
    // unless 500 are waiting. Returns false when the request was dropped.
    bool enqueue(const QString &deviceNo, double lon, double lat);
    void setLookupEnabled(bool enabled);
    bool isLookupEnabled() const;
    void dropQueue();
    int queued() const;
    // Ends the thread; called by the destructor.
    void stop();

Q_SIGNALS:
    // Emitted on the worker thread; receivers on the main thread get it queued.
    void placeResolved(const QString &deviceNo, const QString &place);

protected:
    void run() override;

private:
    struct Request
    {
        QString deviceNo;
        double lon;
        double lat;
    };
    mutable QMutex m_mutex;
    QWaitCondition m_wake;
    std::deque<Request> m_queue;
    Resolver m_resolver;
    quint64 m_generation = 0; // bumped when the queue is dropped
    bool m_enabled = false;
    bool m_stop = false;
};
