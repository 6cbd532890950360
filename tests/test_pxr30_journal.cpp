// pxr30-journal against folders the console's own journal wrote, and against bad input made by hand.
#include "journal.h"
#include "fichiers_journal.h"
#include "lecture_journal.h"
#include "reglages.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <ctime>
#include <memory>
#include <thread>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Set in the environment of a copy of this test that writes a folder as a console does.
constexpr char ECRIVAIN[] = "PXR30_TEST_ECRIVAIN";
// Must stay a multiple of three, since ecrivain steps by three and would otherwise write more
// lines than suivre_pendant_l_ecriture counts. At 100 ms apart, 300 lines cover 30 s.
constexpr int ECRIVAIN_LIGNES = 300;

// The path of the command under test. The build has to define the macro as a string literal,
// because QStringLiteral pastes a prefix onto it.
const QString COMMANDE = QStringLiteral(PXR30_COMMANDE_JOURNAL);

// Reads the date and time in the process's zone, so it gives the fixture's stamps only once main
// has set TZ: 10:28:48.100 on JOUR_1 is 09:28:48.100 UTC.
qint64 ms_local(QDate jour, QTime heure)
{
    return QDateTime(jour, heure).toMSecsSinceEpoch();
}

// Two consecutive winter days: both sit at +01:00, so no change of offset falls between the
// records.
const QDate JOUR_1(2026, 12, 16);
const QDate JOUR_2(2026, 12, 17);

// The fixture's records, as the journal writes them (tests run at Europe/Paris: +01:00 in December).
namespace r {
// A records come from the first console of ecrire_fixture, B records from the second, and they are
// declared in the order they reach the folder. %PID% is filled in by lignes(). The port is "-"
// because the console starts before a port is set.
const QByteArray A1 = "2026-12-16T10:28:47.902+01:00\t-\tINFO\tConsole started — pxr30-hmi " PXR30_VERSION
                      ", process %PID%, no settings file (), defaults";
const QByteArray A2 = "2026-12-16T10:28:48.100+01:00\tttyUSB0\tINFO\tConnected to port ttyUSB0";
const QByteArray A3 = "2026-12-16T10:28:48.486+01:00\tttyUSB0\tRX\tL1 SPD 000120 POS 04567";
// Only the tab is escaped here; é and ° stay as plain UTF-8. The comma in "23,5" makes the CSV
// rows quote this text.
const QByteArray A4 = "2026-12-16T10:28:48.671+01:00\tttyUSB0\tRX\tT1\\tTempérature 23,5 °C";
const QByteArray A5 = "2026-12-16T10:28:48.700+01:00\tttyUSB0\tRX\t\\x1B[2J\\x1B]0;owned\\x07 NEL\\u0085 LS\\u2028 "
                      "PS\\u2029 C:\\\\x41\\\\t DEL\\x7F NUL\\x00 end";
const QByteArray B1 = "2026-12-16T10:28:50.000+01:00\t-\tINFO\tConsole started — pxr30-hmi " PXR30_VERSION
                      ", process %PID%, no settings file (), defaults";
const QByteArray B2 = "2026-12-16T10:28:50.250+01:00\tttyUSB1\tRX\tM1 RPM 20";
const QByteArray B3 = "2026-12-16T10:28:50.300+01:00\tttyUSB1\tTX\t$O1";
const QByteArray A6 = "2026-12-16T10:28:51.000+01:00\tttyUSB0\tTX\t$DS";
// The "Erreur: " in front is put there by the journal: ecrire_fixture passes only the words after
// it, with GenreLigne::Erreur.
const QByteArray A7 = "2026-12-16T10:28:52.331+01:00\tttyUSB0\tERR\tErreur: Port série non connecté — port ttyUSB0";
const QByteArray A8 = "2026-12-17T08:00:00.000+01:00\tttyUSB0\tRX\tL2 SPD 000000, \"quoted\"";
const QByteArray B4 = "2026-12-17T08:00:01.000+01:00\tttyUSB1\tRX\tM2 Overload";
const QByteArray B5 = "2026-12-17T08:00:01.500+01:00\tttyUSB1\tERR\tErreur: overload, motor stopped";
const QByteArray A9 = "2026-12-17T08:05:00.000+01:00\t-\tINFO\tConsole ended — process %PID%";
// Byte for byte the same as A9, since both consoles live in this process and end at the same
// millisecond. Swapping the two ends would therefore not show in a comparison.
const QByteArray B6 = "2026-12-17T08:05:00.000+01:00\t-\tINFO\tConsole ended — process %PID%";
} // namespace r

// A5's text as the motor sent it, every kind of escape in it.
QString texte_a5()
{
    // The NUL is added as a separate one-byte array because a QByteArray built from a C string
    // stops at the first NUL, which would lose " end".
    return QString::fromUtf8(QByteArray("\x1b[2J\x1b]0;owned\x07 NEL\xc2\x85 LS\xe2\x80\xa8 PS\xe2\x80\xa9 C:\\x41\\t DEL\x7f NUL")
                             + QByteArray(1, '\0') + " end");
}

// Gives the exact bytes expected for these records, each with its line end. The process number put
// in is this test's own, which is right because the fixture's consoles run inside it; records
// without %PID% pass unchanged.
QByteArray lignes(const QList<QByteArray>& enregistrements)
{
    QByteArray texte;
    for (const QByteArray& e : enregistrements)
        texte += e + '\n';
    return texte.replace("%PID%", QByteArray::number(QCoreApplication::applicationPid()));
}

// Joins the parts in the order fichiers_dans_l_ordre gives, so a record misplaced between two
// parts shows up in a plain byte comparison.
QByteArray tout_le_dossier(const QString& dossier)
{
    QByteArray tout;
    for (const QString& chemin : fichiers_dans_l_ordre(dossier))
        tout += lire_fichier(chemin);
    return tout;
}

// The checks inside return from this helper only: a failure marks the test as failed, but the
// caller carries on. The file is closed on return, so the bytes can be read by another process
// straight away. Pass Append to add to a file, as the default mode empties it.
void ecrire_fichier(const QString& chemin, const QByteArray& octets, QIODevice::OpenMode mode = QIODevice::WriteOnly)
{
    QFile fichier(chemin);
    QVERIFY2(fichier.open(mode), qPrintable(chemin));
    QCOMPARE(fichier.write(octets), octets.size());
}

struct Resultat
{
    QByteArray sortie;
    QByteArray erreurs;
    // Stays -1 when the command was killed after the time limit or ended by a signal, so it can
    // never equal one of the expected codes 0, 1 and 2.
    int code = -1;
};

// `sans_droits`: as an account of no rights, so that a file's mode holds even when the tests run as root.
Resultat lancer(const QStringList& arguments, const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment(),
                bool sans_droits = false)
{
    QProcess commande;
    commande.setProcessEnvironment(env);
    // Only root needs this, as it reads files whatever their mode. An ordinary account is already
    // stopped by the mode, and could not change its user anyway.
    if (sans_droits && ::geteuid() == 0) {
        commande.setChildProcessModifier([] {
            constexpr uid_t NOBODY = 65534;
            // The order matters: groups, then group, then user. Once the user is no longer root,
            // the process may not change its groups any more. This runs in the child before the
            // command is loaded, hence _exit, which skips the exit handlers copied from the test;
            // 125 is a code no row expects.
            if (::setgroups(0, nullptr) != 0 || ::setgid(NOBODY) != 0 || ::setuid(NOBODY) != 0)
                ::_exit(125);
        });
    }
    commande.start(COMMANDE, arguments);
    Resultat resultat;
    // While it waits, QProcess also collects both output channels, so a command that prints a lot
    // does not block on a full pipe. The limit turns a command that hangs, for example on a named
    // pipe, into a failed comparison.
    if (!commande.waitForFinished(30000)) {
        commande.kill();
        commande.waitForFinished();
        // Put where the tests compare standard error, so the reason appears in the failure
        // message. The code is left at -1.
        resultat.erreurs = "did not end within 30 s";
        return resultat;
    }
    resultat.sortie = commande.readAllStandardOutput();
    resultat.erreurs = commande.readAllStandardError();
    // exitCode() means nothing after a crash, so such an end is turned into -1 rather than a
    // number that might match.
    resultat.code = commande.exitStatus() == QProcess::NormalExit ? commande.exitCode() : -1;
    return resultat;
}

