#include "TestHome.h"
#include "data/BookmarkTable.h"
#include "data/FileTable.h"
#include "data/GameTable.h"
#include "data/modADO.h"
#include "search/FileSearch.h"
#include "store/SharedStore.h"
#include "store/StoreAddress.h"

#include <QProcess>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>

// A library shared on a PostgreSQL server. Addresses and lkcopy are checked on every run; the rest needs the
// server that pg_virtualenv starts, and is skipped on a run on store files.
class tst_shared final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void addressesAndLkcopy();
    void opensItsOwnDatabaseWithItsRightsAndHearsOthers();
};

namespace {

long openFails(const QString &uri, QString *description = nullptr)
{
    modADO store(QStringLiteral("candidate"));
    ErrObject err;
    if (store.Open(uri, &err))
        return 0;
    if (description)
        *description = err.Description;
    return err.Number;
}

int tableCount(const QString &uri)
{
    modADO probe(QStringLiteral("probe"));
    int count = -1;
    // Opened by hand: the store object would refuse (or fill) the database being looked at.
    {
        ErrObject err;
        if (!StoreAddress::AddConnection(QStringLiteral("probe-raw"), uri, StoreAddress::Access::Read, 1000, &err))
            return -1;
        QSqlDatabase db = QSqlDatabase::database(QStringLiteral("probe-raw"), false);
        QSqlQuery query(db);
        if (db.open() && query.exec(QStringLiteral("SELECT count(*) FROM pg_tables WHERE schemaname = 'public'")) &&
            query.next())
            count = query.value(0).toInt();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("probe-raw"));
    return count;
}

} // namespace

namespace {

// lkcopy's exit code and its output and error output together.
std::pair<int, QString> lkcopy(const QString &source, const QString &dest)
{
    QProcess tool;
    tool.start(QStringLiteral(LKCOPY_EXE), {source, dest});
    tool.waitForFinished(120000);
    return {tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1,
            QString::fromUtf8(tool.readAllStandardOutput() + tool.readAllStandardError())};
}

// What a library holds, as a user would compare two: ids, names, texts, keys, and Find's answer.
QStringList contents(const QSqlDatabase &db)
{
    QStringList out;
    QSqlQuery query(db);
    for (const char *sql : {"SELECT auto_id, platform_id, genre_id, name, coalesce(notes, '-') FROM game",
                            "SELECT auto_id, game_id, sub_cat, src, \"desc\", txt_rtf FROM file",
                            "SELECT auto_id, tree_key, game, file, platform, sub_cat, genre FROM bookmarks",
                            "SELECT auto_id, url, title, \"desc\" FROM favorites"}) {
        query.exec(QString::fromLatin1(sql) + QStringLiteral(" ORDER BY auto_id"));
        while (query.next()) {
            QStringList row;
            for (int i = 0; i < query.record().count(); ++i)
                row << query.value(i).toString();
            out << row.join(QLatin1Char('|'));
        }
    }
    QVector<FindHit> hits;
    ErrObject err;
    FileSearch::Find(db, {QStringLiteral("na\u00efve"), true, true, true, {}}, &hits, &err);
    out << QString::number(hits.size());
    return out;
}

} // namespace

