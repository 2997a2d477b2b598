/*
 * Runs one current login and a list of saved ones, kept in memory and mirrored to two JSON files.
 * Construction starts `_initStorage`, which opens the secret store, restores both files and checks
 * the restored token against the service. Login, logout and switching replace the current-login
 * fields, write the files, start or stop the heartbeat and emit `changed`. The secret store is
 * opened before the restore reveals stored secrets, and login and logout await it before they
 * save. The operations are coroutines on one object, so after a network wait they check that the
 * object still lives, and the token check also that the token is still the one it sent.
 */
#include "services/account/auth_service.h"

#include "base/diagnostics.h"
#include "base/json_fields.h"
#include "base/json_file.h"
#include "base/plain_file.h"
#include "base/storage_paths.h"
#include "services/account/heartbeat_service.h"
#include "services/account/login_snapshot.h"
#include "services/account/secret_store.h"
#include "services/trade/api_host_request.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <chrono>

namespace {

using namespace std::chrono_literals;

const QString authWriter = QStringLiteral("AuthService");

void debugLine(const QString &text)
{
    Diagnostics::debugLine(authWriter, text);
}

// The login's connection limit is 15 s, the token check's 10 s; a body has 20 s.
HttpClient loginClient()
{
    return HttpClient(HttpLimits{15s, 30s, 20s});
}
HttpClient validationClient()
{
    return HttpClient(HttpLimits{10s, 30s, 20s});
}

// None becomes JSON null, while an empty string stays "", so the files keep "not known" apart from
// "known to be empty".
Json nullable(const std::optional<QString> &text)
{
    return text ? Json(JsonText::toStd(*text)) : Json();
}
Json nullable(const std::optional<qint64> &number)
{
    return number ? Json(*number) : Json();
}

QString trimmedText(const Json &object, const char *key)
{
    return JsonFields::text(object, key).value_or(QString()).trimmed();
}

// The trimmed real_name; else the trimmed username when it differs from the trimmed email.
QString displayName(const Json &user)
{
    // With real_name "  " and username " trader7 " the result is "trader7". A username equal to
    // the email gives an empty string, which callers take as no name to show.
    const QString realName = trimmedText(user, "real_name");
    if (!realName.isEmpty())
        return realName;
    const QString username = trimmedText(user, "username");
    if (!username.isEmpty() && username != trimmedText(user, "email"))
        return username;
    return {};
}

// What a successful login reply gives. Read whole before anything is applied, so that a reply
// with a member of the wrong type changes nothing.
struct LoginReply {
    // May be missing even in a successful reply; `login` then does not mark the user as logged in,
    // because it asks `_hasToken`.
    std::optional<QString> token;
    bool hasUser = false;
    std::optional<qint64> userId;
    std::optional<QString> email;
    QString realName;
    std::optional<QString> accountNumber;
    // Stays in force when the reply lists no accounts or the chosen one names no margin type.
    QString marginType = QStringLiteral("tier");
};

// Works only on a local `LoginReply`. A field error leaves through the exception, which `login`
// catches before it has touched the token or the user.
LoginReply readLoginReply(const Json &data, bool isDemo)
{
    LoginReply reply;
    reply.token = JsonFields::text(data, "token");
    if (const std::optional<Json> user = JsonFields::object(data, "user")) {
        reply.hasUser = true;
        reply.userId = JsonFields::integer(*user, "id");
        reply.email = JsonFields::text(*user, "email");
        // A missing email and an empty one are treated alike: the username stands in for it.
        if (!reply.email || reply.email->isEmpty())
            reply.email = JsonFields::text(*user, "username");
        reply.realName = displayName(*user);
    }
    const Json *accounts = JsonFields::find(data, "accounts");
    // Without an account list the account number stays none, and `login` then adds no entry to the
    // saved logins.
    if (!accounts || !accounts->is_array() || accounts->empty())
        return reply;
    const QString wanted = LoginSnapshot::wireAccountTypeOf(isDemo);
    // The first account is the fallback; the loop replaces it with the first one of the wanted
    // type. For types [X, W, W] with W wanted the second is taken, for [X, Y] the first.
    const Json *chosen = &accounts->front();
    for (const Json &account : *accounts) {
        if (JsonFields::text(account, "account_type") == wanted) {
            chosen = &account;
            break;
        }
    }
    if (!chosen->is_object())
        throw JsonFieldError("accounts");
    // The service may send the account number as JSON text or as a number; it is held as text from
    // here on, since the saved logins are looked up by it.
    reply.accountNumber = JsonFields::textOrNumber(*chosen, "account_number");
    reply.marginType = JsonFields::text(*chosen, "margin_type").value_or(QStringLiteral("tier"));
    return reply;
}

// A saved login whose token the file holds in protected form (not in clear, as older files did).
bool holdsProtectedToken(const Json &entry)
{
    // The type test must come before `get<std::string>`, which throws on a value that is not a
    // string.
    const Json *token = JsonFields::find(entry, "token");
    return token && token->is_string() &&
           SecretStore::isProtected(JsonText::fromStd(token->get<std::string>()));
}

// The text shown for a reply that is not a success: its message, else its error, else a default.
QString failureText(const Json &body)
{
    // An empty or non-text member counts as missing, so {"message": "", "error": "Locked"} shows
    // "Locked".
    for (const char *key : {"message", "error"}) {
        const Json *value = JsonFields::find(body, key);
        if (value && value->is_string() && !value->get<std::string>().empty())
            return JsonText::fromStd(value->get<std::string>());
    }
    return QStringLiteral("Login failed");
}

// The user of a token-check answer: data.user, else data itself when it looks like a user.
std::optional<Json> validatedUser(const Json &body)
{
    const Json *data = JsonFields::find(body, "data");
    if (!data || !data->is_object())
        return std::nullopt;
    // A `user` member that is not an object is passed over, and `data` itself is then tried.
    if (const Json *user = JsonFields::find(*data, "user"); user && user->is_object())
        return *user;
    if (data->contains("email") || data->contains("username") || data->contains("real_name"))
        return *data;
    return std::nullopt;
}

} // namespace