// The test's own clock drives each journal: stamps and days are the fixture's, not today's.
struct Console
{
    // The journal's clock reads this member through the captured `this`, so a Console must stay
    // where it was built while its journal lives. It is declared before the journal so that it is
    // set when the start record is stamped, and still there if the destructor has to end the
    // journal.
    qint64 maintenant;
    std::unique_ptr<Journal> journal;

    Console(const QString& dossier, qint64 debut, qint64 max_fichier)
        : maintenant(debut)
    {
        Reglages reglages;
        reglages.journal_max_fichier_octets = max_fichier;
        // 1 GiB in total, far above what these tests write, so that the total cap never takes a
        // part away and only the size of a part is at play.
        reglages.journal_max_total_octets = qint64(1) << 30;
        journal = std::make_unique<Journal>(reglages, dossier, [this] { return maintenant; });
        // Each step ends with vider(), because two consoles share the fixture's folder and the
        // expected order is the order of the calls.
        journal->vider();
    }
    // The clock is moved first, as the record takes its stamp from it.
    void noter(qint64 moment, GenreLigne genre, const QString& texte)
    {
        maintenant = moment;
        journal->noter(genre, texte);
        journal->vider();
    }
    // Received lines carry their own arrival times and leave the clock alone: A3 is stamped
    // 10:28:48.486 while the clock still stands at 10:28:48.100. Both lists must have the same
    // length, since they are read by the same index.
    void recevoir(const QList<qint64>& arrivees, const QStringList& textes)
    {
        QList<LigneRecue> recues;
        for (qsizetype i = 0; i < textes.size(); ++i)
            recues.append({textes.at(i), arrivees.at(i)});
        journal->noter_recues(recues);
        journal->vider();
    }
    // Destroying the journal is what writes the "Console ended" record, with the stamp set just
    // before. The pointer is null afterwards, so neither noter nor recevoir may follow.
    void finir(qint64 moment)
    {
        maintenant = moment;
        journal.reset();
    }
};

// Two consoles, two ports, two days, every kind of escape, and parts small enough to roll over.
void ecrire_fixture(const QString& dossier)
{
    // 400 bytes hold only a few records, so the first day's ten records spread over at least three
    // parts, which initTestCase checks.
    constexpr qint64 PARTIE = 400;
    // The constructor alone produces A1. The port is named only on the next line, which is why A1
    // carries "-" and A2 carries ttyUSB0.
    Console a(dossier, ms_local(JOUR_1, QTime(10, 28, 47, 902)), PARTIE);
    a.journal->definir_port(QStringLiteral("ttyUSB0"));
    a.noter(ms_local(JOUR_1, QTime(10, 28, 48, 100)), GenreLigne::Info, QStringLiteral("Connected to port ttyUSB0"));
    a.recevoir({ms_local(JOUR_1, QTime(10, 28, 48, 486)), ms_local(JOUR_1, QTime(10, 28, 48, 671)),
                ms_local(JOUR_1, QTime(10, 28, 48, 700))},
               {QStringLiteral("L1 SPD 000120 POS 04567"), QStringLiteral("T1\tTempérature 23,5 °C"), texte_a5()});
    // Opened while the first console is still running, so from here on the two write to the same
    // parts by turns. The sequence of calls below is the sequence of B1 to B6 among the A records;
    // moving a call breaks the expected output of many rows.
    Console b(dossier, ms_local(JOUR_1, QTime(10, 28, 50)), PARTIE);
    b.journal->definir_port(QStringLiteral("ttyUSB1"));
    b.recevoir({ms_local(JOUR_1, QTime(10, 28, 50, 250))}, {QStringLiteral("M1 RPM 20")});
    b.noter(ms_local(JOUR_1, QTime(10, 28, 50, 300)), GenreLigne::Tx, QStringLiteral("$O1"));
    a.noter(ms_local(JOUR_1, QTime(10, 28, 51)), GenreLigne::Tx, QStringLiteral("$DS"));
    a.noter(ms_local(JOUR_1, QTime(10, 28, 52, 331)), GenreLigne::Erreur,
            QStringLiteral("Port série non connecté — port ttyUSB0"));
    // Crosses midnight through the arrival time alone: this console's clock still stands on the
    // first day at 10:28:52.331.
    a.recevoir({ms_local(JOUR_2, QTime(8, 0))}, {QStringLiteral("L2 SPD 000000, \"quoted\"")});
    b.recevoir({ms_local(JOUR_2, QTime(8, 0, 1))}, {QStringLiteral("M2 Overload")});
    b.noter(ms_local(JOUR_2, QTime(8, 0, 1, 500)), GenreLigne::Erreur, QStringLiteral("overload, motor stopped"));
    a.finir(ms_local(JOUR_2, QTime(8, 5)));
    b.finir(ms_local(JOUR_2, QTime(8, 5)));
}

// The other process of suivre_pendant_l_ecriture: a console that writes ECRIVAIN_LIGNES received
// lines in polls of three, across midnight, in parts of 2 KiB.
int ecrivain(int argc, char* argv[])
{
    // Runs in a separate process started by suivre_pendant_l_ecriture, which passes the folder in
    // the environment variable. main comes here instead of running any test.
    QCoreApplication application(argc, argv);
    const QString dossier = qEnvironmentVariable(ECRIVAIN);
    const qint64 debut = ms_local(JOUR_1, QTime(23, 59, 50));
    Console console(dossier, debut, 2048);
    console.journal->definir_port(QStringLiteral("ttyACM0"));
    for (int i = 0; i < ECRIVAIN_LIGNES; i += 3) {
        QList<qint64> arrivees;
        QStringList textes;
        for (int j = i; j < i + 3; ++j) {
            arrivees << debut + 100 * j;
            textes << QStringLiteral("W%1 SPD 000120 POS 04567").arg(j);
        }
        console.maintenant = arrivees.last();
        console.recevoir(arrivees, textes);
        std::this_thread::sleep_for(std::chrono::milliseconds(2)); // the reader sees the roll-overs as they come
    }
    // Ends at 00:00:20, after the last line at 00:00:19.900, so the stamps never go backwards.
    console.finir(debut + 100 * ECRIVAIN_LIGNES);
    return 0;
}

} // namespace

// Qt Test runs the private slots in the order declared and calls each one once per row of the
// function of the same name ending in _data. A row's columns are fetched by name and type, so a
// column and its QFETCH must change together.
class TestPxr30Journal : public QObject
{
    Q_OBJECT

private slots:
    // Runs before the others; if it fails, Qt Test runs none of them, so no test works on a wrong
    // fixture.
    void initTestCase();
    void echappement_comme_la_console_data();
    void echappement_comme_la_console();
    void bornes_data();
    void bornes();
    void noms_des_parties_data();
    void noms_des_parties();
    void dossier_par_defaut_data();
    void dossier_par_defaut();
    void filtres_et_formats_data();
    void filtres_et_formats();
    void csv_guillemets_data();
    void csv_guillemets();
    void mauvaises_entrees_data();
    void mauvaises_entrees();
    void codes_de_sortie_data();
    void codes_de_sortie();
    void partie_retiree_pendant_la_lecture();
    void partie_remplacee_pendant_la_lecture();
    void jour_loin_de_utc_data();
    void jour_loin_de_utc();
    void suivre_pendant_l_ecriture();

private:
    // Deleted with its content when the test object goes.
    QTemporaryDir racine_;
    // Written once by initTestCase and then shared by the tests, which must leave it as it is. A
    // test that changes files makes its own temporary folder.
    QString fixture_;
};