void tst_shared::addressesAndLkcopy()
{
    const QString uri = QStringLiteral("postgresql://ann:s%40cret@db.example.org:5433/guides?sslmode=require");
    QVERIFY(StoreAddress::IsShared(uri) && StoreAddress::IsShared(QStringLiteral("POSTGRES:///x")) &&
            !StoreAddress::IsShared(QStringLiteral("/home/ann/postgresql.lkb")));
    // What settings and messages keep has no password; the password is read back decoded.
    QCOMPARE(StoreAddress::WithoutPassword(uri),
             QStringLiteral("postgresql://ann@db.example.org:5433/guides?sslmode=require"));
    QCOMPARE(StoreAddress::Password(uri), QStringLiteral("s@cret"));
    QCOMPARE(StoreAddress::WithPassword(StoreAddress::WithoutPassword(uri), QStringLiteral("s@cret")), uri);
    QCOMPARE(StoreAddress::Build(QStringLiteral("nas"), 0, QStringLiteral("my guides"), QStringLiteral("bob"),
                                 QStringLiteral("p:w")),
             QStringLiteral("postgresql://bob:p%3Aw@nas/my%20guides"));
    QCOMPARE(StoreAddress::ShortName(uri), QStringLiteral("guides"));
    QString host, database, user;
    int port = 0;
    QVERIFY(StoreAddress::Parts(QStringLiteral("postgresql://[::1]:6000/lib"), &host, &port, &database, &user));
    QCOMPARE(std::tuple(host, port, database, user),
             std::tuple(QStringLiteral("::1"), 6000, QStringLiteral("lib"), QString()));

    // An address that cannot be read is refused before any connection, without its password.
    QString said;
    QCOMPARE(openFails(QStringLiteral("postgresql://ann:hidden@host:port/db"), &said), ErrNumber::StoreNotADatabase);
    QVERIFY2(said.contains(QStringLiteral("\"port\" is not a number")) && !said.contains(QStringLiteral("hidden")),
             qPrintable(said));

    // lkcopy moves a whole library: a game, a file, a bookmark, and a file deleted before.
    TestHome home;
    ErrObject err;
    const qint32 game = home.addGame(5, 1, QStringLiteral("Zoë's \"Quest\""));
    home.addFile(game, 1, QStringLiteral("Guide"), QStringLiteral("{\\rtf1\\ansi A na\\'efve hero.\\par}"));
    const qint32 last = home.addFile(game, 2, QStringLiteral("Codes"));
    qint32 mark = 0;
    QVERIFY(BookmarkTable::Add(
        home.db(),
        {0, QStringLiteral("K_1|N_1|G_5"), QStringLiteral("Zoë"), QStringLiteral("Guide"), QStringLiteral("PC"), 1, 1},
        &mark, &err));
    QVERIFY(FileTable::Delete(home.db(), last, &err));
    const QStringList before = contents(home.db());

    // Through a file into a new store of the home's kind (from a server and back to one on a shared
    // run): every row with its id, and the ids given so far are not given again.
    const QString middle = home.file(QStringLiteral("middle.lkb"));
    const QString back = TestHome::Shared() ? TestHome::NewDatabase() : home.file(QStringLiteral("back.lkb"));
    const std::pair<int, QString> copied{
        0, QStringLiteral("copied 1 games, 1 files, 1 bookmarks, 0 favorites, 0 page snapshots\n")};
    QCOMPARE(lkcopy(home.storePath(), middle), copied);
    QCOMPARE(lkcopy(middle, back), copied);
    modADO copy(QStringLiteral("copy"));
    QVERIFY2(copy.Open(back, &err), qPrintable(err.Description));
    QCOMPARE(contents(copy.Connection()), before);
    QVERIFY(FileTable::Add(copy.Connection(), {0, game, 1, {}, QStringLiteral("New"), {}}, &mark, &err) && mark > last);

    // A destination that is not new is refused untouched; so are a missing source and bad arguments.
    QCOMPARE(lkcopy(home.storePath(), back).first, 2);
    QCOMPARE(contents(copy.Connection()).size(), before.size() + 1);
    QCOMPARE(lkcopy(home.file(QStringLiteral("none.lkb")), home.file(QStringLiteral("x.lkb"))).first, 2);
    QCOMPARE(lkcopy(home.storePath(), QStringLiteral("postgresql://host:port/x")).first, 2);
    QVERIFY(!QFileInfo::exists(home.file(QStringLiteral("x.lkb"))));
    if (!TestHome::Shared())
        return;

    // A row the server cannot take (a text with a NUL, which a file holds) fails the copy part-way:
    // the database is left empty.
    runElsewhere(middle, {QStringLiteral("INSERT INTO file (game_id, txt_rtf) VALUES (1, 'a' || char(0) || 'b')")});
    const QString refused = TestHome::NewDatabase();
    const auto [code, output] = lkcopy(middle, refused);
    QVERIFY2(code == 1 && output.contains(QStringLiteral("Nothing was written")), qPrintable(output));
    QCOMPARE(tableCount(refused), 0);
}

