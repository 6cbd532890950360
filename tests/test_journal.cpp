#include "fenetre_test.h"
#include "fichiers_journal.h"
#include "journal.h"
#include "journal_format.h"
#include "journal_synchro.h"
#include "reconnexion.h"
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
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <QTimer>
#include <QUrl>

#include <QDirIterator>
#include <QElapsedTimer>
#include <QMap>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <mutex>
#include <span>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

// Qt starts a process with clone(CLONE_VM): ThreadSanitizer takes what the child notes about itself
// for the parent, which it then stops at its next thread. The cases that start a copy of this test
// prove what processes share (files, locks, a size limit), not threads.
#if defined(__SANITIZE_THREAD__)
#define SAUTER_SOUS_TSAN() QSKIP("no copy of the test under ThreadSanitizer")
#else
#define SAUTER_SOUS_TSAN() (void)0
#endif

namespace {

// Set in the environment of a copy of this test that runs one case under a file size limit.
constexpr char LIMITE_FICHIER[] = "PXR30_TEST_LIMITE_FICHIER";
// Set in the environment of a copy of this test that plays a second console whose writes fail.
constexpr char CONSOLE_LIMITEE[] = "PXR30_TEST_CONSOLE_LIMITEE";
// Set in the environment of a copy of this test that writes the same folder at the same time.
constexpr char CONSOLE_PARALLELE[] = "PXR30_TEST_CONSOLE_PARALLELE";
constexpr int PARALLELE_RELEVES = 1500;
constexpr qint64 PARALLELE_MAX_FICHIER = 2048;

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
    QString port;
    QString genre;
    QString texte; // as the file holds it, escaped
};

// Every record, oldest first. A line that is not "<stamp>\t<port>\t<kind>\t<text>" comes back
// with the kind "?" (and a warning), which the tests compare against.
QList<LigneJournal> lire_journal(const QString& dossier)
{
    static const QRegularExpression ligne_valide(QStringLiteral(
        "^(\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}\\.\\d{3}[+-]\\d{2}:\\d{2})\\t([^\\t]+)\\t(RX|TX|ERR|INFO)\\t([^\\t]*)$"));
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
                lignes.append({QString(), QString(), QStringLiteral("?"), QString::fromUtf8(brute)});
                continue;
            }
            lignes.append({trouve.captured(1), trouve.captured(2), trouve.captured(3), trouve.captured(4)});
        }
    }
    return lignes;
}

QStringList textes_de(const QList<LigneJournal>& lignes, const QString& genre, const QString& port = QString())
{
    QStringList textes;
    for (const LigneJournal& ligne : lignes) {
        if (ligne.genre == genre && (port.isEmpty() || ligne.port == port))
            textes << ligne.texte;
    }
    return textes;
}