// ---- SavedSession

Json SavedSession::toJson(const std::optional<QString> &storedToken) const
{
    // The token is written from the argument, not from the member of the same name, so the clear
    // token does not reach the file through here.
    return Json{{"userId", userId},
                {"token", nullable(storedToken)},
                {"email", JsonText::toStd(email)},
                {"accountNumber", JsonText::toStd(accountNumber)},
                {"isDemo", isDemo},
                {"accountType", JsonText::toStd(accountType)},
                {"marginType", JsonText::toStd(marginType)},
                {"realName", JsonText::toStd(realName)}};
}

// Only userId and token are required; the other members fall back to the defaults below. An empty
// token passes here and is dropped by `_loadSessions` once it has been revealed.
std::optional<SavedSession> SavedSession::fromJson(const Json &json)
{
    if (!json.is_object())
        return std::nullopt;
    const std::optional<qint64> userId = JsonFields::integer(json, "userId");
    const std::optional<QString> token = JsonFields::text(json, "token");
    if (!userId || !token)
        return std::nullopt;
    SavedSession session;
    session.userId = *userId;
    session.token = *token;
    session.email = JsonFields::text(json, "email").value_or(QString());
    session.accountNumber = JsonFields::text(json, "accountNumber").value_or(QString());
    session.isDemo = JsonFields::boolean(json, "isDemo").value_or(true);
    session.accountType =
        JsonFields::text(json, "accountType").value_or(QStringLiteral("simulated"));
    session.marginType = JsonFields::text(json, "marginType").value_or(QStringLiteral("tier"));
    session.realName = JsonFields::text(json, "realName").value_or(QString());
    return session;
}

// ---- AuthService: construction and stores

AuthService::AuthService(QObject *parent, SecretStore *secrets, HeartbeatService *heartbeat)
    : QObject(parent), _secrets(secrets ? *secrets : SecretStore::instance()),
      _heartbeat(heartbeat ? *heartbeat : HeartbeatService::instance())
{
    // The coroutine runs at once up to its first suspension, so both file paths are set before the
    // constructor returns. A listener that connects later can ask `isRestored()`, in case the
    // signal has already gone out.
    _initStorage();
}

