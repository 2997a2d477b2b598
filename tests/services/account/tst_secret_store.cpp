/*
 * Checks how SecretStore seals and reveals strings through interchangeable backends, from fakes to
 * a keyring whose jobs are answered by the test itself. A store has to be opened successfully
 * before protect() gives a value; open() is a coroutine, so the tests drive it with
 * QCoro::waitFor. Reveal returns the secret, if it can be read, plus an outdated flag for values
 * held in an older form. SecretBox, the sealing underneath, is also tested directly with altered
 * data and wrong keys.
 */
#include "fake_secret_backend.h"
#include "services/account/secret_box.h"
#include "services/account/secret_store.h"
#include "services/account/secret_store_backends.h"

#include <QCoroTask>
#include <QCoroTimer>
#include <QTest>

#include <qt6keychain/keychain.h>

using namespace std::chrono_literals;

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
    void secretBoxRejectsTampering();
    void earlierFormIsReadAndSealedAnew();
    void keyringWithoutAKeyGetsOne();
    void keyringAnsweringLateIsWaitedOutSafely();
};

void TestSecretStore::roundTripNeverShowsTheSecret()
{
    SecretStore store(std::make_unique<FakeSecretBackend>());
    QVERIFY(QCoro::waitFor(store.open()));
    // The non-ASCII characters show that the text survives the trip through bytes and back.
    const auto sealed = store.protect(QStringLiteral("hunter2-密码"));
    QVERIFY(sealed);
    QVERIFY(SecretStore::isProtected(*sealed));
    QVERIFY(!sealed->contains(QStringLiteral("hunter2")));
    const SecretStore::Revealed revealed = store.reveal(*sealed);
    QCOMPARE(revealed.secret, std::optional<QString>(QStringLiteral("hunter2-密码")));
    QVERIFY(!revealed.outdated);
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
    // The fake gets false in the row that opens the store, so open() fails. In the other row it
    // would work, so the refusal comes from the store not having been opened.
    SecretStore store(std::make_unique<FakeSecretBackend>(!open));
    if (open)
        QVERIFY(!QCoro::waitFor(store.open()));
    QVERIFY(!store.isKept());
    QVERIFY(!store.protect(QStringLiteral("secret")));
}

void TestSecretStore::olderPlainValueIsReadOnce()
{
    SecretStore store(std::make_unique<NoSecretBackend>());
    // A value without the store's prefix is taken as plain text, even with no backend and before
    // any open(). The outdated flag tells the caller that it isn't in the current form.
    const SecretStore::Revealed revealed = store.reveal(QStringLiteral("plain-old"));
    QCOMPARE(revealed.secret, std::optional<QString>(QStringLiteral("plain-old")));
    QVERIFY(revealed.outdated);
}

void TestSecretStore::foreignOrDamagedValuesAreNotRevealed_data()
{
    QTest::addColumn<QString>("stored");
    // Stored values read as prefix, version, backend name and base64 data, split by colons. The
    // rows break one part at a time: the name isn't the fake's, the data isn't base64, or it
    // decodes but the backend refuses it.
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
    // An unreadable value isn't flagged as outdated, so a caller that reseals on that flag has no
    // cue to overwrite it.
    QVERIFY(!revealed.outdated);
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
            // Suspending here keeps the first open() unfinished for about 20 ms, so the second
            // call arrives in the middle of it. A backend that returned at once would not test the
            // overlap.
            co_await timer;
            co_return true;
        }
    };
    auto backend = std::make_unique<CountingBackend>();
    // The store takes ownership in the move below, so the raw pointer is taken first and stays
    // valid only as long as the store lives.
    CountingBackend *counting = backend.get();
    SecretStore store(std::move(backend));
    // A QCoro task starts running when it is called, so both opens are under way before either is
    // waited for. Both must report success from a single backend open.
    auto first = store.open();
    auto second = store.open();
    QVERIFY(QCoro::waitFor(std::move(first)));
    QVERIFY(QCoro::waitFor(std::move(second)));
    QCOMPARE(counting->opens, 1);
}