QStringList echappees(const QStringList& textes)
{
    QStringList resultat;
    for (const QString& texte : textes)
        resultat << QString::fromUtf8(Journal::echapper(texte));
    return resultat;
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

// Runs `travail` (the end of a journal, whose sync thread must end with it; a write that must not
// wait); one that never ends fails the run within a second, naming it, instead of holding ctest
// until its time-out.
template <typename Travail>
void sous_garde(const char* quoi, Travail&& travail)
{
    std::mutex verrou;
    std::condition_variable fini_cv;
    bool fini = false;
    std::thread garde([&] {
        std::unique_lock attente(verrou);
        if (!fini_cv.wait_for(attente, std::chrono::seconds(1), [&] { return fini; })) {
            std::fprintf(stderr, "FAIL!  : %s did not end within 1 s\n", quoi);
            std::fflush(stderr);
            std::_Exit(3);
        }
    });
    travail();
    {
        const std::lock_guard garde_verrou(verrou);
        fini = true;
    }
    fini_cv.notify_one();
    garde.join();
}

// A journal driven directly, on a clock the test moves, with caps below what the settings allow.
struct JournalDirect
{
    std::unique_ptr<Journal> journal;
    qint64 maintenant;
    QList<QString> echecs;
    QList<QString> reprises;

    JournalDirect(const QString& dossier, qint64 max_fichier, qint64 max_total, qint64 debut_ms,
                  AppelsSynchro appels = {})
        : maintenant(debut_ms)
    {
        Reglages r;
        r.journal_max_fichier_octets = max_fichier;
        r.journal_max_total_octets = max_total;
        // The clock from the start: the start record goes into the day of the test, not of today.
        journal = std::make_unique<Journal>(r, dossier, [this] { return maintenant; }, std::move(appels));
        QObject::connect(journal.get(), &Journal::echec, [this](const QString& t) { echecs << t; });
        QObject::connect(journal.get(), &Journal::repris, [this](const QString& t) { reprises << t; });
    }
    ~JournalDirect() { fermer(); }
    void fermer()
    {
        sous_garde("the journal's end (its sync thread stuck)", [this] { journal.reset(); });
    }
    // One poll's lines, written at once.
    void releve(const QStringList& lignes)
    {
        journal->noter_lignes(GenreLigne::Rx, lignes);
        journal->vider();
    }
};

qint64 ms_local(QDate jour, QTime heure)
{
    return QDateTime(jour, heure).toMSecsSinceEpoch();
}

// The file a descriptor of this process is open on, by its name alone (each test has a folder of
// its own).
QString nom_du_fichier(int fd)
{
    return QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/fd/%1").arg(fd))).fileName();
}

// Watches, from outside the journal, the calls its sync thread makes to the file system: each sync
// and each close in order, with the files they were for; fails those it is told to, with EIO; and
// holds back the second sync of a file it is told to until it is let go.
class TemoinDisque
{
public:
    struct Appel
    {
        bool synchro; // else a close
        QStringList fichiers;
    };

    [[nodiscard]] AppelsSynchro appels()
    {
        return {[this](std::span<const int> fds) {
                    QStringList noms;
                    for (const int fd : fds)
                        noms << nom_du_fichier(fd);
                    std::unique_lock garde(verrou_);
                    appels_.append({true, noms});
                    const bool echoue = noms.contains(synchro_en_echec_);
                    if (noms.contains(retarde_) && ++vus_ == 2)
                        passage_.wait(garde, [this] { return passe_; });
                    return echoue ? EIO : journal_synchro::synchroniser_fichiers(fds);
                },
                [this](Descripteur& fichier) {
                    const QString nom = nom_du_fichier(fichier.fd());
                    const int erreur = fichier.fermer();
                    const std::lock_guard garde(verrou_);
                    appels_.append({false, {nom}});
                    return nom == fermeture_en_echec_ ? EIO : erreur;
                }};
    }
    // Empty: none.
    void faire_echouer(const QString& synchro, const QString& fermeture = QString())
    {
        const std::lock_guard garde(verrou_);
        synchro_en_echec_ = synchro;
        fermeture_en_echec_ = fermeture;
    }
    void retarder(const QString& nom)
    {
        const std::lock_guard garde(verrou_);
        retarde_ = nom;
    }
    void laisser_passer()
    {
        {
            const std::lock_guard garde(verrou_);
            passe_ = true;
        }
        passage_.notify_all();
    }
    [[nodiscard]] int synchros(const QString& nom) const
    {
        const std::lock_guard garde(verrou_);
        return int(std::count_if(appels_.begin(), appels_.end(),
                                 [&nom](const Appel& a) { return a.synchro && a.fichiers.contains(nom); }));
    }
    // Its last close came after a sync of it, with no other close of it in between (a sync of the
    // file being written works on a copy of its descriptor, which it closes).
    [[nodiscard]] bool synchronise_avant_sa_fermeture(const QString& nom) const
    {
        const std::lock_guard garde(verrou_);
        qsizetype derniere = -1;
        qsizetype precedente = -1;
        for (qsizetype i = 0; i < appels_.size(); ++i) {
            if (!appels_.at(i).synchro && appels_.at(i).fichiers.contains(nom))
                precedente = std::exchange(derniere, i);
        }
        for (qsizetype i = precedente + 1; derniere >= 0 && i < derniere; ++i) {
            if (appels_.at(i).synchro && appels_.at(i).fichiers.contains(nom))
                return true;
        }
        return false;
    }

private:
    mutable std::mutex verrou_;
    QList<Appel> appels_;
    QString synchro_en_echec_;
    QString fermeture_en_echec_;
    QString retarde_;
    int vus_ = 0;
    bool passe_ = false;
    std::condition_variable passage_;
};

// Polls of three lines as fast as they go, in parts of 2 KiB, under the port given.
void ecrire_en_parallele(const QString& dossier, const QString& port)
{
    Reglages r;
    r.journal_max_fichier_octets = PARALLELE_MAX_FICHIER;
    r.journal_max_total_octets = qint64(1) << 30;
    Journal journal(r, dossier);
    journal.definir_port(port);
    for (int releve = 0; releve < PARALLELE_RELEVES; ++releve) {
        QStringList lignes;
        for (int i = 3 * releve; i < 3 * releve + 3; ++i)
            lignes << QStringLiteral("L%1 SPD 000120 POS 04567").arg(i);
        journal.noter_lignes(GenreLigne::Rx, lignes);
        journal.vider();
        std::this_thread::sleep_for(std::chrono::microseconds(200)); // the other gets its turns in between
    }
}

quint64 inode(const QString& chemin)
{
    struct stat etat = {};
    return ::stat(QFile::encodeName(chemin).constData(), &etat) == 0 ? quint64(etat.st_ino) : 0;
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
    void fenetre_fermee_connectee();
    void apres_une_perte_aucun_port();
    void arrivee_de_chaque_ligne();
    void synchro_apres_un_repos();
    void synchro_sous_un_flux();
    void synchro_des_fichiers_laisses_data();
    void synchro_des_fichiers_laisses();
    void synchro_en_echec_data();
    void synchro_en_echec();
    void noms_des_fichiers_data();
    void noms_des_fichiers();
    void echappement_aux_bornes_data();
    void echappement_aux_bornes();
    void une_ligne_un_enregistrement_data();
    void une_ligne_un_enregistrement();
    void deux_fenetres_deux_moteurs();
    void echec_d_une_console_sans_perte_pour_l_autre();
    void reconnexion_dite_une_fois();
    void horodatage_avec_le_decalage_data();
    void horodatage_avec_le_decalage();
    void decalage_du_fuseau_local();
    void changement_de_jour();
    void parties_et_plafond();
    void partie_au_plafond_data();
    void partie_au_plafond();
    void deux_journaux_au_plafond();
    void deux_processus_en_meme_temps();
    void partie_changee_ailleurs_data();
    void partie_changee_ailleurs();
    void verrou_tenu_ailleurs();
    void verrou_remplace_data();
    void verrou_remplace();
    void trous_a_leur_place();
    void reprise_apres_un_defaut();
    void second_defaut_sous_le_verrou();
    void fichiers_prives_data();
    void fichiers_prives();
    void journal_impossible_a_ecrire_data();
    void journal_impossible_a_ecrire();
    void journal_eteint_par_les_reglages();
    void reglages_illisibles_data();
    void reglages_illisibles();
    void menu_du_moniteur();

private:
    QList<QUrl> urls_ouvertes_;
};

// 600 lines (three times the monitor's cap), a command typed, the motor gone: the journal holds all
// of it, stamped, in order, each record naming the port, and the port and its device at connection
// and disconnection.
void TestJournal::la_session_entiere_dans_le_journal()
{
    Dossiers dossiers;
    MoteurPty moteur;
    const QDateTime debut = QDateTime::currentDateTime().addMSecs(-1);
    MonIHM ihm;
    QVERIFY(ihm.journal);
    PeripheriqueSerie banc{moteur.chemin(), QStringLiteral("PXR30 bench motor"), QStringLiteral("Quorvane"),
                           QStringLiteral("QV-0042"), quint16(0x0403), quint16(0x6001)};
    ihm.source_ports = [banc] { return QList<PeripheriqueSerie>{banc}; };
    ihm.initialiser_ports_com();
    QStringList decodees;
    connect(&ihm, &MonIHM::lignes_recues, this, [&decodees](const QStringList& l) { decodees << l; });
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
    const QString port = moteur.chemin();
    QCOMPARE(textes_de(journal, QStringLiteral("?")), QStringList());
    QCOMPARE(decodees, envoyees);
    QCOMPARE(textes_de(journal, QStringLiteral("RX"), port), echappees(decodees));
    QCOMPARE(textes_de(journal, QStringLiteral("RX")), echappees(decodees));
    QCOMPARE(textes_de(journal, QStringLiteral("TX"), port), QStringList{QStringLiteral("$DS")});
    QCOMPARE(textes_de(journal, QStringLiteral("ERR")), QStringList{perte.first()});
    const QString peripherique = QStringLiteral("Description: PXR30 bench motor; Manufacturer: Quorvane; "
                                                "Serial number: QV-0042; USB vendor ID: 0403; USB product ID: 6001");
    const QStringList infos = textes_de(journal, QStringLiteral("INFO"));
    QVERIFY2(infos.size() >= 3, qPrintable(infos.join(u'\n')));
    QVERIFY2(infos.at(0).startsWith(QStringLiteral("Console started — pxr30-hmi ")) && infos.at(0).contains(
                 QStringLiteral(", process %1, ").arg(QCoreApplication::applicationPid())),
             qPrintable(infos.at(0)));
    QVERIFY2(infos.at(0).contains(QDir::toNativeSeparators(reglages::chemin_fichier())), qPrintable(infos.at(0)));
    QCOMPARE(infos.at(1), QStringLiteral("Connected to port %1 — %2").arg(port, peripherique));
    QCOMPARE(infos.at(2), QStringLiteral("Disconnected from port %1 — %2").arg(port, peripherique));
    QCOMPARE(textes_de(journal, QStringLiteral("INFO"), port).mid(0, 2), infos.mid(1, 2));

    // The kinds in the order they happened; the stamps in the session's time. Received lines are
    // stamped when they arrived, so they never go back among themselves.
    QStringList ordre;
    for (const LigneJournal& ligne : journal) {
        if (ordre.isEmpty() || ordre.last() != ligne.genre)
            ordre << ligne.genre;
    }
    QCOMPARE(ordre.mid(0, 3), (QStringList{QStringLiteral("INFO"), QStringLiteral("RX"), QStringLiteral("TX")}));
    QDateTime precedent = debut;
    for (const LigneJournal& ligne : journal) {
        const QDateTime moment = QDateTime::fromString(ligne.horodatage, Qt::ISODateWithMs);
        QVERIFY2(moment.isValid() && moment >= debut && moment <= fin, qPrintable(ligne.horodatage));
        if (ligne.genre == u"RX") {
            QVERIFY2(moment >= precedent, qPrintable(ligne.horodatage));
            precedent = moment;
        }
    }
    QCOMPARE(fichiers_dans_l_ordre(dossiers.journal()),
             QStringList{dossiers.journal() + u'/' + Journal::nom_fichier(debut.date())});
}

// The operator closes a connected window: the journal says the port was let go, then that the
// console ended, and its sync thread ends with it.
void TestJournal::fenetre_fermee_connectee()
{
    Dossiers dossiers;
    MoteurPty moteur;
    auto ihm = std::make_unique<MonIHM>();
    choisir_port(*ihm, moteur.chemin());
    QVERIFY(ihm->serial_comm->est_connecte());
    moteur.ecrire("L1\r\n");
    QTRY_COMPARE(derniere_ligne(*ihm), QStringLiteral("RX: L1"));
    ihm->close();
    sous_garde("the window's end", [&ihm] { ihm.reset(); });

    const QList<LigneJournal> journal = lire_journal(dossiers.journal());
    QVERIFY(journal.size() >= 3);
    const LigneJournal& avant_derniere = journal.at(journal.size() - 2);
    QCOMPARE(avant_derniere.genre, QStringLiteral("INFO"));
    QCOMPARE(avant_derniere.port, moteur.chemin());
    QVERIFY2(avant_derniere.texte.startsWith(QStringLiteral("Disconnected from port ") + moteur.chemin()),
             qPrintable(avant_derniere.texte));
    QCOMPARE(journal.last().port, QStringLiteral("-"));
    QCOMPARE(journal.last().texte, QStringLiteral("Console ended — process %1").arg(QCoreApplication::applicationPid()));
}

// The link lost: the disconnection names the port, what the window says after it names none.
void TestJournal::apres_une_perte_aucun_port()
{
    Dossiers dossiers;
    FenetreConnectee banc;
    const QString port = banc.moteur.chemin();
    banc.moteur.raccrocher();
    QTRY_COMPARE(banc.ihm.label_etat->text(), QStringLiteral("No connection"));
    QTRY_VERIFY(!textes_de(lire_journal(dossiers.journal()), QStringLiteral("ERR")).isEmpty());

    const QList<LigneJournal> journal = lire_journal(dossiers.journal());
    const QStringList deconnexions
        = textes_de(journal, QStringLiteral("INFO"), port).filter(QStringLiteral("Disconnected"));
    QCOMPARE(deconnexions.size(), 1);
    QVERIFY2(deconnexions.first().startsWith(QStringLiteral("Disconnected from port ") + port),
             qPrintable(deconnexions.first()));
    QCOMPARE(textes_de(journal, QStringLiteral("ERR"), QStringLiteral("-")), textes_de(journal, QStringLiteral("ERR")));
}

// A received line is stamped when its last byte came, not at the poll that shows it: a line that
// arrived before a second one was even sent carries a time before it.
void TestJournal::arrivee_de_chaque_ligne()
{
    Dossiers dossiers;
    FenetreConnectee banc(VoiePort::Descripteur); // Qt's buffer does not say when its bytes came
    banc.ihm.timer->stop(); // the test polls
    const qint64 avant_a = QDateTime::currentMSecsSinceEpoch();
    banc.moteur.ecrire("A premiere\r\n");
    QVERIFY(attendre_reception(*banc.ihm.serial_comm, 12));
    QTest::qWait(300);
    const qint64 avant_b = QDateTime::currentMSecsSinceEpoch();
    banc.moteur.ecrire("B seconde\r\n");
    QVERIFY(attendre_reception(*banc.ihm.serial_comm, 23));
    const qint64 apres_b = QDateTime::currentMSecsSinceEpoch();
    banc.ihm.lire_serie();
    QCOMPARE(paragraphes(banc.ihm).mid(0, 2), (QStringList{QStringLiteral("RX: A premiere"), QStringLiteral("RX: B seconde")}));
    banc.ihm.journal->vider();

    QList<LigneJournal> recues;
    for (const LigneJournal& ligne : lire_journal(dossiers.journal())) {
        if (ligne.genre == u"RX")
            recues << ligne;
    }
    QCOMPARE(recues.size(), 2);
    const qint64 a = QDateTime::fromString(recues.at(0).horodatage, Qt::ISODateWithMs).toMSecsSinceEpoch();
    const qint64 b = QDateTime::fromString(recues.at(1).horodatage, Qt::ISODateWithMs).toMSecsSinceEpoch();
    QVERIFY2(a >= avant_a && a < avant_b, qPrintable(recues.at(0).horodatage));
    QVERIFY2(b >= avant_b && b <= apres_b, qPrintable(recues.at(1).horodatage));
}

void TestJournal::une_ligne_un_enregistrement_data()
{
    QTest::addColumn<QByteArray>("octets");
    QTest::addColumn<QString>("attendu"); // the record's text
    QTest::newRow("tab") << QByteArray("A\tB") << QStringLiteral("A\\tB");
    QTest::newRow("vertical tab") << QByteArray("A\vB") << QStringLiteral("A\\x0BB");
    QTest::newRow("form feed") << QByteArray("A\fB") << QStringLiteral("A\\x0CB");
    QTest::newRow("file separator 0x1C") << QByteArray("A\x1c" "B") << QStringLiteral("A\\x1CB");
    QTest::newRow("NEL") << QByteArray("A\xc2\x85" "B") << QStringLiteral("A\\u0085B");
    QTest::newRow("line separator U+2028") << QByteArray("A\xe2\x80\xa8" "B\tERR\tErreur: moteur en surchauffe")
                                            << QStringLiteral("A\\u2028B\\tERR\\tErreur: moteur en surchauffe");
    QTest::newRow("paragraph separator U+2029") << QByteArray("A\xe2\x80\xa9" "B") << QStringLiteral("A\\u2029B");
    QTest::newRow("NUL from line noise") << QByteArray("A\0B", 3) << QStringLiteral("A\\x00B");
    QTest::newRow("terminal escape") << QByteArray("\x1b[2J\x1b]0;owned\x07" "T") << QStringLiteral("\\x1B[2J\\x1B]0;owned\\x07T");
    QTest::newRow("DEL") << QByteArray("A\x7f" "B") << QStringLiteral("A\\x7FB");
    QTest::newRow("backslash kept apart from an escape") << QByteArray("C:\\x41\\t") << QStringLiteral("C:\\\\x41\\\\t");
    QTest::newRow("accents and symbols") << QByteArray("Température 23,5 °C ✓") << QStringLiteral("Température 23,5 °C ✓");
}

// Whatever a motor sends, one line gives one record of four fields, and the file holds no control
// byte that a reader, grep or a terminal would act on.
void TestJournal::une_ligne_un_enregistrement()
{
    QFETCH(QByteArray, octets);
    QFETCH(QString, attendu);
    Dossiers dossiers;
    FenetreConnectee banc;
    QStringList recues;
    connect(&banc.ihm, &MonIHM::lignes_recues, this, [&recues](const QStringList& l) { recues << l; });
    banc.moteur.ecrire("AVANT\r\n" + octets + "\r\nAPRES\r\n");
    QTRY_COMPARE(recues.size(), 3);
    banc.ihm.journal->vider();

    const QList<LigneJournal> journal = lire_journal(dossiers.journal());
    QCOMPARE(textes_de(journal, QStringLiteral("?")), QStringList());
    QCOMPARE(textes_de(journal, QStringLiteral("RX"), banc.moteur.chemin()),
             (QStringList{QStringLiteral("AVANT"), attendu, QStringLiteral("APRES")}));
    QCOMPARE(QString::fromUtf8(Journal::echapper(recues.at(1))), attendu);
    const QString contenu = QString::fromUtf8(lire_fichier(fichiers_dans_l_ordre(dossiers.journal()).constLast()));
    for (const QChar c : contenu) {
        const char16_t u = c.unicode();
        const bool permis = u == u'\t' || u == u'\n' || (u >= 0x20 && u != 0x7F && !(u >= 0x80 && u <= 0x9F) && u != 0x2028 && u != 0x2029);
        QVERIFY2(permis, qPrintable(QStringLiteral("U+%1 in the file").arg(int(u), 4, 16, QLatin1Char('0'))));
    }
    for (const QString& ligne : contenu.split(u'\n', Qt::SkipEmptyParts))
        QCOMPARE(ligne.count(u'\t'), 3);
}

// Two windows on two motors write the same folder at once, in parts small enough to roll over
// many times: every record names its port, none is lost, doubled or out of order, no part passes
// its cap, and no part either window left is touched again.
void TestJournal::deux_fenetres_deux_moteurs()
{
    Dossiers dossiers;
    dossiers.regler({{QStringLiteral("journal/max_file_mb"), QStringLiteral("0.0625")}});
    const qint64 max_fichier = 64 * 1024;
    FenetreConnectee un;
    FenetreConnectee deux;
    const QString port_un = un.moteur.chemin();
    const QString port_deux = deux.moteur.chemin();
    QCOMPARE(un.ihm.reglages.journal_max_fichier_octets, max_fichier);
    int recues_un = 0;
    int recues_deux = 0;
    connect(&un.ihm, &MonIHM::lignes_recues, this, [&recues_un](const QStringList& l) { recues_un += int(l.size()); });
    connect(&deux.ihm, &MonIHM::lignes_recues, this, [&recues_deux](const QStringList& l) { recues_deux += int(l.size()); });

    constexpr int LIGNES = 3000;
    for (int debut = 0; debut < LIGNES; debut += 100) {
        QByteArray lot_un;
        QByteArray lot_deux;
        for (int i = debut; i < debut + 100; ++i) {
            lot_un += "L" + QByteArray::number(i) + " RPM 20 POS 0000123 TRQ 0012\r\n";
            lot_deux += "L" + QByteArray::number(i) + " RPM 150 POS 0004567\r\n";
        }
        un.moteur.ecrire(lot_un);
        deux.moteur.ecrire(lot_deux);
        QTest::qWait(20);
    }
    QTRY_COMPARE_WITH_TIMEOUT(recues_un, LIGNES, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(recues_deux, LIGNES, 30000);
    un.ihm.journal->vider();
    deux.ihm.journal->vider();

    const QList<LigneJournal> journal = lire_journal(dossiers.journal());
    QCOMPARE(textes_de(journal, QStringLiteral("?")), QStringList());
    for (const LigneJournal& ligne : journal) {
        QVERIFY2(ligne.port == port_un || ligne.port == port_deux || (ligne.genre == u"INFO" && ligne.port == u"-"),
                 qPrintable(ligne.port + u' ' + ligne.texte));
    }
    for (const auto& [port, motif] : {std::pair{port_un, QStringLiteral("L%1 RPM 20 POS 0000123 TRQ 0012")},
                                      std::pair{port_deux, QStringLiteral("L%1 RPM 150 POS 0004567")}}) {
        QStringList attendues;
        for (int i = 0; i < LIGNES; ++i)
            attendues << motif.arg(i);
        QCOMPARE(textes_de(journal, QStringLiteral("RX"), port), attendues);
    }
    const QStringList parties = fichiers_dans_l_ordre(dossiers.journal());
    QVERIFY2(parties.size() >= 4, qPrintable(parties.join(u' ')));
    for (const QString& partie : parties)
        QVERIFY2(QFileInfo(partie).size() <= max_fichier, qPrintable(partie));
}

// A console whose writes fail (a file size limit, in a copy of this test) loses none of the lines
// another console writes into the same part.
void TestJournal::echec_d_une_console_sans_perte_pour_l_autre()
{
    SAUTER_SOUS_TSAN();
    Dossiers dossiers;
    FenetreConnectee banc;
    const QString port = banc.moteur.chemin();
    int recues = 0;
    connect(&banc.ihm, &MonIHM::lignes_recues, this, [&recues](const QStringList& l) { recues += int(l.size()); });
    auto envoyer = [&banc, &recues](int debut) {
        QByteArray lot;
        for (int i = debut; i < debut + 100; ++i)
            lot += "L" + QByteArray::number(i) + " SPD 000120 POS 04567\r\n";
        banc.moteur.ecrire(lot);
        QTRY_COMPARE(recues, debut + 100);
        banc.ihm.journal->vider();
    };
    envoyer(0);
    const QString partie = dossiers.journal() + u'/' + Journal::nom_fichier(QDate::currentDate());
    const qint64 taille = QFileInfo(partie).size();
    QVERIFY(taille > 0);

    // The other console may write 3,000 bytes more than the part holds: its 100 lines do not fit.
    QProcess autre;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(CONSOLE_LIMITEE), QString::number(taille + 3000));
    env.insert(QStringLiteral("PXR30_TEST_DOSSIER"), dossiers.journal());
    autre.setProcessEnvironment(env);
    autre.setProcessChannelMode(QProcess::MergedChannels);
    autre.start(QCoreApplication::applicationFilePath(), {});
    const bool fini = autre.waitForFinished(60000);
    if (!fini) {
        autre.kill();
        autre.waitForFinished();
    }
    const QByteArray sortie = autre.readAll();
    QVERIFY2(fini && autre.exitStatus() == QProcess::NormalExit && autre.exitCode() == 0,
             (autre.exitStatus() == QProcess::CrashExit ? "killed by a signal\n" + sortie : sortie).constData());
    QVERIFY2(sortie.contains("Erreur: journal : impossible d'écrire"), sortie.constData());

    envoyer(100);
    const QList<LigneJournal> journal = lire_journal(dossiers.journal());
    QCOMPARE(textes_de(journal, QStringLiteral("?")), QStringList());
    QStringList attendues;
    for (int i = 0; i < 200; ++i)
        attendues << QStringLiteral("L%1 SPD 000120 POS 04567").arg(i);
    QCOMPARE(textes_de(journal, QStringLiteral("RX"), port), attendues);
}

// A device that comes back: the journal says it once, between a disconnection and a connection.
void TestJournal::reconnexion_dite_une_fois()
{
    Dossiers dossiers;
    QTemporaryDir prises;
    auto moteur = std::make_unique<MoteurPty>();
    const QString noeud = prises.filePath(QStringLiteral("ttyUSB0"));
    QVERIFY(QFile::link(moteur->chemin(), noeud));
    QList<PeripheriqueSerie> branches{PeripheriqueSerie{noeud, {}, {}, {}, std::nullopt, std::nullopt}};
    MonIHM ihm;
    ihm.source_ports = [&branches] { return branches; };
    ihm.initialiser_ports_com();
    choisir_port(ihm, noeud);
    QVERIFY(ihm.serial_comm->est_connecte());

    const QList<PeripheriqueSerie> liste = branches;
    branches.clear();
    QFile::remove(noeud);
    moteur->raccrocher();
    QTRY_COMPARE(ihm.label_etat->text(), QStringLiteral("No connection"));
    moteur = std::make_unique<MoteurPty>();
    QVERIFY(QFile::link(moteur->chemin(), noeud));
    branches = liste;
    QTRY_COMPARE_WITH_TIMEOUT(ihm.label_etat->text(), QStringLiteral("Connected to port ") + noeud, 10000);
    moteur->ecrire("encore\r\n");
    QTRY_COMPARE(derniere_ligne(ihm), QStringLiteral("RX: encore"));
    ihm.journal->vider();

    const QList<LigneJournal> journal = lire_journal(dossiers.journal());
    QStringList suite;
    for (const LigneJournal& ligne : journal) {
        if (ligne.genre == u"INFO" && !ligne.texte.startsWith(QStringLiteral("Console ")))
            suite << ligne.texte.section(QStringLiteral(" — "), 0, 0);
    }
    QCOMPARE(suite, (QStringList{QStringLiteral("Connected to port ") + noeud,
                                 QStringLiteral("Disconnected from port ") + noeud,
                                 reconnexion::texte_attente(liste.first()),
                                 QStringLiteral("Connected to port ") + noeud,
                                 QStringLiteral("Reconnecté au port %1.").arg(noeud)}));
    QCOMPARE(textes_de(journal, QStringLiteral("RX"), noeud), QStringList{QStringLiteral("encore")});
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

// The stamps of the zone the console runs in: India is 5 h 30 ahead of UTC all year.
void TestJournal::decalage_du_fuseau_local()
{
    const QByteArray avant = qgetenv("TZ");
    qputenv("TZ", "Asia/Kolkata");
    ::tzset();
    QByteArray horodatage;
    {
        QTemporaryDir dossier;
        JournalDirect direct(dossier.filePath(QStringLiteral("j")), 1 << 20, 1 << 22,
                             QDateTime(QDate(2026, 12, 16), QTime(10, 28, 48, 85), Qt::UTC).toMSecsSinceEpoch());
        direct.releve({QStringLiteral("L1")});
        const QList<LigneJournal> journal = lire_journal(dossier.filePath(QStringLiteral("j")));
        QVERIFY(!journal.isEmpty());
        horodatage = journal.last().horodatage.toLatin1();
    }
    if (avant.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", avant);
    ::tzset();
    QCOMPARE(horodatage, QByteArray("2026-12-16T15:58:48.085+05:30"));
}

// The file being written reaches the disk after the first poll, and again after a poll that comes
// once the journal stayed idle for longer than the interval between two syncs.
void TestJournal::synchro_apres_un_repos()
{
    QTemporaryDir racine;
    JournalDirect direct(racine.filePath(QStringLiteral("j")), 1 << 20, 1 << 22,
                         ms_local(QDate(2026, 12, 16), QTime(12, 0)));
    direct.releve({QStringLiteral("PREMIER")});
    QTRY_VERIFY_WITH_TIMEOUT(direct.journal->synchronisations() >= 1, 10000);
    const int avant = direct.journal->synchronisations();
    QTest::qWait(1500); // idle longer than the interval
    QCOMPARE(direct.journal->synchronisations(), avant);
    direct.releve({QStringLiteral("APRES LE REPOS")});
    QTRY_VERIFY_WITH_TIMEOUT(direct.journal->synchronisations() > avant, 10000);
}

// A steady stream: the file being written reaches the disk again and again, not once and then
// only at a roll-over. Counted by the test's own watch on the sync thread's calls.
void TestJournal::synchro_sous_un_flux()
{
    QTemporaryDir racine;
    const QString dossier = racine.filePath(QStringLiteral("j"));
    const QDate jour(2026, 12, 16);
    TemoinDisque temoin;
    JournalDirect direct(dossier, 1 << 20, 1 << 22, ms_local(jour, QTime(12, 0)), temoin.appels());
    int numero = 0;
    QTimer releves;
    connect(&releves, &QTimer::timeout, this, [&direct, &numero] {
        direct.maintenant += 100;
        direct.releve({QStringLiteral("L%1 SPD 000120 POS 04567").arg(numero++)});
    });
    releves.start(100);
    QElapsedTimer duree;
    duree.start();
    const QString partie = Journal::nom_fichier(jour);
    const bool synchronise = QTest::qWaitFor([&] { return duree.elapsed() >= 3000 && temoin.synchros(partie) >= 2; }, 15000);
    QVERIFY2(synchronise, qPrintable(QStringLiteral("%1 syncs in %2 ms").arg(temoin.synchros(partie)).arg(duree.elapsed())));
    releves.stop();
    QCOMPARE(fichiers_dans_l_ordre(dossier), QStringList{dossier + u'/' + partie});
}

void TestJournal::synchro_des_fichiers_laisses_data()
{
    QTest::addColumn<QString>("cas");
    QTest::newRow("a part left at a roll-over") << QStringLiteral("bascule");
    QTest::newRow("a day left at midnight") << QStringLiteral("minuit");
    QTest::newRow("the part written at the end") << QStringLiteral("fin");
}

// Each file the journal leaves reaches the disk before its last descriptor is closed, as the
// test's own watch on the sync thread's calls sees it.
void TestJournal::synchro_des_fichiers_laisses()
{
    QFETCH(QString, cas);
    QTemporaryDir racine;
    const QString dossier = racine.filePath(QStringLiteral("j"));
    const QDate jour(2026, 12, 16);
    TemoinDisque temoin;
    QString fichier;
    {
        JournalDirect direct(dossier, 400, 1 << 20, ms_local(jour, QTime(23, 59, 50)), temoin.appels());
        // Records of 170 bytes: two to a part at most, so the day rolls over.
        for (int i = 0; i < 3; ++i) {
            direct.maintenant += 1000;
            direct.releve({QStringLiteral("L%1 ").arg(i) + QString(132, u'x')});
        }
        const QStringList du_jour = fichiers_dans_l_ordre(dossier);
        QVERIFY2(du_jour.size() >= 2, qPrintable(du_jour.join(u' ')));
        direct.maintenant = ms_local(jour.addDays(1), QTime(0, 0, 1));
        direct.releve({QStringLiteral("APRES MINUIT")});
        if (cas == u"bascule")
            fichier = QFileInfo(du_jour.first()).fileName();
        else if (cas == u"minuit")
            fichier = QFileInfo(du_jour.last()).fileName();
        else
            fichier = Journal::nom_fichier(jour.addDays(1));
        QVERIFY(QFileInfo::exists(dossier + u'/' + fichier));
    }
    QVERIFY2(temoin.synchronise_avant_sa_fermeture(fichier), qPrintable(fichier));
}

void TestJournal::synchro_en_echec_data()
{
    QTest::addColumn<QString>("cas");
    QTest::newRow("the sync of the part being written fails") << QStringLiteral("courante");
    QTest::newRow("the sync of a part left at a roll-over fails") << QStringLiteral("laissee");
    QTest::newRow("the close of a part left fails") << QStringLiteral("fermeture");
    QTest::newRow("the sync at the end fails") << QStringLiteral("fin");
}

// A sync or a close that fails on the sync thread (a network folder, a quota) is said once, as a
// failed write is: one red line and one console line naming the file and the reason, a quiet
// wait, then the journal says it writes again. At the end, with no window left, on the console.
void TestJournal::synchro_en_echec()
{
    QFETCH(QString, cas);
    QTemporaryDir racine;
    const QString dossier = racine.filePath(QStringLiteral("j"));
    const QDate jour(2026, 12, 16);
    const QString premiere = Journal::nom_fichier(jour);
    constexpr qint64 MAX_FICHIER = 4096;
    if (cas == u"laissee" || cas == u"fermeture") {
        // The day's first part full: the first write leaves it at once.
        QVERIFY(QDir().mkpath(dossier));
        QFile plein(dossier + u'/' + premiere);
        QVERIFY(plein.open(QIODevice::WriteOnly));
        plein.write(QByteArray(MAX_FICHIER - 1, 'o') + '\n');
    }
    TemoinDisque temoin;
    auto passer = qScopeGuard([&temoin] { temoin.laisser_passer(); });
    if (cas == u"fermeture")
        temoin.faire_echouer(QString(), premiere);
    else if (cas != u"fin")
        temoin.faire_echouer(premiere);
    // The part being written, left because of its fault, fails again only once the journal writes
    // again: that failure belongs to the fault said, not to a new one.
    if (cas == u"courante")
        temoin.retarder(premiere);
    const QString attendu = QStringLiteral("journal : impossible d'écrire %1 : %2")
                                .arg(QDir::toNativeSeparators(dossier + u'/' + premiere), qt_error_string(EIO));
    CaptureSortie console;
    auto direct = std::make_unique<JournalDirect>(dossier, MAX_FICHIER, 1 << 20, ms_local(jour, QTime(10, 0)),
                                                  temoin.appels());
    direct->releve({QStringLiteral("L1")});
    if (cas == u"fin") {
        temoin.faire_echouer(premiere);
        direct.reset();
        QCOMPARE(console.lignes().filter(QRegularExpression(QStringLiteral("^Erreur: journal"))),
                 QStringList{QStringLiteral("Erreur: ") + attendu});
        return;
    }
    QTRY_COMPARE(direct->echecs.size(), 1);
    QCOMPARE(direct->echecs.first(), attendu);
    direct->maintenant += 1000;
    direct->releve({QStringLiteral("L2 perdue")});
    temoin.faire_echouer(QString());
    direct->maintenant += 1000;
    direct->releve({QStringLiteral("L3")});
    QCOMPARE(direct->reprises.size(), 1);
    temoin.laisser_passer();
    if (cas == u"courante")
        QTRY_COMPARE(temoin.synchros(premiere), 2);
    const QStringList recues = textes_de(lire_journal(dossier), QStringLiteral("RX"));
    QVERIFY2(recues.contains(QStringLiteral("L3")) && !recues.contains(QStringLiteral("L2 perdue")),
             qPrintable(recues.join(u' ')));
    QCOMPARE(direct->echecs.size(), 1);
    direct.reset();
    QCOMPARE(console.lignes().filter(QRegularExpression(QStringLiteral("^Erreur: journal"))),
             QStringList{QStringLiteral("Erreur: ") + attendu});
}

void TestJournal::noms_des_fichiers_data()
{
    QTest::addColumn<QByteArray>("nom");
    QTest::addColumn<QDate>("jour"); // invalid: not a journal file's name
    QTest::addColumn<int>("partie");
    const QDate jour(2026, 12, 16);
    QTest::newRow("the day's first part") << QByteArray("journal-2026-12-16.log") << jour << 0;
    QTest::newRow("a later part") << QByteArray("journal-2026-12-16.12.log") << jour << 12;
    QTest::newRow("the lock") << QByteArray(".journal.lock") << QDate() << 0;
    QTest::newRow("a day that does not exist") << QByteArray("journal-2026-02-30.log") << QDate() << 0;
    QTest::newRow("a copy") << QByteArray("journal-2026-12-16.log.bak") << QDate() << 0;
    QTest::newRow("a part that is not a number") << QByteArray("journal-2026-12-16.x.log") << QDate() << 0;
    QTest::newRow("another prefix") << QByteArray("ancien-journal-2026-12-16.log") << QDate() << 0;
}

// A name read gives the day and part it was written from; nothing else in the folder is taken
// for a journal file (the caps count and remove only those).
void TestJournal::noms_des_fichiers()
{
    QFETCH(QByteArray, nom);
    QFETCH(QDate, jour);
    QFETCH(int, partie);
    const auto lu = journal_format::lire_nom(nom);
    QCOMPARE(lu.has_value(), jour.isValid());
    if (!lu)
        return;
    QCOMPARE(lu->jour, jour);
    QCOMPARE(lu->partie, partie);
    QCOMPARE(Journal::nom_fichier(jour, partie).toLatin1(), nom);
}

void TestJournal::echappement_aux_bornes_data()
{
    QTest::addColumn<QString>("texte");
    QTest::addColumn<QByteArray>("attendu");
    auto entre = [](char16_t c) { return QStringLiteral("A") + QChar(c) + QStringLiteral("B"); };
    QTest::newRow("U+0000, the first C0 control") << entre(0x00) << QByteArray("A\\x00B");
    QTest::newRow("U+0009, a tab") << entre(0x09) << QByteArray("A\\tB");
    QTest::newRow("U+001F, the last C0 control") << entre(0x1F) << QByteArray("A\\x1FB");
    QTest::newRow("U+0020, the first after them") << entre(0x20) << QByteArray("A B");
    QTest::newRow("U+005C, the backslash") << entre(0x5C) << QByteArray("A\\\\B");
    QTest::newRow("U+007E, the last before DEL") << entre(0x7E) << QByteArray("A~B");
    QTest::newRow("U+007F, DEL") << entre(0x7F) << QByteArray("A\\x7FB");
    QTest::newRow("U+0080, the first C1 control") << entre(0x80) << QByteArray("A\\u0080B");
    QTest::newRow("U+009F, the last C1 control") << entre(0x9F) << QByteArray("A\\u009FB");
    QTest::newRow("U+00A0, the first after them") << entre(0xA0) << QByteArray("A\xc2\xa0" "B");
    QTest::newRow("U+2027, before the separators") << entre(0x2027) << QByteArray("A\xe2\x80\xa7" "B");
    QTest::newRow("U+2028, the line separator") << entre(0x2028) << QByteArray("A\\u2028B");
    QTest::newRow("U+2029, the paragraph separator") << entre(0x2029) << QByteArray("A\\u2029B");
    QTest::newRow("U+202A, after them") << entre(0x202A) << QByteArray("A\xe2\x80\xaa" "B");
}

// Each end of each escaped range, and the character on either side of it, in the text of a record.
void TestJournal::echappement_aux_bornes()
{
    QFETCH(QString, texte);
    QFETCH(QByteArray, attendu);
    QCOMPARE(Journal::echapper(texte), attendu);
    journal_format::Redacteur redacteur;
    QByteArray enregistrement;
    redacteur.ajouter(enregistrement, ms_local(QDate(2026, 12, 16), QTime(10, 0)), "-", GenreLigne::Rx, texte);
    QCOMPARE(enregistrement.mid(enregistrement.lastIndexOf('\t') + 1), attendu + '\n');
}

// A poll just before midnight, one across it and one just after go into their own days' files, and the day left
// reaches the disk before its file is closed.
void TestJournal::changement_de_jour()
{
    QTemporaryDir racine;
    const QString dossier = racine.filePath(QStringLiteral("j"));
    const QDate jour(2026, 12, 16);
    JournalDirect direct(dossier, 1 << 20, 1 << 22, ms_local(jour, QTime(23, 59, 59, 900)));
    direct.releve({QStringLiteral("AVANT 1"), QStringLiteral("AVANT 2")});
    direct.maintenant = ms_local(jour.addDays(1), QTime(0, 0, 0, 100));
    // A poll whose lines arrived on both sides of midnight: each goes into its own day's file.
    direct.journal->noter_recues({{QStringLiteral("AVANT 3"), ms_local(jour, QTime(23, 59, 59, 950))},
                                  {QStringLiteral("APRES 1"), ms_local(jour.addDays(1), QTime(0, 0, 0, 50))}});
    direct.journal->vider();
    direct.releve({QStringLiteral("APRES 2")});
    QTRY_COMPARE(direct.journal->fermetures_synchronisees(), 1);
    direct.fermer();

    const QString veille = dossier + u'/' + Journal::nom_fichier(jour);
    const QString lendemain = dossier + u'/' + Journal::nom_fichier(jour.addDays(1));
    QCOMPARE(fichiers_dans_l_ordre(dossier), (QStringList{veille, lendemain}));
    const QByteArray contenu_veille = lire_fichier(veille);
    const QByteArray contenu_lendemain = lire_fichier(lendemain);
    QVERIFY2(contenu_veille.contains("2026-12-16T23:59:59.900") && contenu_veille.contains("\tRX\tAVANT 3\n")
                 && !contenu_veille.contains("APRES"),
             contenu_veille.constData());
    QVERIFY2(contenu_lendemain.startsWith("2026-12-17T00:00:00.050") && contenu_lendemain.contains("\tRX\tAPRES 2\n")
                 && !contenu_lendemain.contains("AVANT"),
             contenu_lendemain.constData());
}

// Small caps, older days already in the folder: the total of every file, the one being written
// included, never passes its cap after a write; the oldest whole files go first; a part never
// passes its own cap (a line longer than a part alone in one); a part once left is never touched
// again (no renaming), and reaches the disk before it is closed.
void TestJournal::parties_et_plafond()
{
    QTemporaryDir racine;
    const QString dossier = racine.filePath(QStringLiteral("j"));
    QVERIFY(QDir().mkpath(dossier));
    const QStringList anciens{dossier + QStringLiteral("/journal-2026-01-01.log"),
                              dossier + QStringLiteral("/journal-2026-01-02.log"),
                              dossier + QStringLiteral("/journal-2026-01-02.1.log")};
    for (const QString& ancien : anciens) {
        QFile fichier(ancien);
        QVERIFY(fichier.open(QIODevice::WriteOnly));
        fichier.write(QByteArray(499, 'o') + '\n');
    }
    constexpr qint64 MAX_FICHIER = 600;
    constexpr qint64 MAX_TOTAL = 3000;
    const QDate jour(2026, 12, 16);
    JournalDirect direct(dossier, MAX_FICHIER, MAX_TOTAL, ms_local(jour, QTime(10, 0)));

    QStringList envoyees;
    QMap<QString, std::pair<quint64, QByteArray>> laissees; // parts left: inode and content
    int numero = 0;
    auto verifier = [&](const QString& quand) {
        const QStringList fichiers = fichiers_dans_l_ordre(dossier);
        qint64 total = 0;
        for (const QString& chemin : fichiers) {
            const QByteArray contenu = lire_fichier(chemin);
            total += contenu.size();
            QVERIFY2(contenu.isEmpty() || contenu.endsWith('\n'), qPrintable(chemin));
            QVERIFY2(contenu.size() <= MAX_FICHIER || contenu.count('\n') == 1, qPrintable(chemin + u' ' + quand));
        }
        QVERIFY2(total <= MAX_TOTAL, qPrintable(QStringLiteral("%1 bytes %2").arg(total).arg(quand)));
        // The oldest go first: no day of January is left once a part of today is gone.
        if (!fichiers.contains(dossier + u'/' + Journal::nom_fichier(jour)))
            QVERIFY2(std::none_of(fichiers.begin(), fichiers.end(), [&anciens](const QString& f) { return anciens.contains(f); }),
                     qPrintable(fichiers.join(u' ')));
        for (auto it = laissees.cbegin(); it != laissees.cend(); ++it) {
            if (!QFileInfo::exists(it.key()))
                continue; // removed whole
            QCOMPARE(inode(it.key()), it.value().first);
            QVERIFY2(lire_fichier(it.key()) == it.value().second, qPrintable(it.key() + u' ' + quand));
        }
        for (qsizetype i = 0; i + 1 < fichiers.size(); ++i) {
            if (!laissees.contains(fichiers.at(i)))
                laissees.insert(fichiers.at(i), std::pair{inode(fichiers.at(i)), lire_fichier(fichiers.at(i))});
        }
    };
    for (int releve = 0; releve < 60; ++releve) {
        QStringList lignes;
        // Polls of 1 to 7 lines of 30 to 40 bytes: the cut falls anywhere in a poll.
        for (int i = 0; i <= releve % 7; ++i, ++numero)
            lignes << QStringLiteral("L%1 ").arg(numero, 5, 10, QLatin1Char('0')) + QString(24 + numero % 11, u'x');
        direct.maintenant += 200;
        direct.releve(lignes);
        envoyees << lignes;
        verifier(QStringLiteral("after poll %1").arg(releve));
        if (QTest::currentTestFailed())
            return;
    }
    // A line longer than a part goes alone into one.
    const QString longue = QStringLiteral("LONG ") + QString(700, u'y');
    direct.releve({longue});
    envoyees << longue;
    direct.releve({QStringLiteral("FIN")});
    envoyees << QStringLiteral("FIN");
    verifier(QStringLiteral("after the long line"));
    QCOMPARE(direct.echecs, QStringList());

    const QStringList fichiers = fichiers_dans_l_ordre(dossier);
    QVERIFY2(fichiers.size() > 2 && !fichiers.contains(anciens.first()), qPrintable(fichiers.join(u' ')));
    const QStringList gardees = textes_de(lire_journal(dossier), QStringLiteral("RX"));
    QVERIFY(!gardees.isEmpty() && gardees.size() < envoyees.size());
    QCOMPARE(gardees, envoyees.mid(envoyees.size() - gardees.size()));
    // Every part left was synced before it was closed.
    const int parties_du_jour = [&] {
        int n = 0;
        const QString prefixe = dossier + QStringLiteral("/journal-2026-12-16");
        for (const QString& f : laissees.keys())
            n += f.startsWith(prefixe);
        return n;
    }();
    QVERIFY(parties_du_jour > 3);
    QTRY_VERIFY2(direct.journal->fermetures_synchronisees() >= parties_du_jour,
                 qPrintable(QString::number(direct.journal->fermetures_synchronisees())));
}

void TestJournal::partie_au_plafond_data()
{
    QTest::addColumn<int>("depassement"); // bytes past the cap the record would end at
    QTest::newRow("a record that ends exactly at the cap") << 0;
    QTest::newRow("a record that would end one byte past it") << 1;
}

// A record that ends exactly at the part's cap goes into it; one that would end a byte past it
// begins the next part.
void TestJournal::partie_au_plafond()
{
    QFETCH(int, depassement);
    QTemporaryDir racine;
    const QString dossier = racine.filePath(QStringLiteral("j"));
    constexpr qint64 MAX_FICHIER = 1000;
    const QDate jour(2026, 12, 16);
    const qint64 moment = ms_local(jour, QTime(10, 0));
    JournalDirect direct(dossier, MAX_FICHIER, 1 << 20, moment);
    direct.journal->vider(); // the start record alone
    const QString premiere = dossier + u'/' + Journal::nom_fichier(jour);
    const qint64 debut = QFileInfo(premiere).size();
    QVERIFY(debut > 0 && debut < MAX_FICHIER / 2);
    // A record: its stamp, "\t-\tRX\t", its text, a line break.
    const qint64 enveloppe = Journal::horodatage(QDateTime::fromMSecsSinceEpoch(moment)).size() + 7;
    const QString texte(int(MAX_FICHIER - debut - enveloppe + depassement), u'x');
    direct.releve({texte});

    const QStringList parties = fichiers_dans_l_ordre(dossier);
    if (depassement == 0) {
        QCOMPARE(parties, QStringList{premiere});
        QCOMPARE(QFileInfo(premiere).size(), MAX_FICHIER);
    } else {
        QCOMPARE(parties, (QStringList{premiere, dossier + u'/' + Journal::nom_fichier(jour, 1)}));
        QCOMPARE(QFileInfo(premiere).size(), debut);
        QCOMPARE(QFileInfo(parties.last()).size(), MAX_FICHIER + 1 - debut);
    }
    QCOMPARE(textes_de(lire_journal(dossier), QStringLiteral("RX")), QStringList{texte});
}

// Two consoles at small caps, their polls interleaved: each moves to the newest part another
// began, so the oldest files one removes are never where the other still writes. What is kept of
// each port is the newest of its lines, none missing among them, every part and the total
// within their caps.
void TestJournal::deux_journaux_au_plafond()
{
    QTemporaryDir racine;
    const QString dossier = racine.filePath(QStringLiteral("j"));
    constexpr qint64 MAX_FICHIER = 400;
    constexpr qint64 MAX_TOTAL = 900;
    const qint64 debut = ms_local(QDate(2026, 12, 16), QTime(10, 0));
    JournalDirect un(dossier, MAX_FICHIER, MAX_TOTAL, debut);
    JournalDirect deux(dossier, MAX_FICHIER, MAX_TOTAL, debut);
    un.journal->definir_port(QStringLiteral("ttyUSB0"));
    deux.journal->definir_port(QStringLiteral("ttyUSB1"));
    QStringList envoyees_un;
    QStringList envoyees_deux;
    QStringList toutes; // both ports' lines, in the order they were written
    for (int releve = 0; releve < 120; ++releve) {
        // The second console writes a line now and then, the first four at each of its polls: the
        // first rolls over at almost every poll, leaving room in the parts behind it.
        const bool second = releve % 4 == 0;
        JournalDirect& direct = second ? deux : un;
        QStringList& envoyees = second ? envoyees_deux : envoyees_un;
        QStringList lignes;
        for (int i = 0; i < (second ? 1 : 4); ++i)
            lignes << QStringLiteral("L%1 SPD 000120 POS 04567").arg(envoyees.size() + i, 4, 10, QLatin1Char('0'));
        un.maintenant = deux.maintenant = debut + 100 * releve;
        direct.releve(lignes);
        envoyees << lignes;
        for (const QString& ligne : std::as_const(lignes))
            toutes << (second ? QStringLiteral("ttyUSB1 ") : QStringLiteral("ttyUSB0 ")) + ligne;
        qint64 total = 0;
        for (const QString& chemin : fichiers_dans_l_ordre(dossier)) {
            const qint64 taille = QFileInfo(chemin).size();
            QVERIFY2(taille <= MAX_FICHIER, qPrintable(chemin));
            total += taille;
        }
        QVERIFY2(total <= MAX_TOTAL, qPrintable(QStringLiteral("%1 bytes after poll %2").arg(total).arg(releve)));
        // Both consoles write the newest part: the oldest whole files hold the oldest lines of
        // both, so what is kept is the newest lines written, whichever console wrote them.
        QSet<QString> gardees;
        for (const LigneJournal& ligne : lire_journal(dossier)) {
            if (ligne.genre == u"RX")
                gardees.insert(ligne.port + u' ' + ligne.texte);
        }
        const QStringList attendues = toutes.mid(toutes.size() - gardees.size());
        QVERIFY2(gardees == QSet<QString>(attendues.begin(), attendues.end()), qPrintable(QStringLiteral("after poll %1").arg(releve)));
    }
    QCOMPARE(un.echecs + deux.echecs, QStringList());
    const QList<LigneJournal> journal = lire_journal(dossier);
    for (const auto& [port, envoyees] : {std::pair{QStringLiteral("ttyUSB0"), envoyees_un},
                                         std::pair{QStringLiteral("ttyUSB1"), envoyees_deux}}) {
        const QStringList gardees = textes_de(journal, QStringLiteral("RX"), port);
        QVERIFY2(!gardees.isEmpty(), qPrintable(port));
        QCOMPARE(gardees, envoyees.mid(envoyees.size() - gardees.size()));
    }
    // Read part after part, the records never go back in time (the two share the test's clock).
    for (qsizetype i = 1; i < journal.size(); ++i)
        QVERIFY2(journal.at(i - 1).horodatage <= journal.at(i).horodatage,
                 qPrintable(journal.at(i - 1).horodatage + u' ' + journal.at(i).horodatage));
}

// Two processes append to the same folder at the same moment, in small parts: the lock keeps
// every record whole and every part within its cap, and each port's lines are all there, in order.
void TestJournal::deux_processus_en_meme_temps()
{
    SAUTER_SOUS_TSAN();
    QTemporaryDir racine;
    const QString dossier = racine.filePath(QStringLiteral("j"));
    QProcess autre;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(CONSOLE_PARALLELE), dossier);
    autre.setProcessEnvironment(env);
    autre.setProcessChannelMode(QProcess::MergedChannels);
    autre.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(autre.waitForStarted());
    // Both begin together: the other says when it is about to write.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(dossier + QStringLiteral(".pret")), 30000);
    ecrire_en_parallele(dossier, QStringLiteral("/dev/parent"));
    const bool fini = autre.waitForFinished(60000);
    if (!fini) {
        autre.kill();
        autre.waitForFinished();
    }
    QVERIFY2(fini && autre.exitStatus() == QProcess::NormalExit && autre.exitCode() == 0, autre.readAll().constData());

    const QList<LigneJournal> journal = lire_journal(dossier);
    QCOMPARE(textes_de(journal, QStringLiteral("?")), QStringList());
    QStringList attendues;
    for (int i = 0; i < PARALLELE_RELEVES * 3; ++i)
        attendues << QStringLiteral("L%1 SPD 000120 POS 04567").arg(i);
    QCOMPARE(textes_de(journal, QStringLiteral("RX"), QStringLiteral("/dev/parent")), attendues);
    QCOMPARE(textes_de(journal, QStringLiteral("RX"), QStringLiteral("/dev/enfant")), attendues);
    const QStringList parties = fichiers_dans_l_ordre(dossier);
    QVERIFY(parties.size() > 10);
    for (const QString& partie : parties)
        QVERIFY2(QFileInfo(partie).size() <= PARALLELE_MAX_FICHIER, qPrintable(partie));
}

void TestJournal::partie_changee_ailleurs_data()
{
    QTest::addColumn<QString>("cas");
    QTest::newRow("another console rolled over several parts") << QStringLiteral("bascule");
    QTest::newRow("the part removed while written") << QStringLiteral("effacee");
}

// The day's parts changed under a console between two of its polls: its next line goes into the
// newest part of the folder, not into the room an older part has left nor into a removed file.
void TestJournal::partie_changee_ailleurs()
{
    QFETCH(QString, cas);
    QTemporaryDir racine;
    const QString dossier = racine.filePath(QStringLiteral("j"));
    const qint64 debut = ms_local(QDate(2026, 12, 16), QTime(10, 0));
    JournalDirect lente(dossier, 400, 1 << 20, debut);
    lente.journal->definir_port(QStringLiteral("ttyLENT"));
    lente.releve({QStringLiteral("a")});
    if (cas == u"bascule") {
        JournalDirect rapide(dossier, 400, 1 << 20, debut);
        // Records of 170 bytes: two to a part, which leaves room for a short one in every part behind.
        for (int i = 0; i < 12; ++i)
            rapide.releve({QStringLiteral("R%1 ").arg(i, 3, 10, QLatin1Char('0')) + QString(122, u'x')});
        QVERIFY(fichiers_dans_l_ordre(dossier).size() >= 3);
    } else {
        QVERIFY(QFile::remove(dossier + u'/' + Journal::nom_fichier(QDate(2026, 12, 16))));
    }
    lente.releve({QStringLiteral("b")});
    const QStringList parties = fichiers_dans_l_ordre(dossier);
    QVERIFY2(lire_fichier(parties.last()).contains("\tttyLENT\tRX\tb\n"), qPrintable(parties.join(u' ')));
    for (qsizetype i = 0; i + 1 < parties.size(); ++i)
        QVERIFY2(!lire_fichier(parties.at(i)).contains("\tRX\tb\n"), qPrintable(parties.at(i)));
    QCOMPARE(lente.echecs, QStringList());
}

// Another process holds the folder's lock (a console stopped or on a slow disk, `flock` by hand):
// the window's thread never waits for it and nothing is written under it; the lines wait, in
// order, without a red line, and land once after it lets go. Past what may wait, the lines are
// lost, said once each way as a failed write is.
void TestJournal::verrou_tenu_ailleurs()
{
    QTemporaryDir racine;
    const QString dossier = racine.filePath(QStringLiteral("j"));
    JournalDirect direct(dossier, 1 << 30, qint64(1) << 31, ms_local(QDate(2026, 12, 16), QTime(10, 0)));
    direct.releve({QStringLiteral("L0")});
    const QString fichier = dossier + u'/' + Journal::nom_fichier(QDate(2026, 12, 16));
    // Through an open file of the test's own: flock locks of two opens conflict, in one process too.
    const int autre = ::open(QFile::encodeName(dossier + u'/' + QLatin1String(Journal::NOM_VERROU)).constData(),
                             O_RDWR | O_CLOEXEC);
    QVERIFY(autre >= 0 && ::flock(autre, LOCK_EX) == 0);
    bool tenu = true;
    auto lacher = qScopeGuard([&] {
        if (tenu)
            ::close(autre);
    });
    sous_garde("a poll while another process holds the lock", [&] {
        direct.releve({QStringLiteral("L1"), QStringLiteral("L2")});
        direct.releve({QStringLiteral("L3")});
    });
    QTest::qWait(200); // the tries again, still under the other's lock
    QCOMPARE(textes_de(lire_journal(dossier), QStringLiteral("RX")), QStringList{QStringLiteral("L0")});
    QCOMPARE(direct.echecs, QStringList());

    // More than may wait: lost, said once; what waited already is kept.
    const QString longue = QString(1000, u'x');
    direct.releve(QStringList(int(Journal::RETENUE_MAX / 1000), longue));
    direct.releve({QStringLiteral("L4")});
    QCOMPARE(direct.echecs.size(), 1);
    QVERIFY2(direct.echecs.first().contains(QLatin1String(Journal::NOM_VERROU)), qPrintable(direct.echecs.first()));

    ::close(autre);
    tenu = false;
    QTRY_COMPARE(textes_de(lire_journal(dossier), QStringLiteral("RX")),
                 (QStringList{QStringLiteral("L0"), QStringLiteral("L1"), QStringLiteral("L2"), QStringLiteral("L3"),
                              QStringLiteral("L4")}));
    QCOMPARE(direct.echecs.size(), 1);
    QCOMPARE(direct.reprises.size(), 1);
    QVERIFY2(direct.reprises.first().contains(QStringLiteral("(%1 lignes non écrites)").arg(Journal::RETENUE_MAX / 1000)),
             qPrintable(direct.reprises.first()));
    QVERIFY(lire_fichier(fichier).count("\tRX\tL1\n") == 1);
}

void TestJournal::verrou_remplace_data()
{
    QTest::addColumn<bool>("efface"); // else replaced by another file under its name
    QTest::newRow("the lock file removed") << true;
    QTest::newRow("the lock file replaced") << false;
}

// The folder's lock file removed or replaced while a console has it open: the console locks the
// file the name gives now, the one a console started since locks, so the two never write at once.
void TestJournal::verrou_remplace()
{
    QFETCH(bool, efface);
    QTemporaryDir racine;
    const QString dossier = racine.filePath(QStringLiteral("j"));
    const qint64 debut = ms_local(QDate(2026, 12, 16), QTime(10, 0));
    JournalDirect premiere(dossier, 1 << 20, 1 << 22, debut);
    premiere.journal->definir_port(QStringLiteral("ttyUN"));
    premiere.releve({QStringLiteral("U0")});
    const QString verrou = dossier + u'/' + QLatin1String(Journal::NOM_VERROU);
    if (efface) {
        QVERIFY(QFile::remove(verrou));
    } else {
        const QString nouveau = dossier + QStringLiteral("/nouveau");
        QFile fichier(nouveau);
        QVERIFY(fichier.open(QIODevice::WriteOnly));
        fichier.close();
        QVERIFY(::rename(QFile::encodeName(nouveau).constData(), QFile::encodeName(verrou).constData()) == 0);
    }
    JournalDirect seconde(dossier, 1 << 20, 1 << 22, debut);
    seconde.journal->definir_port(QStringLiteral("ttyDEUX"));
    seconde.releve({QStringLiteral("D0")});
    QVERIFY(QFileInfo::exists(verrou));

    // Held through the name: neither console writes under it.
    const int autre = ::open(QFile::encodeName(verrou).constData(), O_RDWR | O_CLOEXEC);
    QVERIFY(autre >= 0 && ::flock(autre, LOCK_EX) == 0);
    bool tenu = true;
    auto lacher = qScopeGuard([&] {
        if (tenu)
            ::close(autre);
    });
    premiere.releve({QStringLiteral("U1")});
    seconde.releve({QStringLiteral("D1")});
    QCOMPARE(textes_de(lire_journal(dossier), QStringLiteral("RX")), (QStringList{QStringLiteral("U0"), QStringLiteral("D0")}));
    ::close(autre);
    tenu = false;
    QTRY_COMPARE(textes_de(lire_journal(dossier), QStringLiteral("RX"), QStringLiteral("ttyUN")),
                 (QStringList{QStringLiteral("U0"), QStringLiteral("U1")}));
    QTRY_COMPARE(textes_de(lire_journal(dossier), QStringLiteral("RX"), QStringLiteral("ttyDEUX")),
                 (QStringList{QStringLiteral("D0"), QStringLiteral("D1")}));
    QCOMPARE(premiere.echecs + seconde.echecs, QStringList());
}

// Past what may wait for another console's lock, big polls are lost and later small ones kept:
// each hole is said where it is, by a record with its count of lines and the stamps of the first
// and the last, as the monitor's red line stands where the fault was; the fault is said once.
void TestJournal::trous_a_leur_place()
{
    QTemporaryDir racine;
    const QString dossier = racine.filePath(QStringLiteral("j"));
    const qint64 debut = ms_local(QDate(2026, 12, 16), QTime(10, 0));
    JournalDirect direct(dossier, 1 << 30, qint64(1) << 31, debut);
    direct.releve({QStringLiteral("L0")});
    const int autre = ::open(QFile::encodeName(dossier + u'/' + QLatin1String(Journal::NOM_VERROU)).constData(),
                             O_RDWR | O_CLOEXEC);
    QVERIFY(autre >= 0 && ::flock(autre, LOCK_EX) == 0);
    bool tenu = true;
    auto lacher = qScopeGuard([&] {
        if (tenu)
            ::close(autre);
    });
    const int grosses = int(Journal::RETENUE_MAX / 1000);
    auto gros_releve = [&direct, grosses](qint64 premier, qint64 dernier) {
        QList<LigneRecue> recues;
        for (int i = 0; i < grosses; ++i)
            recues.append({QString(1000, u'x'), premier + (dernier - premier) * i / (grosses - 1)});
        direct.journal->noter_recues(recues);
        direct.journal->vider();
    };
    direct.maintenant = debut + 1000;
    direct.releve({QStringLiteral("L1")});
    gros_releve(debut + 1100, debut + 1900);
    direct.maintenant = debut + 2000;
    direct.releve({QStringLiteral("L2")});
    gros_releve(debut + 2100, debut + 2900);
    direct.maintenant = debut + 3000;
    direct.releve({QStringLiteral("L3")});
    QCOMPARE(direct.echecs.size(), 1);
    ::close(autre);
    tenu = false;
    QTRY_COMPARE(textes_de(lire_journal(dossier), QStringLiteral("RX")),
                 (QStringList{QStringLiteral("L0"), QStringLiteral("L1"), QStringLiteral("L2"), QStringLiteral("L3")}));

    auto horodatage = [](qint64 ms) { return QString::fromLatin1(Journal::horodatage(QDateTime::fromMSecsSinceEpoch(ms))); };
    auto trou = [&](qint64 premier, qint64 dernier) {
        return QStringLiteral("%1 ERR Erreur: journal : %2 lignes non écrites du %1 au %3")
            .arg(horodatage(premier))
            .arg(grosses)
            .arg(horodatage(dernier));
    };
    QStringList suite;
    for (const LigneJournal& ligne : lire_journal(dossier)) {
        if (ligne.genre == u"ERR")
            suite << ligne.horodatage + u' ' + ligne.genre + u' ' + ligne.texte;
        else if (ligne.genre == u"RX")
            suite << ligne.genre + u' ' + ligne.texte;
    }
    QCOMPARE(suite, (QStringList{QStringLiteral("RX L0"), QStringLiteral("RX L1"), trou(debut + 1100, debut + 1900),
                                 QStringLiteral("RX L2"), trou(debut + 2100, debut + 2900), QStringLiteral("RX L3")}));
    QCOMPARE(direct.echecs.size(), 1);
    QCOMPARE(direct.reprises.size(), 1);
    QVERIFY2(direct.reprises.first().contains(QStringLiteral("(%1 lignes non écrites)").arg(2 * grosses)),
             qPrintable(direct.reprises.first()));
}

// A fault that clears: said once in red, the journal tries again after a wait that doubles up to
// a minute, then says once that it writes again; what came meanwhile is lost, nothing else.
void TestJournal::reprise_apres_un_defaut()
{
    QTemporaryDir racine;
    const QString dossier = racine.filePath(QStringLiteral("j"));
    const QString ailleurs = racine.filePath(QStringLiteral("ailleurs"));
    JournalDirect direct(dossier, 1 << 20, 1 << 22, ms_local(QDate(2026, 12, 16), QTime(10, 0)));
    auto poser_fichier = [&dossier] {
        QFile fichier(dossier);
        return fichier.open(QIODevice::WriteOnly);
    };
    direct.releve({QStringLiteral("L0")});
    QCOMPARE(textes_de(lire_journal(dossier), QStringLiteral("RX")), QStringList{QStringLiteral("L0")});

    // The folder moved away while open, a plain file in its place.
    QVERIFY(QDir().rename(dossier, ailleurs));
    QVERIFY(poser_fichier());
    direct.releve({QStringLiteral("L1 perdue")});
    QCOMPARE(direct.echecs.size(), 1);
    QVERIFY2(direct.echecs.first().contains(dossier) && direct.echecs.first().endsWith(qt_error_string(ENOTDIR)),
             qPrintable(direct.echecs.first()));
    QVERIFY(QFile::remove(dossier));
    direct.maintenant += 1900;
    direct.releve({QStringLiteral("L2 perdue")}); // before the first try again
    direct.maintenant += 200;
    direct.releve({QStringLiteral("L3")});
    QCOMPARE(direct.echecs.size(), 1);
    QCOMPARE(direct.reprises.size(), 1);
    QVERIFY2(direct.reprises.first().startsWith(QStringLiteral("Journal repris dans ") + dossier)
                 && direct.reprises.first().contains(QStringLiteral("(2 lignes non écrites)")),
             qPrintable(direct.reprises.first()));
    QCOMPARE(textes_de(lire_journal(dossier), QStringLiteral("RX")), QStringList{QStringLiteral("L3")});
    QCOMPARE(textes_de(lire_journal(ailleurs), QStringLiteral("RX")), QStringList{QStringLiteral("L0")});

    // A fault that lasts: each failed try doubles the wait, up to a minute.
    QVERIFY(QDir(dossier).removeRecursively());
    QVERIFY(poser_fichier());
    direct.releve({QStringLiteral("L4 perdue")});
    QCOMPARE(direct.echecs.size(), 2);
    for (const qint64 attente : {2000, 4000, 8000, 16000, 32000, 60000}) {
        direct.maintenant += attente;
        direct.releve({QStringLiteral("essai après %1 ms").arg(attente)});
    }
    QVERIFY(QFile::remove(dossier));
    direct.maintenant += 59900;
    direct.releve({QStringLiteral("trop tôt")});
    QVERIFY(!QFileInfo::exists(dossier));
    direct.maintenant += 100;
    direct.releve({QStringLiteral("L5")});
    QCOMPARE(direct.echecs.size(), 2);
    QCOMPARE(direct.reprises.size(), 2);
    QCOMPARE(textes_de(lire_journal(dossier), QStringLiteral("RX")), QStringList{QStringLiteral("L5")});
}

// Lines lost while another console holds the lock are said once; a fault of another kind met
// after that (the folder replaced by a plain file) is said too, even once the lock is let go, and
// tried again after 2 s, then 4 s: the wait of a fault, not none.
void TestJournal::second_defaut_sous_le_verrou()
{
    QTemporaryDir racine;
    const QString dossier = racine.filePath(QStringLiteral("j"));
    const QString ailleurs = racine.filePath(QStringLiteral("ailleurs"));
    const qint64 debut = ms_local(QDate(2026, 12, 16), QTime(10, 0));
    JournalDirect direct(dossier, 1 << 30, qint64(1) << 31, debut);
    auto poser_fichier = [&dossier] {
        QFile fichier(dossier);
        return fichier.open(QIODevice::WriteOnly);
    };
    direct.releve({QStringLiteral("L0")});
    const int autre = ::open(QFile::encodeName(dossier + u'/' + QLatin1String(Journal::NOM_VERROU)).constData(),
                             O_RDWR | O_CLOEXEC);
    QVERIFY(autre >= 0 && ::flock(autre, LOCK_EX) == 0);
    bool tenu = true;
    auto lacher = qScopeGuard([&] {
        if (tenu)
            ::close(autre);
    });
    direct.releve({QStringLiteral("L1 retenue")});
    direct.releve(QStringList(int(Journal::RETENUE_MAX / 1000), QString(1000, u'x')));
    QCOMPARE(direct.echecs.size(), 1);

    QVERIFY(QDir().rename(dossier, ailleurs));
    QVERIFY(poser_fichier());
    direct.releve({QStringLiteral("L2 perdue")});
    ::close(autre);
    tenu = false;
    QCOMPARE(direct.echecs.size(), 2);
    QVERIFY2(direct.echecs.last().contains(dossier) && direct.echecs.last().endsWith(qt_error_string(ENOTDIR)),
             qPrintable(direct.echecs.last()));

    // Not tried before 2 s: the folder could be made again, and is not.
    QVERIFY(QFile::remove(dossier));
    direct.maintenant += 1900;
    direct.releve({QStringLiteral("L3 perdue")});
    QVERIFY(!QFileInfo::exists(dossier));
    QVERIFY(poser_fichier());
    direct.maintenant += 100;
    direct.releve({QStringLiteral("L4 perdue")}); // tried, failed again, quietly
    QCOMPARE(direct.echecs.size(), 2);
    // Then not before 4 s more.
    QVERIFY(QFile::remove(dossier));
    direct.maintenant += 3900;
    direct.releve({QStringLiteral("L5 perdue")});
    QVERIFY(!QFileInfo::exists(dossier));
    direct.maintenant += 100;
    direct.releve({QStringLiteral("L6")});
    QCOMPARE(direct.echecs.size(), 2);
    QCOMPARE(direct.reprises.size(), 1);
    QCOMPARE(textes_de(lire_journal(dossier), QStringLiteral("RX")), QStringList{QStringLiteral("L6")});
    // What was lost under the lock and in the waits is one hole, said before the line after it.
    auto horodatage = [](qint64 ms) { return QString::fromLatin1(Journal::horodatage(QDateTime::fromMSecsSinceEpoch(ms))); };
    QCOMPARE(textes_de(lire_journal(dossier), QStringLiteral("ERR")),
             QStringList{QStringLiteral("Erreur: journal : %1 lignes non écrites du %2 au %3")
                             .arg(Journal::RETENUE_MAX / 1000 + 5)
                             .arg(horodatage(debut), horodatage(direct.maintenant - 100))});
}

void TestJournal::fichiers_prives_data()
{
    QTest::addColumn<QString>("cas");
    QTest::newRow("created private under umask 022") << QStringLiteral("cree");
    QTest::newRow("an open folder of an earlier version") << QStringLiteral("ouvert");
    QTest::newRow("a link planted in the day's file's place") << QStringLiteral("lien_fichier");
    QTest::newRow("a named pipe in the day's file's place") << QStringLiteral("tube");
    QTest::newRow("a named pipe as the next part") << QStringLiteral("tube_suivant");
    QTest::newRow("a named pipe with a reader as the next part") << QStringLiteral("tube_suivant_lu");
    QTest::newRow("the folder is a link") << QStringLiteral("lien_dossier");
    QTest::newRow("the folder is another user's") << QStringLiteral("autre");
}

// Folder 0700 and files 0600 whatever the umask; never written through a link nor into a named
// pipe, and never waiting for its reader; a folder that is a link or another user's refused with
// one red line.
void TestJournal::fichiers_prives()
{
    QFETCH(QString, cas);
    const mode_t masque = ::umask(022);
    QTemporaryDir racine;
    const QString dossier = racine.filePath(QStringLiteral("j"));
    const QString cible = racine.filePath(QStringLiteral("cible"));
    const QDate jour(2026, 12, 16);
    QString fichier = dossier + u'/' + Journal::nom_fichier(jour);
    int lecteur = -1;
    auto fermer_lecteur = qScopeGuard([&lecteur] {
        if (lecteur >= 0)
            ::close(lecteur);
    });
    if (cas == u"ouvert") {
        QVERIFY(QDir().mkpath(dossier));
        QVERIFY(QFile::setPermissions(dossier, QFile::Permissions(0x7755)));
        QFile ancien(fichier);
        QVERIFY(ancien.open(QIODevice::WriteOnly));
        ancien.write("2026-12-16T09:00:00.000+00:00\t-\tINFO\tavant\n");
        ancien.close();
        QVERIFY(QFile::setPermissions(fichier, QFile::Permissions(0x6644)));
    } else if (cas == u"lien_fichier") {
        QVERIFY(QDir().mkpath(dossier));
        QVERIFY(QDir().mkpath(cible));
        QVERIFY(QFile::link(cible + QStringLiteral("/vise.log"), fichier));
    } else if (cas == u"tube") {
        QVERIFY(QDir().mkpath(dossier));
        QVERIFY(::mkfifo(QFile::encodeName(fichier).constData(), 0600) == 0);
    } else if (cas.startsWith(u"tube_suivant")) {
        // The day's first part full: the first line rolls over into the pipe.
        QVERIFY(QDir().mkpath(dossier));
        QFile plein(fichier);
        QVERIFY(plein.open(QIODevice::WriteOnly));
        plein.write(QByteArray((1 << 20) - 1, 'o') + '\n');
        plein.close();
        QVERIFY(QFile::setPermissions(fichier, QFile::ReadOwner | QFile::WriteOwner));
        fichier = dossier + u'/' + Journal::nom_fichier(jour, 1);
        QVERIFY(::mkfifo(QFile::encodeName(fichier).constData(), 0600) == 0);
        if (cas.endsWith(u"_lu")) {
            lecteur = ::open(QFile::encodeName(fichier).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            QVERIFY(lecteur >= 0);
        }
    } else if (cas == u"lien_dossier") {
        QVERIFY(QDir().mkpath(cible));
        QVERIFY(QFile::link(cible, dossier));
    } else if (cas == u"autre") {
        if (::geteuid() != 0)
            QSKIP("only root can give a folder to another user");
        QVERIFY(QDir().mkpath(dossier));
        QVERIFY(::chown(QFile::encodeName(dossier).constData(), 65534, 65534) == 0);
    }
    {
        JournalDirect direct(dossier, 1 << 20, 1 << 22, ms_local(jour, QTime(10, 0)));
        sous_garde("a poll", [&direct] {
            direct.releve({QStringLiteral("L1 secret")});
            direct.releve({QStringLiteral("L2 secret")});
        });
        if (cas == u"cree" || cas == u"ouvert") {
            QCOMPARE(direct.echecs, QStringList());
        } else {
            QCOMPARE(direct.echecs.size(), 1);
            const QString attendu = cas.startsWith(u"lien_dossier") || cas == u"autre" ? dossier : fichier;
            QVERIFY2(direct.echecs.first().contains(attendu), qPrintable(direct.echecs.first()));
        }
    }
    ::umask(masque);
    auto mode = [](const QString& chemin) {
        struct stat etat = {};
        return ::lstat(QFile::encodeName(chemin).constData(), &etat) == 0 ? int(etat.st_mode & 07777) : -1;
    };
    if (cas == u"cree" || cas == u"ouvert") {
        QCOMPARE(mode(dossier), 0700);
        QCOMPARE(mode(fichier), 0600);
        QCOMPARE(mode(dossier + u'/' + QLatin1String(Journal::NOM_VERROU)), 0600);
        QVERIFY(textes_de(lire_journal(dossier), QStringLiteral("RX")).contains(QStringLiteral("L2 secret")));
    } else {
        // Nothing of the motor's reached a file the journal was pointed at.
        QDirIterator tout(racine.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (tout.hasNext()) {
            const QString chemin = tout.next();
            QVERIFY2(!lire_fichier(chemin).contains("secret"), qPrintable(chemin));
        }
        char lu[256];
        QVERIFY2(lecteur < 0 || ::read(lecteur, lu, sizeof lu) <= 0, "written into the pipe");
    }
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
        SAUTER_SOUS_TSAN();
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
    QTest::newRow("every key, read") << Valeurs{{actif, "false"}, {fichier, "0.25"}, {total, "0.5"}, {reconnexion, "0"}}
                                     << false << mio / 4 << mio / 2 << false << QStringList{};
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
    QTest::newRow("a part below 64 KiB") << Valeurs{{fichier, "0.01"}} << true << qint64(64 * 1024) << 100 * mio << true
                                          << QStringList{fichier};
    QTest::newRow("a tiny part") << Valeurs{{fichier, "0.00001"}} << true << qint64(64 * 1024) << 100 * mio << true
                                 << QStringList{fichier};
    QTest::newRow("a part that rounds to no byte") << Valeurs{{fichier, "0.0000001"}} << true << qint64(64 * 1024)
                                                   << 100 * mio << true << QStringList{fichier};
    QTest::newRow("a whole cap that rounds to no byte") << Valeurs{{total, "0.0000001"}} << true << qint64(64 * 1024)
                                                        << qint64(64 * 1024) << true << QStringList{total, fichier};
    QTest::newRow("a part above the whole cap") << Valeurs{{fichier, "50"}, {total, "10"}} << true << 10 * mio
                                                << 10 * mio << true << QStringList{fichier};
    QTest::newRow("the default part above a small whole cap") << Valeurs{{total, "5"}} << true << 5 * mio << 5 * mio
                                                              << true << QStringList{fichier};
    QTest::newRow("a whole cap below 64 KiB") << Valeurs{{fichier, "0.01"}, {total, "0.01"}} << true << qint64(64 * 1024)
                                              << qint64(64 * 1024) << true << QStringList{total, fichier};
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
    QCOMPARE(entrees.mid(entrees.size() - 3), (QStringList{QStringLiteral("Save the monitor as…"),
                                                           QStringLiteral("Open the journal folder"),
                                                           QStringLiteral("Journal…")}));

    auto* dossier = menu->findChild<QAction*>(QStringLiteral("action_dossier_journal"));
    QVERIFY(dossier && dossier->isEnabled());
    QCOMPARE(dossier->toolTip(), dossiers.journal());
    QVERIFY(menu->toolTipsVisible());
    const qsizetype lignes_avant = paragraphes(banc.ihm).size();
    QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "url_ouverte");
    dossier->trigger();
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    QCOMPARE(urls_ouvertes_, QList<QUrl>{QUrl::fromLocalFile(dossiers.journal())});
    QCOMPARE(paragraphes(banc.ihm).size(), lignes_avant);
    menu->close();

    // No file manager takes it (the offscreen platform has none): the monitor gives the path.
    menu = ouvrir_menu();
    QVERIFY(menu);
    dossier = menu->findChild<QAction*>(QStringLiteral("action_dossier_journal"));
    QVERIFY(dossier);
    dossier->trigger();
    menu->close();
    QCOMPARE(paragraphes(banc.ihm).mid(lignes_avant), QStringList{QStringLiteral("Dossier du journal : ") + dossiers.journal()});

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
    QTRY_COMPARE(paragraphes(banc.ihm).size(), 4);
    const QString cible = dossiers.racine.filePath(QStringLiteral("moniteur.txt"));
    // Typed as the operator would: selectFile leaves the name field alone while it has the focus.
    auto* nom = dialogue->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    QVERIFY(nom);
    nom->clear();
    QTest::keyClicks(nom, cible);
    static_cast<QDialog*>(dialogue)->accept(); // QFileDialog's own, which emits fileSelected
    QCOMPARE(QString::fromUtf8(lire_fichier(cible)),
             QStringLiteral("RX: L1 SPD 120\nRX: L2 Température\nDossier du journal : %1\nRX: L3 after\n")
                 .arg(dossiers.journal()));

    // A folder that does not exist: the monitor says so in red.
    const QString impossible = dossiers.racine.filePath(QStringLiteral("absent/moniteur.txt"));
    QVERIFY(!moniteur->enregistrer_sous(impossible));
    QVERIFY2(derniere_ligne(banc.ihm).startsWith(QStringLiteral("Erreur: impossible d'enregistrer le moniteur dans ")
                                                     + impossible),
             qPrintable(derniere_ligne(banc.ihm)));
}

// One of the two consoles of deux_processus_en_meme_temps.
int console_parallele(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    const QString dossier = qEnvironmentVariable(CONSOLE_PARALLELE);
    QFile pret(dossier + QStringLiteral(".pret"));
    if (!pret.open(QIODevice::WriteOnly))
        return 2;
    ecrire_en_parallele(dossier, QStringLiteral("/dev/enfant"));
    return 0;
}

// The other console of echec_d_une_console_sans_perte_pour_l_autre: a journal of its own in the
// same folder, under a file size limit its 100 lines pass. Exits 0 once it said its fault.
int console_limitee(int argc, char* argv[], qint64 limite)
{
    // SIGXFSZ left as a shell leaves it: the journal must keep the console alive by itself.
    const rlimit plafond{static_cast<rlim_t>(limite), static_cast<rlim_t>(limite)};
    if (::setrlimit(RLIMIT_FSIZE, &plafond) != 0)
        return 2;
    QCoreApplication application(argc, argv);
    int echecs = 0;
    {
        Journal journal(Reglages{}, qEnvironmentVariable("PXR30_TEST_DOSSIER"));
        QObject::connect(&journal, &Journal::echec, [&echecs] { ++echecs; });
        journal.definir_port(QStringLiteral("/dev/autre"));
        QStringList lignes;
        for (int i = 0; i < 100; ++i)
            lignes << QStringLiteral("AUTRE %1 SPD 000150 POS 09999 TRQ 0042").arg(i);
        journal.noter_lignes(GenreLigne::Rx, lignes);
        journal.vider();
    }
    return echecs == 1 ? 0 : 3;
}

int main(int argc, char* argv[])
{
    if (const qint64 limite = qEnvironmentVariableIntValue(CONSOLE_LIMITEE); limite > 0)
        return console_limitee(argc, argv, limite);
    if (qEnvironmentVariableIsSet(CONSOLE_PARALLELE))
        return console_parallele(argc, argv);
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
