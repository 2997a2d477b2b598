// The navigator: the 200 px column right of the chart area with two trees. The account tree lists
// the saved logins, and the signed-in login also when it has no saved entry, real and demo apart:
// a tap makes one current and shows its figures, a right click logs it out, a right click on a
// group adds an account. The indicator tree hands a tapped indicator's code to
// `onIndicatorSelected`. Only view state lives here (open rows, the highlighted row); it starts
// afresh whenever the panel is built again.
#pragma once

#include <QHash>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class LanguageService;
class QLabel;
class QScrollArea;
class QVBoxLayout;
class ShellSession;
struct SavedSession;

namespace NavigatorTree {
struct Node;
struct Leaf;
} // namespace NavigatorTree

class NavigatorPanel : public QWidget {
    Q_OBJECT
public:
    using IndicatorSelected = std::function<void(const QString &code)>;

    NavigatorPanel(ShellSession &session, LanguageService &language,
                   IndicatorSelected onIndicatorSelected, QWidget *parent = nullptr);

    // View state, for tests: the highlighted row's key ("acct_<number>", "ind_<code>"), none
    // before the first selection, "" after the highlighted account was logged out.
    std::optional<QString> selectedKey() const { return _selectedKey; }
    bool isExpanded(const QString &key) const { return _expanded.value(key); }

    // Steps of the view; the menus and dialogs open at the pointer's global position.
    void _toggle(const QString &key);
    void _select(const QString &key);
    void _showLoginDialog();
    void _showAddAccountMenu(const QPoint &globalPos);
    void _showAccountContextMenu(const QString &accountNumber, const QPoint &globalPos);
    void _showAccountDetail();

signals:
    // The placeholder or "add account" was tapped: the main window opens the login dialog.
    void loginDialogRequested();

protected:
    void changeEvent(QEvent *event) override;

private:
    void _rebuild();
    QWidget *_buildHeader();
    void _refreshChrome();
    NavigatorTree::Node _expandable(const QString &key, const QString &labelKey);
    NavigatorTree::Node _buildAccountNode();
    NavigatorTree::Leaf _accountLeaf(const SavedSession &session);
    NavigatorTree::Node _buildIndicatorsNode();
    void _addRows(QVBoxLayout *rows, const NavigatorTree::Node &node, int depth);
    void _tapAccount(const SavedSession &session);
    QString _t(const QString &key) const;

    ShellSession &_session;
    LanguageService &_language;
    IndicatorSelected _onIndicatorSelected;

    std::optional<QString> _selectedKey;
    QHash<QString, bool> _expanded;

    QLabel *_title = nullptr;
    QLabel *_chevron = nullptr;
    QWidget *_divider = nullptr;
    QScrollArea *_scroll = nullptr;
    QWidget *_tree = nullptr; // the rows, replaced on every rebuild
};
