// The detail of one news item or announcement: title, time and source, and the whole text, all
// shown as plain text.
#pragma once

#include "base/json.h"
#include "ui/modal_dialog.h"
#include "widgets/terminal/records/terminal_records.h"

namespace news_detail_dialog {
// Opens the dialog over `context`'s window and returns at once.
ModalDialog *showNewsDetailDialog(QWidget *context, const Json &item, const Translate &t);
} // namespace news_detail_dialog