void TestPxr30Journal::initTestCase()
{
    QVERIFY(QFileInfo(COMMANDE).isExecutable());
    fixture_ = racine_.filePath(QStringLiteral("fixture"));
    ecrire_fixture(fixture_);
    // The fixture is what the tests below say it is: two days, the first rolled over.
    const QStringList fichiers = fichiers_dans_l_ordre(fixture_);
    // The final dot in the filter lets both "journal-2026-12-16.log" and
    // "journal-2026-12-16.1.log" match. Three parts mean the day rolled over at least twice, so
    // reading in order is really put to the test.
    QVERIFY2(fichiers.filter(QStringLiteral("journal-2026-12-16.")).size() >= 3, qPrintable(fichiers.join(u' ')));
    QVERIFY2(fichiers.filter(QStringLiteral("journal-2026-12-17.")).size() >= 1, qPrintable(fichiers.join(u' ')));
    // Compares every byte the console's journal wrote with the constants above. The later tests
    // can then use those constants as expected output.
    QCOMPARE(tout_le_dossier(fixture_), lignes({r::A1, r::A2, r::A3, r::A4, r::A5, r::B1, r::B2, r::B3, r::A6, r::A7,
                                                r::A8, r::B4, r::B5, r::A9, r::B6}));
}

void TestPxr30Journal::echappement_comme_la_console_data()
{
    QTest::addColumn<QString>("texte");
    QTest::newRow("plain") << QStringLiteral("L1 SPD 000120");
    QTest::newRow("tab") << QStringLiteral("A\tB");
    QTest::newRow("C0, DEL, NUL") << texte_a5();
    QTest::newRow("C1 and separators") << QStringLiteral("A\u0085B\u009bC\u2028D\u2029E");
    QTest::newRow("backslashes that look like escapes") << QStringLiteral("C:\\x41\\t\\u0085\\\\");
    // U+1F525 takes two UTF-16 units in a QString but one four-byte sequence in UTF-8; escaping
    // unit by unit would split it.
    QTest::newRow("beyond the BMP") << QStringLiteral("moteur ⚙ \U0001F525 Température");
    QTest::newRow("empty") << QString();
}

// The reader's escape is the console's, and undoes it exactly.
void TestPxr30Journal::echappement_comme_la_console()
{
    QFETCH(QString, texte);
    const QByteArray echappe = Journal::echapper(texte);
    QCOMPARE(lecture_journal::echapper(texte), echappe);
    // Starts with some content to prove that desechapper appends to its output and does not clear
    // it.
    QByteArray retour = "kept ";
    QVERIFY(lecture_journal::desechapper(echappe, retour));
    QCOMPARE(retour, "kept " + texte.toUtf8());
    // The escaped text must also survive inside a whole line. With the empty row the line ends
    // right after the tab that follows RX, and it still has to be a record; mauvaises_entrees
    // shows that without that tab it is not.
    const QByteArray ligne = "2026-12-16T10:28:48.486+01:00\tttyUSB0\tRX\t" + echappe;
    const lecture_journal::Analyse analyse = lecture_journal::analyser_ligne(ligne);
    QVERIFY(analyse.enregistrement && !analyse.anomalie && !analyse.coupe_devant);
    QCOMPARE(lecture_journal::texte(*analyse.enregistrement), texte);
}

