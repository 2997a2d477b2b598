/*
 * Splits each pattern once when it is added, then compares a request with every route and keeps
 * the best score. The order of adding matters only between routes with equal scores.
 */
#include "route_table.h"

namespace {

// Also true for "{*name}", so match has to test isRest first.
bool isCapture(const QString &part)
{
    return part.startsWith(QLatin1Char('{')) && part.endsWith(QLatin1Char('}'));
}

bool isRest(const QString &part)
{
    return part.startsWith(QLatin1String("{*"));
}

QString nameOf(const QString &part)
{
    // "{id}" gives "id" and "{*path}" gives "path".
    return part.mid(isRest(part) ? 2 : 1).chopped(1);
}

} // namespace

void RouteTable::add(const QByteArray &method, const QString &pattern, RouteHandler handler)
{
    _routes.push_back(
        {method, pattern, pattern.split(QLatin1Char('/'), Qt::SkipEmptyParts), std::move(handler)});
}

std::optional<RouteTable::Match> RouteTable::match(const QByteArray &method,
                                                   const QStringList &segments) const
{
    std::optional<Match> best;
    // Starts below zero because a route for every method without literals scores 0 and must still
    // be able to win.
    int bestScore = -1;
    for (const Route &route : _routes) {
        if (route.method != "*" && route.method != method) continue;
        RouteParams params;
        int literals = 0;
        bool matched = true;
        qsizetype i = 0;
        for (; i < route.parts.size(); ++i) {
            const QString &part = route.parts[i];
            if (isRest(part)) {
                // The rest may be empty. Setting i to the segment count lets the length check
                // after the loop pass.
                params.insert(nameOf(part), segments.mid(i).join(QLatin1Char('/')));
                i = segments.size();
                break;
            }
            if (i >= segments.size()) {
                matched = false;
                break;
            }
            if (isCapture(part)) {
                params.insert(nameOf(part), segments[i]);
            } else if (part == segments[i]) {
                ++literals;
            } else {
                matched = false;
                break;
            }
        }
        if (!matched || i != segments.size()) continue;
        // A route for one method beats one for every method with the same literals.
        const int score = literals * 2 + (route.method == "*" ? 0 : 1);
        // One more literal outweighs a named method: two literals under "*" score 4, one under GET
        // scores 3. On a tie the route added first stays.
        if (score > bestScore) {
            bestScore = score;
            // The handler pointer refers into the route vector, so adding a route afterwards can
            // leave it dangling.
            best = Match{route.pattern, params, &route.handler};
        }
    }
    return best;
}
