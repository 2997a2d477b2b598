// Timed notices: a short line of text over the bottom of a window that goes away by itself.
#pragma once

#include <QString>

class QLabel;
class QWidget;

enum class NoticeKind {
    Plain,   // the theme's own notice colours
    Success, // the rising colour
    Accent,  // the accent colour (a change the service accepted)
    Failure, // the falling colour (also refused values)
    Warning, // orange: something the user still has to do
    // The colours of a side, whatever the outcome: a buy rises, a sell falls.
    Rising = Success,
    Falling = Failure,
};

namespace Notice {
// The toolkit's default length, used when a caller gives no length.
inline constexpr int defaultSeconds = 4;
} // namespace Notice

// Shows `text` as plain text over the bottom of `context`'s window for `seconds` (1, 2, 3, or 0 for
// the default length). A newer notice on the same window replaces the one on display. Answers the
// label, for tests; nothing is shown without a context.
QLabel *showNotice(QWidget *context, const QString &text, NoticeKind kind = NoticeKind::Plain,
                   int seconds = 0);

// The notice on display in `context`'s window, or nullptr.
QLabel *currentNotice(QWidget *context);

namespace Notice {
// Notices of `widget`'s window stand above it while it is shown (a bar of figures the user reads
// while the notice is up).
void keepClear(QWidget *widget);
} // namespace Notice