void tst_shared::opensItsOwnDatabaseWithItsRightsAndHearsOthers()
{
    if (!TestHome::Shared())
        QSKIP("needs the PostgreSQL server of the shared run");
    // A database of something else is refused and left exactly as it was.
    const QString other = TestHome::NewDatabase();
    runElsewhere(other, {QStringLiteral("CREATE TABLE notes (id integer, body text)")});
    QString said;
    QCOMPARE(openFails(other, &said), ErrNumber::StoreNotLorekeep);
    QVERIFY2(said.contains(QStringLiteral("\"notes\"")), qPrintable(said));
    QCOMPARE(tableCount(other), 1);

    // An empty one becomes a library on its first open, and opens again as one; libpq's parameters
    // in the address reach the server.
    const QString fresh = TestHome::NewDatabase();
    QCOMPARE(openFails(fresh), 0L);
    modADO tagged(QStringLiteral("tagged"));
    ErrObject err;
    QVERIFY2(tagged.Open(fresh + QStringLiteral("?application_name=guide%20desk&sslmode=disable"), &err),
             qPrintable(err.Description));
    QSqlQuery name(QStringLiteral("SELECT current_setting('application_name')"), tagged.Connection());
    QVERIFY(name.next() && name.value(0).toString() == QStringLiteral("guide desk"));
    QCOMPARE(tableCount(fresh), 7);
    QCOMPARE(openFails(fresh), 0L);

    // One written by a newer Lorekeep is refused; so are Lorekeep's table names made by hand.
    runElsewhere(fresh, {QStringLiteral("COMMENT ON TABLE file IS 'Lorekeep store version 9'")});
    QCOMPARE(openFails(fresh, &said), ErrNumber::StoreTooNew);
    QVERIFY2(said.contains(QStringLiteral("store version 9")), qPrintable(said));
    runElsewhere(fresh, {QStringLiteral("COMMENT ON TABLE file IS NULL")});
    QCOMPARE(openFails(fresh), ErrNumber::StoreNotLorekeep);

    TestHome home;
    const qint32 game = home.addGame(5, 1, QStringLiteral("Zelda"));
    const QString database = StoreAddress::ShortName(home.storePath());
    runElsewhere(home.storePath(), {QStringLiteral("CREATE ROLE reader LOGIN PASSWORD 'read only'"),
                                    QStringLiteral("GRANT SELECT ON ALL TABLES IN SCHEMA public TO reader")});
    // A role that may only read opens the library read-only and says why; a write is refused.
    const QString host = qEnvironmentVariable("PGHOST"), port = qEnvironmentVariable("PGPORT");
    const QString asReader =
        StoreAddress::Build(host, port.toInt(), database, QStringLiteral("reader"), QStringLiteral("read only"));
    modADO reader(QStringLiteral("reader"));
    QVERIFY2(reader.Open(asReader, &err), qPrintable(err.Description));
    QVERIFY(reader.IsReadOnly() && reader.ReadOnlyError().Description.contains(QStringLiteral("\"reader\"")) &&
            !reader.ReadOnlyError().Description.contains(QStringLiteral("read only@")));
    QVERIFY(!GameTable::Rename(reader.Connection(), game, QStringLiteral("Link"), &err) &&
            err.Number == ErrNumber::StoreReadOnly);
    // Without the trigram index, a role that may not add it is given the line its owner runs.
    runElsewhere(home.storePath(), {QStringLiteral("DROP EXTENSION pg_trgm CASCADE")});
    QVERIFY(!SharedStore::HasTrigrams(reader.Connection()) && !SharedStore::EnsureTrigrams(reader.Connection(), &err));
    QVERIFY2(err.Description.endsWith(QStringLiteral("CREATE EXTENSION pg_trgm;")), qPrintable(err.Description));

    // A wrong password, a database that is not there and a server that does not answer each get
    // their own error, which the start uses to offer the right way out.
    QCOMPARE(openFails(StoreAddress::WithPassword(asReader, QStringLiteral("wrong"))), ErrNumber::StoreLoginRefused);
    QCOMPARE(openFails(StoreAddress::Build(host, port.toInt(), QStringLiteral("nowhere"), QString(), QString())),
             ErrNumber::StoreNotFound);
    QCOMPARE(openFails(StoreAddress::Build(QStringLiteral("127.0.0.1"), 1, database, QString(), QString())),
             ErrNumber::StoreUnreachable);

    // Changes another desktop makes are told, a burst of them once.
    home.store().WatchOtherWriters(5000);
    QSignalSpy told(&home.store(), &modADO::writtenElsewhere);
    home.addFile(game, 1, QStringLiteral("Own guide"));
    runElsewhere(home.storePath(), {QStringLiteral("INSERT INTO file (game_id, \"desc\") VALUES (%1, 'A')").arg(game),
                                    QStringLiteral("UPDATE game SET name = 'Zelda II'")});
    QVERIFY(told.wait(3000));
    runElsewhere(home.storePath(), {QStringLiteral("DELETE FROM bookmarks")});
    QVERIFY(told.wait(3000));
    QCOMPARE(told.size(), 2);
    int files = 0;
    QVERIFY(FileTable::Count(home.db(), game, &files, &err) && files == 2);
}

QTEST_GUILESS_MAIN(tst_shared)
#include "tst_shared.moc"
