// The root's ShellSession. Until the login store and the stream client are part of the program,
// nobody can sign in: every sign-in answers that the service cannot be reached.
#pragma once

#include "shell_session.h"

class AppSession : public ShellSession {
    Q_OBJECT
public:
    using ShellSession::ShellSession;

    LoginSnapshot login() const override { return {}; }
    QCoro::Task<std::optional<QString>> signIn(const QString &, const QString &, bool,
                                               bool) override
    {
        co_return QStringLiteral("Network connection failed");
    }
    void signOut() override {}
    bool streamConnected() const override { return false; }
    void connectStream(std::optional<qint64>) override {}
    void disconnectStream() override {}
};
