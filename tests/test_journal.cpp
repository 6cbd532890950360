#include "fenetre_test.h"
#include "journal.h"
#include "reglages.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <csignal>

#include <sys/resource.h>
#include <unistd.h>

namespace {

// Set in the environment of a copy of this test that runs one case under a file size limit.
constexpr char LIMITE_FICHIER[] = "PXR30_TEST_LIMITE_FICHIER";

// A state folder and a config folder of the test's own, in place of the user's.
struct Dossiers
{
    QTemporaryDir racine;
    QString etat = racine.filePath(QStringLiteral("etat"));
    QString config = racine.filePath(QStringLiteral("config"));

    Dossiers()
    {
        qputenv("XDG_STATE_HOME", QFile::encodeName(etat));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
    }
    [[nodiscard]] QString journal() const { return etat + QStringLiteral("/pxr30-hmi"); }

    void regler(const QList<std::pair<QString, QString>>& valeurs) const
    {
        QDir().mkpath(config + QStringLiteral("/pxr30-hmi"));
        QFile fichier(reglages::chemin_fichier());
        QVERIFY(fichier.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QString texte;
        QString groupe;
        for (const auto& [cle, valeur] : valeurs) {
            const QString g = cle.section(u'/', 0, 0);
            if (g != groupe)
                texte += QStringLiteral("[%1]\n").arg(groupe = g);
            texte += QStringLiteral("%1=%2\n").arg(cle.section(u'/', 1), valeur);
        }
        fichier.write(texte.toUtf8());
    }
};

struct LigneJournal
{
    QString horodatage;
    QString genre;
    QString texte;
};

// The journal files of `dossier`, oldest first: earlier days, then the day's higher parts.
QStringList fichiers_dans_l_ordre(const QString& dossier)
{
    static const QRegularExpression motif(QStringLiteral("^journal-(\\d{4}-\\d{2}-\\d{2})(?:\\.(\\d+))?\\.log$"));
    QList<std::tuple<QString, int, QString>> fichiers;
    for (const QString& nom : QDir(dossier).entryList(QDir::Files)) {
        const auto trouve = motif.match(nom);
        if (trouve.hasMatch())
            fichiers.append({trouve.captured(1), -trouve.captured(2).toInt(), dossier + u'/' + nom});
    }
    std::sort(fichiers.begin(), fichiers.end());
    QStringList chemins;
    for (const auto& fichier : fichiers)
        chemins << std::get<2>(fichier);
    return chemins;
}

QByteArray lire_fichier(const QString& chemin)
{
    QFile fichier(chemin);
    return fichier.open(QIODevice::ReadOnly) ? fichier.readAll() : QByteArray();
}

// Every journal line, oldest first. A line that is not "<stamp>\t<kind>\t<text>" fails the test.
QList<LigneJournal> lire_journal(const QString& dossier)
{
    static const QRegularExpression ligne_valide(
        QStringLiteral("^(\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}\\.\\d{3}[+-]\\d{2}:\\d{2})\\t(RX|TX|ERR|INFO)\\t(.*)$"));
    QList<LigneJournal> lignes;
    for (const QString& chemin : fichiers_dans_l_ordre(dossier)) {
        const QByteArray contenu = lire_fichier(chemin);
        if (!contenu.isEmpty() && !contenu.endsWith('\n'))
            qWarning("%s ends inside a line", qPrintable(chemin));
        for (const QByteArray& brute : contenu.split('\n')) {
            if (brute.isEmpty())
                continue;
            const auto trouve = ligne_valide.match(QString::fromUtf8(brute));
            if (!trouve.hasMatch()) {
                qWarning("not a journal line: %s", brute.constData());
                lignes.append({QString(), QStringLiteral("?"), QString::fromUtf8(brute)});
                continue;
            }
            lignes.append({trouve.captured(1), trouve.captured(2), trouve.captured(3)});
        }
    }
    return lignes;
}

QStringList textes_de(const QList<LigneJournal>& lignes, const QString& genre)
{
    QStringList textes;
    for (const LigneJournal& ligne : lignes) {
        if (ligne.genre == genre)
            textes << ligne.texte;
    }
    return textes;
}

// Empty while the monitor is empty (QTRY_ evaluates it before the first line).
QString derniere_ligne(const MonIHM& ihm)
{
    const QStringList lignes = paragraphes(ihm);
    return lignes.isEmpty() ? QString() : lignes.last();
}

QStringList lignes_rouges_du_journal(const MonIHM& ihm)
{
    return paragraphes(ihm).filter(QRegularExpression(QStringLiteral("^Erreur: journal")));
}

} // namespace

class TestJournal : public QObject
{
    Q_OBJECT

public slots:
    // QDesktopServices hands file URLs here during the menu test instead of to the desktop.
    void url_ouverte(const QUrl& url) { urls_ouvertes_ << url; }

private slots:
    void la_session_entiere_dans_le_journal();
    void horodatage_avec_le_decalage_data();
    void horodatage_avec_le_decalage();
    void journal_impossible_a_ecrire_data();
    void journal_impossible_a_ecrire();
    void bascule_et_plafond();
    void journal_eteint_par_les_reglages();
    void reglages_illisibles_data();
    void reglages_illisibles();
    void menu_du_moniteur();

private:
    QList<QUrl> urls_ouvertes_;
};

// 600 lines (three times the monitor's cap), a command typed, the motor gone: the journal holds all
// of it, stamped, in order, and names the port and its device at connection and disconnection.
void TestJournal::la_session_entiere_dans_le_journal()
{
    Dossiers dossiers;
    MoteurPty moteur;
    MonIHM ihm;
    QVERIFY(ihm.journal);
    PeripheriqueSerie banc{moteur.chemin(), QStringLiteral("PXR30 bench motor"), QStringLiteral("Quorvane"),
                           QStringLiteral("QV-0042"), quint16(0x0403), quint16(0x6001)};
    ihm.source_ports = [banc] { return QList<PeripheriqueSerie>{banc}; };
    ihm.initialiser_ports_com();
    QStringList decodees;
    connect(&ihm, &MonIHM::lignes_recues, this, [&decodees](const QStringList& l) { decodees << l; });
    const QDateTime debut = QDateTime::currentDateTime().addMSecs(-1);
    choisir_port(ihm, moteur.chemin());
    QVERIFY(ihm.serial_comm->est_connecte());

    QStringList envoyees;
    for (int i = 0; i < 600; ++i) {
        // Some lines carry what a journal could get wrong: a tab, accents, a run of spaces.
        envoyees << (i % 97 == 5 ? QStringLiteral("L%1\tTempérature  23,5 °C").arg(i) : QStringLiteral("L%1 SPD 120").arg(i));
    }
    moteur.ecrire(envoyees.join(QStringLiteral("\r\n")).toUtf8() + "\r\n");
    QTRY_COMPARE_WITH_TIMEOUT(decodees.size(), 600, 20000);
    ihm.line_commande->setText(QStringLiteral("$DS"));
    ihm.envoyer_commande_manuelle();
    QVERIFY(moteur.lire_jusqua("$DS\r\n").endsWith("$DS\r\n"));
    moteur.raccrocher();
    QTRY_COMPARE(ihm.label_etat->text(), QStringLiteral("No connection"));
    const QStringList perte = paragraphes(ihm).filter(QRegularExpression(QStringLiteral("^Erreur: Port série non connecté")));
    QCOMPARE(perte.size(), 1);
    QTRY_VERIFY(textes_de(lire_journal(dossiers.journal()), QStringLiteral("ERR")).contains(perte.first()));
    const QDateTime fin = QDateTime::currentDateTime().addMSecs(1);

    const QList<LigneJournal> journal = lire_journal(dossiers.journal());
    QCOMPARE(textes_de(journal, QStringLiteral("?")), QStringList());
    QCOMPARE(decodees, envoyees);
    QCOMPARE(textes_de(journal, QStringLiteral("RX")), decodees);
    QCOMPARE(textes_de(journal, QStringLiteral("TX")), QStringList{QStringLiteral("$DS")});
    QCOMPARE(textes_de(journal, QStringLiteral("ERR")), QStringList{perte.first()});
    const QString peripherique = QStringLiteral("Description: PXR30 bench motor; Manufacturer: Quorvane; "
                                                "Serial number: QV-0042; USB vendor ID: 0403; USB product ID: 6001");
    const QStringList infos = textes_de(journal, QStringLiteral("INFO"));
    QVERIFY2(infos.size() >= 2, qPrintable(infos.join(u'\n')));
    QCOMPARE(infos.at(0), QStringLiteral("Connected to port %1 — %2").arg(moteur.chemin(), peripherique));
    QCOMPARE(infos.at(1), QStringLiteral("Disconnected from port %1 — %2").arg(moteur.chemin(), peripherique));

    // The kinds in the order they happened; the stamps in the session's time, never going back.
    QStringList ordre;
    for (const LigneJournal& ligne : journal) {
        if (ordre.isEmpty() || ordre.last() != ligne.genre)
            ordre << ligne.genre;
    }
    QCOMPARE(ordre.first(), QStringLiteral("INFO"));
    QCOMPARE(ordre.mid(1, 2), (QStringList{QStringLiteral("RX"), QStringLiteral("TX")}));
    QDateTime precedent = debut;
    for (const LigneJournal& ligne : journal) {
        const QDateTime moment = QDateTime::fromString(ligne.horodatage, Qt::ISODateWithMs);
        QVERIFY2(moment.isValid() && moment >= precedent && moment <= fin, qPrintable(ligne.horodatage));
        precedent = moment;
    }
    QCOMPARE(fichiers_dans_l_ordre(dossiers.journal()),
             QStringList{dossiers.journal() + u'/' + Journal::nom_fichier(debut.date())});
}

void TestJournal::horodatage_avec_le_decalage_data()
{
    QTest::addColumn<int>("decalage_s");
    QTest::addColumn<QString>("attendu");
    QTest::newRow("UTC") << 0 << QStringLiteral("2026-12-16T10:28:48.085+00:00");
    QTest::newRow("east, half hour") << (5 * 3600 + 1800) << QStringLiteral("2026-12-16T15:58:48.085+05:30");
    QTest::newRow("west, half hour") << -(3 * 3600 + 1800) << QStringLiteral("2026-12-16T06:58:48.085-03:30");
    QTest::newRow("west, whole hours") << -10 * 3600 << QStringLiteral("2026-12-16T00:28:48.085-10:00");
}

void TestJournal::horodatage_avec_le_decalage()
{
    QFETCH(int, decalage_s);
    QFETCH(QString, attendu);
    const QDateTime utc(QDate(2026, 12, 16), QTime(10, 28, 48, 85), Qt::UTC);
    QCOMPARE(QString::fromLatin1(Journal::horodatage(utc.toOffsetFromUtc(decalage_s))), attendu);
}

void TestJournal::journal_impossible_a_ecrire_data()
{
    QTest::addColumn<QString>("cas");
    QTest::newRow("a plain file in place of the folder") << QStringLiteral("fichier");
    QTest::newRow("the day's file is a folder") << QStringLiteral("dossier");
    QTest::newRow("no permission") << QStringLiteral("droits");
    QTest::newRow("disk full") << QStringLiteral("plein");
}

// One red line naming the path and the reason, one console line; the lines go on being shown, and
// the journal does not say it again at the next polls.
void TestJournal::journal_impossible_a_ecrire()
{
    QFETCH(QString, cas);
    if (cas == u"plein" && qEnvironmentVariableIsEmpty(LIMITE_FICHIER)) {
        // The file size limit holds for the whole process: a copy of this test runs the case under it.
        QProcess copie;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(LIMITE_FICHIER), QStringLiteral("3000"));
        copie.setProcessEnvironment(env);
        copie.setProcessChannelMode(QProcess::MergedChannels);
        copie.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("journal_impossible_a_ecrire:%1").arg(QString::fromLatin1(QTest::currentDataTag()))});
        const bool fini = copie.waitForFinished(120000);
        if (!fini) {
            copie.kill();
            copie.waitForFinished();
        }
        const QByteArray sortie = copie.readAll();
        QVERIFY2(fini && copie.exitStatus() == QProcess::NormalExit && copie.exitCode() == 0, sortie.constData());
        QVERIFY2(sortie.contains("PASS   : TestJournal::journal_impossible_a_ecrire(disk full)"), sortie.constData());
        return;
    }
    if (cas == u"droits" && ::geteuid() == 0)
        QSKIP("root writes into a read-only folder");

    Dossiers dossiers;
    QString chemin_attendu = dossiers.journal();
    int erreur_attendue = 0;
    const QDate aujourdhui = QDate::currentDate();
    if (cas == u"fichier") {
        QDir().mkpath(dossiers.etat);
        QFile fichier(dossiers.journal());
        QVERIFY(fichier.open(QIODevice::WriteOnly));
        erreur_attendue = ENOTDIR;
    } else if (cas == u"dossier") {
        // Tomorrow too, in case the day changes during the test.
        QVERIFY(QDir().mkpath(dossiers.journal() + u'/' + Journal::nom_fichier(aujourdhui)));
        QVERIFY(QDir().mkpath(dossiers.journal() + u'/' + Journal::nom_fichier(aujourdhui.addDays(1))));
        chemin_attendu = dossiers.journal() + u'/' + Journal::nom_fichier(aujourdhui);
        erreur_attendue = EISDIR;
    } else if (cas == u"droits") {
        QVERIFY(QDir().mkpath(dossiers.journal()));
        QVERIFY(QFile::setPermissions(dossiers.journal(), QFile::ReadOwner | QFile::ExeOwner));
        chemin_attendu = dossiers.journal() + u'/' + Journal::nom_fichier(aujourdhui);
        erreur_attendue = EACCES;
    } else {
        chemin_attendu = dossiers.journal() + u'/' + Journal::nom_fichier(aujourdhui);
        erreur_attendue = EFBIG;
    }

    CaptureSortie console;
    FenetreConnectee banc;
    QStringList recues;
    connect(&banc.ihm, &MonIHM::lignes_recues, this, [&recues](const QStringList& l) { recues << l; });
    QByteArray lot;
    for (int i = 0; i < 100; ++i)
        lot += "L" + QByteArray::number(i) + " SPD 000120 POS 04567 TRQ 0012\r\n";
    banc.moteur.ecrire(lot);
    QTRY_COMPARE(recues.size(), 100);
    QTRY_COMPARE(lignes_rouges_du_journal(banc.ihm).size(), 1);
    const QString rouge = lignes_rouges_du_journal(banc.ihm).first();
    const QString raison = qt_error_string(erreur_attendue);
    QVERIFY2(rouge.contains(QDir::toNativeSeparators(chemin_attendu)) && rouge.endsWith(QStringLiteral(" : ") + raison),
             qPrintable(rouge + QStringLiteral("\nexpected path ") + chemin_attendu + QStringLiteral(", reason ") + raison));

    // Later polls: their lines are shown, and the journal keeps quiet.
    for (int lot_suivant = 1; lot_suivant <= 3; ++lot_suivant) {
        banc.moteur.ecrire("L" + QByteArray::number(100 * lot_suivant) + " SPD 000120\r\n");
        QTRY_COMPARE(recues.size(), 100 + lot_suivant);
        QTRY_COMPARE(derniere_ligne(banc.ihm), QStringLiteral("RX: L%1 SPD 000120").arg(100 * lot_suivant));
        banc.ihm.journal->vider(); // as the event loop would
    }
    QCOMPARE(lignes_rouges_du_journal(banc.ihm).size(), 1);
    QCOMPARE(console.lignes().filter(QRegularExpression(QStringLiteral("^Erreur: journal"))), QStringList{rouge});
    if (cas == u"plein") {
        // What fitted under the limit is whole lines.
        const QByteArray contenu = lire_fichier(chemin_attendu);
        QVERIFY(contenu.size() <= 3000);
        QVERIFY(contenu.isEmpty() || contenu.endsWith('\n'));
    }
}

