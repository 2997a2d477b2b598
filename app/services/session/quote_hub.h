// The quote hub: every quote batch comes in here, from the quote list's poll while it runs and
// otherwise from the hub's own poll of the symbols its receivers watch, and goes out to every
// receiver that joined (the order engines for good, the price-alert checker while a terminal
// panel exists). Each receiver is called on its own, so an error in one never keeps the batch
// from the others.
#pragma once

#include "base/json.h"
#include "services/account/terminal_hooks.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

// The quote list's poll interval; the hub polls the watched symbols at the same pace.
constexpr int kQuotePollMs = 5000;

class QuoteHub : public QObject {
    Q_OBJECT
public:
    using Receiver = std::function<void(const PriceMap &bids, const PriceMap &asks)>;
    // The symbols (any case) whose prices a receiver needs whatever is shown; empty for none.
    using Watch = std::function<QStringList()>;
    // The gateway's price map (symbol to quote map); none when the request failed.
    using PriceRequest = std::function<QCoro::Task<std::optional<Json>>()>;

    static QuoteHub &instance();
    explicit QuoteHub(QObject *parent = nullptr);

    // ---- Receivers ----
    // Joins for good, with the symbols it watches. Joining a name again replaces it in place.
    void join(const QString &name, Receiver receiver, Watch watch = {});
    // Joins while `owner` lives; several owners may hold the same name, which is called once.
    void join(const QString &name, QObject *owner, Receiver receiver);
    // `owner` lets go of the name, which leaves once no owner holds it; without an owner the
    // name leaves at once.
    void leave(const QString &name, const QObject *owner = nullptr);
    QStringList names() const;
    // Calls every receiver in join order with the batch; what one throws is written to the debug
    // output and the next one still runs.
    void dispatch(const PriceMap &bids, const PriceMap &asks) const;

    // ---- Where the batches come from ----
    // The quote list's poll started or stopped; while one runs, its batches serve every receiver
    // and the hub's own poll rests.
    void setListPolling(QObject *poller, bool running);
    bool listPolling() const;
    // Every receiver's watched symbols in upper case, each once, sorted.
    QStringList watchedSymbols() const;
    // The hub's own poll of the watched symbols, every kQuotePollMs until stopWatchPoll().
    void startWatchPoll(PriceRequest request);
    void stopWatchPoll();
    bool watchPollRuns() const { return _watchTimer.isActive(); }
    void setWatchIntervalForTests(int ms) { _watchTimer.setInterval(ms); }
    // One poll: the price map, then a batch of the watched symbols alone. Skipped while the quote
    // list polls, while nothing is watched and while an earlier poll still waits.
    QCoro::Task<> pollWatched();

signals:
    // A poll of the watched symbols has ended (with or without a batch).
    void watchPollFinished();

private:
    struct Entry {
        QString name;
        Receiver receiver;
        Watch watch;
        bool owned = false; // stays only while one of `owners` lives
        std::vector<QPointer<QObject>> owners;
    };
    Entry *_find(const QString &name);
    static bool _live(const Entry &entry);

    std::vector<Entry> _receivers;
    std::vector<QPointer<QObject>> _listPollers;
    PriceRequest _request;
    QTimer _watchTimer;
    bool _watchPolling = false;
};

// The batch of `symbols` (upper case) out of a price map: each bid and ask above 0.
std::pair<PriceMap, PriceMap> watchedBatch(const Json &prices, const QStringList &symbols);
