// Login, the user record (token validation and heartbeat), and a control route that revokes
// tokens. The user's time zone is served with the trading routes.
#include "routes.h"

namespace {

// The user of the path's {id} when the request's Bearer token belongs to that user.
DoubleUser *authorizedUser(AuthBook &book, const DoubleRequest &request, const RouteParams &params)
{
    // A missing or non-numeric id leaves ok false, and the token is then not looked at. The caller
    // gets null for a bad id, a refused token and an unknown user alike.
    bool ok = false;
    const qint64 id = params.value(QStringLiteral("id")).toLongLong(&ok);
    if (!ok || !book.authorize(request.header("authorization"), id))
        return nullptr;
    return book.findById(id);
}

DoubleResponse unauthorized()
{
    // One answer serves every null from authorizedUser, so a client cannot tell the causes apart.
    return DoubleResponse::error(401, QStringLiteral("token invalid"));
}

DoubleResponse login(AuthBook &book, const DoubleRequest &request)
{
    // The shape is checked before the fields are read, because indexing a constant JSON object
    // requires the key to exist.
    const Json body = request.json();
    if (!body.is_object() || !body.contains("username") || !body.contains("password"))
        return DoubleResponse::error(400, QStringLiteral("username and password required"));
    const QString username = JsonText::textOf(body["username"]);
    const DoubleUser *user = book.findByLogin(username);
    // An unknown name and a wrong password give the same 401 answer. The null test must come
    // first, as the second half reads the user's password.
    if (!user || JsonText::textOf(body["password"]) != user->password)
        return DoubleResponse::json(Json{{"success", false}, {"message", "账号或密码错误"}}, 401);
    // Each successful login asks the book for a token, and the user record and accounts travel in
    // the same answer, so a client needs no second request for them.
    const Json data{{"token", JsonText::toStd(book.issueToken(user->id))},
                    {"user", AuthBook::userJson(*user)},
                    {"accounts", user->accounts}};
    return DoubleResponse::json(Json{{"success", true}, {"data", data}});
}

} // namespace

void addAuthRoutes(RouteContext &context)
{
    // The handlers hold a reference to the book itself, not to the context, so the context may go
    // away after registration but the state must outlive the routes.
    AuthBook &book = context.state.auth;
    context.routes.add("POST", QStringLiteral("/api/v1/auth/login"),
                       [&book](const DoubleRequest &request, const RouteParams &) {
                           return login(book, request);
                       });
    context.routes.add("GET", QStringLiteral("/api/v1/users/{id}"),
                       [&book](const DoubleRequest &request, const RouteParams &params) {
                           // The id in the path and the Bearer token are checked together, so a
                           // token refused for that id never reaches the user record.
                           DoubleUser *user = authorizedUser(book, request, params);
                           if (!user)
                               return unauthorized();
                           return DoubleResponse::json(Json{
                               {"success", true}, {"data", {{"user", AuthBook::userJson(*user)}}}});
                       });

    // {"token": t} revokes one token, {} every token.
    context.routes.add("POST", QStringLiteral("/_double/auth/revoke"),
                       [&book](const DoubleRequest &request, const RouteParams &) {
                           const Json body = request.json();
                           // A body that is not an object, or has no token field, is treated like
                           // {}.
                           const QString token = body.is_object() && body.contains("token")
                                                     ? JsonText::textOf(body["token"])
                                                     : QString();
                           return DoubleResponse::json(Json{
                               {"success", true}, {"data", {{"revoked", book.revoke(token)}}}});
                       });
}