void TestPxr30Journal::bornes_data()
{
    QTest::addColumn<QString>("texte");
    QTest::addColumn<bool>("fin");
    QTest::addColumn<qint64>("attendu"); // -1: refused
    // Expected values are counted from midnight UTC, so they don't depend on the local-time
    // conversion being tested. 10:28:48.285+01:00 is 9 h plus 28 min 48.285 s, that is 9 * h +
    // 1728285.
    const qint64 minuit_utc = QDateTime(JOUR_1, QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
    const qint64 h = 3600000;
    QTest::newRow("full stamp, offset") << QStringLiteral("2026-12-16T10:28:48.285+01:00") << false << minuit_utc + 9 * h + 1728285;
    QTest::newRow("full stamp as until") << QStringLiteral("2026-12-16T10:28:48.285+01:00") << true << minuit_utc + 9 * h + 1728285;
    // As an upper bound, a value given to the second reaches its last millisecond: 48 s becomes
    // 48.999 s, hence 1728999.
    QTest::newRow("Z, a second") << QStringLiteral("2026-12-16T09:28:48Z") << true << minuit_utc + 9 * h + 1728999;
    QTest::newRow("local, space, minute") << QStringLiteral("2026-12-16 10:28") << false << minuit_utc + 9 * h + 1680000;
    QTest::newRow("local minute as until") << QStringLiteral("2026-12-16 10:28") << true << minuit_utc + 9 * h + 1739999;
    // The same for tenths: ".2" stands for .200 to .299, so the upper bound ends in 299.
    QTest::newRow("tenths") << QStringLiteral("2026-12-16T10:28:48.2") << true << minuit_utc + 9 * h + 1728299;
    // Three and a half hours behind UTC: 10:28 becomes 13:58 UTC.
    QTest::newRow("offset without colon") << QStringLiteral("2026-12-16T10:28-0330") << false
                                          << minuit_utc + 13 * h + 58 * 60000;
    // Local midnight is 23:00 UTC the day before, hence one hour less than midnight UTC. The last
    // millisecond of the same local day is 22:59:59.999 UTC, the next row's value.
    QTest::newRow("date: from midnight") << QStringLiteral("2026-12-16") << false << minuit_utc - h;
    QTest::newRow("date: to its last ms") << QStringLiteral("2026-12-16") << true << minuit_utc + 23 * h - 1;
    QTest::newRow("time of today") << QStringLiteral("10:28") << false
                                   << QDateTime(QDate::currentDate(), QTime(10, 28)).toMSecsSinceEpoch();
    QTest::newRow("no such day") << QStringLiteral("2026-02-30") << false << qint64(-1);
    QTest::newRow("hour 24") << QStringLiteral("24:00") << false << qint64(-1);
    QTest::newRow("words") << QStringLiteral("yesterday") << false << qint64(-1);
    QTest::newRow("T alone") << QStringLiteral("2026-12-16T") << false << qint64(-1);
    QTest::newRow("empty") << QString() << false << qint64(-1);
}

// --since and --until: ISO 8601, local time without an offset, a value's whole span included.
void TestPxr30Journal::bornes()
{
    QFETCH(QString, texte);
    QFETCH(bool, fin);
    QFETCH(qint64, attendu);
    const std::optional<qint64> borne = lecture_journal::lire_borne(texte, fin);
    // An empty result is mapped to -1 so that refused and accepted values share one column; no
    // accepted row expects -1.
    QCOMPARE(borne.value_or(-1), attendu);
}

void TestPxr30Journal::noms_des_parties_data()
{
    QTest::addColumn<QByteArray>("nom");
    QTest::addColumn<QDate>("jour"); // invalid: not a journal file
    QTest::addColumn<int>("partie");
    QTest::newRow("first part") << QByteArray("journal-2026-12-16.log") << JOUR_1 << 0;
    QTest::newRow("part 12") << QByteArray("journal-2026-12-16.12.log") << JOUR_1 << 12;
    QTest::newRow("leap day") << QByteArray("journal-2028-02-29.log") << QDate(2028, 2, 29) << 0;
    QTest::newRow("no such day") << QByteArray("journal-2026-02-29.log") << QDate() << 0;
    // The first part has no number in its name, so accepting ".0.log" would give the same part two
    // names.
    QTest::newRow("part 0 written out") << QByteArray("journal-2026-12-16.0.log") << QDate() << 0;
    QTest::newRow("signed part") << QByteArray("journal-2026-12-16.-1.log") << QDate() << 0;
    QTest::newRow("an editor's backup") << QByteArray("journal-2026-12-16.log~") << QDate() << 0;
    QTest::newRow("compressed") << QByteArray("journal-2026-12-16.log.gz") << QDate() << 0;
    QTest::newRow("the lock") << QByteArray(".journal.lock") << QDate() << 0;
}

void TestPxr30Journal::noms_des_parties()
{
    QFETCH(QByteArray, nom);
    QFETCH(QDate, jour);
    QFETCH(int, partie);
    const auto analyse = lecture_journal::analyser_nom(nom);
    // An invalid date in the row means the name must be refused; the row's part number is then not
    // looked at.
    QCOMPARE(analyse.has_value(), jour.isValid());
    if (analyse) {
        QCOMPARE(analyse->jour, jour);
        QCOMPARE(analyse->partie, partie);
        // Goes the other way with the console's own function, so that the names the reader accepts
        // are the ones the console makes.
        QCOMPARE(Journal::nom_fichier(jour, partie).toLatin1(), nom);
    }
}

void TestPxr30Journal::dossier_par_defaut_data()
{
    QTest::addColumn<QByteArray>("etat"); // XDG_STATE_HOME; "unset" for none
    QTest::newRow("set") << QByteArray("/tmp/etat");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("unset") << QByteArray("unset");
    QTest::newRow("relative") << QByteArray("etat");
}

// The command's folder is the console's, by the same rule; without --dir it reads it.
void TestPxr30Journal::dossier_par_defaut()
{
    QFETCH(QByteArray, etat);
    const QByteArray avant_etat = qgetenv("XDG_STATE_HOME");
    const QByteArray avant_home = qgetenv("HOME");
    // Puts the environment back even when a check returns early, as the later tests hand it to the
    // command. A variable that was unset comes back empty, which for XDG_STATE_HOME gives the same
    // folder, as the "empty" and "unset" rows show.
    const auto remettre = qScopeGuard([&] {
        qputenv("XDG_STATE_HOME", avant_etat);
        qputenv("HOME", avant_home);
    });
    // A throwaway home, so the test neither reads nor writes the journal of the person running it.
    QTemporaryDir maison;
    qputenv("HOME", QFile::encodeName(maison.path()));
    if (etat == "unset")
        qunsetenv("XDG_STATE_HOME");
    else
        qputenv("XDG_STATE_HOME", etat);
    const QString dossier = lecture_journal::dossier_par_defaut();
    QCOMPARE(dossier, Journal::dossier_par_defaut());
    // Only an absolute XDG_STATE_HOME is used; empty, unset and relative values all fall back to
    // .local/state under the home. Files are created only in that case, since the "set" row names
    // a folder outside the temporary home.
    if (!etat.startsWith('/')) {
        QCOMPARE(dossier, maison.path() + QStringLiteral("/.local/state/pxr30-hmi"));
        QVERIFY(QDir().mkpath(dossier));
        ecrire_fichier(dossier + QStringLiteral("/journal-2026-12-16.log"), lignes({r::A3}));
        // The environment is read at this point, after the changes above, so the command works out
        // its default folder from the same values. There is no --dir on purpose.
        const Resultat resultat = lancer({QStringLiteral("--kind"), QStringLiteral("RX")},
                                         QProcessEnvironment::systemEnvironment());
        QCOMPARE(resultat.erreurs, QByteArray());
        QCOMPARE(resultat.sortie, lignes({r::A3}));
        QCOMPARE(resultat.code, 0);
    }
}

void TestPxr30Journal::filtres_et_formats_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("attendu"); // the exact output
    using namespace r;
    const QByteArray csv = lecture_journal::ENTETE_CSV;
    QTest::newRow("everything, in order") << QStringList() << lignes({A1, A2, A3, A4, A5, B1, B2, B3, A6, A7, A8, B4, B5, A9, B6});
    QTest::newRow("a port") << QStringList{"--port", "ttyUSB1"} << lignes({B2, B3, B4, B5});
    // Values of one option add up, while different options narrow the result. The output keeps the
    // order of the journal, not the order in which the ports were given.
    QTest::newRow("two ports") << QStringList{"--port", "ttyUSB1", "--port=ttyUSB0", "--kind", "TX"} << lignes({B3, A6});
    // "-" is the value the journal writes for records without a port, and it can be asked for like
    // a port name. The start records also have it, but don't contain "ended".
    QTest::newRow("no port") << QStringList{"--port", "-", "--grep", "ended"} << lignes({A9, B6});
    QTest::newRow("two kinds") << QStringList{"--kind", "TX", "--kind", "ERR"} << lignes({B3, A6, A7, B5});
    QTest::newRow("a kind in lower case") << QStringList{"--kind", "err"} << lignes({A7, B5});
    // The first bound is A4's exact stamp and the second is B2's, written in UTC: 09:28:50.250Z is
    // 10:28:50.250+01:00. Losing either record would mean a bound is left out.
    QTest::newRow("since and until, ms, offsets, both included")
        << QStringList{"--since", "2026-12-16T10:28:48.671+01:00", "--until", "2026-12-16T09:28:50.250Z"}
        << lignes({A4, A5, B1, B2});
    // A7 is stamped 10:28:52.331 and is still inside, because --until 10:28:52 runs to 52.999.
    QTest::newRow("a second stands for all of it")
        << QStringList{"--since", "2026-12-16 10:28:51", "--until", "2026-12-16T10:28:52"} << lignes({A6, A7});
    QTest::newRow("a minute stands for all of it")
        << QStringList{"--since", "2026-12-16T10:28", "--until", "2026-12-16T10:28", "--kind", "RX"} << lignes({A3, A4, A5, B2});
    QTest::newRow("a date stands for the day")
        << QStringList{"--since", "2026-12-17", "--until", "2026-12-17", "--kind", "RX"} << lignes({A8, B4});
    QTest::newRow("until a date") << QStringList{"--until", "2026-12-16", "--kind", "ERR"} << lignes({A7});
    QTest::newRow("grep a tab, unescaped") << QStringList{"--grep", "1\tTemp"} << lignes({A4});
    QTest::newRow("grep a backslash, unescaped") << QStringList{"--grep", "C:\\x41\\t"} << lignes({A5});
    QTest::newRow("grep a control, unescaped") << QStringList{"--grep", QString(QChar(0x1b)) + "[2J"} << lignes({A5});
    // "x1B" occurs in A5 as stored but not in the text it stands for. Searching the raw line would
    // wrongly find it.
    QTest::newRow("grep never sees an escape as text") << QStringList{"--grep", "x1B"} << QByteArray();
    QTest::newRow("grep keeps case") << QStringList{"--grep", "overload"} << lignes({B5});
    QTest::newRow("grep -i, ASCII") << QStringList{"-i", "--grep", "OVERLOAD"} << lignes({B4, B5});
    QTest::newRow("grep -i beyond ASCII") << QStringList{"--grep", "TEMPÉRATURE", "--ignore-case"} << lignes({A4});
    QTest::newRow("two greps, both") << QStringList{"--grep", "SPD", "--grep", "quoted"} << lignes({A8});
    // The caret anchors at the start of the text, not of the line, which begins with the stamp.
    QTest::newRow("regex") << QStringList{"--regex", "^L\\d"} << lignes({A3, A8});
    QTest::newRow("regex on a control, unescaped") << QStringList{"--regex", "NEL\\x{85} LS\\x{2028}"} << lignes({A5});
    QTest::newRow("regex -i") << QStringList{"-i", "--regex", "^m\\d"} << lignes({B2, B4});
    // Each filter has something to remove: 48.5 s leaves out A3 at 48.486, "SPD" leaves out A4 and
    // A5, and the port and kind leave out the rest, so A8 alone remains.
    QTest::newRow("every filter at once")
        << QStringList{"--port", "ttyUSB0", "--kind", "RX", "--since", "2026-12-16T10:28:48.5", "--until", "2026-12-17",
                       "--grep", "SPD", "--regex", "0{3}"}
        << lignes({A8});
    // The first text has no comma or quote and goes bare; the second has a comma and is quoted.
    // Lines end in CR LF here, unlike in the text and JSON formats.
    QTest::newRow("CSV, quoted where needed")
        << QStringList{"--kind", "ERR", "--format", "csv"}
        << csv + "2026-12-16T10:28:52.331+01:00,ttyUSB0,ERR,Erreur: Port série non connecté — port ttyUSB0\r\n"
                 "2026-12-17T08:00:01.500+01:00,ttyUSB1,ERR,\"Erreur: overload, motor stopped\"\r\n";
    // The fields hold the real characters, control bytes included. A5 needs no quotes despite its
    // controls, "23,5" needs them for its comma, and in the last record each inner quote is
    // doubled.
    QTest::newRow("CSV, text unescaped")
        << QStringList{"--port", "ttyUSB0", "--kind", "RX", "--format=csv"}
        << csv + "2026-12-16T10:28:48.486+01:00,ttyUSB0,RX,L1 SPD 000120 POS 04567\r\n"
                 "2026-12-16T10:28:48.671+01:00,ttyUSB0,RX,\"T1\tTempérature 23,5 °C\"\r\n"
                 "2026-12-16T10:28:48.700+01:00,ttyUSB0,RX," + texte_a5().toUtf8() + "\r\n"
                 "2026-12-17T08:00:00.000+01:00,ttyUSB0,RX,\"L2 SPD 000000, \"\"quoted\"\"\"\r\n";
    QTest::newRow("CSV, nothing but its header") << QStringList{"--grep", "absent", "--format", "csv"} << csv;
    QTest::newRow("JSON")
        << QStringList{"--port", "ttyUSB0", "--kind", "RX", "--format", "json"}
        << QByteArray("{\"time\":\"2026-12-16T10:28:48.486+01:00\",\"port\":\"ttyUSB0\",\"kind\":\"RX\",\"text\":\"L1 SPD 000120 POS 04567\"}\n"
                      "{\"time\":\"2026-12-16T10:28:48.671+01:00\",\"port\":\"ttyUSB0\",\"kind\":\"RX\",\"text\":\"T1\\tTempérature 23,5 °C\"}\n"
                      "{\"time\":\"2026-12-16T10:28:48.700+01:00\",\"port\":\"ttyUSB0\",\"kind\":\"RX\",\"text\":\"\\u001b[2J\\u001b]0;owned\\u0007 "
                      "NEL\\u0085 LS\\u2028 PS\\u2029 C:\\\\x41\\\\t DEL\\u007f NUL\\u0000 end\"}\n"
                      "{\"time\":\"2026-12-17T08:00:00.000+01:00\",\"port\":\"ttyUSB0\",\"kind\":\"RX\",\"text\":\"L2 SPD 000000, \\\"quoted\\\"\"}\n");
}

