// The help dialog: its sections in the current language, keys where a language lacks the texts,
// and a redraw when the language changes while it is open.
#include "services/desktop/language_service.h"
#include "test_env.h"
#include "view_shot.h"
#include "widgets/shell/help_dialog.h"
#include "widgets/shell/menu_actions.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

// Opens the help dialog on a plain window and compares the section lists it reports with fixed
// texts. Every test runs on its own application data, language service and window, built in init()
// and torn down in cleanup(). A test picks a locale, or keeps the starting one, then calls open()
// and reads shownSections(), where each section is a list with its heading first and its lines
// after it.
class TestHelpDialog : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void showsSectionsInOrder();
    void languageWithoutTextsShowsKeys();
    void followsLanguageWhileOpen();
    void closeButtonCloses();

private:
    HelpDialog *open();

    std::unique_ptr<TempAppData> _appData;
    std::unique_ptr<LanguageService> _language;
    std::unique_ptr<QWidget> _window;
};

// The data folder is made before the language service, so a language stored by one test does not
// carry over to the next.
void TestHelpDialog::init()
{
    _appData = std::make_unique<TempAppData>();
    _language = std::make_unique<LanguageService>();
    _window = std::make_unique<QWidget>();
    _window->resize(900, 700);
    _window->show();
}

// Reverse order of init(): the window and its dialog go while the language service still exists.
void TestHelpDialog::cleanup()
{
    _window.reset();
    _language.reset();
    _appData.reset();
}

// Returns null both when no dialog was created and when it is not exposed in time, so callers
// check the result before use.
HelpDialog *TestHelpDialog::open()
{
    showHelpDialog(_window.get());
    auto *dialog = _window->findChild<HelpDialog *>();
    if (dialog && !QTest::qWaitForWindowExposed(dialog))
        return nullptr;
    return dialog;
}

void TestHelpDialog::showsSectionsInOrder()
{
    _language->setLocale("en");
    HelpDialog *dialog = open();
    QVERIFY(dialog && dialog->isVisible());
    const QList<QStringList> sections = dialog->shownSections();
    QCOMPARE(sections.size(), 8);
    QCOMPARE(sections.at(0).first(), QString("Overview"));
    QCOMPARE(sections.at(1).at(1),
             QString("Log in / Log out \u2014 Sign in to your account or sign out"));
    QCOMPARE(sections.at(1).at(3), QString("Save (Ctrl+S) \u2014 Save the chart configuration"));
    QCOMPARE(
        sections.at(3).at(2),
        QString("Object / Channel / Fibonacci \u2014 Draw lines, channels and Fibonacci levels"));
    // The heading counts too: 15 entries are one heading and 14 lines, which makes index 14 the
    // last line.
    QCOMPARE(sections.at(7).size(), 15);
    QCOMPARE(sections.at(7).at(1), QString("Ctrl+S \u2014 Save"));
    QCOMPARE(sections.at(7).at(14), QString("Alt+F4 \u2014 Exit"));
    QCOMPARE(dialog->findChild<QPushButton *>("closeButton")->text(), QString("Close"));
    saveShot(dialog, QStringLiteral("help_dialog"));
}

void TestHelpDialog::languageWithoutTextsShowsKeys()
{
    // Every offered language has its texts; a stored code of another one has none.
    _language->setLocale("fr");
    HelpDialog *dialog = open();
    QVERIFY(dialog);
    const QList<QStringList> sections = dialog->shownSections();
    QCOMPARE(sections.at(0), QStringList({"help_overview", "help_overview_1", "help_overview_2"}));
    // Only the translated parts fall back to their keys; the shortcut in brackets and the dash
    // stay.
    QCOMPARE(sections.at(4).at(2), QString("refresh (F5) \u2014 help_refresh_desc"));
    QCOMPARE(sections.at(7).at(8), QString("F1 \u2014 help"));
}

void TestHelpDialog::followsLanguageWhileOpen()
{
    // No locale is set before opening, so the first check relies on Chinese being the starting
    // language.
    HelpDialog *dialog = open();
    QVERIFY(dialog);
    QCOMPARE(dialog->shownSections().at(0).first(), QString("概述"));
    _language->setLocale("en");
    QCOMPARE(dialog->shownSections().at(0).first(), QString("Overview"));
    QCOMPARE(dialog->findChild<QPushButton *>("closeButton")->text(), QString("Close"));
}

void TestHelpDialog::closeButtonCloses()
{
    // The QPointer turns null only when the dialog is destroyed, so merely hiding it would fail
    // the test.
    QPointer<HelpDialog> dialog = open();
    QVERIFY(dialog);
    QTest::mouseClick(dialog->findChild<QPushButton *>("closeButton"), Qt::LeftButton);
    QTRY_VERIFY(!dialog);
}

QTEST_MAIN(TestHelpDialog)
#include "tst_help_dialog.moc"
