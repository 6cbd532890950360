// The link against a pty that plays the motor, every test on each way to the port.

#include "acces_qt.h"
#include "descripteur.h"
#include "lecteur_port.h"
#include "moteur_pty.h"
#include "serial_comm.h"
#include "voies_port.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSet>
#include <QTest>

#include <QElapsedTimer>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

using Lots = QList<QStringList>;

class TestSerialComm : public QObject
{
    Q_OBJECT

private:
    // A link connected to a fresh pty by the way of the running row.
    struct Banc
    {
        MoteurPty moteur;
        SerialCommunication liaison;
        Banc()
        {
            liaison.choisir_voie(voie_du_test());
            QVERIFY2(liaison.connecter_port(moteur.chemin()).first, "pty did not open");
        }
        ~Banc() { fermer_sous_garde(liaison); }
        // The motor sends; the bytes are waited for at the link's end, then one poll runs.
        QStringList envoyer_puis_lire(const QByteArray& octets)
        {
            moteur.ecrire(octets);
            attendre_reception(liaison, octets.size());
            return liaison.lire_toutes_les_lignes();
        }
    };

    // What reads the port holds at most while nothing polls the link.
    static qint64 tenu_au_plus()
    {
        return voie_du_test() == VoiePort::Descripteur ? qint64(LecteurPort::CAPACITE) : AccesQt::TAMPON_CONTINU;
    }

private slots:
    void initTestCase_data() { colonne_voies(); }
    void decoupage_data();
    void decoupage();
    void ligne_trop_longue_coupee_a_une_frontiere_utf8();
    void flot_sans_separateur_reste_borne();
    void lire_donnee_saute_les_lignes_vides();
    void rien_ne_se_perd_au_repos_ni_en_charge();
    void lecture_reprise_apres_tampon_plein();
    void arrivee_des_octets_d_une_lecture_prise_en_partie();
    void noms_refuses_data();
    void noms_refuses();
    void echec_ouverture();
    void placeholder_ferme_le_port_ouvert();
    void reouverture_du_port_ouvert_vide_le_tampon_data();
    void reouverture_du_port_ouvert_vide_le_tampon();
    void envoi_sans_connexion();
    void envoi_arrive_tel_quel();
    void delai_ecriture_depasse();
    void dernieres_paroles_au_blocage();
    void raccrochage();
    void fin_dite_par_le_seul_raccrochage();
    void descripteurs_rendus_a_chaque_reouverture();
    void reconnexion_sans_port_precedent();
    void destruction_quand_la_fermeture_echoue();
    void enumeration();
};

void TestSerialComm::decoupage_data()
{
    QTest::addColumn<QByteArrayList>("lectures");
    QTest::addColumn<Lots>("lots");

    QTest::newRow("CR LF") << QByteArrayList{"A\r\nB\r\n"} << Lots{{"A", "B"}};
    QTest::newRow("LF CR") << QByteArrayList{"A\n\rB\n\r"} << Lots{{"A", "B"}};
    QTest::newRow("CR alone, LF alone") << QByteArrayList{"A\rB\nC\r"} << Lots{{"A", "B", "C"}};
    QTest::newRow("CR LF split across polls") << QByteArrayList{"A\r", "\nB\r\n", ""} << Lots{{"A"}, {"B"}, {}};
    QTest::newRow("run of separators") << QByteArrayList{"A\r\r\n\nB\n"} << Lots{{"A", "B"}};
    QTest::newRow("spaces-only line does not end the batch") << QByteArrayList{"A\r\n   \r\nB\r\n"}
                                                           << Lots{{"A", "B"}};
    QTest::newRow("spaces stripped, tabs kept") << QByteArrayList{"  \tA B\t  \n"} << Lots{{"\tA B\t"}};
    QTest::newRow("tabs-only line") << QByteArrayList{"\t\t\n"} << Lots{{"\t\t"}};
    QTest::newRow("byte 255 dropped") << QByteArrayList{"A\xffZ\n"} << Lots{{"AZ"}};
    QTest::newRow("invalid-only line is empty") << QByteArrayList{"\xff\xfe\nB\n"} << Lots{{"B"}};
    QTest::newRow("truncated sequence dropped") << QByteArrayList{"x\xe2\x82y\n"} << Lots{{"xy"}};
    QTest::newRow("UTF-8 kept") << QByteArrayList{"vitesse \xc3\xa9lev\xc3\xa9\x65 \xe2\x82\xac\n"}
                                << Lots{{QStringLiteral("vitesse élevée €")}};
    QTest::newRow("no separator yet") << QByteArrayList{"AB", "C", "D\n"} << Lots{{}, {}, {"ABCD"}};
    QTest::newRow("character split across polls") << QByteArrayList{"\xc3", "\xa9\n"}
                                                  << Lots{{}, {QStringLiteral("é")}};
}

