// Stand-ins for the main window's neighbours in view tests: a login store and stream whose state
// the test sets, and a chart area state that records every operation.
#pragma once

#include "services/session/shell_session.h"
#include "widgets/chart/chart_area_state.h"

#include <QStringList>

// A login store and stream held in public fields, which the getters return as they stand. Writing
// a field directly emits no signal, so a test that expects the view to react must use the methods
// or emit the signal itself.
class FakeSession : public ShellSession {
    Q_OBJECT
public:
    using ShellSession::ShellSession;

    LoginSnapshot state;
    QString keptPassword; // what the login store remembers
    bool connected = false;
    QList<SavedSession> saved;
    QStringList calls; // "connect:<userId>", "disconnect",
                       // "signIn:<user>|<password>|<demo>|<remember>", "signOut",
                       // "switchSession:<account>", "removeSession:<account>"
    // What the next sign-in answers: none signs in (state.isLoggedIn becomes `grantsToken`).
    std::optional<QString> signInAnswer;
    // Read only when signInAnswer is empty. False gives a sign-in that reports no error and yet
    // leaves the user signed out.
    bool grantsToken = true;
    bool holdSignIn = false; // the sign-in waits until release() is called

    LoginSnapshot login() const override { return state; }
    QString rememberedPassword() const override { return keptPassword; }
    QCoro::Task<std::optional<QString>> signIn(QString username, QString password, bool isDemo,
                                               bool rememberPassword) override;
    void signOut() override;
    QList<SavedSession> sessions() const override { return saved; }
    void switchSession(const QString &accountNumber) override;
    void removeSession(const QString &accountNumber) override;
    bool streamConnected() const override { return connected; }
    void connectStream(std::optional<qint64> userId) override;
    void disconnectStream() override;

    // Without a token the login gets a made-up one that the double refuses.
    void setSignedIn(qint64 userId, const QString &account, bool demo = true,
                     const QString &token = {});
    // Emits loginChanged even when nobody was signed in; isDemo keeps its last value.
    void setSignedOut();
    // Wakes a sign-in that is already waiting. A release before signIn() is lost, and holdSignIn
    // stays set, so the next sign-in waits again.
    void release() { emit released(); }

signals:
    void released();
};

// Operations only append to `calls`; apart from the chart properties they change nothing, and the
// getters answer fixed values. A test therefore checks which operations a view asked for, not
// their effect.
class FakeChart : public QObject, public ChartAreaState {
    Q_OBJECT
public:
    QStringList calls; // "operation" or "operation:argument"

    void openSymbol(const QString &s) override { calls << "openSymbol:" + s; }
    void switchSymbol(const QString &s) override { calls << "switchSymbol:" + s; }
    void switchPeriod(const QString &p) override { calls << "switchPeriod:" + p; }
    void _showNewChartDialog() override { calls << "_showNewChartDialog"; }
    // Stays XAUUSD even after switchSymbol("EURUSD"), which shows up only in `calls`.
    QString activeSymbol() const override { return "XAUUSD"; }
    QString activePeriod() const override { return "M5"; }
    void showIndicatorByCode(const QString &c) override { calls << "showIndicatorByCode:" + c; }
    // Only the fact of the call is noted, not which indicator was passed.
    void addIndicator(const IndicatorDef &) override { calls << "addIndicator"; }
    void setDrawTool(const QString &t) override { calls << "setDrawTool:" + t; }
    void zoomIn() override { calls << "zoomIn"; }
    void zoomOut() override { calls << "zoomOut"; }
    void toggleVolume() override { calls << "toggleVolume"; }
    void toggleGrid() override { calls << "toggleGrid"; }
    void toggleCrosshair() override { calls << "toggleCrosshair"; }
    void toggleChartShift() override { calls << "toggleChartShift"; }
    void toggleAutoScroll() override { calls << "toggleAutoScroll"; }
    // The four switches answer a fixed mix of on and off, so a view can be checked in both states;
    // the toggles above do not flip them.
    bool showVolume() const override { return false; }
    bool showGrid() const override { return true; }
    bool chartShift() const override { return false; }
    bool autoScroll() const override { return true; }
    ChartProperties chartProperties() const override { return properties; }
    // The one operation that stores its argument: `calls` gets the bare name, and the values are
    // read back from `properties`.
    void setChartProperties(const ChartProperties &p) override
    {
        calls << "setChartProperties";
        properties = p;
    }
    ChartProperties properties;
    // A QCoro task starts running when it is called, so the entry is there even before anyone
    // awaits the result.
    QCoro::Task<> refreshCandles() override
    {
        calls << "refreshCandles";
        co_return;
    }
    Json getChartData() const override { return Json::object(); }
    // The comma expression notes the call first and then answers an empty text; the template
    // itself is not kept.
    QString applyTemplate(const Json &) override { return calls << "applyTemplate", QString(); }
    Json exportWorkspaceState() const override { return Json::object(); }
    // Leaves no entry in `calls`, unlike applyTemplate().
    QCoro::Task<QString> loadWorkspaceState(Json) override { co_return QString(); }
    void saveChart() override { calls << "saveChart"; }
    std::optional<QString> exportChartPng() override
    {
        calls << "exportChartPng";
        return exportPath;
    }
    // Empty until a test sets it, so an export answers no path by default. No picture is written
    // either way.
    std::optional<QString> exportPath;
};