// Small settings: every file stays under its size and ends with a whole line, the oldest files go
// once the total is reached, and what is left is the newest lines, in order.
void TestJournal::bascule_et_plafond()
{
    Dossiers dossiers;
    dossiers.regler({{QStringLiteral("journal/max_file_mb"), QStringLiteral("0.002")},
                     {QStringLiteral("journal/max_total_mb"), QStringLiteral("0.01")}});
    const qint64 max_fichier = qRound64(0.002 * Reglages::MIO);
    const qint64 max_total = qRound64(0.01 * Reglages::MIO);
    MonIHM ihm;
    QCOMPARE(ihm.reglages.journal_max_fichier_octets, max_fichier);
    QCOMPARE(ihm.reglages.journal_max_total_octets, max_total);
    QVERIFY(ihm.journal);
    auto* moniteur = static_cast<MoniteurSerie*>(ihm.text_donnees_serie);

    QStringList envoyees;
    int numero = 0;
    for (int releve = 0; releve < 60; ++releve) {
        QStringList lignes;
        // Polls of 1 to 13 lines of 30 to 40 bytes: the cut falls anywhere in a poll.
        for (int i = 0; i <= releve % 13; ++i, ++numero)
            lignes << QStringLiteral("L%1 ").arg(numero, 5, 10, QLatin1Char('0')) + QString(24 + numero % 11, u'x');
        moniteur->afficher_lignes_recues(lignes);
        envoyees << lignes;
        QTest::qWait(0); // the journal writes when the event loop turns
    }
    // A line longer than a whole file goes into a file of its own.
    const QString longue = QStringLiteral("LONG ") + QString(3000, u'y');
    moniteur->afficher_lignes_recues({longue});
    envoyees << longue;
    moniteur->afficher_lignes_recues({QStringLiteral("FIN")});
    envoyees << QStringLiteral("FIN");
    ihm.journal->vider();

    const QStringList fichiers = fichiers_dans_l_ordre(dossiers.journal());
    QVERIFY2(fichiers.size() > 2, qPrintable(fichiers.join(u' ')));
    qint64 total = 0;
    for (const QString& chemin : fichiers) {
        const QByteArray contenu = lire_fichier(chemin);
        total += contenu.size();
        QVERIFY2(contenu.endsWith('\n'), qPrintable(chemin));
        if (contenu.contains("LONG "))
            QCOMPARE(contenu.count('\n'), 1);
        else
            QVERIFY2(contenu.size() <= max_fichier, qPrintable(chemin));
    }
    // The file being written is never removed, so the total may pass the cap by that file.
    QVERIFY2(total <= max_total + max_fichier, qPrintable(QString::number(total)));
    QVERIFY2(total > max_total - max_fichier, qPrintable(QString::number(total)));

    const QStringList gardees = textes_de(lire_journal(dossiers.journal()), QStringLiteral("RX"));
    QVERIFY(!gardees.isEmpty() && gardees.size() < envoyees.size());
    QCOMPARE(gardees, envoyees.mid(envoyees.size() - gardees.size()));
    QCOMPARE(fichiers.last(), dossiers.journal() + u'/' + Journal::nom_fichier(QDate::currentDate()));
}

