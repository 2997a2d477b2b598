// What the stores could not do reaches the user: a notice over the window and the journal.
#include "base/json_file.h"
#include "file_size_limit.h"
#include "screens/store_notices.h"
#include "services/account/terminal_log_bridge.h"
#include "services/automation/grid_store.h"
#include "services/automation/trigger_engine.h"
#include "services/desktop/language_service.h"
#include "test_env.h"

#include <QDir>
#include <QLabel>
#include <QTest>

#include <memory>

// init and cleanup give each test its own data directory, the English texts and an empty journal
// list. The window is left to the test, because the moment it opens matters: two tests open it
// before the stores fail, one opens it afterwards, and the text test needs no window.
class TestStoreNotices : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void fullDiskIsToldOnce();
    void unreadRecordsOfBothEnginesAreOneNotice();
    void whatHappenedBeforeTheWindowIsShownWithIt();
    void pathsKeepTheirOrderInRightToLeftText_data();
    void pathsKeepTheirOrderInRightToLeftText();

private:
    void _openWindow();
    QString _noticeText() const;

    std::unique_ptr<TempAppData> _appData;
    std::unique_ptr<LanguageService> _language;
    std::unique_ptr<QWidget> _window;
    // Serves only as the key under which the journal sink is added and later removed.
    QObject _journalOwner;
    QStringList _journal;
};

void TestStoreNotices::init()
{
    _appData = std::make_unique<TempAppData>();
    _language = std::make_unique<LanguageService>();
    _language->setLocale(QStringLiteral("en"));
    _journal.clear();
    // The sink writes to _journal through this, so cleanup has to take it out again with the same
    // owner.
    TerminalLogBridge::addSink(&_journalOwner,
                               [this](const QString &text, bool) { _journal << text; });
}

void TestStoreNotices::cleanup()
{
    TerminalLogBridge::removeSink(&_journalOwner);
    // The window goes before the language service, because the lookup function handed to
    // StoreNotices keeps a bare pointer to that service.
    _window.reset();
    _language.reset();
    _appData.reset();
}

void TestStoreNotices::_openWindow()
{
    _window = std::make_unique<QWidget>();
    _window->resize(900, 600);
    LanguageService *language = _language.get();
    new StoreNotices(_window.get(), [language](const QString &key) { return language->t(key); });
    _window->show();
    QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
}

// Gives an empty string while no notice is up, so that the QTRY checks can go on asking until one
// appears.
QString TestStoreNotices::_noticeText() const
{
    const QLabel *notice = currentNotice(_window.get());
    return notice ? notice->text() : QString();
}

// A small save succeeds first, so there is a good file to compare with. Two larger saves then fail
// in a row, and the user must hear of it once while the file keeps its earlier bytes.
void TestStoreNotices::fullDiskIsToldOnce()
{
    _openWindow();
    GridStore store;
    QVERIFY(store.save({GridSession(QStringLiteral("g1"), 5)}));
    const QByteArray before = readFile(store.path());
    GridSession big(QStringLiteral("g2"), 5);
    // 200 * 1024 characters make 204800 bytes in the file, well over the limit of 64 * 1024 =
    // 65536, while the first save with its one short session fits.
    big.note = QString(200 * 1024, QLatin1Char('x'));
    {
        // The limit holds only inside this block, so the checks and the cleanup after it work with
        // files as usual.
        FileSizeLimit limit(64 * 1024);
        // Each call swallows a single message and the test fails if that message does not come, so
        // the two failing saves need two calls.
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^\\[GridEngine\\] save failed: "));
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^\\[GridEngine\\] save failed: "));
        QVERIFY(!store.save({GridSession(QStringLiteral("g1"), 5), big}));
        QVERIFY(!store.save({GridSession(QStringLiteral("g1"), 5), big}));
    }
    QCOMPARE(readFile(store.path()), before);
    QTRY_VERIFY(_noticeText().startsWith(QStringLiteral("grid_sessions.json could not be saved")));
    QCOMPARE(_noticeText().count(QStringLiteral("could not be saved")), 1);
    QCOMPARE(_journal.filter(QStringLiteral("grid_sessions.json could not be saved")).size(), 1);
    // The journal carries the same wording as the notice.
    QCOMPARE(_journal.filter(QStringLiteral("could not be saved")).first(), _noticeText());
}

