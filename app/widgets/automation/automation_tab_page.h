// A page of the terminal panel whose content is made anew each time the page is selected and
// disposed when another page is chosen, so that it listens to its engine only while it is shown.
#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class AutomationTabPage : public QWidget {
    Q_OBJECT
public:
    using Factory = std::function<QWidget *(QWidget *parent)>;

    explicit AutomationTabPage(Factory factory, QWidget *parent = nullptr);

    // Makes the content when it becomes active, disposes of it when it stops being so.
    void setActive(bool active);
    QWidget *content() const { return _content; }

private:
    Factory _factory;
    QPointer<QWidget> _content;
};