void TestPxr30Journal::csv_guillemets_data()
{
    QTest::addColumn<QByteArray>("texte"); // escaped, as the journal writes it
    QTest::addColumn<QByteArray>("champ");
    QTest::newRow("a carriage return alone") << QByteArray("a\\x0Db") << QByteArray("\"a\rb\"");
    QTest::newRow("a line feed alone") << QByteArray("a\\x0Ab") << QByteArray("\"a\nb\"");
    // Without quotes this field's CR would run into the record's own CR LF, and its end could not
    // be told from the line's.
    QTest::newRow("a carriage return last") << QByteArray("ok\\x0D") << QByteArray("\"ok\r\"");
}

// RFC 4180 allows a line break of any kind only inside quotes: a bare CR ends the record for a reader.
void TestPxr30Journal::csv_guillemets()
{
    QFETCH(QByteArray, texte);
    QFETCH(QByteArray, champ);
    EnregistrementJournal enregistrement;
    enregistrement.horodatage = "2026-12-16T10:28:48.486+01:00";
    enregistrement.port = "ttyUSB0";
    enregistrement.genre = "RX";
    // Given in its stored, escaped form; ajouter_csv has to unescape before it decides on quotes,
    // as the raw CR or LF appears only then.
    enregistrement.texte = texte;
    QByteArray sortie;
    lecture_journal::ajouter_csv(sortie, enregistrement);
    QCOMPARE(sortie, "2026-12-16T10:28:48.486+01:00,ttyUSB0,RX," + champ + "\r\n");
}

// The folder two consoles wrote over two days: each filter, alone and together, and each format,
// give exactly the records expected, in the order they were written; the folder is left as it was.
void TestPxr30Journal::filtres_et_formats()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, attendu);
    // Hidden and system entries are listed too, so a lock file left behind by the command would be
    // noticed.
    const QStringList avant = QDir(fixture_).entryList(QDir::AllEntries | QDir::Hidden | QDir::System);
    const Resultat resultat = lancer(QStringList{QStringLiteral("--dir"), fixture_} + arguments);
    QCOMPARE(resultat.erreurs, QByteArray());
    QCOMPARE(resultat.sortie, attendu);
    const bool csv = arguments.contains(QStringLiteral("csv")) || arguments.contains(QStringLiteral("--format=csv"));
    // A CSV header on its own does not count as a result. The exit code is then 1, as with empty
    // output in the other formats.
    const bool rien = attendu.isEmpty() || (csv && attendu == lecture_journal::ENTETE_CSV);
    QCOMPARE(resultat.code, rien ? 1 : 0);
    QCOMPARE(QDir(fixture_).entryList(QDir::AllEntries | QDir::Hidden | QDir::System), avant);
}

