// The ways a link is lost, through the real window: every line the motor sent before the loss is
// shown, in order, once, before the lost-link line. Every test on each way to the port.

#include "fenetre_test.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;

// What the monitor announced, in order: one entry per line.
struct Annonce
{
    GenreLigne genre;
    QString texte;
};

QByteArray ligne_numerotee(int i)
{
    return "L" + QByteArray::number(i) + " vitesse 120 rpm\r\n";
}

} // namespace

class TestPertes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase_data() { colonne_voies(); }
    void perte_data();
    void perte();
    void choix_avant_le_releve_suivant_data();
    void choix_avant_le_releve_suivant();
    void qt_ne_lit_jamais_le_port();
};

void TestPertes::perte_data()
{
    QTest::addColumn<QString>("facon");
    QTest::addColumn<int>("lignes");  // sent well before the loss
    QTest::addColumn<int>("dernieres"); // sent right before it, one every 2 ms
    QTest::addColumn<int>("delai_ms"); // from the last line to the loss
    QTest::addColumn<bool>("tout_exige"); // false: the kernel may discard the last lines
    // Within a few ms of a hang-up the kernel itself may discard what no one has read yet.
    QTest::newRow("hang-up 0 ms after the last line") << "raccrochage" << 50 << 100 << 0 << false;
    QTest::newRow("hang-up 5 ms after") << "raccrochage" << 50 << 100 << 5 << false;
    QTest::newRow("hang-up 25 ms after") << "raccrochage" << 50 << 100 << 25 << true;
    QTest::newRow("hang-up 80 ms after") << "raccrochage" << 50 << 100 << 80 << true;
    QTest::newRow("a failed write before the next poll") << "ecriture" << 50 << 100 << 80 << true;
    QTest::newRow("the write time-out") << "delai" << 50 << 100 << 80 << true;
    QTest::newRow("an unterminated last line") << "inacheve" << 50 << 100 << 80 << true;
    QTest::newRow("a flood, then a hang-up") << "raccrochage" << 5000 << 100 << 80 << true;
}

void TestPertes::perte()
{
    QFETCH(QString, facon);
    QFETCH(int, lignes);
    QFETCH(int, dernieres);
    QFETCH(int, delai_ms);
    QFETCH(bool, tout_exige);
    const int total = lignes + dernieres;
    // On Qt's way the port is read only when the window's thread turns its event loop: a hang-up
    // while that thread is busy (a loaded machine, the sanitizers) discards what the terminal held.
    // Those rows check order only there; a failed write comes once every byte was taken.
    if (voie_du_test() == VoiePort::Qt && facon != QStringLiteral("ecriture") && facon != QStringLiteral("delai"))
        tout_exige = false;

    // Repeated: a loss that happens only now and then shows.
    for (int essai = 0; essai < 3; ++essai) {
        FenetreConnectee banc(voie_du_test());
        MonIHM& ihm = banc.ihm;
        QList<Annonce> annonces;
        connect(static_cast<MoniteurSerie*>(ihm.text_donnees_serie), &MoniteurSerie::lignes_affichees, this,
                [&annonces](GenreLigne genre, const QStringList& textes) {
                    for (const QString& texte : textes)
                        annonces.append({genre, texte});
                });
        const bool par_ecriture = facon == QStringLiteral("ecriture") || facon == QStringLiteral("delai");
        if (par_ecriture)
            ihm.timer->stop(); // the write comes before the next poll

        std::atomic<bool> fini = false;
        std::thread moteur([&] {
            QByteArray premieres;
            for (int i = 1; i <= lignes; ++i)
                premieres += ligne_numerotee(i);
            banc.moteur.ecrire(premieres);
            std::this_thread::sleep_for(100ms);
            // Then a line every 2 ms, as a busy motor talks up to its fault.
            for (int i = lignes + 1; i <= total; ++i) {
                banc.moteur.ecrire(ligne_numerotee(i));
                std::this_thread::sleep_for(2ms);
            }
            if (facon == QStringLiteral("inacheve"))
                banc.moteur.ecrire("ERR 42");
            std::this_thread::sleep_for(std::chrono::milliseconds(delai_ms));
            if (!par_ecriture)
                banc.moteur.raccrocher();
            fini = true;
        });
        if (!par_ecriture) {
            QTRY_COMPARE_WITH_TIMEOUT(ihm.label_etat->text(), QStringLiteral("No connection"), 10000);
            moteur.join();
        } else {
            // The event loop runs meanwhile: on Qt's way that is where the port is read.
            QTRY_VERIFY_WITH_TIMEOUT(fini, 10000);
            moteur.join();
            qsizetype envoyes = 0;
            for (int i = 1; i <= total; ++i)
                envoyes += ligne_numerotee(i).size();
            QTRY_VERIFY_WITH_TIMEOUT(ihm.serial_comm->octets_en_attente() >= envoyes, 10000);
            // No event loop from here to the write: only the write can find the line hung up.
            if (facon == QStringLiteral("ecriture"))
                banc.moteur.raccrocher();
            // A command the motor cannot take: a hung-up line fails at once, a motor that stopped
            // reading after the write time-out.
            ihm.line_commande->setText(facon == QStringLiteral("delai") ? QString(64 * 1024, u'x')
                                                                         : QStringLiteral("$DS"));
            ihm.envoyer_commande_manuelle();
            QVERIFY(!ihm.serial_comm->est_connecte());
            ihm.lire_serie();
            QCOMPARE(ihm.label_etat->text(), QStringLiteral("No connection"));
        }

        // Received lines, in order and once, then exactly one red line, the last.
        QStringList recues;
        int rouges = 0;
        for (qsizetype i = 0; i < annonces.size(); ++i) {
            const Annonce& annonce = annonces.at(i);
            if (annonce.genre == GenreLigne::Rx) {
                QVERIFY2(rouges == 0, "a received line after the lost-link line");
                recues << annonce.texte;
            } else if (annonce.genre == GenreLigne::Erreur) {
                ++rouges;
                QVERIFY2(annonce.texte.startsWith(QStringLiteral("Port série non connecté — port ")),
                         qPrintable(annonce.texte));
            }
        }
        QCOMPARE(rouges, 1);
        const int attendues = tout_exige ? total : lignes;
        QVERIFY2(recues.size() >= attendues,
                 qPrintable(QStringLiteral("%1 of %2 lines shown").arg(recues.size()).arg(attendues)));
        for (int i = 0; i < std::min<qsizetype>(recues.size(), total); ++i)
            QCOMPARE(recues.at(i), QStringLiteral("L%1 vitesse 120 rpm").arg(i + 1));
        if (facon == QStringLiteral("inacheve") && (tout_exige || recues.size() > total)) {
            QCOMPARE(recues.size(), total + 1);
            QCOMPARE(recues.last(), QStringLiteral("ERR 42"));
        } else {
            QVERIFY(recues.size() <= total);
        }
    }
}

