/*
 * Keeps a fixed set of users in memory and maps each issued token to a user id. A login looks a
 * user up by name or email, a token is then issued for the id, and later requests are authorized
 * by resolving their header back to that id. Users are added only in the constructor, while tokens
 * come and go.
 */
#include "auth_book.h"

#include <QRandomGenerator>

namespace {
Json account(const char *type, const char *number, const char *marginType)
{
    return Json{{"account_type", type}, {"account_number", number}, {"margin_type", marginType}};
}
} // namespace

AuthBook::AuthBook()
{
    // A user with both account types, and one with a real account only.
    _users.push_back({1001, QStringLiteral("trader"), QStringLiteral("trader-pass"),
                      QStringLiteral("trader@zoln.test"), QStringLiteral("Test Trader"),
                      Json::array({account("real", "R-1001", "fixed"),
                                   account("simulated", "D-1001", "tier")})});
    _users.push_back({1002, QStringLiteral("realonly"), QStringLiteral("real-pass"),
                      QStringLiteral("realonly@zoln.test"), QString(),
                      Json::array({account("real", "R-1002", "tier")})});
}

// Matches the username or the email exactly, including case, and does not look at the password;
// that comparison is left to the caller.
const DoubleUser *AuthBook::findByLogin(const QString &username) const
{
    for (const DoubleUser &user : _users) {
        if (user.username == username || user.email == username)
            return &user;
    }
    return nullptr;
}

DoubleUser *AuthBook::findById(qint64 id)
{
    for (DoubleUser &user : _users) {
        if (user.id == id)
            return &user;
    }
    return nullptr;
}

// Gives for example tk-1001- followed by 16 hex digits, padded with zeros. A user may hold several
// tokens at once, since earlier ones stay in the table.
QString AuthBook::issueToken(qint64 userId)
{
    const QString token =
        QStringLiteral("tk-%1-%2")
            .arg(userId)
            .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
    _tokens.insert(token, userId);
    return token;
}

std::optional<qint64> AuthBook::userOfToken(const QString &token) const
{
    const auto it = _tokens.constFind(token);
    if (it == _tokens.constEnd())
        return std::nullopt;
    return *it;
}

int AuthBook::revoke(const QString &token)
{
    if (token.isEmpty()) {
        // Counted before clearing, as the size is zero afterwards.
        const int count = int(_tokens.size());
        _tokens.clear();
        return count;
    }
    return int(_tokens.remove(token));
}

std::optional<qint64> AuthBook::authorize(const QByteArray &authorization,
                                          std::optional<qint64> userId) const
{
    if (!authorization.startsWith("Bearer "))
        return std::nullopt;
    // Skips the 7 characters of "Bearer ", space included.
    const std::optional<qint64> owner = userOfToken(QString::fromUtf8(authorization.mid(7)));
    if (!owner || (userId && *owner != *userId))
        return std::nullopt;
    return owner;
}

// Leaves out the password and the accounts.
Json AuthBook::userJson(const DoubleUser &user)
{
    return Json{{"id", user.id},
                {"username", JsonText::toStd(user.username)},
                {"email", JsonText::toStd(user.email)},
                {"real_name", JsonText::toStd(user.realName)}};
}
