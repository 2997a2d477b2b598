// The prompt for a sticky note's text, placed on the chart once the user confirms it.
#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QWidget;

namespace note_prompt {

// A modal dialog with one text field; answers the text, trimmed, after "ok", and none after
// "cancel" or a click beside it.
QCoro::Task<std::optional<QString>> promptNoteText(QWidget *context,
                                                   std::function<QString(const QString &)> t);

} // namespace note_prompt