void TestPxr30Journal::mauvaises_entrees_data()
{
    QTest::addColumn<QList<std::pair<QString, QByteArray>>>("fichiers");
    QTest::addColumn<QByteArray>("attendu");
    QTest::addColumn<QByteArray>("compte"); // the line on standard error
    using F = QList<std::pair<QString, QByteArray>>;
    // Has no line end, so whatever is added next lands on the same line.
    const QByteArray debut = "2026-12-16T10:28:48.900+01:00\tttyUSB0\tRX\tL9 SPD 0001"; // a record cut short
    const QString jour = QStringLiteral("journal-2026-12-16.log");
    const QString partie_1 = QStringLiteral("journal-2026-12-16.1.log");
    // The joined line reads "L9 SPD 00012026-12-16T10:28:51.000+01:00...". The reader has to find
    // the second stamp in the middle, drop what precedes it and keep A6 whole.
    QTest::newRow("cut short, the next console wrote behind it")
        << F{{jour, lignes({r::A3}) + debut + lignes({r::A6})}} << lignes({r::A3, r::A6})
        << QByteArray("bad input skipped: 1 record cut short");
    // 0xC3 is the first of the two bytes of a character such as é. The line is then not valid
    // UTF-8, yet it must count as cut short, and A6 behind it must not be lost.
    QTest::newRow("cut short inside a character")
        << F{{jour, lignes({r::A3}) + "2026-12-16T10:28:48.900+01:00\tttyUSB0\tRX\tTemp\xc3" + lignes({r::A6})}}
        << lignes({r::A3, r::A6}) << QByteArray("bad input skipped: 1 record cut short");
    QTest::newRow("cut short inside the stamp")
        << F{{jour, "2026-12-16T10:2" + lignes({r::A6})}} << lignes({r::A6})
        << QByteArray("bad input skipped: 1 record cut short");
    // The same fragment counts as cut short here because another part follows, so nothing more is
    // expected at the end of this one. At the end of the last part, as in the next row, it may
    // still be finished and is counted apart.
    QTest::newRow("cut short at the end of a part left")
        << F{{jour, lignes({r::A3}) + debut}, {partie_1, lignes({r::A6})}} << lignes({r::A3, r::A6})
        << QByteArray("bad input skipped: 1 record cut short");
    QTest::newRow("last line still being written")
        << F{{jour, lignes({r::A3, r::A6}) + debut}} << lignes({r::A3, r::A6})
        << QByteArray("bad input skipped: 1 last line without its line end");
    // Three ways to be invalid: a byte UTF-8 never uses, "/" written in two bytes instead of one,
    // and a surrogate, which UTF-8 does not allow.
    QTest::newRow("invalid UTF-8")
        << F{{jour, lignes({r::A3}) + "2026-12-16T10:28:49.000+01:00\tttyUSB0\tRX\tbad \xff byte\n"
                        + "2026-12-16T10:28:49.000+01:00\tttyUSB0\tRX\toverlong \xc0\xaf\n"
                        + "2026-12-16T10:28:49.000+01:00\tttyUSB0\tRX\tsurrogate \xed\xa0\x80\n" + lignes({r::A6})}}
        << lignes({r::A3, r::A6}) << QByteArray("bad input skipped: 3 lines of invalid UTF-8");
    // Twelve lines, the empty one after "hello" included, each breaking one rule of the format.
    // The missing port has to be "-" rather than nothing, and the last line lacks the tab before
    // its text.
    QTest::newRow("lines that are no record")
        << F{{jour, "hello\n\n" + lignes({r::A3})
                        + "2026-12-16T10:28:49.000+01:00\tttyUSB0\tFOO\tkind\n"
                          "2026-13-16T10:28:49.000+01:00\tttyUSB0\tRX\tmonth\n"
                          "2026-12-16T10:28:49+01:00\tttyUSB0\tRX\tno ms\n"
                          "2026-12-16T10:28:49.000+01:00\t\tRX\tno port\n"
                          "2026-12-16T10:28:49.000+01:00\tttyUSB0\tRX\traw \x1b control\n"
                          "2026-12-16T10:28:49.000+01:00\tttyUSB0\tRX\traw NEL \xc2\x85\n"
                          "2026-12-16T10:28:49.000+01:00\tttyUSB0\tRX\tunknown \\q escape\n"
                          "2026-12-16T10:28:49.000+01:00\tttyUSB0\tRX\tsurrogate \\uD800\n"
                          "2026-12-16T10:28:49.000+01:00\tttyUSB0\tRX\tCR LF\r\n"
                          "2026-12-16T10:28:49.000+01:00\tttyUSB0\tRX\n"
                        + lignes({r::A6})}}
        << lignes({r::A3, r::A6}) << QByteArray("bad input skipped: 12 lines that are no record");
    // The console writes \xNN for C0 controls and DEL only: C1 controls go as \u escapes.
    QTest::newRow("a \\x escape beyond ASCII")
        << F{{jour, lignes({r::A3}) + "2026-12-16T10:28:49.000+01:00\tttyUSB0\tRX\tNEL as \\x85\n" + lignes({r::A6})}}
        << lignes({r::A3, r::A6}) << QByteArray("bad input skipped: 1 line that is no record");
    // Fixes the order of the kinds in the message and their singular forms. The same fragment
    // appears twice and is counted in two ways: once with a record behind it, once at the end of
    // the last part.
    QTest::newRow("one of each, counted in one line")
        << F{{jour, lignes({r::A3}) + debut + lignes({r::A6}) + "no record\n" + "2026-12-16T10:28:49.000+01:00\t-\tRX\t\xfe\n"},
             {partie_1, lignes({r::A7}) + debut},
             {QStringLiteral("journal.txt"), QByteArray()}}
        << lignes({r::A3, r::A6, r::A7})
        << QByteArray("bad input skipped: 1 record cut short, 1 line of invalid UTF-8, 1 line that is no record, "
                      "1 file that is not the journal's, 1 last line without its line end");
    // The contents "->secret", "/" and "|" are marks for mauvaises_entrees, which creates a link,
    // a folder and a named pipe for them. With the two foreign names that makes five; the
    // journal's own lock file is not counted.
    QTest::newRow("files that are not the journal's")
        << F{{jour, lignes({r::A3})}, {QStringLiteral("notes.txt"), lignes({r::A6})},
             {QStringLiteral("journal-2026-12-16.log.gz"), lignes({r::A6})},
             {QStringLiteral("journal-2026-12-18.log"), QByteArray("->secret")},
             {QStringLiteral("journal-2026-12-19.log"), QByteArray("/")},
             {QStringLiteral("journal-2026-12-20.log"), QByteArray("|")},
             {QStringLiteral(".journal.lock"), QByteArray()}}
        << lignes({r::A3}) << QByteArray("bad input skipped: 5 files that are not the journal's");
}

// Bad input is skipped, never fatal, counted by kind in one line at the end; no record is made up
// or run together with another; nothing outside the folder is read, nothing waits on a pipe.
void TestPxr30Journal::mauvaises_entrees()
{
    using F = QList<std::pair<QString, QByteArray>>;
    // The alias is needed because the comma inside the type would be taken for a separator between
    // macro arguments.
    QFETCH(F, fichiers);
    QFETCH(QByteArray, attendu);
    QFETCH(QByteArray, compte);
    QTemporaryDir dossier;
    const QString dehors = dossier.filePath(QStringLiteral("dehors.log"));
    // A valid record next to the journal folder, not in it: if the command followed the link, A7
    // would appear in the output.
    ecrire_fichier(dehors, lignes({r::A7}));
    const QString journal = dossier.filePath(QStringLiteral("j"));
    QVERIFY(QDir().mkpath(journal));
    for (const auto& [nom, contenu] : fichiers) {
        const QString chemin = journal + u'/' + nom;
        if (contenu == "->secret")
            QVERIFY(QFile::link(dehors, chemin)); // a link out of the folder to a record
        else if (contenu == "/")
            QVERIFY(QDir().mkpath(chemin));
        else if (contenu == "|")
            QCOMPARE(::mkfifo(QFile::encodeName(chemin).constData(), 0600), 0);
        else
            ecrire_fichier(chemin, contenu);
    }
    // Taken after the files are set up and compared at the end, to show that reading removes,
    // renames and creates nothing.
    const QStringList avant = QDir(journal).entryList(QDir::AllEntries | QDir::Hidden | QDir::System);
    const Resultat resultat = lancer({QStringLiteral("--dir"), journal});
    QCOMPARE(resultat.sortie, attendu);
    QCOMPARE(resultat.erreurs, "pxr30-journal: " + compte + '\n');
    // Each row contains a record that matches, so the code is 0: skipped input is reported but
    // doesn't make the run fail.
    QCOMPARE(resultat.code, 0);
    QCOMPARE(QDir(journal).entryList(QDir::AllEntries | QDir::Hidden | QDir::System), avant);
}

void TestPxr30Journal::codes_de_sortie_data()
{
    QTest::addColumn<QStringList>("arguments"); // %F: the fixture; %D: a scratch folder
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("erreur"); // standard error, one line; empty: none
    QTest::newRow("a record matched") << QStringList{"--dir", "%F", "--kind", "TX"} << 0 << QString();
    QTest::newRow("none matched") << QStringList{"--dir", "%F", "--port", "ttyS9"} << 1 << QString();
    QTest::newRow("empty folder") << QStringList{"--dir", "%D"} << 1 << QString();
    QTest::newRow("missing folder") << QStringList{"--dir", "%D/absent"} << 2
                                    << QStringLiteral("cannot read the journal folder %D/absent: No such file or directory");
    QTest::newRow("a file for a folder") << QStringList{"--dir", "%D/fichier"} << 2
                                         << QStringLiteral("cannot read the journal folder %D/fichier: Not a directory");
    QTest::newRow("bad date") << QStringList{"--dir", "%F", "--since", "2026-12-32"} << 2
                              << QStringLiteral("--since: \"2026-12-32\" is neither an ISO 8601 date and time nor a time of today");
    QTest::newRow("bounds the wrong way") << QStringList{"--dir", "%F", "--since", "2026-12-17", "--until", "2026-12-16"} << 2
                                          << QStringLiteral("--since 2026-12-17 comes after --until 2026-12-16");
    // The offset is the length of the expression: the parenthesis is found missing after its four
    // characters.
    QTest::newRow("bad expression") << QStringList{"--dir", "%F", "--regex", "(SPD"} << 2
                                    << QStringLiteral("bad regular expression \"(SPD\": missing closing parenthesis at offset 4");
    QTest::newRow("unknown kind") << QStringList{"--dir", "%F", "--kind", "WARN"} << 2
                                  << QStringLiteral("unknown kind \"WARN\" (the journal writes RX, TX, ERR and INFO)");
    QTest::newRow("unknown format") << QStringList{"--dir", "%F", "--format", "xml"} << 2
                                    << QStringLiteral("unknown format \"xml\" (text, csv or json) (see pxr30-journal --help)");
    QTest::newRow("unknown option") << QStringList{"--dir", "%F", "--colour"} << 2
                                    << QStringLiteral("unknown option --colour (see pxr30-journal --help)");
    QTest::newRow("value missing") << QStringList{"--dir", "%F", "--grep"} << 2
                                   << QStringLiteral("option --grep needs a value (see pxr30-journal --help)");
    // The only row that ends with 2 and still prints records: one part that can't be read doesn't
    // stop the others from being read.
    QTest::newRow("an unreadable part, the others read") << QStringList{"--dir", "%D", "--kind", "RX"} << 2
                                                         << QStringLiteral("cannot read %D/journal-2026-12-16.log: Permission denied");
}

