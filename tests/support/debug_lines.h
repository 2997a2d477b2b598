// The debug lines of one writer ("[Writer] text") while the object lives; they still reach the
// previous handler.
#pragma once

#include <QStringList>
#include <QtGlobal>

class DebugLines {
public:
    explicit DebugLines(const QString &writer)
    {
        prefix = QStringLiteral("[%1]").arg(writer);
        lines.clear();
        previous = qInstallMessageHandler(record);
    }
    ~DebugLines() { qInstallMessageHandler(previous); }
    DebugLines(const DebugLines &) = delete;
    DebugLines &operator=(const DebugLines &) = delete;

    int count(const QString &part) const { return int(lines.filter(part).size()); }

    static inline QStringList lines;

private:
    static void record(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        if (text.startsWith(prefix))
            lines << text;
        previous(type, context, text);
    }
    static inline QString prefix;
    static inline QtMessageHandler previous = nullptr;
};
