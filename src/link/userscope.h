#pragma once
// What belongs to one signed-in user: the windows opened for them and the requests, timers and
// other objects that work for them. The session makes one per sign-in and ends it when the user
// switches or a new login starts; ending it closes and deletes all it holds, so nothing created
// under one user answers after the next one signs in. Plain objects (a request's owner, a timer)
// become its children; windows, which take only a window as parent, are held.
#include <QObject>
#include <QPointer>
#include <vector>

class UserScope : public QObject
{
    Q_OBJECT
public:
    explicit UserScope(QObject *parent = nullptr);
    // Closes and deletes what it holds, the newest first, then its children.
    ~UserScope() override;

    // `window` goes with the scope, unless it has gone before.
    template <class W> W *hold(W *window)
    {
        holdObject(window);
        return window;
    }

private:
    void holdObject(QObject *window);
    std::vector<QPointer<QObject>> m_held;
};
