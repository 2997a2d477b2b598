#include "fake_secret_backend.h"
#include "services/account/secret_store.h"
#include "services/account/secret_store_backends.h"

#include <QCoroTask>
#include <QCoroTimer>
#include <QtTest>

class TestSecretStore : public QObject {
    Q_OBJECT
private slots:
    void roundTripNeverShowsTheSecret();
    void nothingIsKeptWithoutABackend_data();
    void nothingIsKeptWithoutABackend();
    void olderPlainValueIsReadOnce();
    void foreignOrDamagedValuesAreNotRevealed_data();
    void foreignOrDamagedValuesAreNotRevealed();
    void concurrentOpensOpenOnce();
    void sealedBoxRejectsTampering();
};

void TestSecretStore::roundTripNeverShowsTheSecret()
{
    SecretStore store(std::make_unique<FakeSecretBackend>());
    QVERIFY(QCoro::waitFor(store.open()));
    const auto sealed = store.protect(QStringLiteral("hunter2-密码"));
    QVERIFY(sealed);
    QVERIFY(SecretStore::isProtected(*sealed));
    QVERIFY(!sealed->contains(QStringLiteral("hunter2")));
    const SecretStore::Revealed revealed = store.reveal(*sealed);
    QCOMPARE(revealed.secret, std::optional<QString>(QStringLiteral("hunter2-密码")));
    QVERIFY(!revealed.wasPlain);
}

void TestSecretStore::nothingIsKeptWithoutABackend_data()
{
    QTest::addColumn<bool>("open");
    QTest::newRow("keyring does not answer") << true;
    QTest::newRow("not opened yet") << false;
}

void TestSecretStore::nothingIsKeptWithoutABackend()
{
    QFETCH(bool, open);
    SecretStore store(std::make_unique<FakeSecretBackend>(!open));
    if (open)
        QVERIFY(!QCoro::waitFor(store.open()));
    QVERIFY(!store.isKept());
    QVERIFY(!store.protect(QStringLiteral("secret")));
}

void TestSecretStore::olderPlainValueIsReadOnce()
{
    SecretStore store(std::make_unique<NoSecretBackend>());
    const SecretStore::Revealed revealed = store.reveal(QStringLiteral("plain-old"));
    QCOMPARE(revealed.secret, std::optional<QString>(QStringLiteral("plain-old")));
    QVERIFY(revealed.wasPlain);
}

void TestSecretStore::foreignOrDamagedValuesAreNotRevealed_data()
{
    QTest::addColumn<QString>("stored");
    QTest::newRow("another backend") << "zoln-secret:v1:dpapi:RjE=";
    QTest::newRow("not base64") << "zoln-secret:v1:fake:***";
    QTest::newRow("not sealed by it") << "zoln-secret:v1:fake:QUJD";
}

void TestSecretStore::foreignOrDamagedValuesAreNotRevealed()
{
    QFETCH(QString, stored);
    SecretStore store(std::make_unique<FakeSecretBackend>());
    QVERIFY(QCoro::waitFor(store.open()));
    const SecretStore::Revealed revealed = store.reveal(stored);
    QVERIFY(!revealed.secret);
    QVERIFY(!revealed.wasPlain);
}

void TestSecretStore::concurrentOpensOpenOnce()
{
    class CountingBackend : public FakeSecretBackend {
    public:
        int opens = 0;
        QCoro::Task<bool> open() override
        {
            ++opens;
            QTimer timer;
            timer.setSingleShot(true);
            timer.start(20);
            co_await timer;
            co_return true;
        }
    };
    auto backend = std::make_unique<CountingBackend>();
    CountingBackend *counting = backend.get();
    SecretStore store(std::move(backend));
    auto first = store.open();
    auto second = store.open();
    QVERIFY(QCoro::waitFor(std::move(first)));
    QVERIFY(QCoro::waitFor(std::move(second)));
    QCOMPARE(counting->opens, 1);
}

void TestSecretStore::sealedBoxRejectsTampering()
{
    const QByteArray key(32, 'k');
    const QByteArray nonce(16, 'n');
    const QByteArray sealed = SealedBox::seal(key, "token-abc", nonce);
    QVERIFY(!sealed.contains("token-abc"));
    QCOMPARE(SealedBox::open(key, sealed), std::optional<QByteArray>("token-abc"));

    QByteArray flipped = sealed;
    flipped[20] = char(flipped[20] ^ 1);
    QVERIFY(!SealedBox::open(key, flipped));
    QVERIFY(!SealedBox::open(QByteArray(32, 'x'), sealed));
    QVERIFY(!SealedBox::open(key, sealed.left(40)));
    QVERIFY(SealedBox::seal(key, "token-abc", QByteArray(16, 'm')) != sealed);
}

QTEST_GUILESS_MAIN(TestSecretStore)
#include "tst_secret_store.moc"