QString AuthService::_storagePath()
{
    return StoragePaths::fileOrDotFile(QStringLiteral("auth.json"),
                                       QStringLiteral(".pimo_auth.json"));
}

QString AuthService::_sessionsPath(const QString &authPath)
{
    QString path = authPath;
    // Only the file name's ending is swapped, so a prefix survives: "auth.json" gives
    // "sessions.json" and ".pimo_auth.json" gives ".pimo_sessions.json". The two files thus stay
    // in the same folder.
    path.remove(QStringLiteral("auth.json"));
    return path + QStringLiteral("sessions.json");
}

QCoro::Task<> AuthService::_initStorage()
{
    _authFile = _storagePath();
    _sessionsFile = _sessionsPath(_authFile);
    StoragePaths::ensureParentFolder(_authFile);
    // Before the stores are looked for: a link there that leads nowhere is seen by nothing else.
    PlainFile::keepLinkAside(_authFile);
    PlainFile::keepLinkAside(_sessionsFile);

    // The object can be destroyed while the coroutine is suspended. The guarded pointer lives in
    // the coroutine's own frame and turns null then, so it must be tested before any member is
    // used again.
    QPointer<AuthService> self(this);
    // Must come before the files are read, since their secrets are revealed through this store.
    co_await _secrets.open();
    if (!self)
        co_return;

    // A login may have completed while the store was opening. Its token is newer than the restore,
    // and reading auth.json now would overwrite the current fields.
    if (_isLoggedIn && _hasToken()) {
        _diagLog(QStringLiteral("_initStorage: login already active, skip auth.json restore"));
        _loadSessions();
    } else if (QFile::exists(_authFile)) {
        const bool outdated = _readAuthFile();
        // The stored account data is shown right away, but the user counts as logged in only after
        // `_validateToken` has run.
        _isLoggedIn = false;
        emit changed();
        _loadSessions();
        if (outdated)
            _save(); // an older file kept the password or token in clear or in an earlier form
        // Both are needed: the token to identify the login, the user id to build the request path.
        // The heartbeat starts before the check is answered; a rejection stops it again.
        if (_hasToken() && _userId) {
            _diagLog(QStringLiteral("Auto-login: validating token for userId=%1").arg(*_userId));
            _heartbeat.start(*_userId, *_token);
            co_await _validateToken();
            if (!self)
                co_return;
        }
    }
    // Set before the signal, so that a slot which asks `isRestored()` already gets true. This
    // point is reached without an auth.json as well.
    _restored = true;
    emit restored();
}

// The result does not say whether reading worked: true means that a secret was stored in an
// outdated form and the file should be rewritten. Failures are logged and give false, or what was
// found up to the bad member.
bool AuthService::_readAuthFile()
{
    const JsonFile::ReadResult read = JsonFile::read(_authFile);
    if (!read.ok() || !read.value.is_object()) {
        debugLine(QStringLiteral("Init storage failed: ") +
                  (read.ok() ? QStringLiteral("auth.json does not hold an object") : read.error));
        // A file that could be read but holds the wrong content is moved out of the way; one that
        // could not be read at all stays where it is.
        if (read.status != JsonFile::ReadResult::Status::Unreadable)
            JsonFile::setAside(_authFile);
        return false;
    }
    const Json &stored = read.value;
    // Kept before the members are taken apart, because `_storedSecret` falls back on these raw
    // values when a secret cannot be revealed or protected.
    _storedAuth = stored;
    bool outdated = false;
    // Separates two kinds of none: nothing stored leaves `unrevealed` false, while a stored value
    // that cannot be opened sets it to true. `_save` relies on this to write null in the first
    // case and keep the stored form in the second.
    const auto revealed = [&](const std::optional<QString> &value,
                              bool &unrevealed) -> std::optional<QString> {
        unrevealed = false;
        if (!value)
            return std::nullopt;
        const SecretStore::Revealed secret = _secrets.reveal(*value);
        outdated = outdated || secret.outdated;
        unrevealed = !secret.secret;
        return secret.secret;
    };
    try {
        // In file order, so that what was read before a bad member stays.
        _token = revealed(JsonFields::text(stored, "token"), _tokenUnrevealed);
        _userId = JsonFields::integer(stored, "userId");
        _email = JsonFields::text(stored, "email");
        _accountType = JsonFields::text(stored, "accountType");
        _accountNumber = JsonFields::text(stored, "accountNumber");
        _marginType = JsonFields::text(stored, "marginType").value_or(QStringLiteral("tier"));
        _isDemo = JsonFields::boolean(stored, "isDemo").value_or(true);
        _rememberPassword = JsonFields::boolean(stored, "rememberPassword").value_or(true);
        _password = revealed(JsonFields::text(stored, "password"), _passwordUnrevealed);
        // Clearing the flag matters as much as clearing the password: both say that there is
        // nothing to preserve.
        if (!_rememberPassword) {
            _password.reset();
            _passwordUnrevealed = false;
        }
    } catch (const std::exception &error) {
        debugLine(QStringLiteral("Init storage failed: ") + QString::fromUtf8(error.what()));
    }
    return outdated;
}

