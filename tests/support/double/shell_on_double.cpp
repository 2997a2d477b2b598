/*
 * Builds the main window on the given services and hands it over only once it is exposed and
 * wired; the caller must delete it.
 */
#include "shell_on_double.h"

#include "screens/app_shell.h"
#include "services/session/quote_hub.h"
#include "widgets/market/market_watch.h"

#include <QSignalSpy>
#include <QTest>

AppShell *startShellOnDouble(ShellSession &session, LanguageService &language, ThemeService &theme)
{
    auto *shell = new AppShell(session, language, theme);
    // The spy is attached before show(), so a servicesWired emitted during the wait for exposure
    // is already counted and not waited for again.
    QSignalSpy wired(shell, &AppShell::servicesWired);
    shell->resize(1280, 720);
    shell->show();
    if (!QTest::qWaitForWindowExposed(shell) || (wired.isEmpty() && !wired.wait(10000))) {
        delete shell;
        return nullptr;
    }
    // The quote list's pace and the hub's, shortened alike.
    if (auto *watch = shell->findChild<MarketWatch *>())
        watch->poller().setIntervalsForTests(1000, 1200);
    QuoteHub::instance().setWatchIntervalForTests(1000);
    shell->activateWindow();
    shell->setFocus();
    return shell;
}
