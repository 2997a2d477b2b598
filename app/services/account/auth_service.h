// The login store: who is signed in to which trading account, the saved logins the user can switch
// between, the login against the service, the restore and validation of the last login at start,
// and the heartbeat that runs while a login is current. State lives in auth.json and
// sessions.json, where the remembered password and every token are kept only in protected form.
#pragma once

#include "base/json.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

class HeartbeatService;
class SecretStore;

// One saved login, an element of sessions.json. `token` is the token itself; the file holds it in
// protected form.
struct SavedSession {
    qint64 userId = 0;
    QString token;
    QString email;
    QString accountNumber;
    bool isDemo = true;
    QString accountType = QStringLiteral("simulated");
    QString marginType = QStringLiteral("tier");
    QString realName;

    // The stored object; `storedToken` is the token's protected form, or none (written as null).
    Json toJson(const std::optional<QString> &storedToken) const;
    // From a stored object whose token is still in its stored form; none without userId or token.
    // A member of the wrong type throws JsonFieldError.
    static std::optional<SavedSession> fromJson(const Json &json);

    bool operator==(const SavedSession &) const = default;
};

class AuthService : public QObject {
    Q_OBJECT
public:
    // Starts restoring the last login (not awaited); `restored` tells when that is over.
    // Null dependencies take the process-wide ones.
    explicit AuthService(QObject *parent = nullptr, SecretStore *secrets = nullptr,
                         HeartbeatService *heartbeat = nullptr);

    // The current login
    std::optional<qint64> userId() const { return _userId; }
    std::optional<QString> token() const { return _token; }
    std::optional<QString> email() const { return _email; }
    std::optional<QString> realName() const { return _realName; }
    std::optional<QString> accountType() const { return _accountType; } // "demo" or "real"
    std::optional<QString> accountNumber() const { return _accountNumber; }
    std::optional<QString> marginType() const { return _marginType; }
    bool isLoggedIn() const { return _isLoggedIn; }
    bool isDemo() const { return _isDemo; }
    bool rememberPassword() const { return _rememberPassword; }
    std::optional<QString> password() const { return _password; } // for the login form only

    QList<SavedSession> sessions() const { return _sessions; }

    // Operations. `login` answers none on success, else the text to show.
    QCoro::Task<std::optional<QString>> login(QString username, QString password, bool isDemo,
                                              bool rememberPassword);
    QCoro::Task<> logout();
    QCoro::Task<> switchSession(QString accountNumber);
    QCoro::Task<> removeSession(QString accountNumber);

    // Where the stores live (set once the restore has started).
    QString authFilePath() const { return _authFile; }
    QString sessionsFilePath() const { return _sessionsFile; }
    bool isRestored() const { return _restored; }

    static QString _storagePath();
    static QString _sessionsPath(const QString &authPath);

signals:
    void changed();
    // The restore at start has finished, the validation of a restored token included.
    void restored();

private:
    QCoro::Task<> _initStorage();
    QCoro::Task<> _validateToken();
    bool _readAuthFile();
    void _loadSessions();
    void _save();
    void _saveSessions();
    void _diagLog(const QString &text) const;

    void _adopt(const SavedSession &session);
    // Drops the saved logins of an account from the list; `_forgetSessionsOf` also drops what
    // the file still holds for it.
    void _removeSessionsOf(const QString &accountNumber);
    void _forgetSessionsOf(const QString &accountNumber);
    std::optional<QString> _storedSecret(const std::optional<QString> &secret, bool unrevealed,
                                         const char *key) const;
    bool _hasToken() const { return _token && !_token->isEmpty(); }
    void _startHeartbeatIfSession();

    SecretStore &_secrets;
    HeartbeatService &_heartbeat;

    std::optional<qint64> _userId;
    std::optional<QString> _token;
    std::optional<QString> _email;
    std::optional<QString> _realName;
    std::optional<QString> _accountType;
    std::optional<QString> _accountNumber;
    std::optional<QString> _marginType;
    bool _isLoggedIn = false;
    bool _isDemo = true;
    bool _rememberPassword = true;
    std::optional<QString> _password;
    QList<SavedSession> _sessions;

    QString _authFile;
    QString _sessionsFile;
    bool _restored = false;

    // What the files hold, as last read or written. A secret this run cannot protect or reveal
    // (no keyring, or one that did not answer in time) keeps its stored form on disk: the
    // entries of sessions.json by account number, those not revealed in file order, and
    // auth.json with whether its token and password could not be revealed.
    QHash<QString, Json> _storedSessions;
    QStringList _unrevealedSessions;
    Json _storedAuth;
    bool _tokenUnrevealed = false;
    bool _passwordUnrevealed = false;
};