void AuthService::_loadSessions()
{
    if (!QFile::exists(_sessionsFile))
        return;
    const JsonFile::ReadResult read = JsonFile::read(_sessionsFile);
    if (!read.ok() || !read.value.is_array()) {
        debugLine(QStringLiteral("Load sessions failed: ") +
                  (read.ok() ? QStringLiteral("sessions.json does not hold a list") : read.error));
        if (read.status != JsonFile::ReadResult::Status::Unreadable)
            JsonFile::setAside(_sessionsFile);
        return;
    }
    // The three containers describe the same file and are emptied together, and only once the file
    // has proved to be a list. A failed read therefore leaves the list in memory as it was.
    _sessions.clear();
    _storedSessions.clear();
    _unrevealedSessions.clear();
    bool outdated = false;
    try {
        for (const Json &item : read.value) {
            std::optional<SavedSession> session = SavedSession::fromJson(item);
            if (!session)
                continue;
            const SecretStore::Revealed token = _secrets.reveal(session->token);
            if (!token.secret) {
                // Kept by another user or machine, or the keyring did not answer in time: the
                // login cannot be used in this run, and its entry stays as it is.
                _storedSessions.insert(session->accountNumber, item);
                // Listed apart from `_sessions`, so the user is not offered this login, yet
                // `_saveSessions` can write its entry back unchanged.
                _unrevealedSessions.append(session->accountNumber);
                continue;
            }
            // An empty token cannot sign anyone in, so such an entry is not taken into the list.
            if (token.secret->isEmpty())
                continue;
            outdated = outdated || token.outdated;
            session->token = *token.secret;
            // The raw entry is kept beside the revealed session, so that a later save can reuse it
            // if the token cannot be protected then.
            _storedSessions.insert(session->accountNumber, item);
            _sessions.append(*session);
        }
    } catch (const std::exception &error) {
        debugLine(QStringLiteral("Load sessions failed: ") + QString::fromUtf8(error.what()));
        // The next save would drop the items after the bad one; keep the file as it was.
        JsonFile::setAside(_sessionsFile);
    }
    // Rewrites the list with each usable token in the present protected form; entries that could
    // not be revealed go back as they were read.
    if (outdated)
        _saveSessions();
    emit changed();
}

