// Counting the answered requests to one path whose callers have run on. Each request of the
// application's HTTP client has a network manager of its own, freed (a deferred delete) only after
// the answer was handed over and the code that follows it in the caller ran up to its next wait.
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <algorithm>

class AnswersHandled : public QObject {
public:
    explicit AnswersHandled(QString path) : _path(std::move(path))
    {
        QCoreApplication::instance()->installEventFilter(this);
    }

    int count = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *manager = qobject_cast<QNetworkAccessManager *>(watched);
        if (manager && event->type() == QEvent::DeferredDelete) {
            const auto replies = manager->findChildren<QNetworkReply *>();
            count += std::ranges::any_of(replies, [this](const QNetworkReply *reply) {
                return reply->url().path() == _path;
            });
        }
        return false;
    }

private:
    QString _path;
};