// Of the three grid sessions only g2 is bad, its step being text, so two load and the notice
// counts 1. Both conditional orders have lots that are no number, so that line counts 2. The two
// reports must end up in one notice, a line each, in the order in which the stores were loaded.
void TestStoreNotices::unreadRecordsOfBothEnginesAreOneNotice()
{
    _openWindow();
    GridStore grids;
    writeFile(grids.path(), R"([{"id":"g1"},{"id":"g2","step":"wide"},{"id":"g3"}])");
    const QString orders = _appData->zolnFile(QStringLiteral("conditional_orders.json"));
    writeFile(orders, R"([{"id":"p1","lots":"many"},{"id":"p2","lots":[]}])");
    TriggerEngine engine(orders);

    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^\\[GridEngine\\] load failed: "));
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^\\[TriggerEngine\\] load failed: "));
    QCOMPARE(grids.load().sessions.value().size(), 2);
    engine.load();

    const QString gridLine = QStringLiteral("Grid sessions that could not be read: 1. The file as "
                                            "it was is kept as %1.")
                                 .arg(QDir::toNativeSeparators(grids.path() + ".bad"));
    const QString orderLine = QStringLiteral("Conditional orders that could not be read: 2. The "
                                             "file as it was is kept as %1.")
                                  .arg(QDir::toNativeSeparators(orders + ".bad"));
    QTRY_COMPARE(_noticeText(), gridLine + QLatin1Char('\n') + orderLine);
    QVERIFY(_journal.contains(gridLine));
    QVERIFY(_journal.contains(orderLine));
}

void TestStoreNotices::whatHappenedBeforeTheWindowIsShownWithIt()
{
    // The file is damaged and set aside while no window exists yet, so the report has to wait
    // somewhere until StoreNotices is created.
    const QString theme = _appData->zolnFile(QStringLiteral("theme.json"));
    writeFile(theme, "{\"isDark\":");
    QVERIFY(!JsonFile::setAside(theme).isEmpty());
    _openWindow();
    const QString line = QStringLiteral("theme.json could not be read. It is kept as %1; the "
                                        "terminal goes on without it.")
                             .arg(QDir::toNativeSeparators(theme + ".bad"));
    QTRY_COMPARE(_noticeText(), line);
    QVERIFY(_journal.contains(line));
}

void TestStoreNotices::pathsKeepTheirOrderInRightToLeftText_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("isolated");
    QTest::newRow("Arabic") << "ar" << true;
    QTest::newRow("English") << "en" << false;
    QTest::newRow("Chinese") << "zh_CN" << false;
}

// The alert is filled in by hand and turned into text directly, so neither a damaged file nor a
// window is needed.
void TestStoreNotices::pathsKeepTheirOrderInRightToLeftText()
{
    QFETCH(QString, language);
    QFETCH(bool, isolated);
    _language->setLocale(language);
    StoreAlerts::Alert alert;
    alert.kind = StoreAlerts::Alert::Kind::RecordsUnread;
    alert.path = _appData->zolnFile(QStringLiteral("grid_sessions.json"));
    alert.keptAt = alert.path + QStringLiteral(".bad");
    alert.count = 2;
    alert.textKey = QStringLiteral("grid_sessions_unread");
    LanguageService *service = _language.get();
    const QString line =
        StoreNotices::text(alert, [service](const QString &key) { return service->t(key); });
    const QString path = QDir::toNativeSeparators(alert.keptAt);
    // Without an isolate the bidirectional order moves the path's leading "/" to its end.
    QVERIFY(line.contains(isolated ? QChar(0x2066) + path + QChar(0x2069) : path));
    // Left-to-right languages must get the bare path without the isolate characters (U+2066 opens
    // one, U+2069 closes it), so that a path copied from the notice holds nothing invisible.
    QCOMPARE(line.contains(QChar(0x2066)), isolated);
    QVERIFY(line.contains(QLatin1Char('2')));
}

QTEST_MAIN(TestStoreNotices)
#include "tst_store_notices.moc"