void TestJournal::journal_eteint_par_les_reglages()
{
    Dossiers dossiers;
    dossiers.regler({{QStringLiteral("journal/enabled"), QStringLiteral("false")}});
    FenetreConnectee banc;
    QVERIFY(!banc.ihm.journal);
    banc.moteur.ecrire("L1\r\nL2\r\n");
    QTRY_COMPARE(derniere_ligne(banc.ihm), QStringLiteral("RX: L2"));
    banc.moteur.raccrocher();
    QTRY_COMPARE(banc.ihm.label_etat->text(), QStringLiteral("No connection"));
    QVERIFY(!QFileInfo::exists(dossiers.etat));
}

void TestJournal::reglages_illisibles_data()
{
    using Valeurs = QList<std::pair<QString, QString>>;
    QTest::addColumn<Valeurs>("valeurs");
    QTest::addColumn<bool>("journal_actif");
    QTest::addColumn<qint64>("max_fichier");
    QTest::addColumn<qint64>("max_total");
    QTest::addColumn<bool>("reconnexion");
    QTest::addColumn<QStringList>("cles_signalees");
    const qint64 mio = Reglages::MIO;
    const QString actif = QStringLiteral("journal/enabled");
    const QString fichier = QStringLiteral("journal/max_file_mb");
    const QString total = QStringLiteral("journal/max_total_mb");
    const QString reconnexion = QStringLiteral("reconnexion/automatique");

    QTest::newRow("no file") << Valeurs{} << true << 20 * mio << 100 * mio << true << QStringList{};
    QTest::newRow("every key, read") << Valeurs{{actif, "false"}, {fichier, "5"}, {total, "0.5"}, {reconnexion, "0"}}
                                     << false << 5 * mio << mio / 2 << false << QStringList{};
    QTest::newRow("booleans as people write them")
        << Valeurs{{actif, " No "}, {reconnexion, "OFF"}} << false << 20 * mio << 100 * mio << false << QStringList{};
    QTest::newRow("a word for a boolean") << Valeurs{{actif, "maybe"}, {reconnexion, "2"}} << true << 20 * mio
                                          << 100 * mio << true << QStringList{actif, reconnexion};
    QTest::newRow("zero and negative sizes")
        << Valeurs{{fichier, "0"}, {total, "-5"}} << true << 20 * mio << 100 * mio << true << QStringList{fichier, total};
    QTest::newRow("sizes that are not numbers")
        << Valeurs{{fichier, "20MB"}, {total, "lots"}} << true << 20 * mio << 100 * mio << true
        << QStringList{fichier, total};
    QTest::newRow("a list for a size") << Valeurs{{total, "1, 2"}} << true << 20 * mio << 100 * mio << true
                                       << QStringList{total};
    QTest::newRow("absurd and non-finite sizes") << Valeurs{{fichier, "1e30"}, {total, "nan"}} << true << 20 * mio
                                                 << 100 * mio << true << QStringList{fichier, total};
    QTest::newRow("one bad key among good ones")
        << Valeurs{{actif, "true"}, {fichier, "x"}, {total, "50"}} << true << 20 * mio << 50 * mio << true
        << QStringList{fichier};
}