void TestSecretStore::secretBoxRejectsTampering()
{
    const QByteArray key = SecretBox::sealingKey(QByteArray(32, 'k'));
    QCOMPARE(key.size(), 32);
    QVERIFY(key != QByteArray(32, 'k'));
    const std::optional<QByteArray> sealed = SecretBox::seal(key, "token-abc");
    QVERIFY(sealed && !sealed->contains("token-abc"));
    QCOMPARE(SecretBox::open(key, *sealed), std::optional<QByteArray>("token-abc"));

    QByteArray flipped = *sealed;
    // XOR with 1 always changes the byte, and a single altered bit must make open() return nothing
    // rather than altered text.
    flipped[30] = char(flipped[30] ^ 1);
    QVERIFY(!SecretBox::open(key, flipped));
    QVERIFY(!SecretBox::open(SecretBox::sealingKey(QByteArray(32, 'x')), *sealed));
    QVERIFY(!SecretBox::open(key, sealed->left(39)));
    QVERIFY(SecretBox::seal(key, "token-abc") != sealed); // a fresh nonce every time
    // A key of 16 bytes instead of 32 is refused with an empty result.
    QVERIFY(!SecretBox::seal(QByteArray(16, 'k'), "token-abc"));
}

void TestSecretStore::earlierFormIsReadAndSealedAnew()
{
    SecretStore store(std::make_unique<FixedKeySecretBackend>());
    QVERIFY(QCoro::waitFor(store.open()));
    const SecretStore::Revealed earlier = store.reveal(earlierFormSample());
    QCOMPARE(earlier.secret, std::optional<QString>("token-abc"));
    // The earlier form can still be read but is flagged, and sealing the secret again gives a
    // value that no longer is.
    QVERIFY(earlier.outdated);

    const std::optional<QString> sealed = store.protect(*earlier.secret);
    QVERIFY(sealed && sealed->startsWith(QLatin1String("zoln-secret:v1:secretbox:")));
    const SecretStore::Revealed now = store.reveal(*sealed);
    QCOMPARE(now.secret, earlier.secret);
    QVERIFY(!now.outdated);

    QString damaged = earlierFormSample();
    // The replacement always differs from what is there: 'A' becomes 'B', anything else becomes
    // 'A'.
    damaged[30] = damaged[30] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
    QVERIFY(!store.reveal(damaged).secret);
    SecretStore otherKey(std::make_unique<FixedKeySecretBackend>(QByteArray(32, 'x')));
    QVERIFY(QCoro::waitFor(otherKey.open()));
    QVERIFY(!otherKey.reveal(earlierFormSample()).secret);
    // Opening with another key succeeds, but neither the earlier form nor the new one can be read
    // with it.
    QVERIFY(!otherKey.reveal(*sealed).secret);
}

void TestSecretStore::keyringWithoutAKeyGetsOne()
{
    // A QPointer turns null when its job is deleted, which is how the end of the test sees that
    // both were freed. The list is declared before the store, so it outlives the callback that
    // refers to it.
    QList<QPointer<QKeychain::Job>> jobs;
    auto backend = std::make_unique<KeyringSecretBackend>([&jobs](QKeychain::Job &job) {
        jobs << &job;
        QPointer<QKeychain::Job> answering(&job);
        const bool write = qobject_cast<QKeychain::WritePasswordJob *>(&job);
        // The zero timer delays the answer until the callback has returned and the event loop
        // runs. The job could be gone by then, hence the guarded pointer.
        QTimer::singleShot(0, [answering, write] {
            if (!answering)
                return;
            if (write)
                answering->emitFinished();
            else
                answering->emitFinishedWithError(QKeychain::EntryNotFound, QStringLiteral("none"));
        });
    });
    SecretStore store(std::move(backend));
    QVERIFY(QCoro::waitFor(store.open()));
    QCOMPARE(jobs.size(), 2); // read, then write the new key
    const std::optional<QString> sealed = store.protect(QStringLiteral("tk-123"));
    QVERIFY(sealed && sealed->startsWith(QLatin1String("zoln-secret:v1:secretbox:")));
    QCOMPARE(store.reveal(*sealed).secret, std::optional<QString>("tk-123"));
    QTRY_VERIFY(!jobs[0] && !jobs[1]); // both freed once done
}

void TestSecretStore::keyringAnsweringLateIsWaitedOutSafely()
{
    QPointer<QKeychain::Job> read;
    SecretStore store(std::make_unique<KeyringSecretBackend>(
        [&read](QKeychain::Job &job) { read = &job; }, 50ms));
    QVERIFY(!QCoro::waitFor(store.open())); // the keyring has not answered in time
    QVERIFY(!store.isKept());
    QVERIFY(read); // still running: kept until it ends

    // The answer comes after the wait has given up; nothing is left waiting for it.
    read->emitFinishedWithError(QKeychain::OtherError, QStringLiteral("late"));
    QTRY_VERIFY(!read);
    // The late answer frees the job but doesn't change the store, which stays closed after the
    // failed open.
    QVERIFY(!store.isKept());
}

QTEST_GUILESS_MAIN(TestSecretStore)
#include "tst_secret_store.moc"
