/*
 * Defines the shared UI values with what they hold until first written.
 */
#include "base/app_globals.h"

bool upIsRed = false;
bool isDarkUi = true;
bool authDialogOpen = false;
QPointer<QWidget> navigatorKey;
QDateTime lastPriceUpdate;
bool priceFetchFailed = false;