void TestSerialComm::decoupage()
{
    QFETCH(QByteArrayList, lectures);
    QFETCH(Lots, lots);
    Banc banc;
    Lots obtenus;
    for (const QByteArray& lecture : lectures)
        obtenus.append(banc.envoyer_puis_lire(lecture));
    QCOMPARE(obtenus, lots);
}

void TestSerialComm::ligne_trop_longue_coupee_a_une_frontiere_utf8()
{
    Banc banc;
    // 4095 ASCII bytes then a two-byte character: a cut at 4096 would split it.
    const QByteArray debut(LIGNE_MAX_OCTETS - 1, 'a');
    QCOMPARE(banc.envoyer_puis_lire(debut.left(3000)), QStringList{});
    const QStringList lignes = banc.envoyer_puis_lire(debut.mid(3000) + "\xc3\xa9" + "b");
    QCOMPARE(lignes, QStringList{QString::fromLatin1(debut)});
    QCOMPARE(banc.liaison._rx_buf, QByteArray("\xc3\xa9" "b"));
    QCOMPARE(banc.envoyer_puis_lire("\n"), QStringList{QStringLiteral("éb")});

    // The same when the character's second byte has not arrived yet.
    QCOMPARE(banc.envoyer_puis_lire(debut.left(3000)), QStringList{});
    QCOMPARE(banc.envoyer_puis_lire(debut.mid(3000) + "\xc3"), QStringList{QString::fromLatin1(debut)});
    QCOMPARE(banc.envoyer_puis_lire("\xa9\n"), QStringList{QStringLiteral("é")});
}

void TestSerialComm::flot_sans_separateur_reste_borne()
{
    Banc banc;
    QStringList lignes;
    for (int i = 0; i < 40; ++i) {
        lignes += banc.envoyer_puis_lire(QByteArray(LIGNE_MAX_OCTETS / 2, 'x'));
        QVERIFY(banc.liaison._rx_buf.size() < LIGNE_MAX_OCTETS);
    }
    lignes += banc.envoyer_puis_lire(QByteArray(100, 'x'));
    QCOMPARE(lignes.size(), 20);
    for (const QString& ligne : lignes)
        QCOMPARE(ligne.size(), LIGNE_MAX_OCTETS);
    QCOMPARE(banc.liaison._rx_buf.size(), 100);
}