void AuthService::_save()
{
    // The path is empty until the restore has started, and there is nowhere to write before that.
    if (_authFile.isEmpty())
        return;
    const std::optional<QString> storedToken = _storedSecret(_token, _tokenUnrevealed, "token");
    const std::optional<QString> storedPassword =
        _rememberPassword ? _storedSecret(_password, _passwordUnrevealed, "password")
                          : std::nullopt;
    const Json stored{{"token", nullable(storedToken)},
                      {"userId", nullable(_userId)},
                      {"email", nullable(_email)},
                      {"accountType", nullable(_accountType)},
                      {"accountNumber", nullable(_accountNumber)},
                      {"marginType", JsonText::toStd(_marginType.value_or(QStringLiteral("tier")))},
                      {"isDemo", _isDemo},
                      {"rememberPassword", _rememberPassword},
                      {"password", nullable(storedPassword)}};
    QString error;
    // `_storedAuth` follows the file, not the fields in memory: after a failed write it must go on
    // describing the older content that is still on disk.
    if (JsonFile::write(_authFile, stored, -1, &error))
        _storedAuth = stored;
    else
        debugLine(QStringLiteral("Save failed: ") + error);
}

// The stored form of a secret of auth.json. One this run cannot protect, or could not reveal,
// keeps what the file holds while the file stays with the same user; a secret cleared on
// purpose (sign-out, a password not to be remembered) is written as null.
std::optional<QString> AuthService::_storedSecret(const std::optional<QString> &secret,
                                                  bool unrevealed, const char *key) const
{
    // A secret in memory is protected afresh. If that fails, control drops to the stored form
    // below, as it does for a secret that could not be revealed.
    if (secret) {
        if (std::optional<QString> stored = _secrets.protect(*secret))
            return stored;
    } else if (!unrevealed) {
        return std::nullopt;
    }
    const Json *user = JsonFields::find(_storedAuth, "userId");
    // Ties the fallback to its owner. With user 7 in memory and 7 in the file the stored secret is
    // kept; with 8 in memory the result is none, so one user's secret is not saved under another's
    // id.
    if (!_userId || !user || *user != Json(*_userId))
        return std::nullopt;
    const Json *value = JsonFields::find(_storedAuth, key);
    if (!value || !value->is_string())
        return std::nullopt;
    const QString stored = JsonText::fromStd(value->get<std::string>());
    if (!SecretStore::isProtected(stored))
        return std::nullopt; // one kept in clear by an older version is not written again
    return stored;
}

void AuthService::_saveSessions()
{
    if (_sessionsFile.isEmpty())
        return;
    Json stored = Json::array();
    // Collects what is about to be written, by account number. It serves to skip duplicates below
    // and becomes the new `_storedSessions` once the write succeeds.
    QHash<QString, Json> entries;
    for (const SavedSession &session : std::as_const(_sessions)) {
        Json entry;
        // There are three outcomes for each login: a freshly protected token, else the entry
        // already on disk if its token is protected, else an entry with a null token. The clear
        // token is not written in any of them.
        if (const std::optional<QString> token = _secrets.protect(session.token))
            entry = session.toJson(token);
        else if (const auto kept = _storedSessions.constFind(session.accountNumber);
                 kept != _storedSessions.cend() && holdsProtectedToken(*kept))
            entry = *kept; // this token cannot be kept now: the saved one stays
        else
            entry = session.toJson(std::nullopt);
        stored.push_back(entry);
        entries.insert(session.accountNumber, entry);
    }
    for (const QString &account : std::as_const(_unrevealedSessions)) {
        // An account that has since been logged in anew is already in `entries` and must not
        // appear twice. With A and B in the list and B and C unrevealed, the file gets A, B, C.
        if (!entries.contains(account) && _storedSessions.contains(account)) {
            stored.push_back(_storedSessions.value(account));
            entries.insert(account, _storedSessions.value(account));
        }
    }
    QString error;
    // Replaced only after a successful write, so the fallback entries keep matching what the file
    // holds.
    if (JsonFile::write(_sessionsFile, stored, -1, &error))
        _storedSessions = entries;
    else
        debugLine(QStringLiteral("Save sessions failed: ") + error);
}

void AuthService::_diagLog(const QString &text) const
{
    // The log sits beside auth.json, so without that path there is no place for it.
    if (_authFile.isEmpty())
        return;
    Diagnostics::appendLog(QFileInfo(_authFile).dir().filePath(QStringLiteral("auth_debug.log")),
                           Diagnostics::Stamp::Milliseconds, text);
}

// ---- AuthService: operations