// Each unreadable value falls back to its default with one console line naming it; the others hold.
void TestJournal::reglages_illisibles()
{
    using Valeurs = QList<std::pair<QString, QString>>;
    QFETCH(Valeurs, valeurs);
    QFETCH(bool, journal_actif);
    QFETCH(qint64, max_fichier);
    QFETCH(qint64, max_total);
    QFETCH(bool, reconnexion);
    QFETCH(QStringList, cles_signalees);
    Dossiers dossiers;
    if (!valeurs.isEmpty())
        dossiers.regler(valeurs);
    QCOMPARE(reglages::chemin_fichier(), dossiers.config + QStringLiteral("/pxr30-hmi/pxr30-hmi.conf"));

    CaptureSortie console;
    MonIHM ihm;
    const Reglages& lus = ihm.reglages;
    QCOMPARE(lus.journal_actif, journal_actif);
    QCOMPARE(lus.journal_max_fichier_octets, max_fichier);
    QCOMPARE(lus.journal_max_total_octets, max_total);
    QCOMPARE(lus.reconnexion_automatique, reconnexion);
    QCOMPARE(bool(ihm.journal), journal_actif);
    const QStringList signalees = console.lignes().filter(QStringLiteral("Réglage "));
    QCOMPARE(signalees.size(), cles_signalees.size());
    for (qsizetype i = 0; i < signalees.size(); ++i)
        QVERIFY2(signalees.at(i).startsWith(QStringLiteral("Réglage %1 ").arg(cles_signalees.at(i))),
                 qPrintable(signalees.at(i)));
}

