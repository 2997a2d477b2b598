// The five panels of the settings dialog and the controls they share. A panel keeps its state in
// members and rebuilds its content from it after every change and when the language changes.
#pragma once

#include "base/json.h"
#include "services/trade/service_probe.h"

#include <QHash>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace SettingsControls {
QWidget *sectionTitle(const QString &text);       // 14 px semi-bold, main text colour
QWidget *label(const QString &text, int px = 11); // grey
QLineEdit *field(const QString &text, const QString &hint);
// The label at the left and a switch at the right; `onChange` gets the new value.
QWidget *switchRow(const QString &label, bool value, std::function<void(bool)> onChange,
                   const QString &name = {});

// Writes the keys into settings.json as one read-modify-write step; false when nothing could be
// written (the panel then says so).
bool store(const Json &values);
} // namespace SettingsControls

class SettingsPanel : public QWidget {
    Q_OBJECT
public:
    explicit SettingsPanel(QWidget *parent = nullptr);

protected:
    // Rebuilds the content from the state; safe to call from a handler of the old content.
    void rebuild();
    virtual void build(QVBoxLayout *column) = 0;
    static QString t(const QString &key);
    void reportFailedWrite();

private:
    QWidget *_content = nullptr;
};

// The service address in use and the connection state that the status bar shows; "test" asks
// the service once and shows its answer.
class ServerPanel : public SettingsPanel {
    Q_OBJECT
public:
    explicit ServerPanel(QWidget *parent = nullptr);
    bool testing() const { return _testing; }

protected:
    void build(QVBoxLayout *column) override;

private:
    void _showConnection();
    QCoro::Task<> _test();

    QTimer _clock; // the state again every second, as the status bar has it
    QPointer<QLabel> _dot;
    QPointer<QLabel> _status;
    QPointer<QLabel> _outcomeLine;
    bool _testing = false;
    // The last test, while the panel is shown: the newest word on the connection until the price
    // feed's own state (`_feedKeyAtOutcome` when the answer came) changes.
    std::optional<ProbeOutcome> _outcome;
    QString _feedKeyAtOutcome;
};

class TradePanel : public SettingsPanel {
    Q_OBJECT
public:
    // The product list; the market-data client's by default.
    using ProductLoader = std::function<QCoro::Task<Json>()>;
    static ProductLoader productLoader;

    explicit TradePanel(QWidget *parent = nullptr);
    bool loading() const { return _loading; }

protected:
    void build(QVBoxLayout *column) override;

private:
    struct LotFields {
        QString defaultLots;
        QString maxHoldingsLots;
    };
    QCoro::Task<> _loadProducts();
    void _saveSymbol(const QString &symbol);

    Json _products = Json::array();
    bool _loading = false;
    QHash<QString, LotFields> _lotFields;
    bool _oneClickConfirm = true;
};

class NotifyPanel : public SettingsPanel {
    Q_OBJECT
public:
    explicit NotifyPanel(QWidget *parent = nullptr);

protected:
    void build(QVBoxLayout *column) override;

private:
    void _submitDailyLimit(const QString &text);
    void _write(const Json &values);

    bool _sound = true;
    bool _desktopNotification = true;
    bool _doNotDisturb = false;
    bool _closeToTray = false;
    bool _allowMultiInstance = false;
    bool _confirmConditional = true;
    int _dailyLimit = 5;
};

class AppearancePanel : public SettingsPanel {
    Q_OBJECT
public:
    explicit AppearancePanel(QWidget *parent = nullptr);

    // The text of a zone in the drop-down: "UTC+8 " and the translated city, or the built-in label.
    static QString zoneItemText(const QString &zone);

protected:
    void build(QVBoxLayout *column) override;

private:
    void _onLanguageChanged();
    QCoro::Task<> _showCurrentZone();
    QCoro::Task<> _chooseZone(QString zone);
    QWidget *_themeChip(const QString &label, int index);
    QWidget *_candleColorChip(const QString &label, bool value);
    void _chooseCandleColor(bool value);

    int _themeIndex = 0;
    int _accentIndex = 0;
    QString _languageCode = QStringLiteral("zh_CN");
    bool _risingIsRed = false;
    QString _zone = QStringLiteral("Asia/Shanghai");
};

class HotkeyPanel : public SettingsPanel {
    Q_OBJECT
public:
    explicit HotkeyPanel(QWidget *parent = nullptr);
    ~HotkeyPanel() override;

    // The action being recorded, or "".
    QString recording() const { return _recording; }

protected:
    void build(QVBoxLayout *column) override;

private:
    void _onRecordKey(int key);
    void _save();

    Json _shortcuts = Json::object();
    QString _recording;
};