void TestPertes::choix_avant_le_releve_suivant_data()
{
    QTest::addColumn<bool>("autre_present");
    QTest::newRow("the port chosen opens") << true;
    QTest::newRow("the port chosen fails") << false;
}

void TestPertes::choix_avant_le_releve_suivant()
{
    // The link closes itself and the operator picks another port before the next poll: what the
    // link gathered, and why it closed, still show before the new connection.
    QFETCH(bool, autre_present);
    FenetreConnectee banc(voie_du_test());
    MoteurPty autre;
    const QString choisi = autre_present ? autre.chemin() : QStringLiteral("/dev/ttyNOPE");
    MonIHM& ihm = banc.ihm;
    ihm.timer->stop();
    banc.moteur.ecrire("L1\r\nL2\r\nERR 4");
    QTRY_VERIFY(ihm.serial_comm->octets_en_attente() >= 13);
    banc.moteur.raccrocher();
    ihm.line_commande->setText(QStringLiteral("$DS"));
    ihm.envoyer_commande_manuelle();
    QVERIFY(!ihm.serial_comm->est_connecte());
    choisir_port(ihm, choisi);
    QCOMPARE(ihm.serial_comm->est_connecte(), autre_present);
    const QStringList lignes = paragraphes(ihm);
    QCOMPARE(lignes.mid(0, 4), (QStringList{QStringLiteral("TX: $DS"), QStringLiteral("RX: L1"), QStringLiteral("RX: L2"),
                                            QStringLiteral("RX: ERR 4")}));
    QCOMPARE(lignes.size(), autre_present ? 5 : 6);
    QVERIFY2(lignes.at(4).startsWith(QStringLiteral("Erreur: Port série non connecté — port ") + banc.moteur.chemin()),
             qPrintable(lignes.at(4)));
    QCOMPARE(ihm.label_etat->text(),
             autre_present ? QStringLiteral("Connected to port ") + choisi : QStringLiteral("No connection"));
    // The list names the port chosen, not the placeholder the loss put back.
    QCOMPARE(ihm.combo_ports->currentText(), choisi);
}

void TestPertes::qt_ne_lit_jamais_le_port()
{
    if (voie_du_test() != VoiePort::Descripteur)
        QSKIP("Qt reads the port on this way");
    // The link's reader alone takes bytes from the descriptor: were Qt's own read notifier ever to
    // wake again, the bytes would be split between two readers.
    MoteurPty moteur;
    SerialCommunication liaison;
    liaison.choisir_voie(VoiePort::Descripteur);
    auto verifier = [&liaison](const char* quand) {
        QTest::qWait(30); // Qt's notifiers get their chance
        QVERIFY2(liaison.serial_conn && liaison.serial_conn->bytesAvailable() == 0, quand);
    };
    for (int connexion = 0; connexion < 2; ++connexion) {
        QVERIFY(liaison.connecter_port(moteur.chemin()).first);
        verifier("after opening");
        moteur.ecrire("vitesse 120\r\n");
        liaison.envoyer_commande(QByteArrayLiteral("$DS\r\n"));
        verifier("after a write");
        QByteArray flot;
        for (int i = 0; i < 5000; ++i)
            flot += ligne_numerotee(i);
        std::thread flux([&] { moteur.ecrire(flot); });
        qsizetype recues = 0;
        while (recues < 5001) {
            recues += liaison.lire_toutes_les_lignes().size();
            QVERIFY2(liaison.serial_conn->bytesAvailable() == 0, "during a flood");
            QTest::qWait(5);
        }
        flux.join();
        verifier("after a flood");
    }
    // A motor that stops reading: the write times out and the link closes through its own path.
    liaison.envoyer_commande(QByteArray(64 * 1024, 'x'));
    QVERIFY(!liaison.est_connecte());
    moteur.lire_jusqua("never", 200);
    // Opened again as the window does, when its entry is picked again or the device comes back:
    // a link that closed itself knows no port to reconnect to.
    QCOMPARE(liaison.port_com, QStringLiteral("Aucun"));
    QVERIFY(liaison.connecter_port(moteur.chemin()).first);
    moteur.ecrire("encore\r\n");
    verifier("after the write time-out and a reconnection");
    QVERIFY(attendre_reception(liaison, 8));
    QCOMPARE(liaison.lire_toutes_les_lignes(), QStringList{QStringLiteral("encore")});
    fermer_sous_garde(liaison);
}

QTEST_MAIN(TestPertes)
#include "test_pertes.moc"
