#pragma once
// One request at a time for a window, run on a worker: while it runs the window shows a busy
// cursor and `setIdle(false)` disables the commands that would start another; cancel() (the
// window closing) aborts it and drops its result. A request belongs to the record the window
// held when it started: takeRecord() (a load, a new record) aborts it, and no answer asked for
// under an earlier record is applied.
#include "link/asynccall.h"
#include "widgets/heldrecord.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class WindowRequest
{
public:
    WindowRequest(QWidget *window, std::function<void(bool idle)> setIdle)
        : m_window(window)
        , m_setIdle(std::move(setIdle))
    { }
    ~WindowRequest() { cancel(); }
    WindowRequest(const WindowRequest &) = delete;
    WindowRequest &operator=(const WindowRequest &) = delete;

    bool busy() const { return bool(m_call); }

    // The window takes another record; the request in flight belonged to the one before.
    void takeRecord()
    {
        cancel();
        m_record.take();
    }

    // `work` is R() or R(const std::atomic_bool &cancelled); `done` gets the R on the window's
    // thread, the window idle again.
    template <typename R, typename Work, typename Done> void start(Work work, Done done)
    {
        cancel();
        setBusy(true);
        // What the operator waits for: never behind long work.
        m_call = runAsync<R>(WorkPool::Interactive, m_window, std::move(work),
            [this, asked = m_record.ticket(), done = std::move(done)](R &&result) mutable {
                m_call.reset();
                setBusy(false);
                if (m_record.holds(asked))
                    done(std::move(result));
            });
    }

    void cancel()
    {
        if (!m_call)
            return;
        m_call->cancel();
        m_call.reset();
        setBusy(false);
    }

private:
    void setBusy(bool busy)
    {
        if (!m_window)
            return;
        if (busy)
            m_window->setCursor(Qt::BusyCursor);
        else
            m_window->unsetCursor();
        if (m_setIdle)
            m_setIdle(!busy);
    }

    QPointer<QWidget> m_window;
    std::function<void(bool idle)> m_setIdle;
    AsyncHandle m_call;
    HeldRecord m_record;
};