QCoro::Task<std::optional<QString>> AuthService::login(QString username, QString password,
                                                       bool isDemo, bool rememberPassword)
{
    // Only the user name is trimmed. Spaces in a password may be part of it, so it is sent as
    // typed.
    const QString name = username.trimmed();
    debugLine(name.isEmpty() ? QStringLiteral("Login attempt: accountNumber=null")
                             : QStringLiteral("Login attempt: username=") + name);
    _isDemo = isDemo;

    QPointer<AuthService> self(this);
    // Awaited here because the saves at the end of a successful login need the store to protect
    // the token and the password.
    co_await _secrets.open();
    const Json body{{"username", JsonText::toStd(name)},
                    {"password", JsonText::toStd(password)},
                    {"isDemo", isDemo}};
    HttpRequest request =
        ApiHostRequest::make("POST", QStringLiteral("/api/v1/auth/login"), {}, body);
    const HttpClient client = loginClient();
    const HttpReply reply = co_await client.send(std::move(request));
    // The parameters are taken by value and live in the coroutine frame, so they outlast the wait;
    // the members do not if the object was deleted.
    if (!self)
        co_return QStringLiteral("Login failed");

    // The transport outcome is settled first, since the status and body below mean something only
    // when a reply arrived. Each failure returns its own text and leaves the previous token and
    // user in place.
    switch (reply.failure) {
    case HttpFailure::None:
        break;
    case HttpFailure::Socket:
        co_return QStringLiteral("Network connection failed");
    case HttpFailure::Protocol:
        co_return QStringLiteral("Server connection timeout");
    case HttpFailure::Tls:
    case HttpFailure::Other:
    case HttpFailure::TooLarge:
        debugLine(QStringLiteral("Login error: ") + reply.error);
        co_return QStringLiteral("Login error: ") + reply.error;
    }
    if (reply.status == 401)
        co_return QStringLiteral("Invalid credentials");
    if (reply.status != 200)
        co_return QStringLiteral("Server error (%1)").arg(reply.status);

    // Parse failures name only what was wrong, never any part of the body.
    const Json answer = JsonText::parse(reply.body);
    if (!answer.is_object()) {
        debugLine(QStringLiteral("Login error: reply is not a JSON object"));
        co_return QStringLiteral("Login error: reply is not a JSON object");
    }
    const Json *success = JsonFields::find(answer, "success");
    const Json *data = JsonFields::find(answer, "data");
    // Only the JSON boolean true counts as success; 1 or "true" does not. Without `data` the reply
    // is treated as a refusal too.
    if (!success || *success != Json(true) || !data)
        co_return failureText(answer);

    LoginReply result;
    try {
        result = readLoginReply(*data, isDemo);
    } catch (const std::exception &error) {
        const QString text = QString::fromUtf8(error.what());
        debugLine(QStringLiteral("Login error: ") + text);
        co_return QStringLiteral("Login error: ") + text;
    }

    // The new token is never paired with the previous login's user.
    _token = result.token;
    // The secrets that could not be revealed belonged to the former login. Left set, these flags
    // would let `_storedSecret` look for the old stored form even when the new login has no such
    // secret.
    _tokenUnrevealed = false;
    _passwordUnrevealed = false;
    _userId.reset();
    _email.reset();
    _realName.reset();
    if (result.hasUser) {
        _userId = result.userId;
        _email = result.email;
        _realName = result.realName;
    }
    _accountNumber = result.accountNumber;
    _marginType = result.marginType;
    _accountType = isDemo ? QStringLiteral("demo") : QStringLiteral("real");
    _isLoggedIn = _hasToken();
    _rememberPassword = rememberPassword;
    _password = rememberPassword ? std::optional<QString>(password) : std::nullopt;

    // A saved login can be switched to only if it has a user, a token and an account number;
    // without one of them just the current login is updated.
    if (_userId && _hasToken() && _accountNumber) {
        // Keeps one entry per account: the old one goes and the new one is appended at the end.
        // What the file holds for the account is not forgotten, so `_saveSessions` can still fall
        // back on it.
        _removeSessionsOf(*_accountNumber);
        SavedSession session;
        session.userId = *_userId;
        session.token = *_token;
        session.email = _email.value_or(QString());
        session.accountNumber = *_accountNumber;
        session.isDemo = isDemo;
        session.accountType = *_accountType;
        session.marginType = result.marginType;
        session.realName = _realName.value_or(QString());
        _sessions.append(session);
        _saveSessions();
    }
    _save();
    _diagLog(QStringLiteral("LOGIN OK: userId=%1 isDemo=%2 saving to %3")
                 .arg(_userId ? QString::number(*_userId) : QStringLiteral("null"),
                      isDemo ? QStringLiteral("true") : QStringLiteral("false"), _authFile));
    _startHeartbeatIfSession();
    emit changed();
    co_return std::nullopt;
}

