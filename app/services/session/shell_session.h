// What the main window shell reads and asks of the login store and the signal stream. The
// application root provides the one instance; views rebuild on its change signals.
#pragma once

#include "services/account/auth_service.h"
#include "services/account/login_snapshot.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class ShellSession : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Login store
    virtual LoginSnapshot login() const = 0;
    // The remembered password, empty when none: for the login form only, which asks when it
    // fills itself, so that no snapshot carries it.
    virtual QString rememberedPassword() const = 0;
    // None on success, else the text to show as it came.
    virtual QCoro::Task<std::optional<QString>> signIn(QString username, QString password,
                                                       bool isDemo, bool rememberPassword) = 0;
    // Drops the current account's saved login; does not wait.
    virtual void signOut() = 0;
    // The saved logins in the store's order; making one current and dropping one, by account
    // number. Neither waits: the change notices tell the outcome.
    virtual QList<SavedSession> sessions() const = 0;
    virtual void switchSession(const QString &accountNumber) = 0;
    virtual void removeSession(const QString &accountNumber) = 0;

    // Signal stream
    virtual bool streamConnected() const = 0;
    virtual void connectStream(std::optional<qint64> userId) = 0;
    virtual void disconnectStream() = 0;
    // Registers a handler for one stream event type; the answer removes exactly that handler.
    // Without a stream nothing is registered.
    virtual std::function<void()> onStreamEvent(const QString &type,
                                                std::function<void(const Json &data)> handler)
    {
        Q_UNUSED(type);
        Q_UNUSED(handler);
        return [] {};
    }

signals:
    void loginChanged();  // every change notification of the login store
    void streamChanged(); // the stream's connected flag may have changed
};

// The session's login as it is at each call; signed out once the session is gone.
inline LoginSource loginSourceOf(const ShellSession &session)
{
    return [held = QPointer<const ShellSession>(&session)] {
        return held ? held->login() : LoginSnapshot();
    };
}
