// The User-Agent text of the trade client and the login, heartbeat and time-zone requests:
// "PIMO-ZOLN/<version> (Windows <description>)", built once per process.
#pragma once

#include <QString>

class ZolnUserAgent {
public:
    static QString value();

    // The application version, "0.19.76"; the about dialog and the version check show it too.
    static QString appVersion();

    // The parts of the text, apart so that they can be checked on any system.
    static QString format(const QString &version, const QString &system);
    static QString _winDisplay(const QString &productName, const QString &displayVersion,
                               const QString &platformDescription);
    // The value `name` in the output of "reg query ... /v <name>", or empty.
    static QString _parseRegOutput(const QString &output, const QString &name);

private:
    static QString _systemPart();
    static QString _reg(const QString &name);
};