QCoro::Task<> AuthService::logout()
{
    // Stopped before the first wait, so that no heartbeat is sent for this login while the store
    // opens.
    _heartbeat.stop();
    QPointer<AuthService> self(this);
    co_await _secrets.open();
    if (!self)
        co_return;
    if (_accountNumber) {
        _forgetSessionsOf(*_accountNumber);
        _saveSessions();
    }
    // Logging out of one account moves on to the first remaining saved login. With A and B saved
    // and A current, B becomes current and the user stays signed in; the code below runs only when
    // the list is empty.
    if (!_sessions.isEmpty()) {
        _adopt(_sessions.first());
        _save();
        emit changed();
        _startHeartbeatIfSession();
        co_return;
    }
    _token.reset();
    _userId.reset();
    _email.reset();
    _realName.reset();
    _accountNumber.reset();
    _password.reset();
    // With the values reset and both flags false, `_storedSecret` gives none, so `_save` writes
    // null for the token and the password instead of preserving them.
    _tokenUnrevealed = false;
    _passwordUnrevealed = false;
    _isLoggedIn = false;
    _save();
    emit changed();
}

QCoro::Task<> AuthService::switchSession(QString accountNumber)
{
    const auto found = std::find_if(_sessions.cbegin(), _sessions.cend(), [&](const auto &s) {
        return s.accountNumber == accountNumber;
    });
    // An unknown account number changes nothing and emits no signal.
    if (found == _sessions.cend())
        co_return;
    // The copy is made before any wait. `found` must not be used after one, because another
    // operation may change the list in the meantime.
    _adopt(*found);
    _save();
    emit changed();
    if (!_hasToken() || !_userId)
        co_return;

    _heartbeat.start(*_userId, *_token);
    QPointer<AuthService> self(this);
    co_await _validateToken();
    if (!self)
        co_return;
    // A rejected token has been reset by now, so nothing matches. If another login became current
    // during the check, its token is normally in the list and the test is true.
    const bool tokenStillSaved =
        std::any_of(_sessions.cbegin(), _sessions.cend(),
                    [&](const auto &s) { return _token && s.token == *_token; });
    // Drops the saved login only after a rejection. When the service gave no answer,
    // `_validateToken` leaves `_isLoggedIn` true while there is a token, so a network fault does
    // not cost the user the entry.
    if (!_isLoggedIn && !tokenStillSaved) {
        _forgetSessionsOf(accountNumber);
        _saveSessions();
        _heartbeat.stop();
        emit changed();
    }
}

QCoro::Task<> AuthService::removeSession(QString accountNumber)
{
    _forgetSessionsOf(accountNumber);
    _saveSessions();
    // Removing the current account is also a sign-out. `logout` then adopts the next saved login,
    // or clears the fields if none is left.
    if (_accountNumber == accountNumber) {
        QPointer<AuthService> self(this);
        co_await logout();
        if (!self)
            co_return;
    }
    emit changed();
}

