// The actions under way on an account's positions and pending orders: one mark per order, taken
// when an action on it starts and given back when the action ends (its answer is in), at the
// latest when the mark's time, the request's own time-out, has passed. An order that carries a
// mark refuses another action, and a run of "close all" holds a mark of its own, so that it runs
// once at a time. Every terminal panel shares the marks: a detached copy shows the same orders.
#pragma once

#include <QDeadlineTimer>
#include <QHash>
#include <QString>

#include <chrono>

class InFlightOrders {
public:
    static InFlightOrders &shared();

    // Given back when it goes out of scope; an empty mark holds nothing.
    class Mark {
    public:
        Mark() = default;
        Mark(Mark &&other) noexcept;
        Mark &operator=(Mark &&other) noexcept;
        Mark(const Mark &) = delete;
        Mark &operator=(const Mark &) = delete;
        ~Mark();

        explicit operator bool() const { return _marks != nullptr; }
        // A new step of the action: the mark lasts `lifetime` from now (none: until given back).
        void renew(std::chrono::milliseconds lifetime);

    private:
        friend class InFlightOrders;
        Mark(InFlightOrders *marks, QString key, quint64 serial);
        void _release();

        InFlightOrders *_marks = nullptr;
        QString _key;
        quint64 _serial = 0;
    };

    // A mark on the order `id` of `account` for `lifetime` (none: until it is given back); an
    // empty mark when the order carries one that has not lapsed.
    Mark takeOrder(const QString &account, const QString &id,
                   std::chrono::milliseconds lifetime = {});
    bool orderBusy(const QString &account, const QString &id) const;
    // No action of any account is under way.
    bool idle() const;
    // The same for the account's run of "close all".
    Mark takeCloseAll(const QString &account, std::chrono::milliseconds lifetime = {});

private:
    struct Entry {
        quint64 serial = 0;
        QDeadlineTimer deadline;
    };
    Mark _take(const QString &key, std::chrono::milliseconds lifetime);
    bool _busy(const QString &key) const;

    QHash<QString, Entry> _marks;
    quint64 _nextSerial = 0;
};
