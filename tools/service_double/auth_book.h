// The double's users: the accounts a login may choose from, and the tokens it has issued. Tokens
// are opaque random texts, valid until revoked.
#pragma once

#include "base/json.h"

#include <QHash>
#include <QString>

#include <optional>
#include <vector>

struct DoubleUser {
    qint64 id = 0;
    QString username;
    QString password;
    QString email;
    QString realName;
    Json accounts = Json::array(); // [{account_type, account_number, margin_type}]
};

class AuthBook {
public:
    AuthBook();

    const DoubleUser *findByLogin(const QString &username) const;
    DoubleUser *findById(qint64 id);

    QString issueToken(qint64 userId);
    // The user a token belongs to; none for an unknown or revoked token.
    std::optional<qint64> userOfToken(const QString &token) const;
    // Revokes one token, or every token when `token` is empty. Answers how many went.
    int revoke(const QString &token);

    // The user of a "Bearer <token>" header, when that token belongs to `userId` (any user when
    // `userId` is none).
    std::optional<qint64> authorize(const QByteArray &authorization,
                                    std::optional<qint64> userId = std::nullopt) const;

    static Json userJson(const DoubleUser &user);

private:
    std::vector<DoubleUser> _users;
    QHash<QString, qint64> _tokens;
};
