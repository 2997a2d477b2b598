// Parts that the terminal's card and row lists share: a plain-text label, a scrolling column of
// row widgets, and the body that shows a spinner, a centred notice or the list.
#pragma once

#include <QScrollArea>
#include <QStackedWidget>
#include <QWidget>

#include <functional>

class QLabel;
class QVBoxLayout;

namespace ListParts {
// Server texts never render as markup, and a long one gives way to the row's other parts.
QLabel *plainLabel(const QString &text, QWidget *parent, const QString &css = {});
} // namespace ListParts

// A list's notice: one of ours is kept as its key, so that it reads in the language shown after a
// change; the service's own words are kept as they came.
class ListNotice {
public:
    static ListNotice ours(const QString &key) { return ListNotice(key, {}); }
    static ListNotice theirs(const QString &words) { return ListNotice({}, words); }
    QString text(const std::function<QString(const QString &)> &t) const
    {
        return _key.isEmpty() ? _words : t(_key);
    }

private:
    ListNotice(QString key, QString words) : _key(std::move(key)), _words(std::move(words)) {}
    QString _key;
    QString _words;
};

// A row that reports a click anywhere on it.
class ClickRow : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
};

// Rows top to bottom, replaced as a whole; the scroll position is kept across a refill.
class RowList : public QScrollArea {
public:
    explicit RowList(QWidget *parent = nullptr);
    void clearRows();
    void addRow(QWidget *row);
    QWidget *rowsHost() const { return _host; }
    int rowCount() const;
    QWidget *row(int index) const;

private:
    QWidget *_host;
    QVBoxLayout *_column;
};

// A spinner, a centred notice, or the content given.
class StateBody : public QStackedWidget {
public:
    StateBody(QWidget *content, QWidget *parent = nullptr);
    void showSpinner();
    void showMessage(const QString &text);
    void showContent();
    QLabel *messageLabel() const { return _message; }
    bool showsSpinner() const;
    bool showsMessage() const;

private:
    QWidget *_spinner;
    QLabel *_message;
    QWidget *_content;
};
