// The root's ShellSession: the login store and the signal stream of the program, as the main
// window shell sees them.
#pragma once

#include "services/session/shell_session.h"

class AuthService;
class WsService;

class AppSession : public ShellSession {
    Q_OBJECT
public:
    AppSession(AuthService &auth, WsService &ws, QObject *parent = nullptr);

    LoginSnapshot login() const override;
    QString rememberedPassword() const override;
    QCoro::Task<std::optional<QString>> signIn(QString username, QString password, bool isDemo,
                                               bool rememberPassword) override;
    void signOut() override;
    QList<SavedSession> sessions() const override;
    void switchSession(const QString &accountNumber) override;
    void removeSession(const QString &accountNumber) override;
    bool streamConnected() const override;
    // The stream's handshake carries the current token.
    void connectStream(std::optional<qint64> userId) override;
    void disconnectStream() override;
    std::function<void()> onStreamEvent(const QString &type,
                                        std::function<void(const Json &data)> handler) override;

private:
    AuthService &_auth;
    WsService &_ws;
};