// Qt's own entries and the monitor's two: the save writes the lines shown, the other opens the
// journal's folder.
void TestJournal::menu_du_moniteur()
{
    Dossiers dossiers;
    FenetreConnectee banc;
    auto* moniteur = static_cast<MoniteurSerie*>(banc.ihm.text_donnees_serie);
    banc.moteur.ecrire("L1 SPD 120\r\nL2 Température\r\n");
    QTRY_VERIFY2(paragraphes(banc.ihm).size() == 2, qPrintable(paragraphes(banc.ihm).join(u'\n')));
    QTRY_VERIFY(QFileInfo(dossiers.journal()).isDir()); // the journal wrote its first lines

    auto ouvrir_menu = [moniteur]() -> QMenu* {
        const QPoint ici = moniteur->viewport()->rect().center();
        QContextMenuEvent clic(QContextMenuEvent::Mouse, ici, moniteur->viewport()->mapToGlobal(ici));
        QApplication::sendEvent(moniteur->viewport(), &clic);
        return qobject_cast<QMenu*>(QApplication::activePopupWidget());
    };
    QMenu* menu = ouvrir_menu();
    QVERIFY(menu);
    QStringList entrees;
    for (QAction* action : menu->actions()) {
        if (!action->isSeparator())
            entrees << action->text().remove(u'&').section(u'\t', 0, 0);
    }
    QVERIFY2(entrees.contains(QStringLiteral("Copy")) && entrees.contains(QStringLiteral("Select All")),
             qPrintable(entrees.join(u'|')));
    QCOMPARE(entrees.mid(entrees.size() - 2),
             (QStringList{QStringLiteral("Save the monitor as…"), QStringLiteral("Open the journal folder")}));

    auto* dossier = menu->findChild<QAction*>(QStringLiteral("action_dossier_journal"));
    QVERIFY(dossier && dossier->isEnabled());
    QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "url_ouverte");
    dossier->trigger();
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    QCOMPARE(urls_ouvertes_, QList<QUrl>{QUrl::fromLocalFile(dossiers.journal())});
    menu->close();

    menu = ouvrir_menu();
    QVERIFY(menu);
    auto* enregistrer = menu->findChild<QAction*>(QStringLiteral("action_enregistrer_moniteur"));
    QVERIFY(enregistrer && enregistrer->isEnabled());
    enregistrer->trigger();
    menu->close();
    auto* dialogue = moniteur->findChild<QFileDialog*>(QStringLiteral("dialogue_enregistrement"));
    QVERIFY(dialogue);
    QVERIFY(dialogue->isVisible());
    QCOMPARE(dialogue->acceptMode(), QFileDialog::AcceptSave);
    // Lines that come while the dialog is open are saved too: they are shown when it is accepted.
    banc.moteur.ecrire("L3 after\r\n");
    QTRY_COMPARE(paragraphes(banc.ihm).size(), 3);
    const QString cible = dossiers.racine.filePath(QStringLiteral("moniteur.txt"));
    // Typed as the operator would: selectFile leaves the name field alone while it has the focus.
    auto* nom = dialogue->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    QVERIFY(nom);
    nom->clear();
    QTest::keyClicks(nom, cible);
    static_cast<QDialog*>(dialogue)->accept(); // QFileDialog's own, which emits fileSelected
    QCOMPARE(QString::fromUtf8(lire_fichier(cible)),
             QStringLiteral("RX: L1 SPD 120\nRX: L2 Température\nRX: L3 after\n"));

    // A folder that does not exist: the monitor says so in red.
    const QString impossible = dossiers.racine.filePath(QStringLiteral("absent/moniteur.txt"));
    QVERIFY(!moniteur->enregistrer_sous(impossible));
    QVERIFY2(derniere_ligne(banc.ihm).startsWith(QStringLiteral("Erreur: impossible d'enregistrer le moniteur dans ")
                                                     + impossible),
             qPrintable(derniere_ligne(banc.ihm)));
}

int main(int argc, char* argv[])
{
    // The copy that runs the full-disk case: writes past the limit fail with EFBIG instead of
    // killing the process.
    if (const qint64 limite = qEnvironmentVariableIntValue(LIMITE_FICHIER); limite > 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit plafond{static_cast<rlim_t>(limite), static_cast<rlim_t>(limite)};
        if (::setrlimit(RLIMIT_FSIZE, &plafond) != 0)
            return 2;
    }
    QApplication application(argc, argv);
    TestJournal test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_journal.moc"