QCoro::Task<> AuthService::_validateToken()
{
    if (!_hasToken() || !_userId)
        co_return;
    // A copy, since the member can change while the request is under way; the answer speaks only
    // about this token.
    const QString startToken = *_token;
    _diagLog(QStringLiteral("_validateToken START: userId=%1").arg(*_userId));

    QPointer<AuthService> self(this);
    HttpRequest request =
        ApiHostRequest::make("GET", ApiHostRequest::userPath(*_userId), startToken);
    const HttpClient client = validationClient();
    const HttpReply reply = co_await client.send(std::move(request));
    if (!self)
        co_return;

    // True also when the token was cleared meanwhile, for instance by a logout. The answer is then
    // ignored, so a late 401 for an old token cannot end a newer login.
    const bool tokenChanged = _token != startToken;
    if (reply.received()) {
        _diagLog(QStringLiteral("_validateToken RESPONSE: %1").arg(reply.status));
        if (tokenChanged) {
            _diagLog(
                QStringLiteral("_validateToken: token changed during request (race protected)"));
            co_return;
        }
    } else {
        _diagLog(QStringLiteral("_validateToken ERROR: ") + reply.error);
        if (tokenChanged) {
            _diagLog(QStringLiteral("_validateToken: token changed during error (race protected)"));
            co_return;
        }
    }

    if (reply.received() && reply.status == 200) {
        _isLoggedIn = true;
        try {
            if (const std::optional<Json> user = validatedUser(JsonText::parse(reply.body))) {
                const QString email = trimmedText(*user, "email");
                // An empty value in the answer does not erase an email already known; the name
                // below is handled the same way.
                if (!email.isEmpty())
                    _email = email;
                const QString name = displayName(*user);
                if (!name.isEmpty()) {
                    _realName = name;
                    for (SavedSession &session : _sessions) {
                        // The account number is the usual match. User and token together find the
                        // entry when the current login has no matching account number.
                        if (session.accountNumber == _accountNumber ||
                            (session.userId == _userId && session.token == _token)) {
                            session.email = _email.value_or(session.email);
                            session.realName = name;
                            _saveSessions();
                            // Only the first matching entry is updated, and the loop ends once the
                            // list has been saved.
                            break;
                        }
                    }
                }
            }
        } catch (const std::exception &) {
            // An answer we cannot read still confirms the token.
        }
        _diagLog(QStringLiteral("_validateToken: 200 OK, isLoggedIn=true"));
    } else if (reply.received() && (reply.status == 401 || reply.status == 403)) {
        _diagLog(QStringLiteral("_validateToken: %1 - clearing session only (keep account info)")
                     .arg(reply.status));
        // Only what proves the login is dropped. The email, account number and remembered password
        // stay, and the entry in `_sessions` is left for `switchSession` to remove.
        _token.reset();
        _userId.reset();
        _isLoggedIn = false;
        _heartbeat.stop();
        _save();
    } else {
        // A passing server fault or no answer: the token was not rejected, so the login stays.
        if (reply.received())
            _diagLog(QStringLiteral("_validateToken: %1 - not a rejection, session kept")
                         .arg(reply.status));
        _isLoggedIn = _hasToken();
    }
    emit changed();
}

// ---- AuthService: helpers

void AuthService::_adopt(const SavedSession &session)
{
    _userId = session.userId;
    _token = session.token;
    _email = session.email;
    _realName = session.realName;
    _accountNumber = session.accountNumber;
    _accountType = session.accountType;
    _marginType = session.marginType;
    _isDemo = session.isDemo;
    _isLoggedIn = true;
    // The token now comes from the list, which holds revealed tokens only, so no older stored form
    // has to be preserved for it.
    _tokenUnrevealed = false;
}

void AuthService::_removeSessionsOf(const QString &accountNumber)
{
    _sessions.removeIf([&](const SavedSession &s) { return s.accountNumber == accountNumber; });
}

void AuthService::_forgetSessionsOf(const QString &accountNumber)
{
    _removeSessionsOf(accountNumber);
    // Both the raw entry and the unrevealed mark have to go: `_saveSessions` writes back an
    // account found in the two, and the removed login would return to the file.
    _storedSessions.remove(accountNumber);
    _unrevealedSessions.removeAll(accountNumber);
}

void AuthService::_startHeartbeatIfSession()
{
    // Both values are dereferenced in the call, so the test must cover the user id as well as the
    // token.
    if (_userId && _hasToken())
        _heartbeat.start(*_userId, *_token);
}