void TestSerialComm::rien_ne_se_perd_au_repos_ni_en_charge()
{
    // A slow trickle, then a flood far beyond the terminal's buffer, with the event loop running
    // between polls as in the window: every line arrives, in order.
    Banc banc;
    constexpr int lentes = 50;
    constexpr int total = 20000;
    std::thread moteur([&] {
        for (int i = 0; i < total; ++i) {
            banc.moteur.ecrire("ligne " + QByteArray::number(i) + "\r\n");
            if (i < lentes)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    QStringList recues;
    QElapsedTimer montre;
    montre.start();
    while (recues.size() < total && montre.elapsed() < 60000) {
        QTest::qWait(20);
        recues += banc.liaison.lire_toutes_les_lignes();
    }
    moteur.join();
    QCOMPARE(recues.size(), total);
    for (int i = 0; i < total; ++i)
        QCOMPARE(recues.at(i), QStringLiteral("ligne %1").arg(i));
}

void TestSerialComm::lecture_reprise_apres_tampon_plein()
{
    // The motor talks while nothing polls the link: what reads the port fills up to what it holds
    // at most. Polls then resume while the motor goes on talking: reading resumes with them, and
    // every line arrives, in order (a reader that stopped for good would leave the monitor silent
    // under "Connected").
    Banc banc;
    QByteArray flot;
    int total = 0;
    while (flot.size() < 2 * tenu_au_plus() + 512 * 1024)
        flot += "L" + QByteArray::number(total++) + " vitesse 120 rpm\r\n";
    std::atomic<qsizetype> envoye = 0;
    std::atomic<bool> arret = false;
    std::thread moteur([&] {
        while (envoye < flot.size() && !arret) {
            const qsizetype n = banc.moteur.essayer_ecrire(flot.mid(envoye, 16 * 1024));
            envoye += n;
            if (n == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1)); // the terminal is full
        }
    });
    const auto finir = qScopeGuard([&] {
        arret = true;
        moteur.join();
    });

    QElapsedTimer montre;
    montre.start();
    while (banc.liaison.octets_en_attente() < tenu_au_plus()) {
        QVERIFY2(montre.elapsed() < 30000, qPrintable(QStringLiteral("the link holds %1 bytes, not %2")
                                                          .arg(banc.liaison.octets_en_attente())
                                                          .arg(tenu_au_plus())));
        QTest::qWait(5); // on Qt's way the port is read while the event loop runs
    }
    QVERIFY2(envoye < flot.size(), "the motor was never held back");

    QStringList recues;
    montre.restart();
    while (recues.size() < total && montre.elapsed() < 30000) {
        QTest::qWait(5);
        recues += banc.liaison.lire_toutes_les_lignes();
    }
    QVERIFY2(recues.size() == total, qPrintable(QStringLiteral("%1 of %2 lines arrived, %3 of %4 bytes sent")
                                                    .arg(recues.size())
                                                    .arg(total)
                                                    .arg(envoye.load())
                                                    .arg(flot.size())));
    for (int i = 0; i < total; ++i)
        QCOMPARE(recues.at(i), QStringLiteral("L%1 vitesse 120 rpm").arg(i));
}

void TestSerialComm::arrivee_des_octets_d_une_lecture_prise_en_partie()
{
    // A poll takes at most 64 KiB, so a flood's reads are taken in parts across polls: the lines of
    // a part keep the time their read returned, not the poll's.
    if (voie_du_test() != VoiePort::Descripteur)
        QSKIP("Qt's buffer does not say when its bytes came: a poll stamps what it takes");
    Banc banc;
    const qint64 avant = QDateTime::currentMSecsSinceEpoch();
    // A line of its own first, so the flood's reads do not line up with the polls' parts.
    banc.moteur.ecrire("L0\r\n");
    QVERIFY(attendre_reception(banc.liaison, 4));
    QByteArray flot;
    int total = 1;
    while (flot.size() < 200 * 1024)
        flot += "L" + QByteArray::number(total++) + " vitesse 120 rpm\r\n";
    banc.moteur.ecrire(flot);
    QVERIFY(attendre_reception(banc.liaison, 4 + flot.size()));
    const qint64 arrives = QDateTime::currentMSecsSinceEpoch();
    // The polls come later than every byte, so a stamp taken at a poll shows.
    QTRY_VERIFY(QDateTime::currentMSecsSinceEpoch() > arrives + 20);

    QList<LigneRecue> lignes;
    for (int releve = 0; releve < 5; ++releve)
        lignes += banc.liaison.lire_lignes_recues();
    QCOMPARE(lignes.size(), total);
    for (int i = 0; i < total; ++i) {
        const LigneRecue& ligne = lignes.at(i);
        QCOMPARE(ligne.texte, i == 0 ? QStringLiteral("L0") : QStringLiteral("L%1 vitesse 120 rpm").arg(i));
        QVERIFY2(ligne.arrivee_ms >= avant && ligne.arrivee_ms <= arrives,
                 qPrintable(QStringLiteral("line %1 stamped %2 ms after all had arrived").arg(i).arg(ligne.arrivee_ms - arrives)));
    }
}

void TestSerialComm::lire_donnee_saute_les_lignes_vides()
{
    Banc banc;
    banc.moteur.ecrire("  \r\nA\r\nB\n");
    QVERIFY(attendre_reception(banc.liaison, 9));
    QCOMPARE(banc.liaison.lire_donnee(), std::optional<QString>(QStringLiteral("A")));
    QCOMPARE(banc.liaison.lire_donnee(), std::optional<QString>(QStringLiteral("B")));
    QCOMPARE(banc.liaison.lire_donnee(), std::nullopt);
}

void TestSerialComm::noms_refuses_data()
{
    QTest::addColumn<QString>("nom");
    QTest::newRow("empty") << QString();
    QTest::newRow("lower case") << QStringLiteral("sélectionner un port");
    QTest::newRow("capitalised") << QStringLiteral("Sélectionner");
    QTest::newRow("upper case") << QStringLiteral("SÉLECTIONNER LE PORT");
}

void TestSerialComm::noms_refuses()
{
    QFETCH(QString, nom);
    Banc banc;
    banc.liaison._rx_buf = "partiel";
    const auto resultat = banc.liaison.connecter_port(nom);
    QCOMPARE(resultat, std::make_pair(false, QStringLiteral("Aucun port sélectionné")));
    QVERIFY(banc.liaison.est_connecte());
    QCOMPARE(banc.liaison.port_com, banc.moteur.chemin());
    QCOMPARE(banc.liaison._rx_buf, QByteArray("partiel"));
}

void TestSerialComm::echec_ouverture()
{
    CaptureSortie sortie;
    SerialCommunication liaison;
    const auto resultat = liaison.connecter_port(QStringLiteral("/dev/ttyNOPE"));
    // The kind, not the system's text: that follows the locale.
    QCOMPARE(liaison.dernier_echec_ouverture().erreur, QSerialPort::DeviceNotFoundError);
    QVERIFY(!liaison.dernier_echec_ouverture().description.isEmpty());
    QCOMPARE(resultat,
             std::make_pair(false, QStringLiteral("Erreur de connexion : ") + liaison.dernier_echec_ouverture().description));
    QVERIFY(!liaison.serial_conn);
    QCOMPARE(liaison.port_com, QStringLiteral("Aucun"));
    QCOMPARE(sortie.lignes(), QStringList{});
}

void TestSerialComm::placeholder_ferme_le_port_ouvert()
{
    Banc banc;
    const auto resultat = banc.liaison.connecter_port(QStringLiteral("Select a port"));
    QVERIFY(!resultat.first);
    QVERIFY2(resultat.second.startsWith(QStringLiteral("Erreur de connexion : ")), qPrintable(resultat.second));
    QVERIFY(!banc.liaison.est_connecte());
    QCOMPARE(banc.liaison.port_com, QStringLiteral("Aucun"));
}

void TestSerialComm::reouverture_du_port_ouvert_vide_le_tampon_data()
{
    QTest::addColumn<bool>("par_reconnexion"); // else by choosing the same port again
    QTest::newRow("connecter_port") << false;
    QTest::newRow("reconnexion") << true;
}

void TestSerialComm::reouverture_du_port_ouvert_vide_le_tampon()
{
    QFETCH(bool, par_reconnexion);
    Banc banc;
    QCOMPARE(banc.envoyer_puis_lire("partiel"), QStringList{});
    QCOMPARE(banc.liaison._rx_buf, QByteArray("partiel"));
    const auto resultat = par_reconnexion ? banc.liaison.reconnexion() : banc.liaison.connecter_port(banc.moteur.chemin());
    QCOMPARE(resultat, std::make_pair(true, QStringLiteral("Connecté au port ") + banc.moteur.chemin()));
    QVERIFY(banc.liaison.est_connecte());
    QVERIFY(banc.liaison._rx_buf.isEmpty());
}

void TestSerialComm::envoi_sans_connexion()
{
    CaptureSortie sortie;
    SerialCommunication liaison;
    liaison.envoyer_commande(QStringLiteral("$O1\r\n"));
    QCOMPARE(sortie.lignes(), QStringList{QStringLiteral("Port série non connecté")});
    QCOMPARE(liaison.lire_toutes_les_lignes(), QStringList{});
    QCOMPARE(liaison.lire_donnee(), std::nullopt);
}

void TestSerialComm::envoi_arrive_tel_quel()
{
    Banc banc;
    banc.liaison.envoyer_commande(QStringLiteral("$C120\r\n"));
    banc.liaison.envoyer_commande(QByteArray("anglefast:90\n"));
    QCOMPARE(banc.moteur.lire_jusqua("90\n"), QByteArray("$C120\r\nanglefast:90\n"));
}

void TestSerialComm::delai_ecriture_depasse()
{
    Banc banc; // the motor never reads: the terminal fills up and the write stalls
    CaptureSortie sortie;
    banc.liaison.envoyer_commande(QByteArray(256 * 1024, 'x'));
    QVERIFY(!banc.liaison.est_connecte());
    QCOMPARE(banc.liaison.port_com, QStringLiteral("Aucun"));
    banc.liaison.envoyer_commande(QStringLiteral("$O0\r\n"));
    const QStringList lignes = sortie.lignes();
    QCOMPARE(lignes.size(), 2);
    QVERIFY2(lignes.at(0).startsWith(QStringLiteral("Erreur envoi commande: ")), qPrintable(lignes.at(0)));
    QVERIFY(lignes.at(0).size() > QStringLiteral("Erreur envoi commande: ").size());
    QCOMPARE(lignes.at(1), QStringLiteral("Port série non connecté"));
}

void TestSerialComm::dernieres_paroles_au_blocage()
{
    // The motor talks while nothing polls the link: what reads the port fills up to what it holds
    // at most, then the terminal fills and refuses more. A long command then times out and the link
    // closes itself: every line the motor got out is gathered, in order, for the next poll.
    const qint64 tenu_au_plus = TestSerialComm::tenu_au_plus();
    Banc banc;
    QByteArray flot;
    for (int i = 1; flot.size() < 2 * tenu_au_plus + 1024 * 1024; ++i)
        flot += "L" + QByteArray::number(i) + " vitesse 120 rpm\r\n";
    qsizetype envoye = 0;
    QElapsedTimer montre;
    montre.start();
    for (;;) {
        const qsizetype n = banc.moteur.essayer_ecrire(flot.mid(envoye, 64 * 1024));
        envoye += n;
        QVERIFY2(envoye < flot.size(), "the link took more than it holds at most");
        // On Qt's path the port is read while the event loop runs.
        if (n == 0 && banc.liaison.octets_en_attente() >= tenu_au_plus)
            break;
        if (n == 0)
            QTest::qWait(5);
        QVERIFY2(montre.elapsed() < 30000, qPrintable(QStringLiteral("the link holds %1 bytes, not %2, and the terminal is full")
                                                          .arg(banc.liaison.octets_en_attente())
                                                          .arg(tenu_au_plus)));
    }
    {
        const GardeDelai garde("the write time-out, then the reader's stop", std::chrono::milliseconds(3000));
        banc.liaison.envoyer_commande(QByteArray(64 * 1024, 'x'));
    }
    QVERIFY(!banc.liaison.est_connecte());
    QVERIFY(banc.liaison.derniere_perte() && banc.liaison.derniere_perte()->cause == CausePerte::DelaiEcriture);

    QStringList attendues;
    for (const QByteArray& ligne : flot.left(envoye).split('\n')) {
        if (const QByteArray texte = ligne.trimmed(); !texte.isEmpty())
            attendues.append(QString::fromLatin1(texte)); // an unterminated last one too
    }
    const QStringList lignes = banc.liaison.lire_toutes_les_lignes();
    qsizetype i = 0;
    while (i < std::min(lignes.size(), attendues.size()) && lignes.at(i) == attendues.at(i))
        ++i;
    QVERIFY2(i == lignes.size() && i == attendues.size(),
             qPrintable(QStringLiteral("the motor's last words: %1 of %2 lines (%3 bytes sent) gathered when the link "
                                       "closed itself; the first wrong one, at %4, is \"%5\" for \"%6\"")
                            .arg(lignes.size())
                            .arg(attendues.size())
                            .arg(envoye)
                            .arg(i)
                            .arg(lignes.value(i), attendues.value(i))));
    QCOMPARE(banc.liaison.lire_toutes_les_lignes(), QStringList{});
}

// A terminal that says its end by a hang-up alone, with no byte to read (as an unplugged adapter
// may; here a pty's master once its other side is closed): the reader ends, saying why.
void TestSerialComm::fin_dite_par_le_seul_raccrochage()
{
    if (voie_du_test() != VoiePort::Descripteur)
        QSKIP("the reader of the link's own thread only");
    const Descripteur maitre(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    QVERIFY(maitre.ouvert());
    QVERIFY(::grantpt(maitre.fd()) == 0 && ::unlockpt(maitre.fd()) == 0);
    {
        const Descripteur autre_cote(::open(::ptsname(maitre.fd()), O_RDWR | O_NOCTTY | O_CLOEXEC));
        QVERIFY(autre_cote.ouvert());
    }
    pollfd etat{maitre.fd(), POLLIN, 0};
    QCOMPARE(::poll(&etat, 1, 0), 1);
    QCOMPARE(etat.revents & (POLLIN | POLLHUP), POLLHUP);
    LecteurPort lecteur(maitre.fd());
    QTRY_COMPARE(lecteur.erreur(), EIO);
}

void TestSerialComm::raccrochage()
{
    Banc banc;
    CaptureSortie sortie;
    banc.moteur.raccrocher();
    QTRY_VERIFY_WITH_TIMEOUT((banc.liaison.lire_toutes_les_lignes(), !banc.liaison.est_connecte()), 3000);
    // Further polls stay quiet: no storm of messages.
    for (int i = 0; i < 5; ++i)
        QCOMPARE(banc.liaison.lire_toutes_les_lignes(), QStringList{});
    QCoreApplication::processEvents();
    const QStringList lignes = sortie.lignes();
    QCOMPARE(lignes.size(), 1);
    QVERIFY2(lignes.at(0).startsWith(QStringLiteral("Erreur lecture port série : ")), qPrintable(lignes.at(0)));
    QCOMPARE(banc.liaison.port_com, QStringLiteral("Aucun"));
}

// Each opening of the port, and whatever its reading sets up, gives back its descriptors.
void TestSerialComm::descripteurs_rendus_a_chaque_reouverture()
{
    const auto ouverts = [] {
        return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot).size();
    };
    if (!QFileInfo::exists(QStringLiteral("/proc/self/fd")))
        QSKIP("no /proc/self/fd");
    Banc banc;
    QCOMPARE(banc.envoyer_puis_lire("L0\n"), QStringList{QStringLiteral("L0")});
    const auto avant = ouverts();
    for (int i = 1; i <= 40; ++i) {
        QVERIFY(banc.liaison.reconnexion().first);
        const QByteArray ligne = "L" + QByteArray::number(i);
        QCOMPARE(banc.envoyer_puis_lire(ligne + '\n'), QStringList{QString::fromLatin1(ligne)});
    }
    QCOMPARE(ouverts(), avant);
}

void TestSerialComm::reconnexion_sans_port_precedent()
{
    const auto aucun = std::make_pair(false, QStringLiteral("Aucun port précédent à reconnecter"));
    SerialCommunication seule;
    QCOMPARE(seule.reconnexion(), aucun);
    Banc banc;
    banc.liaison.deconnecter_port();
    QCOMPARE(banc.liaison.reconnexion(), aucun);
}

void TestSerialComm::destruction_quand_la_fermeture_echoue()
{
    // A close that fails (here its descriptor is already gone, as with a vanished adapter) raises
    // an error; the link closes itself first when it goes, so no handler hears of it.
    MoteurPty moteur;
    CaptureSortie sortie;
    {
        SerialCommunication liaison;
        liaison.choisir_voie(voie_du_test());
        QVERIFY(liaison.connecter_port(moteur.chemin()).first);
        ::close(static_cast<int>(liaison.serial_conn->handle()));
    }
    QCoreApplication::processEvents();
    QCOMPARE(sortie.lignes(), QStringList{});
}

void TestSerialComm::enumeration()
{
    // Whatever this machine has: character devices only, each once, never a pseudo-terminal.
    MoteurPty moteur;
    const QStringList noms = SerialCommunication().maj_ports_com();
    QCOMPARE(QSet<QString>(noms.begin(), noms.end()).size(), noms.size());
    for (const QString& nom : noms) {
        struct stat etat {};
        QVERIFY2(::stat(QFile::encodeName(QStringLiteral("/dev/") + nom).constData(), &etat) == 0 && S_ISCHR(etat.st_mode),
                 qPrintable(nom));
        QVERIFY2(!nom.startsWith(QStringLiteral("pts")) && !moteur.chemin().endsWith(nom), qPrintable(nom));
    }
}

QTEST_GUILESS_MAIN(TestSerialComm)
#include "test_serial_comm.moc"