void TestPxr30Journal::codes_de_sortie()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, code);
    QFETCH(QString, erreur);
    QTemporaryDir dossier;
    ecrire_fichier(dossier.filePath(QStringLiteral("fichier")), "x");
    // The row is recognised by the start of its name, so renaming it would silently turn off its
    // special set-up.
    const bool illisible = QByteArray(QTest::currentDataTag()).startsWith("an unreadable part");
    QByteArray attendu;
    if (illisible) {
        // QTemporaryDir gives access to its owner only. When the tests run as root, the command
        // runs as another account and must be able to enter and list the folder; only the one part
        // is to be out of reach.
        QVERIFY(QFile::setPermissions(dossier.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                          | QFileDevice::ReadOther | QFileDevice::ExeOther));
        // It would be counted as a file that is not the journal's and add a line to standard
        // error.
        QFile::remove(dossier.filePath(QStringLiteral("fichier")));
        ecrire_fichier(dossier.filePath(QStringLiteral("journal-2026-12-16.log")), lignes({r::A3}));
        ecrire_fichier(dossier.filePath(QStringLiteral("journal-2026-12-17.log")), lignes({r::A8}));
        // Write permission only, and only for the owner: neither the owner nor the account used in
        // place of root can read it.
        QVERIFY(QFile::setPermissions(dossier.filePath(QStringLiteral("journal-2026-12-16.log")), QFileDevice::WriteOwner));
        attendu = lignes({r::A8});
    }
    for (QString& argument : arguments)
        argument.replace(QStringLiteral("%F"), fixture_).replace(QStringLiteral("%D"), dossier.path());
    // The value of --dir equals the bare folder only in the "empty folder" row; the "missing
    // folder" and "a file for a folder" rows have something after %D and keep the file.
    if (!illisible && QDir(dossier.path()).exists(QStringLiteral("fichier")) && arguments.at(1) == dossier.path())
        QFile::remove(dossier.filePath(QStringLiteral("fichier"))); // the empty folder
    erreur.replace(QStringLiteral("%D"), dossier.path());
    const Resultat resultat = lancer(arguments, QProcessEnvironment::systemEnvironment(), illisible);
    QCOMPARE(resultat.code, code);
    QCOMPARE(QString::fromUtf8(resultat.erreurs), erreur.isEmpty() ? QString() : QStringLiteral("pxr30-journal: ") + erreur + u'\n');
    if (illisible)
        QCOMPARE(resultat.sortie, attendu);
    // Wrong usage or a folder that can't be read must leave standard output empty, so a script
    // never takes a partial result for a full one.
    if (code == 2 && !illisible)
        QCOMPARE(resultat.sortie, QByteArray());

    const Resultat aide = lancer({QStringLiteral("--help")});
    QCOMPARE(aide.code, 0);
    QVERIFY(aide.sortie.startsWith("Usage: pxr30-journal [OPTION]..."));
    const Resultat version = lancer({QStringLiteral("--version")});
    QCOMPARE(version.code, 0);
    QCOMPARE(version.sortie, QByteArray("pxr30-journal " PXR30_VERSION "\n"));
}

// A part the total cap removes while it is read: what was read stays, the part is counted, the
// reading goes on with the next part. Read in small steps, as the journal window reads a day.
void TestPxr30Journal::partie_retiree_pendant_la_lecture()
{
    QTemporaryDir dossier;
    QByteArray premiere;
    int lignes_premiere = 0;
    // More than three blocks, so that a reading stopped after one block is sure to be in the
    // middle of this part. The lines are numbered from 0 to tell later how far it got.
    while (premiere.size() < 3 * LecteurJournal::TAILLE_BLOC) {
        premiere += "2026-12-16T10:28:48.486+01:00\tttyUSB0\tRX\tL" + QByteArray::number(lignes_premiere++) + " SPD 000120 POS 04567\n";
    }
    ecrire_fichier(dossier.filePath(QStringLiteral("journal-2026-12-16.log")), premiere);
    ecrire_fichier(dossier.filePath(QStringLiteral("journal-2026-12-16.1.log")), lignes({r::A6, r::A7}));
    LecteurJournal lecteur(dossier.path());
    QVERIFY(lecteur.ouvrir());
    QCOMPARE(lecteur.jours(), QList<QDate>{JOUR_1});
    // No criteria at all: every record passes.
    const std::optional<FiltreJournal> filtre = FiltreJournal::creer({});
    QVERIFY(filtre);
    QByteArrayList lus;
    // The bytes are copied out, because the list is used long after the call that delivered the
    // record.
    const LecteurJournal::Recevoir recevoir = [&lus](const EnregistrementJournal& e) { lus << e.ligne.toByteArray(); };
    // False means there is more to read. The next call on the same reader goes on from where this
    // one stopped.
    QVERIFY(!lecteur.lire(*filtre, recevoir, 1)); // one block, then it stops
    const qsizetype avant = lus.size();
    QVERIFY(avant > 0 && avant < lignes_premiere);
    QVERIFY(QFile::remove(dossier.filePath(QStringLiteral("journal-2026-12-16.log"))));
    QVERIFY(lecteur.lire(*filtre, recevoir));
    lecteur.terminer();
    // The records already delivered plus the two of the next part. The rest of the removed part
    // must not come, even though the system would keep an open file readable after its removal.
    QCOMPARE(lus.size(), avant + 2);
    // The last record before the removal is a whole line and carries the number avant - 1, so none
    // was skipped or repeated.
    QCOMPARE(lus.at(avant - 1), "2026-12-16T10:28:48.486+01:00\tttyUSB0\tRX\tL" + QByteArray::number(avant - 1) + " SPD 000120 POS 04567");
    QCOMPARE(lus.mid(avant), (QByteArrayList{r::A6, r::A7}));
    // Everything else must be zero: a line left half read at the end of the block is not to be
    // counted as cut short as well.
    ComptesAnomalies attendues{};
    attendues[size_t(AnomalieJournal::PartieDisparue)] = 1;
    QCOMPARE(lecteur.anomalies(), attendues);
}

// A part another file took the name of (moved over it) is read from its start, the old one forgotten.
void TestPxr30Journal::partie_remplacee_pendant_la_lecture()
{
    QTemporaryDir racine;
    // A subfolder, so the replacement can be prepared beside it on the same file system, as
    // rename() requires, without showing up in the journal folder.
    const QString dossier = racine.filePath(QStringLiteral("j"));
    QVERIFY(QDir().mkpath(dossier));
    const QString nom = dossier + QStringLiteral("/journal-2026-12-16.log");
    ecrire_fichier(nom, lignes({r::A3, r::A6, r::A7}));
    LecteurJournal lecteur(dossier);
    QVERIFY(lecteur.ouvrir());
    const std::optional<FiltreJournal> filtre = FiltreJournal::creer({});
    QVERIFY(filtre);
    QByteArrayList lus;
    const LecteurJournal::Recevoir recevoir = [&lus](const EnregistrementJournal& e) { lus << e.ligne.toByteArray(); };
    QVERIFY(lecteur.lire(*filtre, recevoir));
    QCOMPARE(lus, (QByteArrayList{r::A3, r::A6, r::A7}));
    const QString nouveau = racine.filePath(QStringLiteral("nouveau.log"));
    ecrire_fichier(nouveau, lignes({r::B2}));
    // The system call is used because QFile::rename refuses to replace an existing file.
    QCOMPARE(::rename(QFile::encodeName(nouveau).constData(), QFile::encodeName(nom).constData()), 0);
    // The new file holds one record where the old one held three. Going on from the old position
    // would be past its end and B2 would be missed.
    QVERIFY(lecteur.lire(*filtre, recevoir));
    lecteur.terminer();
    QCOMPARE(lus, (QByteArrayList{r::A3, r::A6, r::A7, r::B2}));
    // A replaced part is not a lost one, so nothing is counted.
    QCOMPARE(lecteur.anomalies(), ComptesAnomalies{});
}

