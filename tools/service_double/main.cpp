// A loopback stand-in of the trading service for the tests and the demo run.
// Usage: service_double <port>   (0 picks a free port; the first line printed names it)
#include <QCoreApplication>
#include <QHostAddress>
#include <QHttpServer>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const quint16 wanted = argc > 1 ? QByteArray(argv[1]).toUShort() : 0;
    QHttpServer server;
    server.route("/", [] { return QStringLiteral("service double"); });
    const quint16 port = server.listen(QHostAddress::LocalHost, wanted);
    if (port == 0) {
        QTextStream(stderr) << "cannot listen\n";
        return 1;
    }
    QTextStream(stdout) << "listening on 127.0.0.1:" << port << Qt::endl;
    return app.exec();
}
