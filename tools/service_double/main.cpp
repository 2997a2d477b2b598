// A loopback stand-in of the trading service for the tests and the demo run.
// Usage: service_double [port] [--tls-cert <pem> --tls-key <pem>] [--seed <n>]
//   port 0 (the default) picks a free port; the first line printed names it.
#include "double_server.h"
#include "routes.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QSslKey>
#include <QTextStream>

namespace {

// Gives nothing when a file cannot be opened or does not parse as PEM. The key is read as RSA, so
// a key of another kind counts as unreadable.
std::optional<QSslConfiguration> tlsFrom(const QString &certPath, const QString &keyPath)
{
    QFile certFile(certPath);
    QFile keyFile(keyPath);
    if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QSslCertificate cert(&certFile, QSsl::Pem);
    const QSslKey key(&keyFile, QSsl::Rsa, QSsl::Pem);
    if (cert.isNull() || key.isNull()) return std::nullopt;
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(cert);
    tls.setPrivateKey(key);
    // Clients are not asked for a certificate of their own.
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    return tls;
}

} // namespace

// Builds the state, the route table and the server, runs the route areas, and only then listens.
// The context refers to these local objects, which live until the event loop ends.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("port"),
                                 QStringLiteral("port, 0 for any free one"));
    const QCommandLineOption certOption(QStringLiteral("tls-cert"),
                                        QStringLiteral("serve HTTPS with this PEM certificate"),
                                        QStringLiteral("pem"));
    const QCommandLineOption keyOption(QStringLiteral("tls-key"),
                                       QStringLiteral("the certificate's PEM RSA key"),
                                       QStringLiteral("pem"));
    const QCommandLineOption seedOption(QStringLiteral("seed"),
                                        QStringLiteral("seed of the simulated prices"),
                                        QStringLiteral("n"), QStringLiteral("1"));
    parser.addOptions({certOption, keyOption, seedOption});
    parser.addHelpOption();
    // Ends the process itself for the help option or an unknown option.
    parser.process(app);

    QTextStream err(stderr);
    // A seed that is no number becomes 0.
    DoubleState state(parser.value(seedOption).toUInt());
    RouteTable routes;
    DoubleServer server(routes, state);
    RouteContext context{routes, state, server};
    for (const RouteArea area : routeAreas())
        area(context);

    if (parser.isSet(certOption)) {
        // A certificate given without a key fails here too, because the empty key path cannot be
        // opened. TLS is set before the server listens, so no connection comes in ahead of it.
        const auto tls = tlsFrom(parser.value(certOption), parser.value(keyOption));
        if (!tls) {
            err << "cannot read the certificate or key\n";
            return 1;
        }
        server.setTls(*tls);
    }
    // A missing, unreadable or too large port number turns into 0, which asks for a free port.
    // From listen, however, 0 means failure.
    const quint16 wanted = parser.positionalArguments().value(0).toUShort();
    const quint16 port = server.listen(wanted);
    if (port == 0) {
        err << "cannot listen\n";
        return 1;
    }
    // Qt::endl flushes, so a process waiting on this output can read the port before the event
    // loop starts.
    QTextStream(stdout) << "listening on 127.0.0.1:" << port << Qt::endl;
    return app.exec();
}