void TestPxr30Journal::jour_loin_de_utc_data()
{
    QTest::addColumn<QByteArray>("nom");
    QTest::addColumn<QByteArray>("enregistrement");
    QTest::addColumn<QStringList>("bornes");
    // 23:30 at -05:00 is 04:30 UTC on the 17th, after the bound of 04:00, yet the record is in the
    // file of the 16th. Leaving out files by comparing their date with the bound's would lose it.
    QTest::newRow("west: late on the day, early next day in UTC")
        << QByteArray("journal-2026-12-16.log") << QByteArray("2026-12-16T23:30:00.000-05:00\tttyUSB0\tRX\tlate")
        << QStringList{"--since", "2026-12-17T04:00Z"};
    // The mirror case: 00:30 at +14:00 on the 17th is 10:30 UTC on the 16th, before the bound,
    // though the file's date comes after it.
    QTest::newRow("east: early on the day, the day before in UTC")
        << QByteArray("journal-2026-12-17.log") << QByteArray("2026-12-17T00:30:00.000+14:00\tttyUSB0\tRX\tearly")
        << QStringList{"--until", "2026-12-16T11:00Z"};
}

// A day's file holds that day's local times: a bound on another day in UTC still finds them.
void TestPxr30Journal::jour_loin_de_utc()
{
    QFETCH(QByteArray, nom);
    QFETCH(QByteArray, enregistrement);
    QFETCH(QStringList, bornes);
    QTemporaryDir dossier;
    ecrire_fichier(dossier.filePath(QString::fromLatin1(nom)), lignes({enregistrement}));
    const Resultat resultat = lancer(QStringList{QStringLiteral("--dir"), dossier.path()} + bornes);
    QCOMPARE(resultat.erreurs, QByteArray());
    QCOMPARE(resultat.sortie, lignes({enregistrement}));
    QCOMPARE(resultat.code, 0);
}

// --follow while another process writes as a console, rolling over every 2 KiB and across
// midnight: every record once, in order, as written; a last line printed once its end came.
void TestPxr30Journal::suivre_pendant_l_ecriture()
{
    QTemporaryDir racine;
    const QString dossier = racine.filePath(QStringLiteral("j"));
    QVERIFY(QDir().mkpath(dossier));
    // An older part, there before the command starts. Once its record is printed, the command is
    // known to be running and following, and the writer can begin.
    ecrire_fichier(dossier + QStringLiteral("/journal-2026-12-15.log"), lignes({r::A3}));

    QProcess commande;
    commande.start(COMMANDE, {QStringLiteral("--dir"), dossier, QStringLiteral("--follow")});
    QVERIFY(commande.waitForStarted());
    // A failed check returns from the test at once, and a command that follows never ends by
    // itself; this stops it on every way out.
    const auto finir = qScopeGuard([&commande] {
        if (commande.state() != QProcess::NotRunning) {
            commande.kill();
            commande.waitForFinished();
        }
    });
    QByteArray sortie;
    // Each read returns only what is new, so the pieces are added up. The QTRY macros call this
    // again and again and let events run in between, which is when the output arrives.
    auto lire = [&]() -> const QByteArray& {
        sortie += commande.readAllStandardOutput();
        return sortie;
    };
    QTRY_COMPARE_WITH_TIMEOUT(lire(), lignes({r::A3}), 10000);

    QProcess autre;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(ECRIVAIN), dossier);
    autre.setProcessEnvironment(env);
    autre.setProcessChannelMode(QProcess::MergedChannels);
    // Starts this same program again. The variable set above makes its main call ecrivain, and TZ
    // is inherited, so both processes agree on midnight.
    autre.start(QCoreApplication::applicationFilePath(), {});
    const bool fini = autre.waitForFinished(60000);
    if (!fini) {
        autre.kill();
        autre.waitForFinished();
    }
    QVERIFY2(fini && autre.exitStatus() == QProcess::NormalExit && autre.exitCode() == 0, autre.readAll().constData());
    const QStringList parties = fichiers_dans_l_ordre(dossier);
    QVERIFY2(parties.filter(QStringLiteral("journal-2026-12-16.")).size() >= 3, qPrintable(parties.join(u' ')));
    QVERIFY2(parties.filter(QStringLiteral("journal-2026-12-17.")).size() >= 3, qPrintable(parties.join(u' ')));
    const QByteArray ecrit = tout_le_dossier(dossier);
    QCOMPARE(ecrit.count('\n'), ECRIVAIN_LIGNES + 3); // the first record, the lines, the console's start and end
    // Waits on the size first, then compares the content once: the follower may be behind the
    // writer, but must neither stop short nor print anything twice.
    QTRY_COMPARE_WITH_TIMEOUT(lire().size(), ecrit.size(), 20000);
    QCOMPARE(sortie, ecrit);

    // A line without its end in a part, then a record in a later day's file: once that record is
    // out, the part was read past the unfinished line, which is not.
    const QString derniere = parties.last();
    const QByteArray morceau = "2026-12-17T00:00:30.000+01:00\tttyACM0\tRX\tW999 SPD";
    // Goes to the last part the follower knows, without a line end, as if a console were caught in
    // the middle of a write.
    ecrire_fichier(derniere, morceau, QIODevice::Append);
    ecrire_fichier(dossier + QStringLiteral("/journal-2026-12-18.log"), lignes({r::B4}));
    // B4 is out and the fragment is not, so an unfinished line neither gets printed nor holds back
    // the files after it.
    QTRY_COMPARE_WITH_TIMEOUT(lire(), ecrit + lignes({r::B4}), 10000);
    ecrire_fichier(derniere, " 000120\n", QIODevice::Append);
    // The completed line comes after B4 although its part is older: the follower keeps watching
    // that part, and prints the line whole from its beginning.
    QTRY_COMPARE_WITH_TIMEOUT(lire(), ecrit + lignes({r::B4}) + morceau + " 000120\n", 10000);

    // Ended as Ctrl+C or a service manager ends it: as a plain run ends.
    ::kill(pid_t(commande.processId()), SIGTERM);
    QVERIFY(commande.waitForFinished(10000));
    // A process that SIGTERM itself had ended would be reported as a crash, so this shows that the
    // command catches the signal and leaves on its own with code 0.
    QCOMPARE(commande.exitStatus(), QProcess::NormalExit);
    QCOMPARE(commande.exitCode(), 0);
    QCOMPARE(commande.readAllStandardError(), QByteArray());
    QCOMPARE(lire(), ecrit + lignes({r::B4}) + morceau + " 000120\n");
}

int main(int argc, char* argv[])
{
    // Stamps and local bounds of a zone with an offset, whatever the machine's.
    qputenv("TZ", "Europe/Paris");
    ::tzset();
    // Checked before Qt Test sees the arguments, and after the zone is set, since the writer's
    // stamps depend on it as well.
    if (qEnvironmentVariableIsSet(ECRIVAIN))
        return ecrivain(argc, argv);
    // Needed by the tests for the event loop behind the QTRY macros and for applicationFilePath(),
    // with which the writer is started.
    QCoreApplication application(argc, argv);
    TestPxr30Journal test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_pxr30_journal.moc"
