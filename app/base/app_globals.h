// Process-wide values that views and services read; all touched on the UI thread only.
#pragma once

#include <QDateTime>
#include <QPointer>
#include <QWidget>

// Rising prices are drawn red and falling ones green (setting candleUpRed).
extern bool upIsRed;

// Views choose their dark or light colours from this; the root copies it from the theme service
// before any view below it is rebuilt.
extern bool isDarkUi;

// One login dialog at a time for the expired-login handler.
extern bool authDialogOpen;

// The main window once it exists: the view context of the expired-login handler.
extern QPointer<QWidget> navigatorKey;

// The local time of the last quote-list poll that completed (null before the first); written by
// the market watch, read by the status bar.
extern QDateTime lastPriceUpdate;

// The last quote-list poll raised an error (malformed product or price data).
extern bool priceFetchFailed;
