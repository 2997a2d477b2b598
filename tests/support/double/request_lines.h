// The double's request log as "METHOD target" lines, for tests that look at the order in which
// requests reached it, and a mark the test sends itself: whatever the application sent before
// the marks reached the double before them, so the lines up to the marks show what had its chance.
#pragma once

#include "service_double.h"

#include <QRegularExpression>
#include <QStringList>

// One entry of the log as "METHOD target".
inline QString requestLine(const Json &entry)
{
    return JsonText::fromStd(entry.value("method", "")) + QLatin1Char(' ') +
           JsonText::fromStd(entry.value("target", ""));
}

// The log, oldest first.
inline QStringList requestLines(ServiceDouble &service)
{
    QStringList lines;
    for (const Json &entry : service.requests())
        lines << requestLine(entry);
    return lines;
}

// The log's entries up to the second of two marks sent now, one after the other's answer, to a
// path without a route (the double logs it and answers 404); the marks themselves left out. Each
// request goes out on a connection of its own, so one sent a moment earlier may still arrive after
// the first mark; the first mark's round trip is the time it has. The marks carry a body, as the
// slowest requests do.
inline Json requestsUpToNow(ServiceDouble &service)
{
    static int marks = 0;
    QString mark;
    for (int i = 0; i < 2; ++i) {
        mark = QStringLiteral("/test-mark/%1").arg(++marks);
        service.control("PUT", mark, Json{{"mark", i}});
    }
    Json entries = Json::array();
    for (const Json &entry : service.requests()) {
        const QString line = requestLine(entry);
        if (line == QStringLiteral("PUT ") + mark)
            break;
        if (!line.startsWith(QStringLiteral("PUT /test-mark/")))
            entries.push_back(entry);
    }
    return entries;
}

// The same as "METHOD target" lines.
inline QStringList requestLinesUpToNow(ServiceDouble &service)
{
    QStringList lines;
    for (const Json &entry : requestsUpToNow(service))
        lines << requestLine(entry);
    return lines;
}

// True when a line holding `later` comes after the last line holding `earlier`.
inline bool cameAfter(const QStringList &lines, const QString &later, const QString &earlier)
{
    qsizetype last = -1;
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (lines[i].contains(earlier))
            last = i;
    return last >= 0 && !lines.mid(last + 1).filter(later).isEmpty();
}
