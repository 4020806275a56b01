/*
 * Builds an ODBC connection string from a driver name, a server address, a database and
 * credentials. addressOf splits the server text into host, port and named instance.
 * odbcConnectionString then writes DRIVER, SERVER, an optional PORT, DATABASE, UID and PWD, each
 * value passed through pair and value, which brace it when needed. A blank driver means FreeTDS,
 * which also gets a TDS version key.
 */
#include "db/OdbcConnectionString.h"

#include <QStringList>

namespace ovhl7 {

namespace {

const QString FreeTds = QStringLiteral("FreeTDS");

QString value(const QString& v)
{
    const bool plain = !v.contains(u';') && !v.contains(u'{') && !v.contains(u'}') &&
                       !v.contains(u'=') && v.trimmed() == v;
    if (plain)
        return v;
    // Any other value is braced with each closing brace doubled: "a}b;" becomes "{a}}b;}".
    QString braced = v;
    braced.replace(QLatin1String("}"), QLatin1String("}}"));
    return u'{' + braced + u'}';
}

QString pair(const QString& key, const QString& v)
{
    return key + u'=' + value(v) + u';';
}

struct Address
{
    QString host;
    QString port;
    QString instance;
};

Address addressOf(const QString& server)
{
    Address a;
    QString s = server.trimmed();
    if (s.startsWith(QLatin1String("tcp:"), Qt::CaseInsensitive))
        s = s.mid(4);
    const qsizetype slash = s.indexOf(u'\\');
    if (slash >= 0) {
        a.host = s.left(slash);
        a.instance = s.mid(slash + 1);
        return a;
    }
    // "host,port" is SQL Server's own form; "host:port" the one of the other
    // backends' settings. A bracketed IPv6 address keeps its colons.
    qsizetype sep = s.lastIndexOf(u',');
    // A single colon separates a port ("db1:5432" gives host db1, port 5432); "::1" has several
    // and stays whole as the host.
    if (sep < 0 && s.count(u':') == 1)
        sep = s.indexOf(u':');
    if (sep < 0 && s.startsWith(u'[') && s.contains(QLatin1String("]:")))
        sep = s.lastIndexOf(u':');
    // A separator at position 0 (",1433") leaves the whole text as the host.
    if (sep > 0) {
        a.host = s.left(sep);
        a.port = s.mid(sep + 1).trimmed();
    } else {
        a.host = s;
    }
    if (a.host.startsWith(u'[') && a.host.endsWith(u']'))
        a.host = a.host.mid(1, a.host.size() - 2);
    return a;
}

} // namespace

QString odbcConnectionString(const QString& driver, const QString& server, const QString& database,
                             const QString& user, const QString& password)
{
    const QString name = driver.trimmed().isEmpty() ? FreeTds : driver.trimmed();
    const bool freeTds = name.compare(FreeTds, Qt::CaseInsensitive) == 0;
    const Address a = addressOf(server);

    // The driver name is always braced, whatever it holds.
    QString text = QStringLiteral("DRIVER={") + QString(name).replace(u'}', QLatin1String("}}")) +
                   QStringLiteral("};");
    // Microsoft's drivers know no PORT key: the port follows the host.
    const bool microsoft = name.contains(QLatin1String("SQL Server"), Qt::CaseInsensitive);
    // A named instance takes the place of any port.
    if (!a.instance.isEmpty()) {
        text += pair(QStringLiteral("SERVER"), a.host + u'\\' + a.instance);
    } else if (!a.port.isEmpty() && microsoft) {
        text += pair(QStringLiteral("SERVER"), a.host + u',' + a.port);
    } else {
        text += pair(QStringLiteral("SERVER"), a.host);
        if (!a.port.isEmpty())
            text += pair(QStringLiteral("PORT"), a.port);
    }
    text += pair(QStringLiteral("DATABASE"), database);
    text += pair(QStringLiteral("UID"), user);
    text += pair(QStringLiteral("PWD"), password);
    if (freeTds)
        text += QStringLiteral("TDS_Version=7.4;");
    return text;
}

} // namespace ovhl7
